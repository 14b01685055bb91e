// grib_stats FILE...: reads every record of each GRIB file with values
// through the grid-file interface and prints one line a record: record
// number (from 0 in each file), variable, level type, level, forecast
// time, the number of points that have a value (not -9999) and their
// minimum, maximum and mean.  The reading of a file ends at its first
// record that cannot be read.  Used by bench/compare_eccodes.sh.  The
// variable tables are taken from the source tree's etc/.
#include <cstdio>
#include <cstdlib>

#include "zevgrd.h"
#include "core/resrc.h"

namespace {

// The records of one file; false when it cannot be opened or holds none.
bool file_stats(const char *name, GRD_report &grd)
{
    int type = GRD_GRIB;
    const int fd = GRD_open(name, 0, &type);
    GRD_info info{};
    if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
        std::fprintf(stderr, "grib_stats: cannot read %s\n", name);
        if (fd >= 0) GRD_close(fd);
        return false;
    }
    int n = 0;
    for (;; ++n) {
        int num = n;
        if (GRD_read(fd, &grd, 0, &num) != 0 || !grd.grid) break;
        const long count = static_cast<long>(grd.domain.nx) * grd.domain.ny;
        long have = 0;
        double sum = 0, lo = 0, hi = 0;
        for (long i = 0; i < count; ++i) {
            const float v = grd.grid[i];
            if (v == -9999.0f) continue;
            if (have == 0 || v < lo) lo = v;
            if (have == 0 || v > hi) hi = v;
            sum += v;
            ++have;
        }
        std::printf("%d %d %d %d %d %ld %.9g %.9g %.9g\n", n, grd.var, grd.ltype, grd.level, grd.time, have, lo,
                    hi, have ? sum / have : 0.0);
    }
    GRD_close(fd);
    return n > 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: grib_stats FILE...\n");
        return 2;
    }
    // The variable and model tables that name the fields.
    RES_put("file_path", ZEV_ETC_DIR);
    GRD_report grd{};
    GRD_init(&grd);
    DOM_init(&grd.domain);
    bool ok = true;
    for (int i = 1; i < argc; ++i) ok = file_stats(argv[i], grd) && ok;
    std::free(grd.grid);
    return ok ? 0 : 1;
}
