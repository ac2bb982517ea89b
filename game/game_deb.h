// Game debris effects.
#pragma once

#include <stdint.h>

#include "game/game_obj.h"
#include "port/data/om_xrec.h"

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
// The body whose model AddAnimDebris is handed (null: none); character
// drawing sets it before the call, since the call carries only the model.
extern struct obj_s *anim_debris_owner;

// One animation event: at a frame of a character's animation, effects at
// some of its locators, a sound, pad feel, a projectile, an explosion or a
// footprint. The table ends with a row whose character is ADEB_END.
struct adeb_s {
    uint16_t character; // 0
    int16_t anim;       // 2
    float frame;        // 4
    float endframe;     // 8: end of the range of ADEB_RANGE
    uint32_t flags;     // 12: ADEB_*
    uint16_t locators;  // 16: bit i, the model's locator i
    uint8_t effect;     // 18: GDeb row, 255 none
    int8_t rate;        // 19: particles a tick; -n one every n-th tick
    uint8_t chance;     // 20: 0 always, else runs when qrand() <= chance * 256
    uint8_t spin;       // 21: z rotation / 256 of ADEB_SPIN
    uint8_t projectile; // 22: 255 none
    int8_t target;      // 23: the owner's AI path point aimed at, -1 none
    int16_t sound;      // 24: ADEB_STEP_LEFT / ADEB_STEP_RIGHT, -1 none
    uint8_t rumble;     // 26
    uint8_t buzz;       // 27
    uint8_t pad28[4];   // 28
    uint64_t levels;    // 32: bit n, active on level n
    float a;            // 40: lower limit or volume
    float b;            // 44: upper limit, pitch, chance, shake or size
};
OM_LAYOUT(struct adeb_s, 48, 8, 48, 8);
enum {
    ADEB_ROWS = 111,
    ADEB_END = 0xFFFF,
    ADEB_STEP_LEFT = 1024,
    ADEB_STEP_RIGHT = 1025,
    ADEB_CONTINUOUS = 0x1,
    ADEB_SPIN = 0x2,
    ADEB_ALWAYS = 0x4,
    ADEB_RANGE = 0x8,
    ADEB_GROUND = 0x10,
    ADEB_PRINT_LEFT = 0x20,
    ADEB_PRINT_RIGHT = 0x40,
    ADEB_DRY = 0x80,
    ADEB_MIN_VY = 0x100,
    ADEB_MAX_VY = 0x200,
    ADEB_LOCATOR_MTX = 0x400,
    ADEB_PROJECTILE = 0x800,
    ADEB_KABOOM = 0x1000,
    ADEB_SOUND_AT = 0x2000,
    ADEB_AVERAGE = 0x4000,
    ADEB_AT_BODY = 0x8000,
    ADEB_SHAKE = 0x10000,
    ADEB_MIN_VXZ = 0x40000,
    ADEB_MAX_VXZ = 0x80000,
    ADEB_VOLUME = 0x100000,
    ADEB_PITCH = 0x200000,
    ADEB_SOUND_CHANCE = 0x400000,
};
// The rows come with the data image; without it the table is only its end.
extern struct adeb_s ADeb[ADEB_ROWS + 1];
// The ground marks a body's last prints left: the wet, mud and dust counters
// and the colour the next print takes, per body slot.
struct footmark_s {
    uint8_t wet, mud, dust;
    uint8_t colour[3];
};
extern struct footmark_s FootMarks[256];

// The vehicle break-up lists (debris types, ended by -1).
extern const int32_t jeepbits[], mechbits[], helibits[], kwyllbits[];
static inline int GDebType(int row)
{
    int32_t v;
    __builtin_memcpy(&v, GDeb[row].raw0, sizeof v); // the header also parses freestanding
    return v;
}
