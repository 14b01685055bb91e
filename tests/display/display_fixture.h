// The set-up the display tests share: every module of the display and the
// layers below it back to its start, and a kernel that draws into a text
// metafile in a fresh folder of its own, with a colour table of the test's
// choosing and the plot viewport, every primitive handed to the test's
// recorder.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "zevgks.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "core/system.h"
#include "display/cont.h"
#include "display/object.h"
#include "display/vect_plt.h"
#include "graphics/colors.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_ws.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"

namespace dispfix {

// Resources, messages, colours, the kernel's workstation state, contours,
// wind plots, the objective analysis, the map, the plot framework and its
// labels, and the draw switches back to their start.
inline void reset_modules()
{
    RES_reset();
    MESS_reset();
    CLR_reset();
    gks_ws_reset();
    CONT_reset();
    VECT_reset();
    OBJ_reset();
    MAP_reset_state();
    PLT_reset_state();
    PLT_labels_reset();
    FLAG_resetplot(1);
    ZEV_reset();  // a refused chart of one test fails no later one's run
}

// A metafile workstation in a folder of its own.  open() after the test's
// own resets and message writer; close() in its tear-down.
class Kernel {
public:
    std::filesystem::path dir;

    // The folder /tmp/<tag>XXXXXX holding the colour table `colours`
    // (zev.clr, read as the "file_path"), the kernel and workstation 1
    // opened on out.meta, `view` as the viewport of transformation 2 and
    // the plot viewport, and `trace` recording every primitive.
    void open(const char *tag, const std::string &colours, const Glim &view, GKS_trace_fn trace)
    {
        std::string tmpl = std::string("/tmp/") + tag + "XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        std::ofstream(dir / "zev.clr") << colours;
        RES_put("file_path", dir.c_str());
        gopen_gks(nullptr, 0);
        ASSERT_EQ(gopen_ws(1, (dir / "out.meta").c_str(), GWS_META), 0);
        CLR_read_table(nullptr);
        gset_vp(2, &view);
        PLT_set_view(&view);
        trace_fn = trace;
    }
    // Recording on from here (after the test's own set-up drawing).
    void record() const { gset_trace(trace_fn); }

    // Recording off, the workstation and kernel closed, every module back
    // to its start, the folder removed.
    void close()
    {
        gset_trace(nullptr);
        if (gchk_graphics()) gclose_ws(1);
        gclose_gks();
        reset_modules();
        MESS_set_writer(nullptr);
        if (!dir.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    }

private:
    GKS_trace_fn trace_fn = nullptr;
};

// The northern hemisphere down to about 35 N on a polar stereographic map,
// 0 E straight below the pole.
inline Domain north_polar_map()
{
    Domain dom;
    DOM_init(&dom);
    dom.proj = 1;
    dom.plat = 90;
    dom.plon = 0;
    dom.clat = 90;
    dom.clon = 0;
    dom.nx = dom.ny = 81;
    dom.dx = dom.dy = 1.5f;
    return dom;
}

// A primitive as drawn: its kind, transformation, colour, first point (in
// the transformation's world units) and text.
struct Prim {
    std::string prim;
    int tran;
    int color;
    Gpt at;
    std::string text;
};

// The primitives recorded since the test last cleared them.
inline std::vector<Prim> &prims()
{
    static std::vector<Prim> p;
    return p;
}

// The kernel's trace function (gset_trace) that records every primitive.
inline void record(const char *prim, int num, const Gpt *pts, const char *text, int color)
{
    prims().push_back({prim, gks_ws().tran.cur_trans, color, num > 0 ? pts[0] : Gpt{0, 0}, text ? text : ""});
}

// The messages printed since the test last cleared them, and the writer
// (MESS_set_writer) that keeps them.
inline std::vector<std::string> &messages()
{
    static std::vector<std::string> m;
    return m;
}
inline void capture(M_type, const std::string &text) { messages().push_back(text); }

// Answers for the plot's prompts, one line each, for as long as it lives.
struct Answers {
    FILE *f = nullptr;
    explicit Answers(const std::string &text)
    {
        f = tmpfile();
        if (f) {
            std::fputs(text.c_str(), f);
            std::rewind(f);
        }
        ZEV_set_prompt_input(f);
    }
    ~Answers()
    {
        ZEV_set_prompt_input(nullptr);
        if (f) std::fclose(f);
    }
    Answers(const Answers &) = delete;
    Answers &operator=(const Answers &) = delete;
};

}  // namespace dispfix
