// Dates of CF time coordinates in every calendar CF names, in months and
// years, and from references before year 1000, checked against cdo's
// showtimestamp on files made by ncgen at test time; axes and values that
// cannot be dated are refused with a message naming them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "grid_fixture.h"
#include "ncdump_fixture.h"
#include "core/date.h"
#include "gridfile/cf_time.h"
#include "zevgrd.h"
#include "../support/peer_tool.h"

using namespace gridfix;

namespace {

bool have_tool(const char *name)
{
    return peer::tool(name);
}

// A one-point temperature field on a time axis of `values`; `axis`, when
// given, is the time coordinate's "axis" attribute.
std::string axis_cdl(const std::string &units, const std::string &calendar, const std::string &values,
                     const std::string &axis = "")
{
    const size_t steps = std::count(values.begin(), values.end(), ',') + 1;
    std::string temps;
    for (size_t i = 0; i < steps; ++i) temps += (i ? ", " : "") + std::to_string(270 + i);
    return "netcdf cal {\n"
           "dimensions:\n time = UNLIMITED ;\n lat = 1 ;\n lon = 1 ;\n"
           "variables:\n"
           " float temp(time, lat, lon) ;\n  temp:units = \"K\" ;\n"
           " double time(time) ;\n  time:units = \"" + units + "\" ;\n  time:calendar = \"" + calendar + "\" ;\n" +
           (axis.empty() ? "" : "  time:axis = \"" + axis + "\" ;\n") +
           " float lat(lat) ;\n float lon(lon) ;\n"
           "data:\n time = " + values + " ;\n lat = 10 ;\n lon = 0 ;\n temp = " + temps + " ;\n}\n";
}

std::vector<double> numbers(const std::string &list)
{
    std::vector<double> v;
    std::string s = list;
    for (char &c : s)
        if (c == ',') c = ' ';
    std::istringstream in(s);
    double x;
    while (in >> x) v.push_back(x);
    return v;
}

std::vector<std::string> words(const std::string &text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    std::string w;
    while (in >> w) v.push_back(w);
    return v;
}

std::string stamp(const Date &d)
{
    char s[40];
    std::snprintf(s, sizeof s, "%04d-%02d-%02dT%02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.min, d.sec);
    return s;
}

class CfCalendar : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        unsetenv("GRIDVAR");
        if (!have_tool("ncgen")) GTEST_SKIP() << "ncgen (netcdf-bin) not installed";
    }
    std::string make(const std::string &name, const std::string &cdl)
    {
        const std::string src = write(name + ".cdl", cdl);
        const std::string nc = path(name + ".nc");
        EXPECT_EQ(std::system(("ncgen -o " + nc + " " + src).c_str()), 0) << cdl;
        return nc;
    }
};

struct Axis {
    const char *units, *calendar, *values;
};

// Every value of every axis dated as cdo dates it: the calendars, months
// and years (whole months keep the day, a fraction is that share of the
// month reached), and references before 1000 in the standard calendar,
// which is Julian before 15 October 1582.
TEST_F(CfCalendar, EveryCalendarDatedAsCdoDatesIt)
{
    if (!have_tool("cdo")) GTEST_SKIP() << "cdo not installed";
    const Axis axes[] = {
        {"days since 1850-01-01", "360_day", "58994.5, 59000, 59029.75, 59"},
        {"days since 1850-01-01", "noleap", "58994.5, 59000, 59029.75"},
        {"days since 1850-01-01", "365_day", "58994.5, 59000"},
        {"days since 1850-01-01", "all_leap", "58994.5, 59000, 59029.75"},
        {"days since 1850-01-01", "366_day", "59000"},
        {"days since 1850-01-01", "standard", "58994.5, 59000, 59029.75"},
        {"days since 1850-01-01", "gregorian", "59000"},
        {"days since 1850-01-01", "proleptic_gregorian", "58994.5, 59000"},
        {"days since 1850-01-01", "NOLEAP", "59000"},
        {"days since 2000-01-01", "360_day", "59, 60"},           // 30 February, then 1 March
        {"months since 2000-01-15", "standard", "0, 1, 13"},
        {"months since 2000-01-01", "standard", "1.5, 0.5, -1, -0.5, 24.25, 1.25"},
        {"months since 2000-01-31", "standard", "0, 1, 2.5"},
        {"months since 2000-01-01", "360_day", "0, 1.5, 13"},
        {"month since 2000-01-01 06:00", "noleap", "1.5, 0.5, 25"},
        {"years since 1990-01-01", "standard", "0, 1, 10, 0.5, -1, 0.25"},
        {"years since 2000-03-01", "360_day", "0.5, 1.5"},
        {"hours since 1-1-1 00:00:0.0", "standard", "17635392, 17635398, 17635404"},
        {"hours since 1-1-1 00:00:0.0", "proleptic_gregorian", "17635392, 17635404"},
        {"days since 1-1-1", "standard", "730000"},
        {"days since 0001-01-01", "360_day", "0, 730000"},
        {"hours since 1582-10-04 12:00", "standard", "0, 12, 24, 36"},
        {"days since 1582-10-15", "standard", "-1, -11, 0"},
        {"days since 1500-01-01", "standard", "0, 36500, 40000"},
        {"hours since 1800-01-01 00:00:0.0", "standard", "1507128, 1507134"},
        {"minutes since 2000-01-01T06:30:00Z", "proleptic_gregorian", "90"},
        {"seconds since 1970-01-01 00:00:00 UTC", "standard", "86400"},
    };
    int n = 0;
    for (const Axis &a : axes) {
        const std::string what = std::string(a.units) + " / " + a.calendar;
        const std::string nc = make("cal" + std::to_string(n++), axis_cdl(a.units, a.calendar, a.values));
        // cdo -s showtimestamp <file>: one stamp a step
        const std::vector<std::string> cdo = words(ncdump::run("cdo -s showtimestamp " + nc));
        const std::vector<double> values = numbers(a.values);
        ASSERT_EQ(cdo.size(), values.size()) << what;
        grd_cdf::CfAxis axis;
        std::string why;
        ASSERT_TRUE(grd_cdf::cf_time_axis(a.units, a.calendar, &axis, &why)) << what << ": " << why;
        for (size_t i = 0; i < values.size(); ++i) {
            grd_cdf::CfDate c;
            ASSERT_TRUE(grd_cdf::cf_date(axis, values[i], &c)) << what << " " << values[i];
            Date valid = c.base;
            if (c.time != 0) {
                // A forecast: its valid time in the Gregorian calendar.
                const long s = static_cast<long>(grd_cdf::seconds_of(c.base)) + 3600L * c.time;
                valid = grd_cdf::date_of_seconds(s);
            }
            EXPECT_EQ(stamp(valid), cdo[i]) << what << " " << values[i];
        }
    }
}

// The Julian calendar, which cdo dates as the standard one with a warning:
// Julian 1 January 1850 is Gregorian 13 January 1850, so day 59000 after it
// is Gregorian 28 July 2011 (python3: date(1850,1,13) + timedelta(59000)),
// 15 July 2011 in the Julian calendar, 13 days behind.
TEST_F(CfCalendar, JulianCalendar)
{
    // 1900 is a leap year of the Julian calendar only.
    const struct {
        const char *units;
        double value;
        const char *date;
    } cases[] = {{"days since 1850-01-01", 59000, "2011-07-15T00:00:00"},
                 {"days since 1850-01-01", 58994.5, "2011-07-09T12:00:00"},
                 {"days since 1850-01-01", 59, "1850-03-01T00:00:00"},
                 {"days since 1900-02-28", 1, "1900-02-29T00:00:00"},
                 {"days since 1900-02-28", 2, "1900-03-01T00:00:00"}};
    for (const auto &c : cases) {
        grd_cdf::CfAxis axis;
        std::string why;
        ASSERT_TRUE(grd_cdf::cf_time_axis(c.units, "julian", &axis, &why)) << why;
        grd_cdf::CfDate d;
        ASSERT_TRUE(grd_cdf::cf_date(axis, c.value, &d));
        EXPECT_EQ(stamp(d.base), c.date) << c.units << " " << c.value;
    }
}

// Read through the grid file interface: the record's date is the
// calendar's date, labelled as it stands, also on a day the Gregorian
// calendar lacks.
TEST_F(CfCalendar, RecordsCarryTheCalendarsDate)
{
    const struct {
        const char *units, *calendar, *value;
        const char *date;    // cdo -s showtimestamp
        const char *label;   // the end of the date label
    } cases[] = {
        {"days since 1850-01-01", "360_day", "58994.5", "2013-11-15T12:00:00", "analysis for 12Z 15 NOV 13"},
        {"days since 2000-01-01", "360_day", "59", "2000-02-30T00:00:00", "analysis for 00Z 30 FEB 00"},
        {"days since 1850-01-01", "noleap", "59000", "2011-08-24T00:00:00", "analysis for 00Z 24 AUG 11"},
        {"months since 2000-01-01", "standard", "1.5", "2000-02-15T12:00:00", "analysis for 12Z 15 FEB 00"},
        {"hours since 1-1-1 00:00:0.0", "standard", "17635398", "2012-10-31T06:00:00", "analysis for 06Z 31 OCT 12"},
        {"hours since 2012-05-15 12:00", "proleptic_gregorian", "36", "2012-05-15T12:00:00", "valid 00Z THU 17 MAY 12"},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string what = std::string(c.units) + " / " + c.calendar + " " + c.value;
        const std::string nc = make("rec" + std::to_string(n++), axis_cdl(c.units, c.calendar, c.value));
        int type = 0;
        const int fd = GRD_open(nc.c_str(), 0, &type);
        ASSERT_GE(fd, 0) << what;
        GRD_info info{};
        ASSERT_EQ(GRD_getinfo(fd, &info), 0) << what << all_messages();
        Grid g;
        int num = 0;
        ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0) << what << all_messages();
        EXPECT_EQ(stamp(g.r.date), c.date) << what;
        const std::string datim = g.r.datim;
        const std::string label = c.label;
        ASSERT_GE(datim.size(), label.size()) << what << ": " << datim;
        EXPECT_EQ(datim.substr(datim.size() - label.size()), label) << what;
        EXPECT_FLOAT_EQ(g.at(0), 270.0f) << what;
        EXPECT_EQ(GRD_close(fd), 0);
    }
}

// CF units are read without regard to case: "Hours Since" and "HOURS
// SINCE" date every step as cdo dates it, with and without an "axis"
// attribute, and the file's date is its first record's, not the
// reference of the units.
TEST_F(CfCalendar, UnitsInAnyCaseAndTheFilesDate)
{
    if (!have_tool("cdo")) GTEST_SKIP() << "cdo not installed";
    const Axis axes[] = {
        {"hours since 2020-06-01", "standard", "0, 6, 30"},
        {"Hours Since 2020-06-01", "standard", "0, 6, 30"},
        {"HOURS SINCE 2020-06-01 00:00:00", "proleptic_gregorian", "0, 6, 30"},
        {"Days SINCE 1850-01-01", "noleap", "58994.5, 59000"},
        {"hours since 1900-01-01 00:00:00.0", "gregorian", "1025376, 1025382"},   // ERA5
    };
    int n = 0;
    for (const Axis &a : axes)
        for (const char *axis_att : {"", "T"}) {
            const std::string what = std::string(a.units) + " axis \"" + axis_att + "\"";
            const std::string nc = make("case" + std::to_string(n++), axis_cdl(a.units, a.calendar, a.values, axis_att));
            // cdo -s showtimestamp <file>: one stamp a step
            const std::vector<std::string> cdo = words(ncdump::run("cdo -s showtimestamp " + nc));
            ASSERT_EQ(cdo.size(), numbers(a.values).size()) << what;
            messages().clear();
            int type = 0;
            const int fd = GRD_open(nc.c_str(), 0, &type);
            ASSERT_GE(fd, 0) << what;
            GRD_info info{};
            ASSERT_EQ(GRD_getinfo(fd, &info), 0) << what << all_messages();
            for (int k = 0; k < static_cast<int>(cdo.size()); ++k) {
                Grid g;
                int num = k;
                ASSERT_EQ(GRD_read(fd, &g.r, 0, &num), 0) << what << " " << k << all_messages();
                Date valid = g.r.date;
                if (g.r.time != 0)
                    valid = grd_cdf::date_of_seconds(grd_cdf::seconds_of(g.r.date) + 3600L * g.r.time);
                EXPECT_EQ(stamp(valid), cdo[k]) << what << " " << k;
                EXPECT_FLOAT_EQ(g.at(0), 270.0f + k) << what;
                if (k != 0) continue;
                // The file's date and label: its first record's.
                EXPECT_EQ(stamp(info.date), stamp(g.r.date)) << what;
                Date d = g.r.date;
                char label[40] = "";
                DATE_make_label(&d, label);
                EXPECT_STREQ(info.datim, label) << what;
            }
            Grid none;
            int past = static_cast<int>(cdo.size());
            EXPECT_EQ(GRD_read(fd, &none.r, 1, &past), -1) << what;
            EXPECT_EQ(GRD_close(fd), 0);
        }
}

// An axis the reader cannot date refuses the file, a value it cannot date
// the record; the message names the units or the calendar, and no record
// is given a made-up date.
TEST_F(CfCalendar, UndatableAxesAndValuesRefused)
{
    const struct {
        const char *units, *calendar, *value;
        bool file_refused;
        const char *named;   // what the message names
    } cases[] = {
        {"days since 1850-01-01", "martian", "0", true, "calendar \"martian\""},
        {"common_years since 2000-01-01", "standard", "1", true, "common_years since 2000-01-01"},
        {"fortnights since 2000-01-01", "standard", "1", true, "fortnights since 2000-01-01"},
        {"days since 2001-02-29", "standard", "0", true, "days since 2001-02-29"},
        {"seconds since 1850-01-01", "standard", "1e14", false, "seconds since 1850-01-01"},
        {"days since 2000-01-01", "standard", "3e6", false, "days since 2000-01-01"},
        {"days since 2000-01-01", "standard", "-1e9", false, "days since 2000-01-01"},
        {"years since 2000-01-01", "noleap", "1e6", false, "years since 2000-01-01"},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string what = std::string(c.units) + " / " + c.calendar + " " + c.value;
        const std::string nc = make("bad" + std::to_string(n++), axis_cdl(c.units, c.calendar, c.value));
        messages().clear();
        int type = 0;
        const int fd = GRD_open(nc.c_str(), 0, &type);
        ASSERT_GE(fd, 0) << what;
        GRD_info info{};
        const int info_result = GRD_getinfo(fd, &info);
        if (c.file_refused) {
            EXPECT_EQ(info_result, -1) << what;
        } else {
            ASSERT_EQ(info_result, 0) << what << all_messages();
            Grid g;
            int num = 0;
            EXPECT_EQ(GRD_read(fd, &g.r, 0, &num), -1) << what << " read as " << stamp(g.r.date);
        }
        EXPECT_NE(all_messages().find(c.named), std::string::npos) << what << ": " << all_messages();
        GRD_close(fd);
    }
}

}  // namespace
