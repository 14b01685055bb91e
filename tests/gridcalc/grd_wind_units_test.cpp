// Winds in the units files give them in: the 850 and 500 mb fields of the
// shared GFS file, cut to 60W-10W by 20N-60N, written by cdo at test time
// with their winds in m s-1, knots, km h-1 and cm/s, and in units that are
// no speed ("m", "1", bytes that are no UTF-8) or without any.  Every
// kinematic and wind function converts the winds to m/s and gives the
// values a numpy computation of the formulas on the file's m/s winds gives,
// in the unit its label names (before, vorticity in knots was labelled
// "1e-05 knots/m", avort added f in 1e-5/s to it, adv came out 1.94 times
// too large per second); winds in a unit that is no speed are refused with
// a message naming the unit; the model sounding's speeds are knots of the
// winds whatever their unit (before, 1.944 times the values as they came).
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "grd_files_fixture.h"
#include "../support/peer_tool.h"
#include "upperair/ua_tool.h"

using namespace gridcalc_test;

namespace {

const std::string kGfs = std::string(ZEV_SHARED_DATA) + "/grib2/gfs.t12z.pgrbf120.2p5deg.grib2";

// A file of the winds in `units`: the m/s values times `per_ms`.
struct WindFile {
    const char *name, *units;
    double per_ms;
};
const WindFile kSpeeds[] = {
    {"ms.nc", "m s-1", 1}, {"kt.nc", "knots", 1.9438444924406}, {"kmh.nc", "km h-1", 3.6}, {"cms.nc", "cm/s", 100}};
// Files of winds in units that are no speed, and how messages name them.
struct NoSpeed {
    const char *name, *units, *said;
};
const NoSpeed kNoSpeeds[] = {{"m.nc", "m", "m"}, {"one.nc", "1", "1"}, {"bytes.nc", "\xb5m/s", "\\xb5m/s"}};

// The numpy computation of the formulas on the m/s winds of `src`: one line
// a function, its name and the values (rows from the north), then the
// speed (knots) and direction of the sounding at 40N 30W at 850 and 500 mb.
const char *kReference = R"(import subprocess, sys
import numpy as np

src = sys.argv[1]

def field(name, level):
    out = subprocess.run(["cdo", "-s", "outputtab,lat,lon,value", "-sellevel," + str(level), "-selname," + name, src],
                         check=True, capture_output=True, text=True).stdout
    a = np.array([l.split() for l in out.splitlines() if l.strip() and not l.lstrip().startswith("#")], dtype=float)
    lats = np.unique(a[:, 0])[::-1]
    lons = np.unique(a[:, 1])
    g = np.empty((len(lats), len(lons)))
    for la, lo, v in a:
        g[np.where(lats == la)[0][0], np.where(lons == lo)[0][0]] = v
    return g, lats, lons

u, lats, lons = field("u", 85000)
v = field("v", 85000)[0]
t = field("t", 85000)[0]
z = field("gh", 85000)[0]
u5 = field("u", 50000)[0]
v5 = field("v", 50000)[0]

S = 1.11195
sy = S * abs(lats[0] - lats[1])
sx = (np.cos(np.radians(lats)) * abs(lons[1] - lons[0]) * S)[:, None]
f = (14.584 * np.sin(np.radians(lats)))[:, None]

def ddx(a):
    d = np.empty_like(a)
    d[:, 1:-1] = (a[:, 2:] - a[:, :-2]) / 2
    d[:, 0] = a[:, 1] - a[:, 0]
    d[:, -1] = a[:, -1] - a[:, -2]
    return d / sx

def ddy(a):
    d = np.empty_like(a)
    d[1:-1] = (a[:-2] - a[2:]) / 2
    d[0] = a[0] - a[1]
    d[-1] = a[-2] - a[-1]
    return d / sy

conv = -ddx(u) - ddy(v)
rvort = ddx(v) - ddy(u)
ug = -9.8 * ddy(z) / f
vg = 9.8 * ddx(z) / f
q = -287.05 / (100 * 850.0)
ws = np.hypot(u, v)
wc = np.minimum(ws, 26)
out = {
    "rvort": rvort, "avort": rvort + f, "conv": conv, "diverg": -conv, "tconv": conv * t, "vconv": conv * t,
    "def1": ddx(u) - ddy(v), "def2": -ddy(u) - ddx(v), "adv": -u * ddx(t) - v * ddy(t),
    "ugeos": ug, "vgeos": vg,
    "uq": (ddx(ug) * ddx(t) + ddx(vg) * ddy(t)) * q, "vq": (ddy(ug) * ddx(t) + ddy(vg) * ddy(t)) * q,
    "wspd": ws, "wdir": np.mod(np.degrees(np.arctan2(-u, -v)), 360),
    "wchill": np.where((ws < 2) | (t > 306.15), t, 306.15 - (0.474266 + 0.453843 * np.sqrt(wc) - 0.0453843 * wc) * (306.15 - t)),
    "dot": u * u5 + v * v5, "cross": u * v5 - v * u5,
}
for name, a in out.items():
    print(name, " ".join("%.9g" % x for x in a.ravel()))
j, i = np.where(lats == 40)[0][0], np.where(np.mod(lons, 360) == 330)[0][0]
for p, (uu, vv) in ((850, (u, v)), (500, (u5, v5))):
    print("sound%d %.9g %.9g" % (p, np.hypot(uu[j, i], vv[j, i]) * 1.944, np.mod(np.degrees(np.arctan2(-uu[j, i], -vv[j, i])), 360)))
)";

// One function run: its name, its arguments (u and v at 850 mb, "t", "gh",
// "u5" and "v5" the winds at 500 mb), the reference line it is compared
// with, and the unit its output is labelled in.
struct Fn {
    const char *func;
    std::vector<std::string> args;
    const char *ref, *units;
};
const std::vector<Fn> kFns = {
    {"rvort", {"u", "v"}, "rvort", "1e-05 m/s/m"},   {"avort", {"u", "v"}, "avort", "1e-05 m/s/m"},
    {"conv", {"u", "v"}, "conv", "1e-05 m/s/m"},     {"diverg", {"u", "v"}, "diverg", "1e-05 m/s/m"},
    {"conv", {"u", "v", "t"}, "tconv", "1e-05 K/s"}, {"vconv", {"u", "v", "t"}, "vconv", "1e-05 K/s"},
    {"def1", {"u", "v"}, "def1", "1e-05 m/s/m"},     {"def2", {"u", "v"}, "def2", "1e-05 m/s/m"},
    {"adv", {"u", "v", "t"}, "adv", "1e-05 K/s"},    {"ugeos", {"gh"}, "ugeos", "m/s"},
    {"vgeos", {"gh"}, "vgeos", "m/s"},               {"uq", {"gh", "t"}, "uq", "1e-10 m^2/kg/s"},
    {"vq", {"gh", "t"}, "vq", "1e-10 m^2/kg/s"},     {"wspd", {"u", "v"}, "wspd", "m/s"},
    {"wdir", {"u", "v"}, "wdir", "deg"},             {"wchill", {"t", "u", "v"}, "wchill", "K"},
    {"dot", {"u", "v", "u5", "v5"}, "dot", "m^2/s^2"}, {"cross", {"u", "v", "u5", "v5"}, "cross", "m^2/s^2"},
};
// The functions that take winds.
bool takes_winds(const Fn &f) { return std::find(f.args.begin(), f.args.end(), "u") != f.args.end(); }

int run(std::vector<std::string> w)
{
    std::vector<char *> argv;
    for (std::string &s : w) argv.push_back(s.data());
    return GRD_math_command(static_cast<int>(argv.size()), argv.data());
}

int sh(const std::string &cmd) { return std::system(cmd.c_str()); }

class WindUnits : public GridFileTest {
protected:
    // The files, made once for the tests of this file.
    static inline std::string files;
    static inline std::map<std::string, std::vector<double>> ref;
    static inline std::string made_error;

    static void SetUpTestSuite()
    {
        if (access(kGfs.c_str(), R_OK) != 0 || !peer::on_path("cdo") || !peer::on_path("grib_copy") ||
            !peer::on_path(peer::kPython))
            return;
        char tmpl[] = "/tmp/zev_windunits_XXXXXX";
        if (!mkdtemp(tmpl)) return;
        files = tmpl;
        std::ofstream(files + "/ref.py") << kReference;
        const std::string cd = "cd " + files + " && ";
        // The GFS file holds u and v in one message, which cdo reads only
        // the first field of: grib_copy writes each field a message.
        std::string cmd = cd + "grib_copy -w typeOfLevel=isobaricInhPa,level=500/850,shortName=u/v/gh/t/r " + kGfs +
                          " sel.grib2 && cdo -s -f nc copy -sellonlatbox,-60,-10,20,60 sel.grib2 si.nc && "
                          "cdo -s chname,gh,z,r,rh -selname,gh,t,r si.nc scal.nc";
        const auto winds = [](const std::string &units, double factor, const std::string &name,
                              const std::string &standard = "") {
            char f[32];
            std::snprintf(f, sizeof f, "%.14g", factor);
            // ":s" keeps "1" a text (cdo would write the number 1); an
            // empty value removes the attribute.
            const std::string as = units.empty() ? "@units=" : "@units:s='" + units + "'";
            std::string set = "u" + as + ",v" + as;
            if (!standard.empty()) set += ",u@standard_name=" + standard + ",v@standard_name=" + standard;
            return " && cdo -s merge scal.nc -setattribute," + set + " -mulc," + f + " -selname,u,v si.nc " + name;
        };
        for (const WindFile &w : kSpeeds) cmd += winds(w.units, w.per_ms, w.name);
        for (const NoSpeed &w : kNoSpeeds) cmd += winds(w.units, 1, w.name);
        // Neither units nor a standard name the reader knows.
        cmd += winds("", 1, "bare.nc", "wind_of_no_stated_unit");
        cmd += std::string(" && ") + peer::kPython + " ref.py si.nc > ref.txt";
        if (sh(cmd) != 0) {
            made_error = "the files were not made: " + cmd;
            return;
        }
        std::ifstream in(files + "/ref.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::string name;
            s >> name;
            double x;
            while (s >> x) ref[name].push_back(x);
        }
    }
    static void TearDownTestSuite()
    {
        if (!files.empty()) {
            std::error_code ec;
            fs::remove_all(files, ec);
        }
        files.clear();
        ref.clear();
    }
    void SetUp() override
    {
        GridFileTest::SetUp();
        if (access(kGfs.c_str(), R_OK) != 0) GTEST_SKIP() << "shared data folder absent: " << kGfs;
        if (!peer::tool("cdo") || !peer::tool("grib_copy") || !peer::python_module("numpy"))
            GTEST_SKIP() << "cdo, grib_copy or numpy absent";
        ASSERT_TRUE(made_error.empty()) << made_error;
        ASSERT_FALSE(files.empty());
        RES_put("grid_path", files.c_str());
        RES_put("file_path", ZEV_ETC_DIR);
        FLAG_set(FLAG_FILE_PARAM, 1);
        UNIT_reset();
    }
    // The request of an argument word in file `name`.
    static std::string request(const std::string &name, const std::string &arg)
    {
        if (arg == "u5" || arg == "v5") return name + "+120:500:" + arg.substr(0, 1);
        return name + "+120:850:" + (arg == "gh" ? "hgt" : arg);
    }
    // Runs `f` on the fields of file `name` into `result`: 1 when computed.
    // Functions of up to three arguments run as the calculator's command
    // into out.grd (`written` says whether the file was made), the others
    // (dot, cross) through GRD_math on the records as read.
    int compute(const Fn &f, const std::string &name, Grid &result, bool *written = nullptr)
    {
        const fs::path out = fs::path(files) / "out.grd";
        std::error_code ec;
        fs::remove(out, ec);
        if (f.args.size() > 3) {
            std::vector<Grid> in(f.args.size());
            ArgList list;
            list.grid(&result.r);
            for (size_t k = 0; k < f.args.size(); ++k) {
                GRD_info info;
                int type = 0;
                EXPECT_EQ(GRD_read_file(request(name, f.args[k]).c_str(), &in[k].r, &info, &type), 1) << all_messages();
                list.grid(&in[k].r);
            }
            if (written) *written = false;
            return GRD_math(f.func, list.grids, list.values);
        }
        std::vector<std::string> cmd = {f.func};
        for (const std::string &a : f.args) cmd.push_back(request(name, a));
        cmd.insert(cmd.end(), {"=", "out.grd"});
        const int r = run(cmd);
        if (written) *written = fs::exists(out);
        if (r != 1) return r;
        int type = 0;
        const int fd = GRD_open(out.c_str(), 0, &type);
        EXPECT_GE(fd, 0) << all_messages();
        GRD_info info{};
        int num = 0;
        const int read = fd >= 0 && GRD_getinfo(fd, &info) == 0 ? GRD_read(fd, &result.r, 0, &num) : -1;
        if (fd >= 0) GRD_close(fd);
        EXPECT_EQ(read, 0) << all_messages();
        return r;
    }
};

}  // namespace

// Each function on each wind unit against numpy on the m/s winds: the
// largest difference, relative to the field's largest value, is printed
// for the record and held to 1e-4 (float arithmetic on the fields; the
// km/h and cm/s winds go through udunits2, the others through the unit
// table).  The label names the unit the values are in.
TEST_F(WindUnits, EveryFunctionInEveryWindUnitEqualsNumpy)
{
    for (const Fn &f : kFns) {
        const std::vector<double> &want = ref.at(f.ref);
        double scale = 0;
        for (double x : want) scale = std::max(scale, std::fabs(x));
        std::printf("%-7s %-5s %-15s", f.func, f.args.size() == 3 && f.args[2] == "t" ? "(t)" : "", f.units);
        for (const WindFile &w : kSpeeds) {
            SCOPED_TRACE(std::string(f.func) + " " + f.ref + " winds in " + w.units);
            messages().clear();
            Grid g;
            ASSERT_EQ(compute(f, w.name, g), 1) << all_messages();
            ASSERT_EQ(g.r.domain.nx * g.r.domain.ny, static_cast<int>(want.size()));
            // The grid file writes the blanks of a unit as '_'.
            std::string units = g.r.units;
            std::replace(units.begin(), units.end(), '_', ' ');
            EXPECT_EQ(units, f.units);
            const std::string info(g.r.info, strnlen(g.r.info, sizeof g.r.info));
            EXPECT_NE(info.find(std::string("(") + f.units + ")"), std::string::npos) << info;
            double worst = 0;
            for (size_t k = 0; k < want.size(); ++k) {
                double d = std::fabs(g.at(static_cast<int>(k)) - want[k]);
                // A direction of 359.99 is one of 0.01.
                if (std::string(f.func) == "wdir") d = std::min(d, 360 - d);
                worst = std::max(worst, d);
            }
            std::printf("  %s %.2e", w.units, worst);
            EXPECT_LE(worst, 1e-4 * scale) << "largest |ref| " << scale;
        }
        std::printf("\n");
    }
}

// Winds in a unit that is no speed are refused by every function that
// takes them, with a message naming the unit (escaped where it is no
// UTF-8), and nothing is written.  Winds without a unit: the functions
// that need per-second winds or speeds refuse them; the derivatives still
// compute and are labelled without a unit, never "()" or m/s.
TEST_F(WindUnits, WindsOfNoSpeedAreRefusedAndBareWindsLabelledWithoutAUnit)
{
    for (const NoSpeed &w : kNoSpeeds)
        for (const Fn &f : kFns) {
            if (!takes_winds(f)) continue;
            SCOPED_TRACE(std::string(f.func) + " winds in " + w.said);
            messages().clear();
            Grid g;
            bool written = true;
            EXPECT_EQ(compute(f, w.name, g, &written), 0);
            const std::string said = std::string(" in ") + w.said + " cannot be converted to m/s";
            EXPECT_NE(all_messages().find(said), std::string::npos) << all_messages();
            EXPECT_EQ(all_messages().find('\xb5'), std::string::npos) << all_messages();
            EXPECT_FALSE(written);
        }

    const std::vector<std::string> refused = {"avort", "adv", "wspd", "wdir", "wchill"};
    for (const Fn &f : kFns) {
        if (!takes_winds(f)) continue;
        SCOPED_TRACE(std::string(f.func) + " " + f.ref + " winds without units");
        messages().clear();
        Grid g, ms;
        if (std::find(refused.begin(), refused.end(), f.func) != refused.end()) {
            EXPECT_EQ(compute(f, "bare.nc", g), 0);
            EXPECT_NE(all_messages().find(std::string(f.func) + ": a"), std::string::npos) << all_messages();
            EXPECT_NE(all_messages().find("has no units"), std::string::npos) << all_messages();
            continue;
        }
        ASSERT_EQ(compute(f, "bare.nc", g), 1) << all_messages();
        EXPECT_STREQ(g.r.units, "");
        const std::string info(g.r.info, strnlen(g.r.info, sizeof g.r.info));
        EXPECT_EQ(info.find('('), std::string::npos) << info;
        // The values are those of the winds in m/s, taken as they are.
        ASSERT_EQ(compute(f, "ms.nc", ms), 1);
        for (int k = 0; k < ms.r.domain.nx * ms.r.domain.ny; ++k) ASSERT_EQ(g.at(k), ms.at(k)) << "point " << k;
    }
}

// The model sounding at 40N 30W (a grid node): the speeds at 850 and 500
// mb are the knots of the winds' speed whatever unit the file gives them in
// (before, the km/h winds gave 3.6 / 0.514 times too large a speed), the
// directions the winds'; winds in a unit that is no speed are left out
// with a message, which leaves too few grids for a sounding.
TEST_F(WindUnits, ModelSoundingSpeedsInKnotsFromEveryWindUnit)
{
    FLAG_set(FLAG_FCST_TIME, 120);
    const auto sound = [&](const std::string &name, std::vector<UPA_level> &sm, int &num) {
        int type = 0;
        const int fd = GRD_open((fs::path(files) / name).c_str(), 0, &type);
        EXPECT_GE(fd, 0) << name;
        GRD_info info;
        GRD_getinfo(fd, &info);
        float sfcp = 0;
        const int r = GRD_get_sound(fd, 40, -30, sm.data(), &num, &sfcp);
        GRD_close(fd);
        return r;
    };
    for (const WindFile &w : kSpeeds) {
        SCOPED_TRACE(w.units);
        UPA_tool_reset();
        std::vector<UPA_level> sm(42);
        int num = 0;
        messages().clear();
        ASSERT_EQ(sound(w.name, sm, num), 1) << all_messages();
        for (const char *p : {"sound850", "sound500"}) {
            const float mb = p[5] == '8' ? 850 : 500;
            const auto level = std::find_if(sm.begin(), sm.begin() + num, [&](const UPA_level &l) { return l.p == mb; });
            ASSERT_NE(level, sm.begin() + num) << mb;
            EXPECT_NEAR(level->spd, ref.at(p)[0], 1e-3 * ref.at(p)[0]) << mb;
            EXPECT_NEAR(level->dir, ref.at(p)[1], 0.01) << mb;
            std::printf("%s sounding %g mb: %.2f kt from %.1f\n", w.units, mb, level->spd, level->dir);
        }
    }
    for (const NoSpeed &w : kNoSpeeds) {
        SCOPED_TRACE(w.said);
        UPA_tool_reset();
        std::vector<UPA_level> sm(42);
        int num = 0;
        messages().clear();
        EXPECT_EQ(sound(w.name, sm, num), 0);
        EXPECT_NE(all_messages().find(std::string("GRD_get_sound: Wind grid in ") + w.said + ", which is no speed"),
                  std::string::npos)
            << all_messages();
        EXPECT_NE(all_messages().find("Too few grids to make sounding: 6"), std::string::npos) << all_messages();
    }
}
