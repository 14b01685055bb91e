// Reading one satellite file: the AREA report, date, labels and listing
// modes, the dispatch by input type, and the real AREA files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "area_fixture.h"
#include "zev.h"
#include "zevimg.h"
#include "zevsat.h"
#include "graphics/gks_img.h"
#include "maps/plt_labl.h"
#include "satellite/sat_read.h"

using namespace areafix;

namespace {

// Drives SAT_read_file over small AREA files built from a Spec and over real sample files, then
// checks the return value, the filled report and the exact message text. The input type, the
// "output" mode, the message writer and the plot labels are state shared by the whole process, so
// SetUp puts the settings it needs back before each test. Tests read into the member report, whose
// pixels TearDown frees. A test that reads more than once into that report must free the pixels
// and null the pointer in between. SAT_read_file returns 1 when there is an image to draw and 0
// otherwise, while SAT_read_AREA returns 0 on success.
class SatReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        captured().clear();
        MESS_set_writer(capture);
        // Flag 14 selects the input type that SAT_read_file dispatches on. OtherInputTypes and the
        // package image test change it, so it goes back to 51, the AREA type, each time.
        FLAG_set(14, 51);
        RES_put("output", "");
        RES_put("out_file", "");
        SAT_set_tran_sat(1);
        SAT_set_bit_shift(0);
        image = IMG_report{};
    }
    void TearDown() override
    {
        // Freeing a null pointer does nothing, so tests that kept no pixels need no special case;
        // a test that frees the buffer itself must null or reset the report first.
        std::free(image.data);
        MESS_set_writer(nullptr);
        // A listing mode left in "output" would make later reads print one line and return 0.
        RES_put("output", "");
    }
    IMG_report image{};
};

// A 4x3 image of one-byte elements valued 10 to 21. All differ, so a shifted or reordered pixel
// shows up in a comparison.
Spec small(const char *nav = "RECT")
{
    Spec s(4, 3);
    s.nav = nav;
    for (int i = 0; i < 12; ++i) s.data.push_back(static_cast<unsigned char>(10 + i));
    return s;
}

}  // namespace

TEST_F(SatReadTest, AreaFillsTheReport)
{
    Spec s = small();
    s.comments = "GOES-8 WATER VAPOUR 6.7 UM TEST!";   // all 32 characters
    TempFile t(plain(s, true));
    ASSERT_EQ(SAT_read_file(t.path.c_str(), &image), 1);
    EXPECT_EQ(image.source, 51);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.bytes_line, 4);
    EXPECT_EQ(image.depth, 8);
    EXPECT_EQ(image.byte_order, 1);
    EXPECT_FLOAT_EQ(image.xres, 3);
    EXPECT_FLOAT_EQ(image.yres, 2);
    // The offsets are the image corner in satellite coordinates: xoff comes from the directory's
    // element and yoff from its line.
    EXPECT_FLOAT_EQ(image.xoff, 200);
    EXPECT_FLOAT_EQ(image.yoff, 100);
    ASSERT_NE(image.data, nullptr);
    EXPECT_EQ(Bytes(image.data, image.data + 12), s.data);
    // A comment that fills its field must keep its last character, the "!", and still end up as a
    // terminated string.
    EXPECT_STREQ(image.info, "GOES-8 WATER VAPOUR 6.7 UM TEST!");
    EXPECT_STREQ(image.datim, "1815Z  3 MAY 99");
    EXPECT_EQ(SAT_get_imager_source(), 51);
    EXPECT_STREQ(PLT_get_label(0, 0), image.info);
    EXPECT_STREQ(PLT_get_label(2, 0), "1815Z  3 MAY 99");
    EXPECT_TRUE(printed(0xF0000, "Date: 1815Z  3 MAY 99\n"));
    EXPECT_TRUE(printed(0xF0000, "Size: 4x3\n"));
    // The class out3 lines (resolution, types) are off at the start level.
    EXPECT_TRUE(printed(0xF0000, "Comments: GOES-8 WATER VAPOUR 6.7 UM TEST!\n"));
}

TEST_F(SatReadTest, AreaDateFromTheDirectory)
{
    struct Case {
        uint32_t ndate, ntime;
        int year, month, day, hour, min;
    };
    // The date is year times 1000 plus day of year, the year being two digits, years since 1900 or
    // the full year. So 99123 is day 123 of 1999, 3 May; 105060 and 5060 both mean day 60 of 2005,
    // 1 March; 2004060 is 29 February because of the leap year. The time is hhmmss without leading
    // zeros: 1234 is 00:12:34.
    const Case cases[] = {
        {99123, 181500, 1999, 5, 3, 18, 15},
        {105060, 1234, 2005, 3, 1, 0, 12},
        {5060, 235959, 2005, 3, 1, 23, 59},
        {2004060, 120000, 2004, 2, 29, 12, 0},
        {1998260, 74500, 1998, 9, 17, 7, 45},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ndate);
        Spec s = small();
        s.w[kNdate] = c.ndate;
        s.w[kNtime] = c.ntime;
        TempFile t(plain(s, false));
        // Marker values in jday and sec show that the reader leaves them alone: even 235959, which
        // carries 59 seconds, must keep the 33.
        image.date = Date{0, 0, 0, 77, 5, 0, 0, 33};
        ASSERT_EQ(SAT_read_file(t.path.c_str(), &image), 1);
        EXPECT_EQ(image.date.year, c.year);
        EXPECT_EQ(image.date.month, c.month);
        EXPECT_EQ(image.date.day, c.day);
        EXPECT_EQ(image.date.hour, c.hour);
        EXPECT_EQ(image.date.min, c.min);
        EXPECT_EQ(image.date.jday, 77);   // not set from the directory
        EXPECT_EQ(image.date.sec, 33);
        std::free(image.data);
        // Nulled at once, since a failing ASSERT in the next round would leave TearDown to free
        // the same buffer again.
        image.data = nullptr;
    }
}

TEST_F(SatReadTest, GoesImagesCountLinesFromTheStartScan)
{
    struct Case {
        const char *nav;
        int32_t lcor;
        uint32_t startscan;
        float yoff;
    };
    // Only "GOES" subtracts the start scan from the corner line: 100 - 40 = 60, and 10 - 40 = -30,
    // so the offset may go negative. "RECT" and "GVAR" keep the 100.
    const Case cases[] = {{"GOES", 100, 40, 60}, {"GOES", 10, 40, -30}, {"RECT", 100, 40, 100}, {"GVAR", 100, 40, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nav);
        Spec s = small(c.nav);
        s.w[kLcor] = static_cast<uint32_t>(c.lcor);
        s.w[kStartscan] = c.startscan;
        if (std::string(c.nav) == "GVAR") {
            s.nav_bytes = 2560;
            // The pixels start after the 256-byte directory and the navigation block, so a longer
            // block has to move the data offset too: 256 + 2560 = 2816.
            s.w[kNavkey] = 256 + 2560;
        }
        TempFile t(plain(s, false));
        ASSERT_EQ(SAT_read_file(t.path.c_str(), &image), 1);
        EXPECT_FLOAT_EQ(image.yoff, c.yoff);
        std::free(image.data);
        image.data = nullptr;
    }
}

// The listing modes of "output" (what `dral -ba -de meta -ou date` shows
// for an AREA file): the line is printed and nothing is kept for drawing.
TEST_F(SatReadTest, ListingModesPrintOneLine)
{
    struct Case {
        const char *output, *out_file, *line;
    };
    // Mode names match in either case. "seq" gives year, month, day, hour and minute as one
    // sortable number; "file" expands the out_file pattern, where %n is the minute and the leading
    // "@" is dropped.
    const Case cases[] = {
        {"date", "", "1815Z  3 MAY 99\n"},
        {"DATE", "", "1815Z  3 MAY 99\n"},
        {"seq", "", "199905031815\n"},
        {"Seq", "", "199905031815\n"},
        {"file", "@sat_%Y%m%d_%h%n.area", "sat_19990503_1815.area\n"},
    };
    Spec s = small();
    TempFile t(plain(s, false));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        captured().clear();
        RES_put("output", c.output);
        RES_put("out_file", c.out_file);
        // Here 0 means there is nothing to draw, not a failure; only the printed text tells the
        // two apart.
        EXPECT_EQ(SAT_read_file(t.path.c_str(), &image), 0);
        EXPECT_TRUE(printed(15, c.line)) << all_text();
        // Comparing the whole text also proves that the usual Date, Size and Comments lines are
        // absent.
        EXPECT_EQ(all_text(), c.line);
        EXPECT_EQ(image.data, nullptr);
        EXPECT_STREQ(PLT_get_label(2, 0), "1815Z  3 MAY 99");
    }
    // "plot" is not a listing mode, so the same file now reads normally.
    RES_put("output", "plot");
    captured().clear();
    EXPECT_EQ(SAT_read_file(t.path.c_str(), &image), 1);
    EXPECT_TRUE(printed(0xF0000, "Size: 4x3\n"));
}

TEST_F(SatReadTest, NativeAndSwappedFilesGiveTheSameReport)
{
    Spec s = small();
    TempFile native(plain(s, false)), swapped(plain(s, true));
    // Local reports are outside TearDown's reach, so their pixels are freed below. Both start
    // zeroed, which lets the memcmp of the dates cover fields the reader never sets.
    IMG_report a{}, b{};
    ASSERT_EQ(SAT_read_file(native.path.c_str(), &a), 1);
    ASSERT_EQ(SAT_read_file(swapped.path.c_str(), &b), 1);
    EXPECT_EQ(Bytes(a.data, a.data + 12), Bytes(b.data, b.data + 12));
    std::free(a.data);
    std::free(b.data);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.xres, b.xres);
    EXPECT_EQ(a.yres, b.yres);
    EXPECT_EQ(a.xoff, b.xoff);
    EXPECT_EQ(a.yoff, b.yoff);
    EXPECT_STREQ(a.datim, b.datim);
    EXPECT_STREQ(a.info, b.info);
    EXPECT_EQ(std::memcmp(&a.date, &b.date, sizeof a.date), 0);
}

TEST_F(SatReadTest, UnreadableAreaFiles)
{
    EXPECT_EQ(SAT_read_file("/nonexistent/area.file", &image), 0);
    EXPECT_EQ(all_text(), "SAT_read_file: Unable to open file:/nonexistent/area.file\n");

    captured().clear();
    Spec s = small();
    // An element count the reader refuses. Two messages are expected in order, first from the AREA
    // reader and then from its caller.
    s.w[kEsiz] = 100001;
    TempFile t(plain(s, false));
    EXPECT_EQ(SAT_read_file(t.path.c_str(), &image), 0);
    EXPECT_EQ(all_text(), "SAT_read_AREA: Invalid image parameters\nSAT_read_file: Unable to read image file\n");
    EXPECT_EQ(image.data, nullptr);
}

TEST_F(SatReadTest, OtherInputTypes)
{
    struct Case {
        int type;
        const char *reading;   // progress line printed before the read
    };
    const Case cases[] = {{50, "Reading image file: /nonexistent/x\n"}, {53, "Reading image file: /nonexistent/x\n"},
                          {54, "Reading image file: /nonexistent/x\n"}, {55, "Reading image file: /nonexistent/x\n"},
                          {59, nullptr}, {60, nullptr}, {52, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        captured().clear();
        // Set to 1 again in each round because the other types clear it; without this, type 52
        // leaving it untouched could not be seen.
        SAT_set_tran_sat(1);
        FLAG_set(14, c.type);
        EXPECT_EQ(SAT_read_file("/nonexistent/x", &image), 0);
        // The satellite transform is switched off even though the read itself fails; type 52 does
        // nothing at all and prints nothing.
        EXPECT_EQ(SAT_get_tran_sat(), c.type == 52 ? 1 : 0);
        EXPECT_EQ(SAT_get_imager_source(), 51);
        if (c.reading) {
            EXPECT_TRUE(printed(0xF00, c.reading));
        }
        EXPECT_EQ(all_text().find("Processing image file"), std::string::npos);
        if (c.type == 52) {
            EXPECT_EQ(all_text(), "");
        }
    }
}

// ---- real files ----

namespace {
std::string shared(const char *name) { return std::string(ZEV_SHARED_DATA) + "/area/" + name; }

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty result.
Bytes slurp(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}
}  // namespace

// GOES-8 water vapour, big-endian directory, GVAR block, 2-byte elements.
// Reference values from a header dump (xxd) of the file and SOURCES.md.
TEST_F(SatReadTest, RealGvarArea)
{
    const std::string path = shared("cmx3g8_wv_1998.260_0745_mcidas.ara");
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared data not found: " << path;
    FILE *f = std::fopen(path.c_str(), "rb");
    MC_area area{};
    ASSERT_EQ(SAT_read_AREA(f, &area), 0);
    std::fclose(f);
    const MC_area_dir &d = *area.dir;
    EXPECT_EQ(d.lsiz, 400u);
    EXPECT_EQ(d.esiz, 1800u);
    EXPECT_EQ(d.zsiz, 2u);
    EXPECT_EQ(d.lres, 8u);
    EXPECT_EQ(d.eres, 4u);
    EXPECT_EQ(d.lcor, 3797);
    EXPECT_EQ(d.ecor, 10881);
    EXPECT_EQ(d.ndate, 98260u);
    EXPECT_EQ(d.ntime, 74500u);
    EXPECT_EQ(d.navkey, 2816u);
    EXPECT_EQ(d.satid, 70u);
    // The directory's text fields are four characters without a terminator, so the length is given
    // explicitly.
    EXPECT_EQ(std::string(d.stype, 4), "GVAR");
    EXPECT_EQ(std::string(d.ctype, 4), "RAW ");
    EXPECT_STREQ(area.type, "GVAR");
    EXPECT_NE(area.navgv, nullptr);

    // Pixels: the high byte of every 2-byte element of the data block.
    Bytes raw = slurp(path);
    // Guards the indexing below: 400 lines of 1800 two-byte elements are 3600 bytes a line, after
    // 2816 bytes of header.
    ASSERT_GE(raw.size(), 2816u + 400 * 3600);
    size_t diff = 0;
    // The elements are big-endian, so the high byte of element i is at 2816 + 2 * i. Differences
    // are counted because an EXPECT per pixel would mean 720000 checks.
    for (size_t i = 0; i < 400 * 1800; ++i) diff += area.image[i] != raw[2816 + 2 * i];
    EXPECT_EQ(diff, 0u);
    SAT_free_AREA(&area);

    ASSERT_EQ(SAT_read_file(path.c_str(), &image), 1);
    EXPECT_STREQ(image.datim, "0745Z 17 SEP 98");
    EXPECT_EQ(image.width, 1800);
    EXPECT_EQ(image.height, 400);
    // The full corner line, since a GVAR image does not subtract the start scan.
    EXPECT_FLOAT_EQ(image.yoff, 3797);
    EXPECT_STREQ(image.info, "");
}

// Native little-endian AREA with a polar stereographic block and 1-byte
// elements, followed by comment cards.
TEST_F(SatReadTest, RealPolarStereographicArea)
{
    const std::string path = shared("derived/MDR_PS_from_pngarea.area");
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "shared data not found: " << path;
    FILE *f = std::fopen(path.c_str(), "rb");
    MC_area area{};
    ASSERT_EQ(SAT_read_AREA(f, &area), 0);
    std::fclose(f);
    EXPECT_EQ(area.dir->lsiz, 350u);
    EXPECT_EQ(area.dir->esiz, 640u);
    // Corner coordinates are signed; an image may begin left of element 1.
    EXPECT_EQ(area.dir->ecor, -159);
    EXPECT_STREQ(area.type, "PS");
    EXPECT_NE(area.navps, nullptr);
    EXPECT_EQ(std::string(area.dir->stype, 4), "VISR");
    Bytes raw = slurp(path);
    // One-byte elements are kept as stored, so the 350 x 640 pixels must equal the file's bytes
    // from offset 768 on.
    EXPECT_EQ(Bytes(area.image, area.image + 350 * 640), Bytes(raw.begin() + 768, raw.begin() + 768 + 350 * 640));
    SAT_free_AREA(&area);

    ASSERT_EQ(SAT_read_file(path.c_str(), &image), 1);
    EXPECT_STREQ(image.datim, "0859Z 16 MAY 00");
    EXPECT_EQ(std::string(image.info, 3), "MDR");
    EXPECT_FLOAT_EQ(image.xoff, -159);
}

// The gate of the report's pixels: a buffer that a reader decoded itself
// is taken over, not copied (an AREA image would need twice its size at
// its peak); sizes the gate refuses release the buffer (the leak checker
// watches) and leave the report without pixels or sizes.
TEST_F(SatReadTest, PixelGateTakesBuffersOver)
{
    auto *buf = static_cast<unsigned char *>(std::calloc(12, 1));
    ASSERT_EQ(SAT_image_adopt(&image, buf, 4, 3, 4), 0);
    // The same pointer, not just equal contents, proves that no copy was made.
    EXPECT_EQ(image.data, buf);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(image.bytes_line, 4);
    std::free(image.data);
    // Clears the pointer just freed, which TearDown would otherwise free again.
    image = IMG_report{};

    // In turn: no columns, a row of 3 bytes too short for 4 pixels, a size whose product 65536 x
    // 65536 is 2^32 and wraps to 0 in 32 bits, and a null buffer, reported as a failed allocation.
    const struct {
        int width, height, bytes_line;
        bool buffer;
        const char *message;
    } refused[] = {
        {0, 3, 4, true, "SAT_image_alloc: Invalid image size 0x3, 4 bytes a row\n"},
        {4, 3, 3, true, "SAT_image_alloc: Invalid image size 4x3, 3 bytes a row\n"},
        {65536, 65536, 65536, true, "SAT_image_alloc: Invalid image size 65536x65536, 65536 bytes a row\n"},
        {4, 3, 4, false, "SAT_image_alloc: Unable to allocate an image of 4x3\n"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.message);
        captured().clear();
        // Nonzero sizes beforehand, so that the zeros checked below must come from the refusal.
        image.width = image.height = image.bytes_line = 7;
        unsigned char *b = c.buffer ? static_cast<unsigned char *>(std::calloc(12, 1)) : nullptr;
        EXPECT_EQ(SAT_image_adopt(&image, b, c.width, c.height, c.bytes_line), -1);
        EXPECT_EQ(all_text(), c.message);
        EXPECT_EQ(image.data, nullptr);
        EXPECT_EQ(image.width + image.height + image.bytes_line, 0);
    }
}

// A package image whose projection line holds "nan" or "inf": the reader
// drops the domain itself, for the display and for every other caller of
// the image file readers (gread_image_file), as the other readers do.
TEST_F(SatReadTest, PackageImageWithoutFiniteNavigation)
{
    // The non-finite value stands in the centre latitude, in the first projection parameter and in
    // a later one.
    for (const char *geometry : {"LL nan -100.0 0.5 0.5 4 3\n", "PS:inf 40.0 -100.0 0.5 0.5 4 3\n",
                                 "LC:25:-95:nan:25:1 40.0 -100.0 0.5 0.5 4 3\n"}) {
        SCOPED_TRACE(geometry);
        std::string text = std::string("ZEVIMG\n1200Z 12 SEP 05\nTEST\n") + geometry;
        Bytes b(text.begin(), text.end());
        for (int i = 0; i < 12; ++i) b.push_back(static_cast<unsigned char>(i + 1));
        TempFile t(b);
        // Road 0 goes through the satellite dispatch as type 50, road 1 calls the image file
        // reader directly; both must give the same result.
        for (int road : {0, 1}) {
            captured().clear();
            IMG_report im{};
            if (road == 0) {
                FLAG_set(14, 50);
                ASSERT_EQ(SAT_read_file(t.path.c_str(), &im), 1);
            } else {
                ASSERT_EQ(gread_image_file(t.path.c_str(), &im), 1);
            }
            EXPECT_NE(all_text().find("IMG_read_zev: Invalid image navigation\n"), std::string::npos) << all_text();
            EXPECT_EQ(im.domain.proj, MISSING);
            EXPECT_EQ(im.domain.clat, MISSING_F);
            // Only the navigation is dropped. The grid size stays, and the last pixel being 12
            // shows that the pixels were still read from the right place after the header.
            EXPECT_EQ(im.domain.nx, 4);
            EXPECT_EQ(im.domain.ny, 3);
            ASSERT_NE(im.data, nullptr);
            EXPECT_EQ(im.data[11], 12);
            IMG_free(&im);
        }
    }
}
