// Load and save of a full settings.toml. Target: each under 1 ms. The save
// includes pushing the file to the disk before the rename, whose cost is the
// file system's; BM_SettingsMerge is the same work without the disk.
#include "port/host/om_settings.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <string>

static std::string bench_folder()
{
    const char *base = getenv("OM_BENCH_TMP");
    std::string dir = std::string(base ? base : "/tmp") + "/bench_settings/";
    SDL_CreateDirectory(dir.c_str());
    return dir;
}

static void BM_SettingsLoad(benchmark::State &state)
{
    std::string dir = bench_folder();
    om_settings_s s;
    om_settings_defaults(&s);
    if (!om_settings_save(&s, dir.c_str())) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    for (auto _ : state) {
        om_settings_defaults(&s);
        benchmark::DoNotOptimize(om_settings_load(&s, dir.c_str()));
    }
}
BENCHMARK(BM_SettingsLoad)->Unit(benchmark::kMicrosecond);

static void BM_SettingsSave(benchmark::State &state)
{
    std::string dir = bench_folder();
    om_settings_s s;
    om_settings_defaults(&s);
    for (auto _ : state) {
        s.fps = s.fps == 60 ? 120 : 60;
        if (!om_settings_save(&s, dir.c_str()))
            state.SkipWithError(SDL_GetError());
    }
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMicrosecond);

// Parse the file, merge every row into the document and write the text.
static void BM_SettingsMerge(benchmark::State &state)
{
    std::string dir = bench_folder();
    om_settings_s s;
    om_settings_defaults(&s);
    om_settings_save(&s, dir.c_str());
    size_t size = 0;
    char *text = (char *)SDL_LoadFile((dir + "settings.toml").c_str(), &size);
    for (auto _ : state) {
        om_doc_s doc;
        om_doc_init(&doc);
        om_doc_parse(&doc, text, size);
        for (const om_settings_key_s &row : om_settings_keys)
            om_settings_put(&doc, &row, &s);
        char *out = om_doc_write(&doc, nullptr, nullptr);
        benchmark::DoNotOptimize(out);
        SDL_free(out);
        om_doc_free(&doc);
    }
    SDL_free(text);
}
BENCHMARK(BM_SettingsMerge)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
