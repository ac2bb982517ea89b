// Start-up of the windowed run on a fixture disc: from om_boot's call to
// its first swapped frame (settings, boot preparation, the window and GL
// context, the overlay, audio and the game thread). Target: under 300 ms.
// Run with SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy when there is no
// display.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "port/data/om_import.h"
#include "port/host/boot/om_boot.h"
#include "port/host/boot/om_tools.h"
#include "port/ui/om_online.h"
#include "bench/om_bench.h"
#include "tests/port/data/fixture/om_fixture.h"
#define OM_TEST_SERVICES_OVERLAY
#include "tests/support/om_test_services.h"

namespace {

using Clock = std::chrono::steady_clock;
Clock::time_point g_first;

int idle_main(int argc, void *argv)
{
    (void)argc;
    (void)argv;
    for (;;) {
        om_game_yield(true);
        om_game_swap();
    }
}

void first_frame(om_settings_s *, uint64_t frame)
{
    if (frame != 1)
        return;
    g_first = Clock::now();
    SDL_Event e = {};
    e.type = SDL_EVENT_QUIT;
    SDL_PushEvent(&e);
}

void BM_BootToFirstFrame(benchmark::State &state)
{
    setenv("SDL_VIDEODRIVER", getenv("SDL_VIDEODRIVER") ? getenv("SDL_VIDEODRIVER") : "offscreen", 1);
    setenv("SDL_AUDIODRIVER", getenv("SDL_AUDIODRIVER") ? getenv("SDL_AUDIODRIVER") : "dummy", 1);
    std::string tmp = fx_tmp("bench_boot");
    std::string tree = tmp + "tree";
    fx_game_tree(tree, fx_cnf("SLES_591.47", "1.03", "PAL"));
    fx_iso(tree, tmp + "disc.iso");
    static fx_manifest_s fm;
    fx_manifest(&fm, tree);
    std::string data = tmp + "data/";
    // The boot registers its panels with the real overlay; the rest of the
    // services are the doubles.
    om_test_services_doubles();
    om_test_services_real_overlay();
    // Off the network: the settings switch the update check off, and should
    // it run all the same it meets a closed local port; presence looks for
    // its client in a socket folder of our own.
    fx_write(data + "settings.toml", "[updates]\ncheck = false\n");
    om_update_query_url = "https://127.0.0.1:1/releases/latest";
    setenv("XDG_RUNTIME_DIR", tmp.c_str(), 1);
    // The import's progress and each run's stub report go nowhere.
    fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    bool imported = om_import_disc_with((tmp + "disc.iso").c_str(), data.c_str(), fm.list) == 0;
    om_tool_manifests = fm.list;
    if (!imported)
        state.SkipWithError("the fixture disc did not import");
    om_boot_main = idle_main;
    om_boot_on_frame = first_frame;
    for (auto _ : state) {
        if (!imported)
            break;
        Clock::time_point start = Clock::now();
        int code = om_boot(data.c_str(), -1, -1.0f, nullptr);
        if (code != 0) {
            state.SkipWithError("the run failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(g_first - start).count());
    }
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
}
BENCHMARK(BM_BootToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(om_bench_iterations(10));

} // namespace

BENCHMARK_MAIN();
