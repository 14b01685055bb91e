// grd_records [-g NAME] FILE...: prints every record of grid files as the
// grid-file interface reads them, one tab-separated line a record, so that
// the reads of two builds can be compared line by line
// (scripts/compare-records.sh builds this same source against each build's
// libraries).  Only the oldest calls of the interface are used (GRD_open,
// GRD_getinfo, GRD_read, GRD_close, GRD_make_datatype and the message
// writer), so the program compiles against older trees unchanged.
//
// For each file:
//   file   <name>  gridvar=<NAME or ->
//   open   status=<0|-1>  type=<GRD_file_type>
//   info   status=...  datim=...  date=...  max_x=...  max_y=...  grid_type=...
//   rec    <asked>  status=...  num=<record read>  var= ltype= level= time=
//          date= datim= label= remade= units= source= model= type= version=
//          domain= count= min= max= mean= hash=  (a refused record: status
//          and num only)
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
// with GRIDVAR=NAME ("-g -" goes back to no GRIDVAR).  The variable
// tables are those of the tree the program is built from (ZEV_ETC_DIR)
// unless "file_path" is given in the environment as ZEV_FILE_PATH.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zevgrd.h"
#include "core/mess.h"
#include "core/resrc.h"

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
std::string values_text(const GRD_report &g)
{
    if (!g.grid || g.domain.nx < 1 || g.domain.ny < 1) return "count=-\tmin=-\tmax=-\tmean=-\thash=-";
    const long n = static_cast<long>(g.domain.nx) * g.domain.ny;
    long have = 0;
    double sum = 0, lo = 0, hi = 0;
    uint64_t hash = 1469598103934665603ULL;
    for (long i = 0; i < n; ++i) {
        const float v = g.grid[i];
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int b = 0; b < 4; ++b) {
            hash ^= (bits >> (8 * b)) & 0xFF;
            hash *= 1099511628211ULL;
        }
        if (v == -9999.0f) continue;
        if (have == 0 || v < lo) lo = v;
        if (have == 0 || v > hi) hi = v;
        sum += v;
        ++have;
    }
    char buf[200];
    std::snprintf(buf, sizeof buf, "count=%ld/%ld\tmin=%.9g\tmax=%.9g\tmean=%.9g\thash=%016" PRIx64, have, n, lo, hi,
                  have ? sum / have : 0.0, hash);
    return buf;
}

void print_record(int asked, int status, int num, const GRD_report &g)
{
    // A refused record's header says nothing: only its status and messages.
    if (status != 0 || !g.grid) {
        std::printf("rec\t%d\tstatus=%d\tnum=%d\n", asked, status, num);
        return;
    }
    // The label the label functions make from the record's codes, on a
    // copy of its header (the copy holds no values).
    GRD_report head = g;
    head.grid = nullptr;
    GRD_make_datatype(&head, "");
    std::printf("rec\t%d\tstatus=%d\tnum=%d\tvar=%d\tltype=%d\tlevel=%d\ttime=%d\tdate=%s\tdatim=%s\tlabel=%s\t"
                "remade=%s\tunits=%s\tsource=%d\tmodel=%d\ttype=%d\tversion=%d\tdomain=%s\t%s\n",
                asked, status, num, g.var, g.ltype, g.level, g.time, date_text(g.date).c_str(),
                field(g.datim, sizeof g.datim).c_str(), field(g.info, sizeof g.info).c_str(),
                field(head.info, sizeof head.info).c_str(), field(g.units, sizeof g.units).c_str(), g.source,
                g.model, g.type, g.version, domain_text(g.domain).c_str(), values_text(g).c_str());
}

// Every record of one file.  Returns 0 when the file opened, else 1.
int dump_file(const char *name, const char *gridvar)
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
            print_record(k, status, num, g);
            flush_messages();
            if (status == 0 && g.grid) {
                ++records;
                in_row = 0;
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
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: grd_records [-g GRIDVAR] FILE...\n");
        return 2;
    }
    const char *path = std::getenv("ZEV_FILE_PATH");
    RES_put("file_path", path && *path ? path : ZEV_ETC_DIR);
    MESS_set_writer(capture);
    int status = 0;
    const char *gridvar = std::getenv("GRIDVAR");
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-g") == 0 && i + 1 < argc) {
            gridvar = std::strcmp(argv[++i], "-") == 0 ? nullptr : argv[i];
            if (gridvar)
                setenv("GRIDVAR", gridvar, 1);
            else
                unsetenv("GRIDVAR");
            continue;
        }
        status |= dump_file(argv[i], gridvar);
        if (std::fflush(stdout) != 0) return 3;
    }
    MESS_set_writer(nullptr);
    return status;
}
