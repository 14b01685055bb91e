// core/mess: levelled messages, the copy file and the message log.
#pragma once

#include <string>
#include "zev.h"

// Prints a printf-style message when `type` shares a bit with the enabled
// mask.  Error (0x30) and warn (0xC0) bits go to standard error, all else to
// standard output.  Returns 1 when it went to the console, else 0.
int MESS_print(M_type type, const char *mess, ...) __attribute__((format(printf, 2, 3)));

// Test seam: when set, console output goes to this function (level, text)
// instead of standard output / standard error.  Pass nullptr to restore.
using MESS_writer = void (*)(M_type type, const std::string &text);
void MESS_set_writer(MESS_writer writer);

// stand-in declarations (owner module not built yet)
int MESS_set(int oper, M_type level);
int MESS_set_str(const char *str);
int MESS_check_set();
M_type MESS_get();
int MESS_print_prog(const char *string);
