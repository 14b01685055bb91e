// core/files: file sequences.  A display walks either the list of
// positional names or a span of time around a base date, one file period
// (or a wider skip) at a time.
#include "core/files.h"
#include "core/files_intern.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"

using namespace files_intern;

namespace {

// Step used when the convention has no positive period.
constexpr int kNoPeriodStep = 100000;

struct Sequence {
    std::vector<std::string> files;  // positional names; empty: no list
    int file_ind = 0;                // index of the next listed name
    Date first_date{MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING, MISSING};
    int num_hour = 0;                // span in seconds
    int skip = 0;                    // skip in seconds
    int offset = 0;                  // step in seconds
    int secs = 0;                    // offset of the first file
    int nsecs = 0;                   // offset of the next file
    int def_hours = 0;               // span when "num_hour" is absent
};
Sequence seq;

int numfile() { return static_cast<int>(seq.files.size()); }

// Reads a signed number of hours at p; false when no number is there.
bool read_hours(const char *&p, long *hours)
{
    const char *q = p;
    if (*q == '-' || *q == '+') ++q;
    if (!std::isdigit(static_cast<unsigned char>(*q))) return false;
    char *end = nullptr;
    *hours = std::strtol(p, &end, 10);
    if (*hours > 100000) *hours = 100000;
    if (*hours < -100000) *hours = -100000;
    p = end;
    return true;
}

// Reads ':' and minutes at p; 0 when they are not there.
long read_minutes(const char *&p)
{
    if (*p != ':') return 0;
    const char *q = p + 1;
    long m = 0;
    if (!read_hours(q, &m)) return 0;
    p = q;
    if (m > 100000) m = 100000;
    if (m < -100000) m = -100000;
    return m;
}

// Seconds of an hours ':' minutes text (or ':' minutes alone); with
// `signed_span` a negative hour count, or "-0", makes the minutes negative.
int hours_text(const char *text, bool signed_span)
{
    const char *p = text;
    long hours = 0;
    if (!read_hours(p, &hours) && *p != ':') return 0;
    long mins = read_minutes(p);
    if (signed_span && (hours < 0 || (hours == 0 && text[0] == '-'))) mins = -mins;
    return static_cast<int>(hours * 3600 + mins * 60);
}

bool list_mode() { return numfile() > 0 && !(numfile() == 1 && seq.num_hour != 0); }

}  // namespace

namespace files_intern {
void reset_sequence() { seq = Sequence{}; }
}  // namespace files_intern

int FILE_get_offset()
{
    const int p = naming().late_off;
    return p > 0 ? p : kNoPeriodStep;
}

int FILE_num_hour()
{
    const char *text = RES_get("num_hour");
    if (!text) return seq.def_hours;
    return hours_text(text, true);
}

int FILE_get_skip()
{
    const char *text = RES_get("num_hour");
    const char *comma = text ? std::strchr(text, ',') : nullptr;
    if (!comma) return naming().late_off;
    return hours_text(comma + 1, false);
}

int FILE_first(const Date *datim)
{
    seq.files.clear();
    int argc = 0;
    char **argv = nullptr;
    if (RES_getvals("filename", &argc, &argv) > 0) {
        // A first name "la..." or "cu..." asks for a time sequence.
        if (strnicmp(argv[0], "la", 2) && strnicmp(argv[0], "cu", 2))
            for (int i = 0; i < argc; ++i) seq.files.emplace_back(argv[i]);
    }
    free_parsed_array(argc, argv);

    seq.file_ind = 0;
    if (datim)
        seq.first_date = *datim;
    else
        DATE_init(&seq.first_date);
    seq.num_hour = FILE_num_hour();
    seq.skip = FILE_get_skip();
    seq.offset = FILE_get_offset();
    if (seq.skip > 0 && seq.skip >= seq.offset) seq.offset *= seq.skip / seq.offset;
    // A span before the base date starts a whole number of steps back.
    seq.secs = seq.num_hour >= 0 ? 0 : (seq.num_hour - seq.offset + 1) / seq.offset * seq.offset;
    seq.nsecs = seq.secs;
    return 0;
}

int FILE_get_next(char *file)
{
    if (list_mode()) {
        if (seq.file_ind >= numfile()) return 0;
        FILE_set_file(seq.files[seq.file_ind].c_str(), file);
        ++seq.file_ind;
        return 1;
    }
    if ((seq.num_hour < 0 && seq.nsecs > 0) || (seq.num_hour >= 0 && seq.nsecs > seq.num_hour))
        return 0;
    if (seq.num_hour != 0) {
        MESS_print(M_DEBUG, " in: ");
        DATE_print(M_DEBUG, &seq.first_date);
        const int n = FILE_set_date_off(&seq.first_date, seq.nsecs, file);
        MESS_print(M_DEBUG, "out: ");
        DATE_print(M_DEBUG, &seq.first_date);
        MESS_print(0x40000000, "NEXT: %d %d %d %d %d %s\n", seq.nsecs, seq.offset, seq.skip,
                   seq.num_hour, n, file ? file : "");
    } else {
        FILE_get_filename(file);
    }
    seq.nsecs += seq.offset;
    return 1;
}

int FILE_get_num_file()
{
    if (numfile() >= 2) return numfile() - 1;
    return seq.num_hour;
}

int FILE_set_date_off(Date *datim, int offset, char *out_file)
{
    Date base;
    if (datim)
        base = *datim;
    else
        DATE_init(&base);
    MESS_print(M_DEBUG, "FILE_set_date_off: ");
    DATE_print(M_DEBUG, &base);
    const long t = static_cast<long>(DATE_num_sec(datim ? datim : &base)) + offset;
    Date d;
    DATE_get_gmdate(&t, &d);
    MESS_print(M_DEBUG, "%d %ld = %d %d %d %d\n", offset, t, d.year, d.month, d.day, d.hour);
    FILE_set_date(&d, out_file);
    const int period = naming().late_off;
    return offset / (period > 0 ? period : kNoPeriodStep);
}

int FILE_next_file(char *file)
{
    FILE_set_date_off(&seq.first_date, seq.secs + seq.offset, file);
    return 1;
}

int FILE_prev_file(char *file)
{
    FILE_set_date_off(&seq.first_date, seq.secs - seq.offset, file);
    return 1;
}

int FILE_set_def_hours(int hour)
{
    seq.def_hours = hour * 3600;
    return 0;
}

int FILE_get_nsecs() { return seq.nsecs; }

int FILE_set_nsecs(int val)
{
    seq.nsecs = val;
    return 0;
}

int FILE_get_num_hour() { return seq.num_hour; }

int FILE_print_first_date(const char *str)
{
    MESS_print(M_DEBUG, "%s", str ? str : "");
    DATE_print(M_DEBUG, &seq.first_date);
    return 0;
}
