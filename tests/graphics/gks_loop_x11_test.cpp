// Animation frames against a real X server: creating, selecting, copying,
// exchanging, showing and deleting frames, their delays, the frame pauses
// of the loop, and the loop shown by the hold loop (grabbed from the window).
#include "event_support.h"

namespace {

// The pictures are told apart by colour: a 24-bit TrueColor screen.
class Frames : public KernelWindow {
protected:
    void SetUp() override
    {
        KernelWindow::SetUp();
        if (dpy && DefaultDepth(dpy, DefaultScreen(dpy)) != 24) GTEST_SKIP() << "needs a 24-bit screen";
    }
};

// Distinct colours of a 24-bit TrueColor screen.
constexpr unsigned long RED = 0xff0000, GREEN = 0x00ff00, BLUE = 0x0000ff;

void make_frames(std::initializer_list<unsigned long> colours)
{
    for (unsigned long c : colours) {
        const int ind = gcreate_frame(-1);
        gselect_frame(ind);
        XSetForeground(gget_display(), gget_root_gc(), c);
        XFillRectangle(gget_display(), gget_draw_window(), gget_root_gc(), 0, 0, 640, 512);
    }
    XSync(gget_display(), False);
}

TEST_F(Frames, AppendedFramesGetTheLoopDelayAndTheLastThePause)
{
    EXPECT_EQ(gcreate_frame(-1), 0);
    EXPECT_EQ(gcreate_frame(-1), 1);
    EXPECT_EQ(gcreate_frame(-1), 2);
    ASSERT_EQ(gget_num_images(), 3);
    EXPECT_FLOAT_EQ(gget_frame_delay(0), 0.5f);
    EXPECT_FLOAT_EQ(gget_frame_delay(1), 0.5f);
    EXPECT_FLOAT_EQ(gget_frame_delay(2), 1.0f);
    EXPECT_FLOAT_EQ(gget_frame_delay(-1), 1.0f);
    EXPECT_NE(captured_messages().find("Created frame: 2-"), std::string::npos);

    // Each frame is a window-sized pixmap of its own, cleared.
    unsigned w = 0, h = 0, bw, depth;
    int x, y;
    Window root;
    XGetGeometry(gget_display(), gget_frame_id(1), &root, &x, &y, &w, &h, &bw, &depth);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 512u);
    EXPECT_NE(gget_frame_id(0), gget_frame_id(1));
    EXPECT_EQ(pixel(gget_frame_id(1), 5, 5), back());

    ginc_loop_delay(0.25f);
    EXPECT_FLOAT_EQ(gget_frame_delay(0), 0.75f);
    EXPECT_FLOAT_EQ(gget_frame_delay(1), 0.75f);
    EXPECT_FLOAT_EQ(gget_frame_delay(2), 1.0f);
    EXPECT_NE(captured_messages().find("Loop delay incremented to: 0.75\n"), std::string::npos);
    ginc_loop_delay(-1.0f);
    EXPECT_FLOAT_EQ(gget_loop_delay(), 0.0f);
    EXPECT_FLOAT_EQ(gget_frame_delay(0), 0.0f);
    EXPECT_FLOAT_EQ(gget_frame_delay(2), 1.0f);
    EXPECT_NE(captured_messages().find("Loop delay decremented to: 0.00\n"), std::string::npos);

    // Delays of single frames and of all but the last; unknown codes are
    // refused.
    gset_loop_delay(-4, 0.3f);
    gset_loop_delay(-1, 2.0f);
    gset_loop_delay(128, 9.0f);
    gset_loop_delay(-5, 9.0f);
    EXPECT_FLOAT_EQ(gget_frame_delay(0), 0.3f);
    EXPECT_FLOAT_EQ(gget_frame_delay(1), 0.3f);
    EXPECT_FLOAT_EQ(gget_frame_delay(2), 2.0f);
    EXPECT_FLOAT_EQ(gget_frame_delay(-2), -1.0f);  // nothing shown yet
    EXPECT_FLOAT_EQ(gget_frame_delay(128), -1.0f);

    // No slot past the table.
    EXPECT_EQ(gcreate_frame(128), 0);
    EXPECT_EQ(gdelete_frame(128), 0);
    EXPECT_EQ(gget_num_images(), 3);
}

TEST_F(Frames, SelectedFrameIsTheDrawingTargetAndIsShown)
{
    make_frames({RED, GREEN});
    EXPECT_EQ(gget_draw_window(), gget_frame_id(1));
    EXPECT_EQ(gks_ws().obj.redraw, 0);
    gselect_frame(-3);
    EXPECT_EQ(gget_draw_window(), gget_base_window());

    gdisplay_frame(0);
    EXPECT_EQ(gget_cur_frame(), 0);
    EXPECT_EQ(pixel(gget_base_window(), 100, 100), RED);
    EXPECT_EQ(pixel(win(), 100, 100), RED);
    EXPECT_EQ(title(), "V11 Arida [0]");
    gdisplay_frame(1);
    EXPECT_EQ(pixel(win(), 100, 100), GREEN);
    EXPECT_EQ(title(), "V11 Arida [1]");
    gset_loop_title(0);
    gdisplay_frame(0);
    EXPECT_EQ(title(), "V11 Arida [1]");  // the title stays as it was
    gdisplay_frame(-2);
    EXPECT_EQ(pixel(win(), 100, 100), RED);
}

TEST_F(Frames, CopyAndSwitchMoveThePicturesAndTheTargetKeepsItsSlot)
{
    make_frames({RED, GREEN, BLUE});
    gcopy_frame(0, 2);
    EXPECT_EQ(pixel(gget_frame_id(0), 300, 300), BLUE);
    EXPECT_NE(captured_messages().find("Copy frame: 2->0\n"), std::string::npos);

    const Pixmap p1 = gget_frame_id(1), p2 = gget_frame_id(2);
    gselect_frame(2);
    gswitch_frame(1, 2);
    EXPECT_EQ(gget_frame_id(1), p2);
    EXPECT_EQ(gget_frame_id(2), p1);
    EXPECT_EQ(gget_draw_window(), p1);  // still slot 2

    const Drawable base = gget_base_window();
    gswitch_frame(-3, 0);
    EXPECT_NE(gget_base_window(), base);
    EXPECT_EQ(gget_frame_id(0), base);
    gclear_frame(-3);
    EXPECT_EQ(pixel(gget_base_window(), 1, 1), back());
}

TEST_F(Frames, DeletingFramesClosesTheGap)
{
    make_frames({RED, GREEN, BLUE});

    // The last of three: the new last frame gets the pause.
    EXPECT_EQ(gdelete_frame(-1), 1);
    EXPECT_EQ(gget_num_images(), 2);
    EXPECT_FLOAT_EQ(gget_frame_delay(1), 1.0f);
    EXPECT_EQ(gget_frame_id(2), 0u);
    EXPECT_EQ(gget_draw_window(), gget_base_window());  // it was the target

    // The current frame: the one moving into its place is shown.
    make_frames({BLUE});
    gdisplay_frame(0);
    EXPECT_EQ(gdelete_frame(-2), 1);
    EXPECT_EQ(gget_cur_frame(), 0);
    EXPECT_EQ(pixel(win(), 50, 50), GREEN);
    EXPECT_EQ(title(), "V11 Arida [0]");

    // Down to none: the window is cleared.
    gdelete_frame(0);
    EXPECT_EQ(gdelete_frame(0), 1);
    EXPECT_EQ(gget_num_images(), 0);
    EXPECT_EQ(pixel(win(), 50, 50), back());
    EXPECT_EQ(gdelete_frame(-1), 0);
    EXPECT_EQ(gdelete_frame(-2), 0);
    EXPECT_EQ(gdelete_frame(0), 0);
}

TEST_F(Frames, ToggleStartsAndStopsTheLoop)
{
    gtoggle_loop(2);
    EXPECT_EQ(gget_looping(), 1);
    EXPECT_EQ(gget_cursor_type(), GCURSOR_LOOP);
    gtoggle_loop(2);
    EXPECT_EQ(gget_looping(), 0);
    EXPECT_EQ(gget_cursor_type(), GCURSOR_STOP);
    gtoggle_loop(0);
    EXPECT_EQ(gget_looping(), 0);
    gtoggle_loop(1);
    EXPECT_EQ(gget_looping(), 1);
    EXPECT_EQ(captured_messages(), "Looping initiated\nLooping stopped\nLooping stopped\nLooping initiated\n");
}

TEST_F(Frames, PauseHandlesEventsBeforeEveryFullSlice)
{
    make_frames({RED, GREEN});
    gdisplay_frame(0);
    gset_loop_delay(0, 0.7f);
    gset_mouse_callback(record_callback);
    FakeClock::sleeps.clear();

    ZEV_init_time();
    const double start = FakeClock::seconds();
    // One press waits at the start and one arrives during every slice.
    send_button(ButtonPress, Button1, Mod1Mask, 1, 1);
    FakeClock::on_sleep = [this](int) { send_button(ButtonPress, Button1, Mod1Mask, 1, 1); };
    EXPECT_EQ(gloop_sleep(), 0);
    ASSERT_EQ(FakeClock::sleeps.size(), 4u);
    EXPECT_FLOAT_EQ(FakeClock::sleeps[0], 0.2f);
    EXPECT_FLOAT_EQ(FakeClock::sleeps[1], 0.2f);
    EXPECT_FLOAT_EQ(FakeClock::sleeps[2], 0.2f);
    EXPECT_NEAR(FakeClock::sleeps[3], 0.1f, 1e-5f);
    const auto &ev = callback_events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_NEAR(ev[0].at - start, 0.0, 1e-6);
    EXPECT_NEAR(ev[1].at - start, 0.2, 1e-6);
    EXPECT_NEAR(ev[2].at - start, 0.4, 1e-6);
    EXPECT_EQ(XPending(gget_display()), 2);  // the last two wait for the next look

    gdelete_all_frames();
    gks_ws().loop.cur_image = -1;
    EXPECT_EQ(gloop_sleep(), -1);
}

TEST_F(Frames, HoldLoopShowsEveryFrameInTurnWithItsNumber)
{
    make_frames({RED, GREEN, BLUE});
    gselect_frame(-3);
    gset_looping(1);

    // What the window shows while the loop waits out each frame.
    struct Seen {
        unsigned long colour;
        std::string title;
        double at;
    };
    std::vector<Seen> seen;
    FakeClock::on_sleep = [&](int n) {
        seen.push_back({pixel(win(), 320, 256), title(), FakeClock::seconds()});
        if (n == 40) send_code(9);
    };
    const double start = FakeClock::seconds();
    ghold(1);
    ASSERT_GE(seen.size(), 20u);

    // Frames 0 and 1 stay 0.5 s (3 slices), frame 2 1.0 s (5 slices).
    const unsigned long order[] = {RED, GREEN, BLUE};
    const char *titles[] = {"V11 Arida [0]", "V11 Arida [1]", "V11 Arida [2]"};
    const int slices[] = {3, 3, 5};
    size_t i = 0;
    for (int round = 0; round < 2; ++round) {
        for (int f = 0; f < 3; ++f) {
            for (int k = 0; k < slices[f]; ++k, ++i) {
                ASSERT_LT(i, seen.size());
                EXPECT_EQ(seen[i].colour, order[f]) << "sleep " << i;
                EXPECT_EQ(seen[i].title, titles[f]) << "sleep " << i;
            }
        }
    }
    EXPECT_NEAR(seen[2].at - start, 0.5, 1e-6);  // frame 0 held for its delay
    EXPECT_NEAR(seen[10].at - start, 2.0, 1e-6);
    EXPECT_EQ(gget_cursor_type(), GCURSOR_X);
}

TEST_F(Frames, ImageDataIsBounded)
{
    make_frames({RED});
    const unsigned char data[60] = {1, 2, 3, 4, 5};
    EXPECT_EQ(gset_image_data(0, data, 5), 0);
    unsigned char out[50] = {};
    EXPECT_EQ(gget_image_data(0, out), 0);
    EXPECT_EQ(out[4], 5);
    EXPECT_EQ(gset_image_data(0, data, 51), -1);
    EXPECT_EQ(gset_image_data(1, data, 5), 0);  // a slot beyond the count is a slot
    EXPECT_EQ(gset_image_data(-2, data, 5), -1);  // nothing shown yet
    EXPECT_NE(captured_messages().find("gset_image_data: "), std::string::npos);
}

}  // namespace
