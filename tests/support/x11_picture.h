// The picture the graphics kernel draws into, read back once with XGetImage:
// pixel values (24 bits) by position, ~0 outside the picture.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

#include "gks.h"

class Picture {
public:
    Picture()
    {
        XSync(gget_display(), False);
        gget_win_size(&w_, &h_);
        img_.reset(XGetImage(gget_display(), gget_draw_window(), 0, 0, static_cast<unsigned>(w_),
                             static_cast<unsigned>(h_), AllPlanes, ZPixmap));
    }
    unsigned long at(int x, int y) const
    {
        if (!img_ || x < 0 || y < 0 || x >= w_ || y >= h_) return ~0ul;
        return XGetPixel(img_.get(), x, y) & 0xffffff;
    }

private:
    struct Free {
        void operator()(XImage *i) const { XDestroyImage(i); }
    };
    std::unique_ptr<XImage, Free> img_;
    int w_ = 0, h_ = 0;
};
