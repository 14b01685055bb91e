// Under plot types 10 to 23 the map plotting program hands every data
// entry, as written, to the analysis onto a grid (RAW_grid_file) with its
// labels on.  This test reads the record kept by the stand-in of that
// function (src/display/standin_raw_grid.cpp): drop or adapt it together
// with the stand-in.  MapPlot.GribFileIsTriedAsPointData checks the part
// that holds with either (no point-data plot of the entry).
#include <string>
#include <utility>
#include <vector>

#include "maps/map_plot.h"
#include "point_plot_fixture.h"

std::vector<std::pair<std::string, int>> &RAW_grid_file_calls();

namespace {

using namespace plottest;

class MapPlotGrid : public PlotTest {
protected:
    void restart() override
    {
        PlotTest::restart();
        RES_put("device", ("meta," + (dir / "plot.meta").string()).c_str());
    }
};

TEST_F(MapPlotGrid, DataEntriesGoToTheGridAnalysis)
{
    Domain dom = map_domain();
    put_list("filename", "ul:Title\nobs-temp:%4.1f\nmark:40:-100:star\nother\n");
    for (int type : {9, 10, 15, 23, 24}) {
        RAW_grid_file_calls().clear();
        FLAG_set(FLAG_PLOT_TYPE, type);
        EXPECT_EQ(MAP_plot(&dom), 0);
        const std::vector<std::pair<std::string, int>> want =
            type >= 10 && type <= 23 ? std::vector<std::pair<std::string, int>>{{"obs-temp:%4.1f", 1}, {"other", 1}}
                                     : std::vector<std::pair<std::string, int>>{};
        EXPECT_EQ(RAW_grid_file_calls(), want) << type;
    }
}

}  // namespace
