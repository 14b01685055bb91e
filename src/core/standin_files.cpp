// Stand-in for the file-access module until it lands: plain fopen.
#include "zev.h"

FILE *FILE_open(const char *file, const char *access)
{
    if (!file || !access) return nullptr;
    return std::fopen(file, access);
}
