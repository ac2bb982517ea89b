// The game thread: see om_game.h.
#include "port/host/om_game.h"

#include "port/host/om_fptrap.h"
#include "port/host/om_log.h"

#include <string.h>
#include <unistd.h>
#include <xmmintrin.h>

// Runs the game's main function on a detached thread and feeds it vblanks from the clock.
// om_game_init starts the clock, om_game_start launches the thread, and the game then calls
// om_game_yield, which hands over the edges that passed since the last call. A stop is only a
// request: the game thread sees it at its next yield and parks itself, while om_game_stop waits
// for the state to leave running. The state is guarded by the mutex, and each change is broadcast
// on the condition.
om_game_s om_game;
om_game_vblanks_s om_game_vblanks;

static om_game_fatal_fn s_on_fatal;
// Not cleared by om_game_init, so the warning appears once per program run.
static bool s_behind_reported;

// Indexed by the OM_GAME_ state values, so the order here must follow that enum.
static const char *const s_state_names[] = {
    "not started", "running", "parked", "stopped by a fatal error", "returned from main",
};

const char *om_game_state_name(int state)
{
    if (state < 0 || state >= (int)(sizeof s_state_names / sizeof s_state_names[0]))
        return "?";
    return s_state_names[state];
}

// The clock calls through the table so that a replaced counter is seen.
static void count_vblanks(void *user, Uint32 edges)
{
    if (om_game_vblanks.count)
        om_game_vblanks.count(user, edges);
}

bool om_game_init(bool stepped, int rate)
{
    om_game.mutex = SDL_CreateMutex();
    om_game.cond = SDL_CreateCondition();
    if (!om_game.mutex || !om_game.cond || !om_clock_start(&om_game.clock, stepped, rate, count_vblanks, nullptr)) {
        // Either creation or the clock start may have failed, so only what exists is destroyed,
        // and the null pointers mark the record as unused.
        if (om_game.cond)
            SDL_DestroyCondition(om_game.cond);
        if (om_game.mutex)
            SDL_DestroyMutex(om_game.mutex);
        om_game.cond = nullptr;
        om_game.mutex = nullptr;
        return false;
    }
    om_game.thread = nullptr;
    om_game.state = OM_GAME_NOT_STARTED;
    SDL_SetAtomicInt(&om_game.stop_request, 0);
    SDL_SetAtomicInt(&om_game.swaps, 0);
    om_game.delivered = om_clock_edges(&om_game.clock);
    om_game.spent_us = 0;
    om_game.spent_edge = 0;
    om_game.error[0] = '\0';
    return true;
}

// Does not stop the game thread, which must have parked or returned by now, because set_state and
// the clock calls would use what is torn down here.
void om_game_shutdown(void)
{
    om_clock_stop(&om_game.clock);
    if (om_game.cond)
        SDL_DestroyCondition(om_game.cond);
    if (om_game.mutex)
        SDL_DestroyMutex(om_game.mutex);
    om_game.cond = nullptr;
    om_game.mutex = nullptr;
}

void om_game_host_enter(void)
{
    _mm_setcsr(_mm_getcsr() | OM_GAME_MXCSR_OR);
    om_fp_traps_enter();
}

static void set_state(int state)
{
    SDL_LockMutex(om_game.mutex);
    om_game.state = state;
    SDL_BroadcastCondition(om_game.cond);
    SDL_UnlockMutex(om_game.mutex);
}

static int game_thread(void *)
{
    om_game_host_enter();
    om_game.main(om_game.main_int, om_game.main_ptr);
    set_state(OM_GAME_RETURNED);
    return 0;
}

bool om_game_start(om_game_main_fn main, int arg, void *ptr)
{
    om_game.main = main;
    om_game.main_int = arg;
    om_game.main_ptr = ptr;
    // Set before the thread exists: a main function that returns at once stores its returned
    // state, and setting running afterwards would overwrite it and leave om_game_stop waiting.
    set_state(OM_GAME_RUNNING);
    // Edges that passed between init and start are skipped, so the game does not begin with a
    // backlog of vblanks.
    om_game.delivered = om_clock_edges(&om_game.clock);
    SDL_Thread *t = nullptr;
    SDL_PropertiesID props = SDL_CreateProperties();
    if (props) {
        SDL_SetPointerProperty(props, SDL_PROP_THREAD_CREATE_ENTRY_FUNCTION_POINTER, (void *)game_thread);
        SDL_SetStringProperty(props, SDL_PROP_THREAD_CREATE_NAME_STRING, "om_game");
        SDL_SetNumberProperty(props, SDL_PROP_THREAD_CREATE_STACKSIZE_NUMBER, OM_GAME_STACK_SIZE);
        t = SDL_CreateThreadWithProperties(props);
        SDL_DestroyProperties(props);
    }
    if (!t) {
        set_state(OM_GAME_NOT_STARTED);
        return false;
    }
    SDL_DetachThread(t);
    om_game.thread = t;
    return true;
}

int om_game_state(void)
{
    SDL_LockMutex(om_game.mutex);
    int s = om_game.state;
    SDL_UnlockMutex(om_game.mutex);
    return s;
}

uint64_t om_game_edges(void) { return om_clock_edges(&om_game.clock); }
double om_game_edge_time(void) { return om_clock_time(&om_game.clock); }
uint64_t om_game_wait_edge(uint64_t after, int timeout_ms) { return om_clock_wait(&om_game.clock, after, timeout_ms); }
uint64_t om_game_watch_edge(uint64_t after, int timeout_ms) { return om_clock_watch(&om_game.clock, after, timeout_ms); }

uint64_t om_game_us(void)
{
    uint64_t e = om_clock_edges(&om_game.clock);
    // With a period of 20,000,000 ns, edge 3 gives 60,000 us; 500 us spent within that edge make
    // it 60,500. Time spent under an earlier edge no longer counts, as the edge count has moved
    // past it.
    uint64_t us = e * om_game.clock.counter.period_ns / 1000;
    if (om_game.spent_edge == e)
        us += om_game.spent_us;
    return us;
}

void om_game_spend_us(uint64_t us)
{
    uint64_t p = om_game.clock.counter.period_ns / 1000;
    if (p == 0)
        return;
    uint64_t e = om_clock_edges(&om_game.clock);
    if (om_game.spent_edge == e) {
        om_game.spent_us += us;
    } else {
        om_game.spent_edge = e;
        om_game.spent_us = us;
    }
    if (om_game.spent_us < p)
        return;
    if (om_game.clock.mode == OM_CLOCK_STEPPED) {
        // With a period of 20,000 us, 45,000 us spent steps the clock by 2 edges and keeps 5,000
        // us, booked under the new edge so that om_game_us still adds it.
        uint64_t n = om_game.spent_us / p;
        om_clock_step(&om_game.clock, n);
        om_game.spent_edge = e + n;
        om_game.spent_us %= p;
    } else {
        // Time within one vblank never reaches the next edge: only the clock
        // thread makes edges.
        om_game.spent_us = p - 1;
    }
}

uint64_t om_game_time_ns(void)
{
    if (om_game.clock.mode == OM_CLOCK_STEPPED)
        return om_game_us() * 1000;
    return om_time_now_ns();
}

void om_game_swap(void) { SDL_AddAtomicInt(&om_game.swaps, 1); }
int om_game_swaps(void) { return SDL_GetAtomicInt(&om_game.swaps); }

void om_game_request_stop(void)
{
    // The flag goes up before the wake, so a game thread roused from its vblank wait finds the
    // request.
    SDL_SetAtomicInt(&om_game.stop_request, 1);
    om_clock_wake(&om_game.clock);
}

int om_game_stop(int timeout_ms)
{
    om_game_request_stop();
    uint64_t start = om_time_now_ms();
    SDL_LockMutex(om_game.mutex);
    while (om_game.state == OM_GAME_RUNNING) {
        if (timeout_ms < 0) {
            SDL_WaitCondition(om_game.cond, om_game.mutex);
            continue;
        }
        // The remaining time is worked out anew on each pass, so early wake-ups do not lengthen
        // the wait. On timeout the state returned is still running; a negative timeout waits
        // without limit.
        uint64_t spent = om_time_now_ms() - start;
        if (spent >= (uint64_t)timeout_ms)
            break;
        SDL_WaitConditionTimeout(om_game.cond, om_game.mutex, (Sint32)((uint64_t)timeout_ms - spent));
    }
    int s = om_game.state;
    SDL_UnlockMutex(om_game.mutex);
    return s;
}

const char *om_game_error(void) { return om_game.error; }

uint64_t om_game_yield(bool wait)
{
    // A stop requested between the check and the wait must still end the
    // wait: take the wake count before looking at the request.
    uint64_t wakes = om_clock_wakes(&om_game.clock);
    if (SDL_GetAtomicInt(&om_game.stop_request))
        om_game_park(OM_GAME_PARKED);
    uint64_t e = om_clock_edges(&om_game.clock);
    if (wait) {
        e = om_clock_wait_since(&om_game.clock, e, -1, wakes);
        if (SDL_GetAtomicInt(&om_game.stop_request))
            om_game_park(OM_GAME_PARKED);
    }
    if (e > om_game.delivered) {
        uint64_t d = e - om_game.delivered;
        // Moved forward before the handlers run, so a yield made from inside one does not deliver
        // the same vblanks again. It also drops the excess: 20 edges behind, the game gets 8 and
        // the other 12 are lost.
        om_game.delivered = e;
        int n = (int)d;
        if (d > OM_GAME_MAX_DELIVER) {
            n = OM_GAME_MAX_DELIVER;
            if (!s_behind_reported) {
                s_behind_reported = true;
                SDL_LogWarn(OM_LOG_GAME, "the game fell %llu vblanks behind; it gets %d of them (reported once)",
                            (unsigned long long)d, n);
            }
        }
        if (om_game_vblanks.deliver)
            om_game_vblanks.deliver(n);
    }
    return e;
}

void om_game_park(int state)
{
    set_state(state);
    // The thread stays alive and blocked, holding nothing: it does not wait
    // on the game condition, so that shutting the record down cannot meet a
    // waiter inside it.
    for (;;)
        pause();
}

void om_game_on_fatal(om_game_fatal_fn hook) { s_on_fatal = hook; }

void om_game_fatal(const char *text)
{
    if (!text)
        text = "";
    // The hook runs on the failing thread while the state is still running, so anyone waiting in
    // om_game_stop is released only after it returns.
    if (s_on_fatal)
        s_on_fatal(text);
    // Copied, and cut to 511 characters if longer, before parking publishes the fatal state, so a
    // thread that has seen that state reads the finished text.
    SDL_strlcpy(om_game.error, text, sizeof om_game.error);
    om_game_park(OM_GAME_FATAL);
}
