// Level, time and variable codes: the decoders of the items of a variable
// request and the packing of layers.
//
// Time code: op * 1000000 + start * 1000 + end (hours).  Level code: the
// pair (ltype, level) in GRIB edition 1 level-type numbering; a layer packs
// its two values as second * 1000 + first in the units of its type.
#include "core/var_tool.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/flag.h"
#include "core/mess.h"
#include "core/string.h"
#include "core/tools.h"
#include "core/var_intern.h"
#include "zevgrd.h"

namespace {

bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool eq(const std::string &a, const char *b) { return stricmp(a.c_str(), b) == 0; }

bool begins_with_ci(const std::string &s, const char *prefix)
{
    size_t n = std::strlen(prefix);
    return s.size() >= n && strnicmp(s.c_str(), prefix, static_cast<int>(n)) == 0;
}

// A value that fits an int, else -9999: keeps absurd numbers in the text
// from overflowing the packing arithmetic.
int fit(long long v) { return v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : MISSING; }

// Truncation toward zero of a float or double; -9999 for a value that no
// int holds (or NaN).
int trunc_int(double x)
{
    if (!(x > static_cast<double>(INT_MIN) - 1.0 && x < static_cast<double>(INT_MAX) + 1.0)) return MISSING;
    return static_cast<int>(x);
}

// Reads an optionally signed integer at s[pos]; advances pos.  False when
// no digit is there or the number does not fit an int (so the arithmetic
// on it stays well inside a long long).
bool read_int(const std::string &s, size_t &pos, long long &val)
{
    size_t p = pos;
    if (p < s.size() && (s[p] == '-' || s[p] == '+')) ++p;
    if (p >= s.size() || !is_digit(s[p])) return false;
    while (p < s.size() && is_digit(s[p])) ++p;
    errno = 0;
    val = std::strtoll(s.c_str() + pos, nullptr, 10);
    if (errno == ERANGE || val < INT_MIN || val > INT_MAX) return false;
    pos = p;
    return true;
}

// Reads a decimal number (sign, digits, optional fraction, optional
// exponent "e3", "E-2") at s[pos] in double precision; advances pos.  No
// infinities or NaNs are read, but a number too large for a double reads
// as an infinity (it is a number, one that no level holds).  An 'e' not
// followed by a digit is no exponent: "0.5eta" is 0.5 and the word "eta".
bool read_number(const std::string &s, size_t &pos, double &val)
{
    size_t p = pos;
    if (p < s.size() && (s[p] == '-' || s[p] == '+')) ++p;
    size_t digits = 0;
    while (p < s.size() && is_digit(s[p])) ++p, ++digits;
    if (p < s.size() && s[p] == '.') {
        ++p;
        while (p < s.size() && is_digit(s[p])) ++p, ++digits;
    }
    if (!digits) return false;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        size_t q = p + 1;
        if (q < s.size() && (s[q] == '-' || s[q] == '+')) ++q;
        if (q < s.size() && is_digit(s[q])) {
            while (q < s.size() && is_digit(s[q])) ++q;
            p = q;
        }
    }
    val = std::strtod(s.substr(pos, p - pos).c_str(), nullptr);
    pos = p;
    return true;
}

// The same number in single precision, as the sigma and unit forms compute;
// false (pos untouched) for one no float holds.
bool read_float(const std::string &s, size_t &pos, float &val)
{
    size_t p = pos;
    double d = 0;
    if (!read_number(s, p, d)) return false;
    const float f = static_cast<float>(d);
    if (!std::isfinite(f)) return false;
    val = f;
    pos = p;
    return true;
}

// ---- Times ----

// Code of an operation word, times 1000000 (any unknown word is a range).
long long op_code(const std::string &op)
{
    struct Op {
        const char *word;
        int code;
    };
    static constexpr Op ops[] = {{"rng", 2}, {"avg", 3},  {"acc", 4},  {"dif", 5},  {"max", 6},
                                 {"min", 7}, {"iavg", 13}, {"var", 18}, {"uavg", 23}};
    for (const auto &o : ops)
        if (eq(op, o.word)) return o.code * 1000000LL;
    return 2 * 1000000LL;
}

// The time an empty item or "time" inherits, with its status.
int inherited_time(int *time)
{
    if (const VAR_base *b = var_base_top()) {
        *time = b->time;
        return b->tstat;
    }
    int f6 = FLAG_get(FLAG_FCST_TIME);
    if (f6 != MISSING) {
        *time = f6;
        return 1;
    }
    *time = 0;
    return 2;
}

// ---- Levels ----

struct LevelWord {
    const char *word;
    int ltype;
};

constexpr LevelWord level_words[] = {
    {"none", 0},        {"snd", 0},         {"sfc", 1},         {"sf", 1},          {"sea", 1},
    {"se", 1},          {"sl", 102},        {"frz", 4},         {"lcl", 5},         {"mwnd", 6},
    {"trop", 7},        {"whole", 200},     {"top_frz", 204},   {"gcld_bot", 206},  {"gcld_top", 207},
    {"blcld_bot", 209}, {"blcld_top", 210}, {"blcld_lyr", 211}, {"lcld_bot", 212},  {"lcld_top", 213},
    {"lcld_lyr", 214},  {"cld_ceil", 215},  {"mcld_bot", 222},  {"mcld_top", 223},  {"mcld_lyr", 224},
    {"hcld_bot", 232},  {"hcld_top", 233},  {"hcld_lyr", 234},  {"conv_bot", 242},  {"conv_top", 243},
    {"conv_lyr", 244},  {"wbzero", 245},    {"maxepot", 246},   {"equilib", 247},   {"sconv_bot", 248},
    {"sconv_top", 249}, {"dconv_bot", 251}, {"dconv_top", 252}, {"sclw_bot", 253},  {"sclw_top", 254}};

// One side of a layer or a single level value: a number and a unit word.
// `exact` keeps the number in double precision for the pressures, whose
// decimals name their level; `value` is the single precision the other
// forms compute with.
struct Side {
    std::string text;
    bool is_num = false;
    float value = 0.0f;
    double exact = 0.0;
    std::string unit;
};

// Blanks around a unit word are no part of it.
std::string trim_blanks(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

Side read_side(const std::string &text)
{
    Side s;
    s.text = text;
    size_t pos = 0;
    s.is_num = read_number(text, pos, s.exact);
    if (s.is_num) {
        const float f = static_cast<float>(s.exact);
        s.value = std::isfinite(f) ? f : (s.exact < 0 ? -HUGE_VALF : HUGE_VALF);
        s.unit = trim_blanks(text.substr(pos));
    }
    return s;
}

// The pressure units of a level word, with the mb in one of them: the
// spellings the CF reader takes for a pressure.  The millibar's spellings,
// the pascal by name and the unit names are read without regard to case,
// as that reader reads them; the symbols with their case, since it tells
// them apart ("mPa" is a millipascal, "MPa" a megapascal).
struct PressureUnit {
    const char *word;
    double mb;
    bool any_case;
    bool plural;  // the name also takes an 's'
};
constexpr PressureUnit pressure_units[] = {
    {"mb", 1, true, false},
    {"mbar", 1, true, false},
    {"hPa", 1, true, false},
    {"millibar", 1, true, true},
    {"hectopascal", 1, true, true},
    {"Pa", 0.01, false, false},
    {"pascal", 0.01, true, true},
    {"daPa", 0.1, false, false},
    {"kPa", 10, false, false},
    {"kilopascal", 10, true, true},
    {"MPa", 10000, false, false},
    {"megapascal", 10000, true, true},
    {"bar", 1000, true, true},
    {"cbar", 10, false, false},
    {"centibar", 10, true, true},
    {"dbar", 100, false, false},
    {"decibar", 100, true, true},
    {"atm", 1013.25, false, false},
    {"atmosphere", 1013.25, true, true},
    {"psi", 68.94757293168361, false, false},
    {"torr", 1.33322387415, false, false},
    {"Torr", 1.33322387415, false, false},
    {"mmHg", 1.33322387415, false, false},
};

bool pressure_unit(const std::string &u, double *mb)
{
    for (const auto &p : pressure_units) {
        const std::string w = p.word;
        const auto same = [&](const std::string &a) { return p.any_case ? eq(a, w.c_str()) : a == w; };
        if (same(u) || (p.plural && u.size() == w.size() + 1 && (u.back() == 's' || u.back() == 'S') &&
                        same(u.substr(0, w.size())))) {
            *mb = p.mb;
            return true;
        }
    }
    return false;
}

// Feet to metres on a truncated value, truncated again (-9999 stays).
int feet_to_m(float v)
{
    int i = trunc_int(v);
    return i == MISSING ? MISSING : trunc_int(i * 0.3048);
}

// The isobaric level a level word names for a pressure of `mb`: a whole
// number of mb is that number, a pressure of whole Pa minus its value in Pa
// (VAR_pressure_level); VAR_NO_LEVEL for one the codes cannot hold (below
// 0, finer than 1 Pa, beyond an int), which no record matches.
// -9999 stays the missing level.
int word_pressure(double mb)
{
    if (mb == MISSING) return MISSING;
    if (!(mb >= 0)) return VAR_NO_LEVEL;
    if (mb == std::trunc(mb)) {
        const int whole = trunc_int(mb);
        return whole == MISSING ? VAR_NO_LEVEL : whole;
    }
    int level = VAR_NO_LEVEL;
    return VAR_pressure_level(mb, &level) ? level : VAR_NO_LEVEL;
}

// The same for a pressure a level word gives, read in double precision: it
// is a whole number of pascals to the last digits of a double, not within
// the slack the readers give values a file stored in single precision
// (12.5 psi, 86184.466 Pa, is none).
int exact_word_pressure(double mb)
{
    const double pa = mb * 100;
    if (std::isfinite(pa) && std::fabs(pa - std::round(pa)) > 1e-9 * std::max(1.0, std::fabs(pa))) return VAR_NO_LEVEL;
    return word_pressure(mb);
}

// N of an "sfc[N]" text, 0 without brackets.
int sfc_layer(const std::string &text)
{
    size_t open = text.find('[');
    if (open == std::string::npos) return 0;
    size_t pos = open + 1;
    long long n = 0;
    return read_int(text, pos, n) ? fit(n) : 0;
}

bool is_sfc_word(const Side &s) { return !s.is_num && begins_with_ci(s.text, "sfc"); }

// Packs a sigma or eta layer: int(1000 * second) * 1000 + int(1000 * first).
int pack_fraction(float f1, float f2)
{
    int a = trunc_int(1000.0f * f1), b = trunc_int(1000.0f * f2);
    return fit(static_cast<long long>(b) * 1000 + a);
}

// The first `sign` after the first character that is not the sign of an
// exponent: an 'e' or 'E' after a digit or point, before a digit.
size_t find_sign(const std::string &s, char sign)
{
    for (size_t at = s.find(sign, 1); at != std::string::npos; at = s.find(sign, at + 1)) {
        const bool exponent = at >= 2 && (s[at - 1] == 'e' || s[at - 1] == 'E') &&
                              (is_digit(s[at - 2]) || s[at - 2] == '.') && at + 1 < s.size() && is_digit(s[at + 1]);
        if (!exponent) return at;
    }
    return std::string::npos;
}

// Rule for two sides A and B of a layer; `up` marks the split at '+'.
void decode_layer(const Side &a, const Side &b, bool up, int *ltype, int *level)
{
    struct UnitType {
        const char *unit;
        int ltype;
    };
    // Later matches override earlier ones.
    static constexpr UnitType unit_types[] = {{"ft", 104},    {"m", 104},   {"ft_ag", 106}, {"m_ag", 106},
                                              {"mb_ag", 116}, {"k", 114},   {"mb", 101},    {"sig", 108},
                                              {"eta", 120}};
    // A side in another pressure unit ("500hPa") counts as "mb", in mb.
    double a_mb = 1, b_mb = 1;
    const bool a_pa = a.is_num && pressure_unit(a.unit, &a_mb), b_pa = b.is_num && pressure_unit(b.unit, &b_mb);
    int type = -1;
    for (const auto &u : unit_types) {
        const bool mb = std::strcmp(u.unit, "mb") == 0;
        if ((a.is_num && eq(a.unit, u.unit)) || (b.is_num && eq(b.unit, u.unit)) || (mb && (a_pa || b_pa)))
            type = u.ltype;
    }
    if (type < 0 && a.is_num && b.is_num && a.unit.empty() && b.unit.empty()) type = 101;
    if (type >= 0) *ltype = type;

    auto value = [](const Side &s, bool pa, double mb) {
        if (!s.is_num) return MISSING;
        if (eq(s.unit, "ft") || eq(s.unit, "ft_ag")) return feet_to_m(s.value);
        if (pa && mb != 1) return s.exact < 0 ? MISSING : trunc_int(s.exact * mb);
        return trunc_int(s.value);
    };
    long long A = value(a, a_pa, a_mb), B = value(b, b_pa, b_mb);
    long long packed;
    switch (*ltype) {
    case 104:
        if (!a.is_num && eq(a.text, "trop")) A = up ? 99500 : 99600;
        packed = (B / 100) * 1000 + A / 100;
        break;
    case 106:
        packed = (B / 100) * 1000 + A / 100;
        break;
    case 101:
        if (is_sfc_word(a)) {
            A = a.text.find('[') != std::string::npos ? 2000LL + sfc_layer(a.text) : 1900;
        } else if (!a.is_num && eq(a.text, "maxt")) {
            A = 1910;
        } else if (!a.is_num && eq(a.text, "trop")) {
            A = 1950;
        } else if (A < B) {
            std::swap(A, B);
        }
        packed = (B / 10) * 1000 + A / 10;
        break;
    case 108:
    case 120:
        packed = pack_fraction(a.value, b.value);
        break;
    default:
        packed = B * 1000 + A;
        break;
    }
    *level = fit(packed);
}

// The level of a single value that is no pressure: -9999 stays the missing
// level; a value no int holds names no level (VAR_NO_LEVEL), never the
// missing level, which every record matches.
int single_level(double v)
{
    if (v == MISSING) return MISSING;
    const int i = trunc_int(v);
    return i == MISSING ? VAR_NO_LEVEL : i;
}

// A single value with an optional unit word.
void decode_single(const Side &s, int *ltype, int *level)
{
    if (!s.is_num) {
        if (begins_with_ci(s.text, "sfc")) {
            *ltype = 1;
            *level = sfc_layer(s.text);
        }
        return;
    }
    const std::string &u = s.unit;
    float f = s.value;
    // A pressure names the isobaric level the readers give it ("0.4" and
    // "787.5mb" minus their value in Pa), or none ("0.001mb", "-0.4"); in
    // any pressure unit ("0.4hPa", "1.5kPa") it names the same level as its
    // value in mb.  The decimals and the exponent are read in double
    // precision.
    double unit_mb = 1;
    if (eq(u, "") || pressure_unit(u, &unit_mb)) {
        *ltype = 100;
        // -9999 (mb) stays the missing level; in another unit it is no
        // pressure at all.
        *level = unit_mb == 1 ? exact_word_pressure(s.exact)
                              : s.exact < 0 ? VAR_NO_LEVEL : exact_word_pressure(s.exact * unit_mb);
        return;
    }
    struct UnitType {
        const char *unit;
        int ltype;
    };
    static constexpr UnitType plain[] = {{"m", 103}, {"m_ag", 105}, {"k", 113}, {"mb_ag", 115}, {"lev", 109}, {"pv", 117}};
    for (const auto &p : plain)
        if (eq(u, p.unit)) {
            *ltype = p.ltype;
            *level = single_level(f);
            return;
        }
    if (eq(u, "ft") || eq(u, "ft_ag")) {
        *ltype = eq(u, "ft") ? 103 : 105;
        *level = trunc_int(f) == MISSING ? single_level(f) : single_level(f * 0.3048);
    } else if (eq(u, "sig") || eq(u, "eta")) {
        *ltype = eq(u, "sig") ? 107 : 119;
        *level = single_level(f * 10000.0f);
    } else {
        // A word that is no unit names no level: "0.4x" is not the 0 mb
        // field, nor "850xyz" the level 850 of another type.
        *level = VAR_NO_LEVEL;
    }
}

// The letter forms p, h, a, k (one or two integers) and s (fractions).
// False when the item is none of them.
bool decode_letter(const std::string &s, int *ltype, int *level)
{
    if (s.size() < 2) return false;
    char c = s[0];
    if (c == 's') {
        if (!is_digit(s[1])) return false;
        size_t pos = 1;
        float f1 = 0, f2 = 0;
        read_float(s, pos, f1);
        if (pos < s.size() && s[pos] == '-') {
            ++pos;
            if (read_float(s, pos, f2)) {
                *ltype = 108;
                *level = pack_fraction(f1, f2);
                return true;
            }
        }
        *ltype = 107;
        *level = trunc_int(f1 * 10000.0f);
        return true;
    }
    if (c != 'p' && c != 'h' && c != 'a' && c != 'k') return false;
    size_t pos = 1;
    // A pressure with decimals or an exponent ("p0.4", "p700.4", "p1e3")
    // names its own level or none, never the whole millibar before its
    // point; a layer of such pressures has no code.
    if (c == 'p' && s.find_first_of(".eE") != std::string::npos) {
        size_t fpos = 1;
        double f1 = 0, f2 = 0;
        if (read_number(s, fpos, f1)) {
            const bool layer = fpos < s.size() && s[fpos] == '-' && (++fpos, read_number(s, fpos, f2));
            *ltype = layer ? 101 : 100;
            *level = layer ? VAR_NO_LEVEL : exact_word_pressure(f1);
            return true;
        }
    }
    long long a = 0, b = 0;
    bool one = read_int(s, pos, a);
    bool two = one && pos < s.size() && s[pos] == '-' && (++pos, read_int(s, pos, b));
    int single = c == 'p' ? 100 : c == 'h' ? 103 : c == 'a' ? 105 : 113;
    *ltype = two ? single + 1 : single;
    if (!one) {
        *level = MISSING;
    } else if (!two) {
        *level = c == 'p' ? word_pressure(static_cast<double>(a)) : fit(a);
    } else if (c == 'p') {
        if (a > b) std::swap(a, b);
        *level = fit((a / 10) * 1000 + b / 10);
    } else if (c == 'k') {
        *level = fit(b * 1000 + a);
    } else {
        *level = fit((b / 100) * 1000 + a / 100);
    }
    return true;
}

void trace_level(const char *str, int ltype, int level)
{
    MESS_print(VAR_TRACE, "VAR_dec_level: %s = %d %d\n", str, ltype, level);
}

// ---- Variables ----

// Ensemble coding of variable number v for a name with an ensemble prefix.
// `abbr` receives the abbreviation after the closing bracket.  A member
// word ("ens[") that names no member of a kind with a code (ens[x2]t,
// ens[c-1]t, ens[]t, a member above VAR_ENS_MEMBER_MAX) sets `refused` and
// leaves v.
int ensemble_code(const char *name, int v, bool &prefixed, char (&abbr)[10], bool &refused)
{
    prefixed = true;
    refused = false;
    char ch = 0;
    float f = 0.0f;
    long long code = v;
    abbr[0] = '\0';
    if (!std::strncmp(name, "ensmean[", 8)) {
        std::sscanf(name, "ensmean[]%9s", abbr);
        code += 19000000LL;
    } else if (!std::strncmp(name, "ensdev[", 7)) {
        std::sscanf(name, "ensdev[]%9s", abbr);
        code += 19001000LL;
    } else if (!std::strncmp(name, "ensprob[", 8)) {
        if (std::sscanf(name, "ensprob[%c%f]%9s", &ch, &f, abbr) >= 2 && std::isfinite(f)) {
            int c = float2int(f);
            if (c < 0) c = 5000 - c;
            long long base = static_cast<long long>(v) * 10000 + c;
            if (ch == '<') code = base + 1910001000LL;
            if (ch == '>') code = base + 1910002000LL;
            if (ch == '^') code = base + 1910003000LL;
        }
    } else if (!std::strncmp(name, "ens[", 4)) {
        // The kind ('c' or none: control, '-' negatively, '+' positively
        // perturbed), then the member's digits, every one of them: "ens[12]"
        // is member 12, never kind '1' member 2.
        const char *p = name + 4;
        int kind = 1;
        if (*p == '-') kind = 2;
        if (*p == '+') kind = 3;
        if (*p == 'c' || *p == '-' || *p == '+') ++p;
        const char *digits = p;
        long long n = 0;
        while (is_digit(*p) && n <= VAR_ENS_MEMBER_MAX) n = n * 10 + (*p++ - '0');
        if (p == digits || *p != ']' || n > VAR_ENS_MEMBER_MAX) {
            refused = true;
            return v;
        }
        std::sscanf(p + 1, "%9s", abbr);
        return VAR_ens_member_code(v, kind, static_cast<int>(n));
    } else {
        prefixed = false;
        return v;
    }
    return code >= INT_MIN && code <= INT_MAX ? static_cast<int>(code) : v;
}

}  // namespace

int VAR_dec_time(const char *str, int *time)
{
    if (!time) return 0;
    std::string s = str ? str : "";
    if (s.empty()) return inherited_time(time);

    size_t dash = s.find('-');
    std::string head = s.substr(0, dash);
    bool has_m = false;
    long long m = 0;
    std::string op;
    if (dash != std::string::npos) {
        size_t pos = dash + 1;
        if (read_int(s, pos, m)) {
            has_m = true;
            size_t blank = s.find(' ', pos);
            op = s.substr(pos, blank == std::string::npos ? std::string::npos : blank - pos);
        }
    }
    bool has_op = has_m && !op.empty();
    long long result;
    int status = 2;

    // The integer after a one-letter prefix or at the start of the head.
    auto number_at = [&](size_t pos, long long &n, std::string *unit) {
        if (!read_int(head, pos, n)) return false;
        if (unit) *unit = head.substr(pos);
        return true;
    };
    long long n = 0;
    if (eq(head, "time")) {
        int t = 0;
        inherited_time(&t);
        long long end = t % 1000;
        result = t;
        if (has_op)
            result = op_code(op) + (end - m) * 1000 + end;
        else if (has_m)
            result = end - m;
        status = 1;
    } else if (eq(head, "anal")) {
        result = has_op ? op_code(op) + m * 1000 : 0;
    } else if (eq(head, "miss")) {
        result = MISSING;
    } else if (eq(head, "init") || eq(head, "in")) {
        result = 0;
    } else if (head.size() > 1 && head[0] == 'h' && is_digit(head[1]) && number_at(1, n, nullptr)) {
        result = has_op ? op_code(op) + (n - m) * 1000 + n : n;
    } else if (head.size() > 1 && head[0] == 'd' && is_digit(head[1]) && number_at(1, n, nullptr)) {
        result = 24 * n;
    } else if (head.size() > 1 && head[0] == 'e' && is_digit(head[1]) && number_at(1, n, nullptr)) {
        result = 24 * n + 12;
    } else if (!head.empty() && is_digit(head[0])) {
        std::string unit;
        if (!number_at(0, n, &unit)) return 0;
        long long e = n;
        if (eq(unit, "day") || eq(unit, "d")) e = 24 * n;
        if (eq(unit, ".5day") || eq(unit, "e")) e = 24 * n + 12;
        result = has_op ? op_code(op) + (e - m) * 1000 + e : e;
    } else {
        return 0;
    }
    // A code no int holds is no time at all.
    if (result < INT_MIN || result > INT_MAX) return 0;
    *time = static_cast<int>(result);
    return status;
}

int VAR_dec_level(const char *str, int *ltype, int *level)
{
    if (!ltype || !level) return 0;
    std::string s = str ? str : "";
    if (s.empty()) {
        if (const VAR_base *b = var_base_top()) {
            *ltype = b->ltype;
            *level = b->level;
            return b->lstat;
        }
        int f7 = FLAG_get(FLAG_LEVEL_TYPE);
        if (f7 != MISSING) {
            *ltype = f7;
            *level = FLAG_get(FLAG_LEVEL);
            return 1;
        }
        trace_level(s.c_str(), *ltype, *level);
        return 2;
    }
    if (eq(s, "level")) {
        *ltype = FLAG_get(FLAG_LEVEL_TYPE);
        *level = FLAG_get(FLAG_LEVEL);
        return 1;
    }

    bool done = false;
    if (eq(s, "miss")) {
        *ltype = *level = MISSING;
        done = true;
    }
    for (const auto &w : level_words)
        if (!done && eq(s, w.word)) {
            *ltype = w.ltype;
            *level = 0;
            done = true;
        }
    if (!done) done = decode_letter(s, ltype, level);
    if (!done && s == "-") {
        *ltype = 9;
        *level = 0;
        done = true;
    }
    if (!done) {
        // A layer splits at its second character when that is '-' or '+',
        // else at the first '-' after the first character, else at the first
        // '+' after it; only the last split points upward.
        // The sign of an exponent ("1e-3", "2.5E+2mb") splits nothing.
        size_t split = std::string::npos;
        bool up = false;
        if (s.size() > 1 && (s[1] == '-' || s[1] == '+')) {
            split = 1;
        } else if ((split = find_sign(s, '-')) == std::string::npos && (split = find_sign(s, '+')) != std::string::npos) {
            up = true;
        }
        if (split != std::string::npos)
            decode_layer(read_side(s.substr(0, split)), read_side(s.substr(split + 1)), up, ltype, level);
        else
            decode_single(read_side(s), ltype, level);
    }
    trace_level(s.c_str(), *ltype, *level);
    return 2;
}

int VAR_dec_var(const char *str, VAR_data *data)
{
    if (!data) return 0;
    const char *name = str ? str : "";
    std::snprintf(data->name, sizeof data->name, "%s", name);

    int kind = data->flag % 10;
    int f11 = FLAG_get(FLAG_PLOT_TYPE);
    bool f11_grid = f11 >= 10 && f11 <= 23;
    bool f11_style = (f11 >= 12 && f11 <= 17) || (f11 >= 21 && f11 <= 23);
    const VAR_base *top = var_base_top();
    int math = 0;
    if (name[0] == '#') {
        data->type = 40;
        return 1;
    } else if (kind == VAR_KIND_VECT) {
        data->type = f11_grid ? f11 : 10;
    } else if (kind == VAR_KIND_FUNC && (math = GRD_is_math_func(name)) != 0) {
        data->type = f11_grid ? f11 : math;
    } else if (top && top->type >= 10 && top->type <= 23) {
        data->type = f11_style ? f11 : 10;
    } else if (f11_style) {
        data->type = f11;
    } else if (data->type == MISSING) {
        data->type = var_state().def_type;
    }
    if (!name[0]) return 0;

    // The abbreviation: after the first '-', at most 9 characters.
    const char *dash = std::strchr(name, '-');
    char abbr[10];
    std::snprintf(abbr, sizeof abbr, "%s", dash ? dash + 1 : name);
    bool prefixed = false, refused = false;
    char ens_abbr[10];
    ensemble_code(name, 0, prefixed, ens_abbr, refused);
    if (refused) {
        // No member of any kind: a request with it finds no record (every
        // slot empty), never the plain variable or another member.
        MESS_print(192,
                   "VAR_dec_var: Invalid ensemble member: %s (ens[N], ens[cN], ens[-N] or ens[+N], "
                   "N from 0 to %d)\n",
                   name, VAR_ENS_MEMBER_MAX);
        for (int &v : data->var) v = MISSING;
        return 0;
    }
    int number = 0;
    if (prefixed) {
        std::snprintf(abbr, sizeof abbr, "%s", ens_abbr);
    } else if (string_is_num(abbr)) {
        number = static_cast<int>(std::strtol(abbr, nullptr, 10));
    }

    data->var[0] = number;
    VAR_state &st = var_state();
    if (!st.list_loaded) VAR_read_varfile();
    const char *key = abbr[0] == '+' ? abbr + 1 : abbr;
    for (const VAR_desc &d : st.var_list) {
        if (number != 0 && number == d.ind[0]) {
            std::snprintf(data->name, sizeof data->name, "%.19s", d.name);
            break;
        }
        if (stricmp(key, d.abbr) == 0) {
            std::memcpy(data->var, d.ind, sizeof data->var);
            break;
        }
    }
    data->var[0] = ensemble_code(name, data->var[0], prefixed, ens_abbr, refused);
    // The other numbers of the abbreviation (elon: 177 and 571) name the
    // same product of theirs, never the plain field.
    if (prefixed)
        for (int k = 1; k < 5; ++k)
            if (data->var[k] != MISSING) data->var[k] = ensemble_code(name, data->var[k], prefixed, ens_abbr, refused);
    return data->var[0];
}

int VAR_get_level(int ltype, int level, float *l1, float *l2)
{
    if (!l1 || !l2) return 0;
    int scale = ltype == 101 ? 10 : (ltype == 104 || ltype == 106) ? 100 : (ltype == 114 || ltype == 116) ? 1 : 0;
    if (!scale) {
        *l1 = static_cast<float>(ltype == 100 ? VAR_level_mb(level) : level);
        *l2 = MISSING_F;
        return 0;
    }
    float a = static_cast<float>(level / 1000) * static_cast<float>(scale);
    float b = static_cast<float>(level % 1000) * static_cast<float>(scale);
    *l1 = a > b ? a : b;
    *l2 = a > b ? b : a;
    return 0;
}

int VAR_enc_level(int coord, float l1, float l2, int *ltype, int *level)
{
    if (!ltype || !level) return 0;
    *ltype = coord;
    long long a = trunc_int(l1), b = trunc_int(l2);
    *level = static_cast<int>(a);
    bool two = l2 != MISSING_F;
    if (coord == 100 && !two && l1 != std::trunc(l1)) *level = word_pressure(l1);
    if (coord == 101 || (coord == 100 && two)) {
        *ltype = 101;
        *level = fit((b / 10) * 1000 + a / 10);
    } else if (coord == 104 || (coord == 103 && two)) {
        *ltype = 104;
        *level = fit((b / 100) * 1000 + a / 100);
    } else if (coord == 106 || (coord == 105 && two)) {
        *ltype = 106;
        *level = fit((b / 100) * 1000 + a / 100);
    } else if (coord == 114 || (coord == 113 && two)) {
        *ltype = 114;
        *level = fit(b * 1000 + a);
    } else if (coord == 108 || (coord == 107 && two)) {
        *ltype = 108;
        *level = fit(b * 1000 + a);
    }
    return 0;
}

int VAR_pressure_level(double mb, int *level)
{
    if (!level || !std::isfinite(mb)) return 0;
    const double pa = mb * 100;
    const double whole_pa = std::round(pa);
    // Values stored in single precision carry a few units in their 7th
    // digit: 0.7f is 69.9999988 Pa.
    if (std::fabs(pa - whole_pa) > 1e-5 * std::max(1.0, std::fabs(pa))) return 0;
    if (std::fabs(whole_pa) > static_cast<double>(INT_MAX)) return 0;
    const long long p = static_cast<long long>(whole_pa);
    if (p < 0) return 0;
    if (p % 100 == 0) {
        *level = static_cast<int>(p / 100);
        return 1;
    }
    *level = -p == MISSING ? VAR_LEVEL_9999PA : static_cast<int>(-p);
    return 1;
}

double VAR_level_mb(int level)
{
    if (level == MISSING || level == VAR_NO_LEVEL) return MISSING;
    if (level == VAR_LEVEL_9999PA) return 99.99;
    return level < 0 ? -level / 100.0 : level;
}

int VAR_level_pressure(int ltype, int level, double *mb)
{
    if (ltype != 100) return 0;
    const double p = VAR_level_mb(level);
    const bool held = p != MISSING;
    if (mb) *mb = held ? p : MISSING;
    return held ? 1 : -1;
}

bool VAR_pressure_unit(const char *word, double *mb)
{
    double f = 0;
    if (!word || !pressure_unit(word, &f)) return false;
    if (mb) *mb = f;
    return true;
}

int VAR_ens_member_code(int var, int kind, int member)
{
    constexpr long long kFirst = 19300000, kKindStep = 20000;   // members 0 to 19
    constexpr int kOldMembers = 20;
    constexpr long long kWide = 1600000000, kWideKindStep = 10000000;  // members 20 on
    constexpr long long kMemberStep = 1000;
    if (kind < 0 || kind > 5 || member < 0 || member > VAR_ENS_MEMBER_MAX) return var;
    const long long code = member < kOldMembers ? var + kFirst + (kind - 1) * kKindStep + member * kMemberStep
                                                : var + kWide + kind * kWideKindStep + member * kMemberStep;
    return code >= INT_MIN && code <= INT_MAX ? static_cast<int>(code) : var;
}
