// The X window device against a real X server: window properties, the
// picture and its copy into the window, clearing, resizing (also when a
// window manager grants another size), titles, cursors and requests made
// before opening.
#include <gtest/gtest.h>

#include "../support/private_xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>

#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/mess.h"
#include "core/resrc.h"
#include "gks.h"
#include "graphics/gks_ws.h"

namespace {

// Opens the kernel's window on a real server and looks at the result from two sides: window
// properties mostly through the test's own connection dpy, pixels through the kernel's display.
// The kernel draws into a pixmap, the picture, and gupdate_window copies that into the window, so
// tests read the two drawables separately. Requests such as names, geometry or icon are stored in
// the global state and take effect when gopen_ws runs, so they must come before it. The two
// connections are not ordered against each other, hence the XSync calls between a change on one
// and a read on the other.
std::string captured;
void capture(M_type, const std::string &text) { captured += text; }

// An X server of the test's own (PrivateXvfb), so that playing the window
// manager or setting the server's resource database disturbs no other client.

// The kernel's window seen from a connection of the test's own.
class GksWindow : public ::testing::Test {
protected:
    Display *dpy = nullptr;

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        dpy = XOpenDisplay(nullptr);
        if (!dpy) GTEST_SKIP() << "cannot connect to the X server";
        gks_ws_reset();
        captured.clear();
        MESS_set_writer(capture);
        // A value inherited from the caller's environment would swap the background colour the
        // tests expect.
        unsetenv("zevinverse");
        // Opening a workstation loads the default font from here.
        RES_put("file_path", ZEV_FONT_DIR);
        gopen_gks(nullptr, 0);
    }

    void TearDown() override
    {
        // TearDown also runs after a skip in SetUp. Without a connection nothing was set up, so
        // there is nothing to undo.
        if (!dpy) return;
        // A test that has closed the workstation itself gets -1 here, which is ignored.
        gclose_ws(1);
        gclose_gks();
        MESS_set_writer(nullptr);
        unsetenv("zevinverse");
        RES_reset();
        XCloseDisplay(dpy);
    }

    // Pixel of a drawable of the kernel, read through the kernel's display.
    static unsigned long pixel(Drawable d, int x, int y)
    {
        XImage *img = XGetImage(gget_display(), d, x, y, 1, 1, AllPlanes, ZPixmap);
        // All bits set marks a failed read, so that the comparison with an expected colour fails
        // instead of the process crashing.
        if (!img) return ~0ul;
        unsigned long p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return p;
    }

    static void fill(Drawable d, unsigned long colour, int x, int y, int w, int h)
    {
        // This is the kernel's own graphics context, and its foreground stays changed after the
        // call.
        XSetForeground(gget_display(), gget_root_gc(), colour);
        XFillRectangle(gget_display(), d, gget_root_gc(), x, y, static_cast<unsigned>(w),
                       static_cast<unsigned>(h));
        // Waits until the server has done the drawing, so that a read from either connection sees
        // it.
        XSync(gget_display(), False);
    }

    static void drawable_size(Drawable d, unsigned *w, unsigned *h)
    {
        Window root;
        int x, y;
        unsigned bw, depth;
        // XGetGeometry writes through every pointer it is given, so the values not wanted here
        // need variables too.
        XGetGeometry(gget_display(), d, &root, &x, &y, w, h, &bw, &depth);
    }

    unsigned long white() const { return WhitePixel(dpy, DefaultScreen(dpy)); }
    unsigned long black() const { return BlackPixel(dpy, DefaultScreen(dpy)); }
};

TEST_F(GksWindow, OpensWithClassTitleAndHints)
{
    gset_prog_name("dral_test");
    // Switched off on purpose, to show that opening the X window turns it on again.
    gset_cache(0);
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0);
    EXPECT_EQ(gchk_graphics(), 1);
    EXPECT_EQ(gget_cache(), 1);  // events are handled on the X window
    EXPECT_EQ(gtype_is_WIN(), 1);
    Window win = gget_root_window();
    ASSERT_NE(win, 0u);

    XWindowAttributes attr;
    XGetWindowAttributes(dpy, win, &attr);
    EXPECT_EQ(attr.width, 640);
    EXPECT_EQ(attr.height, 512);
    // Asked on another connection right after opening, so gopen_ws may return only once the window
    // is mapped.
    EXPECT_EQ(attr.map_state, IsViewable);
    EXPECT_EQ(gget_window_width(), 640);
    EXPECT_EQ(gget_window_height(), 512);

    XClassHint ch;
    ASSERT_NE(XGetClassHint(dpy, win, &ch), 0);
    EXPECT_STREQ(ch.res_name, "dral_test");
    // The instance name follows gset_prog_name, while the class is fixed.
    EXPECT_STREQ(ch.res_class, "Zev");
    XFree(ch.res_name);
    XFree(ch.res_class);

    char *name = nullptr;
    ASSERT_NE(XFetchName(dpy, win, &name), 0);
    // Underscores of the default title V11_Arida appear as spaces. The program name set above does
    // not alter the title.
    EXPECT_STREQ(name, "V11 Arida");
    XFree(name);

    XSizeHints hints;
    long supplied;
    ASSERT_NE(XGetWMNormalHints(dpy, win, &hints, &supplied), 0);
    // The P flags mark a position and size chosen by the program. The US flags would claim a
    // user's choice, and no geometry was requested here.
    EXPECT_EQ(hints.flags & (PPosition | PSize), PPosition | PSize);
    EXPECT_EQ(hints.flags & (USPosition | USSize | PMinSize), 0);
    EXPECT_EQ(hints.x, 100);
    EXPECT_EQ(hints.y, 100);

    XWMHints *wm = XGetWMHints(dpy, win);
    ASSERT_NE(wm, nullptr);
    EXPECT_EQ(wm->initial_state, NormalState);
    EXPECT_TRUE(wm->flags & IconPixmapHint);
    unsigned iw, ih;
    drawable_size(wm->icon_pixmap, &iw, &ih);
    EXPECT_EQ(iw, 48u);
    EXPECT_EQ(ih, 48u);
    XFree(wm);

    // The picture is the window's size, cleared to the background (black).
    unsigned pw, ph;
    drawable_size(gget_base_window(), &pw, &ph);
    EXPECT_EQ(pw, 640u);
    EXPECT_EQ(ph, 512u);
    // Until another drawable is chosen, drawing goes to the picture and not to the window.
    EXPECT_EQ(gget_draw_window(), gget_base_window());
    EXPECT_EQ(pixel(gget_base_window(), 320, 256), black());
    // Opening leaves the waiting cursor set.
    EXPECT_EQ(gget_cursor_type(), GCURSOR_WAIT);

    EXPECT_EQ(gclose_ws(1), 0);
    EXPECT_EQ(gclose_ws(1), -1);
    EXPECT_EQ(gget_root_window(), 0u);
}

TEST_F(GksWindow, TitleSetBeforeOpeningAndChangedAfter)
{
    // -1 only says that there is no window yet; the title is stored and used by gopen_ws below.
    EXPECT_EQ(gset_win_title("Satellite_loop_1"), -1);
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0);
    Window win = gget_root_window();
    char *name = nullptr;
    ASSERT_NE(XFetchName(dpy, win, &name), 0);
    EXPECT_STREQ(name, "Satellite loop 1");
    XFree(name);
    char *icon_name = nullptr;
    ASSERT_NE(XGetIconName(dpy, win, &icon_name), 0);
    EXPECT_STREQ(icon_name, "Satellite loop 1");
    XFree(icon_name);

    EXPECT_EQ(gset_win_title("Second"), 0);
    EXPECT_EQ(gset_win_title_extra("[3]"), 0);
    XFetchName(dpy, win, &name);
    // The extra text follows the title after one space; the icon name checked below stays without
    // it.
    EXPECT_STREQ(name, "Second [3]");
    XFree(name);
    XGetIconName(dpy, win, &icon_name);
    EXPECT_STREQ(icon_name, "Second");
    XFree(icon_name);

    char extra[80];
    EXPECT_EQ(gget_win_title_extra(extra), 0);
    EXPECT_STREQ(extra, "[3]");
    EXPECT_EQ(gset_win_title_extra(""), 0);
    EXPECT_EQ(gget_win_title_extra(extra), 0);
    EXPECT_STREQ(extra, "");

    // A long name from elsewhere is cut to what the caller's buffer holds.
    XStoreName(dpy, win, ("Second " + std::string(200, 'z')).c_str());
    // The new name must have reached the server before the kernel reads it back over its own
    // connection.
    XSync(dpy, False);
    EXPECT_EQ(gget_win_title_extra(extra), 0);
    // The title and the space after it are skipped, and 79 characters plus the terminating null
    // fill the 80 bytes of the buffer.
    EXPECT_EQ(std::string(extra), std::string(79, 'z'));
}

TEST_F(GksWindow, UpdateCopiesThePictureIntoTheWindow)
{
    EXPECT_EQ(gupdate_window(), -1);
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0);
    fill(gget_base_window(), white(), 100, 50, 40, 30);
    // Drawing has changed the picture only; the window stays black until it is updated.
    EXPECT_EQ(pixel(gget_root_window(), 110, 60), black());
    EXPECT_EQ(gupdate_window(), 0);
    EXPECT_EQ(pixel(gget_root_window(), 110, 60), white());
    // The rectangle starts at column 100, so column 99 shows that the copy is not shifted.
    EXPECT_EQ(pixel(gget_root_window(), 99, 60), black());

    // Clearing the workstation fills the picture with the background.
    EXPECT_EQ(gclear_ws(1, GALWAYS), 0);
    EXPECT_EQ(pixel(gget_base_window(), 110, 60), black());
}

TEST_F(GksWindow, ClearRegionInWorldUnits)
{
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0);
    fill(gget_base_window(), white(), 0, 0, 640, 512);
    // Lower-left quarter of the unit window: pixels 0..255 by 256..511.
    const Glim lim = {0.0f, 0.5f, 0.0f, 0.5f};
    // World 0.5 lies at 255.5 device units on both axes. The pixels checked below sit just inside
    // and just outside that edge, and one lies right of the 511-unit plot area.
    EXPECT_EQ(gclear_region(&lim), 0);
    XSync(gget_display(), False);
    EXPECT_EQ(pixel(gget_base_window(), 10, 500), black());
    EXPECT_EQ(pixel(gget_base_window(), 255, 256), black());
    EXPECT_EQ(pixel(gget_base_window(), 257, 500), white());
    EXPECT_EQ(pixel(gget_base_window(), 10, 254), white());
    EXPECT_EQ(pixel(gget_base_window(), 600, 10), white());
}

TEST_F(GksWindow, ResizeFollowsTheWindow)
{
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0);
    fill(gget_base_window(), white(), 0, 0, 20, 20);
    const Pixmap old = gget_base_window();

    // Nothing changed: no new picture.
    EXPECT_EQ(gresize_window(-1, -1), 0);
    // The same pixmap id proves that no new picture was made, which would have cost a copy.
    EXPECT_EQ(gget_base_window(), old);

    // The window manager's part, played by the test.
    XResizeWindow(dpy, gget_root_window(), 300, 200);
    // Without this the kernel could ask for the window's size before the server has handled the
    // resize.
    XSync(dpy, False);
    // Negative sizes mean: take over whatever size the window has now. The result 1 reports a
    // change.
    EXPECT_EQ(gresize_window(-1, -1), 1);
    Gint w = 0, h = 0;
    gget_win_size(&w, &h);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    gget_root_size(&w, &h);
    EXPECT_EQ(w, 300);
    unsigned pw, ph;
    drawable_size(gget_base_window(), &pw, &ph);
    EXPECT_EQ(pw, 300u);
    EXPECT_EQ(ph, 200u);
    EXPECT_EQ(gget_draw_window(), gget_base_window());
    EXPECT_EQ(pixel(gget_base_window(), 5, 5), white());  // the old picture is kept
    // Outside the 20 by 20 square the new picture has the background colour, so the old content
    // sits unscaled at the top left.
    EXPECT_EQ(pixel(gget_base_window(), 25, 5), black());

    // Adopting the size while keeping the picture (replay path).
    XResizeWindow(dpy, gget_root_window(), 320, 240);
    XSync(dpy, False);
    const Pixmap kept = gget_base_window();
    // Zero sizes also adopt the window's size but leave the pixmap alone, so its id must not
    // change.
    EXPECT_EQ(gresize_window(0, 0), 1);
    EXPECT_EQ(gget_base_window(), kept);
    EXPECT_EQ(gget_window_width(), 320);

    // Setting a size.
    EXPECT_EQ(gresize_window(400, 300), 1);
    XWindowAttributes attr;
    XGetWindowAttributes(gget_display(), gget_root_window(), &attr);
    EXPECT_EQ(attr.width, 400);
    EXPECT_EQ(attr.height, 300);
    drawable_size(gget_base_window(), &pw, &ph);
    EXPECT_EQ(pw, 400u);
    EXPECT_EQ(ph, 300u);
    // The square drawn at the start has survived both replacements of the picture.
    EXPECT_EQ(pixel(gget_base_window(), 5, 5), white());
}

TEST_F(GksWindow, PictureTakesTheSizeTheWindowManagerGrants)
{
    PrivateXvfb server;
    Display *wdpy = server.display();
    if (!wdpy) GTEST_SKIP() << "cannot start a private Xvfb";
    // A minimal window manager: it maps every top-level window at 500x400
    // whatever was asked for.
    Window root = DefaultRootWindow(wdpy);
    // With this mask the server sends a MapRequest to this client instead of mapping the window.
    // It must be in force before gopen_ws runs, hence the XSync.
    XSelectInput(wdpy, root, SubstructureRedirectMask);
    XSync(wdpy, False);
    // The manager needs a thread of its own, because gopen_ws waits for the window to be mapped
    // and this test would otherwise have to answer its own request.
    std::thread wm([wdpy] {
        XEvent ev;
        for (;;) {
            XNextEvent(wdpy, &ev);
            if (ev.type == MapRequest) {
                // Resized before it is mapped, so the window is already 500 by 400 when it first
                // becomes visible.
                XResizeWindow(wdpy, ev.xmaprequest.window, 500, 400);
                XMapWindow(wdpy, ev.xmaprequest.window);
                XSync(wdpy, False);
                break;
            }
        }
    });
    const int rc = gopen_ws(1, server.name().c_str(), GWS_X11);
    // Joined before the assertion: leaving the test with a running thread object would end the
    // whole process. From here on wdpy is used by one thread again.
    wm.join();
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(gget_window_width(), 500);
    EXPECT_EQ(gget_window_height(), 400);
    unsigned pw, ph;
    drawable_size(gget_base_window(), &pw, &ph);
    EXPECT_EQ(pw, 500u);
    EXPECT_EQ(ph, 400u);
    // The workstation lives on the private server: close it before the
    // server goes away.
    EXPECT_EQ(gclose_ws(1), 0);
    // gclose_ws leaves the connection open, so the test closes it while the server still runs.
    // Clearing the pointer keeps later calls from using a closed display.
    XCloseDisplay(gks_ws().display);
    gks_ws().display = nullptr;
}

TEST_F(GksWindow, RequestsMadeBeforeOpening)
{
    // 48 by 48 pixels at one bit each, 6 bytes a row, make 288 bytes.
    unsigned char bits[288];
    for (int i = 0; i < 288; i++) bits[i] = i < 6 ? 0x01 : 0x00;  // top-left pixel only
    gset_icon_bitmap(bits);
    // Minus offsets count from the right and bottom edges of the screen, so the expected position
    // is the screen size less the window size: sw - 200 and sh - 100.
    gset_geometry("200x100-0-0");
    gset_iconic(1);
    gset_fixed_size();
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0);
    Window win = gget_root_window();
    XSizeHints hints;
    long supplied;
    ASSERT_NE(XGetWMNormalHints(dpy, win, &hints, &supplied), 0);
    // A requested geometry counts as the user's choice, which sets the US flags. The fixed size
    // shows as equal minimum and maximum.
    EXPECT_EQ(hints.flags & (USPosition | USSize | PMinSize | PMaxSize),
              USPosition | USSize | PMinSize | PMaxSize);
    const int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
    EXPECT_EQ(hints.x, sw - 200);
    EXPECT_EQ(hints.y, sh - 100);
    EXPECT_EQ(hints.min_width, 200);
    EXPECT_EQ(hints.max_height, 100);
    EXPECT_EQ(gget_window_width(), 200);

    XWMHints *wm = XGetWMHints(dpy, win);
    ASSERT_NE(wm, nullptr);
    EXPECT_EQ(wm->initial_state, IconicState);
    // The icon is one bit deep, so plane mask 1 fetches all of it.
    XImage *img = XGetImage(gget_display(), wm->icon_pixmap, 0, 0, 48, 48, 1, XYPixmap);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(XGetPixel(img, 0, 0), 1ul);
    // Together with the set pixel before it, this shows that the lowest bit of a byte is the
    // leftmost pixel.
    EXPECT_EQ(XGetPixel(img, 1, 0), 0ul);
    EXPECT_EQ(XGetPixel(img, 0, 1), 0ul);
    XDestroyImage(img);
    XFree(wm);
}

TEST_F(GksWindow, XResourceDefaultsOfTheProgramName)
{
    PrivateXvfb server;
    Display *xdpy = server.display();
    if (!xdpy) GTEST_SKIP() << "cannot start a private Xvfb";
    // Only entries that begin with the program name may apply; the value ON in capitals has to be
    // accepted as well.
    const char db[] = "gkstest.iconic: ON\ngkstest.geometry: 300x200+10+20\nother.iconic: on\n";
    // Xlib reads this property when a display is opened, so it must be in place before gopen_ws
    // connects. The length leaves out the terminating null.
    XChangeProperty(xdpy, DefaultRootWindow(xdpy), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(db), sizeof db - 1);
    XSync(xdpy, False);
    gset_prog_name("gkstest");
    ASSERT_EQ(gopen_ws(1, server.name().c_str(), GWS_X11), 0);
    Window win = gget_root_window();
    XSizeHints hints;
    long supplied;
    ASSERT_NE(XGetWMNormalHints(xdpy, win, &hints, &supplied), 0);
    EXPECT_EQ(hints.flags & (USPosition | USSize), USPosition | USSize);
    EXPECT_EQ(hints.x, 10);
    EXPECT_EQ(hints.y, 20);
    EXPECT_EQ(gget_window_width(), 300);
    XWMHints *wm = XGetWMHints(xdpy, win);
    ASSERT_NE(wm, nullptr);
    EXPECT_EQ(wm->initial_state, IconicState);
    XFree(wm);
    EXPECT_EQ(gclose_ws(1), 0);
    // As with the other private server, the kernel's connection is closed by hand before the
    // server ends.
    XCloseDisplay(gks_ws().display);
    gks_ws().display = nullptr;
}

TEST_F(GksWindow, InverseGivesWhiteBackground)
{
    // Set before opening, because the picture gets its background when the workstation opens.
    setenv("zevinverse", "1", 1);
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0);
    EXPECT_EQ(pixel(gget_base_window(), 10, 10), white());
    EXPECT_EQ(gget_inverse(), 1);
}

TEST_F(GksWindow, CursorsAndAccessors)
{
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0);
    // gset_cursor returns the cursor it replaces, here the one left by opening.
    EXPECT_EQ(gset_cursor(GCURSOR_PTR), GCURSOR_WAIT);
    EXPECT_EQ(gset_cursor(GCURSOR_LOOP), GCURSOR_PTR);
    EXPECT_EQ(gget_cursor_type(), GCURSOR_LOOP);
    for (Cursor c : gks_ws().cursors) EXPECT_NE(c, 0u);
    EXPECT_EQ(gbell(0), 0);
    EXPECT_EQ(gget_win_depth(), DefaultDepth(gget_display(), gget_screen()));
    EXPECT_EQ(gget_visual(), DefaultVisual(gget_display(), gget_screen()));
    EXPECT_NE(gget_red_mask(), 0ul);

    Pixmap frame = XCreatePixmap(gget_display(), gget_root_window(), 10, 10, gget_win_depth());
    EXPECT_EQ(gset_draw_window(frame), 0);
    EXPECT_EQ(gget_draw_window(), frame);
    // Zero directs drawing back to the picture. This comes before the pixmap is freed, so that the
    // kernel does not keep a drawable that is gone.
    EXPECT_EQ(gset_draw_window(0), 0);
    EXPECT_EQ(gget_draw_window(), gget_base_window());
    XFreePixmap(gget_display(), frame);

    EXPECT_EQ(gset_xsize(320, 256), 0);
    XWindowAttributes attr;
    XGetWindowAttributes(dpy, gget_root_window(), &attr);
    EXPECT_EQ(attr.width, 320);
    EXPECT_EQ(attr.height, 256);
    gset_xoff(5, 6);
    Gint x = 0, y = 0;
    gget_win_offset(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    // No X error was raised along the way.
    EXPECT_EQ(gks_ws().Xerror, 0);
    EXPECT_EQ(captured, "");
}

TEST_F(GksWindow, ReopeningAfterClose)
{
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0);
    ASSERT_EQ(gclose_ws(1), 0);
    ASSERT_EQ(gopen_ws(1, "", GWS_X11), 0);
    // The default size again: nothing of the first window may carry over into the second.
    EXPECT_EQ(gget_window_width(), 640);
    XWindowAttributes attr;
    XGetWindowAttributes(dpy, gget_root_window(), &attr);
    EXPECT_EQ(attr.height, 512);
}

}  // namespace
