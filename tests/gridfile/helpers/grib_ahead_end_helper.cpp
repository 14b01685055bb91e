// A program that reads a GRIB file of JPEG 2000 fields in order (so that
// the read-ahead starts its workers and registers its fork and exit
// hooks), ends the read-ahead with GRIB2_ahead_end, then forks and exits:
// no hook may run after the end, in the parent, in the child or at exit.
//
//   grib_ahead_end_helper FILE
//
// Exit status 0 when no hook ran, else the step that found one (or a
// failure to read the file).
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

#include "zevgrd.h"
#include "core/resrc.h"
#include "gridfile/grib2_ahead.h"

namespace {

int threads()
{
    int n = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

// Registered before the read-ahead registers its own exit hook, so run
// after it: the last word on the exit status.
void at_exit() { _exit(GRIB2_ahead_hook_runs() == 0 ? 0 : 9); }

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    std::atexit(at_exit);
    RES_put("file_path", ZEV_ETC_DIR);  // the tables that label the fields
    GRIB2_ahead_force_workers(2);
    int type = GRD_GRIB;
    const int fd = GRD_open(argv[1], 0, &type);
    GRD_info info{};
    if (fd < 0 || GRD_getinfo(fd, &info) != 0) _exit(3);
    GRD_report r{};
    GRD_init(&r);
    int fields = 0;
    for (int n = 0; n < 100; ++n, ++fields) {
        int num = n;
        if (GRD_read(fd, &r, 0, &num) != 0) break;
    }
    // Threads with the workers, and after the end (a sanitizer's own
    // thread, started with the first worker, stays).
    const int during = threads();
    GRIB2_ahead_end();
    const int after = threads();
    if (fields < 4 || during <= after) _exit(4);  // no worker ran, or none was joined
    // Fields read after the end are decoded by the reader.
    int num = 0;
    if (GRD_read(fd, &r, 0, &num) != 0 || threads() != after) _exit(6);
    const pid_t child = fork();
    if (child < 0) _exit(7);
    if (child == 0) _exit(GRIB2_ahead_hook_runs() == 0 ? 0 : 8);
    int status = -1;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) _exit(10);
    if (WEXITSTATUS(status) != 0) _exit(WEXITSTATUS(status));
    GRD_free(&r);
    GRD_close(fd);
    if (GRIB2_ahead_hook_runs() != 0) _exit(11);
    std::exit(0);
}
