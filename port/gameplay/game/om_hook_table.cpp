// The wrappers' hook entries. Only the families of this build that sit at
// or below the game's layer are filled here; every other entry is empty
// until its family lands.
#include "port/gameplay/game/om_hook_table.h"

#include "game/font3d.h"
#include "port/gameplay/game/om_air.h"
#include "port/gameplay/game/om_edges_game.h"
#include "port/gameplay/game/om_ground.h"
#include "port/gameplay/game/om_slide_spin.h"
#include "port/gameplay/game/om_steadycam.h"
#include "port/gameplay/gamelib/om_edges.h"
#include "port/gameplay/gamelib/om_hubgem.h"

static om_hooks_s filled(void)
{
    om_hooks_s h = {};
    // The hero and the second character on foot and in the air.
    h.ground_before = om_ground_before;
    h.air_before = om_air_before;
    h.slide_spin_before = om_slide_spin_before;
    h.air_move = om_air_move;
    h.ground_after = om_ground_after;
    h.slide_spin_after = om_slide_spin_after;
    h.monkey_bars_animate = om_monkey_bars_animate;
    h.ground_animate = om_ground_animate;
    h.slide_spin_loop = om_slide_spin_loop;
    h.ground_loop = om_ground_loop;
    h.air_loop = om_air_loop;
    h.line2d_hold = om_line2d_hold;
    h.hazards_shrink = om_hazards_shrink;
    h.hazards_restore = om_hazards_restore;
    h.hazards_chase = om_hazards_chase;
    h.hazards_particle = om_hazards_particle;
    h.edges_scan = om_edges_scan;
    h.edges_scanned = om_edges_scanned;
    h.ground_loaded = om_ground_loaded;
    h.slide_spin_lean = om_slide_spin_lean;
    h.slide_spin_unlean = om_slide_spin_unlean;
    h.air_indicator_draw = om_air_indicator_draw;
    h.air_indicator_release = om_air_indicator_release;
    // The terrain's impact response sits below the hook table's layer.
    om_terrain_hooks.edges_impact = om_edges_impact;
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
