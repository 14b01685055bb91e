// Latitude and longitude lines: the graticule of a map projection with its
// edge labels, extra labels along the lines and intersection crosses; the
// value grid of a diagram with its labels outside the frame; circles.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "core/string.h"
#include "graphics/gks_line.h"
#include "graphics/gks_text.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "maps/map.h"
#include "maps/map_internal.h"
#include "maps/maptran.h"
#include "maps/plt_tool.h"

namespace {

constexpr float kMiss = -9999.0f;
constexpr double kMinMapSpacing = 0.01;  // degrees; finer lines would never end in practice
constexpr double kMaxDiagramLines = 100000;
constexpr float kPageMargin = 0.005f;  // page units kept free left of diagram labels

// Text alignment codes of the kernel.
constexpr int ALIGN_LEFT = 1;
constexpr int ALIGN_CENTER = 2;
constexpr int ALIGN_RIGHT = 3;
constexpr int ALIGN_CAP = 2;
constexpr int ALIGN_HALF = 3;
constexpr int ALIGN_BASE = 4;

struct Pt {
    float x;
    float y;
};

// Earth (or diagram) point to plane point; a transform without a formula
// leaves the data values.
Pt tran(float a, float b)
{
    Pt p{a, b};
    MAP_tran(a, b, &p.x, &p.y);
    return p;
}

bool shown(const Pt &p) { return p.x != kMiss; }

void segment(Pt a, Pt b)
{
    if (map_reserving()) return;
    Gpt pts[2] = {{a.x, a.y}, {b.x, b.y}};
    gpolyline(2, pts);
}

void label(float x, float y, const char *text)
{
    Gpt pos{x, y};
    gtext(&pos, text);
}

// A label inside the map where no label of the plot stands: drawn, or
// while the places of the labels are kept (map_reserving), its place kept.
void placed_label(float x, float y, const char *text)
{
    if (map_reserving()) PLT_reserve_label(x, y, text);
    else if (PLT_place_label(x, y, text)) label(x, y, text);
}

// A label at the map's edge moved inside the window as far as its text
// needs, so that it stands clear of the frame line by a quarter of its
// height on every side; it is drawn only where no label of the plot
// stands (PLT_place_label).
void whole_label(const MAP_limits &lim, float x, float y, const char *text)
{
    const Gpt at{x, y};
    Glim box{};
    if (gget_text_box(&at, text, &box) != 0) return;
    const float gap = 0.25f * std::fabs(gget_char_ht());
    const float x0 = lim.x_min + gap, x1 = lim.x_max - gap, y0 = lim.y_min + gap, y1 = lim.y_max - gap;
    if (box.x_max - box.x_min < x1 - x0) {
        if (box.x_min < x0) x += x0 - box.x_min;
        else if (box.x_max > x1) x -= box.x_max - x1;
    }
    if (box.y_max - box.y_min < y1 - y0) {
        if (box.y_min < y0) y += y0 - box.y_min;
        else if (box.y_max > y1) y -= box.y_max - y1;
    }
    placed_label(x, y, text);
}

// The label of a line at `value` degrees: the value as it is, without
// rounding away its fraction ("32.5" for a line at 32.5 degrees), then
// the hemisphere letter.
void degree_label(char *text, size_t size, float value, char hemisphere)
{
    char num[32];
    std::snprintf(num, sizeof num, "%.2f", value);
    // Trailing zeros of the fraction and a bare point are dropped.
    size_t n = std::strlen(num);
    while (n > 0 && num[n - 1] == '0') num[--n] = '\0';
    if (n > 0 && num[n - 1] == '.') num[--n] = '\0';
    std::snprintf(text, size, "%s%c", num, hemisphere);
}

struct Graticule {
    MAP_limits lim;
    float off;       // label offset from the window edge
    float period;    // plane width of one turn; 0 without seam
    float dlat;
    float dlon;
    int extra;
};

// One latitude circle with its left-edge label and its extra labels.
void circle(const Graticule &g, float lat, const char *text)
{
    Pt p0 = tran(lat, -180.0f);
    for (int j = 0;; ++j) {
        const float lon = -175.0f + 2.5f * j;
        if (lon > 180.0f) break;
        Pt p1 = tran(lat, lon);
        if (shown(p0) && shown(p1)) {
            if (p1.x - p0.x < -50.0f) {
                p1.x += g.period;
                segment(p0, p1);
                p0.x -= g.period;
                p1.x -= g.period;
                segment(p0, p1);
            } else if (p1.x - p0.x > 50.0f) {
                p0.x += g.period;
                segment(p0, p1);
                p0.x -= g.period;
                p1.x -= g.period;
                segment(p0, p1);
            } else {
                segment(p0, p1);
            }
            const float t = p1.x == p0.x ? -1.0f : (g.lim.x_min - p0.x) / (p1.x - p0.x);
            if (t >= 0.0f && t < 1.0f) {
                const float x = g.lim.x_min + g.off;
                const float y = p1.y == p0.y ? p0.y : p0.y + (p1.y - p0.y) * (x - p0.x) / (p1.x - p0.x);
                if (g.lim.y_min < y && y < g.lim.y_max) whole_label(g.lim, x, y, text);
            }
        }
        p0 = p1;
    }
    if (g.extra > 0) {
        GPH_text_align(ALIGN_CENTER, ALIGN_HALF);
        float lon = static_cast<float>((-179 / g.extra) * g.extra) - g.extra / 2.0f;
        lon = std::trunc(lon / g.dlon) * g.dlon - g.dlon / 2.0f;
        for (; lon <= 180.0f; lon += static_cast<float>(g.extra)) {
            const Pt p = tran(lat, lon);
            placed_label(p.x, p.y, text);
        }
    }
}

// One meridian with its bottom-edge label and its extra labels.
void meridian(const Graticule &g, float lon, float lat_min, float lat_max, const char *text)
{
    Pt p0 = tran(lat_min, lon);
    for (int j = 1;; ++j) {
        const float lat = lat_min + g.dlat * j;
        if (lat > lat_max) break;
        const Pt p1 = tran(lat, lon);
        if (shown(p0) && shown(p1)) {
            segment(p0, p1);
            const float t = p1.y == p0.y ? -1.0f : (g.lim.y_min - p0.y) / (p1.y - p0.y);
            if (t >= 0.0f && t < 1.0f) {
                const float y = g.lim.y_min + g.off;
                const float x = p1.x == p0.x ? p0.x : p0.x + (p1.x - p0.x) * (y - p0.y) / (p1.y - p0.y);
                if (g.lim.x_min < x && x < g.lim.x_max) whole_label(g.lim, x, y, text);
            }
        }
        p0 = p1;
    }
    if (g.extra > 0) {
        GPH_text_align(ALIGN_CENTER, ALIGN_HALF);
        float lat = static_cast<float>((-89 / g.extra) * g.extra) - g.extra / 2.0f;
        lat = std::trunc(lat / g.dlat) * g.dlat - g.dlat / 2.0f;
        for (; lat < 90.0f; lat += static_cast<float>(g.extra)) {
            const Pt p = tran(lat, lon);
            placed_label(p.x, p.y, text);
        }
    }
}

void crosses(int dot)
{
    for (int lat = (-79 / dot) * dot; lat < 80; lat += dot) {
        for (int lon = (-179 / dot) * dot; lon <= 180; lon += dot) {
            const float la = static_cast<float>(lat), lo = static_cast<float>(lon);
            const Pt pairs[2][2] = {{tran(la, lo - 0.1f), tran(la, lo + 0.1f)},
                                    {tran(la - 0.1f, lo), tran(la + 0.1f, lo)}};
            for (const auto &p : pairs)
                if (shown(p[0]) && shown(p[1]) && std::fabs(p[0].x - p[1].x) < 5.0f) segment(p[0], p[1]);
        }
    }
}

void map_graticule(int proj, const MAP_limits &lim, float dlat, float dlon)
{
    Graticule g{lim, 0.01f * (lim.x_max - lim.x_min), 0.0f, dlat, dlon, map_get_extra()};
    g.period = proj == 2 ? 360.0f : proj == 3 ? 400.31555892808814f : proj == 4 ? 1000.0f : 0.0f;
    char text[10];

    for (int i = 0;; ++i) {
        const float lat = dlat * i;
        if (lat >= 90.0f) break;
        if (i == 0)
            std::snprintf(text, sizeof text, "EQ");
        else
            degree_label(text, sizeof text, lat, 'N');
        circle(g, lat, text);
    }
    GPH_text_align(ALIGN_LEFT, ALIGN_HALF);
    for (int i = 1;; ++i) {
        const float lat = -dlat * i;
        if (lat <= -90.0f) break;
        degree_label(text, sizeof text, -lat, 'S');
        circle(g, lat, text);
    }

    float lat_min = -90.0f, lat_max = 90.0f;
    if (proj == 1 || proj == 4 || proj == 9) {
        lat_max = std::trunc(89.0f / dlat) * dlat;
        lat_min = -lat_max;
    }
    GPH_text_align(ALIGN_CENTER, ALIGN_BASE);
    for (int i = 0;; ++i) {
        const float lon = dlon * i;
        if (lon > 180.0f) break;
        if (lon == 0.0f)
            std::snprintf(text, sizeof text, "PM");
        else if (lon == 180.0f)
            std::snprintf(text, sizeof text, "DL");
        else
            degree_label(text, sizeof text, lon, 'E');
        meridian(g, lon, lat_min, lat_max, text);
    }
    GPH_text_align(ALIGN_CENTER, ALIGN_BASE);
    for (int i = 1;; ++i) {
        const float lon = -dlon * i;
        if (lon <= -180.0f) break;
        degree_label(text, sizeof text, -lon, 'W');
        meridian(g, lon, lat_min, lat_max, text);
    }

    if (map_get_dot() > 0 && !map_reserving()) crosses(map_get_dot());
}

bool thermodynamic(int proj) { return proj >= 40 && proj <= 44; }

// The range of the first data value over the corners of the plane window.
// On the thermodynamic diagrams the temperature is linear in the plane, so
// this is its range over the whole window, beyond the domain's own range
// where the isotherms are skewed or turned.  False when no corner has a
// finite value.
bool corner_range(const MAP_limits &lim, float *lo, float *hi)
{
    const float xs[2] = {lim.x_min, lim.x_max}, ys[2] = {lim.y_min, lim.y_max};
    bool any = false;
    for (float x : xs)
        for (float y : ys) {
            float a = kMiss, b = kMiss;
            if (MAP_untran(x, y, &a, &b) != 1 || !std::isfinite(a) || a == kMiss) continue;
            *lo = any ? std::min(*lo, a) : a;
            *hi = any ? std::max(*hi, a) : a;
            any = true;
        }
    return any;
}

// A point of transformation 2 on the page (transformation 1).
Pt on_page(const Pt &p) { return {xW_trans(p.x, 2, 1), yW_trans(p.y, 2, 1)}; }

// The piece of segment a-b inside the window (Liang-Barsky); with `line`
// the whole line through a and b.  False when nothing is inside.
bool clip(const MAP_limits &lim, Pt a, Pt b, bool line, Pt *ca, Pt *cb)
{
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    double t0 = line ? -HUGE_VAL : 0.0, t1 = line ? HUGE_VAL : 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {double(a.x) - lim.x_min, double(lim.x_max) - a.x, double(a.y) - lim.y_min,
                         double(lim.y_max) - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
    }
    if (!(t0 <= t1) || !std::isfinite(t0) || !std::isfinite(t1)) return false;
    // The ends found on an edge, or a rounding error away from it, are put
    // exactly on it.
    const float eps = 1e-5f * (lim.x_max - lim.x_min + lim.y_max - lim.y_min);
    auto snap = [eps](float v, float lo, float hi) {
        if (v <= lo + eps) return lo;
        if (v >= hi - eps) return hi;
        return v;
    };
    auto at = [&](double t) {
        return Pt{snap(static_cast<float>(a.x + t * dx), lim.x_min, lim.x_max),
                  snap(static_cast<float>(a.y + t * dy), lim.y_min, lim.y_max)};
    };
    *ca = at(t0);
    *cb = at(t1);
    return true;
}

// Draws the polyline pts where it lies inside the window.
void clipped_polyline(const MAP_limits &lim, const std::vector<Pt> &pts)
{
    std::vector<Gpt> run;
    auto flush = [&run] {
        if (run.size() >= 2) gpolyline(static_cast<Gint>(run.size()), run.data());
        run.clear();
    };
    for (size_t i = 1; i < pts.size(); ++i) {
        Pt a, b;
        if (!std::isfinite(pts[i - 1].x) || !std::isfinite(pts[i].x) ||
            !clip(lim, pts[i - 1], pts[i], false, &a, &b)) {
            flush();
            continue;
        }
        if (run.empty() || run.back().x != a.x || run.back().y != a.y) {
            flush();
            run.push_back({a.x, a.y});
        }
        run.push_back({b.x, b.y});
    }
    flush();
}

// A label of the second value: its value and its page height.
struct LeftLabel {
    float w;
    float y;
};

// The isobars a forecaster reads first and the freezing isotherm: their
// labels are placed before the others, which give way where the lines
// crowd together.
bool mandatory_isobar(float w)
{
    for (float p : {1000.0f, 850.0f, 700.0f, 500.0f, 300.0f, 250.0f, 200.0f, 100.0f})
        if (std::fabs(w - p) < 1e-3f) return true;
    return false;
}

// The order in which labels claim their places: the `first` ones, then
// the others, each group in its given order.
template <class T, class First>
std::vector<size_t> claim_order(const std::vector<T> &labels, First first)
{
    std::vector<size_t> order;
    for (size_t i = 0; i < labels.size(); ++i)
        if (first(labels[i])) order.push_back(i);
    for (size_t i = 0; i < labels.size(); ++i)
        if (!first(labels[i])) order.push_back(i);
    return order;
}

// Labels of the second value, ending beside the frame at their page
// heights; a height at which the widest would run off the page is reduced
// until it fits.  Where the lines crowd together (the isobars near the
// ground on the rotated tephigram) a label that would stand on one already
// placed is left out, the mandatory isobars' labels being placed first.
void left_labels(const Glim &view, const std::vector<LeftLabel> &labels)
{
    char text[SET_NUM_MAX + 1];
    GPH_text_align(ALIGN_RIGHT, ALIGN_HALF);
    const float x = view.x_min - 0.01f;
    float widest = 0.0f;
    for (const LeftLabel &l : labels) widest = std::max(widest, gget_text_width(set_num(text, "2.2.0", l.w)));
    Gint err = 0;
    Gtran page{};
    if (widest > 0.0f && ginq_norm_tran(1, &err, &page) == 0 && err == 0) {
        const float room = x - page.win.x_min - kPageMargin;
        if (room > 0.0f && widest > room) gset_char_ht(gget_char_ht() * room / widest);
    }
    const float tol = 1e-4f * (view.y_max - view.y_min);
    const float h = gget_char_ht();
    std::vector<float> taken;
    std::vector<bool> keep(labels.size(), false);
    for (size_t i : claim_order(labels, [](const LeftLabel &l) { return mandatory_isobar(l.w); })) {
        const LeftLabel &l = labels[i];
        if (!(view.y_min - tol <= l.y && l.y <= view.y_max + tol)) continue;
        if (std::any_of(taken.begin(), taken.end(), [&](float y) { return std::fabs(l.y - y) < h; })) continue;
        taken.push_back(l.y);
        keep[i] = true;
    }
    for (size_t i = 0; i < labels.size(); ++i)
        if (keep[i]) label(x, labels[i].y, set_num(text, "2.2.0", labels[i].w));
}

// A label at a page point with its alignment.
void label_at(const Pt &page, int hor, int ver, const char *text)
{
    GPH_text_align(hor, ver);
    label(page.x, page.y, text);
}

// The ranges of the two data values of a diagram's domain and the line
// spacings: a negative spacing means that spacing with the start rounded
// towards zero to a multiple of it.
struct Ranges {
    float xmin, xmax, ymin, ymax;
    float dlat, dlon;
};

Ranges value_ranges(const Domain &dom, float dlat, float dlon)
{
    Ranges r{dom.clat, dom.clat + dom.dx, dom.clon, dom.clon + dom.dy, dlat, dlon};
    if (dlat < 0.0f) {
        r.dlat = -dlat;
        r.xmin = std::trunc(r.xmin / r.dlat) * r.dlat;
    }
    if (dlon < 0.0f) {
        r.dlon = -dlon;
        r.ymin = std::trunc(r.ymin / r.dlon) * r.dlon;
    }
    return r;
}

// An isotherm of a thermodynamic diagram: its temperature and the lower
// end of its piece inside the frame.
struct Isotherm {
    float v;
    Pt entry;
};

// The temperature labels: each hangs under the frame, centred where its
// isotherm meets the bottom edge, or stands inside the frame where the
// isotherm enters through the left edge.  The freezing isotherm's label is
// placed first; a label that would stand on one placed already, or would
// be cut by the page, is left out.
void temperature_labels(const MAP_limits &lim, const Glim &view, const std::vector<Isotherm> &isotherms)
{
    struct Placed {
        Pt at;
        int hor, ver;
        Glim box;
        std::string text;
        size_t index;
    };
    Gint err = 0;
    Gtran page{};
    const bool have_page = ginq_norm_tran(1, &err, &page) == 0 && err == 0;
    const float h = gget_char_ht(), below = view.y_min - 0.01f;
    char text[SET_NUM_MAX + 1];
    std::vector<Placed> placed;
    for (size_t i : claim_order(isotherms, [](const Isotherm &t) { return std::fabs(t.v) < 1e-3f; })) {
        const Isotherm &t = isotherms[i];
        set_num(text, "2.2.0", t.v);
        const float w = gget_text_width(text);
        const Pt p = on_page(t.entry);
        Placed l{};
        if (t.entry.y == lim.y_min)
            l = {{p.x, below}, ALIGN_CENTER, ALIGN_CAP, {p.x - 0.5f * w, p.x + 0.5f * w, below - h, below}, text, i};
        else if (t.entry.x == lim.x_min)
            l = {{view.x_min + 0.005f, p.y}, ALIGN_LEFT, ALIGN_HALF,
                 {view.x_min + 0.005f, view.x_min + 0.005f + w, p.y - 0.5f * h, p.y + 0.5f * h}, text, i};
        else
            continue;
        const float eps = 1e-5f;
        if (have_page && (l.box.x_min < page.win.x_min - eps || l.box.x_max > page.win.x_max + eps ||
                          l.box.y_min < page.win.y_min - eps || l.box.y_max > page.win.y_max + eps))
            continue;
        const auto overlaps = [&l](const Placed &o) {
            return l.box.x_min < o.box.x_max && o.box.x_min < l.box.x_max && l.box.y_min < o.box.y_max &&
                   o.box.y_min < l.box.y_max;
        };
        if (std::any_of(placed.begin(), placed.end(), overlaps)) continue;
        placed.push_back(l);
    }
    // Drawn from the coldest to the warmest, as the lines are.
    std::sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) { return a.index < b.index; });
    for (const Placed &l : placed) label_at(l.at, l.hor, l.ver, l.text.c_str());
}

// The grid of a thermodynamic diagram: isotherms (first value) and isobars
// (second value) over the whole frame, whatever the spacing of the lines.
// The temperature labels hang under the frame, each centred where its
// isotherm meets the bottom edge, or stand inside the frame where an
// isotherm enters through the left edge; the pressure labels end beside
// the frame where the isobars meet its left edge.
void thermo_grid(int proj, const Domain &dom, float dlat, float dlon)
{
    MAP_limits lim{};
    MAP_get_limits(&lim);
    const Ranges r = value_ranges(dom, dlat, dlon);
    const float xmin = r.xmin, xmax = r.xmax, ymin = r.ymin, ymax = r.ymax;
    dlat = r.dlat;
    dlon = r.dlon;
    const float s = proj == 41 || dom.dy < 0.0f ? -1.0f : 1.0f;
    float lo = 0.0f, hi = 0.0f;
    if (!corner_range(lim, &lo, &hi)) return;
    const double nw = s * (double(ymax) - ymin) / dlon;
    const double n_lo = (double(xmin) - lo) / dlat, n_hi = (double(std::max(hi, xmax)) - xmin) / dlat;
    if (!(nw < kMaxDiagramLines) || !(n_lo < kMaxDiagramLines) || !(n_hi < kMaxDiagramLines)) return;

    // Isotherms are straight on every thermodynamic diagram: the line
    // through two of its points, cut at the frame.
    const float p_a = dom.clon, p_b = dom.clon + dom.dy;
    const float first = lo < xmin ? xmin - dlat * std::ceil((xmin - lo) / dlat) : xmin;
    const float last = std::max(xmax, hi);
    std::vector<Isotherm> isotherms;
    for (int i = 0;; ++i) {
        const float v = first + dlat * i;
        if (!(v <= last)) break;
        Pt a, b;
        if (!clip(lim, tran(v, p_a), tran(v, p_b), true, &a, &b)) continue;
        // A line that only touches a corner is no line of the frame.
        if (std::hypot(b.x - a.x, b.y - a.y) < 1e-5f * (lim.x_max - lim.x_min + lim.y_max - lim.y_min)) continue;
        segment(a, b);
        isotherms.push_back({v, a.y <= b.y ? a : b});
    }

    // Isobars: level lines on the skew-T, Stuve and emagram, curves on the
    // tephigrams (a vertex every degree, at most kMaxSteps), drawn from the
    // coldest to the warmest temperature of the frame.  Every labelled
    // isobar is drawn, the last one of the range too: on the tephigrams it
    // crosses the frame, on the other diagrams it is the frame's top edge.
    constexpr int kMaxSteps = 1000;
    const int steps =
        proj == 43 || proj == 44 ? static_cast<int>(std::clamp(std::ceil(double(hi) - lo), 2.0, double(kMaxSteps))) : 1;
    std::vector<Pt> pts;
    for (int i = 0;; ++i) {
        const float w = ymin + s * dlon * i;
        if (!(s * ymax >= s * w)) break;
        pts.clear();
        for (int k = 0; k <= steps; ++k) pts.push_back(tran(lo + (hi - lo) * k / steps, w));
        clipped_polyline(lim, pts);
    }

    Glim view{};
    PLT_get_view(&view);
    GPH_trans(1);
    temperature_labels(lim, view, isotherms);

    // Pressure labels: where each isobar meets the left edge.  Along an
    // isobar x grows with the temperature, and on the left edge the
    // temperature lies within the frame's range.
    std::vector<LeftLabel> isobars;
    for (int i = 0;; ++i) {
        const float w = ymin + s * dlon * i;
        if (!(s * ymax >= s * w)) break;
        const float margin = 1.0f + 0.01f * (hi - lo);
        float a = lo - margin, b = hi + margin;
        if (!(tran(a, w).x <= lim.x_min && tran(b, w).x >= lim.x_min)) continue;
        for (int k = 0; k < 40; ++k) {
            const float m = 0.5f * (a + b);
            (tran(m, w).x < lim.x_min ? a : b) = m;
        }
        const Pt p = tran(0.5f * (a + b), w);
        isobars.push_back({w, yW_trans(p.y, 2, 1)});
    }
    left_labels(view, isobars);
}

// Lines of the two data values of a diagram, labelled outside the frame.
void diagram_grid(int proj, const Domain &dom, float dlat, float dlon)
{
    if (thermodynamic(proj)) {
        thermo_grid(proj, dom, dlat, dlon);
        return;
    }
    const Ranges r = value_ranges(dom, dlat, dlon);
    const float xmin = r.xmin, xmax = r.xmax, ymin = r.ymin, ymax = r.ymax;
    dlat = r.dlat;
    dlon = r.dlon;
    // The step of the second value follows the diagram's axis direction.
    float s = dom.dy < 0.0f ? -1.0f : 1.0f;
    if (proj == 20 || proj == 24 || proj == 99) s = 1.0f;
    if (proj == 22) s = -1.0f;
    const double nx = (double(xmax) - xmin) / dlat, ny = s * (double(ymax) - ymin) / dlon;
    if (!(nx < kMaxDiagramLines) || !(ny < kMaxDiagramLines)) return;

    for (int i = 0;; ++i) {
        const float v = xmin + dlat * i;
        if (!(v <= xmax)) break;
        segment(tran(v, ymin), tran(v, ymax));
    }
    for (int i = 0;; ++i) {
        const float w = ymin + s * dlon * i;
        if (!(s * ymax > s * w)) break;
        segment(tran(xmin, w), tran(xmax, w));
    }

    Glim view{};
    PLT_get_view(&view);
    GPH_trans(1);
    char text[SET_NUM_MAX + 1];
    if (proj != 24) {
        GPH_text_align(ALIGN_CENTER, ALIGN_CAP);
        const float y = view.y_min - 0.01f;
        for (int i = 0;; ++i) {
            const float v = xmin + dlat * i;
            if (!(v <= xmax)) break;
            const float x = xW_trans(tran(v, ymin).x, 2, 1);
            if (view.x_min <= x && x <= view.x_max) label(x, y, set_num(text, "2.2.0", v));
        }
    }
    std::vector<LeftLabel> labels;
    for (int i = 0;; ++i) {
        const float w = ymin + s * dlon * i;
        if (!(s * ymax >= s * w)) break;
        labels.push_back({w, yW_trans(tran(xmin, w).y, 2, 1)});
    }
    left_labels(view, labels);
}

bool usable(float d) { return std::isfinite(d) && d != kMiss && d != 0.0f; }

}  // namespace

int MAP_lines(float dlat, float dlon)
{
    if (!usable(dlat) || !usable(dlon)) return -1;
    const Domain dom = *MAP_get_domain(nullptr);
    const int proj = dom.proj;
    // A domain without a projection (a grid's own space when the grid was
    // read without one) has no latitudes or longitudes to draw.
    if (proj == MISSING) return -1;
    const bool map = proj >= 1 && proj <= 9;
    // On maps the lines run from 0 towards the poles: a spacing that is
    // negative or too fine would not get there.
    if (map && (dlat < kMinMapSpacing || dlon < kMinMapSpacing)) return -1;

    // Diagram labels stand outside the frame: no place inside it to keep.
    if (map_reserving() && !map) return -1;
    GPH_trans(2);
    if (!map_reserving()) PLT_mess("Map-lalo: %.1f,%.1f", dlat, dlon);
    MAP_limits lim{};
    MAP_get_limits(&lim);
    GPH_text_align(ALIGN_LEFT, ALIGN_HALF);
    if (map)
        map_graticule(proj, lim, dlat, dlon);
    else
        diagram_grid(proj, dom, dlat, dlon);
    GPH_line_attr(nullptr);
    GPH_text_attr(nullptr, 1.0f);
    return map ? 0 : -1;
}

int MAP_draw_circle(float x, float y, float rad)
{
    // Points the projection cannot place split the circle: each run of
    // placed points is drawn as its own line.
    Gpt pts[49];
    int n = 0;
    for (int i = 0; i < 49; ++i) {
        Gpt &p = pts[n];
        p = {kMiss, kMiss};
        if (MAP_offset(x, y, i * 7.5f, rad, &p.x, &p.y) != 0 && p.x != kMiss && p.y != kMiss &&
            std::isfinite(p.x) && std::isfinite(p.y)) {
            ++n;
            continue;
        }
        if (n > 1) gpolyline(n, pts);
        n = 0;
    }
    if (n > 1) gpolyline(n, pts);
    return 0;
}
