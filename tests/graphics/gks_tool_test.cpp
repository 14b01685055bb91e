// Workstation life cycle without a display: kernel opening, device tests,
// bounded names and titles, the error print and the call counter.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "core/mess.h"
#include "core/resrc.h"
#include "gks.h"
#include "graphics/gks_ws.h"

namespace {

// Drives the kernel and workstation calls in states that need no X server: kernel closed, an
// unused device type, or a type chosen without opening a device. Messages pass through the writer
// installed in SetUp and pile up in the shared string captured, so a test that compares a later
// message by equality has to clear it first. The fixture resets the global workstation state
// around every test, which is why tests can rely on default names, types and counters.
std::string captured;
void capture(M_type, const std::string &text) { captured += text; }

class GksTool : public ::testing::Test {
protected:
    void SetUp() override
    {
        gks_ws_reset();
        captured.clear();
        MESS_set_writer(capture);
        // Opening a workstation loads the default font from here.
        RES_put("file_path", ZEV_FONT_DIR);
    }
    void TearDown() override
    {
        // Removed first, so that nothing sent while the kernel closes is appended to captured.
        MESS_set_writer(nullptr);
        gclose_gks();
        gks_ws_reset();
        RES_reset();
    }
};

TEST_F(GksTool, KernelErrorFileAndErrorPrint)
{
    // Closed kernel: nothing is printed.
    gerr_printf("gpolyline", "GKS not opened\n");
    EXPECT_EQ(captured, "");

    // /dev/null is not a directory, so no error file can be created below it; gopen_gks reports
    // this with 1.
    EXPECT_EQ(gopen_gks("/dev/null/gks.err", 0), 1);
    char name[] = "/tmp/gks_errXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    // Only the unique name is needed, since the kernel opens the file by name.
    close(fd);
    EXPECT_EQ(gopen_gks(name, 0), 0);
    gerr_printf("gpolyline", "invalid number of points: %d\n", 1);
    // One newline comes from the text itself, the other is added by gerr_printf.
    EXPECT_EQ(captured, "gpolyline: invalid number of points: 1\n\n");
    EXPECT_EQ(gclose_gks(), 0);
    captured.clear();
    gerr_printf("gpolyline", "GKS not opened\n");
    EXPECT_EQ(captured, "");  // the file was the error stream; it is gone
    std::remove(name);

    // Standard error stays set after closing.
    gopen_gks(nullptr, 0);
    gclose_gks();
    std::string long_text(200, 'x');
    gerr_printf("f", "%s", long_text.c_str());
    // The formatted text is cut to 79 characters before the newline is added; the function name in
    // front does not count towards them.
    EXPECT_EQ(captured, "f: " + std::string(79, 'x') + "\n");
}

TEST_F(GksTool, DeviceTests)
{
    struct Case {
        int type, win, pix, win_pix, ps, hpgl, meta;
    };
    // Type 2 belongs to no class, and WIN_PIX holds for the types of WIN and PIX together, here 1
    // and 6.
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 1, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 0, 1},
        {4, 0, 0, 0, 1, 0, 0}, {5, 0, 0, 0, 0, 1, 0}, {6, 0, 1, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(gset_win_type(c.type), 0);
        EXPECT_EQ(gget_win_type(), c.type);
        EXPECT_EQ(gtype_is_WIN(), c.win) << c.type;
        EXPECT_EQ(gtype_is_PIX(), c.pix) << c.type;
        EXPECT_EQ(gtype_is_WIN_PIX(), c.win_pix) << c.type;
        EXPECT_EQ(gtype_is_PS(), c.ps) << c.type;
        EXPECT_EQ(gtype_is_HPGL(), c.hpgl) << c.type;
        EXPECT_EQ(gtype_is_META(), c.meta) << c.type;
    }
    EXPECT_EQ(gget_ws_id(), 1);
}

TEST_F(GksTool, LifeCycleWithoutDevice)
{
    gopen_gks(nullptr, 0);
    EXPECT_EQ(gclose_ws(1), -1);
    EXPECT_EQ(gchk_graphics(), 0);
    // An unused type opens no device but the workstation counts as open.
    EXPECT_EQ(gopen_ws(1, nullptr, 2), 0);
    EXPECT_EQ(gchk_graphics(), 1);
    // The refused second open must leave the first one in place: the close below still succeeds.
    EXPECT_EQ(gopen_ws(1, nullptr, 2), -1);
    EXPECT_EQ(captured, "gopen_ws: workstation already open\n\n");
    EXPECT_EQ(gclose_ws(1), 0);
    EXPECT_EQ(gchk_graphics(), 0);
    EXPECT_EQ(gget_window_width(), 0);
    EXPECT_EQ(gclose_ws(1), -1);
    EXPECT_EQ(ginit_plot(-1), -1);
    EXPECT_EQ(ginit_plot(1), 0);
}

TEST_F(GksTool, NamesAndTitlesAreBounded)
{
    EXPECT_STREQ(gget_prog_name(), "V11_Arida");
    EXPECT_STREQ(gget_win_title(), "V11_Arida");
    const std::string long_text(300, 'a');
    EXPECT_EQ(gset_prog_name(long_text.c_str()), 0);
    EXPECT_EQ(std::string(gget_prog_name()), std::string(19, 'a'));
    // No window yet: -1, but the title is kept for the window.
    EXPECT_EQ(gset_win_title(long_text.c_str()), -1);
    EXPECT_EQ(std::string(gget_win_title()), std::string(59, 'a'));
    EXPECT_EQ(gset_geometry(long_text.c_str()), 1);
    EXPECT_EQ(std::string(gks_ws().geometry), std::string(39, 'a'));
    EXPECT_EQ(gset_win_title_extra("[1]"), -1);
    // Filled beforehand to show that the buffer is emptied even though the call fails.
    char extra[80] = "junk";
    EXPECT_EQ(gget_win_title_extra(extra), -1);
    EXPECT_STREQ(extra, "");
}

TEST_F(GksTool, WindowOperationsWithoutWindow)
{
    EXPECT_EQ(gupdate_window(), -1);
    EXPECT_EQ(gresize_window(-1, -1), 0);
    // File devices have no cursor.
    gset_win_type(GWS_PS);
    EXPECT_EQ(gset_cursor(3), 0);
    EXPECT_EQ(gget_cursor_type(), 0);
    EXPECT_EQ(gset_cursor_type(5), 0);
    // The return value is the previous type, here the 5 set just before.
    EXPECT_EQ(gset_cursor_type(2), 5);
    EXPECT_EQ(gbell(0), 0);
    EXPECT_EQ(gsync(), 0);
}

TEST_F(GksTool, CallCounterAndCacheSwitch)
{
    EXPECT_EQ(gget_cache(), 1);
    EXPECT_EQ(gset_cache(0), 0);
    EXPECT_EQ(gget_cache(), 0);
    // A call counts even when it yields no object. The reset in SetUp starts the counter at 0, so
    // it ends at exactly 1000.
    for (int i = 0; i < 1000; i++) EXPECT_EQ(gnew_obj(30, 2, 16, nullptr), nullptr);
    EXPECT_EQ(gks_ws().obj.num_objects, 1000);
}

TEST_F(GksTool, MessagesAndSegmentsOutsideTheMetafile)
{
    EXPECT_EQ(gmessage(1, "hello"), 0);
    EXPECT_EQ(gcreate_seg(7), 0);
    EXPECT_EQ(gclose_seg(7), 0);
    EXPECT_EQ(gdel_seg(7), 0);
    gset_win_type(GWS_META);
    // With the metafile type a segment call needs an open metafile. None is open, so the calls
    // that returned 0 above now fail.
    EXPECT_EQ(gcreate_seg(7), -1);
    EXPECT_EQ(gclose_seg(7), -1);
    EXPECT_EQ(gdel_seg(7), -1);
}

}  // namespace
