// Cases that end the process, run in a helper process: too many X errors,
// a lost connection, and no X server at all.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct HelperRun {
    int status = -1;  // exit status, -1 when not exited normally
    std::string out;
    std::string err;
};

std::string read_all(int fd)
{
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Runs the helper with `args`; `display` replaces DISPLAY when not NULL.
HelperRun run_helper(const std::vector<std::string> &args, const char *display = nullptr)
{
    const std::string path = std::string(ZEV_HELPER_DIR) + "/gks_xerr_helper";
    int out[2], err[2];
    HelperRun r;
    if (pipe(out) != 0 || pipe(err) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(err[0]);
        if (display) setenv("DISPLAY", display, 1);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(path.c_str()));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    // stderr may be large (25 error lines): read it before stdout.
    r.err = read_all(err[0]);
    r.out = read_all(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

int count(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

TEST(GksProcess, NoServerFailsToConnect)
{
    HelperRun r = run_helper({"nodisplay"}, ":987");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "gopen_ws -1\n");
    EXPECT_EQ(r.err, "gopen_ws: unable to connect to display\n");
}

class GksProcessX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
    }
};

TEST_F(GksProcessX, TwentyFourErrorsAreReportedAndSurvived)
{
    HelperRun r = run_helper({"errors", "24"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "done\n");
    EXPECT_EQ(count(r.err, "X11 error: "), 24);
    EXPECT_EQ(count(r.err, "too many errors"), 0);
    // The error text and the request name.
    EXPECT_NE(r.err.find("X11 error: BadPixmap"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" in X_FreePixmap\n"), std::string::npos) << r.err;
}

TEST_F(GksProcessX, TwentyFifthErrorEndsTheProcess)
{
    HelperRun r = run_helper({"errors", "30"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(count(r.err, "X11 error: "), 26);  // 25 reports and the last word
    const std::string tail = "X11 error: too many errors\n";
    ASSERT_GE(r.err.size(), tail.size());
    EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
}

TEST_F(GksProcessX, LostConnectionEndsTheProcess)
{
    HelperRun r = run_helper({"lost"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Fatal X11 Error\n"), std::string::npos) << r.err;
}

}  // namespace
