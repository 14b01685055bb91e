// Function variables: arguments collected from the variable table, and the
// functions of a table computed level by level into the grid table.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "grd_fixture.h"

namespace gridcalc_test {
namespace {

constexpr float M = MISSING_F;

class GridCalcVar : public GridFuncTest {
protected:
    void SetUp() override
    {
        GridFuncTest::SetUp();
        MESS_set(1, 0x40000000);
        // A contour plot, as the grid programs ask for: the entries of a
        // variable request are grids.
        FLAG_set(FLAG_PLOT_TYPE, 11);
    }

    // Parses the variable request and loads every plain entry with the
    // values of its name (3 by 3, in K unless `units` says otherwise).
    void table(const char *spec, const std::map<std::string, std::vector<float>> &values, const char *units = "K")
    {
        ASSERT_EQ(VAR_setup(nullptr, spec), 1) << spec;
        // As the search drivers do: every entry gets its request.
        for (int i = 0; i < VAR_get_num(); ++i) GRD_set_var(i);
        for (int i = 0; i < VAR_get_num(); ++i) {
            auto it = values.find(VAR_get_name(i));
            if (it == values.end() || VAR_is_FUNC(i) || VAR_is_FUNC_VECT(i)) continue;
            GRD_report *g = GRD_get_grid(i);
            const GRD_report request = *g;
            fill(*g, it->second, units);
            g->time = request.time;
            g->ltype = request.ltype;
            g->level = request.level;
            g->var = request.var;
        }
        messages().clear();
    }
    static std::vector<float> grid(int ind) { return std::vector<float>(GRD_get_grid(ind)->grid, GRD_get_grid(ind)->grid + 9); }
    // The messages of level `type` that begin with `head`.
    static std::vector<std::string> texts(M_type type, const std::string &head = "")
    {
        std::vector<std::string> v;
        for (const auto &m : messages())
            if (m.type == type && m.text.rfind(head, 0) == 0) v.push_back(m.text);
        return v;
    }
};

const std::vector<float> T = {280, 281, 282, 283, M, 285, 286, 287, 288};
const std::vector<float> T2 = {290, 290, 290, 290, 290, 290, 290, 290, 290};

TEST_F(GridCalcVar, InnerFunctionsFirst)
{
    // sub/0 add/1 t/2 #5/2 t/0... as flags: sub 2, add 12, t 20, #5 20, t 10.
    table("sub(add(t,#5),t)", {{"t", T}});
    ASSERT_EQ(GRD_calc_var(), 1);
    EXPECT_EQ(texts(0x40000000, "GRIDMATH"), (std::vector<std::string>{"GRIDMATH: 1 12 add\n", "GRIDMATH: 0 2 sub\n"}));
    EXPECT_EQ(texts(0xF00), (std::vector<std::string>{"Performing grid math: add\n", "Performing grid math: sub\n"}));
    const std::vector<float> add = grid(1), sub = grid(0);
    EXPECT_EQ(add[0], 285.0f);
    EXPECT_EQ(add[4], M);
    EXPECT_EQ(sub[0], 5.0f);
    EXPECT_EQ(sub[8], 5.0f);
    EXPECT_EQ(sub[4], M);
    EXPECT_STREQ(GRD_get_grid(0)->units, "K");
    EXPECT_NE(GRD_get_grid(0)->source, 0);
    EXPECT_NE(GRD_get_grid(0)->datim[0], '\0');

    // Computed grids are not computed again.
    messages().clear();
    GRD_calc_var();
    EXPECT_TRUE(texts(0xF00).empty());
}

TEST_F(GridCalcVar, EachFunctionGetsItsOwnArguments)
{
    // interp's constant must not reach sum, whose list is shorter.
    table("interp(a,#0.25,b),sum(a,b)", {{"a", T}, {"b", T2}});
    ASSERT_EQ(GRD_calc_var(), 1);
    EXPECT_FLOAT_EQ(grid(0)[0], 280 + 0.25f * 10);
    EXPECT_FLOAT_EQ(grid(4)[0], 570.0f);
    EXPECT_FLOAT_EQ(grid(4)[4], 290.0f);  // sum skips the missing point
}

TEST_F(GridCalcVar, VectorFunctionFillsTwoEntries)
{
    // vdiff/2 vdiff/8 u1 v1 u2 v2; the result in the units of entry 0.
    table("vdiff(u1,v1,u2,v2)[knots:cf]",
          {{"u1", {10, 10, 10, 10, 10, 10, 10, 10, 10}},
           {"v1", {5, 5, 5, 5, 5, 5, 5, 5, 5}},
           {"u2", {0, 0, 0, 0, 0, 0, 0, 0, 0}},
           {"v2", {0, 0, 0, 0, M, 0, 0, 0, 0}}},
          "m/s");
    ASSERT_EQ(VAR_get_flag(1), 8);
    ASSERT_EQ(GRD_calc_var(), 1);
    EXPECT_NEAR(grid(0)[0], 19.43844f, 1e-3f);
    EXPECT_NEAR(grid(1)[0], 9.71922f, 1e-3f);
    EXPECT_EQ(grid(1)[4], M);
    EXPECT_STREQ(GRD_get_grid(0)->units, "knots");
    EXPECT_STREQ(GRD_get_grid(1)->units, "knots");
    EXPECT_EQ(texts(0xF00), (std::vector<std::string>{"Performing grid math: vdiff\n"}));
}

TEST_F(GridCalcVar, UnitsOfTheFunctionEntry)
{
    table("copy(t)[C]", {{"t", {300, 300, 300, 300, 300, 300, 300, 300, 300}}});
    ASSERT_EQ(GRD_calc_var(), 1);
    EXPECT_NEAR(grid(0)[0], 26.85f, 1e-3f);
    EXPECT_STREQ(GRD_get_grid(0)->units, "C");
    EXPECT_EQ(grid(1)[0], 300.0f);
}

TEST_F(GridCalcVar, FailuresLeaveNoGrid)
{
    // dewp needs two inputs; sub then has no first argument.
    table("sub(dewp(t),t)", {{"t", T}});
    ASSERT_EQ(GRD_calc_var(), 1);
    EXPECT_EQ(texts(64), (std::vector<std::string>{"GRD_math: Invalid grids\n", "GRD_math: Invalid grids\n"}));
    EXPECT_EQ(GRD_get_grid(1)->source, 0);
    EXPECT_EQ(GRD_get_grid(1)->grid, nullptr);
    EXPECT_EQ(GRD_get_grid(0)->source, 0);
    EXPECT_EQ(GRD_get_grid(0)->grid, nullptr);
}

TEST_F(GridCalcVar, ArgumentListLimit)
{
    // 18 inputs fit a list of 20 positions; 19 do not and are refused
    // instead of being written past the list.
    std::string spec = "sum(t";
    for (int i = 1; i < 18; ++i) spec += ",t";
    table((spec + ")").c_str(), {{"t", {1, 1, 1, 1, 1, 1, 1, 1, 1}}}, "");
    ASSERT_EQ(GRD_calc_var(), 1);
    EXPECT_EQ(grid(0)[3], 18.0f);

    GRD_table_reset();
    table((spec + ",t)").c_str(), {{"t", {1, 1, 1, 1, 1, 1, 1, 1, 1}}}, "");
    ASSERT_EQ(GRD_calc_var(), 1);
    EXPECT_EQ(texts(64), (std::vector<std::string>{"GRD_calc_var: Too many inputs for sum: at most 18\n"}));
    EXPECT_TRUE(texts(0xF00).empty());
    EXPECT_EQ(GRD_get_grid(0)->grid, nullptr);
    EXPECT_EQ(GRD_get_grid(0)->source, 0);
}

TEST_F(GridCalcVar, FindParamGrids)
{
    GRD_report *grds[21];
    float vals[21];
    std::fill(std::begin(vals), std::end(vals), M);

    // sum/2 a/10 b/10 c/10 d/0.
    table("sum(a,b,c),d", {{"a", T}, {"b", T}, {"c", T}, {"d", T}});
    EXPECT_EQ(GRD_find_param_grids(1, 2, 1, grds, vals), 2);
    EXPECT_EQ(grds[0], GRD_get_grid(1));
    EXPECT_EQ(grds[1], GRD_get_grid(2));
    EXPECT_EQ(grds[2], nullptr);
    // All of them: the entry of a lower level ends the collection.
    EXPECT_EQ(GRD_find_param_grids(1, -1, 1, grds, vals), 4);
    EXPECT_EQ(grds[2], GRD_get_grid(3));
    EXPECT_EQ(grds[3], nullptr);
    // Level 0 from the start: the function and d; the table's end.
    EXPECT_EQ(GRD_find_param_grids(0, -1, 0, grds, vals), 5);
    EXPECT_EQ(grds[0], GRD_get_grid(0));
    EXPECT_EQ(grds[1], GRD_get_grid(4));

    // A constant: its number, or its grid entry when values is none.
    table("add(a,#3.5)", {{"a", T}});
    EXPECT_EQ(GRD_find_param_grids(1, -1, 1, grds, vals), 3);
    EXPECT_EQ(grds[1], nullptr);
    EXPECT_EQ(vals[1], 3.5f);
    EXPECT_EQ(GRD_find_param_grids(1, -1, 1, grds, nullptr), 3);
    EXPECT_EQ(grds[1], GRD_get_grid(2));

    // The first member of a vector group takes the group's variable.
    table("wnd<u,v>", {{"u", T}, {"v", T}});
    GRD_get_grid(0)->var = 123;
    GRD_get_grid(2)->var = VAR_V;
    EXPECT_EQ(GRD_find_param_grids(0, 2, 0, grds, vals), 2);
    EXPECT_EQ(grds[0], GRD_get_grid(1));
    EXPECT_EQ(GRD_get_grid(1)->var, 123);
    EXPECT_EQ(GRD_get_grid(2)->var, VAR_V);
}

}  // namespace
}  // namespace gridcalc_test
