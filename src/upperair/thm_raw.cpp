// upperair/thm_tool: the analysed sounding as a point-data table ("ZEVRAW"
// text located by identifier and pressure): the temperature levels, the
// wind levels from the row "WIND" on, and the rows "TROP" and "MWND"; and
// such a table read back as the input of a new analysis.
#include "upperair/thm_intern.h"
#include "zevraw.h"

#include <cstdio>
#include <cstring>

using namespace thm_intern;

namespace {

constexpr M_type WARN = 0xC0, ERROR = 0x30, MESS = 0x200, INFO = 0x1000;
constexpr M_type TRACE = 0x40000000u;
constexpr const char *DEFAULT_CONV = "upa_snd";
// The field list: the row identifier, the pressure (which together locate
// the row), then the five values.
constexpr char FIELD_LIST[] = " Lev   P     H     T     Td    Dir Spd $\n";
static_assert(sizeof FIELD_LIST - 1 == 41);
// Field indices of the values of a row.
enum Field : int { F_H = 2, F_T, F_TD, F_DIR, F_SPD };
// What a table row may hold: pressure (mb), then the values of F_H to
// F_SPD (m, C, C, degrees, knots).  A value outside its range is taken as
// missing, a row whose pressure is outside it is passed over: a damaged
// table must not feed the analysis temperatures of 1e38 C.
constexpr float PRES_MAX = 1100;
constexpr float VALUE_RANGE[][2] = {{-1000, 100000}, {-150, 100}, {-150, 100}, {0, 360}, {0, 500}};

// One value column: `fmt`, or its missing form.
void put(FILE *f, float v, const char *fmt, const char *missing)
{
    if (present(v))
        std::fprintf(f, fmt, v);
    else
        std::fputs(missing, f);
}

void put_row(FILE *f, const char *label, const UPA_level &l)
{
    std::fputs(label, f);
    std::fprintf(f, "%4.0f ", l.p);
    put(f, l.h, "%5.0f ", "    - ");
    put(f, l.t, " %5.1f ", "     - ");
    put(f, l.td, "%5.1f ", "    - ");
    put(f, l.dir, "%4.0f ", "   - ");
    put(f, l.spd, "%3.0f", "  - ");
    std::fputc('\n', f);
}

void put_indexed_row(FILE *f, int i, const UPA_level &l)
{
    char label[16];
    std::snprintf(label, sizeof label, "%4d ", i);
    put_row(f, label, l);
}

// The output convention of one "out_file" word, or null for a word this
// writer passes over.
const char *out_convention(const char *word)
{
    if (strnicmp(word, "gif", 3) == 0) return nullptr;
    if (strnicmp(word, "raw", 3) == 0) return std::strlen(word) > 4 ? word + 4 : DEFAULT_CONV;
    return word;
}

// A point-data file slot closed on leaving.
struct RawFile {
    int fd;
    ~RawFile()
    {
        if (fd >= 0) RAW_close(fd);
    }
};

struct FileCloser {
    FILE *f;
    ~FileCloser()
    {
        if (f) FILE_close(f);
    }
};

// The levels being read from a table.
struct Reader {
    State &s;
    const char *filename;
    int nt = 0;                 // temperature levels
    int nw = 0;                 // wind levels
    bool winds = false;         // the wind list has begun
    UPA_level *cur = nullptr;   // the level of the current row; null when its values are dropped
    bool warned = false;

    // A level of a list of THERM_MAX_LEVELS, or null beyond it (warned once).
    UPA_level *next(UPA_level *list, int &count)
    {
        if (count >= THERM_MAX_LEVELS) {
            if (!warned)
                MESS_print(WARN, "THERM_read_raw: More than %d levels in %s: the first %d are analysed\n",
                           THERM_MAX_LEVELS, filename, THERM_MAX_LEVELS);
            warned = true;
            return nullptr;
        }
        UPA_level *l = &list[count++];
        UPA_level_init(l);
        return l;
    }

    // The first value of a row: the level it fills.
    void begin_row(const char *id)
    {
        if (stricmp(id, "mwnd") == 0) {
            UPA_level_init(&s.mwnd);
            cur = &s.mwnd;
        } else if (stricmp(id, "trop") == 0) {
            UPA_level_init(&s.trop);
            cur = &s.trop;
        } else if (stricmp(id, "wind") == 0) {
            winds = true;
            nw = 0;
            cur = next(s.wm, nw);
        } else {
            cur = winds ? next(s.wm, nw) : next(s.sm, nt);
        }
    }

    void value(const RAW_report &r)
    {
        const bool pressure = r.lat > 0 && r.lat <= PRES_MAX;
        if (stricmp(r.id, "sfc") == 0 && pressure) s.sfc.p = r.lat;
        if (r.type == F_H) {
            if (pressure) {
                begin_row(r.id);
            } else {
                // The wind list begins even so; the row itself is dropped.
                if (stricmp(r.id, "wind") == 0) {
                    winds = true;
                    nw = 0;
                }
                cur = nullptr;
            }
        }
        if (!cur || r.type < F_H || r.type > F_SPD) return;
        cur->p = r.lat;
        float UPA_level::*const FIELDS[] = {&UPA_level::h, &UPA_level::t, &UPA_level::td, &UPA_level::dir,
                                            &UPA_level::spd};
        const float *range = VALUE_RANGE[r.type - F_H];
        const float v = r.value[0];
        cur->*FIELDS[r.type - F_H] = v >= range[0] && v <= range[1] ? v : MISSING_F;
    }
};

}  // namespace

int THERM_out_raw()
{
    State &s = state();
    FILE_set_name(DEFAULT_CONV);
    RES_each_value("out_file", [](const char *word) {
        if (const char *conv = out_convention(word)) FILE_set_name(conv);
    });
    char name[FILE_NAME_LEN] = "";
    Date date = s.file_date;
    FILE_set_date(&date, name);
    FileCloser out{name[0] ? FILE_open(name, "w") : nullptr};
    if (!out.f) {
        MESS_print(WARN, "THERM_out_raw: Unable to open output file: %s\n", name);
        return 0;
    }
    char label[64] = "";
    date = s.file_date;
    DATE_make_label(&date, label);
    std::fprintf(out.f, "ZEVRAW\n%s\n!%s Sounding\n%s", label, s.id, FIELD_LIST);

    const int n = s.sm ? s.sm_num : 0, m = s.wm ? s.wm_num : 0;
    UPA_calc_wind(s.sm, n, s.wm, m);
    for (int i = 0; i < n; i++) {
        if (s.sm[i].p == s.sfc.p)
            put_row(out.f, " SFC ", s.sm[i]);
        else
            put_indexed_row(out.f, i, s.sm[i]);
    }
    for (int i = 0; i < m; i++) {
        if (i == 0)
            put_row(out.f, "WIND ", s.wm[i]);
        else
            put_indexed_row(out.f, i, s.wm[i]);
    }
    if (present(s.trop.p)) put_row(out.f, "TROP ", s.trop);
    if (present(s.mwnd.p)) put_row(out.f, "MWND ", s.mwnd);
    std::fputc('\n', out.f);
    FILE_close(out.f);
    out.f = nullptr;
    MESS_print(MESS, "Written raw file to: %s\n", name);
    return 1;
}

int THERM_read_raw(char *filename)
{
    State &s = state();
    const char *name = filename ? filename : "";
    int type = RAW_TYPE_DETECT;
    RawFile raw{RAW_open(name, 0, &type)};
    if (raw.fd < 0) {
        MESS_print(ERROR, "Unable to open file:%s\n", name);
        ZEV_exit(ZEV_EXIT_NO_INPUT);
    }

    RAW_info info{};
    RAW_getinfo(raw.fd, &info);
    MESS_print(INFO, "ID: %s\n", info.info);
    char word[20] = "";
    std::sscanf(info.info, "%19s", word);
    std::memcpy(s.id, word, sizeof s.id);
    MESS_print(INFO, "Date: %s\n", info.datim);
    DATE_decode_label(info.datim, &s.file_date);
    UPA_set_datim(info.datim);
    if (MESS_check(TRACE)) {
        const int fields = RAW_get_num_field(raw.fd);
        for (int i = 0; i < fields && i + RAW_FIELD_VALUE <= RAW_FIELD_LAST; i++) {
            const char *field = RAW_get_field_name(raw.fd, RAW_select(static_cast<RAW_field_code>(i + RAW_FIELD_VALUE)));
            MESS_print(TRACE, "NAME: %d %s\n", i, field ? field : "");
        }
    }

    own_buffers();
    Reader rd{s, name};
    RAW_report r;
    for (int num = 0;; num++) {
        // 1 for each value of a row, 0 at the end of a row, -1 at the end.
        const int got = RAW_read(raw.fd, &r, RAW_FIELD_EACH, num);
        if (got == -1) break;
        if (got != 1) continue;
        if (MESS_check(TRACE)) {
            const char *field = r.type >= 0 && r.type + RAW_FIELD_LOC <= RAW_FIELD_LAST
                                    ? RAW_get_field_name(raw.fd, RAW_select(static_cast<RAW_field_code>(r.type + RAW_FIELD_LOC)))
                                    : nullptr;
            MESS_print(TRACE, "%d %d %s %f %f %d %s = %f %s\n", rd.nt - 1, rd.winds ? rd.nw - 1 : -1, r.id, r.lat,
                       r.lon, r.type, field ? field : "", r.value[0], r.data);
        }
        rd.value(r);
    }

    if (rd.nt == 0) {
        // Wind rows may have been read over the previous wind sounding.
        s.sm_num = s.wm_num = 0;
        MESS_print(WARN, "THERM_read_raw: No sounding levels in file: %s\n", name);
        return -1;
    }
    if (!present(s.sfc.p)) s.sfc.p = s.sm[0].p;
    if (rd.winds)
        THERM_set_data(s.sfc.p, s.sm, rd.nt, s.wm, rd.nw);
    else
        THERM_set_data(s.sfc.p, s.sm, rd.nt, s.sm, rd.nt);
    return 0;
}
