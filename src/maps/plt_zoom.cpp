// Window events of the held plot: the read-out of the position and the data
// values under the pointer, the rubber-band zoom with its unzoom, and the
// replot, resize and refresh that all end in the program's plot function,
// called with a domain while the hold loop runs.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/files.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/var_tool.h"
#include "graphics/gks_evnt.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_x11.h"
#include "graphics/gks_zoom.h"
#include "gridcalc/grd_tool.h"
#include "maps/cty_tool.h"
#include "maps/maptran.h"
#include "maps/plt_tool.h"
#include "zevgrd.h"

namespace plt_detail {
extern PLT_plot_fn zoom_func;
extern PLT_plot_fn resize_func;
extern PLT_plot_fn refresh_func;
void reset_zoom_state();
void start_plot();
}  // namespace plt_detail

namespace {

constexpr int CURSOR_BUSY = 8;
constexpr int RUBBER_BAND_RECT = 2;
constexpr M_type LEVEL_READOUT = 8;
constexpr M_type LEVEL_DOMAIN = 0x100;
constexpr M_type LEVEL_ZOOM = 0x200;
// Nesting level of the component grids of a vector variable.
constexpr int VECTOR_COMP_LEVEL = 1;

// The rubber band between a Shift press of button 1 and its release, and
// the domain before the first zoom of a series (the number of zooms since
// it was saved is the driver's zoom counter).
struct ZoomState {
    int code = 0;            // 1 while a band is open
    float xp = 0.0f;         // press point, plane units
    float yp = 0.0f;
    Domain orig_dom = {};    // restored by "u-Alt"
    bool has_request = false;
    Domain request = {};     // the domain the program was last asked to draw
    bool pending = false;    // given for the plot about to start
};
ZoomState zs;

bool is(const char *event, const char *text) { return event && std::strcmp(event, text) == 0; }

bool is_map_proj(int proj) { return proj >= 1 && proj <= 9; }

// The first zoom of a series keeps the domain to return to: the one the
// program was asked to draw when it gave it, else the installed one.
void count_zoom(const Domain &installed)
{
    if (PLT_get_zoom() == 0) zs.orig_dom = zs.has_request ? zs.request : installed;
    PLT_set_zoom(PLT_get_zoom() + 1);
}

// Calls `func` with `dom` under the busy cursor, then shows the result.
void redraw(PLT_plot_fn func, Domain *dom)
{
    gsel_norm_tran(0);
    const int cursor = gset_cursor(CURSOR_BUSY);
    if (func) func(dom);
    gsel_norm_tran(2);
    gupdate_window();
    gset_cursor(cursor);
}

// The same with a copy of the current domain.
void replot(PLT_plot_fn func)
{
    Domain dom;
    MAP_get_domain(&dom);
    redraw(func, &dom);
}

// The domain of a zoom box on a map projection: centred on the box, with
// the grid spacing that keeps the whole box in the current grid size.
// False when the box cannot be a domain: a grid of one row or column, or a
// centre without an earth position.
bool map_zoom_domain(float x1, float y1, float x2, float y2, Domain *dom)
{
    MAP_get_domain(dom);
    if (dom->nx < 2 || dom->ny < 2) return false;
    float lat = MISSING_F, lon = MISSING_F;
    if (!MAP_untran_point(0.5f * (x1 + x2), 0.5f * (y1 + y2), &lat, &lon)) return false;
    const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    DOM_print(LEVEL_DOMAIN, dom);
    count_zoom(*dom);
    dom->clat = lat;
    dom->clon = lon;
    dom->dx = std::max(w / (dom->nx - 1), h / (dom->ny - 1));
    dom->dy = dom->dx;
    DOM_set_base_prior(h);
    return true;
}

// The domain of a zoom box on a diagram, a pixel or a zoom domain: the
// data values of the box's lower-left corner and its extent.  False when a
// corner has no data values (a diagram whose axes give no transform).
bool diagram_zoom_domain(float x1, float y1, float x2, float y2, Domain *dom)
{
    const int proj = MAP_get_proj();
    float llx = std::min(x1, x2), lly = std::min(y1, y2);
    const float urx = std::max(x1, x2), ury = std::max(y1, y2);
    const float pw = urx - llx, ph = ury - lly;
    // A domain without an inverse leaves the plane values in place.
    float xf = urx, yf = ury;
    if (MAP_untran(urx, ury, &xf, &yf) == 0) return false;
    if (proj != DOM_HODO && MAP_untran(llx, lly, &llx, &lly) == 0) return false;
    const float width = (proj == DOM_SKEWT || proj == DOM_HODO) ? pw : xf - llx;
    const float height = proj == DOM_HODO ? ph : yf - lly;
    MAP_get_domain(dom);
    count_zoom(*dom);
    dom->clat = llx;
    dom->clon = lly;
    dom->dx = width;
    dom->dy = height;
    return true;
}

// The release of button 1 that closes a band: -1 when the box has no width
// or height, or no domain can be made of it (the band stays open).
int zoom_release(float x, float y)
{
    if (x == zs.xp || y == zs.yp) return -1;
    Domain dom;
    if (is_map_proj(MAP_get_proj())) {
        if (!map_zoom_domain(zs.xp, zs.yp, x, y, &dom)) return -1;
    } else {
        if (!diagram_zoom_domain(zs.xp, zs.yp, x, y, &dom)) return -1;
    }
    MESS_print(LEVEL_ZOOM, "New domain: ");
    DOM_print(LEVEL_DOMAIN, &dom);
    redraw(plt_detail::zoom_func, &dom);
    zs.code = 0;
    return 0;
}

// "u-Alt": back to the domain before the first zoom.  False when there is
// nothing to undo (no zoom, or the kernel's pixel zoom is on).
bool unzoom()
{
    if (gget_zoom() != 1 || PLT_get_zoom() == 0) return false;
    MESS_print(LEVEL_ZOOM, "Original domain: ");
    Domain dom = zs.orig_dom;
    if (is_map_proj(dom.proj)) DOM_set_base_prior((dom.ny - 1) * dom.dy);
    DOM_print(LEVEL_DOMAIN, &dom);
    redraw(plt_detail::zoom_func, &dom);
    zs.code = 0;
    PLT_set_zoom(0);
    return true;
}

void print_location(float x, float y)
{
    float lat = MISSING_F, lon = MISSING_F;
    MAP_untran_point(x, y, &lat, &lon);
    MESS_print(LEVEL_READOUT, "Lat: %6.2f Lon: %7.2f XY: %6.2f %6.2f Pixel: %6.2f %6.2f\n", lat, lon, x, y, xW_p(x),
               yW_p(y));
}

// The read-out label of variable i.
void print_label(int i)
{
    const char *name = VAR_get_name(i);
    if (name && *name) MESS_print(LEVEL_READOUT, "Var: %6.6s - ", name);
    else MESS_print(LEVEL_READOUT, "Var: #%5d - ", i);
}

// A grid that holds no values (the satellite display marks variable 0 as a
// contour but reads no grid) has nothing to show under the pointer.
bool has_values(const GRD_report *grid) { return grid && grid->grid; }

// The value of a grid under the pointer; a grid without values ends the
// label's line.
void print_grid_value(float x, float y, const GRD_report *grid)
{
    if (has_values(grid)) GRD_print_value(x, y, grid);
    else MESS_print(LEVEL_READOUT, "\n");
}

const char *station_data(const CTY_locate &loc)
{
    const char *data = CTY_get_data(loc.id);
    return data ? data : "";
}

// The values of every plotted variable at (x, y): grids of contour and
// vector variables, and once the data of the station found.
void print_variables(float x, float y, int num, bool found, const CTY_locate &loc)
{
    bool station_printed = false;
    for (int i = 0; i < num; ++i) {
        if (!(VAR_is_PLOT(i) || VAR_is_COMP(i)) || VAR_is_type_MAP(i)) continue;
        if (VAR_is_type_VECT(i)) {
            print_label(i);
            // The components follow the vector variable's own entry; the
            // walk goes on past them, never back.
            GRD_report *grids[3] = {nullptr, nullptr, nullptr};
            const int stop = GRD_find_param_grids(i, 2, VECTOR_COMP_LEVEL, grids, nullptr);
            if (has_values(grids[0]) && has_values(grids[1])) GRD_print_value2(x, y, grids[0], grids[1]);
            else print_grid_value(x, y, nullptr);
            i = std::max(i, stop);
        } else if (VAR_is_type_CONT(i)) {
            print_label(i);
            print_grid_value(x, y, GRD_get_grid(i));
        } else if (found && !station_printed) {
            print_label(i);
            MESS_print(LEVEL_READOUT, "%s\n", station_data(loc));
            station_printed = true;
        }
    }
}

// "v-Alt": the location line, the nearest stored station and the values.
void read_out(float x, float y)
{
    print_location(x, y);
    float lat = MISSING_F, lon = MISSING_F;
    // A point off the earth has no nearest station.
    const bool earth = MAP_untran_point(x, y, &lat, &lon);
    CTY_locate loc = {};
    const bool found = earth && CTY_search_loc(lat, lon, &loc) == 1;
    if (found) {
        float slat = MISSING_F, slon = MISSING_F;
        MAP_untran_point(loc.x, loc.y, &slat, &slon);
        MESS_print(LEVEL_READOUT, "Id: %s Lat: %6.2f Lon: %7.2f ", loc.id, slat, slon);
    }
    const int num = VAR_get_num();
    if (FILE_get_num_file() != 0 && found) {
        MESS_print(LEVEL_READOUT, "\n");
    } else if (num >= 2) {
        if (found) MESS_print(LEVEL_READOUT, "\n");
        print_variables(x, y, num, found, loc);
    } else if (VAR_is_plot_CONT(0)) {
        if (has_values(GRD_get_grid(0))) GRD_print_value(x, y, GRD_get_grid(0));
        else if (found) MESS_print(LEVEL_READOUT, "\n");
    } else if (VAR_is_PLOT(0) && found) {
        MESS_print(LEVEL_READOUT, "= %s\n", station_data(loc));
    }
}

}  // namespace

void plt_detail::reset_zoom_state() { zs = ZoomState{}; }

// A plot starts (PLT_open, PLT_reset): it keeps a request given for it, and
// an earlier plot's request is forgotten, so that an unzoom never returns
// to the domain of another plot.
void plt_detail::start_plot()
{
    if (!zs.pending) zs.has_request = false;
    zs.pending = false;
}

int PLT_print_location(char *event, float x, float y)
{
    if (is(event, "v-Alt")) print_location(x, y);
    return 0;
}

int PLT_print_values(char *event, float x, float y)
{
    if (is(event, "v-Alt")) {
        read_out(x, y);
    } else if (is(event, "e-Alt")) {
        // Editing needs one grid of one file.
        if (FILE_get_num_file() == 0 && VAR_get_num() == 1) GRD_edit_value("e-Alt", x, y, GRD_get_grid(0));
    }
    return 0;
}

int PLT_plot_zoom(char *event, float x, float y)
{
    if (is(event, "B1-P-Shft")) {
        zs.xp = x;
        zs.yp = y;
        zs.code = 1;
        gset_rubber_band(RUBBER_BAND_RECT);
        return 0;
    }
    if (event && std::strncmp(event, "B1-R", 4) == 0 && zs.code == 1) return zoom_release(x, y);
    if (is(event, "u-Alt") && unzoom()) return 0;
    if (is(event, "r-Alt")) {
        replot(plt_detail::zoom_func);
        return 0;
    }
    zs.code = 0;
    return 0;
}

int PLT_set_request_domain(const Domain *domain)
{
    zs.has_request = domain != nullptr;
    zs.pending = zs.has_request;
    if (domain) zs.request = *domain;
    return 0;
}

int PLT_plot_resize(char *event, float, float)
{
    if (is(event, "size")) replot(plt_detail::resize_func);
    return 0;
}

void PLT_plot_refresh() { replot(plt_detail::refresh_func); }
