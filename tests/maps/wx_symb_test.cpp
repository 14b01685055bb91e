// Weather symbols from symbol files, and sky cover symbols.
#include "trace_fixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "zevmap.h"
#include "graphics/gks_fill.h"

namespace {

using tracetest::Drawn;
using tracetest::expect_drawn;
using tracetest::line;
using tracetest::Message;
using tracetest::messages;

// Each test writes its own symbol files into the scratch folder and draws from them. The symbol
// module keeps its open file between draws, so its state is reset on both sides of a test.
class WxSymb : public tracetest::TraceDevice {
protected:
    void SetUp() override
    {
        WX_reset_state();
        tracetest::TraceDevice::SetUp();
        // Has to follow the base SetUp, which resets the resources and creates the folder that dir
        // names.
        RES_put("file_path", dir.c_str());
        // With left and base alignment the symbol's lower left corner lies on the given position,
        // so at size 1 and the origin the recorded vertices equal the coordinates written in the
        // file.
        GPH_text_align(GLEFT_HOR, GBASE_VERT);
        take();
    }
    void TearDown() override
    {
        // Resets the module before the base class closes the workstation and deletes the folder
        // with the symbol files.
        WX_reset_state();
        tracetest::TraceDevice::TearDown();
    }
    void write(const std::string &name, const std::string &text)
    {
        std::ofstream(dir / name) << text;
    }
    // Draws `str` at the origin with size 1: the result and what was drawn.
    std::pair<int, std::vector<Drawn>> draw(const char *str, float x = 0, float y = 0, float sz = 1)
    {
        // The drawing is taken right after the call, so every draw returns only its own primitives
        // and leaves an empty record for the next one.
        const int r = WX_symb(x, y, str, sz);
        return {r, take()};
    }
};

// Entry strokes that tell the entries apart: a diagonal up or down.
const char *const UP = "0,0 1,1 L";
const char *const DOWN = "0,1 1,0 L";
const Drawn up = line(0, 0, 1, 1);
const Drawn down = line(0, 1, 1, 0);

TEST_F(WxSymb, FirstPrefixInFileOrderWins)
{
    // An entry is a name, then strokes, each written as its points followed by a word, and a
    // closing $. R begins the request RA and stands first, so it wins over the exact name.
    write("wx.smb", std::string("R ") + UP + " $\nRA " + DOWN + " $\n");
    auto [r, got] = draw("RA");
    EXPECT_EQ(r, 1);
    expect_drawn(got, {up}, "R before RA");

    // The same name is about to be written with other contents; the reset makes the next draw open
    // the file afresh.
    WX_reset_state();
    write("wx.smb", std::string("RA ") + DOWN + " $\nR " + UP + " $\nRAIN 0,0 0,1 L $\n");
    struct Case {
        const char *request;
        int result;
        std::vector<Drawn> want;
    } cases[] = {
        {"RA", 1, {down}},
        {"ra", 1, {down}},
        {"+RA", 0, {}},
        {"RASN", 1, {down}},
        {"R", 1, {up}},
        {"RAIN", 1, {down}},  // RA comes first and begins RAIN
        {"S", 0, {}},
        {"", 0, {}},
        {" RA", 0, {}},
        {nullptr, 0, {}},
    };
    // Matching asks whether the request begins with the entry's name, ignoring case. RASN
    // therefore finds RA, while +RA and a leading blank find nothing.
    for (const Case &c : cases) {
        auto [res, pic] = draw(c.request);
        EXPECT_EQ(res, c.result) << (c.request ? c.request : "NULL");
        expect_drawn(pic, c.want, c.request ? c.request : "NULL");
    }
    // A request shorter than the entry name does not match it.
    WX_reset_state();
    write("wx.smb", "RAIN 0,0 0,1 L $\n");
    EXPECT_EQ(draw("RA").first, 0);
}

TEST_F(WxSymb, StrokesFillsAndAlignment)
{
    // The word's first letter picks the primitive, and its case matters: F and Fill give a filled
    // area, while the lower-case f gives a line. The first stroke also runs across a line break,
    // which counts as plain white space.
    write("wx.smb",
          "BOX 0,0 1,0 1,1\n 0,1 0,0 L\n 0.25,0.25 0.75,0.25 0.5,0.75 F\n"
          "0,0.5 1,0.5 f 0,0 1,0 0.5,1 Fill $\n");
    const std::vector<Drawn> at_origin = {
        {"gpolyline", {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}}},
        {"gfill_area", {{0.5f, 0.5f}, {1.5f, 0.5f}, {1, 1.5f}}},
        line(0, 1, 2, 1),
        {"gfill_area", {{0, 0}, {2, 0}, {1, 2}}},
    };
    // The shift is the size times the part of the symbol left of or below the reference point:
    // centred at size 2 gives -1, right or top gives -2. Cap shifts like top, and bottom like
    // base.
    struct Case {
        int hor, vert;
        float dx, dy;  // shift of the reference corner for size 2 at (10, 10)
    } cases[] = {
        {GLEFT_HOR, GBASE_VERT, 0, 0},  {GNORMAL_HOR, GNORMAL_VERT, 0, 0}, {GCENTER_HOR, GHALF_VERT, -1, -1},
        {GRIGHT_HOR, GTOP_VERT, -2, -2}, {GLEFT_HOR, GCAP_VERT, 0, -2},     {GRIGHT_HOR, GBOTTOM_VERT, -2, 0},
    };
    for (const Case &c : cases) {
        GPH_text_align(c.hor, c.vert);
        take();
        auto [r, got] = draw("box", 10, 10, 2);
        EXPECT_EQ(r, 1);
        std::vector<Drawn> want = at_origin;
        // Works on a copy, so the shifts of one alignment do not add up into the next.
        for (Drawn &d : want)
            for (Gpt &p : d.pts) p = {p.x + 10 + c.dx, p.y + 10 + c.dy};
        expect_drawn(got, want, "alignment " + std::to_string(c.hor) + "," + std::to_string(c.vert));
    }
}

TEST_F(WxSymb, OnlyTheFirstHundredEntriesAreIndexed)
{
    std::string text;
    char name[16];
    for (int i = 0; i < 120; ++i) {
        std::snprintf(name, sizeof name, "E%03d", i);
        // The start height encodes the entry number: entry 57 begins at 57 / 200 = 0.285, so the
        // drawn line shows which entry was found. The fixed-width names keep any entry from being
        // a prefix of another.
        text += std::string(name) + " 0," + std::to_string(i / 200.0) + " 1,1 L\n$\n";
    }
    write("wx.smb", text);
    for (int i : {0, 57, 99}) {
        std::snprintf(name, sizeof name, "E%03d", i);
        auto [r, got] = draw(name);
        EXPECT_EQ(r, 1) << name;
        expect_drawn(got, {line(0, i / 200.0f, 1, 1)}, name);
    }
    // Entry 99 above is the last one indexed and 100 the first one left out, so the two loops meet
    // at the limit.
    for (int i : {100, 119}) {
        std::snprintf(name, sizeof name, "E%03d", i);
        EXPECT_EQ(draw(name).first, 0) << name;
    }
}

TEST_F(WxSymb, OpeningFiles)
{
    write("wx.smb", std::string("R ") + UP + " $\n");
    write("other.smb", std::string("R ") + DOWN + " $\n");
    // A null name selects the default file, wx.smb.
    EXPECT_EQ(WX_symb_file(nullptr), 0);
    EXPECT_EQ(draw("R").second.size(), 1u);
    // The open name again (any case): -1, and the file stays in use.
    EXPECT_EQ(WX_symb_file("WX.SMB"), -1);
    expect_drawn(draw("R").second, {up}, "still open");
    // A file that is already open also returns -1, but without a warning. Only the messages tell
    // this case from a failed open.
    EXPECT_TRUE(messages().empty());

    EXPECT_EQ(WX_symb_file("other.smb"), 0);
    expect_drawn(draw("R").second, {down}, "other file");

    // A name that cannot be opened closes the old file and warns; the next
    // draw tries the default file again.
    EXPECT_EQ(WX_symb_file("missing.smb"), -1);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].level, 64u);
    EXPECT_EQ(messages()[0].text, "WX_symb_file: Unable to open file: " + (dir / "missing.smb").string() + "\n");
    expect_drawn(draw("R").second, {up}, "default reopened");

    // With no file at all nothing is drawn, and every try warns.
    WX_reset_state();
    std::filesystem::remove(dir / "wx.smb");
    messages().clear();
    EXPECT_EQ(draw("R").first, 0);
    EXPECT_EQ(draw("R").first, 0);
    // One warning per draw: the failure is not remembered, and each call tries the file anew.
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[1].text, "WX_symb_file: Unable to open file: " + (dir / "wx.smb").string() + "\n");
}

TEST_F(WxSymb, RefusesNamesThatCannotServe)
{
    write("wx.smb", std::string("R ") + UP + " $\n");
    // A path longer than the 160-character name buffer, the standard input
    // and a command: refused with the warning, never read.
    const std::string long_name(300, 'w');
    for (const std::string &name : {long_name, std::string("-"), std::string(""), std::string("|cat wx.smb")}) {
        messages().clear();
        EXPECT_EQ(WX_symb_file(name.c_str()), -1) << name;
        ASSERT_FALSE(messages().empty()) << name;
        // Only the last message is compared, so others may come before it. The refused name
        // appears as it was given, without the folder that is put before an ordinary missing file.
        const Message &last = messages().back();
        EXPECT_EQ(last.level, 64u) << name;
        EXPECT_EQ(last.text, "WX_symb_file: Unable to open file: " + name + "\n");
    }
    // A refusal leaves nothing behind that would keep the default file from opening.
    EXPECT_EQ(WX_symb_file(nullptr), 0);
    EXPECT_EQ(draw("R").first, 1);
}

TEST_F(WxSymb, OverlongItemsAreCut)
{
    // Names and stroke words of more than 14 characters are cut to 14, the
    // rest of the word skipped; a stroke keeps at most 20 points and the
    // item after the twentieth point is its word.
    std::string pts21;
    // Point i has the height i / 40, so the last one kept, number 19, must lie at 0.475. The
    // twenty-first item, 0,0.5, is taken as the stroke's word and, not beginning with F, makes a
    // line.
    for (int i = 0; i < 21; ++i) pts21 += "0," + std::to_string(i / 40.0) + " ";
    write("wx.smb", "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0,0 1,1 F" + std::string(200, 'x') + " 0,1 1,0 L $\n" +
                        "LONG " + pts21 + "L $\n");
    auto [r, got] = draw("abcdefghijklmnXYZ");
    EXPECT_EQ(r, 1);
    expect_drawn(got, {{"gfill_area", {{0, 0}, {1, 1}}}, down}, "long name and word");
    // Differs from the cut name only in the fourteenth letter, O against N, which shows that all
    // fourteen are compared.
    EXPECT_EQ(draw("ABCDEFGHIJKLMO").first, 0);

    auto [r2, got2] = draw("LONG");
    EXPECT_EQ(r2, 1);
    ASSERT_EQ(got2.size(), 1u);
    EXPECT_EQ(got2[0].prim, "gpolyline");
    EXPECT_EQ(got2[0].pts.size(), 20u);
    EXPECT_NEAR(got2[0].pts[19].y, 19 / 40.0f, 1e-6);
}

TEST_F(WxSymb, MalformedStrokesEndTheSymbol)
{
    // In A the item 0.5;0.5 is no point, so the strokes before it are drawn and the one after it
    // is not. C shows that the damage stays within its own entry.
    write("wx.smb", "A 0,0 1,1 L 0.5;0.5 1,0 L $\nB 0,nan 1,1 L $\nC 0,0 1,1 L $\n");
    expect_drawn(draw("A").second, {up}, "bad point");
    EXPECT_EQ(draw("B").first, 1);
    EXPECT_TRUE(take().empty());
    expect_drawn(draw("C").second, {up}, "next entry");
}

// ---- Sky cover ----

class Cloud : public tracetest::TraceDevice {};

// The circle of radius 2 around (10, 20) at `deg` degrees.
Gpt on(double deg)
{
    return {static_cast<float>(10 + 2 * std::cos(deg * M_PI / 180)), static_cast<float>(20 + 2 * std::sin(deg * M_PI / 180))};
}

// Thirteen points in steps of 30 degrees; the last one falls on the first and closes the outline.
Drawn circle()
{
    Drawn d{"gpolyline", {}};
    for (int i = 0; i <= 12; ++i) d.pts.push_back(on(30 * i));
    return d;
}

Drawn area(std::vector<Gpt> pts) { return {"gfill_area", std::move(pts)}; }

TEST_F(Cloud, EveryCoverCode)
{
    const Gpt c = {10, 20};
    const Drawn disc = {"gfill_area", circle().pts};
    // Angles run counterclockwise from +x, so 0 to 90 is the upper right quarter. The centre is a
    // vertex here, while the half disc needs none because its chord already passes through it.
    const Drawn quarter = area({on(0), on(30), on(60), on(90), c, on(0)});
    const Drawn half = area({on(-90), on(-60), on(-30), on(0), on(30), on(60), on(90), on(-90)});
    // Runs from the left point through the bottom to the top and then back to the centre, which
    // leaves the upper left quarter open.
    const Drawn three = area({on(-180), on(-150), on(-120), on(-90), on(-60), on(-30), on(0), on(30), on(60), on(90),
                              c, on(180)});
    // The two parts stop 15 degrees short of the vertical, at 75 and 105 degrees, leaving an
    // upright open band of half-width 2 * cos 75, about 0.52.
    const Drawn seven_r = area({on(-75), on(-60), on(-30), on(0), on(30), on(60), on(75), on(-75)});
    const Drawn seven_l = area({on(105), on(120), on(150), on(180), on(210), on(240), on(255), on(105)});
    const float d = 0.7071f * 2, a = 1.4f;
    const Drawn em = {"gpolyline", {{10 - a, 20 - a}, {10 - a, 20 + a}, {10, 20}, {10 + a, 20 + a}, {10 + a, 20 - a}}};
    struct Case {
        // Each character is a cover code of its own, and all codes in one string must give the
        // same picture. The blank at the end of the last string counts too.
        std::string covers;
        std::vector<Drawn> want;
    } cases[] = {
        {"0Cbosx", {circle()}},
        {"1F", {circle(), line(10, 22, 10, 18)}},
        {"2S", {circle(), quarter}},
        {"3", {circle(), quarter, line(10, 20, 10, 18)}},
        {"4", {circle(), half}},
        {"5", {circle(), half, line(10, 20, 8, 20)}},
        {"6B", {circle(), three}},
        {"7", {circle(), seven_r, seven_l}},
        {"8O", {disc}},
        {"9X", {circle(), line(10 + d, 20 + d, 10 - d, 20 - d), line(10 - d, 20 + d, 10 + d, 20 - d)}},
        {"cM/ ", {circle(), em}},
    };
    for (const Case &k : cases)
        for (char cover : k.covers) {
            // Set to hollow before every call, so the solid style found after cover 8 can only
            // come from WX_cloud.
            gset_fill_int_style(GHOLLOW);
            take();
            EXPECT_EQ(WX_cloud(10, 20, 2, cover), 0);
            expect_drawn(take(), k.want, std::string("cover ") + cover, 2e-4f);
            if (cover == '8') {
                EXPECT_EQ(gks_ws().fill.fill_inter_style, GSOLID);
            }
        }
}

// ---- The project's symbol file ----

namespace etcfile {

struct Stroke {
    std::string word;
    std::vector<Gpt> pts;
};
struct Entry {
    std::string name;
    std::vector<Stroke> strokes;
};

// Tells a point from a stroke word by parsing two numbers with a comma between them. On false, p
// may already be partly written and must not be used.
bool point(const std::string &item, Gpt *p)
{
    return std::sscanf(item.c_str(), "%f,%f", &p->x, &p->y) == 2 && item.find(',') != std::string::npos;
}

// The entries of a symbol file, read here without the module.
std::vector<Entry> read(const std::string &file, std::string *error)
{
    // A file that cannot be opened gives no entries and no error text; the caller has to notice
    // the empty result.
    std::ifstream in(file);
    std::vector<std::string> items;
    for (std::string w; in >> w;) items.push_back(w);
    std::vector<Entry> out;
    size_t i = 0;
    while (i < items.size()) {
        Entry e{items[i++], {}};
        Stroke s;
        // Points pile up in s until a word closes the stroke. For "R 0,0 1,1 L $" that is one
        // stroke of two points, pushed when L is read, and the $ then ends the entry.
        while (i < items.size() && items[i] != "$") {
            Gpt p;
            if (point(items[i], &p)) {
                s.pts.push_back(p);
            } else {
                if (s.pts.empty()) *error += e.name + ": a stroke word without points: " + items[i] + "\n";
                s.word = items[i];
                e.strokes.push_back(s);
                s = Stroke{};
            }
            ++i;
        }
        if (i == items.size()) *error += e.name + ": no closing $\n";
        if (!s.pts.empty()) *error += e.name + ": points without a stroke word\n";
        // Steps over the $. Without one, i passes the end of the list, which the loop condition
        // allows for.
        ++i;
        out.push_back(e);
    }
    return out;
}

// Follows the module's matching rule, a prefix without regard to case. The length test comes
// first, because a shorter string can never begin with a longer prefix.
bool begins(const std::string &s, const std::string &prefix)
{
    return s.size() >= prefix.size() && strnicmp(s.c_str(), prefix.c_str(), static_cast<int>(prefix.size())) == 0;
}

}  // namespace etcfile

class EtcSymbols : public WxSymb {
protected:
    void SetUp() override
    {
        WxSymb::SetUp();
        // Replaces the scratch folder that WxSymb::SetUp has just set, so it has to come after
        // that call.
        RES_put("file_path", ZEV_ETC_DIR);
    }
    static std::string file() { return std::string(ZEV_ETC_DIR) + "/wx.smb"; }
};

TEST_F(EtcSymbols, EveryEntryIsWellFormedAndReachable)
{
    std::string error;
    const std::vector<etcfile::Entry> entries = etcfile::read(file(), &error);
    EXPECT_EQ(error, "");
    // The lower bound also catches a missing or unreadable file, which read() reports as an empty
    // list. The upper bound is the number of entries the module indexes.
    ASSERT_GE(entries.size(), 40u);
    EXPECT_LE(entries.size(), 100u);
    for (size_t i = 0; i < entries.size(); ++i) {
        const etcfile::Entry &e = entries[i];
        EXPECT_LE(e.name.size(), 14u) << e.name;
        EXPECT_FALSE(e.strokes.empty()) << e.name;
        // The first match in file order wins, so an entry is out of reach once an earlier name
        // begins it: RA placed before RAIN would hide RAIN. Longer names must stand before their
        // own prefixes.
        for (size_t k = 0; k < i; ++k)
            EXPECT_FALSE(etcfile::begins(e.name, entries[k].name)) << e.name << " is hidden by " << entries[k].name;
        std::vector<Drawn> want;
        for (const etcfile::Stroke &s : e.strokes) {
            EXPECT_TRUE(s.word == "L" || s.word == "F") << e.name << " " << s.word;
            EXPECT_LE(s.pts.size(), 20u) << e.name;
            // An area needs three corners and a line two.
            EXPECT_GE(s.pts.size(), s.word == "F" ? 3u : 2u) << e.name;
            for (const Gpt &p : s.pts) {
                EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1) << e.name << " " << p.x << "," << p.y;
            }
            want.push_back({s.word == "F" ? "gfill_area" : "gpolyline", s.pts});
        }
        // The module draws exactly the strokes of the entry.
        auto [r, got] = draw(e.name.c_str());
        EXPECT_EQ(r, 1) << e.name;
        expect_drawn(got, want, e.name, 1e-6f);
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(EtcSymbols, WeatherGroupsFindTheirSymbols)
{
    // Request, and the entry it must draw.
    struct Case {
        const char *request, *entry;
    } cases[] = {
        {"TS", "TS"},       {"TSRA", "TSRA"},   {"+TSRA", "+TSRA"}, {"TSGRRA", "TSGR"}, {"+RA", "+RA"},
        {"RA", "RA"},       {"-RA", "-RA"},     {"-SN", "-SN"},     {"SNRA", "SNRA"},   {"FZRA", "FZRA"},
        {"-FZDZ", "-FZDZ"}, {"SHRA", "SHRA"},   {"-SHRASN", "-SHRASN"}, {"FG", "FG"}, {"BR", "BR"},
        {"HZ", "HZ"},       {"VCTS", "VCTS"},   {"+FC", "+FC"},     {"SQ", "SQ"},       {"BLSN", "BLSN"},
    };
    // WX_symb does not say which entry it used, so the request and the expected entry are both
    // drawn and the pictures compared. TSGRRA has to look like TSGR, for instance.
    for (const Case &c : cases) {
        auto [r, got] = draw(c.request);
        EXPECT_EQ(r, 1) << c.request;
        auto [r2, want] = draw(c.entry);
        EXPECT_EQ(r2, 1) << c.entry;
        expect_drawn(got, want, c.request);
    }
}

// The weather groups of the METAR reports of a bulletin file: the groups
// before "RMK" made of an intensity or proximity, a descriptor and
// phenomena.
std::vector<std::string> weather_groups(const std::string &file)
{
    // Every part is optional, so the pattern also accepts an empty word and a bare +, - or VC,
    // which the caller filters out. -SHRASN splits into -, SH, RA and SN. Being static, it is
    // compiled only once.
    static const std::regex group(
        "(\\+|-|VC)?(MI|PR|BC|DR|BL|SH|TS|FZ)?(DZ|RA|SN|SG|IC|PL|GR|GS|UP|BR|FG|FU|VA|DU|SA|HZ|PY|PO|SQ|FC|SS|DS)*");
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    size_t start = 0;
    // Each report ends at an equals sign; text after the last one is not looked at.
    for (size_t end = text.find('='); end != std::string::npos; start = end + 1, end = text.find('=', start)) {
        std::istringstream report(text.substr(start, end - start));
        std::vector<std::string> words;
        for (std::string w; report >> w;) words.push_back(w);
        // The report begins after the last "METAR" or bulletin line: at the
        // station and its day-time group.
        size_t first = 0;
        // Keeps the last position whose next word is six digits and a Z, so header words before
        // the station are passed over. Writing i + 1 < size avoids the wrap-around that size - 1
        // would give for an empty report.
        for (size_t i = 0; i + 1 < words.size(); ++i)
            if (std::regex_match(words[i + 1], std::regex("[0-9]{6}Z"))) first = i;
        // Skips the station and the time group, then stops at the remarks, whose words could look
        // like weather.
        for (size_t i = first + 2; i < words.size() && words[i] != "RMK"; ++i) {
            const std::string &w = words[i];
            const bool plain = w == "+" || w == "-" || w == "VC";
            if (!w.empty() && !plain && std::regex_match(w, group)) out.push_back(w);
        }
    }
    return out;
}

TEST_F(EtcSymbols, WeatherGroupsOfRealReports)
{
    const std::string folder = std::string(ZEV_SHARED_DATA) + "/surface";
    if (!std::filesystem::exists(folder)) GTEST_SKIP() << "no surface reports in " << folder;
    std::vector<std::string> groups;
    for (const auto &f : std::filesystem::directory_iterator(folder)) {
        const std::vector<std::string> g = weather_groups(f.path().string());
        groups.insert(groups.end(), g.begin(), g.end());
    }
    // TSGRRA, +FC, +TSRA, BR, HZ, VCTS, SQ, RA, -SN, -RA and their repeats.
    EXPECT_GE(groups.size(), 10u);
    for (const std::string &g : groups) EXPECT_EQ(draw(g.c_str()).first, 1) << g;
}

}  // namespace
