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
// read reach the total header length, also when a record overshoots it.
#include "satellite/lrit.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
constexpr int kSegment = 128;     // 0 segment; 1 number of segments; 2-3 a 16-bit value

constexpr int kPrefix = 3;             // type and length
constexpr int kNameLen = 32;           // projection name
constexpr size_t kInfoMax = 74;        // description kept in the report
constexpr int kDay1970 = 4382;         // day number of 1969-12-31 counted from 1958-01-01
constexpr double kD2R = 0.017453292519943334;
constexpr float kOrbit = 421.61f;      // geostationary orbit radius, 100 km
constexpr int kNoCompression = 0, kJpeg = 2;

struct State {
    FILE_ptr ifile;
    int opened = 0;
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
    int xdir = 0, ydir = 0;
};
State st;

// Big-endian fields of a record's data bytes; bytes past the end read 0.
struct Fields {
    const std::vector<unsigned char> &d;
    unsigned u8(size_t at) const { return at < d.size() ? d[at] : 0u; }
    unsigned u16(size_t at) const { return (u8(at) << 8) | u8(at + 1); }
    uint32_t u32(size_t at) const { return (uint32_t(u16(at)) << 16) | u16(at + 2); }
    int s32(size_t at) const { return static_cast<int32_t>(u32(at)); }
};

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
        while (n < kNameLen && n < data.size() && data[n]) ++n;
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
        st.seg = static_cast<int>(f.u8(0));
        st.nseg = static_cast<int>(f.u8(1));
        st.lseg = static_cast<int>(f.u16(2));
        MESS_print(kDebug, "HDR128-Image Segment: seg: %d nseg: %d lseg: %d\n", st.seg, st.nseg, st.lseg);
        break;
    default:
        break;
    }
}

bool known_type(int type)
{
    return (type >= kPrimary && type <= kTimeStamp) || type == kSegment;
}

// The geostationary domain of the navigation record, installed as the
// current projection with its centre.
void geos_domain(IMG_report *image)
{
    Domain &d = image->domain;
    if (st.cfac == 0 || st.lfac == 0) {
        MESS_print(kWarn, "LRIT_read_header: navigation with a zero scaling factor: no image domain\n");
        return;
    }
    d.proj = 9;
    d.plat = 0.0f;
    const char *lon = std::strchr(st.pname, '(');
    d.plon = lon ? static_cast<float>(std::atof(lon + 1)) : 0.0f;
    d.param[0] = kOrbit;
    d.param[1] = 1.0f;
    d.ellipse = 1;
    const double dx = 65536.0 / st.cfac * kD2R * kOrbit;
    const double dy = 65536.0 / st.lfac * kD2R * kOrbit;
    st.xdir = dx < 0 ? -1 : 1;
    st.ydir = dy < 0 ? -1 : 1;
    d.dx = static_cast<float>(dx < 0 ? -dx : dx);
    d.dy = static_cast<float>(dy < 0 ? -dy : dy);
    d.nx = st.ncol;
    d.ny = st.nrow;
    d.clat = 0.0f;
    d.clon = d.plon;
    MAP_domain(&d);
    const float x = static_cast<float>(st.xdir * (st.coff - st.ncol / 2) * d.dx);
    const float y = static_cast<float>(st.ydir * (st.loff - (st.seg - 0.5) * st.nrow) * d.dy);
    MAP_untran(x, y, &d.clat, &d.clon);
    MAP_domain(&d);
}

// Raw samples in file order; what the file does not supply stays 0.
void read_raw(unsigned char *out, size_t count)
{
    FILE *f = st.ifile.get();
    if (st.bits_pixel == 8) {
        std::fread(out, 1, count, f);
    } else if (st.bits_pixel == 16) {
        std::vector<unsigned char> buf(65536);
        size_t done = 0;
        while (done < count) {
            const size_t want = std::min(buf.size() / 2, count - done);
            const size_t got = std::fread(buf.data(), 2, want, f);
            for (size_t i = 0; i < got; ++i)
                out[done + i] = static_cast<unsigned char>(((buf[2 * i] << 8) | buf[2 * i + 1]) >> 2);
            done += got;
            if (got < want) break;
        }
    } else {
        MESS_print(kWarn, "LRIT_read: %d bits per pixel not decoded: the image is left blank\n", st.bits_pixel);
    }
}

// The JPEG data field; rows and columns follow the navigation's directions.
int read_jpeg(unsigned char *out)
{
    MESS_print(kJpegDebug, "JPEG Compression\n");
    JPEG_rows jpeg;
    if (jpeg.start(st.ifile.get(), MESS_check(kJpegDebug) != 0) < 0) return -1;
    int space = 0, quantize = 0, colors = 0, cmap = 0;
    jpeg.color_info(&space, &quantize, &colors, &cmap);
    MESS_print(kJpegDebug, "COLOR: %d %d %d %d\n", space, quantize, colors, cmap);
    const int ow = jpeg.width(), oh = jpeg.height();
    const int64_t ncol = st.ncol, nrow = st.nrow;
    int r = 0;
    while (const uint16_t *row = jpeg.next_row()) {
        const int64_t rr = st.ydir == -1 ? oh - 1 - r : r;
        ++r;
        if (rr < 0 || rr >= nrow) continue;
        unsigned char *dst = out + rr * ncol;
        for (int i = 0; i < ow; ++i) {
            const int64_t ii = st.xdir == -1 ? ow - 1 - i : i;
            if (ii >= 0 && ii < ncol) dst[ii] = static_cast<unsigned char>(row[i] & 0xFF);
        }
    }
    return jpeg.finish();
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
    st.opened = 1;
    st.bytes = 0;
    st.hdr_len = -1;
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
    if (!st.opened || !st.ifile) return 0;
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
    if (std::strncmp(st.pname, "GEOS", 4) == 0) geos_domain(image);
    DOM_print(kOut2, &image->domain);
    return 0;
}

int LRIT_read(IMG_report *image)
{
    LRIT_read_header(image);
    const int64_t count = int64_t(st.ncol) * st.nrow;
    if (st.ncol <= 0 || st.nrow <= 0 || count > INT32_MAX) {
        MESS_print(kWarn, "LRIT_read: image size %dx%d is not valid\n", st.ncol, st.nrow);
        return -1;
    }
    auto *data = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(count), 1));
    if (!data) return -1;
    int res = 0;
    if (st.compress == kNoCompression) {
        read_raw(data, static_cast<size_t>(count));
    } else if (st.compress == kJpeg) {
        res = read_jpeg(data);
    } else {
        MESS_print(kWarn, "LRIT_read: compression %d not decoded: the image is left blank\n", st.compress);
    }
    if (res < 0) {
        std::free(data);
        MESS_print(kWarn, "LRIT_read: unable to decode the JPEG image data\n");
        return -1;
    }
    image->data = data;
    return 0;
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
