// Test doubles of the level world and the game units the main loop calls:
// every call is recorded, in order, with up to two of its integer arguments,
// and handed to the case's hook, which may act as the unit would (end a
// load, open a menu, ramp the pause).
#pragma once

#include <limits.h>
#include <stdint.h>

#include "kamath/kamath.h"
#include <string>
#include <vector>

enum { WORLD_NO_ARG = INT_MIN };

void world_call(const char *name, int a = WORLD_NO_ARG, int b = WORLD_NO_ARG);

// The calls so far, as "Name" or "Name a" or "Name a b".
extern std::vector<std::string> world_calls;
// Called after each call is recorded; the default does nothing.
extern void (*world_hook)(const char *name, int a, int b);
// What a double that answers (the body hit tests, the fire boss's counts)
// returns: the hook sets it
// for the call it sees; it goes back to 0 after each answer.
extern int world_answer;

// The 3D-font texts drawn so far, with where and how.
struct world_text_s {
    std::string text;
    float x, y, z, sx, sy, sz;
    int align, colour;
};
extern std::vector<world_text_s> world_texts;
// Where the last sound was played (when it was given a place).
extern struct kavec_s world_sfx_at;
extern bool world_sfx_placed;
// The crate doubles are recorded with the crate's index in Crate.
// The crate queries are the real ones: these put the level's crates in
// place. world_put_crates makes one group of n x n plain crates, present
// and drawn near, centred on (x, z) with their bottoms at the given height;
// world_clear_crates leaves the level without crates.
void world_put_crates(float x, float bottom, float z, int n);
void world_clear_crates(void);
// The crate unit's functions that other units call are spied on: with this
// set they run for real after the call is recorded, else they answer as
// doubles (world_answer, world_checkpoint_moves) and change nothing.
extern bool world_real_crates;
// Set: the rolling sphere's draw, reset and copy-back run for real after
// being recorded.
extern bool world_real_kwyll;
// Set: the jeep's and the level-3 race's entries run for real after being
// recorded.
extern bool world_real_jeep;
// The matrix of the last shadow drawn.
extern struct kamtx_s world_last_mtx;
// The shadow data, frame and size of the last shadow drawn.
struct world_shadow_s {
    struct shadentry_s *data;
    float frame, size;
};
extern world_shadow_s world_last_shadow;
// What GotoCheckpoint answers: non-zero when it moved the player.
extern int world_checkpoint_moves;

// Puts the system font that the data image would hold in place: one glyph
// in an 8 x 8 palettised bitmap.
void world_system_font(void);

// The engine as the main loop's start-up leaves it (once per process).
void world_engine(void);

// Only chase n runs (-1 none). What the transporters' and the level
// finish's doubles answer: the obstacle of the last cylinder test (its answer is
// world_answer) and the finish pad's squared distance and position.
void world_set_chase(int n);
extern struct obj_s *world_obstacle;
extern float world_nearest_d2;
extern struct kavec_s world_nearest_at;
// Where and how large the last panel debris was started.
struct world_debris_s {
    float x, y, scale;
};
extern world_debris_s world_last_debris;
// The game effects started, in order, with where (the case clears it).
struct world_effect_s {
    int row;
    struct kavec_s at;
};
extern std::vector<world_effect_s> world_effects;
// The rigid debris pieces started, in order, with where and their y angle
// (WORLD_NO_ARG without angles; the case clears it). Like the unit, the
// double jitters the position it is given in place.
struct world_deb3_s {
    int type, emitter;
    struct kavec_s at;
    int yaw;
};
extern std::vector<world_deb3_s> world_deb3;

// What the shadow-data loader double answers (null: the load fails); its
// destroy is recorded with 1 when it is given that data.
extern struct shaddata_s *world_shad_data;
