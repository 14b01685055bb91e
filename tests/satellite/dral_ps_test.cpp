// The satellite display written as grey PostScript (the default print
// output) by dral itself, on the bundled sample and on the real radar AREA
// file, both remapped to a Lambert domain and enhanced: the image samples
// hold the picture in the greys of the enhancement's colours (each sample
// the grey of the colour the colour output writes at the same place), and
// Ghostscript's grey rendering shows it with the coastlines drawn over it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/png.h"
#include "zevimg.h"
#include "../support/peer_tool.h"

namespace fs = std::filesystem;

namespace {

// The run folder of the build: lookup files, fonts and maps side by side.
const fs::path kRunDir = fs::path(ZEV_SAMPLE_DIR).parent_path() / "run";

std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The hexadecimal samples of the page's raster image, `width` digits each.
std::vector<std::string> image_samples(const std::string &ps, size_t width)
{
    std::vector<std::string> out;
    const size_t head = ps.find("{ currentfile picstr readhexstring pop }\n");
    if (head == std::string::npos) return out;
    size_t i = ps.find('\n', head + 42) + 1;
    const size_t end = ps.find("grestore\n", i);
    std::string hex;
    for (; i < end; ++i)
        if (ps[i] != '\n') hex += ps[i];
    for (size_t k = 0; k + width <= hex.size(); k += width) out.push_back(hex.substr(k, width));
    return out;
}

class DralPostScript : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        if (!fs::exists(kRunDir / "zev.clr") || !fs::exists(kRunDir / "cont.map"))
            GTEST_SKIP() << "run folder not made: " << kRunDir << " (scripts/make-run-dir.sh)";
        char tmpl[] = "/tmp/dral_ps_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // dral in batch on `area`, written as PostScript `name` (colour output
    // with `colour`); the file's text.
    std::string plot(const fs::path &area, const std::string &name, bool colour)
    {
        const std::string cmd = std::string(colour ? "PSCOLOR=1 " : "unset PSCOLOR; ") + ZEV_DRAL +
                                " -ba -me mess -fp " + kRunDir.string() + " -ip " + dir.string() +
                                " -pd lamb:25:-95:25:25,38,-96,101,71,0.5,0.5"
                                " -mf cont.map:yellow,country.map:yellow,lalo:10:white -cof ir.enh"
                                " -pp bar -inp area -de ps," +
                                (dir / name).string() + " @" + area.string() + " > /dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return read_file(dir / name);
    }

    // Grey samples against the colour samples of the same picture; the
    // number of distinct grey levels.
    size_t check_greys(const fs::path &area)
    {
        const std::vector<std::string> grey = image_samples(plot(area, "grey.ps", false), 2);
        const std::vector<std::string> colour = image_samples(plot(area, "colour.ps", true), 6);
        EXPECT_GT(grey.size(), 100000u);
        EXPECT_EQ(grey.size(), colour.size());
        std::map<std::string, size_t> levels;
        size_t wrong = 0;
        for (size_t i = 0; i < grey.size() && i < colour.size(); ++i) {
            ++levels[grey[i]];
            const int r = std::stoi(colour[i].substr(0, 2), nullptr, 16);
            const int g = std::stoi(colour[i].substr(2, 2), nullptr, 16);
            const int b = std::stoi(colour[i].substr(4, 2), nullptr, 16);
            const int expect = r == g && g == b ? r : static_cast<int>((0.9f * r + g + 0.8f * b) / 2.7f);
            if (std::abs(std::stoi(grey[i], nullptr, 16) - expect) > 1) ++wrong;
        }
        EXPECT_EQ(wrong, 0u) << "grey samples that are not the grey of the colour output";
        return levels.size();
    }

    // Ghostscript's grey rendering of grey.ps (36 dpi): grey value counts.
    std::map<int, size_t> rendered()
    {
        const fs::path png = dir / "grey.png";
        // gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r36 -sOutputFile=grey.png grey.ps
        const std::string cmd = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pnggray -r36 -sOutputFile=" +
                                png.string() + " " + (dir / "grey.ps").string() + " > /dev/null 2>&1";
        std::map<int, size_t> count;
        if (std::system(cmd.c_str()) != 0) return count;
        IMG_report img;
        IMG_init(&img);
        if (PNG_read(png.c_str(), &img, 0) == 1 && img.data && img.depth == 8) {
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x) {
                    const int v = img.data[static_cast<size_t>(y) * img.bytes_line + x];
                    ++count[img.colors ? static_cast<int>(img.colors[v].g * 255.0f + 0.5f) : v];
                }
        }
        IMG_free(&img);
        return count;
    }
};

bool have_gs() { return peer::tool("gs"); }

TEST_F(DralPostScript, SampleImageInGreys)
{
    const fs::path area = fs::path(ZEV_SAMPLE_DIR) / "goes_ir.area";
    if (!fs::exists(area)) GTEST_SKIP() << "sample not made (scripts/make-sample.sh)";
    // The enhancement gives the sample 12 classes (as many colours in colour output).
    EXPECT_GE(check_greys(area), 10u);
    if (!have_gs()) GTEST_SKIP() << "gs (ghostscript) not installed";
    const std::map<int, size_t> page = rendered();
    ASSERT_FALSE(page.empty()) << "Ghostscript wrote no page";
    size_t dark = 0, mid = 0;
    for (auto [v, n] : page) {
        if (v < 30) dark += n;
        else if (v < 230) mid += n;
    }
    // The image (mid greys) covers much of the page, and black map lines
    // and labels lie over it, but it is no black block.
    EXPECT_GT(mid, 20000u);
    EXPECT_GT(dark, 500u);
    EXPECT_LT(dark, mid / 4);
}

TEST_F(DralPostScript, RadarImageInGreys)
{
    const fs::path area = fs::path(ZEV_SHARED_DATA) / "area/derived/MDR_PS_from_pngarea.area";
    if (!fs::exists(area)) GTEST_SKIP() << "shared data not found: " << area;
    EXPECT_GT(check_greys(area), 4u);
}

}  // namespace
