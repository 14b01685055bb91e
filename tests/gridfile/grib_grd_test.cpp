// GRIB files read record by record through GRD_getinfo and GRD_read: the
// header walks of real files, positioning by record number, index files
// and files that end or lie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gridfile/grd_format.h"
#include "gridfile/grib_intern.h"
#include "grid_fixture.h"

using namespace gridfix;

namespace {

const std::string kShared = ZEV_SHARED_DATA;
const std::string kEra5 = kShared + "/grib1/era5-levels-members.grib";
const std::string kJma = kShared + "/grib2/Z__C_RJTD_20160822020000_NOWC_GPV_Ggis10km_Pphw10_FH0000-0100_grib2.bin";
const std::string kHlya = kShared + "/grib2/HLYA10_KWBC_wmo_heading.grib2";

class GribGrdTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        GRIB_reset();
    }
    int open(const std::string &p)
    {
        int t = GRD_GRIB;
        const int fd = GRD_open(p.c_str(), 0, &t);
        EXPECT_GE(fd, 0);
        return fd;
    }
    // Header-only reads of records 0, 1, ... until one fails; the offsets.
    std::vector<long> walk(int fd, int rep_type = 1)
    {
        GRD_info info{};
        EXPECT_EQ(GRD_getinfo(fd, &info), 0);
        std::vector<long> at;
        Grid g;
        for (int n = 0; n < 100000; ++n) {
            int num = n;
            if (GRD_read(fd, &g.r, rep_type, &num) != 0) break;
            at.push_back(GRD_get_pos(fd));
        }
        return at;
    }
};

#define NEED(p) \
    if (!fs::exists(p)) GTEST_SKIP() << "shared data missing: " << (p)

// Header walks give one record per field: 160 products (grib_count
// era5-levels-members.grib), 7 fields of the nowcast's one message
// (grib_count on the .bin file), 1 product behind a WMO heading.
TEST_F(GribGrdTest, HeaderWalksCountFields)
{
    NEED(kEra5);
    struct Case { std::string file; size_t records; } cases[] = {{kEra5, 160}, {kJma, 7}, {kHlya, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const int fd = open(c.file);
        const std::vector<long> at = walk(fd);
        EXPECT_EQ(at.size(), c.records);
        for (size_t i = 1; i < at.size(); ++i) EXPECT_GT(at[i], at[i - 1]);
        GRD_close(fd);
    }
}

// Record 5 read first lands where a walk's sixth record is; asking for 2
// then starts again, also from inside a multi-field message.
TEST_F(GribGrdTest, RecordNumbersPositionTheWalk)
{
    NEED(kEra5);
    for (const std::string &file : {kEra5, kJma}) {
        SCOPED_TRACE(file);
        int fd = open(file);
        const std::vector<long> at = walk(fd);
        ASSERT_GE(at.size(), 6u);
        GRD_close(fd);

        fd = open(file);
        GRD_info info{};
        ASSERT_EQ(GRD_getinfo(fd, &info), 0);
        Grid g;
        int num = 5;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
        EXPECT_EQ(num, 5);
        EXPECT_EQ(GRD_get_pos(fd), at[5]);
        num = 2;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
        EXPECT_EQ(num, 2);
        EXPECT_EQ(GRD_get_pos(fd), at[2]);
        // The same number again reads the same field; the next the next.
        for (int n : {2, 3, 3, 4}) {
            num = n;
            ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
            EXPECT_EQ(GRD_get_pos(fd), at[n]);
        }
        GRD_close(fd);
    }
}

// An index built from a walk's offsets: both description forms give the
// header without reading the GRIB data; values reads go to the offsets.
TEST_F(GribGrdTest, IndexFileGivesHeadersAndOffsets)
{
    NEED(kEra5);
    int fd = open(kEra5);
    const std::vector<long> at = walk(fd);
    GRD_close(fd);
    ASSERT_GE(at.size(), 3u);
    std::string idx = std::to_string(at[0]) + " x / GRIB1 S7 M81 G211 T6 L100 H500 V7\n" +
                      std::to_string(at[1]) + " abc/ 7:81 211 6 100 500 7\n" +
                      std::to_string(at[2]) + " " + std::string(300, 'y') + "\n" +
                      "-5 bad\n";
    const std::string ip = write("era5.idx", idx);
    fd = open(kEra5);
    ASSERT_EQ(GRD_hdr_open(fd, ip.c_str()), 0);
    GRD_info info{};
    ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    Grid g;
    for (int n : {0, 1}) {
        SCOPED_TRACE(n);
        // The data stream does not move on a header read from the index.
        std::rewind(GRD_get_gfile(fd)->file);
        int num = n;
        ASSERT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
        EXPECT_EQ(std::ftell(GRD_get_gfile(fd)->file), 0);
        EXPECT_EQ(GRD_get_pos(fd), at[n]);
        EXPECT_EQ(g.r.source, 7);
        EXPECT_EQ(g.r.model, 81);
        EXPECT_EQ(g.r.type, 211);
        EXPECT_EQ(g.r.time, 6);
        EXPECT_EQ(g.r.ltype, 100);
        EXPECT_EQ(g.r.level, 500);
        EXPECT_EQ(g.r.version, 1);
    }
    // A description too long for the line keeps the next line in step.
    int num = 2;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_EQ(GRD_get_pos(fd), at[2]);
    // An offset outside the file is a failure, not a read of the stream.
    num = 3;
    EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), -1);
    num = 4;
    EXPECT_EQ(GRD_read(fd, &g.r, 1, &num), -1);
    GRD_close(fd);
}

// An edition 1 product of `size` bytes: a 28-byte product definition, the
// grid description of one point and a data section of 0-bit values.
std::string ed1_product(size_t size, long claimed = -1)
{
    const long len = claimed >= 0 ? claimed : static_cast<long>(size);
    std::string p = "GRIB";
    p += static_cast<char>(len >> 16 & 0xFF);
    p += static_cast<char>(len >> 8 & 0xFF);
    p += static_cast<char>(len & 0xFF);
    p += '\x01';
    std::string pds(28, '\0');
    pds[2] = 28;
    pds[4] = 7;
    pds[7] = static_cast<char>(0x80);
    pds[12] = 24;
    pds[13] = 3;
    pds[14] = 1;
    std::string gds(32, '\0');
    gds[2] = 32;
    gds[7] = 1;   // 1 x 1
    gds[9] = 1;
    std::string bds(12, '\0');
    bds[2] = 12;
    p += pds + gds + bds;
    if (size > p.size() + 4) p += std::string(size - p.size() - 4, '\0');
    p += "7777";
    return p;
}

// Files that end inside a product or lie about a product's length end the
// record loop with a failure.
TEST_F(GribGrdTest, DamagedFilesEndTheLoop)
{
    const std::string two = ed1_product(100) + ed1_product(100);
    struct Case { const char *name; std::string bytes; size_t records; } cases[] = {
        {"whole", two, 2},
        {"cut", two.substr(0, 150), 1},
        {"huge", ed1_product(100, 2000001) + ed1_product(100), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = open(write(std::string(c.name) + ".grb", c.bytes));
        EXPECT_EQ(walk(fd, 0).size(), c.records);
        GRD_close(fd);
    }
    // A first product too short for its date: no file information.
    const int fd = open(write("short.grb", ed1_product(100).substr(0, 14)));
    GRD_info info{};
    EXPECT_EQ(GRD_getinfo(fd, &info), -1);
    GRD_close(fd);
}

// An index file's lines in either line end, and blank lines at its end,
// give the same records; a line without an offset before the end stops
// the reads saying so, header-only reads and reads of values alike.
TEST_F(GribGrdTest, IndexLinesEndAndLinesWithoutAnOffset)
{
    const std::string grib = write("three.grb", ed1_product(100) + ed1_product(100) + ed1_product(100));
    auto line = [](int at, int level) {
        return std::to_string(at) + " x / GRIB1 S7 M81 G211 T6 L100 H" + std::to_string(level) + " V7\n";
    };
    const std::string lines = line(0, 500) + line(100, 700) + line(200, 850);
    const std::string no_offset = "GRD_read: Line 2 of the GRIB index of " + grib + " gives no product offset\n";
    std::string converted;
    for (char c : lines) converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    struct Case {
        const char *name;
        std::string index;
        size_t records;
        std::string message;
    } cases[] = {
        {"plain", lines, 3, ""},
        {"converted line ends", converted, 3, ""},
        {"blank lines at the end", lines + "\n \n\t\n", 3, ""},
        {"a line without an offset", line(0, 500) + "x / GRIB1 S7 M81 G211 T6 L100 H700 V7\n" + line(200, 850), 1,
         no_offset},
        {"a blank line amid the lines", line(0, 500) + "\n" + line(200, 850), 1, no_offset},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ip = write("three.idx", c.index);
        for (int rep : {1, 0}) {
            messages().clear();
            const int fd = open(grib);
            ASSERT_EQ(GRD_hdr_open(fd, ip.c_str()), 0);
            GRD_info info{};
            ASSERT_EQ(GRD_getinfo(fd, &info), 0);
            Grid g;
            size_t n = 0;
            for (; n < 5; ++n) {
                int num = static_cast<int>(n);
                if (GRD_read(fd, &g.r, rep, &num) != 0) break;
                EXPECT_EQ(GRD_get_pos(fd), static_cast<long>(100 * n));
                if (rep == 1) {
                    EXPECT_EQ(g.r.level, n == 0 ? 500 : n == 1 ? 700 : 850);
                }
            }
            EXPECT_EQ(n, c.records) << "rep_type " << rep;
            // What the decoder says of the products' own fields aside.
            std::string said;
            for (const Message &m : messages())
                if (m.text.rfind("GRD_read: ", 0) == 0) said += m.text;
            EXPECT_EQ(said, c.message) << "rep_type " << rep;
            GRD_close(fd);
        }
    }
}

// A message without a data section is reported, result 1.
TEST_F(GribGrdTest, MessageWithoutDataSection)
{
    std::string m = "GRIB";
    m += std::string("\0\0\x00\x02", 4);
    const unsigned total = 16 + 21 + 30 + 4;
    m += std::string(4, '\0');
    m += static_cast<char>(total >> 24);
    m += static_cast<char>(total >> 16 & 0xFF);
    m += static_cast<char>(total >> 8 & 0xFF);
    m += static_cast<char>(total & 0xFF);
    std::string ids(21, '\0');
    ids[3] = 21;
    ids[4] = 1;
    ids[12] = 0x07;
    ids[13] = static_cast<char>(0xE8);
    ids[14] = 3;
    ids[15] = 1;
    std::string local(30, '\0');
    local[3] = 30;
    local[4] = 2;
    m += ids + local + "7777";
    const int fd = open(write("nodata.grb2", m));
    GRD_info info{};
    ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    Grid g;
    int num = 0;
    EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), 1);
    EXPECT_NE(all_messages().find("No product found\n"), std::string::npos);
    GRD_close(fd);
}

// GRD_getinfo says why it refuses a file, and refuses none for what a read
// before it left: after a read past the end, or a refused read of a cut
// product, a whole first product gives the file's information as a fresh
// open does, with nothing printed; a first product cut short says so, a
// file of no product says that, each time it is asked.
TEST_F(GribGrdTest, GetinfoSaysWhyWhateverTheReadBefore)
{
    const std::string ngm = kShared + "/grib2/ngm.grib2";
    NEED(ngm);
    // A product cut at the file's end is cut for good, not still being
    // written.
    struct Settled {
        Settled() { GRIB_grd_settled(true); }
        ~Settled() { GRIB_grd_settled(false); }
    } settled;
    const std::vector<std::string> products = gridfix::grib2_products(slurp(ngm));
    ASSERT_GE(products.size(), 2u);
    const std::string whole = write("whole.grib2", products[0] + products[1]);
    const std::string second_cut = write("second_cut.grib2", products[0] + products[1].substr(0, 100));
    GRD_info fresh{};
    {
        const int fd = open(whole);
        ASSERT_EQ(GRD_getinfo(fd, &fresh), 0);
        GRD_close(fd);
    }
    for (const auto &[file, rec] : {std::pair{whole, 9}, std::pair{whole, 2}, std::pair{second_cut, 1}}) {
        SCOPED_TRACE(file + " after record " + std::to_string(rec));
        const int fd = open(file);
        GRD_info info{};
        ASSERT_EQ(GRD_getinfo(fd, &info), 0);
        Grid g;
        for (int rep : {0, 1}) {
            int num = rec;
            EXPECT_EQ(GRD_read(fd, &g.r, rep, &num), -1);
            messages().clear();
            info = GRD_info{};
            EXPECT_EQ(GRD_getinfo(fd, &info), 0) << all_messages();
            EXPECT_STREQ(info.datim, fresh.datim);
            EXPECT_EQ(info.date.year, fresh.date.year);
            EXPECT_EQ(info.date.hour, fresh.date.hour);
            EXPECT_EQ(messages().size(), 0u) << all_messages();
        }
        GRD_close(fd);
    }
    struct Case {
        std::string file, says;
    } cases[] = {
        {write("first_cut.grib2", products[0].substr(0, 30)), "GRD_getinfo: First GRIB product cut short: "},
        {write("none.grib2", "** no product here **\n" + std::string(300, 'x') + "\n"),
         "GRD_getinfo: No GRIB product found: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const int fd = open(c.file);
        for (int ask = 0; ask < 2; ++ask) {
            messages().clear();
            GRD_info info{};
            EXPECT_EQ(GRD_getinfo(fd, &info), -1);
            EXPECT_EQ(all_messages(), c.says + c.file + "\n");
            Grid g;
            int num = 0;
            EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), -1);
        }
        GRD_close(fd);
    }
}

// A read that stands prints nothing: several slots read a file whose last
// message lacks its end section (every field of it whole) or is cut inside
// its last data section, in turn in a mixed order, header only and with
// values.  Every read at status 0 gives what the whole file gives for its
// record and prints nothing; a read refused says why (the values cut off).
TEST_F(GribGrdTest, ReadsThatStandPrintNothing)
{
    const std::string ngm = kShared + "/grib2/ngm.grib2";
    NEED(ngm);
    NEED(kJma);
    RES_put("file_path", ZEV_ETC_DIR);
    struct Settled {
        Settled() { GRIB_grd_settled(true); }
        ~Settled() { GRIB_grd_settled(false); }
    } settled;
    auto seen = [](int r, const GRD_report &g, bool values) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%d %d %d %d %d %dx%d", r, g.var, g.ltype, g.level, g.time, g.domain.nx,
                      g.domain.ny);
        std::string s = buf;
        if (r == 0 && values && g.grid)
            for (int i = 0; i < g.domain.nx * g.domain.ny; i += 97) s += " " + std::to_string(g.grid[i]);
        return s;
    };
    struct Case {
        std::string whole, cut;
        bool values_cut;  // the last record's values are cut off
    };
    const std::string ngm_bytes = slurp(ngm), jma_bytes = slurp(kJma);
    const Case cases[] = {
        {ngm_bytes, ngm_bytes.substr(0, ngm_bytes.size() - 4), false},
        {jma_bytes, jma_bytes.substr(0, jma_bytes.size() - 2), false},
        {ngm_bytes, ngm_bytes.substr(0, ngm_bytes.size() - 400), true},
        {jma_bytes, jma_bytes.substr(0, jma_bytes.size() - 1000), true},
    };
    for (const Case &c : cases) {
        const std::string whole = write("whole.grib2", c.whole), cut = write("cut.grib2", c.cut);
        SCOPED_TRACE(std::to_string(c.cut.size()) + " of " + std::to_string(c.whole.size()) + " octets");
        std::vector<std::string> fresh[2];
        for (int values = 0; values < 2; ++values)
            for (int k = 0;; ++k) {
                const int fd = open(whole);
                GRD_info info{};
                EXPECT_EQ(GRD_getinfo(fd, &info), 0);
                Grid g;
                int num = k;
                const int r = GRD_read(fd, &g.r, values ? 0 : 1, &num);
                GRD_close(fd);
                if (r != 0) break;
                fresh[values].push_back(seen(r, g.r, values));
            }
        const int records = static_cast<int>(fresh[1].size());
        ASSERT_GE(records, 4);
        messages().clear();
        int fds[3];
        for (int &fd : fds) {
            fd = open(cut);
            GRD_info info{};
            ASSERT_EQ(GRD_getinfo(fd, &info), 0);
        }
        int refused = 0;
        for (int i = 0; i < 6 * records; ++i) {
            const int slot = i % 3, k = (i / 6 + 2 * slot) % records;
            const bool values = i / 3 % 2 == 1;
            Grid g;
            int num = k;
            const size_t before = messages().size();
            const int r = GRD_read(fds[slot], &g.r, values ? 0 : 1, &num);
            const std::string got = seen(r, g.r, values);
            if (values && c.values_cut && k == records - 1) {
                ++refused;
                EXPECT_EQ(r, -1) << "record " << k;
                EXPECT_GT(messages().size(), before) << "record " << k << " refused without a message";
                continue;
            }
            EXPECT_EQ(got, fresh[values][k]) << "slot " << slot << " record " << k;
            EXPECT_EQ(messages().size(), before) << "slot " << slot << " record " << k << (values ? " read" : " header")
                                                  << ": " << all_messages().substr(0, 200);
        }
        EXPECT_EQ(refused > 0, c.values_cut);
        for (int fd : fds) GRD_close(fd);
    }
}

}  // namespace
