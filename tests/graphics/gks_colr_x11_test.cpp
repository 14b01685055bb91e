// Colour allocation on real X servers: shared colours on the test's true
// colour screen, read-write cells on an 8-bit PseudoColor screen of an Xvfb
// started here (redefining an index recolours what was drawn), private
// colormaps and the background colour.
#include "x11_draw_fixture.h"

#include <memory>

#include "../support/peer_tool.h"
#include "../support/private_xvfb.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "core/resrc.h"

using namespace draw_fixture;

namespace {

constexpr M_type DEBUG_LEVEL = 0x40000000;

int count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

XColor server_colour(unsigned long pixel)
{
    XColor c{};
    c.pixel = pixel;
    XQueryColor(gget_display(), gget_colormap(), &c);
    return c;
}

class TrueColour : public DrawWindow {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        Display *d = XOpenDisplay(nullptr);
        if (!d) GTEST_SKIP() << "cannot connect";
        const int cls = DefaultVisual(d, DefaultScreen(d))->c_class;
        XCloseDisplay(d);
        if (cls != TrueColor) GTEST_SKIP() << "the test screen is not true colour";
    }
};

// An Xvfb of our own with an 8-bit PseudoColor screen, stopped at the end.
class PseudoColour : public DrawWindow {
protected:
    std::unique_ptr<PrivateXvfb> server;
    std::string name;

    void SetUp() override
    {
        if (!peer::tool("Xvfb")) GTEST_SKIP() << "no Xvfb";
        server = std::make_unique<PrivateXvfb>("640x512x8", false);
        name = server->name();
        if (name.empty()) GTEST_SKIP() << "could not start Xvfb";
    }
    void TearDown() override
    {
        DrawWindow::TearDown();
        unsetenv("LOCAL_CMAP");
        // The kernel keeps its connection after closing; drop it before its
        // server goes away.
        if (gks_ws().display) XCloseDisplay(gks_ws().display);
        gks_ws().display = nullptr;
        server.reset();
    }
};

}  // namespace

TEST_F(TrueColour, SharedColoursAfterTheFirstRefusal)
{
    gks_ws_reset();
    MESS_reset();
    MESS_set(1, DEBUG_LEVEL);
    captured().clear();
    MESS_set_writer(capture);
    RES_put("file_path", ZEV_FONT_DIR);
    gopen_gks(nullptr, 0);
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0);
    const Gcolr_rep red{1, 0, 0}, green{0, 1, 0}, blue{0, 0, 1};
    gset_colr_rep(1, 2, &red);
    gset_colr_rep(1, 3, &green);
    gset_colr_rep(1, 4, &blue);
    EXPECT_EQ(count(captured(), "Allocated RW Cells: 0\n"), 1);
    EXPECT_EQ(count(captured(), "Allocated new RW Cells: "), 3);
    EXPECT_EQ(count(captured(), "Stored"), 0);
    XColor c = server_colour(colour(3));
    EXPECT_EQ(c.red, 0);
    EXPECT_EQ(c.green, 65535);
    // The pixel of a true-colour window from 16-bit components.
    EXPECT_EQ(static_cast<unsigned long>(gget_color_rgb_Xval(65535, 0, 0)), colour(2));
    EXPECT_EQ(static_cast<unsigned long>(gget_color_rgb_Xval(0, 0, 65535)), colour(4));
}

TEST_F(TrueColour, PrintColoursAreFixedAndNearColoursReused)
{
    ASSERT_TRUE(open());
    const Gcolr_rep grey{0.5f, 0.5f, 0.5f};
    const int max = gget_max_colr();
    EXPECT_EQ(gset_colr_rep(1, 504, &grey), 0);
    EXPECT_EQ(gget_max_colr(), max);
    float r, g, b;
    gget_color_rgb(504, &r, &g, &b);
    EXPECT_EQ(r, 1);
    gget_color_rgb(4, &r, &g, &b);
    EXPECT_EQ(b, 1);
    // A request with the colour of the highest index reuses it.
    EXPECT_EQ(galloc_colr(-1, 0, 0, 1), gget_color_ind(4));
    EXPECT_EQ(gget_max_colr(), 4);
    EXPECT_EQ(gis_color_near(static_cast<int>(colour(4)), 0, 0, 1, 1), 1);
    // -1 through gset_colr_rep: a new index, not the background.
    const Gcolr_rep orange{1, 0.5f, 0};
    EXPECT_EQ(gset_colr_rep(1, -1, &orange), 0);
    EXPECT_EQ(gget_max_colr(), 5);
    EXPECT_EQ(gset_colr_rep(1, 257, &orange), -1);
    EXPECT_EQ(captured(), "gset_colr_rep: invalid color index: 257\n\n");
}

TEST_F(TrueColour, Background)
{
    struct Case {
        const char *text;   // background text (NULL: none)
        int inverse;
        unsigned short red;  // of index 256
    };
    // "red" is a colour-table name.
    const Case cases[] = {
        {nullptr, 0, 0}, {"over", 0, 0}, {"NONE", 1, 65535}, {"red", 0, 65535},
    };
    auto dir = std::filesystem::temp_directory_path() / ("colr_bg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "bg.clr") << "black 0 0 0\nred 1 0 0\n";
    for (const Case &k : cases) {
        RES_reset();
        RES_put("file_path", dir.c_str());
        CLR_reset();
        CLR_read_table("bg.clr");
        gks_ws_reset();
        MESS_set_writer(capture);
        gopen_gks(nullptr, 0);
        if (k.text) gset_background(k.text);
        gset_inverse(k.inverse);
        ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0);
        float r, g, b;
        gget_color_rgb(-1, &r, &g, &b);
        EXPECT_FLOAT_EQ(r, k.red / 65535.0f) << (k.text ? k.text : "(none)");
        EXPECT_EQ(gget_back_color(), gget_color_ind(-1));
        gclear_ws(1, GALWAYS);
        EXPECT_EQ(pixel(10, 10) == static_cast<unsigned long>(gget_color_ind(256)), true);
        gclose_ws(1);
        gclose_gks();
    }
    // A colour the server parses; the resource when nothing was set.
    RES_reset();
    gks_ws_reset();
    RES_put("background", "#0000FF");
    RES_put("file_path", ZEV_FONT_DIR);
    gopen_gks(nullptr, 0);
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0);
    float r, g, b;
    gget_color_rgb(256, &r, &g, &b);
    EXPECT_FLOAT_EQ(b, 1);
    EXPECT_FLOAT_EQ(r, 0);
    // An overlong background text is cut, not overrun.
    gset_background(std::string(200, 'x').c_str());
    EXPECT_EQ(std::string(gks_ws().colr.background), std::string(49, 'x'));
    std::filesystem::remove_all(dir);
    CLR_reset();
}

TEST_F(PseudoColour, ReadWriteCellsRecolourWhatWasDrawn)
{
    ASSERT_TRUE(open(name.c_str())) << captured();
    ASSERT_EQ(gget_visual()->c_class, PseudoColor);
    EXPECT_EQ(gks_ws().colr.rw_colors, 1);
    gset_line_colr_ind(RED);
    Gpt pts[2] = {{0, 0.5f}, {1, 0.5f}};
    gpolyline(2, pts);
    const unsigned long drawn = pixel(100, 256);
    EXPECT_EQ(drawn, colour(RED));
    XColor c = server_colour(drawn);
    EXPECT_EQ(c.red, 65535);
    EXPECT_EQ(c.blue, 0);
    // The index keeps its cell; the cell takes the new colour, and so does
    // what was drawn with it.
    const Gcolr_rep teal{0, 0.5f, 0.5f};
    ASSERT_EQ(gset_colr_rep(1, RED, &teal), 0);
    EXPECT_EQ(colour(RED), drawn);
    EXPECT_EQ(pixel(100, 256), drawn);
    c = server_colour(drawn);
    EXPECT_EQ(c.red, 0);
    EXPECT_NEAR(c.green, 32767, 300);
    // Every index has a cell of its own.
    EXPECT_NE(colour(GREEN), colour(BLUE));
    EXPECT_NE(colour(RED), colour(GREEN));
}

TEST_F(PseudoColour, PrivateColormapFromTheEnvironment)
{
    setenv("LOCAL_CMAP", "1", 1);
    ASSERT_TRUE(open(name.c_str())) << captured();
    ASSERT_NE(gget_user_cmap(), 0u);
    EXPECT_EQ(gget_colormap(), gget_user_cmap());
    XWindowAttributes attr;
    XGetWindowAttributes(gget_display(), gget_root_window(), &attr);
    EXPECT_EQ(attr.colormap, gget_user_cmap());
    XColor c = server_colour(colour(BLUE));
    EXPECT_EQ(c.blue, 65535);
    EXPECT_EQ(c.red, 0);
}
