// gridfile/grib: the GRIB decoder's entry points for framing products in a
// grid file and for naming decoded fields.
//
// A GRIB grid file holds products back to back, bare or each inside a
// bulletin that begins with a WMO heading.  Every framing call takes the
// slot number of an open GRIB file (GRD_open).  The decoder keeps one
// process-wide state (section buffer, heading, edition): one product is
// framed and decoded at a time, whichever file it comes from.
#pragma once

struct GRD_report;
struct GRD_info;

// ---- Product framing ----

// Wrapper styles of a GRIB file (GRD_file itype); 0 while none is known.
enum GRIB_wrapper {
    GRIB_WRAP_NONE = 0,
    GRIB_WRAP_ZEV = 1,      // "** heading" line before each product
    GRIB_WRAP_LDM = 2,      // SOH, sequence number and heading before each product
    GRIB_WRAP_OLD_ZEV = 3,  // "GRIB: size" line, then SOH, a line and the heading
    GRIB_WRAP_RAW = 4       // bare products
};

// Reads the wrapper of the product at the current stream position and its
// indicator section, trying the file's remembered style first.  1 when a
// product was found, -1 at the end of the input, 0 when nothing could be
// recognised.
int GRIB_header(int grd_fd);
// The four style readers; `old_pos` is the stream position at which
// GRIB_header began.  Each gives 1 when its wrapper was read together with
// the product's indicator, 0 when the wrapper is not there; the "** "
// reader and the "GRIB: size" reader give -1 at the end of the input.
int GRIB_header_zev(int grd_fd);
int GRIB_header_ldm(int grd_fd, long old_pos);
int GRIB_header_old_zev(int grd_fd);
int GRIB_header_raw(int grd_fd, long old_pos);
// Scans forward to the next "GRIB", "GRID" or "BUFR" and reads the rest of
// its indicator.  The number of bytes of the last read (4 for editions 0
// and 1, 8 for edition 2), 0 at the end of the input.
int GRIB_search(int grd_fd);
// The offset at which the wrapper of the product after the one just framed
// begins; with `where` nonzero the stream is moved there.  0 for a product
// size that cannot be right, -1 when the end is not found.
int GRIB_next(int grd_fd, int where);
// Reads the start of the product just framed and fills info->date and
// info->datim with its reference time; sets the slot's `grid` to the
// edition (10 for an edition-0 product of centre 98).  0, or -1 when the
// input ends early (info is then unchanged).
int GRIB_get_info(int grd_fd, GRD_info *info);
// Edition of the last product found: 0, 1 or 2; -1 before any.
int GRIB_get_version();
// Copies exactly 18 bytes of the current WMO heading into `header` (no
// terminator is added).  0, or -1 without a buffer.
int GRIB_get_WMO_header(int grd_fd, char *header);
// The bytes of the current record's product, wrapper included.  When
// *data is NULL a buffer of *size bytes is allocated with malloc and
// belongs to the caller; otherwise the caller's buffer must hold the
// product.  The count read, or -1 (nothing allocated is kept).
int GRIB_get_raw(int grd_fd, unsigned char **data, int *size);
// The fourth letter of the indicator just found: 'B' ("GRIB"), 'D'
// ("GRID"), 'R' ("BUFR"); '\0' before any.
char GRIB_get_type(int grd_fd);

// ---- Parameter naming ----

// Renumbers ECMWF table-128 and edition 0 parameters into the edition 1
// numbering and sets grd->units (cleared first).  Returns 0.
int GRIB_units(GRD_report *grd);
// Writes grd->info and, for ensemble and probability products, folds the
// member, statistic or probability into grd->var and sets grd->units.
// Returns 0.
int GRIB_set_var(GRD_report *grd);
// The long unit name of variable `var_id`, or NULL.
const char *GRIB_cdf_units(int var_id);

// ---- Settings ----

// Sets the number of jumps between neighbouring packed values, among the
// last 20 of a row, above which the rest of a field is taken as missing
// (damaged data); 0 or less switches the check off, as at start.
// Returns 0.
int GRIB_set_max_bad(int val);

// ---- Test seams ----

// Restores the decoder's start state (no product, edition -1, no backup
// style, no ensemble, no bitmap, jump check off, no edition 2 sections).
void GRIB_reset();
// The value set by GRIB_set_max_bad (-1 at start).
int GRIB_get_max_bad();
