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
