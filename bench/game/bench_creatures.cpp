// One tick of the creature table on a crowded level: ManageCreatures over 96
// AI instances with all eight creature slots taken (retiring and spawning as
// the instances' distances change), plus the nine animation packets' advance.
// Target: under 10 us a tick.
#include <benchmark/benchmark.h>

#include <string.h>

#include "game/ai.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "ka3d/kaanim.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"

namespace {

enum { TYPES = 8 };
kaanimdata_s anim_data[ANIM_ACTIONS];
animlist anim_rows[ANIM_ACTIONS];
int model_stand_in;

void level(void)
{
    // The lights of a new creature have no body yet: their stub goes on.
    om_stub_set_continue(true);
    om_hz = 50;
    Level = 5;
    LBIT = 1ull << 5;
    LDATA = &LData[5];
    LDATA->far_clip = 1000;
    LDATA->flags = 0;
    for (int a = 0; a < ANIM_ACTIONS; a++) {
        anim_data[a].length = 10.0f + (float)(a % 7);
        anim_rows[a] = animlist{};
        anim_rows[a].action = (int16_t)a;
        anim_rows[a].speed = 1.0f;
        anim_rows[a].flags = ANIM_LOOP;
        anim_rows[a].blendin = anim_rows[a].blendout = 5;
    }
    // Eight enemy types (rows 0 to 7), each character with a model.
    for (int t = 0; t < TYPES; t++) {
        CharacterModel *m = &CModel[t];
        *m = CharacterModel{};
        m->obj = (KAHGOBJ_s *)&model_stand_in;
        m->character = AIType[t].character;
        for (int a = 0; a < ANIM_ACTIONS; a++) {
            m->anmdata[a] = &anim_data[a];
            m->animlist[a] = &anim_rows[a];
        }
        CRemap[AIType[t].character] = (int8_t)t;
    }
    CModel[TYPES] = CModel[0];
    CModel[TYPES].character = 0;
    CRemap[0] = TYPES;
    for (creature_s &c : Character)
        c = creature_s{};
    ClearGameObjects();
    CountGameObjects();
    LEVELAICOUNT = AI_INSTANCES;
    for (int i = 0; i < AI_INSTANCES; i++) {
        aitab_s &a = AITab[i];
        a = aitab_s{};
        a.type = (uint8_t)(i % TYPES);
        a.armed = 1;
        a.respawndelay = i % 3 == 0 ? 0.5f : 0.0f;
        float x = (float)(i % 12) * 4.0f - 22.0f, z = (float)(i / 12) * 4.0f - 14.0f;
        a.pos[0] = a.centre = {x, 0.0f, z};
    }
    AddCreature(0, 0, -1);
    for (int s = 1; s < MAIN_CHARACTERS; s++)
        AddCreature(AIType[s - 1].character, s, s - 1);
}

void BM_CreatureTick(benchmark::State &state)
{
    level();
    int tick = 0;
    for (auto _ : state) {
        // The player walks a circle through the instances, so that the
        // nearest ones change.
        tick++;
        player->obj.pos.x = (float)((tick / 25) % 40) - 20.0f;
        player->obj.pos.z = (float)((tick / 40) % 24) - 12.0f;
        ManageCreatures();
        for (creature_s &c : Character) {
            c.obj.anim.oldaction = c.obj.anim.action;
            if (tick % 30 == 0)
                c.obj.anim.newaction = (int16_t)((c.obj.anim.newaction + 1) % ANIM_ACTIONS);
            UpdateAnimPacket(c.obj.model, &c.obj.anim, 0.6f, 0.01f);
        }
        benchmark::DoNotOptimize(Character);
    }
}
BENCHMARK(BM_CreatureTick);

// The floor: the squared distance of each instance's first point from the
// player and the nearest of them, the part of the tick no manager avoids.
void BM_InstanceScanFloor(benchmark::State &state)
{
    level();
    int tick = 0;
    for (auto _ : state) {
        tick++;
        float px = (float)((tick / 25) % 40) - 20.0f, pz = (float)((tick / 40) % 24) - 12.0f;
        int best = -1;
        float best_d = 0.0f;
        for (int i = 0; i < AI_INSTANCES; i++) {
            float x = AITab[i].pos[0].x - px, z = AITab[i].pos[0].z - pz, y = AITab[i].pos[0].y;
            float d = x * x + y * y + z * z;
            if (best < 0 || d < best_d) {
                best = i;
                best_d = d;
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(BM_InstanceScanFloor);

} // namespace

BENCHMARK_MAIN();
