// X Window Dump files: round trips of true-colour and indexed images, the
// file layout, ImageMagick reading our dumps, and refused headers.
#include "image_support.h"

using namespace imgtest;

namespace {

unsigned int word(const std::vector<unsigned char> &f, int i)
{
    const unsigned char *p = f.data() + 4 * i;
    return static_cast<unsigned int>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

void set_word(std::vector<unsigned char> &f, int i, unsigned int v)
{
    f[4 * i] = static_cast<unsigned char>(v >> 24);
    f[4 * i + 1] = static_cast<unsigned char>(v >> 16);
    f[4 * i + 2] = static_cast<unsigned char>(v >> 8);
    f[4 * i + 3] = static_cast<unsigned char>(v);
}

std::vector<uint32_t> test_colors(int n)
{
    std::vector<uint32_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) v[static_cast<size_t>(i)] = static_cast<uint32_t>((i * 2654435761u) & 0xFFFFFF);
    return v;
}

} // namespace

using XwdFiles = ImageFiles;

TEST_F(XwdFiles, TrueColourRoundTripAndImageMagick)
{
    const int w = 13, h = 5;
    for (int order : {0, 1}) {
        SCOPED_TRACE(order);
        Image img;
        auto rgb = test_colors(w * h);
        make_truecolor(&img.r, w, h, rgb);
        // Pad the rows by 8 bytes and store high byte first when asked.
        const int bpl = w * 4 + 8;
        auto *padded = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(bpl) * h, 1));
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                uint32_t v = rgb[static_cast<size_t>(y * w + x)];
                unsigned char *p = padded + y * bpl + 4 * x;
                for (int k = 0; k < 4; k++) p[order ? 3 - k : k] = static_cast<unsigned char>(v >> (8 * k));
            }
        std::free(img.r.data);
        img.r.data = padded;
        img.r.bytes_line = bpl;
        img.r.byte_order = order;
        std::snprintf(img.r.info, sizeof img.r.info, "V11_Arida");
        const std::string f = path("tc.xwd");
        ASSERT_EQ(XWD_write(f.c_str(), &img.r), 1);

        auto bytes = read_file(f);
        ASSERT_EQ(bytes.size(), 100u + 10u + static_cast<size_t>(bpl) * h);
        EXPECT_EQ(word(bytes, 0), 110u);  // header with the name
        EXPECT_EQ(word(bytes, 1), 7u);
        EXPECT_EQ(word(bytes, 13), 4u);   // TrueColor
        EXPECT_EQ(word(bytes, 19), 0u);   // no colour entries

        Image back;
        back.r.depth = 24;
        ASSERT_EQ(XWD_read(f.c_str(), &back.r, 0), 1) << all_messages();
        EXPECT_EQ(back.r.width, w);
        EXPECT_EQ(back.r.height, h);
        EXPECT_EQ(back.r.depth, 24);
        EXPECT_EQ(back.r.bits_pixel, 32);
        EXPECT_EQ(back.r.bytes_line, bpl);
        EXPECT_EQ(back.r.byte_order, order);
        EXPECT_EQ(back.r.color_type, 0);
        EXPECT_EQ(back.r.red, 0xFF0000u);
        EXPECT_EQ(back.r.grn, 0xFF00u);
        EXPECT_EQ(back.r.blu, 0xFFu);
        EXPECT_EQ(back.r.num_colors, 0);
        EXPECT_STREQ(back.r.info, "V11_Arida");
        EXPECT_EQ(0, std::memcmp(back.r.data, padded, static_cast<size_t>(bpl) * h));

        if (!have_convert()) continue;
        auto im = magick_rgb(f);
        ASSERT_EQ(im.size(), static_cast<size_t>(w * h * 3));
        for (int i = 0; i < w * h; i++) {
            uint32_t v = rgb[static_cast<size_t>(i)];
            ASSERT_EQ(im[3 * i], (v >> 16) & 0xFF) << i;
            ASSERT_EQ(im[3 * i + 1], (v >> 8) & 0xFF) << i;
            ASSERT_EQ(im[3 * i + 2], v & 0xFF) << i;
        }
    }
    if (!have_convert()) GTEST_SKIP() << "ImageMagick not installed: independent check skipped";
}

TEST_F(XwdFiles, IndexedImageWithColourEntries)
{
    Image img;
    const int w = 40, h = 9;
    make_indexed(&img.r, w, h, 256, [](int x, int y) { return (x * 31 + y * 7) & 0xFF; });
    std::snprintf(img.r.info, sizeof img.r.info, "pal");
    const std::string f = path("ix.xwd");
    ASSERT_EQ(XWD_write(f.c_str(), &img.r), 1);
    auto bytes = read_file(f);
    const unsigned int header = word(bytes, 0);
    EXPECT_EQ(header, 104u);
    EXPECT_EQ(word(bytes, 13), 3u);  // PseudoColor
    EXPECT_EQ(word(bytes, 19), 256u);
    ASSERT_EQ(bytes.size(), header + 3072u + static_cast<size_t>(w) * h);
    EXPECT_EQ(0, std::memcmp(bytes.data() + header + 3072, img.r.data, static_cast<size_t>(w) * h));
    // Entry 5: pixel 5, flags 7.
    const unsigned char *e = bytes.data() + header + 5 * 12;
    EXPECT_EQ(e[3], 5);
    EXPECT_EQ(e[10], 7);

    Image back;
    ASSERT_EQ(IMG_read(f.c_str(), &back.r, 0), 1) << all_messages();
    EXPECT_EQ(back.r.color_type, 1);
    ASSERT_EQ(back.r.num_colors, 256);
    for (int i = 0; i < 256; i++) {
        EXPECT_NEAR(back.r.colors[i].r, img.r.colors[i].r, 1.0 / 65535);
        EXPECT_NEAR(back.r.colors[i].g, img.r.colors[i].g, 1.0 / 65535);
        EXPECT_NEAR(back.r.colors[i].b, img.r.colors[i].b, 1.0 / 65535);
    }
    EXPECT_EQ(0, std::memcmp(back.r.data, img.r.data, static_cast<size_t>(w) * h));

    if (!have_convert()) GTEST_SKIP() << "ImageMagick not installed: independent check skipped";
    auto im = magick_rgb(f);
    ASSERT_EQ(im.size(), static_cast<size_t>(w * h * 3));
    for (int i = 0; i < w * h; i++) {
        const IMG_color &c = img.r.colors[img.r.data[i]];
        ASSERT_NEAR(im[3 * i], c.r * 255, 0.51) << i;
        ASSERT_NEAR(im[3 * i + 1], c.g * 255, 0.51) << i;
        ASSERT_NEAR(im[3 * i + 2], c.b * 255, 0.51) << i;
    }
}

// Dumps deeper than the display are refused; without an X window any depth
// up to 32 is read.
TEST_F(XwdFiles, DepthLimit)
{
    Image img;
    make_truecolor(&img.r, 4, 4, test_colors(16));
    const std::string f = path("d.xwd");
    ASSERT_EQ(XWD_write(f.c_str(), &img.r), 1);
    Image back;
    back.r.depth = 8;
    EXPECT_EQ(XWD_read(f.c_str(), &back.r, 0), 0);
    EXPECT_EQ(all_messages(), "Incorrect depth: 24 > 8\n");
    IMG_free(&back.r);
    messages().clear();
    for (int type : {0, 1}) {
        EXPECT_EQ(IMG_read(f.c_str(), &back.r, type), 1) << all_messages();
        EXPECT_EQ(back.r.depth, 24);
        IMG_free(&back.r);
    }
}

// Headers that lie: each refused with its message, before anything large is
// allocated.
TEST_F(XwdFiles, RefusedHeaders)
{
    Image img;
    make_indexed(&img.r, 6, 4, 4, [](int x, int) { return x % 4; });
    std::snprintf(img.r.info, sizeof img.r.info, "abc");
    const std::string good = path("good.xwd");
    ASSERT_EQ(XWD_write(good.c_str(), &img.r), 1);
    const auto bytes = read_file(good);
    const size_t header = word(bytes, 0);

    struct Case {
        const char *name;
        int w;             // header word to change, -1 none
        unsigned int v;    // its new value
        size_t cut;        // keep this many bytes (0: all)
        const char *message;
    } cases[] = {
        {"version 6", 1, 6, 0, "XWD file format version mismatch\n"},
        {"header 99", 0, 99, 0, "XWD header size is too small.\n"},
        {"short header", -1, 0, 60, "Unable to read dump file header\n"},
        {"huge header", 0, 0xFFFFFF00u, 0, "Unable to read window name from dump file.\n"},
        {"name past the end", 0, 100 + 4096, 0, "Unable to read window name from dump file.\n"},
        {"huge colour count", 19, 0x7FFFFFFF, 0, "Unable to read color map from dump file.\n"},
        {"colour entries cut", -1, 0, header + 30, "Unable to read color map from dump file.\n"},
        {"rows too short", 12, 5, 0, "XWD_read: Invalid row layout: 5 bytes per line for 6 pixels of 8 bits\n"},
        {"bits per pixel 7", 11, 7, 0, "XWD_read: Invalid row layout:"},
        {"huge height", 5, 0xFFFFF, 0, "Unable to read pixmap from dump file.\n"},
        {"overflowing rows", 12, 0xFFFFFFF0u, 0, "Unable to allocate data buffer.\n"},
        {"zero width", 4, 0, 0, "XWD_read: Invalid image size: 0x4, depth 8\n"},
        {"XY pixmap", 2, 1, 0, "XWD_read: Unsupported pixmap format: 1\n"},
        {"pixels cut", -1, 0, bytes.size() - 1, "Unable to read pixmap from dump file.\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto v = bytes;
        if (c.w >= 0) set_word(v, c.w, c.v);
        if (c.cut) v.resize(c.cut);
        const std::string f = path("bad.xwd");
        write_file(f, v);
        messages().clear();
        Image back;
        back.r.depth = 32;
        EXPECT_EQ(XWD_read(f.c_str(), &back.r, 0), 0);
        EXPECT_EQ(all_messages().rfind(c.message, 0), 0u) << all_messages();
        IMG_free(&back.r);
        messages().clear();
        EXPECT_EQ(IMG_read(f.c_str(), &back.r, 0), 0);
        EXPECT_EQ(back.r.data, nullptr);
        EXPECT_EQ(back.r.colors, nullptr);
    }
    messages().clear();
    Image back;
    EXPECT_EQ(XWD_read(path("none.xwd").c_str(), &back.r, 0), 0);
    EXPECT_EQ(all_messages(), "Unable to open dump file\n");
}

TEST_F(XwdFiles, LongWindowNameIsCut)
{
    Image img;
    make_indexed(&img.r, 5, 3, 2, [](int x, int y) { return (x + y) & 1; });
    const std::string f = path("n.xwd");
    ASSERT_EQ(XWD_write(f.c_str(), &img.r), 1);
    auto bytes = read_file(f);
    // Replace the name "" by 100 characters.
    std::string name(100, 'n');
    std::vector<unsigned char> v(bytes.begin(), bytes.begin() + 100);
    v.insert(v.end(), name.begin(), name.end());
    v.push_back(0);
    v.insert(v.end(), bytes.begin() + 101, bytes.end());
    set_word(v, 0, 201);
    write_file(f, v);
    Image back;
    ASSERT_EQ(IMG_read(f.c_str(), &back.r, 0), 1) << all_messages();
    EXPECT_EQ(std::string(back.r.info), std::string(74, 'n'));
    EXPECT_EQ(0, std::memcmp(back.r.data, img.r.data, 15));
    EXPECT_FLOAT_EQ(back.r.colors[1].g, img.r.colors[1].g);
}

TEST_F(XwdFiles, WriteErrorsAreReported)
{
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    Image img;
    make_truecolor(&img.r, 64, 64, test_colors(64 * 64));
    EXPECT_EQ(XWD_write("/dev/full", &img.r), 0);
    EXPECT_EQ(all_messages(), "Unable to write to XWD file.\n");
    messages().clear();
    EXPECT_EQ(XWD_write(std::string("/dev/null/x.xwd").c_str(), &img.r), 0);
    EXPECT_EQ(all_messages(), "Unable to open dump file\n");
}
