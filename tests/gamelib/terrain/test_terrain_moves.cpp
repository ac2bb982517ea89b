// Shapes moved through a small level frame by frame, as the main loop and a
// mover run them: walls slide, platforms carry and push, crushers report,
// edges hold; ray casts against numpy and through scan handles; the
// platform slots and their accessors.
#include <gtest/gtest.h>

#include <math.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <vector>

#include "kaps2/ps2dma.h"
#include "tests/gamelib/terrain/terrain_fixture.h"
#include "tests/support/om_console_float.h"

using terfix::TerrainTest;

namespace {

// A floor [0, 8] x [0, 8] at 0; a wall at x = 6 facing -X; two walls at
// x = 2 with a gap for z in [3, 5]; a platform at (12, 1, 4) (instance 0),
// a rotating one at (16, 1, 4) (instance 1), and a crusher facing down at
// (4, 1.6, 6.5) (instance 2) whose polygon the file marks as crushing
// (surface 0xFF, the crush code 7 in its mask).
const char *const kLevel = R"({"blocks": [
  {"kind": "group", "runs": [[{"v": [[0, 0, 0], [8, 0, 0], [0, 0, 8], [8, 0, 8]], "surface": 3}]]},
  {"kind": "group", "runs": [[{"v": [[6, 0, 8], [6, 0, 0], [6, 3, 8], [6, 3, 0]], "surface": 4}]]},
  {"kind": "group", "runs": [[{"v": [[2, 0, 3], [2, 0, 0], [2, 3, 3], [2, 3, 0]]},
                               {"v": [[2, 0, 8], [2, 0, 5], [2, 3, 8], [2, 3, 5]]}]]},
  {"kind": "group", "type": 1, "instance": 0, "pos": [12, 1, 4],
   "runs": [[{"v": [[-1, 0, -1], [1, 0, -1], [-1, 0, 1], [1, 0, 1]], "surface": 5}]]},
  {"kind": "group", "type": 1, "instance": 1, "flags": 1, "pos": [16, 1, 4],
   "runs": [[{"v": [[-1.5, 0, -1.5], [1.5, 0, -1.5], [-1.5, 0, 1.5], [1.5, 0, 1.5]], "surface": 6}]]},
  {"kind": "group", "type": 1, "instance": 2, "pos": [4, 1.6, 6.5],
   "runs": [[{"v": [[-1, 0, -1], [-1, 0, 1], [1, 0, -1], [1, 0, 1]], "surface": 255, "mask": 7}]]}]})";

const kavec_s kPlatPos[3] = {{12, 1, 4}, {16, 1, 4}, {4, 1.6f, 6.5f}};

struct Moves : TerrainTest {
    terfix::Scene sc{3};
    void SetUp() override
    {
        TerrainTest::SetUp();
        for (int i = 0; i < 3; i++) {
            sc.inst[i].mtx.m[12] = kPlatPos[i].x;
            sc.inst[i].mtx.m[13] = kPlatPos[i].y;
            sc.inst[i].mtx.m[14] = kPlatPos[i].z;
        }
        ASSERT_TRUE(load("moves", terfix::spec(kLevel, tmp), &sc.scene));
        CurTrackInfo = nullptr;
        // A new level: the first frame remembers every platform's matrix.
        TerrainPlatformOldUpdate();
    }
    void TearDown() override
    {
        CurTrackInfo = nullptr;
        noterraininit();
        TerrainTest::TearDown();
    }
    // The instance's matrix turned about Y by angle a (16-bit units) at its place.
    void turn(int i, int a)
    {
        float s = KaTrigTable[a & 0xFFFF], c = KaTrigTable[(a + 0x4000) & 0xFFFF];
        float *m = sc.inst[i].mtx.m;
        m[0] = c, m[2] = -s, m[8] = s, m[10] = c;
    }
    // One frame of the main loop around the mover: platforms remember, the
    // instances move, platforms follow, then the shape moves.
    void frame(const std::function<void()> &animate, kavec_s *pos, kavec_s *mom, uint8_t *state, float r, float s)
    {
        TerrainPlatformOldUpdate();
        animate();
        TerrainPlatformNewUpdate();
        NewTerrainScaleY__retail(pos, mom, state, 0, 0.0f, r, s);
    }
};

} // namespace

TEST_F(Moves, ShapesMoveThroughTheLevelFrameByFrame)
{
    struct Case {
        const char *what;
        kavec_s start, intent;
        float yscale;
        int frames;
        std::function<void(Moves *, int)> animate;
        std::function<void(Moves *, const kavec_s &, const uint8_t *, bool crushed)> check;
    };
    const auto still = [](Moves *, int) {};
    const Case cases[] = {
        {"walking into the wall slides along it", {5.0f, 0.001f, 2.0f}, {0.8f, -0.05f, 0.4f}, 1.0f, 1, still,
         [](Moves *, const kavec_s &p, const uint8_t *, bool) {
             EXPECT_GT(p.x, 5.4f);
             EXPECT_LE(p.x, 5.5f) << "the sphere stops at the wall";
             EXPECT_GT(p.z, 2.3f) << "the move along the wall goes on";
             EXPECT_GT(p.y, -0.01f);
             EXPECT_TRUE(terrhitflags & 1);
             EXPECT_EQ(TerrPolyObj, 1);
             EXPECT_EQ(TerrPoly->surface, 4);
         }},
        {"an ellipsoid slides along the wall the same", {5.0f, 0.001f, 2.0f}, {0.8f, -0.05f, 0.4f}, 1.5f, 1, still,
         [](Moves *, const kavec_s &p, const uint8_t *, bool) {
             EXPECT_GT(p.x, 5.4f);
             EXPECT_LE(p.x, 5.5f);
             EXPECT_GT(p.z, 2.3f);
             EXPECT_GT(p.y, -0.01f) << "the stretched sphere stands on the floor by its bottom";
             EXPECT_LT(p.y, 0.06f);
         }},
        {"landing on a moving platform and riding it", {12.0f, 1.06f, 4.0f}, {0.0f, -0.05f, 0.0f}, 1.0f, 60,
         [](Moves *m, int f) { m->sc.inst[0].mtx.m[12] = 12.0f + 0.02f * (float)(f + 1); },
         [](Moves *m, const kavec_s &p, const uint8_t *st, bool) {
             EXPECT_NEAR(p.x, m->sc.inst[0].mtx.m[12], 0.06f) << "the shape moved with the platform";
             EXPECT_NEAR(p.y, 1.0f, 0.03f);
             EXPECT_EQ(st[1], 1);
             ASSERT_TRUE(CurTrackInfo);
             EXPECT_EQ(CurTrackInfo->platid, 0);
         }},
        {"a rotating platform carries the shape round", {17.0f, 1.001f, 4.0f}, {0.0f, -0.02f, 0.0f}, 1.0f, 32,
         [](Moves *m, int f) { m->turn(1, 256 * (f + 1)); },
         [](Moves *m, const kavec_s &p, const uint8_t *st, bool) {
             // The offset (1, 0, 0) from the centre turned by the instance's matrix.
             const float *r = m->sc.inst[1].mtx.m;
             EXPECT_NEAR(p.x, 16.0f + r[0], 0.08f);
             EXPECT_NEAR(p.z, 4.0f + r[2], 0.08f);
             EXPECT_NEAR(p.y, 1.0f, 0.03f);
             EXPECT_EQ(st[1], 1);
         }},
        {"a crusher coming down onto the shape reports its code", {4.0f, 0.001f, 6.5f}, {0.0f, -0.05f, 0.0f}, 1.0f,
         10, [](Moves *m, int f) { m->sc.inst[2].mtx.m[13] = 1.6f - 0.1f * (float)(f + 1); },
         [](Moves *, const kavec_s &p, const uint8_t *, bool crushed) {
             EXPECT_TRUE(crushed) << "some frame met the crushing polygon";
             EXPECT_TRUE(isfinite(p.x) && isfinite(p.y) && isfinite(p.z));
             EXPECT_GT(p.y, -0.5f) << "the floor still holds the shape";
         }},
        {"standing on the floor's edge", {8.2f, -0.04f, 4.0f}, {0.0f, -0.05f, 0.0f}, 1.0f, 1, still,
         [](Moves *, const kavec_s &p, const uint8_t *st, bool) {
             EXPECT_EQ(st[1], 1) << "the edge's normal is steep enough to stand on";
             EXPECT_TRUE(terrhitflags & 2);
             EXPECT_GT(p.y, -0.06f) << "the edge holds the sphere";
             EXPECT_GE(p.x, 8.2f) << "it pushes outward, never in";
         }},
    };
    om_test::on_console_thread([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            SetUp();
            kavec_s p = c.start;
            uint8_t st[2] = {0, 0};
            bool crushed = false;
            for (int f = 0; f < c.frames; f++) {
                kavec_s mom = c.intent;
                frame([&] { c.animate(this, f); }, &p, &mom, st, 0.5f, c.yscale);
                crushed = crushed || PlatformCrush() == 8;
            }
            c.check(this, p, st, crushed);
            TearDown();
        }
        // A move that meets no crushing polygon reports none, whatever the last did.
        SetUp();
        PlatCrush = 8;
        kavec_s p = {1, 0.001f, 1}, mom = {0.1f, -0.05f, 0};
        uint8_t st[2] = {0, 0};
        NewTerrainScaleY__retail(&p, &mom, st, 0, 0.0f, 0.5f, 1.0f);
        EXPECT_EQ(PlatformCrush(), 0);
    });
}

TEST_F(Moves, AShapeAtRestStaysAndAFreeFallMovesByItsMomentum)
{
    om_test::on_console_thread([&] {
        kavec_s p = {1, 0.3f, 1}, mom = {0.001f, -0.001f, 0};
        uint8_t st[2] = {1, 1};
        TerrPolyObj = 5;
        NewTerrainScaleY__retail(&p, &mom, st, 0, 0.01f, 0.5f, 1.0f);
        EXPECT_EQ(p.y, 0.3f) << "below the still threshold on solid ground nothing moves";
        EXPECT_EQ(mom.x, 0.001f);
        EXPECT_EQ(st[1], 1);
        EXPECT_EQ(TerrPolyObj, -1) << "the impact results are cleared";
        // Far above everything: one step, no hit.
        kavec_s q = {30, 50, 30}, m2 = {0.1f, -0.2f, 0};
        NewTerrainScaleY__retail(&q, &m2, st, 0, 0.0f, 0.5f, 1.0f);
        EXPECT_FLOAT_EQ(q.x, 30.1f);
        EXPECT_FLOAT_EQ(q.y, 49.8f);
        EXPECT_EQ(st[0], 0);
        // The unscaled variant lands the same way on the floor.
        kavec_s r = {1, 0.1f, 1}, m3 = {0, -0.3f, 0};
        NewTerrain(&r, &m3, st, 0, 0.0f, 0.5f);
        EXPECT_NEAR(r.y, 0.0f, 0.01f);
        EXPECT_EQ(st[1], 1);
    });
}

TEST_F(Moves, PlatformCarryFollowsTheRisingPlatformUnlessTheShapeJumpsFaster)
{
    om_test::on_console_thread([&] {
        for (float up : {0.05f, 0.07f}) {
            SCOPED_TRACE(up);
            SetUp();
            // Standing on platform 0, connected, while it rises 0.02.
            uint8_t st[2] = {1, 1};
            CurTrackInfo = &CurTerr->TrackInfo[0];
            *CurTrackInfo = {st, 0, 1, 4, 0};
            TerrainPlatformOldUpdate();
            sc.inst[0].mtx.m[13] = 1.02f;
            TerrainPlatformNewUpdate();
            TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
            kavec_s mom = {0, up, 0};
            TerI->pos = {12, 1.503f, 4};
            TerI->move = mom;
            TerI->radius = 0.5f, TerI->radius2 = 0.25f, TerI->invradius = 2.0f;
            TerI->yscale = TerI->yscale2 = TerI->invyscale = TerI->invyscale2 = 1.0f;
            TerI->shape = 0, TerI->pullback = 0.01f, TerI->skin = 1e-5f, TerI->owner = st;
            TerI->hitgroup = -1, TerI->hitpoly = nullptr;
            ScanTerrain(1, 0);
            int left = PlatformChecks(4, &mom);
            if (up == 0.05f) {
                EXPECT_LT(left, 4) << "carried";
                EXPECT_NEAR(TerI->pos.y, 1.02f + 0.5f + 0.0025f, 0.005f) << "on the risen platform";
            } else {
                EXPECT_EQ(left, 4) << "left behind";
                EXPECT_EQ(TerI->pos.y, 1.503f);
            }
            KaScratchRelease();
            TerI = nullptr;
            TearDown();
        }
        // A platform that did not move since the last frame pushes nothing out.
        SetUp();
        TerrainPlatformOldUpdate();
        TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
        TerI->hitgroup = (int16_t)CurTerr->platdata[0].group;
        kavec_s mom = {0, 0, 0};
        EXPECT_EQ(TerrainPlatformEmbedded(&mom), 1);
        KaScratchRelease();
        TerI = nullptr;
    });
}

TEST_F(Moves, TrackRecordsAreFourAndAgeOut)
{
    om_test::on_console_thread([&] {
        uint8_t owners[5][2] = {};
        for (int i = 0; i < 5; i++) {
            CurTrackInfo = nullptr;
            kavec_s a = {0, 1, 0}, b = {0, 1, 0};
            PlatformConnect(owners[i], &a, &b, 0);
            if (i < 4) {
                ASSERT_TRUE(CurTrackInfo);
                EXPECT_EQ(CurTrackInfo->ptrid, owners[i]);
                EXPECT_EQ(a.y, 0.0f);
                EXPECT_EQ(ScanTerrId(owners[i]), CurTrackInfo);
            } else {
                EXPECT_EQ(CurTrackInfo, nullptr) << "a fifth shape gets no record";
                EXPECT_EQ(a.y, 1.0f) << "and keeps its vertical momentum";
                EXPECT_EQ(AllocTerrId(), nullptr);
            }
        }
        for (int f = 0; f < 4; f++)
            TerrainPlatformOldUpdate();
        EXPECT_EQ(ScanTerrId(owners[0]), nullptr) << "a record not refreshed for four frames is freed";
        EXPECT_TRUE(AllocTerrId());
    });
}

// The debug drawing walks a triangle and a quad at a group, at a point, on a
// turned rotating platform and on a plain one, and a sphere down to no size;
// its lines go to the engine's debug call, and nothing of the terrain moves.
TEST_F(Moves, DebugDrawingWalksItsShapesAndLeavesTheTerrainAlone)
{
    om_test::on_console_thread([&] {
        tertype quad{}, tri{};
        const kavec_s corners[4] = {{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {1, 0, 1}};
        for (int k = 0; k < 4; k++)
            quad.pnts[k] = tri.pnts[k] = corners[k];
        quad.norm1 = quad.norm2 = tri.norm1 = {0, 1, 0};
        tri.norm2 = {0, TER_TRIANGLE_Y + 1.0f, 0};
        turn(1, 0x2000);
        TerrainPlatformNewUpdate();
        const int rotating = CurTerr->platdata[1].group, plain = CurTerr->platdata[0].group;
        ASSERT_TRUE(CurTerr->platdata[1].flags & TER_PLAT_ROTATING);
        ASSERT_TRUE(CurTerr->platdata[1].curmtx);
        std::vector<uint8_t> before((const uint8_t *)CurTerr, (const uint8_t *)CurTerr + sizeof *CurTerr);
        std::vector<uint8_t> groups((const uint8_t *)CurTerr->terr, (const uint8_t *)(CurTerr->terr + situtotal));
        const tertype q0 = quad, t0 = tri;
        kavec_s at = {3, 2, 1};
        for (tertype *p : {&quad, &tri}) {
            for (int g = 0; g < situtotal; g++)
                TerrDraw(p, g);
            TerrDrawSitu(p, &at);
            TerrDrawPlat(p, rotating);
            TerrDrawPlat(p, plain);
        }
        for (float r : {1.0f, 0.25f, 0.0f})
            SphereDraw(&at, r, 0.5f);
        EXPECT_EQ(memcmp(&quad, &q0, sizeof quad), 0);
        EXPECT_EQ(memcmp(&tri, &t0, sizeof tri), 0);
        EXPECT_EQ(memcmp(before.data(), CurTerr, before.size()), 0);
        EXPECT_EQ(memcmp(groups.data(), CurTerr->terr, groups.size()), 0);
        EXPECT_EQ(at.x, 3.0f);
    });
}

TEST_F(Moves, PlatformSlotsAndTheirAccessors)
{
    om_test::on_console_thread([&] {
        EXPECT_EQ(FindPlatInst(-1), -1);
        EXPECT_EQ(FindPlatInst(1), 1);
        const int groups = situtotal, listed = CurTerr->cells[TER_PLATLIST].count;
        EXPECT_EQ(NewPlatInst(&sc.inst[0].mtx, 9), -1) << "no bound slot has that id";
        EXPECT_EQ(situtotal, groups);
        // A second platform copying platform 0's group, on its own matrix.
        kamtx_s m = sc.inst[0].mtx;
        m.m[12] = 30.0f;
        int s = NewPlatInst(&m, 0);
        ASSERT_EQ(s, 3);
        EXPECT_EQ(situtotal, groups + 1);
        EXPECT_EQ(CurTerr->cells[TER_PLATLIST].count, listed + 1);
        EXPECT_EQ(CurTerr->terr[CurTerr->platdata[s].group].platid, s);
        TerrainPlatformOldUpdate();
        TerrainPlatformNewUpdate();
        kavec_s at = {30, 3, 4}, ray = {0, -4, 0};
        EXPECT_EQ(NewRayCastSet(&at, &ray, 0.0f, 0.01f, 1e-5f, 1), TER_HIT_FACE) << "the copy stands at its matrix";
        EXPECT_EQ(TerrainPlatId(), s);
        kamtx_s *was = nullptr, *now = nullptr;
        TerrainPlatGetMtx(s, &was, &now);
        EXPECT_EQ(was, &CurTerr->platdata[s].mtx);
        EXPECT_EQ(now, &m);
        EXPECT_EQ(DeletePlatinst(s), 1);
        EXPECT_EQ(FindPlatInst(0), 0) << "the freed slot is not found, the first still is";
        EXPECT_EQ(situtotal, groups);
        EXPECT_EQ(DeletePlatinst(s), 0);

        // Rotation switch, bounce and the landed flag.
        PlatInstRotate(0, 3);
        EXPECT_EQ(CurTerr->platdata[0].flags & 1, 1);
        PlatInstRotate(0, 0);
        EXPECT_EQ(CurTerr->platdata[0].flags & 1, 0);
        PlatInstRotate(-1, 1); // a platform that could not be bound
        PlatInstBounce(0, 0.1f, 0.2f, 0.3f);
        CurTerr->platdata[0].flags |= 2;
        EXPECT_EQ(PlatInstGetHit(0), 1);
        EXPECT_EQ(PlatInstGetHit(128), 0);
        TerrainPlatformOldUpdate();
        TerrainPlatformNewUpdate();
        EXPECT_EQ(PlatInstGetHit(0), 0) << "the frame update clears the landed flag";
        EXPECT_EQ(CurTerr->platdata[0].timer, 128);
        TerrainPlatformOldUpdate();
        TerrainPlatformNewUpdate();
        const TerrainPlatformType &p = CurTerr->platdata[0];
        EXPECT_EQ(p.timer, 127);
        EXPECT_FLOAT_EQ(p.speed, 0.1f) << "a bounce starts with its push";
        EXPECT_FLOAT_EQ(p.offset, 0.1f);
        EXPECT_FLOAT_EQ(sc.inst[0].mtx.m[13], 1.1f);
        EXPECT_FLOAT_EQ(CurTerr->terr[p.group].pos.y, 1.1f) << "the group follows the bounced matrix";
        PlatInstBounce(0, 0.5f, 0.2f, 0.3f);
        EXPECT_FLOAT_EQ(p.offset, 0.1f) << "a bouncing platform keeps its offset";
        EXPECT_FLOAT_EQ(p.push, 0.5f);

        // Impacts: slot 0 is told apart from none, and each is handed out once.
        kavec_s n = {9, 9, 9};
        int surface = -5, mask = -5;
        const int none = PlatImpactInfo(&n, &surface, &mask);
        EXPECT_EQ(none, TER_NO_PLAT_IMPACT);
        // The placed objects compare the answer with their slot, -1 for an
        // object bound to no platform: no impact must equal neither.
        EXPECT_NE(none, -1);
        EXPECT_FALSE(none >= 0 && none < TER_PLATS);
        EXPECT_EQ(surface, -5);
        PlatImpactId = 0;
        PlatImpactNorm = {0, 1, 0};
        PlatImpactTer.surface = 5;
        PlatImpactTer.mask = 2;
        EXPECT_EQ(PlatImpactInfo(&n, &surface, &mask), 0);
        EXPECT_EQ(surface, 5);
        EXPECT_EQ(mask, 2);
        EXPECT_EQ(n.y, 1.0f);
        EXPECT_EQ(PlatImpactInfo(&n, &surface, &mask), TER_NO_PLAT_IMPACT);
        UpdatePlatinst(200, nullptr);
        UpdatePlatinst(1, &m);
        EXPECT_EQ(CurTerr->platdata[1].curmtx, &m);
    });
}

TEST_F(Moves, RayCastsStopAtWallsAndPassGaps)
{
    struct Case {
        const char *what;
        kavec_s start, ray;
        float r;
        int kind;
        float scale; // of the ray afterwards
    };
    const Case cases[] = {
        {"through the gap", {0, 1, 4}, {4, 0, 0}, 0.0f, 0, 1.0f},
        {"a sphere through the gap", {0, 1, 4}, {4, 0, 0}, 0.5f, 0, 1.0f},
        {"a sphere wider than the gap meets its edges", {0, 1.5f, 4}, {4, 0, 0}, 1.2f, TER_HIT_EDGE, -1.0f},
        {"into the wall halfway", {0, 1, 1}, {4, 0, 0}, 0.0f, TER_HIT_FACE, 0.49f},
        {"short of every polygon", {0, 1, 1}, {1, 0, 0}, 0.0f, 0, 1.0f},
        {"a hit at 0.005 gives a zero ray", {1.98f, 1, 1}, {4, 0, 0}, 0.0f, TER_HIT_FACE, 0.0f},
        {"starting inside the wall", {1.8f, 2, 0.8f}, {0.5f, 0, 0}, 0.5f, TER_HIT_FACE + TER_HIT_START, 0.0f},
    };
    om_test::on_console_thread([&] {
        for (const Case &c : cases) {
            kavec_s ray = c.ray;
            TerrPoly = &TerrPolyInfo;
            int k = NewRayCast(&c.start, &ray, c.r);
            EXPECT_EQ(k, c.kind) << c.what;
            if (c.scale >= 0.0f) {
                EXPECT_NEAR(ray.x, c.ray.x * c.scale, 1e-4) << c.what;
            }
            EXPECT_EQ(TerrPoly == nullptr, k == 0) << c.what;
            if (k == TER_HIT_FACE) {
                EXPECT_NEAR(ShadNorm.x, -1.0f, 1e-5) << c.what;
            }
        }
        // One platform's cast sees only that platform.
        kavec_s s = {12, 3, 4}, ray = {0, -4, 0};
        EXPECT_EQ(NewRayCastPlatForm(&s, &ray, 0.0f, 0.01f, 0), TER_HIT_FACE);
        EXPECT_NEAR(ray.y, -4.0f * 0.49f, 1e-4);
        s = {1, 3, 1}, ray = {0, -4, 0};
        EXPECT_EQ(NewRayCastPlatForm(&s, &ray, 0.0f, 0.01f, 0), 0) << "the floor is not that platform";
        EXPECT_EQ(NewRayCastSetHandel(&s, &ray, 0.0f, 0.01f, 1e-5f, nullptr), 0);
        // Back towards the last impact polygon.
        s = {1, 3, 1}, ray = {0, -4, 0};
        ASSERT_EQ(NewRayCast(&s, &ray, 0.0f), TER_HIT_FACE);
        kavec_s p = {1, 0.2f, 1}, d = {0, 1, 0}, out;
        EXPECT_EQ(TerrainTrackBack(&p, &d, &out, 0.1f, 0.0f), TER_HIT_FACE);
        EXPECT_NEAR(out.y, 0.1f, 1e-4) << "the sphere back on the floor";
    });
}

TEST_F(TerrainTest, RayCastsMeetWhatNumpyFinds)
{
    ASSERT_TRUE(load("hills", terfix::run("fixture hills", tmp + "hills.ter")));
    std::istringstream in(terfix::run("hits hills 23 200", tmp + "rays.txt"));
    std::string line;
    int hits = 0, n = 0;
    om_test::on_console_thread([&] {
        while (std::getline(in, line)) {
            std::istringstream l(line);
            double q[15];
            for (double &v : q)
                l >> v;
            SCOPED_TRACE("ray " + std::to_string(n++));
            const kavec_s s = {(float)q[0], (float)q[1], (float)q[2]}, m = {(float)q[3], (float)q[4], (float)q[5]};
            kavec_s ray = m;
            int k = NewRayCast(&s, &ray, (float)q[6]);
            if (q[7] > 2.0) {
                EXPECT_EQ(k, 0);
                EXPECT_EQ(ray.x, m.x);
                continue;
            }
            hits++;
            EXPECT_GE(k, TER_HIT_FACE);
            EXPECT_LE(k, TER_HIT_CORNER);
            const double t = q[7] - 0.01 > 0 ? q[7] - 0.01 : 0;
            const double tol = k == TER_HIT_FACE ? 3e-4 : 1.5e-3;
            EXPECT_NEAR(ray.x, m.x * t, tol * (1 + fabs(m.x)));
            EXPECT_NEAR(ray.y, m.y * t, tol * (1 + fabs(m.y)));
            EXPECT_NEAR(ray.z, m.z * t, tol * (1 + fabs(m.z)));
            EXPECT_TRUE(TerrPoly);
        }
    });
    EXPECT_GT(hits, 50);
}

TEST_F(Moves, ScanHandlesCacheCandidatesForOneFrame)
{
    om_test::on_console_thread([&] {
        const kavec_s at = {16.5f, 3, 4.5f}, down = {0, -4, 0};
        const kavec_s wide = {0, -4, 0};
        NewScanInit();
        // Around the rotating platform, with platforms.
        TerScanEntry *h = NewScanHandel(&at, &wide, 1, nullptr, 2.0f);
        ASSERT_TRUE(h);
        kavec_s ray = down;
        EXPECT_EQ(NewRayCastSetHandel(&at, &ray, 0.0f, 0.01f, 1e-5f, h), TER_HIT_FACE);
        EXPECT_EQ(TerrainPlatId(), 1);
        // A probe writes turned copies over the handle's: the handle still
        // meets the platform where it is, never its old copies' contents.
        kavec_s probe = {12, 2, 4};
        turn(1, 0x2000);
        TerrainPlatformOldUpdate();
        TerrainPlatformNewUpdate();
        NewShadowMaskPlatRot(&probe, 0.0f, 255);
        kavec_s edge = {17.9f, 3, 4}, r2 = down;
        kavec_s r3 = down;
        int direct = NewRayCastSet(&edge, &r3, 0.0f, 0.01f, 1e-5f, 1);
        NewShadowMaskPlatRot(&probe, 0.0f, 255);
        EXPECT_EQ(NewRayCastSetHandel(&edge, &r2, 0.0f, 0.01f, 1e-5f, h), direct);
        EXPECT_EQ(r2.y, r3.y);
        // Switching one platform off for a single cast.
        NewRaySetDisablePalt(1);
        ray = down;
        EXPECT_EQ(NewRayCastSetHandel(&at, &ray, 0.0f, 0.01f, 1e-5f, h), 0);
        ray = down;
        EXPECT_EQ(NewRayCastSetHandel(&at, &ray, 0.0f, 0.01f, 1e-5f, h), TER_HIT_FACE) << "for one cast only";
        // The platform stops turning after the handle was built and a moving
        // ellipsoid's scan writes its own copies where the handle's turned
        // ones were: the handle meets the platform, not what now lies there.
        {
            NewScanInit();
            turn(1, 0);
            TerrainPlatformOldUpdate();
            TerrainPlatformNewUpdate();
            TerScanEntry *turning = NewScanHandel(&at, &wide, 1, nullptr, 2.0f);
            ASSERT_TRUE(turning);
            PlatInstRotate(1, 0);
            kavec_s p = {1, 0.001f, 1}, mom = {0, -0.01f, 0};
            uint8_t st[2] = {0, 0};
            NewTerrainScaleY__retail(&p, &mom, st, 0, 0.0f, 0.5f, 1.5f);
            ray = down;
            ASSERT_EQ(NewRayCastSetHandel(&at, &ray, 0.0f, 0.01f, 1e-5f, turning), TER_HIT_FACE);
            ASSERT_TRUE(TerrPoly);
            EXPECT_EQ(TerrPoly->surface, 6) << "the platform's polygon";
            EXPECT_EQ(TerrainPlatId(), 1);
            kavec_s direct = down;
            NewRayCastSet(&at, &direct, 0.0f, 0.01f, 1e-5f, 1);
            EXPECT_EQ(ray.y, direct.y) << "where a cast over the whole level meets it";
            PlatInstRotate(1, 1);
        }
        // A handle without platforms has none; a subset keeps its parent's order.
        const kavec_s floor = {1, 3, 1}, big = {6, -4, 6};
        TerScanEntry *statics = NewScanHandel(&floor, &big, 0, nullptr, 0.5f);
        ASSERT_TRUE(statics);
        std::vector<int> parent, sub;
        for (const TerScanEntry *e = statics; e->h.count > 0; e += 1 + e->h.count) {
            parent.push_back(e->h.group);
            EXPECT_NE(CurTerr->terr[e->h.group].type, 1);
        }
        std::vector<int> groups = parent;
        std::sort(groups.begin(), groups.end());
        EXPECT_EQ(groups, (std::vector<int>{0, 1, 2}));
        const kavec_s part = {5, 3, 1}, small = {0.5f, -4, 0};
        TerScanEntry *subset = NewScanHandel(&part, &small, 1, statics, 0.5f);
        ASSERT_TRUE(subset);
        for (const TerScanEntry *e = subset; e->h.count > 0; e += 1 + e->h.count)
            sub.push_back(e->h.group);
        std::vector<int> kept;
        for (int g : parent)
            if (std::find(sub.begin(), sub.end(), g) != sub.end())
                kept.push_back(g);
        EXPECT_EQ(sub, kept) << "the parent's groups in the parent's order";
        EXPECT_EQ(sub.size(), 2u) << "the floor and the wall at x = 6";
        // A new frame of handles: the old ones are not read.
        NewScanInit();
        NewScanHandel(&floor, &big, 1, nullptr, 0.5f);
        ray = down;
        EXPECT_EQ(NewRayCastSetHandel(&at, &ray, 0.0f, 0.01f, 1e-5f, h), 0);
        EXPECT_EQ(NewScanHandel(&part, &small, 0, statics, 0.5f), nullptr);
        // Room: a handle may start at entry 1947, not 1948.
        TempStackPtr = TER_HANDLE_LAST_START - 1;
        EXPECT_TRUE(NewScanHandel(&floor, &big, 1, nullptr, 0.5f));
        TempStackPtr = TER_HANDLE_LAST_START;
        EXPECT_EQ(NewScanHandel(&floor, &big, 1, nullptr, 0.5f), nullptr);
        NewScanInit();
        CurTerr = nullptr;
        EXPECT_EQ(NewScanHandel(&floor, &big, 1, nullptr, 0.5f), nullptr);
    });
}

TEST_F(Moves, AScanHandleDoesNotOutliveItsLevel)
{
    om_test::on_console_thread([&] {
        const kavec_s at = {1, 3, 1}, big = {0, -4, 0}, down = {0, -4, 0};
        const std::string level = terfix::spec(kLevel, tmp);
        struct Case {
            const char *what;
            bool unload; // the level is taken down before the next is loaded
        };
        for (const Case c : {Case{"the next level loaded over it", false}, Case{"after the level was taken down", true}}) {
            SCOPED_TRACE(c.what);
            // Loaded on this thread, the set's record usually comes back at
            // the same host address when the level is loaded again over it
            // (a checking allocator may hold freed memory back).
            ASSERT_TRUE(load("moves", level, &sc.scene));
            NewScanInit();
            TerScanEntry *h = NewScanHandel(&at, &big, 1, nullptr, 0.5f);
            ASSERT_TRUE(h);
            kavec_s ray = down;
            ASSERT_EQ(NewRayCastSetHandel(&at, &ray, 0.0f, 0.01f, 1e-5f, h), TER_HIT_FACE);
            if (c.unload)
                noterraininit();
            // The same file at the same address: polygons where the old ones
            // were, but the handle's copies belong to the old level.
            ASSERT_TRUE(load("moves", level, &sc.scene));
            ray = down;
            EXPECT_EQ(NewRayCastSetHandel(&at, &ray, 0.0f, 0.01f, 1e-5f, h), 0);
            EXPECT_EQ(ray.y, down.y) << "the ray is left as it was";
            EXPECT_EQ(NewScanHandel(&at, &big, 1, h, 0.5f), nullptr) << "nor is it a parent";
            // The new level's own handles work within the same frame of handles.
            TerScanEntry *fresh = NewScanHandel(&at, &big, 1, nullptr, 0.5f);
            ASSERT_TRUE(fresh);
            ray = down;
            EXPECT_EQ(NewRayCastSetHandel(&at, &ray, 0.0f, 0.01f, 1e-5f, fresh), TER_HIT_FACE);
        }
    });
}
