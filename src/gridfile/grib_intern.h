// gridfile/grib_intern: the GRIB decoder's single process-wide state,
// shared by the framing, the section decoders and the naming.
//
// The framing stores a product's indicator section at kIndicatorPos of the
// section buffer and leaves the section pointer on its first letter; the
// section decoders read on from there and move the pointer.
#pragma once

#include <cstddef>

#include "zevgrd.h"

// Size of the section buffer.
constexpr int GRIB_DATA_SIZE = 1000;
// Buffer position of the indicator: letters at 40-43, octets 5-8 at 44-47,
// edition 2 octets 9-16 at 48-55.
constexpr int GRIB_IND_POS = 40;
// Longest WMO heading kept.
constexpr int GRIB_HEADING_MAX = 30;
// Largest product size believed (bytes).
constexpr long GRIB_MAX_PRODUCT = 2000000;

struct GRIB_decoder {
    unsigned char data[GRIB_DATA_SIZE];  // section buffer
    int data_ptr;                        // buffer position of the current section
    int version;                         // edition of the last product; -1 before any
    int discipline;                      // edition 2 discipline (octet 7); -1 before any
    char heading[GRIB_HEADING_MAX + 1];  // WMO heading of the last product
    long old_zev_end;                    // end offset of a "GRIB: size" product
    int backup_itype;                    // wrapper style to try again on the next call

    // Ensemble and probability state, written by the product definition
    // readers and read by GRIB_set_var.
    int ens;             // 1: NCEP ensemble product
    int ens_type;        // 1 control, 2 negative, 3 positive perturbation, 4 cluster, 5 whole
    int ens_id;          // member or cluster number
    int ens_prod;        // 1 individual field, 2 mean, 11 and 12 spread
    int ens_prob_var;    // parameter the probability is about
    int ens_prob_type;   // 1 to 8
    float ens_prob_low;  // lower limit
    float ens_prob_up;   // upper limit
};

// The one decoder state of the process.
GRIB_decoder &GRIB_dec();

// Byte `octet` (from 1) of the indicator section held in the buffer.
inline unsigned char GRIB_ind_octet(int octet)
{
    return GRIB_dec().data[GRIB_IND_POS + octet - 1];
}

// Big-endian unsigned integers at `p`.
inline unsigned GRIB_be16(const unsigned char *p) { return unsigned(p[0]) << 8 | p[1]; }
inline unsigned GRIB_be24(const unsigned char *p) { return unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2]; }
inline unsigned long GRIB_be32(const unsigned char *p)
{
    return static_cast<unsigned long>(p[0]) << 24 | static_cast<unsigned long>(p[1]) << 16 |
           static_cast<unsigned long>(p[2]) << 8 | p[3];
}

// stand-in declarations (section decoders not built yet)
// Editions 0 and 1: product definition, grid description, bitmap, data.
// 1 on success, 0 when the field is refused, -1 on a short read.
int GRIB_PDB(int grd_fd, GRD_report *grd, int rep_type);
int GRIB_GDB(int grd_fd, GRD_report *grd);
int GRIB_BMB(int grd_fd, GRD_report *grd);
int GRIB_BDB(int grd_fd, GRD_report *grd);
// Edition 2 section walk: GRIB_read_section reads the next five-byte
// section header (1 for a section numbered 8 or less, 0 at the end of the
// input, at the end section or for a larger number); GRIB_get_sect gives
// its number (-1 for the end section); GRIB_skip_section passes its body.
int GRIB_read_section(int grd_fd);
int GRIB_get_sect();
int GRIB_skip_section(int grd_fd);
// Edition 2 section decoders: 1, or 0 when the section is refused.
int GRIB_IDS(int grd_fd, GRD_report *grd);
int GRIB_GDS(int grd_fd, GRD_report *grd);
int GRIB_PDS(int grd_fd, GRD_report *grd);
int GRIB_DRS(int grd_fd, GRD_report *grd);
int GRIB_BMS(int grd_fd);
int GRIB_DS(int grd_fd, GRD_report *grd);
// The domain of predefined grid `type`; 1.
int GRIB_set_domain(int type, Domain *domain);
// end stand-in declarations
