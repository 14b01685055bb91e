// The package's grid files as other systems leave them: line ends turned
// into carriage return and newline (an editor, a mail, a transfer), blank
// lines after the last record, files cut in a record's first lines.  Text
// records read as they did before the conversion; binary records, whose
// values a conversion shifts, are refused saying why; a file cut where a
// record has begun says so.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "grid_fixture.h"
#include "zevgrd.h"

using namespace gridfix;

namespace {

const std::string kGfs = std::string(ZEV_SHARED_DATA) + "/grib2/gfs.t12z.pgrbf120.2p5deg.grib2";

// Every newline preceded by a carriage return, as a conversion of line
// ends makes it (the bytes of `sed 's/$/\r/'` on a file that ends with a
// newline).
std::string crlf(const std::string &in)
{
    std::string out;
    out.reserve(in.size() + in.size() / 8);
    for (char c : in) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// What one read of a record gave: its result and every field of the
// report, the values bit for bit.
struct Field {
    int result = 0;
    int grdnum = 0;
    std::string datim, info, units;
    std::vector<int> numbers;
    std::string domain;            // the Domain's bytes
    std::vector<uint32_t> values;  // empty for a header-only read
    bool operator==(const Field &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Field &f)
{
    os << "{result " << f.result << ", record " << f.grdnum << ", datim \"" << f.datim << "\", info \"" << f.info
       << "\", units \"" << f.units << "\", numbers";
    for (int n : f.numbers) os << ' ' << n;
    return os << ", " << f.values.size() << " values}";
}

Field read_field(int fd, int record, int rep_type)
{
    Grid g;
    Field f;
    f.grdnum = record;
    f.result = GRD_read(fd, &g.r, rep_type, &f.grdnum);
    if (f.result != 0) return f;
    f.datim = g.r.datim;
    f.info = g.r.info;
    f.units = g.r.units;
    f.numbers = {g.r.source, g.r.version, g.r.model, g.r.type, g.r.ltype, g.r.level, g.r.time, g.r.var};
    f.domain.assign(reinterpret_cast<const char *>(&g.r.domain), sizeof g.r.domain);
    if (g.r.grid) {
        const size_t n = static_cast<size_t>(g.r.domain.nx) * g.r.domain.ny;
        for (size_t i = 0; i < n; ++i) f.values.push_back(std::bit_cast<uint32_t>(g.r.grid[i]));
    }
    return f;
}

class LineEnds : public GridTest {
protected:
    int open_read(const std::string &p, GRD_info *info)
    {
        int type = 0;
        const int fd = GRD_open(p.c_str(), 0, &type);
        EXPECT_GE(fd, 0) << p;
        if (fd >= 0) {
            EXPECT_EQ(GRD_getinfo(fd, info), 0) << p;
        }
        return fd;
    }

    // Reads files `a` and `b` side by side, each in a slot of its own:
    // the file information, every record header-only and with values in
    // turn, then a record further on first, one before it, and the read
    // past the last record.  Every read of `b` must give what the same
    // read of `a` gave, and nothing may be printed.  Returns the records.
    size_t read_alike(const std::string &a, const std::string &b)
    {
        messages().clear();
        GRD_info ia{}, ib{};
        const int fa = open_read(a, &ia), fb = open_read(b, &ib);
        if (fa < 0 || fb < 0) return 0;
        EXPECT_STREQ(ib.datim, ia.datim);
        EXPECT_EQ(std::memcmp(&ib.date, &ia.date, sizeof ia.date), 0);
        size_t records = 0;
        for (int n = 0;; ++n) {
            const Field head = read_field(fa, n, 1);
            EXPECT_EQ(read_field(fb, n, 1), head) << "header of record " << n;
            const Field whole = read_field(fa, n, 0);
            EXPECT_EQ(read_field(fb, n, 0), whole) << "record " << n;
            if (head.result != 0) break;
            EXPECT_EQ(whole.result, 0) << n;
            ++records;
        }
        // Onward past records not read, then back to an earlier one.
        for (int n : {static_cast<int>(records) - 1, 1, 0, static_cast<int>(records)}) {
            EXPECT_EQ(read_field(fb, n, 0), read_field(fa, n, 0)) << "record " << n << " out of turn";
        }
        EXPECT_TRUE(messages().empty()) << all_messages();
        GRD_close(fa);
        GRD_close(fb);
        return records;
    }

    // Reads record `record` of `p` header-only and with values: both must
    // be refused with `message` (the file's path follows it), and leave no
    // values behind.
    void expect_refused(const std::string &p, int record, const std::string &message)
    {
        for (int rep : {1, 0}) {
            messages().clear();
            GRD_info info{};
            const int fd = open_read(p, &info);
            if (fd < 0) return;
            Grid g;
            int n = record;
            EXPECT_EQ(GRD_read(fd, &g.r, rep, &n), -1) << "record " << record << " rep_type " << rep;
            EXPECT_EQ(g.r.grid, nullptr);
            EXPECT_EQ(all_messages(), message + p + "\n") << "record " << record << " rep_type " << rep;
            GRD_close(fd);
        }
    }
};

}  // namespace

// Text files of every kind of record the reader takes, with their line
// ends converted: package records with and without the file line (one
// with an empty date label, one whose label begins with a letter, so that
// a headerless file is found by its first record), records of versions 0
// and 1, a units word, and an external value file's reference line.
TEST_F(LineEnds, TextRecordsReadAlikeWithCrlfLineEnds)
{
    Grid a, b, c;
    make_grid(a, 3, 2, [](int i) { return 0.1f * static_cast<float>(i) - 273.15f; });
    make_grid(b, 2, 4, [](int i) { return static_cast<float>(1000 + i); }, 4);
    make_grid(c, 1, 1, [](int) { return -0.0f; });
    std::strcpy(b.r.datim, "");
    std::strcpy(b.r.units, "m s-1");
    std::strcpy(c.r.datim, "Tuesday 15 Dec 2026 12 UTC");
    std::strcpy(c.r.info, "");
    const float ext_values[] = {7, 8, 9, 10};
    const std::string ext = write("values.bin", std::string(reinterpret_cast<const char *>(ext_values), 16));
    const std::string by_hand =
        "00Z 2 JAN 24\nversion 0 record\n:K LL 40 -100 0.5 0.5 2 1\n1\n2\n"
        "00Z 3 JAN 24\n1-version 1\nPS 60 100 1.905 1.905 1 2\n3 4\n"
        "00Z 4 JAN 24\n4-external\n1 2 1 0 100 500 0 11\nLL 40 -100 0.5 0.5 2 2\nB " + ext + " 0 0 0\n";
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"text", slurp(save("text", GRD_TEXT, {&a.r, &b.r, &c.r})) + by_hand},
        {"headerless", slurp(save("bare", GRD_TEXT_BARE, {&c.r, &a.r, &b.r})) + by_hand},
        {"headerless, the first label empty", slurp(save("bare0", GRD_TEXT_BARE, {&b.r, &a.r}))},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const std::string lf = write("lf", k.bytes), cr = write("crlf", crlf(k.bytes));
        EXPECT_EQ(GRD_chktype(cr.c_str()), GRD_chktype(lf.c_str()));
        EXPECT_GE(read_alike(lf, cr), 2u);
    }
    // The labels are read without the carriage return.
    GRD_info info{};
    const int fd = open_read(write("crlf", crlf(cases[1].bytes)), &info);
    EXPECT_STREQ(info.datim, "Tuesday 15 Dec 2026 12 UTC");
    Grid g;
    for (int n : {0, 1, 2}) {
        int k = n;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &k), 0) << n;
        EXPECT_EQ(std::strchr(g.r.datim, '\r'), nullptr) << n;
        EXPECT_EQ(std::strchr(g.r.info, '\r'), nullptr) << n;
    }
    EXPECT_STREQ(g.r.units, "m_s-1");
    GRD_close(fd);
}

// Standard input cannot be read again: its converted records are taken
// one after the other as those of the file.
TEST_F(LineEnds, TextRecordsFromStandardInputWithCrlfLineEnds)
{
    Grid a, b;
    make_grid(a, 3, 2, [](int i) { return static_cast<float>(i); });
    make_grid(b, 2, 2, [](int i) { return static_cast<float>(-i); });
    std::strcpy(b.r.datim, "00Z 16 MAR 24");
    const std::string p = save("in", GRD_TEXT, {&a.r, &b.r});
    PipedStdin in(crlf(slurp(p)));
    GRD_info info{}, want{};
    int type = 0;
    const int fd = GRD_open("-", 0, &type);
    ASSERT_EQ(type, GRD_TEXT);
    ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    const int ref = open_read(p, &want);
    EXPECT_STREQ(info.datim, want.datim);
    for (int n : {0, 1, 2}) EXPECT_EQ(read_field(fd, n, 0), read_field(ref, n, 0)) << n;
    EXPECT_TRUE(messages().empty()) << all_messages();
    GRD_close(fd);
    GRD_close(ref);
}

// Fields of the shared GFS file written by the package as text, with and
// without the file line, then converted: every record reads equal to the
// file before the conversion.
TEST_F(LineEnds, SharedGfsFieldsReadAlikeWithCrlfLineEnds)
{
    if (!fs::exists(kGfs)) GTEST_SKIP() << "shared data missing: " << kGfs;
    for (int type : {GRD_TEXT, GRD_TEXT_BARE}) {
        SCOPED_TRACE(type);
        const std::string lf = path("gfs" + std::to_string(type));
        int t = GRD_GRIB, out = type;
        const int in = GRD_open(kGfs.c_str(), 0, &t);
        const int fd = GRD_open(lf.c_str(), 1, &out);
        ASSERT_GE(in, 0);
        ASSERT_GE(fd, 0);
        GRD_info info{};
        ASSERT_EQ(GRD_getinfo(in, &info), 0);
        ASSERT_EQ(GRD_putinfo(fd, &info), 0);
        int fields = 0;
        for (; fields < 8; ++fields) {
            Grid g;
            int n = fields;
            if (GRD_read(in, &g.r, 0, &n) != 0) break;
            ASSERT_EQ(GRD_write(fd, &g.r, 0, &n), 0) << all_messages();
        }
        GRD_close(in);
        ASSERT_EQ(GRD_close(fd), 0);
        ASSERT_EQ(fields, 8);
        EXPECT_EQ(read_alike(lf, write("gfs.crlf", crlf(slurp(lf)))), 8u);
    }
}

// Eight GFS fields written as binary records, each to a file of its own
// and all to one file, then converted: every one is refused, whatever its
// values hold.
TEST_F(LineEnds, SharedGfsBinaryFieldsThroughACrlfConversionAreRefused)
{
    if (!fs::exists(kGfs)) GTEST_SKIP() << "shared data missing: " << kGfs;
    const std::string why = "GRD_read: The header lines of binary record 0 end in a carriage return and newline: "
                            "the file went through a conversion of its line ends, which shifts binary values: ";
    int t = GRD_GRIB;
    const int in = GRD_open(kGfs.c_str(), 0, &t);
    ASSERT_GE(in, 0);
    GRD_info info{};
    ASSERT_EQ(GRD_getinfo(in, &info), 0);
    std::vector<Grid> fields(8);
    for (int k = 0; k < 8; ++k) {
        int n = k;
        ASSERT_EQ(GRD_read(in, &fields[k].r, 0, &n), 0) << k;
    }
    GRD_close(in);
    std::vector<GRD_report *> all;
    for (int k = 0; k < 8; ++k) {
        all.push_back(&fields[k].r);
        const std::string p = write("one.bin", crlf(slurp(save("lf.bin", GRD_BINARY, {&fields[k].r}))));
        SCOPED_TRACE(k);
        expect_refused(p, 0, why);
    }
    const std::string p = write("all.bin", crlf(slurp(save("lf.bin", GRD_BINARY, all))));
    for (int k : {0, 3, 7}) expect_refused(p, k, why);
}

// Where a text file ends decides what a read past its last record says:
// nothing after a whole record and after blank lines (in either line
// end); a record cut in its date line or just after it, with or without
// the file line, is said to be cut.
TEST_F(LineEnds, FileEndsAfterARecordOrInsideOne)
{
    const std::string rec = "12Z 15 MAR 24\n2-t\n1 2 1 0 100 500 0 11:K\nLL 40 -100 0.5 0.5 1 2\n1\n2\n";
    const std::string cut = "GRD_read: Grid file ends inside the header of record ";
    struct Case {
        const char *name;
        std::string bytes;
        int records;          // records read whole
        std::string message;  // of the read after them, "" for none
    } cases[] = {
        {"whole", "VEDOZAV\n" + rec, 1, ""},
        {"a blank line after it", "VEDOZAV\n" + rec + "\n", 1, ""},
        {"blank lines and blanks", "VEDOZAV\n" + rec + " \n\t\n\n  ", 1, ""},
        {"blanks without a newline", "VEDOZAV\n" + rec + "   ", 1, ""},
        {"converted, with a blank line", crlf("VEDOZAV\n" + rec + rec + "\n"), 2, ""},
        {"inside the first date line", "VEDOZAV\n12Z 15", 0, cut + "0: "},
        {"after the first date line", "VEDOZAV\n12Z 15 MAR 24\n", 0, cut + "0: "},
        {"after the first date line, converted", "VEDOZAV\r\n12Z 15 MAR 24\r\n", 0, cut + "0: "},
        {"headerless, inside the date line", "12Z 15 M", 0, cut + "0: "},
        {"inside the second date line", "VEDOZAV\n" + rec + "00Z 16", 1, cut + "1: "},
        {"after the second date line", "VEDOZAV\n" + rec + "00Z 16 MAR 24\n", 1, cut + "1: "},
        {"after the second info line", "VEDOZAV\n" + rec + "00Z 16 MAR 24\n2-t\n", 1, cut + "1: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = write("f", c.bytes);
        for (int rep : {1, 0}) {
            messages().clear();
            GRD_info info{};
            const int fd = open_read(p, &info);
            ASSERT_GE(fd, 0);
            for (int n = 0; n < c.records; ++n) EXPECT_EQ(read_field(fd, n, rep).result, 0) << n;
            Grid g;
            int n = c.records;
            EXPECT_EQ(GRD_read(fd, &g.r, rep, &n), -1);
            EXPECT_EQ(all_messages(), c.message.empty() ? "" : c.message + p + "\n") << "rep_type " << rep;
            GRD_close(fd);
        }
    }
}

namespace {

// Two text records, of LF line ends.
const std::string kTwo = "VEDOZAV\n12Z 15 MAR 24\n2-t\n1 2 1 0 100 500 0 11:K\nLL 40 -100 0.5 0.5 1 2\n1.5\n-2.25\n"
                         "00Z 16 MAR 24\n2-u\n1 2 1 0 100 850 0 33:m/s\nLL 40 -100 0.5 0.5 2 1\n7 -8\n";

// `in` with every newline made `end` ("\r\n", "\r\r\n", "\r").
std::string ends(const std::string &in, const std::string &end)
{
    std::string out;
    for (char c : in) {
        if (c == '\n')
            out += end;
        else
            out += c;
    }
    return out;
}

// `in` with the newlines of odd lines made CR LF.
std::string mixed(const std::string &in)
{
    std::string out;
    bool odd = false;
    for (char c : in) {
        if (c == '\n' && (odd = !odd)) out += '\r';
        out += c;
    }
    return out;
}

const char kLoneCr[] = "GRD_read: A header line of record 0 holds a carriage return without a newline after it: its "
                       "lines do not end as grid records' lines end: ";

}  // namespace

// Line ends other systems leave: mixed LF and CR LF lines, and CR CR LF
// (a file whose CR LF line ends were converted once more), read as the LF
// file does; lines ended by a carriage return alone (the whole file one
// line, its file line first) are refused saying so, never read as a file
// without records.
TEST_F(LineEnds, OddLineEndsReadAlikeOrAreRefused)
{
    const std::string lf = write("lf", kTwo);
    for (const auto &[name, bytes] : {std::pair<const char *, std::string>{"mixed", mixed(kTwo)},
                                      {"CR CR LF", ends(kTwo, "\r\r\n")},
                                      {"CR LF, then CR CR LF", crlf(kTwo.substr(0, 90)) + ends(kTwo.substr(90), "\r\r\n")}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_alike(lf, write("odd", bytes)), 2u);
    }
    expect_refused(write("cr", ends(kTwo, "\r")), 0, kLoneCr);
    expect_refused(write("cr_bare", ends(kTwo.substr(8), "\r")), 0, kLoneCr);
    // One lone carriage return where the info line should end.
    std::string one = crlf(kTwo);
    one.erase(one.find("2-t\r\n") + 4, 1);
    expect_refused(write("cr_one", one), 0, kLoneCr);
}

// Every cut of a file of two records, at each octet, in LF, CR LF and CR CR
// LF: every record read at status 0 is the whole file's, and a read that
// fails says why, unless the file ends where a record (or the file line)
// does, or only blanks follow it.
TEST_F(LineEnds, FileCutAtEveryOctetReadsWholeRecordsOrSaysWhy)
{
    for (const std::string &end : {std::string("\n"), std::string("\r\n"), std::string("\r\r\n")}) {
        const std::string full = ends(kTwo, end);
        const std::string whole = write("whole", full);
        GRD_info info{};
        const int wf = open_read(whole, &info);
        ASSERT_GE(wf, 0);
        const Field first = read_field(wf, 0, 0), second = read_field(wf, 1, 0);
        GRD_close(wf);
        ASSERT_EQ(first.result, 0);
        ASSERT_EQ(second.result, 0);
        // Where each record's last value ends.
        const size_t ends_at[] = {full.find("-2.25") + 5, full.size() - end.size()};
        for (size_t cut = 0; cut <= full.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(full.size()) + ", lines ending " +
                         std::to_string(end.size()) + " octets");
            const std::string p = write("cut", full.substr(0, cut));
            messages().clear();
            int type = 0;
            const int fd = GRD_open(p.c_str(), 0, &type);
            if (fd < 0 || GRD_getinfo(fd, &info) != 0) {
                EXPECT_FALSE(all_messages().empty());
                if (fd >= 0) GRD_close(fd);
                continue;
            }
            size_t read = 0;
            for (const Field &want : {first, second}) {
                messages().clear();
                const Field got = read_field(fd, static_cast<int>(read), 0);
                if (got.result != 0) break;
                EXPECT_EQ(got, want);
                ++read;
            }
            if (read < 2) {
                // What follows the records read: the file line, or blanks.
                const size_t from = read == 0 ? 0 : ends_at[read - 1];
                const bool nothing = read == 0 ? cut <= 8 + end.size()
                                               : full.substr(from, cut - from).find_first_not_of(" \r\n") ==
                                                     std::string::npos;
                if (!nothing) {
                    EXPECT_FALSE(all_messages().empty()) << "record " << read << " refused without a word";
                }
                // A record whole with its line end is read.
                EXPECT_LT(cut, ends_at[read] + end.size()) << "record " << read << " is whole in the file";
            }
            GRD_close(fd);
        }
    }
}

// An append to a file of each of these line ends: refused at the open with
// a message where the file ends inside a line (its last value without its
// end, or a lone carriage return), the file as it was; else the record
// follows the old records' last line end, every octet the file held before
// it kept (its line ends as they were), and every record reads.
TEST_F(LineEnds, AppendKeepsTheFilesLineEndsOrIsRefused)
{
    Grid add;
    make_grid(add, 2, 2, [](int i) { return 10.0f + static_cast<float>(i); });
    const std::string unended = "GRD_open: Grid file ends inside a line, where no record can be appended: ";
    struct Case {
        const char *name;
        std::string bytes;
        std::string refused;  // the open's message, "" when it appends
    } cases[] = {
        {"CR LF", crlf(kTwo), ""},
        {"mixed", mixed(kTwo), ""},
        {"CR CR LF", ends(kTwo, "\r\r\n"), ""},
        {"LF, the last line without its end", kTwo.substr(0, kTwo.size() - 1), unended},
        {"CR LF, the last line without its end", crlf(kTwo).substr(0, crlf(kTwo).size() - 2), unended},
        {"CR LF, the last line ended by CR alone", crlf(kTwo).substr(0, crlf(kTwo).size() - 1), unended},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = write("app", c.bytes);
        messages().clear();
        int type = 2;
        const int fd = GRD_open(p.c_str(), 2, &type);
        if (!c.refused.empty()) {
            EXPECT_LT(fd, 0);
            EXPECT_EQ(all_messages(), c.refused + p + "\n");
            EXPECT_EQ(slurp(p), c.bytes);
            if (fd >= 0) GRD_close(fd);
            continue;
        }
        ASSERT_GE(fd, 0) << all_messages();
        int n = 0;
        EXPECT_EQ(GRD_write(fd, &add.r, 0, &n), 0) << all_messages();
        EXPECT_EQ(GRD_close(fd), 0);
        const std::string after = slurp(p);
        EXPECT_EQ(after.compare(0, c.bytes.size(), c.bytes), 0) << "the file's octets changed";
        GRD_info info{};
        const int rf = open_read(p, &info);
        ASSERT_GE(rf, 0);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(read_field(rf, k, 0).result, 0) << "record " << k << ": " << all_messages();
        const Field third = read_field(rf, 2, 0);
        ASSERT_EQ(third.values.size(), 4u);
        EXPECT_EQ(third.values[3], std::bit_cast<uint32_t>(13.0f));
        GRD_close(rf);
    }
}
