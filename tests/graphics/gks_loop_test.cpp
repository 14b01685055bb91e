// Frame stepping and the frame and event calls without an X window: the
// next frame in every loop direction, codes that name no frame, and the
// calls that must do nothing on the file devices.
#include <gtest/gtest.h>

#include "core/mess.h"
#include "gks.h"
#include "graphics/gks_ws.h"

namespace {

class LoopState : public ::testing::Test {
protected:
    void SetUp() override
    {
        gks_ws_reset();
        ginit_loop();
        MESS_set_writer([](M_type, const std::string &) {});
    }
    void TearDown() override { MESS_reset(); }

    static void frames(int num, int cur, int direct)
    {
        gks_ws().loop.num_images = num;
        gks_ws().loop.cur_image = cur;
        gset_loop_direct(direct);
    }
};

TEST_F(LoopState, NextFrameWrapsOrTurnsAtTheEnds)
{
    const struct {
        int num, cur, direct, step;
        int next, direct_after;
    } cases[] = {
        {3, 2, 1, 0, 0, 1},   // forward wraps to the first
        {3, 1, 1, 0, 2, 1},
        {3, 0, 0, 0, 2, 0},   // backward wraps to the last
        {3, 2, 3, 0, 1, 2},   // rocking turns at the last frame
        {3, 0, 2, 0, 1, 3},   // and at the first
        {3, 1, 2, 0, 0, 2},
        {3, -1, 0, 0, 0, 0},  // nothing shown yet: the first frame
        {3, 1, 1, 5, 0, 1},   // a long step forward wraps to the first
        {3, 1, 3, 5, 1, 2},   // rocking, it turns
        {3, 0, 1, -1, 2, 1},  // one back from the first
        {3, 1, 0, 1, 2, 0},   // an explicit step ignores the direction
        {1, 0, 3, 0, 0, 2},   // one frame has nowhere to turn to
        {1, 0, 2, 0, 0, 3},
        {2, 1, 3, 0, 0, 2},
    };
    for (const auto &c : cases) {
        frames(c.num, c.cur, c.direct);
        EXPECT_EQ(ginc_frame(c.step), c.next) << c.num << " " << c.cur << " " << c.direct << " " << c.step;
        EXPECT_EQ(gget_loop_direct(), c.direct_after) << c.num << " " << c.cur << " " << c.direct;
        EXPECT_EQ(gget_cur_frame(), c.cur);  // stepping does not show the frame
    }
}

TEST_F(LoopState, CodesThatNameNoFrameAreRefused)
{
    // No frames: -1 and -2 name nothing.
    EXPECT_EQ(ginc_frame(0), -1);
    EXPECT_FLOAT_EQ(gget_frame_delay(-1), -1.0f);
    EXPECT_FLOAT_EQ(gget_frame_delay(-2), -1.0f);
    EXPECT_EQ(gget_frame_id(-1), 0u);
    EXPECT_EQ(gset_frame_id(-2, 77), 0);
    gset_loop_delay(-1, 3.0f);
    gset_loop_delay(-2, 3.0f);
    for (const Images &im : gks_ws().loop.images) {
        EXPECT_EQ(im.pixmap, 0u);
        EXPECT_FLOAT_EQ(im.delay, 0.5f);
    }
    EXPECT_FLOAT_EQ(gget_frame_delay(127), 0.5f);
    EXPECT_FLOAT_EQ(gget_frame_delay(128), -1.0f);
    EXPECT_FLOAT_EQ(gget_frame_delay(-3), -1.0f);

    // With frames, -1 is the last and -2 the current one.
    gks_ws().loop.num_images = 2;
    gks_ws().loop.cur_image = 0;
    gset_frame_id(-1, 42);
    gset_frame_id(-2, 41);
    EXPECT_EQ(gget_frame_id(1), 42u);
    EXPECT_EQ(gget_frame_id(0), 41u);
    gks_ws().loop.images[0].pixmap = 0;
    gks_ws().loop.images[1].pixmap = 0;
}

TEST_F(LoopState, ResetKeepsTheLoopSettings)
{
    gset_looping(1);
    gset_loop_direct(3);
    ginc_loop_delay(0.2f);
    gset_loop_title(0);
    gks_ws().loop.num_images = 4;
    gks_ws().loop.images[2].delay = 9.0f;
    ginit_loop();
    EXPECT_EQ(gget_num_images(), 0);
    EXPECT_EQ(gget_cur_frame(), -1);
    EXPECT_FLOAT_EQ(gks_ws().loop.images[2].delay, 0.5f);
    EXPECT_EQ(gks_ws().loop.images[2].flag, 1);
    EXPECT_EQ(gget_looping(), 1);
    EXPECT_EQ(gget_loop_direct(), 3);
    EXPECT_FLOAT_EQ(gget_loop_delay(), 0.7f);
    EXPECT_EQ(gks_ws().loop.loop_title, 0);
}

TEST_F(LoopState, WithoutAWindowNothingIsTouched)
{
    gset_win_type(GWS_PS);
    EXPECT_EQ(gcreate_frame(-1), 0);
    EXPECT_EQ(gget_num_images(), 0);
    EXPECT_EQ(gdelete_frame(0), 0);
    EXPECT_EQ(gclear_frame(-3), 0);
    EXPECT_EQ(gcopy_frame(-3, 0), 0);
    EXPECT_EQ(gdisplay_frame(0), 0);
    EXPECT_EQ(gget_cur_frame(), -1);
    EXPECT_EQ(ghold(1), 0);
    EXPECT_EQ(gcheck_event(), 0);
    EXPECT_EQ(gwait_event(), 0);
    EXPECT_EQ(gget_input_mode(), 1);
}

TEST_F(LoopState, InputModeEndsOnlyOnRequest)
{
    EXPECT_EQ(gget_input_mode(), 1);
    gset_input_mode(1);
    EXPECT_EQ(gks_ws().event.input_mode, 1);
    gset_input_mode(7);
    EXPECT_EQ(gks_ws().event.input_mode, 0);
    gks_ws().event.input_mode = 3;
    EXPECT_EQ(gget_input_mode(), 0);
    gks_ws().event.rubber_band = 2;
    gks_ws().event.rubber_band_lim[0].x = 5;
    ginit_event(1);
    EXPECT_EQ(gks_ws().event.rubber_band, 0);
    EXPECT_EQ(gks_ws().event.rubber_band_lim[0].x, -9999);
    EXPECT_EQ(gks_ws().event.input_mode, 3);  // a resize leaves the hold loop alone
    ginit_event(0);
    EXPECT_EQ(gks_ws().event.input_mode, 0);
}

}  // namespace
