// The save pages' costs on the game thread: reading a page of four saves
// (each file read, checked and parsed, and the folder scanned for the
// newest), and one slot save from the request until its job is done, on a
// memory-backed folder when the machine has one (targets: under 2 ms and
// under 3 ms).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>

#include "bench/om_bench.h"
#include "game/game.h"
#include "port/host/om_services.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/saves/om_autosave.h"
#include "port/saves/om_saves.h"
#include "port/saves/om_saveslot.h"
#include "port/saves/om_savestore.h"
#include "port/saves/om_saveworker.h"

namespace {

// The loads check each record with the game's own check, as the program
// wires it.
int record_check(unsigned char *record, const char *origin)
{
    return CheckGameRecord((game_s *)(void *)record, origin);
}

// A folder of its own under /dev/shm (tmpfs), else under the bench folder.
std::string folder(const char *name)
{
    std::error_code e;
    const char *base = std::filesystem::is_directory("/dev/shm", e) ? "/dev/shm" : getenv("OM_BENCH_TMP");
    std::string dir = std::string(base ? base : "/tmp") + "/bench_saves_" + name + "/";
    std::filesystem::remove_all(dir, e);
    std::filesystem::create_directories(dir, e);
    return dir;
}

// A record with progress in every level, so that each save has its keys.
void game_record(uint8_t *rec, uint8_t lives)
{
    memset(rec, 0, OM_GAME_SIZE);
    memcpy(rec, "BENCH", 5);
    for (int l = 0; l < OM_SAVE_LEVELS; l++) {
        uint8_t *level = rec + OM_GAME_LEVELS + OM_GAME_LEVEL_SIZE * l;
        level[0] = (uint8_t)(l * 7);
        memcpy(level + 4, "ABC", 3);
        level[8] = (uint8_t)l;
    }
    rec[OM_GAME_LIVES] = lives;
}

void BM_PageOfFourSaves(benchmark::State &state)
{
    om_flow_services.record_check = record_check;
    std::string dir = folder("page");
    om_saves_init(dir.c_str());
    uint8_t rec[OM_GAME_SIZE];
    for (int n = 0; n < 4; n++) {
        game_record(rec, (uint8_t)(n + 1));
        if (!om_save_store_meta(dir.c_str(), n, om_saves_levels(), rec, nullptr, nullptr, nullptr))
            state.SkipWithError(SDL_GetError());
    }
    om_saves_show(0); // the first read converts the folder once
    for (auto _ : state) {
        om_saves_show(0);
        benchmark::DoNotOptimize(om_save_row_bytes(3)[OM_GAME_LIVES]);
    }
    if (om_save_row_bytes(3)[OM_GAME_LIVES] != 4)
        state.SkipWithError("the page did not read the fourth save");
    om_saves_init(nullptr);
}
BENCHMARK(BM_PageOfFourSaves)->Unit(benchmark::kMicrosecond);

void BM_OneSlotSave(benchmark::State &state)
{
    om_flow_services.record_check = record_check;
    std::string dir = folder("write");
    om_saves_init(dir.c_str());
    om_saves_show(0);
    uint8_t *row = om_save_row_bytes(1);
    uint8_t lives = 0;
    for (auto _ : state) {
        game_record(row, ++lives);
        om_saves_write(row);
        om_saves_finish(); // waits for the worker's done flag and applies it
        if (!om_saves_ok())
            state.SkipWithError("the save failed");
    }
    om_saves_init(nullptr);
}
BENCHMARK(BM_OneSlotSave)->Unit(benchmark::kMicrosecond)->Iterations(om_bench_iterations(200));

} // namespace

BENCHMARK_MAIN();
