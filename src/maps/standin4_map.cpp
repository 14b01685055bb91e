// Stand-in for the map passes until the map-list module lands: the domain
// becomes the current projection, the calls are logged, no map is drawn.
#include <string>

#include "graphics/gks_tran.h"
#include "graphics/standin4_log.h"
#include "maps/map.h"
#include "maps/maptran.h"

int MAP_setup(Domain *domain)
{
    MAP_domain(domain);
    gsel_norm_tran(2);
    STANDIN4_calls().push_back("MAP_setup");
    return 0;
}

int MAP_draw(int flag)
{
    STANDIN4_calls().push_back("MAP_draw " + std::to_string(flag));
    return 0;
}
