// The labels of a real LRIT picture in an 800 x 600 window: the
// description (the whole file name) gives way to the date, which stands
// whole and untouched.  What is drawn is read through the kernel's trace of
// primitives, with the text height, alignment and width in force.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/date.h"
#include "core/files.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "graphics/gks_text.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_ws.h"
#include "maps/map.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"
#include "satellite/sat_enhance_internal.h"
#include "satellite/sat_tool.h"

namespace fs = std::filesystem;

namespace {

struct Text {
    std::string text;
    Gpt at;
    float height, width;
    int hor, vert;
    Gcoords page;  // the window of transformation 1
};
std::vector<Text> texts;

void trace(const char *prim, int num, const Gpt *pts, const char *text, int)
{
    const GKS_ws &ws = gks_ws();
    if (std::string(prim) != "gtext" || num < 1 || !text || ws.tran.cur_trans != 1) return;
    texts.push_back({text, pts[0], ws.text.text_height, gget_text_width(text), ws.text.horiz_align,
                     ws.text.vert_align, ws.tran.wn[1]});
}

// Start, end, base line and cap line of a drawn text.
Glim box(const Text &t)
{
    float left = t.at.x;
    if (t.hor == GCENTER_HOR) left -= 0.5f * t.width;
    else if (t.hor == GRIGHT_HOR) left -= t.width;
    float bottom = t.at.y;
    if (t.vert == GHALF_VERT) bottom -= 0.5f * t.height;
    else if (t.vert == GCAP_VERT) bottom -= t.height;
    return {left, left + t.width, bottom, bottom + t.height};
}

bool overlap(const Glim &a, const Glim &b)
{
    return a.x_min < b.x_max && b.x_min < a.x_max && a.y_min < b.y_max && b.y_min < a.y_max;
}

const std::string kName = "L-000-MSG2__-MTSAT1R_____-10_8_140E-000003___-200912210900-__";

TEST(SatLabels, DateStaysWholeBesideTheDescription)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
    const fs::path file = fs::path(ZEV_SHARED_DATA) / "lrit" / kName;
    if (!fs::exists(file)) GTEST_SKIP() << "real LRIT file not found: " << file;
    char tmpl[] = "/tmp/sat_labels_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    std::ofstream(dir / "empty.map");
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(ZEV_FONT_DIR)) fs::create_symlink(e.path(), dir / e.path().filename(), ec);

    RES_reset();
    MESS_reset();
    MESS_set_writer([](M_type, const std::string &) {});
    FILE_reset_names();
    gks_ws_reset();
    GPH_clear_state();
    PLT_reset_state();
    PLT_labels_reset();
    MAP_reset_lists();
    SAT_plot_reset();
    SAT_param_reset();
    SAT_remap_reset();
    sat_enhance::reset();
    FLAG_set(FLAG_PLOT_TYPE, 0);
    FLAG_setplot(DRAW_ANY, 1);
    FLAG_setplot(DRAW_DATA, 1);
    FLAG_set(FLAG_DEVICE, MISSING);
    FLAG_set_batch(0);
    RES_put("file_path", dir.c_str());
    RES_put("device", "x");
    RES_put("geometry", "800x600");
    RES_put("map_file", "empty.map");
    RES_put("input", "lrit");
    SAT_in_file();
    // The file as the program's positional name chooses it.
    RES_put("filename", ("@" + file.string()).c_str());
    char chosen[FILE_NAME_LEN];
    ASSERT_EQ(FILE_get_file_only("", chosen), 1);
    Date file_date;
    FILE_get_date(&file_date);
    SAT_set_date(&file_date);
    // A dump request keeps the plot from holding the window.
    PLT_set_dump(2, (dir / "unused.gif").c_str());
    texts.clear();
    gset_trace(trace);
    Domain dom;
    DOM_init(&dom);
    EXPECT_EQ(SAT_plot(&dom), 0);
    gset_trace(nullptr);

    ASSERT_GE(texts.size(), 2u);
    const Text *date = nullptr, *info = nullptr;
    for (const Text &t : texts) {
        if (t.text == "0915Z 21 DEC 09") date = &t;
        if (t.text.rfind("L-000-MSG2", 0) == 0) info = &t;
    }
    ASSERT_NE(date, nullptr) << "the date is drawn whole";
    ASSERT_NE(info, nullptr) << "the description is drawn";
    // The description is cut at its end, marked so, and runs up to the
    // date without touching it; the date lies whole on the page.
    EXPECT_LT(info->text.size(), kName.size() + 3);
    EXPECT_EQ(info->text.substr(info->text.size() - 3), "...");
    EXPECT_EQ(kName.rfind(info->text.substr(0, info->text.size() - 3), 0), 0u);
    EXPECT_FALSE(overlap(box(*info), box(*date)));
    EXPECT_GT(box(*date).x_min - box(*info).x_max, 0.5f * date->height);
    EXPECT_GE(box(*date).x_min, date->page.x_min);
    EXPECT_LE(box(*date).x_max, date->page.x_max + 1e-5f);
    for (size_t i = 0; i < texts.size(); ++i)
        for (size_t j = i + 1; j < texts.size(); ++j)
            EXPECT_FALSE(overlap(box(texts[i]), box(texts[j]))) << texts[i].text << " / " << texts[j].text;

    if (gchk_graphics()) GPH_end(1);
    SAT_plot_reset();
    SAT_param_reset();
    FILE_reset_names();
    MAP_reset_lists();
    PLT_reset_state();
    PLT_labels_reset();
    MESS_set_writer(nullptr);
    RES_reset();
    fs::remove_all(dir, ec);
}

}  // namespace
