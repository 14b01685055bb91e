// Colour lists and label settings of whole contour plots, as a user gives
// them: a fill list of colour names handed to the contour plot before its
// window is open, a list with a name the colour table lacks, a label item
// written with the wrong separator, and a line plot whose "color_fill" is
// an image enhancement (levels far from the data).  The contour plot draws
// into a text metafile; every primitive and message is recorded.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zevgks.h"
#include "zevgrd.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "core/var_tool.h"
#include "display/cont.h"
#include "display/cont_intern.h"
#include "display_fixture.h"
#include "graphics/colors.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_ws.h"
#include "gridcalc/grd_tool.h"
#include "maps/map.h"
#include "maps/plt_labl.h"
#include "maps/plt_param.h"
#include "maps/plt_tool.h"

namespace fs = std::filesystem;

namespace {

struct Prim {
    std::string prim;
    int tran;
    int color;
    std::string text;
};

std::vector<Prim> &prims()
{
    static std::vector<Prim> p;
    return p;
}

void record(const char *prim, int, const Gpt *, const char *text, int color)
{
    if (std::string(prim) == "gmessage") return;
    prims().push_back({prim, gks_ws().tran.cur_trans, color, text ? text : ""});
}

std::vector<std::string> &messages()
{
    static std::vector<std::string> m;
    return m;
}
void capture(M_type, const std::string &text) { messages().push_back(text); }

// Colour indices of the test's table.
enum { BLACK = 0, WHITE = 1, RED = 2, GREEN = 3, BLUE = 4, YELLOW = 5 };

class ContColourList : public ::testing::Test {
protected:
    fs::path dir;
    std::vector<float> values;
    GRD_report grid{};

    void SetUp() override
    {
        char tmpl[] = "/tmp/cont_colourXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::ofstream(dir / "zev.clr") << "black 0 0 0\nwhite 1 1 1\nred 1 0 0\ngreen 0 1 0\nblue 0 0 1\n"
                                          "yellow 1 1 0\n";
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(ZEV_FONT_DIR)) fs::create_symlink(e.path(), dir / e.path().filename(), ec);
        for (const char *name : {"ir.enh", "variable.lup", "units.lup", "source.lup", "mod_name.lup", "grib2_var.lup"})
            fs::copy_file(fs::path(ZEV_ETC_DIR) / name, dir / name, ec);
        reset();
        // Heights of a 500 mb chart: 5000 to 5800 m rising to the south-east
        // over a 21 x 11 latitude/longitude grid.
        GRD_init(&grid);
        grid.domain.proj = 2;
        grid.domain.nx = 21;
        grid.domain.ny = 11;
        grid.domain.clat = 40;
        grid.domain.clon = -100;
        grid.domain.dx = grid.domain.dy = 1;
        grid.domain.plat = 0;
        grid.domain.plon = -100;
        values.resize(21 * 11);
        for (int j = 0; j < 11; ++j)
            for (int i = 0; i < 21; ++i) values[j * 21 + i] = 5000.0f + 30.0f * i + 20.0f * j;
        grid.grid = values.data();
        std::snprintf(grid.info, sizeof grid.info, "%s", "500 mb Height (m)");
        std::snprintf(grid.datim, sizeof grid.datim, "%s", "12Z 15 MAY 2012");
    }
    void TearDown() override
    {
        gset_trace(nullptr);
        if (gchk_graphics()) GPH_end(1);
        reset();
        MESS_set_writer(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void reset()
    {
        dispfix::reset_modules();
        GPH_clear_state();
        VAR_init();
        MAP_reset_lists();
        PLT_param_reset();
        FLAG_setplot(DRAW_ANY, 1);
        FLAG_set(FLAG_PLOT_TYPE, MISSING);
        FLAG_set(FLAG_DEVICE, MISSING);
        // Not in batch: a batch plot ends the program when it closes.
        FLAG_set_batch(0);
        messages().clear();
        MESS_set_writer(capture);
        RES_put("file_path", dir.c_str());
        RES_put("device", ("meta," + (dir / "plot.meta").string()).c_str());
        RES_put("map_file", "lalo:10:red");
    }
    // The contour plot of the grid with the plot format `format`, its
    // window opened by the plot itself (the colour table not yet read when
    // the plot is set up).
    void plot(const char *format)
    {
        std::snprintf(VAR_get_format(0), 101, "%s", format);
        prims().clear();
        gset_trace(record);
        ASSERT_EQ(CONT_plot_grid(&grid, &grid.domain, nullptr), 0);
        gset_trace(nullptr);
    }
    static int count(const char *text)
    {
        return static_cast<int>(std::count_if(messages().begin(), messages().end(),
                                              [&](const std::string &m) { return m.find(text) != std::string::npos; }));
    }
    // The colours of the contour primitives of one kind: the grid lies on
    // the map's own domain and is drawn in its index space (transformation
    // 3), apart from the graticule.
    static std::vector<int> colours(const char *prim)
    {
        std::vector<int> c;
        for (const Prim &p : prims())
            if (p.prim == prim && p.tran == 3) c.push_back(p.color);
        return c;
    }
    // The numbers written in transformation `tran`: the line labels in the
    // grid's index space (3), the bar's numbers on the page (1).
    static std::vector<double> numbers(int tran)
    {
        std::vector<double> n;
        for (const Prim &p : prims()) {
            if (p.prim != "gtext" || p.tran != tran || p.text.empty()) continue;
            char *end = nullptr;
            const double v = std::strtod(p.text.c_str(), &end);
            if (end != p.text.c_str() && *end == '\0') n.push_back(v);
        }
        return n;
    }
};

// The primitives of a plot as a comparable text: kind, transformation,
// colour and text of each; with `tran` only the texts written there.
std::vector<std::string> drawn(int tran = -1)
{
    std::vector<std::string> d;
    for (const Prim &p : prims())
        if (tran < 0 || (p.prim == "gtext" && p.tran == tran))
            d.push_back(p.prim + " t" + std::to_string(p.tran) + " c" + std::to_string(p.color) + " " + p.text);
    return d;
}

TEST_F(ContColourList, NamesOfTheTableNeedNoWordAndAnUnknownOneIsLeftOut)
{
    // Known names: no message, and the bands take their colours.
    RES_put("color_fill", "blue,red,green,yellow");
    plot("cf:in=100");
    EXPECT_EQ(count("Unknown colour"), 0);
    std::vector<int> fills = colours("gfill_area");
    ASSERT_FALSE(fills.empty());
    for (int c : {BLUE, RED, GREEN, YELLOW})
        EXPECT_NE(std::find(fills.begin(), fills.end(), c), fills.end()) << "colour " << c;

    // One unknown name: one message naming it, and the entry left out: no
    // band is drawn in a colour it did not name, neither the map's
    // background (black) nor the line colour (white, before, after "the
    // default colour is used").
    reset();
    RES_put("color_fill", "blue,goldish,green,yellow");
    plot("cf:in=100");
    EXPECT_EQ(count("Unknown colour"), 0);
    EXPECT_EQ(count("CONT_decode_fill_color: Invalid colour: goldish: goldish names no colour, the entry is left "
                    "out\n"),
              1);
    fills = colours("gfill_area");
    ASSERT_FALSE(fills.empty());
    for (int c : fills) EXPECT_TRUE(c == BLUE || c == GREEN || c == YELLOW) << "a band in colour " << c;
}

TEST_F(ContColourList, LabelItemWithTheWrongSeparatorIsSaid)
{
    // ':' ends an item of the format: "lab=2:2:4:4" is refused as a whole
    // and the line labels stay on (skip 2), where it read as "lab=2" (no
    // labels) before.
    plot("ln:in=100:lab=2:2:4:4");
    EXPECT_EQ(count("CONT_format_decode_type: Invalid value: lab=2:2:4:4"), 1);
    EXPECT_EQ(CONT_st().label_skip, 2);
    EXPECT_FALSE(colours("gpolyline").empty());

    // The right form is taken without a word.
    reset();
    plot("ln:in=100:lab=2.2.4.4");
    EXPECT_EQ(count("Invalid value"), 0);
    EXPECT_EQ(CONT_st().label_skip, 2);
    EXPECT_EQ(CONT_st().x_label_space, 4);
}

TEST_F(ContColourList, LinePlotWithAnEnhancementTableDrawsItsLines)
{
    // The infrared enhancement's levels (0 to 160) miss heights of 5000 to
    // 5800 m: the plot says so and draws its lines every 60 m in the line
    // colour, the very lines of the plot without the list (whose default
    // bands, here, include names this six-colour table lacks: lines of
    // such a band are not drawn, with the list or without it).
    plot("ln:in=60");
    const std::vector<std::string> plain = drawn();
    reset();
    RES_put("color_fill", "ir.enh");
    plot("ln:in=60");
    EXPECT_EQ(count("give no line within the data"), 1);
    EXPECT_FALSE(CONT_st().has_levels());
    EXPECT_FLOAT_EQ(CONT_st().intrvl, 60.0f);
    const std::vector<int> lines = colours("gpolyline");
    ASSERT_GT(lines.size(), 40u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), WHITE), static_cast<long>(lines.size()));
    EXPECT_EQ(drawn(), plain);

    // Levels that reach the data keep their lines as before, without a word.
    reset();
    RES_put("color_fill", "5000:red,5200:green,5400:blue,5600:yellow");
    plot("ln");
    EXPECT_EQ(count("give no line within the data"), 0);
    EXPECT_TRUE(CONT_st().has_levels());
    EXPECT_FALSE(colours("gpolyline").empty());
}


// The same enhancement table, however the plot is given its interval (the
// list named by "color_fill", or by a "cof=" item before or after "in="):
// the line labels and the bar's numbers are the heights drawn every 60 m,
// not the table's level texts (0 to 160), and the page (labels and bar)
// reads as the plain line plot's at 60 m.  The table's temperature
// entries ("c-30:#00b4ff"), which give no band, are said in one message
// naming the file instead of two lines each.
TEST_F(ContColourList, EnhancementTableLinesAreNumberedByTheirHeights)
{
    RES_put("plot_param", "bar");
    plot("ln:in=60");
    const std::vector<std::string> page = drawn(1);

    struct Case {
        const char *color_fill, *format;
    };
    for (const Case &c : {Case{"ir.enh", "ln:in=60"}, Case{"", "ln:in=60:cof=ir.enh"}, Case{"", "ln:cof=ir.enh:in=60"}}) {
        SCOPED_TRACE(c.format);
        reset();
        RES_put("color_fill", c.color_fill);
        RES_put("plot_param", "bar");
        plot(c.format);
        EXPECT_EQ(count("give no line within the data"), 1);
        EXPECT_EQ(count("CONT_set_fill_colors: ir.enh: 10 of its 19 entries give no band and are left out (the "
                        "first: c-30:#00b4ff)\n"),
                  1);
        EXPECT_EQ(count("Unknown colour"), 0);
        EXPECT_EQ(count("Invalid colour range"), 0);
        EXPECT_FLOAT_EQ(CONT_st().intrvl, 60.0f);

        const std::vector<double> labels = numbers(3), bar = numbers(1);
        ASSERT_GT(labels.size(), 5u);
        for (double v : labels) EXPECT_TRUE(std::fmod(v, 60.0) == 0 && v >= 5000 && v <= 5800) << "line label " << v;
        // 4980 to 5820: 14 boxes, each numbered, and the end.
        ASSERT_EQ(bar.size(), 15u);
        for (size_t k = 0; k < bar.size(); ++k) EXPECT_EQ(bar[k], 4980.0 + 60.0 * static_cast<double>(k));
        EXPECT_EQ(drawn(1), page);
    }
}

// A fill plot with the table says so as the line plot does and is the
// plain fill plot at its own interval: the default bands (the names of the
// test's table among them), band after band across the field, and its
// "INTERVAL:" label.  A list whose levels reach the data keeps them
// without a word.
TEST_F(ContColourList, FillPlotWithAnEnhancementTableFillsAtItsOwnInterval)
{
    plot("cf:in=60");
    const std::vector<std::string> plain = drawn();
    EXPECT_NE(std::find(plain.begin(), plain.end(), "gtext t1 c1 INTERVAL:  60.0"), plain.end());
    std::vector<int> used = colours("gfill_area");
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    EXPECT_EQ(used, (std::vector<int>{RED, GREEN, BLUE, YELLOW}));

    reset();
    RES_put("color_fill", "ir.enh");
    plot("cf:in=60");
    EXPECT_EQ(count("CONT_plot_setup: The colour list's levels (0 to 160) give no band within the data (5000 to "
                    "5800): bands are filled in the default colours\n"),
              1);
    EXPECT_EQ(count("CONT_set_fill_colors: ir.enh: 10 of its 19 entries give no band and are left out"), 1);
    EXPECT_FALSE(CONT_st().has_levels());
    EXPECT_EQ(drawn(), plain);

    reset();
    RES_put("color_fill", "5000:red,5200:green,5400:blue,5600:yellow");
    plot("cf");
    EXPECT_EQ(count("within the data"), 0);
    EXPECT_TRUE(CONT_st().has_levels());
    const std::vector<int> fills = colours("gfill_area");
    for (int c : {RED, GREEN, BLUE, YELLOW})
        EXPECT_NE(std::find(fills.begin(), fills.end(), c), fills.end()) << "colour " << c;
}

// A level file none of whose entries gives a band can be used by no plot:
// its message is said once and the plot is the plot without it.  Before,
// nothing was said and a fill plot filled nothing.
TEST_F(ContColourList, LevelFileWithoutABandIsSaidAndLeftAside)
{
    std::ofstream(dir / "tops.enh") << "#Cloud tops only\nc-30:#00b4ff\nc-40:#0050ff\n";
    for (const char *format : {"cf:in=100", "ln:in=100"}) {
        SCOPED_TRACE(format);
        reset();
        plot(format);
        const std::vector<std::string> plain = drawn();
        EXPECT_EQ(count("not a colour list"), 0);

        reset();
        RES_put("color_fill", "tops.enh");
        plot(format);
        EXPECT_EQ(count("CONT_set_fill_colors: tops.enh is not a colour list the plot can use: 2 of its 2 entries "
                        "give no band (the first: c-30:#00b4ff)\n"),
                  1);
        EXPECT_EQ(drawn(), plain);
    }
}

// A level file is read only when it is a regular file: a FIFO without a
// writer and /dev/zero are not read (either hung the plot), and a folder
// is said as what it is; each plot is the plot without the list.  Words
// of a level file are printed with their control characters escaped.
TEST_F(ContColourList, LevelFileThatIsNoFileIsSaidAndNotRead)
{
    ASSERT_EQ(mkfifo((dir / "fifo.lev").c_str(), 0600), 0);
    fs::create_directories(dir / "folder.lev");
    const struct {
        std::string item, message;
    } cases[] = {
        {"fifo.lev", (dir / "fifo.lev").string() + ": it is no regular file"},
        {"/dev/zero", "/dev/zero: it is no regular file"},
        {"folder.lev", (dir / "folder.lev").string() + ": it is a folder"},
    };
    reset();
    plot("cf:in=100");
    const std::vector<std::string> plain = drawn();
    for (const auto &k : cases) {
        SCOPED_TRACE(k.item);
        reset();
        RES_put("color_fill", k.item.c_str());
        plot("cf:in=100");
        EXPECT_EQ(count(("CONT_set_fill_colors: Unable to read contour level file: " + k.message + "\n").c_str()), 1);
        EXPECT_EQ(drawn(), plain);
    }

    std::ofstream(dir / "escape.lev") << "5000:red\n5300:\x1b[31mnosuch\n5600:blue\n";
    std::ofstream(dir / "runs.lev") << "\x1b[2Jx-y\nnosuch-red\n";
    const struct {
        const char *file, *said;
    } escaped[] = {
        {"escape.lev", "(the first: 5300:\\x1b[31mnosuch)"},
        {"runs.lev", "(the first: \\x1b[2Jx-y)"},
    };
    for (const auto &k : escaped) {
        SCOPED_TRACE(k.file);
        reset();
        RES_put("color_fill", k.file);
        plot("cf:in=100");
        EXPECT_EQ(count(k.said), 1);
        for (const std::string &m : messages()) EXPECT_EQ(m.find('\x1b'), std::string::npos) << m;
    }
}

}  // namespace

// Colour lists that give no band: a run whose end names no colour
// ("blue-nosuch"), a list of such runs, a level file of entries that give
// none in a folder whose name holds a '-', and such a path naming no file
// (said as the level file it is, not as a colour range).
// Fill and line plots, with and without the bar, are each drawn primitive
// for primitive as without the list, after one message.  Before, the fill
// was blank and the bar empty.  A level file that gives bands in that
// folder is read as the file it names, as from a folder without a '-'.
TEST_F(ContColourList, ListThatGivesNoBandIsDrawnAsWithoutIt)
{
    fs::create_directories(dir / "my-levels");
    std::ofstream(dir / "my-levels" / "tops.enh") << "#Cloud tops only\nc-30:#00b4ff\nc-40:#0050ff\n";
    const std::string bands = "5000:red\n5300:green\n5600:blue\n";
    std::ofstream(dir / "my-levels" / "heights.lev") << bands;
    std::ofstream(dir / "heights.lev") << bands;
    const std::string tops = (dir / "my-levels" / "tops.enh").string();
    const struct {
        std::string list, message;
    } unusable[] = {
        {"blue-nosuch", "CONT_set_fill_colors: Invalid colour range: blue-nosuch: the plot is drawn without it\n"},
        {"blue-nosuch,nosuch-red", "CONT_set_fill_colors: blue-nosuch,nosuch-red is not a colour list the plot can "
                                   "use: 2 of its 2 entries give no band (the first: blue-nosuch)\n"},
        {tops, "CONT_set_fill_colors: " + tops +
                   " is not a colour list the plot can use: 2 of its 2 entries give no band (the first: c-30:#00b4ff)\n"},
        {"my-levels/none.lev", "CONT_set_fill_colors: Unable to read contour level file: " +
                                   (dir / "my-levels" / "none.lev").string() + ": the plot is drawn without it\n"},
    };
    const auto said_by_cont = [] {
        return std::count_if(messages().begin(), messages().end(),
                             [](const std::string &m) { return m.rfind("CONT_", 0) == 0; });
    };
    for (const char *format : {"cf:in=100", "ln:in=100"})
        for (const char *param : {"", "bar"}) {
            SCOPED_TRACE(std::string(format) + " " + param);
            reset();
            RES_put("plot_param", param);
            plot(format);
            const std::vector<std::string> plain = drawn();
            ASSERT_FALSE(colours(std::string(format).rfind("cf", 0) == 0 ? "gfill_area" : "gpolyline").empty());
            EXPECT_EQ(said_by_cont(), 0);
            for (const auto &u : unusable) {
                SCOPED_TRACE(u.list);
                reset();
                RES_put("plot_param", param);
                RES_put("color_fill", u.list.c_str());
                plot(format);
                EXPECT_EQ(count(u.message.c_str()), 1);
                EXPECT_EQ(said_by_cont(), 1);
                EXPECT_EQ(drawn(), plain);
            }

            // The usable file in the folder with a '-' draws as the same
            // file elsewhere, and in its colours.
            reset();
            RES_put("plot_param", param);
            RES_put("color_fill", "heights.lev");
            plot(format);
            const std::vector<std::string> from_file = drawn();
            EXPECT_NE(from_file, plain);
            reset();
            RES_put("plot_param", param);
            RES_put("color_fill", "my-levels/heights.lev");
            plot(format);
            EXPECT_EQ(said_by_cont(), 0);
            EXPECT_EQ(drawn(), from_file);
            if (std::string(format).rfind("cf", 0) == 0) {
                const std::vector<int> fills = colours("gfill_area");
                for (int c : {RED, GREEN, BLUE})
                    EXPECT_NE(std::find(fills.begin(), fills.end(), c), fills.end()) << "colour " << c;
            }
        }
}

// Lists whose words come from a user: a list of words that name no colour
// (with control characters among them) is said once, escaped, and drawn
// as without it; an item whose level is a number followed by other
// characters gives no band, said once, and the list draws as the list
// without that item.  Before, the words reached the messages raw, the
// words that name no colour painted the fill in the line colour, and
// "5000x" was read as the level 5000.
TEST_F(ContColourList, ListWordsAreSaidEscapedAndUnreadableLevelsGiveNoBand)
{
    plot("cf:in=100");
    const std::vector<std::string> plain = drawn();
    const struct {
        const char *list, *said;
    } unusable[] = {
        {"\x1b[2Jnosuch,\x07" "alsonot",
         "CONT_set_fill_colors: \\x1b[2Jnosuch,\\x07alsonot is not a colour list the plot can use: 2 of its 2 "
         "entries give no band (the first: \\x1b[2Jnosuch)\n"},
        {"\x1b[2Jx-y,nosuch-red",
         "CONT_set_fill_colors: \\x1b[2Jx-y,nosuch-red is not a colour list the plot can use: 2 of its 2 entries "
         "give no band (the first: \\x1b[2Jx-y)\n"},
        {"5000x:red,5300:nosuch",
         "CONT_set_fill_colors: 5000x:red,5300:nosuch is not a colour list the plot can use: 2 of its 2 entries "
         "give no band (the first: 5000x:red)\n"},
    };
    for (const auto &k : unusable) {
        SCOPED_TRACE(k.said);
        reset();
        RES_put("color_fill", k.list);
        plot("cf:in=100");
        EXPECT_EQ(count(k.said), 1);
        EXPECT_EQ(count("Unknown colour"), 0);
        for (const std::string &m : messages()) {
            EXPECT_EQ(m.find('\x1b'), std::string::npos) << m;
            EXPECT_EQ(m.find('\x07'), std::string::npos) << m;
        }
        EXPECT_EQ(drawn(), plain);
    }

    reset();
    RES_put("color_fill", "5300:green,5600:blue");
    plot("cf");
    const std::vector<std::string> two = drawn();
    for (const char *list : {"5000x:red,5300:green,5600:blue", "5300:green,1.5.2:red,5600:blue"}) {
        SCOPED_TRACE(list);
        reset();
        RES_put("color_fill", list);
        plot("cf");
        EXPECT_EQ(count("CONT_decode_fill_color: Invalid level: "), 1);
        EXPECT_EQ(drawn(), two);
    }
}
