// Damaged input for the GINI, GeoTIFF, Unisys and package image readers:
// files built by the tests and the small real files, cut short, with
// flipped bytes and absurd header numbers.  A reader must refuse the file or give a sound
// report, never crash, hang or read outside its buffers (the sanitizers
// watch the reads).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../support/mutate.h"
#include "area_fixture.h"
#include "gini_fixture.h"
#include "report_check.h"
#include "zev.h"
#include "zevimg.h"
#include "zevsat.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "satellite/sat_read.h"

using areafix::capture;
using areafix::captured;
using areafix::TempFile;
using Bytes = std::vector<unsigned char>;

namespace {

using Reader = int (*)(const char *, IMG_report *);

// Reads every mutant of `valid` with `reader` and checks the outcome.
void damage(Reader reader, const Bytes &valid, size_t header, unsigned seed, bool text = false)
{
    const std::vector<mutate::Mutant> mutants =
        text ? mutate::text(std::string(valid.begin(), valid.end()), seed, 150) : mutate::binary(valid, header, seed, 80);
    for (const mutate::Mutant &m : mutants) {
        TempFile t(m.bytes);
        IMG_report image{};
        captured().clear();
        const int rc = reader(t.path.c_str(), &image);
        if (rc == 0) {
            EXPECT_TRUE(reportcheck::sound_report(image)) << m.name;
        } else {
            EXPECT_EQ(rc, -1) << m.name;
            EXPECT_EQ(image.data, nullptr) << m.name;
        }
        IMG_free(&image);
    }
}

Bytes slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DamagedReaders : public ::testing::Test {
protected:
    void SetUp() override
    {
        captured().clear();
        MESS_set_writer(capture);
        RES_put("grid_domain", "");
    }
    void TearDown() override { MESS_set_writer(nullptr); }
};

}  // namespace

TEST_F(DamagedReaders, Gini)
{
    using namespace ginifix;
    Head h;
    h.nx = 40;
    h.ny = 30;
    const Bytes pix = noise(h.nx, h.ny);
    FLAG_set(14, 53);
    damage(SAT_read_AWIP, plain(h, pix), 21 + 42, 300);
    Head p = h;
    p.nx = 8;
    p.ny = 6;
    damage(SAT_read_AWIP, plain(p, png(p.nx, p.ny, ramp(p.nx, p.ny))), 21 + 42, 301);
    Head m = h;
    m.proj = 1;
    damage(SAT_read_AWIP, plain(m, {}), 21 + 42, 303);
    Head s = h;
    s.proj = 5;
    damage(SAT_read_AWIP, plain(s, {}), 21 + 42, 304);
    FLAG_set(14, 54);
    damage(SAT_read_AWIP, zlib_form(h, pix, 3), 100, 302);
}

TEST_F(DamagedReaders, GeoTiffRealFiles)
{
    for (const char *name : {"rotated.tif", "derived/goes_band1_latlon_raw_bigendian.tif"}) {
        const std::string path = std::string(ZEV_SHARED_DATA) + "/geotiff/" + name;
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared data not found: " << path;
        SCOPED_TRACE(name);
        Bytes b = slurp(path);
        // The directories lie in the first 230 bytes (the values of the
        // latitude/longitude file's arrays follow them); the pixels last.
        if (b.size() > 20000) b.resize(20000);
        damage(SAT_read_TIFF, b, 230, 310);
    }
}

TEST_F(DamagedReaders, Unisys)
{
    std::string h = "x40 y30 lr2 sln1 eln61 ssn0 esn40 sr4 lat35 lon-97 pl idTEST ftm1247597100 end\n";
    h.resize(40 * 30, 'A');
    damage(SAT_read_Unisys, Bytes(h.begin(), h.end()), 0, 320, true);
}

// ---- the standing mutation test ----
// Each reader gets a few hundred damaged copies of a small file of its
// format, through the reader road of the display (SAT_read_file with the
// input type set): bit flips, runs of 0x00/0xFF, cuts at the format's own
// boundaries and its count and length fields set to 0, -1, their largest
// value and past the file's size.  Every copy must be refused without
// pixels or read into a sound report (report_check.h).

namespace {

using mutate::Field;

// SAT_read_file with the input type `type`; true when it gave an image.
std::function<bool(const char *, IMG_report *)> display_reader(int type)
{
    return [type](const char *path, IMG_report *image) {
        FLAG_set(14, type);
        captured().clear();
        return SAT_read_file(path, image) == 1;
    };
}

bool said_something() { return !captured().empty(); }

std::string scratch(const char *name)
{
    return (std::filesystem::temp_directory_path() / (std::string("zev_mut_") + std::to_string(getpid()) + name))
        .string();
}

// Byte offsets of the big-endian fields of a GINI header whose octet 1 is
// at byte `base`: projection, nx, ny, the angles and spacings.
std::vector<Field> gini_fields(size_t base)
{
    auto at = [base](size_t octet) { return base + octet - 1; };
    return {{at(16), 1, true}, {at(17), 2, true}, {at(19), 2, true}, {at(21), 3, true}, {at(24), 3, true},
            {at(28), 3, true}, {at(31), 3, true}, {at(34), 3, true}, {at(39), 3, true}};
}

// The directory of a TIFF file: its offset field, entry count, the count
// and value fields of the entries the reader uses, the geo key directory's
// key count and each key's count and value, and the boundaries of the
// directory, its entries, the value arrays and the first strip.
void tiff_structure(const Bytes &b, std::vector<size_t> *bounds, std::vector<Field> *fields)
{
    if (b.size() < 8) return;
    const bool big = b[0] == 'M';
    auto u = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k) v |= uint32_t(b[at + k]) << (8 * (big ? n - 1 - k : k));
        return v;
    };
    fields->push_back({4, 4, big});
    const size_t ifd = u(4, 4);
    if (ifd + 2 > b.size()) return;
    const size_t n = u(ifd, 2);
    fields->push_back({ifd, 2, big});
    bounds->push_back(ifd);
    for (size_t i = 0; i < n && ifd + 14 + 12 * i <= b.size(); ++i) {
        const size_t e = ifd + 2 + 12 * i;
        const uint32_t tag = u(e, 2), type = u(e + 2, 2), count = u(e + 4, 4);
        bounds->push_back(e);
        if (tag < 256 || (tag > 279 && tag < 33550) || tag > 34736) continue;
        fields->push_back({e + 4, 4, big});
        const bool inline_short = type == 3 && count == 1;
        fields->push_back({e + 8, inline_short ? 2 : 4, big});
        const uint32_t off = u(e + 8, 4);
        if (!inline_short && off < b.size()) bounds->push_back(off);
        if (tag == 273) bounds->push_back(count == 1 ? off : (off + 4 <= b.size() ? u(off, 4) : 0));
        if (tag == 34735 && count > 4 && off + 8 <= b.size()) {
            fields->push_back({off + 6, 2, big});
            for (size_t k = 0; k < u(off + 6, 2) && off + 16 + 8 * k <= b.size(); ++k)
                for (size_t w : {4, 6}) fields->push_back({off + 8 + 8 * k + w, 2, big});
        }
    }
    bounds->push_back(ifd + 2 + 12 * n);
}

}  // namespace

TEST_F(DamagedReaders, GiniStandingMutation)
{
    using namespace ginifix;
    const std::string path = scratch("gini");
    const size_t base = kHeading.size();   // octet 1 follows the heading
    Head h;
    h.nx = 40;
    h.ny = 30;
    Head p = h;
    p.nx = 8;
    p.ny = 6;
    const size_t body = base + 512;
    struct Case {
        const char *name;
        int type;
        Bytes file;
        std::vector<size_t> bounds;
        std::vector<Field> fields;
    };
    std::vector<Case> cases = {
        {"Lambert, raw body", 53, plain(h, noise(h.nx, h.ny)), {base, body, body + 600}, gini_fields(base)},
        {"PNG body", 53, plain(p, png(p.nx, p.ny, ramp(p.nx, p.ny))), {base, body, body + 8, body + 33},
         gini_fields(base)},
    };
    // The PNG's own counts: the header chunk's length, width, height, depth,
    // colour type and interlace, and the data chunk's length.
    for (Field f : std::vector<Field>{{8, 4, true}, {16, 4, true}, {20, 4, true}, {24, 1, true}, {25, 1, true},
                                      {28, 1, true}, {33, 4, true}}) {
        f.offset += body;
        cases[1].fields.push_back(f);
    }
    {
        // The zlib form: boundaries where each stream starts.
        Case z{"zlib blocks", 54, zlib_form(h, noise(h.nx, h.ny), 6), {base}, {}};
        Bytes first(kHeading.begin(), kHeading.end());
        const Bytes hd = header(h);
        first.insert(first.end(), hd.begin(), hd.end());
        size_t at = base + deflate_block(first).size();
        const Bytes pix = noise(h.nx, h.ny);
        for (size_t r = 0; r < pix.size(); r += static_cast<size_t>(h.nx) * 6) {
            z.bounds.push_back(at);
            z.fields.push_back({at, 2, true});
            at += deflate_block(Bytes(pix.begin() + r, pix.begin() + std::min(pix.size(), r + h.nx * 6))).size();
        }
        cases.push_back(z);
    }
    unsigned seed = 600;
    size_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        total += reportcheck::run_all(reportcheck::damage_of(c.file, base + 4, seed++, c.bounds, c.fields), path,
                                      display_reader(c.type));
        if (HasFailure()) break;
    }
    std::remove(path.c_str());
    RecordProperty("mutants", static_cast<int>(total));
    std::printf("GINI: %zu mutants in %.2f s\n", total,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

TEST_F(DamagedReaders, GeoTiffStandingMutation)
{
    const std::string dir = std::string(ZEV_SHARED_DATA) + "/geotiff/";
    if (!std::filesystem::exists(dir + "rotated.tif")) GTEST_SKIP() << "shared data not found: " << dir;
    const std::string path = scratch("tiff");
    unsigned seed = 620;
    size_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    // The transformation-matrix file whole, the Mercator file (geo keys
    // and their parameters) cut to its first strips, which keeps every
    // directory entry, and a PackBits file of many strips whole, whose
    // mutants reach the strip decoder: cut inside a strip, strip offsets
    // and byte counts made absurd.  (The latitude/longitude file gets the
    // random damage of GeoTiffRealFiles.)
    const struct {
        const char *name;
        size_t keep;
    } files[] = {{"rotated.tif", SIZE_MAX},
                 {"derived/goes_band1_mercator_packbits.tif", 20000},
                 {"derived/world.byte_packbits_strip.tif", SIZE_MAX}};
    for (const auto &file : files) {
        const char *name = file.name;
        SCOPED_TRACE(name);
        Bytes b = slurp(dir + name);
        if (b.size() > file.keep) b.resize(file.keep);
        std::vector<size_t> bounds;
        std::vector<Field> fields;
        tiff_structure(b, &bounds, &fields);
        ASSERT_GT(fields.size(), 20u);
        total += reportcheck::run_all(reportcheck::damage_of(b, 8, seed++, bounds, fields), path,
                                      display_reader(59), said_something);
        if (HasFailure()) break;
    }
    std::remove(path.c_str());
    std::printf("GeoTIFF: %zu mutants in %.2f s\n", total,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

TEST_F(DamagedReaders, GeoTiffReportLargerThanItsPixels)
{
    // A copy of the Mercator file whose sample depth reads 65534: once
    // given a row length of 65534 / 8 bytes a pixel over a buffer of one
    // byte a pixel; now refused, naming the depth.
    const std::string path = std::string(ZEV_SHARED_DATA) + "/damaged/mutated_mercator_packbits.tif";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared data not found: " << path;
    IMG_report image{};
    EXPECT_FALSE(display_reader(59)(path.c_str(), &image));
    EXPECT_EQ(image.data, nullptr);
    EXPECT_NE(areafix::all_text().find("SAT_read_TIFF: Unable to read 65534-bit samples\n"), std::string::npos)
        << areafix::all_text();
    IMG_free(&image);
}

TEST_F(DamagedReaders, UnisysStandingMutation)
{
    std::string h = "x40 y30 lr2 sln1 eln61 ssn0 esn40 sr4 lat35 lon-97 pl idTEST ftm1247597100 end\n";
    const size_t header = h.size();
    h.resize(40 * 30, 'A');
    const Bytes valid(h.begin(), h.end());
    // Cuts at every word's end; the header's numbers are text, which
    // mutate::text replaces with absurd ones.
    std::vector<size_t> bounds;
    for (size_t i = 0; i < header; ++i)
        if (h[i] == ' ' || h[i] == '\n') bounds.push_back(i);
    std::vector<mutate::Mutant> all = mutate::text(h, 640, 150);
    for (auto &m : mutate::runs(valid, 641, 30)) all.push_back(std::move(m));
    for (auto &m : mutate::structured(valid, bounds, {})) all.push_back(std::move(m));
    const std::string path = scratch("unisys");
    const auto start = std::chrono::steady_clock::now();
    const size_t total = reportcheck::run_all(all, path, display_reader(55), said_something);
    std::remove(path.c_str());
    std::printf("Unisys: %zu mutants in %.2f s\n", total,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

TEST_F(DamagedReaders, PackageImageStandingMutation)
{
    // Files of the package image writer, raw and compressed, read as the
    // display reads them; and the older text-headed layout with its
    // projection-word and domain-text headers through SAT_read.
    IMG_set_inflate_wait(0, 0.0f);
    IMG_report src{};
    IMG_init(&src);
    src.width = src.bytes_line = 12;
    src.height = 9;
    src.depth = src.bits_pixel = 8;
    std::snprintf(src.datim, sizeof src.datim, "%s", "1200Z 12 SEP 05");
    std::snprintf(src.info, sizeof src.info, "%s", "TEST IMAGE");
    src.domain.proj = 4;
    src.domain.plat = 90.0f;
    src.domain.plon = -95.0f;
    src.domain.param[0] = src.domain.param[1] = 25.0f;
    src.domain.param[2] = 1.0f;
    src.domain.clat = 38.0f;
    src.domain.clon = -96.0f;
    src.domain.dx = src.domain.dy = 0.5f;
    src.domain.nx = 12;
    src.domain.ny = 9;
    Bytes pix = ginifix::noise(12, 9);
    src.data = pix.data();
    const std::string made = scratch("made");
    const std::string path = scratch("pkg");
    unsigned seed = 660;
    size_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int type : {0, 1}) {
        SCOPED_TRACE(type ? "compressed" : "raw");
        ASSERT_EQ(IMG_write(made.c_str(), &src, type), 1);
        const Bytes valid = slurp(made);
        // The four header lines end where the pixels begin.
        std::vector<size_t> bounds;
        for (size_t i = 0, lines = 0; i < valid.size() && lines < 4; ++i)
            if (valid[i] == '\n') bounds.push_back(i + 1), ++lines;
        ASSERT_EQ(bounds.size(), 4u);
        // A compressed body's zlib header and its first block's bytes.
        std::vector<Field> fields;
        if (type) fields = {{bounds.back(), 2, true}, {bounds.back() + 2, 4, false}};
        total += reportcheck::run_all(reportcheck::damage_of(valid, 8, seed++, bounds, fields), path,
                                      display_reader(50));
        if (type) continue;   // the same header as the raw file's
        std::vector<mutate::Mutant> texts = mutate::text(std::string(valid.begin(), valid.begin() + bounds.back()),
                                                         seed++, 40);
        for (auto &m : texts) m.bytes.insert(m.bytes.end(), valid.begin() + bounds.back(), valid.end());
        total += reportcheck::run_all(texts, path, display_reader(50));
        if (HasFailure()) break;
    }
    src.data = nullptr;
    std::remove(made.c_str());

    auto old_reader = [](const char *p, IMG_report *image) {
        FILE *f = std::fopen(p, "rb");
        captured().clear();
        const int rc = SAT_read(f, image);
        if (f) std::fclose(f);
        return rc == 0;
    };
    for (const char *head : {"ZEVIMG\n1200Z 12 SEP 05\nTEST\nLL 40.0 -100.0 0.5 0.5 12 9\n",
                             "ZEVIMG4V\n1200Z 12 SEP 05\nTEST\nlamb:90:-95:25:25,38,-96,12,9,0.5,0.5\n"}) {
        SCOPED_TRACE(head);
        std::string text = head;
        const size_t n = text.size();
        if (text[6] == '4') text += std::string(1024, 'V');
        text.append(pix.begin(), pix.end());
        const Bytes valid(text.begin(), text.end());
        std::vector<size_t> bounds;
        for (size_t i = 0; i < n; ++i)
            if (text[i] == '\n') bounds.push_back(i + 1);
        std::vector<mutate::Mutant> all = mutate::text(text.substr(0, n), seed++, 40);
        for (auto &m : all) m.bytes.insert(m.bytes.end(), valid.begin() + static_cast<long>(n), valid.end());
        for (auto &m : mutate::structured(valid, bounds, {})) all.push_back(std::move(m));
        total += reportcheck::run_all(all, path, old_reader, said_something);
        if (HasFailure()) break;
    }
    std::remove(path.c_str());
    IMG_set_inflate_wait(10, 1.0f);
    std::printf("package images: %zu mutants in %.2f s\n", total,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}
