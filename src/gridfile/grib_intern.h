// gridfile/grib_intern: the GRIB decoder's single process-wide state,
// shared by the framing, the section decoders and the naming.
//
// The framing stores a product's indicator section at kIndicatorPos of the
// section buffer and leaves the section pointer on its first letter; the
// section decoders read on from there and move the pointer.
#pragma once

#include <cstddef>
#include <vector>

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
// end stand-in declarations

// ---- Editions 0 and 1: product definition, grid description, bitmap and
// data (grib1_pdb, grib1_gdb, grib1_bdb) ----

// What the product definition and grid description of the product being
// decoded tell its bitmap and data readers.
struct GRIB_ed1_state {
    int pds_ptr;          // buffer position of the product definition (octet k at pds_ptr + k)
    int grid_id;          // grid number (product definition octet 7)
    int ydir;             // 1: rows run south to north, -1 north to south
    int xalt;             // 1: neighbouring rows run in opposite directions
    int pole;             // 1: a predefined global grid whose pole row holds one value
    float lat;            // latitude of the first row
    int thin;             // 1: rows of their own lengths (thinned grid)
    std::vector<int> thin_ptr;  // points in each row of a thinned grid, in section order
    int ens_smooth;       // ensemble spatial smoothing (octet 45)
};
GRIB_ed1_state &GRIB_ed1();
// Restores the start state of the edition 0 and 1 decoders.
void GRIB_ed1_reset();

// Reads the product definition section of the product just framed into
// `grd` (rep_type does not change what is done).  1, or -1 when the stream
// ends early.
int GRIB_PDB(int grd_fd, GRD_report *grd, int rep_type);
// Decodes a product definition whose octet k is at data + k (its length
// in octets 2-3; octets past it are not read) into `grd`.  Returns 1.
int GRIB_decode_PDB(const unsigned char *data, GRD_report *grd);
// Installs predefined grid `type` into `domain` (other numbers leave it as
// it is).  Returns 1.
int GRIB_set_domain(int type, Domain *domain);
// Reads the grid description section, when the product has one, into
// grd->domain.  1 (also without one), 0 for a grid larger than 2000 points
// either way or one that cannot be laid out, -1 when the stream ends early.
int GRIB_GDB(int grd_fd, GRD_report *grd);
// Reads the bitmap section when the product has one.  1 (also without
// one), 0 when it cannot be held, -1 when the stream ends early.
int GRIB_BMB(int grd_fd, GRD_report *grd);
// Unpacks the binary data section into grd->grid, row 0 the northern row.
// 1; 0 for a packing that is not read or a grid without a size; -1 when
// the section head cannot be read or the values end early (the points not
// read are then -9999).
int GRIB_BDB(int grd_fd, GRD_report *grd);
