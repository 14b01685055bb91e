// gridfile/grd_leftover: the new files that writers killed before their
// rename left beside the grid files they were replacing, and their removal.
//
// A replacement writes its new content into a file of its own in the
// target's folder (grd_replace.h), which has a hidden name
// ".<name>.<pid>.<n>" from its creation (where the system makes no unnamed
// files) or from the moment before its rename.  A writer killed while the
// file has that name (SIGKILL, a power cut) leaves it there, and nothing
// else ever removes it.  A later write in the folder does, where nothing can
// still be writing the file:
// - the name is exactly of that form (a part of at least one byte, the
//   writer's pid in decimal, a counter in decimal, neither with a leading
//   zero), the pid not this process's;
// - the entry is a regular file (never followed: a link, a folder, a device
//   is left alone) of one link, carrying the attribute GRD_LEFTOVER_ATTR
//   that every writer puts on its new file at its creation and takes off
//   right after the rename (a file of that name made by anything else,
//   a user's ".notes.20241215.1" say, is never a leftover; a file system
//   without user attributes keeps its leftovers), owned by this user (a
//   writer's file is its own until root gives it the old file's owner right
//   before the rename: that owner's writes in the folder then remove it);
// - no process of that pid lives on this host;
// - no writer holds the file's live mark: every writer holds, from the
//   creation of its new file until it closes it, a lock on one byte of it
//   that nobody else takes (GRD_leftover_hold).  Its pid names a process
//   only in its own host and pid namespace; the lock is seen by every
//   process of the host, a writer in a container sharing the folder
//   included, and dies with the writer;
// - the folder is on a local file system (a disk, memory, an overlay): over
//   NFS and other network file systems a writer of another host that runs
//   a build without the live mark would lose its file in the middle of its
//   write, and nothing is removed there.
// A pid since given to another process keeps the file until that process
// ends too: reuse only delays the removal, never removes a live writer's
// file.  The file is checked again right before it goes (the same device
// and inode as the one opened and looked at).
#pragma once

// Attribute of a writer's new file until its rename: the file is the
// package's own, and a leftover once its writer is gone.
constexpr const char *GRD_LEFTOVER_ATTR = "user.zev.new";

// Marks `fd`, a writer's new file, as the package's (GRD_LEFTOVER_ATTR) and
// puts the live mark on it for as long as the open file stays open.  false
// where its file system takes no such attribute or lock: the file is then
// never removed by a sweep.
bool GRD_leftover_hold(int fd);

// Takes GRD_LEFTOVER_ATTR off the writer's new file `fd` once it holds the
// target's name, so that the grid file does not carry it.
void GRD_leftover_unmark(int fd);

// Removes the leftovers of writers that no longer live from the folder open
// as `dir` (see above).  Nothing is said: a leftover holds no content of any
// file's name, and one that cannot be removed stays as before.
void GRD_leftover_sweep(int dir);
