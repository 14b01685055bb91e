// GIF files: the bytes the writer makes, LZW round trips (full code tables,
// interlacing), PIL reading our files and us reading PIL's, and damaged
// files.
#include "image_support.h"

using namespace imgtest;

namespace {

constexpr size_t SCREEN = 13;  // signature, screen descriptor

// Offset of the image separator of a file written by us.
size_t separator(const std::vector<unsigned char> &f)
{
    size_t pos = SCREEN + ((f[10] & 0x80) ? 3u * (2u << (f[10] & 7)) : 0u);
    if (f[pos] == 0x21) pos += 8;
    return pos;
}

// Walks the LZW codes of the image at `sep` tracking only the code width and
// the table size: each clear code met after the first, with the table size
// it interrupted, and whether the end code closed the data.
struct CodeWalk {
    std::vector<int> clears_at;  // table size at each later clear code
    int clear_width = 0;         // width of the last later clear code
    bool ended = false;
};

CodeWalk walk_codes(const std::vector<unsigned char> &f, size_t sep)
{
    CodeWalk w;
    size_t pos = sep + 10;
    const int m = f[pos++];
    std::vector<unsigned char> data;
    while (pos < f.size() && f[pos] != 0) {
        data.insert(data.end(), f.begin() + static_cast<long>(pos + 1), f.begin() + static_cast<long>(pos + 1 + f[pos]));
        pos += 1 + f[pos];
    }
    const int clear = 1 << m, end = clear + 1;
    int width = m + 1, next = clear + 2;
    bool have_prev = false, first = true;
    size_t bit = 0;
    while (bit + static_cast<size_t>(width) <= data.size() * 8) {
        int code = 0;
        for (int k = 0; k < width; k++, bit++) code |= ((data[bit / 8] >> (bit % 8)) & 1) << k;
        if (code == clear) {
            if (!first) {
                w.clears_at.push_back(next);
                w.clear_width = width;
            }
            first = false;
            width = m + 1;
            next = clear + 2;
            have_prev = false;
            continue;
        }
        if (code == end) {
            w.ended = true;
            break;
        }
        if (have_prev && next < 4096) {
            if (next == (1 << width) - 1 && width < 12) width++;
            next++;
        }
        have_prev = true;
    }
    return w;
}

// A GIF coded the way some other encoders do it: once the code table is
// full it is used as it stands and no clear code follows.
std::vector<unsigned char> gif_without_clears(const std::vector<unsigned char> &pix, int w, int h)
{
    const int m = 8, clear = 256, end = 257;
    std::vector<unsigned char> bytes;
    uint32_t acc = 0;
    int nbits = 0, width = m + 1, next = clear + 2;
    auto emit = [&](int code) {
        acc |= static_cast<uint32_t>(code) << nbits;
        nbits += width;
        while (nbits >= 8) {
            bytes.push_back(static_cast<unsigned char>(acc));
            acc >>= 8;
            nbits -= 8;
        }
        if (next > (1 << width) - 1 && width < 12) width++;
    };
    std::map<int, int> table;
    emit(clear);
    int prefix = pix[0];
    for (size_t i = 1; i < pix.size(); i++) {
        const int key = prefix * 256 + pix[i];
        auto it = table.find(key);
        if (it != table.end()) {
            prefix = it->second;
            continue;
        }
        emit(prefix);
        if (next < 4096) table[key] = next++;
        prefix = pix[i];
    }
    emit(prefix);
    emit(end);
    if (nbits > 0) bytes.push_back(static_cast<unsigned char>(acc));

    std::vector<unsigned char> f = {'G', 'I', 'F', '8', '7', 'a', static_cast<unsigned char>(w),
                                    static_cast<unsigned char>(w >> 8), static_cast<unsigned char>(h),
                                    static_cast<unsigned char>(h >> 8), 0xF7, 0, 0};
    for (int i = 0; i < 256; i++) f.insert(f.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                                                     static_cast<unsigned char>(i / 2)});
    f.insert(f.end(), {0x2C, 0, 0, 0, 0, static_cast<unsigned char>(w), static_cast<unsigned char>(w >> 8),
                       static_cast<unsigned char>(h), static_cast<unsigned char>(h >> 8), 0, 8});
    for (size_t pos = 0; pos < bytes.size(); pos += 255) {
        size_t n = std::min<size_t>(255, bytes.size() - pos);
        f.push_back(static_cast<unsigned char>(n));
        f.insert(f.end(), bytes.begin() + static_cast<long>(pos), bytes.begin() + static_cast<long>(pos + n));
    }
    f.push_back(0);
    f.push_back(0x3B);
    return f;
}

} // namespace

class GifFiles : public ImageFiles {
protected:
    void TearDown() override
    {
        GIF_interlace(0);
        GIF_transparent(0);
        ImageFiles::TearDown();
    }
};

TEST_F(GifFiles, HeaderForPaletteSizes)
{
    struct Case {
        int colours;
        int packed, entries, code_size;
    } cases[] = {
        {1, 0x80, 2, 2}, {2, 0x80, 2, 2}, {3, 0x91, 4, 2}, {5, 0xA2, 8, 3}, {17, 0xC4, 32, 5}, {200, 0xF7, 256, 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.colours);
        Image img;
        make_indexed(&img.r, 20, 10, c.colours, [&](int x, int y) { return (x + 20 * y) % c.colours; });
        const std::string f = path("h.gif");
        ASSERT_EQ(GIF_write(f.c_str(), &img.r), 1);
        auto b = read_file(f);
        ASSERT_GT(b.size(), 40u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "GIF89a");
        EXPECT_EQ(b[6] | b[7] << 8, 20);
        EXPECT_EQ(b[8] | b[9] << 8, 10);
        EXPECT_EQ(b[10], c.packed);
        EXPECT_EQ(b[11], 0);
        EXPECT_EQ(b[12], 0);
        const size_t sep = SCREEN + 3u * static_cast<size_t>(c.entries);
        ASSERT_EQ(b[sep], 0x2C);
        EXPECT_EQ(b[sep + 9], 0x00);  // not interlaced, no local table
        EXPECT_EQ(b[sep + 10], c.code_size);
        EXPECT_EQ(b[b.size() - 2], 0x00);
        EXPECT_EQ(b[b.size() - 1], 0x3B);
        // Entry 1 of a one-colour image is black; entry 0 is the colour.
        EXPECT_EQ(b[13], static_cast<int>(img.r.colors[0].r * 255));
        if (c.colours == 1) {
            EXPECT_EQ(b[16] | b[17] | b[18], 0);
        }
        Image back;
        ASSERT_EQ(IMG_read(f.c_str(), &back.r, 0), 1) << all_messages();
        ASSERT_EQ(back.r.num_colors, c.entries);
        for (int i = 0; i < 200; i++) {
            const IMG_color &a = img.r.colors[img.r.data[i]], &z = back.r.colors[back.r.data[i]];
            ASSERT_NEAR(a.r, z.r, 1 / 255.0) << i;
            ASSERT_NEAR(a.g, z.g, 1 / 255.0) << i;
        }
    }
}

TEST_F(GifFiles, TransparentBackground)
{
    // The display background pixel (0 without a display) is the third value.
    Image img;
    make_indexed(&img.r, 6, 2, 4, [](int x, int) { return (x + 2) % 4; });
    GIF_transparent(1);
    const std::string f = path("t.gif");
    ASSERT_EQ(GIF_write(f.c_str(), &img.r), 1);
    auto b = read_file(f);
    const size_t ext = SCREEN + 12;
    const unsigned char gce[8] = {0x21, 0xF9, 0x04, 0x01, 0x0A, 0x00, 0x02, 0x00};
    EXPECT_EQ(0, std::memcmp(b.data() + ext, gce, 8));
    EXPECT_EQ(b[ext + 8], 0x2C);
    Image back;
    ASSERT_EQ(IMG_read(f.c_str(), &back.r, 0), 1);
    EXPECT_EQ(back.r.data[0], 0);
    EXPECT_EQ(back.r.data[2], 2);
}

// 100000 random indices over 256 colours fill the code table again and
// again: the coder clears when the table is full, at width 12, and the file
// decodes exactly, by us and by PIL.
TEST_F(GifFiles, FullCodeTablesRoundTrip)
{
    std::mt19937 rng(1234);
    std::vector<int> pix(100000);
    for (int &p : pix) p = static_cast<int>(rng() % 256);
    Image img;
    make_indexed(&img.r, 400, 250, 256, [&](int x, int y) { return pix[static_cast<size_t>(y * 400 + x)]; });
    const std::string f = path("full.gif");
    ASSERT_EQ(GIF_write(f.c_str(), &img.r), 1);
    auto b = read_file(f);
    CodeWalk w = walk_codes(b, separator(b));
    EXPECT_TRUE(w.ended);
    ASSERT_FALSE(w.clears_at.empty());
    for (int n : w.clears_at) EXPECT_EQ(n, 4096);
    EXPECT_EQ(w.clear_width, 12);

    Image back;
    ASSERT_EQ(GIF_read(f.c_str(), &back.r, 0), 1) << all_messages();
    EXPECT_EQ(all_messages(), "");
    for (size_t i = 0; i < pix.size(); i++) {
        const IMG_color &a = img.r.colors[pix[i]], &z = back.r.colors[back.r.data[i]];
        ASSERT_NEAR(a.r, z.r, 1 / 255.0) << i;
        ASSERT_NEAR(a.g, z.g, 1 / 255.0) << i;
        ASSERT_NEAR(a.b, z.b, 1 / 255.0) << i;
    }
    if (!have_pil()) GTEST_SKIP() << "python3-pil not installed: independent check skipped";
    int pw, ph;
    auto rgb = pil_rgb(f, &pw, &ph);
    ASSERT_EQ(pw, 400);
    ASSERT_EQ(rgb.size(), pix.size() * 3);
    for (size_t i = 0; i < pix.size(); i++) {
        const IMG_color &a = img.r.colors[pix[i]];
        ASSERT_EQ(rgb[3 * i], static_cast<int>(a.r * 255)) << i;
        ASSERT_EQ(rgb[3 * i + 1], static_cast<int>(a.g * 255)) << i;
        ASSERT_EQ(rgb[3 * i + 2], static_cast<int>(a.b * 255)) << i;
    }
}

TEST_F(GifFiles, InterlacedRowsReadBackInPlace)
{
    Image img;
    make_indexed(&img.r, 9, 20, 20, [](int x, int y) { return x == 0 ? y : (x * y) % 20; });
    GIF_interlace(1);
    const std::string f = path("i.gif");
    ASSERT_EQ(GIF_write(f.c_str(), &img.r), 1);
    auto b = read_file(f);
    EXPECT_EQ(b[separator(b) + 9], 0x40);
    Image back;
    ASSERT_EQ(GIF_read(f.c_str(), &back.r, 0), 1);
    for (int i = 0; i < 180; i++) {
        const IMG_color &a = img.r.colors[img.r.data[i]], &z = back.r.colors[back.r.data[i]];
        ASSERT_EQ(static_cast<int>(a.g * 255), static_cast<int>(z.g * 255 + 0.5f)) << i;
    }
    if (!have_pil()) GTEST_SKIP() << "python3-pil not installed: independent check skipped";
    int pw, ph;
    auto rgb = pil_rgb(f, &pw, &ph);
    ASSERT_EQ(rgb.size(), 9u * 20u * 3u);
    for (int i = 0; i < 180; i++) {
        const IMG_color &a = img.r.colors[img.r.data[i]];
        ASSERT_EQ(rgb[3 * static_cast<size_t>(i) + 1], static_cast<int>(a.g * 255)) << i;
    }
}

TEST_F(GifFiles, TrueColourImageSeenByPil)
{
    std::vector<uint32_t> rgb;
    for (int i = 0; i < 31 * 17; i++) rgb.push_back(static_cast<uint32_t>(((i / 7) % 40) * 0x050301));
    Image img;
    make_truecolor(&img.r, 31, 17, rgb);
    const std::string f = path("tc.gif");
    ASSERT_EQ(GIF_write(f.c_str(), &img.r), 1);
    if (!have_pil()) GTEST_SKIP() << "python3-pil not installed: independent check skipped";
    int pw, ph;
    auto px = pil_rgb(f, &pw, &ph);
    ASSERT_EQ(px.size(), rgb.size() * 3);
    for (size_t i = 0; i < rgb.size(); i++)
        ASSERT_EQ(static_cast<uint32_t>(px[3 * i] << 16 | px[3 * i + 1] << 8 | px[3 * i + 2]), rgb[i]) << i;
}

// GIFs written by PIL (interlaced, as PIL writes images of 16 rows and more)
// read with PIL's indices and palette.
TEST_F(GifFiles, ReadsPilGifs)
{
    if (!have_pil()) GTEST_SKIP() << "python3-pil not installed";
    const std::string script = path("make.py");
    write_text(script,
               "import sys, random\nfrom PIL import Image\nrandom.seed(3)\nW, H = 123, 45\n"
               "p = Image.new('P', (W, H)); p.putpalette([random.randrange(256) for _ in range(768)])\n"
               "p.putdata([random.randrange(256) if (x // 9) % 2 else x % 7 for x in range(W*H)])\n"
               "p.save(sys.argv[1] + '/pil.gif')\n");
    int status = 0;
    run(std::string(PYTHON) + " '" + script + "' '" + dir + "'", &status);
    ASSERT_EQ(status, 0);
    const std::string f = path("pil.gif");
    auto b = read_file(f);
    int pw, ph;
    auto rgb = pil_rgb(f, &pw, &ph);
    ASSERT_EQ(rgb.size(), 123u * 45u * 3u);
    Image img;
    ASSERT_EQ(IMG_read(f.c_str(), &img.r, 0), 1) << all_messages();
    ASSERT_EQ(img.r.width, 123);
    ASSERT_EQ(img.r.height, 45);
    ASSERT_GT(img.r.num_colors, 0);
    for (size_t i = 0; i < 123u * 45u; i++) {
        const IMG_color &c = img.r.colors[img.r.data[i]];
        ASSERT_EQ(static_cast<int>(c.r * 255 + 0.5f), rgb[3 * i]) << i;
        ASSERT_EQ(static_cast<int>(c.g * 255 + 0.5f), rgb[3 * i + 1]) << i;
        ASSERT_EQ(static_cast<int>(c.b * 255 + 0.5f), rgb[3 * i + 2]) << i;
    }
}

TEST_F(GifFiles, FirstLineAndHeaderOnly)
{
    Image img;
    make_indexed(&img.r, 12, 5, 6, [](int x, int y) { return (x + y) % 6; });
    const std::string plain = path("p.gif");
    ASSERT_EQ(GIF_write(plain.c_str(), &img.r), 1);
    auto b = read_file(plain);
    std::string head = "** satellite 12Z\n  \n";
    b.insert(b.begin(), head.begin(), head.end());
    const std::string f = path("star.gif");
    write_file(f, b);
    Image back;
    ASSERT_EQ(IMG_read(f.c_str(), &back.r, 0), 1) << all_messages();
    EXPECT_EQ(0, std::memcmp(back.r.data, img.r.data, 60));  // values 0..5 appear in order
    IMG_free(&back.r);
    ASSERT_EQ(IMG_read(f.c_str(), &back.r, 1), 1);
    EXPECT_EQ(back.r.width, 12);
    EXPECT_EQ(back.r.height, 5);
    EXPECT_EQ(back.r.depth, 8);
    EXPECT_EQ(back.r.bytes_line, 12);
    EXPECT_EQ(back.r.num_colors, 8);
    EXPECT_STREQ(back.r.info, "GIF");
    EXPECT_EQ(back.r.data, nullptr);
    EXPECT_EQ(back.r.colors, nullptr);

    write_text(path("x.gif"), "GIX89a");
    EXPECT_EQ(GIF_read(path("x.gif").c_str(), &back.r, 0), 0);
    EXPECT_EQ(all_messages(), "GIF_read: Not a GIF file\n");
    messages().clear();
    EXPECT_EQ(GIF_read(path("none.gif").c_str(), &back.r, 0), 0);
    EXPECT_EQ(all_messages(), "GIF_read: Unable to open file\n");
}

// Files other encoders might make, or damage might: a palette only in the
// image descriptor, a frame wider than the screen, pixels past the colour
// table, code sizes the table cannot hold.
TEST_F(GifFiles, OddAndDamagedFiles)
{
    Image img;
    make_indexed(&img.r, 8, 4, 4, [](int x, int y) { return (x + y) % 4; });
    const std::string f = path("o.gif");
    ASSERT_EQ(GIF_write(f.c_str(), &img.r), 1);
    const auto good = read_file(f);
    const size_t sep = separator(good);  // 13 + 12
    ASSERT_EQ(sep, 25u);

    // Local colour table only.
    {
        std::vector<unsigned char> v;
        auto append = [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) v.push_back(good[i]);
        };
        append(0, 13);
        v[10] = 0x00;
        append(25, 35);  // descriptor
        v.back() = 0x81;  // local table of 4
        append(13, 25);  // the table
        append(35, good.size());
        write_file(f, v);
        Image back;
        ASSERT_EQ(GIF_read(f.c_str(), &back.r, 0), 1) << all_messages();
        ASSERT_EQ(back.r.num_colors, 4);
        EXPECT_FLOAT_EQ(back.r.colors[1].g, good[13 + 4] / 255.0f);
        EXPECT_EQ(0, std::memcmp(back.r.data, img.r.data, 32));
    }
    // Frame wider than the screen: clipped to the screen's 5 columns, 3 rows.
    {
        auto v = good;
        v[6] = 5;
        v[8] = 3;
        write_file(f, v);
        Image back;
        ASSERT_EQ(GIF_read(f.c_str(), &back.r, 0), 1) << all_messages();
        ASSERT_EQ(back.r.width, 5);
        for (int y = 0; y < 3; y++)
            for (int x = 0; x < 5; x++) EXPECT_EQ(back.r.data[y * 5 + x], img.r.data[y * 8 + x]);
    }
    // A table of 2 colours for pixels 0 to 3: pixels 2 and 3 become 0.
    {
        std::vector<unsigned char> v;
        for (size_t i = 0; i < good.size(); ++i)
            if (i < 19 || i >= 25) v.push_back(good[i]);
        v[10] = 0x80;
        write_file(f, v);
        Image back;
        ASSERT_EQ(GIF_read(f.c_str(), &back.r, 0), 1) << all_messages();
        ASSERT_EQ(back.r.num_colors, 2);
        for (int i = 0; i < 32; i++) EXPECT_EQ(back.r.data[i], img.r.data[i] < 2 ? img.r.data[i] : 0) << i;
    }
    // Code sizes outside 2..8.
    for (int m : {0, 1, 9, 12, 255}) {
        auto v = good;
        v[sep + 10] = static_cast<unsigned char>(m);
        write_file(f, v);
        messages().clear();
        Image back;
        EXPECT_EQ(GIF_read(f.c_str(), &back.r, 0), 0);
        EXPECT_EQ(all_messages(), "GIF_read: Invalid LZW code size: " + std::to_string(m) + "\n");
    }
    // Absurd screen.
    {
        auto v = good;
        v[6] = v[7] = v[8] = v[9] = 0xFF;
        write_file(f, v);
        messages().clear();
        Image back;
        EXPECT_EQ(GIF_read(f.c_str(), &back.r, 0), 0);
        EXPECT_EQ(all_messages(), "GIF_read: Invalid image size: 65535x65535\n");
        v[6] = v[7] = 0;
        write_file(f, v);
        EXPECT_EQ(GIF_read(f.c_str(), &back.r, 0), 0);
    }
}

TEST_F(GifFiles, TruncatedFilesAreZeroFilledAndReported)
{
    std::mt19937 rng(5);
    Image img;
    make_indexed(&img.r, 64, 64, 256, [&](int, int) { return static_cast<int>(rng() % 256); });
    const std::string f = path("t.gif");
    ASSERT_EQ(GIF_write(f.c_str(), &img.r), 1);
    const auto good = read_file(f);
    const size_t sep = separator(good);

    // Cut in the middle of the pixels: what arrived is kept, the rest is 0.
    auto v = good;
    v.resize(sep + 11 + (good.size() - sep) / 2);
    write_file(f, v);
    Image back;
    ASSERT_EQ(GIF_read(f.c_str(), &back.r, 0), 1);
    EXPECT_TRUE(said("GIF_read: Image data ends early; remaining pixels set to 0\n")) << all_messages();
    for (int i = 0; i < 64 * 10; i++) {
        ASSERT_FLOAT_EQ(back.r.colors[back.r.data[i]].b, static_cast<int>(img.r.colors[img.r.data[i]].b * 255) / 255.0f)
            << i;
    }
    for (int i = 64 * 63; i < 64 * 64; i++) ASSERT_EQ(back.r.data[i], 0);

    // Cut before the image.
    v.resize(sep);
    write_file(f, v);
    messages().clear();
    IMG_free(&back.r);
    ASSERT_EQ(GIF_read(f.c_str(), &back.r, 0), 1);
    EXPECT_EQ(all_messages(), "GIF_read: File ends before the image; pixels set to 0\n");
    for (int i = 0; i < 64 * 64; i++) ASSERT_EQ(back.r.data[i], 0);

    // Every cut and flipped byte: never a crash; no message means exact pixels.
    for (size_t cut = 0; cut < good.size(); cut += 97) {
        v.assign(good.begin(), good.begin() + static_cast<long>(cut));
        write_file(f, v);
        messages().clear();
        Image b2;
        if (IMG_read(f.c_str(), &b2.r, 0) == 1 && messages().empty())
            ADD_FAILURE() << "cut at " << cut << " read silently";
    }
    for (int i = 0; i < 200; i++) {
        v = good;
        size_t at = sep + 11 + rng() % (good.size() - sep - 13);
        v[at] ^= static_cast<unsigned char>(1u << (rng() % 8));
        write_file(f, v);
        messages().clear();
        Image b2;
        GIF_read(f.c_str(), &b2.r, 0);
    }
}

TEST_F(GifFiles, WriteErrorsAreReported)
{
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    Image img;
    make_indexed(&img.r, 64, 64, 256, [](int x, int y) { return (x * y) & 255; });
    EXPECT_EQ(GIF_write("/dev/full", &img.r), 0);
    EXPECT_EQ(all_messages(), "GIF_write: Unable to write GIF file: /dev/full\n");
    messages().clear();
    EXPECT_EQ(GIF_write(std::string("/dev/null/x.gif").c_str(), &img.r), 0);
    EXPECT_EQ(all_messages(), "Unable to open GIF file\n");
}

// A full code table without a clear code is used as it stands.
TEST_F(GifFiles, FullTableWithoutClearCode)
{
    std::mt19937 rng(99);
    std::vector<unsigned char> pix(300 * 200);
    for (auto &p : pix) p = static_cast<unsigned char>(rng() % 256);
    const std::string f = path("noclear.gif");
    write_file(f, gif_without_clears(pix, 300, 200));
    Image img;
    ASSERT_EQ(GIF_read(f.c_str(), &img.r, 0), 1) << all_messages();
    EXPECT_EQ(all_messages(), "");
    EXPECT_EQ(0, std::memcmp(img.r.data, pix.data(), pix.size()));
    if (!have_pil()) GTEST_SKIP() << "python3-pil not installed: independent check skipped";
    int pw, ph;
    auto rgb = pil_rgb(f, &pw, &ph);
    ASSERT_EQ(rgb.size(), pix.size() * 3);
    for (size_t i = 0; i < pix.size(); i++) ASSERT_EQ(rgb[3 * i + 1], 255 - pix[i]) << i;
}
