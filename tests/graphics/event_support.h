// Shared helpers of the event and frame tests: a clock of the test's own
// for the hold loop and the frame pauses, a window opened on the X server,
// and events sent to it from the test's own connection.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/mess.h"
#include "core/system.h"
#include "gks.h"
#include "graphics/gks_ws.h"

// A clock that only moves when the kernel sleeps.  The whole-second clock,
// the loop clock (ZEV_init_time / ZEV_elapse_time) and the sleeps all read
// it, so timing is exact and no test waits through real time.
struct FakeClock {
    static inline long long usec = 0;
    static inline std::vector<float> sleeps;
    // Called after every sleep with the number of sleeps so far.
    static inline std::function<void(int)> on_sleep;

    static long now() { return static_cast<long>(usec / 1000000); }
    static int sleep(float secs)
    {
        sleeps.push_back(secs);
        usec += std::max(1LL, std::llround(static_cast<double>(secs) * 1e6));
        if (on_sleep) on_sleep(static_cast<int>(sleeps.size()));
        return 0;
    }
    static int time_of_day(struct timeval *tv)
    {
        tv->tv_sec = static_cast<time_t>(usec / 1000000);
        tv->tv_usec = static_cast<suseconds_t>(usec % 1000000);
        return 0;
    }
    static double seconds() { return static_cast<double>(usec) / 1e6; }
    static void install(long long start_usec)
    {
        usec = start_usec;
        sleeps.clear();
        on_sleep = nullptr;
        gset_event_clock(now, sleep);
        ZEV_set_clock(time_of_day);
    }
    static void remove()
    {
        on_sleep = nullptr;
        gset_event_clock(nullptr, nullptr);
        ZEV_set_clock(nullptr);
    }
};

// One callback event as the program sees it.
struct CallbackEvent {
    int type;
    std::string text;
    float x, y;
    double at;  // fake clock, seconds
};

inline std::vector<CallbackEvent> &callback_events()
{
    static std::vector<CallbackEvent> events;
    return events;
}

inline void record_callback(int type, char *str, float x, float y)
{
    callback_events().push_back({type, str ? str : "", x, y, FakeClock::seconds()});
}

inline std::string &captured_messages()
{
    static std::string text;
    return text;
}

inline void capture_message(M_type, const std::string &text) { captured_messages() += text; }

// A key press sent to window `win` from the connection `dpy`, as a user
// typing in it makes one (the pointer at 10,10).
inline void send_key_event(Display *dpy, Window win, KeySym sym, unsigned state)
{
    XEvent e{};
    e.xkey.type = KeyPress;
    e.xkey.display = dpy;
    e.xkey.window = win;
    e.xkey.root = DefaultRootWindow(dpy);
    e.xkey.time = CurrentTime;
    e.xkey.x = e.xkey.y = 10;
    e.xkey.state = state;
    e.xkey.keycode = XKeysymToKeycode(dpy, sym);
    e.xkey.same_screen = True;
    XSendEvent(dpy, win, False, 0, &e);
}

// A press or release (`type`) of `button` at window pixel (x, y), sent the
// same way.
inline void send_button_event(Display *dpy, Window win, int type, unsigned button, unsigned state, int x, int y)
{
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.display = dpy;
    e.xbutton.window = win;
    e.xbutton.root = DefaultRootWindow(dpy);
    e.xbutton.time = CurrentTime;
    e.xbutton.x = x;
    e.xbutton.y = y;
    e.xbutton.state = state;
    e.xbutton.button = button;
    e.xbutton.same_screen = True;
    XSendEvent(dpy, win, False, 0, &e);
}

// The kernel's X window, opened fresh for every test, seen from a
// connection of the test's own.
class KernelWindow : public ::testing::Test {
protected:
    Display *dpy = nullptr;

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        dpy = XOpenDisplay(nullptr);
        if (!dpy) GTEST_SKIP() << "cannot connect to the X server";
        gks_ws_reset();
        callback_events().clear();
        captured_messages().clear();
        MESS_set_writer(capture_message);
        MESS_set(0, 0xFFFFFFFF);
        unsetenv("zevinverse");
        gopen_gks(nullptr, 0);
        ASSERT_EQ(gopen_ws(1, nullptr, GWS_X11), 0);
        FakeClock::install(1000300000LL);  // 1000.3 s
        gcheck_event();
        captured_messages().clear();
    }

    void TearDown() override
    {
        if (!dpy) return;
        FakeClock::remove();
        gset_mouse_callback(nullptr);
        gset_refresh_callback(0, nullptr);
        gclose_ws(1);
        gclose_gks();
        MESS_reset();
        XCloseDisplay(dpy);
    }

    Window win() const { return gget_root_window(); }

    // After a send: the server has the event and the kernel's queue holds it.
    void deliver() const
    {
        XSync(dpy, False);
        XSync(gget_display(), False);
    }

    void send_key(KeySym sym, unsigned state) const
    {
        send_key_event(dpy, win(), sym, state);
        deliver();
    }

    void send_button(int type, unsigned button, unsigned state, int x, int y) const
    {
        send_button_event(dpy, win(), type, button, state, x, y);
        deliver();
    }

    // A client message as another program drawing into the window sends it.
    void send_code(int code, Atom type = XA_NOTICE, int format = 8) const
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = dpy;
        e.xclient.window = win();
        e.xclient.message_type = type;
        e.xclient.format = format;
        if (format == 8) e.xclient.data.b[0] = static_cast<char>(code);
        else e.xclient.data.l[0] = code;
        XSendEvent(dpy, win(), True, 0, &e);
        deliver();
    }

    // Pixel of a kernel drawable, read through the kernel's display.
    static unsigned long pixel(Drawable d, int x, int y)
    {
        XImage *img = XGetImage(gget_display(), d, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!img) return ~0ul;
        const unsigned long p = XGetPixel(img, 0, 0);
        XDestroyImage(img);
        return p;
    }

    static void fill(Drawable d, unsigned long colour)
    {
        XSetForeground(gget_display(), gget_root_gc(), colour);
        XFillRectangle(gget_display(), d, gget_root_gc(), 0, 0, 640, 512);
        XSync(gget_display(), False);
    }

    std::string title() const
    {
        char *name = nullptr;
        if (!XFetchName(dpy, win(), &name) || !name) return "";
        std::string text = name;
        XFree(name);
        return text;
    }

    unsigned long back() const { return gks_ws().back_colr; }
};
