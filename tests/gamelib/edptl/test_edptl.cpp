// Particle-effect files of every layout the editor wrote, read into the
// type table and the placed emitters: record sizes per version, the slot
// table, the merge of the shared file, counts held to the tables, the
// per-type particle count, and the emitters started afterwards.
#include "gamelib/edptl.h"

#include <vector>

#include "gamelib/edfile.h"
#include "tests/gamelib/debris/debris_fixture.h"
#include "tests/gamelib/edptl/ptlfile.h"
#include "tests/support/om_seeds.h"

using debfix::DebrisTest;
using ptlfile::Bytes;

namespace {

class EdPtlTest : public DebrisTest {
protected:
    void SetUp() override
    {
        DebrisTest::SetUp();
        edppDestroyAllEffects();
        for (edppptl_s &e : edpp_ptls)
            e.key = -1;
    }
    int load(const std::string &bytes, int tag = EDPP_TAG_LEVEL)
    {
        kafile_host0::file("lvl.ptl", bytes);
        return edppLoadEffects("lvl.ptl", tag);
    }
    int merge(const std::string &bytes, int tag = 0)
    {
        kafile_host0::file("more.ptl", bytes);
        return edppMergeEffects("more.ptl", tag);
    }
    // A version 4+ file of n types named T0.., then the emitters.
    static Bytes file(int v, int n, const std::vector<ptlfile::Emitter> &em = {})
    {
        Bytes o;
        o.i32(v).i32(n);
        for (int i = 0; i < n; i++) {
            ptlfile::Type t;
            std::string nm = "T" + std::to_string(i);
            t.name = nm.c_str();
            ptlfile::type(o, v, t);
        }
        o.i32((int32_t)em.size());
        for (const ptlfile::Emitter &e : em)
            ptlfile::emitter(o, v, e);
        return o;
    }
};

TEST_F(EdPtlTest, RecordSizesOfEveryVersion)
{
    struct Case {
        int version;
        size_t type_bytes, emitter_bytes;
    };
    const Case cases[] = {{4, 787, 0},  {5, 787, 36}, {6, 795, 36},  {7, 787, 36},  {8, 787, 40},  {9, 787, 52},
                          {10, 791, 52}, {11, 839, 52}, {12, 839, 60}, {13, 839, 64}, {14, 839, 64}, {15, 839, 66}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        Bytes t;
        ptlfile::type(t, c.version, {});
        EXPECT_EQ(t.b.size(), c.type_bytes);
        if (c.emitter_bytes) {
            Bytes e;
            ptlfile::emitter(e, c.version, {});
            EXPECT_EQ(e.b.size(), c.emitter_bytes);
        }
        // Two types and two emitters read back whole: the second of each
        // starts where the reader left the first.
        ptlfile::Emitter e1, e2;
        e1.name = "T1";
        e2.name = "T0";
        e2.x = 9.0f;
        ASSERT_EQ(load(file(c.version, 2, c.version >= 5 ? std::vector<ptlfile::Emitter>{e1, e2}
                                                          : std::vector<ptlfile::Emitter>{}).b),
                  1);
        EXPECT_STREQ(effecttypes[2].name, "T1");
        EXPECT_EQ(effecttypes[2].farcut, c.version >= 6 ? 30.0f : 25.0f);
        EXPECT_EQ(effecttypes[2].drawcut, c.version >= 10 ? 7.0f : 0.0f);
        if (c.version >= 5) {
            EXPECT_EQ(edpp_ptls[1].pos.x, 9.0f);
            EXPECT_EQ(edpp_ptls[1].type, 1);
            EXPECT_EQ(edpp_ptls[0].type, 2);
            EXPECT_EQ(edpp_ptls[2].key, -1);
            EXPECT_EQ(edpp_ptls[0].restitution, c.version >= 13 ? 0.5f : 0.9f);
            EXPECT_EQ(edpp_ptls[0].group, 0);
        }
    }
}

TEST_F(EdPtlTest, Version4FillsSlotsFromOneAndCopiesNullBehind)
{
    ASSERT_EQ(load(file(4, 3).b), 1);
    EXPECT_EQ(effect_types_used, 4);
    EXPECT_STREQ(effecttypes[0].name, "null");
    EXPECT_STREQ(effecttypes[3].name, "T2");
    EXPECT_STREQ(effecttypes[4].name, "null");
    EXPECT_EQ(debtab[3], &effecttypes[3]);
    EXPECT_EQ(debtab[4], nullptr);
    for (const debinfo_s &t : effecttypes) {
        EXPECT_EQ(t.varkey, -1);
        EXPECT_EQ(t.DmaDebTypePointer, nullptr);
    }
}

TEST_F(EdPtlTest, OldVersionsMarkTheirSlotsAndStoreNoEmitterNames)
{
    // Version 3: n records from slot 0, the 128-word slot table, then 256
    // old emitter records of 28 bytes.
    Bytes o;
    o.i32(3).i32(3);
    for (const char *nm : {"null", "A", "B"}) {
        ptlfile::Type t;
        t.name = nm;
        t.ncollpts = 12; // more than a key keeps
        ptlfile::type(o, 3, t);
    }
    for (int i = 0; i < 128; i++)
        o.i32(i == 0 || i == 2 ? 1 : 0);
    for (int i = 0; i < 256; i++)
        o.f(0).f(0).f((float)i).i32(i == 5 ? 2 : 77).i32(i == 5 || i == 6 ? 0 : -1).i32(0x10001).i32(3);
    ASSERT_EQ(load(o.b), 1);
    EXPECT_EQ(effect_types_used, 2);
    EXPECT_EQ(debtab[1], nullptr);
    EXPECT_EQ(debtab[2], &effecttypes[2]);
    EXPECT_EQ(effecttypes[2].ncollpts, DEB_COLLPTS);
    EXPECT_EQ(effecttypes[2].sounds[0].id, -1);
    EXPECT_STREQ(edpp_ptls[5].name, "B");
    EXPECT_EQ(edpp_ptls[5].emitrotz, 1) << "the low 16 bits";
    EXPECT_EQ(edpp_ptls[6].name[0], '\0') << "type 77 is no slot";
    EXPECT_EQ(edpp_ptls[7].key, -1);
}

// Without a release's renumbering the effect files' sound ids are played as
// written: 0 and higher ids alike, and -1 stays none.
TEST_F(EdPtlTest, SoundIdsKeepTheirNumbersWithoutARenumbering)
{
    for (int32_t id : {0, 12, 196, 250, -1}) {
        SCOPED_TRACE(id);
        Bytes o;
        o.i32(11).i32(1);
        ptlfile::Type t;
        t.sound = id;
        ptlfile::type(o, 11, t);
        o.i32(0);
        ASSERT_EQ(load(o.b), 1);
        EXPECT_EQ(effecttypes[1].sounds[0].id, id);
        EXPECT_EQ(effecttypes[1].sounds[1].id, -1);
    }
}

TEST_F(EdPtlTest, CountsAreHeldToTheirTables)
{
    struct Case {
        const char *what;
        int version, stored, claimed, used;
    };
    const Case cases[] = {
        {"more types than slots after null", 4, 130, 130, 128},
        {"a negative count", 4, 0, -5, 1},
        {"more types than slots from zero", 2, 129, 129, 128},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        edppDestroyAllEffects();
        Bytes o;
        o.i32(c.version).i32(c.claimed);
        for (int i = 0; i < c.stored; i++)
            ptlfile::type(o, c.version, {});
        if (c.version <= 3)
            for (int i = 0; i < 128; i++)
                o.i32(1);
        // One emitter behind the types must still be read in its place.
        ptlfile::Emitter e;
        e.name = "null";
        o.i32(1);
        ptlfile::emitter(o, 8, e);
        if (c.version >= 5)
            ASSERT_EQ(load(o.b), 1);
        else
            ASSERT_EQ(load(o.b, 0), 1);
        EXPECT_EQ(effect_types_used, c.used);
    }
    // A file of version 16 is refused before anything changes.
    EXPECT_EQ(load(file(16, 1).b), 0);
    EXPECT_EQ(effect_types_used, 128);
}

// A type count larger than the file holds stops at the file's end: a type
// that starts inside the file is read, none after it. The first row is an
// 8-byte file whose count once kept the loader reading for hours.
TEST_F(EdPtlTest, ACountPastTheFileStopsAtItsEnd)
{
    struct Case {
        const char *what;
        int version, stored, claimed, extra, used;
    };
    const Case cases[] = {
        {"no type behind the count", 4, 0, 553648128, 0, 1},
        {"one type fewer than counted", 4, 2, 3, 0, 3},
        {"a third type starts at the last byte", 4, 2, 3, 1, 4},
        {"every type there", 4, 3, 3, 0, 4},
        {"version 11 records", 11, 1, 1000, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        edppDestroyAllEffects();
        Bytes o;
        o.i32(c.version).i32(c.claimed);
        for (int i = 0; i < c.stored; i++)
            ptlfile::type(o, c.version, {});
        for (int i = 0; i < c.extra; i++)
            o.b.push_back('\0');
        ASSERT_EQ(load(o.b, 0), 1);
        EXPECT_EQ(effect_types_used, c.used);
    }
}

TEST_F(EdPtlTest, MergesAppendAfterTheUsedSlotsUpToTheTable)
{
    ASSERT_EQ(load(file(4, 4).b), 1);
    EXPECT_EQ(effect_types_used, 5);
    EXPECT_EQ(merge(file(4, 130).b), 1);
    EXPECT_EQ(effect_types_used, 128) << "only 123 of 130 were read";
    EXPECT_STREQ(effecttypes[5].name, "T0");
    EXPECT_STREQ(effecttypes[127].name, "T122");
    EXPECT_EQ(effecttypes[127].source, 0);
    EXPECT_EQ(merge(file(1, 1).b), 0) << "versions 0 and 1 are not merged";

    // The merge first closes the holes, moving the placed emitters and their
    // keys with their types.
    ASSERT_EQ(load(file(5, 4, {{"T3"}}).b), 1);
    edppRestartAllEffectsInLevel();
    int key = edpp_ptls[0].key;
    ASSERT_NE(key, -1);
    debtab[2] = nullptr;
    effect_types_used = 4;
    Bytes v3;
    v3.i32(3).i32(2);
    ptlfile::Type skipped, kept;
    skipped.name = "slot0";
    kept.name = "Merged";
    ptlfile::type(v3, 3, skipped);
    ptlfile::type(v3, 3, kept);
    EXPECT_EQ(merge(v3.b), 1);
    EXPECT_STREQ(effecttypes[3].name, "T3");
    EXPECT_EQ(edpp_ptls[0].type, 3);
    EXPECT_EQ(debkeydata[key].type, 3);
    EXPECT_STREQ(effecttypes[4].name, "Merged");
    EXPECT_EQ(effect_types_used, 5);
}

TEST_F(EdPtlTest, ParticleCountsCoverOneLifetimeOfTheCycle)
{
    struct Case {
        const char *what;
        float life;
        int16_t genrate, ontime, onrand, offtime;
        int want;
    };
    const Case cases[] = {
        {"4 on-periods of 10 in 120 frames", 2.0f, 2, 10, 0, 20, 80},
        {"always on", 1.0f, 3, 1, 0, 0, 180},
        {"one in four frames", 1.0f, -4, 1, 0, 0, 15},
        {"no frames", 0.0f, 5, 1, 0, 0, 1},
        {"no on-time", 1.0f, 5, 0, 0, 10, 1},
        {"an off-time that never ends", 1.0f, 1, 7, 0, -1, 7},
        {"a lifetime of years saturates", 3.0e7f, 100, 1, 0, 0, INT16_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        debinfo_s t = debfix::plain_type("Count");
        t.life = c.life;
        t.genrate = c.genrate;
        t.ontime = c.ontime;
        t.onrand = c.onrand;
        t.offtime = c.offtime;
        UpdateTotalPtls(&t);
        EXPECT_EQ(t.totalptls, c.want);
    }
}

TEST_F(EdPtlTest, PlacedEmittersStartWithTheirSettings)
{
    ptlfile::Emitter a, gone;
    a.name = "T1";
    a.x = 4.0f;
    a.rotz = 0x4000;
    a.trigger = 1;
    a.switchid = 9;
    a.group = 2;
    gone.name = "Nowhere";
    ASSERT_EQ(load(file(15, 2, {a, gone}).b), 1);
    edppRestartAllEffectsInLevel();
    int key = edpp_ptls[0].key;
    ASSERT_NE(key, -1);
    const debkeydatatype_s &k = debkeydata[key];
    EXPECT_EQ(k.type, 2);
    EXPECT_EQ(k.pos.x, 4.0f);
    EXPECT_EQ(k.trigger, 1);
    EXPECT_EQ(k.switchid, 9);
    EXPECT_EQ(k.group, 2);
    EXPECT_EQ(k.restitution, 0.5f);
    EXPECT_NEAR(k.orient.m[0], 0.0f, 1e-6f) << "turned a quarter about Z";
    EXPECT_EQ(edpp_ptls[1].key, -1) << "a name not in the table stays unused";
    edppDestroyAllParticles();
    EXPECT_EQ(edpp_ptls[0].key, -1);
    EXPECT_EQ(freedebkeyptr, 0);
    ParticleReset();
    EXPECT_EQ(edpp_nextalloc, 0);
}

} // namespace

namespace {

// A file of version v holding n types (T0..) and then the emitters, one
// per name given; the emitter count word may claim more than are written.
Bytes limits_file(int v, int n, int emitters, int claimed = -1, int8_t collpts = 0)
{
    Bytes o;
    o.i32(v).i32(n);
    for (int i = 0; i < n; i++) {
        ptlfile::Type t;
        std::string nm = "T" + std::to_string(i);
        t.name = nm.c_str();
        t.ncollpts = collpts;
        ptlfile::type(o, v, t);
    }
    if (v <= 3)
        for (int i = 0; i < 128; i++)
            o.i32(1);
    o.i32(claimed < 0 ? emitters : claimed);
    for (int i = 0; i < emitters; i++) {
        ptlfile::Emitter e;
        e.name = "T0";
        e.x = (float)i;
        ptlfile::emitter(o, v < 5 ? 8 : v, e);
    }
    return o;
}

} // namespace

// Every count the reader holds to a table, at the table's size and one
// past: the records past a table are read past (so what follows stays in
// its place), never stored behind it.
TEST_F(EdPtlTest, EveryCountHoldsAtItsTableAndOnePastIsReadPast)
{
    struct row_s {
        const char *what;
        std::string (*file)(int p);
        void (*check)(int p, int loaded);
        int tag;
    };
    const row_s rows[] = {
        {"the last version read", [](int p) { return limits_file(15 + p, 1, 1).b; },
         [](int p, int loaded) {
             EXPECT_EQ(loaded, !p);
             EXPECT_EQ(effect_types_used, p ? 128 : 2) << "a refused file changes nothing";
         },
         EDPP_TAG_LEVEL},
        {"the first version read", [](int p) {
             // Version 0: 128 types and their slot marks, no count.
             Bytes o;
             o.i32(-p);
             for (int i = 0; i < 128; i++)
                 ptlfile::type(o, 0, {});
             for (int i = 0; i < 128; i++)
                 o.i32(i < 3);
             return o.b;
         },
         [](int p, int loaded) {
             EXPECT_EQ(loaded, !p);
             EXPECT_EQ(effect_types_used, p ? 128 : 3);
         },
         0},
        {"types filling the slots after null", [](int p) { return limits_file(5, 127 + p, 1).b; },
         [](int, int) {
             EXPECT_EQ(effect_types_used, 128);
             EXPECT_STREQ(effecttypes[127].name, "T126");
             EXPECT_EQ(edpp_ptls[0].type, 1) << "the emitter behind the types is read in its place";
         },
         EDPP_TAG_LEVEL},
        {"types filling the slots from zero", [](int p) { return limits_file(3, 128 + p, 0).b; },
         [](int, int) {
             EXPECT_EQ(effect_types_used, 128) << "the slot marks behind the types are read in their place";
             EXPECT_STREQ(effecttypes[127].name, "T127");
         },
         0},
        {"a type's collision points", [](int p) { return limits_file(5, 1, 0, -1, (int8_t)(8 + p)).b; },
         [](int, int) { EXPECT_EQ(effecttypes[1].ncollpts, 8); }, 0},
        {"a type's collision points below zero", [](int p) { return limits_file(5, 1, 0, -1, (int8_t)-p).b; },
         [](int, int) { EXPECT_EQ(effecttypes[1].ncollpts, 0); }, 0},
        {"the placed emitters", [](int p) { return limits_file(15, 1, 256 + p).b; },
         [](int, int) {
             EXPECT_EQ(edpp_ptls[255].key, 255);
             EXPECT_EQ(edpp_ptls[255].pos.x, 255.0f);
         },
         EDPP_TAG_LEVEL},
        {"the emitter count below zero", [](int p) { return limits_file(15, 1, 0, -p).b; },
         [](int, int) { EXPECT_EQ(edpp_ptls[0].key, -1); }, EDPP_TAG_LEVEL},
    };
    for (const row_s &r : rows)
        for (int p = 0; p <= 1; p++) {
            SCOPED_TRACE(std::string(r.what) + (p ? ", one past" : ", at the limit"));
            edppDestroyAllEffects();
            effect_types_used = 128;
            for (edppptl_s &e : edpp_ptls)
                e.key = -1;
            om_seed("edptl", r.what, p, r.file(p));
            int loaded = load(r.file(p), r.tag);
            r.check(p, loaded);
        }
}

// A merge fills the slots behind the used ones up to the table's end, and
// reads no type past it.
TEST_F(EdPtlTest, AMergeHoldsToTheTablesLastSlot)
{
    for (int p = 0; p <= 1; p++) {
        SCOPED_TRACE(p ? "one past" : "at the limit");
        ASSERT_EQ(load(file(4, 4).b), 1);
        ASSERT_EQ(effect_types_used, 5);
        EXPECT_EQ(merge(file(4, 123 + p).b), 1);
        EXPECT_EQ(effect_types_used, 128);
        EXPECT_STREQ(effecttypes[127].name, "T122");
    }
}
