// The point-contour plot on a real X window in batch mode: every file of
// resource "filename" is gridded and its own grid contoured; a file that
// does not open contours nothing.  The test opens the workstation itself,
// so the plot starts its next page instead of holding the window.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zev.h"
#include "zevgks.h"
#include "zevgrd.h"
#include "zevraw.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "display/cont.h"
#include "display/object.h"
#include "graphics/colors.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_ws.h"
#include "maps/cty_tool.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_param.h"
#include "maps/plt_tool.h"

namespace fs = std::filesystem;

namespace {
// The plot is judged from one ordered log, in which capture stores messages with the prefix "M:"
// and record stores drawing primitives with "P:". Since both go into the same list, the position
// of a message separates the primitives of one input file from those of the next. The test writes
// its inputs with points, runs RAW_plot once, locates the messages with find and counts the
// primitives between them with drawn.
constexpr const char *kColours =
    "black 0 0 0\nwhite 1 1 1\nred 1 0 0\ngreen 0 1 0\nblue 0 0 1\nyellow 1 1 0\ncyan 0 1 1\n";

// Messages and drawing primitives in the order they happened.
std::vector<std::string> events;
void record(const char *prim, int, const Gpt *, const char *, int)
{
    // Message primitives are left out so that they do not count as drawing.
    if (std::string(prim) != "gmessage") events.push_back(std::string("P:") + prim);
}
void capture(M_type, const std::string &text) { events.push_back("M:" + text); }

class RawPlotX11 : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        // A skip leaves SetUp here, but TearDown still runs, with dir empty and no workstation
        // opened by this test.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        char tmpl[] = "/tmp/raw_plotXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::ofstream(dir / "test.clr") << kColours;
        RES_reset();
        MESS_reset();
        MESS_set_writer(capture);
        RES_put("file_path", ZEV_FONT_DIR);
        RES_put("color_table", (dir / "test.clr").c_str());
        RES_put("color_fill", "2-6");
        // The test lists bare file names, which are looked up in this folder.
        RES_put("raw_path", dir.c_str());
        CLR_reset();
        gks_ws_reset();
        GPH_clear_state();
        CONT_reset();
        PLT_reset_state();
        PLT_labels_reset();
        PLT_param_reset();
        GRD_table_reset();
        RAW_plot_reset();
        OBJ_reset();
        CTY_reset_state();
        FLAG_set(FLAG_DEVICE, MISSING);
        FLAG_set(FLAG_PLOT_TYPE, MISSING);
        FLAG_setplot(DRAW_ANY, 1);
        FLAG_set_batch(1);
        ASSERT_EQ(PLT_open(2.0f), 0);
        ASSERT_EQ(gchk_graphics(), 1);
        // Clearing the log and attaching the trace only after the workstation is open keeps the
        // output of opening it out of the counts.
        events.clear();
        gset_trace(record);
    }
    void TearDown() override
    {
        // The trace is detached first, so closing the workstation adds no events.
        gset_trace(nullptr);
        if (gchk_graphics()) GPH_end(1);
        GRD_table_reset();
        RAW_plot_reset();
        FLAG_set_batch(0);
        PLT_reset_state();
        PLT_labels_reset();
        PLT_param_reset();
        CONT_reset();
        MESS_set_writer(nullptr);
        RES_reset();
        CLR_reset();
        std::error_code ec;
        // dir is still empty when SetUp skipped or could not make the folder.
        if (!dir.empty()) fs::remove_all(dir, ec);
    }
    void points(const std::string &name, const std::string &desc, float base) const
    {
        std::ofstream f(dir / name);
        f << "ZEVRAW\n12Z 15 JUN 24\n" << desc << "\n";
        // The 40 stations form five groups of eight, with latitudes 36 to 43 and longitudes -108
        // to -98. The value grows northward and westward: with base 0 it runs from 85 (k = 32: 36
        // + 49) to 96.5 (k = 7: 43 + 53.5).
        for (int k = 0; k < 40; ++k) {
            const float lat = 36 + (k % 8), lon = -108 + 2 * (k / 8) + (k % 3);
            f << "S" << k << " " << lat << " " << lon << " " << base + lat - 0.5f * lon << "\n";
        }
    }
    // Index of the first event equal to `text`, or -1.
    static int find(const std::string &text)
    {
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] == text) return static_cast<int>(i);
        return -1;
    }
    // Counts the primitives in the half-open range from..to; both ends must lie within the log, as
    // the indices are not checked.
    static int drawn(int from, int to)
    {
        int n = 0;
        for (int i = from; i < to; ++i) n += events[i].rfind("P:", 0) == 0;
        return n;
    }
};

TEST_F(RawPlotX11, EachFileContoursItsOwnGrid)
{
    points("a", "File A", 0);
    points("b", "File B", 50);
    // No file called "missing" is written, so the failure falls between two good files and shows
    // that the plot carries on after it.
    RES_put("filename", "a,missing,b");
    Domain d;
    DOM_init(&d);
    d.proj = 2;
    d.plat = d.plon = 0;
    d.clat = 40;
    d.clon = -100;
    d.nx = 21;
    d.ny = 11;
    d.dx = d.dy = 1;
    EXPECT_EQ(RAW_plot(&d), 0);

    const int a = find("M:Contouring data for File A\n\n");
    const int miss = find("M:RAW_file_open: Unable to open file:" + (dir / "missing").string() + "\n");
    const int b = find("M:Contouring data for File B\n\n");
    // These are assertions because the indices become ranges below: a -1 from find would read
    // before the start of the log. They also fix the order of the three files.
    ASSERT_GE(a, 0);
    ASSERT_GT(miss, a);
    ASSERT_GT(b, miss);
    EXPECT_GT(drawn(a, miss), 10);
    // Nothing may be drawn between the failed open and the start of file B, which a second
    // contouring of A's grid would break.
    EXPECT_EQ(drawn(miss, b), 0);
    EXPECT_GT(drawn(b, static_cast<int>(events.size())), 10);

    // Entry 0 holds the last file's grid.
    const GRD_report *g = GRD_get_grid(0);
    EXPECT_STREQ(g->info, "File B");
    float max = 0, min = 0;
    GRD_maxmin(g, &max, &min);
    // File B's stations start at 50 + 85 = 135 while file A's end at 96.5, so a minimum above 134
    // shows that no value of A's grid is left.
    EXPECT_GT(min, 134);
}
}  // namespace
