// The write-only sounding forms: the tagged text form (one obs element a
// station) and the binary 850/700/500 mb records.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zevupa.h"
#include "upperair/ua_read_intern.h"

namespace fs = std::filesystem;

namespace {

// Writes small made-up soundings in the tagged and binary forms, then compares the resulting files
// with expected text or decoded bytes. A station from the shared builder goes by way of the
// fixture's write helper through open, header, one write per report and close, and the file's
// contents come back as one string. Tagged output is compared whole, while binary records are cut
// out by size and decoded field by field. The library keeps state between calls, so the fixture
// resets it around each test.
constexpr float M = MISSING_F;

// Binary mode keeps every byte as stored, zero bytes included. A file that cannot be opened gives
// an empty string.
std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The gaps are deliberate: 1000 mb has only a height, 500 mb no dew point and the second wind no
// height, so both forms must show how they treat missing values.
UPA_report station()
{
    UPA_report r;
    UPA_initialize(&r);
    std::snprintf(r.id, sizeof r.id, "OUN");
    r.wmo = 72357;
    r.lat = 35.25f;
    r.lon = -97.5f;
    r.time = 1200;
    r.man[UPA_SLOT_SFC] = {966, 345, 3.6f, -1.2f, 55, 2};
    r.man[UPA_SLOT_1000] = {1000, 110, M, M, M, M};
    r.man[UPA_SLOT_850] = {850, 1457, -10.7f, -12.0f, 275, 105};
    r.man[UPA_SLOT_700] = {700, 3010, 12.6f, 2.6f, 260, 27};
    r.man[UPA_SLOT_500] = {500, 5640, -14.1f, M, 280, 40};
    r.man[UPA_SLOT_7] = {7, 33030, -48.3f, M, M, M};
    r.man[UPA_SLOT_TROP] = {215, 11000, -56.5f, M, 265, 110};
    // The tagged form leaves this temperature and dew point out of its mwnd level, although they
    // are set here.
    r.man[UPA_SLOT_MAXW] = {250, 10510, -50, -60, 265, 123};
    r.numman = 24;
    r.sig[0] = {966, 3.6f, -1.2f};
    r.sig[1] = {85.3f, -60, M};
    r.numsig = 2;
    r.wnd[0] = {1000, 180, 10};
    // Wind heights are in feet; the tagged form gives metres, so 1000 ft becomes 304.8 and is
    // written as 305.
    r.wnd[1] = {M, 200, 20};
    r.numwnd = 2;
    return r;
}

class UpaExchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the template must be a writable array,
        // not a string literal.
        char tmpl[] = "/tmp/zev_upx_XXXXXX";
        dir_ = mkdtemp(tmpl);
        ua_read_intern::reset();
    }
    void TearDown() override
    {
        ua_read_intern::reset();
        fs::remove_all(dir_);
    }
    // Writes `reports` in form `type`; the whole file.
    std::string write(int type, std::vector<UPA_report> &reports, std::vector<int> *statnums = nullptr)
    {
        const std::string file = (dir_ / "out").string();
        int t = type;
        const int fd = UPA_open(file.c_str(), 1, &t);
        EXPECT_GE(fd, 0);
        UPA_info info{};
        std::snprintf(info.datim, sizeof info.datim, "12Z 22 DEC 18");
        // The tagged header repeats the datim text, while the binary label is built from these
        // date fields, so both must be filled.
        DATE_init(&info.date);
        info.date.year = 2018;
        info.date.month = 12;
        info.date.day = 22;
        info.date.hour = 12;
        info.date.min = 0;
        EXPECT_EQ(UPA_putinfo(fd, &info), 0);
        // Declared outside the loop, so a form that leaves the number alone shows the same value
        // after every write.
        int statnum = 0;
        for (UPA_report &r : reports) {
            EXPECT_EQ(UPA_write(fd, &r, UPA_REP_ALL, &statnum), 0);
            if (statnums) statnums->push_back(statnum);
        }
        // The file is read only after the close, so that output still held in a buffer has reached
        // it.
        EXPECT_EQ(UPA_close(fd), 0);
        return read_file(file);
    }

    fs::path dir_;
};

TEST_F(UpaExchange, TaggedStations)
{
    UPA_report bare;
    UPA_initialize(&bare);
    // Holds the characters that need escaping inside a quoted attribute; the expected id has an
    // entity for each.
    std::snprintf(bare.id, sizeof bare.id, "A\"<&>");
    // With both lists empty, the writer has to take the significant level and the wind, at height
    // 0, from this surface level.
    bare.man[UPA_SLOT_SFC] = {1012, M, 20, M, 90, 5};
    std::vector<UPA_report> reports = {station(), bare};
    std::vector<int> statnums;
    EXPECT_EQ(write(UPA_TAGGED, reports, &statnums),
              "<zevupa date=\"12Z 22 DEC 18\">\n"
              "<obs wmo=\"72357\" id=\"OUN\" lat=\"35.25\" lon=\"-97.50\">\n"
              "  <mand_level>\n"
              "    <level type=\"sfc\" pres.mb=\"966\" hght.m=\"345\" temp.C=\"3.6\" dewp.C=\"-1.2\" "
              "wdir.deg=\"55\" wspd.knt=\"2\"/>\n"
              "    <level pres.mb=\"1000\" hght.m=\"110\"/>\n"
              "    <level pres.mb=\"850\" hght.m=\"1457\" temp.C=\"-10.7\" dewp.C=\"-12.0\" wdir.deg=\"275\" "
              "wspd.knt=\"105\"/>\n"
              "    <level pres.mb=\"700\" hght.m=\"3010\" temp.C=\"12.6\" dewp.C=\"2.6\" wdir.deg=\"260\" "
              "wspd.knt=\"27\"/>\n"
              "    <level pres.mb=\"500\" hght.m=\"5640\" temp.C=\"-14.1\" wdir.deg=\"280\" wspd.knt=\"40\"/>\n"
              "    <level pres.mb=\"7\" hght.m=\"33030\" temp.C=\"-48.3\"/>\n"
              "    <level type=\"trop\" pres.mb=\"215\" hght.m=\"11000\" temp.C=\"-56.5\" wdir.deg=\"265\" "
              "wspd.knt=\"110\"/>\n"
              "    <level type=\"mwnd\" pres.mb=\"250\" hght.m=\"10510\" wdir.deg=\"265\" wspd.knt=\"123\"/>\n"
              "  </mand_level>\n"
              "  <sig_level>\n"
              "    <level pres.mb=\"966\" temp.C=\"3.6\" dewp.C=\"-1.2\"/>\n"
              "    <level pres.mb=\"85.3\" temp.C=\"-60.0\"/>\n"
              "  </sig_level>\n"
              "  <wnd_level>\n"
              "    <level hght.m=\"305\" wdir.deg=\"180\" wspd.knt=\"10\"/>\n"
              "    <level hght.m=\"-9999\" wdir.deg=\"200\" wspd.knt=\"20\"/>\n"
              "  </wnd_level>\n"
              "</obs>\n"
              // No position, the surface as the one significant and wind level.
              "<obs wmo=\"-09999\" id=\"A&quot;&lt;&amp;&gt;\">\n"
              "  <mand_level>\n"
              "    <level type=\"sfc\" pres.mb=\"1012\" temp.C=\"20.0\" wdir.deg=\"90\" wspd.knt=\"5\"/>\n"
              "  </mand_level>\n"
              "  <sig_level>\n"
              "    <level pres.mb=\"1012\" temp.C=\"20.0\"/>\n"
              "  </sig_level>\n"
              "  <wnd_level>\n"
              "    <level hght.m=\"0\" wdir.deg=\"90\" wspd.knt=\"5\"/>\n"
              "  </wnd_level>\n"
              "</obs>\n"
              "</zevupa>\n");
    EXPECT_EQ(statnums, (std::vector<int>{1, 2}));
    // The report given received its surface levels.
    EXPECT_EQ(reports[1].numsig, 1);
    EXPECT_EQ(reports[1].sig[0].p, 1012);
    EXPECT_EQ(reports[1].numwnd, 1);
    EXPECT_EQ(reports[1].wnd[0].dir, 90);
}

// Joins two bytes, low one first. The unsigned casts stop a byte of 0x80 or more from spreading
// its sign, and the last cast restores the sign of the whole: F6 FF gives 65526, then -10. Both
// offset and offset + 1 must lie within the string.
int16_t at(const std::string &bytes, size_t offset)
{
    const auto lo = static_cast<uint8_t>(bytes[offset]), hi = static_cast<uint8_t>(bytes[offset + 1]);
    return static_cast<int16_t>(lo | hi << 8);
}

TEST_F(UpaExchange, BinaryRecords)
{
    UPA_report digits;
    UPA_initialize(&digits);
    // An identifier made only of digits leaves the record's identifier field empty, and as wmo is
    // missing the number field holds 99999.
    std::snprintf(digits.id, sizeof digits.id, "72357");
    UPA_report longer = station();
    // Too long for the five-character field, so ABCDE is kept; the number 123 below is padded to
    // 00123.
    std::snprintf(longer.id, sizeof longer.id, "ABCDEFGH");
    longer.wmo = 123;
    std::vector<UPA_report> reports = {station(), digits, longer};
    std::vector<int> statnums;
    swap_setup(1);  // whatever order was set before, the records are little-endian
    const std::string file = write(UPA_BINARY, reports, &statnums);
    const std::string label = "12:00Z XXX DEC 22 2018";
    // The label has 22 characters and no line end, so three records make 22 + 234 = 256 bytes.
    // Being an assertion, it stops the test before a short file is cut into records.
    ASSERT_EQ(file.size(), label.size() + 3 * 78);
    EXPECT_EQ(file.substr(0, label.size()), label);
    EXPECT_EQ(statnums, (std::vector<int>{0, 0, 0}));

    const std::string rec = file.substr(label.size(), 78);
    // The explicit length keeps the zero bytes, and the literal is split because "\0" directly
    // followed by 72 would be read as the one octal escape \072.
    EXPECT_EQ(rec.substr(0, 12), std::string("OUN\0\0" "72357\0\0", 12));
    // Offset, value: latitude and longitude x 100 plus 0.1 toward zero,
    // temperatures plus 0.5 toward zero, heights, directions / 10, speeds,
    // dew-point depressions, tropopause height, 1000-500 mb thickness, time.
    const std::pair<int, int> values[] = {
        {12, 3525}, {14, -9749}, {16, -10}, {18, 0},    {20, 13},    {22, -13},   {24, 0},
        {26, 1457}, {28, 3010},  {30, 5640}, {32, 0},   {40, 0},     {42, 27},    {44, 26},
        {46, 28},   {48, 0},     {50, 105},  {52, 27},  {54, 40},    {56, 0},     {58, 1},
        {60, 10},   {62, 9999},  {64, 11000}, {66, 5530}, {68, 1200}, {70, 0},    {76, 0},
    };
    // For example, longitude -97.5 gives -9750 + 0.1 = -9749.9, cut to -9749; the 850 mb
    // temperature gives -10.7 + 0.5 = -10.2, cut to -10; the thickness is 5640 - 110 = 5530. The
    // 500 mb depression is 9999 for want of a dew point.
    for (const auto &[offset, value] : values) EXPECT_EQ(at(rec, offset), value) << "offset " << offset;

    const std::string none = file.substr(label.size() + 78, 78);
    EXPECT_EQ(none.substr(0, 12), std::string("\0\0\0\0\0" "99999\0\0", 12));
    // Missing values appear as positive 9999, not as the library's own -9999.
    for (int offset : {12, 14, 16, 20, 22, 26, 28, 30, 42, 50, 58, 62, 64, 66, 68})
        EXPECT_EQ(at(none, offset), 9999) << "offset " << offset;
    // These offsets hold 0 in the filled record too, so 0 here does not mark a missing value.
    for (int offset : {18, 24, 32, 48, 56, 70, 76}) EXPECT_EQ(at(none, offset), 0) << "offset " << offset;

    EXPECT_EQ(file.substr(label.size() + 2 * 78, 12), std::string("ABCDE" "00123\0\0", 12));
}

// Values past 16 bits are held at its ends.
TEST_F(UpaExchange, BinaryValuesOutOfRange)
{
    UPA_report r = station();
    r.man[UPA_SLOT_850].h = 1.0e9f;
    r.man[UPA_SLOT_700].h = -40000;
    r.time = 100000;
    std::vector<UPA_report> reports = {r};
    // Skips the 22-character label, so offsets count from the start of the record.
    const std::string rec = write(UPA_BINARY, reports).substr(22);
    EXPECT_EQ(at(rec, 26), 32767);
    EXPECT_EQ(at(rec, 28), -32768);
    // Keeping only the low 16 bits of 100000 would give -31072, and of -40000 would give 25536, so
    // these checks tell holding at the ends from wrapping.
    EXPECT_EQ(at(rec, 68), 32767);
}

}  // namespace
