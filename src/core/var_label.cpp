// Variable labels and the lookup files they read: "variable.lup" (variable
// numbers of the GRIB edition 1 parameter tables, abbreviations and
// descriptions), "source.lup" (originating centres, WMO common code table
// C-1) and "mod_name.lup" (generating processes of a centre).
//
// Long labels ("6 hour acc 500 mb Temperature (K)") are for people; short
// keys ("12hr-6avg ", "sfc-500mb") are read back by the level and time
// decoders.  Fields of the files go into fixed records and are cut to their
// room there.
#include "core/var_tool.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/tools.h"
#include "core/var_intern.h"
#include "maps/plt_labl.h"

namespace {

// Longest line of "mod_name.lup" the reader takes; the rest is dropped.
constexpr int kModelLine = 80;
// Longest variable text of the label builders.
constexpr size_t kVarText = 49;
constexpr size_t kVarTextIndexed = 79;

// Copies `src` into `dst` cut to `max` characters.
void put(char *dst, const std::string &src, size_t max = std::string::npos)
{
    size_t n = std::min(src.size(), max);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

template <size_t N>
void put_field(char (&dst)[N], const std::string &src)
{
    put(dst, src, N - 1);
}

void trim_right(std::string &s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Reads one physical line of any length; false at the end of the file.
bool read_line(FILE *file, std::string &out)
{
    out.clear();
    int c;
    bool any = false;
    while ((c = std::getc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        out.push_back(static_cast<char>(c));
    }
    return any;
}

// A short printf-style text (level, time and number texts).
std::string printed(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string printed(const char *fmt, ...)
{
    char buf[96];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Opens a lookup file along "file_path"; the full name goes into `path`.
FILE *open_lookup(const char *name, char (&path)[FILE_NAME_LEN])
{
    if (!FILE_add_path(RES_get("file_path"), name, path)) return nullptr;
    return FILE_open(path, "r");
}

// One line of "variable.lup": numbers, abbreviation, description.  False
// for a line without at least two fields.
bool parse_desc(const std::string &line, VAR_desc &d)
{
    size_t pos = 0;
    auto word = [&]() {
        while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
        size_t start = pos;
        while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
        return line.substr(start, pos - start);
    };
    std::string nums = word(), abbr = word();
    if (nums.empty() || abbr.empty()) return false;
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
    std::string name = line.substr(pos);
    trim_right(name);

    for (int &v : d.ind) v = MISSING;
    const char *p = nums.c_str();
    for (int k = 0; k < 5; ++k) {
        char *end = nullptr;
        long v = std::strtol(p, &end, 10);
        if (end == p || v < -2147483647L || v > 2147483647L) break;
        d.ind[k] = static_cast<int>(v);
        if (*end != ',') break;
        p = end + 1;
    }
    put_field(d.abbr, abbr);
    put_field(d.name, name);
    return true;
}

// The loaded list, loading it on first use (NULL entries when it cannot be).
const std::vector<VAR_desc> &var_list()
{
    if (!var_state().list_loaded) VAR_read_varfile();
    return var_state().var_list;
}

const VAR_desc *find_number(int number)
{
    for (const VAR_desc &d : var_list())
        if (d.ind[0] == number) return &d;
    return nullptr;
}

// The variable text of VAR_str as a string.
std::string var_text(int variable, const char *units)
{
    int number = variable % 1000;
    std::string s;
    int edition = 0, a = 0, b = 0, c = 0;
    if (VAR_unknown_code(variable, &edition, &a, &b, &c)) {
        char buf[64];
        s = VAR_unknown_param(buf, edition, a, b, c);
    } else if (const VAR_desc *d = find_number(number)) {
        s = PLT_get_label_type() < 0 ? d->abbr : d->name;
    } else {
        s = printed("v%d", number);
        MESS_print(VAR_TRACE, "VAR_str: no var: %d\n", number);
    }
    if (units && *units) {
        s += " (";
        s += units;
        s += ')';
    }
    return s;
}

// ---- Level and time texts ----

struct LevelName {
    int ltype;
    const char *text;  // long text
    const char *key;   // short key
};

// Level types whose texts carry no number.
constexpr LevelName level_names[] = {
    {2, "Cloud base", "cld_bot"},
    {3, "Cloud top", "cld_top"},
    {4, "Frz level", "frz"},
    {5, "LCL", "lcl"},
    {6, "Max wind", "mwnd"},
    {7, "Tropopause", "trop"},
    {8, "Top", "top"},
    {102, "Sea level", "sl"},
    {200, "Whole atms", "whole"},
    {204, "Top frz level", "top_frz"},
    {206, "Grid cld bot lvl", "gscld_bot"},
    {207, "Grid cld top lvl", "gscld_top"},
    {209, "Bound lyr cld bot", "blcld_bot"},
    {210, "Bound lyr cld top", "blcld_top"},
    {211, "Bound lyr cld lyr", "blcld_lyr"},
    {212, "Low cld bot lvl", "lcld_bot"},
    {213, "Low cld top lvl", "lcld_top"},
    {214, "Low cld lyr", "lcld_lyr"},
    {215, "Cld ceiling", "cld_ceil"},
    {222, "Mid cld bot lvl", "mcld_bot"},
    {223, "Mid cld top lvl", "mcld_top"},
    {224, "Mid cld lyr", "mcld_lyr"},
    {232, "High cld bot lvl", "hcld_bot"},
    {233, "High cld top lvl", "hcld_top"},
    {234, "High cld lyr", "hcld_lyr"},
    {242, "Conv cld bot lvl", "conv_bot"},
    {243, "Conv cld top lvl", "conv_top"},
    {244, "Conv cld lyr", "conv_lyr"},
    {245, "Wet bulb zero lvl", "wbzero"},
    {246, "Max eq pot temp lvl", "maxepot"},
    {247, "Equilibrium lvl", "equilib"},
    {248, "Shal Conv cld bot lvl", "sccld_bot"},
    {249, "Shal Conv cld top lvl", "sccld_top"},
    {251, "Deep Conv cld bot lvl", "dccld_bot"},
    {252, "Deep Conv cld top lvl", "dccld_top"},
    {253, "Supercool liq wat bot", "sclw_bot"},
    {254, "Supercool liq wat top", "sclw_top"},
};

// The text of an isobaric level that is no whole millibar (minus its
// pressure in Pa): the pressure in mb with its decimals, "0.4 mb", "0.4mb".
std::string pressure_text(int level, bool key)
{
    std::string mb = printed("%.2f", VAR_level_mb(level));
    while (mb.back() == '0') mb.pop_back();
    if (mb.back() == '.') mb.pop_back();
    return mb + (key ? "mb" : " mb");
}

// A sigma or eta level (value * 10000) with as many decimals as it holds,
// two at least: 5000 is "0.50", 9950 "0.995" (never "0.99", the text of
// 9900, whose key would find that level).
std::string fraction_text(int level)
{
    std::string t = printed("%.4f", level / 10000.0);
    while (t.size() > 2 && t[t.size() - 3] != '.' && t.back() == '0') t.pop_back();
    return t;
}

// A model level number, with its fraction where it has one: "2", "1.5".
std::string lev_text(int level)
{
    if (VAR_level_lev(level) == level) return printed("%d", level);
    std::string t = printed("%.3f", VAR_level_lev(level));
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
    return t;
}

// Isobaric layer texts; `key` selects the short form.
std::string pressure_layer(int level, bool key)
{
    if (level <= 1000) {
        if (key) return "";
        if (level == 510) return "1000-500 mb";
        if (level == 508) return "850-500 mb";
        if (level == 599) return "SFC-500 mb";
        return "";
    }
    int bottom = (level % 1000) * 10, top = (level / 1000) * 10;
    const char *mb = key ? "mb" : " mb";
    if (bottom == 1900 || bottom == 2000) return printed("sfc-%d%s", top, mb);
    if (bottom == 1950 && !key) return printed("trop-%d%s", top, mb);
    if (bottom <= 2000) return printed("%d-%d%s", bottom, top, mb);
    return printed("sfc[%d]-%d%s", bottom - 2000, top, mb);
}

// The level text of a level pair, long or short.
std::string level_text(int ltype, int level, bool key)
{
    const int A = level % 1000, B = level / 1000;
    if (ltype <= 0 || ltype == 9 || ltype == 10) return "";
    for (const LevelName &n : level_names)
        if (n.ltype == ltype) return key ? n.key : n.text;
    switch (ltype) {
    case 1: {
        const char *word = key ? "sfc" : "Surface";
        if (level >= 1 && level <= 2000) return printed("%s[%d]", word, level);
        if (level > 2000) return printed("%s[%d]", word, level - 2000);
        return word;
    }
    case 100:
        // An isobaric field whose level is missing or holds no pressure
        // names none: never "-9999 mb" or another level's text.
        if (level == MISSING || level == VAR_NO_LEVEL || level == VAR_LEVEL_NONE)
            return key ? "p" : "Isobaric (no level)";
        if (level < 0) return pressure_text(level, key);
        return printed(key ? "%dmb" : "%d mb", level);
    case 101: return pressure_layer(level, key);
    case 103: return printed(key ? "%dm" : "%d m", level);
    case 104:
        if (key) return printed("%d-%dm", A * 100, B * 100);
        if (A == 995) return printed("trop+%d m", B * 100);
        return printed("%d-%d m", A * 100, B * 100);
    case 105: return printed(key ? "%dm_ag" : "%d m AG", level);
    case 106: return printed(key ? "%d-%dm_ag" : "%d-%d m AG", A * 100, B * 100);
    case 107: return fraction_text(level) + (key ? "sig" : " sigma");
    case 108: return printed(key ? "%3.2f-%3.2fsig" : "%3.2f-%3.2f sigma", A / 100.0, B / 100.0);
    case 109: return lev_text(level) + (key ? "lev" : " lev");
    case 111: return printed(key ? "%dcm_bg" : "%d cm BG", level);
    case 112: return printed(key ? "%d-%dcm_bg" : "%d-%d cm BG", A, B);
    case 113: return printed(key ? "%dK" : "%d K", level);
    case 114: return printed(key ? "%3.0f-%3.0fK" : "%3.0f-%3.0f K", static_cast<double>(A), static_cast<double>(B));
    case 115: return printed(key ? "%dmb_ag" : "%d mb AG", level);
    case 116: return printed(key ? "%d-%dmb_ag" : "%d-%d mb AG", A, B);
    case 117: return printed(key ? "%d*10^-6Km2/kgs" : "%d*10^-6 Km2/kgs", level);
    case 119: return fraction_text(level) + (key ? "eta" : " Eta");
    case 120: return printed(key ? "%3.2f-%3.2feta" : "%3.2f-%3.2f Eta", A / 100.0, B / 100.0);
    // An ordered sequence of fields of one kind (GRIB edition 2 surface
    // 241 of NCEP, such as the partitions of wave spectra): the member.
    case 241: return printed(key ? "seq%d" : "Sequence %d", level);
    default: break;
    }
    MESS_print(192, "VAR_make_datatype: no ltype: %d\n", ltype);
    return "";
}

// The parts of a time code: operation, start and end hour, period length.
struct TimeCode {
    int op, start, end, length;
};

TimeCode split_time(int time)
{
    TimeCode t;
    t.op = time / 1000000;
    t.end = time % 1000;
    t.start = (time % 1000000) / 1000;
    t.length = t.op < 10 ? std::abs(t.end - t.start) : t.end;
    return t;
}

// The word of a statistical operation, with its blank; empty for others.
const char *op_word(int op)
{
    switch (op) {
    case 2: return "rng ";
    case 3: return "avg ";
    case 4: return "acc ";
    case 5: return "dif ";
    case 6: return "max ";
    case 7: return "min ";
    case 13: return "iavg ";
    case 18: return "var ";
    case 23: return "uavg ";
    default: return "";
    }
}

std::string datalevel(int time, int ltype, int level)
{
    std::string s;
    TimeCode t = split_time(time);
    if (t.op > 1) {
        const char *unit = t.end >= 900 ? "%d month " : t.end >= 800 ? "%d day " : "%d hour ";
        char buf[32];
        std::snprintf(buf, sizeof buf, unit, t.length);
        s = buf;
        s += op_word(t.op);
    }
    return s + level_text(ltype, level, false);
}

bool shows_level(int label_type) { return label_type >= -1 && label_type <= 1; }

// Level and time text and a blank when the label type shows it.
std::string label_head(int time, int ltype, int level)
{
    if (!shows_level(PLT_get_label_type())) return "";
    std::string s = datalevel(time, ltype, level);
    if (!s.empty()) s += ' ';
    return s;
}

std::string cut(std::string s, size_t max)
{
    if (s.size() > max) s.resize(max);
    return s;
}

std::string data_label(const VAR_data &d, size_t max, bool form)
{
    std::string s = label_head(d.time, d.ltype, d.level) + cut(var_text(d.var[0], d.units), max);
    if (form && d.format[0] && PLT_get_label_type() > 0) {
        s += " - ";
        s += d.format;
    }
    return s;
}

}  // namespace

// ---- Lookup files ----

int VAR_read_varfile()
{
    VAR_state &st = var_state();
    st.var_list.clear();
    st.list_loaded = false;
    char path[FILE_NAME_LEN] = "";
    FILE_ptr file(open_lookup("variable.lup", path));
    if (!file) {
        MESS_print(64, "VAR_read_varfile: Unable to open file: %s\n", path);
        return 0;
    }
    try {
        std::string line;
        while (static_cast<int>(st.var_list.size()) < VAR_LIST_MAX && read_line(file.get(), line)) {
            VAR_desc d{};
            if (parse_desc(line, d)) st.var_list.push_back(d);
        }
    } catch (const std::bad_alloc &) {
        st.var_list.clear();
        return -1;
    }
    st.list_loaded = true;
    return 1;
}

int VAR_search_var_num(const char *str)
{
    if (!str) return 0;
    for (const VAR_desc &d : var_list())
        if (stricmp(d.abbr, str) == 0) return d.ind[0];
    return 0;
}

char *VAR_str(char *str, int variable, const char *units)
{
    if (!str) return str;
    std::string s = var_text(variable, units);
    put(str, s);
    return str;
}

char *VAR_unknown_param(char *str, int edition, int a, int b, int c)
{
    if (!str) return str;
    const bool abbr = PLT_get_label_type() < 0;
    const char *fmt = edition == 1 ? (abbr ? "unknown1_%d_%d_%d" : "Unknown GRIB1 param %d-%d-%d")
                                   : (abbr ? "unknown_%d_%d_%d" : "Unknown param %d-%d-%d");
    // Three numbers of at most 11 characters each: 48 characters hold it.
    std::snprintf(str, 48, fmt, a, b, c);
    return str;
}

int VAR_unknown_code(int variable, int *edition, int *a, int *b, int *c)
{
    // Ensemble numbers carry a parameter of the list in their last digits.
    constexpr int kEnsFirst = 19000000, kEnsLast = 19999999;
    constexpr int kPartMax = 255;
    int ed = 0, rest = 0;
    if (variable >= VAR_GRIB1_UNKNOWN && variable <= VAR_GRIB1_UNKNOWN + 255255255) {
        ed = 1;
        rest = variable - VAR_GRIB1_UNKNOWN;
    } else if (variable >= VAR_GRIB2_UNKNOWN && variable <= VAR_GRIB2_UNKNOWN + 255255255) {
        ed = 2;
        rest = variable - VAR_GRIB2_UNKNOWN;
    } else if (variable >= 1000 && variable <= 255255255 && (variable < kEnsFirst || variable > kEnsLast)) {
        ed = 2;
        rest = variable;
    } else {
        return 0;
    }
    const int x = rest / 1000000, y = rest / 1000 % 1000, z = rest % 1000;
    if (y > kPartMax || z > kPartMax) return 0;
    if (edition) *edition = ed;
    if (a) *a = x;
    if (b) *b = y;
    if (c) *c = z;
    return 1;
}

int VAR_has_row(int variable)
{
    if (!var_state().list_loaded && VAR_read_varfile() != 1) return -1;
    return find_number(variable) ? 1 : 0;
}

char *VAR_abbr(char *str, int variable)
{
    if (!str) return str;
    str[0] = '\0';
    for (const VAR_desc &d : var_list())
        if (d.ind[0] == variable) {
            put(str, d.abbr);
            return str;
        }
    MESS_print(VAR_TRACE, "VAR_abbr: no var: %d\n", variable);
    return str;
}

char *VAR_source(char *str, int source)
{
    char path[FILE_NAME_LEN] = "";
    FILE_ptr file(open_lookup("source.lup", path));
    if (!file) {
        MESS_print(64, "VAR_source: Unable to open file: %s\n", path);
        return nullptr;
    }
    if (!str) return str;
    str[0] = '\0';
    std::string line;
    while (read_line(file.get(), line)) {
        const char *p = line.c_str();
        char *end = nullptr;
        long num = std::strtol(p, &end, 10);
        if (end == p || !is_blank(*end)) continue;
        while (is_blank(*end)) ++end;
        std::string name = end;
        trim_right(name);
        if (name.empty() || num != source) continue;
        put(str, name, VAR_SOURCE_NAME_MAX);
        break;
    }
    return str;
}

char *VAR_model(char *str, int rmod)
{
    VAR_state &st = var_state();
    const int source = rmod > 1000 ? rmod / 1000 : -1;
    const int model = rmod > 1000 ? rmod % 1000 : rmod;
    if (!st.mfile) {
        char path[FILE_NAME_LEN] = "";
        st.mfile = open_lookup("mod_name.lup", path);
        if (!st.mfile) {
            MESS_print(64, "VAR_model: Unable to open file: %s\n", path);
            return nullptr;
        }
        st.model_cache = VAR_model_cache{};
    }
    if (!str) return str;
    VAR_model_cache &cache = st.model_cache;
    if (model == cache.model && (cache.source == -1 || cache.source == source)) {
        put(str, cache.name);
        return str;
    }
    str[0] = '\0';
    std::rewind(st.mfile);
    char line[kModelLine + 1];
    int n;
    while ((n = fgetnline(st.mfile, line, kModelLine)) != EOF) {
        // A longer line than the format allows: the rest is no line of its own.
        if (n == kModelLine) fskipline(st.mfile);
        if (n == 0) break;
        if (line[0] == '#') continue;
        int src = -1, mod = 0;
        char name[kModelLine + 1] = "";
        int fields = std::sscanf(line, "%d:%d %80[^\n]", &src, &mod, name);
        if (fields == 1) {
            src = -1;
            if (std::sscanf(line, "%d %80[^\n]", &mod, name) < 2) continue;
        } else if (fields != 3) {
            continue;
        }
        if (mod != model || (src != -1 && src != source)) continue;
        std::string text = name;
        trim_right(text);
        cache.model = mod;
        cache.source = src;
        put_field(cache.name, text);
        put(str, cache.name);
        break;
    }
    return str;
}

// ---- Labels ----

int VAR_make_datalevel(int time, int ltype, int level, char *str)
{
    if (str) put(str, datalevel(time, ltype, level));
    return 0;
}

int VAR_make_datatype(int time, int ltype, int level, int variable, const char *units, char *str)
{
    if (str) put(str, label_head(time, ltype, level) + cut(var_text(variable, units), kVarText));
    return 0;
}

int VAR_make_var_datatype(int ind, char *str)
{
    if (!str) return 0;
    const VAR_data *d = VAR_get_var(ind);
    put(str, d ? data_label(*d, kVarTextIndexed, false) : "");
    return 0;
}

int VAR_make_var_form_datatype(int ind, char *str)
{
    if (!str) return 0;
    const VAR_data *d = VAR_get_var(ind);
    put(str, d ? data_label(*d, kVarTextIndexed, true) : "");
    return 0;
}

int VAR_make_vardata_form_datatype(const VAR_data *var, char *str)
{
    if (!str) return 0;
    put(str, var ? data_label(*var, kVarText, true) : "");
    return 0;
}

int VAR_make_devtype(int time, int ltype, int level, const char *variable, const char *units, char *str)
{
    if (!str) return 0;
    std::string s = label_head(time, ltype, level);
    s += variable ? variable : "";
    s += " (";
    s += units ? units : "";
    s += ')';
    put(str, s);
    return 0;
}

char *VAR_time(char *str, int time)
{
    if (!str) return str;
    TimeCode t = split_time(time);
    std::string s;
    if (t.op < 2)
        s = t.end == 0 ? "init" : printed("%dhr", t.end);
    else
        s = printed("%dhr-%d", t.end, t.length) + op_word(t.op);
    put(str, s);
    return str;
}

char *VAR_level(char *str, int ltype, int level)
{
    if (str) put(str, level_text(ltype, level, true));
    return str;
}
