// Side heaps against an interval model under random claims, with the GPU
// free jobs caught by a fake queue; chunk growth, lookups, holes, releases,
// load buffers and the super buffer.

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "kacore/kamem.h"
#include "port/data/om_heap.h"
#include "port/render/om_gpu.h"
#include "tests/kacore/fatal_catch.h"
#define OM_TEST_SERVICES_HEAP
#include "tests/support/om_test_services.h"

// The side heaps' frees land in the GPU job queue, in order; read back here.
struct job_s {
    uint32_t kind;
    void *object;
};
// Copies the waiting jobs out in queue order, so a test can compare them without changing the
// queue.
static std::vector<job_s> queued()
{
    std::vector<job_s> out;
    for (uint32_t i = 0; i < om_njobs; i++)
        out.push_back({om_jobs[i].kind, om_jobs[i].object});
    return out;
}
// Only the count is reset and no job is run: the objects are made-up addresses that must not be
// passed to a real free.
static void clear_queue()
{
    om_njobs = 0;
}

namespace {

// Turns a number into a pointer for ranges and GPU objects that are only compared or stored, never
// read through.
void *at(uintptr_t a)
{
    return (void *)a;
}

void clear_all()
{
    // Each side is released through a record of its own.
    while (om_heap_nlive)
        om_heap_release(om_heap_side_new(om_heap_live[0], 1, 1));
    ASSERT_EQ(om_heap_nlive, 0u);
    clear_queue();
}

// The live sides and the job queue are global, so both are emptied before and after each test. The
// real heap is installed first because the clearing already uses it.
class Heap : public ::testing::Test {
protected:
    void SetUp() override
    {
        om_test_services_real_heap();
        clear_all();
    }
    void TearDown() override { clear_all(); }
};

TEST_F(Heap, RandomClaimsFreeExactlyTheOverlappingOlderSides)
{
    // What the test expects of one live side: its claimed range, its records and its GPU objects,
    // kept apart from the heap's own lists.
    struct model_s {
        om_heap_side_s *side;
        uintptr_t start, end;
        std::vector<om_heap_rec_s> recs;
        std::vector<void *> gpu;
    };
    std::vector<model_s> live;
    // The fixed seed repeats the same claims on every run, so a failing step number can be
    // reproduced.
    std::mt19937 rng(12345);
    uintptr_t base = 0x100000;
    int next_object = 1;
    for (int step = 0; step < 2000; step++) {
        om_heap_side_s *s = om_heap_side();
        model_s m{s, 0, 0, {}, {}};
        int nrec = (int)(rng() % 5);
        for (int i = 0; i < nrec; i++) {
            size_t size = 1 + rng() % 3000;
            size_t align = (size_t)1 << (rng() % 6);
            uint8_t *p = (uint8_t *)om_heap_side_at(s, size, align, base + step);
            ASSERT_EQ((uintptr_t)p % align, 0u);
            for (size_t k = 0; k < size; k++)
                ASSERT_EQ(p[k], 0);
            // Filling each record with 0xAB makes reused memory dirty, so the check for zeros
            // above would notice a record that was not cleared.
            memset(p, 0xAB, size);
            m.recs.push_back({p, size, base + step});
        }
        int ngpu = (int)(rng() % 3);
        for (int i = 0; i < ngpu; i++) {
            void *obj = at((uintptr_t)next_object++);
            om_heap_side_gpu(s, (uint32_t)(4 + 2 * (rng() % 2)), obj);
            m.gpu.push_back(obj);
        }
        uintptr_t a = base + rng() % 5000, b = a + 1 + rng() % 400;
        m.start = a;
        m.end = b;
        // The model: every older side overlapping [a, b) dies.
        std::vector<model_s> keep;
        std::set<void *> freed_objects;
        std::map<void *, std::vector<void *>> freed_by_side;
        for (model_s &o : live) {
            // Ranges are half open: an older side dies only if it starts before b and ends after
            // a. [10, 20) and [20, 30) touch but do not overlap.
            if (o.start < b && o.end > a)
                for (void *g : o.gpu)
                    freed_objects.insert(g);
            else
                keep.push_back(o);
        }
        keep.push_back(m);
        live.swap(keep);
        clear_queue();
        // The claim returns how many sides are live afterwards, counting the new one. The queue
        // was emptied just before, so it holds only the objects this claim freed.
        uint32_t n = om_heap_side_own(s, at(a), at(b));
        ASSERT_EQ(n, live.size()) << "step " << step;
        std::set<void *> freed;
        for (const job_s &j : queued())
            freed.insert(j.object);
        ASSERT_EQ(freed, freed_objects) << "step " << step;
        // The set hides repeats, so the plain count is needed to show that no object was queued
        // twice.
        ASSERT_EQ(queued().size(), freed_objects.size());
        // Every live record is found; a few lookups per step.
        for (int k = 0; k < 3 && !live.empty(); k++) {
            const model_s &o = live[rng() % live.size()];
            if (o.recs.empty())
                continue;
            const om_heap_rec_s &r = o.recs[rng() % o.recs.size()];
            // Inside the record: its end may be where the next one starts.
            const om_heap_rec_s *f = om_heap_find((uint8_t *)r.addr + rng() % r.size);
            ASSERT_TRUE(f);
            ASSERT_EQ(f->addr, r.addr);
            ASSERT_EQ(f->size, r.size);
            ASSERT_EQ(f->retail, r.retail);
        }
    }
    uint32_t gpu = 0;
    for (const model_s &o : live)
        gpu += (uint32_t)o.gpu.size();
    EXPECT_EQ(om_heap_gpu(), gpu);
    uint64_t total = 0;
    EXPECT_EQ(om_heap_sides(&total), live.size());
    EXPECT_GT(total, 0u);
}

TEST_F(Heap, FreedSidesQueueTheirObjectsInOrderAndTouchingRangesSurvive)
{
    om_heap_side_s *a = om_heap_side();
    om_heap_side_gpu(a, 4, at(0xA1));
    // The middle object has another kind, so the checks below would notice frees grouped by kind
    // instead of kept in order.
    om_heap_side_gpu(a, 6, at(0xA2));
    om_heap_side_gpu(a, 4, at(0xA3));
    void *ra = om_heap_side_new(a, 64, 16);
    om_heap_side_own(a, at(0x2000), at(0x3000));
    om_heap_side_s *b = om_heap_side();
    EXPECT_EQ(om_heap_side_own(b, at(0x1000), at(0x2000)), 2u) << "[0x1000, 0x2000) only touches";
    EXPECT_TRUE(queued().empty());
    EXPECT_EQ(om_heap_gpu(), 3u);
    om_heap_side_s *c = om_heap_side();
    // [0x2FFF, 0x4000) shares a single byte with a's range, which is enough to free a. b ends at
    // 0x2000 and stays, so two sides are live.
    EXPECT_EQ(om_heap_side_own(c, at(0x2FFF), at(0x4000)), 2u);
    ASSERT_EQ(queued().size(), 3u);
    EXPECT_EQ(queued()[0].object, at(0xA1));
    EXPECT_EQ(queued()[0].kind, 4u);
    EXPECT_EQ(queued()[1].object, at(0xA2));
    EXPECT_EQ(queued()[1].kind, 6u);
    EXPECT_EQ(queued()[2].object, at(0xA3));
    EXPECT_EQ(om_heap_gpu(), 0u);
    (void)ra; // freed with its side: looking it up would find whatever lives there now

    // A side never claimed ([0, 0)) overlaps nothing.
    om_heap_side_s *idle = om_heap_side();
    om_heap_side_s *d = om_heap_side();
    // The claim covers everything from 0 and frees b and c, but the idle side's end of 0 is not
    // greater than the claim's start.
    EXPECT_EQ(om_heap_side_own(d, at(0), at(UINTPTR_MAX)), 2u) << "idle and d";
    (void)idle;
}

// The layers above hear of a freed side once, before its GPU frees and
// while its records can still be read, whether a claim or a release frees it.
static std::vector<std::string> *g_free_log;
// Gives the callback a label and a pointer into the side's record. It is a global, like the log,
// because the callback receives nothing but the side.
static std::map<om_heap_side_s *, std::pair<const char *, const int *>> g_free_owners;

static void side_free_log(om_heap_side_s *side)
{
    auto it = g_free_owners.find(side);
    if (it == g_free_owners.end())
        return;
    // Each entry is "label:value:jobs". The value is read through the record, which must still
    // hold its data, and the job count shows whether the side's GPU frees were queued before the
    // call.
    g_free_log->push_back(std::string(it->second.first) + ":" + std::to_string(*it->second.second) + ":" +
                          std::to_string(om_njobs));
}

TEST_F(Heap, AFreedSideIsAnnouncedOnceBeforeItGoes)
{
    std::vector<std::string> log;
    g_free_log = &log;
    g_free_owners.clear();
    om_heap_services.side_free = side_free_log;
    om_heap_side_s *a = om_heap_side();
    int *ra = (int *)om_heap_side_new(a, sizeof(int), alignof(int));
    *ra = 7;
    g_free_owners[a] = {"a", ra};
    om_heap_side_gpu(a, 4, at(0xA1));
    om_heap_side_own(a, at(0x1000), at(0x2000));

    om_heap_side_s *c = om_heap_side();
    int *rc = (int *)om_heap_side_new(c, sizeof(int), alignof(int));
    *rc = 5;
    g_free_owners[c] = {"c", rc};

    // [0x1800, 0x3800) overlaps a's range, while c never claimed one and survives. a is logged
    // with 0 jobs, then its object is queued, so the release of c logs 1.
    om_heap_side_own(om_heap_side(), at(0x1800), at(0x3800)); // frees a
    om_heap_release(rc);
    // The callback is put back before the log goes out of scope, since the clearing in TearDown
    // frees sides too and would reach it.
    om_heap_services.side_free = om_test_side_free_none;
    g_free_owners.clear();
    EXPECT_EQ(log, (std::vector<std::string>{"a:7:0", "c:5:1"}));
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].object, at(0xA1));
}

TEST_F(Heap, ChunksGrowFromOneToSixtyFourKilobytes)
{
    om_heap_side_s *s = om_heap_side();
    om_heap_side_new(s, 1000, 8);
    uint64_t total = 0;
    om_heap_sides(&total);
    EXPECT_EQ(s->total, 1024u);
    // Only 24 of the first 1,024 bytes are left, so a new chunk is needed.
    om_heap_side_new(s, 2000, 8);
    EXPECT_EQ(s->total, 1024u + 2048u) << "twice the newest chunk, not the record's size";
    om_heap_side_new(s, 10, 8);
    EXPECT_EQ(s->total, 1024u + 2048u) << "fits the newest chunk";
    // The chunk has room for the alignment on top of the record: 100,000 + 64 = 100,064.
    om_heap_side_new(s, 100000, 64);
    EXPECT_EQ(s->total, 1024u + 2048u + 100064u) << "a large record gets a chunk of its own size";
    om_heap_side_new(s, 60000, 8);
    EXPECT_EQ(s->total, 1024u + 2048u + 100064u + 65536u) << "capped at 64 KiB";

    // 0x40000001 is one byte more than 1 GiB. The request ends in a fatal error, whose text
    // fatal_catch hands back in place of ending the test.
    std::string text = fatal_catch::of([&] { om_heap_side_new(s, 0x40000001, 8); });
    EXPECT_EQ(text, "KaError - heap(81) : a load asks for 1073741825 bytes of records: its file is damaged");
}

TEST_F(Heap, LookupsTwinsHolesAndReleases)
{
    static uint8_t game[4096];
    // The side claims the 40 game bytes from game + 100, while the record itself has 64 bytes: the
    // claimed range and the record's size are independent.
    uint8_t *t = (uint8_t *)om_heap_twin(game + 100, 40, 64, 16);
    const om_heap_rec_s *f = om_heap_find(t + 64);
    ASSERT_TRUE(f) << "one past the end counts";
    EXPECT_EQ(f->addr, t);
    EXPECT_EQ(f->retail, (uintptr_t)(game + 100));
    EXPECT_EQ(om_heap_find(t + 65), nullptr);
    EXPECT_EQ(om_heap_find(t - 1), nullptr);
    EXPECT_EQ(om_heap_live[om_heap_nlive - 1]->start, (uintptr_t)(game + 100));
    EXPECT_EQ(om_heap_live[om_heap_nlive - 1]->end, (uintptr_t)(game + 140));

    uint32_t before = om_heap_sides(nullptr);
    om_heap_hole(nullptr, 10, "none");
    om_heap_hole(game, 0, "none");
    EXPECT_EQ(om_heap_sides(nullptr), before) << "no side for an empty hole";
    om_heap_hole(game + 1000, 16, "dma");
    om_heap_side_s *s = om_heap_side();
    om_heap_side_hole(s, game + 2000, 8, "tex1");
    om_heap_side_hole(s, game + 2100, 8, "tex2");
    std::vector<std::string> holes;
    // The callback is a plain function pointer, so the lambda captures nothing and the list
    // travels through the user argument.
    om_heap_each_hole([](const void *, size_t size, const char *name, void *user) {
        ((std::vector<std::string> *)user)->push_back(std::string(name) + ":" + std::to_string(size));
    }, &holes);
    EXPECT_EQ(holes, (std::vector<std::string>{"dma:16", "tex1:8", "tex2:8"}));
    // [game + 90, game + 110) overlaps the twin's [game + 100, game + 140), so a hole frees older
    // sides just as any other claim does.
    om_heap_hole(game + 90, 20, "over the twin");
    EXPECT_EQ(om_heap_find(t), nullptr) << "the twin's side was freed";

    om_heap_side_s *r = om_heap_side();
    om_heap_side_gpu(r, 6, at(0xBEEF));
    uint8_t *rec = (uint8_t *)om_heap_side_new(r, 32, 4);
    before = om_heap_sides(nullptr);
    om_heap_release(rec - 1);
    EXPECT_EQ(om_heap_sides(nullptr), before) << "not inside any record";
    // Any address inside the record releases the whole side, here its last byte, and queues its
    // GPU object.
    om_heap_release(rec + 31);
    EXPECT_EQ(om_heap_sides(nullptr), before - 1);
    ASSERT_EQ(queued().size(), 1u);
    EXPECT_EQ(queued()[0].object, at(0xBEEF));
}

TEST_F(Heap, LoadBuffersAndTheSuperBuffer)
{
    memset(om_load_buffers, 0, sizeof om_load_buffers);
    static uint8_t b[4][100];
    om_load_buffer(b[0], 100);
    om_load_buffer(b[0], 50);
    EXPECT_EQ(om_load_buffers[0].end, (uintptr_t)(b[0] + 50)) << "the same start takes its own slot";
    EXPECT_EQ(om_load_buffers[1].start, 0u);
    om_load_buffer(b[1], 100);
    om_load_buffer(b[2], 100);
    om_load_buffer(b[3], 100);
    size_t left = 0;
    // The room is counted from the given address to the buffer's end: 100 - 30 = 70.
    EXPECT_TRUE(om_load_buffer_room(b[1] + 30, &left));
    EXPECT_EQ(left, 70u);
    static uint8_t fifth[10];
    EXPECT_EQ(fatal_catch::of([] { om_load_buffer(fifth, 10); }), "KaError - heap(238) : more than 4 load buffers");
    EXPECT_FALSE(om_load_buffer_room(fifth, &left)) << "nothing changed";

    for (int size : {1, 4096, 100000}) {
        // The slots are emptied for each size, so every super buffer finds a free one and the
        // lookup below can only meet the new buffer.
        memset(om_load_buffers, 0, sizeof om_load_buffers);
        uint8_t *sb = (uint8_t *)om_superbuffer_alloc(size, "test", size);
        ASSERT_TRUE(sb);
        EXPECT_EQ((uintptr_t)sb % 4096, 0x9C0u) << size;
        // The allocation registers itself as a load buffer of exactly the requested size, so its
        // last byte has a room of 1.
        EXPECT_TRUE(om_load_buffer_room(sb + size - 1, &left));
        EXPECT_EQ(left, 1u);
        memset(sb, 1, (size_t)size);
    }
    // Leaves no slot pointing to this test's buffers for the tests that follow.
    memset(om_load_buffers, 0, sizeof om_load_buffers);
}

} // namespace
