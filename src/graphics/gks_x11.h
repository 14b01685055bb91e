// graphics/gks_x11: the program's own X window (opening, showing the
// backing pixmap, clearing, resizing, cursors, requests made before opening)
// and the accessors through which the kernel reaches the X objects.
#pragma once

#include "gks.h"

// Device half of gopen_ws for the X window (the display is connected).
// 0, or -1 with "gopen_ws: unable to open window".
int gopen_xwin();

// Copies the picture into the window; -1 when there is no window.
int gupdate_window();
// Fills a world rectangle of the current transformation with the background.
int gclear_region(const Glim *lim);
// Follows a change of the window size: width > 0 sets that size, -1 adopts
// the window's size with a new picture pixmap, 0 adopts it keeping the
// pixmap.  1 when the size changed, else 0.
int gresize_window(Gint width, Gint height);
int gset_win_size(Gint width, Gint height);
int gget_win_size(Gint *width, Gint *height);
int gget_root_size(Gint *width, Gint *height);
int gget_win_offset(Gint *x, Gint *y);
int gset_xsize(Gint x, Gint y);
int gset_xoff(Gint x, Gint y);
int gget_window_width();
int gget_window_height();
int gget_win_depth();

// Cursors (Gcursor_type); both return the previous code.
int gset_cursor(Gint type);
int gset_cursor_type(Gint type);
int gget_cursor_type();

// Requests read when the window opens.  The geometry keeps at most 39
// characters.
int gset_geometry(const Gchar *geom);
int gset_iconic(Gint iconic);
int gset_fixed_size();
// 288 bytes: 48 rows of 6 bytes, X bitmap bit order.
int gset_icon_bitmap(const unsigned char *bits);

int gsync();
// Rings the bell at `len` percent (50 when 0).
int gbell(Gint len);

Display *gget_display();
int gget_screen();
Window gget_root_window();
Drawable gget_base_window();
Drawable gget_draw_window();
GC gget_root_gc();
unsigned long gget_red_mask();
unsigned long gget_grn_mask();
unsigned long gget_blu_mask();
int gset_base_window(Pixmap win);
int gset_draw_window(Drawable win);

#ifdef _X11_XLIB_H_
Visual *gget_visual();
#endif

// Device half of gopen_ws for another program's drawable (gks_pix); the
// connection items as split from the connection text.  The window
// text is item 1, else "zevwindow", else "WINDOW": "+top:drawable:
// WxH:cmap", "0xdrawable:WxH:cmap" (hex), "drawable:WxH:cmap", or a file
// holding one ("w<n>" names "zozodav.<n>", "w" "zozodav.win"), found along
// "file_path".  0, or -1 with a message.
int gopen_pix(int num_items, char **items);
// Sends a client message with `code` (2 new frame, 9 end) to the owner's top
// window; -1 without one.
int gsend_pix_message(int code);

int gget_window_depth(void);
// Mode of drawing into another program's drawable: 1 clear it at opening,
// 2 ask its owner for a new frame, 9 end the owner's hold loop at closing.
int gset_pix_mode(int mode);
