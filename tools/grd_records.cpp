// grd_records [-g NAME] [-k] [-w WORDS] [-p N] FILE...: prints every record
// of grid files as the grid-file interface reads them, one tab-separated
// line a record, and what requests find in them, so that the reads of two
// builds can be compared line by line (scripts/compare-records.sh builds
// this same source against each build's libraries).  Only the oldest calls
// of the interface are used (GRD_open, GRD_getinfo, GRD_read, GRD_close,
// GRD_make_datatype, GRD_read_file, the level and time keys and the
// message writer), so the program compiles against older trees unchanged.
//
// For each file:
//   file   <name>  gridvar=<NAME or ->
//   open   status=<0|-1>  type=<GRD_file_type>
//   info   status=...  datim=...  date=...  max_x=...  max_y=...  grid_type=...
//   rec    <asked>  status=...  num=<record read>  var= ltype= level= time=
//          date= datim= label= remade= units= source= model= type= version=
//          domain= count= min= max= mean= hash=  (a refused record: status
//          and num, then the header a header-only read gives: head=<its
//          status> hnum= hvar= hltype= hlevel= htime= htype= hremade=)
//   key    <record>  request=+<time key>:<level key>:<variable>  status=
//          found=<record>|none|other  (-k: the request made of the keys
//          the record's own label prints, read through the calculator,
//          GRD_read_file; "other" a grid that is no record read here, with
//          its header and values)
//   word   <probe>  <word>  status=  found=...  (-w: each level word of the
//          file WORDS, one a line, asked for with the time and variable of
//          each probe: "+<time key>:<word>:<variable>")
//   end    records=<read>  failed=<refused>  close=<status>
// After each of these lines come the messages the library printed during
// that call, one "mess  <level>  <text>" line each (control characters
// escaped).  "label" is the record's own description, "remade" the one the
// label functions make again from its codes; count, min, max and mean are
// over the points with a value (not -9999) and "hash" is FNV-1a over the bit
// patterns of all nx*ny values.
//
// Records are asked for by number from 0; after a record that cannot be
// read the next is still asked for, and the file ends at the second
// refusal in a row (a damaged record in the middle is passed over, as a
// reader of the file would).  "-g NAME" reads the netCDF files after it
// with GRIDVAR=NAME ("-g -" goes back to no GRIDVAR).  The probes of the
// words are the first record of each of the file's variables, those with
// the most level types first, at most N of them (-p, default 4); a
// variable is named by its number (a number of more than 9 digits, which
// a request cuts, by no word: such records have no key line and no probe).
// Lines of WORDS that are empty or begin with '#' are skipped; a word keeps
// its blanks.  The variable tables are those of the tree the program is
// built from (ZEV_ETC_DIR) unless "file_path" is given in the environment
// as ZEV_FILE_PATH.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "zevgrd.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/var_tool.h"

namespace {

// Messages printed since the last flush, in the order printed.
struct Captured {
    std::vector<std::pair<M_type, std::string>> messages;
};
Captured captured;

void capture(M_type type, const std::string &text) { captured.messages.emplace_back(type, text); }

// `text` with tabs, newlines and other control characters (and '\') as
// C escapes, so that one field stays on one line.
std::string escaped(const std::string &text)
{
    std::string out;
    for (const unsigned char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// A fixed text field of a record, up to its terminator or its size.
std::string field(const char *text, size_t size) { return escaped(std::string(text, strnlen(text, size))); }

// Prints the captured messages under the line just printed and forgets them.
void flush_messages()
{
    for (const auto &[type, text] : captured.messages)
        std::printf("mess\t0x%" PRIx32 "\t%s\n", static_cast<uint32_t>(type), escaped(text).c_str());
    captured.messages.clear();
}

std::string date_text(const Date &d)
{
    char buf[80];
    std::snprintf(buf, sizeof buf, "%d-%d-%d %d:%d:%d j%d", d.year, d.month, d.day, d.hour, d.min, d.sec, d.jday);
    return buf;
}

std::string domain_text(const Domain &d)
{
    char buf[300];
    std::snprintf(buf, sizeof buf, "proj %d %dx%d c %.7g %.7g d %.7g %.7g p %.7g %.7g (%.7g %.7g %.7g %.7g %.7g) e %d",
                  d.proj, d.nx, d.ny, d.clat, d.clon, d.dx, d.dy, d.plat, d.plon, d.param[0], d.param[1],
                  d.param[2], d.param[3], d.param[4], d.ellipse);
    return buf;
}

// The values of a record read with them: count, min, max, mean of the
// points with a value, and a hash of every point's bits.
struct Values {
    bool any = false;
    long have = 0, n = 0;
    double lo = 0, hi = 0, mean = 0;
    uint64_t hash = 0;
};

Values values_of(const GRD_report &g)
{
    Values out;
    if (!g.grid || g.domain.nx < 1 || g.domain.ny < 1) return out;
    out.any = true;
    out.n = static_cast<long>(g.domain.nx) * g.domain.ny;
    double sum = 0;
    uint64_t hash = 1469598103934665603ULL;
    for (long i = 0; i < out.n; ++i) {
        const float v = g.grid[i];
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int b = 0; b < 4; ++b) {
            hash ^= (bits >> (8 * b)) & 0xFF;
            hash *= 1099511628211ULL;
        }
        if (v == -9999.0f) continue;
        if (out.have == 0 || v < out.lo) out.lo = v;
        if (out.have == 0 || v > out.hi) out.hi = v;
        sum += v;
        ++out.have;
    }
    out.mean = out.have ? sum / out.have : 0.0;
    out.hash = hash;
    return out;
}

std::string values_text(const GRD_report &g)
{
    const Values v = values_of(g);
    if (!v.any) return "count=-\tmin=-\tmax=-\tmean=-\thash=-";
    char buf[200];
    std::snprintf(buf, sizeof buf, "count=%ld/%ld\tmin=%.9g\tmax=%.9g\tmean=%.9g\thash=%016" PRIx64, v.have, v.n, v.lo,
                  v.hi, v.mean, v.hash);
    return buf;
}

// The label the label functions make from a record's codes, on a copy of
// its header (the copy holds no values).
std::string remade_label(const GRD_report &g)
{
    GRD_report head = g;
    head.grid = nullptr;
    GRD_make_datatype(&head, "");
    return field(head.info, sizeof head.info);
}

// The header of a record that the reader refused, as fields to add to its
// line: what a header-only read of the same record gives (a reader that
// refuses the values may still tell what the record is, and two builds may
// refuse different records).  Its messages follow those of the refusal.
std::string refused_header(int fd, int asked)
{
    GRD_report h{};
    GRD_init(&h);
    DOM_init(&h.domain);
    int num = asked;
    const int status = GRD_read(fd, &h, 1, &num);
    // Built up in place: GCC 12 warns (-Wrestrict) on "text" + a string.
    std::string out = "\thead=";
    out += std::to_string(status);
    if (status == 0) {
        char buf[200];
        std::snprintf(buf, sizeof buf, "\thnum=%d\thvar=%d\thltype=%d\thlevel=%d\thtime=%d\thtype=%d\thremade=", num,
                      h.var, h.ltype, h.level, h.time, h.type);
        out += buf + remade_label(h);
    }
    GRD_free(&h);
    return out;
}

void print_record(int fd, int asked, int status, int num, const GRD_report &g)
{
    // A refused record's own header says nothing: its status, and the
    // header a header-only read gives.
    if (status != 0 || !g.grid) {
        const std::string head = refused_header(fd, asked);
        std::printf("rec\t%d\tstatus=%d\tnum=%d%s\n", asked, status, num, head.c_str());
        return;
    }
    std::printf("rec\t%d\tstatus=%d\tnum=%d\tvar=%d\tltype=%d\tlevel=%d\ttime=%d\tdate=%s\tdatim=%s\tlabel=%s\t"
                "remade=%s\tunits=%s\tsource=%d\tmodel=%d\ttype=%d\tversion=%d\tdomain=%s\t%s\n",
                asked, status, num, g.var, g.ltype, g.level, g.time, date_text(g.date).c_str(),
                field(g.datim, sizeof g.datim).c_str(), field(g.info, sizeof g.info).c_str(),
                remade_label(g).c_str(), field(g.units, sizeof g.units).c_str(), g.source, g.model, g.type,
                g.version, domain_text(g.domain).c_str(), values_text(g).c_str());
}

// What identifies a record read: its codes and its values.
struct Seen {
    int num, var, ltype, level, time, type;
    uint64_t hash;
};

// The options of the requests asked of each file.
struct Asks {
    bool keys = false;
    std::vector<std::string> words;
    size_t probes = 4;
};

// The word of a time code in a request: the key its labels print, without
// the blank that key ends in after an operation.
std::string time_word(int time)
{
    char buf[64] = "";
    VAR_time(buf, time);
    std::string t = buf;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

// The word of a variable in a request: its number, which a request reads
// in at most 9 characters (0 that of a GRIDVAR record); "" for one that
// does not fit.
std::string var_word(int var)
{
    const std::string n = std::to_string(var);
    return var >= 0 && n.size() <= 9 ? n : std::string();
}

// A request "+TIME:LEVEL:VAR", built up in place (GCC 12 warns, with
// -Wrestrict, on "text" + a string).
std::string request(const std::string &time, const std::string &level, const std::string &var)
{
    std::string r = "+";
    r += time;
    r += ':';
    r += level;
    r += ':';
    r += var;
    return r;
}

// The start of a line: the tag, a tab and the first field.
std::string tagged(const char *tag, const std::string &first)
{
    std::string t = tag;
    t += '\t';
    t += first;
    return t;
}

// Asks the calculator for `request` in file `name` and prints what it
// found after `head` (a line begun by the caller): its status and which
// record read before holds the grid found (by codes and values; record
// `self` where it is one of several such), or the grid itself when none
// does.
void ask(const std::string &name, const std::string &request, const std::vector<Seen> &seen, const std::string &head,
         int self = -1)
{
    GRD_report g{};
    GRD_init(&g);
    DOM_init(&g.domain);
    GRD_info info{};
    int type = GRD_DETECT;
    const std::string whole = name + request;
    const int status = GRD_read_file(whole.c_str(), &g, &info, &type);
    std::printf("%s\trequest=%s\tstatus=%d", head.c_str(), escaped(request).c_str(), status);
    if (status != 1 || !g.grid) {
        std::printf("\tfound=none\n");
    } else {
        const Values v = values_of(g);
        int found = -1;
        for (const Seen &s : seen)
            if (s.var == g.var && s.ltype == g.ltype && s.level == g.level && s.time == g.time && s.type == g.type &&
                s.hash == v.hash && (found < 0 || s.num == self))
                found = s.num;
        if (found >= 0)
            std::printf("\tfound=%d\n", found);
        else
            std::printf("\tfound=other\tvar=%d\tltype=%d\tlevel=%d\ttime=%d\tlabel=%s\t%s\n", g.var, g.ltype, g.level,
                        g.time, field(g.info, sizeof g.info).c_str(), values_text(g).c_str());
    }
    flush_messages();
    GRD_free(&g);
}

// The requests asked of one file after its records were read: the key of
// each record, then each word with each probe.
void ask_file(const std::string &name, const std::vector<Seen> &seen, const Asks &asks)
{
    if (asks.keys)
        for (const Seen &s : seen) {
            const std::string var = var_word(s.var);
            if (var.empty()) continue;
            char level[128] = "";
            VAR_level(level, s.ltype, s.level);
            ask(name, request(time_word(s.time), level, var), seen, tagged("key", std::to_string(s.num)), s.num);
        }
    if (asks.words.empty()) return;
    // The probes: the first record of each variable, those with the most
    // level types first (then in file order).
    std::map<int, std::set<int>> types;
    std::vector<const Seen *> first;
    for (const Seen &s : seen) {
        if (var_word(s.var).empty()) continue;
        if (types.find(s.var) == types.end()) first.push_back(&s);
        types[s.var].insert(s.ltype);
    }
    std::stable_sort(first.begin(), first.end(),
                     [&](const Seen *a, const Seen *b) { return types[a->var].size() > types[b->var].size(); });
    if (first.size() > asks.probes) first.resize(asks.probes);
    for (const Seen *p : first) {
        const std::string t = time_word(p->time), var = var_word(p->var);
        std::string probe = t;
        probe += ':';
        probe += var;
        for (const std::string &w : asks.words) ask(name, request(t, w, var), seen, tagged("word", probe) + '\t' + escaped(w));
    }
}

// Every record of one file.  Returns 0 when the file opened, else 1.
int dump_file(const char *name, const char *gridvar, const Asks &asks)
{
    std::printf("file\t%s\tgridvar=%s\n", escaped(name).c_str(), gridvar ? escaped(gridvar).c_str() : "-");
    int type = GRD_DETECT;
    const int fd = GRD_open(name, 0, &type);
    std::printf("open\tstatus=%d\ttype=%d\n", fd < 0 ? -1 : 0, type);
    flush_messages();
    if (fd < 0) {
        std::printf("end\trecords=0\tfailed=0\tclose=-\n");
        return 1;
    }
    GRD_info info{};
    const int got = GRD_getinfo(fd, &info);
    std::printf("info\tstatus=%d\tdatim=%s\tdate=%s\tmax_x=%d\tmax_y=%d\tgrid_type=%d\n", got,
                field(info.datim, sizeof info.datim).c_str(), date_text(info.date).c_str(), info.max_x, info.max_y,
                info.grid_type);
    flush_messages();
    int records = 0, failed = 0;
    std::vector<Seen> seen;
    if (got == 0) {
        GRD_report g{};
        GRD_init(&g);
        DOM_init(&g.domain);
        // A bound on records, far above any file read here.
        constexpr int kMaxRecords = 1000000;
        int in_row = 0;
        for (int k = 0; k < kMaxRecords && in_row < 2;) {
            int num = k;
            const int status = GRD_read(fd, &g, 0, &num);
            print_record(fd, k, status, num, g);
            flush_messages();
            if (status == 0 && g.grid) {
                ++records;
                in_row = 0;
                seen.push_back({num, g.var, g.ltype, g.level, g.time, g.type, values_of(g).hash});
            } else {
                ++failed;
                ++in_row;
            }
            // A reader that hands back a later record than asked goes on
            // after it.
            k = (status == 0 && num > k) ? num + 1 : k + 1;
        }
        GRD_free(&g);
    }
    const int closed = GRD_close(fd);
    std::printf("end\trecords=%d\tfailed=%d\tclose=%d\n", records, failed, closed);
    flush_messages();
    if (fd >= 0 && got == 0) ask_file(name, seen, asks);
    return 0;
}

// The words of a words file: its lines without their line end, but for
// empty lines and those that begin with '#'.
bool read_words(const char *path, std::vector<std::string> &words)
{
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        words.push_back(line);
    }
    return !in.bad();
}

}  // namespace

int main(int argc, char **argv)
{
    const char *usage = "usage: grd_records [-g GRIDVAR] [-k] [-w WORDS] [-p N] FILE...\n";
    if (argc < 2) {
        std::fprintf(stderr, "%s", usage);
        return 2;
    }
    const char *path = std::getenv("ZEV_FILE_PATH");
    RES_put("file_path", path && *path ? path : ZEV_ETC_DIR);
    MESS_set_writer(capture);
    int status = 0;
    const char *gridvar = std::getenv("GRIDVAR");
    Asks asks;
    for (int i = 1; i < argc; ++i) {
        const bool has_value = i + 1 < argc;
        if (std::strcmp(argv[i], "-g") == 0 && has_value) {
            gridvar = std::strcmp(argv[++i], "-") == 0 ? nullptr : argv[i];
            if (gridvar)
                setenv("GRIDVAR", gridvar, 1);
            else
                unsetenv("GRIDVAR");
            continue;
        }
        if (std::strcmp(argv[i], "-k") == 0) {
            asks.keys = true;
            continue;
        }
        if (std::strcmp(argv[i], "-w") == 0 && has_value) {
            if (!read_words(argv[++i], asks.words)) {
                std::fprintf(stderr, "grd_records: cannot read the words of %s\n", argv[i]);
                return 2;
            }
            continue;
        }
        if (std::strcmp(argv[i], "-p") == 0 && has_value) {
            const int n = std::atoi(argv[++i]);
            if (n < 0) {
                std::fprintf(stderr, "%s", usage);
                return 2;
            }
            asks.probes = static_cast<size_t>(n);
            continue;
        }
        status |= dump_file(argv[i], gridvar, asks);
        if (std::fflush(stdout) != 0) return 3;
    }
    MESS_set_writer(nullptr);
    return status;
}
