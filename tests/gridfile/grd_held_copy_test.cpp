// Where the copy of a held netCDF file that left its name goes, and what
// it leaves: the file's folder gone, the temporary folder unset, missing,
// a plain file or full, the file larger than the memory a copy may take,
// the file grown, cut, or cut and written back while it is copied.  Every
// read is the grid whole or refused saying why; no descriptor and no file
// of a copy outlives the slot.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "grid_fixture.h"
#include "gridfile/grd_held.h"
#include "zevgrd.h"

using namespace gridfix;

namespace {

int open_descriptors()
{
    int n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// TMPDIR set (or unset) for the scope.
struct TmpDir {
    std::optional<std::string> was;
    explicit TmpDir(const std::optional<std::string> &value)
    {
        if (const char *v = std::getenv("TMPDIR")) was = v;
        if (value)
            setenv("TMPDIR", value->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    ~TmpDir()
    {
        if (was)
            setenv("TMPDIR", was->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
};

// A tmpfs of 64 KiB on `at`, unmounted with the scope; `mounted` false
// where it cannot be made (not root, no mount in this namespace).
struct SmallTmpfs {
    std::string at;
    bool mounted = false;
    explicit SmallTmpfs(const std::string &where) : at(where)
    {
        fs::create_directories(at);
        mounted = geteuid() == 0 && mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") == 0;
    }
    ~SmallTmpfs()
    {
        if (mounted) umount(at.c_str());
    }
};

bool folder_empty(const std::string &dir)
{
    std::error_code ec;
    return fs::is_empty(dir, ec) && !ec;
}

}  // namespace

class HeldCopy : public GridTest {
protected:
    Grid grid;
    void SetUp() override
    {
        GridTest::SetUp();
        // 240 KB of values, none 0: larger than the small tmpfs.
        make_grid(grid, 300, 200, [](int i) { return 1.0f + 0.001f * static_cast<float>(i % 977); });
    }
    // 'w' the grid whole, 'r' refused with a message, 'z' other values at
    // status 0, 's' refused without a word.
    char read_once(int fd) const
    {
        messages().clear();
        Grid back;
        int n = 0;
        if (GRD_read(fd, &back.r, 0, &n) != 0) return all_messages().empty() ? 's' : 'r';
        if (back.r.domain.nx != grid.r.domain.nx || back.r.domain.ny != grid.r.domain.ny) return 'z';
        for (int i = 0; i < grid.r.domain.nx * grid.r.domain.ny; ++i)
            if (back.at(i) != grid.at(i)) return 'z';
        return 'w';
    }
};

// A slot holds a file whose folder is then removed with it: the folder
// takes no copy, so the temporary folder does, or memory.  Whatever TMPDIR
// says (unset, empty, a missing folder, a plain file, a file system too
// full for the copy), the read is whole, and the slot's close leaves the
// descriptors as they were and nothing in the full folder.
TEST_F(HeldCopy, EveryPlaceOfTheCopyReadsWholeAndLeavesNothing)
{
    const std::string plain = write("plain", "x");
    SmallTmpfs full(path("small"));
    struct Case {
        const char *what;
        std::optional<std::string> tmpdir;
    } cases[] = {
        {"TMPDIR unset", std::nullopt},
        {"TMPDIR empty", std::string()},
        {"TMPDIR a missing folder", path("missing/deeper")},
        {"TMPDIR a plain file", plain},
        {"TMPDIR a file system too small for the copy", full.at},
    };
    for (const Case &c : cases) {
        if (c.tmpdir == full.at && !full.mounted) {
            std::printf("%s: skipped, a tmpfs cannot be mounted here (root only)\n", c.what);
            continue;
        }
        const std::string folder = path("held");
        fs::create_directories(folder);
        const std::string file = save_cdf("held/f.nc", {&grid.r});
        const int before = open_descriptors();
        int type = 0;
        const int fd = GRD_open(file.c_str(), 0, &type);
        ASSERT_GE(fd, 0) << c.what << ": " << all_messages();
        GRD_info info;
        ASSERT_EQ(GRD_getinfo(fd, &info), 0) << c.what;
        ASSERT_EQ(read_once(fd), 'w') << c.what << ": " << all_messages();
        fs::remove_all(folder);
        {
            const TmpDir tmp(c.tmpdir);
            EXPECT_EQ(read_once(fd), 'w') << c.what << ": " << all_messages();
            EXPECT_EQ(read_once(fd), 'w') << c.what << ", again: " << all_messages();
        }
        EXPECT_EQ(GRD_close(fd), 0) << c.what;
        EXPECT_EQ(open_descriptors(), before) << c.what;
        if (full.mounted) {
            EXPECT_TRUE(folder_empty(full.at)) << c.what;
        }
    }
}

// A file larger than the memory a copy may take, where no folder takes the
// copy, is refused saying so, and nothing is held.  The file is sparse:
// its size costs no space.
TEST_F(HeldCopy, CopyLargerThanTheMemoryBoundIsRefused)
{
    const long long page = sysconf(_SC_PAGESIZE), pages = sysconf(_SC_PHYS_PAGES);
    ASSERT_GT(page, 0);
    ASSERT_GT(pages, 0);
    const std::string folder = path("big");
    fs::create_directories(folder);
    const std::string file = folder + "/big.nc";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    if (ftruncate(fd, static_cast<off_t>(page * pages / 4 + 1)) != 0) {
        close(fd);
        GTEST_SKIP() << "no sparse file of a quarter of the memory can be made here";
    }
    fs::remove_all(folder);
    const TmpDir tmp(path("missing"));
    const int before = open_descriptors();
    grd_held::Image image;
    std::string why;
    EXPECT_FALSE(image.copy(fd, file.c_str(), nullptr, &why));
    EXPECT_EQ(why, "no copy of the file can be made: no folder takes one, and it is larger than the memory a copy "
                   "may take");
    EXPECT_FALSE(image.held());
    EXPECT_EQ(open_descriptors(), before);
    close(fd);
}

namespace {

std::string g_target;
std::string g_bytes;
// The seam's changes, each made between the copy's look before and its
// first octet.
void grow() { std::ofstream(g_target, std::ios::binary | std::ios::app) << "more"; }
void cut() { (void)!truncate(g_target.c_str(), static_cast<off_t>(g_bytes.size() / 2)); }
void cut_and_write_back()
{
    (void)!truncate(g_target.c_str(), static_cast<off_t>(g_bytes.size() / 2));
    std::ofstream(g_target, std::ios::binary | std::ios::trunc) << g_bytes;
}

}  // namespace

// A file grown, cut, or cut and written back as it was while it is copied:
// each copy is refused as of a file that changed, holds nothing and leaves
// no descriptor; the next copy of the file left alone is whole.
TEST_F(HeldCopy, FileChangedDuringTheCopyIsRefused)
{
    g_bytes.assign(200000, 'a');
    for (size_t i = 0; i < g_bytes.size(); ++i) g_bytes[i] = static_cast<char>('a' + i % 23);
    struct Case {
        const char *what;
        void (*change)();
    } cases[] = {{"grown", grow}, {"cut", cut}, {"cut and written back", cut_and_write_back}};
    for (const Case &c : cases) {
        g_target = write("f.bin", g_bytes);
        const int fd = open(g_target.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const int before = open_descriptors();
        grd_held::Image image;
        std::string why;
        grd_held::copy_seam(c.change);
        const bool copied = image.copy(fd, g_target.c_str(), nullptr, &why);
        grd_held::copy_seam(nullptr);
        EXPECT_FALSE(copied) << c.what;
        EXPECT_EQ(why, "the file changed while it was copied") << c.what;
        EXPECT_FALSE(image.held()) << c.what;
        EXPECT_EQ(open_descriptors(), before) << c.what;
        // Left alone (written back whole): the copy is the file.
        { std::ofstream(g_target, std::ios::binary | std::ios::trunc) << g_bytes; }
        why.clear();
        ASSERT_TRUE(image.copy(fd, g_target.c_str(), nullptr, &why)) << c.what << ": " << why;
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(image.data()), image.size()), g_bytes) << c.what;
        image.release();
        EXPECT_EQ(open_descriptors(), before) << c.what;
        close(fd);
    }
}
