// Grid records, type detection, the table of open grid-file slots, the
// options of the layer and its position calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "../support/peer_tool.h"
#include "grib_fixture.h"
#include "grid_fixture.h"
#include "gridfile/grd_lock.h"
#include "zevgrd.h"

using namespace gridfix;

namespace {

class GridRecords : public GridTest {};
class GridDetect : public GridTest {};
class GridSlots : public GridTest {};
class GridOptions : public GridTest {};

std::string text_file()
{
    return "VEDOZAV\n12Z 15 MAR 24\n2-test\n1 1 1 0 0 0 0 0\nLL 0 0 1 1 2 1\n1.0\n2.0\n";
}

}  // namespace

TEST_F(GridRecords, InitLeavesVersionUnitsDateAndDomain)
{
    Grid g;
    make_grid(g, 2, 2, [](int i) { return static_cast<float>(i); });
    float *held = g.r.grid;
    std::strcpy(g.r.units, "K");
    g.r.date.year = 2024;
    GRD_init(&g.r);
    EXPECT_EQ(g.r.grid, nullptr);
    EXPECT_STREQ(g.r.datim, "");
    EXPECT_STREQ(g.r.info, "");
    EXPECT_EQ(g.r.source, 0);
    EXPECT_EQ(g.r.model, 0);
    EXPECT_EQ(g.r.type, 0);
    EXPECT_EQ(g.r.time, -9999);
    EXPECT_EQ(g.r.ltype, -9999);
    EXPECT_EQ(g.r.level, -9999);
    EXPECT_EQ(g.r.var, -9999);
    EXPECT_EQ(g.r.version, 1);
    EXPECT_STREQ(g.r.units, "K");
    EXPECT_EQ(g.r.date.year, 2024);
    EXPECT_EQ(g.r.domain.nx, 2);
    // GRD_init drops the array without releasing it: the holder still owns it.
    std::free(held);

    make_grid(g, 3, 2, [](int) { return 1.0f; });
    g.r.source = 7;
    GRD_free(&g.r);
    EXPECT_EQ(g.r.grid, nullptr);
    EXPECT_EQ(g.r.source, 0);
    EXPECT_EQ(g.r.domain.nx, -9999);
    EXPECT_EQ(g.r.domain.proj, -9999);

    GRD_info info{};
    std::strcpy(info.datim, "kept");
    Date d{};
    d.year = 2024;
    Domain dom{};
    DOM_init(&dom);
    dom.nx = 101;
    dom.ny = 71;
    info.grid_type = 1;
    GRD_set_info(&info, &d, &dom);
    EXPECT_EQ(info.grid_type, 0);
    EXPECT_EQ(info.max_x, 101);
    EXPECT_EQ(info.max_y, 71);
    EXPECT_EQ(info.date.year, 2024);
    EXPECT_STREQ(info.datim, "kept");
}

// A missing domain, a negative size and a count past int are refused
// before any allocation.
TEST_F(GridRecords, AllocRefusesSizesThatAreNoGrid)
{
    struct Case {
        int nx, ny, result;
    } cases[] = {
        {3, 2, 1}, {1, 1, 1}, {-9999, -9999, 0}, {0, 5, 0}, {5, 0, 0}, {-3, -4, 0}, {65536, 65536, 0},
    };
    for (const Case &c : cases) {
        messages().clear();
        Grid g;
        g.r.domain.nx = c.nx;
        g.r.domain.ny = c.ny;
        EXPECT_EQ(GRD_alloc(&g.r), c.result) << c.nx << "x" << c.ny;
        EXPECT_EQ(g.r.grid != nullptr, c.result == 1) << c.nx << "x" << c.ny;
        if (c.result == 0) {
            ASSERT_EQ(messages().size(), 1u);
            EXPECT_EQ(messages()[0].type, 192u);
            EXPECT_EQ(messages()[0].text,
                      "GRD_alloc: Invalid grid size: " + std::to_string(c.nx) + " x " + std::to_string(c.ny) + "\n");
        }
    }
}

namespace {

// A GRIB indicator section of edition 0 or 1 (octets 5-7 a length) or 2
// (octets 9-16), of `length` octets.
std::string indicator(int edition, unsigned long length)
{
    std::string s = "GRIB";
    if (edition == 2) {
        s += std::string("\0\0\0\x02", 4);
        for (int i = 7; i >= 0; --i) s += static_cast<char>((length >> (8 * i)) & 0xff);
    } else {
        s += static_cast<char>((length >> 16) & 0xff);
        s += static_cast<char>((length >> 8) & 0xff);
        s += static_cast<char>(length & 0xff);
        s += static_cast<char>(edition);
    }
    return s;
}

// `text` padded with `pad` to `size` bytes.
std::string padded(std::string text, size_t size, char pad = 'x')
{
    text.resize(std::max(size, text.size()), pad);
    return text;
}

}  // namespace

TEST_F(GridDetect, TypeFromTheFirstBytes)
{
    std::string grib_at_100(100, 'x'), grib_after_nul(50, '\0'), grib_at_196(196, 'x'), grib_at_197(197, 'x');
    grib_at_100 = padded(grib_at_100 + indicator(1, 50), 150);
    grib_after_nul[0] = 'Z';
    grib_after_nul = padded(grib_after_nul + indicator(1, 20), 70, '\0');
    // The last place whose four letters lie in the first 200 bytes; the
    // octets after them are read on.
    grib_at_196 = padded(grib_at_196 + indicator(1, 20), 216);
    grib_at_197 = padded(grib_at_197 + indicator(1, 20), 217);
    // netCDF-4 (HDF5) signatures, at the start and after user blocks of 512
    // and 1024 bytes, whose text may hold anything.
    const std::string hdf5("\x89HDF\r\n\x1a\n", 8);
    const std::string block = padded("# ERA5 as downloaded: GRIB_centre = ecmf\n", 512, ' ');
    struct Case {
        const char *name;
        std::string bytes;
        int type;
    } cases[] = {
        {"old", "VEDOZAV4B\n...", 4},
        {"text", "VEDOZAV\n12Z 15 MAR 24\n", 2},
        {"netcdf", std::string("CDF\x01\0\0\0\0", 8), 11},
        {"netcdf-4", padded(hdf5, 600, '\0'), 11},
        {"netcdf-4 after 512", padded(block + hdf5, 1200, '\0'), 11},
        {"netcdf-4 after 1024", padded(padded(block, 1024, ' ') + hdf5, 1200, '\0'), 11},
        {"hdf5 signature at 700", padded(padded(block, 700, ' ') + hdf5, 1200, '\0'), -1},
        {"grid code", "GRID 12345", 22},
        {"blank", " 12", 1},
        {"digit", "12Z 15 MAR 24\n2-x\n", 1},
        // A blank or a digit first wins over "GRIB" later.
        {"blank then grib", " " + indicator(1, 12), 1},
        {"digit then grib", "7" + indicator(1, 12), 1},
        {"grib", padded(indicator(1, 16), 16, '\0'), 21},
        {"grib edition 0", padded(indicator(0, 24), 40, '\0'), 21},
        {"grib edition 2", padded(indicator(2, 40), 40, '\0'), 21},
        {"grib in a longer file", padded(indicator(2, 40), 1000, '\0'), 21},
        // A WMO-heading wrapper is GRIB, never GRID code.
        {"star wrapper", "****GRID", 21},
        {"soh wrapper", "\x01GRID", 21},
        {"grib at 100", grib_at_100, 21},
        {"grib after nul bytes", grib_after_nul, 21},
        {"grib at 196", grib_at_196, 21},
        {"grib past 199", grib_at_197, -1},
        // "GRIB" without an indicator section: text, an edition GRIB does
        // not have, a length the file cannot hold.
        {"attribute names", padded("xxGRIB_centre = ecmf ;  GRIB_subCentre = 0 ;", 300), -1},
        {"text at the start", padded("GRIB_centre", 100), -1},
        {"edition 3", padded(indicator(3, 16), 16, '\0'), -1},
        {"edition 3 later", padded("xx" + indicator(3, 16), 30, '\0'), -1},
        {"edition 1 longer than the file", padded("xx" + indicator(1, 17), 18, '\0'), -1},
        {"edition 2 longer than the file", padded("xx" + indicator(2, 41), 42, '\0'), -1},
        {"edition 2 too short", padded("xx" + indicator(2, 8), 40, '\0'), -1},
        {"indicator cut short", "xxGRIB\0\0", -1},
        // A file that begins with an indicator is GRIB even when cut short.
        {"cut product", padded(indicator(1, 400), 100, '\0'), 21},
        {"cut edition 2 product", padded(indicator(2, 400), 100, '\0'), 21},
        // Headerless records whose date labels begin as other kinds do; a
        // second line that only looks like an info line is none.
        {"label GRID", "GRID 12Z\n2-x\n1 2 1 0 0 0 0 0\nLL 40 -100 0.5 0.5 3 2\n1\n", 1},
        {"label CDF", "CDF 12Z\n2-x\n1 2 1 0 0 0 0 0\nLL 40 -100 0.5 0.5 3 2\n1\n", 1},
        {"label star", "*12Z\n3-x\n1 2 1 0 0 0 0 0\nPS 40 -100 0.5 0.5 3 2\nABCDEFGHIJKLMNOPQRSTUVWX\n", 1},
        {"label of the old layout", "GRID\n0-x\n60.0 -100.0 1.905 51 47\n1\n", 1},
        {"notes", "notes\n1-2-2024 meeting\n", -1},
        {"notes of words", "GRID notes\n1-2-2024 meeting\nbring 1 2 3 4\n", 22},
        {"short nothing", "abc", -1},
        {"gri only", "xxGRI", -1},
        {"empty", "", -1},
    };
    int k = 0;
    for (const Case &c : cases) {
        const std::string p = write("f" + std::to_string(k++), c.bytes);
        EXPECT_EQ(GRD_chktype(p.c_str()), c.type) << c.name;
    }
    EXPECT_EQ(GRD_chktype(path("none").c_str()), -1);
    EXPECT_EQ(GRD_chktype(dir.c_str()), -1);
}

// The shared data files: every GRIB file whose product starts within the
// first 200 bytes is 21 (the EUMETSAT file puts a 899-byte text header
// first and is not found by its first bytes); both netCDF files are 11.
TEST_F(GridDetect, RealFiles)
{
    const fs::path data = ZEV_SHARED_DATA;
    if (!fs::exists(data / "grib1")) GTEST_SKIP() << "shared data not found: " << data;
    int grib = 0;
    for (const char *sub : {"grib1", "grib2"}) {
        for (const auto &e : fs::directory_iterator(data / sub)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() == ".xz") continue;   // compressed reference values, no GRIB
            const int want = name == "Eumetsat.VerticalPerspective.grib2" ? -1 : 21;
            EXPECT_EQ(GRD_chktype(e.path().c_str()), want) << name;
            ++grib;
        }
    }
    EXPECT_GE(grib, 20);
    for (const auto &e : fs::directory_iterator(data / "netcdf"))
        EXPECT_EQ(GRD_chktype(e.path().c_str()), 11) << e.path();
}

// Standard input is never read to detect its type: it is a "VEDOZAV" text
// file for the layer, and all of it is left to the reader.
TEST_F(GridDetect, StandardInputIsNotConsumed)
{
    PipedStdin in(text_file());
    for (const char *name : {"", "-", "std", "STDN"}) EXPECT_EQ(GRD_chktype(name), -1) << name;
    int type = 0;
    const int fd = GRD_open("", 0, &type);
    ASSERT_EQ(fd, 0);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(GRD_get_gfile(fd)->file, stdin);
    EXPECT_EQ(GRD_close(fd), 0);
    EXPECT_EQ(in.rest(), text_file());
}

TEST_F(GridSlots, FifteenSlotsAndTheirNumbers)
{
    const std::string p = write("g", text_file());
    std::vector<int> fds;
    for (int i = 0; i < 15; ++i) {
        int type = 0;
        fds.push_back(GRD_open(p.c_str(), 0, &type));
        EXPECT_EQ(fds.back(), i);
        EXPECT_EQ(type, 2);
    }
    int type = 0;
    EXPECT_EQ(GRD_open(p.c_str(), 0, &type), -1);
    EXPECT_EQ(GRD_close(15), -1);
    EXPECT_EQ(GRD_close(-1), -1);
    EXPECT_EQ(GRD_close(4), 0);
    EXPECT_EQ(GRD_close(4), 0);   // a free slot
    EXPECT_EQ(GRD_open(p.c_str(), 0, &type), 4);   // the first free slot again
    for (int fd : fds) EXPECT_EQ(GRD_close(fd), 0);

    // A failed open leaves its slot free and prints nothing.
    type = 0;
    EXPECT_EQ(GRD_open(path("none").c_str(), 0, &type), -1);
    type = 2;
    EXPECT_EQ(GRD_open(path("none").c_str(), 0, &type), -1);
    EXPECT_EQ(GRD_get_gfile(0), nullptr);
    EXPECT_TRUE(messages().empty());
}

// Every operation on a free slot or a number outside 0 to 14 fails.
TEST_F(GridSlots, FreeAndOutOfRangeSlots)
{
    Grid g;
    make_grid(g, 2, 1, [](int) { return 0.0f; });
    GRD_info info{};
    char header[160];
    int n = 0;
    for (int fd : {-1, 0, 14, 15}) {
        EXPECT_EQ(GRD_getinfo(fd, &info), -1) << fd;
        EXPECT_EQ(GRD_read(fd, &g.r, 0, &n), -1) << fd;
        EXPECT_EQ(GRD_putinfo(fd, &info), -1) << fd;
        EXPECT_EQ(GRD_write(fd, &g.r, 0, &n), -1) << fd;
        EXPECT_EQ(GRD_rewind(fd), -1) << fd;
        EXPECT_EQ(GRD_hdr_open(fd, "x"), -1) << fd;
        EXPECT_EQ(GRD_setpos(fd, 0, 0), -1) << fd;
        EXPECT_EQ(GRD_get_header(fd, header), -1) << fd;
        EXPECT_EQ(GRD_get_gfile(fd), nullptr) << fd;
    }
}

TEST_F(GridSlots, TypesAndAccessWhenOpening)
{
    Grid g;
    make_grid(g, 2, 1, [](int) { return 1.0f; });
    int n = 0;
    GRD_info info{};
    struct Case {
        const char *what;
        int access, type;
        int result_type;   // the type stored back, -1 when the open fails
        int putinfo, write;
    } cases[] = {
        {"writing needs a type", 1, 0, -1, 0, 0},
        {"bare text", 1, 1, 1, 0, 0},
        {"text", 1, 2, 2, 0, 0},
        {"binary", 1, 3, 3, 0, 0},
        {"old layout is created but not written", 1, 4, 4, -1, -1},
        {"grib has no encoder", 1, 21, 21, 0, -1},
        {"grid code is read only", 1, 22, 22, 0, -1},
        {"unknown type", 1, 7, -1, 0, 0},
        {"unknown access", 3, 2, -1, 0, 0},
        {"append text", 2, 2, 2, 0, 0},
        {"append binary", 2, 3, 3, 0, 0},
        {"append needs a type", 2, 0, -1, 0, 0},
        {"append to grib", 2, 21, -1, 0, 0},
        {"append to netcdf", 2, 11, -1, 0, 0},
        {"append to old layout", 2, 4, -1, 0, 0},
    };
    for (const Case &c : cases) {
        const std::string p = path("open_case");
        if (c.access == 2) write("open_case", "VEDOZAV\n");
        int type = c.type;
        const int fd = GRD_open(p.c_str(), c.access, &type);
        if (c.result_type < 0) {
            EXPECT_EQ(fd, -1) << c.what;
            EXPECT_EQ(GRD_get_gfile(0), nullptr) << c.what;
            continue;
        }
        ASSERT_EQ(fd, 0) << c.what;
        EXPECT_EQ(type, c.result_type) << c.what;
        EXPECT_EQ(GRD_get_gfile(fd)->fd, 1) << c.what;
        EXPECT_EQ(GRD_putinfo(fd, &info), c.putinfo) << c.what;
        EXPECT_EQ(GRD_write(fd, &g.r, 0, &n), c.write) << c.what;
        EXPECT_EQ(GRD_close(fd), 0) << c.what;
    }
    // Without values nothing is written.
    int type = 2;
    const int fd = GRD_open(path("empty").c_str(), 1, &type);
    Grid none;
    EXPECT_EQ(GRD_write(fd, &none.r, 0, &n), -1);
    EXPECT_EQ(GRD_write(fd, nullptr, 0, &n), -1);
    GRD_close(fd);
    EXPECT_EQ(slurp(path("empty")), "");
}

// "-" and the empty name are standard output or input as a "VEDOZAV"
// text file unless the type is 2, 3 or 21.
TEST_F(GridSlots, StandardStreamsTakeTextType)
{
    struct Case {
        const char *name;
        int access, type, want;
    } cases[] = {
        {"-", 1, 11, 2}, {"-", 1, 3, 3}, {"", 1, 1, 2}, {"-", 0, 0, 2}, {"", 0, 21, 21}, {"-", 0, 4, 2},
    };
    for (const Case &c : cases) {
        int type = c.type;
        const int fd = GRD_open(c.name, c.access, &type);
        ASSERT_EQ(fd, 0) << c.name << " " << c.type;
        EXPECT_EQ(type, c.want) << c.name << " " << c.type;
        EXPECT_EQ(GRD_get_gfile(fd)->file, c.access ? stdout : stdin);
        EXPECT_EQ(GRD_close(fd), 0);
    }
    // Closing left the standard streams open.
    EXPECT_NE(std::fprintf(stdout, "%s", ""), -1);
}

TEST_F(GridSlots, NetcdfDatasets)
{
    const std::string p = path("new.nc");
    int type = 11;
    int fd = GRD_open(p.c_str(), 1, &type);
    ASSERT_EQ(fd, 0);
    EXPECT_EQ(GRD_get_gfile(fd)->file, nullptr);
    EXPECT_GE(GRD_get_gfile(fd)->fd, 0);
    EXPECT_EQ(GRD_close(fd), 0);
    type = 0;
    fd = GRD_open(p.c_str(), 0, &type);
    ASSERT_EQ(fd, 0);
    EXPECT_EQ(type, 11);
    EXPECT_EQ(GRD_rewind(fd), 0);
    EXPECT_EQ(GRD_get_gfile(fd)->cur_var, -1);
    EXPECT_EQ(GRD_close(fd), 0);
    // A dataset that cannot be opened gives -1 and no netCDF message.
    type = 11;
    EXPECT_EQ(GRD_open(path("none.nc").c_str(), 0, &type), -1);
    EXPECT_EQ(GRD_open(path("no/such/dir/x.nc").c_str(), 1, &type), -1);
}

TEST_F(GridOptions, IndexFilesAttachToGribSlotsWhenAllowed)
{
    const std::string grib = write("g.grb", indicator(1, 12) + "7777");
    const std::string index = write("g.idx", "0 TMP\n");
    int type = 0;
    const int fd = GRD_open(grib.c_str(), 0, &type);
    ASSERT_EQ(type, 21);
    EXPECT_EQ(GRD_hdr_open(fd, ""), -1);
    EXPECT_EQ(GRD_hdr_open(fd, path("none.idx").c_str()), -1);
    EXPECT_EQ(GRD_hdr_open(fd, index.c_str()), 0);
    EXPECT_NE(GRD_get_gfile(fd)->hfile, nullptr);
    GRD_use_hdr_file(0);
    EXPECT_EQ(GRD_hdr_open(fd, index.c_str()), -1);
    GRD_use_hdr_file(1);

    type = 2;
    const int text = GRD_open(write("t", text_file()).c_str(), 0, &type);
    EXPECT_EQ(GRD_hdr_open(text, index.c_str()), -1);
    EXPECT_EQ(GRD_close(text), 0);
    EXPECT_EQ(GRD_close(fd), 0);
}

// The value format reaches printf with one float: only one floating
// conversion (and "%%") of at most 14 characters is taken.
TEST_F(GridOptions, ValueFormats)
{
    struct Case {
        const char *format;
        bool taken;
    } cases[] = {
        {"%8.2f", true}, {"%14.8e", true}, {"%-+ #012.5E", true}, {"%g%%", true}, {"%.3G", true},
        {"v=%f", true}, {"%f", true}, {"%s", false}, {"%n", false}, {"%d", false}, {"%f %f", false},
        {"value", false}, {"%*f", false}, {"%Lf", false}, {"%lf", false}, {"%", false},
        {"%12.4e units xy", false}, {"%12.4e units x", true}, {"%%", false},
    };
    for (const Case &c : cases) {
        GRD_set_format("%9.1f");
        messages().clear();
        EXPECT_EQ(GRD_set_format(c.format), 0);
        EXPECT_STREQ(GRD_get_format(), c.taken ? c.format : "%9.1f") << c.format;
        if (c.taken) {
            EXPECT_TRUE(messages().empty()) << c.format;
        } else {
            ASSERT_EQ(messages().size(), 1u) << c.format;
            EXPECT_EQ(messages()[0].type, 192u);
            EXPECT_EQ(messages()[0].text, std::string("GRD_set_format: Invalid value format: ") + c.format + "\n");
        }
    }
    GRD_set_format("");
    EXPECT_STREQ(GRD_get_format(), "");
}

// The GRIB decoder's position calls: a GRIB slot moves, others do not.
TEST_F(GridOptions, PositionsAndHeader)
{
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes += static_cast<char>('A' + i % 26);
    int type = 21;
    const int grib = GRD_open(write("g.grb", bytes).c_str(), 0, &type);
    type = 2;
    const int text = GRD_open(write("t", text_file()).c_str(), 0, &type);
    EXPECT_EQ(GRD_get_pos(grib), 0);

    EXPECT_EQ(GRD_setpos(grib, 30, 3), 1);
    EXPECT_EQ(std::ftell(GRD_get_gfile(grib)->file), 30);
    EXPECT_EQ(GRD_get_gfile(grib)->num, 3);
    EXPECT_EQ(GRD_setpos(text, 30, 3), 1);
    EXPECT_EQ(std::ftell(GRD_get_gfile(text)->file), 0);
    EXPECT_EQ(GRD_get_gfile(text)->num, 0);

    // The header comes from the current record's start (0 here), and the
    // stream goes back there.
    char header[160];
    EXPECT_EQ(GRD_get_header(grib, header), 0);
    EXPECT_EQ(std::string(header, 160), bytes.substr(0, 160));
    EXPECT_EQ(std::ftell(GRD_get_gfile(grib)->file), 0);
    GRD_close(grib);
    GRD_close(text);
}

namespace {

// The slot a message writer calls back into, and how.
int g_reenter_slot = -1;
std::function<void(int)> g_reenter;
void reentering_writer(M_type, const std::string &) { g_reenter(g_reenter_slot); }

}  // namespace

// A read of a slot that calls back into the same slot (here a message
// writer that reads the file whose read printed the message) breaks the
// rule that no read re-enters its own slot: a debug build aborts with a
// word, through every public entry of a read.
TEST_F(GridSlots, ReadThatReentersItsOwnSlotAbortsADebugBuild)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the check is made in debug builds";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Record 0 asks for two values and holds one: its read says so.
    const std::string cut = write("cut", "VEDOZAV\n12Z 15 MAR 24\n2-test\n1 1 1 0 0 0 0 0\nLL 0 0 1 1 2 1\n1.0\n");
    const std::vector<std::pair<const char *, std::function<void(int)>>> entries = {
        {"GRD_read", [](int fd) { Grid g; int n = 0; GRD_read(fd, &g.r, 0, &n); }},
        {"GRD_getinfo", [](int fd) { GRD_info i; GRD_getinfo(fd, &i); }},
        {"GRD_rewind", [](int fd) { GRD_rewind(fd); }},
        {"GRD_get_header", [](int fd) { char h[160]; GRD_get_header(fd, h); }},
    };
    for (const auto &[what, call] : entries) {
        EXPECT_DEATH(
            {
                GRD_lock_read_quick_seam(false);
                int type = 0;
                g_reenter_slot = GRD_open(cut.c_str(), 0, &type);
                g_reenter = call;
                GRD_info info;
                GRD_getinfo(g_reenter_slot, &info);
                MESS_set_writer(reentering_writer);
                Grid g;
                int n = 0;
                GRD_read(g_reenter_slot, &g.r, 0, &n);
            },
            "a read of grid-file slot [0-9]+ entered from within a read of it")
            << what;
    }
    // Without the call back, the read says why it fails, once.
    int type = 0;
    const int fd = GRD_open(cut.c_str(), 0, &type);
    Grid g;
    int n = 0;
    EXPECT_EQ(GRD_read(fd, &g.r, 0, &n), -1);
    EXPECT_NE(all_messages().find("ends inside the values of record 0"), std::string::npos) << all_messages();
}

namespace {

class GridReadAfterWrite : public GribTest {};

// A WMO GRID code file of one field: 15 rows of 19 values, row r all
// 100 + r.
std::string grid_code_file()
{
    std::string s = "GRID 00000 00000\n07001 11111 22222 111 250 62403 70112 80006 44444 23 00000\n";
    for (int r = 0; r < 15; ++r) {
        s += "55555";
        for (int i = 0; i < 19; ++i) s += " " + std::to_string(100 + r);
        s += " 00000\n";
    }
    return s;
}

void nap(int ms)
{
    const timespec t{0, ms * 1000000L};
    nanosleep(&t, nullptr);
}

// Record 0 of `file`: its status, size and values.
struct Record0 {
    int res = -1;
    int nx = 0, ny = 0;
    std::vector<float> values;
    bool operator==(const Record0 &) const = default;
};

}  // namespace

// A file read at once after it was written, or after a pause of any
// length between writing, opening, reading its information and reading
// its first record (the pause that makes a file's reads go without a lock
// falls anywhere among them): every kind of grid file gives what a read
// under the lock gives, and says nothing.
TEST_F(GridReadAfterWrite, EveryKindReadsRightWhateverThePausesBetweenTheSteps)
{
    Grid g;
    make_grid(g, 9, 7, [](int i) { return 0.5f * static_cast<float>(i % 31) - 3.0f; });
    const std::string ngm = std::string(ZEV_SHARED_DATA) + "/grib2/ngm.grib2";
    const bool have_grib = fs::exists(ngm);
    const bool have_nc4 = peer::tool("nccopy");
    struct Kind {
        const char *name;
        int type;
        std::function<void(const std::string &)> write;
    };
    const std::vector<Kind> kinds = {
        {"GRID code", GRD_GRID_CODE, [&](const std::string &p) { write(fs::path(p).filename(), grid_code_file()); }},
        {"text", GRD_TEXT, [&](const std::string &p) { save(fs::path(p).filename(), GRD_TEXT, {&g.r}); }},
        {"binary", GRD_BINARY, [&](const std::string &p) { save(fs::path(p).filename(), GRD_BINARY, {&g.r}); }},
        {"netCDF", GRD_NETCDF, [&](const std::string &p) { save_cdf(fs::path(p).filename(), {&g.r}); }},
        {"netCDF-4", GRD_NETCDF,
         [&](const std::string &p) {
             const std::string classic = save_cdf("classic.nc", {&g.r});
             ASSERT_EQ(std::system(("nccopy -k nc4 " + classic + " " + p).c_str()), 0);
         }},
        {"GRIB", GRD_GRIB, [&](const std::string &p) { write(fs::path(p).filename(), slurp(ngm)); }},
    };
    auto read0 = [](const std::string &p, int pause_ms) {
        Record0 got;
        int t = 0;
        const int fd = GRD_open(p.c_str(), 0, &t);
        if (fd < 0) return got;
        nap(pause_ms);
        GRD_info info{};
        if (GRD_getinfo(fd, &info) == 0) {
            nap(pause_ms);
            Grid back;
            int n = 0;
            got.res = GRD_read(fd, &back.r, 0, &n);
            if (got.res == 0) {
                got.nx = back.r.domain.nx;
                got.ny = back.r.domain.ny;
                got.values.assign(back.r.grid, back.r.grid + got.nx * got.ny);
            }
        }
        GRD_close(fd);
        return got;
    };
    std::string table;
    for (const Kind &k : kinds) {
        if (std::string(k.name) == "GRIB" && !have_grib) continue;
        if (std::string(k.name) == "netCDF-4" && !have_nc4) continue;
        SCOPED_TRACE(k.name);
        // What a read under the lock gives.
        const std::string ref = path(std::string("ref.") + std::to_string(k.type));
        k.write(ref);
        GRD_lock_read_quick_seam(false);
        const Record0 want = read0(ref, 0);
        GRD_lock_read_quick_seam(true);
        ASSERT_EQ(want.res, 0) << all_messages();
        ASSERT_GT(want.nx * want.ny, 0);
        messages().clear();
        int right = 0;
        for (int pause_ms : {0, 5, 10, 15, 20, 50}) {
            SCOPED_TRACE(pause_ms);
            const std::string p = path("f" + std::to_string(pause_ms) + "." + std::to_string(k.type));
            k.write(p);
            nap(pause_ms);
            const Record0 got = read0(p, pause_ms);
            EXPECT_EQ(got.res, 0);
            EXPECT_TRUE(got == want) << got.nx << " x " << got.ny;
            EXPECT_EQ(all_messages(), "");
            messages().clear();
            right += got == want;
        }
        table += std::string(k.name) + ": " + std::to_string(right) + " of 6 right\n";
    }
    std::printf("%s", table.c_str());
}
