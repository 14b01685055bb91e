// The process-wide resource list, the definition rows of the resource
// identifiers and the conversions of resource texts.
#include "core/resrc.h"
#include "zevresrc.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Text = std::unique_ptr<char[]>;

// One resource: the index of its row in the program's table (-9999 for a
// free resource), its name, its value (NULL: present without a value) and
// its conversion.
struct Node {
    int index;
    std::string name;
    Text data;
    DEF_convert cvt;
};

// Nodes are held by pointer, so a Node* from find() or create() stays valid while `list` grows.
// RES_reset is what ends the life of nodes and retired values.
struct State {
    std::vector<std::unique_ptr<Node>> list;  // creation order
    // Values replaced since start: kept so that every text handed out by
    // RES_get, CV_string or CV_device stays valid for the whole run.
    std::vector<Text> retired;
    int argc = 0;
    // Borrowed from the caller of RES_setCL, not copied.
    char **argv = nullptr;
};
State st;

// Copies `n` characters and adds the ending null. Gives an empty Text when memory runs out, which
// a node then shows as "no value".
Text copy_text(const char *s, size_t n)
{
    Text t(new (std::nothrow) char[n + 1]);
    if (t) {
        std::memcpy(t.get(), s, n);
        t[n] = '\0';
    }
    return t;
}

// A null text stays null, which is how a resource comes to be present without a value.
Text copy_text(const char *s) { return s ? copy_text(s, std::strlen(s)) : Text(); }

// Exact, case-sensitive search in creation order. A null name matches nothing.
Node *find(const char *name)
{
    if (!name) return nullptr;
    for (auto &n : st.list)
        if (n->name == name) return n.get();
    return nullptr;
}

void replace(Node *n, Text data)
{
    // Moving the pointer leaves the characters where they are, so texts handed out earlier still
    // read the old value.
    if (n->data) st.retired.push_back(std::move(n->data));
    n->data = std::move(data);
}

// Adds a node without a value at the end of the list, which keeps ownership; the caller gets a
// plain pointer, or null when memory runs out. It does not look for duplicates, so RES_new and
// RES_append call find() first.
Node *create(int index, const char *name, DEF_convert cvt)
{
    auto node = std::unique_ptr<Node>(new (std::nothrow) Node{index, name ? name : "", Text(), cvt});
    if (!node) return nullptr;
    st.list.push_back(std::move(node));
    return st.list.back().get();
}

// Two identifiers may share one resource name with different conversions: RES_filename copies a
// single text, while RES_filenames takes the same "filename" as a list.
struct Row {
    res_type key;
    const char *def;
    const char *env;
    const char *cmd;  // abbreviation, or a positional code "1".."10"
    DEF_convert cvt;
};

// The definition rows of every identifier that has one, by identifier.
constexpr Row rows[] = {
    {RES_background, "background", "zevback", "bg", CV_string},
    {RES_batch, "batch", "zevbatch", "ba", CV_batch},
    {RES_bull_file, "bull_file", "zevbullfile", "bf", CV_string},
    {RES_city_file, "city_file", "zevcity", "cf", CV_string},
    {RES_color_clabel, "color_clabel", "zevclrclab", "cocl", CV_string},
    {RES_color_cloud, "color_cloud", "zevclrcld", "cocd", CV_string},
    {RES_color_cmap, "color_cmap", "zevclrcmap", "cocm", CV_string},
    {RES_color_cont, "color_cont", "zevclrcont", "coco", CV_string},
    {RES_color_data, "color_data", "zevclrdata", "cod", CV_string},
    {RES_color_fill, "color_fill", "zevclrfill", "cof", CV_string},
    {RES_color_front, "color_front", "zevclrfront", "cofr", CV_string},
    {RES_color_grid, "color_grid", "zevclrgrid", "cogr", CV_string},
    {RES_color_hodo, "color_hodo", "zevclrhodo", "coh", CV_string},
    {RES_color_hodtxt, "color_hodtxt", "zevclrhdtxt", "coht", CV_string},
    {RES_color_label, "color_label", "zevclrlab", "cola", CV_string},
    {RES_color_line, "color_line", "zevclrln", "coln", CV_string},
    {RES_color_map, "color_map", "zevclrmap", "com", CV_string},
    {RES_color_pop, "color_pop", "zevclrpop", "copp", CV_string},
    {RES_color_sound, "color_sound", "zevclrsnd", "cosd", CV_string},
    {RES_color_table, "color_table", "zevclrtbl", "ct", CV_string},
    {RES_color_text, "color_text", "zevclrtext", "cot", CV_string},
    {RES_color_therm, "color_therm", "zevclrtherm", "coth", CV_string},
    {RES_color_thrmtxt, "color_thrmtxt", "zevclrthtxt", "cott", CV_string},
    {RES_color_wind, "color_wind", "zevclrwind", "cowd", CV_string},
    {RES_color_wx, "color_wx", "zevclrwx", "cowx", CV_string},
    {RES_command, "command", "zevcommand", "10", CV_strings},
    {RES_commands, "command", "zevcommand", "cd", CV_string},
    {RES_con_base, "con_base", "zevconbase", "cb", CV_float},
    {RES_con_interval, "con_interval", "zevconint", "in", CV_float},
    {RES_con_path, "con_path", "zevcon", "cp", CV_path},
    {RES_current, "current", "zevcurrent", "cu", CV_current},
    {RES_data_path, "data_path", "zevdata", "dp", CV_path},
    {RES_draw, "draw", "zevdraw", "dr", CV_draw},
    {RES_decode_hour, "decode_hour", "zevdecode", "dh", CV_string},
    {RES_device, "device", "zevdevice", "de", CV_device},
    {RES_file_param, "file_param", "zevfileparam", "pf", CV_file_param},
    {RES_file_path, "file_path", "zevfile", "fp", CV_path},
    {RES_filename, "filename", "zevfilename", "1", CV_strcpy},
    {RES_filenames, "filename", "zevfilename", "10", CV_strings},
    {RES_font_list, "font_list", "zevfontlist", "fl", CV_string},
    {RES_forecast, "forecast", "zevforecast", "fc", CV_string},
    {RES_geometry, "geometry", "zevgeometry", "ge", CV_string},
    {RES_grid_num, "grid_num", "zevgridnum", "gn", CV_string},
    {RES_grid_path, "grid_path", "zevgrid", "gp", CV_path},
    {RES_grid_type, "grid_type", "zevgridtype", "gt", CV_int},
    {RES_help, "help", "zevhelp", "h", CV_help},
    {RES_hour, "hour", "zevhour", "ho", CV_hour},
    {RES_icon, "icon", "zevicon", "ic", CV_bool},
    {RES_identifier, "identifier", "zevident", "id", CV_string},
    {RES_image_path, "image_path", "zevimage", "ip", CV_string},
    {RES_in_file, "in_file", "zevinfile", "if", CV_string},
    {RES_in_files, "in_file", "zevinfile", "if", CV_string},
    {RES_ingestor, "ingestor", "zevingestor", "di", CV_ingestor},
    {RES_input, "input", "zevin", "in", CV_string},
    {RES_label, "label", "zevlabel", "la", CV_string},
    {RES_level, "level", "zevlevel", "le", CV_string},
    {RES_map_file, "map_file", "zevmap", "mf", CV_string},
    {RES_message, "message", "zevmess", "me", CV_mess},
    {RES_model, "model", "zevmodel", "mo", CV_string},
    {RES_name_conv, "name_conv", "zevnameconv", "nc", CV_name},
    {RES_num_hour, "num_hour", "zevnumhour", "nh", CV_string},
    {RES_object_param, "object_param", "zevobject", "oa", CV_string},
    {RES_out_file, "out_file", "zevoutfile", "of", CV_string},
    {RES_output, "output", "zevout", "ou", CV_string},
    {RES_parameter, "parameter", "zevparam", "pa", CV_string},
    {RES_plot_domain, "plot_domain", "zevdomain", "pd", CV_domain},
    {RES_plot_format, "plot_format", "zevformat", "fm", CV_string},
    {RES_plot_param, "plot_param", "zevpltparam", "pp", CV_string},
    {RES_plot_scale, "plot_scale", "zevscale", "sc", CV_float},
    {RES_plot_type, "plot_type", "zevplot", "pl", CV_plot_type},
    {RES_product, "product", "zevproduct", "ph", CV_string},
    {RES_raw_path, "raw_path", "zevraw", "rp", CV_path},
    {RES_region, "region", "zevregion", "re", CV_region},
    {RES_stat_prior, "stat_prior", "zevprior", "pr", CV_int},
    {RES_state, "state", "zevstate", "st", CV_string},
    {RES_table, "table", "zevtable", "ta", CV_bool},
    {RES_time, "time", "zevtime", "ft", CV_string},
    {RES_title, "title", "zevtitle", "ti", CV_string},
    {RES_values, "value", "zevvalue", "10", CV_strings},
    {RES_variable, "variable", "zevvar", "va", CV_string},
    {RES_watch_path, "watch_path", "zevwatch", "wp", CV_path},
    {RES_window_num, "window_num", "zevwindownum", "wn", CV_int},
    {RES_color_watch, "color_watch", "zevclrwatch", "cowa", CV_string},
    {RES_log_file, "log_file", "zevlog", "lf", CV_string},
    {RES_grid_domain, "grid_domain", "zevgrddomain", "gd", CV_domain},
    {RES_inputg, "input", "zevin", "inp", CV_string},
    {RES_text_path, "text_path", "zevtext", "tp", CV_path},
    {RES_model_path, "model_path", "zevmpath", "mp", CV_path},
    {RES_sat_path, "sat_path", "zevsat", "sp", CV_path},
};

// Global flags written by the conversions.
constexpr int FLAG_device = 2;
constexpr int FLAG_plot_type = 11;
constexpr int FLAG_file_param = 15;
constexpr int FLAG_batch_mode = 19;
constexpr int FLAG_help_req = 20;

bool starts_number(const char *s, bool sign)
{
    // The cast matters because isdigit is undefined for negative char values.
    return std::isdigit(static_cast<unsigned char>(*s)) || (sign && (*s == '-' || *s == '+'));
}

// Reads up to the first character that does not fit the base, so "12abc" gives 12. Values out of
// range stop at the limits of long.
long to_long(const char *s, int base)
{
    return std::strtol(s, nullptr, base);
}

// Where long has 64 bits, 3000000000 becomes 2147483647 instead of wrapping to a negative number.
int clamp_int(long v)
{
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Reads up to `width` digits when the text at *p begins with a digit.
void digits(const char **p, int width, int *field)
{
    // Without a digit the field keeps its missing value and the pointer stays put, so a short "#"
    // text simply leaves its later fields missing.
    if (!std::isdigit(static_cast<unsigned char>(**p))) return;
    int v = 0, n = 0;
    // The width separates fields written without a gap: "20240115" read with widths 4, 2 and 2
    // gives 2024, 1 and 15.
    while (n < width && std::isdigit(static_cast<unsigned char>(**p))) {
        v = v * 10 + (**p - '0');
        ++*p;
        ++n;
    }
    *field = v;
}

// The user time of the "hour" resource: the five date fields it names,
// every other one missing.
void conv_hour(const char *s)
{
    // The branches below fill in only what the text names. They are tested in order, so the
    // fixed-length forms come before the looser ones.
    Date t = {MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, 0};
    size_t len = std::strlen(s);
    bool colon = std::strchr(s, ':') != nullptr;
    bool digit0 = std::isdigit(static_cast<unsigned char>(*s)) != 0;
    // Full date from the year down: "#202401151230" is 2024, month 1, day 15, 12:30. It may stop
    // after any field.
    if (*s == '#') {
        const char *p = s + 1;
        digits(&p, 4, &t.year);
        digits(&p, 2, &t.month);
        digits(&p, 2, &t.day);
        digits(&p, 2, &t.hour);
        digits(&p, 2, &t.min);
    } else if (len == 6 && !colon) {
        // Month, day and hour: "011512" is month 1, day 15, hour 12. The colon test keeps
        // "2d6:30", also six characters long, for the 'd' form below.
        std::sscanf(s, "%2d%2d%2d", &t.month, &t.day, &t.hour);
    } else if (len == 4 && digit0 && !colon) {
        // Day and hour: "1512" is day 15, hour 12. The first character must be a digit, so "-112"
        // goes on to the hour form.
        std::sscanf(s, "%2d%2d", &t.day, &t.hour);
    } else if (len == 3 && digit0 && !colon) {
        // With three digits the day has one: "112" is day 1, hour 12.
        std::sscanf(s, "%1d%2d", &t.day, &t.hour);
    } else if (std::strchr(s, 'd')) {
        // "2d6:30" gives day 2, hour 6, minute 30; parts left out at the end stay missing.
        std::sscanf(s, "%dd%d:%d", &t.day, &t.hour, &t.min);
    } else if (*s == ':') {
        std::sscanf(s, ":%d", &t.min);
    } else if (std::strncmp(s, "-:", 2) == 0) {
        // The minus stands before the colon, out of reach of %d, so the sign is applied by hand:
        // "-:30" gives -30.
        if (std::sscanf(s, "-:%d", &t.min) == 1) t.min = -t.min;
    } else {
        // Plain hour with optional minutes: "12" sets the hour alone, "-1:30" gives hour -1 and
        // minute 30.
        std::sscanf(s, "%d:%d", &t.hour, &t.min);
        // "-0:30" is thirty minutes back
        if (*s == '-' && t.hour == 0) {
            t.hour = MISSING;
            if (t.min != MISSING) t.min = -t.min;
        }
    }
    // Reached from every branch, so a text that matches nothing still sets a time with its date
    // fields missing.
    FILE_set_time(&t);
}

// Case does not matter, and an unknown word leaves the flag as it was.
void conv_file_param(const char *s)
{
    if (stricmp(s, "use") == 0 || stricmp(s, "reuse") == 0) FLAG_set(FLAG_file_param, 3);
    else if (stricmp(s, "over") == 0 || stricmp(s, "calc") == 0 || stricmp(s, "recalc") == 0)
        FLAG_set(FLAG_file_param, 1);
    else if (stricmp(s, "app") == 0) FLAG_set(FLAG_file_param, 2);
}

// Several words can share a code, as "strm" and "stream" both give 23. An unknown word leaves the
// plot type unchanged.
void conv_plot_type(const char *s)
{
    struct Kw { const char *word; int type; };
    static const Kw kws[] = {
        {"raw", 0},    {"none", 99},  {"value", 17}, {"gvalue", 17}, {"cf", 15},    {"lcf", 16},
        {"ln", 12},    {"dln", 13},   {"ndln", 14},  {"vect", 21},   {"barb", 22},  {"strm", 23},
        {"stream", 23}, {"an", 54},   {"number", 54}, {"pm", 55},    {"skewt", 62}, {"ema", 63},
        {"teph", 64},  {"rteph", 65}, {"stuve", 61}, {"hodo", 69},
    };
    for (const Kw &k : kws) {
        if (stricmp(s, k.word) == 0) {
            FLAG_set(FLAG_plot_type, k.type);
            return;
        }
    }
}

// Reads a comma list of switches, each with an optional sign. "map,data" clears the plot switches
// and turns on those two, while "-map" turns off one and keeps the rest.
void conv_draw(const char *s)
{
    struct Sw { const char *word; int sw; };
    static const Sw sws[] = {
        {"text_ul", 1}, {"text_uc", 2}, {"text_ur", 3}, {"text_ll", 4}, {"text_lc", 5},
        {"text_lr", 6}, {"sum", 10},    {"data", 7},    {"grid", 9},    {"map", 8},
        {"bord", 11},
    };
    char **items = nullptr;
    int n = 0;
    parse_string(s, ',', &n, &items);
    for (int i = 0; i < n; ++i) {
        const char *w = items[i];
        int val = 1;
        if (*w == '+') {
            ++w;
        } else if (*w == '-') {
            val = 0;
            ++w;
        } else if (i == 0) {
            // Only the first item may reset; a plain word further on adds to what the earlier
            // items switched on.
            FLAG_resetplot(0);  // a plain first item names all that is drawn
        }
        if (stricmp(w, "none") == 0) {
            FLAG_setplot(12, 0);
        } else if (stricmp(w, "all") == 0) {
            FLAG_setplot(12, 1);
        } else if (stricmp(w, "text") == 0) {
            FLAG_setplot(0, val);
            FLAG_setplot(11, val);
        } else {
            for (const Sw &x : sws)
                if (stricmp(w, x.word) == 0) FLAG_setplot(x.sw, val);
        }
    }
    // The words point into this list, so it is released only after the loop.
    free_parsed_array(n, items);
}

// Decodes into a copy so that an invalid (or empty) text leaves the
// caller's domain as it was; DOM_decode still reports the invalid text.
void conv_domain(const char *s, Domain *out)
{
    Domain tmp;
    int r = DOM_decode(s, &tmp);
    // Results 1 and 2 are the ones that mean a domain was read; -1 and -9999 leave `out` alone.
    if (r == 1 || r == 2) *out = tmp;
}

}  // namespace

// Runs the conversion of each resource that belongs to a row of `table` and writes to that row's
// `out`. Conversions without a target, such as CV_batch, also work through a row with a null
// `out`.
void resrc_detail::startup_conversions(RES_defobj *table, int rows)
{
    // Loops by index and reads the size again each round, so the loop stays valid even if the list
    // grows during a conversion.
    for (size_t k = 0; k < st.list.size(); ++k) {
        Node *n = st.list[k].get();
        // Skips free resources, whose index is negative, and indexes beyond the table.
        if (n->index < 0 || n->index >= rows) continue;
        const RES_defobj &row = table[n->index];
        if (n->cvt == CV_strings && row.out) {
            char ***list = static_cast<char ***>(row.out);
            *list = nullptr;
            int num = 0;
            // Splits at the newline that RES_append puts between values; a resource without a
            // value gives a null list and count 0.
            if (n->data) parse_string(n->data.get(), '\n', &num, list);
            if (num < 0) num = 0;
            if (row.num) *row.num = num;
        } else {
            // The value may be null here, which RES_conv_data needs to see: for CV_bool it means
            // true.
            RES_conv_data(n->data.get(), row.out, n->cvt);
        }
    }
}

// Frees the retired values too, so no text obtained earlier from RES_get or a CV_string conversion
// may be used after this call.
void RES_reset()
{
    st.list.clear();
    st.retired.clear();
    st.argc = 0;
    st.argv = nullptr;
}

// Sets a resource, creating it if needed. An existing one keeps its place in the list but takes
// the new value, index and conversion.
int RES_new(int index, const char *name, const char *data, DEF_convert cvt)
{
    Node *n = find(name);
    if (!n) n = create(index, name, cvt);
    if (!n) return -1;
    // The copy is made before the old value is retired, so `data` may point into the resource's
    // own value.
    replace(n, copy_text(data));
    n->cvt = cvt;
    n->index = index;
    return 0;
}

// Adds a value to a list resource: "a" and then "b" are stored as "a\nb". An existing resource
// keeps its index and conversion, unlike in RES_new.
int RES_append(int index, const char *name, const char *data, DEF_convert cvt)
{
    Node *n = find(name);
    if (!n) {
        n = create(index, name, cvt);
        if (!n) return -1;
        n->data = copy_text(data);
        return 0;
    }
    // A null value adds nothing to an existing resource, not even a separator.
    if (!data) return 0;
    if (!n->data) {
        n->data = copy_text(data);
        return 0;
    }
    // The newline is the separator that RES_getvals and the startup conversions split at for
    // CV_strings.
    std::string joined = std::string(n->data.get()) + "\n" + data;
    replace(n, copy_text(joined.c_str(), joined.size()));
    return 0;
}

// The MISSING index makes this a free resource. Putting a value under the name of a table resource
// detaches it from its row, so the startup conversions pass over it.
int RES_put(const char *name, const char *value) { return RES_new(MISSING, name, value, CV_string); }

// Null means the resource is absent, "" that it has no value or an empty one. The text belongs to
// the list and must not be freed.
const char *RES_get(const char *name)
{
    Node *n = find(name);
    if (!n) return nullptr;
    return n->data ? n->data.get() : "";
}

// Converts with the caller's `cvt`, not the stored one. Returns 0 for an absent resource or a null
// target, even for conversions that only set a flag.
int RES_getval(const char *name, void *data, DEF_convert cvt)
{
    Node *n = find(name);
    if (!n || !data) return 0;
    return RES_conv_data(n->data.get(), data, cvt);
}

int RES_getvals(const char *name, int *paramc, char ***paramv)
{
    *paramc = 0;
    *paramv = nullptr;
    Node *n = find(name);
    if (!n || !n->data) return 0;
    int num = 0;
    // The stored conversion picks the separator: CV_strings values are split at newlines and may
    // contain commas, others are split at commas.
    parse_string(n->data.get(), n->cvt == CV_strings ? '\n' : ',', &num, paramv);
    // A negative count is treated as an empty list, so callers see 0 and a null pointer.
    if (num < 0) {
        *paramv = nullptr;
        num = 0;
    }
    *paramc = num;
    return num;
}

int RES_fill_obj(RES_defobj *obj, const char *def, const char *env, const char *cmd,
                 DEF_convert cvt, void *out, int *num)
{
    obj->def = def;
    obj->env = env;
    obj->cmd = cmd;
    obj->cvt = cvt;
    obj->out = out;
    obj->num = num;
    return 1;
}

// Fills `obj` with the definition row of `key`. The output and count pointers are set to null, so
// they have to be supplied afterwards.
int RES_enter(RES_defobj *obj, res_type key)
{
    for (const Row &r : rows) {
        if (r.key == key) return RES_fill_obj(obj, r.def, r.env, r.cmd, r.cvt, nullptr, nullptr);
    }
    // An unknown identifier still gets a usable row, with empty texts and CV_none, and the result
    // is 1 as for a known one.
    RES_fill_obj(obj, "", "", "", CV_none, nullptr, nullptr);
    // Printed whatever the message level, so an unknown identifier is seen.
    std::printf("%d\n", static_cast<int>(key));
    std::fflush(stdout);
    return 1;
}

int RES_list()
{
    // Goes through the list in creation order; a null and an empty value print alike.
    for (auto &n : st.list) {
        if (n->data && n->data[0]) MESS_print(8, "%s: %s\n", n->name.c_str(), n->data.get());
        else MESS_print(8, "%s:\n", n->name.c_str());
    }
    return 0;
}

// Keeps the pointer only, so `argv` must live as long as the program name is asked for.
int RES_setCL(int argc, char **argv)
{
    st.argc = argc;
    st.argv = argv;
    return 1;
}

const char *RES_get_prog() { return (st.argv && st.argc > 0) ? st.argv[0] : nullptr; }

char *RES_get_progname(char *prog, size_t len)
{
    static char fallback[] = "ZEV";
    const char *arg0 = RES_get_prog();
    if (!arg0) arg0 = fallback;
    // Drops the directory: "bin/zmap" gives "zmap", and a name without a slash is used whole.
    const char *slash = std::strrchr(arg0, '/');
    const char *name = slash ? slash + 1 : arg0;
    if (!prog) {
        const size_t n = std::strlen(name) + 1;
        char *p = static_cast<char *>(std::malloc(n));
        if (!p) return fallback;
        std::memcpy(p, name, n);
        return p;
    }
    // A name that is too long is cut to len - 1 characters; with len 0 nothing is written.
    if (len) std::snprintf(prog, len, "%s", name);
    return prog;
}

// Only the first letter counts, in either case: "ps" and "Printer" both give 4. A null, empty or
// unknown name gives 1. The number is only returned; RES_conv_data stores it as a flag.
int RES_set_device(const char *str)
{
    switch (str ? std::tolower(static_cast<unsigned char>(*str)) : 0) {
    case 'p': return 4;
    case 'h':
    case 'q': return 5;
    case 'm': return 3;
    case 'w': return 6;
    default: return 1;
    }
}

// Works in three stages: conversions that need no value, those that need a value but no target,
// and those that need both. The result 1 means the conversion was handled, not that `out` changed.
int RES_conv_data(const char *data, void *out, DEF_convert cvt)
{
    if (cvt == CV_batch) {
        // Any value, "no" included, turns batch mode on.
        FLAG_set(FLAG_batch_mode, 1);
        if (!MESS_check_set()) MESS_set(0, 255);
        return 1;
    }
    if (cvt == CV_help) {
        FLAG_set(FLAG_help_req, 1);
        return 1;
    }
    if (cvt == CV_bool && out) {
        int *b = static_cast<int *>(out);
        // A null value counts as true, so naming the resource is enough to switch it on. A word
        // outside both lists leaves the target unchanged.
        if (!data || stricmp(data, "true") == 0 || stricmp(data, "on") == 0 || stricmp(data, "yes") == 0)
            *b = 1;
        else if (stricmp(data, "false") == 0 || stricmp(data, "off") == 0 || stricmp(data, "no") == 0)
            *b = 0;
        return 1;
    }
    // From here on a value is required; the flag conversions below ignore `out`, so they come
    // before its null check.
    if (!data) return 0;
    switch (cvt) {
    case CV_mess: MESS_set_str(data); return 1;
    case CV_hour: conv_hour(data); return 1;
    case CV_file_param: conv_file_param(data); return 1;
    case CV_plot_type: conv_plot_type(data); return 1;
    case CV_draw: conv_draw(data); return 1;
    default: break;
    }
    if (!out) return 0;
    switch (cvt) {
    case CV_int:
        // A text that is not a number leaves the target at its default. "0x1F" gives 31, while
        // "010" gives 10, since a leading zero does not mean octal.
        if (starts_number(data, true))
            *static_cast<int *>(out) = clamp_int((data[1] == 'x' || data[1] == 'X') ? to_long(data, 16) : to_long(data, 10));
        return 1;
    case CV_short:
        // No sign is accepted, so a number cannot be negative and only the upper limit needs a
        // check: 40000 becomes 32767.
        if (starts_number(data, false)) {
            long v = to_long(data, 10);
            *static_cast<short *>(out) = static_cast<short>(v > SHRT_MAX ? SHRT_MAX : v);
        }
        return 1;
    case CV_long:
        if (starts_number(data, false)) *static_cast<long *>(out) = to_long(data, 10);
        return 1;
    // Unlike CV_int, this writes in every case: atof gives 0 for a text that is not a number.
    case CV_float: *static_cast<float *>(out) = static_cast<float>(std::atof(data)); return 1;
    case CV_color: *static_cast<long *>(out) = to_long(data, 10); return 1;
    // Hands out the pointer itself, not a copy, so it lives as long as `data`; for stored values
    // the retired list ensures that.
    case CV_string: *static_cast<const char **>(out) = data; return 1;
    case CV_strcpy:
        // The target must hold RES_STRCPY_LEN bytes. A longer value is refused whole rather than
        // cut, and the target stays unchanged.
        if (std::strlen(data) >= RES_STRCPY_LEN) {
            MESS_print(192, "RES_conv_data: value longer than %zu characters: %.40s...\n",
                       RES_STRCPY_LEN - 1, data);
            return 0;
        }
        std::snprintf(static_cast<char *>(out), RES_STRCPY_LEN, "%s", data);
        return 1;
    case CV_path: {
        // The caller owns the copy (free), also the empty one for "none".
        std::string path = stricmp(data, "none") == 0 ? "" : data;
        // Gives paths a closing '/', so "data/grid" becomes "data/grid/". The empty path is left
        // alone, as adding one would turn it into the root directory.
        if (!path.empty() && path.back() != '/') path += '/';
        char *p = static_cast<char *>(std::malloc(path.size() + 1));
        if (!p) return 0;
        std::memcpy(p, path.c_str(), path.size() + 1);
        *static_cast<char **>(out) = p;
        return 1;
    }
    case CV_region:
    // Returns 1 even for an invalid text, in which case the target keeps its old domain.
    case CV_domain: conv_domain(data, static_cast<Domain *>(out)); return 1;
    case CV_device: {
        // Item 0 names the device; the text after the first ',' is the
        // connection text, handed out inside the stored value.
        char **items = nullptr;
        int n = 0;
        parse_string(data, ',', &n, &items);
        FLAG_set(FLAG_device, n > 0 ? RES_set_device(items[0]) : 1);
        free_parsed_array(n, items);
        // "ps,out.ps" sets the device flag to 4 and hands out "out.ps"; later commas stay in the
        // text. It points into `data`, not into `items`, which has just been freed. Without a
        // comma the target is unchanged.
        if (n >= 2) *static_cast<const char **>(out) = std::strchr(data, ',') + 1;
        return 1;
    }
    // Accepted without converting anything. Lists need a count as well as a target, so
    // startup_conversions and RES_getvals split them instead.
    case CV_none:
    case CV_current:
    case CV_name:
    case CV_ingestor:
    case CV_strings: return 1;
    default: return 0;
    }
}
