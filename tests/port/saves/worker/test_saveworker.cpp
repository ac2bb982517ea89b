// The save worker: order, the ring's limit, draining at shut-down.
#include <gtest/gtest.h>

#include <vector>

#include "port/saves/om_saveworker.h"

namespace {

// The semaphores hold the worker inside a job: started tells the test that the job is running,
// release lets it go on. order has no lock, so the tests read it after waiting for the last job or
// after shut-down.
struct log_s {
    SDL_Semaphore *started, *release;
    std::vector<int> order;
};
// Set by worker_s and valid as long as that object lives.
log_s *g_log;

struct job_s {
    om_save_job_s job = {};
    int id = 0;
    bool blocks = false;
};

void run(void *user)
{
    job_s *j = (job_s *)user;
    if (j->blocks) {
        SDL_SignalSemaphore(g_log->started);
        SDL_WaitSemaphore(g_log->release);
    }
    g_log->order.push_back(j->id);
}

struct worker_s {
    log_s log;
    worker_s()
    {
        log.started = SDL_CreateSemaphore(0);
        log.release = SDL_CreateSemaphore(0);
        g_log = &log;
        EXPECT_TRUE(om_save_worker_init());
    }
    ~worker_s()
    {
        // The worker stops first, so that no job can still use the semaphores. The draining test
        // has already shut it down by then, so a second shut-down must do no harm.
        om_save_worker_shutdown();
        SDL_DestroySemaphore(log.started);
        SDL_DestroySemaphore(log.release);
    }
};

TEST(SaveWorker, RingHoldsSevenWhileOneRuns)
{
    worker_s w;
    job_s jobs[9];
    for (int i = 0; i < 9; i++)
        jobs[i].id = i;
    jobs[0].blocks = true;
    ASSERT_TRUE(om_save_worker_submit(&jobs[0].job, run, &jobs[0]));
    SDL_WaitSemaphore(w.log.started); // job 0 left the ring and runs
    for (int i = 1; i <= 7; i++)
        ASSERT_TRUE(om_save_worker_submit(&jobs[i].job, run, &jobs[i])) << i;
    EXPECT_FALSE(om_save_worker_submit(&jobs[8].job, run, &jobs[8]));
    EXPECT_STREQ(SDL_GetError(), "save queue is full");
    // Job 0 still holds the worker, so the last queued job cannot have run.
    EXPECT_FALSE(om_save_worker_done(&jobs[7].job));
    SDL_SignalSemaphore(w.log.release);
    om_save_worker_wait(&jobs[1].job); // frees a slot
    ASSERT_TRUE(om_save_worker_submit(&jobs[8].job, run, &jobs[8]));
    // Jobs run in the order they were submitted, so once job 8 is done the others are too.
    om_save_worker_wait(&jobs[8].job);
    for (job_s &j : jobs)
        EXPECT_TRUE(om_save_worker_done(&j.job));
    EXPECT_EQ(w.log.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    om_save_worker_wait(&jobs[0].job); // long done: returns at once
}

TEST(SaveWorker, ShutDownDrainsTheQueue)
{
    // Declared outside the block because the jobs are still read after worker_s is gone.
    job_s jobs[4];
    {
        worker_s w;
        SDL_Thread *first = om_save_worker.thread;
        EXPECT_TRUE(om_save_worker_init()); // a second init starts no thread
        EXPECT_EQ(om_save_worker.thread, first);
        jobs[0].blocks = true;
        for (int i = 0; i < 4; i++) {
            jobs[i].id = i;
            ASSERT_TRUE(om_save_worker_submit(&jobs[i].job, run, &jobs[i]));
        }
        SDL_WaitSemaphore(w.log.started);
        SDL_SignalSemaphore(w.log.release);
        // Returns after the queued jobs have run, so order is complete here.
        om_save_worker_shutdown();
        EXPECT_FALSE(om_save_worker.thread);
        EXPECT_EQ(w.log.order, (std::vector<int>{0, 1, 2, 3}));
    }
    for (job_s &j : jobs)
        EXPECT_TRUE(om_save_worker_done(&j.job));
    EXPECT_FALSE(om_save_worker_submit(&jobs[0].job, run, &jobs[0]));
    EXPECT_STREQ(SDL_GetError(), "save worker is not initialized");
}

} // namespace
