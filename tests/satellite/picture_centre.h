// The middle of a picture a program wrote (the middle half of its width
// and of its height): how many pixel values it holds and how many of its
// pixels are black.  A remapped image that lost its navigation leaves this
// part empty.
#pragma once

#include <set>
#include <string>

#include "core/mess.h"
#include "zevimg.h"

struct PictureCentre {
    bool read = false;  // the file was read as a picture with pixels
    int width = 0, height = 0;
    size_t values = 0;  // distinct pixel values
    long black = 0, total = 0;
};

inline PictureCentre picture_centre(const std::string &path)
{
    PictureCentre c;
    IMG_report img;
    IMG_init(&img);
    MESS_set_writer([](M_type, const std::string &) {});
    c.read = IMG_read(path.c_str(), &img, 0) == 1 && img.data;
    MESS_set_writer(nullptr);
    if (!c.read) return c;
    c.width = img.width;
    c.height = img.height;
    std::set<int> values;
    for (int y = img.height / 4; y < 3 * img.height / 4; ++y)
        for (int x = img.width / 4; x < 3 * img.width / 4; ++x) {
            const int v = img.data[y * img.bytes_line + x];
            const IMG_color &colour = img.colors[v];
            values.insert(v);
            c.black += colour.r == 0 && colour.g == 0 && colour.b == 0;
            ++c.total;
        }
    c.values = values.size();
    IMG_free(&img);
    return c;
}
