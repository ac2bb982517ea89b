// One frame of the renderer's whole path on the CPU: the game side's tick
// (camera, light, the scene's instance animations, the model's joints, the
// draw calls, the scene's end and the swap that publishes the packet) and
// the main side's backend frame (GPU jobs, the blend at half a tick, the
// transient uploads, every command's GL calls and the present), both on
// this thread, timed by this thread's CPU clock. What llvmpipe's own
// threads then rasterise is not counted; the benchmark waits for it
// between frames, outside the timing.
//
// Arguments: pillars (the scene has three instances more) and quads per
// pillar side (segments = rows). 97 pillars of 16 x 16 quads are a scene
// of 100 instances and about 50,000 triangles, which should cost under
// 3 ms; the other rows show how it grows at ten times the instances, with
// the same pillars and with the same triangles in all.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "bench/om_bench.h"
#include "golden_scene.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "port/assets/om_ghg.h"
#include "port/assets/om_gscn.h"
#include "port/host/om_game.h"
#include "port/host/om_stubs.h"
#include "port/render/gl/om_backend.h"
#include "port/render/gl/om_besetup.h"
#include "port/render/gl/om_platform.h"
#define OM_TEST_SERVICES_DATA
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#define OM_TEST_SERVICES_VIDEO
#include "tests/support/om_test_services.h"
#include "port/data/om_vfs.h"
#include "sdk/sceio.h"

namespace {

om_window_s g_window;
om_vfs_s g_vfs;
std::string g_dir;
bool g_ready;

void side_free(om_heap_side_s *side)
{
    om_gscn_side_free(side);
    om_ghg_side_free(side);
}

void quiet_box(const char *, const char *) {}

// The GL context, the backend and the services, once.
bool start(void)
{
    if (g_ready)
        return true;
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    om_platform_box = quiet_box;
    if (!om_platform_init(&g_window, "Varlodex: Olmrake", golden::GAME_W, golden::GAME_H) || !om_backend_init() ||
        !om_game_init(true, 60)) {
        fprintf(stderr, "no GL context or backend: %s\n", SDL_GetError());
        return false;
    }
    om_be_options_s o = {};
    o.scale = 1;
    o.gems = 1;
    om_backend_set_options(&o);
    om_stub_set_continue(true);
    om_test_services_doubles();
    om_test_services_real_heap();
    om_heap_services.side_free = side_free;
    om_test_services_real_assets();
    om_test_services_real_video();
    const char *tmp = getenv("TMPDIR");
    g_dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_frame/";
    if (system(("mkdir -p '" + g_dir + "'").c_str()) != 0)
        return false;
    g_vfs.host0 = SDL_strdup(g_dir.c_str());
    om_test_services_files();
    om_shim_file_init(&g_vfs);
    kafile_deviceid = 0;
    working_dir[0] = '\0';
    KaErrorLogInit();
    kafile_buffering_enabled = 0;
    kafile_try_packed = 0;
    curr_dat = nullptr;
    KaFileInitEx(0, 0);
    g_ready = true;
    return true;
}

// The engine names its files in upper case in the host0 folder.
bool put(const char *name, const std::string &bytes)
{
    FILE *f = fopen((g_dir + name).c_str(), "wb");
    if (!f)
        return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// Waits for what the GL has queued: the GL table has no glFinish, and a
// read of one pixel waits as well.
void gl_wait(void)
{
    uint8_t px[4];
    om_glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
}

double cpu_seconds(void)
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// Loads the world of the benchmark's arguments and draws its first ticks
// (the uploads and the first pairs), outside the timing.
bool load(benchmark::State &state, golden::world_s *world, golden::spec_s *spec)
{
    if (!start()) {
        state.SkipWithError("no GL context");
        return false;
    }
    spec->pillars = (int)state.range(0);
    spec->segments = spec->rows = (int)state.range(1);
    std::string why;
    if (!put("GOLDEN.GSC", golden::scene_file(*spec)) || !put("GOLDEN.GHG", golden::model_file()) ||
        !golden::world_load(world, *spec, &why)) {
        state.SkipWithError(why.empty() ? "the files could not be written" : why.c_str());
        return false;
    }
    for (int i = 0; i < 4; i++) {
        golden::world_tick(world);
        om_backend_frame(golden::GAME_W, golden::GAME_H, (double)om_game_edges() + 1.0);
    }
    gl_wait();
    return true;
}

void unload(benchmark::State &state, golden::world_s *world, const golden::spec_s &spec)
{
    state.counters["instances"] = world->scene->numinstances;
    state.counters["triangles"] = golden::triangles(spec);
    golden::world_unload(world);
    // The freed scene's GPU objects go with the next frames' jobs.
    for (int i = 0; i < 2; i++)
        om_backend_frame(golden::GAME_W, golden::GAME_H, -1.0);
    gl_wait();
}

// Both sides: the tick, then the frame blended at half a tick.
void BM_Frame(benchmark::State &state)
{
    static golden::world_s world;
    golden::spec_s spec;
    if (!load(state, &world, &spec))
        return;
    for (auto _ : state) {
        double t0 = cpu_seconds();
        golden::world_tick(&world);
        om_backend_frame(golden::GAME_W, golden::GAME_H, (double)om_game_edges() + 0.5);
        state.SetIterationTime(cpu_seconds() - t0);
        gl_wait();
    }
    unload(state, &world, spec);
}

// The game side alone: from the camera to the published packet. The frame
// that takes the packet is drawn outside the timing.
void BM_GameSide(benchmark::State &state)
{
    static golden::world_s world;
    golden::spec_s spec;
    if (!load(state, &world, &spec))
        return;
    for (auto _ : state) {
        double t0 = cpu_seconds();
        golden::world_tick(&world);
        state.SetIterationTime(cpu_seconds() - t0);
        om_backend_frame(golden::GAME_W, golden::GAME_H, (double)om_game_edges() + 0.5);
        gl_wait();
    }
    unload(state, &world, spec);
}

} // namespace

void sizes(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"pillars", "quads"});
    b->Args({97, 16});  // 100 instances, about 50,000 triangles
    b->Args({997, 16}); // ten times the instances, the same pillars
    b->Args({997, 5});  // ten times the instances, about the same triangles
    b->UseManualTime();
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Frame)->Apply(sizes);
// Its timed part is short and the untimed frames long: a fixed count.
BENCHMARK(BM_GameSide)->Apply(sizes)->Iterations(om_bench_iterations(200));

BENCHMARK_MAIN();
