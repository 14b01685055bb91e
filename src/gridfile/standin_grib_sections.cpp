// Stand-in for the GRIB edition 2 data representation, bitmap and data
// sections until they land: they are passed over without decoding, so that
// header reads and field walks go on past them.
#include <cstdio>

#include "gridfile/grib_intern.h"

int GRIB_DRS(int grd_fd, GRD_report *) { return GRIB_skip_section(grd_fd); }
int GRIB_BMS(int grd_fd)
{
    GRIB_skip_section(grd_fd);
    return 0;
}
int GRIB_DS(int grd_fd, GRD_report *) { return GRIB_skip_section(grd_fd); }
