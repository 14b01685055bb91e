// The variable table: entries, accessors, predicates, plot types and the
// inheritance stack used while a specification is parsed.
#include "core/var_tool.h"

#include <cstdio>
#include <cstring>

#include "core/files.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/string.h"
#include "core/var_intern.h"

namespace {

// A fresh state: every entry reset, no file, no list, a menu of only the
// back row.
VAR_state fresh_state()
{
    VAR_state s;
    for (auto &d : s.var) VAR_data_init(&d);
    s.var_menu[0].name = "Return to previous menu";
    s.var_menu[0].abbr = "back";
    s.var_menu[0].index = 0;
    s.var_menu[0].disp[0] = 1;
    return s;
}

// Filled during static initialisation, so code that runs before main in other source files cannot
// rely on it being ready.
VAR_state st = fresh_state();

// The one gate to the table: NULL for an index outside it.
VAR_data *entry(int ind) { return ind >= 0 && ind < VAR_MAX_VARS ? &st.var[ind] : nullptr; }

// The ones digit of the flag: flags 2 and 12 both give kind 2. An index outside the table gives
// -1, which equals no kind but does pass a test such as "<= 3".
int kind_of(int ind)
{
    const VAR_data *d = entry(ind);
    return d ? d->flag % 10 : -1;
}

// The whole flag, or -1 outside the table. Since -1 passes tests such as "< 5", a predicate with
// an upper bound needs a second condition that fails outside the table.
int flag_of(int ind)
{
    const VAR_data *d = entry(ind);
    return d ? d->flag : -1;
}

// MISSING lies outside every type range tested below, so a predicate asking for a range needs no
// check of the index, while one that negates a range does.
int type_of(int ind)
{
    const VAR_data *d = entry(ind);
    return d ? d->type : MISSING;
}

bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

// N is deduced from the array, so a text that is too long is cut to N - 1 characters and still
// terminated. A null source empties the target. The source must not overlap the target, which
// snprintf does not allow.
template <size_t N>
void copy_text(char (&dst)[N], const char *src)
{
    std::snprintf(dst, N, "%s", src ? src : "");
}

// An empty accept list marks a type that can be printed but not asked for by keyword.
struct TypeName {
    int code;
    const char *print;   // printed keyword
    const char *accept;  // keywords VAR_dec_type accepts, ','-separated
};

// The printed word is not always one that is read back: code 12 prints "lcont" but is accepted as
// "ln", and "lcf" gives 16, which prints "bcont".
constexpr TypeName type_names[] = {
    {1, "data", "data"},     {2, "value", "value"},     {3, "text", "text"},    {4, "mark", "mark,mk"},
    {5, "int", ""},          {6, "map", ""},            {7, "frame", ""},       {8, "panel", ""},
    {10, "grid", ""},        {11, "cont", "cont"},      {12, "lcont", "ln"},    {13, "dln", "dln"},
    {14, "ndln", "ndln"},    {15, "fcont", "cf"},       {16, "bcont", "lcf"},   {17, "gvalue", "gvalue"},
    {20, "wind", "wind"},    {21, "vect", "vect"},      {22, "barb", "barb"},   {23, "strm", "strm,track"},
    {30, "plot", "plot"},    {31, "cloud", "cloud"},    {32, "wbarb", "wbarb"}, {33, "cbarb", "cbarb"},
    {34, "dbarb", "dbarb"},  {35, "vbarb", "vbarb"},    {36, "symb", "symb,wx"}, {37, "line", "line"},
    {40, "const", ""}};

// Shared by the text accessors for an index outside the table. It has room for the terminator
// alone, so callers must not write to it.
char empty_text[1] = "";

}  // namespace

VAR_state &var_state() { return st; }

void var_state_reset()
{
    // Both files are closed before the assignment below overwrites their handles.
    if (st.ifile) FILE_close(st.ifile);
    if (st.mfile) FILE_close(st.mfile);
    st = fresh_state();
}

// The result points into the stack itself, so a pop followed by a push can change the record
// behind it.
const VAR_base *var_base_top()
{
    if (st.base_ind < 0) return nullptr;
    return &st.base[st.base_ind < VAR_MAX_BASE ? st.base_ind : VAR_MAX_BASE - 1];
}

void var_base_pop()
{
    // Refused pushes are undone first. After two refusals, the first two pops only lower base_over
    // and the third removes a kept record. A pop on an empty stack does nothing.
    if (st.base_over > 0)
        --st.base_over;
    else if (st.base_ind >= 0)
        --st.base_ind;
}

// ---- Table and entries ----

int VAR_init()
{
    for (auto &d : st.var) VAR_data_init(&d);
    return 0;
}

int VAR_data_init(VAR_data *data)
{
    if (!data) return 0;
    data->name[0] = data->units[0] = data->format[0] = '\0';
    data->type = data->time = data->ltype = data->level = MISSING;
    for (int &v : data->var) v = MISSING;
    data->tstat = data->lstat = data->flag = 0;
    return 0;
}

int VAR_copy(VAR_data *dat2, const VAR_data *dat1)
{
    if (!dat2 || !dat1) return 0;
    if (dat2 != dat1) *dat2 = *dat1;
    // Also done when both pointers are the same record. Type 0 has no keyword, so it prints as
    // "----".
    dat2->type = 0;
    dat2->format[0] = dat2->units[0] = '\0';
    return 0;
}

int VAR_reset()
{
    // The entries keep their old contents; only the count says they are no longer in use.
    st.varnum = 0;
    return 0;
}

int VAR_get_num() { return st.varnum; }

int VAR_set_num(int num)
{
    // A count equal to VAR_MAX_VARS is allowed, but entry() then gives NULL for the next free
    // index.
    st.varnum = num < 0 ? 0 : num > VAR_MAX_VARS ? VAR_MAX_VARS : num;
    return 0;
}

VAR_data *VAR_get_vars() { return st.var; }
VAR_data *VAR_get_var(int ind) { return entry(ind); }

int VAR_set_def_type(int val)
{
    st.def_type = val;
    return 0;
}

char *VAR_get_name(int ind)
{
    VAR_data *d = entry(ind);
    return d ? d->name : empty_text;
}

char *VAR_get_units(int ind)
{
    VAR_data *d = entry(ind);
    return d ? d->units : empty_text;
}

char *VAR_get_format(int ind)
{
    VAR_data *d = entry(ind);
    return d ? d->format : empty_text;
}

int VAR_get_type(int ind) { return type_of(ind); }

int VAR_set_type(int ind, int val)
{
    VAR_data *d = entry(ind);
    if (!d) return 0;
    d->type = val;
    return 1;
}

int VAR_get_time(int ind)
{
    const VAR_data *d = entry(ind);
    return d ? d->time : MISSING;
}

int VAR_get_flag(int ind)
{
    const VAR_data *d = entry(ind);
    return d ? d->flag : MISSING;
}

int VAR_set_flag(int ind, int val)
{
    VAR_data *d = entry(ind);
    if (!d) return 0;
    d->flag = val;
    return 1;
}

// Room for any int: sign, ten digits and the terminator.
char *VAR_get_level_key(int ind)
{
    static char key[12];
    const VAR_data *d = entry(ind);
    std::snprintf(key, sizeof key, "%d", d ? d->level : MISSING);
    return key;
}

char *VAR_get_time_key(int ind)
{
    static char key[12];
    const VAR_data *d = entry(ind);
    std::snprintf(key, sizeof key, "%d", d ? d->time : MISSING);
    return key;
}

int VAR_set_model_str(const char *str)
{
    copy_text(st.model_str, str);
    return 0;
}

int VAR_set_level_str(const char *str)
{
    copy_text(st.level_str, str);
    return 0;
}

int VAR_set_time_str(const char *str)
{
    copy_text(st.time_str, str);
    return 0;
}

char *VAR_get_model_str() { return st.model_str; }
char *VAR_get_level_str() { return st.level_str; }
char *VAR_get_time_str() { return st.time_str; }

// ---- Plot types ----

const char *VAR_print_type(int type)
{
    for (const auto &t : type_names)
        if (t.code == type) return t.print;
    return "----";
}

int VAR_dec_type(const char *str)
{
    if (!str || !*str) return -1;
    for (const auto &t : type_names) {
        const char *p = t.accept;
        // For "mark,mk" the first pass compares 4 characters and steps 5, past the comma; the
        // second compares "mk" and stops at the terminator.
        while (*p) {
            const char *end = std::strchr(p, ',');
            size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
            // Equal lengths are required, so the prefix "con" does not match "cont".
            if (std::strlen(str) == len && strnicmp(str, p, static_cast<int>(len)) == 0) return t.code;
            p += len + (end ? 1 : 0);
        }
    }
    return -1;
}

int VAR_dec_format(const char *str, VAR_data *data)
{
    if (!data) return 0;
    int result = 0;
    int type = VAR_dec_type(str);
    if (type >= 0) {
        data->type = type;
        result = 2;
    }
    int f11 = FLAG_get(FLAG_PLOT_TYPE);
    // Tests the type just decoded or, when the text is no keyword, the one the record already had.
    // With flag 11 set to 1, "vect" stays 21 with result 2, while "barb" (22) becomes 11 with
    // result 1.
    bool keeps = data->type == 30 || data->type == 20 || data->type == 21 || data->type == 23;
    if (!keeps && f11 != MISSING && f11 != 0 && f11 != 99) {
        data->type = 11;
        result = 1;
    }
    return result;
}

int VAR_dec_units(const char *str, VAR_data *data)
{
    if (data && str && *str) copy_text(data->units, str);
    return 0;
}

// ---- Printing ----

int VAR_print(M_type lev, const VAR_data *data)
{
    if (!data) return 0;
    MESS_print(lev, "V: %-10s U: %-10s FH: %7d LT: %6d L: %7d VN: %6d T: %5s F: %2d FM: %s\n", data->name,
               data->units, data->time, data->ltype, data->level, data->var[0], VAR_print_type(data->type),
               data->flag, data->format);
    return 0;
}

int VAR_print_all(M_type lev)
{
    // The second bound holds even if varnum was changed through var_state(), which bypasses the
    // clamp in VAR_set_num.
    for (int i = 0; i < st.varnum && i < VAR_MAX_VARS; ++i) VAR_print(lev, &st.var[i]);
    return 0;
}

int VAR_print_info(M_type lev, const VAR_data *data)
{
    if (!data) return 0;
    char label[200] = "";
    VAR_make_datatype(data->time, data->ltype, data->level, data->var[0], data->units, label);
    MESS_print(lev, "%s\n", label);
    return 0;
}

// ---- Predicates ----

int VAR_is_REG(int ind) { return kind_of(ind) == 0; }
int VAR_is_SUBREG(int ind) { return kind_of(ind) == 1; }
int VAR_is_FUNC(int ind) { return kind_of(ind) == 2; }
int VAR_is_SUBFUNC(int ind) { return kind_of(ind) == 3; }
int VAR_is_COMP(int ind) { return kind_of(ind) == 5; }
int VAR_is_VECT(int ind) { return kind_of(ind) == 6; }

int VAR_is_FUNC_VECT(int ind)
{
    int k = kind_of(ind);
    // Looking one entry ahead is harmless at the end of the table, where kind_of gives -1.
    return k == 8 || (k == 2 && kind_of(ind + 1) == 8);
}

int VAR_is_SUBFUNC_VECT(int ind) { return kind_of(ind) == 9; }

// Compares the whole flag, not the kind: flag 10 has kind 0 but is no label.
int VAR_is_LABEL(int ind)
{
    int f = flag_of(ind);
    return f == 0 || f == 2 || f == 5 || f == 6;
}

int VAR_is_CALC(int ind)
{
    int k = kind_of(ind);
    return k == 0 || k == 1;
}

int VAR_is_SUBCALC(int ind) { return VAR_is_CALC(ind); }

// The entry check is needed because flag_of gives -1 outside the table, which is below 5.
int VAR_is_PLOT(int ind) { return entry(ind) && flag_of(ind) < 5; }

int VAR_is_SUBPLOT(int ind)
{
    int f = flag_of(ind);
    return entry(ind) && (f < 3 || f == 10);
}

int VAR_is_DATA(int ind) { return entry(ind) && flag_of(ind) <= 10 && !in(type_of(ind), 20, 23); }

int VAR_is_type_MAP(int ind) { return type_of(ind) == 6; }
int VAR_is_FRAME(int ind) { return type_of(ind) == 7; }
int VAR_is_PANEL(int ind) { return type_of(ind) == 8; }

// Negated ranges would accept MISSING, hence the entry check.
int VAR_is_type_PLOT(int ind)
{
    int t = type_of(ind);
    return entry(ind) && !in(t, 6, 8) && !in(t, 10, 23);
}

// Outside the table the kind test passes with -1; the type range is what rejects the index.
int VAR_is_type_GRID(int ind) { return in(type_of(ind), 10, 23) && kind_of(ind) <= 3; }
int VAR_is_type_CONT(int ind) { return in(type_of(ind), 10, 17); }
int VAR_is_plot_CONT(int ind) { return in(type_of(ind), 11, 17); }
int VAR_is_type_VECT(int ind) { return in(type_of(ind), 20, 23); }
int VAR_is_plot_PLOT(int ind) { return VAR_is_PLOT(ind) && VAR_is_type_PLOT(ind); }
// The flag bound narrows the kind test: flag 6 passes, flag 16 has the same kind but fails.
int VAR_is_plot_VECT(int ind) { return flag_of(ind) < 10 && VAR_is_VECT(ind); }
int VAR_is_plot_FUNC(int ind) { return flag_of(ind) < 10 && VAR_is_FUNC(ind); }
int VAR_is_plot_FUNC_VECT(int ind) { return flag_of(ind) < 10 && VAR_is_FUNC_VECT(ind); }
int VAR_is_plot_GRID(int ind) { return VAR_is_PLOT(ind) && in(type_of(ind), 10, 23); }
// Unlike VAR_is_plot_GRID, this leaves out type 10.
int VAR_is_subplot_GRID(int ind) { return VAR_is_SUBPLOT(ind) && in(type_of(ind), 11, 23); }
int VAR_is_calc_GRID(int ind) { return (VAR_is_FUNC(ind) || VAR_is_SUBFUNC(ind)) && in(type_of(ind), 10, 23); }
int VAR_is_fit_GRID(int ind) { return VAR_is_CALC(ind) && in(type_of(ind), 10, 23); }
int VAR_is_get_GRID(int ind) { return !VAR_is_FUNC(ind) && in(type_of(ind), 10, 23); }

// ---- Inheritance stack ----

// A full stack refuses the record (the contents then inherit from the
// deepest record kept); the refusal is counted so that the matching pop
// leaves the kept records alone.
int VAR_base_push()
{
    // The entry at the count is the one being made, not yet counted; it is NULL when the table is
    // full.
    const VAR_data *d = entry(st.varnum);
    if (st.base_ind >= VAR_MAX_BASE - 1 || !d) {
        ++st.base_over;
        MESS_print(VAR_TRACE, "VAR_base_push: no room for record %d\n", st.base_ind + st.base_over);
        return 0;
    }
    // An empty stack has base_ind -1, so the first record goes to slot 0.
    VAR_base &b = st.base[++st.base_ind];
    // Values are matched by position, so their order must follow the members of VAR_base.
    b = VAR_base{d->type, d->time, d->tstat, d->ltype, d->level, d->lstat};
    MESS_print(VAR_TRACE, "VAR_base_push: %d = %d %d %d %d %d\n", st.base_ind, b.type, b.time, b.tstat, b.ltype,
               b.level);
    return 0;
}
