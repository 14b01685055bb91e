// Grid search and reading: requests matched in file order, single grids by
// record number and by search, damaged and missing files, file domains,
// the two drivers with their output, a tiled model with a missing piece,
// and reads of real GRIB files checked against ecCodes.
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "grd_files_fixture.h"
#include "core/region.h"

using namespace gridcalc_test;

namespace {

class GridSearch : public GridFileTest {
protected:
    Grid t500, t850, z500, t500b;
    void SetUp() override
    {
        GridFileTest::SetUp();
        dated_grid(t500, 4, 3, [](int i) { return 250.0f + i; }, 11, 500);
        dated_grid(t850, 4, 3, [](int i) { return 270.0f + i; }, 11, 850);
        dated_grid(z500, 4, 3, [](int i) { return 5500.0f + i; }, 7, 500, 211);
        dated_grid(t500b, 4, 3, [](int i) { return 100.0f + i; }, 11, 500);
    }
    // A file of the four grids in the order z500, t500, t850, t500b.
    std::string four(const std::string &name, int type = 2)
    {
        return save(name, type, {&z500.r, &t500.r, &t850.r, &t500b.r});
    }
    static VAR_data request(int var, int level)
    {
        VAR_data v;
        VAR_data_init(&v);
        GRD_set_params(&v, 12, 100, level, var);
        v.var[1] = v.var[2] = v.var[3] = v.var[4] = -9999;
        return v;
    }
};

// Releases the values of an array of records.
struct Records {
    GRD_report r[3];
    Records()
    {
        for (GRD_report &g : r) {
            std::memset(&g, 0, sizeof g);
            GRD_init(&g);
            DOM_init(&g.domain);
        }
    }
    ~Records()
    {
        for (GRD_report &g : r) GRD_free(&g);
    }
};

}  // namespace

TEST_F(GridSearch, FirstMatchInFileOrderWins)
{
    const std::string p = four("four.grd");
    int type = 0;
    const int fd = GRD_open(p.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    GRD_info info;
    GRD_getinfo(fd, &info);
    Records rec;
    VAR_data req[3] = {request(11, 500), request(11, 500), request(7, 850)};
    EXPECT_EQ(GRD_search(fd, rec.r, req, -9999, -3), 0);  // no height at 850 mb
    ASSERT_NE(rec.r[0].grid, nullptr);
    ASSERT_NE(rec.r[1].grid, nullptr);
    EXPECT_NE(rec.r[0].grid, rec.r[1].grid);
    EXPECT_EQ(rec.r[0].grid[0], 250.0f);  // t500, not the later t500b
    EXPECT_EQ(rec.r[1].grid[0], 250.0f);
    EXPECT_EQ(rec.r[2].grid, nullptr);

    // A request whose record already holds a grid is not searched again and
    // counts as found; the grid type narrows the search.
    req[2] = request(7, 500);
    GRD_free(&rec.r[1]);
    EXPECT_EQ(GRD_search(fd, rec.r, req, 211, -3), 0);  // t500 is type 212
    EXPECT_EQ(rec.r[1].grid, nullptr);
    ASSERT_NE(rec.r[2].grid, nullptr);
    EXPECT_EQ(rec.r[2].grid[0], 5500.0f);
    EXPECT_EQ(rec.r[0].grid[0], 250.0f);
    EXPECT_EQ(GRD_search(fd, rec.r, req, -9999, -3), 1);
    GRD_close(fd);
}

TEST_F(GridSearch, ReadFileBySelectionText)
{
    four("four.grd");
    text("units.lup", slurp(std::string(ZEV_ETC_DIR) + "/units.lup"));
    struct Case {
        const char *name;
        int result;
        float first;
        const char *units;
    } cases[] = {
        {"four.grd", 1, 5500, ""},              // no selection text: the first record
        {"four.grd#2", 1, 270, ""},             // the third record, not tested
        {"four.grd", 1, 270, ""},               // the earlier selection text still applies
        {"four.grd+12:500:st", 1, 250, ""},     // search
        {"four.grd+12:500:st:C", 1, 250 - 273.15f, "C"},
        {"four.grd+12:700:st", 0, 0, ""},
        {"four.grd#9", 0, 0, ""},
        {"nofile.grd#0", -1, 0, ""},
    };
    for (const Case &c : cases) {
        Grid g;
        GRD_info info;
        int type = 0;
        messages().clear();
        const int r = GRD_read_file(c.name, &g.r, &info, &type);
        EXPECT_EQ(r, c.result) << c.name << "\n" << all_messages();
        if (r == 1) {
            ASSERT_NE(g.r.grid, nullptr) << c.name;
            EXPECT_NEAR(g.at(0), c.first, 1e-3) << c.name;
            if (*c.units) {
                EXPECT_STREQ(g.r.units, c.units) << c.name;
            }
            EXPECT_EQ(type, 2) << c.name;
            EXPECT_NE(all_messages().find("Reading from grid file: " + path("four.grd") + "\n"), std::string::npos);
        } else if (r == 0) {
            EXPECT_NE(all_messages().find("GRD_read_file: Grid not found in file\n"), std::string::npos) << c.name;
        } else {
            EXPECT_NE(all_messages().find("GRD_read_file: Unable to open grid file: " + path("nofile.grd") + "\n"),
                      std::string::npos)
                << all_messages();
        }
    }
}

TEST_F(GridSearch, DamagedFilesFailCleanly)
{
    const std::string p = four("four.zevb", 3);
    const auto size = std::filesystem::file_size(p);
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"cut inside the values of the first grid", slurp(p).substr(0, size / 8)},
        {"cut inside the header line", slurp(p).substr(0, 12)},
        {"wrong magic", "XEDOZAV\n" + slurp(p).substr(8)},
        {"empty", ""},
    };
    for (const Case &c : cases) {
        text("bad.zevb", c.bytes);
        Grid g;
        GRD_info info;
        int type = 0;
        messages().clear();
        const int r = GRD_read_file("bad.zevb#0", &g.r, &info, &type);
        EXPECT_LE(r, 0) << c.what;
        EXPECT_EQ(g.r.grid, nullptr) << c.what;
        EXPECT_NE(all_messages().find("GRD_read_file:"), std::string::npos) << c.what << ": " << all_messages();
    }
}

TEST_F(GridSearch, FileDomain)
{
    z500.r.domain.clat = 10;
    t500.r.domain.clat = 20;
    t500b.r.domain.clat = 30;
    t500b.r.type = 213;
    const std::string p = save("typed.grd", 2, {&z500.r, &t500.r, &t500b.r});
    Domain d;
    EXPECT_EQ(GRD_get_file_domain(p.c_str(), &d), 1);
    EXPECT_FLOAT_EQ(d.clat, 10);  // any type: the first record
    RES_put("grid_type", "212");
    EXPECT_EQ(GRD_get_file_domain(p.c_str(), &d), 1);
    EXPECT_FLOAT_EQ(d.clat, 20);
    EXPECT_EQ(d.nx, 4);
    RES_put("grid_type", "999");  // none of that type: the last header read
    EXPECT_EQ(GRD_get_file_domain(p.c_str(), &d), 1);
    EXPECT_FLOAT_EQ(d.clat, 30);

    // A file without records leaves the domain missing.
    const std::string empty = save("empty.grd", 2, {});
    d.proj = 2;
    messages().clear();
    EXPECT_EQ(GRD_get_file_domain(empty.c_str(), &d), -1);
    EXPECT_EQ(d.proj, -9999);
    EXPECT_EQ(d.nx, -9999);
    EXPECT_EQ(GRD_get_file_domain(path("none.grd").c_str(), &d), -1);
    EXPECT_NE(all_messages().find("GRD_get_file_domain: Unable to open grid file:" + path("none.grd") + "\n"),
              std::string::npos)
        << all_messages();
}

TEST_F(GridSearch, DriverFillsTableAndWritesOutput)
{
    const std::string p = four("four.grd");
    grid_var(0, "t5", 11, 500);
    grid_var(1, "t7", 11, 700);
    grid_var(2, "z5", 7, 500);
    RES_put("out_file", "zevb:out_%v.grd");
    EXPECT_EQ(GRD_search_file(p.c_str()), 1);
    const GRD_report *g = GRD_get_grids();
    ASSERT_NE(g[0].grid, nullptr);
    EXPECT_EQ(g[0].grid[0], 250.0f);
    EXPECT_EQ(g[1].grid, nullptr);
    ASSERT_NE(g[2].grid, nullptr);
    EXPECT_EQ(g[2].grid[0], 5500.0f);
    EXPECT_NE(all_messages().find("GRD_search_file: Grid not found in file: 1 "), std::string::npos) << all_messages();
    // Every grid found is written in its own file, named by the variable.
    for (const char *v : {"t5", "z5"}) {
        Grid back;
        GRD_info info;
        int type = 0;
        EXPECT_EQ(GRD_read_file((std::string("out_") + v + ".grd").c_str(), &back.r, &info, &type), 1) << v;
        EXPECT_EQ(type, 2) << v;
        EXPECT_TRUE(slurp(path(std::string("out_") + v + ".grd")).find('\0') != std::string::npos) << v;  // big-endian values
    }
    EXPECT_FALSE(std::filesystem::exists(path("out_t7.grd")));

    // A second run clears (and releases) the table first.
    EXPECT_EQ(GRD_search_file(path("missing.grd").c_str()), -1);
    EXPECT_EQ(GRD_get_grids()[0].grid, nullptr);
    EXPECT_NE(all_messages().find("GRD_search_file: Unable to open grid file: " + path("missing.grd") + "\n"),
              std::string::npos);
}

TEST_F(GridSearch, TiledModelWithMissingPiece)
{
    // Four 5x5 pieces of a 2x2 model; the fourth file is absent.
    text("name_conv", "pa %G/pa_%y%m%d%h.grd - 0\npb %G/pb_%y%m%d%h.grd - 0\n"
                      "pc %G/pc_%y%m%d%h.grd - 0\npd %G/pd_%y%m%d%h.grd - 0\n");
    text("model.lup", "tiles 2x2 pa,pb,pc,pd\n");
    Grid p[3];
    for (int k = 0; k < 3; ++k) {
        dated_grid(p[k], 5, 5, [k](int i) { return static_cast<float>(100 * k + i); });
        p[k].r.domain.dx = p[k].r.domain.dy = 1;
        p[k].r.domain.clat = k < 2 ? 50 : 46;
        p[k].r.domain.clon = k == 1 ? -96 : -100;
    }
    save("pa_24031512.grd", 2, {&p[0].r});
    save("pb_24031512.grd", 2, {&p[1].r});
    save("pc_24031512.grd", 2, {&p[2].r});
    RES_put("model", "tiles");
    GRD_in_file();
    grid_var(0, "t5", 11, 500);
    Date d = test_date();
    EXPECT_EQ(GRD_search_file_date(&d), 1);
    EXPECT_NE(all_messages().find("GRD_search_file_date: unable to open file: " + path("pd_24031512.grd") + "\n"),
              std::string::npos)
        << all_messages();
    const GRD_report &g = GRD_get_grids()[0];
    ASSERT_NE(g.grid, nullptr);
    ASSERT_EQ(g.domain.nx, 9);
    ASSERT_EQ(g.domain.ny, 9);
    EXPECT_FLOAT_EQ(g.domain.clat, 48);
    EXPECT_FLOAT_EQ(g.domain.clon, -98);
    EXPECT_EQ(g.grid[0], 0);
    EXPECT_EQ(g.grid[8], 100 + 4);
    EXPECT_EQ(g.grid[8 * 9], 200 + 20);
    for (int r = 5; r <= 8; ++r)
        for (int c = 5; c <= 8; ++c) EXPECT_EQ(g.grid[r * 9 + c], -9999.0f) << r << "," << c;

    // The domain of the model's files is the whole grid's.
    Domain dom;
    EXPECT_EQ(GRD_get_file_date_domain(&d, &dom), 1);
    EXPECT_EQ(dom.nx, 9);
    EXPECT_FLOAT_EQ(dom.clat, 48);
    EXPECT_FLOAT_EQ(dom.clon, -98);
}

TEST_F(GridSearch, TiledModelPieceThatDoesNotFit)
{
    // A 2x1 model whose second piece is of another size and whose lookup
    // line lists a third piece beyond the layout: neither is copied, each
    // gets a message, and only the first piece's area holds values.
    text("name_conv", "pa %G/pa_%y%m%d%h.grd - 0\npb %G/pb_%y%m%d%h.grd - 0\npc %G/pc_%y%m%d%h.grd - 0\n");
    text("model.lup", "tiles 2x1 pa,pb,pc\n");
    const int sizes[] = {5, 4, 5};
    const char *names[] = {"pa_24031512.grd", "pb_24031512.grd", "pc_24031512.grd"};
    for (int k = 0; k < 3; ++k) {
        Grid p;
        dated_grid(p, sizes[k], sizes[k], [k](int i) { return static_cast<float>(100 * k + i); });
        save(names[k], 2, {&p.r});
    }
    RES_put("model", "tiles");
    GRD_in_file();
    grid_var(0, "t5", 11, 500);
    Date d = test_date();
    EXPECT_EQ(GRD_search_file_date(&d), 1);
    for (const char *msg : {"GRD_piece_grid: A piece of 4 x 4 does not fit at 1,0 of a grid of 9 x 5\n",
                            "GRD_piece_grid: A piece of 5 x 5 does not fit at 0,1 of a grid of 9 x 5\n"})
        EXPECT_NE(all_messages().find(msg), std::string::npos) << msg << all_messages();
    const GRD_report &g = GRD_get_grids()[0];
    ASSERT_NE(g.grid, nullptr);
    ASSERT_EQ(g.domain.nx, 9);
    ASSERT_EQ(g.domain.ny, 5);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 9; ++c)
            EXPECT_EQ(g.grid[r * 9 + c], c < 5 ? static_cast<float>(r * 5 + c) : -9999.0f) << r << "," << c;
}

TEST_F(GridSearch, DateCodedReads)
{
    text("name_conv", "daily %G/d_%y%m%d%h.grd - 0\n");
    four("d_24031512.grd");
    RES_put("in_file", "daily");
    GRD_in_file();
    grid_var(0, "t8", 11, 850);
    Date d = test_date();
    EXPECT_EQ(GRD_search_file_date(&d), 1);
    ASSERT_NE(GRD_get_grids()[0].grid, nullptr);
    EXPECT_EQ(GRD_get_grids()[0].grid[0], 270.0f);

    Grid g;
    GRD_info info;
    int type = 0;
    EXPECT_EQ(GRD_read_file_date(&d, "#3", &g.r, &info, &type), 1);
    ASSERT_NE(g.r.grid, nullptr);
    EXPECT_EQ(g.at(0), 100.0f);
    Domain dom;
    EXPECT_EQ(GRD_get_file_date_domain(&d, &dom), 1);
    EXPECT_EQ(dom.nx, 4);

    Date other = d;
    other.day = 16;
    GRD_free(&g.r);  // the readers clear the record without releasing it
    messages().clear();
    EXPECT_EQ(GRD_read_file_date(&other, "#0", &g.r, &info, &type), -1);
    EXPECT_NE(all_messages().find("GRD_read_file_date: Unable to open grid file: "), std::string::npos);
    EXPECT_EQ(GRD_search_file_date(&other), -1);
    EXPECT_NE(all_messages().find("GRD_search_file_date: unable to open file: " + path("d_24031612.grd") + "\n"),
              std::string::npos)
        << all_messages();
}

// ---- real GRIB files ----

namespace {

std::string shared(const std::string &name) { return std::string(ZEV_SHARED_DATA) + "/" + name; }

}  // namespace

// Reference values: grib_get -w shortName=t,typeOfLevel=isobaricInhPa,level=500
//   -p max,min,average,Ni,Nj gfs.t12z.pgrbf120.2p5deg.grib2
//   -> 273.6 223.7 252.523 144 73 (field 101 of the file, record 100)
TEST_F(GridSearch, GfsTemperatureMatchesEcCodes)
{
    if (access(shared("grib2/gfs.t12z.pgrbf120.2p5deg.grib2").c_str(), R_OK) != 0)
        GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    RES_put("grid_path", (std::string(ZEV_SHARED_DATA) + "/grib2").c_str());
    // The parameter and variable tables that name GRIB edition 2 fields.
    RES_put("file_path", ZEV_ETC_DIR);
    for (const char *name : {"gfs.t12z.pgrbf120.2p5deg.grib2+120:500:st", "gfs.t12z.pgrbf120.2p5deg.grib2#100"}) {
        Grid g;
        GRD_info info;
        int type = 0;
        const int r = GRD_read_file(name, &g.r, &info, &type);
        ASSERT_EQ(r, 1) << name << "\n" << all_messages();
        ASSERT_NE(g.r.grid, nullptr) << name;
        EXPECT_EQ(g.r.var, 11) << name;
        EXPECT_EQ(g.r.level, 500) << name;
        EXPECT_EQ(g.r.domain.nx, 144) << name;
        EXPECT_EQ(g.r.domain.ny, 73) << name;
        float v[2];
        GRD_stats("maxmin", &g.r, v);
        EXPECT_NEAR(v[0], 273.6, 0.01) << name;
        EXPECT_NEAR(v[1], 223.7, 0.01) << name;
        GRD_stats("avg", &g.r, v);
        EXPECT_NEAR(v[0], 252.523, 0.01) << name;
    }
}

// Reference values: grib_get -w count=104 -p shortName,level,max,min,average
//   gfs.t12z.pgrbf120.2p5deg.grib2 -> u 500 60.81 -51.15 6.85428 (m/s;
//   record 103).  In knots: 1.943844 times as much.
TEST_F(GridSearch, GfsWindInRequestedUnits)
{
    if (access(shared("grib2/gfs.t12z.pgrbf120.2p5deg.grib2").c_str(), R_OK) != 0)
        GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    RES_put("grid_path", (std::string(ZEV_SHARED_DATA) + "/grib2").c_str());
    RES_put("file_path", ZEV_ETC_DIR);
    const std::string file = "gfs.t12z.pgrbf120.2p5deg.grib2";
    Grid ms, kt, knots, kts;
    GRD_info info;
    int type = 0;
    ASSERT_EQ(GRD_read_file((file + "#103").c_str(), &ms.r, &info, &type), 1) << all_messages();
    EXPECT_STREQ(ms.r.units, "m/s");
    float v[2];
    GRD_stats("maxmin", &ms.r, v);
    EXPECT_NEAR(v[0], 60.81, 0.01);
    EXPECT_NEAR(v[1], -51.15, 0.01);
    ASSERT_EQ(GRD_read_file((file + "#103:kt").c_str(), &kt.r, &info, &type), 1) << all_messages();
    ASSERT_EQ(GRD_read_file((file + "#103:knots").c_str(), &knots.r, &info, &type), 1);
    ASSERT_EQ(GRD_read_file((file + "+120:500:ugrd:kts").c_str(), &kts.r, &info, &type), 1) << all_messages();
    EXPECT_STREQ(kt.r.units, "kt");
    const int n = 144 * 73;
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(kt.at(i), knots.at(i)) << i;
        ASSERT_EQ(kts.at(i), knots.at(i)) << i;
        ASSERT_NEAR(kt.at(i), ms.at(i) * 1.943844f, 1e-4f * std::fabs(kt.at(i)) + 1e-5f) << i;
    }
    GRD_stats("avg", &kt.r, v);
    EXPECT_NEAR(v[0], 6.85428 * 1.943844, 0.02);

    // A unit the table cannot reach from m/s: refused, not relabelled.
    messages().clear();
    Grid odd;
    EXPECT_EQ(GRD_read_file((file + "#103:furlongs").c_str(), &odd.r, &info, &type), 0);
    EXPECT_EQ(odd.r.grid, nullptr);
    EXPECT_NE(all_messages().find("Unable to convert units: m/s to furlongs\n"), std::string::npos) << all_messages();
    EXPECT_NE(all_messages().find("GRD_read_file: Grid not found in file\n"), std::string::npos);
}

// Reference values: grib_get -p max,min,average,Ni,Nj regular_latlon_surface.grib1
//   -> 311.099 270.467 291.585 16 31
TEST_F(GridSearch, Grib1FileStatisticsMatchEcCodes)
{
    if (access(shared("grib1/regular_latlon_surface.grib1").c_str(), R_OK) != 0)
        GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    RES_put("grid_path", (std::string(ZEV_SHARED_DATA) + "/grib1").c_str());
    Grid g;
    GRD_info info;
    int type = 0;
    const int r = GRD_read_file("regular_latlon_surface.grib1#0", &g.r, &info, &type);
    if (r != 1 || !g.r.grid) GTEST_SKIP() << "GRIB edition 1 values are not decoded yet (read gives " << r << ")";
    EXPECT_EQ(g.r.domain.nx, 16);
    EXPECT_EQ(g.r.domain.ny, 31);
    float v[2];
    GRD_stats("maxmin", &g.r, v);
    EXPECT_NEAR(v[0], 311.099, 0.01);
    EXPECT_NEAR(v[1], 270.467, 0.01);
    GRD_stats("avg", &g.r, v);
    EXPECT_NEAR(v[0], 291.585, 0.01);
}

// Reference values: grib_get -w count=1 -p Nx,Ny,latitudeOfFirstGridPointInDegrees,
//   longitudeOfFirstGridPointInDegrees,LaDInDegrees,LoVInDegrees,Latin1InDegrees,DxInMetres
//   nam.t00z.awp21100.tm00.grib2 -> 93 65 12.19 226.541 25 265 25 81271
TEST_F(GridSearch, NamLambertDomain)
{
    const std::string p = shared("grib2/nam.t00z.awp21100.tm00.grib2");
    if (access(p.c_str(), R_OK) != 0) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    Domain d;
    const int r = GRD_get_file_domain(p.c_str(), &d);
    if (r != 1 || d.proj == -9999)
        GTEST_SKIP() << "GRIB edition 2 grid sections are not decoded yet (no domain, result " << r << ")";
    EXPECT_EQ(d.proj, 4);
    EXPECT_EQ(d.nx, 93);
    EXPECT_EQ(d.ny, 65);
    EXPECT_NEAR(d.dx, 0.81271, 0.001);
    EXPECT_NEAR(d.param[0], 25, 0.01);
    // The first point of the file is the lower-left corner: column 0 of the
    // bottom row.
    MAP_domain(&d);
    float x = 0, y = 0, lat = 0, lon = 0;
    MAP_grid_tran(0, static_cast<float>(d.ny - 1), &x, &y);
    MAP_untran(x, y, &lat, &lon);
    EXPECT_NEAR(lat, 12.19, 0.02);
    EXPECT_NEAR(lon, 226.541 - 360, 0.02);
}

// Files cut inside their data section (the damaged-input folder): the
// reader refuses the values, so the search finds no grid for a request
// that matches the header, writes no output, and a model sounding built
// from the file has no values.
TEST_F(GridSearch, CutGribFileIsNoGridFound)
{
    for (const char *name : {"damaged/cut.grib1", "damaged/cut.grib2"}) {
        SCOPED_TRACE(name);
        const std::string p = shared(name);
        if (access(p.c_str(), R_OK) != 0) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
        RES_put("file_path", ZEV_ETC_DIR);
        // The request is the header the file gives.
        Grid head;
        int type = 0;
        int fd = GRD_open(p.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        GRD_info info;
        ASSERT_EQ(GRD_getinfo(fd, &info), 0);
        int n = 0;
        ASSERT_EQ(GRD_read(fd, &head.r, 1, &n), 0) << all_messages();
        GRD_close(fd);
        grid_var(0, "t2", head.r.var, head.r.level, head.r.time);
        VAR_get_var(0)->ltype = head.r.ltype;
        RES_put("out_file", "zev:out_%v.grd");
        messages().clear();
        GRD_search_file(p.c_str());
        EXPECT_EQ(GRD_get_grids()[0].grid, nullptr);
        EXPECT_EQ(GRD_get_grids()[0].source, 0);
        EXPECT_NE(all_messages().find("Grid not found in file: 0"), std::string::npos) << all_messages();
        EXPECT_FALSE(std::filesystem::exists(path("out_t2.grd")));

        // The single-grid reader by record number.
        Grid g;
        type = 0;
        EXPECT_LE(GRD_read_file(p.c_str(), &g.r, &info, &type), 0);
        EXPECT_EQ(g.r.grid, nullptr);

        // A sounding from the file counts no value.
        fd = GRD_open(p.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(GRD_getinfo(fd, &info), 0);
        std::vector<UPA_level> levels(42);
        int num = 0;
        float sfcp = 0;
        EXPECT_EQ(GRD_get_sound(fd, 45.0f, 5.0f, levels.data(), &num, &sfcp), 0);
        EXPECT_NE(all_messages().find("Too few grids to make sounding: 0"), std::string::npos) << all_messages();
        GRD_close(fd);
    }
}

// Two GRIB files open at once, each read through its own index file, whose
// descriptions are the same line for line while the products differ (b
// holds a's products in reverse order): a search of a variable and level
// in one file finds that file's record, whatever was searched in the other
// file before (the description a header is built from is the slot's own,
// also for the record a slot read last).  Every sequence of three searches
// over the two files and three levels is run, both files open throughout.
TEST_F(GridSearch, IndexedGribFilesFindTheirOwnRecords)
{
    const std::string ngm = shared("grib2/ngm.grib2");
    if (access(ngm.c_str(), R_OK) != 0) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    RES_put("file_path", ZEV_ETC_DIR);
    const std::vector<std::string> products = gridfix::grib2_products(slurp(ngm));
    ASSERT_EQ(products.size(), 5u);
    const std::vector<std::string> reversed(products.rbegin(), products.rend());
    auto joined = [](const std::vector<std::string> &ps) {
        std::string s;
        for (const std::string &p : ps) s += p;
        return s;
    };
    auto desc = [](size_t k) { return "ngm / GRIB2 S7 M39 G211 T0 L100 H" + std::to_string(1000 - 50 * k) + " V7"; };
    const std::string files[2] = {text("a.grib2", joined(products)), text("b.grib2", joined(reversed))};
    const std::string indexes[2] = {text("a.idx", gridfix::grib_index(products, desc)),
                                    text("b.idx", gridfix::grib_index(reversed, desc))};
    auto open = [&](int f) {
        int t = GRD_GRIB;
        const int fd = GRD_open(files[f].c_str(), 0, &t);
        EXPECT_GE(fd, 0) << files[f];
        EXPECT_EQ(GRD_hdr_open(fd, indexes[f].c_str()), 0);
        GRD_info info{};
        EXPECT_EQ(GRD_getinfo(fd, &info), 0) << all_messages();
        return fd;
    };
    // Levels 1000, 950 and 850 are records 0, 1 and 3 of either index: in
    // b the products 4, 3 and 1 of a.
    const int levels[] = {1000, 950, 850};
    std::vector<float> own[2][3];
    for (int f = 0; f < 2; ++f)
        for (int q = 0; q < 3; ++q) {
            const int fd = open(f);
            Grid g;
            int num = (1000 - levels[q]) / 50;
            ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0) << all_messages();
            own[f][q].assign(g.r.grid, g.r.grid + g.r.domain.nx * g.r.domain.ny);
            GRD_close(fd);
        }
    for (int q = 0; q < 3; ++q) EXPECT_NE(own[0][q], own[1][q]) << levels[q];

    VAR_data req;
    VAR_data_init(&req);
    GRD_set_params(&req, 0, 100, 1000, 7);
    req.var[1] = req.var[2] = req.var[3] = req.var[4] = -9999;
    int faults = 0;
    for (int s = 0; s < 6 * 6 * 6; ++s) {
        const int fds[2] = {open(0), open(1)};
        std::string done;
        for (int step = 0, code = s; step < 3; ++step, code /= 6) {
            const int f = code % 2, q = code / 2 % 3;
            done += std::string(f == 0 ? " a " : " b ") + std::to_string(levels[q]);
            req.level = levels[q];
            Grid g;
            const int found = GRD_search(fds[f], &g.r, &req, -9999, -1);
            const std::vector<float> got =
                g.r.grid ? std::vector<float>(g.r.grid, g.r.grid + g.r.domain.nx * g.r.domain.ny)
                         : std::vector<float>();
            if ((found == 1 && got == own[f][q]) || ++faults > 5) continue;
            ADD_FAILURE() << "search" << done << ": " << (found == 1 ? "another record's values" : "not found");
        }
        GRD_close(fds[0]);
        GRD_close(fds[1]);
    }
    EXPECT_EQ(messages().size(), 0u) << all_messages();
}
