// Window events and the hold loop against a real X server: key and button
// texts passed to the program's callback, the keys and buttons acting on the
// loop, client messages of a program drawing into the window, exposures,
// rubber bands, and the refresh and polling timing of the hold loop.
#include "event_support.h"

#include "core/resrc.h"
#include "graphics/gif.h"
#include "graphics/img_tool.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <thread>

namespace {

using Events = KernelWindow;

// World units of the transformation used by the tests: 10 x 8 units over
// the lower-left part of the window.
void use_world()
{
    const Glim win = {0.0f, 10.0f, 0.0f, 8.0f};
    const Glim vp = {0.0f, 1.0f, 0.0f, 0.8f};
    gset_win(1, &win);
    gset_vp(1, &vp);
    gsel_norm_tran(1);
}

TEST_F(Events, KeysReachTheCallbackOnlyInsideTheHoldLoop)
{
    use_world();
    gset_mouse_callback(record_callback);
    XWarpPointer(dpy, None, win(), 0, 0, 0, 0, 100, 200);
    XSync(dpy, False);

    // Outside the hold loop a key is counted but not acted on.
    send_key(XK_v, Mod1Mask);
    EXPECT_EQ(gcheck_event(), 1);
    EXPECT_TRUE(callback_events().empty());

    // Inside, the loop waits for events (no refresh): keys come from another
    // thread until the first one has arrived, then Return with Shift ends it.
    std::atomic<bool> done{false};
    std::thread sender([&] {
        Display *d = XOpenDisplay(nullptr);
        if (!d) return;
        auto key = [&](KeySym sym, unsigned state) {
            XEvent e{};
            e.xkey.type = KeyPress;
            e.xkey.window = gget_root_window();
            e.xkey.root = DefaultRootWindow(d);
            e.xkey.state = state;
            e.xkey.keycode = XKeysymToKeycode(d, sym);
            e.xkey.same_screen = True;
            XSendEvent(d, e.xkey.window, False, 0, &e);
            XSync(d, False);
        };
        for (int i = 0; i < 250 && !done; ++i) {
            key(XK_v, Mod1Mask);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (gks_ws().event.input_mode == 2) break;
        }
        key(XK_Return, ShiftMask);
        XCloseDisplay(d);
    });
    EXPECT_EQ(ghold(1), 0);
    done = true;
    sender.join();

    const auto &ev = callback_events();
    ASSERT_GE(ev.size(), 2u);
    for (size_t i = 0; i + 1 < ev.size(); ++i) {
        EXPECT_EQ(ev[i].type, 2);
        EXPECT_EQ(ev[i].text, "v-Alt");
        EXPECT_FLOAT_EQ(ev[i].x, xp_W(100));
        EXPECT_FLOAT_EQ(ev[i].y, yp_W(200));
    }
    EXPECT_NE(ev[0].x, 100.0f);
    EXPECT_EQ(ev.back().type, 2);
    EXPECT_EQ(ev.back().text, "Ret-Shft");
    EXPECT_EQ(gks_ws().event.input_mode, 0);
    EXPECT_EQ(gget_cursor_type(), GCURSOR_X);
}

TEST_F(Events, KeyTextsCarryTheModifiersInOrder)
{
    gset_mouse_callback(record_callback);
    gset_input_mode(1);
    const struct {
        KeySym sym;
        unsigned state;
        const char *text;
    } cases[] = {
        {XK_a, 0, "a"},
        {XK_v, ShiftMask | Mod1Mask, "V-Alt-Shft"},
        {XK_1, ControlMask | Mod1Mask, "1-Alt-Cntrl"},
        {XK_1, Mod1Mask | ShiftMask | ControlMask, "!-Alt-Shft-Cntrl"},
        {XK_F1, 0, ""},
        {XK_Return, ControlMask, "Ret-Cntrl"},
    };
    for (const auto &c : cases) {
        gset_input_mode(1);
        callback_events().clear();
        send_key(c.sym, c.state);
        gcheck_event();
        ASSERT_EQ(callback_events().size(), 1u) << c.text;
        EXPECT_EQ(callback_events()[0].text, c.text);
    }
    // Return ended the (pretend) hold loop; Alt+q does so as well.
    EXPECT_EQ(gget_input_mode(), 0);
    gset_input_mode(1);
    send_key(XK_q, Mod1Mask);
    gcheck_event();
    EXPECT_EQ(gget_input_mode(), 0);
}

TEST_F(Events, ButtonTwoTogglesLoopingUnlessAltIsHeld)
{
    use_world();
    gset_mouse_callback(record_callback);
    ASSERT_EQ(gget_looping(), 0);

    send_button(ButtonPress, Button2, 0, 40, 60);
    EXPECT_EQ(gcheck_event(), 0);  // a press is no user event
    EXPECT_EQ(gget_looping(), 1);
    EXPECT_NE(captured_messages().find("Looping initiated\n"), std::string::npos);

    send_button(ButtonPress, Button2, Mod1Mask, 40, 60);
    gcheck_event();
    EXPECT_EQ(gget_looping(), 1);

    send_button(ButtonRelease, Button2, ShiftMask, 50, 70);
    send_button(ButtonPress, 4, 0, 1, 1);  // a wheel: no text, no frame action
    EXPECT_EQ(gcheck_event(), 1);
    EXPECT_EQ(gget_looping(), 1);

    const auto &ev = callback_events();
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].type, 3);
    EXPECT_EQ(ev[0].text, "B2-P");
    EXPECT_FLOAT_EQ(ev[0].x, xp_W(40));
    EXPECT_FLOAT_EQ(ev[0].y, yp_W(60));
    EXPECT_EQ(ev[1].text, "B2-P-Alt");
    EXPECT_EQ(ev[2].text, "B2-R-Shft");
    EXPECT_FLOAT_EQ(ev[2].x, xp_W(50));
    EXPECT_EQ(ev[3].text, "");
}

TEST_F(Events, ButtonsAndKeysStepFramesOrChangeTheLoopSpeed)
{
    for (int i = 0; i < 3; ++i) gcreate_frame(-1);
    gdisplay_frame(0);
    send_button(ButtonPress, Button3, 0, 5, 5);
    gcheck_event();
    EXPECT_EQ(gget_cur_frame(), 1);
    send_button(ButtonPress, Button1, 0, 5, 5);
    send_button(ButtonPress, Button1, 0, 5, 5);
    gcheck_event();
    EXPECT_EQ(gget_cur_frame(), 2);  // back past the first wraps to the last

    // Keys act only inside the hold loop.
    gset_input_mode(1);
    send_key(XK_bracketright, Mod1Mask);
    gcheck_event();
    EXPECT_EQ(gget_cur_frame(), 0);

    // Looping: ']' makes it faster, '[' slower, in steps of 0.1 s above
    // about 0.1 s and 0.05 s below.
    send_key(XK_l, Mod1Mask);
    gcheck_event();
    ASSERT_EQ(gget_looping(), 1);
    const float expect[] = {0.4f, 0.3f, 0.2f, 0.1f, 0.05f, 0.0f, 0.0f};
    for (float e : expect) {
        send_key(XK_bracketright, Mod1Mask);
        gcheck_event();
        EXPECT_NEAR(gget_loop_delay(), e, 1e-5f);
    }
    const float slower[] = {0.05f, 0.1f, 0.2f};
    for (float e : slower) {
        send_button(ButtonPress, Button1, 0, 5, 5);
        gcheck_event();
        EXPECT_NEAR(gget_loop_delay(), e, 1e-5f);
    }
    EXPECT_NEAR(gget_frame_delay(0), 0.2f, 1e-5f);
    EXPECT_FLOAT_EQ(gget_frame_delay(2), 1.0f);

    // Alt+d deletes the current frame.
    send_key(XK_d, Mod1Mask);
    gcheck_event();
    EXPECT_EQ(gget_num_images(), 2);
}

TEST_F(Events, EndMessageEndsTheHoldLoopOtherMessagesDoNot)
{
    gset_refresh_callback(1000, nullptr);  // polls, so the clock drives the test
    FakeClock::on_sleep = [this](int n) {
        if (n == 1) send_code(9, XA_NOTICE, 32);     // another kind of message
        if (n == 2) send_code(9, XA_WM_NAME, 8);      // another type
        if (n == 3) send_code(9);
        if (n > 10) send_key(XK_q, Mod1Mask);         // keeps a broken loop from hanging
    };
    EXPECT_EQ(ghold(1), 0);
    EXPECT_EQ(FakeClock::sleeps.size(), 3u);
    EXPECT_EQ(gget_input_mode(), 1);  // mode 0 again after the loop
    EXPECT_EQ(title(), "V11 Arida");
}

TEST_F(Events, NewFrameMessageAddsAnEmptyLastFrameKeepingACopy)
{
    const unsigned long colour = 0x00ff00ul & (gks_ws().grn_mask ? gks_ws().grn_mask : ~0ul);
    for (int i = 0; i < 3; ++i) gcreate_frame(-1);
    const Pixmap drawable = gget_frame_id(2);
    fill(drawable, colour);

    send_code(2);
    gcheck_event();
    ASSERT_EQ(gget_num_images(), 4);
    EXPECT_EQ(gget_frame_id(3), drawable);  // the other program's drawable is the new frame
    EXPECT_EQ(pixel(drawable, 320, 256), back());
    EXPECT_NE(gget_frame_id(2), drawable);
    EXPECT_EQ(pixel(gget_frame_id(2), 320, 256), colour);
    EXPECT_FLOAT_EQ(gget_frame_delay(2), 0.5f);
    EXPECT_FLOAT_EQ(gget_frame_delay(3), 1.0f);
    EXPECT_EQ(title(), "V11 Arida");  // the "+" is gone again
}

TEST_F(Events, NewFrameMessageWithoutFramesMakesThePictureFrameZero)
{
    const Drawable picture = gget_base_window();
    send_code(2);
    gcheck_event();
    ASSERT_EQ(gget_num_images(), 1);
    EXPECT_EQ(gget_frame_id(0), picture);
    EXPECT_NE(gget_base_window(), picture);
    EXPECT_NE(gget_base_window(), 0u);
    EXPECT_EQ(gget_looping(), 1);
}

TEST_F(Events, ExposuresInARowCopyThePictureOnce)
{
    const unsigned long white = WhitePixel(dpy, DefaultScreen(dpy));
    XEvent expose{};
    expose.xexpose.type = Expose;
    expose.xexpose.window = win();
    expose.xexpose.width = 640;
    expose.xexpose.height = 512;

    fill(gget_base_window(), white);
    gprocess_x11_event(&expose);
    EXPECT_EQ(pixel(win(), 10, 10), white);
    fill(gget_base_window(), back());
    gprocess_x11_event(&expose);
    EXPECT_EQ(pixel(win(), 10, 10), white);  // not copied again

    XEvent other{};
    other.xany.type = MapNotify;
    other.xmap.window = win();
    gprocess_x11_event(&other);
    gprocess_x11_event(&expose);
    EXPECT_EQ(pixel(win(), 10, 10), back());
}

TEST_F(Events, MappedFollowsTheWindow)
{
    EXPECT_EQ(gis_mapped(), 1);
    XUnmapWindow(dpy, win());
    deliver();
    gcheck_event();
    EXPECT_EQ(gis_mapped(), 0);
    XMapWindow(dpy, win());
    deliver();
    gcheck_event();
    EXPECT_EQ(gis_mapped(), 1);
}

TEST_F(Events, ResizePassesTheNewSize)
{
    gset_mouse_callback(record_callback);
    XResizeWindow(dpy, win(), 400, 300);
    deliver();
    gcheck_event();
    ASSERT_FALSE(callback_events().empty());
    const CallbackEvent &e = callback_events().back();
    EXPECT_EQ(e.type, 2);
    EXPECT_EQ(e.text, "size");
    EXPECT_FLOAT_EQ(e.x, 400.0f);
    EXPECT_FLOAT_EQ(e.y, 300.0f);
    EXPECT_EQ(gget_window_width(), 400);
}

class RubberBand : public Events {
protected:
    void SetUp() override
    {
        Events::SetUp();
        if (!dpy) return;
        GKS_ws &ws = gks_ws();
        if (!ws.line.line_gc) ws.line.line_gc = XCreateGC(ws.display, ws.root_window, 0, nullptr);
        XSetForeground(ws.display, ws.line.line_gc, WhitePixel(dpy, DefaultScreen(dpy)));
        XClearWindow(ws.display, ws.root_window);
        use_world();
        // The viewport of the transformation clips the line context; the
        // bands are checked over the whole window.
        XSetClipMask(ws.display, ws.line.line_gc, None);
        gset_mouse_callback(record_callback);
    }

    static XEvent motion(int x, int y)
    {
        XEvent e{};
        e.xmotion.type = MotionNotify;
        e.xmotion.window = gget_root_window();
        e.xmotion.x = x;
        e.xmotion.y = y;
        return e;
    }
    static XEvent button(int type, int x, int y)
    {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.window = gget_root_window();
        e.xbutton.button = Button1;
        e.xbutton.state = Mod1Mask;
        e.xbutton.x = x;
        e.xbutton.y = y;
        return e;
    }
    void run(std::initializer_list<XEvent> events)
    {
        for (XEvent e : events) gprocess_x11_event(&e);
        XSync(gget_display(), False);
    }
    unsigned long white() const { return WhitePixel(dpy, DefaultScreen(dpy)); }
    // A band pixel within one pixel of (x, y): lines of width 0 may round
    // either way.
    bool drawn_near(int x, int y) const
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (pixel(win(), x + dx, y + dy) == white()) return true;
        return false;
    }
};

TEST_F(RubberBand, RectangleFollowsThePointerAndEndsWithinTheLimits)
{
    gset_rubber_band(2);
    const Gpt lim[2] = {{xp_W(0), yp_W(0)}, {xp_W(100), yp_W(90)}};
    gset_rubber_band_limits(lim);
    run({button(ButtonPress, 10, 10), motion(50, 50), motion(60, 60), button(ButtonRelease, 300, 70)});

    const unsigned long black = back();
    EXPECT_EQ(pixel(win(), 50, 30), black);   // first band erased
    EXPECT_EQ(pixel(win(), 60, 30), black);   // second band erased
    EXPECT_EQ(pixel(win(), 100, 30), white()); // final band, cut at the limit
    EXPECT_EQ(pixel(win(), 30, 70), white());
    EXPECT_EQ(pixel(win(), 30, 40), black);
    EXPECT_EQ(gget_line_gc_func(), 3);  // back to copy mode
    EXPECT_EQ(gks_ws().event.rubber_band, 0);

    ASSERT_EQ(callback_events().size(), 2u);
    EXPECT_EQ(callback_events()[1].text, "B1-R-Alt");
    EXPECT_FLOAT_EQ(callback_events()[1].x, xp_W(300));  // the event position
}

TEST_F(RubberBand, MovingPointKeepsItsConstrainedCoordinate)
{
    gset_rubber_band(3);
    const Gpt fixed[3] = {{xp_W(100), yp_W(100)}, {xp_W(200), yp_W(20)}, {xp_W(20), yp_W(20)}};
    ASSERT_EQ(gset_rubber_band_points(fixed, 3, 1), 1);
    run({button(ButtonPress, 100, 100), motion(150, 200), button(ButtonRelease, 180, 250)});

    ASSERT_EQ(callback_events().size(), 2u);
    EXPECT_NEAR(callback_events()[1].x, xp_W(100), 1e-4f);
    EXPECT_NEAR(callback_events()[1].y, yp_W(250), 1e-4f);
    // Lines from (100, 250) to both fixed points.
    EXPECT_TRUE(drawn_near(100, 250));
    EXPECT_TRUE(drawn_near(150, 135));
    EXPECT_TRUE(drawn_near(60, 135));
    EXPECT_FALSE(drawn_near(125, 155));  // the band from (100, 200) is gone
}

TEST_F(RubberBand, PointCountIsChecked)
{
    const Gpt pts[6] = {};
    EXPECT_EQ(gset_rubber_band_points(pts, 6, 0), 0);
    EXPECT_EQ(gset_rubber_band_points(pts, -1, 0), 0);
    EXPECT_EQ(gset_rubber_band_points(nullptr, 2, 0), 0);
    EXPECT_EQ(gks_ws().event.rubber_band_num, 0);
    EXPECT_NE(captured_messages().find("gset_rubber_band_points: invalid number of points: 6\n"),
              std::string::npos);
    EXPECT_EQ(gset_rubber_band_points(pts, 5, 2), 1);
    EXPECT_EQ(gks_ws().event.rubber_band_num, 5);
}

int refresh_calls = 0;
std::vector<double> refresh_times;
void on_refresh()
{
    refresh_calls++;
    refresh_times.push_back(FakeClock::seconds());
}

TEST_F(Events, RefreshRunsOncePerSecondPassedAndPollingSlowsWhenIdle)
{
    refresh_calls = 0;
    refresh_times.clear();
    gset_refresh_callback(1, on_refresh);
    FakeClock::on_sleep = [this](int n) {
        if (n == 60) send_button(ButtonRelease, Button1, 0, 5, 5);  // a user event
        if (n == 62) send_button(ButtonPress, Button1, Mod1Mask, 5, 5);  // not one
        if (n == 75) send_code(9);
        if (n > 200) send_code(9);
    };
    ghold(1);

    const auto &s = FakeClock::sleeps;
    ASSERT_EQ(s.size(), 75u);
    for (size_t i = 0; i < 50; ++i) EXPECT_FLOAT_EQ(s[i], 0.1f) << i;
    for (size_t i = 50; i < 60; ++i) EXPECT_FLOAT_EQ(s[i], 0.5f) << i;
    for (size_t i = 60; i < 75; ++i) EXPECT_FLOAT_EQ(s[i], 0.1f) << i;

    // Start 1000.3: calls at the first poll whose whole second passes 1001,
    // 1002, ... one per pass.
    // Polls end at 1000.3 + 0.1 k up to 1005.3, then every 0.5 s up to 1010.3
    // (the event), then every 0.1 s again.
    std::vector<double> expect = {1002.0, 1003.0, 1004.0, 1005.0, 1006.3,
                                  1007.3, 1008.3, 1009.3, 1010.3, 1011.0};
    ASSERT_EQ(refresh_times.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) EXPECT_NEAR(refresh_times[i], expect[i], 1e-6) << i;
}

TEST_F(Events, LateClockCatchesUpOnePeriodPerPass)
{
    refresh_calls = 0;
    refresh_times.clear();
    gset_refresh_callback(2, on_refresh);
    FakeClock::on_sleep = [this](int n) {
        if (n == 1) FakeClock::usec += 7000000;  // the machine slept 7 s
        if (n == 5) send_code(9);
    };
    ghold(1);
    // Deadline 1002; the clock reads 1007 from the first pass on: calls at
    // passes 1 (deadline 1004), 2 (1006) and 3 (1008), then none.
    EXPECT_EQ(refresh_calls, 3);
}

TEST_F(Events, NothingHappensOffTheWindow)
{
    gclose_ws(1);
    gset_mouse_callback(record_callback);
    EXPECT_EQ(ghold(1), 0);
    EXPECT_EQ(gcheck_event(), 0);
    EXPECT_EQ(gwait_event(), 0);
    EXPECT_TRUE(callback_events().empty());
}

// ---- window dumps on Alt+g and Alt+x ----

class WindowDumps : public KernelWindow {
protected:
    std::filesystem::path dir;

    void SetUp() override
    {
        KernelWindow::SetUp();
        if (!dpy) return;
        char tmpl[] = "/tmp/evnt_dump_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        RES_put("image_path", dir.c_str());
        MESS_set(0, 0xF00);  // the dump messages, not the image traces
        gset_input_mode(1);  // keys act inside the hold loop only
    }
    void TearDown() override
    {
        if (dpy) gset_input_mode(0);
        KernelWindow::TearDown();
        RES_put("image_path", "");
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    // The colour of the GIF file's pixel (x, y), 0 to 255 each.
    static std::vector<int> gif_colour(const std::string &file, int x, int y, int *w = nullptr, int *h = nullptr)
    {
        IMG_report img;
        IMG_init(&img);
        std::vector<int> rgb;
        if (GIF_read(file.c_str(), &img, 0) && img.data && img.colors) {
            const IMG_color c = img.colors[img.data[y * img.bytes_line + x]];
            rgb = {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f), int(c.b * 255 + 0.5f)};
            if (w) *w = img.width;
            if (h) *h = img.height;
        }
        IMG_free(&img);
        return rgb;
    }
};

TEST_F(WindowDumps, AltGWritesThePictureNamedFromTheTitle)
{
    fill(gget_base_window(), WhitePixel(dpy, DefaultScreen(dpy)));
    gset_cursor(GCURSOR_RECT);
    send_key(XK_g, Mod1Mask);
    EXPECT_EQ(gcheck_event(), 1);
    // The title "V11 Arida": its first five characters, the blank as '_'.
    const std::string file = (dir / "V11_A.gif").string();
    EXPECT_EQ(captured_messages(), "Created GIF file: " + file + "\n");
    int w = 0, h = 0;
    EXPECT_EQ(gif_colour(file, 320, 256, &w, &h), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(w, gget_window_width());
    EXPECT_EQ(h, gget_window_height());
    EXPECT_EQ(gget_cursor_type(), GCURSOR_RECT);  // the busy cursor is gone again

    // The same key outside the hold loop writes nothing.
    std::filesystem::remove(file);
    gset_input_mode(0);
    send_key(XK_g, Mod1Mask);
    gcheck_event();
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(WindowDumps, LoopingFramesEachGetTheirFile)
{
    const unsigned long colours[3] = {gks_ws().red_mask, gks_ws().grn_mask, gks_ws().blu_mask};
    if (!colours[0]) GTEST_SKIP() << "needs a true-colour screen";
    for (int i = 0; i < 3; ++i) {
        gcreate_frame(-1);
        fill(gget_frame_id(i), colours[i]);
    }
    gset_looping(1);
    send_key(XK_g, Mod1Mask);
    gcheck_event();
    const std::vector<int> want[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    std::string list = "Creating GIF files:\n";
    for (int i = 0; i < 3; ++i) {
        const std::string file = (dir / ("V11_A-0" + std::to_string(i) + ".gif")).string();
        list += file + "\n";
        EXPECT_EQ(gif_colour(file, 5, 5), want[i]) << file;
    }
    EXPECT_EQ(captured_messages(), list);

    // Stopped, Alt+x writes the current frame once as an X Window Dump
    // (file version 7, big-endian, in its header's second word).
    gset_looping(0);
    gdisplay_frame(1);
    captured_messages().clear();
    send_key(XK_x, Mod1Mask);
    gcheck_event();
    const std::string xwd = (dir / "V11_A-01.xwd").string();
    EXPECT_EQ(captured_messages(), "Created XWD file: " + xwd + "\n");
    std::ifstream in(xwd, std::ios::binary);
    unsigned char head[8] = {};
    in.read(reinterpret_cast<char *>(head), 8);
    EXPECT_EQ(head[7], 7);
    EXPECT_FALSE(std::filesystem::exists(dir / "V11_A-00.xwd"));
}

TEST_F(WindowDumps, AFileThatCannotBeWrittenIsReportedAndTheLoopGoesOn)
{
    // "image_path" is a plain file, so no directory can be made under it.
    const std::string blocker = (dir / "plain").string();
    std::ofstream(blocker) << "x";
    RES_put("image_path", blocker.c_str());
    send_key(XK_x, Mod1Mask);
    gcheck_event();
    EXPECT_NE(captured_messages().find("gprocess_x11_event: Unable to write XWD file: " + blocker + "/V11_A.xwd\n"),
              std::string::npos)
        << captured_messages();
    EXPECT_EQ(gget_input_mode(), 1);
}

}  // namespace
