// Text utilities: in-place trimming, case, tests, copies, comparison without
// case, argument lists and number text for labels.
#include "core/string.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/mess.h"

namespace {

// The cast matters: tolower is undefined for negative values, which a plain char above 0x7F can
// have.
inline int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// Removes from `s` every character for which drop(c) is true.
template <class Pred>
void remove_if_char(char *s, Pred drop)
{
    // The write pointer never gets ahead of the read pointer, so the text can be compacted in
    // place.
    char *w = s;
    for (char *r = s; *r; ++r)
        if (!drop(*r)) *w++ = *r;
    *w = '\0';
}

void trim_trailing(char *s, char c)
{
    size_t n = std::strlen(s);
    while (n > 0 && s[n - 1] == c) s[--n] = '\0';
}

// A heap block released with free (the lists are released by callers that
// only know free).
char *heap_text(size_t len)
{
    // `len` excludes the terminator; the extra byte is for it. The result may be null, which
    // callers have to check.
    return static_cast<char *>(std::malloc(len + 1));
}

}  // namespace

// ---- In-place editing ----

int fill_string(char *string, char tar, char fill)
{
    if (!string) return 0;
    for (char *p = string; *p; ++p)
        if (*p == tar) *p = fill;
    return 0;
}

int strip_string(char *string, char tar)
{
    if (string) remove_if_char(string, [tar](char c) { return c == tar; });
    return 0;
}

int wsstrip_string(char *string)
{
    // Line ends go wherever they stand, not just at the end of the text.
    if (string) remove_if_char(string, [](char c) { return c == '\n' || c == '\r'; });
    return 1;
}

int wstrim_string(char *string)
{
    if (!string) return 1;
    // Line ends have to go first: in "abc \n" the blank becomes trailing only after the newline is
    // gone.
    wsstrip_string(string);
    trim_trailing(string, ' ');
    return 1;
}

int trim_string(char *string)
{
    if (string) trim_trailing(string, ' ');
    return 0;
}

int trim_cr_string(char *string)
{
    if (string) trim_trailing(string, '\r');
    return 0;
}

int strip_spaces(char *string)
{
    if (!string) return 0;
    trim_trailing(string, ' ');
    char *w = string;
    for (char *r = string; *r; ++r) {
        // The test looks at the last character written, so a run of blanks shrinks to one. A
        // leading run also keeps one: "  a  b " becomes " a b".
        if (*r == ' ' && w > string && w[-1] == ' ') continue;
        *w++ = *r;
    }
    *w = '\0';
    return 0;
}

int strip_escape(char *string)
{
    if (!string) return 0;
    char *w = string;
    for (char *r = string; *r; ++r) {
        // The character after a backslash is copied without being tested, so a doubled backslash
        // leaves a single one.
        if (*r == '\\') {
            ++r;
            if (!*r) break;  // a backslash at the very end is dropped
        }
        *w++ = *r;
    }
    *w = '\0';
    return 0;
}

// A negative `num` drops characters from the front, a positive one from the end: "abcdef" gives
// "cdef" for -2 and "abcd" for 2. Counts beyond the length empty the text.
int shift_string(char *string, int num)
{
    if (!string) return 0;
    size_t len = std::strlen(string);
    if (num < 0) {
        // -(long) keeps INT_MIN from overflowing.
        size_t cut = std::min(len, static_cast<size_t>(-static_cast<long>(num)));
        // The ranges overlap, hence memmove; the + 1 brings the terminator along.
        std::memmove(string, string + cut, len - cut + 1);
    } else {
        size_t cut = std::min(len, static_cast<size_t>(num));
        string[len - cut] = '\0';
    }
    return 0;
}

int up_string(char *string)
{
    if (!string || !*string) return 0;
    // Only ASCII letters change, whatever the locale, so bytes of multi-byte characters stay
    // intact.
    for (char *p = string; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    return 1;
}

int low_string(char *string)
{
    if (!string || !*string) return 0;
    for (char *p = string; *p; ++p)
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    return 1;
}

int clean_line(unsigned char *line)
{
    if (!line || !*line) return 0;
    size_t n = std::strlen(reinterpret_cast<char *>(line));
    while (n > 0 && line[n - 1] < 0x20) line[--n] = '\0';
    // A line of nothing but control characters is now empty, and line[n - 1] below would lie
    // before its start.
    if (n == 0) return 1;
    // The last byte cannot be a control character after the trim, so only the upper bound is
    // tested. Each replaced byte becomes one blank, which keeps the columns of the line.
    if (line[n - 1] >= 0x80) line[n - 1] = ' ';
    for (size_t i = 0; i + 1 < n; ++i)
        if (line[i] < 0x20 || line[i] >= 0x80) line[i] = ' ';
    return 1;
}

// ---- Tests ----

int string_is_float(const char *string)
{
    if (!string) return 0;
    // A test of spelling, not a parse: "2." and "1E5" give 1, "15" gives 0.
    return std::strchr(string, '.') || std::strchr(string, 'E') ? 1 : 0;
}

int string_is_alpha(const char *string)
{
    if (!string || !*string) return 0;
    for (const char *p = string; *p; ++p)
        if (!std::isalpha(static_cast<unsigned char>(*p))) return 0;
    return 1;
}

int string_is_num(const char *string)
{
    if (!string || !*string) return 0;
    const char *p = string;
    if (*p == '-') ++p;
    for (; *p; ++p)
        if (*p < '0' || *p > '9') return 0;
    return 1;
}

// Looks at the first `len` characters only, so "12ab" passes for 2 and fails for 3. A text shorter
// than `len` fails at its terminator.
int string_is_num_len(const char *string, int len)
{
    if (!string || !*string) return 0;
    for (int i = 0; i < len; ++i)
        if (string[i] < '0' || string[i] > '9') return 0;  // also stops at the NUL
    return 1;
}

int string_is_blank(const char *string)
{
    if (!string) return 1;
    // Control characters and bytes from 0x80 up count as blank too, the same bytes clean_line
    // turns into blanks. Unsigned access keeps the high bytes from comparing as negative.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(string); *p; ++p)
        if (*p > 0x20 && *p < 0x80) return 0;
    return 1;
}

// ---- Copies ----

char *create_string(const char *string)
{
    if (!string) return nullptr;
    size_t n = std::strlen(string);
    char *out = heap_text(n);
    if (out) std::memcpy(out, string, n + 1);
    return out;
}

// Returns a new block that the caller frees; `oldstr` is only read and stays with its owner. A
// null `oldstr` or `delim` counts as empty, but a null `string` gives null.
char *create_strcat(const char *oldstr, const char *delim, const char *string)
{
    if (!string) return nullptr;
    if (!oldstr) oldstr = "";
    if (!delim) delim = "";
    size_t a = std::strlen(oldstr), b = std::strlen(delim), c = std::strlen(string);
    char *out = heap_text(a + b + c);
    if (!out) return nullptr;
    std::memcpy(out, oldstr, a);
    std::memcpy(out + a, delim, b);
    std::memcpy(out + a + b, string, c + 1);
    return out;
}

// Copies at most `n` characters and then terminates, so `str1` needs n + 1 bytes. A null `str2` or
// an `n` of 0 or less empties it. memmove lets the two texts overlap.
int strntcpy(char *str1, const char *str2, int n)
{
    if (!str1) return 1;
    size_t len = (str2 && n > 0) ? strnlen(str2, static_cast<size_t>(n)) : 0;
    if (len) std::memmove(str1, str2, len);
    str1[len] = '\0';
    return 1;
}

// `m` limits the length of the joined text, not the part added, and `s1` needs m + 1 bytes. "abc"
// with "defg" and m = 5 gives "abcde". Returns 0 when `s1` is already full, but 1 when `s2` was
// cut.
int strmcat(char *s1, const char *s2, int m)
{
    if (!s1 || !s2 || m < 0) return 0;
    size_t len = std::strlen(s1);
    if (len >= static_cast<size_t>(m)) return 0;
    size_t add = strnlen(s2, static_cast<size_t>(m) - len);
    std::memcpy(s1 + len, s2, add);
    s1[len + add] = '\0';
    return 1;
}

// ---- Comparison and search ----

int stricmp(const char *s1, const char *s2)
{
    // A null text counts as different from anything, even from another null.
    if (!s1 || !s2) return 1;
    for (;; ++s1, ++s2) {
        int c1 = lower(*s1), c2 = lower(*s2);
        if (c1 != c2 || !c1) return c1 - c2;
    }
}

int strnicmp(const char *s1, const char *s2, int n)
{
    if (!s1 || !s2) return 1;
    int c1, c2;
    // The loop tests its count at the end, so one character is compared even when `n` is 0 or
    // less.
    do {
        c1 = lower(*s1++);
        c2 = lower(*s2++);
        if (c1 != c2 || !c1) return c1 - c2;
    } while (--n > 0);
    return 0;
}

int searchstr(char **s1, int n, const char *s2)
{
    if (!s1 || !s2) return 0;
    for (int i = 0; i < n; ++i)
        if (s1[i] && stricmp(s1[i], s2) == 0) return 1;
    return 0;
}

const char *strlstr(const char *s1, const char *s2)
{
    if (!s1 || !s2) return nullptr;
    const char *last = nullptr;
    // Searching again one character further finds overlapping matches: "aa" in "aaa" gives offset
    // 1. An empty `s2` matches at the terminator as well, and the test of *p keeps the search from
    // going past it.
    for (const char *p = std::strstr(s1, s2); p; p = *p ? std::strstr(p + 1, s2) : nullptr)
        last = p;
    return last;
}

char *strlstr(char *s1, const char *s2)
{
    return const_cast<char *>(strlstr(static_cast<const char *>(s1), s2));
}

int chk_arg(const char *arg, char **items, int num_items)
{
    if (!arg) return MISSING;
    // Names are tried before numbers, so an item whose own text is a number is found as a name.
    for (int i = 0; items && i < num_items; ++i)
        if (items[i] && stricmp(arg, items[i]) == 0) return i;
    int num;
    if (std::sscanf(arg, "%d", &num) == 1 && num >= 1 && num <= num_items) return num;
    return MISSING;
}

// ---- Argument lists ----

int parse_string(const char *string, char delim, int *argc, char ***argv)
{
    *argc = 0;
    *argv = nullptr;
    if (!string || !*string) return -1;
    char *copy = create_string(string);
    if (!copy) return -1;
    // Trailing delimiters make no items, but inner ones do: "a,b,," gives two items, "a,,b" three
    // with an empty one in the middle. A text of delimiters alone gives one empty item.
    if (delim) trim_trailing(copy, delim);

    int num = 1;
    // This count sizes the list, so it must use the same test as the splitting loop below.
    for (const char *p = copy; *p; ++p)
        if (*p == delim) ++num;
    char **list = static_cast<char **>(std::malloc(sizeof(char *) * static_cast<size_t>(num)));
    if (!list) {
        std::free(copy);
        return -1;
    }
    // Every item points into the single copy, and the first one is its start, which
    // free_parsed_array relies on to release the text.
    list[0] = copy;
    int i = 1;
    for (char *p = copy; *p; ++p) {
        if (*p == delim) {
            *p = '\0';
            list[i++] = p + 1;
        }
    }
    *argc = num;
    *argv = list;
    return 0;
}

namespace {

// Splits the heap text `copy` (leading blanks already left out) into words
// in place and hands the list out; takes ownership of `copy`.
int split_command(char *copy, int *argc, char ***argv)
{
    trim_trailing(copy, ' ');
    // Words are compacted towards the start of the buffer, so the first word
    // always begins at the buffer start (free_parsed_array frees argv[0])
    // even when it was quoted.  The write position never passes the read one.
    size_t len = std::strlen(copy);
    // Neighbouring words have at least one blank between them, so there are at most (len + 1) / 2,
    // plus one slot for the closing null. "a b c" has length 5 and gets 4 slots for its 3 words.
    char **list = static_cast<char **>(std::malloc(sizeof(char *) * (len / 2 + 2)));
    if (!list) {
        std::free(copy);
        return -1;
    }
    int num = 0;
    char *r = copy, *w = copy;
    // The body runs at least once, so an empty text gives one empty word and list[0] is set. A
    // quote counts only at the start of a word: "a b" in quotes is one word, while x"y z" splits
    // at the blank and keeps its quotes.
    do {
        list[num++] = w;
        // One word: a quoted part at its start, then everything up to a blank.
        if (*r == '"') {
            ++r;
            while (*r && *r != '"') *w++ = *r++;
            if (*r == '"') ++r;
        }
        while (*r && *r != ' ') *w++ = *r++;
        while (*r == ' ') ++r;
        *w++ = '\0';
    } while (*r);
    // The closing null is not counted in argc.
    list[num] = nullptr;
    *argc = num;
    *argv = list;
    return 0;
}

}  // namespace

int parse_command(const char *string, int *argc, char ***argv)
{
    *argc = 0;
    *argv = nullptr;
    if (!string || !*string) return -1;
    while (*string == ' ') ++string;
    // A text of blanks alone is empty by now and still succeeds, with one empty word.
    char *copy = create_string(string);
    if (!copy) return -1;
    return split_command(copy, argc, argv);
}

int parse_command_line(const char *command, const char *string, int *argc, char ***argv)
{
    *argc = 0;
    *argv = nullptr;
    if (!string) return -1;
    if (!command) command = "";
    if (!*command && !*string) return -1;
    std::string text = std::string(command) + " " + string;
    // An empty command leaves the joining blank in front. split_command would take a leading blank
    // as an empty first word, so blanks are skipped here.
    size_t start = text.find_first_not_of(' ');
    char *copy = create_string(start == std::string::npos ? "" : text.c_str() + start);
    if (!copy) return -1;
    return split_command(copy, argc, argv);
}

int free_parsed_array(int argc, char **argv)
{
    // The words share one block, so freeing argv[0] releases them all; a caller must not replace
    // that pointer or free single words. After a failed parse argc is 0 and argv null, and nothing
    // happens.
    if (argc != 0 && argv) {
        std::free(argv[0]);
        std::free(argv);
    }
    return 0;
}

// ---- Number text ----

char *set_num(char *str, const char *format, float x)
{
    if (!str) return str;
    int width = 0, sig = 0, mindec = 0;
    // The format reads as width, significant digits and least decimals; parts that are absent stay
    // 0.
    if (format) std::sscanf(format, "%d.%d.%d", &width, &sig, &mindec);
    // Absurd format numbers only widen the field; keep them printable.
    sig = std::clamp(sig, 0, SET_NUM_MAX);
    mindec = std::clamp(mindec, 0, SET_NUM_MAX);

    double v = x;
    if (std::fabs(v) < 1e-5) v = 0.0;
    // Zero has no logarithm, so it is treated like a number in the hundreds: with 3 significant
    // digits it gets 3 - 2 - 1 = 0 decimals.
    int expo = 2;
    if (v != 0.0 && std::isfinite(v)) expo = static_cast<int>(std::floor(std::log10(std::fabs(v))));

    if (width <= 0) width = sig + 1;
    if (width > 9) width = 9;
    // Decimals make up what the digits before the point leave open. With 3 significant digits,
    // 12.345 has exponent 1 and gets 1 decimal, "12.3"; with 2, 0.00123 has exponent -3 and gets
    // 4, "0.0012".
    int dec = std::max(sig - expo - 1, mindec);
    dec = std::min(dec, SET_NUM_MAX);
    width = std::max(width, dec);

    char buf[512];
    int n = std::snprintf(buf, sizeof buf, "%*.*f", width, dec, v);
    if (n < 0 || n > SET_NUM_MAX) {
        // Too long for fixed-point (1e30 has 31 digits before the point):
        // exponent notation keeps the significant digits within the bound.
        int prec = std::clamp(sig - 1, 0, 16);
        n = std::snprintf(buf, sizeof buf, "%*.*e", std::min(width, SET_NUM_MAX), prec, v);
        // If the padded form is still too long, the padding is given up before any digits are.
        if (n < 0 || n > SET_NUM_MAX) n = std::snprintf(buf, sizeof buf, "%.*e", prec, v);
    }
    // `str` needs SET_NUM_MAX + 1 bytes. The clamp also turns a failed snprintf, which returns a
    // negative count, into an empty text.
    std::memcpy(str, buf, static_cast<size_t>(std::clamp(n, 0, SET_NUM_MAX)));
    str[std::clamp(n, 0, SET_NUM_MAX)] = '\0';
    return str;
}

namespace {
bool only_blanks(const char *s)
{
    while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
    return *s == '\0';
}
}  // namespace

bool number_in_range(const char *text, double lo, double hi, float *value)
{
    if (!text || !value) return false;
    char *end = nullptr;
    const double v = std::strtod(text, &end);
    // No digits, or anything but white space after the number, is refused: "5 " passes, "5x" does
    // not. NaN needs the isfinite test because it would slip through both range comparisons. On
    // failure *value stays untouched.
    if (end == text || !only_blanks(end) || !std::isfinite(v) || v < lo || v > hi) return false;
    *value = static_cast<float>(v);
    return true;
}

bool int_in_range(const char *text, long lo, long hi, int *value)
{
    if (!text || !value) return false;
    char *end = nullptr;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // The bounds are long and may be wider than int, so the int limits are tested separately
    // before the cast.
    if (end == text || errno == ERANGE || !only_blanks(end) || v < lo || v > hi || v < INT_MIN || v > INT_MAX)
        return false;
    *value = static_cast<int>(v);
    return true;
}

void setting_invalid(const char *who, const char *item)
{
    // Level 192 is 0xC0, the bits of the "warn" class.
    MESS_print(192, "%s: Invalid value: %s\n", who ? who : "", item ? item : "");
}

bool setting_number(const char *who, const char *item, const char *num, double lo, double hi, float def,
                    float *value)
{
    if (number_in_range(num, lo, hi, value)) return true;
    setting_invalid(who, item);
    // The default is stored without a range test, so it may lie outside lo to hi on purpose of the
    // caller's choice. The false result tells it apart from a value that was read.
    if (value) *value = def;
    return false;
}

bool setting_int(const char *who, const char *item, const char *num, long lo, long hi, int def, int *value)
{
    if (int_in_range(num, lo, hi, value)) return true;
    setting_invalid(who, item);
    if (value) *value = def;
    return false;
}

std::string string_printable(const std::string &text)
{
    // Valid UTF-8 passes as it is but for its C1 controls; any other byte
    // of 0x80 and above is escaped with the controls.
    std::string out;
    char hex[8];
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The sequence length comes from the lead byte; 0 marks a byte that cannot start one, such
        // as a lone continuation byte.
        size_t len = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
        // Lead bytes 0xc0 and 0xc1 would only encode ASCII in an overlong form, and those above
        // 0xf4 lie beyond the Unicode range. The length test must come before the loop that reads
        // the following bytes.
        bool ok = len > 0 && i + len <= text.size() && !(len == 2 && c < 0xc2) && !(len == 4 && c > 0xf4);
        for (size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
        if (ok && len == 2 && c == 0xc2 && static_cast<unsigned char>(text[i + 1]) < 0xa0) ok = false;   // C1
        if (ok && len == 1 && (c < 0x20 || c == 0x7f || c == '\\')) ok = false;
        if (ok) {
            out.append(text, i, len);
            i += len;
            continue;
        }
        // Doubling a real backslash keeps it distinct from the start of a hex escape in the
        // output.
        if (c == '\\') {
            out += "\\\\";
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
        // Only one byte is consumed on a failure, so reading resumes at the next one: the bytes c3
        // 41 give \xc3 and then a plain A.
        ++i;
    }
    return out;
}
