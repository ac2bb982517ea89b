// The console kernel on real host threads: the game thread is this test's
// thread (slot 0); created threads run on their own host threads, one at a
// time under the baton. Vblanks come from a stepped clock, so "waiting for a
// vblank" never sleeps; a start handler signals semaphores at given vblanks.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "tests/support/om_test_services.h"
#include "kaps2/ps2video.h"
#include "port/host/om_ee.h"
#include "port/host/om_game.h"
#include "sdk/kernel.h"

namespace {

// Checks scheduling, semaphores, thread lifetime and error codes by comparing the order in which
// threads and vblanks report themselves with a written trace. Entry functions, the vblank handler
// and the test body add lines through note, and the mutex covers the list because these writers
// sit on different host threads. A test sets g_wait_sema and g_signals before the thread or vblank
// that needs them can run. The fixture resets the kernel and the recorded state, so thread ids
// start again at 2 and vblank numbers at 1, and the expected traces depend on both.
std::mutex g_mutex;
std::vector<std::string> g_trace;

void note(const std::string &s)
{
    // The lock is not recursive, so a caller that already holds g_mutex must not call note.
    std::lock_guard<std::mutex> l(g_mutex);
    g_trace.push_back(s);
}

// The vblank handler's script: at vblank `at` signal semaphore `sema`.
struct Signal {
    int at;
    int sema;
};
std::vector<Signal> g_signals;
bool g_trace_vblanks;

void on_vblank(void)
{
    // The count already includes the vblank being delivered, so the first call after SetUp sees 1.
    int n = kavideo_global_vbcnt.load();
    if (g_trace_vblanks)
        note("vblank " + std::to_string(n));
    // The vblank is noted before it signals, so a trace shows "vblank 3" ahead of the wake it
    // causes.
    for (const Signal &s : g_signals) {
        if (s.at == n) {
            EXPECT_EQ(om_ee_iSignalSema(s.sema), s.sema);
        }
    }
}

KaVBlankHandler g_handler = {nullptr, nullptr, on_vblank, 0};

// Returns the new thread's id, or -1 when no slot is free. The thread stays dormant until it is
// started; a lower priority number is better.
int make_thread(void (*entry)(void *), int priority)
{
    ThreadParam p = {};
    p.entry = entry;
    p.initPriority = priority;
    return om_ee_CreateThread(&p);
}

// Returns the id, which counts from 1, so semaphore n sits in om_ee_semas[n - 1]. The creation
// loop in ErrorCodes relies on a result of 0 or less once the table is full.
int make_sema(int init, int max)
{
    SemaParam p = {};
    p.initCount = init;
    p.maxCount = max;
    return om_ee_CreateSema(&p);
}

// Entries: each notes its name (the thread id given as argument) and does its
// part of the scenario.
int g_wait_sema; // what the waiting entries wait on
// Set only when WaitSema returns normally. Termination unwinds the entry from inside the wait and
// leaves this false, which is how a test tells the two apart.
bool g_after_wait;

// Prints the id it was given beside the id the kernel reports, so a mix-up of slots would show as,
// say, "thread 2 ran as 3".
void note_and_end(void *arg) { note("thread " + std::to_string((int)(intptr_t)arg) + " ran as " + std::to_string(om_ee_GetThreadId())); }

void wait_then_end(void *arg)
{
    int me = (int)(intptr_t)arg;
    note("thread " + std::to_string(me) + " waits");
    om_ee_WaitSema(g_wait_sema);
    g_after_wait = true;
    note("thread " + std::to_string(me) + " woke");
}

class Kernel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(om_game_init(true, 50));
        om_game_vblanks = {om_vblank_count, om_vblank_deliver};
        om_test_services_doubles();
        om_ee_reset();
        KaIntRemoveAllHandlers();
        KaIntAddAllHandlers();
        KaIntAddVBlankS(&g_handler);
        // Scripts name vblanks by absolute count, so the count has to start from 0 for each
        // scenario.
        kavideo_global_vbcnt = 0;
        g_trace.clear();
        g_signals.clear();
        g_trace_vblanks = true;
        g_after_wait = false;
    }
    void TearDown() override
    {
        // Id 1 is the game thread, which can be neither terminated nor deleted, so the sweep
        // starts at 2.
        for (int id = 2; id <= OM_EE_SLOTS; id++) {
            if (!om_ee.slot[id - 1].in_use)
                continue;
            // The result is ignored because a thread that already ended is dormant and answers
            // -413. The call must still come first: deleting a started thread gives -414.
            om_ee_TerminateThread(id);
            EXPECT_EQ(om_ee_DeleteThread(id), id);
        }
        KaIntRemoveAllHandlers();
        om_game_shutdown();
    }
};

// Each scenario is the game thread's script and the trace it must give.
struct Scenario {
    const char *what;
    void (*script)(void);
    std::vector<std::string> trace;
};

// Passes the thread its own id as argument, which the noting entries print. A thread of better
// priority runs inside this call, which returns once that thread ends or waits. A failed assertion
// leaves only this helper, not the calling script.
void start(int id) { ASSERT_EQ(om_ee_StartThread(id, (void *)(intptr_t)id), id); }

void game_waits(int sema)
{
    note("game waits");
    // Gives up the baton: ready threads run first, and once none is ready the stepped vblanks
    // arrive until one signals this semaphore.
    ASSERT_EQ(om_ee_WaitSema(sema), sema);
    note("game woke at " + std::to_string(kavideo_global_vbcnt.load()));
}

// Expected ids follow from creation order after a reset: the first created thread is 2, the next
// 3. The scripts capture nothing, which lets the lambdas convert to plain function pointers.
const Scenario k_scenarios[] = {
    {"a tie keeps the current thread: the loader runs only when the game waits",
     [] {
         int s = make_sema(0, 1);
         g_signals = {{3, s}};
         // Priority 1 ties with the game thread, so start leaves this thread ready and "game
         // started it" is noted first.
         int t = make_thread(note_and_end, 1);
         start(t);
         note("game started it");
         game_waits(s);
     },
     {"game started it", "game waits", "thread 2 ran as 2", "vblank 1", "vblank 2", "vblank 3", "game woke at 3"}},
    {"a lower priority value runs at once; the game waits in StartThread until it ends",
     [] {
         int t = make_thread(note_and_end, 0);
         start(t);
         note("game started it");
     },
     {"thread 2 ran as 2", "game started it"}},
    {"the lowest value wins; among equal non-current threads the lower slot wins",
     [] {
         int s = make_sema(0, 1);
         g_signals = {{1, s}};
         // Ids 2, 3 and 4 get priorities 9, 5 and 5. Once the game waits, 3 runs before 4 by slot,
         // and 2 comes last although it was started first.
         int a = make_thread(note_and_end, 9);
         int b = make_thread(note_and_end, 5);
         int c = make_thread(note_and_end, 5);
         start(a);
         start(b);
         start(c);
         game_waits(s);
     },
     {"game waits", "thread 3 ran as 3", "thread 4 ran as 4", "thread 2 ran as 2", "vblank 1", "game woke at 1"}},
    {"all waiting: vblanks are delivered (also on a console thread) until handlers signal",
     [] {
         int s = make_sema(0, 1);
         g_wait_sema = make_sema(0, 1);
         // Vblank 2 wakes the thread, which runs to its end; vblank 4 then wakes the game.
         g_signals = {{2, g_wait_sema}, {4, s}};
         int t = make_thread(wait_then_end, 0);
         start(t);
         game_waits(s);
     },
     {"thread 2 waits", "game waits", "vblank 1", "vblank 2", "thread 2 woke", "vblank 3", "vblank 4", "game woke at 4"}},
    {"a suspended waiter keeps its signal and runs when resumed",
     [] {
         g_wait_sema = make_sema(0, 1);
         int t = make_thread(wait_then_end, 0);
         start(t);
         // The thread is now both waiting and suspended. The signal below removes just the wait,
         // so the thread still needs the resume before it can run.
         EXPECT_EQ(om_ee_iSuspendThread(t), t);
         EXPECT_EQ(om_ee.slot[1].state, OM_EE_ST_WAITING_SUSPENDED);
         EXPECT_EQ(om_ee_iSignalSema(g_wait_sema), g_wait_sema);
         EXPECT_EQ(om_ee.slot[1].state, OM_EE_ST_SUSPENDED);
         EXPECT_EQ(om_ee_semas[g_wait_sema - 1].count, 0) << "the signal went to the waiter";
         note("game resumes it");
         // Priority 0 beats the game, so the thread finishes inside this call and "thread 2 woke"
         // comes before "game runs again".
         EXPECT_EQ(om_ee_ResumeThread(t), t);
         note("game runs again");
     },
     {"thread 2 waits", "game resumes it", "thread 2 woke", "game runs again"}},
    {"a woken thread of better priority runs at the end of the vblank delivery",
     [] {
         g_wait_sema = make_sema(0, 1);
         g_signals = {{2, 0}};
         int t = make_thread(wait_then_end, 0);
         start(t);
         g_signals = {{2, g_wait_sema}};
         for (int i = 0; i < 3; i++) {
             // One call delivers one vblank. The second makes the thread ready, and it runs to its
             // end before the yield returns, so its line stands between "vblank 2" and "game after
             // vblank 2".
             om_game_yield(true);
             note("game after vblank " + std::to_string(kavideo_global_vbcnt.load()));
         }
     },
     {"thread 2 waits", "vblank 1", "game after vblank 1", "vblank 2", "thread 2 woke", "game after vblank 2", "vblank 3",
      "game after vblank 3"}},
};

TEST_F(Kernel, ScenariosOnHostThreads)
{
    for (const Scenario &sc : k_scenarios) {
        // gtest has called SetUp once for the whole test, so each round closes the state before it
        // and then opens its own; the last round is left to gtest's TearDown.
        TearDown();
        SetUp();
        sc.script();
        // Held to the end of this round only, so it is free again when the next scenario calls
        // note.
        std::lock_guard<std::mutex> l(g_mutex);
        EXPECT_EQ(g_trace, sc.trace) << sc.what;
        EXPECT_EQ(om_ee_GetThreadId(), 1) << sc.what;
    }
}

TEST_F(Kernel, ErrorCodes)
{
    // The threads get ids 2 and 3 and the semaphores ids 1 and 2, which is why the rows below can
    // use 4 as a free slot and 3 as a semaphore not created.
    int dormant = make_thread(note_and_end, 5);
    int started = make_thread(note_and_end, 5);
    start(started);
    int full = make_sema(1, 1);
    int empty = make_sema(0, 3);
    struct Case {
        const char *what;
        int got;
        int want;
    };
    // The calls run while the array is being filled, in the order written, so the rows form a
    // script: the second suspend needs the first, the last poll takes back the count just
    // signalled, and slot 4 must stay free until the third thread takes it.
    const Case cases[] = {
        {"start id 0", om_ee_StartThread(0, nullptr), -406},
        {"start id 5", om_ee_StartThread(5, nullptr), -407},
        {"start a free slot", om_ee_StartThread(4, nullptr), -407},
        {"start a started thread", om_ee_StartThread(started, nullptr), -414},
        {"terminate oneself", om_ee_TerminateThread(1), -406},
        {"terminate id 0", om_ee_TerminateThread(0), -406},
        {"terminate a dormant thread", om_ee_TerminateThread(dormant), -413},
        {"delete a started thread", om_ee_DeleteThread(started), -414},
        {"delete oneself", om_ee_DeleteThread(1), -414},
        {"delete a free slot", om_ee_DeleteThread(4), -407},
        {"resume a thread that is not suspended", om_ee_ResumeThread(started), -415},
        {"suspend a dormant thread", om_ee_iSuspendThread(dormant), -413},
        {"suspend a ready thread", om_ee_iSuspendThread(started), started},
        {"suspend it again", om_ee_iSuspendThread(started), -1},
        {"resume it", om_ee_ResumeThread(started), started},
        {"priority change gives the old value", om_ee_ChangeThreadPriority(dormant, 7), 5},
        {"priority of id 9", om_ee_ChangeThreadPriority(9, 1), -407},
        {"poll a count of 0", om_ee_PollSema(empty), -419},
        {"poll id 0", om_ee_PollSema(0), -408},
        {"poll id 65", om_ee_PollSema(65), -408},
        {"wait on a semaphore not created", om_ee_WaitSema(40), -408},
        {"signal a semaphore not created", om_ee_iSignalSema(3), -408},
        {"signal a full count with nobody waiting", om_ee_iSignalSema(full), -420},
        {"signal below the maximum", om_ee_iSignalSema(empty), empty},
        {"poll it back", om_ee_PollSema(empty), empty},
        {"a third thread", make_thread(note_and_end, 5), 4},
        {"no fourth slot", make_thread(note_and_end, 5), -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(om_ee.slot[dormant - 1].priority, 7);
    EXPECT_EQ(om_ee_GetThreadId(), 1);
    EXPECT_EQ(g_trace, std::vector<std::string>{}) << "no thread of priority 5 ran while the game was ready";

    int count = 0;
    // Two semaphores exist already, so 62 more fit. The first one made here gets id 3, the one
    // waited on below.
    while (make_sema(2, 2) > 0)
        count++;
    EXPECT_EQ(count, OM_EE_SEMAS - 2) << "64 semaphores in all";
    // A wait on a count of 2 returns at once and leaves 1.
    EXPECT_EQ(om_ee_WaitSema(3), 3);
    EXPECT_EQ(om_ee_semas[2].count, 1);
}

int g_terminate_result;

void terminate_the_game(void *) { g_terminate_result = om_ee_TerminateThread(1); }

// The game thread has no entry context to unwind to: a console thread that
// tries to terminate it is refused, and the game thread runs on.
TEST_F(Kernel, AConsoleThreadCannotTerminateTheGameThread)
{
    // Cleared first, so that -406 can only have come from the console thread's own call.
    g_terminate_result = 0;
    start(make_thread(terminate_the_game, 0)); // runs at once
    EXPECT_EQ(g_terminate_result, -406);
    EXPECT_EQ(om_ee_GetThreadId(), 1);
    EXPECT_EQ(om_ee.slot[0].state, OM_EE_ST_READY);
    EXPECT_FALSE(om_ee.slot[0].terminate);
}

TEST_F(Kernel, TerminateUnwindsDeleteFreesCreateReuses)
{
    g_wait_sema = make_sema(0, 1);
    int t = make_thread(wait_then_end, 0);
    start(t); // runs at once and waits
    int never = make_thread(note_and_end, 5);
    start(never); // ready, never gets the baton
    // Both terminations below are stamped with this clock value, hence the two edges of 7.
    om_clock_step(&om_game.clock, 7);
    EXPECT_EQ(om_ee_DeleteThread(t), -414);
    EXPECT_EQ(om_ee_TerminateThread(t), t) << "unwound from inside its WaitSema";
    EXPECT_EQ(om_ee_TerminateThread(never), never) << "unwound before its entry ran";
    // Nothing after the WaitSema ran in the unwound entry.
    EXPECT_FALSE(g_after_wait);
    EXPECT_EQ(om_ee.slot[t - 1].state, OM_EE_ST_DORMANT);
    EXPECT_EQ(om_ee.slot[t - 1].thread, nullptr);
    EXPECT_EQ(om_ee_DeleteThread(t), t);
    EXPECT_EQ(om_ee_DeleteThread(never), never);
    EXPECT_EQ(make_thread(note_and_end, 0), t) << "the slot is free again";
    start(t);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"thread 2 waits", "thread 2 ran as 2"}));
    EXPECT_EQ(om_ee.slot[t - 1].state, OM_EE_ST_DORMANT);
    EXPECT_EQ(om_ee_StartThread(t, (void *)(intptr_t)t), t) << "a dormant thread starts again";
    uint64_t edges[4] = {};
    // Counts the two forced terminations alone; the two ordinary ends of the reused thread add
    // nothing.
    EXPECT_EQ(om_ee_terminated(edges, 4), 2);
    EXPECT_EQ(edges[0], 7u);
    EXPECT_EQ(edges[1], 7u);
}

TEST_F(Kernel, TerminationCountsAndPark)
{
    om_ee_park_after(3);
    uint64_t edges[20];
    // A marker value shows which entries the kernel left alone.
    for (uint64_t &e : edges)
        e = 999;
    for (int i = 0; i < 17; i++) {
        int t = make_thread(note_and_end, 5);
        start(t);
        // One step per round gives termination i the stamp i + 1.
        om_clock_step(&om_game.clock, 1);
        ASSERT_EQ(om_ee_TerminateThread(t), t);
        ASSERT_EQ(om_ee_DeleteThread(t), t);
        EXPECT_EQ(SDL_GetAtomicInt(&om_game.stop_request), i >= 2 ? 1 : 0) << "asked to stop after the third";
    }
    EXPECT_EQ(om_ee_terminated(edges, 20), 17);
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(edges[i], (uint64_t)i + 1);
    EXPECT_EQ(edges[16], 999u) << "terminations after the sixteenth are counted, not recorded";
    // The result is the total, even when the array has room for only two entries.
    EXPECT_EQ(om_ee_terminated(edges, 2), 17);
    // Puts the limit back so that it does not carry over to later tests.
    om_ee_park_after(0);
}

} // namespace
