// gridfile/grib2_ahead: the read-ahead of the JPEG 2000 fields of open
// GRIB files (one pool of worker threads for the process, a window of
// fields decoded ahead a file and the walk that finds the next fields), and
// the code-stream decoder it shares with the template 7.40 unpacker
// (grib2_jpeg).
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <openjpeg.h>
#include <signal.h>

// Where a code stream lies: `size` octets from `offset` of the open file
// `fd`, or, with fd -1, in memory at `bytes` (a stream that cannot seek).
struct GRIB2_code {
    int fd = -1;
    long offset = 0;
    long size = 0;
    const unsigned char *bytes = nullptr;
};

struct GRIB2_image_free {
    void operator()(opj_image_t *i) const { opj_image_destroy(i); }
};
using GRIB2_image = std::unique_ptr<opj_image_t, GRIB2_image_free>;

// A code stream decoded, or why not.  The codec's own messages are kept
// and printed by the reader that takes the image, so that a stream decoded
// on a worker prints nothing there.
struct GRIB2_decoded {
    enum Status { Ok, TooLarge, Failed, NoMemory } status = Failed;
    GRIB2_image image;
    std::vector<std::string> notes;
    unsigned long long hash = 0;  // of all the stream's octets, when asked for
    bool ahead = false;           // decoded by a read-ahead worker
};

// Blocks every signal of the calling thread while it lives, so that the
// threads it creates take none of the program's signals; the thread's mask
// is restored after.
class GRIB2_signals_blocked {
public:
    GRIB2_signals_blocked();
    ~GRIB2_signals_blocked();
    GRIB2_signals_blocked(const GRIB2_signals_blocked &) = delete;
    GRIB2_signals_blocked &operator=(const GRIB2_signals_blocked &) = delete;

private:
    sigset_t old_;
};

// Octets an image holds (its components' samples).
long GRIB2_image_bytes(const opj_image_t *image);

// Decodes the code stream `code`, handing it to the codec in fixed-size
// chunks, with `threads` codec threads (at most 4, created with every
// signal blocked; 1: none).  An image of more than `max_area` points is not
// decoded (TooLarge): it would only be cut to the grid, after the codec had
// made room for all of it.  With `hashed`, `hash` covers all the stream's
// octets as the codec read them.  A failed allocation gives NoMemory;
// nothing is thrown.
GRIB2_decoded GRIB2_j2k_decode(const GRIB2_code &code, double max_area, int threads, bool hashed) noexcept;

// Codec threads for a field of `points` grid points: one a processor the
// process may run on, at most 4, for large fields only (the codec makes
// them anew for every field: for fields of some ten thousand points that
// costs more than they gain, and such fields are shared out whole by the
// read-ahead instead); 1 for the others.
int GRIB2_codec_threads(double points);

// The hash GRIB2_j2k_decode gives a stream: false when it cannot be read.
bool GRIB2_code_hash(const GRIB2_code &code, unsigned long long *hash);

// ---- Read-ahead ----

// Octets all the files' windows may hold together (streams being read and
// images decoded ahead), whatever the number of processors.
constexpr long GRIB2_AHEAD_BUDGET = 16L << 20;

// The image of the code stream `code` of the file read through `f`, for a
// field of `points` grid points whose image may have `max_area` points:
// taken from the file's read-ahead when a worker finished decoding the
// same octets there, else decoded here (a field a worker has not finished
// is not waited for).  A reader that takes the JPEG 2000 fields of a file
// in order starts the file's read-ahead at the second, which then has the
// next fields decoded by the process's pool of workers while the reader
// goes on.  The environment variable "GRIBAHEAD" set to 0, "no" or "off"
// turns the read-ahead off.  Never throws: a failed allocation gives
// NoMemory, and a read-ahead that cannot be had is none.  The read-ahead
// is built on Linux only; elsewhere every field is decoded here.
GRIB2_decoded GRIB2_ahead_take(FILE *f, const GRIB2_code &code, double points, double max_area) noexcept;

// Ends the read-ahead of the file read through `f`: its window freed, and
// the pool's workers joined when no other open file has a read-ahead.
// Called before the file is closed; nothing for a file without one.
void GRIB2_ahead_close(FILE *f) noexcept;

// Ends the read-ahead for the rest of the process: the pool's workers
// joined, every window freed, and the hooks the pool registered (before a
// fork, at exit; the system cannot take them back) disarmed, so that they
// do nothing.  For a program, or a library about to be unloaded, that
// wants no thread and no hook of the package left: the fields read after
// it are decoded by their readers.
void GRIB2_ahead_end() noexcept;

// ---- Test seams ----

// The module back to its start state: as GRIB2_ahead_end, then the
// read-ahead and its hooks on again and the seams below undone.
void GRIB2_ahead_reset() noexcept;
// Hooks (fork, exit) that did their work since the last reset.
long GRIB2_ahead_hook_runs();
// The next job a worker takes ends that worker by an exception, as a
// failure inside a worker would.
void GRIB2_ahead_fail_worker();

// Workers of the pool: `n` (1 to 4) whatever the processors, so that tests
// run the workers on a machine of one processor too; 0 goes back to one a
// processor the process may run on besides the reader's, at most 4 (none
// on one processor).
void GRIB2_ahead_force_workers(int n);
// Octets all the windows hold now.
long GRIB2_ahead_held();
// Waits until the workers have decoded every field of every window, so
// that a test knows which fields come from them.
void GRIB2_ahead_settle();
// With `hold`, a worker that took a field waits before decoding it until
// the hold ends (or the pool stops): a worker the scheduler does not run.
void GRIB2_ahead_hold(bool hold);
// With `on`, the reader waits for the module lock instead of giving up its
// read-ahead for the field after a fraction of a millisecond: which fields
// come from the workers then does not depend on how the scheduler runs
// them (a worker stopped while it holds the lock for a few instructions).
void GRIB2_ahead_patient(bool on);
