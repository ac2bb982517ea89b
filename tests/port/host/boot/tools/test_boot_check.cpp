// The boot check's watch on fake game mains: the game thread runs on the
// stepped clock, each case in a child process (a parked game thread stays).
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>

#include "port/host/om_ee.h"
#include "port/host/om_game.h"
#include "port/host/boot/om_tools.h"
#include "sdk/kernel.h"
#include "tests/port/host/boot/check/om_run_fork.h"
#include "tests/port/host/clock/fake_time.h"

namespace {

std::string folder(const std::string &name)
{
    const char *tmp = getenv("OM_TEST_TMP");
    std::string d = std::string(tmp && *tmp ? tmp : "/tmp") + "/test_boot_check/" + name + "/";
    EXPECT_EQ(system(("rm -rf '" + d + "' && mkdir -p '" + d + "'").c_str()), 0);
    return d;
}

const uint64_t SWAP_EDGE = 10;

// Swaps one frame at edge 10, then runs on.
int swaps_once(int, void *)
{
    for (;;) {
        uint64_t e = om_game_yield(true);
        if (e == SWAP_EDGE)
            om_game_swap();
    }
}

// The watchdog's clock: it stands still while the game makes its vblanks,
// and from then on every look the watching thread takes is 100 ms later.
// The game's thread never moves it, so the count the watch reports is the
// game's and not a matter of which thread ran first.
namespace watch_clock {
std::atomic<uint64_t> now_ns{1000000000};
std::atomic<bool> moving{false};
std::thread::id watcher;
const uint64_t LOOK_NS = 100000000;

uint64_t now(void)
{
    if (moving && std::this_thread::get_id() == watcher)
        return now_ns += LOOK_NS;
    return now_ns;
}

void sleep_until(uint64_t) {} // the stepped clock has no thread that sleeps

void install(void)
{
    watcher = std::this_thread::get_id();
    moving = false;
    om_time_source = {now, sleep_until};
}
} // namespace watch_clock

const uint64_t STALL_EDGE = 37;

// Makes 37 vblanks without a swap, then hangs on without waiting for a
// vblank (leaving only for the stop, which parks it).
int stalls_without_a_swap(int, void *)
{
    for (uint64_t e = 0; e < STALL_EDGE;)
        e = om_game_yield(true);
    watch_clock::moving = true;
    for (;;) {
        om_game_yield(false);
        SDL_Delay(1);
    }
}

void never_runs(void *) {}

// Swaps at edge 3, then ends a background load (a console thread) at edges
// 20 and 30; the kernel parks the game after the second.
int two_loads(int, void *)
{
    for (;;) {
        uint64_t e = om_game_yield(true);
        if (e == 3)
            om_game_swap();
        if (e == 20 || e == 30) {
            ThreadParam p = {};
            p.entry = never_runs;
            p.initPriority = 5;
            int t = om_ee_CreateThread(&p);
            om_ee_StartThread(t, nullptr);
            om_ee_TerminateThread(t);
            om_ee_DeleteThread(t);
        }
    }
}

// watch_step: how far the injected time moves at each look of the watching
// thread, so that its 100 ms waits end when the game parks between two edges.
om_fork_result_s run(const std::string &name, om_game_main_fn main, Sint32 vblanks, Sint32 loads,
                     uint64_t watch_step = 0)
{
    return om_fork_run(folder(name), [&] {
        fake_time::install(1000000000);
        fake_time::step_ns = watch_step;
        om_ee_reset();
        if (!om_game_init(true, 50))
            return 98;
        return om_boot_check_run(main, vblanks, loads);
    });
}

TEST(BootCheck, FirstSwapThenTheGivenVblanks)
{
    om_fork_result_s r = run("swap", swaps_once, 50, 0);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.out, m, std::regex("boot-check: first swap at vblank (\\d+), 1 frames by vblank (\\d+)\n")))
        << r.out;
    uint64_t e = std::stoull(m[1]), d = std::stoull(m[2]);
    EXPECT_GE(e, SWAP_EDGE);
    EXPECT_GE(d, e + 50);
    EXPECT_NE(r.out.find("boot-check: stub and near-match hits in first-hit order"), std::string::npos);
    EXPECT_NE(r.out.find("boot-check: 0 stubs and 0 near-match functions hit; the game thread parked\n"), std::string::npos);
    EXPECT_EQ(r.err.find("watchdog"), std::string::npos) << r.err;
}

TEST(BootCheck, LoadsEndTheWatchWhenTheGameParks)
{
    om_fork_result_s r = run("loads", two_loads, 50, 2, 50000000);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("boot-check: load 1 ended at vblank 20\nboot-check: load 2 ended at vblank 30\n"), std::string::npos)
        << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("boot-check: first swap at vblank \\d+, 1 frames by vblank (3[0-9])\n")))
        << "the watch ends when the game parks after the second load:\n" << r.out;
    EXPECT_NE(r.out.find("the game thread parked\n"), std::string::npos);
}

TEST(BootCheck, NoSwapEndsAtTheWatchdog)
{
    om_fork_result_s r = om_fork_run(folder("noswap"), [] {
        watch_clock::install();
        om_ee_reset();
        if (!om_game_init(true, 50))
            return 98;
        return om_boot_check_run(stalls_without_a_swap, 50, 0);
    });
    EXPECT_EQ(r.code, 1);
    // The latest edge the watch saw: the game's last.
    EXPECT_NE(r.out.find("boot-check: no swap in 37 vblanks\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("the game thread parked\n"), std::string::npos);
    EXPECT_EQ(r.err, "Varlodex: Olmrake: boot-check: the watchdog stopped the game after 30000 ms\n");
}

// The watch rule itself, look by look.
TEST(BootCheck, WatchRule)
{
    struct look_s {
        uint64_t d;
        bool reached, running;
        uint64_t elapsed;
        bool go_on;
    };
    struct case_s {
        const char *name;
        Sint32 loads;
        std::vector<look_s> looks;
        uint64_t e;
    };
    const case_s cases[] = {
        {"target, then exactly 50 more vblanks", 0,
         {{5, false, true, 0, true}, {12, true, true, 10, true}, {61, true, true, 20, true}, {62, true, true, 30, false}}, 12},
        {"the first sight counts, not later ones", 0, {{12, true, true, 0, true}, {40, true, true, 1, true}, {62, true, true, 2, false}}, 12},
        {"a game that stops running ends the watch", 0, {{3, false, true, 0, true}, {4, false, false, 0, false}}, 0},
        {"the watchdog", 0, {{3, false, true, 29999, true}, {4, false, true, 30000, false}}, 0},
        {"with loads, vblanks after the target do not end it", 2,
         {{12, true, true, 0, true}, {500, true, true, 10, true}, {501, true, false, 20, false}}, 12},
    };
    for (const case_s &c : cases) {
        om_boot_watch_s w = {};
        w.vblanks = 50;
        w.loads = c.loads;
        w.watchdog_ms = 30000;
        for (const look_s &l : c.looks)
            EXPECT_EQ(om_boot_watch_step(&w, l.d, l.reached, l.running, l.elapsed), l.go_on) << c.name << " at " << l.d;
        EXPECT_EQ(w.e, c.e) << c.name;
    }
}

} // namespace
