// upperair/ua_tool: the sounding record initialisers and the sounding tools
// a sounding program works with: the one open sounding file, its date and
// date label, the station counter, the station search and prompt, and the
// vertical level menu with its prompt; and the levels of variable requests
// resolved against the analysis state, with the layer means over them.
#include "zevupa.h"
#include "zevmap.h"
#include "zevraw.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

static_assert(UPA_SLOT_SPARE == UPA_MAN_MAX - 1, "one slot name per mandatory entry");

namespace {

// Input file type (flag 14) of sounding files.
constexpr int UPA_INPUT_TYPE = 20;
// Candidate identifier of the station prompt: at most 11 characters from the
// resource, 10 from the terminal.
constexpr int ID_LEN = 11;
// Answers at the terminal before the station prompt gives up.
constexpr int STATION_TRIES = 4;
// Stations per line of the station list.
constexpr int LIST_PER_LINE = 15;
// Level text of the level prompt (terminator included).
constexpr int LEVEL_LEN = 80;
// Field widths of a level menu file row.
constexpr size_t ABBR_LEN_MAX = 8;
constexpr size_t NAME_LEN_MAX = 30;
constexpr size_t COND_LEN_MAX = 199;
// File rows the level menu holds: rows 1 to 38, so that row 39 ends it.
constexpr int LEV_FILE_ROWS = UPA_LEV_MENU_ROWS - 2;

// Texts of a menu row read from the level menu file.
struct RowText {
    char name[NAME_LEN_MAX + 1];
    char abbr[ABBR_LEN_MAX + 1];
};

struct Module {
    int cvt_fd = -1;        // handle of the open sounding file
    UPA_info info{};        // its information; datim also set by UPA_set_datim
    Date file_date{MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING};
    int stat_num = 0;       // next station of UPA_read_station
    int prompt = 1;         // the station is still to be chosen
    int level_prompt = 1;   // the level is still to be chosen
    int level_init = 0;     // the level menu file was read at least once
    RowText text[UPA_LEV_MENU_ROWS]{};  // texts of the rows read from the file
};
Module mod;

constexpr MENU_item row(const char *name, const char *abbr, int index)
{
    return MENU_item{name, abbr, index, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
}

// The built-in level menu; the index only says that a row was chosen, the
// level is read from the abbreviation.
constexpr MENU_item BUILTIN_MENU[] = {
    row("Back to previous menu", "back", 0), row("Sea level", "sl", 2000),
    row("Surface", "sfc", 2000),             row("1000 mb", "1000mb", 1000),
    row("925 mb", "925mb", 925),             row("850 mb", "850mb", 850),
    row("700 mb", "700mb", 700),             row("500 mb", "500mb", 500),
    row("400 mb", "400mb", 400),             row("300 mb", "300mb", 300),
    row("250 mb", "250mb", 250),             row("200 mb", "200mb", 200),
    row("150 mb", "150mb", 150),             row("100 mb", "100mb", 100),
    row("70 mb", "70mb", 70),                row("50 mb", "50mb", 50),
    row("30 mb", "30mb", 30),                row("20 mb", "20mb", 20),
    row("10 mb", "10mb", 10),                row("Tropopause", "trop", 1900),
    row("Max wind", "wind", 1800),           row("Whole sounding", "snd", 1600),
};
static_assert(std::size(BUILTIN_MENU) < UPA_LEV_MENU_ROWS);

void builtin_menu()
{
    for (MENU_item &m : lev_menu) m = MENU_item{};
    for (size_t i = 0; i < std::size(BUILTIN_MENU); i++) lev_menu[i] = BUILTIN_MENU[i];
}

// Copies at most `max` characters of `src` into `dst` (max + 1 bytes).
void copy_text(char *dst, const char *src, size_t max)
{
    const size_t n = strnlen(src, max);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Reads the next blank-separated word of `file`: its first `max` characters
// into `out` (max + 1 bytes), the rest of the word is passed over.  False
// when the file ends before the word begins.
bool read_word(FILE *file, char *out, size_t max)
{
    int c;
    while ((c = std::getc(file)) != EOF && std::isspace(c)) {
    }
    if (c == EOF) return false;
    size_t n = 0;
    for (; c != EOF && !std::isspace(c); c = std::getc(file))
        if (n < max) out[n++] = static_cast<char>(c);
    out[n] = '\0';
    return true;
}

// A menu name of the file: trailing blanks trimmed, then '_' as a blank.
void clean_name(char *name)
{
    size_t n = std::strlen(name);
    while (n > 0 && name[n - 1] == ' ') name[--n] = '\0';
    for (char *p = name; *p; ++p)
        if (*p == '_') *p = ' ';
}

// Reads station n of the open file with the selection rep_type.
int read_station(int n, UPA_report *report, int rep_type)
{
    UPA_initialize(report);
    return UPA_read(mod.cvt_fd, report, rep_type, &n);
}

}  // namespace

MENU_item lev_menu[UPA_LEV_MENU_ROWS] = {};
int lev_menu_type = 0;

namespace {
// The built-in rows are in place before any caller looks at the menu.
const bool menu_ready = (builtin_menu(), true);
}  // namespace

int UPA_level_init(UPA_level *lev)
{
    if (!lev) return -1;
    *lev = {MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F};
    return 0;
}

int UPA_initialize(UPA_report *report)
{
    if (!report) return -1;
    report->id[0] = '\0';
    report->area[0] = '\0';
    report->wmo = MISSING;
    report->lat = report->lon = report->elev = MISSING_F;
    report->time = MISSING;
    for (UPA_level &lev : report->man) UPA_level_init(&lev);
    for (UPA_sig_level &lev : report->sig) lev = {MISSING_F, MISSING_F, MISSING_F};
    for (UPA_wind_level &lev : report->wnd) lev = {MISSING_F, MISSING_F, MISSING_F};
    report->numman = report->numsig = report->numwnd = 0;
    return 0;
}

int UPA_in_file()
{
    FILE_set_name("upa_cvt");
    FLAG_set(FLAG_INPUT_TYPE, UPA_INPUT_TYPE);
    RES_each_value("in_file", [](const char *word) {
        if (stricmp(word, "upa") == 0) {
            FLAG_set(FLAG_INPUT_TYPE, UPA_INPUT_TYPE);
            FILE_set_name("upa_cvt");
        } else {
            FILE_set_name(word);
        }
    });
    return 0;
}

int UPA_set_date(Date *datim)
{
    if (datim)
        mod.file_date = *datim;
    else
        FILE_get_date(&mod.file_date);
    return 0;
}

int UPA_get_date(Date *datim)
{
    if (datim) *datim = mod.file_date;
    return 0;
}

int UPA_set_datim(const char *str)
{
    if (str) copy_text(mod.info.datim, str, sizeof mod.info.datim - 1);
    return 0;
}

char *UPA_get_datim() { return mod.info.datim; }

int UPA_open_file(const char *filename)
{
    int type = UPA_DETECT;
    mod.cvt_fd = UPA_open(filename, 0, &type);
    if (mod.cvt_fd == -1) {
        MESS_print(M_WARN, "UPA_open_file: Unable to open file:%s\n", filename ? filename : "");
        return 0;
    }
    // A file without a date label gets an empty label and a missing date,
    // not those of the file read before it.
    mod.info.datim[0] = '\0';
    mod.info.date = Date{MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING};
    UPA_getinfo(mod.cvt_fd, &mod.info);
    mod.file_date = mod.info.date;
    PLT_label_up_right(mod.info.datim);
    MESS_print(M_MESS, "Date: %s\n", mod.info.datim);
    return 1;
}

int UPA_rewind_file()
{
    UPA_rewind(mod.cvt_fd);
    mod.stat_num = 0;
    return 0;
}

int UPA_close_file()
{
    UPA_close(mod.cvt_fd);
    return 0;
}

int UPA_list_stations()
{
    UPA_rewind(mod.cvt_fd);
    MESS_print(M_PRINT, "Possible stations\n");
    UPA_report station;
    for (int n = 0; read_station(n, &station, UPA_REP_ID) == 0; n++) {
        MESS_print(M_PRINT, "%4s ", station.id);
        if ((n + 1) % LIST_PER_LINE == 0) MESS_print(M_PRINT, "\n");
    }
    MESS_print(M_PRINT, "\n\n");
    return 0;
}

int UPA_read_station(UPA_report *report)
{
    int n = mod.stat_num++;
    if (!report) return -1;
    return UPA_read(mod.cvt_fd, report, UPA_REP_ALL, &n);
}

int UPA_get_station(const char *id, UPA_report *report)
{
    if (!id || !report) return 0;
    const int wmo = std::isdigit(static_cast<unsigned char>(id[0])) ? std::atoi(id) : MISSING;
    MESS_print(M_MESS, "Searching for %s...\n", id);
    UPA_report station;
    for (int n = 0; read_station(n, &station, UPA_REP_ID) == 0; n++) {
        if (stricmp(station.id, id) != 0 && (station.wmo == MISSING || station.wmo != wmo)) continue;
        if (read_station(n, report, UPA_REP_ALL) == 0) return 1;
        break;
    }
    MESS_print(M_WARN, "UPA_get_station: No such station:%s\n", id);
    return 0;
}

int UPA_set_prompt(int val)
{
    mod.prompt = val;
    return 0;
}

int UPA_prompt_station(UPA_report *report)
{
    if (!mod.prompt) return 0;
    const char *res = RES_get("identifier");
    if (res && stricmp(res, "list") == 0) {
        UPA_list_stations();
        ZEV_exit(ZEV_EXIT_NORMAL);
    }
    if (!res) UPA_list_stations();
    UPA_rewind_file();

    bool found = false;
    for (int tries = 1; !found; tries++) {
        char id[ID_LEN + 1] = "";
        if (res) {
            copy_text(id, res, ID_LEN);
        } else {
            ZEV_prompts("Enter station to be used in the analysis: ", id, ID_LEN);
            MESS_print(M_PRINT, "\n");
            if (stricmp(id, "exit") == 0) ZEV_exit(ZEV_EXIT_NORMAL);
        }
        // Three-letter identifiers and names that do not begin with a
        // lower-case letter are searched in upper case; the search ignores
        // case anyway.
        if (std::strlen(id) == 3 || !std::islower(static_cast<unsigned char>(id[0]))) up_string(id);
        found = UPA_get_station(id, report) == 1;
        if (res || tries >= STATION_TRIES) break;
    }
    mod.prompt = 0;
    if (!found) {
        MESS_print(M_ERROR, "Unable to find a station\n");
        ZEV_exit(ZEV_EXIT_NO_STATION);
    }
    return 1;
}

int UPA_set_prompt_level(int val)
{
    mod.level_prompt = val;
    return 0;
}

int UPA_read_level_menu()
{
    mod.level_init = 1;
    char prog[RES_PROGNAME_LEN];
    char name[RES_PROGNAME_LEN + 8];
    std::snprintf(name, sizeof name, "%s.lev", RES_get_progname(prog, sizeof prog));
    char path[FILE_NAME_LEN] = "";
    if (!FILE_add_path(RES_get("file_path"), name, path)) return 0;
    FILE_ptr file(FILE_open(path, "r"));
    if (!file) return 0;

    for (int i = 1; i < UPA_LEV_MENU_ROWS; i++) {
        lev_menu[i].name = lev_menu[i].abbr = nullptr;
        lev_menu[i].disp[0] = 0;
    }
    // A hidden row is overwritten by the next row of the file; a row the
    // file ends in the middle of is dropped.
    int shown = 0;
    char cond[COND_LEN_MAX + 1];
    while (shown < LEV_FILE_ROWS) {
        const int r = shown + 1;
        RowText &t = mod.text[r];
        if (!read_word(file.get(), t.abbr, ABBR_LEN_MAX) || !read_word(file.get(), t.name, NAME_LEN_MAX) ||
            !read_word(file.get(), cond, COND_LEN_MAX))
            break;
        MENU_item &m = lev_menu[r];
        m.disp[0] = VAR_menu_condition(cond, 0);
        if (!m.disp[0]) continue;
        clean_name(t.name);
        m.name = t.name;
        m.abbr = t.abbr;
        m.index = 1;
        shown++;
    }
    lev_menu[shown + 1].name = nullptr;
    lev_menu[shown + 1].disp[0] = 0;
    return 1;
}

int UPA_prompt_level()
{
    UPA_read_level_menu();
    if (!mod.level_prompt) return 0;

    char level[LEVEL_LEN] = "";
    if (const char *res = RES_get("level")) {
        copy_text(level, res, LEVEL_LEN - 1);
        mod.level_prompt = 0;
    } else if (FLAG_batch()) {
        copy_text(level, "500", LEVEL_LEN - 1);
        mod.level_prompt = 0;
    } else {
        const int choice = MENU_process("\n        Vertical Level Menu\n", lev_menu, lev_menu_type,
                                        "Enter the level: ", level, MENU_EXIT | MENU_MAIN);
        if (choice == 0) return 0;
        if (choice < 0 && choice != MISSING) ZEV_exit(ZEV_EXIT_NORMAL);
    }
    int ltype = MISSING, lev = MISSING;
    VAR_dec_level(level, &ltype, &lev);
    FLAG_set(FLAG_LEVEL, lev);
    FLAG_setl(FLAG_LEVEL_TYPE, ltype);
    VAR_set_level_str(level);
    return 1;
}

void UPA_tool_reset()
{
    mod = Module{};
    builtin_menu();
    lev_menu_type = 0;
}

// ==== level decoding and layer operations ====

namespace {

constexpr float KELVIN = 273.15f;

bool present(float v) { return v != MISSING_F; }
// a + b and a - b, missing when either is.
float add(float a, float b) { return present(a) && present(b) ? a + b : MISSING_F; }
float sub(float a, float b) { return present(a) && present(b) ? a - b : MISSING_F; }

// Packed first values of the special layers.
constexpr float BOTTOM_SFC = 1900, BOTTOM_MAXT = 1910, BOTTOM_TROP = 1950, BOTTOM_SFC_DEPTH = 2000;
constexpr float BOTTOM_TROP_HGHT = 99500;

bool layer_type(int ltype)
{
    return ltype == 101 || ltype == 104 || ltype == 106 || ltype == 114 || ltype == 116;
}

// The levels of a request of type `ltype` (not a special level type).
void decode_levels(const VAR_data &var, const UPA_level &s, const UPA_level &t, float &lev1, float &lev2,
                   float &thick)
{
    VAR_get_level(var.ltype, var.level, &lev1, &lev2);
    const float h = present(s.h) ? s.h : 0;
    switch (var.ltype) {
    case 115: lev1 = sub(s.p, lev1); break;
    case 116:
        lev1 = sub(s.p, lev1);
        lev2 = sub(s.p, lev2);
        break;
    case 105: lev1 = add(h, lev1); break;
    case 106:
        lev1 = add(h, lev1);
        lev2 = add(h, lev2);
        break;
    case 101:
        if (lev1 == BOTTOM_SFC || lev1 == BOTTOM_MAXT) {
            lev1 = s.p;
        } else if (lev1 == BOTTOM_TROP) {
            // The layer of depth lev2 below the tropopause.
            lev1 = t.p;
            lev2 = sub(t.p, lev2);
            if (!present(t.p) || !(lev2 >= 0)) lev1 = lev2 = MISSING_F;
        } else if (lev1 >= BOTTOM_SFC_DEPTH) {
            thick = lev1 - BOTTOM_SFC_DEPTH;
            lev1 = s.p;
        }
        break;
    case 104:
        if (lev1 == BOTTOM_TROP_HGHT) {
            lev1 = t.h;
            lev2 = add(lev2, t.h);
            if (!present(t.p) || !(lev2 >= 0)) lev1 = lev2 = MISSING_F;
        }
        break;
    default: break;
    }
}

// The decoded levels of a layer as the layer means take them, bottom first:
// the variable system unpacks the larger value first, which is the bottom
// of a pressure layer but the top of a height or potential-temperature one.
void order_layer(int coord, float &bottom, float &top)
{
    if (!present(bottom) || !present(top)) return;
    const bool pres = UPA_coord_class(coord) == UPA_COORD_PRES;
    if (pres ? bottom < top : bottom > top) std::swap(bottom, top);
}

}  // namespace

int UPA_level_decode(VAR_data *var, int *coord, float *lev1, float *lev2, float *thick)
{
    float l1 = MISSING_F, l2 = MISSING_F, th = MISSING_F;
    int c = 100, result = 0;
    if (var && var->ltype != MISSING) {
        const UPA_level &s = *THERM_get_sfc(), &t = *THERM_get_trop();
        result = 1;
        switch (var->ltype) {
        case 1:
            l1 = s.p;
            if (var->level > 0 && var->level != MISSING) th = static_cast<float>(var->level);
            break;
        case 6: l1 = THERM_get_mwnd()->p; break;
        case 7: l1 = t.p; break;
        case 0:
            l1 = s.p;
            l2 = 500;
            result = 2;
            break;
        case 4: l1 = freezing_level(THERM_get_SM(), THERM_get_SM() ? THERM_get_SM_num() : 0); break;
        case 5:
            l1 = present(s.t) && present(s.td) ? lcl_pres(s.t + KELVIN, s.td + KELVIN, s.p) : MISSING_F;
            break;
        default:
            c = var->ltype;
            decode_levels(*var, s, t, l1, l2, th);
            result = layer_type(var->ltype) ? 2 : 1;
            break;
        }
    }
    if (coord) *coord = c;
    if (lev1) *lev1 = l1;
    if (lev2) *lev2 = l2;
    if (thick) *thick = th;
    return result;
}

int UPA_is_maxt(VAR_data *var)
{
    if (!var || var->ltype != 101) return 0;
    float l1, l2;
    VAR_get_level(var->ltype, var->level, &l1, &l2);
    return l1 == BOTTOM_MAXT ? 1 : 0;
}

int UPA_make_layer(VAR_data *var, int *coord, float *lev1, float *lev2, float delta)
{
    static_cast<void>(coord);
    if (!var || !lev1 || !lev2) return 0;
    if (delta < 0) delta = 0;
    float level, unused;
    VAR_get_level(var->ltype, var->level, &level, &unused);
    switch (var->ltype) {
    case 100:
        if (delta == 0) delta = 25;
        *lev1 = level - delta;
        *lev2 = level + delta;
        break;
    case 103:
        if (delta == 0) delta = 200;
        *lev1 = level + delta;
        *lev2 = level - delta;
        break;
    case 113:
        if (delta == 0) delta = 5;
        *lev1 = level + delta;
        *lev2 = level - delta;
        break;
    default: break;
    }
    return 0;
}

int UPA_mandatory(float p)
{
    constexpr float PRES[] = {1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100, 70, 50, 30, 20, 10};
    for (size_t i = 0; i < std::size(PRES); i++)
        if (p == PRES[i]) return static_cast<int>(i) + 1;
    return 0;
}

int UPA_calc_layer(VAR_data *var, RAW_data *data)
{
    if (!var || !data) return 0;
    int coord;
    float lev1, lev2, thick;
    UPA_level_decode(var, &coord, &lev1, &lev2, &thick);
    order_layer(coord, lev1, lev2);
    UPA_level *sm = THERM_get_SM();
    data->value[0] = mean_value(var->name, sm, sm ? THERM_get_SM_num() : 0, coord, lev1, lev2);
    return 0;
}

int UPA_calc_wind_layer(VAR_data *var, WIND *wind)
{
    if (!wind) return 0;
    int coord;
    float lev1, lev2, thick;
    UPA_level_decode(var, &coord, &lev1, &lev2, &thick);
    order_layer(coord, lev1, lev2);
    UPA_level *wm = THERM_get_WM();
    if (!var || layer_wind_mean(wm, wm ? THERM_get_WM_num() : 0, coord, lev1, lev2, wind) != 1)
        *wind = {MISSING_F, MISSING_F};
    return 0;
}
