// Runs a shell command for the program tests: its exit status and what it
// printed on standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

struct Outcome {
    int status = -1;   // exit status, -1 when it did not run or did not exit
    std::string output;
};

inline Outcome run(const std::string &cmd)
{
    Outcome r;
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}
