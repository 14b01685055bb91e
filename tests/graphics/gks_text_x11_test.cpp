// Text drawn in the X window: stroke text from the fixture font and from the
// converted "modern.fnt" at the pixels its geometry gives (alignment,
// spacing, fixed pitch, expansion, up vector, drop shadow), and text in an
// X server font.
#include <gtest/gtest.h>

#include "../support/x11_picture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <memory>
#include <string>

#include "core/mess.h"
#include "core/resrc.h"
#include "gks.h"
#include "graphics/gks_meta.h"
#include "graphics/gks_ws.h"

namespace {

std::string captured;
void capture(M_type, const std::string &text) { captured += text; }

const std::string fixtures = std::string(ZEV_TEST_DATA) + "/graphics";

// Pixel of a world x or y as the kernel places it.
int px(float x) { return static_cast<int>(xW_p(x) + 0.5f); }
int py(float y) { return static_cast<int>(yW_p(y) + 0.5f); }

class GksTextX : public ::testing::Test {
protected:
    Display *dpy = nullptr;
    float k = 0;  // world units per font unit with the height set by open()
    float o = 0;  // text origin in x and y: a quarter pixel off the centre of the window
    unsigned long back = 0;

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        dpy = XOpenDisplay(nullptr);
        if (!dpy) GTEST_SKIP() << "cannot connect to the X server";
        gks_ws_reset();
        RES_reset();
        captured.clear();
        MESS_set_writer(capture);
        unsetenv("zevinverse");
        gopen_gks(nullptr, 0);
    }

    void TearDown() override
    {
        if (!dpy) return;
        gset_font_drop(0);
        gclose_ws(1);
        gclose_gks();
        MESS_set_writer(nullptr);
        RES_reset();
        XCloseDisplay(dpy);
    }

    // Opens the window with fonts along `path` and a character height that
    // makes one font unit one pixel.
    void open(const std::string &path, const char *list)
    {
        RES_put("file_path", path.c_str());
        gset_font_list(list);
        gset_cache(0);
        ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0);
        gset_cache(0);
        const float pixels_per_unit = xW_p(1.0f) - xW_p(0.0f);
        ASSERT_GT(pixels_per_unit, 100.0f);
        ASSERT_FLOAT_EQ(yW_p(0.0f) - yW_p(1.0f), pixels_per_unit);
        k = 1.0f / pixels_per_unit;
        o = 0.5f + 0.25f * k;
        ASSERT_EQ(gset_char_ht(105.0f * k), 0);
        back = gks_ws().back_colr;
    }

    void draw(const char *s)
    {
        gclear_ws(1, GALWAYS);
        const Gpt pos = {o, o};
        ASSERT_EQ(gtext(&pos, s), 0);
    }

    void align(Gtext_hor h, Gtext_ver v)
    {
        const Gtext_align a = {h, v};
        gset_text_align(&a);
    }

    // Whether the point (u, w) font units right and up of the text origin
    // is drawn.
    bool lit(const Picture &pic, float u, float w) const
    {
        return pic.at(px(o + k * u), py(o + k * w)) != back;
    }
};

TEST_F(GksTextX, HorizontalAlignmentMovesThePen)
{
    open(fixtures, "fi:test.fnl");
    ASSERT_EQ(captured, "");
    // "AB": 40 + 25 + 60 = 125 units wide.  The upright of A is at the
    // pen's start, that of B at 65 + 60 units after it.
    const struct {
        Gtext_hor hor;
        int start;
    } cases[] = {{GNORMAL_HOR, 0}, {GLEFT_HOR, 0}, {GCENTER_HOR, -62}, {GRIGHT_HOR, -125}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hor);
        align(c.hor, GBASE_VERT);
        draw("AB");
        Picture pic;
        EXPECT_TRUE(lit(pic, c.start, 50));           // A's upright
        EXPECT_TRUE(lit(pic, c.start + 20, 0));       // A's foot on the base line
        EXPECT_FALSE(lit(pic, c.start - 3, 50));      // nothing before the text
        EXPECT_FALSE(lit(pic, c.start + 20, 50));     // between the uprights
        EXPECT_TRUE(lit(pic, c.start + 125, 50));     // B's upright
        EXPECT_FALSE(lit(pic, c.start + 128, 50));    // nothing after it
        EXPECT_TRUE(lit(pic, c.start, 104));          // up to the cap line
        EXPECT_FALSE(lit(pic, c.start, 108));
    }
}

TEST_F(GksTextX, VerticalAlignmentMovesTheBaseLine)
{
    open(fixtures, "fi:test.fnl");
    const struct {
        Gtext_ver vert;
        int base;  // base line above the position, font units
    } cases[] = {{GNORMAL_VERT, 0},  {GBASE_VERT, 0}, {GTOP_VERT, -125},
                 {GCAP_VERT, -105}, {GHALF_VERT, -50}, {GBOTTOM_VERT, 35}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.vert);
        align(GLEFT_HOR, c.vert);
        draw("A");
        Picture pic;
        EXPECT_TRUE(lit(pic, 30, c.base));
        EXPECT_FALSE(lit(pic, 30, c.base + 3));
        EXPECT_FALSE(lit(pic, 30, c.base - 3));
    }
}

TEST_F(GksTextX, SpacingBlanksAndControlCharacters)
{
    open(fixtures, "fi:test.fnl");
    align(GLEFT_HOR, GBASE_VERT);
    const struct {
        const char *what;
        const char *text;
        float expan, space, char_space;
        int b_upright;
    } cases[] = {
        {"proportional", "AB", 1, 0.25f, 0, 125},
        {"no glyph, not moved", "A\001B", 1, 0.25f, 0, 125},
        {"blank of 40 units", "A B", 1, 0.25f, 0, 65 + 65 + 60},
        {"spacing 0.5", "AB", 1, 0.5f, 0, 90 + 60},
        {"expansion 2", "AB", 2, 0.25f, 0, 130 + 120},
        // Cells of 0.5 * 125 = 62.5 units, cut when the pen moves.
        {"fixed pitch", "AB", 1, 0.25f, 0.5f, 62 + 60},
        {"fixed pitch blank", "A B", 1, 0.25f, 0.5f, 124 + 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        gset_expan(c.expan);
        gset_space(c.space);
        gset_char_space(c.char_space);
        draw(c.text);
        Picture pic;
        EXPECT_TRUE(lit(pic, 0, 50));
        EXPECT_TRUE(lit(pic, c.b_upright, 50));
        EXPECT_FALSE(lit(pic, c.b_upright - 3, 50));
        EXPECT_FALSE(lit(pic, c.b_upright + 3, 50));
    }
}

TEST_F(GksTextX, CentredWidthFollowsFixedPitchAndExpansion)
{
    open(fixtures, "fi:test.fnl");
    align(GCENTER_HOR, GBASE_VERT);
    // Fixed pitch 0.5: 62 + 50 = 112 units, start at -56; B's upright at
    // (int)(-56 + 62.5) + 60.
    gset_char_space(0.5f);
    draw("AB");
    Picture pic;
    EXPECT_TRUE(lit(pic, -56, 50));
    EXPECT_TRUE(lit(pic, 66, 50));
    EXPECT_FALSE(lit(pic, -59, 50));

    // Expansion 1.5, proportional: W = 187, start at -93.
    gset_char_space(0.0f);
    gset_expan(1.5f);
    draw("AB");
    Picture pic2;
    EXPECT_TRUE(lit(pic2, -93, 50));
    EXPECT_TRUE(lit(pic2, -93 + 97 + 90, 50));  // pen -93 + 97.5 cut, upright at 60 * 1.5
    EXPECT_FALSE(lit(pic2, -96, 50));
}

TEST_F(GksTextX, UpVectorRotatesTheText)
{
    open(fixtures, "fi:test.fnl");
    align(GLEFT_HOR, GBASE_VERT);
    const Gpt down = {1, 0};
    ASSERT_EQ(gset_char_up_vec(&down), 0);
    draw("A");
    Picture pic;
    // The upright of A now points right, its foot runs down the window.
    EXPECT_TRUE(lit(pic, 50, 0));
    EXPECT_TRUE(lit(pic, 0, -20));
    EXPECT_FALSE(lit(pic, 0, 50));
    EXPECT_FALSE(lit(pic, 20, 3));
}

TEST_F(GksTextX, DropShadowDrawsBlackCopiesFirst)
{
    open(fixtures, "fi:test.fnl");
    // Colour index 1 draws red: the pixel the colour table keeps for it (the
    // background pixel stands for every index until that table exists).
    const unsigned long red = 0xff0000;
    gks_ws().colr.color_ind[1] = static_cast<int>(red);
    gks_ws().back_colr = red;
    const unsigned long grey = 0x808080;
    XSetForeground(gget_display(), gget_root_gc(), grey);
    XFillRectangle(gget_display(), gget_draw_window(), gget_root_gc(), 0, 0, 640, 512);

    align(GLEFT_HOR, GBASE_VERT);
    gset_font_drop(2);
    const Gpt pos = {o, o};
    ASSERT_EQ(gtext(&pos, "B"), 0);
    Picture pic;
    const int x = px(o + 60 * k), y = py(o + 50 * k);
    const unsigned long black = BlackPixel(dpy, DefaultScreen(dpy));
    EXPECT_EQ(pic.at(x, y) & 0xffffff, red);
    EXPECT_EQ(pic.at(x + 1, y), black);
    EXPECT_EQ(pic.at(x + 2, y), black);
    EXPECT_EQ(pic.at(x + 3, y) & 0xffffff, grey);
    EXPECT_EQ(pic.at(x - 1, y) & 0xffffff, grey);
}

TEST_F(GksTextX, ModernFontDrawsItsGlyphs)
{
    const std::string fonts = ZEV_FONT_DIR;
    if (!std::filesystem::exists(fonts + "/modern.fnt")) GTEST_SKIP() << "no converted fonts in " << fonts;
    open(fonts, "");
    EXPECT_EQ(captured, "");
    EXPECT_EQ(gget_font_index("dup"), 2);
    EXPECT_EQ(gks_ws().text.font_type, 1);
    align(GLEFT_HOR, GBASE_VERT);
    draw("H");
    Picture pic;
    // H: uprights at 0 and 70 from the base line to the cap line, the bar
    // at 55 above the base line.
    EXPECT_TRUE(lit(pic, 0, 20));
    EXPECT_TRUE(lit(pic, 70, 90));
    EXPECT_TRUE(lit(pic, 35, 55));
    EXPECT_FALSE(lit(pic, 35, 20));
    EXPECT_FALSE(lit(pic, 35, 90));
    EXPECT_FALSE(lit(pic, -4, 20));
    EXPECT_FALSE(lit(pic, 74, 20));
}

TEST_F(GksTextX, ServerFontTextSitsOnItsBaseLine)
{
    open(fixtures, "fi:test.fnl");
    captured.clear();
    ASSERT_EQ(read_font("#fixed"), 0) << captured;
    EXPECT_EQ(gks_ws().text.font_type, 2);
    const XFontStruct *font = gks_ws().text.font_info;
    ASSERT_NE(font, nullptr);
    const int w = XTextWidth(const_cast<XFontStruct *>(font), "MMM", 3);

    const struct {
        Gtext_hor hor;
        Gtext_ver vert;
        int dx, dy;
    } cases[] = {{GNORMAL_HOR, GNORMAL_VERT, 0, 0},
                 {GCENTER_HOR, GTOP_VERT, -(w / 2), font->ascent},
                 {GRIGHT_HOR, GBOTTOM_VERT, -w, -font->descent}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hor);
        align(c.hor, c.vert);
        draw("MMM");
        Picture pic;
        const int x0 = px(o) + c.dx, base = py(o) + c.dy;
        int min_x = 10000, max_x = -1, min_y = 10000, max_y = -1;
        for (int y = base - 60; y < base + 60; ++y)
            for (int x = x0 - 60; x < x0 + w + 60; ++x)
                if (pic.at(x, y) != back) {
                    min_x = std::min(min_x, x);
                    max_x = std::max(max_x, x);
                    min_y = std::min(min_y, y);
                    max_y = std::max(max_y, y);
                }
        ASSERT_GE(max_x, 0) << "nothing drawn";
        EXPECT_GE(min_x, x0);
        EXPECT_LT(max_x, x0 + w);
        EXPECT_GE(min_y, base - font->ascent);
        EXPECT_LT(max_y, base);  // "M" stands on the base line
        EXPECT_GE(max_y, base - 2);
    }
    EXPECT_EQ(read_font("#no-such-font-at-all"), -1);
    EXPECT_EQ(captured, "read_font: unable to load font: no-such-font-at-all\n");
    EXPECT_EQ(gks_ws().text.font_type, 0);
}

// Text out of range in the window: a replayed huge expansion draws the
// stroke text off the window; replayed positions that are not numbers are
// skipped; and given to gtext directly, a NaN or infinite position lands off
// the window in the stroke and the server font alike.
TEST_F(GksTextX, TextOutOfRangeStaysDefined)
{
    open(fixtures, "fi:test.fnl");
    char path[] = "/tmp/zev_text_metaXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string head = "ZEVMETA\nWIN 1 0 0 1 1\nVP 1 0 0 1 1\nTR 1\n";
    const struct {
        const char *records;
        bool skipped;
    } cases[] = {
        {"TE_EXP 1e30\nTE_ALGN 3 0\nTE 0.5,0.5 AB\n", false},
        {"TE_SPC 1e30\nTE_ALGN 2 0\nTE 0.5,0.5 AB\n", false},
        {"TE_ALGN 3 1\nTE nan,0.5 Server text\n", true},
        {"TE_ALGN 3 1\nTE 0.5,-inf Server text\n", true},
    };
    for (bool server : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.records);
            if (server) ASSERT_EQ(read_font("#fixed"), 0) << captured;
            else ASSERT_EQ(read_font("test.fnt"), 0) << captured;
            std::ofstream(path) << head << c.records;
            captured.clear();
            EXPECT_EQ(gread_metafile(path), 0) << captured;
            EXPECT_EQ(captured.find("skipped") != std::string::npos, c.skipped) << captured;
            gset_expan(1.0f);
            gset_space(0.0f);
        }
        for (const Gpt pos : {Gpt{NAN, 0.5f}, Gpt{0.5f, INFINITY}, Gpt{-1e30f, 1e30f}}) {
            align(GRIGHT_HOR, GHALF_VERT);
            gclear_ws(1, GALWAYS);
            EXPECT_EQ(gtext(&pos, "MMM"), 0);
            const Picture pic;
            int w = 0, h = 0, drawn = 0;
            gget_win_size(&w, &h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) drawn += pic.at(x, y) != back;
            EXPECT_EQ(drawn, 0) << "drawn inside the window";
        }
    }
    unlink(path);
}

TEST_F(GksTextX, TextIsTracedAndEmptyTextIsNot)
{
    open(fixtures, "fi:test.fnl");
    static std::string traced;
    traced.clear();
    gset_trace([](const char *prim, int num, const Gpt *pts, const char *text, int color) {
        traced += std::string(prim) + " " + std::to_string(num) + " " + std::to_string(pts[0].x) + " " +
                  text + " " + std::to_string(color) + ";";
    });
    const Gpt pos = {0.25f, 0.75f};
    EXPECT_EQ(gtext(&pos, ""), 0);
    EXPECT_EQ(gtext(&pos, "AB"), 0);
    gset_trace(nullptr);
    EXPECT_EQ(traced, "gtext 1 0.250000 AB 1;");
}

}  // namespace
