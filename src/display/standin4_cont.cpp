// Stand-in for the contour colour-bar request until the contour display
// lands: no colour bar.
#include "display/cont.h"

int CONT_get_bar() { return 0; }
