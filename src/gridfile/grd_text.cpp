// The package's own grid files: "VEDOZAV" records with text or big-endian
// values (types 2 and 3), the same records without the file line (type 1)
// and the older "VEDOZAV4" layout (type 4, read only).
//
// A record is a date line, an info line ("<version>-<description>"), for
// versions 2 to 4 a numbers line ("source version model type ltype level
// time var[:units]"), an optional ":units" word, a projection word with the
// domain numbers, and the values: one text number each (versions 0 to 2),
// nx*ny big-endian 4-byte floats after the newline that ends the domain
// numbers (version 3), or a reference line naming an external value file
// (version 4).
//
// Lines are read as the core line readers read them: a line's newline stays
// in the stream and the next read passes over it.  Every stored position is
// therefore either the start of a file or the newline that ends a line, and
// the binary values are followed by a newline that the next read passes
// over in the same way.  A newline may have a carriage return before it (a
// file through a conversion of its line ends): text records read as they
// did before it, binary records, whose values it shifted, are refused.
#include "gridfile/grd_format.h"
#include "gridfile/grd_io.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdio_ext.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/date.h"
#include "core/files.h"
#include "core/mess.h"
#include "core/mess_held.h"
#include "core/region.h"
#include "core/string.h"
#include "core/tools.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kWarn = 64;    // a field read, with less than its file says
constexpr size_t kLineMax = 4096;        // characters kept of one line or word
constexpr char kFileLine[] = "VEDOZAV";
constexpr char kDefaultFormat[] = "%14.8e";
constexpr size_t kBlock = 65536;         // values converted per write of binary values

// Field lengths of the records (their arrays less the terminator).
constexpr int kDatimLen = sizeof(GRD_report::datim) - 1;
constexpr int kInfoDatimLen = sizeof(GRD_info::datim) - 1;
constexpr int kInfoLen = sizeof(GRD_report::info) - 1;
constexpr int kUnitsLen = sizeof(GRD_report::units) - 1;

// Message texts.
constexpr char kMsgOpen[] = "GRD_read: Unable to open grid file: %s\n";
constexpr char kMsgSize[] = "GRD_read: Invalid grid size %d x %d in record %d: %s\n";
constexpr char kMsgCut[] = "GRD_read: Grid file ends inside the values of record %d: %s\n";
constexpr char kMsgHeaderCut[] = "GRD_read: Grid file ends inside the header of record %d: %s\n";
constexpr char kMsgUnended[] =
    "GRD_read: The last value of record %d has no newline after it: the record may be cut short; a file written "
    "whole ends with a newline: %s\n";
constexpr char kMsgNoNewline[] =
    "GRD_read: The binary values of record %d are not followed by their newline: the file is cut or damaged: %s\n";
constexpr char kMsgLoneCr[] =
    "GRD_read: A header line of record %d holds a carriage return without a newline after it: its lines do not end "
    "as grid records' lines end: %s\n";
constexpr char kMsgLongUnits[] =
    "GRD_read: The units of record %d are longer than a grid's units hold (%d characters): it has no units: %s\n";
constexpr char kMsgBadValue[] = "GRD_read: Bad grid value in record %d: %s\n";
constexpr char kMsgConverted[] =
    "GRD_read: The header lines of binary record %d end in a carriage return and newline: the file went through a "
    "conversion of its line ends, which shifts binary values: %s\n";
constexpr char kMsgExtCut[] = "GRD_read: Value file cut short or damaged: %s\n";
constexpr char kMsgWriteSize[] = "GRD_write: Invalid grid size: %d x %d\n";
constexpr char kMsgWriteProj[] = "GRD_write: Projection %d cannot be written to a grid file\n";
constexpr char kMsgWrite[] = "GRD_write: Unable to write grid file: %s\n";

// Reading state of a slot on standard input, which cannot be repositioned:
// GRD_text_getinfo has taken the first record's date line from the stream.
struct StreamSlot {
    const GRD_file *owner = nullptr;   // the record the state belongs to
    bool date_taken = false;           // the next read takes the slot's datim
    int reads = 0;                     // records read since GRD_text_getinfo
};

struct State {
    std::array<StreamSlot, GRD_MAX_FILES> stream;
};
State state;

// ---- lines, words and numbers ----

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next line, read as fgetline reads it (a newline left by the previous
// read is passed over first; the line's own newline stays in the stream),
// but whole: a line is never split, characters past kLineMax are dropped.
// At the start of the file no read came before: a newline there ends an
// empty first line (the date line of a record written without a date
// label), and is read with it.  false at the end of the file.
//
// Carriage returns before a newline are part of the newline: a file put
// through a conversion of its line ends (an editor, a mail, a transfer from
// another system; twice, which gives two carriage returns) reads as it did
// before it.  Its header lines then end in carriage return and newline,
// which `crlf` (when given) tells; the stream stays at the newline, as for
// a line of its own end.  Carriage returns before anything else are the
// line's own.
bool get_line(FILE *f, std::string &line, bool *crlf = nullptr)
{
    line.clear();
    bool cr_end = false;
    const bool at_start = std::ftell(f) == 0;
    bool first = true;   // the newline the previous read left may come first
    int c = std::getc(f);
    for (;;) {
        size_t crs = 0;
        while (c == '\r') {
            ++crs;
            c = std::getc(f);
        }
        if (c == '\n') {
            cr_end = crs > 0;
            if (!first || at_start) {
                // The line's end; the empty first line of the file is
                // taken with its newline, so that the next read does not
                // begin at the start again.
                if (!at_start || !first) std::ungetc(c, f);
                break;
            }
            // The newline of the previous line.
            first = false;
            cr_end = false;
            c = std::getc(f);
            continue;
        }
        first = false;
        if (crs > 0) line.append(std::min(crs, kLineMax - std::min(kLineMax, line.size())), '\r');
        if (c == EOF) break;
        if (line.size() < kLineMax) line += static_cast<char>(c);
        c = std::getc(f);
    }
    if (c == EOF && line.empty()) return false;
    if (crlf) *crlf = cr_end;
    return true;
}

// The next blank-separated word; the blank after it stays in the stream.
bool get_word(FILE *f, std::string &word)
{
    word.clear();
    int c;
    do c = std::getc(f);
    while (c != EOF && is_blank(c));
    if (c == EOF) return false;
    while (c != EOF && !is_blank(c)) {
        if (word.size() < kLineMax) word += static_cast<char>(c);
        c = std::getc(f);
    }
    if (c != EOF) std::ungetc(c, f);
    return true;
}

// Passes over the rest of the line and its newline; `crlf` tells whether a
// carriage return came right before the newline.
bool skip_line_end(FILE *f, bool *crlf)
{
    int c, before = EOF;
    while ((c = std::getc(f)) != EOF && c != '\n') before = c;
    *crlf = c == '\n' && before == '\r';
    return c == '\n';
}

// Whether a line holds nothing but blanks (or nothing).
bool blank_line(const std::string &line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return is_blank(static_cast<unsigned char>(c)); });
}

bool parse_float(const char *s, float *v)
{
    char *end = nullptr;
    const float x = std::strtof(s, &end);
    if (end == s || *end) return false;
    *v = x;
    return true;
}

// A whole word of `len` characters as a float, as parse_float reads it but
// faster: the value loops read a million of them per grid.
bool parse_value(const char *s, size_t len, float *v)
{
    const char *p = s + (len > 0 && *s == '+' ? 1 : 0);
    const auto [end, ec] = std::from_chars(p, s + len, *v);
    if (ec == std::errc() && end == s + len) return true;
    // Values beyond a float's range (and forms from_chars does not take)
    // are read as the C library reads them.
    return parse_float(s, v);
}

bool parse_int(const char *s, int *v)
{
    char *end = nullptr;
    errno = 0;
    const long x = std::strtol(s, &end, 10);
    if (end == s || *end || errno == ERANGE || x < INT_MIN || x > INT_MAX) return false;
    *v = static_cast<int>(x);
    return true;
}

// Bytes from the stream position to the end of a regular file; -1 when not
// known (a pipe or a terminal).  `size`: the file's size as the read in
// progress found it (GRD_slot_size), -1 to look.
long long bytes_left(FILE *f, long long size = -1)
{
    if (size >= 0) {
        const long pos = std::ftell(f);
        return pos < 0 ? -1 : size - pos;
    }
    struct stat sb;
    if (fstat(fileno(f), &sb) != 0 || !S_ISREG(sb.st_mode)) return -1;
    const long pos = std::ftell(f);
    return pos < 0 ? -1 : static_cast<long long>(sb.st_size) - pos;
}

// ---- values ----

// How a run of values read ends: every value read; the file ends before
// the last one; the last one ends the file with no newline after it (it
// may be cut short: "12" of "1234" reads as a number); a word that is no
// number.
enum class Read { ok, end, unended, bad };

// Reads `n` text numbers into `out` (NULL: only passes over them).  Any
// white space separates them; a word that is not a whole number is bad,
// and with `whole_lines` (the grid file's own values, each written on a
// line of its own) one that ends the file, with no white space after it,
// may be cut short: the values end there (unended for the last value).
// `check`: with no `out`, each word is still read as a number.
Read read_text_values(FILE *f, float *out, size_t n, bool whole_lines = true, bool check = false)
{
    float checked = 0;
    char tok[64];
    Read result = Read::ok;
    flockfile(f);
    // The character after each value is kept for the next one rather than
    // put back: only the last is, so that the stream stays at the end of
    // the values.
    int c = n > 0 ? getc_unlocked(f) : EOF;
    for (size_t i = 0; i < n && result == Read::ok; ++i) {
        while (c != EOF && is_blank(c)) c = getc_unlocked(f);
        if (c == EOF) {
            result = Read::end;
            break;
        }
        size_t len = 0;
        bool too_long = false;
        while (c != EOF && !is_blank(c)) {
            if (len < sizeof tok - 1) tok[len++] = static_cast<char>(c);
            else too_long = true;
            c = getc_unlocked(f);
        }
        // A value the file ends in may have been cut: written values are
        // each followed by a newline.
        if (c == EOF && whole_lines) {
            result = i + 1 == n ? Read::unended : Read::end;
            break;
        }
        tok[len] = '\0';
        if ((out || check) && (too_long || !parse_value(tok, len, out ? &out[i] : &checked))) result = Read::bad;
    }
    if (c != EOF) ungetc(c, f);
    funlockfile(f);
    return result;
}

// Reads `n` 4-byte floats as one block; `big_endian` swaps them to the host
// order, otherwise they are taken as they are.
bool read_binary_values(FILE *f, float *out, size_t n, bool big_endian)
{
    if (std::fread(out, sizeof(float), n, f) != n) return false;
    if (big_endian) {
        swap_setup(1);
        swap_longs(reinterpret_cast<unsigned char *>(out), static_cast<int>(n));
    }
    return true;
}

// Passes over `bytes` bytes of a file of `size` bytes (-1: to be looked
// at): a seek within a regular file, a read elsewhere.  A few octets are
// read too: they are mostly in the stream's buffer already, where a seek
// would ask the system where the file stands.
bool skip_bytes(FILE *f, long long bytes, long long size = -1)
{
    char buf[8192];
    const long long left = bytes_left(f, size);
    if (left >= 0) {
        if (bytes > left) return false;
        if (bytes > static_cast<long long>(sizeof buf)) return std::fseek(f, static_cast<long>(bytes), SEEK_CUR) == 0;
    }
    while (bytes > 0) {
        const size_t want = static_cast<size_t>(std::min<long long>(bytes, sizeof buf));
        if (std::fread(buf, 1, want, f) != want) return false;
        bytes -= static_cast<long long>(want);
    }
    return true;
}

// Moves the stream to `at`.  A stream already there (the next record read
// after the last) is left as it is: a seek asks the system where the file
// stands even within the stream's buffer.  One at its end is sought all
// the same, which lets it read what was added since.
void seek_to(FILE *f, long at)
{
    if (!std::feof(f) && !std::ferror(f) && std::ftell(f) == at) return;
    std::fseek(f, at, SEEK_SET);
}

// Turns values read in storage order into the array order: colflag other
// than 1 stores each row from the last column, rowflag other than 1 stores
// the rows from the bottom one.
void place_values(float *grid, int nx, int ny, int colflag, int rowflag)
{
    if (colflag != 1)
        for (int r = 0; r < ny; ++r) std::reverse(grid + static_cast<size_t>(r) * nx, grid + static_cast<size_t>(r + 1) * nx);
    if (rowflag != 1)
        for (int r = 0; r < ny / 2; ++r)
            std::swap_ranges(grid + static_cast<size_t>(r) * nx, grid + static_cast<size_t>(r + 1) * nx,
                             grid + static_cast<size_t>(ny - 1 - r) * nx);
}

// ---- one record ----

// What the header lines of a record say about its values.
struct Record {
    int index;       // record number, for messages
    int layout;      // value layout: 0 to 2 text, 3 binary, 4 external file
    std::string ref; // the reference line of an external value file
    // The projection word is one of the table's or a number (the old
    // layout's centre latitude), not any word taken for one.
    bool word_known = false;
};

// Splits "<version>-<description>"; a line without a version 0 to 4
// followed directly by '-' is version 0 and the description as a whole.
int split_info(const std::string &line, std::string *desc)
{
    const char *s = line.c_str();
    char *end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (end != s && *end == '-' && v >= 0 && v <= 4) {
        *desc = end + 1;
        return static_cast<int>(v);
    }
    *desc = line;
    return 0;
}

// Scans the numbers line: eight integers and, right after them, ':' and
// the units.  Fields that do not scan keep their values.  Units longer
// than the record holds leave it none (cut, they could name another unit:
// "kg_m-2_per_12_hours" would read "kg m-2 per 12"): false then.
bool scan_numbers(const std::string &line, GRD_report *grd)
{
    int *fields[] = {&grd->source, &grd->version, &grd->model, &grd->type,
                     &grd->ltype, &grd->level, &grd->time, &grd->var};
    const char *p = line.c_str();
    int k = 0;
    for (; k < 8; ++k) {
        char *end = nullptr;
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) break;
        *fields[k] = static_cast<int>(v);
        p = end;
    }
    if (k == 8 && *p == ':' && p[1] && !is_blank(static_cast<unsigned char>(p[1]))) {
        const char *u = p + 1;
        size_t len = 0;
        while (u[len] && !is_blank(static_cast<unsigned char>(u[len]))) ++len;
        if (len > static_cast<size_t>(kUnitsLen)) return false;
        strntcpy(grd->units, u, static_cast<int>(len));
    }
    return true;
}

// Reads a domain number; false at the end of the file.  A word that is not
// a number leaves the field missing.
bool next_float(FILE *f, float *v)
{
    std::string w;
    if (!get_word(f, w)) return false;
    parse_float(w.c_str(), v);
    return true;
}

bool next_int(FILE *f, int *v)
{
    std::string w;
    if (!get_word(f, w)) return false;
    parse_int(w.c_str(), v);
    return true;
}

// The projection word `word` and the domain numbers after it.  Versions 1
// give longitudes positive to the west.  false at the end of the file.
bool read_projection(FILE *f, const std::string &word, Domain *d, bool west_positive)
{
    const std::string key = word.substr(0, 2);
    bool pole_given = false;
    if (key == "LL" || key == "PS" || key == "LC") {
        d->proj = key == "LL" ? DOM_LATLON : key == "PS" ? DOM_PSTEREO : DOM_LAMB;
        // Values after ':' in the word itself.
        std::vector<std::string> vals;
        if (word.size() > 2 && word[2] == ':') {
            size_t at = 3;
            while (vals.size() < 5) {
                const size_t colon = word.find(':', at);
                vals.push_back(word.substr(at, colon == std::string::npos ? std::string::npos : colon - at));
                if (colon == std::string::npos) break;
                at = colon + 1;
            }
        }
        // Two to five values are plat, plon and the three parameters, in
        // every projection; one value is plon.
        if (vals.size() >= 2) {
            float *dst[] = {&d->plat, &d->plon, &d->param[0], &d->param[1], &d->param[2]};
            for (size_t i = 0; i < vals.size(); ++i) parse_float(vals[i].c_str(), dst[i]);
            pole_given = true;
        } else if (!vals.empty()) {
            pole_given = parse_float(vals[0].c_str(), &d->plon);
        }
        if (!next_float(f, &d->clat) || !next_float(f, &d->clon) || !next_float(f, &d->dx) ||
            !next_float(f, &d->dy) || !next_int(f, &d->nx) || !next_int(f, &d->ny))
            return false;
    } else if (key == "ME") {
        d->proj = DOM_MERC;
        if (word.size() > 3 && word[2] == ':') {
            float *dst[] = {&d->plat, &d->plon, &d->param[0], &d->param[1], &d->param[2]};
            size_t at = 3;
            for (float *v : dst) {
                const size_t colon = word.find(':', at);
                parse_float(word.substr(at, colon == std::string::npos ? std::string::npos : colon - at).c_str(), v);
                if (colon == std::string::npos) break;
                at = colon + 1;
            }
        }
        if (!next_float(f, &d->clat) || !next_float(f, &d->clon) || !next_float(f, &d->dx) ||
            !next_float(f, &d->dy) || !next_int(f, &d->nx) || !next_int(f, &d->ny))
            return false;
    } else {
        // The old polar stereographic layout: the word is the centre latitude.
        d->proj = DOM_PSTEREO;
        parse_float(word.c_str(), &d->clat);
        if (!next_float(f, &d->clon) || !next_float(f, &d->dx) || !next_int(f, &d->nx) || !next_int(f, &d->ny))
            return false;
        d->dy = d->dx;
    }
    if (west_positive && d->clon != MISSING_F) d->clon = -d->clon;
    // The pole of a lat/lon or polar stereographic grid defaults to its
    // centre, taken after the sign of a version 1 longitude is turned.
    if (!pole_given && (d->proj == DOM_LATLON || (d->proj == DOM_PSTEREO && key == "PS"))) d->plon = d->clon;
    return true;
}

// Reads the header lines of one record into `grd` and leaves the stream at
// its values.  -1 at the end of the file or on a damaged header, after a
// message.  The end is silent where no record begins: no date line (the
// end of a record loop), or nothing but blank lines and blanks after the
// last record (a file an editor left so).  A date line that is not blank
// has begun a record: a file that ends after it is cut.
int read_header(int grd_fd, GRD_file *gf, GRD_report *grd, Record *rec, const char *slot_datim)
{
    FILE *f = gf->file;
    std::string line;
    // Header lines that end in carriage return and newline.
    bool crlf = false, line_crlf = false;
    if (slot_datim) {
        line = slot_datim;
    } else {
        do {
            if (!get_line(f, line, &line_crlf)) return -1;
        } while (line.compare(0, 7, kFileLine) == 0 && line.find('\r') == std::string::npos);
        crlf = line_crlf;
    }
    auto cut = [&] {
        MESS_print(kError, kMsgHeaderCut, rec->index, GRD_slot_name(grd_fd));
        return -1;
    };
    // A carriage return within a line that holds more than blanks: lines
    // ended by carriage returns alone (the whole file may be one line, the
    // file line first), which no record's lines are.
    auto lone_cr = [&](const std::string &l) { return l.find('\r') != std::string::npos && !blank_line(l); };
    auto refuse_lone_cr = [&] {
        MESS_print(kError, kMsgLoneCr, rec->index, GRD_slot_name(grd_fd));
        return -1;
    };
    if (lone_cr(line)) return refuse_lone_cr();
    std::string desc;
    std::string info_line;
    if (!get_line(f, info_line, &line_crlf)) return blank_line(line) ? -1 : cut();
    crlf = crlf || line_crlf;
    if (lone_cr(info_line)) return refuse_lone_cr();
    // Blank lines to the end of the file are no record.
    const bool blank_so_far = blank_line(line) && blank_line(info_line);
    int version = split_info(info_line, &desc);
    if (gf->type == GRD_OLD) version = gf->itype;
    rec->layout = version;

    std::free(grd->grid);
    grd->grid = nullptr;
    strntcpy(grd->datim, line.c_str(), kDatimLen);
    strntcpy(grd->info, desc.c_str(), kInfoLen);
    grd->source = 1;
    grd->version = version;
    grd->model = 1;
    grd->type = grd->ltype = grd->level = grd->time = grd->var = 0;
    DOM_init(&grd->domain);

    // Past the info line a record has begun: a file that ends there is cut.
    const bool numbers = gf->type == GRD_OLD ? gf->itype == 3 : version >= 2;
    if (numbers) {
        if (!get_line(f, line, &line_crlf)) return cut();
        crlf = crlf || line_crlf;
        if (!scan_numbers(line, grd)) MESS_print(kWarn, kMsgLongUnits, rec->index, kUnitsLen, GRD_slot_name(grd_fd));
    }

    std::string word;
    if (!get_word(f, word)) return blank_so_far ? -1 : cut();
    if (gf->type == GRD_OLD) {
        // One word holds the whole domain text; the character after it ends it.
        crlf = std::getc(f) == '\r' || crlf;
        DOM_decode(word.c_str(), &grd->domain);
        rec->word_known = true;
    } else {
        if (word[0] == ':') {
            if (word.size() - 1 > static_cast<size_t>(kUnitsLen))
                MESS_print(kWarn, kMsgLongUnits, rec->index, kUnitsLen, GRD_slot_name(grd_fd));
            else
                strntcpy(grd->units, word.c_str() + 1, kUnitsLen);
            if (!get_word(f, word)) return cut();
        }
        const std::string key = word.substr(0, 2);
        float clat;
        rec->word_known = key == "LL" || key == "PS" || key == "LC" || key == "ME" || parse_float(word.c_str(), &clat);
        if (!read_projection(f, word, &grd->domain, version == 1)) return cut();
        // Binary values begin right after the newline of the domain numbers.
        if (version == 3) {
            if (!skip_line_end(f, &line_crlf)) return cut();
            crlf = crlf || line_crlf;
        }
    }
    // A conversion of line ends that gave the header lines carriage returns
    // gave one to every newline octet among the binary values as well: they
    // are shifted, whatever octet ends them, and are not read.
    if (rec->layout == 3 && crlf) {
        MESS_print(kError, kMsgConverted, rec->index, GRD_slot_name(grd_fd));
        return -1;
    }
    const int nx = grd->domain.nx, ny = grd->domain.ny;
    if (nx < 1 || ny < 1 || static_cast<int64_t>(nx) * ny > INT_MAX) {
        MESS_print(kError, kMsgSize, nx, ny, rec->index, GRD_slot_name(grd_fd));
        return -1;
    }
    if (rec->layout == 4 && !get_line(f, rec->ref)) {
        MESS_print(kError, kMsgCut, rec->index, GRD_slot_name(grd_fd));
        return -1;
    }
    return 0;
}

// After binary values: their newline, which stays in the stream.  A file
// that ends right after them has them all (the newline alone is missing);
// any other byte there (values shifted by octets put in or taken out) is
// no record of this layout.  A conversion of line ends is told earlier, by
// the header lines (read_header).  The old layout's files are read as
// before.
bool binary_values_end(const GRD_file *gf, FILE *f)
{
    if (gf->type == GRD_OLD) return true;
    const int c = std::getc(f);
    if (c == EOF) return true;
    std::ungetc(c, f);
    return c == '\n';
}

// Says why the values of a record could not be read.
void values_failed(int grd_fd, const Record &rec, Read why)
{
    const char *msg = why == Read::bad ? kMsgBadValue : why == Read::unended ? kMsgUnended : kMsgCut;
    MESS_print(kError, msg, rec.index, GRD_slot_name(grd_fd));
}

// Passes over the values of a record whose header was read, in a file of
// `size` bytes (-1: not known).
int skip_values(int grd_fd, GRD_file *gf, const GRD_report *grd, const Record &rec, long long size)
{
    const size_t n = static_cast<size_t>(grd->domain.nx) * grd->domain.ny;
    Read r = Read::ok;
    if (rec.layout == 3) {
        if (!skip_bytes(gf->file, static_cast<long long>(n) * 4, size)) {
            r = Read::end;
        } else if (!binary_values_end(gf, gf->file)) {
            MESS_print(kError, kMsgNoNewline, rec.index, GRD_slot_name(grd_fd));
            return -1;
        }
    } else if (rec.layout != 4) {
        r = read_text_values(gf->file, nullptr, n);
    }
    if (r == Read::ok) return 0;
    values_failed(grd_fd, rec, r);
    return -1;
}

// Reads the values of a version 4 record from the value file its reference
// line names: "kind file offset colflag rowflag".
int read_external(GRD_report *grd, const std::string &ref)
{
    std::vector<std::string> words;
    for (size_t at = 0; words.size() < 5;) {
        at = ref.find_first_not_of(" \t\r", at);
        if (at == std::string::npos) break;
        const size_t end = ref.find_first_of(" \t\r", at);
        words.push_back(ref.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    words.resize(5);
    const bool text = words[0][0] == 'A';
    const std::string &file = words[1];
    char *end = nullptr;
    errno = 0;
    long offset = std::strtol(words[2].c_str(), &end, 10);
    if (errno == ERANGE) offset = -1;
    int colflag = 1, rowflag = 1;
    parse_int(words[3].c_str(), &colflag);
    parse_int(words[4].c_str(), &rowflag);

    // The name is data: a command ('|') or a standard stream is never taken
    // from a grid file.
    FILE_ptr vf;
    if (!file.empty() && file[0] != '|' && !FILE_is_stdio(file.c_str())) vf.reset(FILE_open(file.c_str(), "r"));
    if (!vf) {
        MESS_print(kError, kMsgOpen, file.c_str());
        return -1;
    }
    const size_t n = static_cast<size_t>(grd->domain.nx) * grd->domain.ny;
    const long long need = text ? static_cast<long long>(2 * n - 1) : static_cast<long long>(4 * n);
    bool ok = offset >= 0 && std::fseek(vf.get(), offset, SEEK_SET) == 0;
    if (ok) {
        // A value file too short for the grid is refused before any memory
        // is taken; one of unknown length (a FIFO) is read until it ends.
        const long long left = bytes_left(vf.get());
        ok = left < 0 || left >= need;
    }
    if (ok && !GRD_alloc(grd)) return -1;
    if (ok) {
        ok = text ? read_text_values(vf.get(), grd->grid, n, false) == Read::ok
                  : read_binary_values(vf.get(), grd->grid, n, false);
    }
    if (!ok) {
        MESS_print(kError, kMsgExtCut, file.c_str());
        std::free(grd->grid);
        grd->grid = nullptr;
        return -1;
    }
    place_values(grd->grid, grd->domain.nx, grd->domain.ny, colflag, rowflag);
    return 0;
}

// Reads the values of a record whose header was read.
int read_values(int grd_fd, GRD_file *gf, GRD_report *grd, const Record &rec)
{
    if (rec.layout == 4) return read_external(grd, rec.ref);
    const size_t n = static_cast<size_t>(grd->domain.nx) * grd->domain.ny;
    // A file that cannot hold the values is refused before any memory is
    // taken for them (each text value takes a character and a separator).
    const long long left = bytes_left(gf->file, GRD_slot_size(grd_fd));
    const long long need = rec.layout == 3 ? static_cast<long long>(4 * n) : static_cast<long long>(2 * n - 1);
    if (left >= 0 && left < need) {
        MESS_print(kError, kMsgCut, rec.index, GRD_slot_name(grd_fd));
        return -1;
    }
    if (!GRD_alloc(grd)) return -1;
    Read r = Read::ok;
    if (rec.layout == 3) r = read_binary_values(gf->file, grd->grid, n, true) ? Read::ok : Read::end;
    else r = read_text_values(gf->file, grd->grid, n);
    if (r == Read::ok && rec.layout == 3 && !binary_values_end(gf, gf->file)) {
        MESS_print(kError, kMsgNoNewline, rec.index, GRD_slot_name(grd_fd));
        r = Read::bad;
    } else if (r != Read::ok) {
        values_failed(grd_fd, rec, r);
    }
    if (r != Read::ok) {
        std::free(grd->grid);
        grd->grid = nullptr;
        return -1;
    }
    return 0;
}

int read_record(int grd_fd, GRD_file *gf, GRD_report *grd, bool values, const char *slot_datim)
{
    Record rec{gf->num, 0, {}};
    if (read_header(grd_fd, gf, grd, &rec, slot_datim) != 0) return -1;
    return values ? read_values(grd_fd, gf, grd, rec) : skip_values(grd_fd, gf, grd, rec, GRD_slot_size(grd_fd));
}

StreamSlot &stream_slot(int grd_fd, const GRD_file *gf)
{
    StreamSlot &s = state.stream[grd_fd];
    if (s.owner != gf) s = StreamSlot{gf, false, 0};
    return s;
}

// Standard input cannot be repositioned: every read takes the next record.
int read_stream(int grd_fd, GRD_file *gf, GRD_report *grd, bool values, int *grdnum)
{
    StreamSlot &s = stream_slot(grd_fd, gf);
    gf->num = s.reads++;
    const bool from_slot = s.date_taken;
    s.date_taken = false;
    const int r = read_record(grd_fd, gf, grd, values, from_slot ? gf->datim : nullptr);
    if (r == 0 && values) *grdnum = gf->num;
    return r;
}

// ---- writing ----

// A float as text that reads back as the same float: "%f" where that is
// exact (the common case, and the form older files have), else nine
// significant digits.
std::string exact_float(float v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", v);
    if (std::strtof(buf, nullptr) != v) std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// Whether a pole value reads back as it was when the word leaves it out:
// missing, or the centre value a missing pole stands for.
bool pole_implied(float pole, float centre) { return pole == MISSING_F || pole == centre; }

// The projection word of a domain, written so that the domain reads back
// equal (DOM_comp); false for a projection these records cannot describe.
// The pole and parameters go into the word only where the bare word would
// read back otherwise: then all five, plat, plon and the three parameters.
bool projection_word(const Domain &d, std::string *word)
{
    const char *key;
    switch (d.proj) {
    case DOM_LATLON: key = "LL"; break;
    case DOM_MERC: key = "ME"; break;
    case DOM_PSTEREO: key = "PS"; break;
    case DOM_LAMB: key = "LC"; break;
    default: return false;
    }
    const bool params = d.param[0] != MISSING_F || d.param[1] != MISSING_F || d.param[2] != MISSING_F;
    // A bare "ME" word gives no pole; the others read a missing plon as clon.
    const bool plon_implied = d.proj == DOM_MERC ? d.plon == MISSING_F : pole_implied(d.plon, d.clon);
    const bool plat_implied = d.proj == DOM_MERC ? d.plat == MISSING_F : pole_implied(d.plat, d.clat);
    std::string w(key);
    if (params || !plat_implied) {
        for (float v : {d.plat, d.plon, d.param[0], d.param[1], d.param[2]}) {
            w += ':';
            w += exact_float(v);
        }
    } else if (!plon_implied || (d.proj == DOM_LAMB && d.plon != MISSING_F)) {
        w += ':';
        w += exact_float(d.plon);
    }
    w += ' ';
    *word = std::move(w);
    return true;
}

void write_binary_values(FILE *f, const float *grid, size_t n)
{
    std::vector<float> block(std::min(n, kBlock));
    swap_setup(1);
    for (size_t at = 0; at < n; at += block.size()) {
        const size_t k = std::min(block.size(), n - at);
        std::memcpy(block.data(), grid + at, k * sizeof(float));
        swap_longs(reinterpret_cast<unsigned char *>(block.data()), static_cast<int>(k));
        std::fwrite(block.data(), sizeof(float), k, f);
    }
    std::fputc('\n', f);
}

void write_text_values(FILE *f, const float *grid, size_t n)
{
    if (*GRD_get_format()) {
        const char *format = GRD_get_format();
        flockfile(f);
        for (size_t i = 0; i < n; ++i) {
            std::fprintf(f, format, static_cast<double>(grid[i]));
            putc_unlocked('\n', f);
        }
        funlockfile(f);
        return;
    }
    // The default "%14.8e": a finite float always takes 14 or more
    // characters in it, so the shortest exact text with 8 decimals is the
    // same text printf makes.
    // A block of at most kBlock values at a time, no larger than the grid
    // needs: a small record is not worth a large buffer.
    std::vector<char> buf(std::min(n, kBlock) * 24);
    size_t used = 0;
    for (size_t i = 0; i < n; ++i) {
        char *at = buf.data() + used;
        if (std::isfinite(grid[i])) {
            at = std::to_chars(at, at + 23, grid[i], std::chars_format::scientific, 8).ptr;
        } else {
            at += std::snprintf(at, 23, kDefaultFormat, static_cast<double>(grid[i]));
        }
        *at++ = '\n';
        used = static_cast<size_t>(at - buf.data());
        if (used > buf.size() - 24) {
            std::fwrite(buf.data(), 1, used, f);
            used = 0;
        }
    }
    std::fwrite(buf.data(), 1, used, f);
}

}  // namespace

int GRD_text_getinfo(int grd_fd, GRD_file *gf, GRD_info *info)
{
    FILE *f = gf->file;
    if (!f || f == stdout) return -1;
    std::string line;
    bool ok = get_line(f, line);
    if (ok && gf->type == GRD_OLD && line.compare(0, 8, "VEDOZAV4") == 0)
        gf->itype = line.size() > 8 && line[8] == 'B' ? 3 : 0;
    while (ok && line.compare(0, 7, kFileLine) == 0) ok = get_line(f, line);
    if (!ok) line.clear();
    strntcpy(info->datim, line.c_str(), kInfoDatimLen);
    strntcpy(gf->datim, line.c_str(), kDatimLen);
    DATE_decode_label(line.c_str(), &info->date);
    gf->date = info->date;
    info->grid_type = 0;
    gf->num = 0;
    GRD_positions(grd_fd) = GRD_layer_pos{};
    StreamSlot &s = stream_slot(grd_fd, gf);
    s.date_taken = ok;
    s.reads = 0;
    return 0;
}

int GRD_text_read(int grd_fd, GRD_file *gf, GRD_report *grd, int rep_type, int *grdnum)
{
    const bool values = rep_type == 0;
    FILE *f = gf->file;
    if (!f || f == stdout) return -1;
    if (f == stdin) return read_stream(grd_fd, gf, grd, values, grdnum);

    GRD_layer_pos &pos = GRD_positions(grd_fd);
    const int want = *grdnum;
    if (want < gf->num) {
        GRD_slot_rewind(grd_fd, gf);
        pos.new_pos = -1;
    } else if (want == gf->num + 1 && pos.new_pos > 0) {
        seek_to(f, pos.new_pos);
        ++gf->num;
    } else {
        // The same record again, or one further on: from the current record.
        seek_to(f, pos.cur_pos);
    }
    // Records before the one asked for are passed over, so that record n is
    // always the n-th record of the file.
    GRD_report scratch{};
    while (gf->num < want) {
        GRD_init(&scratch);
        const int r = read_record(grd_fd, gf, &scratch, false, nullptr);
        if (r != 0) {
            std::free(grd->grid);
            grd->grid = nullptr;
            GRD_slot_rewind(grd_fd, gf);
            pos = GRD_layer_pos{0, -1};
            pos.cur_pos = std::ftell(f);
            return -1;
        }
        ++gf->num;
    }
    pos.cur_pos = std::ftell(f);
    const int r = read_record(grd_fd, gf, grd, values, nullptr);
    if (r != 0) {
        std::free(grd->grid);
        grd->grid = nullptr;
        pos.new_pos = -1;
        return -1;
    }
    pos.new_pos = std::ftell(f);
    if (values) *grdnum = gf->num;
    return 0;
}

int GRD_text_putinfo(GRD_file *gf)
{
    if (!gf->file || gf->file == stdin) return -1;
    if (gf->type == GRD_TEXT_BARE) return 0;
    return std::fputs("VEDOZAV\n", gf->file) == EOF ? -1 : 0;
}

int GRD_text_write(int grd_fd, GRD_file *gf, GRD_report *grd)
{
    if (!gf->file || gf->file == stdin) return -1;
    const Domain &d = grd->domain;
    if (d.nx < 1 || d.ny < 1 || static_cast<int64_t>(d.nx) * d.ny > INT_MAX) {
        MESS_print(kError, kMsgWriteSize, d.nx, d.ny);
        return -1;
    }
    std::string word;
    if (!projection_word(d, &word)) {
        MESS_print(kError, kMsgWriteProj, d.proj);
        return -1;
    }
    FILE *f = gf->file;
    std::fprintf(f, "%.*s\n", kDatimLen, grd->datim);
    std::fprintf(f, "%s%.*s\n", gf->type == GRD_BINARY ? "3-" : "2-", kInfoLen, grd->info);
    std::fprintf(f, "%d %d %d %d %d %d %d %d", grd->source, grd->version, grd->model, grd->type, grd->ltype,
                 grd->level, grd->time, grd->var);
    grd->units[kUnitsLen] = '\0';
    if (grd->units[0]) {
        // Units are one word in the file.
        fill_string(grd->units, ' ', '_');
        std::fprintf(f, ":%s", grd->units);
    }
    std::fprintf(f, "\n%s%s %s %s %s %d %d\n", word.c_str(), exact_float(d.clat).c_str(), exact_float(d.clon).c_str(),
                 exact_float(d.dx).c_str(), exact_float(d.dy).c_str(), d.nx, d.ny);
    const size_t n = static_cast<size_t>(d.nx) * d.ny;
    if (gf->type == GRD_BINARY) write_binary_values(f, grd->grid, n);
    else write_text_values(f, grd->grid, n);
    // The record is written when its last buffer is: an error of the
    // flush (a full disk, a file size limit) shows only there.
    if (std::fflush(f) != 0 || std::ferror(f)) {
        MESS_print(kError, kMsgWrite, GRD_slot_name(grd_fd));
        return -1;
    }
    return 0;
}

// ---- whether a file ends with a whole record ----

namespace {

// A stream reading the open file `fd` through pread from an offset of its
// own: the descriptor's offset, which the slot's stream shares, is left
// alone.
struct FdReader {
    int fd;
    long long size;
    off64_t pos = 0;
};

ssize_t reader_read(void *cookie, char *buf, size_t n)
{
    auto *r = static_cast<FdReader *>(cookie);
    ssize_t got;
    while ((got = pread(r->fd, buf, n, r->pos)) < 0 && errno == EINTR) {
    }
    if (got < 0) return -1;
    r->pos += got;
    return got;
}

int reader_seek(void *cookie, off64_t *at, int whence)
{
    auto *r = static_cast<FdReader *>(cookie);
    const off64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->pos : r->size;
    if (*at < -base) return -1;
    r->pos = base + *at;
    *at = r->pos;
    return 0;
}

// Octets the framing reads from the file at a time.
constexpr size_t kFrameBlock = 1 << 16;

// The offset of the last octet of the open file `fd` (of `size` octets)
// that is no blank, -1 when there is none, or -2 when it cannot be read.
long long last_word_octet(int fd, long long size)
{
    std::vector<char> buf(kFrameBlock);
    for (long long to = size; to > 0;) {
        const long long from = std::max(0LL, to - static_cast<long long>(buf.size()));
        const size_t want = static_cast<size_t>(to - from);
        if (GRD_read_at(fd, static_cast<off_t>(from), buf.data(), want) != want) return -2;
        for (size_t i = want; i-- > 0;)
            if (!is_blank(static_cast<unsigned char>(buf[i]))) return from + static_cast<long long>(i);
        to = from;
    }
    return -1;
}

// The offset just past the first newline of the open file `fd` at or after
// `at`, before `size`; -1 when there is none.
long long newline_after(int fd, long long at, long long size)
{
    char buf[4096];
    while (at < size) {
        const size_t want = static_cast<size_t>(std::min<long long>(sizeof buf, size - at));
        if (GRD_read_at(fd, static_cast<off_t>(at), buf, want) != want) return -1;
        if (const void *nl = std::memchr(buf, '\n', want))
            return at + (static_cast<const char *>(nl) - buf) + 1;
        at += static_cast<long long>(want);
    }
    return -1;
}

}  // namespace

GRD_framing GRD_text_frames(int fd, long long size, long long *end, long long from)
{
    *end = size;
    if (size <= 0) return size == 0 && from == 0 ? GRD_framing::whole : GRD_framing::cut;
    if (from < 0 || from >= size) return GRD_framing::cut;
    // The records are framed, not read: what they lack is no read's to
    // report.  The messages are held and dropped.
    MESS_held quiet;
    char last = 0;
    if (GRD_read_at(fd, static_cast<off_t>(size - 1), &last, 1) != 1) return GRD_framing::cut;
    if (!is_blank(static_cast<unsigned char>(last))) return GRD_framing::unended;
    // Blank lines, or blanks after the last newline, may follow the last
    // record: the records end before them.
    const long long last_word = last_word_octet(fd, size);
    if (last_word < -1) return GRD_framing::cut;
    // The file line alone: a file that takes its first record.
    if (size == 8 && from == 0) {
        char line[8];
        if (GRD_read_at(fd, 0, line, 8) == 8 && std::memcmp(line, "VEDOZAV\n", 8) == 0) return GRD_framing::whole;
    }
    FdReader reader{fd, size, static_cast<off64_t>(from)};
    FILE_ptr f(fopencookie(&reader, "r", cookie_io_functions_t{reader_read, nullptr, reader_seek, nullptr}));
    // The stream is this function's alone: its characters are taken
    // without a lock each, from blocks of kFrameBlock octets.
    if (!f || setvbuf(f.get(), nullptr, _IOFBF, kFrameBlock) != 0) return GRD_framing::cut;
    __fsetlocking(f.get(), FSETLOCKING_BYCALLER);
    // Every record from `from`, framed by its own header: the
    // header lines, the nx*ny values of its layout and, after binary
    // values, their newline.  Binary values are sought over, never taken
    // for lines, so no value spells a record; text values are read word
    // by word as numbers (no text value spells an info line).  The file is whole
    // when the records follow each other to its end, the last one's values
    // followed by the newline that ends the file (and blanks only after
    // it): a record cut anywhere, at a newline byte too, is no whole one.
    GRD_file gf;
    std::memset(&gf, 0, sizeof gf);
    gf.type = GRD_TEXT;
    gf.file = f.get();
    GRD_report scratch{};
    for (int index = 0;; ++index) {
        if (index > 0) {
            // The records end here when only blanks follow: at the newline
            // that ends the last one's values, after which the file ends
            // or blank lines follow.
            const long at = std::ftell(f.get());
            if (at < 0) return GRD_framing::cut;
            if (at == size - 1 && last == '\n') return GRD_framing::whole;
            if (at > last_word) {
                *end = newline_after(fd, at, size);
                if (*end < 0) {
                    *end = size;
                    return GRD_framing::unended;
                }
                return GRD_framing::whole;
            }
        }
        GRD_init(&scratch);
        Record rec{index, 0, {}};
        if (read_header(-1, &gf, &scratch, &rec, nullptr) != 0) return GRD_framing::cut;
        // Text values are read as numbers: a word that is none stops every
        // read at its record, and a record appended after it would never
        // be read.
        if (rec.layout != 3 && rec.layout != 4) {
            const size_t n = static_cast<size_t>(scratch.domain.nx) * scratch.domain.ny;
            const Read r = read_text_values(f.get(), nullptr, n, true, true);
            if (r == Read::bad) return GRD_framing::bad;
            if (r != Read::ok) return GRD_framing::cut;
        } else if (skip_values(-1, &gf, &scratch, rec, size) != 0) {
            return GRD_framing::cut;
        }
    }
}

bool GRD_text_begins_record(const unsigned char *b, size_t n)
{
    if (n == 0) return false;
    // A header that does not read is no record's: nothing to report.
    MESS_held quiet;
    FILE_ptr mem(fmemopen(const_cast<unsigned char *>(b), n, "r"));
    if (!mem) return false;
    GRD_file gf;
    std::memset(&gf, 0, sizeof gf);
    gf.type = GRD_TEXT_BARE;
    gf.file = mem.get();
    GRD_report scratch{};
    GRD_init(&scratch);
    Record rec{0, 0, {}};
    return read_header(-1, &gf, &scratch, &rec, nullptr) == 0 && rec.word_known;
}
