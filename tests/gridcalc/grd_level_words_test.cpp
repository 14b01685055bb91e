// Level words of the calculator's requests ("file+time:level:variable")
// as people type them, on the shared GFS file and on netCDF files in the
// forms users bring: each finds the field of its own level, with
// ecCodes' or ncdump's values, or finds nothing, with a message, and a
// command given it writes nothing.  A word never lets a request take the
// first record, another level's field or a field of another level type;
// the key each record's label prints finds that record.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "grd_files_fixture.h"
#include "../gridfile/ncdump_fixture.h"
#include "../support/peer_tool.h"

using namespace gridcalc_test;

namespace {

const std::string kGfs = std::string(ZEV_SHARED_DATA) + "/grib2/gfs.t12z.pgrbf120.2p5deg.grib2";
constexpr int kGfsPoints = 144 * 73;

int run(std::vector<std::string> w)
{
    std::vector<char *> argv;
    for (std::string &s : w) argv.push_back(s.data());
    return GRD_math_command(static_cast<int>(argv.size()), argv.data());
}

// What a word finds: the record of that number, or nothing with one of
// the two messages (a word that names no level; a level the file lacks).
constexpr int kNoLevel = -1, kNotFound = -2;

class LevelWords : public GridFileTest {
protected:
    void SetUp() override
    {
        GridFileTest::SetUp();
        unsetenv("GRIDVAR");
        RES_put("file_path", ZEV_ETC_DIR);  // the variable list
        FLAG_set(FLAG_FILE_PARAM, 1);
    }
    bool tools(std::initializer_list<const char *> names)
    {
        for (const char *t : names)
            if (!peer::tool(t)) return false;
        return true;
    }
    void sh(const std::string &cmd)
    {
        ASSERT_EQ(std::system(("cd " + dir.string() + " && (" + cmd + ") >/dev/null 2>&1").c_str()), 0) << cmd;
    }
    // The calculator's reader for "<file><request>".
    int request(const std::string &file, const std::string &req, Grid &g)
    {
        messages().clear();
        GRD_info info{};
        int type = 0;
        return GRD_read_file((file + req).c_str(), &g.r, &info, &type);
    }
    // A word that finds nothing: no grid, the message `why`, and a command
    // given the same request fails and writes nothing.
    void expect_nothing(const std::string &file, const std::string &req, int why, const std::string &what)
    {
        Grid g;
        EXPECT_NE(request(file, req, g), 1) << what << ": found " << g.r.info;
        const char *text = why == kNoLevel ? "has no level code: no field is found at it" : "Grid not found in file";
        EXPECT_NE(all_messages().find(text), std::string::npos) << what << ": " << all_messages();
        messages().clear();
        EXPECT_EQ(run({"unit", file + req, "K", "=", "out.grd"}), 0) << what;
        EXPECT_FALSE(fs::exists(path("out.grd"))) << what;
    }
    // ecCodes' values of message `count` (from 1) of the GFS file, and its
    // description.
    std::vector<float> gfs_values(int count, std::string *about)
    {
        const std::string sel = " -w count=" + std::to_string(count) + " " + kGfs;
        *about = ncdump::run("grib_get -p shortName,typeOfLevel,level" + sel);
        while (!about->empty() && about->back() == '\n') about->pop_back();
        return grib_data_values("grib_get_data -m -9999 -F %.10g" + sel);
    }
};

// A file of "temp" on 2 by 3 points, 6 hours after its reference, on the
// vertical dimension `dim` with the coordinate attributes `atts` and
// values `values`.  Field f holds 100 * (f + 1) + the point number.
std::string axis_cdl(const std::string &dim, int n, const std::string &atts, const std::string &values)
{
    std::string data;
    for (int f = 0; f < n; ++f)
        for (int p = 1; p <= 6; ++p) data += (data.empty() ? "" : ", ") + std::to_string(100 * (f + 1) + p);
    return "netcdf d {\ndimensions:\n time = 1 ;\n " + dim + " = " + std::to_string(n) +
           " ;\n lat = 2 ;\n lon = 3 ;\nvariables:\n"
           " double time(time) ;\n  time:units = \"hours since 2020-06-01\" ;\n  time:standard_name = \"time\" ;\n"
           " double " + dim + "(" + dim + ") ;\n" + atts +
           " float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n float lon(lon) ;\n"
           "  lon:units = \"degrees_east\" ;\n float temp(time, " + dim + ", lat, lon) ;\n  temp:units = \"K\" ;\n"
           "data:\n time = 6 ;\n " + dim + " = " + values + " ;\n lat = 10, 20 ;\n lon = 0, 10, 20 ;\n temp = " +
           data + " ;\n}\n";
}

}  // namespace

// Words on the GFS file, each with the message ecCodes counts it as (from
// 1; 0: none): pressures in every unit with and without 'p', pasted with
// blanks, heights, depths, sigma levels and layers, PV surfaces, keywords
// and the keys the records' labels print.  Before, "p850kPa" gave the 850
// mb field, "p1e3Pa" the 1000 mb field, " 850", "nan" and "inf" the first
// record, "10-0x" and "10-0cm_bg" the 10 mb field, "2.5m_ag" the 2 m field.
TEST_F(LevelWords, GfsWordsFindTheirFieldOrNothing)
{
    if (!tools({"grib_get", "grib_get_data"})) GTEST_SKIP() << "ecCodes not installed";
    if (!fs::exists(kGfs)) GTEST_SKIP() << "shared GRIB data not present: " << kGfs;
    const struct Case {
        const char *word, *var;
        int count;            // the message found, from 1; or kNoLevel, kNotFound
        const char *about;    // what ecCodes says the message is
    } cases[] = {
        // Pressures in every unit, with and without 'p'.
        {"850", "t", 157, "t isobaricInhPa 850"},          {"p850", "t", 157, "t isobaricInhPa 850"},
        {"850mb", "t", 157, "t isobaricInhPa 850"},        {"850hPa", "t", 157, "t isobaricInhPa 850"},
        {"p850hPa", "t", 157, "t isobaricInhPa 850"},      {"85kPa", "t", 157, "t isobaricInhPa 850"},
        {"p85kPa", "t", 157, "t isobaricInhPa 850"},       {"0.85bar", "t", 157, "t isobaricInhPa 850"},
        {"p0.85bar", "t", 157, "t isobaricInhPa 850"},     {"85000Pa", "t", 157, "t isobaricInhPa 850"},
        {"8.5dbar", "t", 157, "t isobaricInhPa 850"},      {"850millibars", "t", 157, "t isobaricInhPa 850"},
        {"85000N/m2", "t", 157, "t isobaricInhPa 850"},    {"0.0085hbar", "t", 157, "t isobaricInhPa 850"},
        {"p1e3Pa", "t", 2, "t isobaricInhPa 10"},          {"1e3", "t", 197, "t isobaricInhPa 1000"},
        {"p1e3", "t", 197, "t isobaricInhPa 1000"},        {"1.0e3mb", "t", 197, "t isobaricInhPa 1000"},
        {"p850kPa", "t", kNotFound, ""},                   {"p0.4kPa", "t", kNotFound, ""},
        {"p0.4dbar", "t", kNotFound, ""},                  {"p1e3bar", "t", kNotFound, ""},
        {"p1000atm", "t", kNotFound, ""},                  {"1atm", "t", kNotFound, ""},
        {"000000000000000000000000000000", "t", kNotFound, ""},
        // Words that are no unit, no number, no level.
        {"p1e3x", "t", kNoLevel, ""},     {"p850hpaa", "t", kNoLevel, ""}, {"850xyz", "t", kNoLevel, ""},
        {"p850m", "t", kNoLevel, ""},     {"p", "t", kNotFound, ""},        {"pxyz", "t", kNoLevel, ""},
        {"nan", "t", kNoLevel, ""},       {"inf", "t", kNoLevel, ""},      {"-inf", "t", kNoLevel, ""},
        {"sfcxyz", "t", kNoLevel, ""},    {"12.5psi", "t", kNoLevel, ""},  {"-5", "t", kNoLevel, ""},
        // Blanks around a word are no part of it.
        {" 850", "t", 157, "t isobaricInhPa 850"},         {"850 ", "t", 157, "t isobaricInhPa 850"},
        {"  p850  ", "t", 157, "t isobaricInhPa 850"},
        // Layers with and without units.
        {"10-0cm_bg", "t", 207, "t depthBelowLandLayer 0"}, {"40-10cm_bg", "t", 209, "t depthBelowLandLayer 0"},
        {"100-40cm_bg", "t", 211, "t depthBelowLandLayer 0"}, {"200-100cm_bg", "t", 213, "t depthBelowLandLayer 1"},
        {"10-0x", "t", kNoLevel, ""},     {"500-0q", "t", kNoLevel, ""},   {"sfc-500", "t", kNoLevel, ""},
        {"500mb-1000m", "t", kNoLevel, ""}, {"0-10cm_bg", "t", kNotFound, ""},
        {"0-30mb_ag", "t", 304, "t pressureFromGroundLayer 3000"},
        {"1.00-0.33sig", "rh", 313, "r sigmaLayer 0"},      {"1.00-0.44sig", "rh", 314, "r sigmaLayer 0"},
        {"0.94-0.72sig", "rh", 315, "r sigmaLayer 1"},      {"0.72-0.44sig", "rh", 316, "r sigmaLayer 0"},
        {"0.995-1.0sig", "rh", kNoLevel, ""},              {"1000-500", "t", kNotFound, ""},
        // Heights, sigma, PV surfaces.
        {"2m_ag", "t", 217, "2t heightAboveGround 2"},     {"a2", "t", 217, "2t heightAboveGround 2"},
        {"2.0m_ag", "t", 217, "2t heightAboveGround 2"},   {"2.5m_ag", "t", kNoLevel, ""},
        {"1829m", "t", 291, "t heightAboveSea 1829"},      {"h1829", "t", 291, "t heightAboveSea 1829"},
        {"0.995sig", "t", 317, "t sigma 1"},               {"s0.995", "t", 317, "t sigma 1"},
        {"0.99sig", "t", kNotFound, ""},                   {"0.99555sig", "t", kNoLevel, ""},
        {"2*10^-6Km2/kgs", "t", 329, "t potentialVorticity 2"},
        {"2*10^-6 Km2/kgs", "t", 329, "t potentialVorticity 2"}, {"2pv", "t", 329, "t potentialVorticity 2"},
        {"-2*10^-6Km2/kgs", "t", 335, "t potentialVorticity 2147486"},
        // Keywords and keys.
        {"sfc", "t", 206, "t surface 0"}, {"SFC", "t", 206, "t surface 0"}, {"trop", "t", 281, "t tropopause 0"},
        {"mwnd", "t", 290, "t maxWind 0"}, {"msl", "prmsl", 339, "prmsl meanSea 0"},
        {"sl", "prmsl", 339, "prmsl meanSea 0"}, {"lcld_top", "t", 262, "t lowCloudTop 0"},
        {"top", "t", kNotFound, ""},      {"cld_bot", "t", kNotFound, ""}, {"seq3", "t", kNotFound, ""},
    };
    for (const Case &c : cases) {
        const std::string req = std::string("+120:") + c.word + ":" + c.var;
        const std::string what = "\"" + req + "\"";
        if (c.count < 0) {
            expect_nothing(kGfs, req, c.count, what);
            continue;
        }
        Grid g;
        ASSERT_EQ(request(kGfs, req, g), 1) << what << all_messages();
        EXPECT_EQ(all_messages().find("has no level code"), std::string::npos) << what << all_messages();
        std::string about;
        const std::vector<float> peer = gfs_values(c.count, &about);
        EXPECT_EQ(about, c.about) << what;
        ASSERT_EQ(peer.size(), static_cast<size_t>(kGfsPoints)) << what;
        int unequal = 0;
        for (int i = 0; i < kGfsPoints; ++i) unequal += std::fabs(g.at(i) - peer[static_cast<size_t>(i)]) > 1e-3f;
        EXPECT_EQ(unequal, 0) << what << ": " << g.r.info;
        // A command given the word writes that field.
        if (c.var != std::string("t")) continue;
        ASSERT_EQ(run({"unit", kGfs + req, "K", "=", "out.grd"}), 1) << what << all_messages();
        Grid out;
        ASSERT_EQ(read_record("out.grd", 0, &out.r), 0) << what;
        EXPECT_EQ(out.r.level, g.r.level) << what;
        EXPECT_EQ(out.at(500), g.at(500)) << what;
        fs::remove(path("out.grd"));
    }
}

// Every record of the GFS file is found by the key its own label prints,
// time, level and variable number ("+120hr:10-0cm_bg:11",
// "+120hr-6avg:sfc:214", "+120hr:1.00-0.33sig:52", "+120hr:0.995sig:11",
// "+120hr:-2*10^-6Km2/kgs:11"): the same field, value for value.  Before,
// 60 of the 343 keys found nothing (38 whose time key was cut to 9
// characters, 10 sigma keys of 2 decimals or sigma layers packed in
// thousandths, 12 PV keys) and one another field (10-0cm_bg the 10 mb
// temperature).
TEST_F(LevelWords, EveryGfsRecordIsFoundByItsKey)
{
    if (!fs::exists(kGfs)) GTEST_SKIP() << "shared GRIB data not present: " << kGfs;
    int type = 0;
    const int fd = GRD_open(kGfs.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    int records = 0;
    for (int n = 0;; ++n) {
        Grid g, s;
        int num = n;
        if (GRD_read(fd, &g.r, 0, &num) != 0) break;
        ++records;
        char time[64] = "", level[64] = "";
        VAR_time(time, g.r.time);
        VAR_level(level, g.r.ltype, g.r.level);
        std::string t = time;
        while (!t.empty() && t.back() == ' ') t.pop_back();
        const std::string req = "+" + t + ":" + level + ":" + std::to_string(g.r.var);
        ASSERT_EQ(request(kGfs, req, s), 1) << n << " " << g.r.info << " " << req << all_messages();
        EXPECT_EQ(s.r.ltype, g.r.ltype) << n << " " << req;
        EXPECT_EQ(s.r.level, g.r.level) << n << " " << req;
        EXPECT_EQ(s.r.time, g.r.time) << n << " " << req;
        int unequal = 0;
        for (int i = 0; i < kGfsPoints; ++i) unequal += s.at(i) != g.at(i);
        EXPECT_EQ(unequal, 0) << n << " " << req;
    }
    GRD_close(fd);
    EXPECT_EQ(records, 343);
}

// netCDF files whose pressure axis is given in each unit the netCDF reader
// takes (those of its own list and others of its unit database), at 850
// and 500 mb: the word in the file's unit, with and without 'p', and in
// mb find each level with ncdump's values.  A file level of 7.25 psi, read
// as 499.87 mb, is found by "7.25psi"; 12.5 psi, which no level code holds
// (a model level "2 lev (12.5 psi)"), is no level of a word.  A unit with
// a '-' in it ("N m-2") cannot be written in a word, which says so.
TEST_F(LevelWords, NetcdfPressureInEveryUnitOfTheReader)
{
    if (!tools({"ncgen", "ncdump"})) GTEST_SKIP() << "ncgen or ncdump not installed";
    const struct Unit {
        const char *units;
        double mb;   // mb in one unit
    } units[] = {
        {"Pa", 0.01},       {"hPa", 1},       {"mb", 1},           {"mbar", 1},         {"millibar", 1},
        {"millibars", 1},   {"hectopascal", 1}, {"hectopascals", 1}, {"pascal", 0.01},  {"pascals", 0.01},
        {"daPa", 0.1},      {"kPa", 10},      {"kilopascal", 10},  {"kilopascals", 10}, {"MPa", 10000},
        {"megapascal", 10000}, {"bar", 1000}, {"bars", 1000},      {"cbar", 10},        {"centibar", 10},
        {"dbar", 100},      {"decibar", 100}, {"decibars", 100},   {"N/m2", 0.01},      {"hbar", 100000},
        {"hectoPa", 1},     {"kgf/cm2", 980.665}, {"torr", 1.33322387415}, {"Torr", 1.33322387415},
        {"mmHg", 1.33322387415}, {"psi", 68.94757293168361}, {"atm", 1013.25}, {"atmospheres", 1013.25},
    };
    int f = 0;
    for (const Unit &u : units) {
        const std::string file = "u" + std::to_string(f++) + ".nc";
        char values[64];
        std::snprintf(values, sizeof values, "%.9g, %.9g", 850 / u.mb, 500 / u.mb);
        text("u.cdl", axis_cdl("plev", 2, std::string("  plev:units = \"") + u.units + "\" ;\n", values));
        sh("ncgen -o " + file + " u.cdl");
        const std::vector<double> peer = ncdump::values(ncdump::run("ncdump -v temp " + path(file)), "temp");
        ASSERT_EQ(peer.size(), 12u) << file;
        for (int k = 0; k < 2; ++k) {
            const int mb = k ? 500 : 850;
            char in_unit[64];
            std::snprintf(in_unit, sizeof in_unit, "%.9g%s", mb / u.mb, u.units);
            // "1e+07Pa" holds a '+' that would split it: written without.
            std::string word = in_unit;
            for (size_t at; (at = word.find("e+")) != std::string::npos;) word.erase(at + 1, 1);
            for (const std::string &w : {word, "p" + word, std::to_string(mb), std::to_string(mb) + "mb"}) {
                const std::string req = "+6:" + w + ":t", what = file + " (" + u.units + ") " + req;
                Grid g;
                ASSERT_EQ(request(file, req, g), 1) << what << all_messages();
                EXPECT_EQ(g.r.ltype, 100) << what;
                EXPECT_EQ(g.r.level, mb) << what;
                // ncdump's field k, its southern row first.
                for (int i = 0; i < 6; ++i)
                    EXPECT_EQ(g.at(i), static_cast<float>(peer[static_cast<size_t>(k) * 6 + (1 - i / 3) * 3 + i % 3]))
                        << what << " point " << i;
            }
        }
    }

    // 7.25 psi, 49986.99 Pa: the level 499.87 mb, as the reader gives it.
    text("psi.cdl", axis_cdl("plev", 2, "  plev:units = \"psi\" ;\n", "7.25, 12.5"));
    sh("ncgen -o psi.nc psi.cdl");
    for (const char *w : {"7.25psi", "p7.25psi", "499.87", "499.87mb", "p499.87hPa"}) {
        Grid g;
        ASSERT_EQ(request("psi.nc", std::string("+6:") + w + ":t", g), 1) << w << all_messages();
        EXPECT_EQ(g.r.level, -49987) << w;
        EXPECT_STREQ(g.r.info, "499.87 mb Temperature (K)") << w;
        EXPECT_EQ(g.at(0), 104.0f) << w;
    }
    expect_nothing("psi.nc", "+6:12.5psi:t", kNoLevel, "12.5psi");
    Grid model;
    ASSERT_EQ(request("psi.nc", "+6:2lev:t", model), 1) << all_messages();
    EXPECT_STREQ(model.r.info, "2 lev (12.5 psi) Temperature (K)");

    text("nm.cdl", axis_cdl("plev", 2, "  plev:units = \"N m-2\" ;\n", "85000, 50000"));
    sh("ncgen -o nm.nc nm.cdl");
    Grid g;
    ASSERT_EQ(request("nm.nc", "+6:850:t", g), 1) << all_messages();
    EXPECT_EQ(g.at(0), 104.0f);
    expect_nothing("nm.nc", "+6:85000N m-2:t", kNoLevel, "85000N m-2");
}

// Model level numbers 1, 1.5, 2, 2.5 (the coordinate's standard name
// "model_level_number", on a dimension "lev" and on one of that name): the
// whole ones keep their number, as before the last round ("2lev" the field
// at 2, not the one at 1.5), the others take levels of their own, found by
// "1.5lev" and "2.5lev"; "3lev", "4lev" and "1.25lev" find nothing.
TEST_F(LevelWords, FractionalModelLevelNumbersAreLevelsOfTheirOwn)
{
    if (!tools({"ncgen", "ncdump"})) GTEST_SKIP() << "ncgen or ncdump not installed";
    for (const std::string dim : {"lev", "model_level_number"}) {
        const std::string file = dim + ".nc";
        text("m.cdl", axis_cdl(dim, 4, "  " + dim + ":standard_name = \"model_level_number\" ;\n", "1, 1.5, 2, 2.5"));
        sh("ncgen -o " + file + " m.cdl");
        const std::vector<double> peer = ncdump::values(ncdump::run("ncdump -v temp " + path(file)), "temp");
        ASSERT_EQ(peer.size(), 24u) << file;
        const struct {
            const char *word;
            int record;
            const char *label;
        } cases[] = {{"1lev", 0, "1 lev (1)"},     {"1.0lev", 0, "1 lev (1)"},      {"2lev", 2, "2 lev (2)"},
                     {"1.5lev", 1, "1.5 lev (1.5)"}, {"2.5lev", 3, "2.5 lev (2.5)"}, {"3lev", kNotFound, ""},
                     {"4lev", kNotFound, ""},         {"1.25lev", kNotFound, ""},      {"1.0005lev", kNoLevel, ""}};
        for (const auto &c : cases) {
            const std::string req = std::string("+6:") + c.word + ":t", what = file + " " + req;
            if (c.record < 0) {
                expect_nothing(file, req, c.record, what);
                continue;
            }
            Grid g, r;
            ASSERT_EQ(request(file, req, g), 1) << what << all_messages();
            ASSERT_EQ(read_record(file, c.record, &r.r), 0) << what;
            EXPECT_EQ(g.r.level, r.r.level) << what;
            EXPECT_EQ(std::string(g.r.info), std::string(c.label) + " Temperature (K)") << what;
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(g.at(i), static_cast<float>(peer[static_cast<size_t>(c.record) * 6 + (1 - i / 3) * 3 + i % 3]))
                    << what << " point " << i;
        }
    }
}
