// Stand-in for the label time zone until the date module lands.
#include "core/date.h"

int DATE_set_TZ(const char *str)
{
    (void)str;
    return 0;
}
