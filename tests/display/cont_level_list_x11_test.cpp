// Colour lists a contour fill cannot use, looked at as pictures: the GFS
// 850 mb temperature filled on a Lambert map over the US in an X window in
// batch mode, with its bar, dumped as a PNG and read back.  A level file
// that is no text (a PNG), a level file whose words name no colour of the
// table, and such a list are each said once, and the chart is the chart
// drawn without the list, pixel for pixel.  Each chart opens its own
// window, as a program that draws one chart does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zevgks.h"
#include "zevgrd.h"
#include "zevimg.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/var_tool.h"
#include "display/cont.h"
#include "display/object.h"
#include "display/vect_plt.h"
#include "graphics/colors.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_ws.h"
#include "graphics/img_tool.h"
#include "gridcalc/grd_tool.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_param.h"
#include "maps/plt_tool.h"

namespace fs = std::filesystem;

namespace {

const char kGfs[] = "gfs.t12z.pgrbf120.2p5deg.grib2";
constexpr int kT850 = 156;  // record of the 850 mb temperature (grib_ls: message 157, t at 850 isobaricInhPa)

std::vector<std::string> &messages()
{
    static std::vector<std::string> m;
    return m;
}
void capture(M_type, const std::string &text) { messages().push_back(text); }

// What a chart said about colours and lists, and its pixels.
struct Chart {
    std::vector<std::string> said;
    int width = 0, height = 0;
    std::vector<unsigned> px;
};

class ContLevelListX11 : public ::testing::Test {
protected:
    fs::path dir;
    std::string folder = std::string(ZEV_SHARED_DATA) + "/grib2";

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        if (access((folder + "/" + kGfs).c_str(), R_OK) != 0)
            GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
        char tmpl[] = "/tmp/cont_levelXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(ZEV_FONT_DIR)) fs::create_symlink(e.path(), dir / e.path().filename(), ec);
        for (const char *name : {"zev.clr", "grib2_var.lup", "variable.lup", "units.lup", "source.lup", "mod_name.lup"})
            fs::copy_file(fs::path(ZEV_ETC_DIR) / name, dir / name, ec);
    }
    void TearDown() override
    {
        if (gchk_graphics()) GPH_end(1);
        FLAG_set_batch(0);
        MESS_set_writer(nullptr);
        RES_reset();
        CLR_reset();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // The fill of 850 mb temperature every 4 K with the bar, "color_fill"
    // set to `color_fill` (unset when empty), dumped as `png`.
    Chart chart(const std::string &color_fill, const std::string &png)
    {
        Chart c;
        RES_reset();
        MESS_reset();
        CLR_reset();
        gks_ws_reset();
        GPH_clear_state();
        CONT_reset();
        VECT_reset();
        OBJ_reset();
        MAP_reset_state();
        MAP_reset_lists();
        PLT_reset_state();
        PLT_labels_reset();
        PLT_param_reset();
        GRD_clear_grids();
        VAR_init();
        messages().clear();
        MESS_set_writer(capture);
        RES_put("file_path", dir.c_str());
        RES_put("grid_path", folder.c_str());
        RES_put("image_path", dir.c_str());
        RES_put("plot_param", "bar");
        RES_put("map_file", "lalo:10:white");
        if (!color_fill.empty()) RES_put("color_fill", color_fill.c_str());
        FLAG_resetplot(1);
        FLAG_set(FLAG_DEVICE, MISSING);
        FLAG_set(FLAG_PLOT_TYPE, MISSING);
        FLAG_setplot(DRAW_ANY, 1);
        FLAG_set_batch(1);
        PLT_set_dump(4, (dir / png).c_str());
        EXPECT_EQ(PLT_open(2.0f), 0);
        EXPECT_EQ(gchk_graphics(), 1);

        GRD_report g;
        GRD_init(&g);
        GRD_info info;
        int type = 0;
        EXPECT_EQ(GRD_read_file((std::string(kGfs) + "#" + std::to_string(kT850)).c_str(), &g, &info, &type), 1);
        GRD_set_grid(0, &g);  // the table's first entry owns the values now
        std::snprintf(VAR_get_format(0), 101, "%s", "cf:in=4");
        Domain d;
        DOM_init(&d);
        DOM_decode("lamb:25:-95:25:25,38,-96,61,41,0.5,0.5", &d);
        EXPECT_EQ(CONT_plot_grid(GRD_get_grid(0), &d, nullptr), 0);
        if (gchk_graphics()) GPH_end(1);
        FLAG_set_batch(0);
        MESS_set_writer(nullptr);

        for (const std::string &m : messages())
            if (m.rfind("CONT_", 0) == 0 || m.rfind("CLR_", 0) == 0) c.said.push_back(m);
        IMG_report img;
        IMG_init(&img);
        EXPECT_EQ(IMG_read((dir / png).c_str(), &img, 0), 1) << png;
        if (img.data && img.colors && img.depth == 8) {
            c.width = img.width;
            c.height = img.height;
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x) {
                    const IMG_color col = img.colors[img.data[y * img.bytes_line + x]];
                    c.px.push_back(unsigned(col.r * 255 + 0.5f) << 16 | unsigned(col.g * 255 + 0.5f) << 8 |
                                   unsigned(col.b * 255 + 0.5f));
                }
        }
        IMG_free(&img);
        return c;
    }
};

// A PNG named as the level file, a level file of words that name no
// colour, and the list of those words: one message each, and the chart
// without the list.  Before, each painted the map area and the bar white
// (the PNG with 143 lines "Unknown colour"), at status 0.
TEST_F(ContLevelListX11, ListThatNamesNoColourDrawsTheChartWithoutIt)
{
    const Chart plain = chart("", "plain.png");
    ASSERT_FALSE(plain.px.empty());
    EXPECT_TRUE(plain.said.empty()) << plain.said.front();
    // The chart holds several bands: its pixels are far from one colour.
    std::vector<unsigned> colours = plain.px;
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    ASSERT_GT(colours.size(), 6u);

    fs::copy_file(dir / "plain.png", dir / "png.lev");
    std::ofstream(dir / "words.lev") << "nosuch\nalsonot\n";
    const struct {
        const char *list;
        std::string said;
    } cases[] = {
        {"png.lev",
         "CONT_set_fill_colors: Unable to read contour level file: " + (dir / "png.lev").string() +
             ": it is no text file\n"},
        {"words.lev",
         "CONT_set_fill_colors: words.lev is not a colour list the plot can use: 2 of its 2 entries give no band "
         "(the first: nosuch)\n"},
        {"nosuch,alsonot",
         "CONT_set_fill_colors: nosuch,alsonot is not a colour list the plot can use: 2 of its 2 entries give no "
         "band (the first: nosuch)\n"},
    };
    int n = 0;
    for (const auto &k : cases) {
        SCOPED_TRACE(k.list);
        const Chart with = chart(k.list, "case" + std::to_string(n++) + ".png");
        EXPECT_EQ(with.said, std::vector<std::string>{k.said});
        EXPECT_EQ(with.width, plain.width);
        EXPECT_EQ(with.height, plain.height);
        EXPECT_TRUE(with.px == plain.px);
    }

    // A level file beside them that names colours of the table fills in
    // them, without a word.
    std::ofstream(dir / "bands.lev") << "260:blue\n270:green\n280:yellow\n290:red\n";
    const Chart bands = chart("bands.lev", "bands.png");
    EXPECT_TRUE(bands.said.empty()) << bands.said.front();
    EXPECT_FALSE(bands.px == plain.px);
}

}  // namespace
