// The contour plot set-up: the plot-format and plot-parameter words, the
// interval and type prompts, the set-up of one grid (messages, prompts,
// resources, labels, remembered slots) and the refusals.  No workstation
// is open: the set-up posts labels and settings only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "zevgrd.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/system.h"
#include "core/var_tool.h"
#include "display/cont.h"
#include "display/cont_intern.h"
#include "display/vect_plt.h"
#include "display_fixture.h"
#include "graphics/gks_tool.h"
#include "graphics/colors.h"
#include "maps/plt_labl.h"

namespace {

// Kept inside a function so the list exists before its first use, whichever caller comes first. It
// is one store for the whole program and outlives a test, so SetUp and the cases below empty it
// themselves.
std::vector<std::pair<M_type, std::string>> &messages()
{
    static std::vector<std::pair<M_type, std::string>> m;
    return m;
}
// Installed with MESS_set_writer in place of normal output. The level is kept beside the text
// because the tests check both.
void capture(M_type level, const std::string &text) { messages().push_back({level, text}); }

// Looks for a message whose level and entire text match. A part of the text does not count, so an
// expected string must carry its line ends too, as in "Minimum value: 0.000000\n\n".
bool said(M_type level, const std::string &text)
{
    for (const auto &m : messages())
        if (m.first == level && m.second == text) return true;
    return false;
}

using dispfix::Answers;

// A grid of n x 1 values lo, lo + step, ...
struct Grid {
    // r.grid points into v, so the Grid object owns the values and must outlive every call that is
    // given r. A copied Grid would still point at the values of the first one.
    GRD_report r{};
    std::vector<float> v;
    Grid(int n, float lo, float step, const char *info = "Temperature (K)")
    {
        GRD_init(&r);
        r.domain.nx = n;
        r.domain.ny = 1;
        v.resize(n);
        // Worked out from the index, so rounding does not add up along the row. Grid(15, 0, 10)
        // ends at 0 + 10 * 14 = 140, the maximum that the set-up tests expect.
        for (int i = 0; i < n; ++i) v[i] = lo + step * static_cast<float>(i);
        r.grid = v.data();
        std::snprintf(r.info, sizeof r.info, "%s", info);
        std::snprintf(r.datim, sizeof r.datim, "%s", "12Z 15 MAY 2012");
    }
};

// The settings under test live in module-wide state (resources, flags, labels, variables, the
// contour state), not in an object a test could own. They are therefore reset both before and
// after each test, so neither an earlier test nor this one colours the next.
class ContPlot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resources are cleared before "color_fill" is put at the end of SetUp; the other way
        // round the default list would be lost.
        RES_reset();
        MESS_reset();
        CONT_reset();
        VAR_init();
        PLT_labels_reset();
        FLAG_resetplot(1);
        FLAG_set(FLAG_PLOT_TYPE, MISSING);
        // Batch mode is the default here, so nothing waits for an answer. Tests of the prompts
        // switch it off and supply their input through Answers.
        FLAG_set_batch(1);
        messages().clear();
        MESS_set_writer(capture);
        // A list of plain colours without levels. With it the interval and base decide the
        // contours; tests that want explicit levels replace it with "level:colour" pairs.
        RES_put("color_fill", "1-15");
    }
    void TearDown() override
    {
        MESS_set_writer(nullptr);
        FLAG_set_batch(0);
        FLAG_set(FLAG_PLOT_TYPE, MISSING);
        FLAG_resetplot(1);
        // The word "labs" in FormatWords leaves the label type at -1, so it is put back for
        // whatever runs next.
        PLT_set_label_type(0);
        CONT_reset();
        VAR_init();
        PLT_labels_reset();
        RES_reset();
    }
    // Writes straight into the format text of variable 0, the one CONT_plot_setup is asked for in
    // these tests. The limit of 101 leaves 100 characters and the closing null; a longer format is
    // cut.
    static void set_format(const char *format, int type = 0)
    {
        std::snprintf(VAR_get_format(0), 101, "%s", format);
        VAR_set_type(0, type);
    }
};

TEST_F(ContPlot, FormatWords)
{
    struct Case {
        const char *format;
        // The lambdas in the table capture nothing, which is what lets them convert to this plain
        // function pointer. They see only the state passed in.
        void (*check)(const CONT_state &);
    } cases[] = {
        {"cf:in=5:cb=2.5:nobar", [](const CONT_state &s) {
             EXPECT_EQ(s.cont_type, 15);
             EXPECT_FLOAT_EQ(s.intrvl, 5);
             EXPECT_FLOAT_EQ(s.base, 2.5f);
             // The decoder alone gives -2 for "nobar". The set-up later turns this into 0 when the
             // colour list has levels and leaves it at -2 when it has none;
             // SetupFormatLevelsAndResources checks both.
             EXPECT_EQ(s.plt_bar, -2);
         }},
        {"VALUE", [](const CONT_state &s) { EXPECT_EQ(s.cont_type, 17); }},
        {"gvalue", [](const CONT_state &s) { EXPECT_EQ(s.cont_type, 17); }},
        {"LCF:bar", [](const CONT_state &s) { EXPECT_EQ(s.cont_type, 16); EXPECT_EQ(s.plt_bar, 3); }},
        {"dln", [](const CONT_state &s) { EXPECT_EQ(s.cont_type, 12); EXPECT_EQ(s.dash, 1); }},
        {"ndln", [](const CONT_state &s) { EXPECT_EQ(s.cont_type, 12); EXPECT_EQ(s.dash, -1); }},
        {"co=red:wi=2", [](const CONT_state &s) { EXPECT_EQ(s.cont_type, MISSING); }},
        {"lab=13", [](const CONT_state &s) { EXPECT_EQ(s.label_skip, 1); EXPECT_EQ(s.ext_radius, 3); }},
        {"lab=2.0", [](const CONT_state &s) { EXPECT_EQ(s.label_skip, 2); EXPECT_EQ(s.ext_radius, 0); }},
        {"lab=3.1.4", [](const CONT_state &s) {
             // The numbers after "lab=" are skip, radius, x space and y space. With the fourth
             // left out, the third serves both directions, so the 4 appears twice; the next case
             // gives 6 for y alone.
             EXPECT_EQ(s.label_skip, 3);
             EXPECT_EQ(s.x_label_space, 4);
             EXPECT_EQ(s.y_label_space, 4);
         }},
        {"lab=3.1.4.6", [](const CONT_state &s) {
             EXPECT_EQ(s.x_label_space, 4);
             EXPECT_EQ(s.y_label_space, 6);
         }},
        {"mn=-5:MX=20:sc=1.5:fi=3", [](const CONT_state &s) {
             // "MX" in capitals is read just like "mn" in small letters.
             EXPECT_FLOAT_EQ(s.min_cut, -5);
             EXPECT_FLOAT_EQ(s.max_cut, 20);
             EXPECT_FLOAT_EQ(s.scale, 1.5f);
             EXPECT_EQ(s.fill_pat, 3);
         }},
        {"xy=1 -2:sk=3", [](const CONT_state &s) {
             // The two offsets have different units: 1 in x becomes 0.012, while -2 in y becomes
             // -0.04, that is 0.02 for each step. The single "sk" number, by contrast, sets both
             // skips alike.
             EXPECT_FLOAT_EQ(s.x_off, 0.012f);
             EXPECT_FLOAT_EQ(s.y_off, -0.04f);
             EXPECT_EQ(s.x_skip, 3);
             EXPECT_EQ(s.y_skip, 3);
         }},
        {"%6.2f", [](const CONT_state &s) { EXPECT_STREQ(s.num_form.data(), "%6.2f"); }},
        {"%1234567890", [](const CONT_state &s) { EXPECT_STREQ(s.num_form.data(), "%12345678"); }},
        {"rlab", [](const CONT_state &s) { EXPECT_EQ(s.rot_label, 1); }},
        {"rlab:hlabel", [](const CONT_state &s) { EXPECT_EQ(s.rot_label, 0); }},
        {"cof=red,green", [](const CONT_state &s) {
             EXPECT_EQ(s.color_num, 2);
             // Green is the fourth colour added below, so counting from 0 its index is 3.
             EXPECT_EQ(s.fill_attrib[1].color, 3);
         }},
        // The type named last wins; the order of the table decides words.
        {"ln:cf", [](const CONT_state &s) { EXPECT_EQ(s.cont_type, 15); }},
    };
    // The case "cof=red,green" needs these names in the table, and the order of adding fixes the
    // index it expects.
    CLR_reset();
    CLR_add("black", 0, 0, 0);
    CLR_add("white", 1, 1, 1);
    CLR_add("red", 1, 0, 0);
    CLR_add("green", 0, 1, 0);
    for (const Case &c : cases) {
        // Each format starts from a cleared state; otherwise a value set by an earlier case could
        // satisfy a later one.
        CONT_reset();
        EXPECT_EQ(CONT_format_decode_type(c.format), 0) << c.format;
        SCOPED_TRACE(c.format);
        c.check(CONT_st());
    }
    CLR_reset();
    EXPECT_EQ(CONT_format_decode_type(nullptr), -1);

    // Words that reach other modules: draw switch 6 and the label type.
    ASSERT_EQ(CONT_format_decode_type("nolr:labs"), 0);
    EXPECT_EQ(FLAG_getplot(DRAW_LR), 0);
    EXPECT_EQ(PLT_get_label_type(), -1);
}

TEST_F(ContPlot, PlotParameterWords)
{
    // Commas separate the words here, so the numbers of "lab" are joined by colons. In a plot
    // format the colon separates the words and the numbers are joined by points.
    RES_put("plot_param", "lab=2:1:4:6,maxl=5,conmin=-3,conmax=30,grid,mapcon,rlab");
    ASSERT_EQ(CONT_param_decode(), 0);
    const CONT_state &s = CONT_st();
    EXPECT_EQ(s.label_skip, 2);
    EXPECT_EQ(s.ext_radius, 1);
    EXPECT_EQ(s.x_label_space, 4);
    EXPECT_EQ(s.y_label_space, 6);
    EXPECT_EQ(s.max_line_fact, 5);
    EXPECT_FLOAT_EQ(s.min_cut, -3);
    EXPECT_FLOAT_EQ(s.max_cut, 30);
    EXPECT_EQ(s.draw_grid, 1);
    EXPECT_EQ(s.mapcon, 1);
    EXPECT_EQ(s.rot_label, 1);

    // Point, colon and no separator at all are accepted between skip and radius: "24" is read
    // digit by digit as skip 2 and radius 4.
    struct Case {
        const char *param;
        int skip, rad;
    } cases[] = {{"lab=3.2", 3, 2}, {"lab=24", 2, 4}, {"lab=5:0", 5, 0}};
    for (const Case &c : cases) {
        CONT_reset();
        RES_put("plot_param", c.param);
        CONT_param_decode();
        EXPECT_EQ(CONT_st().label_skip, c.skip) << c.param;
        EXPECT_EQ(CONT_st().ext_radius, c.rad) << c.param;
    }
    // Words are taken from left to right and a later one overrides: "conmap" undoes the "mapcon"
    // before it.
    RES_put("plot_param", "mapcon,conmap,hlab");
    CONT_param_decode();
    EXPECT_EQ(CONT_st().mapcon, 0);
    EXPECT_EQ(CONT_st().rot_label, 0);
}

TEST_F(ContPlot, IntervalPrompt)
{
    // Batch without "con_interval": automatic.
    CONT_prompt_intrvl();
    EXPECT_FLOAT_EQ(CONT_get_intrvl(), 0);
    RES_put("con_interval", "2.5");
    CONT_prompt_intrvl();
    EXPECT_FLOAT_EQ(CONT_get_intrvl(), 2.5f);
    // A negative interval is not kept but becomes 0, the value for automatic. The prompt below
    // treats the typed -3 the same way.
    RES_put("con_interval", "-4");
    CONT_prompt_intrvl();
    EXPECT_FLOAT_EQ(CONT_get_intrvl(), 0);

    // The "con_interval" resource must go before the prompt is tested, since it supplies the
    // interval without asking.
    RES_reset();
    FLAG_set_batch(0);
    // One input serves both calls: the first takes the 4 and the second the -3, so the object has
    // to live until the end of the test.
    Answers a("4\n-3\n");
    CONT_prompt_intrvl();
    EXPECT_FLOAT_EQ(CONT_get_intrvl(), 4);
    EXPECT_TRUE(said(15, "Enter the contour interval: "));
    CONT_prompt_intrvl();
    EXPECT_FLOAT_EQ(CONT_get_intrvl(), 0);
}

TEST_F(ContPlot, TypePrompt)
{
    FLAG_set_batch(0);
    // Whole words, abbreviations and either case are understood. An unknown answer ("xyz") and an
    // empty one both fall back to lines, type 12, without an error.
    struct Case {
        const char *answer;
        int type, dash;
    } cases[] = {{"Yes", 15, 0},   {"lines", 12, 0}, {"c", 15, 0},     {"LCF", 16, 0},  {"cf", 15, 0},
                 {"dln", 12, 1},   {"ndln", 12, -1}, {"none", 99, 0},  {"gvalue", 17, 0}, {"xyz", 12, 0},
                 {"", 12, 0}};
    for (const Case &c : cases) {
        CONT_reset();
        messages().clear();
        Answers a(std::string(c.answer) + "\n");
        EXPECT_EQ(CONT_prompt_type(), c.type) << c.answer;
        EXPECT_EQ(CONT_st().dash, c.dash) << c.answer;
        EXPECT_TRUE(said(15, "Color fill (C) or Line (L) contours: ")) << c.answer;
    }
    // The plot type flag and batch mode answer without asking.
    struct Flag {
        // In the first three rows batch is off, so the flag alone decides. The last row has no
        // flag, and batch mode alone gives 15.
        int flag, batch, type, dash;
    } flags[] = {{13, 0, 12, 1}, {14, 0, 12, -1}, {16, 0, 16, 0}, {MISSING, 1, 15, 0}};
    for (const Flag &f : flags) {
        CONT_reset();
        messages().clear();
        FLAG_set(FLAG_PLOT_TYPE, f.flag);
        FLAG_set_batch(f.batch);
        EXPECT_EQ(CONT_prompt_type(), f.type) << f.flag;
        EXPECT_EQ(CONT_st().dash, f.dash) << f.flag;
        EXPECT_TRUE(messages().empty());
    }
    // A type already set stays.
    CONT_set_type(16);
    // Batch mode is still on from the last row above and would give 15, so the 16 shows that a
    // type already set comes first.
    EXPECT_EQ(CONT_prompt_type(), 16);
}

TEST_F(ContPlot, SetupInBatch)
{
    Grid g(15, 0, 10);  // 0 .. 140
    ASSERT_EQ(CONT_plot_setup(0, 0, &g.r, &g.r.domain, nullptr), 0);
    const CONT_state &s = CONT_st();
    EXPECT_EQ(s.cont_type, 15);
    // No interval was given and batch mode does not ask, so this is the automatic one: 0 to 140 in
    // steps of 10 makes 14 bands.
    EXPECT_FLOAT_EQ(s.intrvl, 10);
    EXPECT_FLOAT_EQ(s.grid_max, 140);
    EXPECT_FLOAT_EQ(s.grid_min, 0);
    EXPECT_TRUE(said(3840, "Contouring data for Temperature (K)\n\n"));
    // The extremes are written only when the user is about to be asked for something, as
    // SetupAsksWhatIsMissing shows; in batch they stay out.
    EXPECT_FALSE(said(15, "Maximum value: 140.000000\n"));
    EXPECT_STREQ(PLT_get_label(PLT_UP_LEFT, 0), "Temperature (K)");
    EXPECT_STREQ(PLT_get_label(PLT_UP_RIGHT, 0), "12Z 15 MAY 2012");
    const std::string lr = PLT_get_label(PLT_LOW_RIGHT, 0);
    // rfind with position 0 can match only at the start, so this tests how the label begins.
    ASSERT_EQ(lr.rfind("LO: ", 0), 0u) << lr;
    const size_t hi = lr.find("  HI: ");
    ASSERT_NE(hi, std::string::npos) << lr;
    // The offsets step over "LO: " (4 characters) and "  HI: " (6). strtof stops at the first
    // character that is no number, so the test does not depend on how many decimals are printed.
    EXPECT_FLOAT_EQ(std::strtof(lr.c_str() + 4, nullptr), 0);
    EXPECT_FLOAT_EQ(std::strtof(lr.c_str() + hi + 6, nullptr), 140);
    const std::string ll = PLT_get_label(PLT_LOW_LEFT, 0);
    ASSERT_EQ(ll.rfind("INTERVAL: ", 0), 0u) << ll;
    EXPECT_FLOAT_EQ(std::strtof(ll.c_str() + 10, nullptr), 10);
    // Slot 0 remembers the settings; a later overlay of the slot takes them.
    EXPECT_EQ(s.cont_types[0], 15);
    EXPECT_FLOAT_EQ(s.intrvls[0], 10);
    EXPECT_FLOAT_EQ(s.bases[0], 0);
    RES_put("con_interval", "20");  // would be read if the slot were not used
    ASSERT_EQ(CONT_plot_setup(1, 0, &g.r, &g.r.domain, nullptr), 0);
    EXPECT_FLOAT_EQ(CONT_st().intrvl, 10);
}

TEST_F(ContPlot, SetupAsksWhatIsMissing)
{
    FLAG_set_batch(0);
    Grid g(15, 0, 10);
    // The order of the answers is the order of the prompts: first the interval, then the type.
    // Swapped, neither would be understood as meant.
    Answers a("5\nl\n");
    ASSERT_EQ(CONT_plot_setup(0, 0, &g.r, &g.r.domain, nullptr), 0);
    EXPECT_TRUE(said(15, "Maximum value: 140.000000\n"));
    EXPECT_TRUE(said(15, "Minimum value: 0.000000\n\n"));
    EXPECT_EQ(CONT_st().cont_type, 12);
    EXPECT_FLOAT_EQ(CONT_st().intrvl, 5);
    // From 0 to 140 by 5 there are 28 steps, hence 29 levels with both ends counted.
    EXPECT_EQ(CONT_st().num_cont, 29);
}

TEST_F(ContPlot, SetupFormatLevelsAndResources)
{
    // The variable's format with explicit levels: "nobar" becomes 0.
    Grid g(15, 0, 10);
    set_format("cf:in=5:cb=2.5:nobar");
    // The list now carries its own levels. They replace the format's "in=5" and "cb=2.5" in the
    // lower-left label, which begins with "LEVELS:" instead of "INTERVAL:".
    RES_put("color_fill", "0:red,50:green,100:blue");
    ASSERT_EQ(CONT_plot_setup(0, 0, &g.r, &g.r.domain, nullptr), 0);
    EXPECT_EQ(CONT_st().plt_bar, 0);
    EXPECT_STREQ(PLT_get_label(PLT_LOW_LEFT, 0), "LEVELS: 0.0,50.0,100.0");
    set_format("cf");
    CONT_set_bar(2);
    ASSERT_EQ(CONT_plot_setup(0, 0, &g.r, &g.r.domain, nullptr), 0);
    EXPECT_EQ(CONT_st().plt_bar, 1);

    // Without levels the format's settings hold.
    set_format("cf:in=5:cb=2.5:nobar");
    RES_put("color_fill", "1-15");
    ASSERT_EQ(CONT_plot_setup(0, 0, &g.r, &g.r.domain, nullptr), 0);
    EXPECT_EQ(CONT_st().cont_type, 15);
    EXPECT_FLOAT_EQ(CONT_st().intrvl, 5);
    EXPECT_FLOAT_EQ(CONT_st().base, 2.5f);
    EXPECT_EQ(CONT_st().plt_bar, -2);

    // "con_base" '>': base and lower cut-off; "plot_scale"; "plot_format".
    set_format("");
    RES_put("con_base", ">0");
    RES_put("plot_scale", "0");
    RES_put("plot_format", "ln");
    // Values run from -70 to 70, so the cut-offs of 0 and 30 both fall inside the data.
    Grid neg(15, -70, 10);
    ASSERT_EQ(CONT_plot_setup(0, 0, &neg.r, &neg.r.domain, nullptr), 0);
    EXPECT_FLOAT_EQ(CONT_st().base, 0);
    EXPECT_FLOAT_EQ(CONT_st().min_cut, 0);
    // A scale of 0 would wipe out the data, so it is replaced by 1.
    EXPECT_FLOAT_EQ(CONT_st().scale, 1);
    EXPECT_EQ(CONT_st().cont_type, 12);
    // With two numbers the first is the cut-off and the second the base. With one, as in ">0"
    // above, the same number serves as both.
    RES_put("con_base", "<30,2");
    RES_put("plot_scale", "2");
    ASSERT_EQ(CONT_plot_setup(0, 0, &neg.r, &neg.r.domain, nullptr), 0);
    EXPECT_FLOAT_EQ(CONT_st().max_cut, 30);
    EXPECT_FLOAT_EQ(CONT_st().base, 2);
    EXPECT_FLOAT_EQ(CONT_st().scale, 2);
}

TEST_F(ContPlot, LevelsLabelFitsTheLabel)
{
    // 20 levels 1000, 1010, ...: the text takes whole levels up to 68
    // characters, so the label store keeps it.
    std::string bands;
    // Builds "1000:1,1010:2,..."; the colour numbers start again at 1 after 15, so the sixteenth
    // entry is "1150:1".
    for (int i = 0; i < 20; ++i) bands += (i ? "," : "") + std::to_string(1000 + 10 * i) + ":" + std::to_string(1 + i % 15);
    RES_put("color_fill", bands.c_str());
    Grid g(15, 1000, 10);
    // Text already in the label must give way to the new one; a label store that refused an
    // overlong text would leave it standing.
    PLT_label_low_left("old text");
    ASSERT_EQ(CONT_plot_setup(0, 0, &g.r, &g.r.domain, nullptr), 0);
    const std::string ll = PLT_get_label(PLT_LOW_LEFT, 0);
    EXPECT_EQ(ll.rfind("LEVELS: 1000.0,1010.0,", 0), 0u) << ll;
    EXPECT_LE(ll.size(), 68u);
    // "LEVELS: " takes 8 characters, the first level 6 and each further one 7 with its comma.
    // Eight levels make 8 + 6 + 7 * 7 = 63; a ninth would make 70 and pass the limit.
    EXPECT_GT(ll.size(), 68u - 7);  // room for no further ",1xxx.0"
    EXPECT_EQ(ll.back(), '0');
}

TEST_F(ContPlot, NothingForPlotTypeNoneOrNoValues)
{
    Grid g(15, 0, 10);
    FLAG_set(FLAG_PLOT_TYPE, 99);
    set_format("cf:in=5");
    EXPECT_EQ(CONT_plot_setup(0, 0, &g.r, &g.r.domain, nullptr), 0);
    // The format names "cf", yet the type stays unset: plot type 99 ends the set-up before the
    // format is read. That counts as success, so the calls return 0 and not -1.
    EXPECT_EQ(CONT_st().cont_type, MISSING);
    EXPECT_EQ(CONT_plot_grid(&g.r, &g.r.domain, nullptr), 0);
    EXPECT_EQ(CONT_plot(&g.r.domain), 0);
    EXPECT_TRUE(messages().empty());

    // A grid without values: the format is read, nothing else.
    FLAG_set(FLAG_PLOT_TYPE, MISSING);
    // Only the pointer is cleared; the values still belong to g.v.
    g.r.grid = nullptr;
    EXPECT_EQ(CONT_plot_setup(0, 0, &g.r, &g.r.domain, nullptr), 0);
    EXPECT_FLOAT_EQ(CONT_st().intrvl, 5);
    EXPECT_TRUE(messages().empty());
    EXPECT_STREQ(PLT_get_label(PLT_UP_LEFT, 0), "");
    EXPECT_EQ(CONT_plot_grid(nullptr, nullptr, nullptr), -1);
    EXPECT_TRUE(said(192, "CONT_plot_grid: Invalid grid\n"));
    // A chart refused fails the run; so does a grid without values, which
    // would draw an empty chart.
    EXPECT_EQ(ZEV_get_run_status(), 1);
    // The run status stays at 1 once a chart has failed. Without this reset the check at the end
    // would pass on the first refusal alone.
    ZEV_reset();
    messages().clear();
    EXPECT_EQ(CONT_plot_grid(&g.r, &g.r.domain, nullptr), -1);
    EXPECT_TRUE(said(192, "CONT_plot_grid: Invalid grid\n"));
    EXPECT_EQ(gchk_graphics(), 0);
    EXPECT_EQ(ZEV_get_run_status(), 1);
}

// The Puerto Rico temperatures of the shared CF file, read through GRIDVAR:
// its mapping (polar stereographic on the file's own x and y in km) is not
// one the reader takes, so the grid has no projection.
//   ncdump -h GFS_Puerto_Rico_191km_20090729_0000.nc: Temperature_isobaric(time, isobaric1, y, x),
//   y = 39, x = 45, grid_mapping "PolarStereographic_Projection" (grid_mapping_name "stereographic")
// On a map it is refused with a message, before any plot is opened; on
// its own domain it is drawn as before, and a grid with a projection is
// placed on any map.
TEST_F(ContPlot, GridWithoutProjectionIsRefusedOnAMap)
{
    const std::string nc = std::string(ZEV_SHARED_DATA) + "/netcdf/GFS_Puerto_Rico_191km_20090729_0000.nc";
    if (access(nc.c_str(), R_OK) != 0) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    // The reader takes the variable's name from the environment, which the whole process shares,
    // so it is removed again once the grid is read.
    setenv("GRIDVAR", "Temperature_isobaric", 1);
    int type = 0;
    const int fd = GRD_open(nc.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    GRD_report pr{};
    GRD_init(&pr);
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &pr, 0, &num), 0);
    GRD_close(fd);
    unsetenv("GRIDVAR");
    // The size confirms that the variable described above was read. The missing projection checked
    // after it is the condition that the refusals below depend on.
    ASSERT_EQ(pr.domain.nx, 45);
    ASSERT_EQ(pr.domain.ny, 39);
    ASSERT_EQ(pr.domain.proj, MISSING);

    Domain map;
    DOM_init(&map);
    map.proj = 2;
    map.clat = 18;
    map.clon = -66;
    map.nx = 41;
    map.ny = 31;
    map.dx = map.dy = 0.5f;
    FLAG_set(FLAG_PLOT_TYPE, 15);
    messages().clear();
    EXPECT_EQ(CONT_plot_grid(&pr, &map, nullptr), -1);
    EXPECT_TRUE(said(192, "CONT_plot_grid: The grid has no projection: it cannot be drawn on this map\n"));
    EXPECT_EQ(gchk_graphics(), 0);
    EXPECT_EQ(ZEV_get_run_status(), 1);  // a chart not drawn fails the run
    // Clears the failure so that the status checked after VECT_plot_grid is that call's own.
    ZEV_reset();
    // The empty label shows that the refusal comes before the set-up posts anything, so no label
    // of an undrawn grid is left for a later plot.
    EXPECT_STREQ(PLT_get_label(PLT_LOW_RIGHT, 0), "");  // no "LO: 217.7  HI: 234.1"

    messages().clear();
    EXPECT_EQ(VECT_plot_grid(&pr, &pr, &map, nullptr), -1);
    EXPECT_TRUE(said(192, "VECT_plot: The grids have no projection: they cannot be drawn on this map\n"));
    EXPECT_EQ(gchk_graphics(), 0);
    EXPECT_EQ(ZEV_get_run_status(), 1);
    ZEV_reset();

    EXPECT_TRUE(CONT_grid_placeable(&pr, &pr.domain));
    // The centre latitude is moved from 18 to 40 so that the grid's domain differs from the map.
    // Equal domains would not show that a grid with a projection can be placed on another map.
    Domain own = map;
    own.clat = 40;
    GRD_report placed{};
    GRD_init(&placed);
    placed.domain = own;
    EXPECT_TRUE(CONT_grid_placeable(&placed, &map));
    // A projection alone is not enough: without its grid step the grid cannot be placed either.
    placed.domain.dx = MISSING_F;
    EXPECT_FALSE(CONT_grid_placeable(&placed, &map));
    GRD_free(&pr);
}

}  // namespace
