// gridfile/grd_io: the small file helpers the grid-file modules share.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>

// Whether two file times are the same to the nanosecond.
inline bool GRD_same_time(const timespec &a, const timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Up to `n` bytes of the open file `fd` from offset `at` into `buf`,
// without moving its offset (a stream may read through it): reads again
// after an interrupted or short read until `n` bytes are read, the end of
// the file is met or a read fails.  How many were read.
size_t GRD_read_at(int fd, off_t at, void *buf, size_t n);
