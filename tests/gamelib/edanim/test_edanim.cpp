// Animated scene instances on the placed objects' small level: records of
// every version, the guards, the switch rules on the scene's own animation
// state, and emitters riding on an instance with or without one.
#include <gtest/gtest.h>

#include "gamelib/edanim.h"
#include "gamelib/terrain.h"
#include "ka3d/kaanim.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/host/om_log.h"
#include "tests/gamelib/edobj/objfix.h"

using objfile::Record;

namespace {

// Instance 0 ("lift") animates through the scene's animation 0 of 10
// frames; instance 1 has no animation state.
struct AnimTest : objfix::LevelTest {
    kainstanim_s state{};
    kaanimdata_s data{};
    kaanimdata_s *table[1] = {&data};

    void SetUp() override
    {
        LevelTest::SetUp();
        state = kainstanim_s{};
        KaMtxSetIdentity(&state.mtx);
        state.mtx.m[12] = 50.0f;
        state.mtx.m[14] = 50.0f;
        data = kaanimdata_s{};
        data.length = 10.0f;
        sc.inst[0].anim = &state;
        sc.scene.instanimdata = table;
        edanimRegisterBaseScene(&sc.scene);
        edanimParamReset();
    }
    void TearDown() override
    {
        edanimParamReset();
        LevelTest::TearDown();
    }
    int load_records(const std::string &bytes)
    {
        kafile_host0::file("lvl.anm", bytes);
        int r = edanimFileLoad("lvl.anm");
        edanimUpdateObjects(0.0f);
        return r;
    }
};

std::vector<std::string> warnings;
void keep_warning(void *, int category, int priority, const char *message)
{
    if (category == OM_LOG_GAME && priority == SDL_LOG_PRIORITY_WARN)
        warnings.push_back(message);
}

} // namespace

TEST_F(AnimTest, RecordsOfEveryVersion)
{
    Record r;
    r.switch_type = 4, r.switch_id = 2, r.switch_var = 3, r.switch_delay = 7;
    r.particles = {{"Spark", 0, 0, 1, 2, 3, 100, 200}};
    r.sounds = {{"Ding", 2, 4}};
    r.grav = 0.1f, r.tension = 0.2f, r.damping = 0.3f;
    for (int v = 1; v <= 4; v++) {
        SCOPED_TRACE("version " + std::to_string(v));
        fresh();
        ASSERT_EQ(load_records(objfile::records(v, {r})), 1);
        const animparams_s &p = AnimParams[0];
        EXPECT_EQ(p.special, 0);
        EXPECT_EQ(edanim_next_param, 1);
        EXPECT_EQ(p.switch_type, 4);
        EXPECT_FLOAT_EQ(p.switch_delay, 7.0f);
        EXPECT_EQ(p.particle_count, 1);
        EXPECT_FLOAT_EQ(p.emit.particle_offset[0].z, 3.0f);
        EXPECT_EQ(p.emit.particle_rotz[0], v >= 3 ? 100 : 0) << "angles from version 3";
        EXPECT_EQ(p.sound_count, v >= 2 ? 1 : 0) << "sounds from version 2";
        // The platform the terrain bound to the special's instance.
        ASSERT_EQ(p.platform, FindPlatInst(0));
        ASSERT_NE(p.platform, -1);
        EXPECT_FLOAT_EQ(CurTerr->platdata[p.platform].spring, v == 4 ? 0.2f : 0.0f) << "a spring in version 4 only";
    }
    struct Case {
        const char *what;
        std::string bytes;
        int result, records;
    };
    Record unknown;
    unknown.special = "nothing";
    const Case cases[] = {
        {"version 5 is refused", objfile::records(5, {r}), 0, 0},
        {"a special the scene does not hold gives a free record", objfile::records(4, {unknown}), 1, 0},
        {"a count of 0 reads nothing", objfile::records(4, {}, 0), 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        EXPECT_EQ(load_records(c.bytes), c.result);
        int n = 0;
        for (const animparams_s &p : AnimParams)
            n += p.special != -1;
        EXPECT_EQ(n, c.records);
    }
    // More records than the table holds: the first 64, with a warning.
    fresh();
    std::vector<Record> many(66);
    many[63].special = objfix::kSpecials[1];
    warnings.clear();
    SDL_LogOutputFunction saved;
    void *data_ptr;
    SDL_GetLogOutputFunction(&saved, &data_ptr);
    SDL_SetLogOutputFunction(keep_warning, nullptr);
    SDL_SetLogPriority(OM_LOG_GAME, SDL_LOG_PRIORITY_WARN);
    ASSERT_EQ(load_records(objfile::records(4, many)), 1);
    SDL_SetLogOutputFunction(saved, data_ptr);
    EXPECT_EQ(edanim_next_param, EDANIM_RECORDS);
    EXPECT_EQ(AnimParams[63].special, 1);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("66 animation records"), std::string::npos) << warnings[0];
}

TEST_F(AnimTest, SwitchRulesActOnTheScenesAnimationState)
{
    struct Case {
        const char *what;
        int type;
        float var;
        uint8_t flags;
        float time;
        bool switch_on, near;
        uint8_t want_flags;
        float want_time;
    };
    const uint8_t P = KAINSTANIM_PLAY, L = KAINSTANIM_LOOP, R = KAINSTANIM_REVERSE;
    const Case cases[] = {
        {"10 holds the first frame, stopped", 10, 0, P | L, 6, false, false, L, 1},
        {"11 plays", 11, 0, 0, 6, false, false, P, 6},
        {"12 plays and loops", 12, 0, 0, 6, false, false, P | L, 6},
        {"0 leaves the scene's settings", 0, 0, P | R, 6, true, true, P | R, 6},
        {"9 is not a rule here", 9, 0, 0, 6, false, false, 0, 6},
        {"1 plays while the switch is on", 1, 0, 0, 6, true, false, P, 6},
        {"1 stops when it is off", 1, 0, P, 6, false, false, 0, 6},
        {"2 starts once on the switch", 2, 0, L | R, 6, true, false, P, 1},
        {"4 plays while the player is near the special", 4, 2, 0, 6, false, true, P, 6},
        {"4 stops when the player is far", 4, 2, P, 6, false, false, 0, 6},
        {"6 loops once the player came near", 6, 2, 0, 6, false, true, P | L, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        Record r;
        r.switch_type = c.type, r.switch_id = 5, r.switch_var = c.var;
        ASSERT_EQ(load_records(objfile::records(4, {r})), 1);
        object_switches[5] = c.switch_on;
        // Distances run from the special's own matrix at (50, 0, 50).
        player = {c.near ? 51.0f : 60.0f, 0, 50};
        edppRegisterPointerToGameCharLocation(&player); // as the flying levels register theirs
        state.flags = c.flags;
        state.time = c.time;
        edanimUpdateObjects(1.0f);
        EXPECT_EQ(state.flags, c.want_flags);
        EXPECT_FLOAT_EQ(state.time, c.want_time) << "the time is the scene's to advance";
    }
}

TEST_F(AnimTest, EmittersRideOnTheInstance)
{
    // The crate (instance 1) has no animation state and is turned a quarter
    // about Y: switch-0 particles and periodic sounds still go, at offsets
    // in its own frame.
    KaTrigInit();
    KaMtxSetRotationY(&sc.inst[1].mtx, 0x4000);
    sc.inst[1].mtx.m[12] = 60.0f;
    specials[1].mtx = sc.inst[1].mtx;
    Record crate;
    crate.special = objfix::kSpecials[1];
    crate.particles = {{"Spark", 1, 0, 1, 0, 0}, {"Spark", 1, 1, 0, 0, 0}};
    crate.sounds = {{"Clank", 1, 5}, {"Ding", 2, 1}};
    Record lift;
    lift.particles = {{"Spark", 2, 1, 0, 0, 0}};
    lift.sounds = {{"Ding", 2, 3}};
    ASSERT_EQ(load_records(objfile::records(4, {crate, lift})), 1);
    state.flags = KAINSTANIM_PLAY;
    uint32_t heard = sounds_played();
    for (int t = 1; t <= 10; t++) {
        // The lift's state plays through its 10 frames; the scene's update
        // would advance it.
        state.time = (float)t;
        edanimUpdateObjects(1.0f);
    }
    // The crate: 10 shots of its switch-0 emitter, none of its switched one;
    // the lift: 2 a tick while its time is below the animation's 10 frames.
    EXPECT_EQ(shots(), 10 + 2 * 9);
    // Sounds: the crate's period of 5 twice, its timed one never (no state),
    // the lift's timed one once as its time passes 3.
    EXPECT_EQ(sounds_played() - heard, 3u);
    const debkeydatatype_s &k = debkeydata[effecttypes[1].varkey];
    ASSERT_TRUE(k.chunks[0]);
    const kavec_s &first = k.chunks[0]->ptls[0].pos;
    EXPECT_NEAR(first.x, 61.0f, 1e-3f) << "the offset is taken in the special's own frame";
    EXPECT_NEAR(first.z, 0.0f, 1e-3f);
}
