// Helper process that owns a kernel X window for another program to draw
// into: prints "<top window> <picture pixmap>", runs the hold loop until
// an end message (or 20 seconds), then prints "frames=<n> pixel=<p>" with
// the pixel at (100, 100) of frame 0 (of the picture without frames).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "gks.h"

int main()
{
    alarm(20);  // never outlive a test that went wrong
    gopen_gks(nullptr, 0);
    if (gopen_ws(1, nullptr, GWS_X11) != 0) return 1;
    std::printf("%lu %lu\n", static_cast<unsigned long>(gget_root_window()),
                static_cast<unsigned long>(gget_base_window()));
    std::fflush(stdout);
    ghold(1);
    const int frames = gget_num_images();
    const Drawable d = frames > 0 ? gget_frame_id(0) : gget_base_window();
    unsigned long px = ~0ul;
    if (XImage *img = XGetImage(gget_display(), d, 100, 100, 1, 1, AllPlanes, ZPixmap)) {
        px = XGetPixel(img, 0, 0);
        XDestroyImage(img);
    }
    std::printf("frames=%d pixel=%lu\n", frames, px);
    std::fflush(stdout);
    gclose_ws(1);
    gclose_gks();
    return 0;
}
