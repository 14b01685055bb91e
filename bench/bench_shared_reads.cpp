// Every record of every GRIB edition 1, GRIB edition 2 and netCDF file of
// the shared data folder (grib1/, grib2/, netcdf/) read with its values,
// as a program reads a whole file: GRD_open (type detected), GRD_getinfo,
// GRD_read of each record until the file ends, GRD_close.  One benchmark a
// file, named by its folder and name ("BM_SharedRead/grib2/ngm.grib2");
// counters: the records read and their grid points.
//
// A read that opens nothing, reads no record, or reads another number of
// records than the file holds is a failure: kFiles gives the count of each
// file known here (GRIB: the fields ecCodes' grib_ls lists; netCDF: the
// steps and levels of the variable "GRIDVAR" names, which the file's
// benchmark sets, as ncdump shows them), and a file not listed must give
// the same count on every pass.  Files whose packing or layout the package
// does not read are skipped with the reason, and compressed files (.xz)
// are left out.  Without the shared data folder the one benchmark
// BM_SharedRead is skipped with a message.
//
// Only the grid-file interface is used, so the same source builds against
// older trees of the package to compare them in one run
// (scripts/bench-compare.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_main.h"
#include "zevgrd.h"
#include "core/mess.h"
#include "core/resrc.h"

namespace {

const char *const kFolders[] = {"grib1", "grib2", "netcdf"};

struct Known {
    const char *name;     // folder/name
    long records;         // records the file holds; 0 when it is not read
    const char *gridvar;  // "GRIDVAR" for a foreign netCDF file, or nullptr
    const char *refused;  // why the package does not read it, or nullptr
};

const Known kFiles[] = {
    {"grib1/CMC_reg_WIND_ISBL_300_ps60km_2010052400_P012.grib", 1, nullptr, nullptr},
    {"grib1/HPPI89_KWBC.grb", 1, nullptr, nullptr},
    {"grib1/complex_packing.grib1", 0, nullptr, "second-order packing is not read"},
    {"grib1/era5-levels-members.grib", 160, nullptr, nullptr},
    {"grib1/fnmoc_airtmp_mercator.grib1", 1, nullptr, nullptr},
    {"grib1/jma.grib1", 1, nullptr, nullptr},
    {"grib1/ncepPredefinedGds.grib1", 1, nullptr, nullptr},
    {"grib1/noaaRFC-QPE.grib1", 1, nullptr, nullptr},
    {"grib1/regular_latlon_surface.grib1", 1, nullptr, nullptr},
    {"grib2/Eumetsat.VerticalPerspective.grib2", 0, nullptr,
     "its product begins at byte 899, past the 200 bytes the type is told by"},
    {"grib2/HLYA10_KWBC_wmo_heading.grib2", 0, nullptr, "PNG packing (template 5.41) is not read"},
    {"grib2/MRMS_LowLevelCompositeReflectivity_00.50_20141207-072038.grib2", 0, nullptr,
     "PNG packing (template 5.41) is not read"},
    {"grib2/Z__C_RJTD_20160822020000_NOWC_GPV_Ggis10km_Pphw10_FH0000-0100_grib2.bin", 7, nullptr, nullptr},
    {"grib2/ds.sky.grib2", 1, nullptr, nullptr},
    {"grib2/ds.snow.grib2", 1, nullptr, nullptr},
    {"grib2/dspr.temp.bin", 4, nullptr, nullptr},
    {"grib2/ecmwf_second_order_temperature_regular.grib2", 0, nullptr,
     "second-order packing (template 5.50002) is not read"},
    {"grib2/gdaswave.t00z.wcoast.0p16.f000.grib2", 19, nullptr, nullptr},
    {"grib2/gfs.t12z.pgrbf120.2p5deg.grib2", 343, nullptr, nullptr},
    {"grib2/nam.t00z.awp21100.tm00.grib2", 181, nullptr, nullptr},
    {"grib2/ngm.grib2", 5, nullptr, nullptr},
    {"grib2/regular_latlon_surface.grib2", 1, nullptr, nullptr},
    {"grib2/scanning_mode_with_bitmap.grib2", 1, nullptr, nullptr},
    {"grib2/sref_eta.grib2", 1, nullptr, nullptr},
    // Cloud_water, the file's other variable, has no name the package knows.
    {"netcdf/GFS_Global_onedeg_20120515_1200.grib2.nc", 1, "Temperature_surface", nullptr},
    // 20 steps of 6 isobaric levels.
    {"netcdf/GFS_Puerto_Rico_191km_20090729_0000.nc", 120, "Temperature_isobaric", nullptr},
};

const Known *known(const std::string &name)
{
    for (const Known &k : kFiles)
        if (name == k.name) return &k;
    return nullptr;
}

void quiet(M_type, const std::string &) {}

void read_whole(benchmark::State &state, const std::string &path, const Known *k)
{
    if (k && k->refused) {
        zev_bench::skip(state, k->refused);
        return;
    }
    RES_put("file_path", ZEV_ETC_DIR);
    MESS_set_writer(quiet);
    if (k && k->gridvar) setenv("GRIDVAR", k->gridvar, 1);
    GRD_report grd;
    std::memset(&grd, 0, sizeof grd);
    GRD_init(&grd);
    const long want = k ? k->records : -1;
    long records = -1, points = 0;
    for (auto _ : state) {
        int t = 0;
        const int fd = GRD_open(path.c_str(), 0, &t);
        GRD_info info{};
        if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
            if (fd >= 0) GRD_close(fd);
            state.SkipWithError("cannot open the file");
            break;
        }
        long n = 0, p = 0;
        for (;; ++n) {
            int num = static_cast<int>(n);
            if (GRD_read(fd, &grd, 0, &num) != 0 || !grd.grid) break;
            benchmark::DoNotOptimize(grd.grid[0]);
            p += static_cast<long>(grd.domain.nx) * grd.domain.ny;
        }
        GRD_close(fd);
        const long expected = want >= 0 ? want : records;
        if (n == 0 || (expected >= 0 && n != expected)) {
            state.SkipWithError(("read " + std::to_string(n) + " records of " +
                                 (expected >= 0 ? std::to_string(expected) : std::string("some")))
                                    .c_str());
            break;
        }
        records = n;
        points = p;
    }
    GRD_free(&grd);
    if (k && k->gridvar) unsetenv("GRIDVAR");
    MESS_set_writer(nullptr);
    state.counters["records"] = static_cast<double>(records);
    state.counters["points"] = static_cast<double>(points);
}

void absent(benchmark::State &state, const std::string &dir) { zev_bench::skip(state, "not there: " + dir); }

// Registers one benchmark a file of the shared folders, in name order.
void register_files()
{
    const std::string root = zev_bench::shared_dir();
    std::error_code ec;
    if (root.empty() || !std::filesystem::is_directory(root + "/grib2", ec)) {
        benchmark::RegisterBenchmark("BM_SharedRead", absent, root);
        return;
    }
    for (const char *folder : kFolders) {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator(root + "/" + folder, ec))
            if (e.is_regular_file(ec) && e.path().extension() != ".xz") names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string &name : names)
            benchmark::RegisterBenchmark(("BM_SharedRead/" + std::string(folder) + "/" + name).c_str(), read_whole,
                                         root + "/" + folder + "/" + name, known(std::string(folder) + "/" + name))
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime()
                ->UseRealTime();
    }
}

}  // namespace

int main(int argc, char **argv)
{
    register_files();
    return zev_bench::run(argc, argv);
}
