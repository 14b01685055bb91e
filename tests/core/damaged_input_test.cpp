// Damaged input for the core readers: region files and the region menu,
// the "name_conv" table, defaults files, domain texts, variable
// specifications and date labels.  Each valid text is cut, has its numbers
// replaced by absurd ones and gets random edits; a reader must refuse it or
// give a sound result, never crash or hang.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "../support/mutate.h"
#include "zev.h"
#include "core/date.h"
#include "core/def_read.h"
#include "core/files.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/unittool.h"
#include "core/var_intern.h"
#include "core/var_tool.h"

// Undefined behaviour stops the program, so that a damaged case fails.
extern "C" const char *__ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

namespace fs = std::filesystem;

namespace {

// Runs the core text readers on damaged copies of valid input and asserts what must hold whatever
// the damage: a return code from a known set, terminated strings within their buffers and usable
// numbers. The fixture resets the module state, collects messages in this string and points the
// file search at a temporary directory. A typical test takes mutants from mutate::text, writes
// each over the same file, drops what the module remembers of the last copy and reads again. The
// seeds are constants written in the tests.
std::string captured;
// Joins the messages without separator and ignores their level, so a test can compare the whole
// output with one string.
void capture(M_type, const std::string &text) { captured += text; }

// Keeps embedded zero bytes in the string; a reader given c_str() sees the text up to the first of
// them.
std::string text_of(const mutate::Mutant &m) { return std::string(m.bytes.begin(), m.bytes.end()); }

// Gives each test an empty directory and freshly reset modules, since resources, messages,
// defaults and file names are held per process and would carry over.
class DamagedCore : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        RES_reset();
        MESS_reset();
        DEF_reset();
        FILE_reset_names();
        captured.clear();
        MESS_set_writer(capture);
        // mkdtemp writes the generated name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/damaged_coreXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Lets tests pass bare names such as "zev.reg" and have them found in the temporary
        // directory.
        RES_put("file_path", dir.c_str());
    }
    void TearDown() override
    {
        MESS_set_writer(nullptr);
        DEF_reset();
        FILE_reset_names();
        RES_reset();
        MESS_reset();
        // The error_code form doesn't throw, so a failed removal can't end the test program during
        // clean-up.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Binary mode and an explicit length bring zero bytes and odd line ends to the file unchanged.
    // Opening truncates, so a short copy leaves no tail of a longer one.
    void write(const std::string &name, const mutate::Bytes &b) const
    {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    }
};

// A domain that a decoder reported as decoded holds no unset numbers: every
// float is finite or the missing value.
void check_domain(const Domain &d, const std::string &what)
{
    for (float v : {d.plat, d.plon, d.clat, d.clon, d.dx, d.dy, d.param[0], d.param[1], d.param[2], d.param[3],
                    d.param[4]})
        EXPECT_FALSE(std::isnan(v)) << what;
}

TEST_F(DamagedCore, RegionFilesAndMenu)
{
    // The "sub" line names the region "ne" instead of giving numbers, so the lookup must follow
    // one region to another while either line may be damaged.
    const std::string valid = "# regions of the test\nne New_England 1 lc,42,-72,0.8\nhid Hidden 0 40,-100\n"
                              "us United_States 1 ps,60,-100,39,-97,2.3\nsub Sub_region 1 ne\n"
                              "sz Size 1 size,100,200,ps,60,-100,39,-97,2.3\n";
    char domstr[162];
    for (const mutate::Mutant &m : mutate::text(valid, 11, 300)) {
        write("zev.reg", m.bytes);
        captured.clear();
        // The fill leaves no zero byte in the buffer, so a reader that reports success without
        // terminating its text is caught by the length check.
        std::memset(domstr, 'x', sizeof domstr);
        const int r = DOM_search_file("zev.reg", "ne", domstr);
        if (r == 1) {
            EXPECT_LT(std::strlen(domstr), 162u) << m.name;
        } else {
            EXPECT_EQ(r, 0) << m.name;
        }
        std::memset(domstr, 'x', sizeof domstr);
        // Without a region key the call may or may not find something; the text is looked at only
        // when it reports 1.
        if (DOM_search_file("zev.reg", nullptr, domstr) == 1) {
            EXPECT_LT(std::strlen(domstr), 162u) << m.name;
        }
        const int menu = DOM_read_menu("zev.reg");
        EXPECT_GE(menu, -1) << m.name;
        // Region names count from 1 and a null pointer ends the list; the fixed bound keeps the
        // loop short even if damage makes the menu long.
        for (int i = 1; i < 40; ++i) {
            const char *name = DOM_get_region_name(i);
            if (!name) break;
            EXPECT_LT(std::strlen(name), 1000u) << m.name;
        }
        for (const char *region : {"ne", "hid", "us", "sub", "sz"}) {
            Domain d;
            // The three codes here leave out MISSING, which the test of free domain texts also
            // accepts.
            const int dr = DOM_decode(region, &d);
            EXPECT_TRUE(dr == 1 || dr == 2 || dr == -1) << m.name << " " << region;
        }
    }
}

TEST_F(DamagedCore, NameConventionTable)
{
    // The three lines differ in shape: a plain one, one with a second file name and an extra
    // option, and one with a number in the second column.
    const std::string valid = "# conventions\nsat_vis   %S/%y%m%d%h%n_vis.img   -   1000\n"
                              "sat_img   %I/%y%m%d%h%n.zimg   %I/%y%m%d.hdr   100 :a=key_text\n"
                              "grid 10800 %Y/%j/%3h.grb - 500\n";
    RES_put("name_conv", "name_conv");
    RES_put("sat_path", "/data/sat");
    Date date;
    DATE_init(&date);
    date.year = 2024;
    date.month = 6;
    date.day = 12;
    // The day of the year has to agree with the date, because patterns may use %j: January to May
    // 2024 have 152 days, and 152 + 12 is 164.
    date.jday = 164;
    date.hour = 12;
    date.min = 30;
    for (const mutate::Mutant &m : mutate::text(valid, 12, 300)) {
        write("name_conv", m.bytes);
        // Forgets the table read from the previous copy; otherwise all later rounds would test the
        // first one again.
        FILE_reset_names();
        RES_put("name_conv", "name_conv");
        for (const char *type : {"sat_vis", "sat_img", "grid", "none"}) {
            const int r = FILE_set_name(type);
            EXPECT_TRUE(r == 0 || r == 1) << m.name;
            char out[FILE_NAME_LEN];
            // Called even when FILE_set_name returned 0, as it does for an unknown type, so the
            // name must be terminated without a convention too.
            const int b = FILE_set_date(&date, out);
            EXPECT_TRUE(b >= -1 && b <= 1) << m.name;
            EXPECT_LT(std::strlen(out), static_cast<size_t>(FILE_NAME_LEN)) << m.name;
            char conv[FILE_NAME_CONV_LEN];
            FILE_get_name_conv(conv);
            EXPECT_LT(std::strlen(conv), static_cast<size_t>(FILE_NAME_CONV_LEN)) << m.name;
        }
    }
}

// Counts too large for the period arithmetic of the date codes: the name
// is built and the file period held at a year.
TEST_F(DamagedCore, NameConventionHugeCounts)
{
    RES_put("sat_path", "/data/sat");
    Date date;
    DATE_init(&date);
    date.year = 2024;
    date.month = 6;
    date.day = 12;
    date.jday = 164;
    date.hour = 12;
    date.min = 30;
    // Steps larger than the day itself bring it down to 0: the first two names show day 00, and
    // the third shows 152, the day of the year that day 0 of June 2024 counts to.
    const struct {
        const char *line;
        const char *name;
    } cases[] = {
        {"sat_vis   %S/%y%m%999999d_vis.img   -   1000", "/data/sat/240600_vis.img"},
        {"sat_vis   %S/%y%m%999999h_vis.img   -   1000", "/data/sat/240600_vis.img"},
        {"sat_vis   %S/%y%m%99999999999j_vis.img   -   1000", "/data/sat/2406152_vis.img"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        write("name_conv", mutate::Bytes(c.line, c.line + std::strlen(c.line)));
        FILE_reset_names();
        RES_put("name_conv", "name_conv");
        ASSERT_EQ(FILE_set_name("sat_vis"), 1);
        char out[FILE_NAME_LEN];
        FILE_set_date(&date, out);
        EXPECT_STREQ(out, c.name);
        // A year is taken as 366 days, 31622400 seconds, which still fits an int.
        EXPECT_EQ(FILE_get_late_off(), 366 * 86400);
    }
    // A day step of the user time spec far beyond a year.
    Date spec;
    DATE_init(&spec);
    // 2000000 days are 172800000000 seconds, far past the int range, so the product has to be
    // limited before it is stored.
    spec.day = -2000000;
    FILE_set_time(&spec);
    char out[FILE_NAME_LEN];
    FILE_set_date(&date, out);
    EXPECT_EQ(FILE_get_late_off(), 366 * 86400);
    // TearDown resets the file names but doesn't call this, so the time specification is dropped
    // here.
    FILE_reset_time();
}

TEST_F(DamagedCore, DefaultsFiles)
{
    // Covers the branches IF, ELIF, ELSE and IFDEF, keys with and without a star or colon, and a
    // value continued on a second line.
    const std::string valid = "! comment\n*plot_domain us\nIF big\nzev.map_file  world.map\nELIF small\n"
                              "x 2\nELSE\nlong.resource.name: some value with words\nEND\n"
                              "IFDEF HOME\n*color_table zev.clr\nENDIF\n*label: a \\\n continued line\n";
    for (const mutate::Mutant &m : mutate::text(valid, 13, 300)) {
        write("a.def", m.bytes);
        DEF_reset();
        // Defined after the reset so that the IF branch is the one selected in undamaged text.
        DEF_tag("big");
        captured.clear();
        ASSERT_EQ(DEF_open((dir / "a.def").c_str()), 0) << m.name;
        char r[DEF_RESRC_LEN], v[DEF_VALUE_LEN];
        int lines = 0, got;
        // The limit turns an endless reader into a failure: the loop then ends with got still 1,
        // and the check for -1 below reports it.
        while ((got = DEF_get(r, v)) == 1 && lines < 10000) {
            ASSERT_LT(std::strlen(r), DEF_RESRC_LEN) << m.name;
            ASSERT_LT(std::strlen(v), DEF_VALUE_LEN) << m.name;
            ++lines;
        }
        EXPECT_EQ(got, -1) << m.name;
        DEF_close();
    }
}

TEST_F(DamagedCore, DomainTexts)
{
    const char *const valid[] = {"ps,60,-100,39,-97,2.3", "size,100,200,lc,42,-72,0.8",
                                 "ll,40,-100,1.5,1.5,101,51", "me,0,0,22.5,0,3,4,100,100", "40,-100"};
    unsigned seed = 20;
    for (const char *v : valid) {
        for (const mutate::Mutant &m : mutate::text(v, seed++, 150)) {
            Domain d;
            const std::string t = text_of(m);
            const int r = DOM_decode(t.c_str(), &d);
            EXPECT_TRUE(r == 1 || r == 2 || r == -1 || r == MISSING) << m.name << ": " << r;
            // Fields are examined only for result 1; with the other codes nothing is promised
            // about them.
            if (r == 1) check_domain(d, m.name);
        }
    }
}

TEST_F(DamagedCore, DomainNumbersOutOfRange)
{
    // "nan", "inf" and integers past the int range are no numbers.
    for (const char *t : {"ps,60,-100,nan,-97,2.3", "ps,60,-100,39,inf,2.3", "ll,40,-100,99999999999,51,1.5,1.5",
                          "40,-100,2147483648,10"}) {
        // 2147483648 is one more than the largest int, so it must be refused rather than wrapped
        // to a negative size. The message is compared as a whole, which also shows that it is
        // issued once.
        Domain d;
        captured.clear();
        EXPECT_EQ(DOM_decode(t, &d), -1) << t;
        EXPECT_EQ(captured, "DOM_decode: Invalid plot domain\n") << t;
    }
    // The extreme ints themselves are read (the plot height they give
    // stays defined).
    Domain d;
    // -2147483648 is the smallest int and a valid number, so the range check must not refuse the
    // limit itself.
    EXPECT_EQ(DOM_decode("40,-100,-2147483648,-2147483648", &d), 1);
    EXPECT_EQ(d.nx, INT_MIN);
    EXPECT_EQ(d.ny, INT_MIN);
}

TEST_F(DamagedCore, VariableSpecifications)
{
    const std::string defs = "# definitions\nthick = hgt[500]-hgt[1000]\nwind = vect(u,v)\n"
                             "shear = wind[250] - wind[850]\n";
    // One specification below refers to this file by name, so it has to exist before the loop
    // starts.
    write("var.def", mutate::Bytes(defs.begin(), defs.end()));
    const char *const valid[] = {"t[850];rh[700],thick:c=red", "vect(u[250],v[250])<50>,grad(t)",
                                 "fi:var.def:thick;shear", "f(a,b)[500:300]{x=1}"};
    unsigned seed = 30;
    for (const char *v : valid) {
        for (const mutate::Mutant &m : mutate::text(v, seed++, 150)) {
            // Clears the variables of the round before, so the count checked below belongs to this
            // text alone.
            VAR_reset();
            const std::string t = text_of(m);
            const int r = VAR_setup(nullptr, t.c_str());
            EXPECT_TRUE(r == 0 || r == 1) << m.name;
            EXPECT_GE(VAR_get_num(), 0) << m.name;
        }
    }
    // Damaged definition files.
    for (const mutate::Mutant &m : mutate::text(defs, seed++, 150)) {
        write("bad.def", m.bytes);
        VAR_reset();
        const int r = VAR_setup((dir / "bad.def").c_str(), "thick;wind;shear");
        EXPECT_TRUE(r == 0 || r == 1) << m.name;
    }
    VAR_reset();
}

// The lookup files: the unit table and the variable, centre and model
// lists, damaged and read through their look-ups.  A conversion is finite
// or -9999; every text handed back is terminated and within its room.
TEST_F(DamagedCore, LookupFiles)
{
    const std::string units = "# conversions\nK        C        -273.15\nC        K        +273.15\n"
                              "K        F        *1.8-459.67\nm/s      knots    *1.943844\nPa       mb       *0.01\n";
    const std::string variables = "1 pres Pressure\n7 hgt Geopotential height\n11,311 tmp Temperature\n"
                                  "52 rh Relative humidity\n33 u_wind u-component of wind\n";
    const std::string sources = "7 US National Weather Service - NCEP\n34 Japan Meteorological Agency - Tokyo\n"
                                "98 European Centre for Medium-Range Weather Forecasts\n";
    const std::string models = "# NCEP\n7:81 GFS analysis\n7:96 GFS\n96 Any GFS\n98:1 IFS\n";
    unsigned seed = 601;
    size_t cases = 0;

    for (const mutate::Mutant &m : mutate::text(units, seed++, 200)) {
        SCOPED_TRACE(m.name);
        write("units.lup", m.bytes);
        // Makes the next conversion read the damaged table instead of the one already loaded.
        // Undamaged, 280 K becomes 280 * 1.8 - 459.67 = 44.33 F.
        UNIT_reset();
        const char *const pairs[][2] = {{"K", "C"}, {"m/s", "knots"}, {"100_Pa", "mb"}, {"K", "F"}};
        for (const auto &pair : pairs) {
            const float v = UNIT_cvt(280, pair[0], pair[1]);
            ASSERT_TRUE(std::isfinite(v)) << pair[0] << " " << pair[1];
        }
        cases++;
    }
    for (const mutate::Mutant &m : mutate::text(variables, seed++, 200)) {
        SCOPED_TRACE(m.name);
        write("variable.lup", m.bytes);
        var_state_reset();
        char s[256];
        // 11 and 311 share one line of the list; 0, -1 and the largest int have no entry, so the
        // fallback text is tested as well.
        for (int v : {1, 7, 11, 311, 52, 33, 0, -1, 2147483647}) {
            ASSERT_LT(std::strlen(VAR_str(s, v, "K")), sizeof s);
            ASSERT_LT(std::strlen(VAR_abbr(s, v)), 10u);
        }
        // The result is not compared: damage may change any entry, and the point is that the
        // search returns, also for an empty name.
        for (const char *a : {"tmp", "rh", "", "x"}) VAR_search_var_num(a);
        cases++;
    }
    for (const mutate::Mutant &m : mutate::text(sources, seed++, 150)) {
        SCOPED_TRACE(m.name);
        write("source.lup", m.bytes);
        // The constant is the longest text without its terminator, hence the extra byte and the
        // "at most" comparison below.
        char s[VAR_SOURCE_NAME_MAX + 1];
        for (int c : {7, 34, 98, 0, -1}) {
            ASSERT_NE(VAR_source(s, c), nullptr);
            ASSERT_LE(std::strlen(s), static_cast<size_t>(VAR_SOURCE_NAME_MAX));
        }
        cases++;
    }
    for (const mutate::Mutant &m : mutate::text(models, seed++, 150)) {
        SCOPED_TRACE(m.name);
        var_state_reset();
        write("mod_name.lup", m.bytes);
        char s[41];
        // A centre and model pair is packed as centre * 1000 + model, so 7081 stands for the
        // "7:81" line and 98001 for "98:1"; 96 has no centre.
        for (int r : {7081, 7096, 96, 98001, 0, -1}) {
            ASSERT_NE(VAR_model(s, r), nullptr);
            ASSERT_LT(std::strlen(s), sizeof s);
        }
        cases++;
    }
    var_state_reset();
    std::printf("lookup files: %zu damaged copies\n", cases);
    // The four loops ask for 200, 200, 150 and 150 copies, 700 in all; the check fails if the
    // mutator yields far fewer.
    EXPECT_GT(cases, 600u);
}

TEST_F(DamagedCore, DateLabels)
{
    const char *const valid[] = {"1815Z  3 MAY 99", "12/06/2024 1200Z", "12:30:45Z 12 JUN 24", "24 06 12 18",
                                 "0930Z 12 JUN 2024 f036"};
    unsigned seed = 50;
    for (const char *v : valid) {
        for (const mutate::Mutant &m : mutate::text(v, seed++, 150)) {
            Date d;
            const std::string t = text_of(m);
            // The decoder returns 0 for unreadable text too and leaves the fields it couldn't read
            // unset, so the result goes straight to the label writer.
            EXPECT_EQ(DATE_decode_label(t.c_str(), &d), 0) << m.name;
            char label[40];
            DATE_make_label(&d, label);  // a decoded date prints within its buffer
            EXPECT_LT(std::strlen(label), sizeof label) << m.name;
        }
    }
}

}  // namespace
