// Stand-in for the vector plot until it lands: no reference vector is drawn.
#include "display/vect_plt.h"

int VECT_get_vect() { return 0; }
