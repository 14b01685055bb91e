// A specific humidity or a mixing ratio is never taken as a relative
// humidity.  udunits2 counts kg/kg as a plain number, so a ratio of masses
// converted to "%" became a "relative humidity" a hundred times its value:
// the dew point of the 2 m temperature and the 2 m specific humidity of
// the shared GFS file came out at 192-256 K (from q and p it is 218-299 K)
// at status 0.  Every function that takes a relative humidity, "unit ...
// %", a request in "%" and the model sounding now refuse a field whose
// unit names a ratio of masses, or whose CF standard name does where its
// unit is a plain number ("1"), with a message; a relative humidity in %,
// percent and 1 is taken as before.
//
// The files are made at test time from the shared GFS file with ecCodes
// and cdo (grd_units_files.h): the 2 m temperature (t) beside the 2 m
// specific humidity or relative humidity named rh, as a user who renames a
// field for the calculator would make them; and the GFS file itself, whose
// specific humidity the GRIB tables give in kg/kg.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "grd_files_fixture.h"
#include "grd_units_files.h"
#include "../support/peer_tool.h"
#include "core/calc.h"
#include "gridcalc/grd_intern.h"
#include "upperair/ua_tool.h"

using namespace gridcalc_test;

namespace {

int calc(std::vector<std::string> w)
{
    std::vector<char *> argv;
    for (std::string &s : w) argv.push_back(s.data());
    return GRD_math_command(static_cast<int>(argv.size()), argv.data());
}

constexpr int kNx = 144, kNy = 73;

// The functions that take a relative humidity (a2, with the temperature
// a1; show's a3 is the 500 mb temperature, here the same field).
const char *const kHumidityFuncs[] = {"dewp", "thetae", "mixrat", "shum", "vapor",
                                      "vtemp", "thetav", "wetblb", "heat", "show"};

struct Shared {
    std::string dir;   // the folder of the files, "" until they are made
    std::string failed;
};
Shared shared;

class UnitsHumidity : public GridFileTest {
protected:
    static void TearDownTestSuite()
    {
        if (!shared.dir.empty()) {
            std::error_code ec;
            fs::remove_all(shared.dir, ec);
        }
        shared = Shared();
    }
    void SetUp() override
    {
        GridFileTest::SetUp();
        for (const char *tool : {"grib_copy", "cdo"})
            if (!peer::tool(tool)) GTEST_SKIP() << tool << " not installed";
        if (!fs::exists(units_files::gfs_file())) GTEST_SKIP() << "shared GFS file absent: " << units_files::gfs_file();
        RES_put("file_path", ZEV_ETC_DIR);   // units.lup and the variable list
        FLAG_set(FLAG_FILE_PARAM, 1);
        if (shared.dir.empty() && shared.failed.empty()) make_files();
        ASSERT_EQ(shared.failed, "");
        RES_put("grid_path", shared.dir.c_str());
    }
    // The files once for the suite.  q_*: the specific humidity as cdo
    // writes it ("kg kg**-1", standard name specific_humidity), in g/kg,
    // and with the units CF gives the standard name ("1") or a percent of
    // it; rh_*: the relative humidity in %, percent and 1 (standard name
    // relative_humidity); iso_kgkg.nc: the isobaric fields of the model
    // sounding with rh in "kg kg**-1" (values of a specific humidity's
    // size).
    static void make_files()
    {
        char tmpl[] = "/tmp/zev_units_humidity_XXXXXX";
        if (!mkdtemp(tmpl)) {
            shared.failed = "mkdtemp";
            return;
        }
        shared.dir = tmpl;
        const fs::path d = shared.dir;
        using units_files::with_units;
        for (const std::string &why :
             {units_files::make_surface(d, "2sh", "q_kgkg.nc"), units_files::make_surface(d, "2r", "rh_pct.nc"),
              with_units(d, "q_kgkg.nc", "q_gkg.nc", "rh", "rh=rh*1000", "g/kg"),
              with_units(d, "q_kgkg.nc", "q_1.nc", "rh", "", "1"),
              with_units(d, "q_kgkg.nc", "q_pct.nc", "rh", "rh=rh*100", "%"),
              with_units(d, "rh_pct.nc", "rh_percent.nc", "rh", "", "percent"),
              with_units(d, "rh_pct.nc", "rh_1.nc", "rh", "rh=rh/100", "1"), units_files::make_base(d, "iso.nc"),
              with_units(d, "iso.nc", "iso_kgkg.nc", "rh", "rh=rh/10000", "kg kg**-1")})
            if (!why.empty()) {
                shared.failed = why;
                return;
            }
    }
    // The record the calculator wrote.
    bool written(const std::string &name, Grid &g) const
    {
        GRD_info info{};
        int type = 0;
        return GRD_read_file((path(name) + "#0").c_str(), &g.r, &info, &type) == 1 && g.r.grid;
    }
    // The 2 m field `var` of `file` (the GFS file as it is for "gfs").
    static std::string at(const std::string &file, const char *var)
    {
        return (file == "gfs" ? units_files::gfs_file() : file) + "+120:2m_ag:" + var;
    }
};

// The specific humidities: the GFS file's own (GRIB, kg/kg), and the
// netCDF files whose rh holds it.  `units` is the unit the record gives.
const struct {
    const char *file, *var, *units;
} kMassRatios[] = {
    {"gfs", "spfh", "kg/kg"},     {"q_kgkg.nc", "rh", "kg/kg"}, {"q_gkg.nc", "rh", "g/kg"},
    {"q_1.nc", "rh", "kg/kg"},    {"q_pct.nc", "rh", "0.01 kg/kg"},
};

}  // namespace

// Every function that takes a relative humidity refuses each specific
// humidity with a message naming its unit, and writes nothing; "unit ...
// %" and "unit ... percent" and a request in "%" refuse it alike.  Other
// units it converts to as before (kg/kg to g/kg by 1000, to "1" as it is):
// each file's q in g/kg equals the GFS file's.
TEST_F(UnitsHumidity, MassRatioIsRefusedWhereARelativeHumidityIsWanted)
{
    Grid ref;
    ASSERT_EQ(calc({"unit", at("gfs", "spfh"), "g/kg", "=", path("ref.grd")}), 1) << all_messages();
    ASSERT_TRUE(written("ref.grd", ref));
    for (const auto &q : kMassRatios) {
        const std::string t = at(q.file, "t"), h = at(q.file, q.var);
        const std::string said = std::string("GRD_units: A mass ratio is no relative humidity: ") + q.units +
                                 " is not converted to ";
        for (const char *f : kHumidityFuncs) {
            SCOPED_TRACE(std::string(f) + " " + q.file);
            messages().clear();
            std::vector<std::string> cmd = {f, t, h};
            if (std::string(f) == "show") cmd.push_back(t);
            cmd.insert(cmd.end(), {"=", path("x.grd")});
            EXPECT_EQ(calc(cmd), 0);
            EXPECT_NE(all_messages().find(said + "%"), std::string::npos) << all_messages();
            EXPECT_NE(all_messages().find(std::string("GRD_math: ") + f + ": a2 in " + q.units +
                                          " cannot be converted to %: nothing is computed"),
                      std::string::npos)
                << all_messages();
            EXPECT_FALSE(fs::exists(path("x.grd")));
        }
        for (const char *pct : {"%", "percent"}) {
            SCOPED_TRACE(std::string("unit ") + q.file + " " + pct);
            messages().clear();
            EXPECT_EQ(calc({"unit", h, pct, "=", path("u.grd")}), 0);
            EXPECT_NE(all_messages().find(said + pct), std::string::npos) << all_messages();
            EXPECT_FALSE(fs::exists(path("u.grd")));
        }
        SCOPED_TRACE(q.file);
        messages().clear();
        EXPECT_EQ(calc({"copy", h + ":%", "=", path("r.grd")}), 0);
        EXPECT_NE(all_messages().find(said + "%"), std::string::npos) << all_messages();
        EXPECT_FALSE(fs::exists(path("r.grd")));
        Grid gkg, one;
        ASSERT_EQ(calc({"unit", h, "g/kg", "=", path("g.grd")}), 1) << all_messages();
        ASSERT_TRUE(written("g.grd", gkg));
        ASSERT_EQ(calc({"unit", h, "1", "=", path("o.grd")}), 1) << all_messages();
        ASSERT_TRUE(written("o.grd", one));
        for (int i = 0; i < kNx * kNy; ++i) {
            ASSERT_NEAR(gkg.at(i), ref.at(i), 1e-5 * std::max(1.0f, ref.at(i))) << "point " << i;
            ASSERT_NEAR(one.at(i), ref.at(i) / 1000, 1e-8) << "point " << i;
        }
        fs::remove(path("g.grd"));
        fs::remove(path("o.grd"));
    }
    // What the dew point was when kg/kg went to "%" as a plain number.
    Grid t;
    ASSERT_EQ(calc({"copy", at("gfs", "t"), "=", path("t.grd")}), 1) << all_messages();
    ASSERT_TRUE(written("t.grd", t));
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < kNx * kNy; ++i) {
        const float td = dew_temp(t.at(i), ref.at(i) / 10);   // g/kg to kg/kg, times 100
        lo = std::min(lo, td);
        hi = std::max(hi, td);
    }
    std::printf("dewp of the 2 m temperature and specific humidity, q taken as a fraction: %.2f..%.2f K; "
                "now refused\n", lo, hi);
}

// A field whose standard name says specific_humidity and whose unit is
// "1" is read in kg/kg, and stays so where it goes: copied into a grid
// file of the package and read back it is still refused as a humidity.
TEST_F(UnitsHumidity, StandardNameOfAMassRatioIsKeptInItsUnit)
{
    Grid g;
    ASSERT_EQ(calc({"copy", at("q_1.nc", "rh"), "=", path("c.grd")}), 1) << all_messages();
    ASSERT_TRUE(written("c.grd", g));
    EXPECT_STREQ(g.r.units, "kg/kg");
    EXPECT_NE(std::string(g.r.info).find("(kg/kg)"), std::string::npos) << g.r.info;
    messages().clear();
    EXPECT_EQ(calc({"dewp", at("q_1.nc", "t"), path("c.grd"), "=", path("x.grd")}), 0);
    EXPECT_NE(all_messages().find("GRD_units: A mass ratio is no relative humidity: kg/kg is not converted to %"),
              std::string::npos)
        << all_messages();
    EXPECT_FALSE(fs::exists(path("x.grd")));
}

// A relative humidity in %, percent and 1 (standard name
// relative_humidity, as cdo writes it) is taken as before: the dew point,
// equivalent potential temperature and mixing ratio of the three agree,
// and "unit" of the fraction to % gives the file's percent.
TEST_F(UnitsHumidity, RelativeHumidityInPercentPercentAndOneIsTaken)
{
    for (const char *f : {"dewp", "thetae", "mixrat"}) {
        Grid g[3];
        const char *files[] = {"rh_pct.nc", "rh_percent.nc", "rh_1.nc"};
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::string(f) + " " + files[k]);
            messages().clear();
            ASSERT_EQ(calc({f, at(files[k], "t"), at(files[k], "rh"), "=", path("o.grd")}), 1) << all_messages();
            ASSERT_TRUE(written("o.grd", g[k]));
            fs::remove(path("o.grd"));
        }
        int present = 0;
        for (int i = 0; i < kNx * kNy; ++i) {
            present += g[0].at(i) != MISSING_F;
            ASSERT_EQ(g[1].at(i), g[0].at(i)) << f << " point " << i;
            ASSERT_NEAR(g[2].at(i), g[0].at(i), 1e-3) << f << " point " << i;
        }
        EXPECT_GT(present, kNx * kNy / 2) << f;
    }
    Grid pct, conv;
    ASSERT_EQ(calc({"copy", at("rh_pct.nc", "rh"), "=", path("p.grd")}), 1) << all_messages();
    ASSERT_TRUE(written("p.grd", pct));
    ASSERT_EQ(calc({"unit", at("rh_1.nc", "rh"), "%", "=", path("c.grd")}), 1) << all_messages();
    ASSERT_TRUE(written("c.grd", conv));
    EXPECT_STREQ(conv.r.units, "%");
    for (int i = 0; i < kNx * kNy; ++i)
        ASSERT_NEAR(conv.at(i), pct.at(i), 1e-5 * std::max(1.0f, pct.at(i))) << "point " << i;
}

// The model sounding leaves out a "relative humidity" in kg/kg with a
// message: no dew point at any level, where it took the values for
// percent; the temperatures are those of the file whose humidity is in %.
TEST_F(UnitsHumidity, ModelSoundingLeavesOutAMassRatio)
{
    FLAG_set(FLAG_FCST_TIME, 120);
    std::vector<UPA_level> sm[2];
    int num[2] = {0, 0};
    const char *files[] = {"iso.nc", "iso_kgkg.nc"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(files[k]);
        UPA_tool_reset();
        int type = 0;
        const int fd = GRD_open((fs::path(shared.dir) / files[k]).c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        GRD_info info;
        GRD_getinfo(fd, &info);
        sm[k].resize(22);
        float sfcp = 0;
        messages().clear();
        const int r = GRD_get_sound(fd, 40, -100, sm[k].data(), &num[k], &sfcp);
        GRD_close(fd);
        ASSERT_EQ(r, 1) << all_messages();
        const bool said = all_messages().find("GRD_get_sound: Relative humidity in kg/kg is not used") !=
                          std::string::npos;
        EXPECT_EQ(said, k == 1) << all_messages();
    }
    ASSERT_EQ(num[0], num[1]);
    int with_td = 0;
    for (int i = 0; i < num[0]; ++i) {
        EXPECT_EQ(sm[1][i].p, sm[0][i].p);
        EXPECT_EQ(sm[1][i].t, sm[0][i].t);
        EXPECT_EQ(sm[1][i].td, MISSING_F) << sm[1][i].p << " mb";
        with_td += sm[0][i].td != MISSING_F;
    }
    EXPECT_EQ(with_td, 3);   // 850, 700 and 500 mb
}
