// Fuzz target of the crate file reader and of what the queries read of the
// arrays it rebuilt. The input is a crate file. A damaged file must end in
// the game's fatal error (caught here); an accepted one must leave every
// group inside the crate arrays, every link and trigger naming a crate of
// them, and let the stack and ray queries walk every crate.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "game/crate.h"
#include "game/creature.h"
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

void query(void)
{
    check(CRATEGROUPCOUNT >= 0 && CRATEGROUPCOUNT <= CRATE_GROUPS);
    check(CRATECOUNT >= 0 && CRATECOUNT <= CRATES);
    for (int g = 0; g < CRATEGROUPCOUNT; g++) {
        crategroup_s *grp = &CrateGroup[g];
        check(grp->first >= 0 && grp->count >= 0 && grp->first + grp->count <= CRATECOUNT);
        for (int k = grp->first; k < grp->first + grp->count; k++) {
            cratecube_s *c = &Crate[k];
            for (int16_t n : c->nbr)
                check(n >= -1 && n < CRATECOUNT);
            check(c->itrigger >= -1 && c->itrigger < CRATECOUNT);
            c->pos = {c->origin.x, c->origin.y, c->origin.z};
            c->newtype = c->showtype = -1;
            c->drawn = 1;
            kavec_s above = {c->origin.x, c->origin.y + 1.0f, c->origin.z};
            kavec_s below = {c->origin.x, c->origin.y - 1.0f, c->origin.z};
            CrateTopBelow(&above);
            CrateBottomAbove(&below);
            CrateRayCast(&above, &below);
            CrateOnTop(grp, c);
            LowestCrate(grp, c);
            LowestActiveCrate(grp, c);
            obj_s body{};
            body.scale = 1.0f;
            body.objtop = 1.0f;
            body.pos = c->pos;
            CrateAbove(&body, grp, c);
            CrateBelow(&body, grp, c);
            CrateSafety(grp, c, &body);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) {
        fuzz_host0::setup("fuzz_crate");
        KaTrigInit();
        SDL_strlcpy(LevelFileName, "fz", sizeof LevelFileName);
        ready = true;
    }
    if (size > (1u << 18))
        return 0;
    fuzz_host0::file("fz.crt", data, size);
    InitCrates();
    om_game_on_fatal(fuzz_host0::on_fatal);
    try {
        if (ReadCrateData()) {
            ReadInCrateData();
            query();
        }
    } catch (const fuzz_host0::fatal_s &) {
    }
    om_game_on_fatal(nullptr);
    CloseCrates();
    return 0;
}
