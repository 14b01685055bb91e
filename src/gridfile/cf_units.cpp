// Units of foreign netCDF coordinates through the udunits2 library.  The
// unit database is read once (from the path the library's own environment
// variable names, else its default) and read again when that path changes.
// Without a database the spellings the reader has always known are still
// recognised, after a message saying that others are not.

#include "gridfile/cf_units.h"

#include <udunits2.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zevgrd.h"
#include "core/mess.h"
#include "core/var_tool.h"
#include "gridfile/grd_cdf_util.h"

namespace {

using grd_cdf::same_nocase;

struct SystemFree {
    void operator()(ut_system *s) const { ut_free_system(s); }
};
struct UnitFree {
    void operator()(ut_unit *u) const { ut_free(u); }
};
struct ConverterFree {
    void operator()(cv_converter *c) const { cv_free(c); }
};
using UnitPtr = std::unique_ptr<ut_unit, UnitFree>;

struct State {
    std::unique_ptr<ut_system, SystemFree> system;
    bool tried = false;          // the database named by `path` was read or failed
    std::string path;            // UDUNITS2_XML_PATH when it was read
};
State state;

// The unit system, or null when the database cannot be read (said once
// for each path).
ut_system *units_system()
{
    const char *env = std::getenv("UDUNITS2_XML_PATH");
    const std::string path = env ? env : "";
    if (state.tried && path == state.path) return state.system.get();
    state.system.reset();
    state.tried = true;
    state.path = path;
    ut_set_error_message_handler(ut_ignore);
    state.system.reset(ut_read_xml(nullptr));
    if (!state.system)
        MESS_print(grd_cdf::kError,
                   "CF units: Unable to read the udunits2 unit database%s%s: only the units hPa, mb, millibar(s), "
                   "hectopascal(s), Pa, pascal(s), m, metre(s), km and cm are recognised\n",
                   path.empty() ? "" : " ", path.c_str());
    return state.system.get();
}

std::string trimmed(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// How many `to` make one `units`, when the database converts one into the
// other by a factor alone.
bool factor(const std::string &units, const char *to, double *f)
{
    ut_system *sys = units_system();
    if (!sys || units.empty()) return false;
    UnitPtr from(ut_parse(sys, units.c_str(), UT_ASCII));
    UnitPtr target(ut_parse(sys, to, UT_ASCII));
    if (!from || !target || !ut_are_convertible(from.get(), target.get())) return false;
    std::unique_ptr<cv_converter, ConverterFree> cv(ut_get_converter(from.get(), target.get()));
    if (!cv) return false;
    // An offset (a unit "@" an origin) is no scale of the coordinate.
    const double zero = cv_convert_double(cv.get(), 0.0), one = cv_convert_double(cv.get(), 1.0);
    if (zero != 0.0 || !std::isfinite(one) || one <= 0) return false;
    *f = one;
    return true;
}

// The package's names of units the database reads as others: "C" and
// "F" are the coulomb and the farad there, "mb" a millibarn, "gm" no
// gram and "deg" no degree.  Every other text goes as the grid has it,
// so a file's own unit ("1", "km h-1") reaches the database as written.
constexpr struct { const char *package, *database; } kPackageNames[] = {
    {"C", "degC"}, {"F", "degF"}, {"mb", "hPa"}, {"gm/kg", "g/kg"}, {"deg", "degree"}};

std::string database_spelling(const std::string &text)
{
    const std::string u = trimmed(text);
    for (const auto &n : kPackageNames)
        if (u == n.package) return n.database;
    return u;
}

// The unit names among the factors of a unit text: the words between
// blanks, '.', '*' and '/', each without its power ("kg-1", "kg^-1" and
// "kg**-1" give "kg"); numbers ("1e-3") give none.  The package's "gm"
// is the gram.
std::vector<std::string> unit_words(const std::string &units)
{
    std::vector<std::string> words;
    std::string w;
    auto flush = [&] {
        size_t e = w.size();
        while (e > 0 && (std::isdigit(static_cast<unsigned char>(w[e - 1])) || std::strchr("+-^", w[e - 1]))) --e;
        w.resize(e);
        if (!w.empty() && std::isalpha(static_cast<unsigned char>(w[0]))) words.push_back(w == "gm" ? "g" : w);
        w.clear();
    };
    for (const char c : units) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == '.' || c == '*' || c == '/')
            flush();
        else
            w += c;
    }
    flush();
    return words;
}

bool contains_nocase(const std::string &text, const char *part)
{
    std::string lower;
    for (const char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find(part) != std::string::npos;
}

}  // namespace

bool CF_mass_ratio_units(const std::string &text)
{
    const std::string u = trimmed(text);
    if (u.empty()) return false;
    if (contains_nocase(u, "by mass")) return true;
    // The package's own spellings, known with or without the database.
    for (const char *ratio : {"kg/kg", "g/kg", "gm/kg", "kg kg-1", "g kg-1"})
        if (u == ratio) return true;
    // A plain number whose factors include a mass: the masses cancel.
    // Parsed word by word because the database reduces "kg/kg" to "1" and
    // keeps nothing of what it was a ratio of.
    double f = 0;
    if (!factor(database_spelling(u), "1", &f)) return false;
    for (const std::string &w : unit_words(u))
        if (factor(w, "kg", &f)) return true;
    return false;
}

bool CF_mass_ratio_name(const std::string &standard_name)
{
    const std::string n = trimmed(standard_name);
    return n.find("specific_humidity") != std::string::npos || n.find("humidity_mixing_ratio") != std::string::npos ||
           n.find("mass_mixing_ratio") != std::string::npos || n.compare(0, 17, "mass_fraction_of_") == 0;
}

std::string CF_mass_ratio_as_units(const std::string &units)
{
    const std::string u = trimmed(units);
    double f = 0;
    if (u.empty() || CF_mass_ratio_units(u) || !factor(database_spelling(u), "1", &f)) return units;
    if (f == 1) return "kg/kg";
    char text[40];
    std::snprintf(text, sizeof text, "%g kg/kg", f);
    return text;
}

bool CF_pressure_units(const std::string &text, double *hpa)
{
    const std::string u = trimmed(text);
    // Spellings files write for a millibar or hectopascal, in any case:
    // "mb" is none to the database, and "HPA" none by its case.
    for (const char *mb : {"hPa", "mb", "mbar", "millibar", "millibars", "hectopascal", "hectopascals"})
        if (same_nocase(u.c_str(), mb)) {
            *hpa = 1;
            return true;
        }
    if (u == "Pa" || same_nocase(u.c_str(), "pascal") || same_nocase(u.c_str(), "pascals")) {
        *hpa = 0.01;
        return true;
    }
    return factor(u, "hPa", hpa);
}

bool CF_length_units(const std::string &text, double *metres)
{
    const std::string u = trimmed(text);
    static const struct { const char *name; double metres; } kLengths[] = {
        {"m", 1}, {"meter", 1}, {"meters", 1}, {"metre", 1}, {"metres", 1}, {"km", 1000}, {"cm", 0.01}};
    for (const auto &l : kLengths)
        if (u == l.name) {
            *metres = l.metres;
            return true;
        }
    return factor(u, "m", metres);
}

std::string CF_standard_units(const std::string &standard_name)
{
    // The standard names of the fields whose variable names the reader
    // knows (temperatures, pressures, heights, winds, vertical motion,
    // precipitation and snow, sea surface temperature and waves), with the
    // canonical units of the CF standard name table.  Dimensionless ones
    // (relative_humidity is "1") are left out: files write percent as often
    // as fractions, and a missing unit says which of the two none.
    static const struct { const char *name, *units; } kNames[] = {
        {"air_temperature", "K"},
        {"tropopause_air_temperature", "K"},
        {"sea_surface_temperature", "K"},
        {"air_pressure", "Pa"},
        {"air_pressure_at_mean_sea_level", "Pa"},
        {"air_pressure_at_sea_level", "Pa"},
        {"surface_air_pressure", "Pa"},
        {"tropopause_air_pressure", "Pa"},
        {"geopotential_height", "m"},
        {"geopotential", "m2 s-2"},
        {"surface_altitude", "m"},
        {"tropopause_altitude", "m"},
        {"eastward_wind", "m s-1"},
        {"northward_wind", "m s-1"},
        {"x_wind", "m s-1"},
        {"y_wind", "m s-1"},
        {"upward_air_velocity", "m s-1"},
        {"lagrangian_tendency_of_air_pressure", "Pa s-1"},
        {"precipitation_amount", "kg m-2"},
        {"lwe_thickness_of_precipitation_amount", "m"},
        {"surface_snow_amount", "kg m-2"},
        {"surface_snow_thickness", "m"},
        {"thickness_of_snowfall_amount", "m"},
        {"sea_surface_wave_significant_height", "m"},
        {"sea_surface_wave_mean_period", "s"},
        {"sea_surface_wave_from_direction", "degree"},
    };
    const std::string n = trimmed(standard_name);
    for (const auto &e : kNames)
        if (n == e.name) return e.units;
    return "";
}

std::string CF_level_note(const GRD_report *grd)
{
    if (!grd || grd->ltype != 109) return "";
    char lev[64] = "";
    VAR_make_datalevel(0, grd->ltype, grd->level, lev);
    const std::string info(grd->info, strnlen(grd->info, sizeof grd->info));
    // The level's text, at the label's start or after the time's words
    // ("3 hour acc 2 lev (...)"), before anything else in parentheses.
    const std::string lead = std::string(lev) + " (";
    const size_t at = info.find(lead);
    if (at == std::string::npos || (at > 0 && info[at - 1] != ' ') || info.find('(') < at + lead.size() - 1) return "";
    const size_t from = at + lead.size();
    const size_t end = info.find(')', from);
    return end == std::string::npos ? std::string() : info.substr(from, end - from);
}

bool CF_unit_conversion(const std::string &from, const std::string &to, double *scale, double *offset)
{
    ut_system *sys = units_system();
    const std::string f = database_spelling(from), t = database_spelling(to);
    if (!sys || f.empty() || t.empty()) return false;
    UnitPtr a(ut_parse(sys, f.c_str(), UT_ASCII));
    UnitPtr b(ut_parse(sys, t.c_str(), UT_ASCII));
    if (!a || !b || !ut_are_convertible(a.get(), b.get())) return false;
    std::unique_ptr<cv_converter, ConverterFree> cv(ut_get_converter(a.get(), b.get()));
    if (!cv) return false;
    // A conversion between units of a scale and an origin is linear: its
    // value at 0 and its slope are the whole of it.  Any other (the
    // database's logarithmic units) is refused.
    const double zero = cv_convert_double(cv.get(), 0.0), slope = cv_convert_double(cv.get(), 1.0) - zero;
    if (!std::isfinite(zero) || !std::isfinite(slope) || slope == 0) return false;
    const double ten = cv_convert_double(cv.get(), 10.0);
    if (!(std::fabs(ten - (zero + 10 * slope)) <= 1e-9 * (std::fabs(ten) + std::fabs(zero) + 1))) return false;
    *scale = slope;
    *offset = zero;
    return true;
}

int CF_level_pressure(const GRD_report *grd, double *mb, std::string *level_text)
{
    if (!grd) return 0;
    char lev[64] = "";
    VAR_make_datalevel(0, grd->ltype, grd->level, lev);
    if (level_text) *level_text = lev;
    if (grd->ltype != 109) return VAR_level_pressure(grd->ltype, grd->level, mb);
    const std::string note = CF_level_note(grd);
    if (note.empty()) return 0;
    if (level_text) *level_text += " (" + note + ")";
    if (note == "no pressure") return -1;
    char *end = nullptr;
    const double value = std::strtod(note.c_str(), &end);
    if (end == note.c_str()) return 0;
    double hpa = 0;
    if (!CF_pressure_units(end, &hpa)) return 0;
    const double p = value * hpa;
    if (!(p > 0) || !std::isfinite(p)) return -1;
    if (mb) *mb = p;
    return 1;
}
