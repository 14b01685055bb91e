// A point-data file named in the map list of a satellite display run:
// dral in batch on the bundled sample with "rf:" in "map_file", written as
// a PNG of the window, beside the same run without it.  The values are
// drawn in the data colour (green) at the stations' pixels, and nowhere
// else.  The image itself is drawn in the colour table's fill colours, green
// among them: the stations lie where it is not green.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/region.h"
#include "graphics/img_tool.h"
#include "maps/maptran.h"
#include "zevimg.h"

namespace fs = std::filesystem;

namespace {

constexpr char kDomain[] = "lamb:25:-95:25:25,38,-96,101,71,0.5,0.5";

struct Station {
    const char *id;
    float lat, lon;
    const char *value;
};
constexpr Station kStations[] = {
    {"KDEN", 39.85f, -104.65f, "21"},
    {"KORD", 41.98f, -87.90f, "12"},
    {"42001", 25.90f, -89.70f, "28"},
    {"41001", 34.70f, -72.70f, "24"},
};

int run(const std::string &cmd, std::string *out)
{
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    const int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<std::array<int, 3>> px;
    const std::array<int, 3> &at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};

bool load(const fs::path &file, Picture *pic)
{
    IMG_report img;
    IMG_init(&img);
    const bool ok = IMG_read(file.c_str(), &img, 0) == 1 && img.data && img.colors && img.depth == 8;
    if (ok) {
        pic->width = img.width;
        pic->height = img.height;
        pic->px.resize(static_cast<size_t>(img.width) * img.height);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const IMG_color c = img.colors[img.data[y * img.bytes_line + x]];
                pic->px[static_cast<size_t>(y) * img.width + x] = {int(c.r * 255 + 0.5f), int(c.g * 255 + 0.5f),
                                                                   int(c.b * 255 + 0.5f)};
            }
    }
    IMG_free(&img);
    return ok;
}

bool is_green(const std::array<int, 3> &c) { return c[1] > 200 && c[0] < 80 && c[2] < 80; }
bool is_white(const std::array<int, 3> &c) { return c[0] > 240 && c[1] > 240 && c[2] > 240; }
bool is_black(const std::array<int, 3> &c) { return c[0] == 0 && c[1] == 0 && c[2] == 0; }

TEST(DralPoints, MapListPointFileDrawsTheValuesAtTheStations)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
    const fs::path area = fs::path(ZEV_SAMPLE_DIR) / "goes_ir.area";
    if (!fs::exists(area) || !fs::exists(fs::path(ZEV_MAP_DATA) / "cont.map"))
        GTEST_SKIP() << "sample or map outlines not made (scripts/make-maps.sh, scripts/make-sample.sh)";
    char tmpl[] = "/tmp/dral_points_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const fs::path fp = dir / "fp";
    fs::create_directories(fp);
    fs::create_directories(dir / "out");
    std::error_code ec;
    for (const char *src : {ZEV_ETC_DIR, ZEV_FONT_DIR, ZEV_MAP_DATA})
        for (auto &e : fs::directory_iterator(src, ec)) fs::create_symlink(e.path(), fp / e.path().filename(), ec);
    {
        std::ofstream obs(fp / "obs");
        obs << "ZEVRAW\n18Z 15 JUN 24\n!Temperature\nid lat lon\nT:Temperature:\n$\n";
        for (const Station &s : kStations) obs << s.id << ' ' << s.lat << ' ' << s.lon << ' ' << s.value << '\n';
        // A record without a location is not drawn by a map-list plot.
        obs << "KNUL - - 99\n";
    }

    auto dral = [&](const std::string &maps, const std::string &png) {
        return std::string(ZEV_DRAL) + " -ba -me mess -fp " + fp.string() + " -ip " + (dir / "out").string() +
               " -pd " + kDomain + " -mf " + maps + " -ge 800x600 -inp area -pp png=" + png + " @" +
               area.string();
    };
    std::string out;
    const int status = run(dral("cont.map:yellow,rf:obs", "obs.png"), &out);
    const int plain_status = run(dral("cont.map:yellow", "plain.png"), &out);
    Picture pic, plain;
    const bool loaded = load(dir / "out" / "obs.png", &pic) && load(dir / "out" / "plain.png", &plain);
    fs::remove_all(dir, ec);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(plain_status, 0) << out;
    ASSERT_TRUE(loaded) << out;
    ASSERT_EQ(pic.width, plain.width);
    ASSERT_EQ(pic.height, plain.height);

    // The box of the image: rows and columns mostly of the image's own pixels.
    int x0 = pic.width, x1 = -1, y0 = pic.height, y1 = -1;
    for (int y = 0; y < pic.height; ++y) {
        int n = 0;
        for (int x = 0; x < pic.width; ++x) n += !is_white(pic.at(x, y)) && !is_black(pic.at(x, y));
        if (n > pic.width / 2) y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    for (int x = 0; x < pic.width; ++x) {
        int n = 0;
        for (int y = 0; y < pic.height; ++y) n += !is_white(pic.at(x, y)) && !is_black(pic.at(x, y));
        if (n > pic.height / 2) x0 = std::min(x0, x), x1 = std::max(x1, x);
    }
    ASSERT_LT(x0, x1);
    ASSERT_LT(y0, y1);

    // Each station's pixel: the domain's grid spans the image box.
    Domain dom;
    DOM_init(&dom);
    DOM_decode(kDomain, &dom);
    MAP_domain(&dom);
    constexpr int kBox = 14;  // a value's text lies within this many pixels
    std::vector<std::array<int, 2>> pixels;
    for (const Station &s : kStations) {
        float x = 0, y = 0, gx = 0, gy = 0;
        MAP_tran(s.lat, s.lon, &x, &y);
        MAP_grid_untran(x, y, &gx, &gy);
        pixels.push_back({static_cast<int>(x0 + gx / (dom.nx - 1) * (x1 - x0)),
                          static_cast<int>(y0 + gy / (dom.ny - 1) * (y1 - y0))});
    }
    auto near_station = [&](int x, int y) {
        for (const auto &p : pixels)
            if (std::abs(x - p[0]) <= kBox && std::abs(y - p[1]) <= kBox) return true;
        return false;
    };
    std::vector<int> at_station(pixels.size(), 0);
    int elsewhere = 0;  // green pixels the points added away from them
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            if (!is_green(pic.at(x, y)) || is_green(plain.at(x, y))) continue;
            if (!near_station(x, y)) {
                ++elsewhere;
                continue;
            }
            for (size_t i = 0; i < pixels.size(); ++i)
                if (std::abs(x - pixels[i][0]) <= kBox && std::abs(y - pixels[i][1]) <= kBox) ++at_station[i];
        }
    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_GT(at_station[i], 10) << kStations[i].id;
    EXPECT_EQ(elsewhere, 0);
}

// The README's point plot coloured by the level list 20:blue 25:green
// 30:red, its five stations written in three orders.  The image is drawn
// black ("fill=clr": the empty fill pattern), so that every pixel of a
// value's text shows.  Every value from 20 up is drawn in its band's
// colour; KMSP's 19.8 lies below the first level and is not drawn; the
// three pictures are the same.  Before, 19.8 was drawn in the colour of
// the value drawn before it: green after KATL's 29.5 (the README's order),
// blue after 21.5, white when drawn first.
TEST(DralPoints, ValuesAreDrawnInTheirBandAndBelowTheFirstLevelNotAtAll)
{
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
    const fs::path area = fs::path(ZEV_SAMPLE_DIR) / "goes_ir.area";
    if (!fs::exists(area) || !fs::exists(fs::path(ZEV_MAP_DATA) / "cont.map"))
        GTEST_SKIP() << "sample or map outlines not made (scripts/make-maps.sh, scripts/make-sample.sh)";
    char tmpl[] = "/tmp/dral_bands_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    const fs::path fp = dir / "fp";
    fs::create_directories(fp);
    fs::create_directories(dir / "out");
    std::error_code ec;
    for (const char *src : {ZEV_ETC_DIR, ZEV_FONT_DIR, ZEV_MAP_DATA})
        for (auto &e : fs::directory_iterator(src, ec)) fs::create_symlink(e.path(), fp / e.path().filename(), ec);

    struct Obs {
        const char *id;
        float lat, lon;
        const char *value;
        std::array<int, 3> colour;  // of its band; black: not drawn
    };
    const std::array<int, 3> blue{0, 0, 255}, green{0, 255, 0}, red{255, 0, 0}, none{0, 0, 0};
    const Obs obs[] = {
        {"KDEN", 39.85f, -104.65f, "21.5", blue}, {"KORD", 41.98f, -87.90f, "24.0", blue},
        {"KDFW", 32.90f, -97.04f, "31.2", red},   {"KATL", 33.64f, -84.43f, "29.5", green},
        {"KMSP", 44.88f, -93.22f, "19.8", none},
    };
    const std::vector<std::vector<int>> orders = {{0, 1, 2, 3, 4}, {4, 0, 1, 2, 3}, {2, 0, 4, 3, 1}};
    for (size_t k = 0; k < orders.size(); ++k) {
        std::ofstream f(dir / "out" / ("obs" + std::to_string(k) + ".txt"));
        f << "ZEVRAW\n17Z 15 JUN 24\nSurface temperature\n";
        for (int i : orders[k]) f << obs[i].id << ' ' << obs[i].lat << ' ' << obs[i].lon << ' ' << obs[i].value << '\n';
    }
    auto dral = [&](const std::string &maps, const std::string &pp, const std::string &png) {
        return std::string(ZEV_DRAL) + " -ba -me mess -fp " + fp.string() + " -ip " + (dir / "out").string() +
               " -inp area -pd " + kDomain + " -mf " + maps + " -fm %4.1f -cod white -cof 20:blue,25:green,30:red" +
               " -pp " + pp + "png=" + png + " -ge 800x600 @" + area.string();
    };
    std::string out;
    std::vector<int> status;
    status.push_back(run(dral("cont.map:yellow", "", "image.png"), &out));
    status.push_back(run(dral("cont.map:yellow", "fill=clr,", "plain.png"), &out));
    for (size_t k = 0; k < orders.size(); ++k) {
        const std::string file = (dir / "out" / ("obs" + std::to_string(k) + ".txt")).string();
        status.push_back(run(dral("cont.map:yellow,rf:" + file, "fill=clr,", "obs" + std::to_string(k) + ".png"), &out));
    }
    Picture image, plain;
    std::vector<Picture> pics(orders.size());
    bool loaded = load(dir / "out" / "image.png", &image) && load(dir / "out" / "plain.png", &plain);
    for (size_t k = 0; k < orders.size(); ++k) loaded = loaded && load(dir / "out" / ("obs" + std::to_string(k) + ".png"), &pics[k]);
    fs::remove_all(dir, ec);
    for (int st : status) EXPECT_EQ(st, 0) << out;
    ASSERT_TRUE(loaded) << out;
    EXPECT_EQ(out.find("CONT_"), std::string::npos) << out;

    // The stations' pixels: the domain's grid spans the box of the image
    // drawn in its colours.
    int x0 = image.width, x1 = -1, y0 = image.height, y1 = -1;
    for (int y = 0; y < image.height; ++y) {
        int n = 0;
        for (int x = 0; x < image.width; ++x) n += !is_white(image.at(x, y)) && !is_black(image.at(x, y));
        if (n > image.width / 2) y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    for (int x = 0; x < image.width; ++x) {
        int n = 0;
        for (int y = 0; y < image.height; ++y) n += !is_white(image.at(x, y)) && !is_black(image.at(x, y));
        if (n > image.height / 2) x0 = std::min(x0, x), x1 = std::max(x1, x);
    }
    ASSERT_LT(x0, x1);
    ASSERT_LT(y0, y1);
    Domain dom;
    DOM_init(&dom);
    DOM_decode(kDomain, &dom);
    MAP_domain(&dom);
    std::vector<std::array<int, 2>> pixels;
    for (const Obs &o : obs) {
        float x = 0, y = 0, gx = 0, gy = 0;
        MAP_tran(o.lat, o.lon, &x, &y);
        MAP_grid_untran(x, y, &gx, &gy);
        pixels.push_back({static_cast<int>(x0 + gx / (dom.nx - 1) * (x1 - x0)),
                          static_cast<int>(y0 + gy / (dom.ny - 1) * (y1 - y0))});
    }

    // Every pixel the values added belongs to the station nearest to it,
    // in that station's band colour.
    const Picture &pic = pics[0];
    std::vector<int> added(std::size(obs), 0), other(std::size(obs), 0);
    for (int y = 0; y < pic.height; ++y)
        for (int x = 0; x < pic.width; ++x) {
            if (pic.at(x, y) == plain.at(x, y)) continue;
            size_t near = 0;
            long best = -1;
            for (size_t i = 0; i < pixels.size(); ++i) {
                const long d = long(x - pixels[i][0]) * (x - pixels[i][0]) + long(y - pixels[i][1]) * (y - pixels[i][1]);
                if (best < 0 || d < best) best = d, near = i;
            }
            ++(pic.at(x, y) == obs[near].colour ? added : other)[near];
        }
    for (size_t i = 0; i < std::size(obs); ++i) {
        SCOPED_TRACE(obs[i].id);
        EXPECT_EQ(other[i], 0);
        if (obs[i].colour == none) {
            EXPECT_EQ(added[i], 0);
        } else {
            EXPECT_GT(added[i], 10);
        }
    }
    for (size_t k = 1; k < orders.size(); ++k) EXPECT_EQ(pics[k].px, pics[0].px) << "order " << k;
}

}  // namespace
