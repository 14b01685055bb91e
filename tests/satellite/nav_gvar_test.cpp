// GVAR navigation: synthetic "GVAR" blocks (reference values only, the
// series applied, the sounder, damaged words) and the real GOES-8 AREA
// file of the shared data, whose pixels are checked against PROJ's
// geostationary projection.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "area_fixture.h"
#include "gvar_fixture.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "zevimg.h"
#include "zevsat.h"

using areafix::capture;
using areafix::captured;
using areafix::printed;
using gvarfix::angle;
using gvarfix::kRad;

namespace {

constexpr double AEBE2 = 1.0067391845079678;
// Image time of the fixture in minutes after the epoch (0 h that day).
constexpr double kTs = 7 * 60 + 45 + 14.372 / 60.0;

class GvarNav : public ::testing::Test {
protected:
    void SetUp() override
    {
        captured().clear();
        MESS_set_writer(capture);
        AREA_reset();
    }
    void TearDown() override
    {
        MESS_reset();
        AREA_reset();
    }
    // Installs `blk` through AREA_init.
    int install(const MC_nav_gvar &blk)
    {
        gvarfix::Area a(blk);
        return AREA_init(&a.area);
    }
    static void to_earth(float line, float elem, float *lat, float *lon)
    {
        *lat = 1, *lon = 1;
        EXPECT_EQ(AREA_tran(1, lat, lon, &line, &elem), 0);
    }
    static void to_sat(float lat, float lon, float *line, float *elem)
    {
        *line = 1, *elem = 1;
        EXPECT_EQ(AREA_tran(2, &lat, &lon, line, elem), 0);
    }
};

TEST_F(GvarNav, InstrumentBoundsFromTheNadirPosition)
{
    // Bounds seen through the angles of the first line and pixel.
    struct Case {
        int instr, nsc, nsi, ewc, ewi;
        double elev0, scan0, elev1, scan1;  // imager and sounder bounds after the call
    };
    const Case cases[] = {
        {0, 4, 3487, 2, 3068, 0.224248, 0.24544, 0.22089376, 0.2454375},
        {0, 0, 3487, 2, 3068, 0.220896, 0.24544, 0.22089376, 0.2454375},  // a zero keeps the defaults
        {0, 4, 3487, 2, 0, 0.220896, 0.24544, 0.22089376, 0.2454375},
        {1, 4, 1000, 2, 500, 0.220896, 0.24544, 1.75e-5 * (5 * 2805 - 1000), 3.5e-5 * (2 * 2805 + 500)},
        {2, 4, 3487, 2, 3068, 0.220896, 0.24544, 0.22089376, 0.2454375},  // no such instrument
        {-1, 4, 3487, 2, 3068, 0.220896, 0.24544, 0.22089376, 0.2454375},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "instr " << c.instr << " " << c.nsc << "," << c.nsi);
        // A previous call's bounds never survive the next one.
        set_gvar_con(0, 3, 100, 3, 100);
        EXPECT_EQ(set_gvar_con(c.instr, c.nsc, c.nsi, c.ewc, c.ewi), 0);
        EXPECT_NEAR(elev_line(0, 4.5), c.elev0, 1e-7);
        EXPECT_NEAR(-scan_angle(0, 1), c.scan0, 1e-7);
        EXPECT_NEAR(elev_line(1, 2.5), c.elev1, 1e-7);
        EXPECT_NEAR(-scan_angle(1, 1), c.scan1, 1e-7);
    }
    // Absurd cycles give absurd bounds, not undefined arithmetic.
    set_gvar_con(0, INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    EXPECT_TRUE(std::isfinite(elev_line(0, 1)));
    EXPECT_EQ(elev_line(2, 1), MISSING);
    EXPECT_EQ(scan_angle(-1, 1), MISSING);
    set_gvar_con(0, 0, 0, 0, 0);
}

TEST_F(GvarNav, AttitudeSeries)
{
    ang_wds s{};
    s.expn[0] = 0.002f;   // exponential magnitude
    s.expn[1] = 100.0f;   // time constant, minutes
    s.expn[2] = 0.001f;   // mean angle
    s.nsinus = 2;
    s.sinus[0] = 0.0003f, s.sinus[1] = 0.5f;  // order 1
    s.sinus[2] = 0.0002f, s.sinus[3] = 1.0f;  // order 2
    s.nmsin = 1;
    s.msin[0] = {2, 3, {0.0001f, 0.25f, 0.5f}};
    const double wa = 1.3;
    const double sines = 0.0003 * std::cos(wa + 0.5) + 0.0002 * std::cos(2 * wa + 1.0);
    const double mono = 0.0001 * std::pow(wa - 0.5, 3) * std::cos(2 * wa + 0.25);
    EXPECT_NEAR(gatt(s, wa, 50.0), 0.001 + 0.002 * std::exp(-0.5) + sines + mono, 1e-9);
    // Before the start of the exponential terms only the rest counts.
    EXPECT_NEAR(gatt(s, wa, -1.0), 0.001 + sines + mono, 1e-9);
    // A zero time constant leaves the exponential term out (also at te 0,
    // where it would be 0/0).
    s.expn[1] = 0;
    EXPECT_NEAR(gatt(s, wa, 0.0), 0.001 + sines + mono, 1e-9);
    EXPECT_NEAR(gatt(s, wa, 10.0), 0.001 + sines + mono, 1e-9);

    // Counts past the record's room are taken as its size, negative ones
    // as none.
    ang_wds all{};
    for (int i = 0; i < 30; i += 2) all.sinus[i] = 0.001f;
    for (auto &m : all.msin) m = {1, 0, {0.01f, 0.0f, 0.0f}};
    double every = 0;
    for (int j = 1; j <= 15; ++j) every += 0.001 * std::cos(j * wa);
    const double monos = 4 * 0.01 * std::cos(wa);
    struct Counts {
        int nsinus, nmsin;
        double want;
    };
    for (const Counts &c : {Counts{40, 9, every + monos}, Counts{-3, -1, 0.0}, Counts{INT_MIN, INT_MAX, monos}}) {
        all.nsinus = c.nsinus;
        all.nmsin = c.nmsin;
        EXPECT_NEAR(gatt(all, wa, -1), c.want, 1e-9) << c.nsinus << " " << c.nmsin;
    }

    // Block words: scaled, counts clamped.
    int w[55] = {};
    w[0] = 20000, w[1] = 250, w[2] = -10000, w[3] = 40;
    w[4] = 3000, w[5] = 5000000;
    w[34] = -2;
    w[35] = 2, w[36] = 3, w[37] = 1000, w[38] = 2500000, w[39] = 5000000;
    ang_wds g{};
    EXPECT_EQ(gatt_init(&g, w), 0);
    EXPECT_FLOAT_EQ(g.expn[0], 0.002f);
    EXPECT_FLOAT_EQ(g.expn[1], 2.5f);
    EXPECT_FLOAT_EQ(g.expn[2], -0.001f);
    EXPECT_EQ(g.nsinus, 15);
    EXPECT_FLOAT_EQ(g.sinus[1], 0.5f);
    EXPECT_EQ(g.nmsin, 0);
    EXPECT_EQ(g.msin[0].ord, 2);
    EXPECT_EQ(g.msin[0].mord, 3);
    EXPECT_FLOAT_EQ(g.msin[0].sinus[2], 0.5f);
    w[34] = 9;
    gatt_init(&g, w);
    EXPECT_EQ(g.nmsin, 4);
}

TEST_F(GvarNav, ReferenceBlockLocatesTheEarthAndItsLimb)
{
    ASSERT_EQ(install(gvarfix::block(-75.0)), 0);
    float lat = 1, lon = 1, l = 7, e = 8;
    EXPECT_EQ(AREA_tran(3, &lat, &lon, &l, &e), 0);
    EXPECT_NEAR(lat, 0.0, 1e-6);
    EXPECT_NEAR(lon, -75.0, 1e-5);
    EXPECT_EQ(l, 7);  // the nadir's line and element are not given
    EXPECT_EQ(e, 8);
    EXPECT_DOUBLE_EQ(elev_delta(), 2.8e-5f);
    EXPECT_DOUBLE_EQ(scan_delta(), 1.6e-5f);

    // Nadir: elevation 0 and scan 0.
    const float nline = 0.224248f / 2.8e-5f + 4.5f, nelem = 1 + 0.24544f / 1.6e-5f;
    to_earth(nline, nelem, &lat, &lon);
    EXPECT_NEAR(lat, 0.0, 1e-4);
    EXPECT_NEAR(lon, -75.0, 1e-4);

    // Along the central column the line of sight stays in the meridian
    // plane: the latitude follows from the ray and the ellipse
    // x^2 + AEBE2 z^2 = 1 (equatorial radii), worked out here directly.
    const double r = 42164.365 / 6378.388;
    for (double line : {3000.0, 5000.0, 8013.0, 11000.0, 13000.0}) {
        const double elev = 0.224248 - 2.8e-5 * (line - 4.5);
        const double dx = -std::cos(elev), dz = std::sin(elev);
        const double qa = dx * dx + AEBE2 * dz * dz, qb = 2 * r * dx, qc = r * r - 1;
        const double t = (-qb - std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
        const double x = r + t * dx, z = t * dz;
        const double want = std::atan(AEBE2 * z / x) / kRad;
        to_earth(static_cast<float>(line), nelem, &lat, &lon);
        EXPECT_NEAR(lat, want, 2e-4) << line;
        EXPECT_NEAR(lon, -75.0, 1e-4) << line;
    }

    // Round trips over the disc, in both directions, away from the limb
    // where a float latitude no longer resolves a pixel.
    for (float line = 1500; line <= 14500; line += 1300)
        for (float elem = 2500; elem <= 28500; elem += 2600) {
            if (std::hypot(elev_line(0, line), scan_angle(0, elem)) > 0.13) continue;
            to_earth(line, elem, &lat, &lon);
            ASSERT_NE(lat, MISSING_F) << line << " " << elem;
            float l2 = 0, e2 = 0;
            to_sat(lat, lon, &l2, &e2);
            EXPECT_NEAR(l2, line, 0.01) << line << " " << elem;
            EXPECT_NEAR(e2, elem, 0.01) << line << " " << elem;
        }

    // Off the disc: beyond the limb, and a pixel of line 1 in the corner.
    for (auto [line, elem] : {std::pair{nline, 1.0f}, std::pair{1.0f, 1.0f}, std::pair{nline, 30681.0f}}) {
        to_earth(line, elem, &lat, &lon);
        EXPECT_EQ(lat, MISSING_F);
        EXPECT_EQ(lon, MISSING_F);
    }
    EXPECT_EQ(sat2earth(1, 1, &lat, &lon), -1);
    EXPECT_EQ(sat2earth(MISSING_F, nelem, &lat, &lon), -1);
    EXPECT_EQ(sat2earth(nline, NAN, &lat, &lon), -1);

    // Earth points the satellite cannot see, and latitudes beyond a pole.
    for (auto [la, lo] : {std::pair{0.0f, 105.0f}, std::pair{0.0f, 10.0f}, std::pair{85.0f, -75.0f},
                          std::pair{95.0f, -75.0f}, std::pair{-90.5f, -75.0f}, std::pair{MISSING_F, MISSING_F}}) {
        float line = 123, elem = 456;
        EXPECT_EQ(AREA_tran(2, &la, &lo, &line, &elem), 0);
        EXPECT_EQ(line, MISSING_F) << la << " " << lo;
        EXPECT_EQ(elem, MISSING_F) << la << " " << lo;
        EXPECT_EQ(earth2sat(la, lo, &line, &elem), -1);
    }
}

TEST_F(GvarNav, ImagerLinesAndAnglesAreInverse)
{
    ASSERT_EQ(install(gvarfix::block()), 0);
    for (double line : {1.0, 100.0, 4000.5, 15000.0}) {
        const float elev = static_cast<float>(elev_line(0, line));
        const float scan = static_cast<float>(scan_angle(0, 2000.0));
        float l = 0, p = 0;
        EXPECT_EQ(elev_scan2line_pix(elev, scan, &l, &p), 0);
        EXPECT_NEAR(l, line, 1e-3 * (1 + line / 1000));
        EXPECT_NEAR(p, 2000.0, 0.01);
    }
    EXPECT_NEAR(elev_line(0, 100.0), 0.224248 - 2.8e-5 * 95.5, 1e-7);
}

TEST_F(GvarNav, ReferenceLatitudeAndYawMoveTheSubPoint)
{
    MC_nav_gvar b = gvarfix::block(-100.0);
    b.reflat = angle(0.01);
    b.refyaw = angle(0.002);
    ASSERT_EQ(install(b), 0);
    float slat = 0, slon = 0, l = 0, e = 0;
    AREA_tran(3, &slat, &slon, &l, &e);
    EXPECT_GT(slat, 0.5f);
    // The point seen at the pixel aimed at the earth's centre is the
    // sub-satellite point.
    float line = 0, elem = 0;
    to_sat(slat, slon, &line, &elem);
    float lat = 0, lon = 0;
    to_earth(line, elem, &lat, &lon);
    EXPECT_NEAR(lat, slat, 1e-4);
    EXPECT_NEAR(lon, slon, 1e-4);
    EXPECT_NEAR(elev_line(0, line), 0.0, 1e-6);
    EXPECT_NEAR(scan_angle(0, elem), 0.0, 1e-6);
}

TEST_F(GvarNav, SeriesAppliedMoveTheSatelliteAndTheAttitude)
{
    MC_nav_gvar b = gvarfix::block(-75.0);
    b.imcact = 0;                // series applied
    b.refdis = angle(1.0);       // not used with the series
    b.reflat = angle(0.3);       // likewise
    b.ldr[0] = 20000;            // 0.002 rad
    b.ldr[1] = 10;               // per radian of orbit angle
    b.ldr[3] = 3000;             // with sin w, doubled
    b.dgl[0] = 15000;            // geocentric latitude 0.0015 rad
    b.ratrol = 2000;             // roll: reference, series mean and IMC
    b.raawds[2] = 3000;
    b.imcrol = 1000;
    b.solinc = 43644;            // pitch: exponential and one sinusoid
    b.exptim = -23000;           // -230 minutes
    b.paawds[0] = 4000;
    b.paawds[1] = 100000;        // 1000 minutes
    b.paawds[3] = 1;
    b.paawds[4] = 1000;
    b.paawds[5] = 5000000;
    ASSERT_EQ(install(b), 0);

    const double w = 0.00437469 * kTs;
    const double lam = -75.0 * kRad + 0.002 + w * 1e-6 + 2 * 3e-4 * std::sin(w);
    const double phi = 0.0015 * (1 + 0.0015 * 0.0015 / 6);
    float slat = 0, slon = 0, l = 0, e = 0;
    AREA_tran(3, &slat, &slon, &l, &e);
    EXPECT_NEAR(slon, lam / kRad, 1e-5);
    EXPECT_NEAR(slat, std::atan(AEBE2 * std::tan(phi)) / kRad, 1e-5);

    // The instrument looks at the earth's centre along the third row of
    // the attitude matrix: (-pitch, roll, 1 - (pitch^2 + roll^2) / 2).
    const double roll = 0.0002 + 0.0003 + 0.0001;
    const double wa = 0.0043644 * kTs;
    const double pitch = 0.0004 * std::exp(-(kTs + 230.0) / 1000.0) + 0.0001 * std::cos(wa + 0.5);
    const double c = 1 - (pitch * pitch + roll * roll) / 2;
    float elev = 0, scan = 0;
    EXPECT_EQ(gpoint(static_cast<float>(slat * kRad), static_cast<float>(slon * kRad), &elev, &scan), 0);
    EXPECT_NEAR(elev, -std::atan(roll / c), 2e-7);
    EXPECT_NEAR(scan, std::atan(-pitch / std::sqrt(roll * roll + c * c)), 2e-7);
}

TEST_F(GvarNav, MisalignmentIsUndoneOnTheWayBack)
{
    MC_nav_gvar b = gvarfix::block(-75.0);
    b.imcact = 0;
    b.rmawds[2] = 10000;   // 0.001 rad
    b.pmawds[2] = -8000;
    ASSERT_EQ(install(b), 0);
    float lat = 0, lon = 0, line = 0, elem = 0;
    for (auto [l, e] : {std::pair{5000.0f, 10000.0f}, std::pair{8000.0f, 15000.0f}, std::pair{11000.0f, 20000.0f}}) {
        to_earth(l, e, &lat, &lon);
        ASSERT_NE(lat, MISSING_F);
        to_sat(lat, lon, &line, &elem);
        EXPECT_NEAR(line, l, 0.1);
        EXPECT_NEAR(elem, e, 0.1);
    }
    // Without the misalignment the same pixel lands elsewhere.
    b.rmawds[2] = b.pmawds[2] = 0;
    ASSERT_EQ(install(b), 0);
    float lat0 = 0, lon0 = 0;
    to_earth(11000.0f, 20000.0f, &lat0, &lon0);
    EXPECT_GT(std::hypot(lat0 - lat, lon0 - lon), 0.01f);
}

TEST_F(GvarNav, SounderCountsTenAreaPositionsPerLineAndPixel)
{
    // A nadir position that puts the first lines and pixels on the earth:
    // elevation bound 1.75e-5 x ((9 - 9) x 2805 - 1), scan bound
    // 3.5e-5 x (1 x 2805 + 1).
    MC_nav_gvar b = gvarfix::block(-75.0, 2);
    b.iofnc = 9, b.iofni = 1, b.iofec = 1, b.iofei = 1;
    ASSERT_EQ(install(b), 0);
    EXPECT_DOUBLE_EQ(elev_delta(), 2.8e-4f);
    EXPECT_DOUBLE_EQ(scan_delta(), 2.8e-4f);
    const double ebnd = -1.75e-5, sbnd = 3.5e-5 * 2806;
    EXPECT_NEAR(elev_line(1, 2.5), ebnd, 1e-9);
    EXPECT_NEAR(-scan_angle(1, 1), sbnd, 1e-7);

    // AREA position (11, 21) is instrument line 2, pixel 3.
    float lat = 0, lon = 0;
    to_earth(11, 21, &lat, &lon);
    float want_lat = 0, want_lon = 0;
    ASSERT_EQ(lpoint(static_cast<float>(elev_line(1, 2)), static_cast<float>(scan_angle(1, 3)), &want_lat,
                     &want_lon),
              0);
    EXPECT_FLOAT_EQ(lat, static_cast<float>(want_lat / kRad));
    EXPECT_FLOAT_EQ(lon, static_cast<float>(want_lon / kRad));
    float line = 0, elem = 0;
    to_sat(lat, lon, &line, &elem);
    EXPECT_NEAR(line, 11, 0.01);
    EXPECT_NEAR(elem, 21, 0.01);

    // Nadir (elevation and scan 0) back in AREA positions: 10 x - 9.
    to_sat(0, -75, &line, &elem);
    EXPECT_NEAR(line, 10 * (ebnd / 2.8e-4 + 2.5) - 9, 0.05);
    EXPECT_NEAR(elem, 10 * (sbnd / 2.8e-4 + 1) - 9, 0.05);
}

TEST_F(GvarNav, ImageGridTakesTheDirectoryLinesAsTheyStand)
{
    // Unlike a spin-scan block, no start-scan correction.
    gvarfix::Area a(gvarfix::block());
    a.dir.lcor = 500;
    a.dir.ecor = 700;
    a.dir.startscan = 100;
    a.dir.lres = 8;
    a.dir.eres = 4;
    ASSERT_EQ(AREA_init(&a.area), 0);
    float sl = 0, se = 0;
    AREA_line_elem(1, 2, 2, &sl, &se);
    EXPECT_EQ(sl, 508.0f);
    EXPECT_EQ(se, 704.0f);
}

TEST_F(GvarNav, BlocksNamingNoInstrumentAreRefused)
{
    for (int snd : {0, 3, -1, INT_MIN}) {
        SCOPED_TRACE(snd);
        ASSERT_EQ(install(gvarfix::block(-75.0)), 0);
        captured().clear();
        EXPECT_EQ(install(gvarfix::block(-60.0, snd)), -1);
        EXPECT_TRUE(printed(192, "AREA_init: Invalid GVAR navigation block\n")) << areafix::all_text();
        // No navigation: the transforms write nothing.
        float lat = 5, lon = 6, l = 7, e = 8;
        EXPECT_EQ(AREA_tran(3, &lat, &lon, &l, &e), 0);
        EXPECT_EQ(lat, 5);
        EXPECT_EQ(lon, 6);
        // The instrument of the last good block stays.
        EXPECT_DOUBLE_EQ(elev_delta(), 2.8e-5f);
    }
    MC_area_dir dir{};
    dir.lres = dir.eres = 1;
    MC_area a{};
    a.dir = &dir;
    std::memcpy(a.type, "GVAR", 5);
    EXPECT_EQ(AREA_init(&a), -1);
    EXPECT_TRUE(printed(192, "AREA_init: GVAR navigation block missing\n"));
}

TEST_F(GvarNav, SeriesCountsBeyondTheBlockAreClamped)
{
    MC_nav_gvar b = gvarfix::block(-75.0);
    b.imcact = 0;
    for (int32_t *s : {b.raawds, b.paawds, b.yaawds, b.rmawds, b.pmawds}) {
        s[3] = 40;      // sinusoids
        s[34] = 1000;   // monomials
        for (int i = 4; i < 55; ++i) s[i] = 10;
    }
    b.paawds[3] = -7;
    b.yaawds[34] = INT_MIN;
    ASSERT_EQ(install(b), 0);
    float lat = 0, lon = 0, l = 0, e = 0;
    AREA_tran(3, &lat, &lon, &l, &e);
    EXPECT_NEAR(lon, -75.0, 0.01);
    to_earth(8000, 15000, &lat, &lon);
    EXPECT_TRUE(std::isfinite(lat) && lat != MISSING_F);
}

// ---- the real GOES-8 water vapour image ----

class GvarRealArea : public GvarNav {
protected:
    void SetUp() override
    {
        GvarNav::SetUp();
        file_ = std::string(ZEV_SHARED_DATA) + "/area/cmx3g8_wv_1998.260_0745_mcidas.ara";
        if (FILE *f = std::fopen(file_.c_str(), "rb"))
            std::fclose(f);
        else
            GTEST_SKIP() << "real GVAR AREA file not found: " << file_;
        FLAG_set(14, 51);
        RES_put("grid_domain", "");
        RES_put("output", "");
        SAT_set_tran_sat(1);
        ASSERT_EQ(SAT_read_file(file_.c_str(), &image_), 1) << areafix::all_text();
    }
    void TearDown() override
    {
        std::free(image_.data);
        std::free(image_.colors);
        GvarNav::TearDown();
    }
    std::string file_;
    IMG_report image_{};
};

TEST_F(GvarRealArea, SubPointAndDomain)
{
    // The block: imcact 0x83 (series not applied), reference longitude
    // -13089962 (-1.3089962 rad), imager, nadir 4/3487, 2/3068.
    float lat = 1, lon = 1, l = 0, e = 0;
    EXPECT_EQ(AREA_tran(3, &lat, &lon, &l, &e), 0);
    EXPECT_NEAR(lat, 0.0, 1e-6);
    EXPECT_NEAR(lon, -1.3089962 / kRad, 1e-5);
    EXPECT_NEAR(lon, -75.0, 1e-4);

    const Domain &d = image_.domain;
    EXPECT_EQ(d.proj, 9);
    EXPECT_NEAR(d.plon, -75.0, 1e-4);
    EXPECT_NEAR(d.plat, 0.0, 1e-4);
    EXPECT_EQ(d.nx, 1800);
    EXPECT_EQ(d.ny, 400);
    EXPECT_NEAR(d.dx, 421.643 * 4 * 16e-6, 1e-6);
    EXPECT_NEAR(d.dy, 421.643 * 8 * 28e-6, 1e-6);
    EXPECT_TRUE(printed(M_OUT2, "Image domain: ")) << areafix::all_text();
}

TEST_F(GvarRealArea, PixelsMatchTheGeostationaryProjection)
{
    // With the series off and no attitude the imager's angles are those of
    // PROJ's geostationary projection sweeping along x; x = scan angle x h,
    // y = elevation x h, on the ellipsoid of AEBE2 and the satellite at
    // 42164.365 / 6378.388 equatorial radii:
    //   proj -I -f %.7f +proj=geos +sweep=x +lon_0=-75 +h=35784568.7633
    //        +a=6378137 +b=6356753.3 +no_defs
    // Image line i and element j are satellite line 8 (i - 1) + 3797 and
    // element 4 (j - 1) + 10881.
    struct Row {
        int line, elem;
        double lon, lat;
    };
    const Row rows[] = {
        {1, 1, -114.2820043, 46.4050294},   {1, 1800, -53.1343574, 45.2332258},
        {400, 1, -99.4662700, 9.4964127},   {400, 1800, -60.4523229, 9.4004570},
        {200, 900, -80.0051155, 25.0056639}, {100, 450, -92.5490874, 34.2698471},
        {300, 1500, -66.6227808, 16.9442746},
    };
    for (const Row &r : rows) {
        float sl = 0, se = 0, lat = 0, lon = 0;
        AREA_line_elem(1, static_cast<float>(r.line), static_cast<float>(r.elem), &sl, &se);
        EXPECT_EQ(sl, 8.0f * (r.line - 1) + 3797);
        to_earth(sl, se, &lat, &lon);
        EXPECT_NEAR(lat, r.lat, 2e-4) << r.line << " " << r.elem;
        EXPECT_NEAR(lon, r.lon, 2e-4) << r.line << " " << r.elem;
    }
}

TEST_F(GvarRealArea, EveryPixelComesBack)
{
    int checked = 0;
    for (int line = 1; line <= 400; line += 7)
        for (int elem = 1; elem <= 1800; elem += 13) {
            float sl = 0, se = 0, lat = 0, lon = 0;
            AREA_line_elem(1, static_cast<float>(line), static_cast<float>(elem), &sl, &se);
            to_earth(sl, se, &lat, &lon);
            ASSERT_NE(lat, MISSING_F) << line << " " << elem;
            float bl = 0, be = 0;
            to_sat(lat, lon, &bl, &be);
            ASSERT_NEAR(bl, sl, 0.01) << line << " " << elem;
            ASSERT_NEAR(be, se, 0.01) << line << " " << elem;
            ++checked;
        }
    EXPECT_EQ(checked, 58 * 139);
}

}  // namespace
