// GRIB bit reader, bitmap reader and number converters (WMO Manual on
// Codes, FM 92 GRIB: IBM single-precision reference values, binary scale
// factors, simple packing of unsigned integers most significant bit first).
//
// The jump detector guards against fields whose packed values were
// damaged in transmission: when too many of the last 20 neighbouring
// values differ by more than half the value range, the rest of the field
// is taken as missing.
#include "gridfile/grib_bits.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "zevgrd.h"
#include "core/mess.h"

namespace {

constexpr M_type kTrace = 0x80000000;
constexpr int kRing = 20;  // values the jump count looks back over

struct Bits {
    // Reader
    FILE *f = nullptr;
    int bpval = 0;             // bits per value
    int data_bits = 0;         // bits held in the accumulator
    uint64_t temp_data = 0;    // the accumulator: its low data_bits bits are unread
    long data_bytes = 0;       // bytes read
    long limit = -1;           // bytes the field may take; -1 no bound
    long prev_val = -1;        // the previous value returned
    bool eof = false;          // the stream ended inside the field

    // Jump detector
    int bad_max = -1;          // jumps above which a field is cut; <= 0 off
    int bad = -9;              // 1: the rest of the field is missing
    long long bad_limit = 0;   // largest jump not counted
    int bad_test = 0;          // values seen since the last reset
    int valid_data[kRing] = {};  // 1 where that value jumped

    // Bitmap
    bool have_bitmap = false;
    std::vector<unsigned char> bmb;
    long bmoff = 0;            // next bit, from 0

    GRIB_scaling scale;
};
Bits bits;

void clear_ring()
{
    bits.bad_test = 0;
    for (int &v : bits.valid_data) v = 0;
}

// The next `bpval` bits of the stream; -1 at its end.
inline long long raw_value()
{
    Bits &b = bits;
    while (b.data_bits < b.bpval) {
        if (b.limit >= 0 && b.data_bytes >= b.limit) return -1;
        const int c = getc_unlocked(b.f);
        if (c == EOF) return -1;
        b.temp_data = b.temp_data << 8 | static_cast<unsigned>(c);
        b.data_bits += 8;
        ++b.data_bytes;
    }
    const int s = b.data_bits - b.bpval;
    const uint64_t v = b.temp_data >> s;
    b.temp_data &= (uint64_t{1} << s) - 1;
    b.data_bits = s;
    return static_cast<long long>(v);
}

// Counts the jump from the previous value when the detector is on.
inline void check_jump(long long v)
{
    Bits &b = bits;
    if (b.bad_max > 0) {
        const int slot = b.bad_test % kRing;
        b.valid_data[slot] = 0;
        if (b.bad_test > 0 && b.prev_val >= 0 && std::llabs(b.prev_val - v) > b.bad_limit) {
            b.valid_data[slot] = 1;
            int count = 0;
            for (int j : b.valid_data) count += j;
            if (count > b.bad_max) b.bad = 1;
            MESS_print(kTrace, "BAD: %6d %6d %6d %2d %2d\n", static_cast<int>(b.bad_limit),
                       static_cast<int>(b.prev_val), static_cast<int>(v), count, b.bad);
        }
        ++b.bad_test;
    }
    b.prev_val = static_cast<long>(v);
}

inline float scaled(long long x)
{
    const GRIB_scaling &s = bits.scale;
    return static_cast<float>((static_cast<double>(x) * s.sfac + s.ref) * s.dscale);
}

// Reads up to `n` values of `width` bits, handing each to `sink(i, v)`:
// the row loop of almost every field.  While the stream's buffer holds the
// bytes of a whole value they are taken from it directly (what
// getc_unlocked does, without its refill test on every byte); the
// buffer's end and the stream's end go through getc_unlocked.  The count
// read; fewer when the stream (or the field's byte bound) ends, which
// marks the field truncated.
template <class Sink>
long read_bits(int width, long n, Sink sink)
{
    Bits &b = bits;
    FILE *const f = b.f;
    uint64_t acc = b.temp_data;
    int have = b.data_bits;
    uint64_t v = 0;
    long i = 0;
    long bytes = 0;
    const long room = b.limit < 0 ? LONG_MAX : b.limit - b.data_bytes;
    bool ended = false;
    while (i < n) {
#ifdef __GLIBC__
        // A value takes at most 5 bytes.
        const unsigned char *p = reinterpret_cast<const unsigned char *>(f->_IO_read_ptr);
        const unsigned char *end = reinterpret_cast<const unsigned char *>(f->_IO_read_end);
        if (end - p > room - bytes) end = p + (room - bytes);
        const unsigned char *const start = p;
        for (; i < n && end - p >= 5; ++i) {
            while (have < width) {
                acc = acc << 8 | *p++;
                have += 8;
            }
            have -= width;
            v = acc >> have;
            acc &= (uint64_t{1} << have) - 1;
            sink(i, v);
        }
        f->_IO_read_ptr = reinterpret_cast<char *>(const_cast<unsigned char *>(p));
        bytes += p - start;
        if (i >= n) break;
#endif
        while (have < width) {
            const int c = bytes < room ? getc_unlocked(f) : EOF;
            if (c == EOF) {
                ended = true;
                break;
            }
            acc = acc << 8 | static_cast<unsigned>(c);
            have += 8;
            ++bytes;
        }
        if (ended) break;
        have -= width;
        v = acc >> have;
        acc &= (uint64_t{1} << have) - 1;
        sink(i++, v);
    }
    b.temp_data = acc;
    b.data_bits = have;
    b.data_bytes += bytes;
    if (i > 0) b.prev_val = static_cast<long>(v);
    if (ended) b.eof = true;
    return i;
}

// `n` scaled values of the reader's width; -9999 from where the stream ends.
void plain_values(float *out, long n)
{
    const double sfac = bits.scale.sfac, ref = bits.scale.ref, dscale = bits.scale.dscale;
    const long got = read_bits(bits.bpval, n, [&](long i, uint64_t v) {
        out[i] = static_cast<float>((static_cast<double>(v) * sfac + ref) * dscale);
    });
    for (long i = got; i < n; ++i) out[i] = GRIB_MISSING;
}

}  // namespace

GRIB_scaling &GRIB_scale() { return bits.scale; }

// ---- Number converters ----

float GRIB_flt_conv(const unsigned char *pc)
{
    if (pc[0] == 0) return 0.0f;
    const int exponent = (pc[0] & 0x7F) - 64;
    const double fraction = pc[1] / 256.0 + pc[2] / 65536.0 + pc[3] / 16777216.0;
    const double value = std::pow(16.0, exponent) * fraction;
    return static_cast<float>(pc[0] & 0x80 ? -value : value);
}

float GRIB_ieee_float_conv(const unsigned char *pc)
{
    if (pc[0] == 0) return 0.0f;
    const uint32_t u = static_cast<uint32_t>(pc[0]) << 24 | static_cast<uint32_t>(pc[1]) << 16 |
                       static_cast<uint32_t>(pc[2]) << 8 | pc[3];
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

float GRIB_scl_conv(const unsigned char *pc)
{
    if (pc[0] == 0 && pc[1] == 0) return 1.0f;
    int e = (pc[0] & 0x7F) * 256 + pc[1];
    if (pc[0] & 0x80) e = -e;
    return static_cast<float>(std::ldexp(1.0, e));
}

// ---- Bit reader ----

void GRIB_bits_start(FILE *f, int bpval)
{
    Bits &b = bits;
    b.f = f;
    b.bpval = bpval < 0 ? 0 : bpval > GRIB_MAX_BITS ? GRIB_MAX_BITS : bpval;
    b.data_bits = 0;
    b.temp_data = 0;
    b.data_bytes = 0;
    b.limit = -1;
    b.eof = false;
    // With 0 bits every value is 0: no jump is ever counted.
    b.bad_limit = b.bpval > 0 ? 1LL << (b.bpval - 1) : 0;
    b.bad = 0;
    clear_ring();
}

void GRIB_bits_restart()
{
    bits.data_bits = 0;
    bits.temp_data = 0;
}

void GRIB_bits_new_row() { clear_ring(); }

void GRIB_bits_limit(long nbytes) { bits.limit = nbytes < 0 ? 0 : bits.data_bytes + nbytes; }

long GRIB_bits_consumed() { return bits.data_bytes; }

long GRIB_bits_raw(uint32_t *out, long n, int width)
{
    if (width < 0 || width > GRIB_MAX_BITS) return 0;
    return read_bits(width, n, [out](long i, uint64_t v) { out[i] = static_cast<uint32_t>(v); });
}

void GRIB_bits_scaled(float *out, long n) { plain_values(out, n); }

int GRIB_bit_read(int grd_fd)
{
    GRD_file *gf = GRD_get_gfile(grd_fd);
    if (!gf || !gf->file) return -1;
    bits.f = gf->file;
    const long long v = raw_value();
    if (v < 0) return -1;
    check_jump(v);
    return static_cast<int>(static_cast<uint32_t>(v));
}

float GRIB_bits_value()
{
    Bits &b = bits;
    if (!GRIB_BMB_read() || b.eof) return GRIB_MISSING;
    const long long x = raw_value();
    if (x < 0) {
        b.eof = true;
        return GRIB_MISSING;
    }
    check_jump(x);
    return b.bad == 1 ? GRIB_MISSING : scaled(x);
}

void GRIB_bits_values(float *out, int n)
{
    Bits &b = bits;
    if (b.bad_max > 0 || b.eof) {
        for (int i = 0; i < n; ++i) out[i] = GRIB_bits_value();
        return;
    }
    if (!b.have_bitmap) {
        plain_values(out, n);
        return;
    }
    // The values of the points present are read in one run to the front of
    // `out`, then spread from the back: the k-th present point lies at k
    // or after it, so no value is overwritten before it is moved.
    const auto present = [&b](long k) {
        const size_t byte = static_cast<size_t>(k >> 3);
        return byte < b.bmb.size() && (b.bmb[byte] >> (7 - static_cast<int>(k & 7)) & 1);
    };
    long m = 0;
    for (int i = 0; i < n; ++i) m += present(b.bmoff + i);
    plain_values(out, m);
    for (int i = n - 1; i >= 0; --i) out[i] = present(b.bmoff + i) ? out[--m] : GRIB_MISSING;
    b.bmoff += n;
}

bool GRIB_bits_truncated() { return bits.eof; }

int GRIB_set_max_bad(int val)
{
    bits.bad_max = val;
    return 0;
}

int GRIB_get_max_bad() { return bits.bad_max; }

// ---- Bitmap ----

int GRIB_bitmap_load(FILE *f, long nbytes)
{
    GRIB_bitmap_release();
    if (!f) return -1;
    std::vector<unsigned char> map;
    try {
        map.resize(static_cast<size_t>(nbytes > 0 ? nbytes : 0));
    } catch (const std::bad_alloc &) {
        return 0;
    }
    if (!map.empty() && std::fread(map.data(), 1, map.size(), f) != map.size()) return -1;
    bits.bmb = std::move(map);
    bits.have_bitmap = true;
    return 1;
}

void GRIB_bitmap_release()
{
    bits.have_bitmap = false;
    bits.bmb = std::vector<unsigned char>();
    bits.bmoff = 0;
}

void GRIB_bitmap_rewind() { bits.bmoff = 0; }

bool GRIB_bitmap_assign(const unsigned char *p, size_t nbytes)
{
    GRIB_bitmap_release();
    try {
        bits.bmb.assign(p, p + nbytes);
    } catch (const std::bad_alloc &) {
        return false;
    }
    bits.have_bitmap = true;
    return true;
}

const unsigned char *GRIB_bitmap_bytes(size_t *nbytes)
{
    *nbytes = bits.bmb.size();
    return bits.have_bitmap ? bits.bmb.data() : nullptr;
}

int GRIB_BMB_read()
{
    Bits &b = bits;
    if (!b.have_bitmap) return 1;
    const size_t byte = static_cast<size_t>(b.bmoff >> 3);
    const int bit = 7 - static_cast<int>(b.bmoff & 7);
    ++b.bmoff;
    return byte < b.bmb.size() ? b.bmb[byte] >> bit & 1 : 0;
}

// ---- Test seam ----

void GRIB_bits_reset() { bits = Bits{}; }
