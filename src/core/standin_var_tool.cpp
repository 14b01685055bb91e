// Stand-ins until the variable labels, lookup files and definition file
// land: no model list, no variable list, a definition file opened as named,
// and labels made of the variable text and units alone.
#include "core/var_tool.h"

#include <cstdio>

#include "core/mess.h"
#include "core/var_intern.h"

char *VAR_model(char *str, int)
{
    if (str) str[0] = '\0';
    return nullptr;
}

int VAR_read_varfile() { return 0; }

int VAR_open_file(const char *file)
{
    VAR_state &st = var_state();
    if (st.ifile) std::fclose(st.ifile);
    st.ifile = file && *file ? std::fopen(file, "r") : nullptr;
    if (st.ifile) return 1;
    MESS_print(64, "VAR_open_file: Unable to open var file: %s\n", file ? file : "");
    return 0;
}

int VAR_make_datatype(int, int, int, int, const char *, char *str)
{
    if (str) str[0] = '\0';
    return 0;
}

char *VAR_str(char *str, int variable, const char *units)
{
    if (!str) return str;
    if (units && *units)
        std::snprintf(str, 80, "v%d (%s)", variable % 1000, units);
    else
        std::snprintf(str, 80, "v%d", variable % 1000);
    return str;
}

int VAR_make_devtype(int, int, int, const char *variable, const char *units, char *str)
{
    if (str) std::snprintf(str, 100, "%s (%s)", variable ? variable : "", units ? units : "");
    return 0;
}
