// How a slot reads a netCDF file it holds open (classic and netCDF-4): the
// dataset of the slot's own file, the file mapped whole where the library
// cannot open it by a name, and the rule that keeps a dataset when its file
// left its name.
#include "gridfile/grd_held.h"

#include <cstring>

#include "core/mess.h"
#include "gridfile/cdf.h"

namespace grd_held {

namespace {

constexpr M_type kError = 192;

// The whole of the open file `fd` (named `name`, opened by `who`) mapped
// into *image.  false when it cannot be: a map refused after a message (and
// *why emptied), an empty file with *why as it was.
//
// A page of the mapping that lies wholly past the file's end faults when it
// is read (SIGBUS), so the file must not be cut under the library's reads.
// The file mapped is one its name no longer holds (replaced by a new file
// renamed over it, or removed): no writer of this package reaches it by that
// name, and one that reaches it through another link of it writes under the
// write lock, which waits for the read in progress (the library reads the
// mapping only within a read of the slot, under its read lock, and in
// ncclose).  Each read of the slot looks at the file under the lock first,
// and a file whose size moved since is opened anew before the library reads
// it again (renew); before a dataset on a mapping is closed, pages past the
// file's present end become pages of zeros (Image::cover_past_end), so that
// ncclose reads none of them.  Only a program outside the package that holds
// the file open for writing and cuts it in the middle of a read, ignoring
// the locks, would meet such a page.
bool map_whole(int fd, const char *who, const char *name, Image *image, std::string *why)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 0) return false;
    int err = 0;
    if (!image->map(fd, static_cast<size_t>(st.st_size), &err)) {
        MESS_print(kError, "%s: Unable to map grid file into memory (%s): %s\n", who, std::strerror(err), name);
        why->clear();
        return false;
    }
    return true;
}

}  // namespace

int open_netcdf(int fd, const char *who, const char *name, Image *image, std::string *why)
{
    image->release();
    why->clear();
    const std::string own = "/proc/self/fd/" + std::to_string(fd);
    struct stat mine, there;
    if (fstat(fd, &mine) != 0) return -1;
    const bool proc = stat(own.c_str(), &there) == 0 && there.st_dev == mine.st_dev && there.st_ino == mine.st_ino;
    *CDF_calls().ncopts = 0;
    int id = CDF_open_dataset(proc ? own.c_str() : name, 0, name, why);
    if (id == -1 && proc && !why->empty()) {
        const bool named = fstat(fd, &mine) == 0 && mine.st_nlink > 0 && stat(name, &there) == 0 &&
                           there.st_dev == mine.st_dev && there.st_ino == mine.st_ino;
        if (!named && map_whole(fd, who, name, image, why)) {
            id = CDF_open_image(image->data(), image->size(), name, why);
            if (id == -1) image->release();
        }
    }
    *CDF_calls().ncopts = NC_VERBOSE;
    if (id == -1 || proc) return id;
    if (stat(name, &there) != 0 || there.st_dev != mine.st_dev || there.st_ino != mine.st_ino) {
        CDF_calls().ncclose(id);
        MESS_print(kError, "%s: Grid file was renamed while it was opened: %s\n", who, name);
        return -1;
    }
    return id;
}

void close_held(int *id, Image *image, int fd)
{
    image->cover_past_end(fd);
    if (*id >= 0) CDF_calls().ncclose(*id);
    *id = -1;
    image->release();
}

// Whether the netCDF dataset of a slot stays as it is although the file
// of `fd`, its file, changed since the slot's last look `seen` (`now`
// the look under the read lock; `label` the file's name): only where what changed is that the file left its
// name, replaced by a new file renamed over it or removed.  The library
// then reads on what it read of the file, the version the slot holds, as a
// stream of package records reads on the old file, until the slot is
// closed and the name opened anew.
//
// That is so when the name no longer holds the file, one of its links went
// since the last look (the change the look saw), and its size and
// modification time are as they were, the last look having been settled
// (grd_lock.h: any change after it moves the change time).  Any other
// change opens the dataset anew: the change time alone moved with the name
// still holding the file (a write in place that put the modification time
// back, as `touch -m -d`, `cp -p` over the file and `rsync --inplace -t`
// do: the content changed and the times say nothing of it), or a file no
// name holds changed again without losing a link (written through a
// descriptor or another link).  What the library keeps of a file is no
// content of a later version: a dataset kept through a write in place
// would read new octets through the old metadata and caches.
//
// One order is not told apart: a write in place that puts the times back
// and the file's leaving its name, both between two reads of the slot (the
// unlink moves the change time over the write's).  Nothing of the file's
// status tells that write from none; the slot then reads on the dataset it
// holds, as before this check was made.
bool left_its_name(const GRD_lock_seen &seen, const std::string &label, int fd, const GRD_lock_seen &now)
{
    const struct stat &was = seen.st, &is = now.st;
    if (!seen.known || !seen.settled || !now.known || was.st_size != is.st_size ||
        was.st_mtim.tv_sec != is.st_mtim.tv_sec || was.st_mtim.tv_nsec != is.st_mtim.tv_nsec ||
        is.st_nlink >= was.st_nlink)
        return false;
    struct stat mine, named;
    if (fstat(fd, &mine) != 0) return false;
    if (stat(label.c_str(), &named) != 0) return errno == ENOENT || errno == ENOTDIR;
    return named.st_dev != mine.st_dev || named.st_ino != mine.st_ino;
}

}  // namespace grd_held
