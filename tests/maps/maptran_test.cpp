// The current projection: installing domains, the plane window, in-window
// tests, grid indices, and the entry rules and edge points of the
// transforms.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <new>
#include "zevmap.h"

// Counts heap allocations so that a test can show the transforms make none.
namespace {
long g_allocations = 0;
}

void *operator new(std::size_t n)
{
    ++g_allocations;
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

Domain make_domain(int proj, float clat, float clon, int nx = 11, int ny = 9, float dx = 1.0f, float dy = 1.0f)
{
    Domain d;
    d.proj = proj;
    d.plat = d.plon = MISSING_F;
    for (float &p : d.param) p = MISSING_F;
    d.clat = clat;
    d.clon = clon;
    d.dx = dx;
    d.dy = dy;
    d.nx = nx;
    d.ny = ny;
    d.ellipse = 0;
    return d;
}

class MapTran : public ::testing::Test {
protected:
    void SetUp() override { MAP_reset_state(); }
    void TearDown() override { MAP_reset_state(); }
};

TEST_F(MapTran, NoProjectionCopiesAndAcceptsEverything)
{
    EXPECT_EQ(MAP_get_proj(), MISSING);
    MAP_limits lim;
    MAP_get_limits(&lim);
    EXPECT_EQ(lim.x_min, MISSING_F);
    EXPECT_EQ(lim.y_max, MISSING_F);

    float x = 0, y = 0;
    EXPECT_EQ(MAP_tran(12.5f, -40.0f, &x, &y), 1);
    EXPECT_EQ(x, 12.5f);
    EXPECT_EQ(y, -40.0f);
    float lat = 7, lon = 8;
    EXPECT_EQ(MAP_untran(1.0f, 2.0f, &lat, &lon), 1);
    EXPECT_EQ(lat, 7.0f);
    EXPECT_EQ(lon, 8.0f);
    EXPECT_EQ(MAP_in_domain(1e6f, -1e6f), 1);
    EXPECT_EQ(MAP_in_grid_domain(1e6f, -1e6f), 1);
    EXPECT_EQ(MAP_factor(45, 0), 1.0f);

    // A domain without projection: the window is the raw rectangle.
    Domain d = make_domain(MISSING, 10, 20, 5, 5, 4, -6);
    MAP_domain(&d);
    MAP_get_limits(&lim);
    EXPECT_FLOAT_EQ(lim.x_min, 10);
    EXPECT_FLOAT_EQ(lim.x_max, 14);
    EXPECT_FLOAT_EQ(lim.y_min, 14);
    EXPECT_FLOAT_EQ(lim.y_max, 20);
}

TEST_F(MapTran, InstallCopyAndNull)
{
    Domain d = make_domain(3, 40, -100, 21, 11, 2, 1.5f);
    EXPECT_EQ(MAP_domain(&d), 0);
    Domain got;
    EXPECT_EQ(MAP_get_domain(&got), &got);
    EXPECT_EQ(got.proj, 3);
    EXPECT_EQ(got.plat, 40.0f);   // missing pole takes the centre
    EXPECT_EQ(got.plon, -100.0f);
    EXPECT_EQ(MAP_get_domain(nullptr)->clon, -100.0f);
    EXPECT_EQ(MAP_get_clat(), 40.0f);
    EXPECT_EQ(MAP_get_clon(), -100.0f);

    MAP_limits before, after;
    MAP_get_limits(&before);
    EXPECT_EQ(MAP_domain(nullptr), -1);
    EXPECT_EQ(MAP_get_proj(), MISSING);
    EXPECT_EQ(MAP_get_domain(nullptr)->clat, 40.0f);
    MAP_get_limits(&after);
    EXPECT_EQ(after.x_min, before.x_min);
    EXPECT_EQ(after.y_max, before.y_max);
}

TEST_F(MapTran, WindowCentredOnProjectedCentre)
{
    // Mercator centred at (0, 0): the centre projects to the origin.
    Domain d = make_domain(3, 0, 0, 11, 5, 2, 3);
    MAP_domain(&d);
    MAP_limits lim;
    MAP_get_limits(&lim);
    EXPECT_FLOAT_EQ(lim.x_min, -10);
    EXPECT_FLOAT_EQ(lim.x_max, 10);
    EXPECT_FLOAT_EQ(lim.y_min, -6);
    EXPECT_FLOAT_EQ(lim.y_max, 6);
    float x, y;
    MAP_get_up_left(&x, &y);
    EXPECT_FLOAT_EQ(x, -10);
    EXPECT_FLOAT_EQ(y, 6);

    // Edges count as inside; the grid test widens by three spacings.
    EXPECT_EQ(MAP_in_domain(-10, 6), 1);
    EXPECT_EQ(MAP_in_domain(10, -6), 1);
    EXPECT_EQ(MAP_in_domain(10.01f, 0), 0);
    EXPECT_EQ(MAP_in_grid_domain(15.9f, -14.9f), 1);
    EXPECT_EQ(MAP_in_grid_domain(16.1f, 0), 0);
    EXPECT_EQ(MAP_in_grid_domain(0, 15.1f), 0);

    // One column or row: zero width or height.
    Domain thin = make_domain(3, 0, 0, 1, 1, 2, 3);
    MAP_domain(&thin);
    MAP_get_limits(&lim);
    EXPECT_EQ(lim.x_min, lim.x_max);
    EXPECT_EQ(lim.y_min, lim.y_max);
}

TEST_F(MapTran, GridIndices)
{
    Domain d = make_domain(3, 0, 0, 11, 5, 2, 3);
    MAP_domain(&d);
    float x, y, gx, gy;
    EXPECT_EQ(MAP_grid_tran(0, 0, &x, &y), 0);
    EXPECT_FLOAT_EQ(x, -10);  // row 0 is the top row
    EXPECT_FLOAT_EQ(y, 6);
    EXPECT_EQ(MAP_grid_tran(10, 4, &x, &y), 0);
    EXPECT_FLOAT_EQ(x, 10);
    EXPECT_FLOAT_EQ(y, -6);
    EXPECT_EQ(MAP_grid_untran(1, 1.5f, &gx, &gy), 0);
    EXPECT_FLOAT_EQ(gx, 5.5f);
    EXPECT_FLOAT_EQ(gy, 1.5f);

    EXPECT_EQ(MAP_grid_tran(MISSING_F, 5, &x, &y), -1);
    EXPECT_EQ(x, MISSING_F);
    EXPECT_EQ(y, MISSING_F);
    EXPECT_EQ(MAP_grid_untran(MISSING_F, 5, &gx, &gy), -1);
    EXPECT_EQ(gx, MISSING_F);
    EXPECT_EQ(gy, MISSING_F);
}

TEST_F(MapTran, LongitudesWrapBeforeProjecting)
{
    Domain d = make_domain(2, 0, 0);
    d.plon = 0;
    MAP_domain(&d);
    struct Case {
        float lon, x;
    } cases[] = {{540, 180}, {-190, 170}, {725, 5}, {-900, -180}, {1e7f + 30, -50}};
    for (const Case &c : cases) {
        float x, y;
        EXPECT_EQ(MAP_tran(10, c.lon, &x, &y), 1) << c.lon;
        EXPECT_FLOAT_EQ(x, c.x) << c.lon;
    }
    // Not a number, or infinite: the point cannot be shown (and no endless loop).
    float x = 0, y = 0;
    EXPECT_EQ(MAP_tran(10, INFINITY, &x, &y), 0);
    EXPECT_EQ(x, MISSING_F);
    EXPECT_EQ(MAP_tran(10, NAN, &x, &y), 0);
    EXPECT_EQ(y, MISSING_F);
}

TEST_F(MapTran, FarSideLimits)
{
    // Northern polar stereographic: latitude -80 is drawn at -75.
    Domain ps = make_domain(1, 60, -105);
    ps.plat = 90;
    MAP_domain(&ps);
    float x1, y1, x2, y2;
    MAP_tran(-80, 10, &x1, &y1);
    MAP_tran(-75, 10, &x2, &y2);
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);

    // Mercator: latitude 90 is drawn at 89.9.
    Domain me = make_domain(3, 0, 0);
    MAP_domain(&me);
    MAP_tran(90, 10, &x1, &y1);
    MAP_tran(89.9f, 10, &x2, &y2);
    EXPECT_EQ(y1, y2);
    EXPECT_TRUE(std::isfinite(y1));
    // The inverse of x beyond half the circumference wraps once.
    float lat, lon;
    MAP_untran(static_cast<float>(63.7122 * 200 * M_PI / 180), 0, &lat, &lon);
    EXPECT_NEAR(lon, -160, 1e-4);
}

TEST_F(MapTran, TrueLatitudes)
{
    // Polar stereographic: -60 on a southern map, param[0] when given.
    Domain ps = make_domain(1, -70, 0);
    ps.plat = -90;
    MAP_domain(&ps);
    float x, y;
    MAP_tran(-60, 90, &x, &y);
    const double r60 = std::hypot(x, y);
    EXPECT_NEAR(r60, 63.7122 * (1 + std::sin(M_PI / 3)) * std::tan(M_PI / 12), 1e-4);

    // Lambert with both true latitudes 45: cone constant cos 45 degrees.
    Domain lc = make_domain(4, 45, 0);
    lc.plat = 45;
    lc.param[0] = 45;
    lc.param[1] = 45;
    MAP_domain(&lc);
    float xa, ya, xb, yb;
    MAP_tran(45, 0, &xa, &ya);
    MAP_tran(45, 100, &xb, &yb);
    // The angle between two meridians on the plane is n times their difference.
    const double ang = std::atan2(xb, -yb) - std::atan2(xa, -ya);
    EXPECT_NEAR(ang, std::cos(M_PI / 4) * 100 * M_PI / 180, 1e-6);

    // param[0] alone: a tangent cone at that latitude, the same as both 45.
    Domain one = lc;
    one.param[1] = MISSING_F;
    MAP_domain(&one);
    float xc, yc;
    MAP_tran(45, 100, &xc, &yc);
    EXPECT_FLOAT_EQ(xc, xb);
    EXPECT_FLOAT_EQ(yc, yb);
    EXPECT_TRUE(std::isfinite(xc));

    // True latitudes on both sides of the equator give no cone: rejected.
    Domain bad = lc;
    bad.param[0] = 30;
    bad.param[1] = -30;
    MAP_domain(&bad);
    EXPECT_EQ(MAP_tran(45, 10, &x, &y), 0);
    EXPECT_EQ(x, MISSING_F);
    float lat, lon;
    EXPECT_EQ(MAP_untran(1, 1, &lat, &lon), 0);
    EXPECT_EQ(lat, MISSING_F);
}

TEST_F(MapTran, CachesFollowTheOrigin)
{
    // MAP_proj_coord changes the true latitudes without dropping the cached
    // cone; MAP_coord drops it.
    Domain lc = make_domain(4, 45, 0);
    lc.plat = 45;
    MAP_domain(&lc);
    float x0, y0, x1, y1;
    MAP_tran(50, 20, &x0, &y0);
    float tl[2] = {45, 45};
    MAP_proj_coord(tl);
    EXPECT_EQ(MAP_get_domain(nullptr)->param[1], 45.0f);
    MAP_tran(50, 20, &x1, &y1);
    EXPECT_EQ(x0, x1);
    MAP_coord(45, 0);
    MAP_tran(50, 20, &x1, &y1);
    EXPECT_NE(x0, x1);

    // MAP_proj changes the id and keeps the window.
    MAP_limits before, after;
    MAP_get_limits(&before);
    MAP_proj(3);
    MAP_get_limits(&after);
    EXPECT_EQ(MAP_get_proj(), 3);
    EXPECT_EQ(before.x_min, after.x_min);
}

TEST_F(MapTran, EdgePointsOfAzimuthalViews)
{
    float x, y, lat, lon;
    // Orthographic at (0, 0): (0, 90) is on the limb and shown, (0, 91) not.
    Domain o = make_domain(5, 0, 0);
    MAP_domain(&o);
    EXPECT_EQ(MAP_tran(0, 90, &x, &y), 1);
    EXPECT_NEAR(x, 63.7122, 1e-4);
    EXPECT_EQ(MAP_tran(0, 91, &x, &y), 0);
    EXPECT_EQ(x, MISSING_F);
    EXPECT_EQ(y, MISSING_F);
    EXPECT_EQ(MAP_untran(63.8f, 0, &lat, &lon), 0);  // outside the disc
    EXPECT_EQ(lat, MISSING_F);

    // Lambert azimuthal: the antipode is not shown; the origin is the centre.
    Domain la = make_domain(8, 45, 30);
    MAP_domain(&la);
    EXPECT_EQ(MAP_tran(-45, -150, &x, &y), 0);
    EXPECT_EQ(MAP_untran(0, 0, &lat, &lon), 1);
    EXPECT_EQ(lat, 45.0f);
    EXPECT_EQ(lon, 30.0f);
    EXPECT_EQ(MAP_untran(0, 2 * 63.7122f + 0.01f, &lat, &lon), 0);

    // Satellite view: the sub-satellite point is the origin; 90 degrees of
    // longitude away is behind the limb.
    Domain s = make_domain(9, 0, -75);
    MAP_domain(&s);
    EXPECT_EQ(MAP_tran(0, -75, &x, &y), 1);
    EXPECT_FLOAT_EQ(x, 0);
    EXPECT_FLOAT_EQ(y, 0);
    EXPECT_EQ(MAP_tran(0, 15, &x, &y), 0);
    EXPECT_EQ(x, MISSING_F);
    EXPECT_EQ(MAP_untran(0, 70, &lat, &lon), 0);  // the line of sight misses
    EXPECT_EQ(lat, MISSING_F);
    EXPECT_EQ(MAP_tran(0, -165, &x, &y), 0);

    // Mollweide: latitude 90 at x = 0; (0, R) back to the pole at plon.
    Domain m = make_domain(7, 0, 40);
    MAP_domain(&m);
    EXPECT_EQ(MAP_tran(90, 100, &x, &y), 1);
    EXPECT_EQ(x, 0.0f);
    EXPECT_NEAR(y, 63.7122, 1e-2);  // the Newton steps converge slowly at the pole
    EXPECT_EQ(MAP_untran(0, 63.7122f, &lat, &lon), 1);
    EXPECT_NEAR(lat, 90, 1e-3);
    EXPECT_FLOAT_EQ(lon, 40);
    EXPECT_EQ(MAP_untran(0, 63.8f, &lat, &lon), 0);     // above the ellipse
    EXPECT_EQ(MAP_untran(130, 0, &lat, &lon), 0);       // right of the ellipse
    EXPECT_EQ(lon, MISSING_F);
}

TEST_F(MapTran, GnomonicAndUnknownIdsWriteNothing)
{
    for (int id : {6, 77}) {
        Domain g = make_domain(id, 40, 10);
        MAP_domain(&g);
        float x = 123, y = 456;
        EXPECT_EQ(MAP_tran(40, 10, &x, &y), 1) << id;
        EXPECT_EQ(x, 123.0f);
        EXPECT_EQ(y, 456.0f);
        EXPECT_EQ(MAP_untran(1, 2, &x, &y), 1) << id;
        EXPECT_EQ(x, 123.0f);
    }
}

TEST_F(MapTran, SatelliteOrbitRadius)
{
    // Without param[0] the orbit radius is 421.61: at the scan angle of the
    // equatorial limb the plane x is 421.61*asin(R/421.61).
    Domain s = make_domain(9, 0, 0);
    s.param[1] = 1;
    MAP_domain(&s);
    float x, y, lat, lon;
    ASSERT_EQ(MAP_tran(0, 70, &x, &y), 1);
    const double S = 421.61, R = 63.7122;
    const double ang = std::atan(R * std::sin(70 * M_PI / 180) / (S - R * std::cos(70 * M_PI / 180)));
    EXPECT_NEAR(x, S * ang, 1e-4);
    // The sphere inverse undoes the forward projection (away from the limb,
    // where a float plane point no longer pins the earth point down).
    for (float la : {-60.f, -20.f, 0.f, 35.f, 70.f}) {
        for (float lo : {-70.f, -30.f, 0.f, 45.f}) {
            if (std::cos(la * M_PI / 180) * std::cos(lo * M_PI / 180) < 0.35) continue;
            ASSERT_EQ(MAP_tran(la, lo, &x, &y), 1);
            ASSERT_EQ(MAP_untran(x, y, &lat, &lon), 1);
            EXPECT_NEAR(lat, la, 1e-4) << la << " " << lo;
            EXPECT_NEAR(lon, lo, 1e-4) << la << " " << lo;
        }
    }
}

TEST_F(MapTran, DomainTranOffsetAndTypes)
{
    // A point of a latitude/longitude domain on a Mercator domain.
    Domain ll = make_domain(2, 0, 0);
    Domain me = make_domain(3, 0, 0);
    Domain cur = make_domain(1, 60, -100);
    cur.plat = 90;
    MAP_domain(&cur);
    float x2, y2;
    EXPECT_EQ(MAP_domain_tran(&ll, &me, 30, 45, &x2, &y2), 0);
    EXPECT_NEAR(x2, 63.7122 * 30 * M_PI / 180, 1e-4);
    EXPECT_NEAR(y2, 63.7122 * std::log(std::tan(M_PI / 4 + 45 * M_PI / 360)), 1e-4);
    EXPECT_EQ(MAP_get_proj(), 1);  // the current projection is back
    MAP_limits lim;
    MAP_get_limits(&lim);
    EXPECT_NE(lim.x_min, MISSING_F);
    // Equal domains: the point is copied.
    EXPECT_EQ(MAP_domain_tran(&ll, &ll, 3.5f, -2, &x2, &y2), 0);
    EXPECT_EQ(x2, 3.5f);
    EXPECT_EQ(y2, -2.0f);

    // 111.195 km north on a latitude/longitude map is one degree up.
    MAP_domain(&ll);
    float xf, yf;
    EXPECT_EQ(MAP_offset(10, 20, 0, 111.195f, &xf, &yf), 1);
    EXPECT_NEAR(xf, 10, 1e-5);
    EXPECT_NEAR(yf, 21, 1e-5);
    // East at latitude 60: two degrees of longitude.
    EXPECT_EQ(MAP_offset(10, 60, 90, 111.195f, &xf, &yf), 1);
    EXPECT_NEAR(xf, 12, 1e-4);
    EXPECT_NEAR(yf, 60, 1e-4);

    Point pt;
    EXPECT_EQ(MAP_tran_ep(EarthPoint{5, 7}, &pt), 1);
    EXPECT_FLOAT_EQ(pt.x, 7);
    EXPECT_FLOAT_EQ(pt.y, 5);
    EarthPoint ep;
    EXPECT_EQ(MAP_tran_pe(Point{7, 5}, &ep), 1);
    EXPECT_FLOAT_EQ(ep.lat, 5);
    EXPECT_FLOAT_EQ(ep.lon, 7);
    float cx, cy;
    EXPECT_EQ(MAP_tran_center(&cx, &cy), 1);
    EXPECT_FLOAT_EQ(cx, 0);
}

TEST_F(MapTran, CheckedTransformsAndTheirCallers)
{
    // Whether a point was placed: the plain result cannot tell for an id
    // without formulas, which writes nothing and returns 1.
    struct Case {
        const char *what;
        Domain dom;
        bool forward;
        float a, b;
        bool placed;
    } cases[] = {
        {"gnomonic forward", make_domain(6, 40, 10), true, 40, 10, false},
        {"gnomonic inverse", make_domain(6, 40, 10), false, 1, 2, false},
        {"orthographic limb", make_domain(5, 0, 0), true, 0, 90, true},
        {"orthographic far side", make_domain(5, 0, 0), true, 0, 91, false},
        {"outside the orthographic disc", make_domain(5, 0, 0), false, 63.8f, 0, false},
        {"satellite line of sight misses", make_domain(9, 0, -75), false, 0, 70, false},
        {"latitude/longitude", make_domain(2, 0, 0), true, 30, 45, true},
    };
    for (const Case &c : cases) {
        Domain d = c.dom;
        MAP_domain(&d);
        float x = 123, y = 456, px = 123, py = 456;
        const bool placed = c.forward ? MAP_tran_point(c.a, c.b, &x, &y) : MAP_untran_point(c.a, c.b, &x, &y);
        EXPECT_EQ(placed, c.placed) << c.what;
        if (!c.placed) {
            EXPECT_EQ(x, MISSING_F) << c.what;
            EXPECT_EQ(y, MISSING_F) << c.what;
            continue;
        }
        // A placed point is exactly what the plain transform gives.
        if (c.forward) MAP_tran(c.a, c.b, &px, &py);
        else MAP_untran(c.a, c.b, &px, &py);
        EXPECT_EQ(x, px) << c.what;
        EXPECT_EQ(y, py) << c.what;
    }

    // Between two domains: a plane point either side cannot place comes
    // out missing (from a gnomonic domain it used to carry on with the
    // caller's numbers).
    Domain ll = make_domain(2, 0, 0);
    Domain gn = make_domain(6, 40, 10);
    Domain ortho = make_domain(5, 0, 0);
    const struct {
        const char *what;
        Domain *from, *to;
        float x, y;
    } pairs[] = {
        {"from gnomonic", &gn, &ll, 1, 2},
        {"onto gnomonic", &ll, &gn, 10, 40},
        {"onto the far side", &ll, &ortho, 0, 120},
    };
    for (const auto &p : pairs) {
        float x2 = 7, y2 = 8;
        EXPECT_EQ(MAP_domain_tran(p.from, p.to, p.x, p.y, &x2, &y2), 0) << p.what;
        EXPECT_EQ(x2, MISSING_F) << p.what;
        EXPECT_EQ(y2, MISSING_F) << p.what;
    }

    // An offset from a plane point off the earth reaches nowhere.
    MAP_domain(&ortho);
    float xf = 7, yf = 8;
    EXPECT_EQ(MAP_offset(63.8f, 0, 90, 100, &xf, &yf), 0);
    EXPECT_EQ(xf, MISSING_F);
    EXPECT_EQ(yf, MISSING_F);
}

TEST_F(MapTran, MapFactor)
{
    Domain ps = make_domain(1, 60, 0);
    ps.plat = 90;
    MAP_domain(&ps);
    EXPECT_NEAR(MAP_factor(90, 0), 0.933, 1e-6);
    Domain lc = make_domain(4, 40, 0);
    lc.param[2] = 1.25f;
    MAP_domain(&lc);
    EXPECT_EQ(MAP_factor(10, 0), 1.25f);
    Domain me = make_domain(3, 0, 0);
    MAP_domain(&me);
    EXPECT_EQ(MAP_factor(45, 0), 1.0f);
}

TEST_F(MapTran, DiagramWindows)
{
    // Category plot: x from clat over nx units, y from clon over ny, with
    // the axis scales nx/dx and ny/dy.
    Domain cat = make_domain(24, 2, 3, 100, 50, 10, 5);
    MAP_domain(&cat);
    MAP_limits lim;
    MAP_get_limits(&lim);
    EXPECT_FLOAT_EQ(lim.x_min, 2);
    EXPECT_FLOAT_EQ(lim.x_max, 102);
    EXPECT_FLOAT_EQ(lim.y_min, 3);
    EXPECT_FLOAT_EQ(lim.y_max, 53);
    // x against pressure: y runs from -clon.
    Domain xp = make_domain(25, 0, 1000, 10, 20, 1, 1);
    MAP_domain(&xp);
    MAP_get_limits(&lim);
    EXPECT_FLOAT_EQ(lim.y_min, -1000);
    EXPECT_FLOAT_EQ(lim.y_max, -980);
    // Hodograph: the raw ranges.
    Domain ho = make_domain(23, -20, -30, 1, 1, 40, 60);
    MAP_domain(&ho);
    MAP_get_limits(&lim);
    EXPECT_FLOAT_EQ(lim.x_max, 20);
    EXPECT_FLOAT_EQ(lim.y_max, 30);
}

int g_messages = 0;
void count_message(M_type, const std::string &) { ++g_messages; }

TEST_F(MapTran, TransformsNeitherAllocateNorPrint)
{
    MESS_set_writer(count_message);
    long allocations = 0;
    for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        Domain d = make_domain(id, 30, -20);
        d.ellipse = id == 9;
        MAP_domain(&d);
        const long before = g_allocations;
        for (float lat = -89; lat <= 89; lat += 7.3f)
            for (float lon = -400; lon <= 400; lon += 13.7f) {
                float x, y, la, lo;
                if (MAP_tran(lat, lon, &x, &y)) MAP_untran(x, y, &la, &lo);
                MAP_untran(lat, lon, &la, &lo);
            }
        allocations += g_allocations - before;
    }
    MESS_set_writer(nullptr);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(g_messages, 0);
}

}  // namespace
