// The five-character groups of the text sounding forms: encoding and
// decoding of pressure-height, temperature-dew point and wind groups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zevupa.h"
#include "upperair/ua_read_intern.h"

namespace {

using namespace ua_read_intern;

constexpr float M = MISSING_F;

enum Kind { PH, TD, WD };

// One group: what is encoded (when `encode`), the group, and what that group
// decodes to.  `type` is the open form, which chooses the missing marker.
struct GroupCase {
    Kind kind;
    int type;
    bool encode;
    float a, b;        // encoder input
    const char *group; // encoder output, decoder input
    int enc_result;
    float da, db;      // decoder output
    int dec_result;
};

const GroupCase CASES[] = {
    // PPhhh: heights restored by the level.
    {PH, 3, true, 850, 1457, "85457", 0, 850, 1457, 0},
    {PH, 3, true, 1000, -12, "00512", 0, 1000, -12, 0},
    {PH, 3, true, 1000, 110, "00110", 0, 1000, 110, 0},
    {PH, 3, true, 925, 760, "92760", 0, 925, 760, 0},
    {PH, 3, true, 700, 3010, "70010", 0, 700, 3010, 0},
    {PH, 3, true, 700, 2980, "70980", 0, 700, 2980, 0},
    {PH, 3, true, 500, 5640, "50564", 0, 500, 5640, 0},
    {PH, 3, true, 300, 9500, "30950", 0, 300, 9500, 0},
    {PH, 3, true, 250, 10500, "25050", 0, 250, 10500, 0},
    {PH, 3, true, 100, 16500, "10650", 0, 100, 16500, 0},
    {PH, 3, true, 50, 20600, "05060", 0, 50, 20600, 0},
    {PH, 3, true, 10, 31000, "01100", 0, 10, 31000, 0},
    {PH, 3, true, 7, 33400, "-7340", 0, 7, 33400, 0},
    {PH, 3, true, 1, 48000, "-1800", 0, 1, 48000, 0},
    // Below 1 mb the group would be "-0", which reads as 1000 mb.
    {PH, 3, true, 0.5f, 52000, "X", -1, M, M, -1},
    {PH, 3, true, 925, M, "92/", 0, 925, M, -1},
    {PH, 3, true, 1000, M, "00/", 0, 1000, M, -1},
    {PH, 3, true, M, M, "X", -1, M, M, -1},
    {PH, 1, true, M, M, "99999", -1, M, M, -1},
    // A height without its pressure has no group.
    {PH, 4, true, M, 1500, "X", -1, M, M, -1},
    {PH, 1, false, 0, 0, "99457", 0, M, M, -1},
    // Tropopause and maximum wind: 88PPP and 77PPP, PPP the pressure.
    {PH, 3, true, 880, 250, "88250", 0, 880, 250, 0},
    {PH, 3, true, 770, 180, "77180", 0, 770, 180, 0},

    // TTTdd: odd tenths below zero, depression in tenths to 5 C, then
    // whole degrees plus 50.
    {TD, 3, true, -12.3f, -15.0f, "12327", 0, -12.3f, -15.0f, 0},
    {TD, 3, true, 12.3f, 12.3f, "12200", 0, 12.2f, 12.2f, 0},
    {TD, 3, true, 10.0f, 4.5f, "10050", 0, 10.0f, 5.0f, 0},
    {TD, 3, true, 10.0f, 4.0f, "10056", 0, 10.0f, 4.0f, 0},
    {TD, 3, true, 20.0f, M, "20099", 0, 20.0f, M, 0},
    {TD, 5, true, M, M, "X", -1, M, M, -1},
    {TD, 2, true, M, M, "99999", -1, M, M, -1},
    {TD, 4, true, M, -20.0f, "X", -1, M, M, -1},
    // The largest depression dd holds is 48 C; from 49 C (99 is the missing
    // dew point, 100 a third digit) the dew point is written missing.
    {TD, 3, true, 20.0f, -28.0f, "20098", 0, 20.0f, -28.0f, 0},
    {TD, 3, true, 20.0f, -29.0f, "20099", 0, 20.0f, M, 0},
    {TD, 3, true, 20.0f, -40.0f, "20099", 0, 20.0f, M, 0},
    // The coldest temperature a group holds is -99.7 C (TTT 999 is the
    // missing marker); colder ones are written missing, not as -99.9.
    {TD, 3, true, -99.7f, -100.0f, "99703", 0, -99.7f, -100.0f, 0},
    {TD, 3, true, -99.85f, M, "X", -1, M, M, -1},
    {TD, 3, true, -99.95f, -100.0f, "X", -1, M, M, -1},
    {TD, 1, true, -99.99f, M, "99999", -1, M, M, -1},
    {TD, 3, true, 99.8f, M, "99899", 0, 99.8f, M, 0},
    // A dew point above the temperature is written as no depression.
    {TD, 3, true, -5.3f, -4.0f, "05300", 0, -5.3f, -5.3f, 0},
    // A temperature that needs four digits has no group.
    {TD, 3, true, 150.0f, 100.0f, "X", -1, M, M, -1},
    {TD, 3, false, 0, 0, "99912", 0, M, M, -1},

    // dddff: the units digit of the direction carries the hundreds of knots.
    {WD, 3, true, 275, 105, "27605", 0, 275, 105, 0},
    {WD, 3, true, 0, 0, "00000", 0, 0, 0, 0},
    {WD, 3, true, 358, 250, "36250", 0, 360, 250, 0},
    // Speeds above 250 knots (which the reader refuses, and from 500 knots
    // would change the direction) and directions above 360 are written
    // missing.
    {WD, 3, true, 270, 260, "X", -1, M, M, -1},
    {WD, 3, true, 180, 520, "X", -1, M, M, -1},
    {WD, 2, true, 400, 10, "99999", -1, M, M, 0},
    {WD, 3, true, M, M, "X", -1, M, M, -1},
    {WD, 1, true, M, 10, "99999", -1, M, M, 0},
    {WD, 3, false, 0, 0, "99905", 0, M, M, 0},
    {WD, 3, false, 0, 0, "36505", 0, M, M, 0},
};

std::string describe(const GroupCase &c)
{
    static const char *kinds[] = {"PPhhh", "TTTdd", "dddff"};
    return std::string(kinds[c.kind]) + " " + c.group + " type " + std::to_string(c.type) + " (" +
           std::to_string(c.a) + ", " + std::to_string(c.b) + ")";
}

class GroupCodes : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
};

TEST_F(GroupCodes, EncodeAndDecodeTable)
{
    for (const GroupCase &c : CASES) {
        SCOPED_TRACE(describe(c));
        state().type = c.type;
        if (c.encode) {
            int r = c.kind == PH ? encd_ph(c.a, c.b) : c.kind == TD ? encd_td(c.a, c.b) : encd_wd(c.a, c.b);
            EXPECT_EQ(r, c.enc_result);
            EXPECT_STREQ(state().group, c.group);
        }
        float x = 1.0f, y = 1.0f;
        int r = c.kind == PH ? decd_ph(c.group, &x, &y)
              : c.kind == TD ? decd_td(c.group, &x, &y)
                             : decd_wd(c.group, &x, &y);
        EXPECT_EQ(r, c.dec_result);
        EXPECT_NEAR(x, c.da, 1e-3);
        EXPECT_NEAR(y, c.db, 1e-3);
    }
}

// The tropopause group is read with the two outputs exchanged: PPP lands in
// the level's pressure, the 880 of 88 in its height.
TEST_F(GroupCodes, TropopauseGroupFillsThePressure)
{
    UPA_level lev;
    UPA_level_init(&lev);
    EXPECT_EQ(decd_ph("88187", &lev.h, &lev.p), 0);
    EXPECT_EQ(lev.p, 187.0f);
    EXPECT_EQ(lev.h, 880.0f);
}

// Every encoded group fits the group buffer and five characters, whatever
// the values.
TEST_F(GroupCodes, GroupsNeverExceedFiveCharacters)
{
    state().type = 1;
    const float values[] = {-1e12f, -9999.0f, -500.0f, -99.96f, -0.04f, 0.0f, 0.5f, 9.9f,
                            49.99f, 99.99f, 359.9f, 999.9f, 1e6f, 1e12f};
    for (float a : values)
        for (float b : values) {
            encd_ph(a, b);
            EXPECT_LE(std::strlen(state().group), 5u) << a << " " << b;
            encd_td(a, b);
            EXPECT_LE(std::strlen(state().group), 5u) << a << " " << b;
            encd_wd(a, b);
            EXPECT_LE(std::strlen(state().group), 5u) << a << " " << b;
        }
}

}  // namespace
