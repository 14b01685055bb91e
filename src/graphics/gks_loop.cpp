// Animation frames of the X window: a table of up to 128 off-screen pixmaps
// of the window's size, each with its own display time, and the looping
// state (on/off, direction, delays) the hold loop uses to show them in turn.
#include "graphics/gks_loop.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/mess.h"
#include "core/system.h"
#include "graphics/gks_ws.h"

namespace {

constexpr int BASE = -3;     // the base pixmap, where a code allows it
// Lies apart from the codes callers pass, including -4 of gset_loop_delay, and can never be a
// table index.
constexpr int NO_FRAME = -100;
constexpr float SLICE = 0.2f;  // longest sleep between two looks at the events

GKS_loop_state &loop() { return gks_ws().loop; }

// The drawing calls need all three; functions that only change the table or the delays do not ask
// for them.
bool have_target()
{
    const GKS_ws &ws = gks_ws();
    return ws.display && ws.draw_window && ws.root_window;
}

// The one gate of the frame table: the slot a code names, BASE for -3 where
// `base_ok`, or NO_FRAME.  -1 and -2 name a frame only while one exists.
int slot(int ind, bool base_ok)
{
    // The result is only an index within the table. It may lie beyond num_images or name a slot
    // without a pixmap, so callers that need either must check for themselves.
    const GKS_loop_state &lp = loop();
    if (ind == -1) return lp.num_images > 0 ? lp.num_images - 1 : NO_FRAME;
    if (ind == -2) return (lp.cur_image >= 0 && lp.cur_image < GKS_MAX_FRAMES) ? lp.cur_image : NO_FRAME;
    if (ind == BASE) return base_ok ? BASE : NO_FRAME;
    if (ind >= 0 && ind < GKS_MAX_FRAMES) return ind;
    return NO_FRAME;
}

Pixmap pixmap_of(int s)
{
    // Takes a result of slot() other than NO_FRAME, as the index is not checked again. An empty
    // slot gives 0.
    if (s == BASE) return gks_ws().base_window;
    return loop().images[s].pixmap;
}

void set_pixmap(int s, Pixmap pix)
{
    // Only the handle is replaced. The previous pixmap is not freed, which gswitch_frame relies on
    // when it moves two handles across.
    if (s == BASE) gset_base_window(pix);
    else loop().images[s].pixmap = pix;
}

// Frees a frame's pixmap; drawing moves back to the picture when it went
// into that pixmap, so that no later call draws into a freed pixmap.
void free_pixmap(Pixmap pix)
{
    GKS_ws &ws = gks_ws();
    // The base pixmap is left alone even if a frame slot holds the same handle, since the picture
    // still needs it.
    if (!pix || !ws.display || pix == ws.base_window) return;
    if (ws.draw_window == pix) ws.draw_window = ws.base_window;
    XFreePixmap(ws.display, pix);
}

void looping_message(int on)
{
    gset_cursor(on ? GCURSOR_LOOP : GCURSOR_STOP);
    MESS_print(0xF000000, on ? "Looping initiated\n" : "Looping stopped\n");
}

}  // namespace

int ginit_loop()
{
    // Forgets the pixmap handles without freeing them, so frames still held must first go through
    // gdelete_all_frames.
    GKS_loop_state &lp = loop();
    lp.num_images = 0;
    // No frame is current: slot(-2) then fails, and ginc_frame starts from frame 0.
    lp.cur_image = -1;
    for (Images &im : lp.images) {
        im.filename[0] = '\0';
        std::memset(im.data, 0, sizeof im.data);
        im.data_size = 0;
        im.pixmap = 0;
        im.colormap = 0;
        im.delay = 0.5f;
        im.flag = 1;
    }
    return 0;
}

int gget_num_images() { return loop().num_images; }

int gloop_sleep()
{
    // The delay is copied before the wait, so events handled meanwhile may change the frame table
    // without changing this wait.
    const int cur = slot(-2, false);
    if (cur == NO_FRAME) return -1;
    const float delay = loop().images[cur].delay;
    // Time already elapsed counts towards the delay, so a slow redraw shortens the sleep. With a
    // delay of 0.5 and nothing elapsed, it sleeps 0.2, 0.2 and then about 0.1, looking at the
    // events before each full slice.
    for (float elapsed = ZEV_elapse_time(); elapsed < delay; elapsed = ZEV_elapse_time()) {
        const float left = delay - elapsed;
        if (left >= SLICE) {
            gcheck_event();
            gks_sleep(SLICE);
        } else {
            gks_sleep(left);
        }
    }
    return 0;
}

int gcreate_frame(Gint ind)
{
    if (!have_target()) return 0;
    GKS_ws &ws = gks_ws();
    GKS_loop_state &lp = loop();
    // A negative index appends. An index beyond the count fills that slot but leaves num_images
    // alone, so gdisplay_frame will not show it.
    if (ind < 0) ind = lp.num_images;
    if (ind >= GKS_MAX_FRAMES) return 0;
    Images &im = lp.images[ind];
    // An existing pixmap is reused and only cleared, so creating a frame again does not leak the
    // old one.
    if (!im.pixmap) {
        im.pixmap = XCreatePixmap(ws.display, ws.root_window, static_cast<unsigned>(std::max(ws.win_width, 1)),
                                  static_cast<unsigned>(std::max(ws.win_height, 1)),
                                  static_cast<unsigned>(ws.depth));
    }
    gclear_frame(ind);
    // Keeps the rule that the last frame holds loop_pause and those before it loop_delay.
    // Appending frame 3 gives frame 2 the ordinary delay and slot 3 the pause.
    if (ind > 0) lp.images[ind - 1].delay = lp.loop_delay;
    if (lp.num_images < GKS_MAX_FRAMES) lp.images[lp.num_images].delay = lp.loop_pause;
    XSync(ws.display, False);
    MESS_print(0xF000000, "Created frame: %d-%ld\n", lp.num_images,
               lp.num_images < GKS_MAX_FRAMES ? static_cast<long>(lp.images[lp.num_images].pixmap) : 0L);
    // Must come after the delays are set, as they use the old count to find the new last frame.
    if (ind == lp.num_images) lp.num_images++;
    return ind;
}

int gclear_frame(Gint ind)
{
    GKS_ws &ws = gks_ws();
    const int s = slot(ind, true);
    if (s == NO_FRAME || !have_target() || !ws.root_gc) return 0;
    const Pixmap pix = pixmap_of(s);
    if (!pix) return 0;
    // root_gc is shared, so its foreground is borrowed for the fill and set back to fore_colr
    // afterwards. Without that, later drawing through it would come out in the background colour.
    XSetForeground(ws.display, ws.root_gc, static_cast<unsigned long>(gget_back_color()));
    XFillRectangle(ws.display, pix, ws.root_gc, ws.win_x, ws.win_y, static_cast<unsigned>(std::max(ws.win_width, 1)),
                   static_cast<unsigned>(std::max(ws.win_height, 1)));
    XSetForeground(ws.display, ws.root_gc, ws.fore_colr);
    return 0;
}

int gselect_frame(Gint ind)
{
    const int s = slot(ind, true);
    if (s == NO_FRAME) return 0;
    gset_redraw(0);
    // From here on drawing goes into the frame's pixmap rather than the picture. cur_image is
    // untouched, so the selected frame and the displayed one may differ.
    gset_draw_window(pixmap_of(s));
    MESS_print(0xF000000, "Selected frame: %d\n", s);
    return 0;
}

int gswitch_frame(Gint ind1, Gint ind2)
{
    const int s1 = slot(ind1, true);
    const int s2 = slot(ind2, true);
    if (s1 == NO_FRAME || s2 == NO_FRAME) return 0;
    GKS_ws &ws = gks_ws();
    const Pixmap p1 = pixmap_of(s1);
    const Pixmap p2 = pixmap_of(s2);
    // Only handles are exchanged, no pixels. The drawing target is noted first and then follows
    // its slot: if drawing went into ind1, it still does after the swap, now in the other pixmap.
    const Drawable target = ws.draw_window;
    set_pixmap(s1, p2);
    set_pixmap(s2, p1);
    if (target == p1) ws.draw_window = p2;
    else if (target == p2) ws.draw_window = p1;
    return 0;
}

int gcopy_frame(Gint dest, Gint src)
{
    const int sd = slot(dest, true);
    const int ss = slot(src, true);
    if (sd == NO_FRAME || ss == NO_FRAME) return 0;
    MESS_print(0x40000000, "Copy frame: %d->%d\n", ss, sd);
    GKS_ws &ws = gks_ws();
    const Pixmap to = pixmap_of(sd);
    const Pixmap from = pixmap_of(ss);
    // Both slots must already hold a pixmap; a copy does not create the destination.
    if (!have_target() || !ws.root_gc || !to || !from) return 0;
    int w = 0, h = 0, x = 0, y = 0;
    gget_win_size(&w, &h);
    gget_win_offset(&x, &y);
    if (w <= 0 || h <= 0) return 0;
    XCopyArea(ws.display, from, to, ws.root_gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), x, y);
    return 0;
}

int gdisplay_frame(Gint ind)
{
    if (!have_target()) return 0;
    GKS_loop_state &lp = loop();
    // Nothing to show without frames: the picture stays as it is.
    if (lp.num_images <= 0) return 0;
    // With frames present but none current, a negative `ind` shows frame 0.
    if (lp.cur_image < 0) lp.cur_image = 0;
    if (ind < 0) ind = lp.cur_image;
    if (ind >= lp.num_images) return 0;
    // Unzoomed, the frame is copied over the base pixmap and the window is then updated from the
    // picture, so the previous contents of the base pixmap are lost.
    if (gget_zoom() < 2) gcopy_frame(BASE, ind);
    else gzoom(ind, -1, -1, -1, 1);
    gupdate_window();
    if (lp.loop_title) {
        char extra[16];
        std::snprintf(extra, sizeof extra, "[%d]", ind);
        gset_win_title_extra(extra);
    }
    MESS_print(0x40000000, "Display frame: %d\n", ind);
    // This is where the current frame moves on: ginc_frame only computes an index, and the caller
    // passes it here.
    lp.cur_image = ind;
    return 0;
}

int gdelete_all_frames()
{
    GKS_loop_state &lp = loop();
    // Every slot holding a pixmap, in use or not, so that a slot created
    // beyond the count is not lost either.
    for (Images &im : lp.images) {
        // free_pixmap also moves the drawing target back to the picture if it was one of these
        // pixmaps.
        free_pixmap(im.pixmap);
        im.pixmap = 0;
    }
    return 0;
}

int gdelete_frame(Gint ind)
{
    if (!have_target()) return 0;
    GKS_ws &ws = gks_ws();
    GKS_loop_state &lp = loop();
    // The base pixmap cannot be deleted: -3 is refused here, unlike in the copy, clear and select
    // calls.
    const int s = slot(ind, false);
    if (s == NO_FRAME) return 0;
    // A slot filled beyond the count is freed by itself; the frames in use and their delays do not
    // change.
    if (s >= lp.num_images) {
        if (s == 0) return 0;  // no frames in use: nothing to delete
        free_pixmap(lp.images[s].pixmap);
        lp.images[s].pixmap = 0;
        return 1;
    }
    // Kept because cur_image may be lowered below, and the redraw depends on whether the deleted
    // frame was the one on show.
    const int old_cur = lp.cur_image;
    if (s == 0 && lp.num_images == 1) {
        // The only frame may hold the drawable another program draws into:
        // it is forgotten, not freed.
        if (ws.draw_window == lp.images[0].pixmap) ws.draw_window = ws.base_window;
    } else {
        free_pixmap(lp.images[s].pixmap);
    }
    const int last = lp.num_images - 1;
    // Whole entries move down, so each frame keeps its delay and image data. Deleting a middle
    // frame therefore carries the pause along with the last one.
    for (int i = s; i < last; ++i) lp.images[i] = lp.images[i + 1];
    // After the shift the old last slot still holds a copy of its neighbour's handle. Clearing it
    // stops the same pixmap from being freed twice.
    lp.images[last].pixmap = 0;
    // The new last frame takes over the pause. Deleting frame 2 of 0 to 2 gives frame 1 loop_pause
    // and the vacated slot 2 loop_delay.
    if (s == last && lp.num_images >= 2) {
        lp.images[last - 1].delay = lp.loop_pause;
        lp.images[last].delay = lp.loop_delay;
    }
    lp.num_images--;
    if (lp.num_images == 0 && ws.root_window) XClearWindow(ws.display, ws.root_window);
    // When the last frame was current, the one before it becomes so; when the only frame goes,
    // this gives -1, meaning none.
    if (lp.cur_image == lp.num_images) lp.cur_image--;
    // If the deleted frame was showing, its successor is displayed, or its predecessor if it was
    // the last.
    if (lp.num_images > 0 && s == old_cur) gdisplay_frame(lp.cur_image);
    return 1;
}

int gset_looping(Gint ind)
{
    loop().looping = ind;
    looping_message(ind == 1);
    return 0;
}

int gget_looping() { return loop().looping; }

int gset_loop_direct(Gint ind)
{
    loop().loop_direct = ind;
    return 0;
}

int gget_loop_direct() { return loop().loop_direct; }

int gtoggle_loop(Gint val)
{
    GKS_loop_state &lp = loop();
    // 1 and 0 set the state outright, and any other value flips it.
    if (val == 1) lp.looping = 1;
    else if (val == 0) lp.looping = 0;
    else lp.looping = lp.looping ? 0 : 1;
    looping_message(lp.looping);
    gsync();
    return 0;
}

int gset_loop_delay(Gint ind, float delay)
{
    GKS_loop_state &lp = loop();
    if (ind == -4) {
        // Code -4 sets the frames in use except the last, which keeps its pause. With 4 frames, 0
        // to 2 change.
        for (int i = 0; i < lp.num_images - 1; ++i) lp.images[i].delay = delay;
        return 0;
    }
    const int s = slot(ind, false);
    if (s != NO_FRAME) lp.images[s].delay = delay;
    return 0;
}

int ginc_loop_delay(float inc)
{
    GKS_loop_state &lp = loop();
    // The delay cannot fall below zero: 0.2 with a step of -0.5 gives 0. The new value also serves
    // frames created later.
    lp.loop_delay = std::max(lp.loop_delay + inc, 0.0f);
    for (int i = 0; i < lp.num_images - 1; ++i) lp.images[i].delay = lp.loop_delay;
    MESS_print(0xF000000, inc > 0 ? "Loop delay incremented to: %2.2f\n" : "Loop delay decremented to: %2.2f\n",
               static_cast<double>(lp.loop_delay));
    return 0;
}

float gget_loop_delay() { return loop().loop_delay; }

float gget_frame_delay(Gint ind)
{
    const int s = slot(ind, false);
    // -1 stands for no such frame, as a real delay may be 0.
    return s == NO_FRAME ? -1.0f : loop().images[s].delay;
}

int ginc_frame(Gint step)
{
    // Returns the next index without displaying it or changing cur_image, though at an end it may
    // turn loop_direct round.
    GKS_loop_state &lp = loop();
    if (lp.num_images <= 0) return -1;
    const int first = 0;
    const int last = lp.num_images - 1;
    int next;
    if (lp.cur_image == -1) next = 0;
    else if (step != 0) next = lp.cur_image + step;
    else next = (lp.loop_direct % 2) ? lp.cur_image + 1 : lp.cur_image - 1;
    MESS_print(0x40000000, "INC: %d-%d %d-%d\n", step, lp.loop_direct, lp.cur_image, next);
    const bool rocking = lp.loop_direct == 2 || lp.loop_direct == 3;
    if (next > last) {
        // Rocking turns at the ends by swapping 3 (forward) for 2 (back). With frames 0 to 4,
        // going forward from 4 yields 3 and later calls continue down. Otherwise the index wraps
        // to the other end, however far the step overshot.
        if (rocking) {
            lp.loop_direct = 2;
            next = last - 1;
        } else {
            next = first;
        }
    } else if (next < first) {
        if (rocking) {
            lp.loop_direct = 3;
            next = first + 1;
        } else {
            next = last;
        }
    }
    // A single frame has no neighbour to turn to.
    return std::clamp(next, first, last);
}

int gget_cur_frame() { return loop().cur_image; }

Pixmap gget_frame_id(Gint ind)
{
    const int s = slot(ind, false);
    return s == NO_FRAME ? 0 : loop().images[s].pixmap;
}

int gset_frame_id(Gint ind, Pixmap id)
{
    const int s = slot(ind, false);
    // The slot takes the new handle without freeing the old one. A later gdelete_all_frames frees
    // `id`, unless it is the base pixmap.
    if (s != NO_FRAME) loop().images[s].pixmap = id;
    return 0;
}

int gset_image_data(Gint ind, const unsigned char *data, Gint size)
{
    const int s = slot(ind, false);
    Images *im = s == NO_FRAME ? nullptr : &loop().images[s];
    // Size 0 is valid even with null data and empties the record. A size beyond the fixed array is
    // refused whole, not cut short.
    if (!im || size < 0 || size > static_cast<int>(sizeof im->data) || (size > 0 && !data)) {
        gerr_printf("gset_image_data", "invalid frame %d or size %d", ind, size);
        return -1;
    }
    if (size > 0) std::memcpy(im->data, data, static_cast<size_t>(size));
    im->data_size = size;
    return 0;
}

int gget_image_data(Gint ind, unsigned char *data)
{
    const int s = slot(ind, false);
    if (s == NO_FRAME || !data) return -1;
    const Images &im = loop().images[s];
    // No size is passed in, so the caller's buffer must have room for data_size bytes, up to the
    // full size of the data array. An empty record leaves the buffer untouched and still returns
    // 0.
    if (im.data_size > 0) std::memcpy(data, im.data, static_cast<size_t>(im.data_size));
    return 0;
}

int gprint_frame_ids()
{
    const GKS_ws &ws = gks_ws();
    std::printf("ROOT: %d\n", static_cast<int>(ws.root_window));
    std::printf(" WIN: %d\n", static_cast<int>(ws.base_window));
    for (int i = 0; i < loop().num_images; ++i) std::printf("%4d: %d\n", i, static_cast<int>(loop().images[i].pixmap));
    return 0;
}

int gset_loop_title(Gint val)
{
    loop().loop_title = val;
    return 1;
}

int gget_loop_title() { return loop().loop_title; }
