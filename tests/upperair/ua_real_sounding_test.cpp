// Real soundings (the text tables of the shared data) written as text
// sounding forms 3, 4 and 5 and read back within the precision of the
// five-digit groups.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sounding_tables.h"
#include "zevupa.h"
#include "upperair/ua_read_intern.h"

namespace fs = std::filesystem;

namespace {

constexpr float M = MISSING_F;

const fs::path SOUNDINGS = fs::path(ZEV_SHARED_DATA) / "sounding";

// Both missing, or both present and within `tol`.
::testing::AssertionResult near(float got, float want, double tol)
{
    if (got == M && want == M) return ::testing::AssertionSuccess();
    if (got != M && want != M && std::fabs(got - want) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", want " << want << " within " << tol;
}

// The group precision: heights to the metre below 500 mb and to 10 m from
// 500 mb up; temperatures to their even (positive) or odd (negative) tenth;
// dew points as the temperature plus the depression's step, 0.1 C below
// 5 C and whole degrees from 5 C on; directions to 5 degrees; speeds to the
// knot below.
double height_tol(float p) { return p > 500 ? 1 : 10; }
double dewpt_tol(float t, float td) { return t != M && td != M && t - td >= 5 ? 1.2 : 0.3; }

void expect_level(const UPA_level &got, const UPA_level &want)
{
    EXPECT_EQ(got.p, want.p);
    EXPECT_TRUE(near(got.h, want.h, height_tol(want.p)));
    EXPECT_TRUE(near(got.t, want.t, 0.2));
    EXPECT_TRUE(near(got.td, want.td, dewpt_tol(want.t, want.td)));
    EXPECT_TRUE(near(got.dir, want.dir, 2.5));
    EXPECT_TRUE(near(got.spd, want.spd, 1));
}

class RealSoundings : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zev_upr_XXXXXX";
        dir_ = mkdtemp(tmpl);
        ua_read_intern::reset();
    }
    void TearDown() override
    {
        ua_read_intern::reset();
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

TEST_P(RealSoundings, WrittenAndReadBack)
{
    const fs::path table_file = SOUNDINGS / GetParam();
    if (!fs::exists(table_file)) GTEST_SKIP() << "shared sounding data absent: " << table_file;
    sounding_tables::Table table;
    ASSERT_TRUE(sounding_tables::read_table(table_file.string(), table));
    UPA_report source;
    sounding_tables::to_report(table, &source);

    for (int type : {UPA_TEXT, UPA_TEXT_PLUS, UPA_TEXT_X}) {
        SCOPED_TRACE(type);
        const std::string file = (dir_ / ("real" + std::to_string(type))).string();
        UPA_report written = source;
        int t = type;
        int fd = UPA_open(file.c_str(), 1, &t);
        ASSERT_GE(fd, 0);
        UPA_info info{};
        std::snprintf(info.datim, sizeof info.datim, "%s", table.id.c_str());
        ASSERT_EQ(UPA_putinfo(fd, &info), 0);
        int statnum = 0;
        // The station twice, so that the second shows the first ended
        // where the reader expects.
        ASSERT_EQ(UPA_write(fd, &written, UPA_REP_ALL, &statnum), 0);
        ASSERT_EQ(UPA_write(fd, &written, UPA_REP_ALL, &statnum), 0);
        UPA_close(fd);

        t = UPA_DETECT;
        fd = UPA_open(file.c_str(), 0, &t);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(t, type);
        ASSERT_EQ(UPA_getinfo(fd, &info), 0);
        for (int n = 0; n < 2; n++) {
            SCOPED_TRACE(n);
            UPA_report back;
            statnum = n;
            ASSERT_EQ(UPA_read(fd, &back, UPA_REP_ALL, &statnum), 0);
            EXPECT_STREQ(back.id, source.id);
            if (type == UPA_TEXT_X && source.lat != M) {
                EXPECT_EQ(back.wmo, source.wmo);
                EXPECT_NEAR(back.lat, source.lat, 0.005);
                EXPECT_NEAR(back.lon, source.lon, 0.005);
            }
            for (int slot = UPA_SLOT_1000; slot <= UPA_SLOT_10; slot++) {
                SCOPED_TRACE(slot);
                expect_level(back.man[slot], source.man[slot]);
            }
            // The surface comes back from the first significant level (its
            // wind only from a wind at 0 ft, which these tables have not).
            const UPA_level &sfc = source.man[UPA_SLOT_SFC];
            EXPECT_TRUE(near(back.man[UPA_SLOT_SFC].p, sfc.p, 1));
            EXPECT_TRUE(near(back.man[UPA_SLOT_SFC].t, sfc.t, 0.2));

            const int numsig = type == UPA_TEXT ? std::min(source.numsig, 28) : source.numsig;
            ASSERT_EQ(back.numsig, numsig);
            for (int i = 0; i < numsig; i++) {
                SCOPED_TRACE(i);
                const UPA_sig_level &want = source.sig[i], &got = back.sig[i];
                EXPECT_TRUE(near(got.p, want.p, want.p >= 10 ? 1 : 0.05));
                EXPECT_TRUE(near(got.t, want.t, 0.2));
                EXPECT_TRUE(near(got.td, want.td, dewpt_tol(want.t, want.td)));
            }

            // Winds below 99999 ft, heights in whole thousands of feet.
            std::vector<UPA_wind_level> winds;
            for (int i = 0; i < source.numwnd; i++)
                if (source.wnd[i].h < 99999) winds.push_back(source.wnd[i]);
            if (type == UPA_TEXT && winds.size() > 28) winds.resize(28);
            ASSERT_EQ(back.numwnd, static_cast<int>(winds.size()));
            for (size_t i = 0; i < winds.size(); i++) {
                SCOPED_TRACE(i);
                EXPECT_EQ(back.wnd[i].h, 1000 * std::floor((winds[i].h + 1) / 1000));
                EXPECT_TRUE(near(back.wnd[i].dir, winds[i].dir, 2.5));
                EXPECT_TRUE(near(back.wnd[i].spd, winds[i].spd, 1));
            }
        }
        UPA_report none;
        statnum = 2;
        EXPECT_EQ(UPA_read(fd, &none, UPA_REP_ALL, &statnum), -1);
        UPA_close(fd);
    }
}

INSTANTIATE_TEST_SUITE_P(SharedData, RealSoundings,
                         ::testing::Values("14061619.OAX", "oun_uwyo.html", "may4_sounding.txt"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             std::string name = info.param;
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// What the tables hold, as the helper reads them: station, position,
// elevation, counts (rows of the files counted by eye).
TEST(SoundingTables, StationsOfTheSharedData)
{
    struct Want {
        const char *file, *id;
        int wmo;
        float lat, elev, sfc_p;
    };
    const Want wants[] = {
        {"14061619.OAX", "OAX", MISSING, M, 350, 965},
        {"oun_uwyo.html", "OUN", 72357, 35.18f, 345, 966},
        {"may4_sounding.txt", "may4", MISSING, M, 345, 959},
    };
    for (const Want &w : wants) {
        SCOPED_TRACE(w.file);
        const fs::path file = SOUNDINGS / w.file;
        if (!fs::exists(file)) GTEST_SKIP() << "shared sounding data absent: " << file;
        sounding_tables::Table table;
        ASSERT_TRUE(sounding_tables::read_table(file.string(), table));
        UPA_report r;
        sounding_tables::to_report(table, &r);
        EXPECT_STREQ(r.id, w.id);
        EXPECT_EQ(r.wmo, w.wmo);
        EXPECT_FLOAT_EQ(r.lat, w.lat);
        EXPECT_FLOAT_EQ(r.elev, w.elev);
        EXPECT_EQ(r.man[UPA_SLOT_SFC].p, w.sfc_p);
        EXPECT_EQ(r.man[UPA_SLOT_1000].p, 1000);
        EXPECT_EQ(r.man[UPA_SLOT_1000].t, M);
        EXPECT_EQ(r.man[UPA_SLOT_850].p, 850);
    }
}

}  // namespace
