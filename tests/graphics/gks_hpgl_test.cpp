// HP-GL device: opening and its options, the PCL wrapper, and the
// remembered screening, shading, pen width and line type.
#include "file_dev_support.h"

#include <functional>

namespace {

using fdev::count_of;
using fdev::ends_with;
using fdev::read_file;

// Compared byte for byte at the very start and end of a closed plot. The character after each \33
// is no octal digit, so the escape stays one byte.
const std::string PCL_PREFIX = "\33E\33%1B\33&l1O\n";
const std::string PCL_SUFFIX = "\33%0A\33E";

class HpglDevice : public fdev::FileDevice {
protected:
    // Returns only the bytes that fn adds. The file is read back by name, not through the stream,
    // so fn's output must be flushed first; `file` has to name the file now open in
    // gks_ws().hpgl.out. A setting already in force shows up as an empty string.
    std::string written(const std::string &file, const std::function<void()> &fn)
    {
        FILE *f = gks_ws().hpgl.out.out_file;
        std::fflush(f);
        const long start = std::ftell(f);
        fn();
        std::fflush(f);
        return read_file(file).substr(static_cast<size_t>(start));
    }
};

TEST_F(HpglDevice, DefaultPlotIsWrappedInPcl)
{
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_HPGL), 0);
    const GKS_ws &ws = gks_ws();
    EXPECT_EQ(ws.win_width, 10150);
    EXPECT_EQ(ws.win_height, 7612);
    EXPECT_EQ(ws.win_x, 10);
    EXPECT_EQ(ws.win_y, 10);
    EXPECT_EQ(ws.depth, 10);
    // A line as the polyline primitive writes it.
    ghpgl_set_width(1, 1.0f);
    ghpgl_set_color(1);
    ghpgl_set_type(1);
    ghpgl_move(0.0f, 0.0f);
    // The end point lands at 10 + 0.5 * 7611 = 3815.5 and 10 + 0.25 * 7611 = 1912.75, rounded to
    // 3816 and 1913 in the PD expected below.
    ghpgl_line(0.5f, 0.25f);
    ghpgl_printf("\n");
    ASSERT_EQ(gclose_ws(1), 0);
    EXPECT_NE(fdev::captured().find("Created HPGL file\n"), std::string::npos);
    // Closing the workstation has already closed the file, so this second close reports -1.
    EXPECT_EQ(ghpgl_close_file(), -1);

    const std::string hp = read_file("zev.hpgl");
    EXPECT_EQ(hp.rfind(PCL_PREFIX + "IN;SP1;PA;\nPW0.2;SV;LT;\n", 0), 0u) << hp.substr(0, 40);
    // The plot area is the square of 7611 units at (10, 10).
    EXPECT_NE(hp.find("PU10,10;PD3816,1913;\n"), std::string::npos) << hp;
    EXPECT_TRUE(ends_with(hp, "SP;PG;\n" + PCL_SUFFIX));
}

TEST_F(HpglDevice, OptionsFromEnvironmentAndConnection)
{
    // The connection string outranks zevhp_param: "a.hpgl,pcl" keeps the wrapper although the
    // variable says nopcl. A roll width counts only from the variable. Geometry is scaled by
    // 10.15: 100x50 gives 1015 by 507, and +10+20 moves the origin from 10 to 111 and 213. P2x1
    // halves the width, and its panel 1 begins at 5075 without the 10-unit margin.
    struct Case {
        const char *conn;
        const char *param;  // zevhp_param
        const char *geometry;
        bool pcl;
        int rotations;      // "RO90;" lines
        int width, height, x, y;
    } cases[] = {
        {"a.hpgl,nopcl", nullptr, nullptr, false, 0, 10150, 7612, 10, 10},
        {"a.hpgl", "nopcl", nullptr, false, 0, 10150, 7612, 10, 10},
        {"a.hpgl,pcl", "nopcl", nullptr, true, 0, 10150, 7612, 10, 10},
        {"a.hpgl,lj", nullptr, nullptr, true, 1, 10150, 7612, 10, 10},
        {"a.hpgl,lj,port", nullptr, nullptr, true, 2, 10150, 7612, 10, 10},
        {"a.hpgl,rot=90", nullptr, nullptr, true, 1, 10150, 7612, 10, 10},
        {"a.hpgl", "roll=36", nullptr, true, 0, 36032, 23345, 10, 10},
        {"a.hpgl,roll=36", nullptr, nullptr, true, 0, 10150, 7612, 10, 10},
        {"a.hpgl,A4", nullptr, nullptr, true, 0, 11357, 7876, 10, 10},
        {"a.hpgl,sz=20x10", nullptr, nullptr, true, 0, 19792, 9642, 10, 10},
        {"a.hpgl", nullptr, "100x50+10+20", true, 0, 1015, 507, 111, 213},
        {"a.hpgl", nullptr, "+10+20", true, 0, 10150, 7612, 111, 213},
        {"a.hpgl", nullptr, "P2x1+1+0", true, 0, 5075, 7612, 5075, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.conn) + " / " + (c.param ? c.param : "") + " / " +
                     (c.geometry ? c.geometry : ""));
        gks_ws_reset();
        // The environment outlives a pass, so an unused variable has to be removed or it would
        // hand its options to the next case.
        if (c.param) setenv("zevhp_param", c.param, 1);
        else unsetenv("zevhp_param");
        if (c.geometry) setenv("zevhp_geometry", c.geometry, 1);
        else unsetenv("zevhp_geometry");
        ASSERT_EQ(gopen_ws(1, c.conn, GWS_HPGL), 0);
        const GKS_ws &ws = gks_ws();
        EXPECT_EQ(ws.win_width, c.width);
        EXPECT_EQ(ws.win_height, c.height);
        EXPECT_EQ(ws.win_x, c.x);
        EXPECT_EQ(ws.win_y, c.y);
        gclose_ws(1);
        // Each case writes the same name, so opening without "+" must start the file afresh;
        // otherwise RO90 lines of earlier cases would be counted again.
        const std::string hp = read_file("a.hpgl");
        EXPECT_EQ(hp.rfind(PCL_PREFIX, 0) == 0, c.pcl);
        EXPECT_EQ(ends_with(hp, PCL_SUFFIX), c.pcl);
        EXPECT_EQ(count_of(hp, "RO90;\n"), static_cast<size_t>(c.rotations));
    }

    // Output names, appending and failure.
    gks_ws_reset();
    gopen_gks(nullptr, 0);
    unsetenv("zevhp_geometry");
    unsetenv("zevhp_param");
    setenv("zevhp_out", "env.hpgl", 1);
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_HPGL), 0);
    gclose_ws(1);
    ASSERT_EQ(gopen_ws(1, "+env.hpgl,lwidth=0.35", GWS_HPGL), 0);
    gclose_ws(1);
    const std::string both = read_file("env.hpgl");
    // What follows the first suffix was written by the appending plot, and the exact match shows
    // that it gets no PCL wrapper of its own. The far window corner is 10 + 7611 = 7621.
    const std::string added = both.substr(both.find(PCL_SUFFIX) + PCL_SUFFIX.size());
    EXPECT_EQ(added, "PW0.3;SV;LT;\nIW 10,10,7621,7621;\n");
    fdev::captured().clear();
    // /dev/null is not a directory, so this open fails whatever rights the test runs with.
    EXPECT_EQ(gopen_ws(1, "/dev/null/x.hpgl", GWS_HPGL), -1);
    EXPECT_NE(fdev::captured().find("gopen_ws: unable to open HPGL file\n"), std::string::npos);
}

TEST_F(HpglDevice, RemembersScreeningShadingWidthAndType)
{
    ASSERT_NE(ghpgl_open_file("s.hpgl"), nullptr);
    ghpgl_init();
    ghpgl_init_file();
    EXPECT_EQ(written("s.hpgl", [] { ghpgl_set_color(1); ghpgl_set_color(500); }), "");
    // Two calls but one command: 504 and 503 ask for the same screening, and a repeated one is not
    // written.
    EXPECT_EQ(written("s.hpgl", [] { ghpgl_set_color(504); ghpgl_set_color(503); }), "SV1,0;\n");
    EXPECT_EQ(written("s.hpgl", [] { ghpgl_set_color(506); ghpgl_set_color(600); }), "SV1,30;\nSV;\n");

    // Fill shading from the PostScript grey table.
    gps_set_color_rep(7, 0.25f, 0.25f, 0.25f);
    // Shading is the complement of the grey level in percent: 100 * (1 - 0.25) = 75. The second
    // call changes nothing and writes nothing.
    EXPECT_EQ(written("s.hpgl", [] { ghpgl_set_fill_color(7); ghpgl_set_fill_color(7); }), "FT10,75;\n");
    EXPECT_EQ(written("s.hpgl", [] { ghpgl_set_fill_color(-1); ghpgl_set_fill_color(-1); }), "FT10,0;\n");
    // The print colours: black, white and grey.
    EXPECT_EQ(written("s.hpgl", [] { ghpgl_set_fill_color(501); ghpgl_set_fill_color(505); ghpgl_set_fill_color(507); }),
              "FT10,100;\nFT10,0;\nFT10,30;\n");
    gks_ws().fill.print_solid = 1;
    // Solid fill is the exception to the remembering: FT1 is written on each call.
    EXPECT_EQ(written("s.hpgl", [] { ghpgl_set_fill_color(7); ghpgl_set_fill_color(7); }), "FT1;\nFT1;\n");
    gks_ws().fill.print_solid = 0;

    // Pen widths: width 0 counts as 1.
    EXPECT_EQ(written("s.hpgl", [] { ghpgl_set_width(3, 0.0f); }), "");
    EXPECT_EQ(written("s.hpgl", [] { ghpgl_set_width(3, 2.0f); ghpgl_set_width(3, 0.0f); }), "PW0.4;\nPW0.2;\n");
    EXPECT_EQ(written("s.hpgl", [] { ghpgl_set_width(501, 1.0f); ghpgl_set_width(502, 1.0f); }), "PW0.4;\nPW0.8;\n");
    gks_ws().line.print_bold = 3;
    ghpgl_set_base_width(0.5f);
    // Base width, bold factor and requested width multiply: 0.5 * 3 * 1 = 1.5.
    EXPECT_EQ(written("s.hpgl", [] { ghpgl_set_width(1, 1.0f); }), "PW1.5;\n");

    // Type 9 is treated like type 1, which is already in force, so no call writes.
    EXPECT_EQ(written("s.hpgl", [] { ghpgl_set_type(1); ghpgl_set_type(9); ghpgl_set_type(9); }), "");
    EXPECT_EQ(written("s.hpgl", [] { for (int t : {2, 3, 4, 5, 1}) ghpgl_set_type(t); }),
              "LT2,5,1;\nLT5,8,1;\nLT6,10,1;\nLT2,1,1;\nLT;\n");
    EXPECT_EQ(written("s.hpgl", [] { ghpgl_move_abs(1.4f, 2.6f); ghpgl_line_abs(10.0f, 20.0f); }),
              "PU1,3;PD10,20;");
    EXPECT_EQ(ghpgl_close_file(), 0);
}

}  // namespace
