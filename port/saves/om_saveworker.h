// The save worker "om_save_io": one background thread that runs the game's
// file work in the order it was posted, so the game thread never waits for
// the disk. A poster owns its job record and polls its done flag.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

enum {
    OM_SAVE_RING = 8, // ring slots; one stays free, so 7 jobs can wait
};

typedef void (*om_save_job_fn)(void *user);

struct om_save_job_s {
    om_save_job_fn function;
    void *user;
    SDL_AtomicInt done; // 0 while queued or running
};

struct om_save_worker_s {
    SDL_Thread *thread;
    SDL_Semaphore *work; // one count per posted job, one more at shut-down
    SDL_Semaphore *done; // one count per finished job
    SDL_AtomicInt head, tail, stop;
    om_save_job_s *ring[OM_SAVE_RING];
};

extern om_save_worker_s om_save_worker;

bool om_save_worker_init(void);
bool om_save_worker_submit(om_save_job_s *job, om_save_job_fn function, void *user);
bool om_save_worker_done(om_save_job_s *job);
void om_save_worker_wait(om_save_job_s *job);
// Declared in om_saves.h as well: the program's modes call it at exit.
void om_save_worker_shutdown(void);
