// core/files: date-coded file-name conventions.  One process-wide naming
// state; conventions come from the "name_conv" table; a convention is a
// pattern of '%' codes from which FILE_set_date builds the name of a date.
#include "core/files.h"
#include "core/files_intern.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/date.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/tools.h"

namespace files_intern {

namespace {
// The functions outside this namespace reach the state through naming(), so they all see the same
// names, pins and keys.
Naming state;

using FilePtr = FILE_ptr;

// Bounded copy into a fixed field; the text is cut to the field.
template <size_t N>
void copy_field(char (&dst)[N], const char *src)
{
    std::snprintf(dst, N, "%s", src ? src : "");
}

// A field of the user time spec has three meanings: MISSING leaves it open, a value from 0 up pins
// it, and a negative value is a step to round to.
bool is_set(int v) { return v != MISSING && v >= 0; }
bool is_step(int v) { return v != MISSING && v < 0; }

// Puts the naming state into its start state when the program starts.
struct StartState {
    // start_state is defined after state, so the strings in the state are already constructed when
    // reset_naming() assigns to them.
    StartState() { reset_naming(); }
} start_state;
}  // namespace

Naming &naming() { return state; }

void reset_naming()
{
    Naming &s = state;
    s.filename[0] = 0;
    s.filename_type = 0;
    s.conv.clear();
    s.hconv.clear();
    s.header = 0;
    s.late_off = 3600;
    s.min_size = 0;
    s.rmin_size = 0;
    s.ext[0] = 0;
    s.ext_info[0] = 0;
    s.file_type = 0;
    DATE_init(&s.file_date);
    DATE_init(&s.set);
    s.set.sec = 0;
    for (auto &k : s.keys) k[0] = 0;
    // Makes the next FILE_set_name clear the keys once more.
    s.keys_cleared = false;
    s.refused = false;
    s.share = 1;
    // The saved copy gets the same start values, so a restore without an earlier save returns to
    // the start state.
    s.save.late_off = 3600;
    s.save.conv.clear();
    s.save.hconv.clear();
    s.save.filename[0] = 0;
    s.save.filename_type = 0;
}

bool put_name(const char *func, const std::string &name, char *out)
{
    // A name that is too long is refused, not cut, because a shortened name could mean a different
    // file. The limit is FILE_NAME_LEN - 1 characters, so the out buffer must have FILE_NAME_LEN.
    // The refused mark describes the latest call; the next accepted name clears it.
    if (name.size() >= static_cast<size_t>(FILE_NAME_LEN)) {
        MESS_print(M_WARN, "%s: File name longer than %d characters: %s\n", func, FILE_NAME_LEN - 1,
                   name.c_str());
        if (out) out[0] = 0;
        state.refused = true;
        return false;
    }
    state.refused = false;
    if (out) std::memmove(out, name.c_str(), name.size() + 1);
    return true;
}

const char *path_resource(char code)
{
    // A null result also tells the callers that the letter is no path code. They ask here before
    // looking at the keys, so a key stored under one of these letters does not reach a name.
    switch (code) {
    case 'C': return "con_path";
    case 'D': return "data_path";
    case 'F': return "file_path";
    case 'R': return "raw_path";
    case 'G': return "grid_path";
    case 'W': return "watch_path";
    case 'I': return "image_path";
    case 'T': return "text_path";
    case 'M': return "model_path";
    case 'S': return "sat_path";
    default: return nullptr;
    }
}

std::string path_value(char code)
{
    const char *res = path_resource(code);
    const char *v = res ? RES_get(res) : nullptr;
    // An unset or empty resource becomes ".", so "%D/x" turns into "./x" and not into "/x" at the
    // root.
    return v && *v ? std::string(v) : std::string(".");
}

int read_count(const char *&p, bool *given)
{
    int n = 0;
    bool any = false;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        // Stops adding digits at six places, which keeps n below 1000000, but goes on consuming
        // them so that p ends on the code letter.
        if (n < 100000) n = n * 10 + (*p - '0');
        ++p;
        any = true;
    }
    // Lets callers tell a written count of 1 from no count, which matters for keys: one is cut to
    // a character, the other is written whole.
    if (given) *given = any;
    // A count of 0 would divide by zero when rounding; it means 1.
    return n > 0 ? n : 1;
}

const char *read_date_digits(const char *p, Date *date)
{
    // Reads fixed groups of four, two, two, two and two digits and stops at the first other
    // character. "2004031206" sets year 2004, month 3, day 12 and hour 6 and leaves the minute as
    // it was. The pointer returned is where the caller goes on reading.
    static constexpr int width[5] = {4, 2, 2, 2, 2};
    int *field[5] = {&date->year, &date->month, &date->day, &date->hour, &date->min};
    for (int g = 0; g < 5; ++g) {
        if (!std::isdigit(static_cast<unsigned char>(*p))) break;
        int v = 0;
        for (int i = 0; i < width[g] && std::isdigit(static_cast<unsigned char>(*p)); ++i, ++p)
            v = v * 10 + (*p - '0');
        *field[g] = v;
    }
    return p;
}

int spec_step(int value)
{
    // A negative hour or minute spec holds two numbers: the last two digits are the step and the
    // hundreds are an offset. From -106 the step is 6. A step of 0 becomes 1, since callers divide
    // by it.
    const int step = (-value) % 100;
    return step > 0 ? step : 1;
}

int period_update(int period, int spec, int count, int unit, bool is_day)
{
    // Worked out wide and capped at a year: a count or day step beyond the
    // field's range rounds every date to the same value anyway, and a
    // damaged convention (%999999d) must not overflow the product or the
    // sums the file sequence later makes of the period.
    constexpr long long kMaxPeriod = 366LL * 86400;
    const long long p = is_step(spec) ? (is_day ? -static_cast<long long>(spec) : spec_step(spec)) * unit
                                      : static_cast<long long>(count) * unit;
    const int capped = static_cast<int>(std::min(p, kMaxPeriod));
    // A step replaces the period found so far, even a shorter one. A plain count can only shorten
    // it, so the finest field of the name decides.
    if (is_step(spec)) return capped;
    return period == MISSING ? capped : std::min(period, capped);
}

}  // namespace files_intern

using namespace files_intern;

namespace {

// Extracted path of an explicit full-path current name: the text before
// the k-th separator from its end, k being the number of separators of the
// convention.  False when there is none.
bool extract_path(std::string *path)
{
    const Naming &s = naming();
    if (s.filename_type != 1 || !FILE_fullpath(s.filename)) return false;
    int k = static_cast<int>(std::count_if(s.conv.begin(), s.conv.end(),
                                           [](char c) { return c == '/' || c == ':'; }));
    if (k == 0) return false;
    const int len = static_cast<int>(std::strlen(s.filename));
    int found = -1;
    for (int i = len - 1; i >= 0 && k > 0; --i) {
        // For "%D/%Y.dat" and "/data/2004.dat" k is 1 and the path is "/data". A name with fewer
        // separators than the convention stops at its leftmost one; at index 0 the path is empty
        // and still counts as found.
        if (s.filename[i] == '/' || (i == 1 && s.filename[i] == ':')) {
            found = i;
            --k;
        }
    }
    if (found < 0) return false;
    path->assign(s.filename, found);
    MESS_print(0x40000000, "Extracted path: %s\n", path->c_str());
    return true;
}

std::string fmt(const char *format, int v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

// Walks convention `conv` for date `d`, filling the file date and the
// period as the codes are written.
std::string build_name(const std::string &conv, const Date &d, bool have_path,
                       const std::string &path)
{
    // In each field a pinned value goes before the date d, and a step goes before the count of the
    // code. The caller must have set late_off to MISSING, because the period is collected into it
    // from code to code.
    Naming &s = naming();
    const Date &set = s.set;
    Date &fd = s.file_date;
    std::string out;
    const char *p = conv.c_str();
    while (*p) {
        const char c = *p;
        // Braces guide the completion of typed names; here they are dropped and their content is
        // treated like any other text.
        if (c == '{' || c == '}') {
            ++p;
            continue;
        }
        // Blanks become underscores, as they do in key values.
        if (c == ' ') {
            out += '_';
            ++p;
            continue;
        }
        if (c != '%') {
            out += c;
            ++p;
            continue;
        }
        // Kept so that an incomplete code can be copied from its '%' on.
        const char *start = p++;
        bool given = false;
        const int n = read_count(p, &given);
        const char code = *p;
        if (!code) {  // a '%' at the end is copied as it stands
            out.append(start);
            break;
        }
        ++p;
        switch (code) {
        case '%':
            out += '%';
            break;
        case 'Y':
            if (is_set(set.year)) {
                out += fmt("%4.4d", set.year);
                fd.year = set.year;
            } else if (d.year == MISSING) {
                out += "0000";
                fd.year = MISSING;
            } else {
                // Integer division rounds down to a multiple of the count: %5Y writes 2000 for
                // 2004.
                fd.year = d.year / n * n;
                out += fmt("%4.4d", fd.year);
            }
            break;
        case 'y':
            if (is_set(set.year)) {
                out += fmt("%2.2d", set.year % 100);
                fd.year = set.year;
            } else if (d.year == MISSING) {
                out += "00";
                fd.year = MISSING;
            } else {
                // Only the last two digits are rounded, then the century is added back for the
                // file date: %5y writes "00" for 2004 and sets the year to 2000.
                const int yy = d.year % 100 / n * n;
                out += fmt("%2.2d", yy);
                fd.year = d.year - d.year % 100 + yy;
            }
            break;
        case 'm':
        case 'b': {
            int m = MISSING;
            if (is_set(set.month))
                m = set.month;
            else if (d.month != MISSING)
                m = d.month / n * n;
            if (code == 'm') {
                out += m == MISSING ? std::string("00") : fmt("%2.2d", m);
                fd.month = m;
            } else {
                const char *name = m == MISSING ? "" : DATE_month_lower(m);
                if (*name) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "%3.3s", name);
                    out += buf;
                    fd.month = m;
                } else {
                    // A month without a name is written as "xxx", which keeps the field three
                    // characters wide, and the file date then has no month.
                    out += "xxx";
                    fd.month = MISSING;
                }
            }
            break;
        }
        case 'd':
        case 'j': {
            int day = MISSING;
            if (is_set(set.day))
                day = set.day;
            else if (is_step(set.day))
                day = d.day == MISSING ? MISSING : d.day / -set.day * -set.day;
            else if (d.day != MISSING)
                day = d.day / n * n;
            s.late_off = period_update(s.late_off, set.day, n, 86400, true);
            if (code == 'd') {
                out += day == MISSING ? std::string("00") : fmt("%2.2d", day);
                fd.day = day;
            } else if (day == MISSING || d.year == MISSING || d.month == MISSING) {
                // The day of the year needs year, month and day together, so one missing part
                // makes the field "000".
                out += "000";
                fd.jday = MISSING;
            } else {
                int julian = 0;
                DATE_monday_julian(d.year, d.month, day, &julian);
                out += fmt("%3.3d", julian);
                fd.jday = julian;
                fd.month = d.month;
                fd.day = is_set(set.day) ? set.day : d.day;
            }
            break;
        }
        case 'h':
        case 'n': {
            const int spec = code == 'h' ? set.hour : set.min;
            const int val = code == 'h' ? d.hour : d.min;
            int v = MISSING;
            if (is_set(spec)) {
                v = spec / n * n;
            } else if (is_step(spec)) {
                const int step = spec_step(spec);
                // The offset in the hundreds shifts the grid: -106 with hour 14 gives 14 / 6 * 6 +
                // 1 = 13, so the hours written are 1, 7, 13 and 19.
                if (val != MISSING) v = val / step * step + (-spec) / 100;
            } else if (val != MISSING) {
                v = val / n * n;
            }
            // Updated even when the value itself is missing, because the period depends on the
            // convention and not on the date.
            s.late_off = period_update(s.late_off, spec, n, code == 'h' ? 3600 : 60, false);
            out += v == MISSING ? std::string("00") : fmt("%2.2d", v);
            (code == 'h' ? fd.hour : fd.min) = v;
            break;
        }
        case 'e':
            out += s.ext;
            break;
        case '{': {
            const char *close = std::strchr(p, '}');
            if (!close) {  // unclosed: the text is copied as it stands
                // Only the "%{" is copied here; the walk then goes on with the text behind it.
                out.append(start, p);
                break;
            }
            const std::string name(p, close);
            p = close + 1;
            // A directory taken from the user's full path replaces the resource, so names for
            // other dates stay in that directory.
            if (have_path) {
                out += path;
            } else {
                const char *v = RES_get(name.c_str());
                if (v) out += v;
            }
            break;
        }
        default:
            if (path_resource(code)) {
                out += have_path ? path : path_value(code);
            } else {
                // An unset key is written as a single '0', whereas the file listing puts a
                // wildcard there. With a count no more than the key's own length is copied.
                const char *key = s.keys[static_cast<unsigned char>(code)];
                if (!*key)
                    out += '0';
                else if (given)
                    out.append(key, std::min(std::strlen(key), static_cast<size_t>(n)));
                else
                    out += key;
            }
            break;
        }
    }
    return out;
}

}  // namespace

// ---- accessors ----

int FILE_set_filename(const char *str)
{
    // A refused name leaves the current name empty and its type unchanged. The type 1 set below
    // marks an explicit name, from which FILE_set_date may take the directory.
    if (!put_name("FILE_set_filename", str ? str : "", naming().filename)) return -1;
    naming().filename_type = 1;
    return 0;
}

char *FILE_get_filename(char *str)
{
    // The pointer returned is the state's own buffer, so its text changes with later names. The
    // memmove allows a caller to pass that same buffer in.
    if (str) std::memmove(str, naming().filename, std::strlen(naming().filename) + 1);
    return naming().filename;
}

int FILE_set_name_conv(const char *str)
{
    // Takes "period convention header-convention" separated by blanks. Null drops only the header
    // convention; a missing period or convention keeps its old value.
    Naming &s = naming();
    s.hconv.clear();
    if (!str) return 0;
    int period = 0;
    char conv[FILE_NAME_LEN] = "", hconv[FILE_NAME_LEN] = "";
    // The width 159 has to stay below FILE_NAME_LEN, the size of both arrays.
    const int got = std::sscanf(str, "%d %159s %159s", &period, conv, hconv);
    if (got >= 1) s.late_off = period;
    if (got >= 2) s.conv = conv;
    if (got >= 3) s.hconv = hconv;
    return 0;
}

int FILE_get_name_conv(char *str)
{
    const Naming &s = naming();
    // Writes the layout FILE_set_name_conv reads. The caller's buffer must hold FILE_NAME_CONV_LEN
    // characters.
    if (str)
        std::snprintf(str, FILE_NAME_CONV_LEN, "%d %s %s", s.late_off, s.conv.c_str(),
                      s.hconv.c_str());
    return 0;
}

int FILE_save_name_conv()
{
    // There is one saved copy, so a second save overwrites the first. The keys, extension, size
    // limits and user time spec are not part of it.
    Naming &s = naming();
    s.save.late_off = s.late_off;
    s.save.conv = s.conv;
    s.save.hconv = s.hconv;
    std::memcpy(s.save.filename, s.filename, sizeof s.filename);
    s.save.filename_type = s.filename_type;
    return 0;
}

int FILE_restore_name_conv()
{
    Naming &s = naming();
    s.late_off = s.save.late_off;
    s.conv = s.save.conv;
    s.hconv = s.save.hconv;
    std::memcpy(s.filename, s.save.filename, sizeof s.filename);
    s.filename_type = s.save.filename_type;
    return 0;
}

int FILE_set_late_off(int val)
{
    naming().late_off = val;
    return 0;
}

int FILE_get_late_off() { return naming().late_off; }

int FILE_set_min_size(int val)
{
    naming().rmin_size = val;
    return 0;
}

int FILE_get_min_size()
{
    // A size set by the program goes before the one from the convention table; setting 0 brings
    // the table's value back.
    return naming().rmin_size != 0 ? naming().rmin_size : naming().min_size;
}

int FILE_set_time(const Date *datim)
{
    if (datim) naming().set = *datim;
    return 0;
}

int FILE_get_time(Date *datim)
{
    if (datim) *datim = naming().set;
    return 0;
}

int FILE_reset_time()
{
    Date &set = naming().set;
    // Opens the five fields again, so that names follow the date alone. The seconds are left as
    // they are.
    set.year = set.month = set.day = set.hour = set.min = MISSING;
    return 0;
}

int FILE_set_key(char key, const char *str)
{
    // The cast keeps the index from going negative for characters above 127.
    char *k = naming().keys[static_cast<unsigned char>(key)];
    std::snprintf(k, KEY_LEN, "%s", str ? str : "");
    fill_string(k, ' ', '_');
    return 0;
}

int FILE_get_key(char key, char *str)
{
    // Copies the full KEY_LEN bytes however short the key is, so the caller's buffer must be that
    // large.
    if (str) std::memcpy(str, naming().keys[static_cast<unsigned char>(key)], KEY_LEN);
    return 0;
}

int FILE_set_type(int type)
{
    // The type decides how FILE_set_file reads a suffix: with 0 a '#' starts a user time, with 1
    // the suffix becomes extra info.
    naming().file_type = type;
    return 0;
}

char *FILE_get_ext_info() { return naming().ext_info; }

int FILE_set_ext_info(const char *str)
{
    std::snprintf(naming().ext_info, EXT_INFO_LEN, "%s", str ? str : "");
    return 0;
}

int ZEV_share(int mode)
{
    naming().share = mode;
    return 0;
}

// ---- conventions ----

int FILE_set_name(const char *type_in)
{
    // Returns 1 when the convention comes from the text after '@' or from the table. It returns 0
    // for "none", and also when the table is missing or has no entry; the type text then serves as
    // the convention itself.
    Naming &s = naming();
    // The keys are cleared at the first call only, so later calls keep the keys they do not set
    // again.
    if (!s.keys_cleared) {
        for (auto &k : s.keys) k[0] = 0;
        s.keys_cleared = true;
    }
    // FILE_set_date falls back on the current name when it has no year or no convention, so a name
    // from the former type must not remain.
    s.filename[0] = 0;
    std::string type = type_in ? type_in : "";

    if (!stricmp(type.c_str(), "none")) {
        s.conv.clear();
        return 0;
    }
    // Returns before the key parts are looked for, so colons in the given convention stay in it.
    if (type[0] == '@') {
        s.conv = type.substr(1);
        return 1;
    }

    // ":c=text" parts set keys; the type ends at the first such part.
    size_t cut = std::string::npos;
    // "radar:A=north:B=2" sets key A to "north" and key B to "2" and leaves the type "radar". A
    // value ends at the next colon, so it cannot contain one.
    for (size_t i = 0; i < type.size(); ++i) {
        if (type[i] != ':' || i + 2 >= type.size() || type[i + 2] != '=') continue;
        const char key = type[i + 1];
        size_t end = type.find(':', i + 3);
        const std::string value = type.substr(i + 3, end == std::string::npos ? end : end - i - 3);
        FILE_set_key(key, value.c_str());
        MESS_print(0x80000000, "KEY: %c = %s\n", key, value.c_str());
        if (cut == std::string::npos) cut = i;
        if (end == std::string::npos) break;
        // The loop's own increment then lands on the colon, which may start the next key.
        i = end - 1;
    }
    if (cut != std::string::npos) type.resize(cut);

    const char *res = RES_get("name_conv");
    char table[FILE_NAME_LEN * 2];
    FILE_add_path(RES_get("file_path"), res && *res ? res : "name_conv", table);
    FilePtr f(FILE_open(table, "r"));
    if (!f) {
        MESS_print(M_WARN, "FILE_set_name: No file name convention file: %s\n", table);
        s.conv = type;
        return 0;
    }
    MESS_print(0x10000000, "Opening name convention file: %s\n", table);
    // Cleared after the table has opened; a partial match below fills it again.
    s.ext[0] = 0;

    char line[FILE_NAME_LEN + 1];
    int len;
    while ((len = fgetnline(f.get(), line, FILE_NAME_LEN)) != EOF) {
        if (len == 0 || line[0] == '#') continue;
        char ltype[20] = "", conv[FILE_NAME_LEN] = "", hconv[FILE_NAME_LEN] = "";
        int min_size = 0;
        // A line needs at least a type and a convention. The width 19 leaves room for the
        // terminator in ltype.
        if (std::sscanf(line, "%19s %159s %159s %d", ltype, conv, hconv, &min_size) < 2) continue;
        const int tlen = static_cast<int>(std::strlen(ltype));
        bool match = false;
        if (!stricmp(ltype, type.c_str())) {
            MESS_print(0x10000000, "File name match for: %s\n", type.c_str());
            // A longer type that begins with the table's type matches too: "sat_vis" fits "sat"
            // and gives the extension "vis". The first fitting line wins, so a more specific type
            // has to stand above its shorter prefix in the table.
            match = true;
        } else if (static_cast<int>(type.size()) > tlen && !strnicmp(ltype, type.c_str(), tlen)) {
            const size_t us = type.rfind('_');
            copy_field(s.ext, us == std::string::npos ? "" : type.c_str() + us + 1);
            MESS_print(0x10000000, "File name partial match for: %s-%s ext: %s\n", ltype,
                       type.c_str(), s.ext);
            match = true;
        }
        if (!match) continue;
        s.conv = conv;
        // A '-' holds the place of an absent header convention, so that a minimum size can follow
        // it on the line.
        s.hconv = hconv[0] == '-' ? "" : hconv;
        s.min_size = min_size;
        return 1;
    }
    s.conv = type;
    s.hconv.clear();
    s.min_size = 0;
    MESS_print(0x10000000, "No file name conversion for: %s\n", type.c_str());
    return 0;
}

int FILE_set_date(Date *datim, char *out_file)
{
    // Returns 0 when the name was built from the date, 1 when the current name, a default or
    // standard input or output was used instead, and -1 when the name is too long. A null date
    // means the file date.
    Naming &s = naming();
    if (s.conv.empty()) {
        if (!put_name("FILE_set_date", s.filename[0] ? s.filename : "filename", out_file))
            return -1;
        s.filename_type = 1;
        return 1;
    }
    if (FILE_is_stdio(s.conv.c_str())) {
        put_name("FILE_set_date", "-", out_file);
        s.filename_type = 0;
        return 1;
    }
    std::string path;
    // Has to run before the new name is stored, because that overwrites the full path it reads.
    const bool have_path = extract_path(&path);

    const std::string &conv = s.header == 1 ? s.hconv : s.conv;
    // Starts a fresh collection of the period; an old value would otherwise limit the new one.
    s.late_off = MISSING;
    Date d;
    if (datim) {
        // Copied before the fields below are cleared, since the caller may pass a date that is the
        // file date itself.
        d = *datim;
        s.file_date.year = s.file_date.month = s.file_date.day = MISSING;
        s.file_date.hour = s.file_date.min = MISSING;
    } else {
        d = s.file_date;
    }
    // Without a year no name can be dated, so the current name is kept. If there is none either,
    // the date codes are written as zeros.
    if (d.year == MISSING && s.filename[0]) {
        put_name("FILE_set_date", s.filename, out_file);
        s.filename_type = 1;
        return 1;
    }
    const std::string name = build_name(conv, d, have_path, path);
    if (!put_name("FILE_set_date", name, s.filename)) {
        // put_name emptied only the state's name, so the caller's buffer is emptied here.
        if (out_file) out_file[0] = 0;
        return -1;
    }
    if (out_file && out_file != s.filename) std::memcpy(out_file, s.filename, name.size() + 1);
    return 0;
}

int FILE_hdr_set_date(Date *datim, char *out_file)
{
    Naming &s = naming();
    // The switch makes FILE_set_date use the header convention and must be back at 0 on both ways
    // out, or later data names would follow that convention too. The current name and the period
    // are those of the header afterwards.
    s.header = 1;
    const int year = datim ? datim->year : s.file_date.year;
    if (year == MISSING) {
        s.header = 0;
        return 0;
    }
    FILE_set_date(datim, out_file);
    s.header = 0;
    // A null buffer gives 0 even when a name was built, so callers who need the result must pass
    // one.
    return out_file && out_file[0] ? 1 : 0;
}

void FILE_reset_names()
{
    reset_naming();
    reset_sequence();
}
