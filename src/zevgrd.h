// Grid records and the grid-file and grid-calculator interfaces.
#pragma once

#include <cstdio>
#include "zev.h"

// ==== GRD_report, GRD_info, GRD_file (grd_read) ====
// One grid field, owned by its holder; the value array is released with
// GRD_free.
struct GRD_report {
    int type;          // grid identifier; 0 unknown
    int source;        // originating centre or producer; 0: no field loaded
    int version;       // encoding version (GRD_encoding_version)
    char datim[50];    // date label of the field
    char info[70];     // description label of the field
    Date date;         // base date (GRIB records, netCDF fields); other readers leave it as it was
    int model;         // model number
    int ltype;         // level type (VAR_level_code)
    int level;         // level value (VAR_level_code)
    int time;          // forecast time (VAR_time_code)
    int var;           // variable number (VAR_var_num)
    char units[15];    // unit text of the values, empty when none is given
    Domain domain;     // projection, centre, spacing and size nx by ny
    float *grid;       // nx*ny values, row 0 the top (northern) row; NULL when none
};

// What a grid file says about itself.
struct GRD_info {
    char datim[40];    // date label of the first record
    int max_x;         // grid size: the x and y dimensions of a new netCDF file
    int max_y;
    int grid_type;     // 0 grids described by a Domain, 1 by per-point coordinates
    Date date;         // date of the first record
};

// File types of the grid-file interface (GRD_file_type).
enum GRD_file_type {
    GRD_DETECT = 0,      // detect from the first bytes (reading only)
    GRD_TEXT_BARE = 1,   // package text records without the "VEDOZAV" line
    GRD_TEXT = 2,        // "VEDOZAV" text records
    GRD_BINARY = 3,      // "VEDOZAV" records with big-endian values
    GRD_OLD = 4,         // "VEDOZAV4" (read only)
    GRD_NETCDF = 11,
    GRD_GRIB = 21,
    GRD_GRID_CODE = 22   // WMO GRID code (read only)
};

// The state of one open grid file (one of the 15 slots).
struct GRD_file {
    FILE *file;        // the stream of every non-netCDF type; NULL for netCDF
    FILE *hfile;       // the GRIB index file; NULL when none
    char datim[50];    // date label of the first record
    Date date;         // date of the first record, or the netCDF base date
    int fd;            // 1 for a stream, the netCDF dataset id, -1 when none
    int grid;          // netCDF schema grid type, or the GRIB edition of the first product
    int type;          // GRD_file_type
    int itype;         // subtype (3 for a binary "VEDOZAV4" file, GRIB wrapper, netCDF product)
    char var_nm[50];   // foreign netCDF: variable name forced by "GRIDVAR"
    int var[15];       // foreign netCDF: variable number of each value variable
    int var_num;       // foreign netCDF: how many of those
    int cur_var;       // foreign netCDF: variable being read, -1 before the first
    int num;           // the record number the file is positioned at
    long max_num;      // netCDF: number of records
    long x_size, y_size, z_size, t_size;  // foreign netCDF dimension lengths
    int x_dim, y_dim, z_dim, t_dim;       // foreign netCDF dimension ids, -1 absent
    int values_id[15]; // netCDF ids of the value variables
    // netCDF ids of the per-record variables of the package schema, -1 absent.
    int x_coord_id, y_coord_id, proj_id, lat1_id, lat2_id, lon1_id, lon2_id, datim_id, info_id,
        source_id, version_id, model_id, type_id, ltype_id, level_id, time_id, var_id, dx_id,
        dy_id, nx_id, ny_id;
    int cf_time_id;    // foreign netCDF: the CF time coordinate dating the fields, -1 none
};

// ==== end GRD_report, GRD_info, GRD_file (grd_read) ====

#include "gridfile/grd_read.h"
#include "gridfile/grib.h"
#include "gridcalc/grd_tool.h"
