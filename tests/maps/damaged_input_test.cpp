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
#include <string>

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

}  // namespace
