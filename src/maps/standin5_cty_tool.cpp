// Stand-in for the station database's id type until it lands: the type is
// recorded for the tests.
#include "maps/standin5_cty_tool.h"

#include "maps/cty_tool.h"

std::vector<int> &CTY_standin_id_types()
{
    static std::vector<int> types;
    return types;
}

int CTY_set_id_type(int type)
{
    CTY_standin_id_types().push_back(type);
    return 0;
}
