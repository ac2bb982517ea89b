// The port's level steering: the --level route and the overlay's requests.
#pragma once

#include "game/game.h"
#include "port/host/sdl3/om_sdl3.h"

// The --level route: the route's last level, the level it steers to next
// (-1 for none each), and whether the last one has arrived.
Sint32 om_level_final(void);
Sint32 om_level_arrival(void);
bool om_level_arrived(void);

// Called at every screen swap with a flip, on the game thread: applies a
// requested level at the second steady swap in a row, and records the
// route's arrivals.
void om_level_poll(void);

// Takes the --level list (up to eight comma-separated level numbers or level
// file names, the first of which may be "intro": the intro movie after the
// title, arriving at the hub) and requests its first level; false, with the
// reason logged and left as the error text, when an entry is empty, names no
// level, names a level that is not on the disc or the title, "intro" has no
// level after it, or there are more than eight.
bool om_level_start(const char *list);

// The route's arrivals so far: the level, a zero word, and the number of
// scene GPU objects alive at the arrival.
struct om_level_arrival_s {
    int32_t level;
    uint32_t reserved;
    uint64_t objects;
};
size_t om_level_arrivals(om_level_arrival_s *records, size_t capacity);
