// Diagram axes: the plane coordinates of the x-y, category, pressure,
// log-pressure, hodograph, thermodynamic and pixel domains in both
// directions, the skew-T and tephigram factors and their view rectangle.
#include <gtest/gtest.h>

#include <cmath>

#include "core/calc.h"
#include "map_fixture.h"
#include "zevmap.h"

namespace {

// A diagram of the data ranges clat..clat+dx and clon..clon+dy.
Domain diagram(int proj, float clat, float clon, float dx, float dy, int nx = 10, int ny = 10)
{
    return maptest::domain(proj, clat, clon, nx, ny, dx, dy);
}

double theta(double t_c, double p) { return pot_temp(static_cast<float>(t_c + 273.15), static_cast<float>(p)); }

class Diagram : public ::testing::Test {
protected:
    void SetUp() override { MAP_reset_state(); }
    void TearDown() override { MAP_reset_state(); }
};

// One conversion: the data values (a, b) and their plane point (x, y).
struct Row {
    const char *what;
    Domain dom;
    float a, b;  // data values
    double x, y;  // plane point
    float tol;   // of the plane point; the way back within 10 tol
};

TEST_F(Diagram, BothDirections)
{
    // Window of the x-y plot: x from 0 over nx 20 units for a range dx 10
    // (scale 2), y from 5 over 10 units for dy 40 (scale 0.25).
    const Domain xy = diagram(20, 0, 5, 10, 40, 20, 10);
    const Domain cat = diagram(24, 0, 5, 10, 40, 20, 10);
    // x against pressure: the window's y starts at -clon (here 1000).
    const Domain xp = diagram(25, 0, -1000, 10, 900, 20, 10);
    const Row rows[] = {
        {"pixel", diagram(99, 0, 0, 100, 100), 10, 20, 10, -20, 0},
        {"x-y", xy, 3, 15, 6, 7.5, 1e-5f},
        {"category", cat, 10, 45, 20, 15, 1e-5f},
        // y = y_min + (y_min - b)*yfactor, scale 10/900.
        {"x-pressure", xp, 5, 850, 10, 1000 + 150 * 10.0 / 900, 1e-4f},
        {"x-log-p", diagram(22, -40, 1000, 80, -900), 12, 500, 12, -std::log(500.0), 1e-6f},
        {"hodograph east", diagram(23, -20, -20, 40, 40), 90, 10, 10, 0, 1e-6f},
        {"hodograph south", diagram(23, -20, -20, 40, 40), 180, 10, 0, -10, 1e-6f},
        {"hodograph north-west", diagram(23, -20, -20, 40, 40), 315, std::sqrt(8.0f), -2, 2, 1e-5f},
        {"emagram", diagram(42, -40, 1000, 80, -900), -10, 700, -10, -std::log(700.0), 1e-6f},
        {"Stuve", diagram(41, -40, 1000, 80, -900), 5, 850, 5, -std::pow(850.0, 0.285714), 1e-5f},
        {"rotated tephigram", diagram(44, -40, 1000, 80, -900), 20, 850, 20, std::log(theta(20, 850)), 1e-5f},
    };
    for (const Row &r : rows) {
        Domain d = r.dom;
        MAP_domain(&d);
        float x = 0, y = 0;
        EXPECT_EQ(MAP_tran(r.a, r.b, &x, &y), 1) << r.what;
        EXPECT_NEAR(x, r.x, r.tol) << r.what;
        EXPECT_NEAR(y, r.y, r.tol) << r.what;
        float a = 0, b = 0;
        EXPECT_EQ(MAP_untran(x, y, &a, &b), 1) << r.what;
        EXPECT_NEAR(a, r.a, 10 * r.tol + 1e-5f) << r.what;
        // The rotated tephigram goes back through the exponent 3.5, the
        // inverse of 0.285714, while potential temperature uses 0.286.
        EXPECT_NEAR(b, r.b, r.dom.proj == 44 ? 1.0f : 10 * r.tol * std::fabs(r.b) + 1e-5f) << r.what;
    }
}

TEST_F(Diagram, HodographInverseDirections)
{
    Domain d = diagram(23, -20, -20, 40, 40);
    MAP_domain(&d);
    struct Case {
        float x, y, dir, speed;
    } cases[] = {{0, -10, 180, 10}, {0, 0, 0, 0}, {-10, 0, 270, 10}, {0, 5, 0, 5}, {3, 4, 36.869898f, 5}};
    for (const Case &c : cases) {
        float dir = -1, speed = -1;
        EXPECT_EQ(MAP_untran(c.x, c.y, &dir, &speed), 1);
        EXPECT_NEAR(dir, c.dir, 1e-4f) << c.x << "," << c.y;
        EXPECT_NEAR(speed, c.speed, 1e-5f) << c.x << "," << c.y;
    }
}

TEST_F(Diagram, WindowsOfTheTransformedAxes)
{
    // The window corners go through the conversions: Stuve and emagram
    // from the pressure range 1000 to 100, the pixel domain flipped.
    struct Case {
        Domain dom;
        MAP_limits want;
    } cases[] = {
        {diagram(42, -40, 1000, 80, -900), {-40, 40, float(-std::log(1000.0)), float(-std::log(100.0))}},
        {diagram(41, -40, 1000, 80, -900),
         {-40, 40, float(-std::pow(1000.0, 0.285714)), float(-std::pow(100.0, 0.285714))}},
        {diagram(99, 0, 0, 640, 480), {0, 640, -480, 0}},
        // Skew-T, window time: x is the temperature and y -ln p.
        {diagram(40, -40, 1000, 80, -900), {-40, 40, float(-std::log(1000.0)), float(-std::log(100.0))}},
        // Rotated tephigram: ln theta from the coldest corner at the
        // highest pressure to the warmest at the lowest.
        {diagram(44, -40, 1000, 80, -900), {-40, 40, float(std::log(theta(-40, 1000))), float(std::log(theta(40, 100)))}},
    };
    for (const Case &c : cases) {
        Domain d = c.dom;
        MAP_domain(&d);
        MAP_limits lim;
        MAP_get_limits(&lim);
        EXPECT_NEAR(lim.x_min, c.want.x_min, 1e-4f) << d.proj;
        EXPECT_NEAR(lim.x_max, c.want.x_max, 1e-4f) << d.proj;
        EXPECT_NEAR(lim.y_min, c.want.y_min, 1e-4f) << d.proj;
        EXPECT_NEAR(lim.y_max, c.want.y_max, 1e-4f) << d.proj;
    }
}

TEST_F(Diagram, SkewTIsothermsRiseAtFortyFiveDegreesOnTheView)
{
    // A view twice as wide as high: 0.8 by 0.4.
    MAP_limits view = {0.1f, 0.9f, 0.2f, 0.6f};
    MAP_set_view(&view);
    Domain d = diagram(40, -40, 1000, 80, -900);
    MAP_domain(&d);
    MAP_limits lim;
    MAP_get_limits(&lim);
    const double skew = (lim.x_max - lim.x_min) * (0.4 / 0.8) / (lim.y_max - lim.y_min);
    float x0, y0, x1, y1;
    ASSERT_EQ(MAP_tran(0, 1000, &x0, &y0), 1);
    ASSERT_EQ(MAP_tran(0, 500, &x1, &y1), 1);
    EXPECT_NEAR(y1, -std::log(500.0), 1e-6);
    EXPECT_NEAR(x1 - x0, skew * (y1 - y0), 1e-4);
    // On the view the 0-degree isotherm moves as far across as up.
    const double sx = 0.8 / (lim.x_max - lim.x_min), sy = 0.4 / (lim.y_max - lim.y_min);
    EXPECT_NEAR((x1 - x0) * sx, (y1 - y0) * sy, 1e-6);
    float t, p;
    ASSERT_EQ(MAP_untran(x1, y1, &t, &p), 1);
    EXPECT_NEAR(t, 0, 1e-4);
    EXPECT_NEAR(p, 500, 1e-2);
    // The skew was computed once: a later view takes effect with the next
    // window computation only.
    MAP_limits square = {0, 1, 0, 1};
    MAP_set_view(&square);
    float x2, y2;
    MAP_tran(0, 500, &x2, &y2);
    EXPECT_FLOAT_EQ(x2, x1);
    MAP_domain(&d);
    MAP_tran(0, 500, &x2, &y2);
    EXPECT_NEAR(x2 - x0, 2 * (x1 - x0), 1e-4);
}

TEST_F(Diagram, TephigramTurnsTheGridByFortyFiveDegrees)
{
    // Temperature and ln theta, the latter in degrees of the domain's
    // middle temperature (0 C), turned by 45 degrees about -40 C at 1000 mb.
    Domain d = diagram(43, -40, 1000, 80, -900);
    MAP_domain(&d);
    const double k = 273.15, l0 = std::log(theta(-40, 1000));
    const struct {
        float t, p;
    } pts[] = {{-30, 900}, {0, 700}, {25, 1000}, {-60, 250}, {10, 500}};
    for (const auto &pt : pts) {
        float x, y;
        ASSERT_EQ(MAP_tran(pt.t, pt.p, &x, &y), 1);
        const double u = pt.t + 40, w = k * (std::log(theta(pt.t, pt.p)) - l0);
        EXPECT_NEAR(x + 40, (u + w) / 2, 1e-3) << pt.t << " " << pt.p;
        EXPECT_NEAR(y, (w - u) / 2, 1e-3) << pt.t << " " << pt.p;
        float t, p;
        ASSERT_EQ(MAP_untran(x, y, &t, &p), 1);
        EXPECT_NEAR(t, pt.t, 1e-3) << pt.t << " " << pt.p;
        // Back through the exponent 3.5 against pot_temp's 0.286.
        EXPECT_NEAR(p, pt.p, pt.p * 3e-3) << pt.t << " " << pt.p;
    }
    // Isotherms rise to the right at 45 degrees, dry adiabats fall to the
    // right at 45 degrees, and an isobar lies nearly level.
    float x1, y1, x2, y2;
    MAP_tran(0, 1000, &x1, &y1);
    MAP_tran(0, 500, &x2, &y2);
    EXPECT_NEAR((y2 - y1) / (x2 - x1), 1, 1e-4);
    const double th = theta(0, 850);
    const float t_dry = static_cast<float>(th * std::pow(500 / 1000.0, 0.286) - 273.15);
    MAP_tran(0, 850, &x1, &y1);
    MAP_tran(t_dry, 500, &x2, &y2);
    EXPECT_NEAR((y2 - y1) / (x2 - x1), -1, 1e-3);
    MAP_tran(-40, 1000, &x1, &y1);
    MAP_tran(40, 1000, &x2, &y2);
    EXPECT_LT(std::fabs(y2 - y1), 0.05 * (x2 - x1));

    // The window: from -40 to 40 C along the 1000 mb isobar at the bottom,
    // up to the top of the 100 mb isobar, which stays inside.
    MAP_limits l;
    MAP_get_limits(&l);
    EXPECT_NEAR(l.x_min, x1, 1e-4);
    EXPECT_NEAR(l.x_max, x2, 1e-4);
    EXPECT_NEAR(l.y_min, std::min(y1, y2), 1e-4);
    float top = -1e9f;
    for (float t = -200; t <= 40; t += 0.25f) {
        float x, y;
        MAP_tran(t, 100, &x, &y);
        if (x >= l.x_min && x <= l.x_max) top = std::max(top, y);
    }
    EXPECT_NEAR(l.y_max, top, 0.05);
    EXPECT_GE(l.y_max, top);
    // The bottom-left corner is -40 C at 1000 mb.
    float t, p;
    MAP_untran(l.x_min, l.y_min, &t, &p);
    EXPECT_NEAR(t, -40, 1e-3);
    EXPECT_NEAR(p, 1000, 3);
}

TEST_F(Diagram, MissingTemperatureIsNotConverted)
{
    // pot_temp of the missing value is missing, and its logarithm no
    // number: the callers get that value.
    for (int id : {43, 44}) {
        MAP_limits view = {0, 1, 0, 1};
        MAP_set_view(&view);
        Domain d = diagram(id, -40, 1000, 80, -900);
        MAP_domain(&d);
        float x = 0, y = 0;
        MAP_tran(MISSING_F, 850, &x, &y);
        EXPECT_TRUE(std::isnan(y)) << id;
    }
}

TEST_F(Diagram, UnsetViewAndDegenerateWindows)
{
    // No view set (all -9999): the unit square stands in; the diagrams
    // stay finite and invertible.
    for (int id : {40, 43}) {
        MAP_reset_state();
        Domain d = diagram(id, -40, 1000, 80, -900);
        MAP_domain(&d);
        float x = 0, y = 0, t = 0, p = 0;
        EXPECT_EQ(MAP_tran(10, 700, &x, &y), 1) << id;
        EXPECT_TRUE(std::isfinite(x) && std::isfinite(y)) << id;
        EXPECT_EQ(MAP_untran(x, y, &t, &p), 1) << id;
        EXPECT_NEAR(t, 10, 1e-3) << id;
        EXPECT_NEAR(p, 700, 3) << id;
        // A view set afterwards is still taken up: the unit square was
        // not kept.
        MAP_limits wide = {0, 2, 0, 1};
        MAP_set_view(&wide);
        float x2 = 0, y2 = 0;
        MAP_tran(10, 700, &x2, &y2);
        if (id == 40) EXPECT_NE(x2, x) << id;
        else EXPECT_EQ(MAP_untran(x2, y2, &t, &p), 1);
    }
    // A window of no height (one pressure) has no skew, and a tephigram
    // window of no width or height no scale: -9999 both ways.
    MAP_limits view = {0, 1, 0, 1};
    const Domain flat[] = {diagram(40, -40, 1000, 80, 0), diagram(43, -40, 1000, 80, 0),
                           diagram(43, -40, 1000, 0, -900)};
    for (const Domain &f : flat) {
        MAP_set_view(&view);
        Domain d = f;
        MAP_domain(&d);
        float x = 0, y = 0;
        EXPECT_EQ(MAP_tran(10, 700, &x, &y), 0) << d.proj << " " << d.dx << " " << d.dy;
        EXPECT_EQ(x, MISSING_F);
        EXPECT_EQ(y, MISSING_F);
        EXPECT_EQ(MAP_untran(0.5f, 0.5f, &x, &y), 0);
        EXPECT_EQ(x, MISSING_F);
    }
}

}  // namespace
