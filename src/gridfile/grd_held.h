// gridfile/grd_held: how a slot reads a netCDF file it holds open (classic
// and netCDF-4): the dataset opened on the slot's own file while a name of
// the slot's holds it, a copy of its own once the file left that name, and
// whether a dataset stays as it is when its file changed.  Internal to the
// grid-file module: the slot table (grd_read.cpp) keeps one Image per slot.
#pragma once

#include <cstddef>
#include <string>

#include "gridfile/grd_lock.h"

namespace grd_held {

// A copy of a held file that no other program can cut, which the netCDF
// library reads from memory: an unnamed file (O_TMPFILE: no name any
// program could open it by, as good as gone when this process ends) in
// the held file's own folder where it takes one whole (a full file system
// or quota passes to the next place), else in the temporary
// folder ($TMPDIR, else /tmp), else in memory (memfd, up to a quarter of
// the machine's), filled by copy_file_range and mapped read-only.  On the
// same file system the kernel copies the file without passing its octets
// through the program, sharing its blocks where the file system can
// (btrfs, XFS); the pages of the mapping are the copy's own, read from it
// as the library reads them (no memory of the program's heap, no bound of
// 2 GiB).  Its space goes with release, which the holder calls once the
// library's dataset on it is closed (and with the holder).
class Image {
public:
    Image() = default;
    ~Image() { release(); }
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    // Copies the whole of the open regular file `fd` (whose name is
    // `path`, for the folder of the copy) as one version of it: the file's
    // size and times the same before and after the copy, the look before
    // made once any change within the file clock's present tick would have
    // moved the change time (a bounded wait), and the copy as long as the
    // file; with `want`, that version also the one the look `want` saw.
    // false, nothing held, with the reason in *why.
    bool copy(int fd, const char *path, const GRD_lock_seen *want, std::string *why);
    void release();
    bool held() const { return at_ != nullptr; }
    const unsigned char *data() const { return static_cast<const unsigned char *>(at_); }
    size_t size() const { return size_; }

private:
    int fd_ = -1;   // the unnamed copy
    void *at_ = nullptr;
    size_t size_ = 0;
};

// The netCDF dataset of the open file `fd` (named `name` in messages,
// `path` when given, else `name`, to look it up), read under the caller's
// read lock.  While the name holds the file the library opens the very
// file through /proc/self/fd (where that is missing, it opens the name,
// which must still be the file of `fd` after the open).  A file the name
// no longer holds (replaced by a new file renamed over it, or removed,
// also at any moment up to the open's end: the HDF5 library, which reads
// netCDF-4 files, looks the link up by its path and fails then) is copied
// whole into *image (Image::copy) and the library reads the copy: another
// program may cut the file itself, through another link or a descriptor,
// at any moment.  *image is released otherwise.  `who` opens it, for its
// messages; a refusal that was not said leaves its reason in *why (empty
// otherwise): the library's, or why no whole copy could be made.
int open_netcdf(int fd, const char *who, const char *name, Image *image, std::string *why,
                const char *path = nullptr);

// Moves the dataset *id, which reads the open file `fd` itself, to a copy
// in *image (free) of the version the look `now` saw, and closes the
// dataset it leaves: the dataset on the copy holds the same variables
// under the same ids.  false, the dataset and *image as they were, when no
// copy of that version can be made or opened.
bool move_to_copy(int *id, Image *image, int fd, const char *path, const GRD_lock_seen &now);

// Closes the dataset *id (-1 after), read through *image or not, and
// releases *image.
void close_held(int *id, Image *image);

// Whether the netCDF dataset of a slot whose file is named `label` stays
// as it is although the file of `fd`, its file, changed since the slot's
// last look `was` (`now` the look under the read lock); see grd_held.cpp.
bool left_its_name(const GRD_lock_seen &was, const std::string &label, int fd, const GRD_lock_seen &now);

// Test seam: called once in each copy, after its look before and before
// its first octet (NULL: none).
void copy_seam(void (*hook)());

}  // namespace grd_held
