// GRIB parameter naming: the package's variable number, unit text and
// description of a decoded field.
//
// Parameter numbers follow the WMO GRIB edition 1 code table 2; ECMWF
// local table 128 and the edition 0 parameters are renumbered into it.
// NCEP ensemble products (the ensemble extension of the edition 1 product
// definition) carry their member, statistic or probability in the
// variable number.
#include "gridfile/grib.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "zevgrd.h"
#include "core/mess.h"
#include "core/tools.h"
#include "core/var_tool.h"
#include "gridfile/grib_intern.h"
#include "maps/plt_labl.h"

namespace {

constexpr M_type kWarn = 64;
constexpr int kCentreEcmwf = 98;
constexpr int kEcmwfFirstLocal = 128;   // ECMWF parameters above this are local

// An ECMWF table-128 parameter in the edition 1 numbering; ltype 0 keeps
// the level, a level of -1 keeps the level value.  Parameters 180 and 181 are
// surface stresses accumulated over the forecast (N m^-2 s), written as
// the unit texts here write products ("kg-m/m^2-s").
struct EcmwfParam {
    int param;
    int var;
    const char *units;
    int ltype;
    int level;
};
constexpr EcmwfParam kEcmwf[] = {
    {129, 6, "m^2/s^2", 0, -1},   {130, 11, "K", 0, -1},        {131, 33, "m/s", 0, -1},
    {132, 34, "m/s", 0, -1},      {134, 1, "Pa", 0, -1},        {135, 39, "Pa/s", 0, -1},
    {139, 11, "K", 0, -1},        {146, 122, "W/m^2", 0, -1},   {147, 121, "W/m^2", 0, -1},
    {151, 1, "Pa", 102, -1},      {157, 52, "%", 0, -1},        {164, 71, "%", 200, 0},
    {165, 33, "m/s", 105, 10},    {166, 34, "m/s", 105, 10},    {167, 11, "K", 105, 2},
    {168, 17, "K", 105, 2},       {172, 81, "", 0, -1},         {176, 111, "W/m^2", 0, -1},
    {177, 112, "W/m^2", 0, -1},   {180, 326, "N-s/m^2", 0, -1}, {181, 327, "N-s/m^2", 0, -1},
    {228, 61, "m", 0, -1},
};

// An edition 0 parameter in the edition 1 numbering, with the units of its
// edition 0 scaling.
struct Ed0Param {
    int param;
    int var;
    const char *units;
};
constexpr Ed0Param kEdition0[] = {
    {1, 1, "hPa"},        {2, 7, "10 m"},       {3, 8, "10 m"},         {4, 11, "C"},
    {5, 15, "C"},         {6, 16, "C"},         {8, 13, "C"},           {10, 17, "C"},
    {11, 18, "dC"},       {12, 51, ".1 g/kg"},  {13, 52, "%"},          {14, 53, ".1 g/kg"},
    {15, 131, "dC"},      {17, 132, "dC"},      {21, 32, "m/s"},        {23, 33, "m/s"},
    {24, 34, "m/s"},      {29, 35, "10^5 m^2/s"}, {30, 43, "10^-5 /s"}, {31, 41, "10^-5 /s"},
    {40, 38, "mb/s"},     {44, 136, "m/s/km"},  {47, 54, "mm"},         {48, 63, "mm"},
    {50, 61, "mm"},       {51, 66, "cm"},       {55, 62, "mm"},         {61, 80, ".1 C"},
    {64, 100, ".5 m"},    {75, 107, "10 deg"},  {76, 108, "s"},
};

// Units of the edition 1 parameters first to last.
struct Ed1Units {
    int first;
    int last;
    const char *units;
};
constexpr Ed1Units kEdition1[] = {
    {1, 2, "Pa"}, {26, 26, "Pa"}, {55, 56, "Pa"}, {128, 130, "Pa"},
    {3, 3, "Pa/s"}, {39, 39, "Pa/s"},
    {6, 6, "m^2/s^2"}, {37, 37, "m^2/s^2"}, {190, 190, "m^2/s^2"},
    {7, 9, "m"}, {20, 20, "m"}, {66, 66, "m"}, {83, 83, "m"}, {100, 100, "m"}, {221, 221, "m"},
    {10, 10, "Dobson"},
    {11, 17, "K"}, {77, 77, "K"}, {80, 80, "K"}, {85, 85, "K"}, {133, 133, "K"},
    {18, 18, "dK"}, {24, 25, "dK"}, {131, 132, "dK"},
    {19, 19, "K/m"},
    {21, 21, "Dbz"},
    {22, 23, ""}, {28, 30, ""}, {81, 81, ""}, {91, 91, ""}, {134, 134, ""}, {140, 144, ""},
    {191, 192, ""}, {209, 209, ""},
    {27, 27, "gpm"}, {222, 222, "gpm"}, {230, 230, "gpm"},
    {31, 31, "deg"}, {47, 47, "deg"}, {107, 107, "deg"}, {571, 571, "deg"},
    {32, 34, "m/s"}, {40, 40, "m/s"}, {50, 50, "m/s"}, {48, 49, "m/s"}, {196, 197, "m/s"},
    {35, 36, "m^2/s"},
    {38, 38, "/s"}, {41, 46, "/s"}, {136, 136, "/s"},
    {51, 51, "kg/kg"}, {53, 53, "kg/kg"}, {153, 154, "kg/kg"},
    {52, 52, "%"}, {60, 60, "%"}, {71, 71, "%"}, {84, 84, "%"}, {193, 195, "%"}, {201, 201, "%"},
    {207, 207, "%"}, {213, 213, "%"},
    {54, 54, "kg/m^2"}, {57, 58, "kg/m^2"}, {61, 63, "kg/m^2"}, {65, 65, "kg/m^2"}, {76, 76, "kg/m^2"},
    {86, 86, "kg/m^2"}, {90, 90, "kg/m^2"}, {223, 223, "kg/m^2"},
    {59, 59, "kg/m^2/s"}, {214, 214, "kg/m^2/s"},
    {108, 108, "s"},
    {111, 114, "W/m^2"}, {121, 122, "W/m^2"}, {145, 145, "W/m^2"}, {155, 155, "W/m^2"},
    {160, 168, "W/m^2"}, {204, 205, "W/m^2"}, {211, 212, "W/m^2"},
    {124, 125, "N/m^2"}, {147, 148, "N/m^2"}, {172, 172, "N/m^2"}, {226, 227, "N/m^2"},
    {135, 135, "kg/kg/s"},
    {138, 138, "/s^2"},
    {139, 139, "/s/m"},
    {146, 146, "J/kg"}, {156, 158, "J/kg"},
    {149, 149, "m^2/s/kg"},
    {151, 151, "km/s"},
    {208, 208, "kg-m/m^2-s"},
    {216, 216, "K/s"},
    {491, 491, "dBZ"},
};
constexpr char kEdition1Other[] = "-";

// Long unit names of a few variables.
struct CdfUnits {
    int var;
    const char *name;
};
constexpr CdfUnits kCdfUnits[] = {
    {1, "hectopascals"},     {2, "geopotential dekameters"}, {4, "celsius"},
    {15, "celsius"},         {13, "percent"},                {23, "meters/second"},
    {24, "meters/second"},   {40, "millibars/second"},       {50, "kg/m2"},
    {61, "0.5 degC"},        {62, "degC"},                   {64, "0.5 meters"},
    {75, "10 degrees"},      {76, "seconds"},                {101, "pascals"},
    {102, "geopotential meters"}, {104, "kelvin"},           {140, "pascals/second"},
    {161, "degK"},           {164, "meters"},                {175, "degrees"},
};

// ---- Ensemble and probability numbers ----
constexpr int kEnsMean = 19000000;
constexpr int kEnsSpread = 19001000;
constexpr int kProbVarStep = 10000000;    // the probability parameter (191, 192)
constexpr int kProbOfStep = 10000;        // the parameter the probability is about
constexpr int kProbTypeStep = 1000;
constexpr int kProbOfMax = 999;           // more would run into the next field
constexpr int kNegativeLimit = 5000;      // limit code of a negative limit: 5000 - code

// Bounded copy into a fixed record field; longer texts are cut.
template <size_t N>
void put_field(char (&dst)[N], const std::string &src)
{
    const size_t n = src.size() < N - 1 ? src.size() : N - 1;
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// A limit text of one or two numbers.
std::string printed(const char *fmt, double a, double b = 0.0)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// The level and time text of the report and one blank when it is not empty.
std::string level_text(const GRD_report *grd)
{
    char buf[256] = "";
    VAR_make_datalevel(grd->time, grd->ltype, grd->level, buf);
    std::string s = buf;
    if (!s.empty()) s += ' ';
    return s;
}

// The text of variable `var` with its units; the parameter of the field
// (`param`) that no table names gets the neutral text of its numbers
// (VAR_unknown_param), also where its variable number could not say so
// (an edition 2 number below 1000).
std::string var_text(int var, const char *units, bool param = true)
{
    const GRIB_decoder &d = GRIB_dec();
    if (param && d.unknown_num >= 0) {
        char buf[64];
        std::string s = VAR_unknown_param(buf, d.unknown_edition, d.unknown_disc, d.unknown_cat, d.unknown_num);
        if (units && *units) s += std::string(" (") + units + ")";
        return s;
    }
    char buf[256] = "";
    VAR_str(buf, var, units);
    return buf;
}

// The code of a probability limit.
long long limit_code(float x)
{
    if (!std::isfinite(x)) return 0;
    const long long code = float2int(x);
    return code >= 0 ? code : kNegativeLimit - code;
}

}  // namespace

bool GRIB_ecmwf_known(int param)
{
    for (const EcmwfParam &e : kEcmwf)
        if (e.param == param) return true;
    return false;
}

int GRIB_units(GRD_report *grd)
{
    if (!grd) return 0;
    grd->units[0] = '\0';
    if (grd->source == kCentreEcmwf && grd->var > kEcmwfFirstLocal) {
        for (const EcmwfParam &e : kEcmwf) {
            if (e.param != grd->var) continue;
            grd->var = e.var;
            put_field(grd->units, e.units);
            if (e.ltype) grd->ltype = e.ltype;
            if (e.level >= 0) grd->level = e.level;
            return 0;
        }
        MESS_print(kWarn, "Invalid GRIB variable: %d\n", grd->var);
        return 0;
    }
    if (grd->version == 0 && grd->source != kCentreEcmwf) {
        for (const Ed0Param &e : kEdition0) {
            if (e.param != grd->var) continue;
            grd->var = e.var;
            put_field(grd->units, e.units);
            return 0;
        }
        MESS_print(kWarn, "Invalid GRIB variable: %d\n", grd->var);
        return 0;
    }
    if (grd->version == 1) {
        // Ensemble and probability numbers carry their base parameter in the
        // last three digits.
        const int param = grd->var % 1000;
        const char *units = kEdition1Other;
        for (const Ed1Units &e : kEdition1)
            if (param >= e.first && param <= e.last) {
                units = e.units;
                break;
            }
        put_field(grd->units, units);
    }
    return 0;
}

int GRIB_set_var(GRD_report *grd)
{
    if (!grd) return 0;
    const GRIB_decoder &d = GRIB_dec();
    // The number of a parameter no table names stays that number: with an
    // ensemble offset its last digits would name a parameter of the list.
    const bool unknown = d.unknown_num >= 0;
    std::string info;
    if (d.ens == 1 && d.ens_prod == 1) {
        info = level_text(grd);
        static const char *const member[] = {"Ens[%d] ", "Ens[-%d] ", "Ens[+%d] ", "Ens[c%d] ", "Ens[w%d] "};
        char buf[48];
        if (d.ens_type >= 1 && d.ens_type <= 5)
            std::snprintf(buf, sizeof buf, member[d.ens_type - 1], d.ens_id);
        else
            // A type the ensemble extension does not list (0, 6 to 255):
            // the member named with its type.
            std::snprintf(buf, sizeof buf, "Ens[t%d:%d] ", d.ens_type, d.ens_id);
        info += buf;
        info += var_text(grd->var, grd->units);
        // Each member of each kind its own code (VAR_ens_member_code).  A
        // parameter that no table names keeps its code: it has no room for
        // a member, and an offset would make it another parameter's.
        if (!unknown) grd->var = VAR_ens_member_code(grd->var, d.ens_type, d.ens_id);
    } else if (d.ens == 1 && d.ens_prod == 2) {
        info = level_text(grd) + "Ens mean ";
        if (!unknown) grd->var += kEnsMean;
        info += var_text(grd->var, grd->units);
    } else if (d.ens == 1 && (d.ens_prod == 11 || d.ens_prod == 12)) {
        info = level_text(grd) + "Ens std dev ";
        if (!unknown) grd->var += kEnsSpread;
        info += var_text(grd->var, grd->units);
    } else if (d.ens != 1 || (grd->var != 191 && grd->var != 192)) {
        // Parameters 191 and 192 are probabilities only in a product that
        // says what they are about (an NCEP ensemble extension, an edition
        // 2 probability template); elsewhere they are plain parameters.
        if (unknown) {
            // Level and time text as VAR_make_datatype gives it for the
            // label type (none for -2), then the neutral name.
            info = PLT_get_label_type() < -1 ? "" : level_text(grd);
            info += var_text(grd->var, grd->units);
            put_field(grd->info, info.c_str());
            return 0;
        }
        char buf[256] = "";
        VAR_make_datatype(grd->time, grd->ltype, grd->level, grd->var, grd->units, buf);
        put_field(grd->info, buf);
        return 0;
    } else {
        info = level_text(grd);
        if (d.ens_prob_type < 4)
            info += grd->var == 191 ? "Ens prob (%) " : "Ens norm prob (%) ";
        else
            info += "Prob (%) ";
        long long code = static_cast<long long>(grd->var) * kProbVarStep +
                         static_cast<long long>(d.ens_prob_var) * kProbOfStep +
                         static_cast<long long>(d.ens_prob_type) * kProbTypeStep;
        info += var_text(d.ens_prob_var, "");
        switch (d.ens_prob_type) {
        case 1: case 4:
            info += printed(" below %.2f", d.ens_prob_low);
            code += limit_code(d.ens_prob_low);
            break;
        case 2: case 5:
            info += printed(" above %.2f", d.ens_prob_up);
            code += limit_code(d.ens_prob_up);
            break;
        case 3: case 6:
            info += printed(" in %.2f-%.2f", d.ens_prob_low, d.ens_prob_up);
            code += limit_code(d.ens_prob_low);
            break;
        case 7:
            info += printed(" above %.2f", d.ens_prob_low);
            code += limit_code(d.ens_prob_low);
            break;
        case 8:
            info += printed(" below %.2f", d.ens_prob_up);
            code += limit_code(d.ens_prob_up);
            break;
        default:
            break;
        }
        if (grd->units[0]) {
            info += ' ';
            info += grd->units;
        }
        put_field(grd->units, "%");
        // A parameter number beyond three digits (edition 2 parameters
        // without an edition 1 number) has no room in the code: the field
        // keeps 191 or 192 and its text names the probability.
        if (d.ens_prob_var >= 0 && d.ens_prob_var <= kProbOfMax && code >= 0 && code <= INT32_MAX)
            grd->var = static_cast<int>(code);
    }
    put_field(grd->info, info);
    return 0;
}

const char *GRIB_cdf_units(int var_id)
{
    for (const CdfUnits &c : kCdfUnits)
        if (c.var == var_id) return c.name;
    return nullptr;
}
