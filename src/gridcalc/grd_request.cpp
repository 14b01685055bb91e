// Grid requests: the request texts behind grid file names, requests built
// directly, the rule by which a grid header matches a request, and the
// labels and printed descriptions of a grid.
#include "gridcalc/grd_tool.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/date.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/var_tool.h"
#include "gridcalc/grd_intern.h"
#include "gridfile/cf_units.h"

namespace {

constexpr M_type PARSE_TRACE = 0x40000000;
constexpr M_type TEST_TRACE = 0x80000000;

// The time of a request whose time word is no time: a code no grid's
// time is, so that the request finds nothing.
constexpr int kNoTime = INT_MAX;

// Room for the labels the date and variable modules write; they are cut to
// the record's fields afterwards.
constexpr size_t LABEL_ROOM = 512;

// Variable codes of the "-" and "+" forms (GRIB edition 1 parameters).
struct VarCode {
    const char *code;
    int var;
};
constexpr VarCode var_codes[] = {{"pr", 1},   {"hh", 7},   {"st", 11},  {"rh", 52},  {"li", 131},
                                 {"uw", 33},  {"vw", 34},  {"vv", 39},  {"qp", 61},  {"sc", 66},
                                 {"wh", 100}, {"wp", 108}, {"wd", 107}, {"ss", 80}};

// The number of a variable code, 0 for another text.  "pr" is a code in
// lower case only: "PR" and "Pr" are left to the variable list.
int var_code(const char *text)
{
    for (const VarCode &c : var_codes) {
        const bool lower_only = std::strcmp(c.code, "pr") == 0;
        if (lower_only ? std::strcmp(text, c.code) == 0 : stricmp(text, c.code) == 0) return c.var;
    }
    return 0;
}

// The integer at the start of `text` (after blanks); false when there is
// none or it does not fit an int.
bool read_int(const char *text, int &value, const char **end = nullptr)
{
    char *stop = nullptr;
    errno = 0;
    const long v = std::strtol(text, &stop, 10);
    if (stop == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    if (end) *end = stop;
    return true;
}

// A pressure unit of the netCDF reader (its unit database): true with the
// mb in one `unit`.  A level word of a request names a pressure in every
// unit a file's level is read in.
bool reader_pressure_unit(const char *unit, double *mb) { return unit && CF_pressure_units(unit, mb); }

// `text` without the blanks around it (a word pasted with a blank).
std::string trimmed(const std::string &text)
{
    size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    return text.substr(a, b - a);
}

// Copies at most room-1 characters of [begin, end) into `out`.
void copy_field(char *out, size_t room, const char *begin, const char *end)
{
    size_t n = static_cast<size_t>(end - begin);
    if (n > room - 1) n = room - 1;
    std::memcpy(out, begin, n);
    out[n] = '\0';
}

void set_units(VAR_data *params, const char *text)
{
    copy_field(params->units, sizeof params->units, text, text + std::strlen(text));
}

// One field of the "-TTLLVV" form: blanks skipped, then at most two
// characters up to a blank or ':'.  Returns the position after it.
const char *short_field(const char *p, char *out)
{
    while (*p == ' ' || *p == '\t') ++p;
    int n = 0;
    while (n < 2 && *p && *p != ':' && !std::isspace(static_cast<unsigned char>(*p))) out[n++] = *p++;
    out[n] = '\0';
    return p;
}

// The record number of a record word "#n[:units]": digits that fit a
// record number, then nothing or ':' and the units (set into params).
// false when it is no such word.
bool record_word(const char *str, VAR_data *params, int &record)
{
    const char *p = str + 1;
    long long n = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        n = n * 10 + (*p - '0');
        if (n > INT_MAX) return false;
    }
    if (p == str + 1 || (*p && *p != ':')) return false;
    record = static_cast<int>(n);
    if (*p == ':') set_units(params, p + 1);
    return true;
}

}  // namespace

int grd_parse_request(const char *str, VAR_data *params, int *type, bool *refused)
{
    if (refused) *refused = false;
    if (!params) return MISSING;
    params->time = params->ltype = params->level = MISSING;
    for (int &v : params->var) v = MISSING;
    params->units[0] = '\0';
    int record = MISSING;

    if (const char *gt = RES_get("grid_type"); gt && type) {
        int t = 0;
        *type = read_int(gt, t) ? t : 0;
    }
    if (!str || !*str || std::strcmp(str, "-") == 0) return MISSING;

    if (str[0] == '#') {
        // A word that is no record number selects no record: the readers
        // refuse it rather than read the first one.
        if (!record_word(str, params, record)) {
            MESS_print(GRD_ERROR, "GRD_parse_params: Invalid record number: %s\n", str);
            if (refused) *refused = true;
        }
    } else if (str[0] == ':') {
        set_units(params, str + 1);
    } else if (str[0] == '-' || str[0] == '+') {
        record = -1;
        std::string ttext, ltext, vtext;
        if (str[0] == '-') {
            char t[3] = "", l[3] = "", v[3] = "";
            const char *p = short_field(str + 1, t);
            p = short_field(p, l);
            p = short_field(p, v);
            if (const char *colon = std::strchr(p, ':')) set_units(params, colon + 1);
            ttext = t;
            ltext = l;
            vtext = v;
        } else {
            // +time:level:var:units:gridtype.  The time, level and
            // variable are read whole: a word cut to a field's room would
            // be another word ("120hr-6avg" a range, "1000hPa-500hPa" no
            // layer of those pressures).  The units are cut to theirs.
            std::string fields[5];
            const char *p = str + 1;
            for (std::string &f : fields) {
                const char *end = std::strchr(p, ':');
                if (!end) end = p + std::strlen(p);
                f.assign(p, end);
                if (!*end) break;
                p = end + 1;
            }
            ttext = fields[0];
            ltext = fields[1];
            vtext = fields[2];
            set_units(params, fields[3].c_str());
            int t = 0;
            if (!fields[4].empty() && type) *type = read_int(fields[4].c_str(), t) ? t : 0;
        }
        // A time word that is no time finds nothing (never the field of
        // any time): say why.
        const std::string time_word = trimmed(ttext);
        if (VAR_dec_time(time_word.c_str(), &params->time) == 0) {
            MESS_print(GRD_ERROR, "GRD_parse_params: Time %s is no time: no field is found at it\n", ttext.c_str());
            params->time = kNoTime;
        }
        VAR_dec_level_units(ltext.c_str(), &params->ltype, &params->level, reader_pressure_unit);
        // "p" alone, the key of an isobaric record without a pressure,
        // finds such a record (never one of any pressure).
        if (params->level == VAR_NO_LEVEL && stricmp(trimmed(ltext).c_str(), "p") == 0) {
            params->ltype = 100;
            params->level = VAR_LEVEL_NONE;
        }
        // A level word that names no level, or one the level codes cannot
        // hold, finds nothing (never the field of another level): say why.
        if (params->level == VAR_NO_LEVEL)
            MESS_print(GRD_ERROR, "GRD_parse_params: Level %s has no level code: no field is found at it\n",
                       ltext.c_str());
        const std::string var_word = trimmed(vtext);
        if (const int code = var_code(var_word.c_str()))
            params->var[0] = code;
        else
            VAR_dec_var(var_word.c_str(), params);
    }
    MESS_print(PARSE_TRACE, "GRD_parse: %d %d %d %d\n", params->time, params->ltype, params->level,
               params->var[0]);
    return record;
}

int GRD_parse_params(const char *str, VAR_data *params, int *type)
{
    return grd_parse_request(str, params, type, nullptr);
}

int GRD_set_params(VAR_data *params, int time, int ltype, int level, int var)
{
    if (!params) return -1;
    params->ltype = ltype;
    params->level = level;
    params->time = time;
    params->var[0] = var;
    for (int i = 1; i < 5; ++i) params->var[i] = 0;
    return 0;
}

int GRD_test(const GRD_report *grid, const VAR_data *params, int type)
{
    if (!grid || !params) return 0;
    bool var_ok = false;
    for (int v : params->var) var_ok = var_ok || (v != MISSING && v == grid->var);
    const bool ltype_ok = params->ltype == MISSING || params->ltype == grid->ltype;
    const bool level_ok = params->level == MISSING || params->level == grid->level ||
                          (params->level == VAR_LEVEL_NONE && grid->level == MISSING);
    // A plain hour also matches the range, average and accumulation codes
    // ending at that hour; the remainder keeps the grid time's sign, so a
    // missing grid time (-999) never matches an hour.
    bool time_ok = true;
    if (params->time > 1000)
        time_ok = params->time == grid->time;
    else if (params->time != MISSING)
        time_ok = params->time == grid->time % 1000;
    const bool type_ok = type == MISSING || type == grid->type;
    const int result = var_ok && ltype_ok && level_ok && time_ok && type_ok;
    MESS_print(TEST_TRACE, "Searching: T-%d:%d LT-%d:%d L-%d:%d V-%d,%d,%d,%d,%d:%d G-%d:%d = %d\n",
               params->time, grid->time, params->ltype, grid->ltype, params->level, grid->level,
               params->var[0], params->var[1], params->var[2], params->var[3], params->var[4], grid->var,
               type, grid->type, result);
    return result;
}

int GRD_make_datatype(GRD_report *grid, const char *)
{
    if (!grid) return 0;
    char label[LABEL_ROOM] = "";
    VAR_make_datatype(grid->time, grid->ltype, grid->level, grid->var, grid->units, label);
    strntcpy(grid->info, label, sizeof grid->info - 1);
    return 0;
}

int GRD_make_devtype(GRD_report *ogrid, const GRD_report *igrid, const char *str)
{
    if (!ogrid) return 0;
    const char *text = str ? str : "";
    std::string base;
    if (igrid && igrid->var != 0) {
        char name[LABEL_ROOM] = "";
        VAR_str(name, igrid->var, nullptr);
        base = name;
    } else {
        base.assign(text, std::strcspn(text, "("));
        base.erase(0, base.find_first_not_of(' '));
        base.erase(base.find_last_not_of(' ') + 1);
    }
    base += ' ';
    base += text;
    if (base.size() > 79) base.resize(79);
    char label[LABEL_ROOM] = "";
    VAR_make_devtype(ogrid->time, ogrid->ltype, ogrid->level, base.c_str(), ogrid->units, label);
    // Values of no known unit are labelled without one, not with "()".
    if (!ogrid->units[0]) {
        const size_t len = std::strlen(label);
        if (len >= 3 && std::strcmp(label + len - 3, " ()") == 0) label[len - 3] = '\0';
    }
    strntcpy(ogrid->info, label, sizeof ogrid->info - 1);
    return 0;
}

int GRD_print_info(M_type level, GRD_report *grid, int type)
{
    if (!grid || !MESS_check(level)) return 0;
    if (type >= -2 && type <= 0) {
        if (!grid->info[0]) GRD_make_datatype(grid, nullptr);
        if (!grid->datim[0]) {
            char label[LABEL_ROOM] = "";
            if (type == 0)
                DATE_make_label_for_time(grid->time, grid->source * 1000 + grid->model, &grid->date, label);
            else if (type == -1)
                DATE_make_label_for_time(grid->time, grid->model, &grid->date, label);
            else
                DATE_make_label_for(grid->time, grid->model, 0, label);
            strntcpy(grid->datim, label, sizeof grid->datim - 1);
        }
        MESS_print(level, type == 0 ? "%s-%s\n" : "%s - %s\n", grid->datim, grid->info);
    } else if (type == 1) {
        MESS_print(level, "Model: %d Ltype: %d Level: %d Var: %d [%s] Hour: %d Grid: %d\n", grid->model,
                   grid->ltype, grid->level, grid->var, grid->units, grid->time, grid->type);
    } else if (type == 2) {
        const Domain &d = grid->domain;
        if (d.proj != MISSING)
            MESS_print(level, "Proj: %d Lat: %3.2f Lon: %3.2f NX: %d NY: %d DX: %3.2f DY: %3.2f\n", d.proj,
                       d.clat, d.clon, d.nx, d.ny, d.dx, d.dy);
    } else if (type == 3) {
        GRD_make_datatype(grid, nullptr);
        MESS_print(level, "%s\n", grid->info);
    }
    return 0;
}

int GRD_print(M_type level, GRD_report *grid)
{
    if (!MESS_check(level)) return -1;
    if (!grid) return 0;
    GRD_print_info(level, grid, 1);
    GRD_print_info(level, grid, 2);
    MESS_print(level, "Domain: ");
    DOM_print(level, &grid->domain);
    return 0;
}
