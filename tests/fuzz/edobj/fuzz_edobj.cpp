// Fuzz target of the placed-object file reader. The input is a .obj file:
// it is loaded into a level as the level load does, and the objects run for
// a while (paths, switch rules, emitters, the player's distance and
// standing) and are rewound.
#include <stddef.h>
#include <stdint.h>

#include "gamelib/edobj.h"
#include "gamelib/terrain.h"
#include "tests/fuzz/edobj/fuzz_level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzz_level::setup("fuzz_edobj");
    fuzz_host0::file("fz.obj", data, size);
    edobjRegisterBaseScene(&fuzz_level::scene);
    edobjObjectReset();
    edobjFileLoadObjects("fz.obj");
    edobjUpdateObjects(0.0f);
    for (int t = 0; t < 48; t++) {
        // Every other tick the player stands on the first object.
        PlatImpactId = t & 1 ? ObjectPath[0].platform : TER_NO_PLAT_IMPACT;
        fuzz_level::player.x = (float)(t % 7);
        edobjUpdateObjects(1.0f);
        if (t == 30)
            edobjResetAnimsToZero();
    }
    PlatImpactId = TER_NO_PLAT_IMPACT;
    edobjObjectReset();
    return 0;
}
