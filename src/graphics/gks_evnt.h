// graphics/gks_evnt: the events of the program's own X window turned into
// kernel actions and into calls of the program's callback, and the hold
// loop that keeps the picture up, loops the frames and calls the refresh
// function until Return, Alt+q or an end client message.
//
// Everything here acts only on the X window device with event handling on
// (gget_cache); otherwise the functions return at once.
#pragma once

#include "gks.h"

typedef union _XEvent XEvent;

// Event callback: type 2 a key (x, y the pointer in world units) or "size"
// (x, y the new width and height in pixels); type 3 a mouse button (x, y the
// event position in world units).  The text is at most 79 characters.
using GKS_mouse_fn = void (*)(int type, char *str, float x, float y);

// Registers the event callback (NULL: none); 1.
int gset_mouse_callback(GKS_mouse_fn func);
// Page start: rubber band off with no points and no limits; mode 0 (a new
// window) also leaves the hold loop's input mode.  1.
int ginit_event(Gint type);
// 1 while the window is mapped.
int gis_mapped();
// Input mode 1 (holding) when `val` is 1, else 0 (not holding); 0.
int gset_input_mode(Gint val);
// 0 once the end of the hold loop was requested, else 1.
int gget_input_mode();

// Rubber band drawn from the next button press on: 0 none, 1 line, 2
// rectangle, 3 a moving point joined to fixed points; 1.
int gset_rubber_band(Gint val);
// Points of the band in world units (at most 5: 0 the moving point, 1 and 2
// the fixed points of band 3) and the constraint of the moving point (1 keeps
// its x, 2 its y).  1, or 0 with a message for a bad count (nothing stored).
int gset_rubber_band_points(const Gpt *array_pt, Gint num_pt, Gint constraint);
// Two corners (world) that limit the band's points; 1.
int gset_rubber_band_limits(const Gpt *array_pt);

// Handles every pending event without waiting; the number of key presses
// and button releases among them.
int gcheck_event();
// Waits for an event, handles it and every further pending one; the number
// of key presses and button releases.
int gwait_event();
// Handles one event; 0.
int gprocess_x11_event(XEvent *event);
// The hold loop (X window only); 0.
int ghold(Gint ws_id);
// Refresh function called every `val` seconds of the hold loop (0 off); 0.
int gset_refresh_callback(Gint val, void (*func)());

// The kernel's clock: the wall clock in whole seconds and a sleep.  Tests
// replace them (NULL restores time() and ZEV_sleep) so that the hold loop's
// refresh and the frame pauses run on a clock of their own.
using GKS_now_fn = long (*)();
using GKS_sleep_fn = int (*)(float secs);
void gset_event_clock(GKS_now_fn now, GKS_sleep_fn sleep);
long gks_now();
int gks_sleep(float secs);
