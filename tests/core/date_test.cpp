// Dates, time arithmetic, date labels and the decode window.  Every test
// runs with TZ=UTC and a fixed clock, so nothing depends on the machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "zev.h"

namespace {

// Tests calendar arithmetic, label writing and reading, forecast labels and the decode window,
// mostly as tables of input and exact expected text. M is a short name for the missing value,
// which marks unset fields throughout the tables. The fixture fixes the time zone and the clock
// and collects messages in g_messages. The date functions keep a time zone label and a decode
// window between calls, so loops that change these call DATE_reset for each row. Several functions
// repair the date passed to them, which is why many tests work on copies.
constexpr int M = MISSING;
// 2024-03-15 12:34:56 UTC, a Friday.
constexpr long kNow = 1710506096L;

// Handed to DATE_set_clock in place of the system clock, so "now" is the same instant in each run.
long fixed_clock() { return kNow; }

// Keeps level and text of each message in order of arrival, so tests can check the number of
// messages as well as their wording.
std::vector<std::pair<M_type, std::string>> g_messages;
void capture(M_type type, const std::string &text) { g_messages.emplace_back(type, text); }

// Fields left out stay missing, which is not the same as 0: an hour of M prints no time, an hour
// of 0 prints 00Z.
Date make(int y, int mo, int d, int h = M, int mi = M, int s = M)
{
    // The values are assigned by position, so this depends on the member order of Date, with the
    // two day-number fields between day and hour.
    return Date{y, mo, d, M, M, h, mi, s};
}

class DateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // tzset makes the C library take up the changed variable; the local time functions then
        // agree with UTC.
        setenv("TZ", "UTC", 1);
        tzset();
        DATE_reset();
        // Installed after DATE_reset, so the reset can't undo it.
        DATE_set_clock(fixed_clock);
        g_messages.clear();
        MESS_set_writer(capture);
    }
    void TearDown() override
    {
        MESS_set_writer(nullptr);
        DATE_reset();
    }
};

// Takes the date by value, because DATE_make_label may repair the date it is given and the
// caller's copy should stay as written.
std::string label(Date d)
{
    char s[80];
    EXPECT_EQ(DATE_make_label(&d, s), 0);
    return s;
}

// Compares the six calendar and clock fields. The day of year and weekday are left out, since many
// functions don't set them; tests that care check them separately.
void expect_date(const Date &got, const Date &want, const std::string &what)
{
    EXPECT_EQ(got.year, want.year) << what;
    EXPECT_EQ(got.month, want.month) << what;
    EXPECT_EQ(got.day, want.day) << what;
    EXPECT_EQ(got.hour, want.hour) << what;
    EXPECT_EQ(got.min, want.min) << what;
    EXPECT_EQ(got.sec, want.sec) << what;
}

// ---- month names and the record ----

TEST_F(DateTest, MonthNames)
{
    struct Case { int month; const char *upper, *lower, *full; };
    // Month numbers outside 1 to 12, the missing value included, give an empty string and not a
    // null pointer, so the result can be printed unchecked.
    const Case cases[] = {
        {1, "JAN", "jan", "January"},  {2, "FEB", "feb", "February"},
        {9, "SEP", "sep", "September"}, {12, "DEC", "dec", "December"},
        {0, "", "", ""}, {13, "", "", ""}, {M, "", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(DATE_month(c.month), c.upper) << c.month;
        EXPECT_STREQ(DATE_month_lower(c.month), c.lower) << c.month;
        EXPECT_STREQ(DATE_month_long(c.month), c.full) << c.month;
    }
}

TEST_F(DateTest, InitPrintAndLeapYears)
{
    Date d = make(1, 2, 3, 4, 5, 6);
    d.jday = 7;
    d.wday = 1;
    EXPECT_EQ(DATE_init(&d), 0);
    // Walks the record as eight ints in a row, starting at year, to show that DATE_init resets all
    // of them, jday and wday included.
    const int *f = &d.year;
    for (int i = 0; i < 8; ++i) EXPECT_EQ(f[i], M) << "field " << i;

    Date p = make(2024, 3, 15, 12, 5, 9);
    EXPECT_EQ(DATE_print(0x1, &p), 0);
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0].first, 0x1u);
    // Month and day are printed without leading zeros, minute and second with two digits.
    EXPECT_EQ(g_messages[0].second, "2024/3/15 12:05:09\n");

    // Century years are leap years only if divisible by 400, so 2000 is one while 1900 and 2100
    // are not.
    const std::pair<int, int> leaps[] = {{2024, 1}, {2023, 0}, {1900, 0}, {2000, 1}, {2100, 0}, {1972, 1}};
    for (auto [year, leap] : leaps) EXPECT_EQ(DATE_is_leap(year), leap) << year;
}

// ---- seconds since 1970 ----

TEST_F(DateTest, NumSecKnownValuesAndRepair)
{
    struct Case { Date in; int64_t secs; Date repaired; };
    // Shows the repairs. Short years count from 1900 when they are 99 or 124, but 24 becomes 2024;
    // a missing year becomes 1980. Missing or too large months, days and times fall back to the
    // first valid value, so 2024-13-32 24:60:60 is read as 1 January 2024, 00:00:00. The result is
    // 64 bits wide because 2050 lies past the 32-bit range.
    const Case cases[] = {
        {make(1970, 1, 1, 0, 0, 0), 0, make(1970, 1, 1, 0, 0, 0)},
        {make(2000, 1, 1, 0, 0, 0), 946684800LL, make(2000, 1, 1, 0, 0, 0)},
        {make(2050, 6, 1, 0, 0, 0), 2537654400LL, make(2050, 6, 1, 0, 0, 0)},
        {make(24, M, M), 1704067200LL, make(2024, 1, 1, 0, 0, 0)},
        {make(99, 12, 31, 23, 59, 59), 946684799LL, make(1999, 12, 31, 23, 59, 59)},
        {make(124, 3, 15, 12), 1710504000LL, make(2024, 3, 15, 12, 0, 0)},
        {make(M, M, M), 315532800LL, make(1980, 1, 1, 0, 0, 0)},
        // a day of 0 stays and means the last day of the month before
        {make(2024, 3, 0), 1709164800LL, make(2024, 3, 0, 0, 0, 0)},
        {make(2024, 13, 32, 24, 60, 60), 1704067200LL, make(2024, 1, 1, 0, 0, 0)},
        {make(2024, 2, 29, 23, 59, 59), 1709251199LL, make(2024, 2, 29, 23, 59, 59)},
    };
    for (const Case &c : cases) {
        // DATE_num_sec writes the repaired fields back into its argument, so the call works on a
        // copy and that copy is checked afterwards.
        Date d = c.in;
        EXPECT_EQ(DATE_num_sec(&d), c.secs) << c.in.year << "-" << c.in.month << "-" << c.in.day;
        expect_date(d, c.repaired, "repaired " + std::to_string(c.in.year));
        // The repair does not fill in the day of year or the weekday.
        EXPECT_EQ(d.jday, M);
        EXPECT_EQ(d.wday, M);
    }
    struct tm t {};
    // A struct tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024. The
    // result equals the 1710504000 of the row with year 124 above.
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 15;
    t.tm_hour = 12;
    EXPECT_EQ(DATE_num_sec_tm(&t), 1710504000LL);
}

// Every fourth year is a leap year: the arithmetic agrees with the C library
// throughout 1970 to 2099, both ways, and the day numbers follow.
TEST_F(DateTest, NumSecAgreesWithCalendarAndRoundTrips)
{
    // A step of 13 days and 3671 seconds moves the time of day by 1:01:11 each round, so hours,
    // minutes and seconds vary along with the date. It gives about 3640 samples up to the start of
    // 2100, and the later ones need a long of 64 bits.
    for (long long t = 0; t < 4102444800LL; t += 86400LL * 13 + 3671) {
        long secs = static_cast<long>(t);
        Date d;
        ASSERT_EQ(DATE_get_gmdate(&secs, &d), 0);
        struct tm tm_buf {};
        time_t tt = secs;
        gmtime_r(&tt, &tm_buf);
        ASSERT_EQ(d.year, tm_buf.tm_year + 1900);
        // tm_yday starts at 0 and jday at 1; the weekday counts from Sunday as 0 in both.
        ASSERT_EQ(d.jday, tm_buf.tm_yday + 1);
        ASSERT_EQ(d.wday, tm_buf.tm_wday);
        // Copied because DATE_num_sec may change its argument, while d is still needed for the
        // comparisons below.
        Date copy = d;
        ASSERT_EQ(DATE_num_sec(&copy), t) << d.year << "-" << d.month << "-" << d.day;
        const int days = DATE_date_days(d.year, d.month, d.day);
        // Day numbers start with 1 on 1 January 1970, hence the + 1.
        ASSERT_EQ(days, t / 86400 + 1);
        int y, m, dd;
        DATE_days_date(days, &y, &m, &dd);
        // Packs year, month and day into one number so that a single comparison covers all three.
        ASSERT_EQ(y * 10000 + m * 100 + dd, d.year * 10000 + d.month * 100 + d.day);
        int julian = 0;
        DATE_monday_julian(d.year, d.month, d.day, &julian);
        ASSERT_EQ(julian, d.jday);
        DATE_julian_monday(d.year, d.jday, &m, &dd);
        ASSERT_EQ(m * 100 + dd, d.month * 100 + d.day);
    }
}

TEST_F(DateTest, GmdateAndCurrentTime)
{
    long zero = 0;
    Date d;
    DATE_get_gmdate(&zero, &d);
    expect_date(d, make(1970, 1, 1, 0, 0, 0), "epoch");
    EXPECT_EQ(d.jday, 1);
    // 1 January 1970 was a Thursday, which is 4 when Sunday is 0.
    EXPECT_EQ(d.wday, 4);

    Date local;
    DATE_get_localdate(&zero, &local);
    expect_date(local, d, "local under UTC");

    long now = 0;
    // The time is both returned and stored through the pointer; a null pointer is allowed and
    // skips the storing.
    EXPECT_EQ(DATE_get_time(&now), kNow);
    EXPECT_EQ(now, kNow);
    EXPECT_EQ(DATE_get_time(nullptr), kNow);

    DATE_get_current_gmdate(&d);
    expect_date(d, make(2024, 3, 15, 12, 34, 56), "current");
    EXPECT_EQ(d.wday, 5);
    // A null time means the current one, so the fixed clock shows through as minute 34.
    DATE_get_gmdate(nullptr, &d);
    EXPECT_EQ(d.min, 34);
    EXPECT_EQ(DATE_get_gmtime(nullptr)->tm_min, 34);
    EXPECT_EQ(DATE_get_localtime(&zero)->tm_year, 70);

    char s[32];
    DATE_get_current_str(s);
    EXPECT_STREQ(s, "24 MAR 15  12:34:56Z");
    DATE_get_simple_current_str(s);
    EXPECT_STREQ(s, "15-12:34Z");
    DATE_print_current(0x2);
    ASSERT_EQ(g_messages.size(), 1u);
    // The printed form is the text of DATE_get_current_str without a line end, so whoever prints
    // it has to add one.
    EXPECT_EQ(g_messages[0].second, "24 MAR 15  12:34:56Z");
}

// ---- day numbers and days of the year ----

TEST_F(DateTest, DayNumbers)
{
    struct Case { int y, m, d, days; };
    // Worked example: 1 March 1972 is two years of 365 days, then 31 + 29 + 1, which makes 791.
    const Case forward[] = {
        {1970, 1, 1, 1}, {1970, 3, 1, 60}, {1972, 3, 1, 791}, {1971, 1, 1, 366},
        {1970, 0, 5, 5},  // a month outside 1..12 counts no days before it
    };
    for (const Case &c : forward) EXPECT_EQ(DATE_date_days(c.y, c.m, c.d), c.days) << c.y << c.m << c.d;

    // 790 is 730 + 60 and falls on 29 February 1972; 1096 is 365 + 365 + 366, the last day of that
    // leap year.
    const Case backward[] = {
        {1970, 3, 1, 60}, {1971, 1, 1, 366}, {1972, 2, 29, 790}, {1972, 12, 31, 1096},
        // day counts below 1 are taken as the first day
        {1970, 1, 1, 0}, {1970, 1, 1, -500},
    };
    for (const Case &c : backward) {
        int y = -1, m = -1, d = -1;
        EXPECT_EQ(DATE_days_date(c.days, &y, &m, &d), 0);
        EXPECT_EQ(y, c.y) << c.days;
        EXPECT_EQ(m, c.m) << c.days;
        EXPECT_EQ(d, c.d) << c.days;
    }
}

TEST_F(DateTest, SecondsSplitIntoHoursMinutesSeconds)
{
    struct Case { int secs, h, m, s; };
    // Hours are not wrapped at a day, so 90000 seconds are 25 hours. A negative count is not
    // split: -75 stays whole in the seconds.
    const Case cases[] = {{0, 0, 0, 0}, {3661, 1, 1, 1}, {90000, 25, 0, 0}, {59, 0, 0, 59}, {-75, 0, 0, -75}};
    for (const Case &c : cases) {
        int h = 9, m = 9, s = 9;
        EXPECT_EQ(DATE_time_date(c.secs, &h, &m, &s), 1);
        EXPECT_EQ(h, c.h) << c.secs;
        EXPECT_EQ(m, c.m) << c.secs;
        EXPECT_EQ(s, c.s) << c.secs;
    }
}

TEST_F(DateTest, JulianDays)
{
    struct Case { int year, julian, month, day; };
    // Day numbers out of range are held at the ends of the year: 400 gives 31 December, 0 and -7
    // give 1 January. Day 60 is 29 February in 2024 and 1 March in 2023.
    const Case cases[] = {
        {2023, 60, 3, 1}, {2024, 60, 2, 29}, {2023, 400, 12, 31}, {2024, 400, 12, 31},
        {2024, 366, 12, 31}, {2023, 0, 1, 1}, {2023, -7, 1, 1}, {2023, 31, 1, 31}, {2023, 32, 2, 1},
        {1900, 60, 3, 1},  // not a leap year in the Gregorian calendar
    };
    for (const Case &c : cases) {
        int m = 0, d = 0;
        EXPECT_EQ(DATE_julian_monday(c.year, c.julian, &m, &d), 0);
        EXPECT_EQ(m, c.month) << c.year << " " << c.julian;
        EXPECT_EQ(d, c.day) << c.year << " " << c.julian;
    }
    // The inverse doesn't refuse a month out of range. Month 0 adds no days, and month 13 adds the
    // 334 days through November, as December would, so its day 5 gives 339.
    const Case inverse[] = {{2024, 61, 3, 1}, {2023, 60, 3, 1}, {2023, 5, 0, 5}, {2023, 339, 13, 5}};
    for (const Case &c : inverse) {
        int j = 0;
        EXPECT_EQ(DATE_monday_julian(c.year, c.month, c.day, &j), 0);
        EXPECT_EQ(j, c.julian) << c.year << " " << c.month << " " << c.day;
    }
}

TEST_F(DateTest, ToStructReusesOneRecord)
{
    Date *a = DATE_to_struct(2024, 3, 15, 12, 30);
    // Marks two fields to see what the next call does with them: sec is set back to 0, jday keeps
    // its old value.
    a->jday = 75;
    a->sec = 9;
    Date *b = DATE_to_struct(2023, 1, 2, 3, 4);
    // Both calls return the same address, so a caller who needs two dates must copy the first, and
    // must not trust the day of year in the record.
    EXPECT_EQ(a, b);
    expect_date(*b, make(2023, 1, 2, 3, 4, 0), "to_struct");
    EXPECT_EQ(b->jday, 75);
}

// ---- time zone and standard labels ----

TEST_F(DateTest, TimeZoneSetting)
{
    struct Case { const char *text; const char *str; int off; };
    // A leading sign is not part of the name, the name is cut to four letters, and the offset is
    // hours times 3600, so 5.5 gives 19800. An offset that is not a number counts as 0, and a huge
    // one is held at 500000 hours, 1800000000 seconds, which fits an int.
    const Case cases[] = {
        {"+EST:-5", " EST", -18000}, {"UTC", " UTC", 0}, {"-EST:-5", " EST", -18000},
        {"IST:5.5", " IST", 19800},  {"LONGER:1", " LONG", 3600}, {"", " ", 0},
        {"X:nan", " X", 0}, {"X:1e30", " X", 1800000000},
    };
    for (const Case &c : cases) {
        DATE_set_TZ(c.text);
        EXPECT_STREQ(DATE_get_tz_str(), c.str) << c.text;
        EXPECT_EQ(DATE_get_tz_off(), c.off) << c.text;
    }
    DATE_reset();
    // The default suffix has no leading space, unlike a zone that was set; this is why labels read
    // "12Z" but "12 UTC".
    EXPECT_STREQ(DATE_get_tz_str(), "Z");
    EXPECT_EQ(DATE_get_tz_off(), 0);
}

TEST_F(DateTest, StandardLabels)
{
    struct Case { const char *tz; Date date; const char *text; };
    // The sign selects the style: "+" prints local time in 12-hour form, "-" adds the UTC time in
    // brackets, and no sign just replaces the suffix. With an offset the date moves too: 00Z on 15
    // March minus 5 hours is 7:00 PM on 14 March. Missing parts are left out without an offset,
    // but with one a missing hour counts as 0, since the shift needs a full time.
    const Case cases[] = {
        {nullptr, make(2024, 3, 15, 12), "12Z 15 MAR 24"},
        {nullptr, make(2024, 3, 15, 12, 30), "1230Z 15 MAR 24"},
        {nullptr, make(2024, 3, 15), "15 MAR 24"},
        {nullptr, make(2024, 3, M), "MAR 24"},
        {nullptr, make(2024, M, M), "24"},
        {nullptr, make(M, 3, M), "MAR 80"},
        {nullptr, make(2024, 3, 5, 12), "12Z  5 MAR 24"},
        {nullptr, make(2024, 14, 40, 30, 99), "0000Z  1 JAN 24"},
        {"-EST:-5", make(2024, 3, 15, 12), "7:00 AM EST [1200Z] 15 MAR 24"},
        {"+EST:-5", make(2024, 3, 15, 0), "7:00 PM EST 14 MAR 24"},
        {"-CET:1", make(2024, 3, 15, 11, 30), "12:30 PM CET [1130Z] 15 MAR 24"},
        {"-CET:1", make(2024, 3, 15), "1:00 AM CET [0000Z] 15 MAR 24"},
        {"UTC", make(2024, 3, 15, 12), "12 UTC 15 MAR 24"},
        {"+EST", make(2024, 3, 15, 0), "12 AM EST 15 MAR 24"},
        {"+EST", make(2024, 3, 15, 13), "1 PM EST 15 MAR 24"},
        {"+EST", make(2024, 3, 15, 11, 5), "11:05 AM EST 15 MAR 24"},
        {"-UTC", make(2024, 3, 15, 12), "12 PM UTC [12Z] 15 MAR 24"},
        {"-UTC", make(2024, 3, 15, 0, 7), "12:07 AM UTC [0007Z] 15 MAR 24"},
    };
    for (const Case &c : cases) {
        DATE_reset();
        if (c.tz) DATE_set_TZ(c.tz);
        EXPECT_EQ(label(c.date), c.text) << (c.tz ? c.tz : "Z");
    }

    // With an offset the caller's date is repaired in place.
    DATE_set_TZ("-EST:-5");
    // The two-digit year, minute and second come back filled in, because the offset goes through
    // seconds since 1970. The local shift itself is not written back: the hour stays 12.
    Date d = make(24, 3, 15, 12);
    char s[80];
    DATE_make_label(&d, s);
    expect_date(d, make(2024, 3, 15, 12, 0, 0), "repaired by the offset");
    EXPECT_EQ(DATE_make_label(&d, nullptr), -1);
}

TEST_F(DateTest, SequenceTexts)
{
    struct Case { Date in; const char *text; Date repaired; };
    // The text holds four digits of year and two each of month, day, hour and minute. A missing
    // year becomes 1980, but 24 is kept and written as 0024, unlike in DATE_num_sec. Hour 25 and
    // minute 61 become 0, and day 0 stays.
    const Case cases[] = {
        {make(2024, 3, 15, 12, 30), "202403151230", make(2024, 3, 15, 12, 30)},
        {make(M, M, M), "198001010000", make(1980, 1, 1, 0, 0)},
        {make(24, 3, 15, 12, 30), "002403151230", make(24, 3, 15, 12, 30)},
        {make(2024, 3, 0, 25, 61), "202403000000", make(2024, 3, 0, 0, 0)},
    };
    for (const Case &c : cases) {
        Date d = c.in;
        char s[20];
        EXPECT_EQ(DATE_make_seq(&d, s), 0);
        EXPECT_STREQ(s, c.text);
        expect_date(d, c.repaired, c.text);

        Date back;
        DATE_init(&back);
        EXPECT_EQ(DATE_decode_seq(s, &back), 0);
        // Builds the same digit layout as the text in one number; the long long constant is needed
        // because the year term alone is past the int range.
        EXPECT_EQ(back.year * 100000000LL + back.month * 1000000 + back.day * 10000 + back.hour * 100 + back.min,
                  c.repaired.year * 100000000LL + c.repaired.month * 1000000 + c.repaired.day * 10000 +
                      c.repaired.hour * 100 + c.repaired.min);
    }
    Date part = make(1, 2, 3, 4, 5);
    // Six digits hold year and month only, so the day, hour and minute already in the record must
    // survive.
    DATE_decode_seq("202406", &part);
    expect_date(part, make(2024, 6, 3, 4, 5), "short text keeps the unread fields");
    Date d = make(2024, 1, 1);
    EXPECT_EQ(DATE_make_seq(&d, nullptr), -1);
    EXPECT_EQ(DATE_decode_seq(nullptr, &d), -1);
}

// ---- reading labels back ----

TEST_F(DateTest, DecodeLabels)
{
    struct Case { const char *text; Date want; };
    // Two-digit years split between the centuries: 99 is 1999, 24 is 2024. Text before the time is
    // ignored, also when it starts with a number such as "500 mb". A month that is not recognised
    // gives 0, while other unread fields are missing, so callers have to test the month
    // differently.
    const Case cases[] = {
        {"12Z 15 MAR 24", make(2024, 3, 15, 12)},
        {"12Z  5 jun 99", make(1999, 6, 5, 12)},
        {"1230Z 15 MAR 24", make(2024, 3, 15, 12, 30)},
        {"Temperature  930Z 15 MAR 24", make(2024, 3, 15, 9, 30)},
        {"12:30:45Z 15 MAR 24", make(2024, 3, 15, 12, 30, 45)},
        {"500 mb height 06Z 15 OCT 23", make(2023, 10, 15, 6)},
        {"99 12 31 18", make(1999, 12, 31, 18)},
        {"12Z 15 Jun 24", make(2024, 0, 15, 12)},   // mixed-case Jun is not a month name
        {"12Z 15 Feb 24", make(2024, 2, 15, 12)},
        {"no date here", make(M, 0, M)},
        {"", make(M, 0, M)},
    };
    for (const Case &c : cases) {
        // Left unset on purpose: the decoder has to fill the fields itself, also for an empty
        // text.
        Date d;
        EXPECT_EQ(DATE_decode_label(c.text, &d), 0);
        expect_date(d, c.want, c.text);
    }
}

TEST_F(DateTest, LabelsReadBackAsWritten)
{
    // The years 2049 and 1950 sit on both sides of the century split: a label shows 49 or 50, and
    // these must read back as 2049 and 1950.
    const Date dates[] = {make(2024, 3, 15, 12), make(1999, 12, 31, 23, 59), make(2001, 1, 5, 0, 5),
                          make(2049, 7, 9, 6), make(1950, 8, 31, 18, 45)};
    for (const Date &in : dates) {
        const std::string text = label(in);
        Date out;
        // The title in front shows that a date is found at the end of a longer plot label.
        DATE_decode_label(("Title " + text).c_str(), &out);
        Date want = in;
        // Labels carry no seconds, so the decoded value is missing whatever the input held.
        want.sec = M;
        expect_date(out, want, text);
    }
}

TEST_F(DateTest, MonthNamesDecoded)
{
    struct Case { const char *text; int month; };
    // Capitals and lower case are accepted, but mixed case works only for some names, here Feb and
    // Oct; Jan, Mar and Jun give 0. Too short, empty and null texts give 0 as well.
    const Case cases[] = {
        {"JAN", 1}, {"jan", 1}, {"Jan", 0}, {"FEB", 2}, {"Feb", 2}, {"feb", 2}, {"MAR", 3}, {"Mar", 0},
        {"APR", 4}, {"MAY", 5}, {"may", 5}, {"JUN", 6}, {"jun", 6}, {"Jun", 0}, {"JUL", 7}, {"AUG", 8},
        {"SEP", 9}, {"Oct", 10}, {"NOV", 11}, {"dec", 12}, {"XYZ", 0}, {"J", 0}, {"", 0}, {nullptr, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(DATE_decode_month(c.text), c.month) << (c.text ? c.text : "NULL");
}

// ---- forecast labels ----

TEST_F(DateTest, ForecastLengths)
{
    struct Case { int fhour, flag; const char *text; };
    // The flag makes 36 hours "1.5 day" instead of "36 hour", while 18 stays in hours with it and
    // 84 becomes days without it. 805 and 903 are codes and not hours: they print as 5 days and 3
    // months. A length of 0 or a missing one gives no text.
    const Case cases[] = {
        {36, 1, "1.5 day"}, {36, 0, "36 hour"}, {12, 1, "0.5 day"}, {60, 1, "2.5 day"}, {18, 1, "18 hour"},
        {84, 0, "3.5 day"}, {72, 0, "3 day"}, {805, 0, "5 day"}, {903, 0, "3 month"}, {6, 0, "6 hour"},
        {0, 1, ""}, {M, 0, ""},
    };
    for (const Case &c : cases) {
        // The old content must be gone even where the result is empty, so the buffer starts with
        // other text.
        char s[32] = "junk";
        EXPECT_EQ(DATE_fhour_label(s, c.fhour, c.flag), s);
        EXPECT_STREQ(s, c.text) << c.fhour << " flag " << c.flag;
    }
}

TEST_F(DateTest, FormatLabels)
{
    struct Case { const char *format; int fhour; const char *model; Date date; size_t size; const char *text; };
    // %F prefers days when the date has no hour: 36 is "1.5 day" there but "36 hour" with an hour
    // set. A missing year prints as -99 because it is the remainder of -9999 by 100. An unknown
    // code loses its percent sign, and so does a lone one at the end. With a size of 5 the text
    // stops at four characters, leaving room for the terminator.
    const Case cases[] = {
        {"%y%m%d/%h%n", 12, nullptr, make(2024, 3, 15, 12, 30), 64, "240315/1230"},
        {"%M %d, %F %x (%f)", 36, "ETA", make(2024, 3, 15, 12), 64, "MAR 15, 36 hour ETA (36)"},
        {"%F", 36, nullptr, make(2024, 3, 15), 64, "1.5 day"},
        {"%F", 6036000, nullptr, make(2024, 3, 15, 0), 64, "36 hour"},
        {"%F|", 900, nullptr, make(2024, 3, 15, 0), 64, "|"},
        {"[%x]", 0, nullptr, make(2024, 3, 15), 64, "[]"},
        {"100%% %q%", 0, nullptr, make(2024, 3, 15), 64, "100% q"},
        // missing hour and minute add nothing and leave no gap
        {"%d/%h%n/", 0, nullptr, make(2024, 3, 15), 64, "15//"},
        // missing year, month and day are written whole, not squeezed
        {"%y.%m.%d.", 0, nullptr, make(M, M, M), 64, "-99.-9999.-9999."},
        {"%M|%d", 0, nullptr, make(2024, 0, 15), 64, "   |15"},
        // the output is cut to the buffer
        {"%y%m%d%h%n", 0, nullptr, make(2024, 3, 15, 12, 30), 5, "2403"},
        {"abc", 0, nullptr, make(2024, 3, 15), 1, ""},
    };
    for (const Case &c : cases) {
        char s[64];
        // A known fill makes writes behind the terminator visible, including any past the size
        // passed to the function, which may be smaller than the array.
        std::memset(s, 'X', sizeof s);
        ASSERT_LE(c.size, sizeof s);
        EXPECT_EQ(DATE_format_label(s, c.size, c.format, c.fhour, c.model, &c.date), 0);
        EXPECT_STREQ(s, c.text) << c.format;
        for (size_t i = std::strlen(s) + 1; i < sizeof s; ++i)
            ASSERT_EQ(s[i], 'X') << c.format << " wrote past the end at " << i;
    }
    char s[8];
    Date d = make(2024, 3, 15);
    EXPECT_EQ(DATE_format_label(nullptr, 8, "%y", 0, nullptr, &d), -1);
    EXPECT_EQ(DATE_format_label(s, 8, nullptr, 0, nullptr, &d), -1);
    EXPECT_EQ(DATE_format_label(s, 0, "%y", 0, nullptr, &d), -1);
}

// The model list is not read in these tests, so model numbers add no name.
TEST_F(DateTest, ForecastLabelsFromSeconds)
{
    const time_t base = 1710504000;  // 2024-03-15 12:00 UTC
    struct Case { const char *tz; int fhour; time_t secs; int rc; const char *text; };
    // The time is the start of the run: 12 hours from 12Z on Friday give 00Z on Saturday. In code
    // 6006000 the 6 is printed, but the time stays at 12Z, as for an analysis. Time 0 counts as
    // unknown: the call returns -1 yet still writes the part it can. With the EST offset, weekday
    // and date follow the local day, Friday the 15th, while the bracket shows 00Z.
    const Case cases[] = {
        {nullptr, 12, base, 0, "12 hour  valid 00Z SAT 16 MAR 24"},
        {nullptr, 0, base, 0, " analysis for 12Z 15 MAR 24"},
        {nullptr, M, base, 0, " valid 12Z FRI 15 MAR 24"},
        {nullptr, 6006000, base, 0, "6 hour  analysis valid 12Z 15 MAR 24"},
        {nullptr, 0, 0, -1, " analysis"},
        {nullptr, 12, 0, -1, "12 hour "},
        {"-EST:-5", 12, base, 0, "12 hour  valid 7 PM EST [00Z] FRI 15 MAR 24"},
    };
    for (const Case &c : cases) {
        DATE_reset();
        if (c.tz) DATE_set_TZ(c.tz);
        char s[128];
        EXPECT_EQ(DATE_make_label_for(c.fhour, 96, c.secs, s), c.rc) << c.fhour;
        EXPECT_STREQ(s, c.text) << c.fhour;
    }
}

TEST_F(DateTest, ForecastLabelsFromDates)
{
    struct Case { const char *tz; int fhour; const char *model; Date date; const char *text; };
    // Minutes are dropped from the valid time, so 06:30 plus 12 hours prints 18Z, and hours have
    // no leading zero. Without an hour only the day is shown, after adding 36 hours. Invalid
    // fields are repaired first: missing year, month 40 and day 0 become 1 January 1980, where
    // hour 30 counts as 0 and 12 hours are added. A null and an empty model name give the same
    // text.
    const Case cases[] = {
        {nullptr, 24, "ETA", make(2024, 3, 15, 12), "24 hour ETA valid 12Z SAT 16 MAR 24"},
        {nullptr, 12, "ETA", make(2024, 3, 15, 6, 30), "12 hour ETA valid 18Z FRI 15 MAR 24"},
        {nullptr, 6, "ETA", make(2024, 3, 15, 0), "6 hour ETA valid 6Z FRI 15 MAR 24"},
        {nullptr, 0, nullptr, make(2024, 3, 15, 12), "Analysis for 12Z 15 MAR 24"},
        {nullptr, 0, "", make(2024, 3, 15, 12), "Analysis for 12Z 15 MAR 24"},
        {nullptr, 0, "ETA", make(2024, 3, 15, 12), "ETA analysis for 12Z 15 MAR 24"},
        {nullptr, 0, "ETA", make(2024, 3, 15), "ETA analysis for 15 MAR 24"},
        {nullptr, 36, "ETA", make(2024, 3, 15), "1.5 day ETA valid SAT 16 MAR 24"},
        {nullptr, 6006000, "", make(2024, 3, 15, 12), "6 hour Analysis valid 12Z 15 MAR 24"},
        {nullptr, 6006000, "ETA", make(2024, 3, 15, 12), "6 hour ETA analysis valid 12Z 15 MAR 24"},
        {nullptr, 3000000, "ETA", make(2024, 3, 15, 12), "ETA valid 12Z FRI 15 MAR 24"},
        {nullptr, 12, "ETA", make(M, 40, 0, 30), "12 hour ETA valid 12Z TUE  1 JAN 80"},
        {"-EST:-5", 12, "ETA", make(2024, 3, 15, 12), "12 hour ETA valid 7 PM EST [00Z] FRI 15 MAR 24"},
    };
    for (const Case &c : cases) {
        DATE_reset();
        if (c.tz) DATE_set_TZ(c.tz);
        char s[128];
        EXPECT_EQ(DATE_make_label_for_time_mod(c.fhour, c.model, &c.date, s), 0);
        EXPECT_STREQ(s, c.text) << c.fhour << " " << (c.model ? c.model : "NULL");
    }
    DATE_reset();
    char s[128];
    Date d = make(2024, 3, 15, 12);
    // The variant that takes a model number; for length 0 with no name known it gives the same
    // text as a null name.
    EXPECT_EQ(DATE_make_label_for_time(0, 7096, &d, s), 0);
    EXPECT_STREQ(s, "Analysis for 12Z 15 MAR 24");
}

TEST_F(DateTest, ValidTimeLabels)
{
    struct Case { const char *tz; int fhour; Date date; const char *text; };
    // Only a plain forecast length moves the date: a missing one adds nothing, and 6012000 leaves
    // 12Z as it is. A date without an hour gives the day alone.
    const Case cases[] = {
        {nullptr, 12, make(2024, 3, 15, 12), "0Z SAT 16 MAR 24"},
        {nullptr, 12, make(2024, 3, 15), "FRI 15 MAR 24"},
        {nullptr, M, make(2024, 3, 15, 9, 45), "9Z FRI 15 MAR 24"},
        {nullptr, 6012000, make(2024, 3, 15, 12), "12Z FRI 15 MAR 24"},
        {"-EST:-5", 0, make(2024, 3, 15, 12), "7 AM EST [12Z] FRI 15 MAR 24"},
    };
    for (const Case &c : cases) {
        DATE_reset();
        if (c.tz) DATE_set_TZ(c.tz);
        char s[64];
        EXPECT_EQ(DATE_make_label_valid_time(c.fhour, &c.date, s), 0);
        EXPECT_STREQ(s, c.text) << c.fhour;
    }
}

// ---- decode window ----

TEST_F(DateTest, WindowAroundBase)
{
    Date base = make(2024, 3, 15, 12, 0);
    EXPECT_EQ(DATE_set_datim(&base), 0);
    // Reports are written as hours * 100 + minutes. The default window runs from 15 minutes before
    // to 10 minutes after, both ends included, so 1145 and 1210 are in while 1144 and 1211 are
    // out.
    const std::pair<int, int> reports[] = {{1150, 1}, {1145, 1}, {1144, 0}, {1200, 1}, {1210, 1},
                                           {1211, 0}, {M, 0},    {0, 0}};
    for (auto [report, in] : reports) EXPECT_EQ(DATE_chk_range(report), in) << report;

    // Reports across midnight lie on the near side of the base.
    Date midnight = make(2024, 3, 15, 0, 0);
    DATE_set_datim(&midnight);
    // 2355 is 5 minutes before midnight and counts as near, not as almost a day later; 2340 is 20
    // minutes before and falls outside.
    EXPECT_EQ(DATE_chk_range(2355), 1);
    EXPECT_EQ(DATE_chk_range(2340), 0);
    Date late = make(2024, 3, 15, 23, 55);
    DATE_set_datim(&late);
    // 3 means 00:03, 8 minutes after a base of 23:55, so the window has to reach over midnight in
    // this direction too.
    EXPECT_EQ(DATE_chk_range(3), 1);
    EXPECT_EQ(DATE_chk_range(2341), 1);

    // The first number is negative for minutes before the base; with 0 after it, a report one
    // minute late is already outside.
    DATE_set_range(-60, 0);
    DATE_set_datim(&base);
    EXPECT_EQ(DATE_chk_range(1101), 1);
    EXPECT_EQ(DATE_chk_range(1201), 0);

    Date got;
    DATE_get_datim(&got);
    expect_date(got, make(2024, 3, 15, 12, 0, 0), "base");
}

TEST_F(DateTest, DecodeHourTexts)
{
    struct Case {
        const char *text;
        Date base;
        Date want;  // window base after the text
        int pre, post;
        std::vector<std::string> said;
    };
    const Date b = make(2024, 3, 15, 6, 45);
    // "cu" takes over the base's hour or minute: alone it gives 06:00, as "cu:cu" it keeps 06:45.
    // One number after "cu-" steps back whole hours, so "cu-8" from 06:45 is 22:45 on the day
    // before, but "cu-10+20" sets the range. Negative values are steps: "-3" at 07:20 rounds down
    // to 06:00, and "12:-15" turns minute 50 into 45. In "-106" the step is 6 with an offset of 1,
    // which gives 13:00.
    const Case cases[] = {
        {"12:30", b, make(2024, 3, 15, 12, 30, 0), -15, 10, {"Decoding for: 12:30Z\n"}},
        {"12:30-20+5", b, make(2024, 3, 15, 12, 30, 0), -20, 5,
         {"Decoding for: 12:30Z\n", "Decoding range: -20 +5 mins\n"}},
        {"12:30-20", b, make(2024, 3, 15, 12, 30, 0), -20, 10,
         {"Decoding for: 12:30Z\n", "Decoding range: -20 +10 mins\n"}},
        {"9", b, make(2024, 3, 15, 9, 0, 0), -15, 10, {"Decoding for: 09:00Z\n"}},
        {"9-30+30", b, make(2024, 3, 15, 9, 0, 0), -30, 30,
         {"Decoding for: 09:00Z\n", "Decoding range: -30 +30 mins\n"}},
        {":-5+5", b, make(2024, 3, 15, 6, 45, 0), -5, 5, {"Decoding range: -5 +5 mins\n"}},
        {"cu:cu", b, make(2024, 3, 15, 6, 45, 0), -15, 10, {"Decoding for: 06:45Z\n"}},
        {"CU:CU-5+5", b, make(2024, 3, 15, 6, 45, 0), -5, 5,
         {"Decoding for: 06:45Z\n", "Decoding range: -5 +5 mins\n"}},
        {"cu", b, make(2024, 3, 15, 6, 0, 0), -15, 10, {"Decoding for: 06:00Z\n"}},
        {"cu-10+20", b, make(2024, 3, 15, 6, 0, 0), -10, 20,
         {"Decoding for: 06:00Z\n", "Decoding range: -10 +20 mins\n"}},
        {"cu-8", b, make(2024, 3, 14, 22, 45, 0), -15, 10, {"Decoding for: 22:45Z\n"}},
        {"cu-8-5+5", b, make(2024, 3, 14, 22, 45, 0), -5, 5,
         {"Decoding for: 22:45Z\n", "Decoding range: -5 +5 mins\n"}},
        {"cu:30", b, make(2024, 3, 15, 6, 30, 0), -15, 10,
         {"Decoding for: 06:30Z\n", "Decoding range: -15 +10 mins\n"}},
        // negative hours and minutes round the base down to a step
        {"-3", make(2024, 3, 15, 7, 20), make(2024, 3, 15, 6, 0, 0), -15, 10, {"Decoding for: -03:00Z\n"}},
        {"-106", make(2024, 3, 15, 12, 20), make(2024, 3, 15, 13, 0, 0), -15, 10, {"Decoding for: -106:00Z\n"}},
        {"12:-15", make(2024, 3, 15, 7, 50), make(2024, 3, 15, 12, 45, 0), -15, 10, {"Decoding for: 12:-15Z\n"}},
        // unknown texts change nothing; an unset minute becomes 0
        {"abc", make(2024, 3, 15, 7), make(2024, 3, 15, 7, 0, 0), -15, 10, {}},
        {nullptr, make(2024, 3, 15, 7), make(2024, 3, 15, 7, 0, 0), -15, 10, {}},
    };
    for (const Case &c : cases) {
        const std::string what = c.text ? c.text : "NULL";
        // Each row has to start from the default range of -15 and +10, since a range set by one
        // text would stay in force for the next.
        DATE_reset();
        g_messages.clear();
        EXPECT_EQ(DATE_set_datim_text(&c.base, c.text), 0);
        Date got;
        DATE_get_datim(&got);
        expect_date(got, c.want, what);
        std::vector<std::string> said;
        // The messages must match in number, order and level, so a text that sets no range may not
        // announce one.
        for (const auto &[level, text] : g_messages) {
            EXPECT_EQ(level, 0xF00u) << what;
            said.push_back(text);
        }
        EXPECT_EQ(said, c.said) << what;

        // The window edges sit pre and post minutes around the base.
        const int hhmm = c.want.hour * 100 + c.want.min;
        // Turns a distance in minutes into the report form of hours * 100 + minutes: 06:00 less 15
        // minutes is 345 minutes, or 545. Adding 1440 before the remainder keeps times before
        // midnight from turning negative.
        auto shift = [&](int minutes) {
            int t = c.want.hour * 60 + c.want.min + minutes;
            t = (t + 1440) % 1440;
            return t / 60 * 100 + t % 60;
        };
        EXPECT_EQ(DATE_chk_range(hhmm), 1) << what;
        EXPECT_EQ(DATE_chk_range(shift(c.pre)), 1) << what;
        // One minute beyond either edge must be refused while the edge itself is accepted, which
        // fixes the window exactly and not just roughly.
        EXPECT_EQ(DATE_chk_range(shift(c.pre - 1)), 0) << what;
        EXPECT_EQ(DATE_chk_range(shift(c.post)), 1) << what;
        EXPECT_EQ(DATE_chk_range(shift(c.post + 1)), 0) << what;
    }
}

}  // namespace
