// Stand-in for the package image reader until the image module lands.
#include "graphics/img_tool.h"

#include "core/mess.h"

int IMG_read_zev(const char *filename, IMG_report *image, int kind)
{
    (void)filename;
    (void)image;
    (void)kind;
    MESS_print(192, "IMG_read_zev: package image files not supported\n");
    return -1;
}
