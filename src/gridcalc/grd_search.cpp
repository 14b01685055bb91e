// Grid search and reading: requested grids found in an open grid file, the
// pieces of a tiled model copied into whole grids, single grids read from a
// named or date-coded file, the domain of a grid file, and the two drivers
// that fill the grid table for the variable table and write the results.
#include "gridcalc/grd_tool.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "core/files.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/var_tool.h"
#include "gridcalc/grd_intern.h"

namespace {

constexpr M_type FOUND_TRACE = 0x10000000;
constexpr M_type USED_LEVEL = 0xF000000;
constexpr const char *kReading = "Reading from grid file: %s\n";
constexpr const char *kDateFail = "GRD_search_file_date: unable to open file: %s\n";

// An open grid file, closed when the owner goes.
class OpenGrid {
public:
    // A NULL name opens nothing.
    OpenGrid(const char *name, int *type) : fd_(open(name, type)) {}
    ~OpenGrid()
    {
        if (fd_ >= 0) GRD_close(fd_);
    }
    OpenGrid(const OpenGrid &) = delete;
    OpenGrid &operator=(const OpenGrid &) = delete;
    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    // A file that an interrupted write left incomplete is read as it is,
    // after the word GRD_open says on where its old content is kept.
    static int open(const char *name, int *type)
    {
        if (!name) return -1;
        return GRD_open(name, 0, type);
    }
    int fd_;
};

// The requests of a search: a free list of -num requests, or the variable
// table's entries 0..num-1 of which only plain grid variables are searched.
struct Requests {
    int count;
    bool table;
    Requests(int num) : count(num < 0 ? -num : num), table(num >= 0)
    {
        if (count > GRD_MAX_GRIDS) count = GRD_MAX_GRIDS;
    }
    bool searched(int i) const { return !table || VAR_is_get_GRID(i); }
};

bool holds_grid(const GRD_report &g) { return g.source != 0 || g.grid != nullptr; }

// Reads record `num` with its values into grid and converts it to the
// request's units; *read_as (when given) receives the number of the record
// the reader read.  false when it cannot be read or its units cannot be
// converted into the requested ones (then grid holds nothing).
bool read_values(int fd, GRD_report *grid, int num, const VAR_data &request, int *read_as = nullptr)
{
    int n = num;
    if (GRD_read(fd, grid, 0, &n) != 0) return false;
    if (read_as) *read_as = n;
    if (request.units[0] && GRD_units(grid, request.units) != 0) {
        GRD_free(grid);
        return false;
    }
    return true;
}

// The file name built by the current convention for `date` (NULL: the
// file date) into `name`; false when it does not fit.
bool date_name(const Date *date, char *name)
{
    Date d;
    if (date) d = *date;
    return FILE_set_date(date ? &d : nullptr, name) >= 0 && name[0];
}

// Attaches the index file the convention names for `date`, when it has
// one.
void attach_index(int fd, const Date *date)
{
    char hname[FILE_NAME_LEN] = "";
    Date d;
    if (date) d = *date;
    if (FILE_hdr_set_date(date ? &d : nullptr, hname) == 1) GRD_hdr_open(fd, hname);
}

// Reports an input file of the drivers and domain readers: the failure
// text `fail` when it did not open, else the progress text `progress`, the
// index file attached when `index` is set, and the file information read
// into the module's info.  false when the file did not open.
bool opened(const OpenGrid &f, const char *fail, const char *progress, const char *name, bool index, const Date *date)
{
    if (!f) {
        MESS_print(GRD_ERROR, fail, name);
        return false;
    }
    MESS_print(GRD_PROGRESS, progress, name);
    if (index) attach_index(f.fd(), date);
    GRD_getinfo(f.fd(), &grd_state().info);
    return true;
}

// Finds the record of grid type `type` (any when -9999) by its header and
// copies its header into `found`; without a match the last header read.
// false when the file has no record.
bool find_record(int fd, int type, GRD_report *found, int *num)
{
    WorkGrid work;
    bool any = false;
    for (int n = 0;; ++n) {
        int d = n;
        if (GRD_read(fd, &work.r, 1, &d) != 0) break;
        any = true;
        *found = work.r;
        found->grid = nullptr;
        *num = n;
        if (type == MISSING || work.r.type == type) return true;
    }
    return any;
}

// Writes every grid variable that holds values to the output "out_file"
// selects, named for the date of the last file information.
void save_outputs()
{
    GRD_state &st = grd_state();
    FILE_save_name_conv();
    for (int i = VAR_get_num() - 1; i >= 0; --i) {
        if (!VAR_is_type_GRID(i) || !st.grids[i].grid) continue;
        const int type = GRD_out_file(0);
        if (type == 0) continue;
        FILE_set_key('x', VAR_get_model_str());
        FILE_set_key('f', VAR_get_time_key(i));
        FILE_set_key('l', VAR_get_level_key(i));
        FILE_set_key('v', VAR_get_name(i));
        char name[FILE_NAME_LEN] = "";
        Date d = st.info.date;
        if (FILE_set_date(&d, name) < 0 || !name[0]) continue;
        GRD_save_file(name, &st.grids[i], &st.info, type);
    }
    FILE_restore_name_conv();
}

// Clears the table and makes every variable entry's request its grid's.
void start_table()
{
    GRD_clear_grids();
    for (int i = 0; i < VAR_get_num(); ++i) GRD_set_var(i);
}

// Reports the plain grid variables that the search left without a grid.
void report_missing(const char *text)
{
    GRD_state &st = grd_state();
    for (int i = 0; i < VAR_get_num(); ++i) {
        if (!VAR_is_get_GRID(i) || holds_grid(st.grids[i])) continue;
        MESS_print(GRD_ERROR, text, i);
        VAR_print_info(GRD_ERROR, VAR_get_var(i));
    }
}

}  // namespace

int GRD_search(int grd_fd, GRD_report *grids, VAR_data *params, int type, int num)
{
    if (!grids || !params) return 0;
    const Requests req(num);
    int found = 0;
    for (int i = 0; i < req.count; ++i)
        if (holds_grid(grids[i]) || !req.searched(i)) ++found;
    WorkGrid work;
    for (int n = 0; found < req.count; ++n) {
        int d = n;
        if (GRD_read(grd_fd, &work.r, 1, &d) != 0) break;
        for (int i = 0; i < req.count; ++i) {
            if (holds_grid(grids[i]) || !req.searched(i) || !GRD_test(&work.r, &params[i], type)) continue;
            if (read_values(grd_fd, &grids[i], n, params[i])) ++found;
        }
    }
    return found >= req.count ? 1 : 0;
}

int GRD_search_piece(int grd_fd, int ind, GRD_report *grids, VAR_data *params, int num)
{
    GRD_state &st = grd_state();
    if (!grids || !params || ind < 0 || ind >= st.nspec) return 0;
    const GRD_spec &spec = st.grid_spec[ind];
    const Requests req(num);
    std::vector<char> mark(static_cast<size_t>(req.count), 0);
    int found = 0;
    WorkGrid head;
    for (int n = 0; found < req.count; ++n) {
        int d = n;
        if (GRD_read(grd_fd, &head.r, 1, &d) != 0) break;
        for (int i = 0; i < req.count; ++i) {
            if (!req.searched(i) || !GRD_test(&head.r, &params[i], spec.type)) continue;
            WorkGrid piece;
            if (!read_values(grd_fd, &piece.r, n, params[i]) || !piece.r.grid) continue;
            if (!grids[i].grid && GRD_piece_setup(&grids[i], st.nx, st.ny, &piece.r) != 0) continue;
            // A piece that does not fit the whole grid is not found.
            if (GRD_piece_grid(&grids[i], spec.x, spec.y, &piece.r) != 0) continue;
            if (!mark[i]) ++found;
            MESS_print(FOUND_TRACE, "Found: %d T-%d LT-%d L-%d V-%d G-%d = %d %d - %d\n", i, grids[i].time,
                       grids[i].ltype, grids[i].level, grids[i].var, grids[i].type, mark[i], found, req.count);
            mark[i] = 1;
        }
    }
    for (int i = 0; i < req.count; ++i)
        if (req.searched(i) && !grids[i].grid)
            MESS_print(GRD_ERROR, "Grid missing: %d %d %d %d\n", params[i].time, params[i].ltype, params[i].level,
                       params[i].var[0]);
    return found == req.count ? 1 : 0;
}

namespace {

// True when `name` along "grid_path" is a file that exists (not a folder).
bool file_exists(const std::string &name)
{
    char path[FILE_NAME_LEN] = "";
    struct stat st;
    return FILE_add_path(RES_get("grid_path"), name.c_str(), path) && ::stat(path, &st) == 0 &&
           !S_ISDIR(st.st_mode);
}

// The file name of a grid file name that may carry a request: the naming
// module's split (FILE_extract_extra_info) at the first '#', '-', '+' or
// ':' from the fourth character on, which also sets the request text.  A
// mark that lies inside the name of a file that exists is passed over
// ("noaaRFC-QPE.grib1", "noaaRFC-QPE.grib1#0"): when the text before the
// first mark names no file, the split moves to the first mark, or the
// end, before which the text names one.
std::string split_request(const char *filename)
{
    const std::string whole = filename;
    constexpr const char *kMarks = "#-+:";
    const size_t first = whole.find_first_of(kMarks, 3);
    if (first != std::string::npos && !file_exists(whole.substr(0, first))) {
        for (size_t p = whole.find_first_of(kMarks, first + 1);; p = whole.find_first_of(kMarks, p + 1)) {
            if (!file_exists(whole.substr(0, p))) {
                if (p == std::string::npos) break;
                continue;
            }
            if (p != std::string::npos) FILE_set_ext_info(whole.c_str() + p);
            return whole.substr(0, p);
        }
    }
    char name[FILE_NAME_LEN];
    std::snprintf(name, sizeof name, "%s", filename);
    FILE_extract_extra_info(name);
    return name;
}

// The common part of the two single-grid readers once the file is named:
// opens it, reads the information and the requested grid.
int read_one(const char *who, const char *path, const char *shown, bool index, const Date *date,
             const VAR_data &request, int record, int gtype, GRD_report *grid, GRD_info *info, int *type)
{
    int local_type = 0;
    if (!type) type = &local_type;
    GRD_init(grid);
    OpenGrid f(path, type);
    if (!f) {
        MESS_print(GRD_ERROR, "%s: Unable to open grid file: %s\n", who, path);
        return -1;
    }
    MESS_print(GRD_PROGRESS, "Reading from grid file: %s\n", shown);
    if (index) attach_index(f.fd(), date);
    GRD_info local_info;
    GRD_getinfo(f.fd(), info ? info : &local_info);
    grid->source = 0;
    bool ok;
    if (record >= 0) {
        // A record number past the end of the file must not give another
        // record (a GRIB file read to its end holds its last one).
        int read_as = record;
        ok = read_values(f.fd(), grid, record, request, &read_as) && read_as == record;
        if (!ok) GRD_free(grid);
    } else {
        VAR_data req = request;
        ok = GRD_search(f.fd(), grid, &req, gtype, -1) == 1;
    }
    if (!ok) {
        MESS_print(GRD_ERROR, "%s: Grid not found in file\n", who);
        return 0;
    }
    return 1;
}

}  // namespace

int GRD_read_file(const char *filename, GRD_report *grid, GRD_info *info, int *type)
{
    if (!filename || !grid) return -1;
    int gtype = grd_type_resource();
    char name[FILE_NAME_LEN];
    if (std::strlen(filename) >= sizeof name) {
        MESS_print(GRD_ERROR, "GRD_read_file: Unable to open grid file: %s\n", filename);
        return -1;
    }
    std::strcpy(name, split_request(filename).c_str());
    VAR_data request;
    VAR_data_init(&request);
    bool refused = false;
    int record = grd_parse_request(FILE_get_ext_info(), &request, &gtype, &refused);
    if (refused) return 0;
    if (record == MISSING) record = 0;
    char path[FILE_NAME_LEN] = "";
    if (!FILE_add_path(RES_get("grid_path"), name, path)) return -1;
    return read_one("GRD_read_file", path, path, false, nullptr, request, record, gtype, grid, info, type);
}

int GRD_read_file_date(const Date *date, const char *extra, GRD_report *grid, GRD_info *info, int *type)
{
    if (!grid) return -1;
    int gtype = grd_type_resource();
    VAR_data request;
    VAR_data_init(&request);
    bool refused = false;
    int record = grd_parse_request(extra, &request, &gtype, &refused);
    if (refused) return 0;
    if (record == MISSING) record = 0;
    char name[FILE_NAME_LEN] = "", path[FILE_NAME_LEN] = "";
    if (!date_name(date, name) || !FILE_add_path(RES_get("grid_path"), name, path)) {
        MESS_print(GRD_ERROR, "GRD_read_file_date: Unable to open grid file: %s\n", name);
        return -1;
    }
    return read_one("GRD_read_file_date", path, name, true, date, request, record, gtype, grid, info, type);
}

int GRD_get_file_domain(const char *filename, Domain *domain)
{
    if (!filename || !domain) return -1;
    const int gtype = grd_type_resource();
    int type = grd_input_type();
    OpenGrid f(filename, &type);
    if (!opened(f, "GRD_get_file_domain: Unable to open grid file:%s\n", "Getting domain from grid file:%s\n", filename,
                false, nullptr))
        return -1;
    GRD_report head;
    int num = 0;
    if (!find_record(f.fd(), gtype, &head, &num)) {
        DOM_init(domain);
        return -1;
    }
    *domain = head.domain;
    return 1;
}

int GRD_get_file_date_domain(const Date *date, Domain *domain)
{
    if (!domain) return -1;
    GRD_state &st = grd_state();
    Date d;
    if (date)
        d = *date;
    else
        GRD_get_date(&d);
    int gtype = MISSING;
    if (st.nspec > 0) {
        FILE_set_name(st.grid_spec[0].name);
        gtype = st.grid_spec[0].type;
    }
    if (RES_get("grid_type")) gtype = grd_type_resource();
    char name[FILE_NAME_LEN] = "";
    const bool named = date_name(&d, name);
    int type = grd_input_type();
    OpenGrid f(named ? name : nullptr, &type);
    if (!opened(f, "GRD_get_file_date_domain: Unable to open grid file:%s\n", "Getting domain from grid file:%s\n",
                name, true, &d))
        return -1;
    GRD_report head;
    int num = 0;
    if (!find_record(f.fd(), gtype, &head, &num)) {
        DOM_init(domain);
        return -1;
    }
    WorkGrid rec;
    int n = num;
    Domain found = head.domain;
    if (GRD_read(f.fd(), &rec.r, 0, &n) == 0) found = rec.r.domain;
    if (st.nspec > 0) {
        GRD_report whole{};
        whole.domain = found;
        GRD_piece_setup(&whole, st.nx, st.ny, nullptr);
        found = whole.domain;
    }
    *domain = found;
    return 1;
}

int GRD_search_file(const char *filename)
{
    if (!filename) return -1;
    GRD_state &st = grd_state();
    const int gtype = grd_type_resource();
    start_table();
    {
        int type = 0;
        OpenGrid f(filename, &type);
        if (!opened(f, "GRD_search_file: Unable to open grid file: %s\n", kReading, filename, false, nullptr))
            return -1;
        if (!GRD_search(f.fd(), st.grids, VAR_get_vars(), gtype, VAR_get_num()))
            report_missing("GRD_search_file: Grid not found in file: %d ");
    }
    GRD_calc_var();
    save_outputs();
    return 1;
}

int GRD_search_file_date(const Date *date)
{
    GRD_state &st = grd_state();
    const int gtype = grd_type_resource();
    start_table();
    MESS_print(USED_LEVEL, "Grids used:\n");
    for (int i = 0; i < VAR_get_num(); ++i) {
        MESS_print(USED_LEVEL, "%3d: ", i);
        VAR_print(USED_LEVEL, VAR_get_var(i));
    }
    if (st.nspec <= 0) {
        char name[FILE_NAME_LEN] = "";
        // A name that could not be built is never taken for standard input.
        const bool named = date_name(date, name);
        int type = grd_input_type();
        OpenGrid f(named ? name : nullptr, &type);
        if (!opened(f, kDateFail, kReading, name, true, date)) return -1;
        if (!GRD_search(f.fd(), st.grids, VAR_get_vars(), gtype, VAR_get_num()))
            report_missing("GRD_search_file_date: grid not found in file: %d ");
    } else {
        for (int n = 0; n < st.nspec; ++n) {
            FILE_set_name(st.grid_spec[n].name);
            char name[FILE_NAME_LEN] = "";
            const bool named = date_name(date, name);
            int type = grd_input_type();
            OpenGrid f(named ? name : nullptr, &type);
            if (!opened(f, kDateFail, kReading, name, true, date)) continue;
            GRD_search_piece(f.fd(), n, st.grids, VAR_get_vars(), VAR_get_num());
        }
    }
    GRD_calc_var();
    save_outputs();
    return 1;
}
