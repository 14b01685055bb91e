// netCDF variables whose "units" attribute is gone, as xarray writes the
// results of arithmetic: a temperature, a height and a wind made with
// ncgen in three forms (with their units; without them, their CF standard
// names kept; without either).  The standard name gives the unit the file
// no longer states, and every record and result then equals the one of the
// file with its units; a field of no known unit is labelled without one and
// refused with a message by every function that would take it in a unit.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "grd_files_fixture.h"
#include "../gridfile/ncdump_fixture.h"
#include "../support/peer_tool.h"

using namespace gridcalc_test;

namespace {

int run(std::vector<std::string> w)
{
    std::vector<char *> argv;
    for (std::string &s : w) argv.push_back(s.data());
    return GRD_math_command(static_cast<int>(argv.size()), argv.data());
}

// What the file says of its fields.
enum class Words { units, standard_name, none };

struct Field {
    const char *name, *standard_name, *units;
    const char *package_units;   // the unit the reader gives a record of it
    const char *values;          // 3 by 4 values, the southern row first
};

const Field kFields[] = {
    {"t", "air_temperature", "K", "K", "250, 251, 252, 253, 254, 255, 256, 257, 258, 259, 260, 261"},
    {"z", "geopotential_height", "m", "m", "1450, 1460, 1470, 1480, 1500, 1510, 1520, 1530, 1550, 1560, 1570, 1580"},
    {"u", "eastward_wind", "m s-1", "m/s", "5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16"},
    {"v", "northward_wind", "m s-1", "m/s", "-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7, 8"},
};

// The four fields at 850 hPa, 6 hours after the reference, on a 3 by 4
// latitude/longitude grid, with the words `w`.
std::string cdl(Words w)
{
    std::string s = "netcdf f {\ndimensions:\n time = 1 ;\n plev = 1 ;\n lat = 3 ;\n lon = 4 ;\nvariables:\n"
                    " double time(time) ;\n  time:units = \"hours since 2020-06-01\" ;\n"
                    "  time:standard_name = \"time\" ;\n"
                    " double plev(plev) ;\n  plev:units = \"Pa\" ;\n  plev:positive = \"down\" ;\n"
                    " float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n"
                    " float lon(lon) ;\n  lon:units = \"degrees_east\" ;\n";
    for (const Field &f : kFields) {
        s += std::string(" float ") + f.name + "(time, plev, lat, lon) ;\n";
        if (w != Words::none) s += std::string("  ") + f.name + ":standard_name = \"" + f.standard_name + "\" ;\n";
        if (w == Words::units) s += std::string("  ") + f.name + ":units = \"" + f.units + "\" ;\n";
    }
    s += "data:\n time = 6 ;\n plev = 85000 ;\n lat = 40, 45, 50 ;\n lon = 0, 5, 10, 15 ;\n";
    for (const Field &f : kFields) s += std::string(" ") + f.name + " = " + f.values + " ;\n";
    return s + "}\n";
}

const char *kFile[] = {"units.nc", "named.nc", "bare.nc"};

class CfUnits : public GridFileTest {
protected:
    void SetUp() override
    {
        GridFileTest::SetUp();
        unsetenv("GRIDVAR");
        if (!peer::tool("ncgen")) GTEST_SKIP() << "ncgen not installed";
        RES_put("file_path", ZEV_ETC_DIR);   // units.lup and the variable list
        FLAG_set(FLAG_FILE_PARAM, 1);
        for (Words w : {Words::units, Words::standard_name, Words::none}) {
            const int k = static_cast<int>(w);
            text("f.cdl", cdl(w));
            ASSERT_EQ(std::system(("cd " + dir.string() + " && ncgen -o " + kFile[k] + " f.cdl").c_str()), 0);
        }
    }
    void TearDown() override
    {
        unsetenv("GRIDVAR");
        GridFileTest::TearDown();
    }
    int read(const std::string &name, int num, Grid &g) { return read_record(name, num, &g.r); }
    static std::string info(const Grid &g) { return std::string(g.r.info, strnlen(g.r.info, sizeof g.r.info)); }
};

}  // namespace

// Records: the standard name gives the unit the file with its units
// states, and the same number, label and values; without either the
// record keeps its variable but has no unit and its label shows none
// (before, "850 mb Temperature (C)" of values in kelvin).  A variable
// chosen by GRIDVAR is labelled the same way.
TEST_F(CfUnits, StandardNameGivesTheUnitElseNoneIsAssumed)
{
    for (int r = 0; r < 4; ++r) {
        const Field &f = kFields[r];
        SCOPED_TRACE(f.name);
        Grid g[3];
        for (int k = 0; k < 3; ++k) ASSERT_EQ(read(kFile[k], r, g[k]), 0) << kFile[k] << all_messages();
        EXPECT_STREQ(g[0].r.units, f.package_units);
        EXPECT_STREQ(g[1].r.units, f.package_units);
        EXPECT_EQ(info(g[1]), info(g[0]));
        EXPECT_STREQ(g[2].r.units, "");
        EXPECT_EQ(info(g[2]).find('('), std::string::npos) << info(g[2]);
        for (int k = 1; k < 3; ++k) {
            EXPECT_EQ(g[k].r.var, g[0].r.var) << kFile[k];
            for (int i = 0; i < 12; ++i) EXPECT_EQ(g[k].at(i), g[0].at(i)) << kFile[k] << " point " << i;
        }
    }
    const struct {
        const char *file, *label;
    } chosen[] = {{"units.nc", "850 mb t (K)"}, {"named.nc", "850 mb t (K)"}, {"bare.nc", "850 mb t"}};
    setenv("GRIDVAR", "t", 1);
    for (const auto &c : chosen) {
        Grid g;
        ASSERT_EQ(read(c.file, 0, g), 0) << c.file << all_messages();
        EXPECT_EQ(info(g), c.label) << c.file;
    }
}

// Every function that takes a field in a unit: the thermodynamic and wind
// functions, the geostrophic wind and Q-vectors, "unit" and a request's
// units.  With the units or the standard names each computes the same
// values; without either each refuses with a message and writes nothing
// (before, theta took the kelvins for Celsius and "unit ... K" added
// 273.15 to them).  A derivative, which takes its input's unit along,
// still computes and shows no unit.
TEST_F(CfUnits, FunctionsRefuseAFieldOfNoKnownUnit)
{
    const std::string t = "+6:850:t", z = "+6:850:hgt", u = "+6:850:u", v = "+6:850:v";
    const struct Case {
        std::vector<std::string> args;   // the function and its requests, each after the file name
        const char *said;                // the refusal's words
    } cases[] = {
        {{"theta", t}, "theta: a1 has no units"},
        {{"unit", t, "C"}, "Grid without units is not taken as C"},
        {{"copy", t + ":C"}, "Grid without units is not taken as C"},
        {{"wspd", u, v}, "wspd: a1 has no units"},
        {{"wdir", u, v}, "wdir: a1 has no units"},
        {{"wchill", t, u, v}, "wchill: a1 has no units"},
        {{"ugeos", z}, "ugeos: a1 has no units"},
        {{"uq", z, t}, "uq: a1 has no units"},
        {{"avort", u, v}, "avort: a1 has no units"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Grid out[2];
        for (int k = 0; k < 3; ++k) {
            std::vector<std::string> cmd = {c.args[0]};
            for (size_t a = 1; a < c.args.size(); ++a)
                cmd.push_back(c.args[a][0] == '+' ? kFile[k] + c.args[a] : c.args[a]);
            const std::string name = "out" + std::to_string(k) + ".grd";
            cmd.insert(cmd.end(), {"=", name});
            messages().clear();
            if (k == 2) {
                EXPECT_EQ(run(cmd), 0);
                EXPECT_NE(all_messages().find(c.said), std::string::npos) << all_messages();
                EXPECT_FALSE(fs::exists(path(name)));
                continue;
            }
            ASSERT_EQ(run(cmd), 1) << kFile[k] << all_messages();
            ASSERT_EQ(read(name, 0, out[k]), 0) << all_messages();
        }
        EXPECT_STREQ(out[1].r.units, out[0].r.units);
        for (int i = 0; i < 12; ++i) EXPECT_EQ(out[1].at(i), out[0].at(i)) << "point " << i;
    }

    // theta at 850 mb of the kelvins as they are.
    Grid th;
    ASSERT_EQ(run({"theta", kFile[1] + t, "=", "th.grd"}), 1) << all_messages();
    ASSERT_EQ(read("th.grd", 0, th), 0);
    EXPECT_NEAR(th.at(0), 258.0 * std::pow(1000.0 / 850.0, 0.286), 0.05);

    Grid d[3];
    for (int k = 0; k < 3; ++k) {
        const std::string name = "dx" + std::to_string(k) + ".grd";
        ASSERT_EQ(run({"dx", kFile[k] + t, "=", name}), 1) << kFile[k] << all_messages();
        ASSERT_EQ(read(name, 0, d[k]), 0);
    }
    EXPECT_STREQ(d[1].r.units, d[0].r.units);
    EXPECT_STREQ(d[2].r.units, "");
    for (int i = 0; i < 12; ++i) EXPECT_EQ(d[2].at(i), d[0].at(i)) << "point " << i;
}
