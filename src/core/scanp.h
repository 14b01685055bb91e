// core/scanp: the report pattern scanner.
//
// scanp scans a text with a pattern and stores the fields it finds through
// pointer arguments, over a cursor record (parse_param) that remembers the
// text, where the next scan starts and what the last scan found.  A scan
// never moves the cursor itself; the caller moves it with scanp_inc,
// scanp_off, scanp_inc_off or scanp_search.
//
// Pattern items, walked in order until one fails:
//   blank      skips a run of blanks, newlines, carriage returns and tabs
//              (at least one)
//   other      a character that must equal the next text character
//   %[*][<][width][!missing!]conversion
//     '*'      match without storing (no argument taken)
//     '<'      the width is a maximum; '<' without a width makes an
//              alternatives group optional
//     width    exact field width; 999 (a maximum) when absent
//     !text!   missing-value text (at most 19 characters): 'd', 'D', 'f'
//              and 'F' store -9999 when it stands where no number is, and
//              alternatives consume it when none of them matches
//   conversions: n (int *, characters consumed so far), s (non-white
//   run), S (rest of the text), A (letters), N (digits), w (blanks,
//   newlines, carriage returns, tabs), W (the same without newlines),
//   c (characters without a terminator; one without a width), [set] or
//   [^set] ("/A" any letter, "/N" any digit, "//" a '/'), (a|b|...)
//   alternatives, d and D (int *; D with white space around), f and F
//   (float *; with an exponent; F with white space around).  Text
//   conversions take a char * to a buffer of at least 80 characters (a
//   field holds at most 79).  Another conversion character is read as the
//   next pattern item.
//
// Traces go to message level 0x80000000.
#pragma once

#include "zev.h"

// Scans the text at the cursor with `pat`, storing through one pointer per
// storing conversion.  Sets len (characters consumed), assigned (values
// stored), matched and done (1 when the whole pattern was used).  Returns
// the number of conversions matched; -1, with nothing stored and the counts
// 0, when `pat` is empty or the cursor lies outside the text.
int scanp(parse_param *param, const char *pat, ...);

// Attaches `str`: ptr = str, length = its length, off = 0.  Returns 1.
int scanp_set(parse_param *param, char *str);
// The cursor offset.
int scanp_get_off(parse_param *param);
// Sets the cursor offset.  Returns 1.
int scanp_off(parse_param *param, int off);
// Adds `off` to the cursor offset.  Returns 1.
int scanp_inc_off(parse_param *param, int off);
// Moves the cursor past what the last scan consumed.  Returns 1.
int scanp_inc(parse_param *param);
// The text at the cursor; the empty text at its end when the cursor lies
// outside the text.
char *scanp_str(parse_param *param);
// The character `off` places after the cursor; '\0' outside the text.
char scanp_char(parse_param *param, int off);
// Puts `ch` `off` places after the cursor, changing the text in place, and
// returns the character now there; outside the text nothing changes and
// the result is '\0'.
char scanp_replace(parse_param *param, int off, char ch);
// Sets the cursor to the first occurrence of `str` in the whole text
// (searched from its start) and returns 1; 0, cursor unchanged, when none.
int scanp_search(parse_param *param, const char *str);
// Prints "scanp:<text at the cursor>:len:done:assigned:matched" on standard
// output.  Returns 1.
int scanp_print(parse_param *param);
