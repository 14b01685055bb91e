// upperair: stand-ins for the station code of each sounding file form until
// that form is built.  Reads and writes fail, the netCDF header read fills
// nothing.
#include "zevupa.h"
#include "upperair/ua_read_intern.h"

namespace ua_read_intern {

int text_read(UPA_report *, int, int *) { return -1; }
int text_write(UPA_report *, int, int *) { return -1; }
int cdf_getinfo(int, UPA_info *) { return 0; }
int cdf_putinfo(int, UPA_info *) { return -1; }
int cdf_read(UPA_report *, int, int *) { return -1; }
int cdf_write(int, UPA_report *, int, int *) { return -1; }
int bin_write(UPA_report *, int, int *) { return -1; }
int tag_write(UPA_report *, int, int *) { return -1; }

}  // namespace ua_read_intern
