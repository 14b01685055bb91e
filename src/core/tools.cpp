// Line readers for the package's line-oriented text formats, byte-order
// handling for its binary formats, small number tools, and the conversion
// between WMO station numbers and five-character station identifiers.
#include "core/tools.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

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

namespace {
// A block range of WMO station numbers (inclusive) and its identifier
// prefix: two characters (mostly the location-indicator prefix of the
// country the range belongs to) or one letter.
struct WmoRange {
    int lo;
    int hi;
    char prefix[3];
};

// The ranges in ascending order; numbers in no range have no prefix.
constexpr WmoRange wmo_ranges[] = {
    // 00000s
    {1000, 1499, "EN"}, {2000, 2699, "ES"}, {2800, 2999, "EF"}, {3000, 3949, "EG"},
    {3950, 3999, "EI"}, {4000, 4099, "BI"}, {4100, 4399, "BG"}, {6000, 6199, "EK"},
    {6200, 6399, "EH"}, {6400, 6499, "EB"}, {6500, 6599, "EL"}, {6600, 6799, "LS"},
    {7000, 7999, "LF"}, {8000, 8499, "LE"}, {8500, 8579, "LP"},
    // 10000s
    {10000, 10999, "ED"}, {11000, 11399, "LO"}, {11400, 11999, "LK"}, {12100, 12699, "EP"},
    {12700, 12999, "LH"}, {13000, 13599, "LY"}, {13600, 13699, "LA"}, {14000, 14299, "LJ"},
    {15000, 15499, "LR"}, {15500, 15999, "LB"}, {16000, 16599, "LI"}, {16600, 16999, "LG"},
    {17000, 17599, "LT"}, {17600, 17699, "LC"},
    // 20000s
    {20000, 29999, "U"},
    // 30000s
    {30000, 39999, "X"},
    // 40000s
    {40000, 40099, "OS"}, {40100, 40149, "OL"}, {40150, 40199, "LL"}, {40250, 40349, "OJ"},
    {40350, 40499, "OE"}, {40500, 40599, "OK"}, {40600, 40699, "OR"}, {40700, 40899, "OI"},
    {40900, 40999, "OA"}, {41000, 41149, "OE"}, {41150, 41159, "OB"}, {41160, 41179, "OE"},
    {41180, 41239, "OT"}, {41240, 41319, "OM"}, {41320, 41409, "OY"}, {41410, 41499, "OD"},
    {41500, 41799, "OP"}, {41800, 41999, "VG"}, {42000, 42999, "VI"}, {43000, 43999, "VO"},
    {44000, 44399, "ZM"}, {44400, 44499, "VN"}, {45000, 45099, "VH"}, {46000, 46999, "RC"},
    {47000, 47079, "ZK"}, {47080, 47199, "RK"}, {47400, 47999, "RJ"}, {48000, 48199, "VB"},
    {48300, 48599, "VT"}, {48600, 48689, "WM"}, {48690, 48699, "WS"}, {48800, 48929, "VV"},
    {48930, 48959, "VL"}, {48960, 48999, "VD"},
    // 50000s
    {50000, 59999, "Z"},
    // 60000s
    {60000, 60049, "GC"}, {60050, 60319, "GM"}, {60320, 60339, "GE"}, {60350, 60699, "DA"},
    {60700, 60799, "DT"}, {61000, 61099, "DR"}, {61100, 61299, "GA"}, {61400, 61499, "GQ"},
    {61600, 61699, "GO"}, {61700, 61749, "GB"}, {61750, 61799, "GG"}, {61800, 61849, "GU"},
    {61850, 61899, "GF"}, {62000, 62299, "HL"}, {62300, 62499, "HE"}, {62600, 62999, "HS"},
    {63000, 63099, "HA"}, {63100, 63149, "HF"}, {63150, 63299, "HC"}, {63300, 63499, "HA"},
    {63600, 63979, "HK"}, {63980, 63999, "FS"}, {64000, 64360, "FZ"}, {64380, 64389, "HR"},
    {64390, 64399, "HB"}, {64400, 64499, "FC"}, {64500, 64599, "FO"}, {64600, 64699, "FE"},
    {64700, 64799, "FT"}, {64800, 64849, "FG"}, {64850, 64999, "FK"}, {65000, 65299, "DN"},
    {65300, 65349, "DB"}, {65350, 65399, "DX"}, {65400, 65499, "DG"}, {65500, 65524, "DF"},
    {65525, 65599, "DI"}, {65600, 65699, "GL"}, {66000, 66999, "FN"}, {67000, 67199, "FM"},
    {67200, 67399, "FQ"}, {67400, 67753, "FL"}, {67755, 67789, "FV"}, {67790, 67799, "FW"},
    {67800, 67999, "FV"}, {68000, 68999, "FA"}, {69000, 69999, "KQ"},
    // 70000s
    {70000, 70999, "PA"}, {71000, 71999, "CY"}, {72000, 72999, "K2"}, {74000, 74999, "K4"},
    {76000, 76999, "MM"}, {78000, 78199, "MY"}, {78200, 78379, "MU"}, {78380, 78384, "MW"},
    {78385, 78399, "MK"}, {78400, 78449, "MT"}, {78450, 78499, "MD"}, {78500, 78519, "MH"},
    {78520, 78534, "TJ"}, {78535, 78550, "TI"}, {78580, 78599, "MZ"}, {78600, 78649, "MG"},
    {78650, 78699, "MS"}, {78700, 78729, "MH"}, {78730, 78759, "MN"}, {78760, 78789, "MR"},
    {78790, 78819, "MP"}, {78840, 78864, "TK"}, {78865, 78889, "TN"}, {78890, 78899, "TF"},
    {78900, 78919, "TD"}, {78920, 78939, "TF"}, {78940, 78959, "TL"}, {78960, 78979, "TT"},
    {78980, 78999, "TN"},
    // 80000s
    {80000, 80399, "SK"}, {80400, 80999, "SV"}, {81000, 81199, "SY"}, {81200, 81399, "SM"},
    {81400, 81599, "SO"}, {82000, 82999, "SB"}, {83000, 83999, "SZ"}, {84000, 84299, "SE"},
    {84300, 84999, "SP"}, {85000, 85399, "SL"}, {85400, 85999, "SC"}, {86000, 86299, "SG"},
    {86300, 86599, "SU"}, {87000, 87999, "SA"}, {88000, 88999, "SF"},
    // 90000s
    {91000, 91199, "PH"}, {91250, 91259, "PK"}, {91260, 91299, "PH"}, {91300, 91359, "PT"},
    {91360, 91379, "PK"}, {91380, 91399, "PL"}, {91400, 91449, "PT"}, {91450, 91499, "PL"},
    {91500, 91549, "AG"}, {91550, 91569, "NV"}, {91570, 91599, "NW"}, {91600, 91649, "NG"},
    {91650, 91699, "NF"}, {91700, 91749, "N1"}, {91750, 91759, "NL"}, {91760, 91769, "NS"},
    {91770, 91799, "NF"}, {91800, 91849, "NC"}, {91900, 91959, "NT"}, {92000, 92999, "AY"},
    {93000, 93999, "NZ"}, {94100, 95999, "Y"}, {96000, 96999, "WI"}, {97000, 97999, "WA"},
    {98000, 98999, "RP"},
};

constexpr bool same_prefix(const char *a, char c0, char c1)
{
    return a[0] == c0 && a[1] == c1;
}

// The base an identifier prefix reads back with: the ten-thousands of the
// ranges of a one-letter prefix, the thousands of those of a two-character
// one; -1 for a prefix in no range.
constexpr int prefix_base(char c0, char c1)
{
    for (const auto &r : wmo_ranges)
        if (same_prefix(r.prefix, c0, c1)) return c1 ? r.lo / 1000 * 1000 : r.lo / 10000 * 10000;
    return -1;
}

// Reading back inverts building only while every range of a prefix lies in
// the prefix's base (OE is read by its own rule), and the lookup by
// ascending ranges needs them sorted and apart.
constexpr bool ranges_read_back()
{
    int prev = -1;
    for (const auto &r : wmo_ranges) {
        if (r.lo <= prev || r.hi < r.lo) return false;
        prev = r.hi;
        if (same_prefix(r.prefix, 'O', 'E')) continue;
        const int unit = r.prefix[1] ? 1000 : 10000;
        const int base = prefix_base(r.prefix[0], r.prefix[1]);
        if (r.lo / unit * unit != base || r.hi / unit * unit != base) return false;
    }
    return true;
}
static_assert(ranges_read_back());

constexpr bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

int wmo_to_id(char *id, int wmo)
{
    if (!id) return 0;
    // Five characters hold the numbers from -9999 to 99999 only.
    if (wmo < -9999 || wmo > 99999) {
        std::memcpy(id, "-9999", 6);
        return 0;
    }
    const auto *end = std::end(wmo_ranges);
    const auto *r = std::upper_bound(std::begin(wmo_ranges), end, wmo,
                                     [](int w, const WmoRange &range) { return w < range.lo; });
    if (r != std::begin(wmo_ranges) && wmo <= (r - 1)->hi) {
        // The prefix and the last 3 (two characters) or 4 (one letter) digits.
        --r;
        const int plen = r->prefix[1] ? 2 : 1;
        std::memcpy(id, r->prefix, static_cast<size_t>(plen));
        int v = wmo;
        for (int k = 4; k >= plen; --k, v /= 10) id[k] = static_cast<char>('0' + v % 10);
        id[5] = '\0';
    } else {
        // Zero-padded to five characters, sign included: 123 gives "00123"
        // and the missing value -9999 gives "-9999".
        std::snprintf(id, 6, "%05d", wmo);
    }
    return 0;
}

int id_to_wmo(const char *id, int *wmo)
{
    int value = 99999;
    int result = -1;
    const size_t n = id ? strnlen(id, 6) : 0;
    if (n == 5 && std::all_of(id, id + 5, is_digit)) {
        value = std::atoi(id);
    } else if (n == 5 && is_letter(id[0]) && std::all_of(id + 2, id + 5, is_digit)) {
        const char c0 = id[0], c1 = id[1];
        const int three = (id[2] - '0') * 100 + (id[3] - '0') * 10 + (id[4] - '0');
        value = three;
        result = 0;
        if (c0 == 'O' && c1 == 'E') {
            // OE covers numbers of two thousands; 300 itself is in neither.
            if (three > 300) value = 40000 + three;
            else if (three < 300) value = 41000 + three;
        } else if (int base = prefix_base(c0, c1); base >= 0) {
            value = base + three;
        } else if ((c0 == 'U' || c0 == 'X' || c0 == 'Y') || (c0 == 'Z' && is_digit(c1))) {
            // Z followed by a letter is one of the two-character prefixes
            // ZK and ZM.  Another second character counts as the digit 0.
            value = prefix_base(c0, '\0') + (is_digit(c1) ? (c1 - '0') * 1000 : 0) + three;
        }
    }
    if (wmo) *wmo = value;
    return result;
}
