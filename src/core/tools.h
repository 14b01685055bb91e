// core/tools: line readers, byte order and small number tools.
#pragma once

#include <cstdio>
#include "zev.h"

// Line readers: read the next line without its newline into `string`.
// The newline ending a line stays in the stream and is skipped by the next
// call.  A line longer than the limit comes back in pieces.
int fgetline(FILE *ifile, char *string);                  // limit 160; length, 0 empty, EOF
int fgetnline(FILE *ifile, char *string, int len);        // limit len; length, 0 empty, EOF
int fgetstring(FILE *ifile, char *string, int len);       // 1 text, 0 empty, EOF
int fget_rawstring(FILE *ifile, char *string, int len);   // as fgetstring, then cleaned
int fskipline(FILE *ifile);                               // 0, or EOF at the end

// Byte order.  flag: -1 never swap, 0 always, 1 data big-endian,
// 2 data little-endian, other values swap.
int swap_setup(int flag);
int swap_long(unsigned char *ptr);
int swap_double(unsigned char *ptr);
int swap_short(unsigned char *ptr);
int swap_longs(unsigned char *ptr, int num);
int swap_shorts(unsigned char *ptr, int num);
int fread_long_swap(unsigned char *data, FILE *ifile);
int fread_short_swap(unsigned char *data, FILE *ifile);
int fread_double_swap(unsigned char *data, FILE *ifile);
int fwrite_long_swap(unsigned char *data, FILE *ofile);
int fwrite_short_swap(unsigned char *data, FILE *ofile);

// Numbers.
float linear_interp(float x, float x1, float x2, float y1, float y2);
int fswap(float *x, float *y);
int float2int(float x);

// WMO station numbers and five-character station identifiers.
//
// Writes the identifier of station number `wmo` into `id` (room for 6
// characters): the two-character prefix of the number's block range and its
// last three digits, or a one-letter prefix and its last four digits, or for
// a number in no range the number itself in five characters ("%05d").  A
// number outside -9999 to 99999 has no five-character form and gives
// "-9999".  Returns 0.
int wmo_to_id(char *id, int wmo);
// Reads identifier `id` into *wmo.  *wmo is 99999 when `id` cannot be read.
// Five digits set *wmo to their value but return -1 (a number, not an
// identifier).  Otherwise `id` must be five characters, a letter first and
// digits third to fifth: *wmo is the last three digits plus the base of a
// known two-character prefix, or for U, X, Y and Z followed by a digit the
// base plus the four characters after the letter; other prefixes leave the
// three digits.  0 for an identifier, else -1.
int id_to_wmo(const char *id, int *wmo);
