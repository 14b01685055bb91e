// display/vect_plt: module interface (filled in as the module lands).
#pragma once

// stand-in declarations (owner module not built yet)
// 1 while the reference-vector legend of wind plots is on, else 0.
int VECT_get_vect();
// end stand-in declarations
