// The variable specification language: parses a request such as
// "12:500mb:thetae(t,rh)[K:cf],wnd<u,v>,map" into the variable table,
// expanding macros of the definition file and letting the contents of a
// function, group, vector or macro inherit the time, level and plot type of
// their head.
#include "core/var_tool.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/var_intern.h"
#include "maps/plt_labl.h"
#include "zevgrd.h"

namespace {

constexpr size_t kItemMax = 49;       // one item or head
constexpr size_t kContentsMax = 499;  // the contents of one pair of brackets
constexpr size_t kFormatMax = 100;    // VAR_data::format

std::string cut(std::string s, size_t max)
{
    if (s.size() > max) s.resize(max);
    return s;
}

// A character is special unless a backslash precedes it.
bool special_at(const std::string &s, size_t i) { return i == 0 || s[i - 1] != '\\'; }

// The bracket closing the one at `open`; npos when it is missing.  Only
// ']' is counted for '['.
size_t match_bracket(const std::string &s, size_t open, char oc, char cc)
{
    // Nested pairs are counted, so in "f(a(b),c)" the search from index 1 passes the ')' at 5 and
    // returns 8. An opening '[' is not counted, so the first unescaped ']' ends a parameter
    // bracket.
    int count = 1;
    for (size_t j = open + 1; j < s.size(); ++j) {
        if (!special_at(s, j)) continue;
        if (s[j] == oc && oc != '[')
            ++count;
        else if (s[j] == cc && --count == 0)
            return j;
    }
    return std::string::npos;
}

std::string unescape(const std::string &s)
{
    std::string t = s;
    strip_escape(t.data());
    // strip_escape shortens the text in place, so the string's own length has to be brought back
    // to the new terminator.
    t.resize(std::strlen(t.c_str()));
    return t;
}

// Split fields of a ':'-separated text, released on scope exit.
struct Fields : ParsedList {
    explicit Fields(const std::string &text) : ParsedList(text.c_str(), ':') {}
    // Fields from k on joined again with ':', cut to the format length.
    std::string join(int k) const
    {
        std::string s;
        for (int i = k; i < argc; ++i) {
            if (i > k) s += ':';
            s += argv[i];
        }
        return cut(s, kFormatMax);
    }
};

// Callers test this before they write to st.var[st.varnum], because varnum is one past the last
// valid index once the table is full.
bool table_full(const char *what)
{
    if (var_state().varnum < VAR_MAX_VARS) return false;
    MESS_print(VAR_TRACE, "VAR_process: variable table full, %s dropped\n", what);
    return true;
}

// Decodes a list item into the next entry.  The index of its (first) entry,
// or -1 when it made none.
int add_item(const std::string &item)
{
    // VAR_process_var fills the slot at st.varnum without advancing it, except that a macro goes
    // through VAR_process, which adds entries itself. The slot at varnum is therefore counted only
    // if it has a name, and the saved `ind` gives the first entry in both cases.
    VAR_state &st = var_state();
    MESS_print(VAR_TRACE, "Variable %s\n", item.c_str());
    if (table_full(item.c_str())) return -1;
    int ind = st.varnum;
    VAR_process_var(item.c_str(), 1);
    if (st.varnum < VAR_MAX_VARS && st.var[st.varnum].name[0]) ++st.varnum;
    return st.varnum > ind ? ind : -1;
}

// Applies the contents of a parameter bracket to entry `target`: units
// (not for a structure keyword), a plot type keyword, then the format.
void apply_params(int target, const std::string &params)
{
    VAR_data &d = var_state().var[target];
    Fields f(params);
    int k = 0;
    // The fields are positional and `k` moves past each one used. In "K:cf:..." K goes to the
    // units; cf is taken as a type if VAR_dec_type knows it, otherwise it begins the format.
    if (d.flag != VAR_KIND_STRUCT && k < f.argc) VAR_dec_units(f.argv[k++], &d);
    if (k < f.argc) {
        int type = VAR_dec_type(f.argv[k]);
        if (type >= 0) {
            // A plot type flag other than MISSING or 99 takes precedence over the keyword. The
            // keyword is still consumed, so that it does not end up in the format.
            int f11 = FLAG_get(FLAG_PLOT_TYPE);
            if (f11 == MISSING || f11 == 99) d.type = type;
            ++k;
        }
    }
    if (k < f.argc) std::snprintf(d.format, sizeof d.format, "%s", f.join(k).c_str());
}

struct BracketKind {
    char open, close;
    int kind;               // entry kind of the head
    const char *unmatched;  // trace of a missing close, NULL for none
};

// '[' has no row here because VAR_process deals with it before it calls bracket_of.
constexpr BracketKind brackets[] = {
    {'(', ')', VAR_KIND_FUNC, "Unmatched ()\n"},
    {'{', '}', VAR_KIND_COMP, nullptr},
    {'<', '>', VAR_KIND_VECT, "Unmatched <>\n"},
};

const BracketKind *bracket_of(char c)
{
    for (const auto &b : brackets)
        if (b.open == c) return &b;
    return nullptr;
}

// Reads one physical line without its newline; false at the end of file.
bool read_physical(FILE *file, std::string &out)
{
    // A last line without a newline still counts as read; false means that not one character was
    // left. A carriage return stays in `out` for the caller to remove.
    out.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        out.push_back(static_cast<char>(c));
    }
    return any;
}

void remove_blanks(std::string &s)
{
    std::erase_if(s, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

// Reads from the current position, so a caller that wants the whole file rewinds first. A blank
// line returns true with empty fields, which callers have to expect.
bool var_read_def_line(FILE *file, VAR_def_line &line)
{
    std::string text;
    if (!file || !read_physical(file, text)) return false;
    size_t pos = 0;
    auto word = [&]() {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        size_t start = pos;
        while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
        return text.substr(start, pos - start);
    };
    line.abbr = word();
    line.desc = word();
    line.cond = word();
    line.def = text.substr(pos);
    // Blanks go before the test for '\', so a continuation mark followed by spaces or a carriage
    // return is still recognised.
    remove_blanks(line.def);
    std::string more;
    while (!line.def.empty() && line.def.back() == '\\') {
        line.def.pop_back();
        // A '\' on the last line of the file ends the definition with what has been collected so
        // far.
        if (!read_physical(file, more)) break;
        remove_blanks(more);
        line.def += more;
        // A definition longer than the limit is cut anyway; stop growing it.
        if (line.def.size() > VAR_DEF_MAX + 1) line.def.resize(VAR_DEF_MAX + 1);
    }
    if (line.def.size() > VAR_DEF_MAX) line.def.resize(VAR_DEF_MAX);
    return true;
}

// The match is exact, including case, and the first matching line wins. `str` must have room for
// VAR_DEF_MAX + 1 characters. The rewind moves the shared definition file, so a call in the middle
// of another scan of that file would lose its place.
int VAR_lookup(const char *name, char *str)
{
    FILE *file = var_state().ifile;
    if (!name || !*name || !file || !str) return 0;
    std::rewind(file);
    VAR_def_line line;
    while (var_read_def_line(file, line)) {
        if (line.abbr == name) {
            std::snprintf(str, VAR_DEF_MAX + 1, "%s", line.def.c_str());
            MESS_print(VAR_TRACE, "VAR_lookup: %s\n", str);
            return 1;
        }
    }
    MESS_print(VAR_TRACE, "VAR_lookup: not found\n");
    return 0;
}

int VAR_param_decode()
{
    const char *param = RES_get("plot_param");
    if (!param || !*param) return 0;
    int argc = 0;
    char **argv = nullptr;
    if (parse_string(param, ',', &argc, &argv) != 0) return 0;
    static constexpr struct {
        const char *word;
        int type;
    } label_types[] = {{"labmin", -2}, {"labsimp", -1}, {"labnorm", 0}, {"labcomp", 1}};
    // Four characters are compared, which is enough to tell labm, labs, labn and labc apart;
    // whatever follows them in the word is ignored.
    for (int i = 0; i < argc; ++i)
        for (const auto &l : label_types)
            if (strnicmp(argv[i], l.word, 4) == 0) PLT_set_label_type(l.type);
    free_parsed_array(argc, argv);
    return 0;
}

// Decodes one item into the slot at st.varnum and leaves counting it to the caller. The return
// value is 0 in every case, so callers look at the slot's name to see whether an entry was made.
// `flag` is 1 for a list item, which may be a macro, and 0 for the head of a bracket, which is not
// looked up.
int VAR_process_var(const char *str, int flag)
{
    VAR_state &st = var_state();
    MESS_print(VAR_TRACE, "VAR_process_var:%d:%d:%s:\n", st.plevel, st.varnum, str ? str : "");
    if (!str || table_full(str)) return 0;
    std::string item = unescape(cut(str, kItemMax));
    if (item.empty()) return 0;
    Fields f(item);
    if (f.argc < 1) return 0;

    VAR_data &d = st.var[st.varnum];
    static constexpr struct {
        const char *word;
        int type;
    } structure[] = {{"map", 6}, {"plot", 30}, {"frame", 7}, {"panel", 8}};
    // A structure keyword skips the time, level, macro and units steps, so its second field is
    // already tried as a plot type.
    bool keyword = false;
    for (const auto &s : structure)
        if (stricmp(f.argv[0], s.word) == 0) {
            std::snprintf(d.name, sizeof d.name, "%s", s.word);
            d.type = s.type;
            d.flag = VAR_KIND_STRUCT;
            keyword = true;
        }

    int k = 1;
    if (!keyword) {
        const char *name = f.argv[0];
        int time = 0;
        // Three fields alone do not show a leading time and level: "12:500mb:t" has them, while
        // "t:K:cf" is name, units and type. The time decoder decides; if it returns 0, the first
        // field is the name.
        int tstat = f.argc > 2 ? VAR_dec_time(f.argv[0], &time) : 0;
        if (tstat != 0) {
            d.tstat = tstat;
            d.time = time;
            d.lstat = VAR_dec_level(f.argv[1], &d.ltype, &d.level);
            name = f.argv[2];
            k = 3;
        } else {
            // A time or level already present in the slot is kept; the decoders are asked for a
            // default just where it is MISSING.
            if (d.time == MISSING) d.tstat = VAR_dec_time("", &d.time);
            if (d.ltype == MISSING) d.lstat = VAR_dec_level("", &d.ltype, &d.level);
        }

        // A leading '+' bypasses the definition file: "+t" is decoded as the variable t even if a
        // macro t exists.
        bool plus = name[0] == '+';
        if (plus) ++name;
        bool expanded = false;
        // The name is stored before expansion, and the first item of the definition lands in the
        // same slot. A macro t defined as "t" thus finds its own name there and is decoded as a
        // variable instead of expanding again.
        if (!plus && flag == 1 && std::strcmp(d.name, name) != 0) {
            std::snprintf(d.name, sizeof d.name, "%s", name);
            int type = VAR_dec_type(name);
            if (type >= 0) d.type = type;
            std::string def(VAR_DEF_MAX + 1, '\0');
            // Stops cycles that the name test misses, such as a defined as b and b as a, where the
            // stored name changes at each step.
            if (st.macro_depth >= VAR_MAX_MACRO) {
                MESS_print(VAR_TRACE, "VAR_process_var: macros nested too deeply, %s taken as a variable\n", name);
            } else if (VAR_lookup(name, def.data())) {
                def.resize(std::strlen(def.c_str()));
                // The expansion runs between push and pop so that its items inherit from this
                // entry and later items do not.
                VAR_base_push();
                ++st.macro_depth;
                VAR_process(def.c_str());
                --st.macro_depth;
                var_base_pop();
                expanded = true;
            }
        }
        if (!expanded) {
            // Tens hold the function depth and units the group or vector depth: an item inside one
            // function and one vector gets 11.
            d.flag = st.plevel * 10 + st.vlevel;
            VAR_dec_var(name, &d);
        }
        // After an expansion `d` is still the slot that was free on entry, so trailing units, type
        // and format go to the first entry of the macro.
        if (k < f.argc) VAR_dec_units(f.argv[k++], &d);
    }
    if (k < f.argc) {
        int type = VAR_dec_type(f.argv[k]);
        if (type >= 0) {
            d.type = type;
            ++k;
        }
    }
    if (k < f.argc) std::snprintf(d.format, sizeof d.format, "%s", f.join(k).c_str());
    return 0;
}

// Scans once from left to right and calls itself for bracket contents. With plain names,
// "a(b,c)[K],d" makes a entry 0 and b and c entries 1 and 2, applies K to entry 0, then adds d. A
// second entry for a vector function, or a macro, shifts these numbers.
int VAR_process(const char *str)
{
    VAR_state &st = var_state();
    std::string s = str ? str : "";
    MESS_print(VAR_TRACE, "VAR_process: %d|%d|%s|\n", st.varnum, st.plevel, s.c_str());
    size_t start = 0;
    int target = -1;  // entry the last head or parameter bracket applied to
    for (size_t i = 0; i <= s.size(); ++i) {
        // The end of the text acts as a final comma, so the last item needs no separate step.
        // Empty items, such as the gap between ']' and ',', are skipped.
        if (i == s.size() || (s[i] == ',' && special_at(s, i))) {
            std::string item = s.substr(start, i - start);
            if (!item.empty()) add_item(item);
            start = i + 1;
            continue;
        }
        if (!special_at(s, i)) continue;
        char c = s[i];

        if (c == '[') {
            std::string item = s.substr(start, i - start);
            // Text directly before '[' becomes an entry now and is the target. After a closing
            // ')', '}' or '>' there is no such text, and the target stays the head of that
            // bracket.
            if (!item.empty()) target = add_item(item);
            size_t close = match_bracket(s, i, '[', ']');
            if (close == std::string::npos) {
                MESS_print(VAR_TRACE, "Unmatched []\n");
                return 0;
            }
            std::string params = unescape(cut(s.substr(i + 1, close - i - 1), kContentsMax));
            MESS_print(VAR_TRACE, "Parameter [ %s ]\n", params.c_str());
            // Inside a function's contents the bracket is parsed and stepped over, but has no
            // effect.
            if (st.plevel == 0 && target >= 0) apply_params(target, params);
            i = close;
            start = close + 1;
            continue;
        }

        const BracketKind *bk = bracket_of(c);
        if (!bk) continue;
        std::string head = cut(s.substr(start, i - start), kItemMax);
        size_t close = match_bracket(s, i, bk->open, bk->close);
        int ind = -1;
        if (!head.empty()) {
            if (table_full(head.c_str())) return 0;
            ind = st.varnum;
            // The head is decoded without macro expansion and without advancing st.varnum, so
            // `ind` still refers to it below.
            VAR_process_var(head.c_str(), 0);
            if (!st.var[ind].name[0]) ind = -1;
        }
        if (ind < 0) {
            // No head to hang the contents on: they count as items of this level.
            MESS_print(VAR_TRACE, "VAR_process: %c without a name\n", c);
            if (close == std::string::npos) return 0;
            // The depth counters are left alone, so "(a,b)" gives the same entries as "a,b".
            VAR_process(cut(s.substr(i + 1, close - i - 1), kContentsMax).c_str());
            i = close;
            start = close + 1;
            continue;
        }

        VAR_data &h = st.var[ind];
        // Replaces the flag VAR_process_var gave the head: the units digit now holds the bracket
        // kind instead of the vector depth.
        h.flag = st.plevel * 10 + bk->kind;
        // Done while st.varnum still indexes the head, as in the macro case; keep it before the
        // increment.
        VAR_base_push();
        ++st.varnum;
        // Such a function takes two adjacent entries, the second a copy that differs in its flag.
        // The table is tested again because the head has just used a slot.
        if (c == '(' && GRD_is_vect_func(h.name) && !table_full(h.name)) {
            st.var[st.varnum] = h;
            st.var[st.varnum].flag = st.plevel * 10 + VAR_KIND_FUNC_VECT;
            MESS_print(VAR_TRACE, "VECT FUNC: %s\n", h.name);
            ++st.varnum;
        }
        if (close == std::string::npos) {
            if (bk->unmatched) MESS_print(VAR_TRACE, "%s", bk->unmatched);
            // The head stays in the table and the rest of the text is dropped, but the push must
            // still be undone or the base records would be left one level too deep.
            var_base_pop();
            return 0;
        }
        std::string contents = cut(s.substr(i + 1, close - i - 1), kContentsMax);
        if (c == '(')
            MESS_print(VAR_TRACE, "Function %s ( %s )\n", h.name, contents.c_str());
        else if (c == '{')
            MESS_print(VAR_TRACE, "Group %s { %s }\n", h.name, contents.c_str());
        else
            MESS_print(VAR_TRACE, "Vector %s < %s >\n", h.name, contents.c_str());
        // '(' deepens plevel, '{' and '<' deepen vlevel. The reference makes sure the same counter
        // is lowered again after the recursion.
        int &depth = c == '(' ? st.plevel : st.vlevel;
        ++depth;
        VAR_process(contents.c_str());
        --depth;
        var_base_pop();
        target = ind;
        i = close;
        start = close + 1;
    }
    return 0;
}

int VAR_setup(const char *filename, const char *var_str)
{
    VAR_state &st = var_state();
    VAR_param_decode();
    VAR_init();

    std::string spec = var_str ? var_str : "";
    bool have_file = filename != nullptr;
    std::string file = filename ? filename : "";
    // "fi:my.var:t,rh" opens my.var, in place of `filename`, and leaves "t,rh" as the request. An
    // empty name makes VAR_open_file use the program's own .var file; with neither prefix nor
    // `filename`, the file already open stays in use.
    if (spec.compare(0, 3, "fi:") == 0) {
        size_t colon = spec.find(':', 3);
        file = spec.substr(3, colon == std::string::npos ? std::string::npos : colon - 3);
        spec = colon == std::string::npos ? "" : spec.substr(colon + 1);
        have_file = true;
    }
    if (have_file) VAR_open_file(file.c_str());

    // Counters and base records are cleared on each call, so nothing from an earlier request is
    // inherited.
    st.varnum = st.plevel = st.vlevel = 0;
    st.base_over = st.macro_depth = 0;
    for (auto &b : st.base) b = VAR_base{MISSING, MISSING, MISSING, MISSING, MISSING, MISSING};
    st.base_ind = -1;  // the first record takes its defaults from the flags
    VAR_base &b0 = st.base[0];
    b0.type = FLAG_get(FLAG_PLOT_TYPE);
    b0.tstat = VAR_dec_time("", &b0.time);
    b0.lstat = VAR_dec_level("", &b0.ltype, &b0.level);
    st.base_ind = 0;

    VAR_init();
    VAR_process(spec.c_str());

    for (int i = 0; i < st.varnum; ++i) {
        MESS_print(VAR_TRACE, "Var: %d -- ", i);
        VAR_print(VAR_TRACE, &st.var[i]);
    }
    // Back to the index under which the defaults come from the flags, so that decoding after this
    // call does not inherit from the request.
    st.base_ind = -1;
    st.base_over = 0;
    st.plevel = st.vlevel = 0;
    if (st.varnum > 0) return 1;
    MESS_print(VAR_TRACE, "Unable to determine variables\n");
    return 0;
}
