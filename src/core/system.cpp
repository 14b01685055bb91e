// Process and terminal services: the version text, exit, background runs,
// child processes and their table, sleeping and elapsed time, the process
// size, and the line prompts through which every module asks the user.
#include "core/system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "zev.h"

namespace {

constexpr const char *VERSION = "5.60.2-LINUX-X11";
constexpr int NAME_LEN = 14;     // characters kept of a child's name
constexpr int LINE_LEN = 79;     // characters of a prompt line that count
constexpr int PROMPTL_LEN = 20;  // answer field of ZEV_promptl (19 characters)
constexpr int PROMPTL_BUF = 81;  // buffer ZEV_promptl allocates
constexpr int FREE_SLOT = -1;

struct ProcSlot {
    int id = FREE_SLOT;
    std::string name;
};

struct State {
    ProcSlot slots[ZEV_MAX_PROC];
    int numproc = 0;
    std::string infile;
    std::string outfile;
    struct timeval start {};
    float slept = 0.0f;
    int run_status = 0;       // first failure of the run, 0 when none
    FILE *input = nullptr;    // NULL: standard input
    ZEV_clock clock = nullptr;  // NULL: gettimeofday

    void reset() { *this = State(); }
};

State st;

void read_clock(struct timeval *now)
{
    if (st.clock)
        st.clock(now);
    else
        gettimeofday(now, nullptr);
}

bool valid_slot(int proc) { return proc >= 0 && proc < ZEV_MAX_PROC; }

// ---- children ----

// In a child: puts `path` on descriptor `fd`; false when it cannot be opened.
bool redirect(const char *path, int flags, int fd)
{
    int f = open(path, flags, 0666);
    if (f < 0) return false;
    if (f != fd) {
        dup2(f, fd);
        close(f);
    }
    return true;
}

// Waits for `pid`, freeing the slots of recorded children that end meanwhile.
int wait_child(pid_t pid)
{
    for (;;) {
        int status = 0;
        pid_t w = wait(&status);
        if (w < 0) {
            if (errno == EINTR) continue;
            MESS_print(192, "ZEV_run: lost the child process: %s\n", std::strerror(errno));
            return -1;
        }
        if (w == pid) {
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
            return -1;
        }
        int slot = ZEV_proc(w);
        if (slot >= 0) ZEV_clr_proc(slot);
    }
}

bool has_free_slot()
{
    for (const ProcSlot &s : st.slots)
        if (s.id < 0) return true;
    return false;
}

// ---- prompts ----

// Prints the prompt and reads one line: the first LINE_LEN characters
// without line end and trailing blanks.  The end of input gives "".
std::string read_line(const char *prompt)
{
    MESS_print(15, "%s", prompt ? prompt : "");
    FILE *in = st.input ? st.input : stdin;
    std::string line;
    int c;
    while ((c = std::fgetc(in)) != EOF && c != '\n')
        if (line.size() < LINE_LEN) line += static_cast<char>(c);
    char buf[LINE_LEN + 1];
    std::snprintf(buf, sizeof buf, "%s", line.c_str());
    wstrim_string(buf);
    return buf;
}

// The first blank-separated word of `line`, cut to `max` characters.
std::string first_word(const std::string &line, size_t max)
{
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = line.find_first_of(" \t", b);
    std::string word = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    if (word.size() > max) word.resize(max);
    return word;
}

// Prompts until a line that is no command; the answer's first word (at most
// length-1 characters) goes into `str`.  `whole_line` offers the whole line
// to ZEV_set_command, else only the first word.
void prompt_word(const char *prompt, char *str, int length, bool whole_line)
{
    for (;;) {
        std::string line = read_line(prompt);
        std::string word = first_word(line, static_cast<size_t>(length - 1));
        std::snprintf(str, static_cast<size_t>(length), "%s", word.c_str());
        if (!ZEV_set_command(whole_line ? line.c_str() : first_word(line, LINE_LEN).c_str())) return;
    }
}

// Prompts until an empty line or one beginning with a number, which
// `parse` reads (true when the line begins with one).
template <typename T, typename Parse>
T prompt_number(const char *prompt, Parse parse)
{
    for (;;) {
        std::string line = read_line(prompt);
        if (first_word(line, LINE_LEN).empty()) return 0;
        if (ZEV_set_command(line.c_str())) continue;
        T value{};
        if (parse(line.c_str(), value)) return value;
    }
}

}  // namespace

// ---- version and exit ----

const char *ZEV_version() { return VERSION; }

void ZEV_exit(int status)
{
    std::fflush(nullptr);
    std::exit(status);
}

int ZEV_get_pid() { return static_cast<int>(getpid()); }

void ZEV_set_run_status(int status)
{
    if (st.run_status == 0) st.run_status = status;
}

int ZEV_get_run_status() { return st.run_status; }

// ---- background and children ----

int ZEV_back_proc()
{
    // /dev/null is opened before the split so that a failure is reported
    // while the run still has its terminal.
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd < 0) {
        MESS_print(192, "ZEV_back_proc: unable to open /dev/null: %s\n", std::strerror(errno));
        return 0;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        MESS_print(192, "ZEV_back_proc: unable to start a process: %s\n", std::strerror(errno));
        close(null_fd);
        return 0;
    }
    if (pid > 0) ZEV_exit(st.run_status);

    std::signal(SIGINT, SIG_DFL);
    for (int fd = 0; fd <= 2; ++fd) dup2(null_fd, fd);
    if (null_fd > 2) close(null_fd);
    setpgid(0, 0);
    return 1;
}

int ZEV_run(const char *filename, char *const argv[], char *const env[], int flag)
{
    if (!filename || !argv || !argv[0]) {
        MESS_print(192, "ZEV_run: no program given\n");
        return -1;
    }
    const bool background = flag & 2;
    if (background && !has_free_slot()) {
        MESS_print(192, "ZEV_run: no free process slot for %s\n", filename);
        return -1;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        MESS_print(192, "ZEV_run: unable to start a process: %s\n", std::strerror(errno));
        return -1;
    }
    if (pid == 0) {
        std::signal(SIGINT, SIG_DFL);
        const char *in = st.infile.empty() ? (background ? "/dev/null" : nullptr) : st.infile.c_str();
        if (in && !redirect(in, O_RDONLY, 0)) _exit(ZEV_EXIT_FAILURE);
        if (!st.outfile.empty() && !redirect(st.outfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 1))
            _exit(ZEV_EXIT_FAILURE);
        if (background) setpgid(0, 0);
        if ((flag & 1) && chdir(filename) != 0) {
            // `filename` names no directory: the child stays where it is
        }
        if (env)
            execvpe(filename, argv, env);
        else
            execvp(filename, argv);
        MESS_print(48, "Running %s: %s\n", filename, std::strerror(errno));
        std::fflush(nullptr);
        _exit(ZEV_EXIT_EXEC);
    }
    if (background) return ZEV_add_proc(static_cast<int>(pid), argv[0]);
    return wait_child(pid);
}

int ZEV_run_func(int (*func)(int), int arg)
{
    if (!func) return -1;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        MESS_print(192, "ZEV_run_func: unable to start a process: %s\n", std::strerror(errno));
        return -1;
    }
    if (pid == 0) {
        std::signal(SIGINT, SIG_DFL);
        int status = func(arg);
        std::fflush(nullptr);
        _exit(status);
    }
    return wait_child(pid);
}

int ZEV_set_infile(const char *name)
{
    st.infile = name ? name : "";
    return 1;
}

int ZEV_set_outfile(const char *name)
{
    st.outfile = name ? name : "";
    return 1;
}

int ZEV_add_proc(int pid, const char *name)
{
    for (int i = 0; i < ZEV_MAX_PROC; ++i) {
        ProcSlot &s = st.slots[i];
        if (s.id >= 0) continue;
        s.id = pid;
        s.name = name ? std::string(name).substr(0, NAME_LEN) : "";
        if (i >= st.numproc) st.numproc = i + 1;
        return i;
    }
    return -1;
}

int ZEV_numproc() { return st.numproc; }

int ZEV_proc(int pid)
{
    if (pid < 0) return -1;
    for (int i = 0; i < ZEV_MAX_PROC; ++i)
        if (st.slots[i].id == pid) return i;
    return -1;
}

int ZEV_proc_id(int proc) { return valid_slot(proc) ? st.slots[proc].id : FREE_SLOT; }

const char *ZEV_proc_name(int proc) { return valid_slot(proc) ? st.slots[proc].name.c_str() : nullptr; }

int ZEV_set_proc(int proc, int value)
{
    if (!valid_slot(proc)) return -1;
    st.slots[proc].id = value;
    return 0;
}

int ZEV_clr_proc(int proc)
{
    if (!valid_slot(proc)) return -1;
    st.slots[proc] = ProcSlot();
    return 0;
}

int ZEV_chk_proc(int proc)
{
    if (!valid_slot(proc)) return 0;
    int id = st.slots[proc].id;
    if (id < 0) return 0;
    if (kill(static_cast<pid_t>(id), 0) == 0) return 1;
    ZEV_clr_proc(proc);
    return 0;
}

// ---- time and size ----

int ZEV_sleep(float secs)
{
    if (!(secs > 0.0f)) return -1;
    st.slept += secs;
    double whole = std::floor(static_cast<double>(secs));
    struct timespec req {};
    req.tv_sec = static_cast<time_t>(whole);
    req.tv_nsec = static_cast<long>((secs - whole) * 1e9);
    struct timespec rem {};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
    return 0;
}

int ZEV_init_time()
{
    read_clock(&st.start);
    st.slept = 0.0f;
    return 0;
}

float ZEV_elapse_time()
{
    struct timeval now {};
    read_clock(&now);
    long sec = now.tv_sec - st.start.tv_sec;
    long usec = now.tv_usec - st.start.tv_usec;
    if (usec < 0) {
        usec += 1000000;
        --sec;
    }
    return static_cast<float>(sec) + static_cast<float>(usec) * 1e-6f;
}

long ZEV_get_virt_mem()
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", ZEV_get_pid());
    std::ifstream in(path);
    if (!in) return 0;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name (field 2) is in parentheses and may hold blanks, so
    // fields are counted after its closing parenthesis: field 23 is the 21st.
    size_t paren = text.rfind(')');
    if (paren == std::string::npos) return 0;
    std::istringstream fields(text.substr(paren + 1));
    std::string field;
    for (int i = 0; i < 21; ++i)
        if (!(fields >> field)) return 0;
    char *end = nullptr;
    long size = std::strtol(field.c_str(), &end, 10);
    return (end && *end == '\0') ? size : 0;
}

// ---- prompts ----

char *ZEV_prompts(const char *prompt, char *str, int length)
{
    if (length < 2) length = 2;
    if (!str) {
        str = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
        if (!str) return nullptr;
    }
    prompt_word(prompt, str, length, true);
    return str;
}

char *ZEV_promptl(const char *prompt, char *str)
{
    if (!str) {
        str = static_cast<char *>(std::malloc(PROMPTL_BUF));
        if (!str) return nullptr;
    }
    prompt_word(prompt, str, PROMPTL_LEN, false);
    return str;
}

float ZEV_promptf(const char *prompt)
{
    return prompt_number<float>(prompt, [](const char *text, float &value) {
        char *end = nullptr;
        float v = std::strtof(text, &end);
        if (end == text || !std::isfinite(v)) return false;
        value = v;
        return true;
    });
}

int ZEV_promptd(const char *prompt)
{
    return prompt_number<int>(prompt, [](const char *text, int &value) {
        char *end = nullptr;
        errno = 0;
        long v = std::strtol(text, &end, 10);
        if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
        value = static_cast<int>(v);
        return true;
    });
}

int ZEV_set_command(const char *string)
{
    if (!string) return 0;
    while (*string == ' ' || *string == '\t') ++string;
    if (strnicmp(string, "exit", 4) == 0) ZEV_exit(ZEV_EXIT_NORMAL);
    if (strnicmp(string, "set", 3) != 0) return 0;

    // The command word (any word beginning with "set"), the resource name
    // up to a blank or '=', then the value after blanks and '='.
    std::string text(string);
    size_t p = text.find_first_of(" \t=");
    p = p == std::string::npos ? text.size() : text.find_first_not_of(" \t", p);
    if (p == std::string::npos) p = text.size();
    size_t e = text.find_first_of(" \t=", p);
    if (e == std::string::npos) e = text.size();
    std::string name = text.substr(p, e - p);
    if (name.empty()) {
        MESS_print(2048, "Set resources\n");
        RES_list();
        MESS_print(2048, "\n");
        return 1;
    }
    size_t v = text.find_first_not_of(" \t=", e);
    std::string value = v == std::string::npos ? "" : text.substr(v);
    RES_put(name.c_str(), value.c_str());
    return 1;
}

void ZEV_set_prompt_input(FILE *input) { st.input = input; }

void ZEV_set_clock(ZEV_clock clock) { st.clock = clock; }

void ZEV_reset() { st.reset(); }
