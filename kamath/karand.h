// The engine's two random generators: a multiplicative one with an XOR mask
// on a caller's or the global state, and an LCG on a global seed.
#pragma once

#include <stdint.h>

extern int64_t global_rand; // starts at 1
extern uint64_t fseed;      // starts at 0

void KaRandSetSeed(int64_t *state, int seed);
int64_t KaRand(int64_t *state);
float KaFloatRand(int64_t *state);
void KaRandSeed(uint32_t seed);
uint64_t KaRandInt(void);
float KaRandFloat(void);

#include "port/data/om_xrec.h"

// The state of a multiplicative generator kept in a record.
struct kanrand_s {
    int64_t state; // 0
};
OM_LAYOUT(struct kanrand_s, 8, 8, 8, 8);
