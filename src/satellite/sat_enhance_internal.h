// satellite/sat_enhance: what the enhancement shares with its tests.
#pragma once

namespace sat_enhance {
// The calibrations of SAT_ir_ind and SAT_ind_ir for an explicit image
// source (51 AREA, 53 GINI, 55 Unisys).
int ir_ind(int source, float temp);
float ind_ir(int source, int val);
// Start state: no enhancement built, no dither kind chosen, no fill.
void reset();
}  // namespace sat_enhance
