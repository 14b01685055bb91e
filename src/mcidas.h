// McIDAS AREA directory and navigation records.
#pragma once

#include <cstdio>
#include <cstdint>
#include <cstddef>
#include "zev.h"

// ==== AREA directory (sat_read) ====
// The 64-word directory at the start of an AREA file.  Every word is an
// unsigned 32-bit integer but for the corners (lcor, ecor, zcor) and the
// character words (comments, stype, ctype), which are kept as they stand in
// the file.
struct MC_area_dir {
    uint32_t status;       // 0  area status
    uint32_t type;         // 1  format version, 4; its byte order gives the form of the file
    uint32_t satid;        // 2  satellite id
    uint32_t ndate;        // 3  image date, YYDDD or CYYDDD
    uint32_t ntime;        // 4  image time, HHMMSS
    int32_t lcor;          // 5  satellite line of the first image line
    int32_t ecor;          // 6  satellite element of the first image element
    int32_t zcor;          // 7
    uint32_t lsiz;         // 8  image lines
    uint32_t esiz;         // 9  elements per line
    uint32_t zsiz;         // 10 bytes per element
    uint32_t lres;         // 11 line resolution
    uint32_t eres;         // 12 element resolution
    uint32_t bands;        // 13
    uint32_t yzprefix;     // 14 prefix bytes before every image line
    uint32_t projnum;      // 15
    uint32_t cdate;        // 16
    uint32_t ctime;        // 17
    uint32_t filtmap;      // 18 band map
    uint32_t imageid;      // 19
    uint32_t resvid[4];    // 20-23
    char comments[32];     // 24-31 image description, not NUL-terminated when full
    uint32_t calkey;       // 32
    uint32_t navkey;       // 33 byte offset of the image data from the directory start
    uint32_t navkey2;      // 34
    uint32_t lprefix;      // 35
    uint32_t pdl[8];       // 36-43
    uint32_t band8;        // 44
    uint32_t idate;        // 45
    uint32_t itime;        // 46
    uint32_t startscan;    // 47 first scan line
    uint32_t doclen;       // 48
    uint32_t callen;       // 49
    uint32_t levlen;       // 50
    char stype[4];         // 51 source type text
    char ctype[4];         // 52 calibration type text
    uint32_t reserved[11]; // 53-63
};
static_assert(sizeof(MC_area_dir) == 256, "the AREA directory is 64 words");

// Navigation block records (their contents belong to the navigation).
struct MC_nav_goes;
struct MC_nav_gvar;
struct MC_nav_ps;
struct MC_nav_tanc;
struct MC_nav;

// An AREA file in memory.  The reader allocates dir, the one navigation
// block its type names and image with malloc; the holder releases them
// (SAT_free_AREA).
struct MC_area {
    MC_area_dir *dir;      // directory, in host byte order
    char type[5];          // navigation type text ("PS" or four characters), "" when unknown
    MC_nav_goes *navg;     // "GOES" block, 512 bytes
    MC_nav_gvar *navgv;    // "GVAR" block, 2560 bytes
    MC_nav_ps *navps;      // "PS" and "MSAT" blocks, 512 bytes
    MC_nav_tanc *navtanc;  // "TANC" block, 512 bytes
    MC_nav *nav;           // "MOLL", "RECT", "MERC", "LAMB" blocks, 512 bytes
    unsigned char *image;  // esiz x lsiz pixel bytes, top row first
    void *private_data;    // left to the holder
};

// ==== end AREA directory (sat_read) ====

// ==== navigation blocks (sat_tran) ====

// ==== end navigation blocks (sat_tran) ====

