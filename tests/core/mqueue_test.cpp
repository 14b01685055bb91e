// Loop-window messaging: the server's connection table, the TCP frame, the
// look-up of loop windows, the client's time-out, and whole conversations
// of resource decoding with a loop window served from a child process, over
// the message queue and over TCP.  Every test uses key and port offsets of
// its own and removes its queues.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/mess.h"
#include "core/mqueue.h"
#include "core/resrc.h"
#include "msq.h"
#include "zevresrc.h"

namespace {

std::string &captured()
{
    // The static is built on the first call, and the writer and the tests share this one string,
    // so SetUp has to empty it before each test.
    static std::string s;
    return s;
}
void capture(M_type, const std::string &text) { captured() += text; }

// A key offset no other test or run uses at the same time.
int key_offset(int salt) { return 0x5A000000 + ((getpid() & 0x3FFF) << 6) + salt * 4; }
int port_offset() { return 20000 + (getpid() % 20000); }

class LoopWindow : public ::testing::Test {
protected:
    // Message queues outlive the process that made them, so their ids are kept here for TearDown
    // to remove, also when an ASSERT leaves the test early.
    std::vector<int> queues;
    void SetUp() override
    {
        captured().clear();
        MESS_reset();
        MESS_set_writer(capture);
        MQ_settype(0);
        MQ_timeout(20);
    }
    void TearDown() override
    {
        for (int q : queues) msgctl(q, IPC_RMID, nullptr);
        MQ_settype(0);
        MQ_offset(0);
        MESS_set_writer(nullptr);
        MESS_reset();
    }
    // Records successful message queues only. A TCP server must not pass through here, because
    // TearDown hands each id to msgctl.
    int create(int num)
    {
        const int q = MQ_create(num);
        if (q >= 0) queues.push_back(q);
        return q;
    }
};

TEST_F(LoopWindow, ConnectionIdsRunFrom3AndAFullTableRepliesNothing)
{
    MQ_offset(key_offset(1));
    const int q = create(0);
    ASSERT_GE(q, 0);
    // Twenty connection requests waiting at once.
    for (int i = 0; i < 20; ++i) {
        // Zeroed first, since the whole MQ_MSG_SIZE is sent and not just the formatted text.
        mqueuebuf m{};
        m.mtype = 1;
        std::snprintf(m.mtext, sizeof m.mtext, "/%d", 1000 + i);
        ASSERT_EQ(msgsnd(q, &m, MQ_MSG_SIZE, 0), 0);
    }
    char item[MQ_TEXT_LEN + 1];
    for (int i = 0; i < 19; ++i) {
        int conn = 0;
        // A result of 2 marks a connection request, which MQ_sget has already answered itself; 1
        // marks an ordinary request.
        ASSERT_EQ(MQ_sget(q, &conn, item), 2);
        EXPECT_EQ(conn, 3 + i);
    }
    int conn = 0;
    EXPECT_EQ(MQ_sget(q, &conn, item), -1);
    EXPECT_EQ(conn, -1);
    // 19 replies of type 2, "2" and the id; none for the twentieth.
    int replies = 0;
    mqueuebuf m{};
    // Type 2 picks out the replies to connection requests, and IPC_NOWAIT ends the loop once none
    // is left instead of blocking.
    while (msgrcv(q, &m, MQ_MSG_SIZE, 2, IPC_NOWAIT) >= 0) {
        EXPECT_EQ(std::string(m.mtext), "2" + std::to_string(3 + replies));
        ++replies;
    }
    EXPECT_EQ(replies, 19);

    // Replies: only to connections in use; a negative status frees the slot.
    EXPECT_EQ(MQ_sput(q, 3, -1, "bye"), 0);
    EXPECT_EQ(MQ_sput(q, 3, 0, "again"), -1);
    EXPECT_EQ(MQ_sput(q, 25, 0, "x"), -1);
    EXPECT_EQ(MQ_sput(-1, 4, 0, "x"), -1);
    // Replies to a connection carry its id as message type, here 3. The status is the first
    // character: '/' comes just before '0' in ASCII, so it stands for -1.
    ASSERT_GE(msgrcv(q, &m, MQ_MSG_SIZE, 3, IPC_NOWAIT), 0);
    EXPECT_EQ(std::string(m.mtext), "/bye");

    // A request from connection 5 with a text that fills the message and
    // carries no NUL: at most 118 characters arrive.
    std::memset(m.mtext, 'x', sizeof m.mtext);
    m.mtype = 1;
    m.mtext[0] = '5';
    ASSERT_EQ(msgsnd(q, &m, MQ_MSG_SIZE, 0), 0);
    EXPECT_EQ(MQ_sget(q, &conn, item), 1);
    EXPECT_EQ(conn, 5);
    EXPECT_EQ(std::strlen(item), 118u);
    EXPECT_EQ(MQ_clear(q, 2), -1);
}

// MQ_find gives the first free number from its argument upwards: 7 while nothing exists, 8 once
// window 7 has been created. A number already taken (-1) and a negative number (-2) fail with
// different results.
TEST_F(LoopWindow, FindingLoopWindowsAndTheirAbsence)
{
    MQ_offset(key_offset(2));
    EXPECT_EQ(MQ_open(7), -1);
    EXPECT_EQ(MQ_find(7), 7);
    ASSERT_GE(create(7), 0);
    EXPECT_EQ(MQ_open(7), queues.back());
    EXPECT_EQ(MQ_find(7), 8);
    EXPECT_EQ(MQ_create(7), -1);  // exists already
    EXPECT_EQ(MQ_create(-1), -2);
}

// The test plays the server on a plain socket, so the bytes of the frame are checked without
// relying on the library's own reading side.
TEST_F(LoopWindow, TcpFrameIsLengthCodeAndText)
{
    const int base = port_offset();
    MQ_offset(base);
    const int lsock = socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    setsockopt(lsock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(base + 1));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(lsock, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(lsock);
        GTEST_SKIP() << "port " << base + 1 << " in use";
    }
    // Must come before MQ_open: the kernel completes the client's connection from the backlog, so
    // one thread can open, send and only then accept.
    listen(lsock, 1);
    MQ_settype(1);
    ASSERT_EQ(MQ_open(1), 1);
    MQ_put(1, 3, "%s", "query res title");
    const int c = accept(lsock, nullptr, nullptr);
    ASSERT_GE(c, 0);
    unsigned char buf[64];
    ssize_t got = 0;
    // TCP may deliver the frame in pieces, so reading goes on until all 17 bytes are there: one
    // for the length, one for the code and 15 of text. The length byte holds 16, as it does not
    // count itself.
    while (got < 17) {
        const ssize_t r = read(c, buf + got, sizeof buf - static_cast<size_t>(got));
        if (r <= 0) break;
        got += r;
    }
    ASSERT_EQ(got, 17);
    EXPECT_EQ(buf[0], 16);
    EXPECT_EQ(buf[1], '3');
    EXPECT_EQ(std::string(reinterpret_cast<char *>(buf) + 2, 15), "query res title");
    // A reply frame: status 0 and a value.
    const unsigned char reply[] = {4, '0', 'u', 's', '\n'};
    ASSERT_EQ(write(c, reply, sizeof reply), 5);
    char item[MQ_TEXT_LEN + 1];
    EXPECT_EQ(MQ_get(1, 3, item), 0);
    EXPECT_STREQ(item, "us\n");
    close(c);
    EXPECT_EQ(MQ_get(1, 3, item), -1);  // closed
    EXPECT_STREQ(item, "");
    MQ_del(1);
    close(lsock);
}

// The client ends its whole process on a time-out, so it runs in a child. Nobody reads the queue,
// and the _exit(0) after MQ_connect is reached only if the call returns, which the check for
// status 7 would reveal.
TEST_F(LoopWindow, SilentServerEndsTheClientWithStatus7)
{
    MQ_offset(key_offset(3));
    const int q = create(0);
    ASSERT_GE(q, 0);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        MESS_set_writer(nullptr);
        MESS_reset();
        MQ_timeout(1);
        MQ_connect(q);
        _exit(0);
    }
    // The parent's copy of the write end has to go, or the read loop below would never see the end
    // of the pipe.
    close(err[1]);
    std::string text;
    char buf[256];
    ssize_t n;
    while ((n = read(err[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_NE(text.find("Queue not responding!!"), std::string::npos) << text;
}

// A loop window that holds "plot_domain" = "us" and logs every request it
// gets into `log_fd`, one a line, until "quit".
void serve(int q, int log_fd)
{
    char item[MQ_TEXT_LEN + 1];
    // The deadline ends the child even if the client never sends "quit", so the parent's waitpid
    // cannot hang on it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        int conn = -1;
        const int r = MQ_sget(q, &conn, item);
        if (r != 1) {
            // A connection request (2) is followed at once by the next look; any other result
            // waits 2 ms so that polling does not keep the processor busy.
            if (r != 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        const std::string req = item;
        const std::string line = req + "\n";
        if (write(log_fd, line.data(), line.size()) < 0) break;
        // An answer to a query is two replies: the value with status 0, then an empty one with
        // status 1.
        if (req == "query res plot_domain") {
            MQ_sput(q, conn, 0, "%s", "us\n");
            MQ_sput(q, conn, 1, "%s", "");
        } else if (req.rfind("query res ", 0) == 0) {
            MQ_sput(q, conn, 0, "%s", "!unset");
            MQ_sput(q, conn, 1, "%s", "");
        } else if (req == "quit") {
            MQ_sput(q, conn, -1, "%s", "bye");
            return;
        } else {
            MQ_sput(q, conn, 1, "%s", "ok");
        }
    }
}

class Conversation : public LoopWindow, public ::testing::WithParamInterface<int> {};

TEST_P(Conversation, ValuesComeFromTheLoopWindowAndOptionsGoBack)
{
    const int transport = GetParam();
    MQ_settype(transport);
    MQ_offset(transport == 1 ? port_offset() : key_offset(4));
    // The server exists before the fork, so the child inherits it and the client finds window 5
    // without waiting for the child to start.
    const int q = transport == 1 ? MQ_create(5) : create(5);
    if (transport == 1 && q < 0) GTEST_SKIP() << "port in use";
    ASSERT_GE(q, 0);
    int log[2];
    ASSERT_EQ(pipe(log), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        close(log[0]);
        // The listening socket is polled: its "accept" reports are not wanted.
        if (transport == 1) freopen("/dev/null", "w", stderr);
        serve(q, log[1]);
        if (transport == 1) MQ_del(q);
        // _exit keeps the child out of the fixture's TearDown and the rest of the test run, which
        // belong to the parent.
        _exit(0);
    }
    close(log[1]);

    char prog[] = "looptest", df[] = "-df", item[] = "#5", ti[] = "-ti", val[] = "hello";
    char *argv[] = {prog, df, item, ti, val, nullptr};
    res_type keys[] = {RES_plot_domain, RES_title, RES_null};
    res_type pos[] = {RES_null};
    RES_init(5, argv, keys, pos);
    if (transport == 1) MQ_del(q);

    std::string requests;
    char buf[512];
    ssize_t n;
    while ((n = read(log[0], buf, sizeof buf)) > 0) requests.append(buf, static_cast<size_t>(n));
    close(log[0]);
    int status = 0;
    waitpid(pid, &status, 0);

    ASSERT_NE(RES_get("plot_domain"), nullptr);
    EXPECT_STREQ(RES_get("plot_domain"), "us");
    EXPECT_STREQ(RES_get("title"), "hello");
    // Both keys are queried first. The title was given on the command line, so it replaces
    // "!unset" and is sent back with "set"; plot_domain came from the window and is not.
    EXPECT_EQ(requests, "query res plot_domain\nquery res title\nset res title hello\nquit\n");
    EXPECT_EQ(captured().find("ZOZodav"), std::string::npos) << captured();
}

INSTANTIATE_TEST_SUITE_P(Transports, Conversation, ::testing::Values(0, 1));

TEST_F(LoopWindow, AbsentLoopWindowIsReportedAndSkipped)
{
    MQ_offset(key_offset(5));
    char prog[] = "looptest", df[] = "-df", item[] = "#9", pd[] = "-pd", val[] = "eu";
    char *argv[] = {prog, df, item, pd, val, nullptr};
    res_type keys[] = {RES_plot_domain, RES_null};
    res_type pos[] = {RES_null};
    // No queue was created under this offset, so decoding reports window 9 and goes on with the
    // command line's value.
    RES_init(5, argv, keys, pos);
    EXPECT_NE(captured().find("ZOZodav window: 9 not running or no message queue exists\n"), std::string::npos);
    EXPECT_STREQ(RES_get("plot_domain"), "eu");
}

}  // namespace
