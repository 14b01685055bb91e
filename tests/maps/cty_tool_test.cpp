// The station database: loading a small station file under the priority
// limit, the selection and the domain window; look-ups by WMO text, coded
// identifier and call sign; the nearest-station search; user data blocks;
// and reloading and failed loads that must not leak or misread records.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "zevcty.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/tools.h"
#include "maps/maptran.h"

namespace fs = std::filesystem;

namespace {

const char *kFile = ZEV_TEST_DATA "/maps/stations.cty";

std::string captured;
void capture(M_type, const std::string &text) { captured += text; }

// Latitude/longitude domain over 25N to 55N, 120W to 80W.
Domain conus()
{
    Domain d;
    DOM_init(&d);
    d.proj = 2;
    d.clat = 40;
    d.clon = -100;
    d.nx = 41;
    d.ny = 31;
    d.dx = d.dy = 1;
    return d;
}

// Writes the station's call sign into its block.
void fill_block(CTY_data *data, char *block) { std::snprintf(block, 16, "%s", data->id); }

class StationTable : public ::testing::Test {
protected:
    Domain dom = conus();
    void SetUp() override
    {
        RES_reset();
        MESS_reset();
        CTY_reset_state();
        captured.clear();
        MESS_set_writer(capture);
    }
    void TearDown() override
    {
        CTY_reset_state();
        MAP_reset_state();
        MESS_set_writer(nullptr);
        MESS_reset();
        RES_reset();
    }
    int store(int type, int prior = 9) { return CTY_store(kFile, type, &dom, prior); }
    static int count() { return CTY_get_table()->num_entry; }
    static std::string loc_id(const char *id)
    {
        CTY_locate loc{};
        return CTY_search(id, &loc) ? loc.id : "";
    }
};

TEST_F(StationTable, LoadsByPriorityAndSelection)
{
    ASSERT_GT(store(1), 0);
    EXPECT_EQ(count(), 8);  // all but BERMUDA, outside the domain
    EXPECT_EQ(captured, "Reading the city database file...\n");
    CTY_data d;
    EXPECT_EQ(CTY_search("TXKF", &d), 0);

    RES_put("stat_prior", "3");
    ASSERT_GT(store(1, MISSING), 0);
    EXPECT_EQ(count(), 4);  // DENVER 2, BOULDER 3, GRAND_JUNCTION 1, SALT_LAKE_CITY 0
    EXPECT_EQ(CTY_search("DTO", &d), 0);
    ASSERT_EQ(CTY_search("SLC", &d), 1);
    EXPECT_STREQ(d.name, "SALT_LAKE_CITY");

    RES_put("identifier", "ST=CO");
    ASSERT_GT(store(1), 0);
    EXPECT_EQ(count(), 4);
    RES_put("identifier", "ALL");
    ASSERT_GT(store(1), 0);
    EXPECT_EQ(count(), 8);
    RES_put("identifier", "DEN,72572");
    ASSERT_GT(store(1), 0);
    EXPECT_EQ(count(), 2);
}

TEST_F(StationTable, SearchByWmoCodedIdAndCallSign)
{
    ASSERT_GT(store(1), 0);
    char coded[16];
    wmo_to_id(coded, 72565);
    ASSERT_EQ(std::strlen(coded), 5u) << coded;
    struct Case {
        const char *id, *name;
    } cases[] = {
        {"72565", "DENVER"}, {"DEN", "DENVER"},      {coded, "DENVER"},     {"b42001", "GULF_BUOY"},
        {"42001", ""},       {"den", ""},            {"--74431", "MEDICINE_BOW_PRO"},
    };
    for (const Case &c : cases) {
        CTY_data d{};
        EXPECT_EQ(CTY_search(c.id, &d), *c.name ? 1 : 0) << c.id;
        if (*c.name) {
            EXPECT_STREQ(d.name, c.name) << c.id;
        }
    }
    CTY_data d;
    ASSERT_EQ(CTY_search("72565", &d), 1);
    EXPECT_EQ(d.ua, '*');
    EXPECT_FLOAT_EQ(d.el, 1611);
}

TEST_F(StationTable, LocationIdsByIdType)
{
    char coded[16];
    wmo_to_id(coded, 74431);
    struct Case {
        int type;
        const char *search, *id;
    } cases[] = {
        {0, "DEN", "DEN"},     {0, "74431", "74431"},   {0, "99999", "99999"},   {0, "b42001", "b42001"},
        {1, "72565", "72565"}, {1, "--99999", "--99999"}, {1, "b42001", "b42001"},
        {2, "DEN", "DEN"},     {2, "74431", coded},     {2, "b42001", "b42001"},
    };
    for (const Case &c : cases) {
        CTY_set_id_type(c.type);
        ASSERT_GT(store(2), 0);
        EXPECT_EQ(loc_id(c.search), c.id) << c.type << " " << c.search;
    }
    CTY_set_id_type(1);
    ASSERT_GT(store(2), 0);
    EXPECT_EQ(loc_id("DEN"), "");  // stored under its WMO text only
    CTY_locate loc{};
    ASSERT_EQ(CTY_search("72565", &loc), 1);
    EXPECT_EQ(loc.wmo, 72565);
    EXPECT_EQ(loc.pr, 2);
    EXPECT_FLOAT_EQ(loc.el, 1611);
    float x, y;
    MAP_tran(39.75f, -104.87f, &x, &y);
    EXPECT_FLOAT_EQ(loc.x, x);
    EXPECT_FLOAT_EQ(loc.y, y);
}

TEST_F(StationTable, NearestStation)
{
    CTY_locate loc{};
    ASSERT_GT(store(2), 0);
    EXPECT_EQ(CTY_search_loc(39.75f, -104.87f, &loc), 0);  // no position keys

    ASSERT_GT(store(3), 0);
    struct Case {
        float lat, lon;
        const char *id;
    } cases[] = {
        {39.80f, -104.87f, "DEN"}, {39.75f, -104.92f, "DEN"}, {40.05f, -105.30f, "BOU"},
        {26.02f, -89.98f, "b42001"}, {0.02f, -90.0f, ""},  // 26 degrees south: beyond the search
        {26.0f, -94.8f, "b42001"},   {26.0f, -95.2f, ""},  // 4.8 and 5.2 degrees west of the buoy
        {45.0f, -120.0f, ""},       // 6 degrees and more from every station
    };
    for (const Case &c : cases) {
        loc = CTY_locate{};
        EXPECT_EQ(CTY_search_loc(c.lat, c.lon, &loc), *c.id ? 1 : 0) << c.lat << " " << c.lon;
        EXPECT_STREQ(loc.id, c.id) << c.lat << " " << c.lon;
    }
    // Cells on either side of zero are the same cell.
    CTY_reset_state();
    const std::string path = fs::temp_directory_path() / "cty_tool_equator.cty";
    FILE *f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("EQUATOR -- XX EQT 1 0.02 -0.02 5 11111 0\n", f);
    std::fclose(f);
    dom.clat = 0;
    dom.clon = 0;
    ASSERT_GT(CTY_store(path.c_str(), 3, &dom, 9), 0);
    EXPECT_EQ(CTY_search_loc(-0.02f, 0.03f, &loc), 1);
    EXPECT_STREQ(loc.id, "EQT");
    fs::remove(path);
}

TEST_F(StationTable, UserDataBlocks)
{
    CTY_data_size(16);
    CTY_enter_func(fill_block);
    ASSERT_GT(store(1), 0);
    ASSERT_NE(CTY_get_data("DEN"), nullptr);
    EXPECT_STREQ(CTY_get_data("DEN"), "DEN");
    EXPECT_EQ(CTY_get_data("72565"), CTY_get_data("DEN"));
    EXPECT_EQ(CTY_get_data("SLCX"), nullptr);

    int n = 0;
    for (char *b = CTY_next_data(0); b; b = CTY_next_data(1)) ++n;
    EXPECT_EQ(n, count());

    CTY_make_entry_simple("XYZ", "12345");
    EXPECT_STREQ(CTY_get_data("XYZ"), "XYZ");
    CTY_data d;
    ASSERT_EQ(CTY_search("12345", &d), 1);
    EXPECT_STREQ(d.id, "XYZ");
    EXPECT_EQ(d.wmo, 12345);

    CTY_clear_data(1);
    ASSERT_NE(CTY_get_data("DEN"), nullptr);
    EXPECT_STREQ(CTY_get_data("DEN"), "");
    CTY_clear_data(0);
    EXPECT_EQ(CTY_get_data("DEN"), nullptr);
    EXPECT_EQ(CTY_next_data(0), nullptr);

    // Blocks of a reload replace those of the last load (the sanitizer
    // reports any block left behind).
    ASSERT_GT(store(1), 0);
    ASSERT_GT(store(3), 0);
    EXPECT_STREQ(CTY_get_data("DEN"), "DEN");
    CTY_clear();
    EXPECT_EQ(CTY_get_data("DEN"), nullptr);
    EXPECT_EQ(CTY_search("DEN", &d), 0);

    // Simple entries are for full records only.
    ASSERT_GT(store(2), 0);
    const int before = count();
    CTY_make_entry_simple("XYZ", "12345");
    EXPECT_EQ(count(), before);
}

TEST_F(StationTable, FailedLoadKeepsTable)
{
    RES_put("file_path", fs::temp_directory_path().c_str());
    ASSERT_GT(store(2), 0);
    captured.clear();
    // A full-record load that cannot open its file leaves the location
    // table and its record type in place.
    EXPECT_EQ(CTY_store("cty_tool_missing.cty", 1, &dom, 9), 0);
    EXPECT_EQ(captured, "CTY_open_file: Database file not found: " +
                            (fs::temp_directory_path() / "cty_tool_missing.cty").string() + "\n");
    CTY_locate loc{};
    ASSERT_EQ(CTY_search("DEN", &loc), 1);
    EXPECT_STREQ(loc.id, "DEN");

    captured.clear();
    RES_put("city_file", "none");
    EXPECT_EQ(store(1), 0);
    EXPECT_EQ(captured, "");
    EXPECT_EQ(CTY_search("DEN", &loc), 1);
}

TEST_F(StationTable, ReloadsKeepDescriptors)
{
    auto open_fds = [] {
        int n = 0;
        for ([[maybe_unused]] const auto &e : fs::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    ASSERT_GT(store(3), 0);
    const int before = open_fds();
    for (int i = 0; i < 30; ++i) ASSERT_GT(store(3), 0);
    EXPECT_EQ(open_fds(), before);
    EXPECT_EQ(count(), 8);
}

}  // namespace
