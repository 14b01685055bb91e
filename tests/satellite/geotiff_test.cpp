// GeoTIFF reader: PackBits, both byte orders, the tags and geo keys it
// reads, latitude/longitude and Mercator domains, refused files, and the
// GeoTIFF files of the shared data.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "area_fixture.h"
#include "run_command.h"
#include "zev.h"
#include "zevimg.h"
#include "zevsat.h"
#include "core/mess.h"
#include "maps/maptran.h"
#include "../support/peer_tool.h"

using areafix::all_text;
using areafix::capture;
using areafix::captured;
using areafix::TempFile;
using Bytes = std::vector<unsigned char>;

namespace {

// A TIFF file built entry by entry in either byte order: the directory at
// byte 8, the values of large entries after it, the pixels last.
class TiffBuilder {
public:
    explicit TiffBuilder(bool big) : big_(big) {}

    void shorts(int tag, std::vector<unsigned> v) { add(tag, 3, v.size(), pack(v, 2)); }
    void longs(int tag, std::vector<unsigned> v) { add(tag, 4, v.size(), pack(v, 4)); }
    void ascii(int tag, const std::string &s)
    {
        Bytes b(s.begin(), s.end());
        b.push_back(0);
        add(tag, 2, b.size(), b);
    }
    void doubles(int tag, const std::vector<double> &v)
    {
        Bytes b;
        for (double d : v) {
            uint64_t u;
            std::memcpy(&u, &d, 8);
            put(b, u, 8);
        }
        add(tag, 12, v.size(), b);
    }
    // GeoKeyDirectory with (key, location, count, value) rows.
    void keys(const std::vector<std::array<unsigned, 4>> &rows)
    {
        std::vector<unsigned> v = {1, 1, 0, static_cast<unsigned>(rows.size())};
        for (const auto &r : rows) v.insert(v.end(), r.begin(), r.end());
        shorts(34735, v);
    }

    // The file; StripOffsets (tag 273) is added pointing at `pixels`
    // unless `strip` is false.
    Bytes build(const Bytes &pixels, bool strip = true) const
    {
        std::vector<Entry> entries = entries_;
        if (strip) entries.push_back({273, 4, 1, {}});
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.tag < b.tag; });
        const size_t dir = 8, dir_size = 2 + 12 * entries.size() + 4;
        size_t extra = dir + dir_size;
        Bytes out = big_ ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
        put(out, dir, 4);
        Bytes tail;
        put(out, entries.size(), 2);
        size_t data_at = extra;
        for (const Entry &e : entries)
            if (e.data.size() > 4) data_at += e.data.size();
        for (const Entry &e : entries) {
            put(out, static_cast<uint64_t>(e.tag), 2);
            put(out, static_cast<uint64_t>(e.type), 2);
            put(out, e.count, 4);
            if (e.tag == 273 && strip) {
                put(out, data_at, 4);
            } else if (e.data.size() <= 4) {
                Bytes f = e.data;
                f.resize(4, 0);
                out.insert(out.end(), f.begin(), f.end());
            } else {
                put(out, extra + tail.size(), 4);
                tail.insert(tail.end(), e.data.begin(), e.data.end());
            }
        }
        put(out, 0, 4);
        out.insert(out.end(), tail.begin(), tail.end());
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }

private:
    struct Entry {
        int tag, type;
        size_t count;
        Bytes data;
    };
    void add(int tag, int type, size_t count, Bytes data) { entries_.push_back({tag, type, count, std::move(data)}); }
    void put(Bytes &b, uint64_t v, int n) const
    {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * (big_ ? n - 1 - i : i))));
    }
    Bytes pack(const std::vector<unsigned> &v, int n) const
    {
        Bytes b;
        for (unsigned x : v) put(b, x, n);
        return b;
    }
    bool big_;
    std::vector<Entry> entries_;
};

// A latitude/longitude image: 360 x 180 at 0.1 x 0.05 tied at (-180, 90).
TiffBuilder latlon(bool big)
{
    TiffBuilder t(big);
    t.shorts(256, {360});
    t.shorts(257, {180});
    t.shorts(258, {8});
    t.shorts(259, {1});
    t.ascii(271, "TestMaker");
    t.ascii(272, "Model9");
    t.ascii(306, "2009:07:14 18:45:00");
    t.doubles(33550, {0.1, 0.05, 0});
    t.doubles(33922, {0, 0, 0, -180, 90, 0});
    t.keys({{1024, 0, 1, 2}});
    return t;
}

Bytes ramp(size_t n)
{
    Bytes p(n);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(i * 7 % 256);
    return p;
}

class GeoTiffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        captured().clear();
        MESS_set_writer(capture);
    }
    void TearDown() override
    {
        IMG_free(&image);
        MESS_set_writer(nullptr);
    }
    int read(const Bytes &bytes)
    {
        IMG_free(&image);
        TempFile t(bytes);
        return SAT_read_TIFF(t.path.c_str(), &image);
    }
    Bytes pixels() const { return Bytes(image.data, image.data + static_cast<size_t>(image.width) * image.height); }
    IMG_report image{};
};

}  // namespace

TEST(PackBits, Runs)
{
    struct Case {
        Bytes in;
        size_t size;
        Bytes out;
    };
    const Case cases[] = {
        {{0xFE, 0x07, 0x01, 0x0A, 0x0B}, 5, {0x07, 0x07, 0x07, 0x0A, 0x0B}},
        {{0x80, 0x00, 0x09}, 1, {0x09}},                     // 128 is no operation
        {{0x81, 0x05}, 200, Bytes(128, 0x05)},               // longest repeat
        {{0xFE, 0x07, 0x01, 0x0A, 0x0B}, 4, {0x07, 0x07, 0x07, 0x0A}},   // cut at the size
        {{0x03, 0x01, 0x02}, 10, {0x01, 0x02}},              // literal cut by the end of the data
        {{0xFF}, 10, {}},                                    // repeat without its byte
    };
    for (const Case &c : cases) {
        Bytes out(c.size, 0xEE);
        const size_t n = TIFF_unpack_bits(c.in.data(), c.in.size(), out.data(), out.size());
        EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(n)), c.out);
    }
}

TEST_F(GeoTiffTest, LatLonImageInBothByteOrders)
{
    const Bytes pix = ramp(360 * 180);
    ASSERT_EQ(read(latlon(false).build(pix)), 0) << all_text();
    const IMG_report little = image;
    image.data = nullptr;
    ASSERT_EQ(read(latlon(true).build(pix)), 0) << all_text();

    EXPECT_EQ(image.source, 59);
    EXPECT_EQ(image.width, 360);
    EXPECT_EQ(image.height, 180);
    EXPECT_EQ(image.depth, 8);
    EXPECT_EQ(image.bytes_line, 360);
    EXPECT_STREQ(image.info, "TestMaker Model9");
    EXPECT_EQ(image.date.year, 2009);
    EXPECT_EQ(image.date.month, 7);
    EXPECT_EQ(image.date.day, 14);
    EXPECT_EQ(image.date.hour, 18);
    EXPECT_EQ(image.date.min, 45);
    EXPECT_EQ(image.date.sec, 0);
    EXPECT_STREQ(image.datim, "1845Z 14 JUL 09");
    const Domain &d = image.domain;
    EXPECT_EQ(d.proj, 2);
    EXPECT_FLOAT_EQ(d.clat, 85.5f);
    EXPECT_FLOAT_EQ(d.clon, -162.0f);
    EXPECT_FLOAT_EQ(d.dx, 0.1f);
    EXPECT_FLOAT_EQ(d.dy, 0.05f);
    EXPECT_EQ(d.nx, 360);
    EXPECT_EQ(d.ny, 180);
    EXPECT_EQ(pixels(), pix);

    // The little-endian copy gives the same report.
    EXPECT_STREQ(little.info, image.info);
    EXPECT_STREQ(little.datim, image.datim);
    EXPECT_TRUE(DOM_comp(&little.domain, &image.domain));
    EXPECT_EQ(Bytes(little.data, little.data + pix.size()), pix);
    std::free(little.data);
}

TEST_F(GeoTiffTest, MercatorDomains)
{
    // 500 x 800 pixels of 20 km, upper-left corner (-5000 km, 8000 km):
    // centred on the central meridian and the equator.
    const std::vector<double> matrix = {20000, 0, 0, -5e6, 0, -20000, 0, 8e6, 0, 0, 0, 0, 0, 0, 0, 1};
    struct Case {
        const char *name;
        int key;              // key of the central longitude
        bool tiepoint;        // tie point and pixel scale instead of the matrix
    };
    const Case cases[] = {{"matrix, 3088", 3088, false}, {"matrix, 3080", 3080, false}, {"tie point, 3080", 3080, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TiffBuilder t(false);
        t.shorts(256, {500});
        t.shorts(257, {800});
        t.shorts(259, {32773});
        if (c.tiepoint) {
            t.doubles(33550, {20000, 20000, 0});
            t.doubles(33922, {0, 0, 0, -5e6, 8e6, 0});
        } else {
            t.doubles(34264, matrix);
        }
        t.keys({{1024, 0, 1, 1}, {3075, 0, 1, 7}, {static_cast<unsigned>(c.key), 34736, 1, 1}});
        t.doubles(34736, {0.0, -75.0});
        // Rows of PackBits runs: each row one repeat of its row number mod 251.
        Bytes body;
        for (int r = 0; r < 800; ++r)
            for (int k = 0; k < 4; ++k) {
                body.push_back(static_cast<unsigned char>(257 - 125));
                body.push_back(static_cast<unsigned char>(r % 251));
            }
        ASSERT_EQ(read(t.build(body)), 0) << all_text();
        const Domain &d = image.domain;
        EXPECT_EQ(d.proj, 3);
        EXPECT_FLOAT_EQ(d.plat, 0);
        EXPECT_FLOAT_EQ(d.plon, -75);
        EXPECT_EQ(d.ellipse, 1);
        EXPECT_NEAR(d.clat, 0, 1e-4);
        EXPECT_NEAR(d.clon, -75, 1e-4);
        EXPECT_FLOAT_EQ(d.dx, 0.2f);
        EXPECT_FLOAT_EQ(d.dy, 0.2f);
        EXPECT_TRUE(all_text().find("compress 32773\n") != std::string::npos);
        const Bytes p = pixels();
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[500 * 300 + 17], 300 % 251);
        EXPECT_EQ(p.back(), 799 % 251);
    }
}

TEST_F(GeoTiffTest, TagVariants)
{
    // Make without Model, no date, no projection, StripOffsets, sizes,
    // depth and compression as LONG values.
    TiffBuilder t(true);
    t.longs(256, {4});
    t.longs(257, {3});
    t.longs(258, {8});
    t.longs(259, {1});
    t.ascii(271, "Maker");
    const Bytes pix = ramp(12);
    ASSERT_EQ(read(t.build(pix)), 0) << all_text();
    EXPECT_STREQ(image.info, "Maker ");
    EXPECT_STREQ(image.datim, "");
    EXPECT_EQ(image.date.year, MISSING);
    EXPECT_EQ(image.depth, 8);
    EXPECT_EQ(image.domain.proj, MISSING);
    EXPECT_EQ(image.domain.nx, 4);
    EXPECT_EQ(pixels(), pix);

    EXPECT_EQ(image.bytes_line, 4);

    // Uncompressed pixels cut short: refused, the shortfall known exactly.
    Bytes cut = t.build(pix);
    cut.resize(cut.size() - 5);
    captured().clear();
    EXPECT_EQ(read(cut), -1);
    EXPECT_EQ(all_text(), "SAT_read_TIFF: File too short for its image (7 of 12 bytes)\n");
    EXPECT_EQ(image.data, nullptr);
}

TEST_F(GeoTiffTest, RefusedFiles)
{
    struct Case {
        const char *name;
        Bytes bytes;
        const char *message;
    };
    TiffBuilder no_width(false);
    no_width.shorts(257, {3});
    TiffBuilder two_widths(false);
    two_widths.shorts(256, {4, 4});
    two_widths.shorts(257, {3});
    TiffBuilder no_strips(false);
    no_strips.shorts(256, {4});
    no_strips.shorts(257, {3});
    Bytes bad_dir = latlon(false).build(ramp(10));
    bad_dir[4] = 0xFF;   // directory offset past the end
    // Sample layouts the reader does not decode, each named.
    auto layout = [](int tag, std::vector<unsigned> v, bool as_long = false) {
        TiffBuilder t(false);
        t.shorts(256, {4});
        t.shorts(257, {3});
        if (as_long) t.longs(tag, v);
        else t.shorts(tag, v);
        return t.build(ramp(24));
    };
    // 500 x 800 claimed, 4 bytes of pixels: more than PackBits could give.
    TiffBuilder huge(true);
    huge.shorts(256, {500});
    huge.shorts(257, {800});
    huge.shorts(259, {32773});
    const Case cases[] = {
        {"not a TIFF file", {'I', 'I', 43, 0, 8, 0, 0, 0}, "Not a TIFF file\n"},
        {"empty", {}, "Not a TIFF file\n"},
        {"no width", no_width.build(ramp(12)), "SAT_read_TIFF: Unable to determine image parameters\n"},
        {"two widths", two_widths.build(ramp(12)), "SAT_read_TIFF: Unable to determine image parameters\n"},
        {"no strip offsets", no_strips.build(ramp(12), false), "SAT_read_TIFF: Unable to determine image parameters\n"},
        {"directory past the end", bad_dir, "SAT_read_TIFF: Unable to determine image parameters\n"},
        {"16-bit samples", layout(258, {16}), "SAT_read_TIFF: Unable to read 16-bit samples\n"},
        {"1-bit samples as LONG", layout(258, {1}, true), "SAT_read_TIFF: Unable to read 1-bit samples\n"},
        {"three 8-bit samples", layout(258, {8, 8, 8}), "SAT_read_TIFF: Unable to read 3 samples a pixel\n"},
        {"samples per pixel 2", layout(277, {2}), "SAT_read_TIFF: Unable to read 2 samples a pixel\n"},
        {"LZW", layout(259, {5}), "SAT_read_TIFF: Unable to read compression 5\n"},
        {"Deflate as LONG", layout(259, {8}, true), "SAT_read_TIFF: Unable to read compression 8\n"},
        {"image far past the end", huge.build({0x81, 0x05, 0x81, 0x05}), "SAT_read_TIFF: File too short for its image\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        captured().clear();
        EXPECT_EQ(read(c.bytes), -1);
        EXPECT_EQ(all_text(), c.message);
        EXPECT_EQ(image.data, nullptr);
        EXPECT_EQ(image.bytes_line, 0);
    }
    captured().clear();
    EXPECT_EQ(SAT_read_TIFF("/nonexistent/x.tif", &image), -1);
    EXPECT_EQ(all_text(), "");
}

// ---- real files ----

// Reference values: `gdalinfo` for the georeferencing and
// `gdal_translate -q -b 1 -of ENVI <file> out.raw` for the pixels (sum of
// the bytes of out.raw).  goes.tif (tiled, JPEG, three samples a pixel),
// world.byte.tif (tiled, LZW) and RGB.byte.tif (three bands interleaved)
// are refused with the message naming what is not read.
TEST_F(GeoTiffTest, RealFiles)
{
    struct Case {
        const char *name;
        int result;
        int nx, ny, proj;
        float clat, clon, dx, dy, plon;
        unsigned long long sum;   // 0: not compared
        const char *refusal;
    };
    const Case cases[] = {
        {"derived/goes_band1_latlon_raw_bigendian.tif", 0, 520, 400, 2, 0, -75, 0.25f, 0.25f, 0, 5101455ULL, ""},
        {"derived/goes_band1_mercator_packbits.tif", 0, 500, 800, 3, 0, -75, 0.2f, 0.2f, -75, 10446293ULL, ""},
        {"derived/world.byte_packbits_strip.tif", 0, 2880, 1200, 2, 0, 0, 0.125f, 0.125f, 0, 1033658ULL, ""},
        {"rotated.tif", 0, 10, 15, MISSING, MISSING_F, MISSING_F, 0.0001732051f, 0.0000866025f, MISSING_F, 11175ULL,
         ""},
        {"RGB.byte.tif", -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, "SAT_read_TIFF: Unable to read 3 samples a pixel\n"},
        {"goes.tif", -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, "SAT_read_TIFF: Unable to read 3 samples a pixel\n"},
        {"world.byte.tif", -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, "SAT_read_TIFF: Unable to read compression 5\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string(ZEV_SHARED_DATA) + "/geotiff/" + c.name;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared data not found: " << path;
        IMG_free(&image);
        captured().clear();
        ASSERT_EQ(SAT_read_TIFF(path.c_str(), &image), c.result) << all_text();
        if (c.result < 0) {
            EXPECT_EQ(all_text(), c.refusal);
            EXPECT_EQ(image.data, nullptr);
            continue;
        }
        EXPECT_EQ(image.width, c.nx);
        EXPECT_EQ(image.height, c.ny);
        const Domain &d = image.domain;
        EXPECT_EQ(d.proj, c.proj);
        EXPECT_NEAR(d.clat, c.clat, 1e-3);
        EXPECT_NEAR(d.clon, c.clon, 1e-3);
        EXPECT_NEAR(d.dx, c.dx, 1e-3 * std::fabs(c.dx));
        EXPECT_NEAR(d.dy, c.dy, 1e-3 * std::fabs(c.dy));
        EXPECT_FLOAT_EQ(d.plon, c.plon);
        if (c.sum) {
            unsigned long long s = 0;
            for (unsigned char v : pixels()) s += v;
            EXPECT_EQ(s, c.sum);
        }
    }
}

// Sample layouts the reader does not decode, written by GDAL from the
// shared files: each is refused with the message naming what is not read,
// and dral on it ends with the status of an unreadable input (10) without
// reading past a buffer (this build carries the sanitizers, whose reports
// would appear in its output).
TEST_F(GeoTiffTest, UndecodedLayoutsMadeWithGdal)
{
    if (!peer::tool("gdal_translate"))
        GTEST_SKIP() << "gdal_translate (gdal-bin) not installed";
    const std::string data = std::string(ZEV_SHARED_DATA) + "/geotiff/";
    const std::string latlon = data + "derived/goes_band1_latlon_raw_bigendian.tif";
    if (!std::filesystem::exists(latlon) || !std::filesystem::exists(data + "RGB.byte.tif"))
        GTEST_SKIP() << "shared data not found: " << data;
    const std::filesystem::path run_dir = std::filesystem::path(ZEV_SAMPLE_DIR).parent_path() / "run";
    char tmpl[] = "/tmp/geotiff_gdal_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    struct Case {
        const char *name;
        std::string options;   // gdal_translate options and source
        const char *message;
    };
    const Case cases[] = {
        {"u16.tif", "-ot UInt16 -co TILED=NO " + latlon, "SAT_read_TIFF: Unable to read 16-bit samples\n"},
        {"lzw.tif", "-co COMPRESS=LZW -co TILED=NO " + latlon, "SAT_read_TIFF: Unable to read compression 5\n"},
        {"deflate.tif", "-co COMPRESS=DEFLATE -co TILED=NO " + latlon, "SAT_read_TIFF: Unable to read compression 8\n"},
        {"rgb.tif", "-co TILED=NO -srcwin 0 0 64 48 " + data + "RGB.byte.tif",
         "SAT_read_TIFF: Unable to read 3 samples a pixel\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + "/" + c.name;
        // gdal_translate -q <options> <source> <file>
        const Outcome made = run("gdal_translate -q " + c.options + " " + file);
        ASSERT_EQ(made.status, 0) << made.output;
        captured().clear();
        EXPECT_EQ(SAT_read_TIFF(file.c_str(), &image), -1);
        EXPECT_EQ(all_text(), c.message);
        EXPECT_EQ(image.data, nullptr);
        if (!std::filesystem::exists(run_dir / "zev.clr")) continue;
        const Outcome dral = run(std::string(ZEV_DRAL) + " -ba -fp " + run_dir.string() + " -inp tiff -de ps," + dir +
                                 "/out.ps @" + file);
        EXPECT_EQ(dral.status, 10) << dral.output;
        EXPECT_NE(dral.output.find(c.message), std::string::npos) << dral.output;
        EXPECT_EQ(dral.output.find("Sanitizer"), std::string::npos) << dral.output;
        EXPECT_EQ(dral.output.find("runtime error"), std::string::npos) << dral.output;
    }
    std::filesystem::remove_all(dir);
}

// Uncompressed strips cut short: the shortfall is known before a pixel is
// read, and the file is refused instead of read as success with its end
// black.  GDAL refuses the same cut (head -c 100000 <file> > cut.tif;
// gdalinfo -checksum cut.tif: "TIFFReadEncodedStrip:Read error at scanline
// ...; got 5698 bytes, expected 7800").  The first strip begins at byte 702
// and the image holds 520 x 400 bytes.  Cut by one byte it is refused too.
TEST_F(GeoTiffTest, UncompressedStripsCutShort)
{
    const std::string path = std::string(ZEV_SHARED_DATA) + "/geotiff/derived/goes_band1_latlon_raw_bigendian.tif";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared data not found: " << path;
    std::ifstream in(path, std::ios::binary);
    const Bytes whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(whole.size(), 208702u);
    const struct {
        size_t cut;
        const char *message;
    } cases[] = {
        {100000, "SAT_read_TIFF: File too short for its image (99298 of 208000 bytes)\n"},
        {5000, "SAT_read_TIFF: File too short for its image (4298 of 208000 bytes)\n"},
        {208701, "SAT_read_TIFF: File too short for its image (207999 of 208000 bytes)\n"},
        {600, "SAT_read_TIFF: File too short for its image (0 of 208000 bytes)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cut);
        captured().clear();
        EXPECT_EQ(read(Bytes(whole.begin(), whole.begin() + c.cut)), -1);
        EXPECT_EQ(all_text(), c.message);
        EXPECT_EQ(image.data, nullptr);
    }
    captured().clear();
    ASSERT_EQ(read(whole), 0) << all_text();
    EXPECT_EQ(image.width * image.height, 208000);
}

// PackBits strips listed with their byte counts: each strip is decoded from
// its own bytes and must give exactly its rows.  A strip that runs past the
// end of the file, or whose bytes decode to fewer rows, refuses the file
// rather than leave rows black.
TEST_F(GeoTiffTest, PackBitsStripsMustGiveTheirRows)
{
    // 4 x 5 pixels, two rows a strip: strips of 8, 8 and 4 pixels, each a
    // run of its strip number + 1 (PackBits: 0x100 - (n - 1), value).
    auto file = [](std::vector<unsigned> counts, size_t cut_end, bool with_counts) {
        const Bytes body = {0xF9, 1, 0xF9, 2, 0xFD, 3};
        auto make = [&](std::vector<unsigned> offs) {
            TiffBuilder t(false);
            t.shorts(256, {4});
            t.shorts(257, {5});
            t.shorts(259, {32773});
            t.shorts(278, {2});
            t.longs(273, offs);
            if (with_counts) t.longs(279, counts);
            return t.build(body, false);
        };
        Bytes b = make({0, 0, 0});
        const unsigned at = static_cast<unsigned>(b.size() - body.size());
        b = make({at, at + 2, at + 4});
        b.resize(b.size() - cut_end);
        return b;
    };
    const Bytes want = {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3};
    ASSERT_EQ(read(file({2, 2, 2}, 0, true)), 0) << all_text();
    EXPECT_EQ(pixels(), want);
    // Without byte counts the strips follow one another: the same pixels.
    ASSERT_EQ(read(file({}, 0, false)), 0) << all_text();
    EXPECT_EQ(pixels(), want);

    const struct {
        const char *name;
        Bytes bytes;
    } cases[] = {
        {"last strip past the end of the file", file({2, 2, 2}, 1, true)},
        {"a byte count past the end of the file", file({2, 2, 3}, 0, true)},
        {"a strip cut inside its run", file({2, 1, 2}, 0, true)},
        {"strips without byte counts cut short", file({}, 1, false)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        captured().clear();
        EXPECT_EQ(read(c.bytes), -1);
        EXPECT_EQ(all_text(), "compress 32773\nSAT_read_TIFF: File too short for its image\n");
        EXPECT_EQ(image.data, nullptr);
    }
}

// The PackBits files of the shared data cut anywhere in their strips: GDAL
// refuses them too ("gdal_translate -of ENVI" of the Mercator file cut to
// 18,303 bytes: "TIFFFillStrip:Read error at scanline 48; got 2141 bytes,
// expected 5224", exit status 1).  The whole files read.
TEST_F(GeoTiffTest, PackBitsFilesCutShort)
{
    for (const char *name : {"goes_band1_mercator_packbits.tif", "world.byte_packbits_strip.tif"}) {
        const std::string path = std::string(ZEV_SHARED_DATA) + "/geotiff/derived/" + name;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared data not found: " << path;
        SCOPED_TRACE(name);
        std::ifstream in(path, std::ios::binary);
        const Bytes whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<size_t> cuts = {18303, whole.size() - 1};
        for (size_t k = 1; k < 12; ++k) cuts.push_back(whole.size() * k / 12);
        for (size_t cut : cuts) {
            if (cut >= whole.size()) continue;
            SCOPED_TRACE(cut);
            captured().clear();
            EXPECT_EQ(read(Bytes(whole.begin(), whole.begin() + cut)), -1);
            EXPECT_NE(all_text().find("SAT_read_TIFF: File too short for its image\n"), std::string::npos)
                << all_text();
            EXPECT_EQ(image.data, nullptr);
        }
        ASSERT_EQ(read(whole), 0) << all_text();
    }
}
