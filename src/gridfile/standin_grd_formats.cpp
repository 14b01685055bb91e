// Stand-in for the GRIB and GRID code readers of the grid-file
// layer until those modules land: every operation fails.
#include "gridfile/grd_format.h"

int GRIB_grd_getinfo(int, GRD_file *, GRD_info *) { return -1; }
int GRIB_grd_read(int, GRD_file *, GRD_report *, int, int *) { return -1; }
int GRD_code_getinfo(int, GRD_file *, GRD_info *) { return -1; }
int GRD_code_read(int, GRD_file *, GRD_report *, int, int *) { return -1; }
