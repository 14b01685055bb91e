// Stand-in for the global flags until the flag module lands.
#include "core/flag.h"

namespace {
int flags[30] = {};
}

int FLAG_get(int flag) { return flag >= 0 && flag < 30 ? flags[flag] : 0; }

int FLAG_set(int flag, int value)
{
    if (flag < 0 || flag >= 30) return -1;
    flags[flag] = value;
    return 0;
}
