// upperair: stand-ins for the station code of the netCDF sounding forms
// until they are built.  Reads and writes fail, the header read fills
// nothing.
#include "zevupa.h"
#include "upperair/ua_read_intern.h"

namespace ua_read_intern {

int cdf_getinfo(int, UPA_info *) { return 0; }
int cdf_putinfo(int, UPA_info *) { return -1; }
int cdf_read(UPA_report *, int, int *) { return -1; }
int cdf_write(int, UPA_report *, int, int *) { return -1; }

}  // namespace ua_read_intern
