// Stand-in for the date module until it lands.
#include "zev.h"

int DATE_init(Date *date)
{
    if (!date) return 0;
    date->year = date->month = date->day = date->jday = date->wday = MISSING;
    date->hour = date->min = date->sec = MISSING;
    return 0;
}

int DATE_decode_label(const char *, Date *date)
{
    DATE_init(date);
    return 0;
}
