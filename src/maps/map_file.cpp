// Map outline database files: records of latitude/longitude points, in a
// text or a big-endian binary encoding told apart by the first record,
// projected and drawn as polylines or filled polygons with the seams of
// cylindrical, conic and pseudo-cylindrical maps handled.
//
// Record layout (binary, big-endian): u16 point count, f32 maximum and
// minimum latitude, f32 maximum and minimum longitude, i32 offset, then the
// count's latitude/longitude pairs as f32.  Text: the same header fields on
// one line ("%hd %f %f %f %f %ld"), then the pairs.  A count of 0 ends the
// file.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>
#include "core/mess.h"
#include "core/tools.h"
#include "graphics/gks_fill.h"
#include "graphics/gks_line.h"
#include "maps/map.h"
#include "maps/map_internal.h"
#include "maps/maptran.h"

namespace {

constexpr float kMiss = -9999.0f;
constexpr int kFixedPoints = 1000;  // records below this size need no allocation
constexpr float kJump = 20.0f;      // an x step larger than this crosses a seam

enum class Encoding { text, binary };

struct Header {
    long count;
};

// Plane width of one turn of the earth, for lines that cross the seam;
// 0 when the projection has none.  Mollweide's depends on the height.
float seam_period(int proj, float y)
{
    switch (proj) {
    case 2:
        return 360.0f;
    case 3:
        return 400.31555892808814f;
    case 4:
        return 1000.0f;  // moves the point off the plane
    case 7: {
        const float r = 1.0f - (y / 63.713f) * (y / 63.713f);
        return r > 0.0f ? 254.852f * std::sqrt(r) : 0.0f;
    }
    default:
        return 0.0f;
    }
}

float read_float(FILE *f, bool &ok)
{
    unsigned char b[4];
    if (fread_long_swap(b, f) != 1) {
        ok = false;
        return 0.0f;
    }
    float v;
    std::memcpy(&v, b, 4);
    return v;
}

// Reads a binary header; false at the end of the file (also for a header
// cut short).
bool read_binary_header(FILE *f, Header &h)
{
    unsigned char b[2];
    if (fread_short_swap(b, f) != 1) return false;
    uint16_t n;
    std::memcpy(&n, b, 2);
    bool ok = true;
    for (int i = 0; i < 5; ++i) read_float(f, ok);  // bounding box and offset: not used
    h.count = n;
    return ok;
}

bool read_text_header(FILE *f, Header &h, int *fields)
{
    short n = 0;
    float a, b, c, d;
    long off;
    *fields = std::fscanf(f, "%hd %f %f %f %f %ld\n", &n, &a, &b, &c, &d, &off);
    h.count = n;
    return *fields == 6;
}

// Reads one point; on a failed read lat and lon keep the last values read.
void read_point(FILE *f, Encoding enc, float &lat, float &lon)
{
    if (enc == Encoding::text) {
        float a, b;
        if (std::fscanf(f, "%f %f", &a, &b) == 2) {
            lat = a;
            lon = b;
        }
        return;
    }
    bool ok = true;
    const float a = read_float(f, ok);
    const float b = read_float(f, ok);
    if (ok) {
        lat = a;
        lon = b;
    }
}

void draw(Gpt *pts, int n)
{
    if (map_get_fill())
        gfill_area(n, pts);
    else
        gpolyline(n, pts);
}

void draw_record(FILE *f, Encoding enc, long n, Gpt *pts, int proj)
{
    float lat = 0.0f, lon = 0.0f;
    long i = 0;
    pts[0].x = kMiss;
    while (i < n && pts[0].x == kMiss) {
        read_point(f, enc, lat, lon);
        MAP_tran_point(lat, lon, &pts[0].x, &pts[0].y);
        ++i;
    }
    if (pts[0].x == kMiss) return;

    int k = 1;
    for (; i < n; ++i) {
        read_point(f, enc, lat, lon);
        Gpt &cur = pts[k];
        MAP_tran_point(lat, lon, &cur.x, &cur.y);
        if (cur.x == kMiss) {
            if (k > 1) draw(pts, k);
            k = -1;
        } else if (k > 0 && pts[k - 1].x != kMiss && std::fabs(cur.x - pts[k - 1].x) > kJump) {
            // The line leaves the plane on one side and comes back on the
            // other: draw it on past the edge, then start again from the
            // current point in its own place.
            const float period = seam_period(proj, cur.y);
            const float shift = cur.x - pts[k - 1].x < 0.0f ? period : -period;
            cur.x += shift;
            draw(pts, k + 1);
            pts[0] = cur;
            pts[0].x -= shift;
            k = 0;
        }
        ++k;
    }
    if (k > 1) draw(pts, k);
}

}  // namespace

int MAP_map(FILE *map_file)
{
    const int proj = MAP_get_proj();
    if (proj < 1 || proj > 9) return 1;
    if (!map_file) return -1;
    swap_setup(1);

    Header h{};
    int fields = 0;
    Encoding enc = Encoding::text;
    if (!read_text_header(map_file, h, &fields)) {
        if (fields == EOF) return -1;
        // Not a text header: a binary file starts with a byte that the text
        // attempt leaves unread.
        enc = Encoding::binary;
        if (!read_binary_header(map_file, h)) return -1;
    }

    Gpt fixed[kFixedPoints];
    std::vector<Gpt> large;
    for (;;) {
        if (h.count < 0) {
            MESS_print(192, "MAP_map: Invalid point count: %ld\n", h.count);
            return -1;
        }
        if (h.count == 0) return 0;
        Gpt *pts = fixed;
        if (h.count >= kFixedPoints) {
            large.assign(static_cast<size_t>(h.count), Gpt{});
            pts = large.data();
        }
        draw_record(map_file, enc, h.count, pts, proj);
        if (h.count >= kFixedPoints) std::vector<Gpt>().swap(large);

        const bool ok = enc == Encoding::text ? read_text_header(map_file, h, &fields)
                                              : read_binary_header(map_file, h);
        if (!ok) return -1;
    }
}
