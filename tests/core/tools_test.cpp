// Line readers, byte order and the float packing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zev.h"

namespace {
// A temporary stream holding `text`.
FILE *stream_of(const std::string &text)
{
    // The readers take a FILE *, so the text goes through a temporary file, which goes away when
    // the caller closes it. Without the rewind the first read would start at the end of the text.
    FILE *f = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}
}  // namespace

TEST(LineReaders, FgetlineGivesLengthsEmptyLinesAndEof)
{
    // The return value is the length without the newline: an empty line gives 0, and the end of
    // the file gives EOF. A loop that stopped at 0 would lose "de".
    FILE *f = stream_of("abc\n\nde\n");
    char buf[161];
    EXPECT_EQ(fgetline(f, buf), 3);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(fgetline(f, buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(fgetline(f, buf), 2);
    EXPECT_STREQ(buf, "de");
    EXPECT_EQ(fgetline(f, buf), EOF);
    std::fclose(f);
}

TEST(LineReaders, LongLinesComeBackInPieces)
{
    FILE *f = stream_of("abcdefg\nxy");
    char buf[8];
    EXPECT_EQ(fgetnline(f, buf, 4), 4);
    EXPECT_STREQ(buf, "abcd");
    // The limit of 4 splits the seven characters as 4 + 3, and the newline after "efg" gives no
    // empty piece before "xy".
    EXPECT_EQ(fgetnline(f, buf, 4), 3);
    EXPECT_STREQ(buf, "efg");
    EXPECT_EQ(fgetnline(f, buf, 4), 2);  // last line without a newline
    EXPECT_STREQ(buf, "xy");
    EXPECT_EQ(fgetnline(f, buf, 4), EOF);
    std::fclose(f);

    // A line of more than 160 characters never overruns fgetline's buffer.
    std::string longline(400, 'x');
    f = stream_of(longline + "\n");
    char big[161];
    // 400 characters come back as 160 + 160 + 80; each full piece fills buf's 161 bytes with its
    // terminator.
    EXPECT_EQ(fgetline(f, big), 160);
    EXPECT_EQ(fgetline(f, big), 160);
    EXPECT_EQ(fgetline(f, big), 80);
    EXPECT_EQ(fgetline(f, big), EOF);
    std::fclose(f);
}

TEST(LineReaders, StringAndRawString)
{
    // The literal is split after \xE9 because a hex escape takes in every hex digit that follows,
    // and 'c' is one.
    FILE *f = stream_of("a\tb\xE9" "c\r\n\nz\n");
    char buf[40];
    // The result is a status, not the length 5. The tab and the byte E9 both come back as blanks,
    // and the carriage return is dropped.
    EXPECT_EQ(fget_rawstring(f, buf, 39), 1);
    EXPECT_STREQ(buf, "a b c");
    EXPECT_EQ(fgetstring(f, buf, 39), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(fgetstring(f, buf, 39), 1);
    EXPECT_EQ(fgetstring(f, buf, 39), EOF);
    std::fclose(f);
}

TEST(LineReaders, SkipLine)
{
    FILE *f = stream_of("first line\nsecond\n");
    EXPECT_EQ(fskipline(f), 0);
    char buf[161];
    EXPECT_EQ(fgetline(f, buf), 6);
    EXPECT_STREQ(buf, "second");
    // After a line reader the newline is still there: nothing is skipped.
    EXPECT_EQ(fskipline(f), 0);
    EXPECT_EQ(fgetline(f, buf), EOF);
    std::fclose(f);
}

TEST(ByteOrder, SetupFlags)
{
    unsigned char b[4] = {1, 2, 3, 4};
    // On this (little-endian) host: data big-endian swaps, little does not.
    swap_setup(1);
    // 0 means the bytes were exchanged, -1 that they were left alone. The mode from swap_setup
    // holds for all later calls until it is set again.
    EXPECT_EQ(swap_long(b), 0);
    EXPECT_EQ(b[0], 4);
    swap_setup(2);
    EXPECT_EQ(swap_long(b), -1);
    EXPECT_EQ(b[0], 4);
    swap_setup(-1);
    EXPECT_EQ(swap_short(b), -1);
    swap_setup(0);
    EXPECT_EQ(swap_short(b), 0);
    // b held 4 3 2 1, and swap_short exchanges just the first two bytes.
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[1], 4);

    unsigned char w[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(swap_shorts(w, 4), 0);
    // The count is in values, not bytes: 4 shorts cover all 8 bytes.
    EXPECT_EQ(std::vector<int>(w, w + 8), (std::vector<int>{2, 1, 4, 3, 6, 5, 8, 7}));
    EXPECT_EQ(swap_longs(w, 2), 0);
    // This starts from the bytes swap_shorts left: 2 1 4 3 reversed is 3 4 1 2.
    EXPECT_EQ(std::vector<int>(w, w + 8), (std::vector<int>{3, 4, 1, 2, 7, 8, 5, 6}));
    unsigned char d[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(swap_double(d), 0);
    EXPECT_EQ(d[0], 8);
}

TEST(ByteOrder, ReadAndWriteSwapped)
{
    // The mode is shared state, so it is set here rather than relied on from another test.
    swap_setup(1);
    FILE *f = std::tmpfile();
    int one = 1;
    EXPECT_EQ(fwrite_long_swap(reinterpret_cast<unsigned char *>(&one), f), 1);
    EXPECT_EQ(static_cast<unsigned>(one), 0x01000000u);  // caller's value stays swapped
    // A stream open for update also needs this repositioning between writing and reading.
    std::rewind(f);
    unsigned char raw[4];
    ASSERT_EQ(std::fread(raw, 1, 4, f), 4u);
    EXPECT_EQ(std::vector<int>(raw, raw + 4), (std::vector<int>{0, 0, 0, 1}));
    std::rewind(f);
    int back = 0;
    EXPECT_EQ(fread_long_swap(reinterpret_cast<unsigned char *>(&back), f), 1);
    EXPECT_EQ(back, 1);
    EXPECT_EQ(fread_long_swap(reinterpret_cast<unsigned char *>(&back), f), 0);
    std::fclose(f);
}

TEST(Numbers, Float2IntPacking)
{
    struct Case {
        float x;
        int code;
    } cases[] = {{0, 0},       {1230, 312}, {55, 155},     {5.5f, 55},  {0.25f, 950}, {0.35f, 950},
                 {0.75f, 950}, {0.5f, 900}, {0.0123f, 823}, {-55, -155}, {1, 10},      {99, 199},
                 {100, 210}};
    // From 1 on, the code is the power of ten times 100 plus the first two digits: 1230 is 1.2
    // times 10^3, so 312, and 100 gives 210. A negative value carries its sign over, as -55 gives
    // -155.
    for (const auto &c : cases) EXPECT_EQ(float2int(c.x), c.code) << c.x;
}

TEST(Numbers, InterpAndSwap)
{
    EXPECT_FLOAT_EQ(linear_interp(5, 0, 10, 100, 200), 150.0f);
    float a = 1, b = 2;
    EXPECT_EQ(fswap(&a, &b), 0);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
}
