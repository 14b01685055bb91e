// Paths and file access: every module opens its files here, so that the
// same naming rules hold everywhere (standard streams, '|' commands, '~'
// home directories, missing output directories), plus the small tests on
// files, the existing-output-file decision and the data-file magics.
#include "core/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "zev.h"

namespace {

// First bytes of the package's data files, compared as prefixes in order.
struct Magic {
    const char *text;
    int type;
};
constexpr Magic MAGICS[] = {
    {"ZEVSFC", FILE_TYPE_SFC},  {"ZEVUPA", FILE_TYPE_UPA},   {"ZEVRAW", FILE_TYPE_RAW},
    {"VEDOZAV", FILE_TYPE_GRID}, {"ZEVMETA", FILE_TYPE_META}, {"ZEVIMG", FILE_TYPE_IMAGE},
};
constexpr size_t MAGIC_READ = 10;  // bytes read from the start of a file
constexpr int ANSWER_LEN = 9;      // overwrite answer: a word of 8 characters

// Closes a stream the way FILE_open opened it; the standard streams stay.
struct StreamCloser {
    bool pipe = false;
    void operator()(FILE *f) const
    {
        if (!f || f == stdin || f == stdout || f == stderr) return;
        if (pipe)
            pclose(f);
        else
            std::fclose(f);
    }
};
using Stream = std::unique_ptr<FILE, StreamCloser>;

// A leading '~' or "~user" replaced by the home directory; other names and
// unknown users unchanged.
std::string expand_user(const std::string &file)
{
    if (file.empty() || file[0] != '~') return file;
    size_t slash = file.find('/');
    std::string user = file.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    struct passwd *pw = user.empty() ? getpwuid(getuid()) : getpwnam(user.c_str());
    if (!pw || !pw->pw_dir) return file;
    return std::string(pw->pw_dir) + (slash == std::string::npos ? "" : file.substr(slash));
}

// stat of the '~'-expanded name; false when it does not exist.
bool stat_name(const char *file, struct stat *sb)
{
    if (!file) return false;
    return stat(expand_user(file).c_str(), sb) == 0;
}

// Copies `name` into a caller's FILE_NAME_LEN buffer; a name that does not
// fit is refused with a message and the buffer emptied.
bool put_name(const char *func, const std::string &name, char *out)
{
    if (name.size() < static_cast<size_t>(FILE_NAME_LEN)) {
        std::memcpy(out, name.c_str(), name.size() + 1);
        return true;
    }
    MESS_print(192, "%s: file name too long (%zu characters): %.60s...\n", func, name.size(),
               name.c_str());
    out[0] = '\0';
    return false;
}

// Builds the directories of `dir` component by component, leaving out the
// last `flag` components.  1 when the directory part already existed.
int make_dirs(const std::string &dir, int flag)
{
    size_t last = dir.rfind('/');
    if (last != std::string::npos && last >= 1 && FILE_exist(dir.substr(0, last).c_str())) return 1;

    int argc = 0;
    char **argv = nullptr;
    if (parse_string(dir.c_str(), '/', &argc, &argv) != 0) return 0;
    std::string path;
    for (int i = 0; i < argc - flag; ++i) {
        if (argv[i][0] == '\0') {
            if (path.empty() || path.back() != '/') path += '/';
            continue;
        }
        path += argv[i];
        path += '/';
        mkdir(path.c_str(), 0755);  // an existing directory is no error here
    }
    free_parsed_array(argc, argv);
    return 0;
}

// FILE_open, returning a guard that closes the stream the same way.
Stream open_stream(const char *file, const char *access)
{
    FILE *f = FILE_open(file, access);
    return Stream(f, StreamCloser{f && file[0] == '|'});
}

}  // namespace

namespace {
// The streams FILE_open started on a command: FILE_close ends them with
// pclose.
std::set<FILE *> &command_streams()
{
    static std::set<FILE *> streams;
    return streams;
}
}  // namespace

FILE *FILE_open(const char *file, const char *access)
{
    if (!file || !access) return nullptr;
    if (FILE_is_stdio(file)) return access[0] == 'r' ? stdin : stdout;
    if (file[0] == '|') {
        FILE *f = popen(file + 1, access);
        if (f) command_streams().insert(f);
        return f;
    }
    std::string name = expand_user(file);
    if (access[0] == 'w' || access[0] == 'a') make_dirs(name, 1);
    return std::fopen(name.c_str(), access);
}

int FILE_close(FILE *file)
{
    if (!file) return 0;
    if (file == stdin || file == stdout || file == stderr) return std::fflush(file) == 0 ? 0 : -1;
    if (command_streams().erase(file)) return pclose(file) == -1 ? -1 : 0;
    return std::fclose(file) == 0 ? 0 : -1;
}

char *FILE_add_path(const char *path, const char *file, char *filename)
{
    if (!filename) return nullptr;
    if (!file) {
        filename[0] = '\0';
        return nullptr;
    }
    std::string name;
    if (FILE_is_stdio(file) || FILE_fullpath(file) || !path) {
        name = file;
    } else {
        name = path;
        if (!name.empty() && name.back() != '/') name += '/';
        name += file;
    }
    return put_name("FILE_add_path", name, filename) ? filename : nullptr;
}

int FILE_add_path_delim(char *path)
{
    if (!path || !path[0]) return 0;
    size_t n = std::strlen(path);
    if (path[n - 1] != '/') {
        path[n] = '/';
        path[n + 1] = '\0';
    }
    return 0;
}

int FILE_fullpath(const char *filename)
{
    return filename && (filename[0] == '/' || filename[0] == '.' || filename[0] == '~') ? 1 : 0;
}

int FILE_add_user_path(const char *file, char *filename)
{
    if (!filename) return -1;
    if (!file) {
        filename[0] = '\0';
        return -1;
    }
    return put_name("FILE_add_user_path", expand_user(file), filename) ? 0 : -1;
}

int FILE_is_stdio(const char *file)
{
    if (!file) return 0;
    return !file[0] || std::strcmp(file, "-") == 0 || stricmp(file, "std") == 0 ||
                   stricmp(file, "stdn") == 0
               ? 1
               : 0;
}

int FILE_exist(const char *file)
{
    struct stat sb;
    return FILE_is_stdio(file) || stat_name(file, &sb) ? 1 : 0;
}

int FILE_is_dir(const char *file)
{
    struct stat sb;
    return stat_name(file, &sb) && S_ISDIR(sb.st_mode) ? 1 : 0;
}

int FILE_is_file(const char *file)
{
    struct stat sb;
    return stat_name(file, &sb) && S_ISREG(sb.st_mode) ? 1 : 0;
}

int FILE_is_fifo(const char *file)
{
    struct stat sb;
    return stat_name(file, &sb) && S_ISFIFO(sb.st_mode) ? 1 : 0;
}

int FILE_is_device(const char *file)
{
    struct stat sb;
    return stat_name(file, &sb) && (S_ISCHR(sb.st_mode) || S_ISBLK(sb.st_mode)) ? 1 : 0;
}

int FILE_read_regular(const char *file, size_t limit, std::string *text, std::string *why)
{
    if (!text || !why) return -1;
    text->clear();
    why->clear();
    if (!file || !*file) return -1;
    const int fd = open(expand_user(file).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat sb;
    int rc = -1;
    if (fstat(fd, &sb) != 0) {
        *why = std::strerror(errno);
    } else if (S_ISDIR(sb.st_mode)) {
        *why = "it is a folder";
    } else if (!S_ISREG(sb.st_mode)) {
        *why = "it is no regular file";
    } else {
        rc = 0;
        char buf[8192];
        while (text->size() < limit) {
            const ssize_t n = read(fd, buf, std::min(sizeof buf, limit - text->size()));
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                *why = std::strerror(errno);
                rc = -1;
                break;
            }
            text->append(buf, static_cast<size_t>(n));
        }
        // A file past the bound is not read cut: its last word would be
        // taken for what it is not.
        char more = 0;
        ssize_t n = 0;
        while (rc == 0 && text->size() >= limit && (n = read(fd, &more, 1)) < 0 && errno == EINTR) {
        }
        if (rc == 0 && text->size() >= limit && n != 0) {
            *why = n > 0 ? "it is larger than " + std::to_string(limit) + " bytes" : std::strerror(errno);
            rc = -1;
        }
    }
    if (close(fd) != 0 && rc == 0) {
        *why = std::strerror(errno);
        rc = -1;
    }
    if (rc != 0) text->clear();
    return rc;
}

long FILE_size(const char *file)
{
    struct stat sb;
    return stat_name(file, &sb) ? static_cast<long>(sb.st_size) : -1;
}

time_t FILE_modtime(const char *file)
{
    struct stat sb;
    return stat_name(file, &sb) ? sb.st_mtime : static_cast<time_t>(-1);
}

int FILE_delete(const char *file)
{
    if (file) unlink(expand_user(file).c_str());
    return 0;
}

int FILE_make_dir(char *dir, int flag)
{
    if (!dir) return 0;
    fill_string(dir, '\\', '/');
    return make_dirs(dir, flag);
}

int FILE_overwrite(const char *filename, int flag)
{
    if (!filename || FILE_is_stdio(filename) || !FILE_exist(filename)) return FILE_OVERWRITE;
    int param = FLAG_get(FLAG_FILE_PARAM);
    if (param > 0) return param;
    if (FLAG_batch()) return FILE_USE;
    if (flag != 1 && flag != 2) return FILE_PARAM_UNKNOWN;

    std::string prompt = std::string(filename) +
                         (flag == 2 ? ": exists overwrite (Y,N,Use,Over,App): " : ": exists overwrite (Y,N,Use,Over): ");
    char answer[ANSWER_LEN + 1] = "";
    ZEV_prompts(prompt.c_str(), answer, ANSWER_LEN);
    switch (answer[0]) {
    case 'Y': case 'y': case 'O': case 'o': return FILE_OVERWRITE;
    case 'A': case 'a': return flag == 2 ? FILE_APPEND : FILE_USE;
    default: return FILE_USE;
    }
}

int FILE_type(const char *filename)
{
    // Reading a standard stream would take input meant for someone else.
    if (!filename || FILE_is_stdio(filename)) return FILE_TYPE_UNKNOWN;
    Stream f = open_stream(filename, "r");
    if (!f) {
        // Point-data names carry a field after a '-' in the last component.
        std::string name(filename);
        size_t base = name.rfind('/');
        size_t dash = name.find('-', base == std::string::npos ? 0 : base + 1);
        if (dash == std::string::npos) return FILE_TYPE_UNKNOWN;
        name.resize(dash);
        if (FILE_is_stdio(name.c_str())) return FILE_TYPE_UNKNOWN;
        f = open_stream(name.c_str(), "r");
        if (!f) return FILE_TYPE_UNKNOWN;
    }
    char head[MAGIC_READ];
    size_t got = std::fread(head, 1, sizeof head, f.get());
    for (const Magic &m : MAGICS) {
        size_t len = std::strlen(m.text);
        if (got >= len && std::memcmp(head, m.text, len) == 0) return m.type;
    }
    return FILE_TYPE_UNKNOWN;
}
