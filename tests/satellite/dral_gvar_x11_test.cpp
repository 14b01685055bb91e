// dral in batch on the real GOES-8 GVAR AREA image of the shared data,
// remapped through its GVAR navigation onto a Lambert domain and written
// as a PNG of the window.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "core/mess.h"
#include "graphics/img_tool.h"
#include "zevimg.h"

#include "run_command.h"

namespace fs = std::filesystem;

namespace {

TEST(DralGvar, RemapsTheImageOntoALambertDomain)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
    const fs::path area = fs::path(ZEV_SHARED_DATA) / "area" / "cmx3g8_wv_1998.260_0745_mcidas.ara";
    if (!fs::exists(area)) GTEST_SKIP() << "real GVAR AREA file not found: " << area;
    char tmpl[] = "/tmp/dral_gvar_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;

    const Outcome out = run("cd " + dir.string() + " && " + ZEV_DRAL +
                            " -ba -me out2 -inp area -pd \"lamb:25:-95:25:25,25,-80,101,71,0.5,0.5\""
                            " -pp png=gvar.png @" +
                            area.string());
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_NE(out.output.find("Image domain: sat:"), std::string::npos) << out.output;
    EXPECT_NE(out.output.find("Remapping image...\n"), std::string::npos) << out.output;
    EXPECT_NE(out.output.find("New domain: lamb:"), std::string::npos) << out.output;

    // The picture: the remapped image fills most of the window with many
    // values, where a lost navigation would leave it empty.
    IMG_report img;
    IMG_init(&img);
    MESS_set_writer([](M_type, const std::string &) {});
    ASSERT_EQ(IMG_read((dir / "gvar.png").c_str(), &img, 0), 1) << out.output;
    MESS_set_writer(nullptr);
    ASSERT_TRUE(img.data && img.width > 100 && img.height > 100);
    std::set<int> values;
    long black = 0, total = 0;
    for (int y = img.height / 4; y < 3 * img.height / 4; ++y)
        for (int x = img.width / 4; x < 3 * img.width / 4; ++x) {
            const IMG_color c = img.colors[img.data[y * img.bytes_line + x]];
            values.insert(img.data[y * img.bytes_line + x]);
            black += c.r == 0 && c.g == 0 && c.b == 0;
            ++total;
        }
    EXPECT_GE(values.size(), 3u);
    EXPECT_LT(black, total / 2);
    IMG_free(&img);
    fs::remove_all(dir);
}

}  // namespace
