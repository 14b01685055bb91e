// gridfile/grd_read: grid records, the table of 15 open grid-file slots and
// the one interface that reads and writes every grid-file type.
//
// A slot number (0 to 14) is the handle of every file operation.  Each slot
// keeps its own positions of its current record, so that several files may
// be read in turn.  Results are 0 for success and -1 for failure unless
// said otherwise.
#pragma once

#include "zev.h"

struct GRD_report;
struct GRD_info;
struct GRD_file;

// Number of open grid-file slots.
constexpr int GRD_MAX_FILES = 15;

// ---- Records ----

// Drops the value array without releasing it, empties datim and info, sets
// source, model and type 0 and time, ltype, level and var -9999; version,
// units, date and domain are left alone.  Returns 0.
int GRD_init(GRD_report *grid);
// Allocates nx*ny floats (not set) for the size in grid->domain; an array
// held before is not released.  1, or 0 with grid->grid NULL and a message
// when nx or ny is below 1, the count does not fit an int, or memory runs
// out.
int GRD_alloc(GRD_report *grid);
// Releases the value array, sets source 0 and resets the domain.  Returns 0.
int GRD_free(GRD_report *grid);
// grid_type 0, the date copied, max_x and max_y from the domain's nx and ny;
// datim untouched.  Returns 0.
int GRD_set_info(GRD_info *info, const Date *date, const Domain *domain);

// ---- Files ----

// The GRD_file_type detected from the first 200 bytes of the file; -1 when
// it cannot be opened or nothing matches.  Standard-stream names give -1
// without reading: detection never consumes standard input.
int GRD_chktype(const char *filename);
// Opens `filename` in the first free slot and returns the slot number, or
// -1 (silently).  f_access 0 reads, 1 creates or overwrites, 2 appends
// (stream types 1 to 3 only: a regular file takes each record under the
// writers' locks, once it is known to take it, and is refused with a
// message otherwise; see grd_append.h).  A regular file created or
// overwritten is written as a new file in its folder, which takes the
// name at GRD_close only when every byte reached it (grd_replace.h): until
// then others read the old file, and the slot its own new content; a file
// the user may not write, or one no new content can be made for, is
// refused with a message.  *f_type 0 asks for detection when reading;
// the type used is stored back.  The empty name, "-", "std" and "stdn" are
// standard input or output, read and written as type 2 unless the type is
// 2, 3 or 21.  A netCDF file is created only over a new name or a regular
// file: the library removes what it fails to create.  A regular file
// opened for reading is opened once: its type, header and leftovers are
// read from that open file, and every later read (GRD_getinfo, GRD_read,
// GRD_rewind, GRD_get_header) locks that file while it reads, not between
// reads, so that a slot held open keeps no write in place out.  A file
// being written in place is waited for (a bounded time) and then refused
// with a message; a file that an interrupted write in place left is named
// with its copy (grd_kept.h).  A file that changed since the slot's last
// read (written in place) is read from its start again, as a new open
// would: no content cached of the old file is returned as the new one's.
int GRD_open(const char *filename, int f_access, int *f_type);
// The name the slot's messages give its file, in place of the one it was
// opened with (a file written under a name of its own and then renamed).
// 0, or -1 for a free slot.
int GRD_name_slot(int grd_fd, const char *name);
// The function called with the slot number when the slot is closed
// (GRD_close, also through GRD_reset), after its file was closed and the
// slot freed: whoever opened a file for the slot learns that the slot and
// what it held are gone.  One function a slot, dropped with it.  0, or -1
// for a free slot.
using GRD_close_hook = void (*)(int grd_fd);
int GRD_on_close(int grd_fd, GRD_close_hook hook);
// Attaches a GRIB index file to a GRIB slot when index files are allowed;
// 0 when attached, else -1.
int GRD_hdr_open(int grd_fd, const char *filename);
// Fills `info` from the file and prepares the slot for reading.
int GRD_getinfo(int grd_fd, GRD_info *info);
// Reads record *grdnum (from 0) into `grd`: rep_type 0 the header and the
// values, 1 and 2 the header only.  After a read with values *grdnum holds
// the number of the record read and grd->grid an array of nx*ny floats.
// -1 at the end of the file or on a record that cannot be read.
//
// The empty report: every result but 0, of every file type and for every
// rep_type, leaves `grd` as GRD_free does: an array held before is
// released, grid NULL, source 0 (no field loaded), the domain reset.  The
// other header fields may hold what the refused record said and mean
// nothing.  A reader may return early on any failure: this layer empties
// the report for it.
int GRD_read(int grd_fd, GRD_report *grd, int rep_type, int *grdnum);
// Writes the file header of a new file ("VEDOZAV" for types 2 and 3,
// nothing for 1, 21 and 22); -1 for a bad slot or a read-only type.  On a
// slot appending to a regular file the header goes with the next record.
int GRD_putinfo(int grd_fd, GRD_info *info);
// Appends `grd` as one record; -1 without a report or values, for a bad
// slot, a type that cannot be written or a write error, and (after a
// message) for a record an appended file refuses (grd_append.h).
int GRD_write(int grd_fd, GRD_report *grd, int rep_type, int *grd_num);
// Back to the first record; streams on standard input or output are left
// as they are.
int GRD_rewind(int grd_fd);
// Closes the file and frees the slot; 0 also for a free slot, -1 for a slot
// number outside 0 to 14 or a file that did not close cleanly (a write
// that had not reached the file; the slot is freed all the same).  A file
// created or overwritten then takes its name, flushed to the disk with
// its folder; when it did not close cleanly or cannot be named, the name
// keeps what it held, with a message.
int GRD_close(int grd_fd);

// ---- Options ----

// Whether GRIB index files may be attached (0: never, "nohdr").  Returns 0.
int GRD_use_hdr_file(int val);
// The printf format of one value in written text records: one floating
// conversion (flags, width, precision, e E f g G) and any "%%", at most 14
// characters.  The empty text restores "%14.8e".  Another text is refused
// with a message and the old format kept.  Returns 0.
int GRD_set_format(const char *str);

// ---- Positions (for the GRIB decoder) ----

// The slot's record, NULL for a free slot or a number outside 0 to 14.
GRD_file *GRD_get_gfile(int ind);
// Stream offset of the start of the slot's current record.
long GRD_get_pos(int grd_fd);
// GRIB slots: seeks the stream to `offset`, which becomes the start of the
// next record, numbered `grdnum`; other types are left alone.  1, or -1 for
// a free slot.
int GRD_setpos(int grd_fd, long offset, int grdnum);
// Reads the 160 bytes at the current record's start into `header` (bytes
// past the end of the file are zero) and seeks back.  0, or -1 for a slot
// without a stream or one that cannot seek (standard input is not read).
int GRD_get_header(int grd_fd, char *header);

// ---- Test seams ----

// Closes every slot and restores the start state (no format, index files
// allowed, positions 0 and -1).
void GRD_reset();
// The value format set by GRD_set_format ("" when none) and the index-file
// switch.
const char *GRD_get_format();
int GRD_get_use_hdr_file();
// How many times a slot of package records kept its place through a
// change of its file, which only grew (grd_read.cpp, kept_place).
long GRD_places_kept();
