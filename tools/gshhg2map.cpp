// gshhg2map: converts the binned netCDF shoreline and border files of GSHHG
// (the Global Self-consistent Hierarchical High-resolution Geography, as
// installed by Debian's gmt-gshhg packages) into a map outline database
// file: big-endian records of a u16 point count, f32 maximum and minimum
// latitude, f32 maximum and minimum longitude, an i32 offset (the record's
// byte position), then f32 latitude/longitude pairs; a record of count 0
// ends the file.
//
// Usage: gshhg2map [-b south,north,west,east] OUT FILE LEVELS [FILE LEVELS]...
//   FILE    a binned_GSHHS_*.nc, binned_border_*.nc or binned_river_*.nc file
//   LEVELS  ','-separated levels to keep (shorelines: 1 land, 2 lake,
//           3 island in lake, 4 pond; borders: 1 national, 2 internal,
//           3 marine)
//   -b      keep only segments with a point inside the box (degrees)
//
// The binned files hold the data in bins of Bin_size_in_minutes, numbered
// row by row from the north-west (row 0 is the band below 90N, column 0
// starts at 0E).  Each bin lists its segments; each segment its points as
// unsigned 16-bit offsets from the bin's south-west corner in units of
// 1/65535 of the bin size.  Shoreline segments pack their point count,
// level and bin-side codes into one int: count << 9 | level << 6 |
// exit << 3 | entry.
#include <netcdf.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>
#include "core/mess.h"

namespace {

constexpr int kMaxRecord = 2000;  // points per record; a binary count must stay below 2304
constexpr M_type kErr = 48;

struct Box {
    float south = -90.0f, north = 90.0f, west = -180.0f, east = 180.0f;
    bool inside(float lat, float lon) const { return lat >= south && lat <= north && lon >= west && lon <= east; }
};

struct Pt {
    float lat, lon;
};

// Owns an open netCDF file.
class NcFile {
public:
    explicit NcFile(const char *name) : name_(name) { ok_ = nc_open(name, NC_NOWRITE, &id_) == NC_NOERR; }
    ~NcFile()
    {
        if (ok_) nc_close(id_);
    }
    NcFile(const NcFile &) = delete;
    NcFile &operator=(const NcFile &) = delete;
    bool ok() const { return ok_; }
    bool has(const char *var) const
    {
        int v;
        return nc_inq_varid(id_, var, &v) == NC_NOERR;
    }
    // Reads a whole one-dimensional variable as ints; false (reported) when
    // it is missing.
    bool read(const char *var, std::vector<int> &out) const
    {
        int v, ndims = 0, dim = 0;
        size_t len = 0;
        if (nc_inq_varid(id_, var, &v) != NC_NOERR || nc_inq_varndims(id_, v, &ndims) != NC_NOERR || ndims != 1 ||
            nc_inq_vardimid(id_, v, &dim) != NC_NOERR || nc_inq_dimlen(id_, dim, &len) != NC_NOERR) {
            MESS_print(kErr, "gshhg2map: %s has no variable %s\n", name_, var);
            return false;
        }
        out.assign(len, 0);
        if (len && nc_get_var_int(id_, v, out.data()) != NC_NOERR) {
            MESS_print(kErr, "gshhg2map: Unable to read %s of %s\n", var, name_);
            return false;
        }
        return true;
    }
    bool scalar(const char *var, int &value) const
    {
        std::vector<int> v;
        if (!read(var, v) || v.size() != 1) return false;
        value = v[0];
        return true;
    }

private:
    const char *name_;
    int id_ = -1;
    bool ok_ = false;
};

class Writer {
public:
    explicit Writer(FILE *f) : f_(f) {}
    void record(const std::vector<Pt> &pts)
    {
        float maxlat = -90, minlat = 90, maxlon = -180, minlon = 180;
        for (const Pt &p : pts) {
            if (p.lat > maxlat) maxlat = p.lat;
            if (p.lat < minlat) minlat = p.lat;
            if (p.lon > maxlon) maxlon = p.lon;
            if (p.lon < minlon) minlon = p.lon;
        }
        header(static_cast<uint16_t>(pts.size()), maxlat, minlat, maxlon, minlon);
        for (const Pt &p : pts) {
            f32(p.lat);
            f32(p.lon);
        }
        ++records_;
        points_ += pts.size();
    }
    void end() { header(0, 0, 0, 0, 0); }
    long records() const { return records_; }
    long points() const { return points_; }

private:
    void header(uint16_t n, float a, float b, float c, float d)
    {
        const int32_t offset = static_cast<int32_t>(pos_);
        const unsigned char cnt[2] = {static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)};
        put(cnt, 2);
        f32(a);
        f32(b);
        f32(c);
        f32(d);
        u32(static_cast<uint32_t>(offset));
    }
    void f32(float v)
    {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        u32(u);
    }
    void u32(uint32_t u)
    {
        const unsigned char b[4] = {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                                    static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
        put(b, 4);
    }
    void put(const unsigned char *b, size_t n)
    {
        std::fwrite(b, 1, n, f_);
        pos_ += static_cast<long>(n);
    }
    FILE *f_;
    long pos_ = 0;
    long records_ = 0;
    long points_ = 0;
};

// Writes a segment as records of at most kMaxRecord points; consecutive
// records share their joining point.
void write_segment(Writer &w, const std::vector<Pt> &pts)
{
    if (pts.size() < 2) return;
    for (size_t start = 0; start + 1 < pts.size(); start += kMaxRecord - 1) {
        const size_t end = std::min(pts.size(), start + kMaxRecord);
        w.record(std::vector<Pt>(pts.begin() + static_cast<long>(start), pts.begin() + static_cast<long>(end)));
    }
}

bool convert(const char *name, const std::set<int> &levels, const Box &box, Writer &w)
{
    NcFile nc(name);
    if (!nc.ok()) {
        MESS_print(kErr, "gshhg2map: Unable to open %s\n", name);
        return false;
    }
    int bin_min = 0, nlon = 0, nlat = 0, nbins = 0;
    if (!nc.scalar("Bin_size_in_minutes", bin_min) || !nc.scalar("N_bins_in_360_longitude_range", nlon) ||
        !nc.scalar("N_bins_in_180_degree_latitude_range", nlat) || !nc.scalar("N_bins_in_file", nbins))
        return false;
    if (bin_min <= 0 || nlon <= 0 || nlat <= 0 || long(bin_min) * nlon != 21600 || long(bin_min) * nlat != 10800 ||
        long(nlon) * nlat != nbins) {
        MESS_print(kErr, "gshhg2map: Inconsistent bin layout in %s\n", name);
        return false;
    }
    std::vector<int> first_seg, nseg, first_pt, npts, level, rlon, rlat;
    if (!nc.read("Id_of_first_segment_in_a_bin", first_seg) || !nc.read("N_segments_in_a_bin", nseg) ||
        !nc.read("Id_of_first_point_in_a_segment", first_pt) ||
        !nc.read("Relative_longitude_from_SW_corner_of_bin", rlon) ||
        !nc.read("Relative_latitude_from_SW_corner_of_bin", rlat))
        return false;
    if (nc.has("Embedded_npts_levels_exit_entry_for_a_segment")) {
        std::vector<int> packed;
        if (!nc.read("Embedded_npts_levels_exit_entry_for_a_segment", packed)) return false;
        npts.resize(packed.size());
        level.resize(packed.size());
        for (size_t i = 0; i < packed.size(); ++i) {
            npts[i] = static_cast<int>(static_cast<unsigned>(packed[i]) >> 9);
            level[i] = (packed[i] >> 6) & 7;
        }
    } else if (!nc.read("N_points_for_a_segment", npts) || !nc.read("Hierarchial_level_of_a_segment", level)) {
        return false;
    }
    const size_t nsegs = first_pt.size(), npoints = rlon.size();
    if (first_seg.size() != size_t(nbins) || nseg.size() != size_t(nbins) || npts.size() != nsegs ||
        level.size() != nsegs || rlat.size() != npoints) {
        MESS_print(kErr, "gshhg2map: Inconsistent array sizes in %s\n", name);
        return false;
    }

    const double size = bin_min / 60.0;
    std::vector<Pt> pts;
    for (int b = 0; b < nbins; ++b) {
        const long s0 = first_seg[b], sn = nseg[b];
        if (s0 < 0 || sn < 0 || size_t(s0 + sn) > nsegs) {
            MESS_print(kErr, "gshhg2map: Damaged bin %d in %s\n", b, name);
            return false;
        }
        const double west = (b % nlon) * size;
        const double south = 90.0 - (b / nlon + 1) * size;
        for (long s = s0; s < s0 + sn; ++s) {
            if (!levels.count(level[s])) continue;
            const long p0 = first_pt[s], n = npts[s];
            if (p0 < 0 || n < 0 || size_t(p0 + n) > npoints) {
                MESS_print(kErr, "gshhg2map: Damaged segment %ld in %s\n", s, name);
                return false;
            }
            pts.clear();
            bool in_box = false;
            for (long p = p0; p < p0 + n; ++p) {
                const double lat = south + static_cast<uint16_t>(rlat[p]) * size / 65535.0;
                double lon = west + static_cast<uint16_t>(rlon[p]) * size / 65535.0;
                if (lon > 180.0) lon -= 360.0;
                const Pt pt{static_cast<float>(lat), static_cast<float>(lon)};
                in_box = in_box || box.inside(pt.lat, pt.lon);
                pts.push_back(pt);
            }
            if (in_box) write_segment(w, pts);
        }
    }
    return true;
}

bool parse_levels(const char *text, std::set<int> &levels)
{
    levels.clear();
    std::string s(text);
    size_t pos = 0;
    while (pos <= s.size()) {
        const size_t comma = s.find(',', pos);
        const std::string item = s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        char *end = nullptr;
        const long v = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end || v < 1 || v > 7) return false;
        levels.insert(static_cast<int>(v));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return !levels.empty();
}

int usage()
{
    MESS_print(kErr, "Usage: gshhg2map [-b south,north,west,east] OUT FILE LEVELS [FILE LEVELS]...\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    Box box;
    int a = 1;
    if (a < argc && std::strcmp(argv[a], "-b") == 0) {
        if (a + 1 >= argc ||
            std::sscanf(argv[a + 1], "%f,%f,%f,%f", &box.south, &box.north, &box.west, &box.east) != 4)
            return usage();
        a += 2;
    }
    if (argc - a < 3 || (argc - a - 1) % 2 != 0) return usage();
    const std::string out = argv[a];
    const std::string tmp = out + ".tmp";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        MESS_print(kErr, "gshhg2map: Unable to create %s\n", tmp.c_str());
        return 1;
    }
    Writer w(f);
    bool ok = true;
    for (int i = a + 1; ok && i + 1 < argc; i += 2) {
        std::set<int> levels;
        if (!parse_levels(argv[i + 1], levels)) {
            MESS_print(kErr, "gshhg2map: Invalid level list: %s\n", argv[i + 1]);
            ok = false;
            break;
        }
        ok = convert(argv[i], levels, box, w);
    }
    w.end();
    if (std::fclose(f) != 0) ok = false;
    if (!ok || std::rename(tmp.c_str(), out.c_str()) != 0) {
        std::remove(tmp.c_str());
        MESS_print(kErr, "gshhg2map: %s not written\n", out.c_str());
        return 1;
    }
    MESS_print(15, "gshhg2map: %s: %ld records, %ld points\n", out.c_str(), w.records(), w.points());
    return 0;
}
