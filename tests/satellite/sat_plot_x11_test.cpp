// The satellite display's main loop on the X window with a test reader:
// the per-image road and its order, frames for a sequence, skipped and
// fatal unreadable files, re-entry from the hold loop and the refresh.
// The program itself ends with status 10 for an unreadable file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/files.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "graphics/gks_loop.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_ws.h"
#include "graphics/img_tool.h"
#include "graphics/standin4_log.h"
#include "maps/plt_tool.h"
#include "satellite/sat_enhance_internal.h"
#include "satellite/sat_tool.h"
#include "zevimg.h"

namespace fs = std::filesystem;

namespace {

constexpr int M = MISSING;
constexpr int W = 64, H = 48;

std::vector<std::string> &calls() { return STANDIN4_calls(); }

// A W x H ramp.
int ramp(IMG_report *image)
{
    IMG_init(image);
    image->width = W;
    image->height = H;
    image->depth = 8;
    image->bits_pixel = 8;
    image->bytes_line = W;
    image->data = static_cast<unsigned char *>(std::malloc(W * H));
    for (int i = 0; i < W * H; i++) image->data[i] = static_cast<unsigned char>(i % 256);
    return 1;
}

// The test reader: the ramp for every name but those holding "1230", which
// cannot be read.
int test_reader(const char *name, IMG_report *image)
{
    const std::string base = fs::path(name).filename().string();
    calls().push_back("read " + base);
    if (base.find("1230") != std::string::npos) return 0;
    return ramp(image);
}

// The colour bar shows up as a run of filled boxes.
void trace(const char *prim, int num, const Gpt *pts, const char *, int)
{
    if (std::strcmp(prim, "gfill_area") == 0) {
        if (calls().empty() || calls().back() != "bar") calls().push_back("bar");
    } else if (std::strcmp(prim, "gload_image") == 0 && num == 2) {
        calls().push_back("at " + std::to_string(int(pts[0].x)) + "," + std::to_string(int(pts[0].y)));
    }
}

long clock_now = 0;
long test_clock() { return clock_now; }

long secs(int day, int hour, int min)
{
    Date d{2024, 6, day, M, M, hour, min, 0};
    return static_cast<long>(DATE_num_sec(&d));
}

float aspect(const Glim &v) { return (v.x_max - v.x_min) / (v.y_max - v.y_min); }

const std::vector<std::string> ROAD = {"MAP_setup", "MAP_draw 1", "at 0,0", "gload_image 64x48",
                                       "MAP_setup", "MAP_draw 6", "PLT_labels"};

class SatPlot : public ::testing::Test {
protected:
    fs::path dir;
    Domain dom{};

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        RES_reset();
        MESS_reset();
        MESS_set_writer([](M_type, const std::string &) {});
        FILE_reset_names();
        gks_ws_reset();
        GPH_clear_state();
        PLT_reset_state();
        SAT_plot_reset();
        SAT_remap_reset();
        sat_enhance::reset();
        STANDIN4_reset();
        FLAG_set(FLAG_PLOT_TYPE, 0);
        FLAG_setplot(DRAW_ANY, 1);
        FLAG_set(FLAG_DEVICE, MISSING);
        FLAG_set_batch(0);
        RES_put("file_path", ZEV_FONT_DIR);
        RES_put("device", "x");
        char tmpl[] = "/tmp/sat_plot_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // A dump request keeps PLT_close from holding the window.
        PLT_set_dump(2, (dir / "unused.gif").c_str());
        SAT_set_reader(test_reader);
        gset_trace(trace);
        DOM_init(&dom);
    }
    void TearDown() override
    {
        gset_trace(nullptr);
        SAT_set_reader(nullptr);
        DATE_set_clock(nullptr);
        if (gchk_graphics()) GPH_end(1);
        SAT_plot_reset();
        FILE_reset_names();
        MESS_set_writer(nullptr);
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Files every half hour from 12:00 on 15 June 2024; "num_hour" `span`.
    void sequence(const char *span)
    {
        const std::string conv = "@" + dir.string() + "/%y%m%d%h%30n.img";
        FILE_set_name(conv.c_str());
        Date base{2024, 6, 15, M, M, 12, 0, 0};
        char file[FILE_NAME_LEN];
        FILE_set_date(&base, file);
        RES_put("num_hour", span);
        SAT_set_date(&base);
    }
    void make_files(std::initializer_list<const char *> names)
    {
        for (const char *n : names) std::ofstream(dir / n) << "image";
    }
};

TEST_F(SatPlot, OneFileWithTheDefaultDomain)
{
    RES_put("plot_param", "bar");
    sequence("0");
    EXPECT_EQ(SAT_plot(&dom), 0);
    std::vector<std::string> want = {"read 2406151200.img", "MAP_setup",  "MAP_draw 1", "at 0,0",
                                     "gload_image 64x48",   "bar",        "MAP_setup",  "MAP_draw 6",
                                     "PLT_labels",          "PLT_dump 0"};
    EXPECT_EQ(calls(), want);
    EXPECT_EQ(gget_num_images(), 0);
    EXPECT_EQ(gget_looping(), 0);
    Glim v{};
    PLT_get_view(&v);
    EXPECT_NEAR(aspect(v), 1.5f, 1e-3);
    // The first call held (here: skipped for the dump) and closed the plot.
    EXPECT_EQ(gchk_graphics(), 0);
}

TEST_F(SatPlot, ThreeFilesOfWhichTheSecondIsUnreadable)
{
    sequence("1");
    EXPECT_EQ(SAT_plot(&dom), 0);
    std::vector<std::string> want = {"read 2406151200.img", "gcreate_frame 0", "gselect_frame 0"};
    want.insert(want.end(), ROAD.begin(), ROAD.end());
    for (const char *s : {"gdisplay_frame 0", "PLT_dump 0", "read 2406151230.img", "read 2406151300.img",
                          "gcreate_frame 1", "gselect_frame 1"})
        want.push_back(s);
    want.insert(want.end(), ROAD.begin(), ROAD.end());
    for (const char *s : {"gdisplay_frame 1", "PLT_dump 1", "gset_looping 1"}) want.push_back(s);
    EXPECT_EQ(calls(), want);
    EXPECT_EQ(gget_num_images(), 2);
    EXPECT_EQ(gget_looping(), 1);
    EXPECT_EQ(gget_cur_frame(), 1);
}

TEST_F(SatPlot, OverlayAndNoDataSwitch)
{
    RES_put("plot_param", "over");
    sequence("0");
    SAT_plot(&dom);
    EXPECT_EQ(std::count(calls().begin(), calls().end(), "goverlay_image 64x48"), 1);
    EXPECT_EQ(std::count(calls().begin(), calls().end(), "gload_image 64x48"), 0);

    STANDIN4_reset();
    RES_put("plot_param", "");
    FLAG_setplot(DRAW_DATA, 0);
    SAT_plot(&dom);
    EXPECT_EQ(calls(), (std::vector<std::string>{"read 2406151200.img", "MAP_setup", "MAP_draw 1", "MAP_setup",
                                                 "MAP_draw 6", "PLT_labels", "PLT_dump 0"}));
}

TEST_F(SatPlot, PlotTypeNoneReadsWithoutDrawing)
{
    FLAG_set(FLAG_PLOT_TYPE, 99);
    sequence("0");
    EXPECT_EQ(SAT_plot(&dom), 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"read 2406151200.img", "PLT_dump 0"}));
    EXPECT_EQ(gchk_graphics(), 0);
}

TEST_F(SatPlot, ASingleUnreadableFileEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string conv = "@" + dir.string() + "/%y%m%d%h%30n.img";
    FILE_set_name(conv.c_str());
    Date base{2024, 6, 15, M, M, 12, 30, 0};
    char file[FILE_NAME_LEN];
    FILE_set_date(&base, file);
    RES_put("num_hour", "0");
    SAT_set_date(&base);
    EXPECT_EXIT(SAT_plot(&dom), ::testing::ExitedWithCode(10), "");
}

TEST_F(SatPlot, AspectOfTheFirstCallAndOfAReentry)
{
    // A native image with a size opens with the domain's aspect...
    dom.nx = 201;
    dom.ny = 101;
    sequence("0");
    SAT_plot(&dom);
    Glim v{};
    PLT_get_view(&v);
    EXPECT_NEAR(aspect(v), 2.0f, 1e-3);

    // ...and a re-entry from the hold loop resets with 1.5, keeps the plot
    // open and does not close it.
    ASSERT_EQ(PLT_open(1.0f), 0);
    STANDIN4_reset();
    SAT_plot(&dom);
    PLT_get_view(&v);
    EXPECT_NEAR(aspect(v), 1.5f, 1e-3);
    EXPECT_EQ(gchk_graphics(), 1);
    EXPECT_EQ(calls().back(), "PLT_dump 0");

    // A resize event of the window draws the sequence again.
    STANDIN4_reset();
    SAT_callback(2, const_cast<char *>("size"), 640, 480);
    EXPECT_EQ(calls().front(), "read 2406151200.img");
    EXPECT_EQ(std::count(calls().begin(), calls().end(), "PLT_labels"), 1);
    STANDIN4_reset();
    SAT_callback(2, const_cast<char *>("v-Alt"), 1, 1);
    EXPECT_TRUE(calls().empty());
}

TEST_F(SatPlot, RefreshMovesTheFramesBackAndDrawsTheNewFileLast)
{
    make_files({"2406151200.img", "2406151230.img", "2406151300.img", "2406151330.img", "2406151400.img"});
    // Four frames from 12:00 to 13:30, the unreadable 12:30 included.
    sequence("1:30");
    SAT_set_reader([](const char *name, IMG_report *image) {
        calls().push_back("read " + fs::path(name).filename().string());
        return ramp(image);
    });
    ASSERT_EQ(PLT_open(1.5f), 0);  // held: a re-entry keeps it open
    SAT_plot(&dom);
    ASSERT_EQ(gget_num_images(), 4);

    // At 14:10 the newest file is the one of 14:00.
    clock_now = secs(15, 14, 10);
    DATE_set_clock(test_clock);
    STANDIN4_calls().clear();
    EXPECT_EQ(SAT_plot_nextfile(), 0);
    std::vector<std::string> want = {"read 2406151400.img", "gcopy_frame 0 1", "gcopy_frame 1 2",
                                     "gcopy_frame 2 3",     "gcreate_frame 3", "gselect_frame 3"};
    want.insert(want.end(), ROAD.begin(), ROAD.end());
    want.push_back("gdisplay_frame 3");
    EXPECT_EQ(calls(), want);
    EXPECT_EQ(gget_num_images(), 4);
    EXPECT_EQ(gget_cur_frame(), 3);

    // Twenty minutes later the same file is still the newest: nothing.
    clock_now = secs(15, 14, 29);
    STANDIN4_calls().clear();
    SAT_plot_nextfile();
    EXPECT_TRUE(calls().empty());
    // The base date of a later zoom is now the new file's.
    Date base{};
    SAT_get_date(&base);
    EXPECT_EQ(base.hour, 14);
    EXPECT_EQ(base.min, 0);
}

TEST_F(SatPlot, RefreshOfASingleImageRedrawsInPlace)
{
    make_files({"2406151200.img", "2406151300.img"});
    sequence("0");
    ASSERT_EQ(PLT_open(1.5f), 0);
    SAT_plot(&dom);
    clock_now = secs(15, 13, 5);
    DATE_set_clock(test_clock);
    STANDIN4_calls().clear();
    SAT_plot_nextfile();
    std::vector<std::string> want = {"read 2406151300.img"};
    want.insert(want.end(), ROAD.begin(), ROAD.end());
    EXPECT_EQ(calls(), want);
    EXPECT_EQ(gget_num_images(), 0);

    // An unreadable newest file changes nothing and is tried again.
    make_files({"2406151230.img"});
    clock_now = secs(15, 12, 40);
    STANDIN4_calls().clear();
    SAT_plot_nextfile();
    EXPECT_EQ(calls(), std::vector<std::string>{"read 2406151230.img"});
    STANDIN4_calls().clear();
    SAT_plot_nextfile();
    EXPECT_EQ(calls(), std::vector<std::string>{"read 2406151230.img"});
}

TEST(SatPlotProgram, UnreadableInputFileEndsWithStatus10)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
    char tmpl[] = "/tmp/sat_prog_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const std::string cmd = "cd " + dir.string() + " && " + ZEV_DRAL + " -ba @/nonexistent.area >out 2>err";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 10);
    std::ifstream f(dir / "err");
    const std::string err((std::istreambuf_iterator<char>(f)), {});
    EXPECT_NE(err.find("SAT_read_file: Unable to open file:/nonexistent.area"), std::string::npos) << err;
    fs::remove_all(dir);
}

}  // namespace
