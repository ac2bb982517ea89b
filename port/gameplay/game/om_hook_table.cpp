// The wrappers' hook entries. Only the families of this build that sit at
// or below the game's layer are filled here; every other entry is empty
// until its family lands.
#include "port/gameplay/game/om_hook_table.h"

#include "game/font3d.h"
#include "port/gameplay/game/om_steadycam.h"
#include "port/gameplay/gamelib/om_hubgem.h"

static om_hooks_s filled(void)
{
    om_hooks_s h = {};
    h.steadycam_before = om_steadycam_before;
    h.steadycam_after = om_steadycam_after;
    h.hubgem_draw = om_hubgem_draw;
    h.font3d_release = om_font3d_release;
    return h;
}

om_hooks_s om_hooks = filled();

uint8_t om_hooks_chain(const om_glider_hook_fn *chain, int count, void *glider, kapad_s *pad)
{
    for (int k = 0; k < count; k++) {
        if (!chain[k])
            continue;
        uint8_t answer = chain[k](glider, pad);
        if (answer)
            return answer;
    }
    return 0;
}
