// Grid calculator: the process-wide table of 60 grids, its settings, the
// record operations every grid operation uses.
#include "gridcalc/grd_tool.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/date.h"
#include "core/files.h"
#include "core/mess.h"
#include "core/string.h"
#include "core/unittool.h"
#include "core/var_tool.h"
#include "gridcalc/grd_intern.h"
#include "gridfile/cf_units.h"

GRD_state::GRD_state()
{
    std::memset(grids, 0, sizeof grids);
    // The start marker of the table, as every caller of the table expects.
    grids[0].type = MISSING;
    DATE_init(&file_date);
    std::memset(&info, 0, sizeof info);
    std::memset(grid_spec, 0, sizeof grid_spec);
}

GRD_state &grd_state()
{
    static GRD_state st;
    return st;
}

size_t grd_points(const GRD_report *grid)
{
    if (!grid || !grid->grid || grid->domain.nx < 1 || grid->domain.ny < 1) return 0;
    return static_cast<size_t>(grid->domain.nx) * static_cast<size_t>(grid->domain.ny);
}

namespace {

// The one gate of the table: entry `ind`, the table initialised on first
// use; NULL after a message for an index outside it.
GRD_report *entry(int ind, const char *who)
{
    GRD_state &st = grd_state();
    if (ind < 0 || ind >= GRD_MAX_GRIDS) {
        MESS_print(GRD_ERROR, "%s: Invalid grid index: %d\n", who, ind);
        return nullptr;
    }
    if (!st.initialised) GRD_init_grids();
    return &st.grids[ind];
}

// Puts `units` into the description `info` (a field of `size` bytes) in
// place of its unit text: the last group in parentheses, which ends a label
// "level variable (units)".  What stands before it is kept, the text of a
// level in parentheses among it ("2 lev (0.5) Air Temperature (K)"), and so
// is any text after it; a description without a group gets the units after
// it.  Where the field is too short, the name is cut rather than the units.
void relabel_units(char *info, size_t size, const char *units)
{
    const std::string label(info, strnlen(info, size));
    const size_t open = label.rfind('(');
    std::string name = label.substr(0, open), rest;
    if (open != std::string::npos) {
        const size_t close = label.find(')', open);
        if (close != std::string::npos) rest = label.substr(close + 1);
    }
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
    const std::string tail = std::string(" (") + units + ")" + rest;
    if (name.size() + tail.size() > size - 1) name.resize(size - 1 > tail.size() ? size - 1 - tail.size() : 0);
    strntcpy(info, (name + tail).c_str(), static_cast<int>(size) - 1);
}

}  // namespace

// ---- table ----

int GRD_init_grids()
{
    GRD_state &st = grd_state();
    for (GRD_report &g : st.grids) GRD_init(&g);
    st.initialised = true;
    return 0;
}

int GRD_clear_grids()
{
    GRD_state &st = grd_state();
    // GRD_copy may have left two entries pointing at one array: release
    // each array once.
    const float *released[GRD_MAX_GRIDS];
    int nreleased = 0;
    for (GRD_report &g : st.grids) {
        bool seen = false;
        for (int i = 0; i < nreleased; ++i) seen = seen || released[i] == g.grid;
        if (g.grid && !seen) {
            released[nreleased++] = g.grid;
            GRD_free(&g);
        }
        g.grid = nullptr;
    }
    return GRD_init_grids();
}

GRD_report *GRD_get_grids()
{
    GRD_state &st = grd_state();
    if (!st.initialised) GRD_init_grids();
    return st.grids;
}

GRD_report *GRD_get_grid(int ind) { return entry(ind, "GRD_get_grid"); }

int GRD_set_grid(int ind, const GRD_report *grd)
{
    GRD_report *g = entry(ind, "GRD_set_grid");
    if (!g || !grd) return -1;
    if (g != grd) *g = *grd;
    return 0;
}

int GRD_alloc_grid(int ind)
{
    GRD_report *g = entry(ind, "GRD_alloc_grid");
    if (!g) return -1;
    return GRD_alloc(g) ? 0 : -1;
}

int GRD_set_grid_info(int ind, const char *str)
{
    GRD_report *g = entry(ind, "GRD_set_grid_info");
    if (!g) return -1;
    strntcpy(g->info, str ? str : "", sizeof g->info - 1);
    return 0;
}

const char *GRD_get_grid_info(int ind)
{
    GRD_report *g = entry(ind, "GRD_get_grid_info");
    return g ? g->info : "";
}

int GRD_set_grid_date(int ind, const Date *date, const char *str)
{
    GRD_report *g = entry(ind, "GRD_set_grid_date");
    if (!g) return -1;
    if (date) g->date = *date;
    if (str) strntcpy(g->datim, str, sizeof g->datim - 1);
    return 0;
}

int GRD_set_grid_domain(int ind, const Domain *dom)
{
    GRD_report *g = entry(ind, "GRD_set_grid_domain");
    if (!g || !dom) return -1;
    g->source = 0;
    g->version = 0;
    g->domain = *dom;
    const int f = grd_state().grid_factor;
    if (f != 1) {
        Domain &d = g->domain;
        d.nx = (d.nx - 1) * f + 1;
        d.ny = (d.ny - 1) * f + 1;
        d.dx /= static_cast<float>(f);
        d.dy /= static_cast<float>(f);
    }
    return 0;
}

int GRD_get_grid_domain(int ind, Domain *dom)
{
    GRD_report *g = entry(ind, "GRD_get_grid_domain");
    if (!g || !dom) return -1;
    *dom = g->domain;
    return 0;
}

int GRD_set_grid_factor(int fact)
{
    if (fact > 0) grd_state().grid_factor = fact;
    return 0;
}

int GRD_get_grid_factor() { return grd_state().grid_factor; }

int GRD_set_var(int ind)
{
    GRD_report *g = entry(ind, "GRD_set_var");
    const VAR_data *v = VAR_get_var(ind);
    if (!g || !v) return -1;
    g->var = v->var[0];
    g->time = v->time;
    g->ltype = v->ltype;
    g->level = v->level;
    strntcpy(g->units, v->units, sizeof g->units - 1);
    return 0;
}

int GRD_set_date(const Date *datim)
{
    GRD_state &st = grd_state();
    if (datim)
        st.file_date = *datim;
    else
        FILE_get_date(&st.file_date);
    return 0;
}

int GRD_get_date(Date *datim)
{
    if (datim) *datim = grd_state().file_date;
    return 0;
}

// ---- record operations ----

int GRD_copy_info(GRD_report *grid2, const GRD_report *grid1)
{
    if (!grid2 || !grid1 || grid2 == grid1) return 0;
    std::memcpy(grid2->datim, grid1->datim, sizeof grid2->datim);
    std::memcpy(grid2->units, grid1->units, sizeof grid2->units);
    grid2->date = grid1->date;
    grid2->domain = grid1->domain;
    grid2->source = grid1->source;
    grid2->version = grid1->version;
    grid2->model = grid1->model;
    grid2->type = grid1->type;
    grid2->grid = nullptr;
    return 0;
}

int GRD_copy(GRD_report *grid2, const GRD_report *grid1)
{
    if (grid2 && grid1 && grid2 != grid1) *grid2 = *grid1;
    return 0;
}

int GRD_move(GRD_report *grid2, GRD_report *grid1)
{
    // A record moved onto itself keeps its values.
    if (!grid2 || !grid1 || grid2 == grid1) return 0;
    *grid2 = *grid1;
    GRD_init(grid1);
    return 0;
}

namespace {

// v * scale + offset in double, stored as float; -9999 stays, and a result
// no float holds becomes -9999.
float linear(float v, double scale, double offset)
{
    if (v == MISSING_F) return v;
    const double r = v * scale + offset;
    return std::isfinite(r) && std::fabs(r) <= FLT_MAX ? static_cast<float>(r) : MISSING_F;
}

bool humidity_percent(const char *unit) { return std::strcmp(unit, "%") == 0 || stricmp(unit, "percent") == 0; }

// True when one of the two units is a relative humidity's and the other a
// mass ratio: udunits2 counts kg/kg as a plain number and would turn a
// specific humidity into a "relative humidity" a hundred times its value,
// or a relative humidity into a mass ratio of a hundredth of it.
bool mass_ratio_as_humidity(const char *from, const char *to)
{
    return (humidity_percent(to) && CF_mass_ratio_units(from)) || (humidity_percent(from) && CF_mass_ratio_units(to));
}

}  // namespace

int GRD_units(GRD_report *grid, const char *unit_out)
{
    const size_t n = grd_points(grid);
    if (!n) return -1;
    const char *out = unit_out ? unit_out : "";
    MESS_print(0xF0000000, "GRD_units: %s -> %s\n", string_printable(grid->units).c_str(),
               string_printable(out).c_str());
    // A unit the record cannot hold whole would be recorded cut, naming
    // another unit or none, beside values converted into the whole one.
    if (std::strlen(out) > sizeof grid->units - 1) {
        MESS_print(GRD_ERROR, "GRD_units: Unit %s is longer than a grid's units hold (%d characters): not converted\n",
                   string_printable(out).c_str(), static_cast<int>(sizeof grid->units) - 1);
        return -1;
    }
    if (*out && !grid->units[0]) {
        MESS_print(GRD_ERROR, "GRD_units: Grid without units is not taken as %s: %.*s\n",
                   string_printable(out).c_str(), static_cast<int>(strnlen(grid->info, sizeof grid->info)), grid->info);
        return -1;
    }
    if (mass_ratio_as_humidity(grid->units, out)) {
        MESS_print(GRD_ERROR, "GRD_units: A mass ratio is no relative humidity: %s is not converted to %s: %.*s\n",
                   string_printable(grid->units).c_str(), string_printable(out).c_str(),
                   static_cast<int>(strnlen(grid->info, sizeof grid->info)), grid->info);
        return -1;
    }
    // Units already as asked leave every value as it is: the grid functions
    // convert their inputs on every call, mostly to the units they have.
    if (stricmp(grid->units, out) != 0) {
        // The unit table first, as it always converted; a pair it has no
        // row for goes to the udunits2 database, which knows the units
        // files write ("1" of a fraction to "%", "km h-1", "cm/s").  A pair
        // neither converts is refused before any value changes (UNIT_cvt
        // says so): the grid keeps its values and its units.
        double scale = 1, offset = 0;
        if (UNIT_table_converts(grid->units, out) == 0 && CF_unit_conversion(grid->units, out, &scale, &offset)) {
            MESS_print(0xF0000000, "GRD_units: %s -> %s: * %g + %g\n", string_printable(grid->units).c_str(),
                       string_printable(out).c_str(), scale, offset);
            for (size_t i = 0; i < n; ++i) grid->grid[i] = linear(grid->grid[i], scale, offset);
        } else {
            if (UNIT_cvt(1.0f, grid->units, out) == MISSING_F) return -1;
            for (size_t i = 0; i < n; ++i) grid->grid[i] = UNIT_cvt(grid->grid[i], grid->units, out);
        }
    }
    if (*out) strntcpy(grid->units, out, sizeof grid->units - 1);
    relabel_units(grid->info, sizeof grid->info, grid->units);
    return 0;
}

float GRD_unit_value(float value, const char *from, const char *to)
{
    if (value == MISSING_F || !from || !to || !from[0] || !to[0]) return MISSING_F;
    if (mass_ratio_as_humidity(from, to)) return MISSING_F;
    if (stricmp(from, to) == 0) return value;
    // As GRD_units converts: the unit table's row, else udunits2 for a pair
    // the table lacks; nothing when the table cannot be read.
    const int table = UNIT_table_converts(from, to);
    if (table < 0) return MISSING_F;
    if (table > 0) return UNIT_cvt(value, from, to);
    double scale = 1, offset = 0;
    if (!CF_unit_conversion(from, to, &scale, &offset)) return MISSING_F;
    return linear(value, scale, offset);
}

int GRD_scale(GRD_report *grid, float scale)
{
    const size_t n = grd_points(grid);
    for (size_t i = 0; i < n; ++i)
        if (grid->grid[i] != MISSING_F) grid->grid[i] *= scale;
    return 0;
}

int GRD_offset(GRD_report *grid, float offset)
{
    const size_t n = grd_points(grid);
    for (size_t i = 0; i < n; ++i)
        if (grid->grid[i] != MISSING_F) grid->grid[i] += offset;
    return 0;
}

void GRD_table_reset()
{
    GRD_state &st = grd_state();
    if (st.initialised) GRD_clear_grids();
    st = GRD_state();
}
