// Shared pieces of the map-list, map-file, lat/lon-line and map-data tests
// that need no X server: domains, a temporary folder and the big-endian
// binary map records.
#pragma once

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include "core/region.h"
#include "zev.h"

namespace maptest {

inline Domain domain(int proj, float clat, float clon, int nx, int ny, float dx, float dy, float plat = MISSING_F,
                     float plon = MISSING_F)
{
    Domain d;
    DOM_init(&d);
    d.proj = proj;
    d.plat = plat;
    d.plon = plon;
    d.clat = clat;
    d.clon = clon;
    d.nx = nx;
    d.ny = ny;
    d.dx = dx;
    d.dy = dy;
    return d;
}

// A whole-world latitude/longitude map: window -180..180 x -90..90.
inline Domain world(float plon = 0.0f) { return domain(2, 0, plon, 361, 181, 1, 1, 0, plon); }

// Writes files into a temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/zev_mapXXXXXX";
        const char *p = mkdtemp(tmpl);
        path_ = p ? p : "/tmp";
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string write(const std::string &name, const std::string &bytes) const
    {
        const std::string full = path_ + "/" + name;
        FILE *f = std::fopen(full.c_str(), "wb");
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return full;
    }
    // Makes `target` visible in the folder under its own name.
    void link(const std::filesystem::path &target) const
    {
        std::error_code ec;
        std::filesystem::create_symlink(target, std::filesystem::path(path_) / target.filename(), ec);
    }

private:
    std::string path_;
};

// Big-endian binary map record.
inline void put_be(std::string &s, const void *p, int n)
{
    const auto *b = static_cast<const unsigned char *>(p);
    for (int i = n - 1; i >= 0; --i) s.push_back(static_cast<char>(b[i]));
}

inline std::string binary_record(const std::vector<std::pair<float, float>> &pts)
{
    std::string s;
    const unsigned short n = static_cast<unsigned short>(pts.size());
    put_be(s, &n, 2);
    const float box[4] = {0, 0, 0, 0};
    for (float v : box) put_be(s, &v, 4);
    const int off = 0;
    put_be(s, &off, 4);
    for (auto [lat, lon] : pts) {
        put_be(s, &lat, 4);
        put_be(s, &lon, 4);
    }
    return s;
}

inline std::string binary_end() { return binary_record({}); }

struct LatLon {
    float lat, lon;
};

// All points of a binary map file, read independently of the reader under
// test.
inline std::vector<LatLon> read_points(const std::string &file)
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

inline bool have_file(const std::string &p) { return access(p.c_str(), R_OK) == 0; }

}  // namespace maptest
