// make_goes_sample: writes the project's own sample satellite images, a
// synthetic infrared picture of North America as a geostationary satellite
// over 75W would see it, stored as McIDAS AREA files with a "GOES"
// spin-scan navigation block.
//
// Usage: make_goes_sample MAP_FILE OUT_DIR
//   MAP_FILE  a map outline file (cont.map of scripts/make-maps.sh)
//   OUT_DIR   receives goes_ir.area (the picture at 18 UTC) and, under
//             sat/, the sequence 2406151730_ir.img, 2406151800_ir.img and
//             2406151830_ir.img (half an hour apart, named after the
//             "sat_ir" line of etc/name_conv with OUT_DIR/sat as "sat_path")
//
// Land and sea come from the coastlines of the map file: the outlines are
// drawn into a fine latitude/longitude grid and the sea is flood-filled
// from points known to be open water, so the image's coasts lie exactly
// where the display draws them.  Every pixel is located through the image's
// own navigation.  The scene is a June afternoon: warm land, slightly
// cooler sea, a cyclone over the Great Lakes with its cold front and a line
// of thunderstorms, the tropical convergence zone, marine stratocumulus off
// California and cirrus; the clouds move between the frames.  Temperatures
// become pixel counts through the display's own infrared calibration, so
// the enhancement's temperature breaks fall where they should.  Everything
// is deterministic: the same map file gives the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/mess.h"
#include "mcidas.h"
#include "satellite/sat_tool.h"
#include "satellite/sat_tran.h"

namespace {

constexpr M_type kErr = 48;
constexpr M_type kInfo = 15;
constexpr double kRad = M_PI / 180.0;

// ---- the picture: size, sector of the scan, date ----

constexpr int kLines = 800;        // image lines
constexpr int kElems = 1000;       // elements per line
constexpr int kRes = 8;            // satellite lines and elements per pixel
constexpr int kLcor = 700;         // satellite line of the first image line
constexpr int kEcor = 2600;        // satellite element of the first element
constexpr double kSatLon = -75.0;  // sub-satellite longitude
constexpr int kYear = 2024, kMonth = 6, kDay = 15, kDoy = 167;
constexpr int kFrameMinutes[3] = {17 * 60 + 30, 18 * 60, 18 * 60 + 30};
constexpr int kSingleFrame = 1;    // the frame written as goes_ir.area
constexpr char kComment[] = "GOES IR 10.7 UM SAMPLE";
constexpr int kSpace = 255;        // count beyond the limb: the coldest value

// ---- map outline file ----

struct Pt {
    float lat, lon;
};

uint32_t be32(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

float bef32(const unsigned char *p)
{
    uint32_t u = be32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Reads every record of a map outline file: a 22-byte header (u16 point
// count, four f32 bounds, i32 offset) and count latitude/longitude pairs,
// all big-endian, until a record of count 0.  False (reported) when the
// file cannot be read, ends inside a record or holds impossible points.
bool read_map(const char *name, std::vector<std::vector<Pt>> &lines)
{
    FILE *f = std::fopen(name, "rb");
    if (!f) {
        MESS_print(kErr, "make_goes_sample: Unable to open map file %s\n", name);
        return false;
    }
    std::vector<unsigned char> buf;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) buf.insert(buf.end(), chunk, chunk + n);
    std::fclose(f);

    size_t pos = 0;
    for (;;) {
        if (pos + 22 > buf.size()) {
            MESS_print(kErr, "make_goes_sample: Map file %s ends inside a record\n", name);
            return false;
        }
        size_t count = static_cast<size_t>(buf[pos]) << 8 | buf[pos + 1];
        pos += 22;
        if (count == 0) break;
        if (pos + 8 * count > buf.size()) {
            MESS_print(kErr, "make_goes_sample: Map file %s ends inside a record\n", name);
            return false;
        }
        std::vector<Pt> pts(count);
        for (size_t i = 0; i < count; ++i, pos += 8) {
            pts[i] = {bef32(&buf[pos]), bef32(&buf[pos + 4])};
            if (!(std::fabs(pts[i].lat) <= 90.0f) || !(std::fabs(pts[i].lon) <= 360.0f)) {
                MESS_print(kErr, "make_goes_sample: Invalid point in map file %s\n", name);
                return false;
            }
        }
        lines.push_back(std::move(pts));
    }
    if (lines.empty()) {
        MESS_print(kErr, "make_goes_sample: No outlines in map file %s\n", name);
        return false;
    }
    return true;
}

// ---- land and sea ----

// A latitude/longitude grid over the part of the earth the image sees:
// 1 land, 0 sea.
class LandMask {
public:
    static constexpr double kSouth = -35.0, kNorth = 90.0, kWest = -180.0, kEast = 10.0;
    static constexpr double kStep = 0.05;  // degrees

    // Draws the outlines and fills the sea and the large lakes.  False
    // (reported) when no drawing keeps the sea out of known land.
    bool build(const std::vector<std::vector<Pt>> &lines)
    {
        for (int widen = 1; widen <= 3; ++widen) {
            draw(lines, widen);
            fill_water();
            if (land_checks_pass()) return true;
        }
        MESS_print(kErr, "make_goes_sample: The coastlines do not separate land from sea\n");
        return false;
    }

    // Land fraction at a point, 0 to 1 (bilinear between grid cells);
    // outside the grid, sea.
    double land(double lat, double lon) const
    {
        double x = (lon - kWest) / kStep - 0.5, y = (lat - kSouth) / kStep - 0.5;
        if (!(x >= 0 && y >= 0 && x < nx_ - 1 && y < ny_ - 1)) return 0.0;
        int i = static_cast<int>(x), j = static_cast<int>(y);
        double fx = x - i, fy = y - j;
        auto v = [&](int a, int b) { return cell_[index(a, b)] == kLand ? 1.0 : 0.0; };
        return (v(i, j) * (1 - fx) + v(i + 1, j) * fx) * (1 - fy) + (v(i, j + 1) * (1 - fx) + v(i + 1, j + 1) * fx) * fy;
    }

private:
    enum : unsigned char { kLand = 0, kCoast = 1, kWater = 2 };
    int nx_ = static_cast<int>((kEast - kWest) / kStep);
    int ny_ = static_cast<int>((kNorth - kSouth) / kStep);
    std::vector<unsigned char> cell_;

    size_t index(int i, int j) const { return static_cast<size_t>(j) * nx_ + i; }
    int col(double lon) const { return static_cast<int>(std::floor((lon - kWest) / kStep)); }
    int row(double lat) const { return static_cast<int>(std::floor((lat - kSouth) / kStep)); }

    void mark(int i, int j, int widen)
    {
        for (int b = j - widen + 1; b <= j + widen - 1; ++b)
            for (int a = i - widen + 1; a <= i + widen - 1; ++a)
                if (a >= 0 && b >= 0 && a < nx_ && b < ny_) cell_[index(a, b)] = kCoast;
    }

    // Every outline as a chain of cells, a half cell per step so that the
    // chain has no diagonal gap a four-way fill could slip through; widen
    // above 1 thickens it to close small gaps between records.
    void draw(const std::vector<std::vector<Pt>> &lines, int widen)
    {
        cell_.assign(static_cast<size_t>(nx_) * ny_, kLand);
        for (const auto &l : lines) {
            for (size_t k = 0; k + 1 < l.size(); ++k) {
                double lat0 = l[k].lat, lon0 = l[k].lon, lat1 = l[k + 1].lat, lon1 = l[k + 1].lon;
                if (std::fabs(lon1 - lon0) > 180.0) continue;  // across the date line
                double len = std::max(std::fabs(lat1 - lat0), std::fabs(lon1 - lon0)) / kStep;
                int steps = static_cast<int>(std::ceil(2.0 * len)) + 1;
                for (int s = 0; s <= steps; ++s) {
                    double t = static_cast<double>(s) / steps;
                    mark(col(lon0 + t * (lon1 - lon0)), row(lat0 + t * (lat1 - lat0)), widen);
                }
            }
        }
    }

    // Four-way fill of open cells from (lat, lon); gives up and undoes the
    // fill past `limit` cells (a lake seed that found a gap to the land).
    // Returns the number of cells filled.
    size_t flood(double lat, double lon, size_t limit)
    {
        int i = col(lon), j = row(lat);
        if (i < 0 || j < 0 || i >= nx_ || j >= ny_ || cell_[index(i, j)] != kLand) return 0;
        std::vector<size_t> stack{index(i, j)}, done;
        cell_[index(i, j)] = kWater;
        while (!stack.empty()) {
            size_t c = stack.back();
            stack.pop_back();
            done.push_back(c);
            if (done.size() > limit) {
                for (size_t d : done) cell_[d] = kLand;
                for (size_t d : stack) cell_[d] = kLand;
                return 0;
            }
            int a = static_cast<int>(c % nx_), b = static_cast<int>(c / nx_);
            const int na[4] = {a - 1, a + 1, a, a}, nb[4] = {b, b, b - 1, b + 1};
            for (int k = 0; k < 4; ++k) {
                if (na[k] < 0 || nb[k] < 0 || na[k] >= nx_ || nb[k] >= ny_) continue;
                size_t n = index(na[k], nb[k]);
                if (cell_[n] == kLand) {
                    cell_[n] = kWater;
                    stack.push_back(n);
                }
            }
        }
        return done.size();
    }

    void fill_water()
    {
        // Open water: oceans, gulfs and bays that narrow straits could cut off.
        static const Pt kSea[] = {
            {30, -140}, {-20, -100}, {30, -50}, {-20, -20}, {25, -90}, {15, -75}, {60, -85}, {57, -35},
            {75, -70}, {27.5, -111.5}, {58, -145}, {48.5, -63}, {38, -75}, {80, -120}, {85, -60},
            {37, -123}, {49, -124}, {72.5, -160}, {62, -70},
        };
        for (const Pt &p : kSea) flood(p.lat, p.lon, cell_.size());
        // Large lakes, each kept only if its fill stays the size of a lake.
        static const Pt kLakes[] = {
            {47.7, -87.5}, {44.0, -87.0}, {44.8, -82.4}, {42.2, -81.2}, {43.7, -77.9}, {52.5, -97.8},
            {66.0, -120.5}, {61.5, -114.0}, {41.1, -112.5}, {11.6, -85.4},
        };
        for (const Pt &p : kLakes) flood(p.lat, p.lon, 60000);
        // The drawn outlines take the side of their neighbours: water where
        // most of the surrounding cells are water.
        std::vector<unsigned char> next = cell_;
        for (int j = 1; j < ny_ - 1; ++j)
            for (int i = 1; i < nx_ - 1; ++i) {
                if (cell_[index(i, j)] != kCoast) continue;
                int water = 0, known = 0;
                for (int b = j - 1; b <= j + 1; ++b)
                    for (int a = i - 1; a <= i + 1; ++a) {
                        unsigned char v = cell_[index(a, b)];
                        if (v == kCoast) continue;
                        ++known;
                        water += v == kWater;
                    }
                next[index(i, j)] = known && 2 * water > known ? kWater : kLand;
            }
        for (auto &c : next)
            if (c == kCoast) c = kLand;
        cell_.swap(next);
    }

    // Points deep inside continents that a leaking fill would have flooded.
    bool land_checks_pass() const
    {
        static const Pt kInland[] = {{38.5, -98.0}, {52.0, -72.0}, {62.0, -110.0}, {20.0, -101.0}, {-10.0, -55.0},
                                     {33.0, -84.0}, {44.0, -116.0}, {66.0, -150.0}};
        for (const Pt &p : kInland)
            if (land(p.lat, p.lon) < 0.5) return false;
        return true;
    }
};

// ---- noise ----

uint32_t hash(int x, int y, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

// Value noise, 0 to 1, smooth between the integer lattice points.
double vnoise(double x, double y, uint32_t seed)
{
    double fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto v = [&](int a, int b) { return hash(ix + a, iy + b, seed) * (1.0 / 4294967296.0); };
    return (v(0, 0) * (1 - tx) + v(1, 0) * tx) * (1 - ty) + (v(0, 1) * (1 - tx) + v(1, 1) * tx) * ty;
}

// Fractal sum of `octaves` noises, each twice as fine and half as strong
// as the one before; 0 to 1 with a mean of about 0.5.
double fbm(double x, double y, int octaves, uint32_t seed)
{
    double sum = 0, amp = 0.5, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * vnoise(x, y, seed + 101u * o);
        norm += amp;
        amp *= 0.5;
        x = 2.03 * x + 17.1;
        y = 2.03 * y - 3.7;
    }
    return sum / norm;
}

double smooth(double e0, double e1, double x)
{
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

// ---- the scene ----

// A point of the earth as the scene needs it.
struct Spot {
    double lat, lon;
    double coslat;
    double land;    // land fraction, 0 to 1
    double zenith;  // satellite zenith angle, radians
    double ground;  // clear-sky brightness temperature, K
};

// A thunderstorm complex: an anvil drawn out downwind with a few cold
// overshooting tops in it.
struct Storm {
    double lat, lon;
    double radius;  // of the anvil, degrees
    double top;     // coldest top, K
    double grow;    // change of the radius per hour, degrees
};

constexpr Storm kStorms[] = {
    {36.6, -91.6, 1.5, 211.0, 0.25}, {33.2, -94.6, 1.2, 214.0, 0.30}, {39.9, -89.0, 1.0, 217.0, 0.20},
    {30.3, -97.4, 0.8, 219.0, 0.35}, {28.4, -81.7, 0.6, 220.0, 0.25}, {20.6, -103.8, 0.9, 216.0, 0.20},
    {13.0, -87.0, 1.0, 213.0, 0.15}, {8.5, -96.0, 1.6, 210.0, 0.10},  {6.0, -77.5, 1.2, 212.0, 0.15},
    {4.0, -62.0, 1.4, 213.0, 0.10},  {7.5, -42.0, 1.1, 215.0, 0.10},  {9.0, -118.0, 1.2, 214.0, 0.10},
    {10.5, -106.0, 0.7, 217.0, 0.20}, {5.5, -52.0, 0.8, 216.0, 0.15},
};

// Distance in degrees from a point to a polyline (longitudes shrunk by
// `coslat`), and the fraction of the line's length where it is nearest.
double dist_to_line(const Spot &s, const Pt *p, int n, double *along)
{
    double best = 1e9, total = 0, at = 0;
    const double px = s.lon * s.coslat, py = s.lat;
    for (int k = 0; k + 1 < n; ++k) {
        double ax = p[k].lon * s.coslat, ay = p[k].lat, bx = p[k + 1].lon * s.coslat, by = p[k + 1].lat;
        double vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy, len = std::sqrt(len2);
        double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / len2, 0.0, 1.0);
        double dx = px - ax - t * vx, dy = py - ay - t * vy, d = std::sqrt(dx * dx + dy * dy);
        if (d < best) {
            best = d;
            at = total + t * len;
        }
        total += len;
    }
    if (along) *along = total > 0 ? at / total : 0;
    return best;
}

// Brightness temperature (K) of the clear surface on a June afternoon.
double surface(const Spot &s)
{
    const double lat = s.lat, lon = s.lon, alat = std::fabs(lat);
    double sea = 301.0 - 0.55 * std::max(0.0, alat - 18.0);
    // The cool current along the west coast of North America.
    sea -= 5.0 * smooth(-110.0, -118.0, lon) * smooth(20.0, 30.0, lat) * smooth(50.0, 42.0, lat);
    double ground = 309.0 - 0.6 * std::max(0.0, alat - 28.0) - 0.5 * std::max(0.0, 20.0 - alat);
    // The Rockies and the Mexican plateau are cooler.
    ground -= 9.0 * std::exp(-std::pow((lon + 109.0 + 0.15 * (lat - 40.0)) / 4.5, 2)) * smooth(15.0, 25.0, lat) *
              smooth(65.0, 55.0, lat);
    // The Greenland ice sheet.
    if (lat > 59.0 && lon > -60.0 && lon < -15.0) ground = 262.0 - 0.4 * (lat - 59.0);
    ground += 3.0 * (fbm(lon * 0.8, lat * 0.8, 3, 7u) - 0.5);
    double t = lerp(sea, ground, s.land);
    // Towards the limb the line of sight crosses more atmosphere: cooler.
    return t - 14.0 * std::pow(1.0 - std::cos(s.zenith), 2.0);
}

// The weather systems at one time.
struct Weather {
    double hours;
    Pt centre;      // the cyclone over the upper Great Lakes
    Pt cold[5];     // its cold front
    Pt warm[3];     // its warm front
    Pt pacific[4];  // a front approaching the west coast
    struct Cell {
        double lat, lon, coslat, radius, top, stretch_dir;
    } storms[std::size(kStorms)];

    explicit Weather(double h) : hours(h)
    {
        auto at = [h](double lat, double lon, double speed) {
            return Pt{static_cast<float>(lat), static_cast<float>(lon + speed * h)};
        };
        centre = at(47.5, -85.0, 0.5);
        cold[0] = centre;
        cold[1] = at(42.0, -88.8, 0.5);
        cold[2] = at(36.0, -92.5, 0.45);
        cold[3] = at(30.0, -97.5, 0.4);
        cold[4] = at(25.5, -104.0, 0.3);
        warm[0] = centre;
        warm[1] = at(45.5, -78.0, 0.6);
        warm[2] = at(42.5, -70.0, 0.6);
        pacific[0] = at(55.0, -132.0, 0.5);
        pacific[1] = at(45.0, -136.0, 0.5);
        pacific[2] = at(35.0, -143.0, 0.4);
        pacific[3] = at(27.0, -152.0, 0.3);
        for (size_t i = 0; i < std::size(kStorms); ++i) {
            const Storm &s = kStorms[i];
            bool westerlies = s.lat > 25.0;
            storms[i] = {s.lat, s.lon + (westerlies ? 0.45 : -0.2) * h, std::cos(kRad * s.lat), s.radius + s.grow * h,
                         s.top - (s.grow > 0.2 ? 1.5 * h : 0.0), westerlies ? 1.0 : -1.0};
        }
    }
};

// Brightness temperature (K) of one pixel.
double scene(const Spot &s, const Weather &w)
{
    const double lat = s.lat, lon = s.lon, h = w.hours;
    double t = s.ground;

    // Cloud texture moves east with the westerlies and west in the trades.
    const double u = lerp(-0.4, 0.7, smooth(12.0, 30.0, lat));
    const double x = (lon - u * h) * std::max(s.coslat, 0.5), y = lat + 0.05 * h;
    const double n1 = fbm(x * 0.9, y * 0.9 + 0.1 * h, 4, 11u);  // systems, a few degrees
    const double n2 = fbm(x * 2.4 + 0.15 * h, y * 2.4, 4, 23u);  // cells, a fraction of a degree

    double along = 0;
    const double dcold = dist_to_line(s, w.cold, 5, &along);
    const double dwarm = dist_to_line(s, w.warm, 3, nullptr);
    const double dpac = dist_to_line(s, w.pacific, 4, nullptr);
    const double cdx = (lon - w.centre.lon) * s.coslat, cdy = lat - w.centre.lat;
    const double dcentre = std::sqrt(cdx * cdx + cdy * cdy);

    // Clear air under the high behind the front and over the Gulf.
    auto away = [&](double clat, double clon, double r0, double r1) {
        double dx = (lon - clon) * s.coslat, dy = lat - clat;
        return smooth(r0, r1, std::sqrt(dx * dx + dy * dy));
    };
    const double open = (1.0 - away(37.5, -101.0, 7.0, 4.0)) * (1.0 - away(25.0, -90.0, 4.0, 2.5));

    // Low cloud: marine stratocumulus off California, cumulus in the warm
    // sector ahead of the front, the trade-wind belts, patches in the north.
    double low = smooth(0.42, 0.6, n2) * smooth(-116.0, -121.0, lon) * smooth(16.0, 22.0, lat) *
                 smooth(40.0, 34.0, lat) * (1.0 - s.land);
    double ahead = lon > w.cold[2].lon + (lat - 36.0) * 0.8 ? 1.0 : 0.0;
    low += 0.7 * smooth(0.5, 0.72, n2) * ahead * smooth(27.0, 31.0, lat) * smooth(43.0, 39.0, lat) * smooth(-72.0, -78.0, lon);
    low += 0.5 * smooth(0.55, 0.75, n2) * smooth(8.0, 5.0, std::fabs(lat - 15.0));
    low += 0.8 * smooth(0.5, 0.68, n1) * smooth(55.0, 62.0, lat);
    low = std::clamp(low, 0.0, 1.0) * open;
    const double low_top = 284.0 - 0.3 * std::max(0.0, lat - 30.0) + 5.0 * (n2 - 0.5);

    // Middle and high cloud: the comma head wrapped around the low with its
    // dry slot, the warm front's shield, the cold front's band, the
    // tropical convergence zone, the Pacific front and the Arctic.
    const double arm = dcentre < 11.0 ? 0.5 + 0.5 * std::cos(std::atan2(cdy, cdx) + 0.55 * dcentre) : 0.0;
    double mid = smooth(11.0, 4.0, dcentre) * smooth(0.2, 0.6, arm) * smooth(0.22, 0.42, n1);
    mid += smooth(5.0, 0.5, dwarm) * (cdy > -1.0 ? 1.0 : 0.5) * smooth(0.35, 0.55, n1) * smooth(-58.0, -66.0, lon);
    mid += smooth(2.4, 0.4, dcold) * smooth(0.28, 0.48, n1) * smooth(1.0, 0.85, along);
    if (std::fabs(lat - 7.5) < 8.0)
        mid += smooth(5.0, 1.0, std::fabs(lat - 7.5 - 2.0 * std::sin(kRad * 6.0 * lon))) * smooth(0.5, 0.65, n1);
    mid += smooth(3.0, 0.8, dpac) * smooth(0.3, 0.5, n1);
    mid += smooth(0.45, 0.62, n1) * smooth(62.0, 70.0, lat);
    mid = std::clamp(mid, 0.0, 1.0) * open;
    const double mid_top = 255.0 - 0.25 * std::max(0.0, lat - 20.0) - 16.0 * (n1 - 0.5) -
                           22.0 * smooth(9.0, 2.0, dcentre) * smooth(0.3, 0.8, arm) - 12.0 * smooth(2.0, 0.5, dcold);

    t = lerp(t, low_top, low);
    t = lerp(t, std::min(t, mid_top), mid);

    // Cirrus: thin streaks along the jet over the front and the Atlantic,
    // and the subtropical jet over Mexico.
    double jet = smooth(8.0, 2.0, std::fabs(lat - 44.0 + 0.12 * (lon + 80.0))) * smooth(-100.0, -88.0, lon);
    double subtropical = smooth(20.0, 26.0, lat) * smooth(31.0, 27.0, lat) * smooth(-125.0, -115.0, lon) *
                         smooth(-95.0, -102.0, lon);
    if (jet + subtropical > 0) {
        const double streak = fbm(x * 0.7 + 0.2 * y, y * 2.0, 4, 41u);
        const double cirrus = std::clamp(0.75 * smooth(0.5, 0.72, streak) * jet +
                                             0.55 * smooth(0.55, 0.75, streak) * subtropical,
                                         0.0, 0.9) *
                              open;
        t = lerp(t, std::min(t, 226.0 + 8.0 * (streak - 0.5)), cirrus);
    }

    // Thunderstorms: the anvil, colder inward, its edge ragged, stretched
    // downwind; overshooting tops near the upwind side.
    for (const auto &c : w.storms) {
        const double dy = lat - c.lat;
        if (std::fabs(dy) > 1.6 * c.radius) continue;
        const double dx = (lon - c.lon) * c.coslat;
        if (std::fabs(dx) > 3.2 * c.radius) continue;
        const double stretch = dx * c.stretch_dir > 0 ? 1.9 : 1.0;
        const double r = std::sqrt(std::pow(dx / stretch, 2) + dy * dy);
        const double rough = fbm(dx * 3.0 + c.lon, dy * 3.0 + c.lat, 3, 59u);
        const double d = r / (c.radius * (0.8 + 0.55 * rough));
        const double anvil = smooth(1.15, 0.85, d);
        if (anvil <= 0) continue;
        double top = c.top + 30.0 * std::pow(std::min(d, 1.0), 1.3) + 4.0 * (n2 - 0.5);
        // Overshooting tops: two small cold spots near the centre.
        for (int k = 0; k < 2; ++k) {
            const double ox = (k ? 0.25 : -0.2) * c.radius * c.stretch_dir, oy = (k ? -0.15 : 0.2) * c.radius;
            const double q = std::hypot(dx - ox, dy - oy) / (0.12 * c.radius);
            top -= 4.0 * std::exp(-q * q);
        }
        t = lerp(t, std::min(t, top), anvil);
    }
    return t;
}

// ---- navigation and file ----

// The "GOES" block of a spin-scan satellite over kSatLon at the frame's
// time: circular equatorial orbit of one sidereal day, spin axis at the
// pole, 8 sensors and 1821 scans over 20 degrees, 15288 elements over 20
// degrees.  The mean anomaly at the epoch is tuned until the navigation
// puts the sub-satellite point at kSatLon.
bool make_block(int minutes, MC_area_dir &dir, MC_nav_goes &b)
{
    b = MC_nav_goes{};
    std::memcpy(b.type, "GOES", 4);
    b.iddate = (kYear - 1900) * 1000 + kDoy;
    b.itime = (minutes / 60) * 10000 + (minutes % 60) * 100;
    b.edate = (kYear % 100) * 10000 + kMonth * 100 + kDay;
    b.etime = b.itime;
    b.semima = 4216541;  // one revolution per sidereal day
    b.declin = 900000;
    b.piclin = 7284;
    b.spinp = 600000;
    b.deglin = 200000;
    b.lintot = 800000 + 1821;
    b.degele = 200000;
    b.eletot = 15288;
    std::memcpy(b.memo, "DRAL SAMPLE NAVIGATION", 22);

    double meana = kSatLon;
    for (int pass = 0; pass < 6; ++pass) {
        b.meana = static_cast<int>(std::lround(std::fmod(std::fmod(meana, 360.0) + 360.0, 360.0) * 1000));
        MC_area area{};
        area.dir = &dir;
        std::memcpy(area.type, "GOES", 5);
        area.navg = &b;
        if (AREA_init(&area) != 0) return false;
        float lat = 0, lon = 0, lin = 0, ele = 0;
        AREA_tran(3, &lat, &lon, &lin, &ele);
        double miss = std::remainder(kSatLon - lon, 360.0);
        if (std::fabs(miss) < 0.005) return true;
        meana += miss;
    }
    MESS_print(kErr, "make_goes_sample: The navigation does not settle over %.1f\n", kSatLon);
    return false;
}

void fill_dir(MC_area_dir &d, int minutes)
{
    d = MC_area_dir{};
    d.type = 4;
    d.satid = 70;
    d.ndate = static_cast<uint32_t>((kYear - 1900) * 1000 + kDoy);
    d.ntime = static_cast<uint32_t>((minutes / 60) * 10000 + (minutes % 60) * 100);
    d.lcor = kLcor;
    d.ecor = kEcor;
    d.lsiz = kLines;
    d.esiz = kElems;
    d.zsiz = 1;
    d.lres = kRes;
    d.eres = kRes;
    d.bands = 1;
    d.filtmap = 0x80;  // band 8, the 10.7 micron window
    std::memcpy(d.comments, kComment, sizeof kComment - 1);
    d.navkey = 256 + sizeof(MC_nav_goes);
    d.idate = d.ndate;
    d.itime = d.ntime;
    std::memcpy(d.stype, "VISR", 4);
    std::memcpy(d.ctype, "BRIT", 4);
}

void put32(std::vector<unsigned char> &b, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<unsigned char>(v >> s));
}

// The file: directory, navigation block and pixels; integer words
// big-endian, text words as characters.
std::vector<unsigned char> encode(const MC_area_dir &d, const MC_nav_goes &b, const std::vector<unsigned char> &pix)
{
    std::vector<unsigned char> out;
    uint32_t w[64];
    std::memcpy(w, &d, sizeof w);
    for (int i = 0; i < 64; ++i) {
        if ((i >= 24 && i <= 31) || i == 51 || i == 52) {
            const unsigned char *c = reinterpret_cast<const unsigned char *>(&w[i]);
            out.insert(out.end(), c, c + 4);
        } else {
            put32(out, w[i]);
        }
    }
    uint32_t n[128];
    std::memcpy(n, &b, sizeof n);
    for (int i = 0; i < 128; ++i) {
        if (i == 0 || i >= 120) {
            const unsigned char *c = reinterpret_cast<const unsigned char *>(&n[i]);
            out.insert(out.end(), c, c + 4);
        } else {
            put32(out, n[i]);
        }
    }
    out.insert(out.end(), pix.begin(), pix.end());
    return out;
}

bool write_file(const std::string &name, const std::vector<unsigned char> &bytes)
{
    const std::string tmp = name + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        MESS_print(kErr, "make_goes_sample: Unable to create %s\n", tmp.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), name.c_str()) != 0) {
        std::remove(tmp.c_str());
        MESS_print(kErr, "make_goes_sample: Unable to write %s\n", name.c_str());
        return false;
    }
    return true;
}

// Earth position of every pixel, located with the installed navigation on
// every fourth pixel and interpolated between where all four corners see
// the earth; near the limb every pixel is located itself.
struct Located {
    std::vector<float> lat, lon;
};

void locate_pixel(int r, int c, float *lat, float *lon)
{
    float lin = static_cast<float>(kLcor + r * kRes), ele = static_cast<float>(kEcor + c * kRes);
    if (AREA_tran(1, lat, lon, &lin, &ele) != 0) *lat = *lon = MISSING_F;
}

Located locate()
{
    constexpr int kStepPx = 4;
    const int gl = kLines / kStepPx + 1, ge = kElems / kStepPx + 1;
    std::vector<float> glat(static_cast<size_t>(gl) * ge), glon(glat.size());
    for (int j = 0; j < gl; ++j)
        for (int i = 0; i < ge; ++i) locate_pixel(j * kStepPx, i * kStepPx, &glat[j * ge + i], &glon[j * ge + i]);

    Located out;
    out.lat.assign(static_cast<size_t>(kLines) * kElems, MISSING_F);
    out.lon.assign(out.lat.size(), MISSING_F);
    for (int r = 0; r < kLines; ++r) {
        int j = r / kStepPx;
        double fy = static_cast<double>(r % kStepPx) / kStepPx;
        for (int c = 0; c < kElems; ++c) {
            int i = c / kStepPx;
            double fx = static_cast<double>(c % kStepPx) / kStepPx;
            size_t k = static_cast<size_t>(r) * kElems + c;
            const size_t a = static_cast<size_t>(j) * ge + i, b = a + 1, d = a + ge, e = d + 1;
            bool whole = glat[a] != MISSING_F && glat[b] != MISSING_F && glat[d] != MISSING_F && glat[e] != MISSING_F &&
                         std::fabs(glon[a] - glon[b]) < 10 && std::fabs(glon[a] - glon[e]) < 10;
            if (!whole) {
                locate_pixel(r, c, &out.lat[k], &out.lon[k]);
                continue;
            }
            out.lat[k] = static_cast<float>((glat[a] * (1 - fx) + glat[b] * fx) * (1 - fy) + (glat[d] * (1 - fx) + glat[e] * fx) * fy);
            out.lon[k] = static_cast<float>((glon[a] * (1 - fx) + glon[b] * fx) * (1 - fy) + (glon[d] * (1 - fx) + glon[e] * fx) * fy);
        }
    }
    return out;
}

// Satellite zenith angle (radians) of an earth point seen from the
// geostationary orbit over kSatLon.
double zenith(double lat, double lon)
{
    double c = std::cos(kRad * lat) * std::cos(kRad * (lon - kSatLon));
    double gamma = std::acos(std::clamp(c, -1.0, 1.0));
    const double ratio = 6378.0 / 42164.0;
    return std::atan2(std::sin(gamma), std::cos(gamma) - ratio);
}

// The earth under every pixel (latitude MISSING_F beyond the limb).
std::vector<Spot> earth(const Located &where, const LandMask &mask)
{
    std::vector<Spot> spots(where.lat.size(), Spot{MISSING_F, MISSING_F, 0, 0, 0, 0});
    for (size_t k = 0; k < spots.size(); ++k) {
        if (where.lat[k] == MISSING_F) continue;
        Spot &s = spots[k];
        s.lat = where.lat[k];
        s.lon = where.lon[k];
        s.coslat = std::cos(kRad * s.lat);
        s.land = mask.land(s.lat, s.lon);
        s.zenith = zenith(s.lat, s.lon);
        s.ground = surface(s);
    }
    return spots;
}

std::vector<unsigned char> render(const std::vector<Spot> &spots, double hours)
{
    const Weather weather(hours);
    std::vector<unsigned char> pix(spots.size(), kSpace);
    for (size_t k = 0; k < pix.size(); ++k) {
        if (spots[k].lat == MISSING_F) continue;
        double t = scene(spots[k], weather);
        pix[k] = static_cast<unsigned char>(std::clamp(SAT_ir_ind(static_cast<float>(t - 273.15)), 0, 255));
    }
    return pix;
}

int usage()
{
    MESS_print(kErr, "Usage: make_goes_sample MAP_FILE OUT_DIR\n");
    return 2;
}

std::string frame_name(int minutes)
{
    char name[40];
    std::snprintf(name, sizeof name, "%02d%02d%02d%02d%02d_ir.img", kYear % 100, kMonth, kDay, minutes / 60,
                  minutes % 60);
    return name;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) return usage();
    const std::string out = argv[2];
    std::vector<std::vector<Pt>> lines;
    if (!read_map(argv[1], lines)) return 1;
    LandMask mask;
    if (!mask.build(lines)) return 1;

    mkdir(out.c_str(), 0777);
    const std::string seq = out + "/sat";
    mkdir(seq.c_str(), 0777);

    std::vector<Spot> spots;
    for (int f = 0; f < 3; ++f) {
        const int minutes = kFrameMinutes[f];
        MC_area_dir dir;
        MC_nav_goes block;
        fill_dir(dir, minutes);
        if (!make_block(minutes, dir, block)) return 1;
        // Every frame's navigation puts the satellite at the same place, so
        // the pixels see the same earth in all of them.
        if (spots.empty()) spots = earth(locate(), mask);
        std::vector<unsigned char> pix = render(spots, (minutes - 18 * 60) / 60.0);
        std::vector<unsigned char> bytes = encode(dir, block, pix);
        if (!write_file(seq + "/" + frame_name(minutes), bytes)) return 1;
        if (f == kSingleFrame && !write_file(out + "/goes_ir.area", bytes)) return 1;
    }
    AREA_reset();
    MESS_print(kInfo, "make_goes_sample: wrote %s/goes_ir.area and %s/%s .. %s\n", out.c_str(), seq.c_str(),
               frame_name(kFrameMinutes[0]).c_str(), frame_name(kFrameMinutes[2]).c_str());
    return 0;
}
