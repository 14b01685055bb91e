// Damaged input for the satellite readers: AREA files (native, byte-swapped
// and compressed, built here, and the real files when present) through
// SAT_read_AREA and SAT_read_file, enhancement files and plot parameters.
// A reader must refuse a damaged file with a message or give a sound
// result, never crash, hang or hand back unset memory.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../support/mutate.h"
#include "area_fixture.h"
#include "domain_fixture.h"
#include "enhance_colours.h"
#include "report_check.h"
#include "zev.h"
#include "zevimg.h"
#include "zevsat.h"
#include "core/flag.h"
#include "core/resrc.h"
#include "maps/plt_tool.h"
#include "satellite/sat_enhance_internal.h"

// Every allocation is filled with 0xBE, so pixels a reader never stored show
// up as that value (the valid files hold no such pixel).
extern "C" const char *__asan_default_options() { return "max_malloc_fill_size=1073741824:malloc_fill_byte=190"; }
#if defined(__SANITIZE_ADDRESS__)
// The heap the address sanitizer has mapped (it grows with what was ever
// allocated at once).
extern "C" size_t __sanitizer_get_heap_size();
#endif
// Undefined behaviour stops the program, so that a damaged case fails.
extern "C" const char *__ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

using namespace areafix;
namespace fs = std::filesystem;

namespace {

constexpr unsigned char UNSET = 0xBE;

Bytes read_all(const std::string &p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DamagedSat : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        RES_reset();
        MESS_reset();
        captured().clear();
        MESS_set_writer(capture);
        FLAG_set(14, 51);
        RES_put("output", "");
        RES_put("out_file", "");
        SAT_set_tran_sat(1);
        SAT_set_bit_shift(0);
        char tmpl[] = "/tmp/damaged_satXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        MESS_set_writer(nullptr);
        RES_reset();
        SAT_param_reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string write(const std::string &name, const Bytes &b) const
    {
        const std::string p = (dir / name).string();
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
        return p;
    }
};

// A 7 x 5 image with pixels 1 to 35 and a navigation block of `nav`.
Spec small(const char *nav, uint32_t zsiz = 1)
{
    Spec s(7, 5, zsiz);
    s.nav = nav;
    for (int i = 0; i < 35; ++i)
        for (uint32_t k = 0; k < zsiz; ++k) s.data.push_back(static_cast<unsigned char>(k == zsiz - 1 ? 1 + i : 0));
    return s;
}

Bytes small_compressed()
{
    Spec s(7, 5);
    s.w[kPrefix] = 2;
    std::vector<Line> lines;
    for (uint32_t l = 0; l < 5; ++l) {
        Line line{l + 1, {}};
        for (int e = 0; e < 7; ++e) line.nibbles.push_back(static_cast<int>((l + e) % 12));
        lines.push_back(line);
    }
    return compressed(s, lines);
}

// Reads `path` with SAT_read_AREA; on success checks the record: a
// directory, a pixel block of esiz x lsiz bytes (all touched), and for a
// file cut short no byte left unset.
void check_area(const std::string &path, const mutate::Mutant &m)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    MC_area area{};
    captured().clear();
    const int rc = SAT_read_AREA(f, &area);
    std::fclose(f);
    if (rc == 0) {
        ASSERT_NE(area.dir, nullptr) << m.name;
        ASSERT_NE(area.image, nullptr) << m.name;
        const size_t n = static_cast<size_t>(area.dir->esiz) * area.dir->lsiz;
        ASSERT_GT(n, 0u) << m.name;
        size_t unset = 0;
        for (size_t i = 0; i < n; ++i) unset += area.image[i] == UNSET;
        if (m.truncated) {
            EXPECT_EQ(unset, 0u) << m.name << ": pixels left unset";
        }
        EXPECT_LT(std::strlen(area.type), sizeof area.type) << m.name;
    } else {
        EXPECT_EQ(rc, -1) << m.name;
        EXPECT_NE(all_text().find("SAT_read_AREA: "), std::string::npos) << m.name << ": " << all_text();
    }
    SAT_free_AREA(&area);
}

// Reads `path` with SAT_read_file; on success checks the report.
void check_file(const std::string &path, const mutate::Mutant &m)
{
    IMG_report image{};
    captured().clear();
    const int rc = SAT_read_file(path.c_str(), &image);
    if (rc == 1) {
        ASSERT_GT(image.width, 0) << m.name;
        ASSERT_GT(image.height, 0) << m.name;
        ASSERT_NE(image.data, nullptr) << m.name;
        ASSERT_GE(image.bytes_line, image.width) << m.name;
        const size_t n = static_cast<size_t>(image.bytes_line) * image.height;
        unsigned sum = 0;
        for (size_t i = 0; i < n; ++i) sum += image.data[i];
        (void)sum;
        const Domain &d = image.domain;
        for (float v : {d.plat, d.plon, d.clat, d.clon, d.dx, d.dy})
            EXPECT_TRUE(std::isfinite(v)) << m.name << ": image domain " << d.proj << " " << v;
        EXPECT_LT(std::strlen(image.info), sizeof image.info) << m.name;
        EXPECT_LT(std::strlen(image.datim), sizeof image.datim) << m.name;
    } else {
        EXPECT_EQ(rc, 0) << m.name;
    }
    std::free(image.data);
    std::free(image.colors);
}

TEST_F(DamagedSat, BuiltAreaFiles)
{
    struct Case {
        const char *name;
        Bytes bytes;
        size_t header;
    };
    const Case cases[] = {
        {"native RECT", plain(small("RECT"), false), 256 + 64},
        {"swapped PS", plain(small("PS"), true), 256 + 64},
        {"swapped GOES", plain(small("GOES"), true), 256 + 128},
        {"native GVAR", [] { Spec s = small("GVAR"); s.nav_bytes = 2560; s.w[kNavkey] = 256 + 2560; return plain(s, false); }(), 256 + 64},
        {"two-byte MERC", plain(small("MERC", 2), false), 256 + 64},
        {"compressed", small_compressed(), 300},
    };
    unsigned seed = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("a.area", c.bytes);
        {
            FILE *f = std::fopen(path.c_str(), "rb");
            MC_area area{};
            ASSERT_EQ(SAT_read_AREA(f, &area), 0) << all_text();
            std::fclose(f);
            SAT_free_AREA(&area);
        }
        for (const mutate::Mutant &m : mutate::binary(c.bytes, c.header, seed++, 200)) {
            write("a.area", m.bytes);
            check_area(path, m);
            check_file(path, m);
            if (HasFatalFailure()) return;
        }
    }
}

TEST_F(DamagedSat, NavigationBlockWords)
{
    // Absurd numbers in every word of each navigation block kind: the
    // navigation and the image domain built from it must stay sound.
    unsigned seed = 200;
    for (const char *nav : {"GOES", "GVAR", "PS", "MSAT", "RECT", "MERC", "LAMB", "MOLL", "TANC"}) {
        SCOPED_TRACE(nav);
        Spec s = small(nav);
        if (std::string(nav) == "GVAR") {
            s.nav_bytes = 2560;
            s.w[kNavkey] = 256 + 2560;
        }
        const Bytes valid = plain(s, false);
        const std::string path = write("n.area", valid);
        std::mt19937 rng(mutate::shifted(seed++));
        static const uint32_t absurd[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 0, 1};
        const size_t words = std::min<size_t>(s.nav_bytes / 4, 128);
        for (size_t w = 1; w < words; ++w) {
            Bytes b = valid;
            const uint32_t v = absurd[rng() % 5];
            std::memcpy(&b[256 + 4 * w], &v, 4);
            write("n.area", b);
            check_file(path, {"word " + std::to_string(w) + " = " + std::to_string(v), b, false});
            if (HasFatalFailure()) return;
        }
    }
}

// The directory, navigation block and first `lines` image lines of a plain
// AREA file, its line count set to match (empty when it is not one).
Bytes shrink(Bytes file, uint32_t lines)
{
    if (file.size() < 256) return {};
    auto get = [&](int w, bool swap) {
        uint32_t v;
        std::memcpy(&v, &file[4 * w], 4);
        return swap ? __builtin_bswap32(v) : v;
    };
    bool swap = false;
    if (get(kType, false) != 4) swap = true;
    if (get(kType, swap) != 4) return {};
    const uint64_t line_bytes = uint64_t(get(kEsiz, swap)) * get(kZsiz, swap) + get(kPrefix, swap);
    const uint64_t keep = get(kNavkey, swap) + line_bytes * std::min(lines, get(kLsiz, swap));
    if (keep > file.size()) return {};
    file.resize(keep);
    uint32_t n = std::min(lines, get(kLsiz, swap));
    if (swap) n = __builtin_bswap32(n);
    std::memcpy(&file[4 * kLsiz], &n, 4);
    return file;
}

TEST_F(DamagedSat, NavigationGivingNoFiniteDomain)
{
    // A RECT block whose spacing exponent makes the spacing infinite: the
    // image is read, its domain stays missing but for its size.
    Spec s = small("RECT");
    Bytes b = plain(s, false);
    const int32_t exponent = -1000;
    std::memcpy(&b[256 + 4 * 13], &exponent, 4);
    const std::string path = write("rect.area", b);
    IMG_report image{};
    ASSERT_EQ(SAT_read_file(path.c_str(), &image), 1);
    EXPECT_TRUE(printed(192, "AREA_calc_domain: Invalid RECT navigation block\n")) << all_text();
    EXPECT_EQ(image.domain.proj, MISSING);
    EXPECT_EQ(image.domain.nx, 7);
    EXPECT_EQ(image.domain.ny, 5);
    std::free(image.data);
    std::free(image.colors);

    // A MERC block with the most negative longitude word gives a longitude.
    Spec m = small("MERC");
    b = plain(m, false);
    const int32_t lowest = INT32_MIN;
    std::memcpy(&b[256 + 4 * 5], &lowest, 4);
    write("merc.area", b);
    image = IMG_report{};
    ASSERT_EQ(SAT_read_file((dir / "merc.area").c_str(), &image), 1);
    std::free(image.data);
    std::free(image.colors);
}

TEST_F(DamagedSat, RealAreaFiles)
{
    const std::string data = ZEV_SHARED_DATA;
    const std::vector<std::string> files = {data + "/area/derived/MDR_PS_from_pngarea.area",
                                            data + "/area/cmx3g8_wv_1998.260_0745_mcidas.ara"};
    int found = 0;
    unsigned seed = 300;
    for (const std::string &file : files) {
        Bytes valid = shrink(read_all(file), 8);
        if (valid.empty()) continue;
        ++found;
        SCOPED_TRACE(file);
        // The directory and the first part of the navigation block; the
        // pixel data is long, so few cuts in it.
        const std::string path = write("r.area", valid);
        for (const mutate::Mutant &m : mutate::binary(valid, 256, seed++, 60)) {
            write("r.area", m.bytes);
            check_area(path, m);
            if (m.name.rfind("flip", 0) != 0 || m.name.size() % 3 == 0) check_file(path, m);
            if (HasFatalFailure()) return;
        }
    }
    if (!found) GTEST_SKIP() << "the real AREA files are not in " << data;
}

// Compressed AREA files of 309 bytes whose directories claim 20,000,
// 46,340 and 100,000 lines and elements: refused before the image is
// allocated (the heap does not grow by the image), also through the
// display's reader.
TEST_F(DamagedSat, CompressedAreaLargerThanItsFile)
{
    const std::string data = ZEV_SHARED_DATA;
    for (const char *n : {"20000", "46340", "100000"}) {
        const std::string path = data + "/damaged/area_compressed_huge_" + n + ".area";
        if (!fs::exists(path)) GTEST_SKIP() << "shared data not found: " << path;
        SCOPED_TRACE(path);
        FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        MC_area area{};
        captured().clear();
#if defined(__SANITIZE_ADDRESS__)
        const size_t heap = __sanitizer_get_heap_size();
#endif
        EXPECT_EQ(SAT_read_AREA(f, &area), -1);
#if defined(__SANITIZE_ADDRESS__)
        EXPECT_LT(__sanitizer_get_heap_size(), heap + (64u << 20));
#endif
        std::fclose(f);
        EXPECT_EQ(area.image, nullptr);
        EXPECT_EQ(all_text().rfind("SAT_read_AREA: File too short for its image (37 of ", 0), 0u) << all_text();
        SAT_free_AREA(&area);

        IMG_report image{};
        captured().clear();
        EXPECT_EQ(SAT_read_file(path.c_str(), &image), 0);
        EXPECT_EQ(image.data, nullptr);
        EXPECT_NE(all_text().find("SAT_read_AREA: File too short for its image"), std::string::npos);
        std::free(image.data);
    }
}

TEST_F(DamagedSat, AreaStandingMutation)
{
    // A few hundred damaged copies of a native and a byte-swapped AREA file
    // and of a compressed stream, through the display's reader road: bit
    // flips, runs of 0x00/0xFF, cuts at the directory, navigation block and
    // line boundaries, and the directory's counts, sizes and offsets (lines,
    // elements, bytes an element, line prefix, data offset, navigation
    // words) set to 0, -1, their largest value and past the file's size.
    // Each copy is refused with a message or read into a sound report.
    struct Case {
        const char *name;
        Bytes bytes;
        bool big;
    };
    Spec goes = small("GOES");
    Spec gvar = small("GVAR");
    gvar.nav_bytes = 2560;
    gvar.w[kNavkey] = 256 + 2560;
    const Case cases[] = {
        {"native GVAR", plain(gvar, false), host_big()},
        {"swapped GOES", plain(goes, true), !host_big()},
    };
    unsigned seed = 700;
    size_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    auto reader = [](const char *path, IMG_report *image) {
        captured().clear();
        return SAT_read_file(path, image) == 1;
    };
    auto said = [] { return !captured().empty(); };
    const std::string path = (dir / "m.area").string();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const size_t data = c.bytes.size() - 35;
        std::vector<size_t> bounds = {256, 260, data};
        for (size_t line = 1; line < 5; ++line) bounds.push_back(data + 7 * line);
        std::vector<mutate::Field> fields;
        for (int w : {int(kType), int(kLsiz), int(kEsiz), int(kZsiz), int(kLres), int(kEres), int(kPrefix), int(kNavkey), 34, 35,
                      int(kStartscan)})
            fields.push_back({static_cast<size_t>(4 * w), 4, c.big});
        for (int w = 1; w < 8; ++w) fields.push_back({static_cast<size_t>(256 + 4 * w), 4, c.big});
        total += reportcheck::run_all(reportcheck::damage_of(c.bytes, 8, seed++, bounds, fields), path, reader, said);
        if (HasFailure()) return;
    }
    {
        // The compressed stream: cuts at its sync patterns, and each line
        // record's number and nibble count set to absurd values.
        SCOPED_TRACE("compressed");
        const Bytes b = small_compressed();
        std::vector<size_t> bounds;
        std::vector<mutate::Field> fields = {{8 + 4 * kLsiz, 4, true}, {8 + 4 * kEsiz, 4, true}, {8 + 4 * kPrefix, 4, true}};
        const unsigned char sync_bytes[8] = {0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF};
        for (size_t i = 0; i + 8 <= b.size(); ++i) {
            if (std::memcmp(&b[i], sync_bytes, 8) != 0) continue;
            bounds.push_back(i);
            if (i > 600) {
                fields.push_back({i + 8, 4, true});    // line number
                fields.push_back({i + 14, 2, true});   // nibble bytes
            }
        }
        total += reportcheck::run_all(reportcheck::damage_of(b, 8, seed++, bounds, fields), path, reader, said);
    }
    std::printf("AREA: %zu mutants in %.2f s\n", total,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

TEST_F(DamagedSat, EnhancementFiles)
{
    read_test_colours();
    PLT_reset_state();
    sat_enhance::reset();
    RES_put("file_path", dir.c_str());
    std::string valid = "@IR4 #comment 0:black\n100:red @skip\n@label:Cloud_tops 200:white\n"
                        "c-30:#00b4ff c-40:#0050ff 220:red%5blue 230:green%cyellow 240:red%mblue\n";
    const Bytes real = read_all(std::string(ZEV_ETC_DIR) + "/ir.enh");
    const std::string texts[] = {valid, std::string(real.begin(), real.end())};
    unsigned seed = 400;
    for (const std::string &t : texts) {
        for (const mutate::Mutant &m : mutate::text(t, seed++, 200)) {
            write("e.enh", m.bytes);
            RES_put("color_fill", "e.enh");
            captured().clear();
            EXPECT_EQ(SAT_color_setup(), 0) << m.name;
            // Every pixel value gets a colour index of the table or 255.
            std::vector<unsigned char> px(256);
            for (int v = 0; v < 256; ++v) px[v] = static_cast<unsigned char>(v);
            IMG_report img{};
            img.depth = 8;
            img.width = 256;
            img.height = 1;
            img.bytes_line = 256;
            img.data = px.data();
            EXPECT_EQ(SAT_color_image(&img), 0) << m.name;
            std::free(img.colors);
        }
    }
    // Colour fill texts given directly.
    for (const mutate::Mutant &m : mutate::text("0:red%5blue,128:green%cyellow,c-40:#0050ff,255:red%mblue", seed++, 150)) {
        RES_put("color_fill", std::string(m.bytes.begin(), m.bytes.end()).c_str());
        EXPECT_EQ(SAT_color_setup(), 0) << m.name;
    }
}

TEST_F(DamagedSat, PlotParameters)
{
    const std::string valid = "zoom=2.5,pixoff=-10,no_pixave,tran_zev,remap=5,minlon=-130,maxlon=-60,"
                              "cutoff=5:60:120:200,shift=2,fill=3";
    for (const mutate::Mutant &m : mutate::text(valid, 500, 300)) {
        RES_put("plot_param", std::string(m.bytes.begin(), m.bytes.end()).c_str());
        // A mangled "name=value" word no reader takes is reported (-1).
        const int r = SAT_plot_param();
        EXPECT_TRUE(r == 0 || r == -1) << m.name;
    }
}

}  // namespace

// The remap and zoom of damaged navigation: an image domain or a target
// domain with one number made absurd (not a number, infinite, 0, missing,
// huge), a size made 0, negative or beyond the largest image, or another
// projection (gnomonic, which has no formulas, diagrams, pixel
// coordinates).  Each is refused with a message and the image left as it
// was, or resampled into a report whose sizes match its pixels; the
// sanitizers watch every read of the source.
TEST_F(DamagedSat, RemapStandingMutation)
{
    const auto domain = satfix::projection;
    const Domain image_domains[] = {domain(2, MISSING_F, MISSING_F, MISSING_F, 40, -100, 0.5f, 40, 30),
                                    domain(9, 0, -75, MISSING_F, 0, -75, 4.0f, 40, 30)};
    const Domain targets[] = {domain(4, 25, -95, 25, 40, -100, 0.6f, 30, 20),
                              domain(9, 0, -75, MISSING_F, 0, -75, 5.0f, 30, 20),
                              domain(1, 90, -100, 60, 60, -100, 1.0f, 30, 20)};
    const float numbers[] = {NAN, INFINITY, -INFINITY, 0.0f, MISSING_F, 1e30f, -1e30f, 1e-30f};
    const int sizes[] = {0, -1, 1, MISSING, 65536, INT_MAX};
    const int projs[] = {MISSING, 0, 6, 7, 10, 20, 40, 99};
    // One damaged copy of a domain per change.
    auto damaged = [&](const Domain &d) {
        std::vector<Domain> out;
        for (float v : numbers) {
            for (int f = 0; f < 8; ++f) {
                Domain m = d;
                float *fields[] = {&m.plat, &m.plon, &m.param[0], &m.param[1], &m.clat, &m.clon, &m.dx, &m.dy};
                *fields[f] = v;
                out.push_back(m);
            }
        }
        for (int v : sizes) {
            Domain m = d;
            m.nx = v;
            out.push_back(m);
            m = d;
            m.ny = v;
            out.push_back(m);
        }
        for (int p : projs) {
            Domain m = d;
            m.proj = p;
            out.push_back(m);
        }
        return out;
    };
    SAT_set_tran_sat(0);
    size_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    auto one = [&](const Domain &image_domain, const Domain &target, int inc) {
        IMG_report im{};
        im.source = 50;
        im.width = im.bytes_line = 40;
        im.height = 30;
        im.depth = 8;
        im.domain = image_domain;
        im.data = static_cast<unsigned char *>(std::malloc(40 * 30));
        for (int i = 0; i < 40 * 30; ++i) im.data[i] = static_cast<unsigned char>(1 + i % 250);
        unsigned char *before = im.data;
        SAT_set_remap_inc(inc);
        Domain t = target;
        captured().clear();
        const int rc = SAT_remap_image(&im, &t);
        ++total;
        if (rc == 1) {
            EXPECT_EQ(im.width, t.nx);
            EXPECT_EQ(im.height, t.ny);
            EXPECT_EQ(im.bytes_line, im.width);
            EXPECT_TRUE(reportcheck::sound_report(im));
        } else {
            EXPECT_TRUE(rc == 0 ? target.proj == MISSING : rc == -1 && !captured().empty()) << rc;
            EXPECT_EQ(im.data, before);
            EXPECT_EQ(im.width, 40);
        }
        // A zoom about a point of the (remapped or untouched) image.
        const float lat = im.domain.clat, lon = im.domain.clon;
        const int zrc = SAT_zoom_image(&im, lat, lon, 2.0f);
        EXPECT_TRUE(zrc == 0 || (zrc == -1 && !captured().empty()));
        if (zrc == 0) {
            EXPECT_TRUE(im.width >= 1 && im.height >= 1 && im.bytes_line == im.width && im.data);
        }
        std::free(im.data);
    };
    for (const Domain &id : image_domains) {
        for (const Domain &t : targets) {
            for (int inc : {20, 0}) {
                for (const Domain &m : damaged(id)) one(m, t, inc);
                for (const Domain &m : damaged(t)) one(id, m, inc);
                if (HasFailure()) return;
            }
        }
    }
    RecordProperty("mutants", static_cast<int>(total));
    std::printf("remap: %zu mutants in %.2f s\n", total,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}
