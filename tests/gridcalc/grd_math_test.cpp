// GRD_math and its set-up: the vocabulary, argument rules, output records,
// variable numbers, units and labels, and the refusals.
#include <cstring>

#include "grd_fixture.h"

namespace gridcalc_test {
namespace {

// The same number plays two parts here: at a grid point it marks missing data, and as a constant
// argument it stands for a slot that was given no constant.
constexpr float M = MISSING_F;

class GridMath : public GridFuncTest {};

// A plot name returns 1, the same as a computed function, so the return value alone does not show
// that nothing was done. The output starts at 1 and the argument at 9, so a copy or any arithmetic
// on the argument would show at point 0. "vect-xyz" covers a name with text after the dash.
TEST_F(GridMath, PlotNamesReturnAtOnce)
{
    Grid out, a;
    fill(out.r, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    fill(a.r, {9, 8, 7, 6, 5, 4, 3, 2, 1});
    for (const char *text : {"wind", "strm", "vect-xyz", "stream"}) {
        ArgList args;
        args.grid(&out.r).grid(&a.r);
        EXPECT_EQ(GRD_math(text, args.grids, args.values), 1) << text;
        EXPECT_EQ(out.at(0), 1.0f) << text;
        EXPECT_EQ(out.r.var, VAR_T) << text;
    }
    EXPECT_TRUE(messages().empty());
}

// Names match by case and as a whole, and the message shows just the part before the dash.
// "add-abcdefghij" is refused although "add" alone is a function, so the text after the dash can
// also refuse a call. "-add" leaves an empty name.
TEST_F(GridMath, UnknownNamesAreRefused)
{
    struct Case {
        const char *text;
        const char *shown;
    } cases[] = {{"speed", "speed"},           {"Add", "Add"},     {"add10chars", "add10chars"},
                 {"add-abcdefghij", "add"},    {"-add", ""},       {"", ""}};
    for (const auto &c : cases) {
        Grid out, a;
        fill(a.r, {1, 2, 3, 4, 5, 6, 7, 8, 9});
        ArgList args;
        args.grid(&out.r).grid(&a.r).value(1);
        messages().clear();
        EXPECT_EQ(GRD_math(c.text, args.grids, args.values), 0) << c.text;
        EXPECT_EQ(all_messages(), std::string("GRD_math: Math function not available: ") + c.shown + "\n") << c.text;
        EXPECT_EQ(out.r.grid, nullptr) << c.text;
    }
    // The list is cleared on each pass, so this is the message of the last case, the empty name.
    EXPECT_EQ(messages()[0].type, 64u);
}

TEST_F(GridMath, ConstantArguments)
{
    Grid out, a;
    fill(a.r, {1, M, 3, 4, 5, 6, 7, 8, 9}, "K");
    ArgList args;
    // The constant is added at each point that has data: 1 + 273.15 = 274.15 at point 0 and 9 +
    // 273.15 = 282.15 at point 8. Point 1 is missing and must stay exactly M, not become M +
    // 273.15.
    args.grid(&out.r).grid(&a.r).value(273.15f);
    ASSERT_EQ(GRD_math("add", args.grids, args.values), 1);
    EXPECT_FLOAT_EQ(out.at(0), 274.15f);
    EXPECT_EQ(out.at(1), M);
    EXPECT_FLOAT_EQ(out.at(8), 282.15f);
    // The output took a1's header.
    EXPECT_EQ(out.r.domain.nx, 3);
    EXPECT_EQ(out.r.source, 7);
    EXPECT_STREQ(out.r.units, "K");

    // A record that holds no grid stands for its constant.
    Grid out2, unloaded;
    fill(unloaded.r, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Source 0 makes the record count as holding no grid, even though fill gave it points.
    unloaded.r.source = 0;
    ArgList args2;
    args2.grid(&out2.r).grid(&a.r).grid(&unloaded.r);
    // Slot 0 is the output and slot 1 is a, so the constant that belongs to the unloaded record is
    // in slot 2. Point 4 is then 5 + 5 = 10; the record's own zeros would have given 5.
    args2.values[2] = 5;
    ASSERT_EQ(GRD_math("add", args2.grids, args2.values), 1);
    EXPECT_FLOAT_EQ(out2.at(4), 10.0f);
}

TEST_F(GridMath, InvalidArgumentsLeaveTheOutputAlone)
{
    Grid a, b4, t;
    fill(a.r, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    fill(b4.r, std::vector<float>(16, 1.0f), "", VAR_T, 4);
    fill(t.r, {250, 250, 250, 250, 250, 250, 250, 250, 250}, "K");
    // Slot 0 is null in each case and is only a placeholder: the loop puts a new output there
    // before the call, so no case sees what another left behind.
    struct Case {
        const char *what;
        const char *text;
        ArgList args;
    } cases[] = {
        {"missing constant", "add", ArgList().grid(nullptr).grid(&a.r).value(M)},
        {"grid sizes differ", "add", ArgList().grid(nullptr).grid(&a.r).grid(&b4.r)},
        {"grid sizes differ, first smaller", "max", ArgList().grid(nullptr).grid(&b4.r).grid(&a.r)},
        {"constant for a grid", "sub", ArgList().grid(nullptr).value(5).grid(&a.r)},
        {"constant first, output without size", "add", ArgList().grid(nullptr).value(5).grid(&a.r)},
        {"no arguments", "max", ArgList().grid(nullptr)},
        {"wind chill of a temperature alone", "wchill", ArgList().grid(nullptr).grid(&t.r)},
        {"wind chill without a speed or v", "wchill2", ArgList().grid(nullptr).grid(&t.r).grid(&a.r)},
        {"vapor of a temperature alone", "vapor", ArgList().grid(nullptr).grid(&t.r)},
    };
    for (auto &c : cases) {
        Grid out;
        // The 99 and "x" are marks that no function here would set, so finding them afterwards
        // shows that the arguments were checked before the output's header was touched.
        out.r.var = 99;
        std::strcpy(out.r.units, "x");
        c.args.grids[0] = &out.r;
        messages().clear();
        EXPECT_EQ(GRD_math(c.text, c.args.grids, c.args.values), 0) << c.what;
        EXPECT_EQ(all_messages(), "GRD_math: Invalid grids\n") << c.what;
        EXPECT_EQ(out.r.grid, nullptr) << c.what;
        EXPECT_EQ(out.r.var, 99) << c.what;
        EXPECT_STREQ(out.r.units, "x") << c.what;
        EXPECT_EQ(out.r.source, 0) << c.what;
    }
    // Inputs are not converted by a refused call.
    EXPECT_STREQ(t.r.units, "K");
    EXPECT_EQ(a.at(0), 1.0f);

    // An output of its own size is checked too: a 4 by 4 output never reads
    // a 3 by 3 argument.
    Grid out4;
    fill(out4.r, std::vector<float>(16, 0.0f), "", VAR_T, 4);
    ArgList args;
    args.grid(&out4.r).grid(&a.r).value(1);
    EXPECT_EQ(GRD_math("add", args.grids, args.values), 0);
    EXPECT_EQ(out4.at(15), 0.0f);
}

TEST_F(GridMath, OutputWithASizeKeepsItsHeader)
{
    Grid out, a;
    fill(a.r, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "K");
    // A domain with a size, even with no grid behind it, is what makes the output keep its own
    // header. The latitude, model and level set next differ from a1's, so a copied header would
    // show, as would a1's source or its units "K".
    out.r.domain = a.r.domain;
    out.r.domain.clat = 10;
    out.r.model = 3;
    out.r.ltype = 100;
    out.r.level = 850;
    ArgList args;
    args.grid(&out.r).grid(&a.r).value(2);
    ASSERT_EQ(GRD_math("mul", args.grids, args.values), 1);
    EXPECT_EQ(out.r.domain.clat, 10.0f);
    EXPECT_EQ(out.r.model, 3);
    EXPECT_EQ(out.r.source, 0);
    EXPECT_STREQ(out.r.units, "");
    EXPECT_EQ(out.r.var, 0);  // "mul" is no variable of the list
    EXPECT_FLOAT_EQ(out.at(8), 18.0f);

    // A constant first argument fills an output that has a size.
    ArgList copy;
    // The output still holds the products of the call above, 2 to 18, so a 4 at both the first and
    // last point comes from this call. The size has to come from the output, since a constant has
    // none.
    copy.grid(&out.r).value(4);
    ASSERT_EQ(GRD_math("copy", copy.grids, copy.values), 1);
    EXPECT_EQ(out.at(0), 4.0f);
    EXPECT_EQ(out.at(8), 4.0f);
}

TEST_F(GridMath, VariableNumbersUnitsAndLabels)
{
    Grid t, rh;
    fill(t.r, {300, 300, 300, 300, 300, 300, 300, 300, 300}, "K");
    fill(rh.r, {80, 80, 80, 80, 80, 80, 80, 80, 80}, "%", VAR_RH);
    // The abbreviation after the dash chooses the variable number and the label's name, but not
    // the units: "sub-hgt" is labelled as a height and still carries K from its arguments. Without
    // a known abbreviation the variable is 0 and the label reads "v0".
    struct Case {
        const char *text;
        int var;
        const char *units;
        const char *info;
        GRD_report *a2;   // a difference is of two temperatures (K less % is refused)
    } cases[] = {
        // thetae is no abbreviation of the list: variable 0.
        {"thetae", 0, "K", "v0 (K)", &rh.r},
        {"thetae-thte", VAR_THTE, "K", "Equivalent potential temperature (K)", &rh.r},
        {"dewp", VAR_DEWP, "K", "Dew point (K)", &rh.r},
        {"sub", 0, "K", "v0 (K)", &t.r},
        {"sub-hgt", VAR_HGT, "K", "Geopotential height (K)", &t.r},
    };
    for (const auto &c : cases) {
        Grid out;
        out.r.time = 0;
        out.r.ltype = 1;
        out.r.level = 0;
        ArgList args;
        args.grid(&out.r).grid(&t.r).grid(c.a2);
        ASSERT_EQ(GRD_math(c.text, args.grids, args.values), 1) << c.text;
        EXPECT_EQ(out.r.var, c.var) << c.text;
        EXPECT_STREQ(out.r.units, c.units) << c.text;
        // The label is searched rather than compared whole, so text placed before the variable's
        // name does not matter.
        EXPECT_NE(std::strstr(out.r.info, c.info), nullptr) << c.text << ": " << out.r.info;
    }

    // vdiff labels output 0 from a1's variable unless an abbreviation is given.
    Grid u1, v1, u2, v2;
    fill(u1.r, {1, 1, 1, 1, 1, 1, 1, 1, 1}, "m/s", VAR_U);
    fill(v1.r, {2, 2, 2, 2, 2, 2, 2, 2, 2}, "m/s", VAR_V);
    fill(u2.r, {3, 3, 3, 3, 3, 3, 3, 3, 3}, "m/s", VAR_U);
    fill(v2.r, {4, 4, 4, 4, 4, 4, 4, 4, 4}, "m/s", VAR_V);
    for (const char *text : {"vdiff", "vdiff-u"}) {
        Grid o0, o1;
        ArgList args;
        // This function has two outputs, so the arguments start at slot 2, in the order u1, v1,
        // u2, v2.
        args.grid(&o0.r).grid(&o1.r).grid(&u1.r).grid(&v1.r).grid(&u2.r).grid(&v2.r);
        ASSERT_EQ(GRD_math(text, args.grids, args.values), 1);
        const bool derived = std::strstr(o0.r.info, "u-component of wind Vector Diff (m/s)") != nullptr;
        // The two sides must agree: the derived label has to appear for plain "vdiff" and has to
        // be absent for "vdiff-u".
        EXPECT_EQ(derived, std::strcmp(text, "vdiff") == 0) << text << ": " << o0.r.info;
        EXPECT_STREQ(o1.r.units, "m/s");
        EXPECT_EQ(o1.r.domain.nx, 3);
    }
}

TEST_F(GridMath, SetupAndCounting)
{
    Grid a, out;
    fill(a.r, {1, 2, 3, 4, 5, 6, 7, 8, 9}, "K");
    Grid b;
    fill(b.r, {1, 1, 1, 1, 1, 1, 1, 1, 1});
    ArgList args;
    args.grid(&out.r).grid(&a.r).value(2.0f).value(M).grid(&b.r);
    // Counting starts after the output and stops at the first slot with neither a grid nor a
    // constant. Here a and 2.0 count, M ends the count, and b behind it is not reached, which
    // gives 2.
    EXPECT_EQ(GRD_find_num_data(args.grids, args.values), 2);
    ArgList full;
    for (int k = 0; k < 20; ++k) full.grid(&a.r);
    // With all 20 slots filled there is no empty slot to stop at, so the count must end with the
    // array: 20 less the one output.
    EXPECT_EQ(GRD_find_num_data(full.grids, full.values), 19);

    float *ptr[20] = {};
    int nx = 0, ny = 0;
    ASSERT_EQ(GRD_math_setup(ptr, &nx, &ny, 2, args.grids, args.values, "thetae", "thte", "C"), 1);
    EXPECT_EQ(nx, 3);
    EXPECT_EQ(ny, 3);
    EXPECT_EQ(ptr[0], out.r.grid);
    EXPECT_EQ(ptr[1], a.r.grid);
    // A null pointer marks a constant argument. GRD_get_math_val relies on it: argument 1 has a
    // grid and gives its first point, 1, while argument 2 has none and gives the constant 2 from
    // the values.
    EXPECT_EQ(ptr[2], nullptr);
    EXPECT_EQ(out.r.var, VAR_THTE);
    EXPECT_STREQ(out.r.units, "C");
    EXPECT_EQ(GRD_get_math_val(1, ptr, args.values), 1.0f);
    EXPECT_EQ(GRD_get_math_val(2, ptr, args.values), 2.0f);

    // A function with two outputs gets both, the arguments from position 2.
    Grid o0, o1;
    ArgList vec;
    vec.grid(&o0.r).grid(&o1.r).grid(&a.r);
    // The count passed is that of the arguments alone: 1 here, although three slots are filled.
    ASSERT_EQ(GRD_math_setup(ptr, &nx, &ny, 1, vec.grids, vec.values, "grad", "", ""), 1);
    EXPECT_EQ(ptr[0], o0.r.grid);
    EXPECT_EQ(ptr[1], o1.r.grid);
    EXPECT_EQ(ptr[2], a.r.grid);
    EXPECT_EQ(o1.r.domain.nx, 3);
}

// The name is compared up to the dash and by case, so "wind-x" is a plot function, while "Wind"
// and "-wind", whose name part is empty, are not. A null name is answered with 0.
TEST(GridFuncNames, PlotFunctions)
{
    for (const char *name : {"wind", "vect", "stream", "strm", "wind-x"}) EXPECT_EQ(GRD_is_plot_func(name), 1) << name;
    for (const char *name : {"dewp", "smooth", "Wind", "", "-wind"}) EXPECT_EQ(GRD_is_plot_func(name), 0) << name;
    EXPECT_EQ(GRD_is_plot_func(nullptr), 0);
    // Computed by GRD_math, but no plot type.
    EXPECT_EQ(GRD_is_math_func("smooth"), 0);
    EXPECT_EQ(GRD_is_math_func("grad"), 0);
    EXPECT_EQ(GRD_is_math_func("speed"), 0);
    EXPECT_EQ(GRD_is_vect_func("grad-gz"), 1);
}

}  // namespace
}  // namespace gridcalc_test
