// Thermodynamic grid functions on 3 by 3 grids: which argument is a
// dewpoint or a humidity, where the pressure comes from, which inputs are
// converted, and the missing points.  Values are the core formulas on the
// inputs the function must choose, plus a few worked by hand.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/calc.h"
#include "grd_fixture.h"

namespace gridcalc_test {
namespace {

constexpr float M = MISSING_F;
constexpr int CENTRE = 4;

// A 3 by 3 argument grid of one value, missing at point `hole` (none: -1).
struct Arg {
    float v;
    const char *units;
    int var;
    int hole = -1;
};

// Output level: surface, or an isobaric level in mb.
struct Level {
    int ltype, level;
};
constexpr Level SFC{1, 0};
Level mb(int p) { return {100, p}; }

class GridThermo : public GridFuncTest {
protected:
    std::vector<std::unique_ptr<Grid>> inputs;
    Grid out;

    // Runs `text` over the arguments into an output at `lev`; 1 when done.
    int run(const char *text, Level lev, const std::vector<Arg> &args)
    {
        inputs.clear();
        GRD_free(&out.r);
        GRD_init(&out.r);
        out.r.ltype = lev.ltype;
        out.r.level = lev.level;
        out.r.time = 0;
        ArgList list;
        list.grid(&out.r);
        for (const Arg &a : args) {
            inputs.push_back(std::make_unique<Grid>());
            std::vector<float> v(9, a.v);
            if (a.hole >= 0) v[static_cast<size_t>(a.hole)] = M;
            fill(inputs.back()->r, v, a.units, a.var);
            list.grid(&inputs.back()->r);
        }
        return GRD_math(text, list.grids, list.values);
    }
};

TEST_F(GridThermo, PointValues)
{
    const float T = 293.15f;               // 20 C
    const float TD = dew_temp(T, 60);      // the dewpoint of 60 %
    const float D = 288.15f;               // a dewpoint grid's value
    struct Case {
        const char *what;
        const char *text;
        Level lev;
        std::vector<Arg> args;
        int point;
        float expected;
        float tol;
    } cases[] = {
        // Worked by hand: 20 C at 50 % has its dewpoint near 9.3 C.
        {"dewp of C", "dewp", SFC, {{20, "C", VAR_T}, {50, "%", VAR_RH}}, CENTRE, 282.42f, 0.2f},
        {"dewp missing RH", "dewp", SFC, {{20, "C", VAR_T}, {50, "%", VAR_RH, 0}}, 0, M, 0},
        {"rhum saturated", "rhum", SFC, {{20, "C", VAR_T}, {20, "C", VAR_DEWP}}, CENTRE, 100, 1e-3f},
        {"rhum", "rhum", SFC, {{T, "K", VAR_T}, {D, "K", VAR_DEWP}}, CENTRE, rel_hum(T, D), 1e-3f},
        // Potential temperature: 300 K at 500 mb is 300 * 2^0.286.
        {"theta p grid", "theta", SFC, {{300, "K", VAR_T}, {500, "mb", VAR_PRES}}, CENTRE, 365.78f, 0.02f},
        {"theta p in Pa", "theta", SFC, {{300, "K", VAR_T}, {50000, "Pa", VAR_PRES}}, CENTRE, 365.78f, 0.02f},
        {"theta p missing", "theta", SFC, {{300, "K", VAR_T}, {500, "mb", VAR_PRES, 2}}, 2, M, 0},
        {"theta 1000 mb", "theta", SFC, {{300, "K", VAR_T}}, CENTRE, 300, 1e-3f},
        {"theta isobaric", "theta", mb(500), {{300, "K", VAR_T}, {850, "mb", VAR_PRES}}, CENTRE, 365.78f, 0.02f},
        // 787.5 mb, a level no whole millibar (stored as minus 78750 Pa).
        {"theta at 787.5 mb", "theta", mb(-78750), {{300, "K", VAR_T}}, CENTRE,
         300 * std::pow(1000 / 787.5f, 0.286f), 0.02f},
        // thetae: the output's isobaric level wins over a pressure argument;
        // a surface output without one takes 1000 mb.
        {"thetae at 700", "thetae", mb(700), {{T, "K", VAR_T}, {60, "%", VAR_RH}, {500, "mb", VAR_PRES}},
         CENTRE, eq_pot_temp(T, TD, 700), 1e-3f},
        {"thetae surface", "thetae", SFC, {{T, "K", VAR_T}, {60, "%", VAR_RH}}, CENTRE,
         eq_pot_temp(T, TD, 1000), 1e-3f},
        {"thetae p grid", "thetae", SFC, {{T, "K", VAR_T}, {60, "%", VAR_RH}, {850, "mb", VAR_PRES}}, CENTRE,
         eq_pot_temp(T, TD, 850), 1e-3f},
        {"thetae dewpoint in C", "thetae", SFC, {{20, "C", VAR_T}, {15, "C", VAR_DEWP}}, CENTRE,
         eq_pot_temp(T, D, 1000), 1e-3f},
        {"thetae T missing", "thetae", SFC, {{T, "K", VAR_T, 1}, {60, "%", VAR_RH}}, 1, M, 0},
        {"thetae p missing", "thetae", SFC, {{T, "K", VAR_T}, {60, "%", VAR_RH}, {850, "mb", VAR_PRES, 3}}, 3, M,
         0},
        {"vtemp", "vtemp", mb(850), {{T, "K", VAR_T}, {D, "K", VAR_DEWP}}, CENTRE, virt_temp(T, D, 850), 1e-3f},
        {"thetav", "thetav", SFC, {{T, "K", VAR_T}, {60, "%", VAR_RH}}, CENTRE, virt_pot_temp(T, TD, 1000),
         1e-3f},
        {"wetblb", "wetblb", SFC, {{20, "C", VAR_T}, {60, "%", VAR_RH}, {900, "mb", VAR_PRES}}, CENTRE,
         wet_bulb(T, TD, 900), 1e-3f},
        // wetblb converts its dewpoint and pressure as the others do (before,
        // 15 C was taken for kelvins and 90000 Pa for millibars).
        {"wetblb dewpoint in C, p in Pa", "wetblb", SFC,
         {{20, "C", VAR_T}, {15, "C", VAR_DEWP}, {90000, "Pa", VAR_PRES}}, CENTRE, wet_bulb(T, D, 900), 1e-3f},
        {"heat", "heat", SFC, {{305, "K", VAR_T}, {22, "C", VAR_DEWP}}, CENTRE, heat_index(305, 295.15f), 1e-3f},
        {"heat RH", "heat", SFC, {{305, "K", VAR_T}, {60, "%", VAR_RH}}, CENTRE,
         heat_index(305, dew_temp(305, 60)), 1e-3f},
        // Wind chill: a speed grid (knots here) or u and v (3, 4: 5 m/s).
        {"wchill speed", "wchill", SFC, {{263.15f, "K", VAR_T}, {20, "knots", VAR_SPD}}, CENTRE,
         wind_chill_temp(263.15f, 20 * 0.5144444f), 1e-3f},
        {"wchill u v", "wchill", SFC, {{-10, "C", VAR_T}, {3, "m/s", VAR_U}, {4, "m/s", VAR_V}}, CENTRE,
         wind_chill_temp(263.15f, 5), 1e-3f},
        {"wchill v missing", "wchill", SFC, {{-10, "C", VAR_T}, {3, "m/s", VAR_U}, {4, "m/s", VAR_V, 5}}, 5, M, 0},
        {"wchill2 u v", "wchill2", SFC, {{263.15f, "K", VAR_T}, {3, "m/s", VAR_U}, {4, "m/s", VAR_V}}, CENTRE,
         wind_chill_temp2(263.15f, 5), 1e-3f},
        // vapor, shum and mixrat: a dewpoint first, or T and RH.
        {"vapor of 0 C", "vapor", SFC, {{0, "C", VAR_DEWP}}, CENTRE, 6.11f, 0.01f},
        {"vapor T RH", "vapor", SFC, {{T, "K", VAR_T}, {60, "%", VAR_RH}}, CENTRE, vapor_pr(TD), 1e-4f},
        {"shum dewpoint", "shum", mb(850), {{D, "K", VAR_DEWP}}, CENTRE, spec_hum(D, 850), 1e-4f},
        {"shum dewpoint p", "shum", SFC, {{D, "K", VAR_DEWP}, {700, "mb", VAR_PRES}}, CENTRE, spec_hum(D, 700),
         1e-4f},
        {"shum T RH", "shum", mb(850), {{T, "K", VAR_T}, {60, "%", VAR_RH}}, CENTRE, spec_hum(TD, 850), 1e-4f},
        {"mixrat T RH", "mixrat", SFC, {{T, "K", VAR_T}, {60, "%", VAR_RH, 7}}, CENTRE, mix_ratio(TD, 1000),
         1e-4f},
        {"mixrat RH missing", "mixrat", SFC, {{T, "K", VAR_T}, {60, "%", VAR_RH, 7}}, 7, M, 0},
        // Pressure altitude in the standard atmosphere.
        {"pr_alt 1013.25", "pr_alt", SFC, {{1013.25f, "mb", VAR_PRES}}, CENTRE, 0, 0.05f},
        {"pr_alt 500", "pr_alt", SFC, {{500, "mb", VAR_PRES}}, CENTRE, 5574, 1},
        {"pr_alt Pa", "pr_alt", SFC, {{50000, "Pa", VAR_PRES}}, CENTRE, 5574, 1},
        {"pr_alt missing", "pr_alt", SFC, {{500, "mb", VAR_PRES, 0}}, 0, M, 0},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(run(c.text, c.lev, c.args), 1) << c.what << ": " << all_messages();
        const float got = out.at(c.point);
        if (c.expected == M)
            EXPECT_EQ(got, M) << c.what;
        else
            EXPECT_NEAR(got, c.expected, c.tol) << c.what;
    }
}

// An isobaric output whose level holds no pressure (a field read without
// one, or a level word naming none) is refused with a message by every
// function that needs the pressure: nothing is computed at -9999 mb or at
// the pressure another code would stand for.  A pressure argument does not
// stand in for it, since the output's level says the grid lies on an
// isobaric surface.
TEST_F(GridThermo, IsobaricLevelWithoutAPressureIsRefused)
{
    const float T = 293.15f;
    const std::vector<Arg> t_rh = {{T, "K", VAR_T}, {60, "%", VAR_RH}, {850, "mb", VAR_PRES}};
    const struct {
        const char *text;
        std::vector<Arg> args;
    } funcs[] = {{"theta", {{300, "K", VAR_T}, {850, "mb", VAR_PRES}}},
                 {"thetae", t_rh}, {"vtemp", t_rh}, {"thetav", t_rh}, {"wetblb", t_rh}, {"shum", t_rh},
                 {"mixrat", t_rh}};
    for (const int level : {MISSING, VAR_NO_LEVEL}) {
        for (const auto &f : funcs) {
            SCOPED_TRACE(std::string(f.text) + " at level " + std::to_string(level));
            messages().clear();
            EXPECT_EQ(run(f.text, mb(level), f.args), 0);
            EXPECT_NE(all_messages().find("Isobaric level without a pressure: Isobaric (no level)"),
                      std::string::npos)
                << all_messages();
        }
    }
    // Functions that need no pressure still run on such a grid.
    EXPECT_EQ(run("dewp", mb(MISSING), {{T, "K", VAR_T}, {60, "%", VAR_RH}}), 1) << all_messages();
}

// Pressures under which the vapour of the dewpoint does not fit.  The
// saturation vapour pressure is worked apart from the code's Goff-Gratch
// formula (python3, over water): at 15 C 17.040 mb by Bolton (1980,
// 6.112 exp(17.67 t / (t + 243.5))), 17.052 by Buck (1981), 17.055 by
// Hyland and Wexler (1983); at 20 C 23.370, 23.383 and 23.388.  At or below
// it (down to 0.5 Pa, and at 0) thetae, mixrat and shum have no value and
// their points are missing; before, thetae wrote 0 K, mixrat 0 at zero
// pressure and shum millions of g/kg.  Just above it they have a value
// (thetae one beyond a float: missing, not infinite), and at 100 mb the
// humidities are those of the independent vapour pressure.
TEST_F(GridThermo, PressuresBelowTheVapourPressureHaveNoValue)
{
    const Arg T{20, "C", VAR_T}, TD{15, "C", VAR_DEWP};
    const auto pa = [](float v) { return Arg{v, "Pa", VAR_PRES}; };
    const float e15 = 17.040f, e20 = 23.370f;  // Bolton's vapour pressures, mb
    struct Case {
        const char *what;
        const char *text;
        Level lev;
        std::vector<Arg> args;
        float expected;  // M: missing; 0: any finite value above 0
        float tol;
    } cases[] = {
        {"thetae 0.5 Pa", "thetae", SFC, {T, TD, pa(0.5f)}, M, 0},
        {"thetae 0 Pa", "thetae", SFC, {T, TD, pa(0)}, M, 0},
        {"thetae 16.9 mb", "thetae", SFC, {T, TD, pa(1690)}, M, 0},
        {"thetae 17.2 mb (beyond a float)", "thetae", SFC, {T, TD, pa(1720)}, M, 0},
        {"thetae 100 mb", "thetae", SFC, {T, TD, pa(10000)}, 0, 0},
        {"thetae at 1 Pa isobaric", "thetae", mb(-1), {T, TD}, M, 0},
        {"mixrat 0.5 Pa", "mixrat", SFC, {TD, pa(0.5f)}, M, 0},
        {"mixrat 0 Pa", "mixrat", SFC, {TD, pa(0)}, M, 0},
        {"mixrat 16.9 mb", "mixrat", SFC, {TD, pa(1690)}, M, 0},
        {"mixrat 17.2 mb", "mixrat", SFC, {TD, pa(1720)}, 0, 0},
        {"mixrat 100 mb", "mixrat", SFC, {TD, pa(10000)}, 622 * e15 / (100 - e15), 0.2f},
        {"mixrat at 1 Pa isobaric", "mixrat", mb(-1), {TD}, M, 0},
        {"mixrat T RH 23 mb", "mixrat", SFC, {T, {100, "%", VAR_RH}, pa(2300)}, M, 0},
        {"mixrat T RH 24 mb", "mixrat", SFC, {T, {100, "%", VAR_RH}, pa(2400)}, 0, 0},
        {"shum 0.5 Pa", "shum", SFC, {TD, pa(0.5f)}, M, 0},
        {"shum 0 Pa", "shum", SFC, {TD, pa(0)}, M, 0},
        {"shum 16.9 mb", "shum", SFC, {TD, pa(1690)}, M, 0},
        {"shum 17.2 mb", "shum", SFC, {TD, pa(1720)}, 0, 0},
        {"shum 100 mb", "shum", SFC, {TD, pa(10000)}, 622 * e15 / 100, 0.2f},
        {"shum T RH 23 mb", "shum", SFC, {T, {100, "%", VAR_RH}, pa(2300)}, M, 0},
        {"shum T RH 100 mb", "shum", SFC, {T, {100, "%", VAR_RH}, pa(10000)}, 622 * e20 / 100, 0.2f},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(run(c.text, c.lev, c.args), 1) << c.what << ": " << all_messages();
        for (int i = 0; i < 9; ++i) {
            const float got = out.at(i);
            if (c.expected == M)
                EXPECT_EQ(got, M) << c.what << " at " << i;
            else if (c.expected == 0)
                EXPECT_TRUE(std::isfinite(got) && got > 0) << c.what << ": " << got;
            else
                EXPECT_NEAR(got, c.expected, c.tol) << c.what;
        }
    }
}

TEST_F(GridThermo, InputsConvertedInPlace)
{
    // A dewpoint grid is converted to K; a relative humidity is not.
    ASSERT_EQ(run("thetae", SFC, {{20, "C", VAR_T}, {15, "C", VAR_DEWP}}), 1);
    EXPECT_STREQ(inputs[0]->r.units, "K");
    EXPECT_FLOAT_EQ(inputs[0]->at(0), 293.15f);
    EXPECT_STREQ(inputs[1]->r.units, "K");
    EXPECT_FLOAT_EQ(inputs[1]->at(0), 288.15f);
    EXPECT_STREQ(out.r.units, "K");

    ASSERT_EQ(run("thetae", SFC, {{20, "C", VAR_T}, {60, "%", VAR_RH}}), 1);
    EXPECT_STREQ(inputs[1]->r.units, "%");
    EXPECT_EQ(inputs[1]->at(0), 60.0f);

    // On an isobaric output the pressure argument is neither read nor
    // converted.
    ASSERT_EQ(run("theta", mb(500), {{300, "K", VAR_T}, {85000, "Pa", VAR_PRES}}), 1);
    EXPECT_STREQ(inputs[1]->r.units, "Pa");

    ASSERT_EQ(run("wchill", SFC, {{14, "F", VAR_T}, {20, "knots", VAR_SPD}}), 1);
    EXPECT_STREQ(inputs[0]->r.units, "K");
    EXPECT_STREQ(inputs[1]->r.units, "m/s");
    EXPECT_NEAR(inputs[1]->at(0), 10.29f, 0.01f);

    ASSERT_EQ(run("show", SFC, {{20, "C", VAR_T}, {60, "%", VAR_RH}, {-10, "C", VAR_T}}), 1);
    EXPECT_STREQ(out.r.units, "dC");
    EXPECT_STREQ(inputs[2]->r.units, "K");
}

TEST_F(GridThermo, Showalter)
{
    // A dry parcel: its condensation level lies above 500 mb, so it rises
    // along the dry adiabat all the way.
    const float t850 = 300, td850 = 230, t500 = 260;
    ASSERT_LT(lcl_pres(t850, td850, 850), 500);
    ASSERT_EQ(run("show", SFC, {{t850, "K", VAR_T}, {td850, "K", VAR_DEWP}, {t500, "K", VAR_T}}), 1);
    EXPECT_NEAR(out.at(CENTRE), t500 - temp_on_dryad(pot_temp(t850, 850), 500), 1e-3f);

    // A moist parcel: dry to its condensation level, then moist to 500 mb.
    const float td = dew_temp(t850, 80);
    const float pl = lcl_pres(t850, td, 850);
    ASSERT_GT(pl, 500);
    const float tp = temp_on_satad(thetae_on_satad(lcl_temp(t850, 850, pl), pl), 500);
    ASSERT_EQ(run("show", SFC, {{t850, "K", VAR_T}, {80, "%", VAR_RH}, {t500, "K", VAR_T, 6}}), 1);
    EXPECT_NEAR(out.at(CENTRE), t500 - tp, 1e-3f);
    EXPECT_EQ(out.at(6), M);
}

}  // namespace
}  // namespace gridcalc_test
