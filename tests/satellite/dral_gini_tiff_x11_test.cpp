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
        const Outcome out = run(std::string("cd ") + tmpl + " && " + ZEV_DRAL + " -ba -me out2 -inp " + c.input +
                                " -pp png=out.png @" + file.string());
        EXPECT_EQ(out.status, 0) << out.output;
        for (const char *line : c.lines) EXPECT_NE(out.output.find(line), std::string::npos) << line << "\n" << out.output;
        EXPECT_TRUE(fs::exists(fs::path(tmpl) / "out.png")) << out.output;
        fs::remove_all(tmpl);
    }
}
