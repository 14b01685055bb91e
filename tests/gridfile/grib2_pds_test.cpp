// GRIB edition 2 product definitions: surfaces to level codes, statistics
// to time codes, ensemble and probability products, and the parameter
// table "grib2_var.lup".
#include <gtest/gtest.h>

#include <string>

#include "core/var_tool.h"
#include "grib2_fixture.h"

using namespace gridfix;
using namespace g2;

namespace {

const std::string kData = ZEV_SHARED_DATA "/grib2/";

class Grib2Product : public Grib2Test {
protected:
    // The header of the one field of a message with this product section.
    int decode(const Section &pds, Grid &g)
    {
        return read(message({ids(), latlon(4, 3, 40, 0, 38, 3), pds, data_rep(), data()}), g);
    }
    // A product section with its surfaces: type, scale factor and scaled
    // value of each (a second type of 255 is no second surface).
    static Section surfaces(int number, int t1, int f1, long v1, int t2, int f2, long v2)
    {
        Section s = product(number);
        s.u8(23, static_cast<unsigned>(t1)).s8(24, f1).s32(25, v1);
        s.u8(29, static_cast<unsigned>(t2)).s8(30, f2).s32(31, v2);
        return s;
    }
};

TEST_F(Grib2Product, SurfacesToLevels)
{
    struct Case {
        const char *name;
        int number;
        int t1, f1;
        long v1;
        int t2, f2;
        long v2;
        int ltype, level;
    } cases[] = {
        {"500 hPa", 0, 100, 0, 50000, 255, 0, 0, 100, 500},
        {"1000-500 hPa", 0, 100, 0, 100000, 100, 0, 50000, 101, 100050},
        {"mean sea level", 0, 101, 0, 0, 255, 0, 0, 102, 0},
        {"1829 m above sea level", 0, 102, 0, 1829, 255, 0, 0, 103, 1829},
        {"2 m", 0, 103, 0, 2, 255, 0, 0, 105, 2},
        {"2 m, time range", 8, 103, 0, 2, 255, 0, 0, 105, 2},
        {"1.5 m rounds", 0, 103, 1, 15, 255, 0, 0, 105, 2},
        {"1.5 m truncates over a time range", 8, 103, 1, 15, 255, 0, 0, 105, 1},
        {"0-6000 m above ground", 0, 103, 0, 6000, 103, 0, 0, 106, 60000},
        {"sigma 0.995", 0, 104, 3, 995, 255, 0, 0, 107, 9950},
        {"sigma layer 0.44-1", 0, 104, 2, 44, 104, 2, 100, 108, 44100},
        {"hybrid level 70", 0, 105, 0, 70, 255, 0, 0, 109, 70},
        {"soil 0.1-0.4 m", 0, 106, 1, 1, 106, 1, 4, 112, 10040},
        {"soil 0.1-0.4 m, bounds scaled apart", 0, 106, 2, 10, 106, 1, 4, 112, 10040},
        {"soil 0.1 m", 0, 106, 1, 1, 255, 0, 0, 111, 10},
        {"320 K", 0, 107, 0, 320, 255, 0, 0, 113, 320},
        {"30-0 hPa above ground", 0, 108, 0, 3000, 108, 0, 0, 116, 30000},
        {"PV 2", 0, 109, 9, 2000, 255, 0, 0, 117, 2},
        {"PV -2", 0, 109, 9, -2000, 255, 0, 0, 117, -2},
        {"eta 0.995", 0, 111, 3, 995, 255, 0, 0, 119, 9950},
        {"eta layer", 0, 111, 2, 50, 111, 2, 100, 120, 50100},
        {"entire atmosphere", 0, 200, 0, 0, 255, 0, 0, 200, 0},
        {"missing scale factor", 0, 1, -127, 0, 255, 0, 0, 1, -9999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        ASSERT_EQ(decode(surfaces(c.number, c.t1, c.f1, c.v1, c.t2, c.f2, c.v2), g), 0);
        EXPECT_EQ(g.r.ltype, c.ltype);
        EXPECT_EQ(g.r.level, c.level);
    }
}

TEST_F(Grib2Product, StatisticsToTimeCodes)
{
    struct Case {
        const char *name;
        int number, unit;
        unsigned long start;
        int process;
        unsigned long length;
        int time;
    } cases[] = {
        {"6-hour accumulation", 8, 1, 6, 1, 6, 4006012},
        {"the same in 6-hour units", 8, 11, 1, 1, 1, 4006012},
        {"3-hour units", 8, 10, 2, 1, 1, 4006009},
        {"12-hour maximum", 8, 1, 0, 2, 12, 6000012},
        {"minimum", 8, 1, 12, 3, 12, 7012024},
        {"difference", 8, 1, 0, 4, 3, 5000003},
        {"other process: range", 8, 1, 0, 9, 3, 2000003},
        {"days of a probability", 9, 2, 3, 0, 2, 3072120},
        {"minutes of an accumulation", 8, 0, 90, 1, 60, 4001002},
        {"months of a probability", 9, 3, 1, 1, 1, 4901902},
        {"member average", 11, 1, 6, 0, 6, 3006012},
        {"derived minimum", 12, 1, 6, 3, 6, 7006012},
    };
    const int at[13] = {0, 0, 0, 0, 0, 0, 0, 0, 47, 60, 0, 50, 49};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Section s = product(c.number);
        s.u8(18, static_cast<unsigned>(c.unit)).u32(19, c.start);
        // The length of the time range in the same unit.
        s.u8(at[c.number], static_cast<unsigned>(c.process)).u32(at[c.number] + 3, c.length);
        s.u8(at[c.number] + 2, static_cast<unsigned>(c.unit));
        Grid g;
        ASSERT_EQ(decode(s, g), 0);
        EXPECT_EQ(g.r.time, c.time);
        // The 30 minutes of the start of 90 move the reference time
        // (12:30) on.
        EXPECT_EQ(g.r.date.hour, c.unit == 0 ? 13 : 12);
        EXPECT_EQ(g.r.date.min, c.unit == 0 ? 0 : 30);
    }
    // A length counted in another unit than the start: 6 hours from 6 in
    // 360 minutes.
    Section mixed = product(8);
    mixed.u8(18, 1).u32(19, 6).u8(47, 1).u8(49, 0).u32(50, 360);
    Grid m;
    ASSERT_EQ(decode(mixed, m), 0);
    EXPECT_EQ(m.r.time, 4006012);
}

// Forecast times of the fixed-time templates in every unit: whole hours in
// the time code (days beyond 799 hours as 800 + days, months as 900 +
// months), the seconds the code cannot hold moving the reference time
// (12:30; its seconds are not kept) on, so that it plus the forecast
// hours is the valid time.
TEST_F(Grib2Product, ForecastTimesInTheirUnits)
{
    struct Case {
        const char *name;
        int unit;
        unsigned long value;
        int time, hour, min, sec;
    } cases[] = {
        {"hours", 1, 6, 6, 12, 30, 0},
        {"minutes", 0, 30, 0, 13, 0, 0},
        {"minutes over hours", 0, 150, 2, 13, 0, 0},
        {"days", 2, 2, 48, 12, 30, 0},
        {"40 days", 2, 40, 840, 12, 30, 0},
        {"3 hours", 10, 3, 9, 12, 30, 0},
        {"6 hours", 11, 2, 12, 12, 30, 0},
        {"12 hours", 12, 2, 24, 12, 30, 0},
        {"seconds", 13, 3615, 1, 12, 30, 15},
        {"months", 3, 6, 906, 12, 30, 0},
        {"years", 4, 2, 924, 12, 30, 0},
        {"no such unit", 9, 6, -9999, 12, 30, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Section s = product(0);
        s.u8(18, static_cast<unsigned>(c.unit)).u32(19, c.value);
        Grid g;
        ASSERT_EQ(decode(s, g), 0);
        EXPECT_EQ(g.r.time, c.time);
        EXPECT_EQ(g.r.date.day, 15);
        EXPECT_EQ(g.r.date.hour, c.hour);
        EXPECT_EQ(g.r.date.min, c.min);
        EXPECT_EQ(g.r.date.sec, c.sec);
    }
}

// Template 4.8 without a statistical process: a range longer than 250
// hours is taken from the end of the overall interval (reference time
// 2024-03-15 12:30, end 2024-03-20 12:30, start 6: 114 hours).
TEST_F(Grib2Product, RangeFromTheEndOfTheInterval)
{
    for (unsigned long length : {300UL, 250UL}) {
        SCOPED_TRACE(length);
        Section s = product(8);
        s.u32(19, 6).u16(35, 2024).u8(37, 3).u8(38, 20).u8(39, 12).u8(40, 30).u8(41, 0);
        s.u8(47, 255).u8(49, 1).u32(50, length);
        Grid g;
        ASSERT_EQ(decode(s, g), 0);
        EXPECT_EQ(g.r.time, length == 300 ? 2006120 : 2006256);
    }
}

// Ensemble members, derived products and probabilities in the variable
// number; a field after them is plain again.
TEST_F(Grib2Product, EnsembleAndProbabilityProducts)
{
    auto member = [](int kind, int id) {
        Section s = product(1);
        s.u8(35, static_cast<unsigned>(kind)).u8(36, static_cast<unsigned>(id));
        return s;
    };
    auto derived = [](int number, int kind) {
        Section s = product(number);
        s.u8(35, static_cast<unsigned>(kind));
        return s;
    };
    // Probability of a temperature above 273.1 K, or between 263 and
    // 273.1 K, by the generating process.
    auto probability = [](int number, int process, int type) {
        Section s = product(number);
        s.u8(12, static_cast<unsigned>(process)).u8(37, static_cast<unsigned>(type));
        s.s8(38, 0).s32(39, 263).s8(43, 1).s32(44, 2731);
        return s;
    };
    struct Case {
        const char *name;
        Section s;
        int var;
    } cases[] = {
        {"positively perturbed member 4", member(3, 4), 19344011},
        {"control", member(0, 0), 19300011},
        {"negatively perturbed member 2", member(2, 2), 19322011},
        {"plain field after them", product(0), 11},
        {"weighted mean", derived(2, 1), 19000011},
        {"unweighted mean", derived(2, 0), 19000011},
        {"standard deviation", derived(12, 2), 19001011},
        {"large anomaly index, named plainly", derived(2, 5), 11},
        // 191 * 10^7 + 11 * 10^4 + kind * 1000 + the packed limit (float2int:
        // 273.1 gives 227, 263 gives 226).
        {"ensemble probability above", probability(5, 4, 1), 1910112227},
        {"ensemble probability between", probability(9, 4, 2), 1910113226},
        {"forecast probability above the lower limit", probability(9, 2, 3), 1910117226},
        {"probability forecast below", probability(9, 5, 0), 1910114226},
    };
    std::string body = ids().b + latlon(4, 3, 40, 0, 38, 3).b;
    for (const Case &c : cases) body += field(c.s);
    const int fd = open(write("ens.grb2", message(body)));
    Grid g;
    for (size_t n = 0; n < std::size(cases); ++n) {
        SCOPED_TRACE(cases[n].name);
        int num = static_cast<int>(n);
        ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
        EXPECT_EQ(g.r.var, cases[n].var);
    }
    GRD_close(fd);
    EXPECT_EQ(g.r.units, std::string("%"));
    EXPECT_NE(std::string(g.r.info).find("below 263.00"), std::string::npos) << g.r.info;
}

// The JMA local template names the field, at the surface, time 0, and
// keeps the model; another template leaves nothing of the field before.
TEST_F(Grib2Product, LocalAndUnknownTemplates)
{
    Section jma(4, 20);
    jma.u16(8, 50008).u8(10, 1).u8(11, 8);
    Section other(4, 40);
    other.u16(8, 30).u8(10, 0).u8(11, 0);
    const std::string m = message({ids(34), latlon(4, 3, 40, 0, 38, 3), product(0), data_rep(), data(), jma,
                                   data_rep(), data(), other, data_rep(), data()});
    const int fd = open(write("local.grb2", m));
    Grid g;
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
    EXPECT_EQ(g.r.model, 96);
    num = 1;
    ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
    EXPECT_EQ(g.r.var, 61);
    EXPECT_EQ(g.r.units, std::string("kg/m^2"));
    EXPECT_EQ(g.r.time, 0);
    EXPECT_EQ(g.r.ltype, 1);
    EXPECT_EQ(g.r.level, 0);
    EXPECT_EQ(g.r.model, 96);
    num = 2;
    ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
    EXPECT_EQ(g.r.var, -9999);
    EXPECT_EQ(g.r.time, -9999);
    EXPECT_EQ(g.r.ltype, -9999);
    EXPECT_EQ(g.r.level, -9999);
    EXPECT_EQ(g.r.units, std::string(""));
    EXPECT_EQ(g.r.source, 34);
    GRD_close(fd);
    // A product section too short for its template is not decoded, and
    // the field is not read.
    messages().clear();
    Grid h;
    h.r.var = 5;
    EXPECT_EQ(decode(product(8, 40), h), -1);
    EXPECT_EQ(h.r.var, 5);
    EXPECT_NE(all_messages().find("GRIB_PDS: Product section too short: 40\n"), std::string::npos);
}

// Real fields against grib_ls -p shortName,stepRange,typeOfFirstFixedSurface,
// level,generatingProcessIdentifier: ngm.grib2 message 1 pwat, 48 h, sigma
// layer 0-1 (scaled values 0 and 100, factor 2), process 39; message 2
// acpcp 36-48 (accumulation); ds.snow.grib2 asnow 3-9 (accumulation).
TEST_F(Grib2Product, RealFields)
{
    NEED(kData + "ngm.grib2");
    struct Case {
        const char *file;
        int record, var, time, ltype, level, model;
        const char *units;
    } cases[] = {
        {"ngm.grib2", 0, 54, 48, 108, 100, 39, "kg/m^2"},
        {"ngm.grib2", 1, 63, 4036048, 1, 0, 39, "kg/m^2"},
        {"ds.snow.grib2", 0, 256, 4003009, 1, 0, 0, "m"},
        {"gfs.t12z.pgrbf120.2p5deg.grib2", 0, 7, 120, 100, 10, 96, "gpm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file + std::to_string(c.record));
        const int fd = open(kData + c.file);
        Grid g;
        for (int n = 0; n <= c.record; ++n) {
            int num = n;
            ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
        }
        GRD_close(fd);
        EXPECT_EQ(g.r.var, c.var);
        EXPECT_EQ(g.r.time, c.time);
        EXPECT_EQ(g.r.ltype, c.ltype);
        EXPECT_EQ(g.r.level, c.level);
        EXPECT_EQ(g.r.model, c.model);
        EXPECT_EQ(g.r.units, std::string(c.units));
    }
}

// The parameter table: any-centre rows, centre rows, the first match,
// comments, short lines, the empty line that ends it, and a table changed
// or removed between lookups.
TEST_F(Grib2Product, ParameterTable)
{
    const std::string dir = path("lup");
    fs::create_directories(dir);
    fs::copy_file(ZEV_ETC_DIR "/variable.lup", dir + "/variable.lup");
    RES_put("file_path", dir.c_str());
    const std::string table = dir + "/grib2_var.lup";
    auto put = [&](const std::string &text) {
        std::ofstream out(table, std::ios::trunc);
        out << text;
    };
    put("# centre disc cat num abbr units name\n"
        "7 0 1 8 acpcp kg/m^2 NCEP rows come first\n"
        "0 0 1 8 apcp kg/m^2 Total precipitation\n"
        "0 0 3 5 hgt gpm Geopotential height\n"
        "0 0 3 5 gp m^2/s^2 Not reached\n"
        "0 0 2 2 nosuch m/s Not in the variable list\n"
        "0 0 2 3 vgrd\n"
        "\n"
        "0 0 0 0 tmp K After the end\n");
    struct Case {
        int src, disc, cat, param;
        int ind;
        const char *name, *units;
    } cases[] = {
        {7, 0, 1, 8, 63, "acpcp", "kg/m^2"},
        {98, 0, 1, 8, 61, "apcp", "kg/m^2"},
        {54, 0, 3, 5, 7, "hgt", "gpm"},
        {7, 0, 2, 2, 0, "nosuch", "m/s"},
        {7, 0, 2, 3, 34, "vgrd", "m/s"},
        // Without a row, a number that edition 1 also uses (here 0, no
        // variable) is moved out of its way.
        {7, 0, 0, 0, VAR_GRIB2_UNKNOWN, "", ""},
        {7, 10, 3, 99, 10003099, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cat) + "/" + std::to_string(c.param));
        const GribParam p = GRIB_get_ver2_param(c.src, c.disc, c.cat, c.param);
        EXPECT_EQ(p.ind, c.ind);
        EXPECT_EQ(std::string(p.name), c.name);
        EXPECT_EQ(std::string(p.units), c.units);
    }
    // A changed table is read again.
    put("0 0 0 0 dpt K Changed\n");
    EXPECT_EQ(GRIB_get_ver2_param(7, 0, 0, 0).ind, 17);
    // Without the table no number is made up; the user hears of it once.
    fs::remove(table);
    messages().clear();
    for (int i = 0; i < 3; ++i) {
        const GribParam p = GRIB_get_ver2_param(7, 0, 0, 0);
        EXPECT_EQ(p.ind, -9999);
        EXPECT_EQ(std::string(p.units), "");
    }
    EXPECT_EQ(all_messages(), "GRIB_get_ver2_param: Parameter table not found: grib2_var.lup\n");
    Grid g;
    ASSERT_EQ(decode(product(0), g), 0);
    EXPECT_EQ(g.r.var, -9999);
}

}  // namespace
