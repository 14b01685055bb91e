// The variable table: records, plot types, predicates, printing and the
// inheritance stack.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/var_intern.h"
#include "zev.h"

namespace {

constexpr int M = MISSING;

// Shared by the whole test program, so SetUp must empty it before a test may count its messages or
// read index 0.
std::vector<std::pair<M_type, std::string>> g_messages;
void capture(M_type type, const std::string &text) { g_messages.emplace_back(type, text); }

// Fixture for the process-wide variable table. Each test starts from reset flags, table and
// message settings, with message text diverted into g_messages so that printed output can be
// compared as strings.
class VarTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        FLAG_reset(M);
        var_state_reset();
        MESS_reset();
        g_messages.clear();
        MESS_set_writer(capture);
    }
    void TearDown() override
    {
        MESS_reset();
        var_state_reset();
    }
    // Entry `ind` with a type and flag, the table counting it.
    static void put(int ind, int type, int flag)
    {
        VAR_set_type(ind, type);
        VAR_set_flag(ind, flag);
        // The count is only ever raised, so entries may be put in any order: put(8, ...) makes it
        // at least 9, and a later put(3, ...) leaves it there.
        if (VAR_get_num() <= ind) VAR_set_num(ind + 1);
    }
};

TEST_F(VarTable, InitAndPrint)
{
    VAR_data *d = VAR_get_var(3);
    std::snprintf(d->name, sizeof d->name, "t");
    std::snprintf(d->tunits, sizeof d->tunits, "hr");
    d->flag = 12;
    VAR_init();
    EXPECT_STREQ(d->name, "");
    EXPECT_STREQ(d->tunits, "hr");  // left alone
    EXPECT_EQ(d->flag, 0);
    for (int v : d->var) EXPECT_EQ(v, M);

    // Everything goes out as one message, compared to the last blank. The "hr" that survived
    // VAR_init does not appear in it.
    VAR_print(0xF, d);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].second,
              "V:            U:            FH:   -9999 LT:  -9999 L:   -9999 VN:  -9999 T:  ---- F:  0 FM: \n");
}

TEST_F(VarTable, CopyAndAccessors)
{
    VAR_data a, b;
    VAR_data_init(&a);
    std::snprintf(a.name, sizeof a.name, "rh");
    // snprintf turns "%%" into a single "%", so the units really hold one character.
    std::snprintf(a.units, sizeof a.units, "%%");
    std::snprintf(a.format, sizeof a.format, "fmt");
    a.type = 15;
    a.level = 500;
    // Only part of the record is carried over: name and level arrive in b, while type 15, "%" and
    // "fmt" come out as 0 and empty strings.
    VAR_copy(&b, &a);
    EXPECT_STREQ(b.name, "rh");
    EXPECT_EQ(b.level, 500);
    EXPECT_EQ(b.type, 0);
    EXPECT_STREQ(b.units, "");
    EXPECT_STREQ(b.format, "");

    EXPECT_EQ(VAR_set_type(0, 11), 1);
    EXPECT_EQ(VAR_get_type(0), 11);
    // INT_MIN is written as a subtraction because 2147483648 does not fit an int. Its key is the
    // longest an int can need: 11 characters and the terminator.
    VAR_get_var(0)->level = -2147483647 - 1;
    EXPECT_STREQ(VAR_get_level_key(0), "-2147483648");
    VAR_get_var(0)->time = 3006012;
    EXPECT_STREQ(VAR_get_time_key(0), "3006012");

    VAR_set_model_str("a_model_name_longer_than_nineteen");
    EXPECT_STREQ(VAR_get_model_str(), "a_model_name_longer");

    // Indices outside the table are answered, not followed.
    EXPECT_EQ(VAR_get_var(60), nullptr);
    EXPECT_EQ(VAR_get_var(-1), nullptr);
    // The setter reports a refused index with 0, where an accepted one gave 1 above.
    EXPECT_EQ(VAR_set_type(60, 1), 0);
    EXPECT_EQ(VAR_get_type(60), M);
    EXPECT_STREQ(VAR_get_name(99), "");
    EXPECT_STREQ(VAR_get_level_key(60), "-9999");
}

TEST_F(VarTable, PlotTypeKeywords)
{
    // Case is ignored, and several words may share a type, so printing need not return the word
    // decoded: "track" gives 23, which prints as "strm".
    EXPECT_EQ(VAR_dec_type("TrAcK"), 23);
    EXPECT_STREQ(VAR_print_type(23), "strm");
    EXPECT_EQ(VAR_dec_type("cf"), 15);
    EXPECT_STREQ(VAR_print_type(15), "fcont");
    EXPECT_EQ(VAR_dec_type("mk"), 4);
    EXPECT_EQ(VAR_dec_type("wx"), 36);
    EXPECT_EQ(VAR_dec_type("ln"), 12);
    EXPECT_EQ(VAR_dec_type("lcont"), -1);  // printed only
    EXPECT_EQ(VAR_dec_type("grid"), -1);
    EXPECT_EQ(VAR_dec_type(""), -1);
    EXPECT_EQ(VAR_dec_type("c"), -1);
    EXPECT_STREQ(VAR_print_type(9), "----");
    EXPECT_STREQ(VAR_print_type(40), "const");

    VAR_data d;
    VAR_data_init(&d);
    EXPECT_EQ(VAR_dec_format("barb", &d), 2);
    EXPECT_EQ(d.type, 22);
    // The same word now decodes differently: with plot type 15 set, "barb" returns 1 and type 11
    // instead of 2 and type 22.
    FLAG_set(FLAG_PLOT_TYPE, 15);
    EXPECT_EQ(VAR_dec_format("barb", &d), 1);
    EXPECT_EQ(d.type, 11);
    EXPECT_EQ(VAR_dec_format("wind", &d), 2);  // winds keep their type
    EXPECT_EQ(d.type, 20);
    FLAG_set(FLAG_PLOT_TYPE, 99);
    // An unknown word returns 0 and leaves the record alone, so type 20 from "wind" is still
    // there.
    EXPECT_EQ(VAR_dec_format("nothing", &d), 0);
    EXPECT_EQ(d.type, 20);
}

TEST_F(VarTable, Predicates)
{
    // A function head followed by its vector copy, inside another function.
    put(0, 10, 2);
    put(1, 10, 12);
    put(2, 10, 18);
    put(3, 15, 0);   // contour plot of a plain item
    put(4, 6, 4);    // map keyword
    put(5, 31, 1);   // station plot in a group
    put(6, 10, 2);   // function head with its copy
    put(7, 10, 8);
    put(8, 20, 10);  // wind inside a function

    EXPECT_EQ(VAR_is_FUNC_VECT(1), 1);
    EXPECT_EQ(VAR_is_FUNC_VECT(2), 1);
    EXPECT_EQ(VAR_is_plot_FUNC_VECT(1), 0);
    EXPECT_EQ(VAR_is_FUNC_VECT(0), 0);
    EXPECT_EQ(VAR_is_FUNC_VECT(6), 1);
    EXPECT_EQ(VAR_is_plot_FUNC_VECT(6), 1);
    EXPECT_EQ(VAR_is_FUNC_VECT(59), 0);  // the last entry has no follower

    // The braced list compiles only while all these predicates have the same signature. Each must
    // return exactly 1, not just nonzero.
    for (auto p : {VAR_is_type_GRID, VAR_is_type_CONT, VAR_is_plot_CONT, VAR_is_plot_GRID, VAR_is_fit_GRID,
                   VAR_is_get_GRID, VAR_is_REG, VAR_is_LABEL, VAR_is_PLOT, VAR_is_SUBPLOT, VAR_is_DATA})
        EXPECT_EQ(p(3), 1);
    EXPECT_EQ(VAR_is_calc_GRID(3), 0);
    EXPECT_EQ(VAR_is_calc_GRID(0), 1);
    EXPECT_EQ(VAR_is_get_GRID(0), 0);

    EXPECT_EQ(VAR_is_type_PLOT(5), 1);
    EXPECT_EQ(VAR_is_SUBREG(5), 1);
    EXPECT_EQ(VAR_is_CALC(5), 1);
    // A map keyword counts as a plot in the broad test, yet both narrower plot tests turn it down.
    EXPECT_EQ(VAR_is_PLOT(4), 1);
    EXPECT_EQ(VAR_is_type_PLOT(4), 0);
    EXPECT_EQ(VAR_is_type_MAP(4), 1);
    EXPECT_EQ(VAR_is_plot_PLOT(4), 0);

    EXPECT_EQ(VAR_is_SUBPLOT(8), 1);
    EXPECT_EQ(VAR_is_DATA(8), 0);
    EXPECT_EQ(VAR_is_type_VECT(8), 1);
    EXPECT_EQ(VAR_is_subplot_GRID(8), 1);
    EXPECT_EQ(VAR_is_PLOT(8), 0);

    // Valid indices are 0 to 59, so 60 is the first one past the end.
    for (int bad : {-1, 60, 1000}) {
        EXPECT_EQ(VAR_is_REG(bad), 0);
        EXPECT_EQ(VAR_is_PLOT(bad), 0);
        EXPECT_EQ(VAR_is_LABEL(bad), 0);
        EXPECT_EQ(VAR_is_type_PLOT(bad), 0);
    }
}

TEST_F(VarTable, InheritanceStackStopsWhenFull)
{
    MESS_set(1, VAR_TRACE);
    VAR_state &st = var_state();
    st.base_ind = 0;
    // Times run from 100 to 110. Nine pushes are kept, and those with 109 and 110 are refused. The
    // top still reads 108 although var[0] now holds 110, so a push stores a copy.
    for (int i = 0; i < 11; ++i) {
        st.var[0].time = 100 + i;
        VAR_base_push();
    }
    EXPECT_EQ(st.base_ind, VAR_MAX_BASE - 1);
    EXPECT_EQ(var_base_top()->time, 108);
    EXPECT_EQ(g_messages.back().second, "VAR_base_push: no room for record 11\n");
    // The two refused pushes are undone first; the kept records stay.
    var_base_pop();
    var_base_pop();
    EXPECT_EQ(var_base_top()->time, 108);
    var_base_pop();
    EXPECT_EQ(var_base_top()->time, 107);
}

}  // namespace
