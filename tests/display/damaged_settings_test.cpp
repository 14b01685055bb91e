// Damaged user texts of the field display and the grid calculator: contour
// and wind formats, plot parameters and resources, grid requests and the
// objective analysis settings.  Each number read from them is checked
// where it is read: an infinite or absurd one gets the module's message
// for a bad item and the setting's default, and the drawing or analysis
// that follows stays within its tables.  Besides the cases that broke, a
// deterministic mutation run of a valid text of each kind goes through the
// decoder and on through the drawing or the analysis, in the sanitizer
// build.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../gridfile/grid_fixture.h"
#include "display_fixture.h"
#include "../support/mutate.h"
#include "core/flag.h"
#include "core/mess.h"
#include "core/region.h"
#include "core/resrc.h"
#include "display/cont.h"
#include "display/cont_intern.h"
#include "display/object.h"
#include "display/vect_intern.h"
#include "display/vect_plt.h"
#include "graphics/colors.h"
#include "graphics/gks_tool.h"
#include "graphics/gks_tran.h"
#include "graphics/gks_ws.h"
#include "gridcalc/grd_tool.h"
#include "maps/map.h"
#include "maps/maptran.h"
#include "maps/plt_labl.h"
#include "maps/plt_tool.h"
#include "zevgrd.h"
#include "zevraw.h"

namespace fs = std::filesystem;

namespace {

constexpr int NX = 9, NY = 7;
constexpr int kColours = 5;  // entries of the colour table below

struct Prim {
    std::string prim;
    int color;
};
std::vector<Prim> &prims()
{
    static std::vector<Prim> p;
    return p;
}
void record(const char *prim, int, const Gpt *, const char *, int color)
{
    if (std::string(prim) != "gmessage") prims().push_back({prim, color});
}
std::vector<std::string> &messages()
{
    static std::vector<std::string> m;
    return m;
}
void capture(M_type, const std::string &text) { messages().push_back(text); }
bool said(const std::string &text)
{
    for (const std::string &m : messages())
        if (m == text) return true;
    return false;
}

// A user text as the decoders see it: up to its first NUL.
std::string as_text(const mutate::Bytes &b)
{
    std::string s(b.begin(), b.end());
    return s.substr(0, s.find('\0'));
}

// Plane positions of grid coordinates (gx, gy) of `d`, one station for each.
void stations(Domain d, const std::vector<float> &gx, const std::vector<float> &gy, std::vector<float> &x,
              std::vector<float> &y)
{
    MAP_domain(&d);
    x.assign(gx.size(), 0);
    y.assign(gy.size(), 0);
    for (size_t k = 0; k < gx.size(); ++k) MAP_grid_tran(gx[k], gy[k], &x[k], &y[k]);
}

bool missing_or_within(float v, double bound) { return v == MISSING_F || (std::isfinite(v) && std::fabs(v) <= bound); }

class DamagedSettings : public ::testing::Test {
protected:
    dispfix::Kernel kernel;
    gridfix::Grid z, u, v;
    Domain dom{};

    void SetUp() override
    {
        dispfix::reset_modules();
        FLAG_set(FLAG_PLOT_TYPE, MISSING);
        // Batch: no prompt waits for an answer.  No plot is closed, so
        // nothing moves into the background.
        FLAG_set_batch(1);
        messages().clear();
        MESS_set_writer(capture);
        const Glim vp{0.1f, 0.9f, 0.1f, 0.9f};
        ASSERT_NO_FATAL_FAILURE(kernel.open("damaged_settings",
                                            "black 0 0 0\nwhite 1 1 1\nred 1 0 0\ngreen 0 1 0\nblue 0 0 1\n", vp,
                                            record));
        // A ridge of heights and a turning wind, on the same small grid.
        gridfix::make_grid(z, NX, NY, [](int k) { return 5400.0f + 10 * (k % NX) - 4.0f * (k / NX); });
        gridfix::make_grid(u, NX, NY, [](int k) { return 12.0f - (k / NX); });
        gridfix::make_grid(v, NX, NY, [](int k) { return -3.0f + (k % NX); });
        dom = z.r.domain;
        ASSERT_EQ(MAP_setup(&dom), 0);
        kernel.record();
    }
    void TearDown() override
    {
        kernel.close();
        FLAG_set_batch(0);
    }

    // Contours of the heights with the contour format `format` given as the
    // resource "plot_format"; the fills and lines drawn are recorded.
    void contour(const std::string &format, const std::string &param = "")
    {
        CONT_reset();
        RES_put("plot_format", format.c_str());
        RES_put("plot_param", param.c_str());
        prims().clear();
        CONT_plot_setup(0, 0, &z.r, &dom, nullptr);
        CONT_draw(&z.r);
    }
    // The settings and the picture of the last contour drawing are sane:
    // numbers finite and within their bounds, every shape in a colour of
    // the table (`table_colours`; colour numbers a text gives itself are
    // the graphics kernel's to refuse, so otherwise only -1 or above).
    static void expect_sane_contours(const std::string &what, bool table_colours = true)
    {
        const CONT_state &st = CONT_st();
        EXPECT_TRUE(missing_or_within(st.intrvl, 1e30)) << what;
        EXPECT_TRUE(missing_or_within(st.base, 1e30)) << what;
        EXPECT_TRUE(missing_or_within(st.min_cut, 1e30)) << what;
        EXPECT_TRUE(missing_or_within(st.max_cut, 1e30)) << what;
        EXPECT_TRUE(std::isfinite(st.scale) && st.scale > 0 && st.scale <= 100) << what;
        EXPECT_GE(st.x_skip, 1) << what;
        EXPECT_GE(st.y_skip, 1) << what;
        EXPECT_LE(st.ext_radius, 10000) << what;
        for (const Prim &p : prims())
            if (p.prim == "gfill_area" || p.prim == "gpolyline") {
                EXPECT_GE(p.color, table_colours ? 0 : -1) << what;
                if (table_colours) {
                    EXPECT_LT(p.color, kColours) << what;
                }
            }
    }

    // Wind plot of u and v with the format `format` as plot type `type`.
    int wind(const std::string &format, int type, const std::string &param = "")
    {
        VECT_reset();
        CONT_reset();
        RES_put("plot_param", param.c_str());
        VECT_set_format(type, format.c_str());
        prims().clear();
        VECT_plot_setup(0, 0, &u.r, &v.r, &dom, nullptr);
        const int r = VECT_draw(&u.r, &v.r);
        GPH_trans(2);
        return r;
    }
    static void expect_sane_wind(const std::string &what)
    {
        const VECT_state &st = VECT_st();
        EXPECT_GE(st.xskip, 1) << what;
        EXPECT_LE(st.xskip, 10000) << what;
        EXPECT_GE(st.yskip, 1) << what;
        EXPECT_LE(st.yskip, 10000) << what;
        EXPECT_TRUE(std::isfinite(st.scale) && std::fabs(st.scale) <= 1000) << what;
        EXPECT_TRUE(std::isfinite(st.arrow_scale) && st.arrow_scale > 0 && st.arrow_scale <= 100) << what;
        EXPECT_TRUE(missing_or_within(st.intrvl, 1e30)) << what;
        EXPECT_TRUE(missing_or_within(st.base, 1e30)) << what;
        EXPECT_TRUE(missing_or_within(st.min_cut, 1e30)) << what;
        EXPECT_TRUE(missing_or_within(st.max_cut, 1e30)) << what;
    }
};

TEST_F(DamagedSettings, ContourNumbersOutOfRangeTakeTheirDefaults)
{
    const struct {
        const char *format;
        const char *message;  // the bad item reported
    } cases[] = {
        {"cf:in=4:cb=inf", "CONT_format_decode_type: Invalid value: cb=inf\n"},
        {"cf:in=1e39", "CONT_format_decode_type: Invalid value: in=1e39\n"},
        {"cf:in=-nan:cb=2", "CONT_format_decode_type: Invalid value: in=-nan\n"},
        {"cf:in=4:mn=-1e31", "CONT_format_decode_type: Invalid value: mn=-1e31\n"},
        {"cf:in=4:sc=0", "CONT_format_decode_type: Invalid value: sc=0\n"},
        {"cf:in=4:sk=99999999999", "CONT_format_decode_type: Invalid value: sk=99999999999\n"},
        {"cf:in=4:lab=2.99999999", "CONT_format_decode_type: Invalid value: lab=2.99999999\n"},
        {"ln:in=4:xy=1e9 1", "CONT_format_decode_type: Invalid value: xy=1e9 1\n"},
    };
    for (const auto &c : cases) {
        messages().clear();
        contour(c.format);
        EXPECT_TRUE(said(c.message)) << c.format;
        expect_sane_contours(c.format);
        EXPECT_FALSE(prims().empty()) << c.format << ": the grid is still drawn";
    }
    // The defaults: no base (bands from the lowest level), the automatic
    // interval, text scale 1, every grid value.
    contour("cf:in=4:cb=inf");
    EXPECT_EQ(CONT_st().base, MISSING_F);
    EXPECT_EQ(CONT_st().intrvl, 4.0f);
    contour("cf:in=1e39:sc=inf:sk=0");
    EXPECT_GT(CONT_st().intrvl, 0.0f);
    EXPECT_LT(CONT_st().intrvl, 100.0f);
    EXPECT_EQ(CONT_st().scale, 1.0f);
    EXPECT_EQ(CONT_st().x_skip, 1);

    // Plot parameters and resources are read the same way.
    messages().clear();
    RES_put("con_base", ">inf,<40");
    RES_put("con_interval", "1e39");
    contour("cf", "maxl=99999999999,conmin=nan");
    EXPECT_TRUE(said("CONT_param_decode: Invalid value: maxl=99999999999\n"));
    EXPECT_TRUE(said("CONT_param_decode: Invalid value: conmin=nan\n"));
    EXPECT_TRUE(said("CONT_plot_setup: Invalid value: >inf\n"));
    EXPECT_TRUE(said("CONT_prompt_intrvl: Invalid value: 1e39\n"));
    expect_sane_contours("resources");
    // Valid numbers are taken as they are.
    RES_put("con_base", "");
    RES_put("con_interval", "");
    contour("cf:in=20:cb=5:mn=5400:sc=1.5:sk=2:lab=13");
    EXPECT_EQ(CONT_st().intrvl, 20.0f);
    EXPECT_EQ(CONT_st().base, 5.0f);
    EXPECT_EQ(CONT_st().min_cut, 5400.0f);
    EXPECT_EQ(CONT_st().scale, 1.5f);
    EXPECT_EQ(CONT_st().x_skip, 2);
    EXPECT_EQ(CONT_st().label_skip, 1);
    EXPECT_EQ(CONT_st().ext_radius, 3);
}

TEST_F(DamagedSettings, WindNumbersOutOfRangeTakeTheirDefaults)
{
    // The step that overflowed the streamline run length.
    messages().clear();
    EXPECT_EQ(wind("strm:sk=999999995", 23), 0);
    EXPECT_TRUE(said("VECT_format_decode_type: Invalid value: sk=999999995\n"));
    EXPECT_EQ(VECT_st().xskip, 1);
    EXPECT_FALSE(prims().empty());
    expect_sane_wind("sk=999999995");

    const struct {
        const char *format;
        const char *param;
        const char *message;
    } cases[] = {
        {"vect:sc=inf", "", "VECT_format_decode_type: Invalid value: sc=inf\n"},
        {"strm:ss=1e30", "", "VECT_format_decode_type: Invalid value: ss=1e30\n"},
        {"barb:in=1e39:cb=-inf", "", "VECT_format_decode_type: Invalid value: in=1e39\n"},
        {"vect:wi=nan:st=77777777777", "", "VECT_format_decode_attrib: Invalid value: st=77777777777\n"},
        {"strm", "wv_skip=3:99999999999", "VECT_param_decode: Invalid value: wv_skip=3:99999999999\n"},
        {"strm", "strm_sc=inf", "VECT_param_decode: Invalid value: strm_sc=inf\n"},
    };
    for (const auto &c : cases) {
        messages().clear();
        wind(c.format, 21, c.param);
        EXPECT_TRUE(said(c.message)) << c.format << " " << c.param;
        expect_sane_wind(std::string(c.format) + " " + c.param);
    }
    // Valid items keep working.
    wind("strm:sk=3:ss=2:sc=1.5", 23, "wv_skip=2:4");
    EXPECT_EQ(VECT_st().xskip, 2);
    EXPECT_EQ(VECT_st().yskip, 4);
    EXPECT_EQ(VECT_st().arrow_scale, 2.0f);
    EXPECT_EQ(VECT_st().scale, 1.5f);
}

TEST_F(DamagedSettings, AnalysisSettingsOutOfRangeTakeTheirDefaults)
{
    messages().clear();
    RES_put("object_param", "inf,1e300,99999999999,nan,-7");
    RES_put("plot_param", "gridx=99999999999,miss=1e39");
    OBJ_decode_params();
    for (const char *item : {"inf", "1e300", "99999999999", "nan", "gridx=99999999999", "miss=1e39"})
        EXPECT_TRUE(said(std::string("OBJ_decode_params: Invalid value: ") + item + "\n")) << item;
    // The analysis with the defaults gives values near the stations' own.
    gridfix::Grid g;
    gridfix::make_grid(g, NX, NY, [](int) { return 0.0f; });
    std::vector<float> gx, gy, x, y, val;
    for (int k = 0; k < 12; ++k) {
        gx.push_back(static_cast<float>(k % 4) * 2.0f);
        gy.push_back(static_cast<float>(k / 4) * 2.0f);
        val.push_back(10.0f + static_cast<float>(k));
    }
    stations(g.r.domain, gx, gy, x, y);
    float *fields[1] = {val.data()};
    ASSERT_EQ(OBJ_analyze(x.data(), y.data(), fields, 12, 1, &g.r), 0);
    for (int k = 0; k < NX * NY; ++k)
        EXPECT_TRUE(g.r.grid[k] == MISSING_F || (g.r.grid[k] >= 9.0f && g.r.grid[k] <= 22.0f)) << k;
}

// The mutation runs: a valid text of each kind, a few hundred damaged
// copies of it from a fixed seed, each through its decoder and on through
// what uses the settings.
TEST_F(DamagedSettings, MutatedContourFormats)
{
    const std::string valid = "cf:in=20:cb=5:mn=5380:mx=5500:sc=1.2:xy=1 1:sk=2:fi=3:lab=2.1.4.6:%5.1f:nobar";
    const auto mutants = mutate::text(valid, 7301, 240);
    ASSERT_GT(mutants.size(), 200u);
    for (const auto &m : mutants) {
        const std::string text = as_text(m.bytes);
        contour(text, "lab=2:1:4:6,maxl=40,conmin=5390");
        expect_sane_contours(m.name + ": " + text);
    }
    // And the same as plot parameters and resources.
    const auto params = mutate::text("lab=2:1:4:6,maxl=40,conmin=5390,conmax=5480,fill=solid", 7302, 120);
    for (const auto &m : params) {
        const std::string text = as_text(m.bytes);
        RES_put("con_base", text.substr(0, 12).c_str());
        RES_put("con_interval", text.substr(text.size() / 2).c_str());
        contour("cf", text);
        expect_sane_contours(m.name + ": " + text);
    }
}

TEST_F(DamagedSettings, MutatedWindFormats)
{
    const std::string valid = "strm:sk=2:sc=1.5:ss=2:in=4:cb=3:mn=1:mx=30:co=red:wi=2:st=1";
    const auto mutants = mutate::text(valid, 7303, 200);
    ASSERT_GT(mutants.size(), 150u);
    for (const auto &m : mutants) {
        const std::string text = as_text(m.bytes);
        for (int type : {21, 22, 23}) {
            wind(text, type, "wv_skip=2:3,strm_sc=2");
            expect_sane_wind(m.name + ": " + text);
        }
    }
    const auto params = mutate::text("wv_skip=2:3,strm_sc=2,uvew,vbar", 7304, 120);
    for (const auto &m : params) {
        const std::string text = as_text(m.bytes);
        wind("strm", 23, text);
        expect_sane_wind(m.name + ": " + text);
    }
}

TEST_F(DamagedSettings, MutatedGridRequests)
{
    // Records count from 0: a negative record number is no record word,
    // and it is refused as a whole.
    VAR_data req;
    VAR_data_init(&req);
    messages().clear();
    EXPECT_EQ(GRD_parse_params("#-2147483648:C", &req, nullptr), MISSING);
    EXPECT_TRUE(said("GRD_parse_params: Invalid record number: #-2147483648:C\n"));

    for (const char *valid : {"+12:500:hh:m:212", "-12sfst:C", "#3:C"}) {
        const auto mutants = mutate::text(valid, 7305, 200);
        for (const auto &m : mutants) {
            const std::string text = as_text(m.bytes);
            RES_put("grid_type", text.c_str());
            VAR_data params;
            VAR_data_init(&params);
            int type = MISSING;
            const int record = GRD_parse_params(text.c_str(), &params, &type);
            EXPECT_TRUE(record == MISSING || record >= -1) << m.name << ": " << text << " -> " << record;
            EXPECT_LT(std::strlen(params.units), sizeof params.units) << m.name;
        }
    }
    const auto dp = mutate::text("dpres=25,uvew", 7306, 60);
    for (const auto &m : dp) {
        RES_put("plot_param", as_text(m.bytes).c_str());
        GRD_snd_param();
    }
}

TEST_F(DamagedSettings, MutatedAnalysisSettings)
{
    std::vector<float> gx, gy, x, y, val;
    for (int k = 0; k < 15; ++k) {
        gx.push_back(static_cast<float>(k % 5) * 1.7f);
        gy.push_back(static_cast<float>(k / 5) * 2.5f);
        val.push_back(static_cast<float>(k % 7) - 2.0f);
    }
    stations(dom, gx, gy, x, y);
    float *fields[1] = {val.data()};
    const auto objs = mutate::text("2.5,4,3,0.3,2", 7307, 300);
    const auto params = mutate::text("gridx=2,miss=-99", 7308, 200);
    ASSERT_GT(objs.size() + params.size(), 200u);
    for (size_t k = 0; k < objs.size() + params.size(); ++k) {
        const bool obj = k < objs.size();
        const mutate::Mutant &m = obj ? objs[k] : params[k - objs.size()];
        const std::string text = as_text(m.bytes);
        OBJ_reset();
        RES_put("object_param", obj ? text.c_str() : "2.5,4,3,0.3,2");
        RES_put("plot_param", obj ? "gridx=2,miss=-99" : text.c_str());
        OBJ_decode_params();
        OBJ_decode_format(text.c_str());
        gridfix::Grid g;
        gridfix::make_grid(g, NX, NY, [](int) { return 0.0f; });
        OBJ_analyze(x.data(), y.data(), fields, 15, 1, &g.r);
        for (int p = 0; p < NX * NY; ++p)
            ASSERT_TRUE(g.r.grid[p] == MISSING_F || std::isfinite(g.r.grid[p])) << m.name << ": " << text;
    }
}

// Colour bands from a damaged level file and from a damaged list of band
// items in "color_fill": the band table stays within its 256 bands, the
// band of any value is one of the table's (or none), and the contour
// settings and the drawing stay sane.  Colour numbers the text gives
// itself are left to the graphics kernel, which refuses those it lacks.
TEST_F(DamagedSettings, MutatedColourBandTexts)
{
    const std::string file = "# band levels\n@skip\n5380:red\n5400:blue:la=low\n5420:green:fp=2\n"
                             "5440:co=white:la=high\n5480:black\n";
    const std::string list = "5380:red,5400:blue:la=low,1-3,green:fp=2,5460:co=white,black";
    const auto files = mutate::text(file, 7311, 200);
    const auto lists = mutate::text(list, 7312, 200);
    ASSERT_GT(files.size() + lists.size(), 300u);
    size_t bands = 0;
    for (size_t k = 0; k < files.size() + lists.size(); ++k) {
        const bool from_file = k < files.size();
        const mutate::Mutant &m = from_file ? files[k] : lists[k - files.size()];
        const std::string text = as_text(m.bytes);
        if (from_file) {
            std::ofstream(kernel.dir / "levels", std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char *>(m.bytes.data()), static_cast<std::streamsize>(m.bytes.size()));
        }
        RES_put("color_fill", from_file ? "levels" : text.c_str());
        contour("cf:in=20");
        expect_sane_contours(m.name + ": " + text, false);
        const CONT_state &st = CONT_st();
        // No table at all after an item that names no readable file.
        ASSERT_TRUE(st.color_num == MISSING || (st.color_num >= 0 && st.color_num <= 256))
            << m.name << ": " << st.color_num;
        if (st.color_num != MISSING) bands += static_cast<size_t>(st.color_num);
        for (float v : {-1e30f, 5300.0f, 5390.0f, 5410.0f, 5450.0f, 5500.0f, 1e30f, MISSING_F}) {
            Gattribs a;
            CONT_get_fill_attrib(v, &a);
            EXPECT_GE(a.color, -1) << m.name << ": " << text << " value " << v;
        }
    }
    std::printf("colour band texts: %zu damaged copies, %zu bands\n", files.size() + lists.size(), bands);
    RES_put("color_fill", "");
}

// Point plots with a damaged plot format (after the field of the file
// name) and damaged point-plot items of "plot_param": every record is
// drawn or passed over, and nothing else happens.
TEST_F(DamagedSettings, MutatedPointPlotFormats)
{
    std::ofstream(kernel.dir / "obs") << "ZEVRAW\n12Z 15 JUN 24\n!Obs\nid lat lon\ntemp:Temperature:\nwind:Wind:\n$\n"
                                  "K000 40 -100 25 270,15\nK001 41 -101 1 180,40:co=red\nK002 39 -99 -3 0,0\n"
                                  "K003 40.5 -98.5 12 90,5\n";
    RES_put("raw_path", kernel.dir.c_str());
    const auto formats = mutate::text("co=red:hi=0.02:sc=1.5:xy=1 -1:ta=lc:mk=x:sk=2:mn=0:mx=30:%5.1f:te=1.2:wi=2",
                                      7313, 200);
    const auto params = mutate::text("skip=2,text=T,mark=cld,line,yba=3,xy=1:-1,cl,ul", 7314, 150);
    size_t drawn = 0;
    for (size_t k = 0; k < formats.size() + params.size(); ++k) {
        const bool format = k < formats.size();
        const mutate::Mutant &m = format ? formats[k] : params[k - formats.size()];
        const std::string text = as_text(m.bytes);
        RAW_plot_reset();
        RES_put("plot_param", format ? "skip=1" : text.c_str());
        const std::string field = k % 2 ? "-wind:" : "-temp:";
        const std::string name = (kernel.dir / "obs").string() + field + (format ? text : "%4.1f");
        prims().clear();
        EXPECT_EQ(RAW_plot_file(name.c_str(), static_cast<int>(k % 2)), 0) << m.name << ": " << text;
        drawn += prims().size();
        for (const Prim &p : prims()) {
            EXPECT_GE(p.color, -1) << m.name << ": " << text << " " << p.prim;
        }
    }
    std::printf("point plot formats: %zu damaged copies, %zu primitives\n", formats.size() + params.size(), drawn);
    EXPECT_GT(drawn, 300u);
}

}  // namespace
