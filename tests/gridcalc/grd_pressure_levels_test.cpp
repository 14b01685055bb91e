// Isobaric levels of GRIB 2 fields that the level codes cannot hold, and
// the level words of the calculator: every field keeps a level of its own
// or none, and a level word finds its own level's field or nothing.  The
// fields are the GFS temperatures of the shared file at different heights,
// their first fixed surface set with grib_set (a negative scaled value,
// which grib_set does not write, patched into the octets), so that the
// values show which field a request found.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "grd_files_fixture.h"
#include "../support/peer_tool.h"

using namespace gridcalc_test;

namespace {

const std::string kGfs = std::string(ZEV_SHARED_DATA) + "/grib2/gfs.t12z.pgrbf120.2p5deg.grib2";

int run(std::vector<std::string> w)
{
    std::vector<char *> argv;
    for (std::string &s : w) argv.push_back(s.data());
    return GRD_math_command(static_cast<int>(argv.size()), argv.data());
}

// The fields of the test file, in file order: the GFS temperature of
// `from` hPa with its first fixed surface as grib_set writes `keys`, or,
// with `patch_pa` set, scale factor 0 and that (negative) value in Pa.
struct Field {
    int from;
    const char *keys;
    long patch_pa;
    int level;          // the level read (-9999: none)
    const char *label;  // the label's level text
    const char *named;  // what the message names ("" none)
};
constexpr long kNoPatch = 0;
const Field kFields[] = {
    {1000, "scaleFactorOfFirstFixedSurface=missing", kNoPatch, MISSING, "Isobaric (no level)", "Pressure level missing"},
    {925, "scaleFactorOfFirstFixedSurface=0,scaledValueOfFirstFixedSurface=99", kNoPatch, -99, "0.99 mb", ""},
    {850, "scaleFactorOfFirstFixedSurface=0,scaledValueOfFirstFixedSurface=9999", kNoPatch, VAR_LEVEL_9999PA,
     "99.99 mb", ""},
    {700, "", -100000, MISSING, "Isobaric (no level)", "Pressure level of -100000 Pa is no pressure"},
    {600, "", -500, MISSING, "Isobaric (no level)", "Pressure level of -500 Pa is no pressure"},
    {500, "scaleFactorOfFirstFixedSurface=0,scaledValueOfFirstFixedSurface=0", kNoPatch, 0, "0 mb", ""},
    {400, "scaleFactorOfFirstFixedSurface=0,scaledValueOfFirstFixedSurface=40", kNoPatch, -40, "0.4 mb", ""},
    {300, "scaleFactorOfFirstFixedSurface=0,scaledValueOfFirstFixedSurface=100", kNoPatch, 1, "1 mb", ""},
    {250, "scaleFactorOfFirstFixedSurface=1,scaledValueOfFirstFixedSurface=1500", kNoPatch, -150, "1.5 mb", ""},
    {200, "scaleFactorOfFirstFixedSurface=0,scaledValueOfFirstFixedSurface=70000", kNoPatch, 700, "700 mb", ""},
    {150, "scaleFactorOfFirstFixedSurface=0,scaledValueOfFirstFixedSurface=70040", kNoPatch, -70040, "700.4 mb", ""},
    {100, "scaledValueOfFirstFixedSurface=missing", kNoPatch, MISSING, "Isobaric (no level)", "Pressure level missing"},
    {70, "scaleFactorOfFirstFixedSurface=1,scaledValueOfFirstFixedSurface=5", kNoPatch, MISSING, "Isobaric (no level)",
     "Pressure level of 0.5 Pa has no level code"},
};
constexpr int kCount = sizeof kFields / sizeof kFields[0];

class PressureLevels : public GridFileTest {
protected:
    void SetUp() override
    {
        GridFileTest::SetUp();
        for (const char *tool : {"grib_copy", "grib_set", "grib_get_data"})
            if (!peer::tool(tool)) GTEST_SKIP() << tool << " not installed";
        if (!fs::exists(kGfs)) GTEST_SKIP() << "shared GRIB data not present: " << kGfs;
        RES_put("file_path", ZEV_ETC_DIR);  // the variable list
        FLAG_set(FLAG_FILE_PARAM, 1);
    }
    void sh(const std::string &cmd)
    {
        ASSERT_EQ(std::system(("cd " + dir.string() + " && " + cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
    }
    // levels.grib2: the fields of kFields in order.
    void make_file()
    {
        std::string cat = "cat";
        for (int k = 0; k < kCount; ++k) {
            const Field &f = kFields[k];
            const std::string in = "t" + std::to_string(k) + ".grib2", out = "f" + std::to_string(k) + ".grib2";
            sh("grib_copy -w shortName=t,typeOfLevel=isobaricInhPa,level=" + std::to_string(f.from) + " " + kGfs +
               " " + in);
            if (f.patch_pa != kNoPatch)
                patch_surface(in, out, f.patch_pa);
            else
                sh(std::string("grib_set -s ") + f.keys + " " + in + " " + out);
            cat += " " + out;
        }
        sh("(" + cat + " > levels.grib2)");
    }
    // Section 4 octets 24 (scale factor) and 25-28 (scaled value, sign and
    // magnitude) of the first fixed surface set to 0 and `pa`.
    void patch_surface(const std::string &in, const std::string &out, long pa)
    {
        std::string b = gridfix::slurp(path(in));
        bool done = false;
        for (size_t at = 16; at + 5 <= b.size() && b.compare(at, 4, "7777") != 0;) {
            const auto *q = reinterpret_cast<const unsigned char *>(b.data() + at);
            const size_t len = size_t{q[0]} << 24 | size_t{q[1]} << 16 | size_t{q[2]} << 8 | q[3];
            if (len < 5) break;
            if (q[4] == 4) {
                const unsigned long v = static_cast<unsigned long>(std::labs(pa)) | (pa < 0 ? 0x80000000UL : 0);
                b[at + 23] = 0;
                for (int k = 0; k < 4; ++k) b[at + 24 + static_cast<size_t>(k)] = static_cast<char>(v >> (24 - 8 * k) & 0xFF);
                done = true;
            }
            at += len;
        }
        ASSERT_TRUE(done) << in;
        text(out, b);
    }
    // grib_get_data's values of message k (from 0) of the file.
    std::vector<float> peer_values(int k)
    {
        const std::string cmd = "grib_get_data -F %.10g -w count=" + std::to_string(k + 1) + " " + path("levels.grib2");
        return grib_data_values(cmd);
    }
    int read(int num, Grid &g)
    {
        return read_record("levels.grib2", num, &g.r);
    }
};

}  // namespace

// Every field is read with the level of its pressure, or without a level
// and a message naming what the file says: none is read or labelled as
// another level (the missing level once read as 0.99 mb, -100000 Pa as
// 10 mb, -500 Pa as 0.05 mb), and no label says "-9999 mb".
TEST_F(PressureLevels, FieldsKeepTheirLevelOrNone)
{
    make_file();
    std::set<int> levels;
    for (int k = 0; k < kCount; ++k) {
        const Field &f = kFields[k];
        SCOPED_TRACE("record " + std::to_string(k) + ": " + f.label);
        messages().clear();
        Grid g;
        ASSERT_EQ(read(k, g), 0) << all_messages();
        EXPECT_EQ(g.r.ltype, 100);
        EXPECT_EQ(g.r.level, f.level);
        EXPECT_EQ(std::string(g.r.info).rfind(std::string(f.label) + " Temperature", 0), 0u) << g.r.info;
        EXPECT_EQ(std::string(g.r.info).find("9999"), std::string::npos) << g.r.info;
        if (f.named[0]) {
            EXPECT_NE(all_messages().find(f.named), std::string::npos) << all_messages();
        } else {
            EXPECT_EQ(all_messages(), "");
        }
        if (f.level != MISSING) {
            EXPECT_TRUE(levels.insert(f.level).second) << f.level;
        }
        // The values are the field's, as ecCodes gives them.
        const std::vector<float> peer = peer_values(k);
        ASSERT_EQ(peer.size(), 144u * 73u);
        int unequal = 0;
        for (int i = 0; i < 144 * 73; ++i) unequal += std::fabs(g.at(i) - peer[static_cast<size_t>(i)]) > 1e-3f;
        EXPECT_EQ(unequal, 0);
    }
}

// A level word finds the field of its own level or nothing: the decimals
// of "p0.4", "p1.5", "p700.4" and "99.99" are read, in any pressure unit
// ("0.4hPa", "70kPa") and with exponents ("7e2"), and "0.001mb", "-0.4",
// "10mb", "0.05mb", "0.5hPa" and "1e3" (no field here is at them) and
// "0.4x" (no unit) find nothing, never the 0, 1, 700 mb or level-less
// fields; "p", the key a level-less field prints, finds one.  The found values are ecCodes' values
// of the expected message.
TEST_F(PressureLevels, LevelWordsFindTheirLevelOrNothing)
{
    make_file();
    const struct {
        const char *word;
        int record;  // -1: nothing
    } cases[] = {
        {"0.99mb", 1}, {"p0.4", 6},  {"0.4mb", 6},  {"0.4", 6},     {"p1.5", 8},     {"1.5", 8},
        {"p1", 7},     {"1", 7},     {"p700", 9},   {"700", 9},     {"p700.4", 10},  {"700.4mb", 10},
        {"0", 5},      {"p0", 5},    {"0.001mb", -1}, {"-0.4", -1}, {"p0.001", -1},  {"99.99", 2},
        {"p99.99", 2},   {"99.99mb", 2}, {"10mb", -1}, {"0.05mb", -1}, {"-5", -1},   {"-1000mb", -1}, {"p-5", -1},
        // Other pressure units and exponents name their own pressure.
        {"0.4hPa", 6},   {"0.4mbar", 6},  {"0.99hPa", 1}, {"1.5hPa", 8}, {"700.4hPa", 10}, {"0.04kPa", 6},
        {"70kPa", 9},    {"7e2", 9},      {"7.004e2hPa", 10}, {"1E0", 7},  {"150Pa", 8},
        {"0.5hPa", -1},  {"0.4x", -1},    {"1e3", -1},    {"1.0e3mb", -1}, {"p1e3", -1},  {"1e-3", -1},
        // "p", the key of a field without a pressure, finds the first such
        // field and no field of a pressure.
        {"p", 0},        {" P ", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        messages().clear();
        const std::string request = "levels.grib2+120:" + std::string(c.word) + ":t";
        Grid s;
        GRD_info info{};
        int type = 0;
        const int found = GRD_read_file(request.c_str(), &s.r, &info, &type);
        if (c.record < 0) {
            EXPECT_NE(found, 1) << "found " << s.r.info;
            EXPECT_NE(all_messages().find("not found"), std::string::npos) << all_messages();
            continue;
        }
        ASSERT_EQ(found, 1) << all_messages();
        EXPECT_EQ(s.r.level, kFields[c.record].level);
        const std::vector<float> peer = peer_values(c.record);
        ASSERT_EQ(peer.size(), 144u * 73u);
        int unequal = 0;
        for (int i = 0; i < 144 * 73; ++i) unequal += std::fabs(s.at(i) - peer[static_cast<size_t>(i)]) > 1e-3f;
        EXPECT_EQ(unequal, 0);
    }
}

// theta of the field at 99 Pa is computed at 0.99 mb; of a field without a
// level it is refused with a message, and nothing is written.
TEST_F(PressureLevels, ThetaNeedsTheFieldsPressure)
{
    make_file();
    const std::vector<float> t99 = peer_values(1);
    ASSERT_EQ(t99.size(), 144u * 73u);
    ASSERT_EQ(run({"theta", "levels.grib2+120:0.99mb:t", "=", "th99.grd"}), 1) << all_messages();
    Grid th;
    GRD_info info{};
    int type = 0;
    ASSERT_EQ(GRD_read_file((path("th99.grd") + "#0").c_str(), &th.r, &info, &type), 1) << all_messages();
    EXPECT_EQ(th.r.level, -99);
    for (int i : {0, 5000, 10511}) {
        const float expected = t99[static_cast<size_t>(i)] * std::pow(1000 / 0.99f, 0.286f);
        EXPECT_NEAR(th.at(i), expected, expected * 1e-4f) << i;
    }
    for (int k = 0; k < kCount; ++k) {
        if (kFields[k].level != MISSING) continue;
        SCOPED_TRACE("record " + std::to_string(k));
        messages().clear();
        const std::string out = "th" + std::to_string(k) + ".grd";
        EXPECT_EQ(run({"theta", "levels.grib2#" + std::to_string(k), "=", out}), 0);
        EXPECT_NE(all_messages().find("theta: Isobaric level without a pressure: Isobaric (no level)"),
                  std::string::npos)
            << all_messages();
        EXPECT_FALSE(fs::exists(path(out)));
    }
}
