// The image record and the package image files: header lines, zlib streams,
// projection words, bad and truncated files.
#include "image_support.h"

#include <zlib.h>

using namespace imgtest;

namespace {

// Offset of the pixels: after the fourth newline.
size_t pixel_offset(const std::vector<unsigned char> &f)
{
    // A header of "ZEVIMGZ", "12Z 3 MAY 2021", "GOES-16 IR" and "250 100" takes 8 + 15 + 11 + 8
    // bytes, newlines counted, so its pixels start at offset 42.
    size_t pos = 0;
    for (int i = 0; i < 4; i++) {
        while (pos < f.size() && f[pos] != '\n') pos++;
        // This step runs even when no newline was found, so a file with fewer than four lines
        // gives an offset past its end. Compare the result with the file size before using it as
        // an index; zlib_streams does so in its loop condition.
        pos++;
    }
    return pos;
}

std::vector<std::string> header_lines(const std::vector<unsigned char> &f)
{
    // The result has four entries even for a short or empty file, with missing lines left empty,
    // so a test can look at entry 3 without checking the count first.
    std::vector<std::string> lines(4);
    size_t pos = 0;
    for (int i = 0; i < 4; i++) {
        while (pos < f.size() && f[pos] != '\n') lines[i].push_back(static_cast<char>(f[pos++]));
        pos++;
    }
    return lines;
}

// Sizes of the inflated output of each complete zlib stream from `pos` on.
std::vector<size_t> zlib_streams(const std::vector<unsigned char> &f, size_t pos, std::vector<unsigned char> *all)
{
    std::vector<size_t> sizes;
    // One stream may inflate to at most 20000 bytes. With Z_FINISH a larger one does not reach
    // Z_STREAM_END and would be listed as 0, so raise this size if the writer's blocks ever grow
    // beyond it.
    std::vector<unsigned char> out(20000);
    while (pos < f.size()) {
        // Inflation stops at the end of one stream, so each following stream needs a fresh state,
        // started where the last one ended.
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK) break;
        zs.next_in = const_cast<unsigned char *>(f.data() + pos);
        zs.avail_in = static_cast<uInt>(f.size() - pos);
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        int rc = inflate(&zs, Z_FINISH);
        size_t produced = zs.total_out, consumed = zs.total_in;
        inflateEnd(&zs);
        // A 0 in the list marks a stream that is damaged, cut short or too large. The walk ends
        // there because the start of the next stream is known only from the bytes a complete
        // stream used.
        if (rc != Z_STREAM_END) {
            sizes.push_back(0);
            break;
        }
        sizes.push_back(produced);
        all->insert(all->end(), out.begin(), out.begin() + static_cast<long>(produced));
        // total_in counts just the compressed bytes that belong to this stream, though avail_in
        // offered the whole rest of the file.
        pos += consumed;
    }
    return sizes;
}

} // namespace

class ZevFiles : public ImageFiles {
protected:
    void SetUp() override
    {
        ImageFiles::SetUp();
        // The wait setting lives outside any record, so it carries over from test to test. It is
        // shortened here, and a test that needs other values sets them again in its body.
        IMG_set_inflate_wait(10, 0.001f);
    }
    void TearDown() override
    {
        // Puts back 10 and 1.0 whatever the test body chose, so that a short wait does not leak
        // into tests that run later in the same program.
        IMG_set_inflate_wait(10, 1.0f);
        ImageFiles::TearDown();
    }
};

TEST_F(ZevFiles, CompressedWritesThreeStreamsAndReadsBack)
{
    Image img;
    // The row length equals the width, so the record has no padding and its 25000 bytes can be
    // compared in one piece with the file and with the record read back.
    make_gray(&img.r, 250, 100, 250);
    std::snprintf(img.r.datim, sizeof img.r.datim, "12Z 3 MAY 2021");
    std::snprintf(img.r.info, sizeof img.r.info, "GOES-16 IR");
    const std::string f = path("a.img");
    // Type 1 gives the signature ZEVIMGZ followed by zlib streams; type 0 gives ZEVIMG followed by
    // the bare pixel bytes.
    ASSERT_EQ(IMG_write(f.c_str(), &img.r, 1), 1);

    auto bytes = read_file(f);
    auto lines = header_lines(bytes);
    EXPECT_EQ(lines[0], "ZEVIMGZ");
    EXPECT_EQ(lines[1], "12Z 3 MAY 2021");
    EXPECT_EQ(lines[2], "GOES-16 IR");
    EXPECT_EQ(lines[3], "250 100");
    std::vector<unsigned char> pixels;
    auto sizes = zlib_streams(bytes, pixel_offset(bytes), &pixels);
    // The pixels are cut into blocks of 10000 bytes, each a zlib stream of its own: 250 x 100 =
    // 25000 gives 10000, 10000 and the remaining 5000. ShortCompressedFileKeepsWhatArrived builds
    // on this split.
    EXPECT_EQ(sizes, (std::vector<size_t>{10000, 10000, 5000}));
    ASSERT_EQ(pixels.size(), 25000u);
    EXPECT_EQ(0, std::memcmp(pixels.data(), img.r.data, 25000));

    Image back;
    ASSERT_EQ(IMG_read(f.c_str(), &back.r, 0), 1);
    EXPECT_EQ(back.r.source, 50);
    EXPECT_EQ(back.r.width, 250);
    EXPECT_EQ(back.r.height, 100);
    EXPECT_EQ(back.r.bytes_line, 250);
    EXPECT_EQ(back.r.depth, 8);
    EXPECT_STREQ(back.r.datim, "12Z 3 MAY 2021");
    EXPECT_STREQ(back.r.info, "GOES-16 IR");
    // No projection was set, so the geometry line holds just the two sizes. The reader still fills
    // nx and ny from them while the projection stays missing.
    EXPECT_EQ(back.r.domain.proj, MISSING);
    EXPECT_EQ(back.r.domain.nx, 250);
    EXPECT_EQ(back.r.domain.ny, 100);
    ASSERT_NE(back.r.data, nullptr);
    EXPECT_EQ(0, std::memcmp(back.r.data, img.r.data, 25000));
    EXPECT_EQ(all_messages(), "");
}

TEST_F(ZevFiles, PlainFileDropsRowPaddingAndReadsBack)
{
    Image img;
    // Rows are 40 bytes apart but only 33 pixels wide, so 7 bytes of each row are padding that
    // must not reach the file: 33 x 7 = 231 bytes are written out of 280 in memory.
    make_gray(&img.r, 33, 7, 40, 5);
    const std::string f = path("p.img");
    ASSERT_EQ(IMG_write(f.c_str(), &img.r, 0), 1);
    auto bytes = read_file(f);
    EXPECT_EQ(header_lines(bytes)[0], "ZEVIMG");
    EXPECT_EQ(bytes.size() - pixel_offset(bytes), 33u * 7u);

    Image back;
    ASSERT_EQ(IMG_read_zev(f.c_str(), &back.r, 0), 1);
    // The loop below steps through the new record 33 bytes a row, so another row length has to
    // stop the test here. The source record keeps its step of 40.
    ASSERT_EQ(back.r.bytes_line, 33);
    for (int y = 0; y < 7; y++)
        EXPECT_EQ(0, std::memcmp(back.r.data + y * 33, img.r.data + y * 40, 33)) << "row " << y;
}

// Every projection id: the header the writer makes, and what is read back.
TEST_F(ZevFiles, ProjectionWordsRoundTrip)
{
    const float M = MISSING_F;
    // The header keeps only part of a projection, so the fields read back can differ from those
    // written. PS with plat 60 and plon -105 becomes "PS:-105.000000" and returns with plat
    // missing; PS with plon -100 and no plat becomes a bare "PS" and returns without plon.
    struct Case {
        int proj;
        float plat, plon, p0, p1, p2;
        const char *line;  // expected geometry line
        int back_proj;     // projection read back
        float bplat, bplon, bp0;
    } cases[] = {
        {2, M, M, M, M, M, "LL 40.000000 -100.000000 0.500000 0.250000 250 100", 2, M, M, M},
        {3, M, M, M, M, M, "ME 40.000000 -100.000000 0.500000 0.250000 250 100", 3, M, M, M},
        {1, M, -100, M, M, M, "PS 40.000000 -100.000000 0.500000 0.250000 250 100", 1, M, M, M},
        {1, 60, -105, M, M, M, "PS:-105.000000 40.000000 -100.000000 0.500000 0.250000 250 100", 1, M, -105, M},
        {4, M, -100, M, M, M, "LC:-100.000000 40.000000 -100.000000 0.500000 0.250000 250 100", 4, M, -100, M},
        {4, 25, -95, 25, 25, 0, "LC:25.000000:-95.000000:25.000000:25.000000:0.000000 40.000000 -100.000000 0.500000 "
                                "0.250000 250 100", 4, 25, -95, 25},
        {4, M, M, M, M, M, "LC 40.000000 -100.000000 0.500000 0.250000 250 100", 4, M, M, M},
        {9, 0, -75, M, M, M, "SAT:0.000000:-75.000000 40.000000 -100.000000 0.500000 0.250000 250 100", 9, 0, -75, M},
        {9, 0, -137, 6.6f, M, M, "SAT:0.000000:-137.000000:6.600000 40.000000 -100.000000 0.500000 0.250000 250 100",
         9, 0, -137, 6.6f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        Image img;
        make_gray(&img.r, 250, 100, 250);
        Domain &d = img.r.domain;
        d.proj = c.proj;
        d.plat = c.plat;
        d.plon = c.plon;
        d.param[0] = c.p0;
        d.param[1] = c.p1;
        d.param[2] = c.p2;
        d.clat = 40;
        d.clon = -100;
        d.dx = 0.5f;
        d.dy = 0.25f;
        d.nx = 250;
        d.ny = 100;
        const std::string f = path("proj.img");
        ASSERT_EQ(IMG_write(f.c_str(), &img.r, 1), 1);
        // The text is checked before the file is read back, so a failure shows whether the writer
        // or the reader changed.
        EXPECT_EQ(header_lines(read_file(f))[3], c.line);
        Image back;
        ASSERT_EQ(IMG_read_zev(f.c_str(), &back.r, 0), 1);
        const Domain &b = back.r.domain;
        EXPECT_EQ(b.proj, c.back_proj);
        EXPECT_FLOAT_EQ(b.plat, c.bplat);
        EXPECT_FLOAT_EQ(b.plon, c.bplon);
        // Only the first of the three parameters is compared after reading. The other two are
        // covered just by the header text, as in the LC case with 25, 25 and 0.
        EXPECT_FLOAT_EQ(b.param[0], c.p0 == M ? M : c.bp0);
        EXPECT_FLOAT_EQ(b.clat, 40);
        EXPECT_FLOAT_EQ(b.clon, -100);
        EXPECT_FLOAT_EQ(b.dx, 0.5f);
        EXPECT_FLOAT_EQ(b.dy, 0.25f);
        EXPECT_EQ(back.r.width, 250);
        EXPECT_EQ(back.r.height, 100);
        EXPECT_EQ(0, std::memcmp(back.r.data, img.r.data, 25000));
    }
    // A domain whose size was never set still gives a readable file.
    Image img;
    make_gray(&img.r, 25, 10, 25);
    // Only the projection is set; nx and ny keep what IMG_init left in them, so the sizes have to
    // come from the image itself.
    img.r.domain.proj = 2;
    const std::string f = path("nosize.img");
    ASSERT_EQ(IMG_write(f.c_str(), &img.r, 0), 1);
    Image back;
    ASSERT_EQ(IMG_read(f.c_str(), &back.r, 0), 1) << all_messages();
    EXPECT_EQ(back.r.domain.proj, 2);
    // The product is checked rather than each side: 25 x 10 must come back as 250 positions.
    EXPECT_EQ(back.r.width * back.r.height, 250);
}

// Projections without a header word keep the image readable; the domain is
// lost but for its size.
TEST_F(ZevFiles, OtherProjectionsWriteWidthAndHeight)
{
    // The list leaves out 1, 2, 3, 4 and 9, the ids that ProjectionWordsRoundTrip expects to have
    // a word. An id that gains a word has to move from here to that table.
    for (int proj : {MISSING, -1, 5, 6, 7, 8, 20, 21, 22, 23, 24, 25, 40, 41, 42, 43, 44, 50, 51, 99}) {
        SCOPED_TRACE(proj);
        Image img;
        make_gray(&img.r, 250, 100, 250);
        img.r.domain.proj = proj;
        // A centre latitude is set so that the domain is not empty, yet the geometry line must
        // still hold nothing but the two sizes.
        img.r.domain.clat = 45;
        img.r.domain.nx = 250;
        img.r.domain.ny = 100;
        const std::string f = path("other.img");
        ASSERT_EQ(IMG_write(f.c_str(), &img.r, 0), 1);
        EXPECT_EQ(header_lines(read_file(f))[3], "250 100");
        Image back;
        ASSERT_EQ(IMG_read(f.c_str(), &back.r, 0), 1);
        EXPECT_EQ(back.r.domain.proj, MISSING);
        EXPECT_EQ(back.r.domain.nx, 250);
        EXPECT_EQ(back.r.domain.ny, 100);
        EXPECT_EQ(0, std::memcmp(back.r.data, img.r.data, 25000));
    }
}

// Images that are not one byte a pixel become one byte a position, also
// when compressed.
TEST_F(ZevFiles, DeepAndShallowPixelsBecomeOneByte)
{
    // With 32 bits the pixel 30, 60, 90 gives 60, which is both its middle byte and its mean, and
    // the filler byte 9 must not count. With 24 and 16 bits the low-order byte is kept: 1, 2, 3
    // gives 3 high byte first and 1 low byte first. Four-bit pixels take the high half first, 0xA5
    // giving 0xA then 0x5, while one-bit pixels start at the lowest bit, 0x02 giving 0 then 1.
    struct Case {
        const char *name;
        int depth, bits_pixel, bytes_line, order, num_colors;
        std::vector<unsigned char> row;       // one stored row
        std::vector<unsigned char> expected;  // bytes written for it
    } cases[] = {
        {"32 high first", 24, 32, 8, 1, 0, {9, 30, 60, 90, 0, 255, 255, 255}, {60, 255}},
        {"32 low first", 24, 32, 8, 0, 0, {30, 60, 90, 9, 255, 255, 255, 0}, {60, 255}},
        {"24 high first", 24, 24, 6, 1, 0, {1, 2, 3, 4, 5, 6}, {3, 6}},
        {"24 low first", 24, 24, 6, 0, 0, {1, 2, 3, 4, 5, 6}, {1, 4}},
        {"16 high first", 16, 16, 4, 1, 0, {1, 2, 3, 4}, {2, 4}},
        {"16 low first", 16, 16, 4, 0, 0, {1, 2, 3, 4}, {1, 3}},
        {"8 with colours", 8, 8, 2, 1, 4, {3, 1}, {3, 1}},
        {"4 bits", 4, 4, 1, 1, 16, {0xA5}, {0xA, 0x5}},
        {"1 bit", 1, 1, 1, 1, 2, {0x02}, {0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both file types must hold the same reduced bytes, since the conversion to one byte comes
        // before any compression.
        for (int type : {0, 1}) {
            Image img;
            img.r.width = 2;
            img.r.height = 3;
            img.r.depth = c.depth;
            img.r.bits_pixel = c.bits_pixel;
            img.r.bytes_line = c.bytes_line;
            img.r.byte_order = c.order;
            img.r.num_colors = c.num_colors;
            // The buffer comes from malloc because the record owns it from here on and the
            // destructor of Image hands it to IMG_free.
            img.r.data = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(c.bytes_line) * 3));
            for (int y = 0; y < 3; y++) std::memcpy(img.r.data + y * c.bytes_line, c.row.data(), c.row.size());
            const std::string f = path("deep.img");
            ASSERT_EQ(IMG_write(f.c_str(), &img.r, type), 1);
            Image back;
            ASSERT_EQ(IMG_read(f.c_str(), &back.r, 0), 1) << all_messages();
            // The checks below index two bytes a row, so a wrong width must end the test first.
            ASSERT_EQ(back.r.width, 2);
            for (int y = 0; y < 3; y++) {
                EXPECT_EQ(back.r.data[y * 2], c.expected[0]);
                EXPECT_EQ(back.r.data[y * 2 + 1], c.expected[1]);
            }
        }
    }
}

TEST_F(ZevFiles, RefusedFilesSayWhy)
{
    const std::string f = path("bad.img");
    // The signature has to stand on the first line; here it comes second, after a line of other
    // text.
    write_text(f, "** x\nZEVIMG\n\n\n10 10\n");
    Image img;
    EXPECT_EQ(IMG_read(f.c_str(), &img.r, 0), 0);
    EXPECT_TRUE(said("IMG_read_zev: Invalid image type\n"));
    EXPECT_EQ(img.r.data, nullptr);

    messages().clear();
    const std::string missing = path("nothing.img");
    // IMG_read reports failure as 0, whereas IMG_read_zev returns -1 for the same missing file.
    // The messages differ too, and comparing the whole text proves that only one of them is given.
    EXPECT_EQ(IMG_read(missing.c_str(), &img.r, 0), 0);
    EXPECT_EQ(all_messages(), "IMG_read: Unable to open image file: " + missing + "\n");

    messages().clear();
    EXPECT_EQ(IMG_read_zev(missing.c_str(), &img.r, 0), -1);
    EXPECT_EQ(all_messages(), "Unable to open: " + missing + "\n");

    // Sizes that are not positive, overflow or are absurd; a header that ends.
    for (const char *geom : {"0 100", "-5 10", "100 -1", "70000 70000", "2147483647 2147483647", "LL 1 2 3 4 0 9",
                             "XX 1 2 3 4 99999999 99999999", "abc", ""}) {
        SCOPED_TRACE(geom);
        messages().clear();
        write_text(f, std::string("ZEVIMG\ndate\ninfo\n") + geom + "\n");
        // The size is refused before any pixels are stored. 70000 x 70000 is 4.9 billion, more
        // than a 32-bit int can hold, although each side alone looks reasonable.
        EXPECT_EQ(IMG_read_zev(f.c_str(), &img.r, 0), -1);
        EXPECT_TRUE(said("IMG_read_zev: Invalid image size:")) << all_messages();
        EXPECT_EQ(img.r.data, nullptr);
    }
    messages().clear();
    write_text(f, "ZEVIMG\ndate");
    EXPECT_EQ(IMG_read(f.c_str(), &img.r, 0), 0);
    // The file ends inside its second line, so no geometry is ever read and the sizes are reported
    // as 0x0.
    EXPECT_TRUE(said("IMG_read_zev: Invalid image size: 0x0")) << all_messages();
}

TEST_F(ZevFiles, SkipBlocksAndSeparatePixelFile)
{
    // 'C': 2 bytes, 2 bytes whose second is the count (200 here, read
    // unsigned), then 400 bytes; 'V': 1024 bytes.
    std::string pixels = "ABCDEF";
    // The signature names C before V, yet the V block comes first in the file. The count byte 200
    // stands for 200 x 2 = 400 bytes; read as a signed char it would be -56 and the skip would go
    // wrong.
    std::string body = "ZEVIMGCV\nd\ni\n3 2\n" + std::string(1024, 'v') + "xx" + "x" + std::string(1, char(200)) +
                       std::string(400, 'c') + pixels;
    const std::string f = path("skip.img");
    write_text(f, body);
    Image img;
    ASSERT_EQ(IMG_read_zev(f.c_str(), &img.r, 0), 1);
    // The six letters show that the skip is exact: one byte too few would put a 'c' in front, one
    // too many would lose the 'A'.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(img.r.data), 6), pixels);

    const std::string raw = path("pix.raw");
    write_text(raw, "abcdef");
    // With '*' in the signature the line after the geometry names the file that holds the pixels.
    // The blank before the name is not part of it.
    write_text(f, "ZEVIMG*\nd\ni\n3 2\n " + raw + "\n");
    // The record still owns the pixels of the last read, so they are released before it is filled
    // again.
    IMG_free(&img.r);
    ASSERT_EQ(IMG_read_zev(f.c_str(), &img.r, 0), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(img.r.data), 6), "abcdef");

    IMG_free(&img.r);
    write_text(f, "ZEVIMG*\nd\ni\n3 2\n " + path("gone.raw") + "\n");
    EXPECT_EQ(IMG_read_zev(f.c_str(), &img.r, 0), -1);
    EXPECT_EQ(img.r.data, nullptr);
}

// A file cut short or with flipped bytes never crashes; when the read
// succeeds without a warning the pixels are exactly the written ones.
TEST_F(ZevFiles, TruncatedAndCorruptedFiles)
{
    // Many variants below are incomplete streams, so the wait is cut further than in SetUp.
    IMG_set_inflate_wait(2, 0.001f);
    Image img;
    make_gray(&img.r, 250, 100, 250, 9);
    for (int type : {0, 1}) {
        const std::string good = path("good.img");
        ASSERT_EQ(IMG_write(good.c_str(), &img.r, type), 1);
        const auto bytes = read_file(good);
        const size_t start = pixel_offset(bytes);
        // The fixed seed makes the same damage on every run, so a variant number in a failure
        // message can be reproduced.
        std::mt19937 rng(42);
        std::vector<std::vector<unsigned char>> variants;
        // The cuts cover an empty file, a broken signature, a broken geometry line, a header
        // without pixels, and pixels that stop early. The cut at start - 2 drops the newline and
        // the last digit, turning "250 100" into "250 10", which is still a well-formed size.
        for (size_t cut : {size_t(0), size_t(5), start - 2, start, start + 1, start + 100, bytes.size() / 2,
                           bytes.size() - 1})
            variants.emplace_back(bytes.begin(), bytes.begin() + static_cast<long>(std::min(cut, bytes.size())));
        // Plain pixels carry no check sum: only compressed files can tell a
        // flipped pixel byte.
        for (int i = 0; type == 1 && i < 40; i++) {
            auto v = bytes;
            size_t at = start + rng() % (v.size() - start);
            // Flipping a single bit always changes the byte, so no variant can equal the good file
            // by chance.
            v[at] ^= static_cast<unsigned char>(1u << (rng() % 8));
            variants.push_back(v);
        }
        for (size_t i = 0; i < variants.size(); i++) {
            SCOPED_TRACE(testing::Message() << "type " << type << " variant " << i);
            const std::string f = path("v.img");
            write_file(f, variants[i]);
            messages().clear();
            // A new record for each variant also checks that whatever a failed read leaves behind
            // can be passed to IMG_free by the destructor.
            Image back;
            int rc = IMG_read(f.c_str(), &back.r, 0);
            // A refusal or a warning is an accepted outcome for a damaged file. Only a read that
            // returns 1 and says nothing has to match the written pixels.
            if (rc == 1 && messages().empty()) {
                ASSERT_EQ(back.r.width, 250);
                EXPECT_EQ(0, std::memcmp(back.r.data, img.r.data, 25000)) << "silent wrong pixels";
            }
        }
    }
}

// A compressed file still being written is waited for; what arrived is kept.
TEST_F(ZevFiles, ShortCompressedFileKeepsWhatArrived)
{
    IMG_set_inflate_wait(3, 0.001f);
    Image img;
    make_gray(&img.r, 250, 100, 250, 3);
    const std::string f = path("short.img");
    ASSERT_EQ(IMG_write(f.c_str(), &img.r, 1), 1);
    auto bytes = read_file(f);
    std::vector<unsigned char> pixels;
    zlib_streams(bytes, pixel_offset(bytes), &pixels);
    // Keep the header and the first two streams only.
    size_t pos = pixel_offset(bytes);
    // The file does not say how long its streams are, and zlib_streams returns only their inflated
    // sizes. Two streams are therefore inflated again just to learn from total_in where the second
    // one ends.
    for (int s = 0; s < 2; s++) {
        z_stream zs{};
        inflateInit(&zs);
        std::vector<unsigned char> out(20000);
        zs.next_in = bytes.data() + pos;
        zs.avail_in = static_cast<uInt>(bytes.size() - pos);
        zs.next_out = out.data();
        zs.avail_out = 20000;
        inflate(&zs, Z_FINISH);
        pos += zs.total_in;
        inflateEnd(&zs);
    }
    bytes.resize(pos);
    write_file(f, bytes);
    Image back;
    // Missing pixels are not an error for the reader: it returns 1 and tells of the gap only in a
    // message.
    ASSERT_EQ(IMG_read_zev(f.c_str(), &back.r, 0), 1);
    EXPECT_EQ(0, std::memcmp(back.r.data, img.r.data, 20000));
    // The first two streams hold 20000 bytes, or 80 rows of 250. The last 20 rows must be zero
    // rather than leftover memory.
    for (int i = 20000; i < 25000; i++) ASSERT_EQ(back.r.data[i], 0) << i;
    EXPECT_TRUE(said("IMG_read_zev: Pixel data ends after 20000 of 25000 bytes\n")) << all_messages();
}

TEST_F(ZevFiles, WriteErrorsAreReported)
{
    // Opening /dev/full works but writing to it fails as on a full disk. Buffered output may show
    // that error only when it is flushed or closed, so this also covers failures that appear late.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    Image img;
    make_gray(&img.r, 250, 100, 250);
    for (int type : {0, 1}) {
        messages().clear();
        EXPECT_EQ(IMG_write("/dev/full", &img.r, type), 0);
        EXPECT_TRUE(said("IMG_write: Unable to write: /dev/full")) << all_messages();
    }
    messages().clear();
    // /dev/null is not a folder, so opening a path below it fails for every user, root included,
    // which a test based on file permissions could not promise.
    const std::string f = std::string("/dev/null/x.img");
    EXPECT_EQ(IMG_write(f.c_str(), &img.r, 0), 0);
    EXPECT_EQ(all_messages(), "Unable to open: " + f + "\n");
}

TEST(ImageRecord, InitFreeCopy)
{
    IMG_report a;
    // The record is filled with a non-zero pattern so that a field IMG_init forgets to set shows
    // up instead of passing as zero.
    std::memset(&a, 0x5A, sizeof a);
    a.xres = 4.0f;
    IMG_init(&a);
    EXPECT_EQ(a.color_type, 0);
    EXPECT_EQ(a.red | a.grn | a.blu, 0u);
    EXPECT_EQ(a.byte_order, 1);
    EXPECT_EQ(a.trans_color, -1);
    EXPECT_EQ(a.domain.proj, MISSING);
    EXPECT_EQ(a.date.year, MISSING);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_STREQ(a.info, "");
    EXPECT_EQ(a.xres, 4.0f);  // resolution and offsets are kept

    a.num_colors = 3;
    IMG_free(&a);  // no buffers: only the colour count changes
    EXPECT_EQ(a.num_colors, 0);

    imgtest::make_indexed(&a, 5, 4, 3, [](int x, int y) { return (x + y) % 3; });
    IMG_report b;
    IMG_init(&b);
    // IMG_copy returns 0 on success, unlike the read and write calls, which return 1.
    ASSERT_EQ(IMG_copy(&b, &a), 0);
    ASSERT_NE(b.data, a.data);
    ASSERT_NE(b.colors, a.colors);
    EXPECT_EQ(0, std::memcmp(b.data, a.data, 20));
    EXPECT_EQ(b.colors[2].r, a.colors[2].r);
    EXPECT_EQ(b.num_colors, 3);
    // The source is released before the copy is read again, so a shared buffer would show. Byte 19
    // is the last pixel, x = 4 and y = 3, with the value 7 % 3 = 1.
    IMG_free(&a);
    EXPECT_EQ(b.data[19], (4 + 3) % 3);
    IMG_free(&b);
}

TEST_F(ZevFiles, PrintWritesEveryField)
{
    Image img;
    make_gray(&img.r, 4, 3, 4);
    std::snprintf(img.r.info, sizeof img.r.info, "sat");
    // IMG_init leaves resolution and offsets as they are, so in a new record they hold no defined
    // value until set here.
    img.r.xres = img.r.yres = 1.0f;
    img.r.xoff = img.r.yoff = 0.0f;
    IMG_print(0x100, &img.r);
    // The whole text is compared, so any change of a label, the order or the number of decimals
    // has to be repeated here. Unset domain values print as -9999.
    EXPECT_EQ(all_messages(),
              "Source: 0\nVersion: 0\nDate: \nInfo: sat\nType: 0\nSize: 4x3\nResolution: 1.00x1.00\n"
              "Offset: 0.00x0.00\nDepth: 8\nBits per pixel: 8\nBytes per line: 4\nBytes order: 1\n"
              "Number of colors: 0\nTranparent colors: -1\n"
              ":::::,-9999.000,-9999.000,-9999,-9999,-9999.0000,-9999.0000\n");
}
