// Stand-ins (owner modules not merged yet).
#include "zev.h"
#include "core/standin_lead.h"
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <string>
// An absolute `file` or an empty path leaves `file` as it is. `filename` needs room for 161 bytes;
// a longer result is cut to 160 characters.
char *FILE_add_path(const char *path, const char *file, char *filename)
{
    std::string s = path && *path && file[0] != '/' ? std::string(path) + "/" + file : file;
    std::snprintf(filename, 161, "%s", s.c_str());
    return filename;
}
// Only the first word is kept, at most 19 characters, so `str` needs 20 bytes. It is empty at end
// of input.
char *ZEV_promptl(const char *prompt, char *str)
{
    std::fputs(prompt, stdout);
    char line[200];
    str[0] = 0;
    if (std::fgets(line, sizeof line, stdin)) std::sscanf(line, "%19s", str);
    if (!std::strncmp(str, "exit", 4)) ZEV_exit(0);
    return str;
}
float ZEV_promptf(const char *prompt)
{
    std::fputs(prompt, stdout);
    char line[200];
    if (!std::fgets(line, sizeof line, stdin)) return 0;
    // atof gives 0 for text without a number, the same result as end of input.
    return static_cast<float>(std::atof(line));
}
void ZEV_exit(int status) { std::exit(status); }
