// Grids and targets whose domains hold numbers no projection can use (1e30,
// a common fill value, or no number at all): the calculator reads and
// remaps them without a crash, the projection says why it refuses the
// domain, and no value is placed with it.
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "grd_files_fixture.h"
#include "gridcalc/grd_intern.h"

using namespace gridcalc_test;

namespace {

class DamagedDomain : public GridFileTest {
protected:
    // Every value of `g` is missing.
    static bool all_missing(const Grid &g)
    {
        const size_t n = static_cast<size_t>(g.r.domain.nx) * static_cast<size_t>(g.r.domain.ny);
        for (size_t i = 0; i < n; i++)
            if (g.r.grid[i] != MISSING_F) return false;
        return true;
    }
};

}  // namespace

// A package netCDF grid on the Mollweide projection whose lat1 (its
// centre latitude) is 1e30: read, its domain is refused with a message and
// the remap places nothing, onto a latitude/longitude target and onto the
// grid's own projection.
TEST_F(DamagedDomain, MollweideGridWithFillValueLatitude)
{
    const std::string file = std::string(ZEV_SHARED_DATA) + "/damaged/moll_lat1_1e30.nc";
    if (access(file.c_str(), R_OK) != 0) GTEST_SKIP() << "shared data folder absent: " << ZEV_SHARED_DATA;
    Grid in;
    GRD_info info;
    int type = 0;
    ASSERT_EQ(GRD_read_file((file + "#0").c_str(), &in.r, &info, &type), 1) << all_messages();
    ASSERT_NE(in.r.grid, nullptr);
    EXPECT_EQ(in.r.domain.proj, 7);
    EXPECT_EQ(in.r.domain.clat, 1e30f);

    Domain moll = in.r.domain;
    moll.clat = 0;
    moll.nx = 5;
    moll.ny = 4;
    Domain ll;
    ASSERT_GE(DOM_decode("ll,40,-100,5,4,1,1", &ll), 1);
    for (const Domain &target : {ll, moll}) {
        SCOPED_TRACE(target.proj);
        Domain to = target;
        messages().clear();
        Grid out;
        const int r = GRD_remap(&out.r, &to, &in.r);
        // Said once: the same domain installed again is not reported again.
        if (target.proj == 2) {
            EXPECT_NE(all_messages().find("MAP_domain: Invalid map domain: clat 1e+30"), std::string::npos)
                << all_messages();
        }
        if (r == 0) {
            ASSERT_NE(out.r.grid, nullptr);
            EXPECT_EQ(out.r.domain.nx, to.nx);
            EXPECT_EQ(out.r.domain.ny, to.ny);
            EXPECT_TRUE(all_missing(out));
        } else {
            EXPECT_EQ(r, -1);
        }
    }
}

// Latitude/longitude targets whose centre or spacing is 1e30 or no
// number: the remap places no value of the source with them.
TEST_F(DamagedDomain, RemapTargetsWithFillValues)
{
    Grid g;
    gridfix::make_grid(g, 5, 5, [](int i) { return 270.0f + static_cast<float>(i); });
    for (const char *target : {"ll,1e30,-100,3,3,1,1", "ll,40,1e30,3,3,1,1", "ll,40,-100,3,3,1e30,1e30",
                               "ll,nan,-100,3,3,1,1", "ll,40,-100,3,3,inf,1"}) {
        SCOPED_TRACE(target);
        Domain to;
        if (DOM_decode(target, &to) < 1) continue;  // refused as text
        messages().clear();
        Grid out;
        const int r = GRD_remap(&out.r, &to, &g.r);
        EXPECT_NE(all_messages().find("MAP_domain: Invalid map domain"), std::string::npos) << all_messages();
        if (r == 0) {
            ASSERT_NE(out.r.grid, nullptr);
            EXPECT_TRUE(all_missing(out));
        }
    }
}
