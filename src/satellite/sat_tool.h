// satellite/sat_tool: the satellite display's settings taken from resources,
// the image domain from navigation blocks (sat_domain.cpp) and the image
// set-up, remapping and zoom of the display (sat_remap.cpp).
#pragma once

#include "zev.h"

struct IMG_report;
struct MC_area;

// Chooses the input type (global flag 14: 50 package image, 51 McIDAS AREA,
// 53/54 GINI, 55 Unisys, 59 GeoTIFF, 60 LRIT) and the file-name convention
// from the resources "input" and "in_file".  Returns 0.
int SAT_in_file();

// The base date of the file sequence becomes *datim, or the date of the
// current file name when datim is NULL.  Returns 0.
int SAT_set_date(Date *datim);

// ---- output file and plot parameters (sat_param.cpp) ----

// Whether and how the processed image is written, from the resource
// "out_file": 0 no package image file ("none", window-dump words "gif..."
// and "png..." name none), 1 "ZEVIMG", 2 compressed "ZEVIMGZ" ("imgz...").
// Sets the file-name convention that names it: the text after "img:" or
// "imgz:", "sat_img" for the bare words, or the item itself.  The last item
// that names an output decides.
int SAT_out_file();

// Applies the satellite display's words of "plot_param": "remap[=N]",
// "tran_sat", "tran_zev", "no_pixave", "zoom=Z", "fill=PAT", "over", "bar",
// "irbar", "pixoff=N", "minlon=L", "maxlon=L", "shift=N", "refresh",
// "cutoff=B:C1[:C2[:C3]]".  A value-taking word without a usable value is
// reported and changes nothing ("cutoff" without numbers switches the
// classes off).  Other words are left to other decoders; a word with a
// value ("name=value") that neither this display, the plot framework nor
// the point-data and station plots take is reported ("SAT_plot_param:
// Unknown plot parameter: %s").  Returns 0, or -1 when a word was unknown.
int SAT_plot_param();
// 1 overlays the image with its black pixels transparent (0 at start).
int SAT_get_over();
// Colour bar: 0 none (at start), 1 bar, 2 bar with temperature ticks.
int SAT_get_bar();
// 1 looks for a newer file every 60 seconds (0 at start).
int SAT_get_refresh();
// Test seam: over, bar and refresh back to 0.
void SAT_param_reset();

// ---- Colour enhancement and colour bar (sat_enhance.cpp) ----
//
// An enhancement is an ordered list of colour entries (at most 256), each
// starting at a break value (the first pixel value drawn with it) and
// optionally dithered between two colours.  It comes from the resource
// "color_fill" (entries, or the name of an enhancement file along
// "file_path"), else from the colour table's fill colours, else from 16
// shades of colours 0 to 15.

// Builds the enhancement and the 256-entry pixel tables for the next frame.
// An enhancement file is read only when it is a regular file of text, at
// most its first 64 KiB.  An enhancement file that cannot be read or is no
// enhancement (a folder, a FIFO, a device, a binary file, no entry that
// names a colour), and a list of entries none of which names a colour, are
// reported and leave the previous enhancement in force; before any, the
// tables are built as without "color_fill".  Returns 0.
int SAT_color_setup();
// 1 when the last SAT_color_setup refused the enhancement that
// "color_fill" gives (see SAT_color_setup), else 0.
int SAT_color_file_failed();
// Decodes one colour entry into entry *ind and advances *ind past the
// entries it made: "c1-c2" a run of shades, "value:colour" or
// "cTEMP:colour" (TEMP in degrees C) a break, "colour%Lcolour2" a dithered
// colour with level character L, or a plain colour.  The separators ':', '-'
// and '%' in `str` are overwritten with string ends.  Entries past the 256th
// are ignored.  Returns 0.
int SAT_decode_colors(char *str, int *ind);
// Replaces every pixel value of an 8-bit image by its colour index (through
// the tables of the last SAT_color_setup, dithers and the "fill" pattern)
// and gives the report a copy of the whole colour table (heap, malloc; the
// previous table is freed).  Other depths keep their pixels.  Returns 0, or
// -1 when memory runs out.
int SAT_color_image(IMG_report *image);
// Draws the enhancement as a bar below the plot, in page units; `flag` 1
// adds temperature ticks every 10 degrees C.  Returns 0, or -1 without
// drawing when there is less than 0.01 of room below the plot.
int SAT_color_bar(int flag);
// Pixel value (0 to 255) of the temperature `temp` (degrees C) for the
// calibration of the last image read (SAT_get_imager_source); 0 for images
// without a known calibration; -9999 for a missing temperature.
int SAT_ir_ind(float temp);
// Temperature in degrees C of the pixel value `val`; -9999.0 where the
// calibration has no temperature (missing value, Unisys values 252 and up).
float SAT_ind_ir(int val);
// Fill pattern (Gfill_style_ind) laid over every coloured image: pixels
// where the pattern is off become black; 0 none (the start value).
// Returns 0.
int SAT_set_fill(int pat);
// ---- image domain from navigation blocks (sat_domain.cpp) ----

// Describes the pixel grid of an AREA image, whose navigation AREA_init has
// installed, as a Domain in one of the package projections, chosen by the
// navigation type ("GOES", "GVAR", "PS", "MOLL", "RECT", "MERC", "LAMB",
// "TANC", "MSAT"); the resource "grid_domain" overrides it.  Also writes
// image->width and height from the directory.  Prints "Image domain: " and
// the domain.  An unknown type leaves the domain missing.  Returns 0; -1
// (with a message) for a block whose scale words cannot give a spacing,
// and then the domain stays missing but for its size.
int AREA_calc_domain(IMG_report *image, MC_area *area);

// The domain of an image under GVAR navigation: the satellite view of the
// installed navigation's sub-satellite point, spacing from the instrument's
// angle per line and pixel and the image's xres, yres.  "grid_domain"
// overrides it.  Returns 0; -1 (with a message) when no navigation gives a
// sub-satellite point.
int GVAR_calc_domain(IMG_report *image);

// ---- image set-up, remapping and zoom (sat_remap.cpp) ----

// Gives a map domain the size of the plot window (the viewport of
// transformation 2 when the graphics are open, else the resource
// "geometry" as WxH, else 640x427) keeping its plane window: dx, dy, nx, ny
// change.  Nothing for proj -9999.  Returns 0; -1 (with a message) when the
// domain has no plane extent (its spacing or size missing).
int SAT_domain_image(Domain *domain);

// Resamples the 8-bit image onto the map domain: every remap step columns
// (20 unless set) a point is located exactly, through the satellite
// navigation or the image's own domain, and the columns between are
// interpolated; pixels are averaged bilinearly unless switched off, with the
// cut-off classes.  Prints "Remapping image..." and "New domain: ".  The new
// image (source 50, domain *domain) replaces *image and the old pixels are
// freed; the domain stays the current projection.  Returns 1 after
// remapping, 0 for proj -9999 (nothing done), -1 (with a message, image
// unchanged) for an unusable domain or image or when memory runs out.
int SAT_remap_image(IMG_report *image, Domain *domain);

// Zooms the image by `zoom` about the earth point (cx, cy) (latitude,
// longitude), or keeps its top-left corner with cx = cy = -9999.  The new
// size is the viewport's, or the zoomed size when that is smaller.  An AREA
// image under its satellite navigation moves the navigation's image grid
// along (AREA_set_res).  Returns 0; -1 (with a message, image unchanged)
// for a zoom that is not above 0, an image without pixels or when memory
// runs out.
int SAT_zoom_image(IMG_report *image, float cx, float cy, float zoom);

// Fills *domain with the plot domain that shows the image one pixel per
// device pixel from the viewport's top-left corner, then adds the pixel
// offset ("pixoff") to every pixel, clamped to 0..255.  Returns 0.
int SAT_image_setup(IMG_report *image, Domain *domain);

// Settings of the remap, zoom and set-up, from the display's plot
// parameters ("remap", "no_pixave", "minlon", "maxlon", "cutoff", "pixoff",
// "zoom").  Each returns 0 unless noted.

// Columns and rows between the exact positions of the remap's lattice
// (refined where interpolation would stray from the exact position by more
// than 1/8 pixel); 0 locates every pixel exactly.  A negative step is
// refused with a message (-1) and the step is kept.
int SAT_set_remap_inc(int inc);
int SAT_get_remap_inc();
// 1 bilinear averaging, 0 nearest of the four neighbours.
int SAT_set_pix_ave(int val);
int SAT_get_pix_ave();
// Longitude limits of remapped data in degrees; -9999 for no limit.
int SAT_set_lon_limits(float min_lon, float max_lon);
int SAT_get_lon_limits(float *min_lon, float *max_lon);
// Cut-off classes from the `num` integers of "cutoff": values[0] is the
// base value, values[1..num-1] the class boundaries.  Fewer than two values
// switch the classes off; more than four are refused (-1, with a message).
int SAT_set_cutoff(int num, const int *values);
// The base value into *base and the five class boundaries into bounds[5];
// returns the number of classes (0: off).
int SAT_get_cutoff(int *base, int *bounds);
// Value added to every pixel by SAT_image_setup.
int SAT_set_pix_off(int val);
int SAT_get_pix_off();
// Zoom factor of the plot parameter "zoom" (1 at start).  A factor that is
// not above 0 is refused with a message (-1) and the factor is kept.
int SAT_set_zoom(float zoom);
float SAT_get_zoom();
// Test seam: every setting back to its start value.
void SAT_remap_reset();

// The base date of the file sequence into *datim.  Returns 0.
int SAT_get_date(Date *datim);

// ---- the display's main loop (sat_plot.cpp) ----

// Shows the file sequence for the requested domain (proj -9999 the image's
// own pixel grid, 1 to 9 remapped onto that map domain, 50 zoomed about
// clat, clon by dx): opens the plot on the first call (aspect 1.5 for the
// default domain, else the domain's), draws one picture per readable file
// (one animation frame each when several files are shown), loops the
// frames, and on the first call holds and closes the plot.  Also the zoom
// and resize function of the plot, called again from the hold loop with a
// new domain.  A single file that cannot be read ends the program with
// status 10.  Returns 0.
int SAT_plot(Domain *domain);
// Draws the current image as one picture: enhancement, remap or zoom,
// output image file, map pass 1, the image, colour bar, map pass 6,
// labels.  Releases the image.  Returns 0, or -1 when the map domain
// cannot be drawn or the image not remapped onto it (nothing drawn; the
// run status records the failure).
int SAT_plot_frame();
// Refresh: when the latest file of the naming convention is newer than
// the newest shown, it replaces the oldest frame (the others move back
// one) or, without frames, the picture in place.  Returns 0.
int SAT_plot_nextfile();
// Event function of the display: read-out, zoom and resize, in that order.
void SAT_callback(int type, char *str, float x, float y);

// Test seam: the reader of one file (NULL: SAT_read_file) and the start
// state of the loop.
using SAT_reader_fn = int (*)(const char *filename, IMG_report *image);
void SAT_set_reader(SAT_reader_fn reader);
void SAT_plot_reset();

