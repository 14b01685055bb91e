// core/files: the naming state shared by the file-name conventions, the
// choice of input files and the file sequences.
#pragma once

#include <string>
#include "zev.h"

namespace files_intern {

// Size of a key text (terminator included).
constexpr int KEY_LEN = 30;
// Sizes of the extension and extra-info texts (terminator included).
constexpr int EXT_LEN = 20;
constexpr int EXT_INFO_LEN = 40;

struct Naming {
    char filename[FILE_NAME_LEN];  // current name: last built, completed or chosen
    int filename_type;             // 1 given or typed explicitly, 0 generated
    std::string conv;              // convention; empty: none
    std::string hconv;             // header convention; empty: none
    int header;                    // 1 while FILE_hdr_set_date builds
    int late_off;                  // file period in seconds
    int min_size;                  // minimum size of the matched table line
    int rmin_size;                 // user minimum size
    char ext[EXT_LEN];             // extension learned from the type or a name
    char ext_info[EXT_INFO_LEN];   // extra-info suffix of a typed name
    int file_type;                 // typed-name mode
    Date file_date;                // date of the last name built or completed
    Date set;                      // user time spec
    char keys[256][KEY_LEN];       // one-letter keys, indexed by unsigned char
    bool keys_cleared;             // the first FILE_set_name empties the keys
    bool refused;                  // the last name did not fit and was refused
    int share;
    struct {
        int late_off;
        std::string conv, hconv;
        char filename[FILE_NAME_LEN];
        int filename_type;
    } save;
};

// The one naming state of the process.
Naming &naming();
void reset_naming();
void reset_sequence();

// Stores `name` in `out` (FILE_NAME_LEN).  A name that does not fit is
// reported as coming from `func`; `out` then becomes empty and false is
// returned.  `out` may be the current name's own buffer.
bool put_name(const char *func, const std::string &name, char *out);

// The path resource of a path code letter (C D F R G W I T M S); NULL for
// any other letter.
const char *path_resource(char code);
// The value of a path resource: its text, or "." when it is not set.
std::string path_value(char code);

// Reads a count after '%': the decimal digits at *p (moved past them).
// Returns the count, 1 when none is given; a count of 0 also counts as 1.
int read_count(const char *&p, bool *given);

// Reads the date groups of a '#' specification at p: year, month, day, hour,
// minute, 4, 2, 2, 2, 2 digits, each only when it begins with a digit; the
// groups read are stored in *date.  Returns the position after them.
const char *read_date_digits(const char *p, Date *date);

// Step of a negative user-time hour or minute -(offset * 100 + step); 1 when the
// step would be 0.
int spec_step(int value);

// Period update of the day, hour and minute codes: `spec` the user time field,
// `unit` the field's length in seconds; -9999 counts as no period yet.
int period_update(int period, int spec, int count, int unit, bool is_day);

}  // namespace files_intern
