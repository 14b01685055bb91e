// Metafile device: the text metafile and its replay, and the binary CGM.
#include "file_dev_support.h"

#include <cstdint>
#include <string>
#include <vector>


namespace {

using fdev::count_of;
using fdev::read_file;

// Checks the metafile device from both sides: what it writes, by reading the files back as text or
// bytes, and what gread_metafile draws from such files. Replayed primitives reach the tests
// through the trace hook, which stores them as Drawn records in one shared list. The fixture
// empties that list and sets the hook after its base class is set up, and takes the hook away
// before the base is torn down. A file is read back after the workstation or metafile has been
// closed, so that its closing part is included.
struct Drawn {
    std::string prim;
    std::vector<Gpt> pts;
    std::string text;
};
std::vector<Drawn> &drawn()
{
    static std::vector<Drawn> d;
    return d;
}
void trace(const char *prim, int num, const Gpt *pts, const char *text, int)
{
    if (std::string(prim) == "gmessage") return;  // messages are no drawing
    // Points and text are copied, so a record stays good after the caller's buffers are gone. A
    // null text becomes an empty string, because a std::string must not be built from null.
    drawn().push_back({prim, std::vector<Gpt>(pts, pts + num), text ? text : ""});
}

class MetaDevice : public fdev::FileDevice {
protected:
    void SetUp() override
    {
        fdev::FileDevice::SetUp();
        drawn().clear();
        gset_trace(trace);
    }
    void TearDown() override
    {
        gset_trace(nullptr);
        fdev::FileDevice::TearDown();
    }
    // The fills replayed, as traced by the fill primitive.
    std::vector<std::vector<Gpt>> fills()
    {
        std::vector<std::vector<Gpt>> out;
        for (const Drawn &d : drawn())
            if (d.prim == "gfill_area") out.push_back(d.pts);
        return out;
    }
    void write(const std::string &name, const std::string &text)
    {
        // Mode "w" empties an existing file, which lets the damage cases use one name again and
        // again.
        FILE *f = std::fopen(name.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
};

// One point more than the four that a line of a text record holds, so writing all five shows the
// line break.
const Gpt FIVE[5] = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}, {0.9f, 1.0f}};

TEST_F(MetaDevice, TextMetafileHeaderAndPointRecords)
{
    // With no name given, the file is called zev.meta, as the message below confirms.
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_META), 0);
    EXPECT_EQ(gks_ws().win_width, 1000);
    EXPECT_EQ(gks_ws().win_height, 800);
    EXPECT_EQ(gks_ws().depth, 10);
    EXPECT_NE(fdev::captured().find("Creating metafile: zev.meta\n"), std::string::npos);
    EXPECT_EQ(gmeta_points("PL", 5, FIVE), 0);
    EXPECT_EQ(gmeta_points("FA", 4, FIVE), 0);
    EXPECT_EQ(gmeta_points("PM", 5, FIVE), 0);
    // An unknown record name and a count of zero are both refused with -1.
    EXPECT_EQ(gmeta_points("XX", 5, FIVE), -1);
    EXPECT_EQ(gmeta_points("PL", 0, FIVE), -1);
    ASSERT_EQ(gclose_ws(1), 0);
    EXPECT_NE(fdev::captured().find("Created metafile\n"), std::string::npos);
    // Closing the workstation has already closed the file, so a second close finds none and fails.
    EXPECT_EQ(gmeta_close_file(), -1);

    const std::string m = read_file("zev.meta");
    // rfind with position 0 matches only at the very start of the text. The comparison stops
    // before the creation date, which differs from run to run.
    EXPECT_EQ(m.rfind("ZEVMETA\n#Title: ZEV Graphics Display: V11_Arida\n"
                      "#Creator: ZEV Metafile Processor-1.0\n#CreationDate: ", 0), 0u);
    const std::string pl = "PL 5 0.100000,0.200000 0.300000,0.400000 0.500000,0.600000 0.700000,0.800000 \n"
                           "   0.900000,1.000000 \n";
    // The line break and its three blanks come after the fourth point even when no fifth follows.
    // The PM record therefore starts behind three blanks on the same line, and a reader has to
    // skip them.
    const std::string fa = "FA 4 0.100000,0.200000 0.300000,0.400000 0.500000,0.600000 0.700000,0.800000 \n   ";
    const std::string pm = "PM 5 0.100000,0.200000 0.300000,0.400000 0.500000,0.600000 0.700000,0.800000 \n"
                           "   0.900000,1.000000 \n";
    EXPECT_NE(m.find(pl + fa + pm), std::string::npos) << m;

    // The name from the environment; nothing of the text form goes into CGM.
    setenv("zevmeta_out", "env.meta", 1);
    ASSERT_EQ(gopen_ws(1, nullptr, GWS_META), 0);
    gclose_ws(1);
    EXPECT_EQ(read_file("env.meta").rfind("ZEVMETA\n", 0), 0u);
    fdev::captured().clear();
    // /dev/null is not a directory, so this path cannot be opened under any user. The environment
    // name is still set and would open, so the failure also shows that a name in the call takes
    // precedence.
    EXPECT_EQ(gopen_ws(1, "/dev/null/x.meta", GWS_META), -1);
    EXPECT_NE(fdev::captured().find("gopen_ws: unable to open metafile\n"), std::string::npos);
}

TEST_F(MetaDevice, ReplayRedrawsTheRecords)
{
    // Points inside the window of transformation 2 (primitives wholly
    // outside the window are not drawn).
    const Gpt INSIDE[5] = {{11, 32}, {13, 34}, {15, 36}, {17, 38}, {19, 40}};
    const std::string long_text(120, 'x');
    const std::string text = long_text.substr(0, 100) + std::string(20, 'y');
    ASSERT_EQ(gopen_ws(1, "in.meta", GWS_META), 0);
    // Glim holds x_min, x_max, y_min, y_max, while the WIN and VP records have both minima first:
    // {10, 20, 30, 50} is written as 10 30 20 50.
    const Glim win = {10.0f, 20.0f, 30.0f, 50.0f}, vp = {0.1f, 0.9f, 0.2f, 0.8f};
    gset_win(2, &win);
    gset_vp(2, &vp);
    gsel_norm_tran(2);
    // gmeta_points and gmeta_printf write records without drawing, so the list of traced
    // primitives is still empty when the replay starts.
    gmeta_points("PL", 5, INSIDE);
    gmeta_printf("TE %f,%f %s\n", 0.5, 0.5, "Hello world");
    // 100 x and then 20 y: the replay keeps the first 100 characters of a text, so no y may come
    // back.
    gmeta_printf("TE %f,%f %s\n", 0.25, 0.75, text.c_str());
    // The message looks like a polyline record. It must come back as a message and add no line to
    // the drawing.
    gmessage(1, "PL 2 9,9 9,9");
    gcreate_seg(3);
    // The colour numbers 4, 5, 6 and 8 for line, marker, fill and text all differ, so a value that
    // lands in the wrong attribute is noticed below.
    gmeta_printf("PL_CLR %d\nPL_LW %f\nPL_TYPE %d\n", 4, 2.5, 3);
    gmeta_printf("PM_CLR %d\nPM_SIZE %f\nPM_TYPE %d\nPM_WDTH %f\n", 5, 0.02, 4, 1.5);
    gmeta_printf("FA_CLR %d\nFA_INT %d\nFA_ST %d\n", 6, 2, 7);
    gmeta_printf("TE_CLR %d\nTE_EXP %f\nTE_WDTH %f\nTE_HGHT %f\nTE_SPC %f\nTE_CSPC %f\n", 8, 1.25, 2.0, 0.03,
                 0.5, 0.1);
    gmeta_printf("TE_UP %f,%f\nTE_ALGN %d %d\nTE_FNT %d %d\n", 0.0, -1.0, 2, 3, 5, 2);
    gmeta_printf("CLR %d %d %f %f %f\n", 1, 9, 0.1, 0.2, 0.3);
    gmeta_points("FA", 4, INSIDE);
    gmeta_points("PM", 3, INSIDE);
    gclose_ws(1);

    // The state is reset between writing and replaying, so that the transformation checked later
    // comes from in.meta and not from the gset_win and gset_vp calls above.
    gks_ws_reset();
    gopen_gks(nullptr, 0);
    // The replay needs an open workstation to draw into. Here that is a second metafile, which
    // lets the test see the records the replay itself produces.
    ASSERT_EQ(gopen_ws(1, "out.meta", GWS_META), 0);
    EXPECT_EQ(gread_metafile("in.meta"), 0);
    gclose_ws(1);

    // One polyline, two texts, one fill area and one marker call; the message, segment, attribute
    // and colour records add nothing.
    ASSERT_EQ(drawn().size(), 5u);
    EXPECT_EQ(drawn()[0].prim, "gpolyline");
    ASSERT_EQ(drawn()[0].pts.size(), 5u);
    for (int i = 0; i < 5; i++) {
        EXPECT_FLOAT_EQ(drawn()[0].pts[i].x, INSIDE[i].x);
        EXPECT_FLOAT_EQ(drawn()[0].pts[i].y, INSIDE[i].y);
    }
    EXPECT_EQ(drawn()[1].prim, "gtext");
    EXPECT_EQ(drawn()[1].text, "Hello world");
    EXPECT_FLOAT_EQ(drawn()[1].pts[0].x, 0.5f);
    EXPECT_EQ(drawn()[2].text, long_text.substr(0, 100));
    EXPECT_FLOAT_EQ(drawn()[2].pts[0].y, 0.75f);
    EXPECT_EQ(drawn()[3].prim, "gfill_area");
    EXPECT_EQ(drawn()[4].prim, "gpolymarker");
    EXPECT_EQ(drawn()[4].pts.size(), 3u);
    const auto f = fills();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].size(), 4u);
    EXPECT_FLOAT_EQ(f[0][3].y, 38.0f);

    // The transformation the file selects, replayed through the kernel
    // calls (which wrote their own records into the new metafile).
    const GKS_tran_state &t = gks_ws().tran;
    // This is read after gclose_ws, which leaves the selected transformation in the state.
    EXPECT_EQ(t.cur_trans, 2);
    EXPECT_FLOAT_EQ(t.cur_wn.x_min, 10.0f);
    EXPECT_FLOAT_EQ(t.cur_wn.y_max, 50.0f);
    EXPECT_FLOAT_EQ(t.cur_vp.y_min, 0.2f);
    const std::string out = read_file("out.meta");
    EXPECT_NE(out.find("WIN 2 10.000000 30.000000 20.000000 50.000000\n"
                       "VP 2 0.100000 0.200000 0.900000 0.800000\nTR 2\n"),
              std::string::npos)
        << out;

    // Attributes and colours.
    const GKS_ws &ws = gks_ws();
    EXPECT_EQ(ws.line.line_color, 4u);
    EXPECT_FLOAT_EQ(ws.line.line_width, 2.5f);
    EXPECT_EQ(ws.line.line_type, 3);
    EXPECT_EQ(ws.marker.marker_color, 5u);
    EXPECT_EQ(ws.marker.marker_type, 4);
    EXPECT_FLOAT_EQ(ws.marker.marker_width, 1.5f);
    EXPECT_EQ(ws.fill.fill_inter_style, 2);
    EXPECT_EQ(ws.fill.fill_inter_index, 7);
    EXPECT_EQ(ws.text.text_color, 8u);
    EXPECT_FLOAT_EQ(ws.text.text_expan, 1.25f);
    EXPECT_FLOAT_EQ(ws.text.text_height, 0.03f);
    EXPECT_FLOAT_EQ(ws.text.text_char_space, 0.1f);
    EXPECT_FLOAT_EQ(ws.text.upy, -1.0f);
    EXPECT_EQ(ws.text.horiz_align, 2);
    EXPECT_EQ(ws.text.vert_align, 3);
    EXPECT_EQ(ws.text.font_ind, 5);
    // A colour on the metafile device is written as a record of its own.
    EXPECT_NE(read_file("out.meta").find("CLR 1 9 0.100000 0.200000 0.300000\n"), std::string::npos);
    EXPECT_EQ(ws.fill.fill_color, 6);
}

// Damaged files stop the replay with a message; what came before stays.
TEST_F(MetaDevice, ReplayRefusesDamagedRecords)
{
    struct Case {
        const char *body;
        const char *message;
        // Primitives traced before the replay stops. In the fourth case the first PL is complete
        // and counts, while the second has two of its three points and is not drawn even in part.
        size_t drawn;
    } cases[] = {
        {"PL 0\n", "invalid number of points 0", 0},
        {"PL -2 0,0 1,1\n", "invalid number of points -2", 0},
        {"PL 99999999 0,0\n", "invalid number of points 99999999", 0},
        {"PL 2 0,0 1,1\nPL 3 0,0 1,1\n", "damaged PL record", 1},
        {"PM 2 0,0 x,1\n", "damaged PM record", 0},
        {"TE\n", "damaged TE record", 0},
        {"CLR 1 2 0.5\n", "damaged CLR record", 0},
        {"WIN 1 0 0 1\n", "damaged WIN record", 0},
        {"PL\n", "damaged PL record", 0},
    };
    // The replay draws into an open workstation.
    ASSERT_EQ(gopen_ws(1, "sink.meta", GWS_META), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        drawn().clear();
        fdev::captured().clear();
        // The ZEVMETA line is needed in front, because the damaged record would otherwise be the
        // first line and be passed over.
        write("bad.meta", std::string("ZEVMETA\n") + c.body);
        EXPECT_EQ(gread_metafile("bad.meta"), -1);
        EXPECT_NE(fdev::captured().find(std::string("gread_metafile: ") + c.message), std::string::npos)
            << fdev::captured();
        EXPECT_EQ(drawn().size(), c.drawn);
    }

    // The first line is skipped whatever it holds, and so are the header,
    // message and segment records.
    drawn().clear();
    write("skip.meta", "PL 2 0,0 1,1\n#Creator: ZEV Metafile Processor-1.0\nME PL 2 5,5 6,6\nSEG_CR 3\n"
                       "WS_WIN 1 0 0 1 1\nWS_VP 1 0 0 999 799\nCLR_REG 0 0 1 1\nPL 2 0.2,0.2 0.3,0.3\n");
    EXPECT_EQ(gread_metafile("skip.meta"), 0);
    ASSERT_EQ(drawn().size(), 1u);
    // The start at 0.2 identifies the last line of the file; the polyline in the first line would
    // start at 0 and the one in the message at 5.
    EXPECT_FLOAT_EQ(drawn()[0].pts[0].x, 0.2f);

    fdev::captured().clear();
    // A file that cannot be opened gives 0, unlike a damaged one with -1, so a caller learns of it
    // only from the message.
    EXPECT_EQ(gread_metafile("missing.meta"), 0);
    EXPECT_NE(fdev::captured().find("gread_metafile: Unable to open image file: missing.meta\n"),
              std::string::npos);
    gclose_ws(1);
}

// Bytes above 0x7F are turned into unsigned values, so they compare equal to the tables of
// expected bytes.
std::vector<uint8_t> bytes_of(const std::string &s) { return std::vector<uint8_t>(s.begin(), s.end()); }

const std::vector<uint8_t> CGM_HEADER = {
    0x00, 0x20,                                                                    // BEGIN METAFILE
    0x10, 0x22, 0x00, 0x01,                                                        // VERSION 1
    0x10, 0x4B, 0x0A, 'Z', 'E', 'V', 'C', 'G', 'M', '-', '1', '.', '0', 0x00,      // DESCRIPTION
    0x11, 0x66, 0x00, 0x01, 0xFF, 0xFF, 0x00, 0x01,                                // ELEMENT LIST
    0x11, 0x21, 0xFF, 0x00,                                                        // MAX COLOUR INDEX
    0x20, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x27, 0x10, 0x1F, 0x40,                    // VDC EXTENT
    0x00, 0x60, 0x00, 0x80,                                                        // BEGIN PICTURE (BODY)
};

TEST_F(MetaDevice, CgmHeaderAndElements)
{
    // The offsets in the tests below count from this length, so it is checked before anything
    // relies on it.
    ASSERT_EQ(CGM_HEADER.size(), 46u);
    // The binary form is chosen before the file is opened; gmeta_init_file then writes the header.
    gmeta_set_type(1);
    ASSERT_NE(gmeta_open_file("empty.cgm"), nullptr);
    gmeta_init_file();
    // A text record is accepted with 0 but leaves no trace in a binary file, as the exact
    // comparison below shows.
    EXPECT_EQ(gmeta_printf("PL 1 0,0\n"), 0);
    EXPECT_EQ(gmeta_close_file(), 0);
    std::vector<uint8_t> expect = CGM_HEADER;
    expect.insert(expect.end(), {0x00, 0xA0});
    EXPECT_EQ(bytes_of(read_file("empty.cgm")), expect);
    // The file is closed by now, so an element has nowhere to go and the call fails.
    EXPECT_EQ(gcgm_control(0, 5, 0, 0), -1);

    // Through the workstation: "cgm" picks the form and the name; opening
    // clips to the first viewport (the whole 1000 by 800 page fits a
    // 799-unit square).
    gks_ws_reset();
    // The part before the comma is the name and the part after it the form. With an empty name the
    // file becomes zev.cgm.
    ASSERT_EQ(gopen_ws(1, ",cgm", GWS_META), 0);
    EXPECT_EQ(gmeta_get_type(), 1);
    gclose_ws(1);
    expect = CGM_HEADER;
    // The clip element has two bytes of head and four 16-bit numbers, 0, 0, 799 and 799 (0x031F).
    // The last two bytes are added by the closing.
    expect.insert(expect.end(), {0x30, 0xA8, 0x00, 0x00, 0x00, 0x00, 0x03, 0x1F, 0x03, 0x1F, 0x00, 0xA0});
    EXPECT_EQ(bytes_of(read_file("zev.cgm")), expect);

    ASSERT_EQ(gopen_ws(1, "named.cgm,cgm", GWS_META), 0);
    // The first three arguments are packed into one word: 4 << 12 | 1 << 5 | 31 is 0x403F. A
    // length field of 31 means that the real length, here 40 or 0x0028, follows in a word of its
    // own.
    EXPECT_EQ(gcgm_control(4, 1, 31, 40), 0);
    // Coordinates go out as signed 16-bit numbers: 40000 is held at the largest, 32767 (0x7FFF),
    // and -5 becomes 0xFFFB.
    gcgm_ps_point(40000.0f, -5.0f);
    gclose_ws(1);
    const std::vector<uint8_t> named = bytes_of(read_file("named.cgm"));
    // Header, clip element, then four bytes each for the control words and the point, and two for
    // the closing. The comparison starts at 56, behind the header and clip.
    ASSERT_EQ(named.size(), 46u + 10u + 8u + 2u);
    EXPECT_EQ(std::vector<uint8_t>(named.begin() + 56, named.end()),
              (std::vector<uint8_t>{0x40, 0x3F, 0x00, 0x28, 0x7F, 0xFF, 0xFF, 0xFB, 0x00, 0xA0}));

    EXPECT_EQ(gcgm_set_type(2), 0);
    EXPECT_EQ(gcgm_set_type(2), -1);
}

// A polyline longer than one element holds goes out as joined elements.
TEST_F(MetaDevice, CgmLongPolylineIsSplit)
{
    gmeta_set_type(1);
    ASSERT_EQ(gopen_ws(1, "long.cgm,cgm", GWS_META), 0);
    // World = NDC = metafile units / 799: points on a staircase.
    std::vector<Gpt> pts(20000);
    // Column i % 700 and row i / 700, divided by 799 so that the scaling gives whole units back.
    // Point 701 is (1, 1) and point 19999 is (399, 28), since 28 * 700 = 19600.
    for (int i = 0; i < 20000; i++) pts[i] = {(i % 700) / 799.0f, (i / 700) / 799.0f};
    ASSERT_EQ(gcgm_polyline(20000, pts.data()), 0);
    gclose_ws(1);

    const std::vector<uint8_t> b = bytes_of(read_file("long.cgm"));
    // Words are stored with the high byte first.
    auto word = [&](size_t at) { return static_cast<int>(b[at] << 8 | b[at + 1]); };
    size_t at = 46 + 10;
    std::vector<std::pair<int, int>> joined;
    int elements = 0;
    // Walks over the polyline elements in long form and stops at the first word of another kind.
    // The bound keeps the read of that word inside the file.
    while (at + 2 <= b.size() && word(at) == 0x403F) {
        const int len = word(at + 2);
        // The length must fit 15 bits, and a point takes four bytes, so a length that is no
        // multiple of four would cut a point in two.
        ASSERT_LE(len, 32767);
        ASSERT_EQ(len % 4, 0);
        std::vector<std::pair<int, int>> p;
        // The points begin four bytes in, after the element word and the length word.
        for (int i = 0; i < len / 4; i++) p.push_back({word(at + 4 + 4 * i), word(at + 6 + 4 * i)});
        if (!joined.empty()) {
            EXPECT_EQ(p.front(), joined.back());  // each element starts where the last ended
            p.erase(p.begin());
        }
        joined.insert(joined.end(), p.begin(), p.end());
        at += 4 + static_cast<size_t>(len);
        elements++;
    }
    // One element has room for at most 8191 points (32767 / 4). Two that share their joint cover
    // 16381, so 20000 points need three.
    EXPECT_EQ(elements, 3);
    ASSERT_EQ(joined.size(), 20000u);
    EXPECT_EQ(joined[701], (std::pair<int, int>{1, 1}));
    EXPECT_EQ(joined[19999], (std::pair<int, int>{399, 28}));
    // The closing word follows the last polyline directly, and it ends the file.
    EXPECT_EQ(word(at), 0x00A0);
    EXPECT_EQ(at + 2, b.size());
    EXPECT_EQ(gcgm_polyline(1, pts.data()), -1);  // nothing open
}

}  // namespace
