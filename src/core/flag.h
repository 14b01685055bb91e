// core/flag: module interface (filled in as the module lands).
#pragma once


#include "zev.h"

// stand-in declarations (owner module not built yet)
int FLAG_get(int flag);
int FLAG_set(int flag, int value);
