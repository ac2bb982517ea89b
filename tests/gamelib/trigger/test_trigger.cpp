// Trigger systems built by the tests, run against positions and weapon
// hits, with a script runner that records what the owner was asked to run:
// entering fires the trigger's script, leaving a resettable one runs
// "reset_<name>", enable masks gate them, attached volumes follow their
// parent, weapon triggers count their hits.
#include "gamelib/trigger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamelib/sceneman.h"
#include "ka3d/kagscn.h"
#include "tests/support/om_test_services.h"

namespace {

std::vector<std::string> g_ran;
int record(KaSceneInstance *owner, const char *name)
{
    g_ran.push_back(std::string(owner ? "" : "?") + name);
    return 0;
}

kamtx_s identity(float x = 0, float y = 0, float z = 0)
{
    kamtx_s m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

// One trigger of one primitive; world space unless a parent is given.
struct Trig {
    KATRIGGER_s t{};
    KATRIGGERPRIM_s prim{};
    KATRIGGERPRIM_SPHERE_s sphere{};
    KATRIGGERPRIM_CYLINDER_s cyl{};
    KATRIGGERPRIM_CUBE_s box{};
    std::string name;
    Trig(const char *n, int kind, int prim_kind, bool resettable = true) : name(n)
    {
        t.triggername = &name[0];
        t.kind = kind;
        t.enable = KATRIGGER_LIVE;
        t.resettable = resettable;
        t.min = {-10, -10, -10};
        t.max = {10, 10, 10};
        t.radius = 10.0f;
        t.nprims = 1;
        t.parent = -1;
        t.prims = &prim;
        prim.kind = prim_kind;
        sphere = {{0, 0, 0}, 1.0f};
        cyl = {{0, 0, 0}, 2.0f, 1.0f};
        box.mtx = identity();
        box.min = {-1, -1, -1};
        box.max = {1, 1, 1};
        prim.data = prim_kind == KATRIGGER_SPHERE ? (void *)&sphere
                    : prim_kind == KATRIGGER_CYLINDER ? (void *)&cyl
                                                      : (void *)&box;
    }
};

class Triggers : public ::testing::Test {
protected:
    kainstance_s inst[2]{};
    kagscn_s scene{};
    KaSceneInstance owner{};
    alignas(16) uint8_t memory[1024];
    std::vector<KATRIGGER_s> list;
    KATRIGGERSYS_s sys{};

    void SetUp() override
    {
        om_test_services_doubles();
        om_world_services.run_script = record;
        g_ran.clear();
        KaTriggerSysInit();
        for (kainstance_s &i : inst) {
            i.mtx = identity();
            i.flags.bits = KAINST_ENABLED;
        }
        scene.numinstances = 2;
        scene.instances = inst;
        owner.gscene = &scene;
    }
    // A fresh list holding one system of these triggers.
    instKATRIGGERSYS_s *system(std::vector<Trig *> ts)
    {
        KaTriggerSysInit();
        list.clear();
        for (Trig *t : ts)
            list.push_back(t->t);
        sys.numtriggers = (int32_t)list.size();
        sys.triggers = list.data();
        void *cursor = memory + 1;
        return instKaTriggerSysCreate(&sys, &owner, &cursor);
    }
    std::vector<std::string> at(kavec_s p, float r = 0.1f)
    {
        g_ran.clear();
        KaTriggerSysUpdate(&p, r);
        return g_ran;
    }
};

using Ran = std::vector<std::string>;

} // namespace

TEST_F(Triggers, ResettableTriggersFireOnEnterAndResetOnLeave)
{
    Trig door("door", KATRIGGER_POSITION, KATRIGGER_SPHERE);
    Trig once("gate", KATRIGGER_POSITION, KATRIGGER_SPHERE, false);
    once.sphere.centre = {5, 0, 0};
    system({&door, &once});
    // A walk in and out of both volumes, then back into both.
    struct Step {
        kavec_s p;
        Ran ran;
    };
    const Step walk[] = {
        {{3, 0, 0}, {}},
        {{0.5f, 0, 0}, {"door"}},
        {{0.2f, 0.3f, 0}, {}},
        {{3, 0, 0}, {"reset_door"}},
        {{5, 0.5f, 0}, {"gate"}},
        {{8, 0, 0}, {}},
        {{5, 0, 0}, {}},
        {{0, 0, 1.05f}, {"door"}}, // within its radius once the position's own radius counts
    };
    for (const Step &s : walk) {
        SCOPED_TRACE(s.p.x);
        EXPECT_EQ(at(s.p), s.ran);
    }
    // A trigger that is no longer live is reset while pulled.
    instKATRIGGERSYS_s *is = active_triggersys_instances;
    instKaTriggerSetFlag(is, "DOOR", 3, 0);
    EXPECT_EQ(at({0, 0, 0}), (Ran{"reset_door"}));
    EXPECT_EQ(at({0, 0, 0}), Ran{});
    instKaTriggerSetFlag(is, "door", 3, 1);
    EXPECT_EQ(at({0, 0, 0}), (Ran{"door"}));
    // A disabled system is not tested at all; reset restores a trigger.
    instKaTriggerDisable(is);
    EXPECT_EQ(at({9, 9, 9}), Ran{});
    instKaTriggerEnable(is);
    instKaTriggerReset(is, "gate");
    EXPECT_EQ(at({5, 0, 0}), (Ran{"reset_door", "gate"}));
}

TEST_F(Triggers, AnEnableMaskMissingABitNeverFires)
{
    Trig t("lever", KATRIGGER_POSITION, KATRIGGER_SPHERE);
    t.t.enable = 0;
    instKATRIGGERSYS_s *is = system({&t});
    for (int bit = 1; bit <= 8; bit++) {
        EXPECT_EQ(at({0, 0, 0}), Ran{}) << bit;
        instKaTriggerSetFlag(is, "Lever", bit, 1);
    }
    instKaTriggerSetFlag(is, "lever", 0, 0);
    instKaTriggerSetFlag(is, "lever", 9, 0);
    instKaTriggerSetFlag(is, "other", 1, 0);
    EXPECT_EQ(at({0, 0, 0}), (Ran{"lever"})) << "all eight bits set: live";
    instKaTriggerReset(is, "lever");
    EXPECT_EQ(is->itriggers[0].enable, 0);
    EXPECT_EQ(is->itriggers[0].state, 0);
    // Kinds other than position and weapon fire as soon as they are live.
    Trig any("alarm", 7, KATRIGGER_SPHERE, false);
    system({&any});
    EXPECT_EQ(at({50, 50, 50}), (Ran{"alarm"}));
    EXPECT_EQ(at({50, 50, 50}), Ran{});
}

TEST_F(Triggers, VolumesInTheWorld)
{
    Trig cyl("cyl", KATRIGGER_POSITION, KATRIGGER_CYLINDER, false);
    Trig box("box", KATRIGGER_POSITION, KATRIGGER_BOX, false);
    // A box 2 wide turned a quarter about Y and moved to x = 4: points go
    // into its space by its matrix.
    box.box.mtx = kamtx_s{};
    box.box.mtx.m[2] = 1.0f;
    box.box.mtx.m[5] = 1.0f;
    box.box.mtx.m[8] = -1.0f;
    box.box.mtx.m[15] = 1.0f;
    box.box.mtx.m[14] = -4.0f; // x = 4 lands at z' = 0
    box.box.min = {-3, -1, -1};
    struct Case {
        Trig *t;
        kavec_s p;
        bool fires;
    };
    const Case cases[] = {
        {&cyl, {0.5f, 1.9f, 0.5f}, true},  {&cyl, {0.5f, 2.2f, 0.5f}, false}, {&cyl, {0, -0.05f, 0}, true},
        {&cyl, {0.5f, 2.05f, 0.5f}, true}, // above the top by less than the position's radius
        {&cyl, {1.1f, 1.0f, 0}, false},    {&box, {4, 0, 0}, true},           {&box, {4.5f, 0, 2.9f}, true},
        {&box, {4, 0, 3.2f}, false},       {&box, {5.2f, 0, 0}, false},       {&cyl, {11, 1, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.t->name) + " " + std::to_string(c.p.x) + " " + std::to_string(c.p.z));
        system({c.t});
        EXPECT_EQ(at(c.p).size(), c.fires ? 1u : 0u);
    }
}

TEST_F(Triggers, AttachedVolumesFollowTheirEnabledParent)
{
    Trig s("ball", KATRIGGER_POSITION, KATRIGGER_SPHERE);
    s.t.parent = 1;
    s.t.radius = 2.0f;
    s.sphere.centre = {0, 1, 0};
    Trig b("crate", KATRIGGER_POSITION, KATRIGGER_BOX);
    b.t.parent = 1;
    b.t.radius = 5.0f;
    b.t.localbox = 1;
    b.box.mtx = identity(-1, 3, 0); // the box spans x 0..2, y -4..-2 of the parent's space
    inst[1].mtx = identity(10, 0, 0);
    // Turned a quarter about Y: the parent's +X is the world's -Z.
    inst[1].mtx.m[0] = 0, inst[1].mtx.m[2] = -1, inst[1].mtx.m[8] = 1, inst[1].mtx.m[10] = 0;
    system({&s, &b});
    EXPECT_EQ(at({10, 1, 0}), (Ran{"ball"})) << "the sphere's centre moved by the parent";
    EXPECT_EQ(at({10, -3, -1.5f}), (Ran{"reset_ball", "crate"})) << "the box in the parent's turned space";
    EXPECT_EQ(at({11.5f, -3, 0}), (Ran{"reset_crate"})) << "outside the turned box";
    inst[1].flags.bits = 0;
    EXPECT_EQ(at({10, 1, 0}), Ran{}) << "a disabled parent carries no volume";
    // A parent with an animation carries the volume at its animated matrix.
    inst[1].flags.bits = KAINST_ENABLED;
    kainstanim_s anim{};
    anim.mtx = identity(0, 0, 20);
    inst[1].anim = &anim;
    EXPECT_EQ(at({10, 1, 0}), Ran{});
    EXPECT_EQ(at({0, 1, 20}), (Ran{"ball"}));
    // Without the parent-space bit a box tests where the file put it.
    Trig w("plate", KATRIGGER_POSITION, KATRIGGER_BOX);
    w.t.parent = 0;
    w.t.radius = 5.0f;
    system({&w});
    EXPECT_EQ(at({0.5f, 0, 0}), (Ran{"plate"}));
}

TEST_F(Triggers, AnAttachedCylinderStandsWhereItsParentPutsIt)
{
    Trig c("post", KATRIGGER_POSITION, KATRIGGER_CYLINDER, false);
    c.t.parent = 1;
    c.t.radius = 3.0f;
    inst[1].mtx = identity(10, 0, 0);
    system({&c});
    EXPECT_EQ(at({0.5f, 1, 0}), Ran{}) << "not where the file put it";
    system({&c});
    EXPECT_EQ(at({10.5f, 1, 0}), (Ran{"post"})) << "moved by the parent";
}

TEST_F(Triggers, AWeaponTriggerCountsItsHits)
{
    Trig t("bell", KATRIGGER_WEAPON, KATRIGGER_SPHERE);
    t.t.hits = 3;
    instKATRIGGERSYS_s *is = system({&t});
    kavec_s p = {0.2f, 0, 0}, miss = {5, 0, 0};
    EXPECT_EQ(WeaponCheckTriggers(&miss, 0.1f, 1), 0);
    for (int hit = 1; hit <= 3; hit++) {
        g_ran.clear();
        EXPECT_EQ(WeaponCheckTriggers(&p, 0.1f, 1), 1) << hit;
        EXPECT_EQ(g_ran, hit == 3 ? Ran{"bell"} : Ran{}) << hit;
    }
    EXPECT_EQ(WeaponCheckTriggers(&p, 0.1f, 1), 0) << "a pulled trigger takes no more hits";
    EXPECT_EQ(at(miss), (Ran{"reset_bell"})) << "a pulled resettable weapon trigger resets on the next update";
    EXPECT_EQ(is->itriggers[0].weapon, 3) << "its total is kept";
    EXPECT_EQ(WeaponCheckTriggers(&p, 0.1f, 1), 1) << "the kept total pulls it at the next hit";
    EXPECT_EQ(at(p), (Ran{"reset_bell"}));
}

TEST_F(Triggers, SystemsAreLaidAtTheCursorAndListed)
{
    Trig a("a", KATRIGGER_POSITION, KATRIGGER_SPHERE), b("b", KATRIGGER_POSITION, KATRIGGER_SPHERE);
    b.t.enable = 0x7F;
    list = {a.t, b.t};
    sys.numtriggers = 2;
    sys.triggers = list.data();
    void *cursor = memory + 3;
    instKATRIGGERSYS_s *first = instKaTriggerSysCreate(&sys, &owner, &cursor);
    ASSERT_TRUE(first);
    EXPECT_EQ((uint8_t *)first, memory + 16);
    EXPECT_EQ((uint8_t *)first->itriggers, memory + 16 + sizeof *first);
    EXPECT_EQ((uint8_t *)cursor, memory + 16 + sizeof *first + 2 * sizeof(instKATRIGGER_s));
    EXPECT_EQ(first->itriggers[1].enable, 0x7F);
    instKATRIGGERSYS_s *second = instKaTriggerSysCreate(&sys, &owner, &cursor);
    EXPECT_EQ(active_triggersys_instances, second);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(first->prev, second);
    instKaTriggerSysDestroy(second);
    EXPECT_EQ(active_triggersys_instances, first);
    EXPECT_EQ(first->prev, nullptr);
    KaSceneInstance sceneless{};
    EXPECT_EQ(instKaTriggerSysCreate(&sys, &sceneless, &cursor), nullptr);
    EXPECT_EQ(instKaTriggerSysCreate(nullptr, &owner, &cursor), nullptr);
    EXPECT_EQ(instKaTriggerSysCreate(&sys, nullptr, &cursor), nullptr);
}
