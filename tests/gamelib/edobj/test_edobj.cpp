// Placed level objects on a small level: files of every version read into
// their slots, the guards on what a file may hold, paths followed tick by
// tick, the switch rules as patterns of playing ticks, the player carried
// by the objects' platforms, and the sound and particle emitters.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <algorithm>
#include <functional>

#include "gamelib/edobj.h"
#include "gamelib/terrain.h"
#include "ka3d/kaanim.h"
#include "ka3d/kacamera.h"
#include "ka3d/kagobj.h"
#include "ka3d/karndr.h"
#include "kamath/kamtx.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_log.h"
#include "port/render/front/om_rndr.h"
#include "tests/gamelib/edobj/objfix.h"
#include "tests/support/om_seeds.h"
#include "tests/support/om_console_float.h"

using objfile::Object;
using objfix::wp;

namespace {

// The using declaration makes player public here. The World struct of the switch test needs that,
// as it reaches the player through a plain ObjTest pointer, which protected access would not
// allow.
struct ObjTest : objfix::LevelTest {
    using LevelTest::player;
};

// What an object left where a test reads it.
bool near3(const kavec_s &a, const kavec_s &b, float tol = 1e-4f)
{
    // Each axis is held to the tolerance on its own, with the limit itself allowed. A NaN
    // component fails, since a comparison with it is false.
    return fabsf(a.x - b.x) <= tol && fabsf(a.y - b.y) <= tol && fabsf(a.z - b.z) <= tol;
}

std::string str(const kavec_s &v)
{
    // std::to_string prints six decimals, so two positions that differ by less than that look
    // alike in a failure message.
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// Warnings of the game channel while it is installed.
std::vector<std::string> warnings;
void keep_warning(void *, int category, int priority, const char *message)
{
    // The vector is global and grows with each matching message, so a test clears it before the
    // load it wants to judge. Other categories and priorities are discarded without being passed
    // on.
    if (category == OM_LOG_GAME && priority == SDL_LOG_PRIORITY_WARN)
        warnings.push_back(message);
}

} // namespace

// One object with a value in every field under test is written in each version from 1 to 13. A
// field the version carries must come back as set; an older version must leave the default, such
// as loop 1 or switch id -1.
TEST_F(ObjTest, FilesOfEveryVersionReadTheirFields)
{
    Object b;
    b.speed = 0.5f;
    b.oscillate = 1;
    b.loop = 0;
    b.hold = 2;
    // The frame counts 5, 6 and 7 differ from each other and from the 2 that older versions get,
    // so a count read into the wrong waypoint shows.
    b.waypoints = {wp(0, 1, 0, 5), wp(2, 1, 0, 6), wp(2, 1, 3, 7)};
    b.waypoints[1].ry = 0.25f;
    b.particles = {{"Spark", 2, 1, 0.5f, 0, 0, 100, 200}, {"Smoke", -3, 0, 0, 1, 0, 0, 0}};
    b.switch_type = 4, b.switch_id = 3, b.switch_var = 2.5f, b.switch_delay = 1.5f;
    b.start = 2;
    // The keys 7 and 9 are not the rows of the level's sound table, which lets the checks below
    // tell a key taken from the file from one looked up by name.
    b.sounds = {{"Clank", 1, 30, 0, 0, 0, 7}, {"Ding", 2, 4, 0, 0, 0, 9}};
    b.grav = 0.1f, b.tension = 0.2f, b.damping = 0.3f;
    for (int v = 1; v <= 13; v++) {
        SCOPED_TRACE("version " + std::to_string(v));
        fresh();
        ASSERT_EQ(load_objects(objfile::objects(v, {b})), 1);
        const objectpath_s &o = ObjectPath[0];
        EXPECT_EQ(o.special, 0);
        EXPECT_EQ(ObjectInstance[0].gobj, 0);
        EXPECT_EQ(edobj_next_instance, 1);
        EXPECT_FLOAT_EQ(o.speed, 0.5f);
        EXPECT_EQ(o.loop, v >= 6 ? 0 : 1);
        EXPECT_EQ(o.switch_type, v >= 6 ? 4 : 0);
        EXPECT_EQ(o.switch_id, v >= 6 ? 3 : -1);
        EXPECT_FLOAT_EQ(o.switch_delay, v >= 8 ? 1.5f : 0.0f);
        // Versions 7 and 8 bring in one emitter, Spark, without its offset; from version 9 both
        // emitters arrive and the first has its offset of 0.5.
        EXPECT_EQ(o.particle_count, v >= 9 ? 2 : v >= 7 ? 1 : 0);
        if (v >= 7) {
            EXPECT_STREQ(o.emit.particle_name[0], "Spark");
        }
        EXPECT_FLOAT_EQ(o.emit.particle_offset[0].x, v >= 9 ? 0.5f : 0.0f);
        EXPECT_EQ(o.emit.particle_rotz[0], v == 13 ? 100 : 0);
        EXPECT_EQ(o.start_time, v >= 5 ? 2 : 0);
        EXPECT_FLOAT_EQ(o.waypoint_rot[1].y, v >= 3 ? 0.25f : 0.0f);
        // From version 4 the total is 5 + 6 + 7 = 18 and the animation length 1 + 5 + 6 = 12.
        // Before that the waypoints get 2, 2 and 0, for a total of 4 and a length of 1 + 2 + 2 =
        // 5.
        const int32_t frames[3] = {v >= 4 ? 5 : 2, v >= 4 ? 6 : 2, v >= 4 ? 7 : 0};
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(o.waypoint_time[j], frames[j]) << j;
        EXPECT_EQ(o.total_time, frames[0] + frames[1] + frames[2]);
        // The path's length: the frames to the last waypoint, plus 1.
        ASSERT_TRUE(ObjectAnim[0]);
        EXPECT_FLOAT_EQ(ObjectAnim[0]->length, (float)(1 + frames[0] + frames[1]));
        EXPECT_EQ(o.sound_count, v >= 10 ? 2 : 0);
        // From version 11 the name decides the key: Ding gets 1 whatever the 9 says. Version 10
        // keeps 7 and 9 as they are, and its second sound comes out periodic although the object
        // gives it type 2.
        if (v >= 11) {
            EXPECT_EQ(o.emit.sound_type[1], 2);
            EXPECT_EQ(o.emit.sound_key[1], 1) << "Ding is the level table's first row";
        } else if (v == 10) {
            EXPECT_EQ(o.emit.sound_key[0], 7);
            EXPECT_EQ(o.emit.sound_key[1], 9);
            EXPECT_EQ(o.emit.sound_type[1], EDOBJ_SOUND_PERIODIC);
        }
        EXPECT_FLOAT_EQ(o.bounce_tension, v >= 12 ? 0.2f : 0.0f);
        // Fatal, because the platform number indexes platdata on the next check and -1 would read
        // in front of the table.
        ASSERT_NE(o.platform, -1) << "a copy of the special's platform";
        EXPECT_FLOAT_EQ(CurTerr->platdata[o.platform].spring, v >= 12 ? 0.2f : 0.0f);
        // Ping-pong must be set in every version, while loop follows the file's 0 only from
        // version 6 and is on before that.
        EXPECT_EQ(ObjectInstAnim[0].flags & (KAINSTANIM_LOOP | KAINSTANIM_PINGPONG),
                  (v >= 6 ? 0 : KAINSTANIM_LOOP) | KAINSTANIM_PINGPONG);
    }
}

// Two outcomes are kept apart: the loader's result, which is 0 for a refused version, and the
// number of instances in use. A file with no objects, or whose object names no special, still
// counts as a successful load.
TEST_F(ObjTest, FilesThatHoldNothingOrTooMuch)
{
    const std::vector<Object> one = {Object{}};
    struct Case {
        const char *what;
        std::string bytes;
        int result, in_use;
    };
    Object bad_index;
    bad_index.index = 5;
    Object by_index;
    by_index.index = 1;
    Object long_name, wrong_name;
    long_name.special = "crate_with_a_long_name_b"; // differs after the 19th character
    // The X is the 15th character, inside the 19 that are compared, while long_name first departs
    // from the same text at its 24th. The two names therefore fall on either side of the limit.
    wrong_name.special = "crate_with_a_lXng_name_a";
    const Case cases[] = {
        {"version 14 is refused", objfile::objects(14, one), 0, 0},
        {"a count of 0 reads nothing", objfile::objects(13, {}, 0), 1, 0},
        {"a negative count reads nothing", objfile::objects(13, {}, -3), 1, 0},
        {"version 1 names a special by index", objfile::objects(1, {by_index}), 1, 1},
        {"an index past the scene's specials shows nothing", objfile::objects(1, {bad_index}), 1, 0},
        {"only 19 characters of a name count", objfile::objects(13, {long_name}), 1, 1},
        {"a name that differs within them shows nothing", objfile::objects(13, {wrong_name}), 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        EXPECT_EQ(load_objects(c.bytes), c.result);
        int n = 0;
        // An instance whose gobj is -1 shows nothing, so counting the others gives the objects
        // that found their special.
        for (const kainstance_s &i : ObjectInstance)
            n += i.gobj != -1;
        EXPECT_EQ(n, c.in_use);
    }
    fresh();
    EXPECT_EQ(edobjFileLoadObjects("missing.obj"), 0);
    // A version 2 file must resolve long_name to special 1, the scene's second, and the instance's
    // gobj must carry the same number.
    ASSERT_EQ(load_objects(objfile::objects(2, {long_name, by_index})), 1);
    EXPECT_EQ(ObjectPath[0].special, 1);
    EXPECT_EQ(ObjectInstance[0].gobj, 1);
}

// Every object stands at an x equal to its place in the file. Slot i holding x = i then proves
// that the first 64 were kept in order and that none of the last six was written over them.
TEST_F(ObjTest, MoreThanSixtyFourObjectsKeepTheFirstWithAWarning)
{
    std::vector<Object> many(70);
    for (size_t i = 0; i < many.size(); i++)
        many[i].waypoints = {wp((float)i, 1, 0)};
    warnings.clear();
    SDL_LogOutputFunction saved;
    void *data;
    // The output function and its user data belong together, so both are saved before the swap and
    // both are handed back after the load.
    SDL_GetLogOutputFunction(&saved, &data);
    SDL_SetLogOutputFunction(keep_warning, nullptr);
    // SDL drops messages below a category's priority before the output function sees them, so
    // warnings must be let through for keep_warning to collect them.
    SDL_SetLogPriority(OM_LOG_GAME, SDL_LOG_PRIORITY_WARN);
    ASSERT_EQ(load_objects(objfile::objects(13, many)), 1);
    SDL_SetLogOutputFunction(saved, data);
    EXPECT_EQ(edobj_next_instance, EDOBJ_OBJECTS);
    for (int i = 0; i < EDOBJ_OBJECTS; i++)
        ASSERT_FLOAT_EQ(ObjectInstance[i].mtx.m[12], (float)i) << i;
    // One warning covers the whole file, not one for each dropped object; it gives the 70 in the
    // file and the 70 - 64 = 6 left out.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("70 placed objects"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("6 past the first 64"), std::string::npos) << warnings[0];

    // More than eight waypoints: eight are read.
    Object long_path;
    long_path.waypoints.resize(8, wp(0, 1, 0));
    long_path.waypoints[7].x = 7;
    // The count claims nine although the list holds eight. The x of 7 on the last one shows that
    // the eighth is still read after the cut.
    long_path.waypoint_count = 9;
    fresh();
    ASSERT_EQ(load_objects(objfile::objects(13, {long_path})), 1);
    EXPECT_EQ(ObjectPath[0].waypoint_count, EDOBJ_WAYPOINTS);
    EXPECT_FLOAT_EQ(ObjectPath[0].waypoint_pos[7].x, 7.0f);
}

// Offsets in a version 13 file of one object: the object count and the
// object's waypoint, particle and sound counts (behind its special's name,
// speed, oscillation, loop and hold).
enum { kObjectCount = 4, kWaypointCount = 8 + 36, kParticleCount = 8 + 40, kSoundCount = 8 + 44 };

// A version 13 file of one empty object with the count at offset set to n.
static std::string with_count(size_t offset, int32_t n)
{
    // Four bytes are overwritten and the rest of the file stays as written, so no records are
    // added to match the count. For the waypoints of the object this is offset 8 + 36 = 44.
    std::string b = objfile::objects(13, {Object{}});
    memcpy(&b[offset], &n, 4);
    return b;
}

// Every count the reader holds to a table, at the table's size and one
// past it, and the special index at the scene's last special and one past:
// the largest is read whole, one more is cut to the table (or shows
// nothing), never stored behind it.
TEST_F(ObjTest, EveryCountHoldsAtItsTableAndOnePast)
{
    // A row builds a file for p and then checks the globals the load left, with p 0 at the limit
    // and 1 past it. In the "below none" rows the count is -p, so they try 0 and then -1. Both
    // members are plain function pointers: their lambdas can capture nothing and work from p and
    // globals alone.
    struct row_s {
        const char *what;
        std::string (*file)(int p);
        void (*check)(int p);
    };
    const row_s rows[] = {
        {"the placed objects", [](int p) {
             // With p = 1 there are 65 objects, and the one too many has x = 64. The last slot
             // must still hold 63, which fails if the extra object was stored over it.
             std::vector<Object> list((size_t)(EDOBJ_OBJECTS + p));
             for (size_t i = 0; i < list.size(); i++)
                 list[i].waypoints = {wp((float)i, 1, 0)};
             return objfile::objects(13, list);
         },
         [](int p) {
             EXPECT_EQ(edobj_next_instance, EDOBJ_OBJECTS);
             EXPECT_FLOAT_EQ(ObjectInstance[EDOBJ_OBJECTS - 1].mtx.m[12], (float)(EDOBJ_OBJECTS - 1));
             EXPECT_EQ(warnings.size(), p ? 1u : 0u);
             if (p && !warnings.empty())
                 EXPECT_NE(warnings[0].find("the 1 past the first 64"), std::string::npos) << warnings[0];
         }},
        {"an object's waypoints", [](int p) {
             Object o;
             o.waypoints.resize((size_t)(EDOBJ_WAYPOINTS + p), wp(0, 1, 0));
             // The mark sits on the last waypoint that fits. A ninth one has x 0, so reading it
             // into the eighth's place would lose the 7.
             o.waypoints[EDOBJ_WAYPOINTS - 1].x = 7;
             return objfile::objects(13, {o});
         },
         [](int) {
             EXPECT_EQ(ObjectPath[0].waypoint_count, EDOBJ_WAYPOINTS);
             EXPECT_FLOAT_EQ(ObjectPath[0].waypoint_pos[EDOBJ_WAYPOINTS - 1].x, 7.0f);
         }},
        {"an object's waypoints below none", [](int p) { return with_count(kWaypointCount, -p); },
         [](int) { EXPECT_EQ(ObjectPath[0].waypoint_count, 0); }},
        {"an object's particle emitters", [](int p) {
             Object o;
             o.particles.resize((size_t)(EDOBJ_EMITTERS + p));
             // Naming just the emitter in the last slot shows that the table was filled to its
             // end.
             o.particles[EDOBJ_EMITTERS - 1].name = "Last";
             return objfile::objects(13, {o});
         },
         [](int) {
             EXPECT_EQ(ObjectPath[0].particle_count, EDOBJ_EMITTERS);
             EXPECT_STREQ(ObjectPath[0].emit.particle_name[EDOBJ_EMITTERS - 1], "Last");
         }},
        {"an object's particle emitters below none", [](int p) { return with_count(kParticleCount, -p); },
         [](int) { EXPECT_EQ(ObjectPath[0].particle_count, 0); }},
        {"an object's sounds", [](int p) {
             Object o;
             // Sounds the level's table names: the others are dropped.
             o.sounds.resize((size_t)(EDOBJ_EMITTERS + p), objfile::Sound{"Ding"});
             // The timing of 99 marks the last sound that fits, so its slot can be recognised
             // among sounds that share the name Ding.
             o.sounds[EDOBJ_EMITTERS - 1].timing = 99;
             return objfile::objects(13, {o});
         },
         [](int) {
             EXPECT_EQ(ObjectPath[0].sound_count, EDOBJ_EMITTERS);
             EXPECT_FLOAT_EQ(ObjectPath[0].emit.sound_timing[EDOBJ_EMITTERS - 1], 99.0f);
         }},
        {"an object's sounds below none", [](int p) { return with_count(kSoundCount, -p); },
         [](int) { EXPECT_EQ(ObjectPath[0].sound_count, 0); }},
        {"a special by index, the scene's last", [](int p) {
             Object o;
             // The scene has two specials, so index 1 is the last valid one and 2 must resolve to
             // -1.
             o.index = 1 + p;
             return objfile::objects(1, {o});
         },
         [](int p) { EXPECT_EQ(ObjectPath[0].special, p ? -1 : 1); }},
        {"a special by index below zero", [](int p) {
             Object o;
             o.index = -p;
             return objfile::objects(1, {o});
         },
         [](int p) { EXPECT_EQ(ObjectPath[0].special, p ? -1 : 0); }},
        {"the object count below none", [](int p) { return with_count(kObjectCount, -p); },
         [](int) { EXPECT_EQ(edobj_next_instance, 0); }},
        {"the last version read", [](int p) { return objfile::objects(13 + p, {Object{}}); },
         [](int p) { EXPECT_EQ(edobj_next_instance, p ? 0 : 1); }},
    };
    SDL_LogOutputFunction saved;
    void *data;
    SDL_GetLogOutputFunction(&saved, &data);
    SDL_SetLogPriority(OM_LOG_GAME, SDL_LOG_PRIORITY_WARN);
    for (const row_s &r : rows)
        for (int p = 0; p <= 1; p++) {
            SCOPED_TRACE(std::string(r.what) + (p ? ", one past" : ", at the limit"));
            fresh();
            // A refused file is expected to leave this at 0, so it must not still hold the count
            // from the row before.
            edobj_next_instance = 0;
            warnings.clear();
            SDL_SetLogOutputFunction(keep_warning, nullptr);
            om_seed("edobj", r.what, p, r.file(p));
            // The result is not checked here, because the rows do not share one: version 14 is
            // refused while the others load. Each row's check looks at what the load left behind.
            load_objects(r.file(p));
            // Put back before the check, which reads the collected warnings and no longer needs
            // the hook.
            SDL_SetLogOutputFunction(saved, data);
            r.check(p);
        }
}

// Each case loads the same path from A over B to C, four frames a leg and so eight in all, and
// compares the object's position at chosen ticks. The play flag is looked at once, after the last
// of them.
TEST_F(ObjTest, PathsAreFollowedTickByTick)
{
    const kavec_s A = {0, 1, 0}, B = {2, 1, 0}, C = {2, 1, 3};
    struct Case {
        const char *what;
        int loop, oscillate;
        float hold, speed;
        int start;
        std::vector<std::pair<int, kavec_s>> at; // ticks after the load -> where
        bool playing;                            // at the last of them
    };
    // On a plain loop tick 8 already shows A, while a hold of 3 keeps C through tick 10 and gives
    // A at 8 + 3 = 11. Ping-pong needs 8 ticks out and 8 back, so it is at A on tick 16. A start
    // of 4 puts the object at B before any tick.
    const Case cases[] = {
        {"it reaches each waypoint in its frames", 0, 0, 0, 1, 0, {{0, A}, {4, B}, {8, C}}, false},
        {"without a loop it stops at the last", 0, 0, 0, 1, 0, {{12, C}}, false},
        {"a loop starts again at the first", 1, 0, 0, 1, 0, {{8, A}, {12, B}}, true},
        {"ping-pong comes back and stops", 0, 1, 0, 1, 0, {{8, C}, {12, B}, {16, A}}, false},
        {"a ping-pong loop keeps going", 1, 1, 0, 1, 0, {{8, C}, {12, B}, {16, A}, {20, B}}, true},
        {"the hold keeps the last pose", 1, 0, 3, 1, 0, {{8, C}, {10, C}, {11, A}}, true},
        {"a start time begins along the path", 0, 0, 0, 1, 4, {{0, B}, {4, C}}, false},
        {"half speed takes twice the ticks", 0, 0, 0, 0.5f, 0, {{8, B}, {16, C}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Object b;
        b.loop = c.loop, b.oscillate = c.oscillate, b.hold = c.hold, b.speed = c.speed, b.start = c.start;
        b.waypoints = {wp(A.x, A.y, A.z), wp(B.x, B.y, B.z), wp(C.x, C.y, C.z, 0)};
        fresh();
        ASSERT_EQ(load_objects(objfile::objects(13, {b})), 1);
        // The count runs on from one expected position to the next, so a case must list its ticks
        // in rising order. An entry for tick 0 is checked straight after the load.
        int t = 0;
        for (const auto &want : c.at) {
            for (; t < want.first; t++)
                tick();
            EXPECT_TRUE(near3(at(0), want.second)) << "tick " << t << ": " << str(at(0));
        }
        EXPECT_EQ((ObjectInstAnim[0].flags & KAINSTANIM_PLAY) != 0, c.playing);
    }
}

TEST_F(ObjTest, LongPathsAreFollowedPastThirtyTwoFrames)
{
    // Keys 40 frames apart: a path's keys are counted up to the frame
    // reached, however far along the path it lies.
    Object b;
    // The corner is reached on tick 40 and the end on tick 80. The first leg changes x alone and
    // the second z alone, which lets each tick be checked along one axis.
    b.waypoints = {wp(0, 1, 0, 40), wp(4, 1, 0, 40), wp(4, 1, 4, 0)};
    ASSERT_EQ(load_objects(objfile::objects(13, {b})), 1);
    float last = 0.0f;
    for (int t = 1; t <= 80; t++) {
        tick();
        const kavec_s p = at(0);
        if (t < 40) {
            // The object may stand still between two ticks but must not go back, and it must stay
            // short of the corner until tick 40.
            ASSERT_GE(p.x, last) << "tick " << t;
            ASSERT_LT(p.x, 4.0f) << "tick " << t;
            ASSERT_NEAR(p.z, 0.0f, 1e-4f) << "tick " << t;
            last = p.x;
        } else if (t == 40) {
            ASSERT_TRUE(near3(p, {4, 1, 0})) << str(p);
            // From here on the value remembers z, which starts again from 0 on the second leg.
            last = 0.0f;
        } else {
            ASSERT_NEAR(p.x, 4.0f, 1e-4f) << "tick " << t;
            ASSERT_GE(p.z, last) << "tick " << t;
            last = p.z;
        }
    }
    EXPECT_TRUE(near3(at(0), {4, 1, 4})) << str(at(0));
}

TEST_F(ObjTest, WaypointSpeedsShapeThePath)
{
    // Tangents per frame: half the chord at the ends, the whole span in the
    // middle, each times its waypoint's speed. x and z take the same values,
    // so the mirrored z must follow the same curve.
    const float xs[3] = {0, 2, 6}, speeds[3] = {1, 0.5f, 2};
    // This gives 0.5 * 2 * 1 = 1 at the start, 6 * 0.5 = 3 in the middle and 0.5 * 4 * 2 = 8 / 2 =
    // 4 at the end.
    const float tangents[3] = {0.5f * 2 * 1, 6 * 0.5f, 0.5f * 4 * 2};
    Object b;
    for (int j = 0; j < 3; j++) {
        b.waypoints.push_back(wp(xs[j], 1, xs[j], j < 2 ? 4 : 0));
        b.waypoints.back().speed = speeds[j];
    }
    ASSERT_EQ(load_objects(objfile::objects(13, {b})), 1);
    // The cubic Hermite curve gives p0 at u = 0 and p1 at u = 1. Its tangents count per whole leg,
    // which is why the caller multiplies the per-frame ones by the leg's 4 frames. On tick 2, u is
    // 0.5 and the sum is 0.125 * 4 + 0.5 * 2 - 0.125 * 12 = 0, so the object is back at x 0
    // halfway along.
    auto hermite = [](float p0, float p1, float m0, float m1, float u) {
        float u2 = u * u, u3 = u2 * u;
        return (2 * u3 - 3 * u2 + 1) * p0 + (u3 - 2 * u2 + u) * m0 + (-2 * u3 + 3 * u2) * p1 + (u3 - u2) * m1;
    };
    // Stops at tick 7, since tick 8 would make j 2 and read xs[3], past the end of the array.
    for (int t = 1; t < 8; t++) {
        tick();
        int j = t / 4;
        float u = (float)(t % 4) / 4.0f;
        float want = hermite(xs[j], xs[j + 1], tangents[j] * 4, tangents[j + 1] * 4, u);
        EXPECT_NEAR(at(0).x, want, 1e-4f) << "tick " << t;
        EXPECT_NEAR(at(0).z, want, 1e-4f) << "tick " << t;
    }
}

TEST_F(ObjTest, RotationsAndChannelsThatDoNotChange)
{
    // A quarter turn in radians, whose cosine of nearly 0 is far from the 1 of an object that did
    // not turn.
    const float q = 1.5707964f;
    struct Case {
        const char *what;
        std::vector<objfile::Waypoint> path;
        // The first two say whether the Y rotation and the x position have a curve of their own;
        // the third is about the platform's flag. They are separate because a shared rotation of
        // 0.5 needs no curve and yet must mark the platform as rotating.
        bool turn_curve, moves, rotating;
    };
    auto turned = [](objfile::Waypoint w, float ry) {
        w.ry = ry;
        return w;
    };
    const Case cases[] = {
        {"a turn between waypoints is a curve", {wp(0, 1, 0), turned(wp(2, 1, 0), q)}, true, true, true},
        {"one shared rotation stays a constant", {turned(wp(0, 1, 0), 0.5f), turned(wp(2, 1, 0), 0.5f)}, false,
         true, true},
        {"identical positions stay at the first waypoint", {wp(0, 1, 0), turned(wp(0, 1, 0), q)}, true, false,
         true},
        {"no turn at all: the platform does not turn", {wp(0, 1, 0), wp(2, 1, 0)}, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Object b;
        b.waypoints = c.path;
        fresh();
        ASSERT_EQ(load_objects(objfile::objects(13, {b})), 1);
        // A channel without a curve has a null entry in set, and its value is then looked for in
        // constants at the same channel number.
        const kaanimcurveset_s *set = ObjectAnim[0]->chunks[0]->animcurvesets[0];
        EXPECT_EQ(set->set[KAANIM_CH_RY] != nullptr, c.turn_curve);
        EXPECT_EQ(set->set[KAANIM_CH_TX] != nullptr, c.moves);
        if (!c.turn_curve) {
            EXPECT_FLOAT_EQ(set->constants[KAANIM_CH_RY], c.path[0].ry);
        }
        // The masked flag is compared with 1 itself, so the check depends on TER_PLAT_ROTATING
        // being the lowest bit.
        EXPECT_EQ(CurTerr->platdata[ObjectPath[0].platform].flags & TER_PLAT_ROTATING, c.rotating ? 1 : 0);
        for (int t = 0; t < 4; t++)
            tick();
        const float *m = ObjectInstAnim[0].mtx.m;
        EXPECT_NEAR(m[5], 1.0f, 1e-5f) << "turned about Y only";
        // For a turn about Y, m[0] is the cosine of the angle: about 0 for the quarter turn and
        // 0.878 for 0.5. Only its size is compared. By now four ticks have brought the object to
        // its second waypoint.
        EXPECT_NEAR(fabsf(m[0]), fabsf(cosf(c.path.back().ry)), 1e-4f);
        EXPECT_NEAR(at(0).x, c.path.back().x, 1e-4f);
        EXPECT_NEAR(m[13], 1.0f, 1e-5f);
    }
    // One waypoint: no animation; the object stands at it on its own matrix.
    Object still;
    still.waypoints = {wp(3, 1, 0)};
    fresh();
    ASSERT_EQ(load_objects(objfile::objects(13, {still})), 1);
    EXPECT_EQ(ObjectInstance[0].anim, nullptr);
    EXPECT_TRUE(near3(at(0), {3, 1, 0}));
    // The addresses are compared, not the contents: the platform must follow the instance's own
    // matrix, as there is no animation matrix to follow.
    EXPECT_EQ(CurTerr->platdata[ObjectPath[0].platform].curmtx, &ObjectInstance[0].mtx);
}

TEST_F(ObjTest, AWaypointOfNoFramesTakesOne)
{
    // Two keys on one frame would divide by the zero frames between them.
    Object b;
    b.waypoints = {wp(0, 1, 0, 0), wp(2, 1, 0, 4), wp(2, 1, 3, 0)};
    ASSERT_EQ(load_objects(objfile::objects(13, {b})), 1);
    EXPECT_EQ(ObjectPath[0].waypoint_time[0], 1);
    EXPECT_EQ(ObjectPath[0].waypoint_time[2], 0) << "the last waypoint's frames lead nowhere";
    // The first leg is raised from 0 frames to 1, so the second waypoint is reached on tick 1 and
    // the third on tick 1 + 4 = 5. Tick 6 looks at the matrix once more after the end.
    for (int t = 1; t <= 6; t++) {
        tick();
        for (int k = 0; k < 16; k++)
            ASSERT_TRUE(isfinite(ObjectInstAnim[0].mtx.m[k])) << "tick " << t;
        if (t == 1) {
            EXPECT_TRUE(near3(at(0), {2, 1, 0})) << str(at(0));
        }
        if (t == 5) {
            EXPECT_TRUE(near3(at(0), {2, 1, 3})) << str(at(0));
        }
    }
}

// Each case sets switches, player position or platform contact before a tick and then writes down
// whether the play flag is set. The resulting string is compared whole, so a start or stop one
// tick off shows in its place.
TEST_F(ObjTest, SwitchRulesStartAndStopTheAnimation)
{
    // The path takes 4 frames; each character is one tick after the load:
    // P when the object plays after it.
    struct World {
        ObjTest *t;
        int tick;
        // Index 3 matches the switch_id that each case's object is given.
        void switch_on(bool on) { object_switches[3] = on; }
        // What is registered is the address of the fixture's player, so the position has to live
        // in the fixture and not in a local of this function.
        void player_at(float d) { t->player = {d, 1, 0}, edppRegisterPointerToGameCharLocation(&t->player); }
        // Reports contact with the object's platform. It reads the platform number that the load
        // stores, so no case calls it at tick 0, which comes before the load.
        void stand() { PlatImpactId = ObjectPath[0].platform; }
    };
    struct Case {
        const char *what;
        int type;
        float var, delay;
        int loop;
        std::function<void(World &)> world; // before each tick; tick 0 before the load
        const char *playing;
        int switch_after; // -1: not looked at
    };
    const Case cases[] = {
        {"0 without a loop plays once and rests at the end", 0, 0, 0, 0, [](World &) {}, "PPP--", -1},
        {"1 plays while the switch is on", 1, 0, 0, 0, [](World &w) { w.switch_on(w.tick >= 2 && w.tick <= 4); },
         "-PPP--", -1},
        {"2 starts once on the switch and clears it at the end", 2, 0, 0, 0,
         [](World &w) { if (w.tick == 2) w.switch_on(true); }, "-PPP--", 0},
        {"3 loops from the switch on", 3, 0, 0, 0, [](World &w) { w.switch_on(w.tick == 2); }, "-PPPPP", -1},
        {"4 plays while the player is near", 4, 2, 0, 0, [](World &w) { w.player_at(w.tick <= 2 ? 1.0f : 5.0f); },
         "PP---", -1},
        {"5 starts once near and clears the switch at the end", 5, 2, 0, 0,
         [](World &w) {
             if (w.tick == 0)
                 w.switch_on(true);
             // The switch_var of 2 is the reach: a player 5 away starts nothing, and one at
             // distance 1 from tick 2 on starts the object on that tick.
             w.player_at(w.tick < 2 ? 5.0f : 1.0f);
         },
         "-PPP-P", 0},
        {"6 loops once the player came near", 6, 2, 0, 0, [](World &w) { w.player_at(w.tick <= 2 ? 1.0f : 5.0f); },
         "PPPP", -1},
        {"7 runs on for 10 frames after the player steps off", 7, 0, 0, 1,
         [](World &w) { if (w.tick == 1) w.stand(); }, "PPPPPPPPPP--", -1},
        {"8 waits its delay after the player lands, once", 8, 0, 2, 0,
         [](World &w) {
             // Tick 0 comes before the load, so the switch is already on when the object is read,
             // and the 0 expected afterwards shows that the rule cleared it. Contact on tick 2
             // gives five playing ticks: the delay of 2 plus the 3 that the same path shows under
             // rule 0.
             if (w.tick == 0)
                 w.switch_on(true);
             if (w.tick == 2)
                 w.stand();
         },
         "-PPPPP-", 0},
        {"9 loops once the player stood on it", 9, 0, 0, 0, [](World &w) { if (w.tick == 2) w.stand(); }, "-PPPP",
         -1},
        {"an unknown rule changes nothing", 99, 0, 0, 0, [](World &) {}, "---", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The switches and the registered player location are globals that would otherwise carry
        // over from one case to the next.
        memset(object_switches, 0, sizeof object_switches);
        ed_loc = nullptr;
        Object b;
        b.switch_type = c.type, b.switch_id = 3, b.switch_var = c.var, b.switch_delay = c.delay, b.loop = c.loop;
        b.waypoints = {wp(0, 1, 0), wp(2, 1, 0, 0)};
        fresh();
        World w{this, 0};
        c.world(w);
        ASSERT_EQ(load_objects(objfile::objects(13, {b})), 1);
        std::string got;
        // The expected string sets the number of ticks: one character is added after each until
        // the lengths match.
        for (w.tick = 1; got.size() < strlen(c.playing); w.tick++) {
            c.world(w);
            tick();
            got += ObjectInstAnim[0].flags & KAINSTANIM_PLAY ? 'P' : '-';
        }
        EXPECT_EQ(got, c.playing);
        if (c.switch_after >= 0) {
            EXPECT_EQ(object_switches[3], c.switch_after);
        }
    }
    // The rewind of a player reset: back to the start time, waiting; the
    // first played tick leaves the wait at start + step + 1.
    Object b;
    b.start = 1;
    b.waypoints = {wp(0, 1, 0), wp(2, 1, 0, 0)};
    fresh();
    ASSERT_EQ(load_objects(objfile::objects(13, {b})), 1);
    tick();
    edobjResetAnimsToZero();
    EXPECT_FLOAT_EQ(ObjectInstAnim[0].time, 1.0f);
    EXPECT_EQ(ObjectInstAnim[0].flags & (KAINSTANIM_WAIT | KAINSTANIM_PLAY), KAINSTANIM_WAIT);
    tick();
    // With a start time of 1 and a step of 1 the sum is 1 + 1 + 1 = 3.
    EXPECT_FLOAT_EQ(ObjectInstAnim[0].time, 3.0f);
}

// The player is moved by the terrain code alone, against the platform the object drives, and must
// end up where the object does. No position is copied from the object to the player.
TEST_F(ObjTest, ThePlayerRidesTheObjects)
{
    struct Case {
        const char *what;
        std::vector<objfile::Waypoint> path;
        int type;
        float drop; // how high above the object the player starts
        int frames;
        kavec_s end;
    };
    // A one-shot object the player still stands on at its end starts again
    // on the next tick: the last case ends on the tick it arrives.
    const Case cases[] = {
        {"a sliding object carries the player along", {wp(0, 1, 0, 30), wp(0.9f, 1, 0, 0)}, 0, 0.06f, 40,
         {0.9f, 1, 0}},
        {"a rising object lifts the player", {wp(0, 1, 0, 30), wp(0, 1.6f, 0, 0)}, 0, 0.06f, 40, {0, 1.6f, 0}},
        {"an object that does not move holds the player", {wp(0, 1, 0, 30), wp(0, 1, 0, 0)}, 0, 0.06f, 40,
         {0, 1, 0}},
        {"one that waits for the player starts when it lands", {wp(0, 1, 0, 30), wp(0.9f, 1, 0, 0)}, 8, 0.4f, 38,
         {0.9f, 1, 0}},
    };
    // A fatal assertion in here leaves just the lambda, which skips the remaining cases.
    om_test::on_console_thread([&] {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            fresh();
            Object b;
            b.switch_type = c.type;
            b.waypoints = c.path;
            ASSERT_EQ(load_objects(objfile::objects(13, {b})), 1);
            kavec_s p = {c.path[0].x, c.path[0].y + c.drop, c.path[0].z};
            uint8_t st[2] = {0, 0};
            // Cleared before and after each case, so that what one player stood on is not taken
            // over by the next.
            CurTrackInfo = nullptr;
            int landed = -1, started = -1;
            for (int f = 0; f < c.frames; f++) {
                // The object moves first and the player is then settled on its new place. The play
                // flag is read between the two, so a landing found in this frame can be seen by
                // the object on the next tick at the earliest.
                tick();
                if (started < 0 && (ObjectInstAnim[0].flags & KAINSTANIM_PLAY))
                    started = f;
                // Set afresh each frame, so the fall stays at 0.05 a frame and does not build up.
                // It is passed by pointer, and a change made by the call is not carried on.
                kavec_s mom = {0, -0.05f, 0};
                NewTerrainScaleY__retail(&p, &mom, st, 0, 0.0f, 0.5f, 1.0f);
                if (landed < 0 && st[1])
                    landed = f;
            }
            EXPECT_NEAR(p.x, c.end.x, 0.06f);
            EXPECT_NEAR(p.y, c.end.y, 0.03f);
            EXPECT_NEAR(p.z, c.end.z, 0.06f);
            EXPECT_TRUE(near3(at(0), c.end, 1e-3f)) << str(at(0));
            ASSERT_GE(landed, 0) << "the player stood on the object";
            if (c.type == 8) {
                EXPECT_EQ(started, landed + 1) << "it starts on the tick after the landing";
            }
            CurTrackInfo = nullptr;
        }
    });
}

TEST_F(ObjTest, SoundsPlayByPeriodOrAnimationTime)
{
    struct Case {
        const char *what;
        objfile::Sound sound;
        bool moving;
        int ticks;
        uint32_t plays;
    };
    // The periodic counts follow from the ticks: 90 / 30 = 3 plays, while a period of 0.25 or -4
    // is held to one play a frame and gives 20 in 20. The timed sound plays once per round of a
    // 4-frame loop, so 20 / 4 = 5.
    const Case cases[] = {
        {"a period of 30 plays once every 30 frames", {"Clank", 1, 30}, false, 90, 3},
        {"a period below one frame plays every frame", {"Clank", 1, 0.25f}, false, 20, 20},
        {"a negative period plays every frame", {"Clank", 1, -4}, false, 20, 20},
        {"a timed sound plays as the looping path passes its time", {"Ding", 2, 3}, true, 20, 5},
        {"a timed sound on an object that does not move never plays", {"Ding", 2, 3}, false, 20, 0},
        {"an unknown name is dropped", {"Nope", 1, 1}, false, 20, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Object b;
        b.loop = 1;
        b.waypoints = c.moving ? std::vector<objfile::Waypoint>{wp(0, 1, 0), wp(2, 1, 0, 0)}
                               : std::vector<objfile::Waypoint>{wp(0, 1, 0)};
        b.sounds = {c.sound};
        fresh();
        ASSERT_EQ(load_objects(objfile::objects(13, {b})), 1);
        // The counter runs on across the cases, so the plays of this one are taken as a
        // difference.
        uint32_t before = sounds_played();
        for (int t = 0; t < c.ticks; t++)
            tick();
        EXPECT_EQ(sounds_played() - before, c.plays);
        EXPECT_EQ(ObjectPath[0].sound_count, std::string(c.sound.name) == "Nope" ? 0 : 1);
    }
    // A dropped sound makes room: the next moves down with what it holds.
    Object b;
    b.waypoints = {wp(0, 1, 0)};
    // The unknown sound comes first, so Ding has to move from slot 1 to slot 0. Name, key and
    // timing are all checked there, and a timing of 5 would mean that the dropped sound's value
    // stayed behind.
    b.sounds = {{"Nope", 1, 5}, {"Ding", 2, 7}};
    fresh();
    ASSERT_EQ(load_objects(objfile::objects(13, {b})), 1);
    EXPECT_EQ(ObjectPath[0].sound_count, 1);
    EXPECT_STREQ(ObjectPath[0].emit.sound_name[0], "Ding");
    EXPECT_EQ(ObjectPath[0].emit.sound_key[0], 1);
    EXPECT_FLOAT_EQ(ObjectPath[0].emit.sound_timing[0], 7.0f);
}

TEST_F(ObjTest, ParticleEmittersShootAtTheirRates)
{
    struct Case {
        const char *what;
        objfile::Particle p;
        int type; // 99: never plays
        int ticks, shots;
    };
    // A positive rate is shots per frame, so 2 over 10 ticks gives 20. A negative one is the
    // number of frames per shot, so -3 over 9 ticks gives 3. The largest int must give none,
    // neither overflowing nor shooting part of them.
    const Case cases[] = {
        {"two shots a frame", {"Spark", 2, 0}, 0, 10, 20},
        {"one shot every third frame", {"Spark", -3, 0}, 0, 9, 3},
        {"a rate of 0 shoots nothing", {"Spark", 0, 0}, 0, 9, 0},
        {"a switched emitter of a stopped object shoots nothing", {"Spark", 1, 1}, 99, 6, 0},
        {"an unknown effect is dropped", {"Nope", 1, 0}, 0, 6, 0},
        {"a rate past every pool shoots nothing", {"Spark", INT32_MAX, 0}, 0, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The shots are compared as a plain total and not as a difference, so each case sets the
        // debris up anew before it loads.
        DebrisSetup();
        effecttypes[1].varkey = -1;
        Object b;
        b.loop = 1;
        // Rule 99 is one the switch test shows to leave the play flag alone, which gives the
        // switched emitter an object that never plays.
        b.switch_type = c.type;
        b.waypoints = {wp(0, 1, 0, 30), wp(2, 1, 0, 0)};
        b.particles = {c.p};
        fresh();
        ASSERT_EQ(load_objects(objfile::objects(13, {b})), 1);
        for (int t = 0; t < c.ticks; t++)
            tick();
        EXPECT_EQ(shots(), c.shots);
        EXPECT_EQ(ObjectPath[0].particle_count, std::string(c.p.name) == "Nope" ? 0 : 1);
    }
    // A switched emitter on a playing object.
    DebrisSetup();
    effecttypes[1].varkey = -1;
    Object b;
    b.loop = 1;
    b.waypoints = {wp(0, 1, 0, 30), wp(2, 1, 0, 0)};
    // The dropped emitter has a rate of 5 and stands first. Six ticks of Spark at 1 a frame make 6
    // shots; a rate left behind in slot 0 would make 30.
    b.particles = {{"Nope", 5, 0}, {"Spark", 1, 1}};
    ASSERT_EQ(load_objects(objfile::objects(13, {b})), 1);
    for (int t = 0; t < 6; t++)
        tick();
    EXPECT_EQ(shots(), 6);
    EXPECT_EQ(ObjectPath[0].particle_count, 1);
    EXPECT_EQ(ObjectPath[0].emit.particle_rate[0], 1) << "the emitter after the dropped one moved down";
}

namespace {

std::vector<float> drawn_x; // the x of every object drawn (to the nearest whole), in order
int fake_clip(const kavec_s *, const kavec_s *, const kamtx_s *local)
{
    // Takes the place of the clip test, so an object gets here only if it was not dropped before
    // that. Reporting it as inside leaves the range and the scene's object count to decide what is
    // drawn. Rounding lets positions from a path be compared as exact floats.
    drawn_x.push_back(roundf(local->m[12]));
    return KARNDR_CLIP_IN;
}

} // namespace

TEST_F(ObjTest, ObjectsAreDrawnWithinTheirRange)
{
    // Objects on the x axis, the camera at the origin: those beyond 40
    // (times the draw-range factor) are not drawn; a moving one is drawn
    // where its path took it.
    std::vector<Object> list(4);
    list[0].waypoints = {wp(39, 1, 0)};
    list[1].waypoints = {wp(41, 1, 0)};
    list[2].waypoints = {wp(30, 1, 0, 4), wp(38, 1, 0, 0)};
    list[3].waypoints = {wp(38, 1, 0, 4), wp(44, 1, 0, 0)};
    // These two use the second special, which matters at the end: once the scene has a single
    // object, their index is past it.
    list[1].special = list[3].special = objfix::kSpecials[1];
    ASSERT_EQ(load_objects(objfile::objects(13, list)), 1);
    // Four ticks finish both paths, so the third object has come from 30 to 38 and the fourth has
    // left 38 for 44.
    for (int t = 0; t < 4; t++)
        tick();
    kagobj_s gobj[2] = {};
    gobj[0].count = gobj[1].count = 1;
    kagobj_s *gobjs[2] = {&gobj[0], &gobj[1]};
    sc.scene.numgobjs = 2;
    sc.scene.gobjs = gobjs;
    // The view settings, the camera and the clip function are globals of the renderer; they are
    // kept here and put back at the end for the tests that follow.
    const om_wide_s wide = om_wide;
    const kacamera_s camera = global_camera;
    auto clip = om_rndr_clip;
    KaMtxSetIdentity(&global_camera.mtx);
    om_rndr_clip = fake_clip;
    struct Case {
        float draw_scale;
        std::vector<float> drawn;
    };
    // The factors give ranges of 40, 48 and 20. The first keeps the objects at 39 and 38, the
    // second all four in slot order, and the third none.
    const Case cases[] = {{1.0f, {39, 38}}, {1.2f, {39, 41, 38, 44}}, {0.5f, {}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.draw_scale);
        om_wide.draw_scale = c.draw_scale;
        for (kainstance_s &i : ObjectInstance)
            i.flags.bits &= ~(uint32_t)KAINST_DRAWN; // a culled object's bit is left as it was
        drawn_x.clear();
        edobjRenderObjects(&sc.scene);
        EXPECT_EQ(drawn_x, c.drawn);
        for (int i = 0; i < 4; i++) {
            bool in = std::find(c.drawn.begin(), c.drawn.end(), roundf(at(i).x)) != c.drawn.end();
            EXPECT_EQ((ObjectInstance[i].flags.bits & KAINST_DRAWN) != 0, in) << i;
        }
    }
    // A scene of fewer objects than the level's (a second part's scene):
    // an index past its objects draws nothing.
    sc.scene.numgobjs = 1;
    // At a range of 48 all four objects are near enough, so the ones at 41 and 44 can be missing
    // only because of their index.
    om_wide.draw_scale = 1.2f;
    drawn_x.clear();
    edobjRenderObjects(&sc.scene);
    EXPECT_EQ(drawn_x, (std::vector<float>{39, 38}));
    om_rndr_clip = clip;
    global_camera = camera;
    om_wide = wide;
    // The scene still points at arrays on this function's stack, so it is emptied before they go
    // away.
    sc.scene.numgobjs = 0;
    sc.scene.gobjs = nullptr;
}
