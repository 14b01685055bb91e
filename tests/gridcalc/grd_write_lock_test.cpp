// The writers' flock beside the range locks (grd_lock.h): what the gate
// and the data lock do not cover.  A program outside this package that
// holds a netCDF-4 file open for writing (libnetcdf's HDF5 layer flocks it
// exclusively, and its close writes the file's superblock back) keeps a
// writer in place out until it closes the file; on a system without range
// locks of open files, two writers in place and an appender still wait for
// each other.
//
// Run as root (as CI runs), the writers in place are an unprivileged user
// (65534) in child processes.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <netcdf.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "../support/peer_tool.h"
#include "grd_replace_fixture.h"

namespace {

// From now on this process (and the processes it starts) finds no range
// locks of open files: fcntl's F_OFD_GETLK, F_OFD_SETLK and F_OFD_SETLKW
// fail with EINVAL, as on kernels and file systems without them.
bool without_range_locks()
{
#if defined(__x86_64__)
    constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
    return false;
#endif
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 0, 6),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fcntl, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, F_OFD_GETLK, 0, 2),
        BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, F_OFD_SETLKW, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog prog{static_cast<unsigned short>(std::size(filter)), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
        return false;
    // The filter holds: a range lock is refused.
    struct flock l {};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    l.l_len = 1;
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    const bool refused = fd >= 0 && fcntl(fd, F_OFD_GETLK, &l) == -1 && errno == EINVAL;
    if (fd >= 0) close(fd);
    return refused;
}

class WriteLock : public Interrupted {
protected:
    Grid small;
    GRD_info small_info{};
    void SetUp() override
    {
        Interrupted::SetUp();
        dated_grid(small, 3, 2, [](int i) { return 100.0f + static_cast<float>(i); });
        GRD_set_info(&small_info, &small.r.date, &small.r.domain);
    }
    bool can_drop()
    {
        const int code = in_child([] { return drop_root() ? 0 : kNoDrop; });
        return !(WIFEXITED(code) && WEXITSTATUS(code) == kNoDrop);
    }
};

}  // namespace

// A netCDF-4 file held open for writing by the netCDF library in another
// program: a writer in place waits for it and is refused once the wait
// runs out, saying so, and the file keeps its bytes (written over, the
// file would take that program's superblock at its close and read as
// nothing but an HDF5 error).  Once the program has closed the file, the write goes on.
TEST_F(WriteLock, WaitsForAProgramHoldingANetcdf4FileForWriting)
{
    if (!peer::tool("nccopy")) GTEST_SKIP() << "nccopy not found";
    if (!can_drop()) GTEST_SKIP() << "cannot take user 65534";
    ASSERT_EQ(GRD_save_file("f11", &old_grid.r, &old_info, 11), 1);
    const std::string rel = "shared/nc4", file = path(rel);
    ASSERT_EQ(std::system(("nccopy -k nc4 " + path("f11") + " " + file).c_str()), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(file.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    const std::string before = slurp(file);

    int ready[2], hold[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(hold), 0);
    std::fflush(nullptr);
    const pid_t holder = fork();
    if (holder == 0) {
        close(ready[0]);
        close(hold[1]);
        int id = -1;
        if (nc_open(file.c_str(), NC_WRITE, &id) != NC_NOERR) _exit(10);
        (void)!write(ready[1], "h", 1);
        char r;
        while (read(hold[0], &r, 1) > 0) {
        }
        _exit(nc_close(id) == NC_NOERR ? 0 : 11);
    }
    close(ready[1]);
    close(hold[0]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    // The library flocks the file while it holds it (unless told not to).
    const int probe = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const bool flocked = probe >= 0 && flock(probe, LOCK_SH | LOCK_NB) != 0;
    if (probe >= 0) close(probe);
    if (!flocked) {
        close(hold[1]);
        waitpid(holder, nullptr, 0);
        GTEST_SKIP() << "the netCDF library takes no lock of the files it writes here";
    }

    const int refused = in_child([&] {
        if (!drop_root()) return kNoDrop;
        child_folders();
        GRD_lock_wait(300);
        messages().clear();
        if (GRD_save_file(rel.c_str(), &new_grid.r, &new_info, 11) != 0) return 10;
        const bool said = all_messages().find("GRD_save_file: No new file can be made in its folder (Permission "
                                              "denied) and the file is held open for writing by another program: " +
                                              file + "\n") != std::string::npos;
        if (!said) std::fprintf(stderr, "%s", all_messages().c_str());
        return said ? 0 : 11;
    });
    EXPECT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 0) << refused;
    EXPECT_TRUE(copies().empty());
    close(hold[1]);
    int status = -1;
    waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The library marks the file open while it holds it, and clears the
    // mark at its close: the file is as it was.
    EXPECT_TRUE(slurp(file) == before);
    EXPECT_TRUE(holds(file, old_grid));

    const int wrote = in_child([&] {
        if (!drop_root()) return kNoDrop;
        child_folders();
        GRD_lock_wait(300);
        return GRD_save_file(rel.c_str(), &new_grid.r, &new_info, 11) == 1 ? 0 : 10;
    });
    EXPECT_TRUE(WIFEXITED(wrote) && WEXITSTATUS(wrote) == 0) << wrote;
    EXPECT_TRUE(holds(file, new_grid));
}

// Where the system takes no range locks of open files, the flock still
// keeps writers apart: a second writer in place waits for the first and is
// refused once its wait runs out, an appender too; the first writes its
// grid whole.
TEST_F(WriteLock, WritersWaitForEachOtherWithoutRangeLocks)
{
    if (!can_drop()) GTEST_SKIP() << "cannot take user 65534";
    old_files("shared/");
    ASSERT_EQ(chmod(shared.c_str(), 0555), 0);
    const int code = in_child([&] {
        if (!without_range_locks()) return 9;
        for (int type : types) {
            const std::string rel = "shared/" + name(type), file = path(rel);
            std::string mess;
            int status = 0, release = -1;
            const pid_t first = stopped_writer(rel, type, Stop::complete, true, true, &mess, &status, &release);
            if (first < 0) return 10;
            const int second = in_child([&] {
                if (!drop_root()) return kNoDrop;
                child_folders();
                GRD_lock_wait(300);
                messages().clear();
                if (GRD_save_file(rel.c_str(), &small.r, &small_info, type) != 0) return 20;
                return all_messages().find("and the file is being written in place by another writer: " + file +
                                           "\n") == std::string::npos
                           ? 21
                           : 0;
            });
            const int appended = type == 11 ? 0 : in_child([&] {
                if (!drop_root()) return kNoDrop;
                child_folders();
                GRD_lock_wait(300);
                messages().clear();
                FLAG_set(FLAG_FILE_PARAM, 2);
                if (GRD_save_file(rel.c_str(), &small.r, &small_info, type) != 0) return 30;
                return all_messages().find("Grid file is being written in place by another process: " + file +
                                           "\n") == std::string::npos
                           ? 31
                           : 0;
            });
            close(release);
            waitpid(first, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 11;
            if (!WIFEXITED(second) || WEXITSTATUS(second) != 0) return WIFEXITED(second) ? WEXITSTATUS(second) : 12;
            if (type != 11 && (!WIFEXITED(appended) || WEXITSTATUS(appended) != 0))
                return WIFEXITED(appended) ? WEXITSTATUS(appended) : 13;
            if (!holds(file, new_grid) || !copies().empty()) return 14;
        }
        return 0;
    });
    if (WIFEXITED(code) && WEXITSTATUS(code) == 9) GTEST_SKIP() << "no system-call filter here";
    EXPECT_TRUE(WIFEXITED(code) && WEXITSTATUS(code) == 0) << code;
}
