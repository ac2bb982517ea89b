// The jeep's steering guards, boosts and fall restarts, its tyre trails, the
// follow camera's guide spline, and the level-3 race: the buggies' path
// files (written by the fixture's writer, posed against scipy's Slerp in
// buggy_oracle.py), the countdown, the place and the buggy contact. The
// ground is a stand-in floor (by --wrap) whose height and surface type the
// cases set.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/camera.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/jeep.h"
#include "game/main.h"
#include "game/spline.h"
#include "game/vehicle.h"
#include "game/vehsupp.h"
#include "game/vehterr.h"
#include "gamelib/terrain.h"
#include "ka3d/kaanim.h"
#include "ka3d/kagscn.h"
#include "kamath/kamtx.h"
#include "kamath/kaquat.h"
#include "kamath/katrig.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_game.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#include "tests/game/main/world_fakes.h"
#include "tests/support/om_test_memfile.h"
#include "tests/support/om_test_services.h"

// ---- the stand-in floor ----

namespace {

// World state shared by the wrapped terrain calls below. A case sets it before it drives the jeep,
// and the scene_s constructor puts it back, so nothing leaks from one case to the next.
float floor_y = 0.0f;
bool no_ground = false;
std::function<int(float x, float z)> floor_type = [](float, float) { return 0; };
// The surface type found by the latest shadow query. The info call takes no position, so
// floor_shadow or floor_shadow_plat has to run before floor_shadow_info means anything.
int last_type = 0;

} // namespace

extern "C++" {
// The asm label gives this function the name that the linker's --wrap looks for, __wrap_ followed
// by the mangled name of the wrapped call. The label has to sit on a declaration of its own, ahead
// of the definition, and the parameter types must stay in step with the mangled name because
// nothing checks them against each other.
int floor_ray(const kavec_s *start, kavec_s *ray, float r, float pullback, float, const TerScanEntry *)
    __asm__("__wrap__Z19NewRayCastSetHandelPK7kavec_sPS_fffPK12TerScanEntry");
int floor_ray(const kavec_s *start, kavec_s *ray, float r, float pullback, float, const TerScanEntry *)
{
    // A miss returns 0 and leaves the ray as the caller passed it, so the whole move goes through.
    if (no_ground)
        return 0;
    // The normal is written before the hit tests, so it points straight up after a miss over
    // existing ground as well as after a hit.
    ShadNorm = kavec_s{0.0f, 1.0f, 0.0f};
    // The start sphere's lowest point is already under the floor: the ray is cut to nothing and a
    // code other than the plain hit is returned. The 1e-5 margin keeps a wheel resting exactly on
    // the floor out of this branch when rounding puts it a hair below.
    if (start->y - r < floor_y - 1e-5f) {
        *ray = kavec_s{0.0f, 0.0f, 0.0f};
        return 0x11;
    }
    // A ray that goes level or up, or whose end still clears the floor by the radius, hits
    // nothing.
    if (ray->y >= 0.0f || start->y + ray->y - r > floor_y)
        return 0;
    // The fraction of the ray up to contact, less the pullback, and not below 0. From height 1
    // with radius 0, a ray of -2 and a pullback of 0.1 give 1 / 2 - 0.1 = 0.4 of the ray. The test
    // above leaves ray->y negative, so the divisor is positive.
    const float t = fmaxf(0.0f, (start->y - r - floor_y) / -ray->y - pullback);
    *ray = kavec_s{ray->x * t, ray->y * t, ray->z * t};
    return 1;
}
TerScanEntry *floor_scan(const kavec_s *, const kavec_s *, int, TerScanEntry *, float)
    __asm__("__wrap__Z13NewScanHandelPK7kavec_sS1_iP12TerScanEntryf");
TerScanEntry *floor_scan(const kavec_s *, const kavec_s *, int, TerScanEntry *, float)
{
    // floor_ray ignores its scan entry, so one shared dummy is enough; the caller just gets a
    // pointer that is not null.
    static TerScanEntry handle;
    return &handle;
}
void floor_scan_init(void) __asm__("__wrap__Z11NewScanInitv");
void floor_scan_init(void) {}
float floor_shadow(kavec_s *p, float, int) __asm__("__wrap__Z13NewShadowMaskP7kavec_sfi");
// Gives the floor's height at any position, or 2000000 to say there is no ground. The type is
// noted in the same call, at the same x and z, for floor_shadow_info to hand back.
float floor_shadow(kavec_s *p, float, int)
{
    last_type = no_ground ? 0 : floor_type(p->x, p->z);
    return no_ground ? 2000000.0f : floor_y;
}
float floor_shadow_plat(kavec_s *p, float, int) __asm__("__wrap__Z17NewShadowMaskPlatP7kavec_sfi");
float floor_shadow_plat(kavec_s *p, float, int)
{
    last_type = no_ground ? 0 : floor_type(p->x, p->z);
    return no_ground ? 2000000.0f : floor_y;
}
int floor_shadow_info(void) __asm__("__wrap__Z10ShadowInfov");
int floor_shadow_info(void) { return last_type; }
}

namespace {

// The characters whose model lookup scene_s switches off. The loops there and the remap array
// count five by hand, so a change in this list has to be made in those places too.
const int MODELLESS[] = {JEEP_CHARACTER, 142, 143, 144, 145};

// Sets up a fresh world for one case and undoes it when the case ends, even when an ASSERT leaves
// early. Other globals, such as FireBossHealth and JeepRailCamTween2, are not covered, so a case
// that sets them puts them back itself.
struct scene_s {
    // The initialisers run before the constructor's body, so these hold the rate and level from
    // before the body overwrites them.
    int hz = om_hz, level = Level;
    int8_t remap[5];
    scene_s(int lv, int rate = 50)
    {
        // The jeep and the buggies draw no model here.
        for (int k = 0; k < 5; k++) {
            // The old entry is saved before it is replaced with -1; the destructor writes the
            // entries back in the same order.
            remap[k] = CRemap[MODELLESS[k]];
            CRemap[MODELLESS[k]] = -1;
        }
        om_hz = rate;
        Level = lv;
        Paused = 0;
        floor_y = 0.0f;
        no_ground = false;
        floor_type = [](float, float) { return 0; };
        world_calls.clear();
        world_real_jeep = true;
        KaTrigInit();
        memset(Character, 0, sizeof Character);
        Character[0].used = Character[0].on = 1;
        // The memset above leaves the scale at 0, so it has to be given its plain value again.
        Character[0].obj.scale = 1.0f;
        Character[0].obj.character = JEEP_CHARACTER;
        memset(&PlayerJeep, 0, sizeof PlayerJeep);
        memset(EnemyJeep, 0, sizeof EnemyJeep);
        memset(BuggyDataMax, 0, sizeof BuggyDataMax);
        memset(JeepBalloon, 0, sizeof JeepBalloon);
        memset(TrailActive, 0, sizeof TrailActive);
        // Cases aim this at a RailPosition on their own stack, so a new scene starts by dropping
        // whatever the last one left.
        best_cRPos = nullptr;
        cRPosCOUNT = 0;
        JeepCamY = 0.0f;
        OldBase = 0;
        LastJeepWithinBounds = 0;
        JeepFollowSpline = SPLINEFOLLOW{};
    }
    ~scene_s()
    {
        world_real_jeep = false;
        om_hz = hz;
        Level = level;
        // The path pointers lead into vectors owned by the case, which are gone by now because
        // they were declared after the scene. Clearing pointers and counts together keeps later
        // code from reading freed records.
        memset(BuggyData, 0, sizeof BuggyData);
        memset(BuggyDataMax, 0, sizeof BuggyDataMax);
        memset(EnemyJeep, 0, sizeof EnemyJeep);
        for (int k = 0; k < 5; k++)
            CRemap[MODELLESS[k]] = remap[k];
    }
};

// Rates other than 60 count as 50, so the cases here use just those two.
int ticks_per_second(void) { return om_hz == 60 ? 60 : 50; }

// Builds a pad report with the given horizontal stick byte, 0 to 255, and 127 in the next byte,
// the centred value. The buttons are cut to sixteen bits.
kapad_s pad_with(int stick_x, uint32_t held)
{
    kapad_s pad;
    memset(&pad, 0, sizeof pad);
    pad.report[6] = (uint8_t)stick_x;
    pad.report[7] = 127;
    pad.buttons = (uint16_t)held;
    return pad;
}

// The jeep reset at p with the given heading and speed, its wheels spread
// about it as it stands level.
void jeep_at(kavec_s p, int16_t heading, kavec_s vel = {0.0f, 0.0f, 0.0f})
{
    creature_s *c = &Character[0];
    c->obj.pos = p;
    c->obj.yrot = (uint16_t)heading;
    // ResetJeep takes the rider's position and heading, but on level 3 it puts the jeep on the
    // start line instead. That is why the position, heading and wheels are all written again after
    // it.
    ResetJeep(c);
    VEHICLE &v = PlayerJeep.vehicle;
    PlayerJeep.pos = v.pos = p;
    PlayerJeep.heading = PlayerJeep.newheading = v.angy = v.wantangy = heading;
    for (int i = 0; i < 4; i++)
        v.wheel[i] = v.oldwheel[i] = {p.x + BaseWheelPosition[i].x, p.y + BaseWheelPosition[i].y,
                                      p.z + BaseWheelPosition[i].z};
    // ResetJeep leaves the jeep held on levels 3 and 22, and a held jeep would ignore the controls
    // the cases try.
    PlayerJeep.hold = 0;
    v.vel = vel;
    PlayerJeep.maxspeed = PlayerJeep.topspeed = 13.0f;
}

// ---- the jeep ----

TEST(Jeep, TheCourseGuardKeepsTheWantedHeadingNearTheCourse)
{
    // Angles count 65536 to a turn, so 8192 is 45 degrees and 10923 is 60. The expected values fit
    // a push that starts 32 from the stick's centre, at 159, turns up to 60 degrees and adds to
    // the camera's yaw. Full right with the camera at 90 is thus 150 degrees: against course 0
    // that is over 90 and refused, against course 16384 it is 60 over and held to 45, giving
    // 24576.
    const struct {
        const char *what;
        int stick;      // 0..255, 127 centred
        float camyaw;   // degrees
        int16_t course; // the rail's direction
        int16_t want;   // the wanted heading after the guard
        float throttle;
    } rows[] = {
        {"full right on the course: held to 45 degrees", 255, 0.0f, 0, 8192, 1.0f},
        {"full left: held to -45 degrees", 0, 0.0f, 0, -8192, 1.0f},
        {"a small push passes", 159 + 20, 0.0f, 0, (int16_t)(20.0f / 95.0f * 10923.0f), 1.0f},
        {"more than 90 degrees off keeps the heading and cuts the throttle", 255, 90.0f, 0, 0, 0.0f},
        {"the other way round, too", 0, 270.0f, 0, 0, 0.0f},
        {"measured from the course's direction", 255, 90.0f, 16384, 16384 + 8192, 1.0f},
        {"no push keeps the heading", 127, 123.0f, 0, 0, 1.0f},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        scene_s s(5);
        jeep_at({0.0f, 0.0f, 50.0f}, 0);
        // The course is one rail position on the stack, lent to the game through best_cRPos for
        // the length of the DriveJeep call.
        RailPosition rp{};
        rp.railangle = r.course;
        best_cRPos = &rp;
        cRPosCOUNT = 1;
        JeepCamY = r.camyaw;
        // The accelerate button is held in all rows, so a throttle of 0 can come from nothing but
        // the guard.
        kapad_s pad = pad_with(r.stick, 0x40);
        DriveJeep(&PlayerJeep, &pad);
        EXPECT_EQ(PlayerJeep.wantang, r.want);
        EXPECT_EQ(PlayerJeep.throttle, r.throttle);
        EXPECT_EQ(PlayerJeep.baseang, r.course);
    }
}

// Heading -1000 with the wanted heading held at 8192 is an error of 9192, about 50.5 degrees;
// heading 1000 against -8192 is the same angle with the other sign. The first slides and the
// second does not, so the two sides must not be folded together with an absolute value.
TEST(Jeep, AtStandstillOnlyATurnToThePositiveSideSlides)
{
    const struct {
        const char *what;
        int16_t heading; // with the wanted heading at the course's 45-degree limit
        int stick;
        float speed;
        int slides;
    } rows[] = {
        {"50 degrees to the positive side, standing", -1000, 255, 0.0f, 1},
        {"50 degrees to the negative side, standing", 1000, 0, 0.0f, 0},
        {"50 degrees to the positive side, moving", -1000, 255, 5.0f, 0},
        {"exactly 45 degrees, standing", 0, 255, 0.0f, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        scene_s s(5);
        jeep_at({0.0f, 0.0f, 50.0f}, r.heading, {0.0f, 0.0f, r.speed});
        RailPosition rp{};
        best_cRPos = &rp;
        kapad_s pad = pad_with(r.stick, 0);
        DriveJeep(&PlayerJeep, &pad);
        EXPECT_EQ(PlayerJeep.sliding, r.slides);
        if (r.slides) {
            // No button is held here, so the half throttle is the slide's own doing.
            EXPECT_EQ(PlayerJeep.drive, 0.5f) << "a slide drives at half throttle at least";
        }
    }
}

// Runs five seconds on boost ground and watches the timer from outside. Boosts near 0, 2 and 4
// seconds make the three expected ones.
TEST(Jeep, ABoostPadFiresAtMostEveryTwoSecondsAndOnlyBeyondTen)
{
    for (int rate : {50, 60}) {
        for (float z : {20.0f, 5.0f}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz at z " << z);
            scene_s s(5, rate);
            // Type 11 is the boost pad's surface, laid here over the whole floor so the jeep
            // cannot drive off it.
            floor_type = [](float, float) { return 11; };
            jeep_at({0.0f, 0.0f, z}, 0);
            std::vector<int> boosts;
            float last = 0.0f;
            const int n = 5 * ticks_per_second();
            for (int t = 0; t < n; t++) {
                MovePlayerJeep(&Character[0], nullptr);
                // Between boosts the timer does not rise, so a value above the previous tick's
                // marks a new boost.
                if (PlayerJeep.boosttimer > last)
                    boosts.push_back(t);
                last = PlayerJeep.boosttimer;
            }
            // At z 5 the jeep stands on the same pad but short of 10, and no boost may fire in the
            // whole five seconds.
            if (z < 10.0f) {
                EXPECT_TRUE(boosts.empty());
                continue;
            }
            ASSERT_GE(boosts.size(), 2u);
            for (size_t k = 1; k < boosts.size(); k++)
                EXPECT_GE(boosts[k] - boosts[k - 1], 2 * ticks_per_second() - 1) << k;
            EXPECT_EQ(boosts.size(), 3u) << "every two seconds while on the pad";
        }
    }
}

TEST(Jeep, TheNearestRestartPointIsChosenByDistance)
{
    const struct {
        kavec_s at;
        int point;
    } rows[] = {
        {{0.0f, -5.0f, 140.0f}, 0},  {{-8.0f, -1.0f, 292.0f}, 3}, {{-70.0f, -3.0f, 480.0f}, 5},
        {{-9.0f, -2.0f, 700.0f}, 9}, {{0.0f, -1.0f, -3.0f}, 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(NearestWesternRestart(&r.at), r.point) << r.at.z;
}

TEST(Jeep, AFallReturnsTheJeepAfterASecondTwoAboveTheNearestRestartPoint)
{
    for (int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        scene_s s(3, rate);
        no_ground = true;
        // This spot is the one the table of restart points above resolves to point 3, which is the
        // entry compared below.
        jeep_at({-8.0f, -1.0f, 292.0f}, 0);
        MovePlayerJeep(&Character[0], nullptr);
        ASSERT_EQ(PlayerJeep.restarting, 1);
        EXPECT_EQ(PlayerJeep.hold, 1) << "no control while it restarts";
        const jeeprestart_s &p = WesternRestartPoints[3];
        EXPECT_EQ(PlayerJeep.restartpos.x, p.x);
        EXPECT_EQ(PlayerJeep.restartpos.z, p.z);
        int t = 1;
        // The limit of three seconds turns a restart that never ends into a failed check instead
        // of a hang.
        while (PlayerJeep.restarting && t < 3 * ticks_per_second()) {
            MovePlayerJeep(&Character[0], nullptr);
            t++;
        }
        // The counter starts at 1 for the tick that began the restart, so one less is the number
        // of ticks the restart lasted.
        EXPECT_NEAR((float)(t - 1), (float)ticks_per_second(), 1.0f) << "after one second";
        EXPECT_NEAR(PlayerJeep.vehicle.pos.x, p.x, 1e-5f);
        EXPECT_NEAR(PlayerJeep.vehicle.pos.y, p.y + 2.0f, 1e-5f);
        EXPECT_NEAR(PlayerJeep.vehicle.pos.z, p.z, 1e-5f);
        EXPECT_EQ(PlayerJeep.heading, (int16_t)p.angle);
        EXPECT_EQ(PlayerJeep.restartland, 1);
        // Falling onto ground gives the control back.
        no_ground = false;
        // The floor is raised to the restart point's own height, so the jeep, set down 2 above it,
        // has a short fall before it lands and the hold is lifted.
        floor_y = p.y;
        for (int k = 0; k < 2 * ticks_per_second() && PlayerJeep.hold; k++)
            MovePlayerJeep(&Character[0], nullptr);
        EXPECT_EQ(PlayerJeep.hold, 0);
        EXPECT_EQ(PlayerJeep.restartland, 0);
    }
}

TEST(Jeep, TheThrottleFollowsTheLevelTheHoldAndTheFight)
{
    // The pad column decides between a pad with the button held and no pad at all. Level 22 gives
    // full throttle without one, while level 3 halves it at z 0.5 but not at z 1.5. The
    // turned-aside heading 0x6000 is 24576, or 135 degrees.
    const struct {
        const char *what;
        int level;
        float z;
        bool pad; // the accelerate button held
        int hold, health, stopped;
        float throttle;
        int stopped_after;
        int16_t want; // the wanted heading, with the jeep heading 1000
    } rows[] = {
        {"the button drives", 5, 50.0f, true, 0, 3, 0, 1.0f, 0, 1000},
        {"on the race's start line only at half", 3, 0.5f, true, 0, 3, 0, 0.5f, 0, 1000},
        {"past the start line in full", 3, 1.5f, true, 0, 3, 0, 1.0f, 0, 1000},
        {"the fight drives by itself", 22, 50.0f, false, 0, 3, 0, 1.0f, 0, 1000},
        {"but not while held", 22, 50.0f, false, 1, 3, 0, 0.0f, 0, 1000},
        {"the beaten boss stops it for good, turned aside", 22, 50.0f, false, 0, 0, 0, 0.0f, 1, 0x6000},
        {"a stopped jeep takes no throttle", 5, 50.0f, true, 0, 3, 1, 0.0f, 1, 0x6000},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        scene_s s(r.level);
        jeep_at({0.0f, 0.0f, r.z}, 1000);
        PlayerJeep.hold = r.hold;
        PlayerJeep.stopped = r.stopped;
        // A known starting value, so that a row which expects 1000 proves the heading was left
        // alone.
        PlayerJeep.wantang = 1000;
        FireBossHealth = r.health;
        RailPosition rp{};
        best_cRPos = &rp;
        kapad_s pad = pad_with(127, 0x40);
        DriveJeep(&PlayerJeep, r.pad ? &pad : nullptr);
        EXPECT_EQ(PlayerJeep.throttle, r.throttle);
        EXPECT_EQ(PlayerJeep.stopped, r.stopped_after);
        EXPECT_EQ(PlayerJeep.wantang, r.want);
    }
    // scene_s does not save the boss's health, so it is put back by hand for the cases that
    // follow.
    FireBossHealth = 0;
}

TEST(Jeep, TheWheelsRollWithTheDistanceAndTheRearOnesSpinWhenDriven)
{
    // Rolling counts negative. In the turning row the heading change of 100 is added to the roll
    // on the left and taken off on the right, and the front wheels get a quarter of the steering
    // change on top: 1310 + 100 + 10 = 1420 for wheel 0. A driven wheel without grip spins 5242,
    // four times the roll at 5 units a second.
    const struct {
        const char *what;
        float forward, drive, grip;
        int turn, steer; // heading and steering change of the tick
        int cast;        // a wheel whose sliding cast was damped, -1 none
        int16_t want[4];
    } rows[] = {
        // 5 units a second for 0.02 s: 1310 of a turn's 65536.
        {"rolling ahead", 5.0f, 0.0f, 1.0f, 0, 0, -1, {-1310, -1310, -1310, -1310}},
        {"rolling into a turn", 5.0f, 0.0f, 1.0f, 100, 40, -1, {-1420, -1200, -1410, -1210}},
        {"standing with full throttle and no grip", 0.0f, 1.0f, 0.0f, 0, 0, -1, {0, 0, -5242, -5242}},
        {"a damped wheel turns further", 5.0f, 0.0f, 1.0f, 0, 0, 2, {-1310, -1310, -1310 + 7864, -1310}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        JEEPSTRUCT &j = PlayerJeep;
        memset(&j, 0, sizeof j);
        j.vehicle.localvel.z = r.forward;
        j.drive = r.drive;
        j.grip = r.grip;
        // The struct was just zeroed, so its previous heading and steering are 0 and the values
        // written here are the whole change of the tick.
        j.heading = (int16_t)r.turn;
        j.steer = (int16_t)r.steer;
        if (r.cast >= 0)
            j.vehicle.wheelcast[r.cast] = 1;
        // The time step is passed in directly, so this case needs no scene and does not depend on
        // the tick rate.
        SpinWheelsJeep(&j, 0.02f);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ((int16_t)j.wheelspin[i], r.want[i]) << "wheel " << i;
    }
}

// The jeep on level ground with its wheels down, facing drawang, at full grip.
JEEPSTRUCT &jeep_on_level_ground(kavec_s vel, int16_t drawang)
{
    // Works on the global PlayerJeep and hands back a reference to it, so a second call wipes the
    // first jeep.
    JEEPSTRUCT &j = PlayerJeep;
    memset(&j, 0, sizeof j);
    VEHICLE &v = j.vehicle;
    // Without these flags the wheels would count as off the ground, and the friction and throttle
    // rows would have nothing to act on.
    v.nearany = v.groundall = 1;
    v.axisy = {0.0f, 1.0f, 0.0f};
    // The forward axis is turned by the same angle as drawang, so the vehicle's frame and the
    // drawn heading agree.
    v.axisz = VehTurnY(kavec_s{0.0f, 0.0f, 1.0f}, drawang);
    v.vel = vel;
    j.drawang = drawang;
    j.grip = 1.0f;
    j.topspeed = j.maxspeed = 13.0f;
    return j;
}

TEST(Jeep, FrictionAndThrottleWorkInTheJeepsFrame)
{
    const float dt = 0.02f;
    // Friction takes a fixed amount off the speed each tick, while the throttle closes part of the
    // gap to top speed with a half-life of 0.2 s. At 0.02 s, slip goes from 3 to 2.81, or to 2.772
    // in the fight. From standing, full throttle gives 13 x (1 - 2^-0.1), about 0.87, and half
    // that on slow ground.
    const struct {
        const char *what;
        int level;
        kavec_s vel;
        float drive;
        int ground, stopped;
        kavec_s want;
    } rows[] = {
        {"sideways slip is worn down", 5, {3.0f, 0.0f, 0.0f}, 0.0f, 0, 0, {3.0f - 9.5f * dt, 0.0f, 0.0f}},
        {"harder in the fight", 22, {3.0f, 0.0f, 0.0f}, 0.0f, 0, 0, {3.0f - 11.4f * dt, 0.0f, 0.0f}},
        {"coasting ahead", 5, {0.0f, 0.0f, 5.0f}, 0.0f, 0, 0, {0.0f, 0.0f, 5.0f - 2.0f * dt}},
        {"a stopped jeep brakes", 5, {0.0f, 0.0f, 5.0f}, 0.0f, 0, 1, {0.0f, 0.0f, 5.0f - 6.0f * dt}},
        {"the throttle pulls toward top speed", 5, {0.0f, 0.0f, 0.0f}, 1.0f, 0, 0,
         {0.0f, 0.0f, 13.0f * (1.0f - exp2f(-dt / 0.2f))}},
        {"slow ground halves the pull", 5, {0.0f, 0.0f, 0.0f}, 1.0f, 10, 0,
         {0.0f, 0.0f, 6.5f * (1.0f - exp2f(-dt / 0.2f))}},
        {"but not in the fight", 22, {0.0f, 0.0f, 0.0f}, 1.0f, 10, 0,
         {0.0f, 0.0f, 13.0f * (1.0f - exp2f(-dt / 0.2f))}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        scene_s s(r.level);
        JEEPSTRUCT &j = jeep_on_level_ground(r.vel, 0);
        const VEHICLE &v = j.vehicle;
        j.drive = r.drive;
        // Ground type 10 is the slow surface; type 0 leaves the pull at its full strength.
        j.groundtype = r.ground;
        j.stopped = r.stopped;
        ProcessJeepMovement(&j, dt);
        EXPECT_NEAR(v.vel.x, r.want.x, 1e-4f);
        EXPECT_NEAR(v.vel.y, r.want.y, 1e-4f);
        EXPECT_NEAR(v.vel.z, r.want.z, 1e-3f);
    }
    // Turned a quarter to +x, the jeep's frame turns with it: moving along
    // +x is coasting ahead, along z is slipping sideways.
    const struct {
        kavec_s vel, want;
    } turned[] = {
        {{5.0f, 0.0f, 0.0f}, {5.0f - 2.0f * dt, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 3.0f}, {0.0f, 0.0f, 3.0f - 9.5f * dt}},
    };
    for (const auto &r : turned) {
        scene_s s(5);
        // 0x4000 is a quarter turn, which brings the jeep's forward axis onto +x.
        JEEPSTRUCT &j = jeep_on_level_ground(r.vel, 0x4000);
        const VEHICLE &v = j.vehicle;
        ProcessJeepMovement(&j, dt);
        EXPECT_NEAR(v.vel.x, r.want.x, 1e-3f) << r.vel.x;
        EXPECT_NEAR(v.vel.z, r.want.z, 1e-3f) << r.vel.z;
        // With the jeep facing +x its forward speed is the world's x speed, so the expected x
        // serves for localvel.z. In the slipping row that is 0.
        EXPECT_NEAR(v.localvel.z, r.want.x, 1e-3f) << "the forward speed";
    }
}

TEST(Jeep, TheResetPutsTheJeepAtTheLevelsStart)
{
    // Level 3 ignores where the rider stands and uses the start line with heading 0. The other
    // levels take the rider's place and heading, and level 22 differs from level 5 just in being
    // held.
    const struct {
        const char *what;
        int level;
        kavec_s start;
        int16_t heading;
        int hold;
    } rows[] = {
        {"the race starts on its line, facing the course", 3, {-0.45f, 0.0f, -3.0f}, 0, 1},
        {"elsewhere where the rider stands", 5, {4.0f, 1.0f, 9.0f}, 0x2000, 0},
        {"the fight without its spline, held", 22, {4.0f, 1.0f, 9.0f}, 0x2000, 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        scene_s s(r.level);
        creature_s *c = &Character[0];
        c->obj.pos = {4.0f, 1.0f, 9.0f};
        c->obj.yrot = 0x2000;
        // Starts released, so a hold of 1 afterwards was set by ResetJeep.
        PlayerJeep.hold = 0;
        ResetJeep(c);
        EXPECT_EQ(PlayerJeep.pos.x, r.start.x);
        EXPECT_EQ(PlayerJeep.pos.z, r.start.z);
        EXPECT_EQ(PlayerJeep.vehicle.pos.z, r.start.z);
        EXPECT_EQ(PlayerJeep.heading, r.heading);
        EXPECT_EQ(PlayerJeep.vehicle.angy, r.heading);
        EXPECT_EQ(PlayerJeep.hold, r.hold);
        EXPECT_EQ(PlayerJeep.owner, c);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(PlayerJeep.vehicle.wheel[i].y, r.start.y + 0.5f) << i;
        // Entries past the four wheels hold derived points, so code that loops over the wheels has
        // to stop at 4.
        EXPECT_NEAR(BaseWheelPosition[5].z, 0.1095f, 1e-6f) << "the centre of the four wheels";
        EXPECT_NEAR(BaseWheelPosition[4].z, 0.529f, 1e-6f) << "the pivot between the front wheels";
    }
}

TEST(Jeep, TheTyreTrailsRunUnderTheWheels)
{
    // The model faces backward: the wheel points still have to land where
    // the wheels are, front ahead of the jeep and wheel 0 on its left.
    for (int16_t heading : {(int16_t)0, (int16_t)0x4000, (int16_t)-0x3000}) {
        SCOPED_TRACE(heading);
        scene_s s(5);
        // Type 5 is a surface that leaves marks; with it under all the wheels, missing trails
        // cannot be blamed on the ground.
        floor_type = [](float, float) { return 5; };
        jeep_at({0.0f, 0.0f, 50.0f}, heading);
        for (int i = 0; i < 4; i++) {
            const kavec_s w = VehTurnY(BaseWheelPosition[i], heading);
            // jeep_at adds the wheel offsets without turning them, which is right for heading 0
            // alone. They are placed again here, turned by the case's heading.
            PlayerJeep.vehicle.wheel[i] = PlayerJeep.vehicle.oldwheel[i] = {w.x, w.y, 50.0f + w.z};
        }
        MovePlayerJeep(&Character[0], nullptr);
        for (int i = 0; i < 4; i++) {
            // The wheel offsets are turned by the heading after the tick, because that is the pose
            // the trail positions belong to.
            const kavec_s w = VehTurnY(BaseWheelPosition[i], PlayerJeep.heading);
            const kavec_s &p = PlayerJeep.wheeltrail[i].pos;
            EXPECT_NEAR(p.x, PlayerJeep.pos.x + w.x, 0.02f) << "wheel " << i;
            EXPECT_NEAR(p.z, PlayerJeep.pos.z + w.z, 0.02f) << "wheel " << i;
            // The first four trails are the player's, and a value of 3 means the trail was fed on
            // this tick.
            EXPECT_EQ(TrailActive[i], 3) << "wheel " << i;
        }
    }
}

TEST(Jeep, TheSteeringRateAndTheSlidesFollowTheHeadingError)
{
    // In degrees the errors are about 22, 110, 55, 27.5 and 16.5. The last two start out sliding,
    // so the angle that ends a slide, 20 degrees, is lower than the one that starts it at speed,
    // 100 degrees. The gap stops a slide from flickering on and off around one limit.
    const struct {
        const char *what;
        int16_t error; // wanted heading less the heading
        float speed;
        int was_sliding;
        int slides;
    } rows[] = {
        {"a small turn at a standstill", 4000, 0.0f, 0, 0},
        {"more than 100 degrees slides at speed", 20000, 5.0f, 0, 1},
        {"less does not", 10000, 5.0f, 0, 0},
        {"a slide goes on above 20 degrees", 5000, 5.0f, 1, 1},
        {"and ends below", 3000, 5.0f, 1, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        scene_s s(5);
        jeep_at({0.0f, 0.0f, 50.0f}, 0, {0.0f, 0.0f, r.speed});
        // DriveJeep is called alone here, without the movement step that works out the speed in
        // the jeep's frame, so the forward speed is filled in by hand.
        PlayerJeep.vehicle.localvel.z = r.speed;
        PlayerJeep.wantang = r.error;
        PlayerJeep.sliding = r.was_sliding;
        // With no pad there is no push, and the wanted heading set above stays the target.
        DriveJeep(&PlayerJeep, nullptr);
        EXPECT_EQ(PlayerJeep.sliding, r.slides);
        if (r.was_sliding && !r.slides) {
            EXPECT_EQ(PlayerJeep.lasterr, r.error) << "the error the slide ended on";
        }
        // One tick of the turning rate, then its decay (a quarter-second
        // half-life for a large error).
        const float a = (float)r.error * (4.0f * 13.0f - r.speed) / (8.0f * 13.0f);
        // The rate follows the sine of the scaled error and is held at its maximum beyond a
        // quarter turn. An error of 4000 at a standstill scales to 2000, whose sine is 0.19; that
        // gives 832, and the decay of one tick leaves about 787.
        const float steer = fabsf(a) > 16384.0f ? 1.0f : sinf(a * 6.2831853f / 65536.0f);
        const float rate = (float)(int)(4369.067f * steer) * exp2f(-0.02f / 0.25f);
        EXPECT_NEAR((float)PlayerJeep.steerrate, rate, 3.0f);
    }
}

TEST(Jeep, TheSuspensionDropsSlowlyAndStopsAtItsLimits)
{
    for (int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        scene_s s(5, rate);
        jeep_at({0.0f, 0.0f, 50.0f}, 0);
        // In the air the wheels drop a little each tick, to at most 0.125.
        no_ground = true;
        MovePlayerJeep(&Character[0], nullptr);
        // Both steps are half a unit a second, 50 x 0.01 and 60 / 120. The limit of 0.125 is
        // reached within 15 ticks at either rate, so the 30 ticks below are ample.
        const float step = rate == 60 ? 1.0f / 120.0f : 0.01f;
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(PlayerJeep.susp[i], step, 1e-6f) << i;
        for (int t = 0; t < 30; t++)
            MovePlayerJeep(&Character[0], nullptr);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(PlayerJeep.susp[i], 0.125f, 1e-6f) << i;
        // Pressed into the ground the front wheels give 0.085, the rear 0.07.
        no_ground = false;
        // A floor one unit above the jeep puts the wheels' casts below ground from the start,
        // which presses the springs to their upper limits in a single tick.
        floor_y = PlayerJeep.pos.y + 1.0f;
        MovePlayerJeep(&Character[0], nullptr);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(PlayerJeep.susp[i], i < 2 ? -0.085f : -0.07f, 1e-6f) << i;
    }
}

TEST(Jeep, TheRestartCameraLooksAtTheJeepAsItWillStandThere)
{
    scene_s s(3);
    no_ground = true;
    jeep_at({-8.0f, -1.0f, 292.0f}, 0);
    // The jeep is tilted and drawn facing elsewhere on purpose. A restart view built from its
    // present pose instead of the restart point's would miss the expected position.
    PlayerJeep.tiltx = 3000;
    PlayerJeep.drawang = 0x4000;
    MovePlayerJeep(&Character[0], nullptr);
    ASSERT_EQ(PlayerJeep.restarting, 1);
    const jeeprestart_s &p = WesternRestartPoints[3];
    const kavec_s look = {p.x, p.y + 1.0f, p.z};
    EXPECT_NEAR(PlayerJeep.restartcamobj.x, look.x, 1e-5f);
    EXPECT_NEAR(PlayerJeep.restartcamobj.y, look.y, 1e-5f);
    EXPECT_NEAR(PlayerJeep.restartcamobj.z, look.z, 1e-5f);
    // Five behind along the restart heading, 20 degrees up, the jeep level.
    const kavec_s back = VehTurnY(VehTurnX(kavec_s{0.0f, 0.0f, -5.0f}, 3641), (int16_t)p.angle);
    // Five units raised by 20 degrees put the camera about 4.70 behind the look point and 1.71
    // above it.
    EXPECT_NEAR(PlayerJeep.restartcam.x, look.x + back.x, 1e-3f);
    EXPECT_NEAR(PlayerJeep.restartcam.y, look.y + back.y, 1e-3f);
    EXPECT_NEAR(PlayerJeep.restartcam.z, look.z + back.z, 1e-3f);
}

TEST(Jeep, TheJeepDrawsItsWheelsSteeredSpunAndSprung)
{
    scene_s s(5);
    JEEPSTRUCT &j = PlayerJeep;
    // Steering is drawn at 9/8 of its value, 800 becoming 900, with the opposite sign on wheel 1.
    j.steer = 800;
    j.wheelspin[0] = 0x4000;
    // Read as a signed sixteen-bit angle 0xC000 is -16384, a quarter turn backward, which is how
    // it must reach the joint.
    j.wheelspin[3] = 0xC000;
    j.susp[1] = 0.175f; // half the spring's arm: 30 degrees
    DrawJeep(&j);
    // The rotation is copied out by its byte offset in the joint record. Joints 0 to 3 are the
    // wheels and the ones from 4 on are their springs, so rot(5, 2) belongs to wheel 1.
    auto rot = [&](int k, int axis) {
        float r[3];
        memcpy(r, (const uint8_t *)&j.joints[k] + KAJOINTANIM_ROT, sizeof r);
        return r[axis];
    };
    // Radians in one angle unit, 2 x pi / 65536.
    const float rad = 9.58738e-5f;
    EXPECT_NEAR(rot(0, 1), 900.0f * rad, 1e-5f) << "steering times 9/8";
    EXPECT_NEAR(rot(1, 1), -900.0f * rad, 1e-5f);
    EXPECT_NEAR(rot(0, 0), 16384.0f * rad, 1e-4f);
    EXPECT_NEAR(rot(3, 0), -16384.0f * rad, 1e-4f);
    EXPECT_NEAR(rot(5, 2), 0.5235988f, 1e-3f);
    EXPECT_NEAR(rot(4, 2), 0.0f, 1e-6f);
}

TEST(Jeep, TheBodyLeansBackUnderThrottleAndOutOfTurns)
{
    // A pitch input of 1 means 20 degrees, 3641 units, with a cap of 30 degrees at 5461. Roll
    // takes 30 degrees per unit, so 0.25 gives 1365. Roll also takes away pitch, half of it at
    // 0.25 and all at 0.5, so 3641 becomes 1820 and then 0.
    const struct {
        const char *what;
        float pitchin, rollin;
        int16_t tiltx, tiltz;
    } rows[] = {
        {"pulling away pitches it back", 1.0f, 0.0f, 3641, 0},
        {"no more than 30 degrees", 2.0f, 0.0f, 5461, 0},
        {"braking pitches it forward", -2.0f, 0.0f, -5461, 0},
        {"slipping to the positive side rolls it that way", 0.0f, 0.25f, 0, 1365},
        {"and to the negative side the other way, less pitch in a roll", 1.0f, -0.25f, 1820, -1365},
        {"a hard roll leaves no pitch", 1.0f, 0.5f, 0, 2730},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        JEEPSTRUCT &j = PlayerJeep;
        memset(&j, 0, sizeof j);
        j.pitchin = r.pitchin;
        j.rollin = r.rollin;
        GenerateJeepTargets(&j, 0.02f);
        EXPECT_NEAR(j.tiltxto, r.tiltx, 1);
        EXPECT_NEAR(j.tiltzto, r.tiltz, 1);
        EXPECT_EQ(j.tilthalflife, 0.1f);
    }
}

TEST(Jeep, HoldingTheButtonThrowsBalloonsSpacedWhileASlotIsFree)
{
    // Holds the button for nine seconds. The throws are 1.2 s apart, so six of them take six
    // seconds and leave three in which a seventh would show up.
    for (int held : {0, 1}) {
        SCOPED_TRACE(held);
        scene_s s(22);
        // With the boss at 0 health the jeep would be stopped for good, so the fight needs some
        // health left.
        FireBossHealth = 3;
        jeep_at({0.0f, 0.0f, 50.0f}, 0);
        PlayerJeep.hold = held;
        kapad_s pad = pad_with(127, 0x40);
        std::vector<int> thrown;
        int before = 0;
        for (int t = 0; t < 9 * ticks_per_second(); t++) {
            MovePlayerJeep(&Character[0], &pad);
            // The hold is written again after each tick, so a change made inside the tick cannot
            // mix the two cases.
            PlayerJeep.hold = held;
            int now = 0;
            for (const jeepballoon_s &b : JeepBalloon)
                now += b.active != 0;
            // A rise in the number of active balloons marks a throw; the slots are counted from
            // outside, without a hook in the game.
            if (now > before)
                thrown.push_back(t);
            before = now;
        }
        if (held) {
            EXPECT_TRUE(thrown.empty()) << "a held jeep throws nothing";
            continue;
        }
        ASSERT_EQ(thrown.size(), 6u) << "one a slot, then none while all six fly";
        for (size_t k = 1; k < thrown.size(); k++)
            EXPECT_NEAR(thrown[k] - thrown[k - 1], 1.2f * (float)ticks_per_second(), 1.0f) << k;
        // The last balloon still has its full life seconds after it was thrown: the jeep's tick
        // does not age balloons, which is why all six slots stay taken.
        EXPECT_EQ(JeepBalloon[5].life, 5.0f);
        EXPECT_GT(JeepBalloon[5].vel.y, 0.0f) << "thrown upward";
        FireBossHealth = 0;
    }
}

TEST(Jeep, OnlyTheBoostPadsGroundBoosts)
{
    // These stand on either side of the boost type 11 or away from it. The jeep is at z 20, past
    // the distance below which no pad fires, so the type alone decides.
    for (int ground : {5, 10, 12}) {
        SCOPED_TRACE(ground);
        scene_s s(5);
        floor_type = [ground](float, float) { return ground; };
        jeep_at({0.0f, 0.0f, 20.0f}, 0);
        for (int t = 0; t < 3 * ticks_per_second(); t++) {
            MovePlayerJeep(&Character[0], nullptr);
            ASSERT_EQ(PlayerJeep.boosttimer, 0.0f) << t;
        }
        // Without this check the timer could have stayed at 0 merely because the jeep never
        // touched the ground.
        EXPECT_EQ(PlayerJeep.groundtype, ground) << "the jeep stood on it";
    }
}

// ---- tyre trails ----

TEST(TyreTrails, AWheelOffTheGroundOrOnMixedGroundBreaksTheTrail)
{
    // The height limits are measured from the ground points, which lie 0.05 above the floor. A
    // wheel at 0.44 is 0.39 above them and still marks; at 0.5 it is 0.45 above, and at -0.4 it is
    // 0.45 below, and both break the trail.
    const struct {
        const char *what;
        float wheel_y;
        int left, right; // surface types either side of the wheel
        bool ground;
        bool trail;
        int surftype;
    } rows[] = {
        {"on marked ground", 0.23669f, 5, 5, true, true, 5},
        {"just under 0.4 above its ground points", 0.44f, 5, 5, true, true, 5},
        {"more than 0.4 above", 0.5f, 5, 5, true, false, 5},
        {"more than 0.4 below", -0.4f, 5, 5, true, false, 5},
        {"on surface 0 the trail goes on, following nothing", 0.23669f, 0, 0, true, true, -1},
        {"two surfaces, neither followed", 0.23669f, 5, 6, true, false, -1},
        {"no ground at all", 0.23669f, 5, 5, false, false, -1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        scene_s s(3);
        NewInitTrail();
        JEEPTRAILFEED f{};
        f.halfwidth = 0.1f;
        f.proberadius = 0.4f;
        // -1 is the value that allows a trail; 0 and 1 both forbid it.
        f.notrail = -1;
        // First a point on plain marked ground, so that the trail runs.
        floor_type = [](float, float) { return 7; };
        f.pos = {0.0f, VEH_WHEEL_RADIUS, 0.0f};
        f.oldpos = {0.0f, VEH_WHEEL_RADIUS, -0.5f};
        ProcessJeepTrail(&f, 2);
        ASSERT_EQ(TrailAir[2], 0);
        // Then half a unit on, over the case's ground, following a surface
        // that neither side has.
        f.surftype = 4;
        const int L = r.left, R = r.right;
        // The wheel moves along +z, so its left edge lies at negative x and its right edge at
        // positive x.
        floor_type = [L, R](float x, float) { return x < 0.0f ? L : R; };
        no_ground = !r.ground;
        f.oldpos = f.pos;
        f.pos = {0.0f, r.wheel_y, 0.5f};
        // The index of the newest section before the step, needed to tell a new section from a
        // rewritten one.
        const int before = TrailPntr[2];
        ProcessJeepTrail(&f, 2);
        EXPECT_EQ(TrailActive[2], 3);
        EXPECT_EQ(TrailAir[2] == 0, r.trail);
        EXPECT_EQ(f.surftype, r.surftype);
        const kwylltrail_s &e = JeepTrail[2][TrailPntr[2]];
        if (r.trail) {
            // The ring holds 32 sections and the mask wraps the index, so after 31 comes 0.
            EXPECT_EQ(TrailPntr[2], (before + 1) & 31) << "moved half a unit: a new cross-section";
            EXPECT_NEAR(e.left.y, 0.05f, 1e-6f) << "just above the ground";
            EXPECT_NEAR(e.left.z, 0.5f, 1e-6f);
        } else {
            // A break takes up a section of its own, marked by this value in x, so that the strip
            // is not drawn across the gap.
            EXPECT_EQ(e.left.x, VEH_TRAIL_EMPTY) << "a break in the strip";
        }
    }
}

TEST(TyreTrails, OnlyTheTrailLevelsDrawThemAndTheRaceLetsThemLapse)
{
    scene_s s(3);
    NewInitTrail();
    JEEPTRAILFEED f{};
    f.pos = {0.0f, VEH_WHEEL_RADIUS, 0.0f};
    f.oldpos = {0.0f, VEH_WHEEL_RADIUS, -0.5f};
    f.halfwidth = 0.1f;
    f.proberadius = 0.4f;
    f.notrail = -1;
    floor_type = [](float, float) { return 4; };
    ProcessJeepTrail(&f, 6);
    // The countdown is still running, so the level tick ages the trails without the race having
    // started.
    WesternCountdown = 1.0f;
    for (int k = 0; k < 3; k++) {
        EXPECT_NE(TrailActive[6], 0) << k;
        // A feed sets the counter to 3 and each level tick without one takes off 1: 3, 2 and 1 are
        // seen inside the loop, 0 after it.
        ProcessWesternArenaLevel();
    }
    EXPECT_EQ(TrailActive[6], 0) << "unfed for three ticks";
    EXPECT_EQ(JeepTrail[6][1].left.x, VEH_TRAIL_EMPTY) << "and emptied";
}

TEST(TyreTrails, ANewStripRampsUpAndItsOldestEndFadesOut)
{
    scene_s s(3);
    NewInitTrail();
    // The ramp below has to start from nothing, so its two state values for this trail are zeroed
    // by hand.
    NewIntoTrail[1] = 0;
    NewCurrentIntensity[1] = 0.0f;
    floor_type = [](float, float) { return 5; };
    JEEPTRAILFEED f{};
    f.halfwidth = 0.1f;
    f.proberadius = 0.4f;
    f.notrail = -1;
    f.pos = {0.0f, VEH_WHEEL_RADIUS, 0.0f};
    // Moves the wheel by the given step, feeds the trail and returns a copy of the newest section.
    // It has to be a copy because later steps write over the ring.
    auto step = [&](float dx, float dz) {
        f.oldpos = f.pos;
        f.pos.x += dx;
        f.pos.z += dz;
        ProcessJeepTrail(&f, 1);
        return JeepTrail[1][TrailPntr[1]];
    };
    // Half a unit a tick along +z: a section each tick, its intensity up by
    // an eighth of full until it is full.
    const int ramp[] = {3, 7, 11, 15, 19, 23, 27, 31, 31};
    // The top byte holds the intensity, 31 at full. Eighths of 31 are 3.875, 7.75, 11.625 and so
    // on, cut to 3, 7 and 11, and the ramp is full on the eighth section.
    for (int want : ramp)
        EXPECT_EQ(step(0.0f, 0.5f).fullcolour >> 24, (uint32_t)want);
    // Forty more sections go once round the ring of 32, so none of those from the ramp are left
    // and the fade below starts from full colour.
    for (int k = 0; k < 40; k++)
        step(0.0f, 0.5f);
    // The ring wraps: the eight oldest sections fade in from nothing.
    const int n = TrailPntr[1];
    // The section after the newest is the oldest, so k = 0 is drawn at nothing and k = 7 at 7/8 of
    // its full colour. The full colour itself stays in the section.
    for (int k = 0; k < 8; k++) {
        const kwylltrail_s &e = JeepTrail[1][(n + 1 + k) & 31];
        EXPECT_EQ(e.colour, (uint32_t)((float)e.fullcolour * ((float)k * 0.125f))) << k;
    }
    // A small move rewrites the newest section; a sharp turn starts another.
    const int at = TrailPntr[1];
    // Only a tenth of a unit straight on, so the newest section is moved and the index stays.
    step(0.0f, 0.1f);
    EXPECT_EQ(TrailPntr[1], at);
    // The same tenth, but at a right angle to the strip; the turn forces a new section where the
    // distance would not.
    step(0.1f, 0.0f);
    EXPECT_EQ(TrailPntr[1], (at + 1) & 31);
    // Leaving the ground halves the newest section and breaks the strip.
    const int last = TrailPntr[1];
    // Read before the jeep leaves the ground, since the halved value is compared with it.
    const uint32_t full = JeepTrail[1][last].fullcolour;
    no_ground = true;
    step(0.5f, 0.0f);
    EXPECT_EQ(JeepTrail[1][last].colour, (uint32_t)((float)full * 0.5f));
    EXPECT_EQ(TrailPntr[1], (last + 1) & 31);
    EXPECT_EQ(JeepTrail[1][TrailPntr[1]].left.x, VEH_TRAIL_EMPTY);
    // Back on the ground the strip starts over from nothing, with two equal
    // sections.
    no_ground = false;
    const kwylltrail_s e = step(0.5f, 0.0f);
    // The break sits at last + 1. The restart then writes two sections, last + 2 and last + 3, in
    // the same place, so the new strip begins with no length and no intensity.
    EXPECT_EQ(TrailPntr[1], (last + 3) & 31);
    EXPECT_EQ(e.fullcolour, 0u);
    EXPECT_EQ(JeepTrail[1][(last + 2) & 31].left.x, e.left.x);
}

TEST(TyreTrails, AFeederThatForbidsTheTrailBreaksIt)
{
    scene_s s(3);
    NewInitTrail();
    floor_type = [](float, float) { return 5; };
    JEEPTRAILFEED f{};
    f.halfwidth = 0.1f;
    f.proberadius = 0.4f;
    f.pos = {0.0f, VEH_WHEEL_RADIUS, 0.5f};
    f.oldpos = {0.0f, VEH_WHEEL_RADIUS, 0.0f};
    for (int notrail : {-1, 0, 1}) {
        SCOPED_TRACE(notrail);
        // Cleared on each pass, so that a 1 afterwards was set by this feed and not by the one
        // before.
        TrailAir[3] = 0;
        f.notrail = notrail;
        ProcessJeepTrail(&f, 3);
        // A forbidden trail still counts as fed: the flag breaks the strip but does not let the
        // trail lapse.
        EXPECT_EQ(TrailActive[3], 3);
        EXPECT_EQ(TrailAir[3], notrail == -1 ? 0 : 1);
    }
}

// The draws seen by trail_draw, in order. It outlives a scene, so it has to be emptied before the
// drawing under test.
std::vector<std::pair<int, const void *>> drawn_trails;

} // namespace

extern "C++" {
void trail_draw(int newest, const void *points, int ring) __asm__("__wrap__Z11KaRndrTrailiPKvi");
void trail_draw(int newest, const void *points, int ring)
{
    // Other users of the same renderer call pass a different ring size and are left out of the
    // list. Nothing is drawn in either case.
    if (ring == JEEP_TRAIL_POINTS)
        drawn_trails.push_back({newest, points});
}
}

namespace {

TEST(TyreTrails, TrailsAreDrawnOnlyOnTheirLevelsWhileFed)
{
    for (int level : {3, 5, 9, 22, 1, 13, 21}) {
        SCOPED_TRACE(level);
        scene_s s(level);
        NewInitTrail();
        // Two trails with different counts left, 3 and 1, show that any count above 0 is drawn and
        // not just a feed from this tick.
        TrailActive[4] = 3;
        TrailPntr[4] = 7;
        TrailActive[9] = 1;
        TrailPntr[9] = 2;
        drawn_trails.clear();
        DrawJeepTrails();
        const bool drawn = level == 3 || level == 5 || level == 9 || level == 22;
        if (!drawn) {
            EXPECT_TRUE(drawn_trails.empty());
            continue;
        }
        ASSERT_EQ(drawn_trails.size(), 2u) << "the two fed trails, no others";
        // The list follows the trail number, so trail 4 with its newest section 7 comes before
        // trail 9.
        EXPECT_EQ(drawn_trails[0].first, 7);
        EXPECT_EQ(drawn_trails[0].second, (const void *)JeepTrail[4]);
        EXPECT_EQ(drawn_trails[1].first, 2);
        EXPECT_EQ(drawn_trails[1].second, (const void *)JeepTrail[9]);
    }
    memset(TrailActive, 0, sizeof TrailActive);
}

// ---- the follow camera's guide spline ----

TEST(JeepCamera, TheGuideSplineHoldsTheFollowCameraNearIt)
{
    scene_s s(5);
    // A straight guide of two points, 100 units along z at x = 0 and y = 0. A point is three
    // floats, which makes the point size 12.
    static float pts[] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 100.0f};
    static kagspline_s spline;
    spline.len = 2;
    spline.ptsize = 12;
    spline.pts = reinterpret_cast<char *>(pts);
    const struct {
        const char *what;
        kavec_s at;
        kavec_s want;
    } rows[] = {
        {"near and above: left alone", {2.0f, 1.0f, 20.0f}, {2.0f, 1.0f, 20.0f}},
        {"below: raised to 1.25 under it", {1.0f, -3.0f, 20.0f}, {1.0f, -1.25f, 20.0f}},
        {"far to the side: pulled to 5 units", {12.0f, 0.0f, 20.0f}, {5.0f, 0.0f, 20.0f}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh follower for each row, because it keeps its place on the spline between calls
        // and would start the next row from there.
        SPLINEFOLLOW f{};
        f.Spline = &spline;
        f.TStep = 0.0005f;
        kavec_s p = r.at;
        // The two limits are the greatest distance to the side and the lowest height, both
        // relative to the spline. An x of 12 comes in to 5 and a y of -3 comes up to -1.25, while
        // values within the limits stay.
        LimitCam(&f, &p, 5.0f, -1.25f);
        EXPECT_NEAR(p.x, r.want.x, 0.02f);
        EXPECT_NEAR(p.y, r.want.y, 0.02f);
        EXPECT_NEAR(p.z, r.want.z, 0.1f);
    }
    // Without a guide spline the follow camera stands 5 behind the jeep;
    // with one far to the side it stays within 5 of it.
    for (bool guided : {false, true}) {
        SCOPED_TRACE(guided);
        jeep_at({30.0f, 0.0f, 50.0f}, 0);
        // Snaps the camera into place, so that one call shows where it ends up and no easing has
        // to be waited out.
        ResetJeepCamera = 1;
        JeepFollowSpline = SPLINEFOLLOW{};
        if (guided) {
            JeepFollowSpline.Spline = &spline;
            JeepFollowSpline.TStep = 0.0005f;
        }
        cammtx_s cam{};
        JeepCamFollowAng(&cam, 0);
        // The guide lies at x = 0, so the size of x is the camera's sideways distance from it.
        // Unguided the camera would be at the jeep's x of 30. The view looks down 20 degrees, so
        // its 5 units are 4.70 along z.
        const float dx = cam.pos.x, dist = fabsf(dx);
        if (guided)
            EXPECT_LE(dist, 5.02f);
        else
            EXPECT_NEAR(cam.pos.z, 50.0f - 5.0f * cosf(20.0f * 3.14159265f / 180.0f), 0.05f);
    }
}

TEST(JeepCamera, TheIntroRidesItsSplinesAndBlendsIntoTheFollowView)
{
    scene_s s(3);
    static float cam_pts[] = {0.0f, 10.0f, -20.0f, 0.0f, 10.0f, 20.0f};
    static float look_pts[] = {5.0f, 0.0f, -20.0f, 5.0f, 0.0f, 20.0f};
    static kagspline_s cam_spline, look_spline;
    cam_spline.len = look_spline.len = 2;
    cam_spline.ptsize = look_spline.ptsize = 12;
    cam_spline.pts = reinterpret_cast<char *>(cam_pts);
    look_spline.pts = reinterpret_cast<char *>(look_pts);
    JeepIntroCamSpline = &cam_spline;
    JeepIntroLookSpline = &look_spline;
    jeep_at({-0.45f, 0.0f, -3.0f}, 0);
    // The parameter is (6 - countdown) / 5, held between 0 and 0.95, and the blend is the square
    // of the same fraction, held to 1. At 3.5 that is 0.5 and 0.25; at 0.5 the fraction is 1.1, so
    // the camera stops at 0.95 of the spline while the follow view has full weight.
    const struct {
        float countdown;
        float along; // the splines' parameter
        float blend; // the weight of the follow camera's view
    } rows[] = {
        {7.0f, 0.0f, 0.0f}, {6.0f, 0.0f, 0.0f}, {3.5f, 0.5f, 0.25f}, {1.5f, 0.9f, 0.81f}, {0.5f, 0.95f, 1.0f},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.countdown);
        WesternCountdown = r.countdown;
        // Called first to work out the follow view, whose ideal position and look point the intro
        // blends toward.
        JeepCamFollowAng(nullptr, 1);
        // Copies are taken before JeepCamIntro runs, so the expected values do not depend on what
        // it does to the originals.
        const kavec_s ideal = IdealCamPos, ideal_look = IdealObjPos;
        kavec_s P, L;
        PointAlongSpline(&cam_spline, r.along, &P, nullptr, nullptr);
        PointAlongSpline(&look_spline, r.along, &L, nullptr, nullptr);
        cammtx_s cam{};
        JeepCamIntro(&cam);
        EXPECT_NEAR(cam.pos.x, P.x + (ideal.x - P.x) * r.blend, 1e-3f);
        EXPECT_NEAR(cam.pos.y, P.y + (ideal.y - P.y) * r.blend, 1e-3f);
        EXPECT_NEAR(cam.pos.z, P.z + (ideal.z - P.z) * r.blend, 1e-3f);
        EXPECT_NEAR(JeepvObj.x, L.x + (ideal_look.x - L.x) * r.blend, 1e-3f);
        EXPECT_NEAR(JeepvObj.z, L.z + (ideal_look.z - L.z) * r.blend, 1e-3f);
    }
    // The splines are not part of what scene_s resets, so they are taken away here.
    JeepIntroCamSpline = JeepIntroLookSpline = nullptr;
}

TEST(JeepCamera, TheFollowCameraSwingsInBehindTheJeep)
{
    const struct {
        int level;
        float yaw_halflife;
    } rows[] = {{5, 1.0f}, {22, 0.5f}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.level);
        scene_s s(r.level);
        jeep_at({0.0f, 0.0f, 50.0f}, 0);
        PlayerJeep.drawang = 0;
        // No snap this time: the case measures one tick of easing.
        ResetJeepCamera = 0;
        // 8 behind the look point, 30 degrees round and level with it.
        const kavec_s L = {0.0f, 1.0f, 50.0f};
        const kavec_s back = VehTurnY(kavec_s{0.0f, 0.0f, -8.0f}, 5461);
        cammtx_s cam{};
        cam.pos = {L.x + back.x, L.y, L.z + back.z};
        JeepCamFollowAng(&cam, 0);
        const float dt = 0.02f;
        const kavec_s d = {cam.pos.x - L.x, cam.pos.y - L.y, cam.pos.z - L.z};
        const float dist = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
        // The distance closes in on 5 with a half-life of 0.1 s. One tick of 0.02 s covers 13
        // percent of the 3 units to go, from 8 to about 7.61.
        EXPECT_NEAR(dist, 8.0f + (5.0f - 8.0f) * (1.0f - exp2f(-dt / 0.1f)), 0.01f) << "toward 5";
        // The angle function takes whole numbers, so the offsets are scaled by 256 first to keep
        // their fractions. Both are negated because the camera stands behind the direction it
        // looks in. One tick brings 5461 to about 5386 on level 5 and 5312 on level 22.
        const float yaw = (float)KaAtani((int)(-256.0f * d.x), (int)(-256.0f * d.z));
        // (The angle measure is good to about 0.1 degree.)
        EXPECT_NEAR(yaw, 5461.0f * exp2f(-dt / r.yaw_halflife), 30.0f) << "toward the jeep's heading";
        EXPECT_GT(d.y, 0.0f) << "and up to look down on it";
    }
}

TEST(JeepCamera, ARestartTweensFromTheOldViewToTheRestartView)
{
    scene_s s(3);
    jeep_at({0.0f, 0.0f, 50.0f}, 0);
    cammtx_s cam{};
    // Two snapped frames on a standing jeep leave the camera at rest.
    for (int k = 0; k < 2; k++) {
        ResetJeepCamera = 1;
        JeepCamFollowAng(&cam, 0);
    }
    const kavec_s before = cam.pos;
    PlayerJeep.restarting = 1;
    PlayerJeep.restarttimer = 0.5f;
    PlayerJeep.restartcam = {10.0f, 5.0f, 100.0f};
    PlayerJeep.restartcamobj = {10.0f, 1.0f, 105.0f};
    JeepCamFollowAng(&cam, 0);
    // The share of the restart view is 1 less the square of the time left, so half a second left
    // gives 0.75. In z the camera goes from about 45.3 to 45.3 x 0.25 + 75, about 86.3.
    const float D = 1.0f - 0.5f * 0.5f;
    EXPECT_NEAR(cam.pos.x, before.x * (1.0f - D) + 10.0f * D, 1e-3f);
    EXPECT_NEAR(cam.pos.y, before.y * (1.0f - D) + 5.0f * D, 1e-3f);
    EXPECT_NEAR(cam.pos.z, before.z * (1.0f - D) + 100.0f * D, 1e-3f);
    PlayerJeep.restarting = 0;
}

TEST(JeepCamera, AStoppedJeepsCameraDriftsOnAndSlowsDown)
{
    scene_s s(22);
    jeep_at({0.0f, 0.0f, 50.0f}, 0);
    cammtx_s cam{};
    ResetJeepCamera = 1;
    JeepCamFollowAng(&cam, 0);
    // The jeep drives on, turning, for a while.
    for (int k = 0; k < 50; k++) {
        // The jeep moves by hand at 0.2 a tick and turns a little, which gives the camera a speed
        // and a yaw rate to drift on with.
        PlayerJeep.pos.z += 0.2f;
        PlayerJeep.drawang = (int16_t)(PlayerJeep.drawang + 100);
        JeepCamFollowAng(&cam, 0);
    }
    PlayerJeep.stopped = 1;
    // What is left of the drift after one tick with a half-life of 0.5 s, about 97.3 percent.
    const float keep = exp2f(-0.02f / 0.5f);
    kavec_s at = cam.pos;
    float yaw = JeepCamY;
    // A negative value means there is no earlier tick to compare with, so the first pass just
    // records its step.
    float moved = -1.0f, turned = 0.0f;
    for (int k = 0; k < 5; k++) {
        JeepCamFollowAng(&cam, 0);
        const float m = cam.pos.z - at.z, t = JeepCamY - yaw;
        EXPECT_GT(m, 0.0f) << k;
        EXPECT_NE(t, 0.0f) << "the yaw drifts too, " << k;
        if (moved > 0.0f) {
            // The ratio between two steps is checked, not their size, so the test holds for
            // whatever speed the camera had when the jeep stopped.
            EXPECT_NEAR(m / moved, keep, 1e-3f) << k;
            EXPECT_NEAR(t / turned, keep, 1e-2f) << k;
        }
        moved = m;
        turned = t;
        at = cam.pos;
        yaw = JeepCamY;
    }
}

TEST(JeepCamera, TheFightsRailCameraEasesOverFromTheFollowView)
{
    scene_s s(22);
    jeep_at({0.0f, 0.0f, 50.0f}, 0);
    obj_s &body = Character[0].obj;
    body.objtop = 1.5f;
    body.objbot = 0.5f;
    body.scale = 2.0f;
    cammtx_s cam{};
    cam.pos = {0.0f, 4.0f, 62.0f};
    JeepRailCamTween2 = 0.5f;
    JeepCamPos2 = {10.0f, 4.0f, 40.0f};
    JeepCam(&cam);
    // The look point is the rider's middle, (1.5 + 0.5) / 2 x 2 up; both
    // ends are pulled a share of 0.485 toward the follow view.
    const float w = 0.485f;
    // The weight itself falls from 0.5 to 0.485 in the call, and the new value is the one used for
    // the blend. It gives an x of 4.85, a z of 51.33 and a look height of 1.515.
    EXPECT_NEAR(JeepRailCamTween2, w, 1e-6f);
    EXPECT_NEAR(JeepvPos.x, 0.0f + (10.0f - 0.0f) * w, 1e-4f);
    EXPECT_NEAR(JeepvPos.z, 62.0f + (40.0f - 62.0f) * w, 1e-4f);
    EXPECT_NEAR(JeepvObj.y, 2.0f + (1.0f - 2.0f) * w, 1e-4f);
    // Elsewhere the rail camera does not ease.
    scene_s other(5);
    // The second scene wipes Character again, so the rider's size has to be set a second time. It
    // is destroyed before the first, which restores level and rate in the right order.
    jeep_at({0.0f, 0.0f, 50.0f}, 0);
    Character[0].obj.objtop = 1.5f;
    Character[0].obj.objbot = 0.5f;
    Character[0].obj.scale = 2.0f;
    JeepRailCamTween2 = 0.5f;
    JeepCam(&cam);
    EXPECT_EQ(JeepRailCamTween2, 0.5f);
    EXPECT_NEAR(JeepvPos.z, 62.0f, 1e-6f);
    EXPECT_NEAR(JeepvObj.y, 2.0f, 1e-6f);
    // scene_s leaves the tween alone, so it goes back to 0 for later cases.
    JeepRailCamTween2 = 0.0f;
}

// ---- the buggies' path files ----

struct paths_s {
    std::vector<uint8_t> room;
    // Serves the path file from memory under the given name and turns a fatal stop of the game
    // into an exception, which a case can catch. The destructor takes the handler away again so
    // that it cannot outlast the case.
    paths_s()
    {
        om_test_services_doubles();
        omtest::memdisc_install("west.ai0");
        om_stub_set_continue(true);
        om_game_on_fatal([](const char *text) { throw std::runtime_error(text); });
        SDL_strlcpy(LevelFileName, "levels\\a\\west", sizeof LevelFileName);
    }
    ~paths_s() { om_game_on_fatal(nullptr); }
};

TEST(BuggyPaths, TheRecordCountIsTheSizeOverTwentyEight)
{
    scene_s s(3);
    paths_s p;
    // A record is 28 bytes, so 55 bytes hold one whole record and 27 bytes over, and 27 bytes hold
    // none. The last row has bytes set but no file.
    const struct {
        int bytes;
        bool present;
        int records;
    } rows[] = {{55, true, 1}, {56, true, 2}, {27, true, 0}, {0, true, 0}, {28, false, 0}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.bytes);
        omtest::memdisc.bytes.assign((size_t)r.bytes, 0x22);
        omtest::memdisc.present = r.present;
        std::vector<uint8_t> buffer(256, 0);
        void *end = LoadBuggyPath(buffer.data(), buffer.data() + buffer.size(), 0);
        EXPECT_EQ(BuggyDataMax[0], r.records);
        EXPECT_EQ((uint8_t *)BuggyData[0], buffer.data());
        // The returned end counts all the bytes read, a part record included; a missing file moves
        // it not at all.
        EXPECT_EQ((uint8_t *)end - buffer.data(), r.present ? r.bytes : 0) << "the next file follows";
        // InitEnemyJeeps decides from the record counts which buggies take part, so the path has
        // to be loaded before it.
        InitEnemyJeeps();
        EXPECT_EQ(EnemyJeep[0].active, r.records > 0 ? 1 : 0) << "a buggy without a path is left out";
        EXPECT_EQ(EnemyJeep[1].active, 0) << "no file of its own";
    }
}

TEST(BuggyPaths, AFileAfterAPartRecordStillStartsOnARecordBoundary)
{
    scene_s s(3);
    paths_s p;
    // A first file of 55 bytes leaves the next one three bytes off.
    BUGGYDATA d{};
    d.quat[3] = 1.0f;
    d.x = 640;
    omtest::memdisc.bytes.assign((const uint8_t *)&d, (const uint8_t *)&d + sizeof d);
    omtest::memdisc.present = true;
    // The buffer's own alignment is fixed, so the starts at 55 to 58 give remainders 3, 0, 1 and 2
    // by four, which covers all cases.
    alignas(16) uint8_t buffer[256] = {};
    for (int skew = 0; skew < 4; skew++) {
        SCOPED_TRACE(skew);
        uint8_t *at = buffer + 55 + skew;
        uint8_t *end = (uint8_t *)LoadBuggyPath(at, buffer + sizeof buffer, 0);
        EXPECT_EQ((uintptr_t)BuggyData[0] % alignof(BUGGYDATA), 0u);
        EXPECT_GE((uint8_t *)BuggyData[0], at);
        // The start moves forward by less than one alignment step, so no more room is lost than
        // needed.
        EXPECT_LT((uint8_t *)BuggyData[0], at + alignof(BUGGYDATA));
        EXPECT_EQ(end, (uint8_t *)BuggyData[0] + sizeof d) << "the next file follows";
        ASSERT_EQ(BuggyDataMax[0], 1);
        // x is stored in steps of 1/128, so 640 stands for 5.
        EXPECT_EQ(BuggyDataPos(&BuggyData[0][0]).x, 5.0f);
    }
    // The path pointer leads into this function's buffer. With the count at 0 the path is no
    // longer read.
    BuggyDataMax[0] = 0;
}

TEST(BuggyPaths, AFileLargerThanTheLevelMemoryLeftStopsTheGameNamingIt)
{
    scene_s s(3);
    paths_s p;
    omtest::memdisc.bytes.assign(280, 0x33);
    omtest::memdisc.present = true;
    std::vector<uint8_t> buffer(300, 0);
    try {
        // 200 bytes are left for a file of 280. The buffer is really 300 long, so a read that
        // ignored the limit would show up as changed bytes and not as a crash.
        LoadBuggyPath(buffer.data(), buffer.data() + 200, 0);
        FAIL() << "accepted a file past the end of the level memory";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("west.Ai0"), std::string::npos) << e.what();
    }
    for (size_t k = 0; k < buffer.size(); k++)
        ASSERT_EQ(buffer[k], 0) << "nothing written, at " << k;
    // A file that just fits is read.
    LoadBuggyPath(buffer.data(), buffer.data() + 280, 0);
    // 280 bytes are exactly ten records of 28.
    EXPECT_EQ(BuggyDataMax[0], 10);
}

// Returns an empty vector when the file cannot be opened; the caller's check of the record count
// then reports it.
std::vector<uint8_t> read_file(const std::string &path)
{
    std::vector<uint8_t> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    // An int, because EOF has to stay distinct from a byte of 0xFF.
    int c;
    while ((c = fgetc(f)) != EOF)
        out.push_back((uint8_t)c);
    fclose(f);
    return out;
}

TEST(BuggyPaths, PosesFollowTheWritersRecordsAndSlerpBetweenThem)
{
    scene_s s(3);
    // mkdtemp writes the real name over the Xs, so this has to be an array and not a pointer to a
    // literal.
    char dir[] = "/tmp/om_buggy_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string cmd = "/usr/bin/python3 " + std::string(OM_SOURCE_DIR) + "/tests/game/vehicle/buggy_oracle.py " + dir;
    FILE *o = popen(cmd.c_str(), "r");
    ASSERT_NE(o, nullptr);
    std::vector<std::string> lines;
    char buf[512];
    // All the output is read before pclose, since the script could otherwise block on a full pipe
    // and never finish.
    while (fgets(buf, sizeof buf, o))
        lines.push_back(buf);
    ASSERT_EQ(pclose(o), 0) << "buggy_oracle.py failed (python3-scipy missing?)";
    std::vector<std::vector<uint8_t>> files;
    std::vector<std::string> names;
    int poses = 0;
    // A line is either a file with its record count, or a pose: file name, time, position and
    // quaternion. A file's line has to come before its poses, because a pose looks its file up by
    // name.
    for (const std::string &l : lines) {
        std::istringstream in(l);
        std::string kind, name;
        in >> kind >> name;
        if (kind == "file") {
            int n;
            in >> n;
            names.push_back(name);
            files.push_back(read_file(std::string(dir) + "/" + name));
            EXPECT_EQ((int)(files.back().size() / sizeof(BUGGYDATA)), n) << name;
            continue;
        }
        size_t k = 0;
        while (k < names.size() && names[k] != name)
            k++;
        ASSERT_LT(k, names.size());
        float t, x, y, z;
        kaquat_s q;
        in >> t >> x >> y >> z >> q.x >> q.y >> q.z >> q.w;
        SCOPED_TRACE(testing::Message() << name << " at " << t);
        // Points straight into the bytes read above, so files has to outlive the pose calls. It is
        // set again for each pose since the files vary.
        BuggyData[1] = reinterpret_cast<BUGGYDATA *>(files[k].data());
        BuggyDataMax[1] = (int)(files[k].size() / sizeof(BUGGYDATA));
        EnemyJeep[1].pathtime = t;
        kamtx_s m, want;
        ASSERT_EQ(PoseEnemyJeep(&EnemyJeep[1], &m), 1);
        EXPECT_NEAR(EnemyJeep[1].pos.x, x, 2e-4f);
        EXPECT_NEAR(EnemyJeep[1].pos.y, y, 2e-4f);
        EXPECT_NEAR(EnemyJeep[1].pos.z, z, 2e-4f);
        KaQuatToMtx(&q, &want);
        // The rotation part is compared with the quaternion's matrix scaled by 0.75, the size at
        // which the buggy is drawn. The translation is not scaled.
        for (int r = 0; r < 3; r++)
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(m.m[r * 4 + c], 0.75f * want.m[r * 4 + c], 2e-4f) << r << c;
        EXPECT_NEAR(m.m[12], x, 2e-4f);
        poses++;
    }
    // Output without any poses would pass all the checks in the loop, so a least number is
    // demanded.
    EXPECT_GE(poses, 8);
    system(("rm -rf '" + std::string(dir) + "'").c_str());
    BuggyDataMax[1] = 0;
    EXPECT_EQ(PoseEnemyJeep(&EnemyJeep[1], nullptr), 0) << "no path, no pose";
}

// ---- the race ----

// Four buggies on straight paths at the given z, standing still.
std::vector<BUGGYDATA> standing(float z)
{
    // Returns one path of two equal records with an unturned rotation. Two are needed so that
    // there is a second pose to blend to, and equal ones keep the buggy in place.
    BUGGYDATA d{};
    d.quat[3] = 1.0f;
    // z is stored in steps of 1/80 from 380, so 400 becomes 1600 and 700 becomes 25600. Sixteen
    // bits reach a little past 789, so the cases must stay below that.
    d.z = (int16_t)((z - 380.0f) * 80.0f);
    return {d, d};
}

TEST(WesternRace, TheCountdownShowsFiveToOneThenTheStartForASecond)
{
    for (int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        scene_s s(3, rate);
        WesternArenaReset();
        // Held by hand, so that the release at the start can be seen.
        PlayerJeep.hold = 1;
        std::vector<int> shown;
        int starts = 0;
        bool released = false;
        for (int t = 0; t < 9 * ticks_per_second(); t++) {
            ProcessWesternArenaLevel();
            // Repeats are folded together, which leaves the order of the values shown. -1 is the
            // start sign and 0 is nothing.
            if (shown.empty() || shown.back() != DrevanlyCountDownValue)
                shown.push_back(DrevanlyCountDownValue);
            starts += DrevanlyCountDownValue == -1;
            if (DrevanlyCountDownValue == -1 && !PlayerJeep.hold)
                released = true;
        }
        EXPECT_EQ(shown, (std::vector<int>{5, 4, 3, 2, 1, -1, 0}));
        EXPECT_NEAR((float)starts, (float)ticks_per_second(), 1.0f) << "the start shows for a second of race time";
        EXPECT_TRUE(released) << "the start lets the jeep go";
        int counts = 0, gos = 0;
        // scene_s cleared the call log, so it holds the sounds of this run alone: 79 for each of
        // the five counts and 76 once for the start.
        for (const std::string &c : world_calls) {
            counts += c == "GameSfx 79";
            gos += c == "GameSfx 76";
        }
        EXPECT_EQ(counts, 5);
        EXPECT_EQ(gos, 1);
    }
}

TEST(WesternRace, ThePlaceCountsTheBuggiesAheadAlongZ)
{
    // The place is one more than the number of buggies with a greater z. At 391.5 the ones at 392
    // and 393 are ahead, which makes third. With one of the four left out, last place is 4 and not
    // 5.
    const struct {
        const char *what;
        float player;
        float buggies[4];
        int pathless; // a buggy left out, -1 none
        int place;
    } rows[] = {
        {"ahead of all", 400.0f, {390.0f, 391.0f, 392.0f, 393.0f}, -1, 1},
        {"behind all", 380.0f, {390.0f, 391.0f, 392.0f, 393.0f}, -1, 5},
        {"two ahead", 391.5f, {390.0f, 391.0f, 392.0f, 393.0f}, -1, 3},
        {"a level buggy is not ahead", 392.0f, {392.0f, 385.0f, 385.0f, 385.0f}, -1, 1},
        {"a buggy without a path does not count", 380.0f, {390.0f, 391.0f, 392.0f, 393.0f}, 2, 4},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        scene_s s(3);
        std::vector<BUGGYDATA> paths[4];
        for (int i = 0; i < 4; i++) {
            paths[i] = standing(r.buggies[i]);
            BuggyData[i] = paths[i].data();
            BuggyDataMax[i] = i == r.pathless ? 0 : 2;
        }
        WesternArenaReset();
        // Set after the reset, which would put the countdown back to its start; at 0 the race is
        // on.
        WesternCountdown = 0.0f;
        WesternTime = 5.0f;
        Character[0].obj.pos.z = r.player;
        // A buggy's position comes from posing it along its path, so they are all posed before the
        // places are counted.
        for (ENEMYJEEP &b : EnemyJeep)
            PoseEnemyJeep(&b, nullptr);
        ProcessWesternArenaLevel();
        EXPECT_EQ(DrevanlyPosition, r.place);
    }
}

TEST(WesternRace, TheFinishFreezesThePlace)
{
    scene_s s(3);
    std::vector<BUGGYDATA> paths[4];
    for (int i = 0; i < 4; i++) {
        paths[i] = standing(700.0f);
        BuggyData[i] = paths[i].data();
        BuggyDataMax[i] = 2;
    }
    WesternArenaReset();
    WesternCountdown = 0.0f;
    WesternTime = 5.0f;
    for (ENEMYJEEP &b : EnemyJeep)
        PoseEnemyJeep(&b, nullptr);
    // The finish lies past 751.0 and no further than 751.5. The two steps show the place still
    // being counted just before it and fixed just after.
    Character[0].obj.pos.z = 751.0f;
    ProcessWesternArenaLevel();
    EXPECT_EQ(DrevanlyPosition, 1);
    EXPECT_EQ(DrevanlyFinished, 0);
    Character[0].obj.pos.z = 751.5f;
    ProcessWesternArenaLevel();
    EXPECT_EQ(DrevanlyPosition, 1);
    EXPECT_EQ(DrevanlyFinished, 1);
    EXPECT_EQ(PlayerJeep.stopped, 1);
    const float clock = WesternTime;
    // The buggies pass the finished jeep: its place stays.
    for (ENEMYJEEP &b : EnemyJeep)
        b.pos.z = 760.0f;
    // By the positions just set all four buggies are ahead of 751.5, so a fresh count would give
    // 5.
    ProcessWesternArenaLevel();
    EXPECT_EQ(DrevanlyPosition, 1);
    EXPECT_EQ(WesternTime, clock) << "the race clock stops";
}

TEST(WesternRace, TheFirstBuggyRunsTwoPercentSlow)
{
    for (int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        scene_s s(3, rate);
        std::vector<BUGGYDATA> paths[4];
        for (int i = 0; i < 4; i++) {
            paths[i] = standing(390.0f);
            BuggyData[i] = paths[i].data();
            BuggyDataMax[i] = 2;
        }
        WesternArenaReset();
        WesternCountdown = 0.0f;
        // One second of race time at the case's own rate, which ought to leave the path times the
        // same at 50 and 60.
        for (int t = 0; t < ticks_per_second(); t++)
            ProcessWesternArenaLevel();
        EXPECT_NEAR(EnemyJeep[0].pathtime, 0.98f, 2e-4f);
        for (int i = 1; i < 4; i++)
            EXPECT_NEAR(EnemyJeep[i].pathtime, 1.0f, 2e-4f) << i;
    }
}

TEST(WesternRace, TouchingABuggyPushesThePlayerAway)
{
    scene_s s(3);
    std::vector<BUGGYDATA> paths[4];
    for (int i = 0; i < 4; i++) {
        paths[i] = standing(400.0f + 10.0f * (float)i);
        BuggyData[i] = paths[i].data();
        // Buggy 1 has records in memory but a count of 0, so the count alone keeps it out of the
        // race.
        BuggyDataMax[i] = i == 1 ? 0 : 2;
    }
    WesternArenaReset();
    for (ENEMYJEEP &b : EnemyJeep)
        PoseEnemyJeep(&b, nullptr);
    const struct {
        const char *what;
        kavec_s at;
        bool pushed;
    } rows[] = {
        {"beside a buggy", {1.0f, 0.0f, 400.0f}, true},
        {"out of reach", {1.6f, 0.0f, 400.0f}, false},
        // A buggy without a path is never posed: had it joined the race it
        // would stand at the origin.
        {"where a pathless buggy would stand", {0.5f, 0.0f, 0.0f}, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        world_calls.clear();
        creature_s *c = &Character[0];
        c->obj.pos = r.at;
        c->obj.mom = {0.0f, 0.0f, 0.0f};
        PlayerHitBuggies(c);
        // The reach is 1.5. A player 1 away lacks 0.5, of which a third is made up in a tick,
        // times 1.2 at 50 ticks a second: 1 goes to about 1.2. At 1.6 nothing happens.
        if (r.pushed) {
            // Toward 1.5 from the buggy along the line between them.
            EXPECT_NEAR(c->obj.pos.x, 1.0f + (1.5f - 1.0f) * 0.333f * 1.2f, 1e-3f);
            EXPECT_NEAR(c->obj.pos.z, r.at.z, 1e-3f);
            EXPECT_GT(c->obj.mom.x, 0.0f);
        } else {
            EXPECT_EQ(c->obj.pos.x, r.at.x);
            EXPECT_EQ(c->obj.mom.x, 0.0f);
        }
    }
}

TEST(WesternRace, ABuggyIsDrawnWithinAHundredAheadAndLeavesTrailsCloseBy)
{
    // The rows close in on the limits: drawn at 100 ahead and 10 behind but not at 150 or 20
    // behind, and leaving trails from 20 ahead but not from 25.
    const struct {
        float ahead; // the buggy's z less the player's
        int visible, trails;
    } rows[] = {
        {150.0f, 0, 0}, {100.0f, 1, 0}, {50.0f, 1, 0}, {25.0f, 1, 0}, {20.0f, 1, 1}, {5.0f, 1, 1}, {-10.0f, 1, 1}, {-20.0f, 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.ahead);
        scene_s s(3);
        std::vector<BUGGYDATA> paths[4];
        for (int i = 0; i < 4; i++) {
            paths[i] = standing(500.0f);
            BuggyData[i] = paths[i].data();
            BuggyDataMax[i] = 2;
        }
        WesternArenaReset();
        Character[0].obj.pos.z = 500.0f - r.ahead;
        // A frame number other than 0, so the stamp of a drawn buggy differs from the 0 of one
        // that was skipped.
        JeepFrame = 7;
        DrawEnemyJeep(&EnemyJeep[2]);
        EXPECT_EQ(EnemyJeep[2].visible, r.visible);
        EXPECT_EQ(EnemyJeep[2].trails, r.trails);
        EXPECT_EQ(EnemyJeep[2].lastdrawn, r.visible ? 7 : 0);
    }
}

TEST(WesternRace, ABuggyDrawnLastFrameFeedsItsOwnFourTrails)
{
    // The current frame is 10, so 9 is the frame just before and 8 is too old, even though the
    // trails flag is set in both.
    for (int drawn : {9, 8}) {
        SCOPED_TRACE(drawn);
        scene_s s(3);
        floor_type = [](float, float) { return 5; };
        std::vector<BUGGYDATA> paths[4];
        for (int i = 0; i < 4; i++) {
            paths[i] = standing(500.0f);
            BuggyData[i] = paths[i].data();
            BuggyDataMax[i] = 2;
        }
        WesternArenaReset();
        JeepFrame = 10;
        ENEMYJEEP &b = EnemyJeep[2];
        b.trails = 1;
        b.lastdrawn = drawn;
        // Each wheel's locator gets its own x, so the four wheels stand apart.
        for (int w = 0; w < 4; w++)
            b.locators[w].m[12] = (float)w;
        ProcessEnemyJeep(&b);
        // Trails 0 to 3 are the player's and each buggy has the next four, so buggy 2 has 4 + 2 x
        // 4 = 12 to 15. All others must stay unfed.
        for (int t = 0; t < JEEP_TRAILS; t++)
            EXPECT_EQ(TrailActive[t], drawn == 9 && t >= 12 && t < 16 ? 3 : 0) << "trail " << t;
        if (drawn == 9) {
            // The rear tyres leave a slightly narrower mark than the front ones.
            for (int w = 0; w < 4; w++)
                EXPECT_EQ(b.wheeltrail[w].halfwidth, w < 2 ? 0.1f : 0.09f) << w;
        }
    }
}

TEST(WesternRace, ABuggysWheelsSteerRollAndSpringFromItsPath)
{
    scene_s s(3);
    std::vector<BUGGYDATA> path = standing(400.0f);
    path[0].steer = path[1].steer = 800;
    path[0].wheel[2] = 64;
    path[1].wheel[2] = 0;
    BuggyData[1] = path.data();
    BuggyDataMax[1] = 2;
    ENEMYJEEP &b = EnemyJeep[1];
    b.pathtime = 0.25f / 60.0f; // a quarter of the way to the second pose
    kamtx_s m;
    ASSERT_EQ(PoseEnemyJeep(&b, &m), 1);
    auto joint = [&](int k, int at, int axis) {
        float r[3];
        memcpy(r, (const uint8_t *)&b.joints[k] + at, sizeof r);
        return r[axis];
    };
    const float rad = 9.58738e-5f;
    // 0x30000 is three turns of 65536. After 1/240 of a second that makes 819 units, and the cast
    // to sixteen bits wraps longer times into one turn.
    const float roll = (float)(int16_t)(int)(b.pathtime * (float)0x30000) * rad;
    EXPECT_NEAR(joint(0, KAJOINTANIM_ROT, 1), -900.0f * rad, 1e-5f) << "steering times 9/8";
    EXPECT_NEAR(joint(1, KAJOINTANIM_ROT, 1), 900.0f * rad, 1e-5f);
    EXPECT_NEAR(joint(0, KAJOINTANIM_ROT, 0), roll, 1e-5f) << "three turns a second";
    // Wheels 1 and 3 roll with the opposite sign, as their joints are mirrored against those of 0
    // and 2.
    EXPECT_NEAR(joint(1, KAJOINTANIM_ROT, 0), -roll, 1e-5f);
    EXPECT_NEAR(joint(2, KAJOINTANIM_ROT, 0), roll, 1e-5f);
    EXPECT_NEAR(joint(3, KAJOINTANIM_ROT, 0), -roll, 1e-5f);
    // The wheel height goes from 64 to 0 and is read a quarter of the way along: 48 / 256, or
    // 0.1875.
    EXPECT_NEAR(joint(2, KAJOINTANIM_TRANS, 1), 0.75f * 64.0f / 256.0f, 1e-5f);
    BuggyDataMax[1] = 0;
}

TEST(WesternRace, TheBuggysPushAndNudgeAtBothTickRates)
{
    for (int rate : {50, 60}) {
        SCOPED_TRACE(rate);
        scene_s s(3, rate);
        std::vector<BUGGYDATA> paths[4];
        for (int i = 0; i < 4; i++) {
            paths[i] = standing(400.0f + 10.0f * (float)i);
            BuggyData[i] = paths[i].data();
            BuggyDataMax[i] = 2;
        }
        WesternArenaReset();
        creature_s *c = &Character[0];
        c->obj.pos = {1.0f, 0.0f, 400.0f};
        c->obj.mom = {0.0f, 0.0f, 0.0f};
        PlayerHitBuggies(c);
        // At 50 ticks a second each tick has to do 60 / 50 = 1.2 times as much. The push of 0.1665
        // at 60 and 0.1998 at 50 both come to about 10 units a second.
        const float k = rate == 60 ? 1.0f : 1.2f, m = rate == 60 ? 0.05f : 0.06f;
        EXPECT_NEAR(c->obj.pos.x, 1.0f + 0.5f * 0.333f * k, 1e-4f);
        EXPECT_NEAR(c->obj.mom.x, m * 0.111f * k, 1e-5f);
        EXPECT_NEAR(c->obj.mom.z, 0.0f, 1e-6f);
    }
}

TEST(WesternRace, TheResetStartsTheCountdownAndTakesTheLevelsSplines)
{
    scene_s s(3);
    static float a_pts[] = {0.0f, 5.0f, -10.0f, 0.0f, 5.0f, 10.0f};
    static float b_pts[] = {2.0f, 1.0f, -10.0f, 2.0f, 1.0f, 10.0f};
    static float rail_pts[] = {3.0f, 2.0f, 1.0f, 3.0f, 2.0f, 700.0f};
    static kagspline_s a, b, rail;
    for (kagspline_s *k : {&a, &b, &rail}) {
        k->len = 2;
        k->ptsize = 12;
    }
    a.pts = reinterpret_cast<char *>(a_pts);
    b.pts = reinterpret_cast<char *>(b_pts);
    rail.pts = reinterpret_cast<char *>(rail_pts);
    // The spline tables belong to the game and are not reset by scene_s, so the old entries are
    // kept and put back at the end.
    kagspline_s *keep[3] = {SplTab[68].spl, SplTab[69].spl, Rail[0].pCAM};
    SplTab[68].spl = &a;
    SplTab[69].spl = &b;
    Rail[0].pCAM = &rail;
    // The state of a finished race is set up first, so the zeros below have to come from the
    // reset.
    PlayerJeep.stopped = 1;
    DrevanlyFinished = 1;
    WesternTime = 30.0f;
    WesternArenaReset();
    EXPECT_EQ(PlayerJeep.stopped, 0);
    EXPECT_EQ(DrevanlyFinished, 0);
    EXPECT_EQ(WesternTime, 0.0f);
    // Just short of 6, so its whole part, the first number shown, is 5.
    EXPECT_EQ(WesternCountdown, 5.999f);
    EXPECT_EQ(JeepIntroCamSpline, &a) << "start_cam";
    EXPECT_EQ(JeepIntroLookSpline, &b) << "start_look";
    EXPECT_EQ(JeepFollowSpline.Spline, &rail);
    EXPECT_EQ(JeepFollowSpline.TStep, 0.0005f);
    // The follower starts on the rail's first point, at z 1, with its next point further along the
    // same rail.
    EXPECT_EQ(JeepFollowSpline.LastPoint.z, 1.0f);
    EXPECT_EQ(JeepFollowSpline.NextPoint.x, 3.0f);
    SplTab[68].spl = keep[0];
    SplTab[69].spl = keep[1];
    Rail[0].pCAM = keep[2];
}

} // namespace
