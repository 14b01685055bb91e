// upperair/ua_shear: storm-relative helicity and the shear-vorticity
// measures of the same steps, the veering and backing shear of a layer, the
// bulk Richardson number and the energy-helicity index of a wind sounding
// (levels by increasing height).  Vector arithmetic in m/s.
#include "upperair/ua_calc_intern.h"

#include <cmath>
#include <numbers>

using namespace upa_calc;

namespace {

constexpr float HEL_STEP = 100;    // m
constexpr float SHEAR_STEP = 500;  // m
constexpr float MARGIN = 10;       // m: a step landing on the top counts
constexpr float MAX_BASE = 5000;   // m: a wind sounding starting higher is not used
constexpr int HGHT = 103;

// A turning in degrees brought into -180..180.
float wrap(float d)
{
    if (d < -180) return d + 360;
    if (d > 180) return d - 360;
    return d;
}

// The height limit of the steps: the top's height plus the margin; without
// one, bottom height + (top - bottom) in height (result 0), or nothing
// (false) in another coordinate.
bool step_limit(const UPA_level &b, const UPA_level &t, int coord, float bottom, float top, float &limit, int &result)
{
    if (present(t.h)) {
        limit = t.h + MARGIN;
        return true;
    }
    if (UPA_coord_class(coord) != UPA_COORD_HGHT || !present(top) || !present(bottom)) return false;
    limit = b.h + (top - bottom);
    result = 0;
    return true;
}

}  // namespace

int helicity(UPA_level *lev, int num, int coord, float bottom, float top, WIND *storm, HELICITY_params *windp)
{
    if (!windp) return 0;
    HELICITY_params &hp = *windp;
    hp = {MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F};
    if (!lev || num < 2 || lev[0].h > MAX_BASE || !storm || !present(storm->dir) || !present(storm->spd)) return 0;

    const Vec s = wind_vec(storm->dir, storm->spd);
    MESS_print(TRACE, "%f,%f\n", s.x, s.y);
    int result = 1;
    int lt;
    const UPA_level b = level_at(lev, num, coord, bottom);
    UPA_level t = level_at(lev, num, coord, top, &lt);

    // Storm-relative winds at both ends; a top above the winds is taken at
    // the last wind level.
    auto relative = [&](const UPA_level &l) {
        Vec v = wind_vec(l.dir, l.spd);
        if (v.ok()) v = {v.x - s.x, v.y - s.y};
        return v;
    };
    Vec v1 = relative(b);
    WIND w1{MISSING_F, MISSING_F};
    if (v1.ok()) vect2wind(v1.x, v1.y, &w1.dir, &w1.spd);
    if (!present(t.dir) && lt == num) {
        t = level_at(lev, num, HGHT, lev[num - 1].h);
        result = 0;
    }
    const Vec v2 = relative(t);
    if (v1.ok() && v2.ok()) {
        WIND w2;
        vect2wind(v2.x, v2.y, &w2.dir, &w2.spd);
        hp.dir_shr = wrap(w2.dir - w1.dir);
    }

    if (!present(b.h)) return -1;
    float limit;
    if (!step_limit(b, t, coord, bottom, top, limit, result)) return -1;
    hp.pos_hel = hp.neg_hel = hp.tot_hel = hp.ave_hel = hp.rel_hel = hp.hor_vort = hp.stm_vort = 0;
    double tshear = 0, tvort = 0, depth = 0;
    int n = 0;
    float prev = b.h;
    for (int k = 1;; k++) {
        const float h = b.h + HEL_STEP * static_cast<float>(k);
        // At an absurd height (from some 2e9 m) a step is lost in the
        // rounding of the float and the walk would not reach its limit.
        if (!(h <= limit) || !(h > prev)) break;
        prev = h;
        const UPA_level c = level_at(lev, num, HGHT, h);
        const Vec behind = v1;
        Vec v = wind_vec(c.dir, c.spd);
        if (v1.ok() && v.ok()) {
            v = {v.x - s.x, v.y - s.y};
            const float hel = v1.y * v.x - v.y * v1.x;
            if (hel > 0)
                hp.pos_hel += hel;
            else
                hp.neg_hel += hel;
            WIND w;
            vect2wind(v.x, v.y, &w.dir, &w.spd);
            const double turn = wrap(w.dir - w1.dir) * std::numbers::pi / 180;
            const double dshear = (w.spd + w1.spd) * (turn / HEL_STEP) / 2;
            const double sshear = (w.spd - w1.spd) / HEL_STEP;
            tshear += dshear;
            tvort += std::sqrt(sshear * sshear + dshear * dshear);
            depth += HEL_STEP;
            v1 = v;
            w1 = w;
        }
        MESS_print(TRACE, "%5.1f %5.1f-%5.1f  %5.1f,%5.1f %5.1f,%5.1f = %5.1f %5.1f\n", h, c.dir, c.spd, behind.x,
                   behind.y, v.x, v.y, hp.pos_hel, hp.neg_hel);
        n++;
    }
    hp.tot_hel = hp.pos_hel + hp.neg_hel;
    if (depth != 0) hp.ave_hel = static_cast<float>(hp.tot_hel / depth);
    if (n != 0) {
        hp.hor_vort = static_cast<float>(tvort / n);
        hp.stm_vort = static_cast<float>(tshear / n);
    }
    if (hp.hor_vort != 0) hp.rel_hel = static_cast<float>(tshear / tvort);
    return result;
}

int shear_layer(UPA_level *lev, int num, int coord, float bottom, float top, WIND *storm, SHEAR_params *windp)
{
    if (!windp) return 0;
    windp->pos_shr = windp->neg_shr = MISSING_F;
    if (!lev || num <= 0 || lev[0].h > MAX_BASE) return 0;

    const Vec s = storm ? wind_vec(storm->dir, storm->spd) : Vec{0, 0};
    MESS_print(TRACE, "%f,%f\n", s.x, s.y);
    double px = 0, py = 0, nx = 0, ny = 0, depth = 0;
    int result = 1;
    const UPA_level b = level_at(lev, num, coord, bottom), t = level_at(lev, num, coord, top);
    Vec v1 = wind_vec(b.dir, b.spd);
    if (!present(b.h)) return -1;
    float limit;
    if (!step_limit(b, t, coord, bottom, top, limit, result)) return -1;

    UPA_level last = b;
    float h = b.h;
    for (int k = 1;; k++) {
        const float hk = b.h + SHEAR_STEP * static_cast<float>(k);
        // A step lost in the rounding of an absurd height ends the walk.
        if (!(hk <= limit) || !(hk > h)) break;
        h = hk;
        const UPA_level c = level_at(lev, num, HGHT, h);
        const Vec v = wind_vec(c.dir, c.spd);
        if (v1.ok() && v.ok()) {
            // Veering: turning clockwise by less than half a circle, the
            // way past north included (350 to 10 degrees is -340).
            const float d = c.dir - last.dir;
            const bool veers = (d > 0 && d < 180) || d < -180;
            (veers ? px : nx) += v.x - v1.x;
            (veers ? py : ny) += v.y - v1.y;
            depth += SHEAR_STEP;
        }
        MESS_print(TRACE, "%5.1f %5.1f-%5.1f  %5.1f,%5.1f %5.1f,%5.1f = %5.1f,%5.1f %5.1f,%5.1f\n", h, c.dir, c.spd,
                   v1.x, v1.y, v.x, v.y, px, py, nx, ny);
        v1 = v;
        last = c;
    }
    if (depth == 0) return result;
    windp->pos_shr = static_cast<float>(std::hypot(px, py) / depth);
    windp->neg_shr = static_cast<float>(std::hypot(nx, ny) / depth);
    MESS_print(TRACE, "%5.1f %5.1f-%5.1f\n", windp->pos_shr, windp->neg_shr, h - b.h);
    return result;
}

int bulk_richardson(UPA_level *lev, int num, int coord, float bottom, float cape, float *brn, float *shear)
{
    float brn_scratch, shear_scratch;
    float &b_out = brn ? *brn : brn_scratch, &s_out = shear ? *shear : shear_scratch;
    b_out = s_out = MISSING_F;
    if (!lev || num <= 0) return -1;
    const float hb = level_at(lev, num, coord, bottom).h;
    if (!present(hb)) return -1;
    // The shear between the 0-500 m and 0-6000 m mean winds.
    WIND m1, m2;
    const int r1 = layer_wind_mean(lev, num, HGHT, hb, hb + 500, &m1);
    const int r2 = layer_wind_mean(lev, num, HGHT, hb, hb + 6000, &m2);
    if (r1 != 1 && r2 != 1) return -1;
    const Vec v1 = wind_vec(m1.dir, m1.spd), v2 = wind_vec(m2.dir, m2.spd);
    if (!v1.ok() || !v2.ok()) return -1;
    const double dx = v2.x - v1.x, dy = v2.y - v1.y, shr = dx * dx + dy * dy;
    s_out = static_cast<float>(std::sqrt(shr));
    if (present(cape) && cape >= 0 && s_out != 0) b_out = static_cast<float>(cape / (0.5 * shr));
    return 0;
}

float energy_helicity(UPA_level *lev, int num, int coord, float bottom, WIND *storm, float cape)
{
    if (!lev || num <= 0 || !present(bottom)) return MISSING_F;
    const float hb = level_at(lev, num, coord, bottom).h;
    HELICITY_params hp;
    helicity(lev, num, HGHT, hb, present(hb) ? hb + 2000 : MISSING_F, storm, &hp);
    if (!present(hp.pos_hel) || !present(cape)) return MISSING_F;
    return hp.pos_hel * cape / 160000;
}
