// The package's grid files: one 1000 x 1000 grid (a smooth temperature-like
// field with a few missing points) written and read as text records and as
// big-endian records, through GRD_open, GRD_putinfo / GRD_getinfo,
// GRD_write / GRD_read and GRD_close; files of small records (8 x 8) read
// through by a slot held open, 10,000 of them appended to a file (access
// 2), and a file read by one slot while another appends to it, as text and
// as big-endian records, and the first append of an open to a file of many
// records or of one large one.  The files are written in
// the folder $ZEV_BENCH_DIR names, else the temporary folder.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "bench_main.h"
#include "zevgrd.h"

namespace {

constexpr int SIZE = 1000;

struct Field {
    GRD_report grd;
    Field()
    {
        std::memset(&grd, 0, sizeof grd);
        GRD_init(&grd);
        DOM_init(&grd.domain);
        grd.domain.proj = 4;
        grd.domain.plat = 25;
        grd.domain.plon = -95;
        grd.domain.param[0] = grd.domain.param[1] = 25;
        grd.domain.param[2] = 0;
        grd.domain.clat = 40;
        grd.domain.clon = -95;
        grd.domain.dx = grd.domain.dy = 0.05f;
        grd.domain.nx = grd.domain.ny = SIZE;
        GRD_alloc(&grd);
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x)
                grd.grid[y * SIZE + x] = (x * y) % 997 == 0 ? -9999.0f
                                                             : 273.15f + 20.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f);
        std::strcpy(grd.datim, "12Z 15 MAR 24");
        std::strcpy(grd.info, "surface temperature");
        std::strcpy(grd.units, "K");
        grd.source = 7;
    }
    ~Field() { GRD_free(&grd); }
};

Field &field()
{
    static Field f;
    return f;
}

std::string temp_file(const std::string &name) { return zev_bench::own_dir("zev_bench_grid_") + "/" + name; }

const char *label(int type) { return type == 3 ? "big-endian" : "text"; }

bool write_file(const std::string &name, int type)
{
    int t = type;
    const int fd = GRD_open(name.c_str(), 1, &t);
    if (fd < 0) return false;
    GRD_info info{};
    int n = 0;
    const bool ok = GRD_putinfo(fd, &info) == 0 && GRD_write(fd, &field().grd, 0, &n) == 0;
    return GRD_close(fd) == 0 && ok;
}

void BM_GridWrite(benchmark::State &state)
{
    const int type = static_cast<int>(state.range(0));
    const std::string f = temp_file(type == 3 ? "w.grdb" : "w.grd");
    for (auto _ : state)
        if (!write_file(f, type)) {
            state.SkipWithError("write failed");
            break;
        }
    state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
    state.SetLabel(label(type));
}
BENCHMARK(BM_GridWrite)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_GridRead(benchmark::State &state)
{
    const int type = static_cast<int>(state.range(0));
    const std::string f = temp_file(type == 3 ? "r.grdb" : "r.grd");
    if (!write_file(f, type)) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        int t = 0;
        const int fd = GRD_open(f.c_str(), 0, &t);
        GRD_info info{};
        GRD_report back;
        std::memset(&back, 0, sizeof back);
        GRD_init(&back);
        int n = 0;
        const bool ok = fd >= 0 && GRD_getinfo(fd, &info) == 0 && GRD_read(fd, &back, 0, &n) == 0 && back.grid;
        benchmark::DoNotOptimize(back.grid);
        GRD_free(&back);
        if (fd >= 0) GRD_close(fd);
        if (!ok) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * SIZE * SIZE);
    state.SetLabel(label(type));
}
BENCHMARK(BM_GridRead)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// A small record (8 x 8) of the big grid's domain, values 270 + i.
struct Small {
    GRD_report grd;
    Small()
    {
        std::memset(&grd, 0, sizeof grd);
        GRD_init(&grd);
        grd.domain = field().grd.domain;
        grd.domain.nx = grd.domain.ny = 8;
        GRD_alloc(&grd);
        for (int i = 0; i < 64; ++i) grd.grid[i] = 270.0f + static_cast<float>(i);
        std::strcpy(grd.datim, "12Z 15 MAR 24");
        std::strcpy(grd.info, "surface temperature");
        grd.source = 7;
    }
    ~Small() { GRD_free(&grd); }
    Small(const Small &) = delete;
    Small &operator=(const Small &) = delete;
};

Small &small_record()
{
    static Small small;
    return small;
}

// Writes `records` small records to `f` as `type` through slot access
// `access` (1 creates or overwrites, 2 appends); true when every record and
// the close went through.
bool put_small(const std::string &f, int type, int access, int records)
{
    Small &small = small_record();
    int t = type;
    const int fd = GRD_open(f.c_str(), access, &t);
    GRD_info info{};
    bool ok = fd >= 0 && GRD_putinfo(fd, &info) == 0;
    for (int r = 0; ok && r < records; ++r) {
        int n = r;
        ok = GRD_write(fd, &small.grd, 0, &n) == 0;
    }
    if (fd >= 0 && GRD_close(fd) != 0) ok = false;
    return ok;
}

// The records of `f` whose header reads, or -1 when it does not open.
long count_records(const std::string &f)
{
    int t = 0;
    const int fd = GRD_open(f.c_str(), 0, &t);
    GRD_info info{};
    if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
        if (fd >= 0) GRD_close(fd);
        return -1;
    }
    GRD_report back;
    std::memset(&back, 0, sizeof back);
    GRD_init(&back);
    long n = 0;
    for (int num = 0; GRD_read(fd, &back, 1, &num) == 0; num = static_cast<int>(++n)) {}
    GRD_free(&back);
    return GRD_close(fd) == 0 ? n : -1;
}

// A file of N small records held open and read through record by record,
// the header and then the values of each, as the calculator's search
// does, as text and as big-endian records: the cost a record of whatever
// each read does to see the file as it is now (locks, checks), which
// grows with the reads, never with the file.
void BM_RecordScan(benchmark::State &state)
{
    const int records = static_cast<int>(state.range(0)), type = static_cast<int>(state.range(1));
    const std::string f = temp_file("scan" + std::to_string(records) + (type == 3 ? ".grdb" : ".grd"));
    if (!put_small(f, type, 1, records)) {
        state.SkipWithError("write failed");
        return;
    }
    int t = 0;
    const int fd = GRD_open(f.c_str(), 0, &t);
    GRD_info info{};
    if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
        if (fd >= 0) GRD_close(fd);
        state.SkipWithError("open failed");
        return;
    }
    GRD_report back;
    std::memset(&back, 0, sizeof back);
    GRD_init(&back);
    zev_bench::mark_begin();
    for (auto _ : state) {
        int r = 0;
        for (; r < records; ++r) {
            int n = r;
            if (GRD_read(fd, &back, 1, &n) != 0 || GRD_read(fd, &back, 0, &n) != 0) break;
        }
        benchmark::DoNotOptimize(back.grid);
        if (r < records) {
            state.SkipWithError(("read failed at record " + std::to_string(r)).c_str());
            break;
        }
    }
    zev_bench::mark_end(static_cast<long>(state.iterations()) * records);
    GRD_free(&back);
    GRD_close(fd);
    state.SetItemsProcessed(state.iterations() * records);
    state.SetLabel(label(type));
}
BENCHMARK(BM_RecordScan)
    ->ArgNames({"records", "type"})
    ->Args({10, 2})
    ->Args({100, 2})
    ->Args({1000, 2})
    ->Args({10, 3})
    ->Args({100, 3})
    ->Args({1000, 3})
    ->Unit(benchmark::kMicrosecond);

// 10,000 small records appended one by one through one slot (access 2)
// to a file emptied before each pass (outside the timing): the cost a
// record of an append's locks and checks.  The file is read back after the
// last pass and must hold that pass's records.
void BM_RecordAppend(benchmark::State &state)
{
    constexpr int records = 10000;
    const int type = static_cast<int>(state.range(0));
    const std::string f = temp_file(type == 3 ? "append.grdb" : "append.grd");
    zev_bench::mark_begin();
    for (auto _ : state) {
        state.PauseTiming();
        const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const bool emptied = fd >= 0 && ::close(fd) == 0;
        state.ResumeTiming();
        if (!emptied) {
            state.SkipWithError("cannot empty the file");
            break;
        }
        if (!put_small(f, type, 2, records)) {
            state.SkipWithError("append failed");
            break;
        }
    }
    zev_bench::mark_end(static_cast<long>(state.iterations()) * records);
    if (const long n = count_records(f); !state.error_occurred() && n != records)
        state.SkipWithError(("the file holds " + std::to_string(n) + " records after the appends").c_str());
    state.SetItemsProcessed(state.iterations() * records);
    state.SetLabel(label(type));
}
BENCHMARK(BM_RecordAppend)->ArgName("type")->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// A file of package records read while it grows: one slot reads record
// after record (the header and then the values of each) while another
// slot of the same program, held open for appending (access 2), adds one
// record after each read, from one record to N + 1, as text and as
// big-endian records.  Each read finds the file larger than at its last
// read: a reader that goes on from where it stood costs the same a
// record at 1,000, 2,000 and 4,000 records; one that reads the file from
// its start again costs the square of them.  Each value read must be
// its record's number.
void BM_RecordGrow(benchmark::State &state)
{
    const int records = static_cast<int>(state.range(0)), type = static_cast<int>(state.range(1));
    const std::string f = temp_file(type == 3 ? "grow.grdb" : "grow.grd");
    Small &small = small_record();
    GRD_report back;
    std::memset(&back, 0, sizeof back);
    GRD_init(&back);
    std::string failed;
    zev_bench::mark_begin();
    for (auto _ : state) {
        state.PauseTiming();
        small.grd.grid[0] = 0.0f;
        const bool written = put_small(f, type, 1, 1);
        state.ResumeTiming();
        if (!written) {
            failed = "write failed";
            break;
        }
        int t = 0, at = type;
        const int rd = GRD_open(f.c_str(), 0, &t);
        const int wr = GRD_open(f.c_str(), 2, &at);
        GRD_info info{};
        if (rd < 0 || wr < 0 || GRD_getinfo(rd, &info) != 0) failed = "open failed";
        for (int r = 0; failed.empty() && r < records; ++r) {
            int n = r;
            if (GRD_read(rd, &back, 1, &n) != 0 || GRD_read(rd, &back, 0, &n) != 0 || n != r ||
                back.grid[0] != static_cast<float>(r)) {
                failed = "read failed or wrong at record " + std::to_string(r);
                break;
            }
            small.grd.grid[0] = static_cast<float>(r + 1);
            int w = r + 1;
            if (GRD_write(wr, &small.grd, 0, &w) != 0) failed = "append failed at record " + std::to_string(r + 1);
        }
        if (rd >= 0) GRD_close(rd);
        if (wr >= 0 && GRD_close(wr) != 0 && failed.empty()) failed = "close failed";
        if (!failed.empty()) break;
    }
    zev_bench::mark_end(static_cast<long>(state.iterations()) * records);
    small.grd.grid[0] = 270.0f;
    GRD_free(&back);
    if (!failed.empty()) state.SkipWithError(failed.c_str());
    state.SetItemsProcessed(state.iterations() * records);
    state.SetLabel(label(type));
}
BENCHMARK(BM_RecordGrow)
    ->ArgNames({"records", "type"})
    ->Args({1000, 2})
    ->Args({2000, 2})
    ->Args({4000, 2})
    ->Args({1000, 3})
    ->Args({2000, 3})
    ->Args({4000, 3})
    ->Unit(benchmark::kMillisecond);

// ---- the first append of an open ----
// What an open for appending costs as a program run once per product
// meets it: a file of N small records (8 x 8; text or big-endian) is
// opened for appending, takes one small record and is closed.
// BM_AppendOpen lets the file grow by that record each time (an hourly
// job appends to the file the last hour's job closed); BM_AppendOpenCut
// cuts it back to its first size outside the timing, so that each open
// finds a file changed since the package last closed it, as after another
// program's write.  A file of one large big-endian record (8200 x 8200, a
// sparse file) is cut back the same way.

// A file of one big-endian record of 8200 x 8200 values, a hole of zeros.
bool put_large(const std::string &f)
{
    const std::string head = "VEDOZAV\n12Z 15 MAR 24\n3-large\n1 3 1 0 100 500 0 11\nLL 40 -100 0.01 0.01 8200 8200\n";
    const off_t size = static_cast<off_t>(head.size()) + 8200LL * 8200 * 4 + 1;
    const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                    pwrite(fd, "\n", 1, size - 1) == 1;
    return ::close(fd) == 0 && ok;
}

// `cut`: the file is cut back to its first size after each append.
void append_one(benchmark::State &state, const std::string &f, int type, bool cut)
{
    struct stat st;
    if (stat(f.c_str(), &st) != 0) {
        state.SkipWithError("no file");
        return;
    }
    for (auto _ : state) {
        if (!put_small(f, type, 2, 1)) {
            state.SkipWithError("append failed");
            break;
        }
        if (!cut) continue;
        state.PauseTiming();
        const bool back = truncate(f.c_str(), st.st_size) == 0;
        state.ResumeTiming();
        if (!back) {
            state.SkipWithError("cannot cut the file back");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// A small file written anew (GRD_open(name, 1, ...), one record, close)
// in a folder that holds N other files: each such write looks through the
// folder's names for what writers killed before their rename left there,
// so its cost grows with the folder.
void BM_ReplaceInFolder(benchmark::State &state)
{
    const int others = static_cast<int>(state.range(0));
    const std::string dir = temp_file("folder" + std::to_string(others));
    mkdir(dir.c_str(), 0700);
    for (int i = 0; i < others; ++i) {
        const int fd = open((dir + "/other" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            state.SkipWithError("cannot fill the folder");
            return;
        }
        close(fd);
    }
    const std::string f = dir + "/small.grd";
    for (auto _ : state)
        if (!put_small(f, 2, 1, 1)) {
            state.SkipWithError("write failed");
            break;
        }
    state.SetLabel(std::to_string(others) + " other files");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_ReplaceInFolder)->Arg(0)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One record appended to a file of N small records (type 2 text, 3
// big-endian): the file growing by it (sealed at each close, as an hourly
// job's file is), or cut back after each append (never sealed, so framed
// at each open).
void append_open(benchmark::State &state, bool cut)
{
    const int records = static_cast<int>(state.range(0)), type = static_cast<int>(state.range(1));
    const std::string f = temp_file(std::string(cut ? "append_cut" : "append_open") + std::to_string(records) +
                                    (type == 3 ? ".grdb" : ".grd"));
    if (!put_small(f, type, 1, records) || (!cut && !put_small(f, type, 2, 1))) {
        state.SkipWithError("write failed");
        return;
    }
    append_one(state, f, type, cut);
    state.SetLabel(type == 3 ? "big-endian" : "text");
    unlink(f.c_str());
}
void BM_AppendOpen(benchmark::State &state) { append_open(state, false); }
void BM_AppendOpenCut(benchmark::State &state) { append_open(state, true); }
void append_sizes(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"records", "type"});
    for (int type : {2, 3})
        for (int records : {1000, 10000, 100000}) b->Args({records, type});
    b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_AppendOpen)->Apply(append_sizes);
BENCHMARK(BM_AppendOpenCut)->Apply(append_sizes);

// N opens for appending of a new file, one small record each (a program
// run once per product, the calculator's "app"): the time of the N, which
// grows as N where each open costs the same.  The file must hold the N
// records afterwards.
void BM_AppendLoop(benchmark::State &state)
{
    const int opens = static_cast<int>(state.range(0)), type = static_cast<int>(state.range(1));
    const std::string f = temp_file(type == 3 ? "append_loop.grdb" : "append_loop.grd");
    for (auto _ : state) {
        state.PauseTiming();
        unlink(f.c_str());
        state.ResumeTiming();
        for (int i = 0; i < opens; ++i)
            if (!put_small(f, type, 2, 1)) {
                state.SkipWithError(("append failed at open " + std::to_string(i)).c_str());
                break;
            }
        if (state.error_occurred()) break;
    }
    if (const long n = count_records(f); !state.error_occurred() && n != opens)
        state.SkipWithError(("the file holds " + std::to_string(n) + " records after the appends").c_str());
    state.SetItemsProcessed(state.iterations() * opens);
    state.SetLabel(label(type));
    unlink(f.c_str());
}
BENCHMARK(BM_AppendLoop)
    ->ArgNames({"opens", "type"})
    ->Args({1000, 2})
    ->Args({2000, 2})
    ->Args({4000, 2})
    ->Args({1000, 3})
    ->Args({2000, 3})
    ->Args({4000, 3})
    ->Unit(benchmark::kMillisecond);

// One record appended to a file of one big-endian record of 269 MB: its
// values are sought over.
void BM_AppendOpenLargeRecord(benchmark::State &state)
{
    const std::string f = temp_file("append_large.grdb");
    if (!put_large(f)) {
        state.SkipWithError("write failed");
        return;
    }
    append_one(state, f, 3, true);
    unlink(f.c_str());
}
BENCHMARK(BM_AppendOpenLargeRecord)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv)
{
    const int status = zev_bench::run(argc, argv);
    std::filesystem::remove_all(std::filesystem::path(temp_file("x")).parent_path());
    return status;
}
