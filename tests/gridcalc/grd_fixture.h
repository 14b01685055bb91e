// Shared pieces of the grid-calculator tests: the grid-file test helpers
// (grids made and released, captured messages, piped standard input) and a
// fixture that starts from a fresh grid table, projection and resources.
#pragma once

#include <gtest/gtest.h>

#include "../gridfile/grid_fixture.h"
#include "zevgrd.h"
#include "core/mess.h"
#include "core/resrc.h"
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

}  // namespace gridcalc_test
