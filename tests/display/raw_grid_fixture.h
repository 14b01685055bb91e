// The fixture of the point-data gridding tests: a fresh grid table,
// projection, station table, analysis settings and labels, a batch run,
// messages captured, a temporary folder as "file_path" and "grid_path" with
// the grid output conventions, and a 21 x 11 latitude-longitude window of
// 1 degree around 40N 100W as the map.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "zevgrd.h"
#include "zevraw.h"
#include "core/files.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "display/object.h"
#include "maps/cty_tool.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"

namespace fs = std::filesystem;

namespace raw_grid_test {

// Messages pass through capture into one list shared by the tests, and said looks there for an
// exact text, so a test clears the list before the run it wants to judge. SetUp resets the global
// state first, then publishes the temporary folder through resources and sets the map. Tests
// create a point file with write, analyse it with grid and read the result from entry 0 with at.
inline std::vector<std::pair<M_type, std::string>> &messages()
{
    static std::vector<std::pair<M_type, std::string>> m;
    return m;
}
inline void capture(M_type level, const std::string &text) { messages().push_back({level, text}); }
inline bool said(const std::string &text)
{
    for (const auto &m : messages())
        if (m.second == text) return true;
    return false;
}

class RawGrid : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        RES_reset();
        MESS_reset();
        MAP_reset_state();
        CTY_reset_state();
        OBJ_reset();
        RAW_plot_reset();
        GRD_table_reset();
        PLT_labels_reset();
        FLAG_set(FLAG_GRID_FORMAT, MISSING);
        FLAG_set(FLAG_FILE_PARAM, MISSING);
        FLAG_set_batch(1);
        messages().clear();
        MESS_set_writer(capture);
        // mkdtemp replaces the X characters in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/raw_gridXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // Each entry ties a convention name to a file name pattern: for 12Z 15 JUN 2024,
        // raw_grd_zev gives zev_24061512.grd.
        write("name_conv", "raw_grd_zev zev_%y%m%d%h.grd - 0\nconv cdf_%y%m%d%h.nc - 0\n"
                           "mine mine_%y%m%d%h.grd - 0\nraw_grd_cdf rcdf_%y%m%d%h.nc - 0\n"
                           "raw_grd raw_%y%m%d%h.grd - 0\n");
        RES_put("name_conv", path("name_conv").c_str());
        RES_put("file_path", dir.c_str());
        RES_put("grid_path", dir.c_str());
        // Column 10, row 5 is the centre, so the window spans 110W to 90W and 45N down to 35N,
        // with row 0 in the north.
        Domain d;
        DOM_init(&d);
        d.proj = 2;  // the pole left missing: grid files do not keep it
        d.clat = 40;
        d.clon = -100;
        d.nx = 21;
        d.ny = 11;
        d.dx = d.dy = 1;
        MAP_domain(&d);
    }
    void TearDown() override
    {
        GRD_table_reset();
        CTY_reset_state();
        RAW_plot_reset();
        OBJ_reset();
        FLAG_set_batch(0);
        FLAG_set(FLAG_GRID_FORMAT, MISSING);
        MESS_set_writer(nullptr);
        MESS_reset();
        RES_reset();
        // With an error code, remove_all reports a failure there instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const std::string &name) const { return (dir / name).string(); }
    std::string write(const std::string &name, const std::string &text) const
    {
        // The temporary stream closes at the end of this statement, so the text is on file before
        // the path is returned.
        std::ofstream(dir / name) << text;
        return path(name);
    }
    std::string slurp(const std::string &name) const
    {
        std::ifstream in(dir / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static int grid(std::string file, int label = 1) { return RAW_grid_file(file.data(), label); }
    static float at(int i, int j)
    {
        const GRD_report *g = GRD_get_grid(0);
        // Rows are stored one after another: at(10, 5) reads index 5 * 21 + 10 = 115.
        return g->grid[j * g->domain.nx + i];
    }
    const char *header = "ZEVRAW\n12Z 15 JUN 24\n!Obs\nid lat lon\ntemp:Temperature:\n$\n";
};

}  // namespace raw_grid_test
