// core/files: choosing the input file.  A positional name, a "current" or
// "latest" specification, the latest file of a batch run or an answer at
// the prompt becomes a complete file name through the current convention.
#include "core/files.h"
#include "core/files_intern.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "core/date.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/system.h"

using namespace files_intern;

namespace {

// Prompts an interactive user gets before the program gives up.
constexpr int kRetry = 4;
// Tries of a latest-file search without a count.
constexpr int kLatestTries = 500;

// The cast matters: isdigit is undefined for negative values, which a plain char above 127 can
// have.
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Whether the current name names an existing file (a refused name never
// does, even though its empty text would name standard input).
bool current_exists()
{
    const Naming &s = naming();
    return !s.refused && FILE_exist(s.filename);
}

// Does nothing for a null buffer or when the caller passed the state's own buffer. Any other
// buffer must hold FILE_NAME_LEN characters, because that is the bound put_name checks.
void copy_current(char *outfile)
{
    if (outfile && outfile != naming().filename) put_name("FILE_get_file", naming().filename, outfile);
}

// Shell quoting of a literal text: single quotes, with a quote written as
// '\''.  A leading "~user" stays outside so that the shell expands it.
std::string shell_quote(const std::string &text, bool at_start)
{
    std::string out;
    size_t i = 0;
    if (at_start && !text.empty() && text[0] == '~') {
        i = 1;
        while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) ||
                                   text[i] == '_' || text[i] == '-' || text[i] == '.'))
            ++i;
        out.append(text, 0, i);
    }
    if (i >= text.size()) return out;
    out += '\'';
    // Nothing can be escaped between single quotes in the shell, so a quote in the text closes the
    // quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (; i < text.size(); ++i) {
        if (text[i] == '\'')
            out += "'\\''";
        else
            out += text[i];
    }
    out += '\'';
    return out;
}

// Reads an offset: days 'd' hours ':' minutes when a 'd' follows somewhere,
// else hours ':' minutes; each part only as far as it is present.
long read_offset(const char *&p)
{
    auto number = [&p]() {
        long v = 0;
        while (is_digit(*p)) {
            // Once v reaches 10000000 further digits are dropped but still consumed, so v stays
            // below 100000000 and p always ends behind the number.
            if (v < 10000000) v = v * 10 + (*p - '0');
            ++p;
        }
        return v;
    };
    long days = 0, hours = 0, mins = 0;
    // With a 'd' ahead the first number counts as days: "1d6:30" gives 86400 + 21600 + 1800 =
    // 109800 seconds. Without one "6:30" gives 23400.
    if (std::strchr(p, 'd')) {
        days = number();
        if (*p == 'd') {
            ++p;
            if (is_digit(*p)) {
                hours = number();
                if (*p == ':' && is_digit(p[1])) {
                    ++p;
                    mins = number();
                }
            }
        }
    } else {
        hours = number();
        // The colon is consumed only when a digit follows; otherwise p stays on it.
        if (*p == ':' && is_digit(p[1])) {
            ++p;
            mins = number();
        }
    }
    return days * 86400 + hours * 3600 + mins * 60;
}

// No sign means minus, so a bare offset goes back in time and a bare "la" searches backwards. Only
// a sign character is consumed.
int read_sign(const char *&p)
{
    if (*p == '+') {
        ++p;
        return 1;
    }
    if (*p == '-') ++p;
    return -1;
}

// The literal convention text after position j, up to the next code.
std::string literal_after(const std::string &conv, size_t j)
{
    // The result is empty when the code ends the convention or another code follows directly. For
    // %e, complete() then lets the extension run to the end of the typed name.
    size_t end = conv.find_first_of("%*{", j);
    return conv.substr(j, end == std::string::npos ? std::string::npos : end - j);
}

// Completes typed name `typed` against convention `conv`.  The date read
// goes into the file date and the period into the naming state.
std::string complete(const std::string &typed, const std::string &conv, int *where_out)
{
    // Two positions advance together: i in the typed name and j in the convention. With
    // "%Y%m%d.dat" a typed "20040312" is used up by the three date codes and gets ".dat" from the
    // convention, while "20040312.raw" keeps its own ending, because the first differing literal
    // after a date field hands over to rest().
    Naming &s = naming();
    Date &fd = s.file_date;
    std::string out;
    const size_t tn = typed.size();
    const size_t cn = conv.size();
    size_t i = 0, j = 0;
    int where = 0;  // 0 nothing matched, 1 path, 2 date field, 3 typed name used up
    const bool noslash = typed.find('/') == std::string::npos;
    int period = MISSING;
    bool in_brace = false;
    bool done = false;
    // Gives up matching: what is left of the typed name goes into the result unchanged and the
    // walk ends. The done flag serves the callers that have no break after the call.
    auto rest = [&]() {
        out.append(typed, i, std::string::npos);
        i = tn;
        done = true;
    };

    while (j < cn && !done) {
        const char ch = conv[j];
        // Text in braces goes into the result without using up typed characters. A '%' inside
        // braces still falls through to the code handling below.
        if (in_brace && ch != '%') {
            if (ch == '}') {
                in_brace = false;
                where = 1;
            } else {
                out += ch;
            }
            ++j;
            continue;
        }
        // A '*' takes whatever is left of the typed name, so convention text behind it has no
        // effect.
        if (ch == '*') {
            rest();
            break;
        }
        if (ch == '{') {
            in_brace = true;
            ++j;
            continue;
        }
        if (ch == '%') {
            const size_t code_pos = j;
            const char *p = conv.c_str() + j + 1;
            bool given = false;
            const int n = read_count(p, &given);
            const char code = *p;
            // A '%' without a code letter, with its count if it has one, is copied as it stands
            // and ends the walk.
            if (!code) {
                out.append(conv, j, std::string::npos);
                break;
            }
            j = static_cast<size_t>(p - conv.c_str()) + 1;

            int width = 0;
            switch (code) {
            case 'Y': width = 4; break;
            case 'y': case 'm': case 'd': case 'h': case 'n': width = 2; break;
            case 'b': case 'j': width = 3; break;
            default: break;
            }
            if (width) {
                // i never passes the end of the typed name, as substr requires. At the end take
                // comes out short or empty, and an empty field leads to rest().
                const std::string take = typed.substr(i, width);
                int v = 0;
                if (code == 'b') {
                    v = take.size() == 3 ? DATE_decode_month(take.c_str()) : 0;
                    if (v <= 0) {
                        rest();
                        break;
                    }
                } else if (take.empty() || std::sscanf(take.c_str(), "%d", &v) != 1) {
                    rest();
                    break;
                }
                out += take;
                i += take.size();
                where = 2;
                switch (code) {
                case 'Y': fd.year = v; break;
                // Two-digit years turn at 50: 49 becomes 2049 and 50 becomes 1950.
                case 'y': fd.year = v <= 49 ? 2000 + v : 1900 + v; break;
                case 'm': case 'b': fd.month = v; break;
                case 'd':
                    fd.day = v;
                    // The period starts as MISSING and each day, hour or minute code may lower it:
                    // %d gives 86400, and a later %6h brings it to 21600 unless a step in the user
                    // time spec decides.
                    period = period_update(period, s.set.day, n, 86400, true);
                    break;
                case 'j':
                    fd.jday = v;
                    // The conversion uses the year known so far, so a year code has to stand
                    // before %j unless the user time spec supplied the year.
                    DATE_julian_monday(fd.year, v, &fd.month, &fd.day);
                    period = period_update(period, s.set.day, n, 86400, true);
                    break;
                case 'h':
                    fd.hour = v;
                    period = period_update(period, s.set.hour, n, 3600, false);
                    break;
                case 'n':
                    fd.min = v;
                    period = period_update(period, s.set.min, n, 60, false);
                    break;
                }
                continue;
            }
            if (code == '%') {
                out += '%';
                continue;
            }
            if (code == 'e') {
                // The literal behind the code marks where the extension ends: with "%e.rad" and
                // "abc.rad" left to read, the extension is "abc".
                const std::string follow = literal_after(conv, j);
                size_t pos = follow.empty() ? tn : typed.find(follow, i);
                // An extension that is already set wins over the typed one, whose text is skipped
                // up to the following literal.
                if (s.ext[0]) {
                    out += s.ext;
                    if (pos != std::string::npos) i = pos;
                    continue;
                }
                if (pos == std::string::npos) {
                    rest();
                    break;
                }
                const std::string ext = typed.substr(i, pos - i);
                // Stored in the state because FILE_set_date and the file listing write the same
                // extension for later names. The stored copy is cut to EXT_LEN - 1 characters; the
                // result gets the full text.
                std::snprintf(s.ext, EXT_LEN, "%s", ext.c_str());
                out += ext;
                i = pos;
                continue;
            }
            if (path_resource(code)) {
                where = 1;
                // k counts the separators from the path code to the end of the convention;
                // counting as many back from the end of a typed full path finds where its
                // directory part stops. For "%D/%Y.dat" and "/data/2004.dat" k is 1, the separator
                // is at index 5 and "/data" is taken over in place of the resource.
                size_t k = 0;
                for (size_t q = code_pos; q < cn; ++q)
                    if (conv[q] == '/' || conv[q] == '\\' || conv[q] == ':') ++k;
                if (FILE_fullpath(typed.c_str()) && k > 0) {
                    size_t found = std::string::npos;
                    for (size_t q = tn; q-- > 0 && k > 0;) {
                        if (typed[q] == '/' || (q == 1 && typed[q] == ':')) {
                            found = q;
                            --k;
                        }
                    }
                    if (found != std::string::npos) {
                        if (found > i) out.append(typed, i, found - i);
                        if (found > i) i = found;
                        continue;
                    }
                }
                out += path_value(code);
                // The slash behind the path code is written here as well, so a name typed without
                // a directory goes on directly with the next part of the convention.
                if (j < cn && conv[j] == '/') {
                    out += '/';
                    ++j;
                }
                continue;
            }
            // A one-letter key.
            const char *key = s.keys[static_cast<unsigned char>(code)];
            if (!*key) {
                rest();
                break;
            }
            std::string value = key;
            if (given && value.size() > static_cast<size_t>(n)) value.resize(n);
            out += value;
            // The key's value replaces as many typed characters as it has itself, whatever they
            // are, and stops at the end of the typed name.
            i = std::min(tn, i + value.size());
            continue;
        }
        // A literal character of the convention.
        const bool more = i < tn;
        const char t = more ? typed[i] : '\0';
        if (where >= 1 && more && t == ch) {
            out += ch;
            ++i;
            ++j;
            if (i == tn) where = 3;
        } else if (where >= 2 && more) {
            rest();
        } else if (where == 0 && t != ch) {
            rest();
        } else {
            out += ch;
            ++j;
            if ((where >= 2 || noslash) && more) ++i;
        }
    }
    // Without a day, hour or minute code this is MISSING, meaning that the name carries no period.
    s.late_off = period;
    if (where_out) *where_out = where;
    return out;
}

// Splits the extra-info suffix off `name` (from its fourth character on).
void split_extra_info(std::string &name)
{
    // Separators among the first three characters belong to the name, such as the colon in a drive
    // prefix like "c:".
    if (name.size() <= 3) return;
    const size_t pos = name.find_first_of("#-+:", 3);
    if (pos == std::string::npos) return;
    // Has to come before the resize, which cuts off this very text. The separator is kept:
    // "abcd#x" leaves the name "abcd" and stores "#x".
    FILE_set_ext_info(name.c_str() + pos);
    name.resize(pos);
}

// Current/latest specification into the current name, with the message.
void resolve_current(const char *spec, char *out)
{
    // The time FILE_set_current returns is not needed here. The out buffer must not be null, since
    // it is printed.
    FILE_set_current(spec, out);
    MESS_print(M_MESS, "Current filename: %s\n", out);
}

// One answer at the prompt: 1 to list again, 0 otherwise.
int take_answer(const char *answer)
{
    // The words "exit" and "list" must match as a whole, but "la" and "cu" match as prefixes. A
    // file whose name starts with either is reached with a leading '@', which FILE_set_file takes
    // literally. For "cu" the prefix is removed, so "cu-6" hands on "-6"; a '#' or "la" is passed
    // whole because FILE_set_current reads it.
    Naming &s = naming();
    if (!stricmp(answer, "exit")) ZEV_exit(0);
    if (!stricmp(answer, "list")) return 1;
    if (answer[0] == '#' || !strnicmp(answer, "la", 2))
        resolve_current(answer, s.filename);
    else if (!strnicmp(answer, "cu", 2))
        resolve_current(answer + 2, s.filename);
    else
        FILE_set_file(answer, s.filename);
    return 0;
}

// The positional names: 1 and *exists when they decide the choice.
bool named_file(bool mark, char *outfile, int *exists)
{
    // Only the first value is used. The array has to be released on both ways out, and only after
    // FILE_set_file has read argv[0].
    int argc = 0;
    char **argv = nullptr;
    if (RES_getvals("filename", &argc, &argv) <= 0) return false;
    if (!stricmp(argv[0], "list")) {
        FILE_list_file();
        free_parsed_array(argc, argv);
        ZEV_exit(0);
    }
    // Set before the call, because a current/latest specification given as the name puts the type
    // back to 0 in FILE_set_current.
    if (mark) naming().filename_type = 1;
    FILE_set_file(argv[0], naming().filename);
    copy_current(outfile);
    free_parsed_array(argc, argv);
    *exists = current_exists() ? 1 : 0;
    return true;
}

}  // namespace

// Asks the sources in a fixed order: the positional name, the "current" resource (or the latest
// file in a batch run), then the prompt. A result of 0 comes only from a positional name whose
// file does not exist; the other failures call ZEV_exit(10).
int FILE_get_file(const char *prompt, char *outfile)
{
    Naming &s = naming();
    int exists = 0;
    if (named_file(true, outfile, &exists)) return exists;

    const char *spec = RES_get("current");
    // A batch run has nobody to answer a prompt, so the latest file stands in for a missing
    // specification.
    if (!spec && FLAG_batch()) spec = "la";
    if (spec) {
        FILE_set_current(spec, s.filename);
        copy_current(outfile);
        if (current_exists()) {
            MESS_print(M_MESS, "Current filename: %s\n", s.filename);
            return 1;
        }
        MESS_print(M_WARN, "File not found: %s\n", s.filename);
        ZEV_exit(10);
    }

    MESS_print(M_PRINT, "List of available files:\n");
    FILE_list_file();
    MESS_print(M_PRINT, "\n");
    // An answer of "list" uses up one of the tries too.
    for (int tries = 0; tries < kRetry; ++tries) {
        // Marks the name as explicit before the answer is handled, so that a "la" or "cu" answer
        // can set it back to 0.
        s.filename_type = 1;
        char answer[80] = "";
        ZEV_prompts(prompt ? prompt : "", answer, 79);
        if (take_answer(answer)) {
            FILE_list_file();
            continue;
        }
        copy_current(outfile);
        if (current_exists()) return 1;
        MESS_print(M_WARN, "File not found: %s\n", s.filename);
    }
    ZEV_exit(10);
}

// Uses the same sources as FILE_get_file, but asks once and returns 0 for a missing file instead
// of ending the program. The caller has to check the result.
int FILE_get_file_only(const char *prompt, char *outfile)
{
    Naming &s = naming();
    int exists = 0;
    if (named_file(false, outfile, &exists)) return exists;

    const char *spec = RES_get("current");
    if (!spec && FLAG_batch()) spec = "la";
    if (spec) {
        FILE_set_current(spec, s.filename);
        copy_current(outfile);
        if (!current_exists()) return 0;
        MESS_print(M_MESS, "Current filename: %s\n", s.filename);
        return 1;
    }

    MESS_print(M_PRINT, "List of available files:\n");
    FILE_list_file();
    MESS_print(M_PRINT, "\n");
    char answer[80] = "";
    ZEV_prompts(prompt ? prompt : "", answer, 79);
    // After "list" the files are shown again without a second question, and the name that was
    // current before decides the result.
    if (take_answer(answer)) FILE_list_file();
    s.filename_type = 1;
    copy_current(outfile);
    return current_exists() ? 1 : 0;
}

// The tests run in a fixed order, and the first that applies settles the name; completion against
// the convention comes last. Returns 0, or -1 when the name is too long to be held.
int FILE_set_file(const char *file, char *out_file)
{
    Naming &s = naming();
    char local[FILE_NAME_LEN];
    char *out = out_file ? out_file : local;
    std::string name = file ? file : "";
    s.file_date.year = s.file_date.month = s.file_date.day = MISSING;
    s.file_date.hour = s.file_date.min = MISSING;

    // A '#' after a current/latest specification belongs to it (la#3 is a
    // count of tries), not to the user time spec.
    const bool spec_name = !strnicmp(name.c_str(), "la", 2) || !strnicmp(name.c_str(), "cu", 2);
    if (s.file_type == 0 && !spec_name) {
        // The search starts at index 1, so a leading '#', which begins a current specification, is
        // left alone. "rad#20040312" pins year 2004, month 3 and day 12 in the user time spec,
        // where they also hold for later names, and leaves "rad".
        const size_t hash = name.size() > 1 ? name.find('#', 1) : std::string::npos;
        if (hash != std::string::npos) {
            read_date_digits(name.c_str() + hash + 1, &s.set);
            name.resize(hash);
        }
    }
    if (s.file_type == 1) split_extra_info(name);
    // Must follow the parsing above: fields that the name does not carry keep the pinned values
    // from here.
    s.file_date = s.set;

    if (!stricmp(name.c_str(), "exit")) ZEV_exit(0);
    if (name[0] == '@') {
        if (!put_name("FILE_set_file", name.substr(1), out)) return -1;
        s.filename_type = 1;
        return 0;
    }
    if (FILE_is_stdio(name.c_str()) || (!s.conv.empty() && FILE_is_stdio(s.conv.c_str()))) {
        put_name("FILE_set_file", "-", out);
        return 0;
    }
    // Without a convention there is nothing to complete, and even "la" or "cu" is a plain file
    // name here. The name goes into the state first and from there to the caller.
    if (s.conv.empty()) {
        if (!put_name("FILE_set_file", name, s.filename)) {
            out[0] = 0;
            return -1;
        }
        // Copying a buffer onto itself with memcpy is undefined, hence the test. The length fits
        // because put_name accepted the name.
        if (out != s.filename) std::memcpy(out, s.filename, name.size() + 1);
        s.filename_type = 1;
        return 0;
    }
    if (name[0] == '#' || !strnicmp(name.c_str(), "la", 2)) {
        resolve_current(name.c_str(), out);
        return 0;
    }
    if (!strnicmp(name.c_str(), "cu", 2)) {
        resolve_current(name.c_str() + 2, out);
        return 0;
    }
    // A full path is taken unchanged only when the convention is a full path too. Otherwise
    // complete() fits its directory to the path code of the convention.
    if (!stricmp(name.c_str(), "none") ||
        (FILE_fullpath(name.c_str()) && FILE_fullpath(s.conv.c_str()))) {
        return put_name("FILE_set_file", name, out) ? 0 : -1;
    }

    const std::string &conv = s.header == 1 ? s.hconv : s.conv;
    int where = 0;
    const std::string result = complete(name, conv, &where);
    const bool ok = put_name("FILE_set_file", result, out);
    MESS_print(M_DEBUG, "FILES:%s:%s:%d\n", name.c_str(), result.c_str(), where);
    DATE_print(M_DEBUG, &s.file_date);
    return ok ? 0 : -1;
}

int FILE_extract_extra_info(char *file)
{
    if (!file) return 0;
    // The split works on a copy and stores the suffix as extra info; afterwards the caller's text
    // is cut in place. It can only get shorter, so the terminator stays inside the buffer.
    std::string name = file;
    split_extra_info(name);
    file[name.size()] = 0;
    return 0;
}

int FILE_list_file()
{
    const Naming &s = naming();
    std::string cmd = "ls -x ";
    const size_t pattern_start = cmd.size();
    std::string literal;  // literal text waiting to be quoted
    auto flush = [&]() {
        if (literal.empty()) return;
        cmd += shell_quote(literal, cmd.size() == pattern_start);
        literal.clear();
    };
    auto glob = [&](const std::string &g) {
        // Waiting literal text has to be written first, or the wildcard would land in front of it.
        flush();
        cmd += g;
    };

    const char *p = s.conv.c_str();
    while (*p) {
        const char c = *p;
        if (c == '{' || c == '}') {
            ++p;
            continue;
        }
        if (c != '%') {
            // Wildcards written in the convention stay wildcards.
            if (c == '*' || c == '?' || c == '[' || c == ']')
                glob(std::string(1, c));
            else
                literal += c;
            ++p;
            continue;
        }
        ++p;
        bool given = false;
        const int n = read_count(p, &given);
        const char code = *p;
        if (!code) {
            literal += '%';
            break;
        }
        ++p;
        switch (code) {
        case '%': literal += '%'; break;
        case 'e':
            if (s.ext[0])
                literal += s.ext;
            else
                glob("*");
            break;
        // Each pattern is as wide as its field: four characters for Y, three for b and j, two for
        // the others.
        case 'Y': glob("?[0-9]??"); break;
        case 'y': case 'm': case 'd': case 'h': case 'n': glob("[0-9]?"); break;
        case 'b': glob("?[a-z]?"); break;
        case 'j': glob("?[0-9]?"); break;
        default:
            if (path_resource(code)) {
                literal += path_value(code);
            } else {
                std::string key = s.keys[static_cast<unsigned char>(code)];
                if (!key.empty()) {
                    if (given && key.size() > static_cast<size_t>(n)) key.resize(n);
                    literal += key;
                } else {
                    glob(given ? std::string(n, '?') : std::string("*"));
                }
            }
            break;
        }
    }
    flush();
    MESS_print(M_DEBUG, "SEARCH: %s\n", cmd.c_str());
    // The listing goes straight to the terminal: what was printed before
    // must come out first.
    std::fflush(nullptr);
    const int rc = std::system(cmd.c_str());
    (void)rc;
    return 0;
}

long FILE_set_current(const char *cur, char *filename)
{
    // Reads a specification from left to right: an optional '#' date, an offset, "la" with an
    // optional number of tries, and a second offset counted from the time found. Writes the name
    // for the resulting time and returns that time rounded down to the period.
    Naming &s = naming();
    char local[FILE_NAME_LEN];
    char *out = filename ? filename : local;
    const char *p = cur ? cur : "la";
    // The name is worked out, not given by the user, so FILE_set_date must not take a directory
    // from the old name.
    s.filename_type = 0;

    long t = 0;
    if (*p == '#') {
        Date d;
        DATE_init(&d);
        p = read_date_digits(p + 1, &d);
        t = static_cast<long>(DATE_num_sec(&d));
    } else if (const char *env = std::getenv("zevcurtime")) {
        if (*env == '#') ++env;
        Date d;
        DATE_init(&d);
        read_date_digits(env, &d);
        t = static_cast<long>(DATE_num_sec(&d));
    } else {
        t = DATE_get_time(nullptr);
    }

    // Align to the pinned fields of the user time spec.
    const Date &set = s.set;
    Date d, e;
    DATE_get_gmdate(&t, &d);
    if (set.month >= 0 && d.month < set.month) {
        d.year -= 1;
        d.month = set.month;
        t = static_cast<long>(DATE_num_sec(&d));
    }
    if (set.day >= 0 && d.day < set.day) {
        if (--d.month < 1) {
            d.month = 12;
            d.year -= 1;
        }
        d.day = set.day;
        t = static_cast<long>(DATE_num_sec(&d));
    }
    if (set.hour >= 0 && d.hour < set.hour) {
        // Subtracting seconds and converting back lets the date cross a month or year boundary
        // correctly.
        t -= 86400;
        DATE_get_gmdate(&t, &e);
        d.year = e.year;
        d.month = e.month;
        d.day = e.day;
        d.hour = set.hour;
        t = static_cast<long>(DATE_num_sec(&d));
    }
    if (set.min >= 0 && d.min < set.min) {
        t -= 3600;
        DATE_get_gmdate(&t, &e);
        d.year = e.year;
        d.month = e.month;
        d.day = e.day;
        d.hour = e.hour;
        d.min = set.min;
        t = static_cast<long>(DATE_num_sec(&d));
    }

    int sign = read_sign(p);
    if (is_digit(*p)) {
        t += sign * read_offset(p);
        MESS_print(M_DEBUG, "CUR1:%ld %d\n", t, sign);
        // This second sign gives the direction of the search: "-6+la" goes back six hours and then
        // searches forwards.
        sign = read_sign(p);
    }

    if (*p == 'l') {
        ++p;
        if (*p == 'a') ++p;
        int limit = kLatestTries;
        if (*p == '#') {
            ++p;
            int v = 0, digits = 0;
            // At most four digits are read, so the limit is 9999 at the highest. "la#" without
            // digits keeps the default.
            while (digits < 4 && is_digit(*p)) {
                v = v * 10 + (*p++ - '0');
                ++digits;
            }
            if (digits) limit = v;
        }
        int tries = 0;
        bool found = false;
        for (; tries < limit; ++tries) {
            Date when;
            DATE_get_gmdate(&t, &when);
            if (FILE_set_date(&when, out) < 0) break;  // the name cannot be held
            const long size = FILE_size(out);
            MESS_print(M_DEBUG, "LATE: %s %ld\n", out, size);
            // The comparison is strict: with both limits at 0 an empty file is passed over.
            if ((s.rmin_size > 0 && size > s.rmin_size) || size > s.min_size) {
                found = true;
                break;
            }
            // Without a period (no day, hour or minute field) the search
            // steps by the sequence step instead.
            t += static_cast<long>(FILE_get_offset()) * sign;
        }
        // When the tries run out, t already lies one step past the last name tried, and the name
        // below is built for that time.
        MESS_print(M_DEBUG, "LATEST: %s %s %d\n", out, found ? "found" : "none", tries);
        sign = read_sign(p);
    }

    if (is_digit(*p)) {
        t += sign * read_offset(p);
        MESS_print(M_DEBUG, "CUR2:%ld\n", t);
    }

    Date when;
    DATE_get_gmdate(&t, &when);
    // Built again because the second offset may have moved the time. The period has to be read
    // after this call, which works it out anew from the convention.
    FILE_set_date(&when, out);
    const int period = s.late_off;
    // Rounds down to a whole period: with 3600 a time of 7300 becomes 7200.
    return period > 0 ? t / period * period : t;
}

int FILE_get_date(Date *date)
{
    if (date) *date = naming().file_date;
    return 0;
}

int FILE_set_file_date(const Date *date)
{
    // FILE_set_date falls back on this date when it is called with a null date.
    if (date) naming().file_date = *date;
    return 0;
}
