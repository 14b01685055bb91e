// gridfile/grib2_data: placing the unpacked values of a GRIB edition 2
// field on its grid, shared by the data section readers (grib2_data,
// grib2_jpeg).
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

// Fills the rows of a field in message order: row(k, dst, len) writes the
// `len` points of message row k, west to east as the message has them
// (the placement turns them).  Points without a value get -9999.
class GRIB2_rows {
public:
    virtual ~GRIB2_rows() = default;
    virtual void row(int k, float *dst, int len) = 0;
};

// The values of the points that have one, in message order.
class GRIB2_values {
public:
    virtual ~GRIB2_values() = default;
    // The next `m` values; -9999 once the field's values are used up.
    virtual void take(float *out, long m) = 0;
};

// Rows filled from a value list, each point taking the next value when its
// bitmap bit (if a bitmap is in force) is 1.
class GRIB2_bitmap_rows : public GRIB2_rows {
public:
    explicit GRIB2_bitmap_rows(GRIB2_values &src);
    void row(int k, float *dst, int len) override;

private:
    GRIB2_values &src_;
    const unsigned char *bm_;  // the bitmap, or nullptr
    size_t bm_bits_;
    size_t bit_ = 0;           // next bitmap bit
    float *dense_ = nullptr;   // values of one row
    size_t dense_len_ = 0;
    std::vector<float> buf_;
};

// Writes a field of nx x ny points (row 0 the northern row) from its rows
// in message order: rows south to north or north to south, each west to
// east or east to west, rows alternating, points consecutive along columns
// rather than rows, and the rows of a quasi-regular grid spread over nx
// points, as the current grid section says.  Every point is written.
void GRIB2_place(float *g, int nx, int ny, GRIB2_rows &rows);

// JPEG 2000 data section (template 7.40): decodes the `nbytes` of the
// section's body from `f` and places them in `g` (nx x ny, set to -9999
// first).  1; 0 when the code stream cannot be read or decoded (reported).
int GRIB2_jpeg(FILE *f, long nbytes, float *g, int nx, int ny);
