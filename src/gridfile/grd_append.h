// gridfile/grd_append: records added to the end of a grid file of the
// package's text or binary records (GRD_open with access 2).
//
// Each record (with the file line GRD_putinfo gives it) goes to the file in
// one write, under the writers' locks (grd_lock.h), taken and let go around
// that write: an append waits for a write in place as a reader does, a
// writer in place waits for the append in progress, and a slot held open
// for appending keeps nobody out between its records.  Under the same lock,
// before the record is written, the file is checked to take it:
// - its name still holds it: a file replaced by rename (in a writable
//   folder) or removed since the open would take the record with it;
// - no interrupted write in place left it: a record added to a file left
//   cut would be lost when its owner puts the old content back, and one
//   added to a file that carries any mark would make the mark's check call
//   the file changed (grd_kept.h);
// - it holds text or binary records (or nothing) and ends with a whole
//   record, framed by its header and size (not by its last byte, which an
//   append killed inside its write may leave at a newline), every record
//   framed so from the file's start (blank lines after the last record are
//   cut off before the record goes in): a record added to another kind of
//   file, or after a record cut short, is never read back.  A file this
//   package sealed at the close of an appending slot, unchanged since (see
//   kSealAttr in grd_append.cpp), is known to end so without a framing.
// So a file rewritten in place between two records takes the next one at
// its new end, after the writer's grid, where it is read; and after the
// write the name is checked again, the record cut back and refused when
// the file was renamed away meanwhile (a program outside the package
// that renames a file over it, mv, locks nothing; the package's own
// replacements rename under the writers' locks once they found that no
// record came meanwhile: grd_replace.h).  A record that cannot be written whole is cut
// back.  Every refusal is a message and -1.
//
// The checks cost one look at the open file when it is as the slot's own
// last record (or its open) left it: its size, times and links, the same
// under the lock as then, say that nobody changed, cut, marked, renamed or
// replaced it since (each of those moves its change time, or its size),
// and the slot knows it ends with its own whole record.  Only a
// whole write in place of the very same size, begun and ended within the
// tick of the file clock in which the slot's record went (a few
// milliseconds), would go unseen; the record then follows its grid, as it
// follows any write in place.  One killed within that tick leaves its mark,
// and that goes unseen too: so short a window is left to chance.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>
#include <string_view>

class GRD_append {
public:
    // What the content of the open file `fd`, of `size` bytes (not
    // empty), is to an append.
    enum class Content {
        records,   // text or binary records, the last one whole
        other,     // another kind of file
        cut,       // records, the last one not whole
        unended,   // its last line (blanks aside) has no newline
        bad,       // a record's value is no number: no record after it reads
    };
    // *end: where a record is to go for `records` (short of `size` where
    // blank lines follow the last record), otherwise `size`.  The records
    // are framed from `from`, 0 or where a record begins.
    using Kind = Content (*)(int fd, long long from, long long size, long long *end);
    enum class Opened {
        appending,   // *out holds the file, checked and open
        elsewhere,   // no regular file (a FIFO, a device): opened as before
        refused,     // nothing open; a message says why, unless the file
                     // could not be opened at all (GRD_open is silent then)
    };
    // Opens `path` (named `label` in messages) for appending, creating it
    // as the stream layer would, and checks it under the lock.
    static Opened open(const std::string &path, const std::string &label, Kind kind, std::unique_ptr<GRD_append> *out);

    GRD_append(const GRD_append &) = delete;
    GRD_append &operator=(const GRD_append &) = delete;
    ~GRD_append();

    // The open file, for the stream the slot keeps (a descriptor of its own
    // of the same open file), -1 when none can be made.
    int stream_fd() const;
    // `bytes` (the file line) go to the file with the next record, or at
    // the close when no record follows; a record that fails drops them.
    void hold(std::string_view bytes) { held_ += bytes; }
    void drop() { held_.clear(); }
    // Writes what is held and `bytes` at the file's end.  0, or -1 after a
    // message beginning with `who` and naming `label`.
    int add(const char *who, const std::string &label, std::string_view bytes);
    // Writes what is still held and closes the file: 0, or -1 after a
    // message.
    int finish(const char *who, const std::string &label);

private:
    GRD_append() = default;
    bool ready(const char *who, const std::string &label, bool held, struct stat *st);
    int named(const char *who, const std::string &label, struct stat *there);
    bool as_left(bool locked, struct stat *st) const;
    void seal(const char *who, const std::string &label);

    int fd_ = -1;        // the file, O_RDWR | O_APPEND
    int dir_ = -1;       // its folder (O_PATH), where its name is looked up
    std::string base_;   // its name in that folder
    dev_t dev_ = 0;      // the open file
    ino_t ino_ = 0;
    Kind kind_ = nullptr;
    // The writers' flock held from the open to the close (grd_lock.h,
    // GRD_lock_append_hold); false: each record takes it.
    bool flock_held_ = false;
    std::string held_;
    // What the name showed under the lock once the slot's open or last
    // record left the file checked and whole.
    bool left_known_ = false;
    struct stat left_ {};
    // Where the next record goes: the file's size, or short of it where
    // blank lines follow the last record (cut off before the record).
    off_t next_at_ = 0;
    // A record of the slot went to the file: its close seals the file.
    bool wrote_ = false;
    // Where the slot's last write began: the start of a record.
    off_t last_at_ = -1;
};
