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
#include <string>
#include <vector>

#include <openjpeg.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zevgrd.h"
#include "core/mess.h"
#include "gridfile/grib2_ahead.h"
#include "gridfile/grib2_data.h"
#include "gridfile/grib2_drs.h"
#include "gridfile/grd_io.h"
#include "gridfile/grib_bits.h"
#include "gridfile/grib_intern.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kTrace = 0x40000000;
constexpr M_type kCodecTrace = 0x80000000;
// How much larger than its grid an image may be (it is cut to the grid).
constexpr double kImageSlack = 4.0;
// Octets handed to the codec at a time: its stream buffer holds no more,
// however long the stream (a data section may be padded far past the end
// of its code stream).
constexpr long kChunk = 64L << 10;
// Codec threads for a large field, at most.
constexpr int kMaxCodecThreads = 4;
// FNV-1a, 64 bits: the hash that tells a stream decoded ahead from one
// rewritten since.
constexpr unsigned long long kHashBasis = 0xcbf29ce484222325ULL;
constexpr unsigned long long kHashPrime = 0x100000001b3ULL;

void hash_bytes(unsigned long long &h, const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * kHashPrime;
}

// `n` octets of the stream from its octet `at` (the file's or memory's).
bool fetch(const GRIB2_code &code, long at, unsigned char *buf, size_t n)
{
    if (code.fd < 0) {
        std::memcpy(buf, code.bytes + at, n);
        return true;
    }
    return GRD_read_at(code.fd, static_cast<off_t>(code.offset) + static_cast<off_t>(at), buf, n) == n;
}

// The code stream as the codec reads it, chunk by chunk, through the
// callbacks below.  A hashed source hashes every octet once, in order, as
// the codec first reaches it (the codec peeks ahead and seeks back).
struct Source {
    GRIB2_code code;
    long pos = 0;
    bool hashed = false;
    bool failed = false;
    long hashed_to = 0;  // octets hashed, from the first
    unsigned long long hash = kHashBasis;

    // Hashes the octets up to `to` not hashed yet; false when they cannot
    // be read.
    bool hash_to(long to)
    {
        unsigned char buf[4096];
        while (hashed_to < to) {
            const size_t k = static_cast<size_t>(std::min<long>(to - hashed_to, static_cast<long>(sizeof buf)));
            if (!fetch(code, hashed_to, buf, k)) return false;
            hash_bytes(hash, buf, k);
            hashed_to += static_cast<long>(k);
        }
        return true;
    }
};

OPJ_SIZE_T source_read(void *buf, OPJ_SIZE_T n, void *user)
{
    Source *s = static_cast<Source *>(user);
    if (s->failed || s->pos >= s->code.size) return static_cast<OPJ_SIZE_T>(-1);
    const size_t k = static_cast<size_t>(std::min<long>(static_cast<long>(std::min<OPJ_SIZE_T>(n, static_cast<OPJ_SIZE_T>(kChunk))),
                                                        s->code.size - s->pos));
    unsigned char *out = static_cast<unsigned char *>(buf);
    if ((s->hashed && !s->hash_to(s->pos)) || !fetch(s->code, s->pos, out, k)) {
        s->failed = true;
        return static_cast<OPJ_SIZE_T>(-1);
    }
    const long end = s->pos + static_cast<long>(k);
    if (s->hashed && end > s->hashed_to) {
        hash_bytes(s->hash, out + (s->hashed_to - s->pos), static_cast<size_t>(end - s->hashed_to));
        s->hashed_to = end;
    }
    s->pos = end;
    return k;
}

OPJ_OFF_T source_skip(OPJ_OFF_T n, void *user)
{
    Source *s = static_cast<Source *>(user);
    if (n < 0) {
        const long back = static_cast<long>(std::min<OPJ_OFF_T>(-n, s->pos));
        s->pos -= back;
        return -static_cast<OPJ_OFF_T>(back);
    }
    const long k = static_cast<long>(std::min<OPJ_OFF_T>(n, s->code.size - s->pos));
    s->pos += k;
    return static_cast<OPJ_OFF_T>(k);
}

OPJ_BOOL source_seek(OPJ_OFF_T n, void *user)
{
    Source *s = static_cast<Source *>(user);
    if (n < 0 || n > s->code.size) return OPJ_FALSE;
    s->pos = static_cast<long>(n);
    return OPJ_TRUE;
}

struct CodecFree {
    void operator()(opj_codec_t *c) const { opj_destroy_codec(c); }
};
struct StreamFree {
    void operator()(opj_stream_t *s) const { opj_stream_destroy(s); }
};

// The codec's messages, kept for the reader (a full list or a failed
// allocation drops the rest: nothing may be thrown into the codec).
void codec_message(const char *msg, void *user) noexcept
{
    auto *notes = static_cast<std::vector<std::string> *>(user);
    try {
        if (notes->size() < 64) notes->emplace_back(msg);
    } catch (...) {
    }
}

double max_area(double points) { return kImageSlack * points + 4096.0; }

void decode_into(GRIB2_decoded &d, const GRIB2_code &code, double area, int threads, bool hashed)
{
    Source src;
    src.code = code;
    src.hashed = hashed;
    const size_t chunk = static_cast<size_t>(std::clamp<long>(code.size, 1, kChunk));
    std::unique_ptr<opj_stream_t, StreamFree> stream(opj_stream_create(chunk, OPJ_TRUE));
    std::unique_ptr<opj_codec_t, CodecFree> codec(opj_create_decompress(OPJ_CODEC_J2K));
    if (!stream || !codec) {
        d.status = GRIB2_decoded::NoMemory;
        return;
    }
    opj_stream_set_user_data(stream.get(), &src, nullptr);
    opj_stream_set_user_data_length(stream.get(), static_cast<OPJ_UINT64>(code.size));
    opj_stream_set_read_function(stream.get(), source_read);
    opj_stream_set_skip_function(stream.get(), source_skip);
    opj_stream_set_seek_function(stream.get(), source_seek);
    opj_set_error_handler(codec.get(), codec_message, &d.notes);
    opj_set_warning_handler(codec.get(), codec_message, &d.notes);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params)) return;
    // Threads are a speed-up only: a codec without them decodes alone.
    if (threads > 1 && opj_has_thread_support()) {
        const GRIB2_signals_blocked blocked;
        opj_codec_set_threads(codec.get(), std::min(threads, kMaxCodecThreads));
    }
    opj_image_t *raw = nullptr;
    const bool header = opj_read_header(stream.get(), codec.get(), &raw);
    d.image.reset(raw);
    if (!header || !d.image) return;
    if (static_cast<double>(d.image->x1 - d.image->x0) * (d.image->y1 - d.image->y0) > area) {
        d.status = GRIB2_decoded::TooLarge;
        return;
    }
    if (!opj_decode(codec.get(), stream.get(), d.image.get()) || !opj_end_decompress(codec.get(), stream.get()) ||
        d.image->numcomps < 1 || !d.image->comps[0].data || src.failed)
        return;
    if (hashed) {
        if (!src.hash_to(code.size)) return;
        d.hash = src.hash;
    }
    d.status = GRIB2_decoded::Ok;
}

// The decoded elements in row order, scaled as they are taken.
class Elements : public GRIB2_values {
public:
    Elements(const OPJ_INT32 *e, long n) : e_(e), n_(n) {}
    void take(float *out, long m) override
    {
        const GRIB2_packing &p = GRIB2_pack();
        const double sfac = p.sfac, ref = p.ref, dscale = p.dscale;
        long i = 0;
        for (; i < m && pos_ < n_; ++i, ++pos_) out[i] = static_cast<float>((static_cast<double>(e_[pos_]) * sfac + ref) * dscale);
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
        for (int i = 0; i < n; ++i) dst[i] = static_cast<float>((static_cast<double>(src[i]) * p.sfac + p.ref) * p.dscale);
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
        std::fill(out, out + m, static_cast<float>(p.ref * p.dscale));
    }
};

}  // namespace

GRIB2_signals_blocked::GRIB2_signals_blocked()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old_);
}

GRIB2_signals_blocked::~GRIB2_signals_blocked() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

long GRIB2_image_bytes(const opj_image_t *image)
{
    long n = 0;
    for (OPJ_UINT32 i = 0; image && i < image->numcomps; ++i)
        if (image->comps[i].data)
            n += static_cast<long>(image->comps[i].w) * static_cast<long>(image->comps[i].h) *
                 static_cast<long>(sizeof(OPJ_INT32));
    return n;
}

GRIB2_decoded GRIB2_j2k_decode(const GRIB2_code &code, double area, int threads, bool hashed) noexcept
{
    GRIB2_decoded d;
    try {
        decode_into(d, code, area, threads, hashed);
    } catch (const std::bad_alloc &) {
        d.status = GRIB2_decoded::NoMemory;
    } catch (...) {
        d.status = GRIB2_decoded::Failed;
    }
    if (d.status != GRIB2_decoded::Ok && d.status != GRIB2_decoded::TooLarge) d.image.reset();
    return d;
}

bool GRIB2_code_hash(const GRIB2_code &code, unsigned long long *hash)
{
    Source src;
    src.code = code;
    if (!src.hash_to(code.size)) return false;
    *hash = src.hash;
    return true;
}


namespace {

// GRIB2_jpeg without its guard against failed allocations.
int unpack(FILE *f, long nbytes, float *g, int nx, int ny)
{
    const GRIB2_packing &p = GRIB2_pack();
    // An encoder writes no code stream for a field of one value.
    if (p.bpval == 0 && nbytes <= 0) {
        Constant c;
        GRIB2_bitmap_rows rows(c);
        GRIB2_place(g, nx, ny, rows);
        return 1;
    }
    std::fill(g, g + static_cast<size_t>(nx) * static_cast<size_t>(ny), GRIB_MISSING);
    nbytes = std::max(nbytes, 0L);
    const long start = std::ftell(f);
    const int fd = fileno(f);
    struct stat info {};
    const double points = static_cast<double>(nx) * ny;
    GRIB2_decoded d;
    if (start >= 0 && fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // A file: the codec reads the stream from it, chunk by chunk.
        if (nbytes > static_cast<long>(info.st_size) - start) {
            MESS_print(kError, "GRIB_DS: Data section truncated\n");
            return 0;
        }
        std::fseek(f, start + nbytes, SEEK_SET);
        d = GRIB2_ahead_take(f, GRIB2_code{fd, start, nbytes, nullptr}, points, max_area(points));
    } else {
        // A stream that cannot seek is read into memory first.
        std::vector<unsigned char> buf;
        try {
            buf.resize(static_cast<size_t>(nbytes));
        } catch (const std::bad_alloc &) {
            MESS_print(kError, "GRIB_DS: Unable to allocate %d octets\n", static_cast<int>(nbytes));
            return 0;
        }
        if (std::fread(buf.data(), 1, buf.size(), f) != buf.size()) {
            MESS_print(kError, "GRIB_DS: Data section truncated\n");
            return 0;
        }
        d = GRIB2_j2k_decode(GRIB2_code{-1, 0, nbytes, buf.data()}, max_area(points), GRIB2_codec_threads(points),
                             false);
    }
    if (d.ahead) MESS_print(kTrace, "JPEG 2000 field decoded ahead\n");
    for (const std::string &note : d.notes) MESS_print(kCodecTrace, "OpenJPEG: %s", note.c_str());
    if (d.status == GRIB2_decoded::NoMemory) {
        MESS_print(kError, "GRIB_DS: Unable to allocate memory for a JPEG 2000 field of %d x %d\n", nx, ny);
        return 0;
    }
    if (d.status == GRIB2_decoded::TooLarge) {
        MESS_print(kError, "GRIB_DS: Image larger than its grid: %u x %u\n", d.image->x1 - d.image->x0,
                   d.image->y1 - d.image->y0);
        return 0;
    }
    if (d.status != GRIB2_decoded::Ok) {
        MESS_print(kError, "jpc_decode error\n");
        return 0;
    }
    const GRIB2_image image = std::move(d.image);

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

}  // namespace

// No exception leaves here for the C callers above: a failed allocation is
// a refused field.
int GRIB2_jpeg(FILE *f, long nbytes, float *g, int nx, int ny)
{
    try {
        return unpack(f, nbytes, g, nx, ny);
    } catch (const std::bad_alloc &) {
        MESS_print(kError, "GRIB_DS: Unable to allocate memory for a JPEG 2000 field of %d x %d\n", nx, ny);
        return 0;
    }
}
