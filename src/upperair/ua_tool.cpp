// upperair/ua_tool: the sounding record initialisers.
#include "zevupa.h"

static_assert(UPA_SLOT_SPARE == UPA_MAN_MAX - 1, "one slot name per mandatory entry");

int UPA_level_init(UPA_level *lev)
{
    if (!lev) return -1;
    *lev = {MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F, MISSING_F};
    return 0;
}

int UPA_initialize(UPA_report *report)
{
    if (!report) return -1;
    report->id[0] = '\0';
    report->area[0] = '\0';
    report->wmo = MISSING;
    report->lat = report->lon = report->elev = MISSING_F;
    report->time = MISSING;
    for (UPA_level &lev : report->man) UPA_level_init(&lev);
    for (UPA_sig_level &lev : report->sig) lev = {MISSING_F, MISSING_F, MISSING_F};
    for (UPA_wind_level &lev : report->wnd) lev = {MISSING_F, MISSING_F, MISSING_F};
    report->numman = report->numsig = report->numwnd = 0;
    return 0;
}
