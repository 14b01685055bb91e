// Stand-in for the version, exit and prompt services until that module lands.
#include "core/system.h"
#include "core/mess.h"
#include "core/string.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char *ZEV_version() { return "5.60.2-LINUX-X11"; }

void ZEV_exit(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(status);
}

char *ZEV_prompts(const char *prompt, char *str, int length)
{
    if (!str || length < 2) return str;
    for (;;) {
        MESS_print(15, "%s", prompt);
        char line[80] = "";
        if (!std::fgets(line, sizeof line, stdin)) line[0] = '\0';
        const char *p = line;
        while (*p == ' ' || *p == '\t') ++p;
        size_t n = std::strcspn(p, " \t\r\n");
        if (n > static_cast<size_t>(length - 1)) n = static_cast<size_t>(length - 1);
        std::memcpy(str, p, n);
        str[n] = '\0';
        if (strnicmp(str, "exit", 4) == 0) ZEV_exit(0);
        if (strnicmp(str, "set", 3) == 0) continue;
        return str;
    }
}
