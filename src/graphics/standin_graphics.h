// Test hook of the PostScript stand-in (owner module not built yet).
#pragma once

// What gps_get_colorPS reports (0 at start: grey PostScript).
void STANDIN_set_colorPS(int val);
