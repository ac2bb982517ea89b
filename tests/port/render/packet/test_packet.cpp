// Frame packets: the slot hand-over against a model of what each side must
// see, the growth rule of the arrays, and a writer and a reader on two
// threads.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <random>
#include <thread>

#include "port/render/om_packet.h"

namespace {

// Puts the four slots back in their starting roles: one being built, one ready, one drawn now and
// one drawn before. The four indices must stay different, and om_fresh at 0 says no published
// packet is waiting. The arrays keep their memory from test to test.
void reset_slots()
{
    for (om_packet_s &p : om_slots)
        om_packet_reset(&p);
    om_building = 0;
    om_ready = 1;
    om_drawing = 2;
    om_drew = 3;
    om_seq = 0;
    om_fresh = 0;
}

// The slots are globals shared by all tests here, so they are reset on both sides of a test and
// sequence numbers start again from 1.
class Packet : public ::testing::Test {
protected:
    void SetUp() override { reset_slots(); }
    void TearDown() override { reset_slots(); }
};

// Builds a frame whose one command carries its mark.
void build(uint64_t mark)
{
    // Appends to whatever slot is being built now; the slot changes with a publish, so the pointer
    // is fetched anew each time. A failed ASSERT leaves only this helper, not the calling test.
    om_cmd_s *c = om_packet_cmd(om_packet_building());
    ASSERT_NE(c, nullptr);
    c->key = mark;
}

// Returns 0 for a null packet and for one that doesn't hold exactly one command. The tests use
// marks from 1 up, so 0 can't be mistaken for a real one.
uint64_t mark_of(const om_packet_s *p)
{
    return p && p->commands.count == 1 ? om_packet_cmds(p)[0].key : 0;
}

TEST_F(Packet, FirstPublishIsOneAndNothingBeforeIt)
{
    // A non-null start value, so the null seen afterwards must have been written by the take.
    const om_packet_s *prev = (const om_packet_s *)1;
    EXPECT_EQ(om_packet_take_pair(&prev), nullptr);
    EXPECT_EQ(prev, nullptr);

    build(77);
    EXPECT_EQ(om_packet_publish(1234), 1u);
    const om_packet_s *p = om_packet_take_pair(&prev);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->sequence, 1u);
    EXPECT_EQ(p->vblank_count, 1234u);
    EXPECT_EQ(mark_of(p), 77u);
    EXPECT_EQ(prev, nullptr) << "nothing was drawn before the first packet";
    // The publish moved building to another slot, and that slot must have been emptied before the
    // game side gets it.
    EXPECT_EQ(om_packet_building()->commands.count, 0u) << "the next frame starts empty";
}

TEST_F(Packet, HeaderFieldsSetBeforePublishTravel)
{
    om_packet_s *b = om_packet_building();
    // The value needs more than 32 bits, so a copy through a narrower type would show.
    b->edges = 0x123456789ull;
    b->snap = 1;
    om_packet_publish(5);
    const om_packet_s *p = om_packet_take();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->edges, 0x123456789ull);
    EXPECT_EQ(p->snap, 1);
}

TEST_F(Packet, TheNewestWinsAndThePreviousIsTheOneDrawnLast)
{
    build(1);
    om_packet_publish(0);
    const om_packet_s *prev = nullptr;
    EXPECT_EQ(mark_of(om_packet_take_pair(&prev)), 1u);
    build(2);
    om_packet_publish(0);
    build(3);
    om_packet_publish(0);
    const om_packet_s *p = om_packet_take_pair(&prev);
    EXPECT_EQ(p->sequence, 3u);
    EXPECT_EQ(mark_of(p), 3u);
    // The previous packet is the one the last take returned, not sequence - 1: with 3 taken after
    // 1, it is 1.
    EXPECT_EQ(mark_of(prev), 1u) << "packet 2 was never drawn";

    // No publish since: the same pair again.
    const om_packet_s *prev2 = nullptr;
    EXPECT_EQ(om_packet_take_pair(&prev2), p);
    EXPECT_EQ(prev2, prev);
}

// Random publishes and takes against a model: the newest is the last
// published, the previous is the newest of the last take that found a new
// packet, and a taken packet keeps its contents until the next take.
TEST_F(Packet, RandomHandOversMatchTheModel)
{
    // The fixed seed gives the same steps in each run, so a failing step number can be reproduced.
    std::mt19937 rng(7);
    uint64_t published = 0, newest = 0, previous = 0;
    const om_packet_s *held[2] = {nullptr, nullptr};
    uint64_t held_marks[2] = {0, 0};
    for (int step = 0; step < 20000; step++) {
        // Two draws in three publish, so several packets often pass between takes and the skipping
        // of undrawn ones is exercised.
        if (rng() % 3) {
            // The mark is the sequence plus 1000: packet 5 carries 1005, so a mark is never 0 and
            // can't be confused with a sequence number.
            build(published + 1 + 1000);
            ASSERT_EQ(om_packet_publish((uint32_t)step), published + 1);
            published++;
        } else {
            // The pair moves on only when something new was published. With newest 3 and published
            // 5 it becomes 5 and 3; a second take straight after leaves it so.
            if (published != newest) {
                previous = newest;
                newest = published;
            }
            const om_packet_s *prev = nullptr;
            const om_packet_s *p = om_packet_take_pair(&prev);
            ASSERT_EQ(p ? p->sequence : 0, newest) << step;
            ASSERT_EQ(prev ? prev->sequence : 0, previous) << step;
            if (p) {
                ASSERT_EQ(mark_of(p), newest + 1000);
            }
            if (prev) {
                ASSERT_EQ(mark_of(prev), previous + 1000);
            }
            held[0] = p;
            held[1] = prev;
            held_marks[0] = newest ? newest + 1000 : 0;
            held_marks[1] = previous ? previous + 1000 : 0;
        }
        // Publishing never touches what the main thread holds.
        for (int i = 0; i < 2; i++) {
            // Checked after publishes as well as takes: the held pointers lead straight into the
            // slots, so a publish that reused one would change its mark here.
            if (held[i]) {
                ASSERT_EQ(mark_of(held[i]), held_marks[i]) << step;
            }
        }
        // The four roles must name four different slots. If two shared one, the game side could
        // build into a packet the main thread is still reading.
        bool seen[4] = {};
        for (uint32_t s : {om_building, om_ready, om_drawing, om_drew}) {
            ASSERT_LT(s, 4u);
            ASSERT_FALSE(seen[s]);
            seen[s] = true;
        }
    }
}

TEST_F(Packet, ResetKeepsMemoryAndCapacity)
{
    om_packet_s *b = om_packet_building();
    uint32_t first = 0;
    ASSERT_NE(om_packet_verts(b, 300, &first), nullptr);
    void *mem = b->verts.data;
    b->snap = 1;
    b->sequence = 9;
    om_packet_reset(b);
    EXPECT_EQ(b->verts.count, 0u);
    // 300 elements don't fit in 256, so the capacity doubled once to 512; a reset sets the count
    // to 0 and leaves the array as it is.
    EXPECT_EQ(b->verts.capacity, 512u);
    EXPECT_EQ(b->verts.data, mem);
    EXPECT_EQ(b->snap, 0);
    EXPECT_EQ(b->sequence, 0u);
    EXPECT_EQ(om_packet_verts(b, 512, &first), mem) << "no allocation while the capacity holds";
}

TEST_F(Packet, CommandsAreZeroFilledOnReusedMemory)
{
    om_packet_s *b = om_packet_building();
    om_cmd_s *c = om_packet_cmd(b);
    // Dirties the memory that the next command will get, since a reset doesn't release it. Fields
    // a caller leaves unset would otherwise hold values from an older frame.
    memset(c, 0xAB, sizeof *c);
    om_packet_reset(b);
    c = om_packet_cmd(b);
    const uint8_t *bytes = (const uint8_t *)c;
    for (size_t i = 0; i < sizeof *c; i++)
        ASSERT_EQ(bytes[i], 0) << i;
}

TEST_F(Packet, ArraysGrowByDoublingFrom256)
{
    struct row_s {
        uint32_t count, n, capacity_after;
    } rows[] = {
        {0, 1, 256}, {0, 256, 256}, {0, 257, 512}, {255, 1, 256}, {256, 1, 512},
        {300, 300, 1024}, {0, 1000, 1024}, {1, 2048, 4096},
    };
    // Row {300, 300} goes to 512 for the first 300, then to 1024 for 600. Row {1, 2048} needs
    // 2049, just past 2048, so it ends at 4096. Exactly 256 still fits in 256.
    for (const row_s &r : rows) {
        om_packet_s p = {};
        uint32_t first = 0;
        if (r.count) {
            ASSERT_NE(om_packet_idx(&p, r.count, &first), nullptr);
        }
        for (uint32_t i = 0; i < r.count; i++)
            om_packet_indices(&p)[i] = i * 3;
        // Growth may move the array, so pointers from earlier appends must not be used after this
        // call; the checks below fetch the base again.
        uint32_t *at = om_packet_idx(&p, r.n, &first);
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(first, r.count);
        EXPECT_EQ(at, om_packet_indices(&p) + r.count);
        EXPECT_EQ(p.indices.count, r.count + r.n);
        EXPECT_EQ(p.indices.capacity, r.capacity_after) << r.count << " + " << r.n;
        for (uint32_t i = 0; i < r.count; i++) {
            ASSERT_EQ(om_packet_indices(&p)[i], i * 3) << "elements survive the growth";
        }
        // This packet is a local and not one of the slots, so its array has to be freed by hand.
        SDL_free(p.indices.data);
    }
}

TEST_F(Packet, ZeroElementsNeverGrow)
{
    om_packet_s p = {};
    uint32_t first = 99;
    // Null here is no failure: the array has no memory yet. Once it has some, as below, asking for
    // 0 returns a non-null pointer, and first is the current count.
    EXPECT_EQ(om_packet_joints(&p, 0, &first), nullptr) << "no element to give";
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(p.joints.capacity, 0u);
    EXPECT_EQ(p.joints.data, nullptr);
    ASSERT_NE(om_packet_joints(&p, 3, &first), nullptr);
    EXPECT_NE(om_packet_joints(&p, 0, &first), nullptr);
    EXPECT_EQ(first, 3u);
    EXPECT_EQ(p.joints.count, 3u);
    SDL_free(p.joints.data);
}

TEST_F(Packet, ACountBeyond32BitsYieldsNoneAndChangesNothing)
{
    om_packet_s p = {};
    uint32_t first = 7;
    ASSERT_NE(om_packet_weights(&p, 10, &first), nullptr);
    first = 7;
    // 10 + (UINT32_MAX - 5) is 2^32 + 4, which would wrap to 4 in 32 bits and seem to fit in the
    // 256 already there. The sum must be checked before count, capacity or first is touched.
    EXPECT_EQ(om_packet_weights(&p, UINT32_MAX - 5, &first), nullptr);
    EXPECT_EQ(first, 7u);
    EXPECT_EQ(p.weights.count, 10u);
    EXPECT_EQ(p.weights.capacity, 256u);
    SDL_free(p.weights.data);
}

TEST_F(Packet, EachAppenderFillsItsOwnArray)
{
    om_packet_s *b = om_packet_building();
    // Starts at 9 so that the 0 expected below must have been written by the call; the index is
    // the element's place in its own array.
    uint32_t i = 9;
    EXPECT_NE(om_packet_view(b, &i), nullptr);
    EXPECT_EQ(i, 0u);
    EXPECT_NE(om_packet_view(b, &i), nullptr);
    EXPECT_EQ(i, 1u);
    EXPECT_NE(om_packet_mtl(b, &i), nullptr);
    EXPECT_NE(om_packet_light(b, &i), nullptr);
    EXPECT_NE(om_packet_ptllist(b, &i), nullptr);
    EXPECT_NE(om_packet_zclut(b, &i), nullptr);
    EXPECT_NE(om_packet_waves(b, &i), nullptr);
    EXPECT_NE(om_packet_ptls(b, 5, &i), nullptr);
    EXPECT_NE(om_packet_verts(b, 6, &i), nullptr);
    EXPECT_EQ(b->views.count, 2u);
    EXPECT_EQ(b->materials.count, 1u);
    EXPECT_EQ(b->lights.count, 1u);
    EXPECT_EQ(b->ptllists.count, 1u);
    EXPECT_EQ(b->zcluts.count, 1u);
    EXPECT_EQ(b->waves.count, 1u);
    EXPECT_EQ(b->ptls.count, 5u);
    EXPECT_EQ(b->verts.count, 6u);
    // Appending data adds no command: the caller has to append the command that uses it.
    EXPECT_EQ(b->commands.count, 0u);
}

// A game thread that publishes frames of its own shape while the main thread
// takes: every packet taken is whole and is the one its sequence names.
TEST_F(Packet, AWriterAndAReaderNeverSeeATornPacket)
{
    enum { FRAMES = 20000 };
    std::thread game([] {
        for (uint64_t f = 1; f <= FRAMES; f++) {
            om_packet_s *b = om_packet_building();
            // The shape follows from the sequence, so the reader can work it out again: frame 20
            // has 20 % 9 + 1 = 3 commands and 9 indices, all holding 20.
            uint32_t n = (uint32_t)(f % 9 + 1), first = 0;
            for (uint32_t i = 0; i < n; i++)
                om_packet_cmd(b)->key = f;
            uint32_t *idx = om_packet_idx(b, n * 3, &first);
            for (uint32_t i = 0; i < n * 3; i++)
                idx[i] = (uint32_t)f;
            // The hand-over point: all writes to the packet come before it, and the next turn
            // fetches a new building slot.
            om_packet_publish((uint32_t)f);
        }
    });
    uint64_t last = 0;
    // Frames may be skipped, but the last one published stays ready until it is taken, so the loop
    // reaches FRAMES.
    while (last < FRAMES) {
        const om_packet_s *prev = nullptr;
        const om_packet_s *p = om_packet_take_pair(&prev);
        if (!p)
            continue;
        // Equal is allowed, because a take with no publish since the last one returns the same
        // packet again.
        ASSERT_GE(p->sequence, last);
        last = p->sequence;
        // The previous packet is checked too: the main thread still holds it while the game thread
        // builds, so its slot must not be reused yet.
        for (const om_packet_s *q : {p, prev}) {
            if (!q)
                continue;
            uint64_t f = q->sequence;
            ASSERT_EQ(q->commands.count, f % 9 + 1);
            ASSERT_EQ(q->indices.count, (f % 9 + 1) * 3);
            for (uint32_t i = 0; i < q->commands.count; i++)
                ASSERT_EQ(om_packet_cmds(q)[i].key, f);
            for (uint32_t i = 0; i < q->indices.count; i++)
                ASSERT_EQ(om_packet_indices(q)[i], (uint32_t)f);
        }
        if (prev) {
            // Strictly older: taking the same packet twice must not make it its own predecessor.
            ASSERT_LT(prev->sequence, p->sequence);
        }
    }
    game.join();
}

} // namespace
