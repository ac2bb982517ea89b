// The gem colour list: the looks the gameplay rework gives to gem
// materials, found again by the renderer for each drawn material.
#pragma once

#include <stdint.h>

enum { OM_GEM_MAX = 64, OM_GEM_LOOK_SIZE = 16 };

// One look as the renderer copies it into a draw record.
struct om_gem_look_s {
    uint8_t kind;     // 0
    uint8_t flags;    // 1
    uint8_t pad[2];   // 2, never written
    float colour[3];  // 4
};
static_assert(sizeof(om_gem_look_s) == OM_GEM_LOOK_SIZE, "a gem look is 16 bytes");

struct om_gem_s {
    const void *keys[OM_GEM_MAX];          // material records, compared by address
    om_gem_look_s looks[OM_GEM_MAX];       // parallel to keys
    int32_t count;                         // entries in use, 0 to 64
};

extern om_gem_s om_gem;

void om_gem_reset(void);
// colour: three floats. A known object keeps its first look; none and a
// 65th object are ignored.
void om_gem_add(const void *object, uint8_t kind, uint8_t flags, const float *colour);
// Copies the object's look into out (16 bytes), or 16 zero bytes.
void *om_gem_find(void *out, const void *object);
