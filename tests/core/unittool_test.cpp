// Unit conversion through factors and the "units.lup" table, scaled unit
// labels and the units part of label texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zev.h"

namespace {
// The message writer is a plain function with no context argument, so what it collects has to live
// outside the fixture.
std::vector<std::pair<M_type, std::string>> captured;
void capture(M_type t, const std::string &s) { captured.emplace_back(t, s); }

// Each test gets an empty folder of its own as "file_path", the place where "units.lup" is looked
// for. A test therefore starts without a table until it calls write_table.
class Units : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/zevunitXXXXXX";
        dir = mkdtemp(tmpl);
        RES_put("file_path", dir.c_str());
        // Unit pairs are remembered between calls, so without this a conversion from an earlier
        // test could answer in place of this folder's table.
        UNIT_reset();
        MESS_reset();
        captured.clear();
        MESS_set_writer(capture);
    }
    void TearDown() override
    {
        // The writer is taken off so that later tests do not add to captured.
        MESS_set_writer(nullptr);
        std::filesystem::remove_all(dir);
    }
    // The stream is a temporary, closed at the end of the statement, so the whole table is on disk
    // before the next conversion. An existing table is replaced, not extended.
    void write_table(const std::string &text) { std::ofstream(dir + "/units.lup") << text; }
    void remove_table() { std::filesystem::remove(dir + "/units.lup"); }
};
}  // namespace

TEST_F(Units, FactorsAloneNeedNoTable)
{
    // No table in the folder: none of these may look for one.
    struct Case {
        float value;
        const char *in, *out;
        float want;
    } cases[] = {
        {MISSING_F, "K", "C", MISSING_F},
        {5, "m", "M", 5},
        {5, "m", "", 5},
        {2, "1000_m", "m", 2000},
        {3, "m", "10^3_m", 0.003f},
        {4, "-m", "m", -4},
        {6, "10^-5_/s", "1e-04_/s", 0.6f},
        {7, "2.5 m/s", "m/s", 17.5f},
        {1, "mm", "10^-3_mm", 1000},
        {1, "in", "1_in", 1},     // a unit name is no number
        {1, "nan", "2_nan", 0.5f},
    };
    // The value is multiplied by the factor of the input unit and divided by that of the output
    // unit: 6 * 10^-5 / 1e-04 is 0.6.
    for (const auto &c : cases) EXPECT_FLOAT_EQ(UNIT_cvt(c.value, c.in, c.out), c.want) << c.in << " -> " << c.out;
    // A failed search for the table would have left a message here.
    EXPECT_TRUE(captured.empty());
}

TEST_F(Units, TableRowIsRememberedForTheNextValues)
{
    write_table("# comment row K C +5\nK C -273.15\n");
    EXPECT_FLOAT_EQ(UNIT_cvt(300, "K", "C"), 26.85f);
    // With the file gone, a right answer can come only from the remembered row.
    remove_table();
    // The same pair again, also after a conversion that needs no table.
    EXPECT_FLOAT_EQ(UNIT_cvt(300, "k", "c"), 26.85f);
    // A conversion by factors alone must not push out the remembered row, which the next line
    // needs again.
    EXPECT_FLOAT_EQ(UNIT_cvt(2, "1000_m", "m"), 2000);
    EXPECT_FLOAT_EQ(UNIT_cvt(300, "K", "C"), 26.85f);
    EXPECT_TRUE(captured.empty());
}

TEST_F(Units, ConversionTexts)
{
    // A conversion is a scale, an offset or both, with the scale applied first: "*1.8+32" takes
    // 100 to 180 and then to 212. Words after it are ignored.
    write_table(
        "#in out conversion\n"
        "\n"
        "C F *1.8+32\n"
        "F C *0.5555556-17.77778\n"
        "a b +4\n"
        "c d *2\n"
        "e f -1.5\n"
        "g h garbage\n"
        "only two\n"
        "m/s knots *1.943844 trailing words\n"
        "long_input_unit_name out *3\n");
    struct Case {
        float value;
        const char *in, *out;
        float want;
    } cases[] = {
        {100, "C", "F", 212},
        {212, "F", "C", 100},
        {-40, "c", "f", -40},
        {1, "a", "b", 5},
        {3, "c", "d", 6},
        {3, "2_c", "d", 12},    // factors around the row
        {3, "c", "3_d", 2},
        {1, "e", "f", -0.5f},
        {7, "g", "h", 7},       // no scale nor offset readable
        {10, "m/s", "knots", 19.43844f},
        {2, "long_input_unit_name", "out", 6},  // both cut to 14 characters
    };
    // Factors work together with the row: 3 of "2_c" is 6 c, and *2 gives 12 d; 3 c is 6 d, which
    // is 2 of "3_d". The tolerance allows for the rounded numbers in the table.
    for (const auto &c : cases) EXPECT_NEAR(UNIT_cvt(c.value, c.in, c.out), c.want, 1e-4f) << c.in << " -> " << c.out;
}

TEST_F(Units, PairWithoutRowIsRefusedOnce)
{
    write_table("K C -273.15\nonly two\n");
    // Different units without a row (a row of two fields is none) give
    // -9999, said once for the pair however many values follow; values
    // without units are taken as they are.
    EXPECT_EQ(UNIT_cvt(10, "x", "y"), MISSING_F);
    remove_table();
    EXPECT_EQ(UNIT_cvt(12, "x", "y"), MISSING_F);  // remembered: no table read
    ASSERT_EQ(captured.size(), 1u);
    // Only these two bits of the message type are checked, and both must be set.
    EXPECT_EQ(captured[0].first & 0xC0, 0xC0u);
    EXPECT_EQ(captured[0].second, "Unable to convert units: x to y\n");
    // The refused pair needs no table, but the new pairs below do.
    write_table("K C -273.15\nonly two\n");
    // The factor makes this a pair of its own, so it is refused with a second message, in which
    // '_' is printed as a blank.
    EXPECT_EQ(UNIT_cvt(11, "5_x", "y"), MISSING_F);
    EXPECT_EQ(UNIT_cvt(7, "only", "two"), MISSING_F);
    EXPECT_FLOAT_EQ(UNIT_cvt(300, "K", "C"), 26.85f);
    EXPECT_FLOAT_EQ(UNIT_cvt(7, "", "m"), 7);
    EXPECT_FLOAT_EQ(UNIT_cvt(7, "m", ""), 7);
    ASSERT_EQ(captured.size(), 3u);
    EXPECT_EQ(captured[1].second, "Unable to convert units: 5 x to y\n");
    EXPECT_EQ(captured[2].second, "Unable to convert units: only to two\n");
}

// The question whether the table converts a pair is asked without a word
// for a pair it lacks and leaves a refusal to UNIT_cvt; a table that cannot
// be read answers -1; the refusal of a unit that is no UTF-8 prints it
// escaped.
TEST_F(Units, TableConvertsAsksQuietly)
{
    write_table("K C -273.15\nknots m/s *0.5144444\n");
    EXPECT_FLOAT_EQ(UNIT_cvt(300, "K", "C"), 26.85f);
    // 1 means that the pair converts, by a row, by factors alone or because a unit is empty. Rows
    // count in one direction: "K C" does not answer for C to K.
    const struct {
        const char *in, *out;
        int converts;
    } cases[] = {{"knots", "m/s", 1}, {"10_knots", "m/s", 1}, {"m", "10 m", 1}, {"", "m/s", 1},
                 {"km h-1", "m/s", 0}, {"m", "m/s", 0},       {"C", "K", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(UNIT_table_converts(c.in, c.out), c.converts) << c.in << " to " << c.out;
    EXPECT_TRUE(captured.empty());
    // A pair the table lacks is still refused, with its message, by UNIT_cvt.
    EXPECT_EQ(UNIT_cvt(1, "m", "m/s"), MISSING_F);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].second, "Unable to convert units: m to m/s\n");
    captured.clear();
    remove_table();
    EXPECT_EQ(UNIT_table_converts("ft", "m"), -1);
    write_table("K C -273.15\n");
    EXPECT_EQ(UNIT_cvt(1, "\xb5m/s", "m/s"), MISSING_F);
    ASSERT_FALSE(captured.empty());
    // The single byte b5 is not valid UTF-8, so it appears as the four characters \xb5. Only the
    // last message is checked, as the missing table before it may have been reported too.
    EXPECT_EQ(captured.back().second, "Unable to convert units: \\xb5m/s to m/s\n");
}

TEST_F(Units, MissingTableGivesMissingValueAndOneMessage)
{
    EXPECT_EQ(UNIT_cvt(1, "K", "C"), MISSING_F);
    EXPECT_EQ(UNIT_cvt(2, "K", "C"), MISSING_F);  // not remembered
    EXPECT_EQ(UNIT_cvt(3, "m", "ft"), MISSING_F);
    // Three failures over two different pairs give one message: it is said once for the table, not
    // once for each pair.
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].first & 0xC0, 0xC0u);
    EXPECT_EQ(captured[0].second, "Unable to open units file: " + dir + "/units.lup\n");
    // The table arrives: conversions work and a later loss is reported again.
    write_table("K C -273.15\n");
    EXPECT_FLOAT_EQ(UNIT_cvt(1, "K", "C"), -272.15f);
    remove_table();
    // Another pair is used on purpose, because K to C would be answered from memory without
    // opening the file.
    EXPECT_EQ(UNIT_cvt(3, "m", "ft"), MISSING_F);
    EXPECT_EQ(captured.size(), 2u);
}

TEST_F(Units, ZeroOrOverflowingFactorGivesMissingValue)
{
    // The output factor is a divisor, so 0 must be caught before it gives an infinite value.
    EXPECT_EQ(UNIT_cvt(5, "m", "0_m"), MISSING_F);
    EXPECT_EQ(UNIT_cvt(5, "m", "0^3_m"), MISSING_F);
    // 10^99 is beyond the largest float, about 3.4 * 10^38.
    EXPECT_EQ(UNIT_cvt(5, "10^99_m", "m"), MISSING_F);
    write_table("K C -273.15\n");
    EXPECT_EQ(UNIT_cvt(5, "K", "0_C"), MISSING_F);
    EXPECT_EQ(UNIT_cvt(6, "K", "0_C"), MISSING_F);  // remembered pair too
    // Texts far beyond their room are cut, not copied whole.
    const std::string huge(5000, 'x');
    // The second name has one more character, but it lies past the cut. The units then count as
    // equal, the factors of 2 cancel, and no table row is needed.
    EXPECT_FLOAT_EQ(UNIT_cvt(5, ("2_" + huge).c_str(), ("2_" + huge + "y").c_str()), 5);
    write_table("K C -273.15 " + huge + "\n" + huge + " " + huge + " " + huge + "\n");
    // Without the reset, the K to C row remembered from the table above could answer and the long
    // rows would go unread.
    UNIT_reset();
    EXPECT_FLOAT_EQ(UNIT_cvt(300, "K", "C"), 26.85f);
}

TEST_F(Units, ProjectTable)
{
    // From here on the project's own table is used instead of the empty folder; the next SetUp
    // sets the path again.
    RES_put("file_path", ZEV_ETC_DIR);
    struct Case {
        float value;
        const char *in, *out;
        // The tolerance follows the size of the result, and 0 asks for the exact value, as for 850
        // mb in hPa.
        float want, tol;
    } cases[] = {
        {273.15f, "K", "C", 0, 1e-4f},
        {0, "C", "K", 273.15f, 1e-4f},
        {32, "F", "C", 0, 1e-4f},
        {212, "F", "K", 373.15f, 1e-3f},
        {373.15f, "K", "F", 212, 1e-3f},
        {100, "C", "F", 212, 1e-4f},
        {10, "m/s", "knots", 19.43844f, 1e-4f},
        {36, "km/h", "m/s", 10, 1e-4f},
        {60, "mph", "km/h", 96.56064f, 1e-3f},
        {20, "knots", "mph", 23.01558f, 1e-3f},
        {1000, "hPa", "inHg", 29.52998f, 1e-3f},
        {850, "mb", "hPa", 850, 0},
        {500, "hPa", "Pa", 50000, 0},
        {29.92f, "inHg", "mb", 1013.208f, 1e-2f},
        {1000, "ft", "m", 304.8f, 1e-3f},
        {1, "km", "ft", 3280.84f, 1e-2f},
        {1, "in", "mm", 25.4f, 1e-4f},
        {25.4f, "mm", "in", 1, 1e-5f},
        {0.015f, "kg/kg", "g/kg", 15, 1e-5f},
        {15, "g/kg", "kg/kg", 0.015f, 1e-7f},
        {2, "10^2_Pa", "hPa", 2, 1e-6f},
        {10, "m/s", "kt", 19.43844f, 1e-4f},
        {10, "m_s-1", "kts", 19.43844f, 1e-4f},
        {10, "kt", "knots", 10, 0},
        {19.43844f, "kts", "m s-1", 10, 1e-4f},
        {5640, "gpm", "m", 5640, 0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(UNIT_cvt(c.value, c.in, c.out), c.want, c.tol) << c.in << " -> " << c.out;
    // Every row has its way back; names of one unit (the same number)
    // convert as 1.
    struct Name {
        const char *name;
        int unit;
    };
    const std::vector<std::vector<Name>> groups = {
        {{"K", 0}, {"C", 1}, {"F", 2}},
        {{"knots", 0}, {"kt", 0}, {"kts", 0}, {"m/s", 1}, {"m_s-1", 1}, {"mph", 2}, {"km/h", 3}},
        {{"hPa", 0}, {"mb", 0}, {"Pa", 1}, {"inHg", 2}},
        {{"m", 0}, {"gpm", 0}, {"ft", 1}, {"km", 2}, {"mm", 3}, {"in", 4}}};
    for (const auto &g : groups)
        for (const Name &a : g)
            for (const Name &b : g) {
                // Compared by address, so just the entry itself is left out; two names of one
                // unit, such as "kt" and "kts", are still converted into each other.
                if (&a == &b) continue;
                const float there = UNIT_cvt(300, a.name, b.name);
                if (a.unit == b.unit) {
                    EXPECT_EQ(there, 300) << a.name << " -> " << b.name;
                } else {
                    // 300 must not be a value that two units share; -40, for one, is the same in C
                    // and F.
                    EXPECT_NE(there, 300) << a.name << " -> " << b.name;
                }
                EXPECT_NEAR(UNIT_cvt(there, b.name, a.name), 300, 300 * 2e-6f) << a.name << " -> " << b.name;
            }
    // A pair without a row in either direction would have left its refusal here.
    EXPECT_TRUE(captured.empty());
}

TEST(UnitLabels, ScaleParseAndChange)
{
    char out[UNIT_LABEL_LEN];
    struct Case {
        const char *in;
        float scale;
        const char *mstr, *want;
    } scales[] = {
        {"m/s", 0.001f, "", "1e-03 m/s"},
        {"10^-5 /s", 2, "", "2e-05 /s"},
        {"-m", 10, nullptr, "-1e+01 m"},
        {"1000_m", 1, "", "1e+03 _m"},  // '_' stays as written here
        {"K", 1, " per day", "1e+00 K per day"},
    };
    for (const auto &c : scales) {
        // The number in front of the unit, or 1 if there is none, is multiplied by the scale and
        // written with one digit: 10^-5 times 2 gives "2e-05". The extra text is put at the end,
        // and null adds nothing.
        UNIT_scale(c.in, c.scale, c.mstr, out);
        EXPECT_STREQ(out, c.want) << c.in;
    }

    char var[UNIT_NAME_LEN], units[UNIT_TEXT_LEN];
    struct Parse {
        const char *str, *var, *units;
    } parses[] = {
        {"Temperature (K)", "Temperature", "K"},
        {"Height", "Height", ""},
        {"Wind speed   (m/s) at 10 m", "Wind speed", "m/s"},
        {"Open (g/kg", "Open", "g/kg"},
        {"(Pa)", "", "Pa"},
        {"", "", ""},
        {"Name (a_unit_text_far_too_long)", "Name", "a_unit_text_fa"},
    };
    for (const auto &c : parses) {
        // Blanks before the '(' are dropped, as is all that follows the ')'. Without a ')' the
        // units run to the end of the text. They are cut to 14 characters, like the unit names of
        // the table.
        UNIT_parse(c.str, var, units);
        EXPECT_STREQ(var, c.var) << c.str;
        EXPECT_STREQ(units, c.units) << c.str;
    }
    const std::string long_name(120, 'n');
    UNIT_parse((long_name + " (K)").c_str(), var, units);
    EXPECT_EQ(std::string(var), long_name.substr(0, UNIT_NAME_LEN - 1));

    // The label is rewritten in place and may grow, as "Height" does below, so the array needs the
    // full UNIT_LABEL_LEN bytes.
    char label[UNIT_LABEL_LEN] = "Temperature (K)";
    UNIT_change(label, "C");
    EXPECT_STREQ(label, "Temperature (C)");
    std::snprintf(label, sizeof label, "Height");
    UNIT_change(label, "m");
    EXPECT_STREQ(label, "Height (m)");
    std::snprintf(label, sizeof label, "%s", long_name.substr(0, UNIT_LABEL_LEN - 1).c_str());
    UNIT_change(label, "K");
    // The name is shortened to UNIT_NAME_LEN - 1 characters so that the new units still fit behind
    // it.
    EXPECT_EQ(std::string(label), long_name.substr(0, UNIT_NAME_LEN - 1) + " (K)");
}
