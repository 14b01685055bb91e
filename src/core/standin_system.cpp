// Stand-in for the system module: the version text.
#include "core/system.h"

const char *ZEV_version() { return "5.60.2-LINUX-X11"; }
