// dral: the satellite image display program.
#include "zev.h"

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    return 0;
}
