// Normalisation transformations: world windows and NDC viewports, the fit
// of the workstation window into the device area, the world/NDC/device
// mappings and the device clip region that follows the current viewport.
#include "graphics/gks_tran.h"

#include <algorithm>
#include <cmath>

#include "core/mess.h"
#include "graphics/gks_ws.h"

namespace {

// Device coordinates stay well inside the 16-bit range of X requests.
constexpr float PIXEL_LIMIT = 30000.0f;
// Bound for the xNDC_ps family, whose results are written as numbers to print output and need not
// fit the 16-bit fields of X requests.
constexpr float PRINT_LIMIT = 100000.0f;

GKS_tran_state &tr() { return gks_ws().tran; }

// Gcoords lists both minima before the maxima, while Glim pairs them by axis, so the order here
// matters. The extents keep their sign: limits from 5 to -5 give -10, which mirrors that axis.
Gcoords to_coords(const Glim &lim)
{
    return {lim.x_min, lim.y_min, lim.x_max, lim.y_max, lim.x_max - lim.x_min, lim.y_max - lim.y_min};
}

Glim to_lim(const Gcoords &c) { return {c.x_min, c.x_max, c.y_min, c.y_max}; }

// Guards the divisions by an extent in compute_scales and fit_plot_area. The test is for exact
// equality, so reversed limits pass.
bool zero_extent(const Glim &lim) { return lim.x_max == lim.x_min || lim.y_max == lim.y_min; }

// Must be checked before a caller's number indexes the wn and vp tables, which hold GNUM_TRAN
// entries each.
bool valid_tran(Gint num) { return num >= 0 && num < GNUM_TRAN; }

// Device coordinates are held within +-limit so that the int and short
// conversions of the devices stay in range; a NaN (no comparison holds for
// it) goes to the low bound like any other point off the page.
float clamp_to(float v, float limit) { return std::isnan(v) ? -limit : std::clamp(v, -limit, limit); }

// Has to run after any change to cur_wn, cur_vp, wkwn or plt, since the mappings use the stored
// scales and not the extents. A world window 0 to 200 on a viewport 0.2 to 0.7 gives 0.5 / 200 =
// 0.0025.
void compute_scales()
{
    GKS_tran_state &t = tr();
    t.wn_vp.x = t.cur_vp.x_ext / t.cur_wn.x_ext;
    t.wn_vp.y = t.cur_vp.y_ext / t.cur_wn.y_ext;
    t.wkwn_plt.x = t.plt.x_ext / t.wkwn.x_ext;
    t.wkwn_plt.y = t.plt.y_ext / t.wkwn.y_ext;
}

// Largest area of the workstation window's shape in the device area, at the
// device area's first corner shifted by the drawing-area offset.
void fit_plot_area()
{
    GKS_ws &ws = gks_ws();
    GKS_tran_state &t = ws.tran;
    t.plt.x_min = t.wkvp.x_min + static_cast<float>(ws.win_x);
    t.plt.y_min = t.wkvp.y_min + static_cast<float>(ws.win_y);
    // The smaller of the two scales wins, so the whole window fits with its shape kept. A 1 x 1
    // window on a 999 x 499 area compares 999 > 499 and becomes 499 x 499, with the spare room
    // left at the far side.
    if (t.wkvp.x_ext / t.wkwn.x_ext > t.wkvp.y_ext / t.wkwn.y_ext) {
        t.plt.y_ext = t.wkvp.y_ext;
        t.plt.x_ext = t.wkwn.x_ext * t.wkvp.y_ext / t.wkwn.y_ext;
    } else {
        t.plt.x_ext = t.wkvp.x_ext;
        t.plt.y_ext = t.wkwn.y_ext * t.wkvp.x_ext / t.wkwn.x_ext;
    }
    t.plt.x_max = t.plt.x_min + t.plt.x_ext;
    t.plt.y_max = t.plt.y_min + t.plt.y_ext;
    compute_scales();
}

void clip_x_devices()
{
    GKS_ws &ws = gks_ws();
    // The rectangle is stored even without a display, so clip_rect matches the current viewport
    // whenever this runs.
    gget_xviewport(&ws.tran.clip_rect);
    if (!ws.display) return;
    for (GC gc : {ws.line.line_gc, ws.marker.mark_gc, ws.fill.fill_gc, ws.text.text_gc}) {
        // The rectangle is already in drawable coordinates, hence the clip origin 0, 0. All four
        // GCs must be updated, or one kind of primitive would go on using the old viewport.
        if (gc) XSetClipRectangles(ws.display, gc, 0, 0, &ws.tran.clip_rect, 1, Unsorted);
    }
}

void clip_postscript()
{
    const Gcoords &vp = tr().cur_vp;
    // The path is widened by 0.1 on each side. Rounding to two decimals moves a corner by at most
    // 0.005, so it cannot pull the clip edge inside the viewport.
    const float x0 = xNDC_ps(vp.x_min) - 0.1f, y0 = yNDC_ps(vp.y_min) - 0.1f;
    const float x1 = xNDC_ps(vp.x_max) + 0.1f, y1 = yNDC_ps(vp.y_max) + 0.1f;
    // PostScript's clip intersects with the clip path already in force. Without initclip first,
    // each new viewport could only shrink the visible region.
    gps_printf("initclip\n");
    gps_printf("np\n");
    gps_printf("%3.2f %3.2f mv\n", x0, y0);
    gps_printf("%3.2f %3.2f ln\n", x0, y1);
    gps_printf("%3.2f %3.2f ln\n", x1, y1);
    gps_printf("%3.2f %3.2f ln\n", x1, y0);
    gps_printf("cp\n");
    gps_printf("clip\n");
}

void clip_hpgl()
{
    const Gcoords &vp = tr().cur_vp;
    // IW takes two opposite corners and replaces the previous window, so no reset is needed as in
    // PostScript.
    ghpgl_printf("IW %.0f,%.0f,%.0f,%.0f;\n", xNDC_ps(vp.x_min) - 0.1f, yNDC_ps(vp.y_min) - 0.1f,
                 xNDC_ps(vp.x_max) + 0.1f, yNDC_ps(vp.y_max) + 0.1f);
}

void clip_cgm()
{
    const Gcoords &vp = tr().cur_vp;
    gcgm_control(3, 5, 8, 0);
    // Two opposite corners, without the 0.1 margin that the PostScript and HP-GL clips add.
    gcgm_ps_point(xNDC_ps(vp.x_min), yNDC_ps(vp.y_min));
    gcgm_ps_point(xNDC_ps(vp.x_max), yNDC_ps(vp.y_max));
}

// Sets the device clip region to the current viewport.
void reclip()
{
    // Runs after a change of the current viewport or of the fit to the device. A metafile gets a
    // clip record only when its type is 1.
    if (gtype_is_WIN_PIX()) clip_x_devices();
    else if (gtype_is_PS()) clip_postscript();
    else if (gtype_is_HPGL()) clip_hpgl();
    else if (gtype_is_META() && gmeta_get_type() == 1) clip_cgm();
}

// cur_wn and cur_vp are working copies of the table entries, read by the mappings. Whoever changes
// the selected entry must refresh its copy, as gset_win and gset_vp do. The device clip is left to
// the caller.
void select_current(Gint num)
{
    GKS_tran_state &t = tr();
    t.cur_trans = num;
    t.cur_wn = t.wn[num];
    t.cur_vp = t.vp[num];
    compute_scales();
}

}  // namespace

// Linear and not clamped. With the window 0 to 200 on the viewport 0.2 to 0.7, x = 100 gives 0.2 +
// 100 * 0.0025 = 0.45.
float xW_NDC(float x) { return tr().cur_vp.x_min + (x - tr().cur_wn.x_min) * tr().wn_vp.x; }
float yW_NDC(float y) { return tr().cur_vp.y_min + (y - tr().cur_wn.y_min) * tr().wn_vp.y; }

float xNDC_p(float x)
{
    return clamp_to(tr().plt.x_min + (x - tr().wkwn.x_min) * tr().wkwn_plt.x, PIXEL_LIMIT);
}

float yNDC_p(float y)
{
    // X rows count downwards, so the distance is taken from the top of the workstation window: y =
    // wkwn.y_max lands on plt.y_min, the first row of the plot area.
    return clamp_to(tr().plt.y_min + (tr().wkwn.y_max - y) * tr().wkwn_plt.y, PIXEL_LIMIT);
}

float xW_p(float x) { return clamp_to(xNDC_p(xW_NDC(x)), PIXEL_LIMIT); }
float yW_p(float y) { return clamp_to(yNDC_p(yW_NDC(y)), PIXEL_LIMIT); }

short gdev_pixel(float device)
{
    // Clamping comes first so that the rounded value fits a short and a NaN never reaches lround.
    // Halves round away from zero: 12.5 gives 13 and -12.5 gives -13.
    return static_cast<short>(std::lround(clamp_to(device, PIXEL_LIMIT)));
}

// Undoes xW_p step by step, pixel to NDC and then NDC to world, with the current transformation. A
// coordinate that xNDC_p had to clamp does not come back to its original value.
float xp_W(float px)
{
    const GKS_tran_state &t = tr();
    return t.cur_wn.x_min + (t.wkwn.x_min + (px - t.plt.x_min) / t.wkwn_plt.x - t.cur_vp.x_min) / t.wn_vp.x;
}

float yp_W(float py)
{
    const GKS_tran_state &t = tr();
    // Subtracting from wkwn.y_max undoes the downward flip of yNDC_p.
    return t.cur_wn.y_min + (t.wkwn.y_max - (py - t.plt.y_min) / t.wkwn_plt.y - t.cur_vp.y_min) / t.wn_vp.y;
}

float xNDC_ps(float x)
{
    return clamp_to(tr().plt.x_min + (x - tr().wkwn.x_min) * tr().wkwn_plt.x, PRINT_LIMIT);
}

float yNDC_ps(float y)
{
    // Unlike yNDC_p this measures from wkwn.y_min, because y grows upwards on the printed page.
    return clamp_to(tr().plt.y_min + (y - tr().wkwn.y_min) * tr().wkwn_plt.y, PRINT_LIMIT);
}

float xW_ps(float x) { return clamp_to(xNDC_ps(xW_NDC(x)), PRINT_LIMIT); }
float yW_ps(float y) { return clamp_to(yNDC_ps(yW_NDC(y)), PRINT_LIMIT); }

float xW_trans(float x, Gint t1, Gint t2)
{
    if (!valid_tran(t1) || !valid_tran(t2)) {
        // The message names t1 when that number is bad, otherwise t2.
        gerr_printf("xW_trans", "invalid transformation number: %d\n", valid_tran(t1) ? t2 : t1);
        return -1.0f;
    }
    const GKS_tran_state &t = tr();
    const Gcoords &w1 = t.wn[t1], &v1 = t.vp[t1], &w2 = t.wn[t2], &v2 = t.vp[t2];
    // Goes through NDC, which both transformations share. With window 0 to 10 on viewport 0 to 1
    // and window 0 to 100 on viewport 0.5 to 1, x = 7.5 becomes 0.75 and then 0.25 / 0.5 * 100 =
    // 50. Results outside the second window are returned as they are.
    return w2.x_min + (v1.x_min + v1.x_ext * (x - w1.x_min) / w1.x_ext - v2.x_min) / v2.x_ext * w2.x_ext;
}

float yW_trans(float y, Gint t1, Gint t2)
{
    if (!valid_tran(t1) || !valid_tran(t2)) {
        gerr_printf("yW_trans", "invalid transformation number: %d\n", valid_tran(t1) ? t2 : t1);
        return -1.0f;
    }
    const GKS_tran_state &t = tr();
    const Gcoords &w1 = t.wn[t1], &v1 = t.vp[t1], &w2 = t.wn[t2], &v2 = t.vp[t2];
    return w2.y_min + (v1.y_min + v1.y_ext * (y - w1.y_min) / w1.y_ext - v2.y_min) / v2.y_ext * w2.y_ext;
}

int ginit_tran(Gint type)
{
    GKS_ws &ws = gks_ws();
    GKS_tran_state &t = ws.tran;
    // Type 10 keeps the workstation window, all windows and viewports and the selected
    // transformation, and only fits them to the current device size. Every other type starts again
    // from unit squares with transformation 0.
    const bool keep = type == 10;
    if (!keep) t.wkwn = GKS_UNIT_COORDS;
    // Coordinates run from 0 to the last pixel, so a width of 1000 gives an extent of 999.
    const float w = static_cast<float>(ws.win_width - 1), h = static_cast<float>(ws.win_height - 1);
    t.wkvp = {0.0f, 0.0f, w, h, w, h};
    if (!keep) {
        for (int i = 0; i < GNUM_TRAN; i++) t.wn[i] = t.vp[i] = GKS_UNIT_COORDS;
    }
    fit_plot_area();
    // fit_plot_area has just computed scales from the previous working copies; selecting 0
    // replaces both the copies and the scales with the reset ones.
    if (!keep) select_current(0);
    compute_scales();
    switch (type) {
    case 0:
    case 1:
    case 10:
        // Only records the rectangle. Unlike clip_x_devices it does not touch the GCs.
        gget_xviewport(&t.clip_rect);
        break;
    case 2:
        clip_postscript();
        break;
    case 3:
        clip_hpgl();
        break;
    case 4:
        if (gmeta_get_type() == 1) clip_cgm();
        break;
    default:
        break;
    }
    return 0;
}

int gset_ws_win(Gint ws_id, const Glim *lim)
{
    if (!lim) return -1;
    if (zero_extent(*lim)) {
        gerr_printf("gset_ws_win", "window of zero extent\n");
        return -1;
    }
    gmeta_printf("WS_WIN %d %f %f %f %f\n", ws_id, lim->x_min, lim->y_min, lim->x_max, lim->y_max);
    gnew_obj(11, ws_id, sizeof(Glim), lim);
    // The new window changes the fit, and with it the device position of the current viewport, so
    // the plot area must be refitted before the clip is set.
    tr().wkwn = to_coords(*lim);
    fit_plot_area();
    reclip();
    return 0;
}

int gset_ws_vp(Gint ws_id, const Glim *lim)
{
    if (!lim) return -1;
    if (zero_extent(*lim)) {
        gerr_printf("gset_ws_vp", "viewport of zero extent\n");
        return -1;
    }
    gmeta_printf("WS_VP %d %f %f %f %f\n", ws_id, lim->x_min, lim->y_min, lim->x_max, lim->y_max);
    gnew_obj(10, ws_id, sizeof(Glim), lim);
    // In device units, since fit_plot_area adds these limits straight to the drawing-area offset.
    // The next ginit_tran replaces them with the full device area.
    tr().wkvp = to_coords(*lim);
    fit_plot_area();
    reclip();
    return 0;
}

int gsel_norm_tran(Gint tran_num)
{
    if (!valid_tran(tran_num)) {
        gerr_printf("gsel_norm_tran", "invalid transformation number: %d\n", tran_num);
        return -1;
    }
    // Selecting the current transformation again writes no record and keeps the clip, which
    // gset_vp already updates when the current viewport changes.
    if (tran_num == tr().cur_trans) return 0;
    gmeta_printf("TR %d\n", tran_num);
    gnew_obj(15, tran_num, 0, nullptr);
    select_current(tran_num);
    reclip();
    return 0;
}

int gset_win(Gint tran_num, const Glim *lim)
{
    if (!valid_tran(tran_num)) {
        gerr_printf("gset_win", "invalid transformation number: %d\n", tran_num);
        return -1;
    }
    if (!lim) return -1;
    if (zero_extent(*lim)) {
        gerr_printf("gset_win", "window of zero extent\n");
        return -1;
    }
    gmeta_printf("WIN %d %f %f %f %f\n", tran_num, lim->x_min, lim->y_min, lim->x_max, lim->y_max);
    gnew_obj(17, tran_num, sizeof(Glim), lim);
    GKS_tran_state &t = tr();
    t.wn[tran_num] = to_coords(*lim);
    // Changing another transformation only updates its table entry. No new clip is needed even for
    // the current one, because the clip follows the viewport, which a world window does not move.
    if (tran_num == t.cur_trans) {
        t.cur_wn = t.wn[tran_num];
        compute_scales();
    }
    return 0;
}

int gset_vp(Gint tran_num, const Glim *lim)
{
    if (!valid_tran(tran_num)) {
        gerr_printf("gset_vp", "invalid transformation number: %d\n", tran_num);
        return -1;
    }
    if (!lim) return -1;
    if (zero_extent(*lim)) {
        gerr_printf("gset_vp", "viewport of zero extent\n");
        return -1;
    }
    gmeta_printf("VP %d %f %f %f %f\n", tran_num, lim->x_min, lim->y_min, lim->x_max, lim->y_max);
    gnew_obj(16, tran_num, sizeof(Glim), lim);
    GKS_tran_state &t = tr();
    t.vp[tran_num] = to_coords(*lim);
    // The current viewport is also the clip region, so besides the copy and the scales the device
    // clip has to follow. Other entries take effect when gsel_norm_tran selects them.
    if (tran_num == t.cur_trans) {
        t.cur_vp = t.vp[tran_num];
        compute_scales();
        reclip();
    }
    return 0;
}

int ginq_norm_tran(Gint norm_tran, Gint *err_ind, Gtran *tran)
{
    // A bad number returns -1 with both outputs untouched; *err_ind is written only on success.
    if (!valid_tran(norm_tran)) return -1;
    if (tran) {
        tran->win = to_lim(tr().wn[norm_tran]);
        tran->vp = to_lim(tr().vp[norm_tran]);
    }
    if (err_ind) *err_ind = 0;
    return 0;
}

int ginq_cur_norm_tran_num(Gint *err_ind, Gint *norm_tran)
{
    if (norm_tran) *norm_tran = tr().cur_trans;
    if (err_ind) *err_ind = 0;
    return 0;
}

int ginq_disp_space_size(Gws_type, Gint *err_ind, Gdsp_size *dsp_size)
{
    const GKS_ws &ws = gks_ws();
    if (dsp_size) {
        dsp_size->coord_units = GOTHER_UNIT;
        // The type argument is ignored and the current device described. coord_size holds the
        // largest coordinates and ras_size the pixel counts: 1000 x 500 pixels give 999 x 499.
        dsp_size->coord_size = {static_cast<float>(ws.win_width - 1), static_cast<float>(ws.win_height - 1)};
        dsp_size->ras_size = {ws.win_width, ws.win_height};
    }
    if (err_ind) *err_ind = 0;
    return 0;
}

int gpts_in_win(Gint num_pt, const Gpt *pts)
{
    if (num_pt <= 0 || !pts) return 0;
    float x_lo = pts[0].x, x_hi = pts[0].x, y_lo = pts[0].y, y_hi = pts[0].y;
    for (int i = 1; i < num_pt; i++) {
        x_lo = std::min(x_lo, pts[i].x);
        x_hi = std::max(x_hi, pts[i].x);
        y_lo = std::min(y_lo, pts[i].y);
        y_hi = std::max(y_hi, pts[i].y);
    }
    const Gcoords &w = tr().cur_wn;
    // Compares bounding boxes only, so 0 means surely outside while 1 may still miss. For a window
    // 0 to 10 on both axes, the line from (-6, 5) to (5, 16) passes outside the corner yet gives
    // 1. Touching an edge counts as inside.
    if (x_hi < w.x_min || x_lo > w.x_max || y_hi < w.y_min || y_lo > w.y_max) return 0;
    return 1;
}

int gget_xviewport(XRectangle *clip)
{
    if (!clip) return -1;
    const Gcoords &vp = tr().cur_vp;
    const int x = static_cast<int>(0.5f + xNDC_p(vp.x_min));
    // The top edge comes from y_max, as pixel rows count downwards. Adding 0.5 before the cast
    // rounds to the nearest pixel.
    const int y = static_cast<int>(0.5f + yNDC_p(vp.y_max));
    clip->x = static_cast<short>(x);
    clip->y = static_cast<short>(y);
    // The 1.5 is 0.5 for rounding plus 1 to include both edge pixels: edges at 0 and 499 give a
    // width of 500. The floor at 0 keeps a reversed viewport from wrapping round in the unsigned
    // conversion.
    clip->width = static_cast<unsigned short>(std::max(0, static_cast<int>(xNDC_p(vp.x_max) - x + 1.5f)));
    clip->height = static_cast<unsigned short>(std::max(0, static_cast<int>(yNDC_p(vp.y_min) - y + 1.5f)));
    return 0;
}

int gget_gviewport(Grectangle *clip)
{
    if (!clip) return -1;
    if (gtype_is_PS() || gtype_is_HPGL()) {
        const Gcoords &vp = tr().cur_vp;
        // On the printed devices the origin is the lower edge and is truncated, not rounded as in
        // gget_xviewport.
        clip->x = static_cast<int>(xNDC_ps(vp.x_min));
        clip->width = static_cast<int>(xNDC_ps(vp.x_max) - clip->x + 1.5f);
        clip->y = static_cast<int>(yNDC_ps(vp.y_min));
        clip->height = static_cast<int>(yNDC_ps(vp.y_max) - clip->y + 1.5f);
    } else if (!gtype_is_META()) {
        // A metafile has no branch here, so *clip keeps its contents there and the result is still
        // 0.
        XRectangle r;
        gget_xviewport(&r);
        *clip = {r.x, r.y, r.width, r.height};
    }
    return 0;
}

int gprint_win()
{
    const GKS_tran_state &t = tr();
    MESS_print(15, "C-%d: %7.3f %7.3f %7.3f %7.3f\n", t.cur_trans, t.cur_wn.x_min, t.cur_wn.x_max,
               t.cur_wn.y_min, t.cur_wn.y_max);
    // Lists only transformations 0 to 3; the selected one is printed above from its working copy.
    for (int i = 0; i < 4; i++) {
        MESS_print(15, "W-%d: %7.3f %7.3f %7.3f %7.3f\n", i, t.wn[i].x_min, t.wn[i].x_max, t.wn[i].y_min,
                   t.wn[i].y_max);
    }
    return 0;
}

int greset_clip() { return 0; }
