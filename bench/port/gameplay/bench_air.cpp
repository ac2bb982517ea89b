// The jump shapes' cost at a profile change: every jump kind of one
// character (the bisection of its launch speed, its air time and its hold
// frames), and both characters' shapes as the swap's apply computes them.
// Target: under 1 ms for one profile change.
#include <benchmark/benchmark.h>

#include <string.h>

#include "port/gameplay/game/om_air.h"
#include "port/gameplay/game/om_live.h"
#include "port/host/om_hz.h"

namespace {

template <int RATE> void shape_set(benchmark::State &state)
{
    om_hz = RATE;
    om_air_shape_s shape;
    for (auto _ : state) {
        om_air_shape_set(&shape, 65, 100, 110);
        benchmark::DoNotOptimize(shape.hold[3]);
    }
}
BENCHMARK(shape_set<50>)->Name("air_shape_set_50hz")->Unit(benchmark::kMicrosecond);
BENCHMARK(shape_set<60>)->Name("air_shape_set_60hz")->Unit(benchmark::kMicrosecond);

// The heaviest profile change: both characters' shaped jumps on, the
// slowest float (the longest flights to simulate).
void apply_both(benchmark::State &state)
{
    om_hz = 60;
    memset(&om_profile_live, 0, sizeof om_profile_live);
    om_move_tarko_s &t = om_profile_live.movement.tarko;
    om_move_pemi_s &p = om_profile_live.movement.pemi;
    t.jump_fall = p.jump_fall = 1;
    t.jump_float = p.jump_float = 200;
    t.jump_weight = p.jump_weight = 100;
    t.jump_height = p.jump_height = 130;
    for (auto _ : state) {
        om_air_apply();
        benchmark::DoNotOptimize(om_air_shapes[1].hold[3]);
    }
}
BENCHMARK(apply_both)->Name("air_apply_both_characters")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
