// GINI reader: header octets, descriptions, the heading forms, the three
// grid navigations, the raw, PNG and zlib bodies and their damaged forms,
// and the real files of the shared data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "area_fixture.h"
#include "gini_fixture.h"
#include "zev.h"
#include "zevimg.h"
#include "zevsat.h"
#include "core/flag.h"
#include "core/mess.h"
#include "maps/maptran.h"

using areafix::all_text;
using areafix::capture;
using areafix::captured;
using areafix::printed;
using areafix::TempFile;
using namespace ginifix;

namespace {

// A body of zeros holding half of the raster: the least a plain file may
// supply (the pixels after it read as 0).
Bytes half_body(const Head &h) { return Bytes((static_cast<size_t>(h.nx) * h.ny + 1) / 2, 0); }

class GiniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        captured().clear();
        MESS_set_writer(capture);
        FLAG_set(14, 53);
        unsetenv("SAT_FUDGE");
    }
    void TearDown() override
    {
        IMG_free(&image);
        MESS_set_writer(nullptr);
        unsetenv("SAT_FUDGE");
    }
    // Reads `bytes` as input type `type`; the result of SAT_read_AWIP.
    int read(const Bytes &bytes, int type = 53)
    {
        IMG_free(&image);
        FLAG_set(14, type);
        TempFile t(bytes);
        return SAT_read_AWIP(t.path.c_str(), &image);
    }
    Bytes pixels() const { return Bytes(image.data, image.data + static_cast<size_t>(image.width) * image.height); }
    IMG_report image{};
};

}  // namespace

TEST_F(GiniTest, PlainFileFillsTheReport)
{
    Head h;
    const Bytes pix = ramp(h.nx, h.ny);
    ASSERT_EQ(read(plain(h, pix)), 0) << all_text();
    EXPECT_EQ(image.source, 53);
    EXPECT_EQ(image.type, 1506);
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.bytes_line, 8);
    EXPECT_EQ(image.height, 6);
    EXPECT_EQ(image.depth, 8);
    EXPECT_EQ(image.bits_pixel, 8);
    EXPECT_EQ(image.date.year, 2005);
    EXPECT_EQ(image.date.month, 9);
    EXPECT_EQ(image.date.day, 12);
    EXPECT_EQ(image.date.hour, 22);
    EXPECT_EQ(image.date.min, 40);
    EXPECT_EQ(image.date.sec, 7);
    EXPECT_STREQ(image.datim, "2240Z 12 SEP 05");
    EXPECT_STREQ(image.info, "GOES 12 Infrared 13um");
    EXPECT_EQ(pixels(), pix);

    // A larger image as zlib blocks.
    h.nx = 40;
    h.ny = 30;
    const Bytes big = noise(h.nx, h.ny);
    ASSERT_EQ(read(zlib_form(h, big), 54), 0) << all_text();
    EXPECT_STREQ(image.info, "GOES 12 Infrared 13um");
    EXPECT_EQ(image.width, 40);
    EXPECT_EQ(pixels(), big);
}

TEST_F(GiniTest, YearsSizesAndAngles)
{
    struct Case {
        int yy, nx;
        uint32_t oct28;       // Lambert orientation longitude
        int result;
        int year;
        float plon;
    };
    const Case cases[] = {
        {79, 8, gangle(-95), 0, 2079, -95.0f},
        {80, 8, gangle(-95), 0, 1980, -95.0f},
        {5, 10000, 0x810000, 0, 2005, -6.5536f},
        {5, 8, gangle(270), 0, 2005, -90.0f},     // reduced by 360
        {5, 10001, gangle(-95), -1, 0, 0},
        {5, 0, gangle(-95), -1, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nx);
        captured().clear();
        Head h;
        h.yy = c.yy;
        h.nx = c.nx;
        h.ny = 2;
        h.oct28 = c.oct28;
        ASSERT_EQ(read(plain(h, half_body(h))), c.result);
        if (c.result < 0) {
            EXPECT_EQ(all_text(), "SAT_read_AWIP: Invalid image parameters\n");
            EXPECT_EQ(image.data, nullptr);
            continue;
        }
        EXPECT_EQ(image.date.year, c.year);
        EXPECT_EQ(image.width, c.nx);
        EXPECT_FLOAT_EQ(image.domain.plon, c.plon);
        // A body that supplies half of the raster leaves the rest 0.
        EXPECT_EQ(pixels(), Bytes(static_cast<size_t>(c.nx) * 2, 0));
    }
}

TEST_F(GiniTest, Descriptions)
{
    struct Case {
        int entity, sector, channel;
        const char *info;
    };
    const Case cases[] = {
        {13, 5, 2, "GOES 10 Infrared 3.9um"},
        {13, 5, 99, "GOES 10 99"},
        {11, 1, 4, "GOES 8 Infrared 11um"},
        {99, 1, 27, "Derived Base reflectivity (Dbz)Gridded cloud top height"},
        {99, 1, 26, "Derived Echo tops26"},
        {42, 0, 1, "GOES NH Visible"},
        {15, 9, 3, "GOES NC Water Vapor"},
        {7, 1, 59, "DMSP Sounder visible"},
        {50, 1, 16, "Sounder lifted index"},
    };
    for (const Case &c : cases) {
        Head h;
        h.entity = c.entity;
        h.sector = c.sector;
        h.channel = c.channel;
        ASSERT_EQ(read(plain(h, half_body(h))), 0);
        EXPECT_STREQ(image.info, c.info);
        EXPECT_EQ(image.type, c.entity * 100 + c.channel);
    }
}

TEST_F(GiniTest, HeadingForms)
{
    // Each heading puts octet 1 at a different byte; the image follows the
    // 512 octets.
    Head h;
    const Bytes pix = ramp(h.nx, h.ny);
    const std::string headings[] = {
        "",                                   // no heading: octet 1 is byte 0
        kHeading,                             // 21-byte WMO line: image at 533
        "** TIGE06 KNES\r\r\n",
        std::string("\x01\x0d\x0d\x0a") + "123 \r\r\nTIGE06 KNES 122240\r\r\n",
    };
    for (const std::string &hd : headings) {
        SCOPED_TRACE(hd.size());
        ASSERT_EQ(read(plain(h, pix, hd)), 0) << all_text();
        EXPECT_STREQ(image.info, "GOES 12 Infrared 13um");
        EXPECT_EQ(pixels(), pix);
    }
    // A run of line feeds: the first other byte is the base (octet 0).
    Bytes lf = plain(h, pix, "\n\n\x01");
    ASSERT_EQ(read(lf), 0);
    EXPECT_STREQ(image.info, "GOES 12 Infrared 13um");
}

TEST_F(GiniTest, Navigation)
{
    Domain before;
    DOM_init(&before);
    before.proj = 2;
    before.clat = 10;
    before.clon = 20;
    before.dx = before.dy = 1;
    before.nx = before.ny = 11;
    MAP_domain(&before);

    // Lambert: orientation, true latitudes, spacing in 100 km, and the
    // centre a whole 499 columns from the first point for nx 1000.
    Head h;
    h.nx = 1000;
    h.ny = 3;
    ASSERT_EQ(read(plain(h, half_body(h))), 0);
    const Domain d = image.domain;
    EXPECT_EQ(d.proj, 4);
    EXPECT_FLOAT_EQ(d.plat, 90);
    EXPECT_FLOAT_EQ(d.plon, -95);
    EXPECT_FLOAT_EQ(d.param[0], 25);
    EXPECT_FLOAT_EQ(d.param[1], 25);
    EXPECT_FLOAT_EQ(d.param[2], 1);
    EXPECT_FLOAT_EQ(d.dx, 0.081271f);
    EXPECT_EQ(d.nx, 1000);
    EXPECT_EQ(d.ny, 3);
    {
        Domain lamb = d;
        MAP_domain(&lamb);
        float x1, y1, x, y;
        MAP_tran(16.3691f, -113.1333f, &x1, &y1);
        MAP_tran(d.clat, d.clon, &x, &y);
        EXPECT_NEAR((x - x1) / d.dx, 499.0, 1e-2);
        EXPECT_NEAR((y - y1) / d.dy, 1.0, 1e-2);
        MAP_domain(&before);
    }
    // The projection current before the call is current again.
    EXPECT_EQ(MAP_get_proj(), 2);
    EXPECT_FLOAT_EQ(MAP_get_clat(), 10);

    // "SAT_FUDGE" moves the centre.
    setenv("SAT_FUDGE", "0.5,-1", 1);
    ASSERT_EQ(read(plain(h, half_body(h))), 0);
    EXPECT_NEAR(image.domain.clat, d.clat + 0.5f, 1e-4);
    EXPECT_NEAR(image.domain.clon, d.clon - 1.0f, 1e-4);
    setenv("SAT_FUDGE", "0.5", 1);   // one number: no offset
    ASSERT_EQ(read(plain(h, half_body(h))), 0);
    EXPECT_FLOAT_EQ(image.domain.clat, d.clat);
    unsetenv("SAT_FUDGE");

    // Lambert, south pole flag.
    h.flag38 = 1;
    ASSERT_EQ(read(plain(h, half_body(h))), 0);
    EXPECT_FLOAT_EQ(image.domain.plat, -90);

    // Mercator across the date line: lon1 170, lon2 -170 give plon -180;
    // the centre lies midway between the corners.
    Head m;
    m.proj = 1;
    m.nx = 21;
    m.ny = 11;
    m.lat1 = gangle(-10);
    m.lon1 = gangle(170);
    m.oct28 = gangle(10);
    m.oct31 = gangle(-170);
    ASSERT_EQ(read(plain(m, half_body(m))), 0);
    EXPECT_EQ(image.domain.proj, 3);
    EXPECT_FLOAT_EQ(image.domain.plat, 0);
    EXPECT_FLOAT_EQ(image.domain.plon, -180);
    EXPECT_NEAR(image.domain.clat, 0, 1e-4);
    EXPECT_NEAR(std::fabs(image.domain.clon), 180, 1e-3);
    EXPECT_NEAR(image.domain.dx * 20, 20 * 111.2 / 100, 0.01);   // 20 degrees of the equator

    // Polar stereographic: exact halves; spacing Dx / 1e6.
    Head p;
    p.proj = 5;
    p.nx = 1024;
    p.ny = 512;
    p.lat1 = gangle(-21.2451);
    p.lon1 = gangle(-150);
    p.oct28 = gangle(-105);
    p.oct31 = p.dy = 240000;
    ASSERT_EQ(read(plain(p, half_body(p))), 0);
    const Domain ps = image.domain;
    EXPECT_EQ(ps.proj, 1);
    EXPECT_FLOAT_EQ(ps.plat, 90);
    EXPECT_FLOAT_EQ(ps.plon, -105);
    EXPECT_FLOAT_EQ(ps.dx, 0.24f);
    {
        Domain pol = ps;
        MAP_domain(&pol);
        float x1, y1, x, y;
        MAP_tran(-21.2451f, -150.0f, &x1, &y1);
        MAP_tran(ps.clat, ps.clon, &x, &y);
        EXPECT_NEAR((x - x1) / ps.dx, 511.5, 1e-2);
        EXPECT_NEAR((y - y1) / ps.dy, 255.5, 1e-2);
        MAP_domain(&before);
    }

    // Another projection code: size only.
    Head o;
    o.proj = 2;
    ASSERT_EQ(read(plain(o, half_body(o))), 0);
    EXPECT_EQ(image.domain.proj, MISSING);
    EXPECT_EQ(image.domain.nx, 8);
}

TEST_F(GiniTest, PngBodies)
{
    Head h;
    const Bytes pix = ramp(h.nx, h.ny);
    ASSERT_EQ(read(plain(h, png(h.nx, h.ny, pix))), 0) << all_text();
    EXPECT_TRUE(printed(0xF00, "PNG compressed\n"));
    EXPECT_EQ(pixels(), pix);

    // A PNG with one row more than the header (the end-of-product row of
    // real files): cut at nx x ny.
    Bytes more = pix;
    more.insert(more.end(), static_cast<size_t>(h.nx), 200);
    ASSERT_EQ(read(plain(h, png(h.nx, h.ny + 1, more))), 0);
    EXPECT_EQ(pixels(), pix);

    // Colour (type 2) is refused.
    EXPECT_EQ(read(plain(h, png(h.nx, h.ny, pix, 2))), -1);
    EXPECT_EQ(image.data, nullptr);

    // A PNG stream cut short: libpng would ask past the held bytes.
    const Bytes full = png(h.nx, h.ny, pix);
    for (size_t cut : {size_t(10), size_t(30), full.size() - 14, full.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(read(plain(h, Bytes(full.begin(), full.begin() + static_cast<long>(cut)))), -1);
        EXPECT_EQ(image.data, nullptr);
    }
    // A wrong signature after "PNG" in bytes 2 to 4.
    Bytes sig = full;
    sig[0] = 0x88;
    EXPECT_EQ(read(plain(h, sig)), -1);
}

TEST_F(GiniTest, ShortAndDamagedBodies)
{
    Head h;
    h.nx = 40;
    h.ny = 30;
    const Bytes pix = noise(h.nx, h.ny);

    // Raw body cut short: the missing pixels are 0.
    ASSERT_EQ(read(plain(h, Bytes(pix.begin(), pix.begin() + 700))), 0);
    Bytes want(pix.size(), 0);
    std::copy(pix.begin(), pix.begin() + 700, want.begin());
    EXPECT_EQ(pixels(), want);

    // Heading bytes missing before the body, a header cut short.
    const Bytes empty = plain(h, {});
    EXPECT_EQ(read(Bytes(empty.begin(), empty.begin() + 520)), -1);
    EXPECT_EQ(read(Bytes(empty.begin(), empty.begin() + 511)), -1);

    // zlib: the body cut inside a block, and a corrupt block, keep what
    // was inflated before; the rest is 0.
    const Bytes z = zlib_form(h, pix, 2);
    const Bytes z_first = zlib_form(h, {}, 2);
    const size_t body = z.size() - z_first.size();
    ASSERT_EQ(read(Bytes(z.begin(), z.end() - static_cast<long>(body / 3)), 54), 0);
    const Bytes got = pixels();
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 16), Bytes(pix.begin(), pix.begin() + 16));
    EXPECT_EQ(got.back(), 0);

    Bytes bad = z;
    bad[z_first.size() + 2 * (body / 3)] ^= 0xFF;
    EXPECT_EQ(read(bad, 54), 0);

    // The first stream cut short inflates to less than the header: -1, the
    // octets are never read from a half-filled buffer.
    Bytes cut(z.begin(), z.begin() + 60);
    cut.resize(z.size(), 0);   // enough bytes for the first read
    ASSERT_GT(z.size(), 600u);
    EXPECT_EQ(read(cut, 54), -1);
    EXPECT_EQ(image.data, nullptr);
    // Fewer than 512 bytes after the heading, or no heading line at all.
    EXPECT_EQ(read(Bytes(z.begin(), z.begin() + 300), 54), -1);
    EXPECT_EQ(read(Bytes(), 54), -1);

    // Headings of the zlib form: an empty line then one more, a line
    // beginning with 01 then two more.
    for (const std::string &pre : {std::string("\n"), std::string("\x01\r\r\n123\r\r\n")}) {
        Bytes b(pre.begin(), pre.end());
        b.insert(b.end(), z.begin(), z.end());
        ASSERT_EQ(read(b, 54), 0);
        EXPECT_EQ(pixels(), pix);
    }
}

// A body that could not give its raster is refused before the raster is
// allocated: raw pixels that are less than half there, zlib streams that
// deflate could not expand to it (at most 1032 bytes a byte).  A header of
// 10000 x 10000 would otherwise have 100 MB allocated for a file of a few
// hundred bytes.
TEST_F(GiniTest, RasterFarBeyondTheFile)
{
    Head h;
    h.nx = 40;
    h.ny = 30;
    const Bytes pix = noise(h.nx, h.ny);
    captured().clear();
    EXPECT_EQ(read(plain(h, Bytes(pix.begin(), pix.begin() + 599))), -1);
    EXPECT_EQ(all_text(), "SAT_read_AWIP: File too short for its image (599 bytes for 1200 pixels)\n");
    EXPECT_EQ(image.data, nullptr);
    captured().clear();
    EXPECT_EQ(read(plain(h, Bytes(pix.begin(), pix.begin() + 600))), 0) << all_text();

    Head big;
    big.nx = big.ny = 10000;
    for (int type : {53, 54}) {
        SCOPED_TRACE(type);
        captured().clear();
        EXPECT_EQ(read(type == 53 ? plain(big, {}) : zlib_form(big, noise(10000, 2), 1), type), -1);
        EXPECT_NE(all_text().find("SAT_read_AWIP: File too short for its image ("), std::string::npos) << all_text();
        EXPECT_EQ(image.data, nullptr);
    }
}

TEST_F(GiniTest, NavigationNoProjectionPlaces)
{
    // A first latitude of 838.8607 degrees (the largest angle the octets
    // hold): the Lambert grid gives no finite centre.  The image is read,
    // its domain missing but for its size, and the reader says why.
    Head h;
    h.lat1 = 0x7FFFFF;
    const Bytes pix = ramp(h.nx, h.ny);
    captured().clear();
    ASSERT_EQ(read(plain(h, pix)), 0);
    EXPECT_EQ(all_text(), "SAT_read_AWIP: Invalid image navigation\n");
    EXPECT_EQ(image.domain.proj, MISSING);
    EXPECT_EQ(image.domain.clat, MISSING_F);
    EXPECT_EQ(image.domain.nx, h.nx);
    EXPECT_EQ(image.domain.ny, h.ny);
    EXPECT_EQ(pixels(), pix);
}

TEST_F(GiniTest, MissingFile)
{
    FLAG_set(14, 54);
    EXPECT_EQ(SAT_read_AWIP("/nonexistent/x.gini", &image), -1);
    EXPECT_EQ(all_text(), "SAT_read_AWIP: Unable to open file:/nonexistent/x.gini\n");
}

// ---- real files ----

namespace {
std::string shared(const std::string &name) { return std::string(ZEV_SHARED_DATA) + "/gini/" + name; }

unsigned long long sum(const Bytes &b)
{
    unsigned long long s = 0;
    for (unsigned char c : b) s += c;
    return s;
}
}  // namespace

// Header fields and pixel sums of every GINI file of the shared data.  The
// reference values come from an independent decoding with Python's zlib
// module (zlib bodies, each stream inflated in turn) and PIL (PNG bodies):
// header octets as the tables give them, pixels the first nx x ny bytes.
TEST_F(GiniTest, RealFiles)
{
    struct Case {
        const char *name;
        int type;
        const char *info;
        const char *datim;
        int nx, ny, proj;
        unsigned long long sum;
        unsigned char first, middle;   // pixel 0 and pixel (ny/2, nx/2)
    };
    const Case cases[] = {
        {"EAST-CONUS_8km_13.3_20050912_2240.gini", 54, "GOES 12 Infrared 13um", "2240Z 12 SEP 05", 640, 640, 4,
         57919633ULL, 167, 121},
        {"HI-REGIONAL_4km_IR_20050919_1315.gini", 54, "GOES 10 Infrared 11um", "1315Z 19 SEP 05", 560, 520, 3,
         18541428ULL, 72, 73},
        {"SUPER-NATIONAL_1km_PW_20050923_1400.gini", 54, "GOES NC Sounder precipitable water", "1400Z 23 SEP 05",
         1536, 1008, 1, 69133169ULL, 0, 0},
        {"TIGH05_KNES_161745.gini", 54, "Water Vapor", "1745Z 16 JUL 15", 560, 520, 3, 35255744ULL, 0, 153},
        {"ldm-mcidas_pnggini_TIGF01.gini", 53, "GOES NH Visible", "2330Z  3 APR 02", 1024, 512, 1, 20201196ULL, 0, 68},
        {"ntp_20041206_2154_png.gini", 53, "Derived 31", "2154Z  6 DEC 04", 1184, 750, 4, 2136285ULL, 0, 0},
        {"derived/HI-REGIONAL_4km_IR_20050919_1315_plain.gini", 53, "GOES 10 Infrared 11um", "1315Z 19 SEP 05", 560,
         520, 3, 18541428ULL, 72, 73},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = shared(c.name);
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared data not found: " << path;
        IMG_free(&image);
        FLAG_set(14, c.type);
        ASSERT_EQ(SAT_read_AWIP(path.c_str(), &image), 0) << all_text();
        EXPECT_STREQ(image.info, c.info);
        EXPECT_STREQ(image.datim, c.datim);
        EXPECT_EQ(image.width, c.nx);
        EXPECT_EQ(image.height, c.ny);
        EXPECT_EQ(image.domain.proj, c.proj);
        const Bytes p = pixels();
        EXPECT_EQ(sum(p), c.sum);
        EXPECT_EQ(p[0], c.first);
        EXPECT_EQ(p[static_cast<size_t>(c.ny / 2) * c.nx + c.nx / 2], c.middle);
        for (float v : {image.domain.clat, image.domain.clon, image.domain.dx, image.domain.dy})
            EXPECT_TRUE(std::isfinite(v) && v != MISSING_F) << v;
    }
}

// The zlib original and its plain copy give the same report.
TEST_F(GiniTest, PlainCopyMatchesZlibOriginal)
{
    const std::string z = shared("HI-REGIONAL_4km_IR_20050919_1315.gini");
    const std::string p = shared("derived/HI-REGIONAL_4km_IR_20050919_1315_plain.gini");
    if (!std::filesystem::exists(z) || !std::filesystem::exists(p)) GTEST_SKIP() << "shared data not found";
    FLAG_set(14, 54);
    ASSERT_EQ(SAT_read_AWIP(z.c_str(), &image), 0);
    IMG_report plain_image{};
    FLAG_set(14, 53);
    ASSERT_EQ(SAT_read_AWIP(p.c_str(), &plain_image), 0);
    EXPECT_STREQ(plain_image.info, image.info);
    EXPECT_STREQ(plain_image.datim, image.datim);
    EXPECT_TRUE(DOM_comp(&plain_image.domain, &image.domain));
    EXPECT_EQ(Bytes(plain_image.data, plain_image.data + 560 * 520), pixels());
    IMG_free(&plain_image);
}

// What dral prints for the Lambert file (SAT_read_file's lines at out2).
TEST_F(GiniTest, ReadFileReportsLambertDomain)
{
    const std::string path = shared("EAST-CONUS_8km_13.3_20050912_2240.gini");
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared data not found: " << path;
    FLAG_set(14, 54);
    ASSERT_EQ(SAT_read_file(path.c_str(), &image), 1);
    EXPECT_TRUE(printed(0xF0000, "Info: GOES 12 Infrared 13um\n"));
    EXPECT_TRUE(printed(0xF0000, "Image domain: "));
    EXPECT_EQ(SAT_get_imager_source(), 53);
    EXPECT_EQ(image.byte_order, 1);
    EXPECT_FLOAT_EQ(image.domain.plon, -95);
    EXPECT_FLOAT_EQ(image.domain.param[0], 25);
    EXPECT_FLOAT_EQ(image.domain.param[1], 25);
    EXPECT_FLOAT_EQ(image.domain.dx, 0.081271f);
    EXPECT_FLOAT_EQ(image.domain.dy, 0.081271f);
}
