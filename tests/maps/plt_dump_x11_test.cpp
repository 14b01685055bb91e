// Window dumps of the plot driver on a kernel X window: names from the dump
// template (frame numbers, the window title, "image_path", absolute names),
// one file per frame, every format and its messages, a file that cannot be
// written, and no dump without a request.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/system.h"
#include "graphics/gif.h"
#include "graphics/gks_loop.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_ws.h"
#include "graphics/gks_x11.h"
#include "graphics/img_tool.h"
#include "graphics/png.h"
#include "maps/plt_dump.h"
#include "maps/plt_tool.h"

namespace fs = std::filesystem;

namespace {

// Captured messages as type and text, in the order they arrive. The list is shared by the writer
// callback and all tests, so the fixture empties it before each test, and tests that dump in a
// loop empty it again per round.
std::vector<std::pair<M_type, std::string>> &messages()
{
    static std::vector<std::pair<M_type, std::string>> m;
    return m;
}

void capture(M_type type, const std::string &text) { messages().emplace_back(type, text); }

// Joins the texts without any separator, so the expected strings carry their own line ends. Three
// dumps in a row give three lines in one string.
std::string all_messages()
{
    std::string s;
    for (auto &m : messages()) s += m.second;
    return s;
}

// The colour of a pixel of an image file, 0 to 255 each; empty when the
// file cannot be read.
std::vector<int> colour_at(const fs::path &file, int x, int y, int *w = nullptr, int *h = nullptr)
{
    IMG_report img;
    IMG_init(&img);
    std::vector<int> rgb;
    // Only 8-bit images with a colour table are looked up. Anything else returns an empty vector,
    // which then fails the comparison in the test, and leaves w and h untouched.
    if (IMG_read(file.c_str(), &img, 0) && img.data && img.colors && img.depth == 8) {
        // Rows are bytes_line apart, which may be more than the width when rows are padded. The
        // byte found there is an index into the colour table.
        const IMG_color c = img.colors[img.data[y * img.bytes_line + x]];
        // Adding 0.5 before the cut to int rounds to the nearest step: 1.0 gives 255.5 and so 255,
        // 0.5 gives 128.
        rgb = {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
        if (w) *w = img.width;
        if (h) *h = img.height;
    }
    // Reached after a failed read as well, which is why the report is initialised before the read.
    IMG_free(&img);
    return rgb;
}

// Returns bare file names. They are sorted because a directory iterator promises no order, and the
// tests compare the whole list.
std::vector<fs::path> files_in(const fs::path &dir)
{
    std::vector<fs::path> out;
    for (auto &e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

// Gives each test an open X workstation and a temporary folder of its own, with "image_path"
// pointing to its "img" subfolder.
class PlotDump : public ::testing::Test {
protected:
    // Stays null until the workstation is open. TearDown also runs after a skipped or failed SetUp
    // and uses this to tell whether there is anything to close.
    Display *dpy = nullptr;
    // Stays empty until the temporary folder exists, so TearDown removes nothing before that.
    fs::path dir;

    void SetUp() override
    {
        // Skipping returns from SetUp at once, so none of the state below is touched without a
        // display.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        RES_reset();
        MESS_reset();
        messages().clear();
        MESS_set_writer(capture);
        FILE_reset_names();
        PLT_reset_state();
        gks_ws_reset();
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/plt_dump_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The project's own name conventions, so that a template is looked
        // up in the table first.
        RES_put("file_path", ZEV_ETC_DIR);
        RES_put("image_path", (dir / "img").c_str());
        // The folder is made up front because listing a folder that does not exist would throw,
        // and some tests expect it to be there and empty.
        fs::create_directory(dir / "img");
        gopen_gks(nullptr, 0);
        ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0);
        dpy = gget_display();
        // Drops whatever opening the workstation reported, since the tests compare the complete
        // captured text.
        messages().clear();
    }
    void TearDown() override
    {
        if (dpy) {
            gclose_ws(1);
            gclose_gks();
        }
        PLT_reset_state();
        FILE_reset_names();
        MESS_reset();
        ZEV_reset();
        if (!dir.empty()) fs::remove_all(dir);
    }

    // Fills a drawable with a true-colour pixel.
    void fill(Drawable d, unsigned long colour) const
    {
        XSetForeground(dpy, gget_root_gc(), colour);
        // X clips the rectangle to the drawable, so a size larger than the window or frame fills
        // it without asking for its dimensions.
        XFillRectangle(dpy, d, gget_root_gc(), 0, 0, 4000, 4000);
        // Waits until the server has carried out the fill, so that a dump that follows reads the
        // new colour.
        XSync(dpy, False);
    }
    static unsigned long rgb(int r, int g, int b)
    {
        const GKS_ws &ws = gks_ws();
        auto part = [](unsigned long mask, int v) {
            int shift = 0;
            // Moves the mask down to bit 0 and counts the steps; a zero mask ends the loop at once
            // and yields 0.
            while (mask && !(mask & 1ul)) {
                mask >>= 1;
                ++shift;
            }
            // Scales 0 to 255 to the width of the mask. For mask 0xFF0000 the shift is 16 and 255
            // stays 255; for a five-bit mask 128 becomes 128 * 31 / 255 = 15.
            return (static_cast<unsigned long>(v) * mask / 255ul) << shift;
        };
        return part(ws.red_mask, r) | part(ws.grn_mask, g) | part(ws.blu_mask, b);
    }
    bool true_colour() const { return gks_ws().red_mask != 0; }
};

// The fixture resets the plot state and no dump is set here, so both the single-frame and the
// all-frames call must return -1 without a file or a message.
TEST_F(PlotDump, NoRequestWritesNothing)
{
    EXPECT_EQ(PLT_dump(0), -1);
    EXPECT_EQ(PLT_dump(PLT_DUMP_ALL_FRAMES), -1);
    EXPECT_TRUE(files_in(dir / "img").empty());
    EXPECT_TRUE(messages().empty());
}

TEST_F(PlotDump, AbsoluteNameIsWrittenExactly)
{
    if (!true_colour()) GTEST_SKIP() << "needs a true-colour screen";
    fill(gget_base_window(), rgb(255, 0, 0));
    const fs::path out = dir / "out.png";
    PLT_set_dump(4, out.c_str());
    EXPECT_EQ(PLT_dump(0), 0);
    EXPECT_EQ(all_messages(), "Wrote PNG file: " + out.string() + "\n");
    EXPECT_EQ(messages()[0].first, M_type(0xF00));
    int w = 0, h = 0;
    EXPECT_EQ(colour_at(out, 10, 10, &w, &h), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(w, gget_window_width());
    EXPECT_EQ(h, gget_window_height());
    // An absolute name bypasses "image_path", so the image folder stays empty.
    EXPECT_TRUE(files_in(dir / "img").empty());
}

TEST_F(PlotDump, NamesFromTheTemplateAlongTheImagePath)
{
    if (!true_colour()) GTEST_SKIP() << "needs a true-colour screen";
    gset_win_title("GOES IR remap");
    fill(gget_base_window(), rgb(0, 0, 255));
    // Without frames key 'i' is "win"; key 'p' the title, blanks as '_'.
    const struct {
        int type;
        const char *templ;
        const char *file;
        const char *word;
    } cases[] = {
        {2, "sat%i.gif", "satwin.gif", "GIF"},
        {4, "%p.png", "GOES_IR_remap.png", "PNG"},
        {2, "", "zev.gif", "GIF"},
        {4, nullptr, "zev.png", "PNG"},
        {1, nullptr, "zev.xwd", "xdump"},
    };
    for (const auto &c : cases) {
        // Emptied per case, because the message check below is for equality with a single line.
        messages().clear();
        // An empty template and a null one both fall back to "zev" with the extension of the
        // format.
        PLT_set_dump(c.type, c.templ);
        EXPECT_EQ(PLT_dump(0), 0);
        const fs::path file = dir / "img" / c.file;
        EXPECT_EQ(all_messages(), std::string("Wrote ") + c.word + " file: " + file.string() + "\n");
        // The true-colour X Window Dump has no colour table to look up.
        if (c.type == 1) EXPECT_GT(fs::file_size(file), 100u);
        else EXPECT_EQ(colour_at(file, 3, 3), (std::vector<int>{0, 0, 255})) << c.file;
    }
}

// Type 3 shares the default name "zev.xwd" with type 1; the word in the message and the reader
// used here tell the two apart.
TEST_F(PlotDump, PackageImageWithoutANameIsWrittenAsZevXwd)
{
    PLT_set_dump(3, nullptr);
    EXPECT_EQ(PLT_dump(0), 0);
    const fs::path file = dir / "img" / "zev.xwd";
    EXPECT_EQ(all_messages(), "Wrote IMG file: " + file.string() + "\n");
    IMG_report img;
    IMG_init(&img);
    // Reading the file back shows that it holds a package image, which the name alone would not
    // prove.
    EXPECT_EQ(IMG_read_zev(file.c_str(), &img, 1), 1);
    EXPECT_EQ(img.width, gget_window_width());
    IMG_free(&img);
}

TEST_F(PlotDump, EveryFrameGetsItsOwnFile)
{
    if (!true_colour()) GTEST_SKIP() << "needs a true-colour screen";
    // Three pure colours, so a file that received the wrong frame is seen from one pixel.
    const std::vector<int> colours[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    PLT_set_dump(2, "loop%i.gif");
    // The satellite display's calls: after each frame is drawn and shown.
    for (int i = 0; i < 3; ++i) {
        gcreate_frame(i);
        gselect_frame(i);
        // Paints the frame's own drawable before it is shown and dumped. The request set once
        // above serves all three calls.
        fill(gget_frame_id(i), rgb(colours[i][0], colours[i][1], colours[i][2]));
        gdisplay_frame(i);
        EXPECT_EQ(PLT_dump(i), 0);
    }
    // Comparing the full listing also rules out extra files. The frame number takes two digits, so
    // frame 0 becomes "loop00.gif".
    EXPECT_EQ(files_in(dir / "img"), (std::vector<fs::path>{"loop00.gif", "loop01.gif", "loop02.gif"}));
    for (int i = 0; i < 3; ++i) {
        const fs::path file = dir / "img" / ("loop0" + std::to_string(i) + ".gif");
        EXPECT_EQ(colour_at(file, 5, 5), colours[i]) << file;
    }

    // All frames at once, the first one on show.
    gdisplay_frame(0);
    messages().clear();
    // Replaces the earlier request; the "loop" files stay in the folder, so the new template uses
    // another stem.
    PLT_set_dump(4, "all%i.png");
    EXPECT_EQ(PLT_dump(PLT_DUMP_ALL_FRAMES), 0);
    std::string want;
    for (int i = 0; i < 3; ++i) {
        const fs::path file = dir / "img" / ("all0" + std::to_string(i) + ".png");
        want += "Wrote PNG file: " + file.string() + "\n";
        // Frame 0 is on show during the dump, so copying the visible picture each time would give
        // three red files.
        EXPECT_EQ(colour_at(file, 5, 5), colours[i]) << file;
    }
    EXPECT_EQ(all_messages(), want);
}

// With one frame the all-frames request still numbers the file, giving "one00.gif". Only the name
// is checked, so no true-colour screen is needed.
TEST_F(PlotDump, AllFramesWithASingleFrameIsTheCurrentFrame)
{
    gcreate_frame(0);
    gdisplay_frame(0);
    PLT_set_dump(2, "one%i.gif");
    EXPECT_EQ(PLT_dump(PLT_DUMP_ALL_FRAMES), 0);
    EXPECT_EQ(files_in(dir / "img"), (std::vector<fs::path>{"one00.gif"}));
}

TEST_F(PlotDump, LongNamesUpToTheNameBuilderLimitAreKept)
{
    // A name of 130 characters: longer than 99, it still fits with its
    // folder in the name builder's 159.
    const std::string name = std::string(126, 'n') + ".gif";
    const fs::path out = dir / name;
    // The folder takes 20 characters and the slash one, so the full name has 20 + 1 + 130 = 151. A
    // longer folder name would stop the test here instead of testing the wrong limit.
    ASSERT_LT(out.string().size(), 160u);
    PLT_set_dump(2, out.c_str());
    // Clears the run status so that the 0 checked below comes from this dump.
    ZEV_reset();
    EXPECT_EQ(PLT_dump(0), 0);
    EXPECT_TRUE(fs::exists(out)) << all_messages();
    EXPECT_EQ(ZEV_get_run_status(), 0);
    EXPECT_EQ(all_messages(), "Wrote GIF file: " + out.string() + "\n");
}

TEST_F(PlotDump, AFileThatCannotBeWrittenIsReported)
{
    // "image_path" below a plain file: no folder can be made there.
    std::ofstream(dir / "plain") << "x";
    // Overrides the fixture's path. Every default name now lies below a plain file, for example
    // "plain/zev.gif".
    RES_put("image_path", (dir / "plain").c_str());
    const struct {
        int type;
        const char *word;
        const char *file;
    } cases[] = {{1, "xdump", "zev.xwd"}, {2, "GIF", "zev.gif"}, {3, "IMG", "zev.xwd"}, {4, "PNG", "zev.png"}};
    for (const auto &c : cases) {
        messages().clear();
        // Without this the failure status of one format would still be set and would satisfy the
        // check for the next.
        ZEV_reset();
        PLT_set_dump(c.type, nullptr);
        // The return value is 0 although no file was written; the failure shows in the run status
        // and the message.
        EXPECT_EQ(PLT_dump(0), 0);
        // The run ends with a failure status: a picture asked for is missing.
        EXPECT_EQ(ZEV_get_run_status(), ZEV_EXIT_FAILURE) << c.word;
        const std::string want =
            std::string("PLT_dump: Unable to write ") + c.word + " file: " + (dir / "plain" / c.file).string() + "\n";
        // A search and not an equality check, so further messages around this one do not matter.
        EXPECT_NE(all_messages().find(want), std::string::npos) << all_messages();
    }
}

// A dump builds its file name from its own template, and the convention set beforehand must read
// the same afterwards.
TEST_F(PlotDump, TheFileNameConventionIsRestored)
{
    FILE_set_name("sat_ir");
    char before[FILE_NAME_CONV_LEN];
    FILE_get_name_conv(before);
    PLT_set_dump(2, "x%i.gif");
    // The result is not checked, because only the convention left behind matters here.
    PLT_dump(0);
    char after[FILE_NAME_CONV_LEN];
    FILE_get_name_conv(after);
    EXPECT_STREQ(after, before);
}

}  // namespace
