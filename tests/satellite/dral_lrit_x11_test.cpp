// dral in batch on the real LRIT files of the shared data: two files in one
// run, each with its own size, navigation and date.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "run_command.h"

namespace fs = std::filesystem;

TEST(DralLrit, TwoFilesInOneRun)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
    const fs::path dir = fs::path(ZEV_SHARED_DATA) / "lrit";
    const fs::path mtsat = dir / "L-000-MSG2__-MTSAT1R_____-10_8_140E-000003___-200912210900-__";
    const fs::path met7 = dir / "L-000-MTP___-MET7________-00_7_057E-000005___-200912211200-__";
    if (!fs::exists(mtsat) || !fs::exists(met7)) GTEST_SKIP() << "real LRIT files not found in " << dir;
    char tmpl[] = "/tmp/dral_lrit_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);

    const Outcome out = run(std::string("cd ") + tmpl + " && " + ZEV_DRAL + " -ba -me out2 -inp lrit -pp png=l.png @" +
                            mtsat.string() + " @" + met7.string());
    EXPECT_EQ(out.status, 0) << out.output;
    const size_t first = out.output.find("Processing image file: " + mtsat.string() + "\n");
    const size_t second = out.output.find("Processing image file: " + met7.string() + "\n");
    ASSERT_NE(first, std::string::npos) << out.output;
    ASSERT_NE(second, std::string::npos) << out.output;
    ASSERT_LT(first, second);
    const std::string one = out.output.substr(first, second - first);
    const std::string two = out.output.substr(second);
    // Satellite projection 9 over 140E, 2752 x 464; then 57E, 5032 x 500.
    EXPECT_NE(one.find("Image domain: sat:e:0.000:140.000:421.610:1.000:"), std::string::npos) << one;
    EXPECT_NE(one.find(",2752,464,0.0471,0.0471\n"), std::string::npos) << one;
    EXPECT_NE(one.find("Date: 0915Z 21 DEC 09\n"), std::string::npos) << one;
    EXPECT_NE(two.find("Image domain: sat:e:0.000:57.000:421.610:1.000:"), std::string::npos) << two;
    EXPECT_NE(two.find(",5032,500,0.0265,0.0265\n"), std::string::npos) << two;
    EXPECT_NE(two.find("Date: 1147Z 21 DEC 09\n"), std::string::npos) << two;
    fs::remove_all(tmpl);
}
