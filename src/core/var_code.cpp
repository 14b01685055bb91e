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

// The keywords of the levels without a value, and the keys the labels print
// for them where those differ ("top", "cld_bot", "gscld_bot", ...), so that
// the key of a record's label finds that record.
constexpr LevelWord level_words[] = {
    {"none", 0},        {"snd", 0},         {"sfc", 1},         {"sf", 1},          {"sea", 1},
    {"se", 1},          {"sl", 102},        {"frz", 4},         {"lcl", 5},         {"mwnd", 6},
    {"trop", 7},        {"whole", 200},     {"top_frz", 204},   {"gcld_bot", 206},  {"gcld_top", 207},
    {"blcld_bot", 209}, {"blcld_top", 210}, {"blcld_lyr", 211}, {"lcld_bot", 212},  {"lcld_top", 213},
    {"lcld_lyr", 214},  {"cld_ceil", 215},  {"mcld_bot", 222},  {"mcld_top", 223},  {"mcld_lyr", 224},
    {"hcld_bot", 232},  {"hcld_top", 233},  {"hcld_lyr", 234},  {"conv_bot", 242},  {"conv_top", 243},
    {"conv_lyr", 244},  {"wbzero", 245},    {"maxepot", 246},   {"equilib", 247},   {"sconv_bot", 248},
    {"sconv_top", 249}, {"dconv_bot", 251}, {"dconv_top", 252}, {"sclw_bot", 253},  {"sclw_top", 254},
    // Mean sea level as it is commonly written, and the keys of the labels.
    {"msl", 102},       {"cld_bot", 2},     {"cld_top", 3},     {"top", 8},         {"gscld_bot", 206}, {"gscld_top", 207},
    {"sccld_bot", 248}, {"sccld_top", 249}, {"dccld_bot", 251}, {"dccld_top", 252}};

// Blanks around a word or a unit are no part of it.
std::string trim_blanks(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// One side of a layer or a single level value: a number and a unit word.
// `exact` keeps the number in double precision, `value` the single
// precision the feet conversion computes with.
struct Side {
    std::string text;
    bool is_num = false;
    float value = 0.0f;
    double exact = 0.0;
    std::string unit;
};

Side read_side(const std::string &raw)
{
    Side s;
    s.text = trim_blanks(raw);
    size_t pos = 0;
    s.is_num = read_number(s.text, pos, s.exact);
    if (s.is_num) {
        const float f = static_cast<float>(s.exact);
        s.value = std::isfinite(f) ? f : (s.exact < 0 ? -HUGE_VALF : HUGE_VALF);
        s.unit = trim_blanks(s.text.substr(pos));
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

// The units a level word is read with: the pressure units above, and
// those an extra reader (the caller's: the netCDF reader's unit database)
// takes for a pressure where the list has no such word.
struct Units {
    VAR_unit_reader extra = nullptr;
    bool pressure(const std::string &u, double *mb) const
    {
        if (pressure_unit(u, mb)) return true;
        double f = 0;
        if (!extra || u.empty() || !extra(u.c_str(), &f) || !(f > 0) || !std::isfinite(f)) return false;
        *mb = f;
        return true;
    }
};

// The whole number a value read in double precision is (to the last digits
// of a double: a word's "2.0" is 2, its "2.5" none); false for a value with
// a fraction or one no int holds.
bool whole_value(double x, int *n)
{
    if (!std::isfinite(x) || std::fabs(x) >= 2e9) return false;
    const double r = std::round(x);
    if (std::fabs(x - r) > 1e-9 * std::max(1.0, std::fabs(x))) return false;
    *n = static_cast<int>(r);
    return true;
}

// The level of a value of a level type that holds whole numbers (metres,
// kelvin, mb above ground, centimetres, PV units): -9999 stays the missing
// level; a value with a fraction ("2.5m" is not the 2 m field) or one no
// int holds names no level.
int whole_level(double x)
{
    if (x == MISSING) return MISSING;
    int n = 0;
    return whole_value(x, &n) ? n : VAR_NO_LEVEL;
}

// Feet to metres on a truncated value, truncated again (-9999 stays).
int feet_to_m(float v)
{
    int i = trunc_int(v);
    return i == MISSING ? MISSING : trunc_int(i * 0.3048);
}

// The isobaric level a level word names for a pressure of `mb`: the level
// the readers give a file's level of that pressure (VAR_pressure_code), or
// VAR_NO_LEVEL for one they give none.  -9999 (mb) stays the missing level.
int word_pressure(double mb)
{
    if (mb == MISSING) return MISSING;
    int level = VAR_NO_LEVEL;
    return VAR_pressure_code(mb, &level) ? level : VAR_NO_LEVEL;
}

// N of an "sfc" or "sfc[N]" word (without case, nothing after it); false
// for any other text.
bool sfc_word(const std::string &text, int *n)
{
    if (!begins_with_ci(text, "sfc")) return false;
    if (text.size() == 3) {
        *n = 0;
        return true;
    }
    if (text[3] != '[' || text.back() != ']') return false;
    size_t pos = 4;
    long long v = 0;
    if (!read_int(text, pos, v) || pos != text.size() - 1 || v < 0) return false;
    *n = fit(v);
    return *n != MISSING;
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

// The layer type a unit word sets: 0 for a bare number, -1 for a word that
// is no unit of a layer.
int layer_unit_type(const Side &s, const Units &units)
{
    struct UnitType {
        const char *unit;
        int ltype;
    };
    static constexpr UnitType unit_types[] = {{"ft", 104},    {"m", 104},   {"ft_ag", 106}, {"m_ag", 106},
                                              {"mb_ag", 116}, {"k", 114},   {"sig", 108},   {"eta", 120},
                                              {"cm_bg", 112}};
    if (s.unit.empty()) return 0;
    double mb = 0;
    if (pressure_unit(s.unit, &mb)) return 101;
    for (const auto &u : unit_types)
        if (eq(s.unit, u.unit)) return u.ltype;
    return units.pressure(s.unit, &mb) ? 101 : -1;
}

// The layer of two sides A and B (`up`: the split at '+'); false when they
// name no layer a code holds.  A side is a number with a unit word of a
// layer, a bare number, or (first side only) "sfc", "sfc[N]", "maxt" or
// "trop" for an isobaric layer and "trop" for a height layer.  The unit
// words set the type, which both sides must agree on; two bare numbers are
// an isobaric layer.  Each bound must fit its packed field: an isobaric
// bound a whole number of mb, a sigma or eta bound whole hundredths from 0
// to 9.99, the bounds of 112, 114 and 116 whole numbers from 0 to 999.
// *ltype is set once the type is known, also when the bounds are refused.
bool decode_layer(const Side &a, const Side &b, bool up, const Units &units, int *ltype, int *level)
{
    if (!b.is_num) return false;
    const int ta = a.is_num ? layer_unit_type(a, units) : 0, tb = layer_unit_type(b, units);
    if (ta < 0 || tb < 0 || (ta && tb && ta != tb)) return false;
    int type = ta ? ta : tb;
    if (!type && a.is_num) type = 101;
    if (!type) return false;
    *ltype = type;
    if (!a.is_num) {
        const bool word = type == 101 ? (eq(a.text, "maxt") || eq(a.text, "trop") || [&] {
            int n = 0;
            return sfc_word(a.text, &n);
        }())
                                      : type == 104 && eq(a.text, "trop");
        if (!word) return false;
    }
    long long A = 0, B = 0, packed = 0;
    switch (type) {
    case 101: {
        // Bounds in mb: whole millibars, from 0 to 9999.
        auto mb = [&units](const Side &s, long long &v) {
            double f = 1;
            if (!s.unit.empty()) units.pressure(s.unit, &f);
            int n = 0;
            if (!whole_value(s.exact * f, &n) || n < 0 || n > 9999) return false;
            v = n;
            return true;
        };
        if (!mb(b, B)) return false;
        int n = 0;
        if (!a.is_num) {
            if (sfc_word(a.text, &n)) {
                // 2000 + N in tens of mb: N a multiple of 10 below 8000.
                if (a.text.size() > 3 && (n > 7999 || n % 10 != 0)) return false;
                A = a.text.size() > 3 ? 2000LL + n : 1900;
            } else {
                A = eq(a.text, "maxt") ? 1910 : 1950;
            }
        } else {
            if (!mb(a, A)) return false;
            if (A < B) std::swap(A, B);
        }
        packed = (B / 10) * 1000 + A / 10;
        break;
    }
    case 104:
    case 106: {
        // Heights in metres (feet converted), packed in hundreds of metres.
        auto metres = [](const Side &s, long long &v) {
            const int m = eq(s.unit, "ft") || eq(s.unit, "ft_ag") ? feet_to_m(s.value) : trunc_int(s.value);
            if (m == MISSING || m < 0 || m >= 100000) return false;
            v = m;
            return true;
        };
        if (!metres(b, B)) return false;
        if (!a.is_num)
            A = up ? 99500 : 99600;
        else if (!metres(a, A))
            return false;
        packed = (B / 100) * 1000 + A / 100;
        break;
    }
    case 108:
    case 120: {
        // Hundredths, as the readers pack these layers and the labels
        // print them.
        auto hundredths = [](const Side &s, long long &v) {
            int n = 0;
            if (!whole_value(s.exact * 100, &n) || n < 0 || n > 999) return false;
            v = n;
            return true;
        };
        if (!hundredths(a, A) || !hundredths(b, B)) return false;
        packed = B * 1000 + A;
        break;
    }
    default: {
        // 112, 114, 116: second * 1000 + first, as written.
        int na = 0, nb = 0;
        if (!whole_value(a.exact, &na) || !whole_value(b.exact, &nb) || na < 0 || nb < 0 || na > 999 || nb > 999)
            return false;
        A = na;
        B = nb;
        packed = B * 1000 + A;
        break;
    }
    }
    *level = fit(packed);
    return *level != MISSING;
}

// A single value with an optional unit word; false when it names no level
// (not a number, a word that is no unit of a level, a value the unit's
// code cannot hold).
bool decode_single(const Side &s, const Units &units, int *ltype, int *level)
{
    if (!s.is_num) {
        int n = 0;
        if (!sfc_word(s.text, &n)) return false;
        *ltype = 1;
        *level = n;
        return true;
    }
    const std::string &u = s.unit;
    // A pressure names the isobaric level the readers give a file's level
    // of that pressure, in any pressure unit: "0.4" and "787.5mb" minus
    // their value in Pa, "0.4hPa" and "0.04kPa" the same level as "0.4".
    auto pressure = [&](double unit_mb) {
        *ltype = 100;
        // -9999 (mb) stays the missing level; in another unit it is no
        // pressure at all.
        if (unit_mb == 1 || s.exact >= 0) *level = word_pressure(s.exact * unit_mb);
        else *level = VAR_NO_LEVEL;
        return *level != VAR_NO_LEVEL;
    };
    double unit_mb = 1;
    if (u.empty() || pressure_unit(u, &unit_mb)) return pressure(unit_mb);
    struct UnitType {
        const char *unit;
        int ltype;
    };
    static constexpr UnitType plain[] = {{"m", 103},     {"m_ag", 105}, {"k", 113},
                                         {"mb_ag", 115}, {"pv", 117},   {"cm_bg", 111}};
    for (const auto &p : plain)
        if (eq(u, p.unit)) {
            *ltype = p.ltype;
            *level = whole_level(s.exact);
            return *level != VAR_NO_LEVEL;
        }
    if (eq(u, "lev")) {
        // A model level's number, whole or with a fraction (1.5).
        *ltype = 109;
        *level = MISSING;
        return s.exact == MISSING || VAR_model_level(s.exact, level);
    }
    if (eq(u, "ft") || eq(u, "ft_ag")) {
        *ltype = eq(u, "ft") ? 103 : 105;
        *level = trunc_int(s.value) == MISSING ? whole_level(s.value) : whole_level(std::trunc(s.value * 0.3048));
        return *level != VAR_NO_LEVEL;
    }
    if (eq(u, "sig") || eq(u, "eta")) {
        // sigma * 10000, whole (0.995 is 9950; 0.99555 no level).
        *ltype = eq(u, "sig") ? 107 : 119;
        *level = whole_level(s.exact * 10000);
        return *level != VAR_NO_LEVEL;
    }
    // Last, a pressure unit of the extra reader's.
    return units.pressure(u, &unit_mb) && pressure(unit_mb);
}

// The potential vorticity surface as its key prints it: a whole number,
// "*10^-6" and the unit "Km2/kgs" (a blank before the unit allowed, as the
// long label has it).
bool decode_pv_key(const std::string &s, int *ltype, int *level)
{
    constexpr const char *kScale = "*10^-6";
    const size_t at = s.find(kScale);
    if (at == std::string::npos || !eq(trim_blanks(s.substr(at + std::strlen(kScale))), "Km2/kgs")) return false;
    size_t pos = 0;
    long long n = 0;
    const std::string number = trim_blanks(s.substr(0, at));
    if (!read_int(number, pos, n) || pos != number.size()) return false;
    *ltype = 117;
    *level = fit(n);
    return true;
}

// A level word without its letter form: "p850kPa" is "850kPa", "h1500"
// "1500m", "a10" "10m_ag", "k320" "320k", "s0.995" "0.995sig".  The
// letter p must give a pressure (a level or a layer), which the rest is
// read as in any of its units.  false (and *form 0) when the word has no
// letter form.
bool letter_form(const std::string &s, std::string *rest, int *form)
{
    *form = 0;
    if (s.size() < 2) return false;
    const char c = s[0];
    if (c == 's' && !is_digit(s[1])) return false;
    if (c != 'p' && c != 'h' && c != 'a' && c != 'k' && c != 's') return false;
    static constexpr struct {
        char letter;
        const char *unit;
        int ltype;
    } forms[] = {{'p', "", 100}, {'h', "m", 103}, {'a', "m_ag", 105}, {'k', "k", 113}, {'s', "sig", 107}};
    for (const auto &f : forms)
        if (f.letter == c) {
            *rest = s.substr(1) + f.unit;
            *form = f.ltype;
        }
    return true;
}

void trace_level(const char *str, int ltype, int level)
{
    MESS_print(VAR_TRACE, "VAR_dec_level: %s = %d %d\n", str, ltype, level);
}

// A word with a value (rules 5 to 7 without the letter forms): "-", a
// layer, or a single value; false when it names no level.
bool decode_value(const std::string &s, const Units &units, int *ltype, int *level)
{
    if (s == "-") {
        *ltype = 9;
        *level = 0;
        return true;
    }
    if (decode_pv_key(s, ltype, level)) return true;
    // "seq3": the member of a sequence of fields, as its key prints it.
    if (s.size() > 3 && begins_with_ci(s, "seq") && is_digit(s[3])) {
        size_t pos = 3;
        long long n = 0;
        if (!read_int(s, pos, n) || pos != s.size()) return false;
        *ltype = 241;
        *level = fit(n);
        return *level != MISSING;
    }
    // A layer splits at its second character when that is '-' or '+',
    // else at the first '-' after the first character, else at the first
    // '+' after it; only the last split points upward.  The sign of an
    // exponent ("1e-3", "2.5E+2mb") splits nothing.
    size_t split = std::string::npos;
    bool up = false;
    if (s.size() > 1 && (s[1] == '-' || s[1] == '+')) {
        split = 1;
    } else if ((split = find_sign(s, '-')) == std::string::npos && (split = find_sign(s, '+')) != std::string::npos) {
        up = true;
    }
    if (split != std::string::npos)
        return decode_layer(read_side(s.substr(0, split)), read_side(s.substr(split + 1)), up, units, ltype, level);
    return decode_single(read_side(s), units, ltype, level);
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

int VAR_dec_level(const char *str, int *ltype, int *level) { return VAR_dec_level_units(str, ltype, level, nullptr); }

int VAR_dec_level_units(const char *str, int *ltype, int *level, VAR_unit_reader pressure_units)
{
    if (!ltype || !level) return 0;
    const Units units{pressure_units};
    // Blanks around the word are no part of it (" 850" pasted is 850).
    const std::string s = trim_blanks(str ? str : "");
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
    if (!done) {
        // Every other word names its own level, or none: VAR_NO_LEVEL,
        // which no record holds, so that a request with it finds nothing
        // (never the first record, nor the field of another level or level
        // type).  A word that names a level type but no level of it keeps
        // that type; any other keeps the caller's.
        int lt = *ltype, lv = *level;
        std::string rest;
        int form = 0;
        if (letter_form(s, &rest, &form)) {
            // The letter names the type: a level of it or its layer.
            const bool ok = decode_value(rest, units, &lt, &lv) && (lt == form || lt == form + 1);
            *ltype = lt == form || lt == form + 1 ? lt : form;
            *level = ok ? lv : VAR_NO_LEVEL;
        } else {
            const bool ok = decode_value(s, units, &lt, &lv);
            *ltype = lt;
            *level = ok ? lv : VAR_NO_LEVEL;
        }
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
        *l1 = static_cast<float>(ltype == 100 ? VAR_level_mb(level) : ltype == 109 ? VAR_level_lev(level) : level);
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
    if (coord == 109 && !two && l1 != std::trunc(l1) && !VAR_model_level(l1, level)) *level = VAR_NO_LEVEL;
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

int VAR_pressure_code(double mb, int *level)
{
    if (!level || !std::isfinite(mb) || mb < 0 || mb >= 2e9) return 0;
    // A whole number of mb, to the precision of a value stored in single
    // precision (850.00004 is 850).
    const double r = std::round(mb);
    if (std::fabs(mb - r) <= 1e-6 * mb) {
        *level = static_cast<int>(r);
        return 1;
    }
    // Else a whole number of Pa to that precision: 0.85 atm (86126.25 Pa)
    // and 5e-5 Pa are none.
    const double pa = mb * 100;
    int code = MISSING;
    if (std::fabs(pa - std::round(pa)) > 1e-6 * pa || !VAR_pressure_level(mb, &code) || code == MISSING) return 0;
    *level = code;
    return 1;
}

int VAR_model_level(double number, int *level)
{
    if (!level || !std::isfinite(number)) return 0;
    const double tolerance = 1e-6 * std::max(1.0, std::fabs(number));
    const double whole = std::round(number);
    if (std::fabs(number - whole) <= tolerance) {
        if (std::fabs(whole) >= -static_cast<double>(VAR_LEV_FRACTION)) return 0;
        *level = static_cast<int>(whole);
        return 1;
    }
    const double thousandths = std::round(number * 1000);
    if (number <= 0 || thousandths >= -static_cast<double>(VAR_LEV_FRACTION) ||
        std::fabs(number * 1000 - thousandths) > 1000 * tolerance)
        return 0;
    *level = VAR_LEV_FRACTION - static_cast<int>(thousandths);
    return 1;
}

double VAR_level_lev(int level)
{
    if (level < VAR_LEV_FRACTION && level > 2 * VAR_LEV_FRACTION) return (VAR_LEV_FRACTION - level) / 1000.0;
    return level;
}

double VAR_level_mb(int level)
{
    if (level == MISSING || level == VAR_NO_LEVEL || level == VAR_LEVEL_NONE) return MISSING;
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
    constexpr long long kFirst = 19300000, kKindStep = 20000;            // members 0 to 19
    constexpr int kOldMembers = 20;
    constexpr int kListedKinds = 5;                                      // kinds 0 to 5
    constexpr int kOldKinds = 35;                                        // last kind of the first formula
    constexpr long long kWide = 1600000000, kWideKindStep = 10000000;   // kinds 0 to 5, members 20 on
    constexpr long long kTypes = 1660000000, kTypeStep = 1000000;       // kinds 6 to 255
    constexpr long long kMemberStep = 1000;
    if (var < 0 || var > 999 || kind < 0 || kind > VAR_ENS_KIND_MAX || member < 0) return var;
    long long code = 0;
    if (member < kOldMembers && kind <= kOldKinds)
        code = var + kFirst + (kind - 1) * kKindStep + member * kMemberStep;
    else if (kind <= kListedKinds && member <= VAR_ENS_MEMBER_MAX)
        code = var + kWide + kind * kWideKindStep + member * kMemberStep;
    else if (kind > kListedKinds && member <= VAR_ENS_TYPE_MEMBER_MAX)
        code = var + kTypes + (kind - kListedKinds - 1) * kTypeStep + member * kMemberStep;
    else
        return var;
    return static_cast<int>(code);
}
