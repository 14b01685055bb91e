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
    std::string saved;
    Date set = {MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, 0};
    Date file_date = {MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, 0};
};
State st;

}  // namespace



int FILE_set_name(const char *type)
{
    st.conv = !type || !stricmp(type, "none") ? "" : (type[0] == '@' ? type + 1 : type);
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
        free_parsed_array(n, list);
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

int FILE_save_name_conv()
{
    st.saved = st.conv;
    return 0;
}

int FILE_restore_name_conv()
{
    st.conv = st.saved;
    return 0;
}

int FILE_set_date(Date *datim, char *out_file)
{
    std::string out;
    char num[16];
    for (size_t i = 0; i < st.conv.size(); ++i) {
        if (st.conv[i] != '%' || i + 1 == st.conv.size() || !datim) {
            out += st.conv[i] == ' ' ? '_' : st.conv[i];
            continue;
        }
        switch (st.conv[++i]) {
        case 'Y': std::snprintf(num, sizeof num, "%4.4d", datim->year); break;
        case 'y': std::snprintf(num, sizeof num, "%2.2d", datim->year % 100); break;
        case 'm': std::snprintf(num, sizeof num, "%2.2d", datim->month); break;
        case 'd': std::snprintf(num, sizeof num, "%2.2d", datim->day); break;
        case 'h': std::snprintf(num, sizeof num, "%2.2d", datim->hour); break;
        case 'n': std::snprintf(num, sizeof num, "%2.2d", datim->min); break;
        default: std::snprintf(num, sizeof num, "%c", st.conv[i]); break;
        }
        out += num;
    }
    std::snprintf(out_file, 160, "%s", out.c_str());
    return 0;
}
