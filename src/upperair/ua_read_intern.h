// upperair/ua_read: the state of the one open sounding file, shared by the
// file interface and the code of each form, the entry points of the forms
// and the five-digit group codes of the text forms.
#pragma once

#include <cstdio>
#include "zev.h"

namespace ua_read_intern {

// Size of the group buffer (a group is at most five characters).
constexpr int GROUP_LEN = 10;

struct State {
    FILE *stream = nullptr;    // text and binary forms
    int type = 0;              // UPA_file_type of the open file; 0 nothing open
    int access = 0;            // 0 read, 1 write
    int cdf_fd = -1;           // netCDF file id of an open netCDF form
    int station = 0;           // text reader: station whose start the position follows
    long station_pos = -1;     // text reader: offset of the station last read; -1 none
    int num_stations = 0;      // netCDF: stations of the open file
    int old_version = 0;       // netCDF: 1 for an old file with west-positive longitudes
    char group[GROUP_LEN] = {};  // the last encoded group
};

// The one sounding-file state of the process.
State &state();
// Test seam: closes a still-open stream without writing to it and forgets
// the file.
void reset();

inline bool is_text(int type) { return type >= 1 && type <= 5; }
inline bool is_cdf(int type) { return type == 11 || type == 12; }

// Discards everything up to and including the next line end.  0, or EOF
// when the file ended first.
int pass_line(FILE *file);

// ---- the forms ----
// Each form's own station code, reached from UPA_getinfo, UPA_putinfo,
// UPA_read and UPA_write once the file interface has checked the open file,
// its form and its access mode.

// Text forms 1 to 5: read station *statnum, or append one station.
int text_read(UPA_report *report, int rep_type, int *statnum);
int text_write(UPA_report *report, int rep_type, int *statnum);
// netCDF forms 11 and 12: header read (the file interface returns 1 after
// it) and header write, read station *statnum, write record *statnum.
int cdf_getinfo(int cvt_fd, UPA_info *info);
int cdf_putinfo(int cvt_fd, UPA_info *info);
int cdf_read(UPA_report *report, int rep_type, int *statnum);
int cdf_write(int cvt_fd, UPA_report *report, int rep_type, int *statnum);
// Binary form 41 and tagged form 51: append one station.
int bin_write(UPA_report *report, int rep_type, int *statnum);
int tag_write(UPA_report *report, int rep_type, int *statnum);

// ---- group codes ----
// Decoders: 0 when the group gave its values, -1 when it was missing (the
// outputs then -9999.0, except the pressure of a PPhhh group without height
// digits).  Encoders leave the group in state().group: 0 when a group was
// written, -1 when the missing marker of the current form was ("X" for forms
// 3 to 5, "99999" for the others).

// PPhhh: pressure and height (the 88PPP and 77PPP groups with the two
// outputs exchanged).
int decd_ph(const char *str, float *pres, float *hght);
// TTTdd: temperature and dew point.
int decd_td(const char *str, float *temp, float *dewpt);
// dddff: wind direction and speed; "999.." is a missing wind with result 0.
int decd_wd(const char *str, float *dir, float *spd);
int encd_ph(float pres, float hght);
int encd_td(float temp, float dewpt);
int encd_wd(float dir, float spd);

}  // namespace ua_read_intern
