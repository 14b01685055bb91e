// An X server of a test's own: Xvfb with the given screen, on a display
// number the server picks itself (-displayfd), which is safe against other
// test processes starting servers at the same time.  Stopped when the object
// goes.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

class PrivateXvfb {
public:
    explicit PrivateXvfb(const char *screen = "1024x768x24", bool connect = true)
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                   static_cast<char *>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (pid_ < 0 || number.empty()) return;
        name_ = ":" + number;
        if (connect) dpy_ = XOpenDisplay(name_.c_str());
    }
    ~PrivateXvfb()
    {
        if (dpy_) XCloseDisplay(dpy_);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    PrivateXvfb(const PrivateXvfb &) = delete;
    PrivateXvfb &operator=(const PrivateXvfb &) = delete;
    Display *display() const { return dpy_; }
    // ":N", empty when the server could not be started.
    const std::string &name() const { return name_; }

private:
    std::string name_;
    pid_t pid_ = -1;
    Display *dpy_ = nullptr;
};
