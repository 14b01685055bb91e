// GRIB files through the grid-file interface: one record per field, found
// by walking the products (and the fields of edition 2 messages) or through
// an index file of product offsets and descriptions.
//
// The records of a file are a property of its content: the walk frames
// its products in a wrapper style of its own (not the one the last read of
// any file left), a file whose inode, size or times changed is walked
// again from its start unless it only grew (then the walk goes on from its
// last product, once that and the first product frame as they did), and a
// read of a file changed shortly before its walk began first checks that
// the record's product and sections stand where the walk found them, so
// that a file rewritten in place is never read by the walk of what it held
// before.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "zevgrd.h"
#include "core/date.h"
#include "core/mess.h"
#include "core/mess_held.h"
#include "core/region.h"
#include "core/var_tool.h"
#include "gridfile/grd_format.h"
#include "gridfile/grd_io.h"
#include "gridfile/grib2_ahead.h"
#include "gridfile/grib.h"
#include "gridfile/grib_bits.h"
#include "gridfile/grib_intern.h"

namespace {

constexpr M_type kError = 192;
constexpr M_type kTrace = 0x40000000;
constexpr size_t kDescMax = 128;     // description characters kept per index line
constexpr size_t kStampBytes = 32;   // octets of each product's start kept to tell a changed file
constexpr long kEndBytes = 4;        // octets of each product's end kept ("7777")
// A file changed less than this before its walk began may change again
// within the same tick of the file clock (a few milliseconds, more on
// some network file systems) without a change of its times.
constexpr long kRacySeconds = 2;

// A product as the walk found it: its first octets and, where its
// indicator gives its length, its last octets.
struct Product {
    long at = 0;           // where its wrapper begins
    std::string head;      // its first octets (fewer at the end of the file)
    long end = -1;         // the offset after its end section; -1 unknown (edition 0)
    std::string tail;      // the octets before `end`
    size_t first = 0;      // its first record in FileRecords::records
    bool cut = false;      // the input ended inside it: its last record stands for the rest
    bool stamped = false;  // head and tail kept (walked while the file was changing)
    // The walk's wrapper style when it came to the product, so that the
    // product can be walked again as the walk first found it.
    int style_in = GRIB_WRAP_NONE;
    int backup_in = 0;
};

// One record of a file without an index: a field, found by its product's
// wrapper and, inside an edition 2 message, by the sections it reads.
struct Record {
    size_t product = 0;    // its product in FileRecords::products
    int style = 0;         // the wrapper style that framed its product
    std::string heads;     // edition 2: the headers of the sections it reads
    size_t own_sections = 0;  // edition 2: of which this many from `own` on
    long wrapper = 0;      // where the product's wrapper begins
    long start = 0;        // where the record begins: the wrapper, or a further field's first section
    long own = 0;          // edition 2: the field's first section (after the indicator for the first field)
    long ids = -1;         // edition 2: the message's identification section
    long gds = -1;         // edition 2: the grid section in force
    long bitmap = -1;      // edition 2: the section 6 that defined the bitmap a reuse (254) takes
    bool nodata = false;   // edition 2: the sections end without a data section
    long data_at = -1;     // edition 2: its data section
    long end = -1;         // edition 2: the offset after its data section
    GRIB2_refusal refusal = GRIB2_refusal::None;  // why the field cannot be read
    long why_a = 0, why_b = 0;                    // the numbers of its message
};

// How the walk of one open file stands: the file as it stood when the
// walk began and where the walk goes on, every plain field of it (a mark
// copies them whole).
struct Walk {
    const FILE *file = nullptr;
    // The file as it stood when the walk began (a stream that is no file,
    // a pipe, has none and is walked once).
    bool regular = false;
    dev_t dev = 0;
    ino_t ino = 0;
    long size = -1;
    timespec mtime{}, ctime{};
    // Changed shortly before the walk began: a rewrite may leave the size
    // and times as they were, so each read checks its record.
    bool racy = false;
    long next = 0;        // where the next product is looked for
    long last = -1;       // the product walked last, until the walk steps past it
    bool ended = false;   // no product after the last record
    // The wrapper style the walk goes on with (the file's slot style and
    // the style to try again, as GRIB_header keeps them), so that the
    // products found do not depend on what was read in between.
    int style = GRIB_WRAP_NONE;
    int backup = 0;
    // The record last found to end past the end of the file, and the
    // file's size then: found so again, it is cut for good.
    long cut_record = -1;
    long cut_size = -1;
    long id = 0;          // which walk (0: none begun)
};

// The records of one open file, found as far as the reads have asked: a
// property of the file, so that record n is the same field whatever was
// read before it.
struct FileRecords : Walk {
    std::vector<Product> products;
    std::vector<Record> records;
    // Lines of the index file read since it was last rewound: the next
    // line read is line `index_lines` (from 0); the offset and description
    // the last one gave (a header-only read of that record again builds its
    // header from this description, the slot's own).  Where the index
    // stream stands, which a mark does not put back: no walk, and a read
    // done again reads on from the line it stands at.
    int index_lines = 0;
    long index_offset = 0;
    std::string index_desc;
};

// A walk as it stood before a read that may be done again (GRIB_grd_mark):
// its extent, its last product and that product's records (the only part
// of a walk a read changes in place: a file that grew walks it again), and
// how it goes on.
struct WalkMark {
    long id = 0;                  // the walk marked; 0: nothing to put back
    Walk rest;                    // the walk's plain fields
    size_t products = 0;
    Product last;                 // the last product, when there is one
    std::vector<Record> last_records;
};

struct State {
    std::array<FileRecords, GRD_MAX_FILES> files;
    bool stat_blind = false;  // test seam: a change that leaves size and times as they were
    long walks_begun = 0;     // test seam: walks begun at a file's first product
    std::array<WalkMark, GRD_MAX_FILES> marks;
    bool settled = false;     // test seam: every file taken as changed long before
};
State state;

constexpr int kBitmapDefined = 0;     // bitmap indicator: a bitmap follows
constexpr int kBitmapReuse = 254;     // the message's bitmap defined before
constexpr int kBitmapNone = 255;

// The walk found no product after its last record.
void end_walk(FileRecords &fr) { fr.ended = true; }

// How the next index line reads.
enum class IndexLine { line, end, no_offset };

// Reads the next index line: its offset and description (whole lines are
// read; the description is cut to 128 characters; a carriage return before
// the newline, as a conversion of line ends leaves it, is no part of the
// line).  The index ends at the end of the file, and where only blank
// lines and blanks are left; a line without an offset before that is
// no_offset.
IndexLine index_line(FILE *h, long *offset, std::string *desc)
{
    // An offset and the part of the description kept fit well within
    // kLineMax; the rest of a longer line is read past, not held, so that
    // an index without newlines costs no memory of its size.
    constexpr size_t kLineMax = 4096;
    std::string line;
    int c;
    while ((c = std::getc(h)) != EOF && c != '\n')
        if (line.size() < kLineMax) line += static_cast<char>(c);
    if (c == EOF && line.empty()) return IndexLine::end;
    if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
    long off = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%ld%n", &off, &used) != 1) {
        auto blank = [](int ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); };
        if (!std::all_of(line.begin(), line.end(), blank)) return IndexLine::no_offset;
        while ((c = std::getc(h)) != EOF && blank(c)) {
        }
        return c == EOF ? IndexLine::end : IndexLine::no_offset;
    }
    size_t start = static_cast<size_t>(used);
    if (start < line.size() && line[start] == ' ') ++start;
    *desc = line.substr(start, kDescMax);
    *offset = off;
    return IndexLine::line;
}

// Seeks the GRIB stream to an index offset; false for one that lies outside
// the file.
bool seek_offset(FILE *f, long offset)
{
    if (offset < 0 || std::fseek(f, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f);
    if (offset >= size) return false;
    return std::fseek(f, offset, SEEK_SET) == 0;
}

// Octets `n` at stream offset `off`: false when they are not all there.
bool read_at(FILE *f, long off, unsigned char *buf, size_t n)
{
    return std::fseek(f, off, SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

// Up to `n` octets at offset `at` (fewer at the end of the file).
std::string octets_at(FILE *f, long at, size_t n)
{
    char buf[kStampBytes];
    if (at < 0 || n > sizeof buf || std::fseek(f, at, SEEK_SET) != 0) return {};
    const size_t got = std::fread(buf, 1, n, f);
    std::clearerr(f);
    return std::string(buf, got);
}

// The status of the file read through `f`: `known` (a look taken just
// before) when given; false when it cannot be had.
bool status(FILE *f, const struct stat *known, struct stat *info)
{
    if (known) {
        *info = *known;
        return true;
    }
    const int fd = fileno(f);
    return fd >= 0 && fstat(fd, info) == 0;
}

// Notes how the file read through `f` stands now (`known`, see status),
// as the walk begins.
void stamp(FILE *f, FileRecords &fr, const struct stat *known)
{
    struct stat info {};
    fr.regular = status(f, known, &info) && S_ISREG(info.st_mode);
    if (!fr.regular) return;
    fr.dev = info.st_dev;
    fr.ino = info.st_ino;
    fr.size = static_cast<long>(info.st_size);
    fr.mtime = info.st_mtim;
    fr.ctime = info.st_ctim;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t changed = std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec);
    fr.racy = state.stat_blind || (!state.settled && now.tv_sec - changed <= kRacySeconds);
}

// Whether the file read through `f` still has the inode, size and times
// of change it had when its walk began.
bool unchanged(FILE *f, const FileRecords &fr, const struct stat *known)
{
    if (state.stat_blind) return true;
    struct stat info {};
    if (!status(f, known, &info) || !S_ISREG(info.st_mode)) return false;
    return info.st_dev == fr.dev && info.st_ino == fr.ino && static_cast<long>(info.st_size) == fr.size &&
           GRD_same_time(info.st_mtim, fr.mtime) && GRD_same_time(info.st_ctim, fr.ctime);
}

void walk_product(int grd_fd, FILE *f, FileRecords &fr);

// Whether the file read through `f` is the file of the walk, larger than
// when the walk began or was last taken up, and not a pipe.
bool only_grew(FILE *f, const FileRecords &fr, const struct stat *known)
{
    if (state.stat_blind || !fr.regular) return false;
    struct stat info {};
    if (!status(f, known, &info) || !S_ISREG(info.st_mode)) return false;
    return info.st_dev == fr.dev && info.st_ino == fr.ino && static_cast<long>(info.st_size) > fr.size;
}

// Whether two records of one product frame alike: the same wrapper style,
// the same offsets of the sections they read, the same refusal.
bool same_framing(const Record &a, const Record &b)
{
    return a.style == b.style && a.wrapper == b.wrapper && a.start == b.start && a.own == b.own && a.ids == b.ids &&
           a.gds == b.gds && a.bitmap == b.bitmap && a.nodata == b.nodata && a.refusal == b.refusal &&
           a.why_a == b.why_a && a.why_b == b.why_b;
}

// Whether records `now` begin with the records `was`.
bool same_framing(const Record *now, size_t n_now, const std::vector<Record> &was)
{
    if (n_now < was.size()) return false;
    for (size_t k = 0; k < was.size(); ++k)
        if (!same_framing(now[k], was[k])) return false;
    return true;
}

// Takes up the walk of a file that only grew, from its last product: that
// product is walked again (one the input ended inside is then found whole,
// or as far as it goes now) and the walk goes on after it.  The first and
// the last product walked must frame as the walk found them (the same
// length, the same records at the same offsets); the other products are
// not read again, which would make a file that grows by many products
// cost the square of their number: a read of a file changed shortly
// before checks its own record's product and sections instead.  False
// when the first or last product framed otherwise: the file was written
// anew, and is walked again from its start.
bool go_on(int grd_fd, FILE *f, FileRecords &fr)
{
    if (fr.products.empty()) return false;
    const size_t last = fr.products.size() - 1;
    if (last > 0) {
        const Product &p0 = fr.products.front();
        FileRecords first;
        first.file = f;
        first.next = p0.at;
        walk_product(grd_fd, f, first);
        const size_t n0 = fr.products[1].first;
        if (first.products.size() != 1 || first.products[0].end != p0.end || first.records.size() != n0 ||
            !same_framing(first.records.data(), first.records.size(),
                          std::vector<Record>(fr.records.begin(), fr.records.begin() + static_cast<long>(n0))))
            return false;
    }
    const Product was = fr.products[last];
    std::vector<Record> old(fr.records.begin() + static_cast<long>(was.first), fr.records.end());
    // A field the input ended inside is found anew.
    if (was.cut && !old.empty() && old.back().refusal == GRIB2_refusal::CutShort) old.pop_back();
    fr.records.resize(was.first);
    fr.products.pop_back();
    fr.next = was.at;
    fr.last = -1;
    fr.ended = false;
    fr.style = was.style_in;
    fr.backup = was.backup_in;
    walk_product(grd_fd, f, fr);
    if (fr.products.size() != last + 1) return false;
    const Product &now = fr.products[last];
    const size_t got = fr.records.size() - now.first;
    if (now.end != was.end || (!was.cut && got != old.size())) return false;
    return same_framing(fr.records.data() + now.first, got, old);
}

// The records of slot `grd_fd` read through `f`.  A slot opened on another
// stream, or a file changed since its walk began (cut, written anew:
// anything that moves its size or times, but for growing at its end with
// its first and last products standing as they were), starts its records
// anew, and so does `again`.  The octets the stream holds buffered are
// dropped first when they may be those of content since rewritten.  NULL
// (reported) when they cannot be dropped.
FileRecords *records_of(int grd_fd, FILE *f, bool again = false)
{
    FileRecords &fr = state.files[static_cast<size_t>(grd_fd)];
    if (fr.file == f && !fr.regular) return &fr;
    // The file as it stands now, looked at once for all that follows (the
    // status a read without a lock began with may be older than the octets
    // it reads: a walk taken up by it would take them for those of a file
    // rewritten).
    struct stat seen {};
    const int fd = fileno(f);
    const struct stat *known = fd >= 0 && fstat(fd, &seen) == 0 ? &seen : nullptr;
    if (fr.file == f && !again && !fr.racy && unchanged(f, fr, known)) return &fr;
    if (std::fflush(f) != 0) {
        MESS_print(kError, "GRD_read: Unable to read GRIB file again: %s\n", GRD_slot_name(grd_fd));
        fr = FileRecords{};
        return nullptr;
    }
    if (fr.file == f && !again && unchanged(f, fr, known)) return &fr;
    if (fr.file == f && !again && only_grew(f, fr, known)) {
        // The file as it stands before the walk is taken up: a growth
        // during it is seen by the next read.
        FileRecords now;
        stamp(f, now, known);
        if (go_on(grd_fd, f, fr)) {
            fr.size = now.size;
            fr.mtime = now.mtime;
            fr.ctime = now.ctime;
            fr.racy = fr.racy || now.racy;
            return &fr;
        }
    }
    // Images decoded ahead are of what the file held before.
    if (fr.file == f) GRIB2_ahead_close(f);
    fr = FileRecords{};
    fr.file = f;
    stamp(f, fr, known);
    fr.id = ++state.walks_begun;
    return &fr;
}

// The wrapper style of a walk, in force while it lives: GRIB_header
// frames the walk's products as the walk left it, whatever reads came in
// between; the slot's style and the process's style to try again are
// given back after.
class WalkStyle {
public:
    WalkStyle(int grd_fd, FileRecords &fr) : gf_(GRD_get_gfile(grd_fd)), fr_(fr)
    {
        if (!gf_) return;
        style_ = gf_->itype;
        backup_ = GRIB_dec().backup_itype;
        gf_->itype = fr.style;
        GRIB_dec().backup_itype = fr.backup;
    }
    ~WalkStyle()
    {
        if (!gf_) return;
        fr_.style = gf_->itype;
        fr_.backup = GRIB_dec().backup_itype;
        gf_->itype = style_;
        GRIB_dec().backup_itype = backup_;
    }
    WalkStyle(const WalkStyle &) = delete;
    WalkStyle &operator=(const WalkStyle &) = delete;

private:
    GRD_file *gf_;
    FileRecords &fr_;
    int style_ = 0, backup_ = 0;
};

// The section headers edition 2 record `r` reads: those of the
// identification, grid and bitmap sections before its own, and of its own
// `r.own_sections` sections from r.own on.  Empty when one cannot be read.
std::string field_heads(FILE *f, const Record &r)
{
    std::string heads;
    for (long at : {r.ids, r.gds, r.bitmap}) {
        if (at < 0 || at >= r.own) continue;
        const std::string h = octets_at(f, at, GRIB2_HEADER);
        if (h.size() != GRIB2_HEADER) return {};
        heads += h;
    }
    long at = r.own;
    for (size_t k = 0; k < r.own_sections; ++k) {
        const std::string h = octets_at(f, at, GRIB2_HEADER);
        if (h.size() != GRIB2_HEADER) return {};
        heads += h;
        const long len = static_cast<long>(GRIB_be32(reinterpret_cast<const unsigned char *>(h.data())));
        if (len < GRIB2_HEADER) break;
        at += len;
    }
    return heads;
}

// Whether record `r` stands in the file as the walk found it: its
// product's first and last octets, and the headers of the sections of an
// edition 2 field.  Catches a file rewritten without a change of size or
// times (within one tick of the file clock).
bool still_there(FILE *f, const FileRecords &fr, const Record &r)
{
    const Product &p = fr.products[r.product];
    if (p.stamped && octets_at(f, p.at, p.head.size()) != p.head) return false;
    if (p.stamped && p.end >= 0 && octets_at(f, p.end - kEndBytes, kEndBytes) != p.tail) return false;
    return r.heads.empty() || field_heads(f, r) == r.heads;
}

// Adds the fields of the edition 2 message just framed, whose product
// begins at `wrapper` and whose indicator section ends at `after_ind`.  A
// field is the run of sections up to and including a data section, read
// with the identification and grid sections in force and, for a bitmap
// indicator of 254, the bitmap the message defined last.  A field that
// cannot be read (a section it lacks, a bitmap that cannot be used, a
// section header or length that cannot be, the message ending before the
// field does) ends the message as one refused record.  False when the
// input ends inside the message: no product follows.
bool walk_message(FILE *f, FileRecords &fr, long wrapper, long after_ind, size_t of_product, int style)
{
    const long msg_end = GRIB2_st().msg_end;
    long ids = -1, gds = -1;
    long points = -1;              // data points of the grid in force
    long defined = -1;             // the section 6 that defined the message's bitmap
    long defined_bytes = 0;        // its bitmap octets
    size_t fields = 0;

    Record r;
    bool started = false, product = false, repr = false;
    int indicator = -1;            // the field's bitmap indicator; -1 without a section 6
    long bitmap_bytes = 0;         // octets of the bitmap the field reads
    bool orphan = false;           // a section 6 of the field reuses a bitmap the message lacks
    size_t sections = 0;           // of the field, from its first on
    auto begin_field = [&](long at) {
        r = Record{};
        r.product = of_product;
        r.style = style;
        r.wrapper = wrapper;
        r.own = at;
        r.start = fields == 0 ? wrapper : at;
        started = product = repr = false;
        indicator = -1;
        bitmap_bytes = 0;
        orphan = false;
        sections = 0;
    };
    auto add = [&](GRIB2_refusal why, long a = 0, long b = 0) {
        r.ids = ids;
        r.gds = gds;
        r.refusal = why;
        r.why_a = a;
        r.why_b = b;
        // A field to be decoded is checked at each read against the
        // section headers it reads now.
        if (fr.racy && why == GRIB2_refusal::None && !r.nodata) {
            r.own_sections = sections;
            r.heads = field_heads(f, r);
        }
        fr.records.push_back(r);
        ++fields;
    };

    long at = after_ind;
    begin_field(at);
    for (;;) {
        unsigned char h[GRIB2_HEADER] = {};
        size_t got = 0;
        if (std::fseek(f, at, SEEK_SET) == 0) got = std::fread(h, 1, GRIB2_HEADER, f);
        const bool end = got >= 2 && GRIB2_is_end(h);
        if (!end && got < GRIB2_HEADER) {
            // The input ends inside the message.
            if (started || fields == 0) add(GRIB2_refusal::CutShort);
            return false;
        }
        const GRIB2_head head = end ? GRIB2_head::End : GRIB2_check_head(h, at + GRIB2_HEADER, msg_end);
        if (head == GRIB2_head::End || head == GRIB2_head::Beyond) {
            // Sections after the last data section, or none at all: a
            // field without its data.
            if (started || fields == 0) {
                r.nodata = true;
                add(GRIB2_refusal::None);
            }
            return true;
        }
        const long slen = static_cast<long>(GRIB_be32(h));
        if (head == GRIB2_head::Invalid) {
            add(GRIB2_refusal::SectionLength, static_cast<int>(slen));  // as the section reader prints it
            return true;
        }
        started = true;
        ++sections;
        unsigned char o[4];
        switch (h[4]) {
        case 1: ids = at; break;
        case 3: {
            unsigned char g[GRIB2_GDS_POINTS_END];
            gds = at;
            points = slen >= GRIB2_GDS_POINTS_END && read_at(f, at, g, sizeof g) ? GRIB2_gds_points(g, sizeof g) : -1;
            break;
        }
        case 4: product = true; break;
        case 5: repr = true; break;
        case 6:
            // A section without its indicator octet carries no bitmap.
            indicator = kBitmapNone;
            if (slen > GRIB2_HEADER) {
                if (!read_at(f, at + GRIB2_HEADER, o, 1)) {
                    add(GRIB2_refusal::CutShort);
                    return false;
                }
                indicator = o[0];
            }
            if (indicator == kBitmapReuse) {
                // Every section 6 of the field counts, not only its last:
                // the decode reads them all in turn.
                orphan = orphan || defined < 0;
                r.bitmap = defined;
                bitmap_bytes = defined_bytes;
            } else if (indicator == kBitmapDefined) {
                defined = at;
                defined_bytes = bitmap_bytes = slen - GRIB2_HEADER - 1;
            }
            break;
        case 7: {
            GRIB2_refusal why = GRIB2_refusal::None;
            long a = 0, b = 0;
            if (ids < 0) why = GRIB2_refusal::NoSection1;
            else if (gds < 0) why = GRIB2_refusal::NoSection3;
            else if (!product) why = GRIB2_refusal::NoSection4;
            else if (!repr) why = GRIB2_refusal::NoSection5;
            else if (orphan) why = GRIB2_refusal::BitmapNotHeld;
            else if (indicator > kBitmapDefined && indicator < kBitmapReuse) {
                why = GRIB2_refusal::BitmapPredefined;
                a = indicator;
            } else if ((indicator == kBitmapDefined || indicator == kBitmapReuse) && points >= 0 &&
                       bitmap_bytes * 8 < points) {
                why = GRIB2_refusal::BitmapShort;
                a = bitmap_bytes * 8;
                b = points;
            }
            if (why != GRIB2_refusal::None) {
                add(why, a, b);
                return true;
            }
            r.data_at = at;
            r.end = at + slen;
            add(GRIB2_refusal::None);
            begin_field(at + slen);
            at += slen;
            continue;
        }
        default: break;
        }
        at += slen;
    }
}

// The offset after the end section of the product just framed, as its
// indicator gives it; -1 for an edition 0 product, which gives none.
long product_end()
{
    if (GRIB_get_version() == 2 && GRIB_ind_octet(8) == 2) return GRIB2_st().msg_end;
    const GRIB_decoder &dec = GRIB_dec();
    if (GRIB_ind_octet(8) == 1 && dec.ind_start >= 0 && dec.ed1_length > 0) return dec.ind_start + dec.ed1_length;
    return -1;
}

// Finds the records of the product at fr.next.
void walk_product(int grd_fd, FILE *f, FileRecords &fr)
{
    const long wrapper = fr.next;
    const int style_in = fr.style, backup_in = fr.backup;
    int style = GRIB_WRAP_NONE;
    {
        const WalkStyle walk(grd_fd, fr);
        if (std::fseek(f, wrapper, SEEK_SET) != 0 || GRIB_header(grd_fd) != 1) {
            end_walk(fr);
            return;
        }
        if (const GRD_file *gf = GRD_get_gfile(grd_fd)) style = gf->itype;
    }
    fr.last = wrapper;
    const long after_ind = std::ftell(f);
    Product p;
    p.at = wrapper;
    p.end = product_end();
    p.first = fr.records.size();
    p.style_in = style_in;
    p.backup_in = backup_in;
    if (fr.racy) {
        p.stamped = true;
        p.head = octets_at(f, wrapper, kStampBytes);
        if (p.end >= kEndBytes) p.tail = octets_at(f, p.end - kEndBytes, kEndBytes);
    }
    fr.products.push_back(std::move(p));
    const size_t product = fr.products.size() - 1;
    if (std::fseek(f, after_ind, SEEK_SET) != 0) {
        end_walk(fr);
        return;
    }
    if (GRIB_get_version() == 2) {
        if (!walk_message(f, fr, wrapper, after_ind, product, style)) {
            fr.products[product].cut = true;
            end_walk(fr);
        }
        return;
    }
    Record r;
    r.product = product;
    r.style = style;
    r.wrapper = r.start = r.own = wrapper;
    fr.records.push_back(r);
}

// Moves fr.next past the product walked last, to where its indicator says
// the next one begins (edition 0: after its end section).  Done only when
// a record after it is asked for, so that a length that cannot be right is
// reported by the read that needs it.
void step_past(int grd_fd, FILE *f, FileRecords &fr)
{
    const long last = fr.last;
    fr.last = -1;
    const WalkStyle walk(grd_fd, fr);
    if (std::fseek(f, last, SEEK_SET) != 0 || GRIB_header(grd_fd) != 1) {
        // The product walked is no longer there: fr.next still points at
        // it, so the walk is not taken up again.
        end_walk(fr);
        return;
    }
    const long next = GRIB_next(grd_fd, 0);
    // A next offset not beyond this product would walk the file again.
    if (next <= last) end_walk(fr);
    else fr.next = next;
}

// Decodes section `sect` at stream offset `off`, a section of the message
// that a further field reads with its own.
bool message_section(int grd_fd, FILE *f, long off, int sect, GRD_report *grd)
{
    if (std::fseek(f, off, SEEK_SET) != 0 || GRIB_read_section(grd_fd) != 1 || GRIB_get_sect() != sect) return false;
    switch (sect) {
    case 1: return GRIB_IDS(grd_fd, grd) == 1;
    case 3: return GRIB_GDS(grd_fd, grd) == 1;
    default: return GRIB_BMS(grd_fd) == 1;
    }
}

// Decodes edition 2 record `r` of the message just framed: 0, 1 for a
// message without a data section, -1 for a refused field.
int decode_ed2(int grd_fd, FILE *f, const Record &r, GRD_report *grd, int rep_type)
{
    if (r.nodata) {
        MESS_print(kError, "No product found\n");
        return 1;
    }
    const bool values = rep_type != 1;
    // A field reads only its own message's bitmaps: none is left from the
    // field decoded before, of this file or another.
    GRIB_bitmap_release();
    if ((r.ids >= 0 && r.ids < r.own && !message_section(grd_fd, f, r.ids, 1, grd)) ||
        (r.gds >= 0 && r.gds < r.own && !message_section(grd_fd, f, r.gds, 3, grd)) ||
        (values && r.bitmap >= 0 && !message_section(grd_fd, f, r.bitmap, 6, grd)))
        return -1;
    if (std::fseek(f, r.own, SEEK_SET) != 0) return -1;
    bool bms = false;
    for (;;) {
        if (GRIB_read_section(grd_fd) != 1) return -1;
        const int sect = GRIB_get_sect();
        MESS_print(kTrace, "SECT: %d %ld\n", sect, std::ftell(f));
        int res = 1;
        switch (sect) {
        case 1: res = GRIB_IDS(grd_fd, grd); break;
        case 3: res = GRIB_GDS(grd_fd, grd); break;
        case 4: res = GRIB_PDS(grd_fd, grd); break;
        case 5: res = GRIB_DRS(grd_fd, grd); break;
        case 6:
            if (!values) {
                GRIB_skip_section(grd_fd);
                break;
            }
            bms = true;
            res = GRIB_BMS(grd_fd) >= 0 ? 1 : 0;
            break;
        case 7: {
            int done = 0;
            if (!values) {
                GRIB_skip_section(grd_fd);
            } else {
                // A field without a bitmap section has no bitmap.
                if (!bms) GRIB_bitmap_release();
                done = GRIB_DS(grd_fd, grd) == 1 ? 0 : -1;
            }
            // The section after the data section (the end section, or the
            // next field's first) is read as the field's end.  The field
            // is whole by then: a message cut after it is no refusal of
            // this read, and what the section reader says of it is dropped
            // (the walk found where the field ends already).
            if (done == 0) {
                const MESS_held dropped;
                GRIB_read_section(grd_fd);
            }
            return done;
        }
        default: GRIB_skip_section(grd_fd); break;
        }
        // A refused grid or field is not a record that was read.
        if (res < 1) return -1;
    }
}

// Decodes record `r`, found by the walk.
int decode_record(int grd_fd, FILE *f, const Record &r, GRD_report *grd, int rep_type)
{
    if (r.refusal != GRIB2_refusal::None) {
        MESS_print(kError, "%s", GRIB2_refusal_text(r.refusal, r.why_a, r.why_b).c_str());
        return -1;
    }
    // The product is framed in the style the walk found it in.
    if (GRD_file *gf = GRD_get_gfile(grd_fd)) gf->itype = r.style;
    GRIB_dec().backup_itype = 0;
    if (std::fseek(f, r.wrapper, SEEK_SET) != 0 || GRIB_header(grd_fd) != 1) return -1;
    grd->datim[0] = '\0';
    grd->info[0] = '\0';
    if (GRIB_get_version() == 2) return decode_ed2(grd_fd, f, r, grd, rep_type);
    if (GRIB_PDB(grd_fd, grd, rep_type) < 1 || GRIB_GDB(grd_fd, grd) < 1) return -1;
    if (rep_type == 1 || rep_type == 2) return 0;
    GRD_code_reset_wind(grd_fd);
    return GRIB_BMB(grd_fd, grd) < 1 || GRIB_BDB(grd_fd, grd) < 1 ? -1 : 0;
}

// Whether record `r` ends past the end of a file that is still being
// written: the octets a read of it takes (its values, or the sections of
// its header) lie past the file's end, the file changed within
// kRacySeconds, and the record was not found so at this size before.
bool maybe_unwritten(FILE *f, const FileRecords &fr, const Record &r, int rep_type, long *size)
{
    // A field refused for what its sections say is refused as it stands.
    if (!fr.regular || (r.refusal != GRIB2_refusal::None && r.refusal != GRIB2_refusal::CutShort)) return false;
    const bool values = rep_type != 1 && rep_type != 2;
    const long product_end = fr.products[r.product].end;
    long end = -1;
    if (r.refusal == GRIB2_refusal::CutShort) {
        end = LONG_MAX;
    } else if (r.end >= 0) {
        // Edition 2: the field's sections and the header after them (the
        // next field's, or the end section), which every read takes.
        end = r.end + GRIB2_HEADER;
        if (product_end >= 0) end = std::min(end, product_end);
    } else if (values) {
        end = product_end;
    }
    // Whole in the file as its walk found it (a file cut since is walked
    // anew).
    if (end < 0 || end <= fr.size) return false;
    struct stat info {};
    if (fstat(fileno(f), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *size = static_cast<long>(info.st_size);
    if (*size >= end) return false;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t changed = std::max(info.st_mtim.tv_sec, info.st_ctim.tv_sec);
    if (state.settled || now.tv_sec - changed > kRacySeconds) return false;
    return fr.cut_record != static_cast<long>(&r - fr.records.data()) || fr.cut_size != *size;
}

// Decodes record `r` of a file still being written, that ends past the
// file's end: what it lacks its writer has not written yet, so that a
// read that cannot be done is no failure yet, and one that can (a header
// whose values are still to come) no cut product.  The decoder's messages
// are held back: a failure is -1 without a message, noted so that the
// record found so again at the same size is cut for good and its decode
// says so.
int decode_unwritten(int grd_fd, FILE *f, FileRecords &fr, const Record &r, GRD_report *grd, int rep_type,
                     long size)
{
    // The mask comes back however the decode ends.
    struct Quiet {
        M_type mask = MESS_get();
        Quiet() { MESS_set(9, mask); }
        ~Quiet() { MESS_set(11, mask); }
        Quiet(const Quiet &) = delete;
        Quiet &operator=(const Quiet &) = delete;
    };
    int res = -1;
    {
        const Quiet quiet;
        res = decode_record(grd_fd, f, r, grd, rep_type);
    }
    if (res == 0) return 0;
    fr.cut_record = static_cast<long>(&r - fr.records.data());
    fr.cut_size = size;
    MESS_print(kTrace, "GRD_read: record %ld not yet written whole: %ld octets\n", fr.cut_record, size);
    return res;
}

// Decodes the index-file record whose product begins at the stream
// position: its first field.
int decode_indexed(int grd_fd, FILE *f, GRD_report *grd, int rep_type)
{
    FileRecords one;
    one.file = f;
    one.next = std::ftell(f);
    walk_product(grd_fd, f, one);
    if (one.records.empty()) return -1;
    return decode_record(grd_fd, f, one.records.front(), grd, rep_type);
}

// The header of a record from its index description `desc` alone.
int index_header(GRD_file *gf, const std::string &desc, GRD_report *grd, int rep_type)
{
    std::free(grd->grid);
    GRD_init(grd);
    grd->version = 1;
    grd->source = gf->grid == 10 ? 98 : 7;
    grd->date = gf->date;
    const char *d = desc.c_str();
    bool named = false;
    if (const char *g = std::strstr(d, "/ GRIB")) {
        int edition = 0, used = 0;
        if (std::sscanf(g + 6, "%d %n", &edition, &used) >= 1) {
            const char *p = g + 6 + used;
            char letter;
            int value, n = 0;
            while (std::sscanf(p, "%c%d %n", &letter, &value, &n) == 2 && n > 0) {
                switch (letter) {
                case 'S': grd->source = value; break;
                case 'M': grd->model = value; break;
                case 'G': grd->type = value; break;
                case 'T': grd->time = value; break;
                case 'L': grd->ltype = value; break;
                case 'H': grd->level = value; break;
                case 'V': grd->var = value; break;
                default: break;
                }
                p += n;
                n = 0;
            }
        }
        named = true;
    } else if (const char *s = std::strchr(d, '/')) {
        int v[7];
        const int got = std::sscanf(s + 1, "%d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        if (got == 6) {
            grd->model = v[0]; grd->type = v[1]; grd->time = v[2];
            grd->ltype = v[3]; grd->level = v[4]; grd->var = v[5];
        } else if (got == 1 &&
                   std::sscanf(s + 1, "%d:%d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) == 7) {
            grd->source = v[0]; grd->model = v[1]; grd->type = v[2]; grd->time = v[3];
            grd->ltype = v[4]; grd->level = v[5]; grd->var = v[6];
        }
        named = true;
    }
    if (named) GRIB_units(grd);
    DOM_init(&grd->domain);
    GRIB_set_domain(grd->type, &grd->domain);
    MESS_print(kTrace, "GRIB HDR--%d %d %d %d %d %d\n", grd->model, grd->type, grd->time, grd->ltype,
               grd->level, grd->var);
    if (rep_type == 2) {
        char buf[256] = "";
        VAR_make_datatype(grd->time, grd->ltype, grd->level, grd->var, grd->units, buf);
        std::snprintf(grd->info, sizeof grd->info, "%.69s", buf);
        // Forecast labels run to 80 characters plus the model name.
        char label[256] = "";
        DATE_make_label_for_time(grd->time, grd->model, &grd->date, label);
        std::snprintf(grd->datim, sizeof grd->datim, "%.49s", label);
    }
    return 0;
}

}  // namespace

int GRIB_grd_getinfo(int grd_fd, GRD_file *gf, GRD_info *info)
{
    info->grid_type = 0;
    // The records of the slot are found anew for the file now open, and
    // its first product is framed wherever the reads before left the
    // stream (a refused read leaves it anywhere) and as a fresh open frames
    // it: from the file's start, with no style learnt from other products.
    if (GRD_slot_rewind(grd_fd, gf) != 0) return -1;
    gf->itype = GRIB_WRAP_NONE;
    int &backup = GRIB_dec().backup_itype;
    const int kept = std::exchange(backup, 0);
    const int framed = GRIB_header(grd_fd);
    backup = kept;
    if (framed != 1) {
        MESS_print(kError, "GRD_getinfo: No GRIB product found: %s\n", GRD_slot_name(grd_fd));
        GRD_slot_rewind(grd_fd, gf);
        return -1;
    }
    if (GRIB_get_info(grd_fd, info) != 0) {
        // The octets after the first indicator are not all there, or what
        // was framed is no product whose date can be read.
        if (gf->file && std::feof(gf->file))
            MESS_print(kError, "GRD_getinfo: First GRIB product cut short: %s\n", GRD_slot_name(grd_fd));
        else
            MESS_print(kError, "GRD_getinfo: No GRIB product found: %s\n", GRD_slot_name(grd_fd));
        GRD_slot_rewind(grd_fd, gf);
        return -1;
    }
    gf->date = info->date;
    GRD_slot_rewind(grd_fd, gf);
    GRD_positions(grd_fd) = GRD_layer_pos{};
    return 0;
}

void GRIB_grd_rewind(int grd_fd)
{
    if (grd_fd >= 0 && grd_fd < GRD_MAX_FILES) state.files[static_cast<size_t>(grd_fd)] = FileRecords{};
}

void GRIB_grd_close(int grd_fd)
{
    if (grd_fd >= 0 && grd_fd < GRD_MAX_FILES) state.files[static_cast<size_t>(grd_fd)] = FileRecords{};
}

void GRIB_grd_mark(int grd_fd)
{
    if (grd_fd < 0 || grd_fd >= GRD_MAX_FILES) return;
    const FileRecords &fr = state.files[static_cast<size_t>(grd_fd)];
    WalkMark &m = state.marks[static_cast<size_t>(grd_fd)];
    m.id = fr.id;
    if (m.id == 0) return;
    m.rest = fr;   // the Walk part: every plain field
    m.products = fr.products.size();
    m.last_records.clear();
    if (m.products == 0) return;
    m.last = fr.products.back();
    const size_t first = std::min(m.last.first, fr.records.size());
    m.last_records.assign(fr.records.begin() + static_cast<long>(first), fr.records.end());
}

void GRIB_grd_back(int grd_fd)
{
    if (grd_fd < 0 || grd_fd >= GRD_MAX_FILES) return;
    FileRecords &fr = state.files[static_cast<size_t>(grd_fd)];
    WalkMark &m = state.marks[static_cast<size_t>(grd_fd)];
    // A walk begun or dropped since goes on as it is.
    if (m.id == 0 || fr.id != m.id || fr.products.size() < m.products) {
        m.id = 0;
        return;
    }
    m.id = 0;
    fr.products.resize(m.products);
    size_t keep = fr.records.size();
    if (m.products > 0) {
        fr.products.back() = m.last;
        keep = m.last.first;
    }
    if (keep > fr.records.size()) {
        // Records the mark holds were dropped: nothing to put back safely.
        fr = FileRecords{};
        return;
    }
    fr.records.resize(keep);
    fr.records.insert(fr.records.end(), m.last_records.begin(), m.last_records.end());
    // The walk's plain fields alone: where the index file stands is no part
    // of the walk (FileRecords keeps it beside), so it stays as it is.
    static_cast<Walk &>(fr) = m.rest;
}

void GRIB_grd_stat_blind(bool on) { state.stat_blind = on; }

long GRIB_grd_walks_begun() { return state.walks_begun; }

void GRIB_grd_settled(bool on) { state.settled = on; }

int GRIB_grd_read(int grd_fd, GRD_file *gf, GRD_report *grd, int rep_type, int *grdnum)
{
    FILE *f = gf->file;
    FILE *h = gf->hfile;
    if (!f) return -1;
    GRD_layer_pos &pos = GRD_positions(grd_fd);
    const int d = *grdnum;

    if (!h) {
        // Record d is the d-th field of the file, found through the records
        // walked so far and walking on as far as it.  A record that no
        // longer stands where the walk found it (the file was rewritten
        // without a change of size or times, checked for a file changed
        // just before its walk) is found again by a new walk; one that
        // moves again under that is refused.
        if (d < 0) return -1;
        const size_t n = static_cast<size_t>(d);
        for (int attempt = 0;; ++attempt) {
            FileRecords *walked = records_of(grd_fd, f, attempt > 0);
            if (!walked) return -1;
            FileRecords &fr = *walked;
            while (fr.records.size() <= n && !fr.ended) {
                if (fr.last >= 0) step_past(grd_fd, f, fr);
                else walk_product(grd_fd, f, fr);
            }
            if (n >= fr.records.size()) return -1;
            const Record &r = fr.records[n];
            if (fr.regular && fr.racy && !still_there(f, fr, r)) {
                if (attempt == 0) continue;
                MESS_print(kError, "GRD_read: GRIB file changed while it was read: %s\n", GRD_slot_name(grd_fd));
                state.files[static_cast<size_t>(grd_fd)] = FileRecords{};
                GRIB2_ahead_close(f);
                return -1;
            }
            pos.cur_pos = r.start;
            pos.new_pos = n + 1 < fr.records.size() ? fr.records[n + 1].start : -1;
            gf->num = d;
            long size = 0;
            const int res = maybe_unwritten(f, fr, r, rep_type, &size)
                                ? decode_unwritten(grd_fd, f, fr, r, grd, rep_type, size)
                                : decode_record(grd_fd, f, r, grd, rep_type);
            // Every read leaves the stream at the start of its record.
            std::fseek(f, r.start, SEEK_SET);
            if (res == 0) *grdnum = d;
            return res;
        }
    }

    // With an index file, line d gives the offset of record d's product:
    // read on to it, or from the first line again for an earlier one.  The
    // line of the record read last is not read again.
    FileRecords &fr = state.files[static_cast<size_t>(grd_fd)];
    if (d < 0) return -1;
    if (fr.index_lines != d + 1 || gf->num != d) {
        long &offset = fr.index_offset;
        if (fr.index_lines > d) {
            std::rewind(h);
            fr.index_lines = 0;
            pos.new_pos = -1;
        }
        while (fr.index_lines <= d) {
            const IndexLine got = index_line(h, &offset, &fr.index_desc);
            if (got != IndexLine::line) {
                if (got == IndexLine::no_offset)
                    MESS_print(kError, "GRD_read: Line %d of the GRIB index of %s gives no product offset\n",
                               fr.index_lines + 1, GRD_slot_name(grd_fd));
                // Where the index stream stands is known no longer.
                std::rewind(h);
                fr.index_lines = 0;
                return -1;
            }
            ++fr.index_lines;
        }
        MESS_print(kTrace, "GRIB HDR1: %d %s\n", static_cast<int>(offset), fr.index_desc.c_str());
    }
    pos.cur_pos = fr.index_offset;
    gf->num = d;
    // The header from the index description.
    if (rep_type == 1 || rep_type == 2) return index_header(gf, fr.index_desc, grd, rep_type);
    if (!seek_offset(f, pos.cur_pos)) {
        MESS_print(kError, "GRD_read: Invalid GRIB index offset %ld\n", pos.cur_pos);
        return -1;
    }
    const int res = decode_indexed(grd_fd, f, grd, rep_type);
    std::fseek(f, pos.cur_pos, SEEK_SET);
    if (res == 0) *grdnum = gf->num;
    return res;
}
