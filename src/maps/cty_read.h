// maps/cty_read: station files ("sao.cty", "upa.cty") and the look-up of
// one station by reading a station file through.
//
// A station file holds one station per line, ten blank-separated fields:
// name, state, region, call sign, flags ('*' guidance, priority digit, '*'
// upper air), latitude, longitude, elevation (m), WMO number, station
// number.  One station file is open at a time; the descriptor arguments
// are taken for form and every call works on that one file.
#pragma once

#include "zevcty.h"

// Opens `filename` through FILE_open for reading (`f_access` 0) or writing
// (1) and records `f_type`; a station file still open is closed first.
// The file's descriptor number, or -1 (bad access value, cannot open).
int CTY_open(const char *filename, int f_access, int f_type);
// Rewinds the open file and sets info->dtype to the recorded type.
// 0, or -1 when no file is open.
int CTY_getinfo(int city_fd, CTY_info *info);
// Rewinds the open file.  0, or -1 when no file is open.
int CTY_rewind(int city_fd);
// Closes the open file.  0, or -1 when none was open.
int CTY_close(int city_fd);
// Reads the next station into *city.  The number of fields converted (10
// for a complete line, 9 when the station number is left out; callers take
// any result above 0 as a station), or -1 at the end of the file or when no
// file is open.  Fields a short record leaves unread are reset: texts
// empty, position, elevation, WMO number and priority -9999, `num` 0.  An
// elevation beyond 9000 m either way, a latitude outside -90..90 and a
// longitude outside -360..360 (or any that is no number) are missing.  A record whose flags token is longer
// than four characters is reported and skipped with the rest of its line.
int CTY_read(int city_fd, CTY_data *city);

// Empty name and id; wmo, lat, lon and el -9999.  0.
int CTY_data_init(CTY_data *data);
// The priority limit of the resource "stat_prior", 10 when it is not set.
int CTY_get_prior();
// Opens the station file named by the resource "city_file", else
// `city_file` when given, else "sao.cty", along "file_path".  The name
// "none" (any case) means no station file: -1 without a message.  A file
// that cannot be opened is reported.  Sets *num_stats (when given) to the
// file size / 59, at most 4000.  The descriptor, or -1.
int CTY_open_file(const char *city_file, int *num_stats);
// Reads the station file (as CTY_open_file) from the start for the station
// whose call sign, name or WMO text ("%05d") equals `id` without case, and
// closes it.  1 with the station in *data, else 0.
int CTY_get(const char *city_file, const char *id, CTY_data *data);
// CTY_get, then the station's position into *lat, *lon (left alone when
// not found).  1 found, 0 not.
int CTY_get_loc(const char *city_file, const char *id, float *lat, float *lon);

// Test seam: closes the open station file and resets the recorded type.
void CTY_reset_reader();
