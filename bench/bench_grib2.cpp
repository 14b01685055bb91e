// GRIB edition 2 headers: a header-only walk of every field of a GFS file
// (307 messages, 343 fields), as the grid calculator walks a file to find
// the grids it is asked for: sections walked, identification, grid and
// product decoded, fields named.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "zevgrd.h"
#include "core/mess.h"
#include "core/resrc.h"

namespace {

const std::string kFile = std::string(ZEV_SHARED_DATA) + "/grib2/gfs.t12z.pgrbf120.2p5deg.grib2";

void BM_Grib2HeaderWalk(benchmark::State &state)
{
    if (!std::filesystem::exists(kFile)) {
        state.SkipWithError("shared data missing");
        return;
    }
    RES_put("file_path", ZEV_ETC_DIR);
    MESS_set(0, 0x30);
    long fields = 0;
    for (auto _ : state) {
        int t = GRD_GRIB;
        const int fd = GRD_open(kFile.c_str(), 0, &t);
        GRD_info info{};
        if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
            state.SkipWithError("cannot open the GRIB file");
            break;
        }
        GRD_report grd;
        std::memset(&grd, 0, sizeof grd);
        GRD_init(&grd);
        int n = 0;
        for (;; ++n) {
            int num = n;
            if (GRD_read(fd, &grd, 1, &num) != 0) break;
            benchmark::DoNotOptimize(grd.var);
        }
        GRD_close(fd);
        if (n != 343) state.SkipWithError("unexpected field count");
        fields += n;
    }
    state.SetItemsProcessed(fields);
}
BENCHMARK(BM_Grib2HeaderWalk)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
