// The vblank clock: wall time turned into vblank edges at the game's rate by
// a time-critical thread, or a stepped clock whose edges happen only when the
// game waits or spends time. Also the main loop's frame pacer.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

#include <stdint.h>

enum { OM_CLOCK_REAL_TIME = 0, OM_CLOCK_STEPPED = 1 };
// Five or more edges due at once means the process did not run for a while:
// the clock forgets the gap and counts one.
enum { OM_CLOCK_REBASE_EDGES = 5 };

// The clock thread's rule: edges counted from a base time, never by adding
// periods, so rounding does not accumulate.
struct om_clock_counter_s {
    uint64_t base_ns;    // the moment from which edges are counted
    uint64_t period_ns;  // 1e9 / rate, integer division
    uint64_t since_base; // edges counted since the base time
};

typedef void (*om_clock_fn)(void *user, Uint32 edges);

struct om_clock_s {
    int mode; // OM_CLOCK_REAL_TIME or OM_CLOCK_STEPPED
    om_clock_counter_s counter; // the clock thread's own
    om_clock_fn callback;
    void *user;
    SDL_Mutex *mutex;
    SDL_Condition *cond;
    SDL_Thread *thread;
    // Under the mutex:
    uint64_t total;     // the edge count everybody reads
    uint64_t last_ns;   // time of the last edge
    uint64_t wake_gen;  // bumped by every wake
    bool stop;
};

// Where the clock, the game thread's stop and the pacer read time and sleep.
// The platform's monotonic nanoseconds by default; tests put an injected
// clock here (set it before anything is started, restore it after).
struct om_time_source_s {
    uint64_t (*now_ns)(void);
    void (*sleep_until_ns)(uint64_t deadline);
};
extern om_time_source_s om_time_source;
extern const om_time_source_s om_time_source_platform;

static inline uint64_t om_time_now_ns(void) { return om_time_source.now_ns(); }
static inline uint64_t om_time_now_ms(void) { return om_time_source.now_ns() / 1000000u; }

bool om_clock_start(om_clock_s *c, bool stepped, int rate, om_clock_fn callback, void *user);
void om_clock_stop(om_clock_s *c);
void om_clock_wake(om_clock_s *c);
uint64_t om_clock_edges(om_clock_s *c);
double om_clock_time(om_clock_s *c);
void om_clock_step(om_clock_s *c, uint64_t count);
uint64_t om_clock_wait(om_clock_s *c, uint64_t after, int timeout_ms);
uint64_t om_clock_watch(om_clock_s *c, uint64_t after, int timeout_ms);
// The count of wakes so far. A waiter that must not miss a wake given
// between its own checks and its wait takes the count first and waits with
// om_clock_wait_since: a wake after that moment ends the wait at once.
uint64_t om_clock_wakes(om_clock_s *c);
uint64_t om_clock_wait_since(om_clock_s *c, uint64_t after, int timeout_ms, uint64_t wakes);

// The clock thread's rule as pure functions.
uint64_t om_clock_due(om_clock_counter_s *counter, uint64_t now_ns);
uint64_t om_clock_deadline(const om_clock_counter_s *counter);

// The main loop's pacer: waits for *deadline and moves it to the next frame.
// A frame rate of 0 does not pace (vertical sync does).
void om_pacer_wait(uint64_t *deadline, int fps);
uint64_t om_pacer_next(uint64_t deadline, uint64_t now_ns, uint64_t period_ns);
