// Ensemble members of every kind and number, each its own record: CDS
// netCDF files of 10, 30 and 51 members, a GRIB 2 file of 30 negatively and
// 30 positively perturbed members beside the control and the deterministic
// field, and the ERA5 ensemble in GRIB 1 beside its GRIB 2 copy.  Fixtures
// are made at test time from the shared GFS 500 mb temperature (a 9 x 9
// point area cut by cdo) with cdo, ncgen and grib_set; values are checked
// against ncdump and grib_get_data.  Each member is read with its own code
// and label, found by its word (ens[m]t, ens[cm]t, ens[-k]t, ens[+k]t) with
// its own values, and keeps all three through the package's text, binary
// and netCDF grid files; words of a kind or member the file lacks find
// nothing.  NCEP GRIB 1 members of every ensemble type (0-255) are built
// here byte by byte and checked against grib_get; the ensemble products of
// parameters no table names share that parameter's code and nothing else,
// as the README says.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../gridcalc/grd_files_fixture.h"
#include "grib1_fixture.h"
#include "ncdump_fixture.h"
#include "../support/peer_tool.h"

using namespace gridcalc_test;

namespace {

const std::string kGfs = std::string(ZEV_SHARED_DATA) + "/grib2/gfs.t12z.pgrbf120.2p5deg.grib2";
const std::string kEra5 = std::string(ZEV_SHARED_DATA) + "/grib1/era5-levels-members.grib";
constexpr int kSide = 9, kN = kSide * kSide;   // the cut area: 0-20 E, 30-50 N
constexpr int kT = 11;                         // temperature in the variable list

using ncdump::cdl_list;

// The label of a member as the readers give it.
std::string label(const char *kind, int member, const char *level = "500 mb")
{
    return std::string(level) + " Ens[" + kind + std::to_string(member) + "] Temperature (K)";
}

class Members : public GridFileTest {
protected:
    void SetUp() override
    {
        GridFileTest::SetUp();
        unsetenv("GRIDVAR");
        for (const char *tool : {"cdo", "grib_copy", "grib_set", "grib_filter", "grib_get_data", "grib_get", "ncdump",
                                 "ncgen"})
            if (!peer::tool(tool)) GTEST_SKIP() << tool << " not installed";
        if (!fs::exists(kGfs)) GTEST_SKIP() << "shared GRIB data not present: " << kGfs;
        RES_put("file_path", ZEV_ETC_DIR);   // units and the variable list
        FLAG_set(FLAG_FILE_PARAM, 1);
    }
    void sh(const std::string &cmd)
    {
        ASSERT_EQ(std::system(("cd " + dir.string() + " && (" + cmd + ") >/dev/null 2>&1").c_str()), 0) << cmd;
    }
    std::vector<double> dump(const std::string &name, const std::string &var)
    {
        return ncdump::values(ncdump::run("ncdump -p 9,17 -v " + var + " " + path(name)), var);
    }
    // grib_get_data's values of every message of the file, in order.
    std::vector<std::vector<float>> grib_values(const std::string &name)
    {
        std::vector<std::vector<float>> all;
        FILE *p = popen(("grib_get_data -F %.10g " + path(name) + " 2>/dev/null").c_str(), "r");
        if (!p) return all;
        char line[256];
        while (std::fgets(line, sizeof line, p)) {
            double lat, lon, val;
            if (std::string(line).rfind("Latitude", 0) == 0)
                all.emplace_back();
            else if (std::sscanf(line, "%lf %lf %lf", &lat, &lon, &val) == 3 && !all.empty())
                all.back().push_back(static_cast<float>(val));
        }
        pclose(p);
        return all;
    }
    // One grib_get key of every message, in order.
    std::vector<int> grib_key(const std::string &name, const std::string &key)
    {
        std::vector<int> v;
        FILE *p = popen(("grib_get -p " + key + " " + path(name) + " 2>/dev/null").c_str(), "r");
        if (!p) return v;
        int x;
        while (std::fscanf(p, "%d", &x) == 1) v.push_back(x);
        pclose(p);
        return v;
    }
    // The record the calculator's reader finds for "<file><request>": 1
    // found, 0 not.
    int request(const std::string &name, const std::string &req, Grid &g)
    {
        GRD_info info{};
        int type = 0;
        return GRD_read_file((name + req).c_str(), &g.r, &info, &type);
    }
    // small.grib2: the GFS 500 mb temperature on the cut area.
    void small_grib()
    {
        sh("grib_copy -w shortName=t,typeOfLevel=isobaricInhPa,level=500 " + kGfs + " t500.grib2");
        sh("cdo -s sellonlatbox,0,20,30,50 t500.grib2 small.grib2");
    }
    // A CDS ensemble file t(valid_time, number, pressure_level, latitude,
    // longitude) of `members` members, member m the cut field + m / 4 K;
    // its values as ncdump gives them.
    std::vector<double> cds_file(const std::string &name, int members)
    {
        sh("cdo -s -f nc copy small.grib2 small.nc");
        const std::vector<double> lat = dump("small.nc", "lat"), lon = dump("small.nc", "lon"),
                                  t = dump("small.nc", "t");
        EXPECT_EQ(t.size(), static_cast<size_t>(kN));
        std::vector<double> all, numbers;
        for (int m = 0; m < members; ++m) {
            numbers.push_back(m);
            for (double x : t) all.push_back(static_cast<float>(x + m * 0.25));
        }
        text(name + ".cdl",
             "netcdf ens {\ndimensions:\n valid_time = 1 ;\n number = " + std::to_string(members) +
                 " ;\n pressure_level = 1 ;\n latitude = " + std::to_string(kSide) +
                 " ;\n longitude = " + std::to_string(kSide) +
                 " ;\nvariables:\n"
                 " int64 number(number) ;\n  number:long_name = \"ensemble member numerical id\" ;\n"
                 "  number:units = \"1\" ;\n  number:standard_name = \"realization\" ;\n"
                 " int64 valid_time(valid_time) ;\n  valid_time:units = \"seconds since 1970-01-01\" ;\n"
                 "  valid_time:calendar = \"proleptic_gregorian\" ;\n  valid_time:standard_name = \"time\" ;\n"
                 " double pressure_level(pressure_level) ;\n  pressure_level:units = \"hPa\" ;\n"
                 " double latitude(latitude) ;\n  latitude:units = \"degrees_north\" ;\n"
                 "  latitude:standard_name = \"latitude\" ;\n"
                 " double longitude(longitude) ;\n  longitude:units = \"degrees_east\" ;\n"
                 "  longitude:standard_name = \"longitude\" ;\n"
                 " float t(valid_time, number, pressure_level, latitude, longitude) ;\n"
                 "  t:_FillValue = NaNf ;\n  t:long_name = \"Temperature\" ;\n  t:units = \"K\" ;\n"
                 "  t:standard_name = \"air_temperature\" ;\n"
                 "data:\n number = " + cdl_list(numbers) + " ;\n valid_time = 1295092800 ;\n"
                 " pressure_level = 500 ;\n latitude = " + cdl_list(lat) + " ;\n longitude = " +
                 cdl_list(lon) + " ;\n t = " + cdl_list(all) + " ;\n}\n");
        sh("ncgen -k nc4 -o " + name + " " + name + ".cdl");
        return dump(name, "t");
    }
    static int unequal(const Grid &g, const float *peer)
    {
        int n = 0;
        for (int i = 0; i < kN; ++i) n += g.at(i) != peer[i];
        return n;
    }
};

// The kinds of the GRIB 2 file: the deterministic field, the control, 30
// negatively and 30 positively perturbed members (as GEFS holds them), in
// that order; message k's values are the field + its offset.
struct GribMember {
    int tmpl, kind, number;   // product template, typeOfEnsembleForecast, perturbationNumber
    float offset;
};
std::vector<GribMember> gefs_members()
{
    std::vector<GribMember> v{{0, 0, 0, 0.0f}, {1, 1, 0, 0.5f}};
    for (int kind : {2, 3})
        for (int k = 1; k <= 30; ++k) v.push_back({1, kind, k, (kind == 2 ? -0.25f : 0.25f) * static_cast<float>(k)});
    return v;
}

}  // namespace

// CDS files of 10, 30 and 51 members (the size of the ECMWF ensemble):
// member m is record m, coded and labelled as a control-kind member m
// (the codes of members 0-19 as stored files hold them), with ncdump's
// values, found by ens[m]t and ens[cm]t with those values.  Perturbed
// kinds, which CDS files do not hold, and members past the last find
// nothing: before, members from 20 took the codes of the perturbed kinds
// (ens[-1]t gave member 21, ens[+0]t member 40).
TEST_F(Members, CdsMembersAreFoundByTheirOwnWordsOnly)
{
    small_grib();
    for (int members : {10, 30, 51}) {
        SCOPED_TRACE(std::to_string(members) + " members");
        const std::string name = "ens" + std::to_string(members) + ".nc";
        const std::vector<double> peer_d = cds_file(name, members);
        ASSERT_EQ(peer_d.size(), static_cast<size_t>(members) * kN);
        const std::vector<float> peer(peer_d.begin(), peer_d.end());
        std::set<int> codes;
        for (int m = 0; m < members; ++m) {
            SCOPED_TRACE("member " + std::to_string(m));
            Grid g;
            ASSERT_EQ(read_record(name, m, &g.r), 0) << all_messages();
            const int code = m < 20 ? 19300000 + kT + 1000 * m : 1610000000 + kT + 1000 * m;
            EXPECT_EQ(g.r.var, code);
            EXPECT_EQ(g.r.info, label("", m));
            EXPECT_EQ(unequal(g, &peer[static_cast<size_t>(m) * kN]), 0);
            EXPECT_TRUE(codes.insert(g.r.var).second);
            // Every member by ens[m]t; ens[cm]t, the same word, at the ends
            // of both ranges of codes.
            std::vector<std::string> words{"ens[" + std::to_string(m) + "]t"};
            if (m == 0 || m == 19 || m == 20 || m == members - 1) words.push_back("ens[c" + std::to_string(m) + "]t");
            for (const std::string &word : words) {
                Grid s;
                ASSERT_EQ(request(name, "+0:500:" + word, s), 1) << word << all_messages();
                EXPECT_EQ(s.r.var, code) << word;
                EXPECT_EQ(unequal(s, &peer[static_cast<size_t>(m) * kN]), 0) << word;
            }
        }
        Grid none;
        EXPECT_EQ(read_record(name, members, &none.r), -1);
        for (const std::string &word : std::vector<std::string>{"ens[-1]t", "ens[+0]t", "ens[+10]t", "ens[-0]t",
                                                                "ens[-19]t", "ens[+1]t", "ens[-21]t", "ens[+25]t", "t",
                                                                "ens[" + std::to_string(members) + "]t"}) {
            Grid s;
            EXPECT_EQ(request(name, "+0:500:" + word, s), 0) << word << " found " << s.r.info;
        }
    }
}

// A GRIB 2 file of the deterministic field, the control and 30 members of
// each perturbed kind: each member has a code no other field of the file
// has, its own label, grib_get_data's values, and its word finds it.
// Before, members -21 to -30 took the codes of +1 to +10, and +21 to +30
// those of the cluster kind.  The words of a member or kind the file lacks
// find nothing; ens[12]t and ens[19]t name members 12 and 19, never the
// deterministic field, and ens[x2]t is refused with a message.
TEST_F(Members, GribMembersOfEveryKindAreTheirOwn)
{
    small_grib();
    const std::vector<GribMember> list = gefs_members();
    std::string rules, copies = "cat";
    for (size_t k = 0; k < list.size(); ++k) {
        const GribMember &m = list[k];
        copies += " small.grib2";
        if (m.tmpl == 0) continue;
        char keys[300];
        std::snprintf(keys, sizeof keys,
                      "if (count == %zu) { set productDefinitionTemplateNumber=1; set typeOfEnsembleForecast=%d; "
                      "set perturbationNumber=%d; set numberOfForecastsInEnsemble=61; set offsetValuesBy=%g; }\n",
                      k + 1, m.kind, m.number, static_cast<double>(m.offset));
        rules += keys;
    }
    text("gefs.rules", rules + "write \"gefs.grib2\";\n");
    sh(copies + " > copies.grib2 && grib_filter gefs.rules copies.grib2");
    const std::vector<std::vector<float>> peer = grib_values("gefs.grib2");
    ASSERT_EQ(peer.size(), list.size());
    std::set<int> codes;
    for (size_t k = 0; k < list.size(); ++k) {
        const GribMember &m = list[k];
        const char *kind = m.kind == 2 ? "-" : m.kind == 3 ? "+" : "";
        SCOPED_TRACE("message " + std::to_string(k) + ": " + (m.tmpl ? kind + std::to_string(m.number) : "plain"));
        ASSERT_EQ(peer[k].size(), static_cast<size_t>(kN));
        Grid g;
        ASSERT_EQ(read_record("gefs.grib2", static_cast<int>(k), &g.r), 0) << all_messages();
        EXPECT_EQ(unequal(g, peer[k].data()), 0);
        EXPECT_TRUE(codes.insert(g.r.var).second) << g.r.var;
        if (m.tmpl == 0) {
            EXPECT_EQ(g.r.var, kT);
            EXPECT_STREQ(g.r.info, "500 mb Temperature (K)");
            continue;
        }
        // The codes stored files hold for members 0-19; from 20 the wide range.
        const int type = m.kind == 2 ? 2 : m.kind == 3 ? 3 : 1;
        const int code = m.number < 20 ? 19300000 + (type - 1) * 20000 + 1000 * m.number + kT
                                       : 1600000000 + type * 10000000 + 1000 * m.number + kT;
        EXPECT_EQ(g.r.var, code);
        EXPECT_EQ(g.r.info, label(kind, m.number));
        const std::string word = std::string("ens[") + (type == 1 ? "c" : kind) + std::to_string(m.number) + "]t";
        Grid s;
        ASSERT_EQ(request("gefs.grib2", "+120:500:" + word, s), 1) << word << all_messages();
        EXPECT_EQ(s.r.var, code) << word;
        EXPECT_EQ(unequal(s, peer[k].data()), 0) << word;
    }
    for (const char *word : {"ens[c5]t", "ens[5]t", "ens[12]t", "ens[19]t", "ens[20]t", "ens[-0]t", "ens[+0]t",
                             "ens[-31]t", "ens[+31]t", "ens[c21]t"}) {
        Grid s;
        EXPECT_EQ(request("gefs.grib2", std::string("+120:500:") + word, s), 0) << word << " found " << s.r.info;
    }
    messages().clear();
    Grid s;
    EXPECT_EQ(request("gefs.grib2", "+120:500:ens[x2]t", s), 0) << "found " << s.r.info;
    EXPECT_NE(all_messages().find("Invalid ensemble member: ens[x2]t"), std::string::npos) << all_messages();
}

// The deterministic GFS file holds no member: ens[12]t and ens[19]t find
// nothing (they were read as kind '1', member 2 and 9, which added no code
// and returned the temperature), where t finds its field.
TEST_F(Members, MemberWordsFindNoDeterministicField)
{
    for (const char *word : {"ens[12]t", "ens[19]t", "ens[2]t", "ens[c0]t"}) {
        Grid s;
        GRD_info info{};
        int type = 0;
        EXPECT_EQ(GRD_read_file((kGfs + "+120:500:" + word).c_str(), &s.r, &info, &type), 0)
            << word << " found " << s.r.info;
    }
    Grid s;
    GRD_info info{};
    int type = 0;
    EXPECT_EQ(GRD_read_file((kGfs + "+120:500:t").c_str(), &s.r, &info, &type), 1) << all_messages();
    EXPECT_EQ(s.r.var, kT);
}

// Members of every kind written to the package's text, binary and netCDF
// grid files read back with their code, label and values, and are found by
// their words there; the netCDF file holds the code whole (ncdump).
TEST_F(Members, MembersKeepThemselvesThroughPackageFiles)
{
    small_grib();
    cds_file("cds.nc", 30);
    text("two.rules",
         "if (count == 1) { set productDefinitionTemplateNumber=1; set typeOfEnsembleForecast=2; "
         "set perturbationNumber=25; set offsetValuesBy=-3; }\n"
         "if (count == 2) { set productDefinitionTemplateNumber=1; set typeOfEnsembleForecast=3; "
         "set perturbationNumber=7; set offsetValuesBy=2; }\nwrite \"two.grib2\";\n");
    sh("cat small.grib2 small.grib2 > copies.grib2 && grib_filter two.rules copies.grib2");
    struct Source {
        const char *file;
        int record;
        const char *word;
    } sources[] = {{"cds.nc", 3, "ens[3]t"}, {"cds.nc", 25, "ens[25]t"}, {"two.grib2", 0, "ens[-25]t"},
                   {"two.grib2", 1, "ens[+7]t"}};
    std::vector<Grid> grids(std::size(sources));
    std::vector<GRD_report *> reports;
    for (size_t i = 0; i < grids.size(); ++i) {
        ASSERT_EQ(read_record(sources[i].file, sources[i].record, &grids[i].r), 0) << all_messages();
        reports.push_back(&grids[i].r);
    }
    for (const auto &[name, type] : std::map<std::string, int>{{"m.zev", GRD_TEXT}, {"m.zevb", GRD_BINARY},
                                                              {"m.nc", GRD_NETCDF}}) {
        SCOPED_TRACE(name);
        // Record i written as record i (the netCDF writer's index).
        int t = type;
        const int fd = GRD_open(path(name).c_str(), 1, &t);
        ASSERT_GE(fd, 0);
        GRD_info info{};
        GRD_set_info(&info, &reports[0]->date, &reports[0]->domain);
        ASSERT_EQ(GRD_putinfo(fd, &info), 0);
        for (int i = 0; i < static_cast<int>(reports.size()); ++i) {
            int n = i;
            ASSERT_EQ(GRD_write(fd, reports[static_cast<size_t>(i)], 0, &n), 0) << all_messages();
        }
        ASSERT_EQ(GRD_close(fd), 0);
        for (size_t i = 0; i < grids.size(); ++i) {
            SCOPED_TRACE(sources[i].word);
            Grid back, found;
            ASSERT_EQ(read_record(name, static_cast<int>(i), &back.r), 0) << all_messages();
            EXPECT_EQ(back.r.var, grids[i].r.var);
            EXPECT_STREQ(back.r.info, grids[i].r.info);
            EXPECT_EQ(unequal(back, grids[i].r.grid), 0);
            const std::string req = std::string(sources[i].file == std::string("cds.nc") ? "+0" : "+120") + ":500:" +
                                    sources[i].word;
            ASSERT_EQ(request(name, req, found), 1) << req << all_messages();
            EXPECT_EQ(found.r.var, grids[i].r.var);
            EXPECT_EQ(unequal(found, grids[i].r.grid), 0);
        }
    }
    std::vector<double> stored = dump("m.nc", "var_code");
    std::vector<double> want;
    for (const Grid &g : grids) want.push_back(g.r.var);
    EXPECT_EQ(stored, want);
}

// The ERA5 ensemble in GRIB 1 (ECMWF local definition 36): ten members of
// each field, told apart by the member number of the local section, each
// equal to ecCodes' message of its `number` and to the same record of the
// file's GRIB 2 copy (code, label, values).  Before, the ten read as one
// field with one code and label.
TEST_F(Members, Era5Grib1MembersAreToldApartAsInGrib2)
{
    if (!fs::exists(kEra5)) GTEST_SKIP() << "shared GRIB data not present: " << kEra5;
    const std::string era5 = path("era5.grib");
    fs::copy_file(kEra5, era5);
    sh("grib_set -s edition=2 era5.grib era5.grib2");
    const std::vector<int> number = grib_key("era5.grib", "number");
    const std::vector<std::vector<float>> peer = grib_values("era5.grib");
    ASSERT_EQ(number.size(), 160u);
    ASSERT_EQ(peer.size(), 160u);
    std::map<std::string, std::set<int>> members_of;   // the members of each field
    std::set<std::string> fields;                      // field and code of each record
    for (int k = 0; k < 160; ++k) {
        SCOPED_TRACE("message " + std::to_string(k));
        Grid g, g2;
        ASSERT_EQ(read_record("era5.grib", k, &g.r), 0) << all_messages();
        ASSERT_EQ(read_record("era5.grib2", k, &g2.r), 0) << all_messages();
        const std::string info = g.r.info;
        const std::string ens = "Ens[" + std::to_string(number[k]) + "] ";
        EXPECT_NE(info.find(ens), std::string::npos) << info;
        EXPECT_EQ(g.r.var % 1000 + 19300000 + 1000 * number[k], g.r.var);
        EXPECT_EQ(g.r.var, g2.r.var);
        EXPECT_STREQ(g.r.info, g2.r.info);
        ASSERT_EQ(peer[k].size(), static_cast<size_t>(g.r.domain.nx * g.r.domain.ny));
        int off = 0;
        for (int i = 0; i < g.r.domain.nx * g.r.domain.ny; ++i) {
            const float v = peer[k][static_cast<size_t>(i)];
            off += g.at(i) != g2.at(i) || std::fabs(g.at(i) - v) > 1e-3f * std::fabs(v);
        }
        EXPECT_EQ(off, 0);
        // The field: its date, level and parameter.
        char field[80];
        std::snprintf(field, sizeof field, "%04d%02d%02d%02d+%d/%d/%d", g.r.date.year, g.r.date.month, g.r.date.day,
                      g.r.date.hour, g.r.time, g.r.level, g.r.var % 1000);
        EXPECT_TRUE(members_of[field].insert(number[k]).second) << field;
        EXPECT_TRUE(fields.insert(std::string(field) + "/" + std::to_string(g.r.var)).second) << field;
    }
    EXPECT_EQ(members_of.size(), 16u);
    for (const auto &[field, members] : members_of) EXPECT_EQ(members.size(), 10u) << field;
    // ens[3]t finds member 3 of the 500 mb temperature; the plain t none.
    Grid s;
    ASSERT_EQ(request("era5.grib", "+0:500:ens[3]t", s), 1) << all_messages();
    EXPECT_EQ(s.r.var, 19303011);
    EXPECT_EQ(s.r.level, 500);
    Grid plain;
    EXPECT_EQ(request("era5.grib", "+0:500:t", plain), 0) << "found " << plain.r.info;
}

// ECMWF's local definitions 1 and 36 hold a member where the ensemble has
// members (octet 51 above 0), as ecCodes' GRIB 2 copy names it; a
// deterministic field of local definition 1 (the shared surface file, and
// member 3 of an ensemble of none) stays a plain field.
TEST_F(Members, Grib1LocalDefinitionsNameMembersAsTheirGrib2Copy)
{
    const std::string surface = std::string(ZEV_SHARED_DATA) + "/grib1/regular_latlon_surface.grib1";
    if (!fs::exists(surface)) GTEST_SKIP() << "shared GRIB data not present: " << surface;
    sh("grib_copy -w count=1 " + surface + " one.grib1");
    const struct {
        const char *keys;
        int member;   // -1: a plain field
    } cases[] = {
        {"localDefinitionNumber=1", -1},
        {"localDefinitionNumber=1,marsType=pf,numberOfForecastsInEnsemble=0,perturbationNumber=3", -1},
        {"localDefinitionNumber=1,marsType=pf,numberOfForecastsInEnsemble=51,perturbationNumber=3", 3},
        {"localDefinitionNumber=1,marsType=pf,numberOfForecastsInEnsemble=51,perturbationNumber=50", 50},
        {"localDefinitionNumber=36,numberOfForecastsInEnsemble=10,perturbationNumber=9", 9},
    };
    std::set<int> codes;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        sh(std::string("grib_set -s ") + c.keys + " one.grib1 c.grib1 && grib_set -s edition=2 c.grib1 c.grib2");
        Grid g, g2;
        ASSERT_EQ(read_record("c.grib1", 0, &g.r), 0) << all_messages();
        ASSERT_EQ(read_record("c.grib2", 0, &g2.r), 0) << all_messages();
        EXPECT_EQ(g.r.var, g2.r.var);
        EXPECT_STREQ(g.r.info, g2.r.info);
        const bool member = std::string(g.r.info).find("Ens[") != std::string::npos;
        EXPECT_EQ(member, c.member >= 0) << g.r.info;
        if (c.member >= 0) {
            EXPECT_NE(std::string(g.r.info).find("Ens[" + std::to_string(c.member) + "] "), std::string::npos);
            EXPECT_TRUE(codes.insert(g.r.var).second);
        } else {
            EXPECT_LT(g.r.var, 1000);
        }
    }
}

namespace {

// A product of a GRIB 1 ensemble made with grib_set: its keys, what it is
// (a member of a kind, the mean, the spread, a plain field), and the
// offset that makes its values its own.
enum class Is { Member, Mean, Spread, Plain };
struct Grib1Product {
    std::string keys;
    Is is;
    int kind, member;   // members: kind 0-5 and number
    double offset;
};

// One centre's file: the shared file it is made from, the keys that make
// it the centre's ensemble product, the products, and the variable, level
// and time words that find its fields.
struct Grib1Ensemble {
    const char *name;
    std::string base;   // shared file
    std::vector<std::string> prepare;   // grib_set keys applied in turn to the base
    std::vector<Grib1Product> products;
    int var;
    const char *abbr, *level;
    bool from_south;    // grib_get_data lists the rows from the south
};

std::vector<Grib1Ensemble> grib1_ensembles()
{
    const std::string dir = std::string(ZEV_SHARED_DATA) + "/grib1/";
    Grib1Ensemble ecmwf{"ECMWF", dir + "regular_latlon_surface.grib1", {}, {}, kT, "t", "2m_ag", false};
    ecmwf.products.push_back({"type=fc,numberOfForecastsInEnsemble=0", Is::Plain, 0, 0, 0});
    ecmwf.products.push_back({"type=cf,numberOfForecastsInEnsemble=51,perturbationNumber=0", Is::Member, 1, 0, 0.5});
    for (int m : {1, 2, 19, 20, 50})
        ecmwf.products.push_back({"type=pf,numberOfForecastsInEnsemble=51,perturbationNumber=" + std::to_string(m),
                                  Is::Member, 1, m, 0.5 + m});
    ecmwf.products.push_back({"type=em,numberOfForecastsInEnsemble=51", Is::Mean, 0, 0, 100});
    ecmwf.products.push_back({"type=es,numberOfForecastsInEnsemble=51", Is::Spread, 0, 0, -200});

    // JMA: the local section of ECMWF's layout, 11 members.
    Grib1Ensemble jma{"JMA", dir + "jma.grib1", {"setLocalDefinition=1,localDefinitionNumber=1"}, {}, 2, "prmsl",
                      "sl", true};
    jma.products.push_back({"type=cf,numberOfForecastsInEnsemble=11,perturbationNumber=0", Is::Member, 1, 0, 0});
    for (int m = 1; m <= 10; ++m)
        jma.products.push_back({"type=pf,numberOfForecastsInEnsemble=11,perturbationNumber=" + std::to_string(m),
                                Is::Member, 1, m, 100.0 * m});
    jma.products.push_back({"type=em,numberOfForecastsInEnsemble=11", Is::Mean, 0, 0, 5000});
    jma.products.push_back({"type=es,numberOfForecastsInEnsemble=11", Is::Spread, 0, 0, -90000});

    // NCEP: the ECMWF field as NCEP's 500 mb temperature with the ensemble
    // extension (sub-centre 2), members of ensemble types 0 to 5, the mean
    // and the spread.
    Grib1Ensemble ncep{"NCEP", dir + "regular_latlon_surface.grib1",
                       {"centre=7,subCentre=2,table2Version=2,indicatorOfParameter=11,indicatorOfTypeOfLevel=100,"
                        "level=500",
                        "setLocalDefinition=1,localDefinitionNumber=1"},
                       {}, kT, "t", "500", false};
    const int members[][2] = {{0, 3}, {0, 20}, {0, 82}, {1, 1}, {1, 2}, {1, 20}, {2, 1}, {2, 20},
                              {3, 1}, {3, 20}, {4, 2}, {4, 20}, {5, 1}, {5, 20}};
    double offset = 0;
    for (const auto &[kind, member] : members)
        ncep.products.push_back({"type=" + std::to_string(kind) + ",identificationNumber=" + std::to_string(member) +
                                     ",productIdentifier=1",
                                 Is::Member, kind, member, offset += 0.5});
    ncep.products.push_back({"type=5,identificationNumber=0,productIdentifier=2", Is::Mean, 0, 0, 100});
    ncep.products.push_back({"type=5,identificationNumber=0,productIdentifier=11", Is::Spread, 0, 0, -200});
    return {ecmwf, jma, ncep};
}

// The label text of a product after its level and time.
std::string ensemble_text(const Grib1Product &p)
{
    switch (p.is) {
    case Is::Mean: return "Ens mean ";
    case Is::Spread: return "Ens std dev ";
    case Is::Plain: return "";
    case Is::Member: break;
    }
    static const char *const kinds[] = {"t0:", "", "-", "+", "c", "w"};
    return std::string("Ens[") + kinds[p.kind] + std::to_string(p.member) + "] ";
}

// The words that name a product: members of the kinds that have words,
// the mean, the spread.
std::vector<std::string> ensemble_words(const Grib1Product &p)
{
    const std::string n = std::to_string(p.member);
    switch (p.is) {
    case Is::Mean: return {"ensmean[]"};
    case Is::Spread: return {"ensdev[]"};
    case Is::Plain: return {""};
    case Is::Member: break;
    }
    if (p.kind == 1) return {"ens[" + n + "]", "ens[c" + n + "]"};
    if (p.kind == 2) return {"ens[-" + n + "]"};
    if (p.kind == 3) return {"ens[+" + n + "]"};
    return {};   // cluster, whole-ensemble and unlisted kinds have no word
}

}  // namespace

// GRIB 1 ensembles of ECMWF (local definition 1: members, the mean and the
// spread by their MARS type), JMA (the same layout, 11 members) and NCEP
// (the ensemble extension: members of types 0 to 5, the mean, the spread),
// made with grib_set from the shared files: each product is a record with
// grib_get_data's values, a code no other product of the file has and a
// label that names it, and its word finds it with those values.  Before,
// the ECMWF mean and spread read as member 0 (ens[0]t gave the mean), the
// JMA members as 11 copies of one field, and NCEP members of type 0 took
// the codes of listed members (20 the control member 0's, 82 the cluster
// member 2's) with labels that named no member.
TEST_F(Members, Grib1EnsemblesOfEveryCentreAreToldApart)
{
    for (const Grib1Ensemble &e : grib1_ensembles()) {
        SCOPED_TRACE(e.name);
        if (!fs::exists(e.base)) GTEST_SKIP() << "shared GRIB data not present: " << e.base;
        std::string base = e.base;
        for (size_t k = 0; k < e.prepare.size(); ++k) {
            const std::string out = "base" + std::to_string(k) + ".grib1";
            sh("grib_set -s " + e.prepare[k] + " " + base + " " + out);
            base = out;
        }
        std::string cat = "cat";
        for (size_t k = 0; k < e.products.size(); ++k) {
            const std::string out = "p" + std::to_string(k) + ".grib1";
            char offset[32];
            std::snprintf(offset, sizeof offset, "%g", e.products[k].offset);
            sh("grib_set -s " + e.products[k].keys + ",offsetValuesBy=" + offset + " " + base + " " + out);
            cat += " " + out;
        }
        sh(cat + " > ens.grib1");
        const std::vector<std::vector<float>> peer = grib_values("ens.grib1");
        ASSERT_EQ(peer.size(), e.products.size());
        std::set<int> codes;
        for (size_t k = 0; k < e.products.size(); ++k) {
            const Grib1Product &p = e.products[k];
            SCOPED_TRACE(p.keys);
            Grid g;
            ASSERT_EQ(read_record("ens.grib1", static_cast<int>(k), &g.r), 0) << all_messages();
            const int nx = g.r.domain.nx, ny = g.r.domain.ny;
            ASSERT_EQ(peer[k].size(), static_cast<size_t>(nx) * static_cast<size_t>(ny));
            // The record's values in grib_get_data's order.
            std::vector<float> want(peer[k].size());
            for (int i = 0; i < nx * ny; ++i)
                want[static_cast<size_t>(i)] = peer[k][static_cast<size_t>(e.from_south ? (ny - 1 - i / nx) * nx + i % nx : i)];
            const auto off = [&](const Grid &r) {
                int n = 0;
                for (int i = 0; i < nx * ny; ++i) {
                    const float v = want[static_cast<size_t>(i)];
                    n += std::fabs(r.at(i) - v) > 1e-4f * std::max(1.0f, std::fabs(v));
                }
                return n;
            };
            EXPECT_EQ(off(g), 0);
            int code = e.var;
            if (p.is == Is::Member) code = VAR_ens_member_code(e.var, p.kind, p.member);
            if (p.is == Is::Mean) code = e.var + 19000000;
            if (p.is == Is::Spread) code = e.var + 19001000;
            EXPECT_EQ(g.r.var, code);
            EXPECT_TRUE(codes.insert(g.r.var).second) << g.r.var;
            const std::string info = g.r.info;
            const std::string text = ensemble_text(p);
            if (p.is == Is::Plain) {
                EXPECT_EQ(info.find("Ens"), std::string::npos) << info;
            } else {
                EXPECT_NE(info.find(text), std::string::npos) << info << " / " << text;
            }
            for (const std::string &word : ensemble_words(p)) {
                Grid s;
                const std::string req = std::string("+0:") + e.level + ":" + word + e.abbr;
                ASSERT_EQ(request("ens.grib1", req, s), 1) << req << all_messages();
                EXPECT_EQ(s.r.var, code) << req;
                EXPECT_EQ(off(s), 0) << req;
            }
        }
    }
}

namespace {

// The text a member's label carries for NCEP ensemble type `type`.
std::string ncep_member_text(int type, int member)
{
    static const char *const kinds[] = {"", "-", "+", "c", "w"};
    const std::string n = std::to_string(member);
    if (type >= 1 && type <= 5) return std::string("Ens[") + kinds[type - 1] + n + "] ";
    return "Ens[t" + std::to_string(type) + ":" + n + "] ";
}

// An NCEP GRIB 1 product of the 500 mb temperature on two points with the
// ensemble extension (sub-centre 2): ensemble type `type`, identification
// number `id` and product `product`; its values `value` and `value` + 1.
// Product 0 makes the plain field (sub-centre 0).
std::string ncep_product(int type, int id, int product, uint32_t value)
{
    using namespace grib1fix;
    Section p(45);
    const Section base = pds(255, 0x80);
    p.bytes.replace(3, 25, base.bytes, 3, 25);   // octets 4-28
    p(26) = product ? 2 : 0;
    p(41) = 1;
    p(42) = static_cast<unsigned char>(type);
    p(43) = static_cast<unsigned char>(id);
    p(44) = static_cast<unsigned char>(product);
    return grib1fix::product({p, latlon_gds(2, 1, 50000, 0, 50000, 1000, 1000, 1000, 0), bds({value, value + 1}, 16)});
}

class NcepTypes : public GridFileTest {
protected:
    void SetUp() override
    {
        GridFileTest::SetUp();
        if (!peer::tool("grib_get")) GTEST_SKIP() << "grib_get not installed";
        RES_put("file_path", ZEV_ETC_DIR);
    }
};

}  // namespace

// NCEP GRIB 1 members of every ensemble type 0-255, members 0-99 of each,
// beside the plain field, the mean and the spread: 25,603 products built
// here, each read as ecCodes reads it (type, identificationNumber,
// productIdentifier, its values), with a label that names its type and
// member and a code no other product has.  Before, types the extension
// does not list took the codes of other types' members from member 20 on
// (type 48 member 19 and type 44 member 99 both 20259011), and types from
// 36 the codes of unnamed edition 2 parameters.
TEST_F(NcepTypes, MembersOfEveryTypeHaveCodesOfTheirOwn)
{
    constexpr int kTypes = 256, kMembers = 100;
    struct Made {
        int type, id, product;
    };
    std::vector<Made> made{{5, 0, 0}, {5, 0, 2}, {5, 0, 11}};   // the plain field, the mean, the spread
    for (int type = 0; type < kTypes; ++type)
        for (int id = 0; id < kMembers; ++id) made.push_back({type, id, 1});
    std::string all;
    for (size_t k = 0; k < made.size(); ++k)
        all += ncep_product(made[k].type, made[k].id, made[k].product, static_cast<uint32_t>(k));
    text("types.grib1", all);

    // ecCodes' reading of every product: the sub-centre that makes it an
    // ensemble product (2), the extension's octets and its values.
    constexpr size_t kKeys = 5;
    std::vector<int> peer;
    {
        FILE *p = popen(("grib_get -p subCentre,type,identificationNumber,productIdentifier,max " +
                         path("types.grib1") + " 2>/dev/null").c_str(), "r");
        ASSERT_NE(p, nullptr);
        int x;
        while (std::fscanf(p, "%d", &x) == 1) peer.push_back(x);
        pclose(p);
    }
    ASSERT_EQ(peer.size(), kKeys * made.size());
    int t = 0;
    const int fd = GRD_open(path("types.grib1").c_str(), 0, &t);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    std::map<int, size_t> code_of;   // code -> product
    for (size_t k = 0; k < made.size(); ++k) {
        const Made &m = made[k];
        SCOPED_TRACE("type " + std::to_string(m.type) + " member " + std::to_string(m.id) + " product " +
                     std::to_string(m.product));
        const int *keys = &peer[kKeys * k];
        ASSERT_EQ(keys[0], m.product ? 2 : 0);
        ASSERT_EQ(keys[1], m.type);
        ASSERT_EQ(keys[2], m.id);
        ASSERT_EQ(keys[3], m.product);
        ASSERT_EQ(keys[4], static_cast<int>(k) + 1);
        Grid g;
        int num = static_cast<int>(k);
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0) << all_messages();
        ASSERT_EQ(g.at(0), static_cast<float>(k));
        ASSERT_EQ(g.at(1), static_cast<float>(k + 1));
        const std::string label = g.r.info;
        int code = kT;
        if (m.product == 1) {
            code = VAR_ens_member_code(kT, m.type, m.id);
            ASSERT_NE(label.find(ncep_member_text(m.type, m.id) + "Temperature"), std::string::npos) << label;
        } else if (m.product == 2) {
            code = kT + 19000000;
            ASSERT_NE(label.find("Ens mean Temperature"), std::string::npos) << label;
        } else if (m.product == 11) {
            code = kT + 19001000;
            ASSERT_NE(label.find("Ens std dev Temperature"), std::string::npos) << label;
        }
        ASSERT_EQ(g.r.var, code);
        const auto [at, fresh] = code_of.emplace(g.r.var, k);
        ASSERT_TRUE(fresh) << "code " << g.r.var << " also of product " << at->second;
    }
    EXPECT_EQ(GRD_close(fd), 0);
    EXPECT_EQ(code_of.size(), made.size());
    std::printf("NCEP GRIB 1 types 0-255, members 0-99: %zu fields, %zu codes\n", made.size(), code_of.size());
}

namespace {

// A product of an ensemble file made with grib_filter: the keys set on its
// copy of the base message, whether its parameter is one no table names,
// the text its label carries, and the code of a named parameter's product.
struct MadeProduct {
    std::string keys;
    bool unnamed;
    std::string text;
    int code;
};

}  // namespace

// Members of parameters no table names: ECMWF's table 128 parameter 122 in
// GRIB 1 (the control, members 1-50, the mean and the spread beside the
// plain field) and the edition 2 parameter 0-0-250 (template 4.1 members
// 0-25 of the three kinds, template 4.2 mean and spread, the plain field),
// each beside members of the temperature.  As the README says, every
// product of the unnamed parameter keeps the parameter's one code
// (1098128122, 1300000250) and is told apart by its label and read by its
// record number (FILE#n) with grib_get_data's values; no other product
// shares a code, and no member of a named parameter takes the unnamed
// one's.
TEST_F(Members, MembersOfUnnamedParametersShareOnlyTheirParametersCode)
{
    const std::string surface = std::string(ZEV_SHARED_DATA) + "/grib1/regular_latlon_surface.grib1";
    if (!fs::exists(surface)) GTEST_SKIP() << "shared GRIB data not present: " << surface;
    small_grib();
    sh("grib_copy -w count=1 " + surface + " one.grib1");
    sh("grib_set -s table2Version=128,indicatorOfParameter=122 one.grib1 u122.grib1");

    constexpr int kEcmwfUnnamed = VAR_GRIB1_UNKNOWN + 98128122, kGrib2Unnamed = VAR_GRIB2_UNKNOWN + 250;
    const std::string ecmwf_name = "Unknown GRIB1 param 98-128-122", grib2_name = "Unknown param 0-0-250";
    struct File {
        std::string name, base;
        std::vector<MadeProduct> products;
        int unnamed_code;
    };
    File ecmwf{"ecmwf.grib1", "u122.grib1", {}, kEcmwfUnnamed};
    for (const bool unnamed : {true, false}) {
        // Parameter 122 of table 128 (no table of the package's), and 130,
        // the temperature.
        const std::string param = unnamed ? "" : "set indicatorOfParameter=130; ";
        const std::string name = unnamed ? ecmwf_name : "Temperature";
        ecmwf.products.push_back({param + "set type=\"fc\"; set numberOfForecastsInEnsemble=0;", unnamed, name,
                                  unnamed ? kEcmwfUnnamed : kT});
        ecmwf.products.push_back({param + "set type=\"cf\"; set numberOfForecastsInEnsemble=51; "
                                          "set perturbationNumber=0;",
                                  unnamed, "Ens[0] " + name, unnamed ? kEcmwfUnnamed : VAR_ens_member_code(kT, 1, 0)});
        for (int m = 1; m <= 50; ++m)
            ecmwf.products.push_back({param + "set type=\"pf\"; set numberOfForecastsInEnsemble=51; "
                                              "set perturbationNumber=" + std::to_string(m) + ";",
                                      unnamed, "Ens[" + std::to_string(m) + "] " + name,
                                      unnamed ? kEcmwfUnnamed : VAR_ens_member_code(kT, 1, m)});
        ecmwf.products.push_back({param + "set type=\"em\"; set numberOfForecastsInEnsemble=51;", unnamed,
                                  "Ens mean " + name, unnamed ? kEcmwfUnnamed : kT + 19000000});
        ecmwf.products.push_back({param + "set type=\"es\"; set numberOfForecastsInEnsemble=51;", unnamed,
                                  "Ens std dev " + name, unnamed ? kEcmwfUnnamed : kT + 19001000});
    }
    File grib2{"grib2.grib2", "small.grib2", {}, kGrib2Unnamed};
    for (const bool unnamed : {true, false}) {
        const std::string param = unnamed ? "set parameterNumber=250; " : "";
        const std::string name = unnamed ? grib2_name : "Temperature";
        grib2.products.push_back({param, unnamed, name, unnamed ? kGrib2Unnamed : kT});
        for (int kind = 1; kind <= 3; ++kind)
            for (int m = 0; m <= 25; ++m) {
                static const char *const sign[] = {"", "", "-", "+"};
                grib2.products.push_back({"set productDefinitionTemplateNumber=1; " + param +
                                              "set typeOfEnsembleForecast=" + std::to_string(kind) +
                                              "; set perturbationNumber=" + std::to_string(m) +
                                              "; set numberOfForecastsInEnsemble=61;",
                                          unnamed, std::string("Ens[") + sign[kind] + std::to_string(m) + "] " + name,
                                          unnamed ? kGrib2Unnamed : VAR_ens_member_code(kT, kind, m)});
            }
        grib2.products.push_back({"set productDefinitionTemplateNumber=2; " + param +
                                      "set derivedForecast=0; set numberOfForecastsInEnsemble=61;",
                                  unnamed, "Ens mean " + name, unnamed ? kGrib2Unnamed : kT + 19000000});
        grib2.products.push_back({"set productDefinitionTemplateNumber=2; " + param +
                                      "set derivedForecast=2; set numberOfForecastsInEnsemble=61;",
                                  unnamed, "Ens std dev " + name, unnamed ? kGrib2Unnamed : kT + 19001000});
    }

    for (const File &f : {ecmwf, grib2}) {
        SCOPED_TRACE(f.name);
        std::string rules, copies = "cat";
        for (size_t k = 0; k < f.products.size(); ++k) {
            rules += "if (count == " + std::to_string(k + 1) + ") { " + f.products[k].keys +
                     " set offsetValuesBy=" + std::to_string(0.25 * static_cast<double>(k)) + "; }\n";
            copies += " " + f.base;
        }
        text("make.rules", rules + "write \"" + f.name + "\";\n");
        sh(copies + " > copies && grib_filter make.rules copies");
        const std::vector<std::vector<float>> peer = grib_values(f.name);
        ASSERT_EQ(peer.size(), f.products.size());
        std::map<int, std::vector<size_t>> sharing;   // code -> records
        std::set<std::string> labels;
        for (size_t k = 0; k < f.products.size(); ++k) {
            const MadeProduct &p = f.products[k];
            SCOPED_TRACE(p.keys);
            Grid g, by_number;
            ASSERT_EQ(read_record(f.name, static_cast<int>(k), &g.r), 0) << all_messages();
            ASSERT_EQ(request(f.name, "#" + std::to_string(k), by_number), 1) << all_messages();
            EXPECT_EQ(g.r.var, p.unnamed ? f.unnamed_code : p.code);
            const std::string info = g.r.info;
            EXPECT_NE(info.find(p.text), std::string::npos) << info << " / " << p.text;
            EXPECT_TRUE(labels.insert(info).second) << info;
            EXPECT_EQ(by_number.r.var, g.r.var);
            EXPECT_STREQ(by_number.r.info, g.r.info);
            const int n = g.r.domain.nx * g.r.domain.ny;
            ASSERT_EQ(peer[k].size(), static_cast<size_t>(n));
            int off = 0;
            for (int i = 0; i < n; ++i) {
                const float v = peer[k][static_cast<size_t>(i)];
                // grib_get_data lists the rows from the north, as read.
                off += std::fabs(by_number.at(i) - v) > 1e-4f * std::max(1.0f, std::fabs(v)) || g.at(i) != by_number.at(i);
            }
            EXPECT_EQ(off, 0);
            sharing[g.r.var].push_back(k);
        }
        // The one code of more than one field is the unnamed parameter's,
        // and it holds all of its products and nothing else.
        size_t unnamed = 0;
        for (const MadeProduct &p : f.products) unnamed += p.unnamed;
        for (const auto &[code, records] : sharing)
            if (records.size() > 1) {
                EXPECT_EQ(code, f.unnamed_code);
                EXPECT_EQ(records.size(), unnamed);
                for (size_t k : records) EXPECT_TRUE(f.products[k].unnamed) << k;
            }
        EXPECT_EQ(sharing.size(), f.products.size() - unnamed + 1);
        std::printf("%s: %zu fields, %zu codes; %zu products of the unnamed parameter share code %d\n", f.name.c_str(),
                    f.products.size(), sharing.size(), unnamed, f.unnamed_code);
    }
}
