// Stand-in for file access and the date-coded file names until the files
// module lands: plain fopen/popen and the %Y %y %m %d %j %h %n codes.
#include "core/files.h"
#include "core/date.h"

#include <cstring>
#include <string>

#include "core/string.h"

namespace {
std::string conv, saved;
}

FILE *FILE_open(const char *file, const char *access)
{
    if (!file || !access) return nullptr;
    if (!*file || !std::strcmp(file, "-") || !stricmp(file, "std") || !stricmp(file, "stdn"))
        return access[0] == 'r' ? stdin : stdout;
    if (file[0] == '|') return popen(file + 1, access);
    return std::fopen(file, access);
}

int FILE_save_name_conv()
{
    saved = conv;
    return 0;
}

int FILE_restore_name_conv()
{
    conv = saved;
    return 0;
}

int FILE_set_name(const char *type)
{
    conv = !type || !stricmp(type, "none") ? "" : (type[0] == '@' ? type + 1 : type);
    return 0;
}

int FILE_set_date(Date *datim, char *out_file)
{
    std::string out;
    char num[16];
    for (size_t i = 0; i < conv.size(); ++i) {
        if (conv[i] != '%' || i + 1 == conv.size() || !datim) {
            out += conv[i] == ' ' ? '_' : conv[i];
            continue;
        }
        switch (conv[++i]) {
        case 'Y': std::snprintf(num, sizeof num, "%4.4d", datim->year); break;
        case 'y': std::snprintf(num, sizeof num, "%2.2d", datim->year % 100); break;
        case 'm': std::snprintf(num, sizeof num, "%2.2d", datim->month); break;
        case 'd': std::snprintf(num, sizeof num, "%2.2d", datim->day); break;
        case 'h': std::snprintf(num, sizeof num, "%2.2d", datim->hour); break;
        case 'n': std::snprintf(num, sizeof num, "%2.2d", datim->min); break;
        default: std::snprintf(num, sizeof num, "%c", conv[i]); break;
        }
        out += num;
    }
    std::snprintf(out_file, 160, "%s", out.c_str());
    return 0;
}

int FILE_get_time(Date *datim)
{
    DATE_init(datim);
    return 0;
}
