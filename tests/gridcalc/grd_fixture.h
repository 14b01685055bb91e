// Shared pieces of the grid-calculator tests: the grid-file test helpers
// (grids made and released, captured messages, piped standard input) and a
// fixture that starts from a fresh grid table, projection and resources.
#pragma once

#include <gtest/gtest.h>

#include "../gridfile/grid_fixture.h"
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "zevgrd.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/unittool.h"
#include "core/var_intern.h"
#include "maps/maptran.h"

namespace gridcalc_test {

using gridfix::all_messages;
using gridfix::Grid;
using gridfix::make_grid;
using gridfix::messages;
using gridfix::PipedStdin;
using gridfix::slurp;

class GridCalcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GRD_table_reset();
        MAP_reset_state();
        RES_reset();
        MESS_reset();
        messages().clear();
        MESS_set_writer(gridfix::capture);
    }
    void TearDown() override
    {
        GRD_table_reset();
        MAP_reset_state();
        RES_reset();
        MESS_set_writer(nullptr);
        MESS_reset();
    }
};

// Variable numbers of the grid-function tests' own variable list.
constexpr int VAR_T = 11, VAR_DEWP = 17, VAR_RH = 52, VAR_PRES = 1, VAR_SPD = 32, VAR_U = 33, VAR_V = 34,
              VAR_THTE = 14, VAR_HGT = 7;

// The grid-function tests: a variable list of their own and the project's
// unit, model and centre tables, found along "file_path"; a fresh variable table and flags.
class GridFuncTest : public GridCalcTest {
protected:
    gridfix::fs::path dir;
    void SetUp() override
    {
        GridCalcTest::SetUp();
        char tmpl[] = "/tmp/zev_gfunc_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::ofstream(dir / "variable.lup") << "1 pres Pressure\n7 hgt Geopotential height\n11 t Temperature\n"
                                               "14 thte Equivalent potential temperature\n17 dewp Dew point\n"
                                               "32 spd Wind speed\n33 u u-component of wind\n"
                                               "34 v v-component of wind\n52 rh Relative humidity\n";
        for (const char *name : {"units.lup", "mod_name.lup", "source.lup"})
            gridfix::fs::copy_file(gridfix::fs::path(ZEV_ETC_DIR) / name, dir / name);
        RES_put("file_path", dir.c_str());
        var_state_reset();
        UNIT_reset();
        FLAG_reset(MISSING);
    }
    void TearDown() override
    {
        var_state_reset();
        UNIT_reset();
        FLAG_reset(MISSING);
        GridCalcTest::TearDown();
        std::error_code ec;
        gridfix::fs::remove_all(dir, ec);
    }
};

// Fills a grid record with nx by ny values (3 by 3 unless said), units,
// variable number and a surface level; the record owns the values.
inline void fill(GRD_report &g, const std::vector<float> &values, const char *units = "", int var = VAR_T,
                 int nx = 3)
{
    GRD_free(&g);
    g.domain.proj = 2;
    g.domain.clat = 40.0f;
    g.domain.clon = -100.0f;
    g.domain.dx = g.domain.dy = 1.0f;
    g.domain.nx = nx;
    g.domain.ny = static_cast<int>(values.size()) / nx;
    ASSERT_EQ(GRD_alloc(&g), 1);
    int i = 0;
    for (float v : values) g.grid[i++] = v;
    g.source = 7;
    g.model = 89;
    g.type = 212;
    g.ltype = 1;
    g.level = 0;
    g.time = 0;
    g.var = var;
    std::snprintf(g.units, sizeof g.units, "%s", units);
    g.info[0] = '\0';
}

// An argument list: position 0 the output, then grids and constants in the
// order added; the rest ends the list.
struct ArgList {
    GRD_report *grids[20] = {};
    float values[20];
    int next = 0;
    ArgList() { std::fill(std::begin(values), std::end(values), MISSING_F); }
    ArgList &grid(GRD_report *g)
    {
        grids[next++] = g;
        return *this;
    }
    ArgList &value(float v)
    {
        values[next++] = v;
        return *this;
    }
};

}  // namespace gridcalc_test
