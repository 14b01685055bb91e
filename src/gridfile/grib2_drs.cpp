// GRIB edition 2 data representation section (section 5: templates 5.0
// simple packing, 5.2 complex packing, 5.3 complex packing with spatial
// differencing, 5.40 and 5.40000 JPEG 2000, 5.200 run length with level
// values) and bitmap section (section 6).
//
// Follows the WMO Manual on Codes, FM 92 GRIB edition 2, data
// representation templates and section 6 (octet numbers as published).
#include "gridfile/grib2_drs.h"

#include <cmath>
#include <cstdio>

#include "zevgrd.h"
#include "core/mess.h"
#include "gridfile/grib_bits.h"
#include "gridfile/grib_intern.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kTrace = 0x40000000;

// ---- Octets common to every template ----
constexpr int kDataPoints = 6;       // 32 bits
// Octet numbers in these tables count from 1, and at() and the raw read in GRIB2_drs_template
// subtract one to index the bytes.
constexpr int kTemplate = 10;        // 16 bits
// GRIB2_drs_template checks a length against the header's constant and then reads octets 10 and
// 11, so the two definitions must agree.
static_assert(kTemplate + 1 == GRIB2_DRS_TEMPLATE_END);

// ---- Simple, complex and JPEG 2000 packing ----
constexpr int kRef = 12;             // IEEE float
constexpr int kBinScale = 16;        // 16-bit sign-magnitude E
constexpr int kDecScale = 18;        // 16-bit sign-magnitude D
constexpr int kBits = 20;            // bits per value (complex: per group reference)
constexpr int kType = 21;            // type of the original values
// The k...Length constants are the least section length for a template, equal to the last fixed
// octet its case reads.
constexpr int kSimpleLength = 21;
constexpr int kJpegLength = 20;

// ---- Complex packing ----
constexpr int kSplit = 22;
constexpr int kMissType = 23;
constexpr int kMiss1 = 24;           // IEEE float
constexpr int kMiss2 = 28;           // IEEE float
constexpr int kGroups = 32;          // 32 bits
constexpr int kRefWidth = 36;
constexpr int kBitsWidth = 37;
constexpr int kRefLength = 38;       // 32 bits
constexpr int kIncLength = 42;
constexpr int kLastLength = 43;      // 32 bits
constexpr int kBitsLength = 47;
constexpr int kOrder = 48;           // 5.3 only
constexpr int kDescBytes = 49;       // 5.3 only
constexpr int kComplexLength = 47;
constexpr int kSpatialLength = 49;

// ---- Run length with level values ----
constexpr int kRunBits = 12;
constexpr int kMaxVal = 13;          // 16 bits
constexpr int kNumLevels = 15;       // 16 bits
constexpr int kLevelScale = 17;      // decimal scale, unsigned
constexpr int kLevels = 18;          // 16 bits each
constexpr int kRunLength = 17;

// Shared by sections 5, 6 and 7. A template writes just its own fields, so the others keep earlier
// values until GRIB2_pack_reset.
GRIB2_packing pack;

unsigned char oct(int k) { return GRIB2_octet(k); }
// Does no length check itself: each template case must call too_short before reading its octets.
const unsigned char *at(int k) { return &GRIB2_st().data[static_cast<size_t>(k - 1)]; }

// 10 to the minus the 16-bit sign-magnitude D at octet k.
double decimal_scale(int k)
{
    // The top bit is a sign, not part of a two's complement number: octets 80 02 (hex) give D = -2
    // and a factor of 100, while 00 01 gives 0.1.
    int d = (oct(k) & 0x7F) << 8 | oct(k + 1);
    if (oct(k) & 0x80) d = -d;
    return std::pow(10.0, -d);
}

// The three factors are applied to a packed X as (X * sfac + ref) * dscale, so dscale also
// multiplies the reference.
void scaling()
{
    pack.ref = GRIB_ieee_float_conv(at(kRef));
    pack.sfac = GRIB_scl_conv(at(kBinScale));
    pack.dscale = decimal_scale(kDecScale);
}

bool too_short(int need)
{
    if (GRIB_get_slen() >= need) return false;
    MESS_print(kError, "GRIB_DRS: Data representation section too short: %d\n", GRIB_get_slen());
    return true;
}

}  // namespace

GRIB2_packing &GRIB2_pack() { return pack; }

// Drops the bitmap along with the packing, so that a later section 6 with indicator 254 cannot
// pick up one from before the reset.
void GRIB2_pack_reset()
{
    pack = GRIB2_packing{};
    GRIB_bitmap_release();
}

// Each length check comes before the first write to pack, so a section refused as too short leaves
// the previous packing untouched. Returns 1 when the parameters are stored, 0 otherwise.
int GRIB_DRS(int grd_fd, GRD_report *)
{
    if (!GRIB2_read_body(grd_fd) || too_short(kTemplate + 1)) return 0;
    const long points = static_cast<long>(GRIB_be32(at(kDataPoints)));
    const int number = static_cast<int>(GRIB_be16(at(kTemplate)));
    switch (number) {
    case 0:
        if (too_short(kSimpleLength)) return 0;
        MESS_print(kTrace, "Grid point - simple packing\n");
        scaling();
        pack.num_bits = oct(kBits);
        pack.data_type = oct(kType);
        break;
    case 2:
    case 3:
        if (too_short(number == 2 ? kComplexLength : kSpatialLength)) return 0;
        MESS_print(kTrace, number == 2 ? "Grid point - complex packing\n"
                                       : "Grid point - complex packing and spatial differencing\n");
        scaling();
        pack.num_bits_gref = oct(kBits);
        pack.data_type = oct(kType);
        pack.split_method = oct(kSplit);
        pack.miss_type = oct(kMissType);
        // The substitutes are read only when the type announces them. unpack_complex does not
        // compare with them: it recognises missing points by the highest codes of a group's bit
        // width.
        if (pack.miss_type != 0) pack.miss1 = GRIB_ieee_float_conv(at(kMiss1));
        if (pack.miss_type > 1) pack.miss2 = GRIB_ieee_float_conv(at(kMiss2));
        pack.num_group = static_cast<long>(GRIB_be32(at(kGroups)));
        pack.ref_gwidth = oct(kRefWidth);
        pack.num_bits_gwidth = oct(kBitsWidth);
        // A group's length is ref_glen + stored length * inc_glen: with 10, 3 and 2 it is 16. The
        // last group takes last_glen instead, whatever its stored length.
        pack.ref_glen = static_cast<long>(GRIB_be32(at(kRefLength)));
        pack.inc_glen = oct(kIncLength);
        pack.last_glen = static_cast<long>(GRIB_be32(at(kLastLength)));
        pack.num_bits_glen = oct(kBitsLength);
        // A 5.2 section may end at octet 47, so octets 48 and 49 are read for 5.3 alone. The -1
        // stays distinct from order 0, which 5.3 can carry.
        pack.order = number == 3 ? oct(kOrder) : -1;
        pack.spat_bytes = number == 3 ? oct(kDescBytes) : -1;
        MESS_print(kTrace, "DRS-PTS: %d REF: %f SFAC: %f DSCL: %f NGREF: %d DTYPE: %d\n", static_cast<int>(points),
                   pack.ref, pack.sfac, pack.dscale, pack.num_bits_gref, pack.data_type);
        MESS_print(kTrace, "SPLIT: %d NGRP: %d - MTYPE: %d MISS: %f\n", pack.split_method,
                   static_cast<int>(pack.num_group), pack.miss_type, pack.miss1);
        MESS_print(kTrace, "NWDTH: %d NLEN: %d - ORD: %d SPAT: %d\n", pack.num_bits_gwidth, pack.num_bits_glen,
                   pack.order, pack.spat_bytes);
        break;
    case 40:
    case 40000:
        if (too_short(kJpegLength)) return 0;
        MESS_print(kTrace, "JPEG2000 data compression\n");
        scaling();
        pack.bpval = oct(kBits);
        // 12 bits give 4095. From 63 bits on, the shift and subtraction would leave the range of a
        // 64-bit signed long, hence the separate case.
        pack.bit_mask = pack.bpval >= 63 ? -1L : (1L << pack.bpval) - 1;
        break;
    case 200: {
        if (too_short(kRunLength)) return 0;
        const int levels = static_cast<int>(GRIB_be16(at(kNumLevels)));
        // The level count sets the real length: 3 levels fill octets 18 to 23, so 17 + 6 = 23
        // octets are needed.
        if (too_short(kLevels - 1 + 2 * levels)) return 0;
        pack.num_bits = oct(kRunBits);
        MESS_print(kTrace, "Bits: %d\n", pack.num_bits);
        const int s = oct(kLevelScale);
        pack.dscale = std::pow(10.0, -s);
        MESS_print(kTrace, "Scale: %d %f\n", s, pack.dscale);
        // Codes above max_val lengthen the run before them. With 8 bits and max_val 10, a first
        // such code of 13 adds 13 - 11 = 2, making a run of 3.
        pack.max_val = static_cast<int>(GRIB_be16(at(kMaxVal)));
        pack.num_map = levels;
        pack.map.assign(static_cast<size_t>(levels), 0.0f);
        for (int i = 0; i < levels; ++i) {
            // Levels are stored already scaled, so run_length copies them as they are. Code c
            // selects map[c - 1]; code 0 means missing.
            pack.map[static_cast<size_t>(i)] = static_cast<float>(pack.dscale * GRIB_be16(at(kLevels + 2 * i)));
            MESS_print(kTrace, "  Level: %f\n", pack.map[static_cast<size_t>(i)]);
        }
        break;
    }
    // An unknown template is not an error here: its number is recorded and GRIB_DS refuses it.
    default: break;
    }
    pack.data_pnts = points;
    pack.drs_temp = number;
    return 1;
}

// Returns 1 with a bitmap in force, 0 when the field has none, and -1 on failure.
int GRIB_BMS(int grd_fd)
{
    const int slen = GRIB_get_slen();
    // A section without its indicator octet carries no bitmap.
    if (slen <= GRIB2_HEADER) {
        GRIB_bitmap_release();
        return 0;
    }
    if (!GRIB2_read_body(grd_fd)) {
        // Otherwise the previous field's bitmap would be applied to this one.
        GRIB_bitmap_release();
        return -1;
    }
    const int indicator = GRIB2_octet(6);
    size_t have = 0;
    if (indicator == 254) {
        // The bitmap defined before in the message stays in force.
        const bool kept = GRIB_bitmap_bytes(&have) != nullptr;
        MESS_print(kTrace, "BMS reuse: %d %d %d\n", slen, static_cast<int>(pack.data_pnts), static_cast<int>(have));
        if (kept) return 1;
        MESS_print(kError, "GRIB_BMS: No bitmap to reuse\n");
        return -1;
    }
    // Must stay below the 254 branch, which needs the old bitmap.
    GRIB_bitmap_release();
    if (indicator == 255) return 0;
    // A 46-octet section holds 40 bitmap octets, enough for 320 points. The grid size is not
    // compared here; GRIB2_bitmap_rows treats points past the bitmap's end as missing.
    const size_t bmlen = static_cast<size_t>(slen - 6);
    // A predefined bitmap (1 to 253) is not held: its points cannot be told.
    if (indicator != 0 || bmlen == 0) {
        MESS_print(kError, "GRIB_BMS: Bitmap not held: indicator %d, %d octets\n", indicator, static_cast<int>(bmlen));
        return -1;
    }
    MESS_print(kTrace, "BMS: %d %d %d\n", slen, static_cast<int>(pack.data_pnts), static_cast<int>(bmlen));
    if (!GRIB_bitmap_assign(&GRIB2_st().data[6], bmlen)) {
        MESS_print(kError, "GRIB_BMS: Unable to hold a bitmap of %d octets\n", static_cast<int>(bmlen));
        return -1;
    }
    return 1;
}

// Works on a raw section starting at s, without reading or changing pack. Returns -1 for a null
// pointer or a section that ends before the template number does.
long GRIB2_drs_template(const unsigned char *s, long len)
{
    if (!s || len < GRIB2_DRS_TEMPLATE_END) return -1;
    return static_cast<long>(GRIB_be16(s + kTemplate - 1));
}
