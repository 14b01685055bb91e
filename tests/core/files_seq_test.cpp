// File sequences: the span and skip of "num_hour", time mode forward and
// backward, and list mode over the positional names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zev.h"

namespace {

constexpr int M = MISSING;

class FilesSeqTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FILE_reset_names();
        MESS_set_writer([](M_type, const std::string &) {});
        RES_put("file_path", "/nonexistent");
        RES_put("sat_path", "s");
        RES_put("filename", nullptr);
    }
    void TearDown() override
    {
        MESS_reset();
        FILE_reset_names();
    }
    // Selects `conv`, builds the base date (which sets the period) and walks
    // the sequence with "num_hour" `num_hour`.
    std::vector<std::string> walk(const char *conv, const char *num_hour, Date base)
    {
        FILE_set_name(conv);
        char file[FILE_NAME_LEN];
        FILE_set_date(&base, file);
        RES_put("num_hour", num_hour);
        FILE_first(&base);
        std::vector<std::string> names;
        while (FILE_get_next(file) && names.size() < 100) names.emplace_back(file);
        return names;
    }
};

TEST_F(FilesSeqTest, SpanAndSkip)
{
    struct Case {
        const char *text;
        int span, skip;
    } cases[] = {
        {"6", 21600, 3600},       {"-12", -43200, 3600},  {"-1:30", -5400, 3600},
        {"-0:30", -1800, 3600},   {":45", 2700, 3600},    {"24,3", 86400, 10800},
        {"-6,:30", -21600, 1800}, {"12,2:30", 43200, 9000}, {"abc", 0, 3600},
        {"", 0, 3600},
    };
    for (const auto &c : cases) {
        RES_put("num_hour", c.text);
        EXPECT_EQ(FILE_num_hour(), c.span) << c.text;
        EXPECT_EQ(FILE_get_skip(), c.skip) << c.text;
    }
}

TEST_F(FilesSeqTest, TimeMode)
{
    const Date base{2024, 6, 15, M, M, 12, 0, 0};
    // Seven files half an hour apart.
    auto names = walk("@%y%m%d%h%30n", "3", base);
    EXPECT_EQ(names, (std::vector<std::string>{"2406151200", "2406151230", "2406151300",
                                               "2406151330", "2406151400", "2406151430",
                                               "2406151500"}));
    EXPECT_EQ(FILE_get_num_file(), 10800);

    names = walk("@%y%m%d%h", "-1:30", base);
    EXPECT_EQ(names, (std::vector<std::string>{"24061510", "24061511", "24061512"}));

    names = walk("@%y%m%d%h", "12,3", base);
    EXPECT_EQ(names, (std::vector<std::string>{"24061512", "24061515", "24061518", "24061521",
                                               "24061600"}));
    EXPECT_EQ(walk("@%y%m%d%h", "12,2:30", base).size(), 7u);
    EXPECT_EQ(walk("@%y%m%d%h", "12,:30", base).size(), 13u);
    EXPECT_EQ(walk("@%y%m%d%h", "-6", base).front(), "24061506");

    // A span of 0 gives the current file once.
    names = walk("@%y%m%d%h", "0", base);
    EXPECT_EQ(names, std::vector<std::string>{"24061512"});
    EXPECT_EQ(FILE_get_num_file(), 0);
}

TEST_F(FilesSeqTest, NeighboursAndOffsets)
{
    Date base{2024, 6, 15, M, M, 12, 0, 0};
    walk("@%y%m%d%h", "2", base);
    char file[FILE_NAME_LEN];
    EXPECT_EQ(FILE_next_file(file), 1);
    EXPECT_STREQ(file, "24061513");
    EXPECT_EQ(FILE_prev_file(file), 1);
    EXPECT_STREQ(file, "24061511");
    EXPECT_EQ(FILE_set_date_off(&base, 7200, file), 2);
    EXPECT_STREQ(file, "24061514");
    FILE_set_nsecs(3600);
    EXPECT_EQ(FILE_get_nsecs(), 3600);
    EXPECT_EQ(FILE_get_num_hour(), 7200);

    // Without a period the step is 100000 seconds.
    FILE_set_name("@%Y%m");
    EXPECT_EQ(FILE_set_date_off(&base, 200000, file), 2);
    EXPECT_EQ(FILE_get_offset(), 100000);
}

TEST_F(FilesSeqTest, ListMode)
{
    const Date base{2024, 6, 15, M, M, 12, 0, 0};
    RES_put("filename", "24061512,24061600");
    auto names = walk("@%S/%y%m%d%h.img", "", base);
    EXPECT_EQ(names, (std::vector<std::string>{"s/24061512.img", "s/24061600.img"}));
    EXPECT_EQ(FILE_get_num_file(), 1);

    // A latest or current first name runs the sequence in time.
    RES_put("filename", "la");
    names = walk("@%S/%y%m%d%h.img", "1", base);
    EXPECT_EQ(names, (std::vector<std::string>{"s/24061512.img", "s/24061513.img"}));

    // One name with a span: time mode as well.
    RES_put("filename", "24061512");
    EXPECT_EQ(walk("@%S/%y%m%d%h.img", "1", base).size(), 2u);
    EXPECT_EQ(walk("@%S/%y%m%d%h.img", "0", base), std::vector<std::string>{"s/24061512.img"});
}

}  // namespace
