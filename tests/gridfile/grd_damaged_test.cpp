// Damaged grid files made from good ones (cut short, numbers replaced,
// bytes flipped) read the way the grid calculator reads them: a read must
// fail with -1 and no values, or give a whole array; never crash, hang or
// hand back values it did not read.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../support/mutate.h"
#include "grib_fixture.h"
#include "grid_fixture.h"
#include "zevgrd.h"

// Every allocation is filled with 0xBE, so values a reader never stored show
// up as that pattern (the good files hold no such value).
extern "C" const char *__asan_default_options() { return "malloc_fill_byte=190"; }
extern "C" const char *__ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

using namespace gridfix;

namespace {

constexpr uint32_t kUnset = 0xBEBEBEBEu;

const std::string kData = ZEV_SHARED_DATA "/";

// The report a failed read must leave: no values, no field loaded.
void expect_empty(const GRD_report &r, const std::string &name)
{
    EXPECT_EQ(r.grid, nullptr) << name;
    EXPECT_EQ(r.source, 0) << name;
}

class DamagedGrid : public GribTest {
protected:
    int count_ = 0;
    // Mutants read and the time they took, for the trace of each reader.
    size_t mutants_ = 0;
    void run(const std::string &what, const mutate::Bytes &valid, const std::vector<mutate::Mutant> &mutants)
    {
        const auto start = std::chrono::steady_clock::now();
        read_all(what + " (valid)", valid);
        for (const mutate::Mutant &m : mutants) {
            const auto t0 = std::chrono::steady_clock::now();
            read_all(what + " " + m.name, m.bytes);
            const double one = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (std::getenv("ZEV_SLOW_MUTANTS") && one > 0.2) std::printf("slow %s: %.2f s\n", m.name.c_str(), one);
        }
        mutants_ += mutants.size();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("[ mutants  ] %s: %zu in %.2f s\n", what.c_str(), mutants.size(), s);
    }
    // Reads every record as the calculator does (header, then values of the
    // same record) and checks each result.
    void read_all(const std::string &name, const mutate::Bytes &bytes)
    {
        // A new file each time: truncating one is slow on some file systems.
        const std::string p = write("damaged" + std::to_string(++count_), std::string(bytes.begin(), bytes.end()));
        int type = 0;
        const int fd = GRD_open(p.c_str(), 0, &type);
        if (fd < 0) return;
        GRD_info info{};
        if (GRD_getinfo(fd, &info) == 0) {
            Grid g;
            int records = 0;
            for (int n = 0; records < 20; ++n, ++records) {
                int k = n;
                if (GRD_read(fd, &g.r, 1, &k) != 0) {
                    expect_empty(g.r, name);
                    break;
                }
                if (GRD_read(fd, &g.r, 0, &k) != 0) {
                    expect_empty(g.r, name);
                    break;
                }
                ASSERT_NE(g.r.grid, nullptr) << name;
                const int64_t count = static_cast<int64_t>(g.r.domain.nx) * g.r.domain.ny;
                ASSERT_GE(count, 1) << name;
                for (int64_t i = 0; i < count; ++i) {
                    uint32_t u;
                    std::memcpy(&u, &g.r.grid[i], 4);
                    ASSERT_NE(u, kUnset) << name << ": value " << i << " not read";
                    // Text files may hold any number; what a decoder
                    // makes of bits is finite or missing.
                    if (decoded_) {
                        ASSERT_TRUE(std::isfinite(g.r.grid[i])) << name << ": value " << i;
                    }
                }
            }
            EXPECT_LT(records, 20) << name << ": more records than the file holds";
        }
        GRD_close(fd);
    }
    bool decoded_ = false;   // values decoded from bits (GRIB), not read as text
};

// Big-endian integer of `width` octets at `at`.
uint64_t be(const mutate::Bytes &b, size_t at, int width)
{
    uint64_t v = 0;
    for (int i = 0; i < width && at + static_cast<size_t>(i) < b.size(); ++i) v = v << 8 | b[at + static_cast<size_t>(i)];
    return v;
}

// The section boundaries and length fields of the GRIB edition 1 and 2
// products of `b`, walked by their own lengths; with `sizes` also the grid
// sizes and the count of data points.
void grib_structure(const mutate::Bytes &b, std::vector<size_t> *bounds, std::vector<mutate::Field> *fields,
                    bool sizes)
{
    for (size_t at = 0; at + 16 <= b.size();) {
        if (std::memcmp(&b[at], "GRIB", 4) != 0) {
            ++at;
            continue;
        }
        const int edition = b[at + 7];
        bounds->push_back(at);
        if (edition == 1) {
            const size_t total = be(b, at + 4, 3);
            fields->push_back({at + 4, 3, true});
            size_t s = at + 8;
            const int flag = b[at + 15];
            std::vector<bool> present = {true, (flag & 0x80) != 0, (flag & 0x40) != 0, true};
            for (bool p : present) {
                if (!p || s + 3 > b.size()) continue;
                bounds->push_back(s);
                fields->push_back({s, 3, true});
                const size_t len = be(b, s, 3);
                if (len < 3) break;
                s += len;
            }
            // Grid size (Ni, Nj) and bits per value.
            const size_t gds = at + 8 + be(b, at + 8, 3);
            if ((flag & 0x80) && sizes) {
                fields->push_back({gds + 6, 2, true});
                fields->push_back({gds + 8, 2, true});
            }
            if (total < 8) break;
            bounds->push_back(at + total - 4);
            at += total;
        } else {
            const size_t total = be(b, at + 8, 8);
            fields->push_back({at + 8, 8, true});
            size_t s = at + 16;
            while (s + 5 <= b.size() && std::memcmp(&b[s], "7777", 4) != 0) {
                bounds->push_back(s);
                fields->push_back({s, 4, true});
                const size_t len = be(b, s, 4);
                const int number = b[s + 4];
                // Grid size of template 3.0 and count of data points.
                if (number == 3 && sizes) {
                    fields->push_back({s + 30, 4, true});
                    fields->push_back({s + 34, 4, true});
                }
                if (number == 5 && sizes) fields->push_back({s + 5, 4, true});
                if (len < 5) break;
                s += len;
            }
            if (total < 16) break;
            bounds->push_back(at + total - 4);
            at += total;
        }
    }
}

mutate::Bytes file_bytes(const std::string &path)
{
    const std::string s = slurp(path);
    return mutate::Bytes(s.begin(), s.end());
}

}  // namespace

// A record a reader refuses, after a good one in the same report, leaves
// the report empty: -1, no values, no field loaded.  Good record: record 0
// of the edition 2 file of 16 x 31 points; refused: packings and grids not
// read (PNG, second-order of both editions, space view) and files cut
// inside their data.
TEST_F(DamagedGrid, RefusedRecordLeavesTheReportEmpty)
{
    const std::string good = kData + "grib2/regular_latlon_surface.grib2";
    NEED(good);
    struct Case {
        const char *file;
        int record;
    } cases[] = {
        {"grib2/MRMS_LowLevelCompositeReflectivity_00.50_20141207-072038.grib2", 0},
        {"grib2/HLYA10_KWBC_wmo_heading.grib2", 0},
        {"grib2/ecmwf_second_order_temperature_regular.grib2", 0},
        {"grib2/Eumetsat.VerticalPerspective.grib2", 0},
        {"grib1/complex_packing.grib1", 0},
        {"damaged/cut.grib1", 0},
        {"damaged/cut.grib2", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string p = kData + c.file;
        NEED(p);
        Grid g;
        int type = 0;
        int fd = GRD_open(good.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        GRD_info info{};
        ASSERT_EQ(GRD_getinfo(fd, &info), 0);
        int n = 0;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &n), 0);
        ASSERT_EQ(g.r.domain.nx * g.r.domain.ny, 496);
        GRD_close(fd);

        messages().clear();
        type = GRD_GRIB;
        fd = GRD_open(p.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(GRD_getinfo(fd, &info), 0);
        n = c.record;
        EXPECT_NE(GRD_read(fd, &g.r, 0, &n), 0);
        expect_empty(g.r, c.file);
        EXPECT_FALSE(all_messages().empty());
        GRD_close(fd);
    }
}

// The same for the package's own files and GRID code: a value that is no
// number, a record cut inside its values, a GRID code field cut short.
TEST_F(DamagedGrid, RefusedPackageAndCodeRecordsLeaveTheReportEmpty)
{
    Grid a, b;
    make_grid(a, 4, 3, [](int i) { return static_cast<float>(i); });
    make_grid(b, 3, 2, [](int i) { return static_cast<float>(i) + 0.5f; });
    const std::string text = slurp(save("t.grd", GRD_TEXT, {&a.r, &b.r}));
    const std::string binary = slurp(save("b.grd", GRD_BINARY, {&a.r, &b.r}));
    std::string bad_value = text;
    bad_value.replace(bad_value.rfind("5.00000000e-01"), 14, "x.00000000e-01");
    const std::string code_row = "55555 00010 00011 00012 00013 00014 00015 00016 00017 00018 00019 00020 "
                                 "00021 00022 00023 00024 00025 00026 00027 00028 00000\n";
    std::string code_field = "07003 11111 22222 111 250 62403 70112 80006 44444 25 00000\n";
    for (int r = 0; r < 15; ++r) code_field += code_row;
    const std::string code = "GRID 00000 00000\n" + code_field + code_field.substr(0, code_field.size() / 2);
    struct Case {
        const char *name;
        std::string bytes;
        int record;
    } cases[] = {
        {"text value", bad_value, 1},
        {"text cut", text.substr(0, text.size() - 20), 1},
        {"binary cut", binary.substr(0, binary.size() - 9), 1},
        {"GRID code cut", code, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = write(std::string("f") + std::to_string(++count_), c.bytes);
        int type = 0;
        const int fd = GRD_open(p.c_str(), 0, &type);
        ASSERT_GE(fd, 0);
        GRD_info info{};
        ASSERT_EQ(GRD_getinfo(fd, &info), 0);
        Grid g;
        for (int n = 0; n < c.record; ++n) {
            int k = n;
            ASSERT_EQ(GRD_read(fd, &g.r, 0, &k), 0) << all_messages();
            ASSERT_NE(g.r.grid, nullptr);
        }
        int k = c.record;
        EXPECT_NE(GRD_read(fd, &g.r, 0, &k), 0);
        expect_empty(g.r, c.name);
        GRD_close(fd);
    }
}

// Mutated GRIB files of both editions read record by record: bit flips,
// byte runs, cuts at every section boundary and length fields set to 0,
// -1, their largest value and past the file.  Small real files: the one
// edition 1 field and the edition 2 field take every kind; a file of five
// edition 2 messages and the JMA message of seven fields (sections 4 to 7
// repeated, 86016 points each) take byte runs and the structured damage
// (their grid sizes left alone: a grid thousands of times larger is read
// as such, which is right but slow).
TEST_F(DamagedGrid, MutatedGribFiles)
{
    decoded_ = true;
    struct Case {
        const char *file;
        size_t header;   // leading octets flipped and overwritten one by one; 0: none
        unsigned seed;
        size_t stride;   // every stride-th mutant is read (the large file's reads are slow)
    } cases[] = {
        {"grib1/regular_latlon_surface.grib1", 80, 61, 1},
        {"grib2/regular_latlon_surface.grib2", 64, 62, 1},
        {"grib2/ngm.grib2", 0, 63, 1},
        {"grib2/Z__C_RJTD_20160822020000_NOWC_GPV_Ggis10km_Pphw10_FH0000-0100_grib2.bin", 0, 64, 3},
    };
    for (const Case &c : cases) {
        const std::string p = kData + c.file;
        NEED(p);
        const mutate::Bytes valid = file_bytes(p);
        std::vector<size_t> bounds;
        std::vector<mutate::Field> fields;
        grib_structure(valid, &bounds, &fields, c.header > 0);
        ASSERT_GE(bounds.size(), 4u) << c.file;
        std::vector<mutate::Mutant> all;
        if (c.header) all = mutate::binary(valid, c.header, c.seed, 120);
        for (auto &m : mutate::runs(valid, c.seed, c.header ? 60 : 40)) all.push_back(std::move(m));
        for (auto &m : mutate::structured(valid, bounds, fields)) all.push_back(std::move(m));
        std::vector<mutate::Mutant> some;
        for (size_t i = 0; i < all.size(); i += c.stride) some.push_back(std::move(all[i]));
        run(c.file, valid, some);
    }
}

// JPEG 2000 fields read in order are decoded ahead on worker threads,
// which walk the sections after the field being read: the first four
// messages of the wave file, with byte runs and the structured damage
// (section lengths of 0, -1, their largest value and past the file, and
// cuts at every boundary), read as the calculator reads.
TEST_F(DamagedGrid, MutatedJpegFieldsDecodedAhead)
{
    decoded_ = true;
    const std::string p = kData + "grib2/gdaswave.t00z.wcoast.0p16.f000.grib2";
    NEED(p);
    const mutate::Bytes whole = file_bytes(p);
    std::vector<size_t> starts;
    std::vector<mutate::Field> ignored;
    grib_structure(whole, &starts, &ignored, false);
    // Where the fifth message begins.
    std::vector<size_t> messages;
    for (size_t at : starts)
        if (std::memcmp(&whole[at], "GRIB", 4) == 0) messages.push_back(at);
    ASSERT_GE(messages.size(), 5u);
    const size_t end = messages[4];
    const mutate::Bytes valid(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<size_t> bounds;
    std::vector<mutate::Field> fields;
    grib_structure(valid, &bounds, &fields, false);
    std::vector<mutate::Mutant> all = mutate::runs(valid, 65, 40);
    for (auto &m : mutate::structured(valid, bounds, fields)) all.push_back(std::move(m));
    run("first four wave messages", valid, all);
}

// Edition 2 messages whose fields lack sections of their own, read in
// order and backwards: a field decodes only with its own product, data
// representation and bitmap sections and its message's grid, so the
// damaged field is refused with a message in either order and the fields
// around it keep the values of the intact file.  The intact file holds
// messages 11 to 13 of the wave file; record sums over the points with a
// value, from
//   grib_get_data -m -9999 -w count=N wave_three_messages.grib2 |
//     awk 'NR>1 && $3!=-9999 {s+=$3; n++} END {print s, n}'
// N = 1: 3176.63 (10347 points), 2: 29450.77 (5118), 3: 128651.84 (11041).
TEST_F(DamagedGrid, FieldsWithoutSectionsOfTheirOwn)
{
    constexpr double kSums[] = {3176.63, 29450.77, 128651.84};
    constexpr int kCounts[] = {10347, 5118, 11041};
    constexpr int kRefused = -1;
    struct Case {
        const char *file;
        std::vector<int> records;   // intact record of each record, or kRefused
        const char *message;        // printed for the refused record
        long patch = -1;            // an octet set to 254, or -1
    } cases[] = {
        {"damaged/wave_three_messages.grib2", {0, 1, 2}, ""},
        // The second message without its data representation section.
        {"damaged/wave_no_section5.grib2", {0, kRefused, 2}, "GRD_read: GRIB field without its own section 5\n"},
        // The first message with two more data sections after its field,
        // the second running past the message's end.
        {"damaged/wave_section7_past_end.grib2", {0, kRefused, 1, 2}, "GRD_read: GRIB field without its own section 4\n"},
        // The second message's bitmap indicator (octet 6 of its section 6
        // at 11050) set to 254: the bitmap of an earlier message.
        {"damaged/wave_three_messages.grib2", {0, kRefused, 2},
         "GRD_read: GRIB field reuses a bitmap its message does not hold\n", 11055},
    };
    for (const Case &c : cases) {
        std::string p = kData + c.file;
        NEED(p);
        if (c.patch >= 0) {
            std::string bytes = slurp(p);
            ASSERT_EQ(static_cast<unsigned char>(bytes.at(static_cast<size_t>(c.patch))), 0);
            bytes[static_cast<size_t>(c.patch)] = static_cast<char>(254);
            p = write("reused_bitmap.grib2", bytes);
        }
        const int n = static_cast<int>(c.records.size());
        for (bool backwards : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (backwards ? " backwards" : " in order"));
            GRIB_reset();
            int type = GRD_GRIB;
            const int fd = GRD_open(p.c_str(), 0, &type);
            ASSERT_GE(fd, 0);
            GRD_info info{};
            ASSERT_EQ(GRD_getinfo(fd, &info), 0);
            for (int i = 0; i < n; ++i) {
                const int record = backwards ? n - 1 - i : i;
                const int intact = c.records[static_cast<size_t>(record)];
                SCOPED_TRACE(record);
                messages().clear();
                Grid g;
                int k = record;
                const int res = GRD_read(fd, &g.r, 0, &k);
                if (intact == kRefused) {
                    EXPECT_EQ(res, -1);
                    expect_empty(g.r, c.file);
                    EXPECT_NE(all_messages().find(c.message), std::string::npos) << all_messages();
                    continue;
                }
                ASSERT_EQ(res, 0) << all_messages();
                double sum = 0;
                int count = 0;
                for (int j = 0; j < g.r.domain.nx * g.r.domain.ny; ++j) {
                    if (g.r.grid[j] == -9999.0f) continue;
                    sum += g.r.grid[j];
                    ++count;
                }
                EXPECT_EQ(count, kCounts[intact]);
                EXPECT_NEAR(sum, kSums[intact], 0.05);
            }
            GRD_close(fd);
        }
    }
}

TEST_F(DamagedGrid, TextAndBinaryFiles)
{
    for (int type : {1, 2, 3}) {
        Grid a, b;
        make_grid(a, 4, 3, [](int i) { return 0.5f * static_cast<float>(i) - 2.0f; }, 4);
        a.r.domain.plat = 25;
        a.r.domain.plon = -95;
        make_grid(b, 3, 2, [](int i) { return static_cast<float>(i); }, 1);
        std::strcpy(b.r.units, "m/s");
        const std::string good = slurp(save("good", type, {&a.r, &b.r}));
        const mutate::Bytes valid(good.begin(), good.end());
        auto mutants = type == 3 ? mutate::binary(valid, good.find("LC:") + 60, 41u + type)
                                 : mutate::text(good, 41u + type);
        if (type == 3) {
            // Byte runs, and cuts at each line and record boundary and
            // around the big-endian values (the records hold no binary
            // count fields).
            for (auto &m : mutate::runs(valid, 41u + type)) mutants.push_back(std::move(m));
            std::vector<size_t> bounds;
            for (size_t i = 0; i < good.size(); ++i)
                if (good[i] == '\n') bounds.push_back(i + 1);
            for (auto &m : mutate::structured(valid, bounds, {})) mutants.push_back(std::move(m));
        }
        run("type " + std::to_string(type), valid, mutants);
    }
}

TEST_F(DamagedGrid, ExternalAndOldLayoutFiles)
{
    const std::vector<float> v = {1, 2, 3, 4, 5, 6};
    write("vals.bin", std::string(reinterpret_cast<const char *>(v.data()), 24));
    const std::string ext = "VEDOZAV\nd\n4-ext\n1 4 1 0 0 0 0 0\nLL 10 20 1 1 3 2\nB " + path("vals.bin") +
                            " 0 1 1\nd2\n2-next\n1 2 1 0 0 0 0 0\nLL 10 20 1 1 1 1\n5\n";
    for (const mutate::Mutant &m : mutate::text(ext, 47u)) read_all("external " + m.name, m.bytes);

    const std::string old = "VEDOZAV4\n00Z 1 JAN 24\nold text\nll,40,-100,3,2,0.5,0.5\n1.5 -2 3\n4 5 6.25\n"
                            "00Z 2 JAN 24\nsecond\nll,40,-100,3,2,0.5,0.5\n1 2 3 4 5 6\n";
    for (const mutate::Mutant &m : mutate::text(old, 53u)) read_all("old layout " + m.name, m.bytes);
}
