// Unit conversion: factors written into unit texts, the conversion table
// "units.lup" along "file_path", the remembered last table conversion, and
// the units part of label texts.
//
// The grid calculator converts every point of a grid with UNIT_cvt, so the
// common paths (equal texts, the remembered pair) only copy and compare the
// two short texts; the table is read once per new pair.
#include "core/unittool.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"

namespace {

constexpr M_type UNIT_TRACE = 0x40000000;
constexpr M_type UNIT_WARN = 0xC0;
constexpr const char *table_name = "units.lup";
// Room of the conversion text of a table row, with its NUL.
constexpr int CONV_LEN = 40;

// A conversion v -> ((ifac * v) * scale + offset) / ofac.
struct Conversion {
    float scale = 1;
    float offset = 0;
    float ifac = 1;
    float ofac = 1;
};

struct State {
    // The last pair looked up in the table and its conversion; `refused`
    // when the table has no row for it.
    char iunit[UNIT_TEXT_LEN] = "";
    char ounit[UNIT_TEXT_LEN] = "";
    Conversion last;
    bool refused = false;
    // Full name of the missing table already reported at warning level.
    std::string reported;
};
State st;

// A unit text cut to its room, with '_' as blanks when `blanks`.
struct UnitText {
    char text[UNIT_TEXT_LEN];
    UnitText(const char *src, bool blanks)
    {
        strntcpy(text, src ? src : "", UNIT_TEXT_LEN - 1);
        if (blanks)
            for (char *p = text; *p; p++)
                if (*p == '_') *p = ' ';
    }
};

// Length of the decimal number at the start of `s` ([+-]digits[.digits]
// [e[+-]digits], at least one digit), 0 when there is none.  Written out
// rather than left to strtod, which would also take unit names such as
// "nan" or "inf" for numbers.
size_t number_len(const char *s)
{
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') i++;
    size_t digits = 0;
    while (std::isdigit(static_cast<unsigned char>(s[i]))) i++, digits++;
    if (s[i] == '.') {
        i++;
        while (std::isdigit(static_cast<unsigned char>(s[i]))) i++, digits++;
    }
    if (!digits) return 0;
    if (s[i] == 'e' || s[i] == 'E') {
        size_t j = i + 1;
        if (s[j] == '+' || s[j] == '-') j++;
        if (std::isdigit(static_cast<unsigned char>(s[j]))) {
            while (std::isdigit(static_cast<unsigned char>(s[j]))) j++;
            i = j;
        }
    }
    return i;
}

double number_at(const char *s, size_t len) { return std::strtod(std::string(s, len).c_str(), nullptr); }

// Reads the factor at the start of `text` into *factor (1 when there is
// none) and returns where the rest begins, after the factor's blanks.
const char *read_factor(const char *text, float *factor)
{
    *factor = 1;
    const char *p = text;
    if (size_t n = number_len(p)) {
        double f = number_at(p, n);
        p += n;
        if (*p == '^') {
            if (size_t m = number_len(p + 1)) {
                f = std::pow(f, number_at(p + 1, m));
                p += 1 + m;
            }
        }
        *factor = static_cast<float>(f);
    } else if (*p == '-') {
        *factor = -1;
        p++;
    } else {
        return text;
    }
    while (*p == ' ') p++;
    return p;
}

// The bare unit after the factor of `text`, with blanks as '_' again.
std::string bare_unit(const char *text, float *factor)
{
    std::string bare = read_factor(text, factor);
    for (char &c : bare)
        if (c == ' ') c = '_';
    return bare;
}

float apply(float value, const Conversion &c)
{
    if (c.ofac == 0) return MISSING_F;
    const float result = ((c.ifac * value) * c.scale + c.offset) / c.ofac;
    return std::isfinite(result) ? result : MISSING_F;
}

// Reads one line of `f` into `line` without its newline; false at the end.
bool read_line(FILE *f, std::string &line)
{
    line.clear();
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n') line += static_cast<char>(c);
    return c != EOF || !line.empty();
}

// The next blank-separated field of `line` from `pos`, cut to `room` - 1
// characters; empty at the end of the line.
std::string next_field(const std::string &line, size_t &pos, int room)
{
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) pos++;
    const size_t start = pos;
    while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos]))) pos++;
    return line.substr(start, std::min(pos - start, static_cast<size_t>(room - 1)));
}

// Scale and offset of a conversion text: "*%f", then "+%f" or "-%f".
void read_conversion(const char *text, Conversion &c)
{
    const char *p = text;
    int n = 0;
    float v;
    if (std::sscanf(p, "*%f%n", &v, &n) == 1) {
        c.scale = v;
        p += n;
    }
    n = 0;
    if (std::sscanf(p, "+%f%n", &v, &n) == 1) {
        c.offset = v;
        p += n;
    }
    if (std::sscanf(p, "-%f", &v) == 1) c.offset = -v;
}

// Looks the pair of bare units up in the table along "file_path": 1 with
// the row's scale and offset in `c`, 0 when the table has no row for the
// pair, -1 when it cannot be opened (then `c` is unchanged).
int search_table(const std::string &ibare, const std::string &obare, Conversion &c)
{
    char path[FILE_NAME_LEN];
    FILE_ptr f;
    if (FILE_add_path(RES_get("file_path"), table_name, path)) f.reset(FILE_open(path, "r"));
    if (!f) {
        const bool first = st.reported != path;
        MESS_print(first ? UNIT_TRACE | UNIT_WARN : UNIT_TRACE, "Unable to open units file: %s\n", path);
        st.reported = path;
        return -1;
    }
    st.reported.clear();
    c.scale = 1;
    c.offset = 0;
    std::string line;
    int found = 0;
    while (read_line(f.get(), line)) {
        size_t pos = 0;
        const std::string in = next_field(line, pos, UNIT_TEXT_LEN);
        if (in.empty() || in[0] == '#') continue;
        const std::string out = next_field(line, pos, UNIT_TEXT_LEN);
        const std::string conv = next_field(line, pos, CONV_LEN);
        if (conv.empty()) continue;
        if (stricmp(in.c_str(), ibare.c_str()) || stricmp(out.c_str(), obare.c_str())) continue;
        read_conversion(conv.c_str(), c);
        MESS_print(UNIT_TRACE, "UNIT_cvt: row %s %s %s: scale %g offset %g\n", in.c_str(), out.c_str(), conv.c_str(),
                   c.scale, c.offset);
        found = 1;
        break;
    }
    return found;
}

}  // namespace

float UNIT_cvt(float value, const char *iunit, const char *ounit)
{
    if (value == MISSING_F) return value;
    const UnitText in(iunit, true), out(ounit, true);
    // Values without units are taken as they are, whatever they are asked in.
    if (!stricmp(in.text, out.text) || !in.text[0] || !out.text[0]) return value;
    if (!stricmp(in.text, st.iunit) && !stricmp(out.text, st.ounit)) return st.refused ? MISSING_F : apply(value, st.last);

    Conversion c;
    const std::string ibare = bare_unit(in.text, &c.ifac);
    const std::string obare = bare_unit(out.text, &c.ofac);
    MESS_print(UNIT_TRACE, "UNIT_cvt: %s = %g %s, %s = %g %s\n", in.text, c.ifac, ibare.c_str(), out.text, c.ofac,
               obare.c_str());
    if (!stricmp(ibare.c_str(), obare.c_str())) return apply(value, c);

    const int found = search_table(ibare, obare, c);
    if (found < 0) return MISSING_F;
    std::memcpy(st.iunit, in.text, sizeof st.iunit);
    std::memcpy(st.ounit, out.text, sizeof st.ounit);
    st.last = c;
    // Different units without a row cannot be converted: relabelling the
    // values would pass them off as what they are not.  Said once; the
    // other values of a grid get -9999 without reading the table again.
    st.refused = found == 0;
    if (st.refused) {
        MESS_print(UNIT_WARN, "Unable to convert units: %s to %s\n", string_printable(in.text).c_str(),
                   string_printable(out.text).c_str());
        return MISSING_F;
    }
    return apply(value, c);
}

int UNIT_table_converts(const char *iunit, const char *ounit)
{
    const UnitText in(iunit, true), out(ounit, true);
    if (!stricmp(in.text, out.text) || !in.text[0] || !out.text[0]) return 1;
    if (!stricmp(in.text, st.iunit) && !stricmp(out.text, st.ounit)) return st.refused ? 0 : 1;
    Conversion c;
    const std::string ibare = bare_unit(in.text, &c.ifac);
    const std::string obare = bare_unit(out.text, &c.ofac);
    if (!stricmp(ibare.c_str(), obare.c_str())) return 1;
    const int found = search_table(ibare, obare, c);
    // A row found is remembered as UNIT_cvt remembers it; a pair without
    // one is not, so that UNIT_cvt still says so when it is asked.
    if (found == 1) {
        std::memcpy(st.iunit, in.text, sizeof st.iunit);
        std::memcpy(st.ounit, out.text, sizeof st.ounit);
        st.last = c;
        st.refused = false;
    }
    return found;
}

int UNIT_scale(const char *in, float scale, const char *mstr, char *out)
{
    if (!out) return 0;
    const UnitText text(in, false);
    float factor;
    const char *rest = read_factor(text.text, &factor);
    std::snprintf(out, UNIT_LABEL_LEN, "%.0e %s%s", factor * scale, rest, mstr ? mstr : "");
    return 0;
}

int UNIT_parse(const char *str, char *var, char *units)
{
    var[0] = units[0] = '\0';
    if (!str) return 0;
    const char *open = std::strchr(str, '(');
    size_t name_len = open ? static_cast<size_t>(open - str) : std::strlen(str);
    while (name_len && std::isspace(static_cast<unsigned char>(str[name_len - 1]))) name_len--;
    strntcpy(var, str, static_cast<int>(std::min(name_len, static_cast<size_t>(UNIT_NAME_LEN - 1))));
    if (open) {
        const char *close = std::strchr(open + 1, ')');
        const size_t len = close ? static_cast<size_t>(close - open - 1) : std::strlen(open + 1);
        strntcpy(units, open + 1, static_cast<int>(std::min(len, static_cast<size_t>(UNIT_TEXT_LEN - 1))));
    }
    MESS_print(UNIT_TRACE, "UNIT_parse: %s -> %s, %s\n", str, var, units);
    return 0;
}

int UNIT_change(char *str, const char *units)
{
    if (!str) return 0;
    char name[UNIT_NAME_LEN], old[UNIT_TEXT_LEN];
    UNIT_parse(str, name, old);
    std::snprintf(str, UNIT_LABEL_LEN, "%s (%s)", name, units ? units : "");
    return 0;
}

void UNIT_reset() { st = State(); }
