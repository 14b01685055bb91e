// graphics/gks_loop: the animation frames of the X window (up to 128
// off-screen pixmaps of the window's size, each with its own display time)
// and the looping state the hold loop uses to show them in turn.
//
// Frame index codes (Gframe_ind): 0 to 127 a frame; -1 the last frame; -2
// the current frame (the one last shown); -3 the base pixmap, the picture
// the window shows (only where stated); -4 every frame but the last (only
// gset_loop_delay).  A code that names no frame (no frames in use, nothing
// shown yet, a slot of 128 or more) is refused: nothing changes.
#pragma once

#include "gks.h"

// Resets the frame table: no frames, none current, every slot empty with
// delay 0.5.  Pixmaps are forgotten, not freed.  The looping switch, the
// direction, the delays and the title switch are kept.  0.
int ginit_loop();
// Frames in use.
int gget_num_images();
// Waits out the current frame's delay, measured from the last restart of
// the loop clock (ZEV_init_time), in slices of at most 0.2 s with pending
// events handled before every full slice.  0, or -1 without a current frame.
int gloop_sleep();

// Creates frame `ind` (negative: append) with a window-sized pixmap cleared
// to the background; an existing pixmap of the slot is reused.  The frame
// before it gets the loop delay and the slot at the frame count the pause.
// Returns the index; 0 without a display or drawing target or for an index
// of 128 or more.
int gcreate_frame(Gint ind);
// Fills the window-sized area of a frame (-1, -2, -3 or a frame) with the
// background colour; 0.
int gclear_frame(Gint ind);
// Makes a frame (-1, -2, -3 or a frame) the drawing target and turns
// display-list recording off; 0.
int gselect_frame(Gint ind);
// Exchanges the pixmaps of two frames (-1, -2, -3 or frames); the drawing
// target keeps its slot.  0.
int gswitch_frame(Gint ind1, Gint ind2);
// Copies the window-sized area at the window offset from `src` to `dest`
// (-1, -2, -3 or frames); 0.
int gcopy_frame(Gint dest, Gint src);
// Shows a frame (negative: the current one) in the window and makes it
// current; with the frame-number title on, the title gets "[n]".  0.
int gdisplay_frame(Gint ind);
// Frees the pixmap of every frame; the count stays.  0.
int gdelete_all_frames();
// Removes a frame (-1, -2 or a frame) and closes the gap.  1, or 0 without
// a display or drawing target or for a code that names no frame.
int gdelete_frame(Gint ind);

// Looping switch: 1 on (looping cursor), anything else off; 0.
int gset_looping(Gint ind);
int gget_looping();
// Direction: 1 forward, 0 backward, 2 rocking backward, 3 rocking forward.
int gset_loop_direct(Gint ind);
int gget_loop_direct();
// 1 starts, 0 stops, any other value toggles the loop; 0.
int gtoggle_loop(Gint val);
// Sets the delay of a frame (-1 last, -2 current, -4 every frame but the
// last); other codes do nothing.  0.
int gset_loop_delay(Gint ind, float delay);
// Changes the loop delay by `inc` (not below 0) and gives it to every frame
// but the last; 0.
int ginc_loop_delay(float inc);
float gget_loop_delay();
// The delay of a frame (-1, -2 or a frame); -1 when the code names no frame.
float gget_frame_delay(Gint ind);
// The frame to show next, `step` frames on (0: one in the loop direction),
// wrapping or, when rocking, turning at the ends; -1 without frames.  The
// current frame stays; a rocking direction may turn.
int ginc_frame(Gint step);
int gget_cur_frame();
// The pixmap of a frame (-1, -2 or a frame); 0 when the code names no frame.
Pixmap gget_frame_id(Gint ind);
// Sets the pixmap of a frame (-1, -2 or a frame); 0.
int gset_frame_id(Gint ind, Pixmap id);
// Caller data kept with a frame, at most 50 bytes.  0, or -1 for a code
// that names no frame or a size outside 0..50.
int gset_image_data(Gint ind, const unsigned char *data, Gint size);
// Copies the frame's data out (`data` holds 50 bytes); 0, or -1.
int gget_image_data(Gint ind, unsigned char *data);
// Writes the window, the picture and every frame's pixmap to standard
// output; 0.
int gprint_frame_ids();
// 1 shows the frame number in the window title while frames are shown; 1.
int gset_loop_title(Gint val);
int gget_loop_title();
