/*
 * Drives a pool of four particles through adding, ticking, drawing and destroying, and checks what
 * is left in the live list after each step. The fixture opens the pool before a test and closes it
 * afterwards, so a test starts with an empty list. Tests add through a helper that supplies fixed
 * motion, then read the list straight from the global pool. New particles go to the head, so
 * expected lists run from newest to oldest.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/listman.h"
#include "game/particle.h"
#include "kamath/katrig.h"
#include "kaps2/ps2dma.h"
#include "port/host/om_stubs.h"
#include "tests/support/om_test_stubs.h"

namespace {

class Particle : public ::testing::Test {
protected:
    particledesc_s desc{};
    void SetUp() override
    {
        KaTrigInit();
        // Drawing takes its records from om_scratch_ptr, so it is put back to the buffer's start
        // for every test.
        om_scratch_ptr = om_scratch;
        om_stub_set_continue(true);
        desc.life = 3;
        desc.size[0] = 1.5f;
        desc.size[1] = 2.5f;
        for (int i = 0; i < 4; i++)
            desc.shape[i] = 10.0f + (float)i;
        InitParticles(4);
    }
    void TearDown() override { CloseParticles(); }

    particle_s *add(int handle, int life, int angle = 0, int spin = 0)
    {
        // The descriptors are static, so their addresses stay valid after add returns. A slot is
        // reused after eight calls, twice what the pool holds.
        static particledesc_s descs[8];
        static int next;
        particledesc_s *d = &descs[next++ % 8];
        *d = desc;
        d->life = life;
        kavec_s pos{1, 2, 3}, vel{0.5f, 0, -1}, acc{0, -0.25f, 0};
        return AddParticle(&pos, &vel, &acc, angle, spin, handle, d);
    }
    std::vector<particle_s *> live()
    {
        std::vector<particle_s *> r;
        for (void *p = KaLstGetNext(particle_pool, nullptr); p; p = KaLstGetNext(particle_pool, p))
            r.push_back((particle_s *)p);
        return r;
    }
};

TEST_F(Particle, ATickMovesSpinsAndAgesUntilTheLifeIsSpent)
{
    // The spin carries the angle over a full turn: 0xFFF0 + 0x20 = 0x10010, which keeps 0x0010 in
    // 16 bits.
    particle_s *p = add(1, 3, 0xFFF0, 0x20);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->life, 3);
    ProcessParticles();
    // Velocity takes the acceleration first, then moves the position.
    EXPECT_FLOAT_EQ(p->vel.y, -0.25f);
    EXPECT_FLOAT_EQ(p->pos.x, 1.5f);
    EXPECT_FLOAT_EQ(p->pos.y, 1.75f);
    EXPECT_FLOAT_EQ(p->pos.z, 2.0f);
    EXPECT_EQ(p->angle, 0x0010); // wraps at a turn
    EXPECT_EQ(p->life, 2);
    ProcessParticles();
    EXPECT_EQ(live().size(), 1u);
    ProcessParticles();
    EXPECT_TRUE(live().empty());
}

TEST_F(Particle, ParticlesThatEndInOneTickAreAllFreedWhileTheOthersStay)
{
    particle_s *a = add(1, 1), *b = add(1, 2), *c = add(1, 1), *d = add(1, 2);
    ASSERT_TRUE(a && b && c && d);
    ProcessParticles();
    // Two neighbours in the list are not freed together here: a and c alternate with the
    // survivors, so the walk must go on correctly past a freed node.
    EXPECT_EQ(live(), (std::vector<particle_s *>{d, b}));
}

TEST_F(Particle, AParticleWithoutALifeStaysUntilItsHandleIsDestroyed)
{
    particle_s *p = add(3, 0);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 5; i++)
        ProcessParticles();
    EXPECT_EQ(live(), (std::vector<particle_s *>{p}));
    // Life drops from 0 to -1 on the first tick and so misses the zero that ends a particle. Five
    // ticks leave -5.
    EXPECT_EQ(p->life, -5);
    EXPECT_EQ(DestroyParticlesByHandle(3), 1);
    EXPECT_TRUE(live().empty());
}

TEST_F(Particle, AFullPoolDropsNewParticles)
{
    for (int i = 0; i < 4; i++)
        ASSERT_NE(add(i, 5), nullptr);
    EXPECT_EQ(add(9, 5), nullptr);
    EXPECT_EQ(live().size(), 4u);
}

TEST_F(Particle, DestroyingAHandleFreesOnlyItsParticlesAndCountsThem)
{
    add(1, 5);
    particle_s *keep = add(2, 5);
    add(1, 5);
    EXPECT_EQ(DestroyParticlesByHandle(7), 0);
    EXPECT_EQ(DestroyParticlesByHandle(1), 2);
    EXPECT_EQ(live(), (std::vector<particle_s *>{keep}));
}

TEST_F(Particle, ClosingWithOrWithoutAPoolLeavesNone)
{
    CloseParticles();
    EXPECT_EQ(particle_pool, nullptr);
    // The second call finds no pool, and TearDown makes a third, so closing has to be repeatable.
    CloseParticles();
    EXPECT_EQ(particle_pool, nullptr);
}

TEST_F(Particle, DrawingHandsEachParticleAsASpriteAndGivesTheScratchpadBack)
{
    particle_s *first = add(1, 5, 0x4000);
    add(2, 5, 0);
    // Taken before drawing, this is both the value the pointer must return to and the address
    // where the sprite record is built.
    uint8_t *top = om_scratch_ptr;
    uint32_t before = om_test_stub_hits("KaRndrFaceOn");
    DrawParticles();
    EXPECT_EQ(om_test_stub_hits("KaRndrFaceOn"), before + 2);
    EXPECT_EQ(om_scratch_ptr, top);
    // The record stays in the scratchpad: it holds the last particle drawn,
    // the first added (the list's tail).
    const particlesprite_s *s = (const particlesprite_s *)top;
    EXPECT_FLOAT_EQ(s->pos.x, first->pos.x);
    EXPECT_FLOAT_EQ(s->pos.z, first->pos.z);
    EXPECT_EQ(s->pos.w, 0.0f);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(s->shape[i], desc.shape[i]);
        EXPECT_EQ(s->colour[i], 255u);
    }
    EXPECT_EQ(s->size[0], 1.5f);
    EXPECT_EQ(s->size[1], 2.5f);
    EXPECT_EQ(s->sin, KaTrigTable[0x4000]);
    // The cosine is read from the sine table a quarter turn on: 0x4000 + 0x4000 = 0x8000.
    EXPECT_EQ(s->cos, KaTrigTable[0x8000]);
}

} // namespace
