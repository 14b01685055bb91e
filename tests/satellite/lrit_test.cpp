// The LRIT reader: header records, time stamp, the geostationary domain,
// raw and JPEG image data, damaged headers, and the real files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "area_fixture.h"
#include "jpeg_fixture.h"
#include "zev.h"
#include "zevimg.h"
#include "zevsat.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"

using jpegfix::Bytes;
using jpegfix::Lrit;

namespace {

constexpr M_type kDebug = 0xF0000000;

class LritTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MESS_reset();
        LRIT_reset();
        areafix::captured().clear();
        MESS_set_writer(areafix::capture);
        image = IMG_report{};
    }
    void TearDown() override
    {
        std::free(image.data);
        MESS_set_writer(nullptr);
        MESS_reset();
    }
    int read(const Bytes &b)
    {
        std::free(image.data);
        image.data = nullptr;
        areafix::TempFile t(b, ".lrit");
        return SAT_read_LRIT(t.path.c_str(), &image);
    }
    Bytes pixels() const { return Bytes(image.data, image.data + size_t(image.width) * image.height); }
    IMG_report image{};
};

Bytes read_file(const std::string &p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Lrit raw8()
{
    Lrit l;
    l.data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    return l;
}

}  // namespace

TEST_F(LritTest, RawEightBitReport)
{
    ASSERT_EQ(read(lrit_file(raw8())), 0);
    EXPECT_EQ(image.source, 0);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.bytes_line, 4);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.depth, 8);
    EXPECT_EQ(image.bits_pixel, 8);
    EXPECT_EQ(pixels(), raw8().data);
    EXPECT_STREQ(image.info, "L-000-TEST");
    // Day 18982 from 1958 is 2009-12-21; 33353000 ms is 09:15:53.
    EXPECT_EQ(image.date.year, 2009);
    EXPECT_EQ(image.date.month, 12);
    EXPECT_EQ(image.date.day, 21);
    EXPECT_EQ(image.date.hour, 9);
    EXPECT_EQ(image.date.min, 15);
    EXPECT_EQ(image.date.sec, 53);
    EXPECT_EQ(image.domain.proj, 9);
    EXPECT_FLOAT_EQ(image.domain.plon, 140.0f);
}

TEST_F(LritTest, TimeStamps)
{
    struct Case {
        int day;
        uint32_t ms;
        int year, month, mday, hour, min, sec;
    };
    const Case cases[] = {
        {4383, 0, 1970, 1, 1, 0, 0, 0},
        {4383, 45296789, 1970, 1, 1, 12, 34, 56},   // milliseconds dropped
        {18982, 86399999, 2009, 12, 21, 23, 59, 59},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ms);
        Lrit l = raw8();
        l.day = c.day;
        l.ms = c.ms;
        ASSERT_EQ(read(lrit_file(l)), 0);
        EXPECT_EQ(image.date.year, c.year);
        EXPECT_EQ(image.date.month, c.month);
        EXPECT_EQ(image.date.day, c.mday);
        EXPECT_EQ(image.date.hour, c.hour);
        EXPECT_EQ(image.date.min, c.min);
        EXPECT_EQ(image.date.sec, c.sec);
    }
}

TEST_F(LritTest, GeostationaryDomain)
{
    Lrit l = raw8();
    l.pname = "GEOS(-075.0)";
    l.cfac = 13642337;
    l.lfac = -13642337;
    ASSERT_EQ(read(lrit_file(l)), 0);
    const Domain &d = image.domain;
    EXPECT_EQ(d.proj, 9);
    EXPECT_FLOAT_EQ(d.plat, 0.0f);
    EXPECT_FLOAT_EQ(d.plon, -75.0f);
    EXPECT_FLOAT_EQ(d.param[0], 421.61f);
    EXPECT_FLOAT_EQ(d.param[1], 1.0f);
    EXPECT_EQ(d.ellipse, 1);
    // 65536 / 13642337 x 0.0174533 x 421.61 = 0.035349 (3.5 km)
    EXPECT_NEAR(d.dx, 0.035349, 1e-5);
    EXPECT_NEAR(d.dy, 0.035349, 1e-5);   // positive for a negative LFAC
    EXPECT_EQ(d.nx, 4);
    EXPECT_EQ(d.ny, 3);
    // The centre is the inverse of the plane point of the image centre.
    Domain cur{};
    MAP_get_domain(&cur);
    EXPECT_EQ(cur.proj, 9);
    float lat = 0, lon = 0;
    const float x = (1376 - 2) * d.dx, y = -1 * (448 - 2.5f * 3) * d.dy;
    MAP_untran(x, y, &lat, &lon);
    EXPECT_FLOAT_EQ(d.clat, lat);
    EXPECT_FLOAT_EQ(d.clon, lon);

    // Without a "GEOS" name the domain stays missing, the read succeeds.
    l.pname = "LATLON";
    ASSERT_EQ(read(lrit_file(l)), 0);
    EXPECT_EQ(image.domain.proj, MISSING);
}

TEST_F(LritTest, SixteenBitRawSamples)
{
    Lrit l = raw8();
    l.bits = 16;
    l.ncol = 3;
    l.nrow = 1;
    l.data = {0x03, 0xFF, 0x04, 0x00, 0x00, 0x7C};
    ASSERT_EQ(read(lrit_file(l)), 0);
    EXPECT_EQ(pixels(), (Bytes{255, 0, 31}));
}

TEST_F(LritTest, MissingPixelsAreZero)
{
    struct Case {
        const char *name;
        int bits, compress;
        Bytes data;
        Bytes expect;
        const char *message;
    };
    const Case cases[] = {
        {"short 8-bit", 8, 0, {9, 8, 7}, {9, 8, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"short 16-bit", 16, 0, {0x02, 0x00, 0x01}, {128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
        {"10-bit", 10, 0, Bytes(15, 0xAA), Bytes(12, 0),
         "LRIT_read: 10 bits per pixel not decoded: the image is left blank\n"},
        {"compression 1", 8, 1, Bytes(12, 0xAA), Bytes(12, 0),
         "LRIT_read: compression 1 not decoded: the image is left blank\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        areafix::captured().clear();
        Lrit l = raw8();
        l.bits = c.bits;
        l.compress = c.compress;
        l.data = c.data;
        ASSERT_EQ(read(lrit_file(l)), 0);
        EXPECT_EQ(pixels(), c.expect);
        if (c.message) {
            EXPECT_TRUE(areafix::printed(192, c.message)) << areafix::all_text();
        }
    }
}

TEST_F(LritTest, HeaderRecords)
{
    MESS_set(1, kDebug);
    Lrit l = raw8();
    l.annotation = std::string(80, 'A') + "\x01tail";
    l.extra.push_back(jpegfix::record(130, Bytes(7, 0x55)));      // unknown: passed over
    l.extra.push_back(jpegfix::record(3, Bytes(3538, 'x')));      // longer than any fixed buffer
    ASSERT_EQ(read(lrit_file(l)), 0);
    EXPECT_TRUE(areafix::printed(kDebug, "HDR: 130 10\n"));
    EXPECT_TRUE(areafix::printed(kDebug, "HDR128-Image Segment: seg: 3 nseg: 6 lseg: 0\n"));
    EXPECT_TRUE(areafix::printed(kDebug, "HDR1-Image Struct: bits/pixel: 8 ncol: 4 nrow: 3 compress: 0\n"));
    EXPECT_TRUE(areafix::printed(kDebug, "HDR5-Time Stamp: 18982 33353000\n"));
    EXPECT_EQ(std::string(image.info), std::string(74, 'A'));   // cut to 74
    EXPECT_EQ(pixels(), raw8().data);
}

TEST_F(LritTest, DamagedHeaders)
{
    const Bytes good = lrit_file(raw8());
    // A record length of 0 (and 2) ends the header: no loop, no crash.
    for (int len : {0, 2}) {
        Bytes b = good;
        b[16 + 1] = 0;
        b[16 + 2] = static_cast<unsigned char>(len);
        LRIT_reset();
        areafix::captured().clear();
        EXPECT_EQ(read(b), -1) << len;   // no image structure: size 0x0
        EXPECT_TRUE(areafix::printed(192, "LRIT_read: image size 0x0 is not valid\n"));
    }
    // A primary header claiming fewer bytes than its records: the header ends
    // after the record that reaches it, the image is read from there.
    {
        Lrit l = raw8();
        Bytes b = lrit_file(l);
        b[3 + 4] = 20;   // total length 20 (low byte), reached inside record 1
        b[3 + 3] = 0;
        LRIT_reset();
        ASSERT_EQ(read(b), 0);
        EXPECT_EQ(image.width, 4);
        EXPECT_EQ(image.domain.proj, MISSING);   // navigation not read
    }
    // Every cut of the file and every damaged header byte: 0 or -1.
    for (size_t n = 0; n < good.size(); ++n) {
        LRIT_reset();
        const int r = read(Bytes(good.begin(), good.begin() + n));
        EXPECT_TRUE(r == 0 || r == -1) << n;
    }
    for (size_t i = 0; i < good.size() - 12; ++i) {
        Bytes b = good;
        b[i] ^= 0xFF;
        LRIT_reset();
        const int r = read(b);
        EXPECT_TRUE(r == 0 || r == -1) << i;
    }
}

TEST_F(LritTest, ImageSizes)
{
    struct Case {
        int ncol, nrow;
        int result;
    };
    const Case cases[] = {{0, 3, -1}, {4, 0, -1}, {65535, 65535, -1}, {1, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.ncol) + "x" + std::to_string(c.nrow));
        Lrit l = raw8();
        l.ncol = c.ncol;
        l.nrow = c.nrow;
        EXPECT_EQ(read(lrit_file(l)), c.result);
        if (c.result < 0) {
            EXPECT_EQ(image.data, nullptr);
        }
    }
}

TEST_F(LritTest, UnopenableFile)
{
    EXPECT_EQ(SAT_read_LRIT("/nonexistent/lrit", &image), -1);
    EXPECT_TRUE(areafix::printed(192, "Unable to open LRIT file: /nonexistent/lrit\n"));
    EXPECT_TRUE(areafix::printed(192, "SAT_read_LRIT: Unable to open file:/nonexistent/lrit\n"));
}

TEST_F(LritTest, JpegRowsFollowTheDirections)
{
    const int w = 11, h = 5;
    std::vector<uint16_t> pix(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) pix[size_t(y) * w + x] = static_cast<uint16_t>(256 + 40 * y + 3 * x);
    struct Case {
        int precision;
        int32_t cfac, lfac;
    };
    const Case cases[] = {{12, 10233128, 10233128}, {12, -10233128, -10233128}, {8, 10233128, -10233128}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.precision) + " " + std::to_string(c.cfac) + " " + std::to_string(c.lfac));
        std::vector<uint16_t> src = pix;
        if (c.precision == 8)
            for (auto &v : src) v = static_cast<uint16_t>(v - 200);
        Lrit l = raw8();
        l.ncol = w;
        l.nrow = h;
        l.compress = 2;
        l.bits = c.precision;
        l.cfac = c.cfac;
        l.lfac = c.lfac;
        l.data = jpegfix::encode(src, w, h, c.precision, 1);
        ASSERT_EQ(read(lrit_file(l)), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int sy = c.lfac < 0 ? h - 1 - y : y, sx = c.cfac < 0 ? w - 1 - x : x;
                const int want = src[size_t(sy) * w + sx] & 0xFF;
                EXPECT_NEAR(image.data[y * w + x], want, 1) << x << "," << y;
            }
    }
}

TEST_F(LritTest, DamagedJpegField)
{
    const int w = 16, h = 16;
    std::vector<uint16_t> src(size_t(w) * h, 1000);
    Lrit l = raw8();
    l.ncol = w;
    l.nrow = h;
    l.compress = 2;
    l.bits = 12;
    l.data = jpegfix::encode(src, w, h, 12, 1);
    Bytes good = lrit_file(l);
    const size_t hdr = good.size() - l.data.size();
    for (size_t n = hdr; n < good.size(); n += 5) {
        const int r = read(Bytes(good.begin(), good.begin() + n));
        EXPECT_TRUE(r == 0 || r == -1) << n;
    }
    // 8-bit data through libjpeg: its fatal error comes back as -1.
    l.bits = 8;
    l.data = jpegfix::encode(std::vector<uint16_t>(size_t(w) * h, 100), w, h, 8, 1);
    Bytes b = lrit_file(l);
    const size_t sof = b.size() - l.data.size() + 2 + 2 + 67;   // SOI, DQT, then the frame marker
    ASSERT_EQ(b[sof], 0xFF);
    b[sof + 1 + 2 + 1] = 0;   // precision 0
    areafix::captured().clear();
    EXPECT_EQ(read(b), -1);
    EXPECT_EQ(image.data, nullptr);
    EXPECT_TRUE(areafix::printed(192, "LRIT_read: unable to decode the JPEG image data\n")) << areafix::all_text();
}

TEST_F(LritTest, TwoFilesKeepTheirOwnValues)
{
    Lrit a = raw8();
    Lrit b = raw8();
    b.ncol = 2;
    b.nrow = 2;
    b.pname = "GEOS(-075.0)";
    b.day = 4383;
    b.ms = 0;
    b.data = {7, 7, 7, 7};
    ASSERT_EQ(read(lrit_file(a)), 0);
    EXPECT_EQ(image.width, 4);
    ASSERT_EQ(read(lrit_file(b)), 0);
    EXPECT_EQ(image.width, 2);
    EXPECT_FLOAT_EQ(image.domain.plon, -75.0f);
    EXPECT_EQ(image.date.year, 1970);
    ASSERT_EQ(read(lrit_file(a)), 0);
    EXPECT_EQ(image.width, 4);
    EXPECT_FLOAT_EQ(image.domain.plon, 140.0f);
    EXPECT_EQ(image.date.year, 2009);
}

TEST_F(LritTest, ThroughTheSatelliteReader)
{
    FLAG_set(14, 60);
    const Bytes b = lrit_file(raw8());
    areafix::TempFile t(b, ".lrit");
    ASSERT_EQ(SAT_read_file(t.path.c_str(), &image), 1);
    EXPECT_TRUE(areafix::printed(0xF00, "Processing image file: " + t.path + "\n")) << areafix::all_text();
    EXPECT_STREQ(image.datim, "0915Z 21 DEC 09");
    EXPECT_STREQ(PLT_get_label(0, 0), "L-000-TEST");
    EXPECT_EQ(image.domain.proj, 9);
}

// ---- the real files ----

struct RealFile {
    const char *name;
    int width, height;
    float plon;
    int ydir;   // sign of LFAC
};

TEST_F(LritTest, RealRawFiles)
{
    const RealFile files[] = {
        {"L-000-MSG2__-MTSAT1R_____-10_8_140E-000003___-200912210900-__", 2752, 464, 140.0f, 1},
        {"L-000-MTP___-MET7________-00_7_057E-000005___-200912211200-__", 5032, 500, 57.0f, -1},
    };
    for (const RealFile &f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = std::string(ZEV_SHARED_DATA "/lrit/") + f.name;
        const Bytes file = read_file(path);
        if (file.empty()) GTEST_SKIP() << "no " << path;
        const size_t hdr = (size_t(file[4]) << 24) | (file[5] << 16) | (file[6] << 8) | file[7];
        ASSERT_EQ(SAT_read_LRIT(path.c_str(), &image), 0);
        EXPECT_EQ(image.width, f.width);
        EXPECT_EQ(image.height, f.height);
        EXPECT_EQ(image.domain.proj, 9);
        EXPECT_FLOAT_EQ(image.domain.plon, f.plon);
        EXPECT_GT(image.domain.dy, 0);
        // Raw samples in file order whatever the directions.
        EXPECT_EQ(pixels(), Bytes(file.begin() + hdr, file.begin() + hdr + size_t(f.width) * f.height));
        std::free(image.data);
        image.data = nullptr;
    }
}

TEST_F(LritTest, RealTenBitFileIsLeftBlank)
{
    const std::string path = ZEV_SHARED_DATA "/lrit/L-000-MSG2__-GOES11______-10_7_135W-000003___-201002010600-__";
    if (read_file(path).empty()) GTEST_SKIP() << "no " << path;
    ASSERT_EQ(SAT_read_LRIT(path.c_str(), &image), 0);
    EXPECT_EQ(image.width, 2816);
    EXPECT_FLOAT_EQ(image.domain.plon, -135.0f);
    EXPECT_TRUE(areafix::printed(192, "LRIT_read: 10 bits per pixel not decoded: the image is left blank\n"));
}

TEST_F(LritTest, RealJpegFiles)
{
    const std::string raw = ZEV_SHARED_DATA "/lrit/L-000-MSG2__-MTSAT1R_____-10_8_140E-000003___-200912210900-__";
    const std::string j8 = ZEV_SHARED_DATA "/lrit/derived/MTSAT1R_IR1_seg3_jpeg8.lrit";
    const std::string j12 = ZEV_SHARED_DATA "/lrit/derived/MTSAT1R_IR1_seg3_jpeg12.lrit";
    if (read_file(j8).empty() || read_file(j12).empty() || read_file(raw).empty()) GTEST_SKIP() << "no LRIT files";
    ASSERT_EQ(SAT_read_LRIT(raw.c_str(), &image), 0);
    const Bytes truth = pixels();
    for (const std::string &p : {j8, j12}) {
        SCOPED_TRACE(p);
        std::free(image.data);
        image.data = nullptr;
        ASSERT_EQ(SAT_read_LRIT(p.c_str(), &image), 0);
        ASSERT_EQ(image.width, 2752);
        ASSERT_EQ(image.height, 464);
        // Quality 95: close to the raw counts except where 12-bit samples
        // above 255 wrap to their low 8 bits.
        size_t close = 0;
        const Bytes got = pixels();
        for (size_t i = 0; i < got.size(); ++i) close += std::abs(int(got[i]) - int(truth[i])) <= 6;
        EXPECT_GT(close, got.size() * 99 / 100);
    }
}
