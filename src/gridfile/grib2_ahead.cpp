// The read-ahead of JPEG 2000 fields: while a reader takes the fields of a
// GRIB file one after another, the code streams of the next fields are
// decoded on worker threads of that file.
//
// The fields of a file are independent, and a small field is decoded
// faster alone than with the codec's own threads, so whole fields are
// shared out.  A file's read-ahead begins at the second JPEG 2000 field the
// reader takes in file order (a reader after one field starts no work it
// does not use), keeps at most two fields a worker ahead, and ends with the
// file: closing it joins the workers and frees the window.  The workers
// read the streams from the file themselves, in fixed-size chunks; all the
// windows together hold at most GRIB2_AHEAD_BUDGET octets of images.  An
// image is handed over only for the same octets at the same place in the
// same file; anything else is decoded as it comes.
//
// The next fields are found by a walk over the edition 2 sections after
// the stream just taken (WMO Manual on Codes, FM 92 GRIB edition 2), with
// the section test of the reader (GRIB2_check_head) and its message length.
#include "gridfile/grib2_ahead.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "zevgrd.h"
#include "gridfile/grib2_drs.h"
#include "gridfile/grib_intern.h"

namespace {

// Workers of one file, at most, and fields decoded ahead a worker.
constexpr int kMaxWorkers = 4;
constexpr int kJobsPerWorker = 2;
// Fields read ahead: fewer points than this (larger ones are decoded with
// the codec's own threads) and streams of at most this many octets (a
// longer stream of such a field is padding, which a worker would only
// read through).
constexpr double kAheadPoints = 1 << 19;
constexpr long kAheadStream = 1L << 20;

// ---- The walk (octets from 1, as in the published templates) ----
constexpr int kIndicator = 16;        // edition 2 indicator section
constexpr int kIndEdition = 8;
constexpr long kSearch = 4096;        // octets searched for the next product
constexpr int kMaxSections = 512;     // sections passed in one walk
constexpr int kGdsPoints = 7;         // section 3: number of data points, 32 bits
constexpr int kGdsLength = 10;
constexpr int kDrsTemplate = 10;      // section 5: template number, 16 bits
constexpr int kDrsLength = 11;
constexpr unsigned kNoTemplate = 0xFFFFFFFFu;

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

// A JPEG 2000 code stream the walk found.
struct Found {
    long offset;
    long size;
    double points;
    bool ahead;  // small enough to decode ahead
};

// The JPEG 2000 code streams (at most `want`) of the fields after offset
// `from`, which lies inside a message that ends at `msg_end` (-1 unknown)
// and whose current grid and packing are `points` and `templ`, and in the
// messages after it.  Stops at anything the reader would not take as a
// section or a product: the reader then meets it and says so.
std::vector<Found> streams_after(int fd, long from, long msg_end, long file_size, double points, unsigned templ,
                                 size_t want)
{
    std::vector<Found> found;
    long pos = from, end = msg_end;
    bool in_message = true;
    for (int n = 0; n < kMaxSections && found.size() < want; ++n) {
        if (!in_message) {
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
            if (ind[kIndEdition - 1] != 2) break;
            pos = at + kIndicator;
            end = GRIB2_message_end(ind, pos);
            in_message = true;
            // A message's fields use its own grid and packing.
            points = 0;
            templ = kNoTemplate;
            continue;
        }
        unsigned char head[std::max(kGdsLength, kDrsLength)];
        if (file_size - pos < 4 || !read_at(fd, pos, head, 4)) break;
        if (GRIB2_is_end(head)) {
            pos += 4;
            in_message = false;
            continue;
        }
        if (file_size - pos < GRIB2_HEADER || !read_at(fd, pos, head, GRIB2_HEADER)) break;
        if (GRIB2_check_head(head, pos + GRIB2_HEADER, end) != GRIB2_head::Section) break;
        const long len = static_cast<long>(GRIB_be32(head));
        const int sect = head[4];
        if (len > file_size - pos) break;
        if (sect == 3) {
            points = len >= kGdsLength && read_at(fd, pos, head, kGdsLength)
                         ? static_cast<double>(GRIB_be32(head + kGdsPoints - 1))
                         : 0;
        } else if (sect == 5) {
            templ = len >= kDrsLength && read_at(fd, pos, head, kDrsLength) ? GRIB_be16(head + kDrsTemplate - 1)
                                                                            : kNoTemplate;
        } else if (sect == 7 && (templ == 40 || templ == 40000) && len > GRIB2_HEADER && points > 0) {
            const long size = len - GRIB2_HEADER;
            found.push_back({pos + GRIB2_HEADER, size, points, points < kAheadPoints && size <= kAheadStream});
        }
        pos += len;
    }
    return found;
}

// ---- The octets all windows hold ----

std::atomic<long> held{0};

bool reserve(long n)
{
    long cur = held.load();
    do {
        if (n > GRIB2_AHEAD_BUDGET - cur) return false;
    } while (!held.compare_exchange_weak(cur, cur + n));
    return true;
}

void release(long n) { held -= n; }

// ---- One file's read-ahead ----

// One code stream to decode ahead.
struct Job {
    long offset = 0;
    long size = 0;
    double points = 0;
    long reserved = 0;      // octets of the budget it holds
    bool in_window = true;
    bool started = false;
    bool done = false;
    GRIB2_decoded result;
};
using JobPtr = std::shared_ptr<Job>;

class ReadAhead {
public:
    // Reads through its own descriptor of the file (`fd` duplicated).
    explicit ReadAhead(int fd) : fd_(fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}
    ~ReadAhead()
    {
        stop();
        for (const JobPtr &j : window_) leave(j);
        if (fd_ >= 0) close(fd_);
    }
    ReadAhead(const ReadAhead &) = delete;
    ReadAhead &operator=(const ReadAhead &) = delete;

    bool usable() const { return fd_ >= 0; }

    // The job of the stream at `offset`, out of the window: done (decoded
    // by a worker), or null when none has it (a job no worker took is
    // dropped: the reader decodes its stream).  `in_order` tells whether
    // the stream is the one after the last taken.
    JobPtr claim(long offset, bool *in_order)
    {
        std::unique_lock lock(m_);
        JobPtr mine;
        for (const JobPtr &j : window_)
            if (j->offset == offset) mine = j;
        *in_order = mine || offset == next_;
        if (!mine) return nullptr;
        window_.erase(std::find(window_.begin(), window_.end(), mine));
        if (mine->started) ready_.wait(lock, [&] { return mine->done; });
        const bool decoded = mine->started;
        leave(mine);
        return decoded ? mine : nullptr;
    }

    // The window after a stream was taken: the next streams `next` (the
    // walk's, in file order), those of them it holds kept, new ones within
    // the budget added, and `workers` workers to decode them.
    void refill(const std::vector<Found> &next, int workers)
    {
        std::vector<JobPtr> window, fresh;
        window.reserve(next.size());
        fresh.reserve(next.size());
        for (const Found &s : next) {
            if (!s.ahead) break;
            JobPtr job;
            for (const JobPtr &j : window_)
                if (j->offset == s.offset && j->size == s.size) job = j;
            if (!job) {
                // The decoded image: four octets a point.
                const long cost = static_cast<long>(s.points) * static_cast<long>(sizeof(OPJ_INT32));
                if (!reserve(cost)) break;
                try {
                    job = std::make_shared<Job>();
                } catch (...) {
                    release(cost);
                    break;
                }
                job->offset = s.offset;
                job->size = s.size;
                job->points = s.points;
                job->reserved = cost;
                fresh.push_back(job);
            }
            window.push_back(job);
        }
        std::lock_guard lock(m_);
        next_ = next.empty() ? -1 : next.front().offset;
        for (const JobPtr &j : window_)
            if (std::find(window.begin(), window.end(), j) == window.end()) leave(j);
        window_ = std::move(window);
        // A job that cannot be queued stays in the window undecoded: the
        // reader decodes its stream.
        try {
            for (const JobPtr &j : fresh) queue_.push_back(j);
        } catch (...) {
        }
        // A worker that cannot be started leaves its jobs to the reader.
        try {
            const GRIB2_signals_blocked blocked;
            while (!queue_.empty() && static_cast<int>(threads_.size()) < workers)
                threads_.emplace_back([this] { run(); });
        } catch (...) {
        }
        work_.notify_all();
    }

    // Waits until the workers have decoded every job of the window (at
    // once when there are none to do it).
    void settle()
    {
        std::unique_lock lock(m_);
        ready_.wait(lock, [&] { return threads_.empty() || (queue_.empty() && busy_ == 0); });
    }

    // Only where the next stream begins: the reader left the order.
    void forget(long next)
    {
        std::lock_guard lock(m_);
        next_ = next;
        for (const JobPtr &j : window_) leave(j);
        window_.clear();
    }

    // Joins the workers once they have finished the jobs they decode; the
    // jobs no worker took stay in the queue for workers started later.
    void stop()
    {
        {
            std::lock_guard lock(m_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread &t : threads_) t.join();
        threads_.clear();
        std::lock_guard lock(m_);
        stopping_ = false;
    }

private:
    // A job leaves the window (m_ held): a job no worker took is not
    // decoded, and its octets go back to the budget; a worker that still
    // decodes one gives them back when it is done.
    void leave(const JobPtr &j)
    {
        j->in_window = false;
        if (!j->started) queue_.erase(std::remove(queue_.begin(), queue_.end(), j), queue_.end());
        if (!j->started || j->done) {
            release(j->reserved);
            j->reserved = 0;
        }
    }

    void run() noexcept
    {
        try {
            std::unique_lock lock(m_);
            for (;;) {
                work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (stopping_) return;
                JobPtr job = queue_.front();
                queue_.pop_front();
                job->started = true;
                ++busy_;
                lock.unlock();
                GRIB2_decoded d = GRIB2_j2k_decode(GRIB2_code{fd_, job->offset, job->size, nullptr},
                                                   4.0 * job->points + 4096.0, 1, true);
                lock.lock();
                finish(*job, std::move(d));
                --busy_;
                ready_.notify_all();
            }
        } catch (...) {
        }
    }

    // A worker's result (m_ held): the job's share of the budget becomes
    // what its image holds; an image the budget cannot hold is dropped (the
    // reader decodes the stream again).
    void finish(Job &job, GRIB2_decoded d)
    {
        job.done = true;
        if (!job.in_window) {
            release(job.reserved);
            job.reserved = 0;
            return;
        }
        const long bytes = d.status == GRIB2_decoded::Ok ? GRIB2_image_bytes(d.image.get()) : 0;
        if (bytes > job.reserved && !reserve(bytes - job.reserved)) {
            d.status = GRIB2_decoded::Failed;
            d.image.reset();
            release(job.reserved);
            job.reserved = 0;
        } else {
            release(job.reserved - bytes);
            job.reserved = bytes;
        }
        job.result = std::move(d);
    }

    int fd_;
    std::mutex m_;
    std::condition_variable work_;   // a job waits, or the workers stop
    std::condition_variable ready_;  // a job is done
    std::deque<JobPtr> queue_;       // jobs no worker has taken
    std::vector<JobPtr> window_;     // the jobs of the streams after the last taken
    std::vector<std::thread> threads_;
    int busy_ = 0;                   // jobs being decoded
    bool stopping_ = false;
    long next_ = -1;                 // where the stream after the last taken begins
};

// ---- The read-aheads of the open files ----

struct Module {
    std::mutex m;  // the table, against a fork or the end of the program
    std::map<FILE *, std::unique_ptr<ReadAhead>> files;
    std::atomic<int> forced{0};
};

// Stops every file's workers: at the end of the program, and before a fork
// (a child has none of its parent's threads; parent and child each start
// theirs again with their next field).
void stop_all(Module &md)
{
    for (auto &[f, ahead] : md.files) ahead->stop();
}

// The module is made at its first use and never destroyed, so that a file
// closed while the program ends finds it; the end of the program joins its
// workers (atexit: before the objects made earlier are destroyed) and
// frees the windows.
Module &mod()
{
    static Module &md = *std::make_unique<Module>().release();
    static const bool hooks = [] {
        pthread_atfork(
            [] {
                mod().m.lock();
                stop_all(mod());
            },
            [] { mod().m.unlock(); }, [] { mod().m.unlock(); });
        std::atexit([] {
            std::lock_guard lock(mod().m);
            mod().files.clear();
        });
        return true;
    }();
    static_cast<void>(hooks);
    return md;
}

int processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(CPU_COUNT(&set), 1);
}

// Workers of a file's read-ahead: none on one processor.
int workers(const Module &md)
{
    if (md.forced > 0) return md.forced;
    static const int n = processors();
    return n > 1 ? std::min(n, kMaxWorkers) : 0;
}

// The read-ahead bookkeeping of one stream taken: the job that decoded it,
// if any, and the window for the streams after it.
JobPtr look_ahead(FILE *f, const GRIB2_code &code, double points)
{
    Module &md = mod();
    const int n = workers(md);
    std::lock_guard lock(md.m);
    auto it = md.files.find(f);
    ReadAhead *ahead = it == md.files.end() ? nullptr : it->second.get();
    if (!ahead && n == 0) return nullptr;
    bool in_order = false;
    JobPtr mine = ahead ? ahead->claim(code.offset, &in_order) : nullptr;

    struct stat info {};
    if (fstat(code.fd, &info) != 0) return mine;
    const long file_size = static_cast<long>(info.st_size);
    const size_t want = ahead && in_order && n > 0 ? static_cast<size_t>(kJobsPerWorker * n) : 1;
    const std::vector<Found> next =
        streams_after(code.fd, code.offset + code.size, GRIB2_st().msg_end, file_size, points,
                      static_cast<unsigned>(GRIB2_pack().drs_temp), want);
    if (!ahead) {
        // The file's first JPEG 2000 field: only where the next one begins.
        auto made = std::make_unique<ReadAhead>(code.fd);
        if (!made->usable()) return mine;
        ahead = md.files.emplace(f, std::move(made)).first->second.get();
    }
    if (in_order && n > 0) ahead->refill(next, n);
    else ahead->forget(next.empty() ? -1 : next.front().offset);
    return mine;
}

}  // namespace

GRIB2_decoded GRIB2_ahead_take(FILE *f, const GRIB2_code &code, double points, double area) noexcept
{
    JobPtr mine;
    try {
        mine = look_ahead(f, code, points);
    } catch (...) {
        // No read-ahead this time: the stream is decoded here.
    }
    if (mine) {
        GRIB2_decoded &d = mine->result;
        unsigned long long now = 0;
        if (d.status == GRIB2_decoded::Ok && mine->size == code.size &&
            static_cast<double>(d.image->x1 - d.image->x0) * (d.image->y1 - d.image->y0) <= area &&
            GRIB2_code_hash(code, &now) && now == d.hash) {
            d.ahead = true;
            return std::move(d);
        }
    }
    return GRIB2_j2k_decode(code, area, GRIB2_codec_threads(points), false);
}

int GRIB2_codec_threads(double points)
{
    static const int n = processors();
    return points >= kAheadPoints ? std::min(n, kMaxWorkers) : 1;
}

void GRIB2_ahead_close(FILE *f) noexcept
{
    Module &md = mod();
    std::unique_ptr<ReadAhead> gone;
    {
        std::lock_guard lock(md.m);
        auto it = md.files.find(f);
        if (it == md.files.end()) return;
        gone = std::move(it->second);
        md.files.erase(it);
    }
}

void GRIB2_ahead_force_workers(int n) { mod().forced = std::clamp(n, 0, kMaxWorkers); }

long GRIB2_ahead_held() { return held.load(); }

void GRIB2_ahead_settle()
{
    Module &md = mod();
    std::lock_guard lock(md.m);
    for (auto &[f, ahead] : md.files) ahead->settle();
}
