// Stand-in for the LRIT reader until the LRIT module lands.
#include "satellite/lrit.h"

#include "core/mess.h"

int SAT_read_LRIT(const char *filename, IMG_report *image)
{
    (void)filename;
    (void)image;
    MESS_print(192, "SAT_read_LRIT: LRIT files not supported\n");
    return -1;
}
