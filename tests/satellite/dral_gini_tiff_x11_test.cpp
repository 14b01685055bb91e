// dral in batch on real GINI and GeoTIFF files of the shared data: the
// description, date and image domain lines, and a refused file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "run_command.h"

namespace fs = std::filesystem;

TEST(DralGiniTiff, PrintsDescriptionsAndDomains)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
    struct Case {
        const char *file;
        const char *input;
        const char *lines[3];
    };
    const Case cases[] = {
        {"gini/EAST-CONUS_8km_13.3_20050912_2240.gini", "awipz",
         {"Info: GOES 12 Infrared 13um\n", "Date: 2240Z 12 SEP 05\n", "Image domain: lamb:90.000:-95.000:25.000:25.000:"}},
        {"gini/derived/HI-REGIONAL_4km_IR_20050919_1315_plain.gini", "awip",
         {"Info: GOES 10 Infrared 11um\n", "Date: 1315Z 19 SEP 05\n", "Image domain: merc:"}},
        {"geotiff/derived/goes_band1_mercator_packbits.tif", "tiff",
         {"Processing image file: ", "compress 32773\n", "Image domain: merc:"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = fs::path(ZEV_SHARED_DATA) / c.file;
        if (!fs::exists(file)) GTEST_SKIP() << "shared data not found: " << file;
        char tmpl[] = "/tmp/dral_gini_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // The project's lookup files give the picture its colour table.
        const Outcome out = run(std::string("cd ") + tmpl + " && " + ZEV_DRAL + " -ba -me out2 -fp " ZEV_ETC_DIR
                                " -inp " + c.input + " -pp png=out.png @" + file.string());
        EXPECT_EQ(out.status, 0) << out.output;
        for (const char *line : c.lines) EXPECT_NE(out.output.find(line), std::string::npos) << line << "\n" << out.output;
        EXPECT_TRUE(fs::exists(fs::path(tmpl) / "out.png")) << out.output;
        fs::remove_all(tmpl);
    }
}

// The PackBits Mercator file cut to 18,303 of its 366,077 bytes: once drawn
// black with status 0, now refused as a single file that cannot be read.
TEST(DralGiniTiff, PackBitsFileCutShortIsRefused)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
    const fs::path file = fs::path(ZEV_SHARED_DATA) / "geotiff/derived/goes_band1_mercator_packbits.tif";
    if (!fs::exists(file)) GTEST_SKIP() << "shared data not found: " << file;
    char tmpl[] = "/tmp/dral_tiff_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path cut = fs::path(tmpl) / "cut.tif";
    fs::copy_file(file, cut);
    fs::resize_file(cut, 18303);
    const Outcome out = run(std::string("cd ") + tmpl + " && " + ZEV_DRAL + " -ba -me out2 -inp tiff -pp png=out.png @" +
                            cut.string());
    EXPECT_EQ(out.status, 10) << out.output;
    EXPECT_NE(out.output.find("SAT_read_TIFF: File too short for its image\n"), std::string::npos) << out.output;
    EXPECT_FALSE(fs::exists(fs::path(tmpl) / "out.png")) << out.output;
    fs::remove_all(tmpl);
}
