// Game debris effects.
#pragma once

#include <stdint.h>
#include <string.h>

#include "game/game_obj.h"

// Called by the level load.
void InitGameDebris(void);

// The game-debris table: a row's first int is its loaded effect (-1 none).
enum { GDEB_ROWS = 170, GDEB_SUPERMASK = 155, GDEB_GOLDMASK = 156, GDEB_AWARD = 161 };
extern struct gdeb_s GDeb[GDEB_ROWS];
void AddGameDebris(int row, struct kavec_s *position);
// The same with a rotation, and with an emitter matrix.
struct kamtx_s;
void AddGameDebrisRot(int row, struct kavec_s *position, int count, int angle, int random);
void AddGameDebrisMtx(int row, struct kavec_s *position, int count, struct kamtx_s *mtx);
// The warp effect around a body (the level finish); the second argument is
// not used.
struct obj_s;
void AddWarpDebris(struct obj_s *body, void *unused);
// Breaks the ridden vehicle of that character type into debris at a point.
void AddMechanicalDebris(struct kavec_s *position, int vehicle);
// Starts the effects (footprints, dust, sounds) that a character's
// animation triggers on the frames up to time, at its locators.
struct CharacterModel;
void AddAnimDebris(struct CharacterModel *model, struct kamtx_s *locators, int action, float time);
static inline int GDebType(int row)
{
    int32_t v;
    memcpy(&v, GDeb[row].raw0, sizeof v);
    return v;
}
