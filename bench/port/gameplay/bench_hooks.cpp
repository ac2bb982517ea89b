// The live profile's and the wrappers' cost per frame. Targets: the screen
// swap with a waiting request and its applies under 20 us; the wrapped
// horizontal mover with every switch off under 50 ns more than its console
// body (the floor, measured beside it on the same inputs).
#include <benchmark/benchmark.h>

#include <string.h>

#include "game/creature.h"
#include "game/main.h"
#include "game/move.h"
#include "kamath/katrig.h"
#include "port/gameplay/game/om_hook_table.h"
#include "port/gameplay/om_profile.h"
#include "tests/support/om_test_services.h"

namespace {

void swap_with_request(benchmark::State &state)
{
    om_test_services_doubles();
    om_profile_request_s q;
    memset(&q, 0, sizeof q);
    om_settings_s s;
    memset(&s, 0, sizeof s);
    om_settings_defaults(&s);
    q.movement = s.game.movement;
    for (auto _ : state) {
        om_profile_request(&q);
        om_gameplay_swap();
        benchmark::DoNotOptimize(om_profile_live.movement.tarko.jump_float);
    }
}
BENCHMARK(swap_with_request);

// The hero running on foot, every switch off: the wrapper asks its empty
// entries, finds the player's record on foot and puts the parameters back.
struct mover_s {
    mover_s()
    {
        KaTrigInit();
        memset(&Character[0], 0, sizeof Character[0]);
        Character[0].obj.vehicle = -1;
        player = &Character[0];
        VEHICLECONTROL = 0;
        in_speed = 0.2f, in_f_friction = 0.01f, in_s_friction = 0.02f;
    }
};

template <bool WRAPPED> void mover(benchmark::State &state)
{
    static mover_s set;
    obj_s *b = &Character[0].obj;
    uint16_t heading = 0x1234;
    for (auto _ : state) {
        b->mom = {0.05f, 0.0f, 0.1f};
        if (WRAPPED)
            MoveLoopXZ(b, &heading);
        else
            MoveLoopXZ__retail(b, &heading);
        benchmark::DoNotOptimize(b->fmom);
    }
}
BENCHMARK(mover<true>)->Name("mover_wrapped");
BENCHMARK(mover<false>)->Name("mover_console_body");

} // namespace

BENCHMARK_MAIN();
