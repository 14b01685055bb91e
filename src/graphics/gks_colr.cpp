// Colour representations of the kernel.  Every index 0 to 255 (and 256, the
// background) has components and, on the X devices, the pixel that draws
// it.  Where the visual has writable cells each index gets a private cell,
// so redefining the index recolours what was drawn with it; otherwise
// (true colour) shared colours are allocated and a redefinition only
// affects later drawing.
#include "graphics/gks_colr.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "graphics/gks_ws.h"
#include "zevgks.h"

namespace {

// Selects the trace messages of this module, both for MESS_print and for the check in trace_cell.
constexpr M_type DEBUG_LEVEL = 0x40000000;
constexpr int BACK_IND = 256;
constexpr int LAST_IND = 255;  // highest index handed out for a colour request
// The limit applies to the sum over the three components: 0.003 off in each gives 0.009 and counts
// as near, 0.004 in each gives 0.012 and does not.
constexpr float NEAR_LIMIT = 0.01f;

// The state is part of the workstation, so this and the `ws.colr` used further down are the same
// object.
GKS_colr_state &cs() { return gks_ws().colr; }

// Guards the X calls: galloc_colr, gset_colr_rep, gquery_xcolor and ginit_background test it
// before they use the display or a pixel.
bool x_device() { return gtype_is_WIN_PIX() && gks_ws().display; }

unsigned short to16(float v)
{
    // Written as a negated comparison so that a NaN ends up as 0 along with the negative values;
    // the cast below then sees only values between 0 and 1. For example 0.5 gives 32767.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 65535;
    return static_cast<unsigned short>(65535.0f * v);
}

float distance(int ind, float r, float g, float b)
{
    const GKS_colr_state &c = cs();
    return std::fabs(c.red[ind] - r) + std::fabs(c.grn[ind] - g) + std::fabs(c.blu[ind] - b);
}

// The index a request with a negative index gets: the highest near one,
// else a new one while 255 is not reached, else the nearest one.
int find_index(float r, float g, float b)
{
    GKS_colr_state &c = cs();
    // Indices above max_color_ind have not been defined yet, and the cap keeps the background at
    // 256 from being handed out.
    const int top = std::min(c.max_color_ind, LAST_IND);
    for (int i = top; i >= 0; --i) {
        if (distance(i, r, g, b) < NEAR_LIMIT) {
            MESS_print(DEBUG_LEVEL, "Used existing ind: %d (%.2f %.2f %.2f)\n", i, r, g, b);
            return i;
        }
    }
    // The counter is the only record of which indices are taken, so a new index is the one after
    // the highest used so far; gaps below it are not filled.
    if (c.max_color_ind < LAST_IND) {
        ++c.max_color_ind;
        MESS_print(DEBUG_LEVEL, "Allocated new ind: %d (%.2f %.2f %.2f)\n", c.max_color_ind, r, g, b);
        return c.max_color_ind;
    }
    int best = 0;
    // Reached only with all of 0 to 255 in use. The strict comparison keeps the lowest index on a
    // tie, unlike the near search above, which runs downwards and takes the highest.
    for (int i = 1; i <= LAST_IND; ++i)
        if (distance(i, r, g, b) < distance(best, r, g, b)) best = i;
    MESS_print(DEBUG_LEVEL, "Used nearest ind: %d (%.2f %.2f %.2f)\n", best, r, g, b);
    return best;
}

bool static_visual()
{
    Visual *v = gget_visual();
    // Without a visual the answer is static, which sends the caller to shared colours.
    if (!v) return true;
    return v->c_class == TrueColor || v->c_class == StaticColor || v->c_class == StaticGray;
}

// One private read-write cell, or false when the server has none (static
// visuals, a full colormap).  X errors of the request are not printed.
bool alloc_rw_cell(unsigned long *pixel)
{
    GKS_ws &ws = gks_ws();
    if (static_visual()) return false;
    // The caller's print setting is saved and put back, so that a refused request stays quiet
    // while later errors are reported as before.
    const int print = ws.Xerror_print;
    ws.Xerror_print = 0;
    ws.Xerror = 0;
    unsigned long planes = 0;
    const Status ok = XAllocColorCells(ws.display, gget_colormap(), False, &planes, 0, pixel, 1);
    // X errors arrive asynchronously. The sync makes the server answer before Xerror is read and
    // before printing is switched on again.
    XSync(ws.display, False);
    ws.Xerror_print = print;
    return ok && !ws.Xerror;
}

void trace_cell(const char *what, int ind, unsigned long pixel, float r, float g, float b)
{
    // Leaves early because the query below costs a round trip to the server for each colour.
    if (!MESS_check(DEBUG_LEVEL)) return;
    XColor q{};
    q.pixel = pixel;
    XSync(gks_ws().display, False);
    XQueryColor(gks_ws().display, gget_colormap(), &q);
    MESS_print(DEBUG_LEVEL, "%s: %d %lu (%.2f %.2f %.2f) (%5d %5d %5d)\n", what, ind, pixel, r, g, b, q.red,
               q.green, q.blue);
}

// A shared colour; when the server refuses one, the screen's black or white
// pixel, whichever is nearer, so the index still draws.
unsigned long alloc_shared(XColor *xc)
{
    GKS_ws &ws = gks_ws();
    // On success XAllocColor also overwrites the components in `xc` with those the server really
    // used.
    if (XAllocColor(ws.display, gget_colormap(), xc)) return xc->pixel;
    // Weighted brightness against one half: pure green gives 0.59 and becomes white, pure red
    // gives 0.3 and becomes black.
    const bool light = xc->red / 65535.0 * 0.3 + xc->green / 65535.0 * 0.59 + xc->blue / 65535.0 * 0.11 > 0.5;
    return light ? WhitePixel(ws.display, ws.screen) : BlackPixel(ws.display, ws.screen);
}

// Gives an index its pixel in one of three ways: a first allocation, a new colour in its private
// cell, or another shared colour. The caller has checked the range of `ind` and that an X device
// is in use.
void alloc_x(int ind, float r, float g, float b)
{
    GKS_ws &ws = gks_ws();
    GKS_colr_state &c = ws.colr;
    XColor xc{};
    xc.red = to16(r);
    xc.green = to16(g);
    xc.blue = to16(b);
    xc.flags = DoRed | DoGreen | DoBlue;
    // Any negative value means no X pixel yet, so the -2 that galloc_colr sets for PostScript
    // counts as unallocated too.
    if (c.color_ind[ind] < 0) {
        unsigned long pixel = 0;
        if (c.rw_colors) {
            const bool ok = alloc_rw_cell(&pixel);
            MESS_print(DEBUG_LEVEL, "Allocated RW Cells: %d\n", ok ? 1 : 0);
            // One refusal turns private cells off for the indices that follow, which saves a
            // failing request for each. Indices that already own a cell keep it, since rw_cell is
            // held per index.
            if (!ok) c.rw_colors = 0;
        }
        if (c.rw_colors) {
            xc.pixel = pixel;
            XStoreColor(ws.display, gget_colormap(), &xc);
            c.rw_cell[ind] = true;
            trace_cell("Stored new RW Cells", ind, pixel, r, g, b);
        } else {
            pixel = alloc_shared(&xc);
            c.rw_cell[ind] = false;
            trace_cell("Allocated new RW Cells", ind, pixel, r, g, b);
        }
        c.color_ind[ind] = static_cast<int>(pixel);
    } else if (c.rw_cell[ind]) {
        xc.pixel = static_cast<unsigned long>(c.color_ind[ind]);
        XStoreColor(ws.display, gget_colormap(), &xc);
        trace_cell("Stored RW Cells", ind, xc.pixel, r, g, b);
    } else {
        // A shared cell cannot be rewritten, so the index moves to another pixel. Graphics
        // contexts still hold the old one, which is why gset_colr_rep sets their foreground again.
        const unsigned long pixel = alloc_shared(&xc);
        c.color_ind[ind] = static_cast<int>(pixel);
        trace_cell("Allocated RW Cells", ind, pixel, r, g, b);
    }
}

// Index 256 from a colour (16-bit components): allocated in the colormap
// in use and read back.
void set_back_pixel(XColor *xc)
{
    GKS_ws &ws = gks_ws();
    GKS_colr_state &c = ws.colr;
    xc->flags = DoRed | DoGreen | DoBlue;
    const unsigned long pixel = alloc_shared(xc);
    MESS_print(DEBUG_LEVEL, "Allocated BG Color: %lu (%5d %5d %5d)\n", pixel, xc->red, xc->green, xc->blue);
    XColor q{};
    q.pixel = pixel;
    // The server may have granted a slightly different colour, or black or white as a fallback.
    // Reading it back makes the stored components match what is on the screen.
    XQueryColor(ws.display, gget_colormap(), &q);
    MESS_print(DEBUG_LEVEL, "Queried BG Color: %lu (%5d %5d %5d)\n", pixel, q.red, q.green, q.blue);
    c.color_ind[BACK_IND] = static_cast<int>(pixel);
    // Marked as shared, so a later definition of index 256 allocates a pixel again instead of
    // storing into this one.
    c.rw_cell[BACK_IND] = false;
    c.red[BACK_IND] = q.red / 65535.0f;
    c.grn[BACK_IND] = q.green / 65535.0f;
    c.blu[BACK_IND] = q.blue / 65535.0f;
}

// Number of zero bits below a mask and of one bits in it.
void mask_bits(unsigned long mask, int depth, int *shift, int *width)
{
    *shift = 0;
    *width = 0;
    // The test for a non-zero mask gives an empty mask shift 0 and width 0. A mask of 0xF800 gives
    // shift 11 and width 5.
    while (*shift < depth && mask && !(mask & 1ul)) {
        mask >>= 1;
        ++*shift;
    }
    while (*width < depth && (mask & 1ul)) {
        mask >>= 1;
        ++*width;
    }
}

}  // namespace

Gint gset_colr_rep(Gint ws_id, Gint colr_ind, const Gcolr_rep *colr_rep)
{
    if (!gchk_graphics()) {
        gerr_printf("gset_colr_rep", "GKS not opened\n");
        return -1;
    }
    // Comes before the validity test, so a print colour returns 0 even with a null `colr_rep`.
    if (colr_ind >= GCOLR_PRINT_MIN && colr_ind <= GCOLR_PRINT_MAX) return 0;
    if (!gis_valid_colr(colr_ind) || !colr_rep) {
        gerr_printf("gset_colr_rep", "invalid color index: %d\n", colr_ind);
        return -1;
    }
    // A metafile gets only the text line, and only for type 0. No object is recorded and the
    // colour table stays as it was.
    if (gtype_is_META()) {
        if (gmeta_get_type() == 0)
            gmeta_printf("CLR %d %d %f %f %f\n", ws_id, colr_ind, colr_rep->red, colr_rep->green, colr_rep->blue);
        return 0;
    }
    // Gets the index as requested, so a -1 is passed on before galloc_colr has picked a real
    // index.
    gnew_obj(20, colr_ind, sizeof(Gcolr_rep), colr_rep);
    galloc_colr(colr_ind, colr_rep->red, colr_rep->green, colr_rep->blue);

    // Drawing goes on in the new colour of the current attribute colours.
    GKS_ws &ws = gks_ws();
    // An index of -1 must not reach the array access below; the index galloc_colr chose for it is
    // not known here.
    if (x_device() && colr_ind >= 0) {
        const unsigned long pixel = static_cast<unsigned long>(cs().color_ind[colr_ind]);
        const struct {
            int color;
            GC gc;
        } attrs[] = {{static_cast<int>(ws.line.line_color), ws.line.line_gc},
                     {static_cast<int>(ws.text.text_color), ws.text.text_gc},
                     {static_cast<int>(ws.marker.marker_color), ws.marker.mark_gc},
                     {ws.fill.fill_color, ws.fill.fill_gc}};
        // Each graphics context holds a pixel, not an index, so those whose current colour is the
        // redefined index need the new pixel. Contexts not created yet are skipped.
        for (const auto &a : attrs)
            if (a.gc && a.color == colr_ind) XSetForeground(ws.display, a.gc, pixel);
    }
    return 0;
}

int galloc_colr(int ind, float ired, float igrn, float iblu)
{
    GKS_colr_state &c = cs();
    if (ind > BACK_IND) return -1;
    // An index defined explicitly also moves the counter, so that later requests with a negative
    // index do not get it as a new one. The background is left out of the count.
    if (ind >= 0 && ind <= LAST_IND && ind > c.max_color_ind) c.max_color_ind = ind;
    // From here on the resolved index is treated like an explicit one: components, PostScript and
    // X pixel are all set for it.
    if (ind < 0) ind = find_index(ired, igrn, iblu);
    c.red[ind] = ired;
    c.grn[ind] = igrn;
    c.blu[ind] = iblu;
    gps_set_color_rep(ind, ired, igrn, iblu);
    if (!x_device()) {
        // PostScript has no pixels. The -2 marks the index as defined, because gcolr_setter_index
        // rejects an index whose value is still -1.
        if (gtype_is_PS() && c.color_ind[ind] == -1) c.color_ind[ind] = -2;
        return 1;
    }
    alloc_x(ind, ired, igrn, iblu);
    return c.color_ind[ind];
}

int gis_color_near(int ind, float ired, float igrn, float iblu, int flag)
{
    const GKS_colr_state &c = cs();
    if (flag) {
        int found = -1;
        // Runs through the whole table without stopping, since several indices can share one pixel
        // and the last match is wanted.
        for (int i = 0; i < GKS_NUM_COLR; ++i)
            if (c.color_ind[i] == ind) found = i;
        ind = found;
    }
    if (ind < 0 || ind > BACK_IND) return 0;
    return distance(ind, ired, igrn, iblu) < NEAR_LIMIT ? 1 : 0;
}

int gis_valid_colr(int ind)
{
    // What -1 means depends on the caller: the background in the lookups, a request for a free or
    // near index in gset_colr_rep.
    return (ind >= 0 && ind <= BACK_IND) || (ind >= GCOLR_PRINT_MIN && ind <= GCOLR_PRINT_MAX) || ind == -1;
}

int gget_color_ind(Gint ind)
{
    if (ind == -1) ind = BACK_IND;
    if (ind < 0 || ind > BACK_IND) return -1;
    return cs().color_ind[ind];
}

int gget_back_color() { return cs().color_ind[BACK_IND]; }

int gget_color_rgb(int ind, float *r, float *g, float *b)
{
    float rr = 0.0f, gg = 0.0f, bb = 0.0f;
    if (ind == -1) ind = BACK_IND;
    if (ind >= 0 && ind <= BACK_IND) {
        rr = cs().red[ind];
        gg = cs().grn[ind];
        bb = cs().blu[ind];
    } else if (ind >= GCOLR_PRINT_MIN && ind <= GCOLR_PRINT_MAX) {
        // The print colours: black, white and grey at three widths each.
        const float level[3] = {0.0f, 1.0f, 0.7f};
        // Three widths share each level: 507 gives (507 - 500) / 3 = 2 and so grey 0.7, while 504
        // gives 1, white.
        rr = gg = bb = level[(ind - GCOLR_PRINT_MIN) / 3];
    }
    if (r) *r = rr;
    if (g) *g = gg;
    if (b) *b = bb;
    return 1;
}

int gget_color_rgb256(int ind, int *r, int *g, int *b)
{
    float rr, gg, bb;
    gget_color_rgb(ind, &rr, &gg, &bb);
    // The fraction is dropped, not rounded: 0.7 gives 178.5 and returns 178.
    if (r) *r = static_cast<int>(rr * 255.0f);
    if (g) *g = static_cast<int>(gg * 255.0f);
    if (b) *b = static_cast<int>(bb * 255.0f);
    return 1;
}

int gget_color_rgb_Xval(int red, int grn, int blu)
{
    const GKS_ws &ws = gks_ws();
    // Bounds the bit counting in mask_bits; 24 stands in while the depth is not known.
    const int depth = ws.depth > 0 ? ws.depth : 24;
    const unsigned long masks[3] = {ws.red_mask, ws.grn_mask, ws.blu_mask};
    const int comp[3] = {red, grn, blu};
    int shift[3], width[3];
    unsigned long pixel = 0;
    for (int k = 0; k < 3; ++k) {
        mask_bits(masks[k], depth, &shift[k], &width[k]);
        // Keeps the top bits that fit the mask: with width 5 and shift 11, 65535 becomes 31 and
        // lands as 0xF800. An empty mask shifts by 16 and adds nothing.
        const unsigned long v = static_cast<unsigned long>(comp[k] & 0xFFFF) >> (16 - std::min(width[k], 16));
        pixel |= v << shift[k];
    }
    MESS_print(DEBUG_LEVEL, "mask: %d-%d-%d %d-%d-%d %d-%d-%d\n", shift[0], 16 - width[0], (1 << width[0]) - 1,
               shift[1], 16 - width[1], (1 << width[1]) - 1, shift[2], 16 - width[2], (1 << width[2]) - 1);
    return static_cast<int>(pixel);
}

int gquery_xcolor(int ind)
{
    const GKS_colr_state &c = cs();
    // Once a refused cell has turned rw_colors off, nothing is queried, even for indices that
    // still own a private cell.
    if (!c.rw_colors || !x_device() || ind < 0 || ind > BACK_IND || c.color_ind[ind] < 0) return 0;
    XColor q{};
    q.pixel = static_cast<unsigned long>(c.color_ind[ind]);
    XQueryColor(gks_ws().display, gget_colormap(), &q);
    MESS_print(DEBUG_LEVEL, "Query X Color: %d=%d (%.2f %.2f %.2f) (%5d %5d %5d)\n", ind, c.color_ind[ind],
               c.red[ind], c.grn[ind], c.blu[ind], q.red, q.green, q.blue);
    return 0;
}

int gget_max_colr() { return cs().max_color_ind; }

int ginit_xcolr()
{
    GKS_ws &ws = gks_ws();
    GKS_colr_state &c = ws.colr;
    if (ws.win_type == GWS_X11 && ws.display && ws.root_window) {
        // For the environment variables it is enough to be set; their value is not looked at.
        if (c.local_cmap || std::getenv("LOCAL_CMAP") || std::getenv("zevlocal_cmap")) {
            // The earlier user colormap is released here, also when it came in through
            // gset_user_cmap, so its id must not be used afterwards.
            if (c.user_colormap) XFreeColormap(ws.display, c.user_colormap);
            c.user_colormap = XCreateColormap(ws.display, ws.root_window,
                                              DefaultVisual(ws.display, ws.screen), AllocNone);
        }
        if (c.user_colormap) XSetWindowColormap(ws.display, ws.root_window, c.user_colormap);
    }
    // Pixels belong to the colormap they were allocated in, so all are forgotten and each index is
    // allocated again when next defined. The components stay. Run this before ginit_background,
    // whose pixel would otherwise be lost.
    for (int i = 0; i < GKS_NUM_COLR; ++i) {
        c.color_ind[i] = -1;
        c.rw_cell[i] = false;
    }
    return 0;
}

int ginit_background()
{
    GKS_ws &ws = gks_ws();
    GKS_colr_state &c = ws.colr;
    // Order of precedence: the text from gset_background, the resource, then the X defaults of the
    // program.
    const char *text = c.background[0] ? c.background : RES_get("background");
    if (!text && ws.display) text = XGetDefault(ws.display, ws.prog_name, "background");
    const bool named = text && *text && stricmp(text, "none") && stricmp(text, "def") && stricmp(text, "over");
    // With no text at all the window is cleared to the default colour. With "none", "def" or
    // "over" a background pixel is still set up, but the picture is left standing.
    const bool clear = !text || named;

    if (x_device()) {
        XColor xc{};
        bool have = false;
        if (named) {
            // The module's own colour table is asked first; names it does not know go to the X
            // server's parser.
            const int ind = CLR_get_ind(text);
            if (ind >= 0 && ind < CLR_get_num()) {
                float r, g, b;
                CLR_get_rgb(ind, &r, &g, &b);
                xc.red = to16(r);
                xc.green = to16(g);
                xc.blue = to16(b);
                have = true;
            } else {
                have = XParseColor(ws.display, c.def_colormap ? c.def_colormap : gget_colormap(), text, &xc) != 0;
            }
        }
        if (!have) {
            xc.pixel = c.inverse ? WhitePixel(ws.display, ws.screen) : BlackPixel(ws.display, ws.screen);
            // Turns the black or white pixel into components, because set_back_pixel allocates by
            // components, possibly in a private colormap where the default map's pixel numbers
            // mean nothing.
            XQueryColor(ws.display, DefaultColormap(ws.display, ws.screen), &xc);
        }
        set_back_pixel(&xc);
    } else if (gtype_is_PS()) {
        c.red[BACK_IND] = c.grn[BACK_IND] = c.blu[BACK_IND] = 1.0f;
    }
    // Comes last, so that the clear already finds the new background.
    if (clear && gtype_is_WIN()) gclear_frame(-3);
    return 1;
}

int gset_background(const char *back)
{
    // Null is stored as an empty text, which ginit_background takes as not set. The new text has
    // no effect until that runs again.
    std::snprintf(cs().background, sizeof cs().background, "%s", back ? back : "");
    return 1;
}

int gset_local_colormap(int val)
{
    // Read by ginit_xcolr, so it has to be set before that call.
    cs().local_cmap = val;
    return 1;
}

int gset_rw_colors(Gint ind)
{
    // Looked at only when an index gets its first pixel; indices already allocated keep their kind
    // of cell.
    cs().rw_colors = ind;
    return 0;
}

int gset_inverse(Gint val)
{
    // Swaps the default background from black to white; ginit_background uses it only when no
    // named colour could be resolved.
    cs().inverse = val;
    return 0;
}

int gget_inverse() { return cs().inverse; }

int gset_def_cmap(Colormap map)
{
    cs().def_colormap = map;
    return 0;
}

Colormap gget_def_cmap() { return cs().def_colormap; }

int gset_user_cmap(Colormap map)
{
    // Only stored here: ginit_xcolr attaches the map to the window, and pixels allocated before
    // the change are not converted.
    cs().user_colormap = map;
    return 0;
}

Colormap gget_user_cmap() { return cs().user_colormap; }

Colormap gget_colormap() { return cs().user_colormap ? cs().user_colormap : cs().def_colormap; }

int gprint_weight(int ind)
{
    if (ind < GCOLR_PRINT_MIN || ind > GCOLR_PRINT_MAX) return 0;
    // Black, white and grey come in normal, bold and thick widths.
    const int weight[3] = {0, 2, 4};
    // The remainder picks the width and the quotient the colour: 504 gives 4 % 3 = 1, weight 2.
    return weight[(ind - GCOLR_PRINT_MIN) % 3];
}

int gcolr_setter_index(const char *func, int ind)
{
    if (!gchk_graphics()) {
        gerr_printf(func, "GKS not opened\n");
        return -2;
    }
    if (!gis_valid_colr(ind)) {
        gerr_printf(func, "invalid color index: %d\n", ind);
        return -2;
    }
    // Replaced before the allocation test below, so on these devices index 1 itself must have been
    // defined.
    if (ind >= GCOLR_PRINT_MIN && ind <= GCOLR_PRINT_MAX && gtype_is_WIN_PIX()) ind = 1;
    const bool print = ind >= GCOLR_PRINT_MIN && ind <= GCOLR_PRINT_MAX;
    if (!print && gget_color_ind(ind) == -1) {
        gerr_printf(func, "color index not initialized\n");
        return -2;
    }
    // The background request is returned as -1, not as 256; the caller resolves it through
    // gget_color_ind or gget_color_rgb.
    return ind;
}
