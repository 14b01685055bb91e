// The GRIB bit reader, bitmap reader, number converters and the jump
// detector that cuts damaged fields.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gridfile/grib_bits.h"
#include "gridfile/grib_intern.h"
#include "grid_fixture.h"

using namespace gridfix;

namespace {

class GribBits : public GridTest {
protected:
    int fd = -1;
    void SetUp() override
    {
        GridTest::SetUp();
        GRIB_reset();
    }
    void TearDown() override
    {
        GRIB_reset();
        GridTest::TearDown();
    }
    // Opens `bytes` as a GRIB slot and starts a field of `bits` wide values
    // on it, unscaled.
    FILE *start(const std::string &bytes, int bits)
    {
        int t = GRD_GRIB;
        fd = GRD_open(write("bits.grb", bytes).c_str(), 0, &t);
        EXPECT_GE(fd, 0);
        FILE *f = GRD_get_gfile(fd)->file;
        GRIB_scale() = GRIB_scaling{};
        GRIB_bits_start(f, bits);
        return f;
    }
    std::vector<float> values(int n)
    {
        std::vector<float> v(static_cast<size_t>(n));
        GRIB_bits_values(v.data(), n);
        return v;
    }
};

TEST_F(GribBits, NumberConverters)
{
    struct Case { std::string bytes; float want; } floats[] = {
        {std::string("\x41\x10\x00\x00", 4), 1.0f},
        {std::string("\xC2\x64\x00\x00", 4), -100.0f},
        {std::string("\x42\x64\x00\x00", 4), 100.0f},
        {std::string("\x40\x80\x00\x00", 4), 0.5f},
        {std::string("\x00\xFF\xFF\xFF", 4), 0.0f},   // a first byte of 0 is 0
        {std::string("\x44\xB6\x87\xF4", 4), 46727.953125f},   // ERA5 z reference value
    };
    for (const Case &c : floats)
        EXPECT_EQ(GRIB_flt_conv(reinterpret_cast<const unsigned char *>(c.bytes.data())), c.want)
            << std::hex << int(static_cast<unsigned char>(c.bytes[0]));
    struct Scale { unsigned char b[2]; float want; } scales[] = {
        {{0x00, 0x00}, 1.0f}, {{0x80, 0x03}, 0.125f}, {{0x00, 0x02}, 4.0f}, {{0x80, 0x00}, 1.0f}, {{0x00, 0x0A}, 1024.0f},
    };
    for (const Scale &s : scales) EXPECT_EQ(GRIB_scl_conv(s.b), s.want) << int(s.b[0]) << " " << int(s.b[1]);
}

// Values are taken most significant bit first across byte boundaries; the
// bits left over stay for the next value; the stream's end gives -1.
TEST_F(GribBits, BitReader)
{
    struct Case { std::string bytes; int bits; std::vector<int> want; } cases[] = {
        {"\xAB\xCD\xEF", 12, {0xABC, 0xDEF, -1}},
        {"\x5A", 4, {0x5, 0xA, -1}},
        {"\x5A\xF0", 3, {2, 6, 5, 7, 0, -1}},
        {"\xFF\xFF\xFF\xFE", 31, {0x7FFFFFFF, -1}},
        {std::string("\x12\x34\x56\x78\x9A", 5), 32, {0x12345678, -1}},
        {"", 0, {0, 0, 0}},   // no byte is read for 0 bits
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        start(c.bytes, c.bits);
        std::vector<int> got;
        for (size_t i = 0; i < c.want.size(); ++i) got.push_back(GRIB_bit_read(fd));
        EXPECT_EQ(got, c.want);
        GRD_close(fd);
    }
}

// Scaled values: present points X * 2^E + R times 10^-D; 0 bits give the
// reference value everywhere; a stream ending inside the values leaves the
// rest missing and says so.
TEST_F(GribBits, ScaledValuesAndTruncation)
{
    start("\xAB\xCD\xEF", 12);
    GRIB_scale() = GRIB_scaling{-100.0f, 0.5f, 10.0f};
    const std::vector<float> v = values(3);
    EXPECT_EQ(v[0], (0xABC * 0.5f - 100.0f) * 10.0f);
    EXPECT_EQ(v[1], (0xDEF * 0.5f - 100.0f) * 10.0f);
    EXPECT_EQ(v[2], GRIB_MISSING);
    EXPECT_TRUE(GRIB_bits_truncated());
    EXPECT_EQ(GRIB_bits_value(), GRIB_MISSING);
    GRD_close(fd);

    start("", 0);
    GRIB_scale() = GRIB_scaling{1.5f, 1.0f, 100.0f};
    EXPECT_EQ(values(4), std::vector<float>(4, 150.0f));
    EXPECT_FALSE(GRIB_bits_truncated());
    GRD_close(fd);
}

// A bitmap byte 0xA0 marks points 1 and 3 of its eight present; bits past
// its end read 0; without a bitmap every point is present.  Absent points
// take no packed value.
TEST_F(GribBits, Bitmap)
{
    EXPECT_EQ(GRIB_BMB_read(), 1);
    const std::string map = write("map", "\xA0");
    FILE *m = std::fopen(map.c_str(), "rb");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(GRIB_bitmap_load(m, 1), 1);
    std::fclose(m);
    std::vector<int> bits;
    for (int i = 0; i < 10; ++i) bits.push_back(GRIB_BMB_read());
    EXPECT_EQ(bits, (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0, 0, 0}));

    GRIB_bitmap_rewind();
    start("\x07\x09", 8);
    EXPECT_EQ(values(4), (std::vector<float>{7, GRIB_MISSING, 9, GRIB_MISSING}));
    GRD_close(fd);
    // Rows go on where the row before left the bitmap; a stream that ends
    // inside the values leaves the present points after it missing.
    for (const std::string bytes : {"\x07\x09", "\x07"}) {
        SCOPED_TRACE(bytes.size());
        GRIB_bitmap_rewind();
        start(bytes, 8);
        EXPECT_EQ(values(1), (std::vector<float>{7}));
        EXPECT_EQ(values(3), (std::vector<float>{GRIB_MISSING, bytes.size() > 1 ? 9 : GRIB_MISSING, GRIB_MISSING}));
        EXPECT_EQ(GRIB_bits_truncated(), bytes.size() == 1);
        GRD_close(fd);
    }

    // A bitmap longer than the file holds is no bitmap.
    m = std::fopen(map.c_str(), "rb");
    EXPECT_EQ(GRIB_bitmap_load(m, 5), -1);
    std::fclose(m);
    EXPECT_EQ(GRIB_BMB_read(), 1);
    GRIB_bitmap_release();
    EXPECT_EQ(GRIB_BMB_read(), 1);
}

// With a limit of 2 jumps and 8-bit values (jumps above 128 count), the
// third jump cuts the field: that value and every later one are missing,
// also after a new row.  Jumps of exactly the limit do not count, and the
// first value of a row is not compared with the row before.
TEST_F(GribBits, JumpDetector)
{
    struct Case {
        const char *name;
        int max_bad;
        std::vector<int> rows;   // row lengths
        std::string bytes;
        std::vector<float> want;
    };
    const float M = GRIB_MISSING;
    const Case cases[] = {
        {"third jump", 2, {6}, std::string("\x00\xC8\x00\xC8\x05\x06", 6), {0, 200, 0, M, M, M}},
        {"cut stays for the field", 2, {4, 2}, std::string("\x00\xC8\x00\xC8\x05\x06", 6), {0, 200, 0, M, M, M}},
        {"detector off", 0, {6}, std::string("\x00\xC8\x00\xC8\x05\x06", 6), {0, 200, 0, 200, 5, 6}},
        {"at the limit", 2, {6}, std::string("\x00\x80\x00\x80\x00\x80", 6), {0, 128, 0, 128, 0, 128}},
        {"rows reset the count", 2, {3, 3}, std::string("\x00\xC8\x00\xC8\x00\xC8", 6), {0, 200, 0, 200, 0, 200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GRIB_set_max_bad(c.max_bad);
        start(c.bytes, 8);
        std::vector<float> got;
        for (int n : c.rows) {
            GRIB_bits_new_row();
            const std::vector<float> row = values(n);
            got.insert(got.end(), row.begin(), row.end());
        }
        EXPECT_EQ(got, c.want);
        GRD_close(fd);
        // The next field starts whole.
        start(std::string("\x01\x02", 2), 8);
        EXPECT_EQ(values(2), (std::vector<float>{1, 2}));
        GRD_close(fd);
    }
}

}  // namespace
