// core/string: small text utilities used by every module.
//
// Texts are NUL-terminated byte strings; a blank is the space character only.
// Nothing here keeps state or prints.  Every function accepts NULL texts and
// then changes nothing.
#pragma once

#include <string>

#include "zev.h"

// ---- In-place editing (the text is changed where it lies) ----

// Every character `tar` becomes `fill`.  Returns 0.
int fill_string(char *string, char tar, char fill);
// Every character `tar` is removed.  Returns 0.
int strip_string(char *string, char tar);
// Every line feed and carriage return is removed.  Returns 1.
int wsstrip_string(char *string);
// Line feeds and carriage returns are removed, then trailing blanks.  Returns 1.
int wstrim_string(char *string);
// Trailing blanks are removed.  Returns 0.
int trim_string(char *string);
// Trailing carriage returns are removed.  Returns 0.
int trim_cr_string(char *string);
// Trailing blanks are removed, then every run of blanks becomes one blank
// (a run at the start too).  Returns 0.
int strip_spaces(char *string);
// Every backslash is removed; the character after it stays, so a doubled
// backslash leaves one.  Returns 0.
int strip_escape(char *string);
// num < 0 removes the first -num characters, num >= 0 the last num; a count
// beyond the length empties the text.  Returns 0.
int shift_string(char *string, int num);
// 'a'..'z' to upper case / 'A'..'Z' to lower case.  0 for NULL or empty, else 1.
int up_string(char *string);
int low_string(char *string);
// Trailing control bytes (below 0x20) are removed; the last byte kept becomes
// a blank when it is 0x80 or above, and every earlier byte below 0x20 or of
// 0x80 and above becomes a blank.  0 for NULL or empty, else 1.
int clean_line(unsigned char *line);

// ---- Tests (0 for NULL and empty texts unless said otherwise) ----

// 1 when the text contains '.' or 'E'.
int string_is_float(const char *string);
// 1 when every character is a letter.
int string_is_alpha(const char *string);
// 1 when, after one optional leading '-', every character is a digit.
int string_is_num(const char *string);
// 1 when the first `len` characters are all digits.
int string_is_num_len(const char *string, int len);
// 1 for NULL, empty, or when every byte is 0x20 or below or 0x80 or above.
int string_is_blank(const char *string);

// ---- Printing what a file or the user gave ----

// `text` (a path or a word read from a file) fit to print: valid UTF-8
// passes but for its C1 controls; control characters, bytes that are no
// UTF-8 and backslashes are escaped ("\\x1b", "\\\\").
std::string string_printable(const std::string &text);

// ---- Copies (heap results belong to the caller, released with free) ----

// A heap copy; NULL for NULL or when memory runs out.
char *create_string(const char *string);
// A heap text oldstr + delim + string (NULL oldstr or delim count as empty);
// NULL when `string` is NULL or memory runs out.
char *create_strcat(const char *oldstr, const char *delim, const char *string);
// Copies n characters of str2 to str1 and ends str1 after them; a shorter
// str2 is copied up to its end.  str1 needs room for n+1 bytes.  Returns 1.
int strntcpy(char *str1, const char *str2, int n);
// Appends s2 to s1 so that s1 holds at most m characters (s1 needs room for
// m+1 bytes).  0 when either text is NULL or s1 already holds m or more
// characters, else 1.
int strmcat(char *s1, const char *s2, int m);

// ---- Comparison and search ----

// Compares after tolower; the difference of the first differing characters
// (0 for equal texts); 1 when either text is NULL.
int stricmp(const char *s1, const char *s2);
// The same over at most n characters; the first character is always compared.
int strnicmp(const char *s1, const char *s2, int n);
// 1 when one of the first n texts of s1 equals s2 without case, else 0.
int searchstr(char **s1, int n, const char *s2);
// The last position in s1 where s2 begins (exact case); NULL when none.
const char *strlstr(const char *s1, const char *s2);
char *strlstr(char *s1, const char *s2);
// The position (from 0) of the item equal to `arg` without case; otherwise
// the number `arg` begins with when it is from 1 to num_items; else -9999.
int chk_arg(const char *arg, char **items, int num_items);

// ---- Argument lists ----

// Splits a heap copy of `string` at `delim` after removing trailing
// delimiters; empty fields remain.  argv[0] is the copy (and the first
// field), argv holds exactly *argc pointers.  0, or -1 with *argc 0 and
// *argv NULL for a NULL or empty text or when memory runs out.
int parse_string(const char *string, char delim, int *argc, char ***argv);
// Splits a heap copy of `string` into blank-separated words; a word that
// begins with '"' runs to the next '"' (quotes dropped, an unclosed quote
// runs to the end) and text right after a closing quote continues the word.
// At least one (possibly empty) word; argv ends with a NULL pointer.  0, or
// -1 (*argc 0, *argv NULL) for a NULL or empty text or when memory runs out.
int parse_command(const char *string, int *argc, char ***argv);
// parse_command of `command`, a blank and `string`; -1 when `string` is NULL
// or both texts are empty.
int parse_command_line(const char *command, const char *string, int *argc, char ***argv);
// Releases a list made by the splitters above: the text buffer argv[0] and
// the array, when argc is not 0 and argv is not NULL.  Returns 0.
int free_parsed_array(int argc, char **argv);

// Owner of a list made by parse_string, released with free_parsed_array.
struct ParsedList {
    int argc = 0;
    char **argv = nullptr;
    ParsedList() = default;
    ParsedList(const char *string, char delim) { parse_string(string, delim, &argc, &argv); }
    ~ParsedList() { free_parsed_array(argc, argv); }
    ParsedList(const ParsedList &) = delete;
    ParsedList &operator=(const ParsedList &) = delete;
};

// ---- Number text ----

// Longest text set_num writes (the buffer needs SET_NUM_MAX + 1 bytes).
constexpr int SET_NUM_MAX = 32;
// Writes x into str with a width and decimals chosen from `format`
// "F.S.D" (field width, significant digits, minimum decimals) in fixed-point
// notation.  A value whose fixed-point text would exceed SET_NUM_MAX
// characters is written in exponent notation instead.  Returns str.
char *set_num(char *str, const char *format, float x);

// The number written in `text` (blanks around it allowed, nothing else)
// when it is finite and within lo..hi: stored in *value, true.  False for
// anything else, *value unchanged.  User settings are read through these
// so that no absurd or infinite value reaches the code that uses them.
bool number_in_range(const char *text, double lo, double hi, float *value);
// The same for a whole number (no fraction or exponent).
bool int_in_range(const char *text, long lo, long hi, int *value);
// A user's setting: `item` is the whole text the user gave (for the
// message), `num` the number in it.  Within lo..hi it is stored in *value
// and the result is true; otherwise "<who>: Invalid value: <item>" is
// printed (warning level), *value becomes the setting's default `def` and
// the result is false.
bool setting_number(const char *who, const char *item, const char *num, double lo, double hi, float def,
                    float *value);
bool setting_int(const char *who, const char *item, const char *num, long lo, long hi, int def, int *value);
// The message of setting_number for an item that cannot be read at all.
void setting_invalid(const char *who, const char *item);
