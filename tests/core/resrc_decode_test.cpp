// Start-up decoding with the satellite display's resource lists: option
// resolution, positional names, the search path and the precedence of the
// sources.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "zev.h"
#include "zevresrc.h"

namespace {

namespace fs = std::filesystem;

// RES_init gets no row count, so RES_null closes the list. RES_inputg stands here instead of
// RES_input because its option is "inp", while RES_input shares "in" with RES_con_interval: "-in
// 5" sets con_interval and "-inp img" sets input.
res_type res_key[] = {
    RES_help,       RES_batch,       RES_message,     RES_file_path,    RES_data_path,
    RES_con_path,   RES_grid_path,   RES_raw_path,    RES_image_path,   RES_watch_path,
    RES_text_path,  RES_model_path,  RES_sat_path,    RES_city_file,    RES_map_file,
    RES_inputg,     RES_output,      RES_name_conv,   RES_in_file,      RES_out_file,
    RES_file_param, RES_current,     RES_hour,        RES_num_hour,     RES_plot_domain,
    RES_grid_domain, RES_region,     RES_stat_prior,  RES_plot_type,    RES_plot_scale,
    RES_plot_format, RES_plot_param, RES_draw,        RES_label,        RES_con_interval,
    RES_con_base,   RES_font_list,   RES_color_table, RES_color_text,   RES_color_data,
    RES_color_map,  RES_color_grid,  RES_color_line,  RES_color_fill,   RES_device,
    RES_title,      RES_icon,        RES_background,  RES_geometry,     RES_null,
};
res_type res_pos[] = {RES_filenames, RES_null};

// The environment and the resource list are process-wide, so each test starts from cleared
// variables and its own directory and removes both again at the end.
class Decode : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("decode_test_" + std::to_string(getpid()));
        fs::create_directories(dir);
        for (const char *n : {"zevdomain", "zevdral.plot_domain", "zevplot_domain", "zevtitle", "zevdefault"})
            unsetenv(n);
        // No test writes none.def, so the path names a file that does not exist and no definitions
        // are read. An empty path would instead pick up .zevdef from the working directory.
        setenv("zevdefault", (dir / "none.def").c_str(), 1);
    }
    void TearDown() override
    {
        for (const char *n : {"zevdomain", "zevdral.plot_domain", "zevdefault"}) unsetenv(n);
        RES_reset();
        DEF_reset();
        fs::remove_all(dir);
    }

    // RES_init on a fresh list with argv[0] "dral" and `args`.
    void init(const std::vector<std::string> &args)
    {
        RES_reset();
        DEF_reset();
        argv_s = {"dral"};
        // The strings must be complete before their addresses are taken below: a later insertion
        // could move them and leave argv pointing at freed memory.
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        argv.clear();
        for (auto &a : argv_s) argv.push_back(a.data());
        argv.push_back(nullptr);
        RES_init(static_cast<int>(argv_s.size()), argv.data(), res_key, res_pos);
    }

    std::string write(const std::string &name, const std::string &text)
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // RES_init reads it.
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }

    fs::path dir;
    std::vector<std::string> argv_s;
    std::vector<char *> argv;
};

// Tells a missing resource from one present without a value, which reads as an empty text: "-ba"
// gives batch "", while "-in 5" leaves input absent.
const char *const ABSENT = "<absent>";

std::string get(const char *name)
{
    const char *v = RES_get(name);
    return v ? v : ABSENT;
}

TEST_F(Decode, OptionResolution)
{
    // A switch takes no value, so "-ba no" stores an empty batch and "no" becomes a filename,
    // whereas "-ho -1" takes "-1" as its value in spite of the dash. Names may be shortened: "-co"
    // resolves to con_path, and one more letter gives color_table. The value begins after the
    // first '=', so "-pd=a=b" stores "a=b".
    struct Case {
        std::vector<std::string> args;
        const char *name;
        const char *value;
    } cases[] = {
        {{"-pd=us"}, "plot_domain", "us"},
        {{"-pd", "us"}, "plot_domain", "us"},
        {{"--pd", "us"}, "plot_domain", "us"},
        {{"--plot_domain=us"}, "plot_domain", "us"},
        {{"-PD", "us"}, "plot_domain", "us"},
        {{"-plot_d", "us"}, "plot_domain", "us"},
        {{"-pd", "us", "-pd", "ne"}, "plot_domain", "ne"},
        {{"-co", "x"}, "con_path", "x"},
        {{"-col", "x"}, "color_table", "x"},
        {{"-i", "x"}, "image_path", "x"},
        {{"-inpu", "x"}, "input", "x"},
        {{"-in", "5"}, "con_interval", "5"},
        {{"-in", "5"}, "input", ABSENT},
        {{"-inp", "img"}, "input", "img"},
        {{"-ho", "-1"}, "hour", "-1"},
        {{"-ba", "-pd", "us"}, "batch", ""},
        {{"-ba", "-pd", "us"}, "plot_domain", "us"},
        {{"-ba", "no"}, "batch", ""},
        {{"-ba", "no"}, "filename", "no"},
        {{"-h", "file1"}, "help", ""},
        {{"-h", "file1"}, "filename", "file1"},
        {{"a", "b", "c"}, "filename", "a\nb\nc"},
        {{"--", "a"}, "filename", "a"},
        {{"-zz=3"}, "zz", "3"},
        {{"-zz"}, "zz", ""},
        {{"-pd=a=b"}, "plot_domain", "a=b"},
        {{"-de", "p,out.ps", "-ti", "--"}, "title", "--"},
    };
    for (const Case &c : cases) {
        init(c.args);
        std::string shown;
        for (auto &a : c.args) shown += a + " ";
        EXPECT_EQ(get(c.name), c.value) << shown;
    }
    // Earlier cases passed "-ba" and "-h"; the zeros show that those flags do not carry over into
    // a start without options.
    init({});
    EXPECT_EQ(FLAG_get(11), MISSING);
    EXPECT_EQ(FLAG_batch(), 0);
    EXPECT_EQ(FLAG_help(), 0);
}

TEST_F(Decode, TitleAndSearchPathOptions)
{
    // The field title is the expected value of the resource "name", not of "title".
    struct Case {
        std::vector<std::string> args;
        const char *title;
    } cases[] = {
        {{"-na", "x"}, "x"}, {{"-name=x"}, "x"}, {{"-n", "x"}, "x"},
        {{"--name", "x"}, ABSENT}, {{"-NA", "x"}, ABSENT},
    };
    for (const Case &c : cases) {
        init(c.args);
        EXPECT_EQ(get("name"), c.title) << c.args[0];
        EXPECT_EQ(get("filename"), ABSENT) << c.args[0];  // the value stays consumed
    }

    // A line applies when its prefix is '*' or the program name. "-na loop" renames the program,
    // so the loop line gives "ne" and the dral line is passed over; without it argv[0] selects
    // "no".
    std::string f = write("loop.def", "loop.plot_domain ne\n*label lab\ndral.plot_domain no\n");
    init({"-df", f, "-na", "loop"});
    EXPECT_EQ(get("plot_domain"), "ne");
    EXPECT_EQ(get("label"), "lab");
    init({"-dfx=" + f});
    EXPECT_EQ(get("plot_domain"), "no");
    EXPECT_EQ(get("default"), f);
}

TEST_F(Decode, PrecedenceOfTheSources)
{
    std::string f = write("site.def",
                          "*plot_domain file\n*title site\nIF big\n*label big\nELSE\n*label small\nEND\n"
                          "dral.extra free\nother.more no\n");
    // "+big" ahead of the file makes the IF branch count and gives label "big"; the path set
    // further down lacks it, takes the ELSE branch and gives "small".
    setenv("zevdefault", ("+big:" + f).c_str(), 1);
    init({});
    EXPECT_EQ(get("plot_domain"), "file");
    EXPECT_EQ(get("title"), "site");
    EXPECT_EQ(get("label"), "big");
    EXPECT_EQ(get("extra"), "free");  // no row: a free resource
    EXPECT_EQ(get("more"), ABSENT);   // for another program

    // Each step adds a stronger source and leaves the weaker ones set: the file, zevdomain, the
    // variable with the program name, then the command line.
    setenv("zevdomain", "env", 1);
    init({});
    EXPECT_EQ(get("plot_domain"), "env");
    setenv("zevdral.plot_domain", "progenv", 1);
    init({});
    EXPECT_EQ(get("plot_domain"), "progenv");
    init({"-pd", "cmd"});
    EXPECT_EQ(get("plot_domain"), "cmd");

    // Later files of the path win over earlier ones.
    std::string g = write("user.def", "*title user\n");
    setenv("zevdefault", (f + ":" + g).c_str(), 1);
    init({});
    EXPECT_EQ(get("title"), "user");
    EXPECT_EQ(get("label"), "small");
}

TEST_F(Decode, EmptySearchPathReadsTheWorkingDirectory)
{
    write(".zevdef", "*label here\n");
    fs::path old = fs::current_path();
    fs::current_path(dir);
    setenv("zevdefault", "", 1);
    init({});
    // Go back before TearDown, which removes this directory.
    fs::current_path(old);
    EXPECT_EQ(get("label"), "here");
}

TEST_F(Decode, StartupConversions)
{
    // Naming map alone turns draw switch 8 on and the data switch, 7, off.
    init({"-dr", "map", "-pl", "cf", "-ho", "12:30", "-pf", "app", "-de", "p"});
    EXPECT_EQ(FLAG_getplot(8), 1);
    EXPECT_EQ(FLAG_getplot(7), 0);
    EXPECT_EQ(FLAG_get(11), 15);
    EXPECT_EQ(FLAG_get(15), 2);
    EXPECT_EQ(FLAG_get(2), MISSING);  // the device is converted where it is used
    Date t;
    FILE_get_time(&t);
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(t.min, 30);
    FLAG_resetplot(1);

    init({"-h"});
    EXPECT_EQ(FLAG_help(), 1);
}

}  // namespace

namespace {

TEST(DecodeTable, ListRowsAreSplitIntoTheirPlace)
{
    RES_reset();
    DEF_reset();
    setenv("zevdefault", "/nonexistent/none.def", 1);
    char **values = nullptr;
    int count = -1;
    int icon = 0;
    RES_defobj table[3];
    RES_fill_obj(&table[0], "value", "zevvalue", "10", CV_strings, &values, &count);
    RES_fill_obj(&table[1], "icon", "zevicon", "ic", CV_bool, &icon, nullptr);
    // RES_decode gets no row count, so the CV_none row closes the table.
    RES_fill_obj(&table[2], nullptr, nullptr, nullptr, CV_none, nullptr, nullptr);
    // "-ic" is a switch and takes no value, so the "2" after it stays positional and the three
    // numbers reach one array in their order.
    char a0[] = "prog", a1[] = "1.5", a2[] = "-ic", a3[] = "2", a4[] = "3";
    char *argv[] = {a0, a1, a2, a3, a4, nullptr};
    EXPECT_EQ(RES_decode(a0, "Zev", 5, argv, table), 0);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(values[0], "1.5");
    EXPECT_STREQ(values[2], "3");
    EXPECT_EQ(icon, 1);
    // The array belongs to the caller, who frees it with the count that came with it.
    free_parsed_array(count, values);
    EXPECT_STREQ(RES_get_prog(), "prog");
    unsetenv("zevdefault");
    RES_reset();
}

}  // namespace
