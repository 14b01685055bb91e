// gridfile/grd_format: what the slot table (grd_read) hands to the reader
// and writer of each file type, and what they share with it.
//
// The slot table checks the slot number and state once; a handler gets the
// slot number and its open record and never sees a free slot.
#pragma once

#include <sys/stat.h>

#include "zevgrd.h"

// Positions of the current record of a slot's file: the stream offset
// where the current record starts, and where the record after it starts
// (-1 when not known).  Each slot keeps its own, so that reads of several
// files in turn never take one file's offsets for another's.
struct GRD_layer_pos {
    long cur_pos = 0;
    long new_pos = -1;
};
GRD_layer_pos &GRD_positions(int grd_fd);

// The name the slot was opened with, for messages ("" for a free slot).
const char *GRD_slot_name(int grd_fd);

// The status of the slot's file as the read in progress found it when it
// began, so that a reader need not look again: false when there is none
// (no read under way, or a stream that is no regular file).  The size, -1
// when not known.  (What a read may assume of its file: grd_read.cpp,
// before `guarded`.)  A read without a lock may find the file changed
// since: a reader may use the status only to refuse what it reads (a
// record the size cannot hold), which the check after the read then has
// done again; one that decides from it what it keeps of earlier reads
// looks at the file itself.
bool GRD_slot_stat(int grd_fd, struct stat *st);
long long GRD_slot_size(int grd_fd);

// Back to the first record, from within a read of the slot (the rewind of
// GRD_rewind, with no check or lock of its own: the read in progress holds
// them).  A reader reaches its own slot only through such calls, never
// through the public GRD_rewind or GRD_read.
int GRD_slot_rewind(int grd_fd, GRD_file *gf);

// ---- package text and big-endian records (types 1 to 4; grd_text) ----
int GRD_text_getinfo(int grd_fd, GRD_file *gf, GRD_info *info);
int GRD_text_read(int grd_fd, GRD_file *gf, GRD_report *grd, int rep_type, int *grdnum);
// "VEDOZAV" for types 2 and 3, nothing for type 1.
int GRD_text_putinfo(GRD_file *gf);
int GRD_text_write(int grd_fd, GRD_file *gf, GRD_report *grd);
// Whether the package records of the open file `fd`, of `size` bytes, end
// with a whole record (its header, every value of its size and, after
// binary values, their newline), or the file is empty or holds only the
// file line: a record appended to it is read back.  The records are framed
// from the file's start, or from `from` where a record begins, by their
// headers: binary values are sought over
// (a seek each, whatever their size), text values read word by word as
// numbers (bad: one is none), the file read in blocks.  Blank lines, or blanks after the last
// newline, may follow the last record: *end is then where the next record
// is to go (just past the newline that ends the last record's values),
// otherwise `size`.  Reads through pread, leaving the descriptor's offset
// alone; says nothing.
enum class GRD_framing {
    whole,     // records, the last one whole (or none)
    cut,       // the last record is not whole, or no record reads
    unended,   // the file's last line (blanks aside) has no newline
    bad,       // a text value is no number: the records after it do not read
};
GRD_framing GRD_text_frames(int fd, long long size, long long *end, long long from = 0);
// Whether the `n` bytes at `b` begin with a whole header of a record of the
// package's records (no file line before it): date line, info line,
// numbers line for versions 2 to 4, and a projection word of the table (or
// a number, the old layout) with a grid size.  Says nothing.
bool GRD_text_begins_record(const unsigned char *b, size_t n);

// ---- netCDF grid files (type 11; grd_cdf) ----
// Tells the package schema ("grid" dimension, itype 0) from a foreign model
// file (itype the product code) and fills `info`.
int CDF_grd_getinfo(int grd_fd, GRD_file *gf, GRD_info *info);
// Schema: record *grdnum (the current one for -1), any order.  Foreign: the
// two-dimensional fields of the recognised variables, one per record.
int CDF_grd_read(int grd_fd, GRD_file *gf, GRD_report *grd, int rep_type, int *grdnum);
// Defines the schema for `info` and leaves define mode.
int CDF_grd_putinfo(int grd_fd, GRD_file *gf, GRD_info *info);
// Writes `grd` as schema record *grd_num; -1 when it does not fit the file
// or a transfer fails.
int CDF_grd_write(int grd_fd, GRD_file *gf, GRD_report *grd, int *grd_num);

// ---- GRIB files (type 21; grib_grd) ----
int GRIB_grd_getinfo(int grd_fd, GRD_file *gf, GRD_info *info);
int GRIB_grd_read(int grd_fd, GRD_file *gf, GRD_report *grd, int rep_type, int *grdnum);
// Forgets the records found in the file of slot `grd_fd`: the next read
// walks the file afresh from its start, whatever it held before (it is
// rewound).  A file whose size, times or inode changed between reads is
// walked afresh without a rewind too, unless it only grew: then the walk
// goes on from where it ended.
void GRIB_grd_rewind(int grd_fd);
// Forgets the records found in the file of slot `grd_fd` (it is closed).
void GRIB_grd_close(int grd_fd);
// Notes the records found in the file of slot `grd_fd` as they stand,
// before a read that may be thrown away; GRIB_grd_back puts them back as
// they were then (the records that read found dropped), unless the walk
// was begun anew since.  A read done again then finds the records as the
// first one would have, however the file changed under the read thrown
// away.
void GRIB_grd_mark(int grd_fd);
void GRIB_grd_back(int grd_fd);
// Test seam: with `on`, the size and times of a GRIB file are taken as
// unchanged between reads, as when a rewrite keeps the size and falls
// within one tick of the file clock; each read's check of its record then
// finds the change.
void GRIB_grd_stat_blind(bool on);

// ---- WMO GRID code (type 22; grd_code) ----
int GRD_code_getinfo(int grd_fd, GRD_file *gf, GRD_info *info);
int GRD_code_read(int grd_fd, GRD_file *gf, GRD_report *grd, int rep_type, int *grdnum);
// The positions of a GRID code file rewound (GRD_rewind): its first field
// next, as after GRD_code_getinfo.
void GRD_code_rewind(int grd_fd);
// Starts the pairing of consecutive wind fields again (also done by every
// GRIB edition 0 or 1 values read).
void GRD_code_reset_wind(int grd_fd);
