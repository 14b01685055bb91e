// The small file helpers the grid-file modules share (grd_io.h).
#include "gridfile/grd_io.h"

#include <unistd.h>

#include <cerrno>

size_t GRD_read_at(int fd, off_t at, void *buf, size_t n)
{
    auto *b = static_cast<unsigned char *>(buf);
    size_t got = 0;
    while (got < n) {
        const ssize_t r = pread(fd, b + got, n - got, at + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    return got;
}
