// GRIB edition 2 values from messages made here: simple packing and its
// scaling, placement by scanning mode, bitmaps (new, reused, none),
// complex packing with missing values and spatial differencing, run
// length with level values, and the sections that are refused or cut
// short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gridfile/grib_bits.h"
#include "grib2_fixture.h"
#include "../support/peer_tool.h"

using namespace gridfix;
using namespace g2;

namespace {

constexpr float kMiss = -9999.0f;

// Values of `width` bits, most significant bit first, padded to octets.
std::string pack_bits(const std::vector<uint32_t> &v, int width)
{
    std::string out;
    uint64_t acc = 0;
    int have = 0;
    for (uint32_t x : v) {
        acc = acc << width | x;
        have += width;
        while (have >= 8) {
            have -= 8;
            out += static_cast<char>(acc >> have & 0xFF);
        }
    }
    if (have > 0) out += static_cast<char>(acc << (8 - have) & 0xFF);
    return out;
}

unsigned long ieee(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// 16-bit sign and magnitude.
unsigned sm16(int v) { return v < 0 ? 0x8000u | static_cast<unsigned>(-v) : static_cast<unsigned>(v); }

// Simple packing (template 5.0).
Section simple(unsigned long points, float ref, int e, int d, int bits)
{
    Section s(5, 21);
    s.u32(6, points).u16(10, 0).u32(12, ieee(ref)).u16(16, sm16(e)).u16(18, sm16(d)).u8(20, static_cast<unsigned>(bits));
    return s;
}

// Complex packing (5.2), or with spatial differencing of `order` and
// descriptors of `desc` octets (5.3).
struct Complex {
    unsigned long points;
    int gref_bits = 8, miss_type = 0;
    unsigned long groups = 1;
    int ref_width = 0, width_bits = 0;
    unsigned long ref_len = 0;
    int inc_len = 1;
    unsigned long last_len = 0;
    int len_bits = 0, order = -1, desc = 2;  // order -1: template 5.2
    Section section() const
    {
        Section s(5, order >= 0 ? 49 : 47);
        s.u32(6, points).u16(10, order >= 0 ? 3 : 2).u32(12, ieee(0)).u8(20, static_cast<unsigned>(gref_bits));
        s.u8(23, static_cast<unsigned>(miss_type)).u32(32, groups).u8(36, static_cast<unsigned>(ref_width));
        s.u8(37, static_cast<unsigned>(width_bits)).u32(38, ref_len).u8(42, static_cast<unsigned>(inc_len));
        s.u32(43, last_len).u8(47, static_cast<unsigned>(len_bits));
        if (order >= 0) s.u8(48, static_cast<unsigned>(order)).u8(49, static_cast<unsigned>(desc));
        return s;
    }
};

Section data_of(const std::string &bytes)
{
    Section s(7, 5 + bytes.size());
    s.b.replace(5, bytes.size(), bytes);
    return s;
}

Section bitmap_of(const std::string &bytes)
{
    Section s(6, 6 + bytes.size());
    s.u8(6, 0);
    s.b.replace(6, bytes.size(), bytes);
    return s;
}

Section bitmap_indicator(unsigned ind) { return Section(6, 6).u8(6, ind); }

// One field on an nx by ny latitude/longitude grid.
std::string one_field(int nx, int ny, const Section &rep, const Section &bms, const Section &ds, unsigned scan = 0)
{
    return message({ids(), latlon(static_cast<unsigned long>(nx), static_cast<unsigned long>(ny), 40, 0, 40 - ny, nx, scan),
                    product(0), rep, bms, ds});
}

class Grib2Data : public Grib2Test {
protected:
    // The values of record n of `bytes`: the result of GRD_read.
    int values(const std::string &bytes, Grid &g, int n = 0) { return read(bytes, g, n, 0); }
    static std::vector<float> grid(const Grid &g)
    {
        return std::vector<float>(g.r.grid, g.r.grid + g.r.domain.nx * g.r.domain.ny);
    }
};

// value = 10^-D (X 2^E + R) in single precision.
TEST_F(Grib2Data, SimplePackingScalesTheValues)
{
    struct Case {
        const char *name;
        float ref;
        int e, d, bits;
        uint32_t x;
        float want;
    } cases[] = {
        {"12 bits", 273.15f, 0, 0, 12, 100, 373.15f},
        {"D as octets 128, 1 multiplies by 10", 5.0f, 0, -1, 8, 0, 50.0f},
        {"0 bits: the reference", 5.0f, 0, -1, 0, 0, 50.0f},
        {"negative E", 0.0f, -1, 0, 8, 3, 1.5f},
        {"D 2", -10.0f, 0, 2, 16, 1000, 9.9f},
        {"32 bits", 0.0f, 0, 0, 32, 4000000000u, 4e9f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        const std::string bytes = pack_bits({c.x, c.x, c.x, c.x}, c.bits);
        ASSERT_EQ(values(one_field(2, 2, simple(4, c.ref, c.e, c.d, c.bits), bitmap_indicator(255), data_of(bytes)), g), 0);
        for (float v : grid(g)) EXPECT_FLOAT_EQ(v, c.want);
    }
    // The reference value is an IEEE float; a first octet of 0 gives 0.
    const unsigned char one[4] = {0x3F, 0x80, 0, 0}, tiny[4] = {0, 0x80, 0, 1};
    EXPECT_EQ(GRIB_ieee_float_conv(one), 1.0f);
    EXPECT_EQ(GRIB_ieee_float_conv(tiny), 0.0f);
}

// Values a b c d e f of a 3 x 2 grid land where the scanning mode says
// (row 0 of the result is the northern row).
TEST_F(Grib2Data, ScanningModePlacesTheRows)
{
    struct Case {
        unsigned scan;
        std::vector<float> want;
    } cases[] = {
        {0x00, {1, 2, 3, 4, 5, 6}},  // rows north to south, west to east
        {0x40, {4, 5, 6, 1, 2, 3}},  // rows south to north
        {0x50, {6, 5, 4, 1, 2, 3}},  // ... alternating: the second row east to west
        {0x10, {1, 2, 3, 6, 5, 4}},
        {0x80, {3, 2, 1, 6, 5, 4}},  // rows east to west
        {0x20, {1, 3, 5, 2, 4, 6}},  // columns consecutive, north to south
        {0x60, {2, 4, 6, 1, 3, 5}},  // columns consecutive, south to north
        {0xA0, {5, 3, 1, 6, 4, 2}},  // columns consecutive, east to west
        {0x30, {1, 4, 5, 2, 3, 6}},  // columns consecutive, alternating
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scan);
        Grid g;
        const std::string m =
            one_field(3, 2, simple(6, 0, 0, 0, 8), bitmap_indicator(255), data_of(pack_bits({1, 2, 3, 4, 5, 6}, 8)), c.scan);
        ASSERT_EQ(values(m, g), 0);
        EXPECT_EQ(grid(g), c.want);
    }
}

// A bitmap gives the points with a value; indicator 254 reuses the one in
// force from its first bit, also after a header-only read; 255 has none.
TEST_F(Grib2Data, BitmapsSelectThePointsWithValues)
{
    const Section rep = simple(2, 0, 0, 0, 8);
    const std::string m = message({ids(), latlon(2, 2, 40, 0, 39, 1), product(0), rep, bitmap_of("\xA0"),
                                   data_of(pack_bits({7, 9}, 8)), product(0), rep, bitmap_indicator(254),
                                   data_of(pack_bits({1, 2}, 8)), product(0), simple(4, 0, 0, 0, 8),
                                   bitmap_indicator(255), data_of(pack_bits({1, 2, 3, 4}, 8))});
    int fd = open(write("bm.grb2", m));
    Grid g;
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_EQ(grid(g), (std::vector<float>{7, kMiss, 9, kMiss}));
    num = 1;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_EQ(grid(g), (std::vector<float>{1, kMiss, 2, kMiss}));
    num = 2;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_EQ(grid(g), (std::vector<float>{1, 2, 3, 4}));
    GRD_close(fd);
    // Headers first, then the values of the field that reuses the bitmap.
    GRIB_reset();
    fd = open(path("bm.grb2"));
    Grid h;
    num = 0;
    ASSERT_EQ(GRD_read(fd, &h.r, 1, &num), 0);
    num = 1;
    ASSERT_EQ(GRD_read(fd, &h.r, 0, &num), 0);
    EXPECT_EQ(grid(h), (std::vector<float>{1, kMiss, 2, kMiss}));
    GRD_close(fd);
}

// Complex packing: groups of their own width and length, constant groups,
// missing values flagged by all-ones (and all-ones minus one), and spatial
// differencing of order 1 and 2 undone over the values that are not
// missing.
TEST_F(Grib2Data, ComplexPackingAndSpatialDifferencing)
{
    struct Case {
        const char *name;
        Complex rep;
        std::string body;
        int nx;
        std::vector<float> want;
    };
    Complex constant{10};
    constant.last_len = 10;
    Complex missing{6};
    missing.gref_bits = 4, missing.miss_type = 1, missing.groups = 2, missing.ref_len = 3, missing.last_len = 3;
    Complex order2{4};
    order2.order = 2, order2.last_len = 4;
    Complex order1{5};
    order1.order = 1, order1.width_bits = 8, order1.groups = 2, order1.len_bits = 8, order1.ref_len = 0,
    order1.last_len = 2;
    Complex order0{3};
    order0.order = 0, order0.desc = 0, order0.width_bits = 8, order0.last_len = 3;
    Complex miss2{4};
    miss2.miss_type = 2, miss2.width_bits = 8, miss2.last_len = 4;
    const Case cases[] = {
        {"a constant group of 10 points, reference 7", constant, pack_bits({7}, 8) + pack_bits({0}, 0), 5,
         {7, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
        {"4-bit references: 15 is missing", missing, pack_bits({15, 2}, 4), 3, {kMiss, kMiss, kMiss, 2, 2, 2}},
        // First values 10 and 12, minimum -3, differences 0 and 0.
        {"order 2", order2, std::string("\x00\x0A\x00\x0C\x80\x03", 6) + pack_bits({0}, 8), 4, {10, 12, 11, 7}},
        // First value 5, minimum 1; groups of widths 2 and 3, lengths 3
        // and 2, references 0 and 1: differences 0 1 2, 3 4.  The groups'
        // values follow one another bit by bit: 00 01 10 010 011.
        {"order 1", order1,
         std::string("\x00\x05\x00\x01", 4) + pack_bits({0, 1}, 8) + pack_bits({2, 3}, 8) + pack_bits({3, 0}, 8) +
             "\x19\x30",
         5, {5, 7, 10, 14, 19}},
        // Order 0 (no descriptors): the values as unpacked.
        {"order 0", order0, pack_bits({4}, 8) + pack_bits({8}, 8) + pack_bits({1, 2, 3}, 8), 3, {5, 6, 7}},
        // Width 2: 3 is primary and 2 secondary missing.
        {"primary and secondary missing", miss2, pack_bits({5}, 8) + pack_bits({2}, 8) + pack_bits({0, 3, 2, 1}, 2), 4,
         {5, kMiss, kMiss, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Grid g;
        const int ny = static_cast<int>(c.want.size()) / c.nx;
        ASSERT_EQ(values(one_field(c.nx, ny, c.rep.section(), bitmap_indicator(255), data_of(c.body)), g), 0)
            << all_messages();
        EXPECT_EQ(grid(g), c.want);
    }
}

// Sections that cannot be unpacked are reported and refused; the stream
// stands at the section's end, so the next field is read.
TEST_F(Grib2Data, RefusedSectionsLeaveTheNextFieldReadable)
{
    Complex past{4};
    past.groups = 2, past.ref_len = 3, past.last_len = 3;
    Complex wide{4};
    wide.ref_width = 40, wide.last_len = 4;
    Complex desc{4};
    desc.order = 1, desc.desc = 5, desc.last_len = 4;
    Section png(5, 21);
    png.u32(6, 4).u16(10, 41);
    Section space_view(3, 72);
    space_view.u16(13, 90).u32(31, 2).u32(35, 2);
    struct Case {
        const char *name;
        std::string field;
        std::string text;
    } cases[] = {
        {"PNG", message({ids(), latlon(2, 2, 40, 0, 39, 1), product(0), png, bitmap_indicator(255), data_of("PNG")}),
         "GRIB_DS: Unsupported data template: 41\n"},
        {"space view", message({ids(), space_view, product(0), simple(4, 0, 0, 0, 8), bitmap_indicator(255), data_of("abcd")}),
         "GRIB_DS: Unsupported grid template: 90\n"},
        {"group lengths past the values",
         one_field(2, 2, past.section(), bitmap_indicator(255), data_of(pack_bits({1, 1}, 8))),
         "GRIB_DS: Group lengths do not add up to the number of values: 4\n"},
        {"group width over 32", one_field(2, 2, wide.section(), bitmap_indicator(255), data_of(std::string(40, '\x01'))),
         "GRIB_DS: Invalid group width: 40\n"},
        {"5-octet descriptors", one_field(2, 2, desc.section(), bitmap_indicator(255), data_of(std::string(20, '\0'))),
         "GRIB_DS: Invalid width of the extra descriptors: 5\n"},
    };
    const std::string good = one_field(2, 2, simple(4, 0, 0, 0, 8), bitmap_indicator(255), data_of("\x01\x02\x03\x04"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages().clear();
        const int fd = open(write("bad.grb2", c.field + good));
        Grid g;
        int num = 0;
        EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), -1);
        EXPECT_EQ(all_messages(), c.text);
        num = 1;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
        EXPECT_EQ(grid(g), (std::vector<float>{1, 2, 3, 4}));
        GRD_close(fd);
    }
}

// A file that ends inside the packed values: the read fails and leaves
// no values.
TEST_F(Grib2Data, DataCutShortFails)
{
    const SettledFiles settled;
    const std::string m =
        one_field(4, 1, simple(4, 0, 0, 0, 8), bitmap_indicator(255), data_of("\x01\x02\x03\x04"));
    const std::string cut = m.substr(0, m.size() - 4 - 2);
    Grid g;
    EXPECT_EQ(values(cut, g), -1);
    EXPECT_EQ(g.r.grid, nullptr);
    EXPECT_EQ(all_messages(), "GRIB_DS: Data section truncated\n");
    // Complex packing cut inside its group descriptors.
    Complex c{4};
    c.width_bits = 8, c.last_len = 4;
    const std::string mc = one_field(2, 2, c.section(), bitmap_indicator(255), data_of(pack_bits({1, 2, 0, 0, 0, 0}, 8)));
    messages().clear();
    EXPECT_EQ(values(mc.substr(0, mc.size() - 4 - 5), g), -1);
    EXPECT_EQ(g.r.grid, nullptr);
    EXPECT_EQ(all_messages(), "GRIB_DS: Data section truncated\n");
}

// Run length with level values: a level, then its run-length digits
// (values above MV, least significant first, base 2^bits - (MV + 1));
// points fill from the top row, west to east, whatever the scanning mode.
TEST_F(Grib2Data, RunLengthWithLevelValues)
{
    // Levels 1 to `levels` are 10, 20, 30 ...; MV 10.
    const auto rep = [](int points, int levels) {
        Section s(5, 17 + 2 * levels);
        s.u32(6, static_cast<unsigned long>(points)).u16(10, 200).u8(12, 8).u16(13, 10).u16(15, static_cast<unsigned>(levels)).u8(17, 0);
        for (int i = 0; i < levels; ++i) s.u16(18 + 2 * i, static_cast<unsigned>(10 * (i + 1)));
        return s;
    };
    struct Case {
        const char *name;
        int nx, ny;
        std::vector<uint32_t> runs;
        unsigned scan;
        std::vector<std::pair<int, float>> want;  // runs of equal values
    } cases[] = {
        // count 1 + (250 - 11) + (20 - 11) x 245 = 2445
        {"digits 250, 20", 50, 50, {1, 250, 20, 2}, 0, {{2445, 10}, {1, 20}, {54, kMiss}}},
        {"3 12 5: level 3 twice", 4, 1, {3, 12, 5}, 0, {{2, 30}, {1, 50}, {1, kMiss}}},
        {"from the top row with rows south to north", 2, 2, {1, 12, 2}, 0x40, {{2, 10}, {1, 20}, {1, kMiss}}},
        {"level 0 and a level above MVL", 3, 1, {0, 4, 1}, 0, {{2, kMiss}, {1, 10}}},
        {"a run past the last point", 2, 1, {1, 15}, 0, {{2, 10}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int levels = std::string(c.name).find("above") != std::string::npos ? 3 : 10;
        Grid g;
        ASSERT_EQ(values(one_field(c.nx, c.ny, rep(c.nx * c.ny, levels), bitmap_indicator(255), data_of(pack_bits(c.runs, 8)), c.scan), g),
                  0)
            << all_messages();
        std::vector<float> want;
        for (const auto &[n, v] : c.want) want.insert(want.end(), static_cast<size_t>(n), v);
        EXPECT_EQ(grid(g), want);
    }
    // More codes than the reader takes at a time: 5000 points of
    // alternating levels.
    std::vector<uint32_t> alternate;
    std::vector<float> want;
    for (int i = 0; i < 5000; ++i) {
        alternate.push_back(static_cast<uint32_t>(1 + i % 2));
        want.push_back(static_cast<float>(10 * (1 + i % 2)));
    }
    Grid g;
    ASSERT_EQ(values(one_field(100, 50, rep(100 * 50, 10), bitmap_indicator(255), data_of(pack_bits(alternate, 8))), g), 0)
        << all_messages();
    EXPECT_EQ(grid(g), want);
    // A data section that claims 2^31 - 16 octets, in a message that
    // claims 2^40: its codes are read to the file's end (nothing the size
    // of the claim is allocated), and the field is refused as cut short
    // (in a file written long ago: in one still being written it is not
    // yet whole).
    Section vast = data_of(pack_bits({1, 2}, 8));
    vast.claim(0x7FFFFFF0UL);
    const SettledFiles settled;
    messages().clear();
    EXPECT_EQ(values(claim_total(one_field(2, 1, rep(2, 10), bitmap_indicator(255), vast), 1ULL << 40), g), -1);
    EXPECT_EQ(all_messages(), "GRIB_DS: Data section truncated\n");
}

}  // namespace

namespace {

// A 7 x 9 field (63 data points) with a bitmap of 64 bits marking 5
// points, simply packed in 8 bits: 1 to 5 at points 0, 9, 20, 41 and 62.
std::string sparse_field(const Section &gds)
{
    std::string bits(8, '\0');
    for (int k : {0, 9, 20, 41, 62}) bits[static_cast<size_t>(k / 8)] |= static_cast<char>(0x80 >> (k % 8));
    return message({ids(), gds, product(0), simple(5, 0, 0, 0, 8), bitmap_of(bits), data_of(pack_bits({1, 2, 3, 4, 5}, 8))});
}

// Output of a shell command, "" when it fails.
std::string command_output(const std::string &cmd)
{
    FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r");
    if (!p) return {};
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    return pclose(p) == 0 ? out : std::string();
}

}  // namespace

// A grid whose size disagrees with its section's number of data points is
// refused before its values are allocated, with a message naming both:
// Ni, Nj or the number of data points changed, a quasi-regular grid whose
// rows hold other than the number of points, a Lambert grid of other
// rows.  The field as written (7 x 9, 63 points) reads, its 5 values where
// the bitmap puts them.
TEST_F(Grib2Data, GridSizeMustMatchItsNumberOfDataPoints)
{
    const Section good = latlon(7, 9, 40, 0, 32, 6);
    Grid g;
    ASSERT_EQ(values(sparse_field(good), g), 0) << all_messages();
    std::vector<float> want(63, kMiss);
    want[0] = 1, want[9] = 2, want[20] = 3, want[41] = 4, want[62] = 5;
    EXPECT_EQ(grid(g), want);

    Section thin(3, 72 + 9);
    thin.u32(7, 63).u16(13, 0).u32(31, 0xFFFFFFFFUL).u32(35, 9).deg(47, 40).deg(51, 0).deg(56, 32).deg(60, 6).u8(11, 1);
    for (int i = 0; i < 9; ++i) thin.u8(73 + i, 8);  // 72 points
    Section thin_ok = thin;
    for (int i = 0; i < 9; ++i) thin_ok.u8(73 + i, 7);
    struct Case {
        const char *name;
        Section gds;
        const char *text;  // "" where the field reads
    } cases[] = {
        {"Ni 11796487", Section(good).u32(31, 11796487), "GRIB_GDS: Grid of 11796487 x 9 points for 63 data points\n"},
        {"Nj 10", Section(good).u32(35, 10), "GRIB_GDS: Grid of 7 x 10 points for 63 data points\n"},
        {"64 data points", Section(good).u32(7, 64), "GRIB_GDS: Grid of 7 x 9 points for 64 data points\n"},
        {"no data points", Section(good).u32(7, 0), "GRIB_GDS: Grid of 7 x 9 points for 0 data points\n"},
        {"rows of 8 points", thin, "GRIB_GDS: Grid of 9 rows holding 72 points for 63 data points\n"},
        {"rows of 7 points", thin_ok, ""},
        {"Lambert of 7 x 8", lambert(7, 9, 30, -100, -95, 12000).u32(35, 8),
         "GRIB_GDS: Grid of 7 x 8 points for 63 data points\n"},
        {"Lambert of 7 x 9", lambert(7, 9, 30, -100, -95, 12000), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int rep : {1, 0}) {
            messages().clear();
            Grid r;
            const int res = read(sparse_field(c.gds), r, 0, rep);
            if (*c.text) {
                EXPECT_EQ(res, -1);
                EXPECT_EQ(r.r.grid, nullptr);
                EXPECT_EQ(all_messages(), c.text);
            } else {
                EXPECT_EQ(res, 0) << all_messages();
            }
        }
    }
}

// The message of a grid 11796487 points wide whose section gives 63 data
// points (its bitmap 64 bits, 5 values): ecCodes lists the 63 points and
// the 5 values; the package refuses it, saying why, without the 0.4 GB
// such a grid would take.  Measured in a child process, by the growth of
// its largest resident size (the memory, not the clock, is the proof: a
// refusal that first filled the grid would grow by that much).
TEST_F(Grib2Data, GridWiderThanItsDataPointsIsRefusedAtOnce)
{
    const std::string file = write("wide.grb2", sparse_field(latlon(7, 9, 40, 0, 32, 6).u32(31, 11796487)));
    if (peer::tool("grib_get")) {
        EXPECT_EQ(command_output("grib_get -p numberOfDataPoints,numberOfValues,Ni " + file), "63 5 11796487\n");
    }
    int pipe_fd[2];
    ASSERT_EQ(pipe(pipe_fd), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_fd[0]);
        rusage before {}, after {};
        getrusage(RUSAGE_SELF, &before);
        const int fd = open(file);
        Grid g;
        int num = 0;
        messages().clear();
        const int res = fd >= 0 ? GRD_read(fd, &g.r, 0, &num) : -2;
        getrusage(RUSAGE_SELF, &after);
        char out[512];
        const int n = std::snprintf(out, sizeof out, "%d %ld %d %s", res, after.ru_maxrss - before.ru_maxrss,
                                    g.r.grid != nullptr, all_messages().c_str());
        const ssize_t w = ::write(pipe_fd[1], out, static_cast<size_t>(std::min(n, static_cast<int>(sizeof out) - 1)));
        _exit(w > 0 ? 0 : 1);
    }
    close(pipe_fd[1]);
    std::string got;
    char buf[512];
    ssize_t n;
    while ((n = ::read(pipe_fd[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    close(pipe_fd[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << got;
    int res = 0, has_grid = 0;
    long grown_kb = 0;
    int used = 0;
    ASSERT_EQ(std::sscanf(got.c_str(), "%d %ld %d %n", &res, &grown_kb, &has_grid, &used), 3) << got;
    EXPECT_EQ(res, -1);
    EXPECT_EQ(has_grid, 0);
    EXPECT_EQ(got.substr(static_cast<size_t>(used)), "GRIB_GDS: Grid of 11796487 x 9 points for 63 data points\n");
    EXPECT_LT(grown_kb, 100L * 1024) << "KB";
}

namespace {

const std::string kGrib2 = std::string(ZEV_SHARED_DATA) + "/grib2/";

// The sections of the one message `m` (after its indicator): where each
// begins, keyed by its number (the first of each number).
std::vector<std::pair<int, size_t>> sections_of(const std::string &m)
{
    const auto u = [&](size_t at) { return static_cast<unsigned char>(m[at]); };
    std::vector<std::pair<int, size_t>> out;
    for (size_t at = 16; at + 5 <= m.size() && m.compare(at, 4, "7777") != 0;) {
        const size_t len = static_cast<size_t>(u(at)) << 24 | u(at + 1) << 16 | u(at + 2) << 8 | u(at + 3);
        if (len < 5) break;
        out.emplace_back(u(at + 4), at);
        at += len;
    }
    return out;
}

size_t section_at(const std::string &m, int number)
{
    for (const auto &[n, at] : sections_of(m))
        if (n == number) return at;
    return std::string::npos;
}

void put32(std::string &m, size_t at, unsigned long v)
{
    for (int i = 0; i < 4; ++i) m[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i) & 0xFF);
}

unsigned long get32(const std::string &m, size_t at)
{
    unsigned long v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(m[at + static_cast<size_t>(i)]);
    return v;
}

// The first message of a shared file.
std::string first_message(const std::string &file)
{
    const std::string all = slurp(file);
    if (all.size() < 16 || all.compare(0, 4, "GRIB") != 0) return {};
    unsigned long long len = 0;
    for (int i = 8; i < 16; ++i) len = len << 8 | static_cast<unsigned char>(all[static_cast<size_t>(i)]);
    return all.substr(0, static_cast<size_t>(len));
}

// Octets of section 3 (grid templates 3.0, 3.20, 3.30): the number of data
// points, the points along a row and the rows; of section 5 the values.
constexpr size_t kPointsAt = 6, kNiAt = 30, kNjAt = 34, kValuesAt = 5;

// `m` with its grid made `ni` x `nj` and section 3's count to match.
std::string grid_of(std::string m, unsigned long ni, unsigned long nj)
{
    const size_t s3 = section_at(m, 3);
    put32(m, s3 + kNiAt, ni);
    put32(m, s3 + kNjAt, nj);
    put32(m, s3 + kPointsAt, ni * nj);
    return m;
}

// `m` (a template 3.0 grid of nj rows) made quasi-regular: Ni all ones and
// a list of the rows' points (two octets each) after section 3, whose
// count is their sum.
std::string rows_of(std::string m, const std::vector<unsigned> &rows)
{
    const size_t s3 = section_at(m, 3);
    const unsigned long len3 = get32(m, s3);
    std::string list;
    unsigned long sum = 0;
    for (unsigned r : rows) {
        list += static_cast<char>(r >> 8);
        list += static_cast<char>(r & 0xFF);
        sum += r;
    }
    put32(m, s3 + kNiAt, 0xFFFFFFFFUL);
    put32(m, s3 + kPointsAt, sum);
    m[s3 + 10] = 2;  // octets per entry
    m[s3 + 11] = 1;  // the list gives the points of each row
    put32(m, s3, len3 + list.size());
    m.insert(s3 + len3, list);
    unsigned long long total = m.size();
    for (int i = 0; i < 8; ++i) m[8 + static_cast<size_t>(i)] = static_cast<char>(total >> (56 - 8 * i) & 0xFF);
    return m;
}

// `m` with section 5's number of values set to `n`.
std::string values_of(std::string m, unsigned long n)
{
    put32(m, section_at(m, 5) + kValuesAt, n);
    return m;
}

}  // namespace

// Without a bitmap every point of the grid has its own value: a message
// whose grid (and section 3's count) holds more points than section 5 has
// values, or fewer, is refused with a message naming both, as one whose
// grid disagrees with section 3's count is; it was read, the points past
// the values missing (a 1,188-octet message as a 65535 x 31 grid of 496
// values).  Made from the shared files by patching a few octets: lat/lon
// (simple packing), quasi-regular rows, complex packing with spatial
// differencing (GFS), JPEG 2000 on a polar stereographic grid (SREF); the
// untouched messages, and a quasi-regular grid whose rows hold the values,
// read with ecCodes' values.
TEST_F(Grib2Data, GridOfOtherPointsThanItsValuesIsRefused)
{
    for (const char *f : {"regular_latlon_surface.grib2", "gfs.t12z.pgrbf120.2p5deg.grib2", "sref_eta.grib2"})
        NEED(kGrib2 + f);
    if (!peer::tool("grib_get_data")) GTEST_SKIP() << "grib_get_data not installed";
    const std::string ll = first_message(kGrib2 + "regular_latlon_surface.grib2");
    const std::string gfs = first_message(kGrib2 + "gfs.t12z.pgrbf120.2p5deg.grib2");
    const std::string sref = first_message(kGrib2 + "sref_eta.grib2");
    ASSERT_EQ(ll.size(), 1188u);
    // The GFS message has no bitmap section (indicator 255).
    ASSERT_EQ(static_cast<unsigned char>(gfs[section_at(gfs, 6) + 5]), 255);
    std::vector<unsigned> wide(31, 16), even(31, 16);
    wide[0] = 63767;
    struct Case {
        const char *name;
        std::string bytes;
        const char *text;         // "" where the field reads, as ecCodes does
        bool from_south = false;  // its rows scan from the south (scanning mode 64)
    } cases[] = {
        {"lat/lon as read", ll, ""},
        {"lat/lon 65535 x 31", grid_of(ll, 65535, 31), "GRIB_DS: Grid of 65535 x 31 points for 496 values\n"},
        {"lat/lon 16 x 32", grid_of(ll, 16, 32), "GRIB_DS: Grid of 16 x 32 points for 496 values\n"},
        {"lat/lon 17 x 31", grid_of(ll, 17, 31), "GRIB_DS: Grid of 17 x 31 points for 496 values\n"},
        {"495 values", values_of(ll, 495), "GRIB_DS: Grid of 16 x 31 points for 495 values\n"},
        {"497 values", values_of(ll, 497), "GRIB_DS: Grid of 16 x 31 points for 497 values\n"},
        {"rows of 16 points", rows_of(ll, even), ""},
        {"rows up to 63767 points", rows_of(ll, wide),
         "GRIB_DS: Grid of 31 rows holding 64247 points for 496 values\n"},
        {"GFS as read", gfs, ""},
        {"GFS 144 x 74", grid_of(gfs, 144, 74), "GRIB_DS: Grid of 144 x 74 points for 10512 values\n"},
        {"SREF as read", sref, "", true},
        {"SREF 139 x 108", grid_of(sref, 139, 108), "GRIB_DS: Grid of 139 x 108 points for 14873 values\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = write("damaged.grb2", c.bytes);
        messages().clear();
        Grid g;
        const int res = values(c.bytes, g);
        if (*c.text) {
            EXPECT_EQ(res, -1);
            EXPECT_EQ(g.r.grid, nullptr);
            EXPECT_EQ(all_messages(), c.text);
            continue;
        }
        ASSERT_EQ(res, 0) << all_messages();
        // ecCodes' values in the message's order, west to east; the
        // package's row 0 is the northern row.
        const std::string out = command_output("grib_get_data -F %.9g " + file);
        ASSERT_NE(out, "");
        std::vector<float> peer;
        char line[256];
        FILE *p = fmemopen(const_cast<char *>(out.data()), out.size(), "r");
        ASSERT_NE(p, nullptr);
        while (std::fgets(line, sizeof line, p)) {
            double lat, lon, v;
            if (std::sscanf(line, "%lf %lf %lf", &lat, &lon, &v) == 3) peer.push_back(static_cast<float>(v));
        }
        std::fclose(p);
        const std::vector<float> got = grid(g);
        ASSERT_EQ(got.size(), peer.size());
        const size_t nx = static_cast<size_t>(g.r.domain.nx), ny = static_cast<size_t>(g.r.domain.ny);
        int off = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const size_t k = c.from_south ? (ny - 1 - i / nx) * nx + i % nx : i;
            const float want = peer[k];
            off += std::fabs(got[i] - want) > 1e-4f * std::max(1.0f, std::fabs(want));
        }
        EXPECT_EQ(off, 0);
    }
}
