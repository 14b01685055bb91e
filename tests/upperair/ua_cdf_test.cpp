// The netCDF sounding forms 11 and 12: the schema written, unit conversion
// of form 12, files without 925 mb, old files with west-positive
// longitudes, counts the record cannot hold, and the real soundings written
// and read back.
#include <gtest/gtest.h>

#include <netcdf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "sounding_tables.h"
#include "zevupa.h"
#include "zevcdf.h"
#include "upperair/ua_read_intern.h"
#include "../support/peer_tool.h"

namespace fs = std::filesystem;

namespace {

constexpr float M = MISSING_F;

// Collects what the command prints on standard output. The exit status is dropped and a failed
// popen also gives an empty string, so callers test the result for being empty.
std::string run(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// 25 comma-separated values: `first` then fill.
std::string row25(const std::string &first)
{
    std::string s = first;
    // The count is the commas plus one, or 0 for an empty string. "966, 1000, 850, 700, 500" has
    // four commas, so n starts at 5 and the loop adds 20 times "_", which CDL reads as the
    // variable's fill value.
    int n = first.empty() ? 0 : 1;
    for (char c : first) n += c == ',';
    for (; n < 25; n++) s += (s.empty() ? "" : ", ") + std::string("_");
    return s;
}

// Gives each test its own temporary directory and cleared library state, and holds the helpers
// that build a form-11 file with ncgen and open a file for reading.
class UpaCdf : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/zev_ucdf_XXXXXX";
        dir_ = mkdtemp(tmpl);
        ua_read_intern::reset();
        CDF_reset();
    }
    void TearDown() override
    {
        // Repeats the resets of SetUp because a test can end with a file still open, either
        // through a failed ASSERT or because it never calls UPA_close.
        ua_read_intern::reset();
        CDF_reset();
        fs::remove_all(dir_);
    }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    // A one-station form-11 file made by ncgen: `pres` the first p_man
    // values, `num_mant` its count; `version` false leaves the attribute
    // out, `region` false the variable.
    std::string make_cdl(const std::string &name, const std::string &pres, const std::string &num_mant,
                         bool version, bool region)
    {
        // sigt_level and sigw_level are declared as dimensions but no variable uses them. The file
        // therefore has no significant-level data and no counts for it, which
        // CountsAreBoundedByTheRecord relies on.
        std::string cdl = "netcdf x {\ndimensions:\n station = UNLIMITED ;\n mant_level = 25 ;\n"
                          " sigt_level = 200 ;\n sigw_level = 100 ;\n string_len = 11 ;\nvariables:\n"
                          " char id(station, string_len) ;\n";
        if (region) cdl += " char region(station, string_len) ;\n";
        cdl += " int idn(station) ;\n float lat(station) ;\n float lon(station) ;\n"
               " int num_mant(station) ;\n float p_man(station, mant_level) ;\n"
               "  p_man:_FillValue = -9999.f ;\n float t_man(station, mant_level) ;\n"
               "  t_man:_FillValue = -9999.f ;\n";
        // With no variable name before the colon this is a global attribute. Its absence is what
        // marks a file as old, with west-positive longitudes.
        if (version) cdl += " :version = \"2.0\" ;\n";
        cdl += " :filetime = \"12Z 5 MAR 2024\" ;\ndata:\n id = \"ABC\" ;\n";
        if (region) cdl += " region = \"NA\" ;\n";
        // The temperatures fall by one degree per file position (20 at index 0, 16 at index 4), so
        // a value read back tells which position it came from.
        cdl += " idn = 72357 ;\n lat = 35.5 ;\n lon = 97.5 ;\n num_mant = " + num_mant + " ;\n p_man = " +
               row25(pres) + " ;\n t_man = " + row25("20, 19, 18, 17, 16") + " ;\n}\n";
        const std::string cdl_path = path(name + ".cdl"), nc = path(name);
        std::ofstream(cdl_path) << cdl;
        // An empty name makes the callers skip. When ncgen exists but fails, ADD_FAILURE has
        // already been recorded, so the test still counts as failed and not as skipped.
        if (!peer::tool("ncgen")) return "";
        if (std::system(("ncgen -o " + nc + " " + cdl_path + " 2>/dev/null").c_str()) != 0) {
            ADD_FAILURE() << "ncgen failed on " << cdl_path;
            return "";
        }
        return nc;
    }

    // Opens `file` for reading as its detected form and reads the header.
    int open_read(const std::string &file, UPA_info *info)
    {
        // UPA_DETECT leaves the form to UPA_open, so the tests also cover recognising it from the
        // file. A negative descriptor is passed on for the caller's ASSERT.
        int t = UPA_DETECT;
        const int fd = UPA_open(file.c_str(), 0, &t);
        if (fd >= 0) {
            EXPECT_EQ(UPA_getinfo(fd, info), 1);
        }
        return fd;
    }
    fs::path dir_;
};

// A small report with gaps. Slot 0 is the surface, and slot 2 (925 mb) is not set here, so the
// three filled levels reach up to slot 3.
UPA_report sample()
{
    UPA_report r;
    UPA_initialize(&r);
    std::snprintf(r.id, sizeof r.id, "OUN");
    std::snprintf(r.area, sizeof r.area, "US");
    r.wmo = 72357;
    r.lat = 35.18f;
    r.lon = -97.44f;
    // 19.44 knots is 10 m/s, a round number to look for in the metric file.
    r.man[0] = {966, 345, 25, 15, 180, 19.44f};
    r.man[1] = {1000, 100, M, M, M, M};
    r.man[3] = {850, 1500, 18, 10, 200, 30};
    r.numman = 3;
    r.sig[0] = {966, 25, 15};
    r.sig[1] = {900, 21, 12};
    r.numsig = 2;
    // 984.24 feet is 300 m. The next wind level has a direction but neither height nor speed, to
    // show that the missing marker is not scaled like a real value.
    r.wnd[0] = {984.24f, 190, 25};
    r.wnd[1] = {M, 200, M};
    r.numwnd = 2;
    return r;
}

// Values of one float variable of record 0 through the library itself.
float nc_value(const std::string &file, const char *var, size_t index)
{
    int nc, id;
    // An absent variable gives 0 and a file that cannot be opened gives -1. Neither equals a value
    // the callers expect.
    float v = 0;
    if (nc_open(file.c_str(), NC_NOWRITE, &nc) != NC_NOERR) return -1;
    if (nc_inq_varid(nc, var, &id) == NC_NOERR) {
        int ndims;
        nc_inq_varndims(nc, id, &ndims);
        const size_t start[2] = {0, index};
        nc_get_var1_float(nc, id, start, &v);
    }
    nc_close(nc);
    return v;
}

// The report holds knots and feet, while form 12 stores m/s and metres. The stored numbers are
// checked through netCDF itself first, since two wrong conversions that cancel would pass a plain
// write and read.
TEST_F(UpaCdf, MetricFormConvertsWindsAndHeightsBothWays)
{
    const std::string file = path("rep.nc");
    int t = UPA_CDF_REPORT;
    int fd = UPA_open(file.c_str(), 1, &t);
    ASSERT_GE(fd, 0);
    UPA_info info{};
    std::snprintf(info.datim, sizeof info.datim, "12Z 5 MAR 2024");
    ASSERT_EQ(UPA_putinfo(fd, &info), 0);
    // info was zeroed, so cmdline was null when passed in. UPA_putinfo fills the default text into
    // the caller's structure.
    EXPECT_STREQ(info.cmdline, "Upper air converted file from ZEV decoders");
    UPA_report r = sample();
    int statnum = 0;
    ASSERT_EQ(UPA_write(fd, &r, UPA_REP_ALL, &statnum), 0);
    EXPECT_EQ(statnum, 0);
    // Only the count changes and the slots keep their levels, so the 0 read back from record 1
    // below must come from the count.
    r.numman = 0;
    statnum = 1;
    ASSERT_EQ(UPA_write(fd, &r, UPA_REP_ALL, &statnum), 0);
    // The file has to be closed before nc_value opens it on its own, so that the data is on disk.
    UPA_close(fd);

    // Stored in m/s and metres; missing values untouched.
    EXPECT_NEAR(nc_value(file, "SPD_man", 0), 10.0, 0.01);
    EXPECT_NEAR(nc_value(file, "Z_sigw", 0), 300.0, 0.01);
    EXPECT_EQ(nc_value(file, "Z_sigw", 1), M);
    EXPECT_EQ(nc_value(file, "SPD_man", 1), M);

    fd = open_read(file, &info);
    ASSERT_GE(fd, 0);
    UPA_report back;
    UPA_initialize(&back);
    statnum = 0;
    ASSERT_EQ(UPA_read(fd, &back, UPA_REP_ALL, &statnum), 0);
    EXPECT_NEAR(back.man[0].spd, 19.44, 0.01);
    EXPECT_NEAR(back.wnd[0].h, 984.24, 0.02);  // 300 m stored
    EXPECT_EQ(back.wnd[1].h, M);
    EXPECT_EQ(back.wnd[1].spd, M);
    EXPECT_EQ(back.man[1].spd, M);
    // Written as 3, read back as 25: the count read is one of slots, not of filled levels. Taken
    // as slots 0 to 2, a count of 3 would lose the 850 mb level in slot 3.
    EXPECT_EQ(back.numman, 25);
    EXPECT_EQ(back.lon, -97.44f);  // a current file keeps its sign
    // sample() never sets elev; 345 is the height of its surface level.
    EXPECT_EQ(back.elev, 345);
    statnum = 1;
    ASSERT_EQ(UPA_read(fd, &back, UPA_REP_ALL, &statnum), 0);
    EXPECT_EQ(back.numman, 0);
    // Two records were written, so index 2 is past the end and the read must fail.
    statnum = 2;
    EXPECT_EQ(UPA_read(fd, &back, UPA_REP_ALL, &statnum), -1);
    UPA_close(fd);
}

// The record keeps slot 2 for 925 mb, so from there on a slot is one above its file position: 850
// mb lies at file index 2 and belongs in slot 3, 500 mb at index 4 belongs in slot 5.
TEST_F(UpaCdf, FileWithout925ShiftsItsLevels)
{
    const std::string file = make_cdl("no925.nc", "966, 1000, 850, 700, 500", "4", true, true);
    if (file.empty()) GTEST_SKIP() << "ncgen (netcdf-bin) not available";
    UPA_info info{};
    const int fd = open_read(file, &info);
    ASSERT_GE(fd, 0);
    UPA_report r;
    UPA_initialize(&r);
    int statnum = 0;
    struct Case {
        int code;
        float p, t;
    };
    // A slot number as the request reads that one level into man[0]. Code 3 must fetch file index
    // 2, hence 850 mb with 18 degrees, and code 2 must give a missing level.
    for (const Case &c : {Case{0, 966, 20}, Case{1, 1000, 19}, Case{2, M, M}, Case{3, 850, 18}, Case{5, 500, 16}}) {
        SCOPED_TRACE(c.code);
        // Filled with ones so that the missing level of code 2 has to be written by the read and
        // cannot be left from the case before.
        r.man[0] = {1, 1, 1, 1, 1, 1};
        ASSERT_EQ(UPA_read(fd, &r, c.code, &statnum), 0);
        EXPECT_EQ(r.man[0].p, c.p);
        EXPECT_EQ(r.man[0].t, c.t);
    }
    EXPECT_STREQ(r.id, "ABC");
    EXPECT_STREQ(r.area, "NA");
    // The whole-report read obeys num_mant: 4 covers file indices 0 to 3, ending at 700 mb in slot
    // 4. The 500 mb level at index 4 stays out, although the request for code 5 above returned it.
    ASSERT_EQ(UPA_read(fd, &r, UPA_REP_ALL, &statnum), 0);
    EXPECT_EQ(r.man[UPA_SLOT_925].p, M);
    EXPECT_EQ(r.man[UPA_SLOT_925].t, M);
    EXPECT_EQ(r.man[UPA_SLOT_850].p, 850);
    EXPECT_EQ(r.man[UPA_SLOT_500].p, M);  // past the file's count of 4
    EXPECT_EQ(r.man[UPA_SLOT_700].p, 700);
}

// Counts above the record's 25 slots, a 925-less file with 25 levels and a
// negative count stay inside the record.
TEST_F(UpaCdf, CountsAreBoundedByTheRecord)
{
    struct Case {
        const char *name, *pres, *num;
        int numman;
        float last;  // pressure of slot 24
    };
    // In the first case 25 file levels plus the inserted 925 mb slot would make 26. The second
    // claims 40 levels. In the third, -3 counts as none, so slot 24 keeps the 7 put there before
    // the read.
    const Case cases[] = {
        {"full25.nc", "966, 1000, 850, 700, 500", "25", 25, M},
        {"big.nc", "966, 1000, 925, 850, 700", "40", 25, M},
        {"neg.nc", "966, 1000, 925, 850, 700", "-3", 0, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = make_cdl(c.name, c.pres, c.num, true, true);
        if (file.empty()) GTEST_SKIP() << "ncgen (netcdf-bin) not available";
        UPA_info info{};
        const int fd = open_read(file, &info);
        ASSERT_GE(fd, 0);
        UPA_report r;
        UPA_initialize(&r);
        r.man[24].p = 7;
        // An impossible count, so that the 0 expected below must have been set by the read.
        r.numsig = -1;
        int statnum = 0;
        ASSERT_EQ(UPA_read(fd, &r, UPA_REP_ALL, &statnum), 0);
        EXPECT_EQ(r.numman, c.numman);
        EXPECT_EQ(r.man[24].p, c.last);
        EXPECT_EQ(r.numsig, 0);  // no "num_sigt" variable
        UPA_close(fd);
    }
}

// Both files store the longitude 97.5. The one without a version attribute must come back as
// -97.5, the other unchanged.
TEST_F(UpaCdf, OldFilesHaveWestPositiveLongitudesAndNoRegionReadsUN)
{
    const std::string old_file = make_cdl("old.nc", "966", "1", false, false);
    const std::string new_file = make_cdl("new.nc", "966", "1", true, true);
    if (old_file.empty() || new_file.empty()) GTEST_SKIP() << "ncgen (netcdf-bin) not available";
    // Reading new, old, new, old shows that neither the longitude sign nor the region found for
    // one file carries over to the next.
    for (int pass = 0; pass < 2; pass++) {
        for (const std::string *f : {&new_file, &old_file}) {
            SCOPED_TRACE(*f);
            UPA_info info{};
            const int fd = open_read(*f, &info);
            ASSERT_GE(fd, 0);
            EXPECT_STREQ(info.datim, "12Z 5 MAR 2024");
            UPA_report r;
            UPA_initialize(&r);
            int statnum = 0;
            ASSERT_EQ(UPA_read(fd, &r, UPA_REP_HEADER, &statnum), 0);
            EXPECT_EQ(r.lon, f == &old_file ? -97.5f : 97.5f);
            EXPECT_STREQ(r.area, f == &old_file ? "UN" : "NA");
            EXPECT_EQ(r.wmo, 72357);
            UPA_close(fd);
        }
    }
}

// Adds nothing to the fixture; the separate name lets the tests on real data be selected on their
// own.
class UpaCdfReal : public UpaCdf {};

// Each sounding is written twice in each form, its schema is checked with ncdump, and the second
// record is compared with the source field by field.
TEST_F(UpaCdfReal, RealSoundingsWrittenAsBothFormsAndReadBack)
{
    const fs::path dir = fs::path(ZEV_SHARED_DATA) / "sounding";
    if (!fs::exists(dir)) GTEST_SKIP() << "shared sounding data absent: " << dir;
    for (const char *name : {"14061619.OAX", "oun_uwyo.html", "may4_sounding.txt"}) {
        sounding_tables::Table table;
        ASSERT_TRUE(sounding_tables::read_table((dir / name).string(), table)) << name;
        UPA_report source;
        sounding_tables::to_report(table, &source);
        std::snprintf(source.area, sizeof source.area, "US");
        for (int type : {UPA_CDF_STATION, UPA_CDF_REPORT}) {
            SCOPED_TRACE(std::string(name) + " form " + std::to_string(type));
            // The name holds only the form, so the second and third soundings write to a path that
            // already has a file.
            const std::string file = path(std::string("real") + std::to_string(type) + ".nc");
            int t = type;
            int fd = UPA_open(file.c_str(), 1, &t);
            ASSERT_GE(fd, 0);
            UPA_info info{};
            std::snprintf(info.datim, sizeof info.datim, "19Z 16 JUN 2014");
            std::snprintf(info.file, sizeof info.file, "14061619");
            info.cmdline = "test run";
            ASSERT_EQ(UPA_putinfo(fd, &info), 0);
            for (int statnum = 0; statnum < 2; statnum++) ASSERT_EQ(UPA_write(fd, &source, UPA_REP_ALL, &statnum), 0);
            UPA_close(fd);

            // Skipping leaves the test at the first file, so without ncdump nothing is read back
            // either.
            if (!peer::tool("ncdump")) GTEST_SKIP() << "ncdump (netcdf-bin) not available";
            const std::string head = run("ncdump -h " + file + " 2>/dev/null");
            ASSERT_FALSE(head.empty()) << "ncdump -h " << file << " gave nothing";
            // The forms differ in the name of the record dimension, in the case of variable names
            // and in the units of speed; the limits checked are the same for both.
            EXPECT_NE(head.find(type == UPA_CDF_STATION ? "station = UNLIMITED ; // (2 currently)"
                                                        : "report = UNLIMITED ; // (2 currently)"),
                      std::string::npos);
            EXPECT_NE(head.find(type == UPA_CDF_STATION ? "p_man:valid_range = 0.f, 1500.f ;"
                                                        : "P_man:valid_range = 0.f, 1500.f ;"),
                      std::string::npos);
            EXPECT_NE(head.find("num_mant:valid_range = 0, 20 ;"), std::string::npos);
            EXPECT_NE(head.find(type == UPA_CDF_STATION ? "spd_sigw:units = \"knots\" ;"
                                                        : "SPD_sigw:units = \"meters/second\" ;"),
                      std::string::npos);
            for (const char *g : {":title = \"Upper Air Observations\" ;", ":version = \"2.0\" ;",
                                  ":history = \"test run\" ;", ":filetime = \"19Z 16 JUN 2014\" ;",
                                  ":yymmddhh = \"14061619\" ;"})
                EXPECT_NE(head.find(g), std::string::npos) << g;

            fd = open_read(file, &info);
            ASSERT_GE(fd, 0);
            EXPECT_STREQ(info.datim, "19Z 16 JUN 2014");
            UPA_report back;
            UPA_initialize(&back);
            // Record 1 and not 0, so that a read ignoring the record index in its offsets has a
            // chance to show.
            int statnum = 1;
            ASSERT_EQ(UPA_read(fd, &back, UPA_REP_ALL, &statnum), 0);
            // Form 12 converts units both ways and is allowed 1 percent: 50 knots may be off by
            // 0.5. Form 11 stores knots, which leaves just the small absolute term.
            const double tol = type == UPA_CDF_REPORT ? 0.01 : 0;
            EXPECT_STREQ(back.id, source.id);
            EXPECT_STREQ(back.area, "US");
            EXPECT_EQ(back.wmo, source.wmo);
            EXPECT_EQ(back.lat, source.lat);
            EXPECT_EQ(back.lon, source.lon);
            for (int s = 0; s < UPA_MAN_MAX; s++) {
                SCOPED_TRACE(s);
                const UPA_level &a = back.man[s], &b = source.man[s];
                EXPECT_EQ(a.p, b.p);
                EXPECT_EQ(a.h, b.h);
                EXPECT_EQ(a.t, b.t);
                EXPECT_EQ(a.td, b.td);
                EXPECT_EQ(a.dir, b.dir);
                // Missing values need their own exact check. The marker is -9999, so the relative
                // tolerance would become negative and EXPECT_NEAR could not pass.
                if (b.spd == M)
                    EXPECT_EQ(a.spd, M);
                else
                    EXPECT_NEAR(a.spd, b.spd, tol * b.spd + 1e-4);
            }
            // Fatal on a mismatch, because the loop below indexes both arrays by this count.
            ASSERT_EQ(back.numsig, source.numsig);
            for (int i = 0; i < source.numsig; i++) {
                EXPECT_EQ(back.sig[i].p, source.sig[i].p);
                EXPECT_EQ(back.sig[i].t, source.sig[i].t);
                EXPECT_EQ(back.sig[i].td, source.sig[i].td);
            }
            // A source can hold more wind levels than UPA_WND_MAX; the first UPA_WND_MAX of them
            // are what comes back.
            ASSERT_EQ(back.numwnd, std::min(source.numwnd, UPA_WND_MAX));
            for (int i = 0; i < back.numwnd; i++) {
                const UPA_wind_level &a = back.wnd[i], &b = source.wnd[i];
                if (b.h == M)
                    EXPECT_EQ(a.h, M);
                else
                    EXPECT_NEAR(a.h, b.h, tol * std::fabs(b.h) + 1e-3);
                EXPECT_EQ(a.dir, b.dir);
                if (b.spd == M)
                    EXPECT_EQ(a.spd, M);
                else
                    EXPECT_NEAR(a.spd, b.spd, tol * b.spd + 1e-4);
            }
            // Identifier and number only.
            UPA_report idonly;
            // A fresh record, so that the latitude still missing after the read shows that
            // UPA_REP_ID did not fill in the position.
            UPA_initialize(&idonly);
            ASSERT_EQ(UPA_read(fd, &idonly, UPA_REP_ID, &statnum), 0);
            EXPECT_STREQ(idonly.id, source.id);
            EXPECT_EQ(idonly.wmo, source.wmo);
            EXPECT_EQ(idonly.lat, M);
            statnum = 2;
            EXPECT_EQ(UPA_read(fd, &back, UPA_REP_ALL, &statnum), -1);
            UPA_close(fd);
        }
    }
}

}  // namespace
