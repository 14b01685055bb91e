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
// Navigation blocks as they follow the AREA directory: 32-bit words already
// in host order, word 0 the four-character type text.  The reader copies the
// block bytes into these records; their sizes are fixed by the file format.

// "GOES" spin-scan block, 128 words.  Packed angles are +-DDDMMSS and packed
// times HHMMSS.
struct MC_nav_goes {
    char type[4];         // "GOES"
    int32_t iddate;       // image date; modulo 100000 it is YYDDD
    int32_t itime;        // image start time HHMMSS
    int32_t otype;
    int32_t edate;        // orbit epoch date YYMMDD
    int32_t etime;        // orbit epoch time HHMMSS
    uint32_t semima;      // semi-major axis, km x 100
    uint32_t eccen;       // eccentricity x 1000000
    int32_t orbinc;       // inclination, degrees x 1000
    int32_t meana;        // mean anomaly at epoch, degrees x 1000
    int32_t perigee;      // argument of perigee, degrees x 1000
    int32_t asnode;       // right ascension of the ascending node, degrees x 1000
    int32_t declin;       // declination of the spin axis, packed angle
    int32_t rascen;       // right ascension of the spin axis, packed angle
    int32_t piclin;       // picture centre line
    uint32_t spinp;       // spin period, microseconds
    int32_t deglin;       // line sweep angle of the whole scan, packed angle
    int32_t lintot;       // sensors per scan x 100000 + scans
    int32_t degele;       // element sweep angle of a line, packed angle
    int32_t eletot;       // elements per line
    int32_t pitch;        // attitude misalignments, packed angles
    int32_t yaw;
    int32_t roll;
    int32_t res1;
    int32_t iajust;
    int32_t iajtim;
    int32_t res2;
    int32_t iseang;
    int32_t resskew;
    int32_t res3;
    int32_t bline1, b1timbeg, b1timend, b1count;
    int32_t bline2, b2timbeg, b2timend, b2count;
    int32_t gamma;        // element offset of the scan, elements x 100
    int32_t gamdot;       // its rate, elements per hour x 100
    int32_t reserved[80];
    char memo[32];
};
static_assert(sizeof(MC_nav_goes) == 512, "GOES block is 128 words");
static_assert(offsetof(MC_nav_goes, gamma) == 152, "GOES block layout");

// "GVAR" block, 640 words.  Angles are radians x 10000000; each attitude
// series is 55 words.
struct MC_nav_gvar {
    char sttype[4];       // "GVAR"
    int32_t idntfr;
    int32_t imcact;       // bit 0x80: orbit and attitude series not applied
    int32_t res1[2];
    int32_t reflon, refdis, reflat, refyaw;
    int32_t ratrol, ratptc, ratyaw;
    uint32_t etime[2];    // epoch, BCD time code
    int32_t edtime;
    int32_t imcrol, imcptc, imcyaw;
    int32_t ldr[13];
    int32_t rddr[11];
    int32_t dgl[9];
    int32_t doy[9];
    int32_t solinc;
    int32_t exptim;
    int32_t raawds[55];
    int32_t spc1[12];
    int32_t paawds[55];
    int32_t yaawds[55];
    int32_t spc2[18];
    int32_t rmawds[55];
    int32_t pmawds[55];
    int32_t imgday;       // (year - 1900) x 1000 + day of year
    int32_t imgtm;        // HHMMSSmmm
    int32_t imgsnd;       // 1 imager, 2 sounder
    int32_t res4[9];
    int32_t iofnc, iofec, iofni, iofei;
    int32_t res5[257];
};
static_assert(sizeof(MC_nav_gvar) == 2560, "GVAR block is 640 words");
static_assert(offsetof(MC_nav_gvar, imgday) == 1468, "GVAR block layout");
static_assert(offsetof(MC_nav_gvar, iofnc) == 1516, "GVAR block layout");

// "PS" and "MSAT" blocks, 128 words.
struct MC_nav_ps {
    char type[4];
    int32_t npline, npelem, stdlat, spacing, nrmlon, equrad, eccent;
    int32_t reserved[112];
    char memo[32];
};
static_assert(sizeof(MC_nav_ps) == 512, "PS block is 128 words");

// "TANC" block, 128 words.
struct MC_nav_tanc {
    char type[4];
    int32_t npline, npelem, spacing, stdlat, stdlon;
    int32_t reserved[114];
    char memo[32];
};
static_assert(sizeof(MC_nav_tanc) == 512, "TANC block is 128 words");

// "MOLL", "RECT", "MERC" and "LAMB" blocks, 128 words counted from 0
// (word[0] holds the type text).
struct MC_nav {
    int32_t word[120];
    char memo[32];
};
static_assert(sizeof(MC_nav) == 512, "map block is 128 words");

// Working records of the satellite navigation.

// A date YYDDD and a time in hours after 0 h of that day.
struct datim {
    int date;
    double tim;
};

// A cartesian vector in km (or a unit vector).
struct pt {
    double x;
    double y;
    double z;
};

// Spherical form of a pt: geocentric latitude and longitude in degrees,
// distance from the earth centre in km.
struct sp_pt {
    double lat;
    double lon;
    double hgt;
};

// An angle in radians with its sine and cosine.
struct angle {
    double ang;
    double sin;
    double cos;
};

// Orbital elements of a spin-scan satellite.
struct goes_orbit {
    int sat_type;        // always 1
    int anom_type;       // 0: mean anomaly given
    int sec_ord;         // 0: no second-order terms
    int epoch_date;      // YYMMDD
    int epoch_time;      // HHMMSS
    double semi_maj;     // km
    double eccent;
    double inclin;       // degrees
    double anomaly;      // mean anomaly at epoch, degrees
    double perigee;      // argument of perigee, degrees
    double asc_node;     // right ascension of the ascending node, degrees
    double period;       // the three periods are not used
    double anom_per;
    double nodal_per;
};

// Scan geometry of a spin-scan satellite.
struct goes_navigate {
    int num_lines;       // as in the block: sensors x 100000 + scans
    double deg_line;     // line sweep angle, degrees
    int num_elem;
    double deg_elem;     // element sweep angle, degrees
    double spin_rate;    // spin period, hours
    double declin;       // spin axis, degrees
    double right_asc;
    int center_line;
    double prec_rate;    // always 0
    double prec_dir;
    double pitch;        // attitude misalignments, degrees
    double yaw;
    double roll;
};

// One attitude angle series of the GVAR orbit and attitude model.

// A monomial sinusoid: magnitude x (orbit angle - zero angle)^mord x
// cos(ord x orbit angle + phase).
struct mono_sin {
    int ord;             // order of the sinusoid the monomial applies to
    int mord;            // order of the monomial
    float sinus[3];      // magnitude, phase, orbit angle where it is zero (radians)
};

struct ang_wds {
    float expn[3];       // exponential magnitude (rad), time constant (min), mean angle (rad)
    int nsinus;          // sinusoids used, 0..15
    float sinus[30];     // magnitude and phase of orders 1 to 15, in pairs
    int nmsin;           // monomial sinusoids used, 0..4
    mono_sin msin[4];
};

// The GVAR orbit and attitude set installed for one image.  Angles in
// radians, distances in km, times in minutes since 1950-01-01 0 h.
struct gvar_navigate {
    char sttype[4];
    int idntfr;
    int imcact;          // bit 0x80: the series are not applied
    float reflon;        // reference longitude
    float refdis;        // radial distance from the nominal orbit, km
    float reflat;        // reference latitude
    float refyaw;        // orbit yaw
    float ratrol;        // reference roll, pitch and yaw attitude
    float ratptc;
    float ratyaw;
    double epoch;        // orbit and attitude epoch
    float edtime;
    float imcrol;        // image motion compensation roll, pitch, yaw
    float imcptc;
    float imcyaw;
    float ldr[13];       // longitude series
    float rddr[11];      // radial distance series, km
    float dgl[9];        // geocentric latitude series
    float doy[9];        // orbit yaw series
    float solinc;        // solar orbit rate, rad per minute
    float exptim;        // start of the exponential terms after the epoch, min
    ang_wds raawds;      // roll
    ang_wds paawds;      // pitch
    ang_wds yaawds;      // yaw
    ang_wds rmawds;      // roll misalignment
    ang_wds pmawds;      // pitch misalignment
    double imgtim;       // image time
    int imgsnd;          // instrument: 0 imager, 1 sounder
};

// ==== end navigation blocks (sat_tran) ====

