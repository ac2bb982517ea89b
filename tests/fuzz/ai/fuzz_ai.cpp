// Fuzz target of the level AI file reader. The input is the whole file; the
// reader must stop in the game's fatal error (caught here) or fill the
// instance table with known types only.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "game/ai.h"
#include "game/main.h"
#include "port/host/om_game.h"
#include "port/host/om_stubs.h"
#include "tests/fuzz/fuzz_host0.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) {
        fuzz_host0::setup("fuzz_ai");
        om_stub_set_continue(true);
        SDL_strlcpy(LevelFileName, "fz", sizeof LevelFileName);
        ready = true;
    }
    // Larger files are refused before they are read; the fuzzer need not
    // make them.
    if (size > 4 * 4096)
        return 0;
    fuzz_host0::file("fz.ai", data, size);
    om_game_on_fatal(fuzz_host0::on_fatal);
    LEVELAICOUNT = 0;
    try {
        LoadAI();
        if (LEVELAICOUNT < 0 || LEVELAICOUNT > AI_INSTANCES)
            abort();
        for (int i = 0; i < LEVELAICOUNT; i++)
            if (AITab[i].type >= AI_TYPES || AIType[AITab[i].type].numpoints > 8)
                abort();
    } catch (const fuzz_host0::fatal_s &) {
    }
    om_game_on_fatal(nullptr);
    return 0;
}
