// The main of the benchmark programs, and how a benchmark tells a failure
// from input that is not there.
//
// Google Benchmark's own main ends with status 0 whatever the benchmarks
// reported, so a benchmark that failed to read its data went by unseen in
// a run of many.  ZEV_BENCHMARK_MAIN() runs the benchmarks through a
// reporter that passes every run on to the usual display (console, JSON or
// CSV as the options say) and keeps the runs that ended in
// State::SkipWithError.  The program then names them on standard error and
// ends with status 1.
//
// A benchmark whose input is absent (the shared data folder, an X server)
// has not failed: it calls zev_bench::skip, whose message begins with
// "skipped: ", and the program still ends with status 0.  Every other
// SkipWithError is a failure.
//
// The shared data folder is the one beside the source tree, or the folder
// $ZEV_SHARED_DATA names (a tree checked out where the shared data are not
// its neighbour).  The files a benchmark writes go to the folder
// $ZEV_BENCH_DIR names, else to the temporary folder, so that the same run
// can be made on another file system.
//
// A run under `strace -f` can be cut to the timed loop: mark_begin() and
// mark_end() stand on either side of it and each make one failing
// access(2) of a path that names what was done in between
// (scripts/bench-syscalls.sh counts the calls between them).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace zev_bench {

inline constexpr char kSkipped[] = "skipped: ";

// Ends the benchmark for input that is not there; not a failure.
inline void skip(benchmark::State &state, const std::string &why)
{
    state.SkipWithError((kSkipped + why).c_str());
}

// The shared data folder.
inline std::string shared_dir()
{
    const char *env = std::getenv("ZEV_SHARED_DATA");
    if (env && *env) return env;
#ifdef ZEV_SHARED_DATA
    return ZEV_SHARED_DATA;
#else
    return "";
#endif
}

// The path of `rel` in the shared data folder.
inline std::string shared(const std::string &rel) { return shared_dir() + "/" + rel; }

// The folder the benchmarks write their files in: $ZEV_BENCH_DIR, else the
// temporary folder ($TMPDIR or /tmp).
inline std::string work_dir()
{
    const char *env = std::getenv("ZEV_BENCH_DIR");
    if (env && *env) return env;
    std::error_code ec;
    std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : tmp.string();
}

// The folder of the program's own files under work_dir(), `prefix` and
// the process number, made at the first call (which gives the prefix).
// A folder that cannot be made ends the program with status 1.
inline std::string own_dir(const std::string &prefix)
{
    static const std::string dir = [&prefix] {
        std::string d = work_dir() + "/" + prefix + std::to_string(getpid());
        std::error_code ec;
        std::filesystem::create_directories(d, ec);
        if (ec) {
            std::cerr << "cannot make the folder " << d << ": " << ec.message() << "\n";
            std::exit(1);
        }
        return d;
    }();
    return dir;
}

// The marks around a timed loop for a count of its system calls: the
// path names the benchmark's units done in the loop (records read or
// written), so that a count can be given a unit.  The calls fail at once
// (no such folder) and cost about a microsecond each.
inline void mark_begin() { (void)::access("/zev-bench-mark/begin", F_OK); }
inline void mark_end(long units)
{
    (void)::access(("/zev-bench-mark/end/" + std::to_string(units)).c_str(), F_OK);
}

// True when `path` is there; else the benchmark is skipped, naming it.
inline bool present_or_skip(benchmark::State &state, const std::string &path)
{
    std::error_code ec;
    if (!path.empty() && std::filesystem::exists(path, ec)) return true;
    skip(state, "not there: " + path);
    return false;
}

// Passes every report on to `inner` and keeps the runs that failed and
// those that were skipped.
class Tally : public benchmark::BenchmarkReporter {
public:
    explicit Tally(benchmark::BenchmarkReporter *inner) : inner_(inner) {}
    bool ReportContext(const Context &context) override { return inner_->ReportContext(context); }
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs) {
            if (!r.error_occurred) continue;
            const bool skipped = r.error_message.rfind(kSkipped, 0) == 0;
            (skipped ? skipped_ : failed_).push_back(r.benchmark_name() + ": " + r.error_message);
        }
        inner_->ReportRuns(runs);
    }
    void Finalize() override { inner_->Finalize(); }
    const std::vector<std::string> &failed() const { return failed_; }

private:
    benchmark::BenchmarkReporter *inner_;
    std::vector<std::string> failed_, skipped_;
};

// Runs the benchmarks the options select; 1 when any failed (named on
// standard error), else 0.
inline int run(int argc, char **argv)
{
    char arg0[] = "benchmark";
    char *args = arg0;
    if (!argv) {
        argc = 1;
        argv = &args;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::unique_ptr<benchmark::BenchmarkReporter> display(benchmark::CreateDefaultDisplayReporter());
    Tally tally(display.get());
    benchmark::RunSpecifiedBenchmarks(&tally);
    benchmark::Shutdown();
    if (tally.failed().empty()) return 0;
    std::cerr << argv[0] << ": " << tally.failed().size() << " benchmark(s) failed:\n";
    for (const std::string &f : tally.failed()) std::cerr << "  " << f << "\n";
    return 1;
}

}  // namespace zev_bench

#define ZEV_BENCHMARK_MAIN() \
    int main(int argc, char **argv) { return zev_bench::run(argc, argv); }
