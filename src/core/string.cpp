// Text utilities: splitting, comparison without case.
#include "core/string.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

int stricmp(const char *s1, const char *s2)
{
    for (;; ++s1, ++s2) {
        int c1 = std::tolower(static_cast<unsigned char>(*s1));
        int c2 = std::tolower(static_cast<unsigned char>(*s2));
        if (c1 != c2 || !c1) return c1 - c2;
    }
}

int strnicmp(const char *s1, const char *s2, int n)
{
    for (; n > 0; --n, ++s1, ++s2) {
        int c1 = std::tolower(static_cast<unsigned char>(*s1));
        int c2 = std::tolower(static_cast<unsigned char>(*s2));
        if (c1 != c2 || !c1) return c1 - c2;
    }
    return 0;
}

int parse_string(char ***list, const char *str, char delim)
{
    *list = nullptr;
    if (!str || !*str) return -1;
    // Trailing delimiters are dropped; a non-empty text has one field at least.
    size_t len = std::strlen(str);
    while (len > 0 && str[len - 1] == delim) --len;
    int num = 1;
    for (size_t i = 0; i < len; ++i)
        if (str[i] == delim) ++num;
    char **out = static_cast<char **>(std::calloc(static_cast<size_t>(num) + 1, sizeof(char *)));
    if (!out) return -1;
    const char *p = str;
    for (int i = 0; i < num; ++i) {
        const char *end = str + len;
        const char *e = static_cast<const char *>(std::memchr(p, delim, static_cast<size_t>(end - p)));
        size_t n = e ? static_cast<size_t>(e - p) : static_cast<size_t>(end - p);
        out[i] = static_cast<char *>(std::malloc(n + 1));
        std::memcpy(out[i], p, n);
        out[i][n] = '\0';
        p = e ? e + 1 : p + n;
    }
    *list = out;
    return num;
}

int free_parsed_array(char **list, int num)
{
    if (!list) return 0;
    for (int i = 0; i < num; ++i) std::free(list[i]);
    std::free(list);
    return 0;
}
