// Stand-in for the global flags and draw switches until that module lands.
#include "core/flag.h"

namespace {
// Slot 0 of draw is the sum of slots 1 to 6 and slot 12 the sum of slots 0 to 11. Only
// FLAG_setplot calls sums(), so the starting ones and a FLAG_resetplot value stay plain until
// then.
struct State {
    long flags[30] = {};
    int draw[13] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};
State st;

// Slot 0 must come first because slot 12 adds it in. With ones in 1 to 11, slot 0 becomes 6 and
// slot 12 becomes 6 + 11 = 17.
void sums()
{
    st.draw[0] = 0;
    for (int i = 1; i <= 6; ++i) st.draw[0] += st.draw[i];
    st.draw[12] = 0;
    for (int i = 0; i <= 11; ++i) st.draw[12] += st.draw[i];
}
}  // namespace

int FLAG_get(int flag) { return (flag < 0 || flag >= 30) ? 0 : static_cast<int>(st.flags[flag]); }
long FLAG_getl(int flag) { return (flag < 0 || flag >= 30) ? 0 : st.flags[flag]; }

int FLAG_set(int flag, int value)
{
    if (flag < 0 || flag >= 30) return -1;
    st.flags[flag] = value;
    return 0;
}

int FLAG_reset(int value)
{
    for (long &f : st.flags) f = value;
    return 0;
}

int FLAG_batch() { return st.flags[19] > 0 ? 1 : 0; }
int FLAG_help() { return st.flags[20] > 0 ? 1 : 0; }

int FLAG_setplot(int type, int val)
{
    if (type < 0 || type > 12) return 0;
    st.draw[type] = val;
    // A group value is only spread to its members here; sums() then replaces the group slot
    // itself, so FLAG_setplot(0, 1) leaves 6 in slot 0.
    if (type == 12)
        for (int i = 0; i <= 11; ++i) st.draw[i] = val;
    if (type == 0)
        for (int i = 1; i <= 6; ++i) st.draw[i] = val;
    sums();
    return 0;
}

int FLAG_getplot(int type) { return (type < 0 || type > 12) ? 0 : st.draw[type]; }

int FLAG_resetplot(int val)
{
    for (int &d : st.draw) d = val;
    return 0;
}
