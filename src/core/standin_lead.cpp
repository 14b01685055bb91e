// Stand-ins (owner modules not merged yet).
#include "zev.h"
#include "core/standin_lead.h"
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <string>
int FILE_set_key(char, const char *) { return 0; }
char *RES_get(const char *) { return nullptr; }
