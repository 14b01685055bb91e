// Damaged input for every graphics reader: image files (GIF, PNG, package
// image, X Window Dump, through IMG_read and each reader), text metafiles,
// stroke font files and font lists, colour tables.  Each valid file is cut,
// flipped and filled with absurd numbers; a reader must fail with a message
// or give a sound result, never crash, hang or hand back unset memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "../support/mutate.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "gks.h"
#include "graphics/colors.h"
#include "graphics/gks_meta.h"
#include "graphics/gks_text.h"
#include "graphics/gks_ws.h"
#include "zevgks.h"
#include "zevimg.h"

// Every allocation is filled with 0xBE, so pixels a reader never stored show
// up as that value (the valid images use no such pixel).
extern "C" const char *__asan_default_options() { return "max_malloc_fill_size=1073741824:malloc_fill_byte=190"; }
// Undefined behaviour stops the program, so that a damaged case fails.
extern "C" const char *__ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace fs = std::filesystem;

namespace {

constexpr unsigned char UNSET = 0xBE;

std::string captured;
void capture(M_type, const std::string &text) { captured += text; }

void write_bytes(const fs::path &p, const mutate::Bytes &b)
{
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}
mutate::Bytes read_bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return mutate::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
std::string as_text(const mutate::Bytes &b) { return std::string(b.begin(), b.end()); }

class DamagedInput : public ::testing::Test {
protected:
    fs::path dir, old_dir;
    void SetUp() override
    {
        RES_reset();
        MESS_reset();
        gks_ws_reset();
        captured.clear();
        MESS_set_writer(capture);
        MESS_set(1, 0xF00);
        IMG_set_inflate_wait(0, 0.0f);
        char tmpl[] = "/tmp/damaged_gfxXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        old_dir = fs::current_path();
        fs::current_path(dir);
        RES_put("file_path", dir.c_str());
        gopen_gks(nullptr, 0);
    }
    void TearDown() override
    {
        if (gchk_graphics()) gclose_ws(1);
        gclose_gks();
        MESS_set_writer(nullptr);
        IMG_set_inflate_wait(10, 1.0f);
        fs::current_path(old_dir);
        std::error_code ec;
        fs::remove_all(dir, ec);
        RES_reset();
        gks_ws_reset();
    }
};

// A 23 x 17 indexed image of 16 colours.
void make_image(IMG_report *img)
{
    IMG_init(img);
    img->width = 23;
    img->height = 17;
    img->depth = 8;
    img->bits_pixel = 8;
    img->bytes_line = 23;
    img->color_type = 1;
    img->num_colors = 16;
    img->colors = static_cast<IMG_color *>(std::calloc(16, sizeof(IMG_color)));
    for (int i = 0; i < 16; ++i) {
        img->colors[i].r = static_cast<float>(i * 17) / 255.0f;
        img->colors[i].g = static_cast<float>(255 - i * 17) / 255.0f;
        img->colors[i].b = static_cast<float>((i * 85) % 256) / 255.0f;
    }
    img->data = static_cast<unsigned char *>(std::calloc(23 * 17, 1));
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 23; ++x) img->data[y * 23 + x] = static_cast<unsigned char>((x * 3 + y * 5) % 16);
    std::snprintf(img->info, sizeof img->info, "damaged input test");
    std::snprintf(img->datim, sizeof img->datim, "12/06/2024 1200Z");
}

// Checks the record a reader said it filled: sizes that agree, a pixel
// buffer of bytes_line x height bytes (every byte is touched, so a shorter
// buffer is an overrun) and colour entries between 0 and 1.  For a file cut
// short no byte may keep the allocation fill.
void check_sound(const IMG_report &img, bool header_only, bool truncated, const std::string &what)
{
    SCOPED_TRACE(what);
    ASSERT_GT(img.width, 0);
    ASSERT_GT(img.height, 0);
    ASSERT_GE(img.num_colors, 0);
    // The header alone gives the colour count without the table.
    if (img.num_colors > 0 && !(header_only && !img.colors)) {
        ASSERT_NE(img.colors, nullptr);
        for (int i = 0; i < img.num_colors; ++i) {
            const IMG_color &c = img.colors[i];
            for (float v : {c.r, c.g, c.b}) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << "colour " << i << " " << v;
        }
    }
    if (header_only) return;
    ASSERT_NE(img.data, nullptr);
    ASSERT_GE(img.bits_pixel, 1);
    ASSERT_GE(static_cast<long long>(img.bytes_line) * 8, static_cast<long long>(img.width) * img.bits_pixel);
    const size_t n = static_cast<size_t>(img.bytes_line) * static_cast<size_t>(img.height);
    size_t unset = 0;
    for (size_t i = 0; i < n; ++i) unset += img.data[i] == UNSET;
    if (truncated) {
        EXPECT_EQ(unset, 0u) << "pixels left unset";
    }
}

// Runs `read` on every damaged copy of `valid`; `ok` tells whether the
// result means the record was filled.
template <class Read>
void run_cases(const char *reader, const fs::path &file, const std::vector<mutate::Mutant> &cases, bool header_only,
               Read read)
{
    SCOPED_TRACE(reader);
    for (const mutate::Mutant &m : cases) {
        write_bytes(file, m.bytes);
        IMG_report img;
        IMG_init(&img);
        img.depth = 32;
        captured.clear();
        const bool ok = read(file.c_str(), &img);
        // The PNG reader fails silently (the library names its own
        // errors), and so does the dispatch through it; so does a package
        // image whose separate pixel file ('*' in the first line) is
        // missing.
        const std::string text = as_text(m.bytes);
        const bool external = text.rfind("ZEVIMG", 0) == 0 && text.substr(0, text.find('\n')).find('*') != std::string::npos;
        if (ok) {
            check_sound(img, header_only, m.truncated, m.name);
        } else if (std::strncmp(reader, "PNG", 3) != 0 && std::strncmp(reader, "IMG_read", 8) != 0 && !external) {
            EXPECT_FALSE(captured.empty()) << m.name << ": failure without a message";
        }
        IMG_free(&img);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST_F(DamagedInput, ImageFiles)
{
    IMG_report src;
    make_image(&src);
    struct Format {
        const char *name;
        int (*write)(const char *, IMG_report *);
        size_t header;
    };
    auto zev_plain = [](const char *f, IMG_report *i) { return IMG_write(f, i, 0); };
    auto zev_zip = [](const char *f, IMG_report *i) { return IMG_write(f, i, 1); };
    const Format formats[] = {
        {"gif", GIF_write, 48}, {"png", PNG_write, 64}, {"xwd", XWD_write, 104},
        {"zev", zev_plain, 80}, {"zevz", zev_zip, 80},
    };
    unsigned seed = 1;
    for (const Format &fmt : formats) {
        SCOPED_TRACE(fmt.name);
        const fs::path good = dir / (std::string("good.") + fmt.name);
        ASSERT_EQ(fmt.write(good.c_str(), &src), 1) << captured;
        const mutate::Bytes valid = read_bytes(good);
        // The valid file reads back whole.
        {
            IMG_report img;
            ASSERT_EQ(IMG_read(good.c_str(), &img, 0), 1) << captured;
            ASSERT_EQ(img.width, 23);
            ASSERT_EQ(img.height, 17);
            check_sound(img, false, true, "valid");
            IMG_free(&img);
        }
        const auto cases = mutate::binary(valid, fmt.header, seed++, 240);
        const fs::path bad = dir / (std::string("bad.") + fmt.name);
        // Through the dispatch, whole and header only.
        run_cases("IMG_read", bad, cases, false, [](const char *f, IMG_report *i) { return IMG_read(f, i, 0) == 1; });
        run_cases("IMG_read header", bad, cases, true, [](const char *f, IMG_report *i) { return IMG_read(f, i, 1) == 1; });
        // Each reader on its own, also on the other formats' files.
        run_cases("GIF_read", bad, cases, false, [](const char *f, IMG_report *i) { return GIF_read(f, i, 0) == 1; });
        run_cases("PNG_read", bad, cases, false, [](const char *f, IMG_report *i) { return PNG_read(f, i, 0) == 1; });
        run_cases("XWD_read", bad, cases, false, [](const char *f, IMG_report *i) { return XWD_read(f, i, 0) == 1; });
        run_cases("zev reader", bad, cases, false, [](const char *f, IMG_report *i) { return IMG_read_zev(f, i, 0) == 1; });
        if (HasFatalFailure()) break;
    }
    IMG_free(&src);
}

TEST_F(DamagedInput, PackageImageHeaderTexts)
{
    // The text header of the package image: format line, date, description,
    // geometry or domain, then the pixels.
    const std::string pixels(6 * 4, '\x03');
    const std::string valid[] = {
        "ZEVIMG\n12/06/2024 1200Z\ninfo text\n6 4\n" + pixels,
        "ZEVIMG4\n12/06/2024 1200Z\ninfo\nps:60:-100:6:4:50:50\n" + pixels,
        "ZEVIMGVC\nd\ni\n6 4\n" + std::string(1024, 'v') + "ab\x00\x02" + "abcd" + pixels,
    };
    unsigned seed = 40;
    for (const std::string &v : valid) {
        const auto cases = mutate::text(v, seed++, 160);
        run_cases("zev reader", dir / "t.zev", cases, false, [](const char *f, IMG_report *i) { return IMG_read_zev(f, i, 0) == 1; });
        if (HasFatalFailure()) break;
    }
}

TEST_F(DamagedInput, MetafileReplay)
{
    // A metafile of every record kind, written by the metafile device.
    ASSERT_EQ(gopen_ws(1, "good.meta", GWS_META), 0);
    const Glim win = {10.0f, 20.0f, 30.0f, 50.0f}, vp = {0.1f, 0.9f, 0.2f, 0.8f};
    gset_win(2, &win);
    gset_vp(2, &vp);
    gsel_norm_tran(2);
    const Gpt pts[4] = {{11, 32}, {13, 34}, {15, 36}, {17, 38}};
    gmeta_points("PL", 4, pts);
    gmeta_printf("TE %f,%f %s\n", 0.5, 0.5, "Hello");
    gcreate_seg(3);
    gmeta_printf("PL_CLR %d\nPL_LW %f\nPL_TYPE %d\n", 4, 2.5, 3);
    gmeta_printf("PM_CLR %d\nPM_SIZE %f\nPM_TYPE %d\nPM_WDTH %f\n", 5, 0.02, 4, 1.5);
    gmeta_printf("FA_CLR %d\nFA_INT %d\nFA_ST %d\n", 6, 2, 7);
    gmeta_printf("TE_CLR %d\nTE_EXP %f\nTE_WDTH %f\nTE_HGHT %f\nTE_SPC %f\nTE_CSPC %f\n", 8, 1.25, 2.0, 0.03, 0.5,
                 0.1);
    gmeta_printf("TE_UP %f,%f\nTE_ALGN %d %d\nTE_FNT %d %d\n", 0.0, -1.0, 2, 3, 5, 2);
    gmeta_printf("CLR %d %d %f %f %f\n", 1, 9, 0.1, 0.2, 0.3);
    gmeta_points("FA", 4, pts);
    gmeta_points("PM", 3, pts);
    gclose_ws(1);
    const std::string valid = as_text(read_bytes(dir / "good.meta"));
    ASSERT_FALSE(valid.empty());

    gks_ws_reset();
    gopen_gks(nullptr, 0);
    ASSERT_EQ(gopen_ws(1, "sink.meta", GWS_META), 0);
    ASSERT_EQ(gread_metafile("good.meta"), 0) << captured;
    for (const mutate::Mutant &m : mutate::text(valid, 7, 300)) {
        write_bytes(dir / "bad.meta", m.bytes);
        captured.clear();
        const int r = gread_metafile("bad.meta");
        EXPECT_TRUE(r == 0 || r == -1) << m.name;
        if (r == -1) {
            EXPECT_NE(captured.find("gread_metafile: "), std::string::npos) << m.name;
        }
    }
}

// Text records whose numbers are out of range: a huge expansion or spacing
// (the text width and the alignment offset go beyond int) and positions that
// are not numbers.  Replayed onto PostScript with the stroke fonts, the huge
// ones draw off the page, and the others are skipped with a message.
TEST_F(DamagedInput, TextRecordsOutOfRange)
{
    const std::string head = "ZEVMETA\nWIN 1 0 0 1 1\nVP 1 0 0 1 1\nTR 1\n";
    struct Case {
        const char *records;
        bool skipped;  // a record is refused
    };
    const Case cases[] = {
        {"TE_EXP 1e30\nTE_ALGN 3 0\nTE 0.5,0.5 AB\n", false},
        {"TE_SPC 1e30\nTE_ALGN 3 0\nTE 0.5,0.5 AB\n", false},
        {"TE_CSPC 1e30\nTE_ALGN 2 0\nTE 0.5,0.5 A B\n", false},
        {"TE_EXP -1e30\nTE 0.5,0.5 AB\n", false},
        {"TE_ALGN 3 1\nTE nan,0.5 Server text\n", true},
        {"TE_ALGN 3 1\nTE 0.5,inf Stroke text\n", true},
        {"TE_EXP nan\nTE 0.5,0.5 AB\n", true},
        {"PL 2 0.1,0.1 -inf,0.2\n", true},
        {"VP 1 0 nan 1 1\nTE 0.5,0.5 AB\n", true},
    };
    RES_put("file_path", ZEV_FONT_DIR);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.records);
        std::ofstream(dir / "t.meta") << head << c.records << "TE 0.2,0.2 after\n";
        ASSERT_EQ(gopen_ws(1, "t.ps", GWS_PS), 0);
        captured.clear();
        EXPECT_EQ(gread_metafile("t.meta"), 0) << captured;
        EXPECT_EQ(captured.find("skipped") != std::string::npos, c.skipped) << captured;
        gclose_ws(1);
        // The record after the bad one is still drawn.
        std::ifstream in(dir / "t.ps");
        const std::string ps((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(ps.find(" after\n"), std::string::npos);
    }
}

TEST_F(DamagedInput, StrokeFontsAndFontLists)
{
    const std::string data = std::string(ZEV_TEST_DATA) + "/graphics/";
    const std::string plain = as_text(read_bytes(data + "test.fnt"));
    const std::string labelled = as_text(read_bytes(data + "test_labelled.fnt"));
    ASSERT_FALSE(plain.empty());
    // Text goes through the stroke glyphs on a PostScript device.
    ASSERT_EQ(gopen_ws(1, "out.ps", GWS_PS), 0);
    const Gpt at = {0.5f, 0.5f};
    std::string all;
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    unsigned seed = 70;
    for (const std::string &valid : {plain, labelled}) {
        ASSERT_EQ(read_font((data + (valid == plain ? "test.fnt" : "test_labelled.fnt")).c_str()), 0) << captured;
        for (const mutate::Mutant &m : mutate::text(valid, seed++, 200)) {
            write_bytes(dir / "bad.fnt", m.bytes);
            captured.clear();
            const int r = read_font("bad.fnt");
            if (r == 0) {
                gtext(&at, all.c_str());
                gtext(&at, "AB 09 xyz");
            } else {
                EXPECT_EQ(r, -1) << m.name;
                EXPECT_NE(captured.find("read_font: "), std::string::npos) << m.name;
                gtext(&at, "AB");  // no font: nothing is drawn, nothing breaks
            }
        }
    }
    // Font list files: abbreviation and font name a line.
    fs::copy_file(data + "test.fnt", dir / "test.fnt");
    const std::string list = "tst test.fnt\nlab test.fnt\n# comment line\n  x   test.fnt  extra words\n";
    for (const mutate::Mutant &m : mutate::text(list, seed++, 120)) {
        write_bytes(dir / "bad.fnl", m.bytes);
        captured.clear();
        gset_font_list("fi:bad.fnl");
        const int r = gsetup_fonts();
        EXPECT_TRUE(r == 0 || r == -1) << m.name;
        gtext(&at, "Ab");
        EXPECT_GE(gget_font_index("tst"), 1);
        EXPECT_GE(gget_font_index("zzz"), 1);
    }
    // Font list texts given directly.
    for (const mutate::Mutant &m : mutate::text("test.fnt, test.fnt ,modern.fnt", seed++, 60)) {
        gset_font_list(as_text(m.bytes).c_str());
        const int r = gsetup_fonts();
        EXPECT_TRUE(r == 0 || r == -1) << m.name;
    }
}

TEST_F(DamagedInput, ColourTables)
{
    const std::string valid = "# colours\nblack 0 0 0\nred #FF0000\nEND\n10 grey 0.5 0.5 0.5\nwhite 1 1 1\n"
                              "orange #FF8000\n3 teal 0 0.5 0.5\n";
    for (const mutate::Mutant &m : mutate::text(valid, 90, 300)) {
        CLR_reset();
        write_bytes(dir / "bad.clr", m.bytes);
        captured.clear();
        EXPECT_EQ(CLR_read_table("bad.clr"), 0) << m.name;
        const int num = CLR_get_num();
        ASSERT_GE(num, 0) << m.name;
        ASSERT_LE(num, 256) << m.name;
        ASSERT_LE(CLR_get_num_fill(), 256) << m.name;
        for (int i = 0; i < num; ++i) {
            float r = -1, g = -1, b = -1;
            ASSERT_EQ(CLR_get_rgb(i, &r, &g, &b), 0) << m.name << " entry " << i;
            for (float v : {r, g, b}) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << m.name << " entry " << i << " " << v;
            const char *name = CLR_get_name(i);
            ASSERT_NE(name, nullptr);
            ASSERT_LT(std::strlen(name), 20u);
        }
    }
}

}  // namespace

namespace {

TEST_F(DamagedInput, ColourTableValuesOutOfRange)
{
    // Components are held within 0 to 1; entry numbers past the table place
    // nothing and do not wrap around.
    CLR_reset();
    write_bytes(dir / "r.clr", mutate::Bytes());
    const std::string text = "red 2 -1 nan\nblue #FF-2FF\n2147483647 grey 1 1 1\nwhite 1 1 1\n"
                             "-2147483648 pink 1 0.5 0.5\n";
    std::ofstream(dir / "r.clr") << text;
    EXPECT_EQ(CLR_read_table("r.clr"), 0);
    ASSERT_GE(CLR_get_num(), 2);
    float r, g, b;
    CLR_get_rgb(0, &r, &g, &b);
    EXPECT_EQ(std::vector<float>({r, g, b}), std::vector<float>({1, 0, 0}));
    CLR_get_rgb(1, &r, &g, &b);
    EXPECT_STREQ(CLR_get_name(1), "blue");
    for (float v : {r, g, b}) EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << v;
}

}  // namespace
