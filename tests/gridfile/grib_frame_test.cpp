// GRIB product framing: wrapper styles, the indicator search, next-product
// offsets, the file date and raw products, on real files and on small
// products built here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gridfile/grd_format.h"
#include "gridfile/grib_intern.h"
#include "grid_fixture.h"

using namespace gridfix;

namespace {

const std::string kShared = ZEV_SHARED_DATA;
const std::string kEra5 = kShared + "/grib1/era5-levels-members.grib";
const std::string kHlya = kShared + "/grib2/HLYA10_KWBC_wmo_heading.grib2";

bool exists(const std::string &p) { return fs::exists(p); }

// An edition 1 product of `size` bytes (at least 36): indicator, a 28-byte
// product definition with the given centre and date octets, filler and
// "7777".  The length octets may claim another size.
std::string ed1_product(size_t size, int year = 24, int month = 3, int centre = 7, long claimed = -1)
{
    // A claimed length of 0 is a real claim, so the default meaning "tell the truth" is -1 and the
    // test is >= 0.
    const long len = claimed >= 0 ? claimed : static_cast<long>(size);
    std::string p = "GRIB";
    // The length goes in as three octets, highest first: 60 becomes 0, 0, 60.
    p += static_cast<char>(len >> 16 & 0xFF);
    p += static_cast<char>(len >> 8 & 0xFF);
    p += static_cast<char>(len & 0xFF);
    p += '\x01';
    // Octets not set below stay 0. Index 2 is the low octet of the section's own three-octet
    // length, 28.
    std::string pds(28, '\0');
    pds[2] = 28;
    pds[3] = 2;               // table version
    pds[4] = static_cast<char>(centre);
    pds[12] = static_cast<char>(year);
    pds[13] = static_cast<char>(month);
    pds[14] = 15;             // day
    pds[15] = 12;             // hour
    p += pds;
    // p holds 36 bytes by now, so a size of 60 gets 20 bytes of filler and 40 gets none. The
    // filler is the letter U, which can match neither "GRIB" nor "7777".
    p += std::string(size - p.size() - 4, '\x55');
    p += "7777";
    return p;
}

// An edition 0 product: "GRIB", a 24-byte product definition (whose fourth
// octet, 0, is what the indicator reads as the edition), filler, "7777".
std::string ed0_product(int centre = 7, int year = 88)
{
    std::string p = "GRIB";
    std::string pds(24, '\0');
    // This 24 is the length of the product definition, yet it sits where edition 1 keeps the
    // length of the whole product. The product is 4 + 24 + 20 + 4 = 52 bytes long, and no octet
    // says so.
    pds[2] = 24;
    pds[4] = static_cast<char>(centre);
    pds[12] = static_cast<char>(year);
    pds[13] = 6;
    pds[14] = 1;
    pds[15] = 0;
    p += pds;
    p += std::string(20, '\x44');
    p += "7777";
    return p;
}

// The stream offset of the current slot.
long tell(int fd) { return std::ftell(GRD_get_gfile(fd)->file); }

std::string heading()
{
    // A heading such as "GRIB01 KXXX 010000" has 18 characters; the 19th byte is for the
    // terminating null.
    char h[19] = {};
    EXPECT_EQ(GRIB_get_WMO_header(0, h), 0);
    return h;
}

// Resets the GRIB decoder before and after each test, because version, indicator and heading are
// kept outside the file slot and would otherwise carry over from one test to the next.
class GribFrame : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        GRIB_reset();
        MESS_set(0, 0xFFF);
    }
    void TearDown() override
    {
        GRIB_reset();
        GridTest::TearDown();
    }
    int open(const std::string &p)
    {
        int type = GRD_GRIB;
        const int fd = GRD_open(p.c_str(), 0, &type);
        EXPECT_GE(fd, 0) << p;
        return fd;
    }
    // The name is the same on each call, so loops call GRD_reset before they open the next file,
    // and a test that needs a second file beside it picks another name.
    int open_bytes(const std::string &bytes) { return open(write("f.grb", bytes)); }
    // Offsets at which the walk GRIB_header, GRIB_next(fd, 1) finds the
    // indicators, until GRIB_header gives something else than 1.
    std::vector<long> walk(int fd, int *last)
    {
        std::vector<long> starts;
        int r;
        // The limit of 1000 ends a walk that stops advancing. r is then still 1, so a caller that
        // expects -1 in last fails instead of hanging.
        while ((r = GRIB_header(fd)) == 1 && starts.size() < 1000) {
            // GRIB_header leaves the stream just past the indicator, which is 16 bytes long in
            // edition 2 and 8 in the earlier ones; taking that off gives the offset of the 'G'.
            starts.push_back(tell(fd) - (GRIB_get_version() == 2 ? 16 : 8));
            // The result is not looked at: a refused product leaves the stream behind its
            // indicator, and the next GRIB_header searches on from there.
            GRIB_next(fd, 1);
        }
        *last = r;
        return starts;
    }
};

// Reference: grib_count era5-levels-members.grib -> 160;
// grib_get -p totalLength,offset -> 14752 each, products every 14760 bytes.
TEST_F(GribFrame, BareProductsWithPaddingAreWalkedOneByOne)
{
    if (!exists(kEra5)) GTEST_SKIP() << "shared data missing: " << kEra5;
    const int fd = open(kEra5);
    ASSERT_EQ(GRIB_header(fd), 1);
    EXPECT_EQ(GRD_get_gfile(fd)->itype, GRIB_WRAP_RAW);
    // A bare product has no heading, so a made-up one is given. It does not follow the product's
    // date: a built product of day 15, hour 12 gets the same text in the size-line test.
    EXPECT_EQ(heading(), "GRIB01 KXXX 010000");
    EXPECT_EQ(GRIB_get_version(), 1);
    EXPECT_EQ(GRIB_get_type(fd), 'B');
    // The next offset is the end of this product, 14752, and not the following indicator at 14760.
    // The 8 bytes of padding are left for the next search to skip.
    EXPECT_EQ(GRIB_next(fd, 0), 14752);
    EXPECT_EQ(tell(fd), 8);   // where = 0 leaves the stream alone

    // The stream stands at 8, past the first indicator; without the rewind the walk would miss
    // that product and count 159.
    GRD_rewind(fd);
    int last = 0;
    const std::vector<long> starts = walk(fd, &last);
    ASSERT_EQ(starts.size(), 160u);
    for (size_t i = 0; i < starts.size(); ++i) ASSERT_EQ(starts[i], static_cast<long>(i) * 14760) << i;
    EXPECT_EQ(last, -1);
    EXPECT_EQ(all_messages(), "");
}

// Reference: grib_get -p editionNumber,totalLength,dataDate,dataTime,discipline,offset
// HLYA10_KWBC_wmo_heading.grib2 -> 2 137806 20140115 0 0 31.
TEST_F(GribFrame, BulletinWithLdmHeading)
{
    if (!exists(kHlya)) GTEST_SKIP() << "shared data missing: " << kHlya;
    const int fd = open(kHlya);
    ASSERT_EQ(GRIB_header(fd), 1);
    EXPECT_EQ(GRD_get_gfile(fd)->itype, GRIB_WRAP_LDM);
    EXPECT_EQ(heading(), "HLYA10 KWBC 150000");
    EXPECT_EQ(GRIB_get_version(), 2);
    EXPECT_EQ(GRIB_dec().discipline, 0);
    // The heading takes 31 bytes and the edition 2 indicator 16, so the stream stands at 47.
    EXPECT_EQ(tell(fd), 31 + 16);
    // The single bulletin fills the file, so its next offset is the file size.
    EXPECT_EQ(GRIB_next(fd, 0), static_cast<int>(fs::file_size(kHlya)));

    GRD_info info{};
    ASSERT_EQ(GRIB_get_info(fd, &info), 0);
    // The slot's grid number follows the edition after GRIB_get_info: 2 here, 1 for edition 1, and
    // 0 or 10 for edition 0 in FirstProductDate.
    EXPECT_EQ(GRD_get_gfile(fd)->grid, 2);
    EXPECT_EQ(info.date.year, 2014);
    EXPECT_EQ(info.date.month, 1);
    EXPECT_EQ(info.date.day, 15);
    EXPECT_EQ(info.date.hour, 0);
    EXPECT_STREQ(info.datim, "0000Z 15 JAN 14");

    GRD_rewind(fd);
    int last = 0;
    EXPECT_EQ(walk(fd, &last).size(), 1u);
    EXPECT_EQ(last, -1);
}

TEST_F(GribFrame, HeadingLineStyle)
{
    const std::string p1 = ed1_product(60), p2 = ed1_product(48);
    const std::string h1 = "\r\r\n\003** ABCD01 EFGH 121200 **\n", h2 = "** WXYZ02 KWBC 130600 **\n";
    const int fd = open_bytes(h1 + p1 + "\n" + h2 + p2 + "\n");
    ASSERT_EQ(GRIB_header(fd), 1);
    EXPECT_EQ(GRD_get_gfile(fd)->itype, GRIB_WRAP_ZEV);
    EXPECT_EQ(heading(), "ABCD01 EFGH 121200");
    // h1 is 29 bytes with its leading control characters, p1 is 60 and the newline 1, so the
    // second heading line starts at 90. The next offset therefore lies past the newline, not at
    // the product's end.
    const long second = static_cast<long>(h1.size() + p1.size() + 1);
    EXPECT_EQ(GRIB_next(fd, 1), second);
    ASSERT_EQ(GRIB_header(fd), 1);
    EXPECT_EQ(heading(), "WXYZ02 KWBC 130600");
    EXPECT_EQ(tell(fd), second + static_cast<long>(h2.size()) + 8);
    GRIB_next(fd, 1);
    EXPECT_EQ(GRIB_header(fd), -1);
}

TEST_F(GribFrame, SizeLineStyleAndItsFailedAttemptOnABareProduct)
{
    const std::string p1 = ed1_product(40), p2 = ed1_product(52), bare = ed1_product(44);
    // The number in the size line counts the bulletin from its \001 to its \003: 31 bytes of
    // heading, 40 of product and 4 of trailer make 75. Neither the size line nor the newline after
    // the bulletin is included.
    const std::string bulletin = std::string("\001\r\r\n001\r\r\nABCD01 EFGH 121200\r\r\n") + p1 + "\r\r\n\003";
    const std::string line = "GRIB: " + std::to_string(bulletin.size()) + "\n";
    const std::string bulletin2 = std::string("\001\r\r\n002\r\r\nIJKL02 MNOP 131200\r\r\n") + p2 + "\r\r\n\003";
    const std::string line2 = "GRIB: " + std::to_string(bulletin2.size()) + "\n";
    const std::string file = line + bulletin + "\n" + line2 + bulletin2 + "\n" + bare;
    const int fd = open_bytes(file);

    ASSERT_EQ(GRIB_header(fd), 1);
    EXPECT_EQ(GRD_get_gfile(fd)->itype, GRIB_WRAP_OLD_ZEV);
    EXPECT_EQ(heading(), "ABCD01 EFGH 121200");
    // 9 bytes of size line, 75 of bulletin and 1 newline give 85. The product itself ends at 80,
    // so the offset comes from the bulletin's size.
    EXPECT_EQ(GRIB_next(fd, 1), static_cast<long>(line.size() + bulletin.size() + 1));
    // Cleared so that the count below covers just the second GRIB_header call.
    messages().clear();
    ASSERT_EQ(GRIB_header(fd), 1);
    EXPECT_EQ(heading(), "IJKL02 MNOP 131200");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].type, 15);
    EXPECT_EQ(messages()[0].text, "old ZEV: 1\n");

    // The bare product: the size-line attempt takes its letters and fails;
    // its indicator is then read whole, not left from the product before.
    const long bare_at = static_cast<long>(file.size() - bare.size());
    EXPECT_EQ(GRIB_next(fd, 1), bare_at);
    messages().clear();
    ASSERT_EQ(GRIB_header(fd), 1);
    EXPECT_EQ(all_messages(), "old ZEV: 0\n");
    EXPECT_EQ(GRD_get_gfile(fd)->itype, GRIB_WRAP_RAW);
    EXPECT_EQ(heading(), "GRIB01 KXXX 010000");
    // Octets are counted from 1, so 7 is the low length octet. A value of 52 here would be the
    // previous product's indicator.
    EXPECT_EQ(GRIB_ind_octet(7), 44);
    EXPECT_EQ(tell(fd), bare_at + 8);
    EXPECT_EQ(GRIB_next(fd, 0), static_cast<long>(file.size()));
}

TEST_F(GribFrame, EditionZeroEndIsFoundByItsEndSection)
{
    // Bare, followed by a bare edition 1 product: the next offset is its 'G',
    // and a walk moving the stream there finds it.
    const std::string e0 = ed0_product(), e1 = ed1_product(40);
    int fd = open_bytes(e0 + e1);
    ASSERT_EQ(GRIB_header(fd), 1);
    // The answer is 52, found through "7777"; taking the three octets after "GRIB" as a length
    // would give 24.
    EXPECT_EQ(GRIB_next(fd, 0), static_cast<long>(e0.size()));
    EXPECT_EQ(GRIB_get_version(), 0);
    // Finding the end means reading ahead, so with where = 0 the stream has to be put back to 8
    // afterwards.
    EXPECT_EQ(tell(fd), 8);
    GRD_rewind(fd);
    int last = 0;
    EXPECT_EQ(walk(fd, &last), (std::vector<long>{0, static_cast<long>(e0.size())}));
    EXPECT_EQ(last, -1);
    GRD_close(fd);

    // Inside a heading-line bulletin closed by ETX: the next offset is just
    // past the ETX.
    const std::string b1 = "** ABCD01 EFGH 121200 **\n" + e0 + "\r\r\n\003";
    const std::string b2 = "** ABCD02 EFGH 121200 **\n" + ed0_product(7, 89) + "\r\r\n\003";
    fd = open(write("b.grb", b1 + b2));
    ASSERT_EQ(GRIB_header(fd), 1);
    // 25 bytes of heading line, 52 of product and 4 of trailer give 81; the second bulletin is as
    // long and ends at 162.
    EXPECT_EQ(GRIB_next(fd, 1), static_cast<long>(b1.size()));
    ASSERT_EQ(GRIB_header(fd), 1);
    EXPECT_EQ(heading(), "ABCD02 EFGH 121200");
    EXPECT_EQ(GRIB_next(fd, 1), static_cast<long>(b1.size() + b2.size()));
    EXPECT_EQ(GRIB_header(fd), -1);
}

// The junk holds beginnings of "GRIB" that break off. In "GGRIB" the byte that breaks the first
// match also starts the real one, so a search that threw it away would miss the product.
TEST_F(GribFrame, SearchFindsEveryIndicatorAtItsFirstByte)
{
    struct Case {
        const char *junk;
        long at;
    } cases[] = {
        {"", 0}, {"xGRIB", 1}, {"GGRIB", 1}, {"B GRIB", 2}, {"GRGRIB", 2}, {"BUFGRIB", 3},
        {"GRI\nGRIB", 4}, {"\x7f\x01\x02junk before the product GRIB", 27},
    };
    for (const Case &c : cases) {
        std::string bytes = c.junk;
        // Takes a closing "GRIB" off the junk, since the product appended next brings its own:
        // "GRGRIB" leaves "GR" and the product starts at 2. The length is tested first because
        // size() - 4 would wrap around on a shorter string.
        bytes.resize(bytes.size() - (bytes.size() >= 4 && bytes.compare(bytes.size() - 4, 4, "GRIB") == 0 ? 4 : 0));
        bytes += ed1_product(40);
        GRD_reset();
        GRIB_reset();
        const int fd = open_bytes(bytes);
        ASSERT_EQ(GRIB_header(fd), 1) << c.junk;
        EXPECT_EQ(tell(fd) - 8, c.at) << c.junk;
        EXPECT_EQ(GRIB_next(fd, 0), c.at + 40) << c.junk;
    }
}

// Year octets below 50 count from 2000 and those from 50 on from 1900, so 49 is 2049, 50 is 1950
// and 105 is 2005. Month 13 comes out as 1 with the year unchanged.
TEST_F(GribFrame, FirstProductDate)
{
    struct Case {
        int year_octet, month_octet, year, month;
    } cases[] = {{49, 3, 2049, 3}, {50, 3, 1950, 3}, {105, 3, 2005, 3}, {0, 12, 2000, 12}, {99, 13, 1999, 1}};
    for (const Case &c : cases) {
        GRD_reset();
        const int fd = open_bytes(ed1_product(80, c.year_octet, c.month_octet));
        ASSERT_EQ(GRIB_header(fd), 1);
        GRD_info info{};
        ASSERT_EQ(GRIB_get_info(fd, &info), 0);
        EXPECT_EQ(info.date.year, c.year) << c.year_octet;
        EXPECT_EQ(info.date.month, c.month) << c.month_octet;
        EXPECT_EQ(info.date.day, 15);
        EXPECT_EQ(info.date.hour, 12);
        EXPECT_EQ(GRD_get_gfile(fd)->grid, 1);
    }

    // Edition 0: the product definition starts right after "GRIB"; an
    // ECMWF product marks the file with grid 10.
    for (int centre : {7, 98}) {
        GRD_reset();
        const int fd = open_bytes(ed0_product(centre, 88) + ed1_product(40));
        ASSERT_EQ(GRIB_header(fd), 1);
        GRD_info info{};
        ASSERT_EQ(GRIB_get_info(fd, &info), 0);
        EXPECT_EQ(info.date.year, 1988);
        EXPECT_EQ(info.date.month, 6);
        EXPECT_EQ(info.date.day, 1);
        // The day is padded with a blank to two places, hence the two spaces before the 1.
        EXPECT_STREQ(info.datim, "0000Z  1 JUN 88");
        EXPECT_EQ(GRD_get_gfile(fd)->grid, centre == 98 ? 10 : 0);
    }
}

TEST_F(GribFrame, ProductSizesThatCannotBeRight)
{
    struct Case {
        long claimed;
        const char *message;
    } cases[] = {
        {0, "Invalid product size: 0\n"},
        {5, "Invalid product size: 5\n"},
    };
    for (const Case &c : cases) {
        GRD_reset();
        messages().clear();
        const int fd = open_bytes(ed1_product(60, 24, 3, 7, c.claimed));
        ASSERT_EQ(GRIB_header(fd), 1);
        // Both claims are smaller than the 8-byte indicator. The result is 0 and the stream stays
        // at 8 although where = 1 asks for a move.
        EXPECT_EQ(GRIB_next(fd, 1), 0);
        EXPECT_EQ(tell(fd), 8);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].type, 192);
        EXPECT_EQ(messages()[0].text, c.message);
        // The walk goes on past it and ends.
        int last = 0;
        // Starts at 8, behind the one indicator, and the rest of the product holds no other, so
        // the walk ends at the end of the file.
        walk(fd, &last);
        EXPECT_EQ(last, -1);
    }
}

TEST_F(GribFrame, RawProductOfTheCurrentRecord)
{
    const std::string p1 = ed1_product(60), p2 = ed1_product(44);
    const std::string b2 = "** ABCD01 EFGH 121200 **\n" + p2 + "\n";
    const int fd = open_bytes("** ABCD01 EFGH 121200 **\n" + p1 + "\n" + b2);
    // The record is chosen by cur_pos, not by the stream. The heading line and the newline after
    // p1 add 26 bytes to its 60, so b2 starts at 86.
    GRD_positions(fd).cur_pos = static_cast<long>(26 + p1.size());
    // A null pointer makes GRIB_get_raw allocate the memory; the caller then owns it and releases
    // it with free.
    unsigned char *data = nullptr;
    int size = 0;
    ASSERT_EQ(GRIB_get_raw(fd, &data, &size), static_cast<int>(b2.size()));
    EXPECT_EQ(size, static_cast<int>(b2.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data), size), b2);
    std::free(data);

    // Into the caller's buffer.
    std::vector<unsigned char> buf(200);
    // A pointer that is not null is used as it is and stays unchanged. The buffer has to hold the
    // whole record, here 86 bytes of the 200.
    unsigned char *mine = buf.data();
    GRD_positions(fd).cur_pos = 0;
    ASSERT_EQ(GRIB_get_raw(fd, &mine, &size), static_cast<int>(26 + p1.size()));
    EXPECT_EQ(mine, buf.data());
    // The raw record begins with its 25-byte heading line, so the indicator is at 25.
    EXPECT_EQ(std::string(buf.begin() + 25, buf.begin() + 29), "GRIB");
}

// A cut product, junk and an empty file: every call fails, none crashes or
// runs on.
TEST_F(GribFrame, DamagedFilesFailEveryCall)
{
    const std::string whole = ed1_product(80);
    // The files break off at different depths: before any indicator, inside it, and inside the
    // product behind it. The explicit count of 37 keeps the zero octets in the string: 31 bytes of
    // heading, "GRIB" and two octets of the length.
    const std::vector<std::string> files = {
        "",
        std::string(300, 'x') + "GRB GRI BUFx 777 GRIDD",
        "GRIB\x00\x00",
        whole.substr(0, 40),
        "** ABCD01 EFGH 121200 **\n",
        std::string("\001\r\r\n001\r\r\nHLYA10 KWBC 150000\r\r\nGRIB\0\0\0\x02", 37),
        "GRIB: 500\n\001\r\r\n001\r\r\nX\r\r\nGRIB\0\0",
        ed0_product().substr(0, 30),
    };
    for (const std::string &bytes : files) {
        GRD_reset();
        GRIB_reset();
        const int fd = open_bytes(bytes);
        int last = 0;
        const std::vector<long> found = walk(fd, &last);
        EXPECT_LE(last, 0);
        GRD_rewind(fd);
        const int h = GRIB_header(fd);
        // Finding an indicator is allowed, as the product cut to 40 bytes still has a whole one.
        // The calls that need the product must then fail, even though its product definition is
        // complete in those 40 bytes.
        EXPECT_LE(h, 1);
        GRD_info info{};
        EXPECT_EQ(GRIB_get_info(fd, &info), -1) << bytes.size();
        GRD_positions(fd).cur_pos = 0;
        unsigned char *data = nullptr;
        int size = 0;
        EXPECT_EQ(GRIB_get_raw(fd, &data, &size), -1) << bytes.size();
        // A failed call leaves the pointer null, so there is nothing to free.
        EXPECT_EQ(data, nullptr);
    }
}

// No file is opened here, so slot 3 is free. GRIB_search answers 0, its "not found", where the
// others give -1, and the version is -1 because no indicator was read since the reset in SetUp.
TEST_F(GribFrame, CallsOnAFreeSlot)
{
    EXPECT_EQ(GRIB_header(3), -1);
    EXPECT_EQ(GRIB_search(3), 0);
    EXPECT_EQ(GRIB_next(3, 1), -1);
    GRD_info info{};
    EXPECT_EQ(GRIB_get_info(3, &info), -1);
    EXPECT_EQ(GRIB_get_version(), -1);
}

}  // namespace
