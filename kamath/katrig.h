// Angles are ints whose low 16 bits are a fraction of a turn (0x10000 per
// turn). sin a = KaTrigTable[a & 0xFFFF], cos a = KaTrigTable[(a + 0x4000) & 0xFFFF].
#pragma once

#include <stdint.h>

enum { KA_TRIG_ENTRIES = 0x10000, KA_ANG_ENTRIES = 513 };

extern float KaTrigTable[KA_TRIG_ENTRIES];
// ang[i]: the angle whose tangent is i / 512, rounded (ang[512] = 0x2000).
extern const int16_t ang[KA_ANG_ENTRIES];

void KaTrigInit(void);
int KaAtan2D(float a, float b);
int KaAtani(int a, int b);
float KaAtanf(int a, int b);
float KaAtan2(float a, float b);
int KaAngAdd(int a, int b);
int KaAngSub(int a, int b);

static inline float KaSin(int a) { return KaTrigTable[a & 0xFFFF]; }
// The quarter turn is added as the console adds it, wrapping: an angle
// saturated to INT32_MAX still names a table entry.
static inline float KaCos(int a) { return KaTrigTable[((uint32_t)a + 0x4000u) & 0xFFFF]; }
