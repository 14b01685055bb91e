// The foreign (CF-style) netCDF grid reader, reached through the netCDF
// grid file type once a file is found not to hold the package schema.
#pragma once

#include "zevgrd.h"

// Dimension and variable tables, first date and product code of an open
// foreign file with `nvars` variables; 0, or -1 after a message.
int CDF_foreign_getinfo(GRD_file *gf, GRD_info *info, int nvars);

// Reads the next (or the `*grdnum`-th) field of an open foreign file.
int CDF_foreign_read(int grd_fd, GRD_file *gf, GRD_report *grd, int rep_type, int *grdnum);
