// Gridding point data: the grid output "out_file" selects, the analysis of
// a point-data file onto grid entry 0 (labels, the widened map window,
// identifiers, stations from the station table), the grid files written,
// the reuse of an existing one and the window's save.
#include "raw_grid_fixture.h"
#include "../support/peer_tool.h"

using namespace raw_grid_test;

namespace {

TEST_F(RawGrid, OutFileItems)
{
    struct Case {
        const char *out_file;
        int type;
        const char *name;  // the name its convention gives 12Z 15 JUN 2024
    } cases[] = {
        {nullptr, 0, "raw_24061512.grd"},
        {"none", 0, "raw_24061512.grd"},
        {"gif:x.gif", 0, "raw_24061512.grd"},
        {"zevb", 3, "zev_24061512.grd"},
        {"ZEV", 2, "zev_24061512.grd"},
        {"zev:mine", 2, "mine_24061512.grd"},
        {"cdf", 11, "rcdf_24061512.nc"},
        {"cdf:conv", 11, "cdf_24061512.nc"},
        {"zevb:conv,none", 3, "cdf_24061512.nc"},
        {"cdf,mine", 2, "mine_24061512.grd"},  // the last item decides
        {"mine,gif", 2, "mine_24061512.grd"},
    };
    Date date{2024, 6, 15, MISSING, MISSING, 12, 0, 0};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out_file ? c.out_file : "(unset)");
        RES_put("out_file", c.out_file ? c.out_file : "");
        FLAG_set(FLAG_GRID_FORMAT, MISSING);
        EXPECT_EQ(RAW_grd_out_file(), c.type);
        EXPECT_EQ(FLAG_get(FLAG_GRID_FORMAT), c.type ? c.type : MISSING);
        char name[FILE_NAME_LEN] = "";
        FILE_set_date(&date, name);
        EXPECT_STREQ(name, c.name);
    }
}

TEST_F(RawGrid, FileAnalysedOntoEntryZeroWithLabels)
{
    const std::string obs = write("obs", std::string(header) + "K000 40 -100 25\nK001 44 -90 7\n");
    EXPECT_EQ(grid(obs + "-temp"), 0);
    const GRD_report *g = GRD_get_grid(0);
    ASSERT_NE(g->grid, nullptr);
    EXPECT_EQ(g->domain.nx, 21);
    EXPECT_EQ(g->domain.ny, 11);
    EXPECT_STREQ(g->info, "Obs");
    EXPECT_STREQ(g->datim, "12Z 15 JUN 24");
    // Filter 1, radius 3 grid lengths: a station on a grid point with none
    // other in reach gives the point its value.
    EXPECT_FLOAT_EQ(at(10, 5), 25);
    EXPECT_FLOAT_EQ(at(20, 1), 7);
    EXPECT_EQ(at(0, 10), MISSING_F);
    EXPECT_STREQ(PLT_get_label(0, 0), "Obs-Temperature");
    EXPECT_STREQ(PLT_get_label(2, 0), "12Z 15 JUN 24");
    EXPECT_TRUE(said("Reading in data from raw file...\n"));
    // Nothing saved without "out_file".
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".grd"), std::string::npos);

    // A file that does not open: 0, entry 0 as it was.
    EXPECT_EQ(grid(path("none")), 0);
    EXPECT_FLOAT_EQ(at(10, 5), 25);
    EXPECT_TRUE(said("RAW_file_open: Unable to open file:" + path("none") + "\n"));
}

TEST_F(RawGrid, PointsInTheWidenedWindowIdentifiersAndStations)
{
    MESS_set(1, M_OUT4);
    struct Case {
        const char *records;
        const char *identifier;
        int stations;
    } cases[] = {
        {"A 40 -112 5\n", nullptr, 1},            // 2 grid lengths west of the window
        {"A 40 -114 5\n", nullptr, 0},            // 4 grid lengths west
        {"A 47.5 -100 5\n", nullptr, 1},          // 2.5 north
        {"A 40 -100 5\nB - - 6\n", nullptr, 1},  // B has no position and no station
        {"A 40 -100 5\nB 41 -101 6\nC 42 -102 -\n", "a,C", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.records);
        RES_put("identifier", c.identifier ? c.identifier : "");
        messages().clear();
        grid(write("obs", std::string(header) + c.records));
        EXPECT_TRUE(said("Number of stations           =    " + std::to_string(c.stations) + " stats\n"));
    }
    RES_put("identifier", "");

    // A record without a position is placed by the station table, which
    // then also places every later record it knows.
    write("sao.cty", "DENVER CO US KDEN 1 39.00 -104.00 1600 72565 0\n"
                     "K002TOWN CO US K002 1 38.00 -99.00 100 72000 0\n");
    grid(write("obs", std::string(header) + "KDEN - - 20\nK002 43 -95 30\n"));
    EXPECT_FLOAT_EQ(at(6, 6), 20);
    EXPECT_FLOAT_EQ(at(11, 7), 30);
    EXPECT_EQ(at(15, 2), MISSING_F);
}

TEST_F(RawGrid, GridFilesWrittenReusedAndSavedAgain)
{
    const std::string obs = write("obs", std::string(header) + "K000 40 -100 25\n");

    // netCDF under the convention "conv": the dimensions of the grid.
    RES_put("out_file", "cdf:conv");
    grid(obs);
    ASSERT_TRUE(fs::exists(dir / "cdf_24061512.nc"));
    if (peer::tool("ncdump")) {
        FILE *p = popen(("ncdump -h " + path("cdf_24061512.nc") + " 2>/dev/null").c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string text;
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) text += buf;
        EXPECT_EQ(pclose(p), 0) << "ncdump -h failed: " << text;
        EXPECT_NE(text.find("\tx = 21 ;"), std::string::npos) << text;
        EXPECT_NE(text.find("\ty = 11 ;"), std::string::npos) << text;
    }
    int type = 0;
    GRD_report back{};
    GRD_info info{};
    EXPECT_EQ(GRD_read_file(path("cdf_24061512.nc").c_str(), &back, &info, &type), 1);
    EXPECT_EQ(type, GRD_NETCDF);
    EXPECT_EQ(back.domain.nx, 21);
    EXPECT_EQ(back.domain.ny, 11);
    ASSERT_NE(back.grid, nullptr);
    EXPECT_FLOAT_EQ(back.grid[5 * 21 + 10], 25);
    GRD_free(&back);

    // "zevb": a "VEDOZAV" file with binary values under "raw_grd_zev".
    RES_put("out_file", "zevb");
    grid(obs);
    ASSERT_TRUE(fs::exists(dir / "zev_24061512.grd"));
    const std::string zevb = slurp("zev_24061512.grd");
    EXPECT_EQ(zevb.rfind("VEDOZAV\n", 0), 0u);
    EXPECT_NE(zevb.find(std::string("\x41\xc8\0\0", 4)), std::string::npos);  // 25.0f, big-endian
    type = 0;
    GRD_report bin{};
    EXPECT_EQ(GRD_read_file(path("zev_24061512.grd").c_str(), &bin, &info, &type), 1);
    ASSERT_NE(bin.grid, nullptr);
    EXPECT_FLOAT_EQ(bin.grid[5 * 21 + 10], 25);
    GRD_free(&bin);

    // The existing file on the same domain is read instead of analysed
    // again (a batch run then may not replace it).
    write("obs", std::string(header) + "K000 40 -100 99\n");
    messages().clear();
    grid(obs);
    EXPECT_FLOAT_EQ(at(10, 5), 25);
    EXPECT_TRUE(said("GRD_save_file: Unable to overwrite grid file: " + path("zev_24061512.grd") + "\n"));

    // "s-Alt" in the window saves entry 0 again under the same name.
    fs::remove(dir / "zev_24061512.grd");
    char key[] = "s-Alt";
    RAW_callback(0, key, 0, 0);
    EXPECT_TRUE(fs::exists(dir / "zev_24061512.grd"));

    // "none": nothing written.
    fs::remove(dir / "zev_24061512.grd");
    RES_put("out_file", "none");
    grid(obs);
    EXPECT_FALSE(fs::exists(dir / "zev_24061512.grd"));
    RAW_callback(0, key, 0, 0);
    EXPECT_FALSE(fs::exists(dir / "zev_24061512.grd"));
    EXPECT_FLOAT_EQ(at(10, 5), 99);
}
}  // namespace
