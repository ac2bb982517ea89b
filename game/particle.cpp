// The particle pool. Only leaving a level reaches it in this game (the level's
// effects are the debris system); the rest keeps the facility whole.
#include "game/particle.h"

#include "game/listman.h"
#include "ka3d/karndr.h"
#include "kamath/katrig.h"
#include "kaps2/ps2dma.h"

// Keeps moving sprites in one fixed-capacity list that every function here shares through this
// pointer. InitParticles must create the list before particles are added, and CloseParticles gives
// it back. In between, AddParticle fills an element, ProcessParticles moves and ages it, and
// DrawParticles turns each live one into a sprite record.
kalst_s *particle_pool;

void InitParticles(int count)
{
    particle_pool = KaLstCreate(count, (int)sizeof(particle_s));
}

void CloseParticles(void)
{
    if (particle_pool)
        KaLstDestroy(particle_pool);
    // Cleared so that a second close skips the destroy.
    particle_pool = nullptr;
}

// Returns null when the pool yields no element. Only the pointer to desc is kept, so desc must
// outlive the particle: drawing reads its shape, size and material.
particle_s *AddParticle(const kavec_s *pos, const kavec_s *vel, const kavec_s *acc, int angle, int spin,
                        int handle, particledesc_s *desc)
{
    particle_s *p = (particle_s *)KaLstAlloc(particle_pool);
    if (!p)
        return nullptr;
    p->pos = *pos;
    p->vel = *vel;
    p->acc = *acc;
    p->angle = (uint16_t)angle;
    p->spin = (uint16_t)spin;
    p->handle = (uint16_t)handle;
    p->desc = desc;
    p->life = desc->life;
    return p;
}

void ProcessParticles(void)
{
    particle_s *next;
    for (particle_s *p = (particle_s *)KaLstGetNext(particle_pool, nullptr); p; p = next) {
        next = (particle_s *)KaLstGetNext(particle_pool, p);
        // Velocity changes before position: from rest with acc.x 1, pos.x gains 1, then 2, then 3.
        p->vel.x += p->acc.x;
        p->vel.y += p->acc.y;
        p->vel.z += p->acc.z;
        p->pos.x += p->vel.x;
        p->pos.y += p->vel.y;
        p->pos.z += p->vel.z;
        // The 16-bit cast wraps the turn: 65000 + 1000 gives 464.
        p->angle = (uint16_t)(p->angle + p->spin);
        // Only a life that counts down to 0 ends: a description with no life
        // (0 or below) keeps its particles until their handle is destroyed.
        if (--p->life == 0)
            KaLstFree(p);
    }
}

int DestroyParticlesByHandle(int handle)
{
    int n = 0;
    particle_s *next;
    for (particle_s *p = (particle_s *)KaLstGetNext(particle_pool, nullptr); p; p = next) {
        // Fetched first, because p may be freed below.
        next = (particle_s *)KaLstGetNext(particle_pool, p);
        // Handles compare by their low 16 bits, as AddParticle stores them, so 65537 matches 1.
        if (p->handle == (uint16_t)handle) {
            KaLstFree(p);
            n++;
        }
    }
    return n;
}

void DrawParticles(void)
{
    // One scratch record serves the whole loop, each field rewritten before every draw.
    particlesprite_s *s = (particlesprite_s *)KaScratchAlloc32((uint32_t)sizeof(particlesprite_s));
    for (particle_s *p = (particle_s *)KaLstGetNext(particle_pool, nullptr); p;
         p = (particle_s *)KaLstGetNext(particle_pool, p)) {
        s->pos.x = p->pos.x;
        s->pos.y = p->pos.y;
        s->pos.z = p->pos.z;
        s->pos.w = 0.0f;
        for (int i = 0; i < 4; i++)
            s->shape[i] = p->desc->shape[i];
        s->size[0] = p->desc->size[0];
        s->size[1] = p->desc->size[1];
        s->sin = KaSin(p->angle);
        s->cos = KaCos(p->angle);
        for (int i = 0; i < 4; i++)
            s->colour[i] = 255;
        KaRndrFaceOn(s, p->desc->mtl, 0);
    }
    KaScratchRelease();
}
