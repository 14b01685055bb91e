// core/region: the Domain record, domain texts, region files and the
// station priority that follows from the plotted area.
#pragma once

#include "zev.h"

// Projection and diagram ids (DOM_proj_id).
enum DOM_proj_id {
    DOM_PSTEREO = 1, DOM_LATLON = 2, DOM_MERC = 3, DOM_LAMB = 4, DOM_ORTHO = 5, DOM_GNOM = 6,
    DOM_MOLL = 7, DOM_LAMBAZ = 8, DOM_SAT = 9, DOM_XY = 20, DOM_XZ = 21, DOM_XLOGP = 22,
    DOM_HODO = 23, DOM_CAT = 24, DOM_XP = 25, DOM_SKEWT = 40, DOM_STUVE = 41, DOM_EMA = 42,
    DOM_TEPH = 43, DOM_RTEPH = 44, DOM_ZOOM = 50, DOM_SIZE = 51, DOM_PIXEL = 99
};

// Sets every field missing and ellipse 0; returns 0.
int DOM_init(Domain *domain);
// 1 when the two domains are the same (a missing pole stands for the centre).
int DOM_comp(const Domain *dom1, const Domain *dom2);
// 1 when the two domains have the same projection definition.
int DOM_comp_proj(const Domain *dom1, const Domain *dom2);
// (nx-1)/(ny-1) when both exceed 1, else 1.
float DOM_aspect(const Domain *domain);
// Prints the domain as one domain text line at level `mess`; returns 0.
int DOM_print(M_type mess, const Domain *domain);
// Projection keyword to id; -1 unknown or NULL, -9999 for "miss".
int DOM_proj_str(const char *proj);
// Reads the `paramc` items as the fields named by the codes i1..i8 (0 ends
// the list); 0 when they match, nonzero otherwise.
int DOM_set_params(int paramc, char **paramv, Domain *domain, int i1, int i2 = 0, int i3 = 0, int i4 = 0,
                   int i5 = 0, int i6 = 0, int i7 = 0, int i8 = 0);
// Parses a domain text: -9999 none, 1 explicit fields, 2 a region, -1 invalid.
int DOM_decode(const char *str, Domain *domain);

// Region files ("zev.reg" along "file_path") and the region menu.
int DOM_read_menu(const char *file);
// Copies the domain text of region `str` (NULL: the first) of `file` into
// `domstr` (room for 161 characters); 1 found, 0 not.
int DOM_search_file(const char *file, const char *str, char *domstr);
int DOM_print_file(const char *file);
int DOM_get_def_region(const char *region, Domain *domain);
int DOM_get_region(Domain *domain, int flag);
int DOM_get_grid_domain(Domain *domain);
int DOM_prompt_region(Domain *domain, int flag);
int DOM_set_prompt_region(int val);
const char *DOM_get_region_name(int region);

// Station priority.
int DOM_set_base_prior(float size);
int DOM_set_prior(int prior);
int DOM_get_prior();
int DOM_set_loc_prior(int prior);
int DOM_get_loc_prior();
