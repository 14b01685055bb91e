// Stand-in for the message-level settings until the message module has them.
// The printer's own mask cannot be reached from here, so the mask set below is
// applied by a console writer installed on the first change.
#include "core/mess.h"
#include "core/string.h"
#include "core/system.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {
struct State {
    M_type mask = 0xFFFFF;
    // Counts the explicit settings; once it is above 0, MESS_set ignores operations of 16 and up.
    int nset = 0;
    bool installed = false;
};
State st;

void console(M_type type, const std::string &text)
{
    if (!(type & st.mask)) return;
    // Types with a bit in 0xF0, the "error" and "warn" classes, go to stderr. The flush after each
    // write keeps the two streams in step on a terminal.
    FILE *out = (type & 0xF0u) ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

void install()
{
    if (!st.installed) MESS_set_writer(console);
    st.installed = true;
}

// Adds every bit below the highest one set: 0x30 gives 0x30 | 0x1F = 0x3F. Zero has to return
// early, since the search for its top bit would never end.
M_type fill_below(M_type level)
{
    if (!level) return 0;
    M_type top = 0x80000000u;
    while (!(level & top)) top >>= 1;
    return level | (top - 1);
}

// Matches a class name at the start of the word, without case. A last letter a to d on a longer
// word keeps one bit of each group of four: "errora" gives 0x30 & 0x11111111 = 0x10. An unknown
// word gives 0.
M_type class_bits(const char *w)
{
    struct Word { const char *name; int n; M_type bits; };
    static const Word words[] = {
        {"print", 5, 0xF},         {"error", 5, 0x30},       {"warn", 4, 0xC0},
        {"mess", 4, 0xF00},        {"out1", 4, 0xF000},      {"out2", 4, 0xF0000},
        {"out3", 4, 0xF00000},     {"out4", 4, 0xF000000},   {"debug", 5, 0xF0000000u},
    };
    for (const Word &x : words) {
        if (strnicmp(w, x.name, x.n) == 0) {
            M_type bits = x.bits;
            char last = static_cast<char>(std::tolower(static_cast<unsigned char>(w[std::strlen(w) - 1])));
            if (std::strlen(w) > static_cast<size_t>(x.n)) {
                if (last == 'a') bits &= 0x11111111u;
                if (last == 'b') bits &= 0x22222222u;
                if (last == 'c') bits &= 0x44444444u;
                if (last == 'd') bits &= 0x88888888u;
            }
            return bits;
        }
    }
    return 0;
}
}  // namespace

int MESS_set(int oper, M_type level)
{
    // The operations come in three bands around 0, 10 and 20, each with replace, add (+1) and
    // remove (-1). The first band counts as an explicit setting, the second applies without
    // counting, and the third acts only as a default while nothing explicit was set.
    if (oper <= 4) ++st.nset;
    if (oper >= 16 && st.nset) return 0;
    install();
    if (oper == 0 || oper == 10 || oper == 20) st.mask = fill_below(level);
    if (oper == 1 || oper == 11 || oper == 21) st.mask |= level;
    if (oper == -1 || oper == 9 || oper == 19) st.mask &= ~level;
    return 0;
}

int MESS_set_str(const char *str)
{
    ++st.nset;
    install();
    char **items = nullptr;
    int n = parse_string(&items, str, ',');
    // Items apply from left to right, and one without a sign replaces the whole mask, dropping
    // what earlier items did. "error,+debug" gives 0x3F, then 0xF000003F.
    for (int i = 0; i < n; ++i) {
        const char *w = items[i];
        char sign = (*w == '+' || *w == '-') ? *w++ : 0;
        if (!*w) continue;
        M_type bits = class_bits(w);
        if (sign == '+') st.mask |= bits;
        else if (sign == '-') st.mask &= ~bits;
        else st.mask = fill_below(bits);
    }
    free_parsed_array(items, n);
    return 0;
}

int MESS_check_set() { return st.nset; }
M_type MESS_get() { return st.mask; }

int MESS_print_prog(const char *string)
{
    MESS_print(0xF00, "      %s (Ver %s)\n\n", string, ZEV_version());
    return 0;
}
