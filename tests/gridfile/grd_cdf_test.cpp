// netCDF grid files: the package schema written and checked with ncdump,
// schema and foreign model files made by ncgen from CDL and read back, and
// the real netCDF files of the shared data folder read by "GRIDVAR".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "grid_fixture.h"
#include "ncdump_fixture.h"
#include "core/resrc.h"
#include "zevgrd.h"
#include "../support/peer_tool.h"

using namespace gridfix;

namespace {

using ncdump::run;

bool have_tool(const char *name) { return peer::tool(name); }

// The numbers of "name = ... ;" in ncdump output.
std::vector<double> dump_values(const std::string &dump, const std::string &name) { return ncdump::values(dump, name); }

// Environment variable set for the life of the object.
class Env {
public:
    Env(const char *name, const char *value) : name_(name) { setenv(name, value, 1); }
    ~Env() { unsetenv(name_); }

private:
    const char *name_;
};

class CdfGrid : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        unsetenv("GRIDVAR");
        unsetenv("GRIBQP");
        if (!have_tool("ncgen") || !have_tool("ncdump")) GTEST_SKIP() << "ncgen/ncdump (netcdf-bin) not installed";
    }
    // A netCDF file made by ncgen from `cdl`.
    std::string make(const std::string &name, const std::string &cdl)
    {
        const std::string src = write(name + ".cdl", cdl);
        const std::string nc = path(name + ".nc");
        EXPECT_EQ(std::system(("ncgen -o " + nc + " " + src).c_str()), 0) << cdl;
        return nc;
    }
    // Opens a netCDF file for reading and runs GRD_getinfo.
    int open_read(const std::string &nc, GRD_info *info)
    {
        int type = 0;
        const int fd = GRD_open(nc.c_str(), 0, &type);
        EXPECT_EQ(type, GRD_NETCDF);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(GRD_getinfo(fd, info), 0);
        return fd;
    }
};

Date date_of(int year, int month, int day, int hour)
{
    Date d{};
    d.year = year;
    d.month = month;
    d.day = day;
    d.hour = hour;
    return d;
}

// ---- the package schema ----

TEST_F(CdfGrid, WrittenSchemaAsNcdumpShowsIt)
{
    Grid a, b;
    make_grid(a, 3, 2, [](int i) { return 10.0f + i; });
    make_grid(b, 4, 3, [](int i) { return 100.0f + i; }, 4);
    b.r.domain.param[0] = 25.0f;
    b.r.time = 40000;   // a packed time code past 16 bits
    std::strcpy(b.r.info, "a description of exactly sixty characters in all, for a test");
    const std::string nc = path("w.nc");
    int type = GRD_NETCDF;
    const int fd = GRD_open(nc.c_str(), 1, &type);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    const Date d = date_of(2024, 3, 15, 12);
    GRD_set_info(&info, &d, &b.r.domain);
    ASSERT_EQ(GRD_putinfo(fd, &info), 0);
    int n = 0;
    EXPECT_EQ(GRD_write(fd, &a.r, 0, &n), 0);
    n = 1;
    EXPECT_EQ(GRD_write(fd, &b.r, 0, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(GRD_close(fd), 0);

    const std::string head = run("ncdump -h " + nc);
    ASSERT_FALSE(head.empty());
    EXPECT_NE(head.find("grid = UNLIMITED ; // (2 currently)"), std::string::npos) << head;
    EXPECT_NE(head.find("x = 4 ;"), std::string::npos);
    EXPECT_NE(head.find("y = 3 ;"), std::string::npos);
    EXPECT_NE(head.find("string_len = 50 ;"), std::string::npos);
    size_t at = 0;
    for (const char *decl :
         {"float values(grid, x, y) ;", "values:name = \"VALUES\" ;", "values:long_name = \"Grid values\" ;",
          "values:_FillValue = -9999.f ;", "short proj(grid) ;", "float lat1(grid) ;", "lat1:name = \"CLAT\" ;",
          "lat1:units = \"DEG\" ;", "float lat2(grid) ;", "float lon1(grid) ;", "float lon2(grid) ;",
          "float dx(grid) ;", "dx:units = \"100 KM\" ;", "float dy(grid) ;", "char datim(grid, string_len) ;",
          "datim:name = \"DATETIME\" ;", "char info(grid, string_len) ;", "short source(grid) ;",
          "short version(grid) ;", "short model(grid) ;", "short type(grid) ;", "short ltype(grid) ;",
          "short level(grid) ;", "short time(grid) ;", "time:units = \"HOUR\" ;", "short var(grid) ;",
          "short nx(grid) ;", "short ny(grid) ;", ":source = \"ZEV\" ;", ":version = \"1.0\" ;",
          ":grid_type = 0s ;", ":year = 2024s ;", ":month = 3s ;", ":day = 15s ;", ":hour = 12s ;"}) {
        const size_t p = head.find(decl, at);
        EXPECT_NE(p, std::string::npos) << "missing or out of order: " << decl;
        if (p != std::string::npos) at = p;
    }
    EXPECT_EQ(head.find("x_coord"), std::string::npos);

    // Record 0 fills the (x, y) slab of 3 by 2 of the 4 by 3 record in
    // array order: x index 0 takes values 0 and 1.
    const std::string dump = run("ncdump -v values,info " + nc);
    const std::vector<double> v = dump_values(dump, "values");
    ASSERT_EQ(v.size(), 24u);
    const double rec0[12] = {10, 11, -9999, 12, 13, -9999, 14, 15, -9999, -9999, -9999, -9999};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(v[i], rec0[i]) << i;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(v[12 + i], 100 + i) << i;
    // The 60-character description keeps its first 49.
    EXPECT_NE(dump.find("\"a description of exactly sixty characters in all,\""), std::string::npos) << dump;

    // Read back.
    GRD_info in{};
    const int rfd = open_read(nc, &in);
    EXPECT_EQ(in.grid_type, 0);
    EXPECT_EQ(in.date.year, 124);
    EXPECT_EQ(in.date.month, 3);
    EXPECT_NE(std::string(in.datim).find("24"), std::string::npos) << in.datim;
    Grid r;
    int num = 1;
    ASSERT_EQ(GRD_read(rfd, &r.r, 0, &num), 0);
    EXPECT_EQ(num, 1);
    EXPECT_EQ(r.r.domain.proj, 4);
    EXPECT_EQ(r.r.domain.nx, 4);
    EXPECT_EQ(r.r.domain.ny, 3);
    EXPECT_FLOAT_EQ(r.r.domain.clat, 40.0f);
    EXPECT_FLOAT_EQ(r.r.domain.dx, 0.5f);
    EXPECT_EQ(r.r.domain.param[0], 25.0f);   // the projection parameters are kept
    EXPECT_EQ(r.r.time, 40000 - 65536);      // the short keeps the low 16 bits
    EXPECT_EQ(r.r.level, 500);
    EXPECT_EQ(r.r.var, 11);
    EXPECT_EQ(r.r.model, 89);
    EXPECT_EQ(r.r.source, 7);
    EXPECT_STREQ(r.r.datim, "12Z 15 MAR 24");
    EXPECT_STREQ(r.r.info, "a description of exactly sixty characters in all,");
    for (int i = 0; i < 12; ++i) EXPECT_EQ(r.at(i), 100.0f + i);
    num = 0;
    ASSERT_EQ(GRD_read(rfd, &r.r, 0, &num), 0);
    EXPECT_EQ(r.r.domain.nx, 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.at(i), 10.0f + i);
    num = 2;
    EXPECT_EQ(GRD_read(rfd, &r.r, 0, &num), -1);
    GRD_close(rfd);
}

TEST_F(CdfGrid, WritesThatDoNotFitAreRefused)
{
    Grid g;
    make_grid(g, 5, 2, [](int i) { return float(i); });
    int type = GRD_NETCDF;
    const int fd = GRD_open(path("f.nc").c_str(), 1, &type);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    info.max_x = 4;
    info.max_y = 4;
    ASSERT_EQ(GRD_putinfo(fd, &info), 0);
    int n = 0;
    EXPECT_EQ(GRD_write(fd, &g.r, 0, &n), -1);   // nx 5 past x 4
    EXPECT_NE(all_messages().find("does not fit"), std::string::npos);
    make_grid(g, 4, 4, [](int i) { return float(i); });
    n = -1;
    EXPECT_EQ(GRD_write(fd, &g.r, 0, &n), -1);
    n = 0;
    EXPECT_EQ(GRD_write(fd, &g.r, 0, &n), 0);
    GRD_close(fd);

    // A file without a size takes no schema.
    const int fd2 = GRD_open(path("z.nc").c_str(), 1, &type);
    GRD_info none{};
    EXPECT_EQ(GRD_putinfo(fd2, &none), -1);
    GRD_close(fd2);
}

// Levels past the 16-bit "level" read back whole from "level_code": soil
// layers (top * 1000 + bottom in cm, 100200 for 100-200 cm), pressures
// that are no whole millibar (minus their value in Pa: 787.5 mb is
// -78750; 327.67 mb is -32767, the short's fill value, which would read as
// no level), large heights and depths.  "level" holds them where a short
// can, and the missing value, never the low bits of another level, where
// it cannot; ncdump shows both.
TEST_F(CdfGrid, LevelsReadBackWhole)
{
    struct Case {
        int ltype, level;
        int short_level;  // what "level" holds
    };
    const Case cases[] = {
        {100, 500, 500},        {100, -50, -50},          {100, -78750, -9999},   {100, -32767, -9999},
        {100, -32768, -32768},  {100, -32766, -32766},    {112, 10, 10},          {112, 10040, 10040},
        {112, 40100, -9999},    {112, 100200, -9999},     {103, 32767, 32767},    {103, 40000, -9999},
        {111, 1500000, -9999},  {100, MISSING, MISSING},
    };
    std::vector<Grid> grids(std::size(cases));
    std::vector<GRD_report *> reports;
    for (size_t i = 0; i < std::size(cases); ++i) {
        make_grid(grids[i], 3, 2, [i](int k) { return float(k + 10 * i); });
        grids[i].r.ltype = cases[i].ltype;
        grids[i].r.level = cases[i].level;
        reports.push_back(&grids[i].r);
    }
    const std::string nc = save_cdf("levels.nc", reports);
    EXPECT_EQ(all_messages(), "");
    GRD_info info{};
    const int fd = open_read(nc, &info);
    for (size_t i = 0; i < std::size(cases); ++i) {
        Grid g;
        int n = static_cast<int>(i);
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &n), 0) << i;
        EXPECT_EQ(g.r.ltype, cases[i].ltype) << i;
        EXPECT_EQ(g.r.level, cases[i].level) << i;
        EXPECT_FLOAT_EQ(g.at(5), 5.0f + 10 * i) << i;
    }
    GRD_close(fd);
    const std::string dump = run("ncdump -v level,level_code " + nc);
    std::vector<double> shorts, whole;
    for (const Case &c : cases) {
        shorts.push_back(c.short_level);
        whole.push_back(c.level);
    }
    EXPECT_EQ(dump_values(dump, "level"), shorts) << dump;
    EXPECT_EQ(dump_values(dump, "level_code"), whole) << dump;
    EXPECT_NE(run("ncdump -h " + nc).find("int level_code(grid) ;"), std::string::npos);
}

// The GFS soil temperatures of the shared GRIB 2 file (0-10, 10-40, 40-100
// and 100-200 cm below ground, grib_get's scaled values of the two
// surfaces) written to netCDF: each reads back at its own layer, by the
// package and in ncdump's "level_code", with its values.
TEST_F(CdfGrid, GfsSoilLayersKeepTheirLevelsInNetcdf)
{
#ifdef ZEV_SHARED_DATA
    const std::string grib = std::string(ZEV_SHARED_DATA) + "/grib2/gfs.t12z.pgrbf120.2p5deg.grib2";
#else
    const std::string grib;
#endif
    if (grib.empty() || !fs::exists(grib)) GTEST_SKIP() << "shared GRIB data not present";
    if (!have_tool("grib_get")) GTEST_SKIP() << "grib_get (ecCodes) not installed";
    // grib_get -w shortName=t,typeOfFirstFixedSurface=106 -p scaledValueOfFirstFixedSurface,
    // scaledValueOfSecondFixedSurface: 0 10 / 10 40 / 40 100 / 100 200 (cm, scale factor 2).
    std::istringstream layers(run("grib_get -w shortName=t,typeOfFirstFixedSurface=106 -p "
                                  "scaledValueOfFirstFixedSurface,scaledValueOfSecondFixedSurface " + grib));
    std::vector<int> expected;
    for (int top, bottom; layers >> top >> bottom;) expected.push_back(top * 1000 + bottom);
    ASSERT_EQ(expected, (std::vector<int>{10, 10040, 40100, 100200}));

    // The edition 2 parameter table, for the field's variable.
    struct EtcPath {
        EtcPath() { RES_put("file_path", ZEV_ETC_DIR); }
        ~EtcPath() { RES_put("file_path", ""); }
    } etc;
    int type = 0;
    const int gfd = GRD_open(grib.c_str(), 0, &type);
    ASSERT_GE(gfd, 0);
    GRD_info ginfo{};
    ASSERT_EQ(GRD_getinfo(gfd, &ginfo), 0);
    std::vector<Grid> soil(expected.size());
    size_t found = 0;
    Grid head;
    for (int n = 0; found < soil.size(); ++n) {
        int k = n;
        if (GRD_read(gfd, &head.r, 1, &k) != 0) break;
        if (head.r.var != 11 || head.r.ltype != 112) continue;
        k = n;
        ASSERT_EQ(GRD_read(gfd, &soil[found].r, 0, &k), 0);
        ++found;
    }
    GRD_close(gfd);
    ASSERT_EQ(found, expected.size()) << all_messages();
    std::vector<GRD_report *> reports;
    for (Grid &g : soil) reports.push_back(&g.r);
    const std::string nc = save_cdf("soil.nc", reports);

    GRD_info info{};
    const int fd = open_read(nc, &info);
    for (size_t i = 0; i < soil.size(); ++i) {
        Grid back;
        int n = static_cast<int>(i);
        ASSERT_EQ(GRD_read(fd, &back.r, 0, &n), 0) << i;
        EXPECT_EQ(back.r.ltype, 112) << i;
        EXPECT_EQ(back.r.level, expected[i]) << i;
        EXPECT_EQ(soil[i].r.level, expected[i]) << i;
        const size_t points = static_cast<size_t>(back.r.domain.nx) * back.r.domain.ny;
        ASSERT_EQ(points, static_cast<size_t>(soil[i].r.domain.nx) * soil[i].r.domain.ny);
        EXPECT_TRUE(std::equal(back.r.grid, back.r.grid + points, soil[i].r.grid)) << i;
    }
    GRD_close(fd);
    const std::vector<double> dumped = dump_values(run("ncdump -v level_code " + nc), "level_code");
    EXPECT_EQ(dumped, std::vector<double>(expected.begin(), expected.end()));
}

// Variable codes past 16 bits (parameters no table names) read back whole
// from "var_code"; "var" holds the missing value, never the low bits of
// the code (1009128237 would read back as 4909, another quantity).
TEST_F(CdfGrid, VariableCodesReadBackWhole)
{
    const int codes[] = {11, 0, -9999, 32767, 32768, -32769, 1009128237, 1255255255};
    std::vector<Grid> grids(std::size(codes));
    std::vector<GRD_report *> reports;
    for (size_t i = 0; i < std::size(codes); ++i) {
        make_grid(grids[i], 3, 2, [i](int k) { return float(k + 10 * i); });
        grids[i].r.var = codes[i];
        reports.push_back(&grids[i].r);
    }
    const std::string nc = save_cdf("codes.nc", reports);
    int type = 0;
    const int fd = GRD_open(nc.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    for (size_t i = 0; i < std::size(codes); ++i) {
        Grid g;
        int n = static_cast<int>(i);
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &n), 0) << i;
        EXPECT_EQ(g.r.var, codes[i]) << i;
        EXPECT_FLOAT_EQ(g.at(5), 5.0f + 10 * i) << i;
    }
    GRD_close(fd);
    // ncdump -v var,var_code codes.nc: var = 11, 0, -9999, 32767, -9999, -9999, -9999, -9999 ;
    // var_code = 11, 0, -9999, 32767, 32768, -32769, 1009128237, 1255255255 ;
    const std::string dump = run("ncdump -v var,var_code " + nc);
    EXPECT_EQ(dump_values(dump, "var"), (std::vector<double>{11, 0, -9999, 32767, -9999, -9999, -9999, -9999}));
    EXPECT_EQ(dump_values(dump, "var_code"),
              (std::vector<double>{11, 0, -9999, 32767, 32768, -32769, 1009128237, 1255255255}));
}

// The RFC precipitation field, whose parameter no table names, written to
// netCDF and read back with its own code and label.
// grib_ls -p centre,table2Version,indicatorOfParameter noaaRFC-QPE.grib1: 9 128 237
TEST_F(CdfGrid, UnknownGribParameterKeepsItsCodeInNetcdf)
{
#ifdef ZEV_SHARED_DATA
    const std::string grib = std::string(ZEV_SHARED_DATA) + "/grib1/noaaRFC-QPE.grib1";
#else
    const std::string grib;
#endif
    if (grib.empty() || !fs::exists(grib)) GTEST_SKIP() << "shared GRIB data not present";
    int type = 0;
    const int gfd = GRD_open(grib.c_str(), 0, &type);
    ASSERT_GE(gfd, 0);
    GRD_info ginfo{};
    ASSERT_EQ(GRD_getinfo(gfd, &ginfo), 0);
    Grid rfc;
    int n = 0;
    ASSERT_EQ(GRD_read(gfd, &rfc.r, 0, &n), 0);
    GRD_close(gfd);
    ASSERT_EQ(rfc.r.var, 1009128237);
    const std::string nc = save_cdf("rfc.nc", {&rfc.r});
    type = 0;
    const int fd = GRD_open(nc.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    Grid back;
    n = 0;
    ASSERT_EQ(GRD_read(fd, &back.r, 0, &n), 0) << all_messages();
    GRD_close(fd);
    EXPECT_EQ(back.r.var, 1009128237);
    EXPECT_STREQ(back.r.info, rfc.r.info);
    EXPECT_NE(std::string(back.r.info).find("Unknown GRIB1 param 9-128-237"), std::string::npos) << back.r.info;
    const size_t points = static_cast<size_t>(rfc.r.domain.nx) * rfc.r.domain.ny;
    for (size_t i = 0; i < points; ++i) ASSERT_EQ(back.r.grid[i], rfc.r.grid[i]) << i;
}

TEST_F(CdfGrid, GridTypeOneWritesCoordinatesAndNoProjection)
{
    Grid g;
    make_grid(g, 2, 2, [](int i) { return float(i); });
    int type = GRD_NETCDF;
    const std::string nc = path("c.nc");
    const int fd = GRD_open(nc.c_str(), 1, &type);
    GRD_info info{};
    GRD_set_info(&info, &g.r.date, &g.r.domain);
    info.grid_type = 1;
    ASSERT_EQ(GRD_putinfo(fd, &info), 0);
    int n = 0;
    EXPECT_EQ(GRD_write(fd, &g.r, 0, &n), 0);
    GRD_close(fd);
    const std::string head = run("ncdump -h " + nc);
    EXPECT_NE(head.find("float x_coord(grid, x, y) ;"), std::string::npos) << head;
    EXPECT_NE(head.find("y_coord:long_name = \"Y coordinate gridpoint locations\" ;"), std::string::npos);
    EXPECT_EQ(head.find("proj"), std::string::npos);
    EXPECT_EQ(head.find("lat1"), std::string::npos);
}

// A schema file of grid type `grid_type` from CDL: three records of 2 by 2
// in a 3 by 2 file, record 2 claiming 4 columns; labels of a full 50
// characters without an end.
std::string schema_cdl(int grid_type)
{
    std::string s = "netcdf s {\ndimensions:\n grid = UNLIMITED ;\n x = 3 ;\n y = 2 ;\n string_len = 50 ;\n"
                    "variables:\n float values(grid, x, y) ;\n";
    if (grid_type == 1) s += " float x_coord(grid, x, y) ;\n float y_coord(grid, x, y) ;\n";
    else s += " short proj(grid) ;\n float lat1(grid) ;\n float lat2(grid) ;\n float lon1(grid) ;\n"
              " float lon2(grid) ;\n float dx(grid) ;\n float dy(grid) ;\n";
    s += " char datim(grid, string_len) ;\n char info(grid, string_len) ;\n";
    for (const char *v : {"source", "version", "model", "type", "ltype", "level", "time", "var", "nx", "ny"})
        s += std::string(" short ") + v + "(grid) ;\n";
    s += "// global attributes:\n :grid_type = " + std::to_string(grid_type) +
         "s ;\n :year = 2003s ;\n :month = 7s ;\n :day = 4s ;\n :hour = 6s ;\n"
         "data:\n values = 1,2,3,4,5,6, 11,12,13,14,15,16, 21,22,23,24,25,26 ;\n";
    if (grid_type != 1) s += " proj = 5, 5, 5 ;\n";
    const std::string full(50, 'D');
    s += " datim = \"" + full + "\", \"r1\", \"r2\" ;\n info = \"i0\", \"i1\", \"i2\" ;\n"
         " source = 7, 7, 7 ;\n version = 1, 1, 1 ;\n model = 10, 3, 3 ;\n type = 1, 1, 1 ;\n"
         " ltype = 100, 100, 100 ;\n level = 500, 850, 700 ;\n time = 0, 6, 12 ;\n var = 1, 2, 4 ;\n"
         " nx = 2, 2, 4 ;\n ny = 2, 2, 2 ;\n}\n";
    return s;
}

// A slot's first look at a file that has not changed for a moment opens
// the dataset again (a change within the file clock's last tick could
// hide in it): the record the slot stands at stays, and -1 still reads it.
TEST_F(CdfGrid, CurrentRecordStaysWhenTheFileSettles)
{
    const std::string p = make("settle", schema_cdl(0));
    GRD_info info{};
    const int fd = open_read(p, &info);
    Grid g;
    int num = 1;
    ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
    // Until the file clock has passed the file's change time by more than
    // the slack a look needs to be settled.
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    const long long changed = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    const long long grain = st.st_ctim.tv_nsec == 0 ? 1000000000LL : 0;
    for (;;) {
        timespec now {};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec * 1000000000LL + now.tv_nsec > changed + grain + 50000000LL) break;
        const timespec nap{0, 10000000L};
        nanosleep(&nap, nullptr);
    }
    num = -1;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_EQ(num, 1);
    EXPECT_EQ(g.r.level, 850);
    EXPECT_STREQ(g.r.info, "i1");
    EXPECT_EQ(g.at(0), 11.0f);
    GRD_close(fd);
}

TEST_F(CdfGrid, SchemaFilesFromCdl)
{
    GRD_info info{};
    const int fd = open_read(make("s0", schema_cdl(0)), &info);
    EXPECT_EQ(info.date.year, 103);
    EXPECT_EQ(info.date.hour, 6);
    Grid g;
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_EQ(std::string(g.r.datim), std::string(49, 'D'));   // ended inside the field
    EXPECT_EQ(g.r.domain.proj, 5);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(g.at(i), 1.0f + i);
    // -1 reads the current record, twice alike; direct access in any order.
    num = 1;
    ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
    for (int k = 0; k < 2; ++k) {
        num = -1;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
        EXPECT_EQ(num, 1);
        EXPECT_EQ(g.r.level, 850);
        EXPECT_STREQ(g.r.info, "i1");
        EXPECT_EQ(g.at(0), 11.0f);
    }
    // Record 2 claims 4 columns in a file of 3: refused, header and values.
    for (int rep : {0, 1}) {
        num = 2;
        EXPECT_EQ(GRD_read(fd, &g.r, rep, &num), -1);
    }
    EXPECT_NE(all_messages().find("exceeds the grid file"), std::string::npos);
    num = 3;
    EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), -1);
    num = -2;
    EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), -1);
    GRD_close(fd);
}

TEST_F(CdfGrid, GridTypeOneProjectionByModel)
{
    GRD_info info{};
    const int fd = open_read(make("s1", schema_cdl(1)), &info);
    EXPECT_EQ(info.grid_type, 1);
    Grid g;
    const int want[2] = {2, 1};   // model 10, then model 3
    for (int r = 0; r < 2; ++r) {
        int num = r;
        ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
        EXPECT_EQ(g.r.domain.proj, want[r]) << r;
        EXPECT_EQ(g.r.domain.nx, 2);
    }
    GRD_close(fd);
}

// ---- foreign model grids ----

// A foreign file: dimensions and variables given, with its own data part.
std::string foreign_cdl(const std::string &dims, const std::string &vars, const std::string &data,
                        const std::string &title = "test grids")
{
    return "netcdf f {\ndimensions:\n" + dims + "variables:\n" + vars + "// global attributes:\n :title = \"" +
           title + "\" ;\ndata:\n" + data + "}\n";
}

TEST_F(CdfGrid, ProductCodeFromTheTitle)
{
    struct Case {
        const char *title;
        bool rtime;
        int code;
    } cases[] = {
        {"NMC Early Eta Trop", false, 111}, {"NMC Early Eta Trop", true, 11}, {"NMC Extended Maximum wind", true, 22},
        {"ECMWF: 72 hours", true, 33},      {"NMC Global", true, 40},         {"Other model", true, 1},
        {"NMC", false, 101},
    };
    int k = 0;
    for (const Case &c : cases) {
        const std::string dims = std::string(" lat = 2 ;\n lon = 2 ;\n") + (c.rtime ? " rtime = 1 ;\n" : "");
        GRD_info info{};
        const int fd = open_read(make("t" + std::to_string(k++), foreign_cdl(dims, " float temp(lat, lon) ;\n",
                                                                           " temp = 1, 2, 3, 4 ;\n", c.title)),
                                 &info);
        EXPECT_EQ(GRD_get_gfile(fd)->itype, c.code) << c.title;
        GRD_close(fd);
    }
}

TEST_F(CdfGrid, VariableNumbersFromUnits)
{
    struct Case {
        const char *name, *units;
        int var;
    } cases[] = {
        {"temp", "kelvin", 104}, {"TEMP", "kelvin degrees", 104}, {"temp", "K", 4},   {"T", "degC", 4},
        {"pressure", "Pa", 101}, {"Psl", "hectopascals", 1},      {"gpt_hgt", "gp m", 102},
        {"omega", "Pa/s", 140},  {"SST", "degK", 161},            {"wave_dir", "degrees true", 175},
        {"wave_hgt", "feet", 64}, {"u_wind", "m/s", 23},          {"snow", "mm", 51},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // One file per case: some names differ only in case.
        GRD_info info{};
        const std::string cdl = foreign_cdl(" lat = 2 ;\n lon = 2 ;\n",
                                            std::string(" float ") + cases[i].name + "(lat, lon) ;\n  " +
                                                cases[i].name + ":units = \"" + cases[i].units + "\" ;\n",
                                            "");
        const int fd = open_read(make("v" + std::to_string(i), cdl), &info);
        const GRD_file *gf = GRD_get_gfile(fd);
        ASSERT_EQ(gf->var_num, 1) << cases[i].name;
        EXPECT_EQ(gf->var[0], cases[i].var) << cases[i].name << " " << cases[i].units;
        GRD_close(fd);
    }
}

TEST_F(CdfGrid, TropopauseFieldWithTimeOnly)
{
    const std::string cdl = foreign_cdl(
        " rtime = 1 ;\n frtime = 2 ;\n lat = 2 ;\n lon = 3 ;\n",
        " float Ttrop(rtime, frtime, lat, lon) ;\n  Ttrop:units = \"kelvin\" ;\n int frtime(frtime) ;\n"
        " int grib_center(frtime) ;\n int grib_model(frtime) ;\n float lat(lat) ;\n float lon(lon) ;\n"
        " int year(rtime) ;\n int month(rtime) ;\n int day(rtime) ;\n int hour(rtime) ;\n",
        " Ttrop = 1,2,3,4,5,6, 7,8,9,10,11,1e31 ;\n frtime = 0, 12 ;\n grib_center = 7, 7 ;\n"
        " grib_model = 39, 39 ;\n lat = 10, 20 ;\n lon = 100, 102, 104 ;\n"
        " year = 2003 ;\n month = 7 ;\n day = 4 ;\n hour = 12 ;\n",
        "NMC Global tropopause");
    GRD_info info{};
    const int fd = open_read(make("trop", cdl), &info);
    EXPECT_EQ(info.date.year, 2003);   // as stored
    EXPECT_EQ(GRD_get_gfile(fd)->itype, 40);
    Grid g;
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_EQ(GRD_get_gfile(fd)->itype, 41);
    EXPECT_EQ(GRD_get_gfile(fd)->var[0], 104);
    EXPECT_EQ(g.r.var, 11);   // temperature in the variable table
    EXPECT_STREQ(g.r.units, "K");
    EXPECT_EQ(g.r.ltype, 7);
    EXPECT_EQ(g.r.level, 0);
    EXPECT_EQ(g.r.time, 0);
    EXPECT_EQ(g.r.source, 7);
    EXPECT_EQ(g.r.type, 50);
    EXPECT_EQ(g.r.version, 1);
    // South to north: positive dy, the northern row first.
    EXPECT_EQ(g.r.domain.proj, 2);
    EXPECT_FLOAT_EQ(g.r.domain.dy, 10.0f);
    EXPECT_FLOAT_EQ(g.r.domain.clat, 15.0f);
    EXPECT_FLOAT_EQ(g.r.domain.dx, 2.0f);
    EXPECT_FLOAT_EQ(g.r.domain.clon, 102.0f);
    const float want0[6] = {4, 5, 6, 1, 2, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g.at(i), want0[i]) << i;
    // Years from 2000 on keep their year.
    EXPECT_NE(std::string(g.r.datim).find(" 03"), std::string::npos) << g.r.datim;
    EXPECT_EQ(std::string(g.r.datim).find("80"), std::string::npos) << g.r.datim;
    num = 1;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_EQ(g.r.time, 12);
    EXPECT_EQ(g.at(2), -9999.0f);   // above 1e30
    num = 2;
    EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), -1);
    GRD_close(fd);
}

TEST_F(CdfGrid, LevelsTimesAndAbsentFields)
{
    // Two variables of 2 times by 2 levels: 8 records; the first field of
    // "gpt_hgt" is absent (1e30).
    const std::string cdl = foreign_cdl(
        " frtime = 2 ;\n level = 2 ;\n lat = 2 ;\n lon = 2 ;\n",
        " float gpt_hgt(frtime, level, lat, lon) ;\n float rel_hum(frtime, level, lat, lon) ;\n"
        " float level(level) ;\n int frtime(frtime) ;\n int grib_center(frtime, level) ;\n"
        " int grib_model(frtime, level) ;\n float lat(lat) ;\n float lon(lon) ;\n char reftime(len) ;\n",
        " gpt_hgt = 1e30,1,1,1, 2,2,2,2, 3,3,3,3, 4,4,4,4 ;\n rel_hum = 5,5,5,5, 6,6,6,6, 7,7,7,7, 8,8,8,8 ;\n"
        " level = 850.7, 500 ;\n frtime = 6, 12 ;\n grib_center = 7,7,7,7 ;\n grib_model = 10,10,10,10 ;\n"
        " lat = 50, 40 ;\n lon = 0, 1 ;\n reftime = \"1999 12 31 18\" ;\n");
    const std::string with_len = "netcdf f {\ndimensions:\n len = 20 ;\n" + cdl.substr(cdl.find("dimensions:\n") + 12);
    GRD_info info{};
    const int fd = open_read(make("lev", with_len), &info);
    Grid g;
    struct Want {
        int var, level, time, source;
        float v;
    } want[] = {{0, 0, 0, 0, 1e30f}, {7, 500, 6, 7, 2}, {7, 850, 12, 7, 3}, {7, 500, 12, 7, 4},
                {52, 850, 6, 7, 5}, {52, 500, 6, 7, 6}, {52, 850, 12, 7, 7}, {52, 500, 12, 7, 8}};
    for (int k = 0; k < 8; ++k) {
        int num = k;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0) << k;
        EXPECT_EQ(g.r.var, want[k].var) << k;
        EXPECT_EQ(g.r.level, want[k].level) << k;
        EXPECT_EQ(g.r.time, want[k].time) << k;
        EXPECT_EQ(g.r.source, want[k].source) << k;
        EXPECT_EQ(g.r.type, 11) << k;
        if (k > 0) {
            EXPECT_EQ(g.r.ltype, 10);
            EXPECT_EQ(g.at(3), want[k].v) << k;
        }
    }
    // North to south: positive dy, the file's first (northern) row stays
    // row 0.
    EXPECT_FLOAT_EQ(g.r.domain.dy, 10.0f);
    EXPECT_FLOAT_EQ(g.r.domain.clat, 45.0f);
    int num = 8;
    EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), -1);
    // A record of an earlier variable is found again.
    num = 2;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_EQ(g.r.var, 7);
    EXPECT_EQ(g.r.level, 850);
    EXPECT_EQ(g.at(3), 3.0f);
    // Record 0 starts over at the first variable.
    num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_EQ(GRD_get_gfile(fd)->cur_var, 0);
    EXPECT_NE(std::string(g.r.datim).find("31 DEC 99"), std::string::npos) << g.r.datim;
    GRD_close(fd);
}

TEST_F(CdfGrid, WrappingRowsForLongForecasts)
{
    std::string vals;
    for (int i = 0; i < 2 * 72; ++i) vals += (i ? "," : "") + std::to_string(i);
    std::string lons;
    for (int i = 0; i < 72; ++i) lons += (i ? "," : "") + std::to_string(i * 5);
    const std::string cdl = foreign_cdl(
        " frtime = 1 ;\n lat = 2 ;\n lon = 72 ;\n",
        " float u_wind(frtime, lat, lon) ;\n int frtime(frtime) ;\n int grib_model(frtime) ;\n"
        " int grib_center(frtime) ;\n float lat(lat) ;\n float lon(lon) ;\n",
        " u_wind = " + vals + " ;\n frtime = 84 ;\n grib_model = 78 ;\n grib_center = 7 ;\n lat = 0, 10 ;\n lon = " +
            lons + " ;\n");
    GRD_info info{};
    const int fd = open_read(make("wrap", cdl), &info);
    Grid g;
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_EQ(g.r.type, 11);
    EXPECT_EQ(g.r.time, 84);
    EXPECT_EQ(g.r.ltype, 9);
    ASSERT_EQ(g.r.domain.nx, 73);
    EXPECT_FLOAT_EQ(g.r.domain.clon, 177.5f + 2.5f);
    for (int row = 0; row < 2; ++row) {
        const int file_row = 1 - row;
        for (int c = 0; c < 72; ++c) EXPECT_EQ(g.at(row * 73 + c), float(file_row * 72 + c)) << row << "," << c;
        EXPECT_EQ(g.at(row * 73 + 72), g.at(row * 73)) << row;
    }
    GRD_close(fd);
}

TEST_F(CdfGrid, AtMostFifteenVariablesAndGridvar)
{
    std::string vars, data;
    const char *names[] = {"temp", "T", "Ttrop", "pressure", "Psl", "P", "gpt_hgt", "H", "Z", "RH",
                           "LI", "U", "V", "omega", "precip", "snow", "SST", "wave_hgt", "wave_per", "wave_dir"};
    for (const char *n : names) {
        vars += std::string(" float ") + n + "(lat, lon) ;\n";
        data += std::string(" ") + n + " = 1, 2, 3, 4 ;\n";
    }
    vars += " float other(lat, lon) ;\n  other:long_name = \"Some field\" ;\n  other:units = \"m\" ;\n";
    data += " other = 9, 8, 7, 6 ;\n";
    const std::string nc = make("many", foreign_cdl(" lat = 2 ;\n lon = 2 ;\n", vars, data));
    {
        GRD_info info{};
        const int fd = open_read(nc, &info);
        const GRD_file *gf = GRD_get_gfile(fd);
        EXPECT_EQ(gf->var_num, 15);
        EXPECT_EQ(gf->var[0], 4);
        EXPECT_EQ(gf->var[14], 50);
        Grid g;
        int n = 0, num = 0;
        while (GRD_read(fd, &g.r, 0, &num) == 0) num = ++n;
        EXPECT_EQ(n, 15);
        GRD_close(fd);
    }
    {
        Env e("GRIDVAR", "other");
        GRD_info info{};
        const int fd = open_read(nc, &info);
        const GRD_file *gf = GRD_get_gfile(fd);
        EXPECT_STREQ(gf->var_nm, "other");
        EXPECT_EQ(gf->var_num, 15);
        EXPECT_EQ(gf->var[0], 0);
        Grid g;
        int num = 0;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
        EXPECT_STREQ(g.r.info, "Some field (m)");
        EXPECT_EQ(g.at(0), 7.0f);
        GRD_close(fd);
    }
}

TEST_F(CdfGrid, PrecipitationTimeShiftAndPolarGrid)
{
    std::string vals;
    for (int i = 0; i < 83 * 83; ++i) vals += (i ? "," : "") + std::to_string(i % 97);
    const std::string cdl = foreign_cdl(" frtime = 1 ;\n x = 83 ;\n y = 83 ;\n",
                                        " float precip(frtime, y, x) ;\n int frtime(frtime) ;\n",
                                        " precip = " + vals + " ;\n frtime = 24 ;\n");
    Env e("GRIBQP", "1000");
    GRD_info info{};
    const int fd = open_read(make("qp", cdl), &info);
    Grid g;
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_EQ(g.r.var, 61);   // total precipitation
    EXPECT_EQ(g.r.time, 1024);
    EXPECT_EQ(g.r.ltype, 1);
    EXPECT_EQ(g.r.domain.proj, 1);
    EXPECT_EQ(g.r.domain.nx, 83);
    EXPECT_FLOAT_EQ(g.r.domain.clat, 50.8936f);
    EXPECT_EQ(g.at(0), float((82 * 83) % 97));
    GRD_close(fd);
}

// ---- real files ----

std::string shared_file(const char *name)
{
#ifdef ZEV_SHARED_DATA
    return std::string(ZEV_SHARED_DATA) + "/netcdf/" + name;
#else
    (void)name;
    return {};
#endif
}

TEST_F(CdfGrid, GlobalModelFileByGridvar)
{
    const std::string nc = shared_file("GFS_Global_onedeg_20120515_1200.grib2.nc");
    if (nc.empty() || !fs::exists(nc)) GTEST_SKIP() << "shared netCDF data not present";
    Env e("GRIDVAR", "Temperature_surface");
    GRD_info info{};
    const int fd = open_read(nc, &info);
    Grid g;
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_EQ(g.r.domain.proj, 2);
    EXPECT_EQ(g.r.domain.nx, 360);
    EXPECT_EQ(g.r.domain.ny, 181);
    EXPECT_FLOAT_EQ(g.r.domain.dy, 1.0f);
    EXPECT_FLOAT_EQ(g.r.domain.dx, 1.0f);
    EXPECT_FLOAT_EQ(g.r.domain.clat, 0.0f);
    EXPECT_FLOAT_EQ(g.r.domain.clon, 179.5f);
    EXPECT_STREQ(g.r.info, "Temperature @ surface (K)");
    // ncdump -v Temperature_surface GFS_Global_onedeg_20120515_1200.grib2.nc:
    // latitudes from 90 to -90, so the file's rows are the grid's rows.
    const std::vector<double> v = dump_values(run("ncdump -v Temperature_surface " + nc), "Temperature_surface");
    ASSERT_EQ(v.size(), 360u * 181u);
    for (int s = 0; s < 181; ++s)
        for (int c = 0; c < 360; ++c)
            ASSERT_NEAR(g.at(s * 360 + c), v[s * 360 + c], 1e-3) << s << "," << c;
    num = 1;
    EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), -1);
    GRD_close(fd);
}

TEST_F(CdfGrid, ProjectedModelFileByGridvar)
{
    const std::string nc = shared_file("GFS_Puerto_Rico_191km_20090729_0000.nc");
    if (nc.empty() || !fs::exists(nc)) GTEST_SKIP() << "shared netCDF data not present";
    Env e("GRIDVAR", "Temperature_isobaric");
    GRD_info info{};
    const int fd = open_read(nc, &info);
    Grid g;
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_EQ(g.r.domain.nx, 45);
    EXPECT_EQ(g.r.domain.ny, 39);
    // The first of the variable's six isobaric levels (ncdump -v isobaric1:
    // 250 hPa first), named in front of the long name.
    EXPECT_STREQ(g.r.info, "250 mb Temperature @ Isobaric surface (K)");
    EXPECT_STREQ(g.r.units, "K");
    // ncdump -v Temperature_isobaric: time 0, isobaric1 0, first file row
    // (y increasing: the southern row).
    const std::vector<double> v = dump_values(run("ncdump -v Temperature_isobaric " + nc), "Temperature_isobaric");
    ASSERT_EQ(v.size(), 20u * 6u * 45u * 39u);
    for (int c = 0; c < 45; ++c) EXPECT_NEAR(g.at(38 * 45 + c), std::isnan(v[c]) ? -9999 : v[c], 1e-3) << c;
    // Every step of "time" and every level of "isobaric1" is a record, the
    // level in hPa and the step as cdo gives them: cdo -s showlevel
    // GFS_Puerto_Rico_191km_20090729_0000.nc: 250 300 500 700 850 1000;
    // cdo -s showtimestamp: 2009-07-29T12:00:00 to 2009-08-08T00:00:00
    // every 12 hours, from the reference 2009-07-29T00:00:00.
    const int levels[6] = {250, 300, 500, 700, 850, 1000};
    for (int k = 0; k < 120; ++k) {
        num = k;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0) << k;
        EXPECT_EQ(g.r.ltype, 100) << k;
        EXPECT_EQ(g.r.level, levels[k % 6]) << k;
        EXPECT_EQ(g.r.time, 12 + 12 * (k / 6)) << k;
        // The first file row of the field is the last grid row.
        for (int c = 0; c < 45; c += 11) {
            const double want = v[static_cast<size_t>(k) * 45 * 39 + c];
            EXPECT_NEAR(g.at(38 * 45 + c), std::isnan(want) ? -9999 : want, 1e-3) << k << "," << c;
        }
    }
    EXPECT_EQ(g.r.time, 240);
    num = 120;
    EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), -1);
    GRD_close(fd);
}

// ---- dates of CF time units ----

// A 3x4 temperature field dated by a "time" variable in CF units; the
// temperature comes first, so the "time" variable's id is not 0.
std::string cf_cdl(const std::string &units, const std::string &value)
{
    return "netcdf cf {\n"
           "dimensions:\n time = 1 ;\n lat = 3 ;\n lon = 4 ;\n"
           "variables:\n"
           " float temp(time, lat, lon) ;\n  temp:units = \"K\" ;\n"
           " double time(time) ;\n  time:units = \"" + units + "\" ;\n  time:calendar = \"standard\" ;\n"
           " float lat(lat) ;\n float lon(lon) ;\n"
           "data:\n time = " + value + " ;\n lat = 10, 20, 30 ;\n lon = 0, 10, 20, 30 ;\n"
           " temp = 270, 271, 272, 273, 274, 275, 276, 277, 278, 279, 280, 281 ;\n}\n";
}

// Seconds from 1970 of the record's run plus its forecast hours.
long long valid_seconds(const GRD_report &r)
{
    std::tm tm{};
    tm.tm_year = r.date.year - 1900;
    tm.tm_mon = r.date.month - 1;
    tm.tm_mday = r.date.day;
    tm.tm_hour = r.date.hour;
    tm.tm_min = r.date.min;
    tm.tm_sec = r.date.sec;
    return static_cast<long long>(timegm(&tm)) + 3600LL * r.time;
}

// "YYYY-MM-DDThh:mm:ss" as seconds from 1970.
long long stamp_seconds(const char *stamp)
{
    std::tm tm{};
    EXPECT_NE(strptime(stamp, "%Y-%m-%dT%H:%M:%S", &tm), nullptr) << stamp;
    return static_cast<long long>(timegm(&tm));
}

// Every record carries the valid time cdo gives: an offset of whole hours
// below 800 from a reference on the hour is a forecast from the reference;
// any other offset dates the field itself, as an analysis.
TEST_F(CdfGrid, DatesOfCfTimeUnits)
{
    struct Case {
        const char *units, *value;
        const char *valid;   // cdo -s showtimestamp <file>.nc
        int time;            // forecast hours of the record
        const char *label;   // the end of its date label
    } cases[] = {
        {"hours since 1900-01-01 00:00:00", "1060680", "2021-01-01T00:00:00", 0, "analysis for 00Z  1 JAN 21"},
        {"days since 1970-01-01", "18000", "2019-04-14T00:00:00", 0, "analysis for 00Z 14 APR 19"},
        {"seconds since 1970-01-01", "1337083200", "2012-05-15T12:00:00", 0, "analysis for 12Z 15 MAY 12"},
        {"hours since 2012-01-01", "3252", "2012-05-15T12:00:00", 0, "analysis for 12Z 15 MAY 12"},
        {"hours since 2012-04-14 08:00", "1000", "2012-05-26T00:00:00", 0, "analysis for 00Z 26 MAY 12"},
        {"minutes since 2012-05-15 00:00", "810", "2012-05-15T13:30:00", 0, "analysis for 1330Z 15 MAY 12"},
        {"hours since 2012-05-15 12:00", "36", "2012-05-17T00:00:00", 36, "valid 00Z THU 17 MAY 12"},
        {"days since 2012-05-15", "2", "2012-05-17T00:00:00", 48, "valid 00Z THU 17 MAY 12"},
        {"hours since 2012-05-15 12:00", "-6", "2012-05-15T06:00:00", 0, "analysis for 06Z 15 MAY 12"},
        {"hours since 2012-05-15 12:30", "6", "2012-05-15T18:30:00", 0, "analysis for 1830Z 15 MAY 12"},
    };
    int i = 0;
    for (const Case &c : cases) {
        const std::string what = std::string(c.units) + ", " + c.value;
        const std::string nc = make("cf" + std::to_string(i++), cf_cdl(c.units, c.value));
        GRD_info info{};
        const int fd = open_read(nc, &info);
        Grid g;
        int num = 0;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0) << what;
        EXPECT_EQ(g.r.time, c.time) << what;
        EXPECT_EQ(valid_seconds(g.r), stamp_seconds(c.valid)) << what;
        const std::string datim = g.r.datim;
        EXPECT_EQ(datim.substr(datim.size() - std::min(datim.size(), std::strlen(c.label))), c.label) << what;
        EXPECT_NE(g.r.source, 0) << what;
        EXPECT_FLOAT_EQ(g.at(0), 278.0f) << what;   // file row 2 is grid row 0
        GRD_close(fd);
    }
}

// The date and the "time" variable stay with each open file.
TEST_F(CdfGrid, TwoCfFilesKeepTheirOwnDates)
{
    const std::string a = make("a", cf_cdl("hours since 2012-05-15 12:00", "36"));
    const std::string b = make("b", cf_cdl("minutes since 2012-05-15 00:00", "810"));
    GRD_info ia{}, ib{};
    const int fa = open_read(a, &ia);
    const int fb = open_read(b, &ib);
    for (int round = 0; round < 2; ++round) {
        Grid ga, gb;
        int na = 0, nb = 0;
        ASSERT_EQ(GRD_read(fa, &ga.r, 0, &na), 0);
        ASSERT_EQ(GRD_read(fb, &gb.r, 0, &nb), 0);
        // cdo -s showtimestamp a.nc: 2012-05-17T00:00:00; b.nc: 2012-05-15T13:30:00
        EXPECT_EQ(ga.r.time, 36);
        EXPECT_EQ(valid_seconds(ga.r), stamp_seconds("2012-05-17T00:00:00"));
        EXPECT_EQ(gb.r.time, 0);
        EXPECT_EQ(valid_seconds(gb.r), stamp_seconds("2012-05-15T13:30:00"));
    }
    // Each file's date is its first record's: the run of a's forecast, the
    // analysis time of b.
    EXPECT_EQ(GRD_get_gfile(fa)->date.hour, 12);
    EXPECT_EQ(GRD_get_gfile(fb)->date.hour, 13);
    EXPECT_EQ(GRD_get_gfile(fb)->date.min, 30);
    GRD_close(fa);
    GRD_close(fb);
}

// The shared CF files, written from GRIB, keep their reference as the run.
TEST_F(CdfGrid, SharedCfFilesDatedAsCdoDates)
{
    const std::string global = shared_file("GFS_Global_onedeg_20120515_1200.grib2.nc");
    const std::string pr = shared_file("GFS_Puerto_Rico_191km_20090729_0000.nc");
    if (global.empty() || !fs::exists(global) || !fs::exists(pr)) GTEST_SKIP() << "shared netCDF data not present";
    struct Case {
        std::string file;
        const char *var;
        const char *valid;   // cdo -s showtimestamp: the first time step
        int time;
        const char *label;
    } cases[] = {
        {global, "Temperature_surface", "2012-05-15T12:00:00", 0, "analysis for 12Z 15 MAY 12"},
        {pr, "Temperature_isobaric", "2009-07-29T12:00:00", 12, "valid 12Z WED 29 JUL 09"},
    };
    // Both open at once, the Puerto Rico file read after the other's
    // GRD_getinfo, and again after the other's read.
    Env e("GRIDVAR", "Temperature_surface");
    GRD_info i0{}, i1{};
    const int f1 = [&] {
        Env e1("GRIDVAR", cases[1].var);
        return open_read(pr, &i1);
    }();
    setenv("GRIDVAR", cases[0].var, 1);
    const int f0 = open_read(global, &i0);
    const int fds[] = {f0, f1};
    for (int round = 0; round < 2; ++round)
        for (int k : {1, 0}) {
            Grid g;
            int num = 0;
            ASSERT_EQ(GRD_read(fds[k], &g.r, 0, &num), 0) << cases[k].file;
            EXPECT_EQ(g.r.time, cases[k].time) << cases[k].file;
            EXPECT_EQ(valid_seconds(g.r), stamp_seconds(cases[k].valid)) << cases[k].file;
            EXPECT_NE(std::string(g.r.datim).find(cases[k].label), std::string::npos) << g.r.datim;
            EXPECT_NE(g.r.source, 0) << cases[k].file;
        }
    GRD_close(f0);
    GRD_close(f1);
}

// ---- legacy variables in the variable table's numbering ----

TEST_F(CdfGrid, LegacyVariablesLabelledAsWhatTheyHold)
{
#ifdef ZEV_SHARED_DATA
    const std::string nc = std::string(ZEV_SHARED_DATA) + "/damaged/legacy_temp_double.nc";
#else
    const std::string nc;
#endif
    if (nc.empty() || !fs::exists(nc)) GTEST_SKIP() << "shared damaged data not present";
    RES_put("file_path", ZEV_ETC_DIR);   // the variable list
    GRD_info info{};
    const int fd = open_read(nc, &info);
    // ncdump legacy_temp_double.nc: gpt_hgt "gp m" and temp "degK" hold
    // values (frtime 2 x level 3 each); u_wind, v_wind and Psl hold only
    // fill values: absent fields.
    struct Want {
        int var;
        const char *units, *name;
    } want[] = {{7, "m", "Geopotential height"}, {11, "K", "Temperature"}};
    for (int num = 0; num < 26; ++num) {
        Grid g;
        int n = num;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &n), 0) << num;
        if (num >= 12) {
            EXPECT_EQ(g.r.source, 0) << num;
            continue;
        }
        const Want &w = want[num / 6];
        EXPECT_EQ(g.r.var, w.var) << num;
        EXPECT_STREQ(g.r.units, w.units) << num;
        EXPECT_NE(std::string(g.r.info).find(w.name), std::string::npos) << g.r.info;
    }
    GRD_close(fd);
    RES_put("file_path", "");
}

}  // namespace
