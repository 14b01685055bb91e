// core/region: module interface (filled in as the module lands).
#pragma once

#include <cstdint>

struct Domain;
typedef uint32_t M_type;

// stand-in declarations (owner module not built yet)
// Sets every field of `domain` missing and `ellipse` to 0; 0.
int DOM_init(Domain *domain);
// Parses a domain text; -9999 no domain, 1 or 2 a domain, -1 invalid.
int DOM_decode(const char *str, Domain *domain);
// Prints the domain as one line at level `mess`; 0.
int DOM_print(M_type mess, Domain *domain);
// end stand-in declarations
