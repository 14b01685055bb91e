// upperair/ua_parcel: the lifted-parcel ascent (CAPE, CIN, LCL, LFC, EL,
// MPL, cap, maximum updraft), the energy of one layer of it, the convective
// condensation level and the cap strength.
//
// The parcel rises along its dry adiabat to the LCL through the levels of
// the sounding, then along the saturated adiabat of its LCL in 10 mb steps.
// The buoyant energy of a layer is g dz (Tp - Te) / Te with the layer means
// of parcel and environment temperature; no virtual-temperature correction
// is made.
#include "upperair/ua_calc_intern.h"

#include <algorithm>
#include <cmath>

using namespace upa_calc;

namespace {

constexpr float STEP = 10;    // mb: moist ascent
constexpr float CAP_TOP = 500;  // mb: the cap is looked for below this
constexpr int CCL_ROUNDS = 12;

// `cap` raised to env - parcel when both are present.
void raise_cap(float &cap, float env, float parcel)
{
    if (present(env) && present(parcel)) cap = std::max(cap, env - parcel);
}

// The environment at the steps of the moist ascent, p_k = start - 10 k mb,
// interpolated a batch of steps at a time: one interpolation call (one
// pass over the sounding's coordinates) serves BATCH steps.  Steps past the
// top of the sounding come out missing and end the ascent as before.
class StepEnv {
public:
    StepEnv(UPA_level *lev, int num, float start) : lev_(lev), num_(num), start_(start) {}
    static float pres(float start, int k) { return start - STEP * static_cast<float>(k); }
    const UPA_level &at(int k)
    {
        if (k < first_ || k >= first_ + BATCH) {
            first_ = k;
            for (int j = 0; j < BATCH; j++) p_[j] = pres(start_, k + j);
            UPA_interp_levels(lev_, num_, 100, p_, env_, BATCH);
        }
        return env_[k - first_];
    }

private:
    static constexpr int BATCH = 32;
    UPA_level *lev_;
    int num_;
    float start_;
    int first_ = -BATCH;
    float p_[BATCH];
    UPA_level env_[BATCH];
};

// The moist part of the ascent: its state from step to step.
struct Moist {
    int state = 0;  // 0 below the LFC, 1 above it, 2 above the EL
    float bneg = 0;  // negative energy above the LFC
    bool positive = false;  // a positive step since the last negative one
};

// Books the energy of a moist step whose middle is `mid`.
void book_moist(PARCEL_params &pp, Moist &m, float energy, float mid)
{
    if (energy >= 0 && m.state == 0) {
        pp.lfc = mid;
        m.state = 1;
    }
    if (energy < 0 && m.state == 0) pp.Bminus += -energy;
    if (energy > 0) {
        pp.Bplus += energy;
        m.positive = true;
    }
    if (energy < 0 && m.state != 0) {
        m.bneg += -energy;
        if (m.positive && m.state == 1) {
            pp.el = mid;
            pp.mpl = MISSING_F;
            pp.Bel = pp.Bplus - m.bneg;
            m.state = 2;
        }
        m.positive = false;
    }
    if (m.state == 2 && !present(pp.mpl) && m.bneg >= pp.Bplus) {
        pp.mpl = mid;
        pp.Bmpl = pp.Bplus - m.bneg;
    }
}

}  // namespace

void upa_calc::start_parcel(UPA_level *lev, int num, int coord, float bottom, float thick, const UPA_level &start,
                            float *t, float *td)
{
    if (thick > 0) {
        float wbar, obar;
        layer_parcel_mean(lev, num, coord, bottom, UPA_thick_top(coord, bottom, thick), &wbar, &obar);
        const float tk = present(obar) ? temp_on_dryad(obar, start.p) : 0;
        const float tdk = present(wbar) ? temp_on_mixrat(wbar, start.p) : 0;
        *t = tk > 0 ? tk : MISSING_F;
        *td = tdk > 0 ? tdk : MISSING_F;
    } else {
        *t = kelvin(start.t);
        *td = kelvin(start.td);
    }
}

float energy_calc(UPA_level *par1, UPA_level *par2, UPA_level *env1, UPA_level *env2)
{
    if (!par1 || !par2 || !env1 || !env2) return 0;
    // A layer with an end below ground or above the data (no temperature or
    // no height) adds nothing rather than an energy formed from -9999.
    if (!present(par1->t) || !present(par2->t) || !present(env1->t) || !present(env2->t) || !present(env1->h) ||
        !present(env2->h))
        return 0;
    const float tp = (par1->t + par2->t) / 2, te = (env1->t + env2->t) / 2;
    return 9.8f * (env2->h - env1->h) * (tp - te) / (te + KELVIN);
}

int parcel_calc(UPA_level *lev, int num, UPA_level *blev, int coord, float bottom, float thick,
                PARCEL_params *params)
{
    if (!params) return 0;
    PARCEL_params &pp = *params;
    pp.plcl = pp.el = pp.mpl = pp.Bel = pp.Bmpl = MISSING_F;
    pp.lfc = -1;
    pp.Bplus = pp.Bminus = pp.wmax = pp.cap = 0;
    if (!lev || num <= 0 || !present(bottom)) {
        pp.Bplus = pp.Bminus = pp.wmax = pp.cap = pp.lfc = MISSING_F;
        return 0;
    }

    // The starting parcel P1 and its environment E1.
    UPA_level p1, e1;
    int l1;
    if (blev && present(blev->p)) {
        p1 = *blev;
        e1 = level_at(lev, num, 100, blev->p, &l1);
    } else {
        e1 = level_at(lev, num, coord, bottom, &l1);
        p1 = e1;
        if (thick > 0) {
            float t, td;
            start_parcel(lev, num, coord, bottom, thick, p1, &t, &td);
            p1.t = celsius(t);
            p1.td = celsius(td);
        }
        if (blev) *blev = p1;
    }
    MESS_print(TRACE, "P:%6.1f H:%7.0f T:%7.1f Td:%7.1f Dir:%6.0f Spd:%6.0f\n", p1.p, p1.h, p1.t, p1.td, p1.dir,
               p1.spd);

    // The LCL and the dry adiabat.  A parcel without dew point has no LCL:
    // it is lifted dry through the whole sounding.
    const float t1 = kelvin(p1.t);
    pp.plcl = lcl_pres(t1, kelvin(p1.td), p1.p);
    pp.tlcl = lcl_temp(t1, p1.p, pp.plcl);
    const bool has_lcl = present(pp.plcl) && pp.plcl > 0;
    const float theta = has_lcl ? pot_temp(pp.tlcl, pp.plcl) : pot_temp(t1, p1.p);
    const float dry_end = has_lcl ? pp.plcl : lev[num - 1].p;
    int l2;
    const UPA_level elcl = level_at(lev, num, 100, dry_end, &l2);
    raise_cap(pp.cap, e1.t, p1.t);

    // Dry ascent through the levels with a temperature up to the LCL.
    if (!(has_lcl && pp.plcl == p1.p)) {
        auto has_t = [](const UPA_level &l) { return present(l.t); };
        walk_layer(lev, num, e1, l1, elcl, l2, has_t, [&](const LayerPoint &a, const LayerPoint &b) {
            const float p = pres_of(b);
            UPA_level e2 = level_at(lev, num, 100, p);
            UPA_level p2 = e2;
            p2.t = present(theta) && present(p) ? celsius(temp_on_dryad(theta, p)) : MISSING_F;
            if (e2.p > CAP_TOP) raise_cap(pp.cap, e2.t, p2.t);
            const float energy = energy_calc(&p1, &p2, &e1, &e2);
            if (energy > 0)
                pp.Bplus += energy;
            else
                pp.Bminus += -energy;
            if (MESS_check(TRACE)) {
                trace_label(a, b, l2);
                MESS_print(TRACE, "%5.1f,%5.1f %5.1f,%5.1f %5.1f,%5.1f = %5.1f\n", e1.t, e2.t, e1.p, e2.p, p1.t,
                           p2.t, energy);
            }
            p1 = p2;
            e1 = e2;
        });
    }

    // Moist ascent in 10 mb steps along the saturated adiabat of the LCL.
    if (has_lcl) {
        pp.Satad = thetae_on_satad(pp.tlcl, pp.plcl);
        Moist m;
        const float ptop = lev[num - 1].p;
        StepEnv env(lev, num, pp.plcl);
        for (int k = 1;; k++) {
            const float p = StepEnv::pres(pp.plcl, k);
            if (!(p > ptop) || !(p > 0)) break;
            UPA_level e2 = env.at(k);
            if (!present(e2.t)) break;
            UPA_level p2 = e2;
            p2.t = celsius(temp_on_satad(pp.Satad, p));
            if (!present(p2.t)) break;
            if (e2.p > CAP_TOP) raise_cap(pp.cap, e2.t, p2.t);
            const float energy = energy_calc(&p1, &p2, &e1, &e2);
            book_moist(pp, m, energy, (p2.p + p1.p) / 2);
            if (MESS_check(TRACE)) {
                MESS_print(TRACE, "%5.1f,%5.1f %5.1f,%5.1f %5.1f,%5.1f = %5.1f\n", e1.t, e2.t, e1.p, e2.p, p1.t,
                           p2.t, energy);
                MESS_print(TRACE, "   %5.1f-%5.1f-%5.1f %5.1f,%5.1f,%5.1f %5.1f-%5.1f\n", pp.Bplus, pp.Bminus,
                           m.bneg, pp.lfc, pp.el, pp.mpl, pp.Bel, pp.Bmpl);
            }
            p1 = p2;
            e1 = e2;
        }
    }
    // CIN is the energy a parcel must be given to reach its LFC: without an
    // LFC there is nothing to overcome, and the negative energy of the whole
    // column is no inhibition (it would read as tens of thousands of J/kg).
    if (pp.lfc == -1) pp.Bminus = 0;
    if (pp.Bplus > 0) pp.wmax = std::sqrt(2 * pp.Bplus);
    return 1;
}

float pr_ccl(UPA_level *lev, int num, int coord, float bottom, float thick, float *Wbar)
{
    float scratch;
    float &wbar = Wbar ? *Wbar : scratch;
    wbar = MISSING_F;
    if (!lev || num <= 0) return MISSING_F;
    int lb;
    const UPA_level b = level_at(lev, num, coord, bottom, &lb);
    if (b.p < 500) return MISSING_F;
    if (num == 1) {
        wbar = mix_ratio(kelvin(b.td), b.p);
        return 0;
    }
    if (thick > 0) {
        float obar;
        layer_parcel_mean(lev, num, coord, bottom, UPA_thick_top(coord, bottom, thick), &wbar, &obar);
    } else {
        wbar = mix_ratio(kelvin(b.td), b.p);
    }
    // Without a mixing ratio there is no line to meet the sounding.
    if (!present(wbar) || !(wbar > 0)) return MISSING_F;

    // The first level where the saturation temperature of the mixing ratio
    // is warmer than the sounding; j the last level below it with a
    // temperature.
    // A level at the bottom's own pressure is tested first (the index of
    // the interpolation points past it when the bottom lies on a level).
    const int first = lb > 0 && lev[lb - 1].p == b.p ? lb - 1 : lb;
    int i = first, j = -1;
    for (; i < num; i++) {
        if (!present(lev[i].t)) continue;
        if (temp_on_mixrat(wbar, lev[i].p) > lev[i].t + KELVIN) break;
        j = i;
    }
    if (i == num) return -1;
    if (i == first) return lev[first].p;
    // No level with a temperature between the bottom and the crossing: the
    // bracket starts at the bottom itself, or there is none.
    float pj, tj;
    if (j >= 0) {
        pj = lev[j].p;
        tj = lev[j].t;
    } else if (present(b.t) && present(b.p)) {
        pj = b.p;
        tj = b.t;
    } else {
        return lev[i].p;
    }
    const float pi = lev[i].p, ti = lev[i].t;
    float pc = (pj + pi) / 2, d = (pj - pi) / 2;
    for (int round = 0; round < CCL_ROUNDS; round++) {
        const float tw = temp_on_mixrat(wbar, pc);
        const float te_c = interp_temp(ti, tj, pi, pj, pc);
        const float te = present(te_c) ? te_c + KELVIN : MISSING_F;
        const float diff = tw - te;
        if (diff * diff < 2e-5f) break;
        pc += diff > 0 ? d : -d;
        d /= 2;
    }
    return pc;
}

float cap_strength(UPA_level *lev, int num, int coord, float bottom, float thick)
{
    if (!lev || num <= 0 || !present(bottom)) return MISSING_F;
    const UPA_level b = level_at(lev, num, coord, bottom);
    float t, td;
    start_parcel(lev, num, coord, bottom, thick, b, &t, &td);
    const float plcl = lcl_pres(t, td, b.p);
    if (!present(plcl) || !(plcl > 0)) return MISSING_F;
    const float tlcl = lcl_temp(t, b.p, plcl);
    const float satad = thetae_on_satad(tlcl, plcl);
    int ll;
    const UPA_level el = level_at(lev, num, 100, plcl, &ll);
    const float tlcl_c = celsius(tlcl);
    float cap = present(el.t) && present(tlcl_c) ? el.t - tlcl_c : MISSING_F;
    if (!(satad > 0)) return cap;
    for (int i = ll; i < num; i++) {
        if (!(lev[i].p > CAP_TOP) || !present(lev[i].t)) continue;
        const float tp = celsius(temp_on_satad(satad, lev[i].p));
        if (!present(tp)) continue;
        const float v = lev[i].t - tp;
        if (!present(cap) || v > cap) cap = v;
    }
    return cap;
}
