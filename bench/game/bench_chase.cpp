// The chase tick at its busiest: three chases running at once, six character
// chasers each on its own path along one camera rail, every chaser with its
// four marker lines and an event line, the player ahead of them all.
// Target: UpdateChases under 30 us.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <vector>

#include "game/camera.h"
#include "game/chase.h"
#include "game/creature.h"
#include "game/cut.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "kamath/katrig.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#include "tests/support/om_console_float.h"
#include "tests/support/om_test_scene.h"

namespace {

om_test::SplineScene scene;
std::vector<pchase_s> table;
ldata_s row;

void build(void)
{
    // The crates' and the lights' units are not in this build: their stubs
    // answer.
    om_stub_set_continue(true);
    KaTrigInit();
    om_hz = 50;
    Level = 5;
    scene = om_test::SplineScene{};
    // A rail 12 wide along +z from 0 to 200, a knot every 4 units.
    std::vector<kavec_s> left, mid, right;
    for (int k = 0; k <= 50; k++) {
        float z = 4.0f * (float)k;
        left.push_back({-6.0f, 0.0f, z});
        mid.push_back({0.0f, 3.0f, z - 6.0f});
        right.push_back({6.0f, 0.0f, z});
    }
    scene.line("weecam_left_00", left);
    scene.line("weecam_mid_00", mid);
    scene.line("weecam_right_00", right);
    char name[64];
    table.clear();
    for (int n = 0; n < MAIN_CHASES; n++) {
        snprintf(name, sizeof name, "chase_%.2i_trigger", n);
        scene.line(name, {{-6.0f, 0.0f, 20.0f}, {6.0f, 0.0f, 20.0f}});
        pchase_s r{};
        r.index = (int8_t)n;
        r.prev = -1;
        r.next = 99;
        r.duration = 1.0e6f;
        for (int i = 0; i < CHASERS; i++) {
            std::vector<kavec_s> path;
            for (int k = 0; k <= 20; k++)
                path.push_back({-5.0f + 2.0f * (float)i, 0.0f, 10.0f * (float)k});
            snprintf(name, sizeof name, "chase_%.2i_%.2i", n, i);
            scene.line(name, path);
            for (int m = 0; m < CHASE_MARKERS; m++) {
                snprintf(name, sizeof name, "chase_%.2i_%.2i_trigger_misc_%.2i", n, i, m);
                float z = 40.0f + 30.0f * (float)m;
                scene.line(name, {{-6.0f, 0.0f, z}, {6.0f, 0.0f, z}});
            }
            snprintf(name, sizeof name, "chase_%.2i_%.2i_trigger_event_00_gate", n, i);
            scene.line(name, {{-6.0f, 0.0f, 60.0f}, {6.0f, 0.0f, 60.0f}});
            r.character[i] = 43;
            r.action[i] = 58;
            r.scale[i] = 1.0f;
        }
        table.push_back(r);
    }
    pchase_s end{};
    end.index = -1;
    table.push_back(end);
    world_scene[0] = scene.build();
    InitRails();

    memset(CRemap, -1, sizeof CRemap);
    CRemap[43] = 0;
    CModel[0] = CharacterModel{};
    CData[43].radius = 0.5f;
    CData[43].scale = 1.0f;
    CData[43].min = {-0.5f, 0.0f, -0.5f};
    CData[43].max = {0.5f, 2.0f, 0.5f};
    row = ldata_s{};
    row.pChase = table.data();
    LDATA = &row;
    InitChases();
    ClearGameObjects();
    obj_s *p = om_test::player_on_foot();
    p->oldpos = {0.0f, 0.0f, 19.0f};
    p->pos = {0.0f, 0.0f, 21.0f};
    UpdateChases(); // the player crosses the three triggers
    p->oldpos = p->pos = {0.0f, 0.0f, 150.0f};
    GetALONG(&p->pos, &p->RPos, -1, -1);
    best_cRPos = &p->RPos;
}

void BM_UpdateChases(benchmark::State &state)
{
    om_test::ConsoleMode console;
    build();
    for (int n = 0; n < MAIN_CHASES; n++)
        if (Chase[n].status != CHASE_RUNNING)
            state.SkipWithError("a chase did not start");
    for (auto _ : state) {
        UpdateChases();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UpdateChases);

} // namespace

BENCHMARK_MAIN();
