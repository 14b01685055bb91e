// Point plots: the point format items and "plot_param" items, drawing a
// point by its type (texts, numbers, markers, circles, barbs, lines) in
// its band colour and place, value limits, and whole point-data files on a
// latitude/longitude map.  The kernel draws into a text metafile; every
// primitive is recorded with the attributes in force.  The map is 10
// plane units high (H), so S = 10 x scale.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zevgks.h"
#include "zevraw.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/system.h"
#include "display/cont.h"
#include "display/cont_intern.h"
#include "graphics/colors.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_ws.h"
#include "maps/cty_tool.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/wx_symb.h"

namespace fs = std::filesystem;

namespace {
enum { BLACK = 0, WHITE = 1, RED = 2, GREEN = 3, BLUE = 4, YELLOW = 5 };
constexpr const char *kColours = "black 0 0 0\nwhite 1 1 1\nred 1 0 0\ngreen 0 1 0\nblue 0 0 1\nyellow 1 1 0\n";
constexpr float H = 10;  // height of the map window

struct Prim {
    std::string prim;
    std::vector<Gpt> pts;
    std::string text;
    int color;
    float height;     // texts
    int hor, vert;    // texts
    int marker;       // markers
};

std::vector<Prim> &prims()
{
    static std::vector<Prim> p;
    return p;
}

void record(const char *prim, int num, const Gpt *pts, const char *text, int color)
{
    if (std::string(prim) == "gmessage") return;
    const GKS_ws &ws = gks_ws();
    prims().push_back({prim, std::vector<Gpt>(pts, pts + num), text ? text : "", color, ws.text.text_height,
                       ws.text.horiz_align, ws.text.vert_align, ws.marker.marker_type});
}

std::vector<std::pair<M_type, std::string>> &messages()
{
    static std::vector<std::pair<M_type, std::string>> m;
    return m;
}
void capture(M_type level, const std::string &text) { messages().push_back({level, text}); }

// Mean distance of a polyline's points from (x, y): the radius of a circle.
float radius(const Prim &p, float x, float y)
{
    float sum = 0;
    for (const Gpt &pt : p.pts) sum += std::hypot(pt.x - x, pt.y - y);
    return p.pts.empty() ? 0 : sum / static_cast<float>(p.pts.size());
}

// Whether any primitive has a vertex at (x, y).
bool has_point(const std::vector<Prim> &got, float x, float y)
{
    for (const Prim &p : got)
        for (const Gpt &pt : p.pts)
            if (std::fabs(pt.x - x) < 1e-3f && std::fabs(pt.y - y) < 1e-3f) return true;
    return false;
}

class RawPlot : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override
    {
        RES_reset();
        MESS_reset();
        CLR_reset();
        gks_ws_reset();
        CONT_reset();
        RAW_plot_reset();
        MAP_reset_state();
        CTY_reset_state();
        FLAG_resetplot(1);
        FLAG_set(FLAG_PLOT_TYPE, MISSING);
        messages().clear();
        MESS_set_writer(capture);
        char tmpl[] = "/tmp/raw_pltXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        write("zev.clr", kColours);
        RES_put("file_path", dir.c_str());
        gopen_gks(nullptr, 0);
        ASSERT_EQ(gopen_ws(1, (dir / "out.meta").c_str(), GWS_META), 0);
        CLR_read_table(nullptr);
        // The viewport has the map's shape (21 by 11 points), as a plot
        // gives it: symbols are drawn round on the device.
        const Glim vp{0, 1, 0, 0.5f};
        gset_vp(2, &vp);
        Domain d;
        DOM_init(&d);
        d.proj = 2;
        d.plat = d.plon = 0;
        d.clat = 40;
        d.clon = -100;
        d.nx = 21;
        d.ny = 11;
        d.dx = d.dy = 1;
        ASSERT_EQ(MAP_setup(&d), 0);
        ASSERT_FLOAT_EQ(MAP_get_vert(), H);
        prims().clear();
        gset_trace(record);
    }
    void TearDown() override
    {
        gset_trace(nullptr);
        if (gchk_graphics()) gclose_ws(1);
        gclose_gks();
        WX_reset_state();
        CTY_reset_state();
        RAW_plot_reset();
        CONT_reset();
        MESS_set_writer(nullptr);
        RES_reset();
        CLR_reset();
        FLAG_resetplot(1);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string write(const std::string &name, const std::string &text) const
    {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    // Sets up a plot in green at scale `scale` and clears the record.
    static void init(float scale = 1)
    {
        Gattribs a;
        ATTRIB_init(&a);
        a.color = GREEN;
        ASSERT_EQ(RAW_plot_init(&a, scale), 0);
        prims().clear();
    }
    static RAW_data point(float x, float y, int type, float v0, float v1 = MISSING_F, const char *data = "",
                          const char *format = "")
    {
        RAW_data d;
        const float v[2] = {v0, v1};
        RAW_set(&d, x, y, type, format, data, v);
        return d;
    }
    // Draws one point and returns what it drew.
    static std::vector<Prim> draw(RAW_data d, int want = 0)
    {
        prims().clear();
        EXPECT_EQ(RAW_plot_data(&d), want);
        std::vector<Prim> out;
        out.swap(prims());
        return out;
    }
    static std::vector<std::string> texts()
    {
        std::vector<std::string> t;
        for (const Prim &p : prims())
            if (p.prim == "gtext") t.push_back(p.text);
        return t;
    }
};

TEST_F(RawPlot, PointFormatItems)
{
    RES_put("color_text", "red:wi=2");
    struct Case {
        const char *format;
        int type;  // result
        void (*check)(const RAW_attribs &);
    } cases[] = {
        {"sc=5000", 0, [](const RAW_attribs &a) { EXPECT_EQ(a.scale, 1); }},
        {"sc=0.001", 0, [](const RAW_attribs &a) { EXPECT_EQ(a.scale, 1); }},
        {"SC=2.5", 0, [](const RAW_attribs &a) { EXPECT_EQ(a.scale, 2.5f); }},
        {"ur", 0, [](const RAW_attribs &a) {
             EXPECT_FLOAT_EQ(a.x, 0.012f);
             EXPECT_FLOAT_EQ(a.y, 0.02f);
             EXPECT_EQ(a.hor, 1);
             EXPECT_EQ(a.vert, 3);
         }},
        {"LL", 0, [](const RAW_attribs &a) {
             EXPECT_FLOAT_EQ(a.x, -0.012f);
             EXPECT_FLOAT_EQ(a.y, -0.02f);
             EXPECT_EQ(a.hor, 3);
         }},
        {"xy=-2 1", 0, [](const RAW_attribs &a) {
             EXPECT_FLOAT_EQ(a.x, -0.024f);
             EXPECT_FLOAT_EQ(a.y, 0.02f);
             EXPECT_EQ(a.hor, 3);
         }},
        {"ta=rb", 0, [](const RAW_attribs &a) { EXPECT_EQ(a.hor * 10 + a.vert, 35); }},
        {"ta=Lt", 0, [](const RAW_attribs &a) { EXPECT_EQ(a.hor * 10 + a.vert, 11); }},
        {"ta=qq", 0, [](const RAW_attribs &a) { EXPECT_EQ(a.hor * 10 + a.vert, 23); }},
        {"mk=sqr", 0, [](const RAW_attribs &a) { EXPECT_EQ(a.marker, 6); }},
        {"mk=itri", 0, [](const RAW_attribs &a) { EXPECT_EQ(a.marker, 9); }},
        {"mk=triangle", 0, [](const RAW_attribs &a) { EXPECT_EQ(a.marker, 7); }},
        {"mk=12", 0, [](const RAW_attribs &a) { EXPECT_EQ(a.marker, 12); }},
        {"co=red:hi=2:wi=3:te=1.5", 0, [](const RAW_attribs &a) {
             EXPECT_EQ(a.attrib.color, RED);
             EXPECT_EQ(a.attrib.height, 2);
             EXPECT_EQ(a.attrib.width, 3);
             EXPECT_EQ(a.attrib.expan, 1.5f);
         }},
        {"rs=color_text", 0, [](const RAW_attribs &a) {
             EXPECT_EQ(a.attrib.color, RED);
             EXPECT_EQ(a.attrib.width, 2);
         }},
        {"rs=color_unset", 0, [](const RAW_attribs &a) { EXPECT_EQ(a.attrib.color, MISSING); }},
        {"tx=abcdefghijkl:sf=my.smb", 0, [](const RAW_attribs &a) {
             EXPECT_STREQ(a.text, "abcdefghi");
             EXPECT_STREQ(a.symbol, "my.smb");
         }},
        {"mn=-5:mx=10:sk=3", 0, [](const RAW_attribs &a) {
             EXPECT_EQ(a.min, -5);
             EXPECT_EQ(a.max, 10);
             EXPECT_EQ(a.skip, 3);
         }},
        {"%5.1f", 2, [](const RAW_attribs &a) { EXPECT_STREQ(a.format, "%5.1f"); }},
        {"fm=%z4.2f", 2, [](const RAW_attribs &a) { EXPECT_STREQ(a.format, "%z4.2f"); }},
        {"%4.1f:cbarb", 33, [](const RAW_attribs &) {}},
        {"cbarb:%4.1f", 2, [](const RAW_attribs &) {}},
        {"WX", 36, [](const RAW_attribs &) {}},
        // Unknown items and items that only begin like a key are ignored.
        {"nothing:ulx:xy:co", 0, [](const RAW_attribs &a) {
             EXPECT_EQ(a.x, 0);
             EXPECT_EQ(a.attrib.color, MISSING);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        RAW_attribs a;
        RAW_init_attrib(&a);
        EXPECT_EQ(RAW_parse_format(&a, c.format), c.type);
        c.check(a);
    }
}

TEST_F(RawPlot, PlotParamItems)
{
    struct Case {
        const char *param;
        void (*check)(const RAW_attribs &);
    } cases[] = {
        {"skip=3", [](const RAW_attribs &a) { EXPECT_EQ(a.skip, 3); }},
        {"text=Hi,line", [](const RAW_attribs &a) {
             EXPECT_STREQ(a.text, "Hi");
             EXPECT_EQ(a.line, 1);
         }},
        {"mark=CLD", [](const RAW_attribs &a) { EXPECT_EQ(a.marker, 1001); }},
        {"mark=plus", [](const RAW_attribs &a) { EXPECT_EQ(a.marker, 2); }},
        {"yba", [](const RAW_attribs &a) { EXPECT_EQ(a.bar, 0); }},
        {"YBA=30", [](const RAW_attribs &a) { EXPECT_EQ(a.bar, 30); }},
        {"xy=1:-2", [](const RAW_attribs &a) {
             EXPECT_FLOAT_EQ(a.x, 0.012f);
             EXPECT_FLOAT_EQ(a.y, -0.04f);
         }},
        {"tl", [](const RAW_attribs &a) {
             EXPECT_FLOAT_EQ(a.x, -0.012f);
             EXPECT_FLOAT_EQ(a.y, 0.012f);
         }},
        {"cr", [](const RAW_attribs &a) {
             EXPECT_FLOAT_EQ(a.x, 0.015f);
             EXPECT_EQ(a.y, 0);
         }},
        // The framework's own words are not point-plot items.
        {"bar,png=x.png,plt_skip=2", [](const RAW_attribs &a) {
             EXPECT_EQ(a.skip, 1);
             EXPECT_EQ(a.bar, MISSING);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.param);
        RES_put("plot_param", c.param);
        init();
        c.check(RAW_plot_base());
    }
}

TEST_F(RawPlot, PositionKeysPlaceAndAlignTheItem)
{
    // "ur" from the plot format and from "plot_param", at scale 2: the text
    // 0.012 H x 2 right of and 0.02 H x 2 above the point, left-aligned.
    for (const char *res : {"plot_format", "plot_param"}) {
        SCOPED_TRACE(res);
        RES_reset();
        RES_put("file_path", dir.c_str());
        RES_put(res, "ur");
        init(2);
        const auto got = draw(point(-100, 40, 1, MISSING_F, MISSING_F, "KXYZ"));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].text, "KXYZ");
        EXPECT_NEAR(got[0].pts[0].x, -100 + 0.24f, 1e-4);
        EXPECT_NEAR(got[0].pts[0].y, 40 + 0.4f, 1e-4);
        EXPECT_EQ(got[0].hor, 1);
        EXPECT_EQ(got[0].vert, 3);
        EXPECT_NEAR(got[0].height, 0.018f * H * 2, 1e-5);
        EXPECT_EQ(got[0].color, GREEN);
    }
    // A point's own key wins for that point only.
    const auto own = draw(point(-100, 40, 1, MISSING_F, MISSING_F, "A", "ll"));
    EXPECT_NEAR(own[0].pts[0].x, -100 - 0.24f, 1e-4);
    EXPECT_EQ(own[0].hor, 3);
    EXPECT_NEAR(draw(point(-100, 40, 1, MISSING_F, MISSING_F, "B"))[0].pts[0].x, -100 + 0.24f, 1e-4);
}

TEST_F(RawPlot, NumberFormats)
{
    struct Case {
        const char *format;  // "plot_format"
        int type;
        float value;
        const char *text;
    } cases[] = {
        {"%4.1f", 2, 25, "25.0"},
        {"%z4.2f", 2, 0.5f, ".50"},
        {"%z4.2f", 2, -0.5f, "-.50"},
        {"%z4.2f", 2, 1.5f, "1.50"},
        {"", 2, 2.6f, "3"},
        {"fm=T=%4.1f C", 2, 2.6f, "T= 2.6 C"},
        // Formats that would hand printf what is not there give "%1.0f".
        {"%s", 2, 2.6f, "3"},
        {"%n", 2, 2.6f, "3"},
        {"%d", 2, 2.6f, "3"},
        {"%5.1f%s", 2, 2.6f, "3"},
        {"fm=%f%f", 2, 2.6f, "3"},
        {"%zs", 2, 2.6f, "3"},
        {"%99999999f", 2, 2.6f, "3"},
        {"%.1000f", 2, 2.6f, "3"},
        // Integers: truncated, written as a floating value by a format.
        {"", 5, 21.7f, "21"},
        {"", 5, -21.7f, "-21"},
        {"%4.1f", 5, 21.7f, "21.0"},
        {"%s", 5, 21.7f, "21"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        RES_put("plot_format", c.format);
        init();
        const auto got = draw(point(-100, 40, c.type, c.value));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].text, c.text);
    }
    // A value point without a value shows its text; without either nothing.
    RES_put("plot_format", "");
    init();
    EXPECT_EQ(draw(point(-100, 40, 2, MISSING_F, MISSING_F, "RA"))[0].text, "RA");
    EXPECT_TRUE(draw(point(-100, 40, 2, MISSING_F)).empty());

    // The text of a value, with the current number format.
    char text[RAW_TEXT_LEN] = "old";
    RAW_data d = point(0, 0, 2, 12.25f);
    RAW_set_format("%6.2f");
    EXPECT_STREQ(RAW_get_format(), "%6.2f");
    RAW_data_to_string(text, &d);
    EXPECT_STREQ(text, " 12.25");
    d = point(0, 0, 33, 270, 15);
    RAW_data_to_string(text, &d);
    EXPECT_STREQ(text, "270-15");
    d = point(0, 0, 2, MISSING_F);
    RAW_data_to_string(text, &d);
    EXPECT_STREQ(text, "270-15");  // left as it was
    // A data point's text is its number when it has no text.
    d = point(0, 0, 1, 4);
    RAW_data_to_string(text, &d);
    EXPECT_STREQ(text, "  4.00");
    d = point(0, 0, 1, 4, MISSING_F, "RA");
    RAW_data_to_string(text, &d);
    EXPECT_STREQ(text, "RA");
    d = point(0, 0, 36, 1, MISSING_F, "TSRA");
    RAW_data_to_string(text, &d, 3);
    EXPECT_STREQ(text, "TS");
}

TEST_F(RawPlot, WindCloudAndCircleSymbols)
{
    init();
    const float S = H;
    // Calm: the empty circle of each barb type, and no barb.
    struct Calm {
        int type;
        std::vector<float> radii;
    } calms[] = {{33, {0.013f * S}}, {32, {0.003f * S}}, {34, {0.003f * S, 0.006f * S}}};
    for (const Calm &c : calms) {
        SCOPED_TRACE(c.type);
        const auto got = draw(point(-100, 40, c.type, 270, 0));
        ASSERT_EQ(got.size(), c.radii.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].prim, "gpolyline");
            EXPECT_NEAR(radius(got[i], -100, 40), c.radii[i], 1e-3);
        }
    }
    // A wind from a negative direction draws no barb.
    EXPECT_TRUE(draw(point(-100, 40, 33, -10, 25)).empty());
    EXPECT_TRUE(draw(point(-100, 40, 32, -10, 25)).empty());
    // A wind of 25 knots from the west: the staff of a station barb starts
    // 0.01 S west of the point and reaches 0.05 S.
    const auto barb = draw(point(-100, 40, 33, 270, 25));
    ASSERT_FALSE(barb.empty());
    EXPECT_TRUE(has_point(barb, -100 - 0.01f * S, 40));
    EXPECT_TRUE(has_point(barb, -100 - 0.05f * S, 40));
    // Cloud cover circle of radius 0.01 S; an arrow for vbarb.
    const auto cloud = draw(point(-100, 40, 31, MISSING_F, MISSING_F, "0"));
    ASSERT_EQ(cloud.size(), 1u);
    EXPECT_NEAR(radius(cloud[0], -100, 40), 0.01f * S, 1e-3);
    EXPECT_FALSE(draw(point(-100, 40, 35, 270, 10)).empty());
    EXPECT_TRUE(draw(point(-100, 40, 35, 270, 0)).empty());
    EXPECT_FALSE(draw(point(-100, 40, 23, 270, 10)).empty());
    // Vectors and barbs of grids only take part in colouring.
    EXPECT_TRUE(draw(point(-100, 40, 21, 270, 10)).empty());
}

TEST_F(RawPlot, MarkersTextsAndBars)
{
    RES_put("plot_param", "mark=cld");
    init();
    auto got = draw(point(-100, 40, 2, 5));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(radius(got[0], -100, 40), 0.01f * H, 1e-3);
    EXPECT_EQ(draw(point(-99, 40, 1, MISSING_F, MISSING_F, "A")).size(), 1u);
    EXPECT_TRUE(draw(point(-100, 40, 2, MISSING_F)).empty());  // neither value nor text

    RES_put("plot_param", "mark=plus");
    init();
    got = draw(point(-100, 40, 2, 5));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].prim, "gpolymarker");
    EXPECT_EQ(got[0].marker, 2);

    RES_put("plot_param", "text=Hi");
    init();
    EXPECT_EQ(draw(point(-100, 40, 2, 5))[0].text, "Hi");

    RES_put("plot_param", "");
    init();
    got = draw(point(-100, 40, 4, MISSING_F, MISSING_F, "x"));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].marker, 5);

    RES_put("plot_param", "yba=36");
    init();
    got = draw(point(-100, 40, 2, 5));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].prim, "gpolyline");
    EXPECT_FLOAT_EQ(got[0].pts[1].x, -100);
    EXPECT_FLOAT_EQ(got[0].pts[1].y, 36);
}

TEST_F(RawPlot, LinesJoinPoints)
{
    init();
    // The first point of a plot has no previous one.
    EXPECT_TRUE(draw(point(-100, 40, 37, MISSING_F)).empty());
    auto got = draw(point(-99, 41, 37, MISSING_F));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FLOAT_EQ(got[0].pts[0].x, -100);
    EXPECT_FLOAT_EQ(got[0].pts[1].x, -99);
    // "post" asks for the next point to be joined to it.
    EXPECT_TRUE(draw(point(-98, 42, 37, MISSING_F, MISSING_F, "post")).empty());
    got = draw(point(-97, 43, 2, 1));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].prim, "gpolyline");
    EXPECT_FLOAT_EQ(got[0].pts[0].x, -98);
    EXPECT_FLOAT_EQ(got[0].pts[1].x, -97);
    // A far end given as latitude and longitude.
    got = draw(point(-100, 40, 37, 38, -102));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FLOAT_EQ(got[0].pts[1].x, -102);
    EXPECT_FLOAT_EQ(got[0].pts[1].y, 38);
}

TEST_F(RawPlot, BandColoursAndValueLimits)
{
    RES_put("color_fill", "0:red,10:blue,20:yellow");
    RES_put("con_base", ">0,<25");
    init();
    float mx = 0, mn = 0;
    RAW_get_range(&mx, &mn);
    EXPECT_EQ(mx, 25);
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(CONT_st().min_cut, 0);
    EXPECT_EQ(CONT_st().max_cut, 25);
    EXPECT_EQ(CONT_get_base(), 0);

    // Values below the lower limit are passed over; the limit itself is drawn.
    EXPECT_TRUE(draw(point(-100, 40, 2, -1), -1).empty());
    auto got = draw(point(-100, 40, 2, 0));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].color, RED);
    EXPECT_EQ(draw(point(-100, 40, 2, 15))[0].color, BLUE);
    EXPECT_TRUE(draw(point(-100, 40, 2, 26), -1).empty());
    // Wind symbols take the band of their speed but the limits test the
    // first value, the direction.
    got = draw(point(-100, 40, 33, 20, 15));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].color, BLUE);
    EXPECT_TRUE(draw(point(-100, 40, 33, 270, 15), -1).empty());

    // Below the first level: in no band, not drawn, whatever was drawn
    // before it (it was drawn in the colour the kernel had: that of the
    // point before).  A missing value's text keeps the point's own colour.
    RES_put("con_base", "");
    RES_put("color_fill", "10:red,20:blue");
    init();
    EXPECT_TRUE(draw(point(-100, 40, 2, 5), -1).empty());
    EXPECT_EQ(draw(point(-100, 40, 2, 25))[0].color, BLUE);
    EXPECT_TRUE(draw(point(-100, 40, 2, 5), -1).empty());
    EXPECT_TRUE(draw(point(-100, 40, 33, 270, 5), -1).empty());
    for (int before : {25, 15}) {
        EXPECT_FALSE(draw(point(-100, 40, 2, static_cast<float>(before))).empty());
        got = draw(point(-100, 40, 2, MISSING_F, MISSING_F, "M"));
        ASSERT_EQ(got.size(), 1u) << before;
        EXPECT_EQ(got[0].color, GREEN) << before;
    }

    // Without levels, colours follow the interval of "con_interval".
    RES_put("color_fill", "red,blue");
    RES_put("con_interval", "10");
    init();
    EXPECT_EQ(RAW_get_intrvl(), 10);
    EXPECT_EQ(draw(point(-100, 40, 2, 5))[0].color, RED);
    EXPECT_EQ(draw(point(-100, 40, 2, 15))[0].color, BLUE);
    // A point's own attributes lose to its band, its format items win.
    RAW_data d = point(-100, 40, 2, 25);
    d.attr.color = YELLOW;
    EXPECT_EQ(draw(d)[0].color, RED);
    d = point(-100, 40, 2, 25, MISSING_F, "", "co=yellow");
    EXPECT_EQ(draw(d)[0].color, YELLOW);
}

// A level file or list the point plot cannot use (words that name no
// colour, a file that is no text) is said once, and the values are
// coloured as without it: by the default bands at the plot's interval.
// Before, every value was drawn in the line colour, the PNG with a message
// for each of its "words".
TEST_F(RawPlot, LevelListThatNamesNoColourColoursAsWithoutIt)
{
    // The colour of each value from 5 to 145 (-1: not drawn).
    const auto colours = [] {
        std::vector<int> c;
        for (int v = 5; v < 150; v += 10) {
            prims().clear();
            RAW_data d = point(-100, 40, 2, static_cast<float>(v));
            RAW_plot_data(&d);
            c.push_back(prims().empty() ? -1 : prims()[0].color);
        }
        return c;
    };
    RES_put("con_interval", "10");
    init();
    const std::vector<int> plain = colours();
    std::vector<int> drawn_in = plain;
    std::sort(drawn_in.begin(), drawn_in.end());
    drawn_in.erase(std::unique(drawn_in.begin(), drawn_in.end()), drawn_in.end());
    ASSERT_GT(drawn_in.size(), 2u);

    write("words.lev", "nosuch\nalsonot\n");
    write("png.lev", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\nnosuch\n", 24));
    const struct {
        const char *list, *said;
    } cases[] = {
        {"nosuch,alsonot", "CONT_set_fill_colors: nosuch,alsonot is not a colour list the plot can use: 2 of its 2 "
                           "entries give no band (the first: nosuch)\n"},
        {"words.lev", "CONT_set_fill_colors: words.lev is not a colour list the plot can use: 2 of its 2 entries "
                      "give no band (the first: nosuch)\n"},
        {"png.lev", "it is no text file\n"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.list);
        messages().clear();
        RES_put("color_fill", k.list);
        init();
        EXPECT_EQ(colours(), plain);
        ASSERT_EQ(messages().size(), 1u);
        const std::string &m = messages()[0].second;
        EXPECT_EQ(m.substr(m.size() - std::strlen(k.said)), k.said) << m;
    }
}

TEST_F(RawPlot, DrawingSwitchedOff)
{
    init();
    FLAG_setplot(DRAW_DATA, 0);
    EXPECT_TRUE(draw(point(-100, 40, 2, 5), -1).empty());
    FLAG_setplot(DRAW_DATA, 1);
    FLAG_set(FLAG_PLOT_TYPE, 99);
    Gattribs a;
    ATTRIB_init(&a);
    EXPECT_EQ(RAW_plot_init(&a, 1), -1);
    EXPECT_TRUE(draw(point(-100, 40, 2, 5), -1).empty());
}

class RawFilePlot : public RawPlot {
protected:
    // Plots `file` with `label` and returns the texts drawn.
    std::vector<std::string> plot(const std::string &file, int label = 0)
    {
        prims().clear();
        EXPECT_EQ(RAW_plot_file(file.c_str(), label), 0);
        return texts();
    }
    const char *header = "ZEVRAW\n12Z 15 JUN 24\n!Surface obs\nid lat lon\ntemp:Temperature:\n$\n";
};

TEST_F(RawFilePlot, ValuesColoursAndFormats)
{
    const std::string file = write("obs", std::string(header) + "K000 40 -100 25:co=red\nK001 41 -101 1\n");
    RES_put("plot_format", "%4.1f");
    EXPECT_EQ(plot(file), (std::vector<std::string>{"25.0", " 1.0"}));
    EXPECT_EQ(prims()[0].color, RED);
    EXPECT_EQ(prims()[1].color, GREEN);
    EXPECT_FLOAT_EQ(prims()[1].pts[0].x, -101);
    EXPECT_FLOAT_EQ(prims()[1].pts[0].y, 41);

    // The name's own format and "plot_scale".
    RES_put("plot_scale", "2");
    plot(file + "-temp:%5.2f");
    ASSERT_EQ(texts().size(), 2u);
    EXPECT_EQ(texts()[1], " 1.00");
    EXPECT_NEAR(prims()[1].height, 0.018f * H * 2, 1e-5);
}

TEST_F(RawFilePlot, ThinningLimitsAndRecordsWithoutLocation)
{
    std::string text = header;
    for (int i = 0; i < 8; ++i) text += "K00" + std::to_string(i) + " 40 -100 " + std::to_string(i) + "\n";
    const std::string file = write("obs", text);
    RES_put("plot_param", "skip=3");
    EXPECT_EQ(plot(file), (std::vector<std::string>{"0", "3", "6"}));
    RES_put("plot_param", "");
    RES_put("con_base", ">5");
    EXPECT_EQ(plot(file), (std::vector<std::string>{"5", "6", "7"}));
    RES_put("con_base", "");

    // Value by value: every value of a headerless line; a record without
    // a location is not drawn on a map-list plot.
    const std::string bare = write("bare", "P1 40 -100 1 2\nP2 7\nP3 41 -101 3\n");
    EXPECT_EQ(plot(bare), (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(RawFilePlot, LabelsIdentifiersAndStations)
{
    const std::string file = write("obs", std::string(header) + "K000 40 -100 10\nKDEN - - 20\nK002 41 -101 30\n");
    write("sao.cty", "DENVER CO US KDEN 1 39.50 -104.50 1600 72565 0\n"
                     "K002TOWN CO US K002 1 38.00 -99.00 100 72000 0\n");
    RES_put("identifier", "K000,KDEN");
    PLT_labels_reset();

    // A map-list plot: no identifier list, no labels, no station look-up.
    EXPECT_EQ(plot(file, 0), (std::vector<std::string>{"10", "30"}));
    EXPECT_STREQ(PLT_get_label(0, 0), "");

    // A data plot: the identifier list, the station position of a record
    // without location, the file's description and date as labels.
    EXPECT_EQ(plot(file + "-temp", 1), (std::vector<std::string>{"10", "20"}));
    ASSERT_EQ(prims().size(), 2u);
    EXPECT_FLOAT_EQ(prims()[1].pts[0].x, -104.5f);
    EXPECT_FLOAT_EQ(prims()[1].pts[0].y, 39.5f);
    EXPECT_STREQ(PLT_get_label(0, 0), "Surface obs-Temperature");
    EXPECT_STREQ(PLT_get_label(2, 0), "12Z 15 JUN 24");

    // With "city_file" stations are forced: a station found gives the
    // position, one not found passes the record over.
    RES_reset();
    RES_put("file_path", dir.c_str());
    RES_put("city_file", "sao.cty");
    EXPECT_EQ(plot(file, 1), (std::vector<std::string>{"20", "30"}));
    EXPECT_FLOAT_EQ(prims()[1].pts[0].x, -99);
    EXPECT_FLOAT_EQ(prims()[1].pts[0].y, 38);
}

TEST_F(RawFilePlot, FileThatCannotBeOpened)
{
    ZEV_reset();
    EXPECT_TRUE(plot((dir / "none").string()).empty());
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back().first, 192u);
    EXPECT_EQ(messages().back().second, "RAW_file_open: Unable to open file:" + (dir / "none").string() + "\n");
    // An overlay of a map list leaves the plot under it; a data plot's own
    // file that cannot be read draws no data, and the run fails.
    EXPECT_EQ(ZEV_get_run_status(), 0);
    messages().clear();
    EXPECT_EQ(RAW_plot_file((dir / "none").c_str(), 1), -1);
    EXPECT_TRUE(prims().empty());
    EXPECT_EQ(ZEV_get_run_status(), 1);
    ZEV_reset();
}

TEST_F(RawPlot, PrintOfAPoint)
{
    RAW_data d = point(1.5f, 2, 2, 3, MISSING_F, "x", "co=red");
    messages().clear();
    RAW_print(15, &d);
    ASSERT_EQ(messages().size(), 5u);
    EXPECT_EQ(messages()[0].second, "Location: 1.500000 2.000000\n");
    EXPECT_EQ(messages()[1].second, "Type: 2\n");
    EXPECT_EQ(messages()[2].second, "Format: co=red\n");
    EXPECT_EQ(messages()[3].second, "Data: x\n");
    EXPECT_EQ(messages()[4].second, "Value: 3.000000\n");
}
}  // namespace
