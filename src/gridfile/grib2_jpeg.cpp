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
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <openjpeg.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Worker threads of the decoder for a field of `points` grid points: one a
// processor the process may run on (so `taskset` gives the single-thread
// figure), for large fields only.  The codec makes its threads anew for
// every field; for fields of some ten thousand points that costs more than
// the threads gain, and a field's code blocks are too few to share.  Small
// fields are shared out whole instead: see the read-ahead below.
constexpr double kThreadedPoints = 1 << 19;

int processors()
{
    static const int cpus = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
        return std::clamp(CPU_COUNT(&set), 1, 64);
    }();
    return cpus;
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
using Image = std::unique_ptr<opj_image_t, ImageFree>;

// A code stream decoded, or why not.  The codec's own messages are kept
// and printed by the reader that takes the image, so that a stream decoded
// on a worker thread prints nothing there.
struct Decoded {
    enum Status { Ok, TooLarge, Failed } status = Failed;
    Image image;
    std::vector<std::string> notes;
};

void codec_message(const char *msg, void *user)
{
    auto *notes = static_cast<std::vector<std::string> *>(user);
    if (notes->size() < 64) notes->emplace_back(msg);
}

// Decodes one code stream with `threads` codec threads.  An image of more
// than `max_area` points is not decoded: it would only be cut to the grid,
// after the codec had made room for all of it.
Decoded decode_stream(const unsigned char *data, size_t size, double max_area, int threads)
{
    Decoded d;
    Memory mem{data, size, 0};
    std::unique_ptr<opj_stream_t, StreamFree> stream(opj_stream_create(size ? size : 1, OPJ_TRUE));
    std::unique_ptr<opj_codec_t, CodecFree> codec(opj_create_decompress(OPJ_CODEC_J2K));
    if (!stream || !codec) return d;
    opj_stream_set_user_data(stream.get(), &mem, nullptr);
    opj_stream_set_user_data_length(stream.get(), size);
    opj_stream_set_read_function(stream.get(), mem_read);
    opj_stream_set_skip_function(stream.get(), mem_skip);
    opj_stream_set_seek_function(stream.get(), mem_seek);
    opj_set_error_handler(codec.get(), codec_message, &d.notes);
    opj_set_warning_handler(codec.get(), codec_message, &d.notes);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params)) return d;
    // Threads are a speed-up only: a codec without them decodes alone.
    if (threads > 1 && opj_has_thread_support()) opj_codec_set_threads(codec.get(), threads);
    opj_image_t *raw = nullptr;
    const bool header = opj_read_header(stream.get(), codec.get(), &raw);
    d.image.reset(raw);
    if (!header || !d.image) return d;
    if (static_cast<double>(d.image->x1 - d.image->x0) * (d.image->y1 - d.image->y0) > max_area) {
        d.status = Decoded::TooLarge;
        return d;
    }
    if (opj_decode(codec.get(), stream.get(), d.image.get()) && opj_end_decompress(codec.get(), stream.get()) &&
        d.image->numcomps >= 1 && d.image->comps[0].data)
        d.status = Decoded::Ok;
    return d;
}

double max_area(double points) { return kImageSlack * points + 4096.0; }

// ---- Read-ahead ----
//
// The fields of a file are independent, and a small field is decoded
// faster alone than with the codec's threads: when a reader takes the
// JPEG 2000 fields of a file one after another, the code streams of the
// next fields are read from the file and decoded on worker threads (one a
// processor) while the reader goes on.  It begins at the second field
// taken in file order, so that a reader after one field starts no work it
// does not use, and it keeps at most two streams a worker ahead.  An
// image is handed over only for the same bytes at the same place in the
// same file; anything else is decoded as it comes.

// Octets of the parts of edition 2 products the read-ahead looks at.
constexpr int kSectHead = 5;       // section length (4) and number (1)
constexpr int kIndicator = 16;     // indicator section of edition 2
constexpr long kSearch = 4096;     // octets searched for the next product
constexpr int kMaxSections = 512;  // sections passed in one look ahead
constexpr long kMaxAheadBytes = 16L << 20;
// Grid points of all the fields ahead: their images take four octets a
// point, so this holds the memory of the window to some 16 MB.
constexpr double kWindowPoints = 1 << 22;

struct Place {
    dev_t dev = 0;
    ino_t ino = 0;
    long offset = -1;
    bool operator==(const Place &) const = default;
};

// One code stream to decode ahead.
struct Job {
    Place at;
    std::vector<unsigned char> bytes;
    double points = 0;
    bool started = false;
    bool done = false;
    Decoded result;
};
using JobPtr = std::shared_ptr<Job>;

struct Ahead {
    std::mutex m;
    std::condition_variable work;   // a job waits
    std::condition_variable ready;  // a job is done
    std::deque<JobPtr> queue;       // jobs no worker has taken
    std::vector<JobPtr> window;     // the jobs of the streams after the last taken
    int workers = 0;
    int running = 0;                // jobs being decoded
    Place next;                     // where the stream after the last taken begins
};

// The workers wait for jobs until the process ends and are never joined,
// so the state they use is made once and deliberately never destroyed.  A
// fork waits until no worker decodes (none is then inside the allocator or
// the codec), and the child, which has none of the workers, drops the jobs
// and starts its own.
Ahead &ahead()
{
    static Ahead &a = *std::make_unique<Ahead>().release();
    static const bool forks = [] {
        pthread_atfork(
            [] {
                std::unique_lock lock(a.m);
                a.ready.wait(lock, [] { return a.running == 0; });
                lock.release();
            },
            [] { a.m.unlock(); },
            [] {
                a.m.unlock();
                // The parent's workers are waiters of these in the copy: a
                // notify would wait for them for ever.  They are made anew
                // over the old (whose destruction would wait as well).
                std::construct_at(&a.work);
                std::construct_at(&a.ready);
                a.queue.clear();
                a.window.clear();
                a.workers = 0;
                a.next = Place{};
            });
        return true;
    }();
    static_cast<void>(forks);
    return a;
}

void worker()
{
    Ahead &a = ahead();
    std::unique_lock lock(a.m);
    for (;;) {
        a.work.wait(lock, [&] { return !a.queue.empty(); });
        JobPtr job = a.queue.front();
        a.queue.pop_front();
        job->started = true;
        ++a.running;
        lock.unlock();
        Decoded d = decode_stream(job->bytes.data(), job->bytes.size(), max_area(job->points), 1);
        lock.lock();
        job->result = std::move(d);
        job->done = true;
        --a.running;
        a.ready.notify_all();
    }
}

bool read_at(int fd, long offset, unsigned char *buf, size_t n)
{
    size_t got = 0;
    while (got < n) {
        const ssize_t r = pread(fd, buf + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

struct Stream {
    long offset;
    long size;
    double points;
};

// The JPEG 2000 code streams (at most `want`) of the fields after the
// section that ends at `from`, within the same product or the products
// that follow it.  Stops at the first thing that is not a well-formed
// edition 2 section or product.
std::vector<Stream> streams_after(int fd, long from, long file_size, size_t want)
{
    std::vector<Stream> found;
    long pos = from;
    bool in_product = true;
    double points = 0;
    unsigned long templ = 0;
    for (int n = 0; n < kMaxSections && found.size() < want; ++n) {
        if (!in_product) {
            // The next product, past a bulletin's trailer and heading.
            const long span = std::min(kSearch, file_size - pos);
            if (span < kIndicator) break;
            unsigned char buf[kSearch];
            if (!read_at(fd, pos, buf, static_cast<size_t>(span))) break;
            static const unsigned char kGrib[] = {'G', 'R', 'I', 'B'};
            const unsigned char *it = std::search(buf, buf + span, std::begin(kGrib), std::end(kGrib));
            const long at = pos + (it - buf);
            unsigned char ind[kIndicator];
            if (it == buf + span || at + kIndicator > file_size || !read_at(fd, at, ind, sizeof ind)) break;
            if (ind[7] != 2) break;
            pos = at + kIndicator;
            in_product = true;
            points = 0;
            continue;
        }
        unsigned char head[11];
        if (pos + 4 > file_size || !read_at(fd, pos, head, 4)) break;
        if (std::memcmp(head, "7777", 4) == 0) {
            pos += 4;
            in_product = false;
            continue;
        }
        if (pos + kSectHead > file_size || !read_at(fd, pos, head, kSectHead)) break;
        const long len = static_cast<long>(GRIB_be32(head));
        const int sect = head[4];
        if (len < kSectHead || sect < 1 || sect > 7 || len > file_size - pos) break;
        if (sect == 3 || sect == 5) {
            if (len < 11 || !read_at(fd, pos, head, 11)) break;
            if (sect == 3) points = static_cast<double>(GRIB_be32(head + 6));
            else templ = GRIB_be16(head + 9);
        } else if (sect == 7 && (templ == 40 || templ == 40000) && len > kSectHead && points > 0 &&
                   points < kThreadedPoints && len - kSectHead <= kMaxAheadBytes) {
            found.push_back({pos + kSectHead, len - kSectHead, points});
        }
        pos += len;
    }
    return found;
}

// The image of the code stream `bytes` at `at`, from the read-ahead if it
// decoded it; else decoded here.  Looks ahead from the stream's end.
Decoded take(const Place &at, const std::vector<unsigned char> &bytes, int fd, long file_size, double points)
{
    Ahead &a = ahead();
    const int cpus = processors();
    JobPtr mine;
    bool sequential = false;
    {
        std::unique_lock lock(a.m);
        for (const JobPtr &j : a.window)
            if (j->at == at) mine = j;
        sequential = mine || (at.offset >= 0 && at == a.next);
        if (mine && !mine->started) {
            // No worker has it yet: it is decoded here.
            a.queue.erase(std::remove(a.queue.begin(), a.queue.end(), mine), a.queue.end());
            mine.reset();
        } else if (mine) {
            a.ready.wait(lock, [&] { return mine->done; });
        }
    }
    Decoded d;
    if (mine && mine->bytes == bytes && mine->result.status == Decoded::Ok &&
        static_cast<double>(mine->result.image->x1 - mine->result.image->x0) *
                (mine->result.image->y1 - mine->result.image->y0) <=
            max_area(points)) {
        d = std::move(mine->result);
        MESS_print(kTrace, "JPEG 2000 field decoded ahead\n");
    }

    // The streams after this one: the next place to expect, and the jobs
    // of the window.
    std::vector<Stream> next;
    const size_t span = cpus > 1 ? static_cast<size_t>(2 * cpus) : 1;
    if (at.offset >= 0 && fd >= 0)
        next = streams_after(fd, at.offset + static_cast<long>(bytes.size()), file_size, span);
    // The window's jobs: those it has kept, and new ones read from the file
    // here, before the lock, so that no worker waits for the reading.  Only
    // the reader changes the window.
    std::vector<JobPtr> window, fresh;
    if (sequential && cpus > 1) {
        double held = 0;
        for (const Stream &s : next) {
            held += s.points;
            if (held > kWindowPoints) break;
            const Place p{at.dev, at.ino, s.offset};
            JobPtr job;
            for (const JobPtr &j : a.window)
                if (j->at == p && j->bytes.size() == static_cast<size_t>(s.size)) job = j;
            if (!job) {
                job = std::make_shared<Job>();
                job->at = p;
                job->points = s.points;
                job->bytes.resize(static_cast<size_t>(s.size));
                if (!read_at(fd, s.offset, job->bytes.data(), job->bytes.size())) break;
                fresh.push_back(job);
            }
            window.push_back(job);
        }
    }
    {
        std::lock_guard lock(a.m);
        a.next = next.empty() ? Place{} : Place{at.dev, at.ino, next.front().offset};
        a.queue.insert(a.queue.end(), fresh.begin(), fresh.end());
        // Jobs that left the window are not decoded if no worker has them.
        for (const JobPtr &j : a.window)
            if (std::find(window.begin(), window.end(), j) == window.end() && !j->started)
                a.queue.erase(std::remove(a.queue.begin(), a.queue.end(), j), a.queue.end());
        a.window = std::move(window);
        // A worker that cannot be started leaves its jobs to the reader.
        try {
            for (; !a.queue.empty() && a.workers < cpus; ++a.workers) std::thread(worker).detach();
        } catch (const std::system_error &) {
        }
    }
    a.work.notify_all();

    if (d.status != Decoded::Ok)
        d = decode_stream(bytes.data(), bytes.size(), max_area(points), points >= kThreadedPoints ? cpus : 1);
    return d;
}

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
    const long start = std::ftell(f);
    const size_t got = std::fread(buf.data(), 1, buf.size(), f);
    std::fill(g, g + static_cast<size_t>(nx) * static_cast<size_t>(ny), GRIB_MISSING);
    if (got != buf.size()) {
        MESS_print(kError, "GRIB_DS: Data section truncated\n");
        return 0;
    }

    // Where the stream lies, so that the read-ahead knows it.
    Place at;
    long file_size = 0;
    const int fd = fileno(f);
    struct stat info {};
    if (start >= 0 && fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        at = Place{info.st_dev, info.st_ino, start};
        file_size = static_cast<long>(info.st_size);
    }
    const double points = static_cast<double>(nx) * ny;
    Decoded d = take(at, buf, at.offset >= 0 ? fd : -1, file_size, points);
    for (const std::string &note : d.notes) MESS_print(kCodecTrace, "OpenJPEG: %s", note.c_str());
    if (d.status == Decoded::TooLarge) {
        MESS_print(kError, "GRIB_DS: Image larger than its grid: %u x %u\n", d.image->x1 - d.image->x0,
                   d.image->y1 - d.image->y0);
        return 0;
    }
    if (d.status != Decoded::Ok) {
        MESS_print(kError, "jpc_decode error\n");
        return 0;
    }
    const Image image = std::move(d.image);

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
