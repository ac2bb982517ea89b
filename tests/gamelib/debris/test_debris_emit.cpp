// Emitters over ticks: which ticks generate for a type's on/off cycle and
// rate, which ticks sound (counted at the sound driver's recording server),
// finite shots, switches, distance bands, and the timed bounce.
#include "tests/gamelib/debris/debris_fixture.h"

#include <string>

using debfix::DebrisTest;

namespace {

std::string ticks_of(const std::vector<int> &v)
{
    std::string s;
    for (int t : v)
        s += (s.empty() ? "" : " ") + std::to_string(t);
    return s;
}

} // namespace

TEST_F(DebrisTest, OnOffCyclesGenerateOnTheirTicks)
{
    struct Case {
        const char *what;
        int16_t ontime, offtime, genrate;
        int ticks;
        const char *want; // ticks that generate
    };
    const Case cases[] = {
        {"on 3, off 40: 32 ticks in its slot, then 9 in another", 3, 40, 1, 50, "0 1 2 43 44 45"},
        {"one in four frames, only while on", 8, 8, -4, 34, "3 7 19 23"},
        {"always on", 1, 0, 2, 4, "0 1 2 3"},
        {"no on- or off-time: no period to lock to, starts at once", 0, 0, 1, 3, "0 1 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DebrisSetup();
        globalframes = 0;
        debinfo_s t = debfix::plain_type("Cycle");
        t.ontime = c.ontime;
        t.offtime = c.offtime;
        t.genrate = c.genrate;
        t.totalptls = 256;
        int key = -1;
        AddDebrisEffect(&key, add_type(2, t), 0, 0, 0);
        ASSERT_NE(key, -1);
        std::vector<int> got;
        for (int i = 0; i < c.ticks; i++) {
            Debris(0);
            if (born_now(debkeydata[key]))
                got.push_back(i);
        }
        EXPECT_EQ(ticks_of(got), c.want);
    }
}

// A frame shoots no more particles than the key's chunks hold: a rate from
// a damaged file (32767) would otherwise cost 32767 shots a key and frame.
int shots;
debpart_s shot_spare;
debpart_s *count_shot(debkeydatatype_s *, debinfo_s *)
{
    shots++;
    return &shot_spare;
}

TEST_F(DebrisTest, AFrameShootsNoMoreThanTheKeysChunksHold)
{
    struct Case {
        int16_t genrate, totalptls;
        int want;
    };
    const Case cases[] = {{32767, 64, 64}, {65, 64, 64}, {64, 64, 64}, {10, 64, 10}, {40, 33, 40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.genrate);
        DebrisSetup();
        debinfo_s t = debfix::plain_type("Rate");
        t.ontime = 1;
        t.offtime = 0;
        t.genrate = c.genrate;
        t.totalptls = c.totalptls;
        int key = -1;
        AddDebrisEffect(&key, add_type(2, t), 0, 0, 0);
        ASSERT_NE(key, -1);
        Debris(0); // the key takes its chunks
        debkeydata[key].genptr = count_shot;
        shots = 0;
        Debris(0);
        EXPECT_EQ(shots, c.want);
    }
}

TEST_F(DebrisTest, SoundsPlayOnTheirModesTicks)
{
    struct Case {
        const char *what;
        int16_t ontime, offtime;
        int when, repeat;
        int ticks;
        const char *want; // ticks that sound
    };
    const Case cases[] = {
        // A fresh key's wait is not armed yet: its first visit sounds.
        {"last frame of each later on-period", 10, 20, DEB_SND_ONLAST, 0, 70, "0 39 69"},
        {"first frame of each later on-period", 10, 20, DEB_SND_ONSTART, 0, 70, "0 30 60"},
        {"with particles, at most every 5 ticks", 1, 0, DEB_SND_PERPTL, 5, 12, "0 5 10"},
        {"while on, after its wait", 1, 0, DEB_SND_WHILEON, 3, 8, "0 3 6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DebrisSetup();
        globalframes = 0;
        debinfo_s t = debfix::plain_type("Noisy");
        t.ontime = c.ontime;
        t.offtime = c.offtime;
        t.totalptls = 256;
        t.sounds[1] = {7, c.when, (int16_t)c.repeat, 0};
        int key = -1;
        AddDebrisEffect(&key, add_type(2, t), 0, 0, 0);
        std::vector<int> got;
        for (int i = 0; i < c.ticks; i++) {
            uint32_t before = sounds_played();
            Debris(0);
            if (sounds_played() != before) {
                got.push_back(i);
                EXPECT_EQ(debris_sfx, 1);
            }
        }
        EXPECT_EQ(ticks_of(got), c.want);
    }
}

TEST_F(DebrisTest, FiniteShotsFreeThemselvesAndTheirParticlesLiveOn)
{
    debinfo_s t = debfix::plain_type("Twice");
    t.ontime = 2;
    t.offtime = 3;
    t.life = 0.25f; // 15 frames
    t.totalptls = 10;
    int type = add_type(2, t);
    int key = -1;
    const float at[3] = {0, 0, 0};
    AddFiniteShotDebrisEffect(&key, type, at, 2);
    ASSERT_NE(key, -1);
    int k = key;
    int freed_at = -1, back_at = -1;
    for (int i = 0; i < 60 && back_at < 0; i++) {
        Debris(0);
        if (freed_at < 0 && debkeydata[k].type == 0)
            freed_at = i;
        if (freed_at >= 0 && freedebchkptr == 0)
            back_at = i;
    }
    EXPECT_EQ(freed_at, 6) << "the end of the second on-period";
    EXPECT_EQ(key, k) << "the caller's int is not written";
    EXPECT_EQ(back_at, freed_at + 15 + 4) << "one lifetime and 4 frames later";
}

TEST_F(DebrisTest, SwitchesBandsAndGroupsGateEmission)
{
    int type = add_type(2, debfix::plain_type("Gate"));
    kavec_s cam = {0, 0, 0};
    DebrisRegisterCutoffCameraVec(&cam);
    effecttypes[type].nearcut = 1.0f;
    effecttypes[type].farcut = 10.0f;
    struct Case {
        const char *what;
        float x;
        int trigger, sw, group, render_group;
        bool emits;
    };
    const Case cases[] = {
        {"inside the band", 5, 0, 0, 0, 0, true},
        {"exactly at the far cut", 10, 0, 0, 0, 0, true},
        {"past the far cut", 10.5f, 0, 0, 0, 0, false},
        {"nearer than the near cut", 0.5f, 0, 0, 0, 0, false},
        {"switch off", 5, 1, 3, 0, 0, false},
        {"switch on", 5, 1, 4, 0, 0, true},
        {"other render group", 5, 0, 0, 2, 3, false},
        {"group 0 always emits", 5, 0, 0, 0, 3, true},
    };
    object_switches[4] = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int key = -1;
        AddDebrisEffect(&key, type, c.x, 0, 0);
        DebrisSetTrigger(key, c.trigger, c.sw, 0.0f);
        DebrisSetGroupID(key, (int16_t)c.group);
        DebrisSetRenderGroup(c.render_group);
        Debris(0);
        EXPECT_EQ(born_now(debkeydata[key]) > 0, c.emits);
        DebFreeInstantly(&key);
    }
    // A variable shot exactly at the far cut is dropped.
    const float far[3] = {10, 0, 0};
    DebrisSetRenderGroup(0);
    AddVariableShotDebrisEffect(type, far, 4, 0, 0);
    EXPECT_EQ(effecttypes[type].varkey, -1);
    const float near[3] = {9.5f, 0, 0};
    AddVariableShotDebrisEffect(type, near, 4, 0, 0);
    ASSERT_NE(effecttypes[type].varkey, -1);
    EXPECT_EQ(debkeydata[effecttypes[type].varkey].nptls, 4);
    DebrisRegisterCutoffCameraVec(nullptr);
}

// A particle thrown up at 3 with gravity -2 crosses y = 1 going down at
// age 1 (vertical speed -1); restitution 0.5 sends it up at 0.5 from there:
// its momentum becomes 4.5 and its start is lowered by 1.5, so its path is
// unbroken at the bounce.
TEST_F(DebrisTest, BouncesKeepThePathWholeAtTheBounce)
{
    debinfo_s t = debfix::plain_type("Ball");
    t.gsort = 9;
    t.gravity = -2.0f;
    t.emitspeed = 3.0f;
    t.life = 1.5f;
    t.totalptls = 200;
    int k = -1;
    AddDebrisEffect(&k, add_type(2, t), 0, 0, 0);
    DebrisReflectionOrientation(k, 0, 0, 1.0f, 0.5f);
    Debris(0);
    const debpart_s &p = debkeydata[k].chunks[0]->ptls[0];
    EXPECT_EQ(p.mom.y, 3.0f);
    for (int i = 1; i < 61; i++)
        Debris(0);
    EXPECT_EQ(p.mom.y, 4.5f);
    EXPECT_EQ(p.pos.y, -1.5f);
}

TEST_F(DebrisTest, AWaitThatRanOutLongAgoStillLetsTheSoundPlay)
{
    // Off for longer than a 16-bit count of ticks (about nine minutes): the
    // sound's wait has long run out when the key comes on again.
    for (int when : {DEB_SND_PERPTL, DEB_SND_WHILEON}) {
        SCOPED_TRACE(when);
        DebrisSetup();
        globalframes = 0;
        debinfo_s t = debfix::plain_type("Waiting");
        t.sounds[0] = {7, when, 5, 0};
        int key = -1;
        AddDebrisEffect(&key, add_type(2, t), 0, 0, 0);
        DebrisOff(&key);
        for (int i = 0; i < 40000; i++)
            Debris(0);
        DebrisOn(&key);
        uint32_t before = sounds_played();
        Debris(0);
        EXPECT_EQ(sounds_played(), before + 1);
    }
}
