// Shared between the domain-text parser and the region files.
#pragma once

#include "zev.h"

// Reads a region item (a whole domain text without commas) into `domain`;
// false only for a station item or a region lookup that never ends.
bool region_item(const char *item, Domain *domain);
// True when the last lookup stopped on a region that names itself again.
bool domain_region_cycle();
