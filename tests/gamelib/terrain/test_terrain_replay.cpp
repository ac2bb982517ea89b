// The collision of a busy level (20,000 polygons and 32 moving platforms,
// 8 of them turning) replayed frame by frame, every answer folded into a
// digest that was recorded once. The hit tests and scans are tuned for
// speed; any change to a single bit of a position, a momentum, a hit
// fraction, a normal or the polygon hit shows here as a new digest.
#include <gtest/gtest.h>

#include <string.h>

#include "kaps2/ps2dma.h"
#include "tests/gamelib/terrain/ter_query.h"
#include "tests/gamelib/terrain/terrain_fixture.h"
#include "tests/support/om_console_float.h"

using terfix::Digest;
using terfix::TerrainTest;

namespace {

// The same generator as the collision benchmark's walks.
struct Rng {
    uint64_t s = 12345;
    float next()
    {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return (float)(uint32_t)(s >> 40) / 16777216.0f;
    }
};

struct Replay : TerrainTest {
    terfix::Scene sc{32};
    void SetUp() override
    {
        TerrainTest::SetUp();
        static std::string bytes;
        if (bytes.empty())
            bytes = terfix::run("fixture benchplats", tmp + "benchplats.ter");
        ASSERT_FALSE(bytes.empty());
        for (int i = 0; i < 32; i++) {
            sc.inst[i].mtx.m[12] = 4.0f + (float)(i % 8) * 6.0f;
            sc.inst[i].mtx.m[13] = 3.0f;
            sc.inst[i].mtx.m[14] = 6.0f + (float)(i / 8) * 12.0f;
        }
        ASSERT_TRUE(load("benchplats", bytes, &sc.scene));
        CurTrackInfo = nullptr;
        TerrainPlatformOldUpdate();
        // A query reads fields of its scratchpad record that it never
        // writes, a move starts from the last move's ground normal, and a
        // bare hit test leaves the last crusher and platform met: the replay
        // starts from the same of each whatever ran before it.
        memset(om_scratch, 0, sizeof om_scratch);
        ShadNorm = {0.0f, 1.0f, 0.0f};
        PlatCrush = terrhitflags = 0;
        plathitid = TerrPolyObj = -1;
        TerrPoly = nullptr;
    }
    void TearDown() override
    {
        CurTrackInfo = nullptr;
        noterraininit();
        TerrainTest::TearDown();
    }
    // The platforms' frame: every fourth turns about Y, the others slide in
    // X, back and forth.
    void animate(int tick)
    {
        for (int i = 0; i < 32; i++) {
            float *m = sc.inst[i].mtx.m;
            if (i % 4 == 3) {
                int a = (tick * 64) & 0xFFFF;
                float sn = KaTrigTable[a], c = KaTrigTable[(a + 0x4000) & 0xFFFF];
                m[0] = c, m[2] = -sn, m[8] = sn, m[10] = c;
            } else {
                m[12] += (tick & 64) ? -0.01f : 0.01f;
            }
        }
    }
    // A polygon hit: a copy of the scan's by its index, a polygon of the
    // set by its place in the load buffer, the last hit's copy by its contents.
    int64_t poly_id(const tertype *p)
    {
        if (!p)
            return -1;
        if (p == &TerrPolyInfo) {
            // What a copy carries: a scan's copy leaves the box (and a
            // triangle's fourth vertex) as the copy slot held them.
            const bool quad = p->norm2.y < TER_TRIANGLE_Y;
            Digest c;
            c.i(p->surface), c.i(p->mask), c.i(p->flags);
            for (int k = 0; k < (quad ? 4 : 3); k++)
                c.v(p->pnts[k]);
            c.v(p->norm1);
            if (quad)
                c.v(p->norm2);
            return (int64_t)(c.h >> 1);
        }
        if (p >= ScaleTerrainT1 && p < ScaleTerrainT1 + 512)
            return 1000000 + (p - ScaleTerrainT1);
        if (p >= ScaleTerrainT2 && p < ScaleTerrainT2 + 512)
            return 2000000 + (p - ScaleTerrainT2);
        return (const uint8_t *)p - base();
    }
    void after_move(Digest &d)
    {
        d.v(ShadNorm);
        d.i(plathitid), d.i(PlatCrush), d.i(poly_id(TerrPoly));
    }
};

} // namespace

TEST_F(Replay, ShapesOnMovingPlatformsGiveTheRecordedAnswers)
{
    uint64_t got = 0;
    om_test::on_console_thread([&] {
        struct Shape {
            kavec_s p, v;
            uint8_t st[2];
            float r, s;
        };
        std::vector<Shape> shapes(400);
        Rng r;
        for (size_t i = 0; i < shapes.size(); i++) {
            Shape &s = shapes[i];
            if (i % 10 == 0) {
                const float *m = sc.inst[(i / 10) % 32].mtx.m;
                s.p = {m[12] + (r.next() - 0.5f), 3.01f, m[14] + (r.next() - 0.5f)};
            } else {
                s.p = {2 + r.next() * 46, 0.0f, 2 + r.next() * 46};
                s.p.y = NewShadow(&s.p, 0.0f) + 0.01f;
            }
            s.v = {(r.next() - 0.5f) * 0.2f, -0.05f, (r.next() - 0.5f) * 0.2f};
            // Every third a long move, through several polygons; a rider
            // stands still and lets its platform carry it.
            if (i % 3 == 1)
                s.v = {s.v.x * 8.0f, -0.3f, s.v.z * 8.0f};
            if (i % 10 == 0)
                s.v.x = s.v.z = 0.0f;
            s.st[0] = s.st[1] = 0;
            s.r = i % 4 == 2 ? 0.8f : 0.35f;
            s.s = i % 2 ? 1.0f : 1.2f;
        }
        Digest d;
        for (int tick = 1; tick <= 40; tick++) {
            TerrainPlatformOldUpdate();
            animate(tick);
            TerrainPlatformNewUpdate();
            for (Shape &s : shapes) {
                kavec_s mom = s.v;
                NewTerrainScaleY__retail(&s.p, &mom, s.st, 0, 0.001f, s.r, s.s);
                d.v(s.p), d.v(mom), d.bytes(s.st, 2);
                after_move(d);
            }
        }
        got = d.h;
    });
    EXPECT_EQ(got, 0x6fca4900fdb9e43cull) << std::hex << "digest 0x" << got;
}

TEST_F(Replay, SweptSpheresAndRaysGiveTheRecordedAnswers)
{
    uint64_t got = 0;
    om_test::on_console_thread([&] {
        Digest d;
        Rng r;
        uint8_t terstate[2];
        const float radii[] = {0.05f, 0.35f, 1.0f};
        const float scales[] = {1.0f, 1.5f};
        for (int n = 0; n < 3000; n++) {
            const float R = radii[n % 3], ys = scales[(n / 3) % 2], len = (n / 6) % 2 ? 8.0f : 1.0f;
            kavec_s s = {2 + r.next() * 46, 0.0f, 2 + r.next() * 46};
            s.y = NewShadow(&s, 0.0f) + R * ys + r.next() * 0.5f;
            if (n % 7 == 0)
                s.y = 3.0f + R * ys + 0.05f; // over the platforms' height
            kavec_s m = {(r.next() - 0.5f) * 0.4f * len, (-0.1f - r.next() * 0.3f) * len,
                         (r.next() - 0.5f) * 0.4f * len};
            TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
            terfix::query_record(s, m, R, ys, (int16_t)(n % 5 == 0), terstate);
            kavec_s mom = m, end = {0, 0, 0};
            ScanTerrain(1, n % 11 == 0 ? 1 : 255);
            for (int pass = 0; pass < 4; pass++) {
                DerotateMovementVector();
                HitTerrain();
                d.i(TerI->hitkind), d.f(TerI->hitfrac), d.v(TerI->hitnorm), d.i(TerI->hitgroup);
                d.i(poly_id(TerI->hitpoly));
                TerrainImpactNorm();
                TerrainImpact__retail(&end, &mom, terstate);
                d.v(TerI->impactnorm), d.v(end), d.v(mom), d.v(TerI->pos);
                if (TerI->hitkind == TER_HIT_NONE)
                    break;
            }
            KaScratchRelease();
            // A ray cast from the same place, and one through a scan handle.
            kavec_s ray = {m.x, m.y - 2.0f, m.z};
            d.i(NewRayCastSet(&s, &ray, n % 2 ? 0.0f : R, 0.01f, 1e-5f, 1));
            d.v(ray);
            after_move(d);
            d.i(TerrainPlatId());
            if (n % 50 == 0)
                NewScanInit();
            TerScanEntry *h = NewScanHandel(&s, &m, 1, nullptr, R);
            kavec_s hr = {m.x * 0.5f, m.y - 1.0f, m.z * 0.5f};
            d.i(h ? NewRayCastSetHandel(&s, &hr, 0.0f, 0.01f, 1e-5f, h) : -7);
            d.v(hr);
        }
        got = d.h;
    });
    EXPECT_EQ(got, 0x375d90c0959cc208ull) << std::hex << "digest 0x" << got;
}

// Rows of 640 polygons: a scan meets such a run's chunks in several masks
// of 32, and a long move takes polygons from both sides of a mask's end.
TEST_F(Replay, SweptSpheresAlongLongRowsGiveTheRecordedAnswers)
{
    const std::string bytes = terfix::run("fixture longrows", tmp + "longrows.ter");
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(load("longrows", bytes));
    uint64_t got = 0;
    om_test::on_console_thread([&] {
        Digest d;
        Rng r;
        uint8_t terstate[2];
        for (int n = 0; n < 2000; n++) {
            // Starts over the whole length, and one in five near x = 16 k,
            // which takes in the ends of the 32-chunk masks at x = 32 and 64
            // (a chunk is 8 triangles: four cells of 0.25).
            const float R = n % 2 ? 0.35f : 0.1f, ys = n % 3 ? 1.0f : 1.2f, len = n % 4 == 3 ? 12.0f : 1.0f;
            float x = n % 5 ? 1 + r.next() * 78 : 16.0f * (float)(1 + n % 4) + (r.next() - 0.5f);
            kavec_s s = {x, 0.0f, 0.1f + r.next() * 1.3f};
            s.y = NewShadow(&s, 0.0f) + R * ys + r.next() * 0.3f;
            kavec_s m = {(r.next() - 0.5f) * 0.4f * len, -0.1f - r.next() * 0.3f, (r.next() - 0.5f) * 0.1f};
            TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
            terfix::query_record(s, m, R, ys, 0, terstate);
            kavec_s mom = m, end = {0, 0, 0};
            ScanTerrain(1, 255);
            int stacked = 0;
            for (const TerScanEntry *e = TerI->scan; e->h.count > 0; e += 1 + e->h.count)
                stacked += e->h.count;
            d.i(stacked);
            for (int pass = 0; pass < 4; pass++) {
                DerotateMovementVector();
                HitTerrain();
                d.i(TerI->hitkind), d.f(TerI->hitfrac), d.v(TerI->hitnorm), d.i(TerI->hitgroup);
                d.i(poly_id(TerI->hitpoly));
                TerrainImpactNorm();
                TerrainImpact__retail(&end, &mom, terstate);
                d.v(end), d.v(mom), d.v(TerI->pos);
                if (TerI->hitkind == TER_HIT_NONE)
                    break;
            }
            KaScratchRelease();
        }
        got = d.h;
    });
    EXPECT_EQ(got, 0xf2fb5d670fbe6136ull) << std::hex << "digest 0x" << got;
}

// Platforms that stepped in X, Y and Z since the last frame: a scan's box is
// stretched by half as much again along each step, so shapes beside a
// platform, short of it by less than the stretch, still take it in. The
// shapes stand off every side of each sliding platform, some within the
// stretch and some beyond it.
TEST_F(Replay, ShapesBesideSteppingPlatformsGiveTheRecordedAnswers)
{
    uint64_t got = 0;
    om_test::on_console_thread([&] {
        Digest d;
        Rng r;
        uint8_t terstate[2];
        for (int tick = 1; tick <= 12; tick++) {
            TerrainPlatformOldUpdate();
            for (int i = 0; i < 32; i++) {
                if (i % 4 == 3)
                    continue; // the turning ones take the reach test instead
                float *m = sc.inst[i].mtx.m;
                const float sign = (i + tick) % 2 ? 1.0f : -1.0f;
                m[12] += sign * 0.12f, m[13] -= sign * 0.1f, m[14] += (i % 3 ? sign : -sign) * 0.08f;
            }
            TerrainPlatformNewUpdate();
            for (int i = 0; i < 32; i++) {
                if (i % 4 == 3)
                    continue;
                const float *pm = sc.inst[i].mtx.m;
                for (int side = 0; side < 6; side++) {
                    const float R = side % 2 ? 0.35f : 0.2f, ys = (i + side) % 3 ? 1.0f : 1.2f;
                    const float reach = R + 0.07f + (r.next() - 0.4f) * 0.6f, sg = side % 2 ? 1.0f : -1.0f;
                    kavec_s s = {pm[12] + (r.next() - 0.5f) * 1.6f, pm[13] + (r.next() - 0.5f) * 0.2f,
                                 pm[14] + (r.next() - 0.5f) * 1.6f};
                    if (side / 2 == 0)
                        s.x = pm[12] + sg * (1.0f + reach);
                    else if (side / 2 == 1)
                        s.y = pm[13] + sg * reach * ys;
                    else
                        s.z = pm[14] + sg * (1.0f + reach);
                    const kavec_s m = {(r.next() - 0.5f) * 0.05f, -0.02f, (r.next() - 0.5f) * 0.05f};
                    TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
                    terfix::query_record(s, m, R, ys, 0, terstate);
                    kavec_s mom = m, end = {0, 0, 0};
                    ScanTerrain(1, 255);
                    // Which groups the scan took, and how many of each.
                    for (const TerScanEntry *e = TerI->scan; e->h.count != 0;
                         e += 1 + (e->h.count < 0 ? -e->h.count : e->h.count))
                        d.i(e->h.group), d.i(e->h.count);
                    d.i(platinrange);
                    DerotateMovementVector();
                    HitTerrain();
                    d.i(TerI->hitkind), d.f(TerI->hitfrac), d.v(TerI->hitnorm), d.i(TerI->hitgroup);
                    d.i(poly_id(TerI->hitpoly));
                    TerrainImpactNorm();
                    TerrainImpact__retail(&end, &mom, terstate);
                    d.v(end), d.v(mom), d.v(TerI->pos);
                    KaScratchRelease();
                }
            }
        }
        got = d.h;
    });
    EXPECT_EQ(got, 0x40c8c5b2fc5237eeull) << std::hex << "digest 0x" << got;
}
