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

// The canonical unit of a CF standard name of a field the reader maps
// ("K" for air_temperature, "m s-1" for eastward_wind ...), in the CF
// spelling; "" for a name the table does not hold.  A variable whose
// "units" attribute is gone (as after arithmetic in xarray) is in that
// unit when its standard name is kept.
std::string CF_standard_units(const std::string &standard_name);

// The conversion of values from unit text `from` to unit text `to`
// through the database, for units the package's conversion table does not
// pair: true with v * *scale + *offset the value in `to`; false when either
// text is no unit the database knows or the two measure different things.
// The texts are a grid's units: the package's names that the database
// reads as other units ("C", "F", "mb", "gm/kg", "deg") are taken as the
// package means them, every other text as written ("1" and "%" are
// dimensionless, "km h-1" a speed).
bool CF_unit_conversion(const std::string &from, const std::string &to, double *scale, double *offset);

// True when unit text `units` names a ratio of two masses (a specific
// humidity or a mixing ratio, never a relative humidity): a plain number
// to the database whose factors include a mass ("kg/kg", "kg kg-1",
// "g kg**-1", "gm/kg", "mg/kg"), or a text that says "by mass" ("ppm by
// mass").  "1", "%", "percent", "ppm" and "mol/mol" name none.  Without
// the database only the package's own spellings (kg/kg, g/kg, gm/kg and
// the same with "kg-1") are recognised.
bool CF_mass_ratio_units(const std::string &units);

// True when CF standard name `standard_name` names a ratio of two masses:
// specific_humidity, surface_specific_humidity, humidity_mixing_ratio,
// and the names "mass_fraction_of_..." and "..._mass_mixing_ratio".
bool CF_mass_ratio_name(const std::string &standard_name);

// The unit text of a field whose standard name names a mass ratio
// (CF_mass_ratio_name) and whose unit `units` is a plain number naming no
// mass ("1", "%", "ppm"): "kg/kg" for "1", else the factor to kg/kg before
// it ("0.01 kg/kg" for "%"), so that the unit says what the field is.
// Any other text is given back as it is: a unit that names a mass, one
// that is no plain number, and "" (a field of no known unit stays one).
std::string CF_mass_ratio_as_units(const std::string &units);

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
