// The GPU job queue: jobs come out oldest first with the stamp of the packet
// being built when they were queued; uploads run at the next take, frees only
// once the newest packet is newer than their stamp.
#include <gtest/gtest.h>

#include <stdint.h>

#include <thread>
#include <vector>

#include "port/render/om_gpu.h"
#include "port/render/om_packet.h"

namespace {

class Gpu : public ::testing::Test {
protected:
    om_job_s *jobs = nullptr;
    uint32_t cap = 0;

    void SetUp() override
    {
        om_njobs = 0;
        om_seq = 0;
    }
    void TearDown() override
    {
        SDL_free(jobs);
        om_njobs = 0;
        om_seq = 0;
    }
    // The objects handed over at this sequence, in order.
    std::vector<uintptr_t> take(uint64_t sequence)
    {
        uint32_t n = om_gpu_take(sequence, &jobs, &cap);
        std::vector<uintptr_t> got;
        for (uint32_t i = 0; i < n; i++)
            got.push_back((uintptr_t)jobs[i].object);
        return got;
    }
};

TEST_F(Gpu, JobsComeOutInOrderAcrossGrowth)
{
    om_seq = 41;
    for (uintptr_t i = 1; i <= 1000; i++) {
        if (i == 600)
            om_seq = 50;
        om_gpu_queue(i % 2 ? OM_JOB_FREE_MESH : OM_JOB_FREE_SPRITES, (void *)i);
    }
    ASSERT_EQ(om_gpu_take(100, &jobs, &cap), 1000u);
    EXPECT_EQ(cap, 1024u) << "the caller's array grows by doubling from 256";
    for (uintptr_t i = 1; i <= 1000; i++) {
        const om_job_s &j = jobs[i - 1];
        EXPECT_EQ((uintptr_t)j.object, i);
        EXPECT_EQ(j.kind, i % 2 ? 4u : 6u);
        EXPECT_EQ(j.stamp, i < 600 ? 42u : 51u);
    }
    EXPECT_EQ(om_gpu_take(100, &jobs, &cap), 0u) << "handed-over jobs leave the queue";
    EXPECT_EQ(cap, 1024u) << "the caller's array is kept between takes";
}

TEST_F(Gpu, EveryKindHasItsName)
{
    const char *names[] = {"upload mesh", "upload texture", "upload sprites", "upload skin", "free mesh",
                           "free texture", "free sprites", "free skin", "free host memory"};
    for (int k = 0; k < OM_JOB_KINDS; k++)
        EXPECT_STREQ(om_be_job_names[k], names[k]) << k;
}

TEST_F(Gpu, UploadsRunAtOnceFreesWaitForANewerPacket)
{
    // Jobs queued before the first publish carry stamp 1.
    om_gpu_queue(OM_JOB_FREE_TEX, (void *)1);
    om_gpu_queue(OM_JOB_UPLOAD_TEX, (void *)2);
    om_gpu_queue(OM_JOB_FREE_HOST, (void *)3);
    om_gpu_queue(OM_JOB_UPLOAD_SKIN, (void *)4);
    EXPECT_EQ(om_jobs[0].stamp, 1u);

    // No packet yet: the uploads run, the frees wait, keeping their order.
    EXPECT_EQ(take(0), (std::vector<uintptr_t>{2, 4}));
    ASSERT_EQ(om_njobs, 2u);
    EXPECT_EQ((uintptr_t)om_jobs[0].object, 1u);
    EXPECT_EQ((uintptr_t)om_jobs[1].object, 3u);
    // Packet 1 may still name the objects.
    EXPECT_EQ(take(1), std::vector<uintptr_t>{});
    // Packet 2 is newer than anything that could.
    EXPECT_EQ(take(2), (std::vector<uintptr_t>{1, 3}));
    EXPECT_EQ(om_njobs, 0u);
}

TEST_F(Gpu, StampRuleAgainstPublishedPackets)
{
    struct row_s {
        uint32_t kind;
        uint64_t seq_at_queue; // om_seq when queued: the packet being built is seq + 1
        uint64_t newest;       // the newest packet's sequence at the take
        bool runs;
    } rows[] = {
        {OM_JOB_FREE_MESH, 4, 5, false},    // queued while 5 was built: 5 may name it
        {OM_JOB_FREE_MESH, 4, 6, true},     // 6 is the first packet that cannot
        {OM_JOB_FREE_SKIN, 4, 4, false},    // the newest is older still
        {OM_JOB_FREE_HOST, 0, 1, false},    // before the first publish: stamp 1
        {OM_JOB_FREE_HOST, 0, 2, true},
        {OM_JOB_UPLOAD_MESH, 9, 9, true},   // queued after the newest was published
        {OM_JOB_UPLOAD_SPRITES, 9, 0, true},
        {OM_JOB_FREE_SPRITES, 0, 0, false}, // no packet: frees wait
    };
    for (const row_s &r : rows) {
        om_njobs = 0;
        om_seq = r.seq_at_queue;
        om_gpu_queue(r.kind, (void *)0x10);
        EXPECT_EQ(om_jobs[0].stamp, r.seq_at_queue + 1);
        EXPECT_EQ(om_gpu_take(r.newest, &jobs, &cap), r.runs ? 1u : 0u)
            << "kind " << r.kind << " queued at " << r.seq_at_queue << " taken at " << r.newest;
        EXPECT_EQ(om_njobs, r.runs ? 0u : 1u);
    }
}

TEST_F(Gpu, QueuesFromManyThreadsLoseNothingAndKeepEachThreadsOrder)
{
    enum { THREADS = 4, EACH = 5000 };
    std::vector<std::thread> owners;
    for (uintptr_t t = 0; t < THREADS; t++)
        owners.emplace_back([t] {
            for (uintptr_t i = 0; i < EACH; i++)
                om_gpu_queue(OM_JOB_UPLOAD_MESH, (void *)(t << 32 | i));
        });
    // The main thread takes while they queue.
    std::vector<uintptr_t> got;
    while (got.size() < THREADS * EACH) {
        std::vector<uintptr_t> some = take(0);
        got.insert(got.end(), some.begin(), some.end());
    }
    for (std::thread &t : owners)
        t.join();
    EXPECT_EQ(take(0).size(), 0u);
    uintptr_t next[THREADS] = {};
    for (uintptr_t o : got) {
        uintptr_t t = o >> 32;
        ASSERT_LT(t, (uintptr_t)THREADS);
        ASSERT_EQ(o & 0xFFFFFFFFu, next[t]) << "thread " << t;
        next[t]++;
    }
}

} // namespace
