// maps/wx_symb: weather symbols drawn from the stroke definitions of a
// symbol file, and sky cover drawn as the station circle.
//
// The symbol file (default "wx.smb", found along "file_path") is a sequence
// of entries: a name of at most 14 characters, strokes, and '$'.  A stroke
// is 1 to 20 points "x,y" in units of the symbol size (the symbol normally
// fills the unit square from its reference corner) and a stroke word; a
// word beginning with 'F' fills the stroke, any other draws it as a line.
// A request matches the first entry whose whole name begins it, without
// regard to case, so a longer name must come before its prefixes.  Only
// the first 100 entries are looked at.
#pragma once

// Opens the symbol file `file` (NULL: "wx.smb") along "file_path", closing
// the open one.  0 opened; -1 when `file` names the file already open (it
// stays open and usable) or when it cannot be opened (warning, no file
// open afterwards).
int WX_symb_file(const char *file);
// Draws the symbol of the first entry matching `str` with size `sz` at
// (x, y), shifted like text by the current text alignment.  Opens the
// default file when none is open.  1 drawn; 0 for no file, an empty
// request or one beginning with a blank, or no matching entry.
int WX_symb(float x, float y, const char *str, float sz);
// Draws the sky cover symbol `cover` of radius `rad` centred on
// (x_center, y_center): '0' 'C' 'b' 'o' 's' 'x' the circle, '1' 'F' one
// stroke, '2' 'S' to '7' growing filled parts, '8' 'O' the filled disc,
// '9' 'X' the crossed circle, any other the circle with an M.  0.
int WX_cloud(float x_center, float y_center, float rad, char cover);

// Test seam: closes the symbol file and forgets its index.
void WX_reset_state();
