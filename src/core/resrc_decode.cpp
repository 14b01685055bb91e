// Start-up decoding of resources: the search path of defaults files and loop
// windows, the environment and the command line, later sources winning.
#include "core/resrc.h"
#include "zevresrc.h"

#include "core/mqueue.h"
#include "msq.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Resolves a program's resources at start-up by writing each source into the resource list in
// turn, so that a later source replaces what an earlier one stored. RES_init turns two identifier
// lists into a row table ended by a NULL name and hands it to RES_decode. That runs prescan,
// search_path, environment and command_line in this order, because the search needs the path and
// title that prescan finds. The conversions come last and work on the final values. The state
// shared by the steps is loop_win, set while the path is walked and used again for the command
// line.
constexpr const char *DEFAULT_PATH = ".:/home/zev/etc:/usr/local/zev/etc";
constexpr size_t MAX_OPTION = 49;  // characters of an option name used
constexpr size_t MAX_ENV_VALUE = 4096;

// The loop window of the last "#N" item of the search path, which also
// receives the command-line values and the final "quit".
struct LoopWindow {
    int qid = -1;
    int conn = -1;
    bool connected() const { return conn >= 0; }
};
LoopWindow loop_win;

// Sends a request and reads one reply.
void loop_request(const std::string &text)
{
    char item[MQ_TEXT_LEN + 1];
    MQ_put(loop_win.qid, loop_win.conn, "%s", text.c_str());
    MQ_get(loop_win.qid, loop_win.conn, item);
}

// Loop window N: the value of every row it holds; the rows it lacks but an
// earlier item gave are sent to it.
void loop_window(const char *num, RES_defobj *table)
{
    // Forgets the previous window first, so with "#1:#2" only window 2 gets the command-line
    // values, and no window does if 2 cannot be reached.
    loop_win = LoopWindow{};
    char *end = nullptr;
    const long n = std::strtol(num, &end, 10);
    // Only a number names a loop window.
    const int qid = (end == num || *end) ? -1 : MQ_open(static_cast<int>(n));
    if (qid == -1) {
        MESS_print(192, "ZOZodav window: %s not running or no message queue exists\n", num);
        return;
    }
    const int conn = qid < 0 ? -1 : MQ_connect(qid);
    if (conn < 0) {
        MESS_print(192, "ZOZodav window: %s unable to connect\n", num);
        return;
    }
    loop_win = {qid, conn};
    // All queries go out before any reply is read. The reading loop below walks the rows in the
    // same order and skips the same empty names, which is what ties each reply to its row.
    for (int r = 0; table[r].def; ++r) {
        if (*table[r].def) MQ_put(qid, conn, "%s", (std::string("query res ") + table[r].def).c_str());
    }
    int sets = 0;
    char item[MQ_TEXT_LEN + 1];
    for (int r = 0; table[r].def; ++r) {
        if (!*table[r].def) continue;
        bool got = false;
        int status;
        // A row's answer is a run of texts ended by a non-zero status. Each usable text replaces
        // the one before, so the last one stands; empty texts and those starting with '!' or a
        // newline count as no value.
        while ((status = MQ_get(qid, conn, item)) == 0) {
            if (!item[0] || item[0] == '!' || item[0] == '\n') continue;
            std::string value = item;
            value.pop_back();  // the newline that ends a value
            RES_new(r, table[r].def, value.c_str(), table[r].cvt);
            got = true;
        }
        if (status == -3) MESS_print(192, "ZOZodav not running!\n");
        if (!got) {
            if (const char *have = RES_get(table[r].def)) {
                MQ_put(qid, conn, "%s", (std::string("set res ") + table[r].def + " " + have).c_str());
                ++sets;
            }
        }
    }
    // The replies to the "set" requests are collected only here, since reading them inside the
    // loop would take the query replies of later rows instead.
    for (int i = 0; i < sets; ++i) MQ_get(qid, conn, item);
}

bool is_option(const char *a)
{
    // The letter after the dash is required so that "-5" or "-.5" can be a value or a positional
    // argument.
    return a[0] == '-' && std::isalpha(static_cast<unsigned char>(a[1]));
}

bool is_long_option(const char *a)
{
    return a[0] == '-' && a[1] == '-' && std::isalpha(static_cast<unsigned char>(a[2]));
}

// Name of an option (text after the dashes up to '=') and its value (after
// '=', else the next argument unless that is an option itself).
struct Option {
    std::string name;
    const char *value = nullptr;
    bool from_next = false;
};

Option read_option(const char *arg, int dashes, int *i, int argc, char **argv)
{
    Option o;
    const char *body = arg + dashes;
    const char *eq = std::strchr(arg + 1, '=');
    // For "-df=/tmp" the body starts at 'd' and '=' is 2 characters on, giving the name "df" and
    // the value "/tmp". "-df=" gives an empty value, not NULL.
    size_t n = eq ? static_cast<size_t>(eq - body) : std::strlen(body);
    o.name.assign(body, n < MAX_OPTION ? n : MAX_OPTION);
    if (eq) {
        o.value = eq + 1;
    } else if (*i + 1 < argc && !is_option(argv[*i + 1])) {
        // Moves the caller's index onto the value, so its loop goes on after it.
        o.value = argv[++*i];
        o.from_next = true;
    }
    return o;
}

// The options that steer the search: a title ("-na", compared with case)
// and the search path ("-df").
void prescan(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!is_option(argv[i])) continue;
        Option o = read_option(argv[i], 1, &i, argc, argv);
        // Accepts any leading part of "name", such as "n" or "na"; the size limit keeps out longer
        // words like "names".
        if (o.name.size() <= 4 && std::strncmp("name", o.name.c_str(), o.name.size()) == 0) {
            if (o.value) {
                RES_new(MISSING, "name", o.value, CV_string);
                DEF_name(o.value);
            }
        } else if (o.name.compare(0, 7, "default") == 0 || o.name.compare(0, 2, "df") == 0) {
            if (o.value) RES_new(MISSING, "default", o.value, CV_string);
        }
    }
}

bool steering_option(const std::string &name)
{
    return (name.size() <= 4 && strnicmp("name", name.c_str(), static_cast<int>(name.size())) == 0) ||
           strnicmp(name.c_str(), "default", 7) == 0 || strnicmp(name.c_str(), "df", 2) == 0;
}

int pos_code(const RES_defobj &row)
{
    return (row.cmd && std::isdigit(static_cast<unsigned char>(*row.cmd))) ? std::atoi(row.cmd) : 0;
}

bool keyed(const RES_defobj &row)
{
    return row.def && *row.def && row.cmd && *row.cmd && !pos_code(row);
}

void read_defaults(const char *item, RES_defobj *table)
{
    if (DEF_open(item) != 0) return;
    char resrc[256], value[256];
    while (DEF_get(resrc, value, sizeof resrc, sizeof value) == 1) {
        bool matched = false;
        // There is no break on a match: one line of a defaults file sets every row it matches.
        for (int r = 0; table[r].def; ++r) {
            if (!*table[r].def || !DEF_cmp(table[r].def, resrc)) continue;
            MESS_print(0x80000000u, "RESRC: %s=%s\n", resrc, value);
            RES_new(r, table[r].def, value, table[r].cvt);
            matched = true;
        }
        // A valid line that fits no row is still kept, as a free resource under its parsed name.
        if (!matched && DEF_valid(resrc)) {
            char name[256];
            DEF_parse_name(resrc, name, sizeof name);
            RES_new(MISSING, name, value, CV_string);
        }
    }
    DEF_close();
}

void search_path(RES_defobj *table)
{
    const char *path = RES_get("default");
    if (!path) path = DEFAULT_PATH;
    char **items = nullptr;
    int n = 0;
    parse_string(path, ':', &n, &items);
    std::vector<std::string> list;
    for (int i = 0; i < n; ++i) list.emplace_back(items[i]);
    free_parsed_array(n, items);
    if (list.empty()) list.emplace_back("");  // an empty path reads ".zevdef"
    DEF_clr_tag();
    for (const std::string &item : list) {
        // For an empty item item[0] is the terminating '\0', so it falls through to read_defaults.
        if (item[0] == '+') {
            DEF_tag(item.c_str() + 1);
        } else if (item[0] == '#') {
            loop_window(item.c_str() + 1, table);
        } else {
            read_defaults(item.c_str(), table);
        }
    }
}

void environment(RES_defobj *table)
{
    std::vector<char> value(MAX_ENV_VALUE);
    for (int r = 0; table[r].def; ++r) {
        if (!*table[r].def) continue;
        if (DEF_env(table[r].def, table[r].env, value.data(), value.size()))
            RES_new(r, table[r].def, value.data(), table[r].cvt);
    }
}

int find_row(RES_defobj *table, const std::string &name)
{
    // Abbreviations of all rows are tried before any full name, so an abbreviation in a late row
    // beats an equal name in an early one. Both comparisons ignore case.
    for (int r = 0; table[r].def; ++r)
        if (keyed(table[r]) && stricmp(table[r].cmd, name.c_str()) == 0) return r;
    for (int r = 0; table[r].def; ++r)
        if (keyed(table[r]) && stricmp(table[r].def, name.c_str()) == 0) return r;
    return -1;
}

int find_prefix_row(RES_defobj *table, const std::string &name)
{
    // The first row in table order whose name starts with the given text wins, so the order of the
    // rows settles ambiguous short forms.
    for (int r = 0; table[r].def; ++r)
        if (keyed(table[r]) && strnicmp(table[r].def, name.c_str(), static_cast<int>(name.size())) == 0)
            return r;
    return -1;
}

void command_line(int argc, char **argv, RES_defobj *table)
{
    int counter = 0;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--") == 0) continue;
        if (is_option(arg) || is_long_option(arg)) {
            int next = i;
            Option o = read_option(arg, is_long_option(arg) ? 2 : 1, &next, argc, argv);
            i = next;
            int r = find_row(table, o.name);
            // Tested after the index has moved, so the option's value is skipped too, and before
            // the prefix search, so a short form like "-na" cannot land on some other row.
            if (steering_option(o.name)) continue;
            if (r < 0) r = find_prefix_row(table, o.name);
            if (r < 0) {
                RES_new(MISSING, o.name.c_str(), o.value, CV_string);
                continue;
            }
            DEF_convert cvt = table[r].cvt;
            // Only a value taken from the next argument is given back; one attached with '='
            // stays. For "-ba file" the index returns to "-ba" and the loop then meets "file" as a
            // positional argument.
            if (o.from_next && (cvt == CV_bool || cvt == CV_batch || cvt == CV_help)) {
                --i;  // a switch takes no value: the argument is processed on its own
                o.value = nullptr;
            }
            RES_new(r, table[r].def, o.value, cvt);
            if (loop_win.connected())
                loop_request(std::string("set res ") + table[r].def + " " + (o.value ? o.value : ""));
            continue;
        }
        ++counter;
        int r = -1;
        // A row with the exact position is preferred; the "10" row takes the rest. With rows "1"
        // and "10", the first argument goes to "1" and the later ones to "10".
        for (int k = 0; table[k].def && r < 0; ++k)
            if (pos_code(table[k]) == counter) r = k;
        for (int k = 0; table[k].def && r < 0; ++k)
            if (pos_code(table[k]) == 10) r = k;
        if (r < 0) continue;
        // With only a "10" row, "a b c" replaces any earlier value by "a" and then appends, giving
        // "a\nb\nc".
        if (pos_code(table[r]) == 10 && counter > 1) RES_append(r, table[r].def, arg, table[r].cvt);
        else RES_new(r, table[r].def, arg, table[r].cvt);
    }
}

}  // namespace

int RES_decode(const char *progname, const char *cls, int argc, char **argv, RES_defobj *def_table)
{
    (void)progname;
    (void)cls;
    RES_setCL(argc, argv);
    DEF_prog();
    loop_win = LoopWindow{};
    // Stored before prescan so that "-df" on the command line replaces it.
    if (const char *path = std::getenv("zevdefault")) RES_new(MISSING, "default", path, CV_string);
    prescan(argc, argv);
    search_path(def_table);
    environment(def_table);
    command_line(argc, argv, def_table);
    if (loop_win.connected()) loop_request("quit");
    loop_win = LoopWindow{};
    int rows = 0;
    while (def_table[rows].def) ++rows;
    resrc_detail::startup_conversions(def_table, rows);
    return 0;
}

int RES_init(int argc, char **argv, res_type *res_key, res_type *res_pos)
{
    FLAG_reset(MISSING);
    std::vector<RES_defobj> table;
    // Keyed rows come before positional ones, and a NULL list adds none. The position in this
    // joined table is the index stored with each resource.
    for (res_type *list : {res_key, res_pos}) {
        for (int k = 0; list && list[k] != RES_null; ++k) {
            RES_defobj row;
            RES_enter(&row, list[k]);
            table.push_back(row);
        }
    }
    // The NULL name in this row is what stops every loop over the table.
    RES_defobj end;
    RES_fill_obj(&end, nullptr, nullptr, nullptr, CV_none, nullptr, nullptr);
    table.push_back(end);
    RES_decode(argc > 0 ? argv[0] : nullptr, "Zev", argc, argv, table.data());
    if (const char *tz = std::getenv("zevtz")) DATE_set_TZ(tz);
    return 1;
}
