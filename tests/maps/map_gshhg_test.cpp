// The project's map files converted from GSHHG (scripts/make-maps.sh): their
// record layout, the licence notice beside them, and the converter's
// handling of bad input.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "map_fixture.h"

namespace {

using maptest::have_file;
using maptest::LatLon;
using maptest::read_points;

// Both tests share the data folder and run only when cont.map and zev.map can be read there; a
// skip raised in SetUp keeps the test body from running.
class GshhgMaps : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_file(dir + "/cont.map") || !have_file(dir + "/zev.map"))
            GTEST_SKIP() << "converted map files not found in " << dir << " (run scripts/make-maps.sh)";
    }
    const std::string dir = ZEV_MAP_DATA;
};

TEST_F(GshhgMaps, ConvertedFilesAreWellFormed)
{
    for (const char *name : {"cont.map", "country.map", "zev.map"}) {
        SCOPED_TRACE(name);
        FILE *f = std::fopen((dir + "/" + name).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        unsigned char h[22];
        long records = 0, offset = 0;
        bool ended = false;
        while (std::fread(h, 1, 22, f) == 22) {
            const int n = h[0] << 8 | h[1];
            // Bytes 18 to 21, after the 2-byte count and the four 4-byte box values, state where
            // the record itself starts in the file. A first record of 3 points takes 22 + 8 * 3 =
            // 46 bytes, so the second must state 46.
            const long stated = long(h[18]) << 24 | long(h[19]) << 16 | long(h[20]) << 8 | h[21];
            EXPECT_EQ(stated, offset);
            if (n == 0) {
                ended = true;
                break;
            }
            // Counts stay below 2304 so that a binary file never starts
            // like a text header.
            ASSERT_GE(n, 2);
            // A count of 2000 is 0x07D0, so the first byte of a record is at most 7; 2304 would be
            // 0x0900 and start with 9, a tab character.
            ASSERT_LE(n, 2000);
            std::vector<unsigned char> pts(8 * size_t(n));
            ASSERT_EQ(std::fread(pts.data(), 1, pts.size(), f), pts.size());
            for (int i = 0; i < n; ++i) {
                float lat, lon;
                const unsigned char *b = &pts[8 * size_t(i)];
                // Shifting the bytes together gives the same value on any host byte order, and
                // memcpy then takes over the bits as a float.
                uint32_t u = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
                std::memcpy(&lat, &u, 4);
                u = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7];
                std::memcpy(&lon, &u, 4);
                // A NaN fails here too, since each comparison with it is false.
                ASSERT_TRUE(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180) << lat << "," << lon;
            }
            offset += 22 + 8 * n;
            ++records;
        }
        // A file cut off between records also ends the loop, so the zero-count record must have
        // been seen, with no byte after it.
        EXPECT_TRUE(ended);
        EXPECT_EQ(std::fgetc(f), EOF);
        EXPECT_GT(records, 500);
        std::fclose(f);
    }
    EXPECT_TRUE(have_file(dir + "/GSHHG-COPYRIGHT.txt"));
}

TEST_F(GshhgMaps, ConverterRefusesBadInput)
{
    const std::string tool = dir + "/../tools/gshhg2map";
    if (!have_file(tool)) GTEST_SKIP() << "converter not built";
    maptest::TempDir tmp;
    const std::string junk = tmp.write("junk.nc", "this is no netCDF file");
    const std::string out = tmp.path() + "/out.map";
    struct Case {
        std::string args;
        int status;
    };
    // Status 1 goes with an unreadable input or a bad level list, status 2 with a missing argument
    // or a box of two numbers instead of four.
    const Case cases[] = {
        {out + " " + junk + " 1", 1},
        {out + " /usr/share/gmt-gshhg/binned_GSHHS_c.nc 0", 1},
        {out + " /usr/share/gmt-gshhg/binned_GSHHS_c.nc 1,x", 1},
        {out + " /usr/share/gmt-gshhg/binned_GSHHS_c.nc", 2},
        {"-b 1,2 " + out + " /usr/share/gmt-gshhg/binned_GSHHS_c.nc 1", 2},
    };
    for (const Case &c : cases) {
        const int r = std::system((tool + " " + c.args + " 2>/dev/null >/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(r)) << c.args;
        EXPECT_EQ(WEXITSTATUS(r), c.status) << c.args;
        // A refused run must leave neither the output nor its .tmp file behind.
        EXPECT_FALSE(have_file(out)) << c.args;
        EXPECT_FALSE(have_file(out + ".tmp")) << c.args;
    }
    // A box keeps only the segments that reach into it.
    ASSERT_EQ(std::system((tool + " -b 24,31,-88,-79 " + out + " /usr/share/gmt-gshhg/binned_GSHHS_c.nc 1 >/dev/null").c_str()), 0);
    const std::vector<LatLon> pts = read_points(out);
    // read_points returns nothing for a file it cannot open, and the loop below would then pass
    // without checking a point.
    ASSERT_FALSE(pts.empty());
    // Kept segments may run past the box, so the limits are the box widened by 10 degrees: 24 to
    // 31 becomes 14 to 41.
    for (const LatLon &p : pts) EXPECT_TRUE(p.lat > 14 && p.lat < 41 && p.lon > -98 && p.lon < -69) << p.lat << "," << p.lon;
}

}  // namespace
