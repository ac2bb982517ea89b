// The port's level steering: the --level route and the overlay's requests.
#pragma once

#include "game/game.h"
#include "port/host/sdl3/om_sdl3.h"

// The --level route: the route's last level, the level it steers to next
// (-1 for none each), and whether the last one has arrived.
Sint32 om_level_final(void);
Sint32 om_level_arrival(void);
bool om_level_arrived(void);

// Called at every screen swap with a flip; advances the level steering.
void om_level_poll(void);

// Takes the --level list; false when no entry names a level on the disc.
bool om_level_start(const char *list);

// The route's arrivals so far: the level, a zero word, and the number of
// scene GPU objects alive at the arrival.
struct om_level_arrival_s {
    int32_t level;
    uint32_t reserved;
    uint64_t objects;
};
size_t om_level_arrivals(om_level_arrival_s *records, size_t capacity);
