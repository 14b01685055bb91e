// The display list without an X server: recording switch, segment deletion,
// function nodes, clearing at a new workstation, the copy commands' failure
// paths, and the pixel replication of the window zoom.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/mess.h"
#include "gks.h"
#include "graphics/gks_ws.h"

namespace {

// Tests the recorded display list, its copies to PostScript and metafile, and the pixel
// replication behind the zoom, with nothing but memory and temporary files. While recording is on,
// calls such as gmessage and gcreate_seg append nodes to one global list, which the tests read
// back as a short string. Because list and workstation state are shared, the fixture clears both
// before and after each of its tests. The copy tests put a device type into the state by hand and
// check that it is still there afterwards. The zoom tests need no fixture and compare with a slow
// reference.
std::string &captured()
{
    static std::string s;
    return s;
}
void capture(M_type, const std::string &text) { captured() += text; }

// The messages recorded in the list, in order ('#' for any other node).
std::string list_text()
{
    std::string out;
    for (const drawobj *n = gobj_first(); n; n = n->next) {
        if (!out.empty()) out += ",";
        // Only for a message is data read as text; segment nodes carry their number in values. A
        // message A followed by an empty segment 8 gives "A,open8,close8".
        if (n->type == 5) out += n->data;
        else if (n->type == 81) out += "open" + std::to_string(n->values);
        else if (n->type == 82) out += "close" + std::to_string(n->values);
        else out += "#" + std::to_string(n->type);
    }
    return out;
}

class DisplayList : public ::testing::Test {
protected:
    void SetUp() override
    {
        gclear_objs();
        gks_ws_reset();
        captured().clear();
        MESS_reset();
        MESS_set_writer(capture);
        // The variable can switch recording off when the list is set up, so a value from the
        // caller's environment must not reach the tests.
        unsetenv("zevredraw");
    }
    void TearDown() override
    {
        gclear_objs();
        gks_ws_reset();
        MESS_set_writer(nullptr);
        MESS_reset();
    }
};

TEST_F(DisplayList, RecordingIsOffAtStartAndCountingGoesOn)
{
    EXPECT_EQ(gget_redraw(), 0);
    // With recording off the calls leave no node, but the object counter still rises by one for
    // each.
    for (int i = 0; i < 1000; ++i) gmessage(1, "x");
    EXPECT_EQ(gobj_first(), nullptr);
    EXPECT_EQ(gks_ws().obj.num_objects, 1000);

    EXPECT_EQ(gset_redraw(1), 0);
    gmessage(1, "A");
    const drawobj *n = gobj_first();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, 5);
    EXPECT_EQ(n->values, 1);
    EXPECT_STREQ(n->data, "A");
    EXPECT_EQ(n->next, nullptr);
    // A call with nothing to copy gets no buffer.
    EXPECT_EQ(gnew_obj(33, 2, 0, nullptr), nullptr);
    // A buffer without data to copy is the caller's to fill.
    char *buf = gnew_obj(30, 1, sizeof(Gpt), nullptr);
    ASSERT_NE(buf, nullptr);
    // Both nodes are in the list although the first call returned null: a null result there means
    // that there was no data, not that the node was refused.
    EXPECT_EQ(list_text(), "A,#33,#30");
}

TEST_F(DisplayList, DeletingASegmentKeepsTheRestAndTheListUsable)
{
    gset_redraw(1);
    gmessage(1, "A");
    gcreate_seg(7);
    gmessage(1, "B");
    gmessage(1, "C");
    gclose_seg(7);
    gcreate_seg(8);
    gclose_seg(8);
    gmessage(1, "D");
    // The open, B, C and close of segment 7 go together, while the neighbouring segment 8 stays
    // although it is empty.
    EXPECT_EQ(gdel_seg_objs(7), 0);
    EXPECT_EQ(list_text(), "A,open8,close8,D");
    // Recording is still on after the deletion, so later calls go on being added.
    EXPECT_EQ(gget_redraw(), 1);
    EXPECT_EQ(gget_cache(), 1);

    // Two stretches of one segment both go.
    gclear_objs();
    gmessage(1, "A");
    gcreate_seg(3);
    // The x lies in the first stretch and the second stretch is empty; B between them belongs to
    // no segment and must stay.
    gmessage(1, "x");
    gclose_seg(3);
    gmessage(1, "B");
    gcreate_seg(3);
    gclose_seg(3);
    gdel_seg_objs(3);
    EXPECT_EQ(list_text(), "A,B");

    // Without its close, everything from the open goes, and the next call
    // follows the last node kept (no write into freed nodes).
    gclear_objs();
    gmessage(1, "A");
    gcreate_seg(7);
    gmessage(1, "B");
    gmessage(1, "C");
    gdel_seg_objs(7);
    EXPECT_EQ(list_text(), "A");
    gmessage(1, "E");
    EXPECT_EQ(list_text(), "A,E");

    // The whole list as one open segment.
    gclear_objs();
    // Here the deletion takes both the first and the last node, so the next message has to start a
    // new list.
    gcreate_seg(1);
    gmessage(1, "B");
    gdel_seg_objs(1);
    EXPECT_EQ(gobj_first(), nullptr);
    gmessage(1, "F");
    EXPECT_EQ(list_text(), "F");

    // Not recording: nothing is deleted.
    gset_redraw(0);
    // Switching recording off keeps the nodes already there, but deletion is refused with -1 as
    // long as it is off.
    EXPECT_EQ(gdel_seg_objs(1), -1);
    EXPECT_EQ(list_text(), "F");
}

std::vector<std::string> &calls()
{
    static std::vector<std::string> c;
    return c;
}
// The text is copied into a string, so the record outlives the node that owns data.
void remember(char *data) { calls().push_back(data); }

char *heap_text(const char *text)
{
    // The buffer comes from malloc so that it can be released with std::free; one extra byte holds
    // the closing zero.
    char *p = static_cast<char *>(std::malloc(std::strlen(text) + 1));
    std::strcpy(p, text);
    return p;
}

TEST_F(DisplayList, FunctionNodesOwnTheirDataOnlyWhileRecording)
{
    calls().clear();
    char *mine = heap_text("kept");
    // While recording is off the call succeeds but makes no node, so nobody takes over the buffer
    // and the test has to free it.
    EXPECT_EQ(gset_redraw_func(remember, mine), 0);
    EXPECT_EQ(gobj_first(), nullptr);
    EXPECT_STREQ(mine, "kept");  // still the caller's
    std::free(mine);

    gset_redraw(1);
    // From here on the node owns the buffer, so the test keeps no pointer to it and must not free
    // it.
    gset_redraw_func(remember, heap_text("first"));
    gcreate_seg(2);
    gset_redraw_func(remember, heap_text("second"));
    gclose_seg(2);
    // Every node is passed in, the open and close of segment 2 too. Those add no call, so just the
    // two function nodes show up, in the order recorded.
    for (const drawobj *n = gobj_first(); n; n = n->next) gobj_redraw_funcs(const_cast<drawobj *>(n));
    EXPECT_EQ(calls(), (std::vector<std::string>{"first", "second"}));
    // Deleting and clearing free the handed-over data (the leak checker
    // watches this).
    gdel_seg_objs(2);
    gclear_objs();
    EXPECT_EQ(gobj_first(), nullptr);
}

TEST_F(DisplayList, NewWorkstationStartsWithAnEmptyListAndReadsTheSetting)
{
    gset_redraw(1);
    gmessage(1, "old");
    ASSERT_NE(gobj_first(), nullptr);
    ginit_objs();
    EXPECT_EQ(gobj_first(), nullptr);
    EXPECT_EQ(gks_ws().obj.num_objects, 0);
    EXPECT_EQ(gget_redraw(), 1);  // only "no" turns it off

    // The capital N shows that the setting is not tied to lower case. The switch changes only when
    // ginit_objs reads the variable.
    setenv("zevredraw", "No", 1);
    ginit_objs();
    EXPECT_EQ(gget_redraw(), 0);
    unsetenv("zevredraw");
}

class CopyFiles : public DisplayList {
protected:
    std::filesystem::path dir;
    void SetUp() override
    {
        DisplayList::SetUp();
        // The process number keeps test programs that run at the same time out of each other's
        // directory.
        dir = std::filesystem::temp_directory_path() / ("zev_obj_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        unsetenv("METAOUT");
        unsetenv("zevps_print");
        unsetenv("PSPRINT");
        std::filesystem::remove_all(dir);
        DisplayList::TearDown();
    }
    static std::string slurp(const std::filesystem::path &p)
    {
        std::ifstream in(p);
        std::stringstream ss;
        // A file that is missing yields an empty string, which then fails the checks on its first
        // line.
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(CopyFiles, MetafileOfAnEmptyListHasItsHeaderOnly)
{
    const auto name = dir / "empty.meta";
    setenv("METAOUT", name.c_str(), 1);
    // The device type is written straight into the state, so the copy takes the current device for
    // an X window without a server being there.
    gks_ws().win_type = GWS_X11;
    gks_ws().cursor = GCURSOR_RECT;
    // An empty list is no failure: the copy returns 0, leaves a message and still writes the
    // header.
    EXPECT_EQ(gobj_print_meta(), 0);
    EXPECT_NE(captured().find("gobj_print_meta: No redraw data to make metafile from\n"), std::string::npos);
    const std::string text = slurp(name);
    EXPECT_EQ(text.rfind("ZEVMETA\n", 0), 0u);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) EXPECT_TRUE(line == "ZEVMETA" || line[0] == '#') << line;
    // The copy works on another device in between, so type and cursor must be put back when it
    // ends.
    EXPECT_EQ(gks_ws().win_type, GWS_X11);
    EXPECT_EQ(gget_cursor_type(), GCURSOR_RECT);
}

TEST_F(CopyFiles, CopiesToUnwritableFilesLeaveTheDeviceAsItWas)
{
    gopen_gks(nullptr, 0);  // the kernel's error messages
    gks_ws().win_type = GWS_X11;
    gks_ws().cursor = GCURSOR_RECT;
    setenv("zevps_print", (dir.string() + "/file/in/a/file").c_str(), 1);
    // A plain file stands where both output paths need a directory, so opening them fails whatever
    // rights the user has.
    std::ofstream(dir / "file") << "x";
    EXPECT_EQ(gobj_print_plot(), -1);
    EXPECT_EQ(gks_ws().win_type, GWS_X11);
    EXPECT_EQ(gget_cursor_type(), GCURSOR_RECT);
    EXPECT_NE(captured().find("gprint_plot: unable to open postscript file"), std::string::npos);

    setenv("METAOUT", (dir.string() + "/file/meta").c_str(), 1);
    EXPECT_EQ(gobj_print_meta(), -1);
    EXPECT_EQ(gks_ws().win_type, GWS_X11);
    EXPECT_EQ(gget_cursor_type(), GCURSOR_RECT);
    EXPECT_NE(captured().find("gprint_meta: unable to open metafile"), std::string::npos);
    gclose_gks();
}

TEST_F(CopyFiles, PostScriptCopyReplaysTheListAtPrinterSize)
{
    const auto name = dir / "copy.ps";
    setenv("zevps_print", name.c_str(), 1);
    gks_ws().win_type = GWS_X11;
    // A size unlike the printer's, set so that the checks after the copy can show it was restored.
    gks_ws().win_width = 640;
    gks_ws().win_height = 512;
    gset_redraw(1);
    gmessage(1, "first picture");
    EXPECT_EQ(gobj_print_plot(), 0);
    const std::string text = slurp(name);
    EXPECT_EQ(text.rfind("%!PS-Adobe-1.0\n", 0), 0u);
    // A recorded message turns up as a comment line in the PostScript file, which proves that the
    // list was replayed.
    EXPECT_NE(text.find("%%Message: first picture\n"), std::string::npos);
    EXPECT_NE(text.find("%%EOF"), std::string::npos);
    EXPECT_EQ(gks_ws().win_width, 640);
    EXPECT_EQ(gks_ws().win_height, 512);
    EXPECT_EQ(gget_redraw(), 1);
    EXPECT_EQ(list_text(), "first picture");  // the replay recorded nothing
}

// Reference replication: pixel by pixel through plain accessors.
unsigned get_px(const std::vector<unsigned char> &img, int bpl, int bpp, int x, int y)
{
    const unsigned char *row = img.data() + static_cast<size_t>(y) * static_cast<size_t>(bpl);
    switch (bpp) {
    case 1:
        // The leftmost pixel is the highest bit: x = 0 shifts by 7, x = 7 by 0.
        return (row[x / 8] >> (7 - x % 8)) & 1u;
    case 4:
        // Two pixels share a byte, the even one in the low half and the odd one in the high half.
        return (x % 2) ? row[x / 2] >> 4 : row[x / 2] & 0xFu;
    default: {
        unsigned v = 0;
        // The bytes are joined into one number just for comparing. Their order does not matter,
        // since source and result are read alike.
        for (int b = 0; b < bpp / 8; ++b) v = v << 8 | row[x * (bpp / 8) + b];
        return v;
    }
    }
}

TEST(ZoomReplication, EveryDepthRepeatsEachPixelZTimesBothWays)
{
    // A width of 37 is odd and no multiple of 8, so at 4 and 1 bits the last pixel ends inside a
    // byte.
    const int W = 37, H = 23;
    for (int bpp : {32, 24, 16, 8, 4, 1}) {
        // Rows are padded to whole 32-bit words: 37 pixels take 8 bytes at 1 bit and 112 at 24
        // bits, where the pixels alone fill 111.
        const int bpl = (W * bpp + 31) / 32 * 4;
        std::vector<unsigned char> src(static_cast<size_t>(bpl * H));
        // Because 131 is odd, the byte values run through all 256 before they repeat, so a pixel
        // taken from a neighbouring byte is noticed.
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<unsigned char>(i * 131 + 7);
        struct {
            // The case {18, 11, 2} ends exactly on the last source pixel: 18 + 36 / 2 = 36 and 11
            // + 22 / 2 = 22. With z = 37 a single source pixel fills the image.
            int x0, y0, z;
        } cases[] = {{0, 0, 1}, {0, 0, 2}, {5, 3, 3}, {3, 1, 4}, {18, 11, 2}, {1, 0, 5}, {0, 0, 37}};
        for (const auto &c : cases) {
            std::vector<unsigned char> dst(src.size(), 0);
            ASSERT_EQ(gzoom_replicate(src.data(), dst.data(), W, H, bpl, bpp, c.x0, c.y0, c.z), 0);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    // With x0 = 5 and z = 3, columns 6 to 8 all show source column 7. The minimum
                    // keeps the reference inside the source image.
                    const int sx = std::min(W - 1, c.x0 + x / c.z), sy = std::min(H - 1, c.y0 + y / c.z);
                    ASSERT_EQ(get_px(dst, bpl, bpp, x, y), get_px(src, bpl, bpp, sx, sy))
                        << "bpp " << bpp << " z " << c.z << " x0 " << c.x0 << " at " << x << "," << y;
                }
        }
    }
}

TEST(ZoomReplication, OtherDepthsAndBadArgumentsLeaveTheImage)
{
    // Source and target hold different values, so even one byte written by a refused call would
    // show in the last comparison.
    std::vector<unsigned char> src(64, 1), dst(64, 9);
    EXPECT_EQ(gzoom_replicate(src.data(), dst.data(), 4, 4, 16, 12, 0, 0, 2), -1);
    EXPECT_EQ(gzoom_replicate(src.data(), dst.data(), 4, 4, 16, 8, 0, 0, 0), -1);
    EXPECT_EQ(gzoom_replicate(src.data(), dst.data(), 4, 4, 2, 8, 0, 0, 2), -1);  // rows too short
    EXPECT_EQ(dst, std::vector<unsigned char>(64, 9));
}

}  // namespace
