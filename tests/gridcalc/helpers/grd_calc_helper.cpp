// The grid calculator program (bench/grd_calc.cpp) built with the tests, so
// that they run it as users run it: its message levels, its output.
#include "../../../bench/grd_calc.cpp"
