// Units as files write them, in sums and differences of two fields: each
// pair converts (the second field taken into the first one's unit) or is
// refused with a message; a unit not understood is never taken as the
// other field's (fields that give no unit are taken as they stand), and a relative humidity and a mass ratio are
// never taken for each other, whichever comes first.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "grd_fixture.h"
#include "gridcalc/grd_intern.h"
#include "../support/peer_tool.h"

using namespace gridcalc_test;

namespace {

class UnitsTexts : public GridFuncTest {};

constexpr float kRefused = MISSING_F;

}  // namespace

// "add" of a1 = 10 in `first` and a2 = 1 in `second`, as GRD_math computes
// it: the result's value (a2 converted into a1's unit), or refused with a
// message and no values.
TEST_F(UnitsTexts, SumsOfFieldsInTheUnitsFilesWrite)
{
    const std::string garbage = "qq!!zz", long_unit(200, 'm'), latin1 = "\xb0" "C", utf8 = "\xc2\xb0" "C";
    struct Case {
        std::string first, second;
        float sum;   // kRefused: refused
    } cases[] = {
        // Of one kind: converted.
        {"K", "degC", 10 + 274.15f},
        {"degC", "K", 10 - 272.15f},
        {"degC", "Celsius", 11},
        {"K", utf8, 10 + 274.15f},
        {"m s-1", "m/s", 11},
        {"m/s", "knots", 10 + 0.514444f},
        {"knots", "kt", 11},
        {"kt", "m s-1", 10 + 1.943844f},
        {"kg kg-1", "g kg-1", 10.001f},
        {"g/kg", "kg/kg", 1010},
        {"%", "percent", 11},
        {"%", "1", 110},
        // Of two kinds, or a unit not understood: refused.
        {"K", "m s-1", kRefused},
        {"K", garbage, kRefused},
        {garbage, "K", kRefused},
        {"K", latin1, kRefused},
        {"K", long_unit, kRefused},
        // A relative humidity and a mass ratio, either first.
        {"%", "kg kg-1", kRefused},
        {"percent", "g/kg", kRefused},
        {"kg kg-1", "%", kRefused},
        {"kg/kg", "percent", kRefused},
        {"g kg-1", "%", kRefused},
        // The same text, or none at all: as they stand.
        {"", "", 11},
        {garbage, garbage, 11},
        {"1", "1", 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("[" + c.first.substr(0, 20) + "] + [" + c.second.substr(0, 20) + "]");
        GRD_report out{}, a{}, b{};
        GRD_init(&out);
        GRD_init(&a);
        GRD_init(&b);
        fill(a, std::vector<float>(9, 10.0f), "");
        fill(b, std::vector<float>(9, 1.0f), "");
        // Units as long as the record holds, as a file's reader leaves them.
        strntcpy(a.units, c.first.c_str(), sizeof a.units - 1);
        strntcpy(b.units, c.second.c_str(), sizeof b.units - 1);
        ArgList args;
        args.grid(&out).grid(&a).grid(&b);
        messages().clear();
        const int done = GRD_math("add", args.grids, args.values);
        if (c.sum == kRefused) {
            EXPECT_EQ(done, 0);
            EXPECT_FALSE(gridfix::all_messages().empty());
        } else {
            ASSERT_EQ(done, 1) << gridfix::all_messages();
            ASSERT_NE(out.grid, nullptr);
            EXPECT_NEAR(out.grid[4], c.sum, 1e-4 * std::fabs(c.sum));
            EXPECT_STREQ(out.units, a.units);
        }
        // The arguments keep their values.
        EXPECT_EQ(b.grid[4], 1.0f);
        GRD_free(&out);
        GRD_free(&a);
        GRD_free(&b);
    }
}

// Converting a relative humidity into a mass ratio is refused as the other
// way is: GRD_units leaves the grid as it was, GRD_unit_value gives none.
TEST_F(UnitsTexts, RelativeHumidityIsNoMassRatio)
{
    for (const char *rh : {"%", "percent"})
        for (const char *q : {"kg/kg", "kg kg-1", "g/kg", "g kg-1"}) {
            SCOPED_TRACE(std::string(rh) + " to " + q);
            EXPECT_EQ(GRD_unit_value(60.0f, rh, q), MISSING_F);
            EXPECT_EQ(GRD_unit_value(0.006f, q, rh), MISSING_F);
            GRD_report g{};
            GRD_init(&g);
            fill(g, std::vector<float>(9, 60.0f), rh);
            messages().clear();
            EXPECT_EQ(GRD_units(&g, q), -1);
            EXPECT_STREQ(g.units, rh);
            EXPECT_EQ(g.grid[0], 60.0f);
            EXPECT_NE(gridfix::all_messages().find("A mass ratio is no relative humidity"), std::string::npos)
                << gridfix::all_messages();
            GRD_free(&g);
        }
}

// Units longer than a grid's units hold, as a text grid file's numbers line
// and a netCDF file's "units" attribute give them: the record has none and
// the read says why (a function that takes it in a unit refuses it).  Cut to
// the record, "kg m-2 per 12 hours" would have read "kg m-2 per 12 ", which
// converts to kg/m^2 as a twelfth of it.
TEST_F(UnitsTexts, UnitsLongerThanARecordHoldsAreNone)
{
    const std::string text = (dir / "long.grd").string();
    std::ofstream(text) << "VEDOZAV\n12Z 15 MAR 24\n2-rate\n1 2 1 0 1 0 0 61:kg_m-2_per_12_hours\n"
                           "LL 40 -100 1 1 3 3\n1\n1\n1\n1\n1\n1\n1\n1\n1\n";
    std::vector<std::pair<std::string, std::string>> files = {
        {text, "GRD_read: The units of record 0 are longer than a grid's units hold (14 characters): it has no "
               "units: " + text + "\n"}};
    const std::string nc = (dir / "long.nc").string();
    if (peer::tool("ncgen")) {
        const std::string cdl = (dir / "long.cdl").string();
        std::ofstream(cdl) << "netcdf long {\ndimensions: lat = 3 ; lon = 3 ;\nvariables:\n"
                              "float lat(lat) ; lat:units = \"degrees_north\" ;\n"
                              "float lon(lon) ; lon:units = \"degrees_east\" ;\n"
                              "float apcp(lat, lon) ; apcp:units = \"kg m-2 per 12 hours\" ;\n"
                              "data:\nlat = 40, 41, 42 ; lon = 10, 11, 12 ;\napcp = 1, 1, 1, 1, 1, 1, 1, 1, 1 ;\n}\n";
        ASSERT_EQ(std::system(("ncgen -o '" + nc + "' '" + cdl + "'").c_str()), 0);
        files.push_back({nc, "GRD_read: Variable apcp gives its units as kg m-2 per 12 hours, longer than a grid's "
                             "units hold (14 characters): it has no units: " + nc + "\n"});
    } else {
        std::printf("ncgen is not installed: the netCDF file is not tried\n");
    }
    setenv("GRIDVAR", "apcp", 1);
    for (const auto &[file, said] : files) {
        SCOPED_TRACE(file);
        int type = 0;
        messages().clear();
        const int fd = GRD_open(file.c_str(), 0, &type);
        ASSERT_GE(fd, 0) << gridfix::all_messages();
        GRD_info info{};
        ASSERT_EQ(GRD_getinfo(fd, &info), 0) << gridfix::all_messages();
        GRD_report rate{};
        GRD_init(&rate);
        int n = 0;
        messages().clear();
        ASSERT_EQ(GRD_read(fd, &rate, 0, &n), 0) << gridfix::all_messages();
        GRD_close(fd);
        EXPECT_STREQ(rate.units, "");
        EXPECT_NE(gridfix::all_messages().find(said), std::string::npos) << gridfix::all_messages();
        GRD_free(&rate);
    }
    // The long spellings of CF's temperature units are the package's own
    // short ones, not units too long to hold.
    if (peer::tool("ncgen")) {
        for (const char *units : {"degrees_Celsius", "degrees_celsius", "degrees_Fahrenheit"}) {
            SCOPED_TRACE(units);
            const std::string cdl = (dir / "temp.cdl").string(), file = (dir / "temp.nc").string();
            std::ofstream(cdl) << "netcdf temp {\ndimensions: lat = 3 ; lon = 3 ;\nvariables:\n"
                                  "float lat(lat) ; lat:units = \"degrees_north\" ;\n"
                                  "float lon(lon) ; lon:units = \"degrees_east\" ;\n"
                                  "float apcp(lat, lon) ; apcp:units = \""
                               << units << "\" ;\ndata:\nlat = 40, 41, 42 ; lon = 10, 11, 12 ;\n"
                                           "apcp = 1, 1, 1, 1, 1, 1, 1, 1, 1 ;\n}\n";
            ASSERT_EQ(std::system(("ncgen -o '" + file + "' '" + cdl + "'").c_str()), 0);
            int type = 0;
            messages().clear();
            const int fd = GRD_open(file.c_str(), 0, &type);
            ASSERT_GE(fd, 0) << gridfix::all_messages();
            GRD_info info{};
            GRD_report t{};
            GRD_init(&t);
            int n = 0;
            EXPECT_EQ(GRD_getinfo(fd, &info), 0);
            EXPECT_EQ(GRD_read(fd, &t, 0, &n), 0) << gridfix::all_messages();
            GRD_close(fd);
            EXPECT_STREQ(t.units, units[8] == 'F' ? "F" : "C");
            EXPECT_EQ(gridfix::all_messages(), "");
            GRD_free(&t);
        }
    }
    unsetenv("GRIDVAR");
}
