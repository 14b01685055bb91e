// Stand-ins for the file access and naming modules.
#include "core/files.h"
#include "core/date.h"

FILE *FILE_open(const char *file, const char *access)
{
    if (!file || !access) return nullptr;
    return std::fopen(file, access);
}

int FILE_get_time(Date *datim)
{
    DATE_init(datim);
    return 0;
}
