// A character is posed every frame from two animations blended while one
// hands over to the next: what evaluating a 64-joint model that way costs,
// with every joint's rotation keyed on three curves in both animations and
// its translation and scale constant. Target: under 20 microseconds a model.
// Run in the game thread's float mode.
#include "ka3d/kaanim.h"
#include "ka3d/kahgobj.h"
#include "ka3d/karndr.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"

#include <benchmark/benchmark.h>

#include <string.h>
#include <vector>
#include <xmmintrin.h>
#include "tests/support/om_console_float.h"

namespace {

const int kJoints = 64;

using om_test::ConsoleMode;

// One chunk of 32 frames; each rotation curve has a key every fourth frame.
kaanimdata_s *make_anim(float phase)
{
    kaanimdata_s *anim = KaAnimDataCreate(1);
    anim->length = 32.0f;
    kaanimdatachunk_s *chunk = KaAnimDataChunkCreate(kJoints);
    anim->chunks[0] = chunk;
    for (int j = 0; j < kJoints; j++) {
        kaanimcurveset_s *set = KaAnimCurveSetCreate(KAANIM_CHANNELS);
        set->flags = KAANIMSET_ROTATE;
        set->constants[KAANIM_CH_TY] = 0.25f;
        for (int k = KAANIM_CH_SX; k <= KAANIM_CH_SZ; k++)
            set->constants[k] = 1.0f;
        for (int k = KAANIM_CH_RX; k <= KAANIM_CH_RZ; k++) {
            kaanimcurve_s *c = KaAnimCurveCreate(9);
            for (int i = 0; i < 9; i++) {
                float v = 0.1f * (float)((i * 7 + j + k) % 11) - 0.5f + phase;
                c->animkeys[i] = {1.0f + 4.0f * (float)i, 0.25f, 0.05f * (float)(i % 3), v};
                if (i < 8)
                    c->mask |= 1u << (4 * i);
            }
            set->set[k] = c;
            set->constants[k] = KAANIM_CURVE_MARKER;
        }
        chunk->animcurvesets[j] = set;
    }
    return anim;
}

struct Model {
    KAJOINTDATA_s joints[kJoints] = {};
    kamtx_s rest[kJoints];
    KAHGOBJ_s m = {};
    Model()
    {
        // A spine of 16 with three limbs of 16 from its base.
        for (int j = 0; j < kJoints; j++) {
            int parent = j == 0 ? KAJOINT_ROOT : (j % 16 == 0 ? 0 : j - 1);
            ((uint8_t *)&joints[j])[KAJOINT_PARENT] = (uint8_t)parent;
            kavec_s up = {0.0f, 0.25f, 0.0f};
            KaMtxSetTranslation(&rest[j], &up);
        }
        m.numjoints = kJoints;
        m.joints = joints;
        m.T = rest;
    }
};

void BM_EvalAnimBlend64(benchmark::State &state)
{
    KaTrigInit();
    ConsoleMode mode;
    Model model;
    kaanimdata_s *a = make_anim(0.0f), *b = make_anim(0.3f);
    kamtx_s out[kJoints];
    float t = 1.0f;
    for (auto _ : state) {
        KaHGobjEvalAnimBlend(&model.m, a, t, b, 33.0f - t, 0.4f, 0, nullptr, out);
        benchmark::DoNotOptimize(out);
        t = t >= 31.0f ? 1.0f : t + 0.37f;
    }
    KaAnimDataDestroy(a);
    KaAnimDataDestroy(b);
}
BENCHMARK(BM_EvalAnimBlend64)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
