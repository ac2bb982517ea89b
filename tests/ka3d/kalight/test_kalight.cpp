// The light unit: the pool, the three directional slots and what reaches the
// renderer, the bounded effect lists and the arc-laser seeds, fog settings,
// the effect textures and materials, and the console packet buffer.
#include <gtest/gtest.h>

#include <string.h>
#include <vector>

#include "ka3d/kalightfx.h"
#include "ka3d/kamtl.h"
#include "kamath/kamtx.h"
#include "kaps2/ps2dma.h"
#include "port/render/front/om_draw.h"
#include "tests/kaps2/ps2txtr/slots_fixture.h"

namespace {

class KaLight : public ::testing::Test {
protected:
    void SetUp() override
    {
        PS2_REZ_W = 640;
        PS2_REZ_H = 448;
        KaLgtArcLaserFrame = 0;
        KaLgtSeed = KALIGHT_SEED0;
        memset(KaLgtArcLaserData, 0, sizeof KaLgtArcLaserData);
        KaLightInit();
        om_lights = {};
    }
    static kalight_s *make(float r)
    {
        kalight_s *l = KaLightCreate();
        KaMtxSetIdentity(&l->mtx);
        l->colour[0] = r;
        l->colour[1] = l->colour[2] = 0.0f;
        return l;
    }
};

TEST_F(KaLight, ThePoolHandsOutRecordsInOrderAndReusesFreedOnes)
{
    std::vector<kalight_s *> got;
    for (int i = 0; i < 9; i++)
        got.push_back(KaLightCreate());
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(got[i], &lights[i]);
        EXPECT_EQ(got[i]->index, i);
        EXPECT_EQ(KaLightGetLight(i), got[i]);
    }
    EXPECT_EQ(got[8], nullptr);
    KaLightDestroy(got[3]);
    EXPECT_EQ(KaLightCreate(), &lights[3]);
    EXPECT_EQ(KaLightCreate(), nullptr);
    // Init frees the whole pool again.
    KaLightInit();
    EXPECT_EQ(KaLightCreate(), &lights[0]);
    EXPECT_FLOAT_EQ(lamb.x, 0.15f);
}

TEST_F(KaLight, UpdatesFillTheOldestSlotAndSlotZeroStaysWithItsHolder)
{
    kalight_s *l[4] = {make(1), make(2), make(3), make(4)};
    // (light updated, slot it must take, holders of the three slots after)
    struct {
        int who, slot;
        int hold[3];
    } steps[] = {
        {0, 0, {0, -1, -1}}, {1, 1, {0, 1, -1}}, {2, 2, {0, 1, 2}},
        {3, 0, {3, 1, 2}},   {3, 0, {3, 1, 2}},  // L4 in slot 0 keeps it
        {0, 1, {3, 0, 2}},   {1, 2, {3, 0, 1}},
    };
    for (const auto &s : steps) {
        KaLightUpdate(l[s.who]);
        EXPECT_FLOAT_EQ(lcols[s.slot].x, (float)(s.who + 1));
        EXPECT_EQ(assignment_age[s.slot], update_count);
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(assignment[k], s.hold[k] < 0 ? nullptr : l[s.hold[k]]) << "slot " << k;
        for (int k = 0; k < 3; k++)
            EXPECT_FLOAT_EQ(om_lights.colour[k].x, lcols[k].x);
    }
    EXPECT_EQ(update_count, 7);
}

TEST_F(KaLight, ALightHoldingSlotOneTakesTheOldestSlotAsWell)
{
    kalight_s *a = make(1), *b = make(2), *c = make(3);
    KaLightUpdate(a);
    KaLightUpdate(b);
    KaLightUpdate(c);
    KaLightUpdate(b); // slot 0 is the oldest
    EXPECT_EQ(assignment[0], b);
    EXPECT_EQ(assignment[1], b);
    EXPECT_EQ(assignment[2], c);
    // Destroying it empties both of its slots but leaves the directions.
    kavec_s d1 = ldirs[1];
    KaLightDestroy(b);
    EXPECT_EQ(b->inuse, 0);
    EXPECT_EQ(assignment[0], nullptr);
    EXPECT_EQ(assignment[1], nullptr);
    EXPECT_EQ(assignment[2], c);
    EXPECT_FLOAT_EQ(lcols[0].x, 0.0f);
    EXPECT_FLOAT_EQ(lcols[1].x, 0.0f);
    EXPECT_FLOAT_EQ(lcols[2].x, 3.0f);
    EXPECT_FLOAT_EQ(ldirs[1].z, d1.z);
    // The renderer hears of it only at the next update.
    EXPECT_FLOAT_EQ(om_lights.colour[1].x, 2.0f);
}

TEST_F(KaLight, TheDirectionIsMinusZTurnedByTheMatrix)
{
    kalight_s *l = make(1);
    // A quarter turn about Y with a translation that must not count.
    l->mtx = {{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 50, 60, 70, 1}};
    KaLightUpdate(l);
    EXPECT_FLOAT_EQ(ldirs[0].x, -1.0f);
    EXPECT_FLOAT_EQ(ldirs[0].y, 0.0f);
    EXPECT_FLOAT_EQ(ldirs[0].z, 0.0f);
    EXPECT_FLOAT_EQ(om_lights.dir[0].x, -1.0f);
}

TEST_F(KaLight, FullListsDropNewEntries)
{
    kavec_s p = {1, 2, 3};
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(KaLightAddSpot(&p, 2.0f, 0x80112233, 1), i + 1);
    EXPECT_EQ(KaLightAddSpot(&p, 2.0f, 0, 1), 8);
    EXPECT_EQ(KaLightAddSpotXSpanFade(&p, 2.0f, 1.5f, 0, 2, 3, 1), 8);
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(KaLightAddHazePoly(&p, 1.0f, 2.0f), i + 1);
    EXPECT_EQ(KaLightAddHazePoly(&p, 1.0f, 2.0f), 32);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(KaLgtArcLaser(0, &p, &p, &p, 1, 1, 1, 1, 0), i + 1);
    EXPECT_EQ(KaLgtArcLaser(0, &p, &p, &p, 1, 1, 1, 1, 0), 16);
    const kalightspot_s &s = KaLightSpots[0];
    EXPECT_FLOAT_EQ(s.xspan, 1.0f);
    EXPECT_EQ(s.fade, 0);
    EXPECT_EQ(s.edge, 0);
    EXPECT_EQ(s.col, 0x80112233u);
}

TEST_F(KaLight, SpotsFadingTooFarAreDropped)
{
    kavec_s p = {1, 2, 3};
    EXPECT_EQ(KaLightAddSpotXSpanFade(&p, 2.0f, 1.5f, 7, 2, 128, 1), 0);
    EXPECT_EQ(KaLightAddSpotXSpanFade(&p, 2.0f, 1.5f, 7, 2, 1000, 1), 0);
    EXPECT_EQ(KaLightAddSpotXSpanFade(&p, 2.0f, 1.5f, 7, 2, 127, 1), 1);
    EXPECT_EQ(KaLightSpots[0].fade, 127);
    EXPECT_EQ(KaLightSpots[0].edge, 1);
    EXPECT_FLOAT_EQ(KaLightSpots[0].xspan, 1.5f);
    EXPECT_EQ(KaLightSpots[0].mode, 2);
}

TEST_F(KaLight, ArcLaserSeedsHoldForTwoFrames)
{
    kavec_s a = {0, 0, 0}, b = {1, 0, 0}, bow = {0, 1, 0};
    // Frame 0 (even): a fresh seed from 12345.
    KaLgtArcLaser(7, &a, &b, &bow, 1, 2, 3, 4, 0x80FFFFFF);
    EXPECT_EQ(KaLgtArcLaserData[0].seed, 41382);
    EXPECT_EQ(KaLgtSeed, 29296);
    EXPECT_EQ(KaLgtArcLaserData[0].mode, 7);
    EXPECT_FLOAT_EQ(KaLgtArcLaserData[0].bowh, 4.0f);
    // Frame 1 (odd): position 0 keeps its seed; the global state still moves.
    KaLgtArcLaserCnt = 0;
    KaLgtArcLaserFrame = 1;
    KaLgtArcLaser(7, &a, &b, &bow, 1, 2, 3, 4, 0);
    EXPECT_EQ(KaLgtArcLaserData[0].seed, 41382);
    EXPECT_EQ(KaLgtSeed, (29296u * 12601u + 44666u) & 0xFFFF);
    // Frame 2 (even): a new seed again.
    KaLgtArcLaserCnt = 0;
    KaLgtArcLaserFrame = 2;
    uint16_t before = KaLgtSeed;
    KaLgtArcLaser(7, &a, &b, &bow, 1, 2, 3, 4, 0);
    EXPECT_EQ(KaLgtArcLaserData[0].seed, (int)((before * 9421u + 1u) & 0xFFFF));
    // An odd frame at a position with no seed yet makes one.
    KaLgtArcLaserFrame = 3;
    EXPECT_EQ(KaLgtArcLaserData[1].seed, 0);
    KaLgtArcLaser(7, &a, &b, &bow, 1, 2, 3, 4, 0);
    EXPECT_NE(KaLgtArcLaserData[1].seed, 0);
}

TEST_F(KaLight, RandomStateAndFogSettings)
{
    EXPECT_EQ(KaLgtRand(), 41382);
    EXPECT_EQ(KaLgtSeed, 41382);
    KaLightFog(10.0f, 500.0f, 0x80102030, 0x60, 0x40FFEEDD);
    EXPECT_FLOAT_EQ(KaRndrFogNear, 10.0f);
    EXPECT_FLOAT_EQ(KaRndrFogFar, 500.0f);
    EXPECT_EQ(KaRndrFogCol, 0x80102030u);
    EXPECT_EQ(KaRndrFogBlur, 0x60000000u);
    EXPECT_EQ(HazeColour, 0x40FFEEDDu);
    KaLightFog(1, 2, 0, 0xFF, 0);
    EXPECT_EQ(KaRndrFogBlur, 0xFF000000u);
    KaLightFogClear(1);
    EXPECT_EQ(KaRndrFogClear, 1);
    EXPECT_FLOAT_EQ(Hazeampx, 24.0f);
    float u[2] = {0.25f, 0.75f}, v[2] = {0.1f, 0.9f};
    KaLigthSetPolyHazeMat(nullptr, u, v);
    const float eu[4] = {0.25f, 0.75f, 0.25f, 0.75f}, ev[4] = {0.1f, 0.1f, 0.9f, 0.9f};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(KaLightHazePolyus[i], eu[i]);
        EXPECT_FLOAT_EQ(KaLightHazePolyvs[i], ev[i]);
    }
    KaLgtSetArcMat(nullptr, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_FLOAT_EQ(KaLgtArcV1, 0.4f);
}

TEST_F(KaLight, InitWritesItsThreePacketsAndTheBufferNeverOverflows)
{
    EXPECT_EQ(KaLgtFxSetCall, KaLightBuff);
    EXPECT_EQ(KaLgtFxFogCop, KaLightBuff + 32 + 10 * 96);
    EXPECT_EQ(KaLgtFxFogClr, KaLgtFxFogCop + 32 + 4 * 96);
    EXPECT_EQ(KaLgtBuff, KaLightBuff + KALIGHT_BUFF);
    uint32_t tag0;
    memcpy(&tag0, KaLightBuff, 4);
    EXPECT_EQ(tag0, (uint32_t)DMATAG_RET << DMATAG_ID_SHIFT | 61);
    uint32_t direct;
    memcpy(&direct, KaLightBuff + 12, 4);
    EXPECT_EQ(direct, VIF_DIRECT | 61);
    uint64_t gif;
    memcpy(&gif, KaLightBuff + 16, 8);
    EXPECT_EQ(gif & 0x7FFF, 10u);
    // The first strip's top-left corner: the screen's, in 1/16 pixel.
    uint32_t xy[2];
    memcpy(xy, KaLightBuff + 32 + 48, 8);
    EXPECT_EQ(xy[0], (2048u - 320u) * 16u);
    EXPECT_EQ(xy[1], (2048u - 224u) * 16u);
    // The buffer is full: further sprites are refused, not written past it.
    KaLightSprDmaOpen(1);
    KaLightSprMake(0, 0, 16, 16, 0, 0, 0, 1, 1);
    KaLightSprDmaClose();
    EXPECT_EQ(KaLgtBuff, KaLightBuff + KALIGHT_BUFF);
    // A sprite beyond the count opened is refused as well.
    KaLgtBuff = KaLightBuff;
    KaLightSprDmaOpen(1);
    KaLightSprMake(0, 0, 16, 16, 0, 0, 0, 1, 1);
    uint8_t *after = KaLgtBuff;
    KaLightSprMake(0, 0, 16, 16, 0, 0, 0, 1, 1);
    EXPECT_EQ(KaLgtBuff, after);
}

// ------------------------------------------------- effect materials

// The effect materials are made by the materials unit itself: each test
// starts from an empty material list.
class KaLightMat : public slots::Slots {
protected:
    void SetUp() override
    {
        Slots::SetUp();
        KaMtlInit();
    }
    void TearDown() override
    {
        KaMtlClose();
        Slots::TearDown();
    }
    static uint32_t alpha_bits(const kamtl_s *m)
    {
        uint32_t u;
        memcpy(&u, &m->alpha, sizeof u);
        return u;
    }
};

TEST_F(KaLightMat, EveryRowGetsItsTextureAndMaterial)
{
    KaLightMatInit();
    EXPECT_EQ(KaLgtHSurf[0], 0);
    EXPECT_EQ(KaLgtHSurf[10], 0);
    EXPECT_EQ(KaLgtSurf[0], nullptr);
    const uint64_t mask = 0x30007FF3Full;
    // (texture, type, height, material, attribute bits under the mask)
    struct {
        int h;
        uint32_t type;
        int height;
        struct kamtl_s *m;
        uint64_t bits;
    } rows[] = {
        {KaLgtHSurf[1], 18, 448, KaLgtSurf[1], 0x10006E500ull},
        {KaLgtHSurf[2], 15, 448, KaLgtSurf[2], 0x10006E513ull},
        {KaLgtHSurf[16], 10, 448, KaLgtSurf[16], 0x100066502ull},
        {KaLgtHSurf[12], 14, 448, KaLgtSurf[12], 0x100066501ull},
        {KaLgtHFogMat[0], 9, 1792, KaLgtFogMat[0], 0x10006E502ull},
        {KaLgtHLightMat[9], 9, 1792, KaLgtLightMat[9], 0x10006E500ull},
        {KaLgtHLightMat[23], 9, 1792, KaLgtLightMat[23], 0x10006E502ull},
    };
    for (const auto &r : rows) {
        ASSERT_NE(r.h, 0);
        ASSERT_NE(r.m, nullptr);
        EXPECT_EQ(KaTexType(r.h), r.type);
        EXPECT_EQ(KaTexWidth(r.h), 640);
        EXPECT_EQ(tinfo[r.h - 1].spec.height, r.height);
        EXPECT_EQ(r.m->tid, r.h);
        EXPECT_EQ(kamtl_attrib(r.m) & mask, r.bits);
        // Bits outside the mask keep the new material's.
        EXPECT_EQ(kamtl_attrib(r.m) & ~mask, KAMTL_ATTRIB_NEW & ~mask);
        EXPECT_EQ(r.m->diffuse[0], 1.0f);
        EXPECT_EQ(r.m->diffuse[2], 1.0f);
        EXPECT_EQ(alpha_bits(r.m), 0x3F7FBE77u);
        EXPECT_EQ(r.m->priority, 128);
    }
    // The materials that keep a new material's colour, alpha and priority.
    for (kamtl_s *m : {KaLgtSurf[10], KaLgtGreyMat, KaLgtGreyNZMat}) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->tid, 0);
        EXPECT_EQ(m->alpha, 1.0f);
        EXPECT_EQ(m->priority, KAMTL_PRIORITY_NEW);
    }
    EXPECT_EQ(KaLightZMat->tid, -2);
    EXPECT_EQ(kamtl_attrib(KaLightZBufMat) & mask, 0x10006E000ull);
    EXPECT_EQ(KaLgtBackBuff->tid, -1);
    EXPECT_EQ(kamtl_attrib(KaLgtBackAlphaBuff) & mask, 0x100066011ull);
    EXPECT_EQ(KaLightAddMat->priority, 256);
    EXPECT_EQ(KaLightAddMat->tid, 0);
    // Only the second additive material clears bit 36 as well.
    EXPECT_NE(kamtl_attrib(KaLightAddMat) & 1ull << 36, 0u);
    EXPECT_EQ(kamtl_attrib(KaLightAddMat2) & 1ull << 36, 0u);
    // Row 14's texture is clamped in u and v once row 15 exists.
    EXPECT_EQ(kamtl_attrib(KaLgtSurf[13]) & 0xF00u, 0x500u);
    EXPECT_EQ(kamtl_attrib(KaLgtSurf[14]) & 0xF00u, 0x500u);
}

TEST_F(KaLightMat, MaterialsAreMadeInRowOrderAndCommittedAfterTheirSettings)
{
    // A pool hands out its slots in order, so a material's slot tells when
    // it was made. The buffer outlives the test: TearDown releases the pool.
    static std::vector<uint8_t> pool((size_t)KaMtlGetSysBuffSize(64) + 16);
    void *free = pool.data();
    KaMtlInitEx(&free, 64);
    KaLightMatInit();
    std::vector<kamtl_s *> made;
    for (int i : {1, 2, 3, 4, 5, 6, 16, 7, 8, 17, 9, 10, 11, 13})
        made.push_back(KaLgtSurf[i]);
    made.push_back(KaLightZMat);
    for (int i : {14, 12, 15})
        made.push_back(KaLgtSurf[i]);
    for (int i : {1, 0, 2})
        made.push_back(KaLgtFogMat[i]);
    for (kamtl_s *m : KaLgtLightMat)
        made.push_back(m);
    for (kamtl_s *m : {KaLgtGreyMat, KaLgtGreyNZMat, KaLightZBufMat, KaLightAddMat, KaLightAddMat2, KaLgtBackBuff,
                       KaLgtBackAlphaBuff})
        made.push_back(m);
    for (size_t i = 0; i < made.size(); i++) {
        ASSERT_NE(made[i], nullptr) << "row material " << i;
        if (i) {
            EXPECT_LT((uintptr_t)made[i - 1], (uintptr_t)made[i]) << "row material " << i;
        }
        // Committed once its colour and alpha were set: the state area holds them.
        float c[4];
        memcpy(c, (const uint8_t *)made[i] + KAMTL_COLOUR_OFS, sizeof c);
        EXPECT_EQ(c[0], made[i]->diffuse[0] * 128.0f) << "row material " << i;
        EXPECT_EQ(c[3], made[i]->alpha * 128.0f) << "row material " << i;
    }
    // Committing sorts again by the priority it now has.
    int listed = 0, last = -1;
    for (kamtl_s *m = KaMtlIterate(1); m; m = KaMtlIterate(0), listed++) {
        EXPECT_GE(m->priority, last);
        last = m->priority;
    }
    EXPECT_EQ(listed, (int)made.size() + 2) << "the effect materials and the two defaults";
}

} // namespace
