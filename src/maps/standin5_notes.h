// Record of the calls made to the stand-ins of modules not built yet, for
// the tests of the plot parameters and labels (owner modules not built yet).
#pragma once

#include <string>
#include <vector>

// Appends one formatted line ("CONT_set_skip(3,3)") to the record.
void standin5_note(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The lines recorded since the last clear.
std::vector<std::string> &standin5_notes();
