// Stand-in for the system module: the version text and the word prompt.
#include "core/system.h"
#include "core/mess.h"
#include "core/standin_lead.h"
#include <cstdio>
#include <cstring>
#include <string>

const char *ZEV_version() { return "5.60.2-LINUX-X11"; }

char *ZEV_prompts(const char *prompt, char *str, int length)
{
    // `str` must hold at least 2 bytes even when a smaller length is passed.
    if (length < 2) length = 2;
    MESS_print(M_PRINT, "%s", prompt ? prompt : "");
    // A prompt without a newline could otherwise stay buffered while fgets waits.
    std::fflush(stdout);
    char line[80] = "";
    if (!std::fgets(line, sizeof line, stdin)) line[0] = 0;
    const char *p = line;
    while (*p == ' ' || *p == '\t') ++p;
    size_t n = std::strcspn(p, " \t\r\n");
    // The cut comes before the exit test, so "exit" is recognized only with a length of 5 or more.
    if (n > static_cast<size_t>(length - 1)) n = static_cast<size_t>(length - 1);
    std::memcpy(str, p, n);
    str[n] = 0;
    if (!std::strncmp(str, "exit", 4)) ZEV_exit(0);
    return str;
}
