// The read-ahead of JPEG 2000 fields: while a reader takes the fields of a
// GRIB file one after another, the code streams of the next fields are
// decoded on the worker threads of one pool that all open files share.
//
// The fields of a file are independent, and a small field is decoded
// faster alone than with the codec's own threads, so whole fields are
// shared out.  A file's read-ahead begins at the second JPEG 2000 field the
// reader takes in file order (a reader after one field starts no work it
// does not use) and keeps at most two fields a worker ahead (a lone worker
// takes the farthest first while the reader decodes the nearest); closing
// the file drops its window, and closing the last file that has one ends
// the pool.  The pool has at most min(processors - 1, 4) workers (the
// reader keeps a processor of its own; none on one processor), started
// when there is a field to give them.  An ended pool's workers leave by
// themselves (one decoding a field finishes it first) and are joined by the
// next start of the pool, before a fork and at the end of the program: the
// reader does not wait for them at close.
// GRIB2_ahead_end joins them at once, frees every window and disarms the
// fork and exit hooks for a program or library that wants none left.
//
// The reader never waits for a worker's decode: a field whose decode a
// worker has not finished when the reader reaches it is decoded by the
// reader, and the worker's image is dropped.  A worker would only be faster if the
// scheduler ran it, which on a busy machine it may not.
//
// The workers read the streams from the file themselves (their own
// descriptor of it), in fixed-size chunks; all the windows together hold at
// most GRIB2_AHEAD_BUDGET octets of images.  An image is handed over only
// for the same octets at the same place in the same file; anything else is
// decoded as it comes.  "GRIBAHEAD" set to 0 (or "no", "off") turns the
// read-ahead off.
//
// The next fields are found by a walk over the edition 2 sections after
// the stream just taken (WMO Manual on Codes, FM 92 GRIB edition 2), with
// the section test of the reader (GRIB2_check_head) and its message length.
#include "gridfile/grib2_ahead.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "zevgrd.h"
#include "gridfile/grib2_drs.h"
#include "gridfile/grd_io.h"
#include "gridfile/grib_intern.h"

namespace {

// Workers of the process, at most (and codec threads of a large field).
constexpr int kMaxWorkers = 4;
// Fields read ahead: fewer points than this (larger ones are decoded with
// the codec's own threads).
constexpr double kAheadPoints = 1 << 19;

}  // namespace

// The read-ahead uses calls of Linux (joining a thread without waiting,
// the scheduling of one thread, the processors the process may run on);
// elsewhere the reader decodes every field itself.
#if defined(__linux__)

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Fields a file keeps decoded ahead for each worker.
constexpr int kJobsPerWorker = 2;
// The reader's tries of the module lock before it yields, and how long it
// goes on trying (a field of the wave file takes some milliseconds).
constexpr int kReaderSpins = 100;
constexpr std::chrono::microseconds kReaderWait{200};
// Streams of at most this many octets are read ahead (a longer stream of
// a field read ahead is padding, which a worker would only read through).
// Niceness of a worker: the reader's share of a busy processor goes first
// to the reader.
constexpr int kWorkerNice = 10;
constexpr long kAheadStream = 1L << 20;

// ---- The walk (octets from 1, as in the published templates) ----
constexpr int kIndicator = 16;        // edition 2 indicator section
constexpr int kIndEdition = 8;
constexpr long kSearch = 4096;        // octets searched for the next product
constexpr int kMaxSections = 512;     // sections passed in one walk
constexpr long kNoTemplate = -1;

bool read_at(int fd, long offset, unsigned char *buf, size_t n)
{
    return GRD_read_at(fd, static_cast<off_t>(offset), buf, n) == n;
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
std::vector<Found> streams_after(int fd, long from, long msg_end, long file_size, double points, long templ,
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
        unsigned char head[std::max(GRIB2_GDS_POINTS_END, GRIB2_DRS_TEMPLATE_END)];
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
            const long n = std::min<long>(len, GRIB2_GDS_POINTS_END);
            points = read_at(fd, pos, head, static_cast<size_t>(n)) ? std::max(GRIB2_gds_points(head, n), 0L) : 0;
        } else if (sect == 5) {
            const long n = std::min<long>(len, GRIB2_DRS_TEMPLATE_END);
            templ = read_at(fd, pos, head, static_cast<size_t>(n)) ? GRIB2_drs_template(head, n) : kNoTemplate;
        } else if (sect == 7 && (templ == 40 || templ == 40000) && len > GRIB2_HEADER && points > 0) {
            const long size = len - GRIB2_HEADER;
            found.push_back({pos + GRIB2_HEADER, size, points, points < kAheadPoints && size <= kAheadStream});
        }
        pos += len;
    }
    return found;
}

// ---- Jobs and windows ----

// A descriptor of its own of a file read ahead, closed when the last job
// that reads through it is done (a worker may finish after the file closed).
struct Descriptor {
    explicit Descriptor(int fd) : fd(fcntl(fd, F_DUPFD_CLOEXEC, 0)) {}
    ~Descriptor()
    {
        if (fd >= 0) close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    const int fd;
};

// One code stream to decode ahead.  Its flags change under the module lock.
struct Job {
    std::shared_ptr<const Descriptor> file;
    long offset = 0;
    long size = 0;
    double points = 0;
    long reserved = 0;      // octets of the budget it holds
    bool in_window = true;  // false: no reader will take it
    bool started = false;   // a worker took it
    bool done = false;      // and finished
    GRIB2_decoded result;
};
using JobPtr = std::shared_ptr<Job>;

// The read-ahead of one open file: where the stream after the last one
// taken begins, and the jobs of the streams after it.
struct Window {
    std::shared_ptr<const Descriptor> file;
    dev_t dev = 0;  // the file it was made for: a FILE reused for another
    ino_t ino = 0;  // file starts anew
    long next = -1;
    std::vector<JobPtr> jobs;
};

// ---- Module state ----

struct Module {
    std::mutex m;  // everything below; never held while waiting for a worker
    std::map<FILE *, Window> files;
    std::deque<JobPtr> queue;          // jobs no worker has taken, all files, in the order queued
    std::vector<pthread_t> workers;    // the pool
    std::vector<pthread_t> ending;     // workers of an ended pool, not joined yet
    long busy = 0;                     // workers of the pool decoding a job
    unsigned generation = 0;           // a worker of an older one ends
    bool hooks = false;                // fork and exit hooks registered
    std::atomic<bool> armed{true};     // the hooks do their work (false after GRIB2_ahead_end)
    std::atomic<bool> ended{false};    // GRIB2_ahead_end: no read-ahead until a reset
    std::atomic<long> hook_runs{0};    // test seam: hooks that did their work
    bool hold = false;                 // test seam: workers wait before decoding
    bool fail = false;                 // test seam: the next worker to take a job throws
    std::atomic<bool> patient{false};  // test seam: the reader waits for the lock
    int forced = 0;                    // test seam: pool size
    long held = 0;                     // octets all windows hold
    std::condition_variable work;      // a job waits, the pool stops, the hold ends
    std::condition_variable idle;      // test seam: a job is done
};

// Made at its first use and never destroyed, so that a file closed while
// the program ends finds it.
Module &mod()
{
    static Module &md = *std::make_unique<Module>().release();
    return md;
}

// The budget (m held).
bool reserve(Module &md, long n)
{
    if (n > GRIB2_AHEAD_BUDGET - md.held) return false;
    md.held += n;
    return true;
}

void release(Module &md, long &n)
{
    md.held -= n;
    n = 0;
}

// A job leaves its window (m held): a job no worker took is not decoded,
// and its octets go back to the budget; a worker that still decodes one
// gives them back when it is done, and drops its image.
void leave(Module &md, Job &j)
{
    j.in_window = false;
    if (!j.started) {
        const auto it = std::find_if(md.queue.begin(), md.queue.end(), [&](const JobPtr &q) { return q.get() == &j; });
        if (it != md.queue.end()) md.queue.erase(it);
    }
    if (!j.started || j.done) release(md, j.reserved);
}

// Empties a window (m held); the jobs go to `gone`, to be destroyed after
// the lock is let go (a decoded image is freed there).
void clear_window(Module &md, Window &w, std::vector<JobPtr> &gone)
{
    for (const JobPtr &j : w.jobs) leave(md, *j);
    gone.insert(gone.end(), w.jobs.begin(), w.jobs.end());
    w.jobs.clear();
}

// A worker's result (m held): the job's share of the budget becomes what
// its image holds; an image the budget cannot hold, or of a job that left
// its window, is dropped (into `gone`).
void finish(Module &md, Job &job, GRIB2_decoded &d, GRIB2_decoded &gone)
{
    job.done = true;
    if (!job.in_window) {
        release(md, job.reserved);
        gone = std::move(d);
        return;
    }
    const long bytes = d.status == GRIB2_decoded::Ok ? GRIB2_image_bytes(d.image.get()) : 0;
    if (bytes > job.reserved) {
        if (!reserve(md, bytes - job.reserved)) {
            release(md, job.reserved);
            gone = std::move(d);
            return;
        }
    } else {
        md.held -= job.reserved - bytes;
    }
    job.reserved = bytes;
    job.result = std::move(d);
}

// ---- The pool ----

// A worker that leaves the pool by an exception (m held): the job it took
// is given up (the reader decodes that field) and its share of the budget
// given back, and the worker is joined like an ended pool's.
void give_up(Module &md, unsigned generation, Job *job)
{
    if (job && !job->done) {
        job->done = true;
        release(md, job->reserved);
        if (md.generation == generation) --md.busy;
    }
    const pthread_t self = pthread_self();
    const auto it = std::find_if(md.workers.begin(), md.workers.end(), [&](pthread_t t) { return pthread_equal(t, self); });
    if (it != md.workers.end()) {
        md.workers.erase(it);
        md.ending.push_back(self);  // joined by reap or join_pool
    }
    md.idle.notify_all();
}

int pool_size(const Module &md);

void *work(void *arg) noexcept
{
    const auto generation = static_cast<unsigned>(reinterpret_cast<uintptr_t>(arg));
    Module &md = mod();
    // A worker yields to the reader: batch scheduling (a woken worker does
    // not take the processor of the reader that woke it) at a lower
    // priority, so that on a busy machine it runs on time the reader would
    // not have had.  Either may be refused; the worker then runs as it is.
    const sched_param batch{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kWorkerNice);
    std::unique_lock lock(md.m, std::defer_lock);
    JobPtr job;  // the job taken, until it is finished
    try {
        lock.lock();
        for (;;) {
            md.work.wait(lock, [&] { return md.generation != generation || !md.queue.empty(); });
            if (md.generation != generation) break;
            // A lone worker takes the field queued last, the farthest from
            // its reader: the reader decodes the near ones no worker has
            // taken and reaches the far one when it is done.  Taking the
            // next field, the worker would still be decoding it when the
            // reader got there, field after field, and the reader would
            // decode each again.  Several workers take the fields in order:
            // the others are ahead of the one on the next field.
            if (pool_size(md) == 1) {
                job = md.queue.back();
                md.queue.pop_back();
            } else {
                job = md.queue.front();
                md.queue.pop_front();
            }
            job->started = true;
            ++md.busy;
            if (md.fail) {
                md.fail = false;
                throw std::runtime_error("test seam: worker ends");
            }
            md.work.wait(lock, [&] { return md.generation != generation || !md.hold || !job->in_window; });
            GRIB2_decoded d, gone;
            if (md.generation == generation && job->in_window) {
                lock.unlock();
                d = GRIB2_j2k_decode(GRIB2_code{job->file->fd, job->offset, job->size, nullptr},
                                     4.0 * job->points + 4096.0, 1, true);
                lock.lock();
            }
            finish(md, *job, d, gone);
            if (md.generation == generation) --md.busy;
            md.idle.notify_all();
            // An image dropped, or a job no window holds, is freed without
            // the lock.
            if (gone.image || job.use_count() == 1) {
                lock.unlock();
                gone = GRIB2_decoded{};
                job.reset();
                lock.lock();
            }
            job.reset();
        }
    } catch (...) {
        // A worker that cannot go on ends; what it took goes back.
        try {
            if (!lock.owns_lock()) lock.lock();
            give_up(md, generation, job.get());
        } catch (...) {
        }
    }
    if (lock.owns_lock()) lock.unlock();
    return nullptr;
}

// Ends the pool (m held): its workers leave when they next look at the
// queue, a worker decoding a field after it; the jobs no worker took stay
// queued for workers started later.
void end_pool(Module &md)
{
    ++md.generation;
    md.busy = 0;
    md.ending.insert(md.ending.end(), md.workers.begin(), md.workers.end());
    md.workers.clear();
    md.work.notify_all();
}

// Joins the workers of ended pools that have left (m held), without
// waiting for the others.
void reap(Module &md)
{
    std::erase_if(md.ending, [](pthread_t t) { return pthread_tryjoin_np(t, nullptr) == 0; });
}

// Ends the pool and joins all its workers (m held by `lock`, let go while
// they are joined): before a fork and at the end of the program.
void join_pool(Module &md, std::unique_lock<std::mutex> &lock)
{
    while (!md.workers.empty() || !md.ending.empty()) {
        end_pool(md);
        std::vector<pthread_t> ending = std::move(md.ending);
        md.ending.clear();
        lock.unlock();
        for (pthread_t t : ending) pthread_join(t, nullptr);
        lock.lock();
    }
}

// Ends the pool, joins its workers and frees every window (m held by
// `lock`, let go while the workers are joined).
void stop_all(Module &md, std::unique_lock<std::mutex> &lock, std::vector<JobPtr> &gone)
{
    join_pool(md, lock);
    for (auto &[f, w] : md.files) clear_window(md, w, gone);
    md.files.clear();
}

// Whether the fork hook of this thread took the lock (the hooks of one
// fork run in the thread that forks).
thread_local bool fork_locked = false;

// Before a fork: the pool joined, and the lock held across the fork, so
// that the child has a consistent module and no worker it does not have
// (parent and child start theirs again with their next field).  At the end
// of the program: the pool joined and the windows freed.  The hooks cannot
// be unregistered: after GRIB2_ahead_end they do nothing.
void register_hooks(Module &md)
{
    if (md.hooks) return;
    pthread_atfork(
        [] {
            Module &md = mod();
            if (!md.armed) return;
            ++md.hook_runs;
            std::unique_lock lock(md.m);
            join_pool(md, lock);
            lock.release();
            fork_locked = true;
        },
        [] {
            if (std::exchange(fork_locked, false)) mod().m.unlock();
        },
        [] {
            if (std::exchange(fork_locked, false)) mod().m.unlock();
        });
    std::atexit([] {
        Module &md = mod();
        if (!md.armed) return;
        ++md.hook_runs;
        std::vector<JobPtr> gone;
        std::unique_lock lock(md.m);
        stop_all(md, lock, gone);
    });
    md.hooks = true;
}

int processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return std::max(CPU_COUNT(&set), 1);
}

// Workers of the pool: one a processor besides the reader's, at most
// kMaxWorkers; none on one processor.  A worker more than the processors
// left shares one with another worker or the reader: its fields are then
// still being decoded when the reader reaches them, and decoded twice.
int pool_size(const Module &md)
{
    if (md.forced > 0) return md.forced;
    static const int n = processors();
    return std::min(n - 1, kMaxWorkers);
}

// Starts workers (m held) while jobs wait that no idle worker would take;
// the workers of an ended pool that have not left yet count as the pool's.
// A worker that cannot be started leaves its jobs to the reader.
void start_workers(Module &md)
{
    reap(md);
    const long size = pool_size(md);
    const auto room = [&] {
        const long running = static_cast<long>(md.workers.size());
        return running + static_cast<long>(md.ending.size()) < size &&
               std::max(running - md.busy, 0L) < static_cast<long>(md.queue.size());
    };
    if (md.ended || !room()) return;
    register_hooks(md);
    const GRIB2_signals_blocked blocked;
    while (room()) {
        pthread_t t;
        if (pthread_create(&t, nullptr, work, reinterpret_cast<void *>(static_cast<uintptr_t>(md.generation))) != 0)
            break;
        try {
            md.workers.push_back(t);
        } catch (...) {
            // Not kept, so ended at once: joined like an ended pool's.
            end_pool(md);
            md.ending.push_back(t);
            break;
        }
    }
}

// The module lock for the reader: tried for at most kReaderWait.  A worker
// holds it for a few instructions (taking a field, handing one over), and
// a single try would lose to any worker that holds it at that instant: the
// reader would decode again a field a worker has finished, or leave the
// window unfilled.  On a busy machine the scheduler may stop a worker that
// holds it; the reader then goes on without the read-ahead for this field
// (it decodes the field itself) rather than wait until the worker runs.
bool reader_lock(Module &md, std::unique_lock<std::mutex> &lock)
{
    lock = std::unique_lock(md.m, std::defer_lock);
    if (md.patient) {
        lock.lock();
        return true;
    }
    for (int i = 0; i < kReaderSpins; ++i)
        if (lock.try_lock()) return true;
    const auto until = std::chrono::steady_clock::now() + kReaderWait;
    do {
        std::this_thread::yield();
        if (lock.try_lock()) return true;
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// "GRIBAHEAD" set to 0, "no" or "off": no read-ahead.
bool turned_off()
{
    const char *v = std::getenv("GRIBAHEAD");
    return v && (std::strcmp(v, "0") == 0 || strcasecmp(v, "no") == 0 || strcasecmp(v, "off") == 0);
}

// Drops the read-ahead of `f` (m held): its window emptied into `gone`,
// and the pool ended when no other file has one.
void drop_file(Module &md, FILE *f, std::vector<JobPtr> &gone)
{
    const auto it = md.files.find(f);
    if (it == md.files.end()) return;
    clear_window(md, it->second, gone);
    md.files.erase(it);
    if (md.files.empty()) {
        end_pool(md);
        reap(md);
    }
}

// The window after the stream at `offset` was taken, in file order: the
// next streams `next` (the walk's, in file order), those of them it holds
// kept, new ones within the budget added and queued (m held).
void refill(Module &md, Window &w, const std::vector<Found> &next, std::vector<JobPtr> &gone)
{
    std::vector<JobPtr> jobs;
    jobs.reserve(next.size());
    for (const Found &s : next) {
        if (!s.ahead) break;
        JobPtr job;
        for (const JobPtr &j : w.jobs)
            if (j->offset == s.offset && j->size == s.size) job = j;
        if (!job) {
            // The decoded image: four octets a point.
            const long cost = static_cast<long>(s.points) * static_cast<long>(sizeof(OPJ_INT32));
            if (!reserve(md, cost)) break;
            try {
                job = std::make_shared<Job>();
                md.queue.push_back(job);
            } catch (...) {
                long back = cost;
                release(md, back);
                break;
            }
            job->file = w.file;
            job->offset = s.offset;
            job->size = s.size;
            job->points = s.points;
            job->reserved = cost;
        }
        jobs.push_back(job);
    }
    for (const JobPtr &j : w.jobs)
        if (std::find(jobs.begin(), jobs.end(), j) == jobs.end()) {
            leave(md, *j);
            gone.push_back(j);
        }
    w.jobs = std::move(jobs);
    w.next = next.empty() ? -1 : next.front().offset;
    start_workers(md);
    md.work.notify_all();
}

// The read-ahead bookkeeping of one stream taken through `f`: the job that
// decoded it, if a worker finished it, and the window for the streams
// after it.  Waits for no worker.
JobPtr look_ahead(FILE *f, const GRIB2_code &code, double points)
{
    Module &md = mod();
    std::vector<JobPtr> gone;  // freed after the lock is let go, last
    if (md.ended) return nullptr;
    if (turned_off()) {
        std::lock_guard lock(md.m);
        drop_file(md, f, gone);
        return nullptr;
    }
    struct stat info {};
    if (fstat(code.fd, &info) != 0) return nullptr;
    const long file_size = static_cast<long>(info.st_size);

    // The stream taken out of the window, without waiting for its worker.
    JobPtr mine;
    bool known = false, in_order = false;
    int n = 0;
    {
        std::unique_lock<std::mutex> lock;
        if (!reader_lock(md, lock)) return nullptr;
        n = pool_size(md);
        auto it = md.files.find(f);
        if (it != md.files.end() && (it->second.dev != info.st_dev || it->second.ino != info.st_ino)) {
            clear_window(md, it->second, gone);
            md.files.erase(it);
            it = md.files.end();
        }
        if (it != md.files.end()) {
            Window &w = it->second;
            known = true;
            for (const JobPtr &j : w.jobs)
                if (j->offset == code.offset) mine = j;
            in_order = mine || code.offset == w.next;
            if (mine) {
                w.jobs.erase(std::find(w.jobs.begin(), w.jobs.end(), mine));
                const bool decoded = mine->done;
                leave(md, *mine);
                if (!decoded) {
                    gone.push_back(std::move(mine));
                    mine.reset();
                }
            }
        } else if (n == 0) {
            return nullptr;
        }
    }

    // The walk reads the file: without the lock.
    const size_t want = known && in_order && n > 0 ? static_cast<size_t>(kJobsPerWorker * n) : 1;
    const std::vector<Found> next =
        streams_after(code.fd, code.offset + code.size, GRIB2_st().msg_end, file_size, points, GRIB2_pack().drs_temp,
                      want);
    std::shared_ptr<const Descriptor> file;
    if (!known) {
        // The file's first JPEG 2000 field: only where the next one begins.
        file = std::make_shared<const Descriptor>(code.fd);
        if (file->fd < 0) return mine;
    }

    std::unique_lock<std::mutex> lock;
    if (!reader_lock(md, lock)) return mine;  // the window is filled at the next field
    auto it = md.files.find(f);
    if (it == md.files.end()) {
        if (!file) return mine;  // closed meanwhile
        it = md.files.emplace(f, Window{}).first;
        it->second.file = std::move(file);
        it->second.dev = info.st_dev;
        it->second.ino = info.st_ino;
    }
    Window &w = it->second;
    if (known && in_order && n > 0) {
        refill(md, w, next, gone);
    } else {
        // Only where the next stream begins: the reader left the order.
        clear_window(md, w, gone);
        w.next = next.empty() ? -1 : next.front().offset;
    }
    lock.unlock();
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

void GRIB2_ahead_close(FILE *f) noexcept
{
    Module &md = mod();
    std::vector<JobPtr> gone;
    try {
        std::lock_guard lock(md.m);
        drop_file(md, f, gone);
    } catch (...) {
    }
}

void GRIB2_ahead_end() noexcept
{
    Module &md = mod();
    std::vector<JobPtr> gone;
    try {
        std::unique_lock lock(md.m);
        md.ended = true;
        md.armed = false;
        stop_all(md, lock, gone);
    } catch (...) {
    }
}

void GRIB2_ahead_reset() noexcept
{
    GRIB2_ahead_end();
    Module &md = mod();
    try {
        std::lock_guard lock(md.m);
        md.forced = 0;
        md.hold = false;
        md.fail = false;
        md.patient = false;
        md.hook_runs = 0;
        md.ended = false;
        md.armed = true;
    } catch (...) {
    }
}

long GRIB2_ahead_hook_runs() { return mod().hook_runs; }

void GRIB2_ahead_fail_worker()
{
    Module &md = mod();
    std::lock_guard lock(md.m);
    md.fail = true;
}

void GRIB2_ahead_force_workers(int n)
{
    Module &md = mod();
    std::lock_guard lock(md.m);
    md.forced = std::clamp(n, 0, kMaxWorkers);
}

long GRIB2_ahead_held()
{
    Module &md = mod();
    std::lock_guard lock(md.m);
    return md.held;
}

void GRIB2_ahead_settle()
{
    Module &md = mod();
    std::unique_lock lock(md.m);
    md.idle.wait(lock, [&] { return md.workers.empty() || (md.queue.empty() && md.busy == 0); });
    // The workers of ended pools, joined.
    std::vector<pthread_t> ending = std::move(md.ending);
    md.ending.clear();
    lock.unlock();
    for (pthread_t t : ending) pthread_join(t, nullptr);
}

void GRIB2_ahead_patient(bool on) { mod().patient = on; }

void GRIB2_ahead_hold(bool hold)
{
    Module &md = mod();
    {
        std::lock_guard lock(md.m);
        md.hold = hold;
    }
    md.work.notify_all();
}

#else  // no read-ahead: every field is decoded by its reader

namespace {

int processors()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 1 ? static_cast<int>(std::min<long>(n, 1024)) : 1;
}

}  // namespace

GRIB2_decoded GRIB2_ahead_take(FILE *, const GRIB2_code &code, double points, double area) noexcept
{
    return GRIB2_j2k_decode(code, area, GRIB2_codec_threads(points), false);
}

void GRIB2_ahead_close(FILE *) noexcept {}
void GRIB2_ahead_end() noexcept {}
void GRIB2_ahead_reset() noexcept {}
long GRIB2_ahead_hook_runs() { return 0; }
void GRIB2_ahead_fail_worker() {}
void GRIB2_ahead_force_workers(int) {}
long GRIB2_ahead_held() { return 0; }
void GRIB2_ahead_settle() {}
void GRIB2_ahead_hold(bool) {}
void GRIB2_ahead_patient(bool) {}

#endif

int GRIB2_codec_threads(double points)
{
    static const int n = processors();
    return points >= kAheadPoints ? std::min(n, kMaxWorkers) : 1;
}
