// The package's own grid files: round trips of every projection word, the
// record layouts the reader takes (old layout, versions 0, 1 and 4, the
// "VEDOZAV4" files), record positions, appending, standard input, and
// value blocks that are cut short or damaged.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/region.h"
#include "grid_fixture.h"
#include "zevgrd.h"

using namespace gridfix;

namespace {

// Fixture for the tests below: it adds a one-shot reader and a line splitter to the temporary
// files, captured messages and save/write helpers that the tests take from GridTest.
class GridText : public GridTest {
protected:
    // Opens `p` (type detected unless given), reads its information and
    // record 0 with `rep_type`; returns GRD_read's result.
    int read_first(const std::string &p, GRD_report *g, int rep_type = 0, GRD_info *info = nullptr, int type = 0)
    {
        // type is this function's own copy. Its address goes to GRD_open, so a detected type lands
        // here and the caller's argument stays as it was.
        const int fd = GRD_open(p.c_str(), 0, &type);
        EXPECT_GE(fd, 0) << p;
        // The value -2 differs from both results the tests expect of GRD_read, 0 and -1, so a file
        // that does not open cannot pass for a refused record.
        if (fd < 0) return -2;
        GRD_info own{};
        // This call has to come before the read: GRD_getinfo takes the first date line from the
        // file, and record 0 then gets its label from the slot. Callers that do not want the
        // information get it put into a local that is dropped.
        EXPECT_EQ(GRD_getinfo(fd, info ? info : &own), 0);
        int n = 0;
        const int r = GRD_read(fd, g, rep_type, &n);
        // The slot is closed before the caller looks at the report, so the tests also rely on the
        // value array outliving the descriptor it was read through.
        GRD_close(fd);
        return r;
    }
    // The lines of a file.
    std::vector<std::string> lines(const std::string &p) const
    {
        // Splits at newline bytes and drops them, so "a\nb\n" gives two lines and "a\nb" gives the
        // same two. In a binary file a value byte of 0x0A splits too, so there the indexes hold
        // for the header lines but not beyond them.
        std::vector<std::string> out;
        std::string s = slurp(p), line;
        for (char c : s) {
            if (c == '\n') {
                out.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        // A last line without a newline is kept; the empty rest after a closing newline is not
        // counted as a line.
        if (!line.empty()) out.push_back(line);
        return out;
    }
};

// Comparing bit patterns tells 0.0 from -0.0 and lets a NaN match itself, neither of which == on
// floats does.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
float from_bits(uint32_t u) { return std::bit_cast<float>(u); }

std::string be_floats(const std::vector<float> &v)
{
    // Shifting the bits out from the top gives big-endian bytes on a host of either byte order:
    // 1.0f is 0x3F800000 and becomes 3F 80 00 00. The expected bytes therefore do not depend on
    // the conversion under test.
    std::string s;
    for (float f : v) {
        const uint32_t u = bits(f);
        for (int k = 3; k >= 0; --k) s += static_cast<char>((u >> (8 * k)) & 0xFF);
    }
    return s;
}

std::string host_floats(const std::vector<float> &v)
{
    // Copies the floats in the byte order of the machine, which is what the external 'B' value
    // files in these tests hold, unlike the big-endian values inside a type 3 file.
    return std::string(reinterpret_cast<const char *>(v.data()), v.size() * sizeof(float));
}

// A record of `values` on a 3 by 2 lat/lon grid with description `info`.
std::string text_record(const std::string &info, const std::string &values = "1\n2\n3\n4\n5\n6\n")
{
    // Four header lines and then the values. The date line is 13 characters and a newline, a
    // length that FileInformation counts on when it cuts the line off. The default values end in a
    // newline, which a text record needs after its last value.
    return "12Z 15 MAR 24\n2-" + info + "\n1 2 1 0 100 500 0 11:K\nLL 40 -100 0.5 0.5 3 2\n" + values;
}

// `n` text values of 0.
std::string zeros(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += "0\n";
    return s;
}

}  // namespace

// Every projection word is written as expected and reads back into the
// same domain, in text and in big-endian files.
TEST_F(GridText, ProjectionWordsRoundTrip)
{
    // M marks a field as missing. It is given for poles and parameters the domain leaves open, and
    // it shows up as -9999.000000 in lines where other fields have to be written.
    constexpr float M = -9999.0f;
    // One domain, the projection line it must produce, and the pole expected after reading. The
    // line grows with what is set: a bare word, one value for a pole longitude, or all five values
    // (pole latitude, pole longitude and three parameters) as soon as a latitude is given.
    struct Case {
        const char *name;
        int proj;
        float plat, plon, p0, p1, p2;
        const char *line;        // the projection line written
        // The pole read back may differ from the one written. A lat/lon or polar grid without a
        // pole longitude comes back with its centre longitude, -100, while Mercator and Lambert
        // grids keep the missing value.
        float want_plat, want_plon;
    } cases[] = {
        {"lat/lon", 2, M, M, M, M, M, "LL 40.000000 -100.000000 0.500000 0.500000 3 2", M, -100},
        {"lat/lon own pole", 2, M, -80, M, M, M, "LL:-80.000000 40.000000 -100.000000 0.500000 0.500000 3 2", M, -80},
        {"lat/lon poles 0", 2, 0, 0, M, M, M,
         "LL:0.000000:0.000000:-9999.000000:-9999.000000:-9999.000000 40.000000 -100.000000 0.500000 0.500000 3 2",
         0, 0},
        {"mercator", 3, M, M, M, M, M, "ME 40.000000 -100.000000 0.500000 0.500000 3 2", M, M},
        {"polar at centre", 1, M, -100, M, M, M, "PS 40.000000 -100.000000 0.500000 0.500000 3 2", M, -100},
        {"polar no pole", 1, M, M, M, M, M, "PS 40.000000 -100.000000 0.500000 0.500000 3 2", M, -100},
        {"polar own pole", 1, M, -105, M, M, M,
         "PS:-105.000000 40.000000 -100.000000 0.500000 0.500000 3 2", M, -105},
        {"lambert full", 4, 25, -95, 25, 25, 0,
         "LC:25.000000:-95.000000:25.000000:25.000000:0.000000 40.000000 -100.000000 0.500000 0.500000 3 2", 25,
         -95},
        {"lambert pole only", 4, M, -95, M, M, M, "LC:-95.000000 40.000000 -100.000000 0.500000 0.500000 3 2", M,
         -95},
        {"lambert pole and latitude", 4, 30, -95, M, M, M,
         "LC:30.000000:-95.000000:-9999.000000:-9999.000000:-9999.000000 40.000000 -100.000000 0.500000 0.500000 3 2",
         30, -95},
        {"polar true latitude", 1, 60, -105, M, M, M,
         "PS:60.000000:-105.000000:-9999.000000:-9999.000000:-9999.000000 40.000000 -100.000000 0.500000 0.500000 3 2",
         60, -105},
        {"mercator true latitude", 3, 20, M, M, M, M,
         "ME:20.000000:-9999.000000:-9999.000000:-9999.000000:-9999.000000 40.000000 -100.000000 0.500000 0.500000 3 2",
         20, M},
        {"lambert nothing", 4, M, M, M, M, M, "LC 40.000000 -100.000000 0.500000 0.500000 3 2", M, M},
    };
    for (const Case &c : cases) {
        // Type 1 is left out because its files have no "VEDOZAV" line, which would move the line
        // indexes used below by one.
        for (int type : {2, 3}) {
            SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(type));
            Grid g;
            // The values run from -1 to 0.25 in quarters, which text and binary both carry
            // exactly, so the comparison at the end can be plain equality. None of their
            // big-endian bytes is a newline, so the header lines stay at their indexes in the
            // binary file.
            make_grid(g, 3, 2, [](int i) { return 0.25f * static_cast<float>(i) - 1.0f; }, c.proj);
            Domain &d = g.r.domain;
            d.plat = c.plat;
            d.plon = c.plon;
            d.param[0] = c.p0;
            d.param[1] = c.p1;
            d.param[2] = c.p2;
            const std::string p = save("rt", type, {&g.r});
            const auto l = lines(p);
            // Guards the indexes up to l[4], the projection line; a shorter file would make them
            // read past the vector.
            ASSERT_GE(l.size(), 5u);
            EXPECT_EQ(l[0], "VEDOZAV");
            // The digit before the dash tells how the values are stored, 3 for big-endian binary
            // and 2 for text, independently of the version in the numbers line.
            EXPECT_EQ(l[2], std::string(type == 3 ? "3-" : "2-") + "500 mb temperature");
            EXPECT_EQ(l[4], c.line);

            Grid back;
            ASSERT_EQ(read_first(p, &back.r), 0);
            const Domain &b = back.r.domain;
            EXPECT_EQ(b.proj, c.proj);
            EXPECT_EQ(b.plat, c.want_plat);
            EXPECT_EQ(b.plon, c.want_plon);
            EXPECT_EQ(b.param[0], c.p0);
            EXPECT_EQ(b.param[1], c.p1);
            EXPECT_EQ(b.param[2], c.p2);
            // What the calculator asks before it reuses a file.
            EXPECT_EQ(DOM_comp(&b, &d), 1);
            EXPECT_EQ(b.clat, 40.0f);
            EXPECT_EQ(b.clon, -100.0f);
            EXPECT_EQ(b.dx, 0.5f);
            EXPECT_EQ(b.dy, 0.5f);
            EXPECT_EQ(b.nx, 3);
            EXPECT_EQ(b.ny, 2);
            for (int i = 0; i < 6; ++i) EXPECT_EQ(back.at(i), g.at(i)) << i;
        }
    }
}

// Domains as the decoders make them (centres, spacings and poles that
// "%f" does not give back exactly) read back equal: DOM_comp, which the
// calculator asks before it reuses an output file instead of writing it
// again, holds for lat/lon, Lambert and polar stereographic grids.
TEST_F(GridText, WrittenDomainsCompareEqual)
{
    constexpr float M = -9999.0f;
    // The Domain values are given by position: projection, pole latitude and longitude, five
    // parameters, centre latitude and longitude, the two spacings, then nx and ny.
    struct Case {
        const char *name;
        Domain d;
    } cases[] = {
        // GRIB edition 2 lat/lon grid with its pole fields 0 (16 x 31).
        {"lat/lon", {2, 0.0f, 0.0f, {M, M, M, M, M}, 52.5f, 7.5f, 1.5f, 1.5f, 16, 31, 0}},
        {"lat/lon fine", {2, M, M, {M, M, M, M, M}, 37.123457f, -98.76543f, 0.0625f, 0.1234567f, 5, 4, 0}},
        // NCEP grid 211 as decoded, and one with centre and spacing of no
        // short decimal form.
        {"lambert", {4, 25.0f, -95.0f, {25.0f, 25.0f, 1.2770001f, M, M}, 40.62f, -100.51f, 0.81271f, 0.81271f, 93, 65, 0}},
        {"lambert odd", {4, 33.333332f, -97.1f, {33.333332f, 45.0f, 0.5f, M, M}, 38.000004f, -96.99999f, 0.030000001f,
                         0.030000001f, 7, 5, 0}},
        {"polar", {1, 90.0f, -105.0f, {60.0f, M, M, M, M}, 56.123455f, -104.99999f, 0.4762381f, 0.4762381f, 6, 5, 0}},
    };
    for (const Case &c : cases) {
        // These are the three types the layer writes; type 4 is refused by GRD_putinfo, as
        // OldLayoutFiles shows.
        for (int type : {1, 2, 3}) {
            SCOPED_TRACE(std::string(c.name) + " type " + std::to_string(type));
            Grid g;
            // make_grid gets the size of the case so that the value array fits the domain copied
            // over it on the next line. A domain with another nx or ny would describe more or
            // fewer values than the array holds.
            make_grid(g, c.d.nx, c.d.ny, [](int i) { return 0.1f * static_cast<float>(i); }, c.d.proj);
            g.r.domain = c.d;
            Grid back;
            ASSERT_EQ(read_first(save("eq" + std::to_string(type), type, {&g.r}), &back.r), 0);
            EXPECT_EQ(DOM_comp(&back.r.domain, &c.d), 1);
            // Exact equality, besides the verdict of DOM_comp. A spacing of 0.1234567 shows why it
            // matters for values like these: "%f" would print 0.123457, which reads back as a
            // different float.
            EXPECT_EQ(back.r.domain.clat, c.d.clat);
            EXPECT_EQ(back.r.domain.dx, c.d.dx);
            EXPECT_EQ(back.r.domain.param[2], c.d.param[2]);
        }
    }
}

// A big-endian file keeps every bit of its values, also those whose first
// byte is a newline or a blank, and writes the units as one word.
TEST_F(GridText, BinaryLambertGridKeepsEveryBit)
{
    // Bytes that a reader might take for text or tidy up: newlines, blanks, and carriage return
    // with newline. With them come -0.0, a NaN with a payload, the smallest subnormal, infinity,
    // -9999 and 1.
    const std::vector<uint32_t> patterns = {0x0A0A0A0Au, 0x20202020u, 0x0D0A0D0Au, 0x80000000u, 0x7FC12345u,
                                            0x00000001u, 0x7F800000u, 0xC61C3C00u, 0x1F8E2A3Bu, 0x09000000u,
                                            0x0B0C0A20u, 0x3F800000u};
    Grid g;
    make_grid(g, 4, 3, [&](int i) { return from_bits(patterns[i]); }, 4);
    g.r.domain.plat = 25;
    g.r.domain.plon = -95;
    g.r.domain.param[0] = 25;
    g.r.domain.param[1] = 25;
    g.r.domain.param[2] = 0;
    // The blank matters: the numbers line is split at blanks, so the units are written as one word
    // with an underscore, and a report that is read back holds that form.
    std::strcpy(g.r.units, "deg C");
    const std::string p = save("lc.grd", 3, {&g.r});
    // The report written from holds the one-word units afterwards.
    EXPECT_STREQ(g.r.units, "deg_C");
    // The first value consists of four newline bytes, so the entries from index 5 on are
    // meaningless here; the checks stop at the projection line.
    const auto l = lines(p);
    EXPECT_EQ(l[2], "3-500 mb temperature");
    // The order is source, version, model, type, level type, level, time and variable, then the
    // units after a colon. The second number, 1, is what the report has as its version after
    // reading, although the description line begins with "3-".
    EXPECT_EQ(l[3], "7 1 89 212 100 500 12 11:deg_C");
    // rfind with position 0 can match at the start alone, so this is a prefix test; the centre,
    // spacing and size that follow on the line are not compared.
    EXPECT_EQ(l[4].rfind("LC:25.000000:-95.000000:25.000000:25.000000:0.000000 ", 0), 0u) << l[4];
    // The file ends with the values and one newline.
    const std::string bytes = slurp(p);
    // Twelve values of 4 bytes and one newline make 49 bytes. The expected bytes are built from
    // the grid after it was written, so this also fails if writing leaves the caller's array in
    // swapped byte order.
    EXPECT_EQ(bytes.substr(bytes.size() - 49), be_floats(std::vector<float>(g.r.grid, g.r.grid + 12)) + "\n");

    Grid back;
    // A leftover text in the report shows that the read replaces the units instead of leaving
    // them.
    std::strcpy(back.r.units, "old");
    ASSERT_EQ(read_first(p, &back.r), 0);
    EXPECT_STREQ(back.r.units, "deg_C");
    EXPECT_EQ(back.r.version, 1);   // from the numbers line
    EXPECT_EQ(back.r.source, 7);
    EXPECT_EQ(back.r.model, 89);
    EXPECT_EQ(back.r.type, 212);
    EXPECT_EQ(back.r.ltype, 100);
    EXPECT_EQ(back.r.level, 500);
    EXPECT_EQ(back.r.time, 12);
    EXPECT_EQ(back.r.var, 11);
    EXPECT_STREQ(back.r.datim, "12Z 15 MAR 24");
    EXPECT_STREQ(back.r.info, "500 mb temperature");
    // Compared as bits, since the NaN would fail == against itself and -0.0 would equal 0.0.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(bits(back.at(i)), patterns[i]) << i;
}

// Records written by hand in the layouts only the reader knows.
TEST_F(GridText, RecordLayoutsOnRead)
{
    // One file text, how to read it, and the checks on the report. The checks are lambdas without
    // captures, as they have to convert to a plain function pointer. A rep_type of 1 reads the
    // header and no values, 0 reads both.
    struct Case {
        const char *name;
        std::string file;
        int rep_type;
        void (*check)(const GRD_report &);
    } cases[] = {
        {"old polar stereographic layout", "VEDOZAV\n00Z 1 JAN 24\nold layout\n60.0 -100.0 1.905 51 47\n" + zeros(51 * 47), 1,
         [](const GRD_report &g) {
             // The description has no digit and dash, so the version is 0. The next line has five
             // bare numbers and no projection word, and it is taken as polar stereographic:
             // latitude, longitude, one spacing and the size.
             EXPECT_EQ(g.version, 0);
             EXPECT_STREQ(g.info, "old layout");
             EXPECT_EQ(g.domain.proj, 1);
             EXPECT_EQ(g.domain.clat, 60.0f);
             EXPECT_EQ(g.domain.clon, -100.0f);
             EXPECT_EQ(g.domain.dx, 1.905f);
             // The layout has a single spacing, 1.905, which is used in both directions.
             EXPECT_EQ(g.domain.dy, 1.905f);
             EXPECT_EQ(g.domain.nx, 51);
             EXPECT_EQ(g.domain.ny, 47);
             // Unlike a record with the word PS, this layout does not get its centre longitude as
             // pole; the pole stays missing.
             EXPECT_EQ(g.domain.plon, -9999.0f);
         }},
        {"version 0 takes the defaults", "VEDOZAV\nd\nplain text\nME 10 20 1 1 2 1\n1\n2\n", 0,
         [](const GRD_report &g) {
             // A version 0 record goes from the description straight to the projection line.
             // Without a numbers line, source and model become 1 and the other numbers 0, while
             // the units keep what the report held before.
             EXPECT_EQ(g.version, 0);
             EXPECT_EQ(g.source, 1);
             EXPECT_EQ(g.model, 1);
             EXPECT_EQ(g.type, 0);
             EXPECT_EQ(g.ltype, 0);
             EXPECT_EQ(g.level, 0);
             EXPECT_EQ(g.time, 0);
             EXPECT_EQ(g.var, 0);
             EXPECT_STREQ(g.units, "keep");
             EXPECT_EQ(g.domain.proj, 3);
             EXPECT_EQ(g.grid[1], 2.0f);
         }},
        {"a number and '-' beyond version 4 is description",
         "VEDOZAV\nd\n12-hour forecast\nLL 10 20 1 1 2 1\n1\n2\n", 0,
         [](const GRD_report &g) {
             // 12 is above 4, so the prefix is not a version. The whole text stays in the
             // description, and the record is read as version 0 without a numbers line.
             EXPECT_EQ(g.version, 0);
             EXPECT_STREQ(g.info, "12-hour forecast");
         }},
        // Longitudes of version 1 are positive to the west; the pole of a
        // polar stereographic grid is its (turned) centre.
        {"version 1 turns the longitude", "VEDOZAV\nd\n1-west\nPS 50 100 1 1 2 1\n1\n2\n", 0,
         [](const GRD_report &g) {
             // The file gives 100, west positive, which becomes -100. The pole is filled in from
             // the centre after the turn; taken before it, the pole would be 100.
             EXPECT_EQ(g.version, 1);
             EXPECT_EQ(g.domain.clon, -100.0f);
             EXPECT_EQ(g.domain.plon, -100.0f);
         }},
        {"version 1 keeps a pole it names", "VEDOZAV\nd\n1-west\nPS:-105 50 100 1 1 2 1\n1\n2\n", 0,
         [](const GRD_report &g) {
             // Just the centre is turned. The pole named in the PS word is taken with the sign it
             // has, so -105 stays -105.
             EXPECT_EQ(g.domain.clon, -100.0f);
             EXPECT_EQ(g.domain.plon, -105.0f);
         }},
        {"units word and numbers line",
         "VEDOZAV\nd\n2-x\n3 5 6 7 8 9 10 11\n:m/s LL:-80 10 20 1 1 2 1\n1\n2\n", 0,
         [](const GRD_report &g) {
             // The units stand at the start of the line after the numbers, in front of the
             // projection word, and the rest of that line is still read as the projection. The
             // version becomes 5, from the second number, not the 2 of the description.
             EXPECT_STREQ(g.units, "m/s");
             EXPECT_EQ(g.source, 3);
             EXPECT_EQ(g.version, 5);
             EXPECT_EQ(g.var, 11);
             EXPECT_EQ(g.domain.plon, -80.0f);
         }},
        {"numbers that do not scan keep the defaults", "VEDOZAV\nd\n2-x\n4 6 x 9\nLL 10 20 1 1 2 1\n1\n2\n", 0,
         [](const GRD_report &g) {
             // Scanning stops at the "x". The numbers before it are taken, source 4 and version 6,
             // and the fields after it keep their defaults; the 9 behind the bad word does not
             // move up into the place of the model.
             EXPECT_EQ(g.source, 4);
             EXPECT_EQ(g.version, 6);
             EXPECT_EQ(g.model, 1);
             EXPECT_EQ(g.type, 0);
             EXPECT_STREQ(g.units, "keep");
         }},
        {"lambert with one value", "VEDOZAV\nd\n2-x\n1 2 1 0 0 0 0 0\nLC:-95 10 20 1 1 2 1\n1\n2\n", 1,
         [](const GRD_report &g) {
             // A single value after LC is the pole longitude, not the latitude.
             EXPECT_EQ(g.domain.proj, 4);
             EXPECT_EQ(g.domain.plon, -95.0f);
             EXPECT_EQ(g.domain.plat, -9999.0f);
         }},
        {"lambert with two values", "VEDOZAV\nd\n2-x\n1 2 1 0 0 0 0 0\nLC:30:-90 10 20 1 1 2 1\n1\n2\n", 1,
         [](const GRD_report &g) {
             // With two values the latitude comes first and the longitude second; the three
             // parameters that are not given stay missing.
             EXPECT_EQ(g.domain.plat, 30.0f);
             EXPECT_EQ(g.domain.plon, -90.0f);
             EXPECT_EQ(g.domain.param[0], -9999.0f);
         }},
        {"empty description", "VEDOZAV\nd\n2-\n1 2 1 0 0 0 0 0\nLL 10 20 1 1 2 1\n1\n2\n", 0,
         [](const GRD_report &g) {
             // The prefix counts as a version even when no text follows it, and the description
             // becomes an empty string.
             EXPECT_EQ(g.version, 2);
             EXPECT_STREQ(g.info, "");
         }},
        {"file without the file line", text_record("bare"), 0,
         [](const GRD_report &g) {
             // Without a "VEDOZAV" line the first line is already the date label of record 0; it
             // must not be swallowed as a file line.
             EXPECT_STREQ(g.datim, "12Z 15 MAR 24");
             EXPECT_STREQ(g.info, "bare");
             EXPECT_EQ(g.grid[5], 6.0f);
         }},
        // Labels longer than their fields are cut to them.
        {"long texts", "VEDOZAV\n" + std::string(200, 'D') + "\n2-" + std::string(100, 'I') +
                           "\n1 2 1 0 0 0 0 0:" + std::string(30, 'U') + "\nLL 10 20 1 1 2 1\n1\n2\n",
         0,
         [](const GRD_report &g) {
             // Labels of 200 and 100 characters are cut to 49 and 69. The rest of each line has to
             // be read past, or it would be taken for the next header line.
             EXPECT_EQ(std::string(g.datim), std::string(49, 'D'));
             EXPECT_EQ(std::string(g.info), std::string(69, 'I'));
             // Units longer than the record holds are not cut (a cut text
             // may name another unit): the record keeps none of them.
             EXPECT_EQ(std::string(g.units), "keep");
             // The first value is still found, so the overlong lines did not push the reader off
             // the record.
             EXPECT_EQ(g.grid[0], 1.0f);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        // A marker in the units shows whether a record set them: the cases without usable units
        // expect "keep" afterwards.
        std::strcpy(g.r.units, "keep");
        GRD_info info{};
        ASSERT_EQ(read_first(write("case", c.file), &g.r, c.rep_type, &info), 0);
        // A header-only read leaves no value array, so the pointer tells the two kinds of read
        // apart.
        EXPECT_EQ(g.r.grid != nullptr, c.rep_type == 0);
        c.check(g.r);
    }
    // The first date label is cut to the 39 characters of the file information.
    GRD_info info{};
    Grid g;
    // The file stops after the description, and the result of the read is not looked at: what is
    // checked is the label that GRD_getinfo stored before any record was read.
    read_first(write("long", "VEDOZAV\n" + std::string(200, 'D') + "\n2-x\n"), &g.r, 1, &info);
    EXPECT_EQ(std::string(info.datim), std::string(39, 'D'));
}

TEST_F(GridText, FileInformation)
{
    // substr(14) drops the date line of text_record, "12Z 15 MAR 24" and its newline, so that the
    // same label can be spelled out here next to the checks on it.
    const std::string p = write("info", "VEDOZAV\n12Z 15 MAR 24\n" + text_record("a").substr(14));
    int type = 0;
    const int fd = GRD_open(p.c_str(), 0, &type);
    GRD_info info{};
    // A marker value: GRD_getinfo fills in the date, its label and the grid type but must leave
    // this field alone.
    info.max_x = 77;
    ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    EXPECT_STREQ(info.datim, "12Z 15 MAR 24");
    EXPECT_EQ(info.date.hour, 12);
    EXPECT_EQ(info.date.day, 15);
    EXPECT_EQ(info.date.month, 3);
    // The label has a two-digit year, and 24 is read as 2024.
    EXPECT_EQ(info.date.year, 2024);
    EXPECT_EQ(info.grid_type, 0);
    EXPECT_EQ(info.max_x, 77);
    EXPECT_STREQ(GRD_get_gfile(fd)->datim, "12Z 15 MAR 24");
    EXPECT_EQ(GRD_get_gfile(fd)->date.year, 2024);
    GRD_close(fd);
}

// Which record each read takes.  A read with values reports the record
// read in *grdnum; a header-only read leaves it alone.
TEST_F(GridText, RecordPositions)
{
    // One GRD_read call: what is asked for, and what must be seen afterwards.
    struct Step {
        int rep_type, ask, result;
        const char *info;   // the record read ("" when the read fails)
        int num;            // *grdnum afterwards
    };
    // The steps of a case run on one descriptor, so each starts from the position the previous one
    // left behind, be it after a header, after values or after a failed read.
    struct Case {
        const char *name;
        std::vector<Step> steps;
    } cases[] = {
        {"header, values, next header, then back to the first",
         {{1, 0, 0, "rec0", 0}, {0, 0, 0, "rec0", 0}, {1, 1, 0, "rec1", 1}, {0, 0, 0, "rec0", 0}}},
        {"a fresh slot straight to record 3", {{0, 3, 0, "rec3", 3}}},
        {"a fresh slot, the header of record 2", {{1, 2, 0, "rec2", 2}}},
        {"the next record before any position is known", {{0, 1, 0, "rec1", 1}}},
        {"every record, then the end",
         {{0, 0, 0, "rec0", 0}, {0, 1, 0, "rec1", 1}, {0, 2, 0, "rec2", 2}, {0, 3, 0, "rec3", 3},
          {0, 4, -1, "", 4}}},
        {"headers only, then the end",
         {{1, 0, 0, "rec0", 0}, {1, 1, 0, "rec1", 1}, {1, 2, 0, "rec2", 2}, {1, 3, 0, "rec3", 3},
          {1, 4, -1, "", 4}}},
        {"an earlier record other than the first", {{0, 3, 0, "rec3", 3}, {0, 1, 0, "rec1", 1}}},
        {"the same record again", {{0, 2, 0, "rec2", 2}, {1, 2, 0, "rec2", 2}, {0, 2, 0, "rec2", 2}}},
        {"beyond the end", {{0, 6, -1, "", 6}, {0, 0, 0, "rec0", 0}}},
    };
    for (int type : {1, 2, 3}) {
        // The vector gets its full size here because the pointers collected in reps point into its
        // elements; growing it later would leave them dangling.
        std::vector<Grid> grids(4);
        std::vector<GRD_report *> reps;
        for (int k = 0; k < 4; ++k) {
            // Value i of record k is 10k + i, so a value names the record it came from: the last
            // value of record 2 is 25.
            make_grid(grids[k], 3, 2, [k](int i) { return static_cast<float>(10 * k + i); });
            std::snprintf(grids[k].r.info, sizeof grids[k].r.info, "rec%d", k);
            reps.push_back(&grids[k].r);
        }
        const std::string p = save("pos" + std::to_string(type), type, reps);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", type " + std::to_string(type));
            int t = type;
            // Opened anew for each case, so that a case begins with no record position known.
            const int fd = GRD_open(p.c_str(), 0, &t);
            GRD_info info{};
            ASSERT_EQ(GRD_getinfo(fd, &info), 0);
            // One report serves all the steps. A header-only or failed read after one with values
            // must therefore clear the array pointer, which the null checks below would notice.
            Grid g;
            for (size_t s = 0; s < c.steps.size(); ++s) {
                const Step &st = c.steps[s];
                int n = st.ask;
                EXPECT_EQ(GRD_read(fd, &g.r, st.rep_type, &n), st.result) << "step " << s;
                // On failure the number asked for is left as it was, 4 or 6 in the cases that run
                // beyond the end.
                EXPECT_EQ(n, st.num) << "step " << s;
                if (st.result != 0) {
                    EXPECT_EQ(g.r.grid, nullptr) << "step " << s;
                    // After a failed read there is no record to compare; the next step then shows
                    // whether the descriptor can still be used.
                    continue;
                }
                EXPECT_STREQ(g.r.info, st.info) << "step " << s;
                if (st.rep_type == 0) {
                    ASSERT_NE(g.r.grid, nullptr);
                    // The record number is the digit in "recN": for "rec3" k is 3 and the value at
                    // index 5 must be 35.
                    const int k = st.info[3] - '0';
                    EXPECT_EQ(g.at(5), static_cast<float>(10 * k + 5)) << "step " << s;
                } else {
                    EXPECT_EQ(g.r.grid, nullptr) << "step " << s;
                }
            }
            GRD_close(fd);
        }
    }
}

// Version 4 records take their values from another file, placed by the
// column and row flags.
TEST_F(GridText, ExternalValueFiles)
{
    // Eight filler bytes come before the values, matching the offset 8 in the references; an
    // ignored offset would turn the filler into the first two values.
    write("vals.bin", std::string("skipskip") + host_floats({1, 2, 3, 4, 5, 6}));
    write("vals.txt", "1 2 3\n4 5 6\n");
    // Where the values would stand, the first record has one reference line. An ordinary record
    // follows it, so the tests can see whether the reader continues at the right line.
    auto record = [&](const std::string &ref) {
        return write("ext", "VEDOZAV\nd\n4-ext\n1 4 1 0 0 0 0 0\nLL 10 20 1 1 3 2\n" + ref +
                                "\nd2\n2-next\n1 2 1 0 0 0 0 0\nLL 10 20 1 1 1 1\n5\n");
    };
    // A reference has the kind (B for binary, A or ASCII for text), the file, a byte offset, the
    // column flag and the row flag. A column flag of 0 mirrors the rows, 1 2 3 / 4 5 6 to 3 2 1 /
    // 6 5 4; a row flag of 0 swaps them to 4 5 6 / 1 2 3; with both 0 the order is reversed.
    struct Case {
        std::string ref;
        std::vector<float> want;
    } cases[] = {
        {"B " + path("vals.bin") + " 8 1 1", {1, 2, 3, 4, 5, 6}},
        {"B " + path("vals.bin") + " 8 0 1", {3, 2, 1, 6, 5, 4}},
        {"B " + path("vals.bin") + " 8 1 0", {4, 5, 6, 1, 2, 3}},
        {"B " + path("vals.bin") + " 8 0 0", {6, 5, 4, 3, 2, 1}},
        {"A " + path("vals.txt") + " 0 1 1", {1, 2, 3, 4, 5, 6}},
        {"ASCII " + path("vals.txt") + " 0 0 0", {6, 5, 4, 3, 2, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ref);
        Grid g;
        ASSERT_EQ(read_first(record(c.ref), &g.r), 0);
        EXPECT_EQ(g.r.version, 4);
        EXPECT_EQ(std::vector<float>(g.r.grid, g.r.grid + 6), c.want);
    }

    // A header-only read passes over the reference line.
    const std::string p = record("B " + path("vals.bin") + " 8 1 1");
    int type = 0;
    int fd = GRD_open(p.c_str(), 0, &type);
    GRD_info info{};
    GRD_getinfo(fd, &info);
    Grid g;
    int n = 0;
    EXPECT_EQ(GRD_read(fd, &g.r, 1, &n), 0);
    // To reach record 1 the reader has to skip one reference line and not the six values of a 3 by
    // 2 grid; skipping more would run into the header of the next record.
    n = 1;
    EXPECT_EQ(GRD_read(fd, &g.r, 1, &n), 0);
    EXPECT_STREQ(g.r.info, "next");
    GRD_close(fd);
}

TEST_F(GridText, ExternalValueFileFailures)
{
    // Five floats are 20 bytes, while the 3 by 2 grid of the record needs 24.
    write("short.bin", host_floats({1, 2, 3, 4, 5}));
    // The script leaves a file named "ran" behind if it is ever executed, which the last check of
    // the test looks for.
    write("mark.sh", "#!/bin/sh\ntouch " + path("ran") + "\n");
    // Without the execute permission the script could not run in any case, and the missing "ran"
    // file would prove nothing.
    chmod(path("mark.sh").c_str(), 0755);
    // The message must name the file just as the reference gives it, with a leading "|" included;
    // a reference of "B" alone has an empty file name.
    struct Case {
        std::string ref;
        std::string message;
    } cases[] = {
        {"B " + path("none.bin") + " 0 1 1", "GRD_read: Unable to open grid file: " + path("none.bin") + "\n"},
        {"B " + path("short.bin") + " 0 1 1", "GRD_read: Value file cut short or damaged: " + path("short.bin") + "\n"},
        {"B " + path("short.bin") + " -4 1 1", "GRD_read: Value file cut short or damaged: " + path("short.bin") + "\n"},
        {"A " + path("short.bin") + " 0 1 1", "GRD_read: Value file cut short or damaged: " + path("short.bin") + "\n"},
        // A grid file never runs a command or reads standard input.
        {"B |" + path("mark.sh") + " 0 1 1", "GRD_read: Unable to open grid file: |" + path("mark.sh") + "\n"},
        {"B - 0 1 1", "GRD_read: Unable to open grid file: -\n"},
        {"B", "GRD_read: Unable to open grid file: \n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ref);
        messages().clear();
        Grid g;
        const std::string p = write("ext", "VEDOZAV\nd\n4-ext\n1 4 1 0 0 0 0 0\nLL 10 20 1 1 3 2\n" + c.ref + "\n");
        EXPECT_EQ(read_first(p, &g.r), -1);
        // Each refusal must leave the report without an array, also when the value file opened and
        // the failure came while its values were read.
        EXPECT_EQ(g.r.grid, nullptr);
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].type, 192u);
        EXPECT_EQ(messages()[0].text, c.message);
    }
    EXPECT_FALSE(fs::exists(path("ran")));
}

// "VEDOZAV4" files: a domain text in one word, binary values for a 'B'
// file, text values otherwise.
TEST_F(GridText, OldLayoutFiles)
{
    // Here the size comes before the spacing, the reverse of the LL line: fourth and fifth are nx
    // and ny, 3 and 2.
    const std::string domain = "ll,40,-100,3,2,0.5,0.5";
    const std::vector<float> v = {1.5f, -2.0f, 3.0f, 4.0f, 5.0f, 6.25f};
    // itype is the record form the slot reports for a file, 3 for binary and 0 for text. The file
    // type is 4 for both, so it cannot tell them apart.
    struct Case {
        const char *name;
        std::string file;
        int itype, version, var;
    } cases[] = {
        {"binary", "VEDOZAV4B\n00Z 1 JAN 24\n3-old binary\n1 3 1 0 100 500 0 7\n" + domain + "\n" + be_floats(v) + "\n"
                   "00Z 2 JAN 24\n3-second\n1 3 1 0 100 500 0 7\n" + domain + "\n" + be_floats(v) + "\n",
         3, 3, 7},
        {"text", "VEDOZAV4\n00Z 1 JAN 24\nold text\n" + domain + "\n1.5 -2 3\n4 5 6.25\n"
                 "00Z 2 JAN 24\nsecond\n" + domain + "\n1 2 3 4 5 6\n",
         0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = write("old", c.file);
        EXPECT_EQ(GRD_chktype(p.c_str()), 4);
        int type = 0;
        const int fd = GRD_open(p.c_str(), 0, &type);
        GRD_info info{};
        ASSERT_EQ(GRD_getinfo(fd, &info), 0);
        EXPECT_EQ(GRD_get_gfile(fd)->itype, c.itype);
        EXPECT_STREQ(info.datim, "00Z 1 JAN 24");
        Grid g;
        int n = 0;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &n), 0);
        EXPECT_EQ(g.r.version, c.version);
        EXPECT_EQ(g.r.var, c.var);
        EXPECT_EQ(g.r.domain.proj, 2);
        EXPECT_EQ(g.r.domain.clat, 40.0f);
        EXPECT_EQ(g.r.domain.nx, 3);
        EXPECT_EQ(g.r.domain.ny, 2);
        EXPECT_EQ(std::vector<float>(g.r.grid, g.r.grid + 6), v);
        // The second record is found just after the values of the first: past 24 bytes and a
        // newline in the binary file, and past values spread unevenly over lines in the text file.
        n = 1;
        ASSERT_EQ(GRD_read(fd, &g.r, 1, &n), 0);
        EXPECT_STREQ(g.r.info, "second");
        GRD_close(fd);
    }
    // The layer never writes this layout.
    int type = 4;
    const int fd = GRD_open(path("w4").c_str(), 1, &type);
    GRD_info info{};
    // The refusal comes from GRD_putinfo, before any record could be written.
    EXPECT_EQ(GRD_putinfo(fd, &info), -1);
    GRD_close(fd);
}

// A value block cut short, or holding a word that is no number, fails the
// read and leaves no array behind.
TEST_F(GridText, DamagedValueBlocks)
{
    Grid g;
    make_grid(g, 3, 2, [](int i) { return static_cast<float>(i); });
    const std::string good = slurp(save("good.bin", 3, {&g.r}));
    const std::string tail = be_floats({0, 1, 2, 3, 4, 5}) + "\n";
    // Makes sure that the file ends with the 24 value bytes and one newline. The cuts below rely
    // on that layout, and with another one they would test something else.
    ASSERT_EQ(good.substr(good.size() - tail.size()), tail);
    // Taking 4 bytes off the good file removes the newline and three bytes of the last value,
    // which fails; taking 1 byte removes the newline alone, which binary records tolerate. The
    // 10000 x 10000 case asks for 400 million bytes from a file that has five, and must end as a
    // short file.
    struct Case {
        const char *name;
        std::string file;
        int result;
        std::string message;   // after "GRD_read: "
    } cases[] = {
        {"text cut short", "VEDOZAV\n" + text_record("t", "1\n2\n3\n4\n"), -1,
         "Grid file ends inside the values of record 0: "},
        {"binary cut short", good.substr(0, good.size() - 4), -1, "Grid file ends inside the values of record 0: "},
        {"binary without its last newline", good.substr(0, good.size() - 1), 0, ""},
        // Every value is there, but the last one may have lost digits.
        {"text without its last newline", "VEDOZAV\n" + text_record("t", "1\n2\n3\n4\n5\n6"), -1,
         "The last value of record 0 has no newline after it: the record may be cut short; a file written whole "
         "ends with a newline: "},
        {"header cut short", "VEDOZAV\nd\n2-x\n1 2 1 0 0 0 0 0\n", -1, "Grid file ends inside the header of record 0: "},
        {"a word that is no number", "VEDOZAV\n" + text_record("t", "1\n2\nx\n4\n5\n6\n"), -1,
         "Bad grid value in record 0: "},
        {"a number run into a word", "VEDOZAV\n" + text_record("t", "1\n2\n3,\n4\n5\n6\n"), -1,
         "Bad grid value in record 0: "},
        {"no grid size", "VEDOZAV\nd\n2-x\n1 2 1 0 0 0 0 0\nLL 10 20 1 1 0 5\n", -1,
         "Invalid grid size 0 x 5 in record 0: "},
        {"an absurd grid size", "VEDOZAV\nd\n2-x\n1 2 1 0 0 0 0 0\nLL 10 20 1 1 100000 100000\n1\n", -1,
         "Invalid grid size 100000 x 100000 in record 0: "},
        {"a size the file cannot hold", "VEDOZAV\nd\n3-x\n1 3 1 0 0 0 0 0\nLL 10 20 1 1 10000 10000\nABCD\n", -1,
         "Grid file ends inside the values of record 0: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        const std::string p = write("bad", c.file);
        for (int rep : {0, 1}) {
            Grid back;
            // A header-only read passes over the values without converting them, so a bad word
            // goes unnoticed and the result is 0. The cases concerned are picked out by "number"
            // in their name: a new or renamed case with that word in it changes what is expected
            // here. Short files and bad sizes fail both kinds of read.
            const int want = rep == 1 && std::string(c.name).find("number") != std::string::npos ? 0 : c.result;
            EXPECT_EQ(read_first(p, &back.r, rep), want) << "rep_type " << rep;
            EXPECT_EQ(back.r.grid != nullptr, want == 0 && rep == 0);
        }
        if (c.result != 0) {
            // The header-only read may add a message of its own, so the one from the read with
            // values is checked, which came first.
            ASSERT_GE(messages().size(), 1u);
            EXPECT_EQ(messages()[0].text, "GRD_read: " + c.message + p + "\n");
        } else {
            EXPECT_TRUE(messages().empty()) << all_messages();
        }
    }
}

// A binary file put through a conversion of its newlines into carriage
// return and newline: its header lines end in a carriage return, and every
// newline octet among its values took one too, which shifts them.  Each
// record is refused, header and values alike, never read at status 0,
// whatever octet ends the shifted values: also where it is the newline the
// record's values end with (0x4120000a as the last value's octets puts the
// values' newline right where the record wants it).
TEST_F(GridText, BinaryRecordsThroughACrlfConversionAreRefused)
{
    // Puts a carriage return before every newline byte, in header lines and values alike, so a
    // file grows by one byte for each newline in it.
    auto crlf = [](const std::string &in) {
        std::string out;
        for (char c : in) {
            if (c == '\n') out += '\r';
            out += c;
        }
        return out;
    };
    // The text names record 0 also when record 1 is asked for, since the reader has to pass the
    // first record to get there and refuses it on the way.
    const std::string why = "GRD_read: The header lines of binary record 0 end in a carriage return and newline: "
                            "the file went through a conversion of its line ends, which shifts binary values: ";
    // Big-endian this is 41 20 00 0A, a number just above 10 whose last byte is a newline.
    const float newline_last = from_bits(0x4120000au);
    // 8.625 is 0x410a0000: a newline byte among the values.
    for (const std::vector<float> &v : {std::vector<float>{8.625f, 1, 2, 3, 4, 5}, std::vector<float>{0, 1, 2, 3, 4, 5},
                                        std::vector<float>{1, 2, 3, 4, 5, newline_last}}) {
        SCOPED_TRACE(v[0]);
        Grid g;
        make_grid(g, 3, 2, [&](int i) { return v[static_cast<size_t>(i)]; });
        // The same record is written twice so that asking for record 1 aims at one that exists.
        const std::string bytes = crlf(slurp(save("good.bin", 3, {&g.r, &g.r})));
        if (v.back() == newline_last) {
            // The octet after the values as the record frames them is a
            // newline: a check of it alone would pass.
            const size_t at = bytes.find(be_floats({1, 2, 3, 4, 5}));
            ASSERT_NE(at, std::string::npos);
            // Five values take 20 bytes, then the last one has become 41 20 00 0D 0A. The 24 bytes
            // the record frames end with the carriage return, so the byte at offset 24 is the
            // newline that belongs to the value.
            ASSERT_EQ(bytes[at + 24], '\n');
        }
        const std::string p = write("crlf.bin", bytes);
        for (int rep : {0, 1}) {
            for (int record : {0, 1}) {
                messages().clear();
                Grid back;
                int type = 0;
                const int fd = GRD_open(p.c_str(), 0, &type);
                ASSERT_GE(fd, 0);
                GRD_info info{};
                ASSERT_EQ(GRD_getinfo(fd, &info), 0);
                // With a fresh descriptor for each combination, record 1 is asked for first and
                // not after a failed read of record 0.
                int n = record;
                EXPECT_EQ(GRD_read(fd, &back.r, rep, &n), -1) << rep << " " << record;
                EXPECT_EQ(back.r.grid, nullptr);
                // all_messages must equal the one expected text, so a second message for the same
                // refusal would fail as well.
                EXPECT_EQ(all_messages(), why + p + "\n");
                GRD_close(fd);
            }
        }
    }
    // The older layout's binary files the same.
    const std::string old = "VEDOZAV4B\n00Z 1 JAN 24\n3-old binary\n1 3 1 0 100 500 0 7\nll,40,-100,3,2,0.5,0.5\n" +
                            be_floats({1, 2, 3, 4, 5, 6}) + "\n";
    const std::string p = write("old.bin", crlf(old));
    for (int rep : {0, 1}) {
        messages().clear();
        Grid back;
        EXPECT_EQ(read_first(p, &back.r, rep), -1) << rep;
        EXPECT_EQ(all_messages(), why + p + "\n");
    }
}

// Records appended to a file follow its own; the second "VEDOZAV" line is
// passed over.
TEST_F(GridText, AppendedRecords)
{
    // The two grids differ in size, 6 and 4 values, so passing over a record with the size of
    // another would miss the next header.
    Grid a, b;
    make_grid(a, 3, 2, [](int i) { return static_cast<float>(i); });
    make_grid(b, 2, 2, [](int i) { return static_cast<float>(100 + i); });
    std::strcpy(a.r.info, "first");
    std::strcpy(b.r.info, "second");
    const std::string p = save("app", 2, {&a.r});
    // A text record and then a binary one are appended to a text file. The form of the values thus
    // has to be found record by record; the type of the file does not settle it.
    for (int type : {2, 3}) {
        int t = type;
        // Mode 2 opens for appending, where 1 writes a new file and 0 reads.
        const int fd = GRD_open(p.c_str(), 2, &t);
        ASSERT_EQ(fd, 0);
        GRD_info info{};
        EXPECT_EQ(GRD_putinfo(fd, &info), 0);
        int n = 0;
        EXPECT_EQ(GRD_write(fd, &b.r, 0, &n), 0);
        GRD_close(fd);
    }
    int type = 0;
    const int fd = GRD_open(p.c_str(), 0, &type);
    GRD_info info{};
    GRD_getinfo(fd, &info);
    Grid g;
    // This order makes the reader pass over two records, go back to the start, and then take the
    // one that follows.
    for (int k : {2, 0, 1}) {
        int n = k;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &n), 0) << k;
        EXPECT_EQ(n, k);
        EXPECT_STREQ(g.r.info, k == 0 ? "first" : "second");
        EXPECT_EQ(g.r.version, 1);
        // Index 3 exists in both grids and gives 3 in the first record and 103 in the appended
        // ones.
        EXPECT_EQ(g.at(3), k == 0 ? 3.0f : 103.0f);
    }
    // The file holds records 0 to 2, so record 3 is the first one past the end.
    int n = 3;
    EXPECT_EQ(GRD_read(fd, &g.r, 0, &n), -1);
    GRD_close(fd);
}

// Standard input is read record after record; the first date line, which
// GRD_getinfo took, comes from the slot.
TEST_F(GridText, StandardInput)
{
    // The second record has another size and its own date, so both must come from its own header
    // and not from what the first one left in the report.
    PipedStdin in("VEDOZAV\n" + text_record("rec0") + "00Z 16 MAR 24\n2-rec1\n1 2 1 0 0 0 0 0\nLL 1 2 1 1 1 1\n9\n");
    int type = 0;
    const int fd = GRD_open("-", 0, &type);
    // For "-" the type comes out as 2, text with a file line.
    ASSERT_EQ(type, 2);
    GRD_info info{};
    ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    EXPECT_STREQ(info.datim, "12Z 15 MAR 24");
    Grid g;
    int n = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &n), 0);
    EXPECT_STREQ(g.r.datim, "12Z 15 MAR 24");
    EXPECT_STREQ(g.r.info, "rec0");
    EXPECT_EQ(g.at(5), 6.0f);
    EXPECT_EQ(n, 0);
    // The records are asked for in rising order because the reader cannot go back on standard
    // input.
    n = 1;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &n), 0);
    EXPECT_STREQ(g.r.datim, "00Z 16 MAR 24");
    EXPECT_STREQ(g.r.info, "rec1");
    EXPECT_EQ(n, 1);
    n = 2;
    EXPECT_EQ(GRD_read(fd, &g.r, 0, &n), -1);
    GRD_close(fd);
}

TEST_F(GridText, ValueFormatOfTextFiles)
{
    Grid g;
    make_grid(g, 2, 1, [](int i) { return i ? -2.25f : 1.5f; });
    // Drops the five header lines: file line, date, description, numbers and projection.
    auto values_of = [&](const std::string &p) {
        const auto l = lines(p);
        return std::vector<std::string>(l.begin() + 5, l.end());
    };
    // The default format has to be checked before GRD_set_format, which changes how later files
    // are written.
    EXPECT_EQ(values_of(save("default", 2, {&g.r})), (std::vector<std::string>{"1.50000000e+00", "-2.25000000e+00"}));
    GRD_set_format("%8.2f");
    const std::string p = save("fmt", 1, {&g.r});
    EXPECT_EQ(lines(p).front(), "12Z 15 MAR 24");   // type 1: no file line
    // A type 1 file has four header lines, so its first value is at index 4. "%8.2f" pads 1.50
    // with four blanks to eight characters, and two decimals are enough to hold both values
    // exactly.
    EXPECT_EQ(lines(p)[4], "    1.50");
    EXPECT_EQ(lines(p)[5], "   -2.25");
    Grid back;
    ASSERT_EQ(read_first(p, &back.r), 0);
    EXPECT_EQ(back.at(0), 1.5f);
    EXPECT_EQ(back.at(1), -2.25f);
}

// Text values in the default format are exactly what "%14.8e" prints, and
// read back exactly as the C library reads that text, for floats of every
// magnitude, subnormals, signed zeros, infinities and NaNs.
TEST_F(GridText, DefaultValueTextMatchesPrintf)
{
    // The fixed seed gives the same values on each run, so a failing index can be found again.
    std::mt19937 rng(5);
    // Chosen edge values: both zeros, both infinities, two NaNs, the smallest subnormal, the
    // largest finite float, and two numbers just below a power of ten, where rounding can carry
    // into the exponent.
    std::vector<float> v = {0.0f, -0.0f, 1.0f, -9999.0f, 1e-45f, -1.17549435e-38f, 3.40282347e38f,
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                            from_bits(0x7FC00000u), from_bits(0xFFC00001u), 0.1f, 99999.995f, 9.9999999e-5f};
    while (v.size() < 4000) v.push_back(from_bits(static_cast<uint32_t>(rng())));
    Grid g;
    make_grid(g, 40, 100, [&](int i) { return v[i]; });
    const std::string p = save("exact", 2, {&g.r});
    const auto l = lines(p);
    ASSERT_EQ(l.size(), 5u + v.size());
    Grid back;
    ASSERT_EQ(read_first(p, &back.r), 0);
    for (size_t i = 0; i < v.size(); ++i) {
        char want[64];
        // The width of 14 is exactly filled by a positive finite value such as 1.50000000e+00;
        // infinities and NaNs are padded with blanks, which the comparison includes.
        std::snprintf(want, sizeof want, "%14.8e", static_cast<double>(v[i]));
        ASSERT_EQ(l[5 + i], want) << i;
        const float f = std::strtof(want, nullptr);
        // Text does not carry the payload of a NaN, so for NaNs it is enough that one comes back;
        // other values must agree bit for bit, the sign of zero included.
        if (std::isnan(f)) EXPECT_TRUE(std::isnan(back.at(static_cast<int>(i)))) << want;
        else EXPECT_EQ(bits(back.at(static_cast<int>(i))), bits(f)) << want;
    }
}

// Grids these records cannot describe are refused before anything is
// written.
TEST_F(GridText, WriteRefusals)
{
    // The case of -2 x -2 has a product of 4, the true number of values, so a check on the product
    // alone would accept it; both sizes have to be looked at.
    struct Case {
        const char *name;
        int proj, nx, ny;
        const char *message;
    } cases[] = {
        {"satellite view", 9, 2, 2, "GRD_write: Projection 9 cannot be written to a grid file\n"},
        {"missing projection", -9999, 2, 2, "GRD_write: Projection -9999 cannot be written to a grid file\n"},
        {"missing size", 2, -9999, 2, "GRD_write: Invalid grid size: -9999 x 2\n"},
        {"negative size", 2, -2, -2, "GRD_write: Invalid grid size: -2 x -2\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        Grid g;
        make_grid(g, 2, 2, [](int) { return 1.0f; }, c.proj);
        // The grid is built as a valid 2 by 2 array first and just the size in the domain is
        // changed, so a refusal can come from nothing but the description.
        g.r.domain.nx = c.nx;
        g.r.domain.ny = c.ny;
        int type = 2;
        const int fd = GRD_open(path("refused").c_str(), 1, &type);
        GRD_info info{};
        GRD_putinfo(fd, &info);
        int n = 0;
        EXPECT_EQ(GRD_write(fd, &g.r, 0, &n), -1);
        GRD_close(fd);
        // The file line came from GRD_putinfo. Nothing may follow it: a header written before the
        // check would leave a broken record in the file.
        EXPECT_EQ(slurp(path("refused")), "VEDOZAV\n");
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].text, c.message);
    }
}
