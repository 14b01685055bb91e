// Latitude and longitude lines: the graticule of a map projection with its
// edge labels, extra labels along the lines and intersection crosses; the
// value grid of a diagram with its labels outside the frame; circles.
#include <algorithm>
#include <cmath>
#include <cstdio>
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
    Gpt pts[2] = {{a.x, a.y}, {b.x, b.y}};
    gpolyline(2, pts);
}

void label(float x, float y, const char *text)
{
    Gpt pos{x, y};
    gtext(&pos, text);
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
                if (g.lim.y_min < y && y < g.lim.y_max) label(x, y, text);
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
            label(p.x, p.y, text);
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
                if (g.lim.x_min < x && x < g.lim.x_max) label(x, y, text);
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
            label(p.x, p.y, text);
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
            std::snprintf(text, sizeof text, "%1.0fN", lat);
        circle(g, lat, text);
    }
    GPH_text_align(ALIGN_LEFT, ALIGN_HALF);
    for (int i = 1;; ++i) {
        const float lat = -dlat * i;
        if (lat <= -90.0f) break;
        std::snprintf(text, sizeof text, "%1.0fS", -lat);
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
            std::snprintf(text, sizeof text, "%1.0fE", lon);
        meridian(g, lon, lat_min, lat_max, text);
    }
    GPH_text_align(ALIGN_CENTER, ALIGN_BASE);
    for (int i = 1;; ++i) {
        const float lon = -dlon * i;
        if (lon <= -180.0f) break;
        std::snprintf(text, sizeof text, "%1.0fW", -lon);
        meridian(g, lon, lat_min, lat_max, text);
    }

    if (map_get_dot() > 0) crosses(map_get_dot());
}

bool thermodynamic(int proj) { return proj >= 40 && proj <= 44; }

// The range of the first data value over the corners of the plane window.
// On a skewed diagram its lines cross the window also beyond the domain's
// own range (the upper-left half of a skew-T).  False when no corner has
// a finite value.
bool corner_range(float *lo, float *hi)
{
    MAP_limits lim{};
    MAP_get_limits(&lim);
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

// Lines of the two data values of a diagram, labelled outside the frame.
void diagram_grid(int proj, const Domain &dom, float dlat, float dlon)
{
    float xmin = dom.clat, xmax = dom.clat + dom.dx;
    float ymin = dom.clon, ymax = dom.clon + dom.dy;
    if (dlat < 0.0f) {
        dlat = -dlat;
        xmin = std::trunc(xmin / dlat) * dlat;
    }
    if (dlon < 0.0f) {
        dlon = -dlon;
        ymin = std::trunc(ymin / dlon) * dlon;
    }
    // The step of the second value follows the diagram's axis direction.
    float s = dom.dy < 0.0f ? -1.0f : 1.0f;
    if (proj == 20 || proj == 24 || proj == 99) s = 1.0f;
    if (proj == 22 || proj == 41) s = -1.0f;
    const double nx = (double(xmax) - xmin) / dlat, ny = s * (double(ymax) - ymin) / dlon;
    if (!(nx < kMaxDiagramLines) || !(ny < kMaxDiagramLines)) return;

    // On the thermodynamic diagrams the lines of the first value (the
    // isotherms) cover the whole window, in steps from xmin; on the skew-T
    // the horizontal isobars then span the window too.
    float first = xmin, last = xmax;
    float lo = 0.0f, hi = 0.0f;
    if (thermodynamic(proj) && corner_range(&lo, &hi) && (double(xmin) - lo) / dlat < kMaxDiagramLines &&
        (double(hi) - xmax) / dlat < kMaxDiagramLines) {
        if (lo < xmin) first = xmin - dlat * std::ceil((xmin - lo) / dlat);
        last = std::max(xmax, hi);
    }
    const float across_lo = proj == 40 ? std::min(first, xmin) : xmin;
    const float across_hi = proj == 40 ? last : xmax;

    for (int i = 0;; ++i) {
        const float v = first + dlat * i;
        if (!(v <= last)) break;
        segment(tran(v, ymin), tran(v, ymax));
    }
    for (int i = 0;; ++i) {
        const float w = ymin + s * dlon * i;
        if (!(s * ymax > s * w)) break;
        segment(tran(across_lo, w), tran(across_hi, w));
    }

    Glim view{};
    PLT_get_view(&view);
    GPH_trans(1);
    char text[SET_NUM_MAX + 1];
    if (proj != 24) {
        GPH_text_align(ALIGN_CENTER, ALIGN_CAP);
        const float y = view.y_min - 0.01f;
        // The label is centred on its line continued below the frame, at
        // the middle of its characters: on a skewed line that is not the
        // point where the line meets the frame.
        const float yc = y + gget_text_middle();
        for (int i = 0;; ++i) {
            const float v = first + dlat * i;
            if (!(v <= last)) break;
            const Pt p0 = on_page(tran(v, ymin)), p1 = on_page(tran(v, ymax));
            float x = p0.x;
            if (p1.y != p0.y && std::isfinite(p1.x)) x = p0.x + (yc - p0.y) * (p1.x - p0.x) / (p1.y - p0.y);
            if (view.x_min <= x && x <= view.x_max) label(x, y, set_num(text, "2.2.0", v));
        }
    }
    GPH_text_align(ALIGN_RIGHT, ALIGN_HALF);
    const float x = view.x_min - 0.01f;
    // Labels of the second value end beside the frame; a height at which the
    // widest would run off the page is reduced until it fits.
    float widest = 0.0f;
    for (int i = 0;; ++i) {
        const float w = ymin + s * dlon * i;
        if (!(s * ymax >= s * w)) break;
        widest = std::max(widest, gget_text_width(set_num(text, "2.2.0", w)));
    }
    Gint err = 0;
    Gtran page{};
    if (widest > 0.0f && ginq_norm_tran(1, &err, &page) == 0 && err == 0) {
        const float room = x - page.win.x_min - kPageMargin;
        if (room > 0.0f && widest > room) gset_char_ht(gget_char_ht() * room / widest);
    }
    for (int i = 0;; ++i) {
        const float w = ymin + s * dlon * i;
        if (!(s * ymax >= s * w)) break;
        const float y = yW_trans(tran(xmin, w).y, 2, 1);
        if (view.y_min <= y && y <= view.y_max) label(x, y, set_num(text, "2.2.0", w));
    }
}

bool usable(float d) { return std::isfinite(d) && d != kMiss && d != 0.0f; }

}  // namespace

int MAP_lines(float dlat, float dlon)
{
    if (!usable(dlat) || !usable(dlon)) return -1;
    const Domain dom = *MAP_get_domain(nullptr);
    const int proj = dom.proj;
    const bool map = proj >= 1 && proj <= 9;
    // On maps the lines run from 0 towards the poles: a spacing that is
    // negative or too fine would not get there.
    if (map && (dlat < kMinMapSpacing || dlon < kMinMapSpacing)) return -1;

    GPH_trans(2);
    PLT_mess("Map-lalo: %.1f,%.1f", dlat, dlon);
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
    Gpt pts[49];
    for (int i = 0; i < 49; ++i) MAP_offset(x, y, i * 7.5f, rad, &pts[i].x, &pts[i].y);
    gpolyline(49, pts);
    return 0;
}
