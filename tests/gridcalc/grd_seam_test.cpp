// Derivatives and kinematic fields on latitude-longitude grids that go round
// the earth: the first and last columns are neighbours across the seam, so
// every column gets the centred difference, and turning the grid round by
// some columns turns the result with it.  The GFS 500 mb wind checks the
// seam columns against cdo's vorticity and divergence.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "grd_geom_fixture.h"

namespace gridcalc_test {
namespace {

constexpr float M = MISSING_F;
constexpr double D2R = M_PI / 180.0;

// 36 columns of 10 degrees from 0 E (the full circle) and 17 rows of 10
// degrees from 80N to 80S: no pole rows.  `cols` other than 36 gives a grid
// that does not close.
Domain globe(int cols = 36)
{
    Domain d = latlon(cols, 17, 0.0f, 10.0f);
    d.dx = 10.0f;
    d.clon = 175.0f;
    return d;
}

// Fills g with value(longitude, latitude) in degrees, the columns turned by
// `shift`: column i holds what column i + shift holds unturned.
void earth_field(Grid &g, const Domain &d, double (*value)(double, double), int shift = 0, const char *units = "m/s",
                 int var = VAR_U)
{
    field(g, d, [](double, double) { return 0; }, units, var);
    for (int j = 0; j < d.ny; ++j)
        for (int i = 0; i < d.nx; ++i) {
            const int k = (i + shift) % d.nx;
            g.r.grid[j * d.nx + i] = static_cast<float>(value(k * 10.0, 80.0 - j * 10.0));
        }
}

double wind_u(double lon, double lat) { return 10 * std::cos(lat * D2R) + 6 * std::sin(2 * lon * D2R); }
double wind_v(double lon, double lat) { return 8 * std::cos(3 * lon * D2R) * std::cos(lat * D2R) + 0.01 * lon; }
double height(double lon, double lat) { return 5500 + 80 * std::sin(lon * D2R) * std::cos(2 * lat * D2R) + lon; }

class GridKinemSeam : public GridFuncTest {};

TEST_F(GridKinemSeam, ResultsTurnWithTheGrid)
{
    // The fields are not periodic in longitude (a term grows with it), so
    // the jump between 350 E and 0 E shows wherever the seam lies.
    struct Case {
        const char *func;
        int args;
    } cases[] = {{"dx", 1},    {"dy", 1},   {"lapl", 1}, {"rvort", 2}, {"diverg", 2},
                 {"conv", 2},  {"def1", 2}, {"def2", 2}, {"adv", 3},   {"conv", 3}};
    for (const Case &c : cases)
        for (int shift : {5, 31}) {
            Grid u, v, z, us, vs, zs, out, outs;
            earth_field(u, globe(), wind_u);
            earth_field(v, globe(), wind_v, 0, "m/s", VAR_V);
            earth_field(z, globe(), height, 0, "m", VAR_HGT);
            earth_field(us, globe(), wind_u, shift);
            earth_field(vs, globe(), wind_v, shift, "m/s", VAR_V);
            earth_field(zs, globe(), height, shift, "m", VAR_HGT);
            const auto call = [&](Grid &o, Grid &a, Grid &b, Grid &h) {
                if (c.args == 1) return run(c.func, o, {&h});
                if (c.args == 2) return run(c.func, o, {&a, &b});
                return run(c.func, o, {&a, &b, &h});
            };
            ASSERT_EQ(call(out, u, v, z), 1) << c.func;
            ASSERT_EQ(call(outs, us, vs, zs), 1) << c.func;
            for (int j = 0; j < 17; ++j)
                for (int i = 0; i < 36; ++i)
                    ASSERT_FLOAT_EQ(at(outs, i, j), at(out, (i + shift) % 36, j))
                        << c.func << " args " << c.args << " shift " << shift << " column " << i << " row " << j;
        }
}

TEST_F(GridKinemSeam, SeamColumnsByHand)
{
    Grid z, gx, lap;
    earth_field(z, globe(), height, 0, "m", VAR_HGT);
    const int row = 5;  // 30N
    const double sx = std::cos(30 * D2R) * 10 * 1.11195, sy = 10 * 1.11195;
    const auto zv = [&](int i, int j) { return double{at(z, (i + 36) % 36, j)}; };
    ASSERT_EQ(run("dx", gx, {&z}), 1);
    ASSERT_EQ(run("lapl", lap, {&z}), 1);
    EXPECT_NEAR(at(gx, 0, row), (zv(1, row) - zv(35, row)) / (2 * sx), 1e-3);
    EXPECT_NEAR(at(gx, 35, row), (zv(0, row) - zv(34, row)) / (2 * sx), 1e-3);
    const double lap_y = (zv(0, row - 1) + zv(0, row + 1) - 2 * zv(0, row)) / (sy * sy);
    EXPECT_NEAR(at(lap, 0, row), (zv(35, row) + zv(1, row) - 2 * zv(0, row)) / (sx * sx) + lap_y, 1e-3);

    // A missing neighbour across the seam makes the difference one-sided,
    // as beside any missing point.
    z.r.grid[row * 36 + 35] = M;
    Grid gx2;
    ASSERT_EQ(run("dx", gx2, {&z}), 1);
    EXPECT_NEAR(at(gx2, 0, row), (zv(1, row) - zv(0, row)) / sx, 1e-3);
    EXPECT_EQ(at(gx2, 35, row), M);
    EXPECT_NEAR(at(gx2, 34, row), (zv(34, row) - zv(33, row)) / sx, 1e-3);

    // 35 columns of 10 degrees do not close the circle: the edges stay
    // one-sided.
    Grid open, gx3;
    earth_field(open, globe(35), height, 0, "m", VAR_HGT);
    ASSERT_EQ(run("dx", gx3, {&open}), 1);
    EXPECT_NEAR(at(gx3, 0, row), (at(open, 1, row) - at(open, 0, row)) / sx, 1e-3);
    EXPECT_NEAR(at(gx3, 34, row), (at(open, 34, row) - at(open, 33, row)) / sx, 1e-3);

    // Still plane differences: a uniform wind has no vorticity, divergence
    // or deformation anywhere, the seam included.
    Grid u, v;
    field(u, globe(), [](double, double) { return 12; }, "m/s", VAR_U);
    field(v, globe(), [](double, double) { return -4; }, "m/s", VAR_V);
    for (const char *func : {"rvort", "diverg", "def1", "def2"}) {
        Grid out;
        ASSERT_EQ(run(func, out, {&u, &v}), 1) << func;
        for (int k = 0; k < 36 * 17; ++k) ASSERT_EQ(out.at(k), 0.0f) << func << " " << k;
    }
}

// The 500 mb wind of the shared GFS file against cdo's centred differences
// on the sphere (tests/data/gridcalc/gfs500_cdo_vr_dv_seam.txt, with the
// commands that made it).  cdo adds the sphere's metric terms, which these
// plane differences leave out, so the two differ everywhere; at the seam
// columns they must differ no more than at the columns just inside it.
// Rows from 60N to 60S, where the metric terms stay small: before the seam
// was crossed the seam columns were off by up to 4.7e-5 (vorticity) and
// 2.5e-5 (divergence) per second against 9.5e-6 and 5.9e-6 inside.
TEST_F(GridKinemSeam, GfsVorticityAndDivergenceAtTheSeamAgainstCdo)
{
    const std::string folder = std::string(ZEV_SHARED_DATA) + "/grib2";
    const std::string file = "gfs.t12z.pgrbf120.2p5deg.grib2";
    if (access((folder + "/" + file).c_str(), R_OK) != 0) GTEST_SKIP() << "shared data folder absent: " << folder;
    std::ifstream ref(std::string(ZEV_TEST_DATA) + "/gridcalc/gfs500_cdo_vr_dv_seam.txt");
    ASSERT_TRUE(ref.good());
    RES_put("grid_path", folder.c_str());
    RES_put("file_path", ZEV_ETC_DIR);
    // Records 103 and 104: u and v at 500 mb (grib_ls -p count,shortName,level
    // gives counts 104 and 105).
    Grid u, v, vr, dv;
    GRD_info info;
    int type = 0;
    ASSERT_EQ(GRD_read_file((file + "#103").c_str(), &u.r, &info, &type), 1) << all_messages();
    ASSERT_EQ(GRD_read_file((file + "#104").c_str(), &v.r, &info, &type), 1) << all_messages();
    ASSERT_EQ(u.r.domain.nx, 144);
    ASSERT_EQ(u.r.domain.ny, 73);
    ASSERT_EQ(GRD_wraps(&u.r.domain), 1);
    ASSERT_EQ(run("rvort", vr, {&u, &v}), 1) << all_messages();
    ASSERT_EQ(run("diverg", dv, {&u, &v}), 1) << all_messages();

    double seam[2] = {0, 0}, inside[2] = {0, 0};
    int rows = 0;
    std::string line;
    while (std::getline(ref, line)) {
        if (line.empty() || line[0] == '#') continue;
        double lon = 0, lat = 0, cdo[2] = {0, 0};
        ASSERT_TRUE(std::istringstream(line) >> lon >> lat >> cdo[0] >> cdo[1]) << line;
        const int i = static_cast<int>(std::lround(lon / 2.5)), j = static_cast<int>(std::lround((90 - lat) / 2.5));
        const Grid *ours[2] = {&vr, &dv};
        for (int k = 0; k < 2; ++k) {
            const float o = at(*ours[k], i, j);
            ASSERT_NE(o, M) << lon << " " << lat;
            // Our fields are per 100 km: 1e-5 per second.
            const double diff = std::fabs(o * 1e-5 - cdo[k]);
            double &worst = i == 0 || i == 143 ? seam[k] : inside[k];
            worst = std::max(worst, diff);
        }
        ++rows;
    }
    EXPECT_EQ(rows, 49 * 6);
    std::printf("|ours - cdo| (1/s): vorticity seam %.3g inside %.3g, divergence seam %.3g inside %.3g\n", seam[0],
                inside[0], seam[1], inside[1]);
    EXPECT_LE(seam[0], inside[0]) << "vorticity: seam " << seam[0] << " inside " << inside[0];
    EXPECT_LE(seam[1], inside[1]) << "divergence: seam " << seam[1] << " inside " << inside[1];
    // The vorticity's rms is about 3e-5 per second.
    EXPECT_LT(seam[0], 1e-5);
    EXPECT_LT(seam[1], 1e-5);
}

}  // namespace
}  // namespace gridcalc_test
