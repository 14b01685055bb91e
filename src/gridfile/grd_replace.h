// gridfile/grd_replace: the creation or replacement of one regular grid
// file such that its name holds either what it held or the whole new
// content, whatever ends the write.  Every way in takes it: GRD_open for
// writing (grd_read) and the calculator's grid output (gridcalc's
// grd_output), which prepares the write itself and hands it to a slot
// (GRD_open_replacing).  Not for other modules.
//
// The new content goes into a file of its own in the target's folder: an
// unnamed one where the system makes them (Linux O_TMPFILE), else one
// under a hidden name (".<name>.<pid>.<n>").  One descriptor holds that
// file from its creation to its rename; the writers (a stream, the netCDF
// library, which opens by name) reach it through that descriptor's entry
// in /proc/self/fd, never through a name in the folder.  A replaced file
// is thus a new file under the old name: hard links to the old one keep
// the old content.  A writer killed while its new file has a hidden name
// leaves that file; a later write in the folder removes it once nothing can
// be writing it (grd_leftover.h).
//
// The new file keeps what the old one was, or the old one is written in
// place; which, is decided when the write starts, never found at its end.
// A new file takes the old one's group, access ACL and "user." attributes
// (not the package's own marks, which tell of the old file's writes) when
// the write starts, and its owner (for a writer that may give files away)
// and permission bits (less setuid and setgid) once the content is whole.
// It is written only where the kernel will let it take the name and all of
// those can be given to it: the writer owns the old file or may give files
// away, in a sticky folder owns the file or the folder or may act as any
// file's owner, and the group, ACL and each attribute could be set.
// Otherwise the old file is written in place, as below.  An append-only
// file, which the kernel lets nobody cut or rename over, is refused.
//
// At the end the file is flushed to the disk, given a name and renamed
// over the target under the writers' locks of the target (grd_lock.h),
// once the target is found as it was when the write started: records
// appended meanwhile, or any other write, a file put in its place or made
// under a name that was free, make the close drop the new content with a
// message rather than lose what others wrote.  An append waiting for the
// locks then finds the name holding another file, and is refused.  The
// folder is flushed after the rename.
//
// Where no file can be made in the folder, or none that keeps what the old
// file was, but the target exists and may be read and written, the target
// is written in place.  The write takes an exclusive lock on the target (a second writer is refused, never mixed in; readers,
// who hold a shared lock, are waited for a bounded time), and the old
// content is first copied into the user's state folder on a disk
// ("$XDG_STATE_HOME/zev", else "~/.local/state/zev", never a folder held
// in memory) as "zev_grid_old.<device>.<inode>.<mark>", flushed with its
// folder, named in a mark on the file (an extended attribute, flushed) and
// told in a message; where no such copy or mark can be kept the write is
// refused (gridfile/grd_kept.h).  The copy and the mark stay until the new
// content is complete and flushed; a dropped write and the signals that
// end a process and may be caught (SIGHUP, SIGINT, SIGQUIT, SIGTERM, where
// their action is the default) put the old content back first.  A writer
// killed otherwise leaves both: the next read or write of the file, by any
// user who may read it, says where the copy is, and a write in place is
// refused while the file is cut and the copy stays, wherever the file is
// moved or linked.  Readers only report; each write in place first tidies
// the writer's own copies (GRD_kept_tidy, GRD_kept_orphans).
//
// The signal handlers are installed only while a write that needs them
// (in place, or under a hidden name, which they remove) is open, and the
// previous actions are restored after the last such write.
#pragma once

#include <sys/stat.h>

#include <string>

class GRD_replace {
public:
    GRD_replace() = default;
    // A write neither committed nor discarded is discarded.
    ~GRD_replace();
    GRD_replace(GRD_replace &&other) noexcept;
    GRD_replace &operator=(GRD_replace &&other) noexcept;
    GRD_replace(const GRD_replace &) = delete;
    GRD_replace &operator=(const GRD_replace &) = delete;

    // Prepares the write of `file` (a path whose last part is no link),
    // `old` its status when it exists, else NULL; `label` is the name
    // messages give.  false when nothing can be written: *why then says why
    // when that is more than the folder refusing a new file.
    bool start(const std::string &file, const struct stat *old, const std::string &label, std::string *why);
    // The name under which the writer opens the new content for writing
    // (and truncates it).
    const std::string &write_name() const { return write_name_; }
    // After the writer closed the file cleanly: the content takes the name.
    // false, the old content kept and *why set, when that fails.
    bool commit(std::string *why);
    // Drops the write: the new file goes, or the old content is put back
    // into a file written in place (a message when that fails).
    void discard();
    bool active() const { return mode_ != Mode::none; }
    // In place: the name of the copy of the old content, else "".
    const std::string &kept_name() const { return kept_; }
    // The name messages give (start's `label`).
    const std::string &label() const { return label_; }

private:
    enum class Mode { none, unnamed, hidden, in_place };
    void close_all();
    bool keep_old(const std::string &head, std::string *why);
    bool lock_in_place(const std::string &head, std::string *why);
    std::string rename_refused() const;
    std::string take_over(int old_fd, bool proc, const std::string &file);
    void drop_new();
    bool put_in_place(std::string *why);
    Mode mode_ = Mode::none;
    int fd_ = -1;            // the new file, or the target written in place
    int dir_ = -1;           // the target's folder
    int copy_ = -1;          // in place: the old content
    int guard_ = -1;         // the entry of the signal handlers' table, or -1
    bool dir_sync_ = false;  // the folder could be opened for a flush
    bool existed_ = false;
    bool locked_ = false;    // in place: fd_ holds the locks of the write
    struct stat old_ {};
    std::string base_;        // the target's name in its folder
    std::string hidden_;      // the new file's name in the folder, once it has one
    std::string label_;       // the name in messages
    std::string write_name_;
    std::string kept_;         // in place: the name of the copy
};

// Opens a free slot of type *f_type (a stream type or netCDF) to write the
// new content that `out` was started for: the slot owns the write from
// then on, and messages name its label.  With `close_keeps` the slot's
// close gives the file its new content once every byte reached it (as
// GRD_open's slots do); otherwise only GRD_close_as with `keep` does, and
// any other close drops it.  The slot number, or -1 with the write dropped
// when the type writes no file or the new content cannot be opened.
int GRD_open_replacing(GRD_replace &&out, int *f_type, bool close_keeps);
// Closes slot `grd_fd` as GRD_close does.  A slot that creates or
// replaces a file gives it its new content (flushed, named, its folder
// flushed) only when `keep` and every byte reached the file; otherwise the
// write is dropped and the name keeps what it held.  A failure to give the
// file its content is said, after `who`.  0, or -1 when the file did not
// close cleanly or a content to be kept could not be given its name.
int GRD_close_as(int grd_fd, const char *who, bool keep);

// Whether an interrupted in-place write of `file` left it cut, its old
// content in a copy; when it did, a message saying so names `label` and
// the copy (GRD_kept_check).  A missing file, or a name held by anything
// but a regular file, is none.
bool GRD_tell_kept(const std::string &file, const std::string &label);

// Test seams: whether new files start unnamed where the system allows it
// (1, the default) or always under a hidden name (0), and a function called
// once the new content is complete and flushed, right before it is given a
// name or, written in place, before its copy of the old content goes
// (NULL: none); the function of GRD_replace_after_copy is dropped.
void GRD_replace_seams(int unnamed, void (*before_name)());
// Test seam: a function called by a write in place once the copy of the
// old content is kept and named in the file's mark, before the file is cut
// (NULL: none).
void GRD_replace_after_copy(void (*after_copy)());
