// The level steering's state, shared by the route (om_level.cpp) and the
// swap's poll (om_level_poll.cpp). The poll reads the main loop's state and
// sits in a file of its own, so that the programs and tests that only ask
// about the route do not link the main loop.
#pragma once

#include "port/flow/om_level.h"

enum {
    OM_LEVEL_IDS = 45, // the level table's rows, and the title loaded as a level
    OM_LEVEL_TITLE_AS_LEVEL = 44,
    OM_LEVEL_QUEUE = 8,
    OM_LEVEL_INTRO = -2, // the queue's "intro" (first entry only)
};

struct om_level_s {
    SDL_AtomicInt request; // requested level + 1; 0 none
    int32_t entered;       // the level last entered, checked once more at the next steady poll
    uint8_t steady;        // the last poll found the game steerable
    int8_t on_disc[LDATA_ROWS]; // 0 not looked up, 1 its scene is on the disc, -1 not
    int32_t arrival;       // the level the route waits for; -1 none
    uint8_t arrival_due;
    int32_t queue[OM_LEVEL_QUEUE];
    int32_t queue_count;
    int32_t arrived_count; // also the position of the current entry
    om_level_arrival_s arrivals[OM_LEVEL_QUEUE];
    SDL_AtomicInt all_arrived;
    int32_t logged_level;  // Level at the last log line
    uint8_t intro;         // the current entry is "intro": the intro movie after the title, then the hub
};
extern om_level_s om_level;

// The level's name when its scene file is on the disc, else null.
const char *om_level_name(int id);
// Requests the route's entry at the arrivals so far.
void om_level_next(void);
