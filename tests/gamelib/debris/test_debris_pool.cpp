// The pools under a random sequence of starts, frees, shots and ticks,
// checked after every step against what the test holds: every chunk has
// exactly one owner (the free stack, a key's ring or a pending chunk event),
// no free stack holds an entry twice, every running key is listed once, and
// once everything is freed and has died every chunk and control comes back.
#include "tests/gamelib/debris/debris_fixture.h"

#include <map>
#include <random>
#include <set>

using debfix::DebrisTest;

namespace {

const float kOrigin[3] = {0.0f, 0.0f, 0.0f};

struct Owners {
    std::map<const debchunk_s *, int> free, ring, events;
};

// Chunk events that own their chunk: given-up groups and variable-shot expiry.
bool owns_chunk(int kind)
{
    return kind >= DEB_CTL_UNDRAW && kind <= DEB_CTL_RELEASE;
}

void check_pools(const std::set<int> &held, const char *step)
{
    SCOPED_TRACE(step);
    Owners o;
    for (int i = freedebchkptr; i < DEB_CHUNKS; i++)
        ASSERT_EQ(++o.free[freedebchunks[i]], 1) << "a chunk is on the free stack twice";
    std::set<int> free_keys;
    for (int i = freedebkeyptr; i < DEB_KEYS; i++)
        ASSERT_TRUE(free_keys.insert(freedebkeys[i]).second) << "a key is on the free stack twice";
    for (int k : held)
        ASSERT_EQ(free_keys.count(k), 0u) << "key " << k << " is held and free";
    std::set<const debchunkctl_s *> listed;
    for (int s = 0; s < DEB_WHEEL; s++)
        for (const debchunkctl_s *c = debris_chunk_control_stack[s]; c; c = c->next) {
            ASSERT_TRUE(listed.insert(c).second) << "a control is listed twice";
            if (c->kind == DEB_CTL_DETACH || !owns_chunk(c->kind))
                continue;
            o.events[c->chunk]++;
        }
    ASSERT_EQ((int)listed.size(), freechunkcontrolsptr) << "controls lost or listed while free";
    std::map<const debkeydatatype_s *, int> in_wheel;
    for (int s = 0; s < DEB_WHEEL; s++)
        for (const debkeydatatype_s *k = debris_emitter_stack[s]; k; k = k->next)
            ASSERT_EQ(++in_wheel[k], 1) << "a key is listed twice";
    for (int i = 0; i < DEB_KEYS; i++) {
        if (free_keys.count(i))
            continue;
        const debkeydatatype_s &k = debkeydata[i];
        ASSERT_LE(k.nptls, k.nchunks * DEB_CHUNK_PTLS) << "key " << i << " rings past its chunks";
        for (int c = 0; c < k.nchunks; c++)
            o.ring[k.chunks[c]]++;
    }
    int owned = 0;
    for (auto &m : {o.free, o.ring, o.events})
        owned += (int)m.size();
    std::map<const debchunk_s *, int> all;
    for (auto &m : {o.free, o.ring, o.events})
        for (auto &e : m) {
            ASSERT_EQ(e.second, 1) << "a chunk has two owners of one kind";
            ASSERT_EQ(++all[e.first], 1) << "a chunk is owned twice";
        }
    ASSERT_LE(owned, DEB_CHUNKS);
}

} // namespace

TEST_F(DebrisTest, RandomStartsFreesAndTicksKeepEveryChunkWithOneOwner)
{
    debinfo_s a = debfix::plain_type("Spark");
    a.genrate = 3;
    a.totalptls = 100;
    a.ontime = 5;
    a.offtime = 7;
    debinfo_s b = debfix::plain_type("Bouncer");
    b.gsort = 9;
    b.gravity = -2.0f;
    b.emitspeed = 3.0f;
    b.life = 0.5f;
    b.totalptls = 40;
    debinfo_s c = debfix::plain_type("Puff");
    c.life = 0.2f;
    c.ncollpts = 3;
    c.collenv[0] = {0.0f, 1.0f};
    c.collenv[1] = {1.0f, 1.0f};
    int ta = add_type(2, a), tb = add_type(3, b), tc = add_type(4, c);
    const int types[] = {ta, tb, tc};

    std::mt19937 rng(20240607);
    std::set<int> held;
    std::vector<int> ints;
    const float here[3] = {1.0f, 2.0f, 3.0f};
    for (int step = 0; step < 4000; step++) {
        int op = (int)(rng() % 10);
        int type = types[rng() % 3];
        const char *what = "";
        if (op < 3) {
            int key = -1;
            AddDebrisEffect(&key, type, 0.0f, 0.0f, 0.0f);
            if (key != -1)
                held.insert(key);
            what = "start";
        } else if (op == 3) {
            int key = -1;
            AddFiniteShotDebrisEffect(&key, type, here, 1 + (int)(rng() % 3));
            what = "finite shot"; // frees itself; the throw-away int is not held
        } else if (op == 4) {
            AddVariableShotDebrisEffect(type, here, 1 + (int)(rng() % 40), (int16_t)rng(), (int16_t)rng());
            what = "variable shot";
        } else if (op == 5 && !held.empty()) {
            auto it = std::next(held.begin(), (long)(rng() % held.size()));
            int key = *it;
            held.erase(it);
            if (rng() % 2)
                DebFree(&key);
            else
                DebFreeInstantly(&key);
            EXPECT_EQ(key, -1);
            what = "free";
        } else if (op == 6 && !held.empty()) {
            int key = *std::next(held.begin(), (long)(rng() % held.size()));
            if (rng() % 2)
                DebrisOff(&key);
            else
                DebrisOn(&key);
            what = "on/off";
        } else {
            Debris(0);
            what = "tick";
        }
        check_pools(held, what);
        if (HasFatalFailure())
            return;
    }
    for (int key : held) {
        int k = key;
        DebFree(&k);
    }
    held.clear();
    for (int i = 0; i < 600; i++)
        Debris(0);
    check_pools(held, "drained");
    EXPECT_EQ(freedebchkptr, 0) << "chunks never came back";
    EXPECT_EQ(freechunkcontrolsptr, 0) << "controls never came back";
    int varkeys = 0;
    for (int t : types)
        varkeys += effecttypes[t].varkey != -1;
    EXPECT_EQ(freedebkeyptr, varkeys) << "only the variable-shot keys stay taken";
}

// Freeing a key at once while its given-up chunks and a finite shot's
// chunks wait for their events: the chunks come back exactly once.
TEST_F(DebrisTest, AnInstantFreeLeavesNoEventOnItsChunks)
{
    debinfo_s t = debfix::plain_type("Burst");
    t.totalptls = 64;
    int type = add_type(2, t);
    int key = -1;
    AddDebrisEffect(&key, type, 0.0f, 0.0f, 0.0f);
    Debris(0);
    ASSERT_EQ(debkeydata[key].nchunks, 2);
    // A shot of the same type shares the chunk pool; one event per chunk waits.
    AddVariableShotDebrisEffect(type, kOrigin, 5, 0, 0);
    int held = key;
    DebFreeInstantly(&key);
    EXPECT_EQ(key, -1);
    for (int s = 0; s < DEB_WHEEL; s++)
        for (const debchunkctl_s *c = debris_chunk_control_stack[s]; c; c = c->next)
            for (int i = freedebchkptr; i < DEB_CHUNKS; i++)
                EXPECT_NE(c->chunk, freedebchunks[i]) << "an event still names a free chunk";
    // A second free of the stale int changes nothing.
    DebFreeInstantly(&held);
    DebFree(&held);
    for (int i = 0; i < 200; i++)
        Debris(0);
    check_pools({}, "after");
    EXPECT_EQ(freedebchkptr, 0);
}

TEST_F(DebrisTest, PoolLimits)
{
    int type = add_type(2, debfix::plain_type("Any"));
    // The 257th effect on a fresh int finds no key.
    std::vector<int> keys(DEB_KEYS + 1, -1);
    for (int &k : keys)
        AddDebrisEffect(&k, type, 0, 0, 0);
    EXPECT_NE(keys[DEB_KEYS - 1], -1);
    EXPECT_EQ(keys[DEB_KEYS], -1);
    for (int &k : keys)
        DebFreeInstantly(&k);
    EXPECT_EQ(freedebkeyptr, 0);

    // A key may grow into all 256 chunks; a variable shot that needs the
    // 256th is dropped whole.
    int big = -1;
    AddDebrisEffect(&big, type, 0, 0, 0);
    DebReAlloc(&debkeydata[big], DEB_CHUNKS * DEB_CHUNK_PTLS);
    EXPECT_EQ(freedebchkptr, DEB_CHUNKS);
    DebFreeInstantly(&big);
    DebReAlloc(&debkeydata[DebAlloc()], (DEB_CHUNKS - 1) * DEB_CHUNK_PTLS);
    EXPECT_EQ(freedebchkptr, DEB_CHUNKS - 1);
    AddVariableShotDebrisEffect(type, kOrigin, 1, 0, 0);
    EXPECT_EQ(freedebchkptr, DEB_CHUNKS - 1) << "the shot took the last chunk";

    // With 511 controls in use, freeing a key of 3 chunks frees it at once.
    DebrisSetup();
    int k3 = -1;
    AddDebrisEffect(&k3, type, 0, 0, 0);
    DebReAlloc(&debkeydata[k3], 3 * DEB_CHUNK_PTLS);
    freechunkcontrolsptr = 511;
    DebFree(&k3);
    EXPECT_EQ(freedebchkptr, 0) << "the chunks went back at once";
    EXPECT_EQ(freechunkcontrolsptr, 511);
}
