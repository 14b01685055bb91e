// Stand-in for the station database's id type until it lands.
#include "maps/cty_tool.h"

#include "maps/standin5_notes.h"

int CTY_set_id_type(int type)
{
    standin5_note("CTY_set_id_type(%d)", type);
    return 0;
}
