// A whole contour plot on a real X window in batch mode: the surface
// temperature of the shared global model file, read through the netCDF
// grid reader, plotted with the plot parameter "bar" and dumped as a PNG.
// What is checked is what the plot set-up and the colour bar draw: the
// bar's boxes in the band colours in order (read from the PNG's pixels),
// the bar and plot labels (from the kernel's trace), the blinking of a
// band under the flash key and the "s-Alt" grid file.  The contour lines
// themselves are not looked at.  The test opens the workstation itself, so
// the plot restarts it instead of holding the window and moving a batch
// run into the background.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zev.h"
#include "zevgks.h"
#include "zevgrd.h"
#include "zevimg.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "display/cont.h"
#include "display/cont_intern.h"
#include "graphics/colors.h"
#include "graphics/gks_colr.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_ws.h"
#include "graphics/img_tool.h"
#include "maps/plt_labl.h"
#include "maps/plt_param.h"
#include "maps/plt_tool.h"

namespace fs = std::filesystem;

namespace {
// Bands in colours 2 to 9.
constexpr const char *kColours =
    "black 0 0 0\nwhite 1 1 1\nred 1 0 0\ngreen 0 1 0\nblue 0 0 1\nyellow 1 1 0\ncyan 0 1 1\n"
    "magenta 1 0 1\norange 1 0.5 0\npurple 0.5 0 1\n";

std::vector<std::string> texts;
void record(const char *prim, int, const Gpt *, const char *text, int)
{
    if (std::string(prim) == "gtext" && text) texts.push_back(text);
}

std::vector<std::pair<M_type, std::string>> messages;
void capture(M_type level, const std::string &text) { messages.push_back({level, text}); }

std::vector<std::array<float, 3>> blinks;
int blink_colour = 0;
int watch(float)
{
    std::array<float, 3> c{};
    gget_color_rgb(blink_colour, &c[0], &c[1], &c[2]);
    blinks.push_back(c);
    return 0;
}

std::string shared_file(const char *name)
{
#ifdef ZEV_SHARED_DATA
    return std::string(ZEV_SHARED_DATA) + "/netcdf/" + name;
#else
    (void)name;
    return {};
#endif
}

bool has_text(const std::string &want)
{
    for (const std::string &t : texts) {
        const size_t a = t.find_first_not_of(' ');
        if (a != std::string::npos && t.substr(a, t.find_last_not_of(' ') - a + 1) == want) return true;
    }
    return false;
}

class ContPlotX11 : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        char tmpl[] = "/tmp/cont_plotXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::ofstream(dir / "test.clr") << kColours;
        RES_reset();
        MESS_reset();
        MESS_set_writer(capture);
        RES_put("file_path", ZEV_FONT_DIR);
        RES_put("color_table", (dir / "test.clr").c_str());
        RES_put("color_fill", "2-9");
        RES_put("plot_param", "bar");
        RES_put("grid_path", dir.c_str());
        RES_put("image_path", dir.c_str());
        CLR_reset();
        gks_ws_reset();
        GPH_clear_state();
        CONT_reset();
        PLT_reset_state();
        PLT_labels_reset();
        PLT_param_reset();
        GRD_clear_grids();
        FLAG_set(FLAG_DEVICE, MISSING);
        FLAG_set(FLAG_PLOT_TYPE, MISSING);
        FLAG_setplot(DRAW_ANY, 1);
        FLAG_set_batch(1);
        PLT_set_dump(4, (dir / "plot.png").c_str());
        ASSERT_EQ(PLT_open(2.0f), 0);
        ASSERT_EQ(gchk_graphics(), 1);
        texts.clear();
        messages.clear();
        blinks.clear();
        gset_trace(record);
    }
    void TearDown() override
    {
        gset_trace(nullptr);
        CONT_set_sleep(nullptr);
        if (gchk_graphics()) GPH_end(1);
        GRD_clear_grids();
        FLAG_set_batch(0);
        PLT_reset_state();
        PLT_labels_reset();
        PLT_param_reset();
        CONT_reset();
        MESS_set_writer(nullptr);
        RES_reset();
        CLR_reset();
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    bool said(const std::string &text) const
    {
        for (const auto &m : messages)
            if (m.second == text) return true;
        return false;
    }
};

TEST_F(ContPlotX11, GlobalSurfaceTemperatureWithBar)
{
    const std::string nc = shared_file("GFS_Global_onedeg_20120515_1200.grib2.nc");
    if (nc.empty() || !fs::exists(nc)) GTEST_SKIP() << "shared netCDF data not present";
    setenv("GRIDVAR", "Temperature_surface", 1);
    int type = 0;
    const int fd = GRD_open(nc.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    GRD_getinfo(fd, &info);
    GRD_report field;
    GRD_init(&field);
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &field, 0, &num), 0);
    GRD_close(fd);
    unsetenv("GRIDVAR");
    ASSERT_NE(field.grid, nullptr);
    GRD_set_grid(0, &field);  // the table's first entry owns the values now
    GRD_report *grid = GRD_get_grid(0);

    Domain own;
    DOM_init(&own);  // no centre latitude: the grid's own domain
    ASSERT_EQ(CONT_plot_grid(grid, &own, nullptr), 0);

    EXPECT_TRUE(said("Contouring data for Temperature @ surface (K)\n\n"));
    EXPECT_TRUE(has_text("Temperature @ surface (K)"));
    const CONT_state &st = CONT_st();
    EXPECT_EQ(st.plt_bar, 2);
    ASSERT_GT(st.bar_inc, 0);
    ASSERT_GT(st.num_cont, 2);
    ASSERT_LE(st.num_cont, 8);
    char num_text[SET_NUM_MAX + 1];
    std::string first = set_num(num_text, "2.2.0", st.conlo);
    first = first.substr(first.find_first_not_of(' '));
    EXPECT_TRUE(has_text(first)) << first;
    EXPECT_EQ(CONT_get_type(), MISSING);  // unset again after the plot

    // The boxes in the PNG: band colours 2, 3, ... from the left.
    IMG_report img;
    IMG_init(&img);
    ASSERT_EQ(IMG_read((dir / "plot.png").c_str(), &img, 0), 1);
    ASSERT_NE(img.data, nullptr);
    GPH_trans(1);
    const Glim &b = st.bar_lim;
    const float mid = (b.y_min + b.y_max) / 2;
    const int py = static_cast<int>(yW_p((b.y_max + mid) / 2));
    for (int k = 0; k < st.num_cont; ++k) {
        const int px = static_cast<int>(xW_p(b.x_min + (k + 0.5f) * st.bar_inc));
        ASSERT_TRUE(px >= 0 && px < img.width && py >= 0 && py < img.height) << px << "," << py;
        const IMG_color c = img.colors[img.data[py * img.bytes_line + px]];
        float r, g, bl;
        CLR_get_rgb(2 + k % 8, &r, &g, &bl);
        EXPECT_NEAR(c.r, r, 0.02) << k;
        EXPECT_NEAR(c.g, g, 0.02) << k;
        EXPECT_NEAR(c.b, bl, 0.02) << k;
    }
    IMG_free(&img);

    // The flash key over the second box: its colour goes black and back
    // four times.
    CONT_set_sleep(watch);
    blink_colour = 3;
    const float x = xW_trans(b.x_min + 1.5f * st.bar_inc, 1, 2);
    const float y = yW_trans((b.y_max + mid) / 2, 1, 2);
    char flash[] = "f-Alt";
    CONT_callback(0, flash, x, y);
    ASSERT_EQ(blinks.size(), 8u);
    for (size_t i = 0; i < blinks.size(); ++i)
    {
        const std::array<float, 3> want = i % 2 ? std::array<float, 3>{0, 0, 0} : std::array<float, 3>{0, 1, 0};
        EXPECT_EQ(blinks[i], want) << i;
    }

    // "s-Alt": "output.grd" that reads back with the grid's size and date.
    char save[] = "s-Alt";
    CONT_callback(0, save, 0, 0);
    ASSERT_TRUE(fs::exists(dir / "output.grd"));
    GRD_report back;
    GRD_init(&back);
    GRD_info back_info{};
    int back_type = 0;
    ASSERT_EQ(GRD_read_file("output.grd", &back, &back_info, &back_type), 1);
    EXPECT_EQ(back_type, GRD_TEXT);
    EXPECT_EQ(back.domain.nx, 360);
    EXPECT_EQ(back.domain.ny, 181);
    EXPECT_STREQ(back.datim, grid->datim);
    EXPECT_STREQ(back.info, grid->info);
    EXPECT_STREQ(back_info.datim, grid->datim);
    ASSERT_NE(back.grid, nullptr);
    EXPECT_NEAR(back.grid[1000], grid->grid[1000], 0.01);
    GRD_free(&back);
}

TEST_F(ContPlotX11, DrawsTheGridItIsGiven)
{
    // Entry 0 holds another grid: the plot shows the one handed over.
    GRD_report *decoy = GRD_get_grid(0);
    decoy->domain = {2, 0, 0, {0, 0, 0, 0, 0}, 0, 0, 1, 1, 2, 2, 0};
    ASSERT_EQ(GRD_alloc_grid(0), 0);
    for (int i = 0; i < 4; ++i) decoy->grid[i] = 1;
    GRD_set_grid_info(0, "decoy");

    std::vector<float> v(9);
    for (int i = 0; i < 9; ++i) v[i] = static_cast<float>(10 * i);
    GRD_report given;
    GRD_init(&given);
    given.domain = {2, 0, 0, {0, 0, 0, 0, 0}, 40, -100, 1, 1, 3, 3, 0};
    given.grid = v.data();
    std::snprintf(given.info, sizeof given.info, "given");
    ASSERT_EQ(CONT_plot_grid(&given, &given.domain, nullptr), 0);
    EXPECT_TRUE(said("Contouring data for given\n\n"));
    EXPECT_FALSE(said("Contouring data for decoy\n\n"));
    EXPECT_TRUE(has_text("given"));
    EXPECT_FALSE(has_text("decoy"));
    // Alone, the plot shows the table's first entry.
    messages.clear();
    ASSERT_EQ(CONT_plot(&given.domain), 0);
    EXPECT_TRUE(said("Contouring data for decoy\n\n"));
}

}  // namespace
