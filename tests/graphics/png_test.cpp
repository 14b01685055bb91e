// PNG files: our palette PNGs checked by pngcheck and PIL; PNGs of every
// colour type made by PIL and ImageMagick read back with the record fields
// and pixels those tools give.
#include "image_support.h"

using namespace imgtest;

namespace {

// One chunk without its length and check sum; the sum is skipped, not verified.
struct Chunk {
    std::string type;
    std::vector<unsigned char> data;
};

std::vector<Chunk> png_chunks(const std::vector<unsigned char> &f)
{
    std::vector<Chunk> chunks;
    // The first 8 bytes are the PNG signature. An IHDR chunk with its 13 data bytes then fills 12
    // + 13 = 25 bytes, so the second chunk starts at 33.
    size_t pos = 8;
    // Each chunk has 12 bytes besides its data: 4 for the length, 4 for the type and 4 for the
    // check sum.
    while (pos + 12 <= f.size()) {
        size_t len = static_cast<size_t>(f[pos]) << 24 | f[pos + 1] << 16 | f[pos + 2] << 8 | f[pos + 3];
        Chunk c;
        c.type.assign(reinterpret_cast<const char *>(f.data() + pos + 4), 4);
        // A chunk that runs past the end of the file is dropped together with everything after it,
        // so a cut file gives a shorter list and not an error.
        if (pos + 12 + len > f.size()) break;
        c.data.assign(f.begin() + static_cast<long>(pos + 8), f.begin() + static_cast<long>(pos + 8 + len));
        chunks.push_back(c);
        pos += 12 + len;
    }
    return chunks;
}

// Raw pixel bytes of a PNG as PIL stores them (mode-dependent), and its mode.
std::vector<unsigned char> pil_raw(const std::string &path, std::string *mode)
{
    // The mode goes through Python's text layer and the pixels straight to the buffer below it.
    // Without the flush between them the pixels could come out before the mode line.
    std::string out = run(std::string(PYTHON) + " -c \"import sys;from PIL import Image;im=Image.open(sys.argv[1]);"
                          "sys.stdout.write(im.mode+'\\n');sys.stdout.flush();sys.stdout.buffer.write(im.tobytes())\" '" +
                          path + "' 2>/dev/null");
    size_t nl = out.find('\n');
    // When PIL cannot read the file nothing is printed. The result is then empty and *mode keeps
    // its old value, so callers check the size or the mode before using the pixels.
    if (nl == std::string::npos) return {};
    *mode = out.substr(0, nl);
    // Only the first newline separates mode and pixels; later bytes of value 10 are pixel data.
    return std::vector<unsigned char>(out.begin() + static_cast<long>(nl) + 1, out.end());
}

} // namespace

class PngFiles : public ImageFiles {
protected:
    void SetUp() override
    {
        ImageFiles::SetUp();
        // A skip in SetUp keeps the test body from running, but TearDown still follows and removes
        // the folder and the message writer.
        if (!have_pil()) GTEST_SKIP() << "python3-pil not installed: PNG checks need an independent reader";
    }
};

TEST_F(PngFiles, TrueColourGrabBecomesPalettePng)
{
    const uint32_t five[5] = {0x102030, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    const int w = 7, h = 3;
    std::vector<uint32_t> rgb;
    // The term i / 5 shifts the pattern after every five pixels. The first five pixels take the
    // entries 0, 3, 1, 4, 2 of the table, so the order of first appearance differs from the order
    // of the table and a sorted palette would be noticed.
    for (int i = 0; i < w * h; i++) rgb.push_back(five[(i * 3 + i / 5) % 5]);
    Image img;
    make_truecolor(&img.r, w, h, rgb);
    const std::string f = path("grab.png");
    ASSERT_EQ(PNG_write(f.c_str(), &img.r), 1) << all_messages();

    auto chunks = png_chunks(read_file(f));
    ASSERT_GE(chunks.size(), 3u);
    // IHDR starts with width and height, four bytes each, so bit depth, colour type and interlace
    // are found at offsets 8, 9 and 12.
    ASSERT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[0].data[8], 8);   // bit depth
    EXPECT_EQ(chunks[0].data[9], 3);   // palette
    EXPECT_EQ(chunks[0].data[12], 0);  // no interlace
    std::map<std::string, std::string> text;
    std::vector<unsigned char> plte;
    for (auto &c : chunks) {
        if (c.type == "PLTE") plte = c.data;
        if (c.type == "tEXt") {
            std::string s(c.data.begin(), c.data.end());
            // A tEXt chunk is a keyword, a zero byte and then the text.
            size_t z = s.find('\0');
            text[s.substr(0, z)] = s.substr(z + 1);
        }
    }
    // The palette is written at its full size of 256 x 3 = 768 bytes however few colours are used.
    // The five colours here take the first 15 bytes and the rest must be zero.
    ASSERT_EQ(plte.size(), 768u);
    for (size_t i = 15; i < 768; i++) ASSERT_EQ(plte[i], 0) << "entry " << i / 3 << " not black";
    EXPECT_EQ(text["Software"], "ZEV - Kestrav v5.0");
    EXPECT_EQ(text.count("Title"), 1u);
    ASSERT_EQ(text.count("Creation Time"), 1u);
    int d, y, hh, mm, ss;
    char mon[8], zone[8];
    // The time itself changes from run to run, so only its form is checked: seven fields such as
    // "3 MAY 2021 12:00:00 GMT".
    EXPECT_EQ(std::sscanf(text["Creation Time"].c_str(), "%d %3s %d %d:%d:%d %3s", &d, mon, &y, &hh, &mm, &ss, zone), 7);
    EXPECT_STREQ(zone, "GMT");

    if (have_pngcheck()) {
        int status = 0;
        std::string out = run("/usr/bin/pngcheck -t '" + f + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("ZEV - Kestrav v5.0"), std::string::npos) << out;
        out = run("/usr/bin/pngcheck -v '" + f + "' 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find("length 768: 256 palette entries"), std::string::npos) << out;
        EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
    } else {
        // A missing pngcheck counts as a failure, while a missing PIL skips the whole test.
        ADD_FAILURE() << "pngcheck not installed";
    }

    std::string mode;
    auto idx = pil_raw(f, &mode);
    EXPECT_EQ(mode, "P");
    ASSERT_EQ(idx.size(), static_cast<size_t>(w * h));
    // Indices in order of first appearance.
    std::vector<uint32_t> order;
    for (int i = 0; i < w * h; i++) {
        auto it = std::find(order.begin(), order.end(), rgb[static_cast<size_t>(i)]);
        // The position is taken before push_back, which may move the vector's storage and make the
        // iterator invalid. For a new colour it equals the number of colours seen so far: pixels 0
        // to 4 get 0 to 4, and pixel 5 repeats the colour of pixel 2 and gets 2.
        size_t k = static_cast<size_t>(it - order.begin());
        if (it == order.end()) order.push_back(rgb[static_cast<size_t>(i)]);
        EXPECT_EQ(idx[static_cast<size_t>(i)], k);
    }
    int pw, ph;
    auto px = pil_rgb(f, &pw, &ph);
    // The three bytes of a pixel are put together again below as 0xRRGGBB, the form of the input,
    // so the palette and the indices are proved together.
    ASSERT_EQ(px.size(), static_cast<size_t>(w * h * 3));
    for (int i = 0; i < w * h; i++) {
        uint32_t v = rgb[static_cast<size_t>(i)];
        EXPECT_EQ(px[3 * i] << 16 | px[3 * i + 1] << 8 | px[3 * i + 2], static_cast<int>(v)) << i;
    }
}

// Palettes hold 256 colours; later new colours are written with index 0.
TEST_F(PngFiles, MoreThan256ColoursAreLossy)
{
    const int w = 300;
    std::vector<uint32_t> rgb;
    // The sum passes 0xFFFFFF from i = 255 on and make_truecolor keeps only the low three bytes.
    // The step is odd, so all 300 values still differ in those 24 bits.
    for (int i = 0; i < w; i++) rgb.push_back(static_cast<uint32_t>(i * 0x010203 + 7));
    Image img;
    make_truecolor(&img.r, w, 1, rgb);
    const std::string f = path("many.png");
    ASSERT_EQ(PNG_write(f.c_str(), &img.r), 1);
    std::string mode;
    auto idx = pil_raw(f, &mode);
    ASSERT_EQ(idx.size(), static_cast<size_t>(w));
    // The colours are all different and in one row, so pixel i is also the colour number i. The
    // last 44 pixels find the palette full and fall back to index 0.
    for (int i = 0; i < w; i++) EXPECT_EQ(idx[static_cast<size_t>(i)], i < 256 ? i : 0) << i;
}

// PNGs of each colour type written by PIL (and an interlaced one by
// ImageMagick) read with the fields and pixel bytes the tools report.
TEST_F(PngFiles, ReadsEveryColourType)
{
    const std::string script = path("make.py");
    write_text(script,
               "import sys, random\n"
               "from PIL import Image\n"
               "d = sys.argv[1]; random.seed(7); W, H = 37, 11\n"
               "px = [(random.randrange(256), random.randrange(256), random.randrange(256)) for _ in range(W*H)]\n"
               "im = Image.new('RGB', (W, H)); im.putdata(px); im.save(d + '/rgb.png')\n"
               "a = Image.new('RGBA', (W, H)); a.putdata([p + (random.randrange(256),) for p in px]); "
               "a.save(d + '/rgba.png')\n"
               "g = Image.new('L', (W, H)); g.putdata([p[0] for p in px]); g.save(d + '/grey.png')\n"
               "for n in (5, 200):\n"
               "    p = Image.new('P', (W, H)); p.putpalette([c for i in range(n) for c in (i % 256, (255 - i*3) % 256, (i*7) % 256)])\n"
               "    p.putdata([(v * 13) % n for v in range(W*H)]); p.save(d + '/pal%d.png' % n)\n");
    int status = 0;
    run(std::string(PYTHON) + " '" + script + "' '" + dir + "' 2>&1", &status);
    // The later checks need the files of this script, so a failure of Python has to end the test
    // here.
    ASSERT_EQ(status, 0);

    // Row lengths follow from the width of 37: 4 bits a pixel make 148 bits, rounded up to 19
    // bytes; 24 bits make 111 bytes and 32 bits make 148.
    struct Case {
        const char *file, *pil_mode;
        int depth, bits_pixel, bytes_line, color_type, num_colors;
        unsigned int red;
    } cases[] = {
        {"pal5.png", "P", 4, 4, 19, 1, 5, 0},  // PIL packs few colours in 4 bits
        {"pal200.png", "P", 8, 8, 37, 1, 200, 0},
        {"rgb.png", "RGB", 24, 24, 111, 0, 0, 0xFF0000},
        {"rgba.png", "RGBA", 24, 32, 148, 0, 0, 0xFF0000},
        {"grey.png", "L", 8, 8, 37, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string f = path(c.file);
        std::string mode;
        auto raw = pil_raw(f, &mode);
        // Confirms that PIL really saved the colour type the case is about before the record is
        // judged by it.
        ASSERT_EQ(mode, c.pil_mode);
        Image img;
        ASSERT_EQ(IMG_read(f.c_str(), &img.r, 0), 1) << all_messages();
        EXPECT_STREQ(img.r.info, "PNG");
        EXPECT_EQ(img.r.width, 37);
        EXPECT_EQ(img.r.height, 11);
        EXPECT_EQ(img.r.depth, c.depth);
        EXPECT_EQ(img.r.bits_pixel, c.bits_pixel);
        EXPECT_EQ(img.r.bytes_line, c.bytes_line);
        EXPECT_EQ(img.r.byte_order, 1);
        EXPECT_EQ(img.r.color_type, c.color_type);
        EXPECT_EQ(img.r.red, c.red);
        // The table stores only the red mask. Shifting 0xFF0000 by 8 and 16 gives 0xFF00 and 0xFF,
        // and a mask of 0 stays 0 for images without direct colour.
        EXPECT_EQ(img.r.grn, c.red >> 8);
        EXPECT_EQ(img.r.blu, c.red >> 16);
        ASSERT_EQ(img.r.num_colors, c.num_colors);
        if (c.depth == 4) {
            ASSERT_EQ(raw.size(), 37u * 11u);
            for (int y = 0; y < 11; y++)
                for (int x = 0; x < 37; x++) {
                    // The record keeps two pixels in a byte while PIL gives one byte a pixel.
                    // Pixel x = 5 lies in byte 2, in the low half because x is odd.
                    unsigned char b = img.r.data[y * c.bytes_line + x / 2];
                    ASSERT_EQ((x & 1) ? (b & 15) : (b >> 4), raw[static_cast<size_t>(y * 37 + x)]) << x << "," << y;
                }
        } else if (!std::strcmp(c.pil_mode, "RGBA")) {
            ASSERT_EQ(raw.size(), static_cast<size_t>(c.bytes_line) * 11);
            // PIL gives R, G, B, A but the record holds R, R, G, B: the colours move to the last
            // three bytes, where the masks expect them with the high byte first. The alpha value
            // is not kept.
            for (size_t i = 0; i < raw.size(); i += 4) {
                ASSERT_EQ(img.r.data[i], raw[i]);
                ASSERT_EQ(img.r.data[i + 1], raw[i]);
                ASSERT_EQ(img.r.data[i + 2], raw[i + 1]);
                ASSERT_EQ(img.r.data[i + 3], raw[i + 2]);
            }
        } else {
            ASSERT_EQ(raw.size(), static_cast<size_t>(c.bytes_line) * 11);
            EXPECT_EQ(0, std::memcmp(img.r.data, raw.data(), raw.size()));
        }
        if (c.num_colors) {
            // Both palettes come from the same formula in the script, so entry 3 is 3, 255 - 9 =
            // 246 and 3 x 7 = 21 in each of them.
            EXPECT_FLOAT_EQ(img.r.colors[3].r, 3 / 255.0f);
            EXPECT_FLOAT_EQ(img.r.colors[3].g, 246 / 255.0f);
            EXPECT_FLOAT_EQ(img.r.colors[3].b, 21 / 255.0f);
        }
    }

    if (!have_convert()) GTEST_SKIP() << "ImageMagick not installed: interlaced PNG not made";
    const std::string inter = path("rgb_i.png");
    // The PNG24 prefix makes ImageMagick write plain RGB, so that the file has the same pixel
    // layout as rgb.png.
    run(std::string(CONVERT) + " '" + path("rgb.png") + "' -interlace PNG 'PNG24:" + inter + "'", &status);
    ASSERT_EQ(status, 0);
    auto chunks = png_chunks(read_file(inter));
    ASSERT_FALSE(chunks.empty());
    // Without this check an ordinary file would pass the comparison below and prove nothing about
    // interlacing.
    ASSERT_EQ(chunks[0].data[12], 1) << "ImageMagick did not interlace";
    Image plain, laced;
    ASSERT_EQ(PNG_read(path("rgb.png").c_str(), &plain.r, 0), 1);
    ASSERT_EQ(PNG_read(inter.c_str(), &laced.r, 0), 1);
    ASSERT_EQ(laced.r.bytes_line, plain.r.bytes_line);
    EXPECT_EQ(0, std::memcmp(laced.r.data, plain.r.data, static_cast<size_t>(plain.r.bytes_line) * 11));
}

TEST_F(PngFiles, HeaderOnlyAndNotPng)
{
    Image img;
    // Three colours would fit in 2 bits, but PNG_write stores 8 bits a pixel, which is why the row
    // length read back is 9.
    make_indexed(&img.r, 9, 4, 3, [](int x, int) { return x % 3; });
    const std::string f = path("h.png");
    ASSERT_EQ(PNG_write(f.c_str(), &img.r), 1);
    Image head;
    // With 1 as the last argument only the header is taken: the sizes are filled in while pixels
    // and colours stay null.
    ASSERT_EQ(PNG_read(f.c_str(), &head.r, 1), 1);
    EXPECT_EQ(head.r.width, 9);
    EXPECT_EQ(head.r.height, 4);
    EXPECT_EQ(head.r.bytes_line, 9);
    EXPECT_EQ(head.r.data, nullptr);
    EXPECT_EQ(head.r.colors, nullptr);

    messages().clear();
    write_text(path("short.png"), "\x89PNG");
    // The first file is shorter than the 8-byte signature; this one is long enough but has one
    // wrong letter in it. Both are refused without a message, as is the missing file.
    write_text(path("other.png"), "\x89PNX\r\n\x1a\nxxxxxxxxxxxxxxxx");
    EXPECT_EQ(PNG_read(path("short.png").c_str(), &head.r, 0), 0);
    EXPECT_EQ(PNG_read(path("other.png").c_str(), &head.r, 0), 0);
    EXPECT_EQ(PNG_read(path("missing.png").c_str(), &head.r, 0), 0);
    EXPECT_EQ(all_messages(), "");

    // A PNG cut short fails without crashing and leaves the record to release.
    auto bytes = read_file(f);
    // The closing IEND chunk takes 12 bytes, so cutting 30 also damages what stands before it.
    bytes.resize(bytes.size() - 30);
    write_file(path("cut.png"), bytes);
    EXPECT_EQ(IMG_read(path("cut.png").c_str(), &head.r, 0), 0);
    EXPECT_EQ(head.r.data, nullptr);
}

TEST_F(PngFiles, RealRadarPngMatchesPil)
{
    const std::string src = std::string(ZEV_SHARED_DATA) + "/gini/ldm-mcidas_pnggini_TIGF01.gini";
    auto bytes = read_file(src);
    // read_file gives no bytes for a file it cannot open, so missing data leads to a skip.
    if (bytes.empty()) GTEST_SKIP() << "shared data not found: " << src;
    const unsigned char sig[4] = {0x89, 'P', 'N', 'G'};
    // The PNG does not start at the first byte of this file, so its signature is searched for and
    // everything from there on is saved as a file of its own.
    auto at = std::search(bytes.begin(), bytes.end(), sig, sig + 4);
    ASSERT_NE(at, bytes.end());
    const std::string f = path("body.png");
    write_file(f, std::vector<unsigned char>(at, bytes.end()));
    std::string mode;
    auto raw = pil_raw(f, &mode);
    ASSERT_EQ(mode, "L");
    Image img;
    ASSERT_EQ(IMG_read(f.c_str(), &img.r, 0), 1) << all_messages();
    EXPECT_EQ(img.r.width, 1024);
    EXPECT_EQ(img.r.height, 513);
    EXPECT_EQ(img.r.depth, 8);
    ASSERT_EQ(raw.size(), 1024u * 513u);
    // Comparing in one piece also requires rows of exactly 1024 bytes, without padding.
    EXPECT_EQ(0, std::memcmp(img.r.data, raw.data(), raw.size()));
}

TEST_F(PngFiles, WriteErrorsAreReported)
{
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    Image img;
    make_gray(&img.r, 200, 200, 200);
    EXPECT_EQ(PNG_write("/dev/full", &img.r), 0);
    // Any message will do for a failed write, whereas a failed open must give one exact text.
    EXPECT_FALSE(messages().empty());
    messages().clear();
    EXPECT_EQ(PNG_write(std::string("/dev/null/x.png").c_str(), &img.r), 0);
    EXPECT_EQ(all_messages(), "Unable to open PNG file\n");
}
