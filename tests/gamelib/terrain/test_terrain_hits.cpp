// Swept spheres, rays and ground probes on levels written by terfile.py,
// against numpy's answers for the same geometry (in the game thread's float
// mode: round toward zero, flush to zero), and the rules of the narrow
// phase and impact response that random queries rarely meet.
#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <stdio.h>

#include <sstream>

#include "kaps2/ps2dma.h"
#include "port/host/om_ee_fpu.h"
#include "tests/gamelib/terrain/ter_query.h"
#include "tests/gamelib/terrain/terrain_fixture.h"
#include "tests/support/om_console_float.h"

using terfix::TerrainTest;

namespace {

std::vector<std::vector<double>> rows(const std::string &text)
{
    std::vector<std::vector<double>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream l(line);
        std::vector<double> r;
        double v;
        while (l >> v)
            r.push_back(v);
        if (!r.empty())
            out.push_back(r);
    }
    return out;
}

// The hit normal in world space, of unit length.
kavec_s world_normal()
{
    kavec_s n = TerI->hitnorm;
    int k = TerI->hitkind & 15;
    if (k == TER_HIT_EDGE || k == TER_HIT_CORNER)
        RotateVec(&n, &n);
    float l = sqrtf(n.x * n.x + n.y * n.y + n.z * n.z);
    return kavec_s{n.x / l, n.y / l, n.z / l};
}

bool near_normal(const kavec_s &n, double x, double y, double z, bool exact)
{
    if (exact)
        return fabs(n.x - x) < 2e-3 && fabs(n.y - y) < 2e-3 && fabs(n.z - z) < 2e-3;
    return n.x * x + n.y * y + n.z * z > 0.99;
}

} // namespace

TEST_F(TerrainTest, SweptSpheresAndRaysMeetWhatNumpyFinds)
{
    ASSERT_TRUE(load("hills", terfix::run("fixture hills", tmp + "hills.ter")));
    const auto ref = rows(terfix::run("hits hills 11 240", tmp + "hits.txt"));
    ASSERT_EQ(ref.size(), 240u);
    int hits = 0, rays = 0, faces = 0;
    om_test::on_console_thread([&] {
        for (size_t i = 0; i < ref.size(); i++) {
            const auto &q = ref[i];
            TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
            terfix::query_record({(float)q[0], (float)q[1], (float)q[2]}, {(float)q[3], (float)q[4], (float)q[5]},
                                 (float)q[6]);
            ScanTerrain(0, 0);
            HitTerrain();
            const double t = q[7], t2 = q[11];
            SCOPED_TRACE("query " + std::to_string(i));
            if (t > 2.0) {
                EXPECT_EQ(TerI->hitkind, 0) << "numpy finds no hit; the game's fraction is " << TerI->hitfrac;
            } else {
                hits++;
                rays += q[6] == 0.0;
                EXPECT_GT(TerI->hitkind, 0);
                EXPECT_LT(TerI->hitkind, 4);
                kavec_s n = world_normal();
                // Faces are met exactly. Edges and corners are met in the
                // move's frame, whose two angles are whole 16-bit units: the
                // path may be off by 1e-4 of its length, which a grazing
                // contact turns into a shift along the edge.
                bool face = TerI->hitkind == TER_HIT_FACE;
                faces += face;
                EXPECT_NEAR(TerI->hitfrac, t, face ? 2e-4 + 1e-4 * t : 1e-3);
                // Two features touching at the same moment: either normal.
                bool tie = fabs(t2 - t) < 1e-3;
                EXPECT_TRUE(near_normal(n, q[8], q[9], q[10], face) ||
                            (tie && near_normal(n, q[12], q[13], q[14], face)))
                    << "kind " << TerI->hitkind << ": " << n.x << " " << n.y << " " << n.z << " numpy " << q[8] << " "
                    << q[9] << " " << q[10];
                EXPECT_NE(TerI->hitgroup, -1);
                EXPECT_TRUE(TerI->hitpoly);
            }
            KaScratchRelease();
        }
    });
    EXPECT_GT(hits, 60) << "the queries hit often enough to mean something";
    EXPECT_GT(rays, 20);
    EXPECT_GT(faces, 40);
}

TEST_F(TerrainTest, GroundProbesMeetWhatNumpyFinds)
{
    ASSERT_TRUE(load("layers", terfix::run("fixture layers", tmp + "layers.ter")));
    const auto ref = rows(terfix::run("probes layers 5 400", tmp + "probes.txt"));
    ASSERT_EQ(ref.size(), 400u);
    int roofs = 0, seconds = 0;
    om_test::on_console_thread([&] {
        for (size_t i = 0; i < ref.size(); i++) {
            const auto &q = ref[i];
            SCOPED_TRACE("probe " + std::to_string(i));
            kavec_s p = {(float)q[0], (float)q[1], (float)q[2]};
            float y = NewShadowMask(&p, 0.0f, 255);
            EXPECT_EQ(p.y, (float)q[1]) << "the probe point is not changed";
            EXPECT_NEAR(y, q[3], 1e-4);
            EXPECT_EQ(ShadPoly == nullptr, q[3] == 2000000.0);
            EXPECT_NEAR(ShadRoofY, q[4], 1e-4);
            if (q[4] != 2000000.0) {
                roofs++;
                EXPECT_EQ(ShadowRoofInfo(), 5);
                EXPECT_LT(ShadRoofNorm.y, 0.0f);
            }
            EXPECT_NEAR(EShadY, q[5], 1e-4);
            if (q[5] != 2000000.0) {
                seconds++;
                EXPECT_EQ(EShadowInfo(), 4) << "the second layer's type is its mask";
            }
            if (ShadPoly) {
                EXPECT_EQ(ShadowInfo(), 1);
            }
        }
        // With mask 0 the second layer stays empty.
        kavec_s p = {1.5f, 3.0f, 1.5f};
        NewShadow(&p, 0.0f);
        EXPECT_EQ(EShadY, TER_NO_GROUND);
        EXPECT_EQ(EShadowInfo(), -1);
    });
    EXPECT_GT(roofs, 20);
    EXPECT_GT(seconds, 20);
}

namespace {

// One flat floor quad [0, 4] x [0, 4] at height 0 and a wall quad at x = 4
// facing into the room (-X), a crushing one.
const char *const kRoom = R"({"blocks": [
  {"kind": "group", "runs": [[{"v": [[0, 0, 0], [4, 0, 0], [0, 0, 4], [4, 0, 4]], "surface": 3}]]},
  {"kind": "group", "runs": [[{"v": [[4, 0, 4], [4, 0, 0], [4, 3, 4], [4, 3, 0]], "surface": 7, "flags": 128}]]}]})";

} // namespace

TEST_F(TerrainTest, TheNarrowPhaseFollowsItsRules)
{
    ASSERT_TRUE(load("room", terfix::spec(kRoom, tmp)));
    struct Case {
        const char *what;
        kavec_s s, m;
        float r;
        int kind;
        float frac;
    };
    const Case cases[] = {
        {"falling onto the floor", {1, 2, 1}, {0, -2, 0}, 0.5f, TER_HIT_FACE, 0.75f},
        {"a ray onto the floor", {1, 2, 1}, {0, -4, 0}, 0.0f, TER_HIT_FACE, 0.5f},
        {"sliding along the floor at its radius: no face hit", {1, 0.5f, 1}, {0.5f, 0, 0}, 0.5f, 0, 999.9f},
        {"sliding across the quad's diagonal edge at the radius", {1, 0.5f, 1}, {2, 0, 2}, 0.5f, TER_HIT_EDGE,
         0.5f},
        {"a ray past the floor's edge tests no edge", {4.2f, 1, 1}, {0, -2, 0}, 0.0f, 0, 999.9f},
        {"a sphere beside the floor's outer edge meets the edge", {4.3f, 1, 2}, {0, -2, 0}, 0.5f, TER_HIT_EDGE, 0.3f},
        {"already overlapping the wall's diagonal edge", {3.7f, 1.5f, 2}, {0.1f, 0, 0}, 0.5f,
         TER_HIT_EDGE + TER_HIT_START, 0.0f},
        {"behind the wall nothing is hit", {5, 1.5f, 2}, {-0.4f, 0, 0}, 0.4f, 0, 999.9f},
        {"a centre in the floor's plane has passed the floor: nothing is hit", {1, 0, 1}, {0, -0.2f, 0}, 0.5f, 0,
         999.9f},
        {"into the wall", {3, 1.5f, 2}, {2, 0, 0}, 0.5f, TER_HIT_FACE, 0.25f},
        {"already overlapping the wall", {3.7f, 0.8f, 3.2f}, {0.1f, 0, 0}, 0.5f, TER_HIT_FACE + TER_HIT_START, 1e-9f},
    };
    om_test::on_console_thread([&] {
        for (const Case &c : cases) {
            TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
            terfix::query_record(c.s, c.m, c.r);
            PlatCrush = 0;
            ScanTerrain(0, 0);
            HitTerrain();
            EXPECT_EQ(TerI->hitkind, c.kind) << c.what;
            EXPECT_NEAR(TerI->hitfrac, c.frac, 1e-5) << c.what;
            if (c.kind == TER_HIT_FACE && c.m.x > 0) {
                EXPECT_EQ(PlatCrush, 8) << "a crushing polygon reports its surface + 1";
                EXPECT_EQ(TerI->hitgroup, 1);
            }
            KaScratchRelease();
        }
    });
}

// A move's angles too large for an int saturate as the console's conversion
// does, and then wrap like any angle: INT32_MAX turns as 0xFFFF does,
// INT32_MIN as 0.
TEST_F(TerrainTest, SaturatedMoveAnglesTurnAsTheirLow16Bits)
{
    TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
    om_test::on_console_thread([&] {
        const struct {
            float angle, same;
        } rows[] = {{3e9f, 65535.0f}, {-3e9f, 0.0f}};
        for (const auto &r : rows) {
            SCOPED_TRACE(r.angle);
            const kavec_s v = {1, 2, 3};
            kavec_s got, want;
            TerI->angy = TerI->angx = r.angle;
            RotateVec(&v, &got);
            TerI->angy = TerI->angx = r.same;
            RotateVec(&v, &want);
            EXPECT_EQ(om_test::bits(got.x), om_test::bits(want.x));
            EXPECT_EQ(om_test::bits(got.y), om_test::bits(want.y));
            EXPECT_EQ(om_test::bits(got.z), om_test::bits(want.z));
        }
    });
}

TEST_F(TerrainTest, WallSplinesStopSpheresInXZ)
{
    TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
    om_test::on_console_thread([&] {
        struct Case {
            const char *what;
            kavec_s p0, p1, s, m;
            int kind;
            float frac;
        };
        const Case cases[] = {
            // The segment from p0 to p1 faces +X (its normal is (dz, 0, -dx)).
            {"straight into the wall", {0, 0, -5}, {0, 0, 5}, {2, 0, 0}, {-2, 0, 0}, TER_HIT_FACE, 0.75f},
            {"already against it", {0, 0, -5}, {0, 0, 5}, {0.2f, 0, 0}, {-0.1f, 0, 0}, TER_HIT_FACE + TER_HIT_START,
             1e-9f},
            {"from behind it", {0, 0, -5}, {0, 0, 5}, {-2, 0, 0}, {2, 0, 0}, 0, 999.9f},
            {"onto its round end", {0, 0, 0}, {0, 0, 5}, {0, 0, -2}, {0, 0, 2}, TER_HIT_FACE, 0.75f},
            {"a wall 64 units away is ignored", {70, 0, -5}, {70, 0, 5}, {-2, 0, 0}, {80, 0, 0}, 0, 999.9f},
        };
        for (const Case &c : cases) {
            terfix::query_record(c.s, c.m, 0.5f);
            TerI->hitkind = 0;
            TerI->hitfrac = 999.9f;
            TerI->xzlen = sqrtf(c.m.x * c.m.x + c.m.z * c.m.z);
            WallSplList[0] = c.p0;
            WallSplList[1] = c.p1;
            WallSplCount = 2;
            HitWallSpline__retail();
            EXPECT_EQ(TerI->hitkind, c.kind) << c.what;
            EXPECT_NEAR(TerI->hitfrac, c.frac, 1e-5) << c.what;
            if (c.kind) {
                EXPECT_EQ(TerI->hitgroup, -1) << c.what;
            }
        }
        WallSplCount = 0;
    });
    KaScratchRelease();
}

// The hits of the stub site of the function named, 0 before its first.
uint32_t stub_hits(const char *function)
{
    for (om_stub_site *s = om_stub_hits.load(); s; s = s->next)
        if (strcmp(s->function, function) == 0)
            return s->hits.load();
    return 0;
}

TEST_F(TerrainTest, AMoveMeetsTheLevelsWallSplinesBehindTheHubGemWalls)
{
    // A floor, and a wall spline along x = 0 from z = -5 to 5 standing on it.
    const std::string level = R"({"blocks": [
      {"kind": "group", "runs": [[{"v": [[-4, 0, -4], [4, 0, -4], [-4, 0, 4], [4, 0, 4]]}]]},
      {"kind": "wall", "points": [[0, 0, -5], [0, 0, 5]]}]})";
    ASSERT_TRUE(load("walled", terfix::spec(level, tmp)));
    om_test::on_console_thread([&] {
        const uint32_t before = stub_hits("om_hubgem_walls");
        // Along the floor into the wall, the sphere's bottom just above it.
        const kavec_s start = {2, 0.51f, 0};
        kavec_s ray = {-4, 0, 0};
        EXPECT_EQ(NewRayCastSet(&start, &ray, 0.5f, 0.01f, 1e-5f, 0), TER_HIT_FACE);
        EXPECT_NEAR(ray.x, -4.0f * (0.375f - 0.01f), 1e-4) << "stopped at the wall less the pull-back";
        EXPECT_EQ(ray.z, 0.0f);
        EXPECT_GT(stub_hits("om_hubgem_walls"), before) << "the hub gem's walls are asked";
        // Parallel to the wall nothing stops the sphere.
        kavec_s along = {0, 0, 3};
        EXPECT_EQ(NewRayCastSet(&start, &along, 0.5f, 0.01f, 1e-5f, 0), 0);
        EXPECT_EQ(along.z, 3.0f);
    });
}

TEST_F(TerrainTest, AScanGathersTheWallsWithinItsBoxWidenedInDoublePrecision)
{
    // A still sphere of radius 0.5 at x = 10 has a scan box reaching to
    // 10.569999 and at x = 3 down to 2.430000 (in the game thread's own
    // arithmetic); the walls are gathered 0.02 beyond, added in double
    // precision and rounded to nearest. The game thread's single precision
    // would stop one float short: a wall starting exactly at the bound
    // would be missed.
    struct Case {
        const char *what;
        float x;     // the sphere
        float bound; // the widened box's edge on the walls' side
        float step;  // the direction away from the box
    };
    const Case cases[] = {
        {"the high side", 10.0f, 0x1.52e146p+3f, 1.0f},
        {"the low side", 3.0f, 0x1.347ae0p+1f, -1.0f},
    };
    std::string blocks = R"({"kind": "group", "runs": [[{"v": [[-1, 0, -1], [1, 0, -1], [-1, 0, 1], [1, 0, 1]]}]]})";
    auto wall = [&](float x0, float x1) {
        char w[160];
        snprintf(w, sizeof w, R"(, {"kind": "wall", "points": [[%.9g, 0, -1], [%.9g, 0, 1]]})", x0, x1);
        blocks += w;
    };
    for (const Case &c : cases) {
        // One wall whose nearer end lies on the bound, one a float beyond.
        wall(c.bound, c.bound + c.step);
        const float beyond = nextafterf(c.bound, c.step * INFINITY);
        wall(beyond, beyond + c.step);
    }
    ASSERT_TRUE(load("bounds", terfix::spec(R"({"blocks": [)" + blocks + "]}", tmp)));
    om_test::on_console_thread([&] {
        for (const Case &c : cases) {
            TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
            terfix::query_record({c.x, 0.5f, 0}, {0, 0, 0}, 0.5f);
            ScanTerrain(0, 0);
            EXPECT_EQ(WallSplCount, 2) << c.what << ": only the wall on the bound";
            EXPECT_EQ(om_test::bits(WallSplList[0].x), om_test::bits(c.bound)) << c.what;
            KaScratchRelease();
        }
    });
}

TEST_F(TerrainTest, AYScaledScanCopiesTheNormalsScaledAsTheConsoleScalesThem)
{
    // Three sloped triangles, the second with a zero normal in the file (a
    // polygon with no area): its copy is scaled by 1 / 0, the largest number
    // on the console, and stays zero. The others take the console's steps:
    // n' = (x k, y s k, z k), k = 1 / sqrt((x x + (y y) s^2) + z z). Off the
    // game thread's float mode the steps round in the host's mode, but the
    // division is still the console's.
    const int at = 4 + 20 + 100 + 72; // the second polygon's first normal
    char patch[160];
    snprintf(patch, sizeof patch, R"("patch": [[%d, "<f", 0], [%d, "<f", 0], [%d, "<f", 0]])", at, at + 4, at + 8);
    ASSERT_TRUE(load("sloped", terfix::spec(std::string(R"({"blocks": [{"kind": "group", "runs": [[
        {"v": [[0, 0, 0], [1, 0.3, 0], [0, 0.2, 1]]}, {"v": [[1, 0, 0], [1, 0.5, 1], [0, 0, 1]]},
        {"v": [[0, 0, 0], [1, 0.7, 1], [1, 0.1, 0]]}]]}], )") +
                                                patch + "}",
                                            tmp)));
    const tertype *src = (const tertype *)((const uint8_t *)CurTerr->terr[0].model + 20);
    for (const bool console : {true, false}) {
        SCOPED_TRACE(console ? "in the console's float mode" : "in the host's");
        auto body = [&] {
            TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
            terfix::query_record({0.5f, 0.6f, 0.5f}, {0, 0, 0}, 0.5f);
            om_test::Rz rz;
            // The thread's own arithmetic, the console's division.
            auto add = [&](float a, float b) { return console ? rz.add(a, b) : a + b; };
            auto mul = [&](float a, float b) { return console ? rz.mul(a, b) : a * b; };
            auto root = [&](float a) { return console ? rz.sqrt(a) : sqrtf(a); };
            auto div = [&](float a, float b) { return console ? rz.div(a, b) : om_ee_fdiv(a, b); };
            const float s = 1.2f, s2 = mul(s, s);
            TerI->yscale = s, TerI->yscale2 = s2, TerI->invyscale = div(1.0f, s);
            TerI->invyscale2 = mul(TerI->invyscale, TerI->invyscale);
            ScanTerrain(0, 0);
            ASSERT_EQ(TerI->scan[0].h.count, 3);
            for (int i = 0; i < 3; i++) {
                const tertype *c = TerI->scan[1 + i].poly;
                const kavec_s n = src[i].norm1;
                kavec_s want = {0, 0, 0};
                if (i != 1) {
                    const float len2 = add(add(mul(n.x, n.x), mul(mul(n.y, n.y), s2)), mul(n.z, n.z));
                    const float k = div(1.0f, root(len2));
                    want = {mul(n.x, k), mul(mul(n.y, s), k), mul(n.z, k)};
                }
                EXPECT_EQ(om_test::bits(c->norm1.x), om_test::bits(want.x)) << "polygon " << i;
                EXPECT_EQ(om_test::bits(c->norm1.y), om_test::bits(want.y)) << "polygon " << i;
                EXPECT_EQ(om_test::bits(c->norm1.z), om_test::bits(want.z)) << "polygon " << i;
            }
            KaScratchRelease();
        };
        if (console)
            om_test::on_console_thread(body);
        else
            body();
    }
}

TEST_F(TerrainTest, CollisionSpheresAndParallelEdgesHitAtTheStart)
{
    TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
    om_test::on_console_thread([&] {
        TerI->scan[0].h = {0, 0, 0};
        terfix::query_record({0, 0, 0}, {0, 0, 1}, 0.5f);
        // An edge along the move that the path runs through.
        TerI->hitkind = 0;
        TerI->hitfrac = 999.9f;
        TerI->derot[0] = {0.2f, 0, -1};
        TerI->derot[1] = {0.2f, 0, 1};
        int mask = 15;
        EXPECT_EQ(CheckCylinder(0, 1, &mask, 12), 1);
        EXPECT_EQ(TerI->hitkind, TER_HIT_EDGE + TER_HIT_START);
        EXPECT_EQ(TerI->hitfrac, 0.0f);
        EXPECT_EQ(mask, 15);
        // A collision sphere overlapping the shape beats an earlier hit.
        SphereData[0] = {0.3f, -0.5f, 0.0f, 0.2f};
        curSphereter = 1;
        CurTerr = nullptr;
        static TerrainSetType set;
        CurTerr = &set;
        EXPECT_EQ(HitTerrain(), 1);
        EXPECT_EQ(TerI->hitkind, TER_HIT_SPHERE + TER_HIT_START);
        EXPECT_EQ(TerI->hitfrac, 0.0f);
        EXPECT_EQ(TerI->hitgroup, -1) << "a sphere names no group";
        EXPECT_EQ(TerI->hitpoly, nullptr);
        curSphereter = 0;
        CurTerr = nullptr;
    });
    KaScratchRelease();
}

TEST_F(TerrainTest, ImpactResponseMovesSlidesAndConnects)
{
    terfix::Scene sc(1);
    ASSERT_TRUE(load("plat", terfix::spec(R"({"blocks": [{"kind": "group", "type": 1, "instance": 0,
        "runs": [[{"v": [[0, 0, 0], [4, 0, 0], [0, 0, 4], [4, 0, 4]]}]]}]})", tmp), &sc.scene));
    TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
    om_test::on_console_thread([&] {
        uint8_t state[2] = {9, 9};
        kavec_s newpos = {0, 0, 0}, mom = {1, -2, 0};
        // A hit at 0.005 with a pull-back of 0.01 moves by nothing and slides the whole move.
        terfix::query_record({1, 1, 1}, {1, -1, 0}, 0.5f);
        TerI->hitkind = TER_HIT_FACE;
        TerI->hitfrac = 0.005f;
        TerI->hitnorm = {0, 1, 0};
        TerI->hitgroup = 0;
        TerI->hitpoly = (tertype *)((uint8_t *)CurTerr->terr[0].model + 20);
        CurTrackInfo = nullptr;
        TerrainImpactNorm();
        EXPECT_EQ(TerI->impactnorm.y, 1.0f);
        TerrainImpact__retail(&newpos, &mom, state);
        EXPECT_EQ(TerI->hitfrac, 0.0f);
        EXPECT_FLOAT_EQ(TerI->pos.x, 1.0f);
        EXPECT_NEAR(TerI->move.y, 0.0f, 1e-6) << "the slide removes the part into the floor";
        EXPECT_EQ(state[0], 1);
        EXPECT_EQ(state[1], 1);
        EXPECT_EQ(terrhitflags & 2, 2);
        EXPECT_EQ(TerrPoly, &TerrPolyInfo);
        ASSERT_TRUE(CurTrackInfo) << "landing on a platform connects to its slot";
        EXPECT_EQ(CurTrackInfo->platid, 0);
        EXPECT_EQ(CurTrackInfo->timer, 4);
        EXPECT_EQ(mom.y, 0.0f);
        // A free move with Y scale 2 and radius 0.5 ends at the shape's bottom.
        terfix::query_record({0, 1, 0}, {0, 0.5f, 0}, 0.5f);
        TerI->yscale = 2.0f;
        TerI->hitkind = 0;
        TerrainImpact__retail(&newpos, &mom, state);
        EXPECT_FLOAT_EQ(newpos.y, 2.0f);
        EXPECT_EQ(state[0], 0);
        // A slope of exactly 0.707 is a floor but no landing.
        terfix::query_record({1, 1, 1}, {1, -1, 0}, 0.5f);
        TerI->hitkind = TER_HIT_FACE;
        TerI->hitfrac = 0.5f;
        TerI->hitnorm = TerI->impactnorm = {0.707f, 0.707f, 0};
        TerI->hitgroup = 0;
        CurTrackInfo = nullptr;
        TerrainImpact__retail(&newpos, &mom, state);
        EXPECT_EQ(state[1], 1);
        EXPECT_EQ(CurTrackInfo, nullptr);
    });
    CurTrackInfo = nullptr;
    KaScratchRelease();
}

TEST_F(TerrainTest, TheTurnedProbeSeesARotatingPlatformUnscaled)
{
    // A rotating platform at height 3: a flat quad [-1, 1] x [-1, 1] turned a
    // quarter about Y by its instance.
    terfix::Scene sc(1);
    float *m = sc.inst[0].mtx.m;
    for (int k = 0; k < 16; k++)
        m[k] = 0.0f;
    m[2] = -1.0f, m[5] = 1.0f, m[8] = 1.0f, m[15] = 1.0f;
    ASSERT_TRUE(load("turned", terfix::spec(R"({"blocks": [{"kind": "group", "type": 1, "instance": 0, "flags": 1,
        "pos": [10, 3, 10], "runs": [[{"v": [[-1, 0, -1], [1, 0, -1], [-1, 0, 1], [1, 0, 1]], "surface": 6}]]}]})",
                                            tmp),
                     &sc.scene));
    om_test::on_console_thread([&] {
        // The block a probe takes from the scratchpad held a Y-scaled
        // movement query before: the probe must not use its scale.
        TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
        TerI->yscale = TerI->yscale2 = 2.0f;
        TerI->invyscale = 0.5f, TerI->invyscale2 = 0.25f;
        KaScratchRelease();
        TerI = nullptr;
        for (float y : {10.0f, 3.5f}) {
            kavec_s p = {10.2f, y, 9.7f};
            EXPECT_FLOAT_EQ(NewShadowMaskPlatRot(&p, 0.0f, 255), 3.0f) << "from " << y;
            ASSERT_TRUE(ShadPoly);
            EXPECT_EQ(ShadowInfo(), 6);
            EXPECT_FLOAT_EQ(ShadNorm.y, 1.0f) << "the turned normal keeps unit length";
        }
    });
}

TEST_F(TerrainTest, AZeroNormalOnATurningPlatformStaysZeroInTheScansCopy)
{
    // A turning platform whose second polygon's normal is zero in the file
    // (a polygon with no area). Its copy's normal is scaled by 1 / 0, which
    // the console gives as the largest number: the normal stays zero, not a
    // number no test can read.
    terfix::Scene sc(1);
    float *m = sc.inst[0].mtx.m;
    for (int k = 0; k < 16; k++)
        m[k] = 0.0f;
    m[2] = -1.0f, m[5] = 1.0f, m[8] = 1.0f, m[15] = 1.0f;
    m[12] = 10.0f, m[13] = 3.0f, m[14] = 10.0f;
    // Block at 4, run header of 20 bytes, polygons of 100 bytes with the
    // first normal 72 bytes in.
    const int at = 4 + 20 + 100 + 72;
    char patch[160];
    snprintf(patch, sizeof patch, R"("patch": [[%d, "<f", 0], [%d, "<f", 0], [%d, "<f", 0]])", at, at + 4, at + 8);
    ASSERT_TRUE(load("flat", terfix::spec(std::string(R"({"blocks": [{"kind": "group", "type": 1, "instance": 0,
        "flags": 1, "pos": [10, 3, 10], "runs": [[{"v": [[-1, 0, -1], [1, 0, -1], [-1, 0, 1]]},
                                                  {"v": [[1, 0, -1], [1, 0, 1], [-1, 0, 1]]}]]}], )") +
                                              patch + "}",
                                          tmp),
                     &sc.scene));
    om_test::on_console_thread([&] {
        TerrainPlatformOldUpdate();
        TerrainPlatformNewUpdate();
        TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
        terfix::query_record({10, 3.6f, 10}, {0, -0.5f, 0}, 0.5f);
        ScanTerrain(1, 255);
        std::vector<kavec_s> normals;
        for (const TerScanEntry *e = TerI->scan; e->h.count != 0; e += 1 + (e->h.count < 0 ? -e->h.count : e->h.count))
            for (int k = 1; k <= e->h.count; k++)
                normals.push_back(e[k].poly->norm1);
        KaScratchRelease();
        ASSERT_EQ(normals.size(), 2u) << "both polygons' turned copies";
        EXPECT_FLOAT_EQ(normals[0].y, 1.0f);
        for (float c : {normals[1].x, normals[1].y, normals[1].z})
            EXPECT_EQ(c, 0.0f);
    });
}

TEST_F(TerrainTest, ScansOfTheLastLevelLoadedFindWhatAWalkOfEveryPolygonFinds)
{
    // Two groups of rows of small triangles along X: runs of 1, 7, 8, 9 and
    // 17 polygons (around the eight a polygon box of the scan index holds),
    // and in the third run a polygon whose box starts at no number. The last
    // run folds 300 polygons back onto its first 20 places: a scan meets
    // more of its chunks than the index tests at once and more polygons
    // than it gathers before stacking them.
    const int counts[] = {1, 7, 8, 9, 17, 300};
    const int nruns = (int)(sizeof counts / sizeof counts[0]);
    std::string blocks;
    int offset = 4, nan_at = 0;
    for (int g = 0; g < 2; g++) {
        std::string runs;
        for (int r = 0; r < nruns; r++) {
            std::string polys;
            const float z = (float)(g * 5 + r) * 0.5f;
            for (int i = 0; i < counts[r]; i++) {
                const float x = (float)(i % 20) * 0.5f, y = 0.1f * (float)((i * 7 + r) % 5);
                char buf[160];
                snprintf(buf, sizeof buf, "%s{\"v\": [[%g, %g, %g], [%g, %g, %g], [%g, %g, %g]]}", i ? ", " : "", x,
                         y, z, x + 0.5f, y, z, x, y + 0.2f, z + 0.5f);
                polys += buf;
            }
            runs += (r ? ", [" : "[") + polys + "]";
            if (g == 0 && r == 2)
                nan_at = offset + 20 + 100 * 3;
            offset += 20 + 100 * counts[r];
        }
        blocks += std::string(g ? ", " : "") + R"({"kind": "group", "runs": [)" + runs + "]}";
        offset += 4 + 4; // the run list's end, the next block's length
    }
    const std::string level = "{\"blocks\": [" + blocks + "], \"patch\": [[" + std::to_string(nan_at) +
                              ", \"<f\", NaN]]}";
    const std::string bytes = terfix::spec(level, tmp);
    // The same level twice, at two addresses: the index holds the one loaded
    // last; a scan of the first walks the file's runs.
    TerrainSetType *walked = load("rows", bytes);
    ASSERT_TRUE(walked);
    std::vector<uint8_t> buf2(8u << 20);
    uint8_t *base2 = (uint8_t *)(((uintptr_t)buf2.data() + 15) & ~(uintptr_t)15);
    void *c2 = base2;
    TerrainSetType *indexed = terraininit(0, &c2, base2 + buf2.size() - 16, 0, "rows", nullptr, 0);
    ASSERT_TRUE(indexed);
    {
        // The first group's runs start at its block, 4 bytes into the file.
        const uint8_t *file = (const uint8_t *)indexed->terr[0].model - 4;
        ASSERT_TRUE(isnan(((const tertype *)(file + nan_at))->minx)) << "the patch hit a polygon's box";
    }
    // Every scan entry as group and count, or the polygon's place in its load.
    const auto stack = [](const uint8_t *load_base) {
        std::vector<long> out;
        for (const TerScanEntry *e = TerI->scan; e->h.count != 0; e += 1 + e->h.count) {
            out.push_back(e->h.group * 1000 + e->h.count);
            for (int k = 1; k <= e->h.count; k++)
                out.push_back((const uint8_t *)e[k].poly - load_base);
        }
        return out;
    };
    om_test::on_console_thread([&] {
        om_test::Sweep sweep(41);
        size_t found = 0;
        for (int n = 0; n < 400; n++) {
            const kavec_s s = {(float)(sweep.next() % 1000) * 0.01f - 0.5f, (float)(sweep.next() % 100) * 0.01f,
                               (float)(sweep.next() % 600) * 0.01f - 0.5f};
            const kavec_s m = {(float)(sweep.next() % 100) * 0.01f - 0.5f, -0.3f, (float)(sweep.next() % 100) * 0.01f - 0.5f};
            const float r = (float)(sweep.next() % 40) * 0.01f;
            std::vector<long> got[2];
            TerrainSetType *sets[2] = {walked, indexed};
            const uint8_t *bases[2] = {base(), base2};
            for (int i = 0; i < 2; i++) {
                TerrainSetCur(sets[i]);
                TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
                terfix::query_record(s, m, r);
                ScanTerrain(0, 0);
                got[i] = stack(bases[i]);
                KaScratchRelease();
            }
            ASSERT_EQ(got[1], got[0]) << "scan " << n;
            found += got[0].size();
        }
        EXPECT_GT(found, 400u) << "the scans met polygons";
    });
    TerrainSetCur(walked);
}
