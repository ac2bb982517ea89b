// The vehicle support maths: degree wrapping and table trigonometry, the
// half-life factor against mpmath, the seeks, the seconds timer, the random
// numbers against a model of newlib's rand, the sound volumes and the
// spline walkers on a straight spline built here.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/main.h"
#include "game/vehsupp.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "port/libm/om_libm.h"
#include "tests/game/main/world_fakes.h"

namespace {

float from_bits(uint32_t u)
{
    float f;
    memcpy(&f, &u, 4);
    return f;
}

uint32_t bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

struct rate_s {
    int hz = om_hz, level = Level, paused = Paused;
    explicit rate_s(int rate)
    {
        KaTrigInit();
        om_hz = rate;
        Level = 5;
        Paused = 0;
        world_calls.clear();
    }
    ~rate_s()
    {
        om_hz = hz;
        Level = level;
        Paused = paused;
    }
};

std::vector<std::string> oracle_lines(const char *kind)
{
    std::string cmd = "/usr/bin/python3 " + std::string(OM_SOURCE_DIR) + "/tests/game/vehicle/vehsupp_oracle.py";
    std::vector<std::string> out;
    FILE *f = popen(cmd.c_str(), "r");
    if (!f)
        return out;
    char line[4096];
    while (fgets(line, sizeof line, f))
        if (strncmp(line, kind, strlen(kind)) == 0 && line[strlen(kind)] == ' ')
            out.emplace_back(line + strlen(kind) + 1);
    pclose(f);
    return out;
}

TEST(VehAngles, WrapLimitAndTableAngles)
{
    rate_s r(50);
    const struct {
        float in, out;
    } wraps[] = {{180.0f, -180.0f}, {-180.0f, -180.0f}, {540.0f, -180.0f}, {-190.0f, 170.0f},
                 {0.0f, 0.0f},      {179.5f, 179.5f},   {725.0f, 5.0f},    {-540.0f, -180.0f}};
    for (auto &w : wraps)
        EXPECT_EQ(Rationalise360f(w.in), w.out) << w.in;

    const struct {
        float angle, lo, hi, out;
        int in_range;
    } limits[] = {
        {30.0f, -45.0f, 45.0f, 30.0f, 1},   {370.0f, -45.0f, 45.0f, 10.0f, 1}, {-60.0f, -45.0f, 45.0f, -45.0f, 0},
        {60.0f, -45.0f, 45.0f, 45.0f, 0},   {45.0f, -45.0f, 45.0f, 45.0f, 1},
    };
    for (auto &l : limits) {
        float a = l.angle;
        EXPECT_EQ(LimitAng360f(&a, l.lo, l.hi), l.in_range) << l.angle;
        EXPECT_EQ(a, l.out) << l.angle;
    }

    EXPECT_EQ(ASin(1.0f), 0x4000);
    EXPECT_EQ(ASin(-1.0f), 0xC000);
    EXPECT_EQ(ACos(1.0f), 0);
    EXPECT_EQ(ASin(0.0f), 0);
    EXPECT_NEAR(ASin360f(0.5f), 30.0f, 1e-3f);
    EXPECT_NEAR(ASin360f(-0.5f), -30.0f, 1e-3f);
    EXPECT_NEAR(ACos360f(0.5f), 60.0f, 1e-3f);
    EXPECT_EQ(ASin360f(2.0f), 90.0f);
    // The search gives the index just below: the table's sine there is below x.
    int i = ASin(0.5f);
    EXPECT_LT(KaTrigTable[i], 0.5f);
    EXPECT_GE(KaTrigTable[i + 1], 0.5f);
    EXPECT_EQ(ASin(KaTrigTable[0x1000]), 0x0FFF) << "a sine equal to the table's is not below it";
    EXPECT_NEAR(Sin360f(30.0f), 0.5f, 1e-4f);
    EXPECT_NEAR(Cos360f(60.0f), 0.5f, 1e-4f);
    // Where the table is steep an index off shows: a quarter turn on is the
    // zero crossing.
    EXPECT_NEAR(Cos360f(90.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(Sin360f(180.0f), 0.0f, 1e-6f);
    EXPECT_EQ(fsign(0.0f), 1.0f);
    EXPECT_EQ(fsign(-0.0f), 1.0f);
    EXPECT_EQ(fsign(-2.0f), -1.0f);
}

TEST(VehAngles, MaskedDistanceCountsTheChosenSigns)
{
    kavec_s b = {0.0f, 0.0f, 0.0f};
    const struct {
        kavec_s a;
        int mask;
        float dist;
    } rows[] = {{{3.0f, -4.0f, 0.0f}, VEH_AXES_ALL, 5.0f}, {{3.0f, -4.0f, 0.0f}, 0x1, 3.0f},
                {{3.0f, -4.0f, 0.0f}, 0x2, 0.0f},          {{3.0f, -4.0f, 0.0f}, 0x20, 4.0f},
                {{3.0f, -4.0f, 0.0f}, 0x10, 0.0f},         {{3.0f, -4.0f, 0.0f}, 0, 0.0f},
                {{-3.0f, 0.0f, 4.0f}, 0x102, 5.0f},        {{0.0f, 0.0f, 2.0f}, 0x200, 0.0f},
                {{0.0f, 0.0f, -2.0f}, 0x200, 2.0f},        {{0.0f, 0.0f, -2.0f}, 0x100, 0.0f}};
    for (auto &r : rows) {
        kavec_s a = r.a;
        EXPECT_EQ(ControlledDist(&a, &b, r.mask), r.dist) << std::hex << r.mask;
    }
    kavec_s u = {1, 2, 3}, w = {4, 5, 6};
    EXPECT_EQ(DotProduct(&u, &w), 32.0f);
    kavec_s x = {1, 0, 0}, y = {0, 1, 0};
    CrossProduct(&x, &x, &y); // the output may be an input
    EXPECT_EQ(x.z, 1.0f);
    EXPECT_EQ(x.x, 0.0f);
}

TEST(VehSeeks, TheHalfLifeFactorIsMpmathsToTheFloat)
{
    std::vector<std::string> rows = oracle_lines("k");
    ASSERT_FALSE(rows.empty()) << "tests/game/vehicle/vehsupp_oracle.py failed (python3-mpmath missing?)";
    for (const std::string &row : rows) {
        unsigned dt, h, k;
        ASSERT_EQ(sscanf(row.c_str(), "%x %x %x", &dt, &h, &k), 3) << row;
        EXPECT_EQ(bits(HalfLifeFactor(from_bits(h), from_bits(dt))), k)
            << "dt " << from_bits(dt) << " h " << from_bits(h) << " k " << from_bits(k);
    }
}

TEST(VehSeeks, EverySeekJumpsAtHalfLifeZeroAndHalvesAtHalfLifeDt)
{
    rate_s r(50);
    const float dt = 0.02f;
    float v = 2.0f;
    SeekHalfLife(&v, 10.0f, 0.0f, dt);
    EXPECT_EQ(v, 10.0f);
    v = 2.0f;
    SeekHalfLife(&v, 10.0f, dt, dt);
    EXPECT_EQ(v, 6.0f);
    v = 0.0f;
    SeekHalfLifeLim(&v, 10.0f, 100.0f, 0.0f, dt); // limited to 2 a tick
    EXPECT_EQ(v, 2.0f);
    v = 0.0f;
    SeekHalfLifeLim(&v, -10.0f, 100.0f, 0.0f, dt);
    EXPECT_EQ(v, -2.0f);
    v = 0.0f;
    SeekHalfLifeLim(&v, 1.0f, 100.0f, 0.0f, dt); // within the limit either way
    EXPECT_EQ(v, 1.0f);
    v = 0.0f;
    SeekHalfLifeLim(&v, -1.0f, 100.0f, 0.0f, dt);
    EXPECT_EQ(v, -1.0f);
    kavec_s p = {0, 0, 0}, t = {1, 2, 3};
    SeekHalfLifeKAVEC(&p, &t, 0.0f, dt);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.z, 3.0f);

    // The shorter way round, and the stored angle is not wrapped.
    float a = 170.0f;
    SeekAngHalfLife360f(&a, -170.0f, 0.0f, dt);
    EXPECT_EQ(a, 190.0f);
    a = 170.0f;
    SeekAngHalfLife360f(&a, -170.0f, dt, dt);
    EXPECT_EQ(a, 180.0f);
    a = 170.0f;
    SeekAngLimHalfLife360f(&a, -170.0f, 100.0f, 0.0f, dt);
    EXPECT_EQ(a, 172.0f);
    a = -170.0f;
    SeekAngLimHalfLife360f(&a, 170.0f, 100.0f, 0.0f, dt);
    EXPECT_EQ(a, -172.0f);
    a = 10.0f;
    SeekAngLimHalfLife360f(&a, 9.0f, 100.0f, 0.0f, dt);
    EXPECT_EQ(a, 9.0f);

    // 0x7000 toward 0x9000 goes up through 0x8000, not down through 0.
    int16_t s = 0x7000;
    SeekAngHalfLife(&s, -0x7000, dt, dt);
    EXPECT_EQ((uint16_t)s, 0x8000);
    s = 0x7000;
    SeekAngHalfLife(&s, -0x7000, 0.0f, dt);
    EXPECT_EQ((uint16_t)s, 0x9000);
}

TEST(VehSeeks, FrictionStopsAtZeroWithoutChangingSign)
{
    const struct {
        float v, friction, dt, out;
    } rows[] = {{0.01f, 10.0f, 0.02f, 0.0f}, {-0.01f, 10.0f, 0.02f, 0.0f}, {1.0f, 10.0f, 0.02f, 0.8f},
                {-1.0f, 10.0f, 0.02f, -0.8f}, {0.0f, 10.0f, 0.02f, 0.0f}};
    for (auto &r : rows) {
        float v = r.v;
        ApplyFriction(&v, r.friction, r.dt);
        EXPECT_FLOAT_EQ(v, r.out) << r.v;
    }
}

TEST(VehTimer, CountsTicksUnlessPausedAndStopsAtZero)
{
    const struct {
        int hz, paused;
        float start;
        int result;
        float after;
    } rows[] = {
        {50, 0, 0.01f, 1, 0.0f}, {50, 1, 0.5f, 0, 0.5f}, {50, 0, -3.0f, 1, 0.0f},
        {50, 0, 0.5f, 0, 0.48f}, {60, 0, 0.5f, 0, 0.5f - 1.0f / 60.0f}, {50, 1, 0.0f, 1, 0.0f},
    };
    for (auto &row : rows) {
        rate_s r(row.hz);
        Paused = row.paused;
        float t = row.start;
        EXPECT_EQ(ProcessTimer(&t), row.result) << row.start << " at " << row.hz;
        EXPECT_FLOAT_EQ(t, row.after) << row.start << " at " << row.hz;
    }
}

TEST(VehRandom, FrandFollowsNewlibsRand)
{
    std::vector<std::string> rows = oracle_lines("rand");
    ASSERT_FALSE(rows.empty()) << "tests/game/vehicle/vehsupp_oracle.py failed";
    for (const std::string &row : rows) {
        std::istringstream in(row);
        unsigned seed;
        int n;
        in >> seed >> n;
        om_srand(seed);
        for (int i = 0; i < 2 * n; i++) {
            std::string hex;
            in >> hex;
            float want = from_bits((uint32_t)std::stoul(hex, nullptr, 16));
            float got = i < n ? frand() : frandPN();
            ASSERT_EQ(got, want) << "seed " << seed << " draw " << i;
            EXPECT_LT(got, 1.0f);
            EXPECT_GE(got, i < n ? 0.0f : -1.0f);
        }
    }
    om_srand(1);
}

TEST(VehSound, VolumesAndTheLevel21Gain)
{
    rate_s r(50);
    const struct {
        float in;
        int out;
    } volumes[] = {{1.0f, 16383}, {3.0f, 32767}, {-1.0f, -16383}, {0.5f, 8191}, {0.0f, 0}};
    for (auto &v : volumes)
        EXPECT_EQ(GetVolumeI(v.in), v.out) << v.in;

    kavec_s at = {1, 2, 3};
    const struct {
        void (*play)(int, kavec_s *, int);
        const char *call;
        int level;
        bool placed;
        int volume, override_volume;
    } rows[] = {
        {MyGameSfx, "GameSfx 7", 5, true, 1000, 1000},
        {MyGameSfx, "GameSfx 7", 21, true, 1000, 5000},
        {MyGameSfx, "GameSfx 7", 21, false, 1000, 1000},
        // Above 0x7FFF it goes on unchanged: the sound client clamps.
        {MyGameSfx, "GameSfx 7", 21, true, 32767, 163835},
        {MyGameSfxLoop, "GameSfxLoop 7", 5, true, 1000, 1000},
        {MyGameSfxLoop, "GameSfxLoop 7", 21, true, 1000, 5000},
        {MyGameSfxLoop, "GameSfxLoop 7", 21, false, 1000, 1000},
    };
    for (auto &row : rows) {
        Level = row.level;
        world_calls.clear();
        row.play(7, row.placed ? &at : nullptr, row.volume);
        EXPECT_EQ(gamesfx_effect_volume, row.override_volume) << row.call << " on " << row.level;
        ASSERT_EQ(world_calls, (std::vector<std::string>{row.call}));
        gamesfx_effect_volume = -1;
    }
    Level = 21;
    MyGameSfxLoopVolPitch(9, &at, 200, 300);
    EXPECT_EQ(gamesfx_effect_volume, 1000);
    Level = 5;
    world_calls.clear();
    MyGameSfxLoopVolPitch(9, &at, 200, 300);
    EXPECT_EQ(gamesfx_effect_volume, 200);
    EXPECT_EQ(gamesfx_pitch, 300);
    EXPECT_EQ(world_calls, (std::vector<std::string>{"GameSfxLoop 9"}));
    gamesfx_effect_volume = gamesfx_pitch = -1;
}

TEST(VehDraw, ARecordWithoutAModelIsLeftAloneAndDrawsNothing)
{
    rate_s r(50);
    int8_t was = CRemap[85];
    CRemap[85] = -1;
    MYDRAW d;
    memset(&d, 0x5a, sizeof d);
    MYDRAW copy = d;
    kavec_s at{};
    EXPECT_EQ(MyInitModelNew(&d, 85, 34, 0, nullptr, &at), 0);
    EXPECT_EQ(memcmp(&d, &copy, sizeof d), 0);
    memset(&d, 0, sizeof d);
    kamtx_s m{};
    EXPECT_EQ(MyDrawModelNew(&d, &m, nullptr), 0);
    CRemap[85] = was;

    // A joint override holds only while its record is drawn.
    was = CRemap[86];
    CharacterModel saved = CModel[0];
    CRemap[86] = 0;
    CModel[0] = CharacterModel{}; // a slot without a loaded object draws nothing
    KAJOINTANIM_s *list = reinterpret_cast<KAJOINTANIM_s *>(&d);
    ASSERT_EQ(MyInitModelNew(&d, 86, 34, 2, list, &at), 1);
    EXPECT_EQ(d.Anim.action, 34);
    MyDrawModelNew(&d, &m, nullptr);
    EXPECT_EQ(DremmJointOveride, 0);
    EXPECT_EQ(DremmNumJoints, 2);
    EXPECT_EQ(DremmJointList, list);
    CRemap[86] = was;
    CModel[0] = saved;

    // A requested action waits for the next update; both calls clear the end mark.
    d.Anim.end = 1;
    MyChangeAnim(&d, 7);
    EXPECT_EQ(d.Anim.action, 34);
    EXPECT_EQ(d.Anim.oldaction, 34);
    EXPECT_EQ(d.Anim.newaction, 7);
    EXPECT_EQ(d.Anim.end, 0);
    d.Anim.end = 1;
    MyResetAnimPacket(&d.Anim, 5);
    EXPECT_EQ(d.Anim.action, 5);
    EXPECT_EQ(d.Anim.end, 0);

    kavec_s *p = SetKaVecPntr(1, 2, 3);
    kavec_s *q = SetKaVecPntrA(4, 5, 6);
    EXPECT_NE(p, q); // one of each may go into one call
    EXPECT_EQ(p->z, 3.0f);
    EXPECT_EQ(q->x, 4.0f);
}

// A straight spline along x from 0 to 10, a point a unit.
struct line_s {
    std::vector<kavec_s> pts;
    kagspline_s spl{};
    line_s()
    {
        for (int i = 0; i <= 10; i++)
            pts.push_back({(float)i, 0.0f, 0.0f});
        spl.len = (int16_t)pts.size();
        spl.ptsize = (int16_t)sizeof(kavec_s);
        spl.pts = (char *)pts.data();
    }
    SPLINEFOLLOW follower(float last, float step)
    {
        SPLINEFOLLOW f{};
        f.Spline = &spl;
        f.LastT = last;
        f.NextT = last + step;
        f.TStep = step;
        f.LastPoint = {last * 10.0f, 0, 0};
        f.NextPoint = {(last + step) * 10.0f, 0, 0};
        return f;
    }
};

TEST(VehSpline, ClosestPointWalksForwardOnlyAndStopsAtTheEnd)
{
    line_s line;
    kavec_s out;
    // Walks on to the nearest point ahead.
    SPLINEFOLLOW f = line.follower(0.0f, 0.1f);
    kavec_s ref = {5.2f, 1.0f, 0.0f};
    float d = FindSplineClosestPointAndDist(&f, VEH_AXES_ALL, &ref, &out, 0);
    EXPECT_NEAR(out.x, 5.0f, 1e-4f);
    EXPECT_NEAR(d, KaFsqrt(0.04f + 1.0f), 1e-4f);
    // A step pointing away from the point does not move.
    f = line.follower(0.5f, -0.1f);
    ref = {10.0f, 0.0f, 0.0f};
    FindSplineClosestPointAndDist(&f, VEH_AXES_ALL, &ref, &out, 0);
    EXPECT_EQ(f.LastT, 0.5f);
    // Without wrapping the walk ends at parameter 1.
    f = line.follower(0.0f, 0.1f);
    ref = {20.0f, 0.0f, 0.0f};
    FindSplineClosestPointAndDist(&f, VEH_AXES_ALL, &ref, &out, 0);
    EXPECT_EQ(f.NextT, 1.0f);
    // Without wrapping a walk down ends at parameter 0, where both ends meet.
    f = line.follower(0.25f, -0.125f);
    ref = {-5.0f, 0.0f, 0.0f};
    d = FindSplineClosestPointAndDist(&f, VEH_AXES_ALL, &ref, &out, 0);
    EXPECT_EQ(f.LastT, 0.0f);
    EXPECT_EQ(f.NextT, 0.0f);
    EXPECT_NEAR(d, 5.0f, 1e-4f);
    // A step of 0 with both ends at one parameter never advances.
    f = line.follower(0.3f, 0.0f);
    ref = {0.0f, 0.0f, 0.0f};
    FindSplineClosestPointAndDist(&f, VEH_AXES_ALL, &ref, &out, 1);
    EXPECT_EQ(f.LastT, 0.3f);
    // Wrapping, the walk goes on through parameter 1 and round past 0.
    f = line.follower(0.75f, 0.125f);
    ref = {12.0f, 0.0f, 0.0f};
    d = FindSplineClosestPointAndDist(&f, VEH_AXES_ALL, &ref, &out, 1);
    EXPECT_EQ(f.LastT, 1.0f);
    EXPECT_EQ(f.NextT, 0.125f);
    EXPECT_NEAR(d, 2.0f, 1e-4f);
    f = line.follower(0.25f, -0.125f);
    ref = {-5.0f, 0.0f, 0.0f};
    FindSplineClosestPointAndDist(&f, VEH_AXES_ALL, &ref, &out, 1);
    EXPECT_EQ(f.LastT, 0.0f);
    EXPECT_EQ(f.NextT, 0.875f);
    EXPECT_NEAR(out.x, 0.0f, 1e-4f);
}

TEST(VehSpline, TargetPointLiesAtTheLookAheadDistance)
{
    line_s line;
    SPLINEFOLLOW f = line.follower(0.0f, 0.1f);
    f.TargetDist = 3.5f;
    kavec_s ref = {0.0f, 0.0f, 0.0f}, target;
    FindSplineTargetPoint(&f, VEH_AXES_ALL, &ref, &target, 0, 0);
    EXPECT_NEAR(target.x, 3.5f, 1e-4f);
    EXPECT_NEAR(f.TargetT, 0.35f, 1e-4f);
    // Past the end without wrapping: the end point.
    f = line.follower(0.0f, 0.1f);
    f.TargetDist = 50.0f;
    FindSplineTargetPoint(&f, VEH_AXES_ALL, &ref, &target, 0, 0);
    EXPECT_NEAR(target.x, 10.0f, 1e-4f);
    // Wrapping with every point within reach: the walk gives up after a lap.
    f = line.follower(0.0f, 0.1f);
    f.TargetDist = 50.0f;
    FindSplineTargetPoint(&f, VEH_AXES_ALL, &ref, &target, 1, 0);
    EXPECT_GE(f.TargetT, 0.0f);
    EXPECT_LE(f.TargetT, 1.1f);
    // A follower that turned round is swapped before it walks.
    f = line.follower(0.5f, 0.1f);
    std::swap(f.LastT, f.NextT);
    std::swap(f.LastPoint, f.NextPoint);
    f.TargetDist = 1.0f;
    ref = {5.0f, 0.0f, 0.0f};
    FindSplineTargetPoint(&f, VEH_AXES_ALL, &ref, &target, 0, 0);
    EXPECT_NEAR(target.x, 6.0f, 1e-4f);
    // Travelling down the spline: a follower set up the other way round is
    // turned, then walks down past the reference to the point a unit beyond.
    f = line.follower(0.5f, -0.125f);
    std::swap(f.LastT, f.NextT);
    std::swap(f.LastPoint, f.NextPoint);
    f.TargetDist = 1.0f;
    ref = {2.0f, 0.0f, 0.0f};
    FindSplineTargetPoint(&f, VEH_AXES_ALL, &ref, &target, 0, 0);
    EXPECT_NEAR(target.x, 1.0f, 1e-4f);
    EXPECT_NEAR(f.TargetT, 0.1f, 1e-4f);
    // A reference behind the follower: the chord's start, or with overshoot
    // the walk runs on to the end.
    const struct {
        int overshoot;
        float x, t;
    } behind[] = {{0, 5.0f, 0.5f}, {1, 8.75f, 0.875f}};
    for (auto &b : behind) {
        f = line.follower(0.5f, 0.125f);
        f.TargetDist = 1.0f;
        ref = {0.0f, 0.0f, 0.0f};
        FindSplineTargetPoint(&f, VEH_AXES_ALL, &ref, &target, 0, b.overshoot);
        EXPECT_NEAR(target.x, b.x, 1e-4f) << b.overshoot;
        EXPECT_NEAR(f.TargetT, b.t, 1e-4f) << b.overshoot;
    }
}

} // namespace
