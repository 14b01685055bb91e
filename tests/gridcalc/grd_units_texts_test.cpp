// Units as files write them, in sums and differences of two fields: each
// pair converts (the second field taken into the first one's unit) or is
// refused with a message; a unit not given or not understood is never
// taken as the other field's, and a relative humidity and a mass ratio are
// never taken for each other, whichever comes first.
#include <cmath>
#include <string>
#include <vector>

#include "grd_fixture.h"
#include "gridcalc/grd_intern.h"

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
        // No unit beside a unit, either first.
        {"", "K", kRefused},
        {"K", "", kRefused},
        {"", "%", kRefused},
        {"kg kg-1", "", kRefused},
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
