// Point-data records (one station's value, a file's header) and the
// point-data file and calculator interfaces.
#pragma once

#include <string>

#include "zev.h"
#include "zevgks.h"

// Kinds of point-data text file.
enum RAW_file_type {
    RAW_TYPE_DETECT = 0,     // find out on reading (RAW_chktype)
    RAW_TYPE_ZEVRAW = 1,     // "ZEVRAW" text with header
    RAW_TYPE_ZEVRAW2 = 2,    // treated exactly like RAW_TYPE_ZEVRAW
    RAW_TYPE_TEXT = 99       // headerless text of points
};

// A field selection by number: below 76 a code, -9999 none.
enum RAW_field_code {
    RAW_FIELD_NONE = -9999,
    RAW_FIELD_EACH = 1,      // the values of a line, one per call
    RAW_FIELD_ID = 2,        // the station id as the value
    RAW_FIELD_LOC = 7,       // list entries 0, 1, 2 are codes 7, 8, 9
    RAW_FIELD_VALUE = 10,    // 10 + n: the (n+1)-th value after the location
    RAW_FIELD_LAST = 75
};

// Piece of a record RAW_write writes.
enum RAW_write_mode {
    RAW_WRITE_LINE = 1,      // id, location, value and newline
    RAW_WRITE_START = 3,     // id and location
    RAW_WRITE_VALUE = 4,     // one more value
    RAW_WRITE_END = 5        // the newline
};

// A field selection as a file name carries it: a field name, or, when the
// name is empty, a code.
struct RAW_selection {
    RAW_field_code code = RAW_FIELD_EACH;
    std::string name;
};

// One point-data record.
struct RAW_report {
    char id[30];       // station identifier, the first token of the line
    int type;          // read value by value: field index of the value; written: VAR_plot_type
    int wmo;           // number at the start of an id longer than four characters
    float lat;         // latitude, or the pressure of a file located by pressure
    float lon;
    float elev;        // not read from files
    int prior;         // not used by the file layer
    float value[2];    // the value; [1] the second number of a pair such as 270,15
    char data[30];     // the value token as text
    char format[40];   // the field's format, then ':' and the token's own suffix
};

// The header of a point-data file.
struct RAW_info {
    char datim[50];        // date-label line
    char info[50];         // description line without its '!'
    char file[20];         // not used by the file layer
    const char *cmdline;   // not used by the file layer
    Date date;             // datim decoded
    int num_stat;          // -9999 once the header is read
};

// One point ready to plot, filled by the caller.
struct RAW_data {
    float x, y;        // map-plane position; -9999 not yet placed
    int type;          // VAR_plot_type deciding what is drawn
    Gattribs attr;     // the point's own attributes; set fields win
    char format[80];   // the point's own format items, ':'-separated
    char data[40];     // text: a value, marker, symbol or cover code, "pre"/"post" of lines
    float value[2];    // the value; [1] the second of a pair (wind speed in knots,
                       // the far end's longitude of a line)
};

// Point-plot attributes: sizes and offsets are fractions of the height of
// the map window.
struct RAW_attribs {
    Gattribs attrib;   // text, line, marker and fill attributes
    float intrvl;      // colour-band interval; set: points coloured by band
    float scale;       // size factor of everything drawn for a point
    float base;        // colour-band base
    float min, max;    // value limits of value[0]; -9999 none
    int type;          // VAR_plot_type given to the points of a file
    char symbol[40];   // weather-symbol file
    char text[10];     // fixed text drawn instead of the value
    char format[60];   // number format of values
    int bar;           // plane y of a vertical line from each point; -9999 none
    int marker;        // marker instead of the value; 1001 the station circle; 0 none
    int hor, vert;     // text alignment (Gtext_hor, Gtext_ver)
    float x, y;        // offset of the drawn item from the point
    int line;          // 1: join every point to the previous one
    int skip;          // of the records of a file only every skip-th is drawn
};

#include "display/raw_read.h"
#include "display/raw_tool.h"
#include "display/raw_plt.h"
