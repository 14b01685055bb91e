// Levels of the vertical axes of foreign netCDF files.

#include "gridfile/cf_levels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "zev.h"
#include "core/var_tool.h"
#include "gridfile/cdf.h"
#include "gridfile/cf_units.h"
#include "gridfile/grd_cdf_util.h"

namespace grd_cdf {
namespace {

// A level value for a message or label: as few digits as tell it.
std::string level_value(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

// Model levels (hybrid, sigma and the like) by their coordinate's
// standard name or formula.
bool model_levels(int fd, int id)
{
    const std::string sn = get_text_att(fd, id, "standard_name");
    if (!get_text_att(fd, id, "formula_terms").empty() || sn == "hybrid_sigma_pressure" ||
        sn == "model_level_number")
        return true;
    return sn.rfind("atmosphere_", 0) == 0 && sn.size() > 11 && sn.compare(sn.size() - 11, 11, "_coordinate") == 0 &&
           sn != "atmosphere_ln_pressure_coordinate";
}

// The file's model level numbers along dimension `dim`: a variable of
// standard name "model_level_number" on that one dimension.
int level_number_var(int fd, int dim)
{
    int nvars = 0;
    if (nc().ncinquire(fd, nullptr, &nvars, nullptr, nullptr) == -1) return -1;
    for (int id = 0; id < nvars; ++id) {
        int nd = 0;
        int dims[NC_MAX_VAR_DIMS];
        if (nc().ncvarinq(fd, id, nullptr, nullptr, &nd, dims, nullptr) != -1 && nd == 1 && dims[0] == dim &&
            get_text_att(fd, id, "standard_name") == "model_level_number")
            return id;
    }
    return -1;
}

// True when the values are all given and no two different ones fall on
// one whole number when truncated.
bool apart_when_truncated(const std::vector<double> &v)
{
    for (size_t i = 0; i < v.size(); ++i) {
        if (!(std::fabs(v[i]) < 2e9)) return false;
        for (size_t k = 0; k < i; ++k)
            if (v[k] != v[i] && std::trunc(v[k]) == std::trunc(v[i])) return false;
    }
    return true;
}

// The file's model level numbers of the `n` levels along dimension `dim`,
// when it gives them (a variable of standard name "model_level_number")
// as distinct numbers, as their levels (VAR_model_level): a whole number
// is itself, one with a fraction (1.5) a level of its own that no whole
// number has; empty otherwise.
std::vector<int> level_numbers(int fd, int dim, size_t n)
{
    const int id = level_number_var(fd, dim);
    std::vector<double> v(n, NAN);
    if (id < 0) return {};
    for (size_t i = 0; i < n; ++i)
        if (!get_value(fd, id, {static_cast<long>(i)}, &v[i])) return {};
    std::vector<int> numbers;
    for (double x : v) {
        int level = 0;
        if (!VAR_model_level(x, &level)) return {};
        numbers.push_back(level);
    }
    std::vector<int> sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return {};
    return numbers;
}

}  // namespace

// How the values of a level coordinate become the package's levels, by
// the coordinate's units and CF attributes first: pressures in mb on
// isobaric levels, lengths in metres above the ground (or above the sea for
// an altitude), depths in centimetres, temperatures on isentropic levels.
// Hybrid, sigma and other model levels are numbered as GRIB numbers them:
// by the file's model level numbers when it gives distinct ones (a whole
// number is its own level, one with a fraction such as the half level 1.5
// a level no whole number has, VAR_model_level), by the values themselves
// when they are whole numbers from 1, else from 1 in the file's order, the
// value shown in the label.  An axis whose units
// say nothing keeps, when it is a level dimension of the older model files
// (by its name) holding values with fractions (850.7), their own level type
// with the value truncated, unless two of its levels would fall together
// (0.995, 0.85, 0.5); any other counts model levels, so that its labels
// tell its levels apart and "1lev" finds the first.  A level dimension
// without a coordinate counts model levels from 1.
// A pressure that is no whole millibar (0.1 hPa, 787.5 hPa) is isobaric
// too, at minus its value in Pa (VAR_pressure_level), as the GRIB reader
// gives it (99.99 hPa at VAR_LEVEL_9999PA).  One that no level code holds
// (not a whole number of Pa: 0.5 Pa, 5e-5 Pa, 0.5 atm) and a negative one,
// whose code would be another pressure's, are model levels labelled with
// the file's value and units, from which the grid functions read the
// pressure (CF_level_pressure); a missing one is labelled "no pressure".
// Levels that would still fall together (heights of 0.4 and 0.6 m) are
// numbered as model levels from 1, so no two fields of a variable share a
// level unless the file's levels are equal.
CfLevels cf_levels(int fd, int coord, int z_dim, long z_len, bool legacy)
{
    CfLevels out;
    const std::string units = coord >= 0 ? get_text_att(fd, coord, "units") : std::string();
    const std::string sn = coord >= 0 ? get_text_att(fd, coord, "standard_name") : std::string();
    const size_t n = static_cast<size_t>(std::max(z_len, 0L));
    std::vector<double> v(n, NAN);
    for (size_t i = 0; coord >= 0 && i < n; ++i) get_value(fd, coord, {static_cast<long>(i)}, &v[i]);
    out.ltypes.assign(n, 109);
    out.levels.assign(n, 0);
    out.notes.assign(n, std::string());
    const std::vector<int> numbers = level_numbers(fd, z_dim, n);
    const bool whole = std::all_of(v.begin(), v.end(), [](double x) {
        return x >= 1 && x < 2e9 && x == std::floor(x);
    });
    // The model level of index i, labelled with `note`.
    auto model_level = [&](size_t i, const std::string &note) {
        out.ltypes[i] = 109;
        int number = static_cast<int>(i) + 1;
        if (!numbers.empty()) number = numbers[i];
        else if (whole && note.empty()) number = static_cast<int>(v[i]);
        out.levels[i] = number;
        out.notes[i] = note;
    };
    // The file's value of index i with its units, as the label shows it.
    std::string unit_text = units;
    while (!unit_text.empty() && std::isspace(static_cast<unsigned char>(unit_text.back()))) unit_text.pop_back();
    while (!unit_text.empty() && std::isspace(static_cast<unsigned char>(unit_text.front()))) unit_text.erase(0, 1);
    auto file_value = [&](size_t i) {
        if (std::isnan(v[i])) return std::string("no value");
        return level_value(v[i]) + (unit_text.empty() ? "" : " " + unit_text);
    };
    if (coord < 0) {
        for (size_t i = 0; i < n; ++i) model_level(i, std::string());
        return out;
    }
    double scale = 1;
    int ltype = 109;
    const bool fractions = std::any_of(v.begin(), v.end(), [](double x) { return x != std::floor(x); });
    if (model_levels(fd, coord)) {
        ltype = 109;
    } else if (CF_pressure_units(units, &scale)) {
        ltype = 100;
    } else if (CF_length_units(units, &scale)) {
        const bool depth = sn == "depth" || get_text_att(fd, coord, "positive") == "down";
        ltype = depth ? 111 : (sn == "altitude" || sn == "height_above_mean_sea_level") ? 103 : 105;
        if (depth) scale *= 100;
    } else if (units == "K") {
        ltype = 113;
    } else if (legacy && fractions && apart_when_truncated(v)) {
        ltype = 10;
    }
    for (size_t i = 0; i < n; ++i) {
        const double x = v[i] * scale;
        if (ltype == 109) {
            model_level(i, (whole && numbers.empty()) || std::isnan(v[i]) ? std::string() : level_value(v[i]));
        } else if (ltype == 100 && std::isnan(x)) {
            model_level(i, "no pressure");
        } else if (!(std::fabs(x) < 2e9) || (ltype == 100 && x < 0)) {
            model_level(i, file_value(i));
        } else if (ltype == 10) {
            out.ltypes[i] = 10;
            out.levels[i] = static_cast<int>(v[i]);
        } else if (ltype == 100) {
            // The level of a whole number of mb or Pa, within the
            // precision of a float value (0.7f hPa is 69.9999988 Pa), as
            // the level words name it (VAR_pressure_code): 0.85 atm is
            // 86126.25 Pa, no 861.26 mb, and 5e-5 Pa no 0 mb.
            int code = MISSING;
            if (VAR_pressure_code(x, &code)) {
                out.ltypes[i] = 100;
                out.levels[i] = code;
            } else {
                model_level(i, file_value(i));
            }
        } else {
            out.ltypes[i] = ltype;
            out.levels[i] = static_cast<int>(std::lround(x));
        }
    }
    // Levels that fall together although the file's values differ (or are
    // missing): those of a level type of their own become model levels;
    // where model levels still fall together, every level of the axis is
    // numbered from 1 in the file's order with its value in the label.
    auto falls_together = [&](size_t i, size_t k) {
        return out.ltypes[i] == out.ltypes[k] && out.levels[i] == out.levels[k] && !(v[i] == v[k]);
    };
    std::vector<bool> together(n, false);
    for (size_t i = 0; i < n; ++i)
        for (size_t k = 0; k < n; ++k)
            if (k != i && out.ltypes[i] != 109 && out.ltypes[i] != 10 && falls_together(i, k)) together[i] = true;
    for (size_t i = 0; i < n; ++i)
        if (together[i]) model_level(i, file_value(i));
    bool collide = false;
    for (size_t i = 0; i < n && !collide; ++i)
        for (size_t k = 0; k < i && !collide; ++k)
            collide = out.ltypes[i] == 109 && falls_together(i, k);
    for (size_t i = 0; collide && i < n; ++i) {
        if (out.ltypes[i] != 109) continue;
        out.levels[i] = static_cast<int>(i) + 1;
        if (out.notes[i].empty()) out.notes[i] = std::isnan(v[i]) ? std::string("no value") : level_value(v[i]);
    }
    return out;
}

}  // namespace grd_cdf
