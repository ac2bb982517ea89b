// Stand-ins until the level steering lands: no --level route is ever
// steered, and the level table is empty.
#include "game/zz_pending_f12.h"

ldata_s LData[LDATA_ROWS];

Sint32 om_level_final(void)
{
    return -1;
}

Sint32 om_level_arrival(void)
{
    return -1;
}

bool om_level_arrived(void)
{
    return false;
}
