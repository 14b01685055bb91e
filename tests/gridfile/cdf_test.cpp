// The netCDF access layer: definitions, positions, transfers, attributes,
// the fallbacks without a file or variable, and the bounds of the position.
// Files are checked back through the netCDF C library itself and ncdump.
#include <gtest/gtest.h>

#include <netcdf.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "zevcdf.h"
#include "../support/peer_tool.h"

namespace fs = std::filesystem;

namespace {

class Cdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zev_cdf_XXXXXX";
        dir_ = mkdtemp(tmpl);
        CDF_reset();
    }
    void TearDown() override
    {
        CDF_reset();
        fs::remove_all(dir_);
    }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    // A sounding-like file: record dimension "station", "level" 3,
    // "string_len" 11; char "id"(station, string_len), float
    // "t"(station, level), long "n"(station), short "s"(station),
    // byte "b"(station).  Left open in data mode.
    void make_file(const std::string &name)
    {
        ASSERT_NE(CDF_open(path(name).c_str(), 1), -1);
        rec_ = CDF_def_dim("station", 0);
        lev_ = CDF_def_dim("level", 3);
        str_ = CDF_def_dim("string_len", 11);
        CDF_set_shape(2, rec_, str_);
        id_ = CDF_def_char_var("id");
        CDF_set_shape(2, rec_, lev_);
        t_ = CDF_def_float_var("t");
        CDF_set_shape(1, rec_);
        n_ = CDF_def_long_var("n");
        s_ = CDF_def_short_var("s");
        b_ = CDF_def_byte_var("b");
        ASSERT_TRUE(id_ >= 0 && t_ >= 0 && n_ >= 0 && s_ >= 0 && b_ >= 0);
        ASSERT_EQ(CDF_end_def(), 0);
    }

    fs::path dir_;
    int rec_ = -1, lev_ = -1, str_ = -1;
    int id_ = -1, t_ = -1, n_ = -1, s_ = -1, b_ = -1;
};

// An 8-character string at record 5 is stored with its terminator: nine
// characters, the rest of the string dimension left at the fill byte.
TEST_F(Cdf, PutStrWritesTheTerminatorAtTheRecord)
{
    make_file("str.nc");
    CDF_set_pos(1, 5);
    ASSERT_EQ(CDF_put_str(id_, "ABCDEFGH"), 0);
    // The string transfer added its dimension for that call only.
    CDF_set_pos(1, 5);
    char back[16];
    std::memset(back, '#', sizeof back);
    EXPECT_EQ(CDF_get_str(id_, 10, back), 1);
    EXPECT_STREQ(back, "ABCDEFGH");
    EXPECT_EQ(back[11], '#');
    EXPECT_EQ(CDF_get_str(id_, 4, back), 1);
    EXPECT_STREQ(back, "ABCD");
    EXPECT_EQ(CDF_get_dim_size(-1), 6);
    ASSERT_EQ(CDF_close(), 0);

    int nc;
    ASSERT_EQ(nc_open(path("str.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
    int var;
    ASSERT_EQ(nc_inq_varid(nc, "id", &var), NC_NOERR);
    const size_t start[2] = {5, 0}, count[2] = {1, 11};
    std::array<char, 11> rec{};
    ASSERT_EQ(nc_get_vara_text(nc, var, start, count, rec.data()), NC_NOERR);
    EXPECT_EQ(std::string(rec.data(), 9), std::string("ABCDEFGH\0", 9));
    nc_close(nc);

    // ncdump -v id str.nc shows the five empty records before it.
    if (!peer::tool("ncdump")) GTEST_SKIP() << "ncdump (netcdf-bin) not available";
    FILE *dump = popen(("ncdump -v id " + path("str.nc") + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(dump, nullptr);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, dump)) text += buf;
    ASSERT_EQ(pclose(dump), 0) << "ncdump -v id failed: " << text;
    EXPECT_NE(text.find("id =\n  \"\",\n  \"\",\n  \"\",\n  \"\",\n  \"\",\n  \"ABCDEFGH\" ;"),
              std::string::npos)
        << text;
}

TEST_F(Cdf, ValuesAndArraysRoundTrip)
{
    make_file("val.nc");
    CDF_set_pos(2, 1, 2);
    EXPECT_EQ(CDF_put_float(t_, 12.5f), 0);
    CDF_set_pos(1, 1);
    EXPECT_EQ(CDF_put_long(n_, 123456), 0);
    EXPECT_EQ(CDF_put_short(s_, -300), 0);
    EXPECT_EQ(CDF_put_byte(b_, -7), 0);
    const float row[3] = {1.5f, -2.5f, 3.5f};
    CDF_set_range(2, 0, 1, 0, 3);
    EXPECT_EQ(CDF_put_float_array(t_, row), 0);

    CDF_set_pos(2, 1, 2);
    EXPECT_EQ(CDF_get_float(t_), 12.5f);
    EXPECT_EQ(CDF_get_double(t_), 12.5);
    CDF_set_pos(1, 1);
    EXPECT_EQ(CDF_get_long(n_), 123456);
    EXPECT_EQ(CDF_get_byte(b_), -7);
    // Two records as one hyperslab, row-major.
    float both[6] = {};
    double both_d[6] = {};
    CDF_set_range(2, 0, 2, 0, 3);
    EXPECT_EQ(CDF_get_float_array(t_, both), 0);
    EXPECT_EQ(CDF_get_double_array(t_, both_d), 0);
    EXPECT_EQ(both[0], 1.5f);
    EXPECT_EQ(both[2], 3.5f);
    EXPECT_EQ(both[5], 12.5f);
    EXPECT_EQ(both_d[1], -2.5);
    // Past the records written: nothing read, missing.
    CDF_set_pos(2, 7, 0);
    EXPECT_EQ(CDF_get_float(t_), MISSING_F);
    CDF_set_range(2, 5, 3, 0, 3);
    EXPECT_EQ(CDF_get_float_array(t_, both), -1);
    CDF_close();
}

// Without a current file or with a variable id of -1 nothing is transferred
// and each read gives its missing value.
TEST_F(Cdf, MissingFileOrVariableReadsAsMissing)
{
    make_file("miss.nc");
    for (int fd_case = 0; fd_case < 2; fd_case++) {
        SCOPED_TRACE(fd_case == 0 ? "variable -1" : "no file");
        if (fd_case == 1) CDF_set_fd(-1);
        const int var = fd_case == 0 ? -1 : t_;
        CDF_set_pos(2, 0, 0);
        EXPECT_EQ(CDF_get_float(var), MISSING_F);
        EXPECT_EQ(CDF_get_double(var), -9999.0);
        EXPECT_EQ(CDF_get_long(var), -9999);
        EXPECT_EQ(CDF_get_byte(var), -1);
        EXPECT_EQ(CDF_get_char(var), ' ');
        float f[3] = {4, 4, 4};
        double d[3] = {4, 4, 4};
        char c[3] = {'q', 'q', 'q'};
        EXPECT_EQ(CDF_get_float_array(var, f), -1);
        EXPECT_EQ(CDF_get_double_array(var, d), -1);
        EXPECT_EQ(CDF_get_byte_array(var, c), -1);
        EXPECT_EQ(f[0], 4.0f);
        char str[8] = "keep";
        CDF_set_pos(1, 0);
        EXPECT_EQ(CDF_get_str(var, 5, str), 0);
        EXPECT_STREQ(str, "keep");
        EXPECT_EQ(CDF_put_str(var, "x"), 0);
        EXPECT_EQ(CDF_put_float(var, 1.0f), 0);
        EXPECT_EQ(CDF_put_long(var, 1), 0);
        EXPECT_EQ(CDF_put_float_array(var, f), 0);
    }
}

TEST_F(Cdf, DefinitionsAndAttributes)
{
    ASSERT_NE(CDF_open(path("att.nc").c_str(), 1), -1);
    const int a = CDF_def_dim("a", 4), b = CDF_def_dim("b", 6);
    CDF_set_shape(2, a, b);
    const int v = CDF_def_float_var("v");
    CDF_set_shape(1, a);
    const int n = CDF_def_long_var("n");
    const int w = CDF_def_var("w", CDF_DOUBLE, 2, b, a);
    ASSERT_TRUE(v >= 0 && n >= 0 && w >= 0);
    EXPECT_EQ(CDF_put_base_att(v, "Temperature", nullptr), 0);
    EXPECT_EQ(CDF_put_float_range_att(v, -100, 100), 0);
    EXPECT_EQ(CDF_put_fill_att(v), 0);
    EXPECT_EQ(CDF_put_long_range_att(n, 0, 20), 0);
    EXPECT_EQ(CDF_put_long_fill_att(n, 0), 0);
    EXPECT_EQ(CDF_put_glob_att("title", "Upper Air Observations"), 0);
    ASSERT_EQ(CDF_end_def(), 0);
    EXPECT_EQ(CDF_get_dim("b"), b);
    EXPECT_EQ(CDF_get_dim("nothing"), -1);
    EXPECT_EQ(CDF_get_var("w"), w);
    EXPECT_EQ(CDF_get_var("nothing"), -1);
    EXPECT_EQ(CDF_get_dim_size(b), 6);
    // No record dimension: no records.
    EXPECT_EQ(CDF_get_dim_size(-1), 0);
    ASSERT_EQ(CDF_close(), 0);

    int nc;
    ASSERT_EQ(nc_open(path("att.nc").c_str(), NC_NOWRITE, &nc), NC_NOERR);
    int dims[2];
    ASSERT_EQ(nc_inq_vardimid(nc, v, dims), NC_NOERR);
    EXPECT_EQ(dims[0], a);
    EXPECT_EQ(dims[1], b);
    ASSERT_EQ(nc_inq_vardimid(nc, w, dims), NC_NOERR);
    EXPECT_EQ(dims[0], b);
    EXPECT_EQ(dims[1], a);
    int range[2];
    nc_type type;
    ASSERT_EQ(nc_inq_atttype(nc, n, "valid_range", &type), NC_NOERR);
    EXPECT_EQ(type, NC_INT);
    ASSERT_EQ(nc_get_att_int(nc, n, "valid_range", range), NC_NOERR);
    EXPECT_EQ(range[0], 0);
    EXPECT_EQ(range[1], 20);
    float frange[2], fill;
    ASSERT_EQ(nc_get_att_float(nc, v, "valid_range", frange), NC_NOERR);
    EXPECT_EQ(frange[1], 100.0f);
    ASSERT_EQ(nc_get_att_float(nc, v, "_FillValue", &fill), NC_NOERR);
    EXPECT_EQ(fill, MISSING_F);
    size_t len;
    EXPECT_EQ(nc_inq_attlen(nc, v, "units", &len), NC_ENOTATT);
    ASSERT_EQ(nc_inq_attlen(nc, NC_GLOBAL, "title", &len), NC_NOERR);
    EXPECT_EQ(len, std::strlen("Upper Air Observations"));
    nc_close(nc);
}

// A global attribute longer than the caller's buffer is cut to fit it.
TEST_F(Cdf, GlobalAttributeIsCutToTheBuffer)
{
    ASSERT_NE(CDF_open(path("glob.nc").c_str(), 1), -1);
    const std::string long_time(300, 'T');
    CDF_put_glob_att("filetime", long_time.c_str());
    CDF_put_glob_att("datetime", "12Z 5 MAR 24");
    const float version = 2.0f;
    ASSERT_EQ(nc_put_att_float(CDF_open(nullptr, -1), NC_GLOBAL, "version", NC_FLOAT, 1, &version),
              NC_NOERR);
    CDF_end_def();

    char datim[48];
    std::memset(datim, '#', sizeof datim);
    EXPECT_EQ(CDF_get_glob_att("filetime", datim, 40), 39);
    EXPECT_EQ(std::string(datim), std::string(39, 'T'));
    for (size_t i = 40; i < sizeof datim; i++) EXPECT_EQ(datim[i], '#') << i;
    EXPECT_EQ(CDF_get_glob_att("datetime", datim, 40), 12);
    EXPECT_STREQ(datim, "12Z 5 MAR 24");
    // Present but not text: found, nothing copied.
    EXPECT_EQ(CDF_get_glob_att("version", datim, 40), 0);
    EXPECT_STREQ(datim, "");
    CDF_print_errors(0);
    EXPECT_EQ(CDF_get_glob_att("nothing", datim, 40), -1);
    CDF_close();
}

// The position holds ten dimensions: longer calls are refused and leave the
// position as it was, and a string transfer needs one entry free.
TEST_F(Cdf, PositionHoldsTenDimensions)
{
    make_file("dims.nc");
    CDF_set_pos(2, 0, 0);
    EXPECT_EQ(CDF_set_pos(11, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1), -1);
    EXPECT_EQ(CDF_set_range(11, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1), -1);
    EXPECT_EQ(CDF_set_shape(11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(CDF_set_pos(-1), -1);
    EXPECT_EQ(CDF_put_float(t_, 2.0f), 0);
    EXPECT_EQ(CDF_get_float(t_), 2.0f);

    EXPECT_EQ(CDF_set_pos(10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(CDF_put_str(id_, "ABC"), -1);
    char str[8] = "keep";
    EXPECT_EQ(CDF_get_str(id_, 3, str), 0);
    EXPECT_STREQ(str, "keep");
    CDF_close();

    ASSERT_NE(CDF_open(path("dims2.nc").c_str(), 1), -1);
    const int d = CDF_def_dim("d", 1);
    EXPECT_EQ(CDF_def_var("v", CDF_FLOAT, 11, d, d, d, d, d, d, d, d, d, d, d), -1);
    CDF_close();
}

// The library starts in a mode that ends the program on any error; the layer
// never lets it, and a failed open leaves no current file.
TEST_F(Cdf, LibraryErrorsNeverEndTheProgram)
{
    ncopts = NC_FATAL | NC_VERBOSE;
    CDF_print_errors(0);
    ncopts |= NC_FATAL;
    EXPECT_EQ(CDF_open(path("absent.nc").c_str(), 0), -1);
    EXPECT_EQ(CDF_open(nullptr, 7), -1);
    EXPECT_EQ(CDF_get_float(0), MISSING_F);
    make_file("open.nc");
    const int fd = CDF_open(nullptr, 2);
    EXPECT_NE(fd, -1);
    CDF_set_pos(2, 99, 99);
    EXPECT_EQ(CDF_get_float(t_), MISSING_F);
    CDF_close();
}

}  // namespace
