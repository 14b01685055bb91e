// upperair/ua_read: the state of the one open sounding file, shared by the
// file interface and the code of each form, the entry points of the forms
// and the five-digit group codes of the text forms.
#pragma once

#include <cstdio>
#include <iterator>
#include <string>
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

// ---- text layouts ----
// What the writer and the reader of the text forms share: which mandatory
// slots each form holds, the fixed wind heights of forms 1 and 2 and the
// lengths of the fixed lists.

// Mandatory slots in file order (the first `count` entries in use).
struct SlotList {
    int count;
    int slot[16];
};
// Form 1: 1000, 850, 700, 500 mb; form 2 adds 400, 300, 200, 100 mb; forms
// 3 to 5: 1000 to 10 mb (form 3 leaves 925 mb out when it is missing).
inline constexpr SlotList SLOTS_SHORT = {4, {1, 3, 4, 5}};
inline constexpr SlotList SLOTS_LONG = {8, {1, 3, 4, 5, 6, 7, 9, 11}};
inline constexpr SlotList SLOTS_TEXT = {16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
inline const SlotList &text_slots(int type)
{
    return type == 1 ? SLOTS_SHORT : type == 2 ? SLOTS_LONG : SLOTS_TEXT;
}
// First slot of the levels above 10 mb and how many there are (7 to 1 mb).
constexpr int ABOVE_10_FIRST = 17;
constexpr int ABOVE_10_MAX = 5;

// The station field of an empty identifier in forms 1 to 4: the form's
// missing marker (a blank field would make the first group the identifier).
inline const char *empty_id_marker(int type) { return type <= 2 ? "99999" : "X"; }
// Widest station field the reader takes as one token.
constexpr int STATION_FIELD_WIDTH = 39;

// Fixed wind heights (ft) of forms 1 and 2, one wind group each.
inline constexpr int WIND_FT_SHORT[] = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000,
                                        9000, 10000, 12000, 14000, 15000, 16000, 18000};
inline constexpr int WIND_FT_LONG[] = {0, 1000, 2000, 3000, 4000, 5000, 6000,
                                       7000, 8000, 9000, 10000, 12000, 14000, 16000,
                                       20000, 25000, 30000, 35000, 40000, 45000, 50000};
constexpr int WIND_SLOTS_SHORT = static_cast<int>(std::size(WIND_FT_SHORT));
constexpr int WIND_SLOTS_LONG = static_cast<int>(std::size(WIND_FT_LONG));
// Significant-level entries of the fixed lists: forms 1, 2 and 3; form 3
// also holds 28 wind entries.
constexpr int SIG_SLOTS_SHORT = 14;
constexpr int SIG_SLOTS_LONG = 21;
constexpr int LIST_SLOTS_TEXT = 28;
// Entries per line of the significant and wind lists.
constexpr int ENTRIES_PER_LINE = 7;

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

// ---- shared helpers ----
// Truncates toward zero like an int conversion, held inside the int range
// (NaN gives the lower end).
int trunc_int(double x);
// Appends printf-formatted text to `out`.
void appendf(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// The report's identifier, at most 10 characters even when unterminated.
std::string report_id(const UPA_report &report);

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
