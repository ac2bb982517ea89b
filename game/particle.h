// The particle pool: simple moving sprites in a pooled list, drawn facing the
// camera. Console-memory layouts: each field's console offset, then the host
// offset where it differs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

struct kalst_s;
struct kamtl_s;

// A particle's description, owned by whoever adds the particle.
struct particledesc_s {
    int32_t life;         // 0: ticks a new particle lives
    float size[2];        // 4: handed to the sprite after the four below
    float shape[4];       // 12: handed to the sprite first
    struct kamtl_s *mtl;  // 28
};
OM_LAYOUT(struct particledesc_s, 32, 4, 40, 8);

// The pool's element.
struct particle_s {
    kavec_s pos;                 // 0
    kavec_s vel;                 // 12: added to pos each tick
    kavec_s acc;                 // 24: added to vel each tick
    uint16_t angle;              // 36: spin angle, 65536 to a turn
    uint16_t spin;               // 38: added to angle each tick
    int32_t life;                // 40: ticks left
    uint16_t handle;             // 44: the caller's group
    struct particledesc_s *desc; // 48
};
OM_LAYOUT(struct particle_s, 52, 4, 56, 8);

// The face-on sprite record as this unit fills it for the sprite drawing.
struct particlesprite_s {
    kavec4_s pos;        // 0: the particle's position, w 0
    float shape[4];      // 16
    float size[2];       // 32
    float sin;           // 40: of the spin angle
    float cos;           // 44
    uint32_t colour[4];  // 48: 255 each
};
OM_LAYOUT(struct particlesprite_s, 64, 4, 64, 4);

extern struct kalst_s *particle_pool;

void InitParticles(int count);
void CloseParticles(void);
particle_s *AddParticle(const kavec_s *pos, const kavec_s *vel, const kavec_s *acc, int angle, int spin,
                        int handle, particledesc_s *desc);
void ProcessParticles(void);
int DestroyParticlesByHandle(int handle);
void DrawParticles(void);
