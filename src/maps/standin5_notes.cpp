// Record of the calls made to stand-ins (owner modules not built yet).
#include "maps/standin5_notes.h"

#include <cstdarg>
#include <cstdio>

std::vector<std::string> &standin5_notes()
{
    static std::vector<std::string> notes;
    return notes;
}

void standin5_note(const char *format, ...)
{
    char text[200];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    standin5_notes().emplace_back(text);
}
