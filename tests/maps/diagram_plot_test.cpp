// Soundings on the thermodynamic diagrams, drawn into a text metafile the
// way the map plot draws them: the value lines of the map list item "lalo"
// with their labels, and the winds as point-data barbs.  What the picture
// must show is read back from the kernel's trace as a reader would read the
// chart: whole labels inside the page, temperature labels where their
// isotherms meet the frame, isotherms over the whole frame, the sounding
// across the frame, its temperatures read off the drawn lines, and barbs of
// the same shape as on a map.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/gks_text.h"
#include "maps/windbarb.h"
#include "maps/wx_symb.h"
#include "display/raw_plt.h"
#include "maps/map_plot.h"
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

// The levels of a text table of the kind the University of Wyoming serves
// (PRES HGHT TEMP DWPT RELH MIXR DRCT SKNT THTA THTE THTV), between the
// first "<PRE>" and the next "</PRE>": the rows that give all eleven
// columns.
std::vector<Level> read_table(const std::string &path)
{
    std::ifstream in(path);
    std::vector<Level> out;
    std::string line;
    bool table = false;
    while (std::getline(in, line)) {
        if (line.rfind("<PRE>", 0) == 0) {
            table = true;
            continue;
        }
        if (table && line.find("</PRE>") != std::string::npos) break;
        std::istringstream f(line);
        float v[11];
        int n = 0;
        while (n < 11 && f >> v[n]) ++n;
        if (table && n == 11) out.push_back({v[0], v[2], v[6], v[7]});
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

// ---- the thermodynamic diagrams as the map plot draws them ----

namespace {

// A primitive with the transformations in force when it was drawn.
struct Snap {
    std::string prim;
    std::vector<Gpt> pts;
    std::string text;
    int tran;
    float height, width;  // texts: character height and text width
    int hor, vert;        // texts: alignment
    Gcoords wn1, vp1, wn2, vp2;
};

std::vector<Snap> &snaps()
{
    static std::vector<Snap> s;
    return s;
}

void snap(const char *prim, int num, const Gpt *pts, const char *text, int)
{
    if (std::string(prim) == "gmessage") return;
    const GKS_ws &ws = gks_ws();
    Snap s{prim,
           std::vector<Gpt>(pts, pts + num),
           text ? text : "",
           ws.tran.cur_trans,
           ws.text.text_height,
           0.0f,
           ws.text.horiz_align,
           ws.text.vert_align,
           ws.tran.wn[1],
           ws.tran.vp[1],
           ws.tran.wn[2],
           ws.tran.vp[2]};
    if (s.prim == "gtext") s.width = gget_text_width(s.text.c_str());
    snaps().push_back(s);
}

// Page point (transformation 1) to plane point (transformation 2).
Gpt to_plane(const Snap &s, Gpt p)
{
    const float nx = s.vp1.x_min + (p.x - s.wn1.x_min) * (s.vp1.x_max - s.vp1.x_min) / (s.wn1.x_max - s.wn1.x_min);
    const float ny = s.vp1.y_min + (p.y - s.wn1.y_min) * (s.vp1.y_max - s.vp1.y_min) / (s.wn1.y_max - s.wn1.y_min);
    return {s.wn2.x_min + (nx - s.vp2.x_min) * (s.wn2.x_max - s.wn2.x_min) / (s.vp2.x_max - s.vp2.x_min),
            s.wn2.y_min + (ny - s.vp2.y_min) * (s.wn2.y_max - s.wn2.y_min) / (s.vp2.y_max - s.vp2.y_min)};
}

// The page extent of a drawn text: start, end, base line and cap line.
Glim text_box(const Snap &s)
{
    const Gpt at = s.pts[0];
    float left = at.x;
    if (s.hor == GCENTER_HOR) left -= 0.5f * s.width;
    else if (s.hor == GRIGHT_HOR) left -= s.width;
    float bottom = at.y;
    if (s.vert == GHALF_VERT) bottom -= 0.5f * s.height;
    else if (s.vert == GCAP_VERT) bottom -= s.height;
    return {left, left + s.width, bottom, bottom + s.height};
}

// The middle of a text's characters on the page.
Gpt text_middle(const Snap &s)
{
    const Glim b = text_box(s);
    return {0.5f * (b.x_min + b.x_max), 0.5f * (b.y_min + b.y_max)};
}

float temperature_at(Gpt p)
{
    float t = MISSING_F, pr = MISSING_F;
    MAP_untran(p.x, p.y, &t, &pr);
    return t;
}

// An isotherm as drawn, with the value of its label.
struct Drawn {
    Gpt a, b;
    float label = MISSING_F;
};

// Where the segment p-q meets the line through a and b: the fraction along
// p-q, or -1 when it does not.
double crossing(Gpt p, Gpt q, Gpt a, Gpt b)
{
    const double dx = q.x - p.x, dy = q.y - p.y, ex = b.x - a.x, ey = b.y - a.y;
    const double den = dx * ey - dy * ex;
    if (den == 0) return -1;
    const double t = ((a.x - p.x) * ey - (a.y - p.y) * ex) / den;
    return t >= 0 && t <= 1 ? t : -1;
}

struct DiagramCase {
    const char *what;
    int proj;
    const char *station;  // the sounding's file under sounding/
    float t_min, t_range;  // the domain's temperatures
    const char *lalo;     // the map list
    std::vector<int> pressures;  // the labels beside the frame (none: some left out)
    bool read;            // read the sounding back at 850, 500 and 300 mb
    bool redraw = false;  // drawn on a page of aspect 1.5, as a redrawing in a wider window
};

std::vector<int> every(int from, int to, int step)
{
    std::vector<int> v;
    for (int p = from; p >= to; p -= step) v.push_back(p);
    return v;
}

class Diagrams : public PlotTest {
protected:
    void restart() override
    {
        PlotTest::restart();
        RES_put("device", ("meta," + (dir / "plot.meta").string()).c_str());
        snaps().clear();
        gset_trace(snap);
    }
};

TEST_F(Diagrams, SoundingsReadBackFromTheDrawnLines)
{
    const std::string data = std::string(ZEV_SHARED_DATA) + "/sounding/";
    if (!fs::exists(data + "14061619.OAX") || !fs::exists(data + "oun_uwyo.html"))
        GTEST_SKIP() << "shared sounding data not found in " << data;
    const std::vector<int> by50 = every(1050, 100, 50), by100 = every(1000, 100, 100);
    // The emagram and the rotated tephigram have upright isotherms: their
    // range reaches the cold upper air.  On the tephigram, as on the
    // skew-T, the sounding runs up the chart, and a frame about twice as
    // wide as the sounding's spread shows it across half its width.
    const DiagramCase cases[] = {
        {"skew-T, isobars every 100 mb", 40, "14061619.OAX", -40, 90, "lalo:-10:-100", by100, false},
        {"skew-T, isobars every 50 mb", 40, "14061619.OAX", -40, 90, "lalo:10:-50", by50, true},
        {"skew-T on a wider page", 40, "14061619.OAX", -40, 90, "lalo:10:-50", by50, true, true},
        {"emagram OAX", 42, "14061619.OAX", -80, 120, "lalo:10:-50", by50, true},
        {"emagram OUN", 42, "oun_uwyo.html", -80, 120, "lalo:10:-50", by50, true},
        {"tephigram OAX", 43, "14061619.OAX", -10, 50, "lalo:10:-50", by50, true},
        {"tephigram OUN", 43, "oun_uwyo.html", -10, 35, "lalo:10:-50", by50, true},
        {"rotated tephigram OAX", 44, "14061619.OAX", -80, 120, "lalo:10:-50", {}, true},
        {"rotated tephigram OUN", 44, "oun_uwyo.html", -80, 120, "lalo:10:-50", {}, true},
    };
    for (const DiagramCase &c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        const std::string file = data + c.station;
        const std::vector<Level> levels =
            file.find(".html") != std::string::npos ? read_table(file) : read_sounding(file);
        ASSERT_GT(levels.size(), 50u);
        RES_put("map_file", c.lalo);
        Domain dom;
        DOM_init(&dom);
        dom.proj = c.proj;
        dom.clat = c.t_min;
        dom.dx = c.t_range;
        dom.clon = 1050;
        dom.dy = -950;
        if (!c.redraw) {
            ASSERT_EQ(MAP_plot(&dom), 0);
        } else {
            // A page whose frame fills its width (a redrawing in a wider
            // window): the pressure labels have the least room beside it.
            PLT_set_view_offsets(0.05f, 0.04f, 0.05f, 0.04f);
            ASSERT_EQ(PLT_open(1.5f), 0);
            ASSERT_EQ(MAP_setup(&dom), 0);
            MAP_draw(MAP_PASS_MINUS | MAP_PASS_PLAIN);
            Glim view{};
            PLT_get_view(&view);
            EXPECT_NEAR((view.x_max - view.x_min) / (view.y_max - view.y_min), 1.5f, 0.01f);
        }
        gset_trace(nullptr);
        MAP_limits lim{};
        MAP_get_limits(&lim);
        const float w = lim.x_max - lim.x_min, h = lim.y_max - lim.y_min;
        ASSERT_GT(w, 0);
        ASSERT_GT(h, 0);
        const float tol = 1e-3f * std::max(w, h);
        auto on_frame = [&](Gpt p) {
            return std::fabs(p.x - lim.x_min) < tol || std::fabs(p.x - lim.x_max) < tol ||
                   std::fabs(p.y - lim.y_min) < tol || std::fabs(p.y - lim.y_max) < tol;
        };

        // The labels: whole inside the page; pressures beside the frame,
        // temperatures under it or, where the isotherm enters through the
        // left edge, inside it.
        std::vector<Snap> bottom, left;
        std::map<int, Snap> pressure;
        std::vector<int> pressures;
        for (const Snap &s : snaps()) {
            if (s.prim != "gtext" || s.tran != 1) continue;
            const Glim b = text_box(s);
            EXPECT_GE(b.x_min, s.wn1.x_min - 1e-5f) << s.text;
            EXPECT_LE(b.x_max, s.wn1.x_max + 1e-5f) << s.text;
            EXPECT_GE(b.y_min, s.wn1.y_min - 1e-5f) << s.text;
            EXPECT_LE(b.y_max, s.wn1.y_max + 1e-5f) << s.text;
            if (s.hor == GRIGHT_HOR) {
                pressures.push_back(std::atoi(s.text.c_str()));
                pressure[pressures.back()] = s;
            } else if (s.hor == GCENTER_HOR) {
                bottom.push_back(s);
            } else {
                left.push_back(s);
            }
        }
        if (c.pressures.empty()) {
            // Crowded near the ground: a label standing on the one before
            // it is left out, the others stay, in order.
            const std::vector<int> all = by50;
            EXPECT_TRUE(std::includes(all.rbegin(), all.rend(), pressures.rbegin(), pressures.rend()));
            EXPECT_GE(pressures.size(), all.size() / 2);
        } else {
            EXPECT_EQ(pressures, c.pressures);
        }
        // No label stands on another.
        std::vector<const Snap *> labels;
        for (const Snap &s : snaps())
            if (s.prim == "gtext" && s.tran == 1) labels.push_back(&s);
        for (size_t i = 0; i < labels.size(); ++i)
            for (size_t j = i + 1; j < labels.size(); ++j) {
                const Glim a = text_box(*labels[i]), b = text_box(*labels[j]);
                EXPECT_FALSE(a.x_min < b.x_max && b.x_min < a.x_max && a.y_min < b.y_max && b.y_min < a.y_max)
                    << labels[i]->text << " and " << labels[j]->text;
            }
        for (const Snap &s : bottom) {
            // Centred where its isotherm meets the bottom edge.
            const Gpt at = to_plane(s, text_middle(s));
            EXPECT_NEAR(temperature_at({at.x, lim.y_min}), std::atof(s.text.c_str()), 0.2) << s.text;
            EXPECT_LT(to_plane(s, s.pts[0]).y, lim.y_min) << s.text << " hangs under the frame";
        }
        for (const Snap &s : left) {
            const Gpt at = to_plane(s, text_middle(s));
            EXPECT_NEAR(temperature_at({lim.x_min, at.y}), std::atof(s.text.c_str()), 0.2) << s.text;
            EXPECT_GT(at.x, lim.x_min) << s.text << " stands inside the frame";
        }

        // Every labelled isobar is drawn, from its label at the left edge
        // (the top one of the tephigrams too); on the diagrams whose
        // isobars are level lines each reaches across the whole frame.
        for (const auto &[p, lab] : pressure) {
            const float y_lab = to_plane(lab, lab.pts[0]).y;
            bool found = false;
            for (const Snap &s : snaps()) {
                if (s.prim != "gpolyline" || s.tran != 2 || s.pts.size() < 2) continue;
                float t0 = 0, p0 = 0, t1 = 0, p1 = 0;
                MAP_untran(s.pts.front().x, s.pts.front().y, &t0, &p0);
                MAP_untran(s.pts.back().x, s.pts.back().y, &t1, &p1);
                if (std::fabs(p0 - p) > 0.01f * p || std::fabs(p1 - p) > 0.01f * p) continue;
                float x0 = s.pts.front().x, x1 = x0;
                for (const Gpt &q : s.pts) {
                    x0 = std::min(x0, q.x);
                    x1 = std::max(x1, q.x);
                }
                if (std::fabs(x0 - lim.x_min) > tol) continue;
                EXPECT_NEAR(s.pts.front().x == x0 ? s.pts.front().y : s.pts.back().y, y_lab, 0.002f * h) << p;
                if (c.proj == 40 || c.proj == 41 || c.proj == 42) {
                    EXPECT_NEAR(x1, lim.x_max, tol) << p << " mb across";
                }
                found = true;
            }
            EXPECT_TRUE(found) << p << " mb is labelled and drawn";
        }

        // Isotherms: every 10 C isotherm that crosses the frame is drawn
        // from edge to edge and carries its label where it enters.
        float t_lo = 1e9f, t_hi = -1e9f;
        for (Gpt corner : {Gpt{lim.x_min, lim.y_min}, Gpt{lim.x_min, lim.y_max}, Gpt{lim.x_max, lim.y_min},
                           Gpt{lim.x_max, lim.y_max}}) {
            t_lo = std::min(t_lo, temperature_at(corner));
            t_hi = std::max(t_hi, temperature_at(corner));
        }
        std::vector<Drawn> isotherms;
        std::vector<const Snap *> others;
        for (const Snap &s : snaps()) {
            if (s.prim != "gpolyline" || s.tran != 2) continue;
            const float t0 = temperature_at(s.pts.front()), t1 = temperature_at(s.pts.back());
            if (s.pts.size() == 2 && std::fabs(t0 - t1) < 1e-2f) isotherms.push_back({s.pts[0], s.pts[1]});
            else others.push_back(&s);
        }
        // Those on the frame's edges or through a corner may be drawn too.
        std::vector<int> drawn_values, want_values;
        for (int t = static_cast<int>(std::floor(t_lo / 10)) * 10; t <= t_hi; t += 10)
            if (t > t_lo + 0.01f && t < t_hi - 0.01f) want_values.push_back(t);
        for (Drawn &d : isotherms) {
            const int v = static_cast<int>(std::lround(temperature_at(d.a)));
            drawn_values.push_back(v);
            EXPECT_TRUE(on_frame(d.a) && on_frame(d.b)) << v << " C ends on the frame";
            const Gpt entry = d.a.y <= d.b.y ? d.a : d.b;
            const bool from_left = std::fabs(entry.x - lim.x_min) < tol && entry.y > lim.y_min + tol;
            for (const Snap &s : from_left ? left : bottom) {
                const Gpt at = to_plane(s, text_middle(s));
                const bool here = from_left ? std::fabs(at.y - entry.y) < 0.01f * h : std::fabs(at.x - entry.x) < 0.01f * w;
                if (here && std::atoi(s.text.c_str()) == v) d.label = static_cast<float>(v);
            }
            EXPECT_NE(d.label, MISSING_F) << v << " C is labelled where it enters" << (from_left ? " (left)" : "");
        }
        std::sort(drawn_values.begin(), drawn_values.end());
        for (int v : want_values)
            EXPECT_TRUE(std::binary_search(drawn_values.begin(), drawn_values.end(), v)) << v << " C is drawn";
        for (int v : drawn_values) {
            EXPECT_GE(v, t_lo - 0.01f);
            EXPECT_LE(v, t_hi + 0.01f);
        }

        // The sounding across the frame.
        float sx0 = 1e9f, sx1 = -1e9f, sy0 = 1e9f, sy1 = -1e9f;
        for (const Level &l : levels) {
            if (l.t == MISSING_F) continue;
            const Gpt p = at(l.t, l.p);
            if (p.x < lim.x_min || p.x > lim.x_max || p.y < lim.y_min || p.y > lim.y_max) continue;
            sx0 = std::min(sx0, p.x);
            sx1 = std::max(sx1, p.x);
            sy0 = std::min(sy0, p.y);
            sy1 = std::max(sy1, p.y);
        }
        if (c.proj != 40) {
            EXPECT_GE((sx1 - sx0) / w, 0.5) << "across the frame";
            EXPECT_GE((sy1 - sy0) / h, 0.5) << "up the frame";
        }
        if (!c.read) continue;

        // A reader's values: the sounding's point on the isobar that the
        // pressure label names, between the two isotherms on either side
        // of it along that isobar.
        for (int p : {850, 500, 300}) {
            SCOPED_TRACE(p);
            float want = MISSING_F;
            for (const Level &l : levels)
                if (l.p == p) want = l.t;
            ASSERT_NE(want, MISSING_F);
            ASSERT_EQ(pressure.count(p), 1u);
            const Snap &lab = pressure[p];
            const float y_lab = to_plane(lab, lab.pts[0]).y;
            const Snap *isobar = nullptr;
            for (const Snap *s : others)
                for (const Gpt &q : {s->pts.front(), s->pts.back()})
                    if (std::fabs(q.x - lim.x_min) < tol && std::fabs(q.y - y_lab) < 0.002f * h) isobar = s;
            ASSERT_NE(isobar, nullptr) << "no isobar at its label";
            // Positions along the isobar: of the sounding's point and of
            // each isotherm crossing it.
            const Gpt pt = at(want, static_cast<float>(p));
            double along = 0, best = 1e30, at_point = 0;
            std::vector<std::pair<double, float>> marks;
            for (size_t k = 1; k < isobar->pts.size(); ++k) {
                const Gpt a = isobar->pts[k - 1], b = isobar->pts[k];
                const double len = std::hypot(b.x - a.x, b.y - a.y);
                for (const Drawn &d : isotherms) {
                    const double t = crossing(a, b, d.a, d.b);
                    if (t >= 0 && d.label != MISSING_F) marks.push_back({along + t * len, d.label});
                }
                const double u = len > 0 ? std::clamp(((pt.x - a.x) * (b.x - a.x) + (pt.y - a.y) * (b.y - a.y)) /
                                                          (len * len), 0.0, 1.0)
                                         : 0.0;
                const double dist = std::hypot(a.x + u * (b.x - a.x) - pt.x, a.y + u * (b.y - a.y) - pt.y);
                if (dist < best) {
                    best = dist;
                    at_point = along + u * len;
                }
                along += len;
            }
            EXPECT_LT(best, 0.002 * h) << "the sounding's point lies on the drawn isobar";
            std::sort(marks.begin(), marks.end());
            const std::pair<double, float> *before = nullptr, *after = nullptr;
            for (const auto &m : marks) {
                if (m.first <= at_point) before = &m;
                if (m.first >= at_point && !after) after = &m;
            }
            ASSERT_TRUE(before && after) << "isotherms on both sides";
            const double f = after->first > before->first ? (at_point - before->first) / (after->first - before->first) : 0;
            EXPECT_NEAR(before->second + f * (after->second - before->second), want, 0.5);
        }
    }
}

// Every thermodynamic diagram, in windows of three sizes, opened by the map
// plot and drawn by it into a plot already open (a zoom, a resize, a
// caller's plot): the labels of the mandatory isobars and of 0 C are
// drawn, every label whole on the page and none on another, and the frame
// keeps the room for them whichever path opened the plot.
TEST_F(Diagrams, MandatoryLabelsOnEveryDiagramWindowAndPath)
{
    struct Kind {
        int proj;
        float t_min, t_range;
    } kinds[] = {{40, -40, 90}, {41, -40, 90}, {42, -80, 120}, {43, -10, 50}, {44, -80, 120}};
    const int mandatory[] = {1000, 850, 700, 500, 300, 250, 200, 100};
    Glim opened_view{};
    for (const Kind &k : kinds)
        for (const char *size : {"900x900", "800x600", "400x300"})
            for (const bool open_first : {false, true}) {
                SCOPED_TRACE(std::to_string(k.proj) + " " + size + (open_first ? " into an open plot" : ""));
                restart();
                RES_put("geometry", size);
                RES_put("map_file", "lalo:10:-50");
                Domain dom;
                DOM_init(&dom);
                dom.proj = k.proj;
                dom.clat = k.t_min;
                dom.dx = k.t_range;
                dom.clon = 1050;
                dom.dy = -950;
                if (open_first) {
                    // A plot opened without the diagram's room for labels.
                    ASSERT_EQ(PLT_open(1.0f), 0);
                }
                snaps().clear();
                ASSERT_EQ(MAP_plot(&dom), 0);
                Glim view{};
                PLT_get_view(&view);
                std::vector<int> pressures;
                bool zero = false;
                std::vector<Glim> boxes;
                for (const Snap &s : snaps()) {
                    if (s.prim != "gtext" || s.tran != 1) continue;
                    const Glim b = text_box(s);
                    EXPECT_GE(b.x_min, s.wn1.x_min - 1e-5f) << s.text;
                    EXPECT_LE(b.x_max, s.wn1.x_max + 1e-5f) << s.text;
                    EXPECT_GE(b.y_min, s.wn1.y_min - 1e-5f) << s.text;
                    EXPECT_LE(b.y_max, s.wn1.y_max + 1e-5f) << s.text;
                    for (const Glim &o : boxes)
                        EXPECT_FALSE(b.x_min < o.x_max && o.x_min < b.x_max && b.y_min < o.y_max && o.y_min < b.y_max)
                            << s.text << " stands on another label";
                    boxes.push_back(b);
                    if (s.hor == GRIGHT_HOR) pressures.push_back(std::atoi(s.text.c_str()));
                    else if (std::atof(s.text.c_str()) == 0.0 && s.text.find('0') != std::string::npos) zero = true;
                }
                for (int p : mandatory)
                    EXPECT_NE(std::find(pressures.begin(), pressures.end(), p), pressures.end()) << p << " mb";
                EXPECT_TRUE(zero) << "0 C";
                // The frame fits the page as when the map plot opens it,
                // with the room for the labels beside it.
                if (!open_first) {
                    opened_view = view;
                } else {
                    EXPECT_NEAR(view.x_min, opened_view.x_min, 1e-3f);
                    EXPECT_NEAR(view.x_max, opened_view.x_max, 1e-3f);
                    EXPECT_NEAR(view.y_min, opened_view.y_min, 1e-3f);
                    EXPECT_NEAR(view.y_max, opened_view.y_max, 1e-3f);
                }
            }
}

}  // namespace
