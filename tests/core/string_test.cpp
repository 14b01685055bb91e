// Text utilities: in-place edits, tests, copies, comparison, argument lists
// and number text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zev.h"

namespace {

// Copies each argument into an owned string, so the result stays valid after the test has freed
// argv. It reads exactly argc entries and does not rely on a null entry at the end.
std::vector<std::string> words(int argc, char **argv)
{
    std::vector<std::string> out;
    for (int i = 0; i < argc; ++i) out.emplace_back(argv[i]);
    return out;
}

// Runs an in-place editor on a copy of `in` and returns the result text.
template <class F>
std::string edited(const std::string &in, F f)
{
    // The buffer holds the text and its terminator and nothing more, so an editor passed here may
    // shorten the text or keep its length but must not lengthen it. What f returns is dropped, so
    // cases that care about the return value check it inside their lambda.
    std::vector<char> buf(in.begin(), in.end());
    buf.push_back('\0');
    f(buf.data());
    // Reading stops at the first terminator, so bytes an editor leaves behind a shortened text do
    // not count.
    return std::string(buf.data());
}

}  // namespace

TEST(StringEdit, InPlaceEditors)
{
    EXPECT_EQ(edited("a_b_c", [](char *s) { fill_string(s, '_', ' '); }), "a b c");
    EXPECT_EQ(edited("a,b,,c", [](char *s) { strip_string(s, ','); }), "abc");
    // Line ends go wherever they stand, here both after "a" and after "b". The next case differs:
    // wstrim_string takes blanks and line ends off the end.
    EXPECT_EQ(edited("a\r\nb\n", [](char *s) { EXPECT_EQ(wsstrip_string(s), 1); }), "ab");
    EXPECT_EQ(edited("abc  \r\n", [](char *s) { EXPECT_EQ(wstrim_string(s), 1); }), "abc");
    // Leading blanks stay; just the end is trimmed.
    EXPECT_EQ(edited(" ab  ", [](char *s) { trim_string(s); }), " ab");
    EXPECT_EQ(edited("ab\r\r", [](char *s) { trim_cr_string(s); }), "ab");
    // Each run of blanks shrinks to one, including the run at the start, while the run at the end
    // goes completely.
    EXPECT_EQ(edited("  a   b  ", [](char *s) { strip_spaces(s); }), " a b");
    // A backslash is dropped and the character after it is kept, so an escaped backslash leaves
    // one. A lone backslash at the end has nothing to protect and vanishes.
    EXPECT_EQ(edited("a\\,b", [](char *s) { strip_escape(s); }), "a,b");
    EXPECT_EQ(edited("a\\\\b", [](char *s) { strip_escape(s); }), "a\\b");
    EXPECT_EQ(edited("ab\\", [](char *s) { strip_escape(s); }), "ab");
    // The sign selects the end that loses characters: -2 drops "ab" from the front, 2 drops "ef"
    // from the back.
    EXPECT_EQ(edited("abcdef", [](char *s) { shift_string(s, -2); }), "cdef");
    EXPECT_EQ(edited("abcdef", [](char *s) { shift_string(s, 2); }), "abcd");
    EXPECT_EQ(edited("aB1z", [](char *s) { EXPECT_EQ(up_string(s), 1); }), "AB1Z");
    EXPECT_EQ(edited("AbZ9", [](char *s) { EXPECT_EQ(low_string(s), 1); }), "abz9");
    EXPECT_EQ(up_string(nullptr), 0);
    // The temporary string lives until the end of the full expression, so the pointer from data()
    // is valid during the call. Empty text gives 0, the same as null.
    EXPECT_EQ(low_string(edited("", [](char *) {}).data()), 0);
}

TEST(StringEdit, ShiftBeyondLengthEmptiesTheText)
{
    // A count above the length must not move bytes from past the end.
    EXPECT_EQ(edited("abc", [](char *s) { shift_string(s, -10); }), "");
    EXPECT_EQ(edited("abc", [](char *s) { shift_string(s, 10); }), "");
    // This is the smallest int, written as a subtraction because 2147483648 does not fit an int.
    // Its negation does not fit either, so a plain sign change of the count would overflow.
    EXPECT_EQ(edited("abc", [](char *s) { shift_string(s, -2147483647 - 1); }), "");
}

TEST(StringEdit, CleanLine)
{
    // Returns the result code together with the cleaned text, so that one comparison covers both.
    // The buffer is unsigned char, unlike the one in edited(), to suit clean_line.
    auto clean = [](std::string in) {
        std::vector<unsigned char> buf(in.begin(), in.end());
        buf.push_back(0);
        int r = clean_line(buf.data());
        return std::make_pair(r, std::string(reinterpret_cast<char *>(buf.data())));
    };
    // The tab and the byte 0xC3 each become a blank, and nothing from the line end on is left. The
    // x after \xC3 is a character of its own, as it is not a hex digit and ends the escape.
    EXPECT_EQ(clean("a\tb\xC3x\r\n\x01"), std::make_pair(1, std::string("a b x")));
    EXPECT_EQ(clean("ab\xFF\n"), std::make_pair(1, std::string("ab ")));
    // The result is 1 although no text remains; 0 is for empty or null input.
    EXPECT_EQ(clean("\r\n"), std::make_pair(1, std::string("")));
    EXPECT_EQ(clean(""), std::make_pair(0, std::string("")));
    EXPECT_EQ(clean_line(nullptr), 0);
}

TEST(StringTest, Predicates)
{
    // The four tests do not cover every text: "1e5" and "ab c" pass none of them. An exponent
    // counts with a capital E, a lone "-" passes as a number, and bytes such as 0x80 and 0xFF
    // count as blank.
    struct Case {
        const char *text;
        int is_float, is_alpha, is_num, is_blank;
    } cases[] = {
        {"-12", 0, 0, 1, 0},
        {"1.5", 1, 0, 0, 0},
        {"1E5", 1, 0, 0, 0},
        {"1e5", 0, 0, 0, 0},
        {"-", 0, 0, 1, 0},
        {"abC", 0, 1, 0, 0},
        {"ab c", 0, 0, 0, 0},
        {"", 0, 0, 0, 1},
        {" \t\x80\xff", 0, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(string_is_float(c.text), c.is_float);
        EXPECT_EQ(string_is_alpha(c.text), c.is_alpha);
        EXPECT_EQ(string_is_num(c.text), c.is_num);
        EXPECT_EQ(string_is_blank(c.text), c.is_blank);
    }
    // Null is treated like empty text: not a number, but blank.
    EXPECT_EQ(string_is_num(nullptr), 0);
    EXPECT_EQ(string_is_blank(nullptr), 1);
    // Only the first four characters are judged, so the letters behind them do no harm. In "12a4"
    // the letter lies within the four and fails the test.
    EXPECT_EQ(string_is_num_len("1234ab", 4), 1);
    EXPECT_EQ(string_is_num_len("123", 4), 0);  // stops at the end of the text
    EXPECT_EQ(string_is_num_len("12a4", 4), 0);
    // A length of 0 finds no digit and is refused, not accepted as trivially true.
    EXPECT_EQ(string_is_num_len("", 0), 0);
}

TEST(StringCopy, HeapCopies)
{
    char *a = create_string("abc");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "abc");
    // The second argument is placed between the old and the new text. The result is a separate
    // allocation, so a and b both need their own free.
    char *b = create_strcat(a, ", ", "def");
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b, "abc, def");
    EXPECT_STREQ(a, "abc");  // the old text is kept
    // With neither old text nor separator the result is a copy of the new text. Without new text,
    // as in the next call, the result is null.
    char *c = create_strcat(nullptr, nullptr, "x");
    EXPECT_STREQ(c, "x");
    EXPECT_EQ(create_strcat("a", ",", nullptr), nullptr);
    EXPECT_EQ(create_string(nullptr), nullptr);
    std::free(a);
    std::free(b);
    std::free(c);
}

TEST(StringCopy, BoundedCopyAndAppend)
{
    char buf[16];
    // The count leaves out the terminator: 3 copies "abc" and writes a fourth byte, so the target
    // needs room for count + 1.
    EXPECT_EQ(strntcpy(buf, "abcdef", 3), 1);
    EXPECT_STREQ(buf, "abc");
    // A shorter source is copied to its end, not beyond.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(strntcpy(buf, "ab", 10), 1);
    EXPECT_STREQ(buf, "ab");

    std::strcpy(buf, "abcd");
    // The limit is the length of the whole text, not of the part added. With 4 characters present
    // and a limit of 6, "ef" still fits and "gh" is cut off.
    EXPECT_EQ(strmcat(buf, "efgh", 6), 1);
    EXPECT_STREQ(buf, "abcdef");
    std::strcpy(buf, "abcd");
    // The text already has the 4 characters allowed, so nothing is added and the result is 0.
    EXPECT_EQ(strmcat(buf, "efgh", 4), 0);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(strmcat(buf, "ef", 10), 1);
    EXPECT_STREQ(buf, "abcdef");
    EXPECT_EQ(strmcat(buf, nullptr, 10), 0);
}

TEST(StringCompare, WithoutCase)
{
    EXPECT_LT(stricmp("ABC", "abd"), 0);
    EXPECT_EQ(stricmp("abc", "ABC"), 0);
    EXPECT_GT(stricmp("abc", "ab"), 0);
    // Null on either side gives 1, so with null the sign says nothing about order.
    EXPECT_EQ(stricmp(nullptr, "x"), 1);
    EXPECT_EQ(stricmp("x", nullptr), 1);
    EXPECT_EQ(strnicmp("lambert", "lamb", 4), 0);
    // The fifth character decides: "e" against the end of "lamb".
    EXPECT_NE(strnicmp("lambert", "lamb", 5), 0);
    EXPECT_EQ(strnicmp("LAMBERT", "lamx", 3), 0);
    // At least the first character is compared.
    EXPECT_NE(strnicmp("a", "b", 0), 0);
    // A negative count is raised to one character just as 0 is.
    EXPECT_EQ(strnicmp("a", "A", -3), 0);
    EXPECT_EQ(strnicmp(nullptr, "a", 3), 1);

    // The casts merely fit the char ** parameter. String literals must not be written to, so these
    // items suit functions that just read them.
    char *items[] = {const_cast<char *>("one"), const_cast<char *>("two"),
                     const_cast<char *>("three")};
    EXPECT_EQ(searchstr(items, 3, "TWO"), 1);
    // The count bounds the search: "three" is the third item and lies outside the first two.
    EXPECT_EQ(searchstr(items, 2, "three"), 0);

    const char *hay = "abcabcab";
    // The last match is wanted: "ab" starts at 0, 3 and 6, "abc" at 0 and 3. Unlike the
    // comparisons above, this search heeds case.
    EXPECT_EQ(strlstr(hay, "ab"), hay + 6);
    EXPECT_EQ(strlstr(hay, "abc"), hay + 3);
    EXPECT_EQ(strlstr(hay, "x"), nullptr);
    EXPECT_EQ(strlstr(hay, "aB"), nullptr);
}

TEST(StringCompare, CheckArgument)
{
    char *items[] = {const_cast<char *>("one"), const_cast<char *>("two"),
                     const_cast<char *>("three")};
    // A name gives its index from 0, while a number from 1 to the item count is returned as it
    // stands. Hence "two" gives 1, and "3" gives 3 although the highest index is 2. "1x" is read
    // by its leading number, and whatever matches neither way gives -9999.
    struct Case {
        const char *arg;
        int want;
    } cases[] = {{"two", 1}, {"ONE", 0}, {"3", 3}, {"1x", 1}, {"4", -9999}, {"0", -9999},
                 {"four", -9999}, {"", -9999}};
    for (const Case &c : cases) EXPECT_EQ(chk_arg(c.arg, items, 3), c.want) << c.arg;
    EXPECT_EQ(chk_arg(nullptr, items, 3), -9999);
}

TEST(StringLists, ParseString)
{
    // Delimiters at the end are dropped, while empty fields at the start or in the middle are
    // kept: "x:y:z:::" is read as "x:y:z". A text made of delimiters alone still yields one empty
    // field.
    struct Case {
        const char *text;
        char delim;
        std::vector<std::string> want;
    } cases[] = {
        {"a,b,", ',', {"a", "b"}},
        {",,", ',', {""}},
        {"a,,b", ',', {"a", "", "b"}},
        {",a", ',', {"", "a"}},
        {"one", ',', {"one"}},
        {"x:y:z:::", ':', {"x", "y", "z"}},
    };
    for (const Case &c : cases) {
        // Starting from -1 shows whether the call really stores a count.
        int argc = -1;
        char **argv = nullptr;
        ASSERT_EQ(parse_string(c.text, c.delim, &argc, &argv), 0) << c.text;
        EXPECT_EQ(words(argc, argv), c.want) << c.text;
        free_parsed_array(argc, argv);
    }
    // The cast gives both list elements the type const char *; a bare nullptr would stop the list
    // type from being deduced.
    for (const char *bad : {"", static_cast<const char *>(nullptr)}) {
        int argc = 5;
        // A non-null pointer that is not from the heap stands in argv, so the failure path has to
        // overwrite it with null before the free below.
        char **argv = reinterpret_cast<char **>(&argc);
        EXPECT_EQ(parse_string(bad, ',', &argc, &argv), -1);
        EXPECT_EQ(argc, 0);
        EXPECT_EQ(argv, nullptr);
        EXPECT_EQ(free_parsed_array(argc, argv), 0);
    }
}

TEST(StringLists, ParseCommand)
{
    // A quote opens a quoted part just at the start of a word: a"b c" is split at the blank and
    // keeps both quotes. Text right behind a closing quote joins the word, an unclosed quote runs
    // to the end with its blanks, and blanks alone give one empty word.
    struct Case {
        const char *text;
        std::vector<std::string> want;
    } cases[] = {
        {"  run  \"a b\"  c ", {"run", "a b", "c"}},
        {"\"first word\" x", {"first word", "x"}},
        {"a \"unclosed b  c", {"a", "unclosed b  c"}},
        {"\"a b\"c d", {"a bc", "d"}},
        {"a\"b c\"", {"a\"b", "c\""}},
        {"\"\" x", {"", "x"}},
        {"   ", {""}},
        {"single", {"single"}},
    };
    for (const Case &c : cases) {
        int argc = 0;
        char **argv = nullptr;
        ASSERT_EQ(parse_command(c.text, &argc, &argv), 0) << c.text;
        EXPECT_EQ(words(argc, argv), c.want) << c.text;
        // The null behind the last word is what the exec family of calls expects of an argument
        // list.
        EXPECT_EQ(argv[argc], nullptr);
        free_parsed_array(argc, argv);  // argv[0] must be the heap buffer
    }
    // A count other than 0 makes it visible that the failing call resets it.
    int argc = 3;
    char **argv = nullptr;
    EXPECT_EQ(parse_command("", &argc, &argv), -1);
    EXPECT_EQ(argc, 0);
    EXPECT_EQ(parse_command(nullptr, &argc, &argv), -1);
}

TEST(StringLists, ParseCommandLine)
{
    int argc = 0;
    char **argv = nullptr;
    // Words of the first text come before those of the second, and quotes group words in the
    // second as in parse_command.
    ASSERT_EQ(parse_command_line("prog -x", " \"a b\" c", &argc, &argv), 0);
    EXPECT_EQ(words(argc, argv), (std::vector<std::string>{"prog", "-x", "a b", "c"}));
    EXPECT_EQ(argv[argc], nullptr);
    free_parsed_array(argc, argv);

    // An empty first text adds no empty word, so "x" becomes argv[0].
    ASSERT_EQ(parse_command_line("", "  x", &argc, &argv), 0);
    EXPECT_EQ(words(argc, argv), (std::vector<std::string>{"x"}));
    free_parsed_array(argc, argv);

    EXPECT_EQ(parse_command_line("", "", &argc, &argv), -1);
    EXPECT_EQ(parse_command_line("prog", nullptr, &argc, &argv), -1);
    EXPECT_EQ(argc, 0);
}

TEST(StringNumber, SetNum)
{
    // The format holds the least width, the significant digits and the least number of decimals.
    // With 5.3.1, 0.05 needs four decimals to show three digits, giving 0.0500; 1234.5 needs none
    // for that, but the last number still asks for one.
    struct Case {
        const char *format;
        float x;
        const char *want;
    } cases[] = {
        {"5.3.1", 1234.5f, "1234.5"},
        {"5.3.1", 0.05f, "0.0500"},
        {"5.3.1", 0.0f, "  0.0"},
        {"5.3.1", 0.000001f, "  0.0"},   // below 1e-5 counts as 0
        {"2.2.0", 3.14159f, "3.1"},
        {"2.2.0", -45.0f, "-45"},
        {"0.3.0", 2.5f, "2.50"},         // width 0 becomes S+1
        {"20.2.0", 7.0f, "      7.0"},   // width at most 9
        {"1.1.1", 100.0f, "100.0"},
        {"5.3.0", 0.001234f, "0.00123"}, // the width grows to the decimals
    };
    for (const Case &c : cases) {
        char buf[SET_NUM_MAX + 1];
        EXPECT_EQ(set_num(buf, c.format, c.x), buf);
        EXPECT_STREQ(buf, c.want) << c.format << " " << c.x;
    }
}

TEST(StringNumber, SetNumOutputIsBounded)
{
    // Fixed-point of these needs more than the bound; the text must still fit
    // and keep the value's magnitude.
    struct Case {
        const char *format;
        float x;
    } cases[] = {{"5.3.1", 1e30f}, {"5.3.1", -3.4e38f}, {"9.99.99", 1.0f}, {"1.40.0", 1e-4f}};
    for (const Case &c : cases) {
        // The spare bytes are filled with a mark. The terminator may stand at index SET_NUM_MAX at
        // the latest, so the mark right after it must survive.
        char buf[SET_NUM_MAX + 8];
        std::memset(buf, '#', sizeof buf);
        set_num(buf, c.format, c.x);
        // strnlen stops at the end of the buffer, so a missing terminator fails the length check
        // and does not send the read past the array.
        size_t len = strnlen(buf, sizeof buf);
        ASSERT_LE(len, static_cast<size_t>(SET_NUM_MAX)) << c.format << " " << c.x;
        EXPECT_EQ(buf[SET_NUM_MAX + 1], '#');  // nothing written past the bound
        // Dividing by the expected value makes the tolerance relative, so one bound serves both
        // 1e30 and 1e-4.
        EXPECT_NEAR(std::strtod(buf, nullptr) / c.x, 1.0, 1e-3) << buf;
    }
    char buf[SET_NUM_MAX + 1];
    EXPECT_STREQ(set_num(buf, "5.3.1", 1e30f), "1.00e+30");
}

TEST(StringNumber, NumbersOfUserSettingsWithinTheirRange)
{
    // Both limits belong to the range, and blanks around the number are allowed. Other text behind
    // it is refused, as are infinities and NaN.
    struct Case {
        const char *text;
        bool ok;
        float value;  // when ok
    } cases[] = {
        {"2.5", true, 2.5f},   {" -4 ", true, -4.0f}, {"1e30", true, 1e30f}, {"1e31", false, 0},
        {"inf", false, 0},     {"-nan", false, 0},    {"", false, 0},        {"5x", false, 0},
        {"1e39", false, 0},    {"-1e30", true, -1e30f},
    };
    for (const Case &c : cases) {
        // No case expects 99, so finding it afterwards proves that a refused text leaves the
        // target alone.
        float v = 99;
        EXPECT_EQ(number_in_range(c.text, -1e30, 1e30, &v), c.ok) << c.text;
        EXPECT_FLOAT_EQ(v, c.ok ? c.value : 99.0f) << c.text;
    }
    // Values beyond int must be refused and not wrapped, and 2.5 must be refused and not cut to 2.
    struct IntCase {
        const char *text;
        bool ok;
        int value;
    } ints[] = {{"7", true, 7}, {"0", false, 0}, {"10001", false, 0}, {"99999999999", false, 0},
                {"2.5", false, 0}, {"3 ", true, 3}, {"-2147483649", false, 0}};
    for (const IntCase &c : ints) {
        int v = 99;
        EXPECT_EQ(int_in_range(c.text, 1, 10000, &v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 99) << c.text;
    }
}
