// Units of the coordinates of foreign (CF) netCDF files, recognised as the
// CF conventions define them: through the udunits2 library and its unit
// database, so that every unit that converts to a pascal is a pressure and
// every unit that converts to a metre a length, with prefixes, powers and
// the spellings that library takes.
#pragma once

#include <string>

// A pressure unit: true with the number of hPa (mb) in one such unit.
// "mb" is the millibar files mean by it (the database takes it for a
// millibarn); blanks around the text are no part of the unit.
bool CF_pressure_units(const std::string &units, double *hpa);

// A length unit: true with the number of metres in one such unit.
bool CF_length_units(const std::string &units, double *metres);

// The conversion udunits2 makes from unit text `from` to `to`: a value v
// of the one is v * *scale + *offset of the other.  False when either text
// is none the database parses (bytes that are no UTF-8 among them) or the
// two do not convert into each other (a length into a speed).
bool CF_unit_conversion(const std::string &from, const std::string &to, double *scale, double *offset);

// The canonical unit of a CF standard name of a field the reader maps
// ("K" for air_temperature, "m s-1" for eastward_wind ...), in the CF
// spelling; "" for a name the table does not hold.  A variable whose
// "units" attribute is gone (as after arithmetic in xarray) is in that
// unit when its standard name is kept.
std::string CF_standard_units(const std::string &standard_name);

struct GRD_report;

// The pressure of a record's level in mb: an isobaric level's
// (VAR_level_pressure), or the pressure a model level's label gives beside
// its number, as the netCDF reader writes a pressure that no level code
// holds ("3 lev (0.5 Pa)", "1 lev (0.5 atm)").  1 with *mb; -1 for a level
// given as a pressure that holds none (a missing or non-positive one:
// "2 lev (no pressure)", "1 lev (-100 Pa)"); 0 for a level that is no
// pressure (*mb untouched).  `level_text`, when given, gets the level's
// text with the label's value.
int CF_level_pressure(const GRD_report *grd, double *mb, std::string *level_text = nullptr);

// The value a model level's label gives beside its number ("0.5 Pa" of
// "3 lev (0.5 Pa) Temperature (K)"); "" when it gives none.
std::string CF_level_note(const GRD_report *grd);
