// netCDF files in the units such files carry, made at test time from the
// shared GFS file with ecCodes and cdo: the +120 h geopotential height
// (named z), temperature, relative humidity (named rh) and wind components
// at 500, 700 and 850 hPa as "cdo -f nc copy" writes them (t in "K", rh in
// "%", u and v in "m s**-1"), and copies with one variable's values and
// "units" attribute changed, as cdo aexpr and setattribute change them;
// and the 2 m temperature with the 2 m relative or specific humidity.
// The caller checks grib_copy and cdo through the peer helper first.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace units_files {

// The shared GFS file.
inline std::string gfs_file() { return std::string(ZEV_SHARED_DATA) + "/grib2/gfs.t12z.pgrbf120.2p5deg.grib2"; }

// Runs `cmd` in `dir`, its output dropped: true when it succeeds.
inline bool sh(const std::filesystem::path &dir, const std::string &cmd)
{
    return std::system(("cd '" + dir.string() + "' && (" + cmd + ") >/dev/null 2>&1").c_str()) == 0;
}

// Makes `name` (default base.nc) in `dir`: the fields named above; "" when
// it is made, else the command that failed.
inline std::string make_base(const std::filesystem::path &dir, const std::string &name = "base.nc")
{
    const std::vector<std::string> steps = {
        "grib_copy -w shortName=gh/t/r/u/v,typeOfLevel=isobaricInhPa,level=500/700/850 '" + gfs_file() +
            "' base.grib2",
        "cdo -s -f nc copy base.grib2 base_raw.nc",
        "cdo -s chname,gh,z,r,rh base_raw.nc '" + name + "'",
    };
    for (const std::string &s : steps)
        if (!sh(dir, s)) return s;
    return "";
}

// Makes `out` from `in` in `dir`: variable `var` with the values of the cdo
// expression `expr` (as "rh=rh/100"; none keeps them) and the text
// attribute "units" `units`; "" when it is made, else the failing command.
inline std::string with_units(const std::filesystem::path &dir, const std::string &in, const std::string &out,
                              const std::string &var, const std::string &expr, const std::string &units)
{
    std::string from = in;
    if (!expr.empty()) {
        from = out + ".expr.nc";
        const std::string s = "cdo -s aexpr,'" + expr + "' '" + in + "' '" + from + "'";
        if (!sh(dir, s)) return s;
    }
    const std::string s = "cdo -s setattribute," + var + "@units:s='" + units + "' '" + from + "' '" + out + "'";
    return sh(dir, s) ? "" : s;
}

// Makes `name` in `dir`: the +120 h 2 m temperature (named t) and, as
// `rh`, the 2 m field of GRIB short name `humidity`: "2r" (the relative
// humidity, in "%") or "2sh" (the specific humidity, in "kg kg**-1"), with
// the standard name and units "cdo -f nc copy" gives it.  "" when it is
// made, else the command that failed.
inline std::string make_surface(const std::filesystem::path &dir, const std::string &humidity,
                                const std::string &name)
{
    const std::vector<std::string> steps = {
        "grib_copy -w shortName=2t/" + humidity + ",typeOfLevel=heightAboveGround,level=2 '" + gfs_file() +
            "' '" + name + ".grib2'",
        "cdo -s -f nc copy '" + name + ".grib2' '" + name + ".raw.nc'",
        "cdo -s chname,2t,t," + humidity + ",rh '" + name + ".raw.nc' '" + name + "'",
    };
    for (const std::string &s : steps)
        if (!sh(dir, s)) return s;
    return "";
}

// Makes `out` from `in` in `dir`: variable `var` with the text attribute
// `att` set to `value`, as cdo setattribute sets it; "" when it is made,
// else the failing command.
inline std::string with_attribute(const std::filesystem::path &dir, const std::string &in, const std::string &out,
                                  const std::string &var, const std::string &att, const std::string &value)
{
    const std::string s = "cdo -s setattribute," + var + "@" + att + ":s='" + value + "' '" + in + "' '" + out + "'";
    return sh(dir, s) ? "" : s;
}

}  // namespace units_files
