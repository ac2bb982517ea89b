// The GPU job queue: jobs come out oldest first, tagged with the frame packet
// after the one being built, across the queue's growth.
#include <gtest/gtest.h>

#include <vector>

#include "port/render/om_gpu.h"

TEST(GpuQueue, JobsComeOutInOrderAcrossGrowth)
{
    om_gpu_job_s none[1];
    while (om_gpu_take(none, 1)) {
    }
    om_gpu_building = 41;
    for (uintptr_t i = 1; i <= 1000; i++) {
        if (i == 600)
            om_gpu_building = 50;
        om_gpu_queue(i % 2 ? OM_GPU_FREE_GEOMETRY : OM_GPU_FREE_FACING, (void *)i);
    }
    std::vector<om_gpu_job_s> jobs(1200);
    ASSERT_EQ(om_gpu_take(jobs.data(), 10), 10u) << "at most what was asked for";
    ASSERT_EQ(om_gpu_take(jobs.data() + 10, 1200), 990u);
    for (uintptr_t i = 1; i <= 1000; i++) {
        const om_gpu_job_s &j = jobs[i - 1];
        EXPECT_EQ((uintptr_t)j.object, i);
        EXPECT_EQ(j.kind, i % 2 ? 4u : 6u);
        EXPECT_EQ(j.after, i < 600 ? 42u : 51u);
    }
    EXPECT_EQ(om_gpu_take(jobs.data(), 1200), 0u);
}
