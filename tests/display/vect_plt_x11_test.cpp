// Wind plots in the X window: an analytic vortex (u = -(y - yc),
// v = x - xc) on a latitude/longitude map drawn as arrows and as
// streamlines, each written as a PNG of the window.  The lines are white on
// black: both pictures have them all around the calm centre, and the
// streamlines, which follow the circles, reach farther round each ring.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../gridfile/grid_fixture.h"
#include "display_fixture.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "display/cont.h"
#include "display/vect_plt.h"
#include "graphics/colors.h"
#include "graphics/gks_ws.h"
#include "graphics/img_tool.h"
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
