// The profile panel reads the profiles folder again every 2 s on the main
// thread while it is open: what one rescan of a full folder (128 profiles of
// all nine parts) costs, loading, parsing and sorting included. The budget
// is 10 ms. The floor is the same folder listed without reading the files.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "bench/om_bench.h"
#include "port/host/sdl3/om_sdl3_files.h"
#include "port/ui/om_profiles.h"

namespace {

std::string full_folder(void)
{
    const char *tmp = getenv("TMPDIR");
    std::string data = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_profiles/";
    std::string folder = data + "profiles/";
    mkdir(data.c_str(), 0755);
    mkdir(folder.c_str(), 0755);
    om_settings_s s;
    om_settings_defaults(&s);
    for (int i = 0; i < OM_PROFILES_MAX; i++) {
        char name[32];
        SDL_snprintf(name, sizeof name, "Profile %03d", (i * 37) % OM_PROFILES_MAX);
        s.game.movement.tarko.jump_height = 100 + i % 31;
        size_t n = 0;
        char *text = om_settings_profile_text(&s.game.movement, OM_MOVE_PARTS_ALL, name, &n);
        std::ofstream(folder + name + ".toml", std::ios::binary).write(text, (std::streamsize)n);
        SDL_free(text);
    }
    return data;
}

void BM_ProfilesRescan(benchmark::State &state)
{
    std::string data = full_folder();
    om_settings_s s;
    om_settings_defaults(&s);
    om_profiles.data_folder = SDL_strdup(data.c_str());
    om_profiles.movement = &s.game.movement;
    for (auto _ : state) {
        om_profiles_scan();
        benchmark::DoNotOptimize(om_profiles.count);
    }
    if (om_profiles.count != OM_PROFILES_MAX)
        state.SkipWithError("not every profile was listed");
    SDL_free(om_profiles.data_folder);
    om_profiles.data_folder = nullptr;
}
BENCHMARK(BM_ProfilesRescan)->Unit(benchmark::kMillisecond)->Iterations(om_bench_iterations(200));

void BM_ProfilesListOnly(benchmark::State &state)
{
    std::string folder = full_folder() + "profiles/";
    for (auto _ : state) {
        int n = 0;
        char **names = SDL_GlobDirectory(folder.c_str(), "*.toml", SDL_GLOB_CASEINSENSITIVE, &n);
        benchmark::DoNotOptimize(names);
        SDL_free(names);
    }
}
BENCHMARK(BM_ProfilesListOnly)->Unit(benchmark::kMillisecond)->Iterations(om_bench_iterations(200));

} // namespace

BENCHMARK_MAIN();
