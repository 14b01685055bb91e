// The thermodynamic functions and the model sounding take their inputs in
// the units their files give.  netCDF files made at test time from the
// shared GFS file (grd_units_files.h) carry the relative humidity in "%",
// "percent" and "1" (a fraction, as CF writes it) and the temperature in
// "K" and "degC"; every function is run on each, and each result equals
// the formulas computed by numpy on the SI inputs (K, a fraction, Pa) of
// the same fields, in the unit the result's label names.  Before, a
// fraction was taken as percent (clipped to 2 %): thetae of 251-320 K
// where the humidity in % gives 252-361 K, and "unit FIELD %" refused the
// field ("Unable to convert units: - to %").
// A specific humidity in the place of the relative humidity (the 2 m
// fields of the same file, the GFS file's own GRIB field) is refused by
// every function, by "unit ... %" and by the model sounding, whatever its
// unit says of it: kg/kg, g/kg, or "1" with the standard name
// specific_humidity.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "grd_files_fixture.h"
#include "grd_units_files.h"
#include "../satellite/run_command.h"
#include "../support/peer_tool.h"
#include "core/calc.h"
#include "gridcalc/grd_intern.h"
#include "upperair/ua_tool.h"

using namespace gridcalc_test;

namespace {

int calc(std::vector<std::string> w)
{
    std::vector<char *> argv;
    for (std::string &s : w) argv.push_back(s.data());
    return GRD_math_command(static_cast<int>(argv.size()), argv.data());
}

constexpr int kNx = 144, kNy = 73;

// The formulas of the thermodynamic functions on float inputs with double
// intermediates, vectorised with numpy.  Arguments: a netCDF file with t in
// K and rh a fraction, and a pressure level in Pa; prints one line a
// function, its name and its values in the file's point order (the
// northern row first, as the grid reader's), in K, g/kg, mb and, for the
// Showalter index (at 85000 Pa only, with t at 50000 Pa), a difference of
// temperatures.
const char kScript[] = R"(import subprocess, sys
import numpy as np

f32, f64 = np.float32, np.float64
M = -9999.0
LN10 = 2.302585092994046


def field(path, var, pa):
    out = subprocess.run(["cdo", "-s", "outputf,%.9g,1", "-sellevel," + str(pa), "-selvar," + var, path],
                         capture_output=True, text=True, check=True).stdout.split()
    return np.array([float(v) for v in out], dtype=f64).astype(f32)


def pow10(x):
    return np.exp(x * LN10)


# Saturation vapour pressure (Goff-Gratch), hPa.
def vapor_pr(t):
    x = t.astype(f64)
    with np.errstate(all="ignore"):
        l = (23.832241 - 5.02808 * np.log10(x) - 1.3816e-7 * pow10(11.344 - 0.0303998 * x)
             + 8.132801e-3 * pow10(3.49149 - 1302.8844 / x) - 2949.076 / x)
        e = pow10(l)
    return np.where(x < 0, M, np.where(x < 100, 0.0, e)).astype(f32)


def inverse_vapor(e):
    with np.errstate(all="ignore"):
        d = e ** 0.0915 - 1.2035
        return pow10(0.0498646455 * np.log10(e) + 2.4082965) - 7.08475 + 38.9114 * d * d


def temp_vapor_pr(e):
    e = e.astype(f64)
    return np.where(e <= 0, 0.0, inverse_vapor(np.where(e <= 0, 1.0, e))).astype(f32)


def temp_on_mixrat(w, pr):
    w, pr = w.astype(f64), np.broadcast_to(pr, w.shape).astype(f64)
    ok = (w > 0) & (pr > 0)
    return np.where(ok, inverse_vapor(np.where(ok, w * pr / (622 + w), 1.0)), 0.0).astype(f32)


def humidity_vapor(h):
    return np.where(h <= 100, h.astype(f64), vapor_pr(h).astype(f64))


def mix_ratio(t, pr):
    pr = np.broadcast_to(pr, t.shape).astype(f64)
    e = humidity_vapor(t)
    with np.errstate(all="ignore"):
        w = 622 * e / (pr - e)
    return np.where(e >= pr, M, w).astype(f32)


def spec_hum(t, pr):
    return (622 * humidity_vapor(t) / np.broadcast_to(pr, t.shape).astype(f64)).astype(f32)


def dew_temp(t, rh):
    r = np.clip(rh.astype(f64), 2.0, 100.0)
    return temp_vapor_pr((vapor_pr(t).astype(f64) * r / 100).astype(f32))


def exner_inv(pr):
    return (1000.0 / np.asarray(pr, dtype=f64)) ** 0.286


def pot_temp(t, pr):
    return (t.astype(f64) * exner_inv(pr)).astype(f32)


def temp_on_dryad(pot, pr):
    return (pot.astype(f64) * (np.asarray(pr, dtype=f64) / 1000.0) ** 0.286).astype(f32)


def virt_temp(t, td, pr):
    w = mix_ratio(td, pr)
    return (t.astype(f64) * (1 + 0.609 * w.astype(f64) / 1000)).astype(f32)


def virt_pot_temp(t, td, pr):
    return (virt_temp(t, td, pr).astype(f64) * exner_inv(pr)).astype(f32)


def thetae_on_satad(t, pr):
    w = mix_ratio(t, pr).astype(f64)
    x = t.astype(f64)
    return (x * exner_inv(pr) / np.exp(-2.6518986 * w / x)).astype(f32)


# The bisection for the temperature on a saturated adiabat.
def temp_on_satad(pot, pr):
    pr = np.broadcast_to(np.asarray(pr, dtype=f32), pot.shape)
    k = exner_inv(pr)
    t = np.full(pot.shape, 253.16, dtype=f32)
    done = np.zeros(pot.shape, dtype=bool)
    step = 120.0
    for _ in range(12):
        w = mix_ratio(t, pr)
        step /= 2
        theta = (t.astype(f64) * k).astype(f32)
        r = pot.astype(f64) * np.exp(-2.6518986 * w.astype(f64) / t.astype(f64)) - theta.astype(f64)
        done |= r * r < 2e-5
        up = (w != M) & (r > 0)
        t = np.where(done, t, np.where(up, t.astype(f64) + step, t.astype(f64) - step).astype(f32))
    return t


# The lifting condensation level: at most 8 corrections.
def lcl_pres(ts, tds, ps):
    ps = np.broadcast_to(np.asarray(ps, dtype=f32), ts.shape)
    w = mix_ratio(tds, ps)
    theta = pot_temp(ts, ps)
    p = ps.copy()
    done = np.zeros(ts.shape, dtype=bool)
    for corrections in range(9):
        d = temp_on_mixrat(w, p).astype(f64) - temp_on_dryad(theta, p).astype(f64)
        done |= (d * d <= 1e-4) | (corrections == 8)
        p = np.where(done, p, (p.astype(f64) * np.exp2(0.02 * d)).astype(f32))
    return p


def lcl_temp(ts, ps, pl):
    return temp_on_dryad(pot_temp(ts, ps), pl)


def eq_pot_temp(t, td, pr):
    pl = lcl_pres(t, td, pr)
    return thetae_on_satad(lcl_temp(t, pr, pl), pl)


def wet_bulb(t, td, pr):
    pl = lcl_pres(t, td, pr)
    return temp_on_satad(thetae_on_satad(lcl_temp(t, pr, pl), pl), pr)


def heat_index(t, td):
    et = vapor_pr(t).astype(f64)
    x = 32 + 9 * (t.astype(f64) - 273.15) / 5
    rh = 100 * vapor_pr(td).astype(f64) / et
    s = 60.8 + 1.2 * (x - 68) + 0.0936 * rh
    x2, x3, r2, r3 = x * x, x * x * x, rh * rh, rh * rh * rh
    h = (16 + 0.185212 * x + 5.37941 * rh - 0.100254 * x * rh + 0.00941695 * x2 + 0.00728898 * r2
         + 0.000345372 * x2 * rh - 0.000814971 * x * r2 + 1.02102e-5 * x2 * r2 - 3.8646e-5 * x3
         + 2.91583e-5 * r3 + 1.42721e-6 * x3 * rh + 1.97483e-7 * x * r3 - 2.18429e-8 * x3 * r2
         + 8.43296e-10 * x2 * r3 - 4.81975e-11 * x3 * r3)
    k = lambda f: 273.15 + 5 * (f - 32) / 9
    return np.where((td > t) | (t < 0) | (td < 0), M, np.where(s < 77, k(s), k(h))).astype(f32)


def showalter(t850, td850, t500):
    pl = lcl_pres(t850, td850, 850)
    tl = lcl_temp(t850, 850, pl)
    dry = temp_on_dryad(pot_temp(t850, 850), 500)
    wet = temp_on_satad(thetae_on_satad(tl, pl), 500)
    tp = np.where(pl < 500, dry, wet)
    return np.where(tp == M, M, t500 - tp).astype(f32)


# SI inputs: t in K, rh a fraction, the level in Pa; the formulas take K,
# percent and hPa.
path, level_pa = sys.argv[1], int(sys.argv[2])
p = f32(level_pa / 100.0)
t = field(path, "t", level_pa)
rh = (field(path, "rh", level_pa).astype(f64) * 100).astype(f32)
td = dew_temp(t, rh)
out = {
    "dewp": td,
    "thetae": eq_pot_temp(t, td, p),
    "mixrat": mix_ratio(td, p),
    "shum": spec_hum(td, p),
    "vapor": vapor_pr(td),
    "vtemp": virt_temp(t, td, p),
    "thetav": virt_pot_temp(t, td, p),
    "wetblb": wet_bulb(t, td, p),
    "heat": heat_index(t, td),
}
if level_pa == 85000:
    out["show"] = showalter(t, td, field(path, "t", 50000))
for name, v in out.items():
    print(name, " ".join("%.9g" % x for x in v))
)";

// The files: the temperature in K or degC, the humidity in %, percent or
// 1; and three whose unit of one input is no unit its formula converts
// from (a humidity in metres or in the GRIB tables' "-", a temperature in
// metres).
struct File {
    const char *name, *t_units, *rh_units;
};
const File kFiles[] = {
    {"K_pct.nc", "K", "%"},        {"K_percent.nc", "K", "percent"},    {"K_1.nc", "K", "1"},
    {"degC_pct.nc", "degC", "%"}, {"degC_percent.nc", "degC", "percent"}, {"degC_1.nc", "degC", "1"},
};
const File kRefused[] = {{"K_m.nc", "K", "m"}, {"K_dash.nc", "K", "-"}, {"m_pct.nc", "m", "%"}};

// The functions, the unit their result is labelled in, and how close to
// numpy each is.  The humidity in % and the temperature in degC come back
// to the SI file's percent and kelvin within a unit of the last place of a
// float (numpy's and the file's K and 1 agree exactly); the search along a
// saturated adiabat (wetblb, show) stops when its residual falls below
// 0.0045 K, so such a last-place change may end it one halving of its
// step (0.03 K) apart.
struct Func {
    const char *name, *units;
    double tol;
};
const Func kFuncs[] = {
    {"dewp", "K", 1e-3},  {"thetae", "K", 1e-3}, {"mixrat", "gm/kg", 1e-4}, {"shum", "gm/kg", 1e-4},
    {"vapor", "mb", 1e-4}, {"vtemp", "K", 1e-3},  {"thetav", "K", 1e-3},      {"wetblb", "K", 0.05},
    {"heat", "K", 1e-3},  {"show", "dC", 0.05},
};

struct Shared {
    std::string dir;   // the folder of the files, "" until they are made
    std::string failed;
    std::map<std::string, std::vector<float>> ref[2];   // numpy's, at 850 and 500 mb
};
Shared shared;

class UnitsThermo : public GridFileTest {
protected:
    static void TearDownTestSuite()
    {
        if (!shared.dir.empty()) {
            std::error_code ec;
            fs::remove_all(shared.dir, ec);
        }
        shared = Shared();
    }
    void SetUp() override
    {
        GridFileTest::SetUp();
        for (const char *tool : {"grib_copy", "cdo"})
            if (!peer::tool(tool)) GTEST_SKIP() << tool << " not installed";
        if (!peer::python_module("numpy")) GTEST_SKIP() << "numpy not installed";
        if (!fs::exists(units_files::gfs_file())) GTEST_SKIP() << "shared GFS file absent: " << units_files::gfs_file();
        RES_put("file_path", ZEV_ETC_DIR);   // units.lup and the variable list
        FLAG_set(FLAG_FILE_PARAM, 1);
        if (shared.dir.empty() && shared.failed.empty()) make_files();
        ASSERT_EQ(shared.failed, "");
        RES_put("grid_path", shared.dir.c_str());
    }
    // The files once for the suite, and numpy's values of the SI file.
    static void make_files()
    {
        char tmpl[] = "/tmp/zev_units_thermo_XXXXXX";
        if (!mkdtemp(tmpl)) {
            shared.failed = "mkdtemp";
            return;
        }
        shared.dir = tmpl;
        const fs::path d = shared.dir;
        using units_files::with_units;
        const std::string c = "t=t-273.15", f = "rh=rh/100";
        for (const std::string &why :
             {units_files::make_base(d, "K_pct.nc"), with_units(d, "K_pct.nc", "K_percent.nc", "rh", "", "percent"),
              with_units(d, "K_pct.nc", "K_1.nc", "rh", f, "1"),
              with_units(d, "K_pct.nc", "degC_pct.nc", "t", c, "degC"),
              with_units(d, "K_percent.nc", "degC_percent.nc", "t", c, "degC"),
              with_units(d, "K_1.nc", "degC_1.nc", "t", c, "degC"), with_units(d, "K_pct.nc", "K_m.nc", "rh", "", "m"),
              with_units(d, "K_pct.nc", "K_dash.nc", "rh", "", "-"),
              with_units(d, "K_pct.nc", "m_pct.nc", "t", "", "m"),
              // The 2 m specific humidity named rh: as cdo writes it ("kg
              // kg**-1", standard name specific_humidity), in g/kg, and in
              // the unit CF gives the standard name ("1") or a percent of
              // it; the 2 m relative humidity in %, percent and 1 (standard
              // name relative_humidity); the isobaric rh in "kg kg**-1"
              // (values of a specific humidity's size).
              units_files::make_surface(d, "2sh", "q_kgkg.nc"), units_files::make_surface(d, "2r", "rh_pct.nc"),
              with_units(d, "q_kgkg.nc", "q_gkg.nc", "rh", "rh=rh*1000", "g/kg"),
              with_units(d, "q_kgkg.nc", "q_1.nc", "rh", "", "1"),
              with_units(d, "q_kgkg.nc", "q_pct.nc", "rh", "rh=rh*100", "%"),
              with_units(d, "rh_pct.nc", "rh_percent.nc", "rh", "", "percent"),
              with_units(d, "rh_pct.nc", "rh_1.nc", "rh", "rh=rh/100", "1"),
              with_units(d, "K_pct.nc", "K_kgkg.nc", "rh", "rh=rh/10000", "kg kg**-1")})
            if (!why.empty()) {
                shared.failed = why;
                return;
            }
        std::ofstream(d / "thermo_ref.py") << kScript;
        for (int l = 0; l < 2; ++l) {
            const Outcome o = run(std::string(peer::kPython) + " '" + (d / "thermo_ref.py").string() + "' '" +
                                  (d / "K_1.nc").string() + "' " + (l == 0 ? "85000" : "50000") + " 2>/dev/null");
            std::istringstream in(o.output);
            std::string line;
            while (std::getline(in, line)) {
                std::istringstream words(line);
                std::string name;
                words >> name;
                std::vector<float> &v = shared.ref[l][name];
                float x;
                while (words >> x) v.push_back(x);
            }
            if (o.status != 0 || shared.ref[l]["dewp"].size() != static_cast<size_t>(kNx * kNy)) {
                shared.failed = "the numpy reference: " + o.output;
                return;
            }
        }
    }
    // The record the calculator wrote.
    bool written(const std::string &name, Grid &g) const
    {
        GRD_info info{};
        int type = 0;
        return GRD_read_file((path(name) + "#0").c_str(), &g.r, &info, &type) == 1 && g.r.grid;
    }
    // The command of function `f` on file `file` at level `lev`, written
    // to `out` in the test's folder.
    std::vector<std::string> command(const Func &f, const std::string &file, int lev, const std::string &out) const
    {
        const std::string at = file + "+120:" + std::to_string(lev) + ":";
        std::vector<std::string> cmd = {f.name, at + "t", at + "rh"};
        if (std::string(f.name) == "show") cmd.push_back(file + "+120:500:t");
        cmd.insert(cmd.end(), {"=", path(out)});
        return cmd;
    }
    // The 2 m field `var` of `file` (the GFS file as it is for "gfs").
    static std::string at2m(const std::string &file, const char *var)
    {
        return (file == "gfs" ? units_files::gfs_file() : file) + "+120:2m_ag:" + var;
    }
    // The model sounding at 40N 100W from `file`: 1, or 0 after a
    // message; `said` gets the messages.
    static int sounding(const std::string &file, std::vector<UPA_level> &sm, int *num, std::string *said)
    {
        UPA_tool_reset();
        int type = 0;
        const int fd = GRD_open((fs::path(shared.dir) / file).c_str(), 0, &type);
        if (fd < 0) return 0;
        GRD_info info;
        GRD_getinfo(fd, &info);
        sm.assign(22, UPA_level{});
        float sfcp = 0;
        messages().clear();
        const int r = GRD_get_sound(fd, 40, -100, sm.data(), num, &sfcp);
        GRD_close(fd);
        *said = all_messages();
        return r;
    }
};

// The specific humidities: the GFS file's own (GRIB, kg/kg), and the
// netCDF files whose rh holds it.  `units` is the unit the record gives.
const struct {
    const char *file, *var, *units;
} kMassRatios[] = {
    {"gfs", "spfh", "kg/kg"}, {"q_kgkg.nc", "rh", "kg/kg"},      {"q_gkg.nc", "rh", "g/kg"},
    {"q_1.nc", "rh", "kg/kg"}, {"q_pct.nc", "rh", "0.01 kg/kg"},
};

}  // namespace

// Each function on each file equals numpy's on the SI inputs, labelled in
// the unit it computed, at 850 and 500 mb (the Showalter index at 850 mb
// only).  The largest difference of each function and input unit is
// printed.
TEST_F(UnitsThermo, EveryFunctionInEveryUnitEqualsNumpy)
{
    for (const Func &f : kFuncs) {
        std::string line = std::string(f.name) + " (" + f.units + "), largest |difference| from numpy:";
        for (const File &file : kFiles) {
            double worst = 0;
            for (int l = 0; l < 2; ++l) {
                const int lev = l == 0 ? 850 : 500;
                if (std::string(f.name) == "show" && lev != 850) continue;
                SCOPED_TRACE(std::string(f.name) + " " + file.name + " " + std::to_string(lev));
                messages().clear();
                ASSERT_EQ(calc(command(f, file.name, lev, "o.grd")), 1) << all_messages();
                Grid g;
                ASSERT_TRUE(written("o.grd", g)) << all_messages();
                EXPECT_STREQ(g.r.units, f.units);
                const std::vector<float> &ref = shared.ref[l][f.name];
                ASSERT_EQ(ref.size(), static_cast<size_t>(kNx * kNy));
                ASSERT_EQ(g.r.domain.nx * g.r.domain.ny, kNx * kNy);
                int off = 0;
                for (int i = 0; i < kNx * kNy; ++i) {
                    const double d = std::fabs(static_cast<double>(g.at(i)) - ref[i]);
                    worst = std::max(worst, d);
                    if (d > f.tol && off++ < 3) ADD_FAILURE() << "point " << i << ": " << g.at(i) << " numpy " << ref[i];
                }
            }
            char part[80];
            std::snprintf(part, sizeof part, " %s,%s %.3g", file.t_units, file.rh_units, worst);
            line += part;
        }
        std::printf("%s\n", line.c_str());
    }
}

// "unit FIELD %" of the fraction gives percent: its values times 100, as
// the file in % holds them; the record says "1", what its file said.
// Back to "1", the fraction again.
TEST_F(UnitsThermo, UnitOfAFractionToPercent)
{
    Grid frac, pct, conv, back;
    const std::string where = "+120:850:rh";
    ASSERT_EQ(calc({"copy", "K_1.nc" + where, "=", path("f.grd")}), 1) << all_messages();
    ASSERT_TRUE(written("f.grd", frac));
    EXPECT_STREQ(frac.r.units, "1");
    EXPECT_NE(std::string(frac.r.info).find("(1)"), std::string::npos) << frac.r.info;
    ASSERT_EQ(calc({"copy", "K_pct.nc" + where, "=", path("p.grd")}), 1) << all_messages();
    ASSERT_TRUE(written("p.grd", pct));
    messages().clear();
    ASSERT_EQ(calc({"unit", "K_1.nc" + where, "%", "=", path("c.grd")}), 1) << all_messages();
    EXPECT_EQ(all_messages().find("Unable"), std::string::npos) << all_messages();
    ASSERT_TRUE(written("c.grd", conv));
    EXPECT_STREQ(conv.r.units, "%");
    ASSERT_EQ(calc({"unit", path("c.grd"), "1", "=", path("b.grd")}), 1) << all_messages();
    ASSERT_TRUE(written("b.grd", back));
    EXPECT_STREQ(back.r.units, "1");
    for (int i = 0; i < kNx * kNy; ++i) {
        ASSERT_NEAR(conv.at(i), pct.at(i), 1e-5 * std::max(1.0f, pct.at(i))) << "point " << i;
        ASSERT_NEAR(back.at(i), frac.at(i), 1e-6) << "point " << i;
    }
    // A request's units convert the same way.
    Grid req;
    ASSERT_EQ(calc({"copy", "K_1.nc" + where + ":%", "=", path("r.grd")}), 1) << all_messages();
    ASSERT_TRUE(written("r.grd", req));
    EXPECT_STREQ(req.r.units, "%");
    for (int i = 0; i < kNx * kNy; ++i) ASSERT_EQ(req.at(i), conv.at(i)) << "point " << i;
}

// An input whose unit converts to none its formula takes is refused by
// every function with a message naming the unit, and nothing is written:
// a humidity in metres or in the GRIB tables' "-" (no unit a fraction
// converts from), a temperature in metres.  "unit" refuses them alike.
TEST_F(UnitsThermo, UnitsThatDoNotConvertAreRefused)
{
    const struct {
        const char *file, *said;
    } cases[] = {
        {"K_m.nc", "a2 in m cannot be converted to %"},
        {"K_dash.nc", "a2 in - cannot be converted to %"},
        {"m_pct.nc", "a1 in m cannot be converted to K"},
    };
    for (const auto &c : cases)
        for (const Func &f : kFuncs) {
            SCOPED_TRACE(std::string(f.name) + " " + c.file);
            messages().clear();
            const std::string out = std::string("x_") + f.name + ".grd";
            EXPECT_EQ(calc(command(f, c.file, 850, out)), 0);
            EXPECT_NE(all_messages().find(std::string("GRD_math: ") + f.name + ": " + c.said), std::string::npos)
                << all_messages();
            EXPECT_FALSE(fs::exists(path(out)));
        }
    for (const char *file : {"K_m.nc", "K_dash.nc"}) {
        messages().clear();
        EXPECT_EQ(calc({"unit", std::string(file) + "+120:850:rh", "%", "=", path("u.grd")}), 0);
        EXPECT_NE(all_messages().find("Unable to convert units: "), std::string::npos) << all_messages();
        EXPECT_FALSE(fs::exists(path("u.grd")));
    }
}

// The model sounding's dew point from the humidity in each unit: at 850 mb
// of 40N 100W (a grid node) it is numpy's dewp there, in Celsius, from
// every file.  Before, the fraction gave a dew point of the 2 % floor.
TEST_F(UnitsThermo, ModelSoundingDewPointInEveryUnit)
{
    FLAG_set(FLAG_FCST_TIME, 120);
    const int node = 20 * kNx + 104;   // 40N 260E
    const float td_ref = shared.ref[0]["dewp"][node] - 273.15f;
    for (const File &file : kFiles) {
        SCOPED_TRACE(file.name);
        UPA_tool_reset();
        int type = 0;
        const int fd = GRD_open((fs::path(shared.dir) / file.name).c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        GRD_info info;
        GRD_getinfo(fd, &info);
        std::vector<UPA_level> sm(22);
        int num = 0;
        float sfcp = 0;
        messages().clear();
        const int r = GRD_get_sound(fd, 40, -100, sm.data(), &num, &sfcp);
        GRD_close(fd);
        ASSERT_EQ(r, 1) << all_messages();
        int k850 = -1;
        for (int k = 0; k < num; ++k)
            if (sm[k].p == 850) k850 = k;
        ASSERT_GE(k850, 0);
        EXPECT_NEAR(sm[k850].td, td_ref, 2e-3);
        if (std::string(file.rh_units) == "1")
            std::printf("%s: 850 mb dew point %.2f C (numpy %.2f C; the fraction taken as percent, clipped to "
                        "2 %%: %.2f C)\n",
                        file.name, sm[k850].td, td_ref, dew_temp(sm[k850].t + 273.15f, 2) - 273.15f);
    }
}

// Every function that takes a relative humidity refuses each specific
// humidity with a message naming its unit, and writes nothing; "unit ...
// %", "unit ... percent" and a request in "%" refuse it alike.  Before,
// udunits2 took kg/kg for a plain number and the functions a hundred
// times it for percent.  To other units it converts as before (kg/kg to
// g/kg by 1000, to "1" as it is): each file's q in g/kg equals the GFS
// file's.
TEST_F(UnitsThermo, MassRatioIsRefusedWhereARelativeHumidityIsWanted)
{
    Grid ref;
    ASSERT_EQ(calc({"unit", at2m("gfs", "spfh"), "g/kg", "=", path("ref.grd")}), 1) << all_messages();
    ASSERT_TRUE(written("ref.grd", ref));
    for (const auto &q : kMassRatios) {
        const std::string t = at2m(q.file, "t"), h = at2m(q.file, q.var);
        const std::string said = std::string("GRD_units: A mass ratio is no relative humidity: ") + q.units +
                                 " is not converted to ";
        for (const Func &f : kFuncs) {
            SCOPED_TRACE(std::string(f.name) + " " + q.file);
            messages().clear();
            std::vector<std::string> cmd = {f.name, t, h};
            if (std::string(f.name) == "show") cmd.push_back(t);
            cmd.insert(cmd.end(), {"=", path("x.grd")});
            EXPECT_EQ(calc(cmd), 0);
            EXPECT_NE(all_messages().find(said + "%"), std::string::npos) << all_messages();
            EXPECT_NE(all_messages().find(std::string("GRD_math: ") + f.name + ": a2 in " + q.units +
                                          " cannot be converted to %: nothing is computed"),
                      std::string::npos)
                << all_messages();
            EXPECT_FALSE(fs::exists(path("x.grd")));
        }
        for (const char *pct : {"%", "percent"}) {
            SCOPED_TRACE(std::string("unit ") + q.file + " " + pct);
            messages().clear();
            EXPECT_EQ(calc({"unit", h, pct, "=", path("u.grd")}), 0);
            EXPECT_NE(all_messages().find(said + pct), std::string::npos) << all_messages();
            EXPECT_FALSE(fs::exists(path("u.grd")));
        }
        SCOPED_TRACE(q.file);
        messages().clear();
        EXPECT_EQ(calc({"copy", h + ":%", "=", path("r.grd")}), 0);
        EXPECT_NE(all_messages().find(said + "%"), std::string::npos) << all_messages();
        EXPECT_FALSE(fs::exists(path("r.grd")));
        Grid gkg, one;
        ASSERT_EQ(calc({"unit", h, "g/kg", "=", path("g.grd")}), 1) << all_messages();
        ASSERT_TRUE(written("g.grd", gkg));
        ASSERT_EQ(calc({"unit", h, "1", "=", path("o.grd")}), 1) << all_messages();
        ASSERT_TRUE(written("o.grd", one));
        for (int i = 0; i < kNx * kNy; ++i) {
            ASSERT_NEAR(gkg.at(i), ref.at(i), 1e-5 * std::max(1.0f, ref.at(i))) << "point " << i;
            ASSERT_NEAR(one.at(i), ref.at(i) / 1000, 1e-8) << "point " << i;
        }
        fs::remove(path("g.grd"));
        fs::remove(path("o.grd"));
    }
    // What the dew point was when kg/kg went to "%" as a plain number.
    Grid t;
    ASSERT_EQ(calc({"copy", at2m("gfs", "t"), "=", path("t.grd")}), 1) << all_messages();
    ASSERT_TRUE(written("t.grd", t));
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < kNx * kNy; ++i) {
        const float td = dew_temp(t.at(i), ref.at(i) / 10);   // g/kg to kg/kg, times 100
        lo = std::min(lo, td);
        hi = std::max(hi, td);
    }
    std::printf("dewp of the 2 m temperature and specific humidity, q taken as a fraction: %.2f..%.2f K; "
                "now refused\n", lo, hi);
}

// A field whose standard name says specific_humidity and whose unit is
// "1" is read in kg/kg, and stays so where it goes: copied into a grid
// file of the package and read back it is still refused as a humidity.
TEST_F(UnitsThermo, StandardNameOfAMassRatioIsKeptInItsUnit)
{
    Grid g;
    ASSERT_EQ(calc({"copy", at2m("q_1.nc", "rh"), "=", path("c.grd")}), 1) << all_messages();
    ASSERT_TRUE(written("c.grd", g));
    EXPECT_STREQ(g.r.units, "kg/kg");
    EXPECT_NE(std::string(g.r.info).find("(kg/kg)"), std::string::npos) << g.r.info;
    messages().clear();
    EXPECT_EQ(calc({"dewp", at2m("q_1.nc", "t"), path("c.grd"), "=", path("x.grd")}), 0);
    EXPECT_NE(all_messages().find("GRD_units: A mass ratio is no relative humidity: kg/kg is not converted to %"),
              std::string::npos)
        << all_messages();
    EXPECT_FALSE(fs::exists(path("x.grd")));
}

// A 2 m relative humidity in %, percent and 1 (standard name
// relative_humidity, as cdo writes it) is taken as before: the dew point,
// equivalent potential temperature and mixing ratio of the three agree,
// and "unit" of the fraction to % gives the file's percent.
TEST_F(UnitsThermo, SurfaceRelativeHumidityInPercentPercentAndOneIsTaken)
{
    for (const char *f : {"dewp", "thetae", "mixrat"}) {
        Grid g[3];
        const char *files[] = {"rh_pct.nc", "rh_percent.nc", "rh_1.nc"};
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::string(f) + " " + files[k]);
            messages().clear();
            ASSERT_EQ(calc({f, at2m(files[k], "t"), at2m(files[k], "rh"), "=", path("o.grd")}), 1) << all_messages();
            ASSERT_TRUE(written("o.grd", g[k]));
            fs::remove(path("o.grd"));
        }
        int present = 0;
        for (int i = 0; i < kNx * kNy; ++i) {
            present += g[0].at(i) != MISSING_F;
            ASSERT_EQ(g[1].at(i), g[0].at(i)) << f << " point " << i;
            ASSERT_NEAR(g[2].at(i), g[0].at(i), 1e-3) << f << " point " << i;
        }
        EXPECT_GT(present, kNx * kNy / 2) << f;
    }
    Grid pct, conv;
    ASSERT_EQ(calc({"copy", at2m("rh_pct.nc", "rh"), "=", path("p.grd")}), 1) << all_messages();
    ASSERT_TRUE(written("p.grd", pct));
    ASSERT_EQ(calc({"unit", at2m("rh_1.nc", "rh"), "%", "=", path("c.grd")}), 1) << all_messages();
    ASSERT_TRUE(written("c.grd", conv));
    EXPECT_STREQ(conv.r.units, "%");
    for (int i = 0; i < kNx * kNy; ++i)
        ASSERT_NEAR(conv.at(i), pct.at(i), 1e-5 * std::max(1.0f, pct.at(i))) << "point " << i;
}

// The model sounding leaves out a "relative humidity" in kg/kg with a
// message: no dew point at any level, where it took the values for
// percent; the temperatures are those of the file whose humidity is in %.
TEST_F(UnitsThermo, ModelSoundingLeavesOutAMassRatio)
{
    FLAG_set(FLAG_FCST_TIME, 120);
    std::vector<UPA_level> sm[2];
    int num[2] = {0, 0};
    const char *files[] = {"K_pct.nc", "K_kgkg.nc"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(files[k]);
        std::string said;
        ASSERT_EQ(sounding(files[k], sm[k], &num[k], &said), 1) << said;
        EXPECT_EQ(said.find("GRD_get_sound: Relative humidity in kg/kg is not used") != std::string::npos, k == 1)
            << said;
    }
    ASSERT_EQ(num[0], num[1]);
    int with_td = 0;
    for (int i = 0; i < num[0]; ++i) {
        EXPECT_EQ(sm[1][i].p, sm[0][i].p);
        EXPECT_EQ(sm[1][i].t, sm[0][i].t);
        EXPECT_EQ(sm[1][i].td, MISSING_F) << sm[1][i].p << " mb";
        with_td += sm[0][i].td != MISSING_F;
    }
    EXPECT_EQ(with_td, 3);   // 850, 700 and 500 mb
}
