// Grid output: the "out_file" words, one grid written and read back in the
// three writable formats, existing files refused or appended to, write
// failures reported as such, the split open and write, and the reuse of an
// existing output file.
#include <cstdio>
#include <filesystem>
#include <string>

#include "grd_files_fixture.h"
#include "core/region.h"

using namespace gridcalc_test;

namespace {

class GridOutput : public GridFileTest {
protected:
    Grid g;
    GRD_info info{};
    void SetUp() override
    {
        GridFileTest::SetUp();
        dated_grid(g, 6, 4, [](int i) { return i == 5 ? -9999.0f : 0.25f * static_cast<float>(i); });
        GRD_set_info(&info, &g.r.date, &g.r.domain);
    }
};

}  // namespace

TEST_F(GridOutput, OutFileWords)
{
    struct Case {
        const char *words;  // nullptr: unset
        int arg, type;
        const char *conv;
        int flag17;
    } cases[] = {
        {nullptr, 0, 0, "grd_grd", -9999},
        {"zevb", 0, 3, "grd_zev", 3},
        {"ZEVB:hourly", 0, 3, "hourly", 3},
        {"zev", 0, 2, "grd_zev", 2},
        {"zev:mygrid", 0, 2, "mygrid", 2},
        {"cdf", 0, 11, "grd_cdf", 11},
        {"grib", 0, 21, "grd_grib", 21},
        {"none,gif", 11, 11, "grd_grd", 11},
        {"none", 0, 0, "grd_grd", -9999},
        {"myconv", 0, 2, "myconv", 2},
        {"cdf,myconv", 0, 11, "myconv", 11},
        {"myconv,zevb", 0, 3, "grd_zev", 3},
        // Words of the image writers name no grid output: refused, with a
        // message, and the words around them hold.
        {"png", 0, 0, "grd_grd", -9999},
        {"zevb,png:plot", 0, 3, "grd_zev", 3},
        {"img,myconv", 0, 2, "myconv", 2},
        {"xwd", 11, 11, "grd_grd", 11},
    };
    for (const Case &c : cases) {
        RES_reset();
        RES_put("file_path", dir.c_str());
        FLAG_set(FLAG_GRID_FORMAT, -9999);
        if (c.words) RES_put("out_file", c.words);
        messages().clear();
        EXPECT_EQ(GRD_out_file(c.arg), c.type) << (c.words ? c.words : "unset");
        const std::string w = c.words ? c.words : "";
        const bool image = w.find("png") != std::string::npos || w.find("img") != std::string::npos ||
                           w.find("xwd") != std::string::npos || w.find("gif") != std::string::npos;
        EXPECT_EQ(all_messages().find("GRD_out_file: No grid output for: ") != std::string::npos, image) << w;
        EXPECT_EQ(convention(), c.conv) << (c.words ? c.words : "unset");
        EXPECT_EQ(FLAG_get(FLAG_GRID_FORMAT), c.flag17) << (c.words ? c.words : "unset");
    }
}

TEST_F(GridOutput, RoundTripsThroughWritableFormats)
{
    for (int type : {2, 3, 11}) {
        const std::string name = "round" + std::to_string(type) + ".grd";
        messages().clear();
        ASSERT_EQ(GRD_save_file(name.c_str(), &g.r, &info, type), 1) << type << all_messages();
        EXPECT_NE(all_messages().find("Creating grid file: " + path(name) + "\n"), std::string::npos) << type;
        Grid back;
        GRD_info binfo;
        int btype = 0;
        ASSERT_EQ(GRD_read_file((name + "#0").c_str(), &back.r, &binfo, &btype), 1) << type << all_messages();
        // Text and big-endian records share the "VEDOZAV" file type.
        EXPECT_EQ(btype, type == 11 ? 11 : 2);
        EXPECT_TRUE(DOM_comp(&back.r.domain, &g.r.domain)) << type;
        EXPECT_EQ(back.r.var, 11) << type;
        EXPECT_EQ(back.r.level, 500) << type;
        for (int i = 0; i < 24; ++i) EXPECT_NEAR(back.at(i), g.at(i), 1e-5) << type << " " << i;
    }
    EXPECT_EQ(GRD_save_file("never.grd", &g.r, &info, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(path("never.grd")));
}

TEST_F(GridOutput, ExistingFileRefusedOrAppended)
{
    ASSERT_EQ(GRD_save_file("old.grd", &g.r, &info, 2), 1);
    const std::string before = slurp(path("old.grd"));

    FLAG_set_batch(1);  // a batch run with flag 15 unset: refused
    messages().clear();
    EXPECT_EQ(GRD_save_file("old.grd", &g.r, &info, 2), 0);
    EXPECT_NE(all_messages().find("GRD_save_file: Unable to overwrite grid file: " + path("old.grd") + "\n"),
              std::string::npos)
        << all_messages();
    EXPECT_EQ(slurp(path("old.grd")), before);
    EXPECT_EQ(GRD_open_out_file("old.grd", 2), -1);
    EXPECT_NE(all_messages().find("GRD_open_out_file: Unable to overwrite grid file: "), std::string::npos);

    FLAG_set(FLAG_FILE_PARAM, 2);  // append
    messages().clear();
    EXPECT_EQ(GRD_save_file("old.grd", &g.r, &info, 2), 1);
    EXPECT_NE(all_messages().find("Appending to grid file: " + path("old.grd") + "\n"), std::string::npos);
    Grid second;
    GRD_info binfo;
    int type = 0;
    EXPECT_EQ(GRD_read_file("old.grd#1", &second.r, &binfo, &type), 1);

    FLAG_set(FLAG_FILE_PARAM, 1);  // overwrite
    EXPECT_EQ(GRD_save_file("old.grd", &g.r, &info, 2), 1);
    EXPECT_EQ(slurp(path("old.grd")), before);
}

TEST_F(GridOutput, WriteFailuresAreReported)
{
    // A grid without values, and a format that cannot be written.
    Grid empty;
    empty.r.domain = g.r.domain;
    messages().clear();
    EXPECT_EQ(GRD_save_file("empty.grd", &empty.r, &info, 2), 0);
    EXPECT_NE(all_messages().find("GRD_save_file: Unable to write grid file: " + path("empty.grd") + "\n"),
              std::string::npos)
        << all_messages();
    EXPECT_EQ(GRD_save_file("out.grb", &g.r, &info, 21), 0);

    // The output folder cannot be made.
    text("plain", "x");
    EXPECT_EQ(GRD_save_file("plain/sub.grd", &g.r, &info, 2), 0);
    EXPECT_NE(all_messages().find("GRD_save_file: Unable to create grid file: " + path("plain/sub.grd") + "\n"),
              std::string::npos)
        << all_messages();
}

TEST_F(GridOutput, OpenThenSave)
{
    EXPECT_EQ(GRD_open_out_file("split.grd", 0), -1);
    const int fd = GRD_open_out_file("split.grd", 3);
    ASSERT_GE(fd, 0);  // the first free slot may be slot 0
    EXPECT_EQ(GRD_save_grid(fd, &g.r, &info), 0);
    Grid back;
    GRD_info binfo;
    int type = 0;
    ASSERT_EQ(GRD_read_file("split.grd", &back.r, &binfo, &type), 1);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(back.at(4), 1.0f);

    const int fd2 = GRD_open_out_file("split.grb", 21);
    ASSERT_GE(fd2, 0);
    EXPECT_EQ(GRD_save_grid(fd2, &g.r, &info), -1);
    EXPECT_EQ(GRD_save_grid(-1, &g.r, &info), -1);
}

TEST_F(GridOutput, ReuseOfExistingOutput)
{
    ASSERT_EQ(GRD_save_file("reuse.grd", &g.r, &info, 3), 1);
    const std::string p = path("reuse.grd");
    Domain same = g.r.domain, other = g.r.domain;
    other.clat += 1;
    {
        Grid r;
        GRD_info rinfo;
        int type = -1;
        EXPECT_EQ(GRD_read_check(p.c_str(), &r.r, &rinfo, &type, &same), 1);  // flag 15 unset: no question
        EXPECT_EQ(type, 2);
        ASSERT_NE(r.r.grid, nullptr);
        EXPECT_EQ(r.at(4), 1.0f);
    }
    {
        Grid r;
        GRD_info rinfo;
        int type = 0;
        messages().clear();
        EXPECT_EQ(GRD_read_check(p.c_str(), &r.r, &rinfo, &type, &other), 0);
        EXPECT_EQ(r.r.grid, nullptr);
        EXPECT_EQ(r.r.source, 0);
        EXPECT_NE(all_messages().find("GRD_read_check: " + p + " file does not correspond to selected region\n"),
                  std::string::npos)
            << all_messages();
    }
    Grid r;
    GRD_info rinfo;
    int type = 0;
    EXPECT_EQ(GRD_read_check(path("absent.grd").c_str(), &r.r, &rinfo, &type, &same), 0);
    EXPECT_EQ(GRD_read_check("", &r.r, &rinfo, &type, &same), 0);
    FLAG_set(FLAG_FILE_PARAM, 1);
    EXPECT_EQ(GRD_read_check(p.c_str(), &r.r, &rinfo, &type, &same), 0);
    EXPECT_EQ(r.r.grid, nullptr);
    // Flag 15 at 0 asks; "y" means compute again, "n" reuses.
    FLAG_set(FLAG_FILE_PARAM, 0);
    {
        PipedStdin in("y\n");
        EXPECT_EQ(GRD_read_check(p.c_str(), &r.r, &rinfo, &type, &same), 0);
    }
    {
        PipedStdin in("n\n");
        EXPECT_EQ(GRD_read_check(p.c_str(), &r.r, &rinfo, &type, &same), 1);
    }
    EXPECT_NE(all_messages().find(p + ": exists overwrite (Y/N): "), std::string::npos) << all_messages();
}

TEST_F(GridOutput, InformationWithoutSizeStillWritesNetcdf)
{
    // Information read from a file carries no grid size; the file written
    // takes the grid's.
    GRD_info read_info{};
    read_info.date = info.date;
    ASSERT_EQ(GRD_save_file("sized.nc", &g.r, &read_info, 11), 1) << all_messages();
    Grid back;
    GRD_info binfo;
    int btype = 0;
    ASSERT_EQ(GRD_read_file((path("sized.nc") + "#0").c_str(), &back.r, &binfo, &btype), 1) << all_messages();
    EXPECT_TRUE(DOM_comp(&back.r.domain, &g.r.domain));
    EXPECT_EQ(back.at(23), g.at(23));
}

TEST_F(GridOutput, FailedWriteLeavesNoNewFile)
{
    // A grid without values cannot be written, after its file has been
    // created: the file is removed, whether it is new or replaces one (the
    // old content is gone once the file is opened for writing).  An
    // appended file keeps its earlier records.
    Grid empty;
    empty.r.domain = g.r.domain;
    for (int type : {2, 3, 11}) {
        for (bool existed : {false, true}) {
            const std::string name = "fail" + std::to_string(type) + (existed ? "old" : "new");
            if (existed) {
                ASSERT_EQ(GRD_save_file(name.c_str(), &g.r, &info, type), 1);
            }
            FLAG_set(FLAG_FILE_PARAM, 1);
            messages().clear();
            EXPECT_EQ(GRD_save_file(name.c_str(), &empty.r, &info, type), 0) << name;
            EXPECT_NE(all_messages().find("GRD_save_file: Unable to write grid file: " + path(name) + "\n"),
                      std::string::npos)
                << name << all_messages();
            EXPECT_FALSE(std::filesystem::exists(path(name))) << name;
            FLAG_set(FLAG_FILE_PARAM, -9999);
        }
    }

    ASSERT_EQ(GRD_save_file("kept.grd", &g.r, &info, 2), 1);
    FLAG_set(FLAG_FILE_PARAM, 2);
    EXPECT_EQ(GRD_save_file("kept.grd", &empty.r, &info, 2), 0);
    Grid back;
    GRD_info binfo;
    int btype = 0;
    EXPECT_EQ(GRD_read_file((path("kept.grd") + "#0").c_str(), &back.r, &binfo, &btype), 1);
    FLAG_set(FLAG_FILE_PARAM, -9999);

    // The split form: a file that cannot take the grid is removed too.
    const int fd = GRD_open_out_file("split.grb", 21);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(GRD_save_grid(fd, &g.r, &info), -1);
    EXPECT_FALSE(std::filesystem::exists(path("split.grb")));

    // An existing file the output cannot open is left alone.
    ASSERT_EQ(GRD_save_file("kept.nc", &g.r, &info, 11), 1);
    const std::string before = slurp(path("kept.nc"));
    FLAG_set(FLAG_FILE_PARAM, 2);  // netCDF files take no appended records
    EXPECT_EQ(GRD_save_file("kept.nc", &g.r, &info, 11), 0);
    EXPECT_EQ(slurp(path("kept.nc")), before);
}
