// netCDF grid files that are damaged or not as the reader expects: variables
// stored in other types, packed values, classic headers that do not hold,
// the real model files' dates, the empty report after a refused read, a
// standing mutation run over a small classic file, and the library loaded
// only when a netCDF file is opened.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <type_traits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "../support/mutate.h"
#include "grid_fixture.h"
#include "gridfile/cdf.h"
#include "zevgrd.h"
#include "../support/peer_tool.h"

using namespace gridfix;

namespace {

bool have_tool(const char *name)
{
    return peer::tool(name);
}

std::string shared(const std::string &rel)
{
#ifdef ZEV_SHARED_DATA
    return std::string(ZEV_SHARED_DATA) + "/" + rel;
#else
    (void)rel;
    return {};
#endif
}

mutate::Bytes bytes_of(const std::string &path)
{
    const std::string s = slurp(path);
    return mutate::Bytes(s.begin(), s.end());
}

// A report consistent with itself after a read: values for exactly its
// domain, each finite.
void expect_consistent(const Grid &g, const std::string &what)
{
    ASSERT_NE(g.r.grid, nullptr) << what;
    ASSERT_GE(g.r.domain.nx, 1) << what;
    ASSERT_GE(g.r.domain.ny, 1) << what;
    const size_t n = static_cast<size_t>(g.r.domain.nx) * static_cast<size_t>(g.r.domain.ny);
    for (size_t i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(g.r.grid[i])) << what << " value " << i;
    ASSERT_LT(std::strlen(g.r.datim), sizeof g.r.datim) << what;
    ASSERT_LT(std::strlen(g.r.info), sizeof g.r.info) << what;
}

class CdfDamage : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        unsetenv("GRIDVAR");
        unsetenv("GRIBQP");
    }
    std::string make(const std::string &name, const std::string &cdl)
    {
        if (!have_tool("ncgen")) return {};
        const std::string src = write(name + ".cdl", cdl);
        const std::string nc = path(name + ".nc");
        EXPECT_EQ(std::system(("ncgen -o " + nc + " " + src).c_str()), 0) << cdl;
        return nc;
    }
    int open_read(const std::string &nc, GRD_info *info)
    {
        int type = 0;
        const int fd = GRD_open(nc.c_str(), 0, &type);
        EXPECT_EQ(type, GRD_NETCDF) << nc;
        EXPECT_GE(fd, 0) << nc << all_messages();
        if (fd >= 0) {
            EXPECT_EQ(GRD_getinfo(fd, info), 0);
        }
        return fd;
    }
};

// ---- variables stored in other types ----

// ncdump -v values schema_datim_double.nc (the same in schema_values_double.nc);
// "_" is the fill value -9999.  Row by row as the file holds them (x = 7
// rows of y = 5), which is the order of the report's values.
const double kSchemaValues[35] = {
    250,    249.37, 248.74, -9999,  247.48, 251.85, 251.22, 250.59, 249.96, 249.33, -9999,  253.07,
    252.44, 251.81, 251.18, 255.55, 254.92, -9999,  253.66, 253.03, 257.4,  256.77, 256.14, 255.51,
    -9999,  259.25, 258.62, 257.99, 257.36, 256.73, 261.1,  -9999,  259.84, 259.21, 258.58};

TEST_F(CdfDamage, SchemaVariablesOfOtherTypes)
{
    struct Case {
        const char *file;
        bool datim_refused;   // "datim" stored as double cannot become a label
    };
    for (const Case &c : {Case{"schema_datim_double.nc", true}, Case{"schema_values_double.nc", false}}) {
        const std::string nc = shared(std::string("damaged/") + c.file);
        if (nc.empty() || !fs::exists(nc)) GTEST_SKIP() << "shared damaged files not present";
        messages().clear();
        GRD_info info{};
        const int fd = open_read(nc, &info);
        // ncdump -h: :year = 2024s ; :month = 3s ; :day = 15s ; :hour = 12s ;
        EXPECT_EQ(info.date.year, 124) << c.file;
        EXPECT_EQ(info.date.month, 3);
        EXPECT_EQ(info.date.day, 15);
        EXPECT_EQ(info.date.hour, 12);
        Grid g;
        int num = 0;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0) << c.file << all_messages();
        expect_consistent(g, c.file);
        // ncdump: proj = 4, lat1 = 38, lat2 = 25, lon1 = -96, lon2 = -95, dx = dy = 40,
        // model = 89, level = 500, time = 12, var = 11, nx = 7, ny = 5, info "500 mb var 11".
        EXPECT_EQ(g.r.domain.proj, 4);
        EXPECT_FLOAT_EQ(g.r.domain.clat, 38.0f);
        EXPECT_FLOAT_EQ(g.r.domain.plat, 25.0f);
        EXPECT_FLOAT_EQ(g.r.domain.clon, -96.0f);
        EXPECT_FLOAT_EQ(g.r.domain.dx, 40.0f);
        EXPECT_EQ(g.r.domain.nx, 7);
        EXPECT_EQ(g.r.domain.ny, 5);
        EXPECT_EQ(g.r.model, 89);
        EXPECT_EQ(g.r.level, 500);
        EXPECT_EQ(g.r.time, 12);
        EXPECT_EQ(g.r.var, 11);
        EXPECT_STREQ(g.r.info, "500 mb var 11");
        for (int i = 0; i < 35; ++i) EXPECT_NEAR(g.at(i), kSchemaValues[i], 1e-3) << c.file << " " << i;
        if (c.datim_refused) {
            EXPECT_STREQ(g.r.datim, "");
            EXPECT_NE(all_messages().find("Variable datim holds numbers where text is needed"), std::string::npos)
                << all_messages();
        }
        GRD_close(fd);
    }
}

TEST_F(CdfDamage, ForeignFieldsOfOtherTypes)
{
    for (const char *file : {"legacy_temp_double.nc", "legacy_temp_short.nc"}) {
        const std::string nc = shared(std::string("damaged/") + file);
        if (nc.empty() || !fs::exists(nc)) GTEST_SKIP() << "shared damaged files not present";
        GRD_info info{};
        const int fd = open_read(nc, &info);
        // ncdump: year = 2024 ; month = 3 ; day = 15 ; hour = 12 ;
        EXPECT_EQ(info.date.year, 2024) << file;
        EXPECT_EQ(info.date.month, 3);
        EXPECT_EQ(info.date.day, 15);
        EXPECT_EQ(info.date.hour, 12);
        // gpt_hgt gives records 0 to 5 (2 times by 3 levels), temp 6 to 11.
        Grid g;
        for (int num : {6, 7, 9, 11}) {
            int n = num;
            ASSERT_EQ(GRD_read(fd, &g.r, 0, &n), 0) << file << " " << num << all_messages();
            expect_consistent(g, file);
            EXPECT_EQ(g.r.var, 11);   // temperature, units "degK"
            EXPECT_EQ(g.r.domain.nx, 6);
            EXPECT_EQ(g.r.domain.ny, 5);
            // ncdump -v temp,frtime,level: frtime = 0, 12 ; level = 500, 850, 1000 ;
            const int h = (num - 6) / 3, l = (num - 6) % 3;
            EXPECT_EQ(g.r.time, h * 12);
            const int levels[3] = {500, 850, 1000};
            EXPECT_EQ(g.r.level, levels[l]);
            // ncdump -v temp: the 180 values are 20 + (i mod 50) in file order
            // (frtime, level, lat, lon); the file's first row is the grid's bottom row.
            for (int s = 0; s < 5; ++s)
                for (int c = 0; c < 6; ++c) {
                    const int i = ((h * 3 + l) * 5 + s) * 6 + c;
                    EXPECT_EQ(g.at((4 - s) * 6 + c), float(20 + i % 50)) << file << " " << num << " " << s << "," << c;
                }
            // Base 12Z 15 Mar 2024, forecast frtime hours.
            EXPECT_NE(std::string(g.r.datim).find("MAR 24"), std::string::npos) << g.r.datim;
        }
        GRD_close(fd);
    }
}

// Short values packed with "scale_factor" and "add_offset", with fill and
// missing values; a text variable where numbers are needed.
TEST_F(CdfDamage, PackedAndTextVariables)
{
    const std::string nc = make("packed",
        "netcdf p {\ndimensions:\n frtime = 1 ;\n lat = 2 ;\n lon = 3 ;\n len = 4 ;\nvariables:\n"
        " short temp(frtime, lat, lon) ;\n  temp:units = \"degK\" ;\n  temp:scale_factor = 0.01 ;\n"
        "  temp:add_offset = 273.15 ;\n  temp:_FillValue = -32767s ;\n  temp:missing_value = -32766s ;\n"
        " char rel_hum(frtime, lat, len) ;\n"
        " int frtime(frtime) ;\n float lat(lat) ;\n float lon(lon) ;\n"
        "// global attributes:\n :title = \"NMC Globa packed\" ;\n"
        "data:\n temp = -1000, 0, 1234, -32767, -32766, 2500 ;\n rel_hum = \"abcd\", \"efgh\" ;\n"
        " frtime = 6 ;\n lat = 40, 50 ;\n lon = 0, 1, 2 ;\n}\n");
    if (nc.empty()) GTEST_SKIP() << "ncgen (netcdf-bin) not installed";
    GRD_info info{};
    const int fd = open_read(nc, &info);
    Grid g;
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0) << all_messages();
    // ncdump prints the stored -1000, 0, 1234, _, -32766, 2500: each
    // times 0.01 plus 273.15; the fill and missing values are missing.
    const float want[6] = {-9999.0f, -9999.0f, 298.15f, 263.15f, 273.15f, 285.49f};   // rows swapped
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(g.at(i), want[i], 1e-3) << i;
    EXPECT_EQ(g.r.time, 6);
    // The text variable is refused with a message and holds no values.
    num = 1;
    messages().clear();
    EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), -1);
    EXPECT_EQ(g.r.grid, nullptr);
    EXPECT_NE(all_messages().find("Variable rel_hum holds text where numbers are needed"), std::string::npos)
        << all_messages();
    GRD_close(fd);
}

// ---- classic headers ----

// The header check passes the files of every classic version as the
// library writes them (ncgen -k 1, 2 and 5), and the values read alike.
TEST_F(CdfDamage, EveryClassicVersionOpens)
{
    const std::string cdl =
        "netcdf v {\ndimensions:\n frtime = 2 ;\n lat = 2 ;\n lon = 3 ;\nvariables:\n"
        " double temp(frtime, lat, lon) ;\n  temp:units = \"degK\" ;\n int frtime(frtime) ;\n"
        " float lat(lat) ;\n float lon(lon) ;\n"
        "data:\n temp = 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ;\n frtime = 0, 6 ;\n"
        " lat = 40, 50 ;\n lon = 0, 1, 2 ;\n}\n";
    for (const char *kind : {"1", "2", "5"}) {
        const std::string src = write(std::string("v") + kind + ".cdl", cdl);
        const std::string nc = path(std::string("v") + kind + ".nc");
        if (!have_tool("ncgen")) GTEST_SKIP() << "ncgen (netcdf-bin) not installed";
        ASSERT_EQ(std::system(("ncgen -k " + std::string(kind) + " -o " + nc + " " + src).c_str()), 0);
        const mutate::Bytes b = bytes_of(nc);
        ASSERT_EQ(b[3], kind[0] - '0');
        char why[128];
        EXPECT_TRUE(CDF_classic_header_ok(b.data(), b.size(), b.size(), why, sizeof why)) << kind << ": " << why;
        GRD_info info{};
        const int fd = open_read(nc, &info);
        Grid g;
        int num = 1;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0) << kind << all_messages();
        EXPECT_EQ(g.r.time, 6);
        EXPECT_EQ(g.at(0), 10.0f) << kind;
        EXPECT_EQ(g.at(5), 9.0f) << kind;
        GRD_close(fd);
    }
}

TEST_F(CdfDamage, BadClassicHeaderRefused)
{
    const std::string nc = shared("damaged/netcdf_classic_bad_header.nc");
    if (nc.empty() || !fs::exists(nc)) GTEST_SKIP() << "shared damaged files not present";
    int type = 0;
    EXPECT_EQ(GRD_open(nc.c_str(), 0, &type), -1);
    EXPECT_NE(all_messages().find("Invalid netCDF file header (count of variables larger than the file): "),
              std::string::npos)
        << all_messages();
    // The sounding layer opens through the same check.
    CDF_reset();
    messages().clear();
    EXPECT_EQ(CDF_open(nc.c_str(), 0), -1);
    EXPECT_NE(all_messages().find("Invalid netCDF file header"), std::string::npos);
}

// A classic header of one dimension, one attribute and one variable, with
// one field after another spoiled.
TEST(CdfHeader, FieldsThatDoNotHold)
{
    auto be = [](mutate::Bytes &b, uint64_t v, int width) {
        for (int k = width - 1; k >= 0; --k) b.push_back(static_cast<unsigned char>(v >> (8 * k)));
    };
    auto pad4 = [](mutate::Bytes &b, char c) { b.insert(b.end(), {static_cast<unsigned char>(c), 0, 0, 0}); };
    // version, dimension length, attribute type, variable type, begin,
    // dimension id, name length, the first tag
    struct Case {
        const char *name;
        int version;
        uint64_t dim_len, att_type, var_type, begin, dim_id, name_len, dim_tag;
        size_t file_size;
        const char *why;   // "" for a sound header
    };
    const Case cases[] = {
        {"sound", 1, 3, 2, 5, 100, 0, 1, 10, 112, ""},
        {"sound 64-bit offsets", 2, 3, 2, 5, 104, 0, 1, 10, 116, ""},
        {"sound 64-bit data", 5, 3, 2, 10, 156, 0, 1, 10, 180, ""},
        {"version 3", 3, 3, 2, 5, 100, 0, 1, 10, 112, "format version 3"},
        {"data past the end", 1, 3, 2, 5, 100, 0, 1, 10, 111, "data of a variable past the end of the file"},
        {"huge dimension", 1, 0x7FFFFFFF, 2, 5, 100, 0, 1, 10, 112, "data of a variable past the end"},
        {"data inside the header", 1, 3, 2, 5, 8, 0, 1, 10, 112, "data of a variable inside the header"},
        {"attribute type 0", 1, 3, 0, 5, 100, 0, 1, 10, 112, "attribute type 0"},
        {"variable type 7 in a classic file", 1, 3, 2, 7, 100, 0, 1, 10, 112, "variable type 7"},
        {"dimension id", 1, 3, 2, 5, 100, 1, 1, 10, 112, "dimension id 1"},
        {"name length 0", 1, 3, 2, 5, 100, 0, 0, 10, 112, "name length 0"},
        {"name past the end", 1, 3, 2, 5, 100, 0, 0x7FFFFFF0, 10, 112, "name length"},
        {"bad tag", 1, 3, 2, 5, 100, 0, 1, 11, 112, "bad tag of the dimension list"},
    };
    for (const Case &c : cases) {
        const int w = c.version == 5 ? 8 : 4;
        mutate::Bytes b = {'C', 'D', 'F', static_cast<unsigned char>(c.version)};
        be(b, 0, w);                       // records
        be(b, c.dim_tag, 4);               // dimensions
        be(b, 1, w);
        be(b, c.name_len, w);
        pad4(b, 'x');
        be(b, c.dim_len, w);
        be(b, 12, 4);                      // global attributes
        be(b, 1, w);
        be(b, 1, w);
        pad4(b, 't');
        be(b, c.att_type, 4);
        be(b, 2, w);
        b.insert(b.end(), {'h', 'i', 0, 0});
        be(b, 11, 4);                      // variables
        be(b, 1, w);
        be(b, 1, w);
        pad4(b, 'v');
        be(b, 1, w);                       // one dimension
        be(b, c.dim_id, w);
        be(b, 0, 4);                       // no attributes
        be(b, 0, w);
        be(b, c.var_type, 4);
        be(b, 12, w);                      // vsize
        be(b, c.begin, c.version == 1 ? 4 : 8);
        char why[128];
        const bool ok = CDF_classic_header_ok(b.data(), b.size(), c.file_size, why, sizeof why);
        EXPECT_EQ(ok, c.why[0] == '\0') << c.name << ": " << why;
        EXPECT_EQ(std::string(why).find(c.why), 0u) << c.name << ": " << why;
    }
    // Files of the HDF5-based format are the library's.
    const unsigned char hdf[] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};
    char why[64];
    EXPECT_TRUE(CDF_classic_header_ok(hdf, sizeof hdf, 8, why, sizeof why));
}

// ---- dates of the real model files ----

TEST_F(CdfDamage, RealModelFilesCarryTheirDates)
{
    // cdo showtimestamp: 2009-07-29T12:00:00 (time = 12 "Hour since
    // 2009-07-29T00:00:00Z") and 2012-05-15T12:00:00 (time = 0 "hour since
    // 2012-05-15T12:00:00Z").
    struct Case {
        const char *file, *var;
        int year, month, day, hour;   // the reference time
        int fhour;
        const char *valid;            // the valid time in the record's label
    };
    const Case cases[] = {
        {"GFS_Puerto_Rico_191km_20090729_0000.nc", "Temperature_isobaric", 2009, 7, 29, 0, 12, "12Z WED 29 JUL 09"},
        {"GFS_Global_onedeg_20120515_1200.grib2.nc", "Temperature_surface", 2012, 5, 15, 12, 0, "12Z 15 MAY 12"},
    };
    for (const Case &c : cases) {
        const std::string nc = shared(std::string("netcdf/") + c.file);
        if (nc.empty() || !fs::exists(nc)) GTEST_SKIP() << "shared netCDF data not present";
        setenv("GRIDVAR", c.var, 1);
        GRD_info info{};
        const int fd = open_read(nc, &info);
        EXPECT_EQ(info.date.year, c.year) << c.file;
        EXPECT_EQ(info.date.month, c.month) << c.file;
        EXPECT_EQ(info.date.day, c.day) << c.file;
        EXPECT_EQ(info.date.hour, c.hour) << c.file;
        Grid g;
        int num = 0;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0) << all_messages();
        EXPECT_EQ(g.r.time, c.fhour) << c.file;
        EXPECT_NE(std::string(g.r.datim).find(c.valid), std::string::npos) << c.file << ": " << g.r.datim;
        GRD_close(fd);
        unsetenv("GRIDVAR");
    }
}

// ---- refused reads ----

TEST_F(CdfDamage, RefusedReadHoldsNoValues)
{
    Grid one;
    make_grid(one, 3, 2, [](int i) { return float(i); });
    const std::string nc = save_cdf("s.nc", {&one.r});
    GRD_info info{};
    const int fd = open_read(nc, &info);
    Grid g;
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    ASSERT_NE(g.r.grid, nullptr);
    for (int bad : {1, 99, -5}) {
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
        int n = bad;
        EXPECT_EQ(GRD_read(fd, &g.r, 0, &n), -1) << bad;
        EXPECT_EQ(g.r.grid, nullptr) << bad;
        num = 0;
    }
    GRD_close(fd);
}

// A classic or netCDF-4 file cut short (a copy or a download stopped) at
// points in its header, its metadata and its values: GRD_open refuses it
// with a message at the error level naming the file and why, or, where the
// cut leaves the header whole (classic values), the read of the lost
// record is refused with a message; nothing is read at status 0.
TEST_F(CdfDamage, CutFilesSayWhy)
{
    if (!have_tool("nccopy")) GTEST_SKIP() << "nccopy (netcdf-bin) not installed";
    Grid one;
    make_grid(one, 40, 30, [](int i) { return 250.0f + 0.01f * i; });
    const std::string classic = save_cdf("whole.nc", {&one.r});
    const std::string nc4 = path("whole4.nc");
    ASSERT_EQ(std::system(("nccopy -k nc4 " + classic + " " + nc4).c_str()), 0);
    for (const std::string &whole : {classic, nc4}) {
        const std::string b = slurp(whole);
        for (size_t cut : {size_t{40}, size_t{600}, b.size() / 2, b.size() - 64}) {
            const std::string name = "cut_" + std::to_string(cut) + (whole == nc4 ? "_4" : "") + ".nc";
            const std::string nc = write(name, b.substr(0, cut));
            messages().clear();
            int type = 0;
            const int fd = GRD_open(nc.c_str(), 0, &type);
            std::string said;
            for (const Message &m : messages())
                if (m.type == 192) said += m.text;
            std::printf("%s: %s", name.c_str(), fd < 0 ? said.c_str() : "opened\n");
            if (fd < 0) {
                EXPECT_NE(said.find(": " + nc + "\n"), std::string::npos) << name << ": " << all_messages();
                EXPECT_TRUE(said.find("Invalid netCDF file header (") != std::string::npos ||
                            said.find("GRD_open: Unable to read netCDF file (") != std::string::npos)
                    << name << ": " << said;
                continue;
            }
            GRD_info info{};
            Grid g;
            int num = 0;
            const int res = GRD_getinfo(fd, &info) == 0 ? GRD_read(fd, &g.r, 0, &num) : -1;
            for (const Message &m : messages())
                if (m.type == 192) said += m.text;
            std::printf("  read: %d %s", res, said.c_str());
            EXPECT_EQ(res, -1) << name;
            EXPECT_FALSE(said.empty()) << name << ": the refused read said nothing";
            GRD_close(fd);
        }
    }
}

// ---- variables of other dimensions ----

// "values" of a schema file with four, two or one dimensions instead of
// (grid, x, y): refused when the file is opened, never read with start and
// count arrays shorter than the variable's rank, and every later read of
// the file, by record or in turn, refused too.
TEST_F(CdfDamage, SchemaValuesOfOtherDimensions)
{
    std::vector<std::string> files;
    for (const char *f : {"schema_values_4d.nc", "schema_values_2d.nc", "schema_values_1d.nc"}) {
        const std::string nc = shared(std::string("damaged/") + f);
        if (!nc.empty() && fs::exists(nc)) files.push_back(nc);
    }
    // The same schema with x and y swapped (a 2 x 3 file declared 3 x 2).
    const std::string swapped = make("swapped",
        "netcdf s {\ndimensions:\n grid = UNLIMITED ;\n x = 2 ;\n y = 3 ;\n string_len = 50 ;\n"
        "variables:\n float values(grid, y, x) ;\n short nx(grid) ;\n short ny(grid) ;\n"
        "// global attributes:\n :grid_type = 0s ;\n"
        "data:\n values = 1, 2, 3, 4, 5, 6 ;\n nx = 2 ;\n ny = 3 ;\n}\n");
    if (!swapped.empty()) files.push_back(swapped);
    if (files.empty()) GTEST_SKIP() << "neither the shared damaged files nor ncgen present";
    for (const std::string &nc : files) {
        messages().clear();
        int type = 0;
        const int fd = GRD_open(nc.c_str(), 0, &type);
        ASSERT_GE(fd, 0) << nc;
        GRD_info info{};
        EXPECT_EQ(GRD_getinfo(fd, &info), -1) << nc;
        EXPECT_NE(all_messages().find("GRD_getinfo: Variable values does not have the dimensions grid, x, y: "),
                  std::string::npos)
            << nc << all_messages();
        for (int num : {0, -1, 0, 1}) {
            messages().clear();
            Grid g;
            int n = num;
            EXPECT_EQ(GRD_read(fd, &g.r, 0, &n), -1) << nc << " record " << num;
            EXPECT_EQ(g.r.grid, nullptr) << nc;
            EXPECT_NE(all_messages().find("GRD_read: Unable to read grid file, its header was refused: "),
                      std::string::npos)
                << nc << all_messages();
        }
        GRD_close(fd);
    }
}

// A foreign variable whose last two dimensions are not the rows and the
// columns, in that order, would read as a wrong picture: its header reads,
// its values are refused.
TEST_F(CdfDamage, ForeignFieldsWithoutRowsAndColumns)
{
    if (!have_tool("ncgen")) GTEST_SKIP() << "ncgen (netcdf-bin) not installed";
    const std::string head =
        "netcdf f {\ndimensions:\n frtime = 1 ;\n lat = 2 ;\n lon = 3 ;\nvariables:\n";
    const std::string tail =
        " float lat(lat) ;\n float lon(lon) ;\n"
        "data:\n temp = 1, 2, 3, 4, 5, 6 ;\n lat = 10, 20 ;\n lon = 0, 1, 2 ;\n}\n";
    struct Case {
        const char *name, *decl;
        bool reads;
    } cases[] = {
        {"ok", " float temp(frtime, lat, lon) ;\n", true},
        {"transposed", " float temp(frtime, lon, lat) ;\n", false},
        {"time_last", " float temp(lat, lon, frtime) ;\n  temp:units = \"K\" ;\n", false},
    };
    for (const Case &c : cases) {
        messages().clear();
        GRD_info info{};
        const int fd = open_read(make(c.name, head + c.decl + tail), &info);
        Grid g;
        int num = 0;
        EXPECT_EQ(GRD_read(fd, &g.r, 1, &num), 0) << c.name;
        num = 0;
        EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), c.reads ? 0 : -1) << c.name << all_messages();
        if (c.reads) {
            expect_consistent(g, c.name);
            EXPECT_EQ(g.at(0), 4.0f);   // file row 1 is grid row 0
        } else {
            EXPECT_EQ(g.r.grid, nullptr);
            EXPECT_NE(all_messages().find("GRD_read: Variable temp does not end in rows and columns: "),
                      std::string::npos)
                << c.name << all_messages();
        }
        GRD_close(fd);
    }
}

// ---- a standing mutation run ----

// The offsets of a classic header's count, length, type and offset fields
// and the boundaries between its entries, found by walking it.
struct Layout {
    std::vector<size_t> boundaries;
    std::vector<mutate::Field> fields;
};

Layout classic_layout(const mutate::Bytes &b)
{
    Layout out;
    size_t p = 4;
    auto u32 = [&](bool field = true) {
        if (field) out.fields.push_back({p, 4, true});
        const uint32_t v = uint32_t(b[p]) << 24 | uint32_t(b[p + 1]) << 16 | uint32_t(b[p + 2]) << 8 | b[p + 3];
        p += 4;
        return v;
    };
    auto name = [&] { p += (u32() + 3) / 4 * 4; };
    auto attributes = [&] {
        u32(false);
        const uint32_t n = u32();
        for (uint32_t i = 0; i < n; ++i) {
            out.boundaries.push_back(p);
            name();
            const uint32_t type = u32();
            const uint32_t len = u32();
            const uint32_t size = type == 1 || type == 2 ? 1 : type == 3 ? 2 : type == 6 ? 8 : 4;
            p += (len * size + 3) / 4 * 4;
        }
    };
    u32();   // records
    out.boundaries.push_back(p);
    u32(false);
    const uint32_t ndims = u32();
    for (uint32_t i = 0; i < ndims; ++i) {
        out.boundaries.push_back(p);
        name();
        u32();
    }
    out.boundaries.push_back(p);
    attributes();
    out.boundaries.push_back(p);
    u32(false);
    const uint32_t nvars = u32();
    for (uint32_t i = 0; i < nvars; ++i) {
        out.boundaries.push_back(p);
        name();
        const uint32_t nd = u32();
        for (uint32_t k = 0; k < nd; ++k) u32();
        attributes();
        u32();   // type
        u32();   // size
        u32();   // begin
    }
    out.boundaries.push_back(p);
    return out;
}

// Reads every record of `path` as GRD_read offers them; each read is either
// refused with an empty report or consistent.
void read_all(const std::string &path, const std::string &what)
{
    int type = 0;
    const int fd = GRD_open(path.c_str(), 0, &type);
    if (fd < 0) return;
    GRD_info info{};
    if (GRD_getinfo(fd, &info) == 0) {
        Grid g;
        for (int num = 0; num < 40; ++num) {
            int n = num;
            if (GRD_read(fd, &g.r, 1, &n) != 0) break;
            n = num;
            if (GRD_read(fd, &g.r, 0, &n) == 0) {
                expect_consistent(g, what);
                if (::testing::Test::HasFailure()) break;
            } else {
                ASSERT_EQ(g.r.grid, nullptr) << what;
            }
        }
    }
    GRD_close(fd);
}

TEST_F(CdfDamage, MutatedClassicFiles)
{
    // A schema file as the package writes it, and a small foreign model file
    // with levels, times and a packed short field.
    Grid one, two;
    make_grid(one, 4, 3, [](int i) { return 250.0f + i; });
    make_grid(two, 4, 3, [](int i) { return i % 5 ? float(i) : -9999.0f; });
    std::vector<std::string> files = {save_cdf("schema.nc", {&one.r, &two.r})};
    const std::string foreign = make("foreign",
        "netcdf f {\ndimensions:\n record = UNLIMITED ;\n frtime = 2 ;\n level = 2 ;\n lat = 3 ;\n lon = 4 ;\n"
        "variables:\n float gpt_hgt(record, frtime, level, lat, lon) ;\n  gpt_hgt:units = \"gp m\" ;\n"
        " short temp(record, frtime, lat, lon) ;\n  temp:units = \"degK\" ;\n  temp:scale_factor = 0.5 ;\n"
        "  temp:add_offset = 200. ;\n"
        " float level(level) ;\n int frtime(frtime) ;\n float lat(lat) ;\n float lon(lon) ;\n"
        " int grib_model ;\n short year ;\n short month ;\n short day ;\n short hour ;\n"
        "// global attributes:\n :title = \"NMC Early Eta\" ;\n"
        "data:\n gpt_hgt = 1,2,3,4,5,6,7,8,9,10,11,12, 1,2,3,4,5,6,7,8,9,10,11,12,"
        " 1,2,3,4,5,6,7,8,9,10,11,12, 1,2,3,4,5,6,7,8,9,10,11,12 ;\n"
        " temp = 1,2,3,4,5,6,7,8,9,10,11,12, 1,2,3,4,5,6,7,8,9,10,11,12 ;\n"
        " level = 500, 850 ;\n frtime = 0, 6 ;\n lat = 30, 35, 40 ;\n lon = 0, 5, 10, 15 ;\n"
        " grib_model = 89 ;\n year = 2024 ;\n month = 3 ;\n day = 15 ;\n hour = 12 ;\n}\n");
    if (!foreign.empty()) files.push_back(foreign);
    // The damaged and unusual files of the shared data (their headers hold;
    // the one whose header does not is refused before any reading).
    for (const char *f : {"schema_values_1d.nc", "schema_values_2d.nc", "schema_values_4d.nc",
                          "schema_values_double.nc", "schema_datim_double.nc", "legacy_temp_double.nc",
                          "legacy_temp_short.nc"}) {
        const std::string nc = shared(std::string("damaged/") + f);
        if (!nc.empty() && fs::exists(nc)) files.push_back(nc);
    }

    MESS_set_writer([](M_type, const std::string &) {});
    size_t count = 0;
    unsigned seed = 7301;
    for (const std::string &file : files) {
        const mutate::Bytes valid = bytes_of(file);
        ASSERT_GT(valid.size(), 64u);
        // The files read whole before any damage.
        read_all(file, file);
        // Every count and length field and entry boundary of a small header
        // would make thousands of files: an even spread of about 24 fields
        // and 16 boundaries, the first bytes in full, random damage beyond.
        const Layout layout = classic_layout(valid);
        auto spread = [](const auto &all, size_t most) {
            std::remove_cvref_t<decltype(all)> some;
            const size_t step = (all.size() + most - 1) / most;
            for (size_t i = 0; i < all.size(); i += std::max<size_t>(step, 1)) some.push_back(all[i]);
            return some;
        };
        std::vector<mutate::Mutant> all =
            mutate::structured(valid, spread(layout.boundaries, 16), spread(layout.fields, 24));
        for (auto &m : mutate::binary(valid, 20, seed++, 80)) all.push_back(std::move(m));
        for (auto &m : mutate::runs(valid, seed++, 24)) all.push_back(std::move(m));
        const std::string mutant = path("mutant.nc");
        for (const mutate::Mutant &m : all) {
            {
                std::ofstream out(mutant, std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char *>(m.bytes.data()), static_cast<std::streamsize>(m.bytes.size()));
            }
            read_all(mutant, file + ": " + m.name);
            ++count;
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(count, 300u);
    std::printf("%zu mutants of %zu files\n", count, files.size());
}

// ---- loading the library ----

bool netcdf_mapped()
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libnetcdf") != std::string::npos) return true;
    return false;
}

// Runs `test` of this program alone in a fresh process, with the
// environment settings `env` ("NAME=value ..."), and returns its exit
// status; its output goes to `log`.
int fresh_run(const std::string &test, const std::string &env, const std::string &log)
{
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return -1;
    const std::string cmd = "ZEV_CDF_FRESH_PROCESS=1 " + env + " '" + std::string(exe) + "' --gtest_filter=" + test +
                            " >'" + log + "' 2>&1";
    return std::system(cmd.c_str());
}

bool in_fresh_process() { return std::getenv("ZEV_CDF_FRESH_PROCESS") != nullptr; }

// The library is loaded with the first netCDF file a program opens.  Other
// tests of this program may have loaded it already, so the check runs in a
// fresh run of this program that runs this test alone.
TEST_F(CdfDamage, LibraryLoadsWithTheFirstNetcdfFile)
{
    if (!in_fresh_process()) {
        EXPECT_EQ(fresh_run("CdfDamage.LibraryLoadsWithTheFirstNetcdfFile", "", path("fresh.log")), 0)
            << slurp(path("fresh.log"));
        return;
    }
    EXPECT_FALSE(netcdf_mapped());
    Grid one;
    make_grid(one, 2, 2, [](int i) { return float(i); });
    const std::string nc = save_cdf("l.nc", {&one.r});
    EXPECT_TRUE(netcdf_mapped());
    ASSERT_NE(CDF_lib(), nullptr);
    GRD_info info{};
    const int fd = open_read(nc, &info);
    Grid g;
    int num = 0;
    EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    GRD_close(fd);
}

// Threads that ask for the library at once all get the one table.
TEST_F(CdfDamage, LibraryLoadsOnceForThreadsAtOnce)
{
    if (!in_fresh_process()) {
        EXPECT_EQ(fresh_run("CdfDamage.LibraryLoadsOnceForThreadsAtOnce", "", path("fresh.log")), 0)
            << slurp(path("fresh.log"));
        return;
    }
    EXPECT_FALSE(netcdf_mapped());
    std::atomic<bool> go{false};
    std::vector<const CDF_library *> got(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            while (!go) {
            }
            got[i] = CDF_lib();
        });
    go = true;
    for (std::thread &t : threads) t.join();
    ASSERT_NE(got[0], nullptr);
    for (const CDF_library *l : got) EXPECT_EQ(l, got[0]);
    EXPECT_NE(got[0]->ncopen, nullptr);
}

// A library that cannot be loaded (here a file of that name that is no
// library, found first along LD_LIBRARY_PATH): every netCDF open says so,
// naming the library tried and the loader's reason.
TEST_F(CdfDamage, EveryOpenAfterAFailedLoadSaysWhy)
{
    if (!in_fresh_process()) {
        Grid one;
        make_grid(one, 2, 2, [](int i) { return float(i); });
        const std::string nc = save_cdf("f.nc", {&one.r});
        const std::string lib_dir = path("nolib");
        fs::create_directories(lib_dir);
        std::ofstream(lib_dir + "/" ZEV_NETCDF_LIBRARY) << "not a library\n";
        EXPECT_EQ(fresh_run("CdfDamage.EveryOpenAfterAFailedLoadSaysWhy",
                            "LD_LIBRARY_PATH='" + lib_dir + "' ZEV_CDF_FILE='" + nc + "'", path("fresh.log")),
                  0)
            << slurp(path("fresh.log"));
        return;
    }
    const char *nc = std::getenv("ZEV_CDF_FILE");
    ASSERT_NE(nc, nullptr);
    for (int k = 0; k < 3; ++k) {
        messages().clear();
        int type = 0;
        EXPECT_EQ(GRD_open(nc, 0, &type), -1) << k;
        EXPECT_NE(all_messages().find("Unable to load the netCDF library " ZEV_NETCDF_LIBRARY ": "),
                  std::string::npos)
            << k << all_messages();
    }
    EXPECT_EQ(CDF_lib(), nullptr);
    EXPECT_FALSE(netcdf_mapped());
}

#ifdef ZEV_DRAL
TEST(CdfLoading, ProgramDoesNotLinkNetcdf)
{
    if (!have_tool("ldd")) GTEST_SKIP() << "ldd not available";
    FILE *p = popen("ldd " ZEV_DRAL " 2>/dev/null", "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ASSERT_EQ(pclose(p), 0) << "ldd failed: " << out;
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.find("libnetcdf"), std::string::npos) << out;
    EXPECT_EQ(out.find("libhdf5"), std::string::npos) << out;
}
#endif

}  // namespace
