// gridfile/grib2_drs: the packing parameters of a GRIB edition 2 field
// (data representation section) and its bitmap section.
#pragma once

#include <vector>

// Packing parameters of the current field.  Section 5 overwrites them;
// they stay in force for the data sections of later fields until the next
// section 5.
struct GRIB2_packing {
    long data_pnts = 0;        // packed values (with a bitmap: points with a value)
    int drs_temp = -1;         // data representation template number
    float ref = 0.0f;          // reference value R
    float sfac = 1.0f;         // 2^E
    double dscale = 1.0;       // 10^-D, in double as the values are scaled
    int num_bits = 0;          // bits per packed value (simple, run length)
    int data_type = 0;         // 0 floating point, 1 integer (stored only)

    // Complex packing (5.2) and spatial differencing (5.3).
    int num_bits_gref = 0;     // bits per group reference
    int split_method = 0;      // stored only
    int miss_type = 0;         // 0 none, 1 primary, 2 primary and secondary missing values
    float miss1 = 0.0f;        // missing value substitutes (not used for the values)
    float miss2 = 0.0f;
    long num_group = 0;        // NG
    int ref_gwidth = 0;        // reference for group widths
    int num_bits_gwidth = 0;
    long ref_glen = 0;         // reference for group lengths
    int inc_glen = 0;          // length increment
    long last_glen = 0;        // true length of the last group
    int num_bits_glen = 0;
    int order = -1;            // order of spatial differencing; -1 without
    int spat_bytes = -1;       // octets per extra descriptor; -1 without

    // JPEG 2000 (5.40, 5.40000).
    int bpval = 0;             // bits of the scaled values
    long bit_mask = 0;         // 2^bpval - 1

    // Run length with level values (5.200).
    int max_val = 0;           // MV: values above are run-length digits
    int num_map = 0;           // MVL: levels with a representative value
    std::vector<float> map;    // value of level i + 1 at entry i
};

// The packing parameters of the process.
GRIB2_packing &GRIB2_pack();
// Back to the start state: no packing known, no bitmap.
void GRIB2_pack_reset();
