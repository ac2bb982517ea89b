// The GPU job queue: a growable array under a mutex made on first use.
#include "port/render/om_gpu.h"

#include <string.h>

#include "port/host/sdl3/om_sdl3.h"

uint64_t om_gpu_building;

static SDL_SpinLock om_gpu_init_lock;
static SDL_Mutex *om_gpu_mutex;
static om_gpu_job_s *om_gpu_jobs;
static size_t om_gpu_count, om_gpu_cap;

static SDL_Mutex *om_gpu_lock(void)
{
    SDL_LockSpinlock(&om_gpu_init_lock);
    if (!om_gpu_mutex)
        om_gpu_mutex = SDL_CreateMutex();
    SDL_UnlockSpinlock(&om_gpu_init_lock);
    if (om_gpu_mutex)
        SDL_LockMutex(om_gpu_mutex);
    return om_gpu_mutex;
}

void om_gpu_queue(uint32_t kind, void *object)
{
    SDL_Mutex *m = om_gpu_lock();
    if (!m)
        return;
    if (om_gpu_count == om_gpu_cap) {
        size_t cap = om_gpu_cap ? om_gpu_cap * 2 : (size_t)OM_GPU_QUEUE_START;
        om_gpu_job_s *grown = (om_gpu_job_s *)SDL_realloc(om_gpu_jobs, cap * sizeof *grown);
        if (grown) {
            om_gpu_jobs = grown;
            om_gpu_cap = cap;
        }
    }
    if (om_gpu_count < om_gpu_cap)
        om_gpu_jobs[om_gpu_count++] = {kind, object, om_gpu_building + 1};
    SDL_UnlockMutex(m);
}

size_t om_gpu_take(om_gpu_job_s *out, size_t max)
{
    SDL_Mutex *m = om_gpu_lock();
    if (!m)
        return 0;
    size_t n = om_gpu_count < max ? om_gpu_count : max;
    if (n) {
        memcpy(out, om_gpu_jobs, n * sizeof *out);
        memmove(om_gpu_jobs, om_gpu_jobs + n, (om_gpu_count - n) * sizeof *out);
    }
    om_gpu_count -= n;
    SDL_UnlockMutex(m);
    return n;
}
