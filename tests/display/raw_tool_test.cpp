// The point-data calculator: station tables combined from files, operations
// with a constant, extraction of a field, series, options and failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

#include "zevraw.h"
#include "core/mess.h"
#include "core/resrc.h"

namespace fs = std::filesystem;

namespace {
std::vector<std::pair<M_type, std::string>> &messages()
{
    static std::vector<std::pair<M_type, std::string>> m;
    return m;
}
void capture(M_type type, const std::string &text) { messages().push_back({type, text}); }

// Runs the calculator on small files in a private directory. Options reach it through resources,
// and results are read back from the output file that the command names.
class RawMath : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        for (int i = 0; i < RAW_MAX_FILES; ++i) RAW_close(i);
        RAW_math_reset();
        // The process id keeps test programs running at the same time apart. Tests in one process
        // share the name, so TearDown must remove the directory.
        dir = fs::temp_directory_path() / ("raw_math_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // An empty naming table: file words are plain names.
        std::ofstream(dir / "name_conv") << "";
        RES_put("name_conv", (dir / "name_conv").c_str());
        RES_put("raw_path", dir.c_str());
        // Overwrites options that an earlier test may have set, such as the station list left by
        // ExtractAndSeries.
        for (const char *r : {"plot_format", "parameter", "identifier"}) RES_put(r, "");
        messages().clear();
        MESS_set_writer(capture);
        // S1 stands twice in each file to test duplicates, S2 is only in a, S3 only in b, and S4
        // has a missing value.
        put("a", "ZEVRAW\n12Z 5 MAR 24\nFile A\nS1 40 -100 5\nS2 41 -101 7\nS1 40 -100 99\nS4 43 -103 -\n");
        put("b", "ZEVRAW\n00Z 6 MAR 24\nFile B\nS1 40 -100 2\nS3 42 -102 4\nS1 40 -100 50\n");
    }
    void TearDown() override
    {
        MESS_set_writer(nullptr);
        fs::remove_all(dir);
    }
    void put(const std::string &name, const std::string &text) { std::ofstream(dir / name) << text; }
    std::string path(const std::string &name) { return (dir / name).string(); }
    std::string slurp(const std::string &name)
    {
        std::ifstream in(dir / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A word starting with @ becomes a path in the test directory and keeps any suffix, so "@t-T"
    // is field T of file t. The result is the command's own: 1 on success, 0 on failure.
    int run(std::vector<std::string> words)
    {
        for (auto &w : words)
            if (w.size() > 1 && w[0] == '@') w = path(w.substr(1));
        // The pointers refer to the strings in words, which must not change again before the call
        // returns.
        std::vector<const char *> argv;
        for (const auto &w : words) argv.push_back(w.c_str());
        return RAW_math_command(static_cast<int>(argv.size()), argv.data());
    }
    // The records of an output: id -> value token, in order.
    std::vector<std::pair<std::string, std::string>> records(const std::string &name)
    {
        std::istringstream in(slurp(name));
        std::string line;
        // Skips the three header lines: the ZEVRAW mark, the date and the title.
        for (int i = 0; i < 3; ++i) std::getline(in, line);
        std::vector<std::pair<std::string, std::string>> out;
        // A blank line ends the records, and so does the end of the file.
        while (std::getline(in, line) && !line.empty()) {
            std::istringstream words(line);
            // The value is the last word of a line, so records with and without a position are
            // read alike. Attributes joined to the value by colons stay part of it.
            std::string id, tok, last;
            words >> id;
            while (words >> tok) last = tok;
            out.push_back({id, last});
        }
        return out;
    }
    using Records = std::vector<std::pair<std::string, std::string>>;
};

TEST_F(RawMath, TableCommands)
{
    struct Case {
        const char *parameter;
        std::vector<std::string> words;
        Records expect;
    } cases[] = {
        // A station only in b counts only with a miss value; the first line
        // of a station in a file wins; a missing value never combines.
        {"", {"sum", "@a", "@b", "=", "@o"}, {{"S1", "7.000000"}, {"S2", "7.000000"}}},
        {"miss=0", {"sum", "@a", "@b", "=", "@o"},
         {{"S1", "7.000000"}, {"S2", "7.000000"}, {"S3", "4.000000"}}},
        {"miss=0,outmiss", {"copy", "@a", "=", "@o"},
         {{"S1", "5.000000"}, {"S2", "7.000000"}, {"S4", "0.000000"}}},
        {"", {"copy", "@a", "@b", "=", "@o"}, {{"S1", "2.000000"}, {"S2", "7.000000"}}},
        {"", {"MAX", "@a", "@b", "=", "@o"}, {{"S1", "5.000000"}, {"S2", "7.000000"}}},
        {"", {"min", "@a", "@b", "@a", "=", "@o"}, {{"S1", "2.000000"}, {"S2", "7.000000"}}},
        {"", {"@a", "sub", "@b", "=", "@o"}, {{"S1", "3.000000"}}},
        {"miss=1", {"@a", "sub", "@b", "=", "@o"}, {{"S1", "3.000000"}, {"S2", "7.000000"}, {"S3", "-3.000000"}}},
        {"", {"@a", "mul", "@b", "=", "@o"}, {{"S1", "10.000000"}}},
        {"", {"@a", "div", "@b", "=", "@o"}, {{"S1", "2.500000"}}},
        {"", {"@a", "mod", "@b", "=", "@o"}, {{"S1", "2.000000"}}},
    };
    // With miss=0 the sum gives S3 as 0 + 4 = 4. With miss=1 the subtraction gives S3 as 1 - 4 =
    // -3, while S2, found only in the first file, keeps its 7. Without a miss value sub leaves
    // only S1, the station with a value in both files.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.words[1] + " " + c.parameter);
        RES_put("parameter", c.parameter);
        // Removes the last result, so a case that writes nothing cannot pass on old output.
        fs::remove(dir / "o");
        EXPECT_EQ(run(c.words), 1);
        EXPECT_EQ(records("o"), c.expect);
    }
    // The list is not emptied between cases, so this covers all of them: none may log a message.
    EXPECT_TRUE(messages().empty());
}

TEST_F(RawMath, ConstantOperations)
{
    // The records have only an id and a value. The attribute on S1 must come through each
    // operation, even when the result is missing.
    put("f", "ZEVRAW\n12Z 5 MAR 24\nF\nS1 4:co=red\nS2 0\nS3 8\n");
    struct Case {
        std::vector<std::string> words;
        Records expect;
    } cases[] = {
        {{"#10", "sub", "@f", "=", "@o"}, {{"S1", "6.000000:co=red"}, {"S2", "10.000000"}, {"S3", "2.000000"}}},
        {{"@f", "sub", "#10", "=", "@o"}, {{"S1", "-6.000000:co=red"}, {"S2", "-10.000000"}, {"S3", "-2.000000"}}},
        {{"@f", "ge", "#5", "=", "@o"}, {{"S1", "4.000000:co=red"}, {"S2", "0.000000"}, {"S3", "-"}}},
        {{"@f", "le", "#5", "=", "@o"}, {{"S1", "-:co=red"}, {"S2", "-"}, {"S3", "8.000000"}}},
        {{"@f", "add", "#0.5", "=", "@o"}, {{"S1", "4.500000:co=red"}, {"S2", "0.500000"}, {"S3", "8.500000"}}},
        {{"@f", "mod", "#3", "=", "@o"}, {{"S1", "1.000000:co=red"}, {"S2", "0.000000"}, {"S3", "2.000000"}}},
        // Division by zero gives a missing result, never inf or nan.
        {{"#8", "div", "@f", "=", "@o"}, {{"S1", "2.000000:co=red"}, {"S2", "-"}, {"S3", "1.000000"}}},
        {{"@f", "div", "#0", "=", "@o"}, {{"S1", "-:co=red"}, {"S2", "-"}, {"S3", "-"}}},
        {{"@f", "mod", "#0", "=", "@o"}, {{"S1", "-:co=red"}, {"S2", "-"}, {"S3", "-"}}},
        {{"#8", "mod", "@f", "=", "@o"}, {{"S1", "0.000000:co=red"}, {"S2", "-"}, {"S3", "0.000000"}}},
    };
    // The side of the constant matters: #10 sub f gives 10 - 4 = 6 for S1, and f sub #10 gives -6.
    // The comparisons blank the values that meet them, so ge #5 turns 8 into "-" and keeps 4 and
    // 0. Missing results are still written here, unlike in the table commands, where S4 needs
    // outmiss to appear.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.words[1] + " " + c.words[2]);
        EXPECT_EQ(run(c.words), 1);
        EXPECT_EQ(records("o"), c.expect);
    }
    // A file named without a field gives one line per value.
    put("g", "ZEVRAW\n\nG\nS1 x 1 2\n");
    EXPECT_EQ(run({"@g", "mul", "#2", "=", "@o"}), 1);
    EXPECT_EQ(records("o"), (Records{{"S1", "2.000000"}, {"S1", "4.000000"}}));
}

TEST_F(RawMath, HeaderWords)
{
    EXPECT_EQ(run({"sum", "@a", "@b", "=", "@o"}), 1);
    // The first file supplies date and title. The length is the three header lines: 7 + 13 + 7 =
    // 27 characters.
    EXPECT_EQ(slurp("o").substr(0, 27), "ZEVRAW\n12Z 5 MAR 24\nFile A\n");
    // After the output come the title and then the date; a dash keeps what the first file gave.
    EXPECT_EQ(run({"sum", "@a", "@b", "=", "@o", "-", "18Z 7 MAR 24"}), 1);
    EXPECT_EQ(slurp("o").substr(0, 27), "ZEVRAW\n18Z 7 MAR 24\nFile A\n");
    EXPECT_EQ(run({"sum", "@a", "@b", "=", "@o", "Total", "-"}), 1);
    EXPECT_EQ(slurp("o").substr(0, 26), "ZEVRAW\n12Z 5 MAR 24\nTotal\n");
    // A constant operation starts from the input's header.
    EXPECT_EQ(run({"@b", "add", "#1", "=", "@o"}), 1);
    EXPECT_EQ(slurp("o").substr(0, 27), "ZEVRAW\n00Z 6 MAR 24\nFile B\n");
    EXPECT_EQ(run({"@b", "add", "#1", "=", "@o", "Plus one"}), 1);
    EXPECT_EQ(slurp("o").substr(0, 29), "ZEVRAW\n00Z 6 MAR 24\nPlus one\n");
}

TEST_F(RawMath, ExtractAndSeries)
{
    // A table with named fields: T has a label and attributes, RH has neither, and T is missing at
    // K2.
    put("t", "ZEVRAW\n12Z 5 MAR 24\n!Obs\nid lat lon T:Temperature:value:%4.1f RH\n$\nK1 1 2 20 50\nK2 3 4 - 60\n");
    EXPECT_EQ(run({"ext", "@t-T", "=", "@o"}), 1);
    // The title joins the table's title to the field's label, or to its name when it has no label,
    // as for RH below. K2 is left out because its T is missing.
    EXPECT_EQ(slurp("o"), "ZEVRAW\n12Z 5 MAR 24\nObs-Temperature\nK1   1.00    2.00 20.000000:value:%4.1f\n\n");
    RES_put("parameter", "noattr");
    EXPECT_EQ(run({"ext", "@t-T", "=", "@o"}), 1);
    EXPECT_EQ(slurp("o"), "ZEVRAW\n12Z 5 MAR 24\nObs-Temperature\nK1   1.00    2.00 20.000000\n\n");
    // Clears noattr again, since the series below expects the attributes of T.
    RES_put("parameter", "");
    EXPECT_EQ(run({"ext", "@t-RH", "=", "@o"}), 1);
    EXPECT_EQ(slurp("o"), "ZEVRAW\n12Z 5 MAR 24\nObs-RH\nK1   1.00    2.00 50.000000\nK2   3.00    4.00 60.000000\n\n");

    // The word after the colon replaces the station id in the output, so both RH values are
    // written under B.
    EXPECT_EQ(run({"series", "@t-T:A", "@t-RH:B", "=", "@o"}), 1);
    EXPECT_EQ(records("o"), (Records{{"A", "20.000000:value:%4.1f"}, {"B", "50.000000"}, {"B", "60.000000"}}));
    EXPECT_EQ(slurp("o").substr(0, 34), "ZEVRAW\n12Z 5 MAR 24\nTemperature\nA ");
    // Without such a word the series are numbered from 1. A series does not merge stations, so the
    // repeated S1 values 99 and 50 stay, while the missing S4 is dropped.
    EXPECT_EQ(run({"series", "@a-0", "@b-0", "=", "@o"}), 1);
    EXPECT_EQ(records("o"), (Records{{"1", "5.000000"}, {"1", "7.000000"}, {"1", "99.000000"},
                                     {"2", "2.000000"}, {"2", "4.000000"}, {"2", "50.000000"}}));
    // Only the listed stations are used.
    RES_put("identifier", "S2,S3");
    // S2 is only in a and keeps its 7. S3 is listed too, but it is only in b and there is no miss
    // value, so it is left out.
    EXPECT_EQ(run({"sum", "@a", "@b", "=", "@o"}), 1);
    EXPECT_EQ(records("o"), (Records{{"S2", "7.000000"}}));
}

// The first two cases fail on the words alone, an unknown operation and a missing output name; the
// others fail on an input that does not exist.
TEST_F(RawMath, Failures)
{
    struct Case {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"@a", "pow", "@b", "=", "@o"}, "RAW_math_command: Invalid operation\n"},
        {{"@a", "add", "@b", "="}, "RAW_math_command: Invalid operation\n"},
        {{"sum", "@none", "@b", "=", "@o"}, "RAW_file_open: Unable to open file:" + path("none") + "\n"},
        {{"@none", "add", "#1", "=", "@o"}, "RAW_file_open: Unable to open file:" + path("none") + "\n"},
        {{"ext", "@none", "=", "@o"}, "RAW_file_open: Unable to open file:" + path("none") + "\n"},
        {{"series", "@a", "@none", "=", "@o"}, "RAW_file_open: Unable to open file:" + path("none") + "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.words[1]);
        messages().clear();
        fs::remove(dir / "o");
        EXPECT_EQ(run(c.words), 0);
        // Only messages of level 192 count as errors, so other levels may be logged without
        // failing the case.
        std::vector<std::pair<M_type, std::string>> errors;
        for (const auto &m : messages())
            if (m.first == 192) errors.push_back(m);
        // Exactly one error is expected, so a failure is not reported twice. The ASSERT also
        // guards the access to errors[0] below.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].second, c.message);
    }
    // A file that cannot be combined is skipped and the others go on.
    messages().clear();
    // Unlike the sum above, whose first file is absent, this one loses a middle file and still
    // returns 1, with S1 as 5 + 2 = 7.
    EXPECT_EQ(run({"sum", "@a", "@none", "@b", "=", "@o"}), 1);
    EXPECT_EQ(records("o"), (Records{{"S1", "7.000000"}, {"S2", "7.000000"}}));
}
}  // namespace
