// AWIPS GINI satellite image reader.
//
// Follows the NOAA/NESDIS AWIPS satellite product format (the "GINI" product
// definition): a 512-octet product header with the source, date, size and
// grid navigation, optionally behind a WMO heading, then the image rows.
// Two physical forms are read: the header followed by raw rows or a PNG
// stream (input type 53), and a WMO heading followed by a sequence of zlib
// streams, the first inflating to the header and the others to the rows
// (input type 54).
//
// Sizes are taken from the header only after checking them, the header is
// decoded only when all its octets were read or inflated, and pixels a
// short body does not supply are 0.
#include "satellite/gini.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include <zlib.h>

#include "zevimg.h"
#include "core/date.h"
#include "core/files.h"
#include "core/flag.h"
#include "core/mess.h"
#include "graphics/img_tool.h"
#include "maps/maptran.h"
#include "satellite/sat_read.h"
#include "satellite/sat_tran.h"

namespace {

constexpr M_type kWarn = 192;
constexpr M_type kInflate = 0x40000000;   // one line per inflate call
constexpr int kInputFlag = 14;            // global flag holding the input type
constexpr int kZlibType = 54;             // input type of the zlib form
constexpr size_t kHeader = 512;           // product header octets
constexpr size_t kMaxHeading = 32;        // bytes passed over looking for the header
constexpr size_t kInBuf = 2000;           // compressed bytes per inflate call
constexpr size_t kOutBuf = 10000;         // inflate output per call
constexpr int kMaxSize = 10000;           // largest nx and ny
constexpr size_t kMaxLine = 99;           // characters of a WMO heading line
constexpr int kRawRatio = 2;              // raw body: at least half of it in the file
constexpr int kInflateRatio = 1032;       // most bytes a deflate byte inflates to (zlib, PNG)

// Octet numbers (from 1) of the product header fields.
enum Octet : size_t {
    kEntity = 2,      // creating entity (satellite)
    kSector = 3,
    kChannel = 4,     // physical element
    kYear = 9,        // year within the century
    kMonth = 10,
    kDay = 11,
    kHour = 12,
    kMinute = 13,
    kSecond = 14,
    kProj = 16,       // 1 Mercator, 3 Lambert conformal, 5 polar stereographic
    kNx = 17,         // 2 octets
    kNy = 19,         // 2 octets
    kLat1 = 21,       // signed angle, 3 octets
    kLon1 = 24,       // signed angle
    kLat2Lov = 28,    // Mercator: last latitude; else orientation longitude
    kLon2Dx = 31,     // Mercator: last longitude; else Dx, tenths of a metre
    kDy = 34,         // tenths of a metre
    kPolarFlag = 37,  // polar: bit 0 set for the south pole
    kLambFlag = 38,   // Lambert: bit 0 set for the south pole
    kLatin = 39,      // Lambert: standard latitude, signed angle
};

// Text of the creating entity (octet 2).
struct Named {
    int code;
    const char *text;
};
constexpr Named kEntities[] = {
    {7, "DMSP "},     {8, "GMS "},      {9, "METEOSAT "}, {10, "GOES 7 "},  {11, "GOES 8 "},
    {12, "GOES 9 "},  {13, "GOES 10 "}, {14, "GOES 11 "}, {15, "GOES 12 "}, {16, "GOES 13 "},
};
// Text of the channel (octet 4).
constexpr Named kChannels[] = {
    {1, "Visible"},
    {2, "Infrared 3.9um"},
    {3, "Water Vapor"},
    {4, "Infrared 11um"},
    {5, "Infrared 12um"},
    {6, "Infrared 13um"},
    {7, "Infrared 1.3um"},
    {13, "Imager lifted index"},
    {14, "Imager precipitable water"},
    {15, "Imager surface skin temperature"},
    {16, "Sounder lifted index"},
    {17, "Sounder precipitable water"},
    {18, "Sounder surface skin temperature"},
    {27, "Gridded cloud top height"},
    {28, "Gridded cloud amount"},
    {40, "Low cloud base"},
    {43, "Sounder 14.06um"},
    {48, "Sounder 11.03um"},
    {50, "Sounder 7.43um"},
    {51, "Sounder 7.02um"},
    {52, "Sounder 6.51um"},
    {55, "Sounder 4.45um"},
    {57, "Sounder 3.98um"},
    {59, "Sounder visible"},
};

// PNG stream of a type 53 body while libpng decodes it.
struct State {
    std::vector<unsigned char> png_data;
    size_t png_off = 0;
};
State st;

// Product header fields, octets already combined.
struct Header {
    int entity = 0, sector = 0, channel = 0;
    Date date{};
    int proj = 0;
    int nx = 0, ny = 0;
    float lat1 = 0, lon1 = 0;
    float lat2_lov = 0;        // Mercator last latitude, else orientation
    float lon2 = 0;            // Mercator last longitude
    unsigned dx = 0, dy = 0;   // tenths of a metre
    int polar_flag = 0, lamb_flag = 0;
    float latin = 0;
};

// Octet reader over the header text: octet k is text[heading + k - 1].
struct Octets {
    const unsigned char *p;
    unsigned u1(size_t k) const { return p[k - 1]; }
    unsigned u2(size_t k) const { return (u1(k) << 8) | u1(k + 1); }
    unsigned u3(size_t k) const { return (u1(k) << 16) | (u1(k + 1) << 8) | u1(k + 2); }
    // Signed three-octet angle in degrees: sign in the top bit.
    float angle(size_t k) const
    {
        const unsigned v = ((u1(k) & 0x7F) << 16) | (u1(k + 1) << 8) | u1(k + 2);
        const float deg = static_cast<float>(v) / 10000.0f;
        return (u1(k) & 0x80) ? -deg : deg;
    }
};

// Number of bytes before octet 1 in the header text of `n` bytes.  The
// heading forms are a run of line feeds, a WMO heading line (beginning with
// 'T' or "** TI"), and 01 CR CR then a heading line; at most kMaxHeading
// bytes are passed over.
size_t heading_length(const unsigned char *t, size_t n)
{
    const size_t lim = std::min(n, kMaxHeading);
    size_t i = 0;
    if (n == 0) return 0;
    if (t[0] == '\n') {
        while (i < lim && t[i] == '\n') ++i;
        return i + 1;
    }
    const bool ti = n >= 5 && std::memcmp(t, "** TI", 5) == 0;
    if (t[0] == 'T' || ti) {
        while (i < lim && t[i] != '\n') ++i;
        return i + 1;
    }
    if (n >= 3 && t[0] == 0x01 && t[1] == 0x0D && t[2] == 0x0D) {
        while (i < lim && t[i] != 'T') ++i;
        while (i < lim && t[i] != '\n') ++i;
        return i + 1;
    }
    return 0;
}

Header decode_header(const unsigned char *text)
{
    const Octets o{text};
    Header h;
    h.entity = static_cast<int>(o.u1(kEntity));
    h.sector = static_cast<int>(o.u1(kSector));
    h.channel = static_cast<int>(o.u1(kChannel));
    DATE_init(&h.date);
    const int yy = static_cast<int>(o.u1(kYear));
    h.date.year = yy < 80 ? 2000 + yy : 1900 + yy;
    h.date.month = static_cast<int>(o.u1(kMonth));
    h.date.day = static_cast<int>(o.u1(kDay));
    h.date.hour = static_cast<int>(o.u1(kHour));
    h.date.min = static_cast<int>(o.u1(kMinute));
    h.date.sec = static_cast<int>(o.u1(kSecond));
    h.proj = static_cast<int>(o.u1(kProj));
    h.nx = static_cast<int>(o.u2(kNx));
    h.ny = static_cast<int>(o.u2(kNy));
    h.lat1 = o.angle(kLat1);
    h.lon1 = o.angle(kLon1);
    h.lat2_lov = o.angle(kLat2Lov);
    h.lon2 = o.angle(kLon2Dx);
    h.dx = o.u3(kLon2Dx);
    h.dy = o.u3(kDy);
    h.polar_flag = static_cast<int>(o.u1(kPolarFlag));
    h.lamb_flag = static_cast<int>(o.u1(kLambFlag));
    h.latin = o.angle(kLatin);
    return h;
}

// The description: entity, sector, then channel texts, concatenated.
void describe(const Header &h, char *info, size_t size)
{
    std::string s;
    for (const Named &e : kEntities)
        if (e.code == h.entity) s = e.text;
    if (h.entity == 99) {
        s = "Derived ";
        if (h.channel == 27) s += "Base reflectivity (Dbz)";
        if (h.channel == 26) s += "Echo tops";
    }
    if (h.sector == 0) s = "GOES NH ";
    if (h.sector == 9) s = "GOES NC ";
    const char *chan = nullptr;
    for (const Named &c : kChannels)
        if (c.code == h.channel) chan = c.text;
    s += chan ? chan : std::to_string(h.channel);
    std::snprintf(info, size, "%s", s.c_str());
}

// Saves the current projection and installs it again when it goes.
struct SavedProjection {
    Domain saved{};
    SavedProjection() { MAP_get_domain(&saved); }
    SavedProjection(const SavedProjection &) = delete;
    SavedProjection &operator=(const SavedProjection &) = delete;
    ~SavedProjection() { MAP_domain(&saved); }
};

// The centre offsets of the environment variable "SAT_FUDGE" ("lat,lon"),
// both 0 unless both numbers are given.
void fudge(Domain &d)
{
    const char *env = std::getenv("SAT_FUDGE");
    float dlat = 0.0f, dlon = 0.0f;
    if (!env || std::sscanf(env, "%f,%f", &dlat, &dlon) != 2) return;
    d.clat += dlat;
    d.clon += dlon;
}

float reduce(float lon) { return lon > 180.0f ? lon - 360.0f : lon; }

bool mercator(const Header &h, Domain &d)
{
    SavedProjection keep;
    MESS_print(M_DEBUG, "Mercator Grid\n");
    d.proj = 3;
    d.plat = 0.0f;
    const float lat1 = h.lat1, lon1 = reduce(h.lon1), lat2 = h.lat2_lov, lon2 = reduce(h.lon2);
    if (lon1 <= lon2) {
        d.plon = (lon1 + lon2) / 2.0f;
    } else {
        d.plon = (lon1 - 360.0f + lon2) / 2.0f;
        if (d.plon < -180.0f) d.plon += 360.0f;
    }
    MAP_domain(&d);
    float x1, y1, x2, y2;
    if (!MAP_tran_point(lat1, lon1, &x1, &y1) || !MAP_tran_point(lat2, lon2, &x2, &y2)) return false;
    // nx and ny are at least 1; a one-column image has no spacing to give.
    d.dx = h.nx > 1 ? (x2 - x1) / static_cast<float>(h.nx - 1) : 0.0f;
    d.dy = h.ny > 1 ? (y2 - y1) / static_cast<float>(h.ny - 1) : 0.0f;
    MESS_print(M_DEBUG, "Grid size: %3.2fx%3.2f\n", d.dx, d.dy);
    if (!MAP_untran_point((x1 + x2) / 2.0f, (y1 + y2) / 2.0f, &d.clat, &d.clon)) return false;
    MESS_print(M_DEBUG, "Grid locate: %3.2f N, %3.2f E\n", d.clat, d.clon);
    fudge(d);
    return true;
}

bool lambert(const Header &h, Domain &d)
{
    SavedProjection keep;
    MESS_print(M_DEBUG, "Lambert Conformal Grid\n");
    d.proj = 4;
    d.plon = reduce(h.lat2_lov);
    d.plat = (h.lamb_flag & 1) ? -90.0f : 90.0f;
    MESS_print(M_DEBUG, "Grid parallels: %3.2f N, %3.2f N\n", h.latin, h.latin);
    d.param[0] = d.param[1] = h.latin;
    d.param[2] = 1.0f;
    MAP_domain(&d);
    float x1, y1;
    if (!MAP_tran_point(h.lat1, h.lon1, &x1, &y1)) return false;
    d.dx = static_cast<float>(h.dx) / 10000.0f / 100.0f;
    d.dy = static_cast<float>(h.dy) / 10000.0f / 100.0f;
    MESS_print(M_DEBUG, "Grid size: %3.2fx%3.2f\n", d.dx, d.dy);
    // The centre is a whole number of columns and rows from the first point.
    const float x = x1 + static_cast<float>((h.nx - 1) / 2) * d.dx;
    const float y = y1 + static_cast<float>((h.ny - 1) / 2) * d.dy;
    if (!MAP_untran_point(x, y, &d.clat, &d.clon)) return false;
    fudge(d);
    MESS_print(M_DEBUG, "Grid locate: %3.2f N, %3.2f E\n", d.clat, d.clon);
    return true;
}

bool polar(const Header &h, Domain &d)
{
    SavedProjection keep;
    MESS_print(M_DEBUG, "Polar Stereographic Grid\n");
    d.proj = 1;
    d.plon = reduce(h.lat2_lov);
    d.plat = (h.polar_flag & 1) ? -90.0f : 90.0f;
    MAP_domain(&d);
    float x1, y1;
    if (!MAP_tran_point(h.lat1, h.lon1, &x1, &y1)) return false;
    MESS_print(M_DEBUG, "Grid locate: %3.2f N, %3.2f E - %3.2f E %f %f\n", h.lat1, h.lon1, d.plon, x1, y1);
    d.dx = static_cast<float>(h.dx) / 1000000.0f;
    d.dy = static_cast<float>(h.dy) / 1000000.0f;
    MESS_print(M_DEBUG, "Grid size: %3.2fx%3.2f\n", d.dx, d.dy);
    const float x = x1 + static_cast<float>(h.nx - 1) * d.dx / 2.0f;
    const float y = y1 + static_cast<float>(h.ny - 1) * d.dy / 2.0f;
    if (!MAP_untran_point(x, y, &d.clat, &d.clon)) return false;
    fudge(d);
    MESS_print(M_DEBUG, "Grid locate: %3.2f N, %3.2f E - %3.2f E %f %f\n", d.clat, d.clon, d.plon, x, y);
    return true;
}

// Owner of a zlib inflate stream; ends it when it goes.
class Inflater {
public:
    Inflater() { std::memset(&zs_, 0, sizeof zs_); }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;
    ~Inflater() { end(); }

    bool active() const { return active_; }
    bool start()
    {
        std::memset(&zs_, 0, sizeof zs_);
        active_ = inflateInit(&zs_) == Z_OK;
        return active_;
    }
    void end()
    {
        if (active_) inflateEnd(&zs_);
        active_ = false;
    }

    // One inflate call over in[0, *have) into out[0, space): returns the
    // zlib result, the bytes produced in *made, and moves the unconsumed
    // input to the front of `in` (*have its count).
    int run(unsigned char *in, size_t *have, unsigned char *out, size_t space, size_t *made)
    {
        zs_.next_in = in;
        zs_.avail_in = static_cast<uInt>(*have);
        zs_.next_out = out;
        zs_.avail_out = static_cast<uInt>(space);
        const int rc = inflate(&zs_, Z_PARTIAL_FLUSH);
        *made = space - zs_.avail_out;
        MESS_print(kInflate, "Inf: %d -- %d %d %d -- 10000 %d %d -- %2X %2X -- %2X %2X\n", rc,
                   static_cast<int>(*have), static_cast<int>(zs_.avail_in), static_cast<int>(zs_.total_in),
                   static_cast<int>(zs_.avail_out), static_cast<int>(zs_.total_out), *have > 0 ? in[0] : 0,
                   *have > 1 ? in[1] : 0, *made > 0 ? out[0] : 0, *made > 1 ? out[1] : 0);
        const size_t left = zs_.avail_in;
        if (left > 0 && left < *have) std::memmove(in, in + (*have - left), left);
        *have = left;
        if (rc == Z_STREAM_END) end();
        return rc;
    }

private:
    z_stream zs_;
    bool active_ = false;
};

// One WMO heading line with its line feed; false at end of file.
bool heading_line(FILE *f, std::string *line)
{
    line->clear();
    int c = std::getc(f);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        if (line->size() < kMaxLine) line->push_back(static_cast<char>(c));
        c = std::getc(f);
    }
    return true;
}

// Heading lines of the zlib form: an empty first line is followed by one
// more, a first line beginning with 01 by two more.
bool skip_heading(FILE *f)
{
    std::string line;
    if (!heading_line(f, &line)) return false;
    int more = 0;
    if (line.empty()) more = 1;
    else if (static_cast<unsigned char>(line[0]) == 0x01) more = 2;
    for (int i = 0; i < more; ++i) heading_line(f, &line);
    return true;
}

// Inflates the image streams that follow the header stream into data[0,
// total); stops at a zlib error or the end of the file.
void inflate_body(FILE *f, Inflater &z, std::vector<unsigned char> &in, size_t have, unsigned char *data,
                  size_t total)
{
    size_t filled = 0;
    while (filled < total) {
        have += std::fread(in.data() + have, 1, kInBuf - have, f);
        if (have == 0) break;
        if (!z.active() && !z.start()) break;
        const size_t before = have;
        size_t made = 0;
        const int rc = z.run(in.data(), &have, data + filled, std::min(kOutBuf, total - filled), &made);
        filled += made;
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        if (made == 0 && have == before && rc != Z_STREAM_END) break;   // no progress possible
    }
}

// libpng error function: the message at debug level, then back to the
// setjmp of decode_png.
void png_fail(png_structp png, png_const_charp msg)
{
    MESS_print(M_DEBUG, "libpng: %s\n", msg);
    png_longjmp(png, 1);
}

void png_warn(png_structp, png_const_charp msg) { MESS_print(M_DEBUG, "libpng warning: %s\n", msg); }

// libpng structures of one decoding, destroyed whatever the path.
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop end = nullptr;
    ~PngRead()
    {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, end ? &end : nullptr);
    }
};

// The part of the decoding libpng may leave by long jump: only plain data
// lives in this frame.  Rows go into data[0, total) at y x rowbytes; a
// row that does not fit wholly goes through `spare`.
int decode_rows(PngRead *r, unsigned char *data, size_t total, unsigned char *spare, size_t spare_size)
{
    if (setjmp(png_jmpbuf(r->png))) return -1;
    png_set_read_fn(r->png, nullptr, PNG_read_data);
    png_set_sig_bytes(r->png, 8);
    png_read_info(r->png, r->info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, ctype = 0, interlace = 0, compression = 0, filter = 0;
    png_get_IHDR(r->png, r->info, &width, &height, &depth, &ctype, &interlace, &compression, &filter);
    MESS_print(M_DEBUG, "%d %d %d - %d %d - %d %d\n", static_cast<int>(width), static_cast<int>(height), depth, ctype,
               interlace, compression, filter);
    if (ctype != PNG_COLOR_TYPE_GRAY) return -1;
    const size_t rowbytes = png_get_rowbytes(r->png, r->info);
    if (rowbytes == 0 || rowbytes > spare_size) return -1;
    const int passes = png_set_interlace_handling(r->png);
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            const size_t at = static_cast<size_t>(y) * rowbytes;
            if (at + rowbytes <= total) {
                png_read_row(r->png, data + at, nullptr);
                continue;
            }
            // A row reaching past the image: decoded aside, its part inside
            // kept (the earlier passes' pixels seeded for interlaced rows).
            const size_t keep = at < total ? total - at : 0;
            std::memset(spare, 0, rowbytes);
            if (keep) std::memcpy(spare, data + at, keep);
            png_read_row(r->png, spare, nullptr);
            if (keep) std::memcpy(data + at, spare, keep);
        }
    }
    png_read_end(r->png, r->end);
    return 0;
}

// Decodes the PNG stream held in st.png_data into data[0, total).
int decode_png(unsigned char *data, size_t total)
{
    if (st.png_data.size() < 8 || png_sig_cmp(st.png_data.data(), 0, 8) != 0) return -1;
    PngRead r;
    r.png = png_create_read_struct("1.6.43", nullptr, png_fail, png_warn);
    if (!r.png) return -1;
    r.info = png_create_info_struct(r.png);
    r.end = png_create_info_struct(r.png);
    if (!r.info || !r.end) return -1;
    // A row of a valid stream cannot hold more bytes than the stream has
    // pixels for at 16 bits: bounds the spare row.
    std::vector<unsigned char> spare(static_cast<size_t>(kMaxSize) * 2 * 8);
    st.png_off = 8;
    return decode_rows(&r, data, total, spare.data(), spare.size());
}

}  // namespace

void PNG_read_data(png_struct *png, png_byte *data, size_t length)
{
    if (st.png_off + length > st.png_data.size()) {
        png_error(png, "read past the end of the PNG stream");
        return;
    }
    std::memcpy(data, st.png_data.data() + st.png_off, length);
    st.png_off += length;
}

int SAT_read_AWIP(const char *filename, IMG_report *image)
{
    IMG_init(image);
    FILE_ptr file(FILE_open(filename, "r"));
    if (!file) {
        MESS_print(kWarn, "SAT_read_AWIP: Unable to open file:%s\n", filename);
        return -1;
    }
    FILE *f = file.get();
    const bool zlib = FLAG_get(kInputFlag) == kZlibType;

    // The header text: the file's first 512 bytes, or the first stream
    // inflated.
    std::vector<unsigned char> in(kInBuf);
    std::vector<unsigned char> text(zlib ? kOutBuf : kHeader);
    size_t text_len = 0, have = 0;
    Inflater z;
    if (zlib) {
        if (!skip_heading(f)) return -1;
        have = std::fread(in.data(), 1, kInBuf, f);
        if (have < kHeader) return -1;
        if (!z.start()) return -1;
        z.run(in.data(), &have, text.data(), kOutBuf, &text_len);
    } else {
        text_len = std::fread(text.data(), 1, kHeader, f);
        if (text_len < kHeader) return -1;
    }
    const size_t heading = heading_length(text.data(), text_len);
    // Octets beyond what was read or inflated would be stale buffer bytes.
    // (A plain file always holds the 512 bytes read, and the heading
    // passed over is at most 33 bytes: every octet used lies within them.)
    if (zlib && text_len < heading + kHeader) return -1;
    const Header h = decode_header(text.data() + heading);

    image->source = 53;
    image->type = h.entity * 100 + h.channel;
    image->date = h.date;
    DATE_make_label(&image->date, image->datim);
    describe(h, image->info, sizeof image->info);

    if (h.nx == 0 || h.ny == 0 || h.nx > kMaxSize || h.ny > kMaxSize) {
        MESS_print(kWarn, "SAT_read_AWIP: Invalid image parameters\n");
        return -1;
    }
    image->depth = image->bits_pixel = 8;
    MESS_print(M_DEBUG, "Image size: %dx%d\n", h.nx, h.ny);

    Domain &d = image->domain;
    d.nx = h.nx;
    d.ny = h.ny;
    // A corner or centre that the projection cannot place leaves the
    // navigation unusable: a number that is not finite has the check drop it.
    bool placed = true;
    switch (h.proj) {
    case 1: placed = mercator(h, d); break;
    case 3: placed = lambert(h, d); break;
    case 5: placed = polar(h, d); break;
    default: break;
    }
    if (!placed) d.clat = std::numeric_limits<float>::quiet_NaN();
    IMG_check_domain(image, "SAT_read_AWIP");

    const size_t total = static_cast<size_t>(h.nx) * static_cast<size_t>(h.ny);
    if (!zlib) {
        // The file position goes to the end of the 512 header octets.
        std::vector<unsigned char> skip(heading);
        if (std::fread(skip.data(), 1, heading, f) != heading) return -1;
    }
    // A body the rest of the file could not give is refused before its
    // buffer is made: raw pixels by the bytes there are, zlib and PNG
    // bodies by what deflate can expand them to.
    const int64_t size = SAT_file_size(f);
    const long pos = std::ftell(f);
    if (size != INT64_MAX && pos >= 0) {
        int64_t held = size - pos;
        int ratio = kInflateRatio;
        if (zlib) {
            held += static_cast<int64_t>(have);
        } else {
            unsigned char peek[4] = {};
            const bool png = std::fread(peek, 1, 4, f) == 4 && std::memcmp(peek + 1, "PNG", 3) == 0;
            if (std::fseek(f, pos, SEEK_SET) != 0) return -1;
            if (!png) ratio = kRawRatio;
        }
        if (!SAT_raster_fits("SAT_read_AWIP", static_cast<int64_t>(total), held, ratio)) return -1;
    }
    if (SAT_image_alloc(image, h.nx, h.ny, h.nx) < 0) return -1;
    unsigned char *data = image->data;

    if (zlib) {
        inflate_body(f, z, in, have, data, total);
        return 0;
    }

    const size_t got = std::fread(data, 1, total, f);
    if (got >= 4 && std::memcmp(data + 1, "PNG", 3) == 0) {
        MESS_print(M_MESS, "PNG compressed\n");
        // The whole stream: a small or noisy image compresses to more
        // bytes than its pixels.
        st.png_data.assign(data, data + got);
        unsigned char more[4096];
        for (size_t n; (n = std::fread(more, 1, sizeof more, f)) > 0;) st.png_data.insert(st.png_data.end(), more, more + n);
        file.reset();
        std::memset(data, 0, total);
        const int rc = decode_png(data, total);
        st.png_data.clear();
        st.png_data.shrink_to_fit();
        st.png_off = 0;
        if (rc != 0) {
            IMG_free(image);
            return -1;
        }
    }
    return 0;
}
