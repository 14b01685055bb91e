// Stand-in for the satellite display's plot parameters until they land:
// only the words the main loop reads ("refresh", "over", "bar", "irbar").
#include "core/resrc.h"
#include "core/string.h"
#include "satellite/sat_tool.h"

namespace {
int refresh = 0;
int over = 0;
int bar = 0;
}  // namespace

int SAT_plot_param()
{
    refresh = over = bar = 0;
    int n = 0;
    char **items = nullptr;
    RES_getvals("plot_param", &n, &items);
    for (int i = 0; i < n; ++i) {
        if (strnicmp(items[i], "over", 4) == 0) over = 1;
        else if (strnicmp(items[i], "bar", 3) == 0) bar = 1;
        else if (strnicmp(items[i], "irb", 3) == 0) bar = 2;
        else if (stricmp(items[i], "refresh") == 0) refresh = 1;
    }
    free_parsed_array(n, items);
    return 0;
}

int SAT_out_file() { return 0; }
int SAT_get_refresh() { return refresh; }
int SAT_get_over() { return over; }
int SAT_get_bar() { return bar; }
