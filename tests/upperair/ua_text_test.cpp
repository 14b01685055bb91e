// The text sounding forms 1 to 5: the station layouts as written, the
// reports read back whole and in parts, finding stations by number, and
// files that are cut short or claim more than a report holds.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "zevupa.h"
#include "upperair/ua_read_intern.h"

namespace fs = std::filesystem;

namespace {

constexpr float M = MISSING_F;

std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void set_level(UPA_report &r, int slot, UPA_level lev) { r.man[slot] = lev; }

// A station of 1000 to 500 mb, a 966-mb surface, two significant levels and
// the 850-mb level repeated among them, two winds.
UPA_report sample(const char *id = "OUN")
{
    UPA_report r;
    UPA_initialize(&r);
    std::snprintf(r.id, sizeof r.id, "%s", id);
    r.wmo = 72357;
    r.lat = 35.18f;
    r.lon = -97.44f;
    set_level(r, UPA_SLOT_SFC, {966, 345, 3.6f, -1.2f, 55, 2});
    set_level(r, UPA_SLOT_1000, {1000, 65, M, M, M, M});
    set_level(r, UPA_SLOT_925, {925, 701, 7.2f, -2.8f, 170, 13});
    set_level(r, UPA_SLOT_850, {850, 1397, 8.8f, -4.2f, 60, 7});
    set_level(r, UPA_SLOT_700, {700, 2998, 4.2f, -18.8f, 260, 27});
    set_level(r, UPA_SLOT_500, {500, 5630, -14.1f, -29.1f, 280, 40});
    r.numman = 6;
    r.sig[0] = {966, 3.6f, -1.2f};
    r.sig[1] = {943, 6.4f, -2.6f};
    r.sig[2] = {850, 8.8f, -4.2f};
    r.numsig = 3;
    r.wnd[0] = {1132, 55, 2};
    r.wnd[1] = {2000, 170, 13};
    r.numwnd = 2;
    return r;
}

// A station with every slot of forms 3 to 5, two levels above 10 mb, a
// tropopause and a maximum wind.
UPA_report full(const char *id = "FULL")
{
    UPA_report r = sample(id);
    const float pres[] = {400, 300, 250, 200, 150, 100, 70, 50, 30, 20, 10};
    const float hght[] = {7280, 9290, 10510, 11960, 13810, 16330, 18480, 20540, 23700, 26230, 30680};
    for (int i = 0; i < 11; i++)
        set_level(r, UPA_SLOT_400 + i, {pres[i], hght[i], -27.1f - 2 * i, -36.1f - 2 * i, 265, 40.0f + i});
    set_level(r, UPA_SLOT_1000, {1000, 65, 9.0f, 2.0f, 50, 3});
    set_level(r, UPA_SLOT_7, {7, 33030, -48.3f, -86.3f, 90, 17});
    set_level(r, UPA_SLOT_5, {5, 35600, -45.1f, -85.1f, 95, 20});
    set_level(r, UPA_SLOT_TROP, {215, M, -56.5f, -80.5f, 265, 110});
    set_level(r, UPA_SLOT_MAXW, {250, M, M, M, 265, 123});
    r.numman = 24;
    return r;
}

class UpaText : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zev_upt_XXXXXX";
        dir_ = mkdtemp(tmpl);
        ua_read_intern::reset();
    }
    void TearDown() override
    {
        ua_read_intern::reset();
        fs::remove_all(dir_);
    }
    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    // Opens `file` for writing in form `type` and writes its header.
    static int create(int type, const std::string &file)
    {
        int t = type;
        const int fd = UPA_open(file.c_str(), 1, &t);
        EXPECT_GE(fd, 0);
        UPA_info info{};
        std::snprintf(info.datim, sizeof info.datim, "12Z 22 DEC 18");
        EXPECT_EQ(UPA_putinfo(fd, &info), 0);
        return fd;
    }
    // Writes `reports` as a file of form `type`; its path.
    std::string write(int type, std::vector<UPA_report> reports, const std::string &name = "s.upa")
    {
        const std::string file = path(name);
        const int fd = create(type, file);
        int statnum = 0;
        for (UPA_report &r : reports) EXPECT_EQ(UPA_write(fd, &r, UPA_REP_ALL, &statnum), 0);
        EXPECT_EQ(statnum, static_cast<int>(reports.size()));
        EXPECT_EQ(UPA_close(fd), 0);
        return file;
    }
    // Writes the one report `r` itself, which the writer may complete.
    void write_in_place(int type, UPA_report &r)
    {
        const std::string file = path("in_place.upa");
        int t = type;
        const int fd = UPA_open(file.c_str(), 1, &t);
        ASSERT_GE(fd, 0);
        int statnum = 0;
        EXPECT_EQ(UPA_write(fd, &r, UPA_REP_ALL, &statnum), 0);
        EXPECT_EQ(UPA_close(fd), 0);
    }
    // The station part of a written file (after the header lines).
    std::string stations(int type, std::vector<UPA_report> reports)
    {
        const std::string text = read_file(write(type, std::move(reports)));
        size_t at = 0;
        for (int i = type >= UPA_TEXT ? 2 : 1; i > 0; i--) at = text.find('\n', at) + 1;
        return text.substr(at);
    }
    // Opens `file` for reading, form detected.
    int open(const std::string &file, int expect_type = 0)
    {
        int type = UPA_DETECT;
        const int fd = UPA_open(file.c_str(), 0, &type);
        EXPECT_GE(fd, 0);
        if (expect_type) {
            EXPECT_EQ(type, expect_type);
        }
        UPA_info info{};
        EXPECT_EQ(UPA_getinfo(fd, &info), 0);
        return fd;
    }
    UPA_report read(int fd, int statnum, int rep_type = UPA_REP_ALL, int expect = 0)
    {
        UPA_report r;
        UPA_initialize(&r);
        EXPECT_EQ(UPA_read(fd, &r, rep_type, &statnum), expect) << "station " << statnum;
        return r;
    }

    fs::path dir_;
};

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// The mandatory slots a form holds (forms 3 to 5 up to 10 mb).
std::vector<int> text_slots_of(int type)
{
    const ua_read_intern::SlotList &l = ua_read_intern::text_slots(type);
    return std::vector<int>(l.slot, l.slot + l.count);
}

const std::string X12 = "X X X X X X X X X X X X\n";
const std::string X7 = "X X X X X X X\n";

TEST_F(UpaText, LayoutsOfEveryForm)
{
    const std::string pad = "000 00000";
    const std::string type1 =
        "OUN 00065 99999 99999 85397 08863 06007 70998 04273 26027 50563 14165 28040\n"
        " 2 966 03648 943 06459 " + pad + " " + pad + " " + pad + " " + pad + " " + pad + "\n" +
        pad + " " + pad + " " + pad + " " + pad + " " + pad + " " + pad + " " + pad + "\n"
        "99999 05502 17013 99999 99999 99999 99999 99999 99999 99999 99999\n"
        "99999 99999 99999 99999 99999\n";
    EXPECT_EQ(stations(UPA_OLD_SHORT, {sample()}), type1);

    const std::string type3 =
        "OUN 00065 X X 92701 07260 17013 85397 08863 06007 70998 04273 26027 50563 14165 28040\n" +
        X12 + X12 + "X X X X X X X X X X X X X X\n"
        "966 03648 943 06459 X X X X X\n" + X7 + X7 + X7 +
        "01 05502 02 17013 X X X X X\n" + X7 + X7 + X7;
    EXPECT_EQ(stations(UPA_TEXT, {sample()}), type3);

    const std::string plus_body =
        " 00065 X X 92701 07260 17013 85397 08863 06007 70998 04273 26027\n"
        "50563 14165 28040 X X X X X X X X X\n" + X12 + X12 +
        "X X X X X\n"
        "966 03648 943 06459 X\n"
        "01 05502 02 17013 $\n";
    EXPECT_EQ(stations(UPA_TEXT_PLUS, {sample()}), "OUN" + plus_body);
    EXPECT_EQ(stations(UPA_TEXT_X, {sample()}), "72357:OUN:35.18:-97.44" + plus_body);

    // Form 5 without a latitude writes the WMO number and identifier only;
    // a missing number keeps the five digits of its format.
    UPA_report nopos = sample();
    nopos.lat = M;
    EXPECT_EQ(stations(UPA_TEXT_X, {nopos}).substr(0, 12), "72357:OUN 00");
    nopos.wmo = MISSING;
    EXPECT_EQ(stations(UPA_TEXT_X, {nopos}).substr(0, 12), "-09999:OUN 0");
}

TEST_F(UpaText, LongOlderFormAndItsWindSlots)
{
    UPA_report r = full();
    r.wnd[0] = {-999, 10, 5};     // surface slot
    r.wnd[1] = {1500, 20, 6};     // cut to its thousand
    r.wnd[2] = {10000, 30, 7};
    r.wnd[3] = {12000, 40, 8};
    r.wnd[4] = {13000, 50, 9};    // no slot above 10000 ft
    r.wnd[5] = {20000, 60, 10};   // form 2 only
    r.wnd[6] = {1900, 25, 11};    // replaces the 1500-ft wind
    r.wnd[7] = {50000, 70, 12};
    r.wnd[8] = {-1000, 80, 13};   // below the surface slot
    r.numwnd = 9;
    const std::string text = stations(UPA_OLD_LONG, {r});
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "40728 27159 26540 30929 29159 26541 20196 33159 26543 10633 37159 26545");
    EXPECT_EQ(lines[2].substr(0, 3), " 2 ");
    EXPECT_EQ(lines[5], "01005 02511 99999 99999 99999 99999 99999 99999 99999 99999 03007");
    EXPECT_EQ(lines[6], "04008 99999 99999 06010 99999 99999 99999 99999 99999 07012");

    const std::string short_text = stations(UPA_OLD_SHORT, {r});
    EXPECT_NE(short_text.find("\n04008 99999 99999 99999 99999\n"), std::string::npos) << short_text;

    // Read back: 100 mb in slot 11, the count, the fixed heights.
    const int fd = open(write(UPA_OLD_LONG, {r, sample("TWO")}), UPA_OLD_LONG);
    const UPA_report back = read(fd, 0);
    EXPECT_EQ(back.numman, 11);
    EXPECT_EQ(back.man[UPA_SLOT_100].p, 100);
    EXPECT_EQ(back.man[UPA_SLOT_100].h, 16330);
    EXPECT_EQ(back.man[UPA_SLOT_250].p, M);
    EXPECT_EQ(back.numsig, 2);
    EXPECT_EQ(back.numwnd, 21);
    EXPECT_EQ(back.wnd[14].h, 20000);
    EXPECT_EQ(back.wnd[14].dir, 60);
    EXPECT_EQ(back.man[UPA_SLOT_SFC].dir, 10);
    EXPECT_STREQ(read(fd, 1).id, "TWO");
    UPA_close(fd);
}

// Form 3 leaves a missing 925-mb level out; forms 4 and 5 write it as X.
TEST_F(UpaText, MissingLevelOf925Mb)
{
    UPA_report r = sample();
    r.man[UPA_SLOT_925] = {M, M, M, M, M, M};
    const std::string t3 = stations(UPA_TEXT, {r});
    EXPECT_EQ(t3.substr(0, t3.find('\n')),
              "OUN 00065 X X 85397 08863 06007 70998 04273 26027 50563 14165 28040");
    EXPECT_EQ(stations(UPA_TEXT_PLUS, {r}).substr(0, 34), "OUN 00065 X X X X X 85397 08863 06");

    for (int type : {UPA_TEXT, UPA_TEXT_PLUS}) {
        SCOPED_TRACE(type);
        const int fd = open(write(type, {r, sample("NEXT")}));
        const UPA_report back = read(fd, 0);
        EXPECT_EQ(back.man[UPA_SLOT_925].p, M);
        EXPECT_EQ(back.man[UPA_SLOT_925].t, M);
        EXPECT_EQ(back.man[UPA_SLOT_850].p, 850);
        EXPECT_EQ(back.man[UPA_SLOT_850].h, 1397);
        EXPECT_FLOAT_EQ(back.man[UPA_SLOT_850].t, 8.8f);
        EXPECT_EQ(back.man[UPA_SLOT_700].h, 2998);
        EXPECT_EQ(read(fd, 0, 2).man[0].p, M);
        EXPECT_EQ(read(fd, 0, 3).man[0].h, 1397);
        EXPECT_EQ(read(fd, 0, 4).man[0].h, 2998);
        EXPECT_STREQ(read(fd, 1).id, "NEXT");
        UPA_close(fd);
    }
}

// The 925 mb slot of forms 3 to 5 holding every kind of pressure.  Form 3
// tells the 925 mb level from the 850 mb one by its group, so writer and
// reader must agree on when it is there: a pressure whose group reads back
// as 925 mb is written as the level, any other is written missing (form 3
// then leaves the level out, forms 4 and 5 keep its other groups).  Every
// station reads back with its own levels and its neighbours intact.
TEST_F(UpaText, Slot925OfEveryKind)
{
    std::string messages;
    static std::string *sink;
    sink = &messages;
    MESS_set_writer([](M_type, const std::string &text) { *sink += text; });
    struct Kind {
        float p;
        bool level;  // reads back as the 925 mb level
    } kinds[] = {{925, true}, {929.9f, true}, {M, false}, {0, false}, {NAN, false}, {-925, false},
                 {99999, false}, {INFINITY, false}, {-INFINITY, false}, {1e30f, false}, {1925, false},
                 {850, false}, {1000, false}};
    auto same = [](float got, float w) { return (got == M && w == M) || (got != M && w != M && std::fabs(got - w) < 1e-3); };
    auto expect_level = [&](const UPA_level &g, const UPA_level &w) {
        EXPECT_TRUE(same(g.p, w.p)) << g.p << " for " << w.p;
        EXPECT_TRUE(same(g.h, w.h)) << g.h << " for " << w.h;
        EXPECT_TRUE(same(g.t, w.t)) << g.t << " for " << w.t;
        EXPECT_TRUE(same(g.td, w.td)) << g.td << " for " << w.td;
        EXPECT_TRUE(same(g.dir, w.dir)) << g.dir << " for " << w.dir;
        EXPECT_TRUE(same(g.spd, w.spd)) << g.spd << " for " << w.spd;
    };
    for (int type : {UPA_TEXT, UPA_TEXT_PLUS, UPA_TEXT_X})
        for (const Kind &k : kinds) {
            SCOPED_TRACE("form " + std::to_string(type) + ", 925 mb slot of pressure " + std::to_string(k.p));
            const UPA_report before = full("BEFORE"), after = full("AFTER");
            UPA_report odd = full("ODD");
            odd.man[UPA_SLOT_925].p = k.p;
            messages.clear();
            const int fd = open(write(type, {before, odd, after}), type);
            const bool warned = messages.find("UPA_write: Pressure (mb)") != std::string::npos;
            EXPECT_EQ(warned, !k.level && k.p != M) << messages;

            // What must come back of the odd station's 925 mb slot.
            UPA_report want = odd;
            UPA_level &w = want.man[UPA_SLOT_925];
            if (k.level)
                w.p = 925;
            else if (type == UPA_TEXT)
                w = {M, M, M, M, M, M};
            else
                w.p = w.h = M;
            const UPA_report *wants[] = {&before, &want, &after};
            for (int n = 0; n < 3; n++) {
                SCOPED_TRACE(n);
                const UPA_report got = read(fd, n);
                EXPECT_STREQ(got.id, wants[n]->id);
                for (int slot : text_slots_of(type)) {
                    SCOPED_TRACE(slot);
                    expect_level(got.man[slot], wants[n]->man[slot]);
                }
                for (int slot : {UPA_SLOT_7, UPA_SLOT_5}) expect_level(got.man[slot], wants[n]->man[slot]);
                EXPECT_EQ(got.numwnd, 2);
                EXPECT_EQ(got.wnd[1].h, 2000);
            }
            // One level at a time, and no station past the third.
            EXPECT_EQ(read(fd, 1, UPA_SLOT_850).man[0].h, 1397);
            EXPECT_TRUE(same(read(fd, 1, UPA_SLOT_925).man[0].t, w.t));
            EXPECT_STREQ(read(fd, 2, UPA_REP_ID).id, "AFTER");
            read(fd, 3, UPA_REP_ALL, -1);
            UPA_close(fd);
        }

    // Form 5: a position that is no number would read back missing; the
    // station is refused, its neighbours written.
    for (const auto &[lat, lon] : {std::pair{NAN, -97.0f}, {INFINITY, -97.0f}, {-INFINITY, -97.0f}, {35.0f, NAN},
                                   {35.0f, INFINITY}}) {
        SCOPED_TRACE(std::to_string(lat) + " " + std::to_string(lon));
        const std::string file = path("pos.upa");
        const int fd = create(UPA_TEXT_X, file);
        UPA_report first = sample("FIRST"), odd = sample("ODD"), last = sample("LAST");
        odd.lat = lat;
        odd.lon = lon;
        int statnum = 0;
        ASSERT_EQ(UPA_write(fd, &first, UPA_REP_ALL, &statnum), 0);
        messages.clear();
        EXPECT_EQ(UPA_write(fd, &odd, UPA_REP_ALL, &statnum), -1);
        EXPECT_EQ(statnum, 1);
        EXPECT_NE(messages.find("station not written"), std::string::npos) << messages;
        ASSERT_EQ(UPA_write(fd, &last, UPA_REP_ALL, &statnum), 0);
        ASSERT_EQ(UPA_close(fd), 0);
        const int rd = open(file, UPA_TEXT_X);
        EXPECT_STREQ(read(rd, 0).id, "FIRST");
        const UPA_report got = read(rd, 1);
        EXPECT_STREQ(got.id, "LAST");
        EXPECT_FLOAT_EQ(got.lat, 35.18f);
        read(rd, 2, UPA_REP_ALL, -1);
        UPA_close(rd);
    }
    MESS_set_writer(nullptr);
}

struct SigCase {
    const char *what;
    int type;
    std::vector<UPA_sig_level> sig;
    float sfc_p;
    const char *written;  // the significant-level line(s), from the start
};

TEST_F(UpaText, SignificantLevels)
{
    const SigCase cases[] = {
        {"surface stands in for an empty list", UPA_TEXT, {}, 1012,
         "012 10204 X X X X X X\n"},
        {"pressure fields", UPA_TEXT_PLUS, {{1013, 10, 9}, {85, -60, -70}, {7.5f, -50, -80}, {0.5f, -40, -70}}, M,
         "013 10010  85 59960 7.5 49980 0.5 39980 X\n"},
        {"a repeated 850-mb level after the first is left out", UPA_TEXT_PLUS,
         {{900, 10, 9}, {850, 8.8f, -4.2f}}, M, "900 10010 X\n"},
        {"the same level first is kept", UPA_TEXT_PLUS, {{850, 8.8f, -4.2f}}, M, "850 08863 X\n"},
        {"a level without pressure has no field", UPA_TEXT_X, {{900, 10, 9}, {M, 8, 7}}, M,
         "900 10010 X\n"},
        {"older form: down to 500 mb", UPA_OLD_SHORT, {{900, 10, 9}, {400, -20, -30}}, M,
         " 1 900 10010 000 00000"},
        {"older form: a surface above its top is neither written nor counted", UPA_OLD_SHORT,
         {{400, -20, -30}}, 450, " 0 000 00000"},
    };
    for (const SigCase &c : cases) {
        SCOPED_TRACE(c.what);
        UPA_report r = sample();
        r.man[UPA_SLOT_SFC] = {c.sfc_p, 10, 10.2f, 9.8f, M, M};
        r.numsig = 0;
        for (const UPA_sig_level &s : c.sig) r.sig[r.numsig++] = s;
        std::string text = stations(c.type, {r});
        const int skip = c.type == UPA_OLD_SHORT ? 1 : c.type == UPA_TEXT ? 4 : 5;
        size_t at = 0;
        for (int i = 0; i < skip; i++) at = text.find('\n', at) + 1;
        EXPECT_EQ(text.substr(at, std::strlen(c.written)), c.written);
    }

    // Read back: the thousand restored, 85 and 7.5 as written, 0.5 mb kept.
    UPA_report r = sample();
    r.numsig = 0;
    for (const UPA_sig_level &s : cases[1].sig) r.sig[r.numsig++] = s;
    r.man[UPA_SLOT_SFC].p = M;
    const int fd = open(write(UPA_TEXT_PLUS, {r}));
    const UPA_report back = read(fd, 0);
    ASSERT_EQ(back.numsig, 4);
    EXPECT_EQ(back.sig[0].p, 1013);
    EXPECT_EQ(back.sig[1].p, 85);
    EXPECT_FLOAT_EQ(back.sig[2].p, 7.5f);
    EXPECT_FLOAT_EQ(back.sig[3].p, 0.5f);
    EXPECT_EQ(back.man[UPA_SLOT_SFC].p, 1013);
    UPA_close(fd);
}

struct WindCase {
    const char *what;
    int type;
    std::vector<UPA_wind_level> wnd;
    const char *written;
};

TEST_F(UpaText, WindLevels)
{
    std::vector<UPA_wind_level> seven;
    for (int i = 0; i < 7; i++) seven.push_back({1000.0f * i, 180, 10.0f + i});
    const WindCase cases[] = {
        {"heights in thousands of feet", UPA_TEXT_PLUS, {{999, 10, 5}, {499, 20, 6}}, "01 01005 00 02006 $\n"},
        {"seven winds on one line with their $", UPA_TEXT_PLUS, seven,
         "00 18010 01 18011 02 18012 03 18013 04 18014 05 18015 06 18016 $\n"},
        {"no field past two digits", UPA_TEXT_X,
         {{98000, 10, 5}, {99999, 20, 6}, {150000, 30, 7}, {M, 40, 8}, {-1500, 50, 9}}, "98 01005 $\n"},
        {"empty list without a surface", UPA_TEXT_PLUS, {}, "$\n"},
    };
    for (const WindCase &c : cases) {
        SCOPED_TRACE(c.what);
        UPA_report r = sample();
        r.man[UPA_SLOT_SFC].p = M;
        r.numwnd = 0;
        for (const UPA_wind_level &w : c.wnd) r.wnd[r.numwnd++] = w;
        const std::string text = stations(c.type, {r});
        EXPECT_EQ(text.substr(text.size() - std::strlen(c.written)), c.written);
    }
}

// The writers complete the report given: the surface enters empty lists,
// the older forms mark repeated mandatory levels missing.
TEST_F(UpaText, WritersChangeTheReport)
{
    for (int type : {UPA_OLD_SHORT, UPA_OLD_LONG, UPA_TEXT, UPA_TEXT_PLUS, UPA_TEXT_X}) {
        SCOPED_TRACE(type);
        UPA_report r = sample();
        write_in_place(type, r);
        EXPECT_EQ(r.sig[2].p, type <= UPA_OLD_LONG ? M : 850);

        r.numsig = r.numwnd = 0;
        write_in_place(type, r);
        ASSERT_EQ(r.numsig, 1);
        EXPECT_EQ(r.sig[0].p, 966);
        EXPECT_FLOAT_EQ(r.sig[0].td, -1.2f);
        ASSERT_EQ(r.numwnd, 1);
        EXPECT_EQ(r.wnd[0].h, 0);
        EXPECT_EQ(r.wnd[0].dir, 55);
    }
}

// Whole reports of every form, and every level selection against them.
TEST_F(UpaText, ReadsBackEveryFormAndEverySelection)
{
    for (int type : {UPA_OLD_SHORT, UPA_OLD_LONG, UPA_TEXT, UPA_TEXT_PLUS, UPA_TEXT_X}) {
        SCOPED_TRACE(type);
        UPA_report a = full("A"), b = sample("B");
        b.numsig = b.numwnd = 0;  // surface as the one significant and wind level
        const int fd = open(write(type, {a, b, full("C")}), type);
        const UPA_report whole = read(fd, 0);
        EXPECT_STREQ(whole.id, "A");
        const bool old = type <= UPA_OLD_LONG;
        EXPECT_EQ(whole.numman, type == UPA_OLD_SHORT ? 5 : type == UPA_OLD_LONG ? 11 : 21);
        const std::vector<int> slots = type == UPA_OLD_SHORT  ? std::vector<int>{1, 3, 4, 5}
                                       : type == UPA_OLD_LONG ? std::vector<int>{1, 3, 4, 5, 6, 7, 9, 11}
                                                              : std::vector<int>{1,  2,  3,  4,  5,  6,  7, 8,
                                                                                 9,  10, 11, 12, 13, 14, 15, 16,
                                                                                 17, 18, 22, 23};
        for (int slot : slots) {
            SCOPED_TRACE(slot);
            const UPA_level &w = a.man[slot], &g = whole.man[slot];
            EXPECT_EQ(g.p, slot == UPA_SLOT_TROP || slot == UPA_SLOT_MAXW ? std::floor(w.p) : w.p);
            EXPECT_EQ(g.h, w.h);
            if (slot != UPA_SLOT_MAXW) {
                EXPECT_NEAR(g.t, w.t, 0.2);
            }
            EXPECT_EQ(g.dir, w.dir);
            EXPECT_EQ(g.spd, w.spd);
        }
        if (type == UPA_TEXT_X) {
            EXPECT_EQ(whole.wmo, 72357);
            EXPECT_FLOAT_EQ(whole.lat, 35.18f);
            EXPECT_FLOAT_EQ(whole.lon, -97.44f);
        }
        EXPECT_EQ(whole.man[UPA_SLOT_SFC].p, 966);
        EXPECT_NEAR(whole.man[UPA_SLOT_SFC].t, 3.6, 0.2);

        // One level at a time equals the slot of the whole report.
        const int codes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 21, 22, 23, 24, 32};
        for (int code : codes) {
            SCOPED_TRACE(code);
            const UPA_report one = read(fd, 0, code);
            EXPECT_EQ(one.numman, 1);
            const bool listed = std::find(slots.begin(), slots.end(), code) != slots.end() && code < 17;
            const bool upper = !old && (code == 22 || code == 23);
            const UPA_level want = listed || upper ? whole.man[code] : UPA_level{M, M, M, M, M, M};
            EXPECT_EQ(one.man[0].p, want.p);
            EXPECT_EQ(one.man[0].h, want.h);
            EXPECT_EQ(one.man[0].t, want.t);
            EXPECT_EQ(one.man[0].spd, want.spd);
        }

        // The surface alone: from the first significant level and the wind
        // at 0 ft, here for the station whose lists hold only the surface.
        const UPA_report sfc = read(fd, 1, UPA_REP_SFC);
        EXPECT_EQ(sfc.numman, 0);
        EXPECT_EQ(sfc.man[0].p, 966);
        EXPECT_NEAR(sfc.man[0].t, 3.6, 0.2);
        EXPECT_EQ(sfc.man[0].dir, 55);
        EXPECT_EQ(sfc.man[0].spd, 2);
        const UPA_report sfc_a = read(fd, 0, UPA_REP_SFC);
        EXPECT_EQ(sfc_a.man[0].p, 966);
        EXPECT_EQ(sfc_a.man[0].dir, M);  // the first wind is at 1000 ft

        EXPECT_STREQ(read(fd, 2).id, "C");
        read(fd, 3, UPA_REP_ALL, -1);
        UPA_close(fd);
    }
}

// Every form reads back what it wrote.  A report of values its groups hold
// reads back unchanged; a value no group or field holds (a pressure below
// 1 mb, temperatures from -99.85 C down, a depression of 49 C, a wind of 260
// knots) reads back missing, never as another value, and the writer says
// so.  An empty identifier stays empty.
TEST_F(UpaText, WrittenReportsReadBackUnchanged)
{
    std::string messages;
    static std::string *sink;
    sink = &messages;
    MESS_set_writer([](M_type, const std::string &text) { *sink += text; });

    UPA_report edges = full("EDGE");
    set_level(edges, UPA_SLOT_3, {0.5f, 37000, -44.1f, -84.1f, 90, 20});  // below 1 mb ends the list
    edges.numsig = 0;
    const UPA_sig_level sigs[] = {
        {966, 3.6f, -1.2f},      {600, -99.95f, M},      // no group: missing
        {580, -99.7f, -100.0f},  // the coldest a group holds
        {560, 20.0f, -29.0f},    // depression 49 C: dew point missing
        {540, -99.99f, -100.0f}, {450, -20.1f, -25.1f}, {155, -60.3f, -80.3f}, {85, -62.1f, -85.1f},
        {7.5f, -48.3f, -86.3f},  {1013, 10.0f, 4.0f}};
    for (const UPA_sig_level &l : sigs) edges.sig[edges.numsig++] = l;
    edges.numwnd = 0;
    const UPA_wind_level winds[] = {{0, 55, 2}, {2000, 170, 260}, {5000, 260, 27}, {16000, 265, 40}};
    for (const UPA_wind_level &w : winds) edges.wnd[edges.numwnd++] = w;
    UPA_report unnamed = edges;
    unnamed.id[0] = '\0';

    // What must come back: the edges missing.
    UPA_report want = edges;
    want.man[UPA_SLOT_3] = {M, M, M, M, M, M};
    want.sig[1].t = want.sig[4].t = want.sig[4].td = want.sig[3].td = M;
    want.wnd[1].dir = want.wnd[1].spd = M;
    auto same = [](float got, float w) { return (got == M && w == M) || (got != M && w != M && std::fabs(got - w) < 1e-3); };

    for (int type : {UPA_OLD_SHORT, UPA_OLD_LONG, UPA_TEXT, UPA_TEXT_PLUS, UPA_TEXT_X}) {
        SCOPED_TRACE(type);
        messages.clear();
        const int fd = open(write(type, {edges, unnamed}), type);
        for (int n = 0; n < 2; n++) {
            SCOPED_TRACE(n);
            const UPA_report got = read(fd, n);
            EXPECT_STREQ(got.id, n == 0 ? "EDGE" : "");
            if (type == UPA_TEXT_X) {
                EXPECT_EQ(got.wmo, 72357);
                EXPECT_FLOAT_EQ(got.lat, 35.18f);
                EXPECT_FLOAT_EQ(got.lon, -97.44f);
            }
            std::vector<int> slots(text_slots_of(type));
            if (type >= UPA_TEXT) slots.insert(slots.end(), {17, 18, 19, 22, 23});
            for (int slot : slots) {
                SCOPED_TRACE(slot);
                const UPA_level &w = want.man[slot], &g = got.man[slot];
                EXPECT_TRUE(same(g.p, w.p)) << g.p;
                EXPECT_TRUE(same(g.h, slot == UPA_SLOT_TROP ? M : w.h)) << g.h;
                EXPECT_TRUE(same(g.t, w.t)) << g.t;
                EXPECT_TRUE(same(g.td, w.td)) << g.td;
                EXPECT_TRUE(same(g.dir, w.dir)) << g.dir;
                EXPECT_TRUE(same(g.spd, w.spd)) << g.spd;
            }
            // The significant levels the form keeps, in order.
            const float top = type == UPA_OLD_SHORT ? 500 : type == UPA_OLD_LONG ? 100 : 0;
            std::vector<UPA_sig_level> kept;
            for (int i = 0; i < want.numsig; i++)
                if (want.sig[i].p >= top) kept.push_back(want.sig[i]);
            ASSERT_EQ(got.numsig, static_cast<int>(kept.size()));
            for (size_t i = 0; i < kept.size(); i++) {
                SCOPED_TRACE(kept[i].p);
                EXPECT_TRUE(same(got.sig[i].p, kept[i].p)) << got.sig[i].p;
                EXPECT_TRUE(same(got.sig[i].t, kept[i].t)) << got.sig[i].t;
                EXPECT_TRUE(same(got.sig[i].td, kept[i].td)) << got.sig[i].td;
            }
            // Every wind at its height; the older forms' other slots empty.
            for (int i = 0; i < got.numwnd; i++) {
                const UPA_wind_level &g = got.wnd[i];
                const UPA_wind_level *w = std::find_if(want.wnd, want.wnd + want.numwnd,
                                                       [&](const UPA_wind_level &x) { return x.h == g.h; });
                SCOPED_TRACE(g.h);
                EXPECT_TRUE(same(g.dir, w == want.wnd + want.numwnd ? M : w->dir)) << g.dir;
                EXPECT_TRUE(same(g.spd, w == want.wnd + want.numwnd ? M : w->spd)) << g.spd;
            }
            if (type >= UPA_TEXT) {
                EXPECT_EQ(got.numwnd, want.numwnd);
            }
        }
        UPA_close(fd);
        for (const char *said : {"Temperature (C) -99.95 cannot be written", "Temperature (C) -99.99 cannot be written",
                                 "Dew point depression (C) 49 cannot be written",
                                 "Wind speed (knots) 260 cannot be written"})
            EXPECT_NE(messages.find(said), std::string::npos) << said << "\n" << messages;
        EXPECT_EQ(messages.find("Pressure (mb) 0.5 above 10 mb cannot be written") != std::string::npos,
                  type >= UPA_TEXT)
            << messages;
    }
    MESS_set_writer(nullptr);
}

// Identifiers that a station field cannot carry: the writer refuses the
// station with a message and writes nothing of it; every other identifier,
// however odd, reads back as written, with the fields after it in place,
// whether the station is read directly or passed on the way to the next.
TEST_F(UpaText, IdentifiersReadBackOrAreRefused)
{
    std::string messages;
    static std::string *sink;
    sink = &messages;
    MESS_set_writer([](M_type, const std::string &text) { *sink += text; });
    const int all[] = {UPA_OLD_SHORT, UPA_OLD_LONG, UPA_TEXT, UPA_TEXT_PLUS, UPA_TEXT_X};
    struct Case {
        const char *id;
        std::vector<int> refused_in;
        const char *why;
    } cases[] = {
        {"NEW YORK", {all, all + 5}, "white space"},
        {" OUN", {all, all + 5}, "white space"},
        {"OUN\t", {all, all + 5}, "white space"},
        {"A\nB", {all, all + 5}, "white space"},
        {"K:OUN", {UPA_TEXT_X}, "':'"},
        {":", {UPA_TEXT_X}, "':'"},
        {"$OUN", {UPA_TEXT_PLUS}, "'$'"},
        {"99999", {UPA_OLD_SHORT, UPA_OLD_LONG}, "missing marker"},
        {"X", {UPA_TEXT, UPA_TEXT_PLUS}, "missing marker"},
        {"X:$#9", {UPA_TEXT_X}, "':'"},
        {"XX", {}, ""},
        {"0", {}, ""},
        {"#OUN", {}, ""},
        {"72357", {}, ""},
        {"ABCDEFGHIJ", {}, ""},
    };
    for (const Case &c : cases)
        for (int type : all) {
            SCOPED_TRACE(std::string("\"") + c.id + "\" form " + std::to_string(type));
            const bool refused = std::find(c.refused_in.begin(), c.refused_in.end(), type) != c.refused_in.end();
            const std::string file = path("ids.upa");
            const int fd = create(type, file);
            ASSERT_GE(fd, 0);
            int statnum = 0;
            UPA_report first = full("FIRST"), odd = full(c.id), last = sample("LAST");
            odd.wmo = 72451;
            odd.man[UPA_SLOT_850].h = 1402;
            const long before = static_cast<long>(fs::file_size(file));
            ASSERT_EQ(UPA_write(fd, &first, UPA_REP_ALL, &statnum), 0);
            messages.clear();
            ASSERT_EQ(UPA_write(fd, &odd, UPA_REP_ALL, &statnum), refused ? -1 : 0);
            EXPECT_EQ(statnum, refused ? 1 : 2);
            ASSERT_EQ(UPA_write(fd, &last, UPA_REP_ALL, &statnum), 0);
            ASSERT_EQ(UPA_close(fd), 0);
            ASSERT_GT(static_cast<long>(fs::file_size(file)), before);
            if (refused) {
                EXPECT_NE(messages.find("UPA_write: Identifier"), std::string::npos) << messages;
                EXPECT_NE(messages.find(c.why), std::string::npos) << messages;
                EXPECT_NE(messages.find("station not written"), std::string::npos) << messages;
            } else {
                EXPECT_EQ(messages.find("Identifier"), std::string::npos) << messages;
            }

            // Passed on the way: the station after it is found by number.
            const int rd = open(file, type);
            const UPA_report after = read(rd, refused ? 1 : 2);
            EXPECT_STREQ(after.id, "LAST");
            EXPECT_EQ(after.man[UPA_SLOT_500].h, 5630);
            read(rd, refused ? 2 : 3, UPA_REP_ALL, -1);
            if (!refused) {
                for (int code : {int{UPA_REP_ID}, int{UPA_REP_ALL}}) {
                    const UPA_report got = read(rd, 1, code);
                    EXPECT_STREQ(got.id, c.id);
                    if (code == UPA_REP_ALL) {
                        EXPECT_EQ(got.man[UPA_SLOT_850].h, 1402);
                        EXPECT_EQ(got.man[UPA_SLOT_1000].h, 65);
                        EXPECT_EQ(got.numwnd, type >= UPA_TEXT ? 2 : got.numwnd);
                    }
                    if (type == UPA_TEXT_X) {
                        EXPECT_EQ(got.wmo, 72451);
                        EXPECT_FLOAT_EQ(got.lat, 35.18f);
                        EXPECT_FLOAT_EQ(got.lon, -97.44f);
                    }
                }
            }
            EXPECT_STREQ(read(rd, 0, UPA_REP_ID).id, "FIRST");
            UPA_close(rd);
        }

    // A form 5 station field wider than a reader's token (an absurd
    // position) is refused as well.
    UPA_report far = sample("FAR");
    far.lat = 1e12f;
    far.lon = -1e12f;
    int t = UPA_TEXT_X, statnum = 0;
    const int fd = UPA_open(path("far.upa").c_str(), 1, &t);
    ASSERT_GE(fd, 0);
    messages.clear();
    EXPECT_EQ(UPA_write(fd, &far, UPA_REP_ALL, &statnum), -1);
    EXPECT_EQ(statnum, 0);
    EXPECT_NE(messages.find("longer than 39 characters"), std::string::npos) << messages;
    UPA_close(fd);
    MESS_set_writer(nullptr);
}

// Finding stations: forward from the last one, the same one again without
// passing stations, rewinding for an earlier one.
TEST_F(UpaText, FindsStationsByNumber)
{
    for (int type : {UPA_OLD_SHORT, UPA_TEXT, UPA_TEXT_X}) {
        SCOPED_TRACE(type);
        std::vector<UPA_report> reports;
        for (const char *id : {"S0", "S1", "S2", "S3", "S4"}) reports.push_back(full(id));
        const int fd = open(write(type, reports));
        ua_read_intern::State &st = ua_read_intern::state();

        // A first read of station 1 gives station 1, not the one at hand.
        EXPECT_STREQ(read(fd, 1, UPA_REP_ID).id, "S1");
        EXPECT_STREQ(read(fd, 3).id, "S3");
        const long pos = st.station_pos;
        EXPECT_STREQ(read(fd, 3).id, "S3");
        EXPECT_EQ(st.station, 3);
        EXPECT_EQ(st.station_pos, pos);

        // Identifier, then the whole report of the same station.
        const UPA_report id = read(fd, 4, UPA_REP_ID);
        EXPECT_STREQ(id.id, "S4");
        EXPECT_EQ(id.man[UPA_SLOT_850].p, M);
        const UPA_report whole = read(fd, 4);
        EXPECT_STREQ(whole.id, "S4");
        EXPECT_EQ(whole.man[UPA_SLOT_850].h, 1397);

        EXPECT_STREQ(read(fd, 2).id, "S2");
        EXPECT_STREQ(read(fd, 0, 5).id, "S0");
        // Past the end, and the same number again: still nothing.
        read(fd, 5, UPA_REP_ALL, -1);
        read(fd, 5, UPA_REP_ALL, -1);
        read(fd, 9, UPA_REP_ID, -1);
        EXPECT_STREQ(read(fd, 4, 5).id, "S4");
        UPA_report r;
        int neg = -1;
        EXPECT_EQ(UPA_read(fd, &r, UPA_REP_ALL, &neg), -1);
        UPA_close(fd);
    }
}

// The tropopause of a station with levels above 10 mb, and the station
// after it, whatever the form.
TEST_F(UpaText, LevelsAbove10MbKeepTheLayout)
{
    for (int type : {UPA_TEXT, UPA_TEXT_PLUS, UPA_TEXT_X}) {
        SCOPED_TRACE(type);
        const std::string file = write(type, {full("UP"), sample("NEXT")});
        if (type == UPA_TEXT) {
            // Twelve lines a station; the levels above 10 mb on the fourth.
            const std::string text = read_file(file);
            std::istringstream in(text);
            std::vector<std::string> lines;
            for (std::string l; std::getline(in, l);) lines.push_back(l);
            ASSERT_EQ(lines.size(), 2u + 24u);
            EXPECT_EQ(lines[5], "03370 43159 26548 02623 45159 26549 01068 47159 26550 -7303 48388 09017 "
                                "-5560 45190 09520 88215 56574 26610 77250 26623");
            EXPECT_EQ(lines[14].substr(0, 4), "NEXT");
        }
        const int fd = open(file);
        const UPA_report trop = read(fd, 0, UPA_REP_TROP);
        EXPECT_EQ(trop.man[0].p, 215);
        EXPECT_EQ(trop.man[0].h, M);
        EXPECT_NEAR(trop.man[0].t, -56.5, 0.2);
        EXPECT_EQ(trop.man[0].spd, 110);
        const UPA_report maxw = read(fd, 0, UPA_REP_MAXW);
        EXPECT_EQ(maxw.man[0].p, 250);
        EXPECT_EQ(maxw.man[0].t, M);
        EXPECT_EQ(maxw.man[0].spd, 123);
        EXPECT_EQ(read(fd, 0, UPA_REP_SFC).man[0].p, 966);
        const UPA_report whole = read(fd, 0);
        EXPECT_EQ(whole.man[UPA_SLOT_7].h, 33030);
        EXPECT_EQ(whole.man[UPA_SLOT_5].h, 35600);
        EXPECT_EQ(whole.man[UPA_SLOT_3].p, M);
        EXPECT_EQ(read(fd, 1, UPA_REP_SFC).man[0].p, 966);
        EXPECT_STREQ(read(fd, 1).id, "NEXT");
        UPA_close(fd);
    }
}

TEST_F(UpaText, SurfaceFromLowestMandatoryLevelWithoutTemperature)
{
    UPA_report r = sample();
    r.man[UPA_SLOT_SFC] = {M, M, M, M, M, M};
    r.numsig = 0;
    const int fd = open(write(UPA_TEXT, {r}));
    const UPA_report back = read(fd, 0);
    EXPECT_EQ(back.numsig, 0);
    EXPECT_EQ(back.man[UPA_SLOT_SFC].p, 1000);
    UPA_close(fd);
}

// Long lists: 50 significant levels and all their winds; full lists of 200
// and 100 entries, also with more in the file than a report holds.
TEST_F(UpaText, LongLists)
{
    UPA_report r = sample("LONG");
    r.numsig = 50;
    for (int i = 0; i < 50; i++) r.sig[i] = {961.0f - 10 * i, 20.0f - i, 10.0f - i};
    r.numwnd = 30;
    for (int i = 0; i < 30; i++) r.wnd[i] = {1000.0f * (i + 1), 200, 10.0f + i};
    int fd = open(write(UPA_TEXT_PLUS, {r, sample("AFTER")}));
    UPA_report back = read(fd, 0);
    EXPECT_EQ(back.numsig, 50);
    EXPECT_EQ(back.sig[49].p, 471);
    EXPECT_EQ(back.numwnd, 30);
    EXPECT_EQ(back.wnd[29].spd, 39);
    EXPECT_STREQ(read(fd, 1).id, "AFTER");
    UPA_close(fd);

    r.numsig = UPA_SIG_MAX;
    for (int i = 0; i < UPA_SIG_MAX; i++) r.sig[i] = {999.0f - 4 * i, 20, 10};
    r.numwnd = UPA_WND_MAX;
    for (int i = 0; i < UPA_WND_MAX; i++) r.wnd[i] = {500.0f * i, 200, 10};
    const std::string file = write(UPA_TEXT_X, {r, sample("AFTER")});
    fd = open(file);
    back = read(fd, 0);
    EXPECT_EQ(back.numsig, UPA_SIG_MAX);
    EXPECT_EQ(back.numwnd, UPA_WND_MAX);
    EXPECT_EQ(back.wnd[99].h, 49000);
    EXPECT_STREQ(read(fd, 1).id, "AFTER");
    EXPECT_STREQ(read(fd, 1, UPA_REP_ID).id, "AFTER");
    UPA_close(fd);

    // Three more significant levels and winds than a report holds: read and
    // discarded, the next station intact.
    std::string text = read_file(file);
    const size_t x = text.find("20060 X\n") + 5;
    text.insert(x, " 3.1 50180 2.1 50180 1.1 50180");
    const size_t dollar = text.find(" $\n");
    text.insert(dollar, " 50 20010 51 20010 52 20010");
    std::ofstream(path("more.upa")) << text;
    fd = open(path("more.upa"));
    back = read(fd, 0);
    EXPECT_EQ(back.numsig, UPA_SIG_MAX);
    EXPECT_EQ(back.numwnd, UPA_WND_MAX);
    EXPECT_STREQ(read(fd, 1).id, "AFTER");
    UPA_close(fd);
}

// Counts of any size in the older forms stay within the record.
TEST_F(UpaText, OlderFormCountsStayWithinTheRecord)
{
    const std::string mand = "00110 15050 99999 85457 12327 27605 70010 99999 99999 50564 99999 99999\n";
    const std::string pad7 = "000 00000 000 00000 000 00000 000 00000 000 00000 000 00000 000 00000\n";
    const std::string winds = repeat("99999 ", 10) + "99999\n" + repeat("99999 ", 4) + "99999\n";
    const std::string file = path("counts.upa");
    std::ofstream(file) << "12Z  5 MAR 24\n"
                        << "NEG " << mand << "-3 " << pad7 << pad7 << winds                        //
                        << "BIG " << mand << "250 " << repeat("900 10010 ", 125) << "\n"          //
                        << repeat("900 10010 ", 125) << "\n" << winds                              //
                        << "NEXT " << mand << " 1 850 12327 " << pad7.substr(10) << pad7 << winds;
    const int fd = open(file, UPA_OLD_SHORT);
    UPA_report back = read(fd, 0);
    EXPECT_EQ(back.numsig, 0);
    EXPECT_EQ(read(fd, 0, UPA_REP_SFC).man[0].p, M);
    back = read(fd, 1);
    EXPECT_EQ(back.numsig, UPA_SIG_MAX);
    EXPECT_EQ(back.sig[199].p, 900);
    EXPECT_EQ(back.numwnd, 16);
    EXPECT_EQ(read(fd, 1, UPA_REP_SFC).man[0].p, 900);
    back = read(fd, 2);
    EXPECT_STREQ(back.id, "NEXT");
    EXPECT_EQ(back.numsig, 1);
    EXPECT_EQ(back.sig[0].p, 850);
    UPA_close(fd);
}

// A file cut anywhere reads as -1 or as a report with missing parts.
TEST_F(UpaText, FilesCutShort)
{
    for (int type : {UPA_OLD_SHORT, UPA_OLD_LONG, UPA_TEXT, UPA_TEXT_PLUS, UPA_TEXT_X}) {
        SCOPED_TRACE(type);
        const std::string text = read_file(write(type, {full("A"), sample("B")}, "whole.upa"));
        const size_t header = text.find('\n', type >= UPA_TEXT ? text.find('\n') + 1 : 0) + 1;
        for (size_t cut = header + 1; cut < text.size(); cut += 5) {
            SCOPED_TRACE(cut);
            const std::string file = path("cut.upa");
            std::ofstream(file, std::ios::binary | std::ios::trunc) << text.substr(0, cut);
            int t = type;
            const int fd = UPA_open(file.c_str(), 0, &t);
            ASSERT_GE(fd, 0);
            for (int code : {int{UPA_REP_ALL}, int{UPA_REP_ID}, int{UPA_REP_SFC}, 5, int{UPA_REP_TROP}}) {
                for (int n = 0; n < 3; n++) {
                    UPA_report r;
                    int statnum = n;
                    const int rc = UPA_read(fd, &r, code, &statnum);
                    EXPECT_TRUE(rc == 0 || rc == -1);
                    if (rc == 0) {
                        EXPECT_LE(r.numsig, UPA_SIG_MAX);
                        EXPECT_LE(r.numwnd, UPA_WND_MAX);
                        EXPECT_GE(r.numsig, 0);
                    }
                    if (n == 2) {
                        EXPECT_EQ(rc, -1);
                    }
                }
            }
            UPA_close(fd);
        }
        // Cut inside the second station's winds: the first reads whole, the
        // second with its lists short.
        const size_t last = text.rfind('\n', text.size() - 2);
        std::ofstream(path("cut.upa"), std::ios::binary | std::ios::trunc) << text.substr(0, last + 4);
        const int fd = open(path("cut.upa"));
        EXPECT_EQ(read(fd, 0).man[UPA_SLOT_850].h, 1397);
        const UPA_report b = read(fd, 1);
        EXPECT_STREQ(b.id, "B");
        EXPECT_EQ(b.man[UPA_SLOT_500].h, 5630);
        UPA_close(fd);
    }
}

}  // namespace
