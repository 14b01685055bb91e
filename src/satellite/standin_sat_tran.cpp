// Stand-in for the GVAR instrument angles until the GVAR navigation lands:
// the nominal imager values, 28 microradians per line and 16 per pixel.
#include "satellite/sat_tran.h"

double elev_delta() { return 28.0e-6; }
double scan_delta() { return 16.0e-6; }
