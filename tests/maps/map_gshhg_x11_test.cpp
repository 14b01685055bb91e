// The project's map files converted from GSHHG (scripts/make-maps.sh),
// drawn on a Lambert conformal map of North America and compared with
// PROJ's `cs2cs` (Debian proj-bin):
//   cs2cs +proj=longlat +R=6371220 +to +proj=lcc +lat_1=30 +lat_2=60
//         +lat_0=90 +lon_0=-100 +R=6371220
// Checked twice: the polylines the kernel was given (plane units, turned
// into pixels of a 640 x 500 picture of the map window by the
// window-to-viewport arithmetic), and the pixels of the X window itself.
#include "map_x11_fixture.h"

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include "../support/peer_tool.h"

namespace {

using maptest::have_file;
using maptest::LatLon;
using maptest::MapTest;

constexpr const char *kLcc =
    "+proj=longlat +R=6371220 +to +proj=lcc +lat_1=30 +lat_2=60 +lat_0=90 +lon_0=-100 +R=6371220";
constexpr float kWidth = 640, kHeight = 500;

struct Pixel {
    double x, y;
};

bool have_cs2cs() { return peer::tool("cs2cs"); }

// PROJ's plane (metres) of each point, NaN where it gives none.
std::vector<Pixel> run_cs2cs(const std::vector<LatLon> &pts)
{
    char path[] = "/tmp/zev_gshhgXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return {};
    std::string text;
    for (const LatLon &p : pts) {
        char line[64];
        std::snprintf(line, sizeof line, "%.7f %.7f\n", double(p.lon), double(p.lat));
        text += line;
    }
    const bool wrote = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    std::vector<Pixel> out;
    if (wrote) {
        const std::string cmd = std::string("cs2cs -f %.4f ") + kLcc + " < " + path;
        struct Closer {
            void operator()(FILE *f) const { pclose(f); }
        };
        std::unique_ptr<FILE, Closer> pipe(popen(cmd.c_str(), "r"));
        char buf[256];
        while (pipe && std::fgets(buf, sizeof buf, pipe.get())) {
            double x, y;
            if (std::sscanf(buf, "%lf %lf", &x, &y) == 2) out.push_back({x, y});
            else out.push_back({NAN, NAN});
        }
    }
    unlink(path);
    return out;
}

class GshhgMaps : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!have_file(data + "/cont.map") || !have_file(data + "/zev.map"))
            GTEST_SKIP() << "converted map files not found in " << data << " (run scripts/make-maps.sh)";
        if (!have_cs2cs()) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
        // The map files join the fonts and colours of the test's folder.
        for (const char *name : {"cont.map", "country.map", "zev.map"}) dir.link(data + "/" + name);
        // Lambert conformal, true at 30N and 60N, 50 km grid of 129 x 101
        // points centred at 40N 95W: a window 64 x 50 plane units, shown on
        // a viewport of the same aspect (about 8 pixels a plane unit).
        Domain d = maptest::domain(4, 40, -95, 129, 101, 0.5f, 0.5f, 40, -100);
        ASSERT_EQ(MAP_setup(&d), 0);
        MAP_get_window(&win);
        const Glim vp{0, 1, 0, 50.0f / 64.0f};
        gset_vp(2, &vp);
        GPH_trans(2);
    }
    // Plane point to pixel of the 640 x 500 picture (y down).
    Pixel pixel(double x, double y) const
    {
        return {(x - win.x_min) / (win.x_max - win.x_min) * kWidth, (win.y_max - y) / (win.y_max - win.y_min) * kHeight};
    }
    Pixel proj_pixel(const Pixel &metres) const { return pixel(metres.x / 1e5, metres.y / 1e5); }
    // Distance in pixels from p to the nearest segment the kernel drew.
    double nearest_line(const Pixel &p) const
    {
        double best = 1e30;
        for (const auto &l : lines()) {
            for (size_t i = 0; i + 1 < l.pts.size(); ++i) {
                const Pixel a = pixel(l.pts[i].x, l.pts[i].y), b = pixel(l.pts[i + 1].x, l.pts[i + 1].y);
                const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
                double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
                t = std::clamp(t, 0.0, 1.0);
                best = std::min(best, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
            }
        }
        return best;
    }
    const std::string data = ZEV_MAP_DATA;
    Glim win{};
};

// Shore points whose places are well known (degrees).
const struct Landmark {
    const char *name;
    LatLon at;
} kLandmarks[] = {
    {"Chicago lakefront, Lake Michigan", {41.892f, -87.601f}},
    {"Duluth, west end of Lake Superior", {46.780f, -92.093f}},
    {"Cleveland, Lake Erie", {41.509f, -81.695f}},
    {"Buffalo, east end of Lake Erie", {42.883f, -78.890f}},
    {"Cape Sable, Florida", {25.120f, -81.090f}},
    {"Miami Beach, Florida", {25.790f, -80.128f}},
    {"Jacksonville Beach, Florida", {30.287f, -81.393f}},
};

std::vector<LatLon> landmark_points()
{
    std::vector<LatLon> at;
    for (const Landmark &l : kLandmarks) at.push_back(l.at);
    return at;
}

TEST_F(GshhgMaps, GreatLakesAndFloridaWherePROJPutsThem)
{
    const std::vector<LatLon> at = landmark_points();
    const std::vector<Pixel> ref = run_cs2cs(at);
    ASSERT_EQ(ref.size(), at.size());

    struct Case {
        const char *file;
        double tolerance;  // pixels of 10 km
    };
    for (const Case c : {Case{"zev.map", 2.0}, Case{"cont.map", 3.0}}) {
        SCOPED_TRACE(c.file);
        clear_records();
        MAP_file(c.file);
        MAP_draw(4);
        ASSERT_FALSE(lines().empty());
        for (size_t i = 0; i < at.size(); ++i) {
            const Pixel p = proj_pixel(ref[i]);
            ASSERT_TRUE(p.x > 0 && p.x < kWidth && p.y > 0 && p.y < kHeight) << kLandmarks[i].name;
            EXPECT_LT(nearest_line(p), c.tolerance) << kLandmarks[i].name << " at pixel " << p.x << "," << p.y;
        }
    }
    // And no shore near central Kansas (38.5N 98W): the nearest lake shore of
    // cont.map is about 400 km away.
    const std::vector<Pixel> kansas = run_cs2cs({{38.5f, -98.0f}});
    ASSERT_EQ(kansas.size(), 1u);
    EXPECT_GT(nearest_line(proj_pixel(kansas[0])), 20.0);
    EXPECT_EQ(printed(192), std::vector<std::string>{});
}

TEST_F(GshhgMaps, LandmarksArePaintedOnTheWindow)
{
    const std::vector<LatLon> at = landmark_points();
    const std::vector<Pixel> ref = run_cs2cs(at);
    ASSERT_EQ(ref.size(), at.size());
    const std::vector<Pixel> kansas = run_cs2cs({{38.5f, -98.0f}});
    ASSERT_EQ(kansas.size(), 1u);

    // Drawn in the default map colour "red" (index 2) on a fresh window;
    // a pixel is about 12.5 km.
    for (const char *file : {"zev.map", "cont.map"}) {
        SCOPED_TRACE(file);
        gclear_ws(1, GALWAYS);
        MAP_file(file);
        MAP_draw(4);
        GPH_trans(2);
        for (size_t i = 0; i < at.size(); ++i)
            EXPECT_TRUE(colour_near(float(ref[i].x / 1e5), float(ref[i].y / 1e5), 2, 3)) << kLandmarks[i].name;
        // Nothing within 100 km of central Kansas (state lines of zev.map
        // are 167 km away).
        EXPECT_FALSE(colour_near(float(kansas[0].x / 1e5), float(kansas[0].y / 1e5), 2, 8));
    }
}

TEST_F(GshhgMaps, DrawnVerticesAreAtPROJsPixels)
{
    MAP_file("zev.map");
    MAP_draw(4);
    // Every 25th shore point of the Great Lakes and Florida boxes.
    std::vector<LatLon> sample;
    const std::vector<LatLon> all = maptest::read_points(data + "/zev.map");
    for (size_t i = 0; i < all.size(); i += 25) {
        const LatLon &p = all[i];
        const bool lakes = p.lat > 41 && p.lat < 49 && p.lon > -93 && p.lon < -76;
        const bool florida = p.lat > 24.5f && p.lat < 31 && p.lon > -88 && p.lon < -79.5f;
        if (lakes || florida) sample.push_back(p);
    }
    ASSERT_GT(sample.size(), 100u);
    const std::vector<Pixel> ref = run_cs2cs(sample);
    ASSERT_EQ(ref.size(), sample.size());

    std::vector<Pixel> drawn_at;
    for (const auto &l : lines())
        for (const Gpt &g : l.pts) drawn_at.push_back(pixel(g.x, g.y));
    for (size_t i = 0; i < sample.size(); ++i) {
        const Pixel want = proj_pixel(ref[i]);
        double best = 1e30;
        for (const Pixel &d : drawn_at) best = std::min(best, std::hypot(d.x - want.x, d.y - want.y));
        EXPECT_LT(best, 0.01) << sample[i].lat << "," << sample[i].lon;
    }
}

}  // namespace
