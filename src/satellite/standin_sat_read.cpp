// Stand-ins for the satellite readers that are not built yet.
#include "satellite/sat_read.h"

#include "core/mess.h"

// Fails without opening the file or touching the image, as do the other readers here, so a caller
// must check for -1 before using the report, which keeps its earlier contents.
int SAT_read_AWIP(const char *filename, IMG_report *image)
{
    (void)filename;
    (void)image;
    MESS_print(192, "SAT_read_AWIP: GINI files not supported\n");
    return -1;
}

int SAT_read_Unisys(const char *filename, IMG_report *image)
{
    (void)filename;
    (void)image;
    MESS_print(192, "SAT_read_Unisys: Unisys files not supported\n");
    return -1;
}

int SAT_read_TIFF(const char *filename, IMG_report *image)
{
    (void)filename;
    (void)image;
    // Message type 192 is the value sat_tran.cpp names kError and unisys.cpp names kWarn.
    MESS_print(192, "SAT_read_TIFF: GeoTIFF files not supported\n");
    return -1;
}
