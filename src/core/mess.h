// core/mess: levelled messages, the copy file and the message log.
//
// Every text for the user goes through MESS_print.  A message names its
// classes as a bit mask (M_type, one nibble per class: see MESS_level in
// zev.h) and is printed only when it shares a bit with the enabled mask.
#pragma once

#include <string>
#include "zev.h"

// Prints a printf-style message when `type` shares a bit with the enabled
// mask: to the copy file, to the log file (after the date text and " -- " in
// output mode -1), and unless the output mode is 0 to the console (standard
// error for error 0x30 and warn 0xC0 bits, else standard output).  In paging
// mode 2 the newlines of the format text are counted and a full page pauses.
// Returns 1 when it went to the console, else 0.
int MESS_print(M_type type, const char *mess, ...) __attribute__((format(printf, 2, 3)));

// Changes the enabled mask: oper 0, 10, 20 set it to `level` plus every bit
// below its highest bit; 1, 11, 21 add `level`; -1, 9, 19 remove it.  An
// oper up to 4 counts as an explicit setting; one of 16 or more does nothing
// after an explicit setting.  Returns 0.
int MESS_set(int oper, M_type level);
// Applies a message specification: ','-separated items, each a log file item
// ("@fi=", "+fi=", "-fi=", "dfi=", "fi=" and a file name), "nopage", "page",
// "line=N", or a level word ([+|-] class word [a-d]).  A log item or "line"
// without '=' and a value is ignored.  Counts as an explicit setting.
// Returns 0.
int MESS_set_str(const char *str);
// The enabled mask.
M_type MESS_get();
// 1 when `level` shares a bit with the enabled mask, else 0.
int MESS_check(M_type level);
// How many times the mask was set explicitly.
int MESS_check_set();

// Replaces the copy file by `filename` opened with `access`.  Returns 0.
int MESS_file(const char *filename, const char *access);
// Closes the copy file.  Returns 0.
int MESS_file_close();

// Output mode: 1 console and log, -1 console and a log with dates, 0 log
// only, 2 console and a log file reopened for every message.  Returns 0.
int MESS_set_out(int val);
// Paging mode: 0 never pause, 1 pause only in MESS_hold, 2 also after every
// page of printed lines.  Returns 0.
int MESS_set_page(int val);
// The page length in lines.
int MESS_get_max_lines();
// Pauses the console when `type` is enabled, the output mode is not 0, batch
// mode is off and the paging mode is not 0: prints `mess` (standard error
// when `type` has an error and a warn bit), reads one character from
// standard input and restarts the line count.  Returns 0.
int MESS_hold(M_type type, const char *mess);
// Prints the program banner "      <string> (Ver <version>)" at level 0xF00.
// Returns 0.
int MESS_print_prog(const char *string);

// Test seam: when set, console output goes to this function (level, text)
// instead of standard output / standard error.  Pass nullptr to restore.
using MESS_writer = void (*)(M_type type, const std::string &text);
void MESS_set_writer(MESS_writer writer);
// Test seam: back to the start state (mask 0xFFFFF, console output, paging
// mode 1, 22 lines, no files, no writer).
void MESS_reset();
