// A pipe for tests whose processes meet: its two ends, closed with it
// unless handed on, and a byte said and heard through it.
#pragma once

#include <unistd.h>

#include <utility>

struct Pipe {
    int r = -1, w = -1;
    Pipe()
    {
        int p[2];
        if (pipe(p) == 0) {
            r = p[0];
            w = p[1];
        }
    }
    ~Pipe()
    {
        shut_r();
        shut_w();
    }
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    void shut_r()
    {
        if (r >= 0) close(std::exchange(r, -1));
    }
    void shut_w()
    {
        if (w >= 0) close(std::exchange(w, -1));
    }
    bool say(char c) const { return ::write(w, &c, 1) == 1; }
    // The next byte, 0 once the other end is closed.
    char hear() const
    {
        char c = 0;
        return read(r, &c, 1) == 1 ? c : 0;
    }
};
