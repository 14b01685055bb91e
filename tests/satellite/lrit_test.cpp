// The LRIT reader: header records, time stamp, the geostationary domain,
// raw and JPEG image data, damaged headers, and the real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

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
    // Scan angles of the image's middle from the CGMS formulas, then PROJ:
    //   x = (column - COFF) * 2^16 / CFAC, y = (line - LOFF) * 2^16 / LFAC
    //   (degrees; x east, y south), in metres h * x and -h * y, and
    //   echo "X Y" | proj -I -f %.5f +proj=geos +h=35785831 +a=6378169
    //       +b=6356583.8 +sweep=y +lon_0=-75
    // A 5 x 10 image whose middle is column 3 and line 5.5 of its segment;
    // one step is 2^16 / 13642337 degrees, 3000.403 m.
    struct Case {
        const char *name;
        int32_t cfac, lfac, coff, loff;
        int seg, nseg, plan_first, plan_last;
        float lat, lon;   // of the middle
    };
    const Case cases[] = {
        // 1000 columns east and 499.5 lines south of the sub-satellite
        // point: "3000403.279 -1498701.438" gives -44.99844 -14.13882.
        {"north up, west left", 13642337, 13642337, -997, -494, 0, 0, 0, 0, -14.13882f, -44.99844f},
        // Both factors negative: 1000 columns west and 499.5 lines north,
        // "-3000403.279 1498701.438" gives -105.00156 14.13882.
        {"mirrored both ways", -13642337, -13642337, -997, -494, 0, 0, 0, 0, 14.13882f, -105.00156f},
        // Segment 10 of 40 (lines 91 to 100 of the whole image), LOFF 200
        // counted over the whole image: the middle is 104.5 lines north,
        // "0 313542.143" gives -75.00000 2.83757.
        {"LOFF of the whole image", 13642337, 13642337, 3, 200, 10, 40, 0, 0, 2.83757f, -75.0f},
        // The 10-byte segment record, segment 10 of 1-40, with LOFF 110
        // counted from the segment's first line: the same point.
        {"LOFF of the segment", 13642337, 13642337, 3, 110, 10, 0, 1, 40, 2.83757f, -75.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lrit l = raw8();
        l.ncol = 5;
        l.nrow = 10;
        l.data = Bytes(50, 9);
        l.pname = "GEOS(-075.0)";
        l.cfac = c.cfac;
        l.lfac = c.lfac;
        l.coff = c.coff;
        l.loff = c.loff;
        l.seg = c.seg;
        l.nseg = c.nseg;
        l.plan_first = c.plan_first;
        l.plan_last = c.plan_last;
        ASSERT_EQ(read(lrit_file(l)), 0) << areafix::all_text();
        const Domain &d = image.domain;
        EXPECT_EQ(d.proj, 9);
        EXPECT_FLOAT_EQ(d.plat, 0.0f);
        EXPECT_FLOAT_EQ(d.plon, -75.0f);
        EXPECT_FLOAT_EQ(d.param[0], 421.61f);
        EXPECT_FLOAT_EQ(d.param[1], 1.0f);
        EXPECT_EQ(d.ellipse, 1);
        // 65536 / 13642337 x 0.0174533 x 421.61 = 0.035349 (3.5 km), positive
        // whatever the factors' signs.
        EXPECT_NEAR(d.dx, 0.035349, 1e-5);
        EXPECT_NEAR(d.dy, 0.035349, 1e-5);
        EXPECT_EQ(d.nx, 5);
        EXPECT_EQ(d.ny, 10);
        // Within a tenth of a pixel (0.003 degrees).
        EXPECT_NEAR(d.clat, c.lat, 0.003);
        EXPECT_NEAR(d.clon, c.lon, 0.003);
        // The domain stays installed.
        Domain cur{};
        MAP_get_domain(&cur);
        EXPECT_EQ(cur.proj, 9);
        EXPECT_FLOAT_EQ(cur.clat, d.clat);
    }

    // Without a "GEOS" name the domain stays missing, the read succeeds.
    Lrit l = raw8();
    l.pname = "LATLON";
    ASSERT_EQ(read(lrit_file(l)), 0);
    EXPECT_EQ(image.domain.proj, MISSING);
}

TEST_F(LritTest, RawRowsAndColumnsFollowTheDirections)
{
    struct Case {
        int32_t cfac, lfac;
        Bytes expect;
    };
    // File order 1..12 in 3 rows of 4.
    const Case cases[] = {
        {10233128, 10233128, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {-10233128, 10233128, {4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9}},
        {10233128, -10233128, {9, 10, 11, 12, 5, 6, 7, 8, 1, 2, 3, 4}},
        {-10233128, -10233128, {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cfac) + " " + std::to_string(c.lfac));
        Lrit l = raw8();
        l.cfac = c.cfac;
        l.lfac = c.lfac;
        ASSERT_EQ(read(lrit_file(l)), 0);
        EXPECT_EQ(pixels(), c.expect);
    }
    // No navigation: file order.
    Lrit l = raw8();
    l.pname = "NONE";
    l.cfac = l.lfac = -10233128;
    ASSERT_EQ(read(lrit_file(l)), 0);
    EXPECT_EQ(pixels(), raw8().data);
}

TEST_F(LritTest, LineHeadersAreDropped)
{
    // Lines of a 32-byte header holding the line's number in the whole
    // image at bytes 6-7 (segment 3 of 2-line segments: lines 5 and 6),
    // then 4 columns; COFF counts those columns.
    Lrit l = raw8();
    l.ncol = 36;
    l.nrow = 2;
    l.coff = 2;
    l.loff = 1;
    for (int r = 0; r < 2; ++r) {
        Bytes line(32, 0);
        line[7] = static_cast<unsigned char>(5 + r);
        for (int i = 0; i < 4; ++i) line.push_back(static_cast<unsigned char>(10 * r + i + 1));
        l.data.insert(l.data.end(), line.begin(), line.end());
    }
    l.data.erase(l.data.begin(), l.data.begin() + 12);   // raw8's own pixels
    ASSERT_EQ(read(lrit_file(l)), 0) << areafix::all_text();
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.bytes_line, 4);
    EXPECT_EQ(image.domain.nx, 4);
    EXPECT_EQ(pixels(), (Bytes{1, 2, 3, 4, 11, 12, 13, 14}));

    // A number that does not follow the line: all 36 columns are image.
    l.data[32 + 4 + 7] = 9;
    ASSERT_EQ(read(lrit_file(l)), 0) << areafix::all_text();
    EXPECT_EQ(image.width, 36);
}

TEST_F(LritTest, SixteenBitRawSamples)
{
    // Shifted right by 2 (10-bit data); a wider value stays at 255 instead
    // of wrapping to black.
    Lrit l = raw8();
    l.bits = 16;
    l.ncol = 4;
    l.nrow = 1;
    l.data = {0x03, 0xFF, 0x04, 0x00, 0x00, 0x7C, 0xFF, 0xFF};
    ASSERT_EQ(read(lrit_file(l)), 0);
    EXPECT_EQ(pixels(), (Bytes{255, 255, 31, 255}));
}

TEST_F(LritTest, DataNotDecodedIsRefused)
{
    struct Case {
        const char *name;
        int bits, compress;
        Bytes data;
        const char *message;
    };
    const Case cases[] = {
        {"short 8-bit", 8, 0, {9, 8, 7}, "LRIT_read: File too short for its image (3 of 12 bytes)\n"},
        {"short 16-bit", 16, 0, Bytes(23, 1), "LRIT_read: File too short for its image (23 of 24 bytes)\n"},
        {"10-bit", 10, 0, Bytes(15, 0xAA), "LRIT_read: 10 bits per pixel not decoded\n"},
        {"compression 1", 8, 1, Bytes(12, 0xAA), "LRIT_read: compression 1 not decoded\n"},
        {"no JPEG stream", 8, 2, Bytes(12, 0xAA), "LRIT_read: unable to decode the JPEG image data\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        areafix::captured().clear();
        Lrit l = raw8();
        l.bits = c.bits;
        l.compress = c.compress;
        l.data = c.data;
        EXPECT_EQ(read(lrit_file(l)), -1);
        EXPECT_EQ(image.data, nullptr);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_TRUE(areafix::printed(192, c.message)) << areafix::all_text();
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
        for (int x = 0; x < w; ++x) pix[size_t(y) * w + x] = static_cast<uint16_t>(100 + 40 * y + 3 * x);
    struct Case {
        int precision;
        int32_t cfac, lfac;
    };
    const Case cases[] = {{12, 10233128, 10233128}, {12, -10233128, -10233128}, {8, 10233128, -10233128}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.precision) + " " + std::to_string(c.cfac) + " " + std::to_string(c.lfac));
        // 12-bit samples up to 290: those above 255 are kept at 255.
        std::vector<uint16_t> src = pix;
        if (c.precision == 8)
            for (auto &v : src) v = std::min<uint16_t>(v, 255);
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
                const int want = std::min<int>(src[size_t(sy) * w + sx], 255);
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

    // A file without navigation and time stamp records (their types changed
    // to ones the reader passes over) takes neither from the file before.
    Bytes c = lrit_file(a);
    ASSERT_EQ(c[25], 2);
    ASSERT_EQ(c[89], 5);
    c[25] = 130;
    c[89] = 131;
    ASSERT_EQ(read(c), 0);
    EXPECT_EQ(image.domain.proj, MISSING);
    EXPECT_EQ(image.date.year, MISSING);
    EXPECT_STREQ(image.datim, "");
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

namespace {

const std::string kLrit = ZEV_SHARED_DATA "/lrit/";
const std::string kMtsat = kLrit + "L-000-MSG2__-MTSAT1R_____-10_8_140E-000003___-200912210900-__";
const std::string kMet7 = kLrit + "L-000-MTP___-MET7________-00_7_057E-000005___-200912211200-__";
const std::string kGoes11 = kLrit + "L-000-MSG2__-GOES11______-10_7_135W-000003___-201002010600-__";
const std::string kJpeg8 = kLrit + "derived/MTSAT1R_IR1_seg3_jpeg8.lrit";
const std::string kJpeg12 = kLrit + "derived/MTSAT1R_IR1_seg3_jpeg12.lrit";

// A pixel of the report (column, row from the top-left, from 0) and its
// earth position from the CGMS navigation through PROJ; kOff: off the earth.
constexpr double kOff = -9999;
struct Place {
    int col, row;
    double lat, lon;
    const char *what;
};

// The reader's domain must put every pixel where PROJ puts it, within a
// pixel, and leave the pixels off the earth without a position.
void check_places(const Domain &d, const std::vector<Place> &places)
{
    Domain dom = d;
    MAP_domain(&dom);
    for (const Place &p : places) {
        SCOPED_TRACE(std::string(p.what) + " " + std::to_string(p.col) + "," + std::to_string(p.row));
        float x = 0, y = 0, lat = 0, lon = 0;
        MAP_grid_tran(static_cast<float>(p.col), static_cast<float>(p.row), &x, &y);
        const int ok = MAP_untran(x, y, &lat, &lon);
        if (p.lat == kOff) {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(lat, MISSING_F);
            continue;
        }
        ASSERT_NE(ok, 0);
        // Where the reader puts PROJ's earth point, in pixels.
        float px = 0, py = 0, gx = 0, gy = 0;
        ASSERT_NE(MAP_tran(static_cast<float>(p.lat), static_cast<float>(p.lon), &px, &py), 0);
        MAP_grid_untran(px, py, &gx, &gy);
        EXPECT_NEAR(gx, p.col, 0.5) << "reader " << lat << " " << lon << ", PROJ " << p.lat << " " << p.lon;
        EXPECT_NEAR(gy, p.row, 0.5) << "reader " << lat << " " << lon << ", PROJ " << p.lat << " " << p.lon;
    }
}

}  // namespace

// Pixel positions: the report's column i and row j are the file's column c
// and line l (from 1) as the factors' signs say (c = i + 1 for CFAC > 0,
// c = ncol - i for CFAC < 0; likewise l), the scan angles
//   x = (c - COFF) * 2^16 / CFAC, y = (l - LOFF) * 2^16 / LFAC degrees,
// LOFF counted from the segment's first line in these files, and
//   echo "$(h * x) $(-h * y)" | proj -I -f %.5f +proj=geos +h=35785831
//       +a=6378169 +b=6356583.8 +sweep=y +lon_0=<sub-satellite longitude>
// with x, y in radians and h = 35785831 (PROJ's y runs to the north).

TEST_F(LritTest, RealFilesPixelPositions)
{
    if (read_file(kMtsat).empty() || read_file(kMet7).empty()) GTEST_SKIP() << "no LRIT files in " << kLrit;
    // MTSAT-1R, 140E, segment 3 of 1-6: CFAC = LFAC = 10233128 (4000 m a
    // step), COFF 1376, LOFF 448; north up, west left.
    const std::vector<Place> mtsat = {
        {1375, 447, 0.0, 140.0, "sub-satellite point"},            // 0 0
        {1375, 0, 16.52671, 140.0, "top row"},                     // 0 1788000.029
        {1375, 463, -0.57885, 140.0, "bottom row"},                // 0 -64000.001
        {100, 447, 0.0, 78.29265, "western limb"},                 // -5100000.083 0
        {2650, 230, 8.75879, -156.37217, "eastern limb"},          // 5100000.083 868000.014
        {600, 100, 13.08865, 109.01209, "South China Sea"},        // -3100000.050 1388000.022
        {0, 0, kOff, kOff, "top left corner"},                     // -5500000.089 1788000.029
        {2751, 0, kOff, kOff, "top right corner"},                 // 5504000.089 1788000.029
        {0, 463, kOff, kOff, "bottom left corner"},                // -5500000.089 -64000.001
        {2751, 463, kOff, kOff, "bottom right corner"},            // 5504000.089 -64000.001
    };
    for (const std::string &path : {kMtsat, kJpeg8, kJpeg12}) {
        SCOPED_TRACE(path);
        if (read_file(path).empty()) continue;
        ASSERT_EQ(SAT_read_LRIT(path.c_str(), &image), 0) << areafix::all_text();
        check_places(image.domain, mtsat);
        std::free(image.data);
        image.data = nullptr;
    }

    // Meteosat-7, 57E, segment 5 of 1-10: CFAC = LFAC = -18204444, COFF
    // 2500, LOFF 500; lines of a 32-byte header and 5000 columns.  The data
    // run from south-east to north-west, the report is turned round; its
    // top row is the equator.
    const std::vector<Place> met7 = {
        {2500, 0, 0.0, 57.0, "sub-satellite point"},               // 0 0
        {2500, 499, -10.23272, 57.0, "bottom row"},                // 0 -1121996.575
        {150, 0, 0.0, -11.08557, "western limb"},                  // -5283951.806 0
        {4870, 250, -5.78224, 128.78494, "eastern limb"},          // 5328921.609 -562122.533
        {1000, 300, -6.32664, 23.65130, "Congo basin"},            // -3372735.196 -674547.039
        {0, 0, kOff, kOff, "top left corner"},                     // -5621225.326 0
        {4999, 0, kOff, kOff, "top right corner"},                 // 5618976.836 0
        {0, 499, kOff, kOff, "bottom left corner"},                // -5621225.326 -1121996.575
        {4999, 499, kOff, kOff, "bottom right corner"},            // 5618976.836 -1121996.575
    };
    ASSERT_EQ(SAT_read_LRIT(kMet7.c_str(), &image), 0) << areafix::all_text();
    ASSERT_EQ(image.width, 5000);
    check_places(image.domain, met7);

    // Coasts: the islands of Pemba (5.2S 39.76E) and Zanzibar (6.1S
    // 39.35E) lie where the domain puts them, bright in the visible
    // channel between the dark channel to the mainland and the open sea.
    for (const auto &[lat, lon] : {std::pair{-5.2f, 39.76f}, std::pair{-6.1f, 39.35f}}) {
        SCOPED_TRACE(std::to_string(lat) + " " + std::to_string(lon));
        Domain dom = image.domain;
        MAP_domain(&dom);
        float x = 0, y = 0, gx = 0, gy = 0;
        ASSERT_NE(MAP_tran(lat, lon, &x, &y), 0);
        MAP_grid_untran(x, y, &gx, &gy);
        const int col = static_cast<int>(std::lround(gx)), row = static_cast<int>(std::lround(gy));
        auto at = [&](int dc) { return int(image.data[size_t(row) * image.width + col + dc]); };
        EXPECT_GE(std::max({at(-1), at(0), at(1)}), 20) << "island";
        EXPECT_LE(at(-12), 17) << "channel to the west";
        EXPECT_LE(at(12), 17) << "sea to the east";
    }

    // GOES-11, 135W, segment 3 of 1-7: CFAC = LFAC = 10216334, COFF 1408,
    // LOFF 480 (below this segment's 464 lines).  Its 10-bit samples are
    // not read, its header is.
    if (read_file(kGoes11).empty()) return;
    const std::vector<Place> goes = {
        {1407, 0, 17.80063, -135.0, "top row"},                    // 0 1919149.625
        {1407, 463, 0.57980, -135.0, "bottom row"},                // 0 64105.207
        {100, 463, 0.64834, 158.81281, "western limb"},            // -5236594.071 64105.207
        {2700, 300, 7.26659, -69.28257, "eastern limb"},           // 5180502.015 717177.000
        {0, 0, kOff, kOff, "top left corner"},                     // -5637251.613 1919149.625
        {2815, 0, kOff, kOff, "top right corner"},                 // 5641258.188 1919149.625
        {0, 463, kOff, kOff, "bottom left corner"},                // -5637251.613 64105.207
        {2815, 463, kOff, kOff, "bottom right corner"},            // 5641258.188 64105.207
    };
    std::free(image.data);
    image = IMG_report{};
    IMG_init(&image);
    ASSERT_EQ(LRIT_open(kGoes11.c_str()), 1);
    ASSERT_EQ(LRIT_read_header(&image), 0);
    LRIT_close();
    check_places(image.domain, goes);
}

TEST_F(LritTest, RealRawFiles)
{
    struct RealFile {
        std::string path;
        int width, height;
        float plon;
        bool turned;   // negative CFAC and LFAC: both directions reversed
    };
    const RealFile files[] = {{kMtsat, 2752, 464, 140.0f, false}, {kMet7, 5000, 500, 57.0f, true}};
    for (const RealFile &f : files) {
        SCOPED_TRACE(f.path);
        const Bytes file = read_file(f.path);
        if (file.empty()) GTEST_SKIP() << "no " << f.path;
        const size_t hdr = (size_t(file[4]) << 24) | (file[5] << 16) | (file[6] << 8) | file[7];
        ASSERT_EQ(SAT_read_LRIT(f.path.c_str(), &image), 0);
        EXPECT_EQ(image.width, f.width);
        EXPECT_EQ(image.height, f.height);
        EXPECT_EQ(image.domain.proj, 9);
        EXPECT_FLOAT_EQ(image.domain.plon, f.plon);
        EXPECT_GT(image.domain.dy, 0);
        // Meteosat-7 lines begin with a 32-byte header: the line number in
        // the whole image at bytes 6-7 (2001 to 2500), then the image.
        const size_t skip = f.turned ? 32 : 0, line = f.width + skip;
        Bytes want;
        for (int r = 0; r < f.height; ++r) {
            const auto begin = file.begin() + static_cast<long>(hdr + r * line);
            if (skip) {
                EXPECT_EQ((begin[6] << 8) | begin[7], 2001 + r);
            }
            want.insert(want.end(), begin + static_cast<long>(skip), begin + static_cast<long>(line));
        }
        if (f.turned) std::reverse(want.begin(), want.end());
        EXPECT_EQ(pixels(), want);
        std::free(image.data);
        image.data = nullptr;
    }
}

TEST_F(LritTest, RealTenBitFileIsRefused)
{
    if (read_file(kGoes11).empty()) GTEST_SKIP() << "no " << kGoes11;
    EXPECT_EQ(SAT_read_LRIT(kGoes11.c_str(), &image), -1);
    EXPECT_EQ(image.data, nullptr);
    EXPECT_EQ(image.width, 0);
    EXPECT_TRUE(areafix::printed(192, "LRIT_read: 10 bits per pixel not decoded\n")) << areafix::all_text();
}

TEST_F(LritTest, RealJpegFiles)
{
    if (read_file(kJpeg8).empty() || read_file(kJpeg12).empty() || read_file(kMtsat).empty())
        GTEST_SKIP() << "no LRIT files";
    ASSERT_EQ(SAT_read_LRIT(kMtsat.c_str(), &image), 0);
    const Bytes truth = pixels();
    for (const std::string &p : {kJpeg8, kJpeg12}) {
        SCOPED_TRACE(p);
        std::free(image.data);
        image.data = nullptr;
        ASSERT_EQ(SAT_read_LRIT(p.c_str(), &image), 0);
        ASSERT_EQ(image.width, 2752);
        ASSERT_EQ(image.height, 464);
        // Quality 95: close to the raw counts.  The 12-bit copy's samples
        // of 256 to 259 (257 of them, at the limb) stay at 255.
        size_t close = 0, wrapped = 0;
        const Bytes got = pixels();
        for (size_t i = 0; i < got.size(); ++i) {
            close += std::abs(int(got[i]) - int(truth[i])) <= 6;
            wrapped += truth[i] >= 250 && got[i] < 200;
        }
        EXPECT_GT(close, got.size() * 99 / 100);
        EXPECT_EQ(wrapped, 0u);
    }
}
