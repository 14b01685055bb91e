// Colour fill of a global field on a global map, looked at as a picture:
// Temperature_surface of the 1-degree model file (longitudes 0..359)
// filled with interval 5 on a latitude/longitude map centred at 0 in the X
// window, written as "cont_fill_gfs.png" in the test's working directory
// (kept for a look) and read back.  The tropics and the poles come out in
// different bands, both map edges at the date line are filled on every
// row, and no row is crossed by one band from edge to edge (a streak).
// The grid goes round the earth: its cell from 359 E back to 0 E fills the
// map's middle column too.
#include <gtest/gtest.h>

#include <netcdf.h>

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
#include "display/cont.h"
#include "graphics/colors.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_ws.h"
#include "graphics/img_tool.h"
#include "graphics/png.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_tool.h"

namespace fs = std::filesystem;

namespace {
void quiet(M_type, const std::string &) {}

TEST(ContFillPicture, GlobalTemperatureOnALatLonMap)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
    const std::string file = std::string(ZEV_SHARED_DATA) + "/netcdf/GFS_Global_onedeg_20120515_1200.grib2.nc";
    std::vector<float> t(181 * 360);
    int nc = -1, var = -1;
    if (nc_open(file.c_str(), NC_NOWRITE, &nc) != NC_NOERR) GTEST_SKIP() << "model file missing: " << file;
    const bool ok = nc_inq_varid(nc, "Temperature_surface", &var) == NC_NOERR &&
                    nc_get_var_float(nc, var, t.data()) == NC_NOERR;
    nc_close(nc);
    ASSERT_TRUE(ok);

    const fs::path dir = fs::temp_directory_path() / ("cont_fill_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Black background, white, then eight band colours.
    std::ofstream(dir / "zev.clr") << "black 0 0 0\nwhite 1 1 1\nc1 0.5 0 0.5\nc2 0 0 1\nc3 0 0.6 1\nc4 0 1 1\n"
                                      "c5 0 1 0\nc6 1 1 0\nc7 1 0.5 0\nc8 1 0 0\n";
    RES_reset();
    MESS_reset();
    MESS_set_writer(quiet);
    CLR_reset();
    gks_ws_reset();
    CONT_reset();
    MAP_reset_state();
    FLAG_reset(MISSING);
    FLAG_set_batch(1);
    FLAG_resetplot(1);
    RES_put("file_path", dir.c_str());
    RES_put("device", "x");
    RES_put("color_fill", "c1,c2,c3,c4,c5,c6,c7,c8");
    Gint ws = 0;
    Gws_type type = 0;
    Glim margins{0, 0, 0, 0};
    GPH_setup(&ws, &type, 2, &margins);
    ASSERT_EQ(gchk_graphics(), 1);
    PLT_set_view(&margins);

    Domain map;
    DOM_init(&map);
    map.proj = 2;
    map.plat = map.plon = 0;
    map.clat = map.clon = 0;
    map.nx = 361;
    map.ny = 181;
    map.dx = map.dy = 1;
    ASSERT_EQ(MAP_setup(&map), 0);

    GRD_report grid{};
    grid.domain = map;
    grid.domain.clon = 179.5f;
    grid.domain.nx = 360;
    grid.grid = t.data();
    CONT_set_type(15);
    CONT_set_intrvl(5);
    ASSERT_EQ(CONT_draw_contour(&grid), 0);

    const fs::path png = fs::current_path() / "cont_fill_gfs.png";
    ASSERT_EQ(PNG_dump(png.c_str()), 1);
    GPH_end(ws);
    FLAG_set_batch(0);
    MESS_set_writer(nullptr);
    fs::remove_all(dir);

    IMG_report img;
    IMG_init(&img);
    ASSERT_EQ(IMG_read(png.c_str(), &img, 0), 1);
    ASSERT_TRUE(img.data);
    const int w = img.width, h = img.height;
    auto px = [&](int x, int y) {
        const unsigned char *p = img.data + static_cast<size_t>(y) * img.bytes_line;
        if (img.depth == 8) {
            const IMG_color c = img.colors[p[x]];
            return (int(c.r * 255) << 16) | (int(c.g * 255) << 8) | int(c.b * 255);
        }
        const unsigned char *q = p + 3 * x;
        return (q[0] << 16) | (q[1] << 8) | q[2];
    };
    // The map area: the rows and columns that are not background.
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (px(x, y) != 0) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    ASSERT_GT(x1 - x0, w / 2);
    ASSERT_GT(y1 - y0, h / 4);
    const int mid = (y0 + y1) / 2, polar = y0 + (y1 - y0) / 20;
    // A quarter of the way in.
    const int xq = x0 + (x1 - x0) / 4;
    EXPECT_NE(px(xq, mid), px(xq, polar));
    int empty_edge_rows = 0, streak_rows = 0, empty_middle_rows = 0;
    const int xm = (x0 + x1) / 2;  // 0 E
    for (int y = y0 + 2; y <= y1 - 2; ++y) {
        if (px(x0, y) == 0 || px(x1, y) == 0) ++empty_edge_rows;
        if (px(xm, y) == 0 || px(xm - 1, y) == 0) ++empty_middle_rows;
        bool one = true;
        for (int x = x0; x <= x1 && one; ++x) one = px(x, y) == px(x0, y);
        if (one && y > polar && y < y1 - (y1 - y0) / 20) ++streak_rows;
    }
    EXPECT_EQ(empty_edge_rows, 0);
    EXPECT_EQ(empty_middle_rows, 0);
    EXPECT_EQ(streak_rows, 0);
    IMG_free(&img);
}
}  // namespace
