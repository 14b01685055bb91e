// Time, level and variable codes: the item decoders and layer packing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/var_intern.h"
#include "gridfile/cf_units.h"
#include "zev.h"

namespace {

constexpr int M = MISSING;

class VarCode : public ::testing::Test {
protected:
    void SetUp() override
    {
        FLAG_reset(M);
        var_state_reset();
    }
    void TearDown() override { var_state_reset(); }
};

// A variable list with t = 11 and a second number, as "variable.lup" gives it.
void load_list()
{
    VAR_state &st = var_state();
    st.var_list = {VAR_desc{{11, 311, M, M, M}, "Temperature", "t"},
                   VAR_desc{{52, M, M, M, M}, "Relative humidity", "rh"}};
    st.list_loaded = true;
}

TEST_F(VarCode, Times)
{
    struct Case {
        const char *item;
        int status, time;
    } cases[] = {
        {"12", 2, 12},          {"2d", 2, 48},          {"1.5day", 2, 36},     {"e3", 2, 84},
        {"d1", 2, 24},          {"h12-6avg", 2, 3006012}, {"12-6acc", 2, 4006012}, {"12-6xyz", 2, 2006012},
        {"12-6rng", 2, 2006012}, {"h12-6", 2, 12},      {"12-6", 2, 12},       {"anal-6acc", 2, 4006000},
        {"anal", 2, 0},         {"in", 2, 0},           {"INIT", 2, 0},        {"miss", 2, M},
        {"3e", 2, 84},          {"2D", 2, 48},          {"12-6MAX", 2, 6006012}, {"12-3uavg", 2, 23009012},
        {"h12-6iavg", 2, 13006012}, {"12-6var", 2, 18006012}, {"24-12dif extra", 2, 5012024},
        {"H12", 0, -1},         {"abc", 0, -1},         {"-6", 0, -1},
        // Numbers no int holds are not times.
        {"99999999999", 0, -1}, {"99999999-1acc", 0, -1},
    };
    for (const auto &c : cases) {
        int t = -1;
        EXPECT_EQ(VAR_dec_time(c.item, &t), c.status) << c.item;
        EXPECT_EQ(t, c.time) << c.item;
    }
}

TEST_F(VarCode, TimeDefaultsOutsideAParse)
{
    int t = -1;
    EXPECT_EQ(VAR_dec_time("", &t), 2);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(VAR_dec_time("time", &t), 1);
    EXPECT_EQ(t, 0);

    FLAG_set(FLAG_FCST_TIME, 24);
    EXPECT_EQ(VAR_dec_time("", &t), 1);
    EXPECT_EQ(t, 24);
    EXPECT_EQ(VAR_dec_time("time", &t), 1);
    EXPECT_EQ(t, 24);
    EXPECT_EQ(VAR_dec_time("time-6", &t), 1);
    EXPECT_EQ(t, 18);
    EXPECT_EQ(VAR_dec_time("TIME-12max", &t), 1);
    EXPECT_EQ(t, 6012024);
    // The end of an inherited range is what the offset counts from.
    FLAG_set(FLAG_FCST_TIME, 6012024);
    EXPECT_EQ(VAR_dec_time("time-6", &t), 1);
    EXPECT_EQ(t, 18);
}

TEST_F(VarCode, Levels)
{
    struct Case {
        const char *item;
        int ltype, level;
    } cases[] = {
        {"500", 100, 500},          {"p500", 100, 500},        {"500mb", 100, 500},
        {"p1000-500", 101, 50100},  {"p500-1000", 101, 50100}, {"500-300", 101, 30050},
        {"300-500", 101, 30050},    {"1000-500mb", 101, 50100}, {"sfc-500mb", 101, 50190},
        {"sfc[30]-500mb", 101, 50203}, {"maxt-500mb", 101, 50191}, {"trop-200mb", 101, 20195},
        {"trop+1000m", 104, 10995}, {"trop-1000m", 104, 10996}, {"0-1000m", 104, 10000},
        {"0-1000ft", 104, 3000},    {"0-1000m_ag", 106, 10000}, {"h0-1000", 104, 10000},
        {"a0-3000", 106, 30000},    {"1000ft", 103, 304},      {"1000ft_ag", 105, 304},
        {"2m_ag", 105, 2},          {"1500m", 103, 1500},      {"h1500", 103, 1500},
        {"a10", 105, 10},           {"0.995sig", 107, 9950},   {"s0.995", 107, 9950},
        {"s0.9-1.0", 108, 100090},  {"0.9-1.0sig", 108, 100090}, {"0.5-0.7eta", 120, 70050},
        {"0.5eta", 119, 5000},      {"320k", 113, 320},        {"k320", 113, 320},
        {"k300-320", 114, 320300},  {"300-320k", 114, 320300}, {"30mb_ag", 115, 30},
        {"0-30mb_ag", 116, 30000},  {"5lev", 109, 5},          {"2pv", 117, 2},
        {"sfc[10]", 1, 10},         {"sfc", 1, 0},             {"SFC", 1, 0},
        {"-", 9, 0},                {"sea", 1, 0},             {"sl", 102, 0},
        {"none", 0, 0},             {"trop", 7, 0},            {"frz", 4, 0},
        {"whole", 200, 0},          {"Hcld_Top", 233, 0},      {"sclw_top", 254, 0},
        {"miss", M, M},
    };
    for (const auto &c : cases) {
        int lt = -1, lv = -1;
        EXPECT_EQ(VAR_dec_level(c.item, &lt, &lv), 2) << c.item;
        EXPECT_EQ(lt, c.ltype) << c.item;
        EXPECT_EQ(lv, c.level) << c.item;
    }
}

TEST_F(VarCode, LevelsKeepingTheCallersType)
{
    int lt = 105, lv = 7;
    // A number with a word that is no unit keeps the type and names no
    // level: not the level 850 of another type.
    EXPECT_EQ(VAR_dec_level("850xyz", &lt, &lv), 2);
    EXPECT_EQ(lt, 105);
    EXPECT_EQ(lv, VAR_NO_LEVEL);
    // No default level anywhere: the pair stays.
    lv = 850;
    EXPECT_EQ(VAR_dec_level("", &lt, &lv), 2);
    EXPECT_EQ(lt, 105);
    EXPECT_EQ(lv, 850);
    FLAG_set(FLAG_LEVEL_TYPE, 100);
    FLAG_set(FLAG_LEVEL, 700);
    EXPECT_EQ(VAR_dec_level("", &lt, &lv), 1);
    EXPECT_EQ(lt, 100);
    EXPECT_EQ(lv, 700);
    lt = lv = 0;
    EXPECT_EQ(VAR_dec_level("LEVEL", &lt, &lv), 1);
    EXPECT_EQ(lt, 100);
    EXPECT_EQ(lv, 700);
}

TEST_F(VarCode, AbsurdLevelNumbersStayInRange)
{
    // Values no int holds must not overflow the packing.
    const char *items[] = {"99999999999", "p99999999999-5", "h2000000000-2000000000", "1e30sig",
                           "3000000000-3000000000", "99999999999ft", "nan", "inf-5"};
    for (const char *item : items) {
        int lt = 0, lv = 0;
        EXPECT_EQ(VAR_dec_level(item, &lt, &lv), 2) << item;
    }
    // A layer whose bounds its packing cannot hold names no level: never
    // the missing level, which every record matches.
    int lt = 0, lv = 0;
    VAR_dec_level("1999999999-1999999999", &lt, &lv);
    EXPECT_EQ(lt, 101);
    EXPECT_EQ(lv, VAR_NO_LEVEL);
}

TEST_F(VarCode, LayerPackingRoundTrip)
{
    float l1, l2;
    VAR_get_level(101, 50190, &l1, &l2);
    EXPECT_EQ(l1, 1900);
    EXPECT_EQ(l2, 500);
    VAR_get_level(100, 500, &l1, &l2);
    EXPECT_EQ(l1, 500);
    EXPECT_EQ(l2, MISSING_F);
    VAR_get_level(104, 10995, &l1, &l2);
    EXPECT_EQ(l1, 99500);
    EXPECT_EQ(l2, 1000);
    VAR_get_level(114, 320300, &l1, &l2);
    EXPECT_EQ(l1, 320);
    EXPECT_EQ(l2, 300);

    struct Case {
        int coord;
        float l1, l2;
        int ltype, level;
    } cases[] = {
        {100, 1000, 500, 101, 50100}, {101, 1000, 500, 101, 50100}, {100, 500, MISSING_F, 100, 500},
        {103, 0, 1000, 104, 10000},   {105, 0, 3000, 106, 30000},   {113, 300, 320, 114, 320300},
        {107, 1, 2, 108, 2001},       {103, 1500, MISSING_F, 103, 1500},
    };
    for (const auto &c : cases) {
        int lt = 0, lv = 0;
        EXPECT_EQ(VAR_enc_level(c.coord, c.l1, c.l2, &lt, &lv), 0);
        EXPECT_EQ(lt, c.ltype) << c.coord << " " << c.l1 << " " << c.l2;
        EXPECT_EQ(lv, c.level) << c.coord << " " << c.l1 << " " << c.l2;
    }
    // A fractional model level unpacks to its number and packs back.
    VAR_get_level(109, VAR_LEV_FRACTION - 1500, &l1, &l2);
    EXPECT_FLOAT_EQ(l1, 1.5f);
    int flt = 0, flv = 0;
    VAR_enc_level(109, l1, MISSING_F, &flt, &flv);
    EXPECT_EQ(flt, 109);
    EXPECT_EQ(flv, VAR_LEV_FRACTION - 1500);
    VAR_enc_level(109, 1.0005f, MISSING_F, &flt, &flv);
    EXPECT_EQ(flv, VAR_NO_LEVEL);
    // Packing the unpacked pressures gives the layer back.
    int lt, lv;
    VAR_get_level(101, 30050, &l1, &l2);
    VAR_enc_level(100, l1, l2, &lt, &lv);
    EXPECT_EQ(lt, 101);
    EXPECT_EQ(lv, 30050);
}

// A pressure that is no whole millibar is the isobaric level minus its
// value in Pa: decoded from a bare number or "mb", labelled and keyed with
// its decimals, the key decoding back to the same pair, and unpacked and
// packed as its pressure.  Whole millibars keep their form; the 'p' form
// reads the decimals too.
TEST_F(VarCode, PressuresBelowAMillibar)
{
    struct Case {
        const char *item;
        int level;
        const char *key, *label;
        float mb;
    } cases[] = {
        {"0.4", -40, "0.4mb", "0.4 mb", 0.4f},           {"0.4mb", -40, "0.4mb", "0.4 mb", 0.4f},
        {"0.01", -1, "0.01mb", "0.01 mb", 0.01f},        {"0.7", -70, "0.7mb", "0.7 mb", 0.7f},
        {"1.5mb", -150, "1.5mb", "1.5 mb", 1.5f},        {"787.5", -78750, "787.5mb", "787.5 mb", 787.5f},
        {"1013.25mb", -101325, "1013.25mb", "1013.25 mb", 1013.25f},
        {"500", 500, "500mb", "500 mb", 500},            {"1.0", 1, "1mb", "1 mb", 1},
        {"p0.4", -40, "0.4mb", "0.4 mb", 0.4f},          {"p1.5", -150, "1.5mb", "1.5 mb", 1.5f},
        {"p700.4", -70040, "700.4mb", "700.4 mb", 700.4f}, {"700.4", -70040, "700.4mb", "700.4 mb", 700.4f},
        {"p500.0", 500, "500mb", "500 mb", 500},
        {"99.99", VAR_LEVEL_9999PA, "99.99mb", "99.99 mb", 99.99f},
        {"p99.99", VAR_LEVEL_9999PA, "99.99mb", "99.99 mb", 99.99f},
    };
    for (const auto &c : cases) {
        int lt = 0, lv = 0;
        EXPECT_EQ(VAR_dec_level(c.item, &lt, &lv), 2) << c.item;
        EXPECT_EQ(lt, 100) << c.item;
        EXPECT_EQ(lv, c.level) << c.item;
        char key[32] = "", label[64] = "";
        EXPECT_STREQ(VAR_level(key, 100, c.level), c.key) << c.item;
        VAR_make_datalevel(0, 100, c.level, label);
        EXPECT_STREQ(label, c.label) << c.item;
        int lt2 = 0, lv2 = 0;
        VAR_dec_level(key, &lt2, &lv2);
        EXPECT_EQ(lt2, 100) << key;
        EXPECT_EQ(lv2, c.level) << key;
        float l1 = 0, l2 = 0;
        VAR_get_level(100, c.level, &l1, &l2);
        EXPECT_FLOAT_EQ(l1, c.mb) << c.item;
        EXPECT_EQ(l2, MISSING_F) << c.item;
        VAR_enc_level(100, l1, MISSING_F, &lt2, &lv2);
        EXPECT_EQ(lt2, 100) << c.item;
        EXPECT_EQ(lv2, c.level) << c.item;
    }
    // The missing level stays missing, not 99.99 mb.
    float l1 = 0, l2 = 0;
    VAR_get_level(100, M, &l1, &l2);
    EXPECT_EQ(l1, MISSING_F);
    int level = 7;
    EXPECT_EQ(VAR_pressure_level(0.005, &level), 0);
    EXPECT_EQ(VAR_pressure_level(3e7, &level), 0);
    EXPECT_EQ(VAR_pressure_level(-5, &level), 0);
    EXPECT_EQ(VAR_pressure_level(-0.05, &level), 0);
    EXPECT_EQ(level, 7);
    // 99.99 mb keeps a level of its own, neither the missing level nor 9999 mb.
    EXPECT_EQ(VAR_pressure_level(99.99, &level), 1);
    EXPECT_EQ(level, VAR_LEVEL_9999PA);
    EXPECT_NE(level, M);
    EXPECT_DOUBLE_EQ(VAR_level_mb(level), 99.99);
    level = 7;
    // Single precision values of a file: 0.7f is 69.9999988 Pa.
    EXPECT_EQ(VAR_pressure_level(static_cast<double>(0.7f), &level), 1);
    EXPECT_EQ(level, -70);
}

// A level word naming a pressure the codes cannot hold (below 0, finer
// than 1 Pa) decodes to
// VAR_NO_LEVEL, which no record holds, never to the whole millibar before
// its point or to another level's code ("-5" is not 5 Pa).  Such a level,
// and the missing one, is labelled as no level, never "-9999 mb", and holds
// no pressure for the computations that need one.
TEST_F(VarCode, PressuresNoCodeHoldsNameNoLevel)
{
    struct Case {
        const char *item;
        int ltype;
    } cases[] = {{"0.001mb", 100}, {"0.005", 100}, {"-0.4", 100},    {"-5", 100},      {"-5mb", 100},
                 {"p0.001", 100}, {"p-5", 100},
                 {"p-0.4", 100},   {"p0.4-300", 101}};
    for (const auto &c : cases) {
        int lt = 0, lv = 0;
        EXPECT_EQ(VAR_dec_level(c.item, &lt, &lv), 2) << c.item;
        EXPECT_EQ(lt, c.ltype) << c.item;
        EXPECT_EQ(lv, VAR_NO_LEVEL) << c.item;
    }
    // The missing level keeps its words; whole pressures keep their codes.
    int lt = 0, lv = 0;
    VAR_dec_level("-9999", &lt, &lv);
    EXPECT_EQ(lv, M);
    VAR_dec_level("p0", &lt, &lv);
    EXPECT_EQ(lv, 0);

    for (const int level : {M, VAR_NO_LEVEL}) {
        char key[32] = "", label[64] = "";
        EXPECT_STREQ(VAR_level(key, 100, level), "p") << level;
        VAR_make_datalevel(0, 100, level, label);
        EXPECT_STREQ(label, "Isobaric (no level)") << level;
        float l1 = 0, l2 = 0;
        VAR_get_level(100, level, &l1, &l2);
        EXPECT_EQ(l1, MISSING_F) << level;
        double mb = 7;
        EXPECT_EQ(VAR_level_pressure(100, level, &mb), -1) << level;
        EXPECT_EQ(mb, M) << level;
    }

    // The pressure of a level pair: isobaric levels only.
    const struct {
        int ltype, level, result;
        double mb;
    } pressures[] = {{100, 500, 1, 500}, {100, -40, 1, 0.4}, {100, -78750, 1, 787.5}, {100, 0, 1, 0},
                     {105, 2, 0, 7},     {109, 5, 0, 7}};
    for (const auto &p : pressures) {
        double mb = 7;
        EXPECT_EQ(VAR_level_pressure(p.ltype, p.level, &mb), p.result) << p.ltype << " " << p.level;
        EXPECT_DOUBLE_EQ(mb, p.mb) << p.ltype << " " << p.level;
    }
    // Packing a pressure no code holds gives no level either.
    VAR_enc_level(100, 0.005f, MISSING_F, &lt, &lv);
    EXPECT_EQ(lt, 100);
    EXPECT_EQ(lv, VAR_NO_LEVEL);
}

// A pressure in another unit than mb, or with an exponent, names the level
// of its own pressure in mb, never the whole millibar before its point
// ("0.4hPa" was the 0 mb field, "1e3" the 1 mb field); a word that is no
// unit names no level.
TEST_F(VarCode, PressuresInAnyUnitNameTheirOwnLevel)
{
    const struct {
        const char *item;
        int ltype, level;
    } cases[] = {
        {"0.4hPa", 100, -40},      {"0.4mbar", 100, -40},    {"0.99hPa", 100, -99},    {"0.5hPa", 100, -50},
        {"1.5hPa", 100, -150},     {"700.4hPa", 100, -70040}, {"700.4 hPa", 100, -70040}, {"1e3", 100, 1000},
        {"1.0e3mb", 100, 1000},    {"1E3", 100, 1000},       {"p1e3", 100, 1000},      {"7.004e2", 100, -70040},
        {"2.5e+2mb", 100, 250},    {"40Pa", 100, -40},       {"0.04kPa", 100, -40},    {"50kPa", 100, 500},
        {"0.5bar", 100, 500},      {"1atm", 100, -101325},   {"850HPA", 100, 850},     {"850millibars", 100, 850},
        {"5hectopascals", 100, 5}, {"0.1dbar", 100, 10},     {"70kPa-50kPa", 101, 50070}, {"1000hPa-500hPa", 101, 50100},
        {"1e-2hPa", 100, -1},
        // No level: pressures no code holds, words that are no unit (or a
        // pressure unit only in another case: "mPa" is not "MPa"), numbers
        // no int holds.
        {"0.4x", 100, VAR_NO_LEVEL},   {"0.4pa", 100, VAR_NO_LEVEL},  {"0.4KPA", 100, VAR_NO_LEVEL},
        {"1e-3", 100, VAR_NO_LEVEL},   {"-0.4hPa", 100, VAR_NO_LEVEL}, {"-9.999bar", 100, VAR_NO_LEVEL},
        {"1e50", 100, VAR_NO_LEVEL},   {"1e400mb", 100, VAR_NO_LEVEL}, {"1e30sig", 107, VAR_NO_LEVEL},
        {"1e12m", 103, VAR_NO_LEVEL},  {"12.5psi", 100, VAR_NO_LEVEL}, {"5e5mPa", 100, VAR_NO_LEVEL},
    };
    for (const auto &c : cases) {
        int lt = 100, lv = 7;
        EXPECT_EQ(VAR_dec_level(c.item, &lt, &lv), 2) << c.item;
        EXPECT_EQ(lt, c.ltype) << c.item;
        EXPECT_EQ(lv, c.level) << c.item;
    }
    // The other unit words keep their meaning; "0.5eta" has no exponent.
    const struct {
        const char *item;
        int ltype, level;
    } others[] = {{"0.5eta", 119, 5000}, {"2e3m", 103, 2000}, {"1e3ft", 103, 304}, {"-9999", 100, M},
                  {"-9999ft", 103, M},   {"1e1lev", 109, 10}, {"2e1mb_ag", 115, 20}};
    for (const auto &c : others) {
        int lt = 0, lv = 7;
        VAR_dec_level(c.item, &lt, &lv);
        EXPECT_EQ(lt, c.ltype) << c.item;
        EXPECT_EQ(lv, c.level) << c.item;
    }
}

// Every word names its own level or none (VAR_NO_LEVEL, which no record
// holds): after 'p' the unit counts ("p850kPa" is 8500 mb, never 850); a
// word that is no unit, no number or no keyword names none (the type a
// word names stays, else the caller's, 42 here); blanks around a word are
// no part of it; a layer's units must be units of one layer type and its
// bounds fit their packing; a value with a fraction names no level of a
// type of whole values ("2.5m_ag" is not the 2 m field).
TEST_F(VarCode, EveryWordNamesItsOwnLevelOrNone)
{
    constexpr int NO = VAR_NO_LEVEL, K = 42;
    const struct {
        const char *item;
        int ltype, level;
    } cases[] = {
        // 'p' and a unit.
        {"p850kPa", 100, 8500},   {"p0.4kPa", 100, 4},     {"p0.4dbar", 100, 40},   {"p1e3bar", 100, 1000000},
        {"p1e3Pa", 100, 10},      {"p1000atm", 100, 1013250}, {"p850hPa", 100, 850}, {"p1000-500hPa", 101, 50100},
        {"p1e3x", 100, NO},       {"p850hpaa", 100, NO},   {"p850m", 100, NO},      {"pxyz", 100, NO},
        {"p", K, NO},             {"p-5", 100, NO},
        // Words that decode to no level.
        {"nan", K, NO},           {"inf", K, NO},          {"-inf", K, NO},         {"sfcxyz", K, NO},
        {"sfc[", K, NO},          {"sfc[3]x", K, NO},      {"xyz", K, NO},          {"850xyz", K, NO},
        {"hxyz", 103, NO},        {"h1500.5", 103, NO},    {"h1500x", 103, NO},     {"a2.5", 105, NO},
        {"000000000000000000000000000000", 100, 0},
        // Blanks.
        {" 850", 100, 850},       {"850 ", 100, 850},      {"\t850\n", 100, 850},   {"  p850  ", 100, 850},
        {" sfc", 1, 0},           {"850 mb", 100, 850},
        // Layers.
        {"10-0x", K, NO},         {"500-0q", K, NO},       {"10-0cm_bg", 112, 10},  {"0-10cm_bg", 112, 10000},
        {"100-40cm_bg", 112, 40100}, {"sfc-500", K, NO},   {"trop-200", K, NO},     {"xyz-500mb", 101, NO},
        {"500mb-1000m", K, NO},   {"1000-925", 101, 92100}, {"1000.5-500", 101, NO}, {"20000-500", 101, NO},
        {"1.00-0.33sig", 108, 33100}, {"0.995-1.0sig", 108, NO}, {"300-1500k", 114, NO}, {"-5-10k", 114, NO},
        {"300 - 320 k", 114, 320300}, {"sfc[8000]-500mb", 101, NO}, {"maxt-500hPa", 101, 50191},
        {"sfc[3]-500mb", 101, NO}, // 2003 would pack as the surface, 2000
        // Single values.
        {"2.5m_ag", 105, NO},     {"2.0m_ag", 105, 2},     {"10cm_bg", 111, 10},    {"0.99555sig", 107, NO},
        {"0.995sig", 107, 9950},  {"0.29sig", 107, 2900},  {"1.5lev", 109, VAR_LEV_FRACTION - 1500},
        {"1.0005lev", 109, NO},   {"-1.5lev", 109, NO},    {"-2lev", 109, -2},      {"7.25psi", 100, -49987},
        {"12.5psi", 100, NO},     {"850.00004", 100, 850}, {"5e5mPa", K, NO},
        // The keys of labels.
        {"2*10^-6Km2/kgs", 117, 2}, {"-2*10^-6Km2/kgs", 117, -2}, {"2*10^-6 Km2/kgs", 117, 2},
        {"2.5*10^-6Km2/kgs", K, NO}, {"seq3", 241, 3},    {"seq", K, NO},          {"seq3x", K, NO},
        {"top", 8, 0},            {"cld_bot", 2, 0},       {"cld_top", 3, 0},       {"gscld_bot", 206, 0},
        {"sccld_top", 249, 0},    {"dccld_bot", 251, 0},   {"msl", 102, 0},
    };
    for (const auto &c : cases) {
        int lt = K, lv = 7;
        EXPECT_EQ(VAR_dec_level(c.item, &lt, &lv), 2) << c.item;
        EXPECT_EQ(lt, c.ltype) << c.item;
        EXPECT_EQ(lv, c.level) << c.item;
    }
    // A word of blanks is no word: the pair stays, as for an empty one.
    int lt = K, lv = 7;
    EXPECT_EQ(VAR_dec_level("  ", &lt, &lv), 2);
    EXPECT_EQ(lt, K);
    EXPECT_EQ(lv, 7);
}

// A unit reader beside the words' own units (the calculator passes the
// netCDF reader's) adds its pressure units, single and in layers, and
// nothing else: the words' own units keep their meaning.
TEST_F(VarCode, AnExtraUnitReaderAddsPressureUnits)
{
    const VAR_unit_reader reader = [](const char *unit, double *mb) {
        if (std::strcmp(unit, "N/m2") == 0 || std::strcmp(unit, "m") == 0) {
            *mb = 0.01;
            return true;
        }
        return false;
    };
    const struct {
        const char *item;
        int ltype, level;
    } cases[] = {{"85000N/m2", 100, 850},         {"p85000N/m2", 100, 850}, {"100000N/m2-50000N/m2", 101, 50100},
                 {"85000x", 42, VAR_NO_LEVEL},   {"1500m", 103, 1500},     {"850", 100, 850}};
    for (const auto &c : cases) {
        int lt = 42, lv = 7;
        EXPECT_EQ(VAR_dec_level_units(c.item, &lt, &lv, reader), 2) << c.item;
        EXPECT_EQ(lt, c.ltype) << c.item;
        EXPECT_EQ(lv, c.level) << c.item;
    }
    int lt = 42, lv = 7;
    VAR_dec_level("85000N/m2", &lt, &lv);
    EXPECT_EQ(lv, VAR_NO_LEVEL);
}

// The key of every level type that has a value decodes to that level,
// and its long label shows the same value: sigma and eta levels with as
// many decimals as they hold ("0.995", never "0.99"), fractional model
// levels, sigma layers in hundredths as the readers pack them, PV
// surfaces, depth layers, the keys of the special levels.  Left out, as
// the labels define them: levels of types 0, 9 and 10 and isobaric layers
// of 1000 or less (empty keys), the isobaric level without a pressure
// ("p" names none), and surface layers above 2000 (sfc[N] is also N).
TEST_F(VarCode, TheKeyOfEveryLevelNamesThatLevel)
{
    const struct {
        int ltype, level;
        const char *key, *label;
    } cases[] = {
        {1, 0, "sfc", "Surface"},            {1, 10, "sfc[10]", "Surface[10]"},   {2, 0, "cld_bot", "Cloud base"},
        {3, 0, "cld_top", "Cloud top"},      {4, 0, "frz", "Frz level"},          {5, 0, "lcl", "LCL"},
        {6, 0, "mwnd", "Max wind"},          {7, 0, "trop", "Tropopause"},        {8, 0, "top", "Top"},
        {100, 850, "850mb", "850 mb"},       {100, -40, "0.4mb", "0.4 mb"},
        {100, VAR_LEVEL_9999PA, "99.99mb", "99.99 mb"},
        {100, -49987, "499.87mb", "499.87 mb"}, {101, 50100, "1000-500mb", "1000-500 mb"},
        {101, 50190, "sfc-500mb", "sfc-500 mb"}, {101, 50203, "sfc[30]-500mb", "sfc[30]-500 mb"},
        {101, 20195, "1950-200mb", "trop-200 mb"}, {102, 0, "sl", "Sea level"},
        {103, 1829, "1829m", "1829 m"},      {104, 10000, "0-1000m", "0-1000 m"},
        {104, 10995, "99500-1000m", "trop+1000 m"}, {105, 2, "2m_ag", "2 m AG"},
        {106, 30000, "0-3000m_ag", "0-3000 m AG"}, {107, 9950, "0.995sig", "0.995 sigma"},
        {107, 5000, "0.50sig", "0.50 sigma"}, {107, 9955, "0.9955sig", "0.9955 sigma"},
        {107, 10000, "1.00sig", "1.00 sigma"}, {108, 33100, "1.00-0.33sig", "1.00-0.33 sigma"},
        {108, 72094, "0.94-0.72sig", "0.94-0.72 sigma"}, {109, 5, "5lev", "5 lev"},
        {109, VAR_LEV_FRACTION - 1500, "1.5lev", "1.5 lev"}, {109, VAR_LEV_FRACTION - 1, "0.001lev", "0.001 lev"},
        {111, 10, "10cm_bg", "10 cm BG"},    {112, 10, "10-0cm_bg", "10-0 cm BG"},
        {112, 40100, "100-40cm_bg", "100-40 cm BG"}, {113, 320, "320K", "320 K"},
        {114, 320300, "300-320K", "300-320 K"}, {114, 320050, " 50-320K", " 50-320 K"},
        {115, 30, "30mb_ag", "30 mb AG"},    {116, 30000, "0-30mb_ag", "0-30 mb AG"},
        {117, 2, "2*10^-6Km2/kgs", "2*10^-6 Km2/kgs"}, {117, -2, "-2*10^-6Km2/kgs", "-2*10^-6 Km2/kgs"},
        {119, 9950, "0.995eta", "0.995 Eta"}, {120, 70050, "0.50-0.70eta", "0.50-0.70 Eta"},
        {200, 0, "whole", "Whole atms"},     {204, 0, "top_frz", "Top frz level"},
        {206, 0, "gscld_bot", "Grid cld bot lvl"}, {207, 0, "gscld_top", "Grid cld top lvl"},
        {209, 0, "blcld_bot", "Bound lyr cld bot"}, {215, 0, "cld_ceil", "Cld ceiling"},
        {234, 0, "hcld_lyr", "High cld lyr"}, {245, 0, "wbzero", "Wet bulb zero lvl"},
        {248, 0, "sccld_bot", "Shal Conv cld bot lvl"}, {252, 0, "dccld_top", "Deep Conv cld top lvl"},
        {254, 0, "sclw_top", "Supercool liq wat top"}, {241, 3, "seq3", "Sequence 3"},
    };
    for (const auto &c : cases) {
        const std::string what = std::to_string(c.ltype) + " " + std::to_string(c.level);
        char key[64] = "", label[96] = "";
        EXPECT_STREQ(VAR_level(key, c.ltype, c.level), c.key) << what;
        VAR_make_datalevel(0, c.ltype, c.level, label);
        EXPECT_STREQ(label, c.label) << what;
        int lt = 42, lv = 7;
        VAR_dec_level(key, &lt, &lv);
        EXPECT_EQ(lt, c.ltype) << what << " " << key;
        EXPECT_EQ(lv, c.level) << what << " " << key;
    }
}

// The pressure units of a level word are units the CF reader (through the
// udunits2 unit database) takes for a pressure, with the same factor, in
// each case of their spelling that the word takes.
TEST_F(VarCode, LevelUnitsAreThoseTheCfReaderTakes)
{
    const char *const words[] = {"mb",       "MB",          "mbar",        "MBAR",      "hPa",        "HPA",
                                 "millibar", "Millibars",   "hectopascal", "hectopascals", "Pa",      "pascal",
                                 "Pascals",  "daPa",        "kPa",         "kilopascal", "kilopascals", "MPa",
                                 "megapascal", "bar",       "bars",        "BAR",       "cbar",       "centibar",
                                 "dbar",     "decibar",     "decibars",    "atm",       "atmosphere", "atmospheres",
                                 "psi",      "torr",        "Torr",        "mmHg"};
    for (const char *w : words) {
        double mb = 0, hpa = 0;
        ASSERT_TRUE(VAR_pressure_unit(w, &mb)) << w;
        ASSERT_TRUE(CF_pressure_units(w, &hpa)) << w;
        EXPECT_NEAR(mb / hpa, 1.0, 1e-12) << w << ": " << mb << " against " << hpa;
    }
    // Words the level reads as no pressure: other quantities, and symbols
    // in a case that names another unit or none.
    for (const char *w : {"m", "k", "lev", "sig", "x", "mPa", "pa", "KPA", "Kpa", "ATM", "PSI", "N/m2", ""}) {
        double mb = 0;
        EXPECT_FALSE(VAR_pressure_unit(w, &mb)) << w;
    }
}

TEST_F(VarCode, VariableNamesAndNumbers)
{
    load_list();
    VAR_data d;
    VAR_data_init(&d);
    EXPECT_EQ(VAR_dec_var("T", &d), 11);
    EXPECT_STREQ(d.name, "T");
    EXPECT_EQ(d.var[1], 311);
    EXPECT_EQ(d.type, 2);  // the default type

    VAR_data_init(&d);
    EXPECT_EQ(VAR_dec_var("52", &d), 52);
    EXPECT_STREQ(d.name, "Relative humidity");

    VAR_data_init(&d);
    EXPECT_EQ(VAR_dec_var("anom-t", &d), 11);  // the abbreviation follows the '-'
    VAR_data_init(&d);
    EXPECT_EQ(VAR_dec_var("+rh", &d), 52);
    VAR_data_init(&d);
    EXPECT_EQ(VAR_dec_var("unknown", &d), 0);
    EXPECT_EQ(d.var[0], 0);
    VAR_data_init(&d);
    EXPECT_EQ(VAR_dec_var("a_very_long_variable_name", &d), 0);
    EXPECT_STREQ(d.name, "a_very_long_variabl");

    VAR_data_init(&d);
    d.var[0] = 7;
    EXPECT_EQ(VAR_dec_var("#3.5", &d), 1);
    EXPECT_EQ(d.type, 40);
    EXPECT_EQ(d.var[0], 7);

    VAR_data_init(&d);
    EXPECT_EQ(VAR_dec_var("", &d), 0);
}

TEST_F(VarCode, EnsembleCodes)
{
    load_list();
    struct Case {
        const char *name;
        int var;
    } cases[] = {
        {"ensmean[]t", 19000011},
        {"ensdev[]t", 19001011},
        {"ens[+3]t", 19343011},
        {"ens[-3]t", 19323011},
        {"ens[2]t", 19302011},
        {"ens[c2]t", 19302011},
        // Every digit is the member's ("ens[12]" was kind '1', member 2,
        // and gave the plain variable).
        {"ens[12]t", 19312011},
        {"ens[19]t", 19319011},
        {"ens[c19]t", 19319011},
        {"ens[-19]t", 19339011},
        {"ens[+19]t", 19359011},
        // Members from 20 on: codes of their own for every kind.
        {"ens[20]t", 1610020011},
        {"ens[c20]t", 1610020011},
        {"ens[-20]t", 1620020011},
        {"ens[+25]t", 1630025011},
        {"ens[50]t", 1610050011},
        {"ens[c0009999]t", 1619999011},
        {"ensprob[>273.15]t", 110000 + 1910002000 + 227},
        {"ensprob[<0]t", 110000 + 1910001000},
        {"ensprob[^1]t", 110000 + 1910003010},
        {"ensprob[<-1]t", 110000 + 1910001000 + 5010},
        // The abbreviation is bounded: a long one simply matches nothing.
        {"ensmean[]abcdefghijklmnopqrstuvwxyz", 19000000},
    };
    for (const auto &c : cases) {
        VAR_data d;
        VAR_data_init(&d);
        EXPECT_EQ(VAR_dec_var(c.name, &d), c.var) << c.name;
    }
}

// A member word that names no member of a kind with a code is refused with
// a message, its request left matching no record (never the plain
// variable); the second number of the abbreviation is coded as the first.
TEST_F(VarCode, MemberWordsNameTheirMemberOrNothing)
{
    load_list();
    std::vector<std::string> said;
    static std::vector<std::string> *sink;
    sink = &said;
    MESS_set_writer([](M_type, const std::string &text) { sink->push_back(text); });
    for (const char *word : {"ens[x2]t", "ens[c-1]t", "ens[-+1]t", "ens[]t", "ens[c]t", "ens[ 2]t", "ens[10000]t",
                             "ens[+99999999999]t", "ens[2t", "ens[2.5]t"}) {
        SCOPED_TRACE(word);
        said.clear();
        VAR_data d;
        VAR_data_init(&d);
        EXPECT_EQ(VAR_dec_var(word, &d), 0);
        for (int v : d.var) EXPECT_EQ(v, M);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find(std::string("Invalid ensemble member: ") + word), std::string::npos) << said[0];
    }
    MESS_set_writer(nullptr);
    VAR_data d;
    VAR_data_init(&d);
    EXPECT_EQ(VAR_dec_var("ens[-25]t", &d), 1620025011);
    EXPECT_EQ(d.var[1], 1620025311);
    EXPECT_EQ(d.var[2], M);
    VAR_data_init(&d);
    EXPECT_EQ(VAR_dec_var("ens[2]t", &d), 19302011);
    EXPECT_EQ(d.var[1], 19302311);
}

// Member codes: distinct over every kind (0-255), member and parameter of
// the list, members 0-19 of kinds 0-35 as stored files hold them, the
// others clear of every other range of variable numbers: parameters (below
// 1000), unnamed parameters (up to 255255255, and from VAR_GRIB1_UNKNOWN to
// VAR_GRIB2_UNKNOWN + 255255255), ensemble means, spreads and the first
// twenty members (19000000 to 19999999), probabilities (from 1910000000).
TEST_F(VarCode, MemberCodesCollideWithNothing)
{
    const struct {
        int var, kind, member, code;
    } fixed[] = {
        {11, 1, 0, 19300011},      {11, 2, 19, 19339011},     {11, 4, 3, 19363011},
        {999, 5, 19, 19399999},    {11, 0, 0, 19280011},      {11, 0, 20, 1600020011},
        {11, 3, 9999, 1639999011},
        // Types NCEP's GRIB 1 extension does not list: 6-35 keep the first
        // formula for members 0-19 (type 48 member 19 and type 44 member
        // 99 took 20259011 both), the rest a range of their own.
        {11, 6, 0, 19400011},      {11, 35, 19, 19999011},    {11, 6, 20, 1660020011},
        {11, 35, 20, 1689020011},  {11, 36, 0, 1690000011},   {11, 44, 99, 1698099011},
        {11, 48, 19, 1702019011},  {999, 255, 999, 1909999999},
    };
    for (const auto &f : fixed) EXPECT_EQ(VAR_ens_member_code(f.var, f.kind, f.member), f.code) << f.kind << " " << f.member;
    std::vector<int> seen;
    for (int var : {0, 1, 11, 191, 999})
        for (int kind = 0; kind <= VAR_ENS_KIND_MAX; ++kind)
            for (int member = 0; member <= (kind <= 5 ? VAR_ENS_MEMBER_MAX : VAR_ENS_TYPE_MEMBER_MAX); ++member) {
                const int code = VAR_ens_member_code(var, kind, member);
                seen.push_back(code);
                ASSERT_EQ(code % 1000, var);
                if (member < 20 && kind <= 35) {
                    ASSERT_TRUE(code >= 19280000 && code <= 19999999) << code;
                } else {
                    ASSERT_GT(code, VAR_GRIB2_UNKNOWN + 255255255) << code;
                    ASSERT_LT(code, 1910000000) << code;
                }
                // Never read back as a parameter no table names.
                ASSERT_EQ(VAR_unknown_code(code, nullptr, nullptr, nullptr, nullptr), 0) << code;
            }
    // Means and spreads of the same variables beside them.
    for (int var : {0, 1, 11, 191, 999}) {
        seen.push_back(var + 19000000);
        seen.push_back(var + 19001000);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    // What no code holds leaves the variable: a kind or member outside the
    // ranges, and a parameter no table names (its number from 1000 on).
    const struct {
        int var, kind, member;
    } none[] = {{11, -1, 1}, {11, 256, 1}, {11, 1, -1}, {11, 1, 10000}, {11, 6, 1000}, {11, 255, 1000},
                {1000, 1, 3}, {VAR_GRIB2_UNKNOWN + 250, 1, 3}, {VAR_GRIB1_UNKNOWN + 98128122, 1, 20}, {-9999, 1, 1}};
    for (const auto &n : none) EXPECT_EQ(VAR_ens_member_code(n.var, n.kind, n.member), n.var) << n.kind << " " << n.member;
}

TEST_F(VarCode, PlotTypeByKindAndFlag)
{
    VAR_data d;
    VAR_data_init(&d);
    d.flag = 2;  // a function head
    VAR_dec_var("thetae", &d);
    EXPECT_EQ(d.type, 10);
    VAR_data_init(&d);
    d.flag = 2;
    VAR_dec_var("strm", &d);
    EXPECT_EQ(d.type, 23);
    VAR_data_init(&d);
    d.flag = 6;  // a vector head
    VAR_dec_var("wnd", &d);
    EXPECT_EQ(d.type, 10);

    FLAG_set(FLAG_PLOT_TYPE, 15);
    VAR_data_init(&d);
    d.flag = 6;
    VAR_dec_var("wnd", &d);
    EXPECT_EQ(d.type, 15);
    VAR_data_init(&d);
    VAR_dec_var("t", &d);
    EXPECT_EQ(d.type, 15);

    FLAG_set(FLAG_PLOT_TYPE, 30);
    VAR_set_def_type(3);
    VAR_data_init(&d);
    VAR_dec_var("t", &d);
    EXPECT_EQ(d.type, 3);
    d.type = 31;
    VAR_dec_var("t", &d);  // a type already chosen stays
    EXPECT_EQ(d.type, 31);
}

}  // namespace
