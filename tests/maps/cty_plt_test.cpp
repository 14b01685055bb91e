// The station plot on a latitude/longitude map drawn into a text metafile:
// which stations of a small station file are plotted (priority, "nzero",
// the "identifier" list), where, with which label and colour, and the
// points the list gives that match no station.  Points are read back from
// the kernel's trace of the texts and markers drawn.
#include <string>
#include <vector>

#include "point_plot_fixture.h"

namespace {

using namespace plottest;
using Texts = std::vector<std::string>;

class StationPlot : public PlotTest {
protected:
    void SetUp() override
    {
        PlotTest::SetUp();
        gopen_gks(nullptr, 0);
        ASSERT_EQ(gopen_ws(1, (dir / "out.meta").c_str(), GWS_META), 0);
        CLR_read_table(nullptr);
        const Glim vp{0, 1, 0, 1};
        gset_vp(2, &vp);
        Domain d = map_domain();
        ASSERT_EQ(MAP_setup(&d), 0);
        gset_trace(record);
    }
    // Plots the stations afresh and returns the texts drawn.
    Texts plot()
    {
        prims().clear();
        EXPECT_EQ(CTY_plot(), 0);
        return texts();
    }
};

TEST_F(StationPlot, StationsUpToThePlottingPriority)
{
    EXPECT_EQ(plot(), (Texts{"DEN", "BOU", "GJT", "BGTL"}));
    const auto got = drawn("gtext");
    ASSERT_EQ(got.size(), 4u);
    expect_at(got[0], at(39.75f, -104.87f), "DEN");
    expect_at(got[2], at(39.12f, -108.53f), "GJT");
    expect_at(got[3], at(76.53f, -68.75f), "BGTL");
    // Drawn in the data colour.
    for (const Prim &p : got) EXPECT_EQ(p.color, WHITE) << p.text;

    const struct {
        int prior;
        Texts want;
    } cases[] = {
        {5, {"DEN", "BOU", "GJT", "DTO", "BGTL"}},
        {1, {"GJT"}},
        {0, {}},
    };
    for (const auto &c : cases) {
        DOM_set_prior(c.prior);
        EXPECT_EQ(plot(), c.want) << "priority " << c.prior;
    }
}

TEST_F(StationPlot, LabelWordsOfThePlotParameter)
{
    const struct {
        const char *param;
        Texts want;
    } cases[] = {
        {"wmo", {"72565", "72469", "72476", "04202"}},
        {"num", {"0", "17", "23", "0"}},
        {"NUM", {"0", "17", "23", "0"}},
        {"wmo,id", {"DEN", "BOU", "GJT", "BGTL"}},
        {"nzero", {"BOU", "GJT"}},
        {"num,nzero", {"17", "23"}},
        {"nzero,nzero=0", {"DEN", "BOU", "GJT", "BGTL"}},
        // Words of other modules are passed over.
        {"bar,lalo=10,full", {"DEN", "BOU", "GJT", "BGTL"}},
    };
    for (const auto &c : cases) {
        CTY_plot_reset();
        RES_put("plot_param", c.param);
        EXPECT_EQ(plot(), c.want) << c.param;
    }
    // The settings stay for later plots.
    RES_put("plot_param", "num");
    plot();
    RES_put("plot_param", "");
    EXPECT_EQ(plot(), (Texts{"0", "17", "23", "0"}));
}

TEST_F(StationPlot, MarkerWord)
{
    RES_put("plot_param", "mark=plus");
    EXPECT_EQ(plot(), Texts{});
    const auto marks = drawn("gpolymarker");
    ASSERT_EQ(marks.size(), 4u);
    for (const Prim &m : marks) EXPECT_EQ(m.marker, 2);
    expect_at(marks[1], at(40.01f, -105.25f), "BOU");

    // A bare "mark" is no marker: labels again.
    CTY_plot_reset();
    RAW_plot_reset();
    RES_put("plot_param", "mark");
    EXPECT_EQ(plot(), (Texts{"DEN", "BOU", "GJT", "BGTL"}));
}

TEST_F(StationPlot, TextsAndPointsOfTheIdentifierList)
{
    put_list("identifier",
             "DEN:39.8:-104.9:Denver_Intl\n"
             "XYZ:40:-100:Center\n"
             "ABC:41:-101\n"
             "GJT:Grand_Junction_Walker\n"
             "BOU:40.5\n"
             "QQQ:45\n");
    // Stations in file order, then the points that matched no station in
    // list order; the station a list item names is the only one plotted.
    EXPECT_EQ(plot(), (Texts{"Denver Intl", "BOU", "Grand Junction Walker", "Center", "ABC"}));
    const auto got = drawn("gtext");
    ASSERT_EQ(got.size(), 5u);
    expect_at(got[0], at(39.8f, -104.9f), "DEN moved");
    expect_at(got[1], at(40.5f, -105.25f), "BOU: the latitude only");
    expect_at(got[2], at(39.12f, -108.53f), "GJT in place");
    expect_at(got[3], at(40, -100), "XYZ");
    expect_at(got[4], at(41, -101), "ABC");
    // QQQ gives a latitude without longitude: no position, no point.
}

TEST_F(StationPlot, ItemsAreCutAtTheirFirstColon)
{
    const struct {
        const char *list;
        Texts want;
    } cases[] = {
        // "P<2" is no condition here but the text of the first station the
        // item selects; the later ones keep their call signs.
        {"ST=CO:P<2", {"P<2", "BOU", "GJT"}},
        {"ST=CO:Colorado\nDTO", {"Colorado", "BOU", "GJT"}},
        // "all" is an item like any other.
        {"all", {}},
        {"72469\nBGTL", {"BOU", "BGTL"}},
    };
    for (const auto &c : cases) {
        put_list("identifier", c.list);
        EXPECT_EQ(plot(), c.want) << c.list;
    }
}

TEST_F(StationPlot, LabelsAreCutToWhatAPointHolds)
{
    const std::string a(60, 'A'), b(60, 'B');
    put_list("identifier", "DEN:39.8:-104.9:" + a + "\nXYZ:40:-100:" + b + "\nGJT:" + a + "\n");
    EXPECT_EQ(plot(), (Texts{std::string(39, 'A'), std::string(39, 'A'), std::string(39, 'B')}));
}

TEST_F(StationPlot, ColouredByPriorityWithColourBands)
{
    RES_put("color_fill", "red,green,blue,yellow");
    put_list("identifier", "ST=CO\nBGTL\nXYZ:40:-100:Center\n");
    EXPECT_EQ(plot(), (Texts{"DEN", "BOU", "GJT", "BGTL", "Center"}));
    const auto got = drawn("gtext");
    ASSERT_EQ(got.size(), 5u);
    // Base 0.5 and interval 1: priority p in band p - 1.
    EXPECT_EQ(got[0].color, GREEN);
    EXPECT_EQ(got[1].color, BLUE);
    EXPECT_EQ(got[2].color, RED);
    EXPECT_EQ(got[3].color, YELLOW);
    // A point of the list is a point of its own, in the data colour.
    EXPECT_EQ(got[4].color, WHITE);
}

TEST_F(StationPlot, NothingWithoutAStationFile)
{
    RES_put("city_file", "missing.cty");
    put_list("identifier", "XYZ:40:-100:Center\n");
    EXPECT_EQ(plot(), Texts{});
    EXPECT_TRUE(prims().empty());
    EXPECT_EQ(printed(192), Texts{"CTY_open_file: Database file not found: " + (dir / "missing.cty").string() + "\n"});

    // "none" names no station file and says nothing.
    messages().clear();
    RES_put("city_file", "none");
    EXPECT_EQ(plot(), Texts{});
    EXPECT_TRUE(messages().empty());
}

}  // namespace
