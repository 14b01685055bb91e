// The report pattern scanner: splits lines of reports and point-data files
// into fields with a small pattern language (exact and maximum widths,
// missing-value texts, alternatives, character sets and typed runs).
//
// The text is never read past the length it had when it was attached nor
// past its terminator, and the pattern never past its own end: a set,
// alternatives group or missing-value text without its closing character
// fails the scan.
#include "core/scanp.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "core/mess.h"

namespace {
constexpr int FIELD_MAX = 79;      // characters one conversion collects
constexpr int MISSING_MAX = 19;    // characters of a missing-value text
constexpr int NO_WIDTH = 999;      // the width of a conversion without one
constexpr int WIDTH_CAP = 100000;  // larger widths act as this one
constexpr M_type TRACE = 0x80000000;

bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One conversion as written in the pattern.
struct Conversion {
    bool store = true;     // no '*'
    bool has_width = false;
    bool at_most = false;  // '<'
    int width = NO_WIDTH;
    bool has_missing = false;
    char missing[MISSING_MAX + 1] = {};
    char type = '\0';
    const char *body = nullptr;  // set or alternatives text, without brackets
    int body_len = 0;

    bool exact() const { return has_width && !at_most; }
    bool optional() const { return at_most && !has_width; }
    // Characters a run of this conversion may take.
    int limit() const { return std::min(width, FIELD_MAX); }
};

// How a pattern item ended.
enum class Item {
    ok,    // matched (or, for a missing-value text that is not there, passed over)
    fail,  // the scan ends here
};

class Scanner {
public:
    Scanner(const char *text, int avail, va_list *ap) : text_(text), n_(avail), ap_(ap) {}

    // Walks the pattern; returns true when all of it was used.
    bool run(const char *pat)
    {
        const char *p = pat;
        while (*p) {
            const int before = pos_;
            Item r;
            if (*p == ' ') {
                r = blanks();
                ++p;
            } else if (*p != '%') {
                r = at(pos_) == *p ? (++pos_, Item::ok) : Item::fail;
                ++p;
            } else {
                r = conversion(&p);
            }
            if (r == Item::fail) {
                pos_ = before;
                return false;
            }
            MESS_print(TRACE, "     :%s:%.50s:\n", p, text_ + pos_);
        }
        return true;
    }

    int consumed() const { return pos_; }
    int matched() const { return matched_; }
    int assigned() const { return assigned_; }

private:
    char at(int i) const { return i < n_ ? text_[i] : '\0'; }

    Item blanks()
    {
        int k = pos_;
        while (k < n_ && is_blank(text_[k])) ++k;
        if (k == pos_) return Item::fail;
        pos_ = k;
        return Item::ok;
    }

    // Parses the conversion at *pp (at its '%') and applies it.  *pp ends
    // after the conversion, or on an unknown conversion character, which
    // then is read as the next item.
    Item conversion(const char **pp)
    {
        const char *p = *pp + 1;
        Conversion cv;
        if (*p == '*') {
            cv.store = false;
            ++p;
        }
        if (*p == '<') {
            cv.at_most = true;
            ++p;
        }
        if (is_digit(*p)) {
            cv.has_width = true;
            int w = 0;
            for (; is_digit(*p); ++p) w = std::min(w * 10 + (*p - '0'), WIDTH_CAP);
            cv.width = w;
        }
        if (*p == '!') {
            const char *end = std::strchr(p + 1, '!');
            if (!end) return Item::fail;
            cv.has_missing = true;
            const size_t m = std::min<size_t>(static_cast<size_t>(end - p - 1), MISSING_MAX);
            std::memcpy(cv.missing, p + 1, m);
            cv.missing[m] = '\0';
            p = end + 1;
        }
        cv.type = *p;
        if (cv.type == '[' || cv.type == '(') {
            const char *end = std::strchr(p + 1, cv.type == '[' ? ']' : ')');
            if (!end) return Item::fail;
            cv.body = p + 1;
            cv.body_len = static_cast<int>(end - p - 1);
            *pp = end + 1;
        } else if (cv.type != '\0' && std::strchr("nsSANwWcdDfF", cv.type)) {
            *pp = p + 1;
        } else {
            // Not a conversion: the character stays for the next item.
            *pp = p;
            return Item::ok;
        }
        return apply(cv);
    }

    Item apply(Conversion &cv)
    {
        switch (cv.type) {
        case 'n':
            if (cv.store) {
                *va_arg(*ap_, int *) = pos_;
                ++assigned_;
            }
            ++matched_;
            return Item::ok;
        case 'd':
        case 'D':
        case 'f':
        case 'F':
            return number(cv);
        case '(':
            return alternatives(cv);
        default:
            return run_of(cv);
        }
    }

    // Whether `c` belongs to a run of the text conversion `cv`.
    static bool member(const Conversion &cv, char c)
    {
        switch (cv.type) {
        case 's': return !is_space(c);
        case 'S': return true;
        case 'A': return is_alpha(c);
        case 'N': return is_digit(c);
        case 'w': return is_blank(c);
        case 'W': return c == ' ' || c == '\r' || c == '\t';
        case 'c': return true;
        default: return in_set(cv, c);
        }
    }

    // Set members: "/A" any letter, "/N" any digit, "//" a '/', any other
    // character itself; '^' first inverts the set.
    static bool in_set(const Conversion &cv, char c)
    {
        const char *s = cv.body;
        const char *end = s + cv.body_len;
        bool invert = false;
        if (s < end && *s == '^') {
            invert = true;
            ++s;
        }
        bool found = false;
        for (; s < end && !found; ++s) {
            if (*s == '/' && s + 1 < end) {
                const char m = s[1];
                if (m == 'A' || m == 'N' || m == '/') {
                    found = m == 'A' ? is_alpha(c) : m == 'N' ? is_digit(c) : c == '/';
                    ++s;
                    continue;
                }
            }
            found = *s == c;
        }
        return found != invert;
    }

    Item run_of(Conversion &cv)
    {
        if (cv.type == 'c' && !cv.has_width) {
            cv.width = 1;
            cv.has_width = true;
        }
        const int lim = cv.limit();
        int k = 0;
        while (k < lim && pos_ + k < n_ && text_[pos_ + k] && member(cv, text_[pos_ + k])) ++k;
        if (k == 0 || (cv.exact() && k != cv.width)) return Item::fail;
        if (cv.store) {
            char *dest = va_arg(*ap_, char *);
            std::memcpy(dest, text_ + pos_, static_cast<size_t>(k));
            if (cv.type != 'c') dest[k] = '\0';
            ++assigned_;
        }
        ++matched_;
        pos_ += k;
        return Item::ok;
    }

    Item alternatives(const Conversion &cv)
    {
        char *dest = cv.store ? va_arg(*ap_, char *) : nullptr;
        const char *a = cv.body;
        const char *end = cv.body + cv.body_len;
        while (true) {
            const char *bar = std::find(a, end, '|');
            const int len = std::min(static_cast<int>(bar - a), FIELD_MAX);
            if (len <= cv.width && len <= n_ - pos_ && std::strncmp(text_ + pos_, a, static_cast<size_t>(len)) == 0) {
                store_text(dest, a, len);
                pos_ += len;
                ++matched_;
                return Item::ok;
            }
            if (bar == end) break;
            a = bar + 1;
        }
        if (cv.has_missing) {
            // As much of the missing-value text as stands there.
            int k = 0;
            while (cv.missing[k] && k < cv.width && pos_ + k < n_ && text_[pos_ + k] == cv.missing[k]) ++k;
            store_text(dest, "", 0);
            pos_ += k;
            ++matched_;
            return Item::ok;
        }
        if (cv.optional()) {
            if (dest) ++assigned_;
            ++matched_;
            return Item::ok;
        }
        return Item::fail;
    }

    void store_text(char *dest, const char *s, int len)
    {
        if (!dest) return;
        std::memcpy(dest, s, static_cast<size_t>(len));
        dest[len] = '\0';
        ++assigned_;
    }

    // Length of the run of white space at text position i, within `lim`
    // characters of the field start.
    int white_run(int i, int k, int lim) const
    {
        int j = k;
        while (j < lim && is_space(at(i + j))) ++j;
        return j - k;
    }

    Item number(const Conversion &cv)
    {
        const bool is_float = cv.type == 'f' || cv.type == 'F';
        const bool padded = cv.type == 'D' || cv.type == 'F';
        void *dest = cv.store ? (is_float ? static_cast<void *>(va_arg(*ap_, float *))
                                          : static_cast<void *>(va_arg(*ap_, int *)))
                              : nullptr;
        const int lim = cv.limit();
        int k = padded ? white_run(pos_, 0, lim) : 0;
        const int start = k;
        if (k < lim && at(pos_ + k) == '-') ++k;
        int digits = 0;
        bool point = false;
        while (k < lim) {
            const char c = at(pos_ + k);
            if (is_digit(c)) {
                ++digits;
            } else if (is_float && c == '.' && !point) {
                point = true;
                ++digits;  // the point counts toward the mantissa
            } else {
                break;
            }
            ++k;
        }
        if (digits == 0) return missing_number(cv, dest, is_float);
        if (is_float && k < lim && (at(pos_ + k) == 'e' || at(pos_ + k) == 'E')) {
            // An exponent is taken only with a digit inside the field.
            int j = k + 1;
            if (j < lim && (at(pos_ + j) == '+' || at(pos_ + j) == '-')) ++j;
            int exp_digits = 0;
            while (j < lim && is_digit(at(pos_ + j))) ++j, ++exp_digits;
            if (exp_digits > 0) k = j;
        }
        const int stop = k;
        if (padded) k += white_run(pos_, k, lim);
        if (cv.exact() && k != cv.width) return Item::fail;

        char buf[FIELD_MAX + 1];
        std::memcpy(buf, text_ + pos_ + start, static_cast<size_t>(stop - start));
        buf[stop - start] = '\0';
        if (dest) {
            if (is_float) {
                *static_cast<float *>(dest) = static_cast<float>(std::strtod(buf, nullptr));
            } else {
                const long v = std::strtol(buf, nullptr, 10);
                *static_cast<int *>(dest) = static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
            }
            ++assigned_;
        }
        ++matched_;
        pos_ += k;
        return Item::ok;
    }

    // No number stands at the scan position: the missing-value text, when
    // given and all there (within the width), stores the missing value;
    // when it is not there the conversion is passed over.
    Item missing_number(const Conversion &cv, void *dest, bool is_float)
    {
        if (!cv.has_missing) return Item::fail;
        const int m = static_cast<int>(std::strlen(cv.missing));
        if (m > cv.width || m > n_ - pos_ || std::strncmp(text_ + pos_, cv.missing, static_cast<size_t>(m)) != 0)
            return Item::ok;
        if (dest) {
            if (is_float)
                *static_cast<float *>(dest) = MISSING_F;
            else
                *static_cast<int *>(dest) = MISSING;
            ++assigned_;
        }
        ++matched_;
        pos_ += m;
        return Item::ok;
    }

    const char *text_;
    int n_;  // characters available from text_
    va_list *ap_;
    int pos_ = 0;
    int matched_ = 0;
    int assigned_ = 0;
};

// Position `off` places after the cursor, or -1 outside the text.
long long text_pos(const parse_param *param, int off)
{
    if (!param || !param->ptr) return -1;
    const long long pos = static_cast<long long>(param->off) + off;
    return pos >= 0 && pos < param->length ? pos : -1;
}
}  // namespace

int scanp(parse_param *param, const char *pat, ...)
{
    if (!param) return -1;
    param->len = param->assigned = param->matched = param->done = 0;
    if (!pat || !*pat || !param->ptr || param->off < 0 || param->off >= param->length) return -1;

    const char *text = param->ptr + param->off;
    const int avail = static_cast<int>(strnlen(text, static_cast<size_t>(param->length - param->off)));
    va_list ap;
    va_start(ap, pat);
    Scanner scanner(text, avail, &ap);
    const bool done = scanner.run(pat);
    va_end(ap);

    param->done = done ? 1 : 0;
    param->len = scanner.consumed();
    param->assigned = scanner.assigned();
    param->matched = scanner.matched();
    MESS_print(TRACE, "SCANP:%.50s:%s:%d:%d:%d:%d:%d\n", text, pat, param->off, param->len, param->done,
               param->assigned, param->matched);
    return param->matched;
}

int scanp_set(parse_param *param, char *str)
{
    if (!param) return 0;
    param->ptr = str;
    param->length = str ? static_cast<int>(std::min<size_t>(std::strlen(str), INT_MAX)) : 0;
    param->off = 0;
    return 1;
}

int scanp_get_off(parse_param *param) { return param ? param->off : 0; }

int scanp_off(parse_param *param, int off)
{
    if (param) param->off = off;
    return 1;
}

int scanp_inc_off(parse_param *param, int off)
{
    if (param)
        param->off = static_cast<int>(std::clamp<long long>(static_cast<long long>(param->off) + off, INT_MIN, INT_MAX));
    return 1;
}

int scanp_inc(parse_param *param) { return scanp_inc_off(param, param ? param->len : 0); }

char *scanp_str(parse_param *param)
{
    if (!param || !param->ptr) return nullptr;
    if (param->off < 0 || param->off > param->length) return param->ptr + param->length;
    return param->ptr + param->off;
}

char scanp_char(parse_param *param, int off)
{
    const long long pos = text_pos(param, off);
    return pos < 0 ? '\0' : param->ptr[pos];
}

char scanp_replace(parse_param *param, int off, char ch)
{
    const long long pos = text_pos(param, off);
    if (pos < 0) return '\0';
    param->ptr[pos] = ch;
    return ch;
}

int scanp_search(parse_param *param, const char *str)
{
    if (!param || !param->ptr || !str) return 0;
    const char *found = std::strstr(param->ptr, str);
    if (!found) return 0;
    param->off = static_cast<int>(found - param->ptr);
    return 1;
}

int scanp_print(parse_param *param)
{
    if (!param) return 1;
    const char *text = scanp_str(param);
    MESS_print(15, "scanp:%s:%d:%d:%d:%d\n", text ? text : "", param->len, param->done, param->assigned,
               param->matched);
    return 1;
}
