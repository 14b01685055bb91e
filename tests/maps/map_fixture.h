// Shared set-up of the map-list, map-file and lat/lon-line tests: a clean
// module state, captured messages, and the drawing calls recorded by the
// kernel stand-ins (plane coordinates of transformation 2).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "display/raw_plt.h"
#include "graphics/gks_fill.h"
#include "graphics/gks_img.h"
#include "graphics/gks_line.h"
#include "graphics/gks_meta.h"
#include "graphics/gks_text.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "zevmap.h"

namespace maptest {

inline std::vector<std::pair<M_type, std::string>> &messages()
{
    static std::vector<std::pair<M_type, std::string>> m;
    return m;
}

inline void capture(M_type type, const std::string &text) { messages().emplace_back(type, text); }

inline Domain domain(int proj, float clat, float clon, int nx, int ny, float dx, float dy, float plat = MISSING_F,
                     float plon = MISSING_F)
{
    Domain d;
    DOM_init(&d);
    d.proj = proj;
    d.plat = plat;
    d.plon = plon;
    d.clat = clat;
    d.clon = clon;
    d.nx = nx;
    d.ny = ny;
    d.dx = dx;
    d.dy = dy;
    return d;
}

// A whole-world latitude/longitude map: window -180..180 x -90..90.
inline Domain world(float plon = 0.0f) { return domain(2, 0, plon, 361, 181, 1, 1, 0, plon); }

// Writes files into a temporary folder removed at the end of the test.
class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/zev_mapXXXXXX";
        const char *p = mkdtemp(tmpl);
        path_ = p ? p : "/tmp";
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string write(const std::string &name, const std::string &bytes) const
    {
        const std::string full = path_ + "/" + name;
        FILE *f = std::fopen(full.c_str(), "wb");
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return full;
    }

private:
    std::string path_;
};

// Big-endian binary map record.
inline void put_be(std::string &s, const void *p, int n)
{
    const auto *b = static_cast<const unsigned char *>(p);
    for (int i = n - 1; i >= 0; --i) s.push_back(static_cast<char>(b[i]));
}

inline std::string binary_record(const std::vector<std::pair<float, float>> &pts)
{
    std::string s;
    const unsigned short n = static_cast<unsigned short>(pts.size());
    put_be(s, &n, 2);
    const float box[4] = {0, 0, 0, 0};
    for (float v : box) put_be(s, &v, 4);
    const int off = 0;
    put_be(s, &off, 4);
    for (auto [lat, lon] : pts) {
        put_be(s, &lat, 4);
        put_be(s, &lon, 4);
    }
    return s;
}

inline std::string binary_end() { return binary_record({}); }

class MapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MAP_reset_state();
        MAP_reset_lists();
        RES_reset();
        MESS_reset();
        messages().clear();
        MESS_set_writer(capture);
        FLAG_setplot(12, 1);
        clear_records();
        // The plot panel of the page: viewport of transformations 1 and 2.
        const Glim page{0, 1, 0, 0.8f}, panel{0.1f, 0.9f, 0.1f, 0.7f};
        gset_win(1, &page);
        gset_vp(1, &page);
        gset_vp(2, &panel);
    }
    void TearDown() override
    {
        MESS_set_writer(nullptr);
        MESS_reset();
        RES_reset();
        MAP_reset_lists();
        MAP_reset_state();
    }
    static void clear_records()
    {
        gstandin_lines().clear();
        gstandin_fills().clear();
        gstandin_texts().clear();
        gstandin_messages().clear();
        gstandin_overlays().clear();
        gstandin_metafiles().clear();
        RAW_standin_calls().clear();
    }
    // Texts drawn, in order.
    static std::vector<std::string> texts()
    {
        std::vector<std::string> t;
        for (const auto &x : gstandin_texts()) t.push_back(x.text);
        return t;
    }
    // Workstation messages posted, in order.
    static std::vector<std::string> posted() { return gstandin_messages(); }
    static std::vector<std::string> printed(M_type level)
    {
        std::vector<std::string> t;
        for (const auto &[l, s] : messages())
            if (l == level) t.push_back(s);
        return t;
    }
};

}  // namespace maptest
