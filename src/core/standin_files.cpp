// Stand-in for file access and file choice until the file module lands.
#include "core/files.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/system.h"

#include <sys/stat.h>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
struct State {
    std::string conv;
    Date set = {MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, 0};
    Date file_date = {MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, 0};
};
State st;

bool is_stdio(const char *f)
{
    return !*f || std::strcmp(f, "-") == 0 || stricmp(f, "std") == 0 || stricmp(f, "stdn") == 0;
}
}  // namespace

FILE *FILE_open(const char *file, const char *access)
{
    if (!file || !access) return nullptr;
    if (is_stdio(file)) return *access == 'r' ? stdin : stdout;
    if (*file == '|') return popen(file + 1, access);
    return std::fopen(file, access);
}

int FILE_is_dir(const char *file)
{
    struct stat sb;
    return file && stat(file, &sb) == 0 && S_ISDIR(sb.st_mode) ? 1 : 0;
}

int FILE_set_name(const char *type)
{
    st.conv = type ? type : "";
    return 0;
}

int FILE_get_name_conv(char *str)
{
    std::snprintf(str, 160, "%d %s %s", 3600, st.conv.c_str(), "");
    return 0;
}

int FILE_set_time(Date *datim)
{
    st.set = *datim;
    return 0;
}

int FILE_get_time(Date *datim)
{
    *datim = st.set;
    return 0;
}

int FILE_get_file(const char *prompt, char *outfile)
{
    char name[160] = "";
    char **list = nullptr;
    int n = 0;
    if (RES_getvals("filename", &n, &list) > 0) {
        std::snprintf(name, sizeof name, "%s", list[0]);
        free_parsed_array(list, n);
    } else {
        ZEV_prompts(prompt, name, 79);
    }
    if (outfile) std::snprintf(outfile, 160, "%s", name);
    struct stat sb;
    return stat(name, &sb) == 0 ? 1 : 0;
}

int FILE_get_date(Date *date)
{
    *date = st.file_date;
    return 0;
}
