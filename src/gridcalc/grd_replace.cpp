// The creation or replacement of one output file (see grd_replace.h): the
// new content in a file of its own beside the target, given the target's
// name once complete; or, where the folder takes no new file, the target
// written in place with its old content kept aside.
#include "gridcalc/grd_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/mess.h"
#include "gridcalc/grd_intern.h"

namespace {

// Longest part of the target's name kept in a hidden name, so that the
// hidden name fits a folder entry (255 bytes) with its tail.
constexpr size_t kHiddenBase = 200;

struct State {
    unsigned counter = 0;              // tail of the next hidden name
    bool unnamed = true;               // start new files unnamed where possible
    void (*before_name)() = nullptr;   // test seam
};
State state;

std::string fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Whether this process reaches its descriptor `fd` through /proc/self/fd:
// the way the writers open the new file and an unnamed file is given a
// name.  A process that changed its user is barred from it.
bool have_proc(int fd)
{
    struct stat st;
    return stat(fd_path(fd).c_str(), &st) == 0;
}

std::string hidden_name(const std::string &base)
{
    char tail[48];
    std::snprintf(tail, sizeof tail, ".%ld.%u", static_cast<long>(getpid()), state.counter++);
    return "." + base.substr(0, kHiddenBase) + tail;
}

// The temporary folder: TMPDIR, else /tmp.
std::string temp_folder()
{
    const char *t = std::getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

// An unnamed file for reading and writing in `folder` (a named one removed
// at once where unnamed files cannot be made); -1 with errno set.
int unnamed_file(const std::string &folder)
{
    const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
    std::string name = folder + "/zev_grid_XXXXXX";
    const int named = mkostemp(name.data(), O_CLOEXEC);
    if (named >= 0) unlink(name.c_str());
    return named;
}

// Copies the whole content of `from` into `to` from offset 0; 0, or the
// errno of the read or write that failed.
int copy_all(int from, int to)
{
    char buf[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(from, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = pwrite(to, buf + done, static_cast<size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return errno;
            done += w;
        }
        at += n;
    }
}

void close_fd(int &fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

void GRD_replace_seams(int unnamed, void (*before_name)())
{
    state.unnamed = unnamed != 0;
    state.before_name = before_name;
}

GRD_replace::~GRD_replace() { discard(); }

GRD_replace::GRD_replace(GRD_replace &&other) noexcept { *this = std::move(other); }

GRD_replace &GRD_replace::operator=(GRD_replace &&other) noexcept
{
    if (this == &other) return *this;
    discard();
    // After the discard this object holds no file: the swap leaves none to
    // `other` either.
    std::swap(mode_, other.mode_);
    std::swap(fd_, other.fd_);
    std::swap(dir_, other.dir_);
    std::swap(copy_, other.copy_);
    std::swap(dir_sync_, other.dir_sync_);
    std::swap(existed_, other.existed_);
    std::swap(old_, other.old_);
    std::swap(base_, other.base_);
    std::swap(hidden_, other.hidden_);
    std::swap(label_, other.label_);
    std::swap(write_name_, other.write_name_);
    std::swap(copy_folder_, other.copy_folder_);
    return *this;
}

void GRD_replace::close_all()
{
    close_fd(fd_);
    close_fd(dir_);
    close_fd(copy_);
    hidden_.clear();
    write_name_.clear();
    mode_ = Mode::none;
}

bool GRD_replace::start(const std::string &file, const struct stat *old, const std::string &label, std::string *why)
{
    discard();
    label_ = label;
    existed_ = old != nullptr;
    if (old) old_ = *old;
    const size_t slash = file.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    base_ = slash == std::string::npos ? file : file.substr(slash + 1);

    // The folder is held open: the file is named and renamed in the folder
    // it was made in, and the folder is flushed after the rename.  A folder
    // that may not be read is still reached for its entries.
    dir_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    dir_sync_ = dir_ >= 0;
    if (dir_ < 0) dir_ = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0) return false;

    const bool proc = have_proc(dir_);
    int beside_errno = 0;
    if (state.unnamed && proc) {
        fd_ = openat(dir_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (fd_ >= 0) mode_ = Mode::unnamed;
    }
    for (int tries = 0; mode_ == Mode::none && tries < 100; ++tries) {
        const std::string name = hidden_name(base_);
        fd_ = openat(dir_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            mode_ = Mode::hidden;
            hidden_ = name;
        } else if (errno != EEXIST) {
            beside_errno = errno;
            break;
        }
    }
    if (mode_ == Mode::none && existed_) {
        // The file itself, checked to be the one looked at before.
        const std::string head = "No new file can be made in its folder (" + std::string(std::strerror(beside_errno)) + ")";
        fd_ = open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        struct stat now;
        if (fd_ < 0) {
            if (why) *why = head + " and the file cannot be opened to be written in place (" + std::strerror(errno) + ")";
        } else if (!proc) {
            // The writers would open the file by its name, and the netCDF
            // library removes by name a file it fails to create.
            if (why) *why = head + " and the file cannot be written in place without /proc/self/fd";
        } else if (fstat(fd_, &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != old_.st_dev ||
                   now.st_ino != old_.st_ino) {
            if (why) *why = head + " and the file changed while it was opened";
        } else {
            const std::string folder = temp_folder();
            copy_folder_ = folder;
            copy_ = unnamed_file(folder);
            const int e = copy_ < 0 ? errno : copy_all(fd_, copy_);
            if (e == 0) {
                mode_ = Mode::in_place;
            } else if (why) {
                *why = head + " and no copy of its content can be kept in " + folder + " (" + std::strerror(e) + ")";
            }
        }
    }
    if (mode_ == Mode::none) {
        close_all();
        return false;
    }
    write_name_ = proc ? fd_path(fd_) : mode_ == Mode::hidden ? dir + "/" + hidden_ : file;
    return true;
}

bool GRD_replace::commit(std::string *why)
{
    auto fail = [&](const char *what) {
        if (why) *why = std::string(what) + " (" + std::strerror(errno) + ")";
        discard();
        return false;
    };
    if (mode_ == Mode::none) return false;
    if (mode_ == Mode::in_place) {
        if (fsync(fd_) != 0) return fail("Unable to flush the grid file to the disk");
        close_all();
        return true;
    }
    if (existed_) {
        if (geteuid() == 0 && fchown(fd_, old_.st_uid, old_.st_gid) != 0)
            return fail("Unable to give the new grid file the owner of the old one");
        if (fchmod(fd_, old_.st_mode & 0777) != 0)
            return fail("Unable to give the new grid file the permissions of the old one");
    }
    if (fsync(fd_) != 0) return fail("Unable to flush the grid file to the disk");
    if (state.before_name) state.before_name();
    while (mode_ == Mode::unnamed) {
        const std::string name = hidden_name(base_);
        if (linkat(AT_FDCWD, fd_path(fd_).c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            mode_ = Mode::hidden;
            hidden_ = name;
        } else if (errno != EEXIST) {
            return fail("Unable to name the new grid file");
        }
    }
    if (renameat(dir_, hidden_.c_str(), dir_, base_.c_str()) != 0)
        return fail("Unable to put the new grid file in place of the old");
    hidden_.clear();
    // The rename is done: a folder that cannot be flushed leaves the new
    // file in place, with a word that it may not survive a power loss.
    if (dir_sync_ && fsync(dir_) != 0 && errno != EINVAL && errno != EROFS)
        MESS_print(GRD_ERROR, "Unable to flush the folder of grid file to the disk (%s): %s\n", std::strerror(errno),
                   label_.c_str());
    close_all();
    return true;
}

void GRD_replace::discard()
{
    if (mode_ == Mode::hidden && !hidden_.empty()) unlinkat(dir_, hidden_.c_str(), 0);
    if (mode_ == Mode::in_place) {
        int e = ftruncate(fd_, 0) == 0 ? copy_all(copy_, fd_) : errno;
        if (e == 0 && fsync(fd_) != 0) e = errno;
        if (e != 0) {
            MESS_print(GRD_ERROR, "Unable to put the old content back into grid file (%s): %s\n", std::strerror(e),
                       label_.c_str());
            // The copy is not lost with the descriptor: it is given a name.
            char tail[48];
            std::snprintf(tail, sizeof tail, "/zev_grid_old.%ld.%u", static_cast<long>(getpid()), state.counter++);
            const std::string kept = copy_folder_ + tail;
            if (linkat(AT_FDCWD, fd_path(copy_).c_str(), AT_FDCWD, kept.c_str(), AT_SYMLINK_FOLLOW) == 0)
                MESS_print(GRD_ERROR, "The old content of grid file %s is kept in: %s\n", label_.c_str(), kept.c_str());
        }
    }
    close_all();
}
