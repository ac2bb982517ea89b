// The vehicle terrain follower and the rolling sphere over a stand-in for
// the terrain's probe: solid half-spaces whose swept-sphere test keeps the
// probe's contract (0x10 for a sphere that starts inside, the move shortened
// to its free part, the touched normal in ShadNorm). The collision maths is
// checked against numpy (kwyll_oracle.py); the trail against tables.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "game/camera.h"
#include "game/game.h"
#include "game/main.h"
#include "game/vehicle.h"
#include "game/vehsupp.h"
#include "game/vehterr.h"
#include "gamelib/terrain.h"
#include "kamath/kamtx.h"
#include "kamath/kaquat.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"

// ---- the stand-in terrain ----

namespace {

// Solid where n.p < d; the ground type of a floor may depend on where.
struct half_s {
    kavec_s n;
    float d;
    int plat;
};
std::vector<half_s> world;
std::function<int(float x, float z)> ground_type = [](float, float) { return 0; };
int last_plat = -1, last_type = 0, probes = 0;

float side_of(const half_s &h, const kavec_s &p) { return h.n.x * p.x + h.n.y * p.y + h.n.z * p.z - h.d; }

void floor_at(float y) { world.push_back({{0.0f, 1.0f, 0.0f}, y, -1}); }
// A wall facing -x at x = at.
void wall_at(float at) { world.push_back({{-1.0f, 0.0f, 0.0f}, -at, -1}); }
// A V crease along z: two slopes of the given angle meeting at x = 0, y = 0.
void v_crease(float degrees)
{
    float a = degrees * 3.14159265f / 180.0f;
    world.push_back({{sinf(a), cosf(a), 0.0f}, 0.0f, -1});
    world.push_back({{-sinf(a), cosf(a), 0.0f}, 0.0f, -1});
}

const float EPS = 1e-5f;

} // namespace

extern "C++" {
int __real_NewRayCastSetHandel(const kavec_s *, kavec_s *, float, float, float, const TerScanEntry *) __asm__(
    "__real__Z19NewRayCastSetHandelPK7kavec_sPS_fffPK12TerScanEntry");
int fake_ray(const kavec_s *start, kavec_s *ray, float r, float pullback, float, const TerScanEntry *)
    __asm__("__wrap__Z19NewRayCastSetHandelPK7kavec_sPS_fffPK12TerScanEntry");
int fake_ray(const kavec_s *start, kavec_s *ray, float r, float pullback, float, const TerScanEntry *)
{
    probes++;
    last_plat = -1;
    for (const half_s &h : world)
        if (side_of(h, *start) < r - EPS) {
            ShadNorm = h.n;
            last_plat = h.plat;
            *ray = kavec_s{0.0f, 0.0f, 0.0f};
            return 0x10 | 1;
        }
    float best = 2.0f;
    const half_s *hit = nullptr;
    for (const half_s &h : world) {
        float closing = h.n.x * ray->x + h.n.y * ray->y + h.n.z * ray->z;
        if (closing >= 0.0f)
            continue;
        float t = (side_of(h, *start) - r) / -closing;
        if (t <= 1.0f && t < best) {
            best = t;
            hit = &h;
        }
    }
    if (!hit)
        return 0;
    float t = std::max(0.0f, best - pullback);
    *ray = kavec_s{ray->x * t, ray->y * t, ray->z * t};
    ShadNorm = hit->n;
    last_plat = hit->plat;
    return 1;
}
TerScanEntry *fake_scan(const kavec_s *, const kavec_s *, int, TerScanEntry *, float)
    __asm__("__wrap__Z13NewScanHandelPK7kavec_sS1_iP12TerScanEntryf");
TerScanEntry *fake_scan(const kavec_s *, const kavec_s *, int, TerScanEntry *, float)
{
    static TerScanEntry handle;
    return &handle;
}
void fake_scan_init(void) __asm__("__wrap__Z11NewScanInitv");
void fake_scan_init(void) {}
int fake_plat_id(void) __asm__("__wrap__Z13TerrainPlatIdv");
int fake_plat_id(void) { return last_plat; }
// The ground height below a point: the highest floor under it.
float fake_shadow(kavec_s *p, float, int) __asm__("__wrap__Z13NewShadowMaskP7kavec_sfi");
float fake_shadow(kavec_s *p, float, int)
{
    float best = 2000000.0f;
    for (const half_s &h : world) {
        if (h.n.y < 0.1f)
            continue;
        float y = (h.d - h.n.x * p->x - h.n.z * p->z) / h.n.y;
        if (y <= p->y + 0.5f && (best == 2000000.0f || y > best))
            best = y;
    }
    last_type = best == 2000000.0f ? 0 : ground_type(p->x, p->z);
    return best;
}
int fake_shadow_info(void) __asm__("__wrap__Z10ShadowInfov");
int fake_shadow_info(void) { return last_type; }
// Platform 0's matrices of the last and this tick; none for any other.
kamtx_s plat_last, plat_now;
void fake_plat_mtx(int slot, kamtx_s **last, kamtx_s **now) __asm__("__wrap__Z17TerrainPlatGetMtxiPP7kamtx_sS1_");
void fake_plat_mtx(int slot, kamtx_s **last, kamtx_s **now)
{
    if (slot == 0) {
        *last = &plat_last;
        *now = &plat_now;
    }
}
// The models drawn: their matrices, in order.
std::vector<kamtx_s> drawn_models;
int fake_model_rndr(struct KAHGOBJ_s *, const kamtx_s *m, int, const int *) __asm__("__wrap__Z11KaHGobjRndrP9KAHGOBJ_sPK7kamtx_siPKi");
int fake_model_rndr(struct KAHGOBJ_s *, const kamtx_s *m, int, const int *)
{
    drawn_models.push_back(*m);
    return 1;
}
}

namespace {

struct scene_s {
    int hz = om_hz, level = Level;
    uint32_t frame = GameTimer.frame;
    scene_s(int lv = 5)
    {
        om_hz = 50;
        Level = lv;
        GameTimer.frame = 1000;
        world.clear();
        ground_type = [](float, float) { return 0; };
        world_calls.clear();
        world_real_kwyll = true;
        OldBase = 0;
        LastJeepWithinBounds = 0;
        JeepBaseAng = 0;
        KaTrigInit();
    }
    ~scene_s()
    {
        om_hz = hz;
        Level = level;
        GameTimer.frame = frame;
        world.clear();
        world_real_kwyll = false;
    }
};

bool called(const std::string &c) { return std::find(world_calls.begin(), world_calls.end(), c) != world_calls.end(); }

NEWBUGGY sphere_at(kavec_s p, kavec_s vel = {0.0f, 0.0f, 0.0f})
{
    NEWBUGGY s;
    memset(&s, 0, sizeof s);
    InitKwyll(&s, &p, 0.65f, 1);
    s.vel = vel;
    s.tickpos = p;
    static TerScanEntry handle;
    s.handel = reinterpret_cast<int16_t *>(&handle);
    return s;
}

int16_t *any_handle(void)
{
    static TerScanEntry h;
    return reinterpret_cast<int16_t *>(&h);
}

std::vector<std::vector<double>> oracle(const char *kind)
{
    std::string cmd = "/usr/bin/python3 " + std::string(OM_SOURCE_DIR) + "/tests/game/vehicle/kwyll_oracle.py";
    std::vector<std::vector<double>> out;
    FILE *f = popen(cmd.c_str(), "r");
    if (!f)
        return out;
    char line[4096];
    while (fgets(line, sizeof line, f)) {
        std::istringstream in(line);
        std::string k, w;
        in >> k;
        if (k != kind)
            continue;
        std::vector<double> row;
        while (in >> w)
            if (w != "->")
                row.push_back(std::stod(w));
        out.push_back(row);
    }
    pclose(f);
    return out;
}

kavec_s vec(const std::vector<double> &r, size_t i) { return {(float)r[i], (float)r[i + 1], (float)r[i + 2]}; }

} // namespace

// ---- unembedding and the sliding cast ----

TEST(VehTerrain, UnembeddingSearchesFindTheNearestFreeSpot)
{
    scene_s s;
    floor_at(0.0f);
    const kavec_s up = {0.0f, 1.0f, 0.0f}, side = {1.0f, 0.0f, 0.0f};
    const struct {
        const char *what;
        float y;    // start height of a 0.23669 sphere over the floor
        int result; // 1 freed
    } rows[] = {
        {"just inside", 0.2f, 1},
        {"a step inside", 0.1f, 1},
        {"too deep for the halving steps", -0.3f, 0},
    };
    for (auto &r : rows) {
        kavec_s p = {0.0f, r.y, 0.0f};
        EXPECT_EQ(TryUnembeddPointDir(&p, &side, &up, VEH_WHEEL_RADIUS, any_handle()), r.result) << r.what;
        if (r.result) {
            // Free, and no more than the search's finest step above the surface.
            EXPECT_GE(p.y, VEH_WHEEL_RADIUS - EPS) << r.what;
            EXPECT_LT(p.y, VEH_WHEEL_RADIUS + 0.03f * 0.0625f + EPS) << r.what;
        } else {
            EXPECT_EQ(p.y, r.y) << r.what;
        }
        kavec_s q = {0.0f, r.y, 0.0f};
        EXPECT_EQ(TryUnembeddPointDirSimple(&q, &up, VEH_WHEEL_RADIUS, any_handle(), 0.03f, 5), r.result) << r.what;
        kavec_s z = {0.0f, r.y, 0.0f};
        EXPECT_EQ(TryUnembeddPointDirSimple(&z, &up, VEH_WHEEL_RADIUS, any_handle(), 0.03f, 0), 0) << r.what;
        EXPECT_EQ(z.y, r.y);
    }
}

TEST(VehTerrain, TheWalkBackStopsAtTheFirstFreeTenth)
{
    scene_s s;
    floor_at(0.0f);
    const struct {
        float y, safe_y, want_y;
        int result;
    } rows[] = {
        // 1.0 apart: test points safe + d k/11 for k = 10 down to 0; k = 9 is
        // the first whose sphere clears the floor
        {0.1f, 1.1f, 1.1f - 9.0f / 11.0f, 1},
        // the safe point itself is embedded: nothing found, the point stays
        {0.0f, 0.1f, 0.0f, 0},
    };
    for (auto &r : rows) {
        kavec_s p = {0.0f, r.y, 0.0f}, safe = {0.0f, r.safe_y, 0.0f};
        EXPECT_EQ(TryUnembeddPointSafe(&p, &safe, any_handle(), VEH_WHEEL_RADIUS), r.result);
        EXPECT_NEAR(p.y, r.want_y, 1e-5f);
    }
    // A point thrown absurdly far is not walked back forever.
    kavec_s far = {0.0f, -3e9f, 0.0f}, safe = {0.0f, 1.0f, 0.0f};
    probes = 0;
    EXPECT_EQ(TryUnembeddPointSafe(&far, &safe, any_handle(), VEH_WHEEL_RADIUS), 1);
    EXPECT_LT(probes, 2000);
}

TEST(VehTerrain, MyCastSlidesAlongFloorsWallsAndCreases)
{
    const kavec_s axes[2] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
    const float r = VEH_WHEEL_RADIUS;
    {
        scene_s s;
        floor_at(0.0f);
        kavec_s p = {0.0f, 0.3f, 0.0f}, t = {0.0f, 0.0f, 1.0f};
        EXPECT_EQ(MyCast(&p, &t, axes, r, 0, 1, 0, any_handle()), 0) << "no passes";
        EXPECT_EQ(p.y, 0.3f);
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_EQ(MyCast(&p, &t, axes, r, 4, 1, 0, any_handle()), 0);
        // Down onto the floor, then on along it, lifted by at most its four
        // passes' pushes off the surface.
        EXPECT_GE(p.y, r - EPS);
        EXPECT_LE(p.y, r + 4 * 0.005f);
        EXPECT_GT(p.z, 0.9f);
    }
    {
        scene_s s;
        floor_at(0.0f);
        // A 70-degree slope rising from x = 1.
        const float a = 70.0f * 3.14159265f / 180.0f;
        world.push_back({{-sinf(a), cosf(a), 0.0f}, -sinf(a), -1});
        // A rear wheel (no steering) driven up it is damped.
        kavec_s p = {0.0f, r, 0.0f}, t = {2.0f, r, 0.5f};
        EXPECT_EQ(MyCast(&p, &t, axes, r, 4, 0, 0, any_handle()), 1);
        // A front wheel follows along its foot instead.
        kavec_s q = {0.0f, r, 0.0f};
        EXPECT_EQ(MyCast(&q, &t, axes, r, 4, 1, 0, any_handle()), 0);
        EXPECT_GT(q.z, p.z);
        for (const half_s &h : world) {
            EXPECT_GE(side_of(h, p), r - 0.01f);
            EXPECT_GE(side_of(h, q), r - 0.01f);
        }
    }
    {
        scene_s s;
        v_crease(30.0f);
        // Dropped into the V, the point ends near its floor line, free.
        kavec_s p = {0.3f, 1.0f, 0.0f}, t = {0.3f, -1.0f, 1.0f};
        MyCast(&p, &t, axes, r, 4, 1, 0, any_handle());
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        for (const half_s &h : world)
            EXPECT_GE(side_of(h, p), r - 0.01f);
        // A move already at its target gives the crease nothing to follow:
        // it must not divide by the zero length.
        kavec_s q = p, same = p;
        MyCast(&q, &same, axes, r, 4, 1, 0, any_handle());
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
    }
    {
        scene_s s;
        // A roof at 1: a steering wheel driven up into it has no crease line
        // (the roof's normal is the body's up turned over), so that pass
        // slides instead of dividing by its zero length.
        world.push_back({{0.0f, -1.0f, 0.0f}, -1.0f, -1});
        kavec_s p = {0.0f, 0.5f, 0.0f}, t = {0.0f, 2.0f, 1.0f};
        MyCast(&p, &t, axes, r, 4, 1, 0, any_handle());
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_LE(p.y, 1.0f - r + EPS);
        EXPECT_GT(p.z, 0.5f);
    }
}

// ---- the four-wheel follower ----

namespace {

void square_wheels(VEHICLE &v, float half, float y)
{
    BaseWheelPosition[0] = {-half, 0.0f, half};
    BaseWheelPosition[1] = {half, 0.0f, half};
    BaseWheelPosition[2] = {-half, 0.0f, -half};
    BaseWheelPosition[3] = {half, 0.0f, -half};
    BaseWheelPosition[4] = {0.0f, 0.0f, 0.0f};
    BaseWheelPosition[5] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; i++) {
        v.wheel[i] = BaseWheelPosition[i];
        v.wheel[i].y = y;
        v.oldwheel[i] = v.wheel[i];
    }
}

// Wheels laid out for a chassis heading yaw (a 16-bit angle), its front
// raised by rise.
void wheels_heading(VEHICLE &v, int yaw, float rise)
{
    // Front (0, 1) at +z in the body frame; the heading is where -z points
    // after the turn (BestGuessActualsJeep reads the back-to-front vector).
    const kavec_s body[4] = {{-0.5f, rise, 1.0f}, {0.5f, rise, 1.0f}, {-0.5f, 0.0f, -1.0f}, {0.5f, 0.0f, -1.0f}};
    for (int i = 0; i < 4; i++)
        v.wheel[i] = VehTurnY(body[i], yaw);
}

} // namespace

TEST(VehTerrain, TheHeadingGuardClampsOnlyOnceWithinBounds)
{
    scene_s s;
    VEHICLE v;
    memset(&v, 0, sizeof v);
    // Heading of the wheel layout as BestGuessActualsJeep reads it.
    wheels_heading(v, 0, 0.0f);
    BestGuessActualsJeep(&v);
    const int16_t base = v.angy;
    const struct {
        const char *what;
        int level;
        float z;
        int yaw;     // wheel layout turn from the straight-ahead one
        int want;    // angy relative to the course, -1 = as laid out
    } rows[] = {
        {"out of bounds before ever being within: left alone", 5, 0.0f, 12000, -1},
        {"within: taken as it is", 5, 0.0f, 4000, -1},
        {"now out of bounds: clamped to +45 degrees", 5, 0.0f, 12000, 8192},
        {"and to -45 the other way", 5, 0.0f, -12000, -8192},
        {"level 3 past z 751.5: left alone", 3, 800.0f, 12000, -1},
        {"level 3 before it: clamped", 3, 700.0f, 12000, 8192},
    };
    JeepBaseAng = (uint16_t)base;
    OldBase = JeepBaseAng;
    LastJeepWithinBounds = 0;
    for (auto &r : rows) {
        Level = r.level;
        wheels_heading(v, r.yaw, 0.0f);
        v.pos.z = r.z;
        BestGuessActualsJeep(&v);
        const int d = (int16_t)(v.angy - JeepBaseAng);
        if (r.want == -1)
            EXPECT_NEAR(d, (int16_t)r.yaw, 40) << r.what;
        else
            EXPECT_EQ(d, r.want) << r.what;
    }
    // The course turning by 15 degrees or more asks afresh.
    LastJeepWithinBounds = 1;
    JeepBaseAng = (uint16_t)(base + 3000);
    wheels_heading(v, -3000 - 12000, 0.0f);
    Level = 5;
    BestGuessActualsJeep(&v);
    EXPECT_EQ(LastJeepWithinBounds, 0);
}

TEST(VehTerrain, PitchIsLimitedToThirtyDegreesAndRollIsNot)
{
    scene_s s;
    VEHICLE v;
    memset(&v, 0, sizeof v);
    const struct {
        float front_rise, right_rise;
        int angx_max;
        bool roll_large;
    } rows[] = {
        {0.2f, 0.0f, 5461, false},
        {3.5f, 0.0f, 5461, false}, // 60 degrees nose up
        {-3.5f, 0.0f, 5461, false},
        {0.0f, 1.7f, 5461, true}, // a 60-degree roll
    };
    for (auto &r : rows) {
        const kavec_s w[4] = {{-0.5f, r.front_rise, 1.0f},
                              {0.5f, r.front_rise + r.right_rise, 1.0f},
                              {-0.5f, 0.0f, -1.0f},
                              {0.5f, r.right_rise, -1.0f}};
        for (int i = 0; i < 4; i++)
            v.wheel[i] = w[i];
        BestGuessActualsJeep(&v);
        EXPECT_LE(std::abs((int)v.angx), r.angx_max) << r.front_rise;
        if (r.roll_large) {
            EXPECT_GT(std::abs((int)v.angz), 5461 * 3 / 2) << "the roll is not clamped";
        }
    }
}

TEST(VehTerrain, FourWheelsFollowTheGround)
{
    scene_s s;
    floor_at(0.0f);
    VEHICLE v;
    memset(&v, 0, sizeof v);
    square_wheels(v, 0.5f, VEH_WHEEL_RADIUS + 0.005f);
    v.pos = {0.0f, VEH_WHEEL_RADIUS + 0.005f, 0.0f};
    v.normal = {0.0f, 1.0f, 0.0f};
    v.axisy = {0.0f, 1.0f, 0.0f};
    const kavec_s step = {0.0f, -0.02f, 0.1f};
    kavec_s delta;
    for (int tick = 0; tick < 10; tick++) {
        TerrainVehicleSoft(&delta, &v, &step);
        EXPECT_LE(KaVecMag(&delta), KaVecMag(&step) + EPS);
        FindSurfaceNormalAndUnembedd(&v, 0.02f);
    }
    EXPECT_EQ(v.nearall & 1, 1u);
    EXPECT_EQ(v.groundall & 1, 1u);
    EXPECT_NEAR(v.normal.y, 1.0f, 1e-4f);
    EXPECT_EQ(v.surfangx, 0);
    EXPECT_NEAR(v.wheel[0].z, 1.5f, 0.05f);
    for (int i = 0; i < 4; i++)
        EXPECT_GE(v.wheel[i].y, VEH_WHEEL_RADIUS - EPS);
}

TEST(VehTerrain, AWheelStuckDeepWalksBackToItsLastPlace)
{
    scene_s s;
    floor_at(0.0f);
    VEHICLE v;
    memset(&v, 0, sizeof v);
    square_wheels(v, 0.5f, VEH_WHEEL_RADIUS);
    v.axisy = {0.0f, 1.0f, 0.0f};
    v.normal = {0.0f, 1.0f, 0.0f};
    // Wheel 2 sank 0.6 into the ground since the last step: too deep for the
    // search along the normal and up, so it walks back toward oldwheel.
    v.oldwheel[2].y = 0.7f;
    v.wheel[2].y = -0.3f;
    FindSurfaceNormalAndUnembedd(&v, 0.02f);
    // Ten tenths between them: the first free point from the wheel's end.
    const float d = 1.0f;
    int n = (int)(d * 10.0f);
    float want = 0.0f;
    for (int k = n; k >= 0; k--) {
        want = 0.7f + (-1.0f) * (float)k / (float)(n + 1);
        if (want >= VEH_WHEEL_RADIUS - EPS)
            break;
    }
    EXPECT_NEAR(v.wheel[2].y, want, 1e-4f);
}

// ---- the rolling sphere ----

TEST(Kwyll, TheElasticExchangeMatchesTheOracle)
{
    scene_s s;
    auto rows = oracle("bump");
    ASSERT_FALSE(rows.empty()) << "tests/game/vehicle/kwyll_oracle.py failed (python3-numpy missing?)";
    for (auto &r : rows) {
        NEWBUGGY a = sphere_at(vec(r, 2), vec(r, 14)), b = sphere_at(vec(r, 5), vec(r, 17));
        a.radius = (float)r[0];
        b.radius = (float)r[1];
        a.tickpos = vec(r, 8);
        b.tickpos = vec(r, 11);
        a.kind = 1;
        b.kind = 7;
        BIGIMPACT = -1.0f;
        ProcessKwyllKwyllCollisions_a(&a, &b);
        const kavec_s wa = vec(r, 20), wb = vec(r, 23);
        EXPECT_NEAR(a.vel.x, wa.x, 1e-4) << r[0];
        EXPECT_NEAR(a.vel.y, wa.y, 1e-4);
        EXPECT_NEAR(a.vel.z, wa.z, 1e-4);
        EXPECT_NEAR(b.vel.x, wb.x, 1e-4);
        EXPECT_NEAR(b.vel.y, wb.y, 1e-4);
        EXPECT_NEAR(b.vel.z, wb.z, 1e-4);
        EXPECT_NEAR(BIGIMPACT, r[26], 1e-4);
        EXPECT_EQ(a.hitby, r[26] < 0 ? 0 : 7);
    }
}

TEST(Kwyll, TheRollTurnsByTheArcOverTheRadius)
{
    scene_s s;
    auto rows = oracle("roll");
    ASSERT_FALSE(rows.empty()) << "tests/game/vehicle/kwyll_oracle.py failed";
    for (auto &r : rows) {
        NEWBUGGY b = sphere_at({0.0f, 0.0f, 0.0f});
        kavec_s n = vec(r, 0), m = vec(r, 3);
        b.spin = {0.0f, 0.0f, 0.0f, 1.0f};
        AdjustKwyllRotations(&b, &m, &n, (float)r[6]);
        const double deg = 2.0 * acos(std::min(1.0, fabs((double)b.spin.w))) * 180.0 / M_PI;
        // Engine angles are whole 1/65536 turns: a few of them of slack.
        EXPECT_NEAR(deg, r[7], 0.05) << r[0] << " " << r[1] << " " << r[2];
        // The axis lies in the ground's plane, across the move.
        kavec_s axis = {b.spin.x, b.spin.y, b.spin.z};
        float al = KaVecMag(&axis);
        if (al > 1e-6f) {
            kavec_s v = {m.x, m.y, m.z};
            float k = KaVecDot(&v, &n);
            v = {v.x - n.x * k, v.y - n.y * k, v.z - n.z * k};
            EXPECT_NEAR(KaVecDot(&axis, &n) / al, 0.0f, 2e-3f);
            EXPECT_NEAR(KaVecDot(&axis, &v) / (al * KaVecMag(&v)), 0.0f, 2e-3f);
        }
    }
}

TEST(Kwyll, TheTiltShrinksWithForwardSpeed)
{
    scene_s s;
    const struct {
        float forward, tilt_deg;
    } rows[] = {{0.0f, 53.0f}, {3.0f, 26.5f}, {6.0f, 13.25f}, {-2.0f, 53.0f}};
    for (auto &r : rows) {
        NEWBUGGY b = sphere_at({0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, r.forward});
        b.heading = 0.0f;
        b.throttle = 1.0f;
        ProcessMovementKwyll__retail(&b, 0.02f);
        const float horizontal = sqrtf(b.accel.x * b.accel.x + b.accel.z * b.accel.z);
        EXPECT_NEAR(asinf(horizontal / 10.0f) * 180.0f / 3.14159265f, r.tilt_deg, 0.05f) << r.forward;
        EXPECT_GT(b.accel.z, 0.0f) << "toward the heading";
    }
    // No stick: gravity only.
    NEWBUGGY b = sphere_at({0.0f, 5.0f, 0.0f});
    ProcessMovementKwyll__retail(&b, 0.02f);
    EXPECT_EQ(b.accel.x, 0.0f);
    EXPECT_EQ(b.accel.z, 0.0f);
    EXPECT_FLOAT_EQ(b.accel.y, -10.0f);
}

TEST(Kwyll, TheStickSteersFromTheCameraPastItsDeadZone)
{
    scene_s s;
    kapad_s pad;
    memset(&pad, 0, sizeof pad);
    const struct {
        int x, y, frame, camyaw;
        float heading, throttle; // heading -1: kept at its old 123
    } rows[] = {
        {127 + 30, 127, 1000, 0, -1.0f, 0.0f},
        {127 + 39, 127, 1000, 0, -1.0f, 0.0f},
        {127 + 40, 127, 1000, 0, 90.0f, 0.0f},
        {255, 127, 1000, 0, 90.0f, 1.0f},
        {127, 0, 1000, 0, 0.0f, 1.0f},        // stick up: away from the camera
        {127, 0, 1000, 0x4000, 90.0f, 1.0f},  // the camera turned a quarter
        {255, 127, 49, 0, -1.0f, 0.0f},       // still in the level's first second
    };
    for (auto &r : rows) {
        NEWBUGGY b = sphere_at({0.0f, 0.0f, 0.0f});
        b.heading = 123.0f;
        pad.report[6] = (uint8_t)r.x;
        pad.report[7] = (uint8_t)r.y;
        GameTimer.frame = (uint32_t)r.frame;
        GameCam.yrot = r.camyaw;
        ControlKwyll(&b, &pad);
        EXPECT_NEAR(b.heading, r.heading < 0.0f ? 123.0f : r.heading, 0.01f) << r.x << "," << r.y;
        EXPECT_NEAR(b.throttle, r.throttle, 1e-5f) << r.x << "," << r.y;
    }
    GameCam.yrot = 0;
}

TEST(Kwyll, GroundTypesBoostAndKill)
{
    scene_s s;
    floor_at(0.0f);
    const struct {
        int type;
        float speed, want;
        bool sound;
    } rows[] = {
        {11, 5.0f, 13.0f, true},
        {11, 20.0f, 20.0f, true}, // never slowed
        {11, 0.0f, 0.0f, false},
        {4, 5.0f, 5.0f, false},
    };
    for (auto &r : rows) {
        ground_type = [&](float, float) { return r.type; };
        world_calls.clear();
        NEWBUGGY b = sphere_at({0.0f, 0.65f, 0.0f}, {r.speed * 0.6f, 0.0f, r.speed * 0.8f});
        b.groundbits = 1;
        CheckKwyllGround(&b);
        EXPECT_NEAR(sqrtf(b.vel.x * b.vel.x + b.vel.z * b.vel.z), r.want, 1e-4f) << r.type << " " << r.speed;
        EXPECT_EQ(called("GameSfx 203"), r.sound);
        EXPECT_EQ(b.boosttimer, r.type == 11 ? 1.5f : 0.0f);
    }
    // The killing floor kills the rider and stops the sphere.
    ground_type = [](float, float) { return 3; };
    creature_s rider{};
    rider.obj.slot = 0;
    NEWBUGGY b = sphere_at({0.0f, 0.65f, 0.0f}, {2.0f, 0.0f, 0.0f});
    b.owner = &rider;
    b.groundbits = 1;
    world_calls.clear();
    CheckKwyllGround(&b);
    EXPECT_EQ(b.dead, 1);
    EXPECT_EQ(b.vel.x, 0.0f);
    EXPECT_TRUE(called("KillGameObject 0 11"));
    // In the air it is not touched.
    NEWBUGGY high = sphere_at({0.0f, 2.0f, 0.0f}, {2.0f, 0.0f, 0.0f});
    high.owner = &rider;
    CheckKwyllGround(&high);
    EXPECT_EQ(high.dead, 0);
    EXPECT_EQ(high.groundtype, 0);
}

TEST(Kwyll, TerrainPassesLandSlideAndKeepHardLanding)
{
    scene_s s;
    floor_at(0.0f);
    wall_at(3.0f);
    NEWBUGGY b = sphere_at({0.0f, 1.0f, 0.0f}, {0.0f, -9.0f, 0.0f});
    b.newpos = {0.0f, 0.5f, 0.0f};
    TerrainKwyll(&b);
    EXPECT_NEAR(b.pos.y, 0.65f, 0.02f);
    EXPECT_EQ(b.vel.y, 0.0f) << "no bounce off terrain";
    EXPECT_EQ(b.hardland, 1);
    EXPECT_EQ(b.groundbits & 1, 1u);
    // Gentle rolling afterwards leaves it set.
    for (int i = 0; i < 5; i++) {
        b.vel = {1.0f, 0.0f, 0.0f};
        b.newpos = {b.pos.x + 0.02f, b.pos.y - 0.001f, b.pos.z};
        TerrainKwyll(&b);
    }
    EXPECT_EQ(b.hardland, 1);
    // Into the wall at an angle: it stops at the wall and slides along it.
    b.pos = {2.0f, 0.66f, 0.0f};
    b.vel = {5.0f, 0.0f, 5.0f};
    b.newpos = {3.5f, 0.66f, 1.5f};
    TerrainKwyll(&b);
    EXPECT_LE(b.pos.x, 3.0f - 0.65f + EPS);
    EXPECT_GT(b.pos.z, 1.0f);
    EXPECT_NEAR(b.vel.x, 0.0f, 1e-5f);
    EXPECT_NEAR(b.vel.z, 5.0f, 1e-5f);
}

// Each grounded tick pushes the last spin into the history, newest first,
// and the oldest falls out; the spin of the tick becomes the last spin.
TEST(Kwyll, TheSpinHistoryShiftsNewestFirst)
{
    scene_s s;
    floor_at(0.0f);
    NEWBUGGY b = sphere_at({0.0f, 0.65f, 0.0f}, {3.0f, 0.0f, 0.0f});
    b.kind = 2; // no ground check: only the roll matters here
    std::vector<kaquat_s> spins;
    for (int i = 0; i < 3; i++) {
        ProcessKwyll(&b);
        ASSERT_NE(b.groundbits & 1, 0u) << i;
        spins.push_back(b.spin);
    }
    auto same = [](const kaquat_s &a, const kaquat_s &q) {
        return a.x == q.x && a.y == q.y && a.z == q.z && a.w == q.w;
    };
    ASSERT_NE(spins[0].w, 1.0f) << "the sphere did not roll";
    EXPECT_TRUE(same(b.lastspin, spins[2]));
    EXPECT_TRUE(same(b.spinhist[0], spins[1]));
    EXPECT_TRUE(same(b.spinhist[1], spins[0]));
    // Before the first tick the last spin was the reset's identity.
    EXPECT_TRUE(same(b.spinhist[2], kaquat_s{0.0f, 0.0f, 0.0f, 1.0f}));
}

// A lift rising under the sphere lifts it, and its velocity takes on the
// lift's speed; one sliding sideways under it carries nothing (the carry is
// along the ground's normal unless the lift moves mostly that way).
TEST(Kwyll, ALiftCarriesTheSphereAlongItsNormal)
{
    static const struct {
        const char *what;
        kavec_s step; // the lift's move this tick
        float rise, vy;
    } rows[] = {
        {"rising", {0.0f, 0.1f, 0.0f}, 0.1f, 0.1f / 0.02f * 0.01f / 0.1f},
        {"sliding", {0.1f, 0.0f, 0.0f}, 0.0f, 0.0f},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        scene_s s;
        floor_at(0.0f);
        NEWBUGGY b = sphere_at({0.0f, 0.66f, 0.0f});
        b.platform = 0;
        b.groundnormal = {0.0f, 1.0f, 0.0f};
        b.newpos = b.pos;
        KaMtxSetIdentity(&plat_last);
        KaMtxSetIdentity(&plat_now);
        KaMtxSetTranslation(&plat_now, &r.step);
        ProcessPlatformsKwyll(&b);
        EXPECT_NEAR(b.pos.x, 0.0f, 1e-5f);
        EXPECT_NEAR(b.pos.y, 0.66f + r.rise, 1e-5f);
        EXPECT_NEAR(b.newpos.y, 0.66f + r.rise, 1e-5f);
        EXPECT_NEAR(b.vel.y, r.vy, 1e-4f);
    }
}

TEST(Kwyll, ResetPutsTheRiderInTheSphere)
{
    scene_s s(0);
    creature_s c{};
    c.obj.pos = {1.0f, 2.0f, 3.0f};
    c.Buggy = nullptr;
    memset(&PlayerKwyll, 0xAB, sizeof PlayerKwyll);
    trail[5].left.x = 1.0f;
    trailpt = 7;
    ResetKwyll(&c);
    ASSERT_EQ(c.Buggy, &PlayerKwyll);
    EXPECT_EQ(PlayerKwyll.owner, &c);
    EXPECT_EQ(PlayerKwyll.kind, 1);
    EXPECT_EQ(PlayerKwyll.pos.y, 3.0f);
    EXPECT_EQ(PlayerKwyll.radius, 0.65f);
    EXPECT_EQ(PlayerKwyll.platform, -1);
    EXPECT_EQ(PlayerKwyll.health, 100);
    EXPECT_EQ(PlayerKwyll.hardland, 0);
    EXPECT_EQ(PlayerKwyll.orient.w, 1.0f);
    EXPECT_EQ(c.obj.character, 83);
    EXPECT_EQ(KwyllFrame, -1);
    EXPECT_EQ(ResetKwyllCamera, 1);
    EXPECT_EQ(trail[5].left.x, VEH_TRAIL_EMPTY);
    EXPECT_EQ(trailpt, 0);
    c.Buggy = nullptr;
    memset(&PlayerKwyll, 0, sizeof PlayerKwyll);
}

// The sphere is drawn turned by its orientation and standing at its place:
// the translation must not wipe out the rotation.
TEST(Kwyll, TheDrawnMatrixKeepsTheRotationAtThePosition)
{
    scene_s s(0);
    const int8_t remap = CRemap[83];
    KAHGOBJ_s *model = CModel[7].obj;
    CRemap[83] = 7;
    CModel[7].obj = reinterpret_cast<KAHGOBJ_s *>(&drawn_models); // never read: the renderer is a stand-in
    NEWBUGGY b;
    memset(&b, 0, sizeof b);
    const float h = 0.5f * 1.2f; // 1.2 radians about +x, then the place
    b.orient = {sinf(h), 0.0f, 0.0f, cosf(h)};
    b.pos = {3.0f, -1.5f, 20.25f};
    creature_s c{};
    c.Buggy = &b;
    drawn_models.clear();
    DrawKwyll(&c);
    CRemap[83] = remap;
    CModel[7].obj = model;
    ASSERT_EQ(drawn_models.size(), 1u);
    kamtx_s want;
    KaQuatToMtx(&b.orient, &want);
    const float *m = drawn_models[0].m;
    for (int i = 0; i < 12; i++)
        EXPECT_NEAR(m[i], want.m[i], 1e-6f) << i;
    EXPECT_NEAR(m[5], cosf(1.2f), 1e-6f);
    EXPECT_NEAR(m[6], sinf(1.2f), 1e-6f);
    EXPECT_EQ(m[12], 3.0f);
    EXPECT_EQ(m[13], -1.5f);
    EXPECT_EQ(m[14], 20.25f);
    EXPECT_EQ(m[15], 1.0f);
}

// ---- the ground trail ----

namespace {

struct trail_run_s {
    NEWBUGGY b;
    scene_s s{0};
    trail_run_s()
    {
        floor_at(0.0f);
        ground_type = [](float, float) { return 5; };
        b = sphere_at({0.0f, 0.65f, 0.0f});
        InitTrail();
        b.trailtype = -1;
        trailair = 1;
    }
    // One tick rolling by dz along +z.
    void roll(float dz)
    {
        b.oldpos = b.pos;
        b.pos.z += dz;
        ProcessKwyllTrail(&b);
    }
    int intensity(int i) { return (int8_t)(trail[i & 127].fullcolour >> 24); }
};

} // namespace

TEST(KwyllTrail, ASegmentStartsDoubledAndRampsUp)
{
    trail_run_s t;
    t.roll(0.3f);
    EXPECT_EQ(trailpt, 2);
    EXPECT_EQ(memcmp(&trail[1], &trail[2], sizeof trail[1]), 0) << "two equal entries";
    EXPECT_EQ(t.intensity(2), 0);
    const int ramp[] = {3, 7, 11, 15, 19, 23, 27, 31, 31, 31};
    for (int k = 0; k < 10; k++) {
        t.roll(0.3f);
        EXPECT_EQ(trailpt, 3 + k);
        EXPECT_EQ(t.intensity(trailpt), ramp[k]) << "entry " << k;
    }
    EXPECT_NEAR(CurrentIntensity, 31.9999f, 1e-4f);
}

TEST(KwyllTrail, SlowStraightRollingRewritesTheNewestEntry)
{
    trail_run_s t;
    t.roll(0.3f);
    t.roll(0.3f);
    const int newest = trailpt;
    for (int k = 0; k < 5; k++) {
        t.roll(0.05f);
        EXPECT_EQ(trailpt, newest);
    }
    // The newest entry follows the sphere.
    EXPECT_NEAR(trail[newest].left.z, t.b.pos.z, 1e-5f);
}

TEST(KwyllTrail, AJumpHalvesTheLastEntryAndBreaksTheStrip)
{
    trail_run_s t;
    for (int k = 0; k < 6; k++)
        t.roll(0.3f);
    const int before = trailpt;
    const uint32_t full = trail[before].fullcolour;
    // Airborne: the ground is far below.
    t.b.pos.y = 10.0f;
    t.roll(0.3f);
    EXPECT_EQ(trail[before].colour, (uint32_t)((float)full * 0.5f));
    EXPECT_EQ(trailair, 1);
    EXPECT_EQ(trail[(before + 1) & 127].left.x, VEH_TRAIL_EMPTY);
    t.roll(0.3f); // still in the air: nothing more
    EXPECT_EQ(trailpt, (before + 1) & 127);
    t.b.pos.y = 0.65f;
    t.roll(0.3f);
    const int a = (before + 2) & 127, b = (before + 3) & 127;
    EXPECT_EQ(trailpt, b);
    EXPECT_EQ(memcmp(&trail[a], &trail[b], sizeof trail[a]), 0);
    EXPECT_EQ(trail[(before + 1) & 127].left.x, VEH_TRAIL_EMPTY);
}

TEST(KwyllTrail, TheTailFadesAndUnmarkedGroundEndsTheTrail)
{
    trail_run_s t;
    for (int k = 0; k < 200; k++)
        t.roll(0.3f);
    // The eight oldest entries, just past the newest, fade in eighths.
    for (int k = 0; k < 8; k++) {
        const kwylltrail_s &e = trail[(trailpt + 1 + k) & 127];
        EXPECT_EQ(e.colour, (uint32_t)((float)e.fullcolour * (float)k * 0.125f)) << k;
    }
    ground_type = [](float x, float) { return x < 0.0f ? 5 : 0; };
    t.roll(0.3f);
    EXPECT_EQ(trailair, 0) << "one edge still on the followed type";
    ground_type = [](float, float) { return 0; };
    t.roll(0.3f);
    EXPECT_EQ(trailair, 1);
    EXPECT_EQ(t.b.trailtype, -1);
}

// A new point inside an older quad is pulled onto that quad's newer edge,
// even behind a run of pairs that share a point (the sphere turning on the
// spot): such pairs give the walk its quota back. With the quota used up
// by them, the older quad would never be reached.
TEST(KwyllTrail, TheFoldGuardWalksPastPairsTurningOnTheSpot)
{
    trail_run_s t;
    auto entry = [](int i, kavec_s l, kavec_s r) {
        trail[i].left = l;
        trail[i].right = r;
        trail[i].colour = trail[i].fullcolour = 0x1f000000u;
    };
    // Entry 1 and 2 span the square x 0..1, z -1..0; entries 2 to 7 all
    // turn about the origin.
    entry(1, {0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, -1.0f});
    for (int i = 2; i <= 7; i++) {
        const float a = (float)(i - 2) * 0.3f;
        entry(i, {0.0f, 0.0f, 0.0f}, {cosf(a), 0.0f, sinf(a)});
    }
    kavec_s pts[2] = {{0.5f, 0.0f, -0.5f}, {5.0f, 0.0f, 5.0f}};
    SetTrailPos(8, 0, pts, 0, 0);
    EXPECT_EQ(trail[8].left.x, 0.0f);
    EXPECT_EQ(trail[8].left.z, 0.0f);
    EXPECT_EQ(trail[8].right.x, 5.0f);
}
