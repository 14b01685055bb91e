// netCDF output of the calculator's commands ("out_file" cdf), run as the
// grd_calc program runs them: fields of the shared GRIB files and a
// package text grid written as netCDF, checked with ncdump and read back by
// the package with equal values and an equal domain, and reused by
// GRD_read_check for that domain.
#include <cstdio>
#include <string>
#include <vector>

#include "grd_files_fixture.h"
#include "core/region.h"
#include "../gridfile/ncdump_fixture.h"

using namespace gridcalc_test;

namespace {

// Runs one command of the given words.
int run(std::vector<std::string> w)
{
    std::vector<char *> argv;
    for (std::string &s : w) argv.push_back(s.data());
    return GRD_math_command(static_cast<int>(argv.size()), argv.data());
}

class CdfOutput : public GridFileTest {
protected:
    void SetUp() override
    {
        GridFileTest::SetUp();
        if (!ncdump::available()) GTEST_SKIP() << "ncdump (netcdf-bin) not installed";
        // The project's lookup tables (GRIB edition 2 names among them), as
        // grd_calc sets them; outputs are overwritten without asking.
        RES_put("file_path", ZEV_ETC_DIR);
        FLAG_set(FLAG_FILE_PARAM, 1);
        RES_put("out_file", "cdf");
    }
};

}  // namespace

TEST_F(CdfOutput, CommandsWriteNetcdfThatReadsBack)
{
    // A package text grid, and the first field of shared GRIB files on a
    // latitude/longitude, two Lambert conformal and a polar stereographic
    // grid.
    Grid text_grid;
    dated_grid(text_grid, 6, 4, [](int i) { return i == 5 ? -9999.0f : 0.5f * static_cast<float>(i); });
    save("t.grd", GRD_TEXT, {&text_grid.r});
    const std::string data = ZEV_SHARED_DATA;
    const struct {
        std::string input;
        int proj;
    } cases[] = {
        {path("t.grd"), 2},
        {data + "/grib1/regular_latlon_surface.grib1", 2},
        {data + "/grib2/nam.t00z.awp21100.tm00.grib2", 4},
        {data + "/grib1/jma.grib1", 4},
        {data + "/grib1/CMC_reg_WIND_ISBL_300_ps60km_2010052400_P012.grib", 1},
    };
    int k = 0;
    for (const auto &c : cases) {
        if (!fs::exists(c.input)) {
            std::printf("shared data missing, case skipped: %s\n", c.input.c_str());
            continue;
        }
        const std::string &what = c.input;
        // Reached through a link in the grid folder: a '-' in the folders
        // above would be taken for a field suffix of the name.
        const std::string input = path("in" + std::to_string(k++));
        fs::create_symlink(c.input, input);
        Grid in;
        GRD_info in_info{};
        int in_type = 0;
        ASSERT_EQ(GRD_read_file((input + "#0").c_str(), &in.r, &in_info, &in_type), 1) << what << all_messages();
        ASSERT_EQ(in.r.domain.proj, c.proj) << what;
        const int n = in.r.domain.nx * in.r.domain.ny;

        fs::remove(path("out.nc"));
        messages().clear();
        ASSERT_EQ(run({input + "#0", "add", "#0", "=", "out.nc"}), 1) << what << all_messages();
        EXPECT_NE(all_messages().find("Creating grid file: " + path("out.nc") + "\n"), std::string::npos)
            << all_messages();

        // The peer: one record of the grid's size, its projection and
        // values as the package holds them.
        const std::string head = ncdump::run("ncdump -h " + path("out.nc"));
        ASSERT_FALSE(head.empty()) << what;
        EXPECT_NE(head.find("grid = UNLIMITED ; // (1 currently)"), std::string::npos) << head;
        EXPECT_NE(head.find("x = " + std::to_string(in.r.domain.nx) + " ;"), std::string::npos) << head;
        EXPECT_NE(head.find("y = " + std::to_string(in.r.domain.ny) + " ;"), std::string::npos) << head;
        const std::string dump = ncdump::run("ncdump -p 9,17 -v proj,lat1,param,values " + path("out.nc"));
        EXPECT_EQ(ncdump::values(dump, "proj"), std::vector<double>{double(c.proj)}) << what;
        EXPECT_FLOAT_EQ(static_cast<float>(ncdump::values(dump, "lat1").at(0)), in.r.domain.clat) << what;
        const std::vector<double> param = ncdump::values(dump, "param");
        ASSERT_EQ(param.size(), 5u) << what;
        for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(static_cast<float>(param[i]), in.r.domain.param[i]) << what;
        const std::vector<double> v = ncdump::values(dump, "values");
        ASSERT_EQ(v.size(), static_cast<size_t>(n)) << what;
        int differ = 0;
        for (int i = 0; i < n; ++i) differ += static_cast<float>(v[i]) != in.at(i);
        EXPECT_EQ(differ, 0) << what;

        // The package: the same values on an equal domain, and the file is
        // taken as the grid of that domain instead of computing it again.
        Grid back;
        GRD_info back_info{};
        int type = 0;
        ASSERT_EQ(GRD_read_file((path("out.nc") + "#0").c_str(), &back.r, &back_info, &type), 1) << what;
        EXPECT_EQ(type, GRD_NETCDF);
        EXPECT_TRUE(DOM_comp(&back.r.domain, &in.r.domain)) << what;
        differ = 0;
        for (int i = 0; i < n; ++i) differ += back.at(i) != in.at(i);
        EXPECT_EQ(differ, 0) << what;
        EXPECT_EQ(back.r.level, in.r.level) << what;
        FLAG_set(FLAG_FILE_PARAM, -9999);
        Grid reused;
        GRD_info reused_info{};
        EXPECT_EQ(GRD_read_check(path("out.nc").c_str(), &reused.r, &reused_info, &type, &in.r.domain), 1)
            << what << all_messages();
        FLAG_set(FLAG_FILE_PARAM, 1);
    }
}

TEST_F(CdfOutput, CommandWhoseOutputCannotBeWrittenLeavesNoFile)
{
    // GRIB output has no encoder: it is refused before any file is made,
    // and the command fails.
    Grid g;
    dated_grid(g, 3, 3, [](int i) { return static_cast<float>(i); });
    save("t.grd", GRD_TEXT, {&g.r});
    RES_put("out_file", "grib");
    messages().clear();
    EXPECT_EQ(run({"t.grd", "add", "#1", "=", "out.grb"}), 0);
    EXPECT_NE(all_messages().find("GRD_save_file: Grid files of type 21 cannot be written: " + path("out.grb") + "\n"),
              std::string::npos)
        << all_messages();
    EXPECT_FALSE(fs::exists(path("out.grb")));
}
