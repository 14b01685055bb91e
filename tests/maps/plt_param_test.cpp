// The plot framework's words of "plot_param", the panel layouts and the
// dump words of "out_file".  Settings of modules not built yet are read
// from the record their stand-ins keep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zevgks.h"
#include "zevmap.h"
#include "core/date.h"
#include "core/files.h"
#include "core/region.h"
#include "core/resrc.h"
#include "display/cont.h"
#include "graphics/gks_colr.h"
#include "graphics/gks_text.h"
#include "maps/standin5_notes.h"

namespace {

using Notes = std::vector<std::string>;

class PlotParam : public ::testing::Test {
protected:
    void SetUp() override
    {
        RES_reset();
        PLT_labels_reset();
        PLT_param_reset();
        PLT_set_full_lab(0);
        CONT_set_bar(0);
        GPH_clear_state();
        standin5_notes().clear();
    }
    void TearDown() override
    {
        RES_reset();
        DATE_set_TZ("Z");
        gset_inverse(0);
        GPH_clear_state();
        PLT_param_reset();
        PLT_set_full_lab(0);
    }
    static Notes decode(const char *plot_param, const char *out_file = nullptr)
    {
        RES_reset();
        standin5_notes().clear();
        if (plot_param) RES_put("plot_param", plot_param);
        if (out_file) RES_put("out_file", out_file);
        EXPECT_EQ(PLT_param_decode(), 0);
        return standin5_notes();
    }
    static Glim panel()
    {
        Glim g{};
        GPH_get_view_size(&g);
        return g;
    }
};

TEST_F(PlotParam, WordsHandedToOtherModules)
{
    struct Case {
        const char *param;
        Notes want;
    } cases[] = {
        {"plt_skip=3", {"CONT_set_skip(3,3)"}},
        {"plt_skip=3:2", {"CONT_set_skip(3,2)"}},
        {"plt_skip", {}},
        {"plt_off=0.5", {"CONT_set_plot_offset(0.5,0.5)"}},
        {"plt_off=0.5:-1", {"CONT_set_plot_offset(0.5,-1)"}},
        {"plt_grid", {"MAP_set_plot_limit(1)"}},
        {"plt_grid=4", {"MAP_set_plot_limit(4)"}},
        {"lalo=10", {"MAP_latlon(10,10,0,0)"}},
        {"lalo:10:20:2:1", {"MAP_latlon(10,20,2,1)"}},
        {"lalo", {}},
        {"gridx2", {"GRD_set_grid_factor(2)"}},
        {"gridx", {}},
        {"id,wmo,cod_wmo", {"CTY_set_id_type(0)", "CTY_set_id_type(1)", "CTY_set_id_type(2)"}},
        {"nohdr", {"GRD_use_hdr_file(0)"}},
        {"max_bad", {"GRIB_set_max_bad(5)"}},
        {"max_bad=0", {"GRIB_set_max_bad(5)"}},
        {"max_bad=9", {"GRIB_set_max_bad(9)"}},
        {"grdfmt=%8.2f", {"GRD_set_format(%8.2f)"}},
        {"grdfmt=", {}},
        {"nolooptitle", {"gset_loop_title(0)"}},
        {"clear,new,kill", {"gset_pix_mode(1)", "gset_pix_mode(2)", "gset_pix_mode(9)"}},
        {"bar=0:100", {"CONT_set_bar_range(100,0)"}},
        {"bar=5", {"CONT_set_bar_range(-9999,5)"}},
        {"bar", {}},
        {"gif", {"PLT_set_dump(2,(null))"}},
        {"gif=loop.gif", {"PLT_set_dump(2,loop.gif)"}},
        {"gif_inter,gif_norm,gif_trans", {}},
        {"png=/tmp/out.png", {"PLT_set_dump(4,/tmp/out.png)"}},
        {"img", {"PLT_set_dump(3,(null))"}},
        {"xwd=w.xwd", {"PLT_set_dump(1,w.xwd)"}},
        {"GIF=Loop.gif,PLT_SKIP=2", {"PLT_set_dump(2,Loop.gif)", "CONT_set_skip(2,2)"}},
        {"unknown,remap=5,zoom=2", {}},
    };
    for (const Case &c : cases) EXPECT_EQ(decode(c.param), c.want) << c.param;
}

TEST_F(PlotParam, OutFileDumpWords)
{
    EXPECT_EQ(decode(nullptr, "gif,png=x.png,img:sat,imgz,none"),
              (Notes{"PLT_set_dump(2,(null))", "PLT_set_dump(4,x.png)"}));
    // After the plot parameters, so an "out_file" dump wins.
    EXPECT_EQ(decode("xwd", "gif=a.gif"), (Notes{"PLT_set_dump(1,(null))", "PLT_set_dump(2,a.gif)"}));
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
    EXPECT_FLOAT_EQ(PLT_get_view_offset(), 0.8f);
}

TEST_F(PlotParam, PanelLayouts)
{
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
    decode("over=1:3");
    EXPECT_EQ(PLT_get_overlay_base(), 1);
    EXPECT_EQ(PLT_get_num_over(), 3);

    PLT_labels_reset();
    decode("over=2");
    EXPECT_EQ(PLT_get_overlay_base(), 2);
    EXPECT_EQ(PLT_get_num_over(), 2);

    PLT_labels_reset();
    decode("over");
    EXPECT_EQ(PLT_get_overlay_base(), 0);
    EXPECT_EQ(PLT_get_num_over(), 0);
}

TEST_F(PlotParam, SettingsOfBuiltModules)
{
    decode("TZ=EST:-5");
    EXPECT_NE(std::string(DATE_get_tz_str()).find("EST"), std::string::npos);
    EXPECT_EQ(DATE_get_tz_off(), -5 * 3600);

    decode("bar");
    EXPECT_EQ(CONT_get_bar(), 2);
    decode("NOBAR");
    EXPECT_EQ(CONT_get_bar(), -2);

    decode("shadow=2");
    EXPECT_EQ(gget_font_drop(), 2);
    decode("shadow");
    EXPECT_EQ(gget_font_drop(), 4);
    gset_font_drop(0);

    decode("min_size=100");
    EXPECT_EQ(FILE_get_min_size(), 100);
    decode("min_size");
    FILE_set_min_size(0);

    decode("loc_pr=2");
    EXPECT_EQ(DOM_get_loc_prior(), 2);
    decode("loc_pr");
    EXPECT_EQ(DOM_get_loc_prior(), 2);
    DOM_set_loc_prior(4);

    decode("inv");
    EXPECT_EQ(gget_inverse(), 1);
    gset_inverse(0);
}

}  // namespace
