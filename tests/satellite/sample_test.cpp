// The bundled sample images: the files of the build's sample folder (or,
// when they are missing or older than the generator, the generator run
// into a temporary folder) read back through the satellite reader and navigation, and the
// scene checked where it is meant to be clear: land over Kansas, sea over
// the Gulf of Mexico, space beyond the limb, cold storm tops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "satellite/sat_read.h"
#include "satellite/sat_tool.h"
#include "satellite/sat_tran.h"
#include "zevimg.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1000, kHeight = 800;
constexpr char kFrames[3][20] = {"2406151730_ir.img", "2406151800_ir.img", "2406151830_ir.img"};

std::string read_bytes(const fs::path &p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

class SampleTest : public ::testing::Test {
protected:
    // The samples scripts/make-sample.sh made in the build folder, else a
    // run of the generator of its own.
    static void SetUpTestSuite()
    {
        const fs::path map = fs::path(ZEV_MAP_DATA) / "cont.map";
        if (!fs::exists(map)) return;
        char tmpl[] = "/tmp/zev_sample_XXXXXX";
        if (!mkdtemp(tmpl)) return;
        tmp_ = tmpl;
        const fs::path gen = fs::path(ZEV_TOOLS_DIR) / "make_goes_sample", built = ZEV_SAMPLE_DIR;
        std::error_code ec;
        if (fs::exists(built / "sat" / kFrames[2]) &&
            fs::last_write_time(built / "goes_ir.area", ec) >= fs::last_write_time(gen, ec) &&
            fs::last_write_time(built / "goes_ir.area", ec) >= fs::last_write_time(map, ec)) {
            dir_ = built;
            status_ = 0;
            return;
        }
        dir_ = tmp_ / "sample";
        const std::string cmd = gen.string() + " " + map.string() + " " + dir_.string() + " >/dev/null 2>&1";
        status_ = std::system(cmd.c_str());
    }
    static void TearDownTestSuite()
    {
        if (!tmp_.empty()) fs::remove_all(tmp_);
    }

    void SetUp() override
    {
        if (tmp_.empty()) GTEST_SKIP() << "map outlines not made (scripts/make-maps.sh): " << ZEV_MAP_DATA;
        ASSERT_EQ(status_, 0) << "make_goes_sample failed";
        MESS_set_writer([](M_type, const std::string &) {});
        FLAG_set(14, 51);
        RES_put("output", "");
        SAT_set_bit_shift(0);
        AREA_reset();
    }
    void TearDown() override
    {
        std::free(image_.data);
        image_ = IMG_report{};
        AREA_reset();
        MESS_set_writer(nullptr);
    }

    void read(const fs::path &p)
    {
        std::free(image_.data);
        image_ = IMG_report{};
        ASSERT_EQ(SAT_read_file(p.c_str(), &image_), 1) << p;
    }

    // Image pixel (0-based row and column) of an earth point; false when
    // the point is not in the picture.
    static bool pixel_of(float lat, float lon, int *row, int *col)
    {
        float lin = 0, ele = 0, r = 0, c = 0;
        if (AREA_tran(2, &lat, &lon, &lin, &ele) != 0 || lin == MISSING_F) return false;
        AREA_line_elem(2, lin, ele, &r, &c);
        *row = static_cast<int>(std::lround(r)) - 1;
        *col = static_cast<int>(std::lround(c)) - 1;
        return *row >= 0 && *row < kHeight && *col >= 0 && *col < kWidth;
    }

    // Temperatures (degrees C) of the pixels within `half` degrees of a point.
    std::vector<float> temps_around(float lat, float lon, float half) const
    {
        std::vector<float> t;
        for (float a = lat - half; a <= lat + half; a += 0.1f)
            for (float o = lon - half; o <= lon + half; o += 0.1f) {
                int r, c;
                if (pixel_of(a, o, &r, &c)) t.push_back(SAT_ind_ir(image_.data[r * kWidth + c]));
            }
        return t;
    }

    static fs::path dir_;  // the sample folder
    static fs::path tmp_;  // a temporary folder of the test's own
    static int status_;
    IMG_report image_{};
};

fs::path SampleTest::dir_;
fs::path SampleTest::tmp_;
int SampleTest::status_ = -1;

}  // namespace

TEST_F(SampleTest, SingleImageIsAGoesInfraredArea)
{
    read(dir_ / "goes_ir.area");
    EXPECT_EQ(image_.source, 51);
    EXPECT_EQ(image_.width, kWidth);
    EXPECT_EQ(image_.height, kHeight);
    EXPECT_EQ(image_.depth, 8);
    EXPECT_FLOAT_EQ(image_.xres, 8);
    EXPECT_FLOAT_EQ(image_.yres, 8);
    EXPECT_FLOAT_EQ(image_.xoff, 2600);
    EXPECT_FLOAT_EQ(image_.yoff, 700);
    EXPECT_EQ(image_.date.year, 2024);
    EXPECT_EQ(image_.date.month, 6);
    EXPECT_EQ(image_.date.day, 15);
    EXPECT_EQ(image_.date.hour, 18);
    EXPECT_EQ(image_.date.min, 0);
    EXPECT_STREQ(image_.info, "GOES IR 10.7 UM SAMPLE");
    // The directory is big-endian: the reader took it as the swapped or the
    // native form, whichever the host makes it; either way word 1 is 4.
    const std::string bytes = read_bytes(dir_ / "goes_ir.area");
    ASSERT_EQ(bytes.size(), 256u + 512u + kWidth * kHeight);
    EXPECT_EQ(bytes.substr(4, 4), std::string("\0\0\0\4", 4));
    EXPECT_EQ(bytes.substr(256, 4), "GOES");
}

TEST_F(SampleTest, NavigationSeesNorthAmericaFrom75West)
{
    read(dir_ / "goes_ir.area");
    float lat = 0, lon = 0, lin = 0, ele = 0;
    ASSERT_EQ(AREA_tran(3, &lat, &lon, &lin, &ele), 0);
    EXPECT_NEAR(lat, 0.0f, 0.01f);
    EXPECT_NEAR(lon, -75.0f, 0.01f);

    // Pixels across the picture: {row, col, lat range, lon range}.
    struct Case {
        int row, col;
        float lat0, lat1, lon0, lon1;
    };
    const Case cases[] = {
        {400, 500, 26, 30, -86, -76},      // Florida and the Bahamas
        {280, 330, 36, 40, -100, -92},     // the central Plains
        {799, 0, -1, 4, -120, -110},       // lower left: the eastern Pacific
        {799, 999, -1, 4, -58, -46},       // lower right: off Brazil
        {100, 500, 55, 62, -92, -80},      // Hudson Bay
    };
    for (const Case &c : cases) {
        float l = 0, e = 0;
        AREA_line_elem(1, static_cast<float>(c.row + 1), static_cast<float>(c.col + 1), &l, &e);
        ASSERT_EQ(AREA_tran(1, &lat, &lon, &l, &e), 0) << c.row << "," << c.col;
        EXPECT_TRUE(lat >= c.lat0 && lat <= c.lat1 && lon >= c.lon0 && lon <= c.lon1)
            << c.row << "," << c.col << ": " << lat << "," << lon;
        int r, k;
        ASSERT_TRUE(pixel_of(lat, lon, &r, &k));
        EXPECT_NEAR(r, c.row, 1);
        EXPECT_NEAR(k, c.col, 1);
    }
    // The upper corners look past the limb: no earth, the coldest count.
    for (int col : {0, kWidth - 1}) {
        AREA_line_elem(1, 1, static_cast<float>(col + 1), &lin, &ele);
        EXPECT_EQ(AREA_tran(1, &lat, &lon, &lin, &ele), -1);
        EXPECT_EQ(image_.data[col], 255);
    }
}

TEST_F(SampleTest, ClearLandIsWarmerThanClearSea)
{
    read(dir_ / "goes_ir.area");
    const std::vector<float> kansas = temps_around(38.5f, -98.0f, 0.7f);
    const std::vector<float> gulf = temps_around(25.0f, -90.0f, 0.7f);
    ASSERT_GT(kansas.size(), 50u);
    ASSERT_GT(gulf.size(), 50u);
    for (float t : kansas) EXPECT_TRUE(t >= 22.0f && t <= 36.0f) << "Kansas " << t;
    for (float t : gulf) EXPECT_TRUE(t >= 18.0f && t <= 28.0f) << "Gulf " << t;
    double land = 0, sea = 0;
    for (float t : kansas) land += t;
    for (float t : gulf) sea += t;
    EXPECT_GT(land / kansas.size(), sea / gulf.size() + 2.0);
}

TEST_F(SampleTest, StormTopsAreColdAndSpaceIsColdest)
{
    read(dir_ / "goes_ir.area");
    // Coldest earth pixel: a convective top near 210 to 220 K.
    float coldest = 100, warmest = -100;
    long cold_pixels = 0;
    for (int r = 0; r < kHeight; ++r)
        for (int c = 0; c < kWidth; ++c) {
            float lin, ele, lat, lon;
            AREA_line_elem(1, static_cast<float>(r + 1), static_cast<float>(c + 1), &lin, &ele);
            if (r % 4 || c % 4) continue;
            int v = image_.data[r * kWidth + c];
            if (AREA_tran(1, &lat, &lon, &lin, &ele) != 0) {
                EXPECT_EQ(v, 255) << r << "," << c;
                continue;
            }
            float t = SAT_ind_ir(v);
            coldest = std::min(coldest, t);
            warmest = std::max(warmest, t);
            cold_pixels += t < -40.0f;
        }
    EXPECT_GE(coldest, 205.0f - 273.15f);
    EXPECT_LE(coldest, 222.0f - 273.15f);
    EXPECT_GT(cold_pixels, 200);       // a few storms, not one pixel
    EXPECT_LT(cold_pixels, 50000 / 16 * 4);
    EXPECT_GE(warmest, 30.0f);
    EXPECT_LE(warmest, 40.0f);
}

TEST_F(SampleTest, SequenceLoopsHalfHourlyWithMovingClouds)
{
    const fs::path seq = dir_ / "sat";
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(seq)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, std::vector<std::string>(std::begin(kFrames), std::end(kFrames)));

    std::vector<std::string> pixels;
    const int minutes[3] = {30, 0, 30};
    const int hours[3] = {17, 18, 18};
    for (int f = 0; f < 3; ++f) {
        read(seq / kFrames[f]);
        EXPECT_EQ(image_.date.hour, hours[f]);
        EXPECT_EQ(image_.date.min, minutes[f]);
        float lat = 0, lon = 0, lin = 0, ele = 0;
        AREA_tran(3, &lat, &lon, &lin, &ele);
        EXPECT_NEAR(lon, -75.0f, 0.01f) << kFrames[f];
        pixels.emplace_back(reinterpret_cast<const char *>(image_.data), kWidth * kHeight);
    }
    // The middle frame is the single image.
    EXPECT_EQ(read_bytes(seq / kFrames[1]), read_bytes(dir_ / "goes_ir.area"));
    // Clouds move a little: the frames differ, but not everywhere.
    for (int f = 1; f < 3; ++f) {
        long changed = 0;
        for (size_t k = 0; k < pixels[f].size(); ++k) changed += pixels[f][k] != pixels[f - 1][k];
        EXPECT_GT(changed, kWidth * kHeight / 50) << kFrames[f];
        EXPECT_LT(changed, kWidth * kHeight / 2) << kFrames[f];
    }
}

TEST_F(SampleTest, MissingMapFileIsReported)
{
    const std::string cmd = std::string(ZEV_TOOLS_DIR) + "/make_goes_sample " + (tmp_ / "none.map").string() + " " +
                            (tmp_ / "out").string() + " 2>" + (tmp_ / "err.txt").string();
    EXPECT_NE(std::system(cmd.c_str()), 0);
    EXPECT_EQ(read_bytes(tmp_ / "err.txt"),
              "make_goes_sample: Unable to open map file " + (tmp_ / "none.map").string() + "\n");
    EXPECT_FALSE(fs::exists(tmp_ / "out"));
}
