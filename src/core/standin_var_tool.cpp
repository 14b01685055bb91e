// Stand-in until the variable labels land: no model list, so no names.
#include "core/var_tool.h"

char *VAR_model(char *str, int)
{
    if (str) str[0] = '\0';
    return nullptr;
}

int VAR_set_type(int, int) { return 1; }
