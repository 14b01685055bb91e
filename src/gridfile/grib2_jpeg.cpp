// GRIB edition 2 JPEG 2000 data (data template 7.40 with representation
// templates 5.40 and 5.40000): the section's code stream is decoded by
// OpenJPEG and its integers turned into the field's values.
//
// Follows the WMO Manual on Codes, FM 92 GRIB edition 2, template 7.40,
// and ISO/IEC 15444-1 for the code stream (a bare J2K stream, no JP2 box).
// Encoders store a field either as an image of the grid (one image row a
// message row) or, with a bitmap or a quasi-regular grid, as one row of
// the values that the points have, in message order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <openjpeg.h>
#include <sched.h>

#include "zevgrd.h"
#include "core/mess.h"
#include "gridfile/grib2_data.h"
#include "gridfile/grib2_drs.h"
#include "gridfile/grib_bits.h"
#include "gridfile/grib_intern.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kTrace = 0x40000000;
constexpr M_type kCodecTrace = 0x80000000;
// How much larger than its grid an image may be (it is cut to the grid).
constexpr double kImageSlack = 4.0;

// The code stream in memory, read by OpenJPEG through these callbacks.
struct Memory {
    const unsigned char *data;
    OPJ_SIZE_T size;
    OPJ_SIZE_T pos;
};

OPJ_SIZE_T mem_read(void *buf, OPJ_SIZE_T n, void *user)
{
    Memory *m = static_cast<Memory *>(user);
    if (m->pos >= m->size) return static_cast<OPJ_SIZE_T>(-1);
    const OPJ_SIZE_T k = std::min(n, m->size - m->pos);
    std::memcpy(buf, m->data + m->pos, k);
    m->pos += k;
    return k;
}

OPJ_OFF_T mem_skip(OPJ_OFF_T n, void *user)
{
    Memory *m = static_cast<Memory *>(user);
    if (n < 0) {
        const OPJ_SIZE_T back = std::min(static_cast<OPJ_SIZE_T>(-n), m->pos);
        m->pos -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const OPJ_SIZE_T k = std::min(static_cast<OPJ_SIZE_T>(n), m->size - m->pos);
    m->pos += k;
    return static_cast<OPJ_OFF_T>(k);
}

OPJ_BOOL mem_seek(OPJ_OFF_T n, void *user)
{
    Memory *m = static_cast<Memory *>(user);
    if (n < 0 || static_cast<OPJ_SIZE_T>(n) > m->size) return OPJ_FALSE;
    m->pos = static_cast<OPJ_SIZE_T>(n);
    return OPJ_TRUE;
}

void codec_message(const char *msg, void *) { MESS_print(kCodecTrace, "OpenJPEG: %s", msg); }

// Worker threads of the decoder for a field of `points` grid points: one a
// processor the process may run on (so `taskset` gives the single-thread
// figure), for large fields only.  The codec makes its threads anew for
// every field; for fields of some ten thousand points that costs more than
// the threads gain, and a field's code blocks are too few to share.
constexpr double kThreadedPoints = 1 << 19;

int decode_threads(double points)
{
    static const int cpus = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
        return std::clamp(CPU_COUNT(&set), 1, 64);
    }();
    return points >= kThreadedPoints ? cpus : 1;
}

struct CodecFree {
    void operator()(opj_codec_t *c) const { opj_destroy_codec(c); }
};
struct StreamFree {
    void operator()(opj_stream_t *s) const { opj_stream_destroy(s); }
};
struct ImageFree {
    void operator()(opj_image_t *i) const { opj_image_destroy(i); }
};

// The decoded elements in row order, scaled as they are taken.
class Elements : public GRIB2_values {
public:
    Elements(const OPJ_INT32 *e, long n) : e_(e), n_(n) {}
    void take(float *out, long m) override
    {
        const GRIB2_packing &p = GRIB2_pack();
        const float sfac = p.sfac, ref = p.ref, dscale = p.dscale;
        long i = 0;
        for (; i < m && pos_ < n_; ++i, ++pos_) out[i] = (static_cast<float>(e_[pos_]) * sfac + ref) * dscale;
        std::fill(out + i, out + m, GRIB_MISSING);
    }

private:
    const OPJ_INT32 *e_;
    long n_;
    long pos_ = 0;
};

// An image of the grid: image row r is message row y0 + r, its elements
// from the first point of the row on; what lies outside the grid is
// dropped, points the image does not reach are missing.
class ImageRows : public GRIB2_rows {
public:
    ImageRows(const OPJ_INT32 *e, int w, int h, int stride, int y0) : e_(e), w_(w), h_(h), stride_(stride), y0_(y0) {}
    void row(int k, float *dst, int len) override
    {
        const GRIB2_packing &p = GRIB2_pack();
        const int r = k - y0_;
        if (r < 0 || r >= h_) {
            std::fill(dst, dst + len, GRIB_MISSING);
            return;
        }
        const OPJ_INT32 *src = e_ + static_cast<size_t>(r) * static_cast<size_t>(stride_);
        const int n = std::min(w_, len);
        for (int i = 0; i < n; ++i) dst[i] = (static_cast<float>(src[i]) * p.sfac + p.ref) * p.dscale;
        std::fill(dst + n, dst + len, GRIB_MISSING);
    }

private:
    const OPJ_INT32 *e_;
    int w_, h_, stride_, y0_;
};

// Every point a value: the constant field of a code stream of 0 bits.
class Constant : public GRIB2_values {
public:
    void take(float *out, long m) override
    {
        const GRIB2_packing &p = GRIB2_pack();
        std::fill(out, out + m, p.ref * p.dscale);
    }
};

}  // namespace

int GRIB2_jpeg(FILE *f, long nbytes, float *g, int nx, int ny)
{
    const GRIB2_packing &p = GRIB2_pack();
    // An encoder writes no code stream for a field of one value.
    if (p.bpval == 0 && nbytes <= 0) {
        Constant c;
        GRIB2_bitmap_rows rows(c);
        GRIB2_place(g, nx, ny, rows);
        return 1;
    }
    std::vector<unsigned char> buf;
    try {
        buf.resize(static_cast<size_t>(std::max(nbytes, 0L)));
    } catch (const std::bad_alloc &) {
        MESS_print(kError, "GRIB_DS: Unable to allocate %d octets\n", static_cast<int>(nbytes));
        return 0;
    }
    const size_t got = std::fread(buf.data(), 1, buf.size(), f);
    std::fill(g, g + static_cast<size_t>(nx) * static_cast<size_t>(ny), GRIB_MISSING);
    if (got != buf.size()) {
        MESS_print(kError, "GRIB_DS: Data section truncated\n");
        return 0;
    }

    Memory mem{buf.data(), buf.size(), 0};
    std::unique_ptr<opj_stream_t, StreamFree> stream(opj_stream_create(buf.size() ? buf.size() : 1, OPJ_TRUE));
    std::unique_ptr<opj_codec_t, CodecFree> codec(opj_create_decompress(OPJ_CODEC_J2K));
    opj_image_t *raw = nullptr;
    bool ok = stream && codec;
    if (ok) {
        opj_stream_set_user_data(stream.get(), &mem, nullptr);
        opj_stream_set_user_data_length(stream.get(), buf.size());
        opj_stream_set_read_function(stream.get(), mem_read);
        opj_stream_set_skip_function(stream.get(), mem_skip);
        opj_stream_set_seek_function(stream.get(), mem_seek);
        opj_set_error_handler(codec.get(), codec_message, nullptr);
        opj_set_warning_handler(codec.get(), codec_message, nullptr);
        opj_dparameters_t params;
        opj_set_default_decoder_parameters(&params);
        ok = opj_setup_decoder(codec.get(), &params);
        // Threads are a speed-up only: a codec without them decodes alone.
        const int threads = decode_threads(static_cast<double>(nx) * ny);
        if (ok && threads > 1 && opj_has_thread_support()) opj_codec_set_threads(codec.get(), threads);
        ok = ok && opj_read_header(stream.get(), codec.get(), &raw);
    }
    std::unique_ptr<opj_image_t, ImageFree> image(raw);
    // An image far larger than its grid is not decoded: it would only be
    // cut to the grid, after the codec had made room for all of it.
    if (ok && image && static_cast<double>(image->x1 - image->x0) * (image->y1 - image->y0) > kImageSlack * nx * ny + 4096.0) {
        MESS_print(kError, "GRIB_DS: Image larger than its grid: %u x %u\n", image->x1 - image->x0, image->y1 - image->y0);
        return 0;
    }
    ok = ok && opj_decode(codec.get(), stream.get(), image.get()) && opj_end_decompress(codec.get(), stream.get());
    ok = ok && image->numcomps >= 1 && image->comps[0].data;
    if (!ok) {
        MESS_print(kError, "jpc_decode error\n");
        return 0;
    }

    // The image's extent, held to the component's own size.
    const opj_image_comp_t &c = image->comps[0];
    const int x0 = static_cast<int>(image->x0), y0 = static_cast<int>(image->y0);
    const int width = static_cast<int>(std::min<OPJ_UINT32>(image->x1 - image->x0, c.w));
    const int height = static_cast<int>(std::min<OPJ_UINT32>(image->y1 - image->y0, c.h));
    MESS_print(kTrace, "JAS %d %d = %d %d = %d %d = %d\n", nx, ny, x0, y0, width, height, width * height);
    const GRIB2_state &st = GRIB2_st();
    if (st.thin || height == 1) {
        // One row of the values of the points that have one.
        Elements e(c.data, static_cast<long>(c.w) * c.h);
        GRIB2_bitmap_rows rows(e);
        GRIB2_place(g, nx, ny, rows);
    } else {
        ImageRows rows(c.data, width, height, static_cast<int>(c.w), y0);
        GRIB2_place(g, nx, ny, rows);
    }
    return 1;
}
