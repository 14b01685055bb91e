// The project's map files converted from GSHHG (scripts/make-maps.sh),
// drawn on a Lambert conformal map of North America and compared with
// PROJ's `cs2cs` (Debian proj-bin):
//   cs2cs +proj=longlat +R=6371220 +to +proj=lcc +lat_1=30 +lat_2=60
//         +lat_0=90 +lon_0=-100 +R=6371220
// The drawing is taken from the polylines recorded by the kernel (plane
// units) and turned into pixels of a 640 x 500 picture of the map window by
// the window-to-viewport arithmetic; no X server is involved.
#include "map_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using maptest::MapTest;

constexpr const char *kLcc =
    "+proj=longlat +R=6371220 +to +proj=lcc +lat_1=30 +lat_2=60 +lat_0=90 +lon_0=-100 +R=6371220";
constexpr float kWidth = 640, kHeight = 500;

struct LatLon {
    float lat, lon;
};
struct Pixel {
    double x, y;
};

bool have_cs2cs() { return std::system("command -v cs2cs >/dev/null 2>&1") == 0; }

bool have_file(const std::string &p) { return access(p.c_str(), R_OK) == 0; }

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

// All points of a binary map file (independent of the reader under test).
std::vector<LatLon> read_points(const std::string &file)
{
    std::vector<LatLon> out;
    FILE *f = std::fopen(file.c_str(), "rb");
    if (!f) return out;
    auto be = [&](int n, unsigned char *b) { return std::fread(b, 1, n, f) == size_t(n); };
    auto fl = [](const unsigned char *b) {
        const uint32_t u = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        float v;
        std::memcpy(&v, &u, 4);
        return v;
    };
    unsigned char h[22], p[8];
    while (be(22, h)) {
        const int n = h[0] << 8 | h[1];
        if (n == 0) break;
        for (int i = 0; i < n && be(8, p); ++i) out.push_back({fl(p), fl(p + 4)});
    }
    std::fclose(f);
    return out;
}

class GshhgMaps : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        if (!have_file(dir + "/cont.map") || !have_file(dir + "/zev.map"))
            GTEST_SKIP() << "converted map files not found in " << dir << " (run scripts/make-maps.sh)";
        if (!have_cs2cs()) GTEST_SKIP() << "cs2cs (proj-bin) not installed";
        RES_put("file_path", dir.c_str());
        // Lambert conformal, true at 30N and 60N, 50 km grid of 129 x 101
        // points centred at 40N 95W: a window 64 x 50 plane units.
        Domain d = maptest::domain(4, 40, -95, 129, 101, 0.5f, 0.5f, 40, -100);
        ASSERT_EQ(MAP_setup(&d), 0);
        MAP_get_window(&win);
    }
    // Plane point to pixel of the picture (y down).
    Pixel pixel(double x, double y) const
    {
        return {(x - win.x_min) / (win.x_max - win.x_min) * kWidth, (win.y_max - y) / (win.y_max - win.y_min) * kHeight};
    }
    Pixel proj_pixel(const Pixel &metres) const { return pixel(metres.x / 1e5, metres.y / 1e5); }
    // Distance in pixels from p to the nearest drawn segment.
    double nearest_line(const Pixel &p) const
    {
        double best = 1e30;
        for (const auto &l : gstandin_lines()) {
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
    const std::string dir = ZEV_MAP_DATA;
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

TEST_F(GshhgMaps, GreatLakesAndFloridaWherePROJPutsThem)
{
    std::vector<LatLon> at;
    for (const Landmark &l : kLandmarks) at.push_back(l.at);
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
        ASSERT_FALSE(gstandin_lines().empty());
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
}

TEST_F(GshhgMaps, DrawnVerticesAreAtPROJsPixels)
{
    MAP_file("zev.map");
    MAP_draw(4);
    // Every 25th shore point of the Great Lakes and Florida boxes.
    std::vector<LatLon> sample;
    const std::vector<LatLon> all = read_points(dir + "/zev.map");
    for (size_t i = 0; i < all.size(); i += 25) {
        const LatLon &p = all[i];
        const bool lakes = p.lat > 41 && p.lat < 49 && p.lon > -93 && p.lon < -76;
        const bool florida = p.lat > 24.5f && p.lat < 31 && p.lon > -88 && p.lon < -79.5f;
        if (lakes || florida) sample.push_back(p);
    }
    ASSERT_GT(sample.size(), 100u);
    const std::vector<Pixel> ref = run_cs2cs(sample);
    ASSERT_EQ(ref.size(), sample.size());

    std::vector<Pixel> drawn;
    for (const auto &l : gstandin_lines())
        for (const Gpt &g : l.pts) drawn.push_back(pixel(g.x, g.y));
    for (size_t i = 0; i < sample.size(); ++i) {
        const Pixel want = proj_pixel(ref[i]);
        double best = 1e30;
        for (const Pixel &d : drawn) best = std::min(best, std::hypot(d.x - want.x, d.y - want.y));
        EXPECT_LT(best, 0.01) << sample[i].lat << "," << sample[i].lon;
    }
}

TEST_F(GshhgMaps, ConvertedFilesAreWellFormed)
{
    for (const char *name : {"cont.map", "country.map", "zev.map"}) {
        SCOPED_TRACE(name);
        FILE *f = std::fopen((dir + "/" + name).c_str(), "rb");
        ASSERT_NE(f, nullptr);
        unsigned char h[22];
        long records = 0, offset = 0;
        bool ended = false;
        while (std::fread(h, 1, 22, f) == 22) {
            const int n = h[0] << 8 | h[1];
            const long stated = long(h[18]) << 24 | long(h[19]) << 16 | long(h[20]) << 8 | h[21];
            EXPECT_EQ(stated, offset);
            if (n == 0) {
                ended = true;
                break;
            }
            // Counts stay below 2304 so that a binary file never starts
            // like a text header.
            ASSERT_GE(n, 2);
            ASSERT_LE(n, 2000);
            std::vector<unsigned char> pts(8 * size_t(n));
            ASSERT_EQ(std::fread(pts.data(), 1, pts.size(), f), pts.size());
            for (int i = 0; i < n; ++i) {
                float lat, lon;
                const unsigned char *b = &pts[8 * size_t(i)];
                uint32_t u = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
                std::memcpy(&lat, &u, 4);
                u = uint32_t(b[4]) << 24 | uint32_t(b[5]) << 16 | uint32_t(b[6]) << 8 | b[7];
                std::memcpy(&lon, &u, 4);
                ASSERT_TRUE(lat >= -90 && lat <= 90 && lon >= -180 && lon <= 180) << lat << "," << lon;
            }
            offset += 22 + 8 * n;
            ++records;
        }
        EXPECT_TRUE(ended);
        EXPECT_EQ(std::fgetc(f), EOF);
        EXPECT_GT(records, 500);
        std::fclose(f);
    }
    EXPECT_TRUE(have_file(dir + "/GSHHG-COPYRIGHT.txt"));
}

TEST_F(GshhgMaps, ConverterRefusesBadInput)
{
    const std::string tool = dir + "/../tools/gshhg2map";
    if (!have_file(tool)) GTEST_SKIP() << "converter not built";
    maptest::TempDir tmp;
    const std::string junk = tmp.write("junk.nc", "this is no netCDF file");
    const std::string out = tmp.path() + "/out.map";
    struct Case {
        std::string args;
        int status;
    };
    const Case cases[] = {
        {out + " " + junk + " 1", 1},
        {out + " /usr/share/gmt-gshhg/binned_GSHHS_c.nc 0", 1},
        {out + " /usr/share/gmt-gshhg/binned_GSHHS_c.nc 1,x", 1},
        {out + " /usr/share/gmt-gshhg/binned_GSHHS_c.nc", 2},
        {"-b 1,2 " + out + " /usr/share/gmt-gshhg/binned_GSHHS_c.nc 1", 2},
    };
    for (const Case &c : cases) {
        const int r = std::system((tool + " " + c.args + " 2>/dev/null >/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(r)) << c.args;
        EXPECT_EQ(WEXITSTATUS(r), c.status) << c.args;
        EXPECT_FALSE(have_file(out)) << c.args;
        EXPECT_FALSE(have_file(out + ".tmp")) << c.args;
    }
    // A box keeps only the segments that reach into it.
    ASSERT_EQ(std::system((tool + " -b 24,31,-88,-79 " + out + " /usr/share/gmt-gshhg/binned_GSHHS_c.nc 1 >/dev/null").c_str()), 0);
    const std::vector<LatLon> pts = read_points(out);
    ASSERT_FALSE(pts.empty());
    for (const LatLon &p : pts) EXPECT_TRUE(p.lat > 14 && p.lat < 41 && p.lon > -98 && p.lon < -69) << p.lat << "," << p.lon;
}

}  // namespace
