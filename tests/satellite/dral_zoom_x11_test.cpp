// dral held on the bundled sample as a user holds it: a Shift-drag of
// button 1 zooms the picture onto the dragged box, Alt+z magnifies the
// window's pixels, Alt+u returns to the first picture pixel for pixel after
// either, Alt+r draws it again, Return ends the program.  The test
// sends the events to dral's window from a connection of its own and reads
// the window back from the server.  dral draws into its picture and shows
// it in the window once a drawing is complete, so a changed window is a
// finished picture; while it draws, dral still handles the events that
// arrive, so the test waits for each picture before the next event.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../graphics/event_support.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// dral as a child process whose standard output and error the test reads.
class Child {
public:
    ~Child()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }

    bool start(const std::vector<std::string> &args)
    {
        int p[2];
        if (pipe(p) != 0) return false;
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            dup2(p[1], 1);
            dup2(p[1], 2);
            close(p[0]);
            close(p[1]);
            std::vector<char *> argv;
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(p[1]);
        fd_ = p[0];
        fcntl(fd_, F_SETFL, O_NONBLOCK);
        return true;
    }

    // Reads what the child printed until `text` has appeared `count` times
    // or `secs` have passed.
    bool wait_for(const std::string &text, int count, double secs)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(secs);
        while (occurrences(text) < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) return false;
            pollfd pf = {fd_, POLLIN, 0};
            if (poll(&pf, 1, static_cast<int>(std::min<long long>(left, 200))) > 0) drain();
        }
        return true;
    }

    int occurrences(const std::string &text) const
    {
        int n = 0;
        for (size_t at = out_.find(text); at != std::string::npos; at = out_.find(text, at + text.size())) ++n;
        return n;
    }

    // The exit status, or -1 when the child has not ended within `secs`.
    int finish(double secs)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(secs);
        while (Clock::now() < end) {
            drain();
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                drain();
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            poll(nullptr, 0, 50);
        }
        return -1;
    }

    const std::string &output() const { return out_; }

private:
    void drain()
    {
        char buf[4096];
        ssize_t n;
        while ((n = read(fd_, buf, sizeof buf)) > 0) out_.append(buf, static_cast<size_t>(n));
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string out_;
};

double differing(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    if (a.size() != b.size() || a.empty()) return 1.0;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return double(n) / double(a.size());
}

class DralZoom : public ::testing::Test {
protected:
    Display *dpy = nullptr;
    fs::path dir;
    Window win = 0;

    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server (DISPLAY unset)";
        if (!fs::exists(fs::path(ZEV_SAMPLE_DIR) / "goes_ir.area")) GTEST_SKIP() << "sample not made";
        dpy = XOpenDisplay(nullptr);
        if (!dpy) GTEST_SKIP() << "cannot connect to the X server";
        char tmpl[] = "/tmp/dral_zoom_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The run folder: lookup files, fonts and map outlines side by side.
        const fs::path fp = dir / "fp";
        std::error_code ec;
        fs::create_directories(fp, ec);
        for (const char *src : {ZEV_ETC_DIR, ZEV_FONT_DIR, ZEV_MAP_DATA})
            for (auto &e : fs::directory_iterator(src, ec)) fs::create_symlink(e.path(), fp / e.path().filename(), ec);
        if (!fs::exists(fp / "cont.map") || !fs::exists(fp / "modern.fnt")) GTEST_SKIP() << "maps or fonts not made";
    }
    void TearDown() override
    {
        if (dpy) XCloseDisplay(dpy);
        if (!dir.empty()) fs::remove_all(dir);
    }

    // dral's top-level window, once it is shown.
    Window find_window(double secs)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(secs);
        while (Clock::now() < end) {
            Window root = 0, parent = 0, *kids = nullptr;
            unsigned n = 0;
            Window found = 0;
            if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n)) {
                for (unsigned i = 0; i < n && !found; ++i) {
                    XClassHint hint{};
                    XWindowAttributes at{};
                    if (XGetClassHint(dpy, kids[i], &hint)) {
                        if (hint.res_class && std::strcmp(hint.res_class, "Zev") == 0 &&
                            XGetWindowAttributes(dpy, kids[i], &at) && at.map_state == IsViewable)
                            found = kids[i];
                        XFree(hint.res_name);
                        XFree(hint.res_class);
                    }
                }
                if (kids) XFree(kids);
            }
            if (found) return found;
            poll(nullptr, 0, 100);
        }
        return 0;
    }

    void key(KeySym sym, unsigned state)
    {
        send_key_event(dpy, win, sym, state);
        XSync(dpy, False);
    }

    // The window's pixels as the server shows them.
    std::vector<unsigned char> grab()
    {
        std::vector<unsigned char> px;
        XImage *img = XGetImage(dpy, win, 0, 0, 800, 600, AllPlanes, ZPixmap);
        if (!img) return px;
        px.assign(img->data, img->data + static_cast<size_t>(img->height) * img->bytes_per_line);
        XDestroyImage(img);
        return px;
    }

    // The window once it shows another picture than `before`: more than a
    // fifth of its pixels changed (the rubber band alone changes a few).
    std::vector<unsigned char> next_picture(const std::vector<unsigned char> &before, double secs)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(secs);
        std::vector<unsigned char> now = grab();
        while (differing(before, now) < 0.2 && Clock::now() < end) {
            poll(nullptr, 0, 100);
            now = grab();
        }
        return now;
    }

    void button(int type, unsigned state, int x, int y)
    {
        send_button_event(dpy, win, type, Button1, state, x, y);
        XSync(dpy, False);
    }
};

TEST_F(DralZoom, ShiftDragZoomsAltUReturnsAltRReplots)
{
    const std::string sample = (fs::path(ZEV_SAMPLE_DIR) / "goes_ir.area").string();
    Child dral;
    ASSERT_TRUE(dral.start({ZEV_DRAL, "-de", "x", "-me", "mess", "-fp", (dir / "fp").string(), "-ip", dir.string(),
                            "-inp", "area", "-pd", "lamb:25:-95:25:25,38,-96,101,71,0.5,0.5", "-mf",
                            "cont.map:yellow,country.map:yellow,lalo:10:white", "-cof", "ir.enh", "-ge",
                            "800x600", "-la", "lr:GOES_IR_remap", "@" + sample}));
    win = find_window(60);
    ASSERT_NE(win, 0u) << dral.output();

    // Keys reach the program only once the picture is drawn and the window
    // held: ask for a window dump until one is written.
    bool held = false;
    for (int i = 0; i < 120 && !held; ++i) {
        key(XK_x, Mod1Mask);
        held = dral.wait_for("Created XWD file: ", 1, 0.5);
    }
    ASSERT_TRUE(held) << dral.output();
    const std::vector<unsigned char> first = grab();
    ASSERT_FALSE(first.empty());

    button(ButtonPress, ShiftMask, 300, 200);
    button(ButtonRelease, ShiftMask | Button1Mask, 500, 350);
    const std::vector<unsigned char> zoomed = next_picture(first, 120);
    ASSERT_TRUE(dral.wait_for("New domain: ", 1, 1)) << dral.output();
    EXPECT_GT(differing(first, zoomed), 0.2);

    // Back to the domain first asked for (not the plot domain drawn for
    // it, whose centre is rounded to the window's pixels): the first
    // picture exactly.
    key(XK_u, Mod1Mask);
    const std::vector<unsigned char> back = next_picture(zoomed, 120);
    ASSERT_TRUE(dral.wait_for("Original domain: ", 1, 1)) << dral.output();
    EXPECT_NE(dral.output().find("Original domain: lamb:25.000:-95.000:25.000:25.000:,38.000,-96.000,101,71,0.5000,0.5000\n"),
              std::string::npos)
        << dral.output();
    EXPECT_EQ(differing(first, back), 0.0);

    // Alt+z magnifies the window's pixels about the pointer; Alt+u gives
    // the picture back as it was.
    key(XK_z, Mod1Mask);
    const std::vector<unsigned char> magnified = next_picture(back, 30);
    EXPECT_GT(differing(back, magnified), 0.2);
    key(XK_u, Mod1Mask);
    const std::vector<unsigned char> unmagnified = next_picture(magnified, 30);
    EXPECT_EQ(differing(first, unmagnified), 0.0);

    // A second zoom series after Alt+z: Alt+u again returns exactly.
    button(ButtonPress, ShiftMask, 200, 150);
    button(ButtonRelease, ShiftMask | Button1Mask, 450, 400);
    const std::vector<unsigned char> zoomed2 = next_picture(unmagnified, 120);
    ASSERT_TRUE(dral.wait_for("New domain: ", 2, 1)) << dral.output();
    key(XK_u, Mod1Mask);
    const std::vector<unsigned char> back2 = next_picture(zoomed2, 120);
    ASSERT_TRUE(dral.wait_for("Original domain: ", 2, 1)) << dral.output();
    EXPECT_EQ(differing(first, back2), 0.0);

    // A replot draws the image once more.
    const int remaps = dral.occurrences("Remapping image...");
    key(XK_r, Mod1Mask);
    EXPECT_TRUE(dral.wait_for("Remapping image...", remaps + 1, 120)) << dral.output();

    key(XK_Return, 0);
    EXPECT_EQ(dral.finish(120), 0) << dral.output();
}

}  // namespace
