// Identity keys: the same draws of two frames give the same keys, different
// draws different ones, and commands never blended get none. A few keys are
// pinned to values worked out apart from this code, from the mixing rules.
#include <gtest/gtest.h>

#include <stdint.h>

#include <set>
#include <vector>

#include "port/render/om_key.h"
#include "port/render/om_packet.h"

namespace {

// These addresses belong to no object, so the key code may use a pointer's value but must not read
// through it.
const void *at(uintptr_t a)
{
    return (const void *)a;
}

// The key state is one global, om_ik. Clearing it before and after a test restarts the occurrence
// counts and the frame and view numbers, so a test doesn't depend on those run before it.
class Key : public ::testing::Test {
protected:
    om_packet_s packet = {};
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    void clear()
    {
        // The two tables are heap memory owned by om_ik and must be freed before the assignment
        // below drops their pointers.
        SDL_free(om_ik.occ_keys);
        SDL_free(om_ik.occ_counts);
        om_ik = om_ik_s{};
    }
    // One draw of an object in its own scope: its first command's key.
    uint64_t draw(uintptr_t matrix, uintptr_t object, uint32_t kind = OM_CMD_DRAW)
    {
        // Two calls with the same arguments and no publish between them give different keys,
        // because the second scope counts as another occurrence.
        om_ik_saved_s saved;
        om_interp_begin(&saved, at(matrix), at(object));
        uint64_t k = om_interp_cmd(kind);
        om_interp_end(&saved);
        return k;
    }
};

TEST_F(Key, PinnedValues)
{
    // The order of the calls is part of the pinned values: moving a command, a site or a scope
    // changes the command number or the occurrence that goes into the keys after it.
    om_interp_key(at(0x1000));
    om_ik_saved_s saved;
    om_interp_begin(&saved, at(0x2000), at(0x3000));
    EXPECT_EQ(om_interp_cmd(OM_CMD_DRAW), 0x85f130a70eec97b7ull);
    EXPECT_EQ(om_interp_cmd(OM_CMD_VERTS), 0x28a40c08efc28f9full) << "the command number counts";
    om_interp_at(1, 2, 3);
    EXPECT_EQ(om_ik.site, 0x2d508949u);
    EXPECT_EQ(om_interp_cmd(OM_CMD_SKIN), 0x8081d6d6d18e9407ull) << "a site restarts the command number";

    om_ik_saved_s inner;
    om_interp_begin(&inner, at(0x9999), at(0x5000));
    EXPECT_EQ(om_interp_cmd(OM_CMD_DRAW), 0x6618a806bb47dffdull) << "a nested scope ignores its matrix";
    om_interp_end(&inner);
    om_interp_end(&saved);

    // The same matrix and object as the first scope, with no publish since, so only the occurrence
    // sets this key apart from the first one above.
    om_interp_begin(&saved, at(0x2000), at(0x3000));
    EXPECT_EQ(om_interp_cmd(OM_CMD_DRAW), 0x823ced83054d6cdull) << "the second occurrence";
    om_interp_end(&saved);

    om_interp_slot(at(0x4000), 5);
    EXPECT_EQ(draw(0x7777, 0x8888, OM_CMD_SPRITES), 0xadb3372d938bc5edull) << "a slot names the draw alone";
}

TEST_F(Key, OutsideAnyScopeThereIsNoKey)
{
    // A key object alone is not enough: without an open scope the result is 0, the value that
    // stands for no key.
    om_interp_key(at(0x1000));
    EXPECT_EQ(om_interp_cmd(OM_CMD_DRAW), 0u);
    om_ik_saved_s saved;
    om_interp_begin(&saved, at(1), at(2));
    om_interp_end(&saved);
    EXPECT_EQ(om_interp_cmd(OM_CMD_DRAW), 0u) << "closing the scope ends its keys";
}

TEST_F(Key, UnblendedKindsGetNoKeyInsideAScope)
{
    om_ik_saved_s saved;
    om_interp_begin(&saved, at(0x10), at(0x20));
    for (uint32_t kind = 0; kind < OM_CMD_KINDS; kind++) {
        // These five kinds return 0 and leave the command number alone, so adding or dropping one
        // of them in a scope does not shift the keys of the commands after it.
        bool unkeyed = kind == OM_CMD_CLEAR || kind == OM_CMD_RECT || kind == OM_CMD_TARGET ||
                       kind == OM_CMD_VOLUMES || kind == OM_CMD_WAVES;
        uint32_t before = om_ik.cmd_number;
        uint64_t k = om_interp_cmd(kind);
        EXPECT_EQ(k == 0, unkeyed) << "kind " << kind;
        EXPECT_EQ(om_ik.cmd_number, before + (unkeyed ? 0 : 1)) << "only keyed commands count";
    }
    om_interp_end(&saved);
}

// A frame of draws: some objects drawn more than once, nested scopes, sites.
std::vector<uint64_t> frame(int objects, int repeats)
{
    // One draw gives 9 keys: the DRAW, two SKINs at each of three joints, the SPRITES of the
    // nested scope and the final VERTS. The object is the same throughout and the matrix takes
    // only three values, so it is the key object that tells the draws apart.
    std::vector<uint64_t> keys;
    for (int r = 0; r < repeats; r++)
        for (int o = 0; o < objects; o++) {
            om_interp_key(at(0x100000 + o));
            om_ik_saved_s saved;
            om_interp_begin(&saved, at(0x200000 + (o % 3)), at(0x300000));
            keys.push_back(om_interp_cmd(OM_CMD_DRAW));
            for (uint32_t joint = 0; joint < 3; joint++) {
                om_interp_at(joint, 1, 0);
                keys.push_back(om_interp_cmd(OM_CMD_SKIN));
                keys.push_back(om_interp_cmd(OM_CMD_SKIN));
            }
            om_ik_saved_s inner;
            om_interp_begin(&inner, at(0), at(0x400000));
            keys.push_back(om_interp_cmd(OM_CMD_SPRITES));
            om_interp_end(&inner);
            // Ending the inner scope must bring back the outer site and command number, or this
            // key would not belong to the outer draw any more.
            keys.push_back(om_interp_cmd(OM_CMD_VERTS)); // after the inner scope, as before it
            om_interp_end(&saved);
            om_interp_key(nullptr);
        }
    return keys;
}

TEST_F(Key, RepeatedDrawsDifferAndMatchTheirCounterpartsNextFrame)
{
    struct row_s {
        int objects, repeats;
    } rows[] = {{1, 2}, {5, 3}, {700, 2}, {3000, 1}}; // the last two grow the occurrence table
    for (const row_s &r : rows) {
        std::vector<uint64_t> a = frame(r.objects, r.repeats);
        // Publishing empties the occurrence counts. Without it the second frame would go on
        // counting and none of its repeated names would match the first.
        om_interp_publish(&packet);
        std::vector<uint64_t> b = frame(r.objects, r.repeats);
        om_interp_publish(&packet);
        ASSERT_EQ(a, b) << r.objects << " objects x " << r.repeats;
        std::set<uint64_t> distinct(a.begin(), a.end());
        EXPECT_EQ(distinct.size(), a.size()) << "every command of the frame has its own key";
        EXPECT_EQ(distinct.count(0), 0u);
    }
    // Publishing empties the table but keeps its capacity, so a later frame of the same size need
    // not grow it again.
    EXPECT_GE(om_ik.occ_cap, 8192u);
    EXPECT_EQ(om_ik.occ_used, 0u) << "published: the table is empty";
}

TEST_F(Key, WithoutAPublishRepeatsCountOn)
{
    uint64_t first = draw(1, 2);
    uint64_t second = draw(1, 2);
    EXPECT_NE(first, second);
    om_interp_publish(&packet);
    // After the publish the counts start over, so the first and second draws get their old keys
    // back in the same order.
    EXPECT_EQ(draw(1, 2), first);
    EXPECT_EQ(draw(1, 2), second);
}

TEST_F(Key, WhatNamesADraw)
{
    uint64_t base = draw(0x10, 0x20);
    // Base was the first occurrence of its names. With the counts emptied, the draws below are
    // first occurrences too, so a different key must come from the changed name and not from the
    // count.
    om_interp_publish(&packet);
    EXPECT_NE(draw(0x11, 0x20), base) << "the matrix";
    EXPECT_NE(draw(0x10, 0x21), base) << "the object";
    om_interp_key(at(0x30));
    EXPECT_NE(draw(0x10, 0x20), base) << "the key object";
    om_interp_slot(at(0x40), 1);
    uint64_t slot1 = draw(0x10, 0x20);
    // Again the counts are emptied, so that the next draw under this slot is its first occurrence
    // and can equal slot1.
    om_interp_publish(&packet);
    EXPECT_EQ(draw(0x12, 0x34), slot1) << "a slot ignores the matrix, the object and the key object";
    om_interp_slot(at(0x40), 2);
    EXPECT_NE(draw(0x10, 0x20), slot1) << "the slot value";
}

TEST_F(Key, PublishCarriesTheCutAndNumbersFramesAndViews)
{
    EXPECT_EQ(om_interp_view(), 1u);
    EXPECT_EQ(om_interp_view(), 2u);
    // The cut is requested before the publish that is to carry it; that publish copies it into the
    // packet and clears the request.
    om_interp_snap();
    om_interp_publish(&packet);
    EXPECT_EQ(packet.snap, 1);
    EXPECT_EQ(om_interp_frame(), 1u);
    EXPECT_EQ(om_interp_view(), 1u) << "views count from 1 in every frame";
    om_interp_publish(&packet);
    EXPECT_EQ(packet.snap, 0) << "the cut marks one frame only";
    EXPECT_EQ(om_interp_frame(), 2u);
}

} // namespace
