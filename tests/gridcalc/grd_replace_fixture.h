// The fixture of the tests of created and replaced grid files: a writer
// of the new grid stopped at a point of its write (in a child process, as
// the unprivileged user 65534 where the test runs as root), the state
// folders of the writers, and the copies and marks a write in place
// leaves.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <ctime>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "grd_files_fixture.h"
#include "gridfile/grd_replace.h"
#include "gridfile/grd_kept.h"
#include "gridfile/grd_lock.h"

using namespace gridcalc_test;

namespace replace_test {

inline constexpr uid_t kNobody = 65534;
inline constexpr int kNoDrop = 90;   // the child could not take the unprivileged user

// Runs `body` in a child process and returns its wait status.  The child
// ends with _exit: nothing of the test program runs twice.
inline int in_child(const std::function<int()> &body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    int status = -1;
    if (pid > 0) waitpid(pid, &status, 0);
    return status;
}

// Starts `body` in a child process after closing the parent's pipe ends
// `close_fds` (a pipe the parent closes to let a process go must have no
// other writer); its pid.
inline pid_t fork_child(const std::vector<int> &close_fds, const std::function<int()> &body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        for (int fd : close_fds)
            if (fd >= 0) close(fd);
        const int code = body();
        std::fflush(nullptr);
        _exit(code);
    }
    return pid;
}

// The exit code of the child `pid`, or 128 and the signal that ended it.
inline int exit_code(pid_t pid)
{
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// In a test seam: tells the parent through `ready` (writing `tag`) that
// the seam is reached, then waits until the parent closes its end of
// `hold`, which is then closed and set to -1; nothing when `hold` is -1.
inline void hold_until_closed(int ready, int &hold, char tag)
{
    if (hold < 0) return;
    (void)!write(ready, &tag, 1);
    char r;
    while (read(hold, &r, 1) > 0) {
    }
    close(hold);
    hold = -1;
}

// A party in a child process that tells the parent through `g_waits` when
// it first waits for a lock (GRD_lock_wait_seam): it writes 'w' and closes
// its end of the pipe, which otherwise closes when the party ends.
inline int g_waits = -1;
inline void tell_waiting()
{
    if (g_waits < 0) return;
    // A parent that no longer listens (a round it left unordered) must not
    // end the party by SIGPIPE: the word is then simply lost.
    std::signal(SIGPIPE, SIG_IGN);
    (void)!write(g_waits, "w", 1);
    close(g_waits);
    g_waits = -1;
}

// Reads what a party's pipe of tell_waiting says: true when it waits,
// false when it ended without a wait (the pipe closed).  Closes the
// parent's end.
inline bool await_wait_or_end(int &fd)
{
    char c = 0;
    const bool waits = read(fd, &c, 1) == 1;
    close(fd);
    fd = -1;
    return waits;
}

inline void nap_ms(long ms)
{
    const timespec t{ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// Naps until a change of `file` made now would move its change time (see
// grd_lock.cpp): its reads then take no lock.
inline void settle(const std::string &file)
{
    for (int i = 0; i < 400; ++i) {
        struct stat st {};
        timespec now {};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (stat(file.c_str(), &st) != 0) return;
        const long long ctime = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
        const long long clock = now.tv_sec * 1000000000LL + now.tv_nsec;
        if (clock > ctime + (st.st_ctim.tv_nsec == 0 ? 1000000000LL : 0) + 50000000LL) return;
        const timespec nap{0, 10000000L};
        nanosleep(&nap, nullptr);
    }
}

// The error and warning lines of the messages captured.
inline std::string error_lines()
{
    std::string s;
    for (const gridfix::Message &m : gridfix::messages())
        if (m.type & 0xF0) s += m.text;
    return s;
}

// In a child: the unprivileged user and group when run as root.  The
// process is then made dumpable again, as a process the user starts is:
// a process that changed its user may not reach its own /proc/self/fd.
inline bool drop_root()
{
    if (geteuid() != 0) return true;
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 && geteuid() == kNobody &&
           prctl(PR_SET_DUMPABLE, 1) == 0;
}

inline std::vector<std::string> names_in(const fs::path &folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the folder `path` is held in memory.
inline bool in_memory(const std::string &path)
{
    struct statfs f;
    return statfs(path.c_str(), &f) == 0 && (static_cast<unsigned long>(f.f_type) == TMPFS_MAGIC ||
                                             static_cast<unsigned long>(f.f_type) == RAMFS_MAGIC);
}

// A folder in memory for TMPDIR (/dev/shm where it is tmpfs), else "".
inline std::string memory_folder()
{
    return in_memory("/dev/shm") && access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "";
}

// Whether `file` carries the mark of a write in place.
inline bool has_mark(const std::string &file) { return getxattr(file.c_str(), GRD_KEPT_ATTR, nullptr, 0) > 0; }

// Ends the blocked writer's wait: the parent kills it instead.
inline int g_ready = -1, g_hold = -1;
inline void block_before_name()
{
    const char c = 'x';
    (void)!write(g_ready, &c, 1);
    char r;
    while (read(g_hold, &r, 1) != 0) {
    }
    pause();
}

class Replace : public GridFileTest {
protected:
    Grid old_grid, new_grid;
    GRD_info old_info{}, new_info{};
    fs::path state;            // XDG_STATE_HOME of the writers in children
    std::string saved_state;
    bool had_state = false;
    // In a child: the folders a user's writer has.
    void child_folders() const
    {
        setenv("XDG_STATE_HOME", state.c_str(), 1);
        const std::string mem = memory_folder();
        setenv("TMPDIR", mem.empty() ? (dir / "tmp").c_str() : mem.c_str(), 1);
    }
    // The copies of old content in the children's state folder.
    std::vector<std::string> copies() const { return names_in(state / "zev"); }
    // The copy kept of `file` (its device and inode), "" when there is not
    // exactly one.
    std::string kept_copy(const std::string &file) const
    {
        struct stat st {};
        if (stat(file.c_str(), &st) != 0) return "";
        const std::string prefix = GRD_KEPT_PREFIX + std::to_string(st.st_dev) + "." + std::to_string(st.st_ino) + ".";
        std::string found;
        for (const std::string &n : copies()) {
            if (n.compare(0, prefix.size(), prefix) != 0) continue;
            if (!found.empty()) return "";
            found = (state / "zev" / n).string();
        }
        return found;
    }
    const int types[3] = {2, 3, 11};
    void SetUp() override
    {
        GridFileTest::SetUp();
        // The unprivileged user passes through the test folder.
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        // The copies of writes in place: the test's own state folders, one
        // for this process and one its unprivileged children may fill.
        state = dir / "state";
        fs::create_directory(state);
        ASSERT_EQ(chmod(state.c_str(), 0777), 0);
        const char *was = std::getenv("XDG_STATE_HOME");
        saved_state = was ? was : "";
        had_state = was != nullptr;
        setenv("XDG_STATE_HOME", (dir / "own_state").c_str(), 1);
        dated_grid(old_grid, 6, 4, [](int i) { return 0.25f * static_cast<float>(i); });
        dated_grid(new_grid, 200, 200, [](int i) { return 0.001f * static_cast<float>(i % 977); });
        GRD_set_info(&old_info, &old_grid.r.date, &old_grid.r.domain);
        GRD_set_info(&new_info, &new_grid.r.date, &new_grid.r.domain);
        FLAG_set(FLAG_FILE_PARAM, 1);
    }
    void TearDown() override
    {
        GRD_replace_seams(1, nullptr);
        GRD_lock_wait(10000);
        if (had_state)
            setenv("XDG_STATE_HOME", saved_state.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
        // Folders made read-only are opened again for the removal.
        std::error_code ec;
        for (const auto &e : fs::recursive_directory_iterator(dir, ec))
            if (e.is_directory()) chmod(e.path().c_str(), 0755);
        GridFileTest::TearDown();
    }
    static std::string name(int type) { return "f" + std::to_string(type); }
    // Whether `file` reads back as `grid` (record 0).
    static bool holds(const std::string &file, const Grid &grid)
    {
        Grid back;
        GRD_info info;
        int type = 0;
        if (GRD_read_file((file + "#0").c_str(), &back.r, &info, &type) != 1) return false;
        const int n = grid.r.domain.nx * grid.r.domain.ny;
        if (back.r.domain.nx * back.r.domain.ny != n) return false;
        for (int i = 0; i < n; ++i)
            if (back.at(i) != grid.at(i)) return false;
        return true;
    }
};

}  // namespace replace_test

namespace replace_test {

// Where a stopped writer is: in place, with the old content copied and the
// file marked but not yet cut; its output opened and its header written
// (the old content gone from the name), in the middle of the grid's values
// (a file size limit stops it), or with the whole new content flushed.
enum class Stop { copied, opened, mid_write, complete };

inline int g_mess = -1;   // the stopped writer's messages go to the parent here

// The writer tells the parent it is stopped and waits to be killed or,
// given a hold pipe, for the parent to close it.
inline void stop_here()
{
    const std::string m = all_messages();
    (void)!write(g_mess, m.data(), m.size());
    close(g_mess);
    const char c = 'x';
    (void)!write(g_ready, &c, 1);
    if (g_hold >= 0) {
        char r;
        while (read(g_hold, &r, 1) > 0) {
        }
        return;
    }
    for (;;) pause();
}

// In the middle of the write: only calls safe in a signal handler.
inline void stop_on_limit(int)
{
    close(g_mess);
    const char c = 'x';
    (void)!write(g_ready, &c, 1);
    for (;;) pause();
}

class Interrupted : public Replace {
protected:
    fs::path shared;
    void SetUp() override
    {
        Replace::SetUp();
        shared = dir / "shared";
        fs::create_directory(shared);
        fs::create_directory(dir / "tmp");
        ASSERT_EQ(chmod((dir / "tmp").c_str(), 0777), 0);
    }
    // Writes the old grid as `rel` (below grid_path) of every type, owned
    // by the unprivileged user.
    void old_files(const std::string &rel)
    {
        for (int type : types) {
            const std::string p = rel + name(type);
            ASSERT_EQ(GRD_save_file(p.c_str(), &old_grid.r, &old_info, type), 1) << all_messages();
            if (geteuid() == 0) {
                ASSERT_EQ(chown(path(p).c_str(), kNobody, kNobody), 0);
            }
        }
    }
    // Starts a writer of the new grid over `rel` as the unprivileged user,
    // stops it in the middle of its write in place and kills it with
    // SIGKILL.  1 when it was killed; 0 when the child could not take the
    // unprivileged user; -1 when it ended without stopping (its status in
    // *status).
    int kill_mid_write(const std::string &rel, int type, int *status) { return kill_at(rel, type, Stop::mid_write, status); }
    // The same, the writer stopped at `stop`.
    int kill_at(const std::string &rel, int type, Stop stop, int *status)
    {
        std::string mess;
        const pid_t pid = stopped_writer(rel, type, stop, true, true, &mess, status);
        if (pid < 0) return WIFEXITED(*status) && WEXITSTATUS(*status) == kNoDrop ? 0 : -1;
        kill(pid, SIGKILL);
        waitpid(pid, status, 0);
        return 1;
    }
    // Starts a writer of the new grid over `rel` that stops at `stop`, as
    // the unprivileged user when `nobody`.  Its pid, its messages so far in
    // *mess; -1 when it ended without stopping (its status in *status).
    // With `release`, a writer stopped at Stop::complete goes on once the
    // parent closes *release.
    pid_t stopped_writer(const std::string &rel, int type, Stop stop, bool nobody, bool unnamed, std::string *mess,
                         int *status, int *release = nullptr)
    {
        int ready[2], out[2], hold[2] = {-1, -1};
        if (pipe(ready) != 0 || pipe(out) != 0 || (release && pipe(hold) != 0)) return -1;
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(out[0]);
            if (release) close(hold[1]);
            g_ready = ready[1];
            g_mess = out[1];
            g_hold = hold[0];
            if (nobody && !drop_root()) _exit(kNoDrop);
            child_folders();
            messages().clear();
            GRD_replace_seams(unnamed, nullptr);
            if (stop == Stop::copied) {
                GRD_replace_after_copy(stop_here);
            } else if (stop == Stop::opened) {
                const int fd = GRD_open_out_file(rel.c_str(), type);
                if (fd < 0 || GRD_putinfo(fd, &new_info) != 0) _exit(2);
                stop_here();
            } else if (stop == Stop::mid_write) {
                std::signal(SIGXFSZ, stop_on_limit);
                rlimit r{8192, 8192};
                if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(3);
            } else {
                GRD_replace_seams(unnamed, stop_here);
            }
            if (GRD_save_file(rel.c_str(), &new_grid.r, &new_info, type) == 1) _exit(0);
            std::fprintf(stderr, "%s", all_messages().c_str());
            _exit(4);
        }
        close(ready[1]);
        close(out[1]);
        if (release) {
            close(hold[0]);
            *release = hold[1];
        }
        char c = 0;
        const bool stopped = pid > 0 && read(ready[0], &c, 1) == 1;
        mess->clear();
        char buf[4096];
        for (ssize_t n; stopped && (n = read(out[0], buf, sizeof buf)) > 0;) mess->append(buf, static_cast<size_t>(n));
        close(ready[0]);
        close(out[0]);
        if (stopped) return pid;
        if (pid > 0) waitpid(pid, status, 0);
        return -1;
    }
};

inline constexpr int kSignalsSent[] = {SIGKILL, SIGTERM, SIGINT};
inline constexpr Stop kStops[] = {Stop::opened, Stop::mid_write, Stop::complete};

inline std::string what(int type, Stop stop, int sig)
{
    return "type " + std::to_string(type) + ", stop " + std::to_string(static_cast<int>(stop)) + ", signal " +
           std::to_string(sig);
}

}  // namespace replace_test

using namespace replace_test;
