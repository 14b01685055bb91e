// gridfile/grd_lock: the locks by which readers of a grid file, writers in
// place of it and writers appending to it exclude each other.
//
// Readers lock the file for each read (not for as long as they keep it
// open), the writer in place for its whole write, an appender for each
// record it adds: a read or an append waits for a write in place to end
// (for a bounded time) and is refused with a message after that; a writer
// waits for the reads and the append in progress, and no read that starts
// after it began to wait goes first.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <string>

// Readers and writers meet on two one-byte ranges far past the end of any
// grid file, locked as open-file-description locks (fcntl F_OFD_SETLK): a
// lock belongs to the open file, not to the process, so a program's reader
// and its own writer exclude each other like those of two processes, and
// closing another descriptor of the file drops nothing.
// - the gate: held by a writer (in place, or appending a record) from the
//   moment it waits for the readers to the end of its write; readers only
//   look at it (F_OFD_GETLK) and do not start while it is shut, so that a
//   writer waits only for the reads in progress when it came; two writers
//   wait for each other on it, and the last one wins;
// - the data: shared by each read while it reads, exclusive for a writer.
// Writers also take a flock on the file (see take_writer in grd_lock.cpp):
// shared, against programs outside this package that flock a file while
// they write it; exclusive where the system has no such range locks.

// Locks the open regular file `fd` for one read (the descriptor the
// reader reads through, or one of the same file), waiting as set by
// GRD_lock_wait for a write in place to end.  0: locked, to be ended by
// GRD_lock_read_end; 1: nothing locked (no regular file, or a file system
// without such locks: read as before locks were taken); -2 after a message
// naming `label`: the file is being written in place, by another process
// after the wait, or by this program (refused at once: it waits for
// nothing that this read could let happen).
int GRD_lock_read_begin(int fd, const char *label);
// Ends the read lock of GRD_lock_read_begin (result 0) on `fd`.
void GRD_lock_read_end(int fd);

// Reads without a lock.  A file that did not change for a while is read
// with no lock at all and checked after the read (and before it, unless
// it was checked a moment before): when its size and times did not move,
// the read read one whole version of the file (the reasoning is beside
// the code in grd_lock.cpp); otherwise the read is done again under the
// locks above.
//
// What a reader saw of its file when it last looked under its read lock.
struct GRD_lock_seen {
    bool known = false;       // the file could be looked at
    struct stat st {};        // its status then
    // Every change made to the file after the look moves its change time:
    // its file system's times are trusted (GRD_lock_times_tell) and it was
    // last changed before the present tick of the file clock (the present
    // second, where the file system keeps whole seconds).
    bool settled = false;
    long long clock_gap = 0;  // wall clock less the monotonic clock at the look (ns)
    long long checked = 0;    // monotonic clock at the last check that found the file so (ns)
};
// Looks at the open file `fd`; `times_tell` as GRD_lock_times_tell(fd)
// says.
GRD_lock_seen GRD_lock_look(int fd, bool times_tell);
// Whether two looks saw the same size and times.
bool GRD_lock_same(const GRD_lock_seen &a, const GRD_lock_seen &b);
// Whether the file system of the open file `fd` changes a file's change
// time at every change of its content, at once and as every process sees
// it (the local disk and memory file systems; never a network or user
// space file system, whose times may come late or from a cache).
bool GRD_lock_times_tell(int fd);
// Before a read without a lock of the open regular file `fd` (named
// `label`), last seen as `seen` under its read lock: 1 when the read may
// go on without a lock (the look settled, and the file found as it saw it
// unless a check found it so a moment before), to be checked by
// GRD_lock_read_quick_end; 0 when it must lock (GRD_lock_read_begin); -2
// after a message when this program is writing the file in place
// (refused at once, as GRD_lock_read_begin refuses it).
int GRD_lock_read_quick(int fd, const char *label, const GRD_lock_seen &seen);
// After that read: whether it stands (the file still as `seen` saw it,
// the time of the check then kept in it); false when the file may have
// changed under it: the read is done again under the lock.
bool GRD_lock_read_quick_end(int fd, GRD_lock_seen &seen);

// Locks the open regular file `fd`, opened for writing, for a write in
// place: takes the writers' flock, shuts the gate, then waits (as set by
// GRD_lock_wait) for the reads in progress.  0: locked until `fd` is
// closed, the write known to this process until GRD_lock_write_end (a file
// system without such locks is written as before they were taken);
// otherwise the errno of the refusal (EWOULDBLOCK when the wait ran out)
// and *why says who holds the file: another writer, a program outside
// this package holding it open for writing, this program's own reader or
// another process's.
int GRD_lock_write_begin(int fd, std::string *why);
// Whether a writer holds the open file `fd` (its gate is shut).
bool GRD_lock_writing(int fd);
// Ends the write in place of GRD_lock_write_begin on `fd`: the locks let go
// and the file no longer this process's write.
void GRD_lock_write_end(int fd);

// Takes the writers' shared flock on the open regular file `fd`, opened
// for appending, for as long as it stays open (closing it lets go), where
// its file system has the range locks: the flock is what keeps programs
// outside this package that flock a file to write it out of a write (see
// take_writer in grd_lock.cpp), and a writer of this package takes it
// shared, so that holding it keeps none of them out.  Each record then
// takes and lets go only the ranges.  0: held, to be passed as
// `flock_held` below; 1: not taken (no range locks, or the flock is held
// by another at this moment): each record takes it.
int GRD_lock_append_hold(int fd);

// Locks the open regular file `fd`, opened for appending, for one record
// added to it: the locks of a write in place, taken and let go around each
// record, so that an appender keeps nobody out between its records.  Where
// nobody holds the file they are taken in two calls and let go in two, in
// one each with the flock held for the open (`flock_held`).
// 0: locked, to be ended by GRD_lock_append_end; 1: nothing locked (no
// locks on its file system, or, found when the locks could not be taken
// at once, no regular file); -2 after a message naming
// `label`: a write in place of this program holds the file (refused at
// once), or the wait ran out on a write in place or on reads of another
// process or of this program, or on a program outside this package that
// holds it open for writing.
int GRD_lock_append_begin(int fd, const char *label, bool flock_held = false);
// Ends the lock of GRD_lock_append_begin (result 0) on `fd`.
void GRD_lock_append_end(int fd, bool flock_held = false);

// Test seams: `hold` (NULL: none) runs while each read holds its lock and
// in the middle of each read without a lock, or while each append holds
// its lock.
void GRD_lock_read_seam(void (*hold)());
void GRD_lock_append_seam(void (*hold)());
// Test seam: `waiting` (NULL: none) runs when a reader, an appender or a
// writer finds a lock held and begins to wait for it (once a wait), so
// that a test knows the party waits.
void GRD_lock_wait_seam(void (*waiting)());

// Test seam: with false, no read goes without a lock (as on a file system
// whose times are not trusted); true at start.
void GRD_lock_read_quick_seam(bool allowed);

// How long readers, appenders and writers in place wait for a lock, in
// milliseconds (10000 at start); the test seam of those waits.
void GRD_lock_wait(int ms);
int GRD_lock_wait_ms();
