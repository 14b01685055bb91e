// gridfile/grd_slots: what the slot table (grd_read.cpp) shares with the
// files beside it that keep a slot's place through growth (grd_place) and
// read a held netCDF file (grd_held).  Internal to the grid-file module.
#pragma once

#include "zevgrd.h"

namespace grd_slots {

// The line that begins a file of the package's records (types 2 and 3).
constexpr char kFileLine[] = "VEDOZAV";

// The GRD_file_type of the open regular file `fd`, detected from its first
// octets as GRD_open detects it; -1 for none.  Reads through pread.
int detect_fd(int fd);

// The kind of a file type: which reader reads it and how it begins (text
// and binary records are one kind).
inline int kind(int type) { return type == GRD_BINARY ? GRD_TEXT : type; }

}  // namespace grd_slots
