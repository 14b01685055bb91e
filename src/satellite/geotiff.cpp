// GeoTIFF satellite image reader.
//
// Follows TIFF 6.0 (Adobe) for the file structure and the GeoTIFF format
// specification 1.0 for the georeferencing tags and keys.  Only the first
// image file directory is read, and of it the few tags that give the size,
// the sample depth, the compression, the maker, the date and the
// georeferencing; the pixels are read from the first strip on, one byte a
// pixel, either as they stand or PackBits-decoded.  A file whose samples
// are not of that kind (another depth, several samples a pixel, another
// compression) is refused with a message naming what is not read.
//
// The byte order is decided once from the first two bytes.  Offsets and
// counts the file claims are bounded before use: a directory or a value
// array that lies past the end of the file reads as absent, and an image
// that the rest of the file cannot give is refused: uncompressed strips
// byte for byte, PackBits strips when their bytes run past the end of the
// file or do not decode to the strip's rows.
#include "satellite/geotiff.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "zevimg.h"
#include "core/date.h"
#include "core/files.h"
#include "core/mess.h"
#include "graphics/img_tool.h"
#include "maps/maptran.h"
#include "satellite/sat_read.h"
#include "satellite/sat_tran.h"

namespace {

constexpr M_type kWarn = 192;
constexpr M_type kTags = 0x10000000;   // one line per directory entry
constexpr size_t kMaxAscii = 100;      // characters of an ASCII value read
constexpr size_t kMaxValues = 4096;    // values of one array tag read
constexpr size_t kChunk = 1 << 16;     // PackBits input buffer

// Field types.
enum Type : int { kAscii = 2, kShort = 3, kLong = 4, kRational = 5, kDouble = 12 };

// Tags.
enum Tag : int {
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kSamplesPerPixel = 277,
    kRowsPerStrip = 278,
    kMake = 271,
    kModel = 272,
    kStripOffsets = 273,
    kStripByteCounts = 279,
    kDateTime = 306,
    kPixelScale = 33550,
    kTiepoint = 33922,
    kTransformation = 34264,
    kGeoKeyDirectory = 34735,
    kGeoDoubleParams = 34736,
};

// Geo keys.
enum Key : int {
    kModelType = 1024,       // 2: geographic latitude/longitude
    kCoordTrans = 3075,      // 7: Mercator
    kNatOriginLong = 3080,   // central meridian as Mercator files write it
    kCenterLong = 3088,
};

constexpr int kNoCompression = 1;
constexpr int kPackBits = 32773;
constexpr int kPackBitsRatio = 64;   // most pixels one byte of PackBits gives
constexpr int kGeographic = 2;
constexpr int kMercator = 7;
constexpr int kKeyIndices = 10;   // parameter values whose key id is kept

// What the directory gave.
struct Tiff {
    int width = -1, height = -1;    // -1: not given as a single value
    int depth = 8;
    int samples = 1;                // samples a pixel
    int compression = kNoCompression;
    int proj = -1;
    int64_t data_off = -1;
    int64_t rows_per_strip = -1;          // -1: not given (one strip)
    std::vector<uint32_t> strip_offs;     // every strip's offset and byte count,
    std::vector<uint32_t> strip_bytes;    // when the file lists them
    std::array<double, 16> matrix{};
    int matrix_tag = 0;
    double pixel_w = NAN, pixel_h = NAN;
    int key_of_index[kKeyIndices] = {};   // geo key id of each parameter value
    std::vector<double> params;           // GeoDoubleParamsTag values
    char make[30] = "", model[30] = "", datetime[50] = "";
};

// Reader of the file's numbers in its byte order.
class File {
public:
    File(FILE *f, bool big) : f_(f), big_(big)
    {
        struct stat sb;
        size_ = (fstat(fileno(f), &sb) == 0 && S_ISREG(sb.st_mode)) ? static_cast<int64_t>(sb.st_size) : INT64_MAX;
    }

    int64_t size() const { return size_; }
    bool big() const { return big_; }
    bool seek(int64_t off) { return off >= 0 && off <= size_ && fseeko(f_, off, SEEK_SET) == 0; }
    int64_t tell() const { return ftello(f_); }
    bool bytes(void *p, size_t n) { return std::fread(p, 1, n, f_) == n; }
    FILE *stream() const { return f_; }

    uint16_t u16(const unsigned char *b) const
    {
        return big_ ? static_cast<uint16_t>(b[0] << 8 | b[1]) : static_cast<uint16_t>(b[1] << 8 | b[0]);
    }
    uint32_t u32(const unsigned char *b) const
    {
        return big_ ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3])
                    : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
    }
    double f64(const unsigned char *b) const
    {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v = v << 8 | b[big_ ? i : 7 - i];
        double d;
        std::memcpy(&d, &v, sizeof d);
        return d;
    }

    // `count` values of `width` bytes at `off` (at most kMaxValues); empty
    // when they lie outside the file.
    std::vector<unsigned char> array(int64_t off, uint32_t count, size_t width)
    {
        const size_t n = std::min<size_t>(count, kMaxValues) * width;
        std::vector<unsigned char> v(n);
        const int64_t back = tell();
        if (off < 0 || off + static_cast<int64_t>(n) > size_ || !seek(off) || !bytes(v.data(), n)) v.clear();
        seek(back);
        return v;
    }

private:
    FILE *f_;
    bool big_;
    int64_t size_;
};

// One directory entry.
struct Entry {
    int tag, type;
    uint32_t count;
    unsigned char field[4];
};

void copy_text(char *dst, size_t size, const char *src, size_t n)
{
    n = std::min(n, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

void ascii(File &file, const Entry &e, Tiff &t)
{
    char text[kMaxAscii + 1] = "";
    if (e.count <= 4) {
        copy_text(text, sizeof text, reinterpret_cast<const char *>(e.field), e.count);
        MESS_print(kTags, "Tag: %d ASCII %d %s\n", e.tag, static_cast<int>(e.count), text);
    } else {
        std::vector<unsigned char> v = file.array(file.u32(e.field), std::min<uint32_t>(e.count, kMaxAscii), 1);
        copy_text(text, sizeof text, reinterpret_cast<const char *>(v.data()), v.size());
        MESS_print(kTags, "Tag: %d ASCII %d %d\n", e.tag, static_cast<int>(e.count), static_cast<int>(file.u32(e.field)));
        MESS_print(kTags, "  Data: %s\n", text);
    }
    if (e.tag == kMake) copy_text(t.make, sizeof t.make, text, std::strlen(text));
    if (e.tag == kModel) copy_text(t.model, sizeof t.model, text, std::strlen(text));
    if (e.tag == kDateTime) copy_text(t.datetime, sizeof t.datetime, text, std::strlen(text));
}

// The values of an array entry: in the field when they fit, else at its
// offset.
std::vector<unsigned char> values(File &file, const Entry &e, size_t width)
{
    if (static_cast<uint64_t>(e.count) * width <= 4) return std::vector<unsigned char>(e.field, e.field + e.count * width);
    return file.array(file.u32(e.field), e.count, width);
}

void geo_keys(File &file, const Entry &e, Tiff &t)
{
    MESS_print(kTags, "Tag: GeoKeyDir SHORT %d:\n", static_cast<int>(e.count));
    const std::vector<unsigned char> v = values(file, e, 2);
    const size_t n = v.size() / 2;
    if (n < 4) return;
    const size_t keys = std::min<size_t>(file.u16(&v[6]), (n - 4) / 4);
    for (size_t k = 0; k < keys; ++k) {
        const unsigned char *p = &v[8 + 8 * k];
        const int id = file.u16(p), loc = file.u16(p + 2), count = file.u16(p + 4), value = file.u16(p + 6);
        MESS_print(kTags, "   %d,", id);
        MESS_print(kTags, "%d,", loc);
        MESS_print(kTags, "%d,", count);
        MESS_print(kTags, "%d\n", value);
        if (id == kCoordTrans) t.proj = value;
        if (id == kModelType && value == kGeographic) t.proj = kGeographic;
        if (loc != 0 && value < kKeyIndices) t.key_of_index[value] = id;
    }
}

void shorts(File &file, const Entry &e, Tiff &t)
{
    if (e.count == 1) {
        const int v = file.u16(e.field);
        MESS_print(kTags, "Tag: %d SHORT %d %d\n", e.tag, static_cast<int>(e.count), v);
        if (e.tag == kImageWidth) t.width = v;
        if (e.tag == kImageLength) t.height = v;
        if (e.tag == kBitsPerSample) t.depth = v;
        if (e.tag == kCompression) t.compression = v;
        if (e.tag == kSamplesPerPixel) t.samples = std::max(t.samples, v);
        if (e.tag == kStripOffsets) t.data_off = v;
        if (e.tag == kStripOffsets) t.strip_offs.assign(1, static_cast<uint32_t>(v));
        if (e.tag == kStripByteCounts) t.strip_bytes.assign(1, static_cast<uint32_t>(v));
        if (e.tag == kRowsPerStrip) t.rows_per_strip = v;
        return;
    }
    if (e.tag == kBitsPerSample) {
        // One depth for each sample of a pixel: the count is the number of
        // samples, and a depth other than 8 among them is kept.
        t.samples = std::max(t.samples, static_cast<int>(std::min<uint32_t>(e.count, INT32_MAX)));
        const std::vector<unsigned char> v = values(file, e, 2);
        for (size_t i = 0; i + 1 < v.size(); i += 2)
            if (i == 0 || file.u16(&v[i]) != 8) t.depth = file.u16(&v[i]);
    }
    if (e.tag == kGeoKeyDirectory) {
        geo_keys(file, e, t);
        return;
    }
    if (e.tag == kStripOffsets || e.tag == kStripByteCounts) {
        const std::vector<unsigned char> v = values(file, e, 2);
        if (e.tag == kStripOffsets && !v.empty()) t.data_off = file.u16(v.data());
        std::vector<uint32_t> &list = e.tag == kStripOffsets ? t.strip_offs : t.strip_bytes;
        list.clear();
        for (size_t i = 0; i + 1 < v.size(); i += 2) list.push_back(file.u16(&v[i]));
    }
    if (MESS_check(kTags)) {
        MESS_print(kTags, "Tag: %d SHORT %d:  ", e.tag, static_cast<int>(e.count));
        const std::vector<unsigned char> v = values(file, e, 2);
        for (size_t i = 0; i + 1 < v.size(); i += 2) MESS_print(kTags, "%d,", file.u16(&v[i]));
        MESS_print(kTags, "\n");
    }
}

void longs(File &file, const Entry &e, Tiff &t)
{
    if (e.count == 1) {
        const uint32_t v = file.u32(e.field);
        MESS_print(kTags, "Tag: %d LONG %d %d\n", e.tag, static_cast<int>(e.count), static_cast<int>(v));
        if (e.tag == kStripOffsets) t.data_off = v;
        if (e.tag == kStripOffsets) t.strip_offs.assign(1, v);
        if (e.tag == kStripByteCounts) t.strip_bytes.assign(1, v);
        if (e.tag == kRowsPerStrip) t.rows_per_strip = v;
        const int iv = static_cast<int>(std::min<uint32_t>(v, INT32_MAX));
        if (e.tag == kImageWidth && v <= INT32_MAX) t.width = iv;
        if (e.tag == kImageLength && v <= INT32_MAX) t.height = iv;
        if (e.tag == kBitsPerSample) t.depth = iv;
        if (e.tag == kCompression) t.compression = iv;
        if (e.tag == kSamplesPerPixel) t.samples = std::max(t.samples, iv);
        return;
    }
    MESS_print(kTags, "Tag: %d LONG %d:  ", e.tag, static_cast<int>(e.count));
    const bool quiet = e.tag == kStripOffsets || e.tag == kStripByteCounts;
    if (!quiet && !MESS_check(kTags)) return;
    const std::vector<unsigned char> v = values(file, e, 4);
    if (e.tag == kStripOffsets && v.size() >= 4) t.data_off = file.u32(v.data());
    if (quiet) {
        std::vector<uint32_t> &list = e.tag == kStripOffsets ? t.strip_offs : t.strip_bytes;
        list.clear();
        for (size_t i = 0; i + 3 < v.size(); i += 4) list.push_back(file.u32(&v[i]));
    }
    for (size_t i = 0; !quiet && i + 3 < v.size(); i += 4) MESS_print(kTags, "%d,", static_cast<int>(file.u32(&v[i])));
    MESS_print(kTags, "\n");
}

void rationals(File &file, const Entry &e)
{
    if (!MESS_check(kTags)) return;
    MESS_print(kTags, "Tag: %d RATIONAL %d:  ", e.tag, static_cast<int>(e.count));
    const std::vector<unsigned char> v = file.array(file.u32(e.field), e.count, 8);
    for (size_t i = 0; i + 7 < v.size(); i += 8) {
        const uint32_t den = file.u32(&v[i + 4]);
        MESS_print(kTags, "%f,", den ? static_cast<double>(file.u32(&v[i])) / den : 0.0);
    }
    MESS_print(kTags, "\n");
}

void doubles(File &file, const Entry &e, Tiff &t)
{
    MESS_print(kTags, "Tag: %d DOUBLE %d:  ", e.tag, static_cast<int>(e.count));
    const std::vector<unsigned char> raw = file.array(file.u32(e.field), e.count, 8);
    std::vector<double> v(raw.size() / 8);
    for (size_t i = 0; i < v.size(); ++i) {
        v[i] = file.f64(&raw[8 * i]);
        MESS_print(kTags, "%f,", v[i]);
    }
    MESS_print(kTags, "\n");
    if (e.tag == kTransformation || e.tag == kTiepoint) {
        t.matrix_tag = e.tag;
        t.matrix.fill(0.0);
        std::copy_n(v.begin(), std::min<size_t>(v.size(), t.matrix.size()), t.matrix.begin());
    }
    if (e.tag == kPixelScale && v.size() >= 2) {
        t.pixel_w = v[0];
        t.pixel_h = v[1];
    }
    if (e.tag == kGeoDoubleParams) t.params = v;
}

// Reads the first directory; false when the file is cut inside its header.
bool directory(File &file, Tiff &t)
{
    unsigned char b[4];
    if (!file.bytes(b, 4) || !file.seek(file.u32(b)) || !file.bytes(b, 2)) return false;
    const int n = file.u16(b);
    MESS_print(M_DEBUG, "Num tags: %d\n", n);
    for (int i = 0; i < n; ++i) {
        unsigned char raw[12];
        if (!file.bytes(raw, sizeof raw)) break;
        Entry e{file.u16(raw), file.u16(raw + 2), file.u32(raw + 4), {raw[8], raw[9], raw[10], raw[11]}};
        switch (e.type) {
        case kAscii: ascii(file, e, t); break;
        case kShort: shorts(file, e, t); break;
        case kLong: longs(file, e, t); break;
        case kRational: rationals(file, e); break;
        case kDouble: doubles(file, e, t); break;
        default:
            MESS_print(kTags, "Tag: %d %d %d %d\n", e.tag, e.type, static_cast<int>(e.count),
                       static_cast<int>(file.u32(e.field)));
            break;
        }
    }
    return true;
}

// The central longitude: the parameter value of ProjCenterLongGeoKey, or
// of ProjNatOriginLongGeoKey, which standard Mercator files carry instead.
double central_longitude(const Tiff &t)
{
    for (int key : {kCenterLong, kNatOriginLong})
        for (int i = 0; i < kKeyIndices; ++i)
            if (t.key_of_index[i] == key && static_cast<size_t>(i) < t.params.size()) return t.params[i];
    return NAN;
}

// Saves the current projection and installs it again when it goes.
struct SavedProjection {
    Domain saved{};
    SavedProjection() { MAP_get_domain(&saved); }
    SavedProjection(const SavedProjection &) = delete;
    SavedProjection &operator=(const SavedProjection &) = delete;
    ~SavedProjection() { MAP_domain(&saved); }
};

// A number of the file as a float, missing when it is not finite or lies
// beyond the float range.
float value_or_missing(double v)
{
    const float f = static_cast<float>(v);
    return std::isfinite(v) && std::isfinite(f) ? f : MISSING_F;
}

void georeference(Tiff &t, IMG_report *image)
{
    Domain &d = image->domain;
    double cx = NAN, cy = NAN;
    double pw = t.pixel_w, ph = t.pixel_h;
    const std::array<double, 16> &m = t.matrix;
    const bool merc_tie = t.matrix_tag == kTiepoint && t.proj == kMercator;
    if (t.matrix_tag == kTransformation || merc_tie) {
        double x1, y1, x2, y2;
        if (t.matrix_tag == kTransformation) {
            if (!std::isfinite(pw)) pw = m[0];
            if (!std::isfinite(ph)) ph = -m[5];
            x1 = m[3];
            y1 = m[7];
            x2 = t.width * m[0] + m[3];
            y2 = t.height * m[5] + m[7];
        } else {
            // The tie point (raster I, J to model X, Y) gives the
            // upper-left corner, the pixel scale the extent in metres.
            x1 = m[3] - m[0] * pw;
            y1 = m[4] + m[1] * ph;
            x2 = x1 + t.width * pw;
            y2 = y1 - t.height * ph;
        }
        MESS_print(M_DEBUG, "UL: %.0f %.0f\n", x1, y1);
        MESS_print(M_DEBUG, "LR: %.0f %.0f\n", x2, y2);
        cx = (x1 + x2) / 200000.0;
        cy = (y1 + y2) / 200000.0;
        MESS_print(M_DEBUG, "Center: %.2f %.2f\n", cx, cy);
        pw /= 100000.0;
        ph /= 100000.0;
    }
    const double plon = central_longitude(t);
    MESS_print(M_DEBUG, "plon: %f\n", plon);

    SavedProjection keep;
    d.nx = t.width;
    d.ny = t.height;
    d.dx = value_or_missing(pw);
    d.dy = value_or_missing(ph);
    if (t.proj == kGeographic) {
        d.proj = 2;
        d.plat = 0.0f;
        d.plon = 0.0f;
        if (std::isfinite(pw) && std::isfinite(ph)) {
            d.clat = value_or_missing(m[4] - (t.height / 2) * ph);
            d.clon = value_or_missing(m[3] + (t.width / 2) * pw);
        }
    } else if (t.proj == kMercator) {
        d.proj = 3;
        d.plat = 0.0f;
        d.plon = value_or_missing(plon);
        d.ellipse = 1;
        MAP_domain(&d);
        if (std::isfinite(cx) && std::isfinite(cy))
            MAP_untran_point(static_cast<float>(cx), static_cast<float>(cy), &d.clat, &d.clon);
    }
}

// True when the pixels are what the reader decodes: one 8-bit sample a
// pixel, uncompressed or PackBits; else the message naming what is not.
bool readable_samples(const Tiff &t)
{
    if (t.depth != 8) {
        MESS_print(kWarn, "SAT_read_TIFF: Unable to read %d-bit samples\n", t.depth);
        return false;
    }
    if (t.samples != 1) {
        MESS_print(kWarn, "SAT_read_TIFF: Unable to read %d samples a pixel\n", t.samples);
        return false;
    }
    if (t.compression != kNoCompression && t.compression != kPackBits) {
        MESS_print(kWarn, "SAT_read_TIFF: Unable to read compression %d\n", t.compression);
        return false;
    }
    return true;
}

// PackBits from the file position into dst[0, size), reading at most
// `limit` bytes of the file; returns the bytes stored.
size_t unpack_file(FILE *f, unsigned char *dst, size_t size, uint64_t limit)
{
    std::vector<unsigned char> in(kChunk);
    size_t done = 0;
    size_t have = 0;
    while (done < size) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(in.size() - have, limit));
        const size_t got = std::fread(in.data() + have, 1, want, f);
        limit -= got;
        have += got;
        if (have == 0) break;
        // Decode whole runs only; a run cut by the buffer end waits for
        // the next read unless the input has ended.
        size_t i = 0;
        while (i < have && done < size) {
            const unsigned n = in[i];
            size_t need = n < 128 ? n + 2 : (n > 128 ? 2 : 1);
            if (i + need > have && got > 0) break;
            need = std::min(need, have - i);
            done += TIFF_unpack_bits(&in[i], need, dst + done, size - done);
            i += need;
        }
        std::memmove(in.data(), in.data() + i, have - i);
        have -= i;
        if (got == 0) break;
    }
    return done;
}

// The PackBits pixels, width x height bytes into dst.  When the directory
// lists every strip with its byte count, each strip is decoded from its own
// bytes, which must lie inside the file and give exactly the strip's rows;
// otherwise the strips are taken to follow one another from the first
// offset, and together they must give the whole image.  False when the
// file is too short for its image.
bool unpack_strips(File &file, const Tiff &t, unsigned char *dst)
{
    const uint64_t width = static_cast<uint64_t>(t.width), height = static_cast<uint64_t>(t.height);
    const uint64_t rps = t.rows_per_strip > 0 ? std::min<uint64_t>(t.rows_per_strip, height) : height;
    const uint64_t strips = (height + rps - 1) / rps;
    if (t.strip_offs.size() == strips && t.strip_bytes.size() == strips) {
        for (uint64_t k = 0; k < strips; ++k) {
            const uint64_t off = t.strip_offs[k], n = t.strip_bytes[k];
            const uint64_t size = std::min(rps, height - k * rps) * width;
            if (off + n > static_cast<uint64_t>(file.size()) || !file.seek(static_cast<int64_t>(off)) ||
                unpack_file(file.stream(), dst + k * rps * width, size, n) != size)
                return false;
        }
        return true;
    }
    const uint64_t total = width * height;
    return file.seek(t.data_off) && unpack_file(file.stream(), dst, total, UINT64_MAX) == total;
}

}  // namespace

size_t TIFF_unpack_bits(const unsigned char *src, size_t n, unsigned char *dst, size_t size)
{
    size_t i = 0, o = 0;
    while (i < n && o < size) {
        const unsigned c = src[i++];
        if (c < 128) {
            const size_t len = std::min({static_cast<size_t>(c) + 1, n - i, size - o});
            std::memcpy(dst + o, src + i, len);
            o += len;
            i += c + 1;
        } else if (c > 128) {
            if (i >= n) break;
            const size_t len = std::min<size_t>(257 - c, size - o);
            std::memset(dst + o, src[i++], len);
            o += len;
        }
    }
    return o;
}

int SAT_read_TIFF(const char *filename, IMG_report *image)
{
    IMG_init(image);
    FILE_ptr owner(FILE_open(filename, "r"));
    if (!owner) return -1;
    image->source = 59;
    unsigned char magic[4] = {};
    const size_t got = std::fread(magic, 1, 4, owner.get());
    bool big;
    if (got == 4 && std::memcmp(magic, "MM\0\x2A", 4) == 0) {
        big = true;
        MESS_print(M_DEBUG, "TIFF big endian\n");
    } else if (got == 4 && std::memcmp(magic, "II\x2A\0", 4) == 0) {
        big = false;
        MESS_print(M_DEBUG, "TIFF little endian\n");
    } else {
        MESS_print(kWarn, "Not a TIFF file\n");
        return -1;
    }
    File file(owner.get(), big);
    Tiff t;
    directory(file, t);
    MESS_print(M_DEBUG, "Height: %d\n", t.height);
    MESS_print(M_DEBUG, "Width: %d\n", t.width);
    MESS_print(M_DEBUG, "Depth: %d\n", t.depth);
    MESS_print(M_DEBUG, "Proj: %d\n", t.proj);
    if (!readable_samples(t)) return -1;
    if (t.width <= 0 || t.height <= 0 || t.data_off < 0) {
        MESS_print(kWarn, "SAT_read_TIFF: Unable to determine image parameters\n");
        return -1;
    }
    // The rest of the file must be able to give the image: uncompressed
    // strips byte for byte (their shortfall is known exactly), PackBits at
    // the best it packs, so that a few bytes cannot claim gigabytes.
    const uint64_t total = static_cast<uint64_t>(t.width) * static_cast<uint64_t>(t.height);
    const int64_t rest = file.size() - t.data_off;
    if (t.compression != kPackBits && (rest < 0 || static_cast<uint64_t>(rest) < total)) {
        MESS_print(kWarn, "SAT_read_TIFF: File too short for its image (%lld of %llu bytes)\n",
                   static_cast<long long>(std::max<int64_t>(rest, 0)), static_cast<unsigned long long>(total));
        return -1;
    }
    if (rest <= 0 || total / kPackBitsRatio > static_cast<uint64_t>(rest)) {
        MESS_print(kWarn, "SAT_read_TIFF: File too short for its image\n");
        return -1;
    }
    std::snprintf(image->info, sizeof image->info, "%s %s", t.make, t.model);
    Date &date = image->date;
    if (std::sscanf(t.datetime, "%4d:%2d:%2d %2d:%2d:%2d", &date.year, &date.month, &date.day, &date.hour, &date.min,
                    &date.sec) == 6) {
        DATE_make_label(&date, image->datim);
    } else {
        DATE_init(&date);
    }
    image->depth = image->bits_pixel = t.depth;
    // One byte a pixel, width bytes a row.
    if (SAT_image_alloc(image, t.width, t.height, t.width) < 0) return -1;
    georeference(t, image);
    IMG_check_domain(image, "SAT_read_TIFF");

    MESS_print(M_PRINT, "compress %d\n", t.compression);
    if (t.compression == kPackBits) {
        // A strip cut short would leave rows black: refused.
        if (!unpack_strips(file, t, image->data)) {
            MESS_print(kWarn, "SAT_read_TIFF: File too short for its image\n");
            IMG_free(image);
            return -1;
        }
    } else if (file.seek(t.data_off)) {
        (void)std::fread(image->data, 1, total, owner.get());
    }
    return 0;
}
