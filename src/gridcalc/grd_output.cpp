// Grid output: the output format and file-name convention chosen by
// "out_file", one grid written as a file of its own (created, appended to
// or refused as the user decides; a write that fails leaves the name as it
// was: no new file, the old content of a file replaced or appended to), the
// same split into opening and writing, and the reuse of an existing output
// file instead of computing the grid again.  How a file is created or
// replaced is gridfile's grd_replace.
#include "gridcalc/grd_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/system.h"
#include "gridcalc/grd_intern.h"
#include "gridfile/grd_replace.h"

namespace {

// Keywords of "out_file" in the order they are tested ("zevb" before
// "zev"): the file type and the convention used when the word carries no
// name after the keyword and its separator.
struct OutWord {
    const char *key;
    int type;
    const char *conv;
};
constexpr OutWord out_words[] = {{"zevb", GRD_BINARY, "grd_zev"},
                                 {"zev", GRD_TEXT, "grd_zev"},
                                 {"cdf", GRD_NETCDF, "grd_cdf"},
                                 {"grib", GRD_GRIB, "grd_grib"}};

// Where and how one output file is written.  A file is created or
// replaced through a GRD_replace, handed to the slot that writes it, which
// gives it the new content only once every byte was written and the file
// closed cleanly (GRD_close_as); a record appended to
// a file that cannot be written whole is cut back by the slot itself, on
// the file it went to (grd_append.h): never by name, which may hold
// another file by then, nor to the length at the open, which a write in
// place or another appender may have changed since.  The standard streams
// and '|' commands are written as they are.
struct Target {
    int access = 0;          // 1 create, 2 append, 0 refused
    bool direct = false;     // standard output or a command
    std::string path;        // the name given, below "grid_path"
    std::string file;        // the regular file created, replaced or appended to
};

// The types this package writes: text records, big-endian records, netCDF.
bool writable_type(int type)
{
    return type == GRD_TEXT_BARE || type == GRD_TEXT || type == GRD_BINARY || type == GRD_NETCDF;
}

// Names the output file below "grid_path", refuses a type this package
// does not write and a name that holds anything but a regular file (a
// device, a FIFO, a folder, a dangling link) before anything is opened,
// asks how an existing file is treated, and opens the slot: the new
// content of a create (GRD_replace), the file itself for an append.  The slot number, or -1
// after a message naming `who`.
int open_target(const char *who, const char *filename, int type, Target &t)
{
    char path[FILE_NAME_LEN] = "";
    if (!filename || !FILE_add_path(RES_get("grid_path"), filename, path)) return -1;
    t.path = path;
    if (!writable_type(type)) {
        MESS_print(GRD_REFUSE, "%s: Grid files of type %d cannot be written: %s\n", who, type, path);
        return -1;
    }
    t.direct = FILE_is_stdio(path) || path[0] == '|';
    struct stat st;
    bool existed = false;
    if (!t.direct) {
        char full[FILE_NAME_LEN] = "";
        if (FILE_add_user_path(path, full) != 0) return -1;
        t.file = full;
        if (lstat(full, &st) == 0) {
            existed = true;
            if (S_ISLNK(st.st_mode) && stat(full, &st) == 0 && S_ISREG(st.st_mode)) {
                // A link to a file: the file it names is written, the link stays.
                char *real = realpath(full, nullptr);
                if (real) t.file = real;
                std::free(real);
                if (!real) existed = false;
            }
            if (!existed || !S_ISREG(st.st_mode)) {
                MESS_print(GRD_REFUSE, "%s: Not a regular file: %s\n", who, path);
                return -1;
            }
            // A file the user may not write is not replaced either, though
            // the folder would take the new file: its mode says keep it.
            if (faccessat(AT_FDCWD, t.file.c_str(), W_OK, AT_EACCESS) != 0) {
                MESS_print(GRD_REFUSE, "%s: Grid file may not be written (%s): %s\n", who, std::strerror(errno), path);
                MESS_print(GRD_REFUSE, "%s: Unable to overwrite grid file: %s\n", who, path);
                return -1;
            }
            GRD_tell_kept(t.file, path);
        }
    }
    switch (existed ? FILE_overwrite(path, 1) : FILE_OVERWRITE) {
    case FILE_OVERWRITE: t.access = 1; break;
    case FILE_APPEND: t.access = 2; break;
    default: MESS_print(GRD_REFUSE, "%s: Unable to overwrite grid file: %s\n", who, path); return -1;
    }
    const char *fail = t.access == 2 ? "%s: Unable to open grid file: %s\n" : "%s: Unable to create grid file: %s\n";
    int ftype = type;
    int fd = -1;
    if (!t.direct && t.access == 1) {
        // The folder is made as for any new file; then the new content's,
        // which the slot writes and gives the name only when the grid is
        // whole in it (write_grid).
        std::string dir = t.file;
        if (!existed) FILE_make_dir(dir.data(), 1);
        GRD_replace out;
        std::string why;
        if (!out.start(t.file, existed ? &st : nullptr, t.path, &why)) {
            if (!why.empty()) MESS_print(GRD_REFUSE, "%s: %s: %s\n", who, why.c_str(), path);
            MESS_print(GRD_REFUSE, fail, who, path);
            return -1;
        }
        fd = GRD_open_replacing(std::move(out), &ftype, false);
    } else {
        fd = GRD_open((t.direct ? t.path : t.file).c_str(), t.access, &ftype);
    }
    if (fd < 0) {
        MESS_print(GRD_REFUSE, fail, who, path);
        return -1;
    }
    GRD_name_slot(fd, path);
    MESS_print(GRD_PROGRESS, t.access == 1 ? "Creating grid file: %s\n" : "Appending to grid file: %s\n", path);
    return fd;
}

// Writes the header and grid as record 0 and closes the file; false when
// either cannot be written.  A file created or replaced takes its new
// content only when both were written and the file closed cleanly; a
// failed one is dropped, so that the name holds what it held before (a
// failed append was cut back by its slot).  Messages of the close name
// `who`.  The file holds this one grid, so its size is the grid's whatever
// the information says: information read from a file carries no size
// (reading leaves it), and a netCDF file is dimensioned by it.
bool write_grid(const char *who, int fd, GRD_report *grid, GRD_info *info)
{
    GRD_info made;
    std::memset(&made, 0, sizeof made);
    if (info) {
        made = *info;
    } else if (grid) {
        GRD_set_info(&made, &grid->date, &grid->domain);
    }
    if (grid) {
        made.max_x = grid->domain.nx;
        made.max_y = grid->domain.ny;
    }
    // Only the coordinate form (1) differs from a grid on its domain (0).
    if (made.grid_type != 1) made.grid_type = 0;
    int num = 0;
    bool ok = GRD_putinfo(fd, &made) == 0;
    ok = ok && GRD_write(fd, grid, 0, &num) == 0;
    return GRD_close_as(fd, who, ok) == 0 && ok;
}

}  // namespace

int GRD_out_file(int type)
{
    FILE_set_name("grd_grd");
    int result = type;
    bool keyword = false, named = false;
    RES_each_value("out_file", [&](const char *w) {
        if (stricmp(w, "none") == 0) return;
        // Words of the image writers (window dumps, satellite images) name
        // no grid output: taken as a convention they would write a text
        // grid under the image format's name.
        for (const char *image : {"gif", "png", "img", "xwd"}) {
            if (strnicmp(w, image, 3) != 0) continue;
            MESS_print(GRD_REFUSE, "GRD_out_file: No grid output for: %s\n", w);
            return;
        }
        for (const OutWord &o : out_words) {
            const size_t len = std::strlen(o.key);
            if (strnicmp(w, o.key, len) != 0) continue;
            // The character after the keyword separates the convention.
            const char *rest = std::strlen(w) > len + 1 ? w + len + 1 : "";
            FILE_set_name(*rest ? rest : o.conv);
            result = o.type;
            keyword = true;
            return;
        }
        FILE_set_name(w);
        named = true;
    });
    if (named && !keyword) result = GRD_TEXT;
    if (result != 0) FLAG_set(FLAG_GRID_FORMAT, result);
    return result;
}

int GRD_save_file(const char *filename, GRD_report *grid, GRD_info *info, int type)
{
    if (type == 0) return 0;
    Target t;
    const int fd = open_target("GRD_save_file", filename, type, t);
    if (fd < 0) return 0;
    if (!write_grid("GRD_save_file", fd, grid, info)) {
        MESS_print(GRD_REFUSE, "GRD_save_file: Unable to write grid file: %s\n", t.path.c_str());
        return 0;
    }
    return 1;
}

int GRD_open_out_file(const char *filename, int type)
{
    if (type == 0) return -1;
    Target t;
    // A file created or replaced takes its new content only at the close
    // of GRD_save_grid: closing the slot otherwise drops the write.
    return open_target("GRD_open_out_file", filename, type, t);
}

int GRD_save_grid(int grd_fd, GRD_report *grid, GRD_info *info)
{
    if (grd_fd < 0) return -1;
    if (!write_grid("GRD_save_grid", grd_fd, grid, info)) {
        MESS_print(GRD_REFUSE, "GRD_save_grid: Unable to write grid file\n");
        return -1;
    }
    return 0;
}

int GRD_read_check(const char *filename, GRD_report *grid, GRD_info *info, int *type, const Domain *domain)
{
    if (!filename || !*filename || !grid || !FILE_exist(filename) || FILE_is_stdio(filename) ||
        FLAG_get(FLAG_FILE_PARAM) == 1)
        return 0;
    if (FLAG_get(FLAG_FILE_PARAM) == 0 && !FLAG_batch()) {
        const std::string prompt = std::string(filename) + ": exists overwrite (Y/N): ";
        char answer[4] = "";
        ZEV_prompts(prompt.c_str(), answer, 3);
        if (answer[0] == 'Y' || answer[0] == 'y') return 0;
    }
    int local_type = 0;
    if (!type) type = &local_type;
    *type = 0;
    const int fd = GRD_open(filename, 0, type);
    if (fd < 0) {
        MESS_print(GRD_ERROR, "GRD_read_check: Grid file does not exist: %s\n", filename);
        return 0;
    }
    GRD_info local_info;
    GRD_getinfo(fd, info ? info : &local_info);
    grid->source = 0;
    int num = 0;
    const bool read = GRD_read(fd, grid, 0, &num) == 0 && grid->grid;
    GRD_close(fd);
    if (read && domain && DOM_comp(&grid->domain, domain)) return 1;
    if (read) MESS_print(GRD_ERROR, "GRD_read_check: %s file does not correspond to selected region\n", filename);
    GRD_free(grid);
    grid->source = 0;
    return 0;
}
