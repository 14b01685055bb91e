// upperair/ua_read: the one interface to every sounding file form.  It
// recognises the form of an existing file, opens and closes it, reads and
// writes its header, rewinds to the first station and hands each station
// read or write to the form's own code.  One sounding file is open at a time;
// every operation acts on it.  Failures are -1; nothing is printed here (the
// sounding tools print for their callers).
//
// Reading: UPA_open(name, 0, &type) with type 0, UPA_getinfo, UPA_read of
// station 0, 1, 2 ... until it returns -1, UPA_close.  Writing:
// UPA_open(name, 1, &type) with the wanted type, UPA_putinfo, UPA_write once
// per station, UPA_close.
#pragma once

#include "zev.h"

// Sounding file forms: the value of *f_type and of the current type.
enum UPA_file_type : int {
    UPA_DETECT = 0,        // detect from the content (reading only)
    UPA_OLD_SHORT = 1,     // older fixed-slot text, 1000 to 500 mb
    UPA_OLD_LONG = 2,      // older fixed-slot text, 1000 to 100 mb
    UPA_TEXT = 3,          // "ZEVUPA" text, fixed-length lists
    UPA_TEXT_PLUS = 4,     // "ZEVUPA+" text, open-ended lists
    UPA_TEXT_X = 5,        // "ZEVUPAx" text, WMO number and position in the station field
    UPA_CDF_STATION = 11,  // netCDF, dimension "station" (knots, feet)
    UPA_CDF_REPORT = 12,   // netCDF, dimension "report" (m/s, metres)
    UPA_BINARY = 41,       // binary 850/700/500 mb records (write only)
    UPA_TAGGED = 51        // tagged text, root element zevupa (write only)
};

// What UPA_read returns (rep_type).  1 to 16 select the one mandatory level
// of that slot (1000 to 10 mb) into man[0]; 17 to 21 and 24 to 29 return no
// level.  The writers write the whole report whatever the code.
enum UPA_report_type : int {
    UPA_REP_SFC = 0,      // the surface level only, in man[0]
    UPA_REP_TROP = 22,    // the tropopause, in man[0]
    UPA_REP_MAXW = 23,    // the level of maximum wind, in man[0]
    UPA_REP_ALL = 30,     // the whole report
    UPA_REP_ID = 31,      // the station identifier (netCDF: and WMO number; type 5: and position)
    UPA_REP_HEADER = 32   // the station header
};

// Detects the form of the existing file `filename`: its UPA_file_type, or
// -1 when it cannot be opened or is not recognised.
int UPA_chktype(const char *filename);
// Opens `filename` for reading (f_access 0) or writing (1) in the form
// *f_type; *f_type 0 with reading detects the form first and stores it
// (-1 when detection fails).  A file still open is closed first, even when
// the new one then cannot be opened.  Returns
// the handle to pass back: the stream's descriptor for text and binary
// forms, the netCDF file id for netCDF forms; -1 on failure (nothing
// opened; *f_type 0 with writing touches no file).
int UPA_open(const char *filename, int f_access, int *f_type);
// Closes the open file; a tagged file opened for writing is ended with
// "</zevupa>\n" first.  netCDF forms close file `cvt_fd`.  0, or -1 when
// nothing is open.
int UPA_close(int cvt_fd);
// Reads the file header into `info`.  Text forms: the date label line,
// without its line end, into datim (at most 39 characters) and decoded into
// date; 0 (-1 when the file has no label line).  netCDF forms: 1 after the
// header read.  Binary and tagged forms: nothing; 1.  -1 when closed.
int UPA_getinfo(int cvt_fd, UPA_info *info);
// Writes the header of a new file from `info`.  0, or -1 for a form without
// a header rule, a file not open for writing or a failed write.
int UPA_putinfo(int cvt_fd, UPA_info *info);
// Back to the first station.  0, or -1 for binary and tagged forms and when
// closed.
int UPA_rewind(int cvt_fd);
// Reads station number *statnum (from 0; the caller advances it) with the
// selection rep_type (UPA_report_type).  0, or -1 at the end of the file,
// for write-only forms and when closed.
int UPA_read(int cvt_fd, UPA_report *report, int rep_type, int *statnum);
// Appends one station in the open file's form.  0, or -1 on failure; a
// text form refuses, with a message and nothing written, a station whose
// identifier would not read back as itself (white space; ':' in form 5;
// '$' first in form 4; the form's missing marker).
int UPA_write(int cvt_fd, UPA_report *report, int rep_type, int *statnum);
