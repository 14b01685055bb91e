// The one current map projection of the process: installing a domain, its
// plane window, in-window tests, grid-index conversions, and the dispatch of
// MAP_tran / MAP_untran to the projection table.
#include "maps/maptran.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "core/mess.h"
#include "core/region.h"
#include "maps/proj.h"

namespace proj {

namespace {
// Gnomonic has a keyword and an id but no formula: both directions leave
// the caller's variables as they were.
const Projection gnomonic = {6, "gnomonic", nullptr, nullptr, nullptr};

// Projections and diagrams by id.
const Projection *const kProjections[] = {
    &pstereo, &latlon, &mercator, &lambert, &ortho, &gnomonic, &mollweide, &lambaz, &satellite,
    &xy, &xlogp, &hodograph, &category, &xpress, &skewt, &stuve, &emagram, &tephigram, &rtephigram, &pixel,
};
}  // namespace

const Projection *find(int id)
{
    // The map projections lead the table in the order of their ids: found
    // without a search, as every transformed point asks.
    if (id >= 1 && id <= 9 && kProjections[id - 1]->id == id) return kProjections[id - 1];
    for (const Projection *p : kProjections)
        if (p->id == id) return p;
    return nullptr;
}

}  // namespace proj

namespace {

using proj::State;

constexpr float kSatRadDomain = 421.61f;  // orbit radius of a domain without param[0]
constexpr float kSatRadLoad = 421.64f;    // orbit radius before any domain

// Latitudes a little beyond a pole (float rounding in the last row of a
// grid) are taken as the pole; farther ones are no earth position.
constexpr float kPoleSlack = 1e-3f;
// A domain's centre and projection longitudes lie within two turns.
constexpr float kLonLimit = 720.0f;
// A map domain's spacing, in plane units or degrees: no earth plane is
// more than a few thousand units wide (-9999, missing, stays within).
constexpr float kSpacingLimit = 1e4f;

bool is_map(int id) { return id >= 1 && id <= 9; }

// Takes a latitude as an earth latitude: true when it is one, with a value
// just past a pole moved onto it.
bool earth_lat(float &lat)
{
    if (std::fabs(lat) <= 90.0f) return true;
    if (!(std::fabs(lat) <= 90.0f + kPoleSlack)) return false;  // NaN included
    lat = lat > 0.0f ? 90.0f : -90.0f;
    return true;
}


void set_sat_rad(State &s, float rad)
{
    s.sat_rad = rad;
    s.sat_rad2 = double(rad) * rad;
    s.sat_rad4 = s.sat_rad2 * s.sat_rad2;
    s.sat2_earth2 = s.sat_rad2 - double(s.earth_maj) * s.earth_maj;
    s.sat2_sphere2 = s.sat_rad2 - double(s.earth_rad) * s.earth_rad;
}

State initial_state()
{
    State s{};
    s.domain.proj = MISSING;
    s.domain.plat = s.domain.plon = MISSING_F;
    s.domain.param[0] = MISSING_F;
    for (int i = 1; i < 5; ++i) s.domain.param[i] = 0.0f;
    s.domain.clat = s.domain.clon = MISSING_F;
    s.domain.dx = s.domain.dy = MISSING_F;
    s.domain.nx = s.domain.ny = MISSING;
    s.domain.ellipse = 0;
    s.limits = {MISSING_F, MISSING_F, MISSING_F, MISSING_F};
    s.view = {MISSING_F, MISSING_F, MISSING_F, MISSING_F};
    s.earth_rad = 63.7122f;
    s.earth_maj = 63.781368f;
    s.earth_min = 63.56752f;
    s.earth_ratio2 = MISSING_F;
    set_sat_rad(s, kSatRadLoad);
    s.tlat1 = 30.0f;
    s.tlat2 = 60.0f;
    s.xfactor = s.yfactor = MISSING_F;
    s.mult = s.scale = 0.0f;
    s.cached = false;
    s.refused = false;
    return s;
}

State st = initial_state();
// The last map domain refused, so that a domain installed again and again
// (saved and restored around a borrowed projection) is reported once.
Domain last_refused{};
bool have_refused = false;

void invalidate()
{
    st.xfactor = MISSING_F;
    st.cached = false;
}

// Brings a longitude into [-180, 180]; false for a value that is no number.
bool wrap_lon(float &lon)
{
    if (!std::isfinite(lon)) return false;
    // Far-out values are reduced first so that the loops stay short.
    if (std::fabs(lon) > 3600.0f) lon = std::fmod(lon, 360.0f);
    while (lon < -180.0f) lon += 360.0f;
    while (lon > 180.0f) lon -= 360.0f;
    return true;
}

const proj::Projection *ready(int id)
{
    const proj::Projection *p = proj::find(id);
    if (p && p->setup && !st.cached) {
        p->setup(st);
        st.cached = true;
    }
    return p;
}

// The plane y of a data point.
float corner_y(float a, float b)
{
    float x = a, y = b;
    MAP_tran(a, b, &x, &y);
    return y;
}

void order(float a, float b, float &lo, float &hi)
{
    lo = a < b ? a : b;
    hi = a < b ? b : a;
}

// What makes a map domain unusable, or null when every number of it is one
// the projections can work with.  Missing (-9999) centres, spacings and
// origins stay usable: decoders install such domains to place one point.
const char *unusable(const Domain &d, float tlat1, float tlat2, float *bad)
{
    struct Field {
        const char *name;
        float value;
    };
    const Field fields[] = {{"plat", d.plat}, {"plon", d.plon}, {"clat", d.clat}, {"clon", d.clon},
                            {"dx", d.dx},     {"dy", d.dy},     {"param[0]", d.param[0]},
                            {"param[1]", d.param[1]}, {"param[2]", d.param[2]}};
    for (const Field &f : fields) {
        *bad = f.value;
        if (!std::isfinite(f.value)) return f.name;
    }
    auto lat_ok = [](float v) { return v == MISSING_F || std::fabs(v) <= 90.0f + kPoleSlack; };
    auto lon_ok = [](float v) { return v == MISSING_F || std::fabs(v) <= kLonLimit; };
    const Field checks[] = {{"clat", d.clat}, {"plat", d.plat}, {"clon", d.clon}, {"plon", d.plon},
                            {"dx", d.dx}, {"dy", d.dy}};
    for (int i = 0; i < 6; ++i) {
        const Field &f = checks[i];
        *bad = f.value;
        const bool ok = i < 2 ? lat_ok(f.value) : i < 4 ? lon_ok(f.value) : std::fabs(f.value) <= kSpacingLimit;
        if (!ok) return f.name;
    }
    if (d.proj == 1 || d.proj == 4) {
        *bad = tlat1;
        if (!(std::fabs(tlat1) <= 90.0f)) return "true latitude";
        *bad = tlat2;
        if (d.proj == 4 && !(std::fabs(tlat2) <= 90.0f)) return "true latitude";
        // A northern polar stereographic map true at the south pole (or the
        // mirror of it) has a plane of radius 0.
        *bad = tlat1;
        if (d.proj == 1 && tlat1 == (d.plat < 0.0f ? 90.0f : -90.0f)) return "true latitude";
    }
    if (d.proj == 9 && d.param[0] != MISSING_F) {
        // The satellite must be outside the earth it looks at.
        *bad = d.param[0];
        if (!(d.param[0] > (d.ellipse ? st.earth_maj : st.earth_rad))) return "orbit radius";
    }
    return nullptr;
}

// Marks the installed domain refused or usable; a refused map domain is
// reported (once while the same one is installed again) and its window is
// left missing.  True when usable.
bool check_domain(float tlat1, float tlat2)
{
    const Domain &d = st.domain;
    float bad = 0.0f;
    const char *what = is_map(d.proj) ? unusable(d, tlat1, tlat2, &bad) : nullptr;
    st.refused = what != nullptr;
    if (!st.refused) return true;
    if (!have_refused || std::memcmp(&last_refused, &d, sizeof d) != 0) {
        MESS_print(192, "MAP_domain: Invalid map domain: %s %g\n", what, double(bad));
        last_refused = d;
        have_refused = true;
    }
    st.limits = {MISSING_F, MISSING_F, MISSING_F, MISSING_F};
    return false;
}

}  // namespace

const proj::State &proj::current()
{
    ready(st.domain.proj);
    return st;
}

void MAP_reset_state()
{
    st = initial_state();
    have_refused = false;
}

int MAP_domain(Domain *dom)
{
    if (!dom) {
        st.domain.proj = MISSING;
        st.refused = false;
        return -1;
    }
    Domain &d = st.domain;
    d = *dom;
    if (d.plat == MISSING_F) d.plat = d.clat;
    if (d.plon == MISSING_F) d.plon = d.clon;
    float tlat1 = st.tlat1, tlat2 = st.tlat2;
    if (d.proj == 1) {
        tlat1 = d.plat < 0.0f ? -60.0f : 60.0f;
        if (d.param[0] != MISSING_F) tlat1 = d.param[0];
    } else if (d.proj == 4) {
        tlat1 = 30.0f;
        tlat2 = 60.0f;
        if (d.param[0] != MISSING_F) {
            tlat1 = d.param[0];
            // One true latitude given: a tangent cone.
            tlat2 = d.param[1] != MISSING_F ? d.param[1] : d.param[0];
        }
    }
    invalidate();
    // A domain of numbers no projection can use changes none of the
    // constants; every map transform fails until another one is installed.
    if (!check_domain(tlat1, tlat2)) return -1;
    st.tlat1 = tlat1;
    st.tlat2 = tlat2;
    if (d.proj == 9) set_sat_rad(st, d.param[0] != MISSING_F ? d.param[0] : kSatRadDomain);
    st.earth_ratio2 = (double(st.earth_min) * st.earth_min) / (double(st.earth_maj) * st.earth_maj);
    MAP_set_limits();
    return 0;
}

Domain *MAP_get_domain(Domain *dom)
{
    if (!dom) return &st.domain;
    *dom = st.domain;
    return dom;
}

int MAP_print_domain()
{
    DOM_print(15, &st.domain);
    return 0;
}

int MAP_proj(int proj)
{
    st.domain.proj = proj;
    invalidate();
    check_domain(st.tlat1, st.tlat2);
    return 0;
}

int MAP_proj_str(const char *proj) { return DOM_proj_str(proj); }

int MAP_get_proj() { return st.domain.proj; }
float MAP_get_clat() { return st.domain.clat; }
float MAP_get_clon() { return st.domain.clon; }

int MAP_proj_coord(float *value)
{
    if (st.domain.proj == 4 && value) {
        st.domain.param[0] = st.tlat1 = value[0];
        st.domain.param[1] = st.tlat2 = value[1];
        check_domain(st.tlat1, st.tlat2);
    }
    return 0;
}

int MAP_coord(float rlat, float rlon)
{
    st.domain.plat = rlat;
    st.domain.plon = rlon;
    invalidate();
    check_domain(st.tlat1, st.tlat2);
    return 0;
}

int MAP_tran_center(float *x, float *y) { return MAP_tran(st.domain.clat, st.domain.clon, x, y); }

int MAP_set_limits()
{
    const Domain &d = st.domain;
    MAP_limits &lim = st.limits;
    if (is_map(d.proj)) {
        if (st.refused) {
            lim = {MISSING_F, MISSING_F, MISSING_F, MISSING_F};
            return 0;
        }
        float cx = 0.0f, cy = 0.0f;
        MAP_tran(d.clat, d.clon, &cx, &cy);
        // In double: a size of INT_MIN has no int below it.
        const double hw = double(d.dx) * ((double(d.nx) - 1.0) * 0.5);
        const double hh = double(d.dy) * ((double(d.ny) - 1.0) * 0.5);
        lim.x_min = static_cast<float>(cx - hw);
        lim.x_max = static_cast<float>(cx + hw);
        lim.y_min = static_cast<float>(cy - hh);
        lim.y_max = static_cast<float>(cy + hh);
        return 0;
    }
    // Corners of the window; a transform without a formula leaves the raw
    // data values in place.
    float x1 = d.clat, y1 = d.clon, x2 = d.clat + d.dx, y2 = d.clon + d.dy;
    switch (d.proj) {
    case 40: {
        // Skew-T: unskewed transforms while the corners are formed;
        // temperature range along x, pressure range along y.
        st.xfactor = 0.0f;
        st.yfactor = 0.0f;
        float dummy = d.clon;
        MAP_tran(d.clat, d.clon, &x1, &y1);
        MAP_tran(d.clat + d.dx, d.clon, &x2, &dummy);
        dummy = d.clat;
        MAP_tran(d.clat, d.clon + d.dy, &dummy, &y2);
        st.xfactor = MISSING_F;
        break;
    }
    case 43:
        // Tephigram: the window of the turned diagram.
        if (proj::teph_window(st, &lim)) return 0;
        break;
    case 44: {
        // Rotated tephigram: the isobars rise with the temperature, so the
        // window spans ln theta from the coldest corner at the highest
        // pressure to the warmest at the lowest.
        const float ys[4] = {corner_y(d.clat, d.clon), corner_y(d.clat + d.dx, d.clon),
                             corner_y(d.clat, d.clon + d.dy), corner_y(d.clat + d.dx, d.clon + d.dy)};
        float lo = ys[0], hi = ys[0];
        for (float y : ys) {
            lo = std::min(lo, y);
            hi = std::max(hi, y);
            // A corner without a value (a pressure not above 0) leaves none.
            if (!std::isfinite(y)) lo = hi = y;
        }
        y1 = lo;
        y2 = hi;
        break;
    }
    case 23:
        break;
    case 20:
    case 24:
    case 25:
        x2 = d.clat + d.nx;
        st.xfactor = d.nx / d.dx;
        y1 = d.proj == 25 ? -d.clon : d.clon;
        y2 = y1 + d.ny;
        st.yfactor = d.ny / d.dy;
        break;
    default:
        MAP_tran(d.clat, d.clon, &x1, &y1);
        MAP_tran(d.clat + d.dx, d.clon + d.dy, &x2, &y2);
        break;
    }
    order(x1, x2, lim.x_min, lim.x_max);
    order(y1, y2, lim.y_min, lim.y_max);
    return 0;
}

int MAP_get_limits(MAP_limits *lim)
{
    if (lim) *lim = st.limits;
    return 0;
}

int MAP_set_view(MAP_limits *vp)
{
    if (vp) st.view = *vp;
    return 0;
}

int MAP_get_up_left(float *x, float *y)
{
    *x = st.limits.x_min;
    *y = st.limits.y_max;
    return 0;
}

int MAP_in_domain(float x, float y)
{
    if (st.domain.proj == MISSING) return 1;
    const MAP_limits &l = st.limits;
    return (x >= l.x_min && x <= l.x_max && y >= l.y_min && y <= l.y_max) ? 1 : 0;
}

int MAP_in_grid_domain(float x, float y)
{
    if (st.domain.proj == MISSING) return 1;
    const MAP_limits &l = st.limits;
    const float mx = 3.0f * st.domain.dx, my = 3.0f * st.domain.dy;
    return (x >= l.x_min - mx && x <= l.x_max + mx && y >= l.y_min - my && y <= l.y_max + my) ? 1 : 0;
}

int MAP_grid_tran(float gx, float gy, float *x, float *y)
{
    if (gx == MISSING_F) {
        proj::fail(x, y);
        return -1;
    }
    *x = st.limits.x_min + st.domain.dx * gx;
    *y = st.limits.y_max - st.domain.dy * gy;
    return 0;
}

int MAP_grid_untran(float x, float y, float *gx, float *gy)
{
    if (x == MISSING_F) {
        proj::fail(gx, gy);
        return -1;
    }
    *gx = (x - st.limits.x_min) / st.domain.dx;
    *gy = (st.limits.y_max - y) / st.domain.dy;
    return 0;
}

int MAP_domain_tran(Domain *domain1, Domain *domain2, float x1, float y1, float *x2, float *y2)
{
    if (DOM_comp(domain1, domain2)) {
        *x2 = x1;
        *y2 = y1;
        return 0;
    }
    Domain saved;
    MAP_get_domain(&saved);
    MAP_domain(domain1);
    float lat = MISSING_F, lon = MISSING_F;
    const bool earth = MAP_untran_point(x1, y1, &lat, &lon);
    MAP_domain(domain2);
    if (!earth || !MAP_tran_point(lat, lon, x2, y2)) proj::fail(x2, y2);
    MAP_domain(&saved);
    return 0;
}

int MAP_offset(float xi, float yi, float dir, float rad, float *xf, float *yf)
{
    constexpr double kKmPerDegree = 111.195;
    float lat = MISSING_F, lon = MISSING_F;
    if (!MAP_untran_point(xi, yi, &lat, &lon)) return proj::fail(xf, yf);
    const double a = dir * proj::D2R;
    lon = static_cast<float>(lon + rad * std::sin(a) / (kKmPerDegree * std::cos(lat * proj::D2R)));
    lat = static_cast<float>(lat + rad * std::cos(a) / kKmPerDegree);
    return MAP_tran(lat, lon, xf, yf);
}

float MAP_factor(float lat, float lon)
{
    (void)lon;
    if (st.domain.proj == 1) return static_cast<float>(1.866 / (1.0 + std::sin(lat * proj::D2R)));
    if (st.domain.proj == 4) return st.domain.param[2];
    return 1.0f;
}

namespace {

// Both numbers finite (a NaN fails the comparison).
inline bool finite_both(float a, float b)
{
    constexpr float kMax = std::numeric_limits<float>::max();
    return std::fabs(a) <= kMax && std::fabs(b) <= kMax;
}

// MAP_tran and MAP_untran, inlined into them and into MAP_tran_point and
// MAP_untran_point.  On the common path (an earth point with a longitude
// within half a turn, a finite result) the checks cost a comparison each;
// wrapping, the slack at the poles and the failures take the rare path.
inline int tran(float lat, float lon, float *x, float *y)
{
    const int id = st.domain.proj;
    if (id == MISSING) {
        *x = lat;
        *y = lon;
        return 1;
    }
    const proj::Projection *p = ready(id);
    if (!p || !p->forward) return 1;
    if (!is_map(id)) return p->forward(st, lat, lon, x, y);
    // Only an earth point is projected, and only a finite plane point is
    // given back: a fill value, NaN or infinity fails here rather than deep
    // inside a formula.
    if (st.refused) return proj::fail(x, y);
    if (!(std::fabs(lat) <= 90.0f) && !earth_lat(lat)) return proj::fail(x, y);
    if (!(std::fabs(lon) <= 180.0f) && !wrap_lon(lon)) return proj::fail(x, y);
    if (!p->forward(st, lat, lon, x, y) || !finite_both(*x, *y)) return proj::fail(x, y);
    return 1;
}

inline int untran(float x, float y, float *lat, float *lon)
{
    const int id = st.domain.proj;
    const proj::Projection *p = ready(id);
    if (!p || !p->inverse) return 1;
    if (!is_map(id)) return p->inverse(st, x, y, lat, lon);
    // A plane point that is no finite number, or whose inverse is no earth
    // point (a latitude past a pole), has no earth position.
    if (st.refused || !finite_both(x, y)) return proj::fail(lat, lon);
    if (!p->inverse(st, x, y, lat, lon)) return proj::fail(lat, lon);
    // A latitude within the poles is finite: one more comparison for the
    // longitude on the common path.
    if (std::fabs(*lat) <= 90.0f && std::fabs(*lon) <= std::numeric_limits<float>::max()) return 1;
    float la = *lat;
    if (!finite_both(la, *lon) || !earth_lat(la)) return proj::fail(lat, lon);
    *lat = la;
    return 1;
}

}  // namespace

int MAP_tran(float lat, float lon, float *x, float *y) { return tran(lat, lon, x, y); }

int MAP_untran(float x, float y, float *lat, float *lon) { return untran(x, y, lat, lon); }

int MAP_tran_ep(EarthPoint ept, Point *pt) { return MAP_tran(ept.lat, ept.lon, &pt->x, &pt->y); }

int MAP_tran_pe(Point pt, EarthPoint *ept) { return MAP_untran(pt.x, pt.y, &ept->lat, &ept->lon); }

namespace {

// Keeps a transform's outputs when it wrote two finite numbers.
bool written(int res, float a, float b, float *oa, float *ob)
{
    const bool ok = res != 0 && a != MISSING_F && b != MISSING_F && std::isfinite(a) && std::isfinite(b);
    *oa = ok ? a : MISSING_F;
    *ob = ok ? b : MISSING_F;
    return ok;
}

}  // namespace

bool MAP_tran_point(float lat, float lon, float *x, float *y)
{
    float a = MISSING_F, b = MISSING_F;
    const int res = tran(lat, lon, &a, &b);
    return written(res, a, b, x, y);
}

bool MAP_untran_point(float x, float y, float *lat, float *lon)
{
    float a = MISSING_F, b = MISSING_F;
    const int res = untran(x, y, &a, &b);
    return written(res, a, b, lat, lon);
}
