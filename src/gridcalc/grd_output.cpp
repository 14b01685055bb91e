// Grid output: the output format and file-name convention chosen by
// "out_file", one grid written as a file of its own (created, appended to
// or refused as the user decides; a write that fails removes the file it
// created or replaced), the same split into opening and writing, and the
// reuse of an existing output file instead of computing the grid again.
#include "gridcalc/grd_tool.h"

#include <cstdio>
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

// How an output file is opened, decided from the existing-file answer.
struct OutOpen {
    int access = 0;  // 1 create, 2 append, 0 refused
    bool existed = false;  // the file was there before this call
    char path[FILE_NAME_LEN] = "";
};

// Output files opened by GRD_open_out_file and not yet written: their path,
// when a failed write is to remove the file (it was created or replaced),
// by slot.
struct State {
    std::string doomed[GRD_MAX_FILES];
};
State state;

// A file that was created or replaced by a write that then failed holds no
// usable grid: removed, so that nothing reuses it.  An existing file that
// was appended to stays (its earlier records are still good), and so do the
// standard streams.
void discard(const OutOpen &o, bool opened)
{
    if (FILE_is_stdio(o.path)) return;
    const bool replaced = opened && o.access == 1;
    if (!o.existed || replaced) FILE_delete(o.path);
}

// Names the output file below "grid_path" and asks how an existing one is
// treated; access 0 after the refusal text of `who`.
OutOpen decide(const char *who, const char *filename)
{
    OutOpen o;
    if (!filename || !FILE_add_path(RES_get("grid_path"), filename, o.path)) return o;
    o.existed = FILE_exist(o.path) != 0;
    switch (FILE_overwrite(o.path, 1)) {
    case FILE_OVERWRITE: o.access = 1; break;
    case FILE_APPEND: o.access = 2; break;
    default: MESS_print(GRD_REFUSE, "%s: Unable to overwrite grid file: %s\n", who, o.path); break;
    }
    return o;
}

// Writes the header and grid as record 0 and closes the file; false when
// either cannot be written.  The file holds this one grid, so its size is
// the grid's whatever the information says: information read from a file
// carries no size (reading leaves it), and a netCDF file is dimensioned by
// it.
bool write_grid(int fd, GRD_report *grid, GRD_info *info)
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
    ok = GRD_close(fd) == 0 && ok;
    return ok;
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
    OutOpen o = decide("GRD_save_file", filename);
    if (!o.access) return 0;
    int t = type;
    const int fd = GRD_open(o.path, o.access, &t);
    if (fd < 0) {
        MESS_print(GRD_REFUSE,
                   o.access == 1 ? "GRD_save_file: Unable to create grid file: %s\n"
                                 : "GRD_save_file: Unable to open grid file: %s\n",
                   o.path);
        discard(o, false);
        return 0;
    }
    MESS_print(GRD_PROGRESS, o.access == 1 ? "Creating grid file: %s\n" : "Appending to grid file: %s\n", o.path);
    if (!write_grid(fd, grid, info)) {
        MESS_print(GRD_REFUSE, "GRD_save_file: Unable to write grid file: %s\n", o.path);
        discard(o, true);
        return 0;
    }
    return 1;
}

int GRD_open_out_file(const char *filename, int type)
{
    if (type == 0) return -1;
    OutOpen o = decide("GRD_open_out_file", filename);
    if (!o.access) return -1;
    int t = type;
    const int fd = GRD_open(o.path, o.access, &t);
    if (fd < 0) {
        MESS_print(GRD_REFUSE, "GRD_open_out_file: Unable to create grid file: %s\n", o.path);
        discard(o, false);
        return -1;
    }
    MESS_print(GRD_PROGRESS, o.access == 1 ? "Creating grid file: %s\n" : "Appending to grid file: %s\n", o.path);
    if (fd < GRD_MAX_FILES)
        state.doomed[fd] = !FILE_is_stdio(o.path) && (!o.existed || o.access == 1) ? o.path : "";
    return fd;
}

int GRD_save_grid(int grd_fd, GRD_report *grid, GRD_info *info)
{
    if (grd_fd < 0) return -1;
    std::string doomed;
    if (grd_fd < GRD_MAX_FILES) doomed.swap(state.doomed[grd_fd]);
    if (!write_grid(grd_fd, grid, info)) {
        MESS_print(GRD_REFUSE, "GRD_save_grid: Unable to write grid file\n");
        if (!doomed.empty()) FILE_delete(doomed.c_str());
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
