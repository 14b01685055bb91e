// Stand-ins for the file access and naming modules.
#include "core/files.h"
#include "core/string.h"
#include <sys/stat.h>

FILE *FILE_open(const char *file, const char *access)
{
    if (!file || !access) return nullptr;
    return std::fopen(file, access);
}

int FILE_fullpath(const char *filename)
{
    return filename && (filename[0] == '/' || filename[0] == '.' || filename[0] == '~');
}

int FILE_is_stdio(const char *file)
{
    return !file || !*file || !stricmp(file, "-") || !stricmp(file, "std") || !stricmp(file, "stdn");
}

int FILE_exist(const char *file)
{
    if (FILE_is_stdio(file)) return 1;
    struct stat st {};
    return stat(file, &st) == 0;
}

long FILE_size(const char *file)
{
    struct stat st {};
    if (!file || stat(file, &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}
