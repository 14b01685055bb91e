// Station files: the record reader (flags, missing elevation, short and
// malformed records), the one-open-file rule, the look-up of one station,
// the project's station files in etc/ and the converter that makes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "zevcty.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"

namespace fs = std::filesystem;

namespace {

// Takes the text of each message in turn with nothing between them, so tests that compare it whole
// also prove that no other message came. Clear it before each such comparison.
std::string captured;
void capture(M_type, const std::string &text) { captured += text; }

// Reads in binary so that two files can be compared byte for byte. A file that cannot be opened
// gives an empty string.
std::string slurp(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets an empty folder that "file_path" points to, so a file made with write() can be
// named without its folder. Resources, messages and the station reader keep state between calls,
// so they are reset both before and after a test.
class StationFile : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        RES_reset();
        MESS_reset();
        CTY_reset_state();
        captured.clear();
        MESS_set_writer(capture);
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/cty_readXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        RES_put("file_path", dir.c_str());
    }
    void TearDown() override
    {
        CTY_reset_state();
        MESS_set_writer(nullptr);
        MESS_reset();
        RES_reset();
        fs::remove_all(dir);
    }
    std::string write(const char *name, const std::string &text)
    {
        const fs::path p = dir / name;
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // the path is returned. A file of the same name is replaced.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    // Every record of a file: the result of CTY_read and the record.
    static std::vector<std::pair<int, CTY_data>> read_all(const std::string &path)
    {
        std::vector<std::pair<int, CTY_data>> out;
        const int fd = CTY_open(path.c_str(), 0, 1);
        EXPECT_GE(fd, 0) << path;
        // An ASSERT macro cannot be used in a function that returns a value, so a failed open is
        // recorded above and leaves here with no records.
        if (fd < 0) return out;
        // One record serves for each read and is copied after it, so a value left over from the
        // station before would show up in the copy.
        CTY_data city;
        for (int r; (r = CTY_read(fd, &city)) != -1;) {
            out.emplace_back(r, city);
            if (out.size() > 100000) break;  // a reader that never ends
        }
        EXPECT_EQ(CTY_close(fd), 0);
        return out;
    }
};

TEST_F(StationFile, ReadsFieldsFlagsAndShortRecords)
{
    // The result of a read counts the fields filled: name, state, region, call sign, priority with
    // flags, latitude, longitude, elevation, WMO number and station number make 10. NONUM lacks
    // the last and gives 9; SHORT stops after the region and gives 3. Eight lines give seven
    // records, as LONGFLAG yields none.
    const std::string path = write("t.cty",
                                   "DENVER CO US DEN 2* 39.75 -104.87 1611 72565 0\n"
                                   "KEYSTONE CO US KEY *1 39.6 -105.9 9999 72000 7\n"
                                   "ASPEN CO US ASE *0* 39.22 -106.87 2400 72001 3\n"
                                   "NONUM CO US NON 3 40 -105 1500 72002\n"
                                   "NEXT CO US NXT 4 41 -106 1400 72003 5\n"
                                   "LONGFLAG CO US LNG 1*2*3 40 -105 1500 72004 0\n"
                                   "AFTER CO US AFT 6 42 -107 1300 72005 0\n"
                                   "SHORT CO US\n");
    const auto recs = read_all(path);
    ASSERT_EQ(recs.size(), 7u);

    // A star before the priority digit sets mos and one after it sets ua: "2*" gives 2 with ua,
    // "*1" gives 1 with mos, "*0*" gives 0 with both. A flag not set is a blank, not a zero byte.
    struct Want {
        int result;
        const char *name, *id;
        int prior;
        char mos, ua;
        float lat, lon, el;
        int wmo, num;
    } want[] = {
        {10, "DENVER", "DEN", 2, ' ', '*', 39.75f, -104.87f, 1611, 72565, 0},
        {10, "KEYSTONE", "KEY", 1, '*', ' ', 39.6f, -105.9f, -9999, 72000, 7},  // 9999 m is missing
        {10, "ASPEN", "ASE", 0, '*', '*', 39.22f, -106.87f, 2400, 72001, 3},
        {9, "NONUM", "NON", 3, ' ', ' ', 40, -105, 1500, 72002, 0},  // no station number
        {10, "NEXT", "NXT", 4, ' ', ' ', 41, -106, 1400, 72003, 5},  // read whole after it
        // LONGFLAG: the flags token is too long, the line is skipped.
        {10, "AFTER", "AFT", 6, ' ', ' ', 42, -107, 1300, 72005, 0},
        // Cut short: nothing of the station before it is kept.
        {3, "SHORT", "", -9999, ' ', ' ', -9999, -9999, -9999, -9999, 0},
    };
    for (size_t i = 0; i < recs.size(); ++i) {
        const auto &[r, c] = recs[i];
        const Want &w = want[i];
        SCOPED_TRACE(w.name);
        EXPECT_EQ(r, w.result);
        EXPECT_STREQ(c.name, w.name);
        EXPECT_STREQ(c.id, w.id);
        EXPECT_EQ(c.prior, w.prior);
        EXPECT_EQ(c.mos, w.mos);
        EXPECT_EQ(c.ua, w.ua);
        EXPECT_FLOAT_EQ(c.lat, w.lat);
        EXPECT_FLOAT_EQ(c.lon, w.lon);
        EXPECT_FLOAT_EQ(c.el, w.el);
        EXPECT_EQ(c.wmo, w.wmo);
        EXPECT_EQ(c.num, w.num);
    }
    EXPECT_STREQ(recs[0].second.state, "CO");
    EXPECT_STREQ(recs[0].second.region, "US");
    // The whole text is compared, so the short lines NONUM and SHORT must have passed without a
    // message.
    EXPECT_EQ(captured, "CTY_read: Bad station flags '1*2*3' of station LONGFLAG: line skipped\n");
}

TEST_F(StationFile, OneOpenFile)
{
    CTY_data city;
    CTY_info info{};
    // With no file open yet, handle 0 is refused by all four calls.
    EXPECT_EQ(CTY_read(0, &city), -1);
    EXPECT_EQ(CTY_rewind(0), -1);
    EXPECT_EQ(CTY_getinfo(0, &info), -1);
    EXPECT_EQ(CTY_close(0), -1);
    const std::string path = write("t.cty", "DENVER CO US DEN 2* 39.75 -104.87 1611 72565 0\n");
    EXPECT_EQ(CTY_open(path.c_str(), 2, 1), -1);
    EXPECT_EQ(CTY_open((dir / "missing.cty").c_str(), 0, 1), -1);

    // The third argument is handed back as dtype by CTY_getinfo below; 7 is just a value that can
    // be recognised.
    const int fd = CTY_open(path.c_str(), 0, 7);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(CTY_read(fd, &city), 10);
    // The file holds one station, so a second read meets the end, and a 10 after it can only come
    // from a rewind.
    EXPECT_EQ(CTY_read(fd, &city), -1);
    EXPECT_EQ(CTY_getinfo(fd, &info), 0);  // rewinds
    EXPECT_EQ(info.dtype, 7);
    EXPECT_EQ(CTY_read(fd, &city), 10);
    EXPECT_EQ(CTY_rewind(fd), 0);
    EXPECT_EQ(CTY_read(fd, &city), 10);
    EXPECT_STREQ(city.name, "DENVER");

    // Opening another file releases the first one's descriptor.
    auto open_fds = [] {
        // The iterator's own descriptor on the folder is counted too, but equally in both counts,
        // so comparing them is still exact.
        int n = 0;
        for ([[maybe_unused]] const auto &e : fs::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    // Counted while the first file is open. If an open kept the descriptor before it, the 50 opens
    // would leave 50 more.
    const int before = open_fds();
    for (int i = 0; i < 50; ++i) ASSERT_GE(CTY_open(path.c_str(), 0, 1), 0);
    EXPECT_EQ(open_fds(), before);
    // The handle from the first open still closes the file of the last one; a second close then
    // finds nothing open.
    EXPECT_EQ(CTY_close(fd), 0);
    EXPECT_EQ(CTY_close(fd), -1);
}

TEST_F(StationFile, GetFindsByCallSignNameOrWmo)
{
    // The look-ups below pass a null file name and still find these stations, so sao.cty is the
    // name used by default.
    write("sao.cty",
          "DENVER CO US DEN 2* 39.75 -104.87 1611 72565 0\n"
          "BOULDER CO US BOU 3* 40.01 -105.25 1655 72469 0\n");
    // Call signs and names match in either case, but only whole: "DENV" does not find DENVER. The
    // position stays at the 0, 0 set before the call when nothing is found.
    struct Case {
        const char *id;
        int found;
        float lat, lon;
    } cases[] = {
        {"DEN", 1, 39.75f, -104.87f}, {"bou", 1, 40.01f, -105.25f},   {"Denver", 1, 39.75f, -104.87f},
        {"72469", 1, 40.01f, -105.25f}, {"DENV", 0, 0, 0},            {"SLC", 0, 0, 0},
    };
    for (const Case &c : cases) {
        captured.clear();
        float lat = 0, lon = 0;
        EXPECT_EQ(CTY_get_loc(nullptr, c.id, &lat, &lon), c.found) << c.id;
        EXPECT_FLOAT_EQ(lat, c.lat) << c.id;
        EXPECT_FLOAT_EQ(lon, c.lon) << c.id;
        EXPECT_EQ(captured, "Searching the city database file for: " + std::string(c.id) + " ...\n");
        // The file is closed again.
        EXPECT_EQ(CTY_close(0), -1);
    }
    CTY_data d;
    ASSERT_EQ(CTY_get("sao.cty", "den", &d), 1);
    EXPECT_STREQ(d.name, "DENVER");
    EXPECT_EQ(d.wmo, 72565);
}

TEST_F(StationFile, NoFileOrNone)
{
    // Values other than 0 show that a failed look-up leaves the caller's position alone.
    float lat = 1, lon = 2;
    EXPECT_EQ(CTY_get_loc("nowhere.cty", "DEN", &lat, &lon), 0);
    EXPECT_EQ(captured, "CTY_open_file: Database file not found: " + (dir / "nowhere.cty").string() + "\n");
    EXPECT_EQ(lat, 1);
    EXPECT_EQ(lon, 2);

    // "city_file" wins over the name given; "none" means no file at all.
    write("mine.cty", "DENVER CO US DEN 2* 39.75 -104.87 1611 72565 0\n");
    RES_put("city_file", "mine.cty");
    EXPECT_EQ(CTY_get_loc("nowhere.cty", "DEN", &lat, &lon), 1);
    // The word counts in capitals too. Not even the "Searching" line is printed then, as the empty
    // text below shows.
    RES_put("city_file", "NONE");
    captured.clear();
    int num = -1;
    EXPECT_EQ(CTY_open_file("mine.cty", &num), -1);
    EXPECT_EQ(CTY_get_loc("mine.cty", "DEN", &lat, &lon), 0);
    EXPECT_EQ(captured, "");
}

TEST_F(StationFile, SizeEstimateAndPriorityLimit)
{
    // The estimate is the file size over 59 bytes a station, whatever the content, so blanks will
    // do. 5000 stations' worth is held to 4000; 59 * 12 + 30 = 738 bytes is 12.5 stations, rounded
    // down to 12.
    write("big.cty", std::string(59 * 5000, ' '));
    write("small.cty", std::string(59 * 12 + 30, ' '));
    int num = 0;
    EXPECT_GE(CTY_open_file("big.cty", &num), 0);
    EXPECT_EQ(num, 4000);
    EXPECT_GE(CTY_open_file("small.cty", &num), 0);
    EXPECT_EQ(num, 12);

    // 10 is the limit while "stat_prior" is not set.
    EXPECT_EQ(CTY_get_prior(), 10);
    RES_put("stat_prior", "3");
    EXPECT_EQ(CTY_get_prior(), 3);
}

// Damaged files: random bytes, long tokens, a fixture cut at every length.
// The reader must end, never overrun a field or crash.
TEST_F(StationFile, DamagedFilesEndCleanly)
{
    const std::string good = "DENVER CO US DEN 2* 39.75 -104.87 1611 72565 0\n"
                             "KEYSTONE CO US KEY *1 39.6 -105.9 9999 72000 7\n";
    std::vector<std::string> bad;
    // A fixed seed gives the same bytes on each run, so a failing index i can be reproduced.
    std::mt19937 rng(34);
    for (int i = 0; i < 20; ++i) {
        std::string s(2000, '\0');
        for (char &c : s) c = static_cast<char>(rng());
        bad.push_back(s);
    }
    // Tokens far longer than their fields: a name of 5000 characters, then flags of 300 and 100.
    // The second file also ends inside a record, without a newline.
    bad.push_back(std::string(5000, 'x') + " " + std::string(300, '*') + "\n");
    bad.push_back("A B C D " + std::string(100, '*') + "\nA B C D 1");
    // Starts at length 0, so the empty file is among the cases.
    for (size_t n = 0; n < good.size(); ++n) bad.push_back(good.substr(0, n));

    for (size_t i = 0; i < bad.size(); ++i) {
        const std::string path = write("bad.cty", bad[i]);
        for (const auto &[r, c] : read_all(path)) {
            EXPECT_GT(r, 0) << i;
            // These are the longest texts the fields may hold; a longer one would mean a missing
            // end or an overrun.
            EXPECT_LE(std::strlen(c.name), 20u) << i;
            EXPECT_LE(std::strlen(c.state), 2u) << i;
            EXPECT_LE(std::strlen(c.region), 2u) << i;
            EXPECT_LE(std::strlen(c.id), 9u) << i;
        }
        float lat, lon;
        // A name that matches nothing makes the search go through the whole damaged file.
        EXPECT_EQ(CTY_get_loc("bad.cty", "NOSUCH", &lat, &lon), 0) << i;
    }
}

// The project's station files, read as a user's machine reads them.
TEST_F(StationFile, ShippedStationFiles)
{
    // Replaces the temporary folder, so bare names now mean the files in etc/.
    RES_put("file_path", ZEV_ETC_DIR);
    CTY_data d;
    ASSERT_EQ(CTY_get("upa.cty", "72357", &d), 1);
    // rfind with position 0 tests whether the name starts with NORMAN.
    EXPECT_EQ(std::string(d.name).rfind("NORMAN", 0), 0u) << d.name;
    EXPECT_STREQ(d.state, "OK");
    EXPECT_STREQ(d.id, "KOUN");
    EXPECT_EQ(d.ua, '*');

    float lat = 0, lon = 0;
    ASSERT_EQ(CTY_get_loc("sao.cty", "KDEN", &lat, &lon), 1);
    EXPECT_NEAR(lat, 39.85f, 0.01f);
    EXPECT_NEAR(lon, -104.65f, 0.01f);

    // Station-centred domain texts look the station up.
    for (const char *text : {"id:KDEN", "lamb,id:upa.cty:72357,101,71,0.5,0.5"}) {
        Domain dom;
        EXPECT_GT(DOM_decode(text, &dom), 0) << text;
        EXPECT_NEAR(dom.clat, text[0] == 'i' ? 39.85f : 35.25f, 0.01f) << text;
        EXPECT_NEAR(dom.clon, text[0] == 'i' ? -104.65f : -97.47f, 0.01f) << text;
    }

    // Every line is one complete station; upa.cty holds upper-air stations.
    for (const char *name : {"sao.cty", "upa.cty"}) {
        const std::string path = std::string(ZEV_ETC_DIR) + "/" + name;
        const std::string text = slurp(path);
        // Counts newlines, so the last line must end with one as well. A line the reader skips
        // makes the counts differ, and a short one fails the check for 10 fields.
        const auto lines = std::count(text.begin(), text.end(), '\n');
        const auto recs = read_all(path);
        ASSERT_EQ(static_cast<long>(recs.size()), lines) << name;
        for (const auto &[r, c] : recs) {
            ASSERT_EQ(r, 10) << name << " " << c.name;
            EXPECT_TRUE(c.prior >= 0 && c.prior <= 9) << c.name;
            EXPECT_TRUE(c.lat >= -90 && c.lat <= 90 && c.lon >= -180 && c.lon <= 180) << c.name;
            if (std::string(name) == "upa.cty") {
                EXPECT_EQ(c.ua, '*') << c.name;
            }
        }
    }
}

// The converter makes the committed files from the public station table.
TEST_F(StationFile, ConverterRemakesShippedFiles)
{
    const fs::path table = fs::path(ZEV_SHARED_DATA) / "stations" / "stations-extract.txt";
    // The table may be absent on a machine; the test is then skipped and not failed.
    if (!fs::exists(table)) GTEST_SKIP() << "station table not found: " << table;
    const fs::path sao = dir / "sao.cty", upa = dir / "upa.cty";
    const std::string cmd = std::string(ZEV_TOOLS_DIR) + "/stations2cty " + table.string() + " " + sao.string() +
                            " " + upa.string() + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // Compared inside EXPECT_TRUE so that a difference prints the short note and not both files.
    EXPECT_TRUE(slurp(sao) == slurp(std::string(ZEV_ETC_DIR) + "/sao.cty")) << "etc/sao.cty differs";
    EXPECT_TRUE(slurp(upa) == slurp(std::string(ZEV_ETC_DIR) + "/upa.cty")) << "etc/upa.cty differs";

    // A station line with a bad field fails the conversion.
    const fs::path broken = dir / "broken.txt";
    // "16x0" is the bad field. The run above has already shown that the converter starts and
    // succeeds on good input.
    std::ofstream(broken) << "CO DENVER (DIA)     KDEN  DEN   72565  39 51N  104 39W 16x0   X     U     A    0 US\n";
    const std::string bad = std::string(ZEV_TOOLS_DIR) + "/stations2cty " + broken.string() + " " +
                            sao.string() + " " + upa.string() + " 2>/dev/null";
    EXPECT_NE(std::system(bad.c_str()), 0);
}

}  // namespace
