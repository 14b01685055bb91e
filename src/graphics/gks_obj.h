// graphics/gks_obj: the display list, the drawing-call counter and the
// event-handling switch.
#pragma once

#include "gks.h"

// One recorded drawing call.  `values` is the call's integer argument (1
// when it has none); `data` a heap copy of its other arguments, owned by the
// node.
struct drawobj {
    int type;
    drawobj *next;
    int values;
    char *data;
};

// The data of a function node (kind 999): `func(data)` is called at this
// place of a replay; `data` (from malloc) belongs to the list.
struct redraw_func {
    void (*func)(char *);
    char *data;
};

// Event-handling switch: while 0 the event functions do nothing.
int gset_cache(Gint val);
int gget_cache();

// Called when the workstation opens: frees any list left from before,
// resets the call counter and reads "zevredraw" (else the X default
// "redraw"); "no" turns recording off.  0.
int ginit_objs();

// Recording switch: 1 records the drawing calls.  Returns the previous value.
int gset_redraw(Gint val);
int gget_redraw();

// Counts one drawing call (pending X events are handled every 500 calls) and
// records it while recording is on.  Returns the node's data buffer of
// `size` bytes (a copy of `data` when given), or NULL when nothing was
// recorded or `size` is 0.
char *gnew_obj(Gint type, Gint values, Gint size, const void *data);

// While recording, appends a node that calls func(data) when replayed; the
// list takes over `data` (malloc'ed) and frees it with the node.  With
// recording off nothing is recorded and `data` stays the caller's.  0.
int gset_redraw_func(void (*func)(char *), char *data);

// Frees every node; the list is empty again.  0.
int gclear_objs();

// Removes every stretch from an open of segment `seg_name` up to its close
// (or the end of the list).  -1 when not recording, else 0.
int gdel_seg_objs(Gint seg_name);

// Replays one node.  0.
int gobj_redraw_funcs(drawobj *ptr);

// Replays the list into the window (-1 when not recording), into the
// PostScript file named by "zevps_print", "PSPRINT" or "zev.ps", or into the
// text metafile named by "METAOUT" or "zev.meta".  The copies give -1 when
// their file cannot be opened, with the device type and cursor unchanged.
int gobj_redraw_plot();
int gobj_print_plot();
int gobj_print_meta();

// The first recorded node (NULL when the list is empty); for tests.
const drawobj *gobj_first();
