// The whole satellite display run as a user runs it: dral in batch on the
// bundled sample (AREA file with GOES navigation), remapped to a Lambert
// domain, enhanced, with coastlines, borders, latitude/longitude lines,
// labels and the colour bar, written as a PNG of the window; and the
// three-frame sample sequence written one GIF per frame.  The pictures are
// read back and looked at: the parts are there, and the coastlines lie on
// the coasts of the image.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/mess.h"
#include "core/region.h"
#include "maps/maptran.h"
#include "graphics/gif.h"
#include "graphics/img_tool.h"
#include "graphics/png.h"
#include "zevimg.h"

#include "run_command.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 800, kHeight = 600;
constexpr char kDomain[] = "lamb:25:-95:25:25,38,-96,101,71,0.5,0.5";

// An image file as RGB triplets, row by row from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::array<int, 3>> px;
    const std::array<int, 3> &at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

bool load(const fs::path &file, Picture *pic)
{
    IMG_report img;
    IMG_init(&img);
    const bool ok = IMG_read(file.c_str(), &img, 0) == 1 && img.data && img.colors && img.depth == 8;
    if (ok) {
        pic->width = img.width;
        pic->height = img.height;
        pic->px.resize(static_cast<size_t>(img.width) * img.height);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const IMG_color c = img.colors[img.data[y * img.bytes_line + x]];
                pic->px[static_cast<size_t>(y) * img.width + x] = {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f),
                                                                   int(c.b * 255 + 0.5f)};
            }
    }
    IMG_free(&img);
    return ok;
}

// Runs `cmd` through the shell in a process group of its own, as run()
// does, but bounded: when it has not ended within `limit` seconds the test
// fails and the group is killed, so that a run that hangs cannot hang the
// test.  The status is -1 then.
Outcome run_bounded(const std::string &cmd, int limit)
{
    Outcome r;
    int p[2];
    if (pipe(p) != 0) {
        ADD_FAILURE() << "no pipe";
        return r;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "no fork";
        close(p[0]);
        close(p[1]);
        return r;
    }
    if (pid == 0) {
        setpgid(0, 0);
        dup2(p[1], 1);
        dup2(p[1], 2);
        close(p[0]);
        close(p[1]);
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    setpgid(pid, pid);
    close(p[1]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    bool ended = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd pf = {p[0], POLLIN, 0};
        const int n = poll(&pf, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (n < 0 && errno != EINTR) break;
        if (n <= 0) continue;
        char buf[4096];
        const ssize_t got = read(p[0], buf, sizeof buf);
        if (got > 0) {
            r.output.append(buf, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ended = true;
            break;
        }
    }
    close(p[0]);
    if (!ended) {
        ADD_FAILURE() << "no end within " << limit << " s: " << cmd << "\n" << r.output;
        kill(-pid, SIGKILL);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (ended) r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

bool is_yellow(const std::array<int, 3> &c) { return c[0] > 200 && c[1] > 200 && c[2] < 80; }
bool is_white(const std::array<int, 3> &c) { return c[0] > 240 && c[1] > 240 && c[2] > 240; }
// The image's own clear-sky pixels: greys of the enhancement.
bool is_grey(const std::array<int, 3> &c) { return c[0] == c[1] && c[1] == c[2] && c[0] > 0 && c[0] < 240; }

class DralSample : public ::testing::Test {
protected:
    static inline fs::path dir_;
    static inline std::string skip_;
    static inline Outcome png_run_;
    static inline Picture png_;

    // The run folder a user's "file_path" names: the project's lookup files,
    // the stroke fonts and the map outlines side by side.
    static bool make_file_path(const fs::path &fp)
    {
        std::error_code ec;
        fs::create_directories(fp, ec);
        for (const char *src : {ZEV_ETC_DIR, ZEV_FONT_DIR, ZEV_MAP_DATA})
            for (auto &e : fs::directory_iterator(src, ec))
                fs::create_symlink(e.path(), fp / e.path().filename(), ec);
        return fs::exists(fp / "zev.clr") && fs::exists(fp / "ir.enh") && fs::exists(fp / "modern.fnt") &&
               fs::exists(fp / "cont.map");
    }

    // The command of a run with the enhancement `cof` (none when empty).
    static std::string dral(const std::string &args, const std::string &cof = "ir.enh")
    {
        return std::string(ZEV_DRAL) + " -ba -me mess -fp " + (dir_ / "fp").string() + " -ip " +
               (dir_ / "out").string() + " -pd " + kDomain + " -mf cont.map:yellow,country.map:yellow,lalo:10:white" +
               (cof.empty() ? "" : " -cof " + cof) + " -ge 800x600 " + args;
    }

    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY")) {
            skip_ = "no X server (DISPLAY unset)";
            return;
        }
        const fs::path area = fs::path(ZEV_SAMPLE_DIR) / "goes_ir.area";
        if (!fs::exists(area) || !fs::exists(fs::path(ZEV_MAP_DATA) / "cont.map")) {
            skip_ = "sample or map outlines not made (scripts/make-maps.sh, scripts/make-sample.sh)";
            return;
        }
        char tmpl[] = "/tmp/dral_sample_XXXXXX";
        if (!mkdtemp(tmpl)) {
            skip_ = "no temporary folder";
            return;
        }
        dir_ = tmpl;
        fs::create_directories(dir_ / "out");
        if (!make_file_path(dir_ / "fp")) {
            skip_ = "lookup files, fonts or maps missing for the run folder";
            return;
        }
        png_run_ = run(dral("-inp area -pp bar,png=goes_ir.png -la lr:GOES_IR_remap @" + area.string()));
        load(dir_ / "out" / "goes_ir.png", &png_);
    }
    static void TearDownTestSuite()
    {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    void SetUp() override
    {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        MESS_set_writer([](M_type, const std::string &) {});
    }
    void TearDown() override { MESS_set_writer(nullptr); }

    // The box of the remapped image: rows and columns where most pixels are
    // the image's own.
    struct Box {
        int x0, x1, y0, y1;
    };
    static Box image_box(const Picture &p)
    {
        Box b{p.width, -1, p.height, -1};
        for (int y = 0; y < p.height; ++y) {
            int n = 0;
            for (int x = 0; x < p.width; ++x) n += !is_white(p.at(x, y)) && p.at(x, y) != std::array<int, 3>{0, 0, 0};
            if (n > p.width / 2) {
                b.y0 = std::min(b.y0, y);
                b.y1 = std::max(b.y1, y);
            }
        }
        for (int x = 0; x < p.width; ++x) {
            int n = 0;
            for (int y = 0; y < p.height; ++y) n += !is_white(p.at(x, y)) && p.at(x, y) != std::array<int, 3>{0, 0, 0};
            if (n > p.height / 2) {
                b.x0 = std::min(b.x0, x);
                b.x1 = std::max(b.x1, x);
            }
        }
        return b;
    }

    // Window pixel of a latitude/longitude in the image box: the plot
    // domain's grid (row 0 at the top) spans the box.
    static std::pair<double, double> pixel_of(const Box &b, float lat, float lon)
    {
        Domain dom;
        DOM_init(&dom);
        DOM_decode(kDomain, &dom);
        MAP_domain(&dom);
        float x = 0, y = 0, gx = 0, gy = 0;
        MAP_tran(lat, lon, &x, &y);
        MAP_grid_untran(x, y, &gx, &gy);
        return {b.x0 + gx / (dom.nx - 1) * (b.x1 - b.x0), b.y0 + gy / (dom.ny - 1) * (b.y1 - b.y0)};
    }
};

TEST_F(DralSample, WritesThePictureAndSaysWhere)
{
    EXPECT_EQ(png_run_.status, 0) << png_run_.output;
    const std::string want = "Wrote PNG file: " + (dir_ / "out" / "goes_ir.png").string() + "\n";
    EXPECT_NE(png_run_.output.find(want), std::string::npos) << png_run_.output;
    ASSERT_EQ(png_.width, kWidth);
    ASSERT_EQ(png_.height, kHeight);
}

TEST_F(DralSample, ShowsImageOutlinesGraticuleColourBarAndLabels)
{
    ASSERT_EQ(png_.width, kWidth) << png_run_.output;
    const Box b = image_box(png_);
    // The image fills the middle of the window, with room for the labels
    // above and the colour bar below.
    EXPECT_GT(b.x1 - b.x0, kWidth * 9 / 10);
    EXPECT_GT(b.y1 - b.y0, kHeight * 8 / 10);
    EXPECT_GT(b.y0, 10);
    EXPECT_LT(b.y1, kHeight - 10);

    int grey = 0, yellow = 0, white = 0, colour = 0;
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x) {
            const auto &c = png_.at(x, y);
            grey += is_grey(c);
            yellow += is_yellow(c);
            white += is_white(c);
            colour += !is_grey(c) && !is_yellow(c) && !is_white(c) && c != std::array<int, 3>{0, 0, 0};
        }
    const int area = (b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1);
    EXPECT_GT(grey, area * 6 / 10) << "the clear-sky image";
    EXPECT_GT(colour, area / 50) << "the enhanced cold cloud tops";
    EXPECT_GT(yellow, 3000) << "coastlines and borders";
    EXPECT_GT(white, 1500) << "latitude/longitude lines";

    // The colour bar below the image: greys and the enhancement's colours.
    std::set<std::array<int, 3>> bar;
    for (int y = b.y1 + 2; y < kHeight; ++y)
        for (int x = 0; x < kWidth / 2; ++x) bar.insert(png_.at(x, y));
    EXPECT_GE(bar.size(), 12u);

    // Labels: the upper left and upper right above the image, the lower
    // right one requested below it.
    auto white_in = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += is_white(png_.at(x, y));
        return n;
    };
    EXPECT_GT(white_in(0, kWidth / 3, 0, b.y0), 50);
    EXPECT_GT(white_in(kWidth * 2 / 3, kWidth, 0, b.y0), 50);
    EXPECT_GT(white_in(kWidth * 2 / 3, kWidth, b.y1 + 2, kHeight), 50);
}

TEST_F(DralSample, CoastlinesLieOnTheImagesCoasts)
{
    ASSERT_EQ(png_.width, kWidth) << png_run_.output;
    const Box b = image_box(png_);
    // Walks from a point on land to one at sea across a clear-sky coast:
    // the outline is crossed on the way, and the image changes from the
    // land's grey to the sea's right there.  An image shifted against the
    // outlines by a few pixels shows the same grey on both sides.
    const struct {
        const char *coast;
        float lat0, lon0, lat1, lon1;
    } crossings[] = {
        {"Florida, Gulf side", 29.0f, -82.3f, 29.0f, -83.6f},
        {"Northern California", 39.5f, -123.2f, 39.5f, -124.4f},
        {"California", 35.0f, -120.0f, 35.0f, -121.8f},
        {"Oregon", 44.0f, -123.3f, 44.0f, -125.0f},
        {"Baja California", 30.0f, -115.5f, 30.0f, -116.9f},
        {"Louisiana", 31.0f, -89.0f, 29.0f, -89.0f},
        {"Carolinas", 33.3f, -80.3f, 32.3f, -78.8f},
    };
    for (const auto &c : crossings) {
        const auto [xa, ya] = pixel_of(b, c.lat0, c.lon0);
        const auto [xb, yb] = pixel_of(b, c.lat1, c.lon1);
        const int steps = static_cast<int>(std::hypot(xb - xa, yb - ya));
        // Each step also looks one pixel down and right, so that a thin
        // diagonal outline cannot slip between two steps.
        std::vector<std::array<int, 3>> line;
        std::vector<bool> outline;
        for (int i = 0; i <= steps; ++i) {
            const double t = steps ? double(i) / steps : 0.0;
            const int x = int(std::lround(xa + t * (xb - xa))), y = int(std::lround(ya + t * (yb - ya)));
            line.push_back(png_.at(x, y));
            outline.push_back(is_yellow(png_.at(x, y)) || is_yellow(png_.at(x + 1, y)) || is_yellow(png_.at(x, y + 1)));
        }
        int first = -1, last = -1;
        for (int i = 0; i < int(line.size()); ++i)
            if (outline[i]) {
                if (first < 0) first = i;
                last = i;
                if (i + 1 < int(line.size()) && !outline[i + 1]) break;
            }
        if (first < 5 || last + 5 >= int(line.size())) {
            ADD_FAILURE() << c.coast << ": no outline crossed between land and sea";
            continue;
        }
        auto mean = [&](int from, int to) {
            double sum = 0;
            int n = 0;
            for (int i = std::max(0, from); i <= std::min(int(line.size()) - 1, to); ++i)
                if (is_grey(line[i])) {
                    sum += line[i][0];
                    ++n;
                }
            return n ? sum / n : -1.0;
        };
        // The ends of the walk: the land's grey and the sea's.  A June
        // afternoon: the sea is cooler, a lighter grey, than the land.
        const double land = mean(0, 2), sea = mean(int(line.size()) - 3, int(line.size()) - 1);
        ASSERT_GE(land, 0.0) << c.coast;
        EXPECT_GE(sea - land, 8.0) << c.coast;
        // Where the image turns from land to sea: after the last grey on the
        // land's side of the middle.  An image pixel near the western limb
        // covers two or three window pixels, and a coast pixel is a blend of
        // land and sea: the turn may lie up to 3 pixels from the outline.
        const double middle = (land + sea) / 2;
        int step = 0;
        for (int i = 0; i < int(line.size()); ++i)
            if (is_grey(line[i]) && line[i][0] < middle) step = i + 1;
        EXPECT_GE(step, first - 3) << c.coast << ": the image's coast lies inland of the outline";
        EXPECT_LE(step, last + 3) << c.coast << ": the image's coast lies seaward of the outline";
    }
}

TEST_F(DralSample, TheSequenceWritesOneFilePerFrame)
{
    const fs::path sat = fs::path(ZEV_SAMPLE_DIR) / "sat";
    if (!fs::exists(sat / "2406151730_ir.img")) GTEST_SKIP() << "sample sequence not made";
    const Outcome r = run(dral("-sp " + sat.string() + " -if ir -nh 1,:30 -pp gif=loop%i.gif 2406151730"));
    EXPECT_EQ(r.status, 0) << r.output;
    Picture frames[3];
    for (int i = 0; i < 3; ++i) {
        const fs::path file = dir_ / "out" / ("loop0" + std::to_string(i) + ".gif");
        EXPECT_NE(r.output.find("Wrote GIF file: " + file.string() + "\n"), std::string::npos) << r.output;
        ASSERT_TRUE(load(file, &frames[i])) << file;
        EXPECT_EQ(frames[i].width, kWidth);
        EXPECT_EQ(frames[i].height, kHeight);
    }
    // The clouds move between the frames.
    EXPECT_NE(frames[0].px, frames[1].px);
    EXPECT_NE(frames[1].px, frames[2].px);
    // Every frame carries the graticule's labels: the white of the latitude
    // labels along the left edge of the first frame is there in the others.
    const Box b = image_box(frames[0]);
    std::vector<std::pair<int, int>> white;
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0 + 1; x <= b.x0 + 40; ++x)
            if (is_white(frames[0].at(x, y))) white.emplace_back(x, y);
    ASSERT_GT(white.size(), 60u) << "latitude labels in the first frame";
    for (int i = 1; i < 3; ++i) {
        size_t same = 0;
        for (const auto &[x, y] : white) same += is_white(frames[i].at(x, y));
        EXPECT_GE(same, white.size() * 9 / 10) << "frame " << i;
    }
}

// A mistyped enhancement file (-cof nosuch.enh) is said, the image is
// drawn as without -cof, and the run ends with status 1: for one picture
// and for every frame of the sequence.  Before, each picture was black
// where the image lies, with an empty bar, and the status was 0.
TEST_F(DralSample, UnreadableEnhancementFileDrawsTheImageAndFails)
{
    const fs::path area = fs::path(ZEV_SAMPLE_DIR) / "goes_ir.area";
    const std::string said = "SAT_color_setup: Unable to read enhancement file: " + (dir_ / "fp" / "nosuch.enh").string() +
                             "\nSAT_color_setup: The image is drawn without an enhancement\n";
    const Outcome plain = run(dral("-inp area -pp bar,png=plain.png @" + area.string(), ""));
    const Outcome bad = run(dral("-inp area -pp bar,png=nosuch.png @" + area.string(), "nosuch.enh"));
    EXPECT_EQ(plain.status, 0) << plain.output;
    EXPECT_EQ(bad.status, 1) << bad.output;
    EXPECT_NE(bad.output.find(said), std::string::npos) << bad.output;
    Picture without, with_bad;
    ASSERT_TRUE(load(dir_ / "out" / "plain.png", &without));
    ASSERT_TRUE(load(dir_ / "out" / "nosuch.png", &with_bad)) << bad.output;
    // The image fills the window as the enhanced one does, hardly a pixel
    // of it black, and the bar holds the 16 colours.
    const Box b = image_box(with_bad);
    ASSERT_GT(b.x1 - b.x0, kWidth * 9 / 10);
    ASSERT_GT(b.y1 - b.y0, kHeight * 8 / 10);
    int black = 0;
    for (int y = b.y0; y <= b.y1; ++y)
        for (int x = b.x0; x <= b.x1; ++x) black += with_bad.at(x, y) == std::array<int, 3>{0, 0, 0};
    EXPECT_LT(black, (b.x1 - b.x0) * (b.y1 - b.y0) / 100);
    std::set<std::array<int, 3>> bar;
    for (int y = b.y1 + 2; y < kHeight; ++y)
        for (int x = 0; x < kWidth / 2; ++x) bar.insert(with_bad.at(x, y));
    EXPECT_GE(bar.size(), 16u);
    EXPECT_EQ(with_bad.px, without.px);

    const fs::path sat = fs::path(ZEV_SAMPLE_DIR) / "sat";
    if (!fs::exists(sat / "2406151730_ir.img")) GTEST_SKIP() << "sample sequence not made";
    const Outcome loop =
        run(dral("-sp " + sat.string() + " -if ir -nh 1,:30 -pp gif=bad%i.gif 2406151730", "nosuch.enh"));
    EXPECT_EQ(loop.status, 1) << loop.output;
    for (int i = 0; i < 3; ++i) {
        Picture frame;
        ASSERT_TRUE(load(dir_ / "out" / ("bad0" + std::to_string(i) + ".gif"), &frame)) << loop.output;
        const Box f = image_box(frame);
        EXPECT_GT(f.x1 - f.x0, kWidth * 9 / 10) << "frame " << i;
        EXPECT_GT(f.y1 - f.y0, kHeight * 8 / 10) << "frame " << i;
    }
}

// -cof naming what is no enhancement file: a FIFO without a writer and
// /dev/zero (each hung the run), a folder, an empty file, a file none of
// whose entries names a colour, an ir.enh cut before its first entry and
// followed by a word of control characters, a PNG file.  Each run ends
// within its bound with status 1, says the file and why, and draws the
// image as without -cof; nosuch.enh is so too, and ir.enh draws as it
// does at status 0.  Before, the folder and the files drew the image black
// with an empty bar at status 0, without a word.
TEST_F(DralSample, CofNamingWhatIsNoEnhancementFileDrawsTheImageAndFails)
{
    const fs::path area = fs::path(ZEV_SAMPLE_DIR) / "goes_ir.area";
    const fs::path cases = dir_ / "cof";
    fs::create_directories(cases / "folder.enh");
    ASSERT_EQ(mkfifo((cases / "fifo.enh").c_str(), 0600), 0);
    auto write = [&](const char *name, const std::string &text) { std::ofstream(cases / name) << text; };
    write("empty.enh", "");
    write("nocolour.enh", "c-30:nosuchcolour c-40:alsonot");
    std::ifstream ir(fs::path(ZEV_ETC_DIR) / "ir.enh");
    const std::string ir_text{std::istreambuf_iterator<char>(ir), std::istreambuf_iterator<char>()};
    const size_t first_entry = ir_text.find("\n0:");
    ASSERT_NE(first_entry, std::string::npos);
    write("cut.enh", ir_text.substr(0, first_entry + 1) + "\x1b]0;x\x07garbage\n");
    const fs::path png = dir_ / "out" / "goes_ir.png";
    ASSERT_TRUE(fs::exists(png)) << png_run_.output;

    const std::string args = "-inp area -pp bar,png=cof_%s.png @" + area.string();
    auto command = [&](const std::string &name, const std::string &cof) {
        std::string a = args;
        a.replace(a.find("%s"), 2, name);
        return dral(a, cof);
    };
    constexpr int limit = 180;
    const Outcome plain_run = run_bounded(command("plain", ""), limit);
    const Outcome ir_run = run_bounded(command("ir", "ir.enh"), limit);
    ASSERT_EQ(plain_run.status, 0) << plain_run.output;
    ASSERT_EQ(ir_run.status, 0) << ir_run.output;
    Picture plain, enhanced;
    ASSERT_TRUE(load(dir_ / "out" / "cof_plain.png", &plain));
    ASSERT_TRUE(load(dir_ / "out" / "cof_ir.png", &enhanced));
    ASSERT_NE(plain.px, enhanced.px);

    const std::string head = "SAT_color_setup: Unable to read enhancement file: ";
    struct Case {
        std::string name, cof;
        int status;
        std::string said;  // after the head; "" for a good file
    };
    const std::string c = cases.string();
    const Case table[] = {
        {"fifo", c + "/fifo.enh", 1, c + "/fifo.enh: it is no regular file"},
        {"zero", "/dev/zero", 1, "/dev/zero: it is no regular file"},
        {"folder", c + "/folder.enh", 1, c + "/folder.enh: it is a folder"},
        {"empty", c + "/empty.enh", 1, c + "/empty.enh: it holds no colour entry"},
        {"nocolour", c + "/nocolour.enh", 1, c + "/nocolour.enh: its one colour entry names no colour: c-40:alsonot"},
        {"cut", c + "/cut.enh", 1, c + "/cut.enh: its one colour entry names no colour: \\x1b]0;x\\x07garbage"},
        {"png", png.string(), 1, png.string() + ": it is no text file"},
        {"nosuch", "nosuch.enh", 1, (dir_ / "fp" / "nosuch.enh").string()},
        {"good", "ir.enh", 0, ""},
    };
    for (const Case &k : table) {
        SCOPED_TRACE(k.name);
        const Outcome o = run_bounded(command(k.name, k.cof), limit);
        EXPECT_EQ(o.status, k.status) << o.output;
        Picture pic;
        ASSERT_TRUE(load(dir_ / "out" / ("cof_" + k.name + ".png"), &pic)) << o.output;
        EXPECT_EQ(o.output.find('\x1b'), std::string::npos) << o.output;
        if (k.said.empty()) {
            EXPECT_EQ(o.output.find("SAT_color_setup"), std::string::npos) << o.output;
            EXPECT_EQ(pic.px, enhanced.px);
        } else {
            EXPECT_NE(o.output.find(head + k.said + "\nSAT_color_setup: The image is drawn without an enhancement\n"),
                      std::string::npos)
                << o.output;
            EXPECT_EQ(pic.px, plain.px);
        }
    }
}

// -cof with an entry that cannot be read: a break that is no number
// ("garbage:::" after ir.enh cut at 300 bytes, the same in a list, "x100"
// and "cx" in lists, a break of control characters) or a colour word that
// names a number the colour table does not hold (ir.enh cut at 300 bytes
// ends in the word "60"; "12abc").  Each run ends with status 1, says the
// entry once (escaped) and draws the image as without -cof; ir.enh draws
// as it does at status 0, and so does a list whose entry names no colour
// beside good ones (drawn as the background).  Before, each of the first
// ones drew a picture at status 0 that was not the data: "garbage" read
// as the break 0 took every value from 40 up into one colourless entry
// (95 % of the picture black), "60" drew the cold cloud tops black with a
// hundred kernel messages.
TEST_F(DralSample, CofWithAnEntryThatCannotBeReadDrawsTheImageAndFails)
{
    const fs::path area = fs::path(ZEV_SAMPLE_DIR) / "goes_ir.area";
    const fs::path cases = dir_ / "entries";
    fs::create_directories(cases);
    std::ifstream ir(fs::path(ZEV_ETC_DIR) / "ir.enh");
    const std::string ir_text{std::istreambuf_iterator<char>(ir), std::istreambuf_iterator<char>()};
    ASSERT_GT(ir_text.size(), 300u);
    const std::string cut = ir_text.substr(0, 300);
    ASSERT_EQ(cut.substr(cut.size() - 3), "\n60");
    std::ofstream(cases / "cut_garbage.enh") << cut << "\ngarbage:::\n";
    std::ofstream(cases / "cut.enh") << cut;

    const std::string args = "-inp area -pp bar,png=entry_%s.png @" + area.string();
    auto command = [&](const std::string &name, const std::string &cof) {
        std::string a = args;
        a.replace(a.find("%s"), 2, name);
        return dral(a, cof.empty() ? cof : "'" + cof + "'");
    };
    constexpr int limit = 180;
    const Outcome plain_run = run_bounded(command("plain", ""), limit);
    ASSERT_EQ(plain_run.status, 0) << plain_run.output;
    Picture plain;
    ASSERT_TRUE(load(dir_ / "out" / "entry_plain.png", &plain));
    const std::string c = cases.string();
    const std::string file = "SAT_color_setup: Unable to read enhancement file: ";
    const std::string list = "SAT_color_setup: The enhancement of color_fill cannot be read: ";
    struct Case {
        std::string name, cof, said;
    };
    const Case table[] = {
        {"cut_garbage", c + "/cut_garbage.enh", file + c + "/cut_garbage.enh: its entry names no break: garbage:::"},
        {"list_garbage", "0:#282828,20:#383838,40:#484848,garbage:::", list + "its entry names no break: garbage:::"},
        {"list_x100", "0:#282828,x100:#787878,160:#b4b4b4", list + "its entry names no break: x100:#787878"},
        {"list_cx", "0:#282828,cx:#787878", list + "its entry names no break: cx:#787878"},
        {"list_escape", "0:#282828,\x1b[2J:#787878", list + "its entry names no break: \\x1b[2J:#787878"},
        {"cut", c + "/cut.enh", file + c + "/cut.enh: its entry names no colour of the table: 60"},
        {"list_12abc", "0:#282828,100:12abc", list + "its entry names no colour of the table: 100:12abc"},
        // Written with blanks, the list is one word: the name of no file.
        {"blanks", "0:#282828 20:#383838 40:#484848 garbage:::",
         file + (dir_ / "fp").string() + "/0:#282828 20:#383838 40:#484848 garbage:::"},
    };
    for (const Case &k : table) {
        SCOPED_TRACE(k.name);
        const Outcome o = run_bounded(command(k.name, k.cof), limit);
        EXPECT_EQ(o.status, 1) << o.output;
        const std::string said = k.said + "\nSAT_color_setup: The image is drawn without an enhancement\n";
        const size_t at = o.output.find(said);
        EXPECT_NE(at, std::string::npos) << o.output;
        if (at != std::string::npos) {
            EXPECT_EQ(o.output.find(said, at + 1), std::string::npos) << o.output;
        }
        EXPECT_EQ(o.output.find('\x1b'), std::string::npos) << o.output;
        EXPECT_EQ(o.output.find("gset_fill_colr_ind"), std::string::npos) << o.output;
        Picture pic;
        ASSERT_TRUE(load(dir_ / "out" / ("entry_" + k.name + ".png"), &pic)) << o.output;
        EXPECT_EQ(pic.px, plain.px);
    }

    // What reads draws as it did, at status 0: ir.enh, and an entry that
    // names no colour beside good ones, as the background.
    const Outcome ir_run = run_bounded(command("ir", "ir.enh"), limit);
    EXPECT_EQ(ir_run.status, 0) << ir_run.output;
    EXPECT_EQ(ir_run.output.find("SAT_color_setup"), std::string::npos) << ir_run.output;
    Picture enhanced;
    ASSERT_TRUE(load(dir_ / "out" / "entry_ir.png", &enhanced));
    EXPECT_NE(enhanced.px, plain.px);
    const Outcome background = run_bounded(command("nosuch", "0:#282828,100:nosuch,160:#b4b4b4"), limit);
    EXPECT_EQ(background.status, 0) << background.output;
    EXPECT_EQ(background.output.find("SAT_color_setup"), std::string::npos) << background.output;
}

// The latitude label nearest the top of the sample map ("50N") stands
// whole below the frame line: the picture's first row under the line is
// free of label strokes along the left edge.
TEST_F(DralSample, LabelsStandClearOfTheFrameLine)
{
    ASSERT_EQ(png_.width, kWidth) << png_run_.output;
    const Box b = image_box(png_);
    for (int x = b.x0 + 1; x <= b.x0 + 40; ++x) EXPECT_FALSE(is_white(png_.at(x, b.y0))) << x << "," << b.y0;
}

}  // namespace
