// Calculator command words: arithmetic with grids, constants and the
// Coriolis parameter, pieces, units, remap, cut-off, reports, point values
// and locations, accumulation over files and grid functions, their label
// and output words, and the commands refused for missing or bad words.
// The last tests run commands on the GFS file of the shared data.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <unistd.h>

#include "grd_files_fixture.h"
#include "core/files.h"
#include "core/region.h"
#include "gridcalc/grd_intern.h"
#include "../support/peer_tool.h"

using namespace gridcalc_test;

namespace {

// Runs one command of the given words.
int run(std::initializer_list<std::string> words)
{
    std::vector<std::string> w(words);
    std::vector<char *> argv;
    for (std::string &s : w) argv.push_back(s.data());
    return GRD_math_command(static_cast<int>(argv.size()), argv.data());
}

// The Coriolis parameter at a latitude (1e-5 per second).
double coriolis(double lat) { return 14.584 * std::sin(lat * M_PI / 180.0); }

class GridCommand : public GridFileTest {
protected:
    void SetUp() override
    {
        GridFileTest::SetUp();
        for (const char *name : {"variable.lup", "units.lup", "mod_name.lup", "source.lup"})
            fs::copy_file(fs::path(ZEV_ETC_DIR) / name, dir / name);
        // A station of the tests' own at a grid point of the 5x5 grids.
        text("sao.cty", "TEST_POINT       CO US KTST    0    40.00 -100.00  1000 99999 0\n"
                        "OFF_GRID         CO US KOFF    0    60.00  -40.00  1000 99999 0\n");
        FLAG_set(FLAG_FILE_PARAM, 1);  // outputs are overwritten without asking
    }
    // A 5x5 grid (latitudes 39 to 41, longitudes -101 to -99, half a degree
    // apart) of value(i) at point i, written as the text grid file `name`.
    template <class F>
    void grid_file(const std::string &name, F value, int var = 11, int level = 500)
    {
        Grid g;
        dated_grid(g, 5, 5, value, var, level);
        save(name, 2, {&g.r});
    }
    // The grid written as `name`; false when there is none.
    bool written(const std::string &name, Grid &g)
    {
        if (!fs::exists(path(name))) return false;
        GRD_info info;
        int type = 0;
        return GRD_read_file((path(name) + "#0").c_str(), &g.r, &info, &type) == 1 && g.r.grid;
    }
    // The texts printed at the print level, one a message.
    static std::vector<std::string> printed()
    {
        std::vector<std::string> out;
        for (const auto &m : messages())
            if (m.type == 15) out.push_back(m.text);
        return out;
    }
};

float ramp(int i) { return static_cast<float>(i + 1); }

}  // namespace

TEST_F(GridCommand, ShortOrIncompleteCommandsDoNothing)
{
    grid_file("t.grd", ramp);
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"t.grd"},
        {"t.grd", "add"},
        {"unit", "t.grd"},
        {"sqrt", "t.grd"},
        {"remap", "t.grd"},
        {"cutoff", "t.grd", "lower", "5", "0"},
        {"val", "t.grd", "id"},
        {"val", "t.grd", "ll"},
        {"loc", "t.grd"},
    };
    // Each refusal says why.
    auto said = []() {
        return std::any_of(messages().begin(), messages().end(), [](const auto &m) { return m.type == 192; });
    };
    for (const auto &c : cases) {
        std::vector<std::string> w = c;
        std::vector<char *> argv;
        for (std::string &s : w) argv.push_back(s.data());
        std::string what;
        for (const auto &s : c) what += s + " ";
        messages().clear();
        EXPECT_EQ(GRD_math_command(static_cast<int>(argv.size()), argv.data()), 0) << what;
        EXPECT_TRUE(said()) << what;
        EXPECT_TRUE(printed().empty()) << what;
    }
    messages().clear();
    ASSERT_EQ(run({"t.grd", "add"}), 0);
    EXPECT_EQ(all_messages(), "GRD_math_command: Incomplete command: t.grd add\n");
    messages().clear();
    EXPECT_EQ(GRD_math_command(3, nullptr), 0);
    EXPECT_TRUE(said());
    EXPECT_FALSE(fs::exists(path("-")));
}

TEST_F(GridCommand, ArithmeticWithGridsAndConstants)
{
    grid_file("a.grd", ramp);
    grid_file("b.grd", [](int) { return 4.0f; });
    struct Case {
        std::vector<std::string> words;
        float at0, at7;  // values of points 0 (a = 1) and 7 (a = 8)
    } cases[] = {
        {{"a.grd", "add", "b.grd", "=", "out.grd"}, 5, 12},
        {{"a.grd", "sub", "b.grd", "=", "out.grd"}, -3, 4},
        {{"a.grd", "MUL", "b.grd", "=", "out.grd"}, 4, 32},
        {{"a.grd", "div", "b.grd", "=", "out.grd"}, 0.25f, 2},
        {{"a.grd", "mod", "#3", "=", "out.grd"}, 1, 2},
        {{"a.grd", "sub", "#1.5", "=", "out.grd"}, -0.5f, 6.5f},
        {{"#10", "mul", "a.grd", "=", "out.grd"}, 10, 80},
        {{"#8", "div", "a.grd", "=", "out.grd"}, 8, 1},
        // Whatever the fourth word holds, the fifth is the output.
        {{"a.grd", "add", "#1", "to", "out.grd"}, 2, 9},
    };
    for (const Case &c : cases) {
        std::string what;
        for (const auto &s : c.words) what += s + " ";
        fs::remove(path("out.grd"));
        std::vector<std::string> w = c.words;
        std::vector<char *> argv;
        for (std::string &s : w) argv.push_back(s.data());
        ASSERT_EQ(GRD_math_command(static_cast<int>(argv.size()), argv.data()), 1) << what << all_messages();
        Grid out;
        ASSERT_TRUE(written("out.grd", out)) << what;
        EXPECT_NEAR(out.at(0), c.at0, 1e-5) << what;
        EXPECT_NEAR(out.at(7), c.at7, 1e-5) << what;
        // The header comes from the file read first.
        EXPECT_STREQ(out.r.datim, "12Z 15 MAR 24") << what;
        EXPECT_EQ(out.r.level, 500) << what;
    }
    // A constant minus a grid: "sub" takes a grid first.
    messages().clear();
    EXPECT_EQ(run({"#10", "sub", "a.grd", "=", "out2.grd"}), 0);
    EXPECT_NE(all_messages().find("GRD_math: Invalid grids\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("out2.grd")));
    // A missing file, a bad constant.
    EXPECT_EQ(run({"a.grd", "add", "none.grd", "=", "out2.grd"}), 0);
    EXPECT_EQ(run({"a.grd", "add", "#x1", "=", "out2.grd"}), 0);
    EXPECT_NE(all_messages().find("GRD_math_command: Invalid number: #x1\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("out2.grd")));
}

TEST_F(GridCommand, CoriolisParameterBeforeAndAfterTheGrid)
{
    grid_file("t.grd", [](int i) { return i == 6 ? -9999.0f : 2.0f; });
    ASSERT_EQ(run({"#cor", "sub", "t.grd", "=", "f_t.grd"}), 1) << all_messages();
    ASSERT_EQ(run({"t.grd", "sub", "#COR", "=", "t_f.grd"}), 1) << all_messages();
    ASSERT_EQ(run({"#cor", "div", "t.grd", "=", "fdiv.grd"}), 1) << all_messages();
    Grid f_t, t_f, fdiv;
    ASSERT_TRUE(written("f_t.grd", f_t));
    ASSERT_TRUE(written("t_f.grd", t_f));
    ASSERT_TRUE(written("fdiv.grd", fdiv));
    // Rows from the top at 41, 40.5, 40, 39.5 and 39 degrees.
    for (int j = 0; j < 5; ++j) {
        const double f = coriolis(41.0 - 0.5 * j);
        for (int i : {0, 4}) {
            const int k = j * 5 + i;
            EXPECT_NEAR(f_t.at(k), f - 2, 1e-4) << k;
            EXPECT_NEAR(t_f.at(k), 2 - f, 1e-4) << k;
            EXPECT_NEAR(fdiv.at(k), f / 2, 1e-4) << k;
        }
    }
    EXPECT_EQ(f_t.at(6), -9999.0f);
    EXPECT_EQ(t_f.at(6), -9999.0f);
    EXPECT_EQ(run({"#cor", "mod", "t.grd", "=", "fmod.grd"}), 0);
    EXPECT_NE(all_messages().find("GRD_math_command: The Coriolis parameter cannot be combined by: mod\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(path("fmod.grd")));
}

TEST_F(GridCommand, LabelWords)
{
    struct Case {
        std::vector<std::string> words;
        int ind;
        const char *info, *datim;  // NULL: as it was
        int var;
    } cases[] = {
        {{"x", "My label", "12Z day"}, 1, "My label", "12Z day", 11},
        {{"x", "-", "12Z day"}, 1, nullptr, "12Z day", 11},
        {{"x", "My label", "-"}, 1, "My label", nullptr, 11},
        {{"x", "", ""}, 1, nullptr, nullptr, 11},
        {{"x"}, 1, nullptr, nullptr, 11},
        {{"x", "V=rh"}, 1, nullptr, nullptr, 52},
    };
    for (const Case &c : cases) {
        Grid g;
        dated_grid(g, 2, 2, ramp);
        std::strcpy(g.r.info, "old info");
        std::strcpy(g.r.datim, "old date");
        std::vector<std::string> w = c.words;
        std::vector<char *> argv;
        for (std::string &s : w) argv.push_back(s.data());
        const std::string what = c.words.size() > 1 ? c.words[1] : "(none)";
        EXPECT_EQ(GRD_set_math_info(&g.r, argv.data(), static_cast<int>(argv.size()), c.ind), 0);
        EXPECT_STREQ(g.r.datim, c.datim ? c.datim : "old date") << what;
        EXPECT_EQ(g.r.var, c.var) << what;
        if (c.info) {
            EXPECT_STREQ(g.r.info, c.info) << what;
        } else if (c.var == 11) {
            EXPECT_STREQ(g.r.info, "old info") << what;
        }
    }
    // "v=" remakes the description from the new variable and sets key 'v'.
    Grid g;
    dated_grid(g, 2, 2, ramp);
    char *words[] = {const_cast<char *>("v=rh")};
    GRD_set_math_info(&g.r, words, 1, 0);
    char label[200] = "";
    VAR_make_datatype(g.r.time, g.r.ltype, g.r.level, 52, g.r.units, label);
    EXPECT_STREQ(g.r.info, label);
    char key[30] = "";
    FILE_get_key('v', key);
    EXPECT_STREQ(key, "rh");

    // The label words of a command reach the written file.
    grid_file("a.grd", ramp);
    ASSERT_EQ(run({"a.grd", "add", "#1", "=", "lab.grd", "Sum label", "00Z 1 JAN 24"}), 1);
    Grid out;
    ASSERT_TRUE(written("lab.grd", out));
    EXPECT_STREQ(out.r.info, "Sum label");
    EXPECT_STREQ(out.r.datim, "00Z 1 JAN 24");
}

TEST_F(GridCommand, Pieces)
{
    // Four 3x3 pieces of a 5x5 grid, neighbours sharing an edge.
    for (int k = 0; k < 4; ++k) {
        Grid g;
        dated_grid(g, 3, 3, [k](int) { return static_cast<float>(k + 1); });
        save("p" + std::to_string(k) + ".grd", 2, {&g.r});
    }
    ASSERT_EQ(run({"piece", "2x2", "p0.grd", "p1.grd", "p2.grd", "p3.grd", "=", "whole.grd"}), 1) << all_messages();
    Grid whole;
    ASSERT_TRUE(written("whole.grd", whole));
    ASSERT_EQ(whole.r.domain.nx, 5);
    ASSERT_EQ(whole.r.domain.ny, 5);
    EXPECT_EQ(whole.at(0), 1);
    EXPECT_EQ(whole.at(4), 2);
    EXPECT_EQ(whole.at(20), 3);
    EXPECT_EQ(whole.at(24), 4);

    // A piece that cannot be read leaves its area missing and still counts;
    // no '=' before the output word.
    ASSERT_EQ(run({"piece", "2x2", "p0.grd", "none.grd", "p2.grd", "p3.grd", "hole.grd"}), 1);
    Grid hole;
    ASSERT_TRUE(written("hole.grd", hole));
    EXPECT_EQ(hole.at(0), 1);
    EXPECT_EQ(hole.at(4), -9999.0f);
    EXPECT_EQ(hole.at(24), 4);

    // A piece of another size is not copied: its area stays missing.
    {
        Grid big;
        dated_grid(big, 4, 4, [](int) { return 9.0f; });
        save("big.grd", 2, {&big.r});
    }
    messages().clear();
    ASSERT_EQ(run({"piece", "2x2", "p0.grd", "p1.grd", "p2.grd", "big.grd", "=", "odd.grd"}), 1);
    EXPECT_NE(all_messages().find("GRD_piece_grid: A piece of 4 x 4 does not fit at 1,1 of a grid of 5 x 5\n"),
              std::string::npos)
        << all_messages();
    Grid odd;
    ASSERT_TRUE(written("odd.grd", odd));
    EXPECT_EQ(odd.at(0), 1);
    EXPECT_EQ(odd.at(4), 2);
    EXPECT_EQ(odd.at(24), -9999.0f);
    for (int i = 0; i < 25; ++i) EXPECT_NE(odd.at(i), 9.0f) << i;

    // Too few pieces, a layout without pieces or not NXxNY: nothing read
    // past the words, nothing written.
    messages().clear();
    EXPECT_EQ(run({"piece", "2x2", "p0.grd", "p1.grd", "p2.grd"}), 0);
    EXPECT_NE(all_messages().find("GRD_math_command: 2x2 needs 4 pieces, the command holds 3\n"), std::string::npos)
        << all_messages();
    messages().clear();
    EXPECT_EQ(run({"piece", "2x2", "p0.grd", "p1.grd", "p2.grd", "=", "bad.grd"}), 0);
    EXPECT_NE(all_messages().find("GRD_math_command: 2x2 needs 4 pieces, the command holds 3\n"), std::string::npos)
        << all_messages();
    for (const char *layout : {"0x2", "2x-1", "2y2", "2x2x", "x"})
        EXPECT_EQ(run({"piece", layout, "p0.grd", "p1.grd", "p2.grd", "p3.grd", "=", "bad.grd"}), 0) << layout;
    EXPECT_EQ(run({"piece", "2147483647x2147483647", "p0.grd", "p1.grd", "=", "bad.grd"}), 0);
    EXPECT_EQ(run({"piece", "1x2", "none.grd", "none2.grd", "=", "bad.grd"}), 0);
    EXPECT_FALSE(fs::exists(path("bad.grd")));
}

TEST_F(GridCommand, UnitsRemapAndCutoff)
{
    grid_file("t.grd", [](int i) { return 270.0f + static_cast<float>(i); });
    ASSERT_EQ(run({"unit", "t.grd", "C", "tc.grd"}), 1) << all_messages();
    Grid tc;
    ASSERT_TRUE(written("tc.grd", tc));
    EXPECT_NEAR(tc.at(0), -3.15, 1e-4);
    EXPECT_NEAR(tc.at(24), 20.85, 1e-4);
    EXPECT_STREQ(tc.r.units, "C");

    // Onto a 3x3 grid of one-degree spacing: every target point is a point
    // of the source.
    ASSERT_EQ(run({"remap", "t.grd", "ll,40,-100,3,3,1,1", "=", "rm.grd"}), 1) << all_messages();
    Grid rm;
    ASSERT_TRUE(written("rm.grd", rm));
    ASSERT_EQ(rm.r.domain.nx, 3);
    EXPECT_NEAR(rm.at(0), 270, 1e-4);
    EXPECT_NEAR(rm.at(4), 282, 1e-4);
    EXPECT_NEAR(rm.at(8), 294, 1e-4);
    messages().clear();
    EXPECT_EQ(run({"remap", "t.grd", "miss", "=", "rm2.grd"}), 0);
    EXPECT_NE(all_messages().find("GRD_math_command: Invalid domain: miss\n"), std::string::npos);
    EXPECT_EQ(run({"remap", "t.grd", "nowhere,1,2", "=", "rm2.grd"}), 0);
    EXPECT_FALSE(fs::exists(path("rm2.grd")));

    ASSERT_EQ(run({"cutoff", "t.grd", "LOWER", "275", "0", "=", "lo.grd"}), 1) << all_messages();
    ASSERT_EQ(run({"cutoff", "t.grd", "higher", "290", "-1", "hi.grd"}), 1) << all_messages();
    Grid lo, hi;
    ASSERT_TRUE(written("lo.grd", lo));
    ASSERT_TRUE(written("hi.grd", hi));
    EXPECT_EQ(lo.at(4), 0);
    EXPECT_EQ(lo.at(5), 275);
    EXPECT_EQ(hi.at(20), 290);
    EXPECT_EQ(hi.at(21), -1);
    messages().clear();
    EXPECT_EQ(run({"cutoff", "t.grd", "below", "275", "0", "=", "c2.grd"}), 0);
    EXPECT_NE(all_messages().find("GRD_math_command: Not lower or higher: below\n"), std::string::npos);
    EXPECT_EQ(run({"cutoff", "t.grd", "lower", "x", "0", "=", "c2.grd"}), 0);
    EXPECT_EQ(run({"cutoff", "none.grd", "lower", "1", "0", "=", "c2.grd"}), 0);
    EXPECT_FALSE(fs::exists(path("c2.grd")));
}

// Domains the map module cannot lay a grid out on: a centre latitude of
// 138, a spacing of 0 (every point in one place) and one of 10^9 (past any
// the projections take).  Remapping onto them, and every command that
// computes on a grid that lies on them, is refused with a message and
// writes nothing: a new output is not made, an existing one keeps its
// bytes.  The reports still describe such a grid.
TEST_F(GridCommand, DomainsTheMapCannotMakeAreRefused)
{
    grid_file("t.grd", ramp);
    const std::string kept = "an earlier output\n";
    text("old.grd", kept);
    const struct {
        const char *text, *why;
    } domains[] = {
        {"lamb:25:-95:25:25,138,-96,5,5,0.5,0.5", "MAP_domain: Invalid map domain: clat 138\n"},
        {"lamb:25:-95:25:25,38,-96,5,5,0,0", "dx 0 lays its points on one another"},
        {"lamb:25:-95:25:25,38,-96,5,5,1e9,1e9", "MAP_domain: Invalid map domain: dx 1e+09\n"},
        // Spacings not 0 but too small to tell neighbours apart: in single
        // precision at the window's edge, or a whole window of less than a
        // metre around the plane's origin.
        {"lamb:25:-95:25:25,38,-96,5,5,1e-6,1e-6", "dx 1e-06 lays its points on one another"},
        {"ll,0,0,5,5,1e-30,1e-30", "dx 1e-30 lays its points on one another"},
        {"ll,0,0,5,5,1,1e-30", "dy 1e-30 lays its points on one another"},
        // Off the globe: rows far past a pole, columns round the globe
        // thousands of times, a Mercator map centred on a pole.
        {"ll,40,-100,5,5,1,1e4", "its rows run to latitude 20040, past the pole"},
        {"ll,80,-100,5,5,1,15", "its rows run to latitude 110, past the pole"},
        {"ll,40,-100,5,5,1e4,1", "its columns span 40000 degrees of longitude"},
        {"me,90,-100,5,5,1,1", "a Mercator map has no plane at latitude 90"},
        {"me,89.91,-100,5,5,1,1", "a Mercator map has no plane at latitude 89.91"},
        {"me,-89.91,-100,5,5,1,1", "a Mercator map has no plane at latitude -89.91"},
    };
    for (const auto &d : domains) {
        SCOPED_TRACE(d.text);
        MAP_reset_state();
        Domain dom;
        ASSERT_EQ(DOM_decode(d.text, &dom), 1);
        // The same grid laid on the domain, as a file of its own.
        Grid g;
        dated_grid(g, 5, 5, ramp);
        g.r.domain = dom;
        save("bad.grd", 2, {&g.r});
        messages().clear();
        const std::vector<std::vector<std::string>> commands = {
            {"remap", "t.grd", d.text, "=", "new.grd"},
            {"remap", "t.grd", d.text, "=", "old.grd"},
            {"bad.grd", "add", "#1", "=", "new.grd"},
            {"#1", "sub", "bad.grd", "=", "old.grd"},
            {"bad.grd", "mul", "bad.grd", "=", "new.grd"},
            {"bad.grd", "div", "#cor", "=", "new.grd"},
            {"unit", "bad.grd", "C", "=", "new.grd"},
            {"cutoff", "bad.grd", "lower", "5", "0", "=", "old.grd"},
            {"remap", "bad.grd", "ll,40,-100,3,3,1,1", "=", "new.grd"},
            {"sqrt", "bad.grd", "=", "new.grd"},
            {"sum", "bad.grd", "=", "old.grd"},
            {"val", "bad.grd", "ll:40,-100"},
        };
        for (const auto &c : commands) {
            std::string what;
            for (const auto &w : c) what += w + " ";
            std::vector<std::string> w = c;
            std::vector<char *> argv;
            for (std::string &s : w) argv.push_back(s.data());
            EXPECT_EQ(GRD_math_command(static_cast<int>(argv.size()), argv.data()), 0) << what;
            EXPECT_NE(all_messages().find("GRD_math_command: Invalid grid domain"), std::string::npos)
                << what << all_messages();
            EXPECT_FALSE(fs::exists(path("new.grd"))) << what;
            EXPECT_EQ(slurp(path("old.grd")), kept) << what;
            EXPECT_TRUE(printed().empty()) << what;
        }
        // Why, as the map module says it (once for a domain) or as the
        // calculator measures the window.
        EXPECT_NE(all_messages().find(d.why), std::string::npos) << all_messages();
        messages().clear();
        ASSERT_EQ(run({"max", "bad.grd"}), 1) << all_messages();
        EXPECT_EQ(printed(), std::vector<std::string>{"25.000000 \n"});
    }
    // Grids on domains the map takes are remapped and written as before:
    // rows up to a pole (and half a row past it), a whole globe and a bit
    // more, Mercator maps at 89 degrees and at the projection's limit of
    // 89.9 (refused before: its float centre lies above the double 89.9),
    // spacings of a few metres.
    for (const char *ok : {"lamb:25:-95:25:25,40,-100,5,5,0.5,0.5", "ll,80,-100,5,5,1,5", "ll,80,-100,5,5,1,5.5",
                           "ll,0,0,3,3,360,90", "ll,0,0,3,3,300,1", "me,89,-100,5,5,1,1", "me,89.9,-100,5,5,1,1",
                           "me,-89.9,-100,5,5,1,1", "ll,40,-100,5,5,1e-4,1e-4",
                           "lamb:25:-95:25:25,40,-100,5,5,1e-3,1e-3"}) {
        SCOPED_TRACE(ok);
        MAP_reset_state();
        messages().clear();
        fs::remove(path("new.grd"));
        ASSERT_EQ(run({"remap", "t.grd", ok, "=", "new.grd"}), 1) << all_messages();
        EXPECT_TRUE(fs::exists(path("new.grd")));
    }
}

TEST_F(GridCommand, ReportsOnOneFile)
{
    grid_file("t.grd", [](int i) { return i == 3 ? -9999.0f : static_cast<float>(i); });
    struct Case {
        std::vector<std::string> words;
        const char *line;
    } cases[] = {
        {{"max", "t.grd"}, "24.000000 \n"},
        {{"MIN", "t.grd", "="}, "0.000000 \n"},
        {{"maxmin", "t.grd"}, "24.000000 0.000000 \n"},
        {{"avgnum", "t.grd"}, "12.375000 24.000000 \n"},
    };
    for (const Case &c : cases) {
        messages().clear();
        std::vector<std::string> w = c.words;
        std::vector<char *> argv;
        for (std::string &s : w) argv.push_back(s.data());
        ASSERT_EQ(GRD_math_command(static_cast<int>(argv.size()), argv.data()), 1) << c.words[0] << all_messages();
        const auto p = printed();
        ASSERT_EQ(p.size(), 1u) << c.words[0] << all_messages();
        EXPECT_EQ(p[0], c.line) << c.words[0];
    }
    grid_file("gone.grd", [](int) { return -9999.0f; });
    messages().clear();
    ASSERT_EQ(run({"max", "gone.grd"}), 1);
    ASSERT_EQ(printed().size(), 1u);
    EXPECT_EQ(printed()[0], "-- \n");

    messages().clear();
    ASSERT_EQ(run({"info", "t.grd"}), 1);
    std::string text;
    for (const auto &m : messages()) text += m.text;
    EXPECT_NE(text.find("Model: 89 Ltype: 100 Level: 500 Var: 11 [K] Hour: 12 Grid: 212\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Proj: 2 Lat: 40.00 Lon: -100.00 NX: 5 NY: 5 DX: 0.50 DY: 0.50\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Domain: "), std::string::npos) << text;
    EXPECT_EQ(run({"max", "none.grd"}), 0);
}

TEST_F(GridCommand, ValuesAndLocations)
{
    grid_file("t.grd", [](int i) { return static_cast<float>(i); });
    ASSERT_EQ(run({"val", "t.grd", "id", "KTST", "ll:40.25,-99.75", "1.5,2", "ID:ktst", "LL", "41,-101"}), 1)
        << all_messages();
    auto p = printed();
    ASSERT_EQ(p.size(), 5u) << all_messages();
    EXPECT_EQ(p[0], "12.000000\n");  // point (2, 2)
    EXPECT_EQ(p[1], "10.000000\n");  // (2.5, 1.5): the mean of points 7, 8, 12 and 13
    EXPECT_EQ(p[2], "11.500000\n");  // (1.5, 2)
    EXPECT_EQ(p[3], "12.000000\n");
    EXPECT_EQ(p[4], "0.000000\n");
    // "plot_format" when it is a number format; a point off the grid.
    RES_put("plot_format", "%.1f");
    messages().clear();
    ASSERT_EQ(run({"val", "t.grd", "3,4", "id", "KOFF"}), 1);
    p = printed();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], "23.0\n");
    EXPECT_EQ(p[1], "-9999.0\n");
    // A format that would read what is not there falls back to "%f".
    RES_put("plot_format", "%s%n");
    messages().clear();
    ASSERT_EQ(run({"val", "t.grd", "1,1"}), 1);
    ASSERT_EQ(printed().size(), 1u);
    EXPECT_EQ(printed()[0], "6.000000\n");
    EXPECT_NE(all_messages().find("GRD_math_command: Not a number format: %s%n\n"), std::string::npos);
    RES_put("plot_format", "");

    // Points that are not two numbers, an unknown station.
    for (const char *bad : {"1.5", "1.5,", "a,b", "1,2,3", "ll:40", "idx"}) {
        messages().clear();
        EXPECT_EQ(run({"val", "t.grd", bad}), 0) << bad;
    }
    EXPECT_EQ(run({"val", "t.grd", "id", "NOPE"}), 0);
    EXPECT_NE(all_messages().find("GRD_math_command: Station not found: NOPE\n"), std::string::npos);

    messages().clear();
    ASSERT_EQ(run({"loc", "t.grd", "ll", "40.5,-99"}), 1);
    ASSERT_EQ(run({"loc", "t.grd", "id:KTST"}), 1);
    ASSERT_EQ(run({"loc", "t.grd", "4,0"}), 1);
    p = printed();
    ASSERT_EQ(p.size(), 3u) << all_messages();
    EXPECT_EQ(p[0], "4.000000 1.000000\n");
    EXPECT_EQ(p[1], "2.000000 2.000000\n");
    EXPECT_EQ(p[2], "41.000000 -99.000000\n");
    EXPECT_EQ(run({"loc", "t.grd", "4;0"}), 0);
}

TEST_F(GridCommand, AccumulationOverFiles)
{
    grid_file("f.grd", [](int i) { return i == 1 ? 3.0f : 5.0f; });
    grid_file("g.grd", [](int i) { return i == 2 ? -9999.0f : i == 1 ? 6.0f : 9.0f; });
    grid_file("h.grd", [](int i) { return i == 1 ? 9.0f : 7.0f; });
    ASSERT_EQ(run({"max", "f.grd", "g.grd", "h.grd", "=", "mx.grd"}), 1) << all_messages();
    ASSERT_EQ(run({"min", "f.grd", "g.grd", "h.grd", "=", "mn.grd"}), 1);
    ASSERT_EQ(run({"sum", "f.grd", "g.grd", "h.grd", "=", "sm.grd"}), 1);
    ASSERT_EQ(run({"avg", "f.grd", "g.grd", "h.grd", "=", "av.grd"}), 1);
    Grid mx, mn, sm, av;
    ASSERT_TRUE(written("mx.grd", mx));
    ASSERT_TRUE(written("mn.grd", mn));
    ASSERT_TRUE(written("sm.grd", sm));
    ASSERT_TRUE(written("av.grd", av));
    EXPECT_EQ(mx.at(0), 9);
    EXPECT_EQ(mx.at(2), -9999.0f);
    EXPECT_EQ(mn.at(0), 5);
    EXPECT_EQ(sm.at(0), 21);
    EXPECT_EQ(sm.at(2), -9999.0f);
    EXPECT_EQ(av.at(1), 6);
    EXPECT_EQ(av.at(0), 7);

    // An unreadable file and a grid of another size are passed over: the
    // mean is that of the grids combined.
    Grid big;
    dated_grid(big, 6, 5, [](int) { return 100.0f; });
    save("big.grd", 2, {&big.r});
    messages().clear();
    ASSERT_EQ(run({"avg", "f.grd", "g.grd", "none.grd", "big.grd", "=", "av2.grd"}), 1);
    EXPECT_NE(all_messages().find("GRD_math_file: Grid of 6 x 5, not 5 x 5, passed over: big.grd\n"),
              std::string::npos)
        << all_messages();
    Grid av2;
    ASSERT_TRUE(written("av2.grd", av2));
    EXPECT_EQ(av2.at(1), 4.5f);
    EXPECT_EQ(av2.at(0), 7);

    // An abbreviation names the result's variable.
    ASSERT_EQ(run({"sum-rh", "f.grd", "h.grd", "=", "rh.grd"}), 1);
    Grid rh;
    ASSERT_TRUE(written("rh.grd", rh));
    EXPECT_EQ(rh.r.var, 52);
    EXPECT_EQ(rh.at(1), 12);

    // Upper case is no accumulation but a function name, which GRD_math does
    // not know.
    messages().clear();
    EXPECT_EQ(run({"MAX", "f.grd", "g.grd", "=", "MX.grd"}), 0);
    EXPECT_NE(all_messages().find("GRD_math: Math function not available: MAX\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("MX.grd")));
}

// An accumulation over no further file is the first file's grid ("sum f =
// out", and "==" that ends the file words as "=" does); "max f = out" is
// the report form and prints the largest value.
TEST_F(GridCommand, AccumulationOverOneFile)
{
    grid_file("f.grd", [](int i) { return i == 1 ? 3.0f : 5.0f; });
    struct Case {
        std::vector<std::string> words;
        const char *out;
    } cases[] = {
        {{"sum", "f.grd", "=", "s.grd"}, "s.grd"},     {{"sum", "f.grd", "==", "s2.grd"}, "s2.grd"},
        {{"max", "f.grd", "==", "mx.grd"}, "mx.grd"},  {{"min", "f.grd", "==", "mn.grd"}, "mn.grd"},
        {{"avg", "f.grd", "==", "av.grd"}, "av.grd"},  {{"sum-rh", "f.grd", "=", "rh.grd"}, "rh.grd"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> w = c.words;
        std::vector<char *> argv;
        for (std::string &x : w) argv.push_back(x.data());
        messages().clear();
        ASSERT_EQ(GRD_math_command(static_cast<int>(argv.size()), argv.data()), 1) << c.out << all_messages();
        Grid o;
        ASSERT_TRUE(written(c.out, o)) << c.out;
        EXPECT_EQ(o.at(0), 5.0f) << c.out;
        EXPECT_EQ(o.at(1), 3.0f) << c.out;
        EXPECT_TRUE(printed().empty()) << c.out;
    }
    Grid rh;
    ASSERT_TRUE(written("rh.grd", rh));
    EXPECT_EQ(rh.r.var, 52);
    messages().clear();
    ASSERT_EQ(run({"max", "f.grd", "=", "r.grd"}), 1);
    ASSERT_EQ(printed().size(), 1u);
    EXPECT_EQ(printed()[0], "5.000000 \n");
    EXPECT_FALSE(fs::exists(path("r.grd")));
}

// Command lines drawn from the words of every form, right and wrong: each
// one the calculator does not carry out says why.
TEST_F(GridCommand, EveryRefusalSaysWhy)
{
    grid_file("a.grd", ramp);
    grid_file("b.grd", ramp);
    Grid big;
    dated_grid(big, 6, 5, ramp);
    save("big.grd", 2, {&big.r});
    const std::vector<std::string> words = {
        "max",   "min",   "sum",  "avg",   "maxmin", "info",  "domain", "add",   "sub",       "mod",
        "piece", "1x2",   "unit", "C",     "remap",  "LL:5:5:40:-100:0.5:0.5", "cutoff", "lower", "val",
        "loc",   "2,2",   "ll",   "id",    "KTST",   "sqrt",  "wspd",   "=",     "==",        "a.grd",
        "b.grd", "big.grd", "no.grd", "#1", "#x",    "#cor",  "a.grd#", "a.grd#9", "a.grd#-1", "o.grd",
        "-",     "",      "sum-rh", "5",   "higher",
    };
    const std::vector<std::string> forms = {"max", "min", "sum", "avg", "maxmin", "info", "piece", "unit",
                                            "remap", "cutoff", "val", "loc", "sqrt", "sum-rh", "a.grd"};
    const std::vector<std::string> files = {"a.grd", "b.grd", "big.grd", "no.grd", "a.grd#", "a.grd#9", "#1"};
    // Grids written to standard output go nowhere.
    std::fflush(stdout);
    const int saved = dup(1);
    ASSERT_GE(saved, 0);
    FILE *null = std::fopen("/dev/null", "w");
    ASSERT_NE(null, nullptr);
    ASSERT_GE(dup2(fileno(null), 1), 0);
    std::fclose(null);
    unsigned seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    std::vector<std::string> silent;
    int done = 0;
    for (int k = 0; k < 600; ++k) {
        // Mostly a command word, then a file word, then any words.
        const int n = 1 + static_cast<int>(next() % 6);
        std::vector<std::string> w;
        for (int i = 0; i < n; ++i) {
            const std::vector<std::string> &from = i == 0 && next() % 4 ? forms : i == 1 && next() % 4 ? files : words;
            w.push_back(from[next() % from.size()]);
        }
        std::vector<char *> argv;
        for (std::string &x : w) argv.push_back(x.data());
        messages().clear();
        const int r = GRD_math_command(n, argv.data());
        done += r;
        const bool said = std::any_of(messages().begin(), messages().end(),
                                      [](const auto &m) { return m.type == 192 || m.type == 64; });
        if (r != 1 && !said) {
            std::string line;
            for (const auto &x : w) line += "'" + x + "' ";
            silent.push_back(line);
        }
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    EXPECT_TRUE(silent.empty()) << silent.size() << " silent, the first: " << silent[0];
    EXPECT_GT(done, 0);
}

TEST_F(GridCommand, MathFileDirectly)
{
    grid_file("f.grd", [](int) { return 1.0f; });
    char *files[] = {const_cast<char *>("f.grd"), const_cast<char *>("none.grd"), const_cast<char *>("=out"),
                     const_cast<char *>("f.grd")};
    char max_name[] = "max", upper[] = "Max";
    // Entry 0 without a grid cannot accumulate.
    messages().clear();
    EXPECT_EQ(GRD_math_file(max_name, files, 4), 0);
    EXPECT_NE(all_messages().find("GRD_math_file: Invalid grids\n"), std::string::npos);
    EXPECT_EQ(GRD_math_file(upper, files, 4), -1);

    Grid g;
    dated_grid(g, 5, 5, [](int) { return 2.0f; });
    GRD_move(GRD_get_grid(0), &g.r);
    char avg_name[] = "avg";
    EXPECT_EQ(GRD_math_file(avg_name, files, 4), 2);  // up to "=out", the unreadable file counted
    EXPECT_EQ(GRD_get_grid(0)->grid[0], 1.5f);
    EXPECT_EQ(GRD_math_file(avg_name, files + 2, 2), 0);
}

TEST_F(GridCommand, GridFunctions)
{
    grid_file("a.grd", ramp);
    grid_file("b.grd", [](int) { return 2.0f; });
    ASSERT_EQ(run({"sqrt", "a.grd", "=", "sq.grd"}), 1) << all_messages();
    ASSERT_EQ(run({"pow", "a.grd", "#2", "=", "pw.grd"}), 1) << all_messages();
    ASSERT_EQ(run({"interp", "a.grd", "#0.25", "b.grd", "=", "ip.grd"}), 1) << all_messages();
    ASSERT_EQ(run({"copy-rh", "a.grd", "=", "cp.grd"}), 1) << all_messages();
    Grid sq, pw, ip, cp;
    ASSERT_TRUE(written("sq.grd", sq));
    ASSERT_TRUE(written("pw.grd", pw));
    ASSERT_TRUE(written("ip.grd", ip));
    ASSERT_TRUE(written("cp.grd", cp));
    EXPECT_NEAR(sq.at(8), 3, 1e-6);
    EXPECT_NEAR(pw.at(8), 81, 1e-4);
    EXPECT_NEAR(ip.at(8), (2 - 9) * 0.25 + 9, 1e-5);
    EXPECT_EQ(cp.r.var, 52);
    EXPECT_EQ(cp.at(8), 9);
    EXPECT_EQ(sq.r.level, 500);

    messages().clear();
    EXPECT_EQ(run({"interp", "a.grd", "b.grd", "#0.5", "#1", "=", "x.grd"}), 0);
    EXPECT_NE(all_messages().find("GRD_math_command: Too many inputs for interp: at most 3\n"), std::string::npos);
    EXPECT_EQ(run({"pow", "a.grd", "none.grd", "=", "x.grd"}), 0);
    EXPECT_EQ(run({"pow", "a.grd", "#two", "=", "x.grd"}), 0);
    EXPECT_EQ(run({"nosuch", "a.grd", "=", "x.grd"}), 0);
    EXPECT_FALSE(fs::exists(path("x.grd")));
    // Functions of winds and derivatives answer through GRD_math whether
    // they are built or not; the command itself does not care.
    const int r = run({"wspd", "a.grd", "b.grd", "=", "ws.grd"});
    EXPECT_EQ(r == 1, fs::exists(path("ws.grd")));
}

TEST_F(GridCommand, FileWordsSelectionsAndCurrentFiles)
{
    // Two records: the selection after '+' chooses the 850 mb one.
    Grid t5, t8;
    dated_grid(t5, 5, 5, [](int) { return 250.0f; }, 11, 500);
    dated_grid(t8, 5, 5, [](int) { return 280.0f; }, 11, 850);
    save("two.grd", 2, {&t5.r, &t8.r});
    messages().clear();
    ASSERT_EQ(run({"max", "two.grd+12:850:t"}), 1);
    ASSERT_EQ(printed().size(), 1u);
    EXPECT_EQ(printed()[0], "280.000000 \n");
    ASSERT_EQ(run({"two.grd+12:850:t", "sub", "two.grd+12:500:t", "=", "d.grd"}), 1) << all_messages();
    Grid d;
    ASSERT_TRUE(written("d.grd", d));
    EXPECT_EQ(d.at(0), 30);

    // A convention word names the convention's current file.
    text("name_conv", "daily %G/d_%y%m%d%h.grd - 0\n");
    save("d_24031512.grd", 2, {&t8.r});
    RES_put("current", "#202403151200");
    messages().clear();
    ASSERT_EQ(run({"max", "daily"}), 1) << all_messages();
    ASSERT_EQ(printed().size(), 1u);
    EXPECT_EQ(printed()[0], "280.000000 \n");
    ASSERT_EQ(run({"daily", "add", "#1", "=", "daily"}), 1) << all_messages();
    Grid back;
    // The output word names the convention too: the file of the input's date.
    ASSERT_TRUE(written("d_24031512.grd", back));
    EXPECT_EQ(back.at(0), 281);
    RES_put("current", "");

    // "grdfmt=" in "parameter" sets the value format of text grids.
    RES_put("parameter", "x,grdfmt=%.3f");
    EXPECT_EQ(run({"max", "two.grd"}), 1);
    EXPECT_STREQ(GRD_get_format(), "%.3f");
}

// Grids of one size on different domains are refused by the forms that
// combine two grids point by point, naming both words; a difference within
// the rounding of the file formats is the same domain.
TEST_F(GridCommand, GridsOfDifferentDomainsAreNotCombined)
{
    grid_file("a.grd", ramp);
    auto variant = [&](const std::string &name, auto change) {
        Grid g;
        dated_grid(g, 5, 5, ramp);
        change(g.r.domain);
        save(name, 2, {&g.r});
    };
    variant("round.grd", [](Domain &d) { d.clat += 2e-5f; d.clon -= 360.0f; });
    variant("flip.grd", [](Domain &d) { d.dy = -d.dy; });           // row 0 the southern row
    variant("shift.grd", [](Domain &d) { d.clon += 0.5f * d.dx; });  // half a point east
    variant("ps.grd", [](Domain &d) { d.proj = 1; });                // another projection
    for (const char *other : {"flip.grd", "shift.grd", "ps.grd"}) {
        for (const std::vector<std::string> &words :
             {std::vector<std::string>{"a.grd", "add", other, "=", "o.grd"},
              std::vector<std::string>{other, "sub", "a.grd", "=", "o.grd"},
              std::vector<std::string>{"wspd", "a.grd", other, "=", "o.grd"}}) {
            std::vector<std::string> w = words;
            std::vector<char *> argv;
            for (std::string &x : w) argv.push_back(x.data());
            messages().clear();
            EXPECT_EQ(GRD_math_command(static_cast<int>(argv.size()), argv.data()), 0) << words[0] << " " << other;
            const std::string first = words[0] == "wspd" ? words[1] : words[0];
            const std::string second = words[0] == "wspd" ? words[2] : words[2];
            EXPECT_NE(all_messages().find("GRD_math_command: Grids of different domains: " + first + " and " + second +
                                          "\n"),
                      std::string::npos)
                << all_messages();
            EXPECT_FALSE(fs::exists(path("o.grd"))) << words[0] << " " << other;
        }
        // An accumulation passes such a file over, as one of another size.
        messages().clear();
        ASSERT_EQ(run({"sum", "a.grd", other, "a.grd", "=", "o.grd"}), 1);
        EXPECT_NE(all_messages().find(std::string("GRD_math_file: Grid of another domain passed over: ") + other),
                  std::string::npos)
            << all_messages();
        Grid o;
        ASSERT_TRUE(written("o.grd", o));
        EXPECT_EQ(o.at(7), 16.0f);
        fs::remove(path("o.grd"));
    }
    ASSERT_EQ(run({"a.grd", "add", "round.grd", "=", "o.grd"}), 1) << all_messages();
    Grid o;
    ASSERT_TRUE(written("o.grd", o));
    EXPECT_EQ(o.at(7), 16.0f);
}

// The centre of domain `d` moved by fx and fy of its spacing in its plane.
void shift(Domain &d, float fx, float fy)
{
    Domain saved;
    MAP_get_domain(&saved);
    MAP_domain(&d);
    float x = 0, y = 0;
    ASSERT_TRUE(MAP_tran_point(d.clat, d.clon, &x, &y));
    ASSERT_TRUE(MAP_untran_point(x + fx * d.dx, y + fy * d.dy, &d.clat, &d.clon));
    MAP_domain(&saved);
}

// Domain `d` on projection `proj` about its centre, with the spacing
// `spacing` (degrees on the latitude/longitude projection, plane units of
// 100 km on the others): the projections of the domain tests.
void on_projection(Domain &d, int proj, float spacing)
{
    d.proj = proj;
    switch (proj) {
    case 1:
        d.plat = 90.0f;
        d.plon = -105.0f;
        d.param[0] = 60.0f;
        break;
    case 3:
        d.plat = 0.0f;
        d.plon = -100.0f;
        break;
    case 4:
        d.plat = 90.0f;
        d.plon = -95.0f;
        d.param[0] = d.param[1] = 25.0f;
        d.param[2] = 1.0f;
        break;
    case 6:
        d.plat = d.clat;
        d.plon = d.clon;
        break;
    }
    d.dx = d.dy = spacing;
}

// Centres are compared in grid spacings, in the first grid's plane: two
// grids of 0.001 degree (or 100 m) half a point apart are two domains, on
// every projection; centres one float step apart are the same.  A pole or
// parameter the projection does not use is not compared: a
// latitude/longitude grid with its pole left out is the grid whose pole is
// the equator under its centre, as the readers of the formats give it.
TEST_F(GridCommand, DomainsComparedInGridSpacings)
{
    struct Base {
        const char *name;
        void (*set)(Domain &);
    } bases[] = {
        {"ll", [](Domain &d) { on_projection(d, 2, 0.001f); }},
        {"ps", [](Domain &d) { on_projection(d, 1, 0.001f); }},  // 100 m
        {"lc", [](Domain &d) { on_projection(d, 4, 0.001f); }},
        {"me", [](Domain &d) { on_projection(d, 3, 0.001f); }},
    };
    struct Change {
        const char *what;
        bool same;
        void (*change)(Domain &);
    } changes[] = {
        {"one float step east", true, [](Domain &d) { d.clon = std::nextafter(d.clon, 0.0f); }},
        {"one float step south", true, [](Domain &d) { d.clat = std::nextafter(d.clat, 0.0f); }},
        {"half a point east", false, [](Domain &d) { shift(d, 0.5f, 0.0f); }},
        {"half a point north", false, [](Domain &d) { shift(d, 0.0f, 0.5f); }},
        {"a tenth of a point west", false, [](Domain &d) { shift(d, -0.1f, 0.0f); }},
    };
    for (const Base &b : bases) {
        Grid g;
        dated_grid(g, 5, 5, ramp);
        b.set(g.r.domain);
        save("a.grd", 2, {&g.r});
        for (const Change &c : changes) {
            Grid h;
            dated_grid(h, 5, 5, ramp);
            b.set(h.r.domain);
            c.change(h.r.domain);
            save("b.grd", 2, {&h.r});
            messages().clear();
            EXPECT_EQ(run({"a.grd", "sub", "b.grd", "=", "o.grd"}), c.same ? 1 : 0)
                << b.name << ": " << c.what << "\n" << all_messages();
            EXPECT_EQ(all_messages().find("Grids of different domains") == std::string::npos, c.same)
                << b.name << ": " << c.what;
        }
        // The hemisphere of the pole is part of a polar or conic projection.
        if (g.r.domain.proj == 1 || g.r.domain.proj == 4) {
            Grid h;
            dated_grid(h, 5, 5, ramp);
            b.set(h.r.domain);
            h.r.domain.plat = -90.0f;
            save("b.grd", 2, {&h.r});
            EXPECT_EQ(run({"a.grd", "sub", "b.grd", "=", "o.grd"}), 0) << b.name;
        }
    }
    // The pole of a latitude/longitude grid: left out, or the equator under
    // the centre, or any latitude (which that projection does not use).
    Grid a, b, c;
    dated_grid(a, 5, 5, ramp);
    dated_grid(b, 5, 5, ramp);
    dated_grid(c, 5, 5, ramp);
    b.r.domain.plat = 0.0f;
    b.r.domain.plon = b.r.domain.clon;
    c.r.domain.plat = 30.0f;
    save("a.grd", 2, {&a.r});
    save("b.grd", 2, {&b.r});
    save("c.grd", 2, {&c.r});
    EXPECT_EQ(run({"a.grd", "sub", "b.grd", "=", "o.grd"}), 1) << all_messages();
    EXPECT_EQ(run({"c.grd", "add", "b.grd", "=", "o.grd"}), 1) << all_messages();
}

// The centre of domain `d` moved by fx and fy of its spacing, measured on
// the sphere at the centre (plane units of 100 km on a sphere of radius
// 63.7122): for a projection the map module has no transforms for.
void shift_on_sphere(Domain &d, float fx, float fy)
{
    const double per_degree = 63.7122 * M_PI / 180.0;
    d.clat = static_cast<float>(d.clat + fy * d.dy / per_degree);
    d.clon = static_cast<float>(d.clon + fx * d.dx / (per_degree * std::cos(d.clat * M_PI / 180.0)));
}

// Centres may lie a thousandth of the spacing apart and no more, at
// ordinary spacings too and on every projection: copies moved by a
// hundredth of a point are other domains, copies moved by a ten-thousandth
// are the same grid and subtract to 0.  A 40 km Lambert grid moved by
// 0.22 km or by 3.3 km (a two-hundredth and a twelfth of a point) is
// another domain.  The spacing of a projection is in plane units of 100 km
// (0.4 for 40 km); a gnomonic grid, which the map module cannot place,
// is measured in the same units on the sphere (it was once measured in
// degrees, which refused a grid at 80N moved east by half the distance
// allowed).
TEST_F(GridCommand, CentresWithinAThousandthOfTheSpacing)
{
    struct Base {
        const char *name;
        int proj;
        float spacing, clat;
    } bases[] = {
        {"ll 0.5 degree", 2, 0.5f, 40.0f},         {"lc 40 km", 4, 0.4f, 40.0f},
        {"ps 60 km", 1, 0.6f, 40.0f},              {"me 25 km", 3, 0.25f, 40.0f},
        {"gnomonic 40 km at 60N", 6, 0.4f, 60.0f}, {"gnomonic 40 km at 80N", 6, 0.4f, 80.0f},
    };
    struct Move {
        const char *what;
        bool same;
        float fx, fy;  // fractions of the spacing
    } moves[] = {
        {"1/100 east", false, 0.01f, 0.0f},          {"1/100 north", false, 0.0f, 0.01f},
        {"1/100 south-west", false, -0.01f, -0.01f}, {"1/10000 east", true, 1e-4f, 0.0f},
        {"1/10000 north", true, 0.0f, 1e-4f},        {"1/10000 south-west", true, -1e-4f, -1e-4f},
        // Half and twice the distance allowed.
        {"1/2000 east", true, 5e-4f, 0.0f},          {"1/2000 north", true, 0.0f, 5e-4f},
        {"1/500 east", false, 2e-3f, 0.0f},          {"1/500 north", false, 0.0f, 2e-3f},
    };
    auto check = [&](const Base &b, const std::string &what, bool same, float fx, float fy) {
        // The package netCDF grid file keeps any projection; the text
        // grid file the four it has words for.
        const bool gnomonic = b.proj == 6;
        RES_put("out_file", gnomonic ? "cdf" : "zev");
        Grid g, h;
        dated_grid(g, 5, 5, ramp);
        dated_grid(h, 5, 5, ramp);
        for (Domain *d : {&g.r.domain, &h.r.domain}) {
            d->clat = b.clat;
            on_projection(*d, b.proj, b.spacing);
        }
        if (gnomonic)
            shift_on_sphere(h.r.domain, fx, fy);
        else
            shift(h.r.domain, fx, fy);
        save("a.grd", gnomonic ? 11 : 2, {&g.r});
        save("b.grd", gnomonic ? 11 : 2, {&h.r});
        fs::remove(path("o.grd"));
        messages().clear();
        EXPECT_EQ(run({"a.grd", "sub", "b.grd", "=", "o.grd"}), same ? 1 : 0)
            << b.name << ": " << what << "\n" << all_messages();
        if (!same) {
            EXPECT_NE(all_messages().find("GRD_math_command: Grids of different domains: a.grd and b.grd\n"),
                      std::string::npos)
                << b.name << ": " << what << "\n" << all_messages();
            EXPECT_FALSE(fs::exists(path("o.grd"))) << b.name << ": " << what;
            return;
        }
        Grid o;
        ASSERT_TRUE(written("o.grd", o)) << b.name << ": " << what;
        for (int i = 0; i < 25; ++i) ASSERT_EQ(o.at(i), 0.0f) << b.name << ": " << what << " point " << i;
    };
    for (const Base &b : bases)
        for (const Move &m : moves) check(b, m.what, m.same, m.fx, m.fy);
    for (const float km : {0.22f, 3.3f}) {
        check(bases[1], std::to_string(km) + " km east", false, km / 40.0f, 0.0f);
        check(bases[1], std::to_string(km) + " km north", false, 0.0f, km / 40.0f);
    }
}

// The same on a Lambert grid of real GRIB files, editions 1 and 2: the
// Japanese 20 km sea-level pressure grid made a 40 km grid, and copies
// whose first point lies 0.002 degree (0.22 km), 0.0036 degree (a hundredth
// of a point) and 0.03 degree (3.3 km) further north, and, in edition 2,
// which keeps micro-degrees, 0.00004 degree (4 m, a ten-thousandth).
//   grib_set -s DxInMetres=40000,DyInMetres=40000 jma.grib1 l40.grib1
//   grib_set -s latitudeOfFirstGridPointInDegrees=10.765 l40.grib1 m022.grib1
//   grib_set -s edition=2 l40.grib1 l40.grib2  (and of each copy)
TEST_F(GridCommand, LambertGribCopiesMovedByAFractionOfAPoint)
{
    const std::string jma = std::string(ZEV_SHARED_DATA) + "/grib1/jma.grib1";
    if (!fs::exists(jma)) GTEST_SKIP() << "shared GRIB data not present: " << jma;
    if (!peer::tool("grib_set")) GTEST_SKIP() << "grib_set not installed";
    auto sh = [&](const std::string &cmd) {
        ASSERT_EQ(std::system(("cd " + dir.string() + " && " + cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
    };
    sh("grib_set -s DxInMetres=40000,DyInMetres=40000 " + jma + " l40.grib1");
    sh("grib_set -s edition=2 l40.grib1 l40.grib2");
    for (const char *moved : {"m022:10.765", "m036:10.7666", "m33:10.793", "m0004:10.76304"}) {
        const std::string name = std::string(moved).substr(0, std::string(moved).find(':'));
        const std::string lat = std::strchr(moved, ':') + 1;
        sh("grib_set -s edition=2,latitudeOfFirstGridPointInDegrees=" + lat + " l40.grib1 " + name + ".grib2");
        if (name != "m0004") sh("grib_set -s latitudeOfFirstGridPointInDegrees=" + lat + " l40.grib1 " + name + ".grib1");
    }
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"l40.grib1", "l40.grib2", true},   {"l40.grib2", "l40.grib1", true},   {"l40.grib2", "m0004.grib2", true},
        {"l40.grib1", "m022.grib1", false}, {"l40.grib1", "m022.grib2", false}, {"l40.grib2", "m036.grib2", false},
        {"l40.grib1", "m036.grib1", false}, {"l40.grib1", "m33.grib1", false},  {"l40.grib2", "m33.grib2", false},
    };
    for (const Case &c : cases) {
        fs::remove(path("o.grd"));
        messages().clear();
        EXPECT_EQ(run({c.a, "sub", c.b, "=", "o.grd"}), c.same ? 1 : 0) << c.a << " " << c.b << "\n" << all_messages();
        if (!c.same) {
            EXPECT_NE(all_messages().find(std::string("GRD_math_command: Grids of different domains: ") + c.a + " and " +
                                          c.b + "\n"),
                      std::string::npos)
                << all_messages();
            continue;
        }
        Grid o;
        ASSERT_TRUE(written("o.grd", o)) << c.a << " " << c.b;
        ASSERT_EQ(o.r.domain.nx * o.r.domain.ny, 325 * 257);
        for (int i = 0; i < 325 * 257; ++i) ASSERT_EQ(o.at(i), 0.0f) << c.a << " " << c.b << " point " << i;
    }
}

// A record number after '#' in a file word selects that record of the
// file, in every form; one past the last record is refused; a word without
// one reads the first record, whatever the word before selected.
TEST_F(GridCommand, RecordNumbersOfFileWords)
{
    Grid r0, r1;
    dated_grid(r0, 5, 5, [](int) { return 250.0f; }, 11, 500);
    dated_grid(r1, 5, 5, [](int) { return 280.0f; }, 11, 850);
    save("two.grd", 2, {&r0.r, &r1.r});
    struct Case {
        std::vector<std::string> words;
        int result;
        const char *line;  // the value printed, or the value at point 0 of o.grd
    } cases[] = {
        {{"max", "two.grd#1"}, 1, "280.000000 \n"},
        {{"max", "two.grd"}, 1, "250.000000 \n"},
        {{"val", "two.grd#1", "2,2"}, 1, "280.000000\n"},
        {{"two.grd#1", "sub", "two.grd", "=", "o.grd"}, 1, "30"},
        {{"two.grd#1", "add", "#1", "=", "o.grd"}, 1, "281"},
        {{"max", "two.grd#2"}, 0, nullptr},
        {{"max", "two.grd#x"}, 0, nullptr},
        {{"max", "two.grd#1+12:850:t"}, 0, nullptr},
        // Words that are no record number read nothing (they once read
        // record 0, or record 3 of "#3x").
        {{"max", "two.grd#"}, 0, nullptr},
        {{"max", "two.grd#-1"}, 0, nullptr},
        {{"max", "two.grd#3x"}, 0, nullptr},
        {{"max", "two.grd#4294967297"}, 0, nullptr},
        {{"max", "two.grd#2147483648"}, 0, nullptr},
        {{"two.grd#", "sub", "two.grd", "=", "o.grd"}, 0, nullptr},
        {{"two.grd", "sub", "two.grd#4294967297", "=", "o.grd"}, 0, nullptr},
        {{"two.grd#2147483648", "add", "#1", "=", "o.grd"}, 0, nullptr},
    };
    for (const Case &c : cases) {
        std::string what;
        for (const auto &x : c.words) what += x + " ";
        std::vector<std::string> w = c.words;
        std::vector<char *> argv;
        for (std::string &x : w) argv.push_back(x.data());
        messages().clear();
        fs::remove(path("o.grd"));
        ASSERT_EQ(GRD_math_command(static_cast<int>(argv.size()), argv.data()), c.result) << what << all_messages();
        if (!c.result) {
            EXPECT_FALSE(all_messages().empty()) << what;
            EXPECT_TRUE(printed().empty()) << what;
            EXPECT_FALSE(fs::exists(path("o.grd"))) << what;
            continue;
        }
        Grid o;
        if (written("o.grd", o)) {
            EXPECT_EQ(o.at(0), std::stof(c.line)) << what;
        } else {
            ASSERT_EQ(printed().size(), 1u) << what;
            EXPECT_EQ(printed()[0], c.line) << what;
        }
    }
}

// GRD_read_file reads the record a record word names, and refuses with a
// message, reading nothing, a word that is no record number.
TEST_F(GridCommand, RecordWordsOfGridFileNames)
{
    Grid r0, r1;
    dated_grid(r0, 5, 5, [](int) { return 250.0f; }, 11, 500);
    dated_grid(r1, 5, 5, [](int) { return 280.0f; }, 11, 850);
    save("two.grd", 2, {&r0.r, &r1.r});
    struct Case {
        const char *word;
        float value;  // at point 0; 0: refused
    } cases[] = {
        {"#1", 280.0f}, {"#0", 250.0f}, {"#1:C", 280.0f - 273.15f}, {"#01", 280.0f}, {"#", 0},
        {"#-1", 0},     {"#3x", 0},     {"#4294967297", 0},         {"#2147483648", 0}, {"#+1", 0},
        {"# 1", 0},     {"#:C", 0},     {"#x", 0},
    };
    for (const Case &c : cases) {
        messages().clear();
        Grid g;
        GRD_info info{};
        int type = 0;
        const int r = GRD_read_file((path("two.grd") + c.word).c_str(), &g.r, &info, &type);
        if (c.value != 0) {
            ASSERT_EQ(r, 1) << c.word << all_messages();
            EXPECT_NEAR(g.at(0), c.value, 1e-4) << c.word;
            continue;
        }
        EXPECT_NE(r, 1) << c.word;
        EXPECT_EQ(g.r.grid, nullptr) << c.word;
        EXPECT_NE(all_messages().find(std::string("GRD_parse_params: Invalid record number: ") + c.word + "\n"),
                  std::string::npos)
            << c.word << ": " << all_messages();
    }
}

// The RFC precipitation record, whose parameter no table of the package
// names, has one variable code whichever call reads it.
// grib_ls -p centre,table2Version,indicatorOfParameter noaaRFC-QPE.grib1: 9 128 237
TEST_F(GridCommand, UnnamedGribParameterKeepsItsCodeThroughEveryReader)
{
    const std::string rfc = std::string(ZEV_SHARED_DATA) + "/grib1/noaaRFC-QPE.grib1";
    if (!fs::exists(rfc)) GTEST_SKIP() << "shared GRIB data not present: " << rfc;
    int type = 0;
    const int fd = GRD_open(rfc.c_str(), 0, &type);
    ASSERT_GE(fd, 0);
    GRD_info info{};
    ASSERT_EQ(GRD_getinfo(fd, &info), 0);
    Grid direct;
    int n = 0;
    ASSERT_EQ(GRD_read(fd, &direct.r, 0, &n), 0);
    GRD_close(fd);
    ASSERT_EQ(direct.r.var, 1009128237);
    // The '-' inside the file's name begins no request (it once did: the
    // file "noaaRFC" did not open, and the request "-QPE.grib1" stayed for
    // the next name read, which found no grid); one after it still does.
    RES_put("grid_path", (std::string(ZEV_SHARED_DATA) + "/grib1").c_str());
    for (const std::string &name : {rfc, rfc + "#0", std::string("noaaRFC-QPE.grib1"), std::string("noaaRFC-QPE.grib1#0")}) {
        Grid g;
        type = 0;
        messages().clear();
        ASSERT_EQ(GRD_read_file(name.c_str(), &g.r, &info, &type), 1) << name << all_messages();
        EXPECT_EQ(g.r.var, direct.r.var) << name << all_messages();
        EXPECT_STREQ(g.r.info, direct.r.info) << name;
    }
}

// An output the package cannot write (no GRIB writer, a name that is no
// regular file) is refused before the file of that name is touched.
TEST_F(GridCommand, OutputThatCannotBeWrittenTouchesNothing)
{
    grid_file("t.grd", ramp);
    text("exist.nc", "keep\n");
    fs::create_directory(path("folder"));
    struct Case {
        const char *out_file, *name, *message;
    } cases[] = {
        {"grib", "exist.nc", "GRD_save_file: Grid files of type 21 cannot be written: "},
        {"cdf", "folder", "GRD_save_file: Not a regular file: "},
    };
    for (const Case &c : cases) {
        RES_put("out_file", c.out_file);
        messages().clear();
        EXPECT_EQ(run({"t.grd", "add", "#0", "=", c.name}), 0) << c.name;
        EXPECT_NE(all_messages().find(c.message + path(c.name) + "\n"), std::string::npos) << all_messages();
    }
    EXPECT_EQ(slurp(path("exist.nc")), "keep\n");
    EXPECT_TRUE(fs::is_directory(path("folder")));
}

TEST_F(GridCommand, WorkingEntriesReleasedBetweenReads)
{
    // Every read into a working entry releases what it held: the leak
    // checker of the test build sees any array lost on the way.
    grid_file("a.grd", ramp);
    grid_file("b.grd", ramp);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(run({"a.grd", "add", "b.grd", "=", "o.grd"}), 1);
        EXPECT_EQ(run({"max", "a.grd", "b.grd", "a.grd", "=", "o.grd"}), 1);
        EXPECT_EQ(run({"sqrt", "a.grd", "=", "o.grd"}), 1);
        EXPECT_EQ(run({"piece", "1x2", "a.grd", "b.grd", "o.grd"}), 1);
    }
    // An entry whose array another entry shares is not released under it.
    GRD_copy(GRD_get_grid(5), GRD_get_grid(1));
    EXPECT_EQ(run({"a.grd", "add", "b.grd", "=", "o.grd"}), 1);
    EXPECT_NE(GRD_get_grid(5)->grid, GRD_get_grid(1)->grid);
}

// ---- the GFS file of the shared data ----

namespace {

const std::string gfs_dir = std::string(ZEV_SHARED_DATA) + "/grib2";
const std::string gfs = gfs_dir + "/gfs.t12z.pgrbf120.2p5deg.grib2";

class GfsCommand : public GridCommand {
protected:
    void SetUp() override
    {
        GridCommand::SetUp();
        if (!fs::exists(gfs)) GTEST_SKIP() << "GFS file not found: " << gfs;
        // The edition 2 lookup table and the variable list of the project.
        RES_put("file_path", ZEV_ETC_DIR);
        RES_put("grid_path", dir.c_str());
        Grid g;
        GRD_info info;
        int type = 0;
        if (GRD_read_file((gfs + "+120:500:hgt").c_str(), &g.r, &info, &type) != 1 || !g.r.grid ||
            g.at(20 * 144 + 104) == -9999.0f)
            GTEST_SKIP() << "GRIB edition 2 values not decoded: " << gfs;
        messages().clear();
    }
};

}  // namespace

// Reference values at 40N 100W (a grid node, 2984 = row 20 * 144 + column
// 104) from ecCodes:
//   grib_get_data -w shortName=gh,typeOfLevel=isobaricInhPa,level=500 -F %.9g
//       gfs.t12z.pgrbf120.2p5deg.grib2 | awk '$1==40 && $2==260'
// and the same for level=700 and for shortName=t; the extremes with
//   grib_get -w shortName=t,typeOfLevel=isobaricInhPa,level=700 -p max,min ...
TEST_F(GfsCommand, CommandsOnThe500And700MbFields)
{
    const std::string z500 = gfs + "+120:500:hgt", z700 = gfs + "+120:700:hgt";
    const std::string t500 = gfs + "+120:500:t", t700 = gfs + "+120:700:t";
    ASSERT_EQ(run({z500, "sub", z700, "=", "thick.grd"}), 1) << all_messages();
    ASSERT_EQ(run({"val", t500, "ll:40,-100", "ll", "40,260"}), 1) << all_messages();
    ASSERT_EQ(run({"maxmin", t700}), 1) << all_messages();
    ASSERT_EQ(run({"max", t500, t700, "=", "tmax.grd"}), 1) << all_messages();
    Grid thick, tmax;
    ASSERT_TRUE(written("thick.grd", thick));
    ASSERT_TRUE(written("tmax.grd", tmax));
    const int node = 20 * 144 + 104;
    EXPECT_NEAR(thick.at(node), 5651.42 - 3047.332, 0.05);
    EXPECT_NEAR(tmax.at(node), 269.5, 0.01);
    const auto p = printed();
    ASSERT_EQ(p.size(), 3u) << all_messages();
    EXPECT_NEAR(std::stof(p[0]), 258.5, 0.01);
    EXPECT_NEAR(std::stof(p[1]), 258.5, 0.01);
    float mx = 0, mn = 0;
    ASSERT_EQ(std::sscanf(p[2].c_str(), "%f %f", &mx, &mn), 2);
    EXPECT_NEAR(mx, 287.9, 0.01);
    EXPECT_NEAR(mn, 233.5, 0.01);
}

// The GFS 500 mb temperature remapped onto a Lambert grid of 101 by 71
// whose centre latitude is 138, whose spacing is 0, or whose spacing is
// 10^9: refused, nothing written; with the centre at 38 the same command
// writes a grid whose every value lies within the field's range.
TEST_F(GfsCommand, RemapOntoDomainsTheMapCannotMake)
{
    const std::string t500 = gfs + "+120:500:t";
    const struct {
        const char *domain, *why;
    } cases[] = {
        {"lamb:25:-95:25:25,138,-96,101,71,0.5,0.5", "MAP_domain: Invalid map domain: clat 138\n"},
        {"lamb:25:-95:25:25,38,-96,101,71,0,0", "GRD_math_command: Invalid grid domain, dx 0 lays its points on one "
                                                 "another: lamb:25:-95:25:25,38,-96,101,71,0,0\n"},
        {"lamb:25:-95:25:25,38,-96,101,71,1e9,1e9", "MAP_domain: Invalid map domain: dx 1e+09\n"},
        // 100,000 rows 1e-30 degrees apart (before: a grid of 40 MB of one
        // row, written with status 0), rows millions of degrees past the
        // poles, columns round the globe ten thousand times, and a
        // Mercator map centred on the pole.
        {"ll,0,-100,101,100000,0.5,1e-30", "GRD_math_command: Invalid grid domain, dy 1e-30 lays its points on one "
                                           "another: ll,0,-100,101,100000,0.5,1e-30\n"},
        {"ll,0,-100,101,1000,0.5,1e4", "its rows run to latitude 4.995e+06, past the pole"},
        {"ll,0,-100,401,71,1e4,0.5", "its columns span 4e+06 degrees of longitude"},
        {"me,90,-100,101,71,0.5,0.5", "a Mercator map has no plane at latitude 90"},
        {"me,-90,-100,101,71,0.5,0.5", "a Mercator map has no plane at latitude -90"},
    };
    for (const auto &c : cases) {
        MAP_reset_state();
        messages().clear();
        EXPECT_EQ(run({"remap", t500, c.domain, "=", "dom.grd"}), 0) << c.domain;
        EXPECT_NE(all_messages().find(c.why), std::string::npos) << all_messages();
        EXPECT_NE(all_messages().find(std::string("GRD_math_command: Invalid grid domain")), std::string::npos);
        EXPECT_FALSE(fs::exists(path("dom.grd"))) << c.domain;
    }
    ASSERT_EQ(run({"remap", t500, "lamb:25:-95:25:25,38,-96,101,71,0.5,0.5", "=", "dom.grd"}), 1) << all_messages();
    Grid g;
    ASSERT_TRUE(written("dom.grd", g));
    ASSERT_EQ(g.r.domain.nx, 101);
    ASSERT_EQ(g.r.domain.ny, 71);
    // grib_get -w shortName=t,typeOfLevel=isobaricInhPa,level=500 -p min,max:
    // 223.7 273.6; an interpolated value lies between them.
    for (int i = 0; i < 101 * 71; ++i) ASSERT_TRUE(g.at(i) >= 223.69f && g.at(i) <= 273.61f) << i << " " << g.at(i);

    // The GFS field's own 2.5-degree domain (rows at both poles, columns
    // round the globe): remapped onto it, and computed on, as before.
    ASSERT_EQ(run({t500, "add", "#0", "=", "plus.grd"}), 1) << all_messages();
    Grid plus;
    ASSERT_TRUE(written("plus.grd", plus));
    ASSERT_EQ(plus.r.domain.nx, 144);
    ASSERT_EQ(plus.r.domain.ny, 73);
    char text[200];
    std::snprintf(text, sizeof text, "ll,%g,%g,144,73,2.5,2.5", static_cast<double>(plus.r.domain.clat),
                  static_cast<double>(plus.r.domain.clon));
    ASSERT_EQ(run({"remap", t500, text, "=", "same.grd"}), 1) << text << all_messages();
    Grid same;
    ASSERT_TRUE(written("same.grd", same));
    for (int i = 0; i < 144 * 73; ++i) ASSERT_NEAR(same.at(i), plus.at(i), 1e-3) << i;
}

namespace {

// The numbers a peer command prints, empty when it fails.
std::vector<double> numbers_of(const std::string &command)
{
    std::vector<double> v;
    FILE *p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return v;
    double x;
    while (std::fscanf(p, "%lf", &x) == 1) v.push_back(x);
    if (pclose(p) != 0) v.clear();
    return v;
}

bool have(const char *tool) { return peer::tool(tool); }

}  // namespace

// The 500 mb temperature of the GRIB file and text copies of it, 144 by 73
// points each: on the GRIB domain the copy combines as cdo combines the
// field with itself; upside down (row 0 at 90S), shifted by half a point
// or on another projection it is refused.
TEST_F(GfsCommand, GribFieldAndGridsOfOtherDomains)
{
    if (!have("cdo")) GTEST_SKIP() << "cdo not installed";
    const std::string t500 = gfs + "+120:500:t";
    Grid t;
    GRD_info tinfo;
    int ttype = 0;
    ASSERT_EQ(GRD_read_file(t500.c_str(), &t.r, &tinfo, &ttype), 1);
    ASSERT_EQ(t.r.domain.nx, 144);
    ASSERT_EQ(t.r.domain.ny, 73);
    auto copy = [&](const std::string &name, bool flip, auto change) {
        Grid c;
        make_grid(c, 144, 73, [&](int k) { return t.at(flip ? (72 - k / 144) * 144 + k % 144 : k); });
        c.r.domain = t.r.domain;
        if (flip) c.r.domain.dy = -c.r.domain.dy;
        change(c.r.domain);
        save(name, 2, {&c.r});
    };
    copy("same.grd", false, [](Domain &) {});
    copy("flip.grd", true, [](Domain &) {});
    copy("shift.grd", false, [](Domain &d) { d.clon += 0.5f * d.dx; });
    copy("lambert.grd", false, [](Domain &d) {
        d.proj = 4;
        d.plat = 25;
        d.plon = -95;
        d.param[0] = 25;
    });
    for (const char *other : {"flip.grd", "shift.grd", "lambert.grd"}) {
        for (const char *op : {"add", "sub", "wspd"}) {
            messages().clear();
            const bool func = std::string(op) == "wspd";
            const int r = func ? run({op, t500, other, "=", "o.grd"}) : run({t500, op, other, "=", "o.grd"});
            EXPECT_EQ(r, 0) << op << " " << other;
            EXPECT_NE(all_messages().find("GRD_math_command: Grids of different domains: " + t500 + " and " + other),
                      std::string::npos)
                << all_messages();
            EXPECT_FALSE(fs::exists(path("o.grd")));
        }
    }
    // cdo -s -b F32 outputf,%.9g,1 -add -sellevel,50000 -selname,t GFS -sellevel,50000 -selname,t GFS
    const std::string sel = "-sellevel,50000 -selname,t " + gfs;
    const std::vector<double> want = numbers_of("cdo -s -b F32 outputf,%.9g,1 -add " + sel + " " + sel);
    ASSERT_EQ(want.size(), 144u * 73u);
    ASSERT_EQ(run({t500, "add", "same.grd", "=", "o.grd"}), 1) << all_messages();
    Grid o;
    ASSERT_TRUE(written("o.grd", o));
    double worst = 0;
    for (int k = 0; k < 144 * 73; ++k) worst = std::max(worst, std::fabs(o.at(k) - want[static_cast<size_t>(k)]));
    EXPECT_LT(worst, 1e-3);
}

// Record numbers of the GRIB file: "#5" is its sixth message (10 mb
// absolute vorticity), in arithmetic and in the report and value forms,
// checked against
//   grib_get -w count=6 -F %.9g -p max,min GFS
//   grib_get_data -w count=6 -F %.9g GFS | awk '$1==40 && $2==260'
// and a record past its 343 fields (grib_ls, which counts the fields of
// its 307 messages) is refused.
TEST_F(GfsCommand, RecordNumbersReadThatMessage)
{
    if (!have("grib_get")) GTEST_SKIP() << "ecCodes tools not installed";
    const std::vector<double> extremes = numbers_of("grib_get -w count=6 -F %.9g -p max,min " + gfs);
    const std::vector<double> point =
        numbers_of("grib_get_data -w count=6 -F %.9g " + gfs + " | awk '$1==40 && $2==260 {print $3}'");
    ASSERT_EQ(extremes.size(), 2u);
    ASSERT_EQ(point.size(), 1u);
    const std::string w = gfs + "#5";
    ASSERT_EQ(run({"maxmin", w}), 1) << all_messages();
    ASSERT_EQ(run({"val", w, "ll:40,-100"}), 1) << all_messages();
    ASSERT_EQ(run({"info", w}), 1) << all_messages();
    const auto p = printed();
    ASSERT_EQ(p.size(), 2u) << all_messages();
    float mx = 0, mn = 0;
    ASSERT_EQ(std::sscanf(p[0].c_str(), "%f %f", &mx, &mn), 2);
    EXPECT_NEAR(mx, extremes[0], 1e-9 + 1e-6 * std::fabs(extremes[0]));
    EXPECT_NEAR(mn, extremes[1], 1e-9 + 1e-6 * std::fabs(extremes[1]));
    EXPECT_NEAR(std::stod(p[1]), point[0], 1e-9 + 1e-6 * std::fabs(point[0]));
    EXPECT_NE(all_messages().find("10 mb"), std::string::npos) << all_messages();
    ASSERT_EQ(run({w, "add", "#0", "=", "o.grd"}), 1) << all_messages();
    Grid o;
    ASSERT_TRUE(written("o.grd", o));
    EXPECT_NEAR(o.at(20 * 144 + 104), point[0], 1e-9 + 1e-6 * std::fabs(point[0]));
    ASSERT_EQ(run({"max", gfs + "#342"}), 1) << all_messages();
    for (const char *past : {"#343", "#1000"}) {
        messages().clear();
        EXPECT_EQ(run({"max", gfs + past}), 0) << past << all_messages();
        EXPECT_NE(all_messages().find("Grid not found in file"), std::string::npos) << all_messages();
    }
}

// ---- fields of a CF netCDF file named by "GRIDVAR" ----

namespace {

const std::string cf_global = std::string(ZEV_SHARED_DATA) + "/netcdf/GFS_Global_onedeg_20120515_1200.grib2.nc";

// The values cdo prints for `ops` (file order: the northern row first),
// empty when cdo fails.
std::vector<double> cdo_values(const std::string &ops)
{
    std::vector<double> v;
    FILE *p = popen(("cdo -s -b F32 outputf,%.9g,1 " + ops + " 2>/dev/null").c_str(), "r");
    if (!p) return v;
    double x;
    while (std::fscanf(p, "%lf", &x) == 1) v.push_back(x);
    if (pclose(p) != 0) v.clear();
    return v;
}

}  // namespace

// Arithmetic on the surface temperature of the shared global file: a field
// read by "GRIDVAR" is a loaded field.
TEST_F(GridCommand, ArithmeticOnFieldsNamedByGridvar)
{
    if (!fs::exists(cf_global)) GTEST_SKIP() << "shared netCDF data not present";
    if (!peer::tool("cdo")) GTEST_SKIP() << "cdo not installed";
    RES_put("out_file", "zev");
    struct Gridvar {
        Gridvar() { setenv("GRIDVAR", "Temperature_surface", 1); }
        ~Gridvar() { unsetenv("GRIDVAR"); }
    } gridvar;
    // The calculator reads a '-' of a file name as a separator: the file
    // goes in through a link in the grid folder.
    fs::create_symlink(cf_global, dir / "gfs.nc");
    const std::string f = "gfs.nc";
    const std::string t = "-selname,Temperature_surface " + cf_global;
    struct Case {
        std::vector<std::string> words;
        const char *out;
        std::string cdo;   // cdo -s -b F32 outputf,%.9g,1 <cdo>
    } cases[] = {
        {{f, "add", f, "=", "sum.grd"}, "sum.grd", "-add " + t + " " + t},
        {{f, "sub", "#273.15", "=", "c.grd"}, "c.grd", "-subc,273.15 " + t},
        {{"mul", f, "#0.01", "=", "m.grd"}, "m.grd", "-mulc,0.01 " + t},
    };
    for (const Case &c : cases) {
        std::vector<std::string> w = c.words;
        std::vector<char *> argv;
        for (std::string &s : w) argv.push_back(s.data());
        ASSERT_EQ(GRD_math_command(static_cast<int>(argv.size()), argv.data()), 1) << c.out << all_messages();
        Grid g;
        ASSERT_TRUE(written(c.out, g)) << c.out;
        ASSERT_EQ(g.r.domain.nx, 360);
        ASSERT_EQ(g.r.domain.ny, 181);
        const std::string &ops = c.cdo;
        const std::vector<double> want = cdo_values(ops);
        ASSERT_EQ(want.size(), 360u * 181u) << ops;
        // Both in file order: the file stores its northern row first.
        double worst = 0;
        for (int s = 0; s < 181; ++s)
            for (int col = 0; col < 360; ++col)
                worst = std::max(worst, std::fabs(g.at(s * 360 + col) - want[s * 360 + col]));
        EXPECT_LT(worst, 1e-3) << c.out;
    }
}
