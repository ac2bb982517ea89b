// The chase tick at its busiest: three chases running at once, six character
// chasers each on its own path along one camera rail, every chaser with its
// four marker lines and an event line, the player ahead of them all.
// Target: UpdateChases under 30 us.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <string.h>

#include <string>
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

namespace {

struct spline_s {
    std::string name;
    std::vector<float> pts;
};
std::vector<spline_s> lines;
std::vector<kagspline_s> splines;
kagscn_s scene;
std::vector<pchase_s> table;
ldata_s row;

void line(const std::string &name, const std::vector<kavec_s> &pts)
{
    spline_s s{name, {}};
    for (const kavec_s &p : pts)
        s.pts.insert(s.pts.end(), {p.x, p.y, p.z});
    lines.push_back(s);
}

void build(void)
{
    // The crates' and the lights' units are not in this build: their stubs
    // answer.
    om_stub_set_continue(true);
    KaTrigInit();
    om_hz = 50;
    Level = 5;
    lines.clear();
    // A rail 12 wide along +z from 0 to 200, a knot every 4 units.
    std::vector<kavec_s> left, mid, right;
    for (int k = 0; k <= 50; k++) {
        float z = 4.0f * (float)k;
        left.push_back({-6.0f, 0.0f, z});
        mid.push_back({0.0f, 3.0f, z - 6.0f});
        right.push_back({6.0f, 0.0f, z});
    }
    line("weecam_left_00", left);
    line("weecam_mid_00", mid);
    line("weecam_right_00", right);
    char name[64];
    table.clear();
    for (int n = 0; n < MAIN_CHASES; n++) {
        snprintf(name, sizeof name, "chase_%.2i_trigger", n);
        line(name, {{-6.0f, 0.0f, 20.0f}, {6.0f, 0.0f, 20.0f}});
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
            line(name, path);
            for (int m = 0; m < CHASE_MARKERS; m++) {
                snprintf(name, sizeof name, "chase_%.2i_%.2i_trigger_misc_%.2i", n, i, m);
                float z = 40.0f + 30.0f * (float)m;
                line(name, {{-6.0f, 0.0f, z}, {6.0f, 0.0f, z}});
            }
            snprintf(name, sizeof name, "chase_%.2i_%.2i_trigger_event_00_gate", n, i);
            line(name, {{-6.0f, 0.0f, 60.0f}, {6.0f, 0.0f, 60.0f}});
            r.character[i] = 43;
            r.action[i] = 58;
            r.scale[i] = 1.0f;
        }
        table.push_back(r);
    }
    pchase_s end{};
    end.index = -1;
    table.push_back(end);
    splines.assign(lines.size(), kagspline_s{});
    for (size_t i = 0; i < lines.size(); i++) {
        splines[i].len = (int16_t)(lines[i].pts.size() / 3);
        splines[i].ptsize = 12;
        splines[i].name = &lines[i].name[0];
        splines[i].pts = reinterpret_cast<char *>(lines[i].pts.data());
    }
    scene = kagscn_s{};
    scene.numsplines = (int32_t)splines.size();
    scene.splines = splines.data();
    world_scene[0] = &scene;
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
    *player = creature_s{};
    player->used = player->on = 1;
    obj_s *p = &player->obj;
    ResetGameObject(p);
    p->parent = player;
    p->flags = OBJ_PLAYER | OBJ_CHARACTER;
    p->vehicle = -1;
    p->radius = 0.3f;
    p->objtop = 1.0f;
    p->scale = 1.0f;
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
