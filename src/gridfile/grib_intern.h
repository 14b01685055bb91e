// gridfile/grib_intern: the GRIB decoder's single process-wide state,
// shared by the framing, the section decoders and the naming.
//
// The framing stores a product's indicator section at kIndicatorPos of the
// section buffer and leaves the section pointer on its first letter; the
// section decoders read on from there and move the pointer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "zevgrd.h"

// Size of the section buffer.
constexpr int GRIB_DATA_SIZE = 1000;
// Buffer position of the indicator: letters at 40-43, octets 5-8 at 44-47,
// edition 2 octets 9-16 at 48-55.
constexpr int GRIB_IND_POS = 40;
// Longest WMO heading kept.
constexpr int GRIB_HEADING_MAX = 30;
// Largest product size believed (bytes): the largest an edition 1 length
// can give in its form counted in 120 octets.
constexpr long GRIB_MAX_PRODUCT = 0x7FFFFFL * 120 + 4;

struct GRIB_decoder {
    unsigned char data[GRIB_DATA_SIZE];  // section buffer
    int data_ptr;                        // buffer position of the current section
    int version;                         // edition of the last product; -1 before any
    int discipline;                      // edition 2 discipline (octet 7); -1 before any
    char heading[GRIB_HEADING_MAX + 1];  // WMO heading of the last product
    long old_zev_end;                    // end offset of a "GRIB: size" product
    int backup_itype;                    // wrapper style to try again on the next call
    long ind_start;                      // stream offset of the last indicator's "GRIB"; -1 unknown
    long ed1_length;                     // edition 1: the product's length in octets (either length form)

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

    // A parameter no table of the package names: edition 2 without a row
    // in the parameter table (discipline, category and number), or edition
    // 1 of a table the package does not hold (centre, table version and
    // number); unknown_num is -1 for a named parameter.  GRIB_set_var
    // names it neutrally instead of by its variable number.
    int unknown_edition;
    int unknown_disc, unknown_cat, unknown_num;
};

// True when ECMWF's local table 128 parameter `param` (above 128) has an
// edition 1 number in GRIB_units.
bool GRIB_ecmwf_known(int param);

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

// ==== Edition 2 sections, grid and product (grib2_sect, grib2_gds, grib2_pds) ====

// Section numbers GRIB_get_sect gives besides 0 to 255.
constexpr int GRIB2_SECT_END = -1;    // the end section "7777"
constexpr int GRIB2_SECT_NONE = -2;   // no header: the input or the message ended
// Octets of a section header: length (4) and number (1).
constexpr int GRIB2_HEADER = 5;

// The edition 2 decoder state of the process.  Each section decoder
// overwrites what its section carries; the rest stays from the last section
// of its kind, so that further fields of a message see the identification
// and grid of the fields before them.
struct GRIB2_state {
    // The current section, octet k (from 1, as in the published templates)
    // at index k-1; at least GRIB_DATA_SIZE long, grown for longer sections.
    std::vector<unsigned char> data;
    int sect;           // number of the current section, or GRIB2_SECT_*
    int slen;           // its length, header included
    long msg_end;       // stream offset after the message's end section; -1 unknown
    bool cut_reported;  // the file ending inside this message has been reported

    // Identification (section 1).
    int source;         // originating centre
    Date date;          // reference time; jday, wday and sec stay 0

    // Grid (section 3).
    Domain dv;          // the grid's domain
    int grid_type;      // the grid identifier (GRD_grid_id)
    int ydir;           // 1: rows run south to north, -1 north to south
    int xalt;           // 1: adjacent rows run in opposite directions
    int thin;           // 1: quasi-regular latitude/longitude grid
    std::vector<int> thin_ptr;  // points in each row of a quasi-regular grid
    int grid_temp;      // grid definition template number
    int scan;           // scanning mode flags (0 for a template not read)
};

// The one edition 2 state of the process.
GRIB2_state &GRIB2_st();
// Puts the edition 2 state back in its start state (called by GRIB_reset).
void GRIB2_reset();
// Notes the message whose 16-octet indicator section is held in the
// section buffer and ends at stream offset `after_indicator` (-1 unknown):
// its sections must end before its end section.
void GRIB2_start_message(long after_indicator);
// The stream offset after the end section of the message whose 16-octet
// indicator section is `indicator` and ends at stream offset
// `after_indicator`; -1 when that is unknown or the length cannot be held.
long GRIB2_message_end(const unsigned char *indicator, long after_indicator);
// True when the first octets of a section header are those of the end
// section "7777" (two are enough: the other two are consumed with them).
inline bool GRIB2_is_end(const unsigned char *h) { return h[0] == '7' && h[1] == '7'; }
// What a section header says: a section to read, the end section, a
// number above 8 (the message is done), or a length below the header or
// past the message's end section.
enum class GRIB2_head { Section, End, Beyond, Invalid };
// Checks the 5-octet section header `h` read from the stream, `after` the
// stream offset just after it and `msg_end` the offset after the message's
// end section (-1 unknown).  The one test of section headers: the reader
// and the read-ahead's walk both take sections by it.
GRIB2_head GRIB2_check_head(const unsigned char *h, long after, long msg_end);
// Octet k (from 1) of the current section.
inline unsigned char GRIB2_octet(int k) { return GRIB2_st().data[static_cast<size_t>(k - 1)]; }

// Why an edition 2 field cannot be read: the causes the section reader and
// the record list (which finds the fields before they are decoded) give,
// each with one message text (GRIB2_refusal_text).
enum class GRIB2_refusal {
    None,
    CutShort,           // the input ends inside the message
    SectionLength,      // a section length below its header or past the message (a: the length)
    NoSection1,         // a field without its own section 1, 3, 4 or 5
    NoSection3,
    NoSection4,
    NoSection5,
    BitmapNotHeld,      // a reuse (254) of a bitmap its message has not defined
    BitmapPredefined,   // a predefined bitmap (a: its indicator)
    BitmapShort,        // a bitmap of fewer points than the grid (a: its points, b: the grid's)
};
// The message of a cause with its numbers, "" for None.
std::string GRIB2_refusal_text(GRIB2_refusal cause, long a = 0, long b = 0);

// Fields of a section read from its first octets `s` (header included,
// `len` of them held), for the walks over a file's sections (the record
// list and the read-ahead) that do not decode them; -1 when the octets
// held are too few.  Octets a walk reads for each.
constexpr int GRIB2_GDS_POINTS_END = 10;
constexpr int GRIB2_DRS_TEMPLATE_END = 11;
// Section 3: the number of data points.
long GRIB2_gds_points(const unsigned char *s, long len);
// Section 5: the data representation template number.
long GRIB2_drs_template(const unsigned char *s, long len);

// Reads the next section header: 1 when one was read whose number is 8 or
// less; 0 at the end section (GRIB_get_sect then gives GRIB2_SECT_END),
// for a larger number, at the end of the input (GRIB2_SECT_NONE; reported
// when the message is not complete), or for a length below 5 or past the
// message's end (reported; GRIB2_SECT_NONE).
int GRIB_read_section(int grd_fd);
// The current section number (GRIB2_SECT_END after the end section).
int GRIB_get_sect();
// The current section length, header included.
int GRIB_get_slen();
// Moves the stream past the body of the current section; 1.
int GRIB_skip_section(int grd_fd);
// Reads the body of the current section (octets 6 to its length) into the
// section buffer, growing it for a long section: true when all of it was
// read; a file that ends inside the body is reported.
bool GRIB2_read_body(int grd_fd);

// Section decoders, each called right after GRIB_read_section returned its
// section.  They read the body themselves and give 1, or 0 when the body
// cannot be read (short, or too short for its template); the report is
// then left as it was.
// Identification: centre and reference time into the state and grd.
int GRIB_IDS(int grd_fd, GRD_report *grd);
// Grid definition: the grid's Domain (templates 3.0, 3.10, 3.20, 3.30),
// row order and grid identifier into the state and grd; also 0 for a grid
// it refuses (nothing changed).  The current projection is the same after
// the call as before it.
int GRIB_GDS(int grd_fd, GRD_report *grd);
// Product definition: variable, units, model, time and level of grd, the
// ensemble and probability state, then the field's info and date label.
// Every field also gets the centre, reference time, domain and grid
// identifier of its message.
int GRIB_PDS(int grd_fd, GRD_report *grd);
// Data representation: the packing parameters of the field (grib2_drs.h).
int GRIB_DRS(int grd_fd, GRD_report *grd);
// Bitmap: 1 when a bitmap is in force after the call (new, or an earlier
// one reused with indicator 254), 0 when there is none (indicator 255, or
// a section without an indicator), -1 when the field's bitmap cannot be
// had: the body cannot be read, a reuse finds no bitmap, a predefined or
// empty bitmap, or one too large to hold (reported).
int GRIB_BMS(int grd_fd);
// Data: unpacks the field's values into a new grd->grid (row 0 the
// northern row, -9999 where a point has none) and leaves the stream at the
// section's end.  1, or 0 for a field it refuses or cannot read whole
// (reported).
int GRIB_DS(int grd_fd, GRD_report *grd);

// One row of the parameter table "grib2_var.lup".
struct GribParam {
    int ind;            // package variable number; -9999 none
    int ver;            // not used by the lookup
    int src;            // originating centre the row applies to; 0 any
    int disc;           // discipline
    int cat;            // parameter category
    int param;          // parameter number
    char name[20];      // the package's variable abbreviation
    char units[30];     // units text
    char lname[80];     // long name
};
// Sets ind, src, disc, cat, param to -9999 and the texts empty (ver is
// left alone); 1.
int GribParam_init(GribParam *param);
// The first row of "grib2_var.lup" (along "file_path") for centre `src`,
// discipline, category and number, with ind its variable number in
// "variable.lup" (0 when it has none); without a matching row ind is
// disc * 1000000 + cat * 1000 + param, plus VAR_GRIB2_UNKNOWN where that
// number is also an edition 1 or ensemble number (var_tool.h); without the
// file the row of GribParam_init (ind -9999).
GribParam GRIB_get_ver2_param(int src, int disc, int cat, int param);

// ==== end edition 2 ====

// Test seam: the walks of GRIB files begun at their first product since
// the process started (a file's first read, a rewind, a file written anew;
// not a walk taken up where it ended when the file grew).
long GRIB_grd_walks_begun();
// Test seam: with `on`, every GRIB file is taken as changed long before
// its walk began or went on, as a file a writer finished with an hour
// ago: its reads check nothing of their records.
void GRIB_grd_settled(bool on);
