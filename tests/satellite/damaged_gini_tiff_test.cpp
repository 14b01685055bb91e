// Damaged input for the GINI, GeoTIFF and Unisys readers: files built by
// the tests and the small real files, cut short, with flipped bytes and
// absurd header numbers.  A reader must refuse the file or give a sound
// report, never crash, hang or read outside its buffers (the sanitizers
// watch the reads).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../support/mutate.h"
#include "area_fixture.h"
#include "gini_fixture.h"
#include "zev.h"
#include "zevimg.h"
#include "zevsat.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"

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
            ASSERT_GT(image.width, 0) << m.name;
            ASSERT_GT(image.height, 0) << m.name;
            ASSERT_NE(image.data, nullptr) << m.name;
            // The first and last pixels of the buffer are readable (the
            // sanitizer checks the bounds; a full walk of the absurd sizes
            // would only cost time).
            const size_t n = static_cast<size_t>(image.width) * image.height;
            volatile unsigned char ends = image.data[0] + image.data[n - 1];
            (void)ends;
            EXPECT_LT(std::strlen(image.info), sizeof image.info) << m.name;
            EXPECT_LT(std::strlen(image.datim), sizeof image.datim) << m.name;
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
