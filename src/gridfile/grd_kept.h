// gridfile/grd_kept: the marks a write in place leaves on a grid file, and
// what readers and writers make of them.
//
// A grid file written in place (its folder takes no new file) has its old
// content copied first into the writer's state folder ($XDG_STATE_HOME,
// else ~/.local/state, then "zev/"), on a disk, as
// "zev_grid_old.<device>.<inode>.<mark>".  The file itself then carries an
// extended attribute (user.zev.kept) naming the copy and the file the copy
// was taken of: its device, inode, birth time where the file system keeps
// one, and its size and modification time when the copy was made.  Any
// user who may read the file may read the attribute, so every reader finds
// the copy, whoever wrote.  The write removes the attribute once the new
// content is whole, then the copy; a write stopped otherwise leaves both.
//
// The attribute lives and dies with the file: it goes with the file
// wherever the file is moved or linked, a file removed and another moved
// to its name (even one given the same inode) carries none, and a copy of
// the writer's that no file names any longer is stale.  Readers only
// report what a mark tells; the copies and the marks are removed and
// renamed by the writer whose copies they are, when it writes in place.
//
// The locks readers and writers in place take are in grd_lock.h.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

// Name of the attribute and start of the copies' names.
constexpr const char *GRD_KEPT_ATTR = "user.zev.kept";
constexpr const char *GRD_KEPT_PREFIX = "zev_grid_old.";
// Attribute of a copy: the absolute path of the file it was taken of.
constexpr const char *GRD_KEPT_OF_ATTR = "user.zev.of";
// Start of the names of every attribute the package puts on files: marks
// that tell of one file's write, never carried over to another file.
constexpr const char *GRD_KEPT_ATTR_PREFIX = "user.zev.";
// Attribute an appending slot's close leaves on its file: where its last
// record ends.  A write in place removes it before it changes a byte.
constexpr const char *GRD_SEAL_ATTR = "user.zev.end";

// The file a copy was taken of, as the attribute records it.
struct GRD_kept_mark {
    std::string copy;          // the copy's path
    unsigned long long dev = 0, ino = 0;
    bool has_birth = false;    // the file system gives a birth time
    long long birth_s = 0, birth_ns = 0;
    long long size = 0;        // size and modification time at the copy
    long long mtime_s = 0, mtime_ns = 0;
    // Set by the writer once the new content is whole and flushed, before
    // the copy and the mark go: that content's size and sum.
    bool done = false;
    long long done_size = 0;
    unsigned long long done_sum = 0;
};

// The mark of the open file `fd` (its identity and present size and
// modification time) with `copy` as the copy; false when it cannot be
// looked at.
bool GRD_kept_mark_of(int fd, const std::string &copy, GRD_kept_mark *mark);
// The attribute's text of `mark`, and back; false for a text that is not
// one.
std::string GRD_kept_encode(const GRD_kept_mark &mark);
bool GRD_kept_decode(const std::string &text, GRD_kept_mark *mark);

// The folder of this user's copies ("<state folder>/zev"), not made here;
// "" with *why set when the user has no state folder.
std::string GRD_kept_folder(std::string *why);

// `text` (a path read from a file, a name) fit to print: control
// characters, bytes that are no UTF-8 and backslashes escaped ("\\x1b").
std::string GRD_kept_printable(const std::string &text);

// Records in the mark of the open file `fd` that its content is the
// writer's whole new content (its size and sum); 0, or an errno.
int GRD_kept_record_whole(int fd);

// The writer's housekeeping of this user's copies in `folder`, run by a
// write in place: a copy whose file (as the copy's attribute
// GRD_KEPT_OF_ATTR records it) is known to be another file now (its name
// holds a file of another device or inode, its folder standing on the
// copy's device) is said once, naming that file, and renamed
// "zev_grid_stale.<...>" for the user to keep or remove; a name that holds
// nothing, or nothing this user may look at, tells nothing (the file may
// have been moved or linked elsewhere, its mark naming the copy still).
// A copy whose file stands under the name, whole, and names the copy in
// its mark is a leftover and goes (the mark stays, naming a removed copy,
// until the file's next write).
void GRD_kept_orphans(const std::string &folder);

// What an interrupted write in place left on the open regular file `fd`
// (named `label` in messages), as a reader is told: the function changes
// nothing.  `held`: the caller holds a lock on the file; otherwise a file
// locked by a writer in place is taken to be in the middle of its write,
// and nothing is said.
//
// The mark is the text of whoever may write the file, and every reader
// acts on it: its path counts as a copy only when its name, status and
// folder say it is one the writer made of this file, owned by the file's
// owner or by the reader (nothing else is opened; see grd_kept.cpp).  A
// copy its owner's housekeeping renamed "zev_grid_stale.<...>" is found
// under that name.
//
// 1, the copy's path in *copy: the file was cut by the write, and (with
// `tell`) a message names the copy.  0: nothing left, or a leftover that
// tells nothing: a file as whole as when the copy was made (the writer
// stopped before it touched the file, or the copy was put back), as its
// writer's whole new content (stopped before the mark went), or a mark
// naming a copy since removed (the file is what its owner kept).  A mark
// naming anything but a copy is said to name none; a mark copied along
// from another file (cp -a) is said as such.
int GRD_kept_check(int fd, const std::string &label, bool held, bool tell, std::string *copy);

// The same judgement for the writer in place of `fd`, who holds it locked
// for the write, and the writer's housekeeping of its own copies of the
// file (nothing is said of the file itself).  1, the copy's path in
// *copy: the file is cut, and must not be written in place.  0: it may
// be; a leftover copy of this user's of a file whole after all goes with
// its mark, and so does a mark naming such a copy since removed.  Other
// copies of this user's under the file's device and inode, which its mark
// does not name, are of a file replaced since or of an earlier write: one
// that holds the file's bytes goes, another is said once and renamed
// "zev_grid_stale.<...>".
int GRD_kept_tidy(int fd, const std::string &label, std::string *copy);
