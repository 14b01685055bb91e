// Stand-in for the plot label store until the label module lands.
#include "maps/plt_labl.h"

#include <cstdio>

namespace {
char labels[6][72];
int post(int pos, const char *str)
{
    std::snprintf(labels[pos], sizeof labels[pos], "%s", str ? str : "");
    return 0;
}
}

int PLT_label_up_left(const char *str) { return post(0, str); }
int PLT_label_up_right(const char *str) { return post(2, str); }
char *PLT_get_label(int lab, int over) { return lab >= 0 && lab < 6 && over == 0 ? labels[lab] : nullptr; }
