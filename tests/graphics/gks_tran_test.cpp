// Normalisation transformations, the device fit and the mappings, on the
// default 640x512 device area (no device open).
#include <gtest/gtest.h>

#include <string>

#include "core/mess.h"
#include "gks.h"
#include "graphics/gks_ws.h"
#include "zevgks.h"

namespace {

// Follows coordinates from a world window through its viewport in NDC and the workstation window
// to device units, and compares them with values worked out by hand. The fixture resets the global
// state, opens the kernel and calls ginit_tran, which gives unit transformations on the default
// area with number 0 selected. Tests then change windows, viewports, size or offset and read the
// effect through the mapping functions or directly from gks_ws(). Refused calls are checked twice:
// by their return value and by the message collected in captured.
std::string captured;
void capture(M_type, const std::string &text) { captured += text; }

class GksTran : public ::testing::Test {
protected:
    void SetUp() override
    {
        gks_ws_reset();
        captured.clear();
        MESS_set_writer(capture);
        // Error texts are sent only while the kernel is open, so the message checks depend on this
        // call.
        gopen_gks(nullptr, 0);
        ginit_tran(0);
    }
    void TearDown() override
    {
        MESS_set_writer(nullptr);
        gks_ws_reset();
    }
};

TEST_F(GksTran, UnitTransformationOnDefaultWindow)
{
    // 639 by 511 device units: the height limits the plot area to 511x511.
    EXPECT_FLOAT_EQ(xW_p(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(xW_p(1.0f), 511.0f);
    EXPECT_FLOAT_EQ(yW_p(0.0f), 511.0f);
    EXPECT_FLOAT_EQ(yW_p(1.0f), 0.0f);
    EXPECT_NEAR(xp_W(xW_p(0.3f)), 0.3f, 1e-5);
    EXPECT_NEAR(yp_W(yW_p(0.7f)), 0.7f, 1e-5);
    // Printer units keep y upward.
    EXPECT_FLOAT_EQ(yW_ps(1.0f), 511.0f);

    XRectangle r;
    gget_xviewport(&r);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    // The rectangle counts pixels: 0 to 511 inclusive makes 512, one more than the 511 units of
    // the mapping.
    EXPECT_EQ(r.width, 512);
    EXPECT_EQ(r.height, 512);
}

TEST_F(GksTran, FarPointsAreClamped)
{
    // 1e6 times 511 is far outside the 16-bit coordinates of the X protocol. Window units
    // therefore stop at 30000 in both directions, while printer units have the wider limit of
    // 100000.
    EXPECT_FLOAT_EQ(xW_p(1e6f), 30000.0f);
    EXPECT_FLOAT_EQ(xW_p(-1e6f), -30000.0f);
    // Window y grows downward, so a far negative world y ends at the positive limit.
    EXPECT_FLOAT_EQ(yW_p(-1e6f), 30000.0f);
    EXPECT_FLOAT_EQ(xW_ps(1e6f), 100000.0f);
    EXPECT_FLOAT_EQ(yW_ps(-1e6f), -100000.0f);
}

TEST_F(GksTran, InvalidTransformationNumbers)
{
    EXPECT_EQ(gsel_norm_tran(6), -1);
    EXPECT_EQ(captured, "gsel_norm_tran: invalid transformation number: 6\n\n");
    captured.clear();
    EXPECT_EQ(gsel_norm_tran(-1), -1);
    EXPECT_NE(captured.find("invalid transformation number: -1"), std::string::npos);

    // Both extents are valid, so only the transformation number can be the cause of the refusals
    // below.
    Glim lim = {0.0f, 2.0f, 0.0f, 2.0f};
    captured.clear();
    EXPECT_EQ(gset_win(6, &lim), -1);
    EXPECT_EQ(captured, "gset_win: invalid transformation number: 6\n\n");
    captured.clear();
    EXPECT_EQ(gset_vp(-1, &lim), -1);
    EXPECT_EQ(captured, "gset_vp: invalid transformation number: -1\n\n");
    captured.clear();
    // A value of -1 could also be a real coordinate; the message is what tells the error apart.
    EXPECT_FLOAT_EQ(xW_trans(0.5f, 0, 7), -1.0f);
    EXPECT_EQ(captured, "xW_trans: invalid transformation number: 7\n\n");
    captured.clear();
    EXPECT_FLOAT_EQ(yW_trans(0.5f, -2, 0), -1.0f);
    EXPECT_EQ(captured, "yW_trans: invalid transformation number: -2\n\n");

    Gtran t;
    Gint err = 5;
    EXPECT_EQ(ginq_norm_tran(6, &err, &t), -1);
    Gint cur = -1;
    ginq_cur_norm_tran_num(&err, &cur);
    // The refused selections above have left transformation 0 current.
    EXPECT_EQ(cur, 0);
}

TEST_F(GksTran, ZeroExtentsAreRefusedAndKeepTheScale)
{
    const float before = xW_p(0.25f);
    // The order is x_min, x_max, y_min, y_max. Here x runs from 0.5 to 0.5, and a scale computed
    // from it would divide by zero.
    const Glim flat_x = {0.5f, 0.5f, 0.0f, 1.0f};
    const Glim flat_y = {0.0f, 1.0f, 0.2f, 0.2f};
    EXPECT_EQ(gset_win(0, &flat_x), -1);
    EXPECT_EQ(gset_vp(0, &flat_y), -1);
    EXPECT_EQ(gset_ws_win(1, &flat_x), -1);
    EXPECT_EQ(gset_ws_vp(1, &flat_y), -1);
    EXPECT_NE(captured.find("gset_win: window of zero extent"), std::string::npos);
    EXPECT_NE(captured.find("gset_vp: viewport of zero extent"), std::string::npos);
    // 0.25 times 511 is 127.75, both before and after the four refused calls.
    EXPECT_FLOAT_EQ(xW_p(0.25f), before);
    EXPECT_FLOAT_EQ(gks_ws().tran.wn_vp.x, 1.0f);
    EXPECT_FLOAT_EQ(gks_ws().tran.wkwn_plt.y, 511.0f);
}

TEST_F(GksTran, WindowOfAnotherTransformationActsOnlyWhenSelected)
{
    const Glim win = {0.0f, 10.0f, 0.0f, 10.0f};
    const Glim vp = {0.0f, 0.5f, 0.0f, 0.5f};
    ASSERT_EQ(gset_win(2, &win), 0);
    ASSERT_EQ(gset_vp(2, &vp), 0);
    EXPECT_FLOAT_EQ(xW_p(1.0f), 511.0f);  // still transformation 0

    ASSERT_EQ(gsel_norm_tran(2), 0);
    // World 10 is the right edge of the window and so falls on the right edge of the viewport, 0.5
    // in NDC. In device units that is 0.5 times 511, or 255.5.
    EXPECT_FLOAT_EQ(xW_NDC(10.0f), 0.5f);
    EXPECT_FLOAT_EQ(xW_p(10.0f), 255.5f);
    EXPECT_FLOAT_EQ(yW_p(0.0f), 511.0f);
    EXPECT_FLOAT_EQ(yW_p(10.0f), 255.5f);
    // The clip rectangle follows the selected viewport.
    XRectangle r;
    gget_xviewport(&r);
    EXPECT_EQ(r.x, 0);
    // 255.5 rounds up to 256 on both axes: columns 0 to 256 are 257 wide, rows 256 to 511 are 256
    // high.
    EXPECT_EQ(r.y, 256);
    EXPECT_EQ(r.width, 257);
    EXPECT_EQ(r.height, 256);

    // Between transformations through NDC.
    EXPECT_FLOAT_EQ(xW_trans(10.0f, 2, 0), 0.5f);
    // NDC 0.25 is half of the viewport's height of 0.5, so it maps to half of the window's height
    // of 10.
    EXPECT_FLOAT_EQ(yW_trans(0.25f, 0, 2), 5.0f);

    Gtran t;
    Gint err = 1;
    ASSERT_EQ(ginq_norm_tran(2, &err, &t), 0);
    EXPECT_EQ(err, 0);
    EXPECT_FLOAT_EQ(t.win.x_max, 10.0f);
    EXPECT_FLOAT_EQ(t.vp.y_max, 0.5f);

    // Selecting it again changes nothing.
    EXPECT_EQ(gsel_norm_tran(2), 0);
    Gint cur = -1;
    ginq_cur_norm_tran_num(&err, &cur);
    EXPECT_EQ(cur, 2);
}

TEST_F(GksTran, WideWorkstationWindowLeavesRoomBelow)
{
    const Glim wide = {0.0f, 1.0f, 0.0f, 0.5f};
    // The fit takes the smaller of 639 / 1 = 639 and 511 / 0.5 = 1022 units per NDC unit, so that
    // the whole window stays visible.
    ASSERT_EQ(gset_ws_win(1, &wide), 0);
    // The width now limits: 639 units for one NDC unit, the plot area is
    // 639 by 319.5 at the top left.
    EXPECT_FLOAT_EQ(xNDC_p(1.0f), 639.0f);
    EXPECT_FLOAT_EQ(yNDC_p(0.5f), 0.0f);
    EXPECT_FLOAT_EQ(yNDC_p(0.0f), 319.5f);
}

TEST_F(GksTran, OffsetAndResizeKeepTransformations)
{
    gks_ws().win_x = 10;
    gks_ws().win_y = 20;
    // The offsets were written straight into the state, so the device fit is set up again before
    // they are tested.
    ginit_tran(0);
    EXPECT_FLOAT_EQ(xW_p(0.0f), 10.0f);
    EXPECT_FLOAT_EQ(yW_p(1.0f), 20.0f);

    const Glim win = {0.0f, 100.0f, 0.0f, 100.0f};
    gset_win(1, &win);
    gsel_norm_tran(1);
    gset_win_size(321, 257);  // device area 320x256: the plot area is 256x256
    Gint cur = -1, err = 0;
    ginq_cur_norm_tran_num(&err, &cur);
    EXPECT_EQ(cur, 1);
    // Offset plus plot area: 10 + 256 across, and 20 + 256 down for y below. Transformation 1 has
    // kept its window of 0 to 100 through the resize.
    EXPECT_FLOAT_EQ(xW_p(100.0f), 266.0f);
    EXPECT_FLOAT_EQ(yW_p(0.0f), 276.0f);
}

TEST_F(GksTran, PointsInWindow)
{
    struct Case {
        std::vector<Gpt> pts;
        int in;
    };
    // A set can count as inside without any point in the window: the third row has one point on
    // either side. Edges belong to the window, as the last row shows.
    const Case cases[] = {
        {{{0.5f, 0.5f}}, 1},
        {{{-2.0f, 0.5f}, {-1.0f, 0.5f}}, 0},       // left of the window
        {{{-2.0f, 0.5f}, {2.0f, 0.5f}}, 1},        // crosses it
        {{{0.5f, 1.5f}, {0.7f, 3.0f}}, 0},         // above
        {{{1.5f, -1.0f}, {3.0f, 2.0f}}, 0},        // right
        {{{1.0f, 1.0f}}, 1},                       // on the corner
    };
    for (const Case &c : cases) {
        EXPECT_EQ(gpts_in_win(static_cast<Gint>(c.pts.size()), c.pts.data()), c.in);
    }
}

TEST_F(GksTran, DisplaySpaceSize)
{
    Gdsp_size d{};
    Gint err = 3;
    ginq_disp_space_size(1, &err, &d);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(d.coord_units, GOTHER_UNIT);
    // The size in coordinates is the span 639, whereas the raster size counts the 512 pixel rows.
    EXPECT_FLOAT_EQ(d.coord_size.x, 639.0f);
    EXPECT_EQ(d.ras_size.y_coord, 512);
}

TEST_F(GksTran, MetafileViewportIsLeftUnchanged)
{
    gset_win_type(GWS_META);
    // Recognisable values, so that a write by the metafile case would show.
    Grectangle r = {7, 8, 9, 10};
    gget_gviewport(&r);
    EXPECT_EQ(r.x, 7);
    EXPECT_EQ(r.height, 10);
    gset_win_type(GWS_X11);
    gget_gviewport(&r);
    EXPECT_EQ(r.width, 512);
}

TEST_F(GksTran, DiagnosticPrint)
{
    const Glim win = {-1.5f, 2.0f, 0.0f, 100.0f};
    gset_win(1, &win);
    gsel_norm_tran(1);
    gprint_win();
    // The C line repeats the window of the selected transformation, the W lines list numbers 0 to
    // 3. Each value takes eight columns with three decimals.
    EXPECT_EQ(captured,
              "C-1:  -1.500   2.000   0.000 100.000\n"
              "W-0:   0.000   1.000   0.000   1.000\n"
              "W-1:  -1.500   2.000   0.000 100.000\n"
              "W-2:   0.000   1.000   0.000   1.000\n"
              "W-3:   0.000   1.000   0.000   1.000\n");
}

TEST_F(GksTran, ErrorsAreSilentWhileTheKernelIsClosed)
{
    // The reset also ends the kernel opened in SetUp: the number is still refused, but no text is
    // sent.
    gks_ws_reset();
    EXPECT_EQ(gsel_norm_tran(9), -1);
    EXPECT_EQ(captured, "");
}

}  // namespace
