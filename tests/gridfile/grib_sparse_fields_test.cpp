// GRIB fields with few or no values under every packing the package reads:
// every point missing, one point defined, all points equal.  The fields are
// made at test time from the small shared samples and read as ecCodes reads
// them:
//   grib_set -r -s packingType=P regular_latlon_surface.grib2 base.grib2
//   grib_filter -o out.grib2 rules base.grib2
// with the rules
//   set bitmapPresent=1; set missingValue=9999; set values={...}; write;
// (9999 for a missing point), checked point by point against
//   grib_get_data -m -9999 -F %.6f out.grib2
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "grib2_fixture.h"
#include "../support/peer_tool.h"

using namespace gridfix;
using namespace g2;

namespace {

const std::string kShared = ZEV_SHARED_DATA;
const std::string kEd1 = kShared + "/grib1/regular_latlon_surface.grib1";
const std::string kEd2 = kShared + "/grib2/regular_latlon_surface.grib2";
constexpr int kPoints = 16 * 31;   // Ni x Nj of both samples
constexpr double kMissing = 9999;  // the missing value of the rules

// Output of a shell command, "" when it fails.
std::string run(const std::string &cmd)
{
    FILE *p = popen(("{ " + cmd + "; } 2>/dev/null").c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[1 << 14];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    return pclose(p) == 0 ? out : std::string();
}

// The values of the first field of `file` in message order (north to
// south, west to east), -9999 for a missing point.
std::vector<double> peer_values(const std::string &file)
{
    std::istringstream data(run("grib_get_data -m -9999 -F %.6f " + file));
    std::vector<double> v;
    std::string line;
    std::getline(data, line);  // the heading
    double lat, lon, x;
    while (data >> lat >> lon >> x) v.push_back(x);
    return v;
}

class GribSparseFields : public Grib2Test {};

// Every packing with every point missing, one defined and all equal (with
// a bitmap of all ones, and without a bitmap): the package's values are
// ecCodes', point by point.
TEST_F(GribSparseFields, EveryPackingAsEcCodes)
{
    NEED(kEd1);
    NEED(kEd2);
    for (const char *tool : {"grib_set", "grib_filter", "grib_get_data"})
        if (!peer::tool(tool)) GTEST_SKIP() << tool << " (ecCodes tools) not installed";
    struct Values {
        const char *name;
        std::vector<double> v;
    };
    std::vector<double> none(kPoints, kMissing), one = none, equal(kPoints, 280.0);
    one[100] = 273.5;
    const Values kinds[] = {{"all_missing", none}, {"one_defined", one}, {"all_equal", equal}};
    struct Packing {
        const char *type;  // packingType, "" as the sample is
        bool edition1;
    } const packings[] = {
        {"", true},
        {"grid_simple", false},
        {"grid_complex", false},
        {"grid_complex_spatial_differencing", false},
        {"grid_jpeg", false},
    };
    for (const Packing &pk : packings) {
        const std::string base = path(std::string("base_") + pk.type + ".grib");
        if (pk.edition1)
            ASSERT_NE(run("cp " + kEd1 + " " + base + " && echo ok"), "");
        else
            ASSERT_NE(run(std::string("grib_set -r -s packingType=") + pk.type + " " + kEd2 + " " + base + " && echo ok"), "")
                << pk.type;
        for (const Values &k : kinds) {
            for (const bool bitmap : {true, false}) {
                // A field without a bitmap has every point defined.
                if (!bitmap && &k != &kinds[2]) continue;
                SCOPED_TRACE(std::string(pk.edition1 ? "edition 1 " : "") + pk.type + " " + k.name +
                             (bitmap ? "" : " without a bitmap"));
                std::ostringstream rules;
                rules << "set bitmapPresent=" << bitmap << ";\nset missingValue=9999;\nset values={";
                for (size_t i = 0; i < k.v.size(); ++i) rules << (i ? "," : "") << k.v[i];
                rules << "};\nwrite;\n";
                const std::string rf = write("rules", rules.str()), out = path("out.grib");
                ASSERT_NE(run("grib_filter -o " + out + " " + rf + " " + base + " && echo ok"), "");
                const std::vector<double> want = peer_values(out);
                ASSERT_EQ(want.size(), static_cast<size_t>(kPoints));
                Grid g;
                messages().clear();
                ASSERT_EQ(read(slurp(out), g, 0, 0), 0) << all_messages();
                ASSERT_EQ(g.r.domain.nx * g.r.domain.ny, kPoints);
                int missing = 0, want_missing = 0;
                for (int i = 0; i < kPoints; ++i) {
                    missing += g.at(i) == -9999.0f;
                    want_missing += want[static_cast<size_t>(i)] == -9999;
                    EXPECT_NEAR(g.at(i), want[static_cast<size_t>(i)], 1e-3) << "point " << i;
                }
                EXPECT_EQ(missing, want_missing);
            }
        }
    }
}

}  // namespace
