// A skew-T of the Omaha sounding of 16 June 2014, 19 UTC, drawn into a text
// metafile the way the data plots draw it: the value lines of the map list
// item "lalo" with their labels, and the winds as point-data barbs.  What
// the picture must show is read back from the kernel's trace: whole
// pressure labels inside the page, temperature labels on their isotherms,
// isotherms over the whole frame, and barbs of the same shape as on a map.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/gks_text.h"
#include "maps/windbarb.h"
#include "maps/wx_symb.h"
#include "display/raw_plt.h"
#include "point_plot_fixture.h"

namespace {

using namespace plottest;

constexpr double kPi = 3.14159265358979323846;

struct Level {
    float p, t, dir, spd;  // hPa, Celsius, degrees, knots
};

// The levels of the sounding's "%RAW%" table: pressure, height,
// temperature, dewpoint, direction, speed, comma-separated.
std::vector<Level> read_sounding(const std::string &path)
{
    std::ifstream in(path);
    std::vector<Level> out;
    std::string line;
    bool table = false;
    while (std::getline(in, line)) {
        if (line.rfind("%RAW%", 0) == 0) {
            table = true;
            continue;
        }
        if (line.rfind("%END%", 0) == 0) break;
        if (!table) continue;
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream f(line);
        float p, h, t, td, dir, spd;
        if (f >> p >> h >> t >> td >> dir >> spd) out.push_back({p, t, dir, spd});
    }
    return out;
}

// A primitive in NDC of the transformation it was drawn in.
std::vector<Gpt> ndc(const Prim &p)
{
    std::vector<Gpt> out;
    for (const Gpt &q : p.pts) out.push_back({xW_NDC(q.x), yW_NDC(q.y)});
    return out;
}

// The staff of a barb and each flag (barb, half barb or pennant edge) as
// its angle to the staff in degrees and its length over the staff's.
struct BarbShape {
    std::vector<double> angle, length;
};

BarbShape shape(const std::vector<Prim> &drawn)
{
    BarbShape s;
    std::vector<Gpt> staff;
    for (const Prim &p : drawn) {
        const std::vector<Gpt> q = ndc(p);
        if (q.size() < 2) continue;
        if (staff.empty()) {
            staff = q;
            continue;
        }
        // Feathers are single strokes; a pennant is filled and outlined,
        // its first edge leaving the staff.
        if (p.prim == "gpolyline" && q.size() != 2) continue;
        const double sx = staff[1].x - staff[0].x, sy = staff[1].y - staff[0].y;
        const double fx = q[1].x - q[0].x, fy = q[1].y - q[0].y;
        double a = (std::atan2(fy, fx) - std::atan2(sy, sx)) * 180 / kPi;
        while (a > 180) a -= 360;
        while (a <= -180) a += 360;
        s.angle.push_back(a);
        s.length.push_back(std::hypot(fx, fy) / std::hypot(sx, sy));
    }
    return s;
}

class SkewT : public PlotTest {
protected:
    std::vector<Level> levels;

    void SetUp() override
    {
        const std::string path = std::string(ZEV_SHARED_DATA) + "/sounding/14061619.OAX";
        if (!fs::exists(path)) GTEST_SKIP() << "shared data not found: " << path;
        levels = read_sounding(path);
        ASSERT_GT(levels.size(), 50u);
        PlotTest::SetUp();
    }
    void restart() override
    {
        PlotTest::restart();
        RES_put("device", ("meta," + (dir / "plot.meta").string()).c_str());
        gset_trace(record);
    }
    // Opens the page of `dom` as the map plot opens a skew-T (by default
    // aspect 1.1; a zoom or resize takes the domain's own), with the map
    // list `list`.
    static void open(Domain dom, const char *list, float aspect = 1.1f)
    {
        RES_put("map_file", list);
        if (dom.proj == 40) PLT_set_view_offsets(0.05f, 0.04f, 0.05f, 0.04f);
        ASSERT_EQ(PLT_open(dom.proj == 40 ? aspect : DOM_aspect(&dom)), 0);
        MAP_setup(&dom);
        prims().clear();
        MAP_draw(MAP_PASS_MINUS | MAP_PASS_PLAIN);
    }
    static Domain skewt()
    {
        Domain d;
        DOM_init(&d);
        d.proj = 40;
        d.clat = -40;
        d.clon = 1050;
        d.dx = 90;
        d.dy = -950;
        return d;
    }
    // The primitives of one wind barb drawn as a point of the data plot.
    static std::vector<Prim> barb(float x, float y, float dir, float spd)
    {
        Gattribs attr;
        ATTRIB_init(&attr);
        EXPECT_EQ(RAW_plot_init(&attr, 1.0f), 0);
        RAW_data d{};
        RAW_data_init(&d);
        d.type = 32;  // wbarb
        d.x = x;
        d.y = y;
        d.value[0] = dir;
        d.value[1] = spd;
        prims().clear();
        RAW_plot_data(&d);
        std::vector<Prim> out;
        for (const Prim &p : prims())
            if (p.tran == 2 && (p.prim == "gpolyline" || p.prim == "gfill_area")) out.push_back(p);
        return out;
    }
};

TEST_F(SkewT, LabelsAreWholeAndOnTheirLines)
{
  // The page of the first drawing, and a wider one (a redrawing takes
  // another aspect), whose frame fills the page's width.
  for (float aspect : {1.1f, 1.5f}) {
    restart();
    SCOPED_TRACE(aspect);
    open(skewt(), "lalo=10:-50", aspect);
    Glim view{};
    PLT_get_view(&view);
    Gint err = 0;
    Gtran page{};
    ASSERT_EQ(ginq_norm_tran(1, &err, &page), 0);

    std::vector<std::string> pressures;
    int temperatures = 0;
    GPH_trans(1);
    for (const Prim &p : prims()) {
        if (p.prim != "gtext" || p.tran != 1) continue;
        const Gpt at = p.pts[0];
        gset_char_ht(p.height);
        if (std::fabs(at.x - (view.x_min - 0.01f)) < 1e-5f) {
            // Right-aligned beside the frame: the whole text on the page.
            pressures.push_back(p.text);
            EXPECT_GE(at.x - gget_text_width(p.text.c_str()), page.win.x_min - 1e-5f) << p.text;
        } else if (std::fabs(at.y - (view.y_min - 0.01f)) < 1e-5f) {
            // Hanging below the frame: the middle of its characters (half
            // way up from the base line to the cap line, half a character
            // height below the text point) lies on the isotherm.
            ++temperatures;
            const float ym = at.y - 0.5f * p.height;
            float t = MISSING_F, pr = MISSING_F;
            ASSERT_EQ(MAP_untran(xW_trans(at.x, 1, 2), yW_trans(ym, 1, 2), &t, &pr), 1);
            EXPECT_NEAR(t, std::atof(p.text.c_str()), 0.2) << p.text;
        }
    }
    GPH_trans(2);
    const std::vector<std::string> want = {"1050", "1000", "950", "900", "850", "800", "750", "700", "650", "600", "550",
                                           "500",  "450", "400", "350", "300", "250", "200", "150", "100"};
    EXPECT_EQ(pressures, want);
    EXPECT_GE(temperatures, 8);
    GPH_end(1);
  }
}

TEST_F(SkewT, IsothermsCoverTheWholeFrame)
{
    open(skewt(), "lalo=10:-50");
    MAP_limits lim{};
    MAP_get_limits(&lim);
    // The temperatures along the top edge run from far below the domain's
    // -40 C at the upper-left corner.
    float tl = 0, tr = 0, p = 0;
    MAP_untran(lim.x_min, lim.y_max, &tl, &p);
    MAP_untran(lim.x_max, lim.y_max, &tr, &p);
    ASSERT_LT(tl, -100);
    std::vector<int> crossing;  // isotherms met along the top edge
    for (const Prim &pr : drawn("gpolyline")) {
        if (pr.tran != 2 || pr.pts.size() != 2) continue;
        float t0 = 0, t1 = 0, p0 = 0, p1 = 0;
        MAP_untran(pr.pts[0].x, pr.pts[0].y, &t0, &p0);
        MAP_untran(pr.pts[1].x, pr.pts[1].y, &t1, &p1);
        if (std::fabs(t0 - t1) > 1e-2f) continue;  // an isobar
        // From the bottom of the diagram to its top.
        EXPECT_NEAR(p0, 1050, 1) << t0;
        EXPECT_NEAR(p1, 100, 1) << t0;
        const float x_top = pr.pts[1].y > pr.pts[0].y ? pr.pts[1].x : pr.pts[0].x;
        if (x_top > lim.x_min + 1e-3f && x_top < lim.x_max - 1e-3f) crossing.push_back(static_cast<int>(std::lround(t0)));
    }
    std::vector<int> want;
    for (int t = static_cast<int>(std::ceil(tl / 10)) * 10; t < tr - 1e-3f; t += 10)
        if (t > tl + 1e-3f) want.push_back(t);
    std::sort(crossing.begin(), crossing.end());
    EXPECT_EQ(crossing, want);

    // The isobars reach across the whole frame at every level.
    int isobars = 0;
    for (const Prim &pr : drawn("gpolyline")) {
        if (pr.tran != 2 || pr.pts.size() != 2 || pr.pts[0].y != pr.pts[1].y) continue;
        ++isobars;
        EXPECT_LE(std::min(pr.pts[0].x, pr.pts[1].x), lim.x_min + 1e-3f) << pr.pts[0].y;
        EXPECT_GE(std::max(pr.pts[0].x, pr.pts[1].x), lim.x_max - 1e-3f) << pr.pts[0].y;
    }
    EXPECT_EQ(isobars, 19);  // 1050 to 150 mb
    GPH_end(1);
}

TEST_F(SkewT, BarbsKeepTheirShapeOfTheMap)
{
    // The sounding's winds on a map first, each at the map's centre; on the
    // diagram they stand at their pressures, away from the frame's edges,
    // where parts of them would be clipped.
    struct Wind {
        float p, dir, spd;
    };
    std::vector<Wind> winds;
    for (const Level &l : levels)
        if (l.dir != MISSING_F && l.spd > 2.5f && l.p <= 900 && l.p >= 150) winds.push_back({l.p, l.dir, l.spd});
    ASSERT_GT(winds.size(), 20u);

    open(map_domain(), "");
    std::vector<BarbShape> on_map;
    const Gpt centre = at(40, -100);
    for (const Wind &w : winds) on_map.push_back(shape(barb(centre.x, centre.y, w.dir, w.spd)));
    GPH_end(1);

    restart();
    open(skewt(), "");
    MAP_limits lim{};
    MAP_get_limits(&lim);
    for (size_t k = 0; k < winds.size(); ++k) {
        const Wind &w = winds[k];
        // A column in the middle of the frame, at the wind's pressure.
        const Gpt pos = {(lim.x_min + lim.x_max) / 2, at(0, w.p).y};
        const BarbShape s = shape(barb(pos.x, pos.y, w.dir, w.spd));
        const BarbShape &m = on_map[k];
        ASSERT_EQ(s.angle.size(), m.angle.size()) << w.p << " mb";
        ASSERT_FALSE(m.angle.empty()) << w.p << " mb";
        for (size_t f = 0; f < m.angle.size(); ++f) {
            EXPECT_NEAR(s.angle[f], m.angle[f], 5.0) << w.p << " mb, flag " << f;
            EXPECT_NEAR(s.length[f], m.length[f], 0.1 * m.length[f]) << w.p << " mb, flag " << f;
        }
    }
    GPH_end(1);
}

// A calm circle and a weather symbol are round and square on the device.
TEST_F(SkewT, SymbolsKeepTheirShape)
{
    open(skewt(), "");
    const Gpt c = at(0, 500);
    const float r = 0.05f * MAP_get_vert();
    prims().clear();
    WX_cloud(c.x, c.y, r, '0');
    ASSERT_EQ(prims().size(), 1u);
    const std::vector<Gpt> ring = ndc(prims()[0]);
    const Gpt mid = {xW_NDC(c.x), yW_NDC(c.y)};
    double lo = 1e9, hi = 0;
    for (const Gpt &q : ring) {
        const double d = std::hypot(q.x - mid.x, q.y - mid.y);
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    EXPECT_LT(hi / lo, 1.01) << "the circle is round on the page";
    // The ratio of the stretch: that many x units are as long as one y unit.
    EXPECT_NEAR(WIND_square_ratio() * (xW_NDC(1) - xW_NDC(0)), yW_NDC(1) - yW_NDC(0), 1e-4);
    GPH_end(1);
}

}  // namespace
