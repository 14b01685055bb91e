// Spin-scan navigation with synthetic "GOES" blocks: a geostationary
// satellite in a circular equatorial orbit, spin axis along the earth's
// axis and no attitude error, so that every pixel's direction can be
// worked out independently from the satellite position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/mess.h"
#include "zevsat.h"

namespace {

constexpr double kRad = M_PI / 180.0;
constexpr double kEarthRot = 0.004375269512809179;  // rad per minute
constexpr double kA = 6378.388, kB = 6356.912;

// Block parameters a test varies.
struct Goes {
    double lon = -75.0;           // orbit longitude at the image time
    int iddate = 90001;           // 1990 day 1
    int edate = 900101;
    double theta_deg = 0.0;       // earth angle of the image time from the reference
    int lintot = 800000 + 1821;   // 8 sensors, 1821 scans
    int eletot = 15288;
    int piclin = 7284;
    int deglin = 200000;          // 20 degrees
    int degele = 200000;
    int declin = 900000;          // spin axis at the north pole
    int pitch = 0, yaw = 0, roll = 0;
    int gamma = 0, gamdot = 0;
    uint32_t eccen = 0;
    int orbinc = 0, perigee = 0;
    int meana = -1;               // -1: put the satellite at `lon`
};

MC_nav_goes make_block(const Goes &g)
{
    MC_nav_goes b{};
    std::memcpy(b.type, "GOES", 4);
    b.iddate = g.iddate;
    b.itime = 171537;  // the reference epoch of the earth's rotation
    b.edate = g.edate;
    b.etime = 171537;
    b.semima = 4216541;  // 42165.41 km: one revolution per sidereal day
    b.eccen = g.eccen;
    b.orbinc = g.orbinc;
    b.perigee = g.perigee;
    double m = std::fmod(g.lon + g.theta_deg + 720.0, 360.0);
    b.meana = g.meana >= 0 ? g.meana : static_cast<int>(std::lround(m * 1000));
    b.asnode = 0;
    b.declin = g.declin;
    b.rascen = 0;
    b.piclin = g.piclin;
    b.spinp = 600000;  // 100 revolutions per minute
    b.deglin = g.deglin;
    b.lintot = g.lintot;
    b.degele = g.degele;
    b.eletot = g.eletot;
    b.pitch = g.pitch;
    b.yaw = g.yaw;
    b.roll = g.roll;
    b.gamma = g.gamma;
    b.gamdot = g.gamdot;
    return b;
}

// An AREA in memory with one navigation block and a full-resolution grid.
struct Area {
    MC_area_dir dir{};
    MC_nav_goes goes{};
    MC_area area{};

    explicit Area(const Goes &g, const char *type = "GOES")
    {
        dir.type = 4;
        dir.lcor = 1;
        dir.ecor = 1;
        dir.lres = 1;
        dir.eres = 1;
        goes = make_block(g);
        area.dir = &dir;
        std::snprintf(area.type, sizeof area.type, "%s", type);
        area.navg = &goes;
    }
};

struct Messages {
    static std::vector<std::pair<M_type, std::string>> &log()
    {
        static std::vector<std::pair<M_type, std::string>> l;
        return l;
    }
    static void writer(M_type t, const std::string &s) { log().emplace_back(t, s); }
    Messages()
    {
        log().clear();
        MESS_set_writer(writer);
    }
    ~Messages() { MESS_set_writer(nullptr); }
};

// Line and element a pixel must have, worked out from the satellite
// position alone: with the spin axis along the earth's axis the line angle
// is the elevation of the direction above the equatorial plane and the
// element angle its azimuth east of the nadir.
struct Expected {
    double line, elem;
};

Expected expected_pixel(double lat, double lon, const Goes &g, int num_lines)
{
    pt s{};
    datim t{g.iddate % 100000, 17 + 15 / 60.0 + 37 / 3600.0};
    AREA_pos(&t, 0, &s);
    double slon = std::atan2(s.y, s.x);

    double k = std::pow(1 - 0.0033669949209737095, 2);
    double phic = std::atan(k * std::tan(lat * kRad));
    double rho = kA * kB / std::hypot(kB * std::cos(phic), kA * std::sin(phic));
    pt p{rho * std::cos(phic) * std::cos(lon * kRad), rho * std::cos(phic) * std::sin(lon * kRad),
         rho * std::sin(phic)};
    pt d{p.x - s.x, p.y - s.y, p.z - s.z};
    double dn = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    double north = std::asin(d.z / dn);
    double east = std::atan2(-d.x * std::sin(slon) + d.y * std::cos(slon),
                             -(d.x * std::cos(slon) + d.y * std::sin(slon)));
    double rad_line = int2deg(g.deglin) * kRad / (num_lines - 1);
    double rad_elem = int2deg(g.degele) * kRad / (g.eletot - 1);
    return {g.piclin - north / rad_line, (g.eletot + 1) / 2.0 + east / rad_elem - g.gamma / 100.0};
}

class GoesNav : public ::testing::Test {
protected:
    void SetUp() override { AREA_reset(); }
    void TearDown() override { AREA_reset(); }

    // Installs a block and checks it was accepted.
    void install(const Goes &g)
    {
        area_ = std::make_unique<Area>(g);
        ASSERT_EQ(AREA_init(&area_->area), 0);
    }

    std::unique_ptr<Area> area_;
};

}  // namespace

TEST_F(GoesNav, SubSatellitePointIsTheOrbitLongitude)
{
    for (double lon : {-75.0, -135.0, 0.0, 60.0, 140.0}) {
        Goes g;
        g.lon = lon;
        install(g);
        float lat = 1, olon = 1, lin = 0, ele = 0;
        EXPECT_EQ(AREA_tran(3, &lat, &olon, &lin, &ele), 0);
        EXPECT_NEAR(lat, 0.0, 0.01) << lon;
        EXPECT_NEAR(olon, lon, 0.01) << lon;
        // Without attitude errors the nadir is the picture centre.
        EXPECT_NEAR(lin, 7284.0, 0.05) << lon;
        EXPECT_NEAR(ele, 7644.5, 0.05) << lon;
    }
}

TEST_F(GoesNav, EpochsAcrossTheCentury)
{
    // Image on 2000 day 1: the perigee passage falls on 1999 day 365 and
    // the earth has turned 3652 days since the reference epoch.
    double theta = std::fmod(3652 * 1440.0 * kEarthRot, 2 * M_PI) / kRad;
    Goes g;
    g.iddate = 100001;  // CYYDDD
    g.edate = 101;
    g.theta_deg = theta;
    install(g);
    float lat, lon, lin, ele;
    AREA_tran(3, &lat, &lon, &lin, &ele);
    EXPECT_NEAR(lat, 0.0, 0.01);
    EXPECT_NEAR(lon, -75.0, 0.01);
}

TEST_F(GoesNav, EarthPointsLandOnTheirPixels)
{
    struct Variant {
        const char *name;
        int lintot, piclin, num_lines, gamma, gamdot;
    };
    const Variant variants[] = {
        {"8 sensors", 800000 + 1821, 7284, 14568, 0, 0},
        {"sensor count 0 counts as 1", 1821, 911, 1821, 0, 0},
        {"negative element offset", 800000 + 1821, 7284, 14568, -150, 0},
        // The offset drifts with the pixel time, which steps once per scan
        // of all 8 sensors and across the line with the element.
        {"drifting element offset", 800000 + 1821, 7284, 14568, -172600, 10000},
    };
    const float points[][2] = {
        {0, -75}, {0, -45}, {0, -120}, {30, -75}, {-40, -55}, {50, -125}, {-65, -75}, {20, -5},
    };
    for (const Variant &v : variants) {
        Goes g;
        g.lintot = v.lintot;
        g.piclin = v.piclin;
        g.gamma = v.gamma;
        g.gamdot = v.gamdot;
        install(g);
        for (const auto &p : points) {
            float lat = p[0], lon = p[1], lin = 0, ele = 0;
            ASSERT_EQ(AREA_tran(2, &lat, &lon, &lin, &ele), 0) << v.name << " " << p[0] << "," << p[1];
            Expected e = expected_pixel(p[0], p[1], g, v.num_lines);
            int scan = (static_cast<int>(std::lround(lin)) - 1) / (v.num_lines / 1821);
            double hours = int2deg(171537) + (scan + (20 / 360.0) * (ele - 1) / 15287) * 600000 / 3.6e9;
            e.elem -= v.gamdot / 100.0 * hours;
            EXPECT_NEAR(lin, e.line, 0.05) << v.name << " " << p[0] << "," << p[1];
            EXPECT_NEAR(ele, e.elem, 0.05) << v.name << " " << p[0] << "," << p[1];
            // And back to the same earth point.
            float blat, blon;
            ASSERT_EQ(AREA_tran(1, &blat, &blon, &lin, &ele), 0);
            EXPECT_NEAR(blat, p[0], 0.001);
            EXPECT_NEAR(blon, p[1], 0.001);
        }
    }
}

TEST_F(GoesNav, PixelsRoundTripAcrossTheDisc)
{
    Goes plain;
    Goes tilted;  // spin axis off the pole, attitude errors and a drifting offset
    tilted.declin = 893000;
    tilted.pitch = 300;
    tilted.yaw = 600;
    tilted.roll = -200;
    tilted.gamma = 250;
    tilted.gamdot = -400;
    for (const Goes *g : {&plain, &tilted}) {
        install(*g);
        int checked = 0;
        for (float line = 1; line <= 14568; line += 727) {
            for (float elem = 1; elem <= 15288; elem += 763) {
                float lat, lon;
                if (AREA_tran(1, &lat, &lon, &line, &elem) != 0) continue;
                ++checked;
                float lin2, ele2;
                ASSERT_EQ(AREA_tran(2, &lat, &lon, &lin2, &ele2), 0) << line << "," << elem;
                EXPECT_NEAR(lin2, line, 0.01) << line << "," << elem;
                EXPECT_NEAR(ele2, elem, 0.01) << line << "," << elem;
            }
        }
        EXPECT_GT(checked, 200);
    }
}

TEST_F(GoesNav, LimbAndFarSide)
{
    Goes g;
    install(g);
    float lat = 5, lon = 5, lin = 5, ele = 5;

    // Far side of the earth: not visible, decided before any iteration.
    lat = 0;
    lon = 105;
    EXPECT_EQ(AREA_tran(2, &lat, &lon, &lin, &ele), -1);
    EXPECT_EQ(lin, -9999.0f);
    EXPECT_EQ(ele, -9999.0f);
    // Beyond the horizon, though less than 90 degrees away.
    lin = ele = 5;
    lon = -75 + 85;
    EXPECT_EQ(AREA_tran(2, &lat, &lon, &lin, &ele), -1);
    EXPECT_EQ(lin, -9999.0f);
    // Low on the horizon but visible.
    lon = -75 + 80;
    EXPECT_EQ(AREA_tran(2, &lat, &lon, &lin, &ele), 0);
    EXPECT_GT(ele, 7644.5f + 6000);

    // Space corner of the scan.
    lin = 1;
    ele = 1;
    lat = lon = 5;
    EXPECT_EQ(AREA_tran(1, &lat, &lon, &lin, &ele), -1);
    EXPECT_EQ(lat, -9999.0f);
    EXPECT_EQ(lon, -9999.0f);

    // Along the centre line the earth's edge lies asin(A / r) east of nadir.
    double limb = std::asin(kA / 42165.41);
    double rad_elem = 20 * kRad / (15288 - 1);
    for (double margin : {-0.02, 0.02}) {
        lin = 7284;
        ele = static_cast<float>(7644.5 + (limb + margin * kRad) / rad_elem);
        int r = AREA_tran(1, &lat, &lon, &lin, &ele);
        if (margin < 0) {
            EXPECT_EQ(r, 0);
            EXPECT_NEAR(lat, 0.0, 0.01);
            EXPECT_GT(lon, -75 + 60);
        } else {
            EXPECT_EQ(r, -1);
            EXPECT_EQ(lat, -9999.0f);
        }
    }
}

TEST_F(GoesNav, VisiblePointOutsideTheFrame)
{
    Goes g;  // a narrow scan of 10 by 10 degrees
    g.deglin = 100000;
    g.degele = 100000;
    install(g);
    float lat = 0, lon = -75 + 50, lin = 1, ele = 1;
    EXPECT_EQ(AREA_tran(2, &lat, &lon, &lin, &ele), 0);
    EXPECT_EQ(lin, -9999.0f);
    EXPECT_EQ(ele, -9999.0f);
    lat = 55;
    lon = -75;
    lin = ele = 1;
    EXPECT_EQ(AREA_tran(2, &lat, &lon, &lin, &ele), 0);
    EXPECT_EQ(lin, -9999.0f);
    // Inside the frame it navigates as usual.
    lat = 20;
    lon = -60;
    EXPECT_EQ(AREA_tran(2, &lat, &lon, &lin, &ele), 0);
    Expected e = expected_pixel(20, -60, g, 14568);
    EXPECT_NEAR(lin, e.line, 0.05);
    EXPECT_NEAR(ele, e.elem, 0.05);
}

TEST_F(GoesNav, EachImageUsesItsOwnBlock)
{
    Goes first;
    first.lon = -135;
    install(first);
    Goes second;
    second.lon = 10;
    second.lintot = 1821;
    second.piclin = 911;
    install(second);
    float lat, lon, lin, ele;
    AREA_tran(3, &lat, &lon, &lin, &ele);
    EXPECT_NEAR(lon, 10.0, 0.01);
    EXPECT_NEAR(lin, 911.0, 0.05);

    // A map-navigated AREA changes only the grid; the navigation stays.
    Area ps(first, "PS");
    ps.area.navg = nullptr;
    ps.dir.lcor = 50;
    ps.dir.lres = 2;
    EXPECT_EQ(AREA_init(&ps.area), 0);
    AREA_tran(3, &lat, &lon, &lin, &ele);
    EXPECT_NEAR(lon, 10.0, 0.01);
    float ol, oe;
    AREA_line_elem(1, 1, 1, &ol, &oe);
    EXPECT_EQ(ol, 50.0f);

    // An AREA naming a GVAR block it does not hold is refused and not
    // located with the previous satellite.
    Area gvar(first, "GVAR");
    gvar.area.navg = nullptr;
    EXPECT_EQ(AREA_init(&gvar.area), -1);
    lat = lon = lin = ele = 7;
    EXPECT_EQ(AREA_tran(3, &lat, &lon, &lin, &ele), 0);
    EXPECT_EQ(lat, 7.0f);
    EXPECT_EQ(lin, 7.0f);
}

TEST_F(GoesNav, NothingInstalledWritesNothing)
{
    float lat = 7, lon = 7, lin = 7, ele = 7;
    for (int type : {1, 2, 3}) {
        EXPECT_EQ(AREA_tran(type, &lat, &lon, &lin, &ele), 0);
        EXPECT_EQ(lat, 7.0f);
        EXPECT_EQ(lon, 7.0f);
        EXPECT_EQ(lin, 7.0f);
        EXPECT_EQ(ele, 7.0f);
    }
    pt s{1, 1, 1};
    datim t{90001, 0};
    AREA_pos(&t, 0, &s);
    EXPECT_EQ(s.x, 0.0);
}

TEST_F(GoesNav, UnusableBlocksAreRefused)
{
    struct Case {
        const char *name;
        void (*spoil)(MC_nav_goes &);
    };
    const Case cases[] = {
        {"one element per line", [](MC_nav_goes &b) { b.eletot = 1; }},
        {"one line", [](MC_nav_goes &b) { b.lintot = 1; }},
        {"no spin period", [](MC_nav_goes &b) { b.spinp = 0; }},
        {"no orbit", [](MC_nav_goes &b) { b.semima = 0; }},
        {"open orbit", [](MC_nav_goes &b) { b.eccen = 1000000; }},
        {"no line sweep", [](MC_nav_goes &b) { b.deglin = 0; }},
    };
    for (const Case &c : cases) {
        Goes good;
        install(good);
        Area bad(good);
        c.spoil(bad.goes);
        Messages m;
        EXPECT_EQ(AREA_init(&bad.area), -1) << c.name;
        ASSERT_EQ(Messages::log().size(), 1u) << c.name;
        EXPECT_EQ(Messages::log()[0].first, 192u);
        EXPECT_EQ(Messages::log()[0].second, "AREA_init: Invalid GOES navigation block\n");
        float lat = 7, lon = 7, lin = 7300, ele = 7600;
        EXPECT_EQ(AREA_tran(1, &lat, &lon, &lin, &ele), 0) << c.name;
        EXPECT_EQ(lat, 7.0f) << c.name;
    }
    Messages m;
    EXPECT_EQ(AREA_init(nullptr), -1);
    Goes g;
    Area missing(g);
    missing.area.navg = nullptr;
    EXPECT_EQ(AREA_init(&missing.area), -1);
    ASSERT_EQ(Messages::log().size(), 2u);
    EXPECT_EQ(Messages::log()[1].second, "AREA_init: GOES navigation block missing\n");
}

TEST_F(GoesNav, OrbitPositionFollowsKepler)
{
    // Eccentric inclined orbit with the perigee passage at the epoch.
    Goes g;
    g.eccen = 100000;   // 0.1
    g.orbinc = 30000;   // 30 degrees
    g.perigee = 90000;  // 90 degrees
    g.meana = 0;
    g.edate = 980917;
    g.iddate = 98260;
    install(g);
    const double a = 42165.41, e = 0.1;
    datim t{98260, 17 + 15 / 60.0 + 37 / 3600.0};
    pt s{};
    AREA_pos(&t, 1, &s);
    // Perigee along P = (0, cos i, sin i) for a node at 0 and perigee 90.
    EXPECT_NEAR(s.x, 0.0, 1e-6);
    EXPECT_NEAR(s.y, a * (1 - e) * std::cos(30 * kRad), 1e-6);
    EXPECT_NEAR(s.z, a * (1 - e) * std::sin(30 * kRad), 1e-6);
    // Half a revolution later the satellite is at apogee; a quarter of the
    // mean anomaly later its distance is a (1 - e cos E) with E - e sin E = M.
    double n = std::pow(6378.388 / a, 1.5) * 0.07436574;
    t.tim += M_PI / n / 60.0;
    AREA_pos(&t, 1, &s);
    EXPECT_NEAR(std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z), a * (1 + e), 1e-4);
    EXPECT_NEAR(s.y, -a * (1 + e) * std::cos(30 * kRad), 1e-4);
    t.tim -= M_PI / n / 120.0;  // M = pi / 2
    AREA_pos(&t, 1, &s);
    double big_e = M_PI / 2;
    for (int i = 0; i < 50; ++i) big_e = M_PI / 2 + e * std::sin(big_e);
    EXPECT_NEAR(std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z), a * (1 - e * std::cos(big_e)), 1e-4);
}

TEST(AreaGrid, ImageAndSatelliteCoordinatesAreInverse)
{
    AREA_reset();
    AREA_set_res(100, 200, 4, 2);
    float l, e;
    // Image pixel 1 is the directory's corner.
    AREA_line_elem(1, 1, 1, &l, &e);
    EXPECT_EQ(l, 100.0f);
    EXPECT_EQ(e, 200.0f);
    AREA_line_elem(2, 100, 200, &l, &e);
    EXPECT_EQ(l, 1.0f);
    EXPECT_EQ(e, 1.0f);
    AREA_line_elem(1, 2.5f, 3, &l, &e);
    EXPECT_EQ(l, 106.0f);
    EXPECT_EQ(e, 204.0f);
    for (float img : {1.0f, 1.25f, 17.0f, 250.5f, 999.75f}) {
        float sl, se, il, ie;
        AREA_line_elem(1, img, img + 3, &sl, &se);
        AREA_line_elem(2, sl, se, &il, &ie);
        EXPECT_NEAR(il, img, 1e-4f);
        EXPECT_NEAR(ie, img + 3, 1e-4f);
    }
    // Missing stays missing; a grid without resolution has no image pixel.
    AREA_line_elem(2, -9999, -9999, &l, &e);
    EXPECT_EQ(l, -9999.0f);
    EXPECT_EQ(e, -9999.0f);
    AREA_set_res(100, 200, 0, 0);
    AREA_line_elem(2, 300, 300, &l, &e);
    EXPECT_EQ(l, -9999.0f);
    AREA_reset();
}

TEST_F(GoesNav, GridFromDirectoryAndResolutionChange)
{
    Goes g;
    Area ar(g);
    ar.dir.lcor = 2001;
    ar.dir.startscan = 1000;  // lines count from the first scan
    ar.dir.ecor = 3001;
    ar.dir.lres = 4;
    ar.dir.eres = 4;
    ASSERT_EQ(AREA_init(&ar.area), 0);
    float l, e;
    AREA_line_elem(1, 1, 1, &l, &e);
    EXPECT_EQ(l, 1001.0f);
    EXPECT_EQ(e, 3001.0f);

    float lat = 25, lon = -80, sl, se;
    ASSERT_EQ(AREA_tran(2, &lat, &lon, &sl, &se), 0);
    float il, ie;
    AREA_line_elem(2, sl, se, &il, &ie);
    EXPECT_NEAR(il, 1 + (sl - 1001) / 4, 1e-3);

    // A new grid moves the image position only.
    AREA_set_res(3001, 4001, 2, 1);
    float sl2, se2;
    ASSERT_EQ(AREA_tran(2, &lat, &lon, &sl2, &se2), 0);
    EXPECT_EQ(sl2, sl);
    EXPECT_EQ(se2, se);
    AREA_line_elem(2, sl2, se2, &il, &ie);
    EXPECT_NEAR(il, 1 + (sl - 3001) / 2, 1e-3);
    EXPECT_NEAR(ie, 1 + (se - 4001), 1e-3);
    // The image pixel leads back to the same earth point.
    AREA_line_elem(1, il, ie, &sl2, &se2);
    float blat, blon;
    ASSERT_EQ(AREA_tran(1, &blat, &blon, &sl2, &se2), 0);
    EXPECT_NEAR(blat, 25.0, 0.001);
    EXPECT_NEAR(blon, -80.0, 0.001);
}
