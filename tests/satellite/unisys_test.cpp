// Unisys reader: the keyword header, header bytes as zero pixels, the
// size taken from "grid_domain", the scan range handed to the navigation,
// and refused headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "area_fixture.h"
#include "zev.h"
#include "zevimg.h"
#include "zevsat.h"
#include "core/mess.h"
#include "core/resrc.h"

using areafix::all_text;
using areafix::capture;
using areafix::captured;
using areafix::TempFile;
using Bytes = std::vector<unsigned char>;

namespace {

constexpr const char *kBadSize = "SAT_read_Unisys: Unable to determine image parameters\n";

// `header` then raster bytes 1, 2, 3, ... up to nx x ny bytes in all.
Bytes file(const std::string &header, size_t total)
{
    Bytes b(header.begin(), header.end());
    for (size_t i = b.size(); i < total; ++i) b.push_back(static_cast<unsigned char>(1 + i % 250));
    return b;
}

class UnisysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        captured().clear();
        MESS_set_writer(capture);
        RES_put("grid_domain", "");
        AREA_reset();
    }
    void TearDown() override
    {
        IMG_free(&image);
        MESS_set_writer(nullptr);
        RES_put("grid_domain", "");
        AREA_reset();
    }
    int read(const Bytes &b)
    {
        IMG_free(&image);
        TempFile t(b);
        return SAT_read_Unisys(t.path.c_str(), &image);
    }
    IMG_report image{};
};

}  // namespace

TEST_F(UnisysTest, HeaderBytesBecomeZeroPixels)
{
    const Bytes b = file("x640 y480 idTEST end\n", 640 * 480);
    ASSERT_EQ(read(b), 0) << all_text();
    EXPECT_EQ(image.source, 55);
    EXPECT_EQ(image.width, 640);
    EXPECT_EQ(image.bytes_line, 640);
    EXPECT_EQ(image.height, 480);
    EXPECT_EQ(image.depth, 8);
    EXPECT_STREQ(image.info, "TEST");
    EXPECT_EQ(image.domain.proj, 99);
    EXPECT_FLOAT_EQ(image.domain.clat, 0);
    EXPECT_FLOAT_EQ(image.domain.dx, 1);
    const Bytes px(image.data, image.data + 640 * 480);
    Bytes want = b;
    std::fill(want.begin(), want.begin() + 21, 0);
    EXPECT_EQ(px, want);

    // A file cut short: the missing pixels are 0.
    ASSERT_EQ(read(Bytes(b.begin(), b.begin() + 200000)), 0);
    EXPECT_EQ(image.data[199999], b[199999]);
    EXPECT_EQ(image.data[200000], 0);
    EXPECT_EQ(image.data[640 * 480 - 1], 0);
}

// A file that holds less than half of its raster is a header asking for
// more than the file can give, refused before the raster is allocated: a
// few bytes could otherwise ask for 2 GB.  At half it still reads.
TEST_F(UnisysTest, RasterFarBeyondTheFile)
{
    const struct {
        const char *header;
        size_t bytes;
        int result;
        const char *message;
    } cases[] = {
        {"x46340 y46340 end\n", 18, -1, "SAT_read_Unisys: File too short for its image (18 bytes for 2147395600 pixels)\n"},
        {"x640 y480 end\n", 1000, -1, "SAT_read_Unisys: File too short for its image (1000 bytes for 307200 pixels)\n"},
        {"x640 y480 end\n", 153599, -1,
         "SAT_read_Unisys: File too short for its image (153599 bytes for 307200 pixels)\n"},
        {"x640 y480 end\n", 153600, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        captured().clear();
        EXPECT_EQ(read(file(c.header, c.bytes)), c.result);
        EXPECT_EQ(all_text(), c.message);
        EXPECT_EQ(image.data == nullptr, c.result < 0);
    }
}

TEST_F(UnisysTest, KeywordWords)
{
    // Position, projection words and the time: 1247597100 s is
    // 2009-07-14 18:45:00 UTC (date -u -d @1247597100).
    ASSERT_EQ(read(file("x20 y10 lat35 lon-97 ref160 ref2-100 ref325 ref430 ftm1247597100 end\n", 200)), 0);
    const Domain &d = image.domain;
    EXPECT_FLOAT_EQ(d.clat, 35);
    EXPECT_FLOAT_EQ(d.clon, -97);
    EXPECT_EQ(d.proj, 99);
    EXPECT_FLOAT_EQ(d.plat, 60);
    EXPECT_FLOAT_EQ(d.plon, -100);
    EXPECT_FLOAT_EQ(d.param[0], 25);
    EXPECT_FLOAT_EQ(d.param[1], 30);
    EXPECT_EQ(image.date.year, 2009);
    EXPECT_EQ(image.date.month, 7);
    EXPECT_EQ(image.date.day, 14);
    EXPECT_EQ(image.date.hour, 18);
    EXPECT_EQ(image.date.min, 45);
    EXPECT_STREQ(image.datim, "1845Z 14 JUL 09");

    ASSERT_EQ(read(file("x20 y10 pl end\n", 200)), 0);
    EXPECT_EQ(image.domain.proj, 4);
    EXPECT_FLOAT_EQ(image.domain.dx, 0.08f);
    ASSERT_EQ(read(file("x20 y10 range end\n", 200)), 0);
    EXPECT_EQ(image.domain.proj, 99);
    EXPECT_FLOAT_EQ(image.domain.dy, 0.08f);

    // 30 words without "end": the 31st word belongs to the raster.
    std::string h = "x20 y10 idLONG";
    for (int i = 0; i < 27; ++i) h += " w" + std::to_string(i);
    h += " extra";
    ASSERT_EQ(read(file(h, 400)), 0);
    EXPECT_STREQ(image.info, "LONG");
    const size_t header = h.size() - std::string("extra").size();
    EXPECT_EQ(image.data[header - 1], 0);
    EXPECT_EQ(image.data[header], 'e');   // the first byte of "extra"
}

TEST_F(UnisysTest, ScanRangeSetsTheNavigationGrid)
{
    // First line (1 - 1) x 4 = 0, lines per pixel (4000 - 0) / 500 = 8,
    // first element (0 + 20) x 4 = 80, elements per pixel (4080 - 80) / 1000.
    ASSERT_EQ(read(file("x1000 y500 lr2 sln1 eln1001 ssn0 esn1000 sr4 end\n", 1000 * 500)), 0);
    float line = 0, elem = 0;
    AREA_line_elem(1, 1, 1, &line, &elem);
    EXPECT_FLOAT_EQ(line, 0);
    EXPECT_FLOAT_EQ(elem, 80);
    AREA_line_elem(1, 2, 2, &line, &elem);
    EXPECT_FLOAT_EQ(line, 8);
    EXPECT_FLOAT_EQ(elem, 84);

    // Without the whole range the grid is left alone.
    AREA_set_res(5, 6, 1, 1);
    ASSERT_EQ(read(file("x1000 y500 lr2 sln1 eln1001 end\n", 1000 * 500)), 0);
    AREA_line_elem(1, 1, 1, &line, &elem);
    EXPECT_FLOAT_EQ(line, 5);
    EXPECT_FLOAT_EQ(elem, 6);
}

TEST_F(UnisysTest, GridDomainGivesTheRasterSize)
{
    RES_put("grid_domain", "lamb:90:-95:25:25,40,-95,30,20,0.1,0.1");
    const Bytes b = file("x640 y480 idTEST end\n", 30 * 20 + 10);
    ASSERT_EQ(read(b), 0) << all_text();
    EXPECT_EQ(image.domain.proj, 4);
    EXPECT_EQ(image.domain.nx, 30);
    EXPECT_EQ(image.domain.ny, 20);
    EXPECT_EQ(image.width, 30);
    EXPECT_EQ(image.bytes_line, 30);
    EXPECT_EQ(image.height, 20);
    EXPECT_EQ(image.data[30 * 20 - 1], b[30 * 20 - 1]);
}

TEST_F(UnisysTest, RefusedHeaders)
{
    const char *cases[] = {
        "x10 y10\n",                    // two items, no end
        "xabc y10 end\n",               // nx 0
        "x10 y-3 end\n",
        "idA end\n",                    // no size at all
        "x2 y2 idLONGER end\n",         // raster of 4 bytes, header of 16
        "x99999 y99999 end\n",          // above the int range
    };
    for (const char *h : cases) {
        SCOPED_TRACE(h);
        captured().clear();
        EXPECT_EQ(read(file(h, 300)), -1);
        EXPECT_EQ(all_text(), kBadSize);
        EXPECT_EQ(image.data, nullptr);
    }
    captured().clear();
    EXPECT_EQ(SAT_read_Unisys("/nonexistent/u.sat", &image), -1);
    EXPECT_EQ(all_text(), "SAT_read_Unisys: Unable to open file:/nonexistent/u.sat\n");
}
