// Shadow tables.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

// A shadow table slot: a number, or an address that is never translated.
union shadslot_u {
    uint32_t value; // 0
    void *ptr;      // 0
};
OM_LAYOUT(union shadslot_u, 4, 4, 8, 8);

struct shadentry_s {
    uint8_t raw0[8];     // 0
    struct kamtl_s *mtl; // 8
    uint8_t raw12[8];    // 12 (host 16)
};
OM_LAYOUT(struct shadentry_s, 20, 4, 24, 8);

struct shaddata_s {
    uint8_t raw0[4];           // 0
    union shadslot_u table[1]; // 4 (host 8)
};
OM_LAYOUT(struct shaddata_s, 8, 4, 16, 8);

// The four shared palettes' textures: palette k shows bit plane k.
extern int palids[4];

// Called by the game's main loop.
void ShadComInit(void);
// A character's shadow file: loaded into the load buffer (null when it does
// not load), destroyed, and its entry for an animation name ("" the rest
// pose), null when it has none.
struct shaddata_s *ShadDataLoad(const char *path, void **cursor, void *end);
void ShadDataDestroy(struct shaddata_s *data);
struct shadentry_s *ShadFindData(struct shaddata_s *data, const char *name);
// Draws a model's blob shadow at a matrix.
void ShadRndr(struct kamtx_s *m, struct shadentry_s *data, float time, float size);
