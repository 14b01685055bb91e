// The plotting layer: opening order of the kernel and its workstation,
// pages whose longer side is 1 unit, plot panels fitted to an aspect inside
// margins, attribute bundles applied to the kernel, shapes and formatted
// text.  It never draws itself: everything goes through the primitives.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/system.h"
#include "gks.h"
#include "zevgks.h"

namespace {

// Works out where plots lie on the page and turns simple calls into kernel calls, with the page
// size, view size and default font kept in st. GPH_setup settles the device and loads the colours,
// then calls GPH_begin, which opens kernel and workstation unless they are open, and GPH_reset,
// which clears the page and has GPH_panel fit the plot area. GPH_reset and GPH_panel do nothing
// until GPH_begin has set ws_open; GPH_end closes everything and clears it. The shape and text
// calls do not test ws_open themselves.
constexpr int DEVICE_WORD_LEN = 10;  // device word, terminator included
constexpr int CIRCLE_POINTS = 37;    // every 10 degrees, closed
constexpr float PI = 3.14159265358979f;

// xvp and yvp are the page size in units of its longer side; sizex, sizey, offx and offy are
// fractions of that page. wk_itype is the type GPH_begin was asked for, wk_type the one it settled
// on.
struct State {
    int ws_open = 0;
    int wk_type = 0;
    int wk_itype = 0;
    float xvp = 1.0f;
    float yvp = 1.0f;
    float sizex = 1.0f;
    float sizey = 1.0f;
    float offx = 0.0f;
    float offy = 0.0f;
    char font_name[20] = "";
};
State st;

bool missing(float v) { return v == MISSING_F; }
bool missing(int v) { return v == MISSING; }

// A colour a bundle applies: neither missing nor below 0 (the background
// and the end of a colour list are never applied).
bool applied_colour(int c) { return !missing(c) && c >= 0; }

// The fifth point repeats the first because a polyline does not close itself; the outline that
// gfill_area draws on X needs it too.
void closed_shape(float x1, float y1, float x2, float y2, Gpt pts[5])
{
    pts[0] = {x1, y1};
    pts[1] = {x2, y1};
    pts[2] = {x2, y2};
    pts[3] = {x1, y2};
    pts[4] = {x1, y1};
}

void circle_points(float x, float y, float rad, Gpt pts[CIRCLE_POINTS])
{
    // Point 9 lies at 90 degrees, straight above the centre; point 36 lies at 360 degrees and
    // meets point 0 again.
    for (int i = 0; i < CIRCLE_POINTS; ++i) {
        const float a = static_cast<float>(i) * 10.0f * PI / 180.0f;
        pts[i] = {x + rad * std::cos(a), y + rad * std::sin(a)};
    }
}

}  // namespace

// Also sets ws_open to 0 without closing anything, so the next GPH_begin opens the kernel again.
void GPH_clear_state() { st = State(); }

int GPH_setup(Gint *ws_id, Gws_type *ws_type, float asp_ratio, Glim *offset)
{
    const char *conn = nullptr;
    RES_getval("device", &conn, CV_device);
    Gws_type type = FLAG_get(FLAG_DEVICE);
    // Without a chosen device a batch run takes X11, while GWS_NONE makes GPH_begin ask the user.
    if (type < 1) type = FLAG_batch() ? GWS_X11 : GWS_NONE;
    GPH_set_win_title();
    CLR_read_table(nullptr);
    int unused = 0;
    RES_getval("draw", &unused, CV_draw);
    Gint id = 1;
    if (!ws_id) ws_id = &id;
    // GPH_begin writes the type it settled on back into type, and GPH_reset needs that to size the
    // page.
    GPH_begin(ws_id, conn, &type);
    if (ws_type) *ws_type = type;
    GPH_reset(ws_id, &type, asp_ratio, offset);
    return 0;
}

int GPH_begin(Gint *ws_id, const Gchar *conn_id, Gws_type *ws_type)
{
    Gws_type type = ws_type ? *ws_type : GWS_NONE;
    FILE_delete("zevgks.err");
    if (ws_id) *ws_id = 1;
    // Saved before the prompt, because GPH_end puts this value back into the device flag. After a
    // prompted run the flag is GWS_NONE again, not the user's answer.
    st.wk_itype = type;
    if (type == GWS_NONE) {
        char answer[DEVICE_WORD_LEN] = "";
        ZEV_prompts("Display (D) or Postscript (P): ", answer, DEVICE_WORD_LEN);
        type = RES_set_device(answer);
        FLAG_set(FLAG_DEVICE, type);
    }
    if (ws_type) *ws_type = type;
    st.wk_type = type;
    // When the workstation is already open, a further call only activates it again.
    if (!st.ws_open) {
        if (gopen_gks(nullptr, 10000) != 0) {
            MESS_print(48, "GPH_begin: Error opening Kernel System\n");
            gemergency_close_gks();
            ZEV_exit(ZEV_EXIT_GRAPHICS);
        }
        if (gopen_ws(1, conn_id, type) != 0) {
            MESS_print(48, "GPH_begin: Error opening workstation\n");
            ZEV_exit(ZEV_EXIT_GRAPHICS);
        }
    }
    st.ws_open = 1;
    gactivate_ws(1);
    return 0;
}

int GPH_reset(Gint *ws_id, Gws_type *ws_type, float asp_ratio, Glim *offset)
{
    if (!st.ws_open) return 0;
    const Gint id = ws_id ? *ws_id : 1;
    gclear_ws(id, GALWAYS);
    // The page size must be known here, since the page rectangle and GPH_panel are computed from
    // it.
    ginq_maxview(ws_type ? *ws_type : st.wk_type, &st.xvp, &st.yvp);
    const Glim page = {0.0f, st.xvp, 0.0f, st.yvp};
    gset_ws_win(id, &page);
    gset_vp(1, &page);
    // Window and viewport of transformation 1 are the same rectangle, so a unit is equally long on
    // both axes.
    gset_win(1, &page);
    GPH_panel(ws_id, ws_type, asp_ratio, offset);
    for (int i = 0; i < CLR_get_num(); ++i) {
        Gcolr_rep rep;
        CLR_get_rgb(i, &rep.red, &rep.green, &rep.blue);
        gset_colr_rep(id, i, &rep);
    }
    GPH_text_font(nullptr);
    return 0;
}

// offset works both ways: it brings in the margins as fractions of the view and returns the fitted
// viewport. A caller that reuses the variable must fill in the margins again, also when it goes
// through GPH_setup or GPH_reset.
int GPH_panel(Gint *, Gws_type *, float asp_ratio, Glim *offset)
{
    if (!st.ws_open) return 0;
    const Glim margin = offset ? *offset : Glim{0.0f, 0.0f, 0.0f, 0.0f};
    // With xvp 1, sizex 0.5, offx 0.5 and both x margins 0.1, the area runs from 0.55 to 0.95.
    const Glim area = {st.xvp * (margin.x_min * st.sizex + st.offx),
                       st.xvp * (st.sizex + st.offx - margin.x_max * st.sizex),
                       st.yvp * (margin.y_min * st.sizey + st.offy),
                       st.yvp * (st.sizey + st.offy - margin.y_max * st.sizey)};
    // An aspect of 0 stands for the proportions of the view itself, before margins.
    const Gaspect asp = asp_ratio != 0.0f ? Gaspect{asp_ratio, 1.0f} : Gaspect{st.sizex * st.xvp, st.sizey * st.yvp};
    Glim vp;
    gset_aspect(&area, &vp, asp, Gcenter{2, 2});
    // Both transformations get a window equal to their viewport, so coordinates stay in page units
    // until GPH_win sets another window.
    for (int t : {2, 3}) {
        gset_vp(t, &vp);
        gset_win(t, &vp);
    }
    GPH_line_attr(nullptr);
    GPH_fill_attr(nullptr);
    GPH_mark_attr(nullptr, 1.0f);
    GPH_text_attr(nullptr, 1.0f);
    if (offset) *offset = vp;
    return 0;
}

int GPH_hold(Gint ws_id)
{
    gupdate_window();
    if (gtype_is_WIN()) ghold(ws_id);
    return 0;
}

int GPH_end(Gint ws_id)
{
    // The order matters: GKS requires a workstation to be deactivated before it is closed, and
    // closed before the kernel is.
    gdeactivate_ws(ws_id);
    gclose_ws(ws_id);
    gclose_gks();
    st.ws_open = 0;
    FLAG_set(FLAG_DEVICE, st.wk_itype);
    return 0;
}

int GPH_set_win_title()
{
    char prog[RES_PROGNAME_LEN];
    RES_get_progname(prog, sizeof prog);
    const char *name = RES_get("name");
    if (name && !*name) name = nullptr;
    gset_prog_name(name ? name : prog);
    const char *title = RES_get("title");
    if (!title || !*title) {
        title = name ? name : prog;
        // The leading '+' is dropped from the title only: for the name "+plot" the title is
        // "plot", while gset_prog_name was given "+plot". An empty name counts as unset.
        if (name && *title == '+') ++title;
    }
    gset_win_title(title);
    return 0;
}

int GPH_device_prompt(int *ws_type)
{
    // A type already chosen is kept. Any answer that does not begin with P, an empty one included,
    // selects X11.
    if (!ws_type || *ws_type != 0) return 0;
    char answer[DEVICE_WORD_LEN] = "";
    ZEV_prompts("Display (D) or Postscript (P): ", answer, DEVICE_WORD_LEN);
    *ws_type = (answer[0] == 'P' || answer[0] == 'p') ? GWS_PS : GWS_X11;
    return 0;
}

int gdevice_setup(const char *str, char *conn_id, size_t conn_len)
{
    char word[DEVICE_WORD_LEN] = "";
    if (conn_id && conn_len > 0) conn_id[0] = '\0';
    if (!str) return RES_set_device(word);
    const char *comma = std::strchr(str, ',');
    const size_t word_len = comma ? static_cast<size_t>(comma - str) : std::strlen(str);
    // "ps,out.ps" gives the word "ps" and the connection "out.ps". A longer word is cut to 9
    // characters; without a comma conn_id stays empty.
    std::snprintf(word, sizeof word, "%.*s", static_cast<int>(word_len < sizeof word ? word_len : sizeof word - 1),
                  str);
    if (comma && conn_id && conn_len > 0) std::snprintf(conn_id, conn_len, "%s", comma + 1);
    return RES_set_device(word);
}

int ginq_maxview(Gws_type ws_type, Gfloat *xvp, Gfloat *yvp)
{
    Gint err = 0;
    Gdsp_size size{};
    ginq_disp_space_size(ws_type, &err, &size);
    float x = 1.0f, y = 1.0f;
    const float w = size.coord_size.x, h = size.coord_size.y;
    // A 1280 by 1024 display gives x 1 and y 0.8. If the inquiry fails or a side is not positive,
    // the page is the unit square.
    if (err == 0 && w > 0.0f && h > 0.0f) {
        if (w > h) y = h / w;
        else x = w / h;
    }
    if (xvp) *xvp = x;
    if (yvp) *yvp = y;
    return err;
}

// A missing limit or an aspect that is not positive leaves vout untouched. vin and vout may be the
// same object, as the sizes are taken first and each axis is read before it is written.
int gset_aspect(const Glim *vin, Glim *vout, Gaspect asp, Gcenter center)
{
    if (!vin || !vout || asp.x <= 0.0f || asp.y <= 0.0f) return 0;
    const float xdiff = vin->x_max - vin->x_min, ydiff = vin->y_max - vin->y_min;
    float width, height;
    // The side that runs out first sets the size. For a 1 to 1 aspect in an area 2 wide and 1
    // high, 1 exceeds 0.5, so the height fills the area and the width is 1; centred, x runs from
    // 0.5 to 1.5 when the area starts at 0.
    if (asp.y / ydiff > asp.x / xdiff) {
        width = asp.x * ydiff / asp.y;
        height = ydiff;
    } else {
        width = xdiff;
        height = asp.y * xdiff / asp.x;
    }
    // Code 2 centres the extent in its range and code 3 sets it against the high end.
    auto place = [](int code, float lo, float hi, float diff, float ext, float *out_lo, float *out_hi) {
        if (code == 2) {
            *out_lo = lo + diff / 2 - ext / 2;
            *out_hi = lo + diff / 2 + ext / 2;
        } else if (code == 3) {
            *out_lo = hi - ext;
            *out_hi = hi;
        } else {
            *out_lo = 0.0f;
            *out_hi = ext;
        }
    };
    place(center.x, vin->x_min, vin->x_max, xdiff, width, &vout->x_min, &vout->x_max);
    place(center.y, vin->y_min, vin->y_max, ydiff, height, &vout->y_min, &vout->y_max);
    return 0;
}

// Only stored here; the plot area changes at the next GPH_panel.
int GPH_set_view_size(float sx, float sy, float ox, float oy)
{
    st.sizex = sx;
    st.sizey = sy;
    st.offx = ox;
    st.offy = oy;
    return 0;
}

int GPH_get_view_size(Glim *limit)
{
    if (limit)
        *limit = {st.offx * st.xvp, (st.offx + st.sizex) * st.xvp, st.offy * st.yvp, (st.offy + st.sizey) * st.yvp};
    return 0;
}

float GPH_get_vert_win_size() { return st.yvp; }

void GPH_trans(int trans) { gsel_norm_tran(trans); }

int GPH_view(int tran, Glim *view) { return gset_vp(tran, view); }

int GPH_win(int tran, Glim *win) { return gset_win(tran, win); }

int GPH_get_view(int tran, Glim *view)
{
    Gint err = 0;
    Gtran t{};
    ginq_norm_tran(tran, &err, &t);
    if (view) *view = t.vp;
    return 0;
}

int GPH_get_win(int tran, Glim *win)
{
    Gint err = 0;
    Gtran t{};
    ginq_norm_tran(tran, &err, &t);
    if (win) *win = t.win;
    return 0;
}

int GPH_print_view(const Glim *view)
{
    if (view) MESS_print(15, "%5.2f %5.2f %5.2f %5.2f\n", view->x_min, view->x_max, view->y_min, view->y_max);
    return 0;
}

// No bundle means line type 1 and width 0, with the colour left alone. In a bundle, missing fields
// leave the kernel's current setting in force.
int GPH_line_attr(Gattribs *attrib)
{
    if (!attrib) {
        gset_linetype(1);
        gset_linewidth(0.0f);
        return 0;
    }
    if (applied_colour(attrib->color)) gset_line_colr_ind(attrib->color);
    if (!missing(attrib->style)) gset_linetype(attrib->style);
    if (!missing(attrib->width)) gset_linewidth(attrib->width);
    return 0;
}

int GPH_fill_attr(Gattribs *attrib)
{
    if (!attrib) {
        gset_fill_int_style(GSOLID);
        return 0;
    }
    if (applied_colour(attrib->color)) gset_fill_colr_ind(attrib->color);
    // Pattern 0 goes through the solid style, the only one gfill_area writes to PostScript. Other
    // numbers switch to pattern style, and gset_fill_style_ind refuses those outside its table.
    if (attrib->fill_pat == 0) {
        gset_fill_int_style(GSOLID);
    } else if (!missing(attrib->fill_pat)) {
        gset_fill_int_style(GPAT);
        gset_fill_style_ind(attrib->fill_pat);
    }
    return 0;
}

int GPH_mark_attr(Gattribs *attrib, float scale)
{
    if (!attrib) {
        gset_marker_width(0.0f);
        return 0;
    }
    if (applied_colour(attrib->color)) gset_marker_colr_ind(attrib->color);
    if (!missing(attrib->style)) gset_marker_type(attrib->style);
    // A height of 0.02 with scale 0.5 gives 0.01. Without a height the scale itself is the size,
    // and a scale of 0 or less keeps the old size.
    if (!missing(attrib->height)) gset_marker_size(attrib->height * scale);
    else if (scale > 0.0f) gset_marker_size(scale);
    if (!missing(attrib->width)) gset_marker_width(attrib->width);
    return 0;
}

// Unlike the other bundle calls, it returns -1 when no bundle is given.
int GPH_text_attr(Gattribs *attrib, float scale)
{
    if (!attrib) {
        gset_text_width(0.0f);
        gset_expan(1.0f);
        return -1;
    }
    if (applied_colour(attrib->color)) gset_text_colr_ind(attrib->color);
    gset_char_ht(missing(attrib->height) ? scale : attrib->height * scale);
    if (!missing(attrib->width)) gset_text_width(attrib->width);
    if (!missing(attrib->expan)) gset_expan(attrib->expan);
    if (!missing(attrib->font)) {
        Gfontprec fp{attrib->font, GSTROKE_PREC};
        gset_fontprec(&fp);
    }
    // Spacing is not part of the bundle, so each applied bundle sets it back to 0.25.
    gset_space(0.25f);
    return 0;
}

int GPH_set_color(int ind, float red, float grn, float blu)
{
    // The colour goes to workstation 1, the one GPH_begin opens.
    const Gcolr_rep rep{red, grn, blu};
    gset_colr_rep(1, ind, &rep);
    return 0;
}

int GPH_text_font(const char *str)
{
    // A null name selects the default font, which is how GPH_reset applies it to a fresh page.
    Gfontprec fp{gget_font_index(str ? str : st.font_name), GSTROKE_PREC};
    gset_fontprec(&fp);
    return 0;
}

int GPH_set_def_font(const char *str)
{
    // Names are cut to 19 characters. The font in use does not change until GPH_text_font is
    // called with null.
    std::snprintf(st.font_name, sizeof st.font_name, "%s", str ? str : "");
    return 0;
}

int GPH_text_align(int x, int y)
{
    Gtext_align align{static_cast<Gtext_hor>(x), static_cast<Gtext_ver>(y)};
    return gset_text_align(&align);
}

int GPH_get_text_align(int *x, int *y)
{
    Gint err = 0;
    Gtext_align align{};
    ginq_text_align(&err, &align);
    if (x) *x = align.hor;
    if (y) *y = align.vert;
    return 0;
}

int GPH_text_rotate(float rot)
{
    // Degrees, turning clockwise: 0 points the up vector to (0, 1) and 90 to (1, 0), so the text
    // then reads downwards.
    const float a = rot * PI / 180.0f;
    Gpt up{std::sin(a), std::cos(a)};
    return gset_char_up_vec(&up);
}

int GPH_line(float x1, float y1, float x2, float y2)
{
    Gpt pts[2] = {{x1, y1}, {x2, y2}};
    gpolyline(2, pts);
    return 0;
}

int GPH_mark(float x1, float y1)
{
    Gpt pt{x1, y1};
    gpolymarker(1, &pt);
    return 0;
}

int GPH_border(const Glim *limit)
{
    if (!limit) return 0;
    GPH_rect(limit->x_min, limit->y_min, limit->x_max, limit->y_max);
    return 0;
}

int GPH_rect(float x1, float y1, float x2, float y2)
{
    Gpt pts[5];
    closed_shape(x1, y1, x2, y2, pts);
    gpolyline(5, pts);
    return 0;
}

int GPH_frect(float x1, float y1, float x2, float y2)
{
    Gpt pts[5];
    closed_shape(x1, y1, x2, y2, pts);
    gfill_area(5, pts);
    return 0;
}

int GPH_circle(float x, float y, float rad)
{
    Gpt pts[CIRCLE_POINTS];
    circle_points(x, y, rad, pts);
    gpolyline(CIRCLE_POINTS, pts);
    return 0;
}

int GPH_fcircle(float x, float y, float rad)
{
    Gpt pts[CIRCLE_POINTS];
    circle_points(x, y, rad, pts);
    gfill_area(CIRCLE_POINTS, pts);
    return 0;
}

int GPH_pprint(Gpt *pt, const char *str)
{
    // The string is passed on as it is, so percent signs in it are not taken as formats.
    if (pt && str) gtext(pt, str);
    return 0;
}

int GPH_pprintf(Gpt *pt, const char *format, ...)
{
    char text[60];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format ? format : "", ap);
    // Text beyond 59 characters is cut off, and a null format gives an empty text.
    va_end(ap);
    if (pt) gtext(pt, text);
    return 0;
}

int GPH_printf(Gfloat x1, Gfloat y1, const char *format, ...)
{
    char text[100];
    va_list ap;
    va_start(ap, format);
    // The buffer here holds 99 characters, more than GPH_pprintf allows, so longer labels fit.
    std::vsnprintf(text, sizeof text, format ? format : "", ap);
    va_end(ap);
    Gpt pt{x1, y1};
    gtext(&pt, text);
    return 0;
}
