// The vblank clock and the frame pacer: see om_clock.h.
#include "port/host/om_clock.h"

#include "port/host/om_log.h"

#include <string.h>

#ifdef __linux__
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#endif

static uint64_t platform_now_ns(void) { return SDL_GetTicksNS(); }

#ifdef __linux__
// The timer fires within microseconds of an absolute deadline once the
// thread has no timer slack: the spin only covers that and the wake-up.
enum { OM_SLEEP_SPIN_NS = 50000 };

// Sleeps to just short of the tick deadline on the monotonic clock's
// absolute time, then spins the rest.
static void platform_sleep_until_ns(uint64_t deadline)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t now = SDL_GetTicksNS();
    if (deadline <= now)
        return;
    if (deadline - now > OM_SLEEP_SPIN_NS) {
        uint64_t wake = (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec + (deadline - now) - OM_SLEEP_SPIN_NS;
        ts.tv_sec = (time_t)(wake / 1000000000u);
        ts.tv_nsec = (long)(wake % 1000000000u);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
    while (SDL_GetTicksNS() < deadline) {
    }
}
#else
static void platform_sleep_until_ns(uint64_t deadline)
{
    uint64_t now = SDL_GetTicksNS();
    if (deadline > now)
        SDL_DelayPrecise(deadline - now);
}
#endif

const om_time_source_s om_time_source_platform = {platform_now_ns, platform_sleep_until_ns};
om_time_source_s om_time_source = om_time_source_platform;

uint64_t om_clock_due(om_clock_counter_s *counter, uint64_t now_ns)
{
    if (now_ns <= counter->base_ns || counter->period_ns == 0)
        return 0;
    uint64_t k = (now_ns - counter->base_ns) / counter->period_ns;
    if (k <= counter->since_base)
        return 0;
    uint64_t due = k - counter->since_base;
    if (due < OM_CLOCK_REBASE_EDGES) {
        counter->since_base = k;
        return due;
    }
    counter->base_ns = now_ns;
    counter->since_base = 0;
    return 1;
}

uint64_t om_clock_deadline(const om_clock_counter_s *counter)
{
    return counter->base_ns + (counter->since_base + 1) * counter->period_ns;
}

// Publishes n edges: the callback outside the mutex, then the total.
static void clock_publish(om_clock_s *c, uint64_t n)
{
    if (c->callback)
        c->callback(c->user, (Uint32)n);
    SDL_LockMutex(c->mutex);
    c->total += n;
    c->last_ns = om_time_now_ns();
    SDL_BroadcastCondition(c->cond);
    SDL_UnlockMutex(c->mutex);
}

#ifdef __linux__
static bool clock_real_time_policy(void)
{
    int policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
    return policy == SCHED_RR || policy == SCHED_FIFO;
}
#endif

static SDL_AtomicInt s_clock_policy_logged;

// Under load a thread of the normal policy wakes milliseconds after its
// deadline; the edges need a real-time policy. SDL gives one for the
// time-critical priority on Linux only when the hint asks for it, and then
// only through the desktop's RealtimeKit service: where that is missing the
// thread sets round-robin scheduling itself, which root or CAP_SYS_NICE or an
// rtprio limit allows. The hint is taken back at once, so that SDL's audio
// thread keeps its own mapping of the same priority.
static void clock_priority(void)
{
    bool asked = SDL_SetHintWithPriority(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1", SDL_HINT_DEFAULT);
    bool raised = SDL_SetCurrentThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
    if (asked)
        SDL_ResetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL);
    const char *why = raised ? "" : SDL_GetError();
#ifdef __linux__
    if (!clock_real_time_policy()) {
        struct sched_param param;
        memset(&param, 0, sizeof param);
        param.sched_priority = sched_get_priority_min(SCHED_RR);
        int e = pthread_setschedparam(pthread_self(), SCHED_RR | SCHED_RESET_ON_FORK, &param);
        if (e != 0) {
            why = strerror(e);
            // At least the raised normal priority that SDL gives without the hint.
            SDL_SetCurrentThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
        }
    }
    bool real_time = clock_real_time_policy();
#else
    // Elsewhere the time-critical priority is the platform's highest class.
    bool real_time = raised;
#endif
    if (!real_time && SDL_CompareAndSwapAtomicInt(&s_clock_policy_logged, 0, 1))
        SDL_LogInfo(OM_LOG_GAME, "the vblank clock has no real-time scheduling (%s): under load its edges may come "
                    "late",
                    why);
}

static int clock_thread(void *data)
{
    om_clock_s *c = (om_clock_s *)data;
    // Only for wall time with the real sleep: an injected clock that jumps
    // ahead, or an injected sleep that returns at once, keeps the thread from
    // ever blocking, and a real-time thread that does not block starves its
    // processor and is ended by the CPU-time limit that SDL gives such threads.
    if (om_time_source.now_ns == om_time_source_platform.now_ns &&
        om_time_source.sleep_until_ns == om_time_source_platform.sleep_until_ns)
        clock_priority();
    for (;;) {
        SDL_LockMutex(c->mutex);
        bool stop = c->stop;
        SDL_UnlockMutex(c->mutex);
        if (stop)
            break;
        uint64_t deadline = om_clock_deadline(&c->counter);
        if (om_time_now_ns() < deadline)
            om_time_source.sleep_until_ns(deadline);
        uint64_t due = om_clock_due(&c->counter, om_time_now_ns());
        if (due)
            clock_publish(c, due);
    }
    return 0;
}

bool om_clock_start(om_clock_s *c, bool stepped, int rate, om_clock_fn callback, void *user)
{
    memset(c, 0, sizeof *c);
    c->mode = stepped ? OM_CLOCK_STEPPED : OM_CLOCK_REAL_TIME;
    c->counter.period_ns = rate > 0 ? 1000000000u / (uint64_t)rate : 0;
    c->callback = callback;
    c->user = user;
    c->mutex = SDL_CreateMutex();
    c->cond = SDL_CreateCondition();
    bool ok = c->mutex && c->cond;
    if (ok && !stepped) {
        c->counter.base_ns = om_time_now_ns();
        SDL_PropertiesID props = SDL_CreateProperties();
        if (props) {
            SDL_SetPointerProperty(props, SDL_PROP_THREAD_CREATE_ENTRY_FUNCTION_POINTER, (void *)clock_thread);
            SDL_SetStringProperty(props, SDL_PROP_THREAD_CREATE_NAME_STRING, "om_clock");
            SDL_SetPointerProperty(props, SDL_PROP_THREAD_CREATE_USERDATA_POINTER, c);
            c->thread = SDL_CreateThreadWithProperties(props);
            SDL_DestroyProperties(props);
        }
        ok = c->thread != nullptr;
    }
    if (!ok) {
        om_clock_stop(c);
        return false;
    }
    return true;
}

void om_clock_stop(om_clock_s *c)
{
    if (c->thread) {
        SDL_LockMutex(c->mutex);
        c->stop = true;
        SDL_UnlockMutex(c->mutex);
        SDL_WaitThread(c->thread, nullptr);
        c->thread = nullptr;
    }
    if (c->mutex) {
        SDL_LockMutex(c->mutex);
        c->wake_gen++;
        if (c->cond)
            SDL_BroadcastCondition(c->cond);
        SDL_UnlockMutex(c->mutex);
    }
    if (c->cond)
        SDL_DestroyCondition(c->cond);
    if (c->mutex)
        SDL_DestroyMutex(c->mutex);
    c->cond = nullptr;
    c->mutex = nullptr;
}

void om_clock_wake(om_clock_s *c)
{
    SDL_LockMutex(c->mutex);
    c->wake_gen++;
    SDL_BroadcastCondition(c->cond);
    SDL_UnlockMutex(c->mutex);
}

uint64_t om_clock_edges(om_clock_s *c)
{
    SDL_LockMutex(c->mutex);
    uint64_t r = c->total;
    SDL_UnlockMutex(c->mutex);
    return r;
}

double om_clock_time(om_clock_s *c)
{
    uint64_t now = om_time_now_ns();
    SDL_LockMutex(c->mutex);
    uint64_t total = c->total;
    uint64_t last = c->last_ns;
    SDL_UnlockMutex(c->mutex);
    double fraction = 0.0;
    if (now > last && c->counter.period_ns != 0)
        fraction = (double)(now - last) / (double)c->counter.period_ns;
    if (fraction > 1.0)
        fraction = 1.0;
    return (double)total + fraction;
}

void om_clock_step(om_clock_s *c, uint64_t count)
{
    if (count)
        clock_publish(c, count);
}

uint64_t om_clock_wakes(om_clock_s *c)
{
    SDL_LockMutex(c->mutex);
    uint64_t r = c->wake_gen;
    SDL_UnlockMutex(c->mutex);
    return r;
}

static uint64_t clock_watch(om_clock_s *c, uint64_t after, int timeout_ms, const uint64_t *since);

uint64_t om_clock_wait(om_clock_s *c, uint64_t after, int timeout_ms)
{
    if (c->mode == OM_CLOCK_STEPPED && om_clock_edges(c) <= after)
        clock_publish(c, 1);
    return clock_watch(c, after, timeout_ms, nullptr);
}

uint64_t om_clock_wait_since(om_clock_s *c, uint64_t after, int timeout_ms, uint64_t wakes)
{
    if (c->mode == OM_CLOCK_STEPPED && om_clock_edges(c) <= after)
        clock_publish(c, 1);
    return clock_watch(c, after, timeout_ms, &wakes);
}

uint64_t om_clock_watch(om_clock_s *c, uint64_t after, int timeout_ms)
{
    return clock_watch(c, after, timeout_ms, nullptr);
}

static uint64_t clock_watch(om_clock_s *c, uint64_t after, int timeout_ms, const uint64_t *since)
{
    SDL_LockMutex(c->mutex);
    uint64_t gen = since ? *since : c->wake_gen;
    uint64_t start = om_time_now_ms();
    uint64_t r = c->total;
    while (r <= after && gen == c->wake_gen) {
        if (timeout_ms < 0) {
            SDL_WaitCondition(c->cond, c->mutex);
        } else {
            uint64_t spent = om_time_now_ms() - start;
            if (spent >= (uint64_t)timeout_ms)
                break;
            SDL_WaitConditionTimeout(c->cond, c->mutex, (Sint32)((uint64_t)timeout_ms - spent));
        }
        r = c->total;
    }
    SDL_UnlockMutex(c->mutex);
    return r;
}

uint64_t om_pacer_next(uint64_t deadline, uint64_t now_ns, uint64_t period_ns)
{
    if (deadline != 0 && now_ns < deadline + period_ns)
        return deadline + period_ns;
    return now_ns + period_ns;
}

#ifdef __linux__
// The kernel's sched_attr (the C library has no declaration of its own).
struct om_sched_attr_s {
    uint32_t size, policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime, deadline, period;
};
#endif

static SDL_AtomicInt s_pacer_logged;

// A thread of the normal policy that sleeps to a deadline wakes late for two
// reasons: its timer slack (50 us by default) and, on a loaded machine, the
// wait for a processor after the timer fired, milliseconds with the default
// time slice. The pacer's thread keeps its policy and its share of the
// processor but asks for no slack and the shortest slice, with which the
// scheduler runs it soon after it wakes. Threads it starts later get the
// default slice again.
static void pacer_thread_setup(void)
{
    static thread_local bool done;
    if (done)
        return;
    done = true;
#ifdef __linux__
    const char *why = nullptr;
    if (prctl(PR_SET_TIMERSLACK, 1ul, 0ul, 0ul, 0ul) != 0)
        why = strerror(errno);
    if ((sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) == SCHED_OTHER) {
        om_sched_attr_s a;
        memset(&a, 0, sizeof a);
        a.size = sizeof a;
        a.policy = SCHED_OTHER;
        a.flags = 1; // SCHED_FLAG_RESET_ON_FORK
        errno = 0;
        int nice = getpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid));
        a.nice = errno == 0 ? nice : 0;
        a.runtime = 100000; // the shortest slice the scheduler takes
        if (syscall(SYS_sched_setattr, 0, &a, 0u) != 0 && !why)
            why = strerror(errno);
    }
    if (why && SDL_CompareAndSwapAtomicInt(&s_pacer_logged, 0, 1))
        SDL_LogInfo(OM_LOG_APP, "the frame pacer keeps the default timer slack or time slice (%s): under load frames "
                    "may come late",
                    why);
#endif
}

void om_pacer_wait(uint64_t *deadline, int fps)
{
    if (fps <= 0) {
        *deadline = 0;
        return;
    }
    if (om_time_source.sleep_until_ns == platform_sleep_until_ns)
        pacer_thread_setup();
    uint64_t now = om_time_now_ns();
    if (*deadline > now) {
        om_time_source.sleep_until_ns(*deadline);
        now = om_time_now_ns();
    }
    *deadline = om_pacer_next(*deadline, now, 1000000000u / (uint64_t)fps);
}
