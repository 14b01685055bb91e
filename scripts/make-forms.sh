#!/usr/bin/env bash
# Makes, from the shared GFS file (and the ERA5 members file), the grid
# files in the forms users bring them in, written by cdo, ncgen and
# grib_set, into a scratch folder (default /tmp/forms), and lists them in
# its forms.list: one line a read, the file name and, after a tab, the
# GRIDVAR to read it with.  scripts/compare-records.sh reads every listed
# form through each build it compares.
#
# The GFS fields are cut to 60E-40E by 30N-70N (25 x 17 points) with
# "cdo sellonlatbox" so that the forms stay small.
#
#   GRIB 1 copy (grib_set -s edition=1) and the cut GRIB 2 fields
#   GRIB 2 ensembles (productDefinitionTemplateNumber=1): members 0-29 of
#     the negatively and the positively perturbed kinds (t + member or
#     t - member), and one member each of the other kinds
#   GRIB 2 pressure levels set with grib_set (0.5, 9999, 99, 150 and
#     70040 Pa among them, scale factor or value missing)
#   the ERA5 members file (GRIB 1) as "grib_set -s edition=2" copies it
#   cdo -f nc, -f nc4 and -f nc4 -z zip copies; single-level cdo copies of
#     the 500 mb gh and t
#   CDS-style ensembles of 10, 30 and 51 members, the ERA5/ERA5T expver mix
#   a THREDDS-style file with variables on the time axes time, time1, time2
#   vertical axes named level, plev, lev and model_level_number in Pa, hPa,
#     kPa, bar, mbar, dbar, cbar, atm, psi, torr, mmHg, N/m2, kgf/cm2,
#     millibars and without units, with values no whole pascal holds,
#     fractions (model level numbers 1, 1.5, 2, 2.5 and whole ones), a
#     missing value and none
#
# Usage: bash scripts/make-forms.sh [DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir=$(realpath -m "${1:-/tmp/forms}")
# The shared data folder: SHARED, else shared/data beside this tree or
# beside a folder above it (a worktree kept in a folder of worktrees).
shared_folder() {
    local up=$here
    for _ in 1 2 3; do
        up=$(dirname "$up")
        [[ -d "$up/shared/data" ]] && { echo "$up/shared/data"; return; }
    done
    echo "$(dirname "$here")/shared/data"
}
shared="${SHARED:-$(shared_folder)}"
gfs="$shared/grib2/gfs.t12z.pgrbf120.2p5deg.grib2"
era5="$shared/grib1/era5-levels-members.grib"
for tool in cdo grib_copy grib_set ncgen ncdump; do
    command -v "$tool" > /dev/null || { echo "make-forms: $tool not found (apt-get install cdo libeccodes-tools netcdf-bin)" >&2; exit 1; }
done
[[ -f "$gfs" ]] || { echo "make-forms: the shared GFS file is absent: $gfs" >&2; exit 1; }
rm -rf "$dir"
mkdir -p "$dir/work"
cd "$dir"
list="$dir/forms.list.new"
: > "$list"
# form NAME [GRIDVAR]: lists a read of a made file.
form() {
    [[ -f "$dir/$1" ]] || { echo "make-forms: $1 was not made" >&2; exit 1; }
    printf '%s\t%s\n' "$1" "${2:-}" >> "$list"
}
w=work
cut_area() { cdo -s sellonlatbox,-20,40,30,70 "$1" "$2"; }
pick() { grib_copy -w "$1" "$gfs" "$w/pick.grib2" && cut_area "$w/pick.grib2" "$2"; }

# ---- GRIB ----
pick "shortName=t/gh/u/v/r,typeOfLevel=isobaricInhPa,level=1000/850/500/250" gfs_cut.grib2
form gfs_cut.grib2
grib_set -s edition=1 gfs_cut.grib2 gfs_cut.grib1
form gfs_cut.grib1
pick "typeOfLevel=surface/meanSea/heightAboveGround" gfs_surface.grib2
form gfs_surface.grib2

# Ensemble members of the t at 500 mb: kind 2 (negatively perturbed) t - m,
# kind 3 (positively perturbed) t + m, m from 0 to 29.
pick "shortName=t,typeOfLevel=isobaricInhPa,level=500" $w/t500.grib2
for kind in 2 3; do
    for m in $(seq 0 29); do
        if [[ $kind == 2 ]]; then cdo -s subc,$m $w/t500.grib2 $w/v.grib2; else cdo -s addc,$m $w/t500.grib2 $w/v.grib2; fi
        grib_set -s productDefinitionTemplateNumber=1,typeOfEnsembleForecast=$kind,perturbationNumber=$m,numberOfForecastsInEnsemble=30 \
            $w/v.grib2 $w/m_${kind}_$m.grib2
    done
done
for kind in 2 3; do for m in $(seq 0 29); do cat $w/m_${kind}_$m.grib2; done; done > ens_minus_plus_30.grib2
form ens_minus_plus_30.grib2
# One member (3 and 21) of each other kind: 0 and 1 unperturbed controls,
# 4 multi-model, 192 local.
: > ens_kinds.grib2
for kind in 0 1 4 192; do
    for m in 3 21; do
        grib_set -s productDefinitionTemplateNumber=1,typeOfEnsembleForecast=$kind,perturbationNumber=$m,numberOfForecastsInEnsemble=30 \
            $w/t500.grib2 $w/k.grib2
        cat $w/k.grib2 >> ens_kinds.grib2
    done
done
form ens_kinds.grib2

# Pressure levels of the t fields as grib_set writes them.
pick "shortName=t,typeOfLevel=isobaricInhPa" $w/tall.grib2
: > grib2_levels.grib2
n=0
for keys in "scaleFactorOfFirstFixedSurface=1,scaledValueOfFirstFixedSurface=5" \
    "scaleFactorOfFirstFixedSurface=0,scaledValueOfFirstFixedSurface=9999" \
    "scaleFactorOfFirstFixedSurface=0,scaledValueOfFirstFixedSurface=99" \
    "scaleFactorOfFirstFixedSurface=0,scaledValueOfFirstFixedSurface=150" \
    "scaleFactorOfFirstFixedSurface=1,scaledValueOfFirstFixedSurface=1500" \
    "scaleFactorOfFirstFixedSurface=0,scaledValueOfFirstFixedSurface=70040" \
    "scaleFactorOfFirstFixedSurface=0,scaledValueOfFirstFixedSurface=70000" \
    "scaleFactorOfFirstFixedSurface=0,scaledValueOfFirstFixedSurface=0" \
    "scaleFactorOfFirstFixedSurface=0,scaledValueOfFirstFixedSurface=40" \
    "scaleFactorOfFirstFixedSurface=0,scaledValueOfFirstFixedSurface=100" \
    "scaleFactorOfFirstFixedSurface=missing" \
    "scaledValueOfFirstFixedSurface=missing"; do
    n=$((n + 1))
    grib_copy -w count=$n $w/tall.grib2 $w/one.grib2
    grib_set -s "$keys" $w/one.grib2 $w/lev.grib2
    name=$(sed -e 's/scaleFactorOfFirstFixedSurface=/s/; s/scaledValueOfFirstFixedSurface=/v/; s/,/_/' <<< "$keys")
    cp $w/lev.grib2 "grib2_level_$name.grib2"
    form "grib2_level_$name.grib2"
    cat $w/lev.grib2 >> grib2_levels.grib2
done
form grib2_levels.grib2

if [[ -f "$era5" ]]; then
    grib_set -s edition=2 "$era5" era5_members_ed2.grib2
    form era5_members_ed2.grib2
fi

# ---- netCDF written by cdo ----
cdo -s -f nc copy gfs_cut.grib2 gfs_cut.nc
form gfs_cut.nc
form gfs_cut.nc t
form gfs_cut.nc u
form gfs_cut.nc nosuch
cdo -s -f nc4 copy gfs_cut.grib2 gfs_cut_nc4.nc
form gfs_cut_nc4.nc
cdo -s -f nc4 -z zip copy gfs_cut.grib2 gfs_cut_zip.nc
form gfs_cut_zip.nc
cdo -s -f nc copy gfs_cut.grib1 gfs_cut_from_grib1.nc
form gfs_cut_from_grib1.nc
cdo -s -f nc copy gfs_surface.grib2 gfs_surface.nc
form gfs_surface.nc
for v in gh t; do
    grib_copy -w shortName=$v,level=500 gfs_cut.grib2 $w/one.grib2
    cdo -s -f nc copy $w/one.grib2 gfs_${v}500.nc
    form gfs_${v}500.nc
    form gfs_${v}500.nc $v
done

# ---- netCDF written from CDL ----
# The values of a variable of a netCDF file, comma-separated.
values() { ncdump -v "$2" "$1" | sed -e '1,/^data:/d' -e '/^}/d' | tr -d '\n' | sed -e "s/^.* $2 = //" -e 's/ *;.*$//'; }
# The same values plus `add` each.
shifted() { tr ',' '\n' | awk -v add="$1" 'NF { printf "%s%s", (NR > 1 ? ", " : ""), $1 + add }'; }
grib_copy -w shortName=t,level=500/850 gfs_cut.grib2 $w/t2.grib2
cdo -s -f nc copy $w/t2.grib2 $w/t2.nc
lat=$(values $w/t2.nc lat) lon=$(values $w/t2.nc lon) t2=$(values $w/t2.nc t)
plev=$(values $w/t2.nc plev)
nlat=$(tr ',' '\n' <<< "$lat" | grep -c .) nlon=$(tr ',' '\n' <<< "$lon" | grep -c .)
geo=" double latitude(latitude) ;
  latitude:units = \"degrees_north\" ;
  latitude:standard_name = \"latitude\" ;
 double longitude(longitude) ;
  longitude:units = \"degrees_east\" ;
  longitude:standard_name = \"longitude\" ;"
hpa=$(tr ',' '\n' <<< "$plev" | awk 'NF { printf "%s%s", (NR > 1 ? ", " : ""), $1 / 100 }')

# The CDS archive's ensemble layout: t(valid_time, number, pressure_level,
# latitude, longitude), member m = the GFS t + m K.
for members in 10 30 51; do
    numbers=$(seq -s ', ' 0 $((members - 1)))
    data=""
    for m in $(seq 0 $((members - 1))); do data="$data${data:+, }$(shifted $m <<< "$t2")"; done
    cat > $w/cds.cdl << EOF
netcdf cds {
dimensions:
 valid_time = 1 ;
 number = $members ;
 pressure_level = 2 ;
 latitude = $nlat ;
 longitude = $nlon ;
variables:
 int64 number(number) ;
  number:long_name = "ensemble member numerical id" ;
  number:units = "1" ;
  number:standard_name = "realization" ;
 int64 valid_time(valid_time) ;
  valid_time:units = "seconds since 1970-01-01" ;
  valid_time:calendar = "proleptic_gregorian" ;
  valid_time:standard_name = "time" ;
 double pressure_level(pressure_level) ;
  pressure_level:units = "hPa" ;
$geo
 float t(valid_time, number, pressure_level, latitude, longitude) ;
  t:_FillValue = NaNf ;
  t:long_name = "Temperature" ;
  t:units = "K" ;
  t:standard_name = "air_temperature" ;
data:
 number = $numbers ;
 valid_time = 1295092800 ;
 pressure_level = $hpa ;
 latitude = $lat ;
 longitude = $lon ;
 t = $data ;
}
EOF
    ncgen -k nc4 -o cds_ens$members.nc $w/cds.cdl
    form cds_ens$members.nc
done
form cds_ens10.nc t

# The ERA5/ERA5T mix: the first time's fields in expver 1, the second's in
# expver 5, the other slice missing.
missing=$(shifted 0 <<< "$t2" | sed 's/[-0-9.e+]\+/_/g')
for type in float short; do
    scale=""
    [[ $type == short ]] && scale='  t:scale_factor = 0.01 ;
  t:add_offset = 250. ;'
    data="$(shifted 0 <<< "$t2"), $missing, $missing, $(shifted 2 <<< "$t2")"
    [[ $type == short ]] && data=$(tr ',' '\n' <<< "$data" | awk 'NF { v = ($1 == "_") ? "_" : sprintf("%d", ($1 - 250) * 100); printf "%s%s", (NR > 1 ? ", " : ""), v }')
    fill=$([[ $type == short ]] && echo "-32767s" || echo "-32767.f")
    cat > $w/expver.cdl << EOF
netcdf expver {
dimensions:
 longitude = $nlon ;
 latitude = $nlat ;
 expver = 2 ;
 level = 2 ;
 time = 2 ;
variables:
$geo
 int expver(expver) ;
  expver:long_name = "expver" ;
 int level(level) ;
  level:units = "millibars" ;
  level:long_name = "pressure_level" ;
 int time(time) ;
  time:units = "hours since 1900-01-01 00:00:00.0" ;
  time:long_name = "time" ;
  time:calendar = "gregorian" ;
 $type t(time, expver, level, latitude, longitude) ;
  t:_FillValue = $fill ;
$scale
  t:units = "K" ;
  t:long_name = "Temperature" ;
data:
 latitude = $lat ;
 longitude = $lon ;
 expver = 1, 5 ;
 level = $hpa ;
 time = 973356, 973362 ;
 t = $data ;
}
EOF
    ncgen -o era5_expver_$type.nc $w/expver.cdl
    form era5_expver_$type.nc
done

# The layout THREDDS servers write for GRIB collections: each variable on
# the time axis of its own steps (time, time1, time2).
cat > $w/thredds.cdl << 'EOF'
netcdf thredds {
dimensions:
 time = 2 ;
 time1 = 3 ;
 time2 = 2 ;
 isobaric = 2 ;
 lat = 2 ;
 lon = 3 ;
variables:
 double time(time) ;
  time:units = "Hour since 2012-05-15T12:00:00Z" ;
  time:standard_name = "time" ;
  time:long_name = "GRIB forecast or observation time" ;
  time:_CoordinateAxisType = "Time" ;
 double time1(time1) ;
  time1:units = "Hour since 2012-05-15T12:00:00Z" ;
  time1:standard_name = "time" ;
  time1:long_name = "GRIB forecast or observation time" ;
  time1:_CoordinateAxisType = "Time" ;
 double time2(time2) ;
  time2:units = "hours since 2012-05-15 12:00:00" ;
  time2:axis = "T" ;
 float isobaric(isobaric) ;
  isobaric:units = "Pa" ;
  isobaric:long_name = "Isobaric surface" ;
  isobaric:positive = "down" ;
  isobaric:_CoordinateAxisType = "Pressure" ;
 float lat(lat) ;
  lat:units = "degrees_north" ;
 float lon(lon) ;
  lon:units = "degrees_east" ;
 float Temperature_isobaric(time, isobaric, lat, lon) ;
  Temperature_isobaric:long_name = "Temperature @ Isobaric surface" ;
  Temperature_isobaric:units = "K" ;
 float Precipitation_surface(time1, lat, lon) ;
  Precipitation_surface:long_name = "Precipitation (3_Hour Accumulation) @ Ground or water surface" ;
  Precipitation_surface:units = "kg.m-2" ;
 float Total_cloud_cover_entire_atmosphere(time2, lat, lon) ;
  Total_cloud_cover_entire_atmosphere:long_name = "Total cloud cover @ Entire atmosphere" ;
  Total_cloud_cover_entire_atmosphere:units = "%" ;
data:
 time = 0, 6 ;
 time1 = 3, 6, 9 ;
 time2 = 6, 12 ;
 isobaric = 85000, 50000 ;
 lat = 10, 20 ;
 lon = 0, 10, 20 ;
 Temperature_isobaric = 281, 282, 283, 284, 285, 286, 251, 252, 253, 254, 255, 256,
  282, 283, 284, 285, 286, 287, 252, 253, 254, 255, 256, 257 ;
 Precipitation_surface = 1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 26 ;
 Total_cloud_cover_entire_atmosphere = 10, 20, 30, 40, 50, 60, 15, 25, 35, 45, 55, 65 ;
}
EOF
ncgen -o thredds_time_axes.nc $w/thredds.cdl
form thredds_time_axes.nc
form thredds_time_axes.nc Temperature_isobaric
form thredds_time_axes.nc Precipitation_surface
form thredds_time_axes.nc Total_cloud_cover_entire_atmosphere

# A file of "temp" on 2 by 3 points, 6 hours after its reference, on the
# vertical dimension NAME of N values; COORD is the coordinate's attribute
# lines ('%' its name) and, after '|', its values ("" no coordinate).
# Field f holds 100 * (f + 1) + the point number from 1.
axis_file() {
    local file=$1 name=$2 n=$3 coord=$4 vars="" data="" values="" f p
    if [[ -n "$coord" ]]; then
        vars=" double $name($name) ;
${coord%%|*}"
        vars=${vars//\%/$name}
        data=" $name = ${coord#*|} ;"
    fi
    for ((f = 0; f < n; ++f)); do
        for p in 1 2 3 4 5 6; do values="$values${values:+, }$((100 * (f + 1) + p))"; done
    done
    cat > $w/axis.cdl << EOF
netcdf axis {
dimensions:
 time = 1 ;
 $name = $n ;
 lat = 2 ;
 lon = 3 ;
variables:
 double time(time) ;
  time:units = "hours since 2020-06-01" ;
  time:standard_name = "time" ;
$vars
 float lat(lat) ;
  lat:units = "degrees_north" ;
 float lon(lon) ;
  lon:units = "degrees_east" ;
 float temp(time, $name, lat, lon) ;
  temp:units = "K" ;
data:
 time = 6 ;
$data
 lat = 10, 20 ;
 lon = 0, 10, 20 ;
 temp = $values ;
}
EOF
    ncgen -o "$file" $w/axis.cdl
    form "$file"
}
u() { printf '  %%:units = "%s" ;\n' "$1"; }
axis_file axis_plev_pa.nc plev 2 "$(u Pa)|85000, 50000"
axis_file axis_level_hpa.nc level 2 "$(u hPa)|850, 500"
axis_file axis_lev_kpa.nc lev 2 "$(u kPa)|85, 50"
axis_file axis_plev_bar.nc plev 2 "$(u bar)|0.85, 0.5"
axis_file axis_level_mbar.nc level 2 "$(u mbar)|850, 500"
axis_file axis_plev_dbar.nc plev 2 "$(u dbar)|8.5, 5"
axis_file axis_level_hpa_blank.nc level 2 "$(u 'hPa ')|850, 500"
axis_file axis_lev_millibars.nc lev 2 "$(u millibars)|850, 500"
axis_file axis_lev_atm_whole.nc lev 2 "$(u atm)|1, 0.2"
axis_file axis_level_atm_0.5.nc level 2 "$(u atm)|0.85, 0.5"
axis_file axis_level_atm_one_0.5.nc level 1 "$(u atm)|0.5"
axis_file axis_level_psi_12.5.nc level 2 "$(u psi)|12.5, 7"
axis_file axis_plev_psi_7.25.nc plev 2 "$(u psi)|12.3282077, 7.25"
axis_file axis_plev_n_m2.nc plev 2 "$(u N/m2)|85000, 50000"
axis_file axis_plev_cbar.nc plev 2 "$(u cbar)|85, 50"
axis_file axis_plev_torr.nc plev 2 "$(u torr)|637.552339, 375.030788"
axis_file axis_plev_mmhg.nc plev 2 "$(u mmHg)|637.552339, 375.030788"
axis_file axis_plev_kgf_cm2.nc plev 2 "$(u kgf/cm2)|0.866758781, 0.509858106"
axis_file axis_plev_pa_missing.nc plev 3 "$(u Pa)"$'\n'"  %:_FillValue = -9.e33 ;|85000, _, 50000"
axis_file axis_level_unitless_1_2.nc level 2 "|1, 2"
axis_file axis_level_units1_1_2.nc level 2 "$(u 1)|1, 2"
axis_file axis_level_unitslevel_1_2.nc level 2 "$(u level)|1, 2"
axis_file axis_level_fraction_nounits.nc level 3 "|0.995, 0.85, 0.5"
axis_file axis_model_level_number_frac.nc model_level_number 4 "  %:standard_name = \"model_level_number\" ;
|1, 1.5, 2, 2.5"
axis_file axis_lev_model_level_number_frac.nc lev 4 "  %:standard_name = \"model_level_number\" ;
$(u 1)|1, 1.5, 2, 2.5"
axis_file axis_lev_model_level_number_whole.nc lev 4 "  %:standard_name = \"model_level_number\" ;
|1, 2, 3, 4"
axis_file axis_plev_5e-5pa.nc plev 2 "$(u Pa)|5e-05, 100000"
axis_file axis_plev_small_pa.nc plev 5 "$(u Pa)|100, 10, 0.5, 0.1, 0.001"
axis_file axis_plev_9999pa.nc plev 3 "$(u Pa)|10000, 9999, 9900"
axis_file axis_plev_negative_pa.nc plev 3 "$(u Pa)|-100000, -500, 50000"
axis_file axis_level_nocoord.nc level 3 ""
axis_file axis_lev_nocoord.nc lev 5 ""
axis_file axis_step_hours.nc step 2 "  %:units = \"hours\" ;
|0, 6"
form axis_level_unitless_1_2.nc temp

mv "$list" "$dir/forms.list"
rm -rf "$dir/work"
echo "make-forms: $(grep -c . "$dir/forms.list") reads of $(cut -f1 "$dir/forms.list" | sort -u | wc -l) forms in $dir"
