// The display list and the window zoom on a real X server: calls recorded
// in the window, the picture drawn again from the list, the list copied to a
// text metafile that the replay draws again, and Alt+z / Alt+u / Alt+m in
// the window.
#include "event_support.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "graphics/gks_ws.h"

namespace {

using WindowList = KernelWindow;

// The whole picture as pixels.
std::vector<unsigned long> picture(Drawable d, int w = 640, int h = 512)
{
    // A failed XGetImage gives an empty vector, so a caller that indexes the result needs a
    // drawable that holds the whole w by h area.
    std::vector<unsigned long> px;
    XImage *img = XGetImage(gget_display(), d, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                            ZPixmap);
    if (!img) return px;
    // Pixels go in row by row, so (x, y) sits at y * w + x. At the default width, window pixel (2,
    // 2) is entry 2 * 640 + 2 = 1282, the form the zoom tests index with.
    px.reserve(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.push_back(XGetPixel(img, x, y));
    XDestroyImage(img);
    return px;
}

void draw_something()
{
    const Gcolr_rep red = {1, 0, 0}, blue = {0, 0, 1};
    gset_colr_rep(1, 2, &red);
    gset_colr_rep(1, 3, &blue);
    Gpt box[4] = {{0.1f, 0.1f}, {0.5f, 0.1f}, {0.5f, 0.4f}, {0.1f, 0.4f}};
    gset_fill_colr_ind(3);
    gfill_area(4, box);
    gset_line_colr_ind(2);
    gset_linewidth(3.0f);
    Gpt line[3] = {{0.0f, 0.0f}, {0.9f, 0.7f}, {0.2f, 0.9f}};
    gpolyline(3, line);
    const Gpt at = {0.6f, 0.2f};
    gtext(&at, "ZEV");
    gsync();
}

TEST_F(WindowList, LineWidthAndPolylineAreRecordedWithTheirArguments)
{
    // Recording must be on before the first call: the list is walked from its head and has to hold
    // exactly the width and then the polyline, in call order.
    gset_redraw(1);
    gset_linewidth(2.0f);
    Gpt line[3] = {{0.1f, 0.1f}, {0.2f, 0.3f}, {0.4f, 0.2f}};
    gpolyline(3, line);
    const drawobj *n = gobj_first();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, 34);
    EXPECT_EQ(n->values, 1);
    float w = 0;
    std::memcpy(&w, n->data, sizeof w);
    EXPECT_EQ(w, 2.0f);
    n = n->next;
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, 30);
    EXPECT_EQ(n->values, 3);
    // Three points of two 4-byte floats make 24 bytes, so the value count of a polyline entry
    // counts points and not single coordinates.
    EXPECT_EQ(std::memcmp(n->data, line, 24), 0);
    EXPECT_EQ(n->next, nullptr);
}

TEST_F(WindowList, RedrawFromTheListGivesTheSamePicture)
{
    gset_redraw(1);
    draw_something();
    const auto before = picture(gget_base_window());
    // Wiping the window and checking that it changed makes the later comparison mean something:
    // the old pixels can only come back through the redraw.
    fill(gget_base_window(), back());
    ASSERT_NE(picture(gget_base_window()), before);
    EXPECT_EQ(gobj_redraw_plot(), 0);
    EXPECT_EQ(picture(gget_base_window()), before);
    // A redraw must leave recording and the cache switched on, or calls made after it would be
    // missing from the list.
    EXPECT_EQ(gget_redraw(), 1);
    EXPECT_EQ(gget_cache(), 1);
    EXPECT_EQ(gks_ws().obj.redrawn, 1);

    gset_redraw(0);
    EXPECT_EQ(gobj_redraw_plot(), -1);
}

std::vector<std::string> &drawn()
{
    // The trace hook is a plain function with no user argument, so its output goes into this one
    // shared list. It outlives a test, which is why it is cleared before use.
    static std::vector<std::string> d;
    return d;
}
void trace(const char *prim, int num, const Gpt *pts, const char *text, int)
{
    // Each call becomes one string, such as ":3 0,0 0.9,0.7 0.2,0.9" after the primitive's name
    // for the polyline above. The stream keeps six significant digits, so smaller differences from
    // the text metafile do not count.
    std::ostringstream s;
    s << prim << ":" << num;
    for (int i = 0; i < num; ++i) s << " " << pts[i].x << "," << pts[i].y;
    if (text) s << " " << text;
    drawn().push_back(s.str());
}

TEST_F(WindowList, MetafileCopyIsDrawnAgainByTheReplay)
{
    // The process id in the name keeps test runs in parallel from writing the same file. METAOUT
    // passes the name to gobj_print_meta, and the replay reads it back.
    const auto name = std::filesystem::temp_directory_path() / ("zev_list_" + std::to_string(getpid()) + ".meta");
    setenv("METAOUT", name.c_str(), 1);
    gset_redraw(1);
    drawn().clear();
    gset_trace(trace);
    draw_something();
    const auto original = drawn();
    ASSERT_FALSE(original.empty());

    drawn().clear();
    EXPECT_EQ(gobj_print_meta(), 0);
    // Writing the metafile must end with the X11 window as the current device again and recording
    // still on.
    EXPECT_EQ(gks_ws().win_type, GWS_X11);
    EXPECT_EQ(gget_redraw(), 1);
    // Whatever the copying itself sent to the trace is dropped here, leaving just the calls of the
    // replay to compare with the original ones.
    drawn().clear();
    gread_metafile(name.c_str());
    gset_trace(nullptr);
    unsetenv("METAOUT");
    std::filesystem::remove(name);
    // Messages are left out on both sides, so only the drawing calls are compared. rfind with
    // position 0 matches at the start alone: a drawn text that merely contains the word stays in.
    auto prims = [](const std::vector<std::string> &v) {
        std::vector<std::string> out;
        for (const auto &s : v)
            if (s.rfind("gmessage", 0) != 0) out.push_back(s);
        return out;
    };
    EXPECT_EQ(prims(drawn()), prims(original));
}

// ---- zoom ----

class WindowZoom : public KernelWindow {
protected:
    // A picture whose every pixel differs from its neighbours: stripes of
    // four colours across and down.
    void SetUp() override
    {
        // A skip inside the base SetUp returns from that call only, so this body runs on and has
        // to stop by itself when there is no display.
        KernelWindow::SetUp();
        if (!dpy) return;
        for (int i = 0; i < 4; ++i) {
            // The two low bits of i switch red and green between high and low, giving four
            // different colours at indices 10 to 13.
            const Gcolr_rep c = {i & 1 ? 1.0f : 0.2f, i & 2 ? 1.0f : 0.3f, 0.5f};
            gset_colr_rep(1, 10 + i, &c);
        }
        Display *d = gget_display();
        GC gc = gget_root_gc();
        for (int y = 0; y < 512; y += 1)
            for (int x = 0; x < 640; x += 7) {
                // One stripe across or one row down moves to the next colour: x = 14, y = 3 gives
                // (2 + 3) % 4 = 1, index 11. The last stripe starts at 637 and is cut off by the
                // window edge.
                XSetForeground(d, gc, static_cast<unsigned long>(gget_color_ind(10 + (x / 7 + y) % 4)));
                XFillRectangle(d, gget_base_window(), gc, x, y, 7, 1);
            }
        XSync(d, False);
        original = picture(gget_base_window());
    }
    std::vector<unsigned long> original;
    unsigned long orig(int x, int y) const { return original[static_cast<size_t>(y * 640 + x)]; }
};

TEST_F(WindowZoom, AltZDoublesAboutTheKeyAndAltURestoresThePicture)
{
    gset_mouse_callback(record_callback);
    gset_input_mode(1);
    send_key(XK_z, Mod1Mask);  // at (10, 10)
    gcheck_event();
    EXPECT_EQ(gget_zoom(), 2);
    int cx = 0, cy = 0;
    gget_zoom_centre(&cx, &cy);
    // At factor 2 the window shows 320 by 256 picture pixels. Centring them on x = 10 would start
    // the view at -150, so it is held at 0 and its centre becomes 160; likewise 128 down.
    EXPECT_EQ(cx, 160);
    EXPECT_EQ(cy, 128);
    const auto zoomed = picture(gget_base_window());
    // Each picture pixel becomes a 2 by 2 block. The upper left and lower right pixel of a block
    // are checked, on a sample of blocks spread over the visible quarter.
    for (int j = 0; j < 256; j += 17)
        for (int i = 0; i < 320; i += 13) {
            ASSERT_EQ(zoomed[static_cast<size_t>(2 * j * 640 + 2 * i)], orig(i, j)) << i << "," << j;
            ASSERT_EQ(zoomed[static_cast<size_t>((2 * j + 1) * 640 + 2 * i + 1)], orig(i, j)) << i << "," << j;
        }
    EXPECT_FLOAT_EQ(xZ_p(320.0f), 160.0f);
    EXPECT_FLOAT_EQ(yZ_p(256.0f), 128.0f);
    // Alt+z is also handed to the program after it has zoomed, unlike the Alt+u that ends a zoom.
    ASSERT_EQ(callback_events().size(), 1u);
    EXPECT_EQ(callback_events()[0].text, "z-Alt");

    // Zoomed, Alt+u only unzooms; unzoomed, it passes to the program.
    callback_events().clear();
    send_key(XK_u, Mod1Mask);
    gcheck_event();
    EXPECT_EQ(gget_zoom(), 1);
    EXPECT_EQ(picture(gget_base_window()), original);
    EXPECT_TRUE(callback_events().empty());
    send_key(XK_u, Mod1Mask);
    gcheck_event();
    ASSERT_EQ(callback_events().size(), 1u);
    EXPECT_EQ(callback_events()[0].text, "u-Alt");
    EXPECT_EQ(gks_ws().zoom.base_image, 0ul);
}

TEST_F(WindowZoom, CornerClampAndASecondZoomKeepThePointerMapping)
{
    EXPECT_EQ(gzoom(-2, -1, -1, -1, 1), 0);  // nothing to re-apply at zoom 1
    EXPECT_EQ(gzoom(-2, 639, 511, -2, 0), 1);
    int cx = 0, cy = 0;
    gget_zoom_centre(&cx, &cy);
    EXPECT_EQ(cx, 320 + 160);  // x0 = 640 - 641 / 2 = 320
    EXPECT_EQ(cy, 256 + 128);
    EXPECT_EQ(picture(gget_base_window())[0], orig(320, 256));

    // Zooming again at the window's centre doubles about the same picture
    // pixel, and the window pixel under the pointer still maps to it.
    const float under = xZ_p(100.0f);
    EXPECT_EQ(gzoom(-2, 320, 256, -2, 0), 1);
    EXPECT_EQ(gget_zoom(), 4);
    gget_zoom_centre(&cx, &cy);
    // The window centre shows picture pixel 320 + 320 / 2 = 480 across and 256 + 256 / 2 = 384
    // down. At factor 4 the view is 160 by 128, so it starts at 480 - 80 = 400 and 384 - 64 = 320.
    EXPECT_EQ(cx, 480);
    EXPECT_EQ(cy, 384);
    const auto z4 = picture(gget_base_window());
    // Window (320, 256) shows picture (480, 384); window (0, 0) picture (400, 320).
    EXPECT_EQ(z4[static_cast<size_t>(256 * 640 + 320)], orig(480, 384));
    EXPECT_EQ(z4[0], orig(400, 320));
    EXPECT_FLOAT_EQ(xZ_p(320.0f), 480.0f);
    (void)under;

    EXPECT_EQ(gunzoom(), 0);
    EXPECT_EQ(picture(gget_base_window()), original);
}

TEST_F(WindowZoom, LimitAndZeroFactorChangeNothing)
{
    // A positive factor sets the zoom outright, a negative one multiplies the present zoom. Hence
    // -3 asks for 729 * 3 = 2187, which is over the limit and leaves 729 in place.
    ASSERT_EQ(gzoom(-2, 320, 256, 729, 0), 1);
    EXPECT_EQ(gget_zoom(), 729);
    captured_messages().clear();
    EXPECT_EQ(gzoom(-2, 320, 256, -3, 0), 0);
    EXPECT_EQ(gget_zoom(), 729);
    EXPECT_NE(captured_messages().find("gzoom: Cannot zoom past 1024x\n"), std::string::npos);
    EXPECT_EQ(gzoom(-2, 320, 256, 0, 0), 0);
    EXPECT_EQ(gget_zoom(), 729);
    EXPECT_EQ(gzoom(-2, 320, 256, 1024, 0), 1);
    // The same message was captured earlier, so it has to be cleared for the next search to prove
    // that this call was refused. At 1024 even a factor of -1 is turned down.
    captured_messages().clear();
    EXPECT_EQ(gzoom(-2, 320, 256, -1, 0), 0);
    EXPECT_NE(captured_messages().find("gzoom: Cannot zoom past 1024x\n"), std::string::npos);
    gunzoom();
    EXPECT_EQ(picture(gget_base_window()), original);
}

TEST_F(WindowZoom, ResizeDropsTheZoom)
{
    ASSERT_EQ(gzoom(-2, 100, 100, 2, 0), 1);
    ASSERT_NE(gks_ws().zoom.base_image, 0ul);
    gresize_window(500, 400);
    EXPECT_EQ(gget_zoom(), 1);
    EXPECT_EQ(gks_ws().zoom.base_image, 0ul);
    // With the zoom gone, the pointer mapping is the identity again.
    EXPECT_FLOAT_EQ(xZ_p(77.0f), 77.0f);
}

TEST_F(WindowZoom, FramesAreZoomedAsTheyAreShown)
{
    // Two frames: the striped picture and a plain one.
    ASSERT_EQ(gcreate_frame(-1), 0);
    gcopy_frame(0, -3);
    ASSERT_EQ(gcreate_frame(-1), 1);
    fill(gget_frame_id(1), gget_color_ind(12));
    gdisplay_frame(0);
    ASSERT_EQ(gzoom(-2, 10, 10, -2, 0), 1);
    EXPECT_EQ(picture(gget_base_window())[0], orig(0, 0));
    EXPECT_EQ(picture(gget_base_window())[2 * 640 + 2], orig(1, 1));
    gdisplay_frame(1);
    EXPECT_EQ(picture(gget_base_window())[0], static_cast<unsigned long>(gget_color_ind(12)));
    // Back to frame 0 with the zoom kept (not zoomed twice).
    gdisplay_frame(0);
    const auto again = picture(gget_base_window());
    // A second doubling would put orig(0, 0), colour 10, at window (2, 2) in place of orig(1, 1),
    // colour 11, so this pixel tells the two cases apart.
    EXPECT_EQ(again[2 * 640 + 2], orig(1, 1));
    EXPECT_EQ(again[(2 * 100) * 640 + 2 * 150], orig(150, 100));
    gunzoom();
    EXPECT_EQ(picture(gget_base_window()), original);
}

TEST_F(WindowZoom, AltMWritesTheListAsAMetafile)
{
    const auto name = std::filesystem::temp_directory_path() / ("zev_altm_" + std::to_string(getpid()) + ".meta");
    setenv("METAOUT", name.c_str(), 1);
    gset_input_mode(1);
    send_key(XK_m, Mod1Mask);
    gcheck_event();
    // Recording was not switched on in this test, so the list is empty: the key reports that, yet
    // the file must still be there with its header line.
    EXPECT_NE(captured_messages().find("gobj_print_meta: No redraw data to make metafile from\n"),
              std::string::npos);
    std::ifstream in(name);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "ZEVMETA");
    EXPECT_EQ(gks_ws().win_type, GWS_X11);
    unsetenv("METAOUT");
    std::filesystem::remove(name);
}

}  // namespace
