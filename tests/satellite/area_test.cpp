// The AREA reader: file forms, element sizes, navigation blocks, the
// compressed stream, and files that lie about their sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "area_fixture.h"
#include "zevsat.h"

using namespace areafix;

namespace {

// One read of a file image; frees the area at the end.
struct Read {
    // Nothing is asserted here: a test must check rc itself before it uses the area.
    int rc = 0;
    MC_area area{};
    explicit Read(const Bytes &b)
    {
        // The file is closed and deleted when the constructor ends, so what the tests look at
        // later must already be in memory.
        TempFile t(b);
        FILE *f = std::fopen(t.path.c_str(), "rb");
        rc = SAT_read_AREA(f, &area);
        std::fclose(f);
    }
    // Runs after refused reads too, where the directory may have been kept although there is no
    // image.
    ~Read() { SAT_free_AREA(&area); }
    // Needs a successful read, as it follows both dir and image. The size has no zsiz factor
    // because the reader leaves one byte per element whatever the stored size; the cast makes the
    // product a size_t.
    Bytes image() const
    {
        const MC_area_dir *d = area.dir;
        return Bytes(area.image, area.image + size_t(d->esiz) * d->lsiz);
    }
};

// The message writer and the bit shift are global to the library, so both are set before each test
// and put back after it. Otherwise a test that ends early on an ASSERT would pass its shift on to
// the next one.
class AreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        captured().clear();
        MESS_set_writer(capture);
        SAT_set_bit_shift(0);
    }
    void TearDown() override
    {
        MESS_set_writer(nullptr);
        SAT_set_bit_shift(0);
    }
};

// Gives 1, 8, 15 and so on modulo 256. With an odd step all 256 values occur before one repeats,
// so a shifted or dropped byte shows up in a comparison.
Bytes ramp(size_t n, int step = 7)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * step + 1);
    return b;
}

}  // namespace

TEST_F(AreaTest, NativeOneByteImageIsTheDataBlock)
{
    // With one byte per element, no prefix and no shift, the reader has nothing to convert: the 20
    // stored bytes must come back unchanged.
    Spec s(5, 4);
    s.data = ramp(20);
    Read r(plain(s, false));
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.image(), s.data);
    EXPECT_STREQ(r.area.type, "RECT");
    ASSERT_NE(r.area.nav, nullptr);
    EXPECT_EQ(r.area.navg, nullptr);
    EXPECT_EQ(r.area.dir->ndate, 99123u);
    EXPECT_EQ(r.area.dir->lcor, 100);
    EXPECT_EQ(r.area.dir->navkey, 768u);
    EXPECT_EQ(std::string(r.area.dir->comments, 10), "TEST IMAGE");
    // A successful read prints nothing at all.
    EXPECT_TRUE(captured().empty());
}

TEST_F(AreaTest, SwappedFileGivesTheSameRecord)
{
    for (uint32_t zsiz : {1u, 2u}) {
        Spec s(6, 3, zsiz);
        // Stored as 4294967137, which must come back as the signed -159 after the swap.
        s.w[kEcor] = static_cast<uint32_t>(-159);
        s.w[kStartscan] = 40;
        s.data = ramp(6 * 3 * zsiz, 13);
        Read native(plain(s, false));
        Read swapped(plain(s, true));
        ASSERT_EQ(native.rc, 0);
        ASSERT_EQ(swapped.rc, 0);
        // Compares the whole directory, text words included, so a word swapped wrongly or left out
        // is caught wherever it stands.
        EXPECT_EQ(std::memcmp(native.area.dir, swapped.area.dir, 256), 0);
        // Both files hold the same data bytes, as plain() swaps only the header. For zsiz 2 this
        // means that samples are stored high byte first in either form, and the reader must not
        // swap them along with the directory.
        EXPECT_EQ(native.image(), swapped.image());
        EXPECT_EQ(std::memcmp(native.area.nav, swapped.area.nav, 512), 0);
        EXPECT_EQ(swapped.area.dir->ecor, -159);
        EXPECT_EQ(swapped.area.dir->startscan, 40u);
        // Character words read as written, in both forms.
        EXPECT_EQ(std::string(swapped.area.dir->stype, 4), "VISR");
        EXPECT_EQ(std::string(swapped.area.dir->ctype, 4), "BRIT");
        const auto *nav = reinterpret_cast<const unsigned char *>(swapped.area.nav);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(nav) + 480, 9), "MEMO TEXT");
        // Bytes 20 to 23 are word 5 of the block, which must be in host order by now; memcpy
        // avoids an unaligned or wrongly typed access.
        uint32_t w5;
        std::memcpy(&w5, nav + 20, 4);
        EXPECT_EQ(w5, 1005u);
    }
}

TEST_F(AreaTest, ElementSizesAndBitShifts)
{
    struct Case {
        uint32_t zsiz;
        Bytes sample;
        int shift;
        unsigned char want;
    };
    // A positive shift moves the sample left within its own width, a negative one right, and the
    // top 8 bits are kept. So 0x50 by 2 is 0x140, cut to 0x40, and 0x1234 by 4 is 0x2340, giving
    // 0x23. A shift of 40 is wider than the sample and must give 0.
    const Case cases[] = {
        {1, {0x50}, 0, 0x50},
        {1, {0x50}, 2, 0x40},
        {1, {0x50}, -4, 0x05},
        {1, {0x50}, 40, 0x00},
        {2, {0x12, 0x34}, 0, 0x12},
        {2, {0x12, 0x34}, 4, 0x23},
        {2, {0x03, 0xFF}, 6, 0xFF},   // 10-bit data: the top 8 of 10 bits
        {4, {0x12, 0x34, 0x56, 0x78}, 0, 0x12},
        {4, {0x12, 0x34, 0x56, 0x78}, 4, 0x23},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "zsiz " << c.zsiz << " shift " << c.shift);
        Spec s(3, 2, c.zsiz);
        for (int i = 0; i < 6; ++i) s.data.insert(s.data.end(), c.sample.begin(), c.sample.end());
        // Must come before the read, since the image is stored with the shift already applied.
        SAT_set_bit_shift(c.shift);
        Read r(plain(s, false));
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.image(), Bytes(6, c.want));
    }
}

TEST_F(AreaTest, LinePrefixesAreSkipped)
{
    for (uint32_t zsiz : {1u, 2u}) {
        Spec s(4, 3, zsiz);
        // The prefix counts bytes, not elements: it stays 5 for two-byte samples, which then start
        // at an odd offset in the line.
        s.w[kPrefix] = 5;
        Bytes want;
        for (int row = 0; row < 3; ++row) {
            s.data.insert(s.data.end(), 5, 0xEE);
            for (int e = 0; e < 4; ++e) {
                // Row and column can be read from the value, for example 0x23 for row 2, element
                // 3. The fillers 0xEE and 0x99 never occur among them, so a misplaced read is
                // plain to see.
                unsigned char v = static_cast<unsigned char>(row * 16 + e);
                want.push_back(v);
                s.data.push_back(v);
                if (zsiz == 2) s.data.push_back(0x99);
            }
        }
        Read r(plain(s, true));
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.image(), want);
    }
}

TEST_F(AreaTest, NavigationBlocksByType)
{
    struct Case {
        const char *text;
        size_t bytes;
        const char *type;
        int slot;   // 0 navg, 1 navgv, 2 navps, 3 navtanc, 4 nav, -1 none
    };
    // PS and MSAT share a slot, as do LAMB, MOLL and MERC, so the type text is what tells them
    // apart; it loses its trailing blanks. An unknown type is no error: the image is still read,
    // with an empty type and no block.
    const Case cases[] = {
        {"GOES", 512, "GOES", 0}, {"GVAR", 2560, "GVAR", 1}, {"PS  ", 512, "PS", 2},
        {"MSAT", 512, "MSAT", 2}, {"TANC", 512, "TANC", 3}, {"LAMB", 512, "LAMB", 4},
        {"MOLL", 512, "MOLL", 4}, {"MERC", 512, "MERC", 4},  {"XYZW", 512, "", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Spec s(2, 2);
        s.nav = c.text;
        s.nav_bytes = c.bytes;
        // Puts the data straight after the block, whose length varies: 768 for 512 bytes, 2816 for
        // the 2560 of GVAR.
        s.w[kNavkey] = static_cast<uint32_t>(256 + c.bytes);
        s.data = {1, 2, 3, 4};
        Read r(plain(s, true));
        ASSERT_EQ(r.rc, 0);
        EXPECT_STREQ(r.area.type, c.type);
        const void *slots[] = {r.area.navg, r.area.navgv, r.area.navps, r.area.navtanc, r.area.nav};
        // Checks the empty slots too, so a block stored in two places fails.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(slots[i] != nullptr, i == c.slot) << "slot " << i;
        EXPECT_EQ(r.image(), s.data);
        if (c.slot == 1) {
            // Word 639 is the last of the 640 in a GVAR block. Finding 1639 there shows that the
            // block was read and swapped to its end.
            uint32_t last;
            std::memcpy(&last, reinterpret_cast<const unsigned char *>(r.area.navgv) + 4 * 639, 4);
            EXPECT_EQ(last, 1639u);
        }
    }
}

TEST_F(AreaTest, BadOrShortFilesAreRefused)
{
    // The valid file has 256 + 512 + 12 = 780 bytes, the length that the messages about a short
    // image refer to.
    Spec good(4, 3);
    good.data = ramp(12);
    const Bytes file = plain(good, false);

    struct Case {
        const char *what;
        Bytes bytes;
        const char *message;
        // False where the file ends within the 256 bytes of the directory; later failures leave
        // the directory in the area for the caller to free.
        bool dir_kept;
    };
    // Changes the finished file instead of the Spec, because plain() would pad the file up to a
    // navkey of 1 << 30 and the offset would no longer lie past the end.
    auto with = [&](int word, uint32_t v) {
        Bytes b = file;
        put_word(b, 4 * word, v, host_big());
        return b;
    };
    // The absurd prefix needs 64-bit sums: 768 + 3 x (4294967295 + 4) is 12884902665 bytes, where
    // 32 bits would wrap to a small number that might seem to fit.
    const Case cases[] = {
        {"esiz 0", with(kEsiz, 0), "SAT_read_AREA: Invalid image parameters\n", true},
        {"esiz 100001", with(kEsiz, 100001), "SAT_read_AREA: Invalid image parameters\n", true},
        {"lsiz 0", with(kLsiz, 0), "SAT_read_AREA: Invalid image parameters\n", true},
        {"lsiz 100001", with(kLsiz, 100001), "SAT_read_AREA: Invalid image parameters\n", true},
        {"element size 3", with(kZsiz, 3), "SAT_read_AREA: Element size 3 not supported\n", true},
        {"data offset inside the directory", with(kNavkey, 100), "SAT_read_AREA: Invalid image data offset 100\n", true},
        {"data offset past the end", with(kNavkey, 1u << 30), "SAT_read_AREA: Image data offset 1073741824 beyond end of file\n", true},
        {"absurd prefix", with(kPrefix, 0xFFFFFFFF), "SAT_read_AREA: File too short for its image (780 of 12884902665 bytes)\n", true},
        {"empty file", Bytes(), "SAT_read_AREA: File too short for an AREA directory\n", false},
        {"cut in the directory", Bytes(file.begin(), file.begin() + 200), "SAT_read_AREA: File too short for its directory\n", false},
        {"cut in the block", Bytes(file.begin(), file.begin() + 600), "SAT_read_AREA: File too short for its RECT navigation block\n", true},
        {"cut in the image", Bytes(file.begin(), file.end() - 1), "SAT_read_AREA: File too short for its image (779 of 780 bytes)\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        captured().clear();
        Read r(c.bytes);
        EXPECT_EQ(r.rc, -1);
        // Equality with the joined text means one complaint per file, with no follow-up messages
        // from later steps.
        EXPECT_EQ(all_text(), c.message);
        EXPECT_TRUE(printed(192, c.message));
        EXPECT_EQ(r.area.dir != nullptr, c.dir_kept);
        EXPECT_EQ(r.area.image, nullptr);
    }
}

// A pipe cannot be repositioned and its length is not known beforehand, so the reader has to go
// forward only and finds missing data only when the stream ends. That is why the message differs
// from the one for a short file.
TEST_F(AreaTest, PipeInputIsReadAndItsShortDataRefused)
{
    Spec s(300, 300, 2);
    s.w[kPrefix] = 2;
    // Each of the 300 lines has 2 prefix bytes and 600 bytes of samples, 180600 in all. The cut at
    // 100000 bytes leaves 99232 of them and falls inside the 165th line.
    s.data = ramp(300 * (600 + 2));
    TempFile t(plain(s, true));
    for (bool cut : {false, true}) {
        captured().clear();
        std::string cmd = cut ? "head -c 100000 " + t.path : "cat " + t.path;
        FILE *p = popen(cmd.c_str(), "r");
        MC_area a{};
        int rc = SAT_read_AREA(p, &a);
        pclose(p);
        if (cut) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(all_text(), "SAT_read_AREA: File ends before its last image line\n");
        } else {
            ASSERT_EQ(rc, 0);
            // The first two bytes are prefix, so byte 2 is the high half of the first sample; the
            // high half of the last sample is the last byte but one.
            EXPECT_EQ(a.image[0], s.data[2]);
            EXPECT_EQ(a.image[300 * 300 - 1], s.data[s.data.size() - 2]);
        }
        SAT_free_AREA(&a);
    }
}

// ---- compressed stream ----

namespace {
Read read_stream(uint32_t esiz, uint32_t lsiz, const std::vector<Line> &lines, uint32_t prefix = 0)
{
    Spec s(esiz, lsiz);
    s.w[kPrefix] = prefix;
    // A type the reader does not know, so these tests depend only on the lines and not on a
    // navigation slot.
    s.nav = "XYZW";
    // Returned straight from the constructor call so that it is built in the caller's variable. A
    // second Read holding a copy of the area would call SAT_free_AREA again from its destructor.
    return Read(compressed(s, lines));
}
// A line whose first value is `v` repeated to fill 3 places.
Line flat(uint32_t num, int v) { return Line{num, {0, v >> 4, v & 15, 14}}; }
}  // namespace

TEST_F(AreaTest, CompressedNibbleCodes)
{
    struct Case {
        const char *what;
        std::vector<int> nibbles;
        uint16_t type;
        Bytes want;
    };
    // Code 0 is a literal of two nibbles, 13, 14 and 15 repeat the last value one, two and three
    // times, and 1 to 12 are steps of -6, +6, -5, +5 down to -1, +1. So 0 1 4 13 1 13 gives 0x14,
    // 0x14 again, 0x14 - 6 = 0x0E and 0x0E again. Under line type 6 the nibbles shown would
    // otherwise give 0x50 0x40 0x40 0x40, so the type alone changes the result.
    const Case cases[] = {
        {"literal, repeat, step", {0, 1, 4, 13, 1, 13}, 0, {0x14, 0x14, 0x0E, 0x0E}},
        {"steps of 6 and 5", {0, 8, 0, 1, 2, 3, 4}, 0, {0x80, 0x7A, 0x80, 0x7B}},
        {"steps of 4 and 3", {0, 8, 0, 5, 6, 7, 8}, 0, {0x80, 0x7C, 0x80, 0x7D}},
        {"steps of 2 and 1", {0, 8, 0, 9, 10, 11, 12}, 0, {0x80, 0x7E, 0x80, 0x7F}},
        {"steps wrap modulo 256", {0, 0, 2, 1, 1, 13}, 0, {0x02, 0xFC, 0xF6, 0xF6}},
        {"run of three past the end", {0, 1, 0, 12, 15, 13}, 0, {0x10, 0x11, 0x11, 0x11}},
        {"run of three with one place left", {0, 1, 0, 12, 12, 15}, 0, {0x10, 0x11, 0x12, 0x12}},
        {"line type 6", {0, 5, 0, 0, 4, 0, 13, 13}, 6, {0x40, 0x00, 0x00, 0x00}},
        {"short line", {0, 9, 9, 14}, 0, {0x99, 0x99, 0x99, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Line l{1, c.nibbles, c.type};
        // Several cases hold more codes than the four places need. The second line shows that the
        // surplus neither spills into the next row nor upsets the search for the next record.
        Read r = read_stream(4, 3, {l, flat(2, 0x33)});
        ASSERT_EQ(r.rc, 0);
        Bytes img = r.image();
        EXPECT_EQ(Bytes(img.begin(), img.begin() + 4), c.want);
        EXPECT_EQ(Bytes(img.begin() + 4, img.begin() + 8), Bytes({0x33, 0x33, 0x33, 0}));
    }
}

TEST_F(AreaTest, CompressedLineNumbers)
{
    struct Case {
        const char *what;
        std::vector<Line> lines;
        Bytes rows;   // first value of each row
    };
    Line stray = flat(3, 0x30);
    stray.stray_zero = true;
    const Case cases[] = {
        {"1 2 5: two zero rows", {flat(1, 1), flat(2, 2), flat(5, 5)}, {1, 2, 0, 0, 5, 0, 0, 0}},
        {"3 20: the jump is taken as 3 again", {flat(3, 3), flat(20, 20)}, {0, 0, 3, 20, 0, 0, 0, 0}},
        {"a line numbered lsiz ends the image", {flat(1, 1), flat(8, 8), flat(2, 2)}, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"backwards numbers repeat the last", {flat(4, 4), flat(2, 2), flat(5, 5)}, {0, 0, 0, 4, 2, 5, 0, 0}},
        {"a zero before the pattern hides the line",
         {flat(1, 1), flat(2, 2), stray, flat(4, 4)}, {1, 2, 0, 4, 0, 0, 0, 0}},
        {"more lines than rows", {flat(0, 9), flat(1, 1), flat(2, 2), flat(3, 3), flat(4, 4), flat(5, 5),
                                  flat(6, 6), flat(7, 7), flat(7, 77), flat(7, 78)},
         {9, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The prefix of 2 puts filler between line number and type, so these cases also check that
        // it is skipped.
        Read r = read_stream(3, 8, c.lines, 2);
        ASSERT_EQ(r.rc, 0);
        Bytes img = r.image();
        for (size_t row = 0; row < 8; ++row) EXPECT_EQ(img[row * 3], c.rows[row]) << "row " << row;
    }
}

TEST_F(AreaTest, CompressedStreamEndingEarlyLeavesZeroRows)
{
    std::vector<Line> lines;
    for (uint32_t k = 1; k <= 5; ++k) lines.push_back(flat(k, int(k)));
    Spec s(3, 9);
    s.nav = "XYZW";
    Bytes b = compressed(s, lines);
    // Running out of patterns ends the image without an error: rows 0 to 4 keep their values and
    // the last four stay zero.
    b.insert(b.end(), 2000, 0x55);   // no pattern after the fifth line
    Read r(b);
    ASSERT_EQ(r.rc, 0);
    Bytes img = r.image();
    for (size_t row = 0; row < 9; ++row) EXPECT_EQ(img[row * 3], row < 5 ? row + 1 : 0) << "row " << row;
}

TEST_F(AreaTest, CompressedLinesWiderThanFiveThousand)
{
    const uint32_t esiz = 12000;
    // The literal 1 followed by 11999 steps of +1 makes 12002 nibbles, packed into 6001 bytes, so
    // both bytes of the count field are in use.
    std::vector<int> nib = {0, 0, 1};
    for (uint32_t i = 1; i < esiz; ++i) nib.push_back(12);   // 1, 2, 3, ... modulo 256
    Read r = read_stream(esiz, 3, {Line{1, nib}, Line{2, {0, 7, 7, 15}}});
    ASSERT_EQ(r.rc, 0);
    Bytes img = r.image();
    // A stride of 997 is not a multiple of 256, so the expected values differ from probe to probe.
    for (uint32_t e = 0; e < esiz; e += 997) EXPECT_EQ(img[e], (e + 1) & 0xFF) << e;
    EXPECT_EQ(img[esiz - 1], esiz & 0xFF);
    // The literal and its three repeats fill places 0 to 3 of the second row; the rest of the wide
    // row must be zero, not left over from the first.
    EXPECT_EQ(img[esiz + 3], 0x77);
    EXPECT_EQ(img[esiz + 4], 0);
}

TEST_F(AreaTest, CompressedHeaderWithoutPattern)
{
    Spec s(3, 3);
    Bytes b = compressed(s, {});
    // Drops the first pattern only. The one before the navigation block now stands at byte 2256,
    // and the expected message means that the search must give up before it gets there.
    Bytes no_first(b.begin() + 8, b.end());
    no_first.insert(no_first.begin(), 2000, 0x11);
    Read r1(no_first);
    EXPECT_EQ(r1.rc, -1);
    EXPECT_EQ(all_text(), "SAT_read_AREA: No synchronisation pattern before the directory\n");
    EXPECT_EQ(r1.area.dir, nullptr);

    captured().clear();
    // Keeps the first pattern and the directory, 8 + 256 bytes, and puts filler where the second
    // pattern belongs.
    Bytes no_second(b.begin(), b.begin() + 264);
    no_second.insert(no_second.end(), 1100, 0x11);
    Read r2(no_second);
    EXPECT_EQ(r2.rc, -1);
    EXPECT_EQ(all_text(), "SAT_read_AREA: No synchronisation pattern before the navigation block\n");
}

// Lost lines stay zero, but each line record takes at least 16 bytes and
// stands for at most 11 rows (itself and ten lost before it), and a byte of
// nibble codes gives at most 6 values: a raster far beyond that is refused
// before it is allocated, from a file or a pipe; a stream a little short
// reads with zero rows.
TEST_F(AreaTest, CompressedRasterMustFitTheFile)
{
    // Record k has the value k and goes to row k - 1, which the check of the rows below relies on.
    auto lines = [](uint32_t n) {
        std::vector<Line> v;
        for (uint32_t k = 1; k <= n; ++k) v.push_back(flat(k, int(k)));
        return v;
    };
    struct Case {
        const char *what;
        uint32_t esiz, lsiz, lines;
        // The first figure in a message counts only the line records, 18 bytes each, without the
        // header. The second is the larger of two minima, rounded up: 16 bytes per 11 rows, and
        // one byte per 11 x 6 = 66 values. So 40 rows need 640 / 11, or 59, and 60000 x 30 values
        // need 1800000 / 66, or 27273. Twenty rows need only 30 bytes, and three records have 54.
        const char *message;   // nullptr: read
    };
    // A flat line record is 18 bytes.
    const Case cases[] = {
        {"20 rows from 3 records", 3, 20, 3, nullptr},
        {"40 rows from 3 records", 3, 40, 3, "SAT_read_AREA: File too short for its image (54 of 59 bytes)\n"},
        {"46340 squared from one record", 46340, 46340, 1,
         "SAT_read_AREA: File too short for its image (18 of 32536297 bytes)\n"},
        {"60000 wide rows from one record each", 60000, 30, 30,
         "SAT_read_AREA: File too short for its image (540 of 27273 bytes)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Spec s(c.esiz, c.lsiz);
        s.nav = "XYZW";
        const Bytes file = compressed(s, lines(c.lines));
        TempFile t(file);
        // Both ways must end alike, down to the byte counts in the message, although the length of
        // a pipe is not known in advance.
        for (bool pipe : {false, true}) {
            SCOPED_TRACE(pipe ? "pipe" : "file");
            captured().clear();
            FILE *f = pipe ? popen(("cat " + t.path).c_str(), "r") : std::fopen(t.path.c_str(), "rb");
            ASSERT_NE(f, nullptr);
            MC_area a{};
            const int rc = SAT_read_AREA(f, &a);
            if (pipe) pclose(f);
            else std::fclose(f);
            if (c.message) {
                EXPECT_EQ(rc, -1);
                EXPECT_EQ(all_text(), c.message);
                EXPECT_EQ(a.image, nullptr);
            } else {
                ASSERT_EQ(rc, 0) << all_text();
                for (uint32_t row = 0; row < c.lsiz; ++row)
                    EXPECT_EQ(a.image[row * c.esiz], row < c.lines ? row + 1 : 0) << "row " << row;
            }
            SAT_free_AREA(&a);
        }
    }
}

// A compressed stream from a pipe is read at most as far as its raster
// can use (a line record a row: two pattern searches of 8 x 1024 octets,
// 9 octets of line number, type and count, and at most 3 nibbles a value):
// endless data after a valid stream are refused once past that bound,
// without reading on; the same stream ending there reads.
TEST_F(AreaTest, CompressedPipeReadOnlyAsFarAsItsRasterCanUse)
{
    Spec s(3, 20);
    s.nav = "XYZW";
    std::vector<Line> lines;
    // Stops at 19 because a line numbered lsiz ends the image. The last row stays unfilled, so the
    // reader still has a reason to look for another record after the valid stream.
    for (uint32_t k = 1; k < 20; ++k) lines.push_back(flat(k, int(k)));
    const Bytes stream = compressed(s, lines);
    TempFile t(stream);
    // The same stream read from the file.
    FILE *f = std::fopen(t.path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    MC_area file{};
    ASSERT_EQ(SAT_read_AREA(f, &file), 0) << all_text();
    std::fclose(f);
    // Copied out because the area is freed before the pipes are read.
    const std::vector<unsigned char> want(file.image, file.image + 3 * 20);
    SAT_free_AREA(&file);
    EXPECT_EQ(want[18 * 3], 19);
    // The most: where the data begin (under 1024) + 21 x (16384 + 9 + 7).
    constexpr unsigned long long kMost = 1024ULL + 21ULL * (16384 + 9 + 7);
    // Zeros alone never form the pattern, which needs 0xFF bytes as well. The second cat has no
    // end of its own: it stops when pclose shuts the reading end and its next write fails.
    const std::string endless = "cat " + t.path + "; exec cat /dev/zero";
    for (const std::string &cmd : {"cat " + t.path, endless}) {
        SCOPED_TRACE(cmd);
        captured().clear();
        FILE *p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        MC_area a{};
        const int rc = SAT_read_AREA(p, &a);
        pclose(p);
        if (cmd == endless) {
            EXPECT_EQ(rc, -1);
            const std::string head = "SAT_read_AREA: Stream longer than its image can use (";
            const std::string text = all_text();
            ASSERT_EQ(text.rfind(head, 0), 0u) << text;
            // Reads the digits after the bracket as the reported byte count. The limit comes to
            // 1024 + 21 x 16400 = 345424, so a reader that goes on much further through the zeros
            // fails here.
            EXPECT_LE(std::stoull(text.substr(head.size())), kMost) << text;
            EXPECT_EQ(a.image, nullptr);
        } else {
            ASSERT_EQ(rc, 0) << all_text();
            EXPECT_TRUE(std::equal(want.begin(), want.end(), a.image));
        }
        SAT_free_AREA(&a);
    }
}

TEST_F(AreaTest, BitShiftAppliesToCompressedLines)
{
    SAT_set_bit_shift(2);
    // The literal 0x50 and its two repeats, each shifted left by 2, become 0x140 and keep 0x40.
    // The second row has no record and stays zero.
    Read r = read_stream(3, 2, {Line{1, {0, 5, 0, 14}}});
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.image(), Bytes({0x40, 0x40, 0x40, 0, 0, 0}));
}
