// Loop-window messaging.  A client finds loop window N, asks for a
// connection id and exchanges 120-byte messages with it: the first
// character of a text is the sender's connection id or the reply's status
// ('0' + the number), the rest the text and its NUL.  Over TCP a message is
// a frame of one length byte and the code character and text without the
// NUL.  The server side hands out connection ids 3 to 21 (slot + 2); slot 0
// is the reply channel of connection requests (type 2).
#include "core/mqueue.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/mess.h"
#include "core/resrc.h"
#include "core/string.h"
#include "core/system.h"
#include "msq.h"

namespace {

// This bit lies above the starting message mask 0xFFFFF, so the traces stay silent until the mask
// is widened.
constexpr unsigned DEBUG = 0x80000000u;
constexpr int NUM_SLOTS = 20;
constexpr int REPLY_TYPE = 2;   // message type of connection replies
constexpr int CLIENT_TYPE = 1;  // message type of everything clients send
constexpr int FIND_RANGE = 50;
constexpr const char *LOOPBACK = "127.0.0.1";

// One set of settings and descriptors per process, shared by the client and server calls below.
// Both sides keep their TCP socket in sock, so a process acts as one or the other at a time.
struct MqState {
    int transport = 0;  // 0 message queue, 1 TCP
    int offset = 0;
    int timeout = 20;
    void (*handler)() = nullptr;
    int qid = -1;
    int sock = -1;  // client or listening socket
    int conn = -1;  // the server's accepted connection
    bool slot[NUM_SLOTS] = {};
};
MqState st;

// The alarm fires once. A handler that returns puts queue_get back into its polling with no alarm
// pending unless it arms one itself; the default handler leaves through ZEV_exit.
void on_alarm(int)
{
    if (st.handler) st.handler();
    else MQ_intrp();
}

// Cuts the text to MQ_TEXT_LEN characters. queue_send and frame_send copy into fixed buffers
// without a check of their own and rely on this limit. A null format gives an empty text.
std::string format_text(const char *format, va_list ap)
{
    char text[MQ_TEXT_LEN + 1];
    std::vsnprintf(text, sizeof text, format ? format : "", ap);
    return text;
}

// Copies at most 118 characters of a received text, terminated.
void copy_item(char *item, const char *text, size_t len)
{
    if (!item) return;
    if (len > static_cast<size_t>(MQ_TEXT_LEN)) len = MQ_TEXT_LEN;
    std::memcpy(item, text, len);
    item[len] = '\0';
}

// Sends MQ_MSG_SIZE bytes whatever the text length; the zeroed buffer keeps stray memory out of
// the unused tail. Returns 0 when sent, unlike frame_send, which returns a byte count.
int queue_send(int msgqid, long type, char code, const std::string &text)
{
    mqueuebuf msg{};
    msg.mtype = type;
    msg.mtext[0] = code;
    std::memcpy(msg.mtext + 1, text.c_str(), text.size() + 1);
    return msgsnd(msgqid, &msg, MQ_MSG_SIZE, 0);
}

// With code '3' and text "hi" the length byte is 3 and four bytes go out: 3, '3', 'h', 'i'. The
// length counts the code character but not itself.
int frame_send(int fd, char code, const std::string &text)
{
    unsigned char frame[MQ_TEXT_LEN + 2];
    const size_t len = 1 + text.size();
    frame[0] = static_cast<unsigned char>(len);
    frame[1] = static_cast<unsigned char>(code);
    std::memcpy(frame + 2, text.data(), text.size());
    // MSG_NOSIGNAL turns a connection closed by the peer into a result of -1; a plain send would
    // raise SIGPIPE and by default end the program.
    const int res = static_cast<int>(send(fd, frame, len + 1, MSG_NOSIGNAL));
    MESS_print(DEBUG, "Send: %d %d %d => %s\n", res, static_cast<int>(len), code, text.c_str());
    return res;
}

// Reads exactly n bytes; false at the end of the stream or on an error.
bool read_full(int fd, unsigned char *buf, size_t n)
{
    // TCP keeps no message borders, so one frame may arrive in several pieces; the loop gathers
    // them and retries a read cut short by a signal.
    size_t got = 0;
    while (got < n) {
        const ssize_t r = read(fd, buf + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// Reads one frame: its code character and text.  False when nothing could
// be read.
bool frame_read(int fd, char *code, std::string &text)
{
    unsigned char len = 0;
    // Length 0 is refused because a frame holds at least its code character; the text size below
    // would otherwise wrap around.
    if (!read_full(fd, &len, 1) || len == 0) return false;
    // Holds the longest body a one-byte length can announce, 255 bytes. A text beyond 118
    // characters is cut later by copy_item.
    unsigned char body[256];
    if (!read_full(fd, body, len)) return false;
    *code = static_cast<char>(body[0]);
    text.assign(reinterpret_cast<char *>(body) + 1, static_cast<size_t>(len) - 1);
    return true;
}

// Seconds to pause after the given try of a poll for a reply.
float poll_pause(int tries)
{
    // Tries 1 and 2 follow at once, tries 3 to 200 wait 0.1 seconds each (about 20 seconds
    // together), later ones a full second.
    if (tries <= 2) return 0.0f;
    return tries <= 200 ? 0.1f : 1.0f;
}

// Polls for messages whose type is the connection id, which keeps the clients' replies apart on
// one shared queue. An empty queue or a signal means another try; any other error, such as a
// removed queue, ends the wait with -1.
int queue_get(int msgqid, int conn_id, char *item)
{
    mqueuebuf msg{};
    MQ_enable_alarm();
    ssize_t r = -1;
    for (int tries = 1;; ++tries) {
        r = msgrcv(msgqid, &msg, MQ_MSG_SIZE, conn_id, IPC_NOWAIT);
        // errno is saved before the trace, since printing may change it.
        const int err = r < 0 ? errno : 0;
        MESS_print(DEBUG, "GET-MSG:%d %d %d %d\n", conn_id, static_cast<int>(r), err, tries);
        if (r >= 0 || (err != ENOMSG && err != EINTR)) break;
        if (const float pause = poll_pause(tries); pause > 0) ZEV_sleep(pause);
    }
    MQ_disable_alarm();
    if (r < 0) {
        if (item) item[0] = '\0';
        return -1;
    }
    msg.mtext[MQ_MSG_SIZE - 1] = '\0';  // a text without its NUL ends here
    MESS_print(DEBUG, "GET:%s\n", msg.mtext);
    copy_item(item, msg.mtext + 1, std::strlen(msg.mtext + 1));
    // Undoes the sender's '0' + number. A reply sent with flag -1 also comes out as -1, but with
    // its text in the item.
    return msg.mtext[0] - '0';
}

// The connection itself picks the receiver here, so conn_id serves only the trace. The read
// blocks, and the alarm bounds it.
int socket_get(int conn_id, char *item)
{
    MQ_enable_alarm();
    char code = 0;
    std::string text;
    const bool ok = frame_read(st.sock, &code, text);
    MQ_disable_alarm();
    MESS_print(DEBUG, "Received: %d %d %d => %s\n", ok ? static_cast<int>(text.size()) + 1 : -1, conn_id, code,
               text.c_str());
    if (!ok) {
        if (item) item[0] = '\0';
        return -1;
    }
    copy_item(item, text.data(), text.size());
    return code - '0';
}

// Resetting the descriptor makes a second call do nothing, so a number reused by the system is not
// closed by mistake.
void close_fd(int &fd)
{
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

int MQ_timeout(int val)
{
    st.timeout = val;
    return 0;
}

int MQ_timeout_func(void (*func)())
{
    st.handler = func;
    return 0;
}

int MQ_offset(int ind)
{
    st.offset = ind;
    return 0;
}

int MQ_settype(int ind)
{
    st.transport = ind;
    return 0;
}

int MQ_params()
{
    RES_each_value("parameter", [](const char *item) {
        // The third character is skipped unread: "to=30" gives 30. A bare "to=" changes nothing,
        // and a value that is no number gives 0, which means no time limit.
        if (strnicmp(item, "to", 2) == 0 && std::strlen(item) > 3) st.timeout = std::atoi(item + 3);
        else if (stricmp(item, "qtype=sock") == 0) st.transport = 1;
        else if (stricmp(item, "qtype=mqueue") == 0) st.transport = 0;
    });
    return 0;
}

int MQ_enable_alarm()
{
    std::signal(SIGALRM, on_alarm);
    // A time-out of 0 or less becomes alarm(0), which cancels a pending alarm. A process has a
    // single alarm, so each call restarts the time and any MQ_disable_alarm ends it for all.
    alarm(st.timeout > 0 ? static_cast<unsigned>(st.timeout) : 0u);
    return 0;
}

int MQ_disable_alarm()
{
    alarm(0);
    return 0;
}

void MQ_intrp()
{
    MESS_print(192, "Queue not responding!!\n");
    ZEV_exit(ZEV_EXIT_TIMEOUT);
}

// The result -1 is what MQ_find takes as a free number. Over TCP every failure gives -1; with
// queues it means no such key, or key 0.
int MQ_open(int num)
{
    if (st.transport == 1) {
        close_fd(st.sock);
        st.sock = socket(AF_INET, SOCK_STREAM, 0);
        if (st.sock < 0) return -1;
        MESS_print(DEBUG, "Opened socket\n");
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(st.offset + num));
        addr.sin_addr.s_addr = inet_addr(LOOPBACK);
        if (connect(st.sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            close_fd(st.sock);
            return -1;
        }
        MESS_print(DEBUG, "Connected to socket\n");
        return 1;
    }
    std::signal(SIGALRM, on_alarm);
    // Key 0 would make a new private queue: no loop window can have it.
    const key_t key = static_cast<key_t>(st.offset + num);
    if (key == IPC_PRIVATE) return -1;
    // Without IPC_CREAT this only looks up an existing queue.
    const int id = msgget(key, 0);
    if (id >= 0) {
        st.qid = id;
        return id;
    }
    // 0 is a valid queue id, so any other failure has a code of its own.
    return errno == ENOENT ? -1 : -2;
}

// The request goes out under id -1, which MQ_sget recognises, with the user id as its text. The
// answer comes on the reply type with status 2 and the new id as text. Old replies are cleared
// first so that a stale id is not taken for this one.
int MQ_connect(int msgqid)
{
    MQ_clear(msgqid, REPLY_TYPE);
    MQ_put(msgqid, -1, "%d", static_cast<int>(getuid()));
    MQ_enable_alarm();
    char item[MQ_TEXT_LEN + 1] = "";
    const int status = MQ_get(msgqid, REPLY_TYPE, item);
    int conn = -1;
    if (status == 2) {
        conn = std::atoi(item);
        MQ_clear(msgqid, REPLY_TYPE);
    }
    MQ_disable_alarm();
    return conn;
}

int MQ_put(int msgqid, int conn_id, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const std::string text = format_text(format, ap);
    va_end(ap);
    // Ids above 9 run on past the digits: 10 becomes ':' and 21 becomes 'E'. The receiver
    // subtracts '0' again.
    const char code = static_cast<char>('0' + conn_id);
    if (st.transport == 1) return frame_send(st.sock, code, text);
    // msgsnd blocks while the queue is full, so the send needs the alarm too.
    MQ_enable_alarm();
    const int res = queue_send(msgqid, CLIENT_TYPE, code, text);
    MQ_disable_alarm();
    MESS_print(DEBUG, "PUT:%d:%s\n", conn_id, text.c_str());
    return res;
}

int MQ_get(int msgqid, int conn_id, char *item)
{
    if (st.transport == 1) return socket_get(conn_id, item);
    return queue_get(msgqid, conn_id, item);
}

int MQ_find(int ind)
{
    for (int n = ind; n < ind + FIND_RANGE; ++n) {
        const int r = MQ_open(n);
        // Only -1 counts as free; -2, such as a queue this user may not open, counts as taken.
        if (r == -1) return n;
        if (st.transport == 1) close_fd(st.sock);
    }
    return -1;
}

int MQ_create(int num)
{
    if (num == -1) return -2;
    if (st.transport == 1) {
        close_fd(st.sock);
        st.sock = socket(AF_INET, SOCK_STREAM, 0);
        if (st.sock < 0) return -1;
        const int on = 1;
        // Lets the port be bound again while old connections on it still linger in the TCP wait
        // state.
        setsockopt(st.sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(st.offset + num));
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        const int b = bind(st.sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        MESS_print(DEBUG, "Socket bind on port: %d - %d\n", st.offset + num, b);
        if (b != 0) {
            close_fd(st.sock);
            return -1;
        }
        const int l = listen(st.sock, 100);
        MESS_print(DEBUG, "Socket listen...: %d\n", l);
        close_fd(st.conn);
        int nb = 1;
        // A non-blocking listening socket makes accept in MQ_sget return at once when no client
        // waits.
        ioctl(st.sock, FIONBIO, &nb);
        return 1;
    }
    // IPC_EXCL makes an existing key fail, so the slots below are cleared only for a queue that is
    // really new.
    const int id = msgget(static_cast<key_t>(st.offset + num), IPC_CREAT | IPC_EXCL | 0600);
    if (id >= 0) {
        for (bool &s : st.slot) s = false;
    }
    return id;
}

// Over TCP one client is served at a time: its connection is kept across calls until a read fails,
// and further clients wait in the listen backlog.
int MQ_sget(int msgqid, int *conn_id, char *item)
{
    if (msgqid < 0) return -1;
    char code = 0;
    std::string text;
    if (st.transport == 1) {
        if (st.conn < 0) {
            sockaddr_in peer{};
            socklen_t len = sizeof peer;
            st.conn = accept(st.sock, reinterpret_cast<sockaddr *>(&peer), &len);
            if (st.conn < 0) {
                MESS_print(DEBUG, "Accept failed\n");
                std::perror("accept");
                return -1;
            }
            // frame_read takes any read error but EINTR for a disconnect, so the accepted socket
            // has to block.
            int nb = 0;
            ioctl(st.conn, FIONBIO, &nb);
            MESS_print(DEBUG, "Connection made from %X on port %d\n", ntohl(peer.sin_addr.s_addr),
                       ntohs(peer.sin_port));
        }
        if (!frame_read(st.conn, &code, text)) {
            MESS_print(DEBUG, "Client disconnect\n");
            close_fd(st.conn);
            return -1;
        }
    } else {
        if (conn_id) *conn_id = -1;
        mqueuebuf msg{};
        if (msgrcv(msgqid, &msg, MQ_MSG_SIZE, CLIENT_TYPE, IPC_NOWAIT) < 0) return -1;
        msg.mtext[MQ_MSG_SIZE - 1] = '\0';
        MESS_print(DEBUG, "SGET:%s\n", msg.mtext);
        code = msg.mtext[0];
        text = msg.mtext + 1;
    }
    if (item) item[0] = '\0';
    // '0' - 1 is the code MQ_put makes from connection id -1.
    if (code == '0' - 1) {  // a connection request
        // Takes the lowest free slot from 1 up: with slots 1 and 2 in use, s is 3 and the client
        // becomes connection 5.
        int s = 1;
        while (s < NUM_SLOTS && st.slot[s]) ++s;
        if (s == NUM_SLOTS) {
            // Nothing to give: the client gets no reply and runs into its
            // time-out.
            if (conn_id) *conn_id = -1;
            return -1;
        }
        // MQ_sput refuses a slot not in use. Slot 0 is opened just for this reply, so ordinary
        // sends to type 2 are turned away.
        st.slot[0] = true;
        MQ_sput(msgqid, REPLY_TYPE, 2, "%d", s + 2);
        st.slot[0] = false;
        st.slot[s] = true;
        if (conn_id) *conn_id = s + 2;
        return 2;
    }
    if (conn_id) *conn_id = code - '0';
    copy_item(item, text.data(), text.size());
    return 1;
}

int MQ_sput(int msgqid, int conn_id, int flag, const char *format, ...)
{
    if (msgqid < 0 || conn_id < 0) return -1;
    // Ids 2 to 21 map to slots 0 to 19; anything else is refused before the slot table is read.
    const int s = conn_id - 2;
    if (s < 0 || s >= NUM_SLOTS || !st.slot[s]) return -1;
    va_list ap;
    va_start(ap, format);
    const std::string text = format_text(format, ap);
    va_end(ap);
    const char code = static_cast<char>('0' + flag);
    // The slot is free for a new client from here on, yet this last reply still goes out.
    if (flag < 0) st.slot[s] = false;
    if (st.transport == 1) return frame_send(st.conn, code, text);
    const int res = queue_send(msgqid, conn_id, code, text);
    MESS_print(DEBUG, "SPUT:%d:%s:", conn_id, text.c_str());
    return res;
}

int MQ_clear(int msgqid, int index)
{
    if (st.transport == 1) return 0;
    mqueuebuf msg{};
    // The loop ends when msgrcv fails, normally because nothing of the type is left. Type 0 would
    // match messages of every type.
    while (msgrcv(msgqid, &msg, MQ_MSG_SIZE, index, IPC_NOWAIT) >= 0) {
    }
    return -1;
}

int MQ_del(int msgqid)
{
    if (st.transport == 1) {
        close_fd(st.conn);
        close_fd(st.sock);
        return 0;
    }
    // Removing the queue discards what waits in it; a client still polling then gets an error
    // other than ENOMSG and stops with -1.
    if (msgqid >= 0) msgctl(msgqid, IPC_RMID, nullptr);
    return 0;
}
