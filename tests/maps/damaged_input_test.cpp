// Damaged input for the map readers: map outline files in both forms (text
// records and big-endian binary records) drawn onto a metafile, and the
// plot framework's words of "plot_param".  A reader must stop with a
// message or draw what is sound, never crash, hang or overrun.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../support/mutate.h"
#include "map_fixture.h"
#include "zevgks.h"
#include "zevmap.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "graphics/gks_ws.h"
#include "maps/map.h"
#include "maps/plt_labl.h"
#include "maps/plt_param.h"
#include "maps/plt_tool.h"
#include "maps/cty_read.h"
#include "maps/cty_tool.h"

// Undefined behaviour stops the program, so that a damaged case fails.
extern "C" const char *__ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace fs = std::filesystem;

namespace {

std::string captured;
void capture(M_type, const std::string &text) { captured += text; }

class DamagedMaps : public ::testing::Test {
protected:
    fs::path dir, old_dir;
    void SetUp() override
    {
        RES_reset();
        MESS_reset();
        gks_ws_reset();
        MAP_reset_lists();
        captured.clear();
        MESS_set_writer(capture);
        char tmpl[] = "/tmp/damaged_mapXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        old_dir = fs::current_path();
        fs::current_path(dir);
        RES_put("file_path", dir.c_str());
        gopen_gks(nullptr, 0);
        ASSERT_EQ(gopen_ws(1, "sink.meta", GWS_META), 0);
    }
    void TearDown() override
    {
        if (gchk_graphics()) gclose_ws(1);
        gclose_gks();
        MESS_set_writer(nullptr);
        fs::current_path(old_dir);
        std::error_code ec;
        fs::remove_all(dir, ec);
        MAP_reset_lists();
        RES_reset();
        gks_ws_reset();
    }
    // Draws the file made of `bytes` under `dom`; MAP_map's result.
    int draw(const mutate::Bytes &bytes, Domain dom)
    {
        MAP_setup(&dom);
        {
            std::ofstream out(dir / "m.map", std::ios::binary);
            out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        FILE *f = std::fopen((dir / "m.map").c_str(), "rb");
        EXPECT_NE(f, nullptr);
        if (!f) return -99;
        const int r = MAP_map(f);
        std::fclose(f);
        return r;
    }
};

mutate::Bytes bytes_of(const std::string &s) { return mutate::Bytes(s.begin(), s.end()); }

TEST_F(DamagedMaps, TextAndBinaryOutlineFiles)
{
    const std::string text = "3 12 10 22 20 0\n10 20\n11 21\n12 22\n4 0 0 0 0 0\n-10 170\n-11 -175\n-12 179\n"
                             "-10 170\n2 0 0 0 0 0\n89.9 0\n-89.9 359\n0 0 0 0 0 0\n";
    const std::string binary = maptest::binary_record({{10, 20}, {-11.5f, 21}, {12, 8.25f}}) +
                               maptest::binary_record({{-10, 170}, {-11, -175}, {-12, 179}, {-10, 170}}) +
                               maptest::binary_record({{89.9f, 0}, {-89.9f, 359}}) + maptest::binary_end();
    const Domain domains[] = {
        maptest::world(),
        maptest::domain(1, 39, -97, 51, 41, 2.3f, 2.3f, 60, -100),  // polar stereographic
        maptest::domain(4, 42, -72, 41, 41, 0.8f, 0.8f, 42, -72),    // conic
    };
    ASSERT_EQ(draw(bytes_of(text), domains[0]), 0) << captured;
    ASSERT_EQ(draw(bytes_of(binary), domains[0]), 0) << captured;
    unsigned seed = 1;
    for (const Domain &dom : domains) {
        for (const mutate::Mutant &m : mutate::text(text, seed++, 200)) {
            captured.clear();
            const int r = draw(m.bytes, dom);
            EXPECT_TRUE(r == 0 || r == -1 || r == 1) << m.name;
        }
        // Binary records: the 22-byte header holds the count first.
        for (const mutate::Mutant &m : mutate::binary(bytes_of(binary), 30, seed++, 200)) {
            captured.clear();
            const int r = draw(m.bytes, dom);
            EXPECT_TRUE(r == 0 || r == -1 || r == 1) << m.name;
        }
    }
    // A filled map item reads the same records as polygons.
    MAP_file("m.map:red:f1");
    for (const mutate::Mutant &m : mutate::binary(bytes_of(binary), 30, seed++, 100)) {
        std::ofstream(dir / "m.map", std::ios::binary)
            .write(reinterpret_cast<const char *>(m.bytes.data()), static_cast<std::streamsize>(m.bytes.size()));
        Domain dom = domains[0];
        MAP_setup(&dom);
        MAP_draw(MAP_PASS_PLAIN);
    }
}

// Station files: a few stations of each kind of line, damaged, read record
// by record, searched by identifier and stored for a domain.  Every record
// read holds terminated texts, a latitude within -90..90 and a finite
// longitude and elevation, or the missing value.
TEST_F(DamagedMaps, StationFiles)
{
    const std::string valid = "ADAK_NAS         AK US PADK    7    51.88 -176.65     4 70454 0\n"
                              "ANCHORAGE_INTL   AK US PANC    5*   61.17 -150.00    38 70273 0\n"
                              "NORMAN           OK US KOUN    2**  35.18  -97.44   357 72357 0\n"
                              "OMAHA_VALLEY     NE US KOAX    3 *  41.32  -96.37   350 72558 0\n"
                              "CAPE_TOWN        __ ZA FACT    4    -33.97   18.60    42 68816 1\n";
    Domain dom;
    DOM_init(&dom);
    dom.proj = 2;
    dom.clat = 40;
    dom.clon = -100;
    dom.nx = 41;
    dom.ny = 31;
    dom.dx = dom.dy = 1;
    auto sound = [](const CTY_data &c) -> ::testing::AssertionResult {
        if (strnlen(c.name, sizeof c.name) == sizeof c.name || strnlen(c.id, sizeof c.id) == sizeof c.id ||
            strnlen(c.state, sizeof c.state) == sizeof c.state || strnlen(c.region, sizeof c.region) == sizeof c.region)
            return ::testing::AssertionFailure() << "text unterminated";
        if (c.lat != MISSING_F && !(c.lat >= -90 && c.lat <= 90)) return ::testing::AssertionFailure() << "lat " << c.lat;
        if (!std::isfinite(c.lon) || !std::isfinite(c.el)) return ::testing::AssertionFailure() << c.lon << " " << c.el;
        return ::testing::AssertionSuccess();
    };
    size_t cases = 0;
    unsigned seed = 501;
    std::vector<mutate::Mutant> mutants = mutate::text(valid, seed++, 250);
    for (mutate::Mutant &m : mutate::runs(bytes_of(valid), seed++, 60)) mutants.push_back(std::move(m));
    for (const mutate::Mutant &m : mutants) {
        SCOPED_TRACE(m.name);
        {
            std::ofstream out(dir / "damaged.cty", std::ios::binary);
            out.write(reinterpret_cast<const char *>(m.bytes.data()), static_cast<std::streamsize>(m.bytes.size()));
        }
        const std::string file = (dir / "damaged.cty").string();
        const int fd = CTY_open(file.c_str(), 0, 1);
        ASSERT_GE(fd, 0);
        CTY_data c;
        int records = 0, rc;
        while ((rc = CTY_read(fd, &c)) > 0 && records < 1000) {
            ASSERT_LE(rc, 10);
            ASSERT_TRUE(sound(c)) << "record " << records;
            records++;
        }
        ASSERT_LT(records, 1000);
        CTY_close(fd);
        for (const char *id : {"KOUN", "72357", "CAPE_TOWN", "nothing"}) {
            if (CTY_get(file.c_str(), id, &c)) {
                ASSERT_TRUE(sound(c)) << id;
            }
        }
        CTY_reset_state();
        if (CTY_store(file.c_str(), CTY_STORE_LOC_POS, &dom, 9) > 0) {
            CTY_locate loc{};
            if (CTY_search("KOUN", &loc)) {
                EXPECT_TRUE(std::isfinite(loc.x) && std::isfinite(loc.y));
            }
            CTY_search_loc(35, -97, &loc);
        }
        CTY_reset_state();
        CTY_reset_reader();
        cases++;
    }
    std::printf("station files: %zu damaged copies\n", cases);
    EXPECT_GT(cases, 250u);
}

TEST_F(DamagedMaps, MostNegativeOverlayCount)
{
    // A negative count sets the overlay count to its size, at most the
    // largest count.
    PLT_set_num_overlay(-1000);
    const int most = PLT_get_num_over();
    PLT_set_num_overlay(INT_MIN);
    EXPECT_EQ(PLT_get_num_over(), most);
    PLT_set_num_overlay(-2);
    EXPECT_EQ(PLT_get_num_over(), 2);
    PLT_labels_reset();
}

TEST_F(DamagedMaps, FrameworkPlotParameters)
{
    const std::string valid = "full,fullab,vp_size=2x2+1+0,over=1:3,plt_skip=2,gif=a.gif,TZ=EST:-5,shadow=2,"
                              "min_size=100,loc_pr=2,inv,bar,nolooptitle,lalo=10:10:2:3";
    for (const mutate::Mutant &m : mutate::text(valid, 77, 300)) {
        RES_reset();
        PLT_reset_state();
        PLT_param_reset();
        MAP_reset_lists();
        RES_put("plot_param", std::string(m.bytes.begin(), m.bytes.end()).c_str());
        RES_put("out_file", "gif=x.gif,png=y.png");
        EXPECT_EQ(PLT_param_decode(), 0) << m.name;
        Glim view;
        PLT_get_view_offsets(&view);
    }
    // Panel layouts.
    for (const mutate::Mutant &m : mutate::text("3x2+1+1", 78, 100))
        EXPECT_EQ(PLT_panel_decode(std::string(m.bytes.begin(), m.bytes.end()).c_str()), 0) << m.name;
}

// ---- the map projections given any number ----

Domain map_domain(int proj, float plat, float plon, float tlat1, float tlat2, float clat, float clon, float dx)
{
    Domain d;
    DOM_init(&d);
    d.proj = proj;
    d.plat = plat;
    d.plon = plon;
    d.param[0] = tlat1;
    d.param[1] = tlat2;
    d.clat = clat;
    d.clon = clon;
    d.dx = d.dy = dx;
    d.nx = 41;
    d.ny = 31;
    return d;
}

// Every map projection in the forms its domains take: both hemispheres,
// one and two true latitudes, the sphere and the ellipsoid, tangent and
// angle scans.
std::vector<std::pair<std::string, Domain>> projection_forms()
{
    std::vector<std::pair<std::string, Domain>> forms = {
        {"north polar stereographic", map_domain(1, 90, -105, 60, MISSING_F, 60, -105, 1)},
        {"south polar stereographic", map_domain(1, -90, 0, -60, MISSING_F, -70, 0, 1)},
        {"latitude/longitude", map_domain(2, MISSING_F, MISSING_F, MISSING_F, MISSING_F, 40, -100, 0.5f)},
        {"latitude/longitude on 180", map_domain(2, 0, 180, MISSING_F, MISSING_F, 0, 180, 1)},
        {"Mercator", map_domain(3, 0, -100, MISSING_F, MISSING_F, 20, -100, 1)},
        {"Lambert 25/25", map_domain(4, 25, -95, 25, 25, 35, -95, 1)},
        {"Lambert 30/60", map_domain(4, 90, -100, 30, 60, 40, -100, 1)},
        {"southern Lambert", map_domain(4, -90, 140, -30, -60, -35, 140, 1)},
        {"orthographic", map_domain(5, 40, -100, MISSING_F, MISSING_F, 40, -100, 2)},
        {"polar orthographic", map_domain(5, 90, 0, MISSING_F, MISSING_F, 90, 0, 2)},
        {"Mollweide", map_domain(7, 0, 0, MISSING_F, MISSING_F, 0, 0, 3)},
        {"Mollweide on 180", map_domain(7, 0, 180, MISSING_F, MISSING_F, 0, 180, 3)},
        {"Lambert azimuthal", map_domain(8, 45, -100, MISSING_F, MISSING_F, 45, -100, 2)},
        {"polar Lambert azimuthal", map_domain(8, -90, 0, MISSING_F, MISSING_F, -90, 0, 2)},
        {"satellite view", map_domain(9, 0, -75, MISSING_F, MISSING_F, 0, -75, 2)},
    };
    Domain ell = map_domain(9, 0, -137, 421.64f, MISSING_F, 0, -137, 2);
    ell.ellipse = 1;
    forms.emplace_back("satellite view, ellipsoid", ell);
    Domain angles = map_domain(9, 0, 140.7f, MISSING_F, 1, 0, 140.7f, 2);
    forms.emplace_back("satellite view, scan angles", angles);
    return forms;
}

::testing::AssertionResult placed_or_refused(int r, float a, float b)
{
    if (r == 1 && std::isfinite(a) && std::isfinite(b) && a != MISSING_F && b != MISSING_F)
        return ::testing::AssertionSuccess();
    if (r == 0 && a == MISSING_F && b == MISSING_F) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "result " << r << " with " << a << ", " << b;
}

// Forward and inverse of the installed projection at (u, v): a finite
// point and 1, or -9999 and 0.  Inputs that are no earth point (a latitude
// that is no number or lies past a pole) and plane points that are no
// number always give 0; an inverse that succeeds gives a latitude.
void transform_both_ways(float u, float v)
{
    float x = 0, y = 0;
    const int rf = MAP_tran(u, v, &x, &y);
    EXPECT_TRUE(placed_or_refused(rf, x, y)) << "forward of " << u << ", " << v;
    if (!(std::fabs(u) <= 90.001f) || !std::isfinite(v)) {
        EXPECT_EQ(rf, 0) << "forward of " << u << ", " << v;
    }
    float lat = 0, lon = 0;
    const int ri = MAP_untran(u, v, &lat, &lon);
    EXPECT_TRUE(placed_or_refused(ri, lat, lon)) << "inverse of " << u << ", " << v;
    if (!std::isfinite(u) || !std::isfinite(v)) {
        EXPECT_EQ(ri, 0) << "inverse of " << u << ", " << v;
    }
    if (ri == 1) {
        EXPECT_LE(std::fabs(lat), 90.0f) << "inverse of " << u << ", " << v;
    }
}

// Every projection's forward and inverse on a table of extreme numbers, on
// random bit patterns (any float: NaN, infinities, subnormals) and on
// domains with one number damaged.  A damaged domain is refused with a
// message when no projection can use it, after which every transform gives
// -9999 and 0, until a sound domain is installed again and gives exactly
// what it gave before.
TEST(DamagedProjections, ExtremeNumbersStandingMutation)
{
    MAP_reset_state();
    MESS_reset();
    captured.clear();
    MESS_set_writer(capture);
    const float extremes[] = {0,      1e30f,    -1e30f,  INFINITY, -INFINITY, NAN,    1e19f,     -1e19f,
                              1.8e19f, 90,      -90,     180,      -180,      90.0001f, -90.0001f, 89.99999f,
                              540,    -540,     3.4e38f, -3.4e38f, 1e-30f,    -1e-45f, 63.7122f,  -255};
    std::mt19937 rng(mutate::shifted(88));
    std::vector<float> random(400);
    for (float &f : random) {
        const uint32_t bits = static_cast<uint32_t>(rng());
        std::memcpy(&f, &bits, sizeof f);
    }
    const float damage[] = {NAN, INFINITY, -INFINITY, 1e30f, -1e30f, 1e19f, -1e19f};
    size_t count = 0;
    for (auto &[name, sound] : projection_forms()) {
        SCOPED_TRACE(name);
        Domain d = sound;
        ASSERT_EQ(MAP_domain(&d), 0);
        ASSERT_TRUE(captured.empty()) << captured;
        MAP_limits lim;
        MAP_get_limits(&lim);
        EXPECT_TRUE(std::isfinite(lim.x_min) && std::isfinite(lim.x_max) && std::isfinite(lim.y_min) &&
                    std::isfinite(lim.y_max));
        // The poles and the antimeridian are earth points like any other.
        float ref_x = 0, ref_y = 0;
        for (float lat : {90.0f, -90.0f, 0.0f})
            for (float lon : {180.0f, -180.0f, 0.0f}) {
                float x = 0, y = 0;
                const int r = MAP_tran(lat, lon, &x, &y);
                EXPECT_TRUE(placed_or_refused(r, x, y)) << lat << ", " << lon;
            }
        const int ref_r = MAP_tran(sound.clat, sound.clon + 1, &ref_x, &ref_y);
        for (float u : extremes)
            for (float v : extremes) transform_both_ways(u, v);
        for (size_t i = 0; i + 1 < random.size(); i += 2) transform_both_ways(random[i], random[i + 1]);
        count += std::size(extremes) * std::size(extremes) + random.size() / 2;

        // One number of the domain damaged.
        for (int field = 0; field < 9; ++field)
            for (float bad : damage) {
                Domain m = sound;
                float *fields[] = {&m.plat, &m.plon, &m.param[0], &m.param[1], &m.param[2],
                                   &m.clat, &m.clon, &m.dx,       &m.dy};
                *fields[field] = bad;
                SCOPED_TRACE("field " + std::to_string(field) + " = " + std::to_string(bad));
                captured.clear();
                const int r = MAP_domain(&m);
                // Numbers that are none, and centres, origins and spacings
                // far beyond any earth, are refused.
                if (!std::isfinite(bad) || (field != 2 && field != 3 && field != 4) ||
                    (field == 2 && (sound.proj == 1 || sound.proj == 4))) {
                    EXPECT_EQ(r, -1);
                }
                EXPECT_TRUE(r == 0 || r == -1);
                if (r == -1) {
                    EXPECT_NE(captured.find("MAP_domain: Invalid map domain"), std::string::npos) << captured;
                    EXPECT_EQ(MAP_get_proj(), sound.proj);
                    MAP_get_limits(&lim);
                    EXPECT_EQ(lim.x_min, MISSING_F);
                    EXPECT_EQ(lim.y_max, MISSING_F);
                    float x = 1, y = 1;
                    EXPECT_EQ(MAP_tran(sound.clat, sound.clon, &x, &y), 0);
                    EXPECT_EQ(x, MISSING_F);
                    EXPECT_EQ(MAP_untran(0, 0, &x, &y), 0);
                    EXPECT_EQ(y, MISSING_F);
                }
                for (float u : {0.0f, 45.0f, -89.0f, 1e30f, NAN})
                    for (float v : {0.0f, -100.0f, 179.9f, -1e30f, INFINITY}) transform_both_ways(u, v);
                // Installing the same domain again says nothing more.
                captured.clear();
                EXPECT_EQ(MAP_domain(&m), r);
                EXPECT_TRUE(captured.empty()) << captured;
                // The sound domain again: the same numbers as before.
                Domain again = sound;
                ASSERT_EQ(MAP_domain(&again), 0);
                float x = 0, y = 0;
                EXPECT_EQ(MAP_tran(sound.clat, sound.clon + 1, &x, &y), ref_r);
                EXPECT_EQ(x, ref_x);
                EXPECT_EQ(y, ref_y);
                count += 26;
            }
        // Sizes with no int beyond them leave a window, never an overflow.
        for (int n : {INT_MIN, INT_MAX, 0, -1}) {
            Domain m = sound;
            m.nx = m.ny = n;
            EXPECT_EQ(MAP_domain(&m), 0);
        }
    }
    std::printf("projections: %zu transforms and damaged domains\n", count);
    MESS_set_writer(nullptr);
    MAP_reset_state();
}

}  // namespace
