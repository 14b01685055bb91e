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
// its neighbour).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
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
