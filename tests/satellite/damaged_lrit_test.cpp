// Damaged LRIT files: the damaged copies of the shared data, made files
// with short records, absurd navigation and an image larger than the file,
// and a standing mutation run (fixed seeds) over small made and real files.
// The reader must refuse a damaged file with a message, or give a report
// whose size, row length, pixel buffer and domain agree; never crash, read
// outside its buffers (the sanitizers watch) or allocate for data the file
// does not hold.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../support/mutate.h"
#include "area_fixture.h"
#include "jpeg_fixture.h"
#include "zev.h"
#include "zevimg.h"
#include "zevsat.h"
#include "core/mess.h"

// Undefined behaviour stops the program, so that a damaged case fails.
extern "C" const char *__ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

using areafix::all_text;
using areafix::captured;
using jpegfix::Bytes;
using jpegfix::Lrit;

namespace {

const std::string kData = ZEV_SHARED_DATA;

Bytes read_all(const std::string &p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DamagedLrit : public ::testing::Test {
protected:
    void SetUp() override
    {
        MESS_reset();
        LRIT_reset();
        captured().clear();
        MESS_set_writer(areafix::capture);
    }
    void TearDown() override
    {
        IMG_free(&image);
        MESS_set_writer(nullptr);
        MESS_reset();
    }
    int read_path(const std::string &path)
    {
        IMG_free(&image);
        image = IMG_report{};
        captured().clear();
        return SAT_read_LRIT(path.c_str(), &image);
    }
    int read(const Bytes &b)
    {
        areafix::TempFile t(b, ".lrit");
        return read_path(t.path);
    }
    // A refusal: -1, a message at the error level, no pixels and no size.
    void expect_refused(int rc, const std::string &name)
    {
        EXPECT_EQ(rc, -1) << name;
        EXPECT_EQ(image.data, nullptr) << name;
        EXPECT_EQ(image.width, 0) << name;
        EXPECT_EQ(image.height, 0) << name;
        bool message = false;
        for (const auto &c : captured()) message = message || c.type == 192;
        EXPECT_TRUE(message) << name << ": refused without a message";
    }
    // A report: its size, row length and buffer agree, its domain is
    // missing or finite and sized like the image.
    void expect_sound(const std::string &name)
    {
        ASSERT_GT(image.width, 0) << name;
        ASSERT_GT(image.height, 0) << name;
        ASSERT_NE(image.data, nullptr) << name;
        EXPECT_EQ(image.bytes_line, image.width) << name;
        EXPECT_EQ(image.depth, 8) << name;
        const size_t n = size_t(image.width) * image.height;
        unsigned sum = 0;
        for (size_t i = 0; i < n; ++i) sum += image.data[i];   // every byte readable
        (void)sum;
        const Domain &d = image.domain;
        if (d.proj != MISSING) {
            EXPECT_EQ(d.proj, 9) << name;
            EXPECT_EQ(d.nx, image.width) << name;
            EXPECT_EQ(d.ny, image.height) << name;
            for (float v : {d.plon, d.dx, d.dy}) EXPECT_TRUE(std::isfinite(v)) << name << ": " << v;
            EXPECT_GT(d.dx, 0.0f) << name;
            EXPECT_GT(d.dy, 0.0f) << name;
            EXPECT_LE(std::fabs(d.clat), 90.0f) << name;
            EXPECT_LE(std::fabs(d.clon), 720.0f) << name;
        }
        EXPECT_LT(std::strlen(image.info), sizeof image.info) << name;
        EXPECT_LT(std::strlen(image.datim), sizeof image.datim) << name;
    }
    IMG_report image{};
};

// A small raw 8-bit file with the 10-byte segment record, a data-function
// text and a record of a type the reader passes over.
Lrit small_raw()
{
    Lrit l;
    l.ncol = 16;
    l.nrow = 8;
    l.coff = 8;
    l.loff = 4;
    l.seg = 3;
    l.plan_first = 1;
    l.plan_last = 6;
    l.extra.push_back(jpegfix::record(3, Bytes{'$', 'H', 'A', 'L', 'F', 'T', 'O', 'N', 'E', ':', '=', '8'}));
    l.extra.push_back(jpegfix::record(129, Bytes(13, 0x11)));
    for (int i = 0; i < 16 * 8; ++i) l.data.push_back(static_cast<unsigned char>(i * 3));
    return l;
}

// The same with lines of a 32-byte header (the line's number in the whole
// image at bytes 6-7) before their 16 columns.
Lrit small_headed()
{
    Lrit l = small_raw();
    l.ncol = 48;
    l.data.clear();
    for (int r = 0; r < 8; ++r) {
        Bytes line(32, 0);
        line[7] = static_cast<unsigned char>(17 + r);   // segment 3 of 8 lines
        for (int i = 0; i < 16; ++i) line.push_back(static_cast<unsigned char>(r * 16 + i));
        l.data.insert(l.data.end(), line.begin(), line.end());
    }
    return l;
}

Lrit small_jpeg(int precision)
{
    Lrit l = small_raw();
    l.bits = precision;
    l.compress = 2;
    std::vector<uint16_t> src(16 * 8);
    for (int i = 0; i < 16 * 8; ++i) src[i] = static_cast<uint16_t>(40 + (i % 16) * 9 + (i / 16) * 5);
    l.data = jpegfix::encode(src, 16, 8, precision, 2, 1);
    return l;
}

// Header record starts (and the header's end) and the fields that count or
// size something: each record's length, the total header length, the image
// size and the navigation's factors and offsets.
void layout(const Bytes &b, std::vector<size_t> &bounds, std::vector<mutate::Field> &fields)
{
    size_t pos = 0, end = b.size();
    while (pos + 3 <= b.size() && pos < end) {
        bounds.push_back(pos);
        const int type = b[pos];
        const size_t len = (size_t(b[pos + 1]) << 8) | b[pos + 2];
        fields.push_back({pos + 1, 2, true});
        if (type == 0 && pos + 8 <= b.size()) {
            end = (size_t(b[pos + 4]) << 24) | (size_t(b[pos + 5]) << 16) | (size_t(b[pos + 6]) << 8) | b[pos + 7];
            fields.push_back({pos + 4, 4, true});
        }
        if (type == 1) {
            fields.push_back({pos + 4, 2, true});
            fields.push_back({pos + 6, 2, true});
        }
        if (type == 2)
            for (size_t k = 0; k < 4; ++k) fields.push_back({pos + 35 + 4 * k, 4, true});
        if (type == 128) {
            fields.push_back({pos + 6, 2, true});
            fields.push_back({pos + 8, 2, true});
            fields.push_back({pos + 10, 2, true});
        }
        if (len < 3) break;
        pos += len;
    }
    bounds.push_back(pos);
}

}  // namespace

TEST_F(DamagedLrit, DamagedSharedFiles)
{
    struct Case {
        const char *file;
        const char *message;
    };
    const Case cases[] = {
        // A navigation record of length 3: no projection name, no factors.
        {"lrit_nav_empty.lrit", "LRIT_header: header record 2 too short for its fields (3 bytes)\n"},
        // The file ends in the navigation record, inside COFF (0x80...).
        {"lrit_geos_overflow.lrit", "LRIT_header: header record 2 too short for its fields (44 bytes)\n"},
    };
    for (const Case &c : cases) {
        const std::string path = kData + "/damaged/" + c.file;
        if (read_all(path).empty()) GTEST_SKIP() << "no " << path;
        expect_refused(read_path(path), c.file);
        EXPECT_TRUE(areafix::printed(192, c.message)) << c.file << ": " << all_text();
    }
}

TEST_F(DamagedLrit, RecordsShorterThanTheirFields)
{
    // Each record type cut to one byte less than its fields need, within an
    // otherwise sound file.
    struct Case {
        int type;
        size_t keep;   // data bytes kept
    };
    const Case cases[] = {{0, 4}, {1, 5}, {2, 47}, {5, 6}, {128, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        Lrit l = small_raw();
        Bytes file = lrit_file(l);
        // Find the record and shorten it, keeping the total header length.
        size_t pos = 0;
        while (file[pos] != c.type) pos += (size_t(file[pos + 1]) << 8) | file[pos + 2];
        const size_t len = (size_t(file[pos + 1]) << 8) | file[pos + 2];
        file.erase(file.begin() + static_cast<long>(pos + 3 + c.keep), file.begin() + static_cast<long>(pos + len));
        file[pos + 1] = 0;
        file[pos + 2] = static_cast<unsigned char>(3 + c.keep);
        expect_refused(read(file), "type " + std::to_string(c.type));
        EXPECT_TRUE(areafix::printed(192, "LRIT_header: header record " + std::to_string(c.type) +
                                              " too short for its fields (" + std::to_string(3 + c.keep) +
                                              " bytes)\n"))
            << all_text();
    }
    // The segment record's short layout (4 bytes) and text records of no
    // bytes are sound.
    Lrit l = small_raw();
    l.plan_last = 0;
    l.annotation = "";
    ASSERT_EQ(read(lrit_file(l)), 0) << all_text();
    expect_sound("short layout");
}

TEST_F(DamagedLrit, AbsurdNavigation)
{
    struct Case {
        const char *name;
        int32_t cfac, lfac, coff, loff;
        const char *message;   // null: read, domain missing
    };
    const Case cases[] = {
        {"COFF lowest", 10233128, 10233128, INT32_MIN, 4,
         "LRIT_read_header: navigation offsets COFF -2147483648 LOFF 4 are not valid\n"},
        {"LOFF lowest", 10233128, 10233128, 8, INT32_MIN,
         "LRIT_read_header: navigation offsets COFF 8 LOFF -2147483648 are not valid\n"},
        {"LOFF highest", 10233128, 10233128, 8, INT32_MAX,
         "LRIT_read_header: navigation offsets COFF 8 LOFF 2147483647 are not valid\n"},
        {"CFAC 0", 0, 10233128, 8, 4,
         "LRIT_read_header: navigation scaling factors CFAC 0 LFAC 10233128 are not valid\n"},
        {"LFAC lowest", 10233128, INT32_MIN, 8, 4, nullptr},
        {"LFAC -1", 10233128, -1, 8, 4,
         "LRIT_read_header: navigation scaling factors CFAC 10233128 LFAC -1 are not valid\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Lrit l = small_raw();
        l.cfac = c.cfac;
        l.lfac = c.lfac;
        l.coff = c.coff;
        l.loff = c.loff;
        const int rc = read(lrit_file(l));
        if (c.message) {
            expect_refused(rc, c.name);
            EXPECT_TRUE(areafix::printed(192, c.message)) << all_text();
        } else {
            // A tiny step: the image is a speck at the sub-satellite point.
            ASSERT_EQ(rc, 0) << all_text();
            expect_sound(c.name);
        }
    }
    // Offsets that put the image's middle beside the earth: read without a
    // domain, with a message.
    Lrit l = small_raw();
    l.coff = 3000;
    ASSERT_EQ(read(lrit_file(l)), 0) << all_text();
    expect_sound("off the earth");
    EXPECT_EQ(image.domain.proj, MISSING);
    EXPECT_TRUE(areafix::printed(192, "LRIT_read_header: the middle of the image is off the earth: no image domain\n"))
        << all_text();
}

TEST_F(DamagedLrit, ImageLargerThanTheFile)
{
    // A few hundred bytes claiming 46000 x 46000 pixels (2 GB): refused
    // before any pixel buffer is made.
    Lrit l = small_raw();
    l.ncol = l.nrow = 46000;
    l.coff = l.loff = 23000;
    expect_refused(read(lrit_file(l)), "2 GB raw");
    EXPECT_TRUE(areafix::printed(192, "LRIT_read: File too short for its image (128 of 2116000000 bytes)\n"))
        << all_text();

    // The same claim over a small JPEG stream: no stream of that size holds
    // so many pixels.
    l = small_jpeg(12);
    l.ncol = l.nrow = 46000;
    l.coff = l.loff = 23000;
    expect_refused(read(lrit_file(l)), "2 GB JPEG");
    EXPECT_NE(all_text().find("LRIT_read: File too short for its image"), std::string::npos) << all_text();

    // A JPEG frame smaller than the image.
    for (int precision : {8, 12}) {
        l = small_jpeg(precision);
        l.ncol = 17;
        expect_refused(read(lrit_file(l)), "frame 16 wide");
        EXPECT_TRUE(areafix::printed(
            192, "LRIT_read: File too short for its image (JPEG data of 16x8 pixels in " +
                     std::to_string(l.data.size()) + " bytes for 17x8)\n"))
            << all_text();
    }
}

TEST_F(DamagedLrit, MutationRun)
{
    struct Source {
        std::string name;
        Bytes bytes;
        size_t header;    // leading bytes every byte of which is damaged
        size_t budget;
    };
    // Every byte of the primary, structure and navigation records (80
    // bytes) is damaged in turn; the later records through the structured
    // damage at their boundaries and length fields.
    std::vector<Source> sources = {
        {"raw", lrit_file(small_raw()), 80, 100},
        {"line headers", lrit_file(small_headed()), 24, 60},
        {"jpeg 12", lrit_file(small_jpeg(12)), 24, 120},
        {"jpeg 8", lrit_file(small_jpeg(8)), 24, 120},
    };
    // The Meteosat-7 file with its first two lines: a real header.
    {
        Bytes met7 = read_all(kData + "/lrit/L-000-MTP___-MET7________-00_7_057E-000005___-200912211200-__");
        if (met7.size() > 163 + 2 * 5032) {
            met7.resize(163 + 2 * 5032);
            met7[16 + 3 + 3] = 0;   // 2 lines
            met7[16 + 3 + 4] = 2;
            sources.push_back({"Meteosat-7", met7, 80, 60});
        }
    }
    size_t count = 0;
    unsigned seed = 6900;
    const auto t0 = std::chrono::steady_clock::now();
    for (const Source &s : sources) {
        SCOPED_TRACE(s.name);
        ASSERT_EQ(read(s.bytes), 0) << all_text();
        expect_sound("valid " + s.name);
        if (s.name == "line headers") {
            EXPECT_EQ(image.width, 16);
        }
        std::vector<size_t> bounds;
        std::vector<mutate::Field> fields;
        layout(s.bytes, bounds, fields);
        std::vector<mutate::Mutant> mutants = mutate::binary(s.bytes, s.header, seed++, s.budget);
        for (auto &m : mutate::runs(s.bytes, seed++, 40)) mutants.push_back(std::move(m));
        for (auto &m : mutate::structured(s.bytes, bounds, fields)) mutants.push_back(std::move(m));
        for (const mutate::Mutant &m : mutants) {
            LRIT_reset();
            const int rc = read(m.bytes);
            if (rc == 0) {
                expect_sound(s.name + ": " + m.name);
            } else {
                expect_refused(rc, s.name + ": " + m.name);
            }
            if (HasFatalFailure()) return;
        }
        count += mutants.size();
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    RecordProperty("mutants", static_cast<int>(count));
    std::printf("%zu damaged LRIT files in %.2f s\n", count, secs);
}
