// Helper process for the kernel's process-ending cases.
//   gks_xerr_helper errors N   open the window, provoke N X protocol errors
//   gks_xerr_helper nodisplay  open the window on the display of $DISPLAY
//   gks_xerr_helper lost       open the window, then lose the connection
// Prints "done" and exits 0 when the process was not ended by the kernel;
// exits 3 when opening went otherwise than expected.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "gks.h"

int main(int argc, char **argv)
{
    if (argc < 2) return 3;
    gopen_gks(nullptr, 0);
    const int rc = gopen_ws(1, nullptr, GWS_X11);
    if (!std::strcmp(argv[1], "nodisplay")) {
        std::printf("gopen_ws %d\n", rc);
        return rc == -1 ? 0 : 3;
    }
    if (rc != 0) return 3;
    Display *dpy = gget_display();
    if (!std::strcmp(argv[1], "errors") && argc > 2) {
        const int n = std::atoi(argv[2]);
        for (int i = 0; i < n; i++) {
            // A pixmap id that was never created.
            XFreePixmap(dpy, gget_root_window() + 1000 + static_cast<unsigned long>(i));
            XSync(dpy, False);
        }
    } else if (!std::strcmp(argv[1], "lost")) {
        close(ConnectionNumber(dpy));
        XSync(dpy, False);
    } else {
        return 3;
    }
    gclose_ws(1);
    gclose_gks();
    std::printf("done\n");
    return 0;
}
