// Drawing into another program's drawable (device 6): the forms of the
// window text, its failures, the drawing-area geometry, the
// owner's title, and the new-frame and end handshakes with an owner window
// in a second process.
#include "event_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/resrc.h"

namespace {

unsigned long pixel_of(Drawable d, int x, int y)
{
    // The read goes over the workstation's own connection, so this works only between gopen_ws and
    // gclose_ws. A failed read returns all bits set, which is meant to match no expected colour.
    XImage *img = XGetImage(gget_display(), d, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return ~0ul;
    const unsigned long p = XGetPixel(img, 0, 0);
    XDestroyImage(img);
    return p;
}

// A top window and a 640x512 pixmap of the test's own, standing for the
// owner's.
class PixDevice : public ::testing::Test {
protected:
    Display *dpy = nullptr;
    Window top = 0;
    Pixmap pix = 0;

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        dpy = XOpenDisplay(nullptr);
        if (!dpy) GTEST_SKIP() << "cannot connect to the X server";
        gks_ws_reset();
        captured_messages().clear();
        MESS_set_writer(capture_message);
        // Either variable can supply the window text when gopen_ws gets none, so a value left in
        // the environment would change the tests for missing text.
        unsetenv("zevwindow");
        unsetenv("WINDOW");
        top = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 640, 512, 0, 0, 0);
        XStoreName(dpy, top, "loop [3]");
        pix = XCreatePixmap(dpy, top, 640, 512, static_cast<unsigned>(DefaultDepth(dpy, DefaultScreen(dpy))));
        // The workstation connects to the server by itself. Without the sync, the window and
        // pixmap requests could still be waiting in this connection's buffer when the other one
        // names their ids.
        XSync(dpy, False);
        gopen_gks(nullptr, 0);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when nothing was opened.
        if (!dpy) return;
        // The fake clock goes first because its sleep hook may hold dpy. The workstation is closed
        // next, while the window and pixmap it draws on still exist.
        FakeClock::remove();
        if (gchk_graphics()) gclose_ws(1);
        gclose_gks();
        gset_geometry("");
        gset_pix_mode(0);
        MESS_set_writer(nullptr);
        MESS_reset();
        XFreePixmap(dpy, pix);
        XDestroyWindow(dpy, top);
        XCloseDisplay(dpy);
    }
    // The window text stands after a comma, with nothing in front of it.
    int open(const std::string &spec) { return gopen_ws(1, ("," + spec).c_str(), GWS_PIX); }
    std::string plus_spec() const
    {
        // The plus form names the top window as well as the drawable, for example "+71:72:640x512"
        // for window 71 and pixmap 72.
        return "+" + std::to_string(top) + ":" + std::to_string(pix) + ":640x512";
    }
};

TEST_F(PixDevice, EveryFormOpensOnTheOwnersDrawable)
{
    ASSERT_EQ(open(plus_spec()), 0) << captured_messages();
    EXPECT_EQ(gks_ws().win_type, GWS_PIX);
    EXPECT_EQ(gget_root_window(), top);
    EXPECT_EQ(gget_base_window(), pix);
    // The " [3]" at the end of the owner's window name is not part of the title.
    EXPECT_STREQ(gget_win_title(), "loop");
    EXPECT_EQ(gget_cache(), 0);
    EXPECT_EQ(gget_redraw(), 0);
    int w = 0, h = 0;
    gget_win_size(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 512);
    // Drawing lands in the owner's pixmap.
    const Gcolr_rep red = {1, 0, 0};
    gset_colr_rep(1, 2, &red);
    gset_fill_colr_ind(2);
    Gpt box[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    gfill_area(4, box);
    gsync();
    EXPECT_EQ(pixel_of(pix, 320, 256), static_cast<unsigned long>(gget_color_ind(2)));
    gclose_ws(1);

    // Hexadecimal drawable with a colormap: the user colormap.
    const Colormap cmap = DefaultColormap(dpy, DefaultScreen(dpy));
    char hex[80];
    std::snprintf(hex, sizeof hex, "0x%lx:640x512:%lu", pix, cmap);
    ASSERT_EQ(open(hex), 0) << captured_messages();
    EXPECT_EQ(gget_user_cmap(), cmap);
    EXPECT_EQ(gget_root_window(), pix);  // no top window in this form
    gclose_ws(1);

    // Decimal without the colormap field: the default colormap stays.
    gset_user_cmap(0);
    // The user colormap was set to zero just before, since the hexadecimal form had filled it in;
    // a zero afterwards shows that this form does not touch it.
    ASSERT_EQ(open(std::to_string(pix) + ":640x512"), 0);
    EXPECT_EQ(gget_user_cmap(), 0ul);
    gclose_ws(1);

    // From the environment, and from a file found along "file_path".
    setenv("WINDOW", plus_spec().c_str(), 1);
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_PIX), 0) << captured_messages();
    EXPECT_EQ(gget_base_window(), pix);
    gclose_ws(1);
    unsetenv("WINDOW");

    const auto dir = std::filesystem::temp_directory_path() / ("zev_pix_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // "w3" reads the file ending in .3 and "W" the one ending in .win. The root window tells them
    // apart: top for the plus form, the pixmap itself for the other. Text after the first blank is
    // ignored.
    std::ofstream(dir / "zozodav.3") << plus_spec() << " rest of line\n";
    std::ofstream(dir / "zozodav.win") << std::to_string(pix) << ":640x512\n";
    RES_put("file_path", dir.c_str());
    ASSERT_EQ(open("w3"), 0) << captured_messages();
    EXPECT_EQ(gget_root_window(), top);
    gclose_ws(1);
    ASSERT_EQ(open("W"), 0) << captured_messages();
    EXPECT_EQ(gget_root_window(), pix);
    gclose_ws(1);
    ASSERT_EQ(open("wx"), 0) << captured_messages();
    gclose_ws(1);
    std::filesystem::remove_all(dir);
}

TEST_F(PixDevice, MissingOrBadWindowTextsAreRefused)
{
    const struct {
        const char *conn;
        const char *message;
    } cases[] = {
        {nullptr, "gopen_ws: window parameters not specified\n"},
        {",0:640x512", "gopen_ws: window id not specified\n"},
        {",+12", "gopen_ws: window id not specified\n"},
        {",no_such_window_file", "gopen_ws: unable to open window id file\n"},
    };
    // With a search path that leads nowhere, a text that is not a window id can only fail as a
    // file name.
    RES_put("file_path", "/nonexistent");
    for (const auto &c : cases) {
        captured_messages().clear();
        EXPECT_EQ(gopen_ws(1, c.conn, GWS_PIX), -1) << (c.conn ? c.conn : "(none)");
        EXPECT_NE(captured_messages().find(c.message), std::string::npos) << captured_messages();
        EXPECT_FALSE(gchk_graphics());
    }
    // An empty window text from the environment.
    setenv("zevwindow", "", 1);
    captured_messages().clear();
    // A variable that is set but empty counts as given, so the complaint is about the window id
    // and not about missing parameters.
    EXPECT_EQ(gopen_ws(1, nullptr, GWS_PIX), -1);
    EXPECT_NE(captured_messages().find("gopen_ws: window id not specified\n"), std::string::npos);
    unsetenv("zevwindow");
}

TEST_F(PixDevice, GeometryPlacesTheDrawingArea)
{
    // With P the area is split into columns and rows and the offset picks a cell: P2x2+1+1 starts
    // at 320, 256, and P3x1 is 640 / 3 = 213 wide. With p0.5x0.5 the numbers are fractions of the
    // area. Plain sizes are pixels, cut down to the 640 by 512 drawable.
    const struct {
        const char *geom;
        int x, y, w, h;
    } cases[] = {
        {"P2x2+1+1", 320, 256, 320, 256},
        {"P3x1", 0, 0, 213, 512},
        {"p0.5x0.5+0.5+0", 320, 0, 320, 256},
        {"1000x1000+0+0", 0, 0, 640, 512},
        {"300x200+10+20", 10, 20, 300, 200},
        {"300x200", 0, 0, 300, 200},
    };
    for (const auto &c : cases) {
        gset_geometry(c.geom);
        ASSERT_EQ(open(plus_spec()), 0) << c.geom;
        // Starting from -1, a value that was never filled in cannot pass for a real offset of 0.
        int x = -1, y = -1, w = -1, h = -1;
        gget_win_offset(&x, &y);
        gget_win_size(&w, &h);
        EXPECT_EQ(x, c.x) << c.geom;
        EXPECT_EQ(y, c.y) << c.geom;
        EXPECT_EQ(w, c.w) << c.geom;
        EXPECT_EQ(h, c.h) << c.geom;
        gclose_ws(1);
    }
}

TEST_F(PixDevice, AnOwnerThatKeepsItsPlusIsNotWaitedForEver)
{
    XStoreName(dpy, top, "owner");
    XSync(dpy, False);
    // The clock counts microseconds, so it starts at 1000 seconds, the amount taken off again when
    // the wait is measured.
    FakeClock::install(1000000000LL);
    Display *mine = dpy;
    Window w = top;
    FakeClock::on_sleep = [mine, w](int n) {
        // The plus appears during the first sleep and is never taken away. The sync makes the new
        // name visible to the workstation's connection before it looks again.
        if (n == 1) {
            XStoreName(mine, w, "owner +");
            XSync(mine, False);
        }
    };
    gset_pix_mode(2);
    // The open still succeeds: after 20 seconds of fake time the wait is given up with a message.
    ASSERT_EQ(open(plus_spec()), 0);
    EXPECT_NE(captured_messages().find("gopen_ws: window owner not responding\n"), std::string::npos);
    EXPECT_NEAR(FakeClock::seconds() - 1000.0, 20.0, 0.01);
}

// ---- an owner in a second process ----

struct Owner {
    pid_t pid = -1;
    FILE *out = nullptr;
    unsigned long top = 0, picture = 0;

    bool start()
    {
        int fd[2];
        if (pipe(fd) != 0) return false;
        pid = fork();
        if (pid == 0) {
            // The helper's standard output becomes the pipe, through which it reports its window
            // ids and later its result.
            dup2(fd[1], 1);
            close(fd[0]);
            const std::string path = std::string(ZEV_HELPER_DIR) + "/gks_owner_helper";
            execl(path.c_str(), path.c_str(), static_cast<char *>(nullptr));
            // Reached only when execl fails. _exit leaves out the exit handlers and buffered
            // output copied from the test process.
            _exit(127);
        }
        // The parent has to drop its copy of the write end, or the read loop in finish() would
        // never see the end of the output.
        close(fd[1]);
        out = fdopen(fd[0], "r");
        // Waits until the helper has printed both ids. If it could not be started, the pipe ends
        // at once, fewer than two numbers are read and start() returns false.
        return out && std::fscanf(out, "%lu %lu", &top, &picture) == 2;
    }
    // The helper's last line, after it ended.
    std::string finish()
    {
        // Reading runs to the end of the pipe, so this blocks until the helper closes its output;
        // waitpid then collects the ended process.
        char line[200] = "";
        std::string text;
        while (std::fgets(line, sizeof line, out)) text += line;
        std::fclose(out);
        int status = 0;
        waitpid(pid, &status, 0);
        return text;
    }
};

TEST_F(PixDevice, NewFrameAndEndHandshakesWithTheOwner)
{
    Owner owner;
    ASSERT_TRUE(owner.start());
    gset_pix_mode(2);
    ASSERT_EQ(open("+" + std::to_string(owner.top) + ":" + std::to_string(owner.picture) + ":640x512"), 0)
        << captured_messages();
    EXPECT_EQ(captured_messages().find("not responding"), std::string::npos);
    const Gcolr_rep red = {1, 0, 0};
    gset_colr_rep(1, 2, &red);
    gset_fill_colr_ind(2);
    Gpt box[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    gfill_area(4, box);
    gsync();
    // The pixel value is looked up while the workstation is still open, for comparison with what
    // the owner reports after the close.
    const unsigned long drawn = static_cast<unsigned long>(gget_color_ind(2));
    gset_pix_mode(9);
    gclose_ws(1);
    // The owner made a frame, the picture we drew is that frame, and the end
    // message ended its hold loop.
    const std::string result = owner.finish();
    EXPECT_NE(result.find("frames=1 pixel=" + std::to_string(drawn)), std::string::npos) << result;
}

}  // namespace
