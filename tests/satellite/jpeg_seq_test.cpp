// The sequential JPEG decoder: streams of our own encoder (8 and 12 bits,
// odd sizes, restarts), cjpeg streams against libjpeg-turbo, the 12-bit
// LRIT data field against GDAL, and damaged streams.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "area_fixture.h"
#include "jpeg_fixture.h"
#include "zev.h"
#include "core/mess.h"
#include "satellite/jpeg_rows.h"
#include "satellite/jpeg_seq.h"
#include "../support/peer_tool.h"

using jpegfix::Bytes;

namespace {

// Fixture for the sequential decoder tests: it routes messages into the shared areafix capture
// list, so a test can check both a decode result and the text printed with it. The tests build or
// load a stream, pass it to JSEQ_decode and compare the samples with the source picture or with
// another decoder's output. Tests that need an outside program or a data file skip themselves when
// it is absent.
class JpegSeq : public ::testing::Test {
protected:
    // The capture list outlives a single test, so it is emptied here; otherwise a message left by
    // an earlier test could satisfy or break a check.
    void SetUp() override
    {
        MESS_reset();
        areafix::captured().clear();
        MESS_set_writer(areafix::capture);
    }
    void TearDown() override { MESS_set_writer(nullptr); }
};

// A smooth picture with some noise, values within 0..maxv.
std::vector<uint16_t> picture(int w, int h, int maxv, unsigned seed)
{
    // The fixed seed makes the picture repeatable, so a failing case can be run again with the
    // same samples.
    std::mt19937 rng(seed);
    std::vector<uint16_t> p(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The wave spans 0.15 to 0.85 of maxv and the noise adds -4 to 4. With maxv 255 that
            // is about 34 to 220, so the clamp below matters only for a small maxv.
            const double v = maxv * (0.5 + 0.35 * std::sin(x * 0.11) * std::cos(y * 0.07)) + int(rng() % 9) - 4;
            p[size_t(y) * w + x] = static_cast<uint16_t>(std::clamp(v, 0.0, double(maxv)));
        }
    return p;
}

// Largest absolute difference between paired samples. The loop runs over a, so b must be at least
// as long; an empty a gives 0, which would pass any limit, so sizes need their own check.
int max_diff(const std::vector<uint16_t> &a, const std::vector<uint16_t> &b)
{
    int m = 0;
    for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(int(a[i]) - int(b[i])));
    return m;
}

// A file that cannot be opened gives an empty vector, which the callers take as the sign to skip.
Bytes read_file(const std::string &p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Output of a shell command.
Bytes run(const std::string &cmd)
{
    // The command's exit status is dropped and a failed popen gives no bytes, so callers have to
    // judge success by the output itself.
    Bytes out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return out;
    unsigned char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
    pclose(p);
    return out;
}

bool have(const char *tool) { return peer::tool(tool); }

// Samples of a binary PGM (8-bit).
std::vector<uint16_t> pgm_samples(const Bytes &pgm, int *w, int *h)
{
    int maxv = 0, used = 0;
    // %n stores the header length without adding to sscanf's count, hence the test against 3. For
    // "P5\n2752 464\n255\n" used is 15.
    if (std::sscanf(reinterpret_cast<const char *>(pgm.data()), "P5 %d %d %d%n", w, h, &maxv, &used) != 3) return {};
    // Exactly one whitespace byte follows the maximum value. It is skipped by count, because the
    // first samples may themselves have the value of a space or newline.
    const size_t start = size_t(used) + 1;
    return std::vector<uint16_t>(pgm.begin() + start, pgm.begin() + start + size_t(*w) * *h);
}

}  // namespace

TEST_F(JpegSeq, OwnStreamsRoundTrip)
{
    // With quantisation 1 the only loss is the rounding of the coefficients.
    struct Case {
        int w, h, precision, q, restart;
    };
    // The sizes cover whole and partial edge blocks. 37 x 21 is 5 x 3 blocks, so a restart
    // interval of 1 writes 14 markers and their number, kept modulo 8, wraps round. 45 x 19 has 18
    // blocks, and an interval of 5 leaves a short last interval.
    const Case cases[] = {
        {8, 8, 8, 1, 0},   {13, 7, 8, 1, 0},   {1, 1, 12, 1, 0},  {37, 21, 12, 1, 0},
        {37, 21, 12, 1, 1}, {45, 19, 12, 1, 5}, {64, 9, 12, 1, 3}, {29, 31, 8, 1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " p" + std::to_string(c.precision) + " rst" +
                     std::to_string(c.restart));
        const int maxv = (1 << c.precision) - 1;
        auto pix = picture(c.w, c.h, maxv, c.w * 31 + c.h);
        Bytes s = jpegfix::encode(pix, c.w, c.h, c.precision, c.q, c.restart);
        EXPECT_EQ(JSEQ_precision(s.data(), s.size()), c.precision);
        JSEQ_image img;
        ASSERT_EQ(JSEQ_decode(s.data(), s.size(), &img), 0);
        EXPECT_EQ(img.width, c.w);
        EXPECT_EQ(img.height, c.h);
        EXPECT_EQ(img.components, 1);
        EXPECT_EQ(img.precision, c.precision);
        EXPECT_LE(max_diff(img.samples, pix), 1);
    }
    // A sound stream must decode without printing anything.
    EXPECT_TRUE(areafix::captured().empty());
}

TEST_F(JpegSeq, CoarseQuantisationAndClamping)
{
    // Extreme values with a coarse table: decoded samples stay in range and
    // close to the picture.
    const int w = 24, h = 16;
    std::vector<uint16_t> pix(size_t(w) * h);
    // Runs of three samples alternate between the two extremes. The width of 24 is a multiple of
    // 6, so the runs line up from row to row as vertical stripes, whose sharp edges overshoot the
    // range once the coefficients are rounded coarsely.
    for (int i = 0; i < w * h; ++i) pix[i] = (i / 3) % 2 ? 4095 : 0;
    Bytes s = jpegfix::encode(pix, w, h, 12, 16);
    JSEQ_image img;
    ASSERT_EQ(JSEQ_decode(s.data(), s.size(), &img), 0);
    // Samples are unsigned, so the upper limit also catches a negative result stored without
    // clamping: -5 would appear as 65531.
    for (uint16_t v : img.samples) EXPECT_LE(v, 4095);
}

TEST_F(JpegSeq, EightBitAgainstLibjpegTurbo)
{
    if (!have("cjpeg")) GTEST_SKIP() << "cjpeg not installed (libjpeg-turbo-progs)";
    areafix::TempFile pgm({}, ".pgm");
    // Neither side is a multiple of 8 (203 = 25 x 8 + 3, 77 = 9 x 8 + 5), so the right and bottom
    // blocks are partial.
    const int w = 203, h = 77;
    auto pix = picture(w, h, 255, 7);
    {
        std::string head = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        // The stream lives in its own scope so that the file is flushed and closed before cjpeg
        // reads it.
        std::ofstream o(pgm.path, std::ios::binary);
        o << head;
        for (uint16_t v : pix) o.put(static_cast<char>(v));
    }
    // Baseline with optimised tables, with restarts, and quality 50.
    for (const char *opts : {"-quality 95 -grayscale", "-quality 90 -grayscale -restart 3B", "-quality 50 -optimize"}) {
        SCOPED_TRACE(opts);
        // In the restart option, 3B counts MCU blocks rather than MCU rows.
        Bytes s = run(std::string("cjpeg ") + opts + " " + pgm.path);
        ASSERT_GT(s.size(), 100u);
        areafix::TempFile jf(s, ".jpg");
        FILE *f = std::fopen(jf.path.c_str(), "rb");
        JPEG_rows lib;
        // The backend is named explicitly so that the reference comes from libjpeg and not from
        // the decoder under test.
        ASSERT_EQ(lib.start(f, false, JPEG_backend::libjpeg), 0);
        std::vector<uint16_t> ref;
        while (const uint16_t *r = lib.next_row()) ref.insert(ref.end(), r, r + lib.width() * lib.components());
        EXPECT_EQ(lib.finish(), 0);
        std::fclose(f);
        JSEQ_image img;
        ASSERT_EQ(JSEQ_decode(s.data(), s.size(), &img), 0);
        // Must hold before max_diff, which indexes ref by the length of the decoded samples.
        ASSERT_EQ(img.samples.size(), ref.size());
        EXPECT_LE(max_diff(img.samples, ref), 1);
    }
}

TEST_F(JpegSeq, DamagedStreams)
{
    const int w = 40, h = 24;
    Bytes good = jpegfix::encode(picture(w, h, 4095, 3), w, h, 12, 2, 4);
    size_t sos = 0;
    // Inside the coded data an FF byte is followed by 00 or a restart code, so this pair can match
    // only the real scan header.
    for (size_t i = 0; i + 1 < good.size(); ++i)
        if (good[i] == 0xFF && good[i + 1] == 0xDA) sos = i;
    // Two marker bytes, then a segment of 8: two length bytes and a body of six.
    const size_t data = sos + 2 + 8;   // first entropy-coded byte

    struct Case {
        const char *name;
        Bytes bytes;
        // 0 is a complete decode, 1 an image whose data ended early, and -1 a failure.
        int result;
        // Exact text expected, or nullptr where any message will do.
        const char *message;
    };
    std::vector<Case> cases;
    cases.push_back({"cut in the data", Bytes(good.begin(), good.begin() + data + 40), 1,
                     "JPEG: compressed data end early; the rest of the image is flat\n"});
    // The quantisation segment runs from byte 2 to 134, so 30 bytes end inside it.
    cases.push_back({"cut in the header", Bytes(good.begin(), good.begin() + 30), -1, nullptr});
    Bytes bad = good;
    // The DC codes are 00000 to 01111, so the leading 11111 of FE matches none. FE is used because
    // FF would start a marker.
    for (size_t i = data; i < data + 12; ++i) bad[i] = 0xFE;   // long codes beyond the table
    cases.push_back({"bad Huffman code", bad, -1, "JPEG: bad Huffman code\n"});
    Bytes prog = good;
    for (size_t i = 0; i + 1 < prog.size(); ++i)
        if (prog[i] == 0xFF && prog[i + 1] == 0xC1) prog[i + 1] = 0xC2;
    cases.push_back({"progressive", prog, -1,
                     "JPEG: frame type 0xC2 (progressive, lossless or arithmetic coding) not decoded\n"});
    Bytes dnl = good;
    // After the marker come two length bytes and the precision, which puts the height at offsets 5
    // and 6.
    for (size_t i = 0; i + 1 < dnl.size(); ++i)
        if (dnl[i] == 0xFF && dnl[i + 1] == 0xC1) dnl[i + 5] = dnl[i + 6] = 0;
    cases.push_back({"height 0", dnl, -1, "JPEG: image height given by a DNL marker is not supported\n"});
    Bytes overfull = good;
    for (size_t i = 0; i + 1 < overfull.size(); ++i)
        if (overfull[i] == 0xFF && overfull[i + 1] == 0xC4) {
            // Offset 5 counts the codes of length 1 and offset 9 those of length 5. The counts go
            // from 16 to 3 + 13, so the symbol total still fits the segment.
            overfull[i + 5] = 3;    // three codes of one bit, where two fit,
            overfull[i + 9] -= 3;   // with the table's length unchanged
            break;
        }
    cases.push_back({"overfull Huffman table", overfull, -1, "JPEG: bad Huffman table\n"});
    cases.push_back({"no SOI", Bytes(good.begin() + 2, good.end()), -1, "JPEG: no start-of-image marker\n"});
    Bytes longseg = good;
    longseg[4] = 0xFF;   // the first segment claims more than the stream has
    cases.push_back({"segment too long", longseg, -1, "JPEG: marker segment longer than the data\n"});

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        areafix::captured().clear();
        JSEQ_image img;
        EXPECT_EQ(JSEQ_decode(c.bytes.data(), c.bytes.size(), &img), c.result);
        if (c.message) {
            EXPECT_TRUE(areafix::printed(192, c.message)) << areafix::all_text();
        } else {
            EXPECT_FALSE(areafix::captured().empty());
        }
    }
    // Every prefix of the stream: a result, never a crash or a hang.
    for (size_t n = 0; n < good.size(); n += 7) {
        JSEQ_image img;
        const int r = JSEQ_decode(good.data(), n, &img);
        if (r >= 0) {
            // A stream cut in its data must still give a full-sized image, because the undecoded
            // part is filled in.
            EXPECT_EQ(img.samples.size(), size_t(w) * h) << n;
            // Only a cut after the last entropy-coded byte decodes whole.
            if (r == 0) {
                EXPECT_GE(n, good.size() - 4) << n;
            }
        }
    }
}

TEST_F(JpegSeq, TwelveBitLritFieldAgainstGdal)
{
    const std::string path = ZEV_SHARED_DATA "/lrit/derived/MTSAT1R_IR1_seg3_jpeg12.lrit";
    Bytes file = read_file(path);
    if (file.empty()) GTEST_SKIP() << "no " << path;
    const size_t hdr = 9739;   // total header length of the primary header
    Bytes field(file.begin() + hdr, file.end());
    EXPECT_EQ(JSEQ_precision(field.data(), field.size()), 12);
    JSEQ_image img;
    ASSERT_EQ(JSEQ_decode(field.data(), field.size(), &img), 0);
    ASSERT_EQ(img.width, 2752);
    ASSERT_EQ(img.height, 464);
    // Range of GDAL's samples (see the derivation of the file): 87 to 259.
    auto [lo, hi] = std::minmax_element(img.samples.begin(), img.samples.end());
    // These limits are checked before looking for gdal_translate, so the decoder is tested even
    // where the tool is missing.
    EXPECT_NEAR(*lo, 87, 1);
    EXPECT_NEAR(*hi, 259, 1);

    if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate not installed (gdal-bin)";
    areafix::TempFile jf(field, ".jpg");
    const std::string out = jf.path + ".raw";
    // gdal_translate -q -of ENVI <field>.jpg <field>.jpg.raw: 16-bit samples, host order.
    ASSERT_EQ(std::system(("gdal_translate -q -of ENVI " + jf.path + " " + out + " >/dev/null 2>&1").c_str()), 0);
    Bytes raw = read_file(out);
    // The output is already in memory. The header's name may be formed in several ways, so each
    // candidate is removed; removing a name that does not exist does no harm.
    std::remove(out.c_str());
    std::remove((out + ".aux.xml").c_str());
    std::remove((jf.path + ".hdr").c_str());
    std::remove((jf.path + ".raw.hdr").c_str());
    std::remove((jf.path.substr(0, jf.path.size() - 4) + ".hdr").c_str());
    ASSERT_EQ(raw.size(), img.samples.size() * 2);
    int worst = 0;
    for (size_t i = 0; i < img.samples.size(); ++i) {
        // Low byte first, as on a little-endian host: bytes 3 and 1 give 3 + 256 = 259.
        const int g = raw[2 * i] | (raw[2 * i + 1] << 8);
        worst = std::max(worst, std::abs(g - int(img.samples[i])));
    }
    EXPECT_LE(worst, 1);
}

TEST_F(JpegSeq, GdalWrittenTwelveBitStream)
{
    if (!have("gdal_translate")) GTEST_SKIP() << "gdal_translate not installed (gdal-bin)";
    // A 12-bit picture written by GDAL's JPEG driver from raw UInt16 samples.
    const int w = 61, h = 45;
    auto pix = picture(w, h, 4095, 11);
    areafix::TempFile raw({}, ".raw");
    {
        std::ofstream o(raw.path, std::ios::binary);
        for (uint16_t v : pix) {
            // Low byte first, to agree with "byte order = 0" in the header written below.
            o.put(static_cast<char>(v & 0xFF));
            o.put(static_cast<char>(v >> 8));
        }
        std::ofstream hd(raw.path.substr(0, raw.path.size() - 4) + ".hdr");
        hd << "ENVI\nsamples = " << w << "\nlines = " << h
           << "\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\ndata type = 12\ninterleave = bsq\nbyte order = 0\n";
    }
    const std::string jpg = raw.path + ".jpg";
    // gdal_translate -ot UInt16 -of JPEG -co QUALITY=100 <raw> <jpg>
    ASSERT_EQ(std::system(("gdal_translate -q -ot UInt16 -of JPEG -co QUALITY=100 " + raw.path + " " + jpg +
                           " >/dev/null 2>&1").c_str()), 0);
    Bytes s = read_file(jpg);
    std::remove(jpg.c_str());
    std::remove((jpg + ".aux.xml").c_str());
    std::remove((raw.path.substr(0, raw.path.size() - 4) + ".hdr").c_str());
    // Confirms that GDAL really wrote 12-bit data, without which the comparison would not exercise
    // that path.
    ASSERT_EQ(JSEQ_precision(s.data(), s.size()), 12);
    JSEQ_image img;
    ASSERT_EQ(JSEQ_decode(s.data(), s.size(), &img), 0);
    ASSERT_EQ(img.samples.size(), pix.size());
    // Quality 100 quantises by 1: within a few units of the picture.
    EXPECT_LE(max_diff(img.samples, pix), 3);
}

TEST_F(JpegSeq, EightBitLritFieldBothDecoders)
{
    const std::string path = ZEV_SHARED_DATA "/lrit/derived/MTSAT1R_IR1_seg3_jpeg8.lrit";
    Bytes file = read_file(path);
    if (file.empty()) GTEST_SKIP() << "no " << path;
    Bytes field(file.begin() + 9739, file.end());
    JSEQ_image img;
    ASSERT_EQ(JSEQ_decode(field.data(), field.size(), &img), 0);
    if (!have("djpeg")) GTEST_SKIP() << "djpeg not installed (libjpeg-turbo-progs)";
    areafix::TempFile jf(field, ".jpg");
    int w = 0, h = 0;
    // djpeg -pnm <field>.jpg
    auto ref = pgm_samples(run("djpeg -pnm " + jf.path), &w, &h);
    // If djpeg's output could not be parsed, w and h are not the expected size and the test stops
    // here, before max_diff would index a short ref.
    ASSERT_EQ(w, 2752);
    ASSERT_EQ(h, 464);
    EXPECT_LE(max_diff(img.samples, ref), 1);
}
