// Runs the region prompt once on standard input, with the region file of the
// folder named first, and prints what it returned.  Typing -1 at the menu
// ends this process from inside the prompt.
#include <cstdio>

#include "zev.h"

int main(int argc, char **argv)
{
    if (argc < 2) return 99;
    RES_put("file_path", argv[1]);
    Domain d;
    DOM_init(&d);
    const int r = DOM_prompt_region(&d, 0);
    std::fflush(stdout);
    std::printf("result=%d proj=%d\n", r, d.proj);
    return 0;
}
