// Forward and inverse map projections: a million calls per projection,
// through MAP_tran / MAP_untran and, when the build found it, through PROJ's
// proj_trans on the same points.
#include <benchmark/benchmark.h>
#include <cmath>
#include <string>
#include <vector>
#include "bench_main.h"
#include "zevmap.h"
#ifdef ZEV_HAVE_PROJ
#include <proj.h>
#endif

namespace {

// Must equal side * side in make_points: the loops below index earth and plane up to this count,
// so raising it alone would read past their ends.
constexpr int kPoints = 1000000;

// One projection described twice, for MAP_domain and for PROJ. Nothing checks the two against each
// other, so a change to one half has to be carried into proj_args by hand.
struct Config {
    const char *name;
    int proj;
    float clat, clon, plat, param0, param1;
    int ellipse;
    const char *proj_args;  // the same projection for PROJ
};

// PROJ works in metres, the plane here in units of 100 km. The latlon radius makes one degree
// exactly 100 km (5729577.95 * pi / 180 = 100000 m), and for the satellite h + a = 35785863.2 +
// 6378136.8 = 42164000 m, which is the 421.64 of param0.
const Config kConfigs[] = {
    {"pstereo", 1, 50, -100, 90, MISSING_F, MISSING_F, 0, "+proj=stere +lat_0=90 +lat_ts=60 +lon_0=-100 +R=6371220"},
    {"latlon", 2, 40, 10, 40, MISSING_F, MISSING_F, 0, "+proj=eqc +R=5729577.951308232 +lon_0=10"},
    {"mercator", 3, 20, -60, 20, MISSING_F, MISSING_F, 0, "+proj=merc +lon_0=-60 +R=6371220"},
    {"lambert", 4, 40, -95, 40, 30, 60, 0, "+proj=lcc +lat_1=30 +lat_2=60 +lat_0=90 +lon_0=-95 +R=6371220"},
    {"ortho", 5, 45, 10, 45, MISSING_F, MISSING_F, 0, "+proj=ortho +lat_0=45 +lon_0=10 +R=6371220"},
    {"mollweide", 7, 0, 0, 0, MISSING_F, MISSING_F, 0, "+proj=moll +lon_0=0 +R=6371220"},
    {"lambaz", 8, 50, 10, 50, MISSING_F, MISSING_F, 0, "+proj=laea +lat_0=50 +lon_0=10 +R=6371220"},
    {"satellite", 9, 0, -75, 0, 421.64f, 1, 1,
     "+proj=geos +h=35785863.2 +a=6378136.8 +b=6356752 +lon_0=-75"},
};

// Makes c the projection in force. MAP_tran and MAP_untran take no projection argument, so their
// results depend on the last call of this.
void install(const Config &c)
{
    Domain d;
    d.proj = c.proj;
    d.plat = c.plat;
    // The centre longitude doubles as the projection's longitude, which is why lon_0 in proj_args
    // equals clon in each row.
    d.plon = c.clon;
    for (float &p : d.param) p = MISSING_F;
    d.param[0] = c.param0;
    d.param[1] = c.param1;
    d.clat = c.clat;
    d.clon = c.clon;
    d.dx = d.dy = 0.2f;
    d.nx = d.ny = 101;
    d.ellipse = c.ellipse;
    MAP_domain(&d);
}

// Earth points within 25 degrees of latitude and 35 of longitude of the
// centre, and their plane points.
struct Points {
    // Parallel arrays: plane[i] is the forward result for earth[i].
    std::vector<EarthPoint> earth;
    std::vector<Point> plane;
};

Points make_points(const Config &c)
{
    install(c);
    Points p;
    p.earth.reserve(kPoints);
    p.plane.reserve(kPoints);
    const int side = 1000;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            // Steps are 0.05 degrees of latitude and 0.07 of longitude, with the upper edge left
            // out: for lambert (40, -95) latitude runs from 15 to 64.95 and longitude from -130 to
            // -60.07. The float factor comes first, so i / side is never an integer division.
            EarthPoint e{c.clat - 25.0f + 50.0f * i / side, c.clon - 35.0f + 70.0f * j / side};
            Point pt;
            MAP_tran_ep(e, &pt);
            p.earth.push_back(e);
            p.plane.push_back(pt);
        }
    return p;
}

// False after failing the benchmark when the projection shows none of the
// points: the loops would time the refusal alone.
bool shows_any(benchmark::State &state, const Points &p, bool inverse)
{
    // This pass runs before the timed loop and so costs the result nothing.
    long shown = 0;
    for (int i = 0; i < kPoints; ++i) {
        float a, b;
        shown += inverse ? MAP_untran(p.plane[i].x, p.plane[i].y, &a, &b) : MAP_tran(p.earth[i].lat, p.earth[i].lon, &a, &b);
    }
    state.counters["shown"] = static_cast<double>(shown);
    if (shown > 0) return true;
    // The message lacks the "skipped: " prefix, so Tally counts it as a failure and the program
    // ends with status 1.
    state.SkipWithError("the projection shows none of the points");
    return false;
}

void ours_forward(benchmark::State &state, const Config &c, const Points &p)
{
    // Needed again here: main has made the points of all projections by now, which leaves the last
    // one installed.
    install(c);
    if (!shows_any(state, p, false)) return;
    for (auto _ : state) {
        float sum = 0;
        for (const EarthPoint &e : p.earth) {
            float x, y;
            MAP_tran(e.lat, e.lon, &x, &y);
            // Summing the results and handing the sum to DoNotOptimize keeps the compiler from
            // dropping the calls.
            sum += x + y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void ours_inverse(benchmark::State &state, const Config &c, const Points &p)
{
    install(c);
    if (!shows_any(state, p, true)) return;
    for (auto _ : state) {
        float sum = 0;
        for (const Point &pt : p.plane) {
            float lat, lon;
            MAP_untran(pt.x, pt.y, &lat, &lon);
            sum += lat + lon;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}

#ifdef ZEV_HAVE_PROJ
// Takes its projection from proj_args alone, so install plays no part. The context belongs to this
// run and is released on both ways out, after the PJ made in it.
void proj_run(benchmark::State &state, const Config &c, const Points &p, PJ_DIRECTION dir)
{
    PJ_CONTEXT *ctx = proj_context_create();
    PJ *pj = proj_create(ctx, c.proj_args);
    if (!pj) {
        state.SkipWithError("proj_create failed");
        proj_context_destroy(ctx);
        return;
    }
    // PROJ's plane in metres; the inverse is fed PROJ's own forward results.
    std::vector<PJ_COORD> in(kPoints);
    // PROJ wants longitude first and in radians, where MAP_tran takes latitude first and in
    // degrees.
    for (int i = 0; i < kPoints; ++i)
        in[i] = proj_coord(proj_torad(p.earth[i].lon), proj_torad(p.earth[i].lat), 0, 0);
    // Done in place and before timing, so the loop measures the inverse alone.
    if (dir == PJ_INV)
        for (PJ_COORD &q : in) q = proj_trans(pj, PJ_FWD, q);
    for (auto _ : state) {
        double sum = 0;
        for (const PJ_COORD &q : in) {
            const PJ_COORD r = proj_trans(pj, dir, q);
            sum += r.xy.x + r.xy.y;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
    proj_destroy(pj);
    proj_context_destroy(ctx);
}
#endif

std::vector<Points> &all_points()
{
    static std::vector<Points> pts;
    return pts;
}

}  // namespace

int main(int argc, char **argv)
{
    auto &pts = all_points();
    // All points are made before the next loop takes references into pts, since a later push_back
    // could move the elements. pts[i] belongs to kConfigs[i].
    for (const Config &c : kConfigs) pts.push_back(make_points(c));
    for (size_t i = 0; i < std::size(kConfigs); ++i) {
        const Config &c = kConfigs[i];
        const Points &p = pts[i];
        const std::string n = c.name;
        // Names read like forward/lambert/ours, so --benchmark_filter can pick a direction, a
        // projection or a library.
        benchmark::RegisterBenchmark(("forward/" + n + "/ours").c_str(), ours_forward, c, p)
            ->Unit(benchmark::kMillisecond);
#ifdef ZEV_HAVE_PROJ
        benchmark::RegisterBenchmark(("forward/" + n + "/proj").c_str(), proj_run, c, p, PJ_FWD)
            ->Unit(benchmark::kMillisecond);
#endif
        benchmark::RegisterBenchmark(("inverse/" + n + "/ours").c_str(), ours_inverse, c, p)
            ->Unit(benchmark::kMillisecond);
#ifdef ZEV_HAVE_PROJ
        benchmark::RegisterBenchmark(("inverse/" + n + "/proj").c_str(), proj_run, c, p, PJ_INV)
            ->Unit(benchmark::kMillisecond);
#endif
    }
    return zev_bench::run(argc, argv);
}
