// The map plotting program's loop drawn into a text metafile: the station
// plot of a list of labels, the text, marker and range-ring entries, the
// entries whose numbers cannot be read, data files by their kind, the
// corner report, the view of the diagrams, the colour bar drawn once, and
// a whole plot in batch to PostScript.  What is drawn is read back from
// the kernel's trace.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "maps/map_plot.h"
#include "point_plot_fixture.h"

namespace {

using namespace plottest;
using Texts = std::vector<std::string>;

constexpr float KM_PER_DEGREE = 111.195f;  // of MAP_offset's sphere

class MapPlot : public PlotTest {
protected:
    Domain dom = map_domain();

    void restart() override
    {
        PlotTest::restart();
        RES_put("device", ("meta," + (dir / "plot.meta").string()).c_str());
        gset_trace(record);
    }
    // Runs a first call with the data list `entries` (one a line): the
    // plot opens, draws and closes.
    void plot(const std::string &entries)
    {
        if (!entries.empty()) put_list("filename", entries);
        prims().clear();
        posted().clear();
        EXPECT_EQ(MAP_plot(&dom), 0);
        EXPECT_EQ(gchk_graphics(), 0) << "the first call closes the plot";
    }
    // The texts drawn in the map plane (the labels are drawn on the page).
    static Texts plane_texts()
    {
        Texts out;
        for (const Prim &p : drawn("gtext"))
            if (p.tran == 2) out.push_back(p.text);
        return out;
    }
    static Texts page_texts()
    {
        Texts out;
        for (const Prim &p : drawn("gtext"))
            if (p.tran != 2) out.push_back(p.text);
        return out;
    }
};

TEST_F(MapPlot, StationPlotOnlyWithALabelList)
{
    const struct {
        const char *list;
        const char *identifier;
        const char *prior;
        Texts stations;
    } cases[] = {
        {"ul:Stations\nlr:Bottom_line", "DEN:39.8:-104.9:Denver_Intl", nullptr, {"Denver Intl"}},
        {"UL:Stations", "DEN", nullptr, {"DEN"}},
        {"", nullptr, "4", {"DEN", "BOU", "GJT", "BGTL"}},
        // Any other entry prevents it.
        {"ul:Stations\nmark:40:-100:star", "DEN", nullptr, {}},
        {"ul:Stations\nmap", "DEN", nullptr, {}},
        // Nothing asks for it.
        {"ul:Stations", nullptr, nullptr, {}},
        {"ul:Stations", "", nullptr, {}},
    };
    for (const auto &c : cases) {
        restart();
        if (c.identifier) put_list("identifier", c.identifier);
        if (c.prior) RES_put("stat_prior", c.prior);
        plot(c.list);
        EXPECT_EQ(plane_texts(), c.stations) << c.list;
    }
    // The station is drawn where its list item puts it, and both labels
    // are drawn ('_' a blank in a label template).
    put_list("identifier", "DEN:39.8:-104.9:Denver_Intl");
    plot("ul:Stations\nlr:Bottom_line");
    const auto got = drawn("gtext");
    ASSERT_FALSE(got.empty());
    expect_at(got[0], at(39.8f, -104.9f), "Denver Intl");
    const Texts labels = page_texts();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Stations"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Bottom line"), labels.end());
}

TEST_F(MapPlot, MapPassesAroundTheData)
{
    // Before the data the items marked '-' and the plain ones, "map" the
    // plain ones, after the data the items marked '+', then the labels.
    plot("ul:Title\nmap\nMAP\n");
    EXPECT_EQ(posted(), (Texts{"Map: under.map", "Map: plain.map", "Map: plain.map", "Map: plain.map",
                               "Map: over.map", "Labels"}));
}

TEST_F(MapPlot, MarkerNames)
{
    const struct {
        const char *name;
        int marker;
    } cases[] = {
        {"star", 3},  {"*", 3},     {"12", 12},  {"dot", 8},   {"dotted", 8}, {"pnt", 1},  {".", 1},
        {"plus", 2},  {"+", 2},     {"crcl", 4}, {"circle", 4}, {"o", 4},     {"x", 5},    {"X", 5},
        {"sqr", 6},   {"square", 6}, {"#", 6},   {"tri", 7},   {"^", 7},      {"itri", 9}, {"v", 9},
    };
    std::string list;
    for (const auto &c : cases) list += std::string("mark:40:-100:") + c.name + "\n";
    plot(list);
    const auto marks = drawn("gpolymarker");
    ASSERT_EQ(marks.size(), std::size(cases));
    for (size_t i = 0; i < marks.size(); i++) {
        EXPECT_EQ(marks[i].marker, cases[i].marker) << cases[i].name;
        expect_at(marks[i], at(40, -100), cases[i].name);
    }
}

TEST_F(MapPlot, TextsAndRangeRings)
{
    RES_put("plot_scale", "2");
    plot("xy:-100:30:Plane_text\nTEXT:45:-90:Earth text\nrange:40:-100:100\n");
    EXPECT_EQ(plane_texts(), (Texts{"Plane_text", "Earth text"}));
    const auto got = drawn("gtext");
    expect_at(got[0], Gpt{-100, 30}, "xy:");
    expect_at(got[1], at(45, -90), "text:");
    // The text height is 0.018 of the map height times the scale.
    EXPECT_NEAR(got[0].height, 0.018f * 90 * 2, 1e-4);

    // 100 nautical miles: a ring of 185.2 km, 49 points from north round.
    std::vector<Prim> rings;
    for (const Prim &p : drawn("gpolyline"))
        if (p.tran == 2 && p.pts.size() == 49) rings.push_back(p);
    ASSERT_EQ(rings.size(), 1u);
    float lat = 0, lon = 0;
    MAP_untran(rings[0].pts[0].x, rings[0].pts[0].y, &lat, &lon);
    EXPECT_NEAR(lat, 40 + 185.2f / KM_PER_DEGREE, 1e-3);
    EXPECT_NEAR(lon, -100, 1e-3);
    MAP_untran(rings[0].pts[12].x, rings[0].pts[12].y, &lat, &lon);
    EXPECT_NEAR(lat, 40, 1e-3);
    EXPECT_NEAR(lon, -100 + 185.2f / (KM_PER_DEGREE * std::cos(40 * 3.14159265f / 180)), 1e-3);
}

TEST_F(MapPlot, EntriesWithoutTheirNumbersDrawNothing)
{
    plot("xy:\nxy:5\nxy:5:6\ntext:45\ntext:45:-90\nmark:40:-100\nmark:40\nmark:40:-100:\n"
         "range:40:-100\nrange::\nrange:40:-100:-9999\nxy:-100:20:After\n");
    EXPECT_EQ(plane_texts(), Texts{"After"});
    EXPECT_TRUE(drawn("gpolymarker").empty());
    for (const Prim &p : drawn("gpolyline")) EXPECT_NE(p.pts.size(), 49u) << "a range ring";
    EXPECT_TRUE(printed(192).empty());
}

TEST_F(MapPlot, LongEntriesAreBounded)
{
    const std::string text(300, 't');
    const std::string name(300, 'n');
    plot("xy:-100:30:" + text + "\n" + name + "\nxy:-100:20:After\n");
    // The kernel's formatted text holds 99 characters.
    EXPECT_EQ(plane_texts(), (Texts{std::string(99, 't'), "After"}));
    const Texts errors = printed(192);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("FILE_add_path: file name too long (", 0), 0u) << errors[0];
}

TEST_F(MapPlot, DataFilesByTheirKind)
{
    write("obs", "ZEVRAW\n12Z 15 JUN 24\n!Surface obs\nid lat lon\ntemp:Temperature:\n$\n"
                 "K000 40 -100 25\nK001 41 -101 7\n");
    write("shapes.meta", "ZEVMETA\nPL 3 -101,39 -100,40 -99,39\n");
    write("notes.txt", "plain text, no magic\n");
    RES_put("raw_path", dir.c_str());
    plot("obs\nshapes.meta\n");
    // Point data: its values, and its description and date as labels.
    EXPECT_EQ(plane_texts(), (Texts{"25", "7"}));
    const Texts labels = page_texts();
    EXPECT_NE(std::find(labels.begin(), labels.end(), "Surface obs"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "12Z 15 JUN 24"), labels.end());
    // The metafile is replayed.
    bool replayed = false;
    for (const Prim &p : drawn("gpolyline")) replayed = replayed || (p.pts.size() == 3 && p.pts[1].y == 40);
    EXPECT_TRUE(replayed);
    EXPECT_TRUE(printed(192).empty());

    // Anything else is tried as point data after a warning.
    messages().clear();
    plot("notes.txt\n");
    EXPECT_EQ(printed(192), Texts{"File may not be in raw format, trying anyway!\n"});
}

TEST_F(MapPlot, GribFileIsTriedAsPointData)
{
    const std::string shared = std::string(ZEV_SHARED_DATA) + "/grib2/ds.sky.grib2";
    if (!fs::exists(shared)) GTEST_SKIP() << "shared data not found: " << shared;
    // Linked into the scratch folder: a '-' in the folders of the tree
    // would be read as the field selection of a point-data file name.
    const std::string grib = (dir / "ds.sky.grib2").string();
    fs::create_symlink(shared, grib);
    plot(grib + "\n");
    EXPECT_EQ(printed(192), Texts{"File may not be in raw format, trying anyway!\n"});

    // Plot types 10 to 23 analyse the entry onto a grid: it is not tried
    // as point data.
    for (int type : {10, 15, 23}) {
        messages().clear();
        FLAG_set(FLAG_PLOT_TYPE, type);
        plot(grib + "\n");
        const Texts errors = printed(192);
        EXPECT_EQ(std::count(errors.begin(), errors.end(), "File may not be in raw format, trying anyway!\n"), 0)
            << type;
    }
}

// With a contour plot type a point-data entry is analysed onto a grid and
// the grid is drawn: colour fills for type 15, lines for type 12.
TEST_F(MapPlot, AnalysedEntryIsContoured)
{
    std::string obs = "ZEVRAW\n12Z 15 JUN 24\n!Surface obs\nid lat lon\ntemp:Temperature:\n$\n";
    for (int k = 0; k < 48; ++k) {
        const int lat = 34 + k % 8, lon = -110 + 2 * (k / 8) + k % 3;
        obs += "K" + std::to_string(k) + " " + std::to_string(lat) + " " + std::to_string(lon) + " " +
               std::to_string(2 * lat - lon) + "\n";
    }
    write("obs", obs);

    const struct {
        int type;
        const char *prim;    // what the contours are drawn with
        const char *absent;  // and what they are not drawn with
        size_t colours;      // at least
    } cases[] = {{15, "gfill_area", "", 5}, {12, "gpolyline", "gfill_area", 1}};
    for (const auto &c : cases) {
        restart();
        RES_put("raw_path", dir.c_str());
        RES_put("color_fill", "2-6");
        RES_put("con_interval", "4");
        FLAG_set(FLAG_PLOT_TYPE, c.type);
        plot((dir / "obs").string() + "\n");
        // The grid is the map's: it is drawn in its grid-index window.
        int shapes = 0, others = 0;
        std::vector<int> colours;
        for (const Prim &p : prims()) {
            if (p.tran != 3) continue;
            if (p.prim == c.prim) {
                ++shapes;
                if (std::find(colours.begin(), colours.end(), p.color) == colours.end()) colours.push_back(p.color);
            }
            others += p.prim == c.absent;
        }
        // The analysed values run from 167 to 191: levels every 4, the
        // fills in all five colours of the bands.
        EXPECT_GT(shapes, 50) << c.type;
        EXPECT_GE(colours.size(), c.colours) << c.type;
        EXPECT_EQ(others, 0) << c.type;
        const Texts labels = page_texts();
        EXPECT_NE(std::find(labels.begin(), labels.end(), "LO: 167.0  HI: 191.0"), labels.end()) << c.type;
        const Texts progress = printed(3840);
        EXPECT_NE(std::find(progress.begin(), progress.end(), "Contouring data for Surface obs\n\n"),
                  progress.end())
            << c.type;
    }
}

TEST_F(MapPlot, CornerReport)
{
    MESS_set(1, M_OUT4);
    plot("");
    const Texts want = {
        "Up  Left: -190.000,  85.000 Lat:   85.000 Lon:  170.000\n",
        "Up  Rght:  -10.000,  85.000 Lat:   85.000 Lon:  -10.000\n",
        "Low Left: -190.000,  -5.000 Lat:   -5.000 Lon:  170.000\n",
        "Low Rght:  -10.000,  -5.000 Lat:   -5.000 Lon:  -10.000\n",
    };
    Texts got;
    for (const auto &[level, text] : messages())
        if (level == M_OUT4) got.push_back(text);
    EXPECT_EQ(got, want);
}

TEST_F(MapPlot, ViewOfTheDiagrams)
{
    const struct {
        int proj;
        Glim offsets;  // left, right, bottom, top
        float aspect;
    } cases[] = {
        {40, {0.05f, 0.04f, 0.05f, 0.04f}, 1.1f},
        {41, {0.05f, 0.04f, 0.05f, 0.04f}, 1.1f},
        {42, {0.05f, 0.04f, 0.05f, 0.04f}, 1.1f},
        {44, {0.05f, 0.04f, 0.05f, 0.04f}, 1.1f},
        // The tephigram's frame takes the shape of its window.
        {43, {0.05f, 0.04f, 0.05f, 0.04f}, 0.0f},
        {22, {0.06f, 0.05f, 0.05f, 0.035f}, 1.5f},
        {24, {0.06f, 0.05f, 0.05f, 0.035f}, 2.0f},
        {2, {0, 0, 0.04f, 0.04f}, 2.0f},
    };
    for (const auto &c : cases) {
        restart();
        DOM_init(&dom);
        dom.proj = c.proj;
        dom.clat = -40;
        dom.clon = 1000;
        dom.dx = 80;
        dom.dy = -900;
        dom.nx = 21;
        dom.ny = 11;
        if (c.proj == 24) {
            dom.clat = 0;
            dom.clon = 5;
            dom.dx = 10;
            dom.dy = 40;
        }
        if (c.proj == 2) dom = map_domain();
        plot("");
        Glim off{};
        PLT_get_view_offsets(&off);
        EXPECT_FLOAT_EQ(off.x_min, c.offsets.x_min) << c.proj;
        EXPECT_FLOAT_EQ(off.x_max, c.offsets.x_max) << c.proj;
        EXPECT_FLOAT_EQ(off.y_min, c.offsets.y_min) << c.proj;
        EXPECT_FLOAT_EQ(off.y_max, c.offsets.y_max) << c.proj;
        Glim v{};
        PLT_get_view(&v);
        float aspect = c.aspect;
        if (aspect == 0.0f) {
            MAP_limits lim{};
            MAP_get_limits(&lim);
            aspect = (lim.x_max - lim.x_min) / (lim.y_max - lim.y_min);
        }
        EXPECT_NEAR((v.x_max - v.x_min) / (v.y_max - v.y_min), aspect, 2e-3) << c.proj;
    }
}

TEST_F(MapPlot, ColourBarDrawnOnce)
{
    write("obs", "ZEVRAW\n12Z 15 JUN 24\n!Surface obs\nid lat lon\ntemp:Temperature:\n$\n"
                 "K000 40 -100 5\nK001 41 -101 15\n");
    RES_put("raw_path", dir.c_str());
    RES_put("plot_param", "bar");
    RES_put("con_base", ">0,<20");
    RES_put("con_interval", "5");
    plot("obs\nobs\n");
    // The bar's boxes on the page, after the first file and before the
    // second.
    std::vector<size_t> boxes, values;
    for (size_t i = 0; i < prims().size(); i++) {
        const Prim &p = prims()[i];
        if (p.prim == "gfill_area" && p.tran == 1) boxes.push_back(i);
        if (p.prim == "gtext" && p.tran == 2) values.push_back(i);
    }
    ASSERT_EQ(values.size(), 4u);
    ASSERT_FALSE(boxes.empty());
    EXPECT_GT(boxes.front(), values[1]);
    EXPECT_LT(boxes.back(), values[2]);
}

TEST_F(MapPlot, NothingToDraw)
{
    FLAG_set(FLAG_PLOT_TYPE, 99);
    plot("xy:-100:30:Text\n");
    EXPECT_TRUE(prims().empty());
    EXPECT_TRUE(printed(192).empty());
}

// A whole plot in batch: the run moves into the background when the plot
// is closed; that part writes the PostScript page and a marker.
TEST(MapPlotBatch, PostScriptPage)
{
    char tmpl[] = "/tmp/map_plot_psXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    std::ofstream(dir / "sao.cty") << kStations;
    std::ofstream(dir / "zev.clr") << kColours;
    // The stroke fonts beside them, for the labels.
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(ZEV_FONT_DIR)) fs::create_symlink(e.path(), dir / e.path().filename(), ec);
    const fs::path ps = dir / "plot.ps", marker = dir / "done";
    const std::string cmd = std::string(ZEV_HELPER_DIR) + "/map_plot_batch " + ps.string() + " " +
                            marker.string() + " " + dir.string() + " 'ul:Stations' 'lr:Bottom'";
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream m(marker);
    std::string line;
    std::getline(m, line);
    EXPECT_EQ(line, "plotted 0 stations 4");
    std::ifstream f(ps);
    const std::string text((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(text.rfind("%!PS", 0), 0u);
    EXPECT_NE(text.find("%%Message: Labels"), std::string::npos);
    EXPECT_NE(text.find("showpage"), std::string::npos);
    fs::remove_all(dir, ec);
}

}  // namespace
