// The baton's cost: the game thread and a console thread hand the baton to
// each other through two semaphores, two switches per iteration.
// Target: one switch under 20 microseconds.
#include <benchmark/benchmark.h>

#include "port/host/om_ee.h"
#include "port/host/om_game.h"
#include "sdk/kernel.h"

namespace {

int g_to_console, g_to_game;

void console_side(void *)
{
    for (;;) {
        om_ee_WaitSema(g_to_console);
        om_ee_iSignalSema(g_to_game);
    }
}

void BM_BatonSwitch(benchmark::State &state)
{
    om_game_init(true, 50);
    om_ee_reset();
    SemaParam sp = {};
    sp.maxCount = 1;
    g_to_console = om_ee_CreateSema(&sp);
    g_to_game = om_ee_CreateSema(&sp);
    ThreadParam tp = {};
    tp.entry = console_side;
    tp.initPriority = 0;
    int t = om_ee_CreateThread(&tp);
    om_ee_StartThread(t, nullptr); // runs at once and waits
    for (auto _ : state) {
        om_ee_iSignalSema(g_to_console);
        om_ee_WaitSema(g_to_game); // to the console thread and back
    }
    om_ee_TerminateThread(t);
    om_ee_DeleteThread(t);
    om_game_shutdown();
    state.SetItemsProcessed(state.iterations() * 2);
    state.counters["us_per_switch"] =
        benchmark::Counter((double)state.iterations() * 2 * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BatonSwitch)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
