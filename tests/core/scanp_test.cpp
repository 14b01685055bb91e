// The report pattern scanner: the pattern language as one table of cases,
// the refusals, the cursor functions, the traces, and the station and time
// groups of real METAR collectives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "zev.h"

namespace {
// A destination of a conversion; untouched ones keep their fill.
struct Slot {
    int i = 77777;
    float f = 77777.0f;
    char s[100];
    Slot()
    {
        std::memset(s, '#', sizeof s - 1);
        s[sizeof s - 1] = '\0';
    }
};

// Calls scanp with one typed pointer per letter of `types` ('i' int, 'f'
// float, 's' and 'c' text) into consecutive slots.
template <typename... P>
int call(parse_param *param, const char *pat, const char *types, Slot *slot, P... ptrs)
{
    if constexpr (sizeof...(P) < 4) {
        switch (*types) {
        case '\0': break;
        case 'i': return call(param, pat, types + 1, slot + 1, ptrs..., &slot->i);
        case 'f': return call(param, pat, types + 1, slot + 1, ptrs..., &slot->f);
        default: return call(param, pat, types + 1, slot + 1, ptrs..., slot->s);
        }
    }
    return scanp(param, pat, ptrs...);
}

// The slots as text, '|' between them: "_" for an untouched slot, a 'c'
// slot as its first five bytes (so a missing terminator shows as '#').
std::string render(const char *types, const Slot *slots)
{
    std::string out;
    for (int k = 0; types[k]; ++k) {
        const Slot &s = slots[k];
        if (k) out += '|';
        char buf[32];
        switch (types[k]) {
        case 'i':
            out += s.i == 77777 ? "_" : std::to_string(s.i);
            break;
        case 'f':
            std::snprintf(buf, sizeof buf, "%g", static_cast<double>(s.f));
            out += s.f == 77777.0f ? "_" : buf;
            break;
        case 'c':
            out += std::string(s.s, 5);
            break;
        default:
            out += s.s[0] == '#' && s.s[1] == '#' ? "_" : s.s;
        }
    }
    return out;
}

std::vector<std::string> messages;
void capture(M_type, const std::string &text) { messages.push_back(text); }
}  // namespace

TEST(Scanp, PatternLanguage)
{
    const std::string hundred(100, 'x');
    const struct {
        const char *pat;
        std::string text;
        const char *types;
        std::string stored;
        int result, len, done, assigned;
    } cases[] = {
        // Position fields of a point-data line.
        {"%!-!f %n%!-!f ", "45.5 -120.25 rest", "fif", "45.5|5|-120.25", 3, 13, 1, 3},
        {"%!-!f %n%!-!f ", "- -", "fif", "-9999|2|-9999", 3, 3, 0, 3},
        {"%!-!f %n%!-!f ", "abc def", "fif", "_|_|_", 0, 0, 0, 0},
        // Exact and maximum widths.
        {"%3d", "12345", "i", "123", 1, 3, 1, 1},
        {"%3d", "12 ", "i", "_", 0, 0, 0, 0},
        {"%<3d", "12 ", "i", "12", 1, 2, 1, 1},
        {"%3d", "-12", "i", "-12", 1, 3, 1, 1},
        {"%d", "-", "i", "_", 0, 0, 0, 0},
        {"%d", "99999999999", "i", "2147483647", 1, 11, 1, 1},
        {"%c", "abc", "c", "a####", 1, 1, 1, 1},
        {"%3c", "abc", "c", "abc##", 1, 3, 1, 1},
        {"%4c", "abc", "c", "#####", 0, 0, 0, 0},
        {"%s", hundred, "s", std::string(79, 'x'), 1, 79, 1, 1},
        {"%<5s%s", "abcdefg", "ss", "abcde|fg", 2, 7, 1, 2},
        // Typed runs and sets.
        {"%s %s", "KSPS 081352Z", "ss", "KSPS|081352Z", 2, 12, 1, 2},
        {"%A%N", "ABC123x", "ss", "ABC|123", 2, 6, 1, 2},
        {"%W%w", " \t\nx", "ss", " \t|\n", 2, 3, 1, 2},
        {"%S", "rest of\ttext", "s", "rest of\ttext", 1, 12, 1, 1},
        {"%[/A/N]", "K2x-", "s", "K2x", 1, 3, 1, 1},
        {"%[^-]", "ab-c", "s", "ab", 1, 2, 1, 1},
        {"%[//a]", "/a/b", "s", "/a/", 1, 3, 1, 1},
        {"%[/N.]", "1.5e", "s", "1.5", 1, 3, 1, 1},
        {"%[ab]", "xyz", "s", "_", 0, 0, 0, 0},
        // Alternatives.
        {"%(yes|no|)", "maybe", "s", "", 1, 0, 1, 1},
        {"%<(yes|no)", "maybe", "s", "_", 1, 0, 1, 1},
        {"%(yes|no)", "maybe", "s", "_", 0, 0, 0, 0},
        {"%(no|nope)", "nope", "s", "no", 1, 2, 1, 1},
        {"%<3(nope|no)", "nope", "s", "no", 1, 2, 1, 1},
        {"%!--!(yes|no)x", "-x", "s", "", 1, 2, 1, 1},
        // Numbers.
        {"%F", "  1.5E", "f", "1.5", 1, 5, 1, 1},
        {"%f", "2.5e3", "f", "2500", 1, 5, 1, 1},
        {"%<4f", "2.5e3", "f", "2.5", 1, 3, 1, 1},
        {"%4f", "2.5e3", "f", "_", 0, 0, 0, 0},
        {"%f", "-1.5E-2x", "f", "-0.015", 1, 7, 1, 1},
        {"%f", "1.5.2", "f", "1.5", 1, 3, 1, 1},
        {"%f", "-x", "f", "_", 0, 0, 0, 0},
        {"%D%D", " 12  -7 \n", "ii", "12|-7", 2, 9, 1, 2},
        {"%4D", "  12x", "i", "12", 1, 4, 1, 1},
        {"%5D", "  12x", "i", "_", 0, 0, 0, 0},
        // Missing-value texts: found, not there (passed over), too wide,
        // and longer than 19 characters (cut).
        {"%!m!d%s", "m5", "is", "-9999|5", 2, 2, 1, 2},
        {"%!m!d%s", "x1", "is", "_|x1", 1, 2, 1, 1},
        {"%<2!---!d", "---", "i", "_", 0, 0, 1, 0},
        {"%!abcdefghijklmnopqrstuvw!d", "abcdefghijklmnopqrsXYZ", "i", "-9999", 1, 19, 1, 1},
        // Not storing, 'n', and characters that are no conversion.
        {"%*s %s", "skip keep", "s", "keep", 2, 9, 1, 1},
        {"%*d%n", "123", "i", "3", 2, 3, 1, 1},
        {"%qx", "qx", "", "", 0, 2, 1, 0},
        {"%%d", "7", "i", "7", 1, 1, 1, 1},
        {"A%d", "B1", "i", "_", 0, 0, 0, 0},
        {"a  b", "a b", "", "", 0, 2, 0, 0},
        // A pattern that runs out before its closing character fails
        // there; the items before keep their effect.
        {"%d %[ab", "5 ab", "is", "5|_", 1, 2, 0, 1},
        {"%d %(ab", "5 ab", "is", "5|_", 1, 2, 0, 1},
        {"%d %!-f", "5 -", "if", "5|_", 1, 2, 0, 1},
        {"%d%", "5", "i", "5", 1, 1, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.pat << "\" on \"" << c.text << '"');
        std::string text = c.text;
        parse_param param{};
        scanp_set(&param, text.data());
        Slot slots[4];
        EXPECT_EQ(call(&param, c.pat, c.types, slots), c.result);
        EXPECT_EQ(render(c.types, slots), c.stored);
        EXPECT_EQ(param.matched, c.result);
        EXPECT_EQ(param.len, c.len);
        EXPECT_EQ(param.done, c.done);
        EXPECT_EQ(param.assigned, c.assigned);
        EXPECT_EQ(param.off, 0);  // a scan never moves the cursor
    }
}

TEST(Scanp, RefusesEmptyPatternsAndCursorsOutsideTheText)
{
    char text[] = "12 ab";
    parse_param param{};
    scanp_set(&param, text);
    int n;
    char s[80];
    ASSERT_EQ(scanp(&param, "%d %s", &n, s), 2);  // counts of a real scan, reset below
    const struct {
        const char *pat;
        int off;
    } cases[] = {{"", 0}, {nullptr, 0}, {"%d", 5}, {"%d", 6}, {"%d", -1}, {"%d", -100000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.off);
        scanp_off(&param, c.off);
        int value = 77777;
        EXPECT_EQ(scanp(&param, c.pat, &value), -1);
        EXPECT_EQ(value, 77777);
        EXPECT_EQ(param.len, 0);
        EXPECT_EQ(param.assigned, 0);
        EXPECT_EQ(param.matched, 0);
        EXPECT_EQ(param.done, 0);
    }
    parse_param empty{};
    scanp_set(&empty, nullptr);
    EXPECT_EQ(scanp(&empty, "%d", &n), -1);
    EXPECT_EQ(scanp(nullptr, "%d", &n), -1);
}

TEST(Scanp, CursorMovesReadsAndChanges)
{
    char text[] = "KMIA 081403Z 16032G45KT";
    parse_param param{};
    EXPECT_EQ(scanp_set(&param, text), 1);
    EXPECT_EQ(param.length, 23);
    char id[80], group[80];
    EXPECT_EQ(scanp(&param, "%s ", id), 1);
    EXPECT_EQ(scanp_inc(&param), 1);
    EXPECT_EQ(scanp_get_off(&param), 5);
    EXPECT_STREQ(scanp_str(&param), "081403Z 16032G45KT");
    EXPECT_EQ(scanp(&param, "%s", group), 1);
    EXPECT_STREQ(group, "081403Z");
    EXPECT_EQ(scanp_inc_off(&param, 8), 1);
    EXPECT_EQ(scanp(&param, "%3N", group), 1);
    EXPECT_STREQ(group, "160");

    // Characters around the cursor; outside the text '\0' and no change.
    EXPECT_EQ(scanp_char(&param, 0), '1');
    EXPECT_EQ(scanp_char(&param, -1), ' ');
    EXPECT_EQ(scanp_char(&param, 9), 'T');
    EXPECT_EQ(scanp_char(&param, 10), '\0');
    EXPECT_EQ(scanp_char(&param, -14), '\0');
    EXPECT_EQ(scanp_replace(&param, 5, '/'), '/');
    EXPECT_STREQ(text, "KMIA 081403Z 16032/45KT");
    EXPECT_EQ(scanp_replace(&param, 10, 'X'), '\0');
    EXPECT_EQ(scanp_replace(&param, -14, 'X'), '\0');
    EXPECT_EQ(scanp_replace(&param, 2147483647, 'X'), '\0');
    EXPECT_STREQ(text, "KMIA 081403Z 16032/45KT");

    // The search runs over the whole text, also back before the cursor.
    EXPECT_EQ(scanp_search(&param, "MIA"), 1);
    EXPECT_EQ(scanp_get_off(&param), 1);
    EXPECT_EQ(scanp_search(&param, "XYZ"), 0);
    EXPECT_EQ(scanp_get_off(&param), 1);

    // A cursor put outside the text reads as the empty text at its end.
    scanp_off(&param, 40);
    EXPECT_STREQ(scanp_str(&param), "");
    EXPECT_EQ(scanp_char(&param, 0), '\0');
    scanp_off(&param, -3);
    EXPECT_STREQ(scanp_str(&param), "");
    EXPECT_EQ(scanp_char(&param, 3), 'K');
}

TEST(Scanp, PrintsStateAndTraces)
{
    MESS_reset();
    messages.clear();
    MESS_set_writer(capture);
    char text[] = "12 ab";
    parse_param param{};
    scanp_set(&param, text);
    int n;
    char s[80];
    // Traces are off at start.
    EXPECT_EQ(scanp(&param, "%d %s", &n, s), 2);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(scanp_print(&param), 1);
    EXPECT_EQ(messages, std::vector<std::string>{"scanp:12 ab:5:1:2:2\n"});

    messages.clear();
    MESS_set(1, 0x80000000);
    EXPECT_EQ(scanp(&param, "%d %s!", &n, s), 2);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "     : %s!: ab:\n",
                            "     :%s!:ab:\n",
                            "     :!::\n",
                            "SCANP:12 ab:%d %s!:0:5:0:2:2\n",
                        }));
    MESS_reset();
}

// Every report line of a METAR collective (a line with a four-character
// station, a blank and the day, hour and minute followed by 'Z') yields its
// station and time; no other line scans whole.  Expected values from
//   grep -aE '^[A-Z0-9]{4} [0-9]{6}Z' <file> | cut -c1-11
TEST(Scanp, MetarCollectives)
{
    using Report = std::tuple<std::string, int, int, int>;
    const struct {
        const char *file;
        std::vector<Report> reports;
    } files[] = {
        {"metar_collective_SAUS70.txt",
         {{"KSPS", 8, 13, 52}, {"KMIA", 8, 14, 3},  {"KMIA", 8, 14, 3},  {"KALO", 8, 13, 54},
          {"PAJN", 8, 13, 53}, {"RJSK", 8, 13, 30}, {"KEST", 8, 13, 35}, {"KAMW", 8, 13, 53},
          {"KAMW", 8, 13, 53}, {"KALO", 8, 13, 54}, {"KALO", 8, 13, 54}, {"QQQQ", 8, 13, 54},
          {"1QQQ", 8, 13, 54}}},
        {"metar_collective2.txt",
         {{"KDMH", 31, 23, 54}, {"KNAK", 31, 23, 54}, {"KACY", 31, 23, 54}, {"KAKQ", 31, 23, 54},
          {"KAPN", 31, 23, 54}, {"KAVP", 31, 23, 54}, {"KBTV", 31, 23, 54}, {"KBUF", 31, 23, 54},
          {"KCAR", 31, 23, 54}, {"KCOS", 31, 23, 54}, {"KCOU", 31, 23, 54}, {"KCRW", 31, 23, 54},
          {"KJAN", 31, 23, 54}, {"KLEX", 31, 23, 54}, {"KLYH", 31, 23, 54}, {"KMVL", 31, 23, 54},
          {"KORH", 31, 23, 54}, {"KPIA", 31, 23, 54}, {"KPOV", 31, 23, 55}, {"KPZQ", 31, 23, 55},
          {"KRFD", 31, 23, 54}, {"KRIC", 31, 23, 54}, {"KROA", 31, 23, 54}, {"KROC", 31, 23, 54},
          {"KROS", 31, 23, 55}, {"KSBN", 31, 23, 54}, {"KSEA", 31, 23, 53}, {"KSUS", 31, 23, 54},
          {"KSYR", 31, 23, 54}, {"KTKC", 31, 23, 55}, {"KWAL", 31, 23, 54}, {"KDSM", 31, 23, 54},
          {"KFNB", 31, 23, 53}, {"KFWA", 31, 23, 54}, {"KGSO", 31, 23, 54}}},
    };
    for (const auto &f : files) {
        const std::string path = std::string(ZEV_SHARED_DATA) + "/surface/" + f.file;
        std::ifstream in(path, std::ios::binary);
        if (!in) GTEST_SKIP() << "no METAR collective at " << path;
        SCOPED_TRACE(f.file);
        std::vector<Report> found;
        for (std::string line; std::getline(in, line);) {
            parse_param param{};
            scanp_set(&param, line.data());
            char station[80];
            int day = 0, hour = 0, minute = 0;
            const int n = scanp(&param, "%4[/A/N] %2d%2d%2dZ", station, &day, &hour, &minute);
            if (param.done) {
                EXPECT_EQ(n, 4);
                EXPECT_EQ(param.len, 12);
                found.emplace_back(station, day, hour, minute);
            }
        }
        EXPECT_EQ(found, f.reports);
    }
}
