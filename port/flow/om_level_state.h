// The level steering's state, shared by the route (om_level.cpp) and the
// swap's poll (om_level_poll.cpp). The poll reads the main loop's state and
// sits in a file of its own, so that the programs and tests that only ask
// about the route do not link the main loop.
#pragma once

#include "port/flow/om_level.h"

enum {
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

// Requests the route's entry at the arrivals so far.
void om_level_next(void);
// The main loop leaves at the end of this frame without a fade-out; the
// next poll is not steady.
void om_level_instant(void);
// The main loop goes to a level at once.
void om_level_go(int id);
// Enters a level at once: the main loop leaves at the end of this frame
// without a fade-out (during the title movie it loads the level next).
void om_level_enter(int id);

// The hub order, built on first use from the hub table.
struct om_level_order_s {
    bool built;
    struct {
        int8_t level, hub, slot;
    } at[OM_LEVEL_COUNT];
};
extern om_level_order_s om_level_order;

// What a requested cutscene still has to do, written only on the game
// thread (the request itself excepted).
struct om_cut_s {
    SDL_AtomicInt request;  // requested row + 1; 0 none
    int32_t route_level;    // the level change the route takes over; -1 none
    int32_t route_cut;      // the story cut to play on the space level before it; -1 none
    int32_t movie;          // a movie chosen at the title whose start is awaited; -1 none
    int32_t hub_cut;        // a story cut to play on the hub; -1 none
    int32_t hub_cut_return; // the level after that hub cut (37: stay)
    uint8_t started;        // the awaited movie or hub cut has been seen running
};
extern om_cut_s om_cut;
#define OM_CUT_INITIAL {{0}, -1, -1, -1, -1, 0, 0}

struct om_cutscene_s {
    const char *group, *name;
    uint8_t movie;     // 255 none
    int8_t story_cut;  // -1 none
};
extern const om_cutscene_s om_cutscenes[OM_CUTSCENE_COUNT];
enum { OM_CUTSCENE_NO_MOVIE = 255 };
// The story cuts the game plays on the hub; the others play on the space
// level.
bool om_cutscene_on_hub(int story_cut);
// Plays a row taken from the request: the poll's part of the request.
void om_cutscene_start(int row);
