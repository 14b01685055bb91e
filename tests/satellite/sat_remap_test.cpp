// Image set-up, remapping and zoom of the satellite display: the window
// grid, the sampling rules of the remap (averaging, cut-off classes, image
// edges), interpolated against exact navigation, zoom sizes and the
// navigation grid it moves, the plot domain and the pixel offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "area_fixture.h"
#include "domain_fixture.h"
#include "goes_fixture.h"
#include "core/region.h"
#include "core/resrc.h"
#include "maps/maptran.h"
#include "zev.h"
#include "zevimg.h"
#include "zevsat.h"

using namespace areafix;

namespace {

Domain latlon(float clat, float clon, float dx, float dy, int nx, int ny)
{
    Domain d;
    DOM_init(&d);
    d.proj = 2;
    d.clat = clat;
    d.clon = clon;
    d.dx = dx;
    d.dy = dy;
    d.nx = nx;
    d.ny = ny;
    return d;
}

Domain decode(const char *text)
{
    Domain d;
    DOM_decode(text, &d);
    return d;
}

// An 8-bit image with its own pixel buffer (malloc: the remap frees it).
struct Image {
    IMG_report r{};
    Image(int w, int h, const Domain &d, int source = 50)
    {
        r.source = source;
        r.width = w;
        r.height = h;
        r.depth = 8;
        r.bytes_line = w;
        r.domain = d;
        r.data = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(w) * h));
    }
    ~Image() { std::free(r.data); }
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    unsigned char &at(int row, int col) { return r.data[static_cast<size_t>(row) * r.width + col]; }
    template <typename F>
    void fill(F f)
    {
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) at(y, x) = static_cast<unsigned char>(f(x, y));
    }
    std::vector<unsigned char> pixels() const
    {
        return std::vector<unsigned char>(r.data, r.data + static_cast<size_t>(r.width) * r.height);
    }
};

class SatRemapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        captured().clear();
        MESS_set_writer(capture);
        RES_put("geometry", "");
        SAT_remap_reset();
        SAT_set_tran_sat(0);
        MAP_reset_state();
        AREA_reset();
    }
    void TearDown() override
    {
        MESS_reset();
        RES_put("geometry", "");
        SAT_remap_reset();
        SAT_set_tran_sat(1);
        AREA_reset();
    }
};

// The remap of an image copy onto `target` with the given step.
std::vector<unsigned char> remapped(const Image &src, const Domain &target, int inc)
{
    Image copy(src.r.width, src.r.height, src.r.domain, src.r.source);
    std::memcpy(copy.r.data, src.r.data, static_cast<size_t>(src.r.width) * src.r.height);
    SAT_set_remap_inc(inc);
    Domain t = target;
    EXPECT_EQ(SAT_remap_image(&copy.r, &t), 1);
    return copy.pixels();
}

int max_diff(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    int m = 0;
    for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}

}  // namespace

TEST_F(SatRemapTest, WindowGridKeepsThePlaneExtent)
{
    struct Case {
        const char *geometry;
        int w, h;
    };
    const Case cases[] = {
        {"", 640, 427},          // no graphics and no "geometry"
        {"800x600", 800, 600},
        {"900x500+10+20", 900, 500},
        {"big", 640, 427},       // no size in the text
        {"1x400", 640, 427},     // a single column has no spacing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.geometry);
        RES_put("geometry", c.geometry);
        Domain d = decode("lamb:25:-95:25:25,38,-96,101,71,0.5,0.5");
        ASSERT_EQ(SAT_domain_image(&d), 0);
        EXPECT_EQ(d.nx, c.w);
        EXPECT_EQ(d.ny, c.h);
        EXPECT_NEAR(d.dx * (c.w - 1), 0.5 * 100, 1e-3);
        EXPECT_NEAR(d.dy * (c.h - 1), 0.5 * 70, 1e-3);
        EXPECT_FLOAT_EQ(d.clat, 38.0f);
    }
    Domain none;
    DOM_init(&none);
    EXPECT_EQ(SAT_domain_image(&none), 0);
    EXPECT_EQ(none.nx, MISSING);
}

// One target pixel at (lat, lon) over a 2 x 2 latitude/longitude image
// whose pixel centres lie at longitudes -0.5, 0.5 and latitudes 0.5, -0.5:
// the point (0, 0) falls in the middle of the four.
TEST_F(SatRemapTest, SamplingRules)
{
    struct Case {
        const char *name;
        int v[4];           // top left, top right, bottom left, bottom right
        float lat, lon;
        int ncut;           // "cutoff" values: base, then boundaries
        int cut[3];
        int ave;
        int want;
    };
    const Case cases[] = {
        {"average", {10, 20, 30, 40}, 0, 0, 0, {}, 1, 25},
        {"nearest, a half goes down", {10, 20, 30, 40}, 0, 0, 0, {}, 0, 10},
        {"nearest past the half", {10, 20, 30, 40}, -0.25f, 0.25f, 0, {}, 0, 40},
        {"equal neighbours copied", {77, 77, 77, 77}, 0.1f, 0.2f, 2, {0, 100}, 1, 77},
        {"no classes: plain average", {10, 10, 200, 200}, 0, 0, 0, {}, 1, 105},
        {"mixed classes take the nearest", {10, 10, 200, 200}, 0, 0, 2, {0, 100}, 1, 10},
        {"base values join the class", {0, 0, 120, 130}, 0, 0, 2, {0, 100}, 1, 112},
        {"result on the class bound back to base", {0, 0, 100, 100}, 0, 0, 2, {0, 100}, 1, 0},
        {"last row alone", {10, 20, 30, 40}, -0.5f, 0, 0, {}, 1, 35},
        {"last column alone", {10, 20, 30, 40}, 0, 0.5f, 0, {}, 1, 30},
        {"below the image", {10, 20, 30, 40}, -0.75f, 0, 0, {}, 1, 0},
        {"left of the image", {10, 20, 30, 40}, 0, -0.75f, 0, {}, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SAT_remap_reset();
        SAT_set_cutoff(c.ncut, c.cut);
        SAT_set_pix_ave(c.ave);
        Image im(2, 2, latlon(0, 0, 1, 1, 2, 2));
        for (int i = 0; i < 4; ++i) im.r.data[i] = static_cast<unsigned char>(c.v[i]);
        Domain t = latlon(c.lat, c.lon, 0.1f, 0.1f, 1, 1);
        ASSERT_EQ(SAT_remap_image(&im.r, &t), 1);
        ASSERT_EQ(im.r.width, 1);
        EXPECT_EQ(im.r.data[0], c.want);
    }
}

TEST_F(SatRemapTest, NewRecordAndMessages)
{
    Image im(40, 30, latlon(40, -100, 0.5f, 0.5f, 40, 30));
    im.fill([](int x, int y) { return 10 + x + y; });
    Domain t = decode("lamb:25:-95:25:25,40,-100,61,41,0.2,0.2");
    ASSERT_EQ(SAT_remap_image(&im.r, &t), 1);
    EXPECT_EQ(im.r.source, 50);
    EXPECT_EQ(im.r.width, 61);
    EXPECT_EQ(im.r.height, 41);
    EXPECT_EQ(im.r.bytes_line, 61);
    EXPECT_EQ(im.r.domain.proj, 4);
    EXPECT_EQ(im.r.domain.nx, 61);
    EXPECT_TRUE(printed(M_MESS, "Remapping image...\n"));
    EXPECT_TRUE(printed(M_OUT2, "New domain: "));
    EXPECT_NE(all_text().find("lamb:25.000:-95.000:25.000:25.000:"), std::string::npos);
    // The target stays the current projection.
    EXPECT_EQ(MAP_get_proj(), 4);
    // A target without its own pole takes its centre as the pole.
    Domain ll = latlon(40, -100, 0.5f, 0.5f, 10, 10);
    ASSERT_EQ(SAT_remap_image(&im.r, &ll), 1);
    EXPECT_FLOAT_EQ(im.r.domain.plon, -100.0f);
}

TEST_F(SatRemapTest, UnusableTargetsAndImages)
{
    Image im(4, 4, latlon(0, 0, 1, 1, 4, 4));
    im.fill([](int x, int y) { return x + y; });
    Domain none;
    DOM_init(&none);
    EXPECT_EQ(SAT_remap_image(&im.r, &none), 0);
    EXPECT_EQ(im.r.width, 4);

    Domain no_size = latlon(0, 0, 1, 1, MISSING, MISSING);
    EXPECT_EQ(SAT_remap_image(&im.r, &no_size), -1);
    EXPECT_TRUE(printed(192, "SAT_remap_image: Invalid target domain\n"));
    Domain huge = latlon(0, 0, 1, 1, 1000000, 1000000);
    EXPECT_EQ(SAT_remap_image(&im.r, &huge), -1);
    EXPECT_EQ(im.r.width, 4);
    EXPECT_EQ(im.at(3, 3), 6);

    IMG_report empty{};
    Domain t = latlon(0, 0, 1, 1, 3, 3);
    EXPECT_EQ(SAT_remap_image(&empty, &t), -1);
    EXPECT_TRUE(printed(192, "SAT_remap_image: No image to remap\n"));
}

// Interpolated positions agree with exact ones; a step of 1 locates every
// pixel exactly, and the pixels sampled many at a time are those sampled
// one by one, averaged or nearest.
TEST_F(SatRemapTest, InterpolatedRowsMatchExactOnes)
{
    Image im(300, 200, latlon(40, -100, 0.1f, 0.1f, 300, 200));
    im.fill([](int x, int y) { return 20 + (x + 2 * y) / 4; });
    const Domain t = decode("lamb:25:-95:25:25,40,-100,141,101,0.15,0.15");
    const auto exact = remapped(im, t, 0);
    const auto step20 = remapped(im, t, 20);
    const auto step1 = remapped(im, t, 1);
    EXPECT_LE(max_diff(exact, step20), 1);
    EXPECT_EQ(step1, exact);
    Image noise(300, 200, latlon(40, -100, 0.1f, 0.1f, 300, 200));
    noise.fill([](int x, int y) { return (x * 7919 + y * 104729) % 256; });
    for (int ave : {1, 0}) {
        SAT_set_pix_ave(ave);
        EXPECT_EQ(remapped(noise, t, 1), remapped(noise, t, 0)) << "averaging " << ave;
    }
    SAT_set_pix_ave(1);
    // The last column is filled.
    for (int j = 0; j < 101; ++j) ASSERT_NE(step1[j * 141 + 140], 0) << "row " << j;
    // (nx - 1) a multiple of the step: the last segment has no length.
    const Domain t2 = decode("lamb:25:-95:25:25,40,-100,121,101,0.15,0.15");
    EXPECT_LE(max_diff(remapped(im, t2, 0), remapped(im, t2, 20)), 1);
}

namespace {

// Pixel (x, y) of a source in which the four pixels around any point all
// differ, and none is 0.
int code(int x, int y) { return 1 + (x * 37 + y * 101) % 251; }

// The nearest-neighbour column or row of position p along n pixels (a half
// goes to the lower one), -1 off the image.
int nearest_index(float p, int n)
{
    if (!(p >= 0.0f && p <= n - 1)) return -1;
    const int i = static_cast<int>(p);
    return i + (p - i > 0.5f);
}

// Source line and element of every target pixel by the exact transform:
// the target's inverse, then the satellite navigation (lines and elements
// from 1) or the image's own projection; MISSING_F where there is none.
void exact_positions(const Domain &target, const Domain &image, bool nav, std::vector<float> &line,
                     std::vector<float> &elem)
{
    Domain t = target, im = image;
    MAP_domain(&t);
    MAP_limits lim;
    MAP_get_limits(&lim);
    const size_t n = static_cast<size_t>(t.nx) * t.ny;
    std::vector<float> lat(n, MISSING_F), lon(n, MISSING_F);
    for (int j = 0; j < t.ny; ++j)
        for (int i = 0; i < t.nx; ++i) {
            const size_t k = static_cast<size_t>(j) * t.nx + i;
            if (MAP_untran(lim.x_min + static_cast<float>(i) * t.dx, lim.y_max - static_cast<float>(j) * t.dy,
                           &lat[k], &lon[k]) == 0)
                lat[k] = lon[k] = MISSING_F;
        }
    line.assign(n, MISSING_F);
    elem.assign(n, MISSING_F);
    if (!nav) MAP_domain(&im);
    for (size_t k = 0; k < n; ++k) {
        if (lat[k] == MISSING_F) continue;
        if (nav) {
            float sl = MISSING_F, se = MISSING_F, il = MISSING_F, ie = MISSING_F;
            AREA_tran(2, &lat[k], &lon[k], &sl, &se);
            AREA_line_elem(2, sl, se, &il, &ie);
            if (il == MISSING_F || ie == MISSING_F) continue;
            line[k] = il - 1.0f;
            elem[k] = ie - 1.0f;
        } else {
            float px, py, gx, gy;
            if (MAP_tran(lat[k], lon[k], &px, &py) == 0 || MAP_grid_untran(px, py, &gx, &gy) != 0) continue;
            line[k] = gy;
            elem[k] = gx;
        }
    }
}

using satfix::projection;

Domain satellite_view(float dx, int n)
{
    Domain v;
    DOM_init(&v);
    v.proj = 9;
    v.plat = 0;
    v.plon = -75;
    v.clat = 0;
    v.clon = -75;
    v.dx = v.dy = dx;
    v.nx = v.ny = n;
    return v;
}

}  // namespace

// The default remap locates a lattice of every 20th column and row exactly
// and interpolates in between within 1/8 pixel of the exact position,
// exactly near the edge of the earth.  Checked against the exact transform
// of every pixel: with nearest-neighbour sampling of an image whose
// neighbouring pixels all differ, every target pixel must hold a pixel
// that its exact position reaches within 1/8 pixel (0 when that leaves the
// image), and 0 where the exact transform finds no source position.
TEST_F(SatRemapTest, LatticeFollowsTheExactTransform)
{
    constexpr float kTol = 0.125f;
    const Domain ll = latlon(40, -100, 0.1f, 0.1f, 300, 200);
    struct Case {
        const char *name;
        int w, h;
        Domain image;
        Domain target;
        bool nav;
        bool space;                   // part of the target off the earth
        std::function<void()> setup;  // installs a navigation
    };
    // A synthetic GOES navigation of the full disc, 8 x 8 satellite pixels
    // a pixel.
    auto goes = std::make_unique<goesfix::Area>(1911, 1821, 1, 1, 8, 8);
    Domain goes_domain;
    {
        ASSERT_EQ(AREA_init(&goes->area), 0);
        IMG_report probe{};
        probe.source = 51;
        probe.width = 1911;
        probe.height = 1821;
        probe.xres = probe.yres = 8;
        AREA_calc_domain(&probe, &goes->area);
        goes_domain = probe.domain;
    }
    const Case cases[] = {
        {"latlon onto Lambert", 300, 200, ll, decode("lamb:25:-95:25:25,40,-100,141,101,0.15,0.15"), false, false,
         {}},
        {"latlon onto polar stereographic", 300, 200, ll, projection(1, 90, -100, 60, 40, -100, 0.15f, 161, 121),
         false, false, {}},
        {"latlon onto Mercator", 300, 200, ll, projection(3, 0, -100, MISSING_F, 40, -100, 0.12f, 161, 121), false,
         false, {}},
        // Rows crossing the limb from the earth into space.
        {"satellite view onto latlon", 700, 700, satellite_view(0.2f, 700), latlon(0, -120, 0.2f, 0.2f, 400, 100),
         false, true, {}},
        // The disc inside a target of the satellite view: off the earth the
        // target itself has no earth point.
        {"latlon onto the satellite view", 181, 161, latlon(0, -75, 1, 1, 181, 161), satellite_view(0.5f, 301),
         false, true, {}},
        {"GOES navigation onto latlon", 1911, 1821, goes_domain, latlon(0, -75, 1, 1, 200, 100), true,
         true, [&] { AREA_init(&goes->area); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SAT_set_tran_sat(c.nav ? 1 : 0);
        if (c.setup) c.setup();
        Image im(c.w, c.h, c.image, c.nav ? 51 : 50);
        im.fill(code);
        SAT_set_pix_ave(0);
        const auto fast = remapped(im, c.target, 20);
        std::vector<float> line, elem;
        exact_positions(c.target, c.image, c.nav, line, elem);

        int bad = 0, missing = 0, filled = 0;
        for (size_t k = 0; k < fast.size(); ++k) {
            filled += fast[k] != 0;
            if (line[k] == MISSING_F) {
                ++missing;
                bad += fast[k] != 0;
                continue;
            }
            bool reached = false;
            for (float dl : {-kTol, kTol})
                for (float de : {-kTol, kTol}) {
                    const int y = nearest_index(line[k] + dl, c.h), x = nearest_index(elem[k] + de, c.w);
                    reached = reached || fast[k] == (x < 0 || y < 0 ? 0 : code(x, y));
                }
            if (!reached && bad++ < 5)
                ADD_FAILURE() << "pixel " << k % c.target.nx << "," << k / c.target.nx << " holds "
                              << int(fast[k]) << " at line " << line[k] << " element " << elem[k];
        }
        EXPECT_EQ(bad, 0);
        // The cases show the image over most of the target.
        EXPECT_GT(filled, static_cast<int>(fast.size() / 3));
        EXPECT_EQ(missing > 0, c.space) << missing << " pixels without a position";
    }
}

// Segments that start or end off the image, off the earth or beyond the
// longitude limits are located pixel by pixel.
TEST_F(SatRemapTest, EdgesAreLocatedExactly)
{
    // The target reaches 5 degrees past the image's left and top edges.
    Image im(200, 100, latlon(40, -100, 0.1f, 0.1f, 200, 100));
    im.fill([](int x, int y) { return 50 + (x + y) / 4; });
    const Domain t = latlon(42, -105, 0.1f, 0.1f, 150, 80);
    const auto exact = remapped(im, t, 0);
    const auto step = remapped(im, t, 20);
    EXPECT_LE(max_diff(exact, step), 1);
    // Columns left of -109.95 (the image's left edge) are empty, the rest not.
    for (int i = 0; i < 150; ++i) {
        const float lon = -105 - 0.1f * 74.5f + 0.1f * i;
        if (std::fabs(lon + 109.95f) < 0.06f) continue;
        EXPECT_EQ(step[60 * 150 + i] == 0, lon < -109.95f) << "column " << i;
    }

    // A satellite view: rows cross the limb from space onto the earth, and
    // the interpolation must not blank the pixels next to it.
    Domain view;
    DOM_init(&view);
    view.proj = 9;
    view.plat = 0;
    view.plon = -75;
    view.clat = 0;
    view.clon = -75;
    view.dx = view.dy = 0.2f;
    view.nx = view.ny = 700;
    Image disc(700, 700, view);
    disc.fill([](int x, int y) { return 60 + (x + y) / 10; });
    const Domain wide = latlon(0, -120, 0.1f, 0.1f, 800, 100);
    const auto dexact = remapped(disc, wide, 0);
    const auto dstep = remapped(disc, wide, 20);
    for (int j = 0; j < 100; ++j) {
        int ne = 0, ns = 0;
        for (int i = 0; i < 800; ++i) {
            ne += dexact[j * 800 + i] != 0;
            ns += dstep[j * 800 + i] != 0;
        }
        ASSERT_GT(ne, 0);
        EXPECT_LE(std::abs(ne - ns), 1) << "row " << j;
    }
}

TEST_F(SatRemapTest, LongitudeLimits)
{
    Image im(200, 100, latlon(40, -100, 0.1f, 0.1f, 200, 100));
    im.fill([](int, int) { return 90; });
    SAT_set_lon_limits(-102.0f, -98.0f);
    const Domain t = latlon(40, -100, 0.1f, 0.1f, 81, 11);  // -104 to -96
    for (int inc : {20, 0}) {
        const auto out = remapped(im, t, inc);
        for (int i = 0; i < 81; ++i) {
            const float lon = -104 + 0.1f * i;
            if (std::fabs(lon + 102) < 0.05f || std::fabs(lon + 98) < 0.05f) continue;
            const bool inside = lon > -102 && lon < -98;
            EXPECT_EQ(out[5 * 81 + i], inside ? 90 : 0) << "step " << inc << " column " << i;
        }
    }
}

// A 16-bit image keeps width x depth / 8 in bytes_line but one byte per
// pixel: every operation walks width bytes a row (the sanitizer catches a
// walk past the buffer).
TEST_F(SatRemapTest, WideSampleImagesStayInTheirBuffer)
{
    Image im(64, 32, latlon(0, 0, 1, 1, 64, 32));
    im.r.depth = 16;
    im.r.bits_pixel = 16;
    im.r.bytes_line = 128;
    im.fill([](int x, int y) { return 100 + x - y; });
    SAT_set_pix_off(10);
    Domain p;
    SAT_image_setup(&im.r, &p);
    EXPECT_EQ(im.at(31, 63), 100 + 63 - 31 + 10);
    RES_put("geometry", "2000x2000");
    ASSERT_EQ(SAT_zoom_image(&im.r, MISSING_F, MISSING_F, 2.0f), 0);
    EXPECT_EQ(im.r.width, 128);
    EXPECT_EQ(im.r.bytes_line, 128);
    EXPECT_EQ(im.at(62, 126), 100 + 63 - 31 + 10);
    Domain t = latlon(0, 0, 0.5f, 0.5f, 100, 50);
    Image wide(64, 32, latlon(0, 0, 1, 1, 64, 32));
    wide.r.depth = 16;
    wide.r.bytes_line = 128;
    wide.fill([](int, int) { return 7; });
    ASSERT_EQ(SAT_remap_image(&wide.r, &t), 1);
    EXPECT_EQ(wide.at(25, 50), 7);
}

TEST_F(SatRemapTest, ZoomSizesAndPixels)
{
    Image im(500, 400, latlon(40, -100, 0.1f, 0.1f, 500, 400));
    im.fill([](int x, int y) { return (x + 3 * y) % 200; });
    RES_put("geometry", "700x700");
    ASSERT_EQ(SAT_zoom_image(&im.r, MISSING_F, MISSING_F, 2.0f), 0);
    EXPECT_EQ(im.r.width, 700);
    EXPECT_EQ(im.r.height, 700);
    EXPECT_EQ(im.r.bytes_line, 700);
    EXPECT_FLOAT_EQ(im.r.domain.dx, 0.05f);
    EXPECT_EQ(im.r.domain.nx, 700);
    // Step 0.5: even columns and rows hit source pixels, odd ones average.
    EXPECT_EQ(im.at(100, 200), (100 + 3 * 50) % 200);
    EXPECT_EQ(im.at(100, 201), (50 + 51) / 2);

    Image half(500, 400, latlon(40, -100, 0.1f, 0.1f, 500, 400));
    half.fill([](int x, int y) { return (x + 3 * y) % 200; });
    RES_put("geometry", "2000x2000");
    ASSERT_EQ(SAT_zoom_image(&half.r, MISSING_F, MISSING_F, 0.5f), 0);
    ASSERT_EQ(half.r.width, 250);
    ASSERT_EQ(half.r.height, 200);
    for (int r = 0; r < 200; r += 13)
        for (int c = 0; c < 250; c += 17) ASSERT_EQ(half.at(r, c), (2 * c + 6 * r) % 200);
    // The centre is the old grid's point (250, 200); the top-left stays.
    Domain old = latlon(40, -100, 0.1f, 0.1f, 500, 400);
    MAP_domain(&old);
    float x, y, lat, lon;
    MAP_grid_tran(250, 200, &x, &y);
    MAP_untran(x, y, &lat, &lon);
    EXPECT_FLOAT_EQ(half.r.domain.clat, lat);
    EXPECT_FLOAT_EQ(half.r.domain.clon, lon);
    EXPECT_FLOAT_EQ(half.r.domain.dx, 0.2f);
    EXPECT_TRUE(printed(M_OUT2, "Zooming image: 0.5x...\n"));
}

TEST_F(SatRemapTest, ZoomAboutAPoint)
{
    Image im(100, 100, latlon(0, 0, 1, 1, 100, 100));
    im.fill([](int x, int y) { return x + y; });
    RES_put("geometry", "60x60");
    // Grid column 30, row 40 of the image.
    const float lat = 49.5f - 40, lon = -49.5f + 30;
    ASSERT_EQ(SAT_zoom_image(&im.r, lat, lon, 2.0f), 0);
    ASSERT_EQ(im.r.width, 60);
    EXPECT_EQ(im.at(30, 30), 30 + 40);
    EXPECT_FLOAT_EQ(im.r.domain.clat, lat);
    EXPECT_FLOAT_EQ(im.r.domain.clon, lon);
    EXPECT_FLOAT_EQ(im.r.domain.dx, 0.5f);
}

TEST_F(SatRemapTest, ZoomFactorMustBePositive)
{
    EXPECT_EQ(SAT_set_zoom(0.0f), -1);
    EXPECT_EQ(SAT_set_zoom(-2.0f), -1);
    EXPECT_TRUE(printed(192, "SAT_set_zoom: Invalid zoom factor: 0\n"));
    EXPECT_FLOAT_EQ(SAT_get_zoom(), 1.0f);
    EXPECT_EQ(SAT_set_zoom(3.0f), 0);
    EXPECT_FLOAT_EQ(SAT_get_zoom(), 3.0f);

    Image im(10, 10, latlon(0, 0, 1, 1, 10, 10));
    im.fill([](int x, int) { return x; });
    for (float z : {0.0f, -1.0f, NAN}) {
        EXPECT_EQ(SAT_zoom_image(&im.r, MISSING_F, MISSING_F, z), -1);
        EXPECT_EQ(im.r.width, 10);
    }
    EXPECT_TRUE(printed(192, "SAT_zoom_image: Invalid zoom factor: -1\n"));
    Domain none;
    DOM_init(&none);
    Image nodom(10, 10, none);
    nodom.fill([](int x, int) { return x; });
    EXPECT_EQ(SAT_zoom_image(&nodom.r, 10.0f, 10.0f, 2.0f), -1);
    EXPECT_TRUE(printed(192, "SAT_zoom_image: Zoom centre is not on the image\n"));
    EXPECT_EQ(nodom.r.width, 10);
}

// An AREA image under its navigation: each zoom moves the navigation's
// image grid, and a second zoom starts from the first.
TEST_F(SatRemapTest, ZoomMovesTheNavigationGrid)
{
    Domain view;
    DOM_init(&view);
    view.proj = 9;
    Image im(200, 100, view, 51);
    im.fill([](int x, int) { return x; });
    im.r.xoff = 100;
    im.r.yoff = 200;
    im.r.xres = 4;
    im.r.yres = 8;
    SAT_set_tran_sat(1);
    RES_put("geometry", "2000x2000");
    ASSERT_EQ(SAT_zoom_image(&im.r, MISSING_F, MISSING_F, 2.0f), 0);
    ASSERT_EQ(SAT_zoom_image(&im.r, MISSING_F, MISSING_F, 2.0f), 0);
    EXPECT_EQ(im.r.width, 800);
    float l, e;
    AREA_line_elem(1, 1, 1, &l, &e);
    EXPECT_FLOAT_EQ(l, 200);
    EXPECT_FLOAT_EQ(e, 100);
    AREA_line_elem(1, 5, 9, &l, &e);
    EXPECT_FLOAT_EQ(l, 200 + 4 * 2);
    EXPECT_FLOAT_EQ(e, 100 + 8 * 1);
}

TEST_F(SatRemapTest, PixelOffsetClamps)
{
    struct Case {
        int off;
        int lo, hi;  // results for pixels 0 and 200
    };
    const Case cases[] = {{300, 255, 255}, {-300, 0, 0}, {60, 60, 255}, {-50, 0, 150}, {0, 0, 200}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.off);
        Image im(2, 1, latlon(0, 0, 1, 1, 2, 1));
        im.r.data[0] = 0;
        im.r.data[1] = 200;
        SAT_set_pix_off(c.off);
        Domain p;
        SAT_image_setup(&im.r, &p);
        EXPECT_EQ(im.r.data[0], c.lo);
        EXPECT_EQ(im.r.data[1], c.hi);
    }
}

TEST_F(SatRemapTest, PlotDomainFields)
{
    RES_put("geometry", "400x300");
    Domain lam = decode("lamb:30:-90:30:60,40,-90,401,301,0.1,0.1");
    lam.param[2] = 1.5f;

    // A package image takes every field of its domain.
    Image pkg(401, 301, lam, 50);
    std::memset(pkg.r.data, 1, 401 * 301);
    Domain p;
    SAT_image_setup(&pkg.r, &p);
    EXPECT_EQ(p.proj, 4);
    EXPECT_EQ(p.nx, 400);
    EXPECT_EQ(p.ny, 300);
    EXPECT_FLOAT_EQ(p.dx, 0.1f);
    EXPECT_FLOAT_EQ(p.param[2], 1.5f);
    EXPECT_FLOAT_EQ(p.plat, 30.0f);
    // The centre is the image point at the middle of the window.
    MAP_domain(&lam);
    float x, y, lat, lon;
    MAP_grid_tran(200, 150, &x, &y);
    MAP_untran(x, y, &lat, &lon);
    EXPECT_FLOAT_EQ(p.clat, lat);
    EXPECT_FLOAT_EQ(p.clon, lon);
    EXPECT_TRUE(printed(M_OUT2, "Plot domain: "));

    // An AREA image in Lambert: pole and two parameters only.
    Image area(401, 301, lam, 51);
    std::memset(area.r.data, 1, 401 * 301);
    SAT_image_setup(&area.r, &p);
    EXPECT_FLOAT_EQ(p.param[1], 60.0f);
    EXPECT_EQ(p.param[2], MISSING_F);
    EXPECT_EQ(p.ellipse, 0);

    // An AREA image of another projection: only the projection.
    Domain ortho = lam;
    ortho.proj = 5;
    Image other(401, 301, ortho, 51);
    std::memset(other.r.data, 1, 401 * 301);
    SAT_image_setup(&other.r, &p);
    EXPECT_EQ(p.proj, 5);
    EXPECT_EQ(p.nx, MISSING);
    EXPECT_EQ(p.clat, MISSING_F);
}

TEST_F(SatRemapTest, SettingsRefuseBadValues)
{
    EXPECT_EQ(SAT_set_remap_inc(-1), -1);
    EXPECT_EQ(SAT_get_remap_inc(), 20);
    EXPECT_TRUE(printed(192, "SAT_set_remap_inc: Invalid remap step: -1\n"));
    const int five[5] = {0, 1, 2, 3, 4};
    EXPECT_EQ(SAT_set_cutoff(5, five), -1);
    EXPECT_EQ(SAT_set_cutoff(1, five), 0);  // a base alone: classes off
}

// The GOES road: an AREA file with spin-scan navigation read, remapped onto
// a Lambert window grid; image lines and elements of the navigation count
// from 1, so a marked pixel lands where the navigation puts it.
TEST_F(SatRemapTest, GoesAreaRemap)
{
    // Satellite coordinates of 38N 96W decide the image corner.
    goesfix::Area probe(1, 1, 1, 1, 1, 1);
    ASSERT_EQ(AREA_init(&probe.area), 0);
    float lat = 38, lon = -96, sl, se;
    AREA_tran(2, &lat, &lon, &sl, &se);
    const int w = 360, h = 200, res = 4;
    const int lcor = static_cast<int>(sl) - res * h / 2, ecor = static_cast<int>(se) - res * w / 2;

    Spec s(w, h);
    s.nav = "GOES";
    s.w[kLcor] = lcor;
    s.w[kEcor] = ecor;
    s.w[kLres] = res;
    s.w[kEres] = res;
    s.data.assign(static_cast<size_t>(w) * h, 0);
    const int mr = 77, mc = 123;
    s.data[static_cast<size_t>(mr) * w + mc] = 250;
    Bytes file = plain(s, false);
    const MC_nav_goes b = goesfix::block();
    std::memcpy(&file[256], &b, sizeof b);
    TempFile t(file);

    IMG_report image{};
    FLAG_set(14, 51);
    SAT_set_tran_sat(1);
    ASSERT_EQ(SAT_read_file(t.path.c_str(), &image), 1);
    EXPECT_EQ(image.domain.proj, 9);
    EXPECT_EQ(SAT_get_tran_sat(), 1);

    // The marked pixel's earth point, through the navigation.
    float ml, me, mlat = MISSING_F, mlon = MISSING_F;
    AREA_line_elem(1, mr + 1, mc + 1, &ml, &me);
    AREA_tran(1, &mlat, &mlon, &ml, &me);
    ASSERT_NE(mlat, MISSING_F);

    Domain one = latlon(mlat, mlon, 0.01f, 0.01f, 1, 1);
    SAT_set_pix_ave(0);
    IMG_report copy = image;
    copy.data = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(w) * h));
    std::memcpy(copy.data, image.data, static_cast<size_t>(w) * h);
    ASSERT_EQ(SAT_remap_image(&copy, &one), 1);
    EXPECT_EQ(copy.data[0], 250);
    std::free(copy.data);

    captured().clear();
    SAT_set_pix_ave(1);
    RES_put("geometry", "500x350");
    Domain lamb = decode("lamb:25:-95:25:25,38,-96,101,71,0.5,0.5");
    ASSERT_EQ(SAT_domain_image(&lamb), 0);
    ASSERT_EQ(SAT_remap_image(&image, &lamb), 1);
    EXPECT_TRUE(printed(M_MESS, "Remapping image...\n"));
    EXPECT_TRUE(printed(M_OUT2, "New domain: "));
    bool lamb_line = false;
    for (const Captured &c : captured())
        if (c.type == M_OUT1 && c.text.rfind("lamb:", 0) == 0) lamb_line = true;
    EXPECT_TRUE(lamb_line);
    EXPECT_EQ(image.width, 500);
    EXPECT_EQ(image.height, 350);
    std::free(image.data);
}

// The gnomonic projection has no formulas: its transforms return without
// writing, so no point of it can be placed.  A remap onto or from it gives
// 0 in every pixel, the same every time (nothing is read from outputs that
// were never written), a zoom about a point of it is refused and its plot
// domain has no centre.
TEST_F(SatRemapTest, GnomonicDomainsPlaceNothing)
{
    const Domain gnomonic = projection(6, 90, -100, MISSING_F, 40, -100, 0.5f, 4, 3);
    const Domain ll = latlon(40, -100, 0.5f, 0.5f, 4, 3);
    const std::vector<unsigned char> zeros(12, 0);
    for (int inc : {20, 0}) {
        for (const bool onto : {true, false}) {
            SCOPED_TRACE(std::string(onto ? "onto" : "from") + " gnomonic, step " + std::to_string(inc));
            Image im(4, 3, onto ? ll : gnomonic);
            im.fill([](int, int) { return 120; });
            for (int k = 0; k < 2; ++k) EXPECT_EQ(remapped(im, onto ? gnomonic : ll, inc), zeros);
        }
    }
    Image im(4, 3, gnomonic);
    im.fill([](int, int) { return 120; });
    captured().clear();
    EXPECT_EQ(SAT_zoom_image(&im.r, 40, -100, 2), -1);
    EXPECT_NE(all_text().find("SAT_zoom_image: Zoom centre is not on the image\n"), std::string::npos);
    Domain plot;
    EXPECT_EQ(SAT_image_setup(&im.r, &plot), 0);
    EXPECT_EQ(plot.clat, MISSING_F);
    EXPECT_EQ(plot.clon, MISSING_F);
}

namespace {

// One random remap over the edges of the usable area: the limb of the
// earth in the target (orthographic, satellite view) or in the source (a
// full-disc satellite view image), and the wedges of longitude limits.
struct EdgeCase {
    Domain target;
    float lo, hi;   // longitude limits
    bool globe;     // source: the latitude/longitude globe, else the disc
    int inc;        // remap step of the lattice
};

// The next case of the generator; the draws come in a fixed order, so that
// a seed and a case number name one case.
EdgeCase next_edge_case(std::mt19937 &rng)
{
    auto uniform = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    static const int projs[] = {1, 2, 3, 4, 5, 8, 9};
    EdgeCase c{};
    const int proj = projs[rng() % 7];
    const float clat = uniform(-80, 80), clon = uniform(-180, 180);
    const int nx = 30 + static_cast<int>(rng() % 61), ny = 30 + static_cast<int>(rng() % 61);
    if (proj == 2) {
        c.target = latlon(clat, clon, uniform(0.5f, 4), uniform(0.5f, 3), nx, ny);
    } else {
        const float plat = proj == 1 ? (clat < 0 ? -90.0f : 90.0f) : (proj == 3 ? 0.0f : clat);
        c.target = projection(proj, plat, clon + uniform(-30, 30), proj == 4 ? uniform(20, 60) : MISSING_F, clat,
                              clon, uniform(0.5f, 3.5f), nx, ny);
        if (proj == 4) c.target.param[1] = c.target.param[0];
    }
    c.lo = c.hi = MISSING_F;
    if (rng() % 2 == 0) {
        c.lo = uniform(-180, 150);
        c.hi = c.lo + uniform(5, 200);
    }
    c.globe = rng() % 2 == 0;
    c.inc = 5 + static_cast<int>(rng() % 26);
    return c;
}

// Pixels that are 0 in one remap and not in the other.
int zero_mismatch(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += (a[i] == 0) != (b[i] == 0);
    return n;
}

// The source images of the edge cases: they cover all of the earth they
// can see and no pixel of them is 0, so a target pixel is 0 exactly when
// it has no usable source position.  (Each remap consumes a copy: small
// images keep the many cases quick.)
struct EdgeSources {
    Image globe{361, 181, latlon(0, 0, 1, 1, 361, 181)};
    Image disc{350, 350, satellite_view(0.4f, 350)};
    EdgeSources()
    {
        globe.fill(code);
        disc.fill(code);
    }
};

// Remaps a case exactly (every pixel located) and on the lattice, with
// nearest-neighbour sampling; the pixels that differ in being 0.
int edge_case_mismatch(const EdgeSources &s, const EdgeCase &c)
{
    SAT_set_lon_limits(c.lo, c.hi);
    SAT_set_pix_ave(0);
    const Image &src = c.globe ? s.globe : s.disc;
    return zero_mismatch(remapped(src, c.target, 0), remapped(src, c.target, c.inc));
}

std::string describe(const EdgeCase &c)
{
    const Domain &t = c.target;
    return "target proj " + std::to_string(t.proj) + " centre " + std::to_string(t.clat) + "," +
           std::to_string(t.clon) + " plon " + std::to_string(t.plon) + " spacing " + std::to_string(t.dx) + "x" +
           std::to_string(t.dy) + " size " + std::to_string(t.nx) + "x" + std::to_string(t.ny) + ", limits " +
           std::to_string(c.lo) + ".." + std::to_string(c.hi) + ", source " + (c.globe ? "globe" : "disc") +
           ", step " + std::to_string(c.inc);
}

constexpr int kEdgeCasesPerSeed = 2000;
constexpr int kSeeds = 64;   // seeds 1 .. 64, one test each

class LatticeSeeds : public SatRemapTest, public ::testing::WithParamInterface<int> {};

}  // namespace

// Random target domains over the edges of the usable area, many seeds of
// them (one seed a test, so that the seeds run side by side): the
// lattice must find the same pixels as the exact transform of every pixel
// (step 0), neither losing nor adding one.
TEST_P(LatticeSeeds, AgreeWithTheExactTransformAtEdges)
{
    const EdgeSources sources;
    const auto start = std::chrono::steady_clock::now();
    int mismatched = 0;
    const unsigned seed = static_cast<unsigned>(GetParam());
    std::mt19937 rng(seed);
    for (int k = 0; k < kEdgeCasesPerSeed; ++k) {
        const EdgeCase c = next_edge_case(rng);
        const int differ = edge_case_mismatch(sources, c);
        if (differ > 0 && mismatched++ < 10)
            ADD_FAILURE() << "seed " << seed << ", case " << k << ": " << differ << " pixels differ; " << describe(c);
    }
    EXPECT_EQ(mismatched, 0) << "of " << kEdgeCasesPerSeed;
    std::printf("seed %u: %d cases in %.1f s\n", seed, kEdgeCasesPerSeed,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

INSTANTIATE_TEST_SUITE_P(Seeds, LatticeSeeds, ::testing::Range(1, 1 + kSeeds));

namespace {

std::string read_text(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// Remaps that once lost pixels at the edge of the usable area: thin
// crescents where a full disc's limb meets the target's edge or a
// longitude limit (cases of the generator above, named by seed and case
// number), and small islands of usable area at a limb, between lattice
// points that are all off the earth (source and target domains given).
TEST_F(SatRemapTest, LatticeKeepsCrescentsAndIslands)
{
    const std::string dir = std::string(ZEV_SHARED_DATA) + "/damaged/";
    const std::string crescents = read_text(dir + "remap_lattice_crescents.txt");
    const std::string islands = read_text(dir + "remap_lattice_islands.txt");
    if (crescents.empty() || islands.empty()) GTEST_SKIP() << "shared data not found: " << dir;

    const EdgeSources sources;
    int n = 0;
    std::istringstream lines(crescents);
    for (std::string line; std::getline(lines, line);) {
        unsigned seed;
        int number;
        char projname[40];
        if (std::sscanf(line.c_str(), "seed %u, case %d: %39[^,]", &seed, &number, projname) != 3) continue;
        SCOPED_TRACE(line);
        std::mt19937 rng(seed);
        EdgeCase c{};
        for (int k = 0; k <= number; ++k) c = next_edge_case(rng);
        // The case the line describes: its size.
        const std::string size = std::to_string(c.target.nx) + "x" + std::to_string(c.target.ny);
        ASSERT_NE(line.find(size), std::string::npos) << describe(c);
        EXPECT_EQ(edge_case_mismatch(sources, c), 0) << describe(c);
        ++n;
    }
    EXPECT_EQ(n, 4);

    // Islands: blocks of "key=value" lines.
    std::map<std::string, std::string> kv;
    int m = 0;
    auto run_island = [&] {
        if (kv.empty()) return;
        SCOPED_TRACE(kv["target"]);
        const Domain sd = decode(kv["src"].c_str()), td = decode(kv["target"].c_str());
        ASSERT_GT(sd.nx, 0);
        ASSERT_GT(td.nx, 0);
        Image src(sd.nx, sd.ny, sd);
        src.fill(code);
        // Cut-off classes: the base value, then the class boundaries.
        int cut[5] = {}, ncut = 0;
        std::istringstream values(kv["cut"]);
        for (std::string v; ncut < 5 && std::getline(values, v, ',');) cut[ncut++] = std::atoi(v.c_str());
        ASSERT_EQ(SAT_set_cutoff(ncut, ncut ? cut : nullptr), 0);
        SAT_set_lon_limits(MISSING_F, MISSING_F);
        SAT_set_pix_ave(std::atoi(kv["ave"].c_str()));
        const auto exact = remapped(src, td, 0);
        const auto fast = remapped(src, td, std::atoi(kv["inc"].c_str()));
        int placed = 0;
        for (unsigned char v : exact) placed += v != 0;
        EXPECT_GT(placed, 0);
        EXPECT_EQ(zero_mismatch(exact, fast), 0) << placed << " pixels placed";
        SAT_set_cutoff(0, nullptr);
        kv.clear();
        ++m;
    };
    std::istringstream blocks(islands);
    for (std::string line; std::getline(blocks, line);) {
        if (line.empty() || line[0] == '#') {
            run_island();
            continue;
        }
        const size_t eq = line.find('=');
        if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
    }
    run_island();
    EXPECT_EQ(m, 3);
}
