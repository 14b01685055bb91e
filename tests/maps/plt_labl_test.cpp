// The plot label store: templates, overlays, stored and appended texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zevmap.h"
#include "core/date.h"

namespace {

// Starts each test with an empty label store and a fixed date, so the expected texts can be
// written out.
class Labels : public ::testing::Test {
protected:
    void SetUp() override
    {
        PLT_labels_reset();
        // The fields are given by position: 67 is the day of the year (31 + 29 + 7), then come
        // weekday 4, hour 9 and minute 5.
        Date d = {2024, 3, 7, 67, 4, 9, 5, 0};
        PLT_label_date(&d);
    }
    static std::string format(const char *form, size_t size = PLT_LABEL_FORMAT_LEN)
    {
        char out[256];
        // Fills the buffer with a visible letter, so leftover bytes cannot pass for the terminator
        // the formatter has to write.
        std::memset(out, 'X', sizeof out);
        EXPECT_EQ(PLT_label_format(form, out, size), 0);
        return out;
    }
};

// Besides the date fields this pins the edge cases: an unknown escape and a lone '%' at the end
// vanish, and an underscore becomes a blank. In "x%%y_%d" the 'y' follows a finished "%%" and
// stays plain text.
TEST_F(Labels, TemplateEscapes)
{
    struct Case {
        const char *form;
        const char *want;
    } cases[] = {
        {"%y/%m/%d %h%nZ", "24/03/07 0905Z"},
        {"%%", "%"},
        {"%q", ""},
        {"ab%", "ab"},
        {"Hi_there", "Hi there"},
        {"%b", "MAR"},
        {"x%%y_%d", "x%y 07"},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(format(c.form), c.want) << c.form;
}

TEST_F(Labels, DateAndForecastLabels)
{
    char want[80];
    Date d = {2024, 3, 7, 67, 4, 9, 5, 0};
    // The expected text comes from the date functions themselves, so the test checks which
    // function an escape uses and not the wording of the label.
    DATE_make_label(&d, want);
    EXPECT_EQ(format("%D"), want);
    EXPECT_EQ(format("[%D]"), std::string("[") + want + "]");

    PLT_label_for_time(12);
    char fh[40];
    // The lower-case and upper-case escapes differ only in the last argument of the date function,
    // 0 or 1.
    EXPECT_EQ(format("%f"), DATE_fhour_label(fh, 12, 0));
    EXPECT_EQ(format("%F"), DATE_fhour_label(fh, 12, 1));
    DATE_make_label_valid_time(12, &d, want);
    EXPECT_EQ(format("%V"), want);
}

TEST_F(Labels, HourMissingAfterW)
{
    // Has to run first: expanding "%W" marks the hour of the stored date as missing, which the
    // later checks rely on.
    const std::string w = format("%W");
    Date d = {2024, 3, 7, 67, 4, MISSING, 5, 0};
    char want[80];
    DATE_make_label_valid_time(0, &d, want);
    EXPECT_EQ(w, want);
    // The hour stays missing: its first two characters are "-9".
    EXPECT_EQ(format("%h|"), "-9|");
    // Month "03", the cut hour "-9" and day "07" run together.
    EXPECT_EQ(format("%m%h%d"), "03-907");
    Date again = {2024, 3, 7, 67, 4, 9, 5, 0};
    // Posting a date again brings the hour back.
    PLT_label_date(&again);
    EXPECT_EQ(format("%h"), "09");
}

TEST_F(Labels, ExpansionIsBounded)
{
    // Ten date labels are far longer than the 80-character buffer.
    const std::string long_form(40, 'A');
    std::string out = format((long_form + "%D%D%D%D%D%D%D%D%D%D").c_str());
    // One byte of the buffer is kept for the terminator, so 79 characters remain.
    EXPECT_EQ(out.size(), PLT_LABEL_FORMAT_LEN - 1);
    EXPECT_EQ(out.substr(0, 40), long_form);
    // Five bytes hold four characters, so the month is cut after its first digit.
    out = format("%y/%m/%d", 5);
    EXPECT_EQ(out, "24/0");
    out = format("abc", 1);
    EXPECT_EQ(out, "");
    char buf[4];
    // With size 0 there is no room even for the terminator, so the call fails; size 1 above
    // succeeds with an empty text.
    EXPECT_EQ(PLT_label_format("abc", buf, 0), -1);
    EXPECT_EQ(PLT_label_format(nullptr, buf, sizeof buf), -1);
}

TEST_F(Labels, StoredTextLength)
{
    // The two lengths on either side of the limit: 68 characters are stored, 69 are refused.
    const std::string t68(68, 'a'), t69(69, 'b');
    PLT_label_up_left(t68.c_str());
    EXPECT_EQ(std::string(PLT_get_label(0, 0)), t68);
    PLT_label_up_left(t69.c_str());
    EXPECT_EQ(std::string(PLT_get_label(0, 0)), t68);  // refused, the slot keeps its text
    PLT_label_low_right("lr");
    EXPECT_STREQ(PLT_get_label(5, 0), "lr");
    // Positions and overlays both run from 0 to 5; an index outside gives an empty string and not
    // a null pointer.
    EXPECT_STREQ(PLT_get_label(6, 0), "");
    EXPECT_STREQ(PLT_get_label(0, 6), "");
    EXPECT_STREQ(PLT_get_label(-1, 0), "");
}

TEST_F(Labels, SimpleTypeAppendsOverlays)
{
    PLT_set_label_type(PLT_LAB_SIMPLE);
    PLT_label_up_left("500 MB HGT");
    // Returns the number of the new overlay, here 1.
    EXPECT_EQ(PLT_next_overlay(), 1);
    EXPECT_EQ(PLT_get_label_type(), -2);
    PLT_label_up_left("TEMP");
    EXPECT_STREQ(PLT_get_label(0, 0), "500 MB HGT TEMP");
    // A second text in the same overlay replaces what that overlay appended, not the part before
    // it.
    PLT_label_up_left("RH");
    EXPECT_STREQ(PLT_get_label(0, 0), "500 MB HGT RH");
    // All overlays share row 0 in this mode, so row 1 stays empty.
    EXPECT_STREQ(PLT_get_label(0, 1), "");
    // A third overlay appends after what the second left.
    PLT_next_overlay();
    PLT_label_up_left("WIND");
    EXPECT_STREQ(PLT_get_label(0, 0), "500 MB HGT RH WIND");
    // An append that would pass column 59 is dropped: it starts after the
    // 13 characters the earlier overlays left.
    PLT_label_up_left(std::string(47, 'z').c_str());
    EXPECT_STREQ(PLT_get_label(0, 0), "500 MB HGT RH WIND");
    // 13 characters, a blank and 46 more make 60, which just fills columns 0 to 59; 47 would be
    // one too many.
    PLT_label_up_left(std::string(46, 'z').c_str());
    EXPECT_EQ(std::string(PLT_get_label(0, 0)), "500 MB HGT RH " + std::string(46, 'z'));
    PLT_label_up_left("WIND");
    EXPECT_STREQ(PLT_get_label(0, 0), "500 MB HGT RH WIND");
}

// With type 0 each overlay writes to its own row and the type stays 0. A positive type moves with
// the overlay, from 1 to 2.
TEST_F(Labels, NormalTypeKeepsRows)
{
    PLT_label_up_left("500 MB HGT");
    PLT_next_overlay();
    EXPECT_EQ(PLT_get_label_type(), 0);
    PLT_label_up_left("TEMP");
    EXPECT_STREQ(PLT_get_label(0, 0), "500 MB HGT");
    EXPECT_STREQ(PLT_get_label(0, 1), "TEMP");
    PLT_label_up_left("RH");
    EXPECT_STREQ(PLT_get_label(0, 1), "RH");
    PLT_set_label_type(1);
    PLT_next_overlay();
    EXPECT_EQ(PLT_get_label_type(), 2);
}

TEST_F(Labels, OverlayCounts)
{
    // A negative count is taken by its size.
    PLT_set_num_overlay(-2);
    EXPECT_EQ(PLT_get_num_over(), 2);
    PLT_set_num_overlay(3);
    EXPECT_EQ(PLT_get_num_over(), 3);
    // A smaller count does not lower the one already reached.
    PLT_set_num_overlay(1);
    EXPECT_EQ(PLT_get_num_over(), 3);

    PLT_set_overlay(9);  // capped at 5
    EXPECT_EQ(PLT_get_num_over(), 5);
    PLT_label_up_right("five");
    EXPECT_STREQ(PLT_get_label(2, 5), "five");
    // Overlay 5 is the last, so there is no next one.
    EXPECT_EQ(PLT_next_overlay(), -1);

    PLT_set_overlay(-1);  // posting off
    PLT_label_up_right("none");
    EXPECT_STREQ(PLT_get_label(2, 5), "five");

    PLT_set_overlay_base(7);
    EXPECT_EQ(PLT_get_overlay_base(), 5);

    PLT_set_overlay(0);
    // Puts a text into row 0 besides the one in row 5, so the clearing below has both ends to
    // empty.
    PLT_label_up_right("zero");
    PLT_init_labels();
    EXPECT_EQ(PLT_get_num_over(), 0);
    for (int pos = 0; pos < 6; ++pos)
        for (int over = 0; over < 6; ++over) EXPECT_STREQ(PLT_get_label(pos, over), "");
    EXPECT_EQ(PLT_get_overlay_base(), 5);  // kept
}

}  // namespace
