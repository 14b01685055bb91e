// gridfile/grd_held: how a slot reads a netCDF file it holds open: the
// dataset opened on the slot's own file, the whole file mapped for the
// library where it cannot open the file by a name, and whether a dataset
// stays as it is when its file changed.  Internal to the grid-file module:
// the slot table (grd_read.cpp) keeps one Image per slot.
#pragma once

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "gridfile/grd_lock.h"

namespace grd_held {

// The whole of an open file mapped into memory, for the netCDF library to
// read a file it cannot open by a name (see open_netcdf): nothing is
// copied, so a large file costs the program no memory until its pages are
// read (a copy into memory of its own could pass a container's memory
// limit, which ends the program rather than refuse the allocation).
// Mapped read-only and private: the library reads a dataset opened
// NC_NOWRITE from memory in place and writes nothing into it (a write would
// fault).  Unmapped with its holder, or by release, which the holder calls
// only once the library's dataset on it is closed.
class Image {
public:
    Image() = default;
    ~Image() { release(); }
    Image(const Image &) = delete;
    Image &operator=(const Image &) = delete;
    // Maps the `size` bytes of the open file `fd`; false with the errno.
    bool map(int fd, size_t size, int *err)
    {
        release();
        void *at = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (at == MAP_FAILED) {
            *err = errno;
            return false;
        }
        at_ = at;
        size_ = size;
        return true;
    }
    // Pages of the mapping past the present end of the file mapped (`fd`),
    // which would fault when read, become pages of zeros: called before the
    // library's dataset on the mapping is closed.
    void cover_past_end(int fd)
    {
        struct stat st;
        if (!at_ || fd < 0 || fstat(fd, &st) != 0 || st.st_size < 0) return;
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t whole = (static_cast<size_t>(st.st_size) + page - 1) / page * page;
        if (whole >= size_) return;
        // Refused, the pages stay as they were: there is nothing else to do.
        (void)mmap(static_cast<unsigned char *>(at_) + whole, size_ - whole, PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    }
    void release()
    {
        if (at_) munmap(at_, size_);
        at_ = nullptr;
        size_ = 0;
    }
    const unsigned char *data() const { return static_cast<const unsigned char *>(at_); }
    size_t size() const { return size_; }

private:
    void *at_ = nullptr;
    size_t size_ = 0;
};

// The netCDF dataset of the open file `fd` (named `name`), read under the
// caller's read lock: the library opens the very file through
// /proc/self/fd; where that is missing, it opens the name, which must still
// be the file of `fd` after the open.  The HDF5 library (netCDF-4 files)
// looks up the file that link names by its path and fails when the name
// no longer holds the file (replaced by a new file renamed over it, or
// removed, at any moment up to the open's end): such a file is then mapped
// whole into *image and the library reads it there.  *image is released
// otherwise.  `who` opens it, for its messages; a refusal that was not said
// leaves its reason in *why (empty otherwise).
int open_netcdf(int fd, const char *who, const char *name, Image *image, std::string *why);

// Closes the dataset *id (-1 after) that reads the open file `fd`, through
// *image or not, and releases *image.
void close_held(int *id, Image *image, int fd);

// Whether the netCDF dataset of a slot whose file is named `label` stays
// as it is although the file of `fd`, its file, changed since the slot's
// last look `was` (`now` the look under the read lock); see grd_held.cpp.
bool left_its_name(const GRD_lock_seen &was, const std::string &label, int fd, const GRD_lock_seen &now);

}  // namespace grd_held
