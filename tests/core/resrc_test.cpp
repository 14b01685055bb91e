// The resource list, the definition rows and the conversions of values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include "zev.h"
#include "zevresrc.h"

namespace {

class Resources : public ::testing::Test {
protected:
    // The list, the flags and the draw switches are process-wide, so leftovers of another test
    // would show up in these checks. The 1 turns draw switches 0 to 12 on.
    void SetUp() override
    {
        RES_reset();
        FLAG_reset(MISSING);
        FLAG_resetplot(1);
    }
};

TEST_F(Resources, StoreReplaceAppendAndRead)
{
    EXPECT_EQ(RES_get("plot_domain"), nullptr);
    ASSERT_EQ(RES_new(3, "plot_domain", "us", CV_domain), 0);
    ASSERT_EQ(RES_new(4, "icon", nullptr, CV_bool), 0);
    EXPECT_STREQ(RES_get("plot_domain"), "us");
    EXPECT_STREQ(RES_get("icon"), "");  // present without a value
    EXPECT_EQ(RES_get("Plot_domain"), nullptr);  // names compare with case

    // A second value replaces the first in place; the node keeps its place.
    RES_put("plot_domain", "ne");
    EXPECT_STREQ(RES_get("plot_domain"), "ne");
    testing::internal::CaptureStdout();
    // A null writer sends messages to standard output, where the capture begun above collects
    // them. RES_list prints in the order of creation, and a node without a value gets no blank
    // after its colon.
    MESS_set_writer(nullptr);
    RES_list();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "plot_domain: ne\nicon:\n");

    // Appending to a list resource and splitting it.
    RES_append(1, "filename", "a", CV_strings);
    RES_append(1, "filename", "b", CV_strings);
    // The node starts without a value, so the first text gets no newline before it: null, "x" and
    // "y" read back as "x\ny".
    RES_append(2, "other", nullptr, CV_string);
    RES_append(2, "other", "x", CV_string);
    RES_append(2, "other", "y", CV_string);
    EXPECT_STREQ(RES_get("filename"), "a\nb");
    EXPECT_STREQ(RES_get("other"), "x\ny");
    int n = -1;
    char **v = nullptr;
    // "filename", appended as CV_strings, splits at the newline into two parts, while "other",
    // appended as CV_string, stays one text although it holds a newline. The caller frees each
    // array with its count.
    EXPECT_EQ(RES_getvals("filename", &n, &v), 2);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(v[0], "a");
    EXPECT_STREQ(v[1], "b");
    free_parsed_array(n, v);
    EXPECT_EQ(RES_getvals("other", &n, &v), 1);  // split at ',' only
    free_parsed_array(n, v);
    RES_put("list", "p,q,r");
    EXPECT_EQ(RES_getvals("list", &n, &v), 3);
    free_parsed_array(n, v);
    // No value means no parts: the count is 0 and v is set to null, which replaces the pointer
    // freed just before.
    EXPECT_EQ(RES_getvals("icon", &n, &v), 0);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(RES_getvals("absent", &n, &v), 0);
}

// Callers hold plain pointers from RES_get and RES_getval and do not free them, so replacing or
// appending must leave the old text in memory. Freeing it in RES_put would leave got, str and conn
// dangling.
TEST_F(Resources, TextsHandedOutStayValidAfterReplacement)
{
    RES_put("title", "first title");
    const char *got = RES_get("title");
    const char *str = nullptr;
    ASSERT_EQ(RES_getval("title", &str, CV_string), 1);
    RES_put("device", "p,out.ps");
    const char *conn = nullptr;
    ASSERT_EQ(RES_getval("device", &conn, CV_device), 1);
    EXPECT_STREQ(conn, "out.ps");

    // A "set" at a prompt replaces the values; what was handed out stays.
    RES_put("title", "second");
    RES_put("device", "d");
    RES_append(MISSING, "title", "more", CV_string);
    EXPECT_STREQ(got, "first title");
    EXPECT_STREQ(str, "first title");
    EXPECT_STREQ(conn, "out.ps");
    EXPECT_STREQ(RES_get("title"), "second\nmore");
}

TEST_F(Resources, NumericConversions)
{
    RES_put("hex", "0x1F");
    RES_put("neg", "-5");
    RES_put("word", "abc");
    RES_put("flt", "2.5km");
    int i = 7;
    EXPECT_EQ(RES_getval("hex", &i, CV_int), 1);
    EXPECT_EQ(i, 31);
    EXPECT_EQ(RES_getval("neg", &i, CV_int), 1);
    EXPECT_EQ(i, -5);
    // The return value says that a resource and a place for it exist, not that a number was read:
    // "abc" returns 1 and i keeps the -5 from before. CV_float differs and stores 0 for the same
    // word.
    EXPECT_EQ(RES_getval("word", &i, CV_int), 1);
    EXPECT_EQ(i, -5);
    short s = 9;
    EXPECT_EQ(RES_getval("neg", &s, CV_short), 1);  // only a leading digit counts
    EXPECT_EQ(s, 9);
    long l = 0;
    EXPECT_EQ(RES_getval("hex", &l, CV_long), 1);
    EXPECT_EQ(l, 0);  // "0x1F" read as decimal: 0
    float f = 1;
    EXPECT_EQ(RES_getval("flt", &f, CV_float), 1);
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_EQ(RES_getval("word", &f, CV_float), 1);
    EXPECT_FLOAT_EQ(f, 0.0f);
    EXPECT_EQ(RES_getval("absent", &i, CV_int), 0);
    EXPECT_EQ(RES_getval("hex", nullptr, CV_int), 0);

    // A switch present without a value is on; a value without a place is
    // not converted.
    RES_new(0, "icon", nullptr, CV_bool);
    int b = 0;
    EXPECT_EQ(RES_getval("icon", &b, CV_bool), 1);
    EXPECT_EQ(b, 1);
    RES_put("icon", "OFF");
    EXPECT_EQ(RES_getval("icon", &b, CV_bool), 1);
    EXPECT_EQ(b, 0);
    RES_put("icon", "maybe");
    EXPECT_EQ(RES_getval("icon", &b, CV_bool), 1);
    EXPECT_EQ(b, 0);
    // Unlike a switch, a number without a value has nothing to convert: the result is 0 and i
    // stays 4.
    RES_new(0, "num", nullptr, CV_int);
    i = 4;
    EXPECT_EQ(RES_getval("num", &i, CV_int), 0);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(RES_conv_data("12", nullptr, CV_int), 0);
}

TEST_F(Resources, PathsAndBoundedCopies)
{
    // CV_path hands over an allocated text, so each result is freed before the next call
    // overwrites p. A '/' is added where the path lacks one at its end, and "NONE" gives an empty
    // text that still has to be freed.
    char *p = nullptr;
    EXPECT_EQ(RES_conv_data("/data/sat", &p, CV_path), 1);
    EXPECT_STREQ(p, "/data/sat/");
    std::free(p);
    EXPECT_EQ(RES_conv_data("/data/", &p, CV_path), 1);
    EXPECT_STREQ(p, "/data/");
    std::free(p);
    EXPECT_EQ(RES_conv_data("NONE", &p, CV_path), 1);
    EXPECT_STREQ(p, "");
    std::free(p);

    // A file name never overruns the caller's 160 characters.
    char buf[RES_STRCPY_LEN + 8];
    std::memset(buf, 'x', sizeof buf);
    // 159 characters and the terminator fill the 160 exactly. With 160 characters the terminator
    // has no room, so the copy is refused with 0 and buf keeps its earlier text; the 'x' fill
    // reveals a write past the limit.
    std::string fits(RES_STRCPY_LEN - 1, 'a');
    EXPECT_EQ(RES_conv_data(fits.c_str(), buf, CV_strcpy), 1);
    EXPECT_EQ(std::string(buf), fits);
    std::string too_long(RES_STRCPY_LEN, 'b');
    testing::internal::CaptureStderr();
    EXPECT_EQ(RES_conv_data(too_long.c_str(), buf, CV_strcpy), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("RES_conv_data: value longer than 159"), std::string::npos);
    EXPECT_EQ(std::string(buf), fits);
    EXPECT_EQ(buf[RES_STRCPY_LEN], 'x');
}

TEST_F(Resources, UserTimeForms)
{
    // Digits without a colon are read in pairs from the right, ending with the hour, and the hour
    // is not checked for range: "1230" is day 12, hour 30, and "512" is day 5, hour 12. After '#'
    // they run from the year on the left, so "#2024" sets the year alone. A colon separates hour
    // and minute; the minus of "-0:30" goes to the minute, since a zero hour cannot carry it.
    struct Case {
        const char *text;
        int year, month, day, hour, min;
    } cases[] = {
        {"1230", MISSING, MISSING, 12, 30, MISSING},
        {"12:30", MISSING, MISSING, MISSING, 12, 30},
        {"-:30", MISSING, MISSING, MISSING, MISSING, -30},
        {":45", MISSING, MISSING, MISSING, MISSING, 45},
        {"2d6:15", MISSING, MISSING, 2, 6, 15},
        {"061512", MISSING, 6, 15, 12, MISSING},
        {"512", MISSING, MISSING, 5, 12, MISSING},
        {"#2024061512", 2024, 6, 15, 12, MISSING},
        {"#202406151230", 2024, 6, 15, 12, 30},
        {"#2024", 2024, MISSING, MISSING, MISSING, MISSING},
        {"-1", MISSING, MISSING, MISSING, -1, MISSING},
        {"-0:30", MISSING, MISSING, MISSING, MISSING, -30},
        {"6", MISSING, MISSING, MISSING, 6, MISSING},
    };
    for (const Case &c : cases) {
        // CV_hour needs no place: the time goes into the state that FILE_get_time reads. Fields
        // the text does not mention become MISSING, as "12:30" shows after "1230" had set a day.
        EXPECT_EQ(RES_conv_data(c.text, nullptr, CV_hour), 1);
        Date t;
        FILE_get_time(&t);
        EXPECT_EQ(t.year, c.year) << c.text;
        EXPECT_EQ(t.month, c.month) << c.text;
        EXPECT_EQ(t.day, c.day) << c.text;
        EXPECT_EQ(t.hour, c.hour) << c.text;
        EXPECT_EQ(t.min, c.min) << c.text;
    }
}

TEST_F(Resources, GlobalSettings)
{
    // Batch mode whatever the value: "-ba no" is batch.
    EXPECT_EQ(RES_conv_data("no", nullptr, CV_batch), 1);
    EXPECT_EQ(FLAG_batch(), 1);
    EXPECT_EQ(RES_conv_data(nullptr, nullptr, CV_help), 1);
    EXPECT_EQ(FLAG_help(), 1);

    struct Flag {
        const char *text;
        DEF_convert cvt;
        int flag, expect;
    } flags[] = {
        {"REUSE", CV_file_param, 15, 3}, {"calc", CV_file_param, 15, 1}, {"app", CV_file_param, 15, 2},
        {"later", CV_file_param, 15, 2}, {"cf", CV_plot_type, 11, 15},   {"STREAM", CV_plot_type, 11, 23},
        {"none", CV_plot_type, 11, 99},  {"xx", CV_plot_type, 11, 99},   {"hodo", CV_plot_type, 11, 69},
    };
    for (const Flag &f : flags) {
        EXPECT_EQ(RES_conv_data(f.text, nullptr, f.cvt), 1);
        EXPECT_EQ(FLAG_get(f.flag), f.expect) << f.text;
    }

    struct Dev {
        const char *text;
        int type;
    } devs[] = {{"Postscript", 4}, {"hpgl", 5}, {"q", 5}, {"meta", 3}, {"w", 6}, {"display", 1}, {"", 1}};
    for (const Dev &d : devs) EXPECT_EQ(RES_set_device(d.text), d.type) << d.text;
    // Without a comma there is no connection, so "p" sets flag 2 to 4 and leaves conn as it was.
    const char *conn = "unchanged";
    EXPECT_EQ(RES_conv_data("p", &conn, CV_device), 1);
    EXPECT_EQ(FLAG_get(2), 4);
    EXPECT_STREQ(conn, "unchanged");
    EXPECT_EQ(RES_conv_data("hpgl", nullptr, CV_device), 0);  // no place: flag untouched
    EXPECT_EQ(FLAG_get(2), 4);
}

TEST_F(Resources, DrawSwitches)
{
    // An unsigned first word turns the others off, so "map,data" leaves 7 and 8; a sign changes
    // the current set, so "-text" clears 0 to 6 and 11. Switch 12, shown as 'c', stays on in these
    // cases except for "-none". The unknown word "junk" has no effect.
    struct Case {
        const char *text;
        const char *on;  // the switches 0..12 left on, as digits/letters
    } cases[] = {
        {"map,data", "78c"},
        {"+map", "0123456789abc"},
        {"-text", "789ac"},
        {"none,+map", "8c"},
        {"text_ul,BORD", "01bc"},
        {"-none", ""},
        {"none,-all", "0123456789abc"},  // the sign does not count here
        {"data,sum,junk", "7ac"},
    };
    const char *ids = "0123456789abc";
    for (const Case &c : cases) {
        // Signed words build on the current state, so each case has to start with the switches on.
        FLAG_resetplot(1);
        EXPECT_EQ(RES_conv_data(c.text, nullptr, CV_draw), 1);
        std::string on;
        for (int k = 0; k <= 12; ++k)
            if (FLAG_getplot(k)) on += ids[k];
        EXPECT_EQ(on, std::string(c.on)) << c.text;
    }
}

TEST_F(Resources, InvalidDomainKeepsTheEarlierOne)
{
    RES_put("region", "40,-90");
    RES_put("plot_domain", "40,abc");
    Domain d;
    DOM_init(&d);
    testing::internal::CaptureStderr();
    EXPECT_EQ(RES_getval("region", &d, CV_domain), 1);
    // Both texts go into the same d. The bad one still returns 1 and prints a message, but the
    // longitude stays at the -90 of the region.
    EXPECT_EQ(RES_getval("plot_domain", &d, CV_domain), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DOM_decode: Invalid plot domain\n");
    EXPECT_FLOAT_EQ(d.clat, 40.0f);
    EXPECT_FLOAT_EQ(d.clon, -90.0f);
    EXPECT_EQ(d.proj, 1);

    // A valid later text wins; an empty one keeps what is there.
    RES_put("plot_domain", "30,-100");
    EXPECT_EQ(RES_getval("plot_domain", &d, CV_region), 1);
    EXPECT_FLOAT_EQ(d.clat, 30.0f);
    RES_put("plot_domain", "");
    EXPECT_EQ(RES_getval("plot_domain", &d, CV_domain), 1);
    EXPECT_FLOAT_EQ(d.clat, 30.0f);
}

TEST_F(Resources, DefinitionRows)
{
    // Two identifiers may share a name and an environment variable and differ in their option:
    // RES_input answers to "in", RES_inputg to "inp".
    struct Case {
        res_type key;
        const char *def, *env, *cmd;
        DEF_convert cvt;
    } cases[] = {
        {RES_background, "background", "zevback", "bg", CV_string},
        {RES_command, "command", "zevcommand", "10", CV_strings},
        {RES_commands, "command", "zevcommand", "cd", CV_string},
        {RES_filename, "filename", "zevfilename", "1", CV_strcpy},
        {RES_in_files, "in_file", "zevinfile", "if", CV_string},
        {RES_input, "input", "zevin", "in", CV_string},
        {RES_inputg, "input", "zevin", "inp", CV_string},
        {RES_con_interval, "con_interval", "zevconint", "in", CV_float},
        {RES_message, "message", "zevmess", "me", CV_mess},
        {RES_values, "value", "zevvalue", "10", CV_strings},
        {RES_sat_path, "sat_path", "zevsat", "sp", CV_path},
    };
    for (const Case &c : cases) {
        RES_defobj row;
        EXPECT_EQ(RES_enter(&row, c.key), 1);
        EXPECT_STREQ(row.def, c.def);
        EXPECT_STREQ(row.env, c.env);
        EXPECT_STREQ(row.cmd, c.cmd);
        EXPECT_EQ(row.cvt, c.cvt);
        EXPECT_EQ(row.out, nullptr);
        EXPECT_EQ(row.num, nullptr);
    }
    // Identifiers without a row: every one of them prints its number.
    int without = 0;
    testing::internal::CaptureStdout();
    std::string expect;
    // An identifier without a row gets an empty def, not a null one, so it can be dereferenced.
    // The loop ends at RES_sat_path, so a new identifier numbered before it and lacking a row
    // changes the count of 26.
    for (int k = 0; k <= RES_sat_path; ++k) {
        RES_defobj row;
        RES_enter(&row, static_cast<res_type>(k));
        if (!*row.def) {
            ++without;
            expect += std::to_string(k) + "\n";
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expect);
    EXPECT_EQ(without, 26);
}

TEST_F(Resources, HelpEntries)
{
    testing::internal::CaptureStdout();
    MESS_set_writer(nullptr);
    // RES_age has no entry and prints its number. For the two dash options the description starts
    // after 13 characters; the option text of RES_object_param is longer than that, so its
    // description moves to the next line.
    RES_help_item(RES_age);
    RES_help_item(RES_color_pop);
    RES_help_item(RES_object_param);
    RES_help_item(RES_values);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "1\n"
              " -copp clr   Probablilty of precipitation color\n"
              " -oa smooth[,radinf,pass,conv,min]\n"
              "             Objective analysis parameters\n"
              " val1 val2 ...  Input values:\n");
}

}  // namespace
