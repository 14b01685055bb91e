// dral in batch on the real LRIT files of the shared data: two files in one
// run, each with its own size, navigation and date; a picture remapped
// onto a map; the 10-bit file refused.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/mess.h"
#include "zevimg.h"

#include "picture_centre.h"
#include "run_command.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDir = fs::path(ZEV_SHARED_DATA) / "lrit";
const fs::path kMtsat = kDir / "L-000-MSG2__-MTSAT1R_____-10_8_140E-000003___-200912210900-__";
const fs::path kMet7 = kDir / "L-000-MTP___-MET7________-00_7_057E-000005___-200912211200-__";
const fs::path kGoes11 = kDir / "L-000-MSG2__-GOES11______-10_7_135W-000003___-201002010600-__";
// The project's lookup files: the colour table a picture is drawn with.
const std::string kEtc = ZEV_ETC_DIR;

class DralLrit : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        char tmpl[] = "/tmp/dral_lrit_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
};

}  // namespace

TEST_F(DralLrit, TwoFilesInOneRun)
{
    if (!fs::exists(kMtsat) || !fs::exists(kMet7)) GTEST_SKIP() << "real LRIT files not found in " << kDir;
    const Outcome out = run("cd " + dir.string() + " && " + ZEV_DRAL + " -ba -me out2 -fp " + kEtc +
                            " -inp lrit -pp png=l.png @" + kMtsat.string() + " @" + kMet7.string());
    EXPECT_EQ(out.status, 0) << out.output;
    const size_t first = out.output.find("Processing image file: " + kMtsat.string() + "\n");
    const size_t second = out.output.find("Processing image file: " + kMet7.string() + "\n");
    ASSERT_NE(first, std::string::npos) << out.output;
    ASSERT_NE(second, std::string::npos) << out.output;
    ASSERT_LT(first, second);
    const std::string one = out.output.substr(first, second - first);
    const std::string two = out.output.substr(second);
    // Satellite projection 9 over 140E, 2752 x 464, then 57E, 5000 x 500
    // (the lines' 32-byte headers dropped), each centred on the earth
    // position of its middle.  PROJ for the middles' scan angles:
    //   echo "2000 862000" | proj -I -f %.4f +proj=geos +h=35785831
    //       +a=6378169 +b=6356583.8 +sweep=y +lon_0=140  -> 140.0182 7.8344
    //   echo "-1124.245 -560998.288" | proj ... +lon_0=57 -> 56.9899 -5.0843
    EXPECT_NE(one.find("Image domain: sat:e:0.000:140.000:421.610:1.000:,7.833,140.018,2752,464,0.0471,0.0471\n"),
              std::string::npos)
        << one;
    EXPECT_NE(one.find("Date: 0915Z 21 DEC 09\n"), std::string::npos) << one;
    EXPECT_NE(two.find("Image domain: sat:e:0.000:57.000:421.610:1.000:,-5.084,56.990,5000,500,0.0265,0.0265\n"),
              std::string::npos)
        << two;
    EXPECT_NE(two.find("Date: 1147Z 21 DEC 09\n"), std::string::npos) << two;
}

TEST_F(DralLrit, RemapsOntoAMap)
{
    if (!fs::exists(kMet7)) GTEST_SKIP() << "real LRIT file not found: " << kMet7;
    // East Africa and the Indian Ocean south of the equator, where the
    // Meteosat-7 segment lies.
    const Outcome out = run("cd " + dir.string() + " && " + ZEV_DRAL +
                            " -ba -me out2 -fp " + kEtc +
                            " -inp lrit -pd latlon:0:0,-5.5,38,400,220,0.05,0.05 -pp png=m.png @" + kMet7.string());
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_NE(out.output.find("Remapping image...\n"), std::string::npos) << out.output;
    const PictureCentre c = picture_centre((dir / "m.png").string());
    ASSERT_TRUE(c.read) << out.output;
    ASSERT_TRUE(c.width > 100 && c.height > 100);
    // The segment fills the map: many values, little black, where a centre
    // without an earth position left an empty picture.
    EXPECT_GE(c.values, 3u);
    EXPECT_LT(c.black, c.total / 4);
}

TEST_F(DralLrit, TenBitFileIsRefused)
{
    if (!fs::exists(kGoes11)) GTEST_SKIP() << "real LRIT file not found: " << kGoes11;
    const Outcome out = run("cd " + dir.string() + " && " + ZEV_DRAL + " -ba -me mess -fp " + kEtc +
                            " -inp lrit -pp png=g.png @" + kGoes11.string());
    EXPECT_EQ(out.status, 10) << out.output;
    EXPECT_NE(out.output.find("LRIT_read: 10 bits per pixel not decoded\n"), std::string::npos) << out.output;
    EXPECT_FALSE(fs::exists(dir / "g.png"));
}
