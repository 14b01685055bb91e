// Choosing input files: completing typed names, current and latest
// specifications, the listing command and the whole choice as the program
// start-up runs it (in a helper process, for exits and the prompt).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "zev.h"

namespace fs = std::filesystem;

namespace {

// A date field equal to M is not set; a day of M in a time spec, for example, leaves the day open.
constexpr int M = MISSING;
// 2024-06-15 13:20:00 UTC.
constexpr long kNow = 1718457600L;
// Handed to DATE_set_clock, so that names built from the present time come out the same in every
// run.
long fixed_clock() { return kNow; }

// Filled by capture and emptied in SetUp, so a test sees only the messages printed since its own
// start.
std::vector<std::pair<M_type, std::string>> g_messages;
void capture(M_type type, const std::string &text) { g_messages.emplace_back(type, text); }

// A file that cannot be opened gives an empty string, not an error, so a failed run shows up as a
// plain text difference.
std::string read_file(const fs::path &p)
{
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The library keeps its names, clock, flags and message writer in process-wide state. SetUp
// therefore puts each of them into a known condition before a test, and the tests must not rely on
// what an earlier one left.
class FilesChooseTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        // The expected names are in UTC. tzset makes the C library take up the changed TZ.
        setenv("TZ", "UTC", 1);
        tzset();
        // A time in this variable takes precedence over the fixed clock, so one inherited from the
        // caller's shell would shift the expected names.
        unsetenv("zevcurtime");
        FILE_reset_names();
        DATE_set_clock(fixed_clock);
        FLAG_set_batch(0);
        g_messages.clear();
        MESS_set_writer(capture);
        // The process number keeps test programs running side by side apart. Tests within one
        // process share the path, which is why TearDown has to remove it.
        dir = fs::path(::testing::TempDir()) / ("files_choose_" + std::to_string(getpid()));
        fs::create_directories(dir / "sat");
        RES_put("file_path", dir.c_str());
        RES_put("name_conv", "name_conv");
        RES_put("sat_path", (dir / "sat").c_str());
        RES_put("filename", nullptr);
        // The columns are type, convention, header convention ('-' for none) and minimum size.
        // sat_mon has no day, hour or minute and so no period, and sat_empty points to a directory
        // that is not created, so a search there finds nothing.
        std::ofstream(dir / "name_conv") << "sat_ir %S/%y%m%d%h%n_ir.img - 0\n"
                                            "sat_hr %S/%y%m%d%h.img - 0\n"
                                            "sat_big %S/%y%m%d%h.img - 1000\n"
                                            "sat_mon %S/%Y%m.img - 0\n"
                                            "sat_empty %S/none/%y%m%d%h.img - 0\n";
    }
    // The batch flag and the resources are not undone here; the next SetUp sets them again.
    void TearDown() override
    {
        MESS_reset();
        DATE_reset();
        unsetenv("zevcurtime");
        fs::remove_all(dir);
        FILE_reset_names();
    }
    std::string sat(const std::string &name) const { return (dir / "sat" / name).string(); }
    // The default of one byte is just enough to exceed a minimum size of 0; a size of 0 makes a
    // file that the search passes over.
    void touch(const std::string &name, size_t size = 1) const
    {
        std::ofstream(sat(name)) << std::string(size, 'x');
    }
    // Returns the name that FILE_set_current builds; its return value, a time in seconds since
    // 1970, goes to t if t is given.
    std::string current(const char *spec, long *t = nullptr)
    {
        char out[FILE_NAME_LEN];
        const long r = FILE_set_current(spec, out);
        if (t) *t = r;
        return out;
    }
};

TEST_F(FilesChooseTest, CompletingTypedNames)
{
    // With "%S/%b%d.img", "feb01" reads as a date, so the directory and ".img" are added. "xyz01"
    // holds no month name, so only the directory is put before it.
    struct Case {
        const char *type;
        const char *typed;
        std::string name;  // after the sat directory when it begins with '/'
    } cases[] = {
        {"sat_ir", "2406151230", "/2406151230_ir.img"},
        {"sat_ir", "2406151230_ir.img", "/2406151230_ir.img"},
        {"sat_ir", "2406", "/2406"},  // the day does not read: given as typed
        {"sat_ir", "@/tmp/a", "/tmp/a"},
        {"sat_ir", "-", "-"},
        {"sat_ir", "none", "none"},
        {"@%S/%b%d.img", "feb01", "/feb01.img"},
        {"@%S/%b%d.img", "xyz01", "/xyz01"},
        {"@%S/*", "any.thing", "/any.thing"},
        {"@%S/%q_%y.x", "abc", "/abc"},  // key q not set
        {"@%S/%y%m%d_%e.img", "240615_goes16.img", "/240615_goes16.img"},
        {"@/abs/%y.x", "/x/y", "/x/y"},
        {"none", "abc", "abc"},
    };
    for (const auto &c : cases) {
        FILE_set_name(c.type);
        char out[FILE_NAME_LEN];
        // The result is 0 even where the typed text does not fit the convention and stays as it
        // was.
        EXPECT_EQ(FILE_set_file(c.typed, out), 0);
        // The sat directory is expected only for names beginning with '/'. Two kinds are left out
        // because their path is already absolute: text typed with a leading '@', and the
        // convention "@/abs/%y.x".
        const std::string want = c.name[0] == '/' && c.typed[0] != '@' && c.type[1] != '/'
                                     ? (dir / "sat").string() + c.name
                                     : c.name;
        EXPECT_EQ(std::string(out), want) << c.type << " " << c.typed;
    }
}

TEST_F(FilesChooseTest, CompletionReadsTheDateAndPeriod)
{
    FILE_set_name("sat_ir");
    char out[FILE_NAME_LEN];
    FILE_set_file("2406151230", out);
    Date d;
    FILE_get_date(&d);
    EXPECT_EQ(d.year, 2024);
    EXPECT_EQ(d.month, 6);
    EXPECT_EQ(d.day, 15);
    EXPECT_EQ(d.hour, 12);
    EXPECT_EQ(d.min, 30);
    // Minutes are the finest field of sat_ir, so the period is one minute.
    EXPECT_EQ(FILE_get_late_off(), 60);

    // A typed full path keeps its own directory.
    FILE_set_file("/other/dir/2406151230_ir.img", out);
    EXPECT_STREQ(out, "/other/dir/2406151230_ir.img");

    // Day 61 of 2024 is 1 March, because January and the leap-year February take up 60 days. A day
    // of the year gives a period of one day.
    FILE_set_name("@%Y%j.x");
    FILE_set_file("2024061", out);
    FILE_get_date(&d);
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(FILE_get_late_off(), 86400);

    // Keys are inserted and as many typed characters skipped.
    FILE_set_name("@%S/%r_%y%m%d.grd");
    FILE_set_key('r', "us");
    FILE_set_file("us_240615", out);
    EXPECT_EQ(std::string(out), (dir / "sat" / "us_240615.grd").string());
}

TEST_F(FilesChooseTest, DateOrExtraInfoAfterTheTypedName)
{
    FILE_set_name("sat_ir");
    char out[FILE_NAME_LEN];
    // The part from '#' on is cut off and kept as the user time spec. The name itself still
    // follows the typed date, 2024 and not 2023.
    FILE_set_file("2406151230#202301", out);
    EXPECT_EQ(std::string(out), sat("2406151230_ir.img"));
    Date spec;
    FILE_get_time(&spec);
    EXPECT_EQ(spec.year, 2023);
    EXPECT_EQ(spec.month, 1);
    EXPECT_EQ(spec.day, M);
    // Drops the spec left by the '#' part, so that it cannot act on the names that follow.
    FILE_reset_time();

    FILE_set_type(1);
    FILE_set_file("2406151230:lev=500", out);
    EXPECT_EQ(std::string(out), sat("2406151230_ir.img"));
    EXPECT_STREQ(FILE_get_ext_info(), ":lev=500");
    // This must be a writable array, since the function cuts the name in place. The separator
    // stays with the extra info.
    char name[] = "abc-def";
    FILE_extract_extra_info(name);
    EXPECT_STREQ(name, "abc");
    EXPECT_STREQ(FILE_get_ext_info(), "-def");
}

TEST_F(FilesChooseTest, CurrentSpecifications)
{
    FILE_set_name("sat_hr");
    long t = 0;
    // All offsets count from 13:20 on 15 June. "-1d6:30" goes back one day to 13:20 on the 14th,
    // then six and a half hours to 06:50. In "-0:30" the sign counts although the hour is 0.
    // Fields left out after '#' take their lowest value, so "#2024" is 1 January, 00:00.
    struct Case {
        const char *spec;
        const char *name;
    } cases[] = {
        {"", "2406151320.img"},
        {"-6", "2406150720.img"},
        {"+2", "2406151520.img"},
        {"-1d", "2406141320.img"},
        {"-1d6:30", "2406140650.img"},
        {"-0:30", "2406151250.img"},
        {"#2024061512", "2406151200.img"},
        {"#2024", "2401010000.img"},
    };
    // A convention with minutes shows the computed time before any rounding to the hour.
    FILE_set_name("@%S/%y%m%d%h%n.img");
    for (const auto &c : cases) EXPECT_EQ(current(c.spec), sat(c.name)) << c.spec;

    // The result is rounded to the file period of the convention.
    FILE_set_name("sat_hr");
    // 12:34 goes down to 12:00, and the returned time is rounded in the same way as the name.
    EXPECT_EQ(current("#202406151234", &t), sat("24061512.img"));
    EXPECT_EQ(t, 1718452800L);

    // A pinned hour later than the present one gives the day before.
    Date spec;
    // The spec is read first so that only its hour changes. At 09:00, and at 08:00 for "-1", hour
    // 12 is still to come, so both give 12:00 on 14 June.
    FILE_get_time(&spec);
    spec.hour = 12;
    FILE_set_time(&spec);
    setenv("zevcurtime", "#202406150900", 1);
    EXPECT_EQ(current("cu"), sat("24061412.img"));
    EXPECT_EQ(current("-1"), sat("24061412.img"));
}

TEST_F(FilesChooseTest, LatestSearch)
{
    FILE_set_name("sat_hr");
    touch("24061510.img");
    touch("24061511.img");
    touch("24061512.img", 0);  // empty: not larger than the minimum 0
    // The search goes back hour by hour from 13:00: there is no file for 13, the one for 12 is
    // empty, and 11 is taken.
    EXPECT_EQ(current(nullptr), sat("24061511.img"));
    EXPECT_EQ(current("la"), sat("24061511.img"));
    // The offset is applied after the search: 11:00 less six hours is 05:00, and that file need
    // not exist.
    EXPECT_EQ(current("la-6"), sat("24061505.img"));
    // One try only: the name one step beyond it, not tested.
    EXPECT_EQ(current("la#1"), sat("24061512.img"));
    // Forward from a date.
    EXPECT_EQ(current("#2024061506+la"), sat("24061510.img"));

    // All digits of the count are skipped: la#05 is five tries, no offset.
    FILE_set_name("sat_empty");
    // The five tries are 13, 12, 11, 10 and 09; when all fail, the name one step further back, 08,
    // is returned.
    EXPECT_EQ(current("la#05"), (dir / "sat" / "none" / "24061508.img").string());
}

TEST_F(FilesChooseTest, LatestSearchSizes)
{
    FILE_set_name("sat_big");
    touch("24061512.img", 10);
    touch("24061510.img", 2000);
    // The 10 bytes of the 12:00 file do not exceed the table's minimum of 1000, so the search goes
    // on to the 2000 bytes of 10:00.
    EXPECT_EQ(current("la"), sat("24061510.img"));
    // Either threshold suffices.
    FILE_set_name("sat_hr");
    FILE_set_min_size(1000);
    // The 10-byte file is now accepted, because it exceeds the 0 from the table although it stays
    // below the 1000 set by the call.
    EXPECT_EQ(current("la"), sat("24061512.img"));
}

TEST_F(FilesChooseTest, LatestSearchWithoutPeriodStepsBack)
{
    FILE_set_name("sat_mon");
    touch("202404.img");
    // No period in seconds exists here, yet the search has to get past June and May, which have no
    // file, to reach April.
    EXPECT_EQ(current("la"), sat("202404.img"));
}

TEST_F(FilesChooseTest, CurrentTimeFromTheEnvironment)
{
    FILE_set_name("@%S/%y%m%d%h%n_vis.img");
    touch("2406151230_vis.img");
    setenv("zevcurtime", "#202406151300", 1);
    // From 13:00 the search goes back in steps of one minute to 12:30, whereas "cu" gives 13:00
    // without looking for a file.
    EXPECT_EQ(current("la"), sat("2406151230_vis.img"));
    EXPECT_EQ(current("cu"), sat("2406151300_vis.img"));
    // The leading '#' may be left out in the variable.
    setenv("zevcurtime", "202406151300", 1);
    EXPECT_EQ(current(""), sat("2406151300_vis.img"));
}

TEST_F(FilesChooseTest, TypedCurrentAndLatestNames)
{
    FILE_set_name("sat_hr");
    touch("24061511.img");
    char out[FILE_NAME_LEN];
    // 13:20 less two hours is 11:20, which the hourly convention turns into 11.
    FILE_set_file("cu-2", out);
    EXPECT_EQ(std::string(out), sat("24061511.img"));
    EXPECT_EQ(g_messages.back().second, "Current filename: " + sat("24061511.img") + "\n");
    FILE_set_file("la", out);
    EXPECT_EQ(std::string(out), sat("24061511.img"));
    FILE_set_file("#2024061509", out);
    EXPECT_EQ(std::string(out), sat("24061509.img"));
    // The count after la# is a count of tries, not a year of the user time.
    FILE_set_file("la#1", out);
    EXPECT_EQ(std::string(out), sat("24061512.img"));
    FILE_set_file("CU#2024061506", out);
    EXPECT_EQ(std::string(out), sat("24061506.img"));
    Date spec;
    FILE_get_time(&spec);
    // The date after "CU#" served that one name only. After an ordinary typed name, a '#' part
    // would have been kept as the user time spec.
    EXPECT_EQ(spec.year, M);
}

TEST_F(FilesChooseTest, NamedAndBatchChoice)
{
    FILE_set_name("sat_hr");
    touch("24061511.img");
    char out[FILE_NAME_LEN];
    RES_put("filename", "24061511,24061512");
    // Of several names separated by commas, the first is chosen. The result 1 means that the file
    // exists.
    EXPECT_EQ(FILE_get_file("? ", out), 1);
    EXPECT_EQ(std::string(out), sat("24061511.img"));
    RES_put("filename", "24061512");
    // The 12:00 file does not exist, so the result is 0, but its completed name still becomes the
    // current one.
    EXPECT_EQ(FILE_get_file("? ", out), 0);
    EXPECT_EQ(std::string(FILE_get_filename(nullptr)), sat("24061512.img"));
    EXPECT_EQ(FILE_get_file_only("? ", out), 0);

    RES_put("filename", nullptr);
    // With no name given, batch mode searches for the latest file instead of prompting.
    FLAG_set_batch(1);
    EXPECT_EQ(FILE_get_file("? ", out), 1);
    EXPECT_EQ(std::string(out), sat("24061511.img"));
    EXPECT_EQ(g_messages.back(),
              std::make_pair(static_cast<M_type>(M_MESS), "Current filename: " + sat("24061511.img") + "\n"));
    EXPECT_EQ(FILE_get_file_only("? ", out), 1);

    FILE_set_name("sat_empty");
    // When the search finds nothing, this call reports 0, while FILE_get_file ends the program
    // with status 10. EXPECT_EXIT runs that call in a child process, so the test itself goes on.
    EXPECT_EQ(FILE_get_file_only("? ", out), 0);
    EXPECT_EXIT(FILE_get_file("? ", out), ::testing::ExitedWithCode(10), "");
}

TEST_F(FilesChooseTest, ExitAsATypedName)
{
    FILE_set_name("sat_hr");
    char out[FILE_NAME_LEN];
    EXPECT_EXIT(FILE_set_file("EXIT", out), ::testing::ExitedWithCode(0), "");
}

// ---- the whole choice in a process of its own ----

struct Outcome {
    // Stays at -1 if the helper did not end by a normal exit, for example after a signal.
    int status = -1;
    std::string out, err;
};

class FilesChooseRun : public FilesChooseTest {
protected:
    // The arguments go to the shell as they stand, so a caller must quote blanks and special
    // characters. The clock set in this process does not reach the helper; tests that depend on
    // the time pass zevcurtime in env.
    Outcome run(const std::string &args, const std::string &input = "", const std::string &env = "")
    {
        std::ofstream(dir / "stdin.txt") << input;
        // Changing to dir first lets the tests use short relative paths. Input comes from a file,
        // so a prompt that reads too far meets the end of the file instead of waiting at a
        // terminal.
        const std::string cmd = "cd '" + dir.string() + "' && env " + env + " " ZEV_HELPER_DIR
                                "/files_choose_main " + args +
                                " < stdin.txt > stdout.txt 2> stderr.txt";
        Outcome r;
        const int rc = std::system(cmd.c_str());
        // std::system returns a wait status, which has to be decoded to get the exit code.
        r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        r.out = read_file(dir / "stdout.txt");
        r.err = read_file(dir / "stderr.txt");
        return r;
    }
    void SetUp() override
    {
        // Has to come first, because it sets dir.
        FilesChooseTest::SetUp();
        fs::create_directories(dir / "t" / "etc");
        fs::create_directories(dir / "t" / "sat");
        std::ofstream(dir / "t" / "etc" / "name_conv") << "sat_vis %S/%y%m%d%h%n_vis.img - 0\n";
        std::ofstream(dir / "t" / "sat" / "2406151230_vis.img") << "x";
    }
};

const char *kArgs = "file_path=t/etc sat_path=t/sat";

TEST_F(FilesChooseRun, BatchRunFindsTheLatestFile)
{
    const Outcome r = run(std::string("get batch ") + kArgs, "", "zevcurtime=#202406151300");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Current filename: t/sat/2406151230_vis.img\n"
                     "chosen: 1 t/sat/2406151230_vis.img\n");
}

TEST_F(FilesChooseRun, CurrentFileMissingEndsWithStatus10)
{
    const Outcome r = run(std::string("get batch current ") + kArgs, "", "zevcurtime=#202406151300");
    // "current" takes the name for 13:00 without searching back, so the existing 12:30 file does
    // not help.
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "File not found: t/sat/2406151300_vis.img\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(FilesChooseRun, PromptListsAndExits)
{
    std::ofstream(dir / "t" / "sat" / "2406151330_vis.img") << "x";
    // The answer "exit" ends the run with status 0, and no "chosen:" line follows the prompt.
    const Outcome r = run(std::string("get ") + kArgs, "exit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "List of available files:\n"
                     "t/sat/2406151230_vis.img  t/sat/2406151330_vis.img\n"
                     "\n"
                     "Enter the satellite filename: ");
}

TEST_F(FilesChooseRun, FourWrongAnswersEndWithStatus10)
{
    // The fourth answer uses up the last try, so "c" is not read. "a" and "b" do not fit the
    // convention and are reported without the suffix, unlike the completed 2406151200.
    const Outcome r = run(std::string("get ") + kArgs, "a\nb\nlist\n2406151200\nc\n");
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(r.err, "File not found: t/sat/a\n"
                     "File not found: t/sat/b\n"
                     "File not found: t/sat/2406151200_vis.img\n");
    // "list" lists again and uses one of the four tries.
    const std::string listing = "t/sat/2406151230_vis.img\n";
    EXPECT_EQ(r.out, "List of available files:\n" + listing + "\n" +
                         "Enter the satellite filename: " + "Enter the satellite filename: " +
                         "Enter the satellite filename: " + listing +
                         "Enter the satellite filename: ");
}

TEST_F(FilesChooseRun, TypedAnswerCompletes)
{
    const Outcome r = run(std::string("get ") + kArgs, "2406151230\n");
    EXPECT_EQ(r.status, 0);
    // Only part of the output is compared, since the listing and the prompt come before this line.
    EXPECT_NE(r.out.find("chosen: 1 t/sat/2406151230_vis.img\n"), std::string::npos) << r.out;
}

TEST_F(FilesChooseRun, ListAsPositionalName)
{
    const Outcome r = run(std::string("get filename=list ") + kArgs);
    EXPECT_EQ(r.status, 0);
    // Given as the file name, "list" prints the listing and ends without a choice or a prompt.
    EXPECT_EQ(r.out, "t/sat/2406151230_vis.img\n");
}

TEST_F(FilesChooseRun, SequenceFromTheChosenFile)
{
    Outcome r = run(std::string("seq filename=2406151230 ") + kArgs);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "chosen: 1 t/sat/2406151230_vis.img\n"
                     "num_file: 0\n"
                     "next: t/sat/2406151230_vis.img\n");
    // The span of -0:02 is 120 seconds. With a period of 60 seconds the sequence runs from 12:28
    // up to the chosen 12:30, both ends included.
    r = run(std::string("seq filename=2406151230 num_hour=-0:02 ") + kArgs);
    EXPECT_EQ(r.out, "chosen: 1 t/sat/2406151230_vis.img\n"
                     "num_file: -120\n"
                     "next: t/sat/2406151228_vis.img\n"
                     "next: t/sat/2406151229_vis.img\n"
                     "next: t/sat/2406151230_vis.img\n");
}

TEST_F(FilesChooseRun, ListingQuotesTheDirectory)
{
    // Blanks, quotes and ';' in the path neither break the command nor run
    // anything.
    const fs::path odd = dir / "my dir;touch INJECTED;'q'";
    fs::create_directories(odd);
    std::ofstream(odd / "2406151230_vis.img") << "x";
    // Does not fit the convention, so it must not appear in the listing.
    std::ofstream(odd / "notes.txt") << "x";
    // The double quotes carry the path unchanged through the shell of run(), so the helper
    // receives its blanks, ';' and single quotes literally.
    const Outcome r = run("list file_path=t/etc \"sat_path=" + odd.string() + "\"");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, odd.string() + "/2406151230_vis.img\n");
    // The helper runs in dir, so a "touch" taken from the path would leave its file here.
    EXPECT_FALSE(fs::exists(dir / "INJECTED"));
    EXPECT_FALSE(fs::exists(dir / "q"));
}

}  // namespace
