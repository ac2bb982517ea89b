// Fuzz target of the light file reader and of the search and blend over what
// it loaded. The input is a light file. Whatever it holds, the table keeps
// at most 256 lights, every light the search puts in a record is one of
// them, and the blend reads no light outside the table.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "game/lights.h"
#include "game/main.h"
#include "kamath/katrig.h"
#include "port/host/om_game.h"
#include "tests/fuzz/fuzz_host0.h"

namespace {

void check(bool ok)
{
    if (!ok)
        abort();
}

bool held(int index) { return index == -1 || (index >= 0 && index < LIGHTCOUNT); }

void search(void)
{
    check(LIGHTCOUNT <= LIGHTS_LOADED);
    Nearest_Light_s nl;
    ResetLights(&nl);
    nl.cursor = 0;
    const kavec_s probes[] = {{0, 0, 0}, {1, 2, 3}, {-50, 0, 25}};
    for (int frame = 0; frame < 20; frame++) {
        kavec_s at = probes[frame % 3];
        GetLights(&at, &nl, frame % 4 != 3);
        check(held(nl.amb_index) && held(nl.neg_index) && held(nl.glb_amb_index) && held(nl.glb_dir_index));
        for (const pdir_s &s : nl.slot)
            check(held(s.index));
        SetNearestLights(&nl);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) {
        fuzz_host0::setup("fuzz_lights");
        KaTrigInit();
        SDL_strlcpy(LevelFileName, "fz", sizeof LevelFileName);
        ready = true;
    }
    if (size > (1u << 16))
        return 0;
    fuzz_host0::file("fz.lgt", data, size);
    om_game_on_fatal(fuzz_host0::on_fatal);
    try {
        LoadLights();
        search();
    } catch (const fuzz_host0::fatal_s &) {
    }
    om_game_on_fatal(nullptr);
    return 0;
}
