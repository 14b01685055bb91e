// maps/cty_plt: the station plot: the stations of the station file that
// the plotting priority and the "identifier" list select, drawn as labelled
// points of the point-data plotter, and the points the list itself gives.
#pragma once

// Applies the station-plot words of "plot_param" in list order: "mark..."
// (marker of the points, the word after its fifth character), "wmo..."
// (labels are WMO numbers), "num..." (station numbers), "id..." (call
// signs), "nzero..." (leave out stations numbered 0; "nzero=0" turns it
// off).  Words are prefixes, compared without case.  The settings are kept
// for later plots.  0.
int CTY_plot_param();

// Plots the stations of the station file ("city_file", else "sao.cty"):
// every station of priority up to DOM_get_prior() that the "identifier"
// list accepts, at its position under the current projection, labelled by
// the text its list item gives ("DEN:39.8:-104.9:Denver_Intl": position
// and label, '_' for blanks), else by its call sign, WMO number or station
// number.  With "color_fill" the points are coloured by priority.  List
// items whose position matched no station are plotted after the file.
// Nothing at all without a station file.  0.
int CTY_plot();

// Test seam: the plot settings (marker, label, "nzero", colouring) back to
// their start.
void CTY_plot_reset();
