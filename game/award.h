// Awards and explosions: the prizes the player holds up at the hub before
// they fly to its display and count, and the expanding blasts that break
// crates, hit bodies and shake the camera.
#pragma once

#include <stdint.h>

#include "game/game.h"

enum { AWARDS = 3, KABOOMS = 72 };

// An award flies from above the player to its place on the hub's display;
// its bits reach the game record only when it lands.
struct award_s {
    float time;         // 0 to 1 during the flight; 1 or more idle
    uint16_t yaw;       // facing of the prize at its target
    uint16_t bits;      // LEVEL_* progress bits
    int8_t level;       // the level whose record receives them
    uint8_t held;       // 1 while the player still holds it up
    struct kavec_s pos; // where it is
    struct kavec_s from;   // the point above the player where the flight starts
    struct kavec_s target; // its place on the hub display
};

// An explosion grows from start to end at its type's speed; active while
// time is below duration.
struct kaboom_s {
    uint16_t type;       // one of KABOOM_*
    int16_t crate_id;    // chain blasts: the crate that started the chain
    struct kavec_s pos;  // centre
    float start, end;    // radius
    float time;          // seconds since it started
    float duration;      // (end - start) / speed
    uint16_t angle;      // chain blasts: the facing of the crate group
};

enum {
    KABOOM_RED = 1,
    KABOOM_GREEN = 2,
    KABOOM_SPIN = 4,
    KABOOM_SLAM = 8,
    KABOOM_BIG = 16,
    KABOOM_CHAIN = 32,
    KABOOM_CHAIN_IDLE = 64, // neither acts nor ages
    KABOOM_TNT = 128,
    KABOOM_FRUIT = 256,
};

extern struct award_s Award[AWARDS];
extern int32_t i_award;
extern struct kaboom_s Kaboom[KABOOMS];
extern int32_t i_kaboom;

// 1 when an award started: bits must be a single progress bit of a level
// behind one of the hub's five level doors.
int AddAward(int hub, int level, int bits);
void ResetKabooms(void);
// end above 0 replaces the type's end radius; a type that is not one of the
// nine single bits starts nothing.
void AddKaboom(int type, struct kavec_s *position, float end);
// The current radius of an explosion.
float KaboomRadius(const struct kaboom_s *k);
