// Stand-in for the variable table until the variable module lands.
#include "core/var_tool.h"

int VAR_set_type(int ind, int val)
{
    (void)ind;
    (void)val;
    return 1;
}
