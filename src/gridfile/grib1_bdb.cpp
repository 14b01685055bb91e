// GRIB editions 0 and 1: the bitmap section and the binary data section
// with simple packing of grid-point values (WMO Manual on Codes, FM 92
// GRIB edition 1, sections 3 and 4; NCEP Office Note 388 for the layouts
// of the predefined grids).
//
// Values are unpacked straight from the input stream and laid out with
// row 0 the northern row.  The predefined global grids store their pole
// row as one value, grids 25 and 26 leave out the repeated last column,
// grid 50 leaves out its corners, and thinned grids store rows of their
// own lengths, spread here over the full row by linear interpolation.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "zevgrd.h"
#include "core/mess.h"
#include "gridfile/grib_bits.h"
#include "gridfile/grib_intern.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kTrace = 0x80000000;

// Buffer positions of the section heads (after the product definition).
constexpr int kBmsPos = 560;
constexpr int kBdsPos = 580;

// ---- Bitmap section octets (from 1) ----
constexpr int kBmsHead = 6;           // length (1-3), unused bits, table reference

// Indicator octet of the total length's high byte (5-7).
constexpr int kOctTotalLength = 5;
constexpr int kOctEdition = 8;

// ---- Binary data section octets (from 1) ----
constexpr int kBdsHead = 11;
constexpr long kEndLength = 4;        // the end section "7777"
constexpr int kOctFlags = 4;          // 0x80 spherical harmonics, 0x40 second-order, 0x10 more flags
constexpr int kOctScale = 5;          // 5-6: binary scale factor E
constexpr int kOctRef = 7;            // 7-10: reference value R, IBM float
constexpr int kOctBits = 11;          // bits per value
constexpr int kUnreadFlags = 0x80 | 0x40 | 0x10;

// Grid 50: 33 rows of 36 points without the corners.
constexpr int kGrid50 = 50, kGrid50Nx = 36, kGrid50Ny = 33;

FILE *slot_stream(int grd_fd)
{
    GRD_file *gf = GRD_get_gfile(grd_fd);
    return gf ? gf->file : nullptr;
}

void fill(float *p, int n, float v)
{
    for (int i = 0; i < n; ++i) p[i] = v;
}

bool at_pole(float lat) { return std::fabs(std::fabs(lat) - 90.0f) < 1e-3f; }

// Lays out the values of the field in the `nx` by `ny` array `g`.
class Layout {
public:
    Layout(float *g, int nx, int ny) : g_(g), nx_(nx), ny_(ny) {}

    // Section row k in array row k (rows north to south) or ny - 1 - k.
    float *row(int k) const
    {
        const int r = GRIB_ed1().ydir == 1 ? ny_ - 1 - k : k;
        return g_ + static_cast<size_t>(r) * static_cast<size_t>(nx_);
    }

    // One value for the whole row.
    void pole_row(float *r) const
    {
        GRIB_bits_new_row();
        fill(r, nx_, GRIB_bits_value());
    }

    void grid50() const
    {
        for (int j = kGrid50Ny - 1; j >= 0; --j) {
            float *r = g_ + static_cast<size_t>(j) * kGrid50Nx;
            const int p = j > 0 ? (j - 1) / 4 : 0;   // the m >= 1 with 4m < j
            GRIB_bits_new_row();
            fill(r, p, GRIB_MISSING);
            GRIB_bits_values(r + p, kGrid50Nx - 2 * p);
            fill(r + kGrid50Nx - p, p, GRIB_MISSING);
        }
    }

    void regular(int grid_id, float dy) const
    {
        const GRIB_ed1_state &st = GRIB_ed1();
        const bool pole = st.pole == 1;
        const float step = static_cast<float>(st.ydir) * dy;
        // Grids 25 and 26 run from 0 to 360 degrees and leave out the
        // last column, which is the first again.
        const bool wrap = (grid_id == 25 || grid_id == 26) && nx_ >= 2;
        float lat = st.lat;
        int k = 0;
        if (pole && at_pole(lat)) {
            pole_row(row(k++));
            lat += step;
        }
        while (k < ny_ && !(pole && at_pole(lat))) {
            float *r = row(k++);
            GRIB_bits_new_row();
            if (wrap) {
                GRIB_bits_values(r, nx_ - 1);
                r[nx_ - 1] = r[0];
            } else {
                GRIB_bits_values(r, nx_);
            }
            lat += step;
        }
        if (pole && k < ny_) pole_row(row(k++));
        // Rows a grid size larger than the pole grid's leave over.
        for (; k < ny_; ++k) fill(row(k), nx_, GRIB_MISSING);
    }

    // A row of `n` stored values spread over nx points.
    void thinned_row(float *r, int n) const
    {
        GRIB_bits_new_row();
        if (n <= 0) {
            fill(r, nx_, GRIB_MISSING);
            return;
        }
        if (n == 1) {
            // A single value (a pole) covers the row.
            fill(r, nx_, GRIB_bits_value());
            GRIB_bits_new_row();
            return;
        }
        float u = GRIB_bits_value();
        float w = GRIB_bits_value();
        GRIB_bits_new_row();
        int c = 2;
        const float step = nx_ > 1 ? static_cast<float>(n - 1) / static_cast<float>(nx_ - 1) : 0.0f;
        float f = 0.0f;
        for (int i = 0; i < nx_; ++i) {
            if (f >= 1.0f && c < n) {
                u = w;
                w = GRIB_bits_value();
                f -= 1.0f;
                ++c;
            }
            r[i] = u == GRIB_MISSING || w == GRIB_MISSING ? GRIB_MISSING : f * w + (1.0f - f) * u;
            f += step;
        }
        for (; c < n; ++c) (void)GRIB_bits_value();
    }

    void thinned() const
    {
        const std::vector<int> &counts = GRIB_ed1().thin_ptr;
        for (int i = 0; i < ny_; ++i) thinned_row(row(i), counts[static_cast<size_t>(i)]);
    }

private:
    float *g_;
    int nx_, ny_;
};

// What a field leaves behind, whichever way its reading ends.
void end_field()
{
    GRIB_bitmap_release();
    GRIB_ed1().thin = 0;
    GRIB_ed1().thin_ptr.clear();
}

}  // namespace

int GRIB_BMB(int grd_fd, GRD_report *)
{
    GRIB_decoder &dec = GRIB_dec();
    GRIB_bitmap_release();
    if (!(dec.data[GRIB_ed1().pds_ptr + 8] & 0x40)) return 1;
    FILE *f = slot_stream(grd_fd);
    if (!f) return -1;
    MESS_print(kTrace, "Bit Map section\n");
    unsigned char *o = dec.data + kBmsPos - 1;   // octet k at o + k
    if (std::fread(o + 1, 1, kBmsHead, f) != kBmsHead) return -1;
    dec.data_ptr = kBmsPos - 1;
    // A length shorter than the head leaves an empty bitmap: no point is
    // present.
    const long length = static_cast<long>(GRIB_be24(o + 1));
    return GRIB_bitmap_load(f, length > kBmsHead ? length - kBmsHead : 0);
}

int GRIB_BDB(int grd_fd, GRD_report *grd)
{
    GRIB_decoder &dec = GRIB_dec();
    GRIB_ed1_state &st = GRIB_ed1();
    GRIB_bitmap_rewind();
    FILE *f = slot_stream(grd_fd);
    unsigned char *o = dec.data + kBdsPos - 1;   // octet k at o + k
    if (!f || !grd || std::fread(o + 1, 1, kBdsHead, f) != kBdsHead) {
        end_field();
        return -1;
    }
    dec.data_ptr = kBdsPos - 1;
    // The section must end before the product's end section.  Its length
    // is that of its own field, or, for a product whose length is counted
    // in units of 120 octets, the rest of the product (grib_frame).
    // Edition 0 carries no total length.
    const bool ed1 = GRIB_ind_octet(kOctEdition) == 1;
    const long here = std::ftell(f);
    const long offset = ed1 && dec.ind_start >= 0 && here >= 0 ? here - kBdsHead - dec.ind_start : -1;
    const long field = static_cast<long>(GRIB_be24(o + 1));
    const long total = dec.ed1_length;
    const bool counted_120 = offset >= 0 && (GRIB_ind_octet(kOctTotalLength) & 0x80) && field < 120 && total != field;
    const long length = counted_120 && offset >= 0 ? total - kEndLength - offset : field;
    if (length < kBdsHead || (offset >= 0 && offset + length + kEndLength > total)) {
        MESS_print(kError, "GRIB_BDB: Data section of %ld octets does not fit its product of %ld\n", length, total);
        end_field();
        return 0;
    }
    const int flags = o[kOctFlags];
    const int bpval = o[kOctBits];
    if (flags & kUnreadFlags) {
        MESS_print(kError, "GRIB_BDB: Unsupported data packing: 0x%02X\n", flags);
        end_field();
        return 0;
    }
    if (bpval > GRIB_MAX_BITS) {
        MESS_print(kError, "GRIB_BDB: Unsupported bits per value: %d\n", bpval);
        end_field();
        return 0;
    }
    GRIB_scaling &scale = GRIB_scale();
    scale.sfac = GRIB_scl_conv(o + kOctScale);
    scale.ref = GRIB_flt_conv(o + kOctRef);
    // Values (x 2^E + R) 10^-D of every packed x must be floats: a damaged
    // reference value or scale would give infinities.
    const double top = std::ldexp(1.0, bpval) - 1.0;
    const double inner = top * scale.sfac + scale.ref;
    const double limit = 0.999 * FLT_MAX;
    if (!std::isfinite(scale.ref) || !std::isfinite(scale.sfac) || !std::isfinite(scale.dscale) ||
        std::fabs(inner) > limit || std::fabs(inner * scale.dscale) > limit ||
        std::fabs(double(scale.ref) * scale.dscale) > limit) {
        MESS_print(kError, "GRIB_BDB: Values beyond the range of a float\n");
        end_field();
        return 0;
    }
    GRIB_bits_start(f, bpval);
    // The values end with the section: one shorter than its grid needs is
    // cut short, not filled from the octets after it.
    GRIB_bits_limit(length - kBdsHead);
    MESS_print(kTrace, "Decimal Scale factor: %f\n", scale.dscale);
    MESS_print(kTrace, "Scale factor: %f\n", scale.sfac);
    MESS_print(kTrace, "Reference value: %f\n", scale.ref);
    MESS_print(kTrace, "Bits per value: %d\n", bpval);
    MESS_print(kTrace, "Bad limit value: %d\n", bpval > 0 ? static_cast<int>(std::min(1LL << (bpval - 1), 0x7FFFFFFFLL)) : 0);

    const int nx = grd->domain.nx, ny = grd->domain.ny;
    if (nx < 1 || ny < 1 || (st.thin && st.thin_ptr.size() != static_cast<size_t>(ny))) {
        MESS_print(kError, "GRIB_BDB: Invalid grid size: %d x %d\n", nx, ny);
        end_field();
        return 0;
    }
    const size_t count = static_cast<size_t>(nx) * static_cast<size_t>(ny);
    float *g = static_cast<float *>(std::realloc(grd->grid, count * sizeof(float)));
    if (!g) {
        end_field();
        return 0;
    }
    grd->grid = g;

    const Layout layout(g, nx, ny);
    if (st.grid_id == kGrid50 && nx == kGrid50Nx && ny == kGrid50Ny && !st.thin) layout.grid50();
    else if (st.thin) layout.thinned();
    else layout.regular(st.grid_id, grd->domain.dy);
    end_field();
    if (GRIB_bits_truncated()) {
        MESS_print(kError, "GRIB_BDB: Data section truncated\n");
        return -1;
    }
    return 1;
}
