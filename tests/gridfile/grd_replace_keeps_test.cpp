// What a grid file that GRD_open writes over keeps, and when it is written
// in place instead of replaced by a new file: a sticky folder, another
// user's file, a file of a group, an access ACL and "user." attributes.
// And records appended while a replacement of the file is open: never
// acknowledged and then lost.  The cases that need another user run only
// as root (as user 65534, with or without group 100).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "grid_fixture.h"
#include "gridfile/grd_lock.h"
#include "gridfile/grd_replace.h"
#include "zevgrd.h"

using namespace gridfix;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr gid_t kGroup = 100;
constexpr int kNx = 4, kNy = 3;
constexpr float kOld = 0.0f, kNew = 5000.0f, kAppended = 7777.0f;

// Record r of a version: point i holds first + i.
bool write_record(int fd, float first, int r)
{
    Grid g;
    make_grid(g, kNx, kNy, [first](int i) { return first + static_cast<float>(i); });
    int n = r;
    return GRD_write(fd, &g.r, 0, &n) == 0;
}

// Writes over `file` through GRD_open (type `type`) records whose first
// values are `firsts`; the slot, still open, or -1.
int open_written(const std::string &file, int type, const std::vector<float> &firsts)
{
    int t = type;
    const int fd = GRD_open(file.c_str(), 1, &t);
    if (fd < 0) return -1;
    GRD_info info = dated_info(kNx, kNy);
    bool ok = GRD_putinfo(fd, &info) == 0;
    for (size_t r = 0; ok && r < firsts.size(); ++r) ok = write_record(fd, firsts[r], static_cast<int>(r));
    if (!ok) {
        GRD_close(fd);
        return -1;
    }
    return fd;
}

// The whole write: 0 when the open, the records and the close succeed.
int write_file(const std::string &file, int type, const std::vector<float> &firsts)
{
    const int fd = open_written(file, type, firsts);
    return fd < 0 ? -1 : GRD_close(fd);
}

// The first values of the records a fresh open of `file` reads, in order;
// a record that does not read back whole ends the list with -1.
std::vector<float> firsts_of(const std::string &file)
{
    std::vector<float> v;
    int t = 0;
    const int fd = GRD_open(file.c_str(), 0, &t);
    if (fd < 0) return {-1.0f};
    GRD_info info;
    if (GRD_getinfo(fd, &info) != 0) {
        GRD_close(fd);
        return {-1.0f};
    }
    for (int r = 0; r < 16; ++r) {
        Grid g;
        int n = r;
        if (GRD_read(fd, &g.r, 0, &n) != 0) break;
        bool whole = g.r.grid && g.r.domain.nx == kNx && g.r.domain.ny == kNy;
        for (int i = 0; whole && i < kNx * kNy; ++i) whole = g.r.grid[i] == g.r.grid[0] + static_cast<float>(i);
        v.push_back(whole ? g.r.grid[0] : -1.0f);
    }
    GRD_close(fd);
    return v;
}

// The raw value of the extended attribute `name` of `file`, or "(none)".
std::string attr(const std::string &file, const char *name)
{
    char buf[4096];
    const ssize_t n = lgetxattr(file.c_str(), name, buf, sizeof buf);
    return n < 0 ? "(none)" : std::string(buf, static_cast<size_t>(n));
}

// An access ACL as the kernel stores it: version 2, then (tag, permission
// bits, id) little-endian; the entries given in the kernel's order.
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;
std::string raw_acl(const std::vector<std::tuple<uint16_t, uint16_t, uint32_t>> &entries)
{
    std::string s;
    auto put = [&s](uint32_t v, int bytes) {
        for (int k = 0; k < bytes; ++k) s += static_cast<char>((v >> (8 * k)) & 0xff);
    };
    put(2, 4);
    for (const auto &[tag, perm, id] : entries) {
        put(tag, 2);
        put(perm, 2);
        put(id, 4);
    }
    return s;
}
// rw for the owner and user 65534 (the mask rw), r for the group, nothing
// for others: a file of mode 0660 as `ls` shows it with a '+'.
const std::string kAcl = raw_acl({{kUserObj, 6, 0xffffffff},
                                  {kUser, 6, kNobody},
                                  {kGroupObj, 4, 0xffffffff},
                                  {kMask, 6, 0xffffffff},
                                  {kOther, 0, 0xffffffff}});

std::vector<std::string> names_in_folder(const fs::path &folder)
{
    std::vector<std::string> v;
    for (const auto &e : fs::directory_iterator(folder)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

ino_t inode(const std::string &file)
{
    struct stat st {};
    return stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs `body` in a child process as user 65534 with the supplementary
// groups `groups` (the child may reach its own /proc/self/fd, as a process
// the user starts may); its exit code, 90 when the user could not be
// taken, 100 + the signal that ended it.
int as_nobody(const std::vector<gid_t> &groups, const std::function<int()> &body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0 ||
            prctl(PR_SET_DUMPABLE, 1) != 0)
            _exit(90);
        messages().clear();
        const int code = body();
        if (code != 0) std::fprintf(stderr, "%s", all_messages().c_str());
        std::fflush(nullptr);
        _exit(code);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

class ReplaceKeeps : public GridTest {
protected:
    fs::path state;   // XDG_STATE_HOME of the writers
    void SetUp() override
    {
        GridTest::SetUp();
        // Another user passes through the test folder and keeps its copies
        // of writes in place in a folder of its own on the disk.
        ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
        state = dir / "state";
        fs::create_directory(state);
        ASSERT_EQ(chmod(state.c_str(), 0777), 0);
        was_ = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
        had_ = std::getenv("XDG_STATE_HOME") != nullptr;
        setenv("XDG_STATE_HOME", state.c_str(), 1);
    }
    void TearDown() override
    {
        GRD_lock_wait_seam(nullptr);
        GRD_lock_append_seam(nullptr);
        if (had_)
            setenv("XDG_STATE_HOME", was_.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
        GridTest::TearDown();
    }
    // A folder below the test folder with `mode`.
    fs::path folder(const std::string &name, mode_t mode) const
    {
        const fs::path f = dir / name;
        fs::create_directory(f);
        EXPECT_EQ(chmod(f.c_str(), mode), 0);
        return f;
    }
    // The old version of `file`: two text records, 0 and 100, owned by
    // `uid`:`gid` (as root), mode `mode`.
    void old_file(const std::string &file, uid_t uid, gid_t gid, mode_t mode) const
    {
        ASSERT_EQ(write_file(file, GRD_TEXT, {kOld, kOld + 100}), 0) << all_messages();
        if (geteuid() == 0) {
            ASSERT_EQ(chown(file.c_str(), uid, gid), 0);
        }
        ASSERT_EQ(chmod(file.c_str(), mode), 0);
    }

private:
    std::string was_;
    bool had_ = false;
};

const std::vector<float> kOldFirsts = {kOld, kOld + 100};
const std::vector<float> kNewFirsts = {kNew, kNew + 100};

}  // namespace

// In a sticky folder (mode 1777, owned by root), by user 65534, who owns
// neither the folder nor root's file but may read and write it: the file
// is written in place (the same file, root's still, the copy of the old
// content said), never refused at the close.  Where no copy can be kept
// either, the open is refused and says both reasons, the file as it was.
// The user's own file there, and the user's file written by root, are
// replaced by new files that keep their owner.
TEST_F(ReplaceKeeps, StickyFolder)
{
    if (geteuid() != 0) GTEST_SKIP() << "writing as another user needs root";
    const fs::path sticky = folder("sticky", 01777);
    struct Case {
        const char *what;
        uid_t owner;
        bool nobody_writes;
        bool in_place;
    } cases[] = {
        {"root's file written by user 65534", 0, true, true},
        {"the user's own file", kNobody, true, false},
        {"the user's file written by root", kNobody, false, false},
    };
    for (const Case &c : cases) {
        const std::string file = (sticky / "f").string();
        old_file(file, c.owner, c.owner, 0666);
        const ino_t before = inode(file);
        auto write = [&] {
            messages().clear();
            if (write_file(file, GRD_TEXT, kNewFirsts) != 0) return 10;
            const std::string said = all_messages();
            if (c.in_place != (said.rfind("Keeping the old content of grid file " + file + " in: ", 0) == 0))
                return 11;
            return c.in_place || said.empty() ? 0 : 12;
        };
        const int code = c.nobody_writes ? as_nobody({}, write) : write();
        if (code == 90) GTEST_SKIP() << "cannot take user 65534";
        EXPECT_EQ(code, 0) << c.what;
        EXPECT_EQ(firsts_of(file), kNewFirsts) << c.what;
        EXPECT_EQ(inode(file) == before, c.in_place) << c.what;
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner) << c.what;
        EXPECT_EQ(st.st_mode & 07777, 0666u) << c.what;
        fs::remove(file);
    }

    // No copy can be kept: the user has no state folder it may make.
    const std::string file = (sticky / "f").string();
    old_file(file, 0, 0, 0666);
    const std::string bytes = slurp(file);
    const std::string home = (dir / "home").string();
    const int code = as_nobody({}, [&] {
        unsetenv("XDG_STATE_HOME");
        setenv("HOME", home.c_str(), 1);
        int t = GRD_TEXT;
        if (GRD_open(file.c_str(), 1, &t) != -1) return 10;
        return all_messages() == "GRD_open: Its folder is sticky and lets only the file's owner put a new file in its "
                                 "place and no copy of its content can be kept in " +
                                     home + "/.local/state/zev (Permission denied): " + file + "\n"
                   ? 0
                   : 11;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(slurp(file), bytes);
    EXPECT_EQ(names_in_folder(sticky), std::vector<std::string>{"f"});
}

// A file with an access ACL entry, a "user." attribute and one of the
// package's marks, replaced by its owner: the new file has the ACL and the
// attribute byte for byte, not the mark, and the mode.  A file without an
// ACL in a folder whose default ACL would give new files one gets none.
TEST_F(ReplaceKeeps, OwnFileKeepsItsAclAndAttributes)
{
    const std::string file = path("f");
    old_file(file, geteuid(), getegid(), 0660);
    if (lsetxattr(file.c_str(), "system.posix_acl_access", kAcl.data(), kAcl.size(), 0) != 0)
        GTEST_SKIP() << "the file system takes no ACL here";
    ASSERT_EQ(lsetxattr(file.c_str(), "user.note", "keep", 4, 0), 0);
    ASSERT_EQ(lsetxattr(file.c_str(), "user.zev.of", "/elsewhere", 10, 0), 0);
    const ino_t before = inode(file);
    ASSERT_EQ(write_file(file, GRD_TEXT, kNewFirsts), 0) << all_messages();
    EXPECT_EQ(all_messages(), "");
    EXPECT_EQ(firsts_of(file), kNewFirsts);
    EXPECT_NE(inode(file), before);
    EXPECT_EQ(attr(file, "system.posix_acl_access"), kAcl);
    EXPECT_EQ(attr(file, "user.note"), "keep");
    EXPECT_EQ(attr(file, "user.zev.of"), "(none)");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);

    const fs::path inherits = folder("inherits", 0755);
    const std::string def = raw_acl({{kUserObj, 7, 0xffffffff},
                                     {kUser, 5, kNobody},
                                     {kGroupObj, 5, 0xffffffff},
                                     {kMask, 5, 0xffffffff},
                                     {kOther, 5, 0xffffffff}});
    ASSERT_EQ(lsetxattr(inherits.c_str(), "system.posix_acl_default", def.data(), def.size(), 0), 0);
    const std::string plain = (inherits / "g").string();
    old_file(plain, geteuid(), getegid(), 0644);
    (void)lremovexattr(plain.c_str(), "system.posix_acl_access");
    ASSERT_EQ(chmod(plain.c_str(), 0644), 0);
    ASSERT_EQ(write_file(plain, GRD_TEXT, kNewFirsts), 0) << all_messages();
    EXPECT_EQ(attr(plain, "system.posix_acl_access"), "(none)");
    ASSERT_EQ(stat(plain.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Files another user owns or shares with a group, written by root and by
// user 65534 (with and without group 100): what the file is afterwards (owner, group, mode,
// ACL, attribute) is what it was, whichever way it was written; the user
// named in the ACL appends to it afterwards.  Replaced by a new file only
// where that keeps everything: root's own writes, and the user's own file
// of group 100 written as a member; written in place otherwise.
TEST_F(ReplaceKeeps, GroupAclAndAttributesOfAnothersFile)
{
    if (geteuid() != 0) GTEST_SKIP() << "files of other users need root";
    const fs::path shared = folder("shared", 0777);
    struct Case {
        const char *what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool acl;
        int writer;   // 0: root; 1: user 65534; 2: user 65534 in group 100
        bool in_place;
    } cases[] = {
        {"root:root 0660 with an ACL entry for the user, by root", 0, 0, 0660, true, 0, false},
        {"root:root 0660 with an ACL entry for the user, by the user", 0, 0, 0660, true, 1, true},
        {"root:100 0664, by a member of 100", 0, kGroup, 0664, false, 2, true},
        {"the user's own file of group 100, by the user as a member", kNobody, kGroup, 0664, false, 2, false},
        {"the user's own file of group 100, by the user not in it", kNobody, kGroup, 0664, false, 1, true},
    };
    for (const Case &c : cases) {
        const std::string file = (shared / "f").string();
        old_file(file, c.owner, c.group, c.mode);
        if (c.acl) {
            ASSERT_EQ(lsetxattr(file.c_str(), "system.posix_acl_access", kAcl.data(), kAcl.size(), 0), 0) << c.what;
        }
        ASSERT_EQ(lsetxattr(file.c_str(), "user.note", "keep", 4, 0), 0) << c.what;
        struct stat was {};
        ASSERT_EQ(stat(file.c_str(), &was), 0);
        auto write = [&] { return write_file(file, GRD_TEXT, kNewFirsts) == 0 ? 0 : 10; };
        const int code = c.writer == 0 ? write() : as_nobody(c.writer == 2 ? std::vector<gid_t>{kGroup} : std::vector<gid_t>{}, write);
        if (code == 90) GTEST_SKIP() << "cannot take user 65534";
        EXPECT_EQ(code, 0) << c.what;
        EXPECT_EQ(firsts_of(file), kNewFirsts) << c.what;
        EXPECT_EQ(inode(file) == was.st_ino, c.in_place) << c.what;
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, c.owner) << c.what;
        EXPECT_EQ(st.st_gid, c.group) << c.what;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.what;
        EXPECT_EQ(attr(file, "system.posix_acl_access"), c.acl ? kAcl : "(none)") << c.what;
        EXPECT_EQ(attr(file, "user.note"), "keep") << c.what;
        if (c.acl) {
            // The user the ACL names still appends.
            const int appended = as_nobody({}, [&] {
                int t = GRD_TEXT;
                const int fd = GRD_open(file.c_str(), 2, &t);
                if (fd < 0) return 10;
                return write_record(fd, kAppended, 2) && GRD_close(fd) == 0 ? 0 : 11;
            });
            EXPECT_EQ(appended, 0) << c.what;
            EXPECT_EQ(firsts_of(file), (std::vector<float>{kNew, kNew + 100, kAppended})) << c.what;
        }
        fs::remove(file);
    }
}

// Records appended to a file while a replacement of it is open, by another
// slot of the same process or by another process, and an appender already
// open when the replacement opens: each append is told 0, and the
// replacement's close then drops its new content with a message, the file
// holding the old records and the appended one.  An appender open before
// the replacement that appends only after its close is refused (the file
// it opened has left its name).  Nothing waits for long: the replacement
// waits only for an append in progress.  Text and binary records.
TEST_F(ReplaceKeeps, AppendWhileAReplacementIsOpen)
{
    const std::string file = path("f");
    const std::string changed = "GRD_close: Grid file changed since it was opened for writing; the new content is "
                                "dropped and the file keeps what it holds now: " + file + "\n";
    auto append = [&](int type) {
        int t = type;
        const int fd = GRD_open(file.c_str(), 2, &t);
        if (fd < 0) return -1;
        const bool wrote = write_record(fd, kAppended, 2);
        return GRD_close(fd) == 0 && wrote ? 0 : -1;
    };
    const std::vector<float> with_append = {kOld, kOld + 100, kAppended};
    for (int type : {GRD_TEXT, GRD_BINARY}) {
        const std::string ty = " (type " + std::to_string(type) + ")";
        auto fresh = [&] {
            fs::remove(file);
            ASSERT_EQ(write_file(file, type, kOldFirsts), 0);
            messages().clear();
        };

        fresh();
        int r = open_written(file, type, kNewFirsts);
        ASSERT_GE(r, 0);
        EXPECT_EQ(append(type), 0) << "another slot" << ty;
        EXPECT_EQ(GRD_close(r), -1) << ty;
        EXPECT_EQ(all_messages(), changed) << ty;
        EXPECT_EQ(firsts_of(file), with_append) << ty;

        fresh();
        r = open_written(file, type, kNewFirsts);
        ASSERT_GE(r, 0);
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) _exit(append(type) == 0 ? 0 : 1);
        int status = -1;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process" << ty;
        EXPECT_EQ(GRD_close(r), -1) << ty;
        EXPECT_EQ(all_messages(), changed) << ty;
        EXPECT_EQ(firsts_of(file), with_append) << ty;

        // The appender is open first and appends while the replacement is.
        fresh();
        int t = type;
        int a = GRD_open(file.c_str(), 2, &t);
        ASSERT_GE(a, 0);
        r = open_written(file, type, kNewFirsts);
        ASSERT_GE(r, 0) << all_messages();
        EXPECT_TRUE(write_record(a, kAppended, 2)) << ty;
        EXPECT_EQ(GRD_close(a), 0) << ty;
        EXPECT_EQ(GRD_close(r), -1) << ty;
        EXPECT_EQ(all_messages(), changed) << ty;
        EXPECT_EQ(firsts_of(file), with_append) << ty;

        // The appender open first appends only after the replacement closed.
        fresh();
        a = GRD_open(file.c_str(), 2, &t);
        ASSERT_GE(a, 0);
        r = open_written(file, type, kNewFirsts);
        ASSERT_GE(r, 0);
        EXPECT_EQ(GRD_close(r), 0) << all_messages() << ty;
        EXPECT_FALSE(write_record(a, kAppended, 2)) << ty;
        GRD_close(a);
        EXPECT_EQ(all_messages(), "GRD_write: Grid file was replaced by another file since it was opened for "
                                  "appending: " + file + "\n") << ty;
        EXPECT_EQ(firsts_of(file), kNewFirsts) << ty;

        // A name that was free: an appender makes the file first.
        fs::remove(file);
        messages().clear();
        r = open_written(file, type, kNewFirsts);
        ASSERT_GE(r, 0);
        a = GRD_open(file.c_str(), 2, &t);
        ASSERT_GE(a, 0);
        GRD_info info = dated_info(kNx, kNy);
        EXPECT_EQ(GRD_putinfo(a, &info), 0);
        EXPECT_TRUE(write_record(a, kAppended, 0)) << ty;
        EXPECT_EQ(GRD_close(a), 0) << ty;
        EXPECT_EQ(GRD_close(r), -1) << ty;
        EXPECT_EQ(all_messages(), "GRD_close: Grid file was made by another since it was opened for writing; the "
                                  "new content is dropped: " + file + "\n") << ty;
        EXPECT_EQ(firsts_of(file), std::vector<float>{kAppended}) << ty;

        // Two replacements: the first to close wins, the other is told.
        fresh();
        r = open_written(file, type, kNewFirsts);
        const int r2 = open_written(file, type, {kAppended});
        ASSERT_GE(r, 0);
        ASSERT_GE(r2, 0);
        EXPECT_EQ(GRD_close(r2), 0) << ty;
        EXPECT_EQ(GRD_close(r), -1) << ty;
        EXPECT_EQ(all_messages(), "GRD_close: Grid file was replaced by another file since it was opened for "
                                  "writing; the new content is dropped: " + file + "\n") << ty;
        EXPECT_EQ(firsts_of(file), std::vector<float>{kAppended}) << ty;
    }
}

// An append-only file (chattr +a), which the kernel lets nobody cut or
// put another file in the place of, is refused at the open with the
// reason, and left as it is; records are still appended to it.
TEST_F(ReplaceKeeps, AppendOnlyFileIsRefusedAtTheOpen)
{
    if (geteuid() != 0) GTEST_SKIP() << "making a file append-only needs root";
    const std::string file = path("f");
    old_file(file, 0, 0, 0644);
    struct AppendOnly {
        int fd = -1;
        int flags = 0;
        bool set = false;
        ~AppendOnly()
        {
            flags &= ~FS_APPEND_FL;
            if (set) ioctl(fd, FS_IOC_SETFLAGS, &flags);
            if (fd >= 0) close(fd);
        }
    } a;
    a.fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(a.fd, 0);
    if (ioctl(a.fd, FS_IOC_GETFLAGS, &a.flags) != 0) GTEST_SKIP() << "the file system keeps no such flags";
    a.flags |= FS_APPEND_FL;
    a.set = ioctl(a.fd, FS_IOC_SETFLAGS, &a.flags) == 0;
    if (!a.set) GTEST_SKIP() << "the file system makes no file append-only";
    const std::string bytes = slurp(file);
    int t = GRD_TEXT;
    EXPECT_EQ(GRD_open(file.c_str(), 1, &t), -1);
    EXPECT_EQ(all_messages(),
              "GRD_open: Grid file is append-only (records may be added to it) and is not written over: " + file + "\n");
    EXPECT_EQ(slurp(file), bytes);
    t = GRD_TEXT;
    const int fd = GRD_open(file.c_str(), 2, &t);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(write_record(fd, kAppended, 2));
    EXPECT_EQ(GRD_close(fd), 0);
    EXPECT_EQ(firsts_of(file), (std::vector<float>{kOld, kOld + 100, kAppended}));
}

namespace {

// The append in progress in a child: it holds its lock (the append seam)
// and tells the parent, then waits until the parent's replacement waits
// for that lock (the parent's wait seam closes the pipe).
int g_held = -1, g_release = -1;
void hold_append() { tell_and_wait(g_held, g_release, 'h'); }
int g_release_end = -1;
void release_append()
{
    if (g_release_end >= 0) close(g_release_end);
    g_release_end = -1;
}

}  // namespace

// An append in progress when the replacement closes: the close waits for
// it, then finds the file grown and drops its new content; the append is
// told 0 and kept.
TEST_F(ReplaceKeeps, ReplacementWaitsForTheAppendInProgress)
{
    const std::string file = path("f");
    ASSERT_EQ(write_file(file, GRD_TEXT, kOldFirsts), 0);
    const int r = open_written(file, GRD_TEXT, kNewFirsts);
    ASSERT_GE(r, 0);
    int held[2], release[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(release), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(held[0]);
        close(release[1]);
        g_held = held[1];
        g_release = release[0];
        int t = GRD_TEXT;
        const int fd = GRD_open(file.c_str(), 2, &t);
        // Held from the record's lock on (the open's check is not).
        GRD_lock_append_seam(hold_append);
        _exit(fd >= 0 && write_record(fd, kAppended, 2) && GRD_close(fd) == 0 ? 0 : 1);
    }
    ASSERT_GT(pid, 0);
    close(held[1]);
    close(release[0]);
    char c = 0;
    ASSERT_EQ(read(held[0], &c, 1), 1);
    // The child holds the record's lock until the replacement waits for it.
    g_release_end = release[1];
    GRD_lock_wait_seam(release_append);
    EXPECT_EQ(GRD_close(r), -1);
    // (Closed already when the close waited, as it must.)
    const bool waited = g_release_end < 0;
    release_append();
    EXPECT_TRUE(waited);
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(held[0]);
    EXPECT_EQ(all_messages(), "GRD_close: Grid file changed since it was opened for writing; the new content is "
                              "dropped and the file keeps what it holds now: " + file + "\n");
    EXPECT_EQ(firsts_of(file), (std::vector<float>{kOld, kOld + 100, kAppended}));
}
