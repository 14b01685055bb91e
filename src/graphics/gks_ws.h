// State of the one graphics workstation of the process, shared by every
// kernel module (workstation, X window, transformations, attributes, colours,
// display list, frames, events, zoom and the file devices).
//
// Internal to src/graphics: other subsystems reach the kernel through the
// functions of gks.h.  Each module keeps to its own sub-record; fields that a
// module needs of another go through that module's functions where one exists.
// Start values are the member initialisers; gks_ws_reset() restores them.
#pragma once

#include <X11/Xlib.h>
#include <cstdio>

#include "gks.h"
#include "zevgks.h"

// A rectangle in the kernel's internal order, with its extents
// (x_ext = x_max - x_min, y_ext = y_max - y_min).
struct Gcoords {
    float x_min;
    float y_min;
    float x_max;
    float y_max;
    float x_ext;
    float y_ext;
};

// A pair of scales.
struct Gtransform {
    float x;
    float y;
};

constexpr Gcoords GKS_UNIT_COORDS = {0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f};

// Normalisation transformations and the device mapping (gks_tran).
struct GKS_tran_state {
    Gcoords wn[GNUM_TRAN] = {GKS_UNIT_COORDS, GKS_UNIT_COORDS, GKS_UNIT_COORDS,
                             GKS_UNIT_COORDS, GKS_UNIT_COORDS, GKS_UNIT_COORDS};
    Gcoords vp[GNUM_TRAN] = {GKS_UNIT_COORDS, GKS_UNIT_COORDS, GKS_UNIT_COORDS,
                             GKS_UNIT_COORDS, GKS_UNIT_COORDS, GKS_UNIT_COORDS};
    int cur_trans = 0;
    Gcoords cur_wn = GKS_UNIT_COORDS;
    Gcoords cur_vp = GKS_UNIT_COORDS;
    Gcoords wkwn = GKS_UNIT_COORDS;                            // workstation window, NDC
    Gcoords wkvp = {0.0f, 0.0f, 639.0f, 511.0f, 639.0f, 511.0f};  // device area
    Gcoords plt = {0.0f, 0.0f, 511.0f, 511.0f, 511.0f, 511.0f};   // plot area, device units
    Gtransform wn_vp = {1.0f, 1.0f};                            // NDC per world unit
    Gtransform wkwn_plt = {511.0f, 511.0f};                     // device units per NDC unit
    XRectangle clip_rect = {0, 0, 512, 512};                    // current viewport, pixels
};

// Line attributes (gks_line).
struct GKS_line_state {
    unsigned int line_color = 1;
    int line_type = 1;
    float line_width = 1.0f;
    int print_bold = 1;
    char dashes[4][4] = {{6, 6}, {3, 6}, {6, 6, 3, 6}, {2, 2}};
    GC line_gc = nullptr;
    int line_gc_function = 3;  // GXcopy
};

// Fill attributes and patterns (gks_fill).
struct GKS_fill_state {
    int fill_inter_style = GSOLID;
    int fill_inter_index = 1;
    int fill_color = 1;
    int print_solid = 0;
    Pixmap fill_pat[20] = {};
    GC fill_gc = nullptr;
};

// Marker attributes (gks_mark).
struct GKS_marker_state {
    unsigned int marker_color = 1;
    int marker_type = 1;
    float marker_width = 1.0f;
    float marker_height = 1.0f;
    GC mark_gc = nullptr;
};

// Text attributes (gks_text).  The font table and the stroke store stay in
// gks_text itself.
struct GKS_text_state {
    unsigned int text_color = 1;
    float text_width = 1.0f;
    float text_height = 0.01f;
    float text_expan = 1.0f;
    float text_space = 0.25f;
    float text_char_space = 0.0f;
    int horiz_align = 0;
    int vert_align = 0;
    float upx = 0.0f;
    float upy = 1.0f;
    int font_ind = 1;
    int drop_shadow = 0;
    int drop_color = 1;
    int font_type = 0;  // 0 nothing loaded, 1 stroke font, 2 X server font
    XFontStruct *font_info = nullptr;
    char font_list[80] = {};
    GC text_gc = nullptr;
};

// Colour representation (gks_colr).  Index 256 is the background.
constexpr int GKS_NUM_COLR = 257;
struct GKS_colr_state {
    int color_ind[GKS_NUM_COLR] = {};  // X pixel per index; -1 not allocated
    float red[GKS_NUM_COLR] = {};
    float grn[GKS_NUM_COLR] = {};
    float blu[GKS_NUM_COLR] = {};
    int max_color_ind = 0;
    Colormap def_colormap = 0;
    Colormap user_colormap = 0;
    char background[50] = {};
    int local_cmap = 0;
    int inverse = 0;
    int rw_colors = 1;
    bool rw_cell[GKS_NUM_COLR] = {};  // the pixel is a read-write cell of ours
};

// Display list switches and the call counter (gks_obj).  The list itself
// lives in gks_obj.
struct GKS_obj_state {
    int num_objects = 0;  // drawing calls counted since the workstation opened
    int redraw = 0;       // 1 records calls
    int redrawn = 0;
    int action = 1;       // event handling switch (the "cache")
};

// One animation frame (gks_loop).
constexpr int GKS_MAX_FRAMES = 128;
struct Images {
    char filename[160];
    unsigned char data[50];
    int data_size;
    Pixmap pixmap;
    Colormap colormap;
    float delay;
    int flag;
};

struct GKS_loop_state {
    Images images[GKS_MAX_FRAMES] = {};
    int num_images = 0;
    int cur_image = -1;
    int looping = 0;
    int loop_direct = 1;
    float loop_delay = 0.5f;
    float loop_pause = 1.0f;
    int loop_title = 1;
};

// Window zoom (gks_zoom).
struct GKS_zoom_state {
    int zoom = 1;
    int zoom_x = 0;
    int zoom_y = 0;
    Pixmap base_image = 0;
};

// Events and the hold loop (gks_evnt).
struct GKS_event_state {
    int input_mode = 0;
    int mapped = 0;
    int Expose_cnt = 0;
    int user_event = 0;
    int rubber_band = 0;
    int rubber_band_con = 0;
    int rubber_band_num = 0;
    XPoint rubber_band_lim[2] = {{-9999, 0}, {0, 0}};
    XPoint pts[5] = {};
    int pt_ind = 0;
    int band_drawn = 0;  // 1 while a band is drawn in XOR on the window
    void (*mouse_CB)(int type, char *str, float x, float y) = nullptr;
};

// Raster images (gks_img).
struct GKS_img_state {
    int output_type = 56;  // file type written from the window: GIF
};

// One output stream of a file device.
struct GKS_file_out {
    FILE *out_file = nullptr;
    int append = 0;
    int pipe = 0;  // 1 when out_file is a pipe to a command (closed with pclose)
};

// PostScript writer (gks_ps).
struct GKS_ps_state {
    GKS_file_out out;
    float gray[GKS_NUM_COLR] = {};
    float gray_level = 0.0f;
    int ps_col_ind = -1;
    int pr_color = 0;
    int pr_rev = 0;
    int pr_port = 0;
    int pr_eps = 0;
    float sx = 11.0f;
    float sy = 8.5f;
    float base_width = 1.0f;
    float line_width = 1.0f;
    float line_type = 1.0f;
    float pr_scale = 1.0f;
};

// HP-GL writer (gks_hpgl).
struct GKS_hpgl_state {
    GKS_file_out out;
    int pcl = 1;
    int pr_rot = 0;
    float base_width = 0.2f;
    float line_width = 1.0f;
    float line_type = 1.0f;
    float gray_level = 0.0f;
    float fill_level = 0.0f;
    float pr_scale = 1.0f;
    float gray[GKS_NUM_COLR] = {};  // kept by the setters, not used in the output
    int col_ind = -1;
    int pr_color = 0;
    int pr_rev = 0;
};

// Text metafile and CGM writer (gks_meta).
struct GKS_meta_state {
    GKS_file_out out;
    int meta_type = 0;  // 0 text metafile, 1 CGM
    unsigned char buf[20] = {};
    int line_type = 0;
};

constexpr int GKS_ICON_SIZE = 48;
constexpr int GKS_ICON_BYTES = GKS_ICON_SIZE / 8 * GKS_ICON_SIZE;  // 288

// The workstation.
struct GKS_ws {
    // Life cycle.
    int open_graphics = 0;       // 1 while a workstation is open
    int win_type = GWS_NONE;     // the open device (Gws_type)
    FILE *err_file = nullptr;    // set while the kernel is open
    bool err_file_owned = false; // err_file was opened by gopen_gks

    // X connection and the drawing targets (devices 1 and 6).
    Display *display = nullptr;
    int screen = 0;
    Visual *visual = nullptr;
    int depth = 0;                // 10 for the file devices
    Window root_window = 0;       // our top-level window or the owner's
    Drawable base_window = 0;     // the picture the window shows
    Drawable draw_window = 0;     // current target: base_window or a frame
    GC root_gc = nullptr;         // copies, clears and whole-area fills
    Pixmap icon_pixmap = 0;
    Cursor cursors[GNUM_CURSOR] = {};
    int cursor = 0;               // code last set (Gcursor_type)
    unsigned long fore_colr = 0;  // X pixels of foreground and background
    unsigned long back_colr = 0;
    unsigned long red_mask = 0;
    unsigned long grn_mask = 0;
    unsigned long blu_mask = 0;

    // Sizes in device units (pixels, points, plotter or metafile units).
    int win_width = 640;   // drawing area
    int win_height = 512;
    int root_width = 640;  // whole window or drawable, pixels
    int root_height = 512;
    int win_x = 0;         // offset of the drawing area
    int win_y = 0;

    // Requests made before the window opens.
    int fixed_size = 0;
    int icon = 0;
    char geometry[40] = {};
    unsigned char icon_bits[GKS_ICON_BYTES] = {};

    char prog_name[20] = "V11_Arida";
    char win_title[60] = "V11_Arida";
    int pix_mode = GPIX_NONE;

    // X error handling.
    int Xerror = 0;
    int Xerror_print = 1;
    int num_error = 0;

    // Refresh callback of the hold loop.
    int refresh = 0;
    void (*refresh_CB)() = nullptr;

    GKS_tran_state tran;
    GKS_line_state line;
    GKS_fill_state fill;
    GKS_marker_state marker;
    GKS_text_state text;
    GKS_colr_state colr;
    GKS_obj_state obj;
    GKS_loop_state loop;
    GKS_zoom_state zoom;
    GKS_event_state event;
    GKS_img_state img;
    GKS_ps_state ps;
    GKS_hpgl_state hpgl;
    GKS_meta_state meta;
};

// The one workstation of the process.
GKS_ws &gks_ws();

// Restores every start value (the default icon included).  Touches no X
// resource: call it only while no workstation is open (tests).
void gks_ws_reset();

// Xlib-typed functions of gks_x11 and gks_tran, declared here for the kernel
// modules since Visual and XRectangle cannot be forward-declared.
Visual *gget_visual();
int gget_xviewport(XRectangle *clip_rect);

