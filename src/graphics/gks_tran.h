// graphics/gks_tran: module interface (filled in as the module lands).
#pragma once


// stand-in declarations (owner module not built yet)
typedef int Gint;
// An integer rectangle in device units (a viewport).
struct Grectangle {
    Gint x;
    Gint y;
    Gint width;
    Gint height;
};
// Selects normalisation transformation 0..5; -1 otherwise.
int gsel_norm_tran(Gint tran_num);
// The current viewport in device units (left unchanged without a device).
int gget_gviewport(Grectangle *clip_rect);
