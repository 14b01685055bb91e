// The grid table: lazy initialisation, the index gate, the refinement
// factor, ownership of values across copies, moves and clearing, and the
// record operations.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "grd_fixture.h"
#include "core/date.h"
#include "core/region.h"
#include "core/var_tool.h"

using namespace gridcalc_test;

namespace {

class GridTable : public GridCalcTest {};

}  // namespace

TEST_F(GridTable, FirstLookupInitialisesOnce)
{
    GRD_report *g = GRD_get_grid(5);
    ASSERT_NE(g, nullptr);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(GRD_get_grids()[i].type, 0) << i;
        EXPECT_EQ(GRD_get_grids()[i].var, -9999) << i;
    }
    g->var = 11;
    GRD_get_grids()[0].type = -9999;  // a grid whose type is unknown
    EXPECT_EQ(GRD_get_grid(5)->var, 11);
    EXPECT_EQ(GRD_get_grid(0)->type, -9999);
    EXPECT_EQ(GRD_get_grid(0), GRD_get_grids());
}

TEST_F(GridTable, IndexOutsideTheTableIsRefused)
{
    EXPECT_EQ(GRD_get_grid(60), nullptr);
    EXPECT_EQ(GRD_get_grid(-1), nullptr);
    EXPECT_STREQ(GRD_get_grid_info(99), "");
    Domain d{};
    DOM_init(&d);
    EXPECT_EQ(GRD_set_grid_domain(60, &d), -1);
    EXPECT_EQ(all_messages(), "GRD_get_grid: Invalid grid index: 60\n"
                              "GRD_get_grid: Invalid grid index: -1\n"
                              "GRD_get_grid_info: Invalid grid index: 99\n"
                              "GRD_set_grid_domain: Invalid grid index: 60\n");
}

TEST_F(GridTable, DomainRefinedByTheGridFactor)
{
    EXPECT_EQ(GRD_get_grid_factor(), 1);
    GRD_set_grid_factor(2);
    GRD_set_grid_factor(0);
    GRD_set_grid_factor(-2);
    EXPECT_EQ(GRD_get_grid_factor(), 2);

    Domain d{};
    DOM_init(&d);
    d.proj = 1;
    d.clat = 40;
    d.clon = -100;
    d.nx = 11;
    d.ny = 6;
    d.dx = 1.0f;
    d.dy = 0.5f;
    GRD_report *g = GRD_get_grid(3);
    g->source = 7;
    g->version = 1;
    GRD_set_grid_domain(3, &d);
    Domain out{};
    GRD_get_grid_domain(3, &out);
    EXPECT_EQ(out.nx, 21);
    EXPECT_EQ(out.ny, 11);
    EXPECT_FLOAT_EQ(out.dx, 0.5f);
    EXPECT_FLOAT_EQ(out.dy, 0.25f);
    EXPECT_EQ(out.clat, 40.0f);
    EXPECT_EQ(out.proj, 1);
    EXPECT_EQ(g->source, 0);
    EXPECT_EQ(g->version, 0);

    GRD_set_grid_factor(1);
    GRD_set_grid_domain(3, &d);
    EXPECT_EQ(GRD_get_grid(3)->domain.nx, 11);
}

TEST_F(GridTable, OwnershipOfValues)
{
    // A move hands the values over and leaves the source empty.
    Grid b;
    make_grid(b, 2, 2, [](int i) { return static_cast<float>(i); });
    float *held = b.r.grid;
    GRD_report a{};
    GRD_move(&a, &b.r);
    EXPECT_EQ(a.grid, held);
    EXPECT_EQ(a.var, 11);
    EXPECT_EQ(b.r.source, 0);
    EXPECT_EQ(b.r.grid, nullptr);
    EXPECT_EQ(b.r.var, -9999);
    // Moved onto itself a record keeps its values.
    GRD_move(&a, &a);
    EXPECT_EQ(a.grid, held);

    // The table takes over the values; a copy shares them; clearing the
    // table releases each array once (AddressSanitizer checks both).
    GRD_set_grid(4, &a);
    GRD_copy(GRD_get_grid(9), GRD_get_grid(4));
    EXPECT_EQ(GRD_get_grid(9)->grid, held);
    GRD_get_grid(10)->domain = a.domain;
    EXPECT_EQ(GRD_alloc_grid(10), 0);
    GRD_get_grid(10)->source = 7;
    EXPECT_EQ(GRD_clear_grids(), 0);
    for (int i : {4, 9, 10}) {
        EXPECT_EQ(GRD_get_grid(i)->grid, nullptr) << i;
        EXPECT_EQ(GRD_get_grid(i)->source, 0) << i;
        EXPECT_EQ(GRD_get_grid(i)->var, -9999) << i;
    }

    // A copy of the header only never takes the values.
    Grid c;
    make_grid(c, 3, 2, [](int) { return 1.0f; });
    GRD_report d{};
    d.var = 33;
    d.time = 6;
    std::strcpy(d.info, "kept");
    d.grid = c.r.grid;
    GRD_copy_info(&d, &c.r);
    EXPECT_EQ(d.grid, nullptr);
    EXPECT_EQ(d.var, 33);
    EXPECT_EQ(d.time, 6);
    EXPECT_STREQ(d.info, "kept");
    EXPECT_STREQ(d.datim, c.r.datim);
    EXPECT_EQ(d.domain.nx, 3);
    EXPECT_EQ(d.type, 212);
    EXPECT_EQ(d.source, 7);

    // An entry whose domain is no grid gets no values.
    GRD_get_grid(11)->domain.nx = -9999;
    EXPECT_EQ(GRD_alloc_grid(11), -1);
    EXPECT_EQ(GRD_get_grid(11)->grid, nullptr);
}

TEST_F(GridTable, TextsAreCutToTheirFields)
{
    const std::string long_text(200, 'x');
    GRD_set_grid_info(2, long_text.c_str());
    EXPECT_EQ(std::string(GRD_get_grid_info(2)), std::string(69, 'x'));
    Date date{};
    DATE_init(&date);
    date.year = 2024;
    GRD_set_grid_date(2, &date, long_text.c_str());
    EXPECT_EQ(std::string(GRD_get_grid(2)->datim), std::string(49, 'x'));
    EXPECT_EQ(GRD_get_grid(2)->date.year, 2024);
    GRD_set_grid_date(2, nullptr, "12Z");
    EXPECT_STREQ(GRD_get_grid(2)->datim, "12Z");
    EXPECT_EQ(GRD_get_grid(2)->date.year, 2024);

    VAR_init();
    VAR_data *v = VAR_get_var(2);
    v->var[0] = 11;
    v->time = 12;
    v->ltype = 100;
    v->level = 500;
    std::strcpy(v->units, "C");
    GRD_set_var(2);
    const GRD_report *g = GRD_get_grid(2);
    EXPECT_EQ(g->var, 11);
    EXPECT_EQ(g->time, 12);
    EXPECT_EQ(g->ltype, 100);
    EXPECT_EQ(g->level, 500);
    EXPECT_STREQ(g->units, "C");
    VAR_init();

    Date d{};
    DATE_init(&d);
    d.year = 2023;
    GRD_set_date(&d);
    Date out{};
    GRD_get_date(&out);
    EXPECT_EQ(out.year, 2023);
}

TEST_F(GridTable, UnitConversionRewritesUnitsAndLabel)
{
    RES_put("file_path", ZEV_ETC_DIR);
    Grid g;
    make_grid(g, 3, 1, [](int i) { return i == 1 ? -9999.0f : 273.15f + static_cast<float>(i); });
    std::strcpy(g.r.units, "K");
    std::strcpy(g.r.info, "Temperature (K)");
    EXPECT_EQ(GRD_units(&g.r, "C"), 0);
    EXPECT_NEAR(g.at(0), 0.0f, 1e-4);
    EXPECT_EQ(g.at(1), -9999.0f);
    EXPECT_NEAR(g.at(2), 2.0f, 1e-4);
    EXPECT_STREQ(g.r.units, "C");
    EXPECT_STREQ(g.r.info, "Temperature (C)");

    // No output units: values and units stay, the label still gets them.
    std::strcpy(g.r.info, "Temperature");
    EXPECT_EQ(GRD_units(&g.r, ""), 0);
    EXPECT_NEAR(g.at(0), 0.0f, 1e-4);
    EXPECT_STREQ(g.r.info, "Temperature (C)");

    // A label as long as the field stays inside it (AddressSanitizer
    // checks the rewrite).
    const std::string name(69, 'T');
    std::strcpy(g.r.info, name.c_str());
    EXPECT_EQ(GRD_units(&g.r, "K"), 0);
    const std::string label = g.r.info;
    EXPECT_LE(label.size(), 69u);
    EXPECT_EQ(label.substr(label.size() - 4), " (K)") << label;

    // Only the unit text, the last group in parentheses, changes: the
    // value of a model level before the variable's name stays, and so does
    // any text after the units.
    const struct {
        const char *before, *after;
    } labels[] = {
        {"2 lev (0.5) Air Temperature (K)", "2 lev (0.5) Air Temperature (C)"},
        {"37 lev (0.5) Temperature (K)", "37 lev (0.5) Temperature (C)"},
        {"500 mb Temperature (K) 12Z", "500 mb Temperature (C) 12Z"},
        {"500 mb Temperature ()", "500 mb Temperature (C)"},
        {"500 mb Temperature (K", "500 mb Temperature (C)"},
        {"500 mb Temperature  ", "500 mb Temperature (C)"},
        {"", " (C)"},
    };
    for (const auto &l : labels) {
        std::strcpy(g.r.units, "C");   // the values stay as they are
        std::strcpy(g.r.info, l.before);
        EXPECT_EQ(GRD_units(&g.r, "C"), 0) << l.before;
        EXPECT_STREQ(g.r.info, l.after) << l.before;
    }
    std::strcpy(g.r.units, "K");

    // Without values nothing changes.
    GRD_report empty{};
    GRD_init(&empty);
    std::strcpy(empty.units, "K");
    std::strcpy(empty.info, "Temperature (K)");
    EXPECT_EQ(GRD_units(&empty, "C"), -1);
    EXPECT_STREQ(empty.units, "K");
    EXPECT_STREQ(empty.info, "Temperature (K)");

    // Units the table cannot convert into each other: refused, the grid
    // as it was.
    std::strcpy(g.r.info, "Temperature (K)");
    const float before = g.at(2);
    EXPECT_EQ(GRD_units(&g.r, "m/s"), -1);
    EXPECT_EQ(g.at(2), before);
    EXPECT_STREQ(g.r.units, "K");
    EXPECT_STREQ(g.r.info, "Temperature (K)");
}

// Pairs the unit table has no row for go to the udunits2 database: the
// fraction "1" a file gives to percent and back, and the package's own
// names as the package means them ("mb" a millibar, not the database's
// millibarn; "C" degrees Celsius, not the coulomb; "gm/kg" grams per
// kilogram).  Pairs the database cannot convert either are refused with
// the table's message, the grid as it was: the GRIB tables' "-" is no
// unit, and a fraction is no temperature.
TEST_F(GridTable, UnitsTheTableLacksConvertThroughTheDatabase)
{
    RES_put("file_path", ZEV_ETC_DIR);
    const struct {
        const char *from, *to;
        float value, expected;   // expected -9999: refused
    } cases[] = {
        {"1", "%", 0.41f, 41},        {"%", "1", 41, 0.41f},          {"percent", "1", 5, 0.05f},
        {"mb", "kPa", 850, 85},       {"C", "degF", 100, 212},        {"gm/kg", "kg/kg", 5, 0.005f},
        {"km h-1", "m/s", 36, 10},    {"-", "%", 0.5f, -9999},        {"1", "K", 0.5f, -9999},
        {"C", "%", 20, -9999},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        Grid g;
        make_grid(g, 2, 1, [&](int i) { return i == 0 ? c.value : -9999.0f; });
        std::strcpy(g.r.units, c.from);
        std::snprintf(g.r.info, sizeof g.r.info, "Field (%s)", c.from);
        messages().clear();
        if (c.expected == -9999) {
            EXPECT_EQ(GRD_units(&g.r, c.to), -1);
            EXPECT_NE(all_messages().find(std::string("Unable to convert units: ") + c.from + " to " + c.to),
                      std::string::npos)
                << all_messages();
            EXPECT_EQ(g.at(0), c.value);
            EXPECT_STREQ(g.r.units, c.from);
            continue;
        }
        EXPECT_EQ(GRD_units(&g.r, c.to), 0) << all_messages();
        EXPECT_NEAR(g.at(0), c.expected, 1e-5 * std::fabs(c.expected) + 1e-6);
        EXPECT_EQ(g.at(1), -9999.0f);
        EXPECT_STREQ(g.r.units, c.to);
        EXPECT_EQ(std::string(g.r.info), std::string("Field (") + c.to + ")");
        EXPECT_EQ(all_messages().find("Unable"), std::string::npos) << all_messages();
    }
}

TEST_F(GridTable, ScaleAndOffsetLeaveMissingValues)
{
    Grid g;
    make_grid(g, 2, 2, [](int i) { return i == 2 ? -9999.0f : static_cast<float>(i); });
    GRD_scale(&g.r, 2.0f);
    GRD_offset(&g.r, 1.0f);
    EXPECT_EQ(g.at(0), 1.0f);
    EXPECT_EQ(g.at(1), 3.0f);
    EXPECT_EQ(g.at(2), -9999.0f);
    EXPECT_EQ(g.at(3), 7.0f);
}
