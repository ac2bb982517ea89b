/*
 * Drives the game thread, its yields, its spent time and its stop and fatal paths on an injected
 * time. The fixture puts recorders in place of the vblank delivery and the log output; they fill
 * the vectors under g_mutex, as they can be called from the game thread. Each case first calls
 * om_game_init, with true for a clock that is stepped by hand and false for a real-time one. It
 * then either starts a thread and waits for it to leave the running state, or calls the yield and
 * spend functions from the test thread itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <pthread.h>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>
#include <xmmintrin.h>

#include "kaps2/ps2video.h"
#include "port/host/om_game.h"
#include "port/host/om_log.h"
#include "tests/port/host/clock/fake_time.h"

namespace {

// Nanoseconds from one edge to the next at 60 Hz, rounded down from 1000000000 / 60.
const uint64_t P60 = 16666666;

std::mutex g_mutex;
std::vector<int> g_delivered;
std::vector<std::string> g_warnings;
std::vector<std::string> g_fatal_texts;

void deliver(int n)
{
    std::lock_guard<std::mutex> l(g_mutex);
    g_delivered.push_back(n);
}

void capture(void *, int category, int priority, const char *message)
{
    std::lock_guard<std::mutex> l(g_mutex);
    if (category == OM_LOG_GAME && priority == SDL_LOG_PRIORITY_WARN)
        g_warnings.push_back(message);
}

void on_fatal(const char *text)
{
    std::lock_guard<std::mutex> l(g_mutex);
    g_fatal_texts.push_back(text);
}

// The swap empties the record, so a call returns only what was delivered since the one before.
std::vector<int> take_delivered()
{
    std::lock_guard<std::mutex> l(g_mutex);
    std::vector<int> r;
    r.swap(g_delivered);
    return r;
}

// Waits (without a time-out: the cases below always leave state 1) until the
// game thread is no longer running.
int wait_not_running()
{
    // The state is read under its mutex and tested again after each wake-up, because a condition
    // wait may return with nothing changed.
    SDL_LockMutex(om_game.mutex);
    while (om_game.state == OM_GAME_RUNNING)
        SDL_WaitCondition(om_game.cond, om_game.mutex);
    int s = om_game.state;
    SDL_UnlockMutex(om_game.mutex);
    return s;
}

class Game : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("OLMRAKE_FP_TRAPS");
        fake_time::install(1000000000);
        om_game_vblanks = {nullptr, deliver};
        take_delivered();
        g_warnings.clear();
        g_fatal_texts.clear();
        SDL_SetLogOutputFunction(capture, nullptr);
        SDL_SetLogPriority(OM_LOG_GAME, SDL_LOG_PRIORITY_DEBUG);
    }
    void TearDown() override
    {
        fake_time::release();
        // The shutdown comes before the usual time and vblank handlers are put back, since a game
        // thread may still be using the replaced ones until then.
        om_game_shutdown();
        fake_time::restore();
        om_game_vblanks = {om_vblank_count, om_vblank_deliver};
        om_game_on_fatal(nullptr);
    }
};

TEST_F(Game, StateNames)
{
    const struct {
        int state;
        const char *name;
    } cases[] = {
        {0, "not started"}, {1, "running"}, {2, "parked"}, {3, "stopped by a fatal error"},
        {4, "returned from main"}, {5, "?"}, {-1, "?"},
    };
    ASSERT_TRUE(om_game_init(true, 60));
    for (const auto &c : cases)
        EXPECT_STREQ(om_game_state_name(c.state), c.name) << c.state;
}

std::atomic<unsigned> g_csr;
std::atomic<int> g_arg;
std::atomic<void *> g_ptr;
std::atomic<size_t> g_stack;

// Runs on the game thread and leaves its findings in atomics for the test thread. A stack size of
// 0 means the thread's attributes could not be read, which fails the size check.
int read_mxcsr(int arg, void *ptr)
{
    g_csr = _mm_getcsr();
    pthread_attr_t attr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    g_stack = size;
    g_arg = arg;
    g_ptr = ptr;
    return 0;
}

TEST_F(Game, ThreadRunsMainInTheConsoleFloatModeAndReturns)
{
    ASSERT_TRUE(om_game_init(true, 60));
    EXPECT_EQ(om_game_state(), OM_GAME_NOT_STARTED);
    unsigned before = _mm_getcsr();
    static char text[] = "cdrom0:\\SLES_591.47;1";
    static char *argv[] = {text, nullptr};
    ASSERT_TRUE(om_game_start(read_mxcsr, 1, argv));
    EXPECT_EQ(wait_not_running(), OM_GAME_RETURNED);
    // Flush-to-zero, round toward zero, denormals-are-zero; exception masks
    // as they were (the flags are sticky and not compared).
    EXPECT_EQ(g_csr & ~0x3Fu, (before | 0xE040u) & ~0x3Fu);
    // 0xE040 is 0x8000 for flush-to-zero, 0x6000 for round toward zero and 0x0040 for
    // denormals-are-zero. The 0x3F masked off above covers the six exception flags.
    EXPECT_EQ(g_csr & 0xE040u, 0xE040u);
    EXPECT_EQ(g_arg, 1);
    EXPECT_EQ(g_ptr, (void *)argv);
    EXPECT_GE(g_stack, (size_t)OM_GAME_STACK_SIZE);
    // The creating thread keeps its own mode.
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, before & ~0x3Fu);
}

TEST_F(Game, YieldDeliversWhatArrivedAndAtMostEightWithOneWarning)
{
    ASSERT_TRUE(om_game_init(true, 60));
    om_clock_step(&om_game.clock, 3);
    // The result is the count of edges since the start, not the number delivered, so the second
    // yield gives 3 again while it delivers nothing.
    EXPECT_EQ(om_game_yield(false), 3u);
    EXPECT_EQ(take_delivered(), std::vector<int>{3});
    EXPECT_EQ(om_game_yield(false), 3u);
    EXPECT_TRUE(take_delivered().empty());
    // A stepped clock makes the edge a waiting yield asks for.
    EXPECT_EQ(om_game_yield(true), 4u);
    EXPECT_EQ(take_delivered(), std::vector<int>{1});

    om_clock_step(&om_game.clock, 8);
    om_game_yield(false);
    EXPECT_EQ(take_delivered(), std::vector<int>{8});
    EXPECT_TRUE(g_warnings.empty());

    om_clock_step(&om_game.clock, 9);
    // 3 + 1 + 8 edges came before, and 12 + 9 = 21: the count includes the edge that was not
    // delivered.
    EXPECT_EQ(om_game_yield(false), 21u);
    EXPECT_EQ(take_delivered(), std::vector<int>{8});
    ASSERT_EQ(g_warnings.size(), 1u);
    EXPECT_EQ(g_warnings[0], "the game fell 9 vblanks behind; it gets 8 of them (reported once)");

    om_clock_step(&om_game.clock, 20);
    EXPECT_EQ(om_game_yield(false), 41u);
    EXPECT_EQ(take_delivered(), std::vector<int>{8});
    EXPECT_EQ(g_warnings.size(), 1u);
}

TEST_F(Game, SpendingOnASteppedClockMakesEdgesAndKeepsTheRest)
{
    ASSERT_TRUE(om_game_init(true, 60));
    const uint64_t p = P60 / 1000; // 16666 us
    // 3 * 16666 + 8333 = 58331 us, which makes three edges and leaves 8333 us as spent time.
    om_game_spend_us(3 * p + p / 2);
    EXPECT_EQ(om_game_edges(), 3u);
    EXPECT_EQ(om_game.spent_us, p / 2);
    // The edges are multiplied in nanoseconds before the division: 3 * 16666666 / 1000 = 49999,
    // one more than 3 * 16666. With the rest that is 49999 + 8333 = 58332 us.
    EXPECT_EQ(om_game_us(), 3 * P60 / 1000 + p / 2);
    EXPECT_EQ(om_game_time_ns(), om_game_us() * 1000);
    // Spending does not deliver; the next yield does.
    EXPECT_TRUE(take_delivered().empty());
    om_game_yield(false);
    EXPECT_EQ(take_delivered(), std::vector<int>{3});
    // Small amounts add up within the edge.
    om_game_spend_us(p / 2);
    // 8333 + 8333 is exactly one period of 16666 us, so reaching the period is enough for an edge
    // and nothing is left over.
    EXPECT_EQ(om_game_edges(), 4u);
    EXPECT_EQ(om_game_us(), 4 * P60 / 1000);
    // A new edge starts the spent time again.
    om_clock_step(&om_game.clock, 1);
    om_game_spend_us(10);
    EXPECT_EQ(om_game_us(), 5 * P60 / 1000 + 10);
}

TEST_F(Game, SpendingOnARealTimeClockNeverReachesTheNextEdge)
{
    ASSERT_TRUE(om_game_init(false, 60)); // the injected time stands still
    const uint64_t p = P60 / 1000;
    om_game_spend_us(3 * p + p / 2);
    EXPECT_EQ(om_game_edges(), 0u);
    // The spent time is held at 16665 us, one short of the period, so game time cannot pass an
    // edge that has not come yet.
    EXPECT_EQ(om_game_us(), P60 / 1000 - 1);
    // Here the nanosecond time is the injected time itself and spending does not move it, unlike
    // on the stepped clock.
    EXPECT_EQ(om_game_time_ns(), 1000000000u);
}

std::atomic<bool> g_yielding;

int yield_forever(int, void *)
{
    // Set before the first yield, so the stop may find the thread in its wait or just short of it.
    // Either way it has to park.
    g_yielding = true;
    for (;;)
        om_game_yield(true);
}

TEST_F(Game, StopParksAThreadBlockedInAYieldAtOnce)
{
    ASSERT_TRUE(om_game_init(false, 60)); // no edge ever comes
    g_yielding = false;
    ASSERT_TRUE(om_game_start(yield_forever, 1, nullptr));
    while (!g_yielding)
        std::this_thread::yield();
    // Our own time runs 100 ms a read, so a wait that is not ended by the
    // wake runs out rather than hanging.
    fake_time::step_ns = 100000000;
    EXPECT_EQ(om_game_stop(1000), OM_GAME_PARKED);
    fake_time::step_ns = 0;
    EXPECT_EQ(om_game_state(), OM_GAME_PARKED);
    EXPECT_EQ(om_game_edges(), 0u); // the wake, not an edge, ended the wait
}

std::atomic<bool> g_busy;

// Never calls into the game, so a stop request has no point at which to park it; only g_busy ends
// the loop.
int compute_long(int, void *)
{
    while (g_busy)
        std::this_thread::yield();
    return 0;
}

TEST_F(Game, StopGivesUpOnABusyThreadAfterTheTimeout)
{
    ASSERT_TRUE(om_game_init(true, 60));
    g_busy = true;
    ASSERT_TRUE(om_game_start(compute_long, 1, nullptr));
    // Two such steps pass the limit of 1000 ms, so the stop runs out without a real second going
    // by.
    fake_time::step_ns = 999000000; // 999 ms pass between our reads
    EXPECT_EQ(om_game_stop(1000), OM_GAME_RUNNING);
    fake_time::step_ns = 0;
    // The request stays set after the stop has given up. The thread then ends by itself, and its
    // state is returned, not parked.
    EXPECT_EQ(SDL_GetAtomicInt(&om_game.stop_request), 1);
    g_busy = false;
    EXPECT_EQ(wait_not_running(), OM_GAME_RETURNED);
}

std::string g_fatal_text;

// Has no return statement because om_game_fatal must not come back; if it did, control would run
// off the end of a function that owes an int.
int die(int, void *)
{
    om_game_fatal(g_fatal_text.c_str());
}

TEST_F(Game, FatalCallsTheHookKeepsTheTextCutAndStops)
{
    ASSERT_TRUE(om_game_init(true, 60));
    om_game_on_fatal(on_fatal);
    // 603 characters in all: the stored error keeps the first 511, while the hook receives the
    // whole text.
    g_fatal_text = std::string(600, 'x') + "end";
    ASSERT_TRUE(om_game_start(die, 1, nullptr));
    EXPECT_EQ(wait_not_running(), OM_GAME_FATAL);
    EXPECT_EQ(om_game_stop(1000), OM_GAME_FATAL);
    EXPECT_EQ(std::string(om_game_error()), std::string(511, 'x'));
    ASSERT_EQ(g_fatal_texts.size(), 1u);
    EXPECT_EQ(g_fatal_texts[0], g_fatal_text);
}

TEST_F(Game, SwapsAreCounted)
{
    ASSERT_TRUE(om_game_init(true, 60));
    EXPECT_EQ(om_game_swaps(), 0);
    om_game_swap();
    om_game_swap();
    EXPECT_EQ(om_game_swaps(), 2);
}

} // namespace
