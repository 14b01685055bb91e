// WMO GRID code files read through GRD_getinfo and GRD_read: groups, value
// scaling, wind pairs, constant rows, areas and stepping from field to field.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gridfile/grd_format.h"
#include "grid_fixture.h"

using namespace gridfix;

namespace {

// One field: centre 07 and `area`, variable `var`, a "6" and "7" group,
// digit count `digits`, an optional "3" group, and 15 rows.  Row r is
// constant (one value `row_value(r)`) when `constant(r)`, else 19 copies.
template <class V, class C>
std::string field(int area, int var, int digits, const std::string &scale, V row_value, C constant)
{
    char head[64];
    std::snprintf(head, sizeof head, "07%03d 11111 22222 1%02d 250 62403 70112 80006 44444 ", area, var);
    std::string s = head;
    s += "2" + std::to_string(digits) + " " + scale;
    s += constant(0) ? "90000\n" : "00000\n";
    for (int r = 0; r < 15; ++r) {
        s += "55555 ";
        const int n = constant(r) ? 1 : 19;
        char v[16];
        std::snprintf(v, sizeof v, "%0*d", digits, row_value(r));
        for (int i = 0; i < n; ++i) s += std::string(v) + " ";
        s += constant(r + 1) ? "90000\n" : "00000\n";
    }
    return s;
}

class GrdCodeTest : public GridTest {
protected:
    int open(const std::string &bytes)
    {
        int t = GRD_GRID_CODE;
        const int fd = GRD_open(write("f.grid", bytes).c_str(), 0, &t);
        EXPECT_GE(fd, 0);
        GRD_info info{};
        EXPECT_EQ(GRD_getinfo(fd, &info), 0);
        return fd;
    }
};

auto never = [](int) { return false; };
auto always = [](int) { return true; };

// Two wind fields in a row are u and v; 27015 is 15 from 270 degrees.
TEST_F(GrdCodeTest, WindPairAndArea)
{
    auto wind = [](int) { return 27015; };
    const int fd = open("GRID 00000 00000\n" + field(3, 22, 5, "", wind, always) +
                        field(3, 22, 5, "", wind, always) + field(3, 22, 5, "", wind, always));
    Grid g;
    struct Case { int var; float value; } cases[] = {{23, 15.0f}, {24, 0.0f}, {22, 27015.0f}};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        int num = n;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
        EXPECT_EQ(num, n);
        EXPECT_EQ(g.r.var, cases[n].var);
        EXPECT_NEAR(g.at(0), cases[n].value, 1e-3);
        EXPECT_NEAR(g.at(19 * 15 - 1), cases[n].value, 1e-3);
        EXPECT_EQ(g.r.type, 73);
        EXPECT_FLOAT_EQ(g.r.domain.clat, 55.0f);
        EXPECT_FLOAT_EQ(g.r.domain.clon, 135.0f);
        EXPECT_EQ(g.r.domain.nx, 19);
        EXPECT_EQ(g.r.domain.ny, 15);
    }
    // Reading the first field again gives u again: the pairing restarts.
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_EQ(g.r.var, 23);
    GRD_close(fd);
}

// Factor and reference, constant rows and the row order of the areas.
TEST_F(GrdCodeTest, ScalingConstantRowsAndRowOrder)
{
    auto rows = [](int r) { return 100 + r; };
    auto odd = [](int r) { return r % 2 == 1; };
    for (int area : {3, 7}) {
        SCOPED_TRACE(area);
        const int fd = open("GRID 00000 00000\n" + field(area, 11, 3, "32 500 ", rows, odd));
        Grid g;
        int num = 0;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
        EXPECT_EQ(g.r.level, 500);
        EXPECT_EQ(g.r.ltype, 10);
        EXPECT_EQ(g.r.time, 6);
        // Row r read holds 5.00 + (100 + r) * 0.01; areas 1 to 4 start south.
        for (int r = 0; r < 15; ++r) {
            const int row = area <= 4 ? 14 - r : r;
            for (int x : {0, 18}) EXPECT_NEAR(g.at(row * 19 + x), 5.0f + (100 + r) * 0.01f, 1e-4) << r;
        }
        GRD_close(fd);
    }
    // The example value: reference 500, factor 0.01, value 123.
    const int fd = open("GRID 00000 00000\n" + field(5, 11, 3, "32 500 ", [](int) { return 123; }, never));
    Grid g;
    int num = 0;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_NEAR(g.at(100), 6.23f, 1e-4);
    GRD_close(fd);
}

// Header and values reads of one number see one field, the next number the
// next, the end -1; a cut field, an unknown area and an unknown digit count
// are handled.
TEST_F(GrdCodeTest, SteppingEndsAndDamage)
{
    auto v = [](int r) { return r; };
    const std::string two = "GRID 00000 00000\n" + field(1, 11, 3, "", v, never) + field(2, 12, 3, "", v, never);
    int fd = open(two);
    Grid g;
    struct Step { int n, rep, type, result; } steps[] = {
        {0, 1, 71, 0}, {0, 0, 71, 0}, {1, 1, 72, 0}, {1, 0, 72, 0}, {0, 0, 71, 0}, {1, 0, 72, 0}, {2, 0, 0, -1}};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.n);
        int num = s.n;
        ASSERT_EQ(GRD_read(fd, &g.r, s.rep, &num), s.result);
        if (s.result == 0) {
            EXPECT_EQ(g.r.type, s.type);
        }
    }
    GRD_close(fd);

    // Cut inside a row: the loop ends with a failure.
    fd = open(two.substr(0, two.size() - 400));
    int n = 0;
    for (; n < 10; ++n) {
        int num = n;
        if (GRD_read(fd, &g.r, 0, &num) != 0) break;
    }
    EXPECT_EQ(n, 1);
    GRD_close(fd);

    // Area 13 has no values; digit count 7 gives missing values.
    fd = open("GRID 00000 00000\n" + field(13, 11, 3, "", v, never) + field(4, 11, 7, "", v, never));
    int num = 0;
    EXPECT_EQ(GRD_read(fd, &g.r, 1, &num), 0);
    EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), -1);
    num = 1;
    ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0);
    EXPECT_FLOAT_EQ(g.at(0), -9999.0f);
    GRD_close(fd);

    // A file that ends before its first field's groups is refused, saying so.
    const std::string p = write("cut.grid", "GRID 00000\n");
    int t = GRD_GRID_CODE;
    fd = GRD_open(p.c_str(), 0, &t);
    ASSERT_GE(fd, 0);
    messages().clear();
    GRD_info info{};
    EXPECT_EQ(GRD_getinfo(fd, &info), -1);
    EXPECT_EQ(all_messages(), "GRD_getinfo: GRID file cut short: " + p + "\n");
    GRD_close(fd);
}

}  // namespace
