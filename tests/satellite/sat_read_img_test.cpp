// Package image files in the older text-headed layout (SAT_read).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "area_fixture.h"
#include "zev.h"
#include "zevimg.h"
#include "zevsat.h"
#include "core/mess.h"

using areafix::Bytes;

namespace {

// Builds small image files in memory, has SAT_read read them and checks the image it fills in. A
// file is a text head (the type word with optional letters, a date line, an information line, then
// the domain or size) followed directly by the pixels, one byte each. read() writes both parts to
// a temporary file and passes the open stream on; the tests then compare the image and the
// captured messages. The fixture owns the pixel data of the image and frees it before the next
// read and at the end.
class SatReadImg : public ::testing::Test {
protected:
    void SetUp() override
    {
        MESS_reset();
        areafix::captured().clear();
        MESS_set_writer(areafix::capture);
        image = IMG_report{};
    }
    void TearDown() override
    {
        std::free(image.data);
        MESS_set_writer(nullptr);
        // The compressed case changes the message settings with MESS_set, so they are reset after
        // a test as well as before it.
        MESS_reset();
    }
    // Reads a file of the text `head` followed by `pixels`.
    int read(const std::string &head, const Bytes &pixels)
    {
        std::free(image.data);
        // Cleared so that a failed read leaves no stale pointer to be freed twice, and so that
        // Failures can check for null. The other fields keep the values of the previous read.
        image.data = nullptr;
        Bytes b(head.begin(), head.end());
        b.insert(b.end(), pixels.begin(), pixels.end());
        areafix::TempFile t(b, ".img");
        FILE *f = std::fopen(t.path.c_str(), "rb");
        const int r = SAT_read(f, &image);
        std::fclose(f);
        return r;
    }
    // Call it only after a successful read, when width and height match the data. The cast comes
    // first so that the product is formed in size_t and not in int.
    Bytes pixels() const { return Bytes(image.data, image.data + size_t(image.width) * image.height); }
    IMG_report image{};
};

}  // namespace

TEST_F(SatReadImg, ProjectionWords)
{
    // "ps:60 40 -90 1.5 1.5 3 2" gives projection 1, plon 60, centre 40 and -90, dx 1.5 and a size
    // of 3 x 2. Without ":60" plon is missing; with "none" or no word only the size is given.
    struct Case {
        const char *domain;
        int proj;
        float plon, clat, clon, dx;
        int nx, ny;
    };
    const Case cases[] = {
        {"ps:60 40 -90 1.5 1.5 3 2\n", 1, 60, 40, -90, 1.5f, 3, 2},
        {"PS 40 -90 1.5 1.5 3 2\n", 1, MISSING_F, 40, -90, 1.5f, 3, 2},
        {"ll:-100 35 -95 0.5 0.5 2 3\n", 2, -100, 35, -95, 0.5f, 2, 3},
        {"Sat:-75 0 -75 0.04 0.04 6 1\n", 9, -75, 0, -75, 0.04f, 6, 1},
        {"none 3 2\n", MISSING, MISSING_F, MISSING_F, MISSING_F, MISSING_F, 3, 2},
        {"6 1\n", MISSING, MISSING_F, MISSING_F, MISSING_F, MISSING_F, 6, 1},
    };
    // Six bytes fit every row, since 3 x 2, 2 x 3 and 6 x 1 all make six pixels.
    const Bytes pix = {1, 2, 3, 4, 5, 6};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.domain);
        ASSERT_EQ(read(std::string("ZEVIMG\n1200Z 1 JAN 99\nA test image\n") + c.domain, pix), 0);
        EXPECT_EQ(image.source, 1);
        EXPECT_STREQ(image.datim, "1200Z 1 JAN 99");
        EXPECT_STREQ(image.info, "A test image");
        EXPECT_EQ(image.domain.proj, c.proj);
        EXPECT_FLOAT_EQ(image.domain.plon, c.plon);
        EXPECT_FLOAT_EQ(image.domain.clat, c.clat);
        EXPECT_FLOAT_EQ(image.domain.clon, c.clon);
        EXPECT_FLOAT_EQ(image.domain.dx, c.dx);
        EXPECT_EQ(image.width, c.nx);
        EXPECT_EQ(image.height, c.ny);
        EXPECT_EQ(pixels(), pix);
    }
}

TEST_F(SatReadImg, NumberHeaderWithoutProjection)
{
    // Width and height may also stand on lines of their own.
    ASSERT_EQ(read("ZEVIMG\nd\ni\n640\n480\n", Bytes(640 * 480, 9)), 0);
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.height, 480);
    EXPECT_EQ(image.domain.proj, MISSING);
    EXPECT_EQ(pixels(), Bytes(640 * 480, 9));
}

TEST_F(SatReadImg, DomainTextAndBlock)
{
    // '4': a domain text; 'V': 1024 bytes between the domain and the pixels.
    Bytes body(1024, 0xEE);
    const Bytes pix = {10, 20, 30, 40, 50, 60};
    body.insert(body.end(), pix.begin(), pix.end());
    // With '4' the numbers are latitude, longitude, width, height and dx, and the projection is 1
    // without a word for it. Were the block not skipped, the pixels would come out as 0xEE.
    ASSERT_EQ(read("ZEVIMG4V\nd\ni\n40,-90,3,2,1.5\n", body), 0);
    EXPECT_EQ(image.domain.proj, 1);
    EXPECT_FLOAT_EQ(image.domain.clat, 40);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(pixels(), pix);
    // 'Z' changes nothing.
    ASSERT_EQ(read("ZEVIMGZ4\nd\ni\n40,-90,3,2,1.5\n", pix), 0);
    EXPECT_EQ(pixels(), pix);
}

TEST_F(SatReadImg, PixelsThatLookLikeWhiteSpace)
{
    // The numbers' line ends at its newline; pixel bytes 10, 32 and 9 that
    // follow it are pixels.
    const Bytes pix = {10, 32, 9, 13, 11, 12};
    // All six bytes are white space to the C library, so a scanf format with white space after the
    // last number would swallow them and leave no pixels.
    ASSERT_EQ(read("ZEVIMG\nd\ni\nps 40 -90 1 1 3 2\n", pix), 0);
    EXPECT_EQ(pixels(), pix);
    ASSERT_EQ(read("ZEVIMG\nd\ni\n3 2\n", pix), 0);
    EXPECT_EQ(pixels(), pix);
}

TEST_F(SatReadImg, ShortAndCompressedBodiesLeaveZeros)
{
    // Two of six bytes are there: the read still succeeds and the other four pixels are 0.
    ASSERT_EQ(read("ZEVIMG\nd\ni\n3 2\n", {7, 8}), 0);
    EXPECT_EQ(pixels(), (Bytes{7, 8, 0, 0, 0, 0}));
    MESS_set(1, 0x40000000);
    // The '*' marks a compressed body. Its 12345 bytes are taken in pieces of 10000 and 2345, and
    // the messages checked below show the running total after each.
    ASSERT_EQ(read("ZEVIMG*\nd\ni\n3 2\n", Bytes(12345, 0x77)), 0);
    EXPECT_EQ(pixels(), Bytes(6, 0));
    EXPECT_TRUE(areafix::printed(0x40000000, "Inflate+ 10000 = 10000 0 = 6 0\n"));
    EXPECT_TRUE(areafix::printed(0x40000000, "Inflate+ 2345 = 12345 1 = 6 0\n"));
}

TEST_F(SatReadImg, Failures)
{
    EXPECT_EQ(SAT_read(nullptr, &image), -1);
    // A null stream gives -1 without a message, unlike the failures in the table.
    EXPECT_TRUE(areafix::captured().empty());
    struct Case {
        std::string head;
        const char *message;
    };
    // The size is reported as read, and as 0x0 when its numbers are absent, as after "ps 40 -90".
    // For 100000 x 100000 the product is 10000000000, more than a 32-bit int holds.
    const Case cases[] = {
        {"ZEVRAW\nd\ni\n3 2\n", "SAT_read: Invalid image type\n"},
        {"", "SAT_read: Invalid image type\n"},
        {"ZEVIMG\nd\ni\n-3 2\n", "SAT_read: Invalid image size -3x2\n"},
        {"ZEVIMG\nd\ni\n0 2\n", "SAT_read: Invalid image size 0x2\n"},
        {"ZEVIMG\nd\ni\n100000 100000\n", "SAT_read: Invalid image size 100000x100000\n"},
        {"ZEVIMG\nd\ni\nps 40 -90\n", "SAT_read: Invalid image size 0x0\n"},
        {"ZEVIMG\nd\n", "SAT_read: Invalid image size 0x0\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.head);
        // Several rows expect the same text, so an earlier message must not satisfy a later row.
        areafix::captured().clear();
        EXPECT_EQ(read(c.head, {}), -1);
        EXPECT_EQ(image.data, nullptr);
        EXPECT_TRUE(areafix::printed(192, c.message)) << areafix::all_text();
    }
}
