// satellite/dither: ordered dithers of dithered enhancement entries.
#pragma once

// 1 when cell (x, y) is on at `level` of the ordered dither `pat`: 3 (3 x 3
// cells, levels 0 to 9) or 5 (5 x 5 cells, levels 0 to 25); the level is
// limited to the pattern's range and x, y repeat with the cell size.  Level
// k turns on exactly k cells of a cell block.  Any other `pat` gives 0.
int DITHER_val(int pat, int level, int x, int y);
