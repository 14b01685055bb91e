// Shared pieces of the GRIB tests: a fixture that reads GRIB files through
// grid-file slots, with the decoder in its start state and the project's
// lookup files along "file_path", and the skip of a test whose shared data
// file is absent.
#pragma once

#include "core/resrc.h"
#include "core/var_intern.h"
#include "gridfile/grib.h"
#include "gridfile/grib_intern.h"
#include "grid_fixture.h"

// Skips the test when the shared data file `p` is absent.
#define NEED(p) \
    if (!gridfix::fs::exists(p)) GTEST_SKIP() << "shared data missing: " << (p)

namespace gridfix {

// While it lives, the files read are taken as written long ago (a file
// cut short by a transfer that ended, not one its writer is still
// writing): a product cut at the file's end is reported at its first read.
class SettledFiles {
public:
    SettledFiles() { GRIB_grd_settled(true); }
    ~SettledFiles() { GRIB_grd_settled(false); }
    SettledFiles(const SettledFiles &) = delete;
    SettledFiles &operator=(const SettledFiles &) = delete;
};

class GribTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        GRIB_reset();
        // The variable and model tables label the fields.
        var_state_reset();
        RES_put("file_path", ZEV_ETC_DIR);
    }
    void TearDown() override
    {
        GRIB_reset();
        var_state_reset();
        RES_put("file_path", "");
        GridTest::TearDown();
    }
};

}  // namespace gridfix
