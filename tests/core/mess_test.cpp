// Levelled messages: mask, classes, streams, the message specification, the
// copy and log files and paging.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/mess_held.h"
#include "zev.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::pair<M_type, std::string>> captured;

void capture(M_type type, const std::string &text) { captured.emplace_back(type, text); }

std::string read_file(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts each test from the default mask with a capturing writer. The flags are reset as well,
// since a leftover batch flag would suppress the pauses that the paging test waits for.
class Mess : public ::testing::Test {
protected:
    void SetUp() override
    {
        MESS_reset();
        MESS_set_writer(capture);
        captured.clear();
        FLAG_reset(MISSING);
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir = fs::path(::testing::TempDir()) / ("mess_test_" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        MESS_reset();
        fs::remove_all(dir);
    }
    std::string path(const char *name) const { return (dir / name).string(); }

    fs::path dir;
};

}  // namespace

TEST_F(Mess, StartMaskAndDisabledLevels)
{
    EXPECT_EQ(MESS_get(), 0xFFFFFu);
    EXPECT_EQ(MESS_check_set(), 0);
    EXPECT_EQ(MESS_get_max_lines(), 22);
    EXPECT_EQ(MESS_print(0x80000000u, "trace %d\n", 1), 0);
    EXPECT_TRUE(captured.empty());
    EXPECT_EQ(MESS_print(15, "value %d of %s\n", 3, "x"), 1);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0], std::make_pair(M_type{15}, std::string("value 3 of x\n")));
    // 0x100000 is the first bit above the start mask. 0x100010 passes because one shared bit, here
    // 0x10, is enough.
    EXPECT_EQ(MESS_check(0x100000), 0);
    EXPECT_EQ(MESS_check(0x100010), 1);
}

TEST_F(Mess, ErrorsAndWarningsGoToStandardError)
{
    // Without a writer the messages go to the real streams, which is what this test captures.
    MESS_set_writer(nullptr);
    struct Case {
        M_type level;
        bool to_err;
    } cases[] = {{15, false}, {8, false}, {0xF00, false}, {48, true}, {192, true}, {64, true}, {16, true}};
    // Levels with bits in 0x10 to 0x80 go to standard error, and those below or above go to
    // standard output.
    for (const Case &c : cases) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(MESS_print(c.level, "lvl %u\n", c.level), 1);
        std::string out = ::testing::internal::GetCapturedStdout();
        std::string err = ::testing::internal::GetCapturedStderr();
        std::string want = "lvl " + std::to_string(c.level) + "\n";
        EXPECT_EQ(c.to_err ? err : out, want) << c.level;
        EXPECT_EQ(c.to_err ? out : err, "") << c.level;
    }
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MESS_print(0x10000000u, "hidden\n"), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(Mess, SpecificationLevelWords)
{
    // A bare word enables its own group and everything below it, '+' adds only the group and '-'
    // removes only the group. A letter a to d picks one bit of the four: "out3b" is 0x200000 and
    // "warnc" 0x40. Items apply from left to right, so "none,+errora,+warnc" goes 0, 0x10, 0x50,
    // and an empty item is skipped.
    struct Case {
        const char *spec;
        M_type want;
    } cases[] = {
        {"error", 0x3F},
        {"ERROR", 0x3F},
        {"-mess", 0xFF0FF},
        {"+debugd", 0x800FFFFF},
        {"none", 0},
        {"nonsense", 0},
        {"warnc", 0x7F},
        {"errora", 0x1F},
        {"mess", 0xFFF},
        {"message", 0xFFF},
        {"out2", 0xFFFFF},
        {"out4", 0xFFFFFFF},
        {"debug", 0xFFFFFFFF},
        {"print", 0xF},
        {"-warn", 0xFFF3F},
        {"none,+errora,+warnc", 0x50},
        {"print,+debug", 0xF000000F},
        {"error,,+warn", 0xFF},
        {"+out3b", 0x2FFFFF},
    };
    for (const Case &c : cases) {
        // Signed items work on the current mask, so each case has to start again from 0xFFFFF. The
        // reset also clears the count of explicit settings, which is 1 after a specification
        // however many items it has.
        MESS_reset();
        EXPECT_EQ(MESS_set_str(c.spec), 0);
        EXPECT_EQ(MESS_get(), c.want) << c.spec;
        EXPECT_EQ(MESS_check_set(), 1) << c.spec;
    }
}

TEST_F(Mess, NoneSilencesErrors)
{
    MESS_set_str("none");
    EXPECT_EQ(MESS_print(48, "bad\n"), 0);
    EXPECT_EQ(MESS_print(192, "warn\n"), 0);
    EXPECT_TRUE(captured.empty());
}

TEST_F(Mess, SetOperations)
{
    // The steps share one mask, so each result builds on the one before and the order matters.
    // Operations 19 to 21 work only while nothing explicit has been set, and 10 and 11 work at any
    // time without counting as explicit. For example, -1 takes 0x100 out of 0x800001F0 and leaves
    // 0x800000F0.
    struct Step {
        int oper;
        M_type level;
        M_type want;
        int explicit_count;
    } steps[] = {
        {10, 0xFF, 0xFF, 0},         // not explicit
        {21, 0x100, 0x1FF, 0},       // allowed before an explicit setting
        {0, 0x100, 0x1FF, 1},        // bits below the highest one added
        {20, 0xFF, 0x1FF, 1},        // ignored after an explicit setting
        {19, 0xF, 0x1FF, 1},
        {9, 0xF, 0x1F0, 1},
        {1, 0x80000000u, 0x800001F0, 2},
        {-1, 0x100, 0x800000F0, 3},
        {3, 0xFFFF, 0x800000F0, 4},  // explicit, changes nothing
        {11, 0xF, 0x800000FF, 4},
        {0, 0, 0, 5},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(MESS_set(s.oper, s.level), 0);
        EXPECT_EQ(MESS_get(), s.want) << s.oper;
        EXPECT_EQ(MESS_check_set(), s.explicit_count) << s.oper;
    }
}

TEST_F(Mess, BatchDefaultDoesNotOverrideUserSetting)
{
    // Operation 20 is a default: it limits the mask to 0xFF here, but below it must not undo the
    // user's "+debug".
    MESS_set(20, 255);
    EXPECT_EQ(MESS_get(), 0xFFu);
    MESS_reset();
    MESS_set_str("+debug");
    MESS_set(20, 255);
    EXPECT_EQ(MESS_get(), 0xF00FFFFFu);
}

TEST_F(Mess, DatedLogKeepsConsole)
{
    std::string log = path("LOG");
    MESS_set_str(("@fi=" + log).c_str());
    EXPECT_EQ(MESS_print(15, "first %d\n", 1), 1);
    EXPECT_EQ(MESS_print(48, "second\n"), 1);
    EXPECT_EQ(captured.size(), 2u);
    // The expression has to match the whole file, so it also shows that each message gets its own
    // time stamp and that nothing else is written. The line breaks inside the raw string are part
    // of the pattern.
    std::regex line(R"(\d\d [A-Z]{3} \d\d  \d\d:\d\d:\d\dZ -- first 1
\d\d [A-Z]{3} \d\d  \d\d:\d\d:\d\dZ -- second
)");
    std::string text = read_file(log);
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(Mess, LogOnlyAndAppendModes)
{
    std::string log = path("only.log");
    {
        std::ofstream(log) << "old\n";
    }
    MESS_set_str(("fi=" + log).c_str());
    // The result tells whether the console got the message, so it is 0 here although the text went
    // to the log. Without a sign the log is appended to and the console is switched off.
    EXPECT_EQ(MESS_print(15, "a\n"), 0);
    EXPECT_TRUE(captured.empty());
    EXPECT_EQ(read_file(log), "old\na\n");

    MESS_set_str(("-fi=" + log).c_str());  // emptied, console back on
    EXPECT_EQ(MESS_print(15, "b\n"), 1);
    EXPECT_EQ(read_file(log), "b\n");

    MESS_set_str(("+FI=" + log).c_str());
    MESS_print(15, "c\n");
    EXPECT_EQ(read_file(log), "b\nc\n");
    // Only "b" and "c" reached the console; "a" was printed while the log had it alone.
    EXPECT_EQ(captured.size(), 2u);

    // Disabled messages reach no sink.
    MESS_print(0x10000000u, "trace\n");
    EXPECT_EQ(read_file(log), "b\nc\n");
}

TEST_F(Mess, ReopenedLogPerMessage)
{
    std::string log = path("d.log");
    MESS_set_str(("dfi=" + log).c_str());
    EXPECT_FALSE(fs::exists(log));
    EXPECT_EQ(MESS_print(15, "one\n"), 1);
    EXPECT_EQ(read_file(log), "one\n");
    // The file is closed between messages, so it can be moved away.
    fs::rename(log, path("d.old"));
    // A stream left open would follow the renamed file and add "two" to d.old. Opening by name for
    // each message starts a new file instead.
    MESS_print(15, "two\n");
    EXPECT_EQ(read_file(log), "two\n");
    EXPECT_EQ(read_file(path("d.old")), "one\n");
}

TEST_F(Mess, LogItemsWithoutNameAreIgnored)
{
    fs::path cwd = fs::current_path();
    // None of these has a name or number after '=', and the item then changes nothing, not even
    // the mask. An unknown word such as "nonsense" is different: it clears the mask.
    for (const char *spec : {"@fi", "fi", "+fi", "-fi", "dfi", "fi=", "@filog", "line", "line5"}) {
        MESS_reset();
        MESS_set_writer(capture);
        captured.clear();
        // The working directory is the empty test directory, so a log made under some default name
        // would show up in the emptiness check.
        fs::current_path(dir);
        EXPECT_EQ(MESS_set_str(spec), 0);
        EXPECT_EQ(MESS_get(), 0xFFFFFu) << spec;
        EXPECT_EQ(MESS_get_max_lines(), 22) << spec;
        EXPECT_EQ(MESS_print(15, "x\n"), 1) << spec;
        EXPECT_EQ(captured.size(), 1u) << spec;
        EXPECT_TRUE(fs::is_empty(dir)) << spec;
    }
    // Has to happen before TearDown removes the directory, or the process would be left in one
    // that is gone.
    fs::current_path(cwd);
}

TEST_F(Mess, UnopenableLogKeepsConsole)
{
    // A directory path below a plain file can never be created.
    {
        std::ofstream(path("plain")) << "x";
    }
    // "fi=" normally silences the console. When the log cannot be opened the console has to stay
    // on, or the error would be seen nowhere.
    MESS_set_str(("fi=" + path("plain/x.log")).c_str());
    EXPECT_EQ(MESS_print(48, "still seen\n"), 1);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].second, "still seen\n");
}

TEST_F(Mess, CopyFileGetsEveryEnabledMessage)
{
    std::string copy = path("copy.txt");
    std::string log = path("l.txt");
    // The copy file and the log are independent: both get the formatted text, and closing the copy
    // leaves the log running.
    MESS_file(copy.c_str(), "w");
    MESS_set_str(("fi=" + log).c_str());
    MESS_print(15, "%s=%5.2f\n", "t", 1.5);
    MESS_print(0x80000000u, "off\n");
    MESS_file_close();
    MESS_print(15, "after\n");
    EXPECT_EQ(read_file(copy), "t= 1.50\n");
    EXPECT_EQ(read_file(log), "t= 1.50\nafter\n");
}

TEST_F(Mess, PagingPausesAfterAFullPage)
{
    std::string input = path("stdin.txt");
    {
        std::ofstream(input) << "\n\n\n\n";
    }
    // Standard input now holds four newlines, and what is left of them later shows how much the
    // pause consumed.
    ASSERT_NE(std::freopen(input.c_str(), "r", stdin), nullptr);
    MESS_set_str("page,line=5");
    EXPECT_EQ(MESS_get_max_lines(), 5);
    MESS_print(15, "%s\n", "one\ntwo\nthree");  // one line: the format's newline
    for (int i = 0; i < 4; ++i) MESS_print(15, "l%d\n", i);
    // One line from the first message and four from the loop fill the page of 5, but a full page
    // alone does not pause yet.
    EXPECT_EQ(captured.size(), 5u);
    MESS_print(15, "six\n");
    // The sixth message is printed first and the pause text follows it, which makes seven entries.
    ASSERT_EQ(captured.size(), 7u);
    EXPECT_EQ(captured[6].second, "Press return to continue\n");
    EXPECT_EQ(std::getchar(), '\n');  // exactly one character was read
    EXPECT_EQ(std::getchar(), '\n');
    EXPECT_EQ(std::getchar(), '\n');
    EXPECT_EQ(std::getchar(), EOF);

    // The count started again after the pause.
    for (int i = 0; i < 5; ++i) MESS_print(15, "m\n");
    EXPECT_EQ(captured.size(), 12u);

    // Zero is no valid page length and brings back the default of 22.
    MESS_set_str("line=0");
    EXPECT_EQ(MESS_get_max_lines(), 22);
}

TEST_F(Mess, NoPauseInBatchOrWithoutPaging)
{
    // With a page of one line the second message would already pause, so five entries show that
    // there was none.
    MESS_set_str("page,line=1");
    FLAG_set_batch(1);
    for (int i = 0; i < 5; ++i) MESS_print(15, "b\n");
    EXPECT_EQ(captured.size(), 5u);

    FLAG_set_batch(0);
    captured.clear();
    MESS_set_str("nopage");
    for (int i = 0; i < 5; ++i) MESS_print(15, "n\n");
    EXPECT_EQ(captured.size(), 5u);
    // An explicit hold obeys the same switch: without paging it prints nothing and does not wait
    // for input.
    EXPECT_EQ(MESS_hold(15, "Press return to continue\n"), 0);
    EXPECT_EQ(captured.size(), 5u);
}

TEST_F(Mess, ProgramBanner)
{
    EXPECT_EQ(MESS_print_prog("SATELLITE IMAGE DISPLAY"), 0);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0].first, 0xF00u);
    // The text includes the program version, so this line has to change with it.
    EXPECT_EQ(captured[0].second, "      SATELLITE IMAGE DISPLAY (Ver 5.60.2-LINUX-X11)\n\n");
    MESS_set_str("-mess");
    MESS_print_prog("X");
    EXPECT_EQ(captured.size(), 1u);
}

// Messages held while some work may yet be thrown away: dropped with the
// hold, or printed on release exactly as printed at once (the console, in
// order and class, and the copy and log files), the mask as it stood when
// each was printed; a hold inside another hands its messages to it.
TEST_F(Mess, HeldMessagesAreDroppedOrPrintedAsTheyWouldHaveBeen)
{
    // The class is switched off for one message and then on again. "masked" must stay lost even
    // though the mask allows it by the time a hold is released, so the mask has to be applied when
    // the message is printed.
    auto say = [] {
        MESS_print(M_ERROR, "first %d\n", 1);
        MESS_print(M_MESS, "second\n");
        MESS_set(-1, M_MESS);
        MESS_print(M_MESS, "masked\n");
        MESS_set(1, M_MESS);
    };
    // Runs `run` with its own copy and log files and joins the console, copy and log text into one
    // string, so a single comparison covers all three. The copy is closed before it is read, so
    // that its text is on disk.
    auto output = [&](const char *copy, const char *log, auto run) {
        captured.clear();
        MESS_file(path(copy).c_str(), "w");
        MESS_set_str((std::string("+fi=") + path(log)).c_str());
        run();
        MESS_file_close();
        std::string s;
        for (const auto &[type, text] : captured) s += std::to_string(type) + ":" + text;
        return s + "|" + read_file(path(copy)) + "|" + read_file(path(log));
    };
    const std::string direct = output("c1", "l1", say);
    // Checked against the literal text first; otherwise the comparisons below could pass with
    // every output empty.
    ASSERT_EQ(direct, std::to_string(M_ERROR) + ":first 1\n" + std::to_string(M_MESS) +
                          ":second\n|first 1\nsecond\n|first 1\nsecond\n");
    EXPECT_EQ(output("c2", "l2", [&] {
                  MESS_held held;
                  say();
                  EXPECT_TRUE(captured.empty());
                  held.release();
              }),
              direct);
    EXPECT_EQ(output("c3", "l3", [&] {
                  MESS_held outer;
                  {
                      MESS_held inner;
                      say();
                      // Releasing an inner hold only moves its messages to the outer one, so the
                      // console is still empty after both blocks.
                      inner.release();
                  }
                  {
                      // Ends its scope without a release, which drops its own message and leaves
                      // those the outer hold already has.
                      MESS_held dropped;
                      MESS_print(M_ERROR, "thrown away\n");
                  }
                  EXPECT_TRUE(captured.empty());
                  outer.release();
              }),
              direct);
    // Nothing held once released or dropped.
    captured.clear();
    MESS_print(M_ERROR, "after\n");
    EXPECT_EQ(captured.size(), 1u);
}
