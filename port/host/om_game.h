// The game thread "om_game": runs the game's main function with the
// console's float mode, meets the rest of the program only at vblank waits,
// screen swaps and game time, and stops for good by parking itself.
#pragma once

#include "port/host/om_clock.h"

#include <stdint.h>

enum {
    OM_GAME_NOT_STARTED = 0,
    OM_GAME_RUNNING = 1,
    OM_GAME_PARKED = 2,
    OM_GAME_FATAL = 3,
    OM_GAME_RETURNED = 4,
};
enum { OM_GAME_STACK_SIZE = 16 * 1024 * 1024 };
// Vblanks handed to the game at one yield, however far it fell behind.
enum { OM_GAME_MAX_DELIVER = 8 };
enum { OM_GAME_ERROR_SIZE = 512 };
// The console's float mode: flush-to-zero (bit 15), round toward zero (bits
// 13, 14), denormals-are-zero (bit 6); exception masks as they were.
enum { OM_GAME_MXCSR_OR = 0xE040 };

typedef int (*om_game_main_fn)(int argc, void *argv);
typedef void (*om_game_fatal_fn)(const char *text);

struct om_game_s {
    om_clock_s clock;
    SDL_Mutex *mutex;
    SDL_Condition *cond;
    SDL_Thread *thread; // detached
    int32_t state;      // under the mutex
    SDL_AtomicInt stop_request;
    SDL_AtomicInt swaps;
    om_game_main_fn main;
    int main_int;
    void *main_ptr;
    uint64_t delivered;   // edges up to which vblanks were handed to the game
    uint64_t spent_us;    // game time spent within the edge below
    uint64_t spent_edge;
    char error[OM_GAME_ERROR_SIZE];
};
extern om_game_s om_game;

// Where the clock's edges and the delivered vblanks go: the video port's
// vblank counter and delivery, set by the program's composition root with
// the other service tables (om_services.h); tests put recorders here.
typedef void (*om_vblank_deliver_fn)(int count);
struct om_game_vblanks_s {
    om_clock_fn count;
    om_vblank_deliver_fn deliver;
};
extern om_game_vblanks_s om_game_vblanks;

bool om_game_init(bool stepped, int rate);
void om_game_shutdown(void);
bool om_game_start(om_game_main_fn main, int arg, void *ptr);
void om_game_host_enter(void);
int om_game_state(void);
// "not started", "running", ...; "?" for other values.
const char *om_game_state_name(int state);
uint64_t om_game_edges(void);
double om_game_edge_time(void);
uint64_t om_game_wait_edge(uint64_t after, int timeout_ms);
uint64_t om_game_watch_edge(uint64_t after, int timeout_ms);
uint64_t om_game_us(void);
void om_game_spend_us(uint64_t us);
uint64_t om_game_time_ns(void);
void om_game_swap(void);
int om_game_swaps(void);
void om_game_request_stop(void);
int om_game_stop(int timeout_ms);
const char *om_game_error(void);
uint64_t om_game_yield(bool wait);
[[noreturn]] void om_game_park(int state);
void om_game_on_fatal(om_game_fatal_fn hook);
[[noreturn]] void om_game_fatal(const char *text);
