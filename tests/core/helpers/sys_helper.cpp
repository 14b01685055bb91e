// Test helper for the process services: runs the calls that fork, exit or
// move into the background, so that the test process itself never does.
//   sys_helper back <marker>    ZEV_back_proc; once <marker>.go exists the child
//                               describes itself in <marker>
//   sys_helper prompt s|l|f|d   one prompt on standard input, then exit status 3
//   sys_helper run <dir>        ZEV_run and ZEV_run_func cases, one "key=value" line each
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "zev.h"

namespace {

std::string link_of(int fd)
{
    char path[64], target[256];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(path, target, sizeof target - 1);
    if (n < 0) return "?";
    target[n] = '\0';
    return target;
}

int back(const char *marker)
{
    std::printf("before split\n");
    if (!ZEV_back_proc()) {
        std::printf("no background\n");
        return 1;
    }
    std::printf("child output\n");  // must vanish into /dev/null
    // Wait for the test to say it saw the parent end.
    std::string go = std::string(marker) + ".go";
    for (int i = 0; i < 1000 && access(go.c_str(), F_OK) != 0; ++i) usleep(10000);
    std::ofstream out(std::string(marker) + ".tmp");
    out << "fd0=" << link_of(0) << " fd1=" << link_of(1) << " fd2=" << link_of(2)
        << " leader=" << (getpgrp() == getpid() ? 1 : 0) << "\n";
    out.close();
    std::rename((std::string(marker) + ".tmp").c_str(), marker);
    return 0;
}

int prompt(const char *kind)
{
    char word[100] = "";
    switch (kind[0]) {
    case 's': std::printf("answer=%s\n", ZEV_prompts("? ", word, 10)); break;
    case 'l': std::printf("answer=%s\n", ZEV_promptl("? ", word)); break;
    case 'f': std::printf("answer=%g\n", ZEV_promptf("? ")); break;
    default: std::printf("answer=%d\n", ZEV_promptd("? ")); break;
    }
    return 3;
}

int seven(int arg) { return arg + 4; }

int run(const std::string &dir)
{
    char *const fg[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                        const_cast<char *>("echo to-out; exit 5"), nullptr};
    std::string out = dir + "/out.txt";
    ZEV_set_outfile(out.c_str());
    std::printf("fg=%d\n", ZEV_run("sh", fg, nullptr, 0));

    char *const env_cmd[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                             const_cast<char *>("echo \"v=$ZEVTEST\""), nullptr};
    char *const env[] = {const_cast<char *>("ZEVTEST=abc"), nullptr};
    ZEV_set_outfile((dir + "/env.txt").c_str());
    std::printf("env=%d\n", ZEV_run("sh", env_cmd, env, 0));

    char *const cat[] = {const_cast<char *>("cat"), nullptr};
    ZEV_set_infile((dir + "/in.txt").c_str());
    ZEV_set_outfile((dir + "/cat.txt").c_str());
    std::printf("cat=%d\n", ZEV_run("cat", cat, nullptr, 0));

    ZEV_set_infile((dir + "/missing/in.txt").c_str());
    std::printf("noinput=%d\n", ZEV_run("cat", cat, nullptr, 0));
    ZEV_set_infile(nullptr);
    ZEV_set_outfile(nullptr);

    char *const none[] = {const_cast<char *>("no-such-program-here"), nullptr};
    std::printf("noexec=%d\n", ZEV_run("no-such-program-here", none, nullptr, 0));
    std::printf("func=%d\n", ZEV_run_func(seven, 3));

    // A background child: standard input from /dev/null, its own group.
    char *const bg[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                        const_cast<char *>("cat; cut -d' ' -f5 /proc/$$/stat; echo $$"), nullptr};
    ZEV_set_outfile((dir + "/bg.txt").c_str());
    int slot = ZEV_run("sh", bg, nullptr, 2);
    ZEV_set_outfile(nullptr);
    std::printf("bg_slot=%d name=%s\n", slot, ZEV_proc_name(slot));
    int status = 0;
    waitpid(ZEV_proc_id(slot), &status, 0);
    ZEV_clr_proc(slot);

    // A background child ending while a foreground one runs has its slot freed.
    char *const quick[] = {const_cast<char *>("true"), nullptr};
    char *const slow[] = {const_cast<char *>("sh"), const_cast<char *>("-c"),
                          const_cast<char *>("sleep 0.3; exit 4"), nullptr};
    int q = ZEV_run("true", quick, nullptr, 2);
    std::printf("quick_slot=%d\n", q);
    std::printf("slow=%d\n", ZEV_run("sh", slow, nullptr, 0));
    std::printf("quick_after=%d\n", ZEV_proc_id(q));

    // With every slot taken no child is started.
    for (int i = 0; i < ZEV_MAX_PROC; ++i) ZEV_add_proc(INT_MAX - i, "fake");
    std::printf("full=%d\n", ZEV_run("true", quick, nullptr, 2));
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) return 99;
    std::string mode = argv[1];
    if (mode == "back") return back(argv[2]);
    if (mode == "prompt") return prompt(argv[2]);
    if (mode == "run") return run(argv[2]);
    return 99;
}
