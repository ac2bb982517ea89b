// The fruit: the placed fruit of a level, the temporary ring of dropped and
// fired fruit, their shared spin, their flights, and the collected fruit on
// their way to the panel's counter; declared with the game record
// (game/game.h).
#pragma once

#include <stdint.h>

#include "game/game.h"
#include "game/game_obj.h"

enum {
    GROBO_SLOTS = 320,
    GROBO_PLACED = 256, // slots 0..255 come from the placement file
    GROBO_TEMPS = 64,   // slots 256..319, a ring
    GROBO_WINFO = 8,
    GROBO_QUEUE = 32,   // NewGrobo and WScr, rings each
};

enum {
    GROBO_GONE = 0,
    GROBO_APPEARING = 1, // hopping from `from` to `rest`
    GROBO_PRESENT = 2,
    GROBO_FLYING = 3,
};

// No ground below.
constexpr float GROBO_NO_GROUND = 2000000.0f;

extern struct grobo_s Grobo[GROBO_SLOTS];
extern int32_t GROBOCOUNT;
extern int32_t i_tempgrobo;
extern struct winfo_s WInfo[GROBO_WINFO];
extern int16_t grobo_a[3];
extern struct newgrobo_s NewGrobo[GROBO_QUEUE];
extern int32_t i_newgrobo;
extern struct wscr_s WScr[GROBO_QUEUE];
extern int32_t i_screengrobo;
// Set: the next screen fruit counts for the minigame total, not the panel.
extern int32_t sw_hack;

// The first fruit the collider touches bursts (destroy not 0) or is knocked
// away; 1 when one was touched. Nothing during a time trial.
int HitGrobo__retail(struct obj_s *collider, int destroy);
// 1 when the segment passes a present fruit drawn near the camera before the
// given fraction of it; temp_ratio holds the nearest such fraction (the given
// one when none is nearer).
int GroboRayCast(kavec_s *from, kavec_s *to, float ratio);

// Knocks one fruit away on a short upward flight.
void FlyGrobo(struct grobo_s *fruit);
// The fruit bursts into its collect sparkle and is gone.
void PopGrobo(struct grobo_s *fruit);
// Queues count collected fruit (at least one) at a world position to fly to
// the counter.
void AddScreenGrobo(float x, float y, float z, int count);
// Drops count fruit from a point, hopping to rest around it, with the rail
// position of the crate they came from. Nothing during a time trial.
void AddTempGrobo(struct cratecube_s *crate, int count, float x, float y, float z);
// Fires one fruit from a point along a direction (at launch speed); kind 1
// is the player's shot, 3 the walker's doubled, exploding one. Its flight
// ends at the first wall on its path.
void AddFlyingGrobo(struct kavec_s *pos, struct kavec_s *dir, int kind);
// Knocks away the first fruit (lying or hopping) that the rail position has
// passed. Nothing during a time trial.
void WipeGrobo(RailPosition *rpos);
// Shortens a flying fruit's duration to the first wall on its path; 1 when
// a wall was found.
int GroboHitTerrain(struct grobo_s *fruit);
