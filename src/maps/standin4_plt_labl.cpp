// Stand-in for emptying and drawing the plot labels until the label
// modules land.
#include "graphics/standin4_log.h"
#include "maps/plt_labl.h"

int PLT_init_labels()
{
    // The only positions the stand-in label store holds.
    PLT_label_up_left("");
    PLT_label_up_right("");
    return 0;
}

int PLT_labels()
{
    STANDIN4_calls().push_back("PLT_labels");
    return 0;
}
