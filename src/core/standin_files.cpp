// Stand-in until the file naming lands: the user's time is never set.
#include "core/files.h"
#include "core/date.h"

int FILE_get_time(Date *datim)
{
    DATE_init(datim);
    return 0;
}
