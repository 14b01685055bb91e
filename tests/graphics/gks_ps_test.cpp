// PostScript device: opening and its options, the prologue and page end,
// the remembered colour/width/dash state, raster images, and the pages as
// Ghostscript renders them.
#include "file_dev_support.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "zevimg.h"

namespace {

using fdev::count_of;
using fdev::ends_with;
using fdev::read_file;

class PsDevice : public fdev::FileDevice {
protected:
    // What `fn` writes into the open output.
    std::string written(const std::string &file, const std::function<void()> &fn)
    {
        FILE *f = gks_ws().ps.out.out_file;
        std::fflush(f);
        const long start = std::ftell(f);
        fn();
        std::fflush(f);
        return read_file(file).substr(static_cast<size_t>(start));
    }
    // A file of our own with the prologue written.
    void start_file(const char *name)
    {
        ASSERT_NE(gps_open_file(name), nullptr);
        gps_init();
        gps_init_file();
    }
};

// A stroked line as the polyline primitive writes it.
void ps_polyline(int n, const Gpt *pts, int color, float width)
{
    gps_printf("%%%%PL:%d\n", n);
    gps_set_width(color, width);
    gps_set_color(color);
    gps_set_type(1);
    gps_printf("np\n");
    gps_move(pts[0].x, pts[0].y);
    for (int i = 1; i < n; i++) gps_line(pts[i].x, pts[i].y);
    gps_printf("stroke\n");
}

// A solid fill as the fill primitive writes it.
void ps_fill(int n, const Gpt *pts, int color)
{
    gps_printf("%%%%FA:%d\n", n);
    gps_printf("np\n");
    gps_move(pts[0].x, pts[0].y);
    for (int i = 1; i < n; i++) gps_line(pts[i].x, pts[i].y);
    gps_printf("cp\n");
    gps_set_fill_color(color);
    gps_printf("fill\n");
}

void square(float x0, float y0, float x1, float y1, Gpt *pts)
{
    pts[0] = {x0, y0}, pts[1] = {x0, y1}, pts[2] = {x1, y1}, pts[3] = {x1, y0};
}

TEST_F(PsDevice, DefaultPageRendersWhereDrawn)
{
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_PS), 0);
    EXPECT_EQ(gget_win_type(), GWS_PS);
    EXPECT_EQ(gks_ws().win_width, 756);
    EXPECT_EQ(gks_ws().win_height, 576);
    EXPECT_EQ(gks_ws().depth, 10);
    EXPECT_EQ(gget_cache(), 0);
    EXPECT_NE(fdev::captured().find("Creating: zev.ps\n"), std::string::npos);

    gps_set_color_rep(2, 1.0f, 0.0f, 0.0f);  // red: grey 0.333
    const Gpt line[2] = {{0.1f, 0.5f}, {0.9f, 0.5f}};
    ps_polyline(2, line, 1, 6.0f);
    Gpt box[4];
    square(0.1f, 0.1f, 0.3f, 0.3f, box);
    ps_fill(4, box, 2);
    ASSERT_EQ(gclose_ws(1), 0);
    EXPECT_NE(fdev::captured().find("Created Postscript file\n"), std::string::npos);

    const std::string ps = read_file("zev.ps");
    EXPECT_EQ(ps.rfind("%!PS-Adobe-1.0\n%%Title: ZEV Graphics Display: V11_Arida\n"
                       "%%Creator: ZEV Postscript Processor-2.0\n%%CreationDate: ", 0), 0u);
    EXPECT_NE(ps.find("30 dict begin\n/saveobj save def\n"), std::string::npos);
    EXPECT_NE(ps.find("90 rotate\n.25 inch -8.25 inch translate\n0 setgray\n2 setlinejoin\n"), std::string::npos);
    EXPECT_NE(ps.find("%%Begin plot\n%%ZEV Plot: V11_Arida\n"), std::string::npos);
    EXPECT_NE(ps.find("0.333 setgray\n"), std::string::npos);
    EXPECT_TRUE(ends_with(ps, "%%End of plot\nsaveobj restore\nshowpage\nend\n%%EOF\n"));
    EXPECT_EQ(gps_close_file(), -1);

    if (!fdev::have_gs()) GTEST_SKIP() << "gs (ghostscript) not installed";
    std::string log;
    const fdev::Raster r = fdev::render("zev.ps", false, &log);
    ASSERT_EQ(r.width, 612) << log;
    ASSERT_EQ(r.height, 792);
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
    // Landscape: page point (x, y) lands at column 594 - y, row 774 - x; the
    // plot area is 575 points square, so world (u, v) is page (575u, 575v).
    EXPECT_LT(r.grey(306, 480), 80);   // on the line (page y 287.5)
    EXPECT_LT(r.grey(306, 300), 80);
    EXPECT_GT(r.grey(300, 480), 240);  // beside it
    EXPECT_GT(r.grey(306, 250), 240);  // beyond its end (page x 517.5)
    // The fill: grey 0.333 of red, page 57.5 to 172.5.
    EXPECT_NEAR(r.grey(479, 659), 85, 4);
    EXPECT_GT(r.grey(479, 590), 240);
}

// Option words, their sources and the geometry forms.
TEST_F(PsDevice, OptionsAndGeometry)
{
    struct Case {
        const char *conn;
        const char *param;     // zevps_param
        const char *geometry;  // PSGEOMETRY
        int width, height, x, y;
        float sx, sy;
        int port, eps;
    } cases[] = {
        {nullptr, nullptr, nullptr, 756, 576, 0, 0, 11.0f, 8.5f, 0, 0},
        {",a4", nullptr, nullptr, 805, 558, 0, 0, 11.69f, 8.26f, 0, 0},
        {"x.ps,sz=8.5x11,PORT", nullptr, nullptr, 576, 756, 0, 0, 8.5f, 11.0f, 1, 0},
        {"x.ps,letter", "a3,eps", nullptr, 756, 576, 0, 0, 11.0f, 8.5f, 0, 1},
        {"x.ps,legal,noeps,bogus", "eps", nullptr, 972, 576, 0, 0, 14.0f, 8.5f, 0, 0},
        {nullptr, nullptr, "P2x2+0+0", 378, 288, 0, 288, 11.0f, 8.5f, 0, 0},
        {nullptr, nullptr, "p2x2+1+1", 378, 288, 378, 0, 11.0f, 8.5f, 0, 0},
        {nullptr, nullptr, "P0.5x0.5+0.5+0.25", 378, 288, 378, 144, 11.0f, 8.5f, 0, 0},
        {nullptr, nullptr, "500x400+100+50", 360, 288, 72, 36, 11.0f, 8.5f, 0, 0},
        {nullptr, nullptr, "500x400", 360, 288, 0, 0, 11.0f, 8.5f, 0, 0},
        {nullptr, nullptr, "+100-50", 756, 576, 72, -36, 11.0f, 8.5f, 0, 0},
        {nullptr, nullptr, "nonsense", 756, 576, 0, 0, 11.0f, 8.5f, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.conn ? c.conn : "(none)") + " / " + (c.param ? c.param : "") + " / " +
                     (c.geometry ? c.geometry : ""));
        gks_ws_reset();
        if (c.param) setenv("zevps_param", c.param, 1);
        else unsetenv("zevps_param");
        if (c.geometry) setenv("PSGEOMETRY", c.geometry, 1);
        else unsetenv("PSGEOMETRY");
        ASSERT_EQ(gopen_ws(1, c.conn, GWS_PS), 0);
        const GKS_ws &ws = gks_ws();
        EXPECT_EQ(ws.win_width, c.width);
        EXPECT_EQ(ws.win_height, c.height);
        EXPECT_EQ(ws.win_x, c.x);
        EXPECT_EQ(ws.win_y, c.y);
        EXPECT_FLOAT_EQ(ws.ps.sx, c.sx);
        EXPECT_FLOAT_EQ(ws.ps.sy, c.sy);
        EXPECT_EQ(ws.ps.pr_port, c.port);
        EXPECT_EQ(ws.ps.pr_eps, c.eps);
        gclose_ws(1);
    }

    // Scale, line width and colour; the geometry resource before the
    // environment.
    gks_ws_reset();
    setenv("zevps_geometry", "100x100", 1);
    RES_put("geometry", "200x100+0+0");
    ASSERT_EQ(gopen_ws(1, "y.ps,scale=0.5,lwidth=2,color", GWS_PS), 0);
    EXPECT_FLOAT_EQ(gks_ws().ps.pr_scale, 0.5f);
    EXPECT_FLOAT_EQ(gks_ws().ps.base_width, 2.0f);
    EXPECT_EQ(gps_get_colorPS(), 1);
    EXPECT_EQ(gget_inverse(), 1);
    EXPECT_EQ(gks_ws().win_width, 144);
    EXPECT_EQ(gks_ws().win_height, 72);
    gclose_ws(1);
    const std::string ps = read_file("y.ps");
    EXPECT_NE(ps.find("0.50 0.50 scale\n"), std::string::npos);
    EXPECT_NE(ps.find("0 0 0 setrgbcolor\n"), std::string::npos);
}

TEST_F(PsDevice, OutputNamesAppendAndPipe)
{
    setenv("PSPRINT", "from_psprint.ps", 1);
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_PS), 0);
    gclose_ws(1);
    setenv("zevps_print", "from_zevps.ps", 1);
    ASSERT_EQ(gopen_ws(1, "", GWS_PS), 0);
    gclose_ws(1);
    EXPECT_FALSE(read_file("from_psprint.ps").empty());
    EXPECT_FALSE(read_file("from_zevps.ps").empty());

    // A plot appended to a finished page has no header and ends after its
    // own plot.
    ASSERT_EQ(gopen_ws(1, "+from_zevps.ps", GWS_PS), 0);
    EXPECT_NE(fdev::captured().find("Appending to: from_zevps.ps\n"), std::string::npos);
    gclose_ws(1);
    const std::string both = read_file("from_zevps.ps");
    const size_t eof = both.find("%%EOF\n");
    ASSERT_NE(eof, std::string::npos);
    const std::string added = both.substr(eof + 6);
    EXPECT_EQ(added.rfind("0 setgray\n1 dot lw\n[] 0 setdash\n%%ZEV Plot: V11_Arida\n", 0), 0u) << added;
    EXPECT_EQ(count_of(added, "%!PS"), 0u);
    EXPECT_TRUE(ends_with(added, "%%End of plot\n"));
    EXPECT_EQ(count_of(added, "showpage"), 0u);

    // A pipe to a command: closing waits for it.
    ASSERT_EQ(gopen_ws(1, "|cat > piped.ps", GWS_PS), 0);
    EXPECT_NE(fdev::captured().find("Spooling to: cat > piped.ps\n"), std::string::npos);
    gclose_ws(1);
    EXPECT_TRUE(ends_with(read_file("piped.ps"), "%%EOF\n"));

    // An output that cannot be opened.
    fdev::captured().clear();
    EXPECT_EQ(gopen_ws(1, "/dev/null/x.ps", GWS_PS), -1);
    EXPECT_NE(fdev::captured().find("gopen_ws: unable to open postscript file\n"), std::string::npos);
    EXPECT_EQ(gchk_graphics(), 0);

    // The print-device switch turns a PostScript request into HP-GL.
    setenv("zevprint", "hpgl", 1);
    ASSERT_EQ(gopen_ws(1, "plot.hpgl", GWS_PS), 0);
    EXPECT_EQ(gget_win_type(), GWS_HPGL);
    gclose_ws(1);
    EXPECT_NE(read_file("plot.hpgl").find("IN;SP1;PA;\n"), std::string::npos);
}

// EPS bounding boxes follow the paper, the orientation and the scale: a
// fill of the whole plot area renders wholly inside the cropped page.
TEST_F(PsDevice, EpsBoundingBoxCoversThePage)
{
    struct Case {
        const char *conn;
        const char *box;
        int width, height;  // of the cropped render
        float scale;
    } cases[] = {
        {"p.eps,eps,port", "%%BoundingBox: 0 0 756 576\n", 756, 576, 1.0f},
        {"l.eps,eps,land", "%%BoundingBox: 36 0 612 756\n", 576, 756, 1.0f},
        {"a.eps,eps,port,a4,scale=0.5", "%%BoundingBox: 0 0 403 279\n", 403, 279, 0.5f},
        {"b.eps,eps,land,a3", "%%BoundingBox: 36 0 842 1154\n", 806, 1154, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.conn);
        gks_ws_reset();
        ASSERT_EQ(gopen_ws(1, c.conn, GWS_PS), 0);
        // The whole plot area (the workstation window's square).
        Gpt box[4];
        square(0.0f, 0.0f, 1.0f, 1.0f, box);
        ps_fill(4, box, 500);
        gclose_ws(1);
        const std::string file = std::string(c.conn).substr(0, 5);
        const std::string ps = read_file(file);
        EXPECT_EQ(ps.rfind(std::string("%!PS-Adobe-3.0 EPSF-3.0\n") + c.box, 0), 0u) << ps.substr(0, 80);
        EXPECT_EQ(count_of(ps, "30 dict begin"), 0u);
        EXPECT_TRUE(ends_with(ps, "%%End of plot\nshowpage\n%%EOF\n"));

        if (!fdev::have_gs()) continue;
        std::string log;
        const fdev::Raster r = fdev::render(file, true, &log);
        ASSERT_EQ(r.width, c.width) << log;
        ASSERT_EQ(r.height, c.height);
        long dark = 0;
        for (int y = 0; y < r.height; y++)
            for (int x = 0; x < r.width; x++) dark += r.grey(x, y) < 128;
        const GKS_tran_state &t = gks_ws().tran;
        const double side = c.scale * t.plt.x_ext;  // plot area in points
        EXPECT_NEAR(static_cast<double>(dark), side * side, 4 * side) << "fill cut by the box";
    }
}

TEST_F(PsDevice, RemembersColourWidthAndDash)
{
    start_file("s.ps");
    // Grey output: lines are black, already set by the prologue.
    EXPECT_EQ(written("s.ps", [] { gps_set_color(3); }), "");
    EXPECT_EQ(written("s.ps", [] { gps_set_color(504); gps_set_color(505); }), "1 setgray\n");
    EXPECT_EQ(written("s.ps", [] { gps_set_color(507); }), ".7 setgray\n");
    EXPECT_EQ(written("s.ps", [] { gps_set_color(3); }), "0 setgray\n");

    // Widths: print colours twice or four times, others times the boldness.
    EXPECT_EQ(written("s.ps", [] { gps_set_width(501, 1.5f); }), "3 dot lw\n");
    EXPECT_EQ(written("s.ps", [] { gps_set_width(501, 1.5f); }), "");
    EXPECT_EQ(written("s.ps", [] { gps_set_width(505, 1.0f); }), "4 dot lw\n");
    gks_ws().line.print_bold = 2;
    EXPECT_EQ(written("s.ps", [] { gps_set_width(1, 1.5f); }), "3.0 dot lw\n");
    gps_set_base_width(2);
    EXPECT_EQ(written("s.ps", [] { gps_set_width(1, 1.0f); }), "4.0 dot lw\n");

    // Dashes: unknown types write nothing but are remembered.
    EXPECT_EQ(written("s.ps", [] { gps_set_type(7); gps_set_type(7); }), "");
    EXPECT_EQ(written("s.ps", [] { gps_set_type(2); gps_set_type(2); gps_set_type(3); gps_set_type(4); gps_set_type(5); gps_set_type(1); }),
              "[6] 0 setdash\n[3 6] 0 setdash\n[6 6 3 6] 0 setdash\n[2] 0 setdash\n[] 0 setdash\n");

    // Fill greys: the table, the background and the print colours.
    gps_set_color_rep(4, 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(gps_get_gray(4), 0.9f / 2.7f, 1e-6);
    EXPECT_EQ(written("s.ps", [] { gps_set_fill_color(4); gps_set_fill_color(4); }), "0.333 setgray\n");
    EXPECT_EQ(written("s.ps", [] { gps_set_fill_color(-1); gps_set_fill_color(-1); }), "1 setgray\n");
    EXPECT_EQ(written("s.ps", [] { gps_set_fill_color(500); gps_set_fill_color(503); gps_set_fill_color(508); }),
              "0 setgray\n1 setgray\n.7 setgray\n");
    EXPECT_EQ(gps_get_gray(504), 1.0f);
    EXPECT_EQ(gps_get_gray(900), 0.0f);
    gks_ws().fill.print_solid = 1;
    EXPECT_EQ(written("s.ps", [] { gps_set_fill_color(4); gps_set_fill_color(4); }), "0 setgray\n0 setgray\n");
    gks_ws().fill.print_solid = 0;

    // Reversed greys.
    gps_set_reverse(1);
    gps_set_color_rep(4, 1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(gps_get_gray(4), 1.0f - 0.9f / 2.7f, 1e-6);
    gps_set_reverse(0);

    // Colour output: one setrgbcolor until another colour comes between.
    gps_set_colorPS(1);
    gks_ws().colr.red[3] = 0.25f;
    gks_ws().colr.grn[3] = 0.5f;
    gks_ws().colr.blu[3] = 1.0f;
    EXPECT_EQ(written("s.ps", [] { gps_set_color(3); gps_set_color(3); }), "0.25 0.50 1.00 setrgbcolor\n");
    EXPECT_EQ(written("s.ps", [] { gps_set_color(500); gps_set_color(3); }),
              "0 setgray\n0.25 0.50 1.00 setrgbcolor\n");
    EXPECT_EQ(written("s.ps", [] { gps_set_fill_color(3); gps_set_fill_color(506); }), ".7 setgray\n");

    // Moves and lines.
    EXPECT_EQ(written("s.ps", [] { gps_move_abs(1.0f, 2.5f); gps_line_abs(300.125f, 4.0f); }),
              "1.00 2.50 mv\n300.12 4.00 ln\n");
    EXPECT_EQ(gps_close_file(), 0);
    EXPECT_EQ(gps_printf("after close\n"), 0);
    EXPECT_EQ(read_file("s.ps").find("after close"), std::string::npos);
}

// An image record with padded rows and a colour table of its own.
struct TestImage {
    IMG_report rep{};
    std::vector<unsigned char> data;
    std::vector<IMG_color> colors;
};

TestImage grey_image()
{
    TestImage t;
    t.rep.width = 3;
    t.rep.height = 2;
    t.rep.bits_pixel = 8;
    t.rep.bytes_line = 4;  // one pad byte a row
    t.rep.byte_order = 1;
    t.rep.color_type = 1;
    t.data = {0x10, 0x20, 0x30, 0xEE, 0x40, 0x50, 0x60, 0xEE};
    t.rep.data = t.data.data();
    return t;
}

TEST_F(PsDevice, ImageSamplesFillTheViewport)
{
    ASSERT_EQ(gopen_ws(1, "img.ps", GWS_PS), 0);
    // A viewport of 5 by 4 units.
    gks_ws().win_width = 5;
    gks_ws().win_height = 4;
    ginit_tran(2);
    const Glim ws_win = {0.0f, 1.0f, 0.0f, 0.75f};
    gset_ws_win(1, &ws_win);
    gset_vp(0, &ws_win);
    TestImage img = grey_image();

    EXPECT_EQ(written("img.ps", [&] { gps_image(&img.rep, 0, 0); }),
              "gsave\n0 0 translate\n5 4 scale\n/picstr 5 string def\n5 4 8 [ 5 0 0 -4 0 4 ]\n"
              "{ currentfile picstr readhexstring pop }\nimage\n"
              "102030FFFF\n405060FFFF\nFFFFFFFFFF\nFFFFFFFFFF\ngrestore\n");
    // Shifted: one blank row first, the first column skipped.
    EXPECT_NE(written("img.ps", [&] { gps_image(&img.rep, 1, -1); })
                  .find("image\nFFFFFFFFFF\n2030FFFFFF\n5060FFFFFF\nFFFFFFFFFF\ngrestore\n"),
              std::string::npos);

    // Its own colour table, in grey and in colour output.
    img.colors = std::vector<IMG_color>(256, IMG_color{0.0f, 0.0f, 0.0f});
    img.colors[0x10] = {1.0f, 0.0f, 0.0f};
    img.colors[0x20] = {1.0f, 1.0f, 1.0f};
    img.rep.colors = img.colors.data();
    img.rep.num_colors = 256;
    EXPECT_NE(written("img.ps", [&] { gps_image(&img.rep, 0, 0); }).find("image\n55FF00FFFF\n"),
              std::string::npos);
    gps_set_colorPS(1);
    EXPECT_NE(written("img.ps", [&] { gps_image(&img.rep, 0, 0); })
                  .find("false 3 colorimage\nFF0000FFFFFF000000FFFFFFFFFFFF\n"),
              std::string::npos);
    // Rows wider than 80 samples break after every 80th.
    gks_ws().win_width = 200;
    ginit_tran(2);
    const Glim strip = {0.0f, 1.0f, 0.0f, 0.01f};
    gset_ws_win(1, &strip);
    gset_vp(0, &strip);
    gps_set_colorPS(0);
    const std::string wide = written("img.ps", [&] { gps_image(&img.rep, 0, 0); });
    const size_t first = wide.find("image\n") + 6;
    EXPECT_EQ(wide.find('\n', first) - first, 160u);
}

// A colour image rendered: each quadrant of the image keeps its colour.
TEST_F(PsDevice, ColourImageRenders)
{
    if (!fdev::have_gs()) GTEST_SKIP() << "gs (ghostscript) not installed";
    ASSERT_EQ(gopen_ws(1, "colour.ps,color", GWS_PS), 0);
    const Glim vp = {0.0f, 0.1f, 0.0f, 0.1f};
    gset_vp(1, &vp);
    gsel_norm_tran(1);
    TestImage t;
    t.rep.width = 58;
    t.rep.height = 58;
    t.rep.bits_pixel = 8;
    t.rep.bytes_line = 60;
    t.rep.color_type = 1;
    t.data.assign(60 * 58, 0);
    for (int y = 0; y < 58; y++)
        for (int x = 0; x < 58; x++) t.data[y * 60 + x] = static_cast<unsigned char>((y >= 29) * 2 + (x >= 29));
    t.colors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
    t.rep.colors = t.colors.data();
    t.rep.num_colors = 4;
    t.rep.data = t.data.data();
    gps_image(&t.rep, 0, 0);
    gclose_ws(1);

    std::string log;
    const fdev::Raster r = fdev::render("colour.ps", false, &log);
    ASSERT_EQ(r.width, 612) << log;
    // The viewport is page 0 to 58 both ways; image row 0 on top (page y
    // 58).  Page (x, y) is raster column 594 - y, row 774 - x.
    auto at_page = [&](int x, int y) { return r.at(594 - y, 774 - x); };
    EXPECT_EQ(at_page(14, 44), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(at_page(44, 44), (std::vector<int>{0, 255, 0}));
    EXPECT_EQ(at_page(14, 14), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(at_page(44, 14), (std::vector<int>{255, 255, 0}));
    EXPECT_EQ(at_page(80, 14), (std::vector<int>{255, 255, 255}));
}

}  // namespace
