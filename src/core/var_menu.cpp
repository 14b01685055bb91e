// The variable definition file and the variable menu.
//
// A line of the file names a derived variable: abbreviation, description
// ('_' for a blank), a condition saying when the menu offers it, and its
// definition in the variable language (continued over lines ending in
// '\').  The definitions serve as macros (VAR_lookup); the menu lists the
// variables whose condition holds for the current model, level and
// forecast-time texts.
#include "core/var_tool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/files.h"
#include "core/flag.h"
#include "core/menu.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/var_intern.h"

namespace {

// Longest description the printed list shows.
constexpr size_t kListDescMax = 79;

void put(char *dst, const std::string &src, size_t max)
{
    size_t n = std::min(src.size(), max);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// One class of a pattern, the text between '[' and ']': single characters
// and ranges x-y.
bool in_class(std::string_view cls, char c)
{
    for (size_t i = 0; i < cls.size();) {
        if (i + 2 < cls.size() && cls[i + 1] == '-') {
            if (c >= cls[i] && c <= cls[i + 2]) return true;
            i += 3;
        } else {
            if (c == cls[i]) return true;
            ++i;
        }
    }
    return false;
}

// Matches one alternative of a pattern against the whole of `text`.  '*'
// takes text up to the first character equal to the next pattern
// character and never gives any of it back.
bool match_alternative(std::string_view pat, std::string_view text)
{
    size_t t = 0;
    for (size_t p = 0; p < pat.size(); ++p) {
        char c = pat[p];
        if (c == '~') continue;
        if (c == '*') {
            size_t q = p + 1;
            while (q < pat.size() && pat[q] == '~') ++q;
            if (q >= pat.size()) {
                t = text.size();
            } else {
                while (t < text.size() && text[t] != pat[q]) ++t;
            }
            continue;
        }
        if (t >= text.size()) return false;
        if (c == '?' || c == '.') {
            ++t;
        } else if (c == '[') {
            // A class without its ']' (a typing error in a definition file)
            // fails the alternative rather than running past the pattern.
            size_t close = pat.find(']', p + 1);
            if (close == std::string_view::npos) return false;
            if (!in_class(pat.substr(p + 1, close - p - 1), text[t])) return false;
            ++t;
            p = close;
        } else {
            if (c != text[t]) return false;
            ++t;
        }
    }
    return t == text.size();
}

// One "mo=", "ft=" or (with `level_terms`) "le=" term of a condition.
bool term_holds(std::string_view term, bool level_terms)
{
    static constexpr struct {
        const char *prefix;
        char *(*text)();
    } terms[] = {{"mo=", VAR_get_model_str}, {"ft=", VAR_get_time_str}, {"le=", VAR_get_level_str}};
    const size_t known = level_terms ? 3 : 2;
    for (size_t i = 0; i < known; ++i)
        if (term.size() >= 3 && strnicmp(std::string(term.substr(0, 3)).c_str(), terms[i].prefix, 3) == 0)
            return VAR_menu_display(std::string(term.substr(3)).c_str(), terms[i].text()) == 1;
    return false;
}

// A condition: '1' always, '0' never, else ','-separated alternatives of
// '&'-joined terms.
bool condition_holds(std::string_view cond, bool level_terms = true)
{
    if (cond.empty() || cond[0] == '0') return false;
    if (cond[0] == '1') return true;
    size_t start = 0;
    while (start <= cond.size()) {
        size_t comma = cond.find(',', start);
        std::string_view alt = cond.substr(start, comma == std::string_view::npos ? cond.npos : comma - start);
        bool all = true;
        size_t ts = 0;
        while (all && ts <= alt.size()) {
            size_t amp = alt.find('&', ts);
            all = term_holds(alt.substr(ts, amp == std::string_view::npos ? alt.npos : amp - ts), level_terms);
            if (amp == std::string_view::npos) break;
            ts = amp + 1;
        }
        if (all) return true;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return false;
}

// A menu description: '_' as a blank, trailing blanks removed.
void clean_description(char *desc)
{
    for (char *p = desc; *p; ++p)
        if (*p == '_') *p = ' ';
    size_t n = std::strlen(desc);
    while (n > 0 && desc[n - 1] == ' ') desc[--n] = '\0';
}

void end_menu_at(VAR_state &st, int row)
{
    MENU_item &m = st.var_menu[row];
    m = MENU_item{};
}

}  // namespace

int VAR_open_file(const char *file)
{
    VAR_state &st = var_state();
    if (st.ifile) {
        FILE_close(st.ifile);
        st.ifile = nullptr;
    }
    std::string name;
    if (file && *file) {
        name = file;
    } else {
        char prog[RES_PROGNAME_LEN];
        name = std::string(RES_get_progname(prog, sizeof prog)) + ".var";
    }
    char path[FILE_NAME_LEN] = "";
    // Every reader rewinds the file, so standard streams and commands,
    // which cannot be read twice, are no definition files.
    if (FILE_add_path(RES_get("file_path"), name.c_str(), path) && !FILE_is_stdio(path) && path[0] != '|')
        st.ifile = FILE_open(path, "r");
    if (st.ifile) return 1;
    MESS_print(64, "VAR_open_file: Unable to open var file: %s\n", path[0] ? path : name.c_str());
    return 0;
}

int VAR_read_menu()
{
    VAR_state &st = var_state();
    if (!st.menu_started) {
        for (int row = 1; row < VAR_MENU_ROWS; ++row) end_menu_at(st, row);
        st.menu_started = true;
    }
    if (!st.ifile) return 0;
    std::rewind(st.ifile);
    int row = 1;
    VAR_def_line line;
    while (row < VAR_MENU_ROWS - 1 && var_read_def_line(st.ifile, line)) {
        if (!condition_holds(line.cond.substr(0, VAR_COND_MAX))) continue;
        VAR_menu_text &t = st.menu_text[row];
        put(t.abbr, line.abbr, VAR_MENU_ABBR_MAX);
        put(t.desc, line.desc, VAR_MENU_DESC_MAX);
        clean_description(t.desc);
        MENU_item &m = st.var_menu[row];
        m = MENU_item{};
        m.name = t.desc;
        m.abbr = t.abbr;
        m.index = 1;
        m.disp[0] = 1;
        ++row;
    }
    end_menu_at(st, row);
    return 1;
}

int VAR_menu(const char *title, const char *prompt, char *string, int flag)
{
    VAR_state &st = var_state();
    VAR_init();
    if (!string) return 0;
    if (FLAG_batch()) {
        const MENU_item &first = st.var_menu[1];
        std::strcpy(string, first.name && first.abbr ? first.abbr : "def");
        return 1;
    }
    for (;;) {
        int choice = MENU_process(title, st.var_menu, 0, prompt, string, flag);
        if (stricmp(string, "list") != 0) return choice;
        VAR_print_file();
    }
}

int VAR_menu_condition(const char *cond, int level_terms)
{
    return cond && condition_holds(cond, level_terms != 0) ? 1 : 0;
}

int VAR_menu_display(const char *fstr, const char *ustr)
{
    if (!fstr || !*fstr || !ustr || !*ustr) return 0;
    std::string_view pat(fstr), text(ustr);
    size_t start = 0;
    for (;;) {
        size_t bar = pat.find('|', start);
        std::string_view alt = pat.substr(start, bar == std::string_view::npos ? pat.npos : bar - start);
        bool negated = !alt.empty() && alt[0] == '~';
        bool matched = match_alternative(negated ? alt.substr(1) : alt, text);
        if (matched != negated) return 1;
        if (bar == std::string_view::npos) return 0;
        start = bar + 1;
    }
}

int VAR_print_file()
{
    FILE *file = var_state().ifile;
    if (!file) return -1;
    std::rewind(file);
    MESS_print(15, " Abbr    Description\n");
    VAR_def_line line;
    while (var_read_def_line(file, line)) {
        if (line.abbr.empty()) continue;
        MESS_print(15, "%-8s %-50s\n", line.abbr.c_str(), line.desc.substr(0, kListDescMax).c_str());
    }
    return -1;
}

int VAR_search_name_file(const char *str, char *name)
{
    FILE *file = var_state().ifile;
    if (!file) return 0;
    std::rewind(file);
    VAR_def_line line;
    while (var_read_def_line(file, line)) {
        if (name) put(name, line.desc, VAR_MENU_DESC_MAX);
        if (str && stricmp(line.abbr.c_str(), str) == 0) return 1;
    }
    return 0;
}
