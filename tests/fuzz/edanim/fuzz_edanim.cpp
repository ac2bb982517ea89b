// Fuzz target of the animated-instance file reader. The input is a .anm
// file: it is loaded into a level as the level load does, and the records
// drive their instances for a while while the scene's time runs.
#include <stddef.h>
#include <stdint.h>

#include "gamelib/edanim.h"
#include "tests/fuzz/edobj/fuzz_level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    fuzz_level::setup("fuzz_edanim");
    fuzz_host0::file("fz.anm", data, size);
    edanimRegisterBaseScene(&fuzz_level::scene);
    edanimParamReset();
    edanimFileLoad("fz.anm");
    edanimUpdateObjects(0.0f);
    for (int t = 0; t < 48; t++) {
        fuzz_level::state.time = (float)(t % 12);
        fuzz_level::player.x = (float)(t % 7);
        edanimUpdateObjects(1.0f);
    }
    edanimParamReset();
    return 0;
}
