// Global flags and draw switches.
#include "core/flag.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace {

struct State {
    std::array<long, FLAG_NUM> flags{};  // 0 until the start-up reset
    std::array<int, DRAW_NUM> draw;      // all on at load
    State() { draw.fill(1); }
};
State st;

// Guards the array index in the flag calls that take a flag number; the batch and help calls index
// with constants and skip it.
bool flag_ok(int flag) { return flag >= 0 && flag < FLAG_NUM; }
bool draw_ok(int type) { return type >= 0 && type < DRAW_NUM; }

}  // namespace

// An index out of range reads as 0, just like a cleared flag. The stored long is narrowed to int
// here, so larger values need FLAG_getl.
int FLAG_get(int flag) { return flag_ok(flag) ? static_cast<int>(st.flags[flag]) : 0; }

long FLAG_getl(int flag) { return flag_ok(flag) ? st.flags[flag] : 0; }

int FLAG_set(int flag, int value) { return FLAG_setl(flag, value); }

int FLAG_setl(int flag, long value)
{
    if (!flag_ok(flag)) return -1;
    st.flags[flag] = value;
    return 0;
}

int FLAG_reset(int value) { return FLAG_resetl(value); }

int FLAG_resetl(long value)
{
    st.flags.fill(value);
    return 0;
}

int FLAG_batch() { return st.flags[FLAG_BATCH] > 0 ? 1 : 0; }

int FLAG_set_batch(int val)
{
    st.flags[FLAG_BATCH] = val;
    return 0;
}

int FLAG_help() { return st.flags[FLAG_HELP] > 0 ? 1 : 0; }

int FLAG_setplot(int type, int val)
{
    if (!draw_ok(type)) return -1;
    auto &d = st.draw;
    d[type] = val;
    if (type == DRAW_ANY) std::fill(d.begin(), d.begin() + DRAW_ANY, val);
    if (type == DRAW_TEXT) std::fill(d.begin() + DRAW_UL, d.begin() + DRAW_LR + 1, val);
    // Both group entries end up as sums, replacing the value passed in: setting DRAW_TEXT to 1
    // leaves in it the number of entries from DRAW_UL through DRAW_LR.
    d[DRAW_TEXT] = std::accumulate(d.begin() + DRAW_UL, d.begin() + DRAW_LR + 1, 0);
    d[DRAW_ANY] = std::accumulate(d.begin(), d.begin() + DRAW_ANY, 0);
    return 0;
}

int FLAG_getplot(int type) { return draw_ok(type) ? st.draw[type] : -1; }

// Writes val into the group entries too, without summing; they become totals at the next valid
// FLAG_setplot.
int FLAG_resetplot(int val)
{
    st.draw.fill(val);
    return 0;
}
