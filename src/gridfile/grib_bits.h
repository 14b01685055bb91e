// gridfile/grib_bits: the GRIB decoder's bit reader, bitmap reader and
// number converters, shared by the data sections of every edition.
//
// Packed values are read most significant bit first straight from the
// buffered input stream into a 64-bit accumulator; no copy of a data
// section is made.  One reader, one bitmap and one value scaling exist per
// process: one field is unpacked at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Widest packed value the reader takes (bits).
constexpr int GRIB_MAX_BITS = 32;

// Value of a point that has none.
constexpr float GRIB_MISSING = -9999.0f;

// Scaling of the current field: value = dscale * (X * sfac + ref), X the
// packed unsigned integer, worked in double and rounded once to a float, so
// that a value is the float nearest the field's exact value.
struct GRIB_scaling {
    float ref = 0.0f;     // reference value R
    float sfac = 1.0f;    // 2^E
    double dscale = 1.0;  // 10^-D, in double as the values are scaled
};
GRIB_scaling &GRIB_scale();

// ---- Number converters ----

// The IBM single-precision float in the four bytes at `pc`.
float GRIB_flt_conv(const unsigned char *pc);
// The big-endian IEEE single-precision float in the four bytes at `pc`;
// a first byte of 0 gives 0.
float GRIB_ieee_float_conv(const unsigned char *pc);
// 2 to the power of the 16-bit sign-magnitude integer at `pc`; two zero
// bytes give 1.
float GRIB_scl_conv(const unsigned char *pc);

// ---- Bit reader ----

// Starts a field on stream `f` with values of `bpval` bits (0 to
// GRIB_MAX_BITS): empties the accumulator, clears the truncation mark and
// the jump detector's verdict and ring.  The jump limit is 2^(bpval - 1).
void GRIB_bits_start(FILE *f, int bpval);
// Drops the bits left in the accumulator, so that the next value starts at
// a byte boundary.
void GRIB_bits_restart();
// Starts the jump count again (ring cleared): done at the start of every
// row, since neighbouring rows need not be alike.
void GRIB_bits_new_row();
// Bounds the field to the next `nbytes` bytes of the stream: reading past
// them acts as the stream's end (the field is then truncated).
// GRIB_bits_start lifts the bound.
void GRIB_bits_limit(long nbytes);
// Bytes the reader has taken from the stream since GRIB_bits_start.
long GRIB_bits_consumed();
// Up to `n` unsigned values of `width` bits (0 to GRIB_MAX_BITS; 0 gives
// zeros) into `out`, whatever the bitmap and the jump detector say: the
// count read, fewer when the stream or the bound ends.
long GRIB_bits_raw(uint32_t *out, long n, int width);
// `n` values of the reader's width scaled by GRIB_scale(), whatever the
// bitmap and the jump detector say; -9999 from where the stream ends.
void GRIB_bits_scaled(float *out, long n);
// The next packed value of the slot's stream (see GRIB_bits_start); -1
// when the stream ends.  With the jump detector on, every value is checked
// against the one before it.  Values of 32 bits above 2^31 - 1 come back
// negative.
int GRIB_bit_read(int grd_fd);

// The next value of the field, scaled: -9999 for a point the bitmap marks
// absent, once the jump detector has judged the field bad, and from the
// point where the stream ended on.
float GRIB_bits_value();
// `n` such values into `out`.
void GRIB_bits_values(float *out, int n);
// Whether the stream ended inside the field's values.
bool GRIB_bits_truncated();

// ---- Bitmap ----

// Replaces the bitmap by `nbytes` bytes read from `f`: 1, 0 when it cannot
// be held, -1 when the stream ends first (no bitmap is kept then).
int GRIB_bitmap_load(FILE *f, long nbytes);
// Replaces the bitmap by a copy of `nbytes` bytes at `p`; false when it
// cannot be held (no bitmap is kept then).
bool GRIB_bitmap_assign(const unsigned char *p, size_t nbytes);
// The bitmap's bytes and their count, or nullptr without a bitmap.
const unsigned char *GRIB_bitmap_bytes(size_t *nbytes);
// Drops the bitmap: every point is present again.
void GRIB_bitmap_release();
// Back to the bitmap's first bit.
void GRIB_bitmap_rewind();
// The next bitmap bit: 1 present, 0 absent; bits past the end of the
// bitmap read 0.  1 for every call when there is no bitmap.
int GRIB_BMB_read();

// ---- Test seams ----

// Restores the start state: no bitmap, detector off (GRIB_set_max_bad in
// grib.h), previous value -1.
void GRIB_bits_reset();
