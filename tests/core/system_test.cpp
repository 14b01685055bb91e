// Process services: the child table, time, process size and the prompts
// with their "set" and "exit" commands.  Anything that forks, exits or goes
// into the background runs in the helper program sys_helper.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zev.h"

namespace fs = std::filesystem;

namespace {

// The writer is a plain function without a context argument, so its record has to be a global. The
// fixture empties it before each test, and the entries stand in the order of output.
std::vector<std::pair<M_type, std::string>> captured;

void capture(M_type type, const std::string &text) { captured.emplace_back(type, text); }

// Joins the pieces without their types, so a search also finds text that was written in several
// calls.
std::string all_captured()
{
    std::string s;
    for (const auto &c : captured) s += c.second;
    return s;
}

// A file that is missing or cannot be opened gives empty text, so callers see a failed comparison
// and not an error.
std::string read_file(const fs::path &p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const std::string HELPER = std::string(ZEV_HELPER_DIR) + "/sys_helper";

// The directory goes with the object, contents included, so a test that returns early from an
// ASSERT leaves nothing behind.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the X characters in place, which needs a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/zev_sys_XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

// Runs the helper through the shell; its exit status and standard output.
std::pair<int, std::string> run_helper(const std::string &args, const std::string &input = "")
{
    // Input and output lie in a directory of this call. The output is read into the return value
    // before the directory is removed.
    TempDir tmp;
    fs::path in = tmp.path() / "in", out = tmp.path() / "out";
    // The temporary stream closes at the end of this statement, so the input is complete on disk
    // before the shell opens it.
    std::ofstream(in) << input;
    // The arguments go to the shell unquoted, so blanks split them and special characters keep
    // their meaning there.
    std::string cmd = HELPER + " " + args + " < " + in.string() + " > " + out.string();
    int status = std::system(cmd.c_str());
    // -1 stands for a shell that did not exit normally; it cannot be mistaken for an exit status,
    // which is 0 to 255.
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return {code, read_file(out)};
}

// Resets the library state before and after each test, so that child slots, resources and run
// status do not pass from one test to the next. Messages go to captured, and prompts read what
// feed() was given.
class System : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZEV_reset();
        MESS_reset();
        MESS_set_writer(capture);
        captured.clear();
    }
    void TearDown() override
    {
        if (input_) std::fclose(input_);
        ZEV_reset();
        MESS_reset();
    }
    // Makes the prompts read `text`.
    void feed(const std::string &text)
    {
        // The old stream still points into input_text_, so it is closed before the string changes.
        if (input_) std::fclose(input_);
        input_text_ = text;
        // fmemopen reads straight from the string, which is why the text is a member and lives as
        // long as the stream. A size of 0 may be refused, so empty text gets a one-byte buffer
        // that fmemopen allocates itself.
        input_ = fmemopen(input_text_.empty() ? nullptr : input_text_.data(),
                          input_text_.empty() ? 1 : input_text_.size(), "r");
        ZEV_set_prompt_input(input_);
    }
    // Prompts are written with type 15, so the count is one for the first showing plus one for
    // each time the question is asked again.
    int prompts_shown(const std::string &prompt) const
    {
        int n = 0;
        for (const auto &c : captured)
            if (c.first == 15 && c.second == prompt) ++n;
        return n;
    }

private:
    FILE *input_ = nullptr;
    std::string input_text_;
};

TEST_F(System, VersionAndPid)
{
    EXPECT_STREQ(ZEV_version(), "5.60.2-LINUX-X11");
    EXPECT_EQ(ZEV_get_pid(), static_cast<int>(getpid()));
}

// ---- process table ----

TEST_F(System, TableStartsFreeAndReusesClearedSlots)
{
    EXPECT_EQ(ZEV_numproc(), 0);
    // A new entry takes the lowest free slot, so slot numbers and count rise together until the
    // table is full and the next entry gets -1.
    for (int i = 0; i < ZEV_MAX_PROC; ++i) {
        EXPECT_EQ(ZEV_add_proc(1000 + i, "prog"), i);
        EXPECT_EQ(ZEV_numproc(), i + 1);
    }
    EXPECT_EQ(ZEV_add_proc(2000, "more"), -1);
    // Clearing sets the id to -1 and the name to empty text, and the freed slot 3 is the next one
    // handed out.
    EXPECT_EQ(ZEV_clr_proc(3), 0);
    EXPECT_EQ(ZEV_proc_id(3), -1);
    EXPECT_STREQ(ZEV_proc_name(3), "");
    EXPECT_EQ(ZEV_add_proc(2000, "again"), 3);
    EXPECT_EQ(ZEV_numproc(), ZEV_MAX_PROC);
    EXPECT_EQ(ZEV_proc(2000), 3);
    EXPECT_EQ(ZEV_proc(1007), 7);
    EXPECT_EQ(ZEV_proc(4242), -1);
    EXPECT_STREQ(ZEV_proc_name(3), "again");
}

TEST_F(System, TableCountFollowsHighestSlotFilled)
{
    ZEV_add_proc(10, "a");
    ZEV_add_proc(11, "b");
    ZEV_clr_proc(1);
    EXPECT_EQ(ZEV_numproc(), 2);  // the count never shrinks
    // The new entry fills the gap at slot 1, so the count, one above the highest slot ever filled,
    // stays 2. Code that loops up to the count must expect free slots with id -1 in between.
    EXPECT_EQ(ZEV_add_proc(12, "c"), 1);
    EXPECT_EQ(ZEV_numproc(), 2);
}

TEST_F(System, TableNamesAndSlotGate)
{
    EXPECT_EQ(ZEV_add_proc(5, "a_very_long_program_name"), 0);
    EXPECT_STREQ(ZEV_proc_name(0), "a_very_long_pr");  // 14 characters
    EXPECT_EQ(ZEV_set_proc(0, 77), 0);
    EXPECT_EQ(ZEV_proc_id(0), 77);
    // One below, one past the end and a far value. The name of such a slot is null, while a free
    // slot within the table has empty text.
    for (int bad : {-1, ZEV_MAX_PROC, INT_MAX}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ZEV_proc_id(bad), -1);
        EXPECT_EQ(ZEV_proc_name(bad), nullptr);
        EXPECT_EQ(ZEV_set_proc(bad, 1), -1);
        EXPECT_EQ(ZEV_clr_proc(bad), -1);
        EXPECT_EQ(ZEV_chk_proc(bad), 0);
    }
    EXPECT_EQ(ZEV_proc(-1), -1);  // free slots are not found as "-1"
}

TEST_F(System, CheckProcessKeepsLiveAndClearsGone)
{
    // The test's own process is certain to be running, so this slot has to survive the check.
    int live = ZEV_add_proc(static_cast<int>(getpid()), "self");
    int gone = ZEV_add_proc(0x3FFFFFFF, "gone");  // above any pid_max
    EXPECT_EQ(ZEV_chk_proc(live), 1);
    EXPECT_EQ(ZEV_proc_id(live), static_cast<int>(getpid()));
    // The check is not a pure query: when the process is gone it also frees the slot, as the next
    // line shows.
    EXPECT_EQ(ZEV_chk_proc(gone), 0);
    EXPECT_EQ(ZEV_proc_id(gone), -1);
    EXPECT_EQ(ZEV_chk_proc(gone), 0);  // a free slot stays free
}

// ---- time and size ----

TEST_F(System, SleepAddsUpAndElapsedTimeRuns)
{
    ZEV_init_time();
    EXPECT_EQ(ZEV_sleep(0.0f), -1);
    EXPECT_EQ(ZEV_sleep(-1.0f), -1);
    EXPECT_EQ(ZEV_sleep(0.05f), 0);
    float t = ZEV_elapse_time();
    // The lower bound follows from the sleep; the upper one is wide so that a busy machine does
    // not fail the test.
    EXPECT_GE(t, 0.05f);
    EXPECT_LT(t, 5.0f);
}

// Global because the clock hook is a plain function in the form of gettimeofday and gets no other
// data.
timeval fake_now{};
int fake_clock(struct timeval *now)
{
    *now = fake_now;
    return 0;
}

TEST_F(System, ElapsedTimeIsComputedForEveryReading)
{
    // The clock is replaced before ZEV_init_time, so that the start time of 1000.7 s also comes
    // from it.
    ZEV_set_clock(fake_clock);
    fake_now = {1000, 700000};
    ZEV_init_time();
    ZEV_sleep(0.01f);  // a slept total that must not stand in for the time
    // At 1001.1 s the microseconds give 100000 - 700000 = -600000, which together with the one
    // whole second makes 0.4 s.
    const struct {
        timeval now;
        float expect;
    } cases[] = {
        {{1003, 0}, 2.3f},        // microsecond part exactly 0
        {{1002, 900000}, 2.2f},
        {{1001, 100000}, 0.4f},   // borrows a second
        {{1000, 700000}, 0.0f},
    };
    for (const auto &c : cases) {
        fake_now = c.now;
        EXPECT_NEAR(ZEV_elapse_time(), c.expect, 1e-5f) << c.now.tv_sec << "." << c.now.tv_usec;
    }
}

TEST_F(System, VirtualSizeMatchesTheKernelFigure)
{
    long size = ZEV_get_virt_mem();
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    // The first field of statm is the total program size in pages; times the page size it gives
    // bytes.
    ASSERT_TRUE(statm >> pages);
    double expect = static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE));
    EXPECT_GT(size, 0);
    // Memory may grow between the two readings, hence the margin of a tenth.
    EXPECT_NEAR(static_cast<double>(size), expect, expect * 0.1);
}

// ---- prompts ----

TEST_F(System, PromptsTakeTheFirstWord)
{
    // The length includes the terminator, so 4 leaves room for "abc". Leading blanks are skipped,
    // and the word ends at the next blank or line end.
    const struct {
        const char *input;
        int length;
        const char *answer;
    } cases[] = {
        {"  hello world\n", 20, "hello"},
        {"abcdefgh\n", 4, "abc"},        // cut to length-1
        {"abcdefgh\n", 0, "a"},          // a length below 2 counts as 2
        {"\n", 20, ""},                  // empty line
        {"", 20, ""},                    // end of input
        {"last line", 20, "last"},       // no line end
        {"word  \r\n", 20, "word"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        feed(c.input);
        char str[32];
        // The fill leaves no terminator in the buffer, so an empty answer counts only if the call
        // wrote one.
        std::memset(str, 'X', sizeof str);
        EXPECT_EQ(ZEV_prompts("Word: ", str, c.length), str);
        EXPECT_STREQ(str, c.answer);
    }
    EXPECT_EQ(captured.front(), std::make_pair(M_type{15}, std::string("Word: ")));
}

TEST_F(System, PromptsAllocateWhenGivenNoBuffer)
{
    // Given no buffer, the prompt returns one from the heap that the caller must free. The length
    // keeps its meaning: 5 gives four characters.
    feed("abcdefghijklmnop\n");
    char *s = ZEV_prompts("? ", nullptr, 5);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "abcd");
    std::free(s);

    feed("a_word_longer_than_nineteen_characters\n");
    char *l = ZEV_promptl("? ", nullptr);
    ASSERT_NE(l, nullptr);
    // Without a buffer the answer is cut to 19 characters, whatever the line holds.
    EXPECT_STREQ(l, "a_word_longer_than_");
    std::free(l);
}

TEST_F(System, PromptLineLimitDropsTheRestOfALongLine)
{
    std::string word(100, 'w');
    feed(word + "\nnext\n");
    char str[200];
    ZEV_prompts("? ", str, 200);
    // One line gives at most 79 characters even when the buffer has room for more. The other 21
    // must be thrown away, or the second prompt would return them and not "next".
    EXPECT_EQ(std::string(str), std::string(79, 'w'));
    ZEV_prompts("? ", str, 200);
    EXPECT_STREQ(str, "next");
}

TEST_F(System, SetCommandStoresAResourceAndAsksAgain)
{
    // Each of the three set lines is stored and followed by the question again, which makes four
    // prompts with the final answer. The command is known by its first three letters in either
    // case, blanks or equal signs part name and value, and a value may contain a blank.
    feed("set title=Loop 1\nset plot_domain   us\nSETtings z ==  7\nnext\n");
    char str[32];
    ZEV_prompts("File: ", str, 32);
    EXPECT_STREQ(str, "next");
    EXPECT_EQ(prompts_shown("File: "), 4);

    captured.clear();
    // A bare "set" lists what the first feed stored, and the empty line then ends the prompt with
    // an empty answer.
    feed("set\n\n");
    ZEV_prompts("File: ", str, 32);
    std::string listing = all_captured();
    EXPECT_NE(listing.find("title: Loop 1\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("plot_domain: us\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("z: 7\n"), std::string::npos) << listing;
    EXPECT_EQ(captured[1], std::make_pair(M_type{2048}, std::string("Set resources\n")));
    ASSERT_GE(captured.size(), 3u);  // listing, "\n", then the prompt again
    EXPECT_EQ(captured[captured.size() - 2], std::make_pair(M_type{2048}, std::string("\n")));
    EXPECT_EQ(captured.back(), std::make_pair(M_type{15}, std::string("File: ")));
}

TEST_F(System, SetCommandResults)
{
    // The result says whether the line was a set command: 1 if so, even without a value, and 0 for
    // other text. "se" is too short, and "reset" does not start with the command.
    EXPECT_EQ(ZEV_set_command("set novalue"), 1);
    EXPECT_EQ(ZEV_set_command("Set"), 1);
    EXPECT_NE(all_captured().find("novalue:\n"), std::string::npos);
    EXPECT_EQ(ZEV_set_command("se x=1"), 0);
    EXPECT_EQ(ZEV_set_command("reset x=1"), 0);
    EXPECT_EQ(ZEV_set_command(""), 0);
    EXPECT_EQ(ZEV_set_command(nullptr), 0);
}

TEST_F(System, PromptlOffersOnlyTheFirstWord)
{
    // ZEV_promptl hands on just the word "set", so the line works as the bare command: it prints
    // the list and stores nothing. The second listing below confirms that promptl_x was not kept.
    feed("set promptl_x=1\nok\n");
    char str[81];
    ZEV_promptl("Choice: ", str);
    EXPECT_STREQ(str, "ok");
    std::string text = all_captured();
    EXPECT_NE(text.find("Set resources\n"), std::string::npos);
    EXPECT_EQ(text.find("promptl_x"), std::string::npos);
    captured.clear();
    ZEV_set_command("set");
    EXPECT_EQ(all_captured().find("promptl_x"), std::string::npos);
}

TEST_F(System, NumberPrompts)
{
    // The same input goes to both number prompts, and asked counts the showings of the float
    // prompt. Text without a leading number asks again, while an empty line or the end of input
    // gives 0. "3e2" is 300 as a float, but the integer reading stops at the e and gives 3.
    const struct {
        const char *input;
        float f;
        int d;
        int asked;  // times the prompt is shown
    } cases[] = {
        {"2.5km\n", 2.5f, 2, 1},
        {"abc\n2.5km\n", 2.5f, 2, 2},
        {"  -7\n", -7.0f, -7, 1},
        {"\n", 0.0f, 0, 1},
        {"", 0.0f, 0, 1},
        {"abc\n", 0.0f, 0, 2},                   // then the end of input
        {"set n=1\n3e2\n", 300.0f, 3, 2},
        {"99999999999\n5\n", 1e11f, 5, 1},       // beyond the int range promptd asks again
        {"nan\n1\n", 1.0f, 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        captured.clear();
        feed(c.input);
        EXPECT_FLOAT_EQ(ZEV_promptf("Lat: "), c.f);
        EXPECT_EQ(prompts_shown("Lat: "), c.asked);
        // prompts_shown counts over everything captured, so the record is emptied before each
        // round.
        captured.clear();
        feed(c.input);
        EXPECT_EQ(ZEV_promptd("N: "), c.d);
    }
}

// ---- commands and processes, through the helper ----

TEST(SystemHelper, ExitAtAnyPromptEndsWithStatusZero)
{
    for (const char *kind : {"s", "l", "f", "d"})
        for (const char *answer : {"exit\n", "EXIT now\n", "exiting\n", "  Exit\n"}) {
            SCOPED_TRACE(std::string(kind) + " " + answer);
            auto [code, out] = run_helper(std::string("prompt ") + kind, answer);
            EXPECT_EQ(code, 0);
            // A missing answer line shows that the process ended inside the prompt, not after it
            // returned.
            EXPECT_EQ(out.find("answer="), std::string::npos) << out;
        }
    // Without the command the helper reaches its own end (status 3).
    auto [code, out] = run_helper("prompt f", "abc\n2.5km\n");
    // Status 3 marks the helper's normal end, so the status 0 above can be told apart from a run
    // that ignored the command.
    EXPECT_EQ(code, 3);
    EXPECT_NE(out.find("answer=2.5\n"), std::string::npos) << out;
    auto [code2, out2] = run_helper("prompt l", "");
    EXPECT_EQ(code2, 3);
    EXPECT_NE(out2.find("answer=\n"), std::string::npos) << out2;
}

// The run status keeps the first failure recorded: a later one, or a 0,
// does not replace it; a reset forgets it.
TEST_F(System, RunStatusKeepsTheFirstFailure)
{
    EXPECT_EQ(ZEV_get_run_status(), 0);
    ZEV_set_run_status(0);
    EXPECT_EQ(ZEV_get_run_status(), 0);
    ZEV_set_run_status(ZEV_EXIT_DOMAIN);
    ZEV_set_run_status(ZEV_EXIT_FAILURE);
    ZEV_set_run_status(0);
    EXPECT_EQ(ZEV_get_run_status(), ZEV_EXIT_DOMAIN);
    ZEV_reset();
    EXPECT_EQ(ZEV_get_run_status(), 0);
}

TEST(SystemHelper, BackgroundRunDetachesTheChild)
{
    TempDir tmp;
    fs::path marker = tmp.path() / "child";
    // A pipe is used here and not run_helper, because the test depends on when the output is
    // closed as well as on what it holds.
    FILE *p = popen((HELPER + " back " + marker.string()).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    size_t n;
    // The pipe ends when the parent exits: the child no longer holds it.
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = pclose(p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The exact comparison also catches text written before the split that would come out twice,
    // once from each process.
    EXPECT_EQ(out, "before split\n");
    EXPECT_FALSE(fs::exists(marker));  // the child is still waiting

    // Creating this file lets the waiting child go on. The loop below then looks for its marker
    // every 10 ms, for about 5 seconds at most.
    std::ofstream(marker.string() + ".go") << "";
    for (int i = 0; i < 500 && !fs::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(marker)) << "the background child did not go on";
    EXPECT_EQ(read_file(marker), "fd0=/dev/null fd1=/dev/null fd2=/dev/null leader=1\n");
}

TEST(SystemHelper, RunChildren)
{
    TempDir tmp;
    // The input file must exist before the helper starts, since its text is expected back in
    // cat.txt.
    std::ofstream(tmp.path() / "in.txt") << "line one\nline two\n";
    auto [code, out] = run_helper("run " + tmp.path().string());
    EXPECT_EQ(code, 0);
    const char *expected[] = {
        "fg=5\n", "env=0\n", "cat=0\n", "noinput=1\n", "noexec=2\n", "func=7\n",
        "bg_slot=0 name=sh\n", "quick_slot=0\n", "slow=4\n", "quick_after=-1\n", "full=-1\n",
    };
    // Each line is searched for by itself, so the order of the helper's output is not tested. The
    // full output is printed on failure.
    for (const char *e : expected) EXPECT_NE(out.find(e), std::string::npos) << e << " in\n" << out;
    EXPECT_EQ(read_file(tmp.path() / "out.txt"), "to-out\n");
    EXPECT_EQ(read_file(tmp.path() / "env.txt"), "v=abc\n");
    EXPECT_EQ(read_file(tmp.path() / "cat.txt"), "line one\nline two\n");
    // The background child read /dev/null and led its own process group.
    std::istringstream bg(read_file(tmp.path() / "bg.txt"));
    // The file lists the group id first, then the process id; they are equal for the leader of a
    // group. The check for empty text is needed because two failed reads would also compare equal.
    std::string pgid, pid;
    bg >> pgid >> pid;
    EXPECT_FALSE(pid.empty());
    EXPECT_EQ(pgid, pid);
}

}  // namespace
