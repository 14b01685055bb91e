// GVAR orbit and attitude records: Gould floating point, the attitude
// series, the 1712-byte record installed as the imager's navigation, the
// "GVARCON" nadir override, and records that end early.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "area_fixture.h"
#include "gvar_fixture.h"
#include "core/mess.h"
#include "core/tools.h"
#include "zevsat.h"

using areafix::capture;
using areafix::captured;
using areafix::printed;
using gvarfix::kRad;

namespace {

using Bytes = std::vector<unsigned char>;

// The Gould word of `v`: normalised base-16 fraction, excess-64 exponent,
// negative numbers as the two's complement of the positive word.
uint32_t gould(double v)
{
    if (v == 0) return 0;
    double a = std::fabs(v);
    int e = 64;
    while (a >= 1) a /= 16, ++e;
    while (a < 1.0 / 16) a *= 16, --e;
    uint32_t f = static_cast<uint32_t>(std::lround(a * 16777216.0));
    if (f == 1u << 24) f >>= 4, ++e;
    const uint32_t w = static_cast<uint32_t>(e) << 24 | f;
    return v < 0 ? 0u - w : w;
}

void put(Bytes &b, size_t at, uint32_t w)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(w >> (24 - 8 * i));
}

// Values of one attitude series.
struct Series {
    double expn[3] = {0, 0, 0};
    int nsinus = 0;
    double sinus[30] = {};
    int nmsin = 0;
};

void put_series(Bytes &b, size_t at, const Series &s)
{
    for (int i = 0; i < 3; ++i) put(b, at + 4 * i, gould(s.expn[i]));
    put(b, at + 12, static_cast<uint32_t>(s.nsinus));
    for (int i = 0; i < 30; ++i) put(b, at + 16 + 4 * i, gould(s.sinus[i]));
    put(b, at + 136, static_cast<uint32_t>(s.nmsin));
}

// The values a test record carries; the block twin below holds the same.
struct Record {
    double reflon = -75.0 * kRad;
    double ldr0 = 0.002, ldr3 = 0.0003, dgl0 = 0.0015;
    double imcrol = 0.0001;
    double solinc = 0.0043644;
    Series roll, pitch;
    Record()
    {
        roll.expn[2] = 0.0003;
        pitch.nsinus = 1;
        pitch.sinus[0] = 0.0001;
        pitch.sinus[1] = 0.5;
    }
};

Bytes record_bytes(const Record &r)
{
    Bytes b(1712, 0);
    uint32_t t[2];
    gvarfix::bcd(1998, 260, 7, 45, 14, 372, t);  // image time
    put(b, 120, t[0]);
    put(b, 124, t[1]);
    b[368] = 'G', b[369] = 'V', b[370] = 'A', b[371] = 'R';
    put(b, 384, gould(r.reflon));
    gvarfix::bcd(1998, 260, 0, 0, 0, 0, t);  // epoch
    put(b, 412, t[0]);
    put(b, 416, t[1]);
    put(b, 424, gould(r.imcrol));
    put(b, 436, gould(r.ldr0));
    put(b, 436 + 12, gould(r.ldr3));
    put(b, 532, gould(r.dgl0));
    put(b, 604, gould(r.solinc));
    put_series(b, 612, r.roll);
    put_series(b, 612 + 220, r.pitch);
    return b;
}

// The same set as an AREA block with the series applied and the nadir
// position GVAR_read gives the imager.
MC_nav_gvar block_twin(const Record &r)
{
    MC_nav_gvar b = gvarfix::block(-75.0);
    b.imcact = 0;
    b.reflon = gvarfix::angle(r.reflon);
    b.imcrol = gvarfix::angle(r.imcrol);
    b.ldr[0] = gvarfix::angle(r.ldr0);
    b.ldr[3] = gvarfix::angle(r.ldr3);
    b.dgl[0] = gvarfix::angle(r.dgl0);
    b.solinc = gvarfix::angle(r.solinc);
    b.raawds[2] = gvarfix::angle(r.roll.expn[2]);
    b.paawds[3] = 1;
    b.paawds[4] = gvarfix::angle(r.pitch.sinus[0]);
    b.paawds[5] = gvarfix::angle(r.pitch.sinus[1]);
    return b;
}

// A file holding `b` from its start.
struct File {
    FILE *f = nullptr;
    explicit File(const Bytes &b)
    {
        f = std::tmpfile();
        if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
        std::rewind(f);
    }
    ~File() { std::fclose(f); }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
};

class GvarRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        captured().clear();
        MESS_set_writer(capture);
        unsetenv("GVARCON");
        AREA_reset();
    }
    void TearDown() override
    {
        unsetenv("GVARCON");
        MESS_reset();
        AREA_reset();
    }
    static int read(const Bytes &b)
    {
        File f(b);
        return GVAR_read(f.f);
    }
    static float sub_lon()
    {
        float lat = 0, lon = 0, l = 0, e = 0;
        AREA_tran(3, &lat, &lon, &l, &e);
        return lon;
    }
};

TEST_F(GvarRecord, GouldWords)
{
    struct Case {
        uint32_t word;
        float value;
    };
    const Case cases[] = {
        {0x41100000u, 1.0f},
        {0xBEF00000u, -1.0f},             // two's complement of 1.0
        {0xC1100000u, -0.003662109375f},  // a sign bit set on 1.0 is not -1.0
        {0x42640000u, 100.0f},
        {0x40800000u, 0.5f},
        {0x3F800000u, 0.03125f},
        {0x00000000u, 0.0f},
        {0x80000000u, 0.0f},              // the most negative int: magnitude 0
    };
    for (const Case &c : cases) EXPECT_EQ(gould_float(static_cast<int>(c.word)), c.value) << std::hex << c.word;
    // Words made here for the record fixtures read back.
    for (double v : {-1.3089969, 0.0043644, 42164.365, -2.5e-7, 1e-30})
        EXPECT_NEAR(gould_float(static_cast<int>(gould(v))), v, std::fabs(v) * 1e-6) << v;
}

TEST_F(GvarRecord, WordsAndSeriesFromAFile)
{
    swap_setup(1);
    Bytes b(8);
    put(b, 0, 0x41100000u);
    put(b, 4, 0xBEF00000u);
    File f(b);
    float v = 7;
    EXPECT_EQ(fread_gould_float(&v, f.f), 0);
    EXPECT_EQ(v, 1.0f);
    EXPECT_EQ(fread_gould_float(&v, f.f), 0);
    EXPECT_EQ(v, -1.0f);
    EXPECT_EQ(fread_gould_float(&v, f.f), -1);
    EXPECT_EQ(v, -1.0f);

    Series s;
    s.expn[0] = 0.002, s.expn[1] = 60, s.expn[2] = -0.001;
    s.nsinus = 40;  // more than the 15 the series holds
    s.sinus[29] = 0.25;
    s.nmsin = -2;
    Bytes sb(220, 0);
    put_series(sb, 0, s);
    put(sb, 140, 3);              // first monomial: order 3
    put(sb, 144, 2);              // monomial order 2
    put(sb, 148, gould(0.001));   // magnitude
    put(sb, 216, gould(0.75));    // zero angle of the fourth
    File sf(sb);
    ang_wds w{};
    EXPECT_EQ(GVAR_gatt_read(&w, sf.f), 0);
    EXPECT_NEAR(w.expn[0], 0.002, 1e-9);
    EXPECT_NEAR(w.expn[1], 60.0, 1e-5);
    EXPECT_NEAR(w.expn[2], -0.001, 1e-9);
    EXPECT_EQ(w.nsinus, 15);
    EXPECT_EQ(w.sinus[29], 0.25f);
    EXPECT_EQ(w.nmsin, 0);
    EXPECT_EQ(w.msin[0].ord, 3);
    EXPECT_EQ(w.msin[0].mord, 2);
    EXPECT_NEAR(w.msin[0].sinus[0], 0.001, 1e-9);
    EXPECT_EQ(w.msin[3].sinus[2], 0.75f);

    // A series the file ends inside leaves the words as they were.
    File shortf(Bytes(sb.begin(), sb.begin() + 100));
    EXPECT_EQ(GVAR_gatt_read(&w, shortf.f), -1);
    EXPECT_EQ(w.nsinus, 15);
    EXPECT_EQ(w.sinus[29], 0.25f);
}

TEST_F(GvarRecord, RecordNavigatesLikeTheSameBlock)
{
    const Record r;
    ASSERT_EQ(read(record_bytes(r)), 1);
    // The imager's bounds for the nadir 4 x 6136 + 3487 and 2 x 6136 + 3068.
    EXPECT_NEAR(elev_line(0, 4.5), 0.224248, 1e-7);
    EXPECT_NEAR(-scan_angle(0, 1), 0.24544, 1e-7);
    EXPECT_DOUBLE_EQ(elev_delta(), 2.8e-5f);

    struct Point {
        float lat, lon, line, elem;
    };
    std::vector<Point> from_record;
    for (float line : {5000.0f, 8000.0f, 11000.0f})
        for (float elem : {10000.0f, 15000.0f, 20000.0f}) {
            Point p{0, 0, line, elem};
            AREA_tran(1, &p.lat, &p.lon, &p.line, &p.elem);
            ASSERT_NE(p.lat, MISSING_F);
            from_record.push_back(p);
        }
    float rlat = 0, rlon = 0, l = 0, e = 0;
    AREA_tran(3, &rlat, &rlon, &l, &e);

    gvarfix::Area twin(block_twin(r));
    ASSERT_EQ(AREA_init(&twin.area), 0);
    float blat = 0, blon = 0;
    AREA_tran(3, &blat, &blon, &l, &e);
    EXPECT_NEAR(rlat, blat, 1e-5);
    EXPECT_NEAR(rlon, blon, 1e-5);
    EXPECT_GT(std::fabs(rlon + 75.0f), 0.1f) << "the series moved the satellite";
    for (Point p : from_record) {
        float lat = 0, lon = 0;
        AREA_tran(1, &lat, &lon, &p.line, &p.elem);
        EXPECT_NEAR(lat, p.lat, 1e-4) << p.line << " " << p.elem;
        EXPECT_NEAR(lon, p.lon, 1e-4) << p.line << " " << p.elem;
    }
}

TEST_F(GvarRecord, NadirFromTheEnvironment)
{
    struct Case {
        const char *text;
        double elev, scan;
        bool complaint;
    };
    const Case cases[] = {
        {"3400,3000", 8e-6 * (4 * 6136 + 3400), 1.6e-5 * (2 * 6136 + 3000), false},
        {"3487,3068", 0.224248, 0.24544, false},
        {"abc", 0.224248, 0.24544, true},            // not two numbers: the record's default
        {"3400", 0.224248, 0.24544, true},
        {"3400;3000", 0.224248, 0.24544, true},
        {"99999999999,1", 0.224248, 0.24544, true},
    };
    const Bytes rec = record_bytes(Record{});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        captured().clear();
        setenv("GVARCON", c.text, 1);
        ASSERT_EQ(read(rec), 1);
        EXPECT_NEAR(elev_line(0, 4.5), c.elev, 1e-7);
        EXPECT_NEAR(-scan_angle(0, 1), c.scan, 1e-7);
        EXPECT_EQ(printed(192, std::string("GVAR_read: Invalid GVARCON value: ") + c.text + "\n"), c.complaint)
            << areafix::all_text();
    }
    EXPECT_NEAR(0.223552, 8e-6 * (4 * 6136 + 3400), 1e-9);
    EXPECT_NEAR(0.244352, 1.6e-5 * (2 * 6136 + 3000), 1e-9);
}

TEST_F(GvarRecord, RecordsThatEndEarlyChangeNothing)
{
    Record first;
    ASSERT_EQ(read(record_bytes(first)), 1);
    const float lon = sub_lon();
    const double elev = elev_line(0, 4.5);

    Record second;
    second.reflon = -135.0 * kRad;
    const Bytes whole = record_bytes(second);
    setenv("GVARCON", "3400,3000", 1);
    // At the end of the file, inside the image time, and after the image
    // time but short of the attitude series.
    for (size_t cut : {size_t(0), size_t(124), size_t(500), size_t(1711)}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(read(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut))), 0);
        EXPECT_EQ(sub_lon(), lon);
        EXPECT_EQ(elev_line(0, 4.5), elev);
    }
    // A file positioned at the end of its one record.
    File f(whole);
    EXPECT_EQ(GVAR_read(f.f), 1);
    const float moved = sub_lon();
    EXPECT_NEAR(moved, -135.0 + (lon + 75.0), 1e-3);
    EXPECT_EQ(GVAR_read(f.f), 0);
    EXPECT_EQ(sub_lon(), moved);
    EXPECT_EQ(GVAR_read(nullptr), 0);
}

TEST_F(GvarRecord, SeriesCountsInARecordAreClamped)
{
    Record r;
    r.roll.nsinus = 40;
    r.roll.nmsin = 100;
    r.pitch.nsinus = -5;
    for (double &v : r.roll.sinus) v = 1e-6;
    ASSERT_EQ(read(record_bytes(r)), 1);
    float lat = 0, lon = 0, line = 8000, elem = 15000;
    AREA_tran(1, &lat, &lon, &line, &elem);
    EXPECT_TRUE(std::isfinite(lat) && lat != MISSING_F);
}

}  // namespace
