// Functions that combine fields of one kind, and the model sounding, take
// every field in the unit its file gives.  netCDF files made at test time
// from the shared GFS file (grd_units_files.h) carry the temperature in K,
// degC, deg_C and fahrenheit, the height in gpm, m, km and dam and the
// winds in m s**-1 and knots; sums, differences, averages and extremes of
// two fields in different units equal numpy's on the SI values taken into
// the first field's unit (before, the second field's values were used as
// if in the first's: 850 mb T in degC minus 500 mb T in K gave -280..-239
// "(C)"), a pair that does not convert is refused naming both units, and
// fields of no known unit are taken as they stand, as always.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "grd_files_fixture.h"
#include "grd_units_files.h"
#include "../satellite/run_command.h"
#include "../support/peer_tool.h"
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

constexpr int kNx = 144, kNy = 73, kPoints = kNx * kNy;

// One field of a case: the variable (t, z, u, v), its level (mb) and the
// unit of the file it is read from ("" a file that gives none).
struct Arg {
    std::string var;
    int level;
    std::string unit;
};

// The file that holds `a.var` in `a.unit`.
std::string file_of(const Arg &a)
{
    static const std::map<std::string, std::string> files = {
        {"t K", "K.nc"},        {"t degC", "C.nc"},        {"t deg_C", "dC.nc"},    {"t fahrenheit", "F.nc"},
        {"t ", "bare.nc"},      {"z gpm", "K.nc"},         {"z m", "m.nc"},         {"z km", "km.nc"},
        {"z dam", "dam.nc"},    {"u m s**-1", "K.nc"},     {"v m s**-1", "K.nc"},   {"u knots", "kt.nc"},
        {"v knots", "kt.nc"},   {"t m", "tm.nc"}};
    return files.at(a.var + " " + a.unit);
}

std::string request(const Arg &a)
{
    return file_of(a) + "+120:" + std::to_string(a.level) + ":" + (a.var == "z" ? "hgt" : a.var);
}

// numpy on the SI fields of K.nc (t in K, z in gpm, u and v in m/s): each
// line of the case file read on standard input, "id op unit var level ..."
// for two or three fields, gives "id scale values": the values of the
// operation on the fields taken into the first field's unit, in the file's
// point order (the northern row first, as the grid reader's), and the
// largest magnitude of those fields and of the result.  A field of no unit
// (unit "-") is taken in its file's values and nothing is converted; "ms"
// is m s**-1.
const char kScript[] = R"(import subprocess, sys
import numpy as np

f32, f64 = np.float32, np.float64
path = sys.argv[1]


seen = {}


def field(var, level):
    if (var, level) in seen:
        return seen[(var, level)]
    out = subprocess.run(["cdo", "-s", "outputf,%.9g,1", "-sellevel," + str(level * 100), "-selvar," + var, path],
                         capture_output=True, text=True, check=True).stdout.split()
    seen[(var, level)] = np.array([float(v) for v in out], dtype=f64).astype(f32).astype(f64)
    return seen[(var, level)]


# SI value to a unit, as the files were made from it.
TO = {"K": lambda x: x, "degC": lambda x: x - 273.15, "gpm": lambda x: x, "m": lambda x: x,
      "km": lambda x: x / 1000, "ms": lambda x: x, "knots": lambda x: x * 1.9438444924406,
      "-": lambda x: x}
OPS = {"sub": lambda a: a[0] - a[1], "thick": lambda a: a[0] - a[1], "add": lambda a: a[0] + a[1],
       "avg": lambda a: sum(a) / len(a), "max": lambda a: np.maximum.reduce(a), "min": lambda a: np.minimum.reduce(a)}

for line in sys.stdin:
    w = line.split()
    if not w:
        continue
    ident, op, args = w[0], w[1], [w[k:k + 3] for k in range(2, len(w), 3)]
    bare = any(u == "-" for u, _, _ in args)
    first = args[0][0]
    vals = []
    for unit, var, level in args:
        si = field(var, int(level))
        vals.append(TO[unit](si).astype(f32).astype(f64) if bare else TO[first](si))
    r = OPS[op](vals)
    scale = max([np.abs(v).max() for v in vals] + [np.abs(r).max()])
    print(ident, "%.9g" % scale, " ".join("%.9g" % x for x in r))
)";

struct Case {
    std::string op;
    std::vector<Arg> args;
};

// Every order of two fields in the units of one kind, for each operation.
std::vector<Case> cases()
{
    std::vector<Case> out;
    const std::vector<std::string> temps = {"K", "degC"}, heights = {"gpm", "m", "km"}, winds = {"m s**-1", "knots"};
    for (const char *op : {"sub", "add", "avg", "max", "min"}) {
        for (const std::string &a : temps)
            for (const std::string &b : temps) out.push_back({op, {{"t", 850, a}, {"t", 500, b}}});
        for (const std::string &a : winds)
            for (const std::string &b : winds) out.push_back({op, {{"u", 850, a}, {"v", 850, b}}});
    }
    for (const std::string &a : heights)
        for (const std::string &b : heights) out.push_back({"thick", {{"z", 500, a}, {"z", 850, b}}});
    // One temperature given twice, in degC and in K; three fields.
    out.push_back({"avg", {{"t", 850, "degC"}, {"t", 850, "K"}}});
    out.push_back({"avg", {{"t", 850, "degC"}, {"t", 700, "K"}, {"t", 500, "degC"}}});
    out.push_back({"max", {{"u", 850, "knots"}, {"v", 850, "m s**-1"}, {"u", 500, "m s**-1"}}});
    // Fields of no known unit beside ones in K and degC: as they stand.
    out.push_back({"sub", {{"t", 850, ""}, {"t", 500, "K"}}});
    out.push_back({"sub", {{"t", 850, "degC"}, {"t", 500, ""}}});
    out.push_back({"add", {{"t", 850, ""}, {"t", 500, "degC"}}});
    return out;
}

struct Shared {
    std::string dir;
    std::string failed;
    std::vector<Case> cases;
    std::vector<double> scale;
    std::vector<std::vector<float>> ref;
};
Shared shared;

class UnitsCombine : public GridFileTest {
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
        UNIT_reset();
        if (shared.dir.empty() && shared.failed.empty()) make_files();
        ASSERT_EQ(shared.failed, "");
        RES_put("grid_path", shared.dir.c_str());
    }
    static void make_files()
    {
        char tmpl[] = "/tmp/zev_units_combine_XXXXXX";
        if (!mkdtemp(tmpl)) {
            shared.failed = "mkdtemp";
            return;
        }
        shared.dir = tmpl;
        const fs::path d = shared.dir;
        using units_files::with_units;
        const std::string kt = "*1.9438444924406";
        // A standard name the reader does not know, so that a file without
        // "units" gives none (cdo keeps the GRIB table's name otherwise).
        const std::string no_name = "cdo -s setattribute,t@standard_name=temperature_of_no_stated_unit,t@units";
        for (const std::string &why :
             {units_files::make_base(d, "K.nc"), with_units(d, "K.nc", "C.nc", "t", "t=t-273.15", "degC"),
              with_units(d, "K.nc", "dC.nc", "t", "t=t-273.15", "deg_C"),
              with_units(d, "K.nc", "F.nc", "t", "t=(t-273.15)*1.8+32", "fahrenheit"),
              with_units(d, "K.nc", "tm.nc", "t", "", "m"), with_units(d, "K.nc", "m.nc", "z", "", "m"),
              with_units(d, "K.nc", "km.nc", "z", "z=z/1000", "km"), with_units(d, "K.nc", "dam.nc", "z", "z=z/10", "dam"),
              with_units(d, "K.nc", "kt1.nc", "u", "u=u" + kt, "knots"),
              with_units(d, "kt1.nc", "kt.nc", "v", "v=v" + kt, "knots")})
            if (!why.empty()) {
                shared.failed = why;
                return;
            }
        // Without units; with units written as the number 1, as cdo writes
        // "units=1" without ":s".
        for (const std::string &s : {no_name + "= K.nc bare.nc", no_name + "=1 K.nc num.nc"})
            if (!units_files::sh(d, s)) {
                shared.failed = s;
                return;
            }

        shared.cases = cases();
        std::ofstream(d / "combine_ref.py") << kScript;
        {
            // One word a unit: "ms" for m s**-1.
            std::ofstream list(d / "cases.txt");
            for (size_t i = 0; i < shared.cases.size(); ++i) {
                list << i << ' ' << shared.cases[i].op;
                for (const Arg &a : shared.cases[i].args)
                    list << ' ' << (a.unit.empty() ? "-" : a.unit == "m s**-1" ? "ms" : a.unit) << ' ' << a.var << ' '
                         << a.level;
                list << '\n';
            }
        }
        const Outcome o = run(std::string(peer::kPython) + " '" + (d / "combine_ref.py").string() + "' '" +
                              (d / "K.nc").string() + "' < '" + (d / "cases.txt").string() + "' 2>&1");
        shared.scale.assign(shared.cases.size(), 0);
        shared.ref.assign(shared.cases.size(), {});
        std::istringstream in(o.output);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            size_t id = 0;
            double scale = 0;
            if (!(words >> id >> scale) || id >= shared.cases.size()) continue;
            shared.scale[id] = scale;
            float x;
            while (words >> x) shared.ref[id].push_back(x);
        }
        for (const std::vector<float> &r : shared.ref)
            if (o.status != 0 || r.size() != static_cast<size_t>(kPoints)) {
                shared.failed = "the numpy reference: " + o.output;
                return;
            }
    }
    // Reads the record of `a` as the calculator reads a request.
    static bool read(const Arg &a, Grid &g)
    {
        GRD_info info{};
        int type = 0;
        return GRD_read_file(request(a).c_str(), &g.r, &info, &type) == 1 && g.r.grid;
    }
    bool written(const std::string &name, Grid &g) const
    {
        GRD_info info{};
        int type = 0;
        return GRD_read_file((path(name) + "#0").c_str(), &g.r, &info, &type) == 1 && g.r.grid;
    }
    static std::string label(const GRD_report &r) { return std::string(r.info, strnlen(r.info, sizeof r.info)); }
};

}  // namespace

// Each operation on each order of units equals numpy's on the SI values in
// the first field's unit, and is labelled in that unit; fields of no known
// unit are combined as their files give them.  The range of each result
// and its largest difference from numpy are printed.
TEST_F(UnitsCombine, FieldsInDifferentUnitsEqualNumpyInTheFirstFieldsUnit)
{
    for (size_t i = 0; i < shared.cases.size(); ++i) {
        const Case &c = shared.cases[i];
        std::string name = c.op;
        for (const Arg &a : c.args)
            name += " " + a.var + std::to_string(a.level) + "(" + (a.unit.empty() ? "none" : a.unit) + ")";
        SCOPED_TRACE(name);
        std::vector<std::string> cmd = {c.op};
        for (const Arg &a : c.args) cmd.push_back(request(a));
        cmd.insert(cmd.end(), {"=", path("o.grd")});
        messages().clear();
        ASSERT_EQ(calc(cmd), 1) << all_messages();
        Grid g, a1;
        ASSERT_TRUE(written("o.grd", g)) << all_messages();
        ASSERT_TRUE(read(c.args[0], a1)) << all_messages();
        ASSERT_EQ(g.r.domain.nx * g.r.domain.ny, kPoints);
        // The grid file writes the blanks of a unit as '_'.
        std::string units = g.r.units;
        std::replace(units.begin(), units.end(), '_', ' ');
        EXPECT_EQ(units, a1.r.units);
        const std::vector<float> &ref = shared.ref[i];
        const double tol = 2e-6 * shared.scale[i];
        double worst = 0;
        float lo = g.at(0), hi = g.at(0);
        int off = 0;
        for (int k = 0; k < kPoints; ++k) {
            const double d = std::fabs(static_cast<double>(g.at(k)) - ref[k]);
            worst = std::max(worst, d);
            lo = std::min(lo, g.at(k));
            hi = std::max(hi, g.at(k));
            if (d > tol && off++ < 3) ADD_FAILURE() << "point " << k << ": " << g.at(k) << " numpy " << ref[k];
        }
        std::printf("%-58s %10.3f..%-10.3f (%s)  |diff| %.2g\n", name.c_str(), lo, hi, a1.r.units, worst);
    }
}

// The functions of fields of one kind that the calculator's command does
// not reach with mixed units (vdiff of four fields, atan2, interp, mod, and
// sum, avg and min, which the command takes for accumulations over files)
// through GRD_math on the records as read: each equals the same
// function on fields all in the first one's unit, and the records of the
// arguments keep their values and units (the conversion is of copies).
TEST_F(UnitsCombine, EveryFunctionOfOneKindReadsItsArgumentsInTheFirstsUnit)
{
    const struct Run {
        const char *func;
        std::vector<Arg> mixed, same;
        float constant;   // a2 of interp, else none
        double tol;
        bool wraps;       // mod: a result may wrap to the other end of its range
    } runs[] = {
        {"vdiff",
         {{"u", 850, "knots"}, {"v", 850, "m s**-1"}, {"u", 500, "m s**-1"}, {"v", 500, "knots"}},
         {{"u", 850, "knots"}, {"v", 850, "knots"}, {"u", 500, "knots"}, {"v", 500, "knots"}}, MISSING_F, 2e-4, false},
        {"atan2", {{"u", 850, "knots"}, {"v", 850, "m s**-1"}}, {{"u", 850, "knots"}, {"v", 850, "knots"}}, MISSING_F,
         2e-3, false},
        {"interp", {{"t", 850, "degC"}, {"t", 500, "K"}}, {{"t", 850, "degC"}, {"t", 500, "degC"}}, 0.25f, 1e-4, false},
        {"mod", {{"z", 500, "km"}, {"z", 850, "gpm"}}, {{"z", 500, "km"}, {"z", 850, "km"}}, MISSING_F, 1e-5, true},
        // The counted functions as the calculation of a variable list
        // reaches them (the command's accumulate files instead).
        {"sum", {{"t", 850, "degC"}, {"t", 700, "K"}, {"t", 500, "K"}},
         {{"t", 850, "degC"}, {"t", 700, "degC"}, {"t", 500, "degC"}}, MISSING_F, 1e-4, false},
        {"avg", {{"u", 850, "m s**-1"}, {"v", 850, "knots"}}, {{"u", 850, "m s**-1"}, {"v", 850, "m s**-1"}},
         MISSING_F, 1e-4, false},
        {"min", {{"t", 850, "K"}, {"t", 500, "degC"}}, {{"t", 850, "K"}, {"t", 500, "K"}}, MISSING_F, 1e-4, false},
    };
    for (const Run &r : runs) {
        SCOPED_TRACE(r.func);
        const bool vect = std::string(r.func) == "vdiff";
        Grid out[2][2];
        for (int form = 0; form < 2; ++form) {
            const std::vector<Arg> &args = form == 0 ? r.mixed : r.same;
            std::vector<Grid> in(args.size());
            ArgList list;
            list.grid(&out[form][0].r);
            if (vect) list.grid(&out[form][1].r);
            for (size_t k = 0; k < args.size(); ++k) {
                ASSERT_TRUE(read(args[k], in[k])) << all_messages();
                list.grid(&in[k].r);
                if (k == 0 && r.constant != MISSING_F) list.value(r.constant);
            }
            // What the records held before the call.
            std::vector<std::vector<float>> values;
            std::vector<std::string> units, labels;
            for (const Grid &g : in) {
                values.emplace_back(g.r.grid, g.r.grid + kPoints);
                units.emplace_back(g.r.units);
                labels.push_back(label(g.r));
            }
            messages().clear();
            ASSERT_EQ(GRD_math(r.func, list.grids, list.values), 1) << all_messages();
            for (size_t k = 0; k < in.size(); ++k) {
                EXPECT_EQ(in[k].r.units, units[k]) << "a" << k + 1;
                EXPECT_EQ(label(in[k].r), labels[k]) << "a" << k + 1;
                EXPECT_TRUE(std::equal(values[k].begin(), values[k].end(), in[k].r.grid)) << "a" << k + 1;
            }
        }
        for (int o = 0; o < (vect ? 2 : 1); ++o) {
            EXPECT_STREQ(out[0][o].r.units, out[1][o].r.units);
            double worst = 0;
            for (int k = 0; k < kPoints; ++k) {
                double d = std::fabs(static_cast<double>(out[0][o].at(k)) - out[1][o].at(k));
                // fmod of a quotient within a rounding of a whole number.
                if (r.wraps) d = std::min(d, std::fabs(d - 1.5));
                worst = std::max(worst, d);
            }
            EXPECT_LE(worst, r.tol) << "output " << o;
            std::printf("%-6s output %d: largest |difference| from all in %s: %.2g\n", r.func, o,
                        out[1][o].r.units, worst);
        }
    }
}

// Fields whose units do not convert are refused with both units named, and
// nothing is written: a temperature in K and a height in m, as a command
// and through GRD_math, where the output is not given values either.
TEST_F(UnitsCombine, FieldsWhoseUnitsDoNotConvertAreRefused)
{
    const Arg t{"t", 850, "K"}, z{"z", 850, "m"};
    for (const char *op : {"sub", "add", "avg", "max", "thick"}) {
        SCOPED_TRACE(op);
        messages().clear();
        // The command's max, min and avg accumulate the files' grids.
        const bool accum = std::string(op) == "avg" || std::string(op) == "max";
        const std::string said[2] = {accum ? ": A grid in m does not convert to the first one's K"
                                           : ": a2 in m does not convert to a1 in K",
                                     accum ? ": A grid in K does not convert to the first one's m"
                                           : ": a2 in K does not convert to a1 in m"};
        EXPECT_EQ(calc({op, request(t), request(z), "=", path("no.grd")}), 0);
        EXPECT_NE(all_messages().find(op + said[0]), std::string::npos) << all_messages();
        EXPECT_FALSE(fs::exists(path("no.grd")));
        messages().clear();
        EXPECT_EQ(calc({op, request(z), request(t), "=", path("no.grd")}), 0);
        EXPECT_NE(all_messages().find(op + said[1]), std::string::npos) << all_messages();
        EXPECT_FALSE(fs::exists(path("no.grd")));
    }
    Grid out[2], in[4];
    const Arg args[] = {{"u", 850, "knots"}, {"v", 850, "knots"}, {"t", 850, "K"}, {"v", 500, "knots"}};
    ArgList list;
    list.grid(&out[0].r).grid(&out[1].r);
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(read(args[k], in[k]));
        list.grid(&in[k].r);
    }
    messages().clear();
    EXPECT_EQ(GRD_math("vdiff", list.grids, list.values), 0);
    EXPECT_NE(all_messages().find("vdiff: a3 in K does not convert to a1 in knots"), std::string::npos)
        << all_messages();
}

// The model sounding at 40N 100W from temperatures in fahrenheit and
// deg_C and heights in dam equals the one from K and m (before, such a
// file left every temperature, dew point or height missing with "Unable to
// convert units: fahrenheit to K"); temperatures in a unit that is no
// temperature are left out with a message.
TEST_F(UnitsCombine, ModelSoundingInEveryUnitEqualsTheOneInKAndM)
{
    FLAG_set(FLAG_FCST_TIME, 120);
    const auto sound = [&](const std::string &name, std::vector<UPA_level> &sm, int &num) {
        UPA_tool_reset();
        int type = 0;
        const int fd = GRD_open((fs::path(shared.dir) / name).c_str(), 0, &type);
        EXPECT_GE(fd, 0) << name;
        GRD_info info;
        GRD_getinfo(fd, &info);
        float sfcp = 0;
        messages().clear();
        const int r = GRD_get_sound(fd, 40, -100, sm.data(), &num, &sfcp);
        GRD_close(fd);
        return r;
    };
    std::vector<UPA_level> ref(22);
    int nref = 0;
    ASSERT_EQ(sound("m.nc", ref, nref), 1) << all_messages();
    ASSERT_GE(nref, 3);
    for (const char *name : {"F.nc", "dC.nc", "dam.nc", "K.nc"}) {
        SCOPED_TRACE(name);
        std::vector<UPA_level> sm(22);
        int num = 0;
        ASSERT_EQ(sound(name, sm, num), 1) << all_messages();
        EXPECT_EQ(all_messages().find("Unable to convert"), std::string::npos) << all_messages();
        ASSERT_EQ(num, nref);
        for (int k = 0; k < num; ++k) {
            SCOPED_TRACE(ref[k].p);
            EXPECT_EQ(sm[k].p, ref[k].p);
            for (const auto &[got, want, what] :
                 {std::tuple{sm[k].h, ref[k].h, "h"}, std::tuple{sm[k].t, ref[k].t, "t"},
                  std::tuple{sm[k].td, ref[k].td, "td"}, std::tuple{sm[k].dir, ref[k].dir, "dir"},
                  std::tuple{sm[k].spd, ref[k].spd, "spd"}}) {
                EXPECT_NE(got, MISSING_F) << what;
                EXPECT_NEAR(got, want, 2e-3) << what;
            }
        }
        std::printf("%-7s %g mb: h %.2f m, t %.3f C, td %.3f C (K and m: %.2f, %.3f, %.3f)\n", name, sm[0].p,
                    sm[0].h, sm[0].t, sm[0].td, ref[0].h, ref[0].t, ref[0].td);
    }
    std::vector<UPA_level> sm(22);
    int num = 0;
    EXPECT_EQ(sound("tm.nc", sm, num), 1) << all_messages();
    EXPECT_NE(all_messages().find("GRD_get_sound: Temperature grid in m, which is no temperature, is not used"),
              std::string::npos)
        << all_messages();
    for (int k = 0; k < num; ++k) EXPECT_EQ(sm[k].t, MISSING_F) << sm[k].p;
}

// The advection of a temperature in fahrenheit is in "1e-05 fahrenheit/s",
// longer than a grid's units hold: the label carries the whole unit (before,
// "1e-05 fahrenhe"), the result has no units rather than a cut one, and
// its values are 1.8 times the advection of the same field in K.  "unit"
// into a unit too long for a grid refuses it.
TEST_F(UnitsCombine, LabelCarriesAUnitLongerThanAGridsUnitsHold)
{
    const auto adv = [&](const std::string &file, Grid &g) {
        const std::string at = file + "+120:850:";
        messages().clear();
        EXPECT_EQ(calc({"adv", at + "u", at + "v", at + "t", "=", path("adv.grd")}), 1) << all_messages();
        EXPECT_TRUE(written("adv.grd", g)) << all_messages();
    };
    Grid f, k;
    adv("F.nc", f);
    EXPECT_NE(all_messages().find("adv: The unit 1e-05 fahrenheit/s is longer than a grid's units hold"),
              std::string::npos)
        << all_messages();
    adv("K.nc", k);
    ASSERT_TRUE(f.r.grid && k.r.grid);
    EXPECT_STREQ(f.r.units, "");
    // The grid file writes the blanks of a unit as '_'.
    std::string units = k.r.units;
    std::replace(units.begin(), units.end(), '_', ' ');
    EXPECT_EQ(units, "1e-05 K/s");
    const std::string lf = label(f.r), lk = label(k.r);
    EXPECT_NE(lf.find("Advection (1e-05 fahrenheit/s)"), std::string::npos) << lf;
    EXPECT_NE(lk.find("Advection (1e-05 K/s)"), std::string::npos) << lk;
    std::printf("labels: %s | %s\n", lf.c_str(), lk.c_str());
    double worst = 0, scale = 0;
    for (int i = 0; i < kPoints; ++i) {
        ASSERT_EQ(f.at(i) == MISSING_F, k.at(i) == MISSING_F) << "point " << i;
        if (k.at(i) == MISSING_F) continue;
        worst = std::max(worst, std::fabs(f.at(i) - 1.8 * k.at(i)));
        scale = std::max(scale, std::fabs(1.8 * k.at(i)));
    }
    EXPECT_LE(worst, 1e-4 * scale);

    // "unit" into a unit longer than a grid's units hold is refused, where
    // the values were converted and the record given the unit cut.
    messages().clear();
    EXPECT_EQ(calc({"unit", "K.nc+120:850:t", "degree_Fahrenheit", "=", path("long.grd")}), 0);
    EXPECT_NE(all_messages().find("GRD_units: Unit degree_Fahrenheit is longer than a grid's units hold (14 "
                                  "characters): not converted"),
              std::string::npos)
        << all_messages();
    EXPECT_FALSE(fs::exists(path("long.grd")));
}

// A "units" attribute written as a number (cdo's "units=1") is said to be
// one when the record is read, so that the refusal of a field "of no
// units" is not the only word of it.
TEST_F(UnitsCombine, UnitsWrittenAsANumberAreSaid)
{
    messages().clear();
    EXPECT_EQ(calc({"theta", "num.nc+120:850:t", "=", path("th.grd")}), 0);
    const std::string said = all_messages();
    const size_t number = said.find("GRD_read: Variable t gives its units as the number 1, not as text: it has no units");
    const size_t refused = said.find("theta: a1 has no units");
    EXPECT_NE(number, std::string::npos) << said;
    EXPECT_NE(refused, std::string::npos) << said;
    EXPECT_LT(number, refused) << said;
    // A file without the attribute: only the refusal.
    messages().clear();
    EXPECT_EQ(calc({"theta", "bare.nc+120:850:t", "=", path("th.grd")}), 0);
    EXPECT_EQ(all_messages().find("as the number"), std::string::npos) << all_messages();
    EXPECT_NE(all_messages().find("theta: a1 has no units"), std::string::npos) << all_messages();
}
