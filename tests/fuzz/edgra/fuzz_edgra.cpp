// Fuzz target of the clump-file reader. The input is a level's .gra file:
// it is loaded against a scene of two specials (the load scatters the
// clumps into wind groups), scattered again as the level load does, and
// the wind runs with a player walking through the clumps and the groups
// drawn. Every count is held to its table, so any input must run cleanly.
#include <stddef.h>
#include <stdint.h>

#include "gamelib/edbits.h"
#include "gamelib/edgra.h"
#include "gamelib/kawind.h"
#include "ka3d/kacamera.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"
#include "tests/fuzz/fuzz_host0.h"

namespace {

char g_names[2][8] = {"weed", "fern"};
kainstance_s g_inst[2];
kaspecial_s g_specials[2];
kagscn_s g_scene;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) {
        fuzz_host0::setup("fuzz_edgra");
        KaTrigInit();
        for (int i = 0; i < 2; i++) {
            g_specials[i].instance = &g_inst[i];
            g_specials[i].name = g_names[i];
            g_inst[i].gobj = -1; // nothing to draw: the draw must skip it
        }
        g_scene.numspecials = 2;
        g_scene.specials = g_specials;
        global_camera.farclip = 10000.0f;
        ready = true;
    }
    if (size > (1u << 18))
        return 0;
    fuzz_host0::file("fz.gra", data, size);
    edbitsRegisterBaseScene(&g_scene);
    KaWindInit();
    edgraClumpsReset();
    edgraFileLoad("fz.gra");
    edgraInitAllClumps();
    for (int t = 0; t < 24; t++) {
        kavec_s p = {(float)(t % 5) * 0.3f - 0.6f, 0.1f, (float)(t % 3) * 0.2f};
        KaWindUpdate(&p);
        KaWindDraw(&g_scene);
        for (int g = 0; g < KaWindGCount; g++)
            KaWindGroup[g].drawn = 1;
    }
    return 0;
}
