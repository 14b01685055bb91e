// netCDF files in the forms other tools write, made at test time from the
// shared GFS field: several variables read with GRIDVAR, netCDF-4 copies
// (cdo, nccopy or ncks), xarray's and the CDS archive's forms, and files
// whose variables the name table lacks; read through the grid-file
// interface and the calculator.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "grd_files_fixture.h"
#include "../gridfile/ncdump_fixture.h"
#include "../support/peer_tool.h"

using namespace gridcalc_test;

namespace {

bool have(const char *tool) { return peer::tool(tool); }

int run(std::vector<std::string> w)
{
    std::vector<char *> argv;
    for (std::string &s : w) argv.push_back(s.data());
    return GRD_math_command(static_cast<int>(argv.size()), argv.data());
}

// Environment variable set for the life of the object.
class Env {
public:
    Env(const char *name, const char *value) : name_(name) { setenv(name, value, 1); }
    ~Env() { unsetenv(name_); }
    Env(const Env &) = delete;
    Env &operator=(const Env &) = delete;

private:
    const char *name_;
};

const std::string kGfs = std::string(ZEV_SHARED_DATA) + "/grib2/gfs.t12z.pgrbf120.2p5deg.grib2";
constexpr int kNx = 144, kNy = 73;

class CfForms : public GridFileTest {
protected:
    void SetUp() override
    {
        GridFileTest::SetUp();
        unsetenv("GRIDVAR");
        for (const char *tool : {"cdo", "grib_copy", "ncdump", "ncgen", "nccopy"})
            if (!have(tool)) GTEST_SKIP() << tool << " not installed";
        if (!fs::exists(kGfs)) GTEST_SKIP() << "shared GRIB data not present: " << kGfs;
        RES_put("file_path", ZEV_ETC_DIR);   // units.lup and the variable list
        FLAG_set(FLAG_FILE_PARAM, 1);
    }
    void TearDown() override
    {
        unsetenv("GRIDVAR");
        GridFileTest::TearDown();
    }
    void sh(const std::string &cmd)
    {
        ASSERT_EQ(std::system(("cd " + dir.string() + " && (" + cmd + ") >/dev/null 2>&1").c_str()), 0) << cmd;
    }
    void gfs(const std::string &where, const std::string &name) { sh("grib_copy -w " + where + " " + kGfs + " " + name); }
    // Record `num` through GRD_open, GRD_getinfo and GRD_read; the type
    // detected, or the one given.
    int read(const std::string &name, int num, Grid &g, int type = 0)
    {
        return read_record(name, num, &g.r, type);
    }
    // The record the calculator wrote to a text grid.
    bool written(const std::string &name, Grid &g)
    {
        GRD_info info{};
        int type = 0;
        return GRD_read_file((path(name) + "#0").c_str(), &g.r, &info, &type) == 1 && g.r.grid;
    }
    static std::vector<std::string> printed()
    {
        std::vector<std::string> out;
        for (const auto &m : messages())
            if (m.type == 15) out.push_back(m.text);
        return out;
    }
};

}  // namespace

// GRIDVAR puts its variable first and labels it by its level (the file's
// one level), long name and units; every other record keeps its own
// variable's number, label and units, as read without GRIDVAR, also in the
// file the calculator writes.
TEST_F(CfForms, GridvarLabelsOnlyItsOwnRecords)
{
    gfs("shortName=t,typeOfLevel=isobaricInhPa,level=500", "t.grib2");
    gfs("shortName=u,typeOfLevel=isobaricInhPa,level=500", "u.grib2");
    gfs("shortName=v,typeOfLevel=isobaricInhPa,level=500", "v.grib2");
    sh("cdo -s -f nc merge t.grib2 u.grib2 v.grib2 tuv.nc");
    // The wind speed as a variable the name table lacks, as
    // ncap2 -s 'ws=sqrt(u*u+v*v)' adds it.
    sh("cdo -s expr,'ws=sqrt(u*u+v*v)' tuv.nc ws0.nc && "
       "cdo -s setattribute,ws@long_name='wind speed',ws@units='m s-1' ws0.nc ws.nc && "
       "cdo -s merge tuv.nc ws.nc all.nc");
    // Without GRIDVAR: t, u and v (ws unknown), labelled by the table.
    Grid plain[3];
    for (int k = 0; k < 3; ++k) ASSERT_EQ(read("all.nc", k, plain[k]), 0) << k << all_messages();
    EXPECT_EQ(plain[0].r.var, 11);
    EXPECT_EQ(plain[1].r.var, 33);
    EXPECT_EQ(plain[2].r.var, 34);
    Grid none;
    EXPECT_EQ(read("all.nc", 3, none), -1);

    struct Case {
        const char *gridvar;
        const char *label, *units;   // of record 0
        std::vector<int> others;     // the records without GRIDVAR that follow it
    } cases[] = {
        {"ws", "500 mb wind speed (m s-1)", "m/s", {0, 1, 2}},
        {"t", "500 mb Temperature (K)", "K", {1, 2}},
        {"v", "500 mb V component of wind (m s**-1)", "m/s", {0, 1}},
    };
    for (const Case &c : cases) {
        Env e("GRIDVAR", c.gridvar);
        Grid first;
        ASSERT_EQ(read("all.nc", 0, first), 0) << c.gridvar << all_messages();
        EXPECT_EQ(first.r.var, 0) << c.gridvar;
        EXPECT_STREQ(first.r.info, c.label) << c.gridvar;
        EXPECT_STREQ(first.r.units, c.units) << c.gridvar;
        for (size_t k = 0; k < c.others.size(); ++k) {
            const Grid &want = plain[c.others[k]];
            Grid g;
            ASSERT_EQ(read("all.nc", static_cast<int>(k) + 1, g), 0) << c.gridvar << " " << k;
            EXPECT_EQ(g.r.var, want.r.var) << c.gridvar << " " << k;
            EXPECT_STREQ(g.r.info, want.r.info) << c.gridvar << " " << k;
            EXPECT_STREQ(g.r.units, want.r.units) << c.gridvar << " " << k;
            EXPECT_EQ(g.at(0), want.at(0)) << c.gridvar << " " << k;
        }
        EXPECT_EQ(read("all.nc", static_cast<int>(c.others.size()) + 1, none), -1) << c.gridvar;
    }

    // The calculator writes the temperature record of the GRIDVAR=ws file
    // with the temperature's label and units (it wrote "wind speed
    // (m s-1)" over 228.8 K), and the wind speed with its own.
    Env e("GRIDVAR", "ws");
    ASSERT_EQ(run({"copy", "all.nc#1", "=", "t.grd"}), 1) << all_messages();
    ASSERT_EQ(run({"copy", "all.nc#0", "=", "ws.grd"}), 1) << all_messages();
    Grid t, ws;
    ASSERT_TRUE(written("t.grd", t));
    ASSERT_TRUE(written("ws.grd", ws));
    EXPECT_STREQ(t.r.info, plain[0].r.info);
    EXPECT_STREQ(t.r.units, "K");
    EXPECT_EQ(t.at(0), plain[0].at(0));   // 90N 0E: 228.8 K
    EXPECT_STREQ(ws.r.info, "500 mb wind speed (m s-1)");
    EXPECT_STREQ(ws.r.units, "m/s");
    for (int i = 0; i < kNx * kNy; i += 101)
        EXPECT_NEAR(ws.at(i), std::hypot(plain[1].at(i), plain[2].at(i)), 1e-3) << i;
}

// netCDF-4 files (HDF5) are netCDF files to the type detection, and "GRIB"
// in an attribute is no GRIB product: the calculator's maxmin and sub on
// every form equal the same reads with the type named and the classic
// file's.
TEST_F(CfForms, NetCdf4FormsReachTheCalculator)
{
    gfs("shortName=t,typeOfLevel=isobaricInhPa,level=500", "t.grib2");
    sh("cdo -s -f nc copy t.grib2 t.nc");
    sh("cdo -s -f nc4 copy t.grib2 c4.nc");
    sh("cdo -s -f nc4 -z zip copy t.grib2 zip.nc");
    // ncks -4 -L 5 where nco is installed; nccopy makes the same form.
    if (peer::on_path("ncks")) sh("ncks -4 -L 5 t.nc k4.nc");
    else sh("nccopy -k nc4 -d 5 t.nc k4.nc");
    // The values of t.nc, with its coordinates renamed, for the CDL of the
    // two forms below (ncdump's data part).
    sh("ncdump t.nc | sed -n '/^data:/,$p' | grep -v '^ *time =\\|^ *plev =' | "
       "sed -e 's/^ lat =/ latitude =/' -e 's/^ lon =/ longitude =/' > body.cdl");
    auto dims = [](const char *time, const char *level) {
        return std::string("dimensions:\n ") + time + " = 1 ;\n " + level +
               " = 1 ;\n latitude = 73 ;\n longitude = 144 ;\n";
    };
    const std::string geo = " double latitude(latitude) ;\n  latitude:units = \"degrees_north\" ;\n"
                            "  latitude:standard_name = \"latitude\" ;\n"
                            " double longitude(longitude) ;\n  longitude:units = \"degrees_east\" ;\n"
                            "  longitude:standard_name = \"longitude\" ;\n";
    // xarray's default output: netCDF-4, 64-bit integer time, no fill on
    // the coordinates, NaN the fill of the data, scalar coordinates named
    // by a "coordinates" attribute.
    text("x.head", "netcdf x {\n" + dims("time", "isobaricInhPa") + "variables:\n" + geo +
                       " int64 time(time) ;\n  time:units = \"hours since 2011-01-10 12:00:00\" ;\n"
                       "  time:calendar = \"proleptic_gregorian\" ;\n"
                       " double isobaricInhPa(isobaricInhPa) ;\n  isobaricInhPa:units = \"hPa\" ;\n"
                       "  isobaricInhPa:positive = \"down\" ;\n"
                       " int64 number ;\n double step ;\n  step:units = \"hours\" ;\n"
                       " float t(time, isobaricInhPa, latitude, longitude) ;\n  t:_FillValue = NaNf ;\n"
                       "  t:long_name = \"Temperature\" ;\n  t:units = \"K\" ;\n"
                       "  t:coordinates = \"number step\" ;\n"
                       "data:\n number = 0 ;\n step = 120 ;\n time = 120 ;\n isobaricInhPa = 500 ;\n");
    sh("sed '/^data:/d' body.cdl | cat x.head - > x.cdl && ncgen -k nc4 -o x4.nc x.cdl");
    // The CDS archive's ERA5 form: GRIB_ attributes, valid_time in
    // seconds, pressure_level, a string expver.
    text("cds.head", "netcdf cds {\n" + dims("valid_time", "pressure_level") + "variables:\n" +
                         " int64 valid_time(valid_time) ;\n  valid_time:units = \"seconds since 1970-01-01\" ;\n"
                         "  valid_time:calendar = \"proleptic_gregorian\" ;\n"
                         "  valid_time:standard_name = \"time\" ;\n"
                         " double pressure_level(pressure_level) ;\n  pressure_level:units = \"hPa\" ;\n" + geo +
                         " string expver(valid_time) ;\n"
                         " float t(valid_time, pressure_level, latitude, longitude) ;\n  t:_FillValue = NaNf ;\n"
                         "  t:GRIB_paramId = 130LL ;\n  t:GRIB_dataType = \"an\" ;\n"
                         "  t:GRIB_typeOfLevel = \"isobaricInhPa\" ;\n  t:long_name = \"Temperature\" ;\n"
                         "  t:units = \"K\" ;\n  t:coordinates = \"valid_time pressure_level expver\" ;\n"
                         "// global attributes:\n  :GRIB_centre = \"ecmf\" ;\n"
                         "  :GRIB_centreDescription = \"European Centre for Medium-Range Weather Forecasts\" ;\n"
                         "  :GRIB_subCentre = 0LL ;\n  :Conventions = \"CF-1.7\" ;\n"
                         "data:\n valid_time = 1295092800 ;\n pressure_level = 500 ;\n expver = \"0001\" ;\n");
    sh("sed '/^data:/d' body.cdl | cat cds.head - > cds.cdl && ncgen -k nc4 -o cds.nc cds.cdl");
    // The same behind a 512-byte user block whose text names GRIB_centre
    // in its first 200 bytes (as a header copied in front of the file).
    std::string block = "# ERA5 from the CDS: GRIB_centre = ecmf, GRIB_subCentre = 0\n";
    block.resize(512, ' ');
    text("block", block);
    ASSERT_EQ(fs::file_size(path("block")), 512u);
    sh("cat block cds.nc > block.nc");
    ASSERT_NE(ncdump::run("ncdump -h " + path("cds.nc")).find(":GRIB_centre = \"ecmf\""), std::string::npos);
    ASSERT_NE(ncdump::run("ncdump -h " + path("block.nc")).find(":GRIB_centre"), std::string::npos);

    Grid classic;
    ASSERT_EQ(read("t.nc", 0, classic), 0) << all_messages();
    messages().clear();
    ASSERT_EQ(run({"maxmin", "t.nc"}), 1) << all_messages();
    ASSERT_EQ(printed().size(), 1u) << all_messages();
    const std::string maxmin = printed()[0];   // cdo -s infon t.nc: 223.70 .. 273.60
    for (const char *file : {"c4.nc", "zip.nc", "k4.nc", "x4.nc", "cds.nc", "block.nc"}) {
        EXPECT_EQ(GRD_chktype(path(file).c_str()), GRD_NETCDF) << file;
        Grid detected, named;
        ASSERT_EQ(read(file, 0, detected), 0) << file << all_messages();
        ASSERT_EQ(read(file, 0, named, GRD_NETCDF), 0) << file << all_messages();
        ASSERT_EQ(detected.r.domain.nx, kNx) << file;
        ASSERT_EQ(detected.r.domain.ny, kNy) << file;
        EXPECT_TRUE(DOM_comp(&detected.r.domain, &classic.r.domain)) << file;
        int unequal = 0;
        for (int i = 0; i < kNx * kNy; ++i)
            unequal += detected.at(i) != named.at(i) || detected.at(i) != classic.at(i);
        EXPECT_EQ(unequal, 0) << file;
        messages().clear();
        ASSERT_EQ(run({"maxmin", file}), 1) << file << all_messages();
        ASSERT_EQ(printed().size(), 1u) << file << all_messages();
        EXPECT_EQ(printed()[0], maxmin) << file;
        EXPECT_EQ(all_messages().find("GRIB_BDB"), std::string::npos) << file << all_messages();
        fs::remove(path("diff.grd"));
        ASSERT_EQ(run({file, "sub", "t.nc", "=", "diff.grd"}), 1) << file << all_messages();
        Grid d;
        ASSERT_TRUE(written("diff.grd", d)) << file;
        ASSERT_EQ(d.r.domain.nx * d.r.domain.ny, kNx * kNy) << file;
        int nonzero = 0;
        for (int i = 0; i < kNx * kNy; ++i) nonzero += d.at(i) != 0.0f;
        EXPECT_EQ(nonzero, 0) << file;
    }
}

// A file whose variables the name table lacks (CMIP's ta and tas, NCEP's
// air) is refused with a message that names its fields, not its
// coordinates or bounds, and GRIDVAR; GRIDVAR then reads it, and a
// GRIDVAR naming no variable is named in turn.
TEST_F(CfForms, UnknownVariablesAreNamed)
{
    const std::string cmip =
        "netcdf ta {\ndimensions:\n time = UNLIMITED ;\n plev = 2 ;\n lat = 2 ;\n lon = 3 ;\n bnds = 2 ;\n"
        "variables:\n double time(time) ;\n  time:units = \"days since 1850-01-01\" ;\n"
        "  time:calendar = \"noleap\" ;\n  time:bounds = \"time_bnds\" ;\n"
        " double time_bnds(time, bnds) ;\n double plev(plev) ;\n  plev:units = \"Pa\" ;\n"
        " double lat(lat) ;\n  lat:units = \"degrees_north\" ;\n  lat:bounds = \"lat_bnds\" ;\n"
        " double lat_bnds(lat, bnds) ;\n double lon(lon) ;\n  lon:units = \"degrees_east\" ;\n"
        "  lon:bounds = \"lon_bnds\" ;\n double lon_bnds(lon, bnds) ;\n double height ;\n  height:units = \"m\" ;\n"
        " float ta(time, plev, lat, lon) ;\n  ta:units = \"K\" ;\n  ta:long_name = \"Air Temperature\" ;\n"
        " float tas(time, lat, lon) ;\n  tas:units = \"K\" ;\n  tas:coordinates = \"height\" ;\n"
        "data:\n time = 59000.5 ;\n time_bnds = 59000, 59001 ;\n plev = 85000, 50000 ;\n lat = 10, 20 ;\n"
        " lat_bnds = 5, 15, 15, 25 ;\n lon = 0, 1, 2 ;\n lon_bnds = -0.5, 0.5, 0.5, 1.5, 1.5, 2.5 ;\n height = 2 ;\n"
        " ta = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;\n tas = 21, 22, 23, 24, 25, 26 ;\n}\n";
    text("ta.cdl", cmip);
    sh("ncgen -o ta.nc ta.cdl");
    const std::string air =
        "netcdf air {\ndimensions:\n time = 1 ;\n lat = 2 ;\n lon = 2 ;\nvariables:\n"
        " double time(time) ;\n  time:units = \"hours since 1800-01-01 00:00:0.0\" ;\n"
        " float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n float lon(lon) ;\n  lon:units = \"degrees_east\" ;\n"
        " short air(time, lat, lon) ;\n  air:scale_factor = 0.01f ;\n  air:add_offset = 300.f ;\n"
        "  air:units = \"degK\" ;\ndata:\n time = 1856976 ;\n lat = 20, 10 ;\n lon = 0, 1 ;\n air = 1, 2, 3, 4 ;\n}\n";
    text("air.cdl", air);
    sh("ncgen -o air.nc air.cdl");

    const struct {
        const char *file, *fields;
    } files[] = {{"ta.nc", "(ta, tas)"}, {"air.nc", "(air)"}};
    for (const auto &f : files) {
        messages().clear();
        Grid g;
        EXPECT_EQ(read(f.file, 0, g), -1) << f.file;
        const std::string m = all_messages();
        EXPECT_NE(m.find(f.fields), std::string::npos) << m;
        EXPECT_NE(m.find("GRIDVAR"), std::string::npos) << m;
        EXPECT_NE(m.find(path(f.file)), std::string::npos) << m;
        // The calculator fails on it and says why.
        messages().clear();
        EXPECT_EQ(run({"maxmin", f.file}), 0) << f.file;
        EXPECT_NE(all_messages().find(f.fields), std::string::npos) << all_messages();
    }
    // GRIDVAR=ta: both levels of the one step (ncdump: ta at 850 hPa, 20N
    // 0E is 4), the northern row first.
    {
        Env e("GRIDVAR", "ta");
        Grid g850, g500, none;
        ASSERT_EQ(read("ta.nc", 0, g850), 0) << all_messages();
        ASSERT_EQ(read("ta.nc", 1, g500), 0) << all_messages();
        EXPECT_EQ(read("ta.nc", 2, none), -1);
        EXPECT_EQ(g850.at(0), 4.0f);
        EXPECT_EQ(g500.at(0), 10.0f);
        EXPECT_STREQ(g850.r.info, "850 mb Air Temperature (K)");
    }
    {
        Env e("GRIDVAR", "air");
        Grid g;
        ASSERT_EQ(read("air.nc", 0, g), 0) << all_messages();
        EXPECT_NEAR(g.at(0), 300.01f, 1e-3);   // 20N 0E: 1 * 0.01 + 300
    }
    // A GRIDVAR that names no variable of the file.
    Env e("GRIDVAR", "tx");
    messages().clear();
    Grid g;
    EXPECT_EQ(read("ta.nc", 0, g), -1);
    EXPECT_NE(all_messages().find("GRIDVAR=tx"), std::string::npos) << all_messages();
    EXPECT_NE(all_messages().find("ta, tas"), std::string::npos) << all_messages();
}
