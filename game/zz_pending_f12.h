// Stand-in declarations of the game flow's level steering and level table,
// until they land: the pad scripts wait for a --level route and name the
// demo recording of its last level.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

enum { LDATA_ROWS = 44 };
// A row of the level table: only its first field (the level's path on the
// disc, such as a\cold_a\cold_a) is used here.
typedef struct ldata_s {
    char *path;
} ldata_s;
extern ldata_s LData[LDATA_ROWS];

Sint32 om_level_final(void);
Sint32 om_level_arrival(void);
bool om_level_arrived(void);
