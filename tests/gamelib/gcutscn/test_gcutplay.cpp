// Playing cutscenes: hand-built definitions turned into instances whose time
// starts, runs at its rate, ends once, chains with its overshoot, loops and
// stands still while culled or paused; the camera changes and look-at
// blends as tables; state animations stepping both ways; rigid objects,
// characters and locators driven by their curves; and every index a
// definition holds checked against what it indexes.
#include "gamelib/gcutscn.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <string>
#include <vector>

#include "gamelib/trigger.h"
#include "ka3d/kaanim.h"
#include "ka3d/kacamera.h"
#include "kamath/kamtx.h"
#include "port/render/om_key.h"
#include "tests/gamelib/gcutscn/gcut_curves.h"
#include "tests/kacore/fatal_catch.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#include "tests/kacore/kafile_host0.h"

namespace {

struct Steps {
    KASTATEANIM_s s{};
    std::vector<float> t;
    std::vector<uint8_t> v;
    Steps(std::vector<float> times, std::vector<uint8_t> values) : t(times), v(values)
    {
        s.count = (int32_t)t.size();
        s.times = t.data();
        s.values = v.data();
    }
};

alignas(16) uint8_t g_buffer[1 << 16];

class CutPlay : public ::testing::Test {
protected:
    void *cursor = g_buffer;
    KAGCUTSCENE_s def{};
    void SetUp() override
    {
        om_test_services_real_heap();
        om_test_services_real_assets();
        KaErrorLogInit();
        memset(g_buffer, 0, sizeof g_buffer);
        KaGCutSceneSysInit(nullptr);
        KaSetCutSceneCharacterRenderFn(nullptr);
        KaSetCutSceneFindCharactersFn(nullptr);
        KaCutSceneCharacterRelease = nullptr;
        KaCutSceneRigidCollisionCheck = nullptr;
        set_cutscenecammtx = 0;
        def.version = KAGCUTSCENE_VERSION;
        def.length = 10.0f;
    }
    instKAGCUTSCENE_s *make(KAGCUTSCENE_s *d = nullptr, const char *name = "part")
    {
        return instKaGCutSceneCreate(d ? d : &def, nullptr, nullptr, name, &cursor);
    }
    // Updates and renders n frames.
    void frames(int n, int paused = 0)
    {
        for (int i = 0; i < n; i++) {
            KaGCutSceneSysUpdate(paused);
            KaGCutSceneSysRender();
        }
    }
};

// ---- time, end, chain and loop ------------------------------------------------

TEST_F(CutPlay, TimeStartsAtOneAndRunsAtTheRate)
{
    instKAGCUTSCENE_s *i = make();
    EXPECT_EQ(i->rate, 1.0f);
    EXPECT_EQ(i->flags, 0u);
    instKaGCutSceneStart(i);
    i->rate = 0.5f;
    std::vector<float> times;
    for (int k = 0; k < 4; k++) {
        frames(1);
        times.push_back(i->time);
    }
    EXPECT_EQ(times, (std::vector<float>{1.0f, 1.5f, 2.0f, 2.5f})) << "the first frame shows time 1";
}

int g_ends;
KaGCutSceneEndFn g_next_callback;
void count_end(instKAGCUTSCENE_s *inst)
{
    g_ends++;
    // The callback is cleared before it is called: it may set another.
    EXPECT_EQ(inst->endcallback, nullptr);
    if (g_next_callback)
        instKaGCutSceneSetEndCallback(inst, g_next_callback);
}

TEST_F(CutPlay, TheEndCallbackRunsOnceAndTheInstanceEnds)
{
    g_ends = 0;
    g_next_callback = nullptr;
    instKAGCUTSCENE_s *i = make();
    instKaGCutSceneSetEndCallback(i, count_end);
    instKaGCutSceneStart(i);
    frames(30);
    EXPECT_EQ(g_ends, 1);
    EXPECT_FALSE(i->flags & INSTKAGCUT_PLAYING);
    EXPECT_EQ(i->time, 11.0f) << "an ended instance stands at its length + 1";
}

TEST_F(CutPlay, AnEndCallbackMaySetTheNextOne)
{
    g_ends = 0;
    g_next_callback = count_end;
    instKAGCUTSCENE_s *i = make();
    i->flags |= INSTKAGCUT_LOOP;
    instKaGCutSceneSetEndCallback(i, count_end);
    instKaGCutSceneStart(i);
    frames(30); // three passes of a loop of 10
    EXPECT_EQ(g_ends, 3);
    g_next_callback = nullptr;
}

TEST_F(CutPlay, AChainStartsTheNextPartWithTheOvershoot)
{
    struct {
        float length, rate, next_time;
    } rows[] = {
        {10.0f, 1.0f, 1.0f},  // time 10 reaches the end exactly
        {10.0f, 4.0f, 4.0f},  // 1, 5, 9, 13: 3 past the end
        {3.0f, 10.0f, 1.0f},  // 11 is 8 past an end of 3, more than a whole length: dropped
        {3.0f, 4.0f, 3.0f},   // 5 is 2 past an end of 3: carried
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.rate);
        KaGCutSceneSysInit(nullptr);
        KAGCUTSCENE_s d1 = def, d2 = def;
        d1.length = r.length;
        d2.length = 100.0f;
        instKAGCUTSCENE_s *second = make(&d2, "second");
        instKAGCUTSCENE_s *first = make(&d1, "first");
        first->chain = second;
        first->rate = r.rate;
        instKaGCutSceneStart(first);
        for (int k = 0; k < 20 && (first->flags & INSTKAGCUT_PLAYING); k++)
            frames(1);
        EXPECT_FALSE(first->flags & INSTKAGCUT_PLAYING);
        EXPECT_TRUE(second->flags & INSTKAGCUT_PLAYING);
        EXPECT_EQ(second->time, r.next_time) << "the chained part is not updated again in its first frame";
        EXPECT_EQ(first->chain, nullptr);
        frames(1);
        EXPECT_EQ(second->time, r.next_time + 1.0f);
    }
}

TEST_F(CutPlay, ALoopRestartsWithTheOvershoot)
{
    instKAGCUTSCENE_s *i = make();
    i->flags |= INSTKAGCUT_LOOP;
    i->rate = 4.0f;
    instKaGCutSceneStart(i);
    frames(4); // 1, 5, 9, 13 -> 3 past the end
    EXPECT_TRUE(i->flags & INSTKAGCUT_PLAYING);
    EXPECT_EQ(i->time, 4.0f);
}

TEST_F(CutPlay, PausedOrCulledTimeStandsStill)
{
    KAGCUTBBOX_s box = {{-1, -1, -1}, {1, 1, 1}};
    def.bounds = &box;
    instKAGCUTSCENE_s *i = make();
    instKaGCutSceneStart(i);
    frames(3);
    EXPECT_EQ(i->time, 3.0f);
    frames(5, 1);
    EXPECT_EQ(i->time, 3.0f) << "paused";
    // Culled by distance: the camera (at the origin) is farther than
    // sqrt(radius2) from the centre.
    i->centre = {10.0f, 0.0f, 0.0f};
    i->radius2 = 4.0f;
    i->flags |= INSTKAGCUT_CULLDIST;
    frames(5);
    EXPECT_EQ(i->time, 3.0f) << "culled";
    EXPECT_FALSE(i->flags & INSTKAGCUT_VISIBLE);
    i->radius2 = 1000.0f;
    frames(1);
    EXPECT_EQ(i->time, 4.0f) << "resumes where it stopped";
}

TEST_F(CutPlay, DestroyEndsAndUnlinks)
{
    instKAGCUTSCENE_s *a = make(), *b = make(), *c = make();
    ASSERT_EQ(active_cutscene_instances, c);
    instKaGCutSceneStart(b);
    instKaGCutSceneDestroy(b);
    EXPECT_FALSE(b->flags & INSTKAGCUT_PLAYING);
    EXPECT_EQ(c->next, a);
    EXPECT_EQ(a->prev, c);
    instKaGCutSceneDestroy(c);
    EXPECT_EQ(active_cutscene_instances, a);
    EXPECT_EQ(a->prev, nullptr);
    instKaGCutSceneDestroy(a);
    EXPECT_EQ(active_cutscene_instances, nullptr);
}

TEST_F(CutPlay, TheNameIsCutToFifteenCharacters)
{
    instKAGCUTSCENE_s *i = make(&def, "levels\\b\\intro2\\station.cut");
    EXPECT_STREQ(i->name, "levels\\b\\intro2");
    EXPECT_EQ(instKaGCutSceneCreate(nullptr, nullptr, nullptr, "x", &cursor), nullptr) << "no definition, no instance";
}

// ---- state animations -----------------------------------------------------------

TEST(StateAnim, StepsForwardAndBackWithItsKey)
{
    Steps st({5.0f, 10.0f, 20.0f}, {7, 8, 9});
    struct {
        float time;
        int moved;
        uint8_t key, value;
    } rows[] = {
        {1.0f, 0, 0, 0},   // before the first step
        {5.0f, 1, 1, 7},   // at a step
        {25.0f, 1, 3, 9},  // several steps at once: the last one's value
        {25.0f, 0, 3, 9},  // no change
        {12.0f, 1, 2, 9},  // back one: the value of the step stepped back over
        {1.0f, 1, 0, 7},   // back to the start (a restart)
        {10.0f, 1, 2, 8},
    };
    uint8_t key = 0, value = 0;
    for (auto &r : rows) {
        SCOPED_TRACE(r.time);
        EXPECT_EQ(StateAnimEvaluate(&st.s, r.time, &key, &value), r.moved);
        EXPECT_EQ(key, r.key);
        EXPECT_EQ(value, r.value);
    }
}

TEST(StateAnim, AKeyNeverWrapsPastItsByte)
{
    std::vector<float> t(300);
    std::vector<uint8_t> v(300);
    for (int i = 0; i < 300; i++)
        t[i] = (float)i, v[i] = (uint8_t)i;
    Steps st(t, v);
    uint8_t key = 0, value = 0;
    EXPECT_EQ(StateAnimEvaluate(&st.s, 1000.0f, &key, &value), 1);
    EXPECT_EQ(key, 255);
    EXPECT_EQ(StateAnimEvaluate(&st.s, 1000.0f, &key, &value), 0) << "the key stays at the last step it can count";
}

// ---- cameras ----------------------------------------------------------------------

struct Cams {
    KAGCUTCAM_s cam[3]{};
    KAGCUTCAMSYS_s sys{};
    Cams(uint8_t initial)
    {
        for (int i = 0; i < 3; i++) {
            KaMtxSetIdentity(&cam[i].mtx);
            cam[i].mtx.m[12] = (float)(10 * (i + 1)); // camera i stands at x = 10 (i + 1)
        }
        sys.numcams = 3;
        sys.cutcams = cam;
        sys.initialcam = initial;
    }
};

TEST_F(CutPlay, CameraChangesCutBetweenCamerasAndMarkTheFrame)
{
    Cams c(0);
    Steps changes({4.0f, 8.0f}, {2, 1});
    c.sys.camchanges = &changes.s;
    def.camdef = &c.sys;
    def.length = 20.0f;
    instKAGCUTSCENE_s *i = make();
    i->flags |= INSTKAGCUT_LOOP;
    instKaGCutSceneStart(i);
    // Frame by frame: the time, the live camera's x and whether the frame
    // follows a cut (no interpolation across it).
    struct {
        float time, x;
        int snap;
    } rows[] = {{1, 10, 0}, {2, 10, 0}, {3, 10, 0}, {4, 30, 1}, {5, 30, 0}, {6, 30, 0}, {7, 30, 0}, {8, 20, 1}};
    for (auto &r : rows) {
        om_ik.snap = 0;
        set_cutscenecammtx = 0;
        frames(1);
        SCOPED_TRACE(i->time);
        EXPECT_EQ(i->time, r.time);
        EXPECT_EQ(set_cutscenecammtx, 1);
        EXPECT_EQ(cutscenecammtx.m[12], r.x);
        EXPECT_EQ(om_ik.snap, r.snap);
    }
    // A restart resets the key: the first change is seen again.
    frames(12); // past 20: loops to 1
    EXPECT_LT(i->time, 4.0f);
    EXPECT_EQ(cutscenecammtx.m[12], 10.0f);
    while (i->time < 4.0f) {
        om_ik.snap = 0;
        frames(1);
    }
    EXPECT_EQ(cutscenecammtx.m[12], 30.0f);
    EXPECT_EQ(om_ik.snap, 1);
}

TEST_F(CutPlay, AnAnimatedCameraFollowsItsCurveSetAndThePlacement)
{
    Cams c(1);
    // Translation (1, 2, 3), no rotation.
    Curves anim({1.0f, 2.0f, 3.0f}, 0);
    c.sys.camanim = &anim.a;
    c.cam[1].flags = KAGCUTCAM_ANIMATED;
    def.camdef = &c.sys;
    instKAGCUTSCENE_s *i = make();
    instKaGCutSceneStart(i);
    frames(1);
    EXPECT_EQ(cutscenecammtx.m[12], 1.0f);
    EXPECT_EQ(cutscenecammtx.m[13], 2.0f);
    EXPECT_EQ(cutscenecammtx.m[14], -3.0f) << "the animated matrix is mirrored in Z";
    // A curve set the animation does not have: the static matrix.
    c.cam[1].curveset = 1;
    frames(1);
    EXPECT_EQ(cutscenecammtx.m[12], 20.0f);
    // Placed: the camera is carried by the placement.
    KaMtxSetIdentity(&i->mtx);
    i->mtx.m[13] = 5.0f;
    i->flags |= INSTKAGCUT_PLACED;
    frames(1);
    EXPECT_EQ(cutscenecammtx.m[12], 20.0f);
    EXPECT_EQ(cutscenecammtx.m[13], 5.0f);
}

TEST_F(CutPlay, ACameraOutsideTheTableIsFatal)
{
    Cams c(0);
    Steps changes({2.0f}, {3});
    c.sys.camchanges = &changes.s;
    def.camdef = &c.sys;
    instKAGCUTSCENE_s *i = make();
    instKaGCutSceneStart(i);
    frames(1);
    std::string text = fatal_catch::of([&] { frames(1); });
    EXPECT_NE(text.find("instKaGCutCamSysUpdate: internal error"), std::string::npos) << text;
}

TEST_F(CutPlay, NoInitialCameraLeavesTheCameraAlone)
{
    Cams c(255);
    def.camdef = &c.sys;
    instKAGCUTSCENE_s *i = make();
    instKaGCutSceneStart(i);
    frames(3);
    EXPECT_EQ(set_cutscenecammtx, 0);
}

// The angle of the camera's Z axis about Y, in degrees (0 = +Z).
double yaw(const kamtx_s &m) { return atan2(m.m[8], m.m[10]) * 180.0 / M_PI; }

TEST_F(CutPlay, ALookAtTargetBlendsTheCameraTowardsItAndAway)
{
    // Camera 0 at the origin looking along +Z; the target straight along +X
    // (90 degrees). Blend factors by duration and time.
    struct {
        float duration, time;
        double degrees;
        bool looking;
    } rows[] = {
        {8.0f, 1.0f, 0.0, true},    // the blend starts at the target's start time 1
        {8.0f, 5.0f, 45.0, true},   // half way
        {8.0f, 9.0f, 90.0, true},   // done
        {8.0f, 15.0f, 90.0, true},  // held at the target beyond the blend
        {0.0f, 1.0f, 90.0, true},   // no blend: at once
        {-8.0f, 5.0f, 45.0, true},  // away: half way back
        {-8.0f, 8.0f, 11.25, true},
        {-8.0f, 9.0f, 0.0, false},  // away and done: the look-at ends
        {-0.001f, 1.0f, 0.0, true}, // away with no blend: already away
    };
    for (auto &r : rows) {
        SCOPED_TRACE(testing::Message() << r.duration << " at " << r.time);
        KaGCutSceneSysInit(nullptr);
        Cams c(0);
        c.cam[0].mtx.m[12] = 0.0f;
        c.sys.slotcams[3] = 0;
        def.camdef = &c.sys;
        def.length = 100.0f;
        instKAGCUTSCENE_s *i = make();
        kavec_s point = {5.0f, 0.0f, 0.0f};
        KAGCUTCAMTGT_s target{};
        target.object = &point;
        target.start = 1.0f;
        target.duration = r.duration;
        target.slot = 3;
        i->camsys->targets = &target;
        i->camsys->maxtargets = 1;
        i->camsys->numtargets = 1;
        instKaGCutSceneStart(i);
        i->rate = r.time - 1.0f;
        frames(2);
        ASSERT_EQ(i->time, r.time);
        EXPECT_NEAR(yaw(cutscenecammtx), r.degrees, 0.05);
        EXPECT_EQ((i->camsys->cams[0].flags & INSTKAGCUTCAM_LOOKAT) != 0, r.looking);
        EXPECT_EQ(cutscenecammtx.m[12], 0.0f) << "the camera stays where it stands";
    }
}

TEST_F(CutPlay, ATargetSlotWithoutACameraIsIgnored)
{
    Cams c(0);
    c.sys.slotcams[0] = 7; // no camera 7
    def.camdef = &c.sys;
    instKAGCUTSCENE_s *i = make();
    kavec_s point = {5, 0, 0};
    KAGCUTCAMTGT_s targets[2] = {};
    targets[0] = {&point, 1.0f, 0.0f, 0, {}};
    targets[1] = {&point, 1.0f, 0.0f, 12, {}}; // slot beyond the map
    i->camsys->targets = targets;
    i->camsys->maxtargets = 2;
    i->camsys->numtargets = 2;
    instKaGCutSceneStart(i);
    frames(2);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(i->camsys->cams[k].flags, 0) << k;
    EXPECT_NEAR(yaw(cutscenecammtx), 0.0, 1e-6);
}

// ---- triggers ---------------------------------------------------------------------

// A cutscene trigger binds to the scene trigger of its name in any case and
// switches that trigger's first enable bit at its steps; a name the scene
// does not have stops the game.
TEST_F(CutPlay, TriggersSwitchTheSceneTriggerOfTheirName)
{
    KATRIGGER_s scene_triggers[2]{};
    scene_triggers[0].triggername = (char *)"gate";
    scene_triggers[1].triggername = (char *)"Door";
    KATRIGGERSYS_s scene{};
    scene.numtriggers = 2;
    scene.triggers = scene_triggers;
    instKATRIGGER_s live[2] = {{0, 0xF0, 0}, {0, 0xF0, 0}};
    instKATRIGGERSYS_s triggers{};
    triggers.triggersys = &scene;
    triggers.itriggers = live;
    Steps steps({2.0f, 4.0f}, {1, 0});
    KAGCUTTRIGGER_s cut_trigger{};
    cut_trigger.triggername = (char *)"DOOR";
    cut_trigger.enableflag1anim = &steps.s;
    KAGCUTTRIGGERSYS_s ts{1, &cut_trigger};
    def.triggerdef = &ts;
    KaGCutSceneFixUp(&def, nullptr, &triggers);
    EXPECT_EQ(cut_trigger.index, 1);
    instKAGCUTSCENE_s *i = instKaGCutSceneCreate(&def, nullptr, &triggers, "part", &cursor);
    instKaGCutSceneStart(i);
    // Frame by frame (times 1 to 5): the door's enable byte.
    std::vector<int> got;
    for (int k = 0; k < 5; k++) {
        frames(1);
        got.push_back(live[1].enable);
    }
    EXPECT_EQ(got, (std::vector<int>{0xF0, 0xF1, 0xF1, 0xF0, 0xF0}));
    EXPECT_EQ(live[0].enable, 0xF0) << "the other trigger is left alone";
    cut_trigger.triggername = (char *)"window";
    std::string text = fatal_catch::of([&] { KaGCutSceneFixUp(&def, nullptr, &triggers); });
    EXPECT_NE(text.find("KaGCutTriggerSysFixUp: Unable to find trigger <window>"), std::string::npos) << text;
}

// ---- rigid objects --------------------------------------------------------------

struct Scene {
    kainstance_s inst[2]{};
    kaspecial_s spec[2]{};
    kagscn_s scn{};
    Scene()
    {
        for (int i = 0; i < 2; i++) {
            spec[i].instance = &inst[i];
            KaMtxSetIdentity(&inst[i].mtx);
        }
        spec[0].name = (char *)"door";
        spec[1].name = (char *)"lift";
        scn.numspecials = 2;
        scn.specials = spec;
    }
};

TEST_F(CutPlay, RigidObjectsAreBoundByNameShownAndMoved)
{
    Scene s;
    KAGCUTRIGID_s r[3]{};
    KAGCUTRIGIDSYS_s rs{r, 3};
    r[0].name = (char *)"LIFT";
    r[1].name = (char *)"door";
    r[1].flags = KAGCUTRIGID_COLLISION;
    r[2].name = (char *)"nowhere";
    Curves up({0.0f, 4.0f, 0.0f}, 0);
    for (KAGCUTRIGID_s &o : r) {
        KaMtxSetIdentity(&o.mtx);
        o.mtx.m[12] = 1.0f;
        o.anim = &up.a;
    }
    Steps vis({1.0f, 5.0f}, {1, 0});
    r[0].visibiltyanim = &vis.s;
    def.rigiddef = &rs;
    KaGCutSceneFixUp(&def, &s.scn, nullptr);
    EXPECT_TRUE(r[0].flags & KAGCUTRIGID_BOUND);
    EXPECT_EQ(r[0].special.special, &s.spec[1]) << "names compare without regard to case";
    EXPECT_TRUE(r[1].flags & KAGCUTRIGID_BOUND);
    EXPECT_FALSE(r[2].flags & KAGCUTRIGID_BOUND);

    s.inst[0].flags.bits = KAINST_ENABLED;
    static const kamtx_s *seen;
    KaCutSceneRigidCollisionCheck = [](KAGCUTRIGID_s *, const kamtx_s *m) { seen = m; };
    seen = nullptr;
    instKAGCUTSCENE_s *i = make();
    instKaGCutSceneStart(i);
    frames(1);
    EXPECT_TRUE(s.inst[1].flags.bits & KAINST_ENABLED);
    EXPECT_EQ(s.inst[1].mtx.m[12], 1.0f) << "curves, then the static translation";
    EXPECT_EQ(s.inst[1].mtx.m[13], 4.0f);
    EXPECT_EQ(s.inst[0].mtx.m[13], 0.0f) << "a collision-only object is not moved";
    EXPECT_TRUE(seen) << "it goes to the collision check instead";
    frames(4);
    EXPECT_FALSE(s.inst[1].flags.bits & KAINST_ENABLED) << "hidden from time 5";
    s.inst[1].mtx.m[13] = 0.0f;
    frames(1);
    EXPECT_EQ(s.inst[1].mtx.m[13], 0.0f) << "a hidden object is not moved";
    KaCutSceneRigidCollisionCheck = nullptr;
}

TEST_F(CutPlay, LocatorRangesOutsideTheLocatorsAreDropped)
{
    Scene s;
    KAGCUTLOCATOR_s locs[2]{};
    KAGCUTLOCATORSYS_s ls{locs, nullptr, 2, 0};
    def.locatordef = &ls;
    KAGCUTRIGID_s r[3]{};
    KAGCUTRIGIDSYS_s rs{r, 3};
    struct {
        uint32_t index;
        uint8_t count, first;
    } rows[] = {{0, 2, 0}, {1, 1, 1}, {1, 2, 255}, {0, 0, 255}, {255, 1, 255}};
    for (auto &row : rows) {
        SCOPED_TRACE(row.index);
        r[0] = {};
        r[0].name = (char *)"door";
        r[0].locators = (KAGCUTLOCATOR_s *)(uintptr_t)row.index;
        r[0].numlocators = row.count;
        rs.numrigids = 1;
        def.rigiddef = &rs;
        KaGCutSceneFixUp(&def, &s.scn, nullptr);
        EXPECT_EQ(r[0].firstlocator, row.first);
        if (row.first != 255) {
            EXPECT_EQ(r[0].locators, &locs[row.index]);
        }
    }
    def = KAGCUTSCENE_s{}; // the systems were this case's own
}

// ---- characters -------------------------------------------------------------------

TEST(CutChar, VisibilityAndExtrasComeFromTheCurvesThatExist)
{
    struct {
        std::vector<float> curves;
        uint8_t flags;
        int visible;
        uint8_t extrabyte;
    } rows[] = {
        {{}, KAGCUTCHAR_VISIBLE, 1, 9},                        // no placement curves: the flag
        {{}, 0, 0, 9},
        {{1, 2, 3, 0, 0, 0}, KAGCUTCHAR_VISIBLE, 1, 9},        // fewer than 7: the flag
        {{1, 2, 3, 0, 0, 0}, 0, 0, 9},
        {{1, 2, 3, 0, 0, 0, 0}, KAGCUTCHAR_VISIBLE, 0, 9},     // curve 6 hides it
        {{1, 2, 3, 0, 0, 0, 1, 4}, 0, 1, 4},                   // curve 7 is the byte
        {{1, 2, 3, 0, 0, 0, 1, -2}, 0, 1, 255},                // a negative byte is 255
    };
    for (auto &r : rows) {
        SCOPED_TRACE(r.curves.size());
        KAGCUTCHAR_s ch{};
        KaMtxSetIdentity(&ch.mtx);
        ch.flags = r.flags;
        ch.extrabyte = 9;
        Curves c(r.curves.empty() ? std::vector<float>{0} : r.curves, 0);
        if (!r.curves.empty())
            ch.char_anim = &c.a;
        kamtx_s m;
        int visible;
        uint8_t b;
        float v1, v2;
        EXPECT_EQ(KaGCutCharAnimProcess(&ch, 2.0f, &m, &visible, &b, &v1, &v2), r.visible);
        EXPECT_EQ(visible, r.visible);
        EXPECT_EQ(b, r.extrabyte);
        if (r.visible && !r.curves.empty()) {
            EXPECT_EQ(m.m[12], 1.0f);
            EXPECT_EQ(m.m[14], -3.0f) << "mirrored in Z, no static translation";
        }
    }
}

struct CharLog {
    std::vector<std::string> calls;
} g_chars;

TEST_F(CutPlay, CharactersAreDrawnWhileShownAndReleasedAtTheEnd)
{
    g_chars.calls.clear();
    int model = 0;
    KAGCUTCHAR_s ch[3]{};
    KAGCUTCHARSYS_s cs{ch, 3};
    ch[0].character = &model;
    ch[1].character = nullptr; // no model: never drawn
    ch[2].character = &model;
    ch[2].flags = KAGCUTCHAR_MADE; // made by the game: not released
    def.chardef = &cs;
    def.length = 3.0f;
    KaSetCutSceneCharacterRenderFn([](instKAGCUTSCENE_s *, KAGCUTSCENE_s *d, instKAGCUTCHAR_s *,
                                      KAGCUTCHAR_s *c, float t) {
        g_chars.calls.push_back("draw " + std::to_string(c - d->chardef->chars) + " " + std::to_string((int)t));
    });
    KaCutSceneCharacterRelease = [](instKAGCUTCHAR_s *) { g_chars.calls.push_back("release"); };
    KaCutSceneCharacterCreateData = [](KAGCUTCHAR_s *, instKAGCUTCHAR_s *slot, void **) {
        static int made;
        slot->data = &made;
    };
    instKAGCUTSCENE_s *i = make();
    EXPECT_EQ(i->charsys->chars[0].raw4[17], 255);
    instKaGCutSceneStart(i);
    frames(4);
    EXPECT_EQ(g_chars.calls, (std::vector<std::string>{"draw 0 1", "draw 2 1", "draw 0 2", "draw 2 2", "draw 0 4",
                                                        "release"}));
    KaSetCutSceneCharacterRenderFn(nullptr);
    KaCutSceneCharacterRelease = nullptr;
    KaCutSceneCharacterCreateData = nullptr;
}

// ---- locators ---------------------------------------------------------------------

std::vector<float> g_fn_times;
void record_fn(instKAGCUTSCENE_s *, instKAGCUTLOCATORSYS_s *, instKAGCUTLOCATOR_s *, KAGCUTLOCATOR_s *, float time,
               const kamtx_s *)
{
    g_fn_times.push_back(time);
}

TEST_F(CutPlay, LocatorTypesBindToEffectsAndFunctionsByName)
{
    KAGCUTLOCFNDATA_s fns[] = {{"Ping", record_fn}, {"FadeOut", record_fn}, {nullptr, nullptr}};
    KaGCutSceneSysInit(fns);
    KAGCUTLOCATORTYPE_s types[4]{};
    types[0] = {(char *)"fadeout", KAGCUTLOCTYPE_FUNCTION, 99, 0};
    types[1] = {(char *)"missing", KAGCUTLOCTYPE_FUNCTION, 0, 0};
    types[2] = {(char *)"no such effect", KAGCUTLOCTYPE_DEBRIS, 0, 0};
    types[3] = {(char *)"stored", 0, 42, 0};
    KAGCUTLOCATOR_s locs[3]{};
    KAGCUTLOCATORSYS_s ls{locs, types, 3, 4};
    locs[0].type = 0;
    locs[1].type = 1;
    locs[2].type = 9; // no such type
    def.locatordef = &ls;
    KaGCutSceneFixUp(&def, nullptr, nullptr);
    EXPECT_EQ(types[0].index, 1);
    EXPECT_EQ(types[1].index, -1);
    EXPECT_EQ(types[2].index, -1);
    EXPECT_EQ(types[3].index, 42) << "neither kind: the stored index stays";
    g_fn_times.clear();
    instKAGCUTSCENE_s *i = make();
    instKaGCutSceneStart(i);
    frames(2);
    EXPECT_EQ(g_fn_times, (std::vector<float>{1.0f, 2.0f})) << "only the bound function runs";
    // A table swapped for a shorter one has no row for the stored index.
    KAGCUTLOCFNDATA_s shorter[] = {{"Ping", record_fn}, {nullptr, nullptr}};
    locatorfns = shorter;
    frames(1);
    EXPECT_EQ(g_fn_times.size(), 2u);
}

TEST_F(CutPlay, ADebrisLocatorOwesEmissionsAtItsRate)
{
    KAGCUTLOCATORTYPE_s type = {(char *)"fx", KAGCUTLOCTYPE_DEBRIS, 3, 0};
    KAGCUTLOCATOR_s loc{};
    KaMtxSetIdentity(&loc.mtx);
    loc.type = 0;
    loc.flags = KAGCUTLOC_ON;
    loc.rate = 0.25f;
    KAGCUTLOCATORSYS_s ls{&loc, &type, 1, 1};
    def.locatordef = &ls;
    def.length = 100.0f;
    instKAGCUTSCENE_s *i = make();
    instKaGCutSceneStart(i);
    // The accumulator after each frame: an emission takes it below zero.
    std::vector<float> acc;
    for (int k = 0; k < 6; k++) {
        frames(1);
        acc.push_back(i->locatorsys->locators[0].accum);
    }
    EXPECT_EQ(acc, (std::vector<float>{-0.75f, -0.5f, -0.25f, 0.0f, -0.75f, -0.5f})) << "one emission every fourth";
    // Switched off: the remainder waits; a rate of 0 clears it.
    loc.flags = 0;
    frames(3);
    EXPECT_EQ(i->locatorsys->locators[0].accum, -0.5f);
    loc.flags = KAGCUTLOC_ON;
    loc.rate = 0.0f;
    frames(1);
    EXPECT_EQ(i->locatorsys->locators[0].accum, 0.0f);
    // An animated locator: curve 7 switches, curve 6 is the rate.
    Curves on({0, 0, 0, 0, 0, 0, 2.5f, 1.0f}, 0);
    loc.anim = &on.a;
    frames(1);
    EXPECT_EQ(i->locatorsys->locators[0].accum, -0.5f) << "2.5 owed: three emissions";
    Curves off({0, 0, 0, 0, 0, 0, 2.5f, 0.0f}, 0);
    loc.anim = &off.a;
    frames(2);
    EXPECT_EQ(i->locatorsys->locators[0].accum, -0.5f);
    // No effect (index 255): nothing is owed.
    loc.anim = nullptr;
    loc.rate = 1.0f;
    type.index = 255;
    frames(2);
    EXPECT_EQ(i->locatorsys->locators[0].accum, -0.5f);
    // A rate of one owes exactly one emission a frame, with nothing left.
    type.index = 3;
    i->locatorsys->locators[0].accum = 0.0f;
    for (int k = 0; k < 2; k++) {
        frames(1);
        EXPECT_EQ(i->locatorsys->locators[0].accum, 0.0f) << k;
    }
}

} // namespace
