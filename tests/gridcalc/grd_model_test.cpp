// Input grid file and model choice: the default model, "model.lup" entries
// and their piece layout (with entries too large for the piece table), the
// table of known models, the input format words and the default selection
// text.
#include <cstdio>
#include <string>

#include "grd_files_fixture.h"
#include "gridcalc/grd_intern.h"

using namespace gridcalc_test;

namespace {

// Each test sets up the inputs of GRD_in_file (a "model.lup" written with text(), resources put
// with RES_put, flags preset with FLAG_set), calls it, then checks what it left in the model text,
// the flags, the convention and the piece table of grd_state(). Flags and piece counts that must
// stay untouched are first given a value the call would not produce itself.
class ModelChoice : public GridFileTest {
protected:
    static std::string model_text() { return VAR_get_model_str(); }
};

}  // namespace

TEST_F(ModelChoice, DefaultModelWithoutLookupFile)
{
    EXPECT_EQ(GRD_in_file(), 0);
    EXPECT_EQ(model_text(), "ngm");
    EXPECT_EQ(FLAG_get(FLAG_GRID_MODEL), 2);
    EXPECT_EQ(convention(), "grib_ngm");
    EXPECT_EQ(grd_state().nspec, 0);
}

TEST_F(ModelChoice, FirstModelOfLookupFileIsTheDefault)
{
    text("model.lup", "# models\neta 1x1 grib_eta\ntile 2x2 a,b,c,d\n");
    // A nonzero count shows that choosing a 1x1 entry leaves nspec alone; starting from 0, an
    // untouched count and a cleared one would look the same.
    grd_state().nspec = 3;  // kept from an earlier choice
    GRD_in_file();
    EXPECT_EQ(model_text(), "eta");
    EXPECT_EQ(FLAG_get(FLAG_GRID_MODEL), 3);
    EXPECT_EQ(convention(), "grib_eta");
    EXPECT_EQ(grd_state().nspec, 3);
}

TEST_F(ModelChoice, TiledModelFromLookupFile)
{
    // The first "#" starts a comment, but the one in "a#212" gives that piece its type; taken as a
    // comment, it would end the tile list at "a".
    text("model.lup", "eta 1x1 grib_eta # comment words end the line\n"
                      "tile 2x2 a#212,b,c,d\n");
    // The entry is found whatever the case, while the model text keeps the spelling given here.
    RES_put("model", "TILE");
    FLAG_set(FLAG_GRID_MODEL, 7);
    GRD_in_file();
    const GRD_state &st = grd_state();
    ASSERT_EQ(st.nspec, 4);
    EXPECT_EQ(st.nx, 2);
    EXPECT_EQ(st.ny, 2);
    // Pieces fill a row along x before y moves on: with nx 2, piece 2 ("c") lands at x = 2 % 2 =
    // 0, y = 2 / 2 = 1. The type -9999 means none was given.
    struct Want {
        int x, y, type;
        const char *name;
    } want[] = {{0, 0, 212, "a"}, {1, 0, -9999, "b"}, {0, 1, -9999, "c"}, {1, 1, -9999, "d"}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(st.grid_spec[k].x, want[k].x) << k;
        EXPECT_EQ(st.grid_spec[k].y, want[k].y) << k;
        EXPECT_EQ(st.grid_spec[k].type, want[k].type) << k;
        EXPECT_STREQ(st.grid_spec[k].name, want[k].name) << k;
    }
    EXPECT_EQ(convention(), "a");
    EXPECT_EQ(model_text(), "TILE");
    EXPECT_EQ(FLAG_get(FLAG_GRID_MODEL), 7);  // the lookup file sets no model flag

    // The "grid_type" resource types the pieces without their own.
    GRD_table_reset();
    // The "model" resource is still "TILE", so the next call fills the table again from the same
    // entry.
    RES_put("grid_type", "211");
    GRD_in_file();
    EXPECT_EQ(grd_state().grid_spec[0].type, 212);
    EXPECT_EQ(grd_state().grid_spec[3].type, 211);
}

TEST_F(ModelChoice, OversizedEntriesAreBounded)
{
    text("model.lup", "big 4x4 p0,p1,p2,p3,p4,p5,p6,p7,p8,p9,p10,p11,p12\n"
                      "long 1x2 abcdefghijklmnopqrstuvwxyz,b\n");
    RES_put("model", "big");
    GRD_in_file();
    EXPECT_EQ(grd_state().nspec, 12);
    // The last piece kept is number 11; in rows of 4 it sits at x = 11 % 4 = 3, y = 11 / 4 = 2.
    EXPECT_STREQ(grd_state().grid_spec[11].name, "p11");
    EXPECT_EQ(grd_state().grid_spec[11].x, 3);
    EXPECT_EQ(grd_state().grid_spec[11].y, 2);
    EXPECT_NE(all_messages().find("GRD_in_file: Model big has 13 pieces, the first 12 are used\n"), std::string::npos)
        << all_messages();

    // Without this, the second search could match text left by the first call.
    messages().clear();
    RES_put("model", "long");
    GRD_in_file();
    EXPECT_EQ(grd_state().nspec, 2);
    // The 26 letters are cut to 19 characters, and the piece after it keeps its own name and
    // place.
    EXPECT_STREQ(grd_state().grid_spec[0].name, "abcdefghijklmnopqrs");
    EXPECT_STREQ(grd_state().grid_spec[1].name, "b");
    EXPECT_EQ(grd_state().grid_spec[1].y, 1);
    EXPECT_NE(all_messages().find("GRD_in_file: Piece name too long"), std::string::npos) << all_messages();
}

TEST_F(ModelChoice, KnownAndUnknownModels)
{
    struct Case {
        const char *model;
        int flag;
        const char *conv;
    } cases[] = {{"ETA", 3, "grib_eta"},   {"ruc", 4, "grib_ruc"}, {"avn", 15, "grib_avn"},
                 {"ecmwf", 20, "grib_ecmwf"}, {"sca", 33, "grib_sca"}, {"foo", 99, "grib_foo"}};
    for (const Case &c : cases) {
        // Preset anew for each case, so a flag set by the case before cannot pass; "foo", an
        // unknown model, must leave the 99 but still gets a convention built from its name.
        FLAG_set(FLAG_GRID_MODEL, 99);
        RES_put("model", c.model);
        GRD_in_file();
        EXPECT_EQ(FLAG_get(FLAG_GRID_MODEL), c.flag) << c.model;
        EXPECT_EQ(convention(), c.conv) << c.model;
        EXPECT_EQ(model_text(), c.model);
    }
}

TEST_F(ModelChoice, InputFormatWords)
{
    // Only whole words count: "gribx" sets no format and is taken as the convention instead.
    // "zevb" gives 23 beside "grib" in in_file, but alone in input it leaves the flag at -9999.
    struct Case {
        const char *in_file, *input;
        int flag;
        const char *conv;
    } cases[] = {
        {"zevb,grib", nullptr, 23, "grib_ngm"},
        {"cdf", nullptr, 12, "grib_ngm"},
        {"GRIB", "zev", 3, "grib_ngm"},
        {"gribx", nullptr, -9999, "gribx"},
        {nullptr, "CDF", 12, "grib_ngm"},
        {nullptr, "zevb", -9999, "grib_ngm"},
    };
    for (const Case &c : cases) {
        // Drops the in_file and input of the case before, and file_path with them, so that one is
        // put back.
        RES_reset();
        RES_put("file_path", dir.c_str());
        FLAG_set(FLAG_GRID_FORMAT, -9999);
        if (c.in_file) RES_put("in_file", c.in_file);
        if (c.input) RES_put("input", c.input);
        GRD_in_file();
        EXPECT_EQ(FLAG_get(FLAG_GRID_FORMAT), c.flag) << (c.in_file ? c.in_file : c.input);
        EXPECT_EQ(convention(), c.conv) << (c.in_file ? c.in_file : c.input);
    }
    // A convention word renames piece 0 of a tiled model.
    text("model.lup", "tile 2x1 a,b\n");
    RES_put("model", "tile");
    // Not a format word, so it is taken as a convention.
    RES_put("in_file", "mytiles");
    GRD_in_file();
    EXPECT_STREQ(grd_state().grid_spec[0].name, "mytiles");
    EXPECT_EQ(convention(), "mytiles");
}

TEST_F(ModelChoice, GridNumberBecomesSelectionText)
{
    RES_put("grid_num", "#3");
    GRD_in_file();
    EXPECT_STREQ(FILE_get_ext_info(), "#3");
}
