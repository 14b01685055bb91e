// Line readers for the package's line-oriented text formats, byte-order
// handling for its binary formats, and small number tools.
#include "core/tools.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// The swap switch: on until swap_setup is first called.
int swap = 1;
int host_little = -1;

bool host_is_little()
{
    if (host_little < 0) {
        const unsigned int one = 1;
        unsigned char first;
        std::memcpy(&first, &one, 1);
        host_little = first == 1;
    }
    return host_little == 1;
}

// Reads up to `len` characters other than newline.  Returns the count read
// and sets *eof when the stream ended before anything was read.
int read_piece(FILE *ifile, char *string, int len, bool *eof)
{
    int n = 0;
    *eof = false;
    while (n < len) {
        int c = std::getc(ifile);
        if (c == EOF) {
            if (n == 0) *eof = true;
            break;
        }
        if (c == '\n') {
            std::ungetc(c, ifile);
            break;
        }
        string[n++] = static_cast<char>(c);
    }
    string[n] = '\0';
    return n;
}

// The shared reading rule: when the next character is the newline left by
// the previous call, skip it and read again.
int read_line(FILE *ifile, char *string, int len)
{
    if (!ifile || !string) return EOF;
    if (len < 0) len = 0;
    bool eof;
    int n = read_piece(ifile, string, len, &eof);
    if (n > 0) return n;
    if (eof) return EOF;
    int c = std::getc(ifile);
    if (c != '\n') {
        if (c == EOF) return EOF;
        std::ungetc(c, ifile);
    }
    n = read_piece(ifile, string, len, &eof);
    if (n == 0 && eof) return EOF;
    return n;
}

int swap_bytes(unsigned char *ptr, int size)
{
    if (!swap) return -1;
    std::reverse(ptr, ptr + size);
    return 0;
}
}  // namespace

int fgetline(FILE *ifile, char *string) { return read_line(ifile, string, 160); }

int fgetnline(FILE *ifile, char *string, int len) { return read_line(ifile, string, len); }

int fgetstring(FILE *ifile, char *string, int len)
{
    int n = read_line(ifile, string, len);
    if (n == EOF) return EOF;
    return n > 0 ? 1 : 0;
}

int fget_rawstring(FILE *ifile, char *string, int len)
{
    int r = fgetstring(ifile, string, len);
    if (r == EOF) return EOF;
    for (int i = static_cast<int>(std::strlen(string)) - 1; i >= 0; --i) {
        if (string[i] == '\r')
            string[i] = '\0';
        else if (static_cast<signed char>(string[i]) <= 0x20)
            string[i] = ' ';
    }
    return r;
}

int fskipline(FILE *ifile)
{
    if (!ifile) return EOF;
    int c = std::getc(ifile);
    if (c == EOF) return EOF;
    if (c == '\n') {
        // Already at the newline a line reader left: consume nothing.
        std::ungetc(c, ifile);
        return 0;
    }
    while ((c = std::getc(ifile)) != EOF && c != '\n') {
    }
    return c == EOF ? EOF : 0;
}

int swap_setup(int flag)
{
    bool little = host_is_little();
    switch (flag) {
    case -1: swap = 0; break;
    case 0: swap = 1; break;
    case 1: swap = little ? 1 : 0; break;
    case 2: swap = little ? 0 : 1; break;
    default: swap = 1; break;
    }
    return 0;
}

int swap_long(unsigned char *ptr) { return swap_bytes(ptr, 4); }
int swap_double(unsigned char *ptr) { return swap_bytes(ptr, 8); }
int swap_short(unsigned char *ptr) { return swap_bytes(ptr, 2); }

int swap_longs(unsigned char *ptr, int num)
{
    if (!swap) return -1;
    for (int i = 0; i < num; ++i) std::reverse(ptr + 4 * i, ptr + 4 * i + 4);
    return 0;
}

int swap_shorts(unsigned char *ptr, int num)
{
    if (!swap) return -1;
    for (int i = 0; i < num; ++i) std::swap(ptr[2 * i], ptr[2 * i + 1]);
    return 0;
}

namespace {
int fread_swap(unsigned char *data, FILE *ifile, int size)
{
    int n = static_cast<int>(std::fread(data, static_cast<size_t>(size), 1, ifile));
    if (n == 1) swap_bytes(data, size);
    return n;
}

int fwrite_swap(unsigned char *data, FILE *ofile, int size)
{
    swap_bytes(data, size);
    return static_cast<int>(std::fwrite(data, static_cast<size_t>(size), 1, ofile));
}
}  // namespace

int fread_long_swap(unsigned char *data, FILE *ifile) { return fread_swap(data, ifile, 4); }
int fread_short_swap(unsigned char *data, FILE *ifile) { return fread_swap(data, ifile, 2); }
int fread_double_swap(unsigned char *data, FILE *ifile) { return fread_swap(data, ifile, 8); }
int fwrite_long_swap(unsigned char *data, FILE *ofile) { return fwrite_swap(data, ofile, 4); }
int fwrite_short_swap(unsigned char *data, FILE *ofile) { return fwrite_swap(data, ofile, 2); }

float linear_interp(float x, float x1, float x2, float y1, float y2)
{
    return (x - x1) * (y2 - y1) / (x2 - x1) + y1;
}

int fswap(float *x, float *y)
{
    std::swap(*x, *y);
    return 0;
}

int float2int(float x)
{
    if (x == 0.0f) return 0;
    float a = std::fabs(x);
    // Integer part toward zero of log10(a) + 5, less 5: the floor of
    // log10(a) for every value at or above 0.00001.
    int e = static_cast<int>(std::log10(a) + 5.0f) - 5;
    int m;
    if (e > 0) {
        for (int i = 0; i < e - 1; ++i) a /= 10.0f;
        m = static_cast<int>(a) % 100;
    } else if (e == 0) {
        m = static_cast<int>(10.0f * a) % 100;
    } else {
        // Scaled one digit further than the positive case: stored variable
        // numbers rely on this packing.
        for (int i = 0; i < 2 - e; ++i) a *= 10.0f;
        m = static_cast<int>(a) % 100;
        e += 10;
    }
    int code = e * 100 + m;
    return x < 0 ? -code : code;
}
