// Fuzz target of the terrain file reader and of what the queries read of its
// set. The input is a terrain file. A damaged file must end in the engine's
// fatal error (caught here); an accepted one must let ground probes and a
// swept sphere walk every group, polygon and wall spline it built without
// reading outside the file.
#include <sanitizer/asan_interface.h>
#include <stddef.h>
#include <stdint.h>

#include "gamelib/terrain.h"
#include "ka3d/kagscn.h"
#include "kamath/katrig.h"
#include "kaps2/ps2dma.h"
#include "port/host/om_game.h"
#include "port/host/om_stubs.h"
#define OM_TEST_SERVICES_HEAP
#define OM_TEST_SERVICES_ASSETS
#include "tests/fuzz/fuzz_host0.h"

namespace {

enum { FZ_TER_MAX = 1 << 20, FZ_TER_SETS = 44880 + 121856 };

uint8_t *g_buffer;
kainstance_s g_inst[4];
kagscn_s g_scene;

void query(const TerrainSetType *set)
{
    static const float pts[][3] = {{0, 10, 0}, {0.5f, 0, 0.5f}, {3, 1, -2}, {-40, 100, 60}};
    for (const float *p : pts) {
        kavec_s v = {p[0], p[1], p[2]};
        NewShadowMaskPlatRot(&v, 0.0f, 255);
        NewShadowPlat(&v, 0.0f);
    }
    TerI = (TerTempInfoType *)KaScratchAlloc32(sizeof(TerTempInfoType));
    TerI->pos = {0.5f, 2.0f, 0.5f};
    TerI->move = {1.0f, -3.0f, 0.5f};
    TerI->radius = 0.5f;
    TerI->radius2 = 0.25f;
    TerI->invradius = 2.0f;
    TerI->yscale = 0.5f;
    TerI->yscale2 = 0.25f;
    TerI->invyscale = 2.0f;
    TerI->invyscale2 = 4.0f;
    TerI->shape = 0;
    TerI->skin = 1e-5f;
    TerI->hitgroup = -1;
    TerI->hitpoly = nullptr;
    DerotateMovementVector();
    ScanTerrain(1, 255);
    HitTerrain();
    HitWallSpline__retail();
    KaScratchRelease();
    (void)set;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready;
    if (!ready) {
        fuzz_host0::setup("fuzz_terrain");
        om_test_services_real_heap();
        om_test_services_real_assets();
        om_stub_set_continue(true);
        KaTrigInit();
        g_buffer = new uint8_t[FZ_TER_SETS + FZ_TER_MAX + 16];
        for (kainstance_s &i : g_inst) {
            for (int k = 0; k < 16; k++)
                i.mtx.m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
            i.flags.bits = KAINST_ENABLED;
        }
        g_scene.numinstances = 4;
        g_scene.instances = g_inst;
        ready = true;
    }
    if (size == 0 || size > FZ_TER_MAX)
        return 0;
    fuzz_host0::file("fz.ter", data, size);
    uint8_t *start = (uint8_t *)(((uintptr_t)g_buffer + 15) & ~(uintptr_t)15);
    uint8_t *file = start + FZ_TER_SETS;
    ASAN_POISON_MEMORY_REGION(file + size, FZ_TER_MAX - size);
    om_game_on_fatal(fuzz_host0::on_fatal);
    try {
        void *cursor = start;
        noterraininit();
        TerrainSetType *set = terraininit(0, &cursor, file + size, 0, "fz", &g_scene, 0);
        if (!set || (uint8_t *)cursor > file + size)
            abort();
        TerrainSetCur(set);
        query(set);
    } catch (const fuzz_host0::fatal_s &) {
    }
    om_game_on_fatal(nullptr);
    noterraininit();
    ASAN_UNPOISON_MEMORY_REGION(file + size, FZ_TER_MAX - size);
    return 0;
}
