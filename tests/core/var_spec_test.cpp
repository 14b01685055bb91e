// The variable specification language: entries, nesting, inheritance,
// parameters, macros and the guards against runaway input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/var_intern.h"
#include "maps/plt_labl.h"
#include "zev.h"

namespace {

constexpr int M = MISSING;

std::vector<std::pair<M_type, std::string>> g_messages;
void capture(M_type type, const std::string &text) { g_messages.emplace_back(type, text); }

bool traced(const std::string &text)
{
    return std::any_of(g_messages.begin(), g_messages.end(), [&](const auto &m) { return m.second == text; });
}

class VarSpec : public ::testing::Test {
protected:
    void SetUp() override
    {
        FLAG_reset(M);
        var_state_reset();
        MESS_reset();
        MESS_set(1, VAR_TRACE);
        g_messages.clear();
        MESS_set_writer(capture);
        // plot_param and the label type outlive a test, so both are put back here and again in
        // TearDown.
        RES_put("plot_param", "");
        PLT_set_label_type(0);
    }
    void TearDown() override
    {
        MESS_reset();
        var_state_reset();
        RES_put("plot_param", "");
        PLT_set_label_type(0);
        if (!def_file.empty()) std::remove(def_file.c_str());
    }

    // Writes a definition file and opens it.
    void definitions(const char *text)
    {
        // The name is stored before anything can fail, so that TearDown removes the file even when
        // an ASSERT leaves this helper early.
        def_file = testing::TempDir() + "var_spec_test_" + std::to_string(getpid()) + ".var";
        FILE *f = std::fopen(def_file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
        ASSERT_EQ(VAR_open_file(def_file.c_str()), 1);
    }

    // "name/flag" of every entry, ','-joined.
    static std::string entries()
    {
        std::string s;
        for (int i = 0; i < VAR_get_num(); ++i) {
            if (i) s += ',';
            s += VAR_get_name(i);
            s += '/';
            s += std::to_string(VAR_get_flag(i));
        }
        return s;
    }

    std::string def_file;
};

// The flag is a sum: 2 marks a function, 5 a group, 6 a vector and 4 map, plot, frame and panel;
// each enclosing function adds 10, and a plain variable gets 1 for each vector or group around it.
// In f(g(a),b), g is 10 + 2 and a is 2 * 10. grad gets a second entry with 8. A function whose
// bracket stays open keeps its head but loses its contents. The result a,b/0 is one entry with an
// escaped comma.
TEST_F(VarSpec, Structure)
{
    struct Case {
        const char *spec;
        const char *entries;
    } cases[] = {
        {"t,rh", "t/0,rh/0"},
        {"thetae(t,rh)", "thetae/2,t/10,rh/10"},
        {"grad(t)", "grad/2,grad/8,t/10"},
        {"wnd<u,v>", "wnd/6,u/1,v/1"},
        {"grp{a,b}", "grp/5,a/1,b/1"},
        {"grp{a,wnd<u,v>}", "grp/5,a/1,wnd/6,u/2,v/2"},
        {"f(g(a),b),c", "f/2,g/12,a/20,b/10,c/0"},
        {"f(a,b", "f/2"},
        {"t,f(a,b", "t/0,f/2"},
        {"a\\,b", "a,b/0"},
        {"f(a\\)b)", "f/2,a)b/10"},
        {"map,PLOT:ln,frame,panel", "map/4,plot/4,frame/4,panel/4"},
        {"t,,rh,", "t/0,rh/0"},
        {"(a,b),c", "a/0,b/0,c/0"},
    };
    for (const auto &c : cases) {
        g_messages.clear();
        EXPECT_EQ(VAR_setup(nullptr, c.spec), 1) << c.spec;
        EXPECT_EQ(entries(), c.entries) << c.spec;
        // Both must be back at their empty values even after an unmatched bracket.
        EXPECT_EQ(var_state().base_ind, -1);
        EXPECT_EQ(var_state().plevel, 0);
    }
    VAR_setup(nullptr, "grad(t)");
    EXPECT_EQ(VAR_is_FUNC_VECT(0), 1);
    EXPECT_EQ(VAR_is_FUNC_VECT(1), 1);
    EXPECT_EQ(VAR_is_FUNC_VECT(2), 0);

    g_messages.clear();
    EXPECT_EQ(VAR_setup(nullptr, "f(a,b"), 1);
    EXPECT_TRUE(traced("Unmatched ()\n"));
    EXPECT_EQ(VAR_setup(nullptr, "v<a"), 1);
    EXPECT_TRUE(traced("Unmatched <>\n"));
    EXPECT_EQ(VAR_setup(nullptr, "t[K"), 1);
    EXPECT_TRUE(traced("Unmatched []\n"));

    EXPECT_EQ(VAR_setup(nullptr, ""), 0);
    EXPECT_TRUE(traced("Unable to determine variables\n"));
    EXPECT_EQ(VAR_setup(nullptr, nullptr), 0);
}

// The prefix 12:500mb: on thetae reaches t and rh inside it, but not q after it. The status fields
// are 2 for a value written in the specification and also for the default of an unset flag, and 1
// for a value taken from a set flag.
TEST_F(VarSpec, TimeAndLevelInheritance)
{
    ASSERT_EQ(VAR_setup(nullptr, "12:500mb:thetae(t,rh),q"), 1);
    ASSERT_EQ(VAR_get_num(), 4);
    for (int i = 0; i < 3; ++i) {
        const VAR_data *d = VAR_get_var(i);
        EXPECT_EQ(d->time, 12) << i;
        EXPECT_EQ(d->tstat, 2) << i;
        EXPECT_EQ(d->ltype, 100) << i;
        EXPECT_EQ(d->level, 500) << i;
        EXPECT_EQ(d->lstat, 2) << i;
    }
    // Outside the function: the defaults of the unset global flags.
    const VAR_data *q = VAR_get_var(3);
    EXPECT_EQ(q->time, 0);
    EXPECT_EQ(q->tstat, 2);
    EXPECT_EQ(q->ltype, M);
    EXPECT_EQ(q->level, M);
    EXPECT_EQ(q->lstat, 2);

    // An explicit item inside overrides what it inherits.
    VAR_setup(nullptr, "12:500mb:f(t,24:p850:rh)");
    EXPECT_EQ(VAR_get_var(2)->time, 24);
    EXPECT_EQ(VAR_get_var(2)->level, 850);
    EXPECT_EQ(VAR_get_var(1)->time, 12);

    // Defaults from the global flags.
    FLAG_set(FLAG_FCST_TIME, 6);
    FLAG_set(FLAG_LEVEL_TYPE, 100);
    FLAG_set(FLAG_LEVEL, 700);
    VAR_setup(nullptr, "t");
    EXPECT_EQ(VAR_get_var(0)->time, 6);
    EXPECT_EQ(VAR_get_var(0)->tstat, 1);
    EXPECT_EQ(VAR_get_var(0)->level, 700);
    EXPECT_EQ(VAR_get_var(0)->lstat, 1);
}

TEST_F(VarSpec, UnmatchedBracketReleasesItsRecord)
{
    // g's bracket never closes: b, after the group, must inherit the outer
    // defaults and not the group's time.
    ASSERT_EQ(VAR_setup(nullptr, "12:500mb:f{6:850:g(a},b"), 1);
    // g keeps its entry, but a, inside the open bracket, is lost, so b is entry 2. Its time is the
    // default 0, neither g's 6 nor f's 12.
    EXPECT_EQ(entries(), "f/5,g/2,b/0");
    EXPECT_EQ(VAR_get_var(2)->time, 0);
    EXPECT_EQ(VAR_get_var(2)->ltype, M);
}

// Parameters are units, type and format, split at ':'; the format takes all that is left, colons
// included, as in fmt1:fmt2.
TEST_F(VarSpec, Parameters)
{
    ASSERT_EQ(VAR_setup(nullptr, "t[K:cf:fmt1:fmt2]"), 1);
    EXPECT_STREQ(VAR_get_units(0), "K");
    EXPECT_EQ(VAR_get_type(0), 15);
    EXPECT_STREQ(VAR_get_format(0), "fmt1:fmt2");

    // A plot type set as a global flag wins over the item's own: 12 replaces the 15 of cf.
    FLAG_set(FLAG_PLOT_TYPE, 12);
    VAR_setup(nullptr, "t[K:cf:fmt1:fmt2]");
    EXPECT_EQ(VAR_get_type(0), 12);
    EXPECT_STREQ(VAR_get_format(0), "fmt1:fmt2");
    FLAG_set(FLAG_PLOT_TYPE, M);

    VAR_setup(nullptr, "map:ln");
    EXPECT_STREQ(VAR_get_name(0), "map");
    EXPECT_EQ(VAR_get_type(0), 12);
    EXPECT_EQ(VAR_get_flag(0), 4);

    // For map the first parameter is the type and not the units.
    VAR_setup(nullptr, "map[cf]");
    EXPECT_EQ(VAR_get_type(0), 15);
    EXPECT_STREQ(VAR_get_units(0), "");

    // Parameters after a closed function apply to its head; inside a
    // function they are ignored.
    VAR_setup(nullptr, "thetae(t[C],rh)[K:ln:x]");
    EXPECT_STREQ(VAR_get_units(0), "K");
    EXPECT_EQ(VAR_get_type(0), 12);
    EXPECT_STREQ(VAR_get_format(0), "x");
    EXPECT_STREQ(VAR_get_units(1), "");

    // Fields written on the item itself.
    VAR_setup(nullptr, "12:500:t:C:cf:a:b");
    EXPECT_STREQ(VAR_get_units(0), "C");
    EXPECT_EQ(VAR_get_type(0), 15);
    EXPECT_STREQ(VAR_get_format(0), "a:b");
}

// An item that names a definition is replaced by its text, in which further names are expanded.
// The prefix and the parameters of the item pass to the result: 12:500mb:tw[K] becomes wetblb with
// units K, and its t and rh take the time 12.
TEST_F(VarSpec, Macros)
{
    definitions("tw Wet_bulb 1 wetblb(t,\\\n"
                "   rh)\n"
                "t Temperature 0 t[C]\n"
                "loop1 Loop 1 loop2\n"
                "loop2 Loop 1 loop1\n"
                "selfr Self 1 a,selfr\n");
    char def[VAR_DEF_MAX + 1];
    EXPECT_EQ(VAR_lookup("tw", def), 1);
    EXPECT_STREQ(def, "wetblb(t,rh)");
    EXPECT_EQ(VAR_lookup("TW", def), 0);
    EXPECT_EQ(VAR_lookup("rh)", def), 0);  // a continuation is no line of its own

    ASSERT_EQ(VAR_setup(nullptr, "12:500mb:tw[K],q"), 1);
    EXPECT_EQ(entries(), "wetblb/2,t/10,rh/10,q/0");
    EXPECT_STREQ(VAR_get_units(0), "K");
    EXPECT_EQ(VAR_get_time(2), 12);
    EXPECT_EQ(VAR_get_time(3), 0);

    // A definition that begins with its own name stops there.
    VAR_setup(nullptr, "t");
    EXPECT_EQ(entries(), "t/0");
    EXPECT_STREQ(VAR_get_units(0), "C");
    // A leading '+' keeps the name from being expanded, so the units C of the definition do not
    // appear.
    VAR_setup(nullptr, "+t");
    EXPECT_STREQ(VAR_get_units(0), "");
    VAR_setup(nullptr, "f(tw)");  // heads expand, contents too
    EXPECT_EQ(entries(), "f/2,wetblb/12,t/20,rh/20");

    // Macros naming each other or themselves end at the nesting limit.
    g_messages.clear();
    ASSERT_EQ(VAR_setup(nullptr, "loop1"), 1);
    EXPECT_EQ(entries(), "loop1/0");
    EXPECT_TRUE(traced("VAR_process_var: macros nested too deeply, loop1 taken as a variable\n"));
    ASSERT_EQ(VAR_setup(nullptr, "selfr"), 1);
    // Each expansion of selfr leaves one a and another selfr. After VAR_MAX_MACRO expansions the
    // last selfr is taken as a variable, which gives one entry more than the limit.
    EXPECT_EQ(VAR_get_num(), VAR_MAX_MACRO + 1);
    EXPECT_STREQ(VAR_get_name(VAR_MAX_MACRO), "selfr");
    EXPECT_EQ(var_state().base_ind, -1);
}

TEST_F(VarSpec, DefinitionFileFromTheSpecification)
{
    definitions("tw Wet_bulb 1 wetblb(t,rh)\n");
    // The file named after fi: is opened before tw is looked up, so its macros already work in the
    // same specification.
    std::string spec = "fi:" + def_file + ":tw";
    ASSERT_EQ(VAR_setup(nullptr, spec.c_str()), 1);
    EXPECT_EQ(entries(), "wetblb/2,t/10,rh/10");

    g_messages.clear();
    // The failed open also closes the file that definitions() opened, so tw stays a plain
    // variable; the setup itself still succeeds.
    EXPECT_EQ(VAR_setup(nullptr, "fi:/nonexistent/x.var:tw"), 1);
    EXPECT_EQ(entries(), "tw/0");
    EXPECT_TRUE(traced("VAR_open_file: Unable to open var file: /nonexistent/x.var\n"));
}

TEST_F(VarSpec, TableAndStackLimits)
{
    std::string spec;
    // Builds v0 to v69. The table holds 60, so v59 is the last kept and v60 the first to be
    // dropped.
    for (int i = 0; i < 70; ++i) spec += (i ? ",v" : "v") + std::to_string(i);
    ASSERT_EQ(VAR_setup(nullptr, spec.c_str()), 1);
    EXPECT_EQ(VAR_get_num(), VAR_MAX_VARS);
    EXPECT_STREQ(VAR_get_name(59), "v59");
    EXPECT_TRUE(traced("VAR_process: variable table full, v60 dropped\n"));

    // A vector function in the last place loses its copy and contents.
    spec.clear();
    for (int i = 0; i < 59; ++i) {
        spec += 'v';
        spec += std::to_string(i);
        spec += ',';
    }
    // v0 to v58 fill 59 places and grad takes the last, index 59. Its copy with flag 8 and its
    // content t find no room, so the flag seen there is 2.
    spec += "grad(t),[K]";
    ASSERT_EQ(VAR_setup(nullptr, spec.c_str()), 1);
    EXPECT_EQ(VAR_get_num(), VAR_MAX_VARS);
    EXPECT_STREQ(VAR_get_name(59), "grad");
    EXPECT_EQ(VAR_get_flag(59), 2);

    // Nesting deeper than the stack: the innermost items inherit from the
    // deepest record kept, and the stack unwinds.
    spec = "1:p1:a(2:p2:b(3:p3:c(4:p4:d(5:p5:e(6:p6:f(7:p7:g(8:p8:h(9:p9:i(10:p10:j(11:p11:k(x)))))))))))";
    // The functions a to k and x make 12 entries. x stands inside 11 functions, so its flag is
    // 110, but its time is the 9 of i: the records of j and k found no place on the stack.
    ASSERT_EQ(VAR_setup(nullptr, spec.c_str()), 1);
    EXPECT_EQ(VAR_get_num(), 12);
    EXPECT_EQ(VAR_get_time(11), 9);
    EXPECT_EQ(VAR_get_flag(11), 110);
    EXPECT_EQ(var_state().base_ind, -1);
}

TEST_F(VarSpec, LabelTypeFromPlotParam)
{
    RES_put("plot_param", "labsimp,labc");
    // Each setup derives the label type anew from plot_param, so the final 0 replaces the -2 of
    // the call before.
    VAR_setup(nullptr, "t");
    EXPECT_EQ(PLT_get_label_type(), 1);
    RES_put("plot_param", "full,LABMINIMAL");
    VAR_setup(nullptr, "t");
    EXPECT_EQ(PLT_get_label_type(), -2);
    RES_put("plot_param", "labn,lab");
    VAR_setup(nullptr, "t");
    EXPECT_EQ(PLT_get_label_type(), 0);
}

}  // namespace
