// The projection formulas against PROJ: every row of the table is projected
// here and by the `proj` program (Debian proj-bin), run on the same points:
//   proj -f %.10f <parameters below> < "lon lat" lines
// Plane coordinates must agree within 1e-4 (10 m), and the inverse of PROJ's
// plane point must give the earth point back within 1e-5 degree.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>
#include "zevmap.h"
#include "../support/peer_tool.h"

namespace {

// Equals +R=6371220 in the table's PROJ parameters, divided by 1e5. The two must stay in step, or
// the satellite height worked out from it no longer matches the +h given to PROJ.
constexpr double kR = 63.7122;     // sphere radius, 100 km
constexpr double kA = 63.781368;   // ellipsoid semi-major axis

// How PROJ's plane (metres) maps onto ours (100 km).
enum class Plane {
    metres,      // the same plane
    mollweide,   // ours is PROJ's divided by sqrt 2
    sat_angle,   // PROJ gives h times the scan angle, ours sat_rad times it
    sat_tangent  // ours is sat_rad times the tangent of the scan angle
};

// One row describes the same projection twice: as Domain fields for our side and as a parameter
// string for PROJ. Changing one half means changing the other. A parameter set to MISSING_F is
// handed on as not given.
struct Case {
    const char *label;
    int proj;
    float plat, plon, param0, param1;
    int ellipse;
    const char *args;
    Plane plane;
    double sat_rad;  // satellite distance, 100 km (satellite view only)
    // Subtracted from sat_rad to get the height above the surface; rows on the metres and
    // mollweide planes leave both at 0, because to_plane does not read them there.
    double earth_a;  // PROJ's semi-major axis (satellite view only)
    // Must not be empty: the first point also becomes the centre of the domain.
    std::vector<std::pair<float, float>> points;  // lat, lon
};

const std::vector<std::pair<float, float>> kNorth = {
    {60, -105}, {45, -80}, {30, -150}, {75, 20}, {10, 100}, {-20, -105}, {88, 0}, {52.5f, -3.25f}};

const std::vector<Case> &cases()
{
    // The satellite rows tie three numbers together: sat_rad minus earth_a, times 1e5, is PROJ's
    // +h. For the first one, 421.61 - 63.7122 = 357.8978, hence h=35789780. The latitude/longitude
    // row uses a radius of 1e5 * 180 / pi metres, so one degree is 1e5 m and becomes exactly one
    // plane unit.
    static const std::vector<Case> table = {
        {"polar stereographic north", 1, 90, -105, MISSING_F, MISSING_F, 0,
         "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-105 +R=6371220", Plane::metres, 0, 0, kNorth},
        {"polar stereographic south, true at -71", 1, -90, 0, -71, MISSING_F, 0,
         "+proj=stere +lat_0=-90 +lat_ts=-71 +lon_0=0 +R=6371220", Plane::metres, 0, 0,
         {{-71, 0}, {-45, 90}, {-30, -120}, {-85, 170}, {10, 45}}},
        {"latitude/longitude", 2, 0, 20, MISSING_F, MISSING_F, 0,
         "+proj=eqc +R=5729577.9513082320876798 +lon_0=20", Plane::metres, 0, 0,
         {{10, 25}, {-45, 170}, {60, -150}, {89, 199}, {0, -159}}},
        {"Mercator", 3, 0, -90, MISSING_F, MISSING_F, 0, "+proj=merc +lon_0=-90 +R=6371220", Plane::metres, 0, 0,
         {{0, -90}, {45, -60}, {-60, 100}, {80, 0}, {-85, -179}}},
        {"Lambert conformal 30/60", 4, 40, -100, MISSING_F, MISSING_F, 0,
         "+proj=lcc +lat_1=30 +lat_2=60 +lat_0=90 +lon_0=-100 +R=6371220", Plane::metres, 0, 0,
         {{40, -100}, {25, -70}, {55, -140}, {0, -100}, {-20, -60}, {85, 60}}},
        {"Lambert conformal tangent at 25", 4, 25, -95, 25, MISSING_F, 0,
         "+proj=lcc +lat_1=25 +lat_0=90 +lon_0=-95 +R=6371220", Plane::metres, 0, 0,
         {{25, -95}, {35, -80}, {10, -120}, {60, 0}}},
        {"Lambert conformal south -30/-60", 4, -35, 135, -30, -60, 0,
         "+proj=lcc +lat_1=-30 +lat_2=-60 +lat_0=-90 +lon_0=135 +R=6371220", Plane::metres, 0, 0,
         {{-35, 135}, {-20, 110}, {-50, 170}, {5, 135}}},
        {"Lambert conformal south 30/60 mirrored", 4, -35, 135, MISSING_F, MISSING_F, 0,
         "+proj=lcc +lat_1=-30 +lat_2=-60 +lat_0=-90 +lon_0=135 +R=6371220", Plane::metres, 0, 0,
         {{-35, 135}, {-20, 110}, {-50, 170}, {5, 135}}},
        {"orthographic", 5, 40, -100, MISSING_F, MISSING_F, 0,
         "+proj=ortho +lat_0=40 +lon_0=-100 +R=6371220", Plane::metres, 0, 0,
         {{40, -100}, {60, -60}, {10, -130}, {-10, -100}, {85, 60}}},
        {"Mollweide", 7, 0, 150, MISSING_F, MISSING_F, 0, "+proj=moll +lon_0=150 +R=6371220", Plane::mollweide, 0,
         0, {{0, 150}, {45, -120}, {-60, 20}, {30, 0}, {-75, 100}}},
        {"Lambert azimuthal", 8, 50, 10, MISSING_F, MISSING_F, 0,
         "+proj=laea +lat_0=50 +lon_0=10 +R=6371220", Plane::metres, 0, 0,
         {{50, 10}, {60, 40}, {20, -30}, {-40, 10}, {-30, -150}}},
        {"Lambert azimuthal north pole", 8, 90, -80, MISSING_F, MISSING_F, 0,
         "+proj=laea +lat_0=90 +lon_0=-80 +R=6371220", Plane::metres, 0, 0, {{60, -80}, {30, 20}, {-45, -170}}},
        {"Lambert azimuthal south pole", 8, -90, 0, MISSING_F, MISSING_F, 0,
         "+proj=laea +lat_0=-90 +lon_0=0 +R=6371220", Plane::metres, 0, 0, {{-60, 30}, {-10, -100}, {45, 170}}},
        {"satellite view, sphere, scan angles", 9, 0, -75, MISSING_F, 1, 0,
         "+proj=geos +h=35789780 +lon_0=-75 +R=6371220", Plane::sat_angle, 421.61, kR,
         {{0, -75}, {30, -90}, {-40, -50}, {55, -75}, {20, -20}}},
        {"satellite view, sphere, plane", 9, 0, 0, 421.64f, MISSING_F, 0,
         "+proj=geos +h=35792780 +lon_0=0 +R=6371220", Plane::sat_tangent, 421.64, kR,
         {{0, 0}, {30, -15}, {-40, 25}, {55, 0}}},
        {"satellite view, ellipsoid, scan angles", 9, 0, 0, 421.64f, 1, 1,
         "+proj=geos +h=35785863.2 +a=6378136.8 +b=6356752 +lon_0=0", Plane::sat_angle, 421.64, kA,
         {{0, 0}, {30, -15}, {-40, 25}, {55, 0}, {-10, 60}}},
        {"satellite view, ellipsoid, plane", 9, 0, 140.7f, 421.64f, 0, 1,
         "+proj=geos +h=35785863.2 +a=6378136.8 +b=6356752 +lon_0=140.7", Plane::sat_tangent, 421.64, kA,
         {{0, 140.7f}, {35, 139.7f}, {-30, 150}, {10, 100}}},
    };
    return table;
}

bool have_proj() { return peer::tool("proj"); }

// Runs `proj` on the points; one (x, y) in metres per point, NaN where PROJ
// gives no result.
std::vector<std::pair<double, double>> run_proj(const Case &c)
{
    char path[] = "/tmp/zev_projXXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    // The EXPECT above only records the failure. The empty result then stops the test at its size
    // check.
    if (fd < 0) return {};
    std::string text;
    for (auto [lat, lon] : c.points) {
        char line[80];
        // PROJ reads longitude first, the reverse of the order in the table. Nine significant
        // digits are enough to carry a float over without loss.
        std::snprintf(line, sizeof line, "%.9g %.9g\n", double(lon), double(lat));
        text += line;
    }
    EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    const std::string cmd = std::string("proj -f %.10f ") + c.args + " < " + path;
    std::vector<std::pair<double, double>> out;
    // unique_ptr skips the deleter for a null pointer, so a failed popen leaves an empty result
    // and never reaches pclose.
    struct Closer {
        void operator()(FILE *f) const { pclose(f); }
    };
    std::unique_ptr<FILE, Closer> pipe(popen(cmd.c_str(), "r"));
    char buf[256];
    while (pipe && std::fgets(buf, sizeof buf, pipe.get())) {
        double x, y;
        // A line that does not parse still adds an entry, so that result i keeps belonging to
        // point i.
        if (std::sscanf(buf, "%lf %lf", &x, &y) == 2) out.emplace_back(x, y);
        else out.emplace_back(NAN, NAN);
    }
    // pclose waits for the command to end. Only after that may the input file be removed, since
    // the shell opens it at a moment of its own.
    pipe.reset();
    unlink(path);
    return out;
}

// Turns PROJ's metres into our plane units of 100 km, then applies the scaling that the row asks
// for. For a satellite row x / h is the scan angle in radians, because both are in units of 100 km
// by then.
std::pair<double, double> to_plane(const Case &c, double X, double Y)
{
    const double x = X / 1e5, y = Y / 1e5;
    switch (c.plane) {
    case Plane::metres: return {x, y};
    case Plane::mollweide: return {x / std::sqrt(2.0), y / std::sqrt(2.0)};
    case Plane::sat_angle: {
        const double h = c.sat_rad - c.earth_a;
        return {x * c.sat_rad / h, y * c.sat_rad / h};
    }
    case Plane::sat_tangent: {
        const double h = c.sat_rad - c.earth_a;
        return {c.sat_rad * std::tan(x / h), c.sat_rad * std::tan(y / h)};
    }
    }
    return {x, y};
}

// The parameter is an index into cases(), so each row runs and is reported as a test of its own.
class ProjReference : public ::testing::TestWithParam<size_t> {};

TEST_P(ProjReference, ForwardAndInverse)
{
    if (!have_proj()) GTEST_SKIP() << "the proj program (Debian proj-bin) is not installed";
    const Case &c = cases()[GetParam()];
    SCOPED_TRACE(c.label);
    Domain d;
    d.proj = c.proj;
    d.plat = c.plat;
    d.plon = c.plon;
    // Every parameter starts as missing, so the ones a row does not name cannot hold a stray
    // value.
    for (float &p : d.param) p = MISSING_F;
    d.param[0] = c.param0;
    d.param[1] = c.param1;
    d.clat = c.points[0].first;
    d.clon = c.points[0].second;
    d.dx = d.dy = 1;
    d.nx = d.ny = 11;
    d.ellipse = c.ellipse;
    // MAP_tran and MAP_untran take no domain argument; they work on the one set here, so this call
    // has to come before the loop.
    MAP_domain(&d);

    const auto ref = run_proj(c);
    // Fatal on purpose: the loop pairs results and points by index and would read past the end of
    // one of them.
    ASSERT_EQ(ref.size(), c.points.size());
    for (size_t i = 0; i < ref.size(); ++i) {
        const auto [lat, lon] = c.points[i];
        SCOPED_TRACE(testing::Message() << "lat " << lat << " lon " << lon);
        ASSERT_TRUE(std::isfinite(ref[i].first));
        const auto [rx, ry] = to_plane(c, ref[i].first, ref[i].second);
        float x, y;
        ASSERT_EQ(MAP_tran(lat, lon, &x, &y), 1);
        EXPECT_NEAR(x, rx, 1e-4);
        EXPECT_NEAR(y, ry, 1e-4);

        float ilat, ilon;
        // The inverse starts from PROJ's point instead of our own x and y, so an error in the
        // forward formula cannot be cancelled by the same error in the inverse.
        ASSERT_EQ(MAP_untran(static_cast<float>(rx), static_cast<float>(ry), &ilat, &ilon), 1);
        EXPECT_NEAR(ilat, lat, 1e-5);
        // Longitudes are compared modulo 360: for the table's 199 an answer of -161 differs by
        // -360, and the remainder is 0.
        EXPECT_NEAR(std::remainder(double(ilon) - lon, 360.0), 0.0, 1e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ProjReference, ::testing::Range(size_t(0), cases().size()));

}  // namespace
