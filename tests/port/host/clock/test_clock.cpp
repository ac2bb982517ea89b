#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "port/host/om_clock.h"
#include "port/host/om_log.h"
#include "tests/port/host/clock/fake_time.h"

namespace {

const uint64_t P60 = 16666666; // 1e9 / 60, cut

struct DueCase {
    const char *what;
    om_clock_counter_s counter;
    uint64_t now;
    uint64_t due;
    om_clock_counter_s after;
};

TEST(ClockRules, DueCountsEdgesFromTheBaseAndRebasesAtFive)
{
    const uint64_t B = 1000000000;
    const DueCase cases[] = {
        {"60 ms after the base is 3 edges", {0, P60, 0}, 60000000, 3, {0, P60, 3}},
        {"now at the base", {B, P60, 0}, B, 0, {B, P60, 0}},
        {"now before the base", {B, P60, 0}, B - 1, 0, {B, P60, 0}},
        {"an early wake inside the counted edge", {B, P60, 2}, B + 2 * P60 + P60 / 2, 0, {B, P60, 2}},
        {"exactly on the next edge", {B, P60, 2}, B + 3 * P60, 1, {B, P60, 3}},
        {"one ns before the next edge", {B, P60, 2}, B + 3 * P60 - 1, 0, {B, P60, 2}},
        {"4.5 periods late adds 4", {B, P60, 2}, B + 2 * P60 + 4 * P60 + P60 / 2, 4, {B, P60, 6}},
        {"5 periods late rebases and counts one", {B, P60, 2}, B + 7 * P60, 1, {B + 7 * P60, P60, 0}},
        {"far behind rebases", {B, 20000000, 0}, B + 3600 * B, 1, {B + 3600 * B, 20000000, 0}},
    };
    for (const DueCase &c : cases) {
        om_clock_counter_s k = c.counter;
        EXPECT_EQ(om_clock_due(&k, c.now), c.due) << c.what;
        EXPECT_EQ(k.base_ns, c.after.base_ns) << c.what;
        EXPECT_EQ(k.since_base, c.after.since_base) << c.what;
        EXPECT_EQ(k.period_ns, c.after.period_ns) << c.what;
    }
}

TEST(ClockRules, DeadlineIsTheNextEdgeFromTheBase)
{
    om_clock_counter_s k = {500, P60, 0};
    EXPECT_EQ(om_clock_deadline(&k), 500 + P60);
    k.since_base = 59;
    EXPECT_EQ(om_clock_deadline(&k), 500 + 60 * P60);
}

TEST(ClockRules, PeriodIsTheIntegerDivision)
{
    om_clock_s c;
    ASSERT_TRUE(om_clock_start(&c, true, 60, nullptr, nullptr));
    EXPECT_EQ(c.counter.period_ns, 16666666u);
    om_clock_stop(&c);
    ASSERT_TRUE(om_clock_start(&c, true, 50, nullptr, nullptr));
    EXPECT_EQ(c.counter.period_ns, 20000000u);
    om_clock_stop(&c);
}

struct PacerCase {
    const char *what;
    uint64_t deadline, now, next;
};

TEST(PacerRules, KeepsTheCadenceUnlessAPeriodLate)
{
    const uint64_t T = 5000000000;
    const PacerCase cases[] = {
        {"first frame starts from now", 0, T, T + P60},
        {"on time advances by one period", T, T, T + P60},
        {"half a period late keeps the cadence", T, T + P60 / 2, T + P60},
        {"one ns short of a period late keeps it", T, T + P60 - 1, T + P60},
        {"exactly a period late restarts", T, T + P60, T + 2 * P60},
        {"two periods late restarts from now", T, T + 2 * P60, T + 3 * P60},
    };
    for (const PacerCase &c : cases)
        EXPECT_EQ(om_pacer_next(c.deadline, c.now, P60), c.next) << c.what;
}

struct Recorder {
    std::atomic<uint64_t> edges{0};
    std::atomic<int> calls{0};
};

void record(void *user, Uint32 edges)
{
    Recorder *r = static_cast<Recorder *>(user);
    r->edges += edges;
    r->calls++;
}

class FakeTime : public ::testing::Test {
protected:
    void SetUp() override { fake_time::install(1000000000); }
    void TearDown() override
    {
        fake_time::release();
        if (started)
            om_clock_stop(&clock);
        fake_time::restore();
    }
    om_clock_s clock{};
    bool started = false;
    Recorder rec;
};

TEST_F(FakeTime, PacerSleepsToEachDeadlineAndAdvancesByThePeriod)
{
    fake_time::release(); // sleeping returns at once; time moves only by set()
    uint64_t deadline = 0;
    om_pacer_wait(&deadline, 60);
    EXPECT_EQ(deadline, 1000000000 + P60);
    fake_time::set(1000000000 + P60 + P60 / 2); // half a period late
    om_pacer_wait(&deadline, 60);
    EXPECT_EQ(deadline, 1000000000 + 2 * P60);
    om_pacer_wait(&deadline, 0);
    EXPECT_EQ(deadline, 0u);
    const int rates[] = {144, 240};
    for (int fps : rates) {
        deadline = 0;
        fake_time::set(2000000000);
        om_pacer_wait(&deadline, fps);
        EXPECT_EQ(deadline, 2000000000 + 1000000000u / fps) << fps;
    }
}

TEST_F(FakeTime, SteppedWaitMakesOneEdgeOnlyWhenNoneIsBeyond)
{
    ASSERT_TRUE(om_clock_start(&clock, true, 60, record, &rec));
    started = true;
    EXPECT_EQ(clock.thread, nullptr);
    EXPECT_EQ(om_clock_wait(&clock, 0, -1), 1u);
    EXPECT_EQ(rec.edges, 1u);
    om_clock_step(&clock, 3);
    EXPECT_EQ(om_clock_edges(&clock), 4u);
    EXPECT_EQ(rec.calls, 2);
    om_clock_step(&clock, 0);
    EXPECT_EQ(rec.calls, 2);
    // An edge beyond 2 exists: no new one.
    EXPECT_EQ(om_clock_wait(&clock, 2, -1), 4u);
    EXPECT_EQ(om_clock_wait(&clock, 4, -1), 5u);
    EXPECT_EQ(rec.edges, 5u);
}

TEST_F(FakeTime, WatchWithZeroTimeoutReturnsTheTotal)
{
    ASSERT_TRUE(om_clock_start(&clock, true, 60, record, &rec));
    started = true;
    om_clock_step(&clock, 2);
    EXPECT_EQ(om_clock_watch(&clock, 2, 0), 2u);
    EXPECT_EQ(om_clock_watch(&clock, 7, 0), 2u);
    EXPECT_EQ(om_clock_watch(&clock, 1, 0), 2u);
}

// Runs fn on another thread over and over until the watcher is back, so that
// it reaches the watcher whenever it starts to block.
template <class Fn> uint64_t watch_while(om_clock_s *c, uint64_t after, Fn fn)
{
    std::atomic<bool> back{false};
    std::thread other([&] {
        while (!back) {
            fn();
            std::this_thread::yield();
        }
    });
    uint64_t r = om_clock_watch(c, after, -1);
    back = true;
    other.join();
    return r;
}

TEST_F(FakeTime, WatchIsReleasedByAWakeWithTheOldTotal)
{
    ASSERT_TRUE(om_clock_start(&clock, true, 60, record, &rec));
    started = true;
    om_clock_step(&clock, 5);
    EXPECT_EQ(watch_while(&clock, 5, [&] { om_clock_wake(&clock); }), 5u);
    EXPECT_EQ(om_clock_edges(&clock), 5u);
}

TEST_F(FakeTime, WatchIsReleasedByAnEdge)
{
    ASSERT_TRUE(om_clock_start(&clock, true, 60, record, &rec));
    started = true;
    std::atomic<bool> once{false};
    uint64_t r = watch_while(&clock, 0, [&] {
        if (!once.exchange(true))
            om_clock_step(&clock, 1);
    });
    EXPECT_EQ(r, 1u);
}

TEST_F(FakeTime, ClockTimeAddsTheFractionAndNeverPassesTheNextEdge)
{
    ASSERT_TRUE(om_clock_start(&clock, true, 60, record, &rec));
    started = true;
    om_clock_step(&clock, 7); // the last edge is now
    EXPECT_DOUBLE_EQ(om_clock_time(&clock), 7.0);
    fake_time::set(1000000000 + P60 / 2);
    EXPECT_DOUBLE_EQ(om_clock_time(&clock), 7.5);
    fake_time::set(1000000000 + 100 * P60);
    EXPECT_DOUBLE_EQ(om_clock_time(&clock), 8.0);
}

// The clock thread itself on the injected clock: edges follow the base time,
// a thread 4.5 periods late catches up by 4, one 5 periods late rebases.
TEST_F(FakeTime, ClockThreadCountsCatchesUpAndRebases)
{
    const uint64_t B = 1000000000;
    ASSERT_TRUE(om_clock_start(&clock, false, 60, record, &rec));
    started = true;
    ASSERT_NE(clock.thread, nullptr);
    EXPECT_EQ(clock.counter.base_ns, B);
    EXPECT_EQ(om_clock_watch(&clock, 0, 0), 0u);

    fake_time::set(B + 60000000);
    EXPECT_EQ(om_clock_watch(&clock, 0, -1), 3u);

    fake_time::set(B + 3 * P60 + 4 * P60 + P60 / 2);
    EXPECT_EQ(om_clock_watch(&clock, 3, -1), 7u);

    uint64_t late = B + 7 * P60 + 5 * P60 + P60 / 2; // 12.5 periods: 5 due
    fake_time::set(late);
    EXPECT_EQ(om_clock_watch(&clock, 7, -1), 8u);

    // The new base is the moment of the rebase.
    fake_time::set(late + P60 - 1);
    EXPECT_EQ(om_clock_watch(&clock, 8, 0), 8u);
    fake_time::set(late + P60);
    EXPECT_EQ(om_clock_watch(&clock, 8, -1), 9u);
    EXPECT_EQ(rec.edges, 9u);
    EXPECT_EQ(rec.calls, 4);
}

int g_clock_policy = -1;

void note_policy(void *, Uint32)
{
    g_clock_policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
}

std::vector<std::string> g_lines;

void keep_line(void *, int, int, const char *message)
{
    g_lines.push_back(message);
}

// Whether a thread of this process may take round-robin scheduling.
bool real_time_allowed()
{
    bool allowed = false;
    std::thread probe([&] {
        sched_param p{};
        p.sched_priority = sched_get_priority_min(SCHED_RR);
        allowed = pthread_setschedparam(pthread_self(), SCHED_RR, &p) == 0;
    });
    probe.join();
    return allowed;
}

// Edges must not wait for a busy machine: the clock thread on wall time runs
// with a real-time policy wherever the process may have one (SDL alone does
// not give it without the desktop's RealtimeKit), says so once where it may
// not, and leaves SDL's hint for other threads as it found it. Each run waits
// for the clock's first real edge, 17 ms.
TEST(ClockThread, RunsRealTimeWhereAllowed)
{
    bool allowed = real_time_allowed();
    g_lines.clear();
    SDL_LogOutputFunction old_fn;
    void *old_user;
    SDL_GetLogOutputFunction(&old_fn, &old_user);
    int old_priority = SDL_GetLogPriority(OM_LOG_GAME);
    SDL_SetLogOutputFunction(keep_line, nullptr);
    SDL_SetLogPriority(OM_LOG_GAME, SDL_LOG_PRIORITY_INFO);
    for (int run = 0; run < 2; run++) {
        g_clock_policy = -1;
        om_clock_s c{};
        ASSERT_TRUE(om_clock_start(&c, false, 60, note_policy, nullptr));
        EXPECT_GE(om_clock_watch(&c, 0, 5000), 1u);
        om_clock_stop(&c);
        if (allowed) {
            EXPECT_TRUE(g_clock_policy == SCHED_RR || g_clock_policy == SCHED_FIFO) << "policy " << g_clock_policy;
        }
        EXPECT_EQ(SDL_GetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL), nullptr);
    }
    SDL_SetLogOutputFunction(old_fn, old_user);
    SDL_SetLogPriority(OM_LOG_GAME, old_priority);
    size_t said = 0;
    for (const std::string &l : g_lines)
        said += l.find("the vblank clock has no real-time scheduling") != std::string::npos;
    EXPECT_EQ(said, allowed ? 0u : 1u) << "once per run";
}

void no_sleep(uint64_t) {}

// A sleep that returns at once leaves the clock thread spinning to each
// deadline: at a real-time policy that would hold a processor and end in the
// CPU-time limit's signal, so the thread keeps the normal policy.
TEST(ClockThread, AnInjectedSleepKeepsTheNormalPolicy)
{
    om_time_source = {om_time_source_platform.now_ns, no_sleep};
    g_clock_policy = -1;
    om_clock_s c{};
    bool started = om_clock_start(&c, false, 60, note_policy, nullptr);
    if (started) {
        EXPECT_GE(om_clock_watch(&c, 0, 5000), 1u);
        om_clock_stop(&c);
    }
    om_time_source = om_time_source_platform;
    ASSERT_TRUE(started);
    EXPECT_EQ(g_clock_policy, SCHED_OTHER);
}

// The slice the scheduler gives the calling thread (the kernel's sched_attr
// read back), 0 where the kernel reports none.
uint64_t own_slice_ns(void)
{
    struct {
        uint32_t size, policy;
        uint64_t flags;
        int32_t nice;
        uint32_t priority;
        uint64_t runtime, deadline, period;
    } a = {};
    if (syscall(SYS_sched_getattr, 0, &a, (unsigned)sizeof a, 0u) != 0)
        return 0;
    return a.runtime;
}

// The pacer's thread asks for no timer slack and the shortest slice of the
// normal policy; a thread it starts afterwards has neither asked for.
TEST(PacerThread, AsksForNoSlackAndAShortSliceForItselfOnly)
{
    uint64_t slack = 0, slice = 0, child_slice = 0, before = 0;
    int policy = -1;
    std::thread pacer([&] {
        before = own_slice_ns();
        uint64_t deadline = 0;
        om_pacer_wait(&deadline, 1000);
        om_pacer_wait(&deadline, 1000);
        slack = (uint64_t)prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        slice = own_slice_ns();
        policy = sched_getscheduler(0) & ~SCHED_RESET_ON_FORK;
        std::thread child([&] { child_slice = own_slice_ns(); });
        child.join();
    });
    pacer.join();
    EXPECT_EQ(policy, SCHED_OTHER);
    EXPECT_EQ(slack, 1u);
    if (before == 0)
        GTEST_SKIP() << "this kernel reports no time slice";
    EXPECT_EQ(slice, 100000u);
    EXPECT_EQ(child_slice, before);
}

} // namespace
