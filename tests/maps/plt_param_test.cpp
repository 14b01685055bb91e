// The plot framework's words of "plot_param", the panel layouts and the
// dump words of "out_file".  Settings of built modules are read through
// their getters or the contour state; those of modules not built yet from
// the record their stand-ins keep.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "zevgks.h"
#include "zevmap.h"
#include "core/date.h"
#include "core/files.h"
#include "core/region.h"
#include "core/resrc.h"
#include "display/cont.h"
#include "display/cont_intern.h"
#include "graphics/gks_colr.h"
#include "graphics/gks_loop.h"
#include "graphics/gks_text.h"
#include "graphics/gks_ws.h"
#include "gridcalc/grd_tool.h"
#include "gridfile/grd_read.h"
#include "gridfile/grib.h"
#include "maps/map.h"
#include "maps/cty_tool.h"

namespace {

using Notes = std::vector<std::string>;

void clear_standin_records() {}

// The contour settings the words may set, as "CONT_set_skip(3,2)" (numbers
// as printf's %g) when they differ from their start values, then the calls
// the stand-ins of modules not built yet took.
Notes standin_records()
{
    Notes out;
    const CONT_state &st = CONT_st();
    // A default-built state supplies the start values to compare with, so a word that sets a value
    // to what it already starts as leaves no note.
    const CONT_state fresh;
    auto note = [&](const char *name, double a, double b) {
        char text[80];
        std::snprintf(text, sizeof text, "%s(%g,%g)", name, a, b);
        out.emplace_back(text);
    };
    // Both numbers of a pair go into the note as soon as one of them differs. The notes keep this
    // fixed order whatever the order of the words in "plot_param".
    if (st.x_skip != fresh.x_skip || st.y_skip != fresh.y_skip) note("CONT_set_skip", st.x_skip, st.y_skip);
    if (st.x_off != fresh.x_off || st.y_off != fresh.y_off) note("CONT_set_plot_offset", st.x_off, st.y_off);
    // The upper end comes first, so "bar=0:100" is expected as "CONT_set_bar_range(100,0)".
    if (st.bar_max != fresh.bar_max || st.bar_min != fresh.bar_min)
        note("CONT_set_bar_range", st.bar_max, st.bar_min);
    return out;
}

// A dump request as one comparable value. Type 0 with an empty name stands for no request, which
// is what Dump{} gives, and the defaulted comparison checks both members.
struct Dump {
    int type;
    std::string name;
    bool operator==(const Dump &) const = default;
};
// Lets googletest print a mismatch as "2:zev.gif" instead of raw bytes. It has to be in the same
// namespace as Dump to be found.
std::ostream &operator<<(std::ostream &os, const Dump &d) { return os << d.type << ":" << d.name; }

// Reads back the pending request. The name is dropped when the type is 0, so the result equals
// Dump{} whatever the buffer holds.
Dump dump()
{
    char name[160] = "";
    const int type = PLT_get_dump(name);
    return {type, type ? name : ""};
}

// Fixture for settings that live in process-wide state. They are reset both before and after each
// test, so neither an earlier suite's leftovers nor this one's words reach other tests.
class PlotParam : public ::testing::Test {
protected:
    void SetUp() override
    {
        RES_reset();
        PLT_labels_reset();
        PLT_param_reset();
        PLT_reset_state();
        MAP_reset_lists();
        gks_ws_reset();
        CONT_set_bar(0);
        GPH_clear_state();
        clear_standin_records();
        MAP_reset_plot_grid();
        CTY_reset_state();
    }
    void TearDown() override
    {
        // The time zone and the inverse flag are put back only here, because SetUp has no call for
        // them.
        RES_reset();
        DATE_set_TZ("Z");
        gset_inverse(0);
        GPH_clear_state();
        PLT_param_reset();
        PLT_reset_state();
        MAP_reset_lists();
        gks_ws_reset();
        clear_standin_records();
        MAP_reset_plot_grid();
        CTY_reset_state();
    }
    // Decodes from a fresh start of the settings the words may touch.
    static Notes decode(const char *plot_param, const char *out_file = nullptr)
    {
        // PLT_param_reset and PLT_labels_reset are not among these resets. Tests that decode
        // margin or overlay words several times call them themselves between the decodes.
        RES_reset();
        PLT_reset_state();
        MAP_reset_lists();
        GRD_reset();
        CONT_reset();
        clear_standin_records();
        // A null argument leaves the resource unset after RES_reset, which is a different case
        // from a word list that is empty.
        if (plot_param) RES_put("plot_param", plot_param);
        if (out_file) RES_put("out_file", out_file);
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function
        // returning void.
        EXPECT_EQ(PLT_param_decode(), 0);
        return standin_records();
    }
    static Glim panel()
    {
        Glim g{};
        GPH_get_view_size(&g);
        return g;
    }
};

// Runs each word list from the same start and checks all the places it could have reached, so a
// word that changes a neighbouring setting fails too.
TEST_F(PlotParam, WordsHandedToOtherModules)
{
    struct Case {
        const char *param;
        Notes want;       // contour settings changed, calls of modules not built yet
        Dump want_dump;   // the window dump request
        // The default is the same -1 that is set before each decode. Rows without a "max_bad" word
        // therefore check that the limit was left alone, while "max_bad=0" is expected to fall
        // back to 5.
        int max_bad = -1; // the GRIB jump limit set
    } cases[] = {
        {"plt_skip=3", {"CONT_set_skip(3,3)"}, {}},
        {"plt_skip=3:2", {"CONT_set_skip(3,2)"}, {}},
        {"plt_skip", {}, {}},
        {"plt_off=0.5", {"CONT_set_plot_offset(0.5,0.5)"}, {}},
        {"plt_off=0.5:-1", {"CONT_set_plot_offset(0.5,-1)"}, {}},
        {"max_bad", {}, {}, 5},
        {"max_bad=0", {}, {}, 5},
        {"max_bad=9", {}, {}, 9},
        {"bar=0:100", {"CONT_set_bar_range(100,0)"}, {}},
        {"bar=5", {"CONT_set_bar_range(-9999,5)"}, {}},
        {"bar", {}, {}},
        {"gif", {}, {2, "zev.gif"}},
        {"gif=loop.gif", {}, {2, "loop.gif"}},
        {"gif_inter,gif_norm,gif_trans", {}, {}},
        {"png=/tmp/out.png", {}, {4, "/tmp/out.png"}},
        {"png", {}, {4, "zev.png"}},
        {"img", {}, {3, "zev.xwd"}},
        {"xwd=w.xwd", {}, {1, "w.xwd"}},
        {"GIF=Loop.gif,PLT_SKIP=2", {"CONT_set_skip(2,2)"}, {2, "Loop.gif"}},
        {"unknown,remap=5,zoom=2,lalo", {}, {}},
    };
    for (const Case &c : cases) {
        GRIB_set_max_bad(-1);
        EXPECT_EQ(decode(c.param), c.want) << c.param;
        EXPECT_EQ(dump(), c.want_dump) << c.param;
        EXPECT_EQ(GRIB_get_max_bad(), c.max_bad) << c.param;
        // None of them draws lat/lon lines or touches the frame titles.
        float lat = -1, lon = -1;
        // The variables start at -1, so the expected 0 must have been written by the getter.
        MAP_get_latlon(&lat, &lon);
        EXPECT_EQ(lat, 0.0f) << c.param;
        EXPECT_EQ(gget_loop_title(), 1) << c.param;
    }
}

TEST_F(PlotParam, GridRefinementFactor)
{
    // The factor outlives the GRD_reset inside decode(): the 2 set by "gridx2" is still expected
    // after "gridx" and "gridx0". The fixture does not reset the grid table, so the test does it
    // at both ends.
    GRD_table_reset();
    decode("gridx2");
    EXPECT_EQ(GRD_get_grid_factor(), 2);
    // A word without a factor, or a factor below 1, keeps the one set.
    decode("gridx");
    EXPECT_EQ(GRD_get_grid_factor(), 2);
    decode("gridx0");
    EXPECT_EQ(GRD_get_grid_factor(), 2);
    decode("GRIDX3");
    EXPECT_EQ(GRD_get_grid_factor(), 3);
    GRD_table_reset();
}

TEST_F(PlotParam, GridFileSettings)
{
    decode("nohdr");
    EXPECT_EQ(GRD_get_use_hdr_file(), 0);
    decode("grdfmt=%8.2f");
    EXPECT_STREQ(GRD_get_format(), "%8.2f");
    // An empty format word leaves the format alone.
    GRD_set_format("%10.3f");
    // Decoded by hand, because decode() would call GRD_reset after the format was set and the test
    // could no longer tell whether the empty word had left it alone.
    RES_put("plot_param", "grdfmt=");
    EXPECT_EQ(PLT_param_decode(), 0);
    EXPECT_STREQ(GRD_get_format(), "%10.3f");
    GRD_reset();
}

TEST_F(PlotParam, PlotGridLimit)
{
    struct Case {
        const char *param;
        int want;
    } cases[] = {
        {"plt_grid", 1},
        {"plt_grid=4", 4},
        {"plt_grid=-2", -2},
        {"plt_grid=x", 1},
        {"PLT_GRID=0", 0},
    };
    for (const Case &c : cases) {
        // 99 is none of the expected limits, so a word that sets nothing cannot pass by accident.
        // "plt_grid=x" has no readable number and is expected to act like the bare word, giving 1.
        MAP_set_plot_limit(99);
        EXPECT_TRUE(decode(c.param).empty()) << c.param;
        EXPECT_EQ(MAP_get_plot_limit(), c.want) << c.param;
    }
    MAP_set_plot_limit(7);
    decode("lalo=10");
    EXPECT_EQ(MAP_get_plot_limit(), 7);  // other words leave it alone
}

TEST_F(PlotParam, LatLonLinesAndFrameTitles)
{
    // A single spacing serves both directions, so "lalo=10" gives 10 and 10. The numbers may
    // follow "=" or ":", and marks that are left out are 0.
    struct Case {
        const char *param;
        float lat, lon;
        int dt, ex;
    } cases[] = {
        {"lalo=10", 10, 10, 0, 0},
        {"lalo:10:20:2:1", 10, 20, 2, 1},
        {"LALO=5:7.5", 5, 7.5f, 0, 0},
        {"lalo", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(decode(c.param).empty()) << c.param;
        float lat = -1, lon = -1;
        int dt = -1, ex = -1;
        MAP_get_latlon(&lat, &lon);
        MAP_get_latlon_marks(&dt, &ex);
        // Exact comparison works because 5, 7.5, 10 and 20 have exact float values.
        EXPECT_EQ(lat, c.lat) << c.param;
        EXPECT_EQ(lon, c.lon) << c.param;
        EXPECT_EQ(dt, c.dt) << c.param;
        EXPECT_EQ(ex, c.ex) << c.param;
    }

    decode("nolooptitle");
    EXPECT_EQ(gget_loop_title(), 0);
}

TEST_F(PlotParam, OutFileDumpWords)
{
    // Only the image words of "out_file" are dumps; the last one wins.
    EXPECT_TRUE(decode(nullptr, "gif").empty());
    EXPECT_EQ(dump(), (Dump{2, "zev.gif"}));
    decode(nullptr, "gif,png=x.png,img:sat,imgz,none");
    // "png=x.png" is the last image word here: "img:sat" and "imgz" only resemble "img" and must
    // not replace the request.
    EXPECT_EQ(dump(), (Dump{4, "x.png"}));
    decode(nullptr, "img:sat,imgz,none");
    EXPECT_EQ(dump(), (Dump{}));
    // After the plot parameters, so an "out_file" dump wins.
    decode("xwd", nullptr);
    EXPECT_EQ(dump(), (Dump{1, "zev.xwd"}));
    decode("xwd", "gif=a.gif");
    EXPECT_EQ(dump(), (Dump{2, "a.gif"}));
}

TEST_F(PlotParam, MarginsAndFullPage)
{
    Glim m{};
    PLT_get_view_offsets(&m);
    EXPECT_FLOAT_EQ(m.y_min, 0.04f);
    EXPECT_FLOAT_EQ(m.y_max, 0.04f);
    EXPECT_FLOAT_EQ(PLT_get_view_offset(), 0.0f);

    decode("full");
    PLT_get_view_offsets(&m);
    EXPECT_EQ(m.x_min + m.x_max + m.y_min + m.y_max, 0.0f);
    EXPECT_EQ(PLT_get_full_lab(), 0);

    // Without this reset the zero margins checked next could be left over from "full" instead of
    // coming from "fullab".
    PLT_param_reset();
    decode("fullab");
    PLT_get_view_offsets(&m);
    EXPECT_EQ(m.y_min, 0.0f);
    EXPECT_EQ(PLT_get_full_lab(), 1);

    PLT_set_view_offset(0.8f);
    EXPECT_FLOAT_EQ(PLT_get_view_offset(), 0.8f);
    PLT_set_view_offsets(0.1f, 0.2f, 0.3f, 0.4f);
    PLT_get_view_offsets(&m);
    EXPECT_FLOAT_EQ(m.x_max, 0.2f);
    EXPECT_FLOAT_EQ(m.y_max, 0.4f);
    // The single offset is kept apart from the four sides, so setting the sides leaves its 0.8 in
    // place.
    EXPECT_FLOAT_EQ(PLT_get_view_offset(), 0.8f);
}

TEST_F(PlotParam, PanelLayouts)
{
    // Sizes of 1 and more count panels, and rows count from the top: "3x2+2+1" is the third column
    // of three and the lower row of two, so x runs from 2/3 to 1 and y from 0 to 0.5. The 12
    // across gives a width of 0.125, that is 1/8 and not 1/12. Sizes below 1 are fractions of the
    // page, with offsets in fractions too.
    struct Case {
        const char *param;
        Glim want;  // x offset, x end, y offset, y end as fractions of the page
    } cases[] = {
        {"full,vp_size=2x2+1+0", {0.5f, 1.0f, 0.5f, 1.0f}},
        {"vp_size=3x2+2+1", {2.0f / 3, 1.0f, 0.0f, 0.5f}},
        {"vp_size=12x1+0+0", {0.0f, 0.125f, 0.0f, 1.0f}},
        {"vp_size=0.5x0.5+0.25+0.25", {0.25f, 0.75f, 0.25f, 0.75f}},
        {"vp_size=2x2+1", {0.0f, 1.0f, 0.0f, 1.0f}},  // three numbers: nothing changes
        {"vp_size", {0.0f, 1.0f, 0.0f, 1.0f}},
    };
    for (const Case &c : cases) {
        // Clears the previous row's panel. The last two rows expect the whole page and would
        // otherwise see the panel before them.
        GPH_clear_state();
        decode(c.param);
        const Glim g = panel();
        EXPECT_NEAR(g.x_min, c.want.x_min, 1e-6) << c.param;
        EXPECT_NEAR(g.x_max, c.want.x_max, 1e-6) << c.param;
        EXPECT_NEAR(g.y_min, c.want.y_min, 1e-6) << c.param;
        EXPECT_NEAR(g.y_max, c.want.y_max, 1e-6) << c.param;
    }
}

TEST_F(PlotParam, LabelOverlays)
{
    // With two numbers the first is the base and the second the count; a single number serves as
    // both, so "over=2" gives 2 and 2.
    decode("over=1:3");
    EXPECT_EQ(PLT_get_overlay_base(), 1);
    EXPECT_EQ(PLT_get_num_over(), 3);

    PLT_labels_reset();
    decode("over=2");
    EXPECT_EQ(PLT_get_overlay_base(), 2);
    EXPECT_EQ(PLT_get_num_over(), 2);

    // Without this reset the zeros expected for the bare word would meet the 2 and 2 of the decode
    // before it.
    PLT_labels_reset();
    decode("over");
    EXPECT_EQ(PLT_get_overlay_base(), 0);
    EXPECT_EQ(PLT_get_num_over(), 0);
}

// Each setting is read through the getter of the module that owns it. Several are put back by hand
// as the test goes, since decode() makes no direct call to reset them.
TEST_F(PlotParam, SettingsOfBuiltModules)
{
    // Drawing-into-a-drawable modes: the last word wins.
    for (const auto &[words, mode] : {std::pair{"clear", 1}, {"new", 2}, {"kill", 9}, {"kill,clear,new", 2}}) {
        decode(words);
        EXPECT_EQ(gks_ws().pix_mode, mode) << words;
    }
    gset_pix_mode(0);

    decode("TZ=EST:-5");
    EXPECT_NE(std::string(DATE_get_tz_str()).find("EST"), std::string::npos);
    // The word gives hours and the getter seconds: -5 becomes -18000.
    EXPECT_EQ(DATE_get_tz_off(), -5 * 3600);

    decode("bar");
    EXPECT_EQ(CONT_get_bar(), 2);
    decode("NOBAR");
    EXPECT_EQ(CONT_get_bar(), -2);

    decode("shadow=2");
    EXPECT_EQ(gget_font_drop(), 2);
    // The bare word has its own value, 4, and does not keep the 2 set just before.
    decode("shadow");
    EXPECT_EQ(gget_font_drop(), 4);
    gset_font_drop(0);

    decode("min_size=100");
    EXPECT_EQ(FILE_get_min_size(), 100);
    decode("min_size");
    FILE_set_min_size(0);

    decode("loc_pr=2");
    EXPECT_EQ(DOM_get_loc_prior(), 2);
    // Unlike "shadow", the bare word keeps the priority already set.
    decode("loc_pr");
    EXPECT_EQ(DOM_get_loc_prior(), 2);
    DOM_set_loc_prior(4);

    decode("inv");
    EXPECT_EQ(gget_inverse(), 1);
    gset_inverse(0);

    // Station id types: the last word wins.
    for (const auto &[words, type] : {std::pair{"wmo", 1}, {"cod_wmo", 2}, {"wmo,id", 0}, {"id,wmo,cod_wmo", 2}}) {
        // -1 is none of the expected types, so an ignored word would show. In "wmo,id" the later
        // "id" brings the type back to 0.
        CTY_set_id_type(-1);
        decode(words);
        EXPECT_EQ(CTY_get_id_type(), type) << words;
    }
    CTY_reset_state();
}

}  // namespace
