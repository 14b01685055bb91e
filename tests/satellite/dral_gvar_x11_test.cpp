// dral in batch on the real GOES-8 GVAR AREA image of the shared data,
// remapped through its GVAR navigation onto a Lambert domain and written
// as a PNG of the window.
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

TEST(DralGvar, RemapsTheImageOntoALambertDomain)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
    const fs::path area = fs::path(ZEV_SHARED_DATA) / "area" / "cmx3g8_wv_1998.260_0745_mcidas.ara";
    if (!fs::exists(area)) GTEST_SKIP() << "real GVAR AREA file not found: " << area;
    char tmpl[] = "/tmp/dral_gvar_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;

    // The project's lookup files give the picture its colour table.
    const Outcome out = run("cd " + dir.string() + " && " + ZEV_DRAL +
                            " -ba -me out2 -fp " ZEV_ETC_DIR " -inp area -pd \"lamb:25:-95:25:25,25,-80,101,71,0.5,0.5\""
                            " -pp png=gvar.png @" +
                            area.string());
    EXPECT_EQ(out.status, 0) << out.output;
    EXPECT_NE(out.output.find("Image domain: sat:"), std::string::npos) << out.output;
    EXPECT_NE(out.output.find("Remapping image...\n"), std::string::npos) << out.output;
    EXPECT_NE(out.output.find("New domain: lamb:"), std::string::npos) << out.output;

    // The picture: the remapped image fills most of the window with many
    // values, where a lost navigation would leave it empty.
    const PictureCentre c = picture_centre((dir / "gvar.png").string());
    ASSERT_TRUE(c.read) << out.output;
    ASSERT_TRUE(c.width > 100 && c.height > 100);
    EXPECT_GE(c.values, 3u);
    EXPECT_LT(c.black, c.total / 2);
    fs::remove_all(dir);
}

}  // namespace
