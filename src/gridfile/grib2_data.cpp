// GRIB edition 2 data section (section 7): simple packing (template 7.0),
// complex packing (7.2) and complex packing with spatial differencing
// (7.3), run length with level values (7.200), and the placement of a
// field's values on its grid that every packing shares.  JPEG 2000 (7.40)
// is in grib2_jpeg.
//
// Follows the WMO Manual on Codes, FM 92 GRIB edition 2, data templates
// 7.0, 7.2, 7.3 and 7.200 with their data representation templates 5.x
// and the scanning modes of flag table 3.4.
//
// Values are read straight from the input stream by the shared bit reader
// (grib_bits), bounded to the section so that a lying section cannot read
// the next one.  The stream is left at the section's end whatever happens.
#include "gridfile/grib2_data.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <vector>

#include "zevgrd.h"
#include "core/mess.h"
#include "gridfile/grib2_drs.h"
#include "gridfile/grib_bits.h"
#include "gridfile/grib_intern.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kTrace = 0x40000000;
constexpr M_type kRunTrace = 0x80000000;

// Scanning mode flags (flag table 3.4).
constexpr int kScanEastToWest = 0x80;
constexpr int kScanByColumn = 0x20;

// Largest grid unpacked (points): a field beyond it is refused before its
// values are allocated.
constexpr long long kMaxPoints = 1LL << 28;
// Octets of the extra descriptors of spatial differencing.
constexpr int kMaxDescBytes = 4;

FILE *slot_stream(int grd_fd)
{
    GRD_file *gf = GRD_get_gfile(grd_fd);
    return gf ? gf->file : nullptr;
}

void fill(float *p, long n, float v) { std::fill(p, p + n, v); }

// A block of `bytes` for malloc's free.  Large blocks are laid on huge
// pages where the system grants them: a field of millions of points then
// costs a few hundred page faults instead of tens of thousands, which
// weigh more than the unpacking itself.
void *alloc_block(size_t bytes)
{
    constexpr size_t kHuge = size_t{2} << 20;
    if (bytes < 2 * kHuge) return std::malloc(bytes);
    const size_t size = (bytes + kHuge - 1) / kHuge * kHuge;
    void *p = std::aligned_alloc(kHuge, size);
#ifdef MADV_HUGEPAGE
    if (p) madvise(p, size, MADV_HUGEPAGE);
#endif
    return p;
}

struct FreeBlock {
    void operator()(void *p) const { std::free(p); }
};

// Spreads the n values of a quasi-regular row over nx points by linear
// interpolation: the first and last values fall on the first and last
// points.  Positions are exact fractions, so the last point is the last
// value whatever the row's length.
void expand_row(const float *in, int n, float *out, int nx)
{
    if (n <= 0) {
        fill(out, nx, GRIB_MISSING);
        return;
    }
    if (n == 1 || nx == 1) {
        fill(out, nx, in[0]);
        return;
    }
    const long long span = nx - 1;
    for (int i = 0; i < nx; ++i) {
        const long long pos = static_cast<long long>(i) * (n - 1);
        const long long j = pos / span;
        const float f = static_cast<float>(pos % span) / static_cast<float>(span);
        const float a = in[j];
        if (f == 0.0f) {
            out[i] = a;
            continue;
        }
        const float b = in[j + 1];
        out[i] = a == GRIB_MISSING || b == GRIB_MISSING ? GRIB_MISSING : f * b + (1.0f - f) * a;
    }
}

// ---- Simple packing ----

class SimpleValues : public GRIB2_values {
public:
    explicit SimpleValues(long count) : left_(count) {}
    void take(float *out, long m) override
    {
        const long k = std::min(m, left_);
        if (k > 0) GRIB_bits_scaled(out, k);
        left_ -= k;
        fill(out + k, m - k, GRIB_MISSING);
    }

private:
    long left_;
};

// ---- Complex packing ----

// The unpacked values (group reference added) of a complex packed field,
// with their missing flags; spatial differencing is undone as they are
// taken.
class ComplexValues : public GRIB2_values {
public:
    std::unique_ptr<uint32_t[], FreeBlock> list;  // X + group reference, one a packed value
    long count = 0;                                // entries of the list
    std::vector<uint8_t> flag;   // 1 primary, 2 secondary missing (empty without)
    long valid = 0;              // entries read before the stream ended
    int order = 0;               // 0: no differencing
    long long first[2] = {0, 0}; // first values of the field
    long long minimum = 0;       // overall minimum of the differences

    void take(float *out, long m) override
    {
        const GRIB2_packing &p = GRIB2_pack();
        const double sfac = p.sfac, ref = p.ref, dscale = p.dscale;
        long i = 0;
        const long n = count;
        const bool flags = !flag.empty();
        for (; i < m && pos_ < n; ++i, ++pos_) {
            if (pos_ >= valid || (flags && flag[static_cast<size_t>(pos_)])) {
                out[i] = GRIB_MISSING;
                continue;
            }
            long long v = list[pos_];
            // Unsigned arithmetic: a hostile field wraps instead of overflowing.
            if (order == 1) {
                v = seen_ == 0 ? first[0]
                               : static_cast<long long>(static_cast<uint64_t>(v) + static_cast<uint64_t>(minimum) +
                                                        static_cast<uint64_t>(prev1_));
            } else if (order == 2) {
                v = seen_ == 0   ? first[0]
                    : seen_ == 1 ? first[1]
                                 : static_cast<long long>(static_cast<uint64_t>(v) + static_cast<uint64_t>(minimum) +
                                                          2 * static_cast<uint64_t>(prev1_) -
                                                          static_cast<uint64_t>(prev2_));
            }
            prev2_ = prev1_;
            prev1_ = v;
            ++seen_;
            out[i] = static_cast<float>((static_cast<double>(v) * sfac + ref) * dscale);
        }
        fill(out + i, m - i, GRIB_MISSING);
    }

private:
    long pos_ = 0;
    long seen_ = 0;  // values taken (missing points not counted)
    long long prev1_ = 0, prev2_ = 0;
};

// How the reading of a complex packed section ended.
enum class Unpacked { Whole, Refused, Truncated };

Unpacked refuse(const char *fmt, long long v)
{
    MESS_print(kError, fmt, v);
    return Unpacked::Refused;
}

// Sign-magnitude integer of n octets.
long long sign_magnitude(const unsigned char *p, int n)
{
    long long v = p[0] & 0x7F;
    for (int i = 1; i < n; ++i) v = v << 8 | p[i];
    return p[0] & 0x80 ? -v : v;
}

// Reads the descriptors and groups of a complex packed section of `body`
// octets into `cv`.
Unpacked unpack_complex(FILE *f, long body, long max_points, ComplexValues &cv)
{
    const GRIB2_packing &p = GRIB2_pack();
    long desc = 0;
    cv.order = 0;
    // Order 0 (written by some encoders when differencing does not pay)
    // has no descriptors: the values are as unpacked.
    if (p.drs_temp == 3 && p.order != 0) {
        if (p.order != 1 && p.order != 2)
            return refuse("GRIB_DS: Unsupported order of spatial differencing: %lld\n", p.order);
        if (p.spat_bytes < 1 || p.spat_bytes > kMaxDescBytes)
            return refuse("GRIB_DS: Invalid width of the extra descriptors: %lld\n", p.spat_bytes);
        const int count = p.order + 1;
        unsigned char b[kMaxDescBytes * 3];
        desc = static_cast<long>(count) * p.spat_bytes;
        if (desc > body) return refuse("GRIB_DS: Data section too short: %lld\n", body + GRIB2_HEADER);
        if (std::fread(b, 1, static_cast<size_t>(desc), f) != static_cast<size_t>(desc)) return Unpacked::Truncated;
        cv.order = p.order;
        cv.first[0] = sign_magnitude(b, p.spat_bytes);
        if (p.order == 2) cv.first[1] = sign_magnitude(b + p.spat_bytes, p.spat_bytes);
        cv.minimum = sign_magnitude(b + (count - 1) * p.spat_bytes, p.spat_bytes);
        MESS_print(kTrace, "DS1 %d %d %d\n", static_cast<int>(cv.first[0]), static_cast<int>(cv.first[1]),
                   static_cast<int>(cv.minimum));
    }
    const long long ng = p.num_group;
    for (const int bits : {p.num_bits_gref, p.num_bits_gwidth, p.num_bits_glen})
        if (bits > GRIB_MAX_BITS) return refuse("GRIB_DS: Invalid bits per value: %lld\n", bits);
    if (p.data_pnts > max_points) return refuse("GRIB_DS: Invalid number of values: %lld\n", p.data_pnts);
    if (ng > p.data_pnts || (ng == 0 && p.data_pnts > 0))
        return refuse("GRIB_DS: Invalid number of groups: %lld\n", ng);
    // The descriptor lists, each from an octet boundary.
    const auto list_bytes = [ng](int bits) { return (ng * bits + 7) / 8; };
    const long long head = list_bytes(p.num_bits_gref) + list_bytes(p.num_bits_gwidth) + list_bytes(p.num_bits_glen);
    if (head > body - desc) return refuse("GRIB_DS: Data section too short: %lld\n", body + GRIB2_HEADER);

    GRIB_bits_start(f, 0);
    GRIB_bits_limit(body - desc);
    const size_t n = static_cast<size_t>(ng);
    // Groups without descriptor bits take no octets: their count is bounded
    // by the number of values alone.
    std::vector<uint32_t> gref, width, length;
    try {
        gref.resize(n);
        width.resize(n);
        length.resize(n);
    } catch (const std::bad_alloc &) {
        return refuse("GRIB_DS: Unable to allocate %lld groups\n", ng);
    }
    if (GRIB_bits_raw(gref.data(), ng, p.num_bits_gref) < ng) return Unpacked::Truncated;
    GRIB_bits_restart();
    if (GRIB_bits_raw(width.data(), ng, p.num_bits_gwidth) < ng) return Unpacked::Truncated;
    GRIB_bits_restart();
    if (GRIB_bits_raw(length.data(), ng, p.num_bits_glen) < ng) return Unpacked::Truncated;
    GRIB_bits_restart();

    long long total = 0, bits = 0;
    for (size_t g = 0; g < n; ++g) {
        const long long w = static_cast<long long>(width[g]) + p.ref_gwidth;
        if (w > GRIB_MAX_BITS) return refuse("GRIB_DS: Invalid group width: %lld\n", w);
        width[g] = static_cast<uint32_t>(w);
        const long long len = g + 1 == n ? p.last_glen : p.ref_glen + static_cast<long long>(length[g]) * p.inc_glen;
        length[g] = static_cast<uint32_t>(len);
        total += len;
        if (total > p.data_pnts) break;
        bits += len * w;
    }
    if (total != p.data_pnts)
        return refuse("GRIB_DS: Group lengths do not add up to the number of values: %lld\n", p.data_pnts);
    if ((bits + 7) / 8 > body - desc - GRIB_bits_consumed())
        return refuse("GRIB_DS: Data section too short: %lld\n", body + GRIB2_HEADER);

    try {
        cv.list.reset(static_cast<uint32_t *>(alloc_block(static_cast<size_t>(std::max(total, 1LL)) * sizeof(uint32_t))));
        if (!cv.list) throw std::bad_alloc();
        cv.count = static_cast<long>(total);
        if (p.miss_type == 1 || p.miss_type == 2) cv.flag.assign(static_cast<size_t>(total), 0);
    } catch (const std::bad_alloc &) {
        return refuse("GRIB_DS: Unable to allocate %lld values\n", total);
    }
    const bool miss = !cv.flag.empty();
    const uint64_t ref_miss1 = (uint64_t{1} << p.num_bits_gref) - 1;
    const uint64_t ref_miss2 = ref_miss1 - 1;
    size_t at = 0;
    for (size_t g = 0; g < n; ++g) {
        const uint32_t r = gref[g];
        const int w = static_cast<int>(width[g]);
        const size_t len = length[g];
        uint32_t *v = cv.list.get() + at;
        if (w < 1) {
            std::fill(v, v + len, r);
            if (miss) {
                const uint8_t fl = r == ref_miss1 ? 1 : (p.miss_type == 2 && r == ref_miss2) ? 2 : 0;
                if (fl) std::fill(cv.flag.begin() + static_cast<long>(at), cv.flag.begin() + static_cast<long>(at + len), fl);
            }
        } else {
            const long got = GRIB_bits_raw(v, static_cast<long>(len), w);
            if (miss) {
                const uint32_t m1 = static_cast<uint32_t>((uint64_t{1} << w) - 1), m2 = m1 - 1;
                for (size_t i = 0; i < static_cast<size_t>(got); ++i)
                    cv.flag[at + i] = v[i] == m1 ? 1 : (p.miss_type == 2 && v[i] == m2) ? 2 : 0;
            }
            for (size_t i = 0; i < static_cast<size_t>(got); ++i) v[i] += r;
            if (got < static_cast<long>(len)) {
                cv.valid = static_cast<long>(at) + got;
                return Unpacked::Truncated;
            }
        }
        at += len;
    }
    cv.valid = static_cast<long>(at);
    return Unpacked::Whole;
}

// ---- Run length with level values ----

// Fills g (nx x ny, top row first, each row west to east) from the run
// lengths of a section body of `body` octets.  false when the stream ends
// inside it.
bool run_length(FILE *f, long body, float *g, long points)
{
    const GRIB2_packing &p = GRIB2_pack();
    MESS_print(kTrace, "Template 7.200\n");
    fill(g, points, GRIB_MISSING);
    const int width = p.num_bits;
    if (width < 1 || width > GRIB_MAX_BITS) return true;
    GRIB_bits_start(f, width);
    GRIB_bits_limit(body);
    const long long range = static_cast<long long>(p.max_val) + 1;
    const long long base = (1LL << width) - range;
    long pos = 0;
    long long pending = -1, run = 1, mult = 1;
    // A run is cut at the grid's end; so is a multiplier that could only
    // make it longer.
    const auto place = [&]() {
        if (pending < 0) return;
        const float value = pending >= 1 && pending <= p.num_map ? p.map[static_cast<size_t>(pending - 1)] : GRIB_MISSING;
        const long k = static_cast<long>(std::min<long long>(run, points - pos));
        MESS_print(kRunTrace, "byte: %d loc: %d %d new_val = %d val = %d num = %d\n", static_cast<int>(GRIB_bits_consumed()),
                   static_cast<int>(pos), static_cast<int>(k), static_cast<int>(pending), static_cast<int>(pending),
                   static_cast<int>(run));
        fill(g + pos, k, value);
        pos += k;
    };
    // The codes are read a block at a time, to the section's end (so that
    // a section cut short is seen even when the grid is full): what the
    // section's length claims is never allocated.
    constexpr long kBlock = 4096;
    uint32_t v[kBlock];
    long left = static_cast<long>(static_cast<long long>(body) * 8 / width);
    for (long i = 0; left > 0;) {
        const long want = std::min(left, kBlock);
        const long got = GRIB_bits_raw(v, want, width);
        for (long j = 0; j < got && pos < points; ++j, ++i) {
            const long long x = v[j];
            MESS_print(kRunTrace, "cnt = %d new_val = %d val = %d\n", static_cast<int>(i), static_cast<int>(x),
                       static_cast<int>(pending));
            if (x > p.max_val) {
                run = std::min<long long>(run + (x - range) * mult, points + 1LL);
                mult = base > 0 ? std::min<long long>(mult * base, points + 1LL) : mult;
                MESS_print(kRunTrace, "num = %d mult = %d new_val = %d\n", static_cast<int>(run),
                           static_cast<int>(mult), static_cast<int>(x));
            } else {
                place();
                pending = x;
                run = 1;
                mult = 1;
            }
        }
        if (got < want) break;
        left -= got;
    }
    // The run still pending when the data end.
    if (pos < points) place();
    return !GRIB_bits_truncated();
}

// Leaves the stream at the end of the data section whose body began at
// `start`.
class SectionEnd {
public:
    SectionEnd(FILE *f, long start, long body) : f_(f), end_(start + body) {}
    ~SectionEnd()
    {
        if (f_ && end_ >= 0) std::fseek(f_, end_, SEEK_SET);
    }
    SectionEnd(const SectionEnd &) = delete;
    SectionEnd &operator=(const SectionEnd &) = delete;

private:
    FILE *f_;
    long end_;
};

// The report's values replaced by room for nx x ny new ones; false
// (reported) when there is none.
bool new_grid(GRD_report *grd, int nx, int ny)
{
    std::free(grd->grid);
    grd->grid = static_cast<float *>(alloc_block(static_cast<size_t>(nx) * static_cast<size_t>(ny) * sizeof(float)));
    if (grd->grid) return true;
    MESS_print(kError, "GRIB_DS: Unable to allocate %d x %d values\n", nx, ny);
    return false;
}

// Points of the field's first `points` that the bitmap in force marks as
// having a value; -1 without a bitmap.
long bitmap_marks(long long points)
{
    size_t bytes = 0;
    const unsigned char *bm = GRIB_bitmap_bytes(&bytes);
    if (!bm) return -1;
    const size_t whole = std::min(bytes, static_cast<size_t>(points / 8));
    long n = 0;
    for (size_t i = 0; i < whole; ++i) n += std::popcount(static_cast<unsigned>(bm[i]));
    const int rest = static_cast<int>(points % 8);
    if (whole < bytes && rest > 0) n += std::popcount(static_cast<unsigned>(bm[whole] >> (8 - rest)));
    return n;
}

// Whether a bitmap is in force for the field.
bool bitmap_in_force()
{
    size_t bytes = 0;
    return GRIB_bitmap_bytes(&bytes) != nullptr;
}

// The points of the grid in force: the sum of its rows for a
// quasi-regular grid, else `points` (nx x ny).
long long grid_points(long long points)
{
    const GRIB2_state &st = GRIB2_st();
    if (!st.thin) return points;
    long long n = 0;
    for (const int row : st.thin_ptr) n += std::max(row, 0);
    return n;
}

bool packing_known(int t) { return t == 0 || t == 2 || t == 3 || t == 40 || t == 40000 || t == 200; }

}  // namespace

// ---- Placement ----

GRIB2_bitmap_rows::GRIB2_bitmap_rows(GRIB2_values &src) : src_(src)
{
    size_t bytes = 0;
    bm_ = GRIB_bitmap_bytes(&bytes);
    bm_bits_ = bytes * 8;
}

void GRIB2_bitmap_rows::row(int, float *dst, int len)
{
    if (!bm_) {
        src_.take(dst, len);
        return;
    }
    long m = 0;
    for (int i = 0; i < len; ++i) {
        const size_t b = bit_ + static_cast<size_t>(i);
        m += b < bm_bits_ && (bm_[b >> 3] >> (7 - (b & 7)) & 1);
    }
    if (buf_.size() < static_cast<size_t>(m)) buf_.resize(static_cast<size_t>(m));
    src_.take(buf_.data(), m);
    const float *v = buf_.data();
    for (int i = 0; i < len; ++i, ++bit_) {
        const bool set = bit_ < bm_bits_ && (bm_[bit_ >> 3] >> (7 - (bit_ & 7)) & 1);
        dst[i] = set ? *v++ : GRIB_MISSING;
    }
}

void GRIB2_place(float *g, int nx, int ny, GRIB2_rows &rows)
{
    const GRIB2_state &st = GRIB2_st();
    const bool east_west = st.scan & kScanEastToWest;
    const auto grid_row = [&](int k) { return g + static_cast<size_t>(st.ydir == 1 ? ny - 1 - k : k) * static_cast<size_t>(nx); };
    const auto reversed = [&](int k) { return east_west != (st.xalt && (k & 1)); };
    if (st.thin && st.thin_ptr.size() == static_cast<size_t>(ny)) {
        std::vector<float> line;
        for (int k = 0; k < ny; ++k) {
            const int n = std::max(st.thin_ptr[static_cast<size_t>(k)], 0);
            line.resize(static_cast<size_t>(std::max(n, 1)));
            rows.row(k, line.data(), n);
            float *dst = grid_row(k);
            expand_row(line.data(), n, dst, nx);
            if (reversed(k)) std::reverse(dst, dst + nx);
        }
        return;
    }
    if (!(st.scan & kScanByColumn)) {
        for (int k = 0; k < ny; ++k) {
            float *dst = grid_row(k);
            rows.row(k, dst, nx);
            if (reversed(k)) std::reverse(dst, dst + nx);
        }
        return;
    }
    // Points consecutive along columns: message row k is a column, its
    // points running south to north or north to south.
    std::vector<float> line(static_cast<size_t>(ny));
    for (int k = 0; k < nx; ++k) {
        rows.row(k, line.data(), ny);
        const int col = east_west ? nx - 1 - k : k;
        const bool flip = (st.ydir == 1) != (st.xalt && (k & 1));
        for (int i = 0; i < ny; ++i) {
            const int r = flip ? ny - 1 - i : i;
            g[static_cast<size_t>(r) * static_cast<size_t>(nx) + static_cast<size_t>(col)] = line[static_cast<size_t>(i)];
        }
    }
}

// ---- Section 7 ----

int GRIB_DS(int grd_fd, GRD_report *grd)
{
    const GRIB2_state &st = GRIB2_st();
    const GRIB2_packing &p = GRIB2_pack();
    FILE *f = slot_stream(grd_fd);
    if (!f || !grd) return 0;
    const long body = static_cast<long>(GRIB_get_slen()) - GRIB2_HEADER;
    const SectionEnd section_end(f, std::ftell(f), body);
    GRIB_bitmap_rewind();

    if (!packing_known(p.drs_temp)) {
        MESS_print(kError, "GRIB_DS: Unsupported data template: %d\n", p.drs_temp);
        return 0;
    }
    const Domain &dv = st.dv;
    if (dv.nx < 1 || dv.ny < 1 || dv.nx == -9999 || dv.ny == -9999) {
        MESS_print(kError, "GRIB_DS: Unsupported grid template: %d\n", st.grid_temp);
        return 0;
    }
    const long long points = static_cast<long long>(dv.nx) * dv.ny;
    if (points > kMaxPoints) {
        MESS_print(kError, "GRIB_DS: Invalid grid size: %d x %d\n", dv.nx, dv.ny);
        return 0;
    }
    grd->domain = dv;

    // Refusals that need no values come before the array is replaced.
    const int nx = dv.nx, ny = dv.ny;
    // Without a bitmap every point of the grid has a value of its own: a
    // section 5 of fewer values would leave points of the field without
    // theirs (padded with missing points, at a size no one wrote), one of
    // more values without a point.
    if (!bitmap_in_force() && p.data_pnts != grid_points(points)) {
        if (st.thin)
            MESS_print(kError, "GRIB_DS: Grid of %d rows holding %lld points for %ld values\n", ny,
                       grid_points(points), p.data_pnts);
        else
            MESS_print(kError, "GRIB_DS: Grid of %d x %d points for %ld values\n", nx, ny, p.data_pnts);
        return 0;
    }
    // A field without a value (its bitmap has no point set) is all missing,
    // whatever its packing: its data section holds nothing to unpack, and
    // an encoder leaves the packing parameters of such a field as they were
    // (groups of complex packing, a code stream's bits).
    if (p.data_pnts == 0 && p.drs_temp != 200) {
        if (!new_grid(grd, nx, ny)) return 0;
        fill(grd->grid, static_cast<long>(points), GRIB_MISSING);
        return 1;
    }
    // Values taken from a list (simple, complex and JPEG 2000 packing) go
    // to the points the bitmap marks: a list shorter than the marks would
    // leave points of the field without their values, a longer one values
    // without a point, and which of them belong where is then unknown.
    if (p.drs_temp == 0 || p.drs_temp == 2 || p.drs_temp == 3 || p.drs_temp == 40 || p.drs_temp == 40000) {
        const long marked = bitmap_marks(points);
        if (marked >= 0 && marked != p.data_pnts) {
            MESS_print(kError, "GRIB_DS: %ld data points for %ld points of the bitmap\n", p.data_pnts, marked);
            return 0;
        }
    }
    if (p.drs_temp == 0 && p.num_bits > GRIB_MAX_BITS) {
        MESS_print(kError, "GRIB_DS: Invalid bits per value: %d\n", p.num_bits);
        return 0;
    }
    ComplexValues cv;
    Unpacked complex = Unpacked::Whole;
    if (p.drs_temp == 2 || p.drs_temp == 3) {
        complex = unpack_complex(f, body, points, cv);
        if (complex == Unpacked::Refused) return 0;
    }

    if (!new_grid(grd, nx, ny)) return 0;
    float *g = grd->grid;

    bool whole = true;
    switch (p.drs_temp) {
    case 0: {
        GRIB_scaling &s = GRIB_scale();
        s.ref = p.ref;
        s.sfac = p.sfac;
        s.dscale = p.dscale;
        GRIB_bits_start(f, p.num_bits);
        GRIB_bits_limit(body);
        SimpleValues src(p.data_pnts);
        GRIB2_bitmap_rows rows(src);
        GRIB2_place(g, nx, ny, rows);
        whole = !GRIB_bits_truncated();
        break;
    }
    case 2:
    case 3: {
        GRIB2_bitmap_rows rows(cv);
        GRIB2_place(g, nx, ny, rows);
        whole = complex == Unpacked::Whole;
        break;
    }
    case 40:
    case 40000:
        return GRIB2_jpeg(f, body, g, nx, ny);
    case 200:
        whole = run_length(f, body, g, static_cast<long>(points));
        break;
    default: break;
    }
    if (!whole) {
        MESS_print(kError, "GRIB_DS: Data section truncated\n");
        return 0;
    }
    return 1;
}
