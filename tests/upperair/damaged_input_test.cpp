// Damaged input for the upper-air readers: text sounding files of every form
// and the analysis tables (point-data text read back as a sounding).  A
// small valid file of each is cut, has its numbers replaced by absurd ones
// and gets random edits, each copy through the reader: it must refuse it or
// give a sound report (counts within the record, every value finite or
// missing), never crash, hang or read past a buffer.  The binary and tagged
// forms are written only; there is no reader of them to damage.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "../support/mutate.h"
#include "thm_fixture.h"
#include "upperair/ua_read_intern.h"

// Undefined behaviour stops the program, so that a damaged case fails.
extern "C" const char *__ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }

using namespace thm_test;

namespace {

std::string text_of(const mutate::Mutant &m) { return std::string(m.bytes.begin(), m.bytes.end()); }

// A value read from a damaged file: finite, or the missing value.
bool sound(float v) { return std::isfinite(v); }

::testing::AssertionResult sound_level(const UPA_level &l)
{
    for (float v : {l.p, l.h, l.t, l.td, l.dir, l.spd})
        if (!sound(v)) return ::testing::AssertionFailure() << "value " << v;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sound_report(const UPA_report &r)
{
    if (strnlen(r.id, sizeof r.id) == sizeof r.id) return ::testing::AssertionFailure() << "id unterminated";
    constexpr int slots = static_cast<int>(std::size(UPA_report{}.man));
    if (r.numman < 0 || r.numman > slots) return ::testing::AssertionFailure() << "numman " << r.numman;
    if (r.numsig < 0 || r.numsig > UPA_SIG_MAX) return ::testing::AssertionFailure() << "numsig " << r.numsig;
    if (r.numwnd < 0 || r.numwnd > UPA_WND_MAX) return ::testing::AssertionFailure() << "numwnd " << r.numwnd;
    if (!sound(r.lat) || !sound(r.lon)) return ::testing::AssertionFailure() << "position " << r.lat << " " << r.lon;
    for (int i = 0; i < slots; i++)
        if (!sound_level(r.man[i])) return ::testing::AssertionFailure() << "slot " << i;
    for (int i = 0; i < r.numsig; i++)
        for (float v : {r.sig[i].p, r.sig[i].t, r.sig[i].td})
            if (!sound(v)) return ::testing::AssertionFailure() << "significant level " << i << ": " << v;
    for (int i = 0; i < r.numwnd; i++)
        for (float v : {r.wnd[i].h, r.wnd[i].dir, r.wnd[i].spd})
            if (!sound(v)) return ::testing::AssertionFailure() << "wind level " << i << ": " << v;
    return ::testing::AssertionSuccess();
}

// Two stations: one with every slot of the forms, levels above 10 mb, a
// tropopause and a maximum wind; one with its lists left to the surface.
std::vector<UPA_report> stations()
{
    constexpr float M = MISSING_F;
    UPA_report a;
    UPA_initialize(&a);
    std::snprintf(a.id, sizeof a.id, "OUN");
    a.wmo = 72357;
    a.lat = 35.18f;
    a.lon = -97.44f;
    a.man[UPA_SLOT_SFC] = {966, 345, 3.6f, -1.2f, 55, 2};
    const float pres[] = {1000, 925, 850, 700, 500, 400, 300, 250, 200, 150, 100, 70, 50, 30, 20, 10, 7, 5};
    const float hght[] = {65,   701,  1397, 2998,  5630,  7280,  9290,  10510, 11960,
                          13810, 16330, 18480, 20540, 23700, 26230, 30680, 33030, 35600};
    for (int i = 0; i < 18; i++)
        a.man[UPA_SLOT_1000 + i] = {pres[i], hght[i], 9.0f - 4 * i, 2.0f - 5 * i, 50.0f + 10 * i, 3.0f + 5 * i};
    a.man[UPA_SLOT_TROP] = {215, M, -56.5f, -80.5f, 265, 110};
    a.man[UPA_SLOT_MAXW] = {250, M, M, M, 265, 123};
    a.numman = 24;
    const UPA_sig_level sig[] = {{966, 3.6f, -1.2f}, {943, 6.4f, -2.6f}, {814, 10.6f, -8.4f},
                                 {85, -62.1f, -85.1f}, {7.5f, -48.3f, -86.3f}};
    for (const UPA_sig_level &s : sig) a.sig[a.numsig++] = s;
    const UPA_wind_level wnd[] = {{0, 55, 2}, {1000, 137, 12}, {2000, 170, 13}, {5000, 260, 27}, {16000, 265, 40}};
    for (const UPA_wind_level &w : wnd) a.wnd[a.numwnd++] = w;
    UPA_report b = a;
    std::snprintf(b.id, sizeof b.id, "LMN");
    b.numsig = b.numwnd = 0;
    b.man[UPA_SLOT_925].p = M;
    return {a, b};
}

class DamagedSoundings : public ThermTest {
protected:
    // A text sounding file of form `type` as the writer makes it.
    std::string valid(int type)
    {
        const std::string file = path("valid.upa");
        int t = type;
        const int fd = UPA_open(file.c_str(), 1, &t);
        EXPECT_GE(fd, 0);
        UPA_info info{};
        std::snprintf(info.datim, sizeof info.datim, "12Z 22 DEC 18");
        UPA_putinfo(fd, &info);
        int statnum = 0;
        for (UPA_report r : stations()) UPA_write(fd, &r, UPA_REP_ALL, &statnum);
        UPA_close(fd);
        std::ifstream in(file, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

// Every text form through the reader: detected or given its form, the
// header, then stations 0 to 5 whole, by identifier, surface and single
// levels, and once more from the start.
TEST_F(DamagedSoundings, TextFormsOfEveryLayout)
{
    unsigned seed = 301;
    for (int type : {UPA_OLD_SHORT, UPA_OLD_LONG, UPA_TEXT, UPA_TEXT_PLUS, UPA_TEXT_X}) {
        const std::string text = valid(type);
        size_t cases = 0, cuts = 0;
        for (const mutate::Mutant &m : mutate::text(text, seed++, 150)) {
            // Every fourth of the cuts at each blank and line end, to keep
            // the count to a few hundred.
            if (m.truncated && cuts++ % 4 != 0) continue;
            SCOPED_TRACE("form " + std::to_string(type) + ": " + m.name);
            const std::string file = write("damaged.upa", text_of(m));
            // As detected, and as the form it was written in when the
            // damage makes it look like another.
            int detected = UPA_DETECT;
            for (int given : {int{UPA_DETECT}, type}) {
                if (given == detected) continue;
                int t = given;
                const int fd = UPA_open(file.c_str(), 0, &t);
                if (given == UPA_DETECT) detected = t;
                if (fd < 0) continue;  // refused: not a sounding file of a known form
                UPA_info info{};
                UPA_getinfo(fd, &info);
                EXPECT_LT(strnlen(info.datim, sizeof info.datim), sizeof info.datim);
                for (int code : {int{UPA_REP_ALL}, int{UPA_REP_ID}, int{UPA_REP_SFC}, int{UPA_REP_TROP}}) {
                    for (int n : {0, 1, 3, 0}) {
                        UPA_report r;
                        UPA_initialize(&r);
                        int statnum = n;
                        const int rc = UPA_read(fd, &r, code, &statnum);
                        ASSERT_TRUE(rc == 0 || rc == -1) << rc;
                        EXPECT_EQ(statnum, n);
                        if (rc == 0) {
                            ASSERT_TRUE(sound_report(r)) << "station " << n << " code " << code;
                        }
                    }
                }
                UPA_close(fd);
                cases++;
            }
        }
        std::printf("form %d: %zu damaged copies opened and read\n", type, cases);
        EXPECT_GT(cases, 100u);
    }
}

// A table the analysis wrote, damaged and read back as the input of a new
// analysis: refused, or levels within the record with sound values, which
// the analysis then takes to the end.
TEST_F(DamagedSoundings, AnalysisTables)
{
    const std::string table =
        "ZEVRAW\n12Z 22 DEC 18\n!OUN Sounding\n Lev   P     H     T     Td    Dir Spd $\n"
        " SFC  966   345    3.6  -1.2   55   2\n"
        "   1  925   701    7.2  -2.8  170  13\n"
        "   2  850  1397    8.8  -4.2   60   7\n"
        "   3  700  2998    4.2 -18.8  260  27\n"
        "   4  500  5630  -14.1 -29.1  280  40\n"
        "   5  300  9290  -40.9 -48.9  265  93\n"
        "   6  100 16330  -65.3     -  265  46\n"
        "WIND  966   345      -     -   55   2\n"
        "   1  943   542      -     -  137  12\n"
        "   2  700  2998      -     -  260  27\n"
        "   3  250 10510      -     -  265 123\n"
        "TROP  215 11500  -56.5 -80.5  265 110\n"
        "MWND  250 10510      -     -  265 123\n\n";
    size_t read = 0;
    RES_put("plot_param", "nopage");
    size_t cuts = 0, tables = 0;
    for (const mutate::Mutant &m : mutate::text(table, 311, 250)) {
        if (m.truncated && cuts++ % 4 != 0) continue;
        SCOPED_TRACE(m.name);
        tables++;
        std::string file = write("damaged.raw", text_of(m));
        THERM_reset();
        captured().clear();
        const int rc = THERM_read_raw(file.data());
        ASSERT_TRUE(rc == 0 || rc == -1) << rc;
        if (rc != 0) {
            EXPECT_NE(all_text().find("No sounding levels"), std::string::npos) << all_text();
            continue;
        }
        read++;
        const int n = THERM_get_SM_num(), w = THERM_get_WM_num();
        ASSERT_GT(n, 0);
        ASSERT_LE(n, THERM_MAX_LEVELS);
        ASSERT_GE(w, 0);
        ASSERT_LE(w, THERM_MAX_LEVELS);
        for (int i = 0; i < n; i++) ASSERT_TRUE(sound_level(THERM_get_SM()[i])) << "level " << i;
        for (int i = 0; i < w; i++) ASSERT_TRUE(sound_level(THERM_get_WM()[i])) << "wind level " << i;
        for (const UPA_level *l : {THERM_get_sfc(), THERM_get_trop(), THERM_get_mwnd()}) ASSERT_TRUE(sound_level(*l));
        ASSERT_EQ(THERM_calc(), 0);
        THERM_indices();
        // The indices (after the echo of the file's own label lines).
        const std::string text = all_text(), indices = text.substr(std::min(text.find("Sounding variables"), text.size()));
        EXPECT_EQ(indices.find("nan"), std::string::npos) << text;
        EXPECT_EQ(indices.find("inf"), std::string::npos) << text;
    }
    std::printf("analysis tables: %zu damaged copies, %zu read and analysed\n", tables, read);
    EXPECT_GT(read, 100u);
}

// The level menu file named after the program ("skewt.lev" here): rows of
// an abbreviation, a name and a condition, damaged.  The menu keeps at most
// its rows, each with terminated texts of bounded length, and ends with an
// empty row; prompting for a level in a batch run then takes the default.
TEST_F(DamagedSoundings, LevelMenuFiles)
{
    static char prog[] = "/opt/bin/skewt";
    static char *argv[] = {prog, nullptr};
    RES_setCL(1, argv);
    RES_put("file_path", dir.c_str());
    VAR_set_model_str("eta");
    VAR_set_time_str("12");
    const std::string valid = "850mb  850_mb  1\nhid Hidden 0\nmodel By_model mo=eta|ngm&ft=12,mo=avn\n"
                              "trop Tropopause 1\nmwnd Max_wind mo=avn\n700mb 700_mb 1\n";
    size_t files = 0, rows = 0;
    for (const mutate::Mutant &m : mutate::text(valid, 313, 250)) {
        SCOPED_TRACE(m.name);
        write("skewt.lev", text_of(m));
        UPA_tool_reset();
        ASSERT_EQ(UPA_read_level_menu(), 1);
        files++;
        int i = 1;
        for (; i < UPA_LEV_MENU_ROWS && lev_menu[i].name; i++, rows++) {
            ASSERT_NE(lev_menu[i].abbr, nullptr) << i;
            ASSERT_LT(std::strlen(lev_menu[i].abbr), 64u) << i;
            ASSERT_LT(std::strlen(lev_menu[i].name), 64u) << i;
            ASSERT_EQ(lev_menu[i].disp[0], 1) << i;
        }
        ASSERT_LT(i, UPA_LEV_MENU_ROWS);
        UPA_set_prompt_level(1);
        FLAG_set_batch(1);
        EXPECT_EQ(UPA_prompt_level(), 1);
        FLAG_set_batch(0);
    }
    std::printf("level menu files: %zu damaged copies, %zu rows kept\n", files, rows);
    EXPECT_GT(rows, 300u);
    UPA_tool_reset();
}

}  // namespace
