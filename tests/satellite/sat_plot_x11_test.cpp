// The satellite display's main loop on the X window with a test reader:
// the per-image road and its order (read through the kernel's trace of
// primitives and messages), frames for a sequence (read through the frame
// table and the frames' pixels), skipped and fatal unreadable files,
// re-entry from the hold loop and the refresh.  The program itself ends
// with status 10 for an unreadable file.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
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
#include "display/cont.h"
#include "graphics/gks_loop.h"
#include "graphics/gks_text.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_ws.h"
#include "graphics/gks_x11.h"
#include "graphics/img_tool.h"
#include "maps/map.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"
#include "satellite/sat_enhance_internal.h"
#include "satellite/sat_tool.h"
#include "zevimg.h"
#include "../gridfile/grid_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int M = MISSING;
constexpr int W = 64, H = 48;

// What happened, in order: the files read ("read 2406151200.img") and,
// from the kernel's trace, the images drawn with their drawing target
// ("gload_image base", "gload_image frame 1"), a run of filled areas (the
// colour bar) and the progress messages of the map passes and the labels.
std::vector<std::string> events;

// The grey of a file's image: every half hour of the sequence its own.
unsigned char shade(const std::string &base)
{
    const int hour = std::stoi(base.substr(6, 2)), min = std::stoi(base.substr(8, 2));
    return static_cast<unsigned char>(100 + 30 * ((hour - 12) * 2 + min / 30));
}

// A W x H image of one grey.
int flat(IMG_report *image, unsigned char grey)
{
    IMG_init(image);
    image->width = W;
    image->height = H;
    image->depth = 8;
    image->bits_pixel = 8;
    image->bytes_line = W;
    image->data = static_cast<unsigned char *>(std::malloc(W * H));
    std::memset(image->data, grey, W * H);
    return 1;
}

// The test reader: the file's grey for every name but those holding
// "1230", which cannot be read.
int test_reader(const char *name, IMG_report *image)
{
    const std::string base = fs::path(name).filename().string();
    events.push_back("read " + base);
    if (base.find("1230") != std::string::npos) return 0;
    return flat(image, shade(base));
}

int readable_reader(const char *name, IMG_report *image)
{
    const std::string base = fs::path(name).filename().string();
    events.push_back("read " + base);
    return flat(image, shade(base));
}

std::string target()
{
    const Drawable d = gks_ws().draw_window;
    if (d == gks_ws().base_window) return "base";
    for (int i = 0; i < gget_num_images(); i++)
        if (d == gget_frame_id(i)) return "frame " + std::to_string(i);
    return "other";
}

void trace(const char *prim, int, const Gpt *, const char *text, int)
{
    const std::string p = prim;
    if (p == "gload_image" || p == "goverlay_image") {
        events.push_back(p + " " + target());
    } else if (p == "gfill_area") {
        if (events.empty() || events.back() != "gfill_area") events.push_back(p);
    } else if (p == "gmessage" && text) {
        events.push_back(text);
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

// The road of one image into `where`: the map item marked for the pass
// before the data, the image, the item of the pass after it, the labels.
std::vector<std::string> road(const std::string &where, const char *prim = "gload_image")
{
    return {"Map: under.map", std::string(prim) + " " + where, "Map: over.map", "Labels"};
}

// The X pixel at (x, y) of the viewport in a drawable.
unsigned long pixel_at(Drawable d, int x, int y)
{
    XRectangle vp;
    gsel_norm_tran(2);
    gget_xviewport(&vp);
    XImage *img = XGetImage(gget_display(), d, vp.x + x, vp.y + y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return ~0UL;
    const unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p;
}

// The pixel inside the image drawn into a frame.
unsigned long frame_pixel(int ind) { return pixel_at(gget_frame_id(ind), W / 2, H / 2); }

// A label drawn on the page, with the text attributes in force.
struct Text {
    std::string text;
    Gpt at;
    float height, width;
    int hor, vert;
    Gcoords page;  // the window of transformation 1
};
std::vector<Text> texts;

void text_trace(const char *prim, int num, const Gpt *pts, const char *text, int)
{
    const GKS_ws &ws = gks_ws();
    if (std::string(prim) != "gtext" || num < 1 || !text || ws.tran.cur_trans != 1) return;
    texts.push_back({text, pts[0], ws.text.text_height, gget_text_width(text), ws.text.horiz_align,
                     ws.text.vert_align, ws.tran.wn[1]});
}

// Start, end, base line and cap line of a drawn text.
Glim box(const Text &t)
{
    float left = t.at.x;
    if (t.hor == GCENTER_HOR) left -= 0.5f * t.width;
    else if (t.hor == GRIGHT_HOR) left -= t.width;
    float bottom = t.at.y;
    if (t.vert == GHALF_VERT) bottom -= 0.5f * t.height;
    else if (t.vert == GCAP_VERT) bottom -= t.height;
    return {left, left + t.width, bottom, bottom + t.height};
}

bool overlap(const Glim &a, const Glim &b)
{
    return a.x_min < b.x_max && b.x_min < a.x_max && a.y_min < b.y_max && b.y_min < a.y_max;
}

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
        PLT_labels_reset();
        MAP_reset_lists();
        SAT_plot_reset();
        SAT_param_reset();
        SAT_remap_reset();
        sat_enhance::reset();
        events.clear();
        FLAG_set(FLAG_PLOT_TYPE, 0);
        FLAG_setplot(DRAW_ANY, 1);
        FLAG_setplot(DRAW_DATA, 1);
        FLAG_set(FLAG_DEVICE, MISSING);
        FLAG_set_batch(0);
        RES_put("file_path", ZEV_FONT_DIR);
        RES_put("device", "x");
        char tmpl[] = "/tmp/sat_plot_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // One map item for the pass before the data and one for the pass
        // after it; the native image is no map, so they only announce
        // themselves.
        std::ofstream(dir / "under.map");
        std::ofstream(dir / "over.map");
        // The display draws nothing without a colour table.
        fs::copy_file(fs::path(ZEV_ETC_DIR) / "zev.clr", dir / "zev.clr");
        RES_put("file_path", dir.c_str());
        RES_put("map_file", "-under.map,+over.map");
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
        SAT_param_reset();
        FILE_reset_names();
        MAP_reset_lists();
        FLAG_setplot(DRAW_DATA, 1);
        MESS_set_writer(nullptr);
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Opens the plot as the hold loop has it, so that SAT_plot is a
    // re-entry and leaves the window open for its pixels to be read.
    // The plot opened by the test, as a program of its own would: the
    // stroke fonts and the colour table from the one "file_path" folder.
    void open_held()
    {
        for (const auto &font : fs::directory_iterator(ZEV_FONT_DIR))
            if (!fs::exists(dir / font.path().filename()))
                fs::create_symlink(font.path(), dir / font.path().filename());
        RES_put("file_path", dir.c_str());
        ASSERT_EQ(PLT_open(1.5f), 0);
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
    // Drawn into the window itself, the colour bar between the image and
    // the pass after the data.
    std::vector<std::string> want = {"read 2406151200.img", "Map: under.map", "gload_image base", "gfill_area",
                                     "Map: over.map", "Labels"};
    EXPECT_EQ(events, want);
    EXPECT_EQ(gget_num_images(), 0);
    EXPECT_EQ(gget_looping(), 0);
    Glim v{};
    PLT_get_view(&v);
    EXPECT_NEAR(aspect(v), 1.5f, 1e-3);
    // The first call held (here: skipped for the dump) and closed the plot.
    EXPECT_EQ(gchk_graphics(), 0);
}

TEST_F(SatPlot, ImageAtTheTopLeftOfTheViewport)
{
    sequence("0");
    open_held();
    SAT_plot(&dom);
    ASSERT_EQ(gget_num_images(), 0);
    const Drawable win = gget_base_window();
    // The image fills the viewport's corner exactly (its first row and
    // column lie under the viewport's border).
    const unsigned long grey = pixel_at(win, 1, 1);
    EXPECT_EQ(pixel_at(win, W - 1, H - 1), grey);
    EXPECT_EQ(pixel_at(win, W / 2, H / 2), grey);
    // Right of and below the image the window keeps its background.
    EXPECT_NE(pixel_at(win, W, H / 2), grey);
    EXPECT_NE(pixel_at(win, W / 2, H), grey);
}

TEST_F(SatPlot, ThreeFilesOfWhichTheSecondIsUnreadable)
{
    sequence("1");
    open_held();
    PLT_set_dump(2, "seq%i.gif");
    RES_put("image_path", dir.c_str());
    EXPECT_EQ(SAT_plot(&dom), 0);
    // One frame each for the readable files, numbered without a gap.
    std::vector<std::string> want = {"read 2406151200.img"};
    for (const std::string &s : road("frame 0")) want.push_back(s);
    want.push_back("read 2406151230.img");
    want.push_back("read 2406151300.img");
    for (const std::string &s : road("frame 1")) want.push_back(s);
    EXPECT_EQ(events, want);
    EXPECT_EQ(gget_num_images(), 2);
    EXPECT_EQ(gget_looping(), 1);
    EXPECT_EQ(gget_cur_frame(), 1);
    // Each frame holds its own file's picture.
    EXPECT_NE(frame_pixel(0), frame_pixel(1));
    EXPECT_EQ(pixel_at(gget_base_window(), W / 2, H / 2), frame_pixel(1));
    // A dump of each frame, none for the skipped file.
    EXPECT_TRUE(fs::exists(dir / "seq00.gif"));
    EXPECT_TRUE(fs::exists(dir / "seq01.gif"));
    EXPECT_FALSE(fs::exists(dir / "seq02.gif"));
}

TEST_F(SatPlot, OverlayAndNoDataSwitch)
{
    RES_put("plot_param", "over");
    sequence("0");
    SAT_plot(&dom);
    EXPECT_EQ(std::count(events.begin(), events.end(), "goverlay_image base"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "gload_image base"), 0);

    events.clear();
    RES_put("plot_param", "");
    SAT_param_reset();
    FLAG_setplot(DRAW_DATA, 0);
    SAT_plot(&dom);
    EXPECT_EQ(events, (std::vector<std::string>{"read 2406151200.img", "Map: under.map", "Map: over.map", "Labels"}));
}

TEST_F(SatPlot, PlotTypeNoneReadsWithoutDrawing)
{
    FLAG_set(FLAG_PLOT_TYPE, 99);
    sequence("0");
    EXPECT_EQ(SAT_plot(&dom), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"read 2406151200.img"}));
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
    open_held();
    events.clear();
    SAT_plot(&dom);
    PLT_get_view(&v);
    EXPECT_NEAR(aspect(v), 1.5f, 1e-3);
    EXPECT_EQ(gchk_graphics(), 1);
    EXPECT_EQ(events.back(), "Labels");

    // A resize event of the window draws the sequence again.
    events.clear();
    SAT_callback(2, const_cast<char *>("size"), 640, 480);
    EXPECT_EQ(events.front(), "read 2406151200.img");
    EXPECT_EQ(std::count(events.begin(), events.end(), "Labels"), 1);
    events.clear();
    SAT_callback(2, const_cast<char *>("v-Alt"), 1, 1);
    EXPECT_TRUE(events.empty());
}

TEST_F(SatPlot, RefreshMovesTheFramesBackAndDrawsTheNewFileLast)
{
    make_files({"2406151200.img", "2406151230.img", "2406151300.img", "2406151330.img", "2406151400.img"});
    // Four frames from 12:00 to 13:30, the 12:30 file readable here.
    sequence("1:30");
    SAT_set_reader(readable_reader);
    open_held();
    SAT_plot(&dom);
    ASSERT_EQ(gget_num_images(), 4);
    unsigned long before[4];
    for (int i = 0; i < 4; i++) before[i] = frame_pixel(i);
    for (int i = 1; i < 4; i++) ASSERT_NE(before[i], before[i - 1]);

    // At 14:10 the newest file is the one of 14:00.
    clock_now = secs(15, 14, 10);
    DATE_set_clock(test_clock);
    events.clear();
    EXPECT_EQ(SAT_plot_nextfile(), 0);
    std::vector<std::string> want = {"read 2406151400.img"};
    for (const std::string &s : road("frame 3")) want.push_back(s);
    EXPECT_EQ(events, want);
    EXPECT_EQ(gget_num_images(), 4);
    EXPECT_EQ(gget_cur_frame(), 3);
    // Frames 1-3 moved to 0-2; the new picture is the last frame and shown.
    for (int i = 0; i < 3; i++) EXPECT_EQ(frame_pixel(i), before[i + 1]) << i;
    const unsigned long newest = frame_pixel(3);
    for (unsigned long b : before) EXPECT_NE(newest, b);
    EXPECT_EQ(pixel_at(gget_base_window(), W / 2, H / 2), newest);

    // Twenty minutes later the same file is still the newest: nothing.
    clock_now = secs(15, 14, 29);
    events.clear();
    SAT_plot_nextfile();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(frame_pixel(3), newest);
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
    open_held();
    SAT_plot(&dom);
    const unsigned long first = pixel_at(gget_base_window(), W / 2, H / 2);
    clock_now = secs(15, 13, 5);
    DATE_set_clock(test_clock);
    events.clear();
    SAT_plot_nextfile();
    std::vector<std::string> want = {"read 2406151300.img"};
    for (const std::string &s : road("base")) want.push_back(s);
    EXPECT_EQ(events, want);
    EXPECT_EQ(gget_num_images(), 0);
    const unsigned long second = pixel_at(gget_base_window(), W / 2, H / 2);
    EXPECT_NE(second, first);

    // An unreadable newest file changes nothing and is tried again.
    make_files({"2406151230.img"});
    clock_now = secs(15, 12, 40);
    events.clear();
    SAT_plot_nextfile();
    EXPECT_EQ(events, std::vector<std::string>{"read 2406151230.img"});
    events.clear();
    SAT_plot_nextfile();
    EXPECT_EQ(events, std::vector<std::string>{"read 2406151230.img"});
    EXPECT_EQ(pixel_at(gget_base_window(), W / 2, H / 2), second);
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

TEST_F(SatPlot, LritDateStaysWholeBesideTheDescription)
{
    // A real LRIT picture in an 800 x 600 window: the description (the
    // whole file name) gives way to the date, which stands whole and
    // untouched.
    const std::string name = "L-000-MSG2__-MTSAT1R_____-10_8_140E-000003___-200912210900-__";
    const fs::path file = fs::path(ZEV_SHARED_DATA) / "lrit" / name;
    if (!fs::exists(file)) GTEST_SKIP() << "real LRIT file not found: " << file;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(ZEV_FONT_DIR)) fs::create_symlink(e.path(), dir / e.path().filename(), ec);
    SAT_set_reader(nullptr);
    RES_put("geometry", "800x600");
    RES_put("input", "lrit");
    SAT_in_file();
    // The file as the program's positional name chooses it.
    RES_put("filename", ("@" + file.string()).c_str());
    char chosen[FILE_NAME_LEN];
    ASSERT_EQ(FILE_get_file_only("", chosen), 1);
    Date file_date;
    FILE_get_date(&file_date);
    SAT_set_date(&file_date);
    texts.clear();
    gset_trace(text_trace);
    EXPECT_EQ(SAT_plot(&dom), 0);
    gset_trace(nullptr);

    const Text *date = nullptr, *info = nullptr;
    for (const Text &t : texts) {
        if (t.text == "0915Z 21 DEC 09") date = &t;
        if (t.text.rfind("L-000-MSG2", 0) == 0) info = &t;
    }
    ASSERT_NE(date, nullptr) << "the date is drawn whole";
    ASSERT_NE(info, nullptr) << "the description is drawn";
    // The description is cut at its end, marked so, and ends a character
    // before the date; the date lies whole on the page.
    ASSERT_GT(info->text.size(), 3u);
    EXPECT_LT(info->text.size(), name.size() + 3);
    EXPECT_EQ(info->text.substr(info->text.size() - 3), "...");
    EXPECT_EQ(name.rfind(info->text.substr(0, info->text.size() - 3), 0), 0u);
    EXPECT_GT(box(*date).x_min - box(*info).x_max, 0.5f * date->height);
    EXPECT_GE(box(*date).x_min, date->page.x_min);
    EXPECT_LE(box(*date).x_max, date->page.x_max + 1e-5f);
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(overlap(box(texts[i]), box(texts[j]))) << texts[i].text << " / " << texts[j].text;
}

// Every primitive of a plot: its kind, transformation, colour, text and
// first point, for comparing one plot with another.
std::vector<std::string> plot_prims;
void prim_trace(const char *prim, int num, const Gpt *pts, const char *text, int colour)
{
    char at[64] = "";
    if (num > 0) std::snprintf(at, sizeof at, " %.5f %.5f", pts[0].x, pts[0].y);
    plot_prims.push_back(std::string(prim) + " t" + std::to_string(gks_ws().tran.cur_trans) + " c" +
                         std::to_string(colour) + at + " " + (text ? text : ""));
}

// A contour plot after a satellite picture drawn with "-pp bar" is the
// same plot as the one drawn alone: no bar of its own, its "INTERVAL:"
// label kept.
TEST_F(SatPlot, ContourPlotAfterAPictureWithABarIsThePlotAlone)
{
    gridfix::Grid grid;
    gridfix::make_grid(grid, 9, 7, [](int k) { return float(k % 9 + k / 9); });
    auto contour = [&] {
        RES_put("plot_param", "");
        RES_put("con_interval", "2");
        FLAG_set(FLAG_PLOT_TYPE, 12);
        PLT_set_dump(2, (dir / "unused.gif").c_str());
        Domain own;
        DOM_init(&own);
        plot_prims.clear();
        gset_trace(prim_trace);
        EXPECT_EQ(CONT_plot_grid(&grid.r, &own, nullptr), 0);
        gset_trace(trace);
        FLAG_set(FLAG_PLOT_TYPE, 0);
        RES_put("con_interval", "");
        return plot_prims;
    };
    const std::vector<std::string> alone = contour();
    auto has = [](const std::vector<std::string> &prims, const std::string &part) {
        return std::any_of(prims.begin(), prims.end(), [&](const std::string &p) { return p.find(part) != std::string::npos; });
    };
    ASSERT_TRUE(has(alone, "INTERVAL:"));
    EXPECT_FALSE(has(alone, "gfill_area t1"));

    RES_put("plot_param", "bar");
    sequence("0");
    EXPECT_EQ(SAT_plot(&dom), 0);
    ASSERT_NE(std::find(events.begin(), events.end(), "gfill_area"), events.end());  // the picture's bar

    const std::vector<std::string> after = contour();
    EXPECT_EQ(after, alone);
    EXPECT_TRUE(has(after, "INTERVAL:"));
}
