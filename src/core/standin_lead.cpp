// Stand-ins (owner modules not merged yet).
#include "zev.h"
#include "core/standin_lead.h"
int FILE_set_key(char, const char *) { return 0; }
