// Grid requests: request texts, the header match, the labels of derived
// grids and the printed descriptions.
#include <cstring>
#include <string>

#include "grd_fixture.h"
#include "core/region.h"
#include "core/var_tool.h"
#include "maps/plt_labl.h"

using namespace gridcalc_test;

namespace {

class GridRequest : public GridCalcTest {
protected:
    void SetUp() override
    {
        GridCalcTest::SetUp();
        VAR_data_init(&req);
    }
    VAR_data req{};
};

// A grid header for the match tests.
GRD_report header(int time, int var = 11, int ltype = 1, int level = 0, int type = 212)
{
    GRD_report g{};
    GRD_init(&g);
    g.time = time;
    g.var = var;
    g.ltype = ltype;
    g.level = level;
    g.type = type;
    return g;
}

}  // namespace

TEST_F(GridRequest, RequestTexts)
{
    struct Case {
        const char *text;
        int record, time, ltype, level, var0;
        const char *units;
        int type;  // grid type after parsing; 5 when untouched
    } cases[] = {
        {"#3:C", 3, -9999, -9999, -9999, -9999, "C", 5},
        {"#12", 12, -9999, -9999, -9999, -9999, "", 5},
        {"#x", -9999, -9999, -9999, -9999, -9999, "", 5},
        {":m/s", -9999, -9999, -9999, -9999, -9999, "m/s", 5},
        {"-12sfst", -1, 12, 1, 0, 11, "", 5},
        {"-12sfST", -1, 12, 1, 0, 11, "", 5},
        {"-12sfst:C", -1, 12, 1, 0, 11, "C", 5},
        {"-00sfhh", -1, 0, 1, 0, 7, "", 5},
        {"+12:sf:hh:m:212", -1, 12, 1, 0, 7, "m", 212},
        {"+12:sf:UW", -1, 12, 1, 0, 33, "", 5},
        {"+24:sf:pr:mb", -1, 24, 1, 0, 1, "mb", 5},
        {"x12sfst", -9999, -9999, -9999, -9999, -9999, "", 5},
        {"", -9999, -9999, -9999, -9999, -9999, "", 5},
        {"-", -9999, -9999, -9999, -9999, -9999, "", 5},
    };
    for (const Case &c : cases) {
        VAR_data_init(&req);
        std::strcpy(req.units, "old");
        int type = 5;
        EXPECT_EQ(GRD_parse_params(c.text, &req, &type), c.record) << c.text;
        EXPECT_EQ(req.time, c.time) << c.text;
        EXPECT_EQ(req.ltype, c.ltype) << c.text;
        EXPECT_EQ(req.level, c.level) << c.text;
        EXPECT_EQ(req.var[0], c.var0) << c.text;
        EXPECT_STREQ(req.units, c.units) << c.text;
        EXPECT_EQ(type, c.type) << c.text;
    }
    EXPECT_EQ(GRD_parse_params(nullptr, &req, nullptr), -9999);

    // "pr" is a code in lower case only: "PR" goes to the variable list.
    VAR_data_init(&req);
    EXPECT_EQ(GRD_parse_params("-12sfPR", &req, nullptr), -1);
    EXPECT_NE(req.var[0], 1);
    EXPECT_STREQ(req.name, "PR");
}

TEST_F(GridRequest, GridTypeResourceAndFifthField)
{
    int type = 5;
    RES_put("grid_type", "104");
    GRD_parse_params("-12sfst", &req, &type);
    EXPECT_EQ(type, 104);
    GRD_parse_params("+12:sf:hh:m:212", &req, &type);
    EXPECT_EQ(type, 212);
    RES_put("grid_type", "");
    GRD_parse_params("#1", &req, &type);
    EXPECT_EQ(type, 0);
}

// Request texts come from typed file names.  The time, level and variable
// are read whole, never cut to another word: a time of 50 digits is no
// time and finds nothing (not the 9 digits before the cut), "120hr-6avg"
// the 6-hour average, "1000hectopascals-500hectopascals" its layer.  The
// units are cut to their room (AddressSanitizer checks that nothing is
// written past it); a grid type of 20 digits is none.
TEST_F(GridRequest, LongFieldsAreReadWhole)
{
    const std::string text = "+" + std::string(50, '1') + ":" + std::string(60, 's') + ":" + std::string(60, 'v') +
                             ":" + std::string(20, 'u') + ":" + std::string(20, '9');
    ASSERT_GE(text.size(), 200u);
    int type = 5;
    EXPECT_EQ(GRD_parse_params(text.c_str(), &req, &type), -1);
    EXPECT_NE(req.time, 111111111);
    EXPECT_NE(all_messages().find("GRD_parse_params: Time " + std::string(50, '1') + " is no time"), std::string::npos)
        << all_messages();
    EXPECT_EQ(req.level, VAR_NO_LEVEL);
    EXPECT_EQ(std::string(req.units), std::string(14, 'u'));
    EXPECT_EQ(type, 0);

    GRD_parse_params("+120hr-6avg:1000hectopascals-500hectopascals:t", &req, &type);
    EXPECT_EQ(req.time, 3114120);
    EXPECT_EQ(req.ltype, 101);
    EXPECT_EQ(req.level, 50100);

    const std::string units = "#1:" + std::string(100, 'k');
    EXPECT_EQ(GRD_parse_params(units.c_str(), &req, &type), 1);
    EXPECT_EQ(std::string(req.units), std::string(14, 'k'));
    const std::string dash = "-12sfst:" + std::string(100, 'k');
    GRD_parse_params(dash.c_str(), &req, &type);
    EXPECT_EQ(std::string(req.units), std::string(14, 'k'));
}

TEST_F(GridRequest, ParseTrace)
{
    MESS_set(1, 0x40000000);
    GRD_parse_params("-12sfst", &req, nullptr);
    EXPECT_NE(all_messages().find("GRD_parse: 12 1 0 11\n"), std::string::npos) << all_messages();
}

TEST_F(GridRequest, HeaderMatch)
{
    struct Case {
        int req_time, grid_time, match;
    } times[] = {
        {12, 12, 1},           {12, 3000012, 1}, {12, 4006012, 1},     {12, -9999, 0},
        {12, 13, 0},           {3000012, 12, 0}, {3000012, 3000012, 1}, {3000012, 4006012, 0},
        {-9999, 4006012, 1},   {-9999, -9999, 1},
    };
    for (const Case &c : times) {
        GRD_set_params(&req, c.req_time, 1, 0, 11);
        const GRD_report g = header(c.grid_time);
        EXPECT_EQ(GRD_test(&g, &req, -9999), c.match) << c.req_time << " " << c.grid_time;
    }

    GRD_set_params(&req, 12, 1, 0, 11);
    const GRD_report g = header(12);
    EXPECT_EQ(GRD_test(&g, &req, 212), 1);
    EXPECT_EQ(GRD_test(&g, &req, 104), 0);
    const GRD_report other_level = header(12, 11, 100, 500);
    EXPECT_EQ(GRD_test(&other_level, &req, -9999), 0);
    // var[1..4] of a built request are 0, so a grid of variable 0 matches.
    const GRD_report var0 = header(12, 0);
    EXPECT_EQ(GRD_test(&var0, &req, -9999), 1);

    // A parsed request: any of its variables; none at all matches nothing.
    GRD_parse_params("+12:sf:st", &req, nullptr);
    EXPECT_EQ(GRD_test(&var0, &req, -9999), 0);
    req.var[3] = 0;
    EXPECT_EQ(GRD_test(&var0, &req, -9999), 1);
    for (int &v : req.var) v = -9999;
    const GRD_report missing_var = header(12, -9999);
    EXPECT_EQ(GRD_test(&missing_var, &req, -9999), 0);
}

TEST_F(GridRequest, SearchTrace)
{
    MESS_set(1, 0x80000000);
    GRD_set_params(&req, 12, 1, 0, 11);
    const GRD_report g = header(3000012);
    messages().clear();
    GRD_test(&g, &req, -9999);
    EXPECT_EQ(all_messages(), "Searching: T-12:3000012 LT-1:1 L-0:0 V-11,0,0,0,0:11 G--9999:212 = 1\n");
}

TEST_F(GridRequest, DerivedGridLabel)
{
    PLT_set_label_type(-2);
    Grid in;
    make_grid(in, 2, 2, [](int) { return 0.0f; });
    in.r.var = 0;
    GRD_report out{};
    GRD_init(&out);
    std::strcpy(out.units, "m");
    // Without a variable the base is the name part of the text.
    GRD_make_devtype(&out, &in.r, "  thick (dam)");
    EXPECT_STREQ(out.info, "thick   thick (dam) (m)");
    // A long text is cut to the description's room.
    const std::string long_text(200, 'z');
    GRD_make_devtype(&out, &in.r, long_text.c_str());
    EXPECT_EQ(std::strlen(out.info), 69u);
    PLT_set_label_type(0);
}

TEST_F(GridRequest, PrintedDescriptions)
{
    Grid g;
    make_grid(g, 11, 6, [](int) { return 0.0f; }, 1);
    g.r.domain.dx = 1.5f;
    g.r.domain.dy = 1.5f;
    std::strcpy(g.r.units, "K");
    GRD_print_info(15, &g.r, 1);
    GRD_print_info(15, &g.r, 2);
    GRD_print_info(15, &g.r, 0);
    GRD_print_info(15, &g.r, -1);
    GRD_print_info(15, &g.r, 7);
    EXPECT_EQ(all_messages(), "Model: 89 Ltype: 100 Level: 500 Var: 11 [K] Hour: 12 Grid: 212\n"
                              "Proj: 1 Lat: 40.00 Lon: -100.00 NX: 11 NY: 6 DX: 1.50 DY: 1.50\n"
                              "12Z 15 MAR 24-500 mb temperature\n"
                              "12Z 15 MAR 24 - 500 mb temperature\n");

    // Nothing for a missing projection or a level that is not enabled.
    messages().clear();
    g.r.domain.proj = -9999;
    GRD_print_info(15, &g.r, 2);
    MESS_set(0, 0xF);
    GRD_print_info(0x1000, &g.r, 1);
    EXPECT_EQ(GRD_print(0x1000, &g.r), -1);
    EXPECT_EQ(all_messages(), "");
    EXPECT_EQ(GRD_print(15, &g.r), 0);
    EXPECT_EQ(all_messages().rfind("Model: 89", 0), 0u) << all_messages();
    EXPECT_NE(all_messages().find("Domain: "), std::string::npos);

    // A missing date label is made from the time and the model.
    messages().clear();
    g.r.datim[0] = '\0';
    g.r.date.year = 2024;
    g.r.date.month = 3;
    g.r.date.day = 15;
    g.r.date.hour = 12;
    g.r.date.min = 0;
    GRD_print_info(15, &g.r, -1);
    EXPECT_NE(g.r.datim[0], '\0');
    EXPECT_EQ(all_messages(), std::string(g.r.datim) + " - 500 mb temperature\n");
}
