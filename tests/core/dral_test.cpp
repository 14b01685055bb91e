// The dral program run as a process: help output, message levels from the
// command line, the environment and defaults files, the banner and the
// file prompt.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Starts the dral program as a child process and compares its standard output, standard error and
// exit status with what is expected. Tests pass arguments, extra variables and prompt input to
// dral(), which pins the defaults search path and hands over to run(). That function builds a
// small environment from environ, spawns the child on three pipes, sends the input, drains both
// outputs and returns a Result. The expected help text is read from a data file before a test
// starts.
extern char **environ;

namespace {

namespace fs = std::filesystem;

// The status stays -1 if the program could not be started. Otherwise it is the exit code, or 128
// plus the signal number, so a child ended by SIGKILL (9) gives 137.
struct Result {
    std::string out;
    std::string err;
    int status = -1;
};

// Runs `prog` with `args` in directory `dir` with only the sanitizer
// settings, PATH and `env` in its environment, feeding it `input`.
Result run(const std::string &prog, const std::vector<std::string> &args, const fs::path &dir,
           const std::vector<std::string> &env = {}, const std::string &input = "")
{
    // Everything else in the caller's environment is left out, so a developer's own zev variables
    // cannot change a result.
    std::vector<std::string> envs = env;
    for (char **e = environ; *e; ++e) {
        std::string v = *e;
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        if (v.rfind("ASAN_", 0) == 0 || v.rfind("LSAN_", 0) == 0 || v.rfind("UBSAN_", 0) == 0 ||
            v.rfind("PATH=", 0) == 0)
            envs.push_back(v);
    }
    std::vector<std::string> argv_s = {prog};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    // These arrays point into argv_s and envs, so neither may grow or change from here until the
    // spawn.
    std::vector<char *> argv, envp;
    for (auto &a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto &e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);

    int in[2], out[2], err[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The actions run in the child in the order they were added: first the pipe ends become
    // descriptors 0 to 2, then the originals are closed. If the child kept in[1], it would never
    // see the end of its own input.
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&fa, fd);
    // The directory changes before the program is started, so a relative prog would be looked up
    // from dir.
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    pid_t pid = -1;
    int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent must give up the child's ends. While it held out[1] or err[1], the reads below
    // would not reach end of file and the loop would run into its timeout.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    Result r;
    if (rc != 0) {
        ADD_FAILURE() << "cannot start " << prog;
        close(in[1]);
        close(out[0]);
        close(err[0]);
        return r;
    }
    if (!input.empty()) {
        // A child that does not read its input may be gone already.
        signal(SIGPIPE, SIG_IGN);
        // The input is written in one go before any output is read, so it must stay small enough
        // for the pipe buffer; the tests send "exit" and a newline.
        ssize_t n = write(in[1], input.data(), input.size());
        (void)n;
    }
    // This gives the child end of file after the input, or at once if there is none.
    close(in[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string *sink[2] = {&r.out, &r.err};
    int open_fds = 2;
    // Both pipes are served together, since a child blocked on a full error pipe would stall if
    // only its output were being read.
    while (open_fds > 0) {
        // The limit is on silence, not on the whole run: it starts again with each poll. A poll
        // error ends the loop here too.
        if (poll(fds, 2, 20000) <= 0) {
            ADD_FAILURE() << "no output within 20 s";
            kill(pid, SIGKILL);
            break;
        }
        for (int k = 0; k < 2; ++k) {
            // A closed pipe is marked with -1, which poll skips. POLLHUP is accepted because a
            // hang-up may arrive without data, and read then returns 0.
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = read(fds[k].fd, buf, sizeof buf);
            if (n > 0) {
                sink[k]->append(buf, static_cast<size_t>(n));
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open_fds;
            }
        }
    }
    // Descriptors are still open here only if the loop was left early.
    for (auto &f : fds)
        if (f.fd >= 0) close(f.fd);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::string slurp(const fs::path &p)
{
    // A file that cannot be opened gives an empty string, which SetUp turns into a failure.
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

const std::string banner = "      SATELLITE IMAGE DISPLAY (Ver 5.60.2-LINUX-X11)\n\n";

class Dral : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep tests running at the same time apart. Removing the
        // directory first clears anything left by an earlier run with the same id.
        dir = fs::temp_directory_path() / ("dral_test_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        help = slurp(fs::path(ZEV_TEST_DATA) / "core" / "dral_help.txt");
        // ASSERT skips the test body. With an empty help text, a run that wrongly printed nothing
        // would pass.
        ASSERT_FALSE(help.empty());
    }
    void TearDown() override { fs::remove_all(dir); }

    // The search path is pinned to this test's directory.
    Result dral(const std::vector<std::string> &args, std::vector<std::string> env = {},
                const std::string &input = "")
    {
        bool has_default = false;
        for (auto &e : env) has_default |= e.rfind("zevdefault=", 0) == 0;
        // No test writes none.def, so by default no defaults file is found. A test that gives its
        // own zevdefault keeps it.
        if (!has_default) env.push_back("zevdefault=" + (dir / "none.def").string());
        return run(ZEV_DRAL, args, dir, env, input);
    }

    void write(const std::string &name, const std::string &text)
    {
        std::ofstream(dir / name) << text;
    }

    fs::path dir;
    std::string help;
};

TEST_F(Dral, HelpIsPrintedByteForByteOnStandardOutput)
{
    for (const auto &args : std::vector<std::vector<std::string>>{{"-h"}, {"-h", "file1"}, {"--help"}, {"-help"}}) {
        Result r = dral(args);
        EXPECT_EQ(r.out, help) << args[0];
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(Dral, HelpNamesTheProgramItWasStartedAs)
{
    fs::create_symlink(ZEV_DRAL, dir / "xyz");
    // Calls run() directly, because dral() starts ZEV_DRAL and not the link. The search path
    // therefore has to be pinned here.
    Result r = run((dir / "xyz").string(), {"-h"}, dir, {"zevdefault=" + (dir / "none.def").string()});
    std::string expect = help;
    // The loop ends because "xyz" does not contain "dral", so each round leaves one fewer to find.
    for (size_t p; (p = expect.find("dral")) != std::string::npos;) expect.replace(p, 4, "xyz");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), "xyz: This program plots satellite data\n");
    EXPECT_EQ(r.out, expect);
    EXPECT_EQ(r.status, 0);
}

TEST_F(Dral, MessageLevelFromEachSourceInPrecedence)
{
    write("quiet.def", "*message none\n");
    std::string quiet = "zevdefault=" + (dir / "quiet.def").string();
    // The order checked is option, then environment, then defaults file. Both variables are tried
    // against the file, not against each other. With level none the help vanishes but the status
    // remains 0.
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        bool printed;
    } cases[] = {
        {"option none", {"-me", "none", "-h"}, {}, false},
        {"defaults file none", {"-h"}, {quiet}, false},
        {"option beats file", {"-me", "print", "-h"}, {quiet}, true},
        {"environment beats file", {"-h"}, {quiet, "zevmess=print"}, true},
        {"program variable beats file", {"-h"}, {quiet, "zevdral.message=print"}, true},
        {"option beats environment", {"-me=none", "-h"}, {"zevmess=print"}, false},
    };
    for (const Case &c : cases) {
        Result r = dral(c.args, c.env);
        EXPECT_EQ(r.out, c.printed ? help : "") << c.what;
        EXPECT_EQ(r.status, 0) << c.what;
    }
}

TEST_F(Dral, ExitAtTheFilePromptAfterTheBanner)
{
    Result r = dral({"-me", "mess"}, {}, "exit\n");
    // Only the start is compared, as the prompt may add more output after the banner.
    EXPECT_EQ(r.out.substr(0, banner.size()), banner);
    EXPECT_EQ(r.status, 0);

    // Batch mode without a message level leaves print, error and warn only;
    // with no file to be found the run ends with status 10.
    r = dral({"-ba", "-fp", ZEV_ETC_DIR, "-sp", dir.string()}, {}, "exit\n");
    EXPECT_EQ(r.out.find("SATELLITE"), std::string::npos);
    EXPECT_EQ(r.status, 10);

    // A message level given with batch mode stays, whatever the order.
    r = dral({"-me", "mess", "-ba"}, {}, "exit\n");
    EXPECT_EQ(r.out.substr(0, banner.size()), banner);
}

TEST_F(Dral, LoopWindowItemIsReportedAsNotRunning)
{
    // The search path is read before the message level is applied, so the
    // warning comes whatever "-me" says.
    write("on.def", "*message none\n");
    // The path has three parts separated by colons. "#3" and "#x" give one warning apiece, and the
    // file between them is still read: its level none is why no help appears.
    Result r = dral({"-df", "#3:" + (dir / "on.def").string() + ":#x", "-h"});
    EXPECT_EQ(r.err, "ZOZodav window: 3 not running or no message queue exists\n"
                     "ZOZodav window: x not running or no message queue exists\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Dral, InvalidPlotDomainIsReportedBeforeThePrompt)
{
    Result r = dral({"-re", "40,-90", "-pd", "xyz,40,-90", "-fp", ZEV_ETC_DIR}, {}, "exit\n");
    // The expected message is 32 characters long including its line end; later error output is not
    // checked. The run still reaches the prompt, where "exit" ends it with status 0.
    EXPECT_EQ(r.err.substr(0, 32), "DOM_decode: Invalid plot domain\n");
    EXPECT_EQ(r.status, 0);
}

}  // namespace
