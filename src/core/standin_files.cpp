// Stand-in for the file module: plain fopen.
#include "core/files.h"

FILE *FILE_open(const char *file, const char *access)
{
    if (!file || !access) return nullptr;
    return std::fopen(file, access);
}
