// Stand-in for the GRIB section decoders still to come: the edition 0 and 1
// sections and the edition 2 data representation, bitmap and data sections
// are passed over without decoding, so that header reads and field walks
// go on past them.
#include <cstdio>

#include "gridfile/grib_intern.h"

namespace {

FILE *stream(int grd_fd)
{
    GRD_file *gf = GRD_get_gfile(grd_fd);
    return gf ? gf->file : nullptr;
}

}  // namespace

int GRIB_PDB(int grd_fd, GRD_report *, int)
{
    // The product definition is read through, not decoded.
    FILE *f = stream(grd_fd);
    unsigned char len[3];
    if (!f || std::fread(len, 1, 3, f) != 3) return -1;
    const long size = GRIB_be24(len);
    if (size < 3) return -1;
    for (long left = size - 3; left > 0; --left)
        if (std::getc(f) == EOF) return -1;
    return 1;
}
int GRIB_GDB(int, GRD_report *) { return 1; }
int GRIB_BMB(int, GRD_report *) { return 1; }
int GRIB_BDB(int, GRD_report *) { return 1; }

int GRIB_DRS(int grd_fd, GRD_report *) { return GRIB_skip_section(grd_fd); }
int GRIB_BMS(int grd_fd)
{
    GRIB_skip_section(grd_fd);
    return 0;
}
int GRIB_DS(int grd_fd, GRD_report *) { return GRIB_skip_section(grd_fd); }

int GRIB_set_domain(int, Domain *) { return 1; }
