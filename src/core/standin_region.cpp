// Stand-in for domain texts until the region module lands: "clat,clon[,...]"
// numbers give 1, a single word a region (2), anything else is invalid.
#include "core/region.h"
#include "core/mess.h"
#include "core/string.h"

#include <cctype>
#include <cstdlib>

int DOM_init(Domain *domain)
{
    domain->proj = MISSING;
    domain->plat = domain->plon = MISSING_F;
    for (float &p : domain->param) p = MISSING_F;
    domain->clat = domain->clon = domain->dx = domain->dy = MISSING_F;
    domain->nx = domain->ny = MISSING;
    domain->ellipse = 0;
    return 0;
}

int DOM_decode(const char *str, Domain *domain)
{
    DOM_init(domain);
    if (!str || !*str || stricmp(str, "miss") == 0) return MISSING;
    char **items = nullptr;
    int n = parse_string(&items, str, ',');
    int result = -1;
    float v[6];
    int nv = 0;
    for (int i = 0; i < n && i < 6; ++i) {
        char *end = nullptr;
        v[nv] = std::strtof(items[i], &end);
        if (end != items[i] && !*end) ++nv;
        else break;
    }
    if (nv >= 1) domain->clat = v[0];  // partly filled, as a failed parse may leave it
    if (nv == n && n >= 2) {
        domain->proj = 1;
        domain->clon = v[1];
        domain->nx = 25;
        domain->ny = 17;
        domain->dx = domain->dy = 1.2f;
        result = 1;
    } else if (n == 1 && std::isalpha(static_cast<unsigned char>(*items[0]))) {
        result = 2;
    }
    free_parsed_array(items, n);
    if (result < 0) MESS_print(192, "DOM_decode: Invalid plot domain\n");
    return result;
}
