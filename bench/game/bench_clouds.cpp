// One cloud layer's pass: 512 points wrapped into the box around the camera
// and written as sprites into the cloud stream.
// Target: under 50 us.
#include <benchmark/benchmark.h>

#include <string.h>

#include "game/cloudfx.h"
#include "ka3d/kamtl.h"
#include "ka3d/kastream.h"
#include "port/render/front/om_draw.h"
#include "tests/port/render/support/front_fixture.h"
#include "tests/support/om_test_camera.h"

namespace {

void BM_CloudLayer(benchmark::State &state)
{
    omtest::front_setup();
    om_test_camera();
    clouds_rs = nullptr;
    CloudFxInit();
    static kamtl_s mtl;
    memset(&mtl, 0, sizeof mtl);
    mtl.inuse = 1;
    MAXCLOUDS = 512.0f;
    cloudInit();
    const kavec_s eye = {123.5f, 4.0f, -77.25f};
    const float offset[3] = {0.3f, -0.7f, 0.9f}, white[3] = {1.0f, 1.0f, 1.0f};
    int frames = 0;
    for (auto _ : state) {
        cloudRender(&eye, offset, CLOUDSIZE, CLOUDRNG, 64, 512, clouds, &mtl, white);
        // A frame's arena is reset at its start; so is the bench's, now and then.
        if (++frames == 64) {
            state.PauseTiming();
            om_arena_reset(0);
            clouds_rs->t_base.voidptr = clouds_rs->t_ptr.voidptr = nullptr;
            frames = 0;
            state.ResumeTiming();
        }
        benchmark::ClobberMemory();
    }
    omtest::front_teardown();
    clouds_rs = nullptr;
}
BENCHMARK(BM_CloudLayer);

} // namespace

BENCHMARK_MAIN();
