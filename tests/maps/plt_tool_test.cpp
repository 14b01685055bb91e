// The plot driver on the metafile device: margins and panels, plot type
// none, closing, messages, dump requests, and the window events that end
// in the program's plot functions.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_ws.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"

namespace fs = std::filesystem;

namespace {

// Returns the whole file byte for byte, or an empty string if it cannot be opened, so a missing
// file shows up as a failed comparison in the caller.
std::string read_file(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Width over height of a viewport; the height must not be zero.
float aspect(const Glim &v) { return (v.x_max - v.x_min) / (v.y_max - v.y_min); }

// Gives each test its own temporary directory and a metafile device in it. The tests open the plot
// themselves, because some of them check that nothing is opened.
class PlotDriver : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        RES_reset();
        MESS_reset();
        // Swallows the messages so that they do not clutter the test output.
        MESS_set_writer([](M_type, const std::string &) {});
        gks_ws_reset();
        GPH_clear_state();
        PLT_reset_state();
        PLT_set_label_type(0);
        // Plot type 0 and a set DRAW_ANY are both needed for PLT_open to succeed;
        // NothingToDrawOpensNothing changes one at a time.
        FLAG_set(FLAG_PLOT_TYPE, 0);
        FLAG_setplot(DRAW_ANY, 1);
        FLAG_set(FLAG_DEVICE, MISSING);
        FLAG_set_batch(0);
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/plt_tool_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        RES_put("file_path", ZEV_FONT_DIR);
        // A 1000 x 800 metafile: the page is 1 wide and 0.8 high.
        RES_put("device", ("meta," + (dir / "plot.meta").string()).c_str());
    }
    void TearDown() override
    {
        // A test may have closed the plot already, hence the check. The device is ended before its
        // directory is removed.
        if (gchk_graphics()) GPH_end(1);
        MESS_set_writer(nullptr);
        fs::remove_all(dir);
    }
};

TEST_F(PlotDriver, DefaultMarginsAndFullPage)
{
    Glim off{};
    PLT_get_view_offsets(&off);
    EXPECT_FLOAT_EQ(off.y_min, 0.04f);
    EXPECT_FLOAT_EQ(off.y_max, 0.04f);
    EXPECT_FLOAT_EQ(off.x_min, 0.0f);
    EXPECT_FLOAT_EQ(off.x_max, 0.0f);

    // A square plot fills the height less 4% of the page at the bottom and
    // at the top, centred across.
    ASSERT_EQ(PLT_open(1.0f), 0);
    EXPECT_EQ(PLT_get_work_type(), GWS_META);
    Glim page{}, v{};
    GPH_get_view_size(&page);
    const float h = page.y_max - page.y_min, mid = (page.x_min + page.x_max) / 2;
    ASSERT_NEAR(h, 0.8f, 0.001f);
    PLT_get_view(&v);
    // With a height of 0.8 each margin is 0.032, which leaves 0.736 for the square. Half of that
    // is 0.368, the 0.46 * h used across.
    EXPECT_NEAR(v.y_min, page.y_min + 0.04f * h, 1e-5);
    EXPECT_NEAR(v.y_max, page.y_max - 0.04f * h, 1e-5);
    EXPECT_NEAR(v.x_min, mid - 0.46f * h, 1e-5);
    EXPECT_NEAR(v.x_max, mid + 0.46f * h, 1e-5);

    // Without margins the next page uses the whole height.
    PLT_set_view_offset(0);
    EXPECT_FLOAT_EQ(PLT_get_view_offset(), 0.0f);
    // The new margins are checked only after PLT_reset has started another page with them.
    ASSERT_EQ(PLT_reset(1.0f), 0);
    PLT_get_view(&v);
    EXPECT_NEAR(v.y_min, page.y_min, 1e-5);
    EXPECT_NEAR(v.y_max, page.y_max, 1e-5);

    // A panel of aspect 0 keeps the aspect of the viewport before it.
    ASSERT_EQ(PLT_reset(2.0f), 0);
    PLT_set_view_offsets(0.1f, 0.1f, 0.1f, 0.1f);
    ASSERT_EQ(PLT_panel(0), 0);
    PLT_get_view(&v);
    EXPECT_NEAR(aspect(v), 2.0f, 1e-4);
    // Margins of 0.1 leave 0.8 by 0.64 of the 1 by 0.8 page. At aspect 2 the width is the limit:
    // 0.8 wide needs a height of only 0.4.
    EXPECT_NEAR(v.x_max - v.x_min, 0.8f, 1e-5);
}

TEST_F(PlotDriver, NothingToDrawOpensNothing)
{
    FLAG_set(FLAG_PLOT_TYPE, 99);
    EXPECT_EQ(PLT_open(1.5f), -1);
    EXPECT_EQ(gchk_graphics(), 0);
    EXPECT_EQ(PLT_reset(1.5f), -1);
    EXPECT_EQ(PLT_close(), -1);
    EXPECT_EQ(gchk_graphics(), 0);
    EXPECT_FALSE(fs::exists(dir / "plot.meta"));

    // The plot type is made valid again, so the second half fails to open because of DRAW_ANY
    // alone.
    FLAG_set(FLAG_PLOT_TYPE, 0);
    FLAG_setplot(DRAW_ANY, 0);
    EXPECT_EQ(PLT_open(1.5f), -1);
    EXPECT_EQ(gchk_graphics(), 0);
    EXPECT_FALSE(fs::exists(dir / "plot.meta"));
}

TEST_F(PlotDriver, ResetFoldsTheLabelTypeAndCloseEmptiesTheLabels)
{
    ASSERT_EQ(PLT_open(1.5f), 0);
    // Pairs of the type set and the type read after PLT_reset, which keeps only the sign: 3
    // becomes 1, -5 becomes -1 and 0 stays.
    const int cases[][2] = {{3, 1}, {1, 1}, {0, 0}, {-1, -1}, {-2, -1}, {-5, -1}};
    for (auto [type, folded] : cases) {
        PLT_set_label_type(type);
        ASSERT_EQ(PLT_reset(1.5f), 0);
        EXPECT_EQ(PLT_get_label_type(), folded) << type;
    }
    PLT_label_up_left("GOES-16 IR");
    PLT_label_up_right("18Z 15 JUN 24");
    PLT_set_dump(2, nullptr);  // no hold loop
    EXPECT_EQ(PLT_close(), 0);
    EXPECT_EQ(gchk_graphics(), 0);
    EXPECT_STREQ(PLT_get_label(0, 0), "");
    EXPECT_STREQ(PLT_get_label(2, 0), "");
    // The file is read only after PLT_close has ended the device.
    EXPECT_NE(read_file(dir / "plot.meta").find("#Creator"), std::string::npos);
}

TEST_F(PlotDriver, MessagesAreCutToTheBuffer)
{
    ASSERT_EQ(PLT_open(1.5f), 0);
    const std::string path = "/data/maps/" + std::string(300, 'm') + "/world.map";
    PLT_mess("Map: %s", path.c_str());
    PLT_mess("Labels");
    GPH_end(1);
    const std::string meta = read_file(dir / "plot.meta");
    // 79 characters are what an 80-byte buffer holds beside its terminator. "Map: /data/maps/"
    // takes 16 of them, so 63 of the 300 m's remain and "/world.map" is lost.
    const std::string want = "ME " + ("Map: " + path).substr(0, 79) + "\n";
    EXPECT_NE(meta.find(want), std::string::npos);
    EXPECT_NE(meta.find("ME Labels\n"), std::string::npos);
}

TEST_F(PlotDriver, DumpRequestsAndTheirDefaultNames)
{
    // A null name and an empty one both ask for the default of the type; types 1 and 3 share
    // "zev.xwd". The "%i" of a template must come back unexpanded.
    struct Case {
        int type;
        const char *name, *want;
    } cases[] = {{2, nullptr, "zev.gif"}, {4, "", "zev.png"}, {3, nullptr, "zev.xwd"},
                 {1, nullptr, "zev.xwd"}, {2, "loop%i.gif", "loop%i.gif"}};
    char name[160];
    EXPECT_EQ(PLT_get_dump(name), 0);
    for (const Case &c : cases) {
        PLT_set_dump(c.type, c.name);
        EXPECT_EQ(PLT_get_dump(name), c.type);
        EXPECT_STREQ(name, c.want);
    }
    // An over-long template is cut, not overrun.
    PLT_set_dump(2, std::string(400, 'x').c_str());
    PLT_get_dump(name);
    // 159 characters and the terminator fill the 160 bytes of name exactly.
    EXPECT_EQ(std::string(name), std::string(159, 'x'));
}

// The domains the plot functions were called with, by function.
std::vector<std::string> calls;
// The three functions note their own name and the grid width they were given, which shows both
// which one ran and that it received the installed domain.
int zoom_fn(Domain *d) { calls.push_back("zoom " + std::to_string(d->nx)); return 0; }
int resize_fn(Domain *d) { calls.push_back("resize " + std::to_string(d->nx)); return 0; }
int refresh_fn(Domain *d) { calls.push_back("refresh " + std::to_string(d->nx)); return 0; }

TEST_F(PlotDriver, WindowEventsEndInThePlotFunctions)
{
    ASSERT_EQ(PLT_open(1.5f), 0);
    Domain dom;
    DOM_init(&dom);
    dom.proj = 1;
    dom.nx = 41;
    dom.ny = 31;
    dom.dx = dom.dy = 1.0f;
    dom.clat = 40.0f;
    dom.clon = -100.0f;
    MAP_domain(&dom);
    // The list is global and keeps its entries between tests.
    calls.clear();

    // Nothing registered: nothing is called.
    PLT_plot_resize(const_cast<char *>("size"), 0, 0);
    PLT_plot_refresh();
    EXPECT_TRUE(calls.empty());

    PLT_set_zoom_func(zoom_fn);
    PLT_set_resize_func(resize_fn);
    PLT_set_refresh_func(60, refresh_fn);
    // Each event goes to both handlers, as either may have to ignore it. Only "size" reaches the
    // resize function and only "r-Alt" the zoom function; "v-Alt" and the plain button press and
    // release call neither.
    for (const char *ev : {"size", "v-Alt", "r-Alt", "B1-P", "B1-R"}) {
        PLT_plot_zoom(const_cast<char *>(ev), 1, 2);
        PLT_plot_resize(const_cast<char *>(ev), 1, 2);
    }
    PLT_plot_refresh();
    // Comparing the whole list checks the order too and rules out extra calls.
    EXPECT_EQ(calls, (std::vector<std::string>{"resize 41", "zoom 41", "refresh 41"}));
}

TEST_F(PlotDriver, BatchRunMovesIntoTheBackgroundBeforeItCloses)
{
    const fs::path marker = dir / "closed";
    const std::string cmd = std::string(ZEV_HELPER_DIR) + "/plt_close_batch " + (dir / "plot.meta").string() +
                            " " + marker.string() + " " + ZEV_FONT_DIR;
    const auto start = std::chrono::steady_clock::now();
    // Returns when the foreground part of the helper exits, which may be before the plot is
    // closed. That is why the marker is waited for separately.
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The background part closes the plot and leaves its marker.
    while (!fs::exists(marker) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The marker can exist a moment before its text is written, so the pause gives the helper time
    // to finish it. If the marker never appeared within the ten seconds, the read below gives an
    // empty string and the test fails.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(read_file(marker), "closed 0 pgid\n");
}

}  // namespace
