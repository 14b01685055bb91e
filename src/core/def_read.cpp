// Resource defaults files: resource lines with conditional sections, the
// '*' patterns that tie them to programs and titles, and the environment
// variables of a resource.
#include "core/def_read.h"
#include "core/files.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"

#include <sys/stat.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t MAX_TAGS = 10;
constexpr size_t MAX_LEVELS = 10;
constexpr size_t MAX_LINE = 249;  // longer lines continue as the next line

// States of one open condition level.
constexpr int LEVEL_WAIT = 0;    // no branch taken yet
constexpr int LEVEL_ACTIVE = 1;  // this branch is active
constexpr int LEVEL_DONE = 99;   // an earlier branch was taken

// One process-wide instance holds everything between calls: DEF_prog and DEF_name set what
// target() builds from, while DEF_get reads the file and lets directive() change tags and levels
// as it goes.
struct State {
    std::string prog = "Zev";
    std::string title;
    FILE *file = nullptr;
    bool pipe = false;
    std::vector<std::string> tags;
    std::vector<int> levels;
    int too_deep = 0;  // IF levels past MAX_LEVELS, ignored with their ELSE/ELIF
    // Cached result of recompute(), so it must be refreshed after each change to levels; with no
    // open level it is true.
    bool active = true;
};
State st;

// A line counts only when every open level is active, so an IF that holds inside a skipped section
// cannot switch reading back on.
void recompute()
{
    st.active = true;
    for (int l : st.levels)
        if (l != LEVEL_ACTIVE) st.active = false;
}

bool has_tag(const std::string &word)
{
    for (const std::string &t : st.tags)
        if (stricmp(t.c_str(), word.c_str()) == 0) return true;
    return false;
}

// The name patterns are matched against: program.title.resource for a
// '+' title, title.resource for another title, else program.resource.
std::string target(const char *resrc)
{
    // Program "Zev" with title "+Map" and resource "color" gives "Zev.Map.color"; title "Map"
    // gives "Map.color".
    if (!st.title.empty() && st.title[0] == '+')
        return st.prog + "." + st.title.substr(1) + "." + resrc;
    if (!st.title.empty()) return st.title + "." + resrc;
    return st.prog + "." + resrc;
}

// '*' moves the match to the first place in the rest of the target where
// the literal text up to the next '*' occurs; no backtracking.
bool match(const char *pat, const std::string &tgt)
{
    size_t j = 0;
    for (const char *p = pat; *p;) {
        if (*p == '*') {
            ++p;
            const char *e = std::strchr(p, '*');
            size_t n = e ? static_cast<size_t>(e - p) : std::strlen(p);
            if (!*p) return false;  // a trailing '*' matches nothing
            size_t pos = tgt.find(std::string(p, n), j);
            if (pos == std::string::npos) return false;
            // Only the position moves here; the literal itself is then walked by the character
            // comparison below.
            j = pos;
            continue;
        }
        if (j >= tgt.size() || tgt[j] != *p) return false;
        ++p;
        ++j;
    }
    // The pattern has to use up the whole target, so a mere prefix is no match.
    return j == tgt.size();
}

const char *resource_part(const char *str)
{
    const char *dot = std::strrchr(str, '.');
    const char *star = std::strrchr(str, '*');
    // The later separator wins: "a.b*c" gives "c".
    const char *last = dot > star ? dot : star;
    if (last) return last + 1;
    return *str ? str + 1 : str;
}

// One line of at most MAX_LINE characters; EOF at the end of the stream.
int read_line(FILE *f, std::string &out)
{
    out.clear();
    int c;
    while ((c = std::getc(f)) != EOF) {
        if (c == '\n') return 1;
        out.push_back(static_cast<char>(c));
        if (out.size() == MAX_LINE) {
            // Peeking one character swallows the newline of a line of exactly 249 characters,
            // which would otherwise come back as an extra empty line. Any other character is
            // pushed back to start the next piece.
            int d = std::getc(f);
            if (d != '\n' && d != EOF) std::ungetc(d, f);
            return 1;
        }
    }
    // A last line without a newline is still delivered; EOF follows on the next call.
    return out.empty() ? EOF : 1;
}

// The cast is needed because isspace is undefined for negative char values.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The first two blank-separated words; a second word that begins with '"'
// runs to the next '"' or the end of the line.
int split_words(const std::string &line, std::string &w1, std::string &w2)
{
    size_t i = 0, n = line.size();
    while (i < n && is_blank(line[i])) ++i;
    size_t b = i;
    while (i < n && !is_blank(line[i])) ++i;
    w1 = line.substr(b, i - b);
    while (i < n && is_blank(line[i])) ++i;
    // A quoted word counts even when empty, so a value of "" still gives 2 and is not taken for a
    // missing value.
    if (i < n && line[i] == '"') {
        size_t e = line.find('"', i + 1);
        w2 = line.substr(i + 1, e == std::string::npos ? std::string::npos : e - i - 1);
        return 2;
    }
    b = i;
    while (i < n && !is_blank(line[i])) ++i;
    w2 = line.substr(b, i - b);
    return w1.empty() ? 0 : (w2.empty() ? 1 : 2);
}

void copy_out(char *dst, size_t len, const std::string &src)
{
    if (!dst || !len) return;
    // Text that does not fit is cut to len - 1 characters and always terminated.
    std::snprintf(dst, len, "%s", src.c_str());
}

// Applies a directive line; false when the line is no directive.
bool directive(const std::string &w1, const std::string &w2, int words)
{
    if (w1 == "DEF") {
        if (words == 2 && st.tags.size() < MAX_TAGS) st.tags.push_back(w2);
        return true;
    }
    if (w1 == "UNDEF") {
        // Tags are not checked for duplicates when added, so this removes one entry per UNDEF.
        for (size_t i = 0; words == 2 && i < st.tags.size(); ++i) {
            if (stricmp(st.tags[i].c_str(), w2.c_str()) == 0) {
                st.tags.erase(st.tags.begin() + static_cast<long>(i));
                break;
            }
        }
        return true;
    }
    if (w1 == "IF") {
        if (words < 2) return true;
        // The 11th nested IF only raises too_deep. Its END lowers it again, so the next END closes
        // the tenth level and the pairs stay matched.
        if (st.levels.size() >= MAX_LEVELS) {
            MESS_print(192, "DEF_get: more than %zu nested ifs, ignored\n", MAX_LEVELS);
            ++st.too_deep;
            return true;
        }
        st.levels.push_back(has_tag(w2) ? LEVEL_ACTIVE : LEVEL_WAIT);
    } else if (w1 == "ELSE") {
        if (st.too_deep) return true;
        if (st.levels.empty()) {
            MESS_print(192, "DEF_get: else without an if\n");
            return true;
        }
        int &l = st.levels.back();
        // ELSE takes over only if no branch has been taken; an active or finished level becomes
        // done.
        l = (l == LEVEL_WAIT) ? LEVEL_ACTIVE : LEVEL_DONE;
    } else if (w1 == "ELIF") {
        if (words < 2 || st.too_deep) return true;
        if (st.levels.empty()) {
            MESS_print(192, "DEF_get: elif without an if\n");
            return true;
        }
        int &l = st.levels.back();
        // With only tag B set, IF A waits, ELIF B becomes active, and a following ELIF or ELSE
        // turns the level to done even if its own tag is set.
        if (l == LEVEL_WAIT) l = has_tag(w2) ? LEVEL_ACTIVE : LEVEL_WAIT;
        else l = LEVEL_DONE;
    } else if (w1 == "END") {
        if (st.too_deep) {
            --st.too_deep;
            return true;
        }
        if (st.levels.empty()) {
            MESS_print(192, "DEF_get: end without an if\n");
            return true;
        }
        st.levels.pop_back();
    } else {
        return false;
    }
    // Reached only by directives that changed a level; DEF and UNDEF return earlier, so they do
    // not re-evaluate branches already chosen.
    recompute();
    return true;
}
}  // namespace

void DEF_reset()
{
    // Must come before the assignment, which would otherwise lose the open stream.
    DEF_close();
    st = State();
}

int DEF_open(const char *filename)
{
    DEF_close();
    std::string name = (filename && *filename) ? filename : ".zevdef";
    if (FILE_is_dir(name.c_str())) {
        if (name.back() != '/') name += '/';
        std::string dir = name;
        // The first existing candidate wins. If stat finds none, name is left at the last one and
        // the open below decides the result.
        for (const char *f : {"zev.cfg", ".zevdef", "Zev.res"}) {
            struct stat sb;
            name = dir + f;
            if (stat(name.c_str(), &sb) == 0) break;
        }
    }
    st.file = FILE_open(name.c_str(), "r");
    st.pipe = st.file && name[0] == '|';
    return st.file ? 0 : -1;
}

int DEF_close()
{
    if (st.file) {
        if (st.pipe) pclose(st.file);
        else if (st.file != stdin) std::fclose(st.file);
    }
    // Clearing the pointer makes a second close harmless and lets DEF_get answer -1.
    st.file = nullptr;
    st.pipe = false;
    return 0;
}

int DEF_prog()
{
    char name[256];
    RES_get_progname(name, sizeof name);
    st.prog = name;
    return 0;
}

int DEF_name(const char *name)
{
    // NULL clears the title, so targets fall back to the program name.
    st.title = name ? name : "";
    return 0;
}

int DEF_title(const char *title) { return DEF_name(title); }

int DEF_clr_tag()
{
    st.tags.clear();
    return 0;
}

int DEF_tag(const char *str)
{
    if (st.tags.size() >= MAX_TAGS) return -1;
    // A NULL tag is stored as an empty one and uses up a place.
    st.tags.push_back(str ? str : "");
    return 0;
}

int DEF_get(char *resrc, char *value, size_t rlen, size_t vlen)
{
    if (!st.file || !resrc) return -1;
    std::string line, w1, w2;
    while (read_line(st.file, line) != EOF) {
        // Drops the carriage return of files with CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        int words = split_words(line, w1, w2);
        if (!words) continue;
        // Directives are handled before the active test, because ELSE, ELIF and END must be seen
        // inside skipped sections too.
        if (directive(w1, w2, words)) continue;
        if (words < 2 || !st.active) continue;
        for (char &c : w1) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The colon after the name is optional: "Zev.Color: red" is returned as "zev.color" and
        // "red".
        if (!w1.empty() && w1.back() == ':') w1.pop_back();
        copy_out(resrc, rlen, w1);
        copy_out(value, vlen, w2);
        return 1;
    }
    return -1;
}

int DEF_cmp(const char *resrc, const char *string)
{
    if (!resrc || !string) return 0;
    return match(string, target(resrc)) ? 1 : 0;
}

int DEF_valid(const char *string)
{
    if (!string) return 0;
    // For "*color" the resource is "color", so the pattern is tested against "Zev.color" when the
    // program is "Zev" without a title.
    return DEF_cmp(resource_part(string), string);
}

int DEF_parse_name(const char *str, char *ostr, size_t len)
{
    copy_out(ostr, len, str ? resource_part(str) : "");
    return 1;
}

int DEF_env(const char *resrc, const char *env, char *value, size_t len)
{
    if (!resrc) return 0;
    // Order is precedence, most specific first. Program "Zev" without a title and resource "color"
    // looks up "zevZev.color", then env, then "zevcolor".
    std::string names[3] = {"zev" + target(resrc), env ? env : "", std::string("zev") + resrc};
    for (const std::string &n : names) {
        if (n.empty()) continue;
        const char *v = std::getenv(n.c_str());
        // A variable set to empty text counts as found and ends the search.
        if (v) {
            copy_out(value, len, v);
            return 1;
        }
    }
    return 0;
}
