// GRIB parameter naming: renumbering and units, descriptions of ensemble
// and probability products, long unit names.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "core/var_intern.h"
#include "core/var_tool.h"
#include "gridfile/grib_intern.h"
#include "maps/plt_labl.h"
#include "grid_fixture.h"
#include "../support/peer_tool.h"

using namespace gridfix;

namespace {

class GribName : public ::testing::Test {
protected:
    Grid g;
    void SetUp() override
    {
        GRIB_reset();
        var_state_reset();
        MESS_reset();
        messages().clear();
        MESS_set_writer(capture);
        PLT_set_label_type(0);
        RES_put("file_path", ZEV_ETC_DIR);
    }
    void TearDown() override
    {
        GRIB_reset();
        var_state_reset();
        MESS_set_writer(nullptr);
        RES_put("file_path", "");
    }
    void field(int source, int version, int var, int ltype = 100, int level = 500, const char *units = "")
    {
        g.r.source = source;
        g.r.version = version;
        g.r.var = var;
        g.r.ltype = ltype;
        g.r.level = level;
        g.r.time = 0;
        std::snprintf(g.r.units, sizeof g.r.units, "%s", units);
    }
};

TEST_F(GribName, UnitsAndRenumbering)
{
    struct Case {
        int source, version, param;
        int var;
        const char *units;
        int ltype, level;
        const char *warning;
    } cases[] = {
        // ECMWF table 128, whatever the edition.
        {98, 1, 167, 11, "K", 105, 2, ""},
        {98, 0, 130, 11, "K", 100, 500, ""},
        {98, 1, 151, 1, "Pa", 102, 500, ""},
        {98, 1, 164, 71, "%", 200, 0, ""},
        {98, 1, 165, 33, "m/s", 105, 10, ""},
        {98, 1, 172, 81, "", 100, 500, ""},
        {98, 1, 228, 61, "m", 100, 500, ""},
        {98, 1, 133, 133, "", 100, 500, "Invalid GRIB variable: 133\n"},
        // ECMWF parameters of the WMO range.
        {98, 1, 11, 11, "K", 100, 500, ""},
        {98, 0, 11, 11, "", 100, 500, ""},
        // Edition 0.
        {7, 0, 2, 7, "10 m", 100, 500, ""},
        {7, 0, 12, 51, ".1 g/kg", 100, 500, ""},
        {7, 0, 64, 100, ".5 m", 100, 500, ""},
        {7, 0, 76, 108, "s", 100, 500, ""},
        {7, 0, 9, 9, "", 100, 500, "Invalid GRIB variable: 9\n"},
        // Edition 1, by the last three digits.
        {7, 1, 11, 11, "K", 100, 500, ""},
        {7, 1, 19300011, 19300011, "K", 100, 500, ""},
        {7, 1, 500, 500, "-", 100, 500, ""},
        {7, 1, 21, 21, "Dbz", 100, 500, ""},
        {7, 1, 1491, 1491, "dBZ", 100, 500, ""},
        {7, 1, 130, 130, "Pa", 100, 500, ""},
        {7, 1, 191, 191, "", 100, 500, ""},
        {7, 1, 208, 208, "kg-m/m^2-s", 100, 500, ""},
        {7, 1, 571, 571, "deg", 100, 500, ""},
        // Edition 2: no units here.
        {7, 2, 11, 11, "", 100, 500, ""},
    };
    for (const Case &c : cases) {
        messages().clear();
        field(c.source, c.version, c.param, 100, 500, "stale");
        EXPECT_EQ(GRIB_units(&g.r), 0);
        const std::string id = std::to_string(c.source) + "/" + std::to_string(c.version) + "/" + std::to_string(c.param);
        EXPECT_EQ(g.r.var, c.var) << id;
        EXPECT_STREQ(g.r.units, c.units) << id;
        EXPECT_EQ(g.r.ltype, c.ltype) << id;
        EXPECT_EQ(g.r.level, c.level) << id;
        if (*c.warning) {
            ASSERT_EQ(messages().size(), 1u) << id;
            EXPECT_EQ(messages()[0].type, 64);
            EXPECT_EQ(messages()[0].text, c.warning);
        } else {
            EXPECT_EQ(all_messages(), "") << id;
        }
    }
}

TEST_F(GribName, PlainFieldDescription)
{
    field(7, 1, 11, 100, 500, "K");
    EXPECT_EQ(GRIB_set_var(&g.r), 0);
    EXPECT_EQ(g.r.var, 11);
    EXPECT_STREQ(g.r.info, "500 mb Temperature (K)");
    EXPECT_STREQ(g.r.units, "K");
}

TEST_F(GribName, EnsembleMembersAndStatistics)
{
    struct Case {
        int type, id, prod;
        int var;
        const char *info;
    } cases[] = {
        {3, 2, 1, 19342007, "500 mb Ens[+2] Geopotential height (gpm)"},
        {1, 0, 1, 19300007, "500 mb Ens[0] Geopotential height (gpm)"},
        {2, 3, 1, 19323007, "500 mb Ens[-3] Geopotential height (gpm)"},
        {4, 1, 1, 19361007, "500 mb Ens[c1] Geopotential height (gpm)"},
        {5, 1, 1, 19381007, "500 mb Ens[w1] Geopotential height (gpm)"},
        // Types the extension does not list are named with their type;
        // type 0 has codes of its own, from member 20 too (member 20 took
        // the control member 0's code, 82 the cluster member 2's).
        {0, 3, 1, 19283007, "500 mb Ens[t0:3] Geopotential height (gpm)"},
        {0, 20, 1, 1600020007, "500 mb Ens[t0:20] Geopotential height (gpm)"},
        {0, 82, 1, 1600082007, "500 mb Ens[t0:82] Geopotential height (gpm)"},
        {6, 1, 1, 19401007, "500 mb Ens[t6:1] Geopotential height (gpm)"},
        // Types 6-35 keep those codes for members 0-19; the others have a
        // range of their own (type 48 member 19 and type 44 member 99 took
        // one code, 20259007; type 36 member 0 that of edition 2
        // parameter 20-0-7).
        {48, 19, 1, 1702019007, "500 mb Ens[t48:19] Geopotential height (gpm)"},
        {44, 99, 1, 1698099007, "500 mb Ens[t44:99] Geopotential height (gpm)"},
        {36, 0, 1, 1690000007, "500 mb Ens[t36:0] Geopotential height (gpm)"},
        {6, 20, 1, 1660020007, "500 mb Ens[t6:20] Geopotential height (gpm)"},
        {255, 255, 1, 1909255007, "500 mb Ens[t255:255] Geopotential height (gpm)"},
        {1, 0, 2, 19000007, "500 mb Ens mean Geopotential height (gpm)"},
        {1, 0, 11, 19001007, "500 mb Ens std dev Geopotential height (gpm)"},
        {1, 0, 12, 19001007, "500 mb Ens std dev Geopotential height (gpm)"},
    };
    for (const Case &c : cases) {
        GRIB_decoder &d = GRIB_dec();
        d.ens = 1;
        d.ens_type = c.type;
        d.ens_id = c.id;
        d.ens_prod = c.prod;
        field(7, 1, 7, 100, 500, "gpm");
        EXPECT_EQ(GRIB_set_var(&g.r), 0);
        EXPECT_EQ(g.r.var, c.var) << c.info;
        EXPECT_STREQ(g.r.info, c.info);
        EXPECT_STREQ(g.r.units, "gpm");
    }
}

// Ensemble products of a parameter no table names keep its own number: an
// offset would make its last three digits name a parameter of the list.
TEST_F(GribName, EnsemblesOfUnnamedParametersKeepTheirNumber)
{
    struct Case {
        int edition, a, b, c;
        int prod;
        const char *info;
    } cases[] = {
        {2, 0, 19, 223, 1, "500 mb Ens[+2] Unknown param 0-19-223"},
        {2, 0, 19, 223, 2, "500 mb Ens mean Unknown param 0-19-223"},
        {2, 0, 0, 200, 11, "500 mb Ens std dev Unknown param 0-0-200"},
        {1, 98, 128, 133, 1, "500 mb Ens[+2] Unknown GRIB1 param 98-128-133"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.info);
        GRIB_decoder &d = GRIB_dec();
        d.ens = 1;
        d.ens_type = 3;
        d.ens_id = 2;
        d.ens_prod = c.prod;
        d.unknown_edition = c.edition;
        d.unknown_disc = c.a;
        d.unknown_cat = c.b;
        d.unknown_num = c.c;
        const int var = (c.edition == 1 ? VAR_GRIB1_UNKNOWN : 0) + c.a * 1000000 + c.b * 1000 + c.c;
        field(c.a, c.edition, var);
        EXPECT_EQ(GRIB_set_var(&g.r), 0);
        EXPECT_EQ(g.r.var, var);
        EXPECT_STREQ(g.r.info, c.info);
    }
}

TEST_F(GribName, Probabilities)
{
    // float2int packs 0.25 as 950, 1 as 10 and -2 as -20 (5020 as a limit).
    struct Case {
        int var, type;
        float low, up;
        const char *units;
        int code;
        const char *info;
    } cases[] = {
        {191, 1, 0.25f, 9.0f, "", 1910611950, "Surface Ens prob (%) Total precipitation below 0.25"},
        {191, 1, 0.25f, 9.0f, "kg/m^2", 1910611950, "Surface Ens prob (%) Total precipitation below 0.25 kg/m^2"},
        {192, 2, 0.25f, 1.0f, "", 1920612010, "Surface Ens norm prob (%) Total precipitation above 1.00"},
        {191, 3, 0.25f, 1.0f, "", 1910613950, "Surface Ens prob (%) Total precipitation in 0.25-1.00"},
        {191, 4, -2.0f, 1.0f, "", 1910619020, "Surface Prob (%) Total precipitation below -2.00"},
        {191, 7, 1.0f, 9.0f, "", 1910617010, "Surface Prob (%) Total precipitation above 1.00"},
        {191, 8, 9.0f, 0.25f, "", 1910618950, "Surface Prob (%) Total precipitation below 0.25"},
        {191, 9, 1.0f, 1.0f, "", 1910619000, "Surface Prob (%) Total precipitation"},
    };
    for (const Case &c : cases) {
        GRIB_decoder &d = GRIB_dec();
        d.ens = 1;
        d.ens_prod = 0;
        d.ens_prob_var = 61;
        d.ens_prob_type = c.type;
        d.ens_prob_low = c.low;
        d.ens_prob_up = c.up;
        field(7, 1, c.var, 1, 0, c.units);
        EXPECT_EQ(GRIB_set_var(&g.r), 0);
        EXPECT_EQ(g.r.var, c.code) << c.info;
        EXPECT_STREQ(g.r.info, c.info);
        EXPECT_STREQ(g.r.units, "%");
    }
}

// A probability about a parameter of four digits or more has no room in
// the number: the field keeps 191 or 192.
TEST_F(GribName, ProbabilityOfALargeParameterKeepsItsNumber)
{
    for (int prob_var : {1000, 30000, -5}) {
        GRIB_decoder &d = GRIB_dec();
        d.ens = 1;
        d.ens_prod = 0;
        d.ens_prob_var = prob_var;
        d.ens_prob_type = 2;
        d.ens_prob_up = 0.5f;
        field(7, 2, 192, 1, 0, "");
        EXPECT_EQ(GRIB_set_var(&g.r), 0);
        EXPECT_EQ(g.r.var, 192) << prob_var;
        EXPECT_STREQ(g.r.units, "%");
        EXPECT_NE(std::strstr(g.r.info, "Ens norm prob (%) "), nullptr) << g.r.info;
        EXPECT_NE(std::strstr(g.r.info, " above 0.50"), nullptr) << g.r.info;
    }
}

TEST_F(GribName, LongTextsAreCutToTheirFields)
{
    GRIB_decoder &d = GRIB_dec();
    d.ens = 1;
    d.ens_prod = 0;
    d.ens_prob_var = 61;
    d.ens_prob_type = 6;
    d.ens_prob_low = -123456.0f;
    d.ens_prob_up = 123456.0f;
    field(7, 1, 191, 101, 500400, "kg/m^2");
    EXPECT_EQ(GRIB_set_var(&g.r), 0);
    EXPECT_EQ(std::strlen(g.r.info), sizeof g.r.info - 1);
    EXPECT_NE(std::strstr(g.r.info, "Prob (%) Total precipitation in -123456.00-"), nullptr) << g.r.info;
}

TEST_F(GribName, LongUnitNames)
{
    EXPECT_STREQ(GRIB_cdf_units(1), "hectopascals");
    EXPECT_STREQ(GRIB_cdf_units(15), "celsius");
    EXPECT_STREQ(GRIB_cdf_units(102), "geopotential meters");
    EXPECT_STREQ(GRIB_cdf_units(175), "degrees");
    EXPECT_EQ(GRIB_cdf_units(3), nullptr);
    EXPECT_EQ(GRIB_cdf_units(-9999), nullptr);
}

// Fields made with grib_set from the small ECMWF samples, read through the
// grid-file interface: each is labelled with what ecCodes names it (or,
// where ecCodes names nothing, the neutral name or the parameter's name in
// its own centre's table) and with WMO's units.  ecCodes' view, from
//   grib_set -s KEYS regular_latlon_surface.grib1 out.grib1
//   grib_ls -p centre,table2Version,indicatorOfParameter,shortName,name,units out.grib1
// (and the same keys of edition 2 with discipline and category):
//   ecmf 128 180 ewss "Eastward turbulent surface stress"
//   ecmf 128 181 nsss "Northward turbulent surface stress"
//   kwbc 2 50 vcurr "V-component of current" m s**-1
//   kwbc 2 76 cwat "Cloud water" kg m**-2
//   kwbc 2 77 bli "Best lifted index (to 500 hPa)" K
//   kwbc 2 177 unknown (NCEP's table 2: east longitude, 0-360, in degrees)
//   kwbc 129 212 (ecCodes takes ECMWF's table 129; NCEP's 129 has
//     composite reflectivity there)
//   ecmf 0 0 191, ecmf 0 0 192 unknown
class GribNamedFiles : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        GRIB_reset();
        var_state_reset();
        PLT_set_label_type(0);
        RES_put("file_path", ZEV_ETC_DIR);
    }
    void TearDown() override
    {
        var_state_reset();
        RES_put("file_path", "");
        GridTest::TearDown();
    }
};

TEST_F(GribNamedFiles, ParametersNamedAsTheirTablesName)
{
    const std::string shared = ZEV_SHARED_DATA;
    const std::string ed1 = shared + "/grib1/regular_latlon_surface.grib1";
    const std::string ed2 = shared + "/grib2/regular_latlon_surface.grib2";
    if (!fs::exists(ed1) || !fs::exists(ed2)) GTEST_SKIP() << "shared data missing: " << ed1;
    if (!peer::tool("grib_set")) GTEST_SKIP() << "grib_set not installed";
    struct Case {
        const char *keys;
        bool edition2;
        const char *name;    // the variable text in the field's label
        const char *units;
    } cases[] = {
        {"indicatorOfParameter=180", false, "Eastward turbulent surface stress", "N-s/m^2"},
        {"indicatorOfParameter=181", false, "Northward turbulent surface stress", "N-s/m^2"},
        {"centre=7,table2Version=2,indicatorOfParameter=50", false, "v-component of current", "m/s"},
        {"centre=7,table2Version=2,indicatorOfParameter=76", false, "Cloud water", "kg/m^2"},
        {"centre=7,table2Version=2,indicatorOfParameter=77", false, "Best lifted index (to 500 hPa)", "K"},
        {"centre=7,table2Version=2,indicatorOfParameter=177", false, "East longitude (0-360)", "deg"},
        {"centre=7,table2Version=129,indicatorOfParameter=212", false, "Composite reflectivity", "dBZ"},
        // Without an ensemble extension 191 and 192 are no probabilities:
        // the names of NCEP's own table; rows without a name are neutral.
        {"centre=7,table2Version=2,indicatorOfParameter=191", false, "Probability from ensemble", ""},
        {"centre=7,table2Version=3,indicatorOfParameter=192", false, "Probability from ensemble normalized to climate", ""},
        {"centre=7,table2Version=2,indicatorOfParameter=255", false, "Unknown GRIB1 param 7-2-255", ""},
        {"centre=7,table2Version=3,indicatorOfParameter=255", false, "Unknown GRIB1 param 7-3-255", ""},
        {"centre=98,table2Version=128,indicatorOfParameter=100", false, "Unknown GRIB1 param 98-128-100", ""},
        {"centre=98,table2Version=128,indicatorOfParameter=255", false, "Unknown GRIB1 param 98-128-255", ""},
        {"centre=98,discipline=0,parameterCategory=0,parameterNumber=191", true, "Unknown param 0-0-191", ""},
        {"centre=98,discipline=0,parameterCategory=0,parameterNumber=192", true, "Unknown param 0-0-192", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        const std::string out = path("made.grib");
        const std::string cmd = std::string("grib_set -s ") + c.keys + " " + (c.edition2 ? ed2 : ed1) + " " + out;
        ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0);
        int type = GRD_GRIB;
        const int fd = GRD_open(out.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        GRD_info info{};
        ASSERT_EQ(GRD_getinfo(fd, &info), 0);
        Grid g;
        int num = 0;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0) << all_messages();
        GRD_close(fd);
        const std::string label = g.r.info;
        const std::string want = std::string(c.name) + (*c.units ? std::string(" (") + c.units + ")" : "");
        EXPECT_EQ(label.substr(label.size() >= want.size() ? label.size() - want.size() : 0), want) << label;
        EXPECT_STREQ(g.r.units, c.units);
        // No product of an ensemble or a probability is read into it.
        EXPECT_EQ(label.find("Ens"), std::string::npos) << label;
        EXPECT_EQ(label.find("prob"), std::string::npos) << label;
        EXPECT_EQ(label.find("Prob (%)"), std::string::npos) << label;
        // No "vNNN" for a number without a row.
        for (size_t at = label.find(" v"); at != std::string::npos; at = label.find(" v", at + 1)) {
            EXPECT_FALSE(at + 2 < label.size() && std::isdigit(static_cast<unsigned char>(label[at + 2]))) << label;
        }
        if (std::strncmp(c.name, "Unknown GRIB1", 13) == 0) {
            int ed = 0, a1 = 0, b1 = 0, n1 = 0;
            EXPECT_EQ(VAR_unknown_code(g.r.var, &ed, &a1, &b1, &n1), 1) << g.r.var;
            EXPECT_EQ(ed, 1);
        } else if (!c.edition2) {
            EXPECT_LT(g.r.var, 1000) << "a probability code";
        }
        int edition = 0, a = 0, b = 0, n = 0;
        if (c.edition2) {
            EXPECT_EQ(VAR_unknown_code(g.r.var, &edition, &a, &b, &n), 1) << g.r.var;
            EXPECT_EQ(edition, 2);
            EXPECT_EQ(n, g.r.var % 1000);
        }
    }
}

}  // namespace
