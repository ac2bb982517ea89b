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

// The levels the overlay offers: ids 0..43 are the level table's rows, 44 is
// the title scene loaded as a level of its own (without its movie).
enum { OM_LEVEL_COUNT = 45 };
Sint32 om_level_count(void);
// The level's name when its scene file is on the disc, else null.
const char *om_level_name(int id);
// The level at a position of the hub order (each hub's doors and boss in
// the hub table's order, then the rest in ascending order under hub 0),
// with its hub (1..6, 0 none) and slot (0..4 doors, 5 the boss); -1 past
// the end, the outs untouched.
Sint32 om_level_at(int position, Sint32 *hub, Sint32 *slot);
// The level being played as the overlay names it: 35 while the title movie
// is set up or plays, 44 for the title scene played as a level.
Sint32 om_level_current(void);
// A requested level not yet taken by the poll, or -1.
Sint32 om_level_pending(void);
// Asks for a level from any thread (a later request replaces an earlier
// one); a level that is not on the disc is ignored.
void om_level_load(int id);

// The cutscenes the overlay offers: rows 0..3 the cut movies, 4..28 the
// story cuts.
enum { OM_CUTSCENE_COUNT = 29 };
Sint32 om_cutscene_count(void);
// The row's name, with its group ("Movies", "Nexarium 1", ...); null past
// the end, the group untouched.
const char *om_cutscene_name(int row, const char **group);
// The row playing now, or -1.
Sint32 om_cutscene_current(void);
// A requested row not yet taken by the poll, or -1.
Sint32 om_cutscene_pending(void);
// Asks for a row from any thread; rows past the end are ignored.
void om_cutscene_play(int row);
// Called as the main loop leaves a level for target: true when a requested
// cutscene's route takes the change over (the game's own choice of a space
// cut is then skipped), having sent the game to the space level when the
// requested story cut is due.
bool om_cutscene_route(Sint32 target);
