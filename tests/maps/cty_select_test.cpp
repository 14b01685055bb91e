// Station selection: the conditions of "identifier" items on the stations
// of a small station file, the item index, and the tests of bare ids.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "zevcty.h"
#include "core/string.h"

namespace {

// The stations of the fixture file.
std::vector<CTY_data> fixture()
{
    std::vector<CTY_data> out;
    const int fd = CTY_open(ZEV_TEST_DATA "/maps/stations.cty", 0, 1);
    // This function returns a value, so the fatal ASSERT form, which needs a void function, cannot
    // be used for the check.
    EXPECT_GE(fd, 0);
    CTY_data c;
    while (CTY_read(fd, &c) > 0) out.push_back(c);
    CTY_close(fd);
    return out;
}

// Names of the fixture stations that the ','-separated list selects.
std::set<std::string> selected(const char *list)
{
    // Being static, the stations are read once, on the first call, and shared by every later list.
    static const std::vector<CTY_data> stations = fixture();
    // Only ',' splits the list, so conditions joined by ':' stay together: "ST=CO:P<2" is one
    // item, "ST=UT,DEN,P=5" is three.
    ParsedList items(list, ',');
    std::set<std::string> out;
    // Each station is copied because CTY_data_cmp takes a non-const pointer and the shared records
    // must stay as read. Any result but -1 is the index of a matching item.
    for (CTY_data c : stations)
        if (CTY_data_cmp(items.argc, items.argv, &c) != -1) out.insert(c.name);
    return out;
}

using Names = std::set<std::string>;
const Names kColorado = {"DENVER", "BOULDER", "GRAND_JUNCTION", "PIKES_PEAK"};

// Conditions joined by ':' must all hold, while one matching item of the list is enough:
// "ST=CO:P<2" narrows the four Colorado stations to two, and "ST=UT,DEN,P=5" unites three results.
// In "RA<40:-105:200" the colons separate the numbers of a single condition.
TEST(StationSelection, Conditions)
{
    struct Case {
        const char *list;
        Names want;
    } cases[] = {
        {"ST=CO", kColorado},
        {"ST:CO", kColorado},
        {"st=co", kColorado},
        {"ST=CO_US", kColorado},
        {"ST:CO_US", kColorado},
        {"ST=CO_CA", {}},
        {"ST=COL", {}},
        {"ST", {}},
        {"ST=CO:P<2", {"DENVER", "GRAND_JUNCTION"}},
        {"CN=B_", {"GULF_BUOY"}},
        {"CN:bm", {"BERMUDA"}},
        {"ID=slc", {"SALT_LAKE_CITY"}},
        {"RA<40:-105:200", {"DENVER", "BOULDER", "PIKES_PEAK"}},
        {"RA<40:-105", {}},
        {"Name=DEN", {"DENVER", "DENTON"}},
        {"DENV", {}},
        {"DENVE", {"DENVER"}},
        {"denve", {"DENVER"}},
        {"72565", {"DENVER"}},
        {"DEN", {"DENVER"}},
        {"WMO=72565", {"DENVER"}},
        {"WMO>72000:WMO<72999", {"DENVER", "BOULDER", "GRAND_JUNCTION", "DENTON", "SALT_LAKE_CITY"}},
        {"P=8", {"MEDICINE_BOW_PRO"}},
        {"P>6:P<8", {"MEDICINE_BOW_PRO", "GULF_BUOY"}},
        {"Elev>1600", {"DENVER", "BOULDER", "MEDICINE_BOW_PRO"}},
        {"Lat>40:Lon<-105", {"BOULDER", "SALT_LAKE_CITY", "MEDICINE_BOW_PRO"}},
        {"Lat=39.75", {"DENVER"}},
        {"LAT<30", {"GULF_BUOY"}},
        // A number that cannot be read makes its condition fail.
        {"P<", {}},
        {"Lat=", {}},
        {"Elev>high", {}},
        {"WMO<", {}},
        // A part that is no condition ends the walk: the item fails.
        {"ST=CO:DENVER", {}},
        {"ST=UT,DEN,P=5", {"SALT_LAKE_CITY", "DENVER", "DENTON"}},
        {"DEN,,BOU", {"DENVER", "BOULDER"}},
    };
    // Whole sets are compared, so a station too many fails a row just as a missing one does.
    for (const Case &c : cases) EXPECT_EQ(selected(c.list), c.want) << c.list;
}

TEST(StationSelection, ItemIndex)
{
    char list[] = "ST=CO,DEN";
    ParsedList items(list, ',');
    CTY_data c{};
    CTY_data_init(&c);
    std::snprintf(c.name, sizeof c.name, "DENVER");
    std::snprintf(c.state, sizeof c.state, "CO");
    std::snprintf(c.region, sizeof c.region, "US");
    std::snprintf(c.id, sizeof c.id, "DEN");
    // Both items match this record; the lower index is returned.
    EXPECT_EQ(CTY_data_cmp(items.argc, items.argv, &c), 0);
    std::snprintf(c.state, sizeof c.state, "TX");  // a DEN outside Colorado
    EXPECT_EQ(CTY_data_cmp(items.argc, items.argv, &c), 1);
    // "Name=DEN" would accept DENTON, but the bare item "DEN" does not, so no item is left to
    // match.
    std::snprintf(c.id, sizeof c.id, "DTO");
    std::snprintf(c.name, sizeof c.name, "DENTON");
    EXPECT_EQ(CTY_data_cmp(items.argc, items.argv, &c), -1);
    // An empty list takes every station.
    EXPECT_EQ(CTY_data_cmp(0, nullptr, &c), 1);
}

// Here only an id is known, so an item that is a condition cannot be tested and lets any id
// through: "DEN,st:co" accepts SLC. The result is a flag, not an index.
TEST(StationSelection, BareIds)
{
    struct Case {
        const char *list, *id;
        int want;
    } cases[] = {
        {"P<3", "ANY", 1},       {"DEN,BOU", "den", 1},   {"DEN,BOU", "SLC", 0},
        {"DEN,st:co", "SLC", 1}, {"Lat<40", "X", 1},     {"RA<40:-105:200", "X", 1},
        {"DENVER", "DEN", 0},    {"Lati", "X", 0},
    };
    for (const Case &c : cases) {
        ParsedList items(c.list, ',');
        EXPECT_EQ(CTY_ids_cmp(items.argc, items.argv, c.id), c.want) << c.list << " " << c.id;
        // CTY_id_cmp takes one unsplit item, so rows with a ',' are left out.
        if (items.argc == 1) {
            EXPECT_EQ(CTY_id_cmp(c.list, c.id), c.want) << c.list << " " << c.id;
        }
    }
    EXPECT_EQ(CTY_ids_cmp(0, nullptr, "DEN"), 1);
}

}  // namespace
