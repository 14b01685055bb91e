// Input type and file-name convention chosen from "input" and "in_file".
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include "zevsat.h"

namespace {

// Returns the second field of the convention text, which holds a whole number and then a name.
// Text lacking either field gives an empty string, because conv starts empty.
std::string convention()
{
    char text[160] = "";
    FILE_get_name_conv(text);
    int period = 0;
    char conv[160] = "";
    // Width 159 leaves one byte of conv for the terminating null.
    std::sscanf(text, "%d %159s", &period, conv);
    return conv;
}

TEST(SatInFile, TypeAndConventionFromResources)
{
    struct Case {
        const char *input;    // nullptr: resource absent
        // Can set both results by itself: "awip:sat_ir" expects type 53 and convention sat_ir.
        const char *in_file;  // nullptr: resource absent
        int type;
        const char *conv;
    } cases[] = {
        {nullptr, nullptr, 51, "sat_vis"},
        {"img", nullptr, 50, "sat_img"},
        {"IMG,area", nullptr, 51, "sat_img"},  // later words override the type only
        {"awipz", nullptr, 54, "sat_vis"},
        {"awip", nullptr, 53, "sat_vis"},
        {"awipzz,unisat", nullptr, 55, "sat_vis"},  // whole words only
        {"tiff,lrit,other", nullptr, 60, "sat_vis"},
        {nullptr, "ir", 51, "sat_ir"},
        {"img", "area", 51, "sat_img"},
        {nullptr, "WV", 51, "sat_wv"},
        {"lrit", "img", 60, "sat_img"},
        {nullptr, "awip:sat_ir", 53, "sat_ir"},
        {nullptr, "awipz", 54, "sat_vis"},
        {nullptr, "awipzgoes", 54, "goes"},
        {nullptr, "unisys", 55, "s"},
        {nullptr, "tiff", 59, "sat_vis"},
        {nullptr, "lrit_msg", 60, "msg"},
        {nullptr, "my_conv", 51, "my_conv"},
        {nullptr, "ir,wv", 51, "sat_wv"},
    };
    for (const Case &c : cases) {
        // Drops the previous row's resources; otherwise the row with only "ir" would still see
        // "tiff,lrit,other" as its input.
        RES_reset();
        if (c.input) RES_put("input", c.input);
        if (c.in_file) RES_put("in_file", c.in_file);
        EXPECT_EQ(SAT_in_file(), 0);
        // A null pointer must not reach std::string, so "-" marks an absent resource.
        std::string what = std::string(c.input ? c.input : "-") + " / " + (c.in_file ? c.in_file : "-");
        EXPECT_EQ(FLAG_get(14), c.type) << what;
        EXPECT_EQ(convention(), c.conv) << what;
    }
    // Keeps the last row's in_file from reaching later tests in the same process.
    RES_reset();
}

}  // namespace
