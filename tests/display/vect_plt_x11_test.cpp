// Wind plots in the X window: an analytic vortex (u = -(y - yc),
// v = x - xc) on a latitude/longitude map drawn as arrows and as
// streamlines, each written as a PNG of the window; the GFS wind as barbs
// in two speed units and without a unit.  The lines are white on
// black: both pictures have them all around the calm centre, and the
// streamlines, which follow the circles, reach farther round each ring.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../gridfile/grid_fixture.h"
#include "display_fixture.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/system.h"
#include "display/cont.h"
#include "display/vect_plt.h"
#include "graphics/colors.h"
#include "graphics/gks_ws.h"
#include "graphics/img_tool.h"
#include "gridcalc/grd_tool.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"
#include "zevgrd.h"
#include "zevimg.h"

namespace fs = std::filesystem;

namespace {
constexpr int NX = 41, NY = 31;
constexpr float XC = 20, YC = 15;

// Counts of white pixels in the four quadrants around the picture's
// middle, and in all.
struct Quadrants {
    std::array<int, 4> n{};
    int total = 0;
};

bool white_pixels(const fs::path &file, Quadrants *q)
{
    IMG_report img;
    IMG_init(&img);
    const bool ok = IMG_read(file.c_str(), &img, 0) == 1 && img.data && img.colors && img.depth == 8;
    if (ok) {
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const IMG_color c = img.colors[img.data[y * img.bytes_line + x]];
                if (c.r < 0.9f || c.g < 0.9f || c.b < 0.9f) continue;
                ++q->total;
                ++q->n[(x < img.width / 2 ? 0 : 1) + (y < img.height / 2 ? 0 : 2)];
            }
    }
    IMG_free(&img);
    return ok;
}

class VectPicture : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        dispfix::reset_modules();
        MAP_reset_lists();
        FLAG_set_batch(0);
        FLAG_set(FLAG_DEVICE, 1);
        // Progress and the missing lookup files of the bare test folder.
        MESS_set_writer([](M_type, const std::string &) {});
        char tmpl[] = "/tmp/vect_x11XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(ZEV_FONT_DIR, ec)) fs::create_symlink(e.path(), dir / e.path().filename(), ec);
        std::ofstream(dir / "zev.clr") << "black 0 0 0\nwhite 1 1 1\nred 1 0 0\ngreen 0 1 0\nblue 0 0 1\nEND\n";
        RES_put("file_path", dir.c_str());
        RES_put("geometry", "600x500");
    }
    void TearDown() override
    {
        MESS_set_writer(nullptr);
        VECT_reset();
        CONT_reset();
        PLT_reset_state();
        PLT_labels_reset();
        RES_reset();
        CLR_reset();
        MAP_reset_state();
        FLAG_resetplot(1);
        FLAG_set(FLAG_DEVICE, 0);
        FLAG_set(FLAG_PLOT_TYPE, MISSING);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // The vortex drawn with plot type `type` into `png`.
    Quadrants picture(int type, const char *png)
    {
        gridfix::Grid u, v;
        for (gridfix::Grid *g : {&u, &v}) {
            gridfix::make_grid(*g, NX, NY, [&](int k) {
                const float x = float(k % NX), y = float(NY - 1 - k / NX);
                return g == &u ? -(y - YC) : x - XC;
            });
            g->r.domain.dx = g->r.domain.dy = 1;
        }
        FLAG_set(FLAG_PLOT_TYPE, type);
        PLT_set_dump(4, (dir / png).c_str());
        Domain dom = u.r.domain;
        EXPECT_EQ(VECT_plot_grid(&u.r, &v.r, &dom, nullptr), 0);
        Quadrants q;
        EXPECT_TRUE(white_pixels(dir / png, &q)) << png;
        return q;
    }
};

TEST_F(VectPicture, VortexAsArrowsAndAsStreamlines)
{
    VECT_set_format(21, "vect:sk=2");
    const Quadrants arrows = picture(21, "arrows.png");
    VECT_set_format(23, "strm:sk=2");
    const Quadrants stream = picture(23, "stream.png");
    for (int k = 0; k < 4; ++k) {
        EXPECT_GT(arrows.n[k], 200) << "arrows, quadrant " << k;
        EXPECT_GT(stream.n[k], 200) << "streamlines, quadrant " << k;
    }
    EXPECT_NE(arrows.total, stream.total);
}
}  // namespace

namespace {

// The 500 mb u and v of the GFS file of the shared data (m/s); false when
// the shared data is absent.
bool gfs_wind(const fs::path &dir, gridfix::Grid &gu, gridfix::Grid &gv)
{
    const std::string folder = std::string(ZEV_SHARED_DATA) + "/grib2";
    if (access((folder + "/gfs.t12z.pgrbf120.2p5deg.grib2").c_str(), R_OK) != 0) return false;
    for (const char *name : {"units.lup", "variable.lup", "grib2_var.lup", "source.lup", "mod_name.lup"})
        fs::copy_file(fs::path(ZEV_ETC_DIR) / name, dir / name, fs::copy_options::overwrite_existing);
    RES_put("grid_path", folder.c_str());
    GRD_info info;
    int type = 0;
    EXPECT_EQ(GRD_read_file("gfs.t12z.pgrbf120.2p5deg.grib2#103", &gu.r, &info, &type), 1);
    EXPECT_EQ(GRD_read_file("gfs.t12z.pgrbf120.2p5deg.grib2#104", &gv.r, &info, &type), 1);
    return true;
}

// The pixels of a PNG, empty when it cannot be read.
std::vector<IMG_color> pixels(const fs::path &file)
{
    std::vector<IMG_color> p;
    IMG_report img;
    IMG_init(&img);
    if (IMG_read(file.c_str(), &img, 0) == 1 && img.data && img.colors && img.depth == 8)
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) p.push_back(img.colors[img.data[y * img.bytes_line + x]]);
    IMG_free(&img);
    return p;
}

}  // namespace

// The GFS 500 mb barb chart of winds in km/h is the chart of the same winds
// in m/s, pixel for pixel (before, the km/h values were counted as knots);
// of the winds without units it is refused, no picture is made and the
// run fails.
TEST_F(VectPicture, GfsBarbsInKilometresPerHourPixelForPixel)
{
    gridfix::Grid mu, mv, ku, kv, bu, bv;
    if (!gfs_wind(dir, mu, mv)) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    ASSERT_TRUE(gfs_wind(dir, ku, kv));
    ASSERT_TRUE(gfs_wind(dir, bu, bv));
    const size_t n = size_t(mu.r.domain.nx) * mu.r.domain.ny;
    for (gridfix::Grid *g : {&ku, &kv}) {
        for (size_t k = 0; k < n; ++k)
            if (g->r.grid[k] != MISSING_F) g->r.grid[k] *= 3.6f;
        std::strcpy(g->r.units, "km h-1");
    }
    for (gridfix::Grid *g : {&bu, &bv}) g->r.units[0] = '\0';
    const auto chart = [&](gridfix::Grid &u, gridfix::Grid &v, const char *png) {
        VECT_reset();
        CONT_reset();
        PLT_labels_reset();
        VECT_set_format(22, "barb:sk=3");
        FLAG_set(FLAG_PLOT_TYPE, 22);
        PLT_set_dump(4, (dir / png).c_str());
        Domain dom = u.r.domain;
        // A refused chart returns -1 and fails the run.
        const bool bare = !u.r.units[0];
        EXPECT_EQ(VECT_plot_grid(&u.r, &v.r, &dom, nullptr), bare ? -1 : 0);
        EXPECT_EQ(ZEV_get_run_status(), bare ? 1 : 0);
        return pixels(dir / png);
    };
    const std::vector<IMG_color> ms = chart(mu, mv, "ms.png"), kmh = chart(ku, kv, "kmh.png");
    ASSERT_FALSE(ms.empty());
    ASSERT_EQ(kmh.size(), ms.size());
    size_t differ = 0, drawn = 0;
    for (size_t k = 0; k < ms.size(); ++k) {
        differ += ms[k].r != kmh[k].r || ms[k].g != kmh[k].g || ms[k].b != kmh[k].b;
        drawn += ms[k].r > 0.9f && ms[k].g > 0.9f && ms[k].b > 0.9f;
    }
    EXPECT_GT(drawn, 5000u);  // white barbs, map and labels on black
    EXPECT_EQ(differ, 0u);
    EXPECT_TRUE(chart(bu, bv, "bare.png").empty());
    EXPECT_FALSE(fs::exists(dir / "bare.png"));
}

// The GFS 500 mb winds with u in knots and v in m/s, as two files may give
// them: the arrows and the streamlines are the pictures of both in knots,
// pixel for pixel (before, v's m/s were drawn as knots: the arrows lay too
// flat under "MAX: 119.5 knots").  With u in m/s and v in knots, the
// pictures of both in m/s.
TEST_F(VectPicture, GfsWindsOfTwoUnitsPixelForPixel)
{
    const float knots_per_ms = 3600.0f / 1852.0f;
    const auto winds = [&](gridfix::Grid &u, gridfix::Grid &v, const char *uu, const char *vu) {
        if (!gfs_wind(dir, u, v)) return false;
        const size_t n = size_t(u.r.domain.nx) * u.r.domain.ny;
        for (auto [g, unit] : {std::pair{&u, uu}, std::pair{&v, vu}}) {
            if (std::strcmp(unit, "knots") == 0)
                for (size_t k = 0; k < n; ++k)
                    if (g->r.grid[k] != MISSING_F) g->r.grid[k] *= knots_per_ms;
            std::strcpy(g->r.units, unit);
        }
        return true;
    };
    const auto chart = [&](gridfix::Grid &u, gridfix::Grid &v, int type, const char *format, const char *png) {
        VECT_reset();
        CONT_reset();
        PLT_labels_reset();
        VECT_set_format(type, format);
        FLAG_set(FLAG_PLOT_TYPE, type);
        PLT_set_dump(4, (dir / png).c_str());
        Domain dom = u.r.domain;
        EXPECT_EQ(VECT_plot_grid(&u.r, &v.r, &dom, nullptr), 0);
        return pixels(dir / png);
    };
    struct Case {
        int type;
        const char *format, *first, *second;
    } cases[] = {
        {21, "vect:sk=3", "knots", "m/s"},
        {21, "vect:sk=3", "m/s", "knots"},
        {23, "strm:sk=3", "knots", "m/s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.first + " " + c.second);
        gridfix::Grid mu, mv, su, sv;
        if (!winds(mu, mv, c.first, c.second)) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
        ASSERT_TRUE(winds(su, sv, c.first, c.first));
        const std::vector<IMG_color> mixed = chart(mu, mv, c.type, c.format, "mixed.png"),
                                     same = chart(su, sv, c.type, c.format, "same.png");
        ASSERT_FALSE(same.empty());
        ASSERT_EQ(mixed.size(), same.size());
        size_t differ = 0, drawn = 0;
        for (size_t k = 0; k < same.size(); ++k) {
            differ += same[k].r != mixed[k].r || same[k].g != mixed[k].g || same[k].b != mixed[k].b;
            drawn += same[k].r > 0.9f && same[k].g > 0.9f && same[k].b > 0.9f;
        }
        EXPECT_GT(drawn, 3000u);  // white arrows or lines, map and labels on black
        EXPECT_EQ(differ, 0u);
    }
}
