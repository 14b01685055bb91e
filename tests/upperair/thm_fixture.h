// Test helper of the sounding analysis: a fixture that starts from a known
// state (messages captured with their levels, resources, flags and names
// reset, the analysis state reset, the terminal answers from /dev/null so
// that holds never wait) and a small made sounding.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "zevupa.h"

namespace thm_test {

namespace fs = std::filesystem;

constexpr float M = MISSING_F;
constexpr const char *HOLD = "Press return to continue\n";

inline std::vector<std::pair<M_type, std::string>> &captured()
{
    static std::vector<std::pair<M_type, std::string>> c;
    return c;
}
inline void capture(M_type type, const std::string &text) { captured().emplace_back(type, text); }

// Everything printed, in order.
inline std::string all_text()
{
    std::string s;
    for (const auto &[t, text] : captured()) s += text;
    return s;
}

// The printed text split into lines (without their '\n').
inline std::vector<std::string> all_lines()
{
    std::vector<std::string> lines;
    std::string cur;
    for (char c : all_text()) {
        if (c == '\n') {
            lines.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// Levels at which a text containing `part` was printed.
inline std::vector<M_type> levels_of(const std::string &part)
{
    std::vector<M_type> out;
    for (const auto &[t, text] : captured())
        if (text.find(part) != std::string::npos) out.push_back(t);
    return out;
}

inline bool has(const std::string &part) { return all_text().find(part) != std::string::npos; }

// The made sounding: surface at 1000 mb and 100 m, warm and moist below,
// winds veering and increasing with height.
inline std::vector<UPA_level> made_sounding()
{
    std::vector<UPA_level> s(THERM_MAX_LEVELS);
    const UPA_level rows[] = {
        {1000, 100, 25, 15, 180, 10}, {925, 770, 20, 12, 200, 20},      {850, 1500, 15, 8, 220, 30},
        {700, 3100, 5, -5, 240, 40},  {500, 5700, -12, -25, 260, 50},   {300, 9400, -40, -50, 270, 60},
        {200, 12000, -55, -65, 270, 70},
    };
    for (size_t i = 0; i < std::size(rows); i++) s[i] = rows[i];
    return s;
}
constexpr int MADE_LEVELS = 7;

class ThermTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zev_thm_XXXXXX";
        dir = mkdtemp(tmpl);
        MESS_reset();
        // Every print level, no traces.
        MESS_set(0, 0x0FFFFFFF);
        captured().clear();
        MESS_set_writer(capture);
        RES_reset();
        FLAG_reset(MISSING);
        FLAG_set_batch(0);
        FILE_reset_names();
        UPA_tool_reset();
        THERM_reset();
        // Holds read one character: never wait for it.
        ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    }
    void TearDown() override
    {
        THERM_reset();
        UPA_tool_reset();
        RES_reset();
        MESS_reset();
        fs::remove_all(dir);
    }
    std::string path(const std::string &name) const { return (dir / name).string(); }
    std::string write(const std::string &name, const std::string &text) const
    {
        std::ofstream(path(name)) << text;
        return path(name);
    }

    // Installs the made sounding as both soundings, surface at 1000 mb.
    void install_made()
    {
        sm = made_sounding();
        wm = made_sounding();
        THERM_set_data(1000, sm.data(), MADE_LEVELS, wm.data(), MADE_LEVELS);
    }

    fs::path dir;
    std::vector<UPA_level> sm, wm;  // the caller's arrays handed to THERM_set_data
};

}  // namespace thm_test
