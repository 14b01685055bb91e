// Levelled messages: every text for the user goes through MESS_print, which
// copies it to the copy file and the message log and, by class, to standard
// output or standard error, pausing after each page when asked to.
#include "core/mess.h"
#include "core/mess_held.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/date.h"
#include "core/files.h"
#include "core/flag.h"
#include "core/string.h"
#include "core/system.h"

namespace {

constexpr M_type START_MASK = 0xFFFFF;
constexpr int PAGE_LINES = 22;
constexpr M_type ERROR_BITS = 0x30;
constexpr M_type WARN_BITS = 0xC0;

// An output file opened through FILE_open; closed the way it was opened.
class Sink {
public:
    Sink() = default;
    Sink(const Sink &) = delete;
    Sink &operator=(const Sink &) = delete;
    ~Sink() { close(); }

    bool open(const char *name, const char *access)
    {
        close();
        fp_ = FILE_open(name, access);
        pipe_ = name[0] == '|';
        return fp_ != nullptr;
    }
    void close()
    {
        if (!fp_) return;
        if (fp_ == stdout || fp_ == stderr || fp_ == stdin)
            std::fflush(fp_);
        else if (pipe_)
            pclose(fp_);
        else
            std::fclose(fp_);
        fp_ = nullptr;
    }
    explicit operator bool() const { return fp_ != nullptr; }
    void write(const std::string &text)
    {
        std::fwrite(text.data(), 1, text.size(), fp_);
        std::fflush(fp_);
    }

private:
    FILE *fp_ = nullptr;
    bool pipe_ = false;
};

struct State {
    M_type mask = START_MASK;
    int explicit_set = 0;  // explicit settings of the mask so far
    int out_mode = 1;      // 1, -1, 0 or 2 (see MESS_set_out)
    int page_mode = 1;     // 0, 1 or 2 (see MESS_set_page)
    int max_lines = PAGE_LINES;
    int lines = 0;         // printed lines since the last pause
    Sink copy;
    Sink log;
    std::string log_name;  // reopened for every message in mode 2
    MESS_writer writer = nullptr;

    void reset()
    {
        mask = START_MASK;
        explicit_set = 0;
        out_mode = 1;
        page_mode = 1;
        max_lines = PAGE_LINES;
        lines = 0;
        copy.close();
        log.close();
        log_name.clear();
        writer = nullptr;
    }
};
State st;

// The hold of this thread's messages, NULL when they are printed.
thread_local MESS_held *holding = nullptr;

std::string vformat(const char *fmt, va_list ap)
{
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap2);
    va_end(ap2);
    if (n <= 0) return std::string();
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, ap);
    return std::string(buf.data(), static_cast<size_t>(n));
}

void to_console(M_type type, const std::string &text, FILE *stream)
{
    if (st.writer) {
        st.writer(type, text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// `level` plus every bit below its highest set bit.
M_type fill_below(M_type level)
{
    if (!level) return 0;
    uint64_t top = 1;
    while ((top << 1) <= level) top <<= 1;
    return static_cast<M_type>(level | ((top << 1) - 1));
}

// The log file items of a message specification, tested in this order.
struct LogItem {
    const char *prefix;
    const char *access;
    int mode;
};
constexpr LogItem LOG_ITEMS[] = {
    {"@fi", "a", -1},
    {"+fi", "a", 1},
    {"-fi", "w", 1},
    {"dfi", "a", 2},
    {"fi", "a", 0},
};

struct ClassWord {
    const char *word;
    size_t len;  // characters that recognise the word
    M_type bits;
};
constexpr ClassWord CLASS_WORDS[] = {
    {"print", 5, M_PRINT}, {"error", 5, M_ERROR}, {"warn", 4, M_WARN},
    {"mess", 4, M_MESS},   {"out1", 4, M_OUT1},   {"out2", 4, M_OUT2},
    {"out3", 4, M_OUT3},   {"out4", 4, M_OUT4},   {"debug", 5, M_DEBUG},
};

// The value of "key=value" when `item` begins with `key` directly followed by
// '=' and a non-empty value, else NULL.
const char *item_value(const char *item, const char *key)
{
    size_t n = std::strlen(key);
    if (item[n] != '=' || !item[n + 1]) return nullptr;
    return item + n + 1;
}

void apply_log_item(const LogItem &form, const char *name)
{
    st.log.close();
    st.log_name = name;
    if (form.mode == 2) {
        st.out_mode = 2;
        return;
    }
    if (st.log.open(name, form.access)) {
        st.out_mode = form.mode;
    } else {
        // Without the log a log-only mode would silence every message,
        // errors included: keep the console.
        st.out_mode = form.mode == 0 ? 1 : form.mode;
    }
}

void apply_level_word(const char *item)
{
    char sign = 0;
    if (*item == '+' || *item == '-') sign = *item++;
    M_type bits = 0;
    for (const ClassWord &c : CLASS_WORDS) {
        if (strnicmp(item, c.word, static_cast<int>(c.len)) != 0) continue;
        bits = c.bits;
        size_t len = std::strlen(item);
        if (len > c.len) {
            // A final letter a-d keeps one bit of each nibble.
            switch (std::tolower(static_cast<unsigned char>(item[len - 1]))) {
            case 'a': bits &= 0x11111111u; break;
            case 'b': bits &= 0x22222222u; break;
            case 'c': bits &= 0x44444444u; break;
            case 'd': bits &= 0x88888888u; break;
            default: break;
            }
        }
        break;
    }
    if (sign == '+')
        st.mask |= bits;
    else if (sign == '-')
        st.mask &= ~bits;
    else
        st.mask = fill_below(bits);
}

void apply_item(const char *item)
{
    // An empty item (",," in the list) names no class; it changes nothing.
    if (!*item) return;
    for (const LogItem &form : LOG_ITEMS) {
        if (strnicmp(item, form.prefix, static_cast<int>(std::strlen(form.prefix))) != 0) continue;
        if (const char *name = item_value(item, form.prefix)) apply_log_item(form, name);
        return;
    }
    if (stricmp(item, "nopage") == 0) {
        st.page_mode = 0;
    } else if (stricmp(item, "page") == 0) {
        st.page_mode = 2;
    } else if (strnicmp(item, "line", 4) == 0) {
        if (const char *count = item_value(item, "line")) {
            int n = std::atoi(count);
            st.max_lines = n > 0 ? n : PAGE_LINES;
        }
    } else {
        apply_level_word(item);
    }
}

}  // namespace

void MESS_set_writer(MESS_writer writer) { st.writer = writer; }

void MESS_reset() { st.reset(); }

namespace {

// Prints a message the mask let through: `lines` newlines of its format.
int deliver(M_type type, const std::string &text, int lines)
{
    if (st.copy) st.copy.write(text);

    Sink once;  // the log of mode 2, open only around this message
    Sink &log = st.out_mode == 2 ? once : st.log;
    if (st.out_mode == 2 && !st.log_name.empty()) once.open(st.log_name.c_str(), "a");
    if (log) {
        if (st.out_mode == -1) {
            char date[32] = "";
            DATE_get_current_str(date);
            log.write(std::string(date) + " -- ");
        }
        log.write(text);
    }
    once.close();

    if (st.out_mode == 0) return 0;
    to_console(type, text, (type & (ERROR_BITS | WARN_BITS)) ? stderr : stdout);

    if (st.page_mode == 2) {
        st.lines += lines;
        if (st.lines > st.max_lines) MESS_hold(type, "Press return to continue\n");
    }
    return 1;
}

}  // namespace

int MESS_print(M_type type, const char *mess, ...)
{
    if (!(type & st.mask) || !mess) return 0;
    va_list ap;
    va_start(ap, mess);
    std::string text = vformat(mess, ap);
    va_end(ap);
    int lines = 0;
    for (const char *p = mess; *p; ++p)
        if (*p == '\n') ++lines;
    if (holding) {
        holding->take(type, std::move(text), lines);
        return 0;
    }
    return deliver(type, text, lines);
}

MESS_held::MESS_held() : outer_(holding) { holding = this; }

MESS_held::~MESS_held()
{
    if (holding_) holding = outer_;
}

void MESS_held::take(M_type type, std::string text, int lines) { held_.push_back({type, std::move(text), lines}); }

void MESS_held::release()
{
    if (!holding_) return;
    holding_ = false;
    holding = outer_;
    for (Message &m : held_) {
        if (outer_) outer_->take(m.type, std::move(m.text), m.lines);
        else deliver(m.type, m.text, m.lines);
    }
    held_.clear();
}

int MESS_set(int oper, M_type level)
{
    if (oper <= 4)
        ++st.explicit_set;
    else if (oper >= 16 && st.explicit_set)
        return 0;
    switch (oper) {
    case 0: case 10: case 20: st.mask = fill_below(level); break;
    case 1: case 11: case 21: st.mask |= level; break;
    case -1: case 9: case 19: st.mask &= ~level; break;
    default: break;
    }
    return 0;
}

int MESS_set_str(const char *str)
{
    ++st.explicit_set;
    int argc = 0;
    char **argv = nullptr;
    if (parse_string(str, ',', &argc, &argv) != 0) return 0;
    for (int i = 0; i < argc; ++i) apply_item(argv[i]);
    free_parsed_array(argc, argv);
    return 0;
}

M_type MESS_get() { return st.mask; }

int MESS_check(M_type level) { return (level & st.mask) ? 1 : 0; }

int MESS_check_set() { return st.explicit_set; }

int MESS_file(const char *filename, const char *access)
{
    st.copy.close();
    if (filename && access) st.copy.open(filename, access);
    return 0;
}

int MESS_file_close()
{
    st.copy.close();
    return 0;
}

int MESS_set_out(int val)
{
    st.out_mode = val;
    return 0;
}

int MESS_set_page(int val)
{
    st.page_mode = val;
    return 0;
}

int MESS_get_max_lines() { return st.max_lines; }

int MESS_hold(M_type type, const char *mess)
{
    if (!(type & st.mask) || st.out_mode == 0 || FLAG_batch() || st.page_mode == 0) return 0;
    if (mess) {
        bool err = (type & ERROR_BITS) && (type & WARN_BITS);
        to_console(type, mess, err ? stderr : stdout);
    }
    std::getchar();
    st.lines = 0;
    return 0;
}

int MESS_print_prog(const char *string)
{
    MESS_print(M_MESS, "      %s (Ver %s)\n\n", string ? string : "", ZEV_version());
    return 0;
}
