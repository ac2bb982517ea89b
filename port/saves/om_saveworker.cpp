// The save worker. One producer (the game thread) and one consumer (the
// worker) share the ring through the two atomic indices; the job's done
// flag is the only hand-back, set after the job stored its results.
#include "port/saves/om_saveworker.h"

om_save_worker_s om_save_worker;

static int SDLCALL om_save_worker_run(void *unused)
{
    (void)unused;
    SDL_SetCurrentThreadPriority(SDL_THREAD_PRIORITY_LOW);
    for (;;) {
        SDL_WaitSemaphore(om_save_worker.work);
        int head = SDL_GetAtomicInt(&om_save_worker.head);
        if (head != SDL_GetAtomicInt(&om_save_worker.tail)) {
            om_save_job_s *job = om_save_worker.ring[head];
            SDL_SetAtomicInt(&om_save_worker.head, (head + 1) % OM_SAVE_RING);
            job->function(job->user);
            SDL_SetAtomicInt(&job->done, 1);
            SDL_SignalSemaphore(om_save_worker.done);
        } else if (SDL_GetAtomicInt(&om_save_worker.stop)) {
            return 0;
        }
    }
}

bool om_save_worker_init(void)
{
    if (om_save_worker.thread)
        return true;
    om_save_worker.work = SDL_CreateSemaphore(0);
    om_save_worker.done = SDL_CreateSemaphore(0);
    if (om_save_worker.work && om_save_worker.done)
        om_save_worker.thread = SDL_CreateThread(om_save_worker_run, "om_save_io", nullptr);
    if (om_save_worker.thread)
        return true;
    if (om_save_worker.work)
        SDL_DestroySemaphore(om_save_worker.work);
    if (om_save_worker.done)
        SDL_DestroySemaphore(om_save_worker.done);
    om_save_worker = {};
    return false;
}

bool om_save_worker_submit(om_save_job_s *job, om_save_job_fn function, void *user)
{
    if (!om_save_worker.thread)
        return SDL_SetError("save worker is not initialized");
    int tail = SDL_GetAtomicInt(&om_save_worker.tail);
    if ((tail + 1) % OM_SAVE_RING == SDL_GetAtomicInt(&om_save_worker.head))
        return SDL_SetError("save queue is full");
    job->function = function;
    job->user = user;
    SDL_SetAtomicInt(&job->done, 0);
    om_save_worker.ring[tail] = job;
    SDL_SetAtomicInt(&om_save_worker.tail, (tail + 1) % OM_SAVE_RING);
    SDL_SignalSemaphore(om_save_worker.work);
    return true;
}

bool om_save_worker_done(om_save_job_s *job)
{
    return SDL_GetAtomicInt(&job->done) != 0;
}

void om_save_worker_wait(om_save_job_s *job)
{
    // Counts of the done semaphore may belong to other jobs: the flag is
    // tested again after each one.
    while (!SDL_GetAtomicInt(&job->done) && om_save_worker.done)
        SDL_WaitSemaphore(om_save_worker.done);
}

void om_save_worker_shutdown(void)
{
    if (!om_save_worker.thread)
        return;
    SDL_SetAtomicInt(&om_save_worker.stop, 1);
    SDL_SignalSemaphore(om_save_worker.work);
    SDL_WaitThread(om_save_worker.thread, nullptr);
    SDL_DestroySemaphore(om_save_worker.work);
    SDL_DestroySemaphore(om_save_worker.done);
    om_save_worker = {};
}
