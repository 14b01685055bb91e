// Output image files and plot parameters of the satellite display.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "zevmap.h"
#include "zevsat.h"
#include "core/mess.h"
#include "core/resrc.h"

namespace {

// Feeds the resources "out_file", "in_file" and "plot_param" to their readers in the satellite
// display and checks the settings that result. A test puts a resource, calls the reader, then
// looks at its return value, the getters, the file name convention or the collected messages. The
// settings outlive a single call, so words from one "plot_param" stay in force for the next one;
// the fixture resets them around each test, and the tables reset between rows what must not carry
// over. convention() gives the current naming convention without the number that stands before it.
std::string convention()
{
    char text[FILE_NAME_CONV_LEN] = "";
    FILE_get_name_conv(text);
    int period = 0;
    char conv[FILE_NAME_CONV_LEN] = "";
    // %319s stores up to 319 characters and a terminating null, so FILE_NAME_CONV_LEN must be at
    // least 320. A text that does not start with a number leaves conv empty.
    std::sscanf(text, "%d %319s", &period, conv);
    return conv;
}

// Texts are joined without a separator; the newlines in the expected strings belong to the
// messages themselves.
std::string messages;
void capture(M_type, const std::string &text) { messages += text; }

class SatParam : public ::testing::Test {
protected:
    void SetUp() override
    {
        RES_reset();
        MESS_reset();
        messages.clear();
        MESS_set_writer(capture);
        SAT_param_reset();
        SAT_remap_reset();
        SAT_set_tran_sat(1);
        PLT_labels_reset();
        FILE_set_name("sat_vis");
        // The writer is already in place during the resets and FILE_set_name, so whatever they
        // report is dropped here and a test starts from an empty text.
        messages.clear();
    }
    void TearDown() override
    {
        RES_reset();
        SAT_param_reset();
        SAT_remap_reset();
        SAT_set_tran_sat(1);
        // Fill and bit shift are put back one by one here, so that a value set during a test does
        // not reach the next one.
        SAT_set_fill(0);
        SAT_set_bit_shift(0);
        PLT_labels_reset();
        MESS_set_writer(nullptr);
    }
    // Only for words that give the result 0. Rows that expect -1 for an unknown word call
    // SAT_plot_param themselves.
    static void plot_param(const char *words)
    {
        RES_put("plot_param", words);
        EXPECT_EQ(SAT_plot_param(), 0);
    }
};

TEST_F(SatParam, OutputFile)
{
    // The result is 1 for an "img" item, 2 for "imgz" and 0 when no item asks for an image file. A
    // name after the colon becomes the convention, a bare word gives "sat_img", and with 0 the
    // convention stays. In "imgz:a,img:b" the later item decides both, giving 1 and "b".
    struct Case {
        const char *out_file;  // nullptr: resource absent
        int result;
        const char *conv;
    } cases[] = {
        {nullptr, 0, "sat_vis"},
        {"imgz:sat_ir", 2, "sat_ir"},
        {"img", 1, "sat_img"},
        {"IMGZ", 2, "sat_img"},
        {"img:", 1, "sat_img"},  // no name after the separator
        {"none", 0, "sat_vis"},
        {"gif,img", 1, "sat_img"},
        {"img,gif=x.gif", 1, "sat_img"},  // the last item naming an output decides
        {"png=x.png", 0, "sat_vis"},      // a window dump, not an image file
        {"my_%y%m%d.img", 1, "my_%y%m%d.img"},
        {"imgz:a,img:b", 1, "b"},
    };
    for (const Case &c : cases) {
        RES_reset();
        // A row may have replaced the convention, so it is set again; otherwise "none" would find
        // "sat_img" left by the row before it.
        FILE_set_name("sat_vis");
        if (c.out_file) RES_put("out_file", c.out_file);
        EXPECT_EQ(SAT_out_file(), c.result) << (c.out_file ? c.out_file : "-");
        EXPECT_EQ(convention(), c.conv) << (c.out_file ? c.out_file : "-");
    }
}

TEST_F(SatParam, InputFileSixthCharacter)
{
    RES_put("in_file", "awipz_sat_ir");
    SAT_in_file();
    EXPECT_EQ(FLAG_get(FLAG_INPUT_TYPE), 54);
    // The five letters "awipz" are taken off and the rest is kept from the sixth character on, so
    // the underscore stays at the front.
    EXPECT_EQ(convention(), "_sat_ir");
}

TEST_F(SatParam, RemapZoomAndPixels)
{
    plot_param("remap");
    // A bare "remap" means an increment of 20, while an explicit 0 further down is taken as a
    // value and not replaced by that default.
    EXPECT_EQ(SAT_get_remap_inc(), 20);
    plot_param("remap=5");
    EXPECT_EQ(SAT_get_remap_inc(), 5);
    plot_param("remap=0");
    EXPECT_EQ(SAT_get_remap_inc(), 0);
    plot_param("zoom=2.5,pixoff=-10,no_pixave,tran_zev");
    EXPECT_FLOAT_EQ(SAT_get_zoom(), 2.5f);
    EXPECT_EQ(SAT_get_pix_off(), -10);
    EXPECT_EQ(SAT_get_pix_ave(), 0);
    // SetUp starts with 1, so the 0 can only come from "tran_zev". The next word, in capitals,
    // shows that letter case does not matter.
    EXPECT_EQ(SAT_get_tran_sat(), 0);
    plot_param("TRAN_SAT");
    EXPECT_EQ(SAT_get_tran_sat(), 1);
    plot_param("minlon=-130,maxlon=-60");
    float mn = 0, mx = 0;
    SAT_get_lon_limits(&mn, &mx);
    EXPECT_FLOAT_EQ(mn, -130.0f);
    EXPECT_FLOAT_EQ(mx, -60.0f);
    // One limit given alone must leave the other as it was: minlon is still -130 from the call
    // before.
    plot_param("maxlon=-50");
    SAT_get_lon_limits(&mn, &mx);
    EXPECT_FLOAT_EQ(mn, -130.0f);
    EXPECT_FLOAT_EQ(mx, -50.0f);
    EXPECT_EQ(messages, "");
}

TEST_F(SatParam, ValueWordsWithoutValue)
{
    // Each is reported and leaves its setting alone.
    plot_param("zoom=3,pixoff=4,remap=7,minlon=10");
    messages.clear();
    // Covers a bare word, an empty value and one that is no number. The helper expects 0 here too:
    // a missing value is reported but, unlike an unknown word, does not make the result -1.
    plot_param("zoom,zoom=,pixoff,remap=x,minlon,shift,fill");
    EXPECT_FLOAT_EQ(SAT_get_zoom(), 3.0f);
    EXPECT_EQ(SAT_get_pix_off(), 4);
    EXPECT_EQ(SAT_get_remap_inc(), 7);
    float mn = 0, mx = 0;
    SAT_get_lon_limits(&mn, &mx);
    EXPECT_FLOAT_EQ(mn, 10.0f);
    EXPECT_EQ(messages,
              "SAT_plot_param: Missing or invalid value: zoom\n"
              "SAT_plot_param: Missing or invalid value: zoom=\n"
              "SAT_plot_param: Missing or invalid value: pixoff\n"
              "SAT_plot_param: Missing or invalid value: remap=x\n"
              "SAT_plot_param: Missing or invalid value: minlon\n"
              "SAT_plot_param: Missing or invalid value: shift\n"
              "SAT_plot_param: Missing or invalid value: fill\n");
}

// A word with a value that no reader of the display's run takes (a
// mistyped dump word) is reported and makes the result -1; the words of
// the plot framework, the point-data and station plots and bare words
// (left to the map items' readers) are not.
TEST_F(SatParam, UnknownValueWords)
{
    // An unknown word does not stop the reading: "gfi=a.gif,bar,pnj=b.png" gives one message for
    // each of the two, in their order, and a single -1.
    struct Case {
        const char *words;
        int result;
        const char *messages;
    } cases[] = {
        {"bar,png=t.png,gif=loop%i.gif,xwd=w.xwd,img=i.img", 0, ""},
        {"vp_size=2x2+0+0,lalo=10,plt_skip=2,font=duplex,tz=EST", 0, ""},
        {"skip=2,text=T,mark=cld,yba=3,xy=1:2,nzero=3,ur,line", 0, ""},
        {"remap=5,zoom=2,cutoff=0:100:200,minlon=-130", 0, ""},
        {"bar,pgn=t.png", -1, "SAT_plot_param: Unknown plot parameter: pgn=t.png\n"},
        {"gfi=a.gif,bar,pnj=b.png", -1,
         "SAT_plot_param: Unknown plot parameter: gfi=a.gif\n"
         "SAT_plot_param: Unknown plot parameter: pnj=b.png\n"},
        {"someword", 0, ""},
    };
    for (const Case &c : cases) {
        messages.clear();
        RES_put("plot_param", c.words);
        EXPECT_EQ(SAT_plot_param(), c.result) << c.words;
        EXPECT_EQ(messages, c.messages) << c.words;
    }
    // Known words of the same run still take effect beside an unknown one.
    RES_put("plot_param", "pgn=t.png,bar");
    EXPECT_EQ(SAT_plot_param(), -1);
    EXPECT_EQ(SAT_get_bar(), 1);
}

TEST_F(SatParam, CutOffClasses)
{
    // The first number is the base and the others are the cuts. The bounds start at 0, then hold
    // the cuts, then 256, and zeros fill the rest: "cutoff=10:50:100:150" gives base 10, bounds 0,
    // 50, 100, 150, 256 and the count 3. Without a usable number everything is 0.
    struct Case {
        const char *word;
        int base;
        int bounds[5];
        int numcut;
    } cases[] = {
        {"cutoff=0:100:200", 0, {0, 100, 200, 256, 0}, 2},
        {"cutoff=10:50:100:150", 10, {0, 50, 100, 150, 256}, 3},
        {"cutoff=0", 0, {0, 256, 0, 0, 0}, 0},
        {"cutoff", 0, {0, 0, 0, 0, 0}, 0},
        {"cutoff=abc", 0, {0, 0, 0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        plot_param("cutoff=5:60:120");  // classes on before each word
        plot_param(c.word);
        // The -1 values show up any element that SAT_get_cutoff does not write; it has to fill the
        // base and all five bounds even when the count is 0.
        int base = -1, bounds[5] = {-1, -1, -1, -1, -1};
        EXPECT_EQ(SAT_get_cutoff(&base, bounds), c.numcut) << c.word;
        EXPECT_EQ(base, c.base) << c.word;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(bounds[i], c.bounds[i]) << c.word << " " << i;
    }
}

TEST_F(SatParam, OverlayBarsAndRefresh)
{
    // "bar" and "irbar" give different bar values, 1 and 2, but both switch on the label bar of
    // the plot framework.
    struct Case {
        const char *words;
        int over;
        int bar;
        int refresh;
        int label_bar;
        // Rows that leave out this last value expect 0.
        int result = 0;  // of SAT_plot_param
    } cases[] = {
        {"", 0, 0, 0, 0},
        {"over", 1, 0, 0, 0},
        {"over=0:3", 0, 0, 0, 0},  // the labels' overlay count, not a transparent image
        {"over=2", 0, 0, 0, 0},
        {"OVER", 1, 0, 0, 0},
        {"bar", 0, 1, 0, 1},
        {"bar=0:100", 0, 1, 0, 1},
        {"irbar", 0, 2, 0, 1},
        {"irb", 0, 2, 0, 1},
        {"refresh", 0, 0, 1, 0},
        {"refresh=1", 0, 0, 0, 0, -1},  // the whole word only: a value word no reader takes
    };
    for (const Case &c : cases) {
        SAT_param_reset();
        // Cleared for each row, so that the 1 left by a "bar" row cannot pass for the result of
        // the next.
        PLT_set_label_bar(0);
        RES_put("plot_param", c.words);
        EXPECT_EQ(SAT_plot_param(), c.result) << c.words;
        EXPECT_EQ(SAT_get_over(), c.over) << c.words;
        EXPECT_EQ(SAT_get_bar(), c.bar) << c.words;
        EXPECT_EQ(SAT_get_refresh(), c.refresh) << c.words;
        EXPECT_EQ(PLT_get_label_bar(), c.label_bar) << c.words;
    }
}

}  // namespace
