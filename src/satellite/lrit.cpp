// LRIT image file reader.
//
// Follows the LRIT/HRIT global specification (CGMS 03): a sequence of header
// records, each with a one-byte type and a two-byte big-endian length that
// counts the whole record, followed by the image data field, raw samples or
// a JPEG stream.  The geostationary navigation (projection name "GEOS(lon)",
// column and line scaling factors and offsets) becomes the image domain in
// the package's satellite projection.
//
// Record lengths come from the file: any length is read or passed over, a
// length below 3 ends the header, and the header ends as soon as the bytes
// read reach the total header length, also when a record overshoots it.  A
// record that holds fewer bytes than its type's fields refuses the file.
//
// Navigation (CGMS normalised geostationary projection): column c and line
// l, counted from 1, have the scan angles x = (c - COFF) * 2^16 / CFAC
// (degrees, positive to the east) and y = (l - LOFF) * 2^16 / LFAC (degrees,
// positive to the south).  Negative factors mean that the data run from east
// to west or from south to north: the reader then turns the columns or lines
// round, so that every picture it hands on has north at the top and west at
// the left, whatever the data field's order.
#include "satellite/lrit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zevimg.h"
#include "core/date.h"
#include "core/files.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/tools.h"
#include "graphics/img_tool.h"
#include "maps/maptran.h"
#include "satellite/jpeg_rows.h"
#include "satellite/sat_read.h"
#include "satellite/sat_tran.h"

namespace {

constexpr M_type kWarn = 192;
constexpr M_type kOut2 = 0xF0000;
constexpr M_type kDebug = 0xF0000000;
constexpr M_type kJpegDebug = 0x80000000;

// Record types and the data bytes each needs.
constexpr int kPrimary = 0;       // 0 file type; 1-4 total header length
constexpr int kStructure = 1;     // 0 bits/pixel; 1-2 columns; 3-4 lines; 5 compression
constexpr int kNavigation = 2;    // 0-31 projection name; 32-47 CFAC LFAC COFF LOFF
constexpr int kDataFunction = 3;  // text
constexpr int kAnnotation = 4;    // text
constexpr int kTimeStamp = 5;     // 1-2 day number from 1958-01-01; 3-6 ms of the day
constexpr int kSegment = 128;     // see store_record

constexpr int kPrefix = 3;             // type and length
constexpr int kNameLen = 32;           // projection name
constexpr size_t kInfoMax = 74;        // description kept in the report
constexpr int kDay1970 = 4382;         // day number of 1969-12-31 counted from 1958-01-01
constexpr double kD2R = 0.017453292519943334;
constexpr float kOrbit = 421.61f;      // geostationary orbit radius, 100 km
constexpr int kNoCompression = 0, kJpeg = 2;
// The two layouts of the segment record: segment number, number of
// segments and a 16-bit value (4 bytes); or the EUMETSAT one (10 bytes):
// satellite (2), channel (1), segment number (2), first and last planned
// segment (2 + 2), data field representation (1).
constexpr size_t kSegmentShort = 4, kSegmentLong = 10;
// A scaling factor below this makes one pixel wider than the earth's disc
// seen from the orbit (2^16 / 18 degrees): no navigation of an image.
constexpr double kMinFactor = 65536.0 / 18.0;
// A JPEG stream spends at least two bits on an 8 x 8 block.
constexpr uint64_t kJpegMaxPixelsPerByte = 256;

struct State {
    FILE_ptr ifile;
    int opened = 0;
    int bad = 0;   // a header record was refused
    int64_t bytes = 0;
    int64_t hdr_len = -1;
    int type = 0, len = 0;
    int data_type = 0;
    int bits_pixel = 0, ncol = 0, nrow = 0, compress = 0;
    char pname[kNameLen + 1] = "";
    int cfac = 0, lfac = 0, coff = 0, loff = 0;
    char info[100] = "";
    Date date{};
    int seg = 0, nseg = 0, lseg = 0;
    int plan_first = 0, plan_last = 0;   // planned segments of the whole image
    int xdir = 0, ydir = 0;
};
State st;

// Big-endian fields of a record's data bytes.
struct Fields {
    const std::vector<unsigned char> &d;
    unsigned u8(size_t at) const { return d[at]; }
    unsigned u16(size_t at) const { return (u8(at) << 8) | u8(at + 1); }
    uint32_t u32(size_t at) const { return (uint32_t(u16(at)) << 16) | u16(at + 2); }
    int s32(size_t at) const { return static_cast<int32_t>(u32(at)); }
};

// Data bytes a record of `type` must hold for its fields.
size_t needed(int type)
{
    switch (type) {
    case kPrimary: return 5;
    case kStructure: return 6;
    case kNavigation: return 48;
    case kTimeStamp: return 7;
    case kSegment: return kSegmentShort;
    default: return 0;
    }
}

void store_record(const std::vector<unsigned char> &data)
{
    const Fields f{data};
    const bool dbg = MESS_check(kDebug);
    switch (st.type) {
    case kPrimary:
        st.data_type = static_cast<int>(f.u8(0));
        st.hdr_len = f.u32(1);
        MESS_print(kDebug, "HDR0-Primary: %d len: %lld\n", st.data_type, static_cast<long long>(st.hdr_len));
        break;
    case kStructure:
        st.bits_pixel = static_cast<int>(f.u8(0));
        st.ncol = static_cast<int>(f.u16(1));
        st.nrow = static_cast<int>(f.u16(3));
        st.compress = static_cast<int>(f.u8(5));
        MESS_print(kDebug, "HDR1-Image Struct: bits/pixel: %d ncol: %d nrow: %d compress: %d\n", st.bits_pixel,
                   st.ncol, st.nrow, st.compress);
        break;
    case kNavigation: {
        size_t n = 0;
        while (n < kNameLen && data[n]) ++n;
        std::memcpy(st.pname, data.data(), n);
        st.pname[n] = '\0';
        st.cfac = f.s32(32);
        st.lfac = f.s32(36);
        st.coff = f.s32(40);
        st.loff = f.s32(44);
        MESS_print(kDebug, "HDR2-Image Nav: %s cfac: %d lfac: %d coff: %d loff: %d\n", st.pname, st.cfac, st.lfac,
                   st.coff, st.loff);
        break;
    }
    case kDataFunction:
        if (dbg) MESS_print(kDebug, "HDR3-Image Data: %s\n", std::string(data.begin(), data.end()).c_str());
        break;
    case kAnnotation: {
        std::string text(data.begin(), data.end());
        text = text.c_str();   // the text ends at a NUL byte
        MESS_print(kDebug, "HDR4-Annotation: %s\n", text.c_str());
        std::vector<unsigned char> line(text.begin(), text.end());
        line.push_back(0);
        clean_line(line.data());
        const size_t n = strnlen(reinterpret_cast<char *>(line.data()), sizeof st.info - 1);
        std::memcpy(st.info, line.data(), n);
        st.info[n] = '\0';
        break;
    }
    case kTimeStamp: {
        const int day = static_cast<int>(f.u16(1));
        const uint32_t ms = f.u32(3);
        DATE_init(&st.date);
        DATE_days_date(day - kDay1970, &st.date.year, &st.date.month, &st.date.day);
        DATE_time_date(static_cast<int>(ms / 1000), &st.date.hour, &st.date.min, &st.date.sec);
        MESS_print(kDebug, "HDR5-Time Stamp: %d %u\n", day, ms);
        DATE_print(kOut2, &st.date);
        break;
    }
    case kSegment:
        if (data.size() >= kSegmentLong) {
            st.seg = static_cast<int>(f.u16(3));
            st.plan_first = static_cast<int>(f.u16(5));
            st.plan_last = static_cast<int>(f.u16(7));
            st.nseg = st.plan_last - st.plan_first + 1;
            st.lseg = 0;
            MESS_print(kDebug, "HDR128-Image Segment: satellite: %u channel: %u seg: %d planned: %d-%d\n", f.u16(0),
                       f.u8(2), st.seg, st.plan_first, st.plan_last);
        } else {
            st.seg = static_cast<int>(f.u8(0));
            st.nseg = static_cast<int>(f.u8(1));
            st.lseg = static_cast<int>(f.u16(2));
            st.plan_first = 1;
            st.plan_last = st.nseg;
            MESS_print(kDebug, "HDR128-Image Segment: seg: %d nseg: %d lseg: %d\n", st.seg, st.nseg, st.lseg);
        }
        break;
    default:
        break;
    }
}

bool known_type(int type)
{
    return (type >= kPrimary && type <= kTimeStamp) || type == kSegment;
}

// The line, in the numbering of LOFF, with which this segment begins.  LOFF
// counts lines either from the top of the whole planned image or from the
// segment's own first line (the EUMETSAT relay of other operators'
// satellites does the latter).  The sub-satellite line lies near the middle
// of the planned image: of the two readings, the one that puts it nearer
// is taken.  They agree for the first segment and for an unsegmented image.
double segment_first_line()
{
    if (st.seg < 1 || st.plan_first < 1 || st.plan_last < st.plan_first) return 1.0;
    const double n = st.nrow;
    const double start = (st.seg - 1) * n + 1;   // in the whole image
    const double middle = ((st.plan_first - 1) * n + 1 + st.plan_last * n) / 2;
    const double as_whole = std::fabs(st.loff - middle);
    const double as_segment = std::fabs(st.loff + start - 1 - middle);
    return as_segment < as_whole ? 1.0 : start;
}

// The geostationary domain of the navigation record, installed as the
// current projection with its centre.  -1 after a message when the
// navigation is absurd; 0 otherwise, also when the image's middle has no
// earth position (the domain then stays missing, after a message).
int geos_domain(IMG_report *image)
{
    if (!(std::fabs(double(st.cfac)) >= kMinFactor && std::fabs(double(st.lfac)) >= kMinFactor)) {
        MESS_print(kWarn, "LRIT_read_header: navigation scaling factors CFAC %d LFAC %d are not valid\n", st.cfac,
                   st.lfac);
        return -1;
    }
    // Degrees per column and per line, and the scan angles of the image's
    // middle (x to the east, y to the south).
    const double sx = 65536.0 / st.cfac, sy = 65536.0 / st.lfac;
    const double mid_col = 1 + (st.ncol - 1) / 2.0;
    const double mid_line = segment_first_line() + (st.nrow - 1) / 2.0;
    const double ax = (mid_col - st.coff) * sx, ay = (mid_line - st.loff) * sy;
    if (!(std::fabs(ax) <= 90.0 && std::fabs(ay) <= 90.0)) {
        MESS_print(kWarn, "LRIT_read_header: navigation offsets COFF %d LOFF %d are not valid\n", st.coff, st.loff);
        return -1;
    }
    st.xdir = sx < 0 ? -1 : 1;
    st.ydir = sy < 0 ? -1 : 1;

    Domain &d = image->domain;
    Domain before{};
    MAP_get_domain(&before);
    d.proj = 9;
    d.plat = 0.0f;
    const char *lon = std::strchr(st.pname, '(');
    const double plon = lon ? std::atof(lon + 1) : 0.0;
    d.plon = std::isfinite(plon) && std::fabs(plon) <= 360.0 ? static_cast<float>(plon) : 0.0f;
    d.param[0] = kOrbit;
    d.param[1] = 1.0f;
    d.ellipse = 1;
    d.dx = static_cast<float>(std::fabs(sx) * kD2R * kOrbit);
    d.dy = static_cast<float>(std::fabs(sy) * kD2R * kOrbit);
    d.nx = st.ncol;
    d.ny = st.nrow;
    d.clat = 0.0f;
    d.clon = d.plon;
    MAP_domain(&d);
    // The plane's y runs to the north.
    const float x = static_cast<float>(ax * kD2R * kOrbit);
    const float y = static_cast<float>(-ay * kD2R * kOrbit);
    float clat, clon;
    if (!MAP_untran_point(x, y, &clat, &clon)) {
        MESS_print(kWarn, "LRIT_read_header: the middle of the image is off the earth: no image domain\n");
        DOM_init(&d);
        MAP_domain(&before);
        return 0;
    }
    d.clat = clat;
    d.clon = clon;
    MAP_domain(&d);
    return 0;
}

// Reads up to `want` bytes from `f`, growing `out` only with what arrives.
void read_up_to(FILE *f, size_t want, std::vector<unsigned char> &out)
{
    out.clear();
    constexpr size_t kChunk = size_t(1) << 20;
    while (out.size() < want) {
        const size_t step = std::min(kChunk, want - out.size());
        const size_t at = out.size();
        out.resize(at + step);
        const size_t got = std::fread(out.data() + at, 1, step, f);
        out.resize(at + got);
        if (got < step) break;
    }
}

// The report's pixel buffer (released with free, as IMG_free does).
struct FreeBytes {
    void operator()(unsigned char *p) const { std::free(p); }
};
using Pixels = std::unique_ptr<unsigned char, FreeBytes>;

Pixels allocate(uint64_t count)
{
    return Pixels(static_cast<unsigned char *>(std::calloc(static_cast<size_t>(count), 1)));
}

unsigned char to_byte(unsigned v)
{
    return static_cast<unsigned char>(std::min(v, 255u));
}

// Lines of the Meteosat first-generation images relayed as LRIT begin with
// a 32-byte line header (bytes 6-7: the line's number in the whole image),
// followed by the image's own columns, which COFF counts.  Known by every
// line of the data field carrying its number there.
constexpr size_t kLineHeader = 32;

bool has_line_headers(const std::vector<unsigned char> &field, size_t w, size_t h)
{
    if (st.bits_pixel != 8 || w <= kLineHeader || h < 2 || st.seg < 1) return false;
    const uint64_t first = uint64_t(st.seg - 1) * h + 1;
    for (size_t r = 0; r < h; ++r) {
        const unsigned char *line = field.data() + r * w;
        if (((unsigned(line[6]) << 8) | line[7]) != first + r) return false;
    }
    return true;
}

// Raw samples, with rows and columns in the navigation's directions: 8-bit
// as they are, 16-bit shifted right by 2 (10-bit data) and kept within 255.
// Line headers are dropped, and the report's size and domain follow.
int read_raw(IMG_report *image, Pixels &out)
{
    const size_t bps = st.bits_pixel == 16 ? 2 : 1;
    const size_t line = static_cast<size_t>(st.ncol) * bps, h = static_cast<size_t>(st.nrow);
    const uint64_t need = uint64_t(line) * h;
    std::vector<unsigned char> field;
    read_up_to(st.ifile.get(), static_cast<size_t>(need), field);
    if (field.size() < need) {
        MESS_print(kWarn, "LRIT_read: File too short for its image (%llu of %llu bytes)\n",
                   static_cast<unsigned long long>(field.size()), static_cast<unsigned long long>(need));
        return -1;
    }
    size_t skip = 0;
    if (has_line_headers(field, line, h)) {
        MESS_print(kDebug, "LRIT_read: lines begin with %zu-byte headers\n", kLineHeader);
        skip = kLineHeader;
        st.ncol -= static_cast<int>(kLineHeader);
        image->width = image->bytes_line = st.ncol;
        if (std::strncmp(st.pname, "GEOS", 4) == 0) {
            DOM_init(&image->domain);
            if (geos_domain(image) < 0) return -1;
            DOM_print(kOut2, &image->domain);
        }
    }
    const size_t w = static_cast<size_t>(st.ncol);
    out = allocate(uint64_t(w) * h);
    if (!out) return -1;
    for (size_t r = 0; r < h; ++r) {
        const unsigned char *src = field.data() + r * line + skip;
        unsigned char *dst = out.get() + (st.ydir == -1 ? h - 1 - r : r) * w;
        for (size_t i = 0; i < w; ++i) {
            const unsigned v = bps == 1 ? src[i] : ((unsigned(src[2 * i]) << 8) | src[2 * i + 1]) >> 2;
            dst[st.xdir == -1 ? w - 1 - i : i] = to_byte(v);
        }
    }
    return 0;
}

// The JPEG data field; rows and columns follow the navigation's directions,
// samples above 255 (12-bit data) are kept at 255.
int read_jpeg(Pixels &out)
{
    MESS_print(kJpegDebug, "JPEG Compression\n");
    JPEG_rows jpeg;
    if (jpeg.start(st.ifile.get(), MESS_check(kJpegDebug) != 0) < 0) {
        MESS_print(kWarn, "LRIT_read: unable to decode the JPEG image data\n");
        return -1;
    }
    int space = 0, quantize = 0, colors = 0, cmap = 0;
    jpeg.color_info(&space, &quantize, &colors, &cmap);
    MESS_print(kJpegDebug, "COLOR: %d %d %d %d\n", space, quantize, colors, cmap);
    const int ow = jpeg.width(), oh = jpeg.height();
    if (jpeg.components() != 1) {
        MESS_print(kWarn, "LRIT_read: JPEG data of %d components not decoded\n", jpeg.components());
        return -1;
    }
    // The frame must cover the image, and its stream must be able to hold
    // the frame (a damaged size would have every row of it decoded).
    const uint64_t count = uint64_t(st.ncol) * st.nrow;
    if (ow < st.ncol || oh < st.nrow || uint64_t(ow) * oh > jpeg.data_bytes() * kJpegMaxPixelsPerByte) {
        MESS_print(kWarn,
                   "LRIT_read: File too short for its image (JPEG data of %dx%d pixels in %llu bytes for %dx%d)\n", ow,
                   oh, static_cast<unsigned long long>(jpeg.data_bytes()), st.ncol, st.nrow);
        return -1;
    }
    out = allocate(count);
    if (!out) return -1;
    const int64_t ncol = st.ncol, nrow = st.nrow;
    int r = 0;
    while (const uint16_t *row = jpeg.next_row()) {
        const int64_t rr = st.ydir == -1 ? oh - 1 - r : r;
        ++r;
        if (rr < 0 || rr >= nrow) continue;
        unsigned char *dst = out.get() + rr * ncol;
        for (int i = 0; i < ow; ++i) {
            const int64_t ii = st.xdir == -1 ? ow - 1 - i : i;
            if (ii >= 0 && ii < ncol) dst[ii] = to_byte(row[i]);
        }
    }
    if (jpeg.finish() < 0) {
        MESS_print(kWarn, "LRIT_read: unable to decode the JPEG image data\n");
        return -1;
    }
    return 0;
}

}  // namespace

void LRIT_reset()
{
    st = State{};
}

int LRIT_open(const char *name)
{
    st.ifile.reset(name ? FILE_open(name, "r") : nullptr);
    if (!st.ifile) {
        st.opened = 0;
        MESS_print(kWarn, "Unable to open LRIT file: %s\n", name ? name : "");
        return 0;
    }
    // Each file is described by its own header records only: what an
    // earlier file set would place or date this one wrongly.
    FILE_ptr file = std::move(st.ifile);
    st = State{};
    st.ifile = std::move(file);
    st.opened = 1;
    return 1;
}

int LRIT_close()
{
    st.ifile.reset();
    st.opened = 0;
    return 1;
}

int LRIT_header()
{
    if (!st.opened || !st.ifile || st.bad) return 0;
    if (st.hdr_len >= 0 && st.bytes >= st.hdr_len) return 0;
    FILE *f = st.ifile.get();
    unsigned char pre[kPrefix];
    const size_t got = std::fread(pre, 1, kPrefix, f);
    st.bytes += kPrefix;
    if (got < kPrefix) return 0;
    st.type = pre[0];
    st.len = (pre[1] << 8) | pre[2];
    if (st.len < kPrefix) return 0;   // no record length: the header cannot go on
    const size_t n = static_cast<size_t>(st.len - kPrefix);
    if (known_type(st.type)) {
        std::vector<unsigned char> data(n);
        const size_t have = std::fread(data.data(), 1, n, f);
        data.resize(have);
        st.bytes += static_cast<int64_t>(n);
        if (have < needed(st.type)) {
            MESS_print(kWarn, "LRIT_header: header record %d too short for its fields (%zu bytes)\n", st.type,
                       have + kPrefix);
            st.bad = 1;
            return 0;
        }
        store_record(data);
        if (have < n) return 0;
    } else {
        MESS_print(kDebug, "HDR: %d %d\n", st.type, st.len);
        std::fseek(f, static_cast<long>(n), SEEK_CUR);
        st.bytes += static_cast<int64_t>(n);
    }
    return 1;
}

int LRIT_read_header(IMG_report *image)
{
    while (LRIT_header()) {
    }
    if (st.bad) return -1;
    if (st.hdr_len < 0) {
        MESS_print(kWarn, "LRIT_read_header: no primary header record\n");
        return -1;
    }
    image->width = image->bytes_line = st.ncol;
    image->height = st.nrow;
    image->depth = image->bits_pixel = 8;
    const size_t n = strnlen(st.info, kInfoMax);
    std::memcpy(image->info, st.info, n);
    image->info[n] = '\0';
    // Until a file gives a time stamp there is no date.
    if (st.date.year > 0) {
        image->date = st.date;
        DATE_make_label(&image->date, image->datim);
    }
    st.xdir = st.ydir = 1;
    if (std::strncmp(st.pname, "GEOS", 4) == 0 && geos_domain(image) < 0) return -1;
    DOM_print(kOut2, &image->domain);
    return 0;
}

namespace {

int read_image(IMG_report *image)
{
    if (LRIT_read_header(image) < 0) return -1;
    const int64_t count = int64_t(st.ncol) * st.nrow;
    if (st.ncol <= 0 || st.nrow <= 0 || count > INT32_MAX) {
        MESS_print(kWarn, "LRIT_read: image size %dx%d is not valid\n", st.ncol, st.nrow);
        return -1;
    }
    Pixels pixels;
    int res = -1;
    if (st.compress == kNoCompression) {
        if (st.bits_pixel == 8 || st.bits_pixel == 16)
            res = read_raw(image, pixels);
        else
            MESS_print(kWarn, "LRIT_read: %d bits per pixel not decoded\n", st.bits_pixel);
    } else if (st.compress == kJpeg) {
        res = read_jpeg(pixels);
    } else {
        MESS_print(kWarn, "LRIT_read: compression %d not decoded\n", st.compress);
    }
    if (res < 0) return -1;
    // Through the one gate of the report's pixels, which takes the buffer
    // over.
    return SAT_image_adopt(image, pixels.release(), st.ncol, st.nrow, st.ncol);
}

}  // namespace

int LRIT_read(IMG_report *image)
{
    if (read_image(image) == 0) return 0;
    // A refused file leaves no size without pixels behind.
    IMG_init(image);
    return -1;
}

int SAT_read_LRIT(const char *filename, IMG_report *report)
{
    IMG_init(report);
    if (!LRIT_open(filename)) {
        MESS_print(kWarn, "SAT_read_LRIT: Unable to open file:%s\n", filename ? filename : "");
        return -1;
    }
    const int res = LRIT_read(report);
    LRIT_close();
    return res;
}
