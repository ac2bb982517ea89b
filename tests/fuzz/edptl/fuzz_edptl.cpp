// Fuzz target of the particle-effect file readers. The input is a .ptl file:
// it is loaded as a level's file with its emitters, merged again as the
// shared file, its emitters are started and the effects run for a while
// (generators, render tables, chunk events), as a level start does.
#include <stddef.h>
#include <stdint.h>

#include "gamelib/debris.h"
#include "gamelib/edptl.h"
#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "kamath/katrig.h"
#include "port/host/om_stubs.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#include "tests/fuzz/fuzz_host0.h"
#include "tests/fuzz/fuzz_jobs.h"

namespace {

void quiet(void *, int, int, const char *) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) {
        fuzz_host0::setup("fuzz_edptl");
        om_test_services_real_heap();
        om_test_services_real_assets();
        SDL_SetLogOutputFunction(quiet, nullptr);
        allow_printf = 0;
        om_stub_set_continue(true);
        KaTrigInit();
        KaMtlInit();
        KaTexInit();
        ready = true;
    }
    if (size > (1u << 20))
        return 0;
    fuzz_host0::file("fz.ptl", data, size);
    // A fresh texture table and material list for each input, as each level
    // of the game starts with: the particle set-up makes its texture and
    // materials again every time, and would fill the table in time.
    KaTexInit();
    KaMtlRelease__retail();
    fuzz_jobs::drain();
    DebrisSetup();
    edppDestroyAllParticles();
    edppDestroyAllEffects();
    edppLoadEffects("fz.ptl", 1);
    edppMergeEffects("fz.ptl", 0);
    edppRestartAllEffectsInLevel();
    for (int i = 0; i < 40; i++)
        Debris(0);
    for (int t = 1; t < DEB_TYPES; t++)
        if (debtab[t]) {
            const float at[3] = {0.0f, 0.0f, 0.0f};
            AddVariableShotDebrisEffect(t, at, 40, 0, 0);
        }
    for (int i = 0; i < 8; i++)
        Debris(0);
    edppDestroyAllParticles();
    ParticleReset();
    return 0;
}
