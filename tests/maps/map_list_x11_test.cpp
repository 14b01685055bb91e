// Map lists and map passes: pass marks, region blocks, size guards, list
// files, the default list, item kinds and their attributes and messages.
#include "map_x11_fixture.h"
#include "zevimg.h"
#include <cstdlib>
#include <filesystem>

#include <algorithm>
#include "maps/map_internal.h"
#include "maps/plt_labl.h"
#include "maps/maptran.h"

namespace {

using maptest::MapTest;
using maptest::TempDir;
using maptest::traced;

// One record: a short line near the centre of any small map.
const char *const kTextMap = "2 41 40 -99 -100 0\n40 -100\n41 -99\n0 0 0 0 0 0\n";
// A point-data file of one station near the centre of the map.
const char *const kPoints = "ZEVRAW\n12Z 15 JUN 24\n!Test\nid lat lon\ntemp:Temperature:\n$\nKXYZ 40.5 -99.5 21.5\n";

bool contains(const std::vector<std::string> &v, const std::string &s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

class MapList : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        for (const char *name : {"cont.map", "us.map", "world.map", "x.map"}) dir.write(name, kTextMap);
        dir.write("obs", kPoints);
        RES_put("file_path", dir.path().c_str());
        use(40, -100, 30);
    }
    // A latitude/longitude map centred at (clat, clon), `height` units high.
    void use(float clat, float clon, int height)
    {
        Domain d = maptest::domain(2, clat, clon, 11, height + 1, 1, 1, 0, 0);
        ASSERT_EQ(MAP_setup(&d), 0);
    }
    // Makes `flag` the current pass without drawing anything and with no
    // region block in force, so that MAP_process can be called directly.
    static void prime(int flag)
    {
        MAP_file(flag & 2 ? "-[]" : "+[]");
        MAP_draw(flag);
        clear_records();
        PLT_clear_placed();  // the labels of a new picture
    }
    // The texts drawn at the plane position of (lat, lon).
    static std::vector<std::string> texts_at(float lat, float lon)
    {
        float x = 0, y = 0;
        MAP_tran(lat, lon, &x, &y);
        std::vector<std::string> out;
        for (const maptest::Traced &t : drawn("gtext"))
            if (std::fabs(t.pts[0].x - x) < 1e-3f && std::fabs(t.pts[0].y - y) < 1e-3f) out.push_back(t.text);
        return out;
    }
    // Names of the map files drawn, from the "Map: " posts.
    static std::vector<std::string> maps_drawn()
    {
        std::vector<std::string> out;
        for (const std::string &m : posted())
            if (m.rfind("Map: ", 0) == 0) out.push_back(m.substr(5));
        return out;
    }
    TempDir dir;
};

TEST_F(MapList, SetupMakesThePlaneWindowTheWindowOfTransformationTwo)
{
    Domain d = maptest::domain(2, 10, 20, 41, 21, 0.5f, 0.5f, 0, 0);
    ASSERT_EQ(MAP_setup(&d), 0);
    Glim w{};
    MAP_get_window(&w);
    EXPECT_FLOAT_EQ(w.x_min, 10);
    EXPECT_FLOAT_EQ(w.x_max, 30);
    EXPECT_FLOAT_EQ(w.y_min, 5);
    EXPECT_FLOAT_EQ(w.y_max, 15);
    EXPECT_FLOAT_EQ(MAP_get_hor(), 20);
    EXPECT_FLOAT_EQ(MAP_get_vert(), 10);
    Gint err = 0, tran = -1;
    ginq_cur_norm_tran_num(&err, &tran);
    EXPECT_EQ(tran, 2);
    EXPECT_EQ(MAP_setup(nullptr), -1);
}

TEST_F(MapList, PassMarksChooseThePass)
{
    MAP_file("-lalo:10,cont.map:red,+rf:obs");
    const std::string obs = dir.path() + "/obs";
    struct Case {
        int pass;
        bool lines, map, raw;
    };
    for (const Case c : {Case{1, true, false, false}, Case{4, false, true, false}, Case{2, false, false, true},
                         Case{6, false, true, true}, Case{5, true, true, false}}) {
        SCOPED_TRACE(c.pass);
        clear_records();
        PLT_clear_placed();  // each pass drawn as a picture of its own
        EXPECT_EQ(MAP_draw(c.pass), 0);
        EXPECT_EQ(contains(posted(), "Map-lalo: 10.0,10.0"), c.lines);
        EXPECT_EQ(contains(texts(), "40N"), c.lines);
        EXPECT_EQ(maps_drawn(), c.map ? std::vector<std::string>{"cont.map:red"} : std::vector<std::string>{});
        // The point-data file's one value, drawn as text at its station.
        EXPECT_EQ(texts_at(40.5f, -99.5f), c.raw ? std::vector<std::string>{"21.5"} : std::vector<std::string>{});
        EXPECT_EQ(contains(posted(), "Map-rawfile: " + obs), c.raw);
    }
}

TEST_F(MapList, RegionBlocksInAListFile)
{
    dir.write("region.lst", "[20,60,-130,-60] us.map\n[]\nworld.map\n");
    MAP_file("fi:region.lst");
    MAP_draw(4);
    EXPECT_EQ(maps_drawn(), std::vector<std::string>{"us.map"});

    clear_records();
    use(0, 0, 30);
    MAP_draw(4);
    EXPECT_EQ(maps_drawn(), std::vector<std::string>{"world.map"});

    // The size bound of a block: a map 30 units high is too big for 10.
    dir.write("region.lst", "[20,60,-130,-60,10] us.map [] world.map");
    clear_records();
    use(40, -100, 30);
    MAP_draw(4);
    EXPECT_EQ(maps_drawn(), std::vector<std::string>{"world.map"});

    // Corners given in either order; a block without four numbers matches
    // everything; items before the first block always apply.
    dir.write("region.lst", "x.map [60,20,-60,-130] us.map [1,2] world.map");
    clear_records();
    MAP_draw(4);
    EXPECT_EQ(maps_drawn(), (std::vector<std::string>{"x.map", "us.map"}));
    dir.write("region.lst", "[0,1,0,1] us.map [5] world.map");
    clear_records();
    MAP_draw(4);
    EXPECT_EQ(maps_drawn(), std::vector<std::string>{"world.map"});
}

TEST_F(MapList, SizeGuards)
{
    struct Case {
        const char *item;
        int height;
        int result;
    };
    const Case cases[] = {
        {"s+20:x.map", 19, -1}, {"s+20:x.map", 20, 0},   {"<50>10:x.map", 5, -1}, {"<50>10:x.map", 30, 0},
        {"<50>10:x.map", 60, -1}, {">10<50:x.map", 5, -1}, {">10<50:x.map", 30, 0}, {">10<50:x.map", 60, -1},
        {"s-30:x.map", 40, -1}, {"s-30:x.map", 30, 0},   {">10:x.map", 30, 0},    {"<10:x.map", 30, -1},
        {"s+20:>25:x.map", 24, -1}, {"s+20:>25:x.map", 26, 0}, {"s+20x.map", 30, -1}, {"s+abc:x.map", 30, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.item) + " at " + std::to_string(c.height));
        use(40, -100, c.height);
        prime(4);
        EXPECT_EQ(MAP_process(c.item), c.result);
        EXPECT_EQ(maps_drawn().size(), c.result == 0 ? 1u : 0u);
    }
    // A guarded lat/lon item.
    use(40, -100, 19);
    prime(4);
    EXPECT_EQ(MAP_process("s+20:lalo:10"), -1);
    EXPECT_TRUE(lines().empty());
    use(40, -100, 30);
    prime(4);
    EXPECT_EQ(MAP_process("s+20:lalo:10"), 0);
    EXPECT_FALSE(lines().empty());
}

TEST_F(MapList, DefaultListByCentreAndSizeChosenOnce)
{
    RES_put("file_path", nullptr);
    MAP_draw(4);
    EXPECT_EQ(printed(192), std::vector<std::string>{"MAP_process: Map file not found: zev.map\n"});
    // Chosen once: a world map later still gets it.
    maptest::messages().clear();
    use(0, 0, 30);
    MAP_draw(4);
    EXPECT_EQ(printed(192), std::vector<std::string>{"MAP_process: Map file not found: zev.map\n"});

    struct Case {
        float clat, clon;
        int height;
        bool america;
    };
    for (const Case c : {Case{0, 0, 30, false}, Case{40, -100, 80, false}, Case{40, -100, 74, true},
                         Case{20, -100, 30, false}, Case{40, -170, 30, false}}) {
        MAP_reset_lists();
        maptest::messages().clear();
        use(c.clat, c.clon, c.height);
        MAP_draw(4);
        const std::vector<std::string> want =
            c.america ? std::vector<std::string>{"MAP_process: Map file not found: zev.map\n"}
                      : std::vector<std::string>{"MAP_process: Map file not found: cont.map\n",
                                                 "MAP_process: Map file not found: country.map\n"};
        EXPECT_EQ(printed(192), want) << c.clat << "," << c.clon << " height " << c.height;
    }

    // The resource "map_file" wins over the list of the run.
    RES_put("map_file", "nothere.map");
    maptest::messages().clear();
    MAP_draw(4);
    EXPECT_EQ(printed(192), std::vector<std::string>{"MAP_process: Map file not found: nothere.map\n"});
}

TEST_F(MapList, ListFilesAndTheirFailures)
{
    MAP_file("fi:nolist.lst,x.map");
    MAP_draw(4);
    EXPECT_EQ(printed(192), std::vector<std::string>{"MAP_draw: Unable to open map list file: nolist.lst\n"});
    EXPECT_EQ(maps_drawn(), std::vector<std::string>{"x.map"});

    // A list file does not nest: "fi:" inside is a map file named "fi".
    // A word longer than 79 characters is reported and skipped whole.
    const std::string long_word(100, 'a');
    dir.write("a.lst", "fi:x.map\n" + long_word + ".map us.map\n");
    MAP_file("FI:a.lst");
    maptest::messages().clear();
    clear_records();
    MAP_draw(4);
    // "x.map" stands in the colour place of the item "fi:x.map": the
    // unknown colour is said as well.
    std::vector<std::string> errors;
    int colour_said = 0;
    for (const std::string &e : printed(192)) {
        if (e == "CLR_get_ind: Unknown colour x.map: the default colour is used\n") ++colour_said;
        else errors.push_back(e);
    }
    EXPECT_EQ(colour_said, 1);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "MAP_process: Map file not found: " + dir.path() + "/fi\n");
    EXPECT_EQ(errors[1].rfind("MAP_draw: Word too long in map list file", 0), 0u) << errors[1];
    EXPECT_EQ(maps_drawn(), (std::vector<std::string>{"fi:x.map", "us.map"}));
}

TEST_F(MapList, MapFileItemsAndTheirAttributes)
{
    struct Case {
        const char *item;
        const char *format;
        int fill_cont;
        const char *resource;
        const char *value;
        int color;
    };
    const Case cases[] = {
        {"x.map", "", 0, nullptr, nullptr, 2},           // "color_map", default red
        {"x.map", "", 0, "color_map", "blue", 4},
        {"x.map", "", 1, nullptr, nullptr, 0},           // filled contours: "color_cmap", default black
        {"x.map", "", 1, "color_cmap", "white", 1},
        {"x.map", "yellow", 1, nullptr, nullptr, 5},     // the module's format comes first
        {"x.map:green", "yellow", 0, nullptr, nullptr, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        RES_reset();
        RES_put("file_path", dir.path().c_str());
        if (c.resource) RES_put(c.resource, c.value);
        MAP_set_format(c.format);
        MAP_fill_cont(c.fill_cont);
        prime(4);
        EXPECT_EQ(MAP_process(c.item), 0);
        ASSERT_EQ(lines().size(), 1u);
        EXPECT_EQ(lines()[0].color, c.color);
        EXPECT_EQ(lines()[0].tran, 2);
    }
    MAP_set_format("");
    MAP_fill_cont(0);

    // The outline reaches the picture in its colour: the middle of the
    // record's line is blue, the map centre elsewhere is not.
    prime(4);
    EXPECT_EQ(MAP_process("x.map:blue"), 0);
    EXPECT_TRUE(colour_near(-99.5f, 40.5f, 4, 1));
    EXPECT_FALSE(colour_near(-102, 30, 4, 3));

    // Colour -1 reads the item but draws nothing; a fill pattern fills.
    for (const char *item : {"x.map:-1", "x.map:none"}) {
        prime(4);
        EXPECT_EQ(MAP_process(item), 0) << item;
        EXPECT_TRUE(lines().empty()) << item;
    }
    prime(4);
    EXPECT_EQ(MAP_process("x.map:green:f0"), 0);
    EXPECT_TRUE(lines().empty());
    ASSERT_EQ(fills().size(), 1u);
    EXPECT_EQ(fills()[0].color, 3);
    // The next plain item draws lines again.
    prime(4);
    EXPECT_EQ(MAP_process("x.map"), 0);
    EXPECT_EQ(lines().size(), 1u);
    EXPECT_TRUE(fills().empty());

    // A missing file, and names that are no map file.
    for (const char *item : {"none.map", "std", ":red"}) {
        prime(4);
        maptest::messages().clear();
        EXPECT_EQ(MAP_process(item), -1) << item;
        ASSERT_EQ(printed(192).size(), 1u) << item;
        EXPECT_EQ(printed(192)[0].rfind("MAP_process: Map file not found: ", 0), 0u);
    }
    EXPECT_EQ(printed(192)[0], "MAP_process: Map file not found: \n");
    prime(4);
    maptest::messages().clear();
    MAP_process("none.map");
    EXPECT_EQ(printed(192)[0], "MAP_process: Map file not found: " + dir.path() + "/none.map\n");
    EXPECT_EQ(MAP_process(""), -1);
    EXPECT_EQ(MAP_process(nullptr), -1);
}

TEST_F(MapList, ImagesMetafilesAndPointData)
{
    // Small real images under "image_path" and at an absolute name.
    const std::string img = dir.path() + "/img";
    std::filesystem::create_directories(img);
    IMG_report pic;
    IMG_init(&pic);
    pic.width = pic.height = 4;
    pic.depth = pic.bits_pixel = 8;
    pic.bytes_line = 4;
    pic.color_type = 1;
    pic.num_colors = 2;
    pic.colors = static_cast<IMG_color *>(std::calloc(2, sizeof(IMG_color)));
    pic.colors[1] = {1, 1, 1};
    pic.data = static_cast<unsigned char *>(std::calloc(16, 1));
    for (int i = 0; i < 16; i += 2) pic.data[i] = 1;
    for (const char *name : {"sat.gif", "logo.gif", "b.gif"}) ASSERT_EQ(GIF_write((img + "/" + name).c_str(), &pic), 1);
    IMG_free(&pic);
    RES_put("image_path", img.c_str());
    struct Case {
        std::string item;
        std::string file;
    };
    const Case cases[] = {
        {"im:sat.gif", img + "/sat.gif"},
        {"im:sat.gif:black:5:-7", img + "/sat.gif"},
        {"IM:sat.gif::3:4", img + "/sat.gif"},
        {"im:" + img + "/b.gif:white", img + "/b.gif"},
        {"if:logo.gif:white:1:2", img + "/logo.gif"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        prime(4);
        EXPECT_EQ(MAP_process(c.item.c_str()), 0);
        // The image is overlaid once, and the map's transformation is back.
        EXPECT_EQ(drawn("goverlay_image").size(), 1u);
        EXPECT_EQ(posted(), std::vector<std::string>{"Map-image: " + c.file});
        Gint err = 0, tran = 0;
        ginq_cur_norm_tran_num(&err, &tran);
        EXPECT_EQ(tran, 2);
    }
    // A background name is at most 9 characters.
    prime(4);
    EXPECT_EQ(MAP_process("im:sat.gif:lightgreen:1:1"), -1);
    EXPECT_TRUE(drawn("goverlay_image").empty());
    EXPECT_EQ(printed(192).back(), "MAP_process: Background colour name too long: lightgreen\n");

    // A metafile is replayed as it stands, in plane units of the map.
    const std::string meta = dir.write("plot.meta", "ZEVMETA\nPL 3 -101,39 -100,40 -99,39\nTE -100,42 Hi\n");
    prime(4);
    EXPECT_EQ(MAP_process(("mf:" + meta).c_str()), 0);
    EXPECT_EQ(posted(), std::vector<std::string>{"Map-metafile: " + meta});
    ASSERT_EQ(lines().size(), 1u);
    ASSERT_EQ(lines()[0].pts.size(), 3u);
    EXPECT_FLOAT_EQ(lines()[0].pts[1].x, -100);
    EXPECT_FLOAT_EQ(lines()[0].pts[1].y, 40);
    EXPECT_EQ(lines()[0].tran, 2);
    EXPECT_EQ(texts(), std::vector<std::string>{"Hi"});
    // One that cannot be opened is reported by the replay.
    prime(4);
    maptest::messages().clear();
    EXPECT_EQ(MAP_process("mf:none.meta"), 0);
    EXPECT_TRUE(lines().empty() && texts().empty());
    EXPECT_EQ(printed(192), std::vector<std::string>{"gread_metafile: Unable to open image file: none.meta\n"});

    PLT_labels_reset();
    prime(4);
    EXPECT_EQ(MAP_process("rf:obs-temp:%5.1f"), 0);
    // The field and the plot format of the name: the value as a number, in
    // the data colour, without labels (the map list's plot has its own).
    EXPECT_EQ(posted(), std::vector<std::string>{"Map-rawfile: " + dir.path() + "/obs-temp:%5.1f"});
    ASSERT_EQ(texts_at(40.5f, -99.5f), std::vector<std::string>{" 21.5"});
    EXPECT_EQ(drawn("gtext")[0].color, 3);
    EXPECT_STREQ(PLT_get_label(0, 0), "");
}

TEST_F(MapList, LatLonItems)
{
    struct Case {
        const char *item;
        const char *post;  // "" when nothing is posted
        bool drawn;
        int color, style;
    };
    const Case cases[] = {
        {"lalo:5:10:red", "Map-lalo: 5.0,10.0", true, 2, 4},
        {"lalo:10", "Map-lalo: 10.0,10.0", true, 6, 4},
        {"lalo:10:green:s1", "Map-lalo: 10.0,10.0", true, 3, 1},
        {"lalo", "Map-lalo: 5.0,5.0", true, 6, 4},
        {"lalo:", "Map-lalo: 5.0,5.0", true, 6, 4},
        {"lalo:10:none", "Map-lalo: 10.0,10.0", false, 0, 0},
        {"lalo:0", "Map-lalo: 0.0,0.0", false, 0, 0},
        {"lalo=10:-10", "Map-lalo: 10.0,-10.0", false, 0, 0},
        {"lalo:-5", "Map-lalo: -5.0,-5.0", false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        prime(4);
        EXPECT_EQ(MAP_process(c.item), 0);
        ASSERT_FALSE(posted().empty());
        EXPECT_EQ(posted()[0], c.post);
        EXPECT_EQ(!lines().empty(), c.drawn);
        if (c.drawn) {
            EXPECT_EQ(lines()[0].color, c.color);
            EXPECT_EQ(lines()[0].line_type, c.style);
        }
    }
    // "color_line" applies when the item gives no attributes.
    RES_put("color_line", "cyan");
    prime(4);
    MAP_process("lalo:10");
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(lines()[0].color, 7);
    // Label height: 0.018 of the map height.
    ASSERT_FALSE(drawn("gtext").empty());
    EXPECT_FLOAT_EQ(drawn("gtext")[0].height, 0.018f * 30);
}

TEST_F(MapList, PlotParameterLinesInEveryPass)
{
    RES_put("map_file", "+x.map");
    MAP_latlon(20, 30, -5, -3);
    float lat = 0, lon = 0;
    MAP_get_latlon(&lat, &lon);
    EXPECT_EQ(lat, 20);
    EXPECT_EQ(lon, 30);
    for (int pass : {1, 4}) {
        clear_records();
        MAP_draw(pass);
        EXPECT_EQ(posted(), std::vector<std::string>{"Map-lalo: 20.0,30.0"});
        ASSERT_FALSE(lines().empty());
        EXPECT_EQ(lines()[0].color, 6);  // "magenta:s4" on maps
        EXPECT_EQ(lines()[0].line_type, 4);
    }
    // Negative cross and label spacings count as off.
    EXPECT_EQ(map_get_dot(), 0);
    EXPECT_EQ(map_get_extra(), 0);
    MAP_latlon(20, 30, 10, 30);
    EXPECT_EQ(map_get_dot(), 10);
    EXPECT_EQ(map_get_extra(), 30);
    // On a diagram the default is "red"; nothing at all with the map switch off.
    Domain diag = maptest::domain(20, 0, 0, 11, 11, 100, 100);
    MAP_setup(&diag);
    clear_records();
    MAP_draw(4);
    ASSERT_FALSE(lines().empty());
    EXPECT_EQ(lines()[0].color, 2);
    EXPECT_EQ(lines()[0].line_type, 1);
    FLAG_setplot(8, 0);
    clear_records();
    EXPECT_EQ(MAP_draw(7), 0);
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(posted().empty());
}

}  // namespace
