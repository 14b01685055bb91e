// Stand-in for the animation frames until the frame module lands: a frame
// table without pixmaps that logs each call.
#include <string>

#include "core/mess.h"
#include "graphics/gks_loop.h"
#include "graphics/standin4_log.h"

namespace {
constexpr int MAX_FRAMES = 128;
// One more than the highest frame index created so far, so it also counts indexes that were
// skipped.
int num_images = 0;
// Stays -1 until gdisplay_frame is given an existing frame.
int cur_image = -1;
int looping = 0;

void log(const std::string &s) { STANDIN4_calls().push_back(s); }
}  // namespace

namespace standin4 {
void reset_frames()
{
    num_images = 0;
    cur_image = -1;
    looping = 0;
}
}  // namespace standin4

int gget_num_images() { return num_images; }

int gcreate_frame(Gint ind)
{
    // A negative index appends: with three frames, -1 becomes 3 and the count grows to 4. An
    // explicit index may leave a gap: 5 with two frames makes the count 6.
    if (ind < 0) ind = num_images;
    if (ind >= MAX_FRAMES) return 0;
    if (ind >= num_images) num_images = ind + 1;
    log("gcreate_frame " + std::to_string(ind));
    return ind;
}

int gselect_frame(Gint ind)
{
    MESS_print(0xF000000, "Selected frame: %d\n", ind);
    log("gselect_frame " + std::to_string(ind));
    return 0;
}

int gcopy_frame(Gint dest, Gint src)
{
    MESS_print(0x40000000, "Copy frame: %d->%d\n", src, dest);
    log("gcopy_frame " + std::to_string(dest) + " " + std::to_string(src));
    return 0;
}

int gdisplay_frame(Gint ind)
{
    // An index outside the table keeps the current frame, though the call is still logged below.
    if (ind >= 0 && ind < num_images) cur_image = ind;
    log("gdisplay_frame " + std::to_string(ind));
    return 0;
}

int gset_looping(Gint ind)
{
    looping = ind;
    log("gset_looping " + std::to_string(ind));
    return 0;
}

int gget_looping() { return looping; }

int gget_cur_frame() { return cur_image; }
