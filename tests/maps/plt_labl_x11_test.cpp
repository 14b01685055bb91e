// The label layout drawn on a real X window: what is drawn is read through
// the kernel's trace of primitives (with the text height and alignment in
// force), and the label text is found in the window's pixels.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "zev.h"
#include "zevgks.h"
#include "zevmap.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "display/cont.h"
#include "graphics/gks_ws.h"
#include "maps/plt_tool.h"

namespace {
// Colour indices in the order of the lines that SetUp writes to the colour table file.
enum { BLACK = 0, WHITE = 1, RED = 2 };

// One primitive as the trace reported it, together with the text height and alignment in force at
// that moment.
struct Drawn {
    std::string prim;
    std::vector<Gpt> pts;
    std::string text;
    int color;
    float height;
    int hor;
    int vert;
};
// Filled by the trace callback and emptied by the tests between layouts. Pointers handed out by
// the lookup helpers point into it and end with the next clear or added entry.
std::vector<Drawn> drawn;

void record(const char *prim, int num, const Gpt *pts, const char *text, int color)
{
    // The text state is read during the call, because a later label may set another height or
    // alignment.
    const GKS_text_state &t = gks_ws().text;
    // The points are copied out of the caller's array, and a null text is stored as an empty
    // string.
    drawn.push_back({prim, std::vector<Gpt>(pts, pts + num), text ? text : "", color, t.text_height,
                     t.horiz_align, t.vert_align});
}

void quiet(M_type, const std::string &) {}

// The viewport of most tests: 0.1 of the page free below it.
constexpr Glim kView = {0.1f, 0.9f, 0.1f, 0.7f};
// Row step with one overlay: min(0.1, 0.03 * 0.6).
constexpr float kSize = 0.018f;

// Opens a real window with a known viewport and colour table and records the primitives drawn
// after setup.
class LabelLayout : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        // The process number keeps test programs that run at the same time out of each other's
        // folder.
        dir = std::filesystem::temp_directory_path() / ("plt_labl_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the setup below reads colours.
        std::ofstream(dir / "test.clr") << "black 0 0 0\nwhite 1 1 1\nred 1 0 0\n";
        RES_reset();
        MESS_reset();
        MESS_set_writer(quiet);
        RES_put("file_path", ZEV_FONT_DIR);
        RES_put("color_table", (dir / "test.clr").c_str());
        // Red text on a table of black, white and red lets the pixel count tell label strokes from
        // the rest.
        RES_put("color_text", "red");
        CLR_reset();
        gks_ws_reset();
        GPH_clear_state();
        FLAG_set(FLAG_DEVICE, MISSING);
        FLAG_setplot(DRAW_ANY, 1);
        FLAG_set_batch(1);
        PLT_labels_reset();
        PLT_param_reset();
        PLT_set_full_lab(0);
        PLT_border(1);
        CONT_set_bar(0);
        {
        const Glim v = kView;
        PLT_set_view(&v);
    }
        Gint ws = 0;
        Gws_type type = 0;
        Glim margins = {0, 0, 0.1f, 0.1f};
        GPH_setup(&ws, &type, 1.5f, &margins);
        ASSERT_EQ(gchk_graphics(), 1);
        // The list is emptied and the trace set only after the setup, so a test sees nothing but
        // its own drawing.
        drawn.clear();
        gset_trace(record);
    }
    void TearDown() override
    {
        // Removed before the graphics close, so that closing does not add to the list.
        gset_trace(nullptr);
        // SetUp may have skipped or stopped before the graphics were open.
        if (gchk_graphics()) GPH_end(1);
        FLAG_set_batch(0);
        FLAG_setplot(DRAW_ANY, 1);
        {
        // The viewport is global to the plot package, so the one a test chose must not reach the
        // next.
        const Glim v = {0.05f, 0.95f, 0.1f, 0.7f};
        PLT_set_view(&v);
    }
        CONT_set_bar(0);
        PLT_set_full_lab(0);
        PLT_labels_reset();
        MESS_set_writer(nullptr);
        std::filesystem::remove_all(dir);
    }

    // Posts one text per position to the current overlay, each made of the prefix and the position
    // code. With prefix "a" the upper left label is "aul", so every row can be found by its text.
    static void post_all(const char *prefix)
    {
        const std::string p = prefix;
        PLT_label_up_left((p + "ul").c_str());
        PLT_label_up_center((p + "uc").c_str());
        PLT_label_up_right((p + "ur").c_str());
        PLT_label_low_left((p + "ll").c_str());
        PLT_label_low_center((p + "lc").c_str());
        PLT_label_low_right((p + "lr").c_str());
    }
    // The drawn texts in drawing order, as pointers into the recorded list.
    static std::vector<const Drawn *> texts()
    {
        std::vector<const Drawn *> out;
        for (const Drawn &d : drawn)
            if (d.prim == "gtext") out.push_back(&d);
        return out;
    }
    // The first drawn text that matches exactly, or null when that label was not drawn, which
    // tests use to check for hidden labels.
    static const Drawn *text(const std::string &s)
    {
        for (const Drawn &d : drawn)
            if (d.prim == "gtext" && d.text == s) return &d;
        return nullptr;
    }
    static int borders(const Glim &v)
    {
        int n = 0;
        for (const Drawn &d : drawn) {
            // A border is a closed rectangle: four corners and a fifth point that closes the line,
            // so the first four give its extent.
            if (d.prim != "gpolyline" || d.pts.size() != 5) continue;
            const auto xs = std::minmax({d.pts[0].x, d.pts[1].x, d.pts[2].x, d.pts[3].x});
            const auto ys = std::minmax({d.pts[0].y, d.pts[1].y, d.pts[2].y, d.pts[3].y});
            if (std::abs(xs.first - v.x_min) < 1e-5 && std::abs(xs.second - v.x_max) < 1e-5 &&
                std::abs(ys.first - v.y_min) < 1e-5 && std::abs(ys.second - v.y_max) < 1e-5)
                ++n;
        }
        return n;
    }
    // Counts the pixels of colour `ind` in the page rectangle.
    static int count_pixels(float x0, float y0, float x1, float y1, int ind)
    {
        // The page to pixel conversions below depend on the transformation in force, so it is
        // selected first.
        gsel_norm_tran(1);
        const int px0 = static_cast<int>(xW_p(x0)), px1 = static_cast<int>(xW_p(x1));
        // Window rows count downwards while page y counts upwards, so the upper page edge y1 gives
        // the first row.
        const int py0 = static_cast<int>(yW_p(y1)), py1 = static_cast<int>(yW_p(y0));
        XImage *img = XGetImage(gget_display(), gget_base_window(), px0, py0, px1 - px0 + 1, py1 - py0 + 1,
                                AllPlanes, ZPixmap);
        // A failed read returns -1, which meets neither a check for some pixels nor one for none.
        if (!img) return -1;
        const unsigned long want = static_cast<unsigned long>(gget_color_ind(ind));
        int n = 0;
        for (int y = 0; y <= py1 - py0; ++y)
            for (int x = 0; x <= px1 - px0; ++x) n += XGetPixel(img, x, y) == want;
        XDestroyImage(img);
        return n;
    }
};

// The fatal checks leave only this helper, so a label that was not drawn fails here without its
// null pointer being used, and the test goes on.
void expect_at(const Drawn *d, float x, float y, int hor, int vert)
{
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->pts.size(), 1u);
    EXPECT_NEAR(d->pts[0].x, x, 1e-5) << d->text;
    EXPECT_NEAR(d->pts[0].y, y, 1e-5) << d->text;
    EXPECT_EQ(d->hor, hor) << d->text;
    EXPECT_EQ(d->vert, vert) << d->text;
}
}  // namespace

TEST_F(LabelLayout, SixPositionsAroundTheViewport)
{
    post_all("");
    ASSERT_EQ(PLT_labels(), 0);
    EXPECT_EQ(borders(kView), 1);
    ASSERT_EQ(texts().size(), 6u);
    // A gap of 0.2 row steps on each side: 0.7 + 0.0036 = 0.7036 above and 0.1 - 0.0036 = 0.0964
    // below.
    const float up = kView.y_max + 0.2f * kSize, low = kView.y_min - 0.2f * kSize;
    const float left = 0.1f + 0.008f, mid = 0.5f, right = 0.9f - 0.008f;
    // Upper labels stand on their base line and lower ones hang from their cap line, so both grow
    // away from the viewport.
    expect_at(text("ul"), left, up, GLEFT_HOR, GBASE_VERT);
    expect_at(text("uc"), mid, up, GCENTER_HOR, GBASE_VERT);
    expect_at(text("ur"), right, up, GRIGHT_HOR, GBASE_VERT);
    expect_at(text("ll"), left, low, GLEFT_HOR, GCAP_VERT);
    expect_at(text("lc"), mid, low, GCENTER_HOR, GCAP_VERT);
    expect_at(text("lr"), right, low, GRIGHT_HOR, GCAP_VERT);
    for (const Drawn *d : texts()) {
        // The letters take three quarters of the row step, 0.75 * 0.018 = 0.0135.
        EXPECT_NEAR(d->height, 0.75f * kSize, 1e-6);
        EXPECT_EQ(d->color, RED);
    }
    std::vector<std::string> posted;
    for (const Drawn &d : drawn)
        if (d.prim == "gmessage") posted.push_back(d.text);
    // Exactly one progress message for the whole layout, not one per label.
    EXPECT_EQ(posted, std::vector<std::string>{"Labels"});
    // The text is in the window: red strokes just above the viewport's top
    // left, none in the empty band between the centre and right labels.
    EXPECT_GT(count_pixels(0.1f, 0.7f, 0.2f, 0.7f + kSize, RED), 5);
    // The band starts at 0.705 and not at 0.7 to stay clear of the border line.
    EXPECT_EQ(count_pixels(0.6f, 0.705f, 0.75f, 0.7f + kSize, RED), 0);
}

TEST_F(LabelLayout, OverlayRowsStackUpwards)
{
    post_all("a");
    PLT_next_overlay();
    post_all("b");
    PLT_set_num_overlay(2);
    ASSERT_EQ(PLT_labels(), 0);
    ASSERT_EQ(texts().size(), 12u);
    // Two rows in 0.1 of room: the row step stays 0.03 of the viewport.
    const float up = kView.y_max + 0.2f * kSize, low = kView.y_min - 0.2f * kSize - kSize;
    EXPECT_NEAR(text("aul")->pts[0].y, up, 1e-5);
    EXPECT_NEAR(text("bul")->pts[0].y, up + kSize, 1e-5);
    EXPECT_NEAR(text("all")->pts[0].y, low, 1e-5);
    EXPECT_NEAR(text("bll")->pts[0].y, low + kSize, 1e-5);

    // A base of one row shifts every row up by one step.
    drawn.clear();
    // With a base of 1 overlay 0 moves to where overlay 1 was, from 0.7036 to 0.7216 above the
    // viewport.
    PLT_set_overlay_base(1);
    PLT_labels();
    EXPECT_NEAR(text("aul")->pts[0].y, up + kSize, 1e-5);
    EXPECT_NEAR(text("all")->pts[0].y, low + kSize, 1e-5);

    // A negative label type draws one row whatever the overlays.
    drawn.clear();
    PLT_set_label_type(-1);
    // The count is raised to three to show that the label type and not the count decides here.
    PLT_set_num_overlay(3);
    PLT_labels();
    EXPECT_EQ(texts().size(), 6u);
    EXPECT_EQ(text("bul"), nullptr);
}

TEST_F(LabelLayout, SmallBandGivesSmallRows)
{
    // 0.012 below a 0.8-high viewport: the band, not 0.03 of the height,
    // sets the row; two overlays share it.
    {
        const Glim v = {0.1f, 0.9f, 0.012f, 0.79f};
        PLT_set_view(&v);
    }
    post_all("a");
    PLT_next_overlay();
    post_all("b");
    PLT_set_num_overlay(2);
    ASSERT_EQ(PLT_labels(), 0);
    ASSERT_NE(text("bul"), nullptr);
    // The band of 0.012 shared by two rows gives a step of 0.006, well under 0.03 * 0.778 = 0.023,
    // and letters of 0.0045.
    EXPECT_NEAR(text("aul")->height, 0.75f * 0.006f, 1e-6);
    EXPECT_NEAR(text("bul")->pts[0].y - text("aul")->pts[0].y, 0.006f, 1e-6);
}

TEST_F(LabelLayout, UserFixedLabelStandsAlone)
{
    post_all("a");
    PLT_next_overlay();
    post_all("b");
    PLT_set_num_overlay(2);
    // The position code may be in either case. The text goes through the same template rules as
    // other labels, so "%%_done" is drawn as "% done".
    RES_put("label", "ul:My_plot,LR:%%_done");
    ASSERT_EQ(PLT_labels(), 0);
    expect_at(text("My plot"), 0.108f, kView.y_max + 0.2f * kSize, GLEFT_HOR, GBASE_VERT);
    EXPECT_EQ(text("aul"), nullptr);
    EXPECT_EQ(text("bul"), nullptr);  // the other overlays of a fixed position are hidden
    EXPECT_NE(text("% done"), nullptr);
    EXPECT_EQ(text("blr"), nullptr);
    EXPECT_NE(text("bur"), nullptr);  // other positions keep their rows
    // The fixed text is stored in row 0 and replaces the posted "aul" there.
    EXPECT_STREQ(PLT_get_label(0, 0), "My plot");
}

TEST_F(LabelLayout, UserOverlayLabelNeedsEnoughOverlays)
{
    post_all("a");
    // The digit after the position names the overlay. The unknown position and the entry without a
    // text add no label.
    RES_put("label", "ur2:Run_B,xx:ignored,ul9");
    ASSERT_EQ(PLT_labels(), 0);
    EXPECT_STREQ(PLT_get_label(2, 2), "Run B");
    // Storing in overlay 2 raises the count to 2, but rows 0 and 1 are then drawn and row 2 is
    // not, so the label shows only with a count of 3.
    EXPECT_EQ(PLT_get_num_over(), 2);
    EXPECT_EQ(text("Run B"), nullptr);
    EXPECT_EQ(texts().size(), 6u);

    drawn.clear();
    PLT_set_num_overlay(3);
    ASSERT_EQ(PLT_labels(), 0);
    const Drawn *d = text("Run B");
    ASSERT_NE(d, nullptr);
    // Row 2 lies two steps above the first: 0.7036 + 0.036 = 0.7396.
    EXPECT_NEAR(d->pts[0].y, kView.y_max + 0.2f * kSize + 2 * kSize, 1e-5);
}

// A positive contour bar setting or a label bar hides the lower left and centre labels; a contour
// bar of -2 does not. The lower right and upper labels stay in every case.
TEST_F(LabelLayout, ColourBarsTakeTheLowerLeftAndCentre)
{
    struct Case {
        int cont_bar;
        int label_bar;
        bool lower_shown;
    } cases[] = {{0, 0, true}, {2, 0, false}, {0, 1, false}, {-2, 0, true}};
    for (const Case &c : cases) {
        drawn.clear();
        // Both settings are set in each round, because they outlast the previous layout.
        CONT_set_bar(c.cont_bar);
        PLT_set_label_bar(c.label_bar);
        post_all("");
        ASSERT_EQ(PLT_labels(), 0);
        EXPECT_EQ(text("ll") != nullptr, c.lower_shown) << c.cont_bar << "," << c.label_bar;
        EXPECT_EQ(text("lc") != nullptr, c.lower_shown) << c.cont_bar << "," << c.label_bar;
        EXPECT_NE(text("lr"), nullptr);
        EXPECT_NE(text("ul"), nullptr);
    }
}

TEST_F(LabelLayout, FullPageLabelsInsideTheViewport)
{
    Glim page{};
    GPH_get_view_size(&page);
    {
        const Glim v = page;
        PLT_set_view(&v);
    }
    post_all("");

    // "full" alone leaves no room: the border but no labels.
    EXPECT_EQ(PLT_labels(), -1);
    // The border is drawn even though the call returned -1 for the labels.
    EXPECT_EQ(borders(page), 1);
    EXPECT_TRUE(texts().empty());

    drawn.clear();
    PLT_set_full_lab(1);
    ASSERT_EQ(PLT_labels(), 0);
    const float size = 0.03f * (page.y_max - page.y_min);  // below the 0.06 band
    // Labels inside the viewport sit one row step plus the usual gap of 0.2 from the edge, so they
    // stay within the page.
    EXPECT_NEAR(text("ul")->pts[0].y, page.y_max - 1.2f * size, 1e-5);
    EXPECT_NEAR(text("ll")->pts[0].y, page.y_min + 1.2f * size, 1e-5);
    EXPECT_EQ(texts().size(), 6u);
}

TEST_F(LabelLayout, DrawSwitches)
{
    post_all("");
    // Switching off one position removes that label and leaves the other five.
    FLAG_setplot(DRAW_UR, 0);
    FLAG_setplot(DRAW_BORDER, 0);
    ASSERT_EQ(PLT_labels(), 0);
    EXPECT_EQ(borders(kView), 0);
    EXPECT_EQ(text("ur"), nullptr);
    EXPECT_EQ(texts().size(), 5u);

    drawn.clear();
    FLAG_setplot(DRAW_BORDER, 1);
    // The border needs both the draw switch and this setting: the switch is on again, and the
    // setting alone now suppresses it.
    PLT_border(0);
    FLAG_setplot(DRAW_TEXT, 0);
    ASSERT_EQ(PLT_labels(), 0);
    // Only the progress message is shown: no border, no text.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].prim, "gmessage");
    EXPECT_EQ(drawn[0].text, "Labels");
}

namespace {

// The page extent of a drawn label: start, end, base line, cap line.
Glim label_box(const Drawn &d)
{
    // The text width depends on the character height, so the recorded height is set again before
    // measuring.
    gset_char_ht(d.height);
    const float w = gget_text_width(d.text.c_str());
    float left = d.pts[0].x;
    // The recorded point is the anchor: the middle of a centred text and the end of a
    // right-aligned one.
    if (d.hor == GCENTER_HOR) left -= 0.5f * w;
    else if (d.hor == GRIGHT_HOR) left -= w;
    // A label hung from its cap line has its base line one letter height lower.
    const float bottom = d.vert == GCAP_VERT ? d.pts[0].y - d.height : d.pts[0].y;
    return {left, left + w, bottom, bottom + d.height};
}

}  // namespace

TEST_F(LabelLayout, LabelsGiveWayToTheDateNeverOverIt)
{
    // The row is 0.8 of the page wide and a 'W' about 0.015: 64 of them
    // (a stored label holds at most 68 characters) run past it.
    const std::string title(64, 'W'), centre(50, 'W'), date = "1200Z 15 JUN 24";
    const struct {
        const char *what;
        std::string ul, uc, ur;
        // Which of the two labels is expected to be cut. There is no flag for the upper right one,
        // because the date must be drawn whole in every case.
        bool ul_cut, uc_cut;
    } cases[] = {
        {"short labels stay as they are", "500 MB HGT", "GFS", date, false, false},
        {"a long title gives way to the date", title, "", date, true, false},
        {"a long centre label gives way to the date, the title to both", title, centre, date, true, true},
        {"a long title gives way to a short centre label", title, "GFS", date, true, false},
        {"without a date the title runs on", title, "", "", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the labels of the previous case, so an empty entry leaves its position empty.
        PLT_labels_reset();
        drawn.clear();
        PLT_label_up_left(c.ul.c_str());
        PLT_label_up_center(c.uc.c_str());
        PLT_label_up_right(c.ur.c_str());
        ASSERT_EQ(PLT_labels(), 0);
        std::vector<const Drawn *> row = texts();
        // The upper left label is present in each case, and each of the others counts only if it
        // has a text, since an empty label draws nothing.
        ASSERT_EQ(row.size(), 1u + !c.uc.empty() + !c.ur.empty());
        for (const Drawn *d : row) {
            // The alignment tells which position a drawn text belongs to; its text cannot, as it
            // may have been cut.
            const std::string &posted = d->hor == GLEFT_HOR ? c.ul : d->hor == GCENTER_HOR ? c.uc : c.ur;
            const bool cut = d->hor == GLEFT_HOR ? c.ul_cut : d->hor == GCENTER_HOR && c.uc_cut;
            if (!cut) {
                EXPECT_EQ(d->text, posted);
                continue;
            }
            // Cut at its end and marked so.
            ASSERT_GT(d->text.size(), 3u);
            // The length check before this keeps the subtraction from wrapping below zero.
            EXPECT_EQ(d->text.substr(d->text.size() - 3), "...");
            // A reverse search limited to position 0 tests for a prefix: what is left without the
            // dots must be the beginning of the posted text.
            EXPECT_EQ(posted.rfind(d->text.substr(0, d->text.size() - 3), 0), 0u) << d->text;
        }
        for (size_t i = 0; i < row.size(); ++i)
            for (size_t j = i + 1; j < row.size(); ++j) {
                const Glim a = label_box(*row[i]), b = label_box(*row[j]);
                // All labels here share one row, so comparing the horizontal extents is enough.
                // The strict comparison lets two labels touch.
                EXPECT_FALSE(a.x_min < b.x_max && b.x_min < a.x_max) << row[i]->text << " / " << row[j]->text;
            }
    }
}
