// A netCDF grid file (classic and netCDF-4) held open by a slot after it
// left its name, while another program cuts it through another hard link
// and writes its octets back: every read of the slot is the grid whole or
// refused with a message, never a signal and never zeros at status 0; and
// the refusals of a held dataset that cannot be opened again say why.
//
// The processes take turns through pipes; the program that cuts runs
// without pause while the slot reads, so that cuts fall inside reads.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "grid_fixture.h"
#include "gridfile/grd_held.h"
#include "zevgrd.h"
#include "../support/peer_tool.h"
#include "../support/pipe.h"

using namespace gridfix;

namespace {

// Runs `body` in a child that first closes `fds` (ends it must not hold);
// its pid.  The child ends with _exit.
pid_t child(const std::vector<int> &fds, const std::function<int()> &body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        for (int fd : fds)
            if (fd >= 0) close(fd);
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    return pid;
}

// "exit N", or the signal that ended the child.
std::string ending(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return "not waited for";
    if (WIFSIGNALED(status)) return std::string("signal ") + std::to_string(WTERMSIG(status));
    return "exit " + std::to_string(WEXITSTATUS(status));
}

std::string contents(const std::string &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` over the open file `fd` from its start, in pieces.
bool write_back(int fd, const std::string &bytes)
{
    constexpr size_t kPiece = 256 * 1024;
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = std::min(kPiece, bytes.size() - at);
        const ssize_t k = pwrite(fd, bytes.data() + at, n, static_cast<off_t>(at));
        if (k <= 0) return false;
        at += static_cast<size_t>(k);
    }
    return true;
}

class HeldNetcdf : public GridTest {
protected:
    Grid old_grid, new_grid;
    void SetUp() override
    {
        GridTest::SetUp();
        // No value is 0: a read of zeros is never the grid.
        make_grid(old_grid, 1000, 500, [](int i) { return 1.0f + 0.001f * static_cast<float>(i % 977); });
        make_grid(new_grid, 20, 10, [](int i) { return -5.0f - static_cast<float>(i); });
    }
    // `name` in the package's schema holding `g`, converted to netCDF-4
    // with `nc4`; its path, "" when it cannot be made.
    std::string file_of(const std::string &name, Grid &g, bool nc4) const
    {
        const std::string p = save_cdf(name, {&g.r});
        if (!nc4) return p;
        const std::string cmd = "nccopy -k nc4 " + p + " " + p + "4";
        if (std::system(cmd.c_str()) != 0 || std::rename((p + "4").c_str(), p.c_str()) != 0) return "";
        return p;
    }
    // The old grid's file as `f.nc`, linked as `keep.nc`, and the new grid's
    // as `new.nc`; false when they cannot be made.
    bool files(bool nc4)
    {
        std::error_code ec;
        for (const char *n : {"f.nc", "keep.nc", "new.nc"}) fs::remove(path(n), ec);
        return !file_of("f.nc", old_grid, nc4).empty() && !file_of("new.nc", new_grid, nc4).empty() &&
               link(path("f.nc").c_str(), path("keep.nc").c_str()) == 0;
    }
    bool replace() const { return std::rename(path("new.nc").c_str(), path("f.nc").c_str()) == 0; }
    // What a read of record 0 of slot `fd` gave: 'w' the old grid whole,
    // 'r' refused with a message, 'z' status 0 with values that are not
    // the grid (zeros), 's' refused without a word.
    char read_once(int fd) const
    {
        messages().clear();
        Grid back;
        int n = 0;
        const int res = GRD_read(fd, &back.r, 0, &n);
        if (res != 0) return all_messages().empty() ? 's' : 'r';
        const int count = old_grid.r.domain.nx * old_grid.r.domain.ny;
        if (back.r.domain.nx != old_grid.r.domain.nx || back.r.domain.ny != old_grid.r.domain.ny) return 'z';
        for (int i = 0; i < count; ++i)
            if (back.at(i) != old_grid.at(i)) return 'z';
        return 'w';
    }
};

// A slot holds f.nc (also linked as keep.nc) and reads it; f.nc is
// replaced by a new file renamed over it; then another process cuts
// keep.nc to an eighth and writes its octets back, without pause, while
// the slot reads 150 times.  The reader ends by itself, each
// of its reads whole or refused with a message; the read just after the
// replacement and the read after the last write back are whole.
TEST_F(HeldNetcdf, ReplacedThenCutReadsWholeOrSaysWhy)
{
    if (!peer::tool("nccopy")) GTEST_SKIP() << "nccopy is not installed";
    constexpr int kReads = 150;
    // A reader that died is said as such, not by this program's end on a
    // pipe it left.
    struct NoSigpipe {
        void (*was)(int) = std::signal(SIGPIPE, SIG_IGN);
        ~NoSigpipe() { std::signal(SIGPIPE, was); }
    } no_sigpipe;
    for (bool nc4 : {false, true}) {
        const std::string what = nc4 ? "netCDF-4" : "classic netCDF";
        ASSERT_TRUE(files(nc4)) << what << ": " << all_messages();
        const std::string bytes = contents(path("keep.nc"));
        Pipe to_reader, from_reader, stop_cutter, tally;
        const pid_t reader = child({to_reader.w, from_reader.r, stop_cutter.r, stop_cutter.w, tally.r}, [&] {
            int type = 0;
            const int fd = GRD_open(path("f.nc").c_str(), 0, &type);
            GRD_info info;
            if (fd < 0 || GRD_getinfo(fd, &info) != 0 || read_once(fd) != 'w') return 10;
            from_reader.say('o');
            if (to_reader.hear() != 'g') return 11;
            // Replaced: the slot reads on the file it holds.
            const char after = read_once(fd);
            from_reader.say('s');
            std::string seen, first_refusal;
            for (int i = 0; i < kReads; ++i) {
                seen += read_once(fd);
                if (seen.back() == 'r' && first_refusal.empty()) first_refusal = all_messages();
            }
            from_reader.say('d');
            if (to_reader.hear() != 'f') return 12;
            // The old file whole again and left alone: read whole.
            const char last = read_once(fd);
            const std::string said = all_messages() + first_refusal;
            GRD_close(fd);
            const std::string out = std::string(1, after) + std::string(1, last) + seen + "\n" + said;
            (void)!::write(tally.w, out.data(), out.size());
            return 0;
        });
        to_reader.shut_r();
        from_reader.shut_w();
        tally.shut_w();
        ASSERT_EQ(from_reader.hear(), 'o') << what << ": the reader did not read the file it opened";
        ASSERT_TRUE(replace()) << what;
        ASSERT_TRUE(to_reader.say('g'));
        ASSERT_EQ(from_reader.hear(), 's') << what;
        const pid_t cutter = child({to_reader.w, from_reader.r, stop_cutter.w, tally.r}, [&] {
            const int fd = open(path("keep.nc").c_str(), O_WRONLY);
            if (fd < 0) return 20;
            long cycles = 0;
            for (;;) {
                pollfd p{stop_cutter.r, POLLIN, 0};
                if (poll(&p, 1, 0) > 0) break;
                if (ftruncate(fd, static_cast<off_t>(bytes.size() / 8)) != 0 || !write_back(fd, bytes)) return 21;
                ++cycles;
            }
            std::printf("cut and written back %ld times\n", cycles);
            return close(fd) == 0 ? 0 : 22;
        });
        stop_cutter.shut_r();
        const char done = from_reader.hear();
        stop_cutter.shut_w();
        const std::string cut = ending(cutter);
        // (A reader that died hears nothing: its end says how it died.)
        (void)to_reader.say('f');
        to_reader.shut_w();
        std::string out;
        for (char c; (c = tally.hear()) != 0;) out += c;
        const std::string read_end = ending(reader);
        EXPECT_EQ(done, 'd') << what;
        EXPECT_EQ(cut, "exit 0") << what;
        ASSERT_EQ(read_end, "exit 0") << what << ": the reader; it said: " << out;
        ASSERT_GE(out.size(), 2u + kReads) << what;
        const std::string seen = out.substr(2, kReads);
        EXPECT_EQ(out[0], 'w') << what << ": the read after the replacement";
        EXPECT_EQ(out[1], 'w') << what << ": the read after the last write back; " << out.substr(3 + kReads);
        EXPECT_EQ(seen.find_first_not_of("wr"), std::string::npos)
            << what << ": w whole, r refused with a message, z values not the grid at status 0, s refused "
            << "without a word: " << seen;
        std::printf("%s: of %d reads during the cuts %zu whole, %zu refused with a message; the first: %s", what.c_str(),
                    kReads, static_cast<size_t>(std::count(seen.begin(), seen.end(), 'w')),
                    static_cast<size_t>(std::count(seen.begin(), seen.end(), 'r')), out.substr(3 + kReads).c_str());
    }
}

namespace {

// The copy seam's change: one octet of `g_touch` written again as it is
// (its content the same, its change time moved).
std::string g_touch;
void touch_in_copy()
{
    const int fd = open(g_touch.c_str(), O_RDWR);
    char c = 0;
    if (fd < 0) return;
    if (pread(fd, &c, 1, 0) == 1) (void)!pwrite(fd, &c, 1, 0);
    close(fd);
}

}  // namespace

// A held dataset that cannot be opened again says why: the library's
// reason for a file written over with what it cannot read (under its name,
// and after it left it), and the copy's for a file that changed while it
// was copied; a file changed back reads again.
TEST_F(HeldNetcdf, RefusalsSayWhy)
{
    const std::string prefix = "GRD_read: Unable to read grid file again (";
    // An HDF5 signature and nothing of the format after it.
    const std::string junk = std::string("\x89HDF\r\n\x1a\n", 8) + std::string(4096, 'x');
    for (bool left : {false, true}) {
        ASSERT_TRUE(files(false)) << all_messages();
        const std::string bytes = contents(path("f.nc"));
        int type = 0;
        const int fd = GRD_open(path("f.nc").c_str(), 0, &type);
        ASSERT_GE(fd, 0) << all_messages();
        GRD_info info;
        ASSERT_EQ(GRD_getinfo(fd, &info), 0);
        ASSERT_EQ(read_once(fd), 'w');
        if (left) {
            ASSERT_TRUE(replace());
        }
        {
            const int w = open(path("keep.nc").c_str(), O_WRONLY | O_TRUNC);
            ASSERT_GE(w, 0);
            ASSERT_TRUE(write_back(w, junk));
            ASSERT_EQ(close(w), 0);
        }
        EXPECT_EQ(read_once(fd), 'r') << (left ? "left its name" : "under its name");
        const std::string said = all_messages();
        EXPECT_EQ(said.rfind(prefix, 0), 0u) << said;
        EXPECT_NE(said.find("): " + path("f.nc") + "\n"), std::string::npos) << said;
        EXPECT_GT(said.find("): "), prefix.size()) << "no reason: " << said;
        const int w = open(path("keep.nc").c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(w, 0);
        ASSERT_TRUE(write_back(w, bytes));
        ASSERT_EQ(close(w), 0);
        EXPECT_EQ(read_once(fd), 'w') << all_messages();
        GRD_close(fd);
    }

    // Left its name, the old file changes while the slot copies it: the
    // read is refused, and the next one, the file left alone, is whole.
    ASSERT_TRUE(files(false)) << all_messages();
    int type = 0;
    const int fd = GRD_open(path("f.nc").c_str(), 0, &type);
    ASSERT_GE(fd, 0) << all_messages();
    GRD_info info;
    ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    ASSERT_TRUE(replace());
    g_touch = path("keep.nc");
    grd_held::copy_seam(touch_in_copy);
    EXPECT_EQ(read_once(fd), 'r');
    grd_held::copy_seam(nullptr);
    EXPECT_EQ(all_messages(), prefix + "the file changed while it was copied): " + path("f.nc") + "\n");
    EXPECT_EQ(read_once(fd), 'w') << all_messages();
    EXPECT_EQ(all_messages(), "");
    GRD_close(fd);
}

}  // namespace
