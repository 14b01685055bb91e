// The sounding file interface: detection of every form, open and close
// rules, the headers of every form, the header read, rewind, and the real
// netCDF grid files, which must detect as the "report" form and give no
// station.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "zevupa.h"
#include "zevcdf.h"
#include "upperair/ua_read_intern.h"

namespace fs = std::filesystem;

namespace {

// Drives the sounding file interface with small files of known bytes, kept in a temporary
// directory per test. The interface works on one current file held in shared state, and the netCDF
// layer has a current file of its own, so the fixture resets both around each test. A typical test
// opens a file with a form number passed by pointer, puts or gets the header, closes, and compares
// the bytes on disk. The form number goes both ways: UPA_DETECT goes in and the form found comes
// out.
std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    // A file that cannot be opened gives an empty string, so a missing file and an empty one look
    // alike here.
    ss << in.rdbuf();
    return ss.str();
}

Date march_5_2024_12z()
{
    Date d;
    // Comes before the assignments, so that it cannot overwrite the fields set below.
    DATE_init(&d);
    d.year = 2024;
    d.month = 3;
    d.day = 5;
    d.hour = 12;
    d.min = 0;
    d.sec = 0;
    return d;
}

// Gives each test its own directory, so tests may reuse file names without meeting each other's
// files.
class UpaFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the template must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/zev_upa_XXXXXX";
        dir_ = mkdtemp(tmpl);
        ua_read_intern::reset();
        CDF_reset();
    }
    void TearDown() override
    {
        ua_read_intern::reset();
        CDF_reset();
        fs::remove_all(dir_);
    }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }
    std::string write(const std::string &name, const std::string &bytes) const
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the path is handed to a reader. Binary mode keeps "\r\n" as written.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return path(name);
    }
    // An empty netCDF file whose record dimension is `rec_dim`.
    std::string write_cdf(const std::string &name, const char *rec_dim) const
    {
        const std::string p = path(name);
        // EXPECT and not ASSERT, because a fatal gtest assertion can only stand in a function
        // returning void.
        EXPECT_NE(CDF_open(p.c_str(), 1), -1);
        // Length 0 makes this the record dimension. No record is ever written, so its length still
        // reads as 0 later. Dimensions must be defined before CDF_end_def.
        CDF_def_dim(rec_dim, 0);
        CDF_def_dim("mant_level", 25);
        CDF_end_def();
        CDF_close();
        return p;
    }

    fs::path dir_;
};

// One whole file content and the form number UPA_chktype must give for it, -1 where no form fits.
struct DetectCase {
    const char *what;
    const char *content;
    int type;
};

const DetectCase DETECT_CASES[] = {
    {"open-ended lists", "ZEVUPA+\n12Z  5 MAR 24\nSTN1 X X X\n", 4},
    {"magic with one more character", "ZEVUPA+x\n12Z  5 MAR 24\n", 3},
    {"fixed-length lists", "ZEVUPA\n12Z  5 MAR 24\nSTN1 00110\n", 3},
    {"station field with WMO number", "ZEVUPAx\n12Z  5 MAR 24\n", 5},
    {"any other Z word", "Zebra\n", 3},
    {"short older form, count 7 on line 3",
     "12Z  5 MAR 24\nSTN1 00110 15050 99999\n 7 012 15050 850 10050\n", 1},
    {"long older form, 400-mb group on line 3",
     "00Z  5 MAR 24\nSTN1 00110 15050 99999\n40712 15050 99999\n", 2},
    {"count 21 is still the short form", "12Z  5 MAR 24\nSTN1 00110\n21 012\n", 1},
    {"older form without stations", "20Z  5 MAR 24\n", 1},
    {"unknown first word", "hello world\n", -1},
    {"empty file", "", -1},
    {"blank lines only", "  \n\n\t\n", -1},
    {"C word that is not netCDF", "CDF is not here\n", -1},
};

TEST_F(UpaFile, DetectsEveryForm)
{
    int i = 0;
    for (const DetectCase &c : DETECT_CASES) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UPA_chktype(write("d" + std::to_string(i++), c.content).c_str()), c.type);
    }
    EXPECT_EQ(UPA_chktype(write_cdf("station.nc", "station").c_str()), UPA_CDF_STATION);
    EXPECT_EQ(UPA_chktype(write_cdf("report.nc", "report").c_str()), UPA_CDF_REPORT);
    // An absent file and a null path give the same -1 as unknown content, so a caller cannot tell
    // these cases apart by the result.
    EXPECT_EQ(UPA_chktype(path("absent").c_str()), -1);
    EXPECT_EQ(UPA_chktype(nullptr), -1);
}

// Detecting another file leaves the access layer's current file alone, so
// an open netCDF sounding file keeps reading.
TEST_F(UpaFile, DetectionKeepsTheCurrentNetcdfFile)
{
    const std::string other = write_cdf("other.nc", "station");
    const std::string own = write_cdf("own.nc", "report");
    const int fd = CDF_open(own.c_str(), 0);
    ASSERT_NE(fd, -1);
    EXPECT_EQ(UPA_chktype(other.c_str()), UPA_CDF_STATION);
    // A null path with mode -1 opens nothing and returns the id of the current file.
    EXPECT_EQ(CDF_open(nullptr, -1), fd);
    // Only own.nc has a "report" dimension, so a length of 0 shows that the lookup still goes to
    // that file.
    EXPECT_EQ(CDF_get_dim("report"), 0);
    CDF_close();
}

TEST_F(UpaFile, RealNetcdfGridFilesAreReportFormWithoutStations)
{
    const fs::path dir = fs::path(ZEV_SHARED_DATA) / "netcdf";
    const char *names[] = {"GFS_Global_onedeg_20120515_1200.grib2.nc",
                           "GFS_Puerto_Rico_191km_20090729_0000.nc"};
    for (const char *name : names) {
        const fs::path file = dir / name;
        // The skip leaves the whole test, not just this round of the loop.
        if (!fs::exists(file)) GTEST_SKIP() << "shared data file absent: " << file;
        SCOPED_TRACE(name);
        EXPECT_EQ(UPA_chktype(file.c_str()), UPA_CDF_REPORT);
        int type = 0;
        const int fd = UPA_open(file.c_str(), 0, &type);
        ASSERT_NE(fd, -1);
        EXPECT_EQ(type, UPA_CDF_REPORT);
        UPA_info info{};
        // The result has three values: 0 for a label read into info, -1 for a refusal, and 1 here,
        // as for a tagged file opened for reading.
        EXPECT_EQ(UPA_getinfo(fd, &info), 1);
        UPA_report report;
        UPA_initialize(&report);
        int statnum = 0;
        EXPECT_EQ(UPA_read(fd, &report, UPA_REP_ALL, &statnum), -1);
        EXPECT_EQ(UPA_close(fd), 0);
    }
}

TEST_F(UpaFile, OpenRefusals)
{
    const std::string out = path("never.upa");
    int type = UPA_DETECT;
    // A file to be created has no content to detect a form from. The refusal leaves type as it was
    // and creates nothing.
    EXPECT_EQ(UPA_open(out.c_str(), 1, &type), -1);
    EXPECT_EQ(type, UPA_DETECT);
    EXPECT_FALSE(fs::exists(out));

    type = UPA_TEXT;
    EXPECT_EQ(UPA_open(out.c_str(), 2, &type), -1);
    type = 7;
    EXPECT_EQ(UPA_open(out.c_str(), 1, &type), -1);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(UPA_open(out.c_str(), 1, nullptr), -1);

    type = UPA_DETECT;
    EXPECT_EQ(UPA_open(path("absent").c_str(), 0, &type), -1);
    // Unlike the refused write above, a failed detection stores -1 in type, so a caller must set
    // it again before another try.
    EXPECT_EQ(type, -1);
    type = UPA_CDF_STATION;
    EXPECT_EQ(UPA_open(path("absent.nc").c_str(), 0, &type), -1);

    // Nothing is open.
    UPA_info info{};
    UPA_report report;
    int statnum = 0;
    EXPECT_EQ(UPA_close(3), -1);
    EXPECT_EQ(UPA_getinfo(3, &info), -1);
    EXPECT_EQ(UPA_putinfo(3, &info), -1);
    EXPECT_EQ(UPA_rewind(3), -1);
    EXPECT_EQ(UPA_read(3, &report, UPA_REP_ALL, &statnum), -1);
    EXPECT_EQ(UPA_write(3, &report, UPA_REP_ALL, &statnum), -1);
}

// A form number and the exact bytes its header leaves on disk.
struct HeaderCase {
    int type;
    const char *file;  // whole file after UPA_putinfo and UPA_close
};

TEST_F(UpaFile, HeadersOfEveryForm)
{
    const HeaderCase cases[] = {
        {UPA_OLD_SHORT, "12Z  5 MAR 24\n"},
        {UPA_OLD_LONG, "12Z  5 MAR 24\n"},
        {UPA_TEXT, "ZEVUPA\n12Z  5 MAR 24\n"},
        {UPA_TEXT_PLUS, "ZEVUPA+\n12Z  5 MAR 24\n"},
        {UPA_TEXT_X, "ZEVUPAx\n12Z  5 MAR 24\n"},
        {UPA_TAGGED, "<zevupa date=\"12Z  5 MAR 24\">\n</zevupa>\n"},
        {UPA_BINARY, "12:00Z XXX MAR  5 2024"},
    };
    UPA_info info{};
    std::snprintf(info.datim, sizeof info.datim, "12Z  5 MAR 24");
    // The binary header shows minutes and a four-digit year, which the label lacks, so the date is
    // filled in as well as the label.
    info.date = march_5_2024_12z();
    for (const HeaderCase &c : cases) {
        SCOPED_TRACE(c.type);
        const std::string out = path("h" + std::to_string(c.type));
        // UPA_open takes the form through a non-const pointer, so it gets a copy of the table
        // entry.
        int type = c.type;
        const int fd = UPA_open(out.c_str(), 1, &type);
        ASSERT_GE(fd, 0);
        // Sets the byte-swap state anew for each form, so that nothing left by an earlier case
        // reaches the check on the binary form.
        swap_setup(0);
        EXPECT_EQ(UPA_putinfo(fd, &info), 0);
        EXPECT_EQ(UPA_close(fd), 0);
        // Compared only after the close, which flushes the text and adds the "</zevupa>" line of
        // the tagged form.
        EXPECT_EQ(read_file(out), c.file);
        if (c.type == UPA_BINARY) {
            // The records that follow carry little-endian 16-bit values.
            unsigned char v[2] = {1, 2};
            // Exchanged bytes would be {2, 1}; a first byte still 1 means the pair was left in
            // place.
            swap_short(v);
            EXPECT_EQ(v[0], 1);
        }
    }
}

TEST_F(UpaFile, LabelWrittenAndReadBack)
{
    Date d = march_5_2024_12z();
    UPA_info info{};
    DATE_make_label(&d, info.datim);
    const std::string out = path("round.upa");
    int type = UPA_TEXT_PLUS;
    int fd = UPA_open(out.c_str(), 1, &type);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(UPA_putinfo(fd, &info), 0);
    UPA_close(fd);
    EXPECT_EQ(read_file(out), std::string("ZEVUPA+\n") + info.datim + "\n");

    type = UPA_DETECT;
    fd = UPA_open(out.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(type, UPA_TEXT_PLUS);
    UPA_info back{};
    EXPECT_EQ(UPA_getinfo(fd, &back), 0);
    EXPECT_STREQ(back.datim, info.datim);
    // Neither info.date nor back.date was ever set by the test, so these values can only come from
    // parsing the label text in the file.
    EXPECT_EQ(back.date.year, 2024);
    EXPECT_EQ(back.date.month, 3);
    EXPECT_EQ(back.date.day, 5);
    EXPECT_EQ(back.date.hour, 12);
    UPA_close(fd);
}

// A null content and a null datim together mark the long-label case, whose strings are built in
// the loop.
struct LabelCase {
    const char *what;
    const char *content;
    int result;
    const char *datim;
};

TEST_F(UpaFile, HeaderReadOfTextForms)
{
    const std::string long_label(60, 'L');
    // With carriage returns, the form must still be detected and the label must end at "23" with
    // no "\r" kept.
    const LabelCase cases[] = {
        {"fixed-length lists", "ZEVUPA\n12Z  5 MAR 24\nSTN1\n", 0, "12Z  5 MAR 24"},
        {"carriage returns", "ZEVUPA+\r\n00Z 15 JAN 23\r\nSTN1\r\n", 0, "00Z 15 JAN 23"},
        {"older form", "12Z  5 MAR 24\nSTN1 00110\n 7 012\n", 0, "12Z  5 MAR 24"},
        {"label cut to its field", nullptr, 0, nullptr},
        {"no label line", "ZEVUPAx\n", -1, "untouched"},
    };
    int i = 0;
    for (const LabelCase &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string content = c.content ? c.content : "ZEVUPA\n" + long_label + "\nSTN1\n";
        const std::string file = write("l" + std::to_string(i++), content);
        int type = UPA_DETECT;
        const int fd = UPA_open(file.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        UPA_info info{};
        // A marker text: when the label line is missing, the call must return -1 and leave datim
        // alone.
        std::snprintf(info.datim, sizeof info.datim, "untouched");
        EXPECT_EQ(UPA_getinfo(fd, &info), c.result);
        // Of the 60 characters in the long label, the first 39 are kept.
        EXPECT_EQ(std::string(info.datim), c.datim ? c.datim : long_label.substr(0, 39));
        UPA_close(fd);
    }
}

TEST_F(UpaFile, RewindPassesTheHeader)
{
    const std::string file = write("r.upa", "ZEVUPA\n12Z  5 MAR 24\nSTN1 00110\nSTN2\n");
    int type = UPA_DETECT;
    const int fd = UPA_open(file.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    char word[16];
    // Reads "ZEVUPA" and then "12Z" into the same buffer, just to move the stream off its start.
    // The width of 15 leaves room for the terminator in word.
    ASSERT_EQ(std::fscanf(ua_read_intern::state().stream, "%15s %15s", word, word), 2);
    // A made-up station count, so that the 0 expected below must come from the rewind.
    ua_read_intern::state().station = 4;
    EXPECT_EQ(UPA_rewind(fd), 0);
    EXPECT_EQ(ua_read_intern::state().station, 0);
    ASSERT_EQ(std::fscanf(ua_read_intern::state().stream, "%15s", word), 1);
    EXPECT_STREQ(word, "STN1");
    UPA_close(fd);

    // The older form has a one-line header. Skipping two lines, as for the form above, would make
    // the next word "7" instead of "STN1".
    const std::string old = write("r1.upa", "12Z  5 MAR 24\nSTN1 00110\n 7 012\n");
    type = UPA_DETECT;
    const int fd1 = UPA_open(old.c_str(), 0, &type);
    ASSERT_GE(fd1, 0);
    EXPECT_EQ(UPA_rewind(fd1), 0);
    ASSERT_EQ(std::fscanf(ua_read_intern::state().stream, "%15s", word), 1);
    EXPECT_STREQ(word, "STN1");
    UPA_close(fd1);

    type = UPA_BINARY;
    const int bin = UPA_open(path("b.bin").c_str(), 1, &type);
    ASSERT_GE(bin, 0);
    EXPECT_EQ(UPA_rewind(bin), -1);
    UPA_close(bin);
}

// A tagged file is ended only when it was written.
TEST_F(UpaFile, TaggedCloseEndsOnlyAWrittenFile)
{
    const std::string file = write("t.xml", "<zevupa date=\"x\">\n");
    // The form is named outright, so this open does not depend on detection.
    int type = UPA_TAGGED;
    const int fd = UPA_open(file.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    UPA_info info{};
    EXPECT_EQ(UPA_getinfo(fd, &info), 1);
    EXPECT_EQ(UPA_close(fd), 0);
    EXPECT_EQ(read_file(file), "<zevupa date=\"x\">\n");
    // The first close ended the descriptor, so a second one is refused.
    EXPECT_EQ(UPA_close(fd), -1);
}

// Opening a second file ends the first one properly: what was written to
// it is on disk, a tagged file gets its closing line.
TEST_F(UpaFile, SecondOpenClosesTheFirstFile)
{
    UPA_info info{};
    std::snprintf(info.datim, sizeof info.datim, "06Z  1 JUN 25");
    const std::string tagged = path("first.xml"), text = path("second.upa");
    int type = UPA_TAGGED;
    int fd = UPA_open(tagged.c_str(), 1, &type);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(UPA_putinfo(fd, &info), 0);

    type = UPA_TEXT;
    // No UPA_close comes before this: the open itself must end the tagged file, and the old
    // descriptor is not used again.
    fd = UPA_open(text.c_str(), 1, &type);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(read_file(tagged), "<zevupa date=\"06Z  1 JUN 25\">\n</zevupa>\n");
    ASSERT_EQ(UPA_putinfo(fd, &info), 0);

    // Reading the file just written, form detected, sees all of it.
    type = UPA_DETECT;
    // The same path is still open for writing here. The writer must be closed before detection
    // looks at the file, or text still in its buffer would be missed.
    fd = UPA_open(text.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(type, UPA_TEXT);
    EXPECT_EQ(read_file(text), "ZEVUPA\n06Z  1 JUN 25\n");
    UPA_getinfo(fd, &info);
    EXPECT_STREQ(info.datim, "06Z  1 JUN 25");
    UPA_close(fd);

    // An open that then fails has still ended the earlier file.
    const std::string third = path("third.upa");
    type = UPA_TEXT_PLUS;
    fd = UPA_open(third.c_str(), 1, &type);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(UPA_putinfo(fd, &info), 0);
    type = UPA_DETECT;
    EXPECT_EQ(UPA_open(path("absent").c_str(), 0, &type), -1);
    EXPECT_EQ(read_file(third), "ZEVUPA+\n06Z  1 JUN 25\n");
    // The failed open left nothing current, so the descriptor of the third file is no longer valid
    // either.
    EXPECT_EQ(UPA_close(fd), -1);
}

// A stream opened for one direction refuses the other.
TEST_F(UpaFile, StreamsServeTheirOwnDirection)
{
    UPA_info info{};
    std::snprintf(info.datim, sizeof info.datim, "12Z  5 MAR 24");
    const std::string file = path("dir.upa");
    int type = UPA_TEXT_PLUS;
    int fd = UPA_open(file.c_str(), 1, &type);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(UPA_putinfo(fd, &info), 0);
    // Refused calls must also leave the file alone, which the comparison after the close confirms.
    EXPECT_EQ(UPA_getinfo(fd, &info), -1);
    EXPECT_EQ(UPA_rewind(fd), -1);
    UPA_report report;
    int statnum = 0;
    EXPECT_EQ(UPA_read(fd, &report, UPA_REP_ALL, &statnum), -1);
    UPA_close(fd);
    EXPECT_EQ(read_file(file), "ZEVUPA+\n12Z  5 MAR 24\n");

    type = UPA_DETECT;
    fd = UPA_open(file.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    // The mirror case: on a stream opened for reading, both the header write and the station write
    // are refused, and the bytes stay the same.
    EXPECT_EQ(UPA_putinfo(fd, &info), -1);
    EXPECT_EQ(UPA_write(fd, &report, UPA_REP_ALL, &statnum), -1);
    UPA_close(fd);
    EXPECT_EQ(read_file(file), "ZEVUPA+\n12Z  5 MAR 24\n");
}

}  // namespace
