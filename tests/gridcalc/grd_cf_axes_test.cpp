// The dimensions and vertical axes of foreign netCDF files: ensemble
// members and experiment versions in the layouts of the CDS archive, made
// at test time from the shared GFS values; vertical axes in every pressure
// unit and level axes whose values no level code holds, in small files.
// Every field is a record of its own, reachable by its level and variable
// with ncdump's values, or its variable is refused with a message naming
// the dimension.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/calc.h"
#include "gridfile/cf_time.h"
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

const std::string kGfs = std::string(ZEV_SHARED_DATA) + "/grib2/gfs.t12z.pgrbf120.2p5deg.grib2";
constexpr int kNx = 144, kNy = 73, kN = kNx * kNy;

using ncdump::cdl_list;

class CfAxes : public GridFileTest {
protected:
    void SetUp() override
    {
        GridFileTest::SetUp();
        unsetenv("GRIDVAR");
        for (const char *tool : {"cdo", "grib_copy", "grib_set", "ncdump", "ncgen"})
            if (!peer::tool(tool)) GTEST_SKIP() << tool << " not installed";
        RES_put("file_path", ZEV_ETC_DIR);   // units.lup and the variable list
        FLAG_set(FLAG_FILE_PARAM, 1);
    }
    void sh(const std::string &cmd)
    {
        ASSERT_EQ(std::system(("cd " + dir.string() + " && (" + cmd + ") >/dev/null 2>&1").c_str()), 0) << cmd;
    }
    bool gfs_present()
    {
        if (fs::exists(kGfs)) return true;
        std::printf("shared GRIB data not present, test passed over: %s\n", kGfs.c_str());
        return false;
    }
    void gfs(const std::string &where, const std::string &name) { sh("grib_copy -w " + where + " " + kGfs + " " + name); }
    std::vector<double> dump(const std::string &name, const std::string &var)
    {
        return ncdump::values(ncdump::run("ncdump -p 9,17 -v " + var + " " + path(name)), var);
    }
    int read(const std::string &name, int num, Grid &g)
    {
        return read_record(name, num, &g.r);
    }
    // The record the calculator's reader finds for "<file><request>".
    int request(const std::string &name, const std::string &req, Grid &g)
    {
        GRD_info info{};
        int type = 0;
        return GRD_read_file((name + req).c_str(), &g.r, &info, &type);
    }
    // The GFS temperature at 500 and 850 hPa as cdo copies it, its
    // latitudes (north first), longitudes and levels in Pa.
    void gfs_t2(std::vector<double> *lat, std::vector<double> *lon, std::vector<double> *plev)
    {
        gfs("shortName=t,typeOfLevel=isobaricInhPa,level=500/850", "t2.grib2");
        sh("cdo -s -f nc copy t2.grib2 t2.nc");
        *lat = dump("t2.nc", "lat");
        *lon = dump("t2.nc", "lon");
        *plev = dump("t2.nc", "plev");
    }
};

// The latitude and longitude coordinates of a CDS file.
std::string geo_vars()
{
    return " double latitude(latitude) ;\n  latitude:units = \"degrees_north\" ;\n"
           "  latitude:standard_name = \"latitude\" ;\n"
           " double longitude(longitude) ;\n  longitude:units = \"degrees_east\" ;\n"
           "  longitude:standard_name = \"longitude\" ;\n";
}

}  // namespace

// The CDS archive's ensemble layout, t(valid_time, number, pressure_level,
// latitude, longitude), with 3 members (the GFS field + 0, 1, 2 K) on 2
// levels: 6 records, each member on each level, numbered and labelled as
// the GRIB reader numbers and labels an ensemble member (the same field as
// a GRIB 2 member product: typeOfEnsembleForecast 0, perturbationNumber m),
// with ncdump's values, and each reached by the calculator's "ens[m]".
TEST_F(CfAxes, EnsembleMembersAreRecordsOfTheirOwn)
{
    if (!gfs_present()) return;
    std::vector<double> lat, lon, plev;
    gfs_t2(&lat, &lon, &plev);
    ASSERT_EQ(plev.size(), 2u);
    std::vector<double> t;
    for (int m = 0; m < 3; ++m) {
        sh("cdo -s addc," + std::to_string(m) + " t2.nc m" + std::to_string(m) + ".nc");
        const std::vector<double> v = dump("m" + std::to_string(m) + ".nc", "t");
        ASSERT_EQ(v.size(), 2u * kN);
        t.insert(t.end(), v.begin(), v.end());
    }
    text("ens.cdl",
         "netcdf ens {\ndimensions:\n valid_time = 1 ;\n number = 3 ;\n pressure_level = 2 ;\n latitude = 73 ;\n"
         " longitude = 144 ;\nvariables:\n"
         " int64 number(number) ;\n  number:long_name = \"ensemble member numerical id\" ;\n"
         "  number:units = \"1\" ;\n  number:standard_name = \"realization\" ;\n"
         " int64 valid_time(valid_time) ;\n  valid_time:units = \"seconds since 1970-01-01\" ;\n"
         "  valid_time:calendar = \"proleptic_gregorian\" ;\n  valid_time:standard_name = \"time\" ;\n"
         " double pressure_level(pressure_level) ;\n  pressure_level:units = \"hPa\" ;\n" +
             geo_vars() +
             " float t(valid_time, number, pressure_level, latitude, longitude) ;\n  t:_FillValue = NaNf ;\n"
             "  t:long_name = \"Temperature\" ;\n  t:units = \"K\" ;\n  t:standard_name = \"air_temperature\" ;\n"
             "data:\n number = 0, 1, 2 ;\n valid_time = 1295092800 ;\n pressure_level = " +
             cdl_list({plev[0] / 100, plev[1] / 100}) + " ;\n latitude = " + cdl_list(lat) + " ;\n longitude = " +
             cdl_list(lon) + " ;\n t = " + cdl_list(t) + " ;\n}\n");
    sh("ncgen -k nc4 -o ens.nc ens.cdl");
    const std::vector<double> peer = dump("ens.nc", "t");
    ASSERT_EQ(peer.size(), 6u * kN);
    // The GRIB 2 member products of the same fields.
    std::string cat = "cat";
    for (int m = 0; m < 3; ++m)
        for (int l = 0; l < 2; ++l) {
            const std::string lev = std::to_string(static_cast<int>(plev[l] / 100));
            const std::string one = "g" + std::to_string(m) + lev + ".grib2";
            gfs("shortName=t,typeOfLevel=isobaricInhPa,level=" + lev, "t" + lev + ".grib2");
            sh("grib_set -s productDefinitionTemplateNumber=1,typeOfEnsembleForecast=0,perturbationNumber=" +
               std::to_string(m) + " t" + lev + ".grib2 " + one);
            cat += " " + one;
        }
    sh(cat + " > members.grib2");

    for (int k = 0; k < 6; ++k) {
        const int m = k / 2, l = k % 2, level = static_cast<int>(plev[l] / 100);
        Grid g, twin, s;
        ASSERT_EQ(read("ens.nc", k, g), 0) << k << all_messages();
        ASSERT_EQ(read("members.grib2", k, twin), 0) << k << all_messages();
        EXPECT_EQ(g.r.ltype, 100) << k;
        EXPECT_EQ(g.r.level, level) << k;
        EXPECT_EQ(g.r.var, 19300011 + 1000 * m) << k;
        EXPECT_EQ(g.r.var, twin.r.var) << k;
        const std::string label = std::to_string(level) + " mb Ens[" + std::to_string(m) + "] Temperature (K)";
        EXPECT_EQ(g.r.info, label) << k;
        EXPECT_STREQ(g.r.info, twin.r.info) << k;
        int unequal = 0;
        for (int i = 0; i < kN; ++i) unequal += g.at(i) != static_cast<float>(peer[static_cast<size_t>(k) * kN + i]);
        EXPECT_EQ(unequal, 0) << k;
        // The calculator's request for the member and level.
        const std::string req = "+0:" + std::to_string(level) + ":ens[" + std::to_string(m) + "]t";
        ASSERT_EQ(request("ens.nc", req, s), 1) << req << all_messages();
        EXPECT_EQ(s.r.var, g.r.var) << req;
        EXPECT_EQ(s.r.level, level) << req;
        EXPECT_EQ(s.at(1000), g.at(1000)) << req;
    }
    Grid none;
    EXPECT_EQ(read("ens.nc", 6, none), -1);
    ASSERT_EQ(run({"maxmin", "ens.nc+0:850:ens[2]t"}), 1) << all_messages();
}

// The CDS archive's ERA5/ERA5T mix, t(time, expver, level, latitude,
// longitude): the first time's fields in expver 1 (ERA5), the second's in
// expver 5 (ERA5T), the other slice missing.  Each time and level is one
// record with the values of the slice that holds it, never the missing one.
TEST_F(CfAxes, ExpverSliceThatHoldsTheFieldIsRead)
{
    if (!gfs_present()) return;
    std::vector<double> lat, lon, plev;
    gfs_t2(&lat, &lon, &plev);
    sh("cdo -s addc,2 t2.nc t2b.nc");
    const std::vector<double> a = dump("t2.nc", "t"), b = dump("t2b.nc", "t");
    ASSERT_EQ(a.size(), 2u * kN);
    std::string missing;
    for (int i = 0; i < 2 * kN; ++i) missing += i ? ", _" : "_";
    text("expver.cdl",
         "netcdf expver {\ndimensions:\n longitude = 144 ;\n latitude = 73 ;\n expver = 2 ;\n level = 2 ;\n"
         " time = 2 ;\nvariables:\n" +
             geo_vars() +
             " int expver(expver) ;\n  expver:long_name = \"expver\" ;\n"
             " int level(level) ;\n  level:units = \"millibars\" ;\n  level:long_name = \"pressure_level\" ;\n"
             " int time(time) ;\n  time:units = \"hours since 1900-01-01 00:00:00.0\" ;\n"
             "  time:long_name = \"time\" ;\n  time:calendar = \"gregorian\" ;\n"
             " float t(time, expver, level, latitude, longitude) ;\n  t:_FillValue = -32767.f ;\n"
             "  t:units = \"K\" ;\n  t:long_name = \"Temperature\" ;\n"
             "data:\n latitude = " + cdl_list(lat) + " ;\n longitude = " + cdl_list(lon) +
             " ;\n expver = 1, 5 ;\n level = " + cdl_list({plev[0] / 100, plev[1] / 100}) +
             " ;\n time = 973356, 973362 ;\n t = " + cdl_list(a) + ", " + missing + ", " + missing + ", " +
             cdl_list(b) + " ;\n}\n");
    sh("ncgen -o expver.nc expver.cdl");
    const std::vector<double> peer = dump("expver.nc", "t");
    ASSERT_EQ(peer.size(), 8u * kN);
    for (int k = 0; k < 4; ++k) {
        const int h = k / 2, l = k % 2, level = static_cast<int>(plev[l] / 100);
        // ncdump's field: [time h][expver 0 for the first time, 1 for the second][level l]
        const size_t at = (static_cast<size_t>(h) * 4 + static_cast<size_t>(h) * 2 + l) * kN;
        Grid g, s;
        ASSERT_EQ(read("expver.nc", k, g), 0) << k << all_messages();
        EXPECT_EQ(g.r.level, level) << k;
        // Analyses of 12Z and 18Z 15 January 2011.
        EXPECT_EQ(g.r.time, 0) << k;
        EXPECT_EQ(g.r.date.day, 15) << k;
        EXPECT_EQ(g.r.date.hour, 12 + 6 * h) << k;
        int unequal = 0, lost = 0;
        for (int i = 0; i < kN; ++i) {
            unequal += g.at(i) != static_cast<float>(peer[at + i]);
            lost += g.at(i) == -9999.0f;
        }
        EXPECT_EQ(unequal, 0) << k;
        EXPECT_EQ(lost, 0) << k;
        // The calculator's first record of the level: the first time's.
        const std::string req = "+0:" + std::to_string(level) + ":t";
        ASSERT_EQ(request("expver.nc", req, s), 1) << req << all_messages();
        if (h == 0) {
            EXPECT_EQ(s.at(77), g.at(77)) << req;
        }
    }
    Grid none;
    EXPECT_EQ(read("expver.nc", 4, none), -1);
}

namespace {

// A file of "temp" (and "u_wind" when `with_u`) on 2 by 3 points, one time
// step 6 hours after its reference, with the extra dimension `dim` of `n`
// values before the rows (a coordinate variable when `coord` is not
// empty: its attributes, then its values after "|").  Field f holds
// 100 * (f + 1) + the point number from 1.
std::string dim_cdl(const std::string &dim, int n, const std::string &coord, bool with_u = false)
{
    std::string vars, data;
    if (!coord.empty()) {
        const size_t bar = coord.find('|');
        vars = " double " + dim + "(" + dim + ") ;\n" + coord.substr(0, bar);
        data = " " + dim + " = " + coord.substr(bar + 1) + " ;\n";
    }
    std::string values;
    for (int f = 0; f < n; ++f)
        for (int p = 1; p <= 6; ++p) values += (values.empty() ? "" : ", ") + std::to_string(100 * (f + 1) + p);
    const std::string dims = "(time, " + dim + ", lat, lon)";
    return "netcdf d {\ndimensions:\n time = 1 ;\n " + dim + " = " + std::to_string(n) +
           " ;\n lat = 2 ;\n lon = 3 ;\nvariables:\n"
           " double time(time) ;\n  time:units = \"hours since 2020-06-01\" ;\n  time:standard_name = \"time\" ;\n" +
           vars + " float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n float lon(lon) ;\n"
           "  lon:units = \"degrees_east\" ;\n float temp" + dims + " ;\n  temp:units = \"K\" ;\n" +
           (with_u ? " float u_wind(time, lat, lon) ;\n  u_wind:units = \"m s-1\" ;\n" : "") +
           "data:\n time = 6 ;\n" + data + " lat = 10, 20 ;\n lon = 0, 10, 20 ;\n temp = " + values + " ;\n" +
           (with_u ? " u_wind = 1, 2, 3, 4, 5, 6 ;\n" : "") + "}\n";
}

}  // namespace

// Vertical axes in every pressure unit CF files use, named "level",
// "plev" and "lev" (float values stored as the file gives them): every
// record at its pressure in mb, found by "file+6:<level>:t" with ncdump's
// values.  0.85 and 0.5 atm are no whole Pa: model levels labelled with
// the file's value, found by their number.
TEST_F(CfAxes, PressureInEveryUnit)
{
    const std::string pos = "  %:positive = \"down\" ;\n";
    struct Case {
        const char *name, *units, *values;
        std::vector<int> ltypes, levels;
        std::vector<std::string> keys, heads;   // the request's level, the label's start
    } cases[] = {
        {"level", "hPa", "850, 500", {100, 100}, {850, 500}, {"850", "500"}, {"850 mb", "500 mb"}},
        {"plev", "Pa", "85000, 50000", {100, 100}, {850, 500}, {"850", "500"}, {"850 mb", "500 mb"}},
        {"lev", "kPa", "85, 50", {100, 100}, {850, 500}, {"850", "500"}, {"850 mb", "500 mb"}},
        {"plev", "kPa", "85, 50", {100, 100}, {850, 500}, {"850", "500"}, {"850 mb", "500 mb"}},
        {"plev", "bar", "0.85, 0.5", {100, 100}, {850, 500}, {"850", "500"}, {"850 mb", "500 mb"}},
        {"level", "mbar", "850, 500", {100, 100}, {850, 500}, {"850", "500"}, {"850 mb", "500 mb"}},
        {"lev", "atm", "1, 0.2", {100, 100}, {-101325, -20265}, {"1013.25", "202.65"},
         {"1013.25 mb", "202.65 mb"}},
        {"level", "atm", "0.85, 0.5", {109, 109}, {1, 2}, {"1lev", "2lev"},
         {"1 lev (0.85 atm)", "2 lev (0.5 atm)"}},
        {"plev", "dbar", "8.5, 5", {100, 100}, {850, 500}, {"850", "500"}, {"850 mb", "500 mb"}},
        {"level", "hPa ", "850, 500", {100, 100}, {850, 500}, {"850", "500"}, {"850 mb", "500 mb"}},
        {"lev", "millibars", "850, 500", {100, 100}, {850, 500}, {"850", "500"}, {"850 mb", "500 mb"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string file = "p" + std::to_string(n++) + ".nc";
        std::string atts = std::string("  %:units = \"") + c.units + "\" ;\n";
        for (size_t at; (at = atts.find('%')) != std::string::npos;) atts.replace(at, 1, c.name);
        text("p.cdl", dim_cdl(c.name, 2, atts + "|" + c.values));
        sh("ncgen -o " + file + " p.cdl");
        const std::vector<double> peer = dump(file, "temp");
        ASSERT_EQ(peer.size(), 12u) << file;
        for (int k = 0; k < 2; ++k) {
            const std::string what = file + " (" + c.name + " in \"" + c.units + "\") " + std::to_string(k);
            Grid g, s;
            ASSERT_EQ(read(file, k, g), 0) << what << all_messages();
            EXPECT_EQ(g.r.ltype, c.ltypes[k]) << what;
            EXPECT_EQ(g.r.level, c.levels[k]) << what;
            EXPECT_EQ(std::string(g.r.info).rfind(c.heads[k] + " Temperature (K)", 0), 0u) << what << ": " << g.r.info;
            const std::string req = "+6:" + c.keys[k] + ":t";
            ASSERT_EQ(request(file, req, s), 1) << what << req << all_messages();
            EXPECT_EQ(s.r.level, c.levels[k]) << what << req;
            // ncdump's values of the level, its southern row first.
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(s.at(i), static_cast<float>(peer[static_cast<size_t>(k) * 6 + (1 - i / 3) * 3 + i % 3]))
                    << what << " point " << i;
        }
        Grid none;
        EXPECT_EQ(read(file, 2, none), -1) << file;
    }
}

// Levels no level code holds keep a level each, labelled with the file's
// value, found by it and never labelled "-9999 mb": pressures finer than
// 1 Pa and negative pressures beside whole-Pa ones (99.99 hPa among them,
// whose code by the Pa rule would be the missing level; 5e-5 Pa, which is
// no 0 mb beside 100000 Pa or 0 Pa); a level axis without units and with
// fractions; model level numbers with fractions (1, 1.5, 2, 2.5: the whole
// ones keep their number, the others take levels of their own, found by
// "1.5lev"); a "level" axis of whole values
// in units "1", "level" or none, which reads as "plev" and "lev" read it;
// level dimensions without a coordinate ("lev", and "level" of the older
// model files).
TEST_F(CfAxes, EveryLevelHasALevelOfItsOwn)
{
    const std::string pa = "  %:units = \"Pa\" ;\n";
    struct Case {
        const char *name;
        int n;
        std::string coord;   // attributes ('%' the name) | values; "" none
        std::vector<int> ltypes, levels;
        std::vector<std::string> keys, heads;
    } cases[] = {
        {"plev", 5, pa + "|100, 10, 0.5, 0.1, 0.001", {100, 100, 109, 109, 109}, {1, -10, 3, 4, 5},
         {"1", "0.1", "3lev", "4lev", "5lev"},
         {"1 mb", "0.1 mb", "3 lev (0.5 Pa)", "4 lev (0.1 Pa)", "5 lev (0.001 Pa)"}},
        {"plev", 3, pa + "|10000, 9999, 9900", {100, 100, 100}, {100, VAR_LEVEL_9999PA, 99}, {"100", "99.99", "99"},
         {"100 mb", "99.99 mb", "99 mb"}},
        {"plev", 3, pa + "|-100000, -500, 50000", {109, 109, 100}, {1, 2, 500}, {"1lev", "2lev", "500"},
         {"1 lev (-100000 Pa)", "2 lev (-500 Pa)", "500 mb"}},
        {"level", 3, "|0.995, 0.85, 0.5", {109, 109, 109}, {1, 2, 3}, {"1lev", "2lev", "3lev"},
         {"1 lev (0.995)", "2 lev (0.85)", "3 lev (0.5)"}},
        {"level", 3, "", {109, 109, 109}, {1, 2, 3}, {"1lev", "2lev", "3lev"}, {"1 lev", "2 lev", "3 lev"}},
        {"plev", 2, pa + "|5e-05, 100000", {109, 100}, {1, 1000}, {"1lev", "1000"}, {"1 lev (5e-05 Pa)", "1000 mb"}},
        {"plev", 2, pa + "|5e-05, 0", {109, 100}, {1, 0}, {"1lev", "0"}, {"1 lev (5e-05 Pa)", "0 mb"}},
        {"lev", 4, "  %:standard_name = \"model_level_number\" ;\n|1, 1.5, 2, 2.5", {109, 109, 109, 109},
         {1, VAR_LEV_FRACTION - 1500, 2, VAR_LEV_FRACTION - 2500}, {"1lev", "1.5lev", "2lev", "2.5lev"},
         {"1 lev (1)", "1.5 lev (1.5)", "2 lev (2)", "2.5 lev (2.5)"}},
        {"lev", 3, "  %:standard_name = \"model_level_number\" ;\n|0.4, 0.7, 0.001", {109, 109, 109},
         {VAR_LEV_FRACTION - 400, VAR_LEV_FRACTION - 700, VAR_LEV_FRACTION - 1}, {"0.4lev", "0.7lev", "0.001lev"},
         {"0.4 lev (0.4)", "0.7 lev (0.7)", "0.001 lev (0.001)"}},
        // Model level numbers no level code holds are numbered from 1.
        {"lev", 2, "  %:standard_name = \"model_level_number\" ;\n|1.0001, 2", {109, 109}, {1, 2}, {"1lev", "2lev"},
         {"1 lev (1.0001)", "2 lev (2)"}},
        {"level", 2, "  %:units = \"1\" ;\n|1, 2", {109, 109}, {1, 2}, {"1lev", "2lev"}, {"1 lev", "2 lev"}},
        {"level", 2, "  %:units = \"level\" ;\n|1, 2", {109, 109}, {1, 2}, {"1lev", "2lev"}, {"1 lev", "2 lev"}},
        {"level", 2, "|1, 2", {109, 109}, {1, 2}, {"1lev", "2lev"}, {"1 lev", "2 lev"}},
        {"lev", 5, "", {109, 109, 109, 109, 109}, {1, 2, 3, 4, 5}, {"1lev", "2lev", "3lev", "4lev", "5lev"},
         {"1 lev", "2 lev", "3 lev", "4 lev", "5 lev"}},
    };
    int f = 0;
    for (const Case &c : cases) {
        const std::string file = "l" + std::to_string(f++) + ".nc";
        std::string coord = c.coord;
        for (size_t at; (at = coord.find('%')) != std::string::npos;) coord.replace(at, 1, c.name);
        text("l.cdl", dim_cdl(c.name, c.n, coord));
        sh("ncgen -o " + file + " l.cdl");
        const std::vector<double> peer = dump(file, "temp");
        ASSERT_EQ(peer.size(), 6u * c.n) << file;
        messages().clear();
        for (int k = 0; k < c.n; ++k) {
            const std::string what = file + " " + c.name + " " + std::to_string(k);
            Grid g, s;
            ASSERT_EQ(read(file, k, g), 0) << what << all_messages();
            EXPECT_EQ(g.r.ltype, c.ltypes[k]) << what;
            EXPECT_EQ(g.r.level, c.levels[k]) << what;
            EXPECT_EQ(std::string(g.r.info).rfind(c.heads[k] + " Temperature (K)", 0), 0u) << what << ": " << g.r.info;
            EXPECT_EQ(std::string(g.r.info).find("-9999"), std::string::npos) << what << ": " << g.r.info;
            const std::string req = "+6:" + c.keys[k] + ":t";
            ASSERT_EQ(request(file, req, s), 1) << what << req << all_messages();
            EXPECT_EQ(s.r.ltype, c.ltypes[k]) << what << req;
            EXPECT_EQ(s.r.level, c.levels[k]) << what << req;
            EXPECT_EQ(s.at(0), static_cast<float>(peer[static_cast<size_t>(k) * 6 + 3])) << what << req;
        }
        Grid none;
        EXPECT_EQ(read(file, c.n, none), -1) << file;
    }
}

// A dimension that is no time, level, member or experiment version (a
// forecast step in hours, no CF time) is named, and its variable not read:
// the file's other variable still is; a file of that variable alone is
// refused.  A dimension of one value hides nothing and is read.
TEST_F(CfAxes, OtherDimensionsAreNamedAndTheirVariableRefused)
{
    const std::string step = "  step:units = \"hours\" ;\n|0, 6";
    text("both.cdl", dim_cdl("step", 2, step, true));
    text("alone.cdl", dim_cdl("step", 2, step));
    text("one.cdl", dim_cdl("bnds", 1, ""));
    sh("ncgen -o both.nc both.cdl && ncgen -o alone.nc alone.cdl && ncgen -o one.nc one.cdl");
    Grid u, none;
    ASSERT_EQ(read("both.nc", 0, u), 0) << all_messages();
    EXPECT_EQ(u.r.var, 33);
    EXPECT_EQ(u.at(0), 4.0f);   // 20N 0E
    EXPECT_NE(all_messages().find("Variable temp is not read: its dimension step holds 2 fields"), std::string::npos)
        << all_messages();
    EXPECT_EQ(read("both.nc", 1, none), -1);
    messages().clear();
    EXPECT_EQ(read("alone.nc", 0, none), -1);
    EXPECT_NE(all_messages().find("its dimension step"), std::string::npos) << all_messages();
    EXPECT_NE(all_messages().find("No variable of the file can be read: " + path("alone.nc")), std::string::npos)
        << all_messages();
    messages().clear();
    EXPECT_EQ(run({"maxmin", "alone.nc"}), 0);
    EXPECT_NE(all_messages().find("its dimension step"), std::string::npos) << all_messages();
    Grid one;
    ASSERT_EQ(read("one.nc", 0, one), 0) << all_messages();
    EXPECT_EQ(one.at(0), 104.0f);
}

namespace {

// "temp" (250 K and up) and "rel_hum" (60 %) on 2 by 3 points, one time 6
// hours after the reference, on one level of the vertical axis `dim` in
// `units` ("_" a missing value).
std::string humid_cdl(const std::string &dim, const std::string &units, const std::string &value)
{
    const std::string dims = "(time, " + dim + ", lat, lon)";
    return "netcdf h {\ndimensions:\n time = 1 ;\n " + dim + " = 1 ;\n lat = 2 ;\n lon = 3 ;\nvariables:\n"
           " double time(time) ;\n  time:units = \"hours since 2020-06-01\" ;\n  time:standard_name = \"time\" ;\n"
           " double " + dim + "(" + dim + ") ;\n  " + dim + ":units = \"" + units + "\" ;\n  " + dim +
           ":positive = \"down\" ;\n float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n float lon(lon) ;\n"
           "  lon:units = \"degrees_east\" ;\n float temp" + dims + " ;\n  temp:units = \"K\" ;\n"
           " float rel_hum" + dims + " ;\n  rel_hum:units = \"%\" ;\n"
           "data:\n time = 6 ;\n " + dim + " = " + value + " ;\n lat = 10, 20 ;\n lon = 0, 10, 20 ;\n"
           " temp = 250, 251, 252, 253, 254, 255 ;\n rel_hum = 60, 60, 60, 60, 60, 60 ;\n}\n";
}

}  // namespace

// A level the file gives as a pressure that no level code holds (0.5 Pa,
// 0.5 atm, 12.5 psi) is a model level labelled with that pressure, and
// theta, thetae and mixrat compute at it, never at 1000 mb: theta equals
// T * exp(0.286 * ln(1000 / p)), the others the core formulas at p, or
// missing points where p lies below the vapour pressure.  A
// level whose pressure is missing is refused by each, as GRIB 2's isobaric
// level without a pressure is, and nothing is written.  A whole millibar
// is computed at its level as before.
TEST_F(CfAxes, PressureOfALevelNoCodeHoldsIsUsedOrRefused)
{
    const struct Case {
        const char *dim, *units, *value, *key, *head;
        double mb;   // 0: missing
    } cases[] = {
        {"plev", "Pa", "0.5", "1lev", "1 lev (0.5 Pa)", 0.005},
        {"level", "atm", "0.5", "1lev", "1 lev (0.5 atm)", 506.625},
        {"plev", "psi", "12.5", "1lev", "1 lev (12.5 psi)", 12.5 * 6894.757293168 / 100},
        {"plev", "Pa", "_", "1lev", "1 lev (no pressure)", 0},
        {"plev", "Pa", "50000", "500", "500 mb", 500},
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string file = "h" + std::to_string(n++) + ".nc";
        SCOPED_TRACE(file + " " + c.dim + " = " + c.value + " " + c.units);
        text("h.cdl", humid_cdl(c.dim, c.units, c.value));
        sh("ncgen -o " + file + " h.cdl");
        const std::vector<double> t = dump(file, "temp");
        ASSERT_EQ(t.size(), 6u);
        Grid g;
        ASSERT_EQ(request(file, std::string("+6:") + c.key + ":t", g), 1) << all_messages();
        EXPECT_EQ(std::string(g.r.info).rfind(std::string(c.head) + " Temperature (K)", 0), 0u) << g.r.info;
        const std::string tq = file + "+6:" + c.key + ":t", rq = file + "+6:" + c.key + ":rh";
        struct Func {
            std::vector<std::string> cmd;
            const char *out;
        } funcs[] = {{{"theta", tq}, "th.grd"}, {{"thetae", tq, rq}, "te.grd"}, {{"mixrat", tq, rq}, "mr.grd"}};
        for (const Func &f : funcs) {
            SCOPED_TRACE(f.cmd[0]);
            fs::remove(path(f.out));
            messages().clear();
            std::vector<std::string> cmd = f.cmd;
            cmd.insert(cmd.end(), {"=", f.out});
            if (c.mb == 0) {
                EXPECT_EQ(run(cmd), 0);
                EXPECT_NE(all_messages().find(f.cmd[0] + ": Isobaric level without a pressure: 1 lev (no pressure)"),
                          std::string::npos)
                    << all_messages();
                EXPECT_FALSE(fs::exists(path(f.out)));
                continue;
            }
            ASSERT_EQ(run(cmd), 1) << all_messages();
            Grid o;
            ASSERT_EQ(read(f.out, 0, o), 0) << all_messages();
            // The output keeps the level's pressure in its label.
            EXPECT_EQ(std::string(o.r.info).rfind(c.head, 0), 0u) << o.r.info;
            for (int i = 0; i < 6; ++i) {
                // ncdump's point i, the southern row first.
                const double T = t[static_cast<size_t>((1 - i / 3) * 3 + i % 3)];
                const float td = dew_temp(static_cast<float>(T), 60.0f);
                const float p = static_cast<float>(c.mb);
                double want = 0;
                if (f.cmd[0] == "theta") want = T * std::exp(0.286 * std::log(1000.0 / c.mb));
                else if (f.cmd[0] == "thetae") want = eq_pot_temp(static_cast<float>(T), td, p);
                else want = mix_ratio(td, p);
                // At 0.5 Pa, far below the dewpoint's vapour pressure, thetae
                // and mixrat have no value: the points are missing (before,
                // thetae wrote the formula's 0 K).
                if (f.cmd[0] != "theta" && vapor_pr(td) >= p) want = MISSING_F;
                EXPECT_NEAR(o.at(i), want, std::fabs(want) * 1e-5 + 1e-6) << "point " << i;
            }
        }
        if (c.mb == 0) continue;
        // A grid derived on the level (a dewpoint, written to a package
        // file and read back) still gives its pressure: mixrat of it alone
        // computes at p.
        ASSERT_EQ(run({"dewp", tq, rq, "=", "dp.grd"}), 1) << all_messages();
        ASSERT_EQ(run({"mixrat", "dp.grd", "=", "mr2.grd"}), 1) << all_messages();
        Grid d, m;
        ASSERT_EQ(read("dp.grd", 0, d), 0) << all_messages();
        ASSERT_EQ(read("mr2.grd", 0, m), 0) << all_messages();
        for (int i = 0; i < 6; ++i) {
            const float want = mix_ratio(d.at(i), static_cast<float>(c.mb));
            EXPECT_NEAR(m.at(i), want, std::fabs(want) * 1e-5f + 1e-6f) << "dewpoint chain, point " << i;
        }
    }
}

// The layout THREDDS servers write for GRIB collections: variables on
// "time", "time1" and "time2", each a CF time, the last with a reference
// of its own.  Every step of every variable is read at its own valid time
// (ncdump -t's), as a forecast from the file's reference (that of "time").
TEST_F(CfAxes, EveryTimeAxisDatesItsOwnSteps)
{
    auto axis = [](const char *name, const char *ref) {
        return std::string(" double ") + name + "(" + name + ") ;\n  " + name + ":units = \"Hour since " + ref +
               "\" ;\n  " + name + ":standard_name = \"time\" ;\n  " + name + ":long_name = \"GRIB forecast or "
               "observation time\" ;\n";
    };
    text("tds.cdl", std::string("netcdf tds {\ndimensions:\n time = 3 ;\n time1 = 3 ;\n time2 = 2 ;\n lat = 2 ;\n"
                                " lon = 3 ;\nvariables:\n") +
                        axis("time", "2026-12-14T00:00:00Z") + axis("time1", "2026-12-14T00:00:00Z") +
                        axis("time2", "2026-12-13T18:00:00Z") +
                        " float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n float lon(lon) ;\n"
                        "  lon:units = \"degrees_east\" ;\n"
                        " float temp(time, lat, lon) ;\n  temp:units = \"K\" ;\n"
                        " float precip(time1, lat, lon) ;\n  precip:units = \"kg m-2\" ;\n"
                        " float rel_hum(time2, lat, lon) ;\n  rel_hum:units = \"%\" ;\n"
                        "data:\n time = 0, 6, 12 ;\n time1 = 3, 9, 15 ;\n time2 = 12, 24 ;\n"
                        " lat = 10, 20 ;\n lon = 0, 10, 20 ;\n"
                        " temp = 1,1,1,1,1,1, 2,2,2,2,2,2, 3,3,3,3,3,3 ;\n"
                        " precip = 4,4,4,4,4,4, 5,5,5,5,5,5, 6,6,6,6,6,6 ;\n"
                        " rel_hum = 7,7,7,7,7,7, 8,8,8,8,8,8 ;\n}\n");
    sh("ncgen -o tds.nc tds.cdl");
    // ncdump's valid times, "2026-12-14 03" and the like, per axis.
    const std::string dumped = ncdump::run("ncdump -t -v time,time1,time2 " + path("tds.nc"));
    auto times = [&](const std::string &name) {
        std::vector<int64_t> secs;
        const size_t at = dumped.find("\n " + name + " = ");
        if (at == std::string::npos) return secs;
        const std::string list = dumped.substr(at, dumped.find(';', at) - at);
        for (size_t q = list.find('"'); q != std::string::npos; q = list.find('"', list.find('"', q + 1) + 1)) {
            Date d{};
            d.hour = d.min = d.sec = 0;
            std::sscanf(list.c_str() + q + 1, "%d-%d-%d %d", &d.year, &d.month, &d.day, &d.hour);
            secs.push_back(grd_cdf::seconds_of(d));
        }
        return secs;
    };
    const struct {
        const char *axis;
        int var;
        float value;   // of the first step
    } vars[] = {{"time", 11, 1}, {"time1", 61, 4}, {"time2", 52, 7}};
    Date ref{};
    ref.year = 2026;
    ref.month = 12;
    ref.day = 14;
    int record = 0;
    messages().clear();
    for (const auto &v : vars) {
        const std::vector<int64_t> valid = times(v.axis);
        ASSERT_FALSE(valid.empty()) << v.axis << ": " << dumped;
        for (size_t k = 0; k < valid.size(); ++k, ++record) {
            SCOPED_TRACE(std::string(v.axis) + " step " + std::to_string(k));
            Grid g;
            ASSERT_EQ(read("tds.nc", record, g), 0) << all_messages();
            EXPECT_EQ(g.r.var, v.var);
            EXPECT_EQ(g.at(0), v.value + static_cast<float>(k));
            EXPECT_EQ(grd_cdf::seconds_of(g.r.date), grd_cdf::seconds_of(ref));
            EXPECT_EQ(grd_cdf::seconds_of(g.r.date) + int64_t{g.r.time} * 3600, valid[k]) << "time " << g.r.time;
        }
    }
    Grid none;
    EXPECT_EQ(read("tds.nc", record, none), -1);
    EXPECT_EQ(all_messages().find("no times"), std::string::npos) << all_messages();
}

// A file of one level, as cdo copies the GFS 500 mb height: read with
// GRIDVAR its label names the level, as with two levels in the file.
TEST_F(CfAxes, LabelOfASingleLevelFileNamesTheLevel)
{
    if (!gfs_present()) return;
    gfs("shortName=gh,typeOfLevel=isobaricInhPa,level=500", "gh.grib2");
    gfs("shortName=gh,typeOfLevel=isobaricInhPa,level=500/850", "gh2.grib2");
    sh("cdo -s -f nc copy gh.grib2 gh.nc && cdo -s -f nc copy gh2.grib2 gh2.nc");
    setenv("GRIDVAR", "gh", 1);
    for (const char *file : {"gh.nc", "gh2.nc"}) {
        SCOPED_TRACE(file);
        Grid g;
        ASSERT_EQ(read(file, 0, g), 0) << all_messages();
        EXPECT_EQ(g.r.ltype, 100);
        EXPECT_EQ(g.r.level, 500);
        EXPECT_STREQ(g.r.info, "500 mb Geopotential height (gpm)");
    }
    unsetenv("GRIDVAR");
}
