// upperair/ua_read: the one interface to every sounding file form: detection
// of an existing file's form, open and close, the file header, rewind, and
// the hand-over of each station read or write to the form's own code.
#include "zevupa.h"
#include "zevcdf.h"
#include "upperair/ua_read_intern.h"

#include <cstring>

using namespace ua_read_intern;

namespace {

// Width of the first word read by the detection (the longest magic is 7).
constexpr int MAGIC_WORD = 9;
// Closing line of a tagged file.
constexpr const char *TAG_END = "</zevupa>\n";

State st;

bool is_stream(int type) { return is_text(type) || type == UPA_BINARY || type == UPA_TAGGED; }

bool known_type(int type) { return is_stream(type) || is_cdf(type); }

// Header lines before the first station of a text form: the magic line of
// forms 3 to 5 and the date label line.
int header_lines(int type) { return type >= UPA_TEXT ? 2 : 1; }

// Form of a netCDF file: 11 with a "station" dimension, 12 without; -1
// when the library cannot open it.  Library messages are off meanwhile, and
// the layer's current file is left as it was, so that an open netCDF
// sounding file keeps reading.
int cdf_form(const char *filename)
{
    const int current = CDF_open(nullptr, -1);
    CDF_print_errors(0);
    int type = -1;
    if (CDF_open(filename, 0) != -1) {
        type = CDF_get_dim("station") != -1 ? UPA_CDF_STATION : UPA_CDF_REPORT;
        CDF_close();
    }
    CDF_print_errors(1);
    CDF_set_fd(current);
    return type;
}

// Closes the open file: a tagged file being written gets its closing line,
// a netCDF file is closed through the access layer as file `cdf_fd`.  The
// state becomes closed.  0, -1 when nothing was open or the close failed.
int close_file(int cdf_fd)
{
    if (st.type == 0) return -1;
    int rc = 0;
    if (is_stream(st.type)) {
        if (st.type == UPA_TAGGED && st.access == 1 && std::fputs(TAG_END, st.stream) == EOF) rc = -1;
        if (FILE_close(st.stream) != 0) rc = -1;
    } else {
        CDF_set_fd(cdf_fd);
        if (CDF_close() != 0) rc = -1;
    }
    st = State{};
    return rc;
}

// Reads the rest of the current line into `out` (`size` bytes), leaving out
// carriage returns and line feeds and cutting what does not fit.  False when
// the file ended before the line began.
bool read_label(FILE *file, char *out, int size)
{
    int c = std::getc(file);
    if (c == EOF) return false;
    int n = 0;
    for (; c != EOF && c != '\n'; c = std::getc(file))
        if (c != '\r' && n < size - 1) out[n++] = static_cast<char>(c);
    out[n] = '\0';
    return true;
}

// A stream form opened for reading (1) or writing (0): the stream cannot
// serve the other direction, and rewinding a file being written would write
// over its start.
bool stream_reads() { return is_stream(st.type) && st.access == 0; }
bool stream_writes() { return is_stream(st.type) && st.access == 1; }

}  // namespace

namespace ua_read_intern {

State &state() { return st; }

void reset()
{
    if (st.stream) FILE_close(st.stream);
    st = State{};
}

int pass_line(FILE *file)
{
    int c;
    while ((c = std::getc(file)) != EOF && c != '\n') {
    }
    return c == EOF ? EOF : 0;
}

}  // namespace ua_read_intern

int UPA_chktype(const char *filename)
{
    if (!filename) return -1;
    char word[MAGIC_WORD + 1] = {};
    int n = 0;
    {
        FILE_ptr file(FILE_open(filename, "r"));
        if (!file) return -1;
        if (std::fscanf(file.get(), "%9s", word) != 1) return -1;
        // The third line of an older form begins with the significant-level
        // count of the short form (at most 14) or with the 400-mb group of
        // the long form (digits 40 first).
        pass_line(file.get());
        pass_line(file.get());
        if (std::fscanf(file.get(), "%2d", &n) != 1) n = 0;
    }
    const size_t len = std::strlen(word);
    switch (word[0]) {
    case 'Z':
        if (len == 7 && word[6] == '+') return UPA_TEXT_PLUS;
        if (len == 7 && word[6] == 'x') return UPA_TEXT_X;
        return UPA_TEXT;
    case '0':
    case '1':
    case '2':
        // An older form begins with its date label.
        return n < 22 ? UPA_OLD_SHORT : UPA_OLD_LONG;
    case 'C':
        return cdf_form(filename);
    default:
        return -1;
    }
}

int UPA_open(const char *filename, int f_access, int *f_type)
{
    if (!filename || !f_type || (f_access != 0 && f_access != 1)) return -1;
    int type = *f_type;
    if (type == UPA_DETECT ? f_access != 0 : !known_type(type)) return -1;

    // One file at a time: the earlier one is ended properly before its state
    // goes, so that nothing written to it is lost, and before the detection,
    // which may read the very file just written.
    if (st.type != 0) close_file(st.cdf_fd);

    if (type == UPA_DETECT) {
        type = *f_type = UPA_chktype(filename);
        if (type == -1) return -1;
    }

    int handle = -1;
    if (is_stream(type)) {
        const char *mode = type == UPA_BINARY ? (f_access ? "wb" : "rb") : (f_access ? "w" : "r");
        FILE *file = FILE_open(filename, mode);
        if (!file) return -1;
        st.stream = file;
        handle = fileno(file);
    } else {
        CDF_print_errors(0);
        handle = CDF_open(filename, f_access);
        CDF_print_errors(1);
        if (handle == -1) return -1;
        st.cdf_fd = handle;
    }
    st.type = type;
    st.access = f_access;
    return handle;
}

int UPA_close(int cvt_fd) { return close_file(cvt_fd); }

int UPA_getinfo(int cvt_fd, UPA_info *info)
{
    if (st.type == 0 || !info) return -1;
    if (is_cdf(st.type)) {
        cdf_getinfo(cvt_fd, info);
        return 1;
    }
    if (!is_text(st.type)) return 1;  // binary and tagged forms carry no header to read
    if (!stream_reads()) return -1;
    std::rewind(st.stream);
    st.station = 0;
    st.station_pos = -1;
    if (st.type >= UPA_TEXT && pass_line(st.stream) == EOF) return -1;
    char label[sizeof info->datim];
    if (!read_label(st.stream, label, static_cast<int>(sizeof label))) return -1;
    std::memcpy(info->datim, label, sizeof label);
    DATE_decode_label(info->datim, &info->date);
    return 0;
}

int UPA_putinfo(int cvt_fd, UPA_info *info)
{
    if (st.type == 0 || !info) return -1;
    if (is_cdf(st.type)) return cdf_putinfo(cvt_fd, info);
    if (!stream_writes()) return -1;
    FILE *out = st.stream;
    // datim is bounded by its field even when the caller left it unterminated.
    const char *datim = info->datim;
    constexpr int DATIM = static_cast<int>(sizeof info->datim) - 1;
    int rc = 0;
    switch (st.type) {
    case UPA_OLD_SHORT:
    case UPA_OLD_LONG: rc = std::fprintf(out, "%.*s\n", DATIM, datim); break;
    case UPA_TEXT: rc = std::fprintf(out, "ZEVUPA\n%.*s\n", DATIM, datim); break;
    case UPA_TEXT_PLUS: rc = std::fprintf(out, "ZEVUPA+\n%.*s\n", DATIM, datim); break;
    case UPA_TEXT_X: rc = std::fprintf(out, "ZEVUPAx\n%.*s\n", DATIM, datim); break;
    case UPA_TAGGED: rc = std::fprintf(out, "<zevupa date=\"%.*s\">\n", DATIM, datim); break;
    case UPA_BINARY: {
        const Date &d = info->date;
        // No line end: the first record follows the label directly.
        rc = std::fprintf(out, "%2.2d:%2.2dZ XXX %3s %2d %4d", d.hour, d.min, DATE_month(d.month),
                          d.day, d.year);
        // The records carry little-endian 16-bit values.
        swap_setup(2);
        break;
    }
    default: return -1;
    }
    return rc < 0 ? -1 : 0;
}

int UPA_rewind(int /*cvt_fd*/)
{
    if (is_cdf(st.type)) {
        st.station = 0;
        return 0;
    }
    if (!is_text(st.type) || !stream_reads()) return -1;
    std::rewind(st.stream);
    for (int i = header_lines(st.type); i > 0; i--) pass_line(st.stream);
    st.station = 0;
    st.station_pos = -1;
    return 0;
}

int UPA_read(int /*cvt_fd*/, UPA_report *report, int rep_type, int *statnum)
{
    if (!report || !statnum) return -1;
    if (is_cdf(st.type)) return cdf_read(report, rep_type, statnum);
    if (is_text(st.type) && stream_reads()) return text_read(report, rep_type, statnum);
    return -1;
}

int UPA_write(int cvt_fd, UPA_report *report, int rep_type, int *statnum)
{
    if (!report || !statnum) return -1;
    if (is_cdf(st.type)) return cdf_write(cvt_fd, report, rep_type, statnum);
    if (!stream_writes()) return -1;
    switch (st.type) {
    case UPA_BINARY: return bin_write(report, rep_type, statnum);
    case UPA_TAGGED: return tag_write(report, rep_type, statnum);
    default: return text_write(report, rep_type, statnum);
    }
}
