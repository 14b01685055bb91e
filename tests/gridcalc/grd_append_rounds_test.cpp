// Records appended to a grid file while another process writes the file in
// place, round after round, in child processes: the append opened before
// the writer starts, while the writer waits for a reader, while it writes
// (stopped with the old content copied, its output opened, in the middle of
// its values, with the new grid whole), and after it; the writer let go,
// killed (SIGKILL) or stopped (SIGTERM) at each of those points; appenders
// that wait long enough and appenders that do not, the file's owner and
// root.  Text, binary and netCDF files (a netCDF file takes netCDF records
// and text records in turn).
//
// Every append either reports success with its record in the file
// afterwards, after the old grid or the writer's, every record whole; or is
// refused with a message, its record nowhere.  The counts of each format
// are printed.
//
// Run as root (as CI runs), the writers in place and the owner's appenders
// are an unprivileged user (65534) in child processes; run as another user,
// the children stay that user.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "grd_replace_fixture.h"

namespace {

enum class Phase { before, waiting, copied, opened, mid_write, complete, after };
enum class Fate { finish, kill, term };

struct Combo {
    Phase phase;
    Fate fate;
};

// Every point of a write in place an append may meet, with every end of the
// writer that point allows (a writer stopped with its output opened or in
// the middle of its values is only ever killed).
constexpr Combo kCombos[] = {
    {Phase::before, Fate::finish},  {Phase::before, Fate::kill},     {Phase::before, Fate::term},
    {Phase::waiting, Fate::finish}, {Phase::waiting, Fate::kill},    {Phase::waiting, Fate::term},
    {Phase::copied, Fate::finish},  {Phase::copied, Fate::kill},     {Phase::copied, Fate::term},
    {Phase::opened, Fate::kill},    {Phase::opened, Fate::term},     {Phase::mid_write, Fate::kill},
    {Phase::mid_write, Fate::term}, {Phase::complete, Fate::finish}, {Phase::complete, Fate::kill},
    {Phase::complete, Fate::term},  {Phase::after, Fate::finish},
};

// The reader that holds a read of the file while a writer waits for it.
int g_read_ready = -1, g_read_hold = -1;
void hold_read() { hold_until_closed(g_read_ready, g_read_hold, 'r'); }

int wait_status(pid_t pid)
{
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    return status;
}

// What the rounds of one format came to.
struct Tally {
    int rounds = 0, kept = 0, refused = 0, lost = 0, bad = 0;
    std::map<std::string, int> why;   // the refusals' messages
};

// `text` with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = 0; !from.empty() && (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

class AppendRounds : public Interrupted {
protected:
    Grid added;                   // the grid each append adds
    GRD_info added_info{};
    fs::path log;                 // the appenders' messages
    std::map<int, std::string> made;   // the writer's file and what an append adds, by type
    void SetUp() override
    {
        Interrupted::SetUp();
        // Large enough that a file size limit of 8 kB stops it halfway.
        dated_grid(new_grid, 60, 40, [](int i) { return 0.001f * static_cast<float>(i % 977); });
        GRD_set_info(&new_info, &new_grid.r.date, &new_grid.r.domain);
        dated_grid(added, 5, 3, [](int i) { return 500.0f + static_cast<float>(i); });
        GRD_set_info(&added_info, &added.r.date, &added.r.domain);
        log = dir / "append.log";
    }
    // The bytes of `grid` written alone as a file of `type`.
    std::string alone(const Grid &grid, const GRD_info &info, int type)
    {
        FLAG_set(FLAG_FILE_PARAM, 1);
        EXPECT_EQ(GRD_save_file("scratch", const_cast<GRD_report *>(&grid.r), const_cast<GRD_info *>(&info), type), 1);
        const std::string b = slurp(path("scratch"));
        fs::remove(path("scratch"));
        return b;
    }
    // What an append of `added` as `type` adds to a file.
    std::string added_bytes(int type)
    {
        const std::string before = alone(old_grid, old_info, 2);
        FLAG_set(FLAG_FILE_PARAM, 1);
        EXPECT_EQ(GRD_save_file("scratch", &old_grid.r, &old_info, 2), 1);
        FLAG_set(FLAG_FILE_PARAM, 2);
        EXPECT_EQ(GRD_save_file("scratch", &added.r, &added_info, type), 1);
        FLAG_set(FLAG_FILE_PARAM, 1);
        const std::string after = slurp(path("scratch"));
        fs::remove(path("scratch"));
        return after.substr(before.size());
    }
    // The grids of `file`, read as root until a read fails: 'O' the old
    // grid, 'W' the writer's, 'A' the appended one, '?' any other.
    std::string records(const std::string &file)
    {
        std::string seq;
        int t = 0;
        const int fd = GRD_open(file.c_str(), 0, &t);
        GRD_info info;
        if (fd >= 0 && GRD_getinfo(fd, &info) == 0) {
            for (int n = 0;; ++n) {
                Grid g;
                int k = n;
                if (GRD_read(fd, &g.r, 0, &k) != 0) break;
                auto is = [&](const Grid &w) {
                    const int cells = w.r.domain.nx * w.r.domain.ny;
                    if (!g.r.grid || g.r.domain.nx != w.r.domain.nx || g.r.domain.ny != w.r.domain.ny) return false;
                    for (int i = 0; i < cells; ++i)
                        if (g.at(i) != w.at(i)) return false;
                    return true;
                };
                seq += is(old_grid) ? 'O' : is(new_grid) ? 'W' : is(added) ? 'A' : '?';
            }
        }
        if (fd >= 0) GRD_close(fd);
        messages().clear();
        return seq;
    }
    // A fresh file of the old grid as `rel`, of the unprivileged user, and
    // no copies left of earlier rounds.
    void fresh(const std::string &rel, int type)
    {
        std::error_code ec;
        fs::remove(path(rel), ec);
        for (const std::string &n : copies()) fs::remove(state / "zev" / n, ec);
        FLAG_set(FLAG_FILE_PARAM, 1);
        ASSERT_EQ(GRD_save_file(rel.c_str(), &old_grid.r, &old_info, type), 1) << all_messages();
        if (geteuid() == 0) {
            ASSERT_EQ(chown(path(rel).c_str(), kNobody, kNobody), 0);
        }
        messages().clear();
    }
    // An appender of `added` as `type` to `rel`: as the unprivileged user
    // unless `root`, waiting `wait_ms` for a lock (0: refused at once).
    // With `go` (the before phase) it opens the file first, says so on
    // `opened` and appends once the parent writes to `go`.  It tells
    // `waits` when it begins to wait for a lock (tell_waiting).  Its
    // messages go to the log; it ends with 0 when the append reported
    // success, 1 when not.
    pid_t appender(const std::string &rel, int type, bool root, int wait_ms, int opened, int go, int waits,
                   const std::vector<int> &close_fds)
    {
        { std::ofstream(log, std::ios::trunc); }
        chmod(log.c_str(), 0666);
        return fork_child(close_fds, [&] {
            if (!root && !drop_root()) return kNoDrop;
            child_folders();
            g_waits = waits;
            GRD_lock_wait_seam(tell_waiting);
            GRD_lock_wait(wait_ms);
            messages().clear();
            FLAG_set(FLAG_FILE_PARAM, 2);
            bool ok = false;
            if (go >= 0) {
                const int fd = GRD_open_out_file(rel.c_str(), type);
                const char c = 'o';
                (void)!write(opened, &c, 1);
                char r = 0;
                (void)!read(go, &r, 1);
                ok = fd >= 0 && GRD_save_grid(fd, &added.r, &added_info) == 0;
            } else {
                ok = GRD_save_file(rel.c_str(), &added.r, &added_info, type) == 1;
            }
            std::ofstream(log, std::ios::app) << all_messages();
            return ok ? 0 : 1;
        });
    }
    // One round: the writer of the new grid over `rel` (a file of `type`)
    // meets an append of `added` as `add_type` at `c`'s point and ends as
    // `c` says.  Adds what came of it to `tally`.
    void round(const std::string &rel, int type, int add_type, const Combo &c, bool root, int wait_ms, bool ordered,
               int variant, Tally *tally)
    {
        const std::string file = path(rel);
        fresh(rel, type);
        const std::string old_bytes = slurp(file);
        std::string &new_bytes = made[type], &add = made[100 + add_type];
        if (new_bytes.empty()) new_bytes = alone(new_grid, new_info, type);
        if (add.empty() && add_type != 11) add = added_bytes(add_type);
        std::string mess;
        int status = 0;
        pid_t writer = -1, reader = -1, app = -1;
        int release = -1, read_hold = -1;
        auto finish_writer = [&] {
            if (c.fate == Fate::kill) kill(writer, SIGKILL);
            if (c.fate == Fate::term) kill(writer, SIGTERM);
            if (release >= 0) close(release);
            release = -1;
            if (read_hold >= 0) close(read_hold);
            read_hold = -1;
        };
        // The writer stopped where the phase says (before: a point by `variant`).
        Stop stop = Stop::copied;
        if (c.phase == Phase::opened) stop = Stop::opened;
        if (c.phase == Phase::mid_write) stop = Stop::mid_write;
        if (c.phase == Phase::complete) stop = Stop::complete;
        if (c.phase == Phase::before)
            stop = c.fate == Fate::finish ? (variant % 2 ? Stop::copied : Stop::complete)
                                          : (variant % 2 ? Stop::mid_write : Stop::complete);
        const bool goes_on = c.fate == Fate::finish;
        // The appender's pipe of tell_waiting: its write end is the
        // appender's alone (closed here as soon as it is forked).
        int go[2] = {-1, -1}, opened[2] = {-1, -1}, waits[2] = {-1, -1};
        if (c.phase == Phase::before) {
            ASSERT_EQ(pipe(go), 0);
            ASSERT_EQ(pipe(opened), 0);
            ASSERT_EQ(pipe(waits), 0);
            app = appender(rel, add_type, root, wait_ms, opened[1], go[0], waits[1], {go[1], opened[0], waits[0]});
            close(waits[1]);
            close(go[0]);
            close(opened[1]);
            char r = 0;
            ASSERT_EQ(read(opened[0], &r, 1), 1);
            close(opened[0]);
        }
        if (c.phase == Phase::after) {
            writer = fork_child({}, [&] {
                if (!drop_root()) return kNoDrop;
                child_folders();
                return GRD_save_file(rel.c_str(), &new_grid.r, &new_info, type) == 1 ? 0 : 4;
            });
            status = wait_status(writer);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            writer = -1;
        } else if (c.phase == Phase::waiting) {
            int ready[2], hold[2];
            ASSERT_EQ(pipe(ready), 0);
            ASSERT_EQ(pipe(hold), 0);
            reader = fork_child({ready[0], hold[1], go[1]}, [&] {
                g_read_ready = ready[1];
                g_read_hold = hold[0];
                GRD_lock_read_seam(hold_read);
                Grid back;
                GRD_info info;
                int t = 0;
                (void)GRD_read_file((rel + "#0").c_str(), &back.r, &info, &t);
                return 0;
            });
            close(ready[1]);
            close(hold[0]);
            read_hold = hold[1];
            char r = 0;
            ASSERT_EQ(read(ready[0], &r, 1), 1);
            close(ready[0]);
            int writer_waits[2];
            ASSERT_EQ(pipe(writer_waits), 0);
            writer = fork_child({read_hold, go[1], waits[0], waits[1], writer_waits[0]}, [&] {
                if (!drop_root()) return kNoDrop;
                child_folders();
                g_waits = writer_waits[1];
                GRD_lock_wait_seam(tell_waiting);
                GRD_lock_wait(20000);
                return GRD_save_file(rel.c_str(), &new_grid.r, &new_info, type) == 1 ? 0 : 4;
            });
            close(writer_waits[1]);
            // The writer waits for the read with the gate shut.
            await_wait_or_end(writer_waits[0]);
            const int probe = open(file.c_str(), O_RDONLY | O_CLOEXEC);
            const bool shut = GRD_lock_writing(probe);
            close(probe);
            ASSERT_TRUE(shut) << "the writer never waited";
        } else {
            writer = stopped_writer(rel, type, stop, true, true, &mess, &status, goes_on ? &release : nullptr);
            ASSERT_GT(writer, 0) << "status " << status << " " << mess;
        }
        if (c.phase == Phase::before) {
            const char g = 'g';
            ASSERT_EQ(write(go[1], &g, 1), 1);
            close(go[1]);
        } else {
            ASSERT_EQ(pipe(waits), 0);
            std::vector<int> parent_ends = {release, read_hold, waits[0]};
            app = appender(rel, add_type, root, wait_ms, -1, -1, waits[1], parent_ends);
            close(waits[1]);
        }
        // The writer ends once the append waits for it or ended without a
        // wait, or (unordered) while the append may be anywhere.
        if (ordered || c.phase == Phase::after) await_wait_or_end(waits[0]);
        if (c.phase != Phase::after) finish_writer();
        const int appended = wait_status(app);
        if (writer > 0) wait_status(writer);
        if (reader > 0) wait_status(reader);
        // Closed only now: an appender that begins to wait after an
        // unordered round's writer ended still says so into the pipe, and
        // a pipe without its reader would end it by SIGPIPE.
        if (waits[0] >= 0) close(waits[0]);
        ASSERT_TRUE(WIFEXITED(appended) && WEXITSTATUS(appended) != kNoDrop) << "appender " << appended;
        const bool success = WEXITSTATUS(appended) == 0;
        const std::string said = slurp(log.string());

        // What the file holds now.
        const std::string now = slurp(file);
        const std::string seq = records(file);
        const bool in_file = seq.find('A') != std::string::npos;
        ++tally->rounds;
        std::string fault;
        if (success && !in_file) {
            ++tally->lost;
            fault = "lost";
        } else if (success) {
            if ((now == old_bytes + add || now == new_bytes + add) && (seq == "OA" || seq == "WA"))
                ++tally->kept;
            else
                fault = "appended, but the file is not whole";
        } else if (in_file) {
            fault = "refused, but the record is in the file";
        } else {
            // The file as the writer left it: the old or the new grid whole,
            // or cut with its mark by a killed writer.
            const bool whole = type == 11 ? seq == "O" || seq == "W" : now == old_bytes || now == new_bytes;
            if (!whole && !has_mark(file)) fault = "refused, and the file is not whole";
            if (said.find("Unable to") == std::string::npos) fault = "refused without a message";
            if (fault.empty()) {
                ++tally->refused;
                // The first line that says why, with the names taken out.
                std::string first;
                for (size_t at = 0, end; at < said.size(); at = end + 1) {
                    end = said.find('\n', at);
                    if (end == std::string::npos) end = said.size();
                    const std::string line = said.substr(at, end - at);
                    if (line.rfind("Appending", 0) == 0 || line.rfind("Reading", 0) == 0) continue;
                    first = line;
                    break;
                }
                first = replaced(first, file, "<file>");
                first = replaced(first, state.string() + "/zev/", "<state>/");
                const size_t old_at = first.find("zev_grid_old.");
                if (old_at != std::string::npos) first = first.substr(0, old_at) + "<copy>";
                ++tally->why[first];
            }
        }
        if (!fault.empty()) {
            if (fault != "lost") ++tally->bad;
            ADD_FAILURE() << "type " << type << " append " << add_type << " phase " << static_cast<int>(c.phase)
                          << " fate " << static_cast<int>(c.fate) << (root ? " root" : " owner") << " wait "
                          << wait_ms << ": " << fault << "; records " << seq << "\n"
                          << said;
        }
    }
};

}  // namespace

TEST_F(AppendRounds, AppendsDuringWritesInPlace)
{
    if (geteuid() == 0) {
        const int code = in_child([] { return drop_root() ? 0 : kNoDrop; });
        if (WIFEXITED(code) && WEXITSTATUS(code) == kNoDrop) GTEST_SKIP() << "cannot take user 65534";
    }
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    std::mt19937 rng(112);
    const auto start = std::chrono::steady_clock::now();
    for (int type : types) {
        Tally tally;
        const std::string rel = "shared/" + name(type);
        // Each point and end once, then more while the time lasts; as many
        // as ZEV_APPEND_ROUNDS asks for when it is set (for measurements).
        const char *want = std::getenv("ZEV_APPEND_ROUNDS");
        const int asked = want ? std::max(1, std::atoi(want)) : 0;
        const int each = static_cast<int>(std::size(kCombos));
        const auto format_start = std::chrono::steady_clock::now();
        for (int r = 0;; ++r) {
            const bool late = std::chrono::steady_clock::now() - format_start > std::chrono::milliseconds(1500);
            if (asked ? r >= asked : r >= 3 * each || (r >= each && late)) break;
            const Combo &c = kCombos[r % each];
            // An appender that outwaits the writer, or one that may not.
            const bool patient = (r + r / each + type) % 2 == 0;
            const bool root = geteuid() == 0 && r % 3 == 2;
            const int add_type = type == 11 ? (r / 2 % 2 ? 2 : 11) : type;
            // The writer ends once the append waits for it (or was refused
            // at once), or, in some rounds, at any moment of the append.
            const bool ordered = rng() % 4 != 0;
            round(rel, type, add_type, c, root, patient ? 10000 : 0, ordered, r, &tally);
            if (HasFatalFailure()) return;
        }
        std::printf("type %d: %d rounds, %d appends kept, %d refused, %d lost, %d other faults\n", type, tally.rounds,
                    tally.kept, tally.refused, tally.lost, tally.bad);
        for (const auto &[why, n] : tally.why) std::printf("  %4d x %s\n", n, why.c_str());
        EXPECT_EQ(tally.lost, 0) << type;
        EXPECT_EQ(tally.bad, 0) << type;
    }
    std::printf("%.1f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}
