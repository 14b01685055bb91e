// A drawing fixture without an X server: the text metafile device in a
// scratch folder, a wide world window, messages captured, and every
// primitive the kernel draws recorded through its trace.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "gks.h"
#include "zevgks.h"
#include "core/mess.h"
#include "core/resrc.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_ws.h"

namespace tracetest {

struct Drawn {
    std::string prim;  // "gpolyline", "gfill_area", ...
    std::vector<Gpt> pts;
};

inline std::vector<Drawn> &drawn()
{
    static std::vector<Drawn> d;
    return d;
}

inline void trace(const char *prim, int num, const Gpt *pts, const char *, int)
{
    if (std::string(prim) == "gmessage") return;
    drawn().push_back({prim, std::vector<Gpt>(pts, pts + num)});
}

struct Message {
    M_type level;
    std::string text;
};

inline std::vector<Message> &messages()
{
    static std::vector<Message> m;
    return m;
}

inline void capture(M_type level, const std::string &text) { messages().push_back({level, text}); }

// The world window of the drawings: symbols, barbs and vectors of a few
// units around the origin and around (10, 10).
constexpr Glim kWindow = {-100.0f, 100.0f, -100.0f, 100.0f};

class TraceDevice : public ::testing::Test {
protected:
    std::filesystem::path old_dir;
    std::filesystem::path dir;

    void SetUp() override
    {
        RES_reset();
        gks_ws_reset();
        messages().clear();
        MESS_set_writer(capture);
        old_dir = std::filesystem::current_path();
        char tmpl[] = "/tmp/zev_traceXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::filesystem::current_path(dir);
        gopen_gks(nullptr, 0);
        ASSERT_EQ(gopen_ws(1, "out.meta", GWS_META), 0);
        const Glim vp = {0.0f, 1.0f, 0.0f, 1.0f};
        gset_win(2, &kWindow);
        gset_vp(2, &vp);
        gsel_norm_tran(2);
        drawn().clear();
        messages().clear();
        gset_trace(trace);
    }
    void TearDown() override
    {
        gset_trace(nullptr);
        if (gchk_graphics()) gclose_ws(1);
        gclose_gks();
        MESS_set_writer(nullptr);
        std::filesystem::current_path(old_dir);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        RES_reset();
        gks_ws_reset();
    }
    // The primitives drawn so far, and a fresh record from here on.
    static std::vector<Drawn> take()
    {
        std::vector<Drawn> out;
        out.swap(drawn());
        return out;
    }
};

// Compares the drawn primitives with the expected ones, vertex by vertex.
inline void expect_drawn(const std::vector<Drawn> &got, const std::vector<Drawn> &want, const std::string &what,
                         float tol = 1e-4f)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].prim, want[i].prim) << what << " primitive " << i;
        ASSERT_EQ(got[i].pts.size(), want[i].pts.size()) << what << " primitive " << i;
        for (size_t k = 0; k < got[i].pts.size(); ++k) {
            EXPECT_NEAR(got[i].pts[k].x, want[i].pts[k].x, tol) << what << " primitive " << i << " point " << k;
            EXPECT_NEAR(got[i].pts[k].y, want[i].pts[k].y, tol) << what << " primitive " << i << " point " << k;
        }
    }
}

inline Drawn line(float x1, float y1, float x2, float y2) { return {"gpolyline", {{x1, y1}, {x2, y2}}}; }

}  // namespace tracetest
