// netCDF grids in the forms cdo and the reanalysis archives write them,
// made at test time from the shared GRIB files with cdo (and ncgen for a
// renamed copy): read through the grid-file interface and the calculator
// and checked against the GRIB field they came from and against cdo and
// ncdump.
#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "grd_files_fixture.h"
#include "core/region.h"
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

// The GFS field on three isobaric levels in the layout of the NCEP/NCAR
// reanalysis (float "level" in "millibar", axis Z; "omega" in "Pascal/s")
// and of the CDS before its current form (int "level" in "millibars",
// long name "pressure_level"; "latitude", "longitude"), dated 12Z 15
// January 2011, the valid time of the GFS field, as analyses.
const std::string kReanoHead =
    "netcdf reano {\ndimensions:\n lon = 144 ;\n lat = 73 ;\n level = 3 ;\n time = UNLIMITED ;\nvariables:\n"
    " float level(level) ;\n  level:units = \"millibar\" ;\n  level:long_name = \"Level\" ;\n"
    "  level:positive = \"down\" ;\n  level:GRIB_id = 100s ;\n  level:GRIB_name = \"hPa\" ;\n  level:axis = \"Z\" ;\n"
    " float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n  lat:axis = \"Y\" ;\n"
    " float lon(lon) ;\n  lon:units = \"degrees_east\" ;\n  lon:axis = \"X\" ;\n"
    " double time(time) ;\n  time:units = \"hours since 1800-01-01 00:00:0.0\" ;\n  time:axis = \"T\" ;\n"
    " float omega(time, level, lat, lon) ;\n  omega:long_name = \"mean Daily Omega\" ;\n"
    "  omega:units = \"Pascal/s\" ;\n  omega:var_desc = \"Omega\" ;\n"
    "// global attributes:\n  :Conventions = \"COARDS\" ;\n  :title = \"mean daily NMC reanalysis (2011)\" ;\n"
    "data:\n time = 1849932 ;\n level = 250, 500, 850 ;\n";
const std::string kEra5Head =
    "netcdf era5 {\ndimensions:\n longitude = 144 ;\n latitude = 73 ;\n level = 3 ;\n time = 1 ;\nvariables:\n"
    " float longitude(longitude) ;\n  longitude:units = \"degrees_east\" ;\n  longitude:long_name = \"longitude\" ;\n"
    " float latitude(latitude) ;\n  latitude:units = \"degrees_north\" ;\n  latitude:long_name = \"latitude\" ;\n"
    " int level(level) ;\n  level:units = \"millibars\" ;\n  level:long_name = \"pressure_level\" ;\n"
    " int time(time) ;\n  time:units = \"hours since 1900-01-01 00:00:00.0\" ;\n  time:long_name = \"time\" ;\n"
    "  time:calendar = \"gregorian\" ;\n"
    " float t(time, level, latitude, longitude) ;\n  t:units = \"K\" ;\n  t:long_name = \"Temperature\" ;\n"
    "  t:standard_name = \"air_temperature\" ;\n"
    "// global attributes:\n  :Conventions = \"CF-1.6\" ;\n"
    "data:\n time = 973356 ;\n level = 250, 500, 850 ;\n";

// A CMIP hybrid axis of three levels and a sigma axis of four with model
// level numbers, 2 by 3 and 2 by 2 points; "ta" and "temp" hold the
// same values.
const std::string kHybridCdl =
    "netcdf hyb {\ndimensions:\n time = UNLIMITED ;\n lev = 3 ;\n lat = 2 ;\n lon = 3 ;\nvariables:\n"
    " double time(time) ;\n  time:units = \"days since 1850-01-01\" ;\n  time:calendar = \"noleap\" ;\n"
    " double lev(lev) ;\n  lev:standard_name = \"atmosphere_hybrid_sigma_pressure_coordinate\" ;\n"
    "  lev:units = \"1\" ;\n  lev:positive = \"down\" ;\n  lev:formula_terms = \"a: a b: b ps: ps p0: p0\" ;\n"
    " double a(lev) ;\n double b(lev) ;\n double p0 ;\n float ps(time, lat, lon) ;\n"
    " double lat(lat) ;\n  lat:units = \"degrees_north\" ;\n double lon(lon) ;\n  lon:units = \"degrees_east\" ;\n"
    " float ta(time, lev, lat, lon) ;\n  ta:units = \"K\" ;\n"
    " float temp(time, lev, lat, lon) ;\n  temp:units = \"K\" ;\n"
    "data:\n time = 59000.5 ;\n lev = 0.9925, 0.5, 0.0125 ;\n a = 0, 0.2, 0.0125 ;\n b = 0.9925, 0.3, 0 ;\n"
    " p0 = 100000 ;\n ps = 1, 2, 3, 4, 5, 6 ;\n lat = 10, 20 ;\n lon = 0, 1, 2 ;\n"
    " ta = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18 ;\n"
    " temp = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18 ;\n}\n";
const std::string kSigmaCdl =
    "netcdf sig {\ndimensions:\n time = 1 ;\n sigma = 4 ;\n lat = 2 ;\n lon = 2 ;\nvariables:\n"
    " double time(time) ;\n  time:units = \"hours since 2020-06-01\" ;\n"
    " double sigma(sigma) ;\n  sigma:standard_name = \"atmosphere_sigma_coordinate\" ;\n"
    "  sigma:positive = \"down\" ;\n"
    " int model_level_number(sigma) ;\n  model_level_number:standard_name = \"model_level_number\" ;\n"
    " float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n float lon(lon) ;\n  lon:units = \"degrees_east\" ;\n"
    " float ta(time, sigma, lat, lon) ;\n  ta:units = \"K\" ;\n  ta:long_name = \"Air Temperature\" ;\n"
    " float temp(time, sigma, lat, lon) ;\n  temp:units = \"K\" ;\n"
    "data:\n time = 0 ;\n sigma = 0.995, 0.85, 0.5, 0.2 ;\n model_level_number = 11, 23, 37, 52 ;\n"
    " lat = 10, 20 ;\n lon = 0, 1 ;\n ta = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 ;\n"
    " temp = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 ;\n}\n";

class CfFiles : public GridFileTest {
protected:
    void SetUp() override
    {
        GridFileTest::SetUp();
        unsetenv("GRIDVAR");
        for (const char *tool : {"cdo", "grib_copy", "ncdump", "ncgen"})
            if (!have(tool)) GTEST_SKIP() << tool << " not installed";
        if (!fs::exists(kGfs)) GTEST_SKIP() << "shared GRIB data not present: " << kGfs;
        RES_put("file_path", ZEV_ETC_DIR);   // units.lup and the variable list
        FLAG_set(FLAG_FILE_PARAM, 1);
    }
    // Runs a shell command in the test folder.
    void sh(const std::string &cmd)
    {
        ASSERT_EQ(std::system(("cd " + dir.string() + " && " + cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
    }
    // The GFS field(s) selected by grib_copy's `where`, as "<name>.grib2".
    void gfs(const std::string &where, const std::string &name) { sh("grib_copy -w " + where + " " + kGfs + " " + name); }
    // Record `num` of a file through GRD_open, GRD_getinfo and GRD_read,
    // the file type detected or, for netCDF-4 files (which are only read
    // when asked for), given.
    int read(const std::string &name, int num, Grid &g, int type = 0)
    {
        return read_record(name, num, &g.r, type);
    }
    // reano.nc and era5.nc: the GFS fields at 250, 500 and 850 hPa (w and
    // t) under the two heads above, their data as cdo copies them.
    void makes_pressure_layouts()
    {
        gfs("shortName=w,typeOfLevel=isobaricInhPa,level=250/500/850", "lay_w.grib2");
        gfs("shortName=t,typeOfLevel=isobaricInhPa,level=250/500/850", "lay_t.grib2");
        sh("cdo -s -f nc copy lay_w.grib2 lay_w.nc && cdo -s -f nc copy lay_t.grib2 lay_t.nc");
        text("reano.head", kReanoHead);
        text("era5.head", kEra5Head);
        sh("ncdump -v lat,lon,w lay_w.nc | sed -e '1,/^data:/d' -e 's/^ w =/ omega =/' | cat reano.head - > reano.cdl "
           "&& ncgen -o reano.nc reano.cdl");
        sh("ncdump -v lat,lon,t lay_t.nc | sed -e '1,/^data:/d' -e 's/^ lat =/ latitude =/' -e 's/^ lon =/ longitude =/' "
           "| cat era5.head - > era5.cdl && ncgen -o era5.nc era5.cdl");
    }
    std::vector<double> dump(const std::string &name, const std::string &var)
    {
        return ncdump::values(ncdump::run("ncdump -p 9,17 -v " + var + " " + path(name)), var);
    }
    // The values of the calculator's `sub` of two files, through a text grid.
    std::vector<float> difference(const std::string &a, const std::string &b)
    {
        fs::remove(path("diff.grd"));
        EXPECT_EQ(run({a, "sub", b, "=", "diff.grd"}), 1) << a << " sub " << b << all_messages();
        Grid d;
        GRD_info info{};
        int type = 0;
        if (GRD_read_file((path("diff.grd") + "#0").c_str(), &d.r, &info, &type) != 1) return {};
        return std::vector<float>(d.r.grid, d.r.grid + d.r.domain.nx * d.r.domain.ny);
    }
};


}  // namespace

// cdo writes latitudes from north to south, as the GRIB file scans them;
// invertlat turns them round.  Every copy reads to the GRIB field's domain
// (DOM_comp) and values, row 0 the northern row.
TEST_F(CfFiles, CopiesOfAGribFieldReadAsTheField)
{
    gfs("shortName=t,typeOfLevel=isobaricInhPa,level=500", "t500.grib2");
    sh("cdo -s -f nc copy t500.grib2 t500.nc");
    sh("cdo -s -f nc4 copy t500.grib2 t500_4.nc");
    sh("cdo -s invertlat t500.nc t500_inv.nc");
    Grid grib;
    ASSERT_EQ(read("t500.grib2", 0, grib), 0);
    const int nx = 144, ny = 73;
    ASSERT_EQ(grib.r.domain.nx, nx);
    ASSERT_EQ(grib.r.domain.ny, ny);
    // ncdump -v t t500.nc: rows from 90N (lat = 90, 87.5, ... -90).
    const std::vector<double> peer = dump("t500.nc", "t");
    ASSERT_EQ(peer.size(), static_cast<size_t>(nx * ny));
    for (const char *file : {"t500.nc", "t500_4.nc", "t500_inv.nc"}) {
        const bool nc4 = std::string(file) == "t500_4.nc";
        Grid nc;
        ASSERT_EQ(read(file, 0, nc, nc4 ? GRD_NETCDF : 0), 0) << file << all_messages();
        EXPECT_TRUE(DOM_comp(&nc.r.domain, &grib.r.domain)) << file;
        EXPECT_EQ(nc.r.domain.proj, 2);
        EXPECT_FLOAT_EQ(nc.r.domain.clat, 0.0f);
        EXPECT_FLOAT_EQ(nc.r.domain.clon, 178.75f);
        EXPECT_FLOAT_EQ(nc.r.domain.dy, 2.5f);
        // The file's values exactly as ncdump shows them, and the GRIB
        // field's: both are the float nearest the field's scaled value.
        int off = 0, unequal = 0;
        for (int i = 0; i < nx * ny; ++i) {
            off += nc.at(i) != static_cast<float>(peer[i]);
            unequal += nc.at(i) != grib.at(i);
        }
        EXPECT_EQ(off, 0) << file;
        EXPECT_EQ(unequal, 0) << file;
        EXPECT_EQ(nc.at(0), grib.at(0)) << file;   // 90N 0E: 228.8 both
        if (nc4) continue;   // the calculator detects the type of its files
        const std::vector<float> diff = difference("t500.grib2", file);
        ASSERT_EQ(diff.size(), static_cast<size_t>(nx * ny)) << file;
        float worst = 0;
        for (float d : diff) worst = std::max(worst, std::fabs(d));
        EXPECT_EQ(worst, 0.0f) << file;   // was 39.4 with the rows upside down
    }
    // A field without decimal scaling subtracts to 0 exactly: the ECMWF
    // 2 m temperature (cdo names it "2t", which GRIDVAR chooses).
    const std::string ecmwf = std::string(ZEV_SHARED_DATA) + "/grib2/regular_latlon_surface.grib2";
    sh("cp " + ecmwf + " t2.grib2 && cdo -s -f nc copy t2.grib2 t2.nc");
    Env e("GRIDVAR", "2t");
    Grid g2, n2;
    ASSERT_EQ(read("t2.grib2", 0, g2), 0);
    ASSERT_EQ(read("t2.nc", 0, n2), 0);
    EXPECT_TRUE(DOM_comp(&n2.r.domain, &g2.r.domain));
    for (int i = 0; i < 16 * 31; ++i) ASSERT_EQ(n2.at(i), g2.at(i)) << i;
    for (float d : difference("t2.grib2", "t2.nc")) ASSERT_EQ(d, 0.0f);
}

// The regional ECMWF 2 m temperature (16x31, 60N to 0N, 0E to 30E) as
// GRIB edition 1, its edition 2 copy and its netCDF copy is one field on
// one domain: every pair subtracts to 0 and adds to what cdo adds.  Copies
// moved by half a point are other domains.
//   grib_set -s edition=2 t1.grib1 t2.grib2;  cdo -f nc copy t1.grib1 t1.nc
//   cdo -f nc add A B sum.nc;  ncdump -v 2t sum.nc
TEST_F(CfFiles, OneFieldFromGribEditionsAndNetcdfCombined)
{
    const std::string grib1 = std::string(ZEV_SHARED_DATA) + "/grib1/regular_latlon_surface.grib1";
    if (!fs::exists(grib1) || !have("grib_set")) GTEST_SKIP() << "no " << grib1 << " or grib_set";
    sh("cp " + grib1 + " t1.grib1");
    sh("grib_set -s edition=2 t1.grib1 t2.grib2");
    sh("cdo -s -f nc copy t1.grib1 t1.nc");
    // Half a point (1 degree) east, half a point north, and the netCDF copy
    // of the eastern one.
    sh("grib_set -s longitudeOfFirstGridPointInDegrees=1,longitudeOfLastGridPointInDegrees=31 t2.grib2 east.grib2");
    sh("grib_set -s latitudeOfFirstGridPointInDegrees=61,latitudeOfLastGridPointInDegrees=1 t1.grib1 north.grib1");
    sh("cdo -s -f nc copy east.grib2 east.nc");
    Env e("GRIDVAR", "2t");
    const std::vector<std::string> files = {"t1.grib1", "t2.grib2", "t1.nc"};
    const size_t n = 16 * 31;
    for (const std::string &a : files) {
        for (const std::string &b : files) {
            SCOPED_TRACE(a + " and " + b);
            const std::vector<float> diff = difference(a, b);
            ASSERT_EQ(diff.size(), n) << all_messages();
            for (float d : diff) ASSERT_EQ(d, 0.0f);
            if (b < a) continue;   // a sum is a sum either way round
            sh("cdo -s -f nc add " + a + " " + b + " sum.nc");
            // ncdump writes the name that begins with a digit as "\2t".
            const std::vector<double> peer =
                ncdump::values(ncdump::run("ncdump -p 9,17 -v 2t " + path("sum.nc")), "\\2t");
            ASSERT_EQ(peer.size(), n);
            ASSERT_EQ(run({a, "add", b, "=", "sum.grd"}), 1) << all_messages();
            const GRD_report &sum = *GRD_get_grid(0);
            ASSERT_EQ(sum.domain.nx * sum.domain.ny, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) ASSERT_EQ(sum.grid[i], static_cast<float>(peer[i])) << i;
            fs::remove(path("sum.nc"));
        }
    }
    for (const std::string &a : files) {
        for (const char *moved : {"east.grib2", "north.grib1", "east.nc"}) {
            messages().clear();
            EXPECT_EQ(run({a, "sub", moved, "=", "moved.grd"}), 0) << a << " " << moved;
            EXPECT_NE(all_messages().find("Grids of different domains: " + a + " and " + moved), std::string::npos)
                << all_messages();
        }
    }
}

// The units attribute decides the record's units; "unit" then converts as
// it converts the GRIB field, equal to cdo's arithmetic.
TEST_F(CfFiles, UnitsFromTheFile)
{
    gfs("shortName=t,typeOfLevel=isobaricInhPa,level=500", "t500.grib2");
    gfs("shortName=u,typeOfLevel=isobaricInhPa,level=500", "u500.grib2");
    sh("cdo -s -f nc copy t500.grib2 t500.nc && cdo -s -f nc copy u500.grib2 u500.nc");
    // cdo -s subc,273.15 and mulc,1.943844 (the unit table's factor).
    sh("cdo -s subc,273.15 t500.nc tc.nc && cdo -s mulc,1.943844 u500.nc ukt.nc");
    struct Case {
        const char *grib, *nc, *var, *units, *to, *peer;
        int number;
    } cases[] = {
        {"t500.grib2", "t500.nc", "t", "K", "C", "tc.nc", 11},
        {"u500.grib2", "u500.nc", "u", "m/s", "kt", "ukt.nc", 33},
    };
    for (const Case &c : cases) {
        Grid grib, nc;
        ASSERT_EQ(read(c.grib, 0, grib), 0);
        ASSERT_EQ(read(c.nc, 0, nc), 0);
        EXPECT_STREQ(nc.r.units, c.units) << c.nc;
        EXPECT_STREQ(nc.r.units, grib.r.units) << c.nc;
        EXPECT_EQ(nc.r.var, c.number) << c.nc;
        for (const char *file : {c.grib, c.nc}) {
            const std::string out = std::string(file) + ".grd";
            ASSERT_EQ(run({"unit", file, c.to, "=", out}), 1) << file << all_messages();
            Grid conv;
            GRD_info info{};
            int type = 0;
            ASSERT_EQ(GRD_read_file((path(out) + "#0").c_str(), &conv.r, &info, &type), 1);
            EXPECT_STREQ(conv.r.units, c.to);
            const std::vector<double> peer = dump(c.peer, c.var);
            ASSERT_EQ(peer.size(), 144u * 73u);
            for (int i = 0; i < 144 * 73; i += 97) EXPECT_NEAR(conv.at(i), peer[i], 2e-4) << file << " " << i;
        }
    }
    // With GRIDVAR the record carries the file's units too, so "unit"
    // converts instead of only relabelling.
    Env e("GRIDVAR", "t");
    Grid g;
    ASSERT_EQ(read("t500.nc", 0, g), 0);
    EXPECT_EQ(g.r.var, 0);
    EXPECT_STREQ(g.r.units, "K");
    ASSERT_EQ(run({"unit", "t500.nc", "C", "=", "gv.grd"}), 1) << all_messages();
    Grid conv;
    GRD_info info{};
    int type = 0;
    ASSERT_EQ(GRD_read_file((path("gv.grd") + "#0").c_str(), &conv.r, &info, &type), 1);
    EXPECT_NEAR(conv.at(0), 228.8f - 273.15f, 1e-3);
}

// ERA5 as the archive writes it: dimensions "latitude" and "longitude",
// packed shorts, "hours since 1900-01-01", geopotential in m**2 s**-2.
TEST_F(CfFiles, Era5GeopotentialIsAGeopotential)
{
    const std::string era5 = std::string(ZEV_SHARED_DATA) + "/grib1/era5-levels-members.grib";
    if (!fs::exists(era5)) GTEST_SKIP() << "shared GRIB data not present";
    sh("grib_copy -w shortName=z,number=0,level=500,dataTime=0,dataDate=20170101 " + era5 + " z.grib");
    sh("cdo -s -f nc -b I16 pack -setreftime,1900-01-01,00:00:00,hours z.grib z0.nc");
    sh("ncdump z0.nc | sed -e 's/\\blat\\b/latitude/g' -e 's/\\blon\\b/longitude/g' > z.cdl && "
       "ncgen -o z.nc z.cdl");
    const std::string head = ncdump::run("ncdump -h " + path("z.nc"));
    ASSERT_NE(head.find("short z(time, plev, latitude, longitude)"), std::string::npos) << head;
    ASSERT_NE(head.find("z:units = \"m**2 s**-2\""), std::string::npos) << head;
    ASSERT_NE(head.find("hours since 1900-1-1 00:00:00"), std::string::npos) << head;
    ASSERT_NE(head.find("z:scale_factor"), std::string::npos) << head;
    Grid grib, nc;
    ASSERT_EQ(read("z.grib", 0, grib), 0);
    ASSERT_EQ(read("z.nc", 0, nc), 0) << all_messages();
    // Geopotential (6) in m^2/s^2, as the GRIB field reads (member 0 of
    // ERA5's ensemble there; cdo's file holds no member).
    EXPECT_EQ(nc.r.var, 6);
    EXPECT_EQ(grib.r.var, 19300006);
    EXPECT_STREQ(nc.r.units, "m^2/s^2");
    EXPECT_EQ(nc.r.ltype, 100);
    EXPECT_EQ(nc.r.level, 500);
    EXPECT_TRUE(DOM_comp(&nc.r.domain, &grib.r.domain));
    // cdo -s showtimestamp z.nc: 2017-01-01T00:00:00
    EXPECT_EQ(nc.r.date.year, 2017);
    EXPECT_EQ(nc.r.date.month, 1);
    EXPECT_EQ(nc.r.date.day, 1);
    EXPECT_EQ(nc.r.date.hour, 0);
    // Packed in 16 bits by cdo (ncdump -h z.nc: scale_factor 0.173950528741245):
    // within half a step of the GRIB values.
    for (int i = 0; i < 120 * 61; ++i) ASSERT_NEAR(nc.at(i), grib.at(i), 0.09) << i;
    // Metres are no unit of a geopotential: refused as for the GRIB field.
    for (const char *file : {"z.grib", "z.nc"}) EXPECT_EQ(run({"unit", file, "m", "=", "zm.grd"}), 0) << file;
}

// Unit texts of files as the package names them; a variable without units
// (and without a standard name) has none, whatever unit its name once
// stood for; "snow" is snow, not specific humidity.  A dimensionless "1"
// stays "1", the unit a fraction converts from (once "-", the GRIB tables'
// word for no unit, which converts to none).
TEST_F(CfFiles, UnitNamesAndSnow)
{
    struct Case {
        const char *name, *units;   // units "" for none
        int var;                     // without GRIDVAR; -1: read by GRIDVAR
        const char *want;
    } cases[] = {
        {"T", "K", 11, "K"},             {"T", "degK", 11, "K"},          {"T", "kelvin", 11, "K"},
        {"T", "degC", 11, "C"},          {"T", "", 11, ""},              {"U", "m s-1", 33, "m/s"},
        {"U", "m s**-1", 33, "m/s"},     {"U", "m/s", 33, "m/s"},         {"P", "Pa", 1, "Pa"},
        {"P", "hPa", 1, "hPa"},          {"Z", "m**2 s**-2", 6, "m^2/s^2"}, {"Z", "m2 s-2", 6, "m^2/s^2"},
        {"Z", "m", 7, "m"},              {"Z", "", 7, ""},            {"precip", "kg m-2", 61, "kg/m^2"},
        {"RH", "%", 52, "%"},            {"snow", "m", 66, "m"},          {"snow", "kg m-2", 65, "kg/m^2"},
        {"snow", "", 66, ""},          {"cover", "1", -1, "1"},         {"cover", "furlongs", -1, "furlongs"},
    };
    int k = 0;
    for (const Case &c : cases) {
        const std::string name = "u" + std::to_string(k++);
        const std::string units = *c.units ? std::string("  ") + c.name + ":units = \"" + c.units + "\" ;\n" : "";
        text(name + ".cdl", "netcdf u {\ndimensions:\n lat = 2 ;\n lon = 2 ;\nvariables:\n float lat(lat) ;\n"
                            " float lon(lon) ;\n float " + std::string(c.name) + "(lat, lon) ;\n" + units +
                                "data:\n lat = 10, 20 ;\n lon = 0, 1 ;\n " + c.name + " = 1, 2, 3, 4 ;\n}\n");
        sh("ncgen -o " + name + ".nc " + name + ".cdl");
        std::unique_ptr<Env> e;
        if (c.var < 0) e = std::make_unique<Env>("GRIDVAR", c.name);
        Grid g;
        ASSERT_EQ(read(name + ".nc", 0, g), 0) << c.name << " " << c.units;
        EXPECT_EQ(g.r.var, c.var < 0 ? 0 : c.var) << c.name << " " << c.units;
        EXPECT_STREQ(g.r.units, c.want) << c.name << " " << c.units;
        EXPECT_EQ(g.at(0), 3.0f);   // 20N, the northern row
    }
}

// Every level and every time step of a cdo file is a record, with cdo's
// levels and valid times.
TEST_F(CfFiles, EveryLevelAndStep)
{
    gfs("shortName=t,typeOfLevel=isobaricInhPa,level=250/500/700/850", "t4.grib2");
    gfs("shortName=t,typeOfLevel=isobaricInhPa,level=500", "t500.grib2");
    gfs("shortName=2t", "t2m.grib2");
    sh("cdo -s -f nc copy t4.grib2 t4.nc");
    sh("cdo -s -f nc settaxis,2011-01-15,12:00:00,6hour -cat t500.grib2 t500.grib2 t500.grib2 t3.nc");
    sh("cdo -s -f nc merge t2m.grib2 t4.grib2 mixed.nc");
    // cdo -s infon t4.nc: levels 25000 50000 70000 85000 (Pa), minima
    // 205.60 223.70 233.50 240.00, maxima 240.80 273.60 287.90 303.10;
    // all dated 2011-01-15 12:00:00, 120 hours from the run of 12Z 10 JAN.
    const struct {
        int level;
        float min, max;
    } levels[] = {{250, 205.6f, 240.8f}, {500, 223.7f, 273.6f}, {700, 233.5f, 287.9f}, {850, 240.0f, 303.1f}};
    for (int k = 0; k < 4; ++k) {
        Grid g;
        ASSERT_EQ(read("t4.nc", k, g), 0) << k;
        EXPECT_EQ(g.r.ltype, 100) << k;
        EXPECT_EQ(g.r.level, levels[k].level) << k;
        EXPECT_EQ(g.r.time, 120) << k;
        EXPECT_EQ(g.r.date.day, 10) << k;
        EXPECT_EQ(g.r.date.hour, 12) << k;
        float *end = g.r.grid + 144 * 73;
        EXPECT_NEAR(*std::min_element(g.r.grid, end), levels[k].min, 1e-3) << k;
        EXPECT_NEAR(*std::max_element(g.r.grid, end), levels[k].max, 1e-3) << k;
        EXPECT_NE(std::string(g.r.info).find(std::to_string(levels[k].level) + " mb"), std::string::npos) << g.r.info;
    }
    Grid none;
    EXPECT_EQ(read("t4.nc", 4, none), -1);
    // cdo -s showtimestamp t3.nc: 2011-01-15T12:00:00 2011-01-15T18:00:00
    // 2011-01-16T00:00:00 (the reference its first step: analyses).
    const int valid_hours[3] = {0, 6, 12};   // after 2011-01-15T12:00:00
    for (int k = 0; k < 3; ++k) {
        Grid g;
        ASSERT_EQ(read("t3.nc", k, g), 0) << k;
        std::tm tm{};
        tm.tm_year = g.r.date.year - 1900;
        tm.tm_mon = g.r.date.month - 1;
        tm.tm_mday = g.r.date.day;
        tm.tm_hour = g.r.date.hour + g.r.time;
        std::tm want{};
        want.tm_year = 111;
        want.tm_mday = 15;
        want.tm_hour = 12 + valid_hours[k];
        EXPECT_EQ(timegm(&tm), timegm(&want)) << k;
        EXPECT_EQ(g.r.level, 500) << k;
    }
    EXPECT_EQ(read("t3.nc", 3, none), -1);
    // Two vertical coordinates in one file: "height" (2 m, cdo -s showlevel
    // gives 2) for the 2 m temperature, "plev" for "t".
    Env e("GRIDVAR", "2t");
    Grid g;
    ASSERT_EQ(read("mixed.nc", 0, g), 0);
    EXPECT_EQ(g.r.ltype, 105);
    EXPECT_EQ(g.r.level, 2);
    ASSERT_EQ(read("mixed.nc", 4, g), 0);
    EXPECT_EQ(g.r.ltype, 100);
    EXPECT_EQ(g.r.level, 850);
    EXPECT_EQ(read("mixed.nc", 5, none), -1);
}

// Latitudes and longitudes given per point (cdo setgridtype,curvilinear of
// the NAM Lambert conformal field): read without a domain, with a message,
// instead of a latitude/longitude grid made up from the first row.
TEST_F(CfFiles, CurvilinearGridHasNoDomain)
{
    const std::string nam = std::string(ZEV_SHARED_DATA) + "/grib2/nam.t00z.awp21100.tm00.grib2";
    if (!fs::exists(nam)) GTEST_SKIP() << "shared GRIB data not present";
    sh("grib_copy -w shortName=t,typeOfLevel=isobaricInhPa,level=500 " + nam + " t.grib2");
    sh("cdo -s -f nc setgridtype,curvilinear t.grib2 curv.nc");
    sh("cdo -s -f nc copy t.grib2 plain.nc");
    messages().clear();
    Grid g;
    ASSERT_EQ(read("curv.nc", 0, g), 0) << all_messages();
    EXPECT_NE(all_messages().find("read without a domain"), std::string::npos) << all_messages();
    EXPECT_NE(g.r.domain.proj, 2);
    EXPECT_EQ(g.r.domain.nx, 93);
    EXPECT_EQ(g.r.domain.ny, 65);
    // The values are the field's, row 0 the northern row as for the GRIB
    // field (y increasing in the file: turned over).
    Grid grib;
    ASSERT_EQ(read("t.grib2", 0, grib), 0);
    for (int i = 0; i < 93 * 65; i += 31) ASSERT_EQ(g.at(i), grib.at(i)) << i;
    // The same field with projection coordinates only says nothing.
    messages().clear();
    Grid p;
    ASSERT_EQ(read("plain.nc", 0, p), 0);
    EXPECT_EQ(all_messages().find("without a domain"), std::string::npos) << all_messages();
}

// Latitudes and longitudes per point (cdo setgridtype,curvilinear of the
// GFS field), stored north to south, south to north (invertlat), east to
// west (invertlon), and under other names on other dimensions (found by
// their units): read without a domain, with the message, and every point
// equal to the GRIB field's, row 0 northern and columns west to east.
TEST_F(CfFiles, CurvilinearCopiesInEveryOrder)
{
    gfs("shortName=t,typeOfLevel=isobaricInhPa,level=500", "t500.grib2");
    sh("cdo -s -f nc copy t500.grib2 t500.nc");
    sh("cdo -s setgridtype,curvilinear t500.nc c.nc");
    sh("cdo -s setgridtype,curvilinear -invertlat t500.nc c_sn.nc");
    sh("cdo -s setgridtype,curvilinear -invertlon t500.nc c_ew.nc");
    sh("ncdump c.nc | sed -e '/history/,/;$/d' -e 's/\\blat\\b/nav_lat/g' -e 's/\\blon\\b/nav_lon/g' "
       "-e 's/\\bx\\b/ni/g' -e 's/\\by\\b/nj/g' > named.cdl && ncgen -o named.nc named.cdl");
    const std::string head = ncdump::run("ncdump -h " + path("named.nc"));
    ASSERT_NE(head.find("float nav_lat(nj, ni)"), std::string::npos) << head;
    ASSERT_NE(head.find("float t(time, plev, nj, ni)"), std::string::npos) << head;
    // ncdump -v lat c.nc starts at 90 (the GRIB scan), c_sn.nc at -90.
    ASSERT_NE(ncdump::run("ncdump -v lat " + path("c.nc")).find("lat =\n  90, 90,"), std::string::npos);
    ASSERT_NE(ncdump::run("ncdump -v lat " + path("c_sn.nc")).find("lat =\n  -90, -90,"), std::string::npos);
    Grid grib;
    ASSERT_EQ(read("t500.grib2", 0, grib), 0);
    for (const char *file : {"c.nc", "c_sn.nc", "c_ew.nc", "named.nc"}) {
        messages().clear();
        Grid g;
        ASSERT_EQ(read(file, 0, g), 0) << file << all_messages();
        EXPECT_NE(all_messages().find("read without a domain"), std::string::npos) << file << all_messages();
        EXPECT_NE(g.r.domain.proj, 2) << file;
        ASSERT_EQ(g.r.domain.nx, 144) << file;
        ASSERT_EQ(g.r.domain.ny, 73) << file;
        int unequal = 0;
        for (int i = 0; i < 144 * 73; ++i) unequal += g.at(i) != grib.at(i);
        EXPECT_EQ(unequal, 0) << file;
    }
    // A polar stereographic field (the NGM's, 53 by 45, first row the
    // southern) per point, and turned over (cdo invertlat): the field as
    // the GRIB reader gives it.  GRIDVAR picks cdo's "pwat".
    const std::string ngm = std::string(ZEV_SHARED_DATA) + "/grib2/ngm.grib2";
    if (!fs::exists(ngm)) GTEST_SKIP() << "shared GRIB data not present";
    sh("grib_copy -w count=1 " + ngm + " ngm.grib2");
    sh("cdo -s -f nc setgridtype,curvilinear ngm.grib2 ngm.nc && cdo -s invertlat ngm.nc ngm_inv.nc");
    Env e("GRIDVAR", "pwat");
    Grid polar;
    ASSERT_EQ(read("ngm.grib2", 0, polar), 0);
    ASSERT_EQ(polar.r.domain.nx, 53);
    ASSERT_EQ(polar.r.domain.ny, 45);
    for (const char *file : {"ngm.nc", "ngm_inv.nc"}) {
        Grid g;
        ASSERT_EQ(read(file, 0, g), 0) << file << all_messages();
        ASSERT_EQ(g.r.domain.nx, 53) << file;
        ASSERT_EQ(g.r.domain.ny, 45) << file;
        int unequal = 0;
        for (int i = 0; i < 53 * 45; ++i) unequal += g.at(i) != polar.at(i);
        EXPECT_EQ(unequal, 0) << file;
    }
}

// A regular axis only where the coordinate runs one way in even steps:
// uneven latitudes read without a domain (rows still northern first);
// longitudes stored east to west (cdo invertlon: 357.5 ... 0) and a
// Gaussian grid (cdo remapbil,n32) keep a domain.
TEST_F(CfFiles, AxesCheckedBeforeTheyMakeADomain)
{
    text("uneven.cdl", "netcdf u {\ndimensions:\n lat = 4 ;\n lon = 3 ;\nvariables:\n"
                       " float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n"
                       " float lon(lon) ;\n  lon:units = \"degrees_east\" ;\n"
                       " float T(lat, lon) ;\n  T:units = \"K\" ;\n"
                       "data:\n lat = 10, 20, 40, 80 ;\n lon = 0, 10, 20 ;\n"
                       " T = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;\n}\n");
    // The same columns stored 20, 10, 0, and rows 80 ... 10.
    text("turned.cdl", "netcdf u {\ndimensions:\n lat = 4 ;\n lon = 3 ;\nvariables:\n"
                       " float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n"
                       " float lon(lon) ;\n  lon:units = \"degrees_east\" ;\n"
                       " float T(lat, lon) ;\n  T:units = \"K\" ;\n"
                       "data:\n lat = 80, 40, 20, 10 ;\n lon = 20, 10, 0 ;\n"
                       " T = 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1 ;\n}\n");
    sh("ncgen -o uneven.nc uneven.cdl && ncgen -o turned.nc turned.cdl");
    for (const char *file : {"uneven.nc", "turned.nc"}) {
        messages().clear();
        Grid g;
        ASSERT_EQ(read(file, 0, g), 0) << file << all_messages();
        EXPECT_NE(all_messages().find("read without a domain"), std::string::npos) << file << all_messages();
        EXPECT_NE(g.r.domain.proj, 2) << file;
        ASSERT_EQ(g.r.domain.nx, 3);
        ASSERT_EQ(g.r.domain.ny, 4);
        // Row 0 at 80N, columns from 0E: 10, 11, 12 ... 1, 2, 3.
        const float want[12] = {10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3};
        for (int i = 0; i < 12; ++i) EXPECT_EQ(g.at(i), want[i]) << file << " " << i;
    }

    gfs("shortName=t,typeOfLevel=isobaricInhPa,level=500", "t500.grib2");
    sh("cdo -s -f nc copy t500.grib2 t500.nc && cdo -s invertlon t500.nc ew.nc");
    sh("cdo -s invertlat ew.nc ew_sn.nc");
    sh("cdo -s remapbil,n32 t500.nc gauss.nc && cdo -s invertlat gauss.nc gauss_sn.nc");
    Grid grib;
    ASSERT_EQ(read("t500.grib2", 0, grib), 0);
    for (const char *file : {"ew.nc", "ew_sn.nc"}) {
        messages().clear();
        Grid g;
        ASSERT_EQ(read(file, 0, g), 0) << file << all_messages();
        EXPECT_EQ(all_messages().find("without a domain"), std::string::npos) << all_messages();
        EXPECT_TRUE(DOM_comp(&g.r.domain, &grib.r.domain)) << file;
        EXPECT_FLOAT_EQ(g.r.domain.clon, 178.75f) << file;   // not the long way round
        EXPECT_FLOAT_EQ(g.r.domain.dx, 2.5f) << file;
        int unequal = 0;
        for (int i = 0; i < 144 * 73; ++i) unequal += g.at(i) != grib.at(i);
        EXPECT_EQ(unequal, 0) << file;
    }
    // ncdump -v lat gauss.nc: 87.8637988392326 ... -87.8637988392326 in 64
    // rows whose steps differ by 0.8%; the values as cdo wrote them.
    const std::vector<double> lat = dump("gauss.nc", "lat");
    ASSERT_EQ(lat.size(), 64u);
    ASSERT_NEAR(lat[0], 87.8637988392326, 1e-9);
    const std::vector<double> peer = dump("gauss.nc", "t");
    ASSERT_EQ(peer.size(), 128u * 64u);
    for (const char *file : {"gauss.nc", "gauss_sn.nc"}) {
        messages().clear();
        Grid g;
        ASSERT_EQ(read(file, 0, g), 0) << file << all_messages();
        EXPECT_EQ(all_messages().find("without a domain"), std::string::npos) << all_messages();
        EXPECT_EQ(g.r.domain.proj, 2) << file;
        EXPECT_EQ(g.r.domain.nx, 128);
        EXPECT_EQ(g.r.domain.ny, 64);
        EXPECT_NEAR(g.r.domain.clat, 0.0f, 1e-5);
        EXPECT_NEAR(g.r.domain.dy, 2 * lat[0] / 63, 1e-5);
        EXPECT_FLOAT_EQ(g.r.domain.dx, 2.8125f);
        for (int i = 0; i < 128 * 64; ++i) ASSERT_EQ(g.at(i), static_cast<float>(peer[i])) << file << " " << i;
    }
}

namespace {

// A CMIP-style file of "temp" on three levels of `lev` (coordinate
// attributes `lev_atts`, values `levels`), 2 by 3 points, one time step;
// level k holds 10 * (k + 1) + the point number from 1.  `extra` adds
// variables on the level dimension.
std::string level_cdl(const std::string &lev_atts, const std::string &levels, const std::string &extra = "",
                      const std::string &extra_data = "")
{
    return "netcdf lev {\ndimensions:\n time = UNLIMITED ;\n lev = 3 ;\n lat = 2 ;\n lon = 3 ;\nvariables:\n"
           " double time(time) ;\n  time:units = \"hours since 2020-06-01\" ;\n  time:standard_name = \"time\" ;\n"
           " double lev(lev) ;\n" + lev_atts + extra +
           " float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n float lon(lon) ;\n  lon:units = \"degrees_east\" ;\n"
           " float temp(time, lev, lat, lon) ;\n  temp:units = \"K\" ;\n"
           "data:\n time = 6 ;\n lev = " + levels + " ;\n" + extra_data +
           " lat = 10, 20 ;\n lon = 0, 10, 20 ;\n"
           " temp = 11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 26, 31, 32, 33, 34, 35, 36 ;\n}\n";
}

}  // namespace

// Levels that do not fall on whole numbers of the package's units keep
// apart: as many records as cdo showlevel has levels, each selectable by
// its level alone and labelled with the file's value.  Hybrid and sigma
// levels are model levels numbered from 1 (or by the file's model level
// numbers), pressures below 1 mb isobaric levels labelled in mb.
TEST_F(CfFiles, LevelsKeptApart)
{
    const std::string hybrid = "  lev:standard_name = \"atmosphere_hybrid_sigma_pressure_coordinate\" ;\n"
                               "  lev:units = \"1\" ;\n  lev:positive = \"down\" ;\n"
                               "  lev:formula_terms = \"a: a b: b ps: ps p0: p0\" ;\n"
                               " double a(lev) ;\n double b(lev) ;\n double p0 ;\n float ps(time, lat, lon) ;\n";
    const std::string sigma = "  lev:standard_name = \"atmosphere_sigma_coordinate\" ;\n  lev:positive = \"down\" ;\n";
    const std::string numbered = " int mlev(lev) ;\n  mlev:standard_name = \"model_level_number\" ;\n";
    const std::string hpa = "  lev:units = \"hPa\" ;\n  lev:positive = \"down\" ;\n";
    const std::string hyb_data = " a = 0, 0.2, 0.0125 ;\n b = 0.9925, 0.3, 0 ;\n p0 = 100000 ;\n ps = 1, 2, 3, 4, 5, 6 ;\n";
    text("hybrid.cdl", level_cdl(hybrid, "0.9925, 0.5, 0.0125", "", hyb_data));
    text("sigma.cdl", level_cdl(sigma + numbered, "0.9925, 0.5, 0.0125", "", " mlev = 30, 45, 60 ;\n"));
    text("hpa.cdl", level_cdl(hpa, "0.1, 0.3, 0.5"));
    text("mixed.cdl", level_cdl(hpa, "0.5, 1, 2"));
    for (const char *f : {"hybrid", "sigma", "hpa", "mixed"})
        sh(std::string("ncgen -o ") + f + ".nc " + f + ".cdl");
    // cdo's own hybrid levels (numbered 1, 2, 3) and pressure levels of
    // 10, 30 and 50 Pa, on the GFS field of three levels.
    gfs("shortName=t,typeOfLevel=isobaricInhPa,level=250/500/850", "t3.grib2");
    text("zhyb.txt", "zaxistype = hybrid\nsize = 3\nlevels = 1 2 3\nvctsize = 8\n"
                     "vct = 0 0 0 0 0.9925 0.5 0.0125 0\n");
    text("zpa.txt", "zaxistype = pressure\nsize = 3\nlevels = 10 30 50\n");
    sh("cdo -s -f nc setzaxis,zhyb.txt t3.grib2 cdo_hyb.nc && cdo -s -f nc setzaxis,zpa.txt t3.grib2 cdo_pa.nc");
    struct Case {
        const char *file, *var, *showlevel;   // cdo -s showlevel -selname,<var> <file>
        int ltype[3], level[3];
        const char *label[3];                  // in the record's label
    } cases[] = {
        {"hybrid.nc", "temp", " 0.9925 0.5 0.0125", {109, 109, 109}, {1, 2, 3},
         {"1 lev (0.9925)", "2 lev (0.5)", "3 lev (0.0125)"}},
        {"sigma.nc", "temp", " 0.9925 0.5 0.0125", {109, 109, 109}, {30, 45, 60},
         {"30 lev (0.9925)", "45 lev (0.5)", "60 lev (0.0125)"}},
        {"hpa.nc", "temp", " 0.1 0.3 0.5", {100, 100, 100}, {-10, -30, -50}, {"0.1 mb T", "0.3 mb T", "0.5 mb T"}},
        {"mixed.nc", "temp", " 0.5 1 2", {100, 100, 100}, {-50, 1, 2}, {"0.5 mb T", "1 mb T", "2 mb T"}},
        {"cdo_hyb.nc", "t", " 1 2 3", {109, 109, 109}, {1, 2, 3}, {"1 lev T", "2 lev T", "3 lev T"}},
        {"cdo_pa.nc", "t", " 10 30 50", {100, 100, 100}, {-10, -30, -50}, {"0.1 mb T", "0.3 mb T", "0.5 mb T"}},
    };
    for (const Case &c : cases) {
        const std::string shown =
            ncdump::run("cdo -s showlevel -selname," + std::string(c.var) + " " + path(c.file));
        ASSERT_EQ(shown.substr(0, shown.find('\n')), c.showlevel) << c.file;
        const bool gfs_file = c.file[0] == 'c';
        const std::vector<double> peer = dump(c.file, c.var);
        const int n = gfs_file ? 144 * 73 : 6;
        ASSERT_EQ(peer.size(), static_cast<size_t>(3 * n)) << c.file;
        for (int k = 0; k < 3; ++k) {
            Grid g;
            ASSERT_EQ(read(c.file, k, g), 0) << c.file << " " << k << all_messages();
            EXPECT_EQ(g.r.ltype, c.ltype[k]) << c.file << " " << k;
            EXPECT_EQ(g.r.level, c.level[k]) << c.file << " " << k;
            EXPECT_NE(std::string(g.r.info).find(c.label[k]), std::string::npos) << c.file << ": " << g.r.info;
            // Selected by its level (with its hour and variable, which all
            // levels share): the record of that level.
            char key[32] = "", sel[64];
            std::snprintf(sel, sizeof sel, "+%d:%s:t", g.r.time, VAR_level(key, c.ltype[k], c.level[k]));
            Grid s;
            GRD_info info{};
            int type = 0;
            ASSERT_EQ(GRD_read_file((std::string(c.file) + sel).c_str(), &s.r, &info, &type), 1)
                << c.file << sel << all_messages();
            EXPECT_EQ(s.r.level, c.level[k]) << c.file << sel;
            EXPECT_EQ(s.r.ltype, c.ltype[k]) << c.file << sel;
            // The file's values of that level, its first row the southern
            // one in the small files, the northern one in cdo's.
            const int nx = gfs_file ? 144 : 3, ny = gfs_file ? 73 : 2;
            for (int i = 0; i < n; ++i) {
                const int row = gfs_file ? i / nx : ny - 1 - i / nx;
                ASSERT_EQ(s.at(i), static_cast<float>(peer[k * n + row * nx + i % nx])) << c.file << sel << " " << i;
            }
        }
        Grid none;
        EXPECT_EQ(read(c.file, 3, none), -1) << c.file;
    }
}

namespace {

// The values of one field as cdo prints them, in the file's order:
//   cdo -s outputf,%.9g,1 -sellevel,<level> -selname,<var> <file>
std::vector<double> cdo_field(const std::string &file, const std::string &var, const std::string &level)
{
    std::istringstream in(ncdump::run("cdo -s outputf,%.9g,1 -sellevel," + level + " -selname," + var + " " + file));
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// The words of `cdo -s showlevel -selname,<var> <file>`.
std::vector<std::string> cdo_levels(const std::string &file, const std::string &var)
{
    std::istringstream in(ncdump::run("cdo -s showlevel -selname," + var + " " + file));
    std::vector<std::string> v;
    for (std::string w; in >> w;) v.push_back(w);
    return v;
}

// A field on the levels `values` of a pressure axis named `name` (in
// `units`), 2 by 3 points, one time step; level k holds 10 * (k + 1) + the
// point number from 1.
std::string pressure_cdl(const std::string &name, const std::string &units, const std::vector<std::string> &values)
{
    std::string list, data;
    for (size_t k = 0; k < values.size(); ++k) {
        list += (k ? ", " : "") + values[k];
        for (int p = 1; p <= 6; ++p) data += (data.empty() ? "" : ", ") + std::to_string(10 * (k + 1) + p);
    }
    return "netcdf p {\ndimensions:\n time = UNLIMITED ;\n " + name + " = " + std::to_string(values.size()) +
           " ;\n lat = 2 ;\n lon = 3 ;\nvariables:\n"
           " double time(time) ;\n  time:units = \"hours since 2020-06-01\" ;\n  time:standard_name = \"time\" ;\n"
           " float " + name + "(" + name + ") ;\n  " + name + ":units = \"" + units + "\" ;\n"
           " float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n float lon(lon) ;\n  lon:units = \"degrees_east\" ;\n"
           " float temp(time, " + name + ", lat, lon) ;\n  temp:units = \"K\" ;\n"
           "data:\n time = 6 ;\n " + name + " = " + list + " ;\n lat = 10, 20 ;\n lon = 0, 10, 20 ;\n"
           " temp = " + data + " ;\n}\n";
}

}  // namespace

// A vertical axis named "level" whose units are pressures is isobaric,
// whatever its type: every record of the reanalysis and the older CDS
// layouts is at level type 100 and its level, labelled "NNN mb", and the
// calculator reaches each by "file+0:NNN:var" with cdo's values.  (The
// name-only rule took both for the older model files' type 10 with no
// level in the label, and the request found nothing.)
TEST_F(CfFiles, LevelAxisInPressureUnitsIsIsobaric)
{
    makes_pressure_layouts();
    const struct {
        const char *file, *var, *abbr;
        int number;
        const char *name;
    } layouts[] = {{"reano.nc", "omega", "vvel", 39, "Vertical velocity (pressure)"},
                   {"era5.nc", "t", "t", 11, "Temperature"}};
    const int levels[3] = {250, 500, 850};
    for (const auto &f : layouts) {
        ASSERT_EQ(cdo_levels(path(f.file), f.var), (std::vector<std::string>{"250", "500", "850"})) << f.file;
        for (int k = 0; k < 3; ++k) {
            const std::string lev = std::to_string(levels[k]);
            Grid g;
            ASSERT_EQ(read(f.file, k, g), 0) << f.file << " " << k << all_messages();
            EXPECT_EQ(g.r.var, f.number) << f.file;
            EXPECT_EQ(g.r.ltype, 100) << f.file;
            EXPECT_EQ(g.r.level, levels[k]) << f.file;
            EXPECT_EQ(g.r.time, 0) << f.file;
            EXPECT_EQ(std::string(g.r.info).rfind(lev + " mb " + f.name, 0), 0u) << f.file << ": " << g.r.info;
            const std::string request = std::string(f.file) + "+0:" + lev + ":" + f.abbr;
            Grid s;
            GRD_info info{};
            int type = 0;
            ASSERT_EQ(GRD_read_file(request.c_str(), &s.r, &info, &type), 1) << request << all_messages();
            EXPECT_EQ(s.r.level, levels[k]) << request;
            const std::vector<double> peer = cdo_field(path(f.file), f.var, lev);
            ASSERT_EQ(peer.size(), 144u * 73u) << request;
            int unequal = 0;
            for (int i = 0; i < 144 * 73; ++i) unequal += s.at(i) != static_cast<float>(peer[i]);
            EXPECT_EQ(unequal, 0) << request;
            messages().clear();
            EXPECT_EQ(run({"maxmin", request}), 1) << request << all_messages();
            EXPECT_EQ(all_messages().find("not found"), std::string::npos) << all_messages();
        }
    }
}

// Pressures below 1 mb (and others that are no whole millibar) keep a
// level each, the same in a GRIB 2 field and its netCDF copy: as many
// records as cdo showlevel has levels, each selectable alone by its short
// key with cdo's values, and labelled with its value.  The GRIB file:
//   grib_set -s typeOfFirstFixedSurface=100,scaleFactorOfFirstFixedSurface=0,
//            scaledValueOfFirstFixedSurface=<Pa>  (t at 10, 20, 30, 700 hPa)
//   cdo -f nc copy sub.grib2 sub.nc
TEST_F(CfFiles, PressuresBelowAMillibarKeepTheirLevels)
{
    text("level3.cdl", pressure_cdl("level", "hPa", {"0.1", "0.3", "0.5"}));
    text("plev3.cdl", pressure_cdl("plev", "hPa", {"0.1", "0.3", "0.5"}));
    text("level4.cdl", pressure_cdl("level", "hPa", {"2", "1.5", "1", "0.7"}));
    text("plev4.cdl", pressure_cdl("plev", "hPa", {"2", "1.5", "1", "0.7"}));
    for (const char *f : {"level3", "plev3", "level4", "plev4"})
        sh(std::string("ncgen -o ") + f + ".nc " + f + ".cdl");
    const struct { int hpa, pa; } fake[] = {{10, 10}, {20, 50}, {30, 150}, {700, 70000}};
    std::string cat = "cat";
    for (const auto &p : fake) {
        const std::string in = "t" + std::to_string(p.hpa) + ".grib2", out = "p" + std::to_string(p.pa) + ".grib2";
        gfs("shortName=t,typeOfLevel=isobaricInhPa,level=" + std::to_string(p.hpa), in);
        sh("grib_set -s typeOfFirstFixedSurface=100,scaleFactorOfFirstFixedSurface=0,scaledValueOfFirstFixedSurface=" +
           std::to_string(p.pa) + " " + in + " " + out);
        cat += " " + out;
    }
    sh(cat + " > sub.grib2 && cdo -s -f nc copy sub.grib2 sub.nc");

    struct Case {
        const char *file, *var, *abbr;
        std::vector<int> levels;
        std::vector<const char *> labels;
    } cases[] = {
        {"level3.nc", "temp", "t", {-10, -30, -50}, {"0.1 mb", "0.3 mb", "0.5 mb"}},
        {"plev3.nc", "temp", "t", {-10, -30, -50}, {"0.1 mb", "0.3 mb", "0.5 mb"}},
        {"level4.nc", "temp", "t", {2, -150, 1, -70}, {"2 mb", "1.5 mb", "1 mb", "0.7 mb"}},
        {"plev4.nc", "temp", "t", {2, -150, 1, -70}, {"2 mb", "1.5 mb", "1 mb", "0.7 mb"}},
        {"sub.grib2", "t", "t", {-10, -50, -150, 700}, {"0.1 mb", "0.5 mb", "1.5 mb", "700 mb"}},
        {"sub.nc", "t", "t", {-10, -50, -150, 700}, {"0.1 mb", "0.5 mb", "1.5 mb", "700 mb"}},
    };
    std::vector<std::string> grib_labels;
    for (const Case &c : cases) {
        const std::vector<std::string> shown = cdo_levels(path(c.file), c.var);
        const size_t n = c.levels.size();
        ASSERT_EQ(shown.size(), n) << c.file;
        const bool grib = std::string(c.file) == "sub.grib2";
        const bool copy = std::string(c.file) == "sub.nc";
        for (size_t k = 0; k < n; ++k) {
            Grid g;
            ASSERT_EQ(read(c.file, static_cast<int>(k), g), 0) << c.file << " " << k << all_messages();
            EXPECT_EQ(g.r.ltype, 100) << c.file << " " << k;
            EXPECT_EQ(g.r.level, c.levels[k]) << c.file << " " << k;
            EXPECT_EQ(std::string(g.r.info).rfind(std::string(c.labels[k]) + " Temperature", 0), 0u)
                << c.file << ": " << g.r.info;
            if (grib) grib_labels.push_back(g.r.info);
            if (copy) {
                EXPECT_EQ(g.r.info, grib_labels.at(k)) << k;
            }
            char key[32] = "";
            const std::string request = std::string(c.file) + "+" + std::to_string(g.r.time) + ":" +
                                        VAR_level(key, 100, c.levels[k]) + ":" + c.abbr;
            Grid s;
            GRD_info info{};
            int type = 0;
            ASSERT_EQ(GRD_read_file(request.c_str(), &s.r, &info, &type), 1) << request << all_messages();
            EXPECT_EQ(s.r.level, c.levels[k]) << request;
            // cdo's values of that level: the small files from the south,
            // the GFS field from the north.
            const std::vector<double> peer = cdo_field(path(c.file), c.var, shown[k]);
            const int nx = s.r.domain.nx, ny = s.r.domain.ny;
            ASSERT_EQ(peer.size(), static_cast<size_t>(nx * ny)) << request;
            int unequal = 0;
            for (int i = 0; i < nx * ny; ++i) {
                const int row = nx == 3 ? ny - 1 - i / nx : i / nx;
                unequal += std::fabs(s.at(i) - peer[static_cast<size_t>(row * nx + i % nx)]) > 1e-4;
            }
            EXPECT_EQ(unequal, 0) << request;
        }
        for (size_t k = 0; k < n; ++k)
            for (size_t j = k + 1; j < n; ++j) EXPECT_NE(c.levels[k], c.levels[j]) << c.file;
        Grid none;
        EXPECT_EQ(read(c.file, static_cast<int>(n), none), -1) << c.file;
    }
}

// A pressure finer than 1 Pa has no level code of its own.  In GRIB 2 the
// field is read without a level and the message names the pressure; in
// netCDF, where the axis gives the value, it is a model level labelled with
// it, beside its neighbour's isobaric level.
TEST_F(CfFiles, PressureFinerThanAPascalIsNamed)
{
    gfs("shortName=t,typeOfLevel=isobaricInhPa,level=10", "t10.grib2");
    // 0.5 Pa: scaled value 5, scale factor 1.
    sh("grib_set -s typeOfFirstFixedSurface=100,scaleFactorOfFirstFixedSurface=1,scaledValueOfFirstFixedSurface=5 "
       "t10.grib2 fine.grib2");
    text("fine.cdl", pressure_cdl("plev", "hPa", {"0.005", "0.1"}));
    sh("ncgen -o fine.nc fine.cdl");
    messages().clear();
    Grid g, fine, next;
    ASSERT_EQ(read("fine.grib2", 0, g), 0) << all_messages();
    EXPECT_EQ(g.r.ltype, 100);
    EXPECT_EQ(g.r.level, MISSING);
    EXPECT_NE(all_messages().find("0.5 Pa"), std::string::npos) << all_messages();

    ASSERT_EQ(read("fine.nc", 0, fine), 0) << all_messages();
    EXPECT_EQ(fine.r.ltype, 109);
    EXPECT_EQ(fine.r.level, 1);
    EXPECT_STREQ(fine.r.info, "1 lev (0.005 hPa) Temperature (K)");
    ASSERT_EQ(read("fine.nc", 1, next), 0);
    EXPECT_EQ(next.r.ltype, 100);
    EXPECT_EQ(next.r.level, -10);
}

// Hybrid and sigma levels are numbered as model levels, and every label
// names the level's value and the variable: the three-level CMIP hybrid
// axis (numbered 1 to 3) and a four-level sigma axis with model level
// numbers 11, 23, 37, 52, read by the variable table ("temp") and by
// GRIDVAR ("ta", by its long name, else by its name).
TEST_F(CfFiles, ModelLevelLabelsNameTheirValues)
{
    text("hyb.cdl", kHybridCdl);
    text("sig.cdl", kSigmaCdl);
    sh("ncgen -o hyb.nc hyb.cdl && ncgen -o sig.nc sig.cdl");
    // cdo -s showlevel -selname,ta: 0.9925 0.5 0.0125 and 0.995 0.85 0.5 0.2.
    EXPECT_EQ(cdo_levels(path("hyb.nc"), "ta"), (std::vector<std::string>{"0.9925", "0.5", "0.0125"}));
    EXPECT_EQ(cdo_levels(path("sig.nc"), "ta"), (std::vector<std::string>{"0.995", "0.85", "0.5", "0.2"}));
    const struct {
        const char *file, *gridvar;
        std::vector<const char *> labels;
    } cases[] = {
        {"hyb.nc", "", {"1 lev (0.9925) Temperature (K)", "2 lev (0.5) Temperature (K)", "3 lev (0.0125) Temperature (K)"}},
        {"hyb.nc", "ta", {"1 lev (0.9925) ta (K)", "2 lev (0.5) ta (K)", "3 lev (0.0125) ta (K)"}},
        {"sig.nc", "", {"11 lev (0.995) Temperature (K)", "23 lev (0.85) Temperature (K)", "37 lev (0.5) Temperature (K)",
                        "52 lev (0.2) Temperature (K)"}},
        {"sig.nc", "ta", {"11 lev (0.995) Air Temperature (K)", "23 lev (0.85) Air Temperature (K)",
                          "37 lev (0.5) Air Temperature (K)", "52 lev (0.2) Air Temperature (K)"}},
    };
    for (const auto &c : cases) {
        std::unique_ptr<Env> e;
        if (c.gridvar[0]) e = std::make_unique<Env>("GRIDVAR", c.gridvar);
        for (size_t k = 0; k < c.labels.size(); ++k) {
            Grid g;
            ASSERT_EQ(read(c.file, static_cast<int>(k), g), 0) << c.file << " " << k << all_messages();
            EXPECT_EQ(g.r.ltype, 109) << c.file;
            EXPECT_STREQ(g.r.info, c.labels[k]) << c.file << " GRIDVAR=" << c.gridvar;
            // Other units ("unit f C") change the unit text alone.
            std::string in_c = c.labels[k];
            in_c.replace(in_c.size() - 3, 3, "(C)");
            ASSERT_EQ(GRD_units(&g.r, "C"), 0) << all_messages();
            EXPECT_STREQ(g.r.info, in_c.c_str()) << c.file;
        }
    }
}

// Every netCDF form the CF tests make, read record by record beside cdo:
// the records of each variable as many as cdo infon lists, with cdo's
// minimum and maximum, and each record's variable, level type, level,
// forecast hour, run date and label as below, so that a change to the
// reader shows here what it moves.
TEST_F(CfFiles, TableOfFormsBesideCdo)
{
    gfs("shortName=t,typeOfLevel=isobaricInhPa,level=500", "t500.grib2");
    gfs("shortName=t,typeOfLevel=isobaricInhPa,level=250/500/700/850", "t4.grib2");
    gfs("shortName=t,typeOfLevel=isobaricInhPa,level=250/500/850", "t3l.grib2");
    gfs("shortName=2t", "t2m.grib2");
    sh("cdo -s -f nc copy t500.grib2 t500.nc && cdo -s -f nc4 copy t500.grib2 t500_4.nc");
    sh("cdo -s invertlat t500.nc t500_inv.nc && cdo -s invertlon t500.nc ew.nc");
    sh("cdo -s remapbil,n32 t500.nc gauss.nc && cdo -s setgridtype,curvilinear t500.nc curv.nc");
    sh("cdo -s -f nc copy t4.grib2 t4.nc && cdo -s -f nc merge t2m.grib2 t4.grib2 mixed.nc");
    sh("cdo -s -f nc settaxis,2011-01-15,12:00:00,6hour -cat t500.grib2 t500.grib2 t500.grib2 steps.nc");
    // The CDS archive's current form and xarray's, on the data of t500.nc.
    sh("ncdump t500.nc | sed -n '/^data:/,$p' | sed '1d' | grep -v '^ *time =\\|^ *plev =' | "
       "sed -e 's/^ lat =/ latitude =/' -e 's/^ lon =/ longitude =/' > body.cdl && test -s body.cdl");
    const std::string geo = "dimensions:\n %T = 1 ;\n %L = 1 ;\n latitude = 73 ;\n longitude = 144 ;\nvariables:\n"
                            " double latitude(latitude) ;\n  latitude:units = \"degrees_north\" ;\n"
                            " double longitude(longitude) ;\n  longitude:units = \"degrees_east\" ;\n"
                            " double %L(%L) ;\n  %L:units = \"hPa\" ;\n"
                            " float t(%T, %L, latitude, longitude) ;\n  t:_FillValue = NaNf ;\n"
                            "  t:long_name = \"Temperature\" ;\n  t:units = \"K\" ;\n";
    auto head = [&](const char *time, const char *level, const std::string &rest) {
        std::string h = "netcdf f {\n" + geo + rest;
        for (const auto &[from, to] : {std::pair<std::string, std::string>{"%T", time}, {"%L", level}})
            for (size_t at; (at = h.find(from)) != std::string::npos;) h.replace(at, 2, to);
        return h;
    };
    text("cds.head", head("valid_time", "pressure_level",
                          " int64 valid_time(valid_time) ;\n  valid_time:units = \"seconds since 1970-01-01\" ;\n"
                          "  valid_time:calendar = \"proleptic_gregorian\" ;\n"
                          "  valid_time:standard_name = \"time\" ;\n string expver(valid_time) ;\n"
                          "data:\n valid_time = 1295092800 ;\n pressure_level = 500 ;\n expver = \"0001\" ;\n"));
    text("x.head", head("time", "isobaricInhPa",
                        " int64 time(time) ;\n  time:units = \"hours since 2011-01-10 12:00:00\" ;\n"
                        "  time:calendar = \"proleptic_gregorian\" ;\n"
                        " int64 number ;\n double step ;\n  step:units = \"hours\" ;\n"
                        "data:\n number = 0 ;\n step = 120 ;\n time = 120 ;\n isobaricInhPa = 500 ;\n"));
    sh("cat cds.head body.cdl > cds.cdl && ncgen -k nc4 -o cds.nc cds.cdl");
    sh("cat x.head body.cdl > x.cdl && ncgen -k nc4 -o x4.nc x.cdl");
    // Small files: "Since" units, hybrid and sigma axes, pressures below
    // 1 mb; cdo's hybrid and Pa axes; the two layouts of an axis "level".
    text("since.cdl", pressure_cdl("plev", "hPa", {"850", "500"}));
    sh("sed 's/hours since/Hours Since/' since.cdl > since2.cdl && ncgen -o since.nc since2.cdl");
    text("hyb.cdl", kHybridCdl);
    text("sig.cdl", kSigmaCdl);
    text("level3.cdl", pressure_cdl("level", "hPa", {"0.1", "0.3", "0.5"}));
    text("plev4.cdl", pressure_cdl("plev", "hPa", {"2", "1.5", "1", "0.7"}));
    for (const char *f : {"hyb", "sig", "level3", "plev4"}) sh(std::string("ncgen -o ") + f + ".nc " + f + ".cdl");
    // Pressure in kPa and atm, pressures finer than 1 Pa, a level axis
    // without units, and level dimensions without a coordinate.
    text("kpa.cdl", pressure_cdl("plev", "kPa", {"85", "50"}));
    text("atm.cdl", pressure_cdl("lev", "atm", {"1", "0.5"}));
    text("subpa.cdl", pressure_cdl("plev", "Pa", {"100", "10", "0.5", "0.1", "0.001"}));
    text("frac.cdl", pressure_cdl("level", "", {"0.995", "0.85", "0.5"}));
    text("lev5.cdl", pressure_cdl("lev", "", {"1", "2", "3", "4", "5"}));
    for (const char *f : {"kpa", "atm", "subpa", "frac"}) sh(std::string("ncgen -o ") + f + ".nc " + f + ".cdl");
    sh("sed -e '/float lev(lev)/d' -e '/lev:units/d' -e '/^ lev = 1,/d' lev5.cdl > nolev.cdl && ncgen -o nolev.nc nolev.cdl");
    text("zhyb.txt", "zaxistype = hybrid\nsize = 3\nlevels = 1 2 3\nvctsize = 8\n"
                     "vct = 0 0 0 0 0.9925 0.5 0.0125 0\n");
    text("zpa.txt", "zaxistype = pressure\nsize = 3\nlevels = 10 30 50\n");
    sh("cdo -s -f nc setzaxis,zhyb.txt t3l.grib2 cdo_hyb.nc && cdo -s -f nc setzaxis,zpa.txt t3l.grib2 cdo_pa.nc");
    makes_pressure_layouts();

    const struct Form {
        const char *file;
        std::vector<const char *> vars;   // the variables read, in the file's order
        std::vector<const char *> records;
    } forms[] = {
        {"t500.nc", {"t"}, {
            "11 100 500 120 2011011012 500 mb Temperature (K)",
        }},
        {"t500_4.nc", {"t"}, {
            "11 100 500 120 2011011012 500 mb Temperature (K)",
        }},
        {"t500_inv.nc", {"t"}, {
            "11 100 500 120 2011011012 500 mb Temperature (K)",
        }},
        {"ew.nc", {"t"}, {
            "11 100 500 120 2011011012 500 mb Temperature (K)",
        }},
        {"gauss.nc", {"t"}, {
            "11 100 500 120 2011011012 500 mb Temperature (K)",
        }},
        {"curv.nc", {"t"}, {
            "11 100 500 120 2011011012 500 mb Temperature (K)",
        }},
        {"t4.nc", {"t"}, {
            "11 100 250 120 2011011012 250 mb Temperature (K)",
            "11 100 500 120 2011011012 500 mb Temperature (K)",
            "11 100 700 120 2011011012 700 mb Temperature (K)",
            "11 100 850 120 2011011012 850 mb Temperature (K)",
        }},
        {"mixed.nc", {"t"}, {
            "11 100 250 120 2011011012 250 mb Temperature (K)",
            "11 100 500 120 2011011012 500 mb Temperature (K)",
            "11 100 700 120 2011011012 700 mb Temperature (K)",
            "11 100 850 120 2011011012 850 mb Temperature (K)",
        }},
        {"steps.nc", {"t"}, {
            "11 100 500 0 2011011512 500 mb Temperature (K)",
            "11 100 500 6 2011011512 500 mb Temperature (K)",
            "11 100 500 12 2011011512 500 mb Temperature (K)",
        }},
        {"cds.nc", {"t"}, {
            "11 100 500 0 2011011512 500 mb Temperature (K)",
        }},
        {"x4.nc", {"t"}, {
            "11 100 500 120 2011011012 500 mb Temperature (K)",
        }},
        {"since.nc", {"temp"}, {
            "11 100 850 6 2020060100 850 mb Temperature (K)",
            "11 100 500 6 2020060100 500 mb Temperature (K)",
        }},
        {"hyb.nc", {"temp"}, {
            "11 109 1 0 2011082412 1 lev (0.9925) Temperature (K)",
            "11 109 2 0 2011082412 2 lev (0.5) Temperature (K)",
            "11 109 3 0 2011082412 3 lev (0.0125) Temperature (K)",
        }},
        {"sig.nc", {"temp"}, {
            "11 109 11 0 2020060100 11 lev (0.995) Temperature (K)",
            "11 109 23 0 2020060100 23 lev (0.85) Temperature (K)",
            "11 109 37 0 2020060100 37 lev (0.5) Temperature (K)",
            "11 109 52 0 2020060100 52 lev (0.2) Temperature (K)",
        }},
        {"level3.nc", {"temp"}, {
            "11 100 -10 6 2020060100 0.1 mb Temperature (K)",
            "11 100 -30 6 2020060100 0.3 mb Temperature (K)",
            "11 100 -50 6 2020060100 0.5 mb Temperature (K)",
        }},
        {"plev4.nc", {"temp"}, {
            "11 100 2 6 2020060100 2 mb Temperature (K)",
            "11 100 -150 6 2020060100 1.5 mb Temperature (K)",
            "11 100 1 6 2020060100 1 mb Temperature (K)",
            "11 100 -70 6 2020060100 0.7 mb Temperature (K)",
        }},
        {"kpa.nc", {"temp"}, {
            "11 100 850 6 2020060100 850 mb Temperature (K)",
            "11 100 500 6 2020060100 500 mb Temperature (K)",
        }},
        {"atm.nc", {"temp"}, {
            "11 100 -101325 6 2020060100 1013.25 mb Temperature (K)",
            "11 109 2 6 2020060100 2 lev (0.5 atm) Temperature (K)",
        }},
        {"subpa.nc", {"temp"}, {
            "11 100 1 6 2020060100 1 mb Temperature (K)",
            "11 100 -10 6 2020060100 0.1 mb Temperature (K)",
            "11 109 3 6 2020060100 3 lev (0.5 Pa) Temperature (K)",
            "11 109 4 6 2020060100 4 lev (0.1 Pa) Temperature (K)",
            "11 109 5 6 2020060100 5 lev (0.001 Pa) Temperature (K)",
        }},
        {"frac.nc", {"temp"}, {
            "11 109 1 6 2020060100 1 lev (0.995) Temperature (K)",
            "11 109 2 6 2020060100 2 lev (0.85) Temperature (K)",
            "11 109 3 6 2020060100 3 lev (0.5) Temperature (K)",
        }},
        {"nolev.nc", {"temp"}, {
            "11 109 1 6 2020060100 1 lev Temperature (K)",
            "11 109 2 6 2020060100 2 lev Temperature (K)",
            "11 109 3 6 2020060100 3 lev Temperature (K)",
            "11 109 4 6 2020060100 4 lev Temperature (K)",
            "11 109 5 6 2020060100 5 lev Temperature (K)",
        }},
        {"cdo_hyb.nc", {"t"}, {
            "11 109 1 120 2011011012 1 lev Temperature (K)",
            "11 109 2 120 2011011012 2 lev Temperature (K)",
            "11 109 3 120 2011011012 3 lev Temperature (K)",
        }},
        {"cdo_pa.nc", {"t"}, {
            "11 100 -10 120 2011011012 0.1 mb Temperature (K)",
            "11 100 -30 120 2011011012 0.3 mb Temperature (K)",
            "11 100 -50 120 2011011012 0.5 mb Temperature (K)",
        }},
        {"reano.nc", {"omega"}, {
            "39 100 250 0 2011011512 250 mb Vertical velocity (pressure) (Pascal/s)",
            "39 100 500 0 2011011512 500 mb Vertical velocity (pressure) (Pascal/s)",
            "39 100 850 0 2011011512 850 mb Vertical velocity (pressure) (Pascal/s)",
        }},
        {"era5.nc", {"t"}, {
            "11 100 250 0 2011011512 250 mb Temperature (K)",
            "11 100 500 0 2011011512 500 mb Temperature (K)",
            "11 100 850 0 2011011512 850 mb Temperature (K)",
        }},
    };
    for (const Form &f : forms) {
        std::vector<std::string> got;
        const int fd = [&] { int type = 0; return GRD_open(path(f.file).c_str(), 0, &type); }();
        ASSERT_GE(fd, 0) << f.file;
        GRD_info info{};
        ASSERT_EQ(GRD_getinfo(fd, &info), 0) << f.file << all_messages();
        int num = 0;
        for (const char *var : f.vars) {
            // cdo -s infon -selname,<var> <file>: "n : date time level size miss : min mean max : name"
            std::istringstream lines(ncdump::run("cdo -s infon -selname," + std::string(var) + " " + path(f.file)));
            for (std::string line; std::getline(lines, line);) {
                const size_t c1 = line.find(" : "), c2 = c1 == std::string::npos ? c1 : line.find(" : ", c1 + 3);
                if (line.find("Minimum") != std::string::npos || c2 == std::string::npos) continue;
                double min = 0, mean = 0, max = 0;
                ASSERT_EQ(std::sscanf(line.c_str() + c2 + 3, "%lf %lf %lf", &min, &mean, &max), 3) << line;
                Grid g;
                int k = num++;
                ASSERT_EQ(GRD_read(fd, &g.r, 0, &k), 0) << f.file << " " << num - 1 << all_messages();
                float lo = 1e30f, hi = -1e30f;
                for (int i = 0; i < g.r.domain.nx * g.r.domain.ny; ++i) {
                    lo = std::min(lo, g.at(i));
                    hi = std::max(hi, g.at(i));
                }
                EXPECT_NEAR(lo, min, 0.006) << f.file << " " << line;
                EXPECT_NEAR(hi, max, 0.006) << f.file << " " << line;
                char row[400];
                std::snprintf(row, sizeof row, "%d %d %d %d %04d%02d%02d%02d %s", g.r.var, g.r.ltype, g.r.level,
                              g.r.time, g.r.date.year, g.r.date.month, g.r.date.day, g.r.date.hour, g.r.info);
                got.push_back(row);
            }
        }
        Grid none;
        int k = num;
        EXPECT_EQ(GRD_read(fd, &none.r, 1, &k), -1) << f.file << ": more records than cdo lists";
        EXPECT_EQ(GRD_close(fd), 0);
        EXPECT_EQ(got, std::vector<std::string>(f.records.begin(), f.records.end())) << f.file;
    }
}

// Coordinate variables are no fields, whatever their names: the file with
// coordinates named "t", "pressure" and "z" (names of the variable table)
// reads the same records as the file naming them "time", "plev" and
// "height".
TEST_F(CfFiles, CoordinateVariablesAreNoFields)
{
    auto cdl = [](const char *t, const char *p, const char *z) {
        const std::string T = t, P = p, Z = z;
        return "netcdf c {\ndimensions:\n " + T + " = 2 ;\n " + P + " = 2 ;\n lat = 2 ;\n lon = 2 ;\nvariables:\n"
               " double " + T + "(" + T + ") ;\n  " + T + ":units = \"hours since 2020-06-01\" ;\n"
               " float " + P + "(" + P + ") ;\n  " + P + ":units = \"hPa\" ;\n"
               " float " + Z + " ;\n  " + Z + ":units = \"m\" ;\n"
               " float lat(lat) ;\n  lat:units = \"degrees_north\" ;\n float lon(lon) ;\n  lon:units = \"degrees_east\" ;\n"
               " float temp(" + T + ", " + P + ", lat, lon) ;\n  temp:units = \"K\" ;\n  temp:coordinates = \"" + Z + "\" ;\n"
               " float u_wind(" + T + ", " + P + ", lat, lon) ;\n  u_wind:units = \"m s-1\" ;\n"
               "data:\n " + T + " = 0, 6 ;\n " + P + " = 850, 500 ;\n " + Z + " = 2 ;\n lat = 10, 20 ;\n lon = 0, 10 ;\n"
               " temp = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 ;\n"
               " u_wind = 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36 ;\n}\n";
    };
    text("named.cdl", cdl("t", "pressure", "z"));
    text("plain.cdl", cdl("time", "plev", "height"));
    sh("ncgen -o named.nc named.cdl && ncgen -o plain.nc plain.cdl");
    // ncdump: temp is [t][pressure][lat][lon], u_wind follows; the time
    // is the valid hour of 1 June 2020.
    const struct { int var, level, time; float first; } want[8] = {
        {11, 850, 0, 3},  {11, 500, 0, 7},  {11, 850, 6, 11}, {11, 500, 6, 15},
        {33, 850, 0, 23}, {33, 500, 0, 27}, {33, 850, 6, 31}, {33, 500, 6, 35},
    };
    for (const char *file : {"named.nc", "plain.nc"}) {
        for (int k = 0; k < 8; ++k) {
            Grid g;
            ASSERT_EQ(read(file, k, g), 0) << file << " " << k << all_messages();
            EXPECT_EQ(g.r.var, want[k].var) << file << " " << k;
            EXPECT_EQ(g.r.ltype, 100) << file << " " << k;
            EXPECT_EQ(g.r.level, want[k].level) << file << " " << k;
            EXPECT_EQ(g.r.date.hour + g.r.time, want[k].time) << file << " " << k;   // valid hour
            EXPECT_EQ(g.at(0), want[k].first) << file << " " << k;   // 20N 0E
        }
        Grid none;
        EXPECT_EQ(read(file, 8, none), -1) << file;
    }
}
