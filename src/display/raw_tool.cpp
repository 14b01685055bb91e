// Writing point-data files, and the point-data calculator: station tables
// built from one file and combined with others, operations with a
// constant, field extraction and series.
#include "display/raw_tool.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zevcty.h"
#include "core/date.h"
#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/table.h"
#include "core/var_tool.h"
#include "display/object.h"
#include "display/raw_intern.h"
#include "display/raw_read.h"
#include "maps/maptran.h"

namespace {
constexpr M_type level_error = 192;
constexpr M_type level_debug = 0x40000000;
constexpr M_type level_trace = 0xF00000;
constexpr M_type level_refuse = 64;
constexpr M_type level_progress = 0xF00;
constexpr int table_buckets = 800;
constexpr int number_format_len = 10;  // "plot_format" number format, with its end

// Plot types the writer knows (VAR_plot_type).
enum { T_DATA = 1, T_VALUE = 2, T_TEXT = 3, T_MARK = 4, T_INT = 5, T_VECT = 21, T_BARB = 22,
       T_CLOUD = 31, T_CBARB = 33, T_DBARB = 34, T_SYMB = 36 };

// The text of `s` with every blank turned into '_', stored back.
template <size_t N>
const char *underscored(std::array<char, N> &s)
{
    // The loop runs over the whole array, so blanks behind the terminating NUL change as well; the
    // field list of the open file keeps the '_' form afterwards.
    for (char &c : s) if (c == ' ') c = '_';
    return s.data();
}

// Writes one number with the checked number format.
void put_number(FILE *out, const char *fmt, double v) { std::fprintf(out, fmt, v); }

// A text that is empty or starts with a blank is written as "-", so the value still has a token in
// its place on the line.
void put_text(FILE *out, const char *text)
{
    std::fputs(text[0] && text[0] != ' ' ? text : "-", out);
}

// State that outlives a single command: read_options renews the miss value, the switches and the
// id list for each command, while the header and the pass counters last until RAW_math_reset.
struct Calc {
    float miss = MISSING_F;  // miss value, -9999 for none
    // Nonzero lets RAW_save_table write stations whose result equals the miss value; otherwise
    // they are left out.
    int outmiss = 0;
    // Nonzero makes RAW_extract empty the format of the selected field before it reads the
    // records.
    int noattr = 0;
    std::vector<std::string> ids;  // resource "identifier"
    RAW_info header{};             // output header shared by the commands
    // Number of finished RAW_math_table passes. A pass marks the stations it changes with this
    // number plus one.
    int table_passes = 0;
    int const_passes = 0;

    Calc()
    {
        // Value initialization leaves zeros in these members, so the missing marks have to be set
        // explicitly.
        header.date = {MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING};
        header.num_stat = MISSING;
    }
};
Calc calc;

// A miss value equal to MISSING_F cannot be told from none, so setting that number switches the
// replacement off.
bool miss_set() { return calc.miss != MISSING_F; }

// The per-date writer: its output slot and the record filled piece by
// piece.
struct Writer {
    // The per-date calls test this for an open file; -1 makes the station, data, end and close
    // calls return -1.
    int fd = -1;
    // Kept so that a repeated RAW_date_open can return the count without going through the
    // variable table again.
    int fields = 0;  // fields declared into the open file
    RAW_report rec{};
};
Writer writer;

// The point store of the analysis.
constexpr int store_start = 800;
constexpr int store_step = 400;
constexpr int max_var_string = 110;  // a longer station text starts again

// Between calls x, y and the z array of each present field hold exactly `capacity` elements; the z
// array of a field that is not present is empty. Code that changes the capacity must resize them
// all together.
struct Store {
    int capacity = 0;
    std::vector<float> x, y;
    std::vector<float> z[OBJ_MAX_FIELDS];
    bool present[OBJ_MAX_FIELDS] = {};
    // Highest declared index plus one, not a count: declaring fields 0 and 3 gives 4, with 1 and 2
    // as gaps.
    int num_fields = 0;
    // Highest point index given a value, plus one. RAW_add_oa_loc does not raise it, so trailing
    // points with a position alone are not analyzed.
    int num_points = 0;
};
Store store;

bool field_index_ok(int ind) { return ind >= 0 && ind < OBJ_MAX_FIELDS; }

// Grows the store by steps of 400 until it holds point `ind`.
void store_hold(int ind)
{
    if (ind < store.capacity) return;
    // From a capacity of 800, index 1250 leads over 1200 to 1600; index 800 already needs 1200,
    // since the last valid index is capacity - 1.
    int cap = store.capacity;
    while (cap <= ind) cap += store_step;
    MESS_print(level_progress, "Increasing arrays to %d\n", cap);
    store.capacity = cap;
    // resize keeps the stored points and fills just the added ones, so a position never given
    // reads as missing.
    store.x.resize(cap, MISSING_F);
    store.y.resize(cap, MISSING_F);
    for (int k = 0; k < OBJ_MAX_FIELDS; ++k)
        if (store.present[k]) store.z[k].resize(cap, MISSING_F);
}

// Resolves a file word through its naming convention into a file name.
std::string resolve(const char *word)
{
    char name[FILE_NAME_LEN] = {};
    // The naming convention in force is saved before the word is set and restored before the
    // return, so that callers such as the per-date writer keep theirs. A return added in between
    // must restore it too.
    FILE_save_name_conv();
    FILE_set_name(word);
    const char *cur = RES_get("current");
    if (cur && cur[0])
        FILE_set_current(cur, name);
    else
        FILE_set_file(word, name);
    FILE_restore_name_conv();
    return name;
}

// An open input or output of the calculator, closed when it goes.
struct RawFile {
    int fd = -1;
    RAW_selection sel;
    std::string format;
    // The open call stands in the body because fd is declared before sel and format: in an
    // initializer list it would run before the two objects it fills are constructed.
    RawFile(const char *word, int mode) { fd = RAW_file_open(resolve(word).c_str(), &sel, &format, mode); }
    // A copy would close the same slot a second time, possibly after another file has taken it.
    RawFile(const RawFile &) = delete;
    RawFile &operator=(const RawFile &) = delete;
    // Runs after a failed open as well; RAW_close accepts -1 as no file.
    ~RawFile() { RAW_close(fd); }
    bool ok() const { return fd >= 0; }
};

// Owner of a station table.
struct Table {
    TAB_table tab{};
    // Pairs with the TAB_clear below, so each early return of a command releases its table, also
    // when RAW_make_table failed.
    Table() { TAB_init(&tab); }
    ~Table() { TAB_clear(&tab); }
};

// Calls fn(report) for each record of an input (each value, when it is
// read value by value) whose id passes the identifier list, with a missing
// value replaced by the miss value; fn returns false to stop.
template <typename Fn>
void each_record(const RawFile &in, Fn fn)
{
    RAW_report rep{};
    const bool each = in.sel.name.empty() && in.sel.code == RAW_FIELD_EACH;
    for (int num = 0;;) {
        const int r = RAW_read(in.fd, &rep, in.sel, num);
        if (r < 0) return;
        // Read value by value, a record with three values returns 1, 1, 1 and then 0, all with the
        // same num. Only the 0 moves on to the next record, and it carries no value, so the next
        // line skips it. With other selections each 0 is a record to hand on.
        if (!each || r == 0) ++num;
        if (each && r == 0) continue;
        if (!calc.ids.empty()) {
            bool found = false;
            for (const auto &id : calc.ids) found = found || id == rep.id;
            if (!found) continue;
        }
        // Done before fn is called, so the callers' tests for MISSING_F skip a record only when no
        // miss value is set.
        if (rep.value[0] == MISSING_F && miss_set()) rep.value[0] = calc.miss;
        if (!fn(rep)) return;
    }
}

// Writes a whole record with one value.
void write_value(int fd, RAW_report &rep, float value)
{
    // The format text of the report is left as it is, and RAW_write appends it to the value. The
    // id and position pass through unchanged too.
    rep.type = T_VALUE;
    rep.value[0] = value;
    RAW_write(fd, &rep, RAW_WRITE_LINE, 0);
}

// The output header takes `in`'s description and date label where it has
// none.
void fill_header(const RAW_info &in)
{
    // The first text to arrive stays: a description set from the command words or by an earlier
    // input is not replaced.
    if (!calc.header.info[0]) RAW_copy(calc.header.info, in.info);
    if (!calc.header.datim[0]) RAW_copy(calc.header.datim, in.datim);
}

void read_options()
{
    // Resets the options before reading them, so nothing carries over from the previous command.
    RAW_parameter();
    calc.ids.clear();
    RES_each_value("identifier", [](const char *id) {
        if (id[0]) calc.ids.push_back(id);
    });
}

// The comparison ignores case, and a null word matches nothing.
bool is_word(const char *w, const char *name) { return w && !stricmp(w, name); }

// Station-table result of combining o and v by `op`.
float combine(const char *op, float o, float v)
{
    if (is_word(op, "sum") || is_word(op, "add")) return o + v;
    if (is_word(op, "sub")) return o - v;
    if (is_word(op, "mul") || is_word(op, "scale")) return o * v;
    // The missing result stays in the table: later passes skip the station because its value is
    // missing, and RAW_save_table leaves it out.
    if (is_word(op, "div")) return v != 0 ? o / v : MISSING_F;
    if (is_word(op, "max")) return std::max(o, v);
    if (is_word(op, "min")) return std::min(o, v);
    // "copy" and "merge" match none of the words above and end here, so the value of the later
    // file replaces the one in the table.
    return v;
}

// Result of value v and constant c by `op`; a division by zero is missing.
float with_constant(const char *op, float v, float c)
{
    if (is_word(op, "sum") || is_word(op, "add")) return v + c;
    if (is_word(op, "sub")) return v - c;
    // The forms with a leading "p" swap the operands for a constant on the left: with constant 10
    // and value 3, "sub" gives -7 and "psub" gives 7.
    if (is_word(op, "psub")) return c - v;
    if (is_word(op, "mul") || is_word(op, "scale")) return v * c;
    if (is_word(op, "div")) return c != 0 ? v / c : MISSING_F;
    if (is_word(op, "pdiv")) return v != 0 ? c / v : MISSING_F;
    // fmod takes the sign of the dividend: -7 with constant 3 gives -1, not 2.
    if (is_word(op, "mod")) return c != 0 ? std::fmod(v, c) : MISSING_F;
    if (is_word(op, "pmod")) return v != 0 ? std::fmod(c, v) : MISSING_F;
    // Values above c become missing here and values below c in the next line; a value equal to c
    // passes both. With c = 5, "ge" keeps 5 and drops 6.
    if (is_word(op, "ge")) return v > c ? MISSING_F : v;
    if (is_word(op, "le")) return v < c ? MISSING_F : v;
    return v;
}
}  // namespace

// ---- writing ----

int RAW_putinfo(int raw_fd, RAW_info *info)
{
    RAW_file *f = RAW_slot(raw_fd);
    if (!f || !f->file || !info) return 0;
    if (!f->has_header()) return -1;
    FILE *out = f->file.get();
    if (f->num_field == 0) {
        std::fprintf(out, "ZEVRAW\n%s\n%s\n", info->datim, info->info);
        return 0;
    }
    // The '!' announces the list that the '$' token ends. Entries 0 to 2 are written as the fixed
    // words id, lat and lon, which is why the loop starts at 3. An entry "T" with description "Air
    // temp" and format "%4.1f" becomes "T:Air_temp:%4.1f".
    std::fprintf(out, "ZEVRAW\n%s\n!%s\nid lat lon\n", info->datim, info->info);
    for (int i = 3; i < f->num_field; ++i) {
        const char *name = underscored(f->field[i]);
        const char *desc = underscored(f->field_info[i]);
        std::fprintf(out, "%s:%s:%s\n", name, desc, underscored(f->field_fmt[i]));
    }
    std::fputs("$\n", out);
    return 0;
}

int RAW_putheader(int raw_fd, const char *text)
{
    RAW_file *f = RAW_slot(raw_fd);
    if (!f || !f->file) return 0;
    if (!f->has_header()) return -1;
    std::fprintf(f->file.get(), "%s $\n", text ? text : "");
    return 0;
}

int RAW_write(int raw_fd, RAW_report *report, int mode, int /*num*/)
{
    if (!report) return 0;
    int type = report->type;
    char number[number_format_len] = "%f";
    bool number_given = false;
    // Items apply in their order and the last one decides the type: a type name after a number
    // format keeps that format but replaces the value type, and a number format after a type name
    // turns the type back to T_VALUE.
    RES_each_value("plot_format", [&](const char *item) {
        if (item[0] == '%') {
            char candidate[number_format_len];
            RAW_copy(candidate, item);
            // The format is handed to printf with one float: anything else
            // ("%s", "%n", two conversions) would read what is not there.
            if (RAW_one_float_format(candidate)) {
                RAW_copy(number, candidate);
                number_given = true;
            }
            // Also reached when the format was refused; the number format then stays what it was,
            // "%f" at first.
            type = T_VALUE;
        } else if (VAR_dec_type(item) >= 0) {
            type = VAR_dec_type(item);
        }
    });

    RAW_file *f = RAW_slot(raw_fd);
    if (!f || !f->file || !f->has_header()) return 0;
    if (mode != RAW_WRITE_LINE && mode != RAW_WRITE_START && mode != RAW_WRITE_VALUE && mode != RAW_WRITE_END)
        return 0;
    FILE *out = f->file.get();
    // A line is either written whole or built from one START, any number of VALUE pieces and one
    // END. START leaves the line open, and END adds nothing but the newline.
    if (mode == RAW_WRITE_LINE || mode == RAW_WRITE_START) {
        std::fputs(report->id, out);
        // The latitude alone decides whether a position is written, so a missing one must be
        // marked there.
        if (report->lat != MISSING_F) std::fprintf(out, " %6.2f %7.2f", report->lat, report->lon);
    }
    if (mode == RAW_WRITE_END) std::fputc('\n', out);
    if (mode == RAW_WRITE_START || mode == RAW_WRITE_END) return 0;

    // Each value brings its own leading blank, which lets VALUE pieces follow one another without
    // knowing their number.
    std::fputc(' ', out);
    const float v = report->value[0];
    switch (type) {
    case T_DATA: case T_TEXT: case T_CLOUD: case T_SYMB: case T_MARK:
        put_text(out, report->data);
        break;
    case T_VALUE:
        if (v == MISSING_F)
            std::fputc('-', out);
        else
            put_number(out, number, v);
        break;
    case T_INT: {
        // Cuts toward zero, so -2.7 is written as -2. The range test below comes before the cast
        // because converting a double outside the range of int is undefined; 3e9 is therefore
        // printed by "%.0f".
        const double t = std::trunc(static_cast<double>(v));
        if (v == MISSING_F)
            std::fputc('-', out);
        else if (number_given)
            put_number(out, number, t);
        else if (t >= INT_MIN && t <= INT_MAX)
            std::fprintf(out, "%d", static_cast<int>(t));
        else
            std::fprintf(out, "%.0f", t);
        break;
    }
    case T_VECT: case T_BARB: case T_CBARB: case T_DBARB:
        // The first component decides for the pair. Both numbers are joined by a comma without a
        // blank, so they remain one token, such as "3.0,4.0" with "%.1f".
        if (v == MISSING_F) {
            std::fputc('-', out);
        } else {
            put_number(out, number, v);
            std::fputc(',', out);
            put_number(out, number, report->value[1]);
        }
        break;
    default: break;
    }
    // Attached without a blank, so the format belongs to the same token as the value.
    if (report->format[0]) std::fprintf(out, ":%s", report->format);
    if (mode == RAW_WRITE_LINE) std::fputc('\n', out);
    return 1;
}

// ---- the per-date writer ----

int RAW_date_open(Date *date)
{
    // A file already open is kept as it is: its header is written.
    if (writer.fd >= 0) return writer.fields;
    int count = 0;
    RAW_info info{};
    info.date = {MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING};
    info.num_stat = MISSING;
    const int num = VAR_get_num();
    // Only the first plot variable gets to name and open the file. After that the loop goes on
    // just to declare fields.
    bool tried = false;
    for (int i = 0; i < num; ++i) {
        if (!tried && VAR_is_type_PLOT(i)) {
            tried = true;
            char name[FILE_NAME_LEN] = "", path[FILE_NAME_LEN] = "";
            // The key has to be set before FILE_set_date, which builds the name with it.
            FILE_set_key('v', VAR_get_name(i));
            FILE_set_date(date, name);
            // An empty name would be standard output, not a file.
            if (!name[0] || !FILE_add_path(RES_get("raw_path"), name, path) || !path[0]) {
                MESS_print(level_refuse, "RAW_date_open: Unable to create raw file: %s\n", name);
                return 0;
            }
            // Answers 0 and 1 go on to the opening. Any other returns before a slot is taken, so a
            // later call starts afresh.
            const int answer = FILE_overwrite(path, 1);
            if (answer != 0 && answer != 1) {
                MESS_print(level_refuse, "RAW_date_open: Unable to overwrite raw file: %s\n", path);
                return 0;
            }
            int type = RAW_TYPE_ZEVRAW;
            writer.fd = RAW_open(path, 1, &type);
            if (writer.fd < 0) {
                MESS_print(level_refuse, "RAW_date_open: Unable to create raw file: %s\n", path);
                return 0;
            }
            MESS_print(level_progress, "Opening raw file: %s\n", path);
            char label[512] = "";
            VAR_make_var_form_datatype(i, label);
            RAW_copy(info.info, label);
            char datim[64] = "";
            if (date) DATE_make_label(date, datim);
            RAW_copy(info.datim, datim);
        }
        // Variables ahead of the first plot variable get no field, because no file is open yet
        // when they come up.
        if (writer.fd < 0) continue;
        const int flag = VAR_get_flag(i);
        if (flag != 0 && flag != 1) continue;
        char label[512] = "";
        VAR_make_var_form_datatype(i, label);
        const std::string format = std::string(VAR_print_type(VAR_get_type(i))) + ":" + VAR_get_format(i);
        // The count rises only for declared variables, so skipped ones leave no gap in the field
        // list.
        const RAW_selection sel = RAW_select(static_cast<RAW_field_code>(RAW_FIELD_VALUE + count));
        RAW_set_field_name(writer.fd, sel, VAR_get_name(i));
        RAW_set_field_info(writer.fd, sel, label);
        RAW_set_field_fmt(writer.fd, sel, format.c_str());
        ++count;
    }
    if (writer.fd < 0) return count;
    // Comes after the loop because RAW_putinfo writes the field list, which must be complete by
    // then.
    RAW_putinfo(writer.fd, &info);
    writer.fields = count;
    return count;
}

// Opens a line in the output: RAW_save_data then follows for each value, and RAW_save_end closes
// the line before the next station.
int RAW_save_station(const CTY_locate *loc)
{
    if (writer.fd < 0 || !loc) return -1;
    RAW_report &r = writer.rec;
    // Clears what the previous station left in the shared record.
    r = RAW_report{};
    RAW_copy(r.id, loc->id);
    // A position off the earth is written as missing, not as 0, 0.
    MAP_untran_point(loc->x, loc->y, &r.lat, &r.lon);
    r.value[0] = r.value[1] = MISSING_F;
    RAW_write(writer.fd, &r, RAW_WRITE_START, 0);
    return 0;
}

int RAW_save_data(const RAW_data *data)
{
    if (writer.fd < 0 || !data) return -1;
    RAW_report &r = writer.rec;
    r.type = data->type;
    r.value[0] = data->value[0];
    r.value[1] = data->value[1];
    RAW_copy(r.data, data->data);
    // No format is attached to the single values; RAW_date_open has put the formats into the field
    // list of the header.
    r.format[0] = '\0';
    RAW_write(writer.fd, &r, RAW_WRITE_VALUE, 0);
    return 0;
}

int RAW_save_end()
{
    if (writer.fd < 0) return -1;
    RAW_write(writer.fd, &writer.rec, RAW_WRITE_END, 0);
    return 0;
}

int RAW_close_file()
{
    if (writer.fd < 0) return -1;
    RAW_close(writer.fd);
    // Must follow the close, since it forgets the slot number.
    writer = Writer();
    return 0;
}

void RAW_writer_reset()
{
    if (writer.fd >= 0) RAW_close(writer.fd);
    writer = Writer();
}

int RAW_set_var_string(const VAR_data *var, const RAW_data *data, char *str, size_t size)
{
    if (!str || !var || !data || size == 0) return 0;
    if (str[0] && var->flag > 4) return 0;
    char text[RAW_TEXT_LEN] = "";
    RAW_data_to_string(text, data, sizeof text);
    // The length is tested before adding: a text of 109 characters still gets the new entry, one
    // of 110 is replaced by the bare value.
    if (var->flag > 4 || std::strlen(str) >= max_var_string) {
        RAW_copy(str, text, size);
        return 0;
    }
    const size_t nlen = std::strlen(var->name);
    // Meeting the first variable's name again means a new round: "T=5 P=1013 " followed by T with
    // 6 becomes "T=6 ".
    if (nlen && std::strncmp(str, var->name, nlen) == 0) str[0] = '\0';
    // Joined in a string of its own because str is both a source and the target.
    const std::string joined = std::string(str) + var->name + "=" + text + " ";
    RAW_copy(str, joined.c_str(), size);
    return 0;
}

// ---- the analysis point store ----

int RAW_init_oa_data()
{
    OBJ_initialize();
    // Drops the fields and points of an earlier analysis; fields must be added again after this
    // call.
    store = Store();
    store.capacity = store_start;
    store.x.assign(store_start, MISSING_F);
    store.y.assign(store_start, MISSING_F);
    return 0;
}

int RAW_add_oa_field(int ind)
{
    if (!field_index_ok(ind)) return 0;
    // Adding a field a second time sets all its values back to missing.
    store.z[ind].assign(store.capacity, MISSING_F);
    store.present[ind] = true;
    store.num_fields = std::max(store.num_fields, ind + 1);
    return 0;
}

int RAW_add_oa_loc(int ind, float xx, float yy)
{
    if (ind < 0) return 0;
    store_hold(ind);
    store.x[ind] = xx;
    store.y[ind] = yy;
    return 0;
}

int RAW_chk_oa_data(int ind) { return field_index_ok(ind) && store.present[ind] ? 1 : 0; }

int RAW_add_oa_data(int ind, int num, float val)
{
    if (!RAW_chk_oa_data(ind) || num < 0) return 0;
    store_hold(num);
    store.z[ind][num] = val;
    store.num_points = std::max(store.num_points, num + 1);
    return 0;
}

int RAW_free_oa_data()
{
    store = Store();
    return 0;
}

int RAW_run_oa(GRD_report *grids)
{
    // Fields without an array stay null pointers, so each index keeps its meaning. The pointers
    // hold only until the store grows or is released.
    float *z[OBJ_MAX_FIELDS] = {};
    for (int k = 0; k < OBJ_MAX_FIELDS; ++k)
        if (store.present[k]) z[k] = store.z[k].data();
    return OBJ_analyze(store.x.data(), store.y.data(), z, store.num_points, store.num_fields, grids);
}

int RAW_set_miss_val(float val)
{
    // Lasts until the next RAW_math_command, which reads the resource again and replaces it.
    calc.miss = val;
    return 0;
}

// ---- the calculator ----

void RAW_math_reset() { calc = Calc(); }

int RAW_parameter()
{
    calc.miss = MISSING_F;
    calc.outmiss = 0;
    calc.noattr = 0;
    // The number starts behind "miss" and one separator: "miss=-1" gives -1, while "miss=" is too
    // short and ignored. Text that is no number gives 0. Only "miss" is matched regardless of
    // case.
    RES_each_value("parameter", [](const char *item) {
        if (!strnicmp(item, "miss", 4) && std::strlen(item) > 5)
            calc.miss = static_cast<float>(std::atof(item + 5));
        else if (!std::strcmp(item, "outmiss"))
            calc.outmiss = 1;
        else if (!std::strcmp(item, "noattr"))
            calc.noattr = 1;
    });
    return 0;
}

int RAW_set_info(const char *const *words, int argc, int ind)
{
    auto given = [&](int i) { return i >= 0 && i < argc && words[i] && words[i][0] && std::strcmp(words[i], "-"); };
    if (given(ind)) RAW_copy(calc.header.info, words[ind]);
    if (given(ind + 1)) RAW_copy(calc.header.datim, words[ind + 1]);
    return 0;
}

int RAW_make_table(TAB_table *tab, const char *file)
{
    if (!tab || TAB_create(tab, table_buckets, sizeof(stat_data), 1) < 0) {
        MESS_print(level_error, "RAW_make_table: Unable to create search table\n");
        return 0;
    }
    RawFile in(file, 0);
    if (!in.ok()) return 0;
    // Read straight into the shared output header, so the first file supplies description and date
    // label. Command words have to be applied after this call, or they would be overwritten.
    RAW_getinfo(in.fd, &calc.header);
    each_record(in, [&](const RAW_report &rep) {
        if (rep.value[0] == MISSING_F) return true;
        stat_data s{};
        RAW_copy(s.id, rep.id);
        // The first value that is not missing counts for a station; further records, or further
        // values of the same line, are ignored.
        if (TAB_search(tab, 1, s.id)) return true;
        s.lat = rep.lat;
        s.lon = rep.lon;
        s.value = rep.value[0];
        s.flag = 0;
        if (TAB_enter(tab, reinterpret_cast<const char *>(&s), s.id) < 0) return false;
        MESS_print(level_trace, "Entered: %s %f\n", s.id, s.value);
        return true;
    });
    return 1;
}

int RAW_math_table(TAB_table *tab, const char *op, const char *file)
{
    RawFile in(file, 0);
    if (!in.ok() || !tab) return 0;
    // The pass number stays fixed while the file is read; the counter rises only at the end.
    const int k = calc.table_passes;
    RAW_info info{};
    // Goes into a local header, so the description taken from the first file stays.
    RAW_getinfo(in.fd, &info);
    each_record(in, [&](const RAW_report &rep) {
        const float v = rep.value[0];
        if (v == MISSING_F) return true;
        char id[sizeof(stat_data::id)];
        RAW_copy(id, rep.id);
        auto *s = reinterpret_cast<stat_data *>(TAB_search(tab, 1, id));
        // A flag above k means this pass has already changed the station, so its later records are
        // ignored. In the third pass k is 2, the first hit sets the flag to 3, and 3 > 2 skips the
        // rest.
        if (s && s->flag > k) return true;
        // A station not in the table enters with the miss value as its left operand: with miss=0,
        // "sum" and a value of 5 it is added as 5. Without a miss value it is skipped.
        const float o = s ? s->value : calc.miss;
        if (o == MISSING_F) return true;
        const float r = combine(op, o, v);
        if (s) {
            s->value = r;
            s->flag = k + 1;
            MESS_print(level_trace, "Updated: %s %f\n", id, r);
            return true;
        }
        stat_data n{};
        RAW_copy(n.id, id);
        n.lat = rep.lat;
        n.lon = rep.lon;
        n.value = r;
        n.flag = k + 1;
        if (TAB_enter(tab, reinterpret_cast<const char *>(&n), n.id) < 0) return false;
        MESS_print(level_trace, "Added: %s %f\n", id, r);
        return true;
    });
    ++calc.table_passes;
    return 1;
}

int RAW_save_table(TAB_table *tab, const char *file, int flag)
{
    RawFile out(file, 1);
    if (!out.ok() || !tab) return 0;
    RAW_putinfo(out.fd, &calc.header);
    TAB_first(tab);
    while (const char *rec = TAB_next(tab)) {
        stat_data s;
        // Copied out of the character buffer, so the code does not depend on its alignment.
        std::memcpy(&s, rec, sizeof s);
        // With flag 1 a station present only in the first file still has flag 0 and is dropped,
        // leaving those found in both files. A miss value turns this test off.
        if (!miss_set() && s.flag < flag) continue;
        if (s.value == MISSING_F || (miss_set() && s.value == calc.miss && !calc.outmiss)) continue;
        RAW_report rep{};
        RAW_copy(rep.id, s.id);
        rep.lat = s.lat;
        rep.lon = s.lon;
        MESS_print(level_trace, "Saved: %s %d %f\n", s.id, s.flag, s.value);
        write_value(out.fd, rep, s.value);
    }
    return 1;
}

int RAW_math(const char *op, const char *ifile, const char *cnst, const char *ofile)
{
    MESS_print(level_debug, "ifile: %s\n", resolve(ifile).c_str());
    RawFile in(ifile, 0);
    if (!in.ok()) return 0;
    // Opened after the input, so an input that cannot be opened leaves the output untouched.
    RawFile out(ofile, 1);
    if (!out.ok()) return 0;
    // A text that is not a number counts as 0.
    const float c = static_cast<float>(std::atof(cnst ? cnst : ""));
    RAW_info info{};
    RAW_getinfo(in.fd, &info);
    fill_header(info);
    RAW_putinfo(out.fd, &calc.header);
    each_record(in, [&](RAW_report &rep) {
        if (rep.value[0] == MISSING_F) return true;
        const float r = with_constant(op, rep.value[0], c);
        MESS_print(level_trace, "Updated: %s %f\n", rep.id, r);
        // A missing result, such as from a division by zero, is still written as a record, unlike
        // in RAW_save_table, which leaves the station out.
        write_value(out.fd, rep, r);
        return true;
    });
    ++calc.const_passes;
    return 1;
}

int RAW_extract(const char *ifile, const char *ofile)
{
    RawFile in(ifile, 0);
    if (!in.ok()) return 0;
    RawFile out(ofile, 1);
    if (!out.ok()) return 0;
    RAW_info info{};
    RAW_getinfo(in.fd, &info);
    if (calc.noattr) RAW_set_field_fmt(in.fd, in.sel, "");

    const bool selected = !in.sel.name.empty() || in.sel.code != RAW_FIELD_EACH;
    const char *desc = selected ? RAW_get_field_info(in.fd, in.sel) : nullptr;
    // The selected field is named behind the file's description, as in "Stations-Temperature", by
    // its own description or else by its name. This replaces a description from an earlier
    // command, while the date label below only fills an empty one.
    if (desc || !in.sel.name.empty()) {
        const std::string text = std::string(info.info) + "-" + (desc ? desc : in.sel.name);
        RAW_copy(calc.header.info, text.c_str());
    } else if (!calc.header.info[0]) {
        RAW_copy(calc.header.info, info.info);
    }
    if (!calc.header.datim[0]) RAW_copy(calc.header.datim, info.datim);
    RAW_putinfo(out.fd, &calc.header);

    each_record(in, [&](RAW_report &rep) {
        if (rep.value[0] == MISSING_F) return true;
        MESS_print(level_trace, "Saved: %s %f\n", rep.id, rep.value[0]);
        write_value(out.fd, rep, rep.value[0]);
        return true;
    });
    return 1;
}

int RAW_series(const char *const *words, int argc)
{
    // Starts behind the command word. Without a '=' all remaining words are inputs and the output
    // is "-", a standard stream.
    int eq = 1;
    while (eq < argc && (!words[eq] || words[eq][0] != '=')) ++eq;
    const char *oname = eq + 1 < argc ? words[eq + 1] : "-";
    RawFile out(oname, 1);
    if (!out.ok()) return 0;

    for (int p = 1; p < eq; ++p) {
        MESS_print(level_trace, "Opening file: %s\n", resolve(words[p]).c_str());
        RawFile in(words[p], 0);
        if (!in.ok()) return 0;
        RAW_info info{};
        RAW_getinfo(in.fd, &info);
        // The first input makes the header for the whole output. The order sets the priority: the
        // field description comes first, words behind the output name override it, and the file's
        // own header fills what is still empty.
        if (p == 1) {
            const bool selected = !in.sel.name.empty() || in.sel.code != RAW_FIELD_EACH;
            const char *desc = selected ? RAW_get_field_info(in.fd, in.sel) : nullptr;
            if (desc) RAW_copy(calc.header.info, desc);
            RAW_set_info(words, argc, eq + 2);
            fill_header(info);
            RAW_putinfo(out.fd, &calc.header);
        }
        char label[11];
        // The part behind ':' in the input's name labels its records; without one the position
        // does, "1" for the first file.
        RAW_copy(label, in.format.empty() ? std::to_string(p).c_str() : in.format.c_str());
        each_record(in, [&](RAW_report &rep) {
            if (rep.value[0] == MISSING_F) return true;
            // The label replaces the station id only after each_record has compared the original
            // id with the identifier list.
            RAW_copy(rep.id, label);
            MESS_print(level_trace, "Saved: %s %f\n", rep.id, rep.value[0]);
            write_value(out.fd, rep, rep.value[0]);
            return true;
        });
    }
    return 1;
}

int RAW_math_command(int argc, const char *const *words)
{
    read_options();
    for (int i = 0; i < argc; ++i) MESS_print(level_debug, "Cmd: %d %s\n", i, words[i]);
    if (argc < 1 || !words[0]) return 0;
    const char *cmd = words[0];

    if (is_word(cmd, "sum") || is_word(cmd, "max") || is_word(cmd, "min") || is_word(cmd, "copy") ||
        is_word(cmd, "merge")) {
        Table t;
        if (argc < 2 || !RAW_make_table(&t.tab, words[1])) return 0;
        int i = 2;
        // For "sum a b = o text" the loop stops at i = 3, so the output is words[4] and the
        // description words[5]. Each input is one pass over the table.
        for (; i < argc && std::strcmp(words[i], "="); ++i) RAW_math_table(&t.tab, cmd, words[i]);
        // Set after the tables are read, because RAW_make_table fills the same header from the
        // first file.
        RAW_set_info(words, argc, i + 2);
        // Flag 0 keeps every station whatever pass changed it. Without an output word nothing is
        // saved and the result is 1.
        if (i + 1 < argc) return RAW_save_table(&t.tab, words[i + 1], 0);
        return 1;
    }
    if (is_word(cmd, "ext")) {
        if (argc < 4) {
            MESS_print(level_error, "RAW_math_command: Invalid operation\n");
            return 0;
        }
        return RAW_extract(words[1], words[3]);
    }
    if (is_word(cmd, "series")) return RAW_series(words, argc);

    static const char *const ops[] = {"add", "sub", "mul", "div", "mod", "ge", "le"};
    bool valid = false;
    if (argc >= 5)
        for (const char *op : ops) valid = valid || is_word(words[1], op);
    if (!valid) {
        MESS_print(level_error, "RAW_math_command: Invalid operation\n");
        return 0;
    }
    const char *a = words[0], *op = words[1], *b = words[2], *out = words[4];
    if (a[0] == '#' || b[0] == '#') {
        std::string oper = op;
        // A constant on the left needs the swapped operation, because RAW_math takes the file
        // value as its left operand. "add" and "mul" give the same either way.
        if (a[0] == '#' && (is_word(op, "sub") || is_word(op, "div") || is_word(op, "mod"))) oper = "p" + oper;
        // Emptied because RAW_math only fills empty texts; otherwise the header of an earlier
        // command would reach this output.
        calc.header.info[0] = 0;
        calc.header.datim[0] = 0;
        RAW_set_info(words, argc, 5);
        return a[0] == '#' ? RAW_math(oper.c_str(), b, a + 1, out) : RAW_math(oper.c_str(), a, b + 1, out);
    }
    Table t;
    if (!RAW_make_table(&t.tab, a)) return 0;
    RAW_math_table(&t.tab, op, b);
    RAW_set_info(words, argc, 5);
    return RAW_save_table(&t.tab, out, 1);
}

bool RAW_one_float_format(const char *fmt)
{
    int conversions = 0;
    for (const char *p = fmt; *p; ++p) {
        if (*p != '%') continue;
        // "%%" prints a percent sign and takes no argument, so "%5.1f%%" still counts as one
        // conversion.
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++p;
        while (*p && std::strchr("-+ #0", *p)) ++p;
        // Width and precision of at most three digits: a wider number is
        // no number format but a request for megabytes of blanks.
        const char *digits = p;
        while (*p >= '0' && *p <= '9') ++p;
        if (p - digits > 3) return false;
        if (*p == '.') {
            digits = ++p;
            while (*p >= '0' && *p <= '9') ++p;
            if (p - digits > 3) return false;
        }
        // The test for the end of the text is needed because strchr also finds the terminating
        // NUL. A '*' or a length modifier such as 'l' is refused here too, being none of the
        // listed letters.
        if (!*p || !std::strchr("fFeEgGaA", *p)) return false;
        ++conversions;
    }
    return conversions == 1;
}
