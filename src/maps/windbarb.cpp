// Wind barbs, wind vectors and track arrows.
//
// A barb counts the speed in pennants of 50 knots, full barbs of 10 and a
// half barb of 5, rounded to the nearest 5 knots; the feathers sit on the
// clockwise side of the staff in both hemispheres.
//
// Barbs are built in units of the window's height and stretched across by
// WIND_square_ratio, so that they keep their form on the device also where
// the window's two axes have different scales (the diagrams).  Arrows and
// tracks measure lengths in the window's own units.
#include "maps/windbarb.h"

#include <cmath>
#include "gks.h"
#include "graphics/gks_fill.h"
#include "graphics/gks_line.h"
#include "graphics/gks_tran.h"
#include "maps/maptran.h"
#include "maps/proj.h"

namespace {

constexpr float kMaxBarbSpeed = 300.0f;
// Spacing of pennants and barbs along the staff, as a fraction of its size.
constexpr float kStep = 0.12f;
constexpr float kBarbLen = 0.5f;   // full barb and pennant width
constexpr float kHalfLen = 0.25f;  // half barb width
// Head strokes of vectors and tracks: a fraction of size times `arrow`.
constexpr float kHead = 0.2f;

bool missing(float v) { return v == MISSING_F; }

void line(float x1, float y1, float x2, float y2)
{
    Gpt pts[2] = {{x1, y1}, {x2, y2}};
    gpolyline(2, pts);
}

// The two strokes of an arrowhead at tip (tx, ty) of a shaft running along
// (u, v), each at 45 degrees to the shaft.
void head(float tx, float ty, float u, float v, float h)
{
    line(tx, ty, tx - h * u + h * v, ty - h * v - h * u);
    line(tx, ty, tx - h * u - h * v, ty - h * v + h * u);
}

// Points of a barb: `along` a fraction of the staff from (x, y), `out` a
// fraction of the size to the feather side (v, -u); built in device-square
// units of the window's y and stretched across by `rx`.
struct Staff {
    float x, y;  // station
    float u, v;  // unit vector towards the source
    float size;
    float rx;    // window x units per y unit of the same device length
    Gpt at(float along, float out = 0.0f) const
    {
        return {x + rx * size * (along * u + out * v), y + size * (along * v - out * u)};
    }
    void feather(float from, float to, float out) const
    {
        Gpt pts[2] = {at(from), at(to, out)};
        gpolyline(2, pts);
    }
};

}  // namespace

float WIND_square_ratio()
{
    Gint err = 0, num = 0;
    Gtran t{};
    if (ginq_cur_norm_tran_num(&err, &num) != 0 || err != 0 || ginq_norm_tran(num, &err, &t) != 0 || err != 0)
        return 1.0f;
    const double per_x = (double(t.win.x_max) - t.win.x_min) / (double(t.vp.x_max) - t.vp.x_min);
    const double per_y = (double(t.win.y_max) - t.win.y_min) / (double(t.vp.y_max) - t.vp.y_min);
    const double r = std::fabs(per_x / per_y);
    return std::isfinite(r) && r > 0.0 ? static_cast<float>(r) : 1.0f;
}

int WIND_barb(float x, float y, float dir, float spd, float size, float offset)
{
    if (missing(dir) || missing(spd)) return -1;
    // A negative speed has no barb count; zero is calm.
    if (!(spd > 0.0f)) return -1;
    if (spd > kMaxBarbSpeed) spd = kMaxBarbSpeed;
    gset_fill_int_style(GSOLID);
    const float s = spd + 0.01f;

    const double d = dir * proj::D2R;
    const Staff st = {x, y, static_cast<float>(std::sin(d)), static_cast<float>(std::cos(d)), size,
                      WIND_square_ratio()};
    const Gpt tip = st.at(1.0f);
    line(x + st.rx * offset * st.u, y + offset * st.v, tip.x, tip.y);

    const int pennants = static_cast<int>(std::floor((s + 2.0f) / 50.0f));
    const float r = s - 50.0f * pennants + 2.0f;
    const int half = static_cast<int>(std::floor(r / 5.0f)) % 2;
    const int barbs = static_cast<int>(std::floor(r / 10.0f));

    if (half == 1 && barbs == 0 && pennants == 0) {
        // A lone half barb sits one step in from the tip.
        st.feather(1.0f - kStep, 1.0f - kStep / 2.0f, kHalfLen);
        return 0;
    }
    for (int k = 0; k < pennants; ++k) {
        const float top = 1.0f - kStep * k;
        Gpt pts[4] = {st.at(top), st.at(top, kBarbLen), st.at(top - kStep), st.at(top)};
        gfill_area(4, pts);
        gpolyline(4, pts);
    }
    // Without pennants the first barb starts at the tip and slants beyond it.
    const int p = pennants > 0 ? pennants : -1;
    for (int k = 0; k < barbs; ++k) {
        const float h = kStep * (k + p);
        st.feather(1.0f - kStep - h, 1.0f - h, kBarbLen);
    }
    if (half == 1) {
        const float h = kStep * (barbs + p);
        st.feather(1.0f - kStep - h, 1.0f - kStep / 2.0f - h, kHalfLen);
    }
    return 0;
}

int WIND_barb_map(float x, float y, float dir, float spd, float size, float offset)
{
    return WIND_barb(x, y, MAP_dir_adj(dir, x, y), spd, size, offset);
}

int WIND_vect(float x, float y, float dir, float spd, float size, float arrow)
{
    if (spd == 0.0f || missing(spd) || missing(dir)) return -1;
    const double d = dir * proj::D2R;
    const float u = static_cast<float>(-spd * std::sin(d)), v = static_cast<float>(-spd * std::cos(d));
    const float tx = x + size * u, ty = y + size * v;
    line(x, y, tx, ty);
    if (arrow > 0.0f) head(tx, ty, u, v, kHead * arrow * size);
    return 0;
}

int WIND_vect_map(float x, float y, float dir, float spd, float size, float arrow)
{
    return WIND_vect(x, y, MAP_dir_adj(dir, x, y), spd, size, arrow);
}

int WIND_track(float x, float y, float dir, float spd, float arrow, int maj, int min)
{
    (void)min;
    if (spd == 0.0f || missing(spd) || missing(dir)) return -1;
    const double d = dir * proj::D2R;
    const float u = static_cast<float>(-std::sin(d)), v = static_cast<float>(-std::cos(d));
    const float tx = x + spd * u, ty = y + spd * v;
    line(x, y, tx, ty);
    const float f = kHead * arrow;
    // Ticks across the track from the start on, none at the end.
    for (int i = 0; i < maj; ++i) {
        const float dist = i * spd / maj;
        const float px = x + dist * u, py = y + dist * v;
        line(px - f * v, py + f * u, px + f * v, py - f * u);
    }
    if (arrow > 0.0f) head(tx, ty, u, v, f);
    return 0;
}
