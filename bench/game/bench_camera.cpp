// The rail search and the camera tick on a long level: eight rails of 256
// segments each (the five main-route rails, the bonus, the death route and
// the gem path), the point on one of them.
// Targets: ComplexRailPosition under 1 us with the player's own hint and
// under 20 us without; MoveGameCamera in the rail mode with three rail
// candidates under 5 us.
#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "game/camera.h"
#include "game/creature.h"
#include "game/cut.h"
#include "game/game.h"
#include "game/main.h"
#include "game/spline.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"

namespace {

enum { SEGMENTS = 256 };

struct level_s {
    std::vector<std::string> names;
    std::vector<std::vector<kavec_s>> points;
    std::vector<kagspline_s> splines;
    kagscn_s scene{};
} lvl;

void add(const std::string &name, const std::vector<kavec_s> &pts)
{
    lvl.names.push_back(name);
    lvl.points.push_back(pts);
}

// Rail ext: a gently winding strip 6 wide from (x0, z0) along +z, segments
// 1.5 long; its camera spline 3 up and 5 back.
void rail(const char *ext, float x0, float z0)
{
    std::vector<kavec_s> l, m, r;
    for (int k = 0; k <= SEGMENTS; k++) {
        float z = z0 + 1.5f * (float)k, x = x0 + 2.0f * sinf((float)k * 0.05f), y = 0.02f * (float)k;
        l.push_back({x - 3.0f, y, z});
        m.push_back({x, y + 3.0f, z - 5.0f});
        r.push_back({x + 3.0f, y, z});
    }
    add(std::string("weecam_left_") + ext, l);
    add(std::string("weecam_mid_") + ext, m);
    add(std::string("weecam_right_") + ext, r);
}

// overlap: how many of the main-route rails lie over the first one.
void build(int overlap)
{
    om_stub_set_continue(true);
    om_hz = 50;
    KaTrigInit();
    Level = 5;
    LBIT = 1ull << 5;
    PLAYERCOUNT = 1;
    Bonus = Death = GemPath = 0;
    lvl = level_s{};
    const char *ext[CAMERA_RAILS] = {"00", "01", "02", "03", "04", "bonus", "death", "gem"};
    for (int i = 0; i < CAMERA_RAILS; i++)
        rail(ext[i], i < overlap ? 0.5f * (float)i : 40.0f * (float)i, 0.0f);
    for (size_t i = 0; i < lvl.names.size(); i++) {
        kagspline_s k{};
        k.len = (int16_t)lvl.points[i].size();
        k.ptsize = (int16_t)sizeof(kavec_s);
        k.name = lvl.names[i].data();
        k.pts = (char *)lvl.points[i].data();
        lvl.splines.push_back(k);
    }
    lvl.scene.numsplines = (int32_t)lvl.splines.size();
    lvl.scene.splines = lvl.splines.data();
    world_scene[0] = &lvl.scene;
    InitRails();
    for (spltab_s &row : SplTab)
        row.spl = nullptr;
}

// A point on rail 0 at segment 200.
kavec_s on_rail(void) { return {0.5f + 2.0f * sinf(200.0f * 0.05f), 4.0f, 1.5f * 200.0f + 0.7f}; }

void BM_RailSearchWithHint(benchmark::State &state)
{
    build(1);
    kavec_s p = on_rail();
    RailPosition out{};
    ComplexRailPosition(&p, -1, -1, &out, 1);
    for (auto _ : state) {
        ComplexRailPosition(&p, out.iRAIL, out.iALONG, &out, 1);
        benchmark::DoNotOptimize(out);
    }
    if (out.iALONG != 200)
        state.SkipWithError("the point is not on segment 200");
}
BENCHMARK(BM_RailSearchWithHint);

void BM_RailSearchWithoutHint(benchmark::State &state)
{
    build(1);
    kavec_s p = on_rail();
    RailPosition out{};
    for (auto _ : state) {
        ComplexRailPosition(&p, -1, -1, &out, 0);
        benchmark::DoNotOptimize(out);
    }
    if (out.iALONG != 200)
        state.SkipWithError("the point is not on segment 200");
}
BENCHMARK(BM_RailSearchWithoutHint);

// The floor of a search without a hint: the first edge test of every
// segment of every rail, which no search that looks at each segment avoids.
void BM_RailEdgeFloor(benchmark::State &state)
{
    build(1);
    kavec_s p = on_rail();
    for (auto _ : state) {
        int inside = 0;
        for (const rail_s &r : Rail) {
            if (r.type == RAIL_NONE)
                continue;
            for (int i = 0; i < r.segments; i++) {
                kavec_s a = SplinePointAt(r.pLEFT, i), b = SplinePointAt(r.pLEFT, i + 1);
                inside += (p.x - a.x) * (b.z - a.z) + (p.z - a.z) * (a.x - b.x) >= 0.0f;
            }
        }
        benchmark::DoNotOptimize(inside);
    }
}
BENCHMARK(BM_RailEdgeFloor);

void BM_CameraTickThreeCandidates(benchmark::State &state)
{
    build(3);
    *player = creature_s{};
    player->used = 1;
    obj_s &b = player->obj;
    b.flags = 0x3;
    b.scale = b.size = 1.0f;
    b.objtop = 1.0f;
    b.vehicle = -1;
    b.pos = on_rail();
    b.yrot = 0x8000; // facing back along the rails: the camera looks up
    b.RPos.iRAIL = -1;
    b.RPos.iALONG = -1;
    ComplexRailPosition(&b.pos, -1, -1, &b.RPos, 1);
    ResetGameCameras(&GameCam, 1);
    MoveGameCamera(&GameCam, &b);
    int tick = 0;
    for (auto _ : state) {
        // The player's search runs in his own tick; here it only follows his
        // small steps so that the camera keeps easing.
        b.pos.z = on_rail().z + 0.01f * (float)(tick++ % 50);
        MoveGameCamera(&GameCam, &b);
        benchmark::DoNotOptimize(GameCam);
    }
    if (GameCam.mode != 5 || cRPosCOUNT != 3)
        state.SkipWithError("not the rail camera with three candidates");
}
BENCHMARK(BM_CameraTickThreeCandidates);

} // namespace

BENCHMARK_MAIN();
