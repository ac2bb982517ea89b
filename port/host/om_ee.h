// The console's kernel threads on host threads. Each console thread has a host
// thread of its own, but only the one named by the baton's current slot runs
// console code; the baton passes where the console kernel would switch
// threads, so the game's data needs no locks. Slot 0 is the game thread.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

#include <setjmp.h>
#include <stdint.h>

enum { OM_EE_SLOTS = 4, OM_EE_SEMAS = 64, OM_EE_TERM_EDGES = 16 };
enum { OM_EE_STACK_SIZE = 16 * 1024 * 1024 };
enum {
    OM_EE_ST_DORMANT = 0,
    OM_EE_ST_READY = 1,
    OM_EE_ST_WAITING = 2,
    OM_EE_ST_SUSPENDED = 3,
    OM_EE_ST_WAITING_SUSPENDED = 4,
};

typedef void (*om_ee_entry_fn)(void *arg);

struct om_ee_slot_s {
    bool in_use;
    int32_t state;
    int32_t priority; // a lower value wins
    int32_t sema;     // index waited on, in states 2 and 4
    om_ee_entry_fn entry;
    void *arg;
    SDL_Thread *thread;
    bool terminate;   // under the baton mutex
    jmp_buf entry_context;
};

struct om_ee_sema_s {
    int32_t used;
    int32_t count;
    int32_t max;
};

struct om_ee_s {
    om_ee_slot_s slot[OM_EE_SLOTS];
    int32_t current;   // changes only under the baton mutex
    bool in_scheduler; // the scheduler waits for a vblank: no nested scheduling
    SDL_Mutex *mutex;  // the baton, created by the first StartThread
    SDL_Condition *cond;
    SDL_AtomicInt terminations;
    uint64_t term_edges[OM_EE_TERM_EDGES];
    int32_t park_after; // 0 never
};
extern om_ee_s om_ee;
extern om_ee_sema_s om_ee_semas[OM_EE_SEMAS];

// Runs the scheduler with blocking unless it is already waiting for a vblank.
void om_ee_schedule(void);
// Lets due vblanks through without waiting when a console thread other than
// the game's runs (polling loops of the sound client).
void om_ee_yield(void);
// Waits for the next vblank.
void om_ee_idle(void);
// After the n-th termination the game is asked to stop (0 never).
void om_ee_park_after(int n);
// Terminations so far; the vblank edges of the first min(count, capacity, 16).
int om_ee_terminated(uint64_t *edges, int capacity);

// The scheduler's core: picks the ready slot with the lowest priority value
// (the current one on a tie, else the lower slot) and hands it the baton;
// with block the caller waits until the baton comes back.
void om_ee_run_next(bool block);
// Back to the kernel's start state: slot 0 the game thread, ready, priority
// 1; everything else free. Only while no console thread exists.
void om_ee_reset(void);
// Host-thread side of the kernel calls.
bool om_ee_baton_ready(void);
bool om_ee_host_start(int slot);
void om_ee_host_terminate(int slot);
void om_ee_host_join(int slot);
