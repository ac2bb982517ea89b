// Text3D of a 40-character text with two prompts (an icon and a shoulder
// button's letters), on a font scene of the benchmark's own; the panel's
// draws only count. The floor: a text of nothing, which still takes the
// prompt table's snapshot. Then a whole panel frame on the same font: every
// counter and item shown, with the pause screen's statistics page; its
// floor the same frame with the panel switched off while playing.
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>
#include <vector>

#include "bench/om_bench.h"
#include "game/font3d.h"
#include "game/game.h"
#include "game/main.h"
#include "game/menu.h"
#include "game/panel.h"
#include "game/camera.h"
#include "ka3d/kacamera.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/host/om_stubs.h"
#include "ka3d/kagobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "port/host/om_controls.h"
#include "port/render/front/om_rndr.h"
#include "port/render/om_key.h"
#include "tests/support/om_test_services.h"

static long g_objects, g_strips;

int count_object(int, float, float, float, float, float, float, int16_t, int16_t, int16_t, kagscn_s *,
                 kaspecial_s *, int) __asm__("__wrap__Z17DrawPanel3DObjectiffffffsssP8kagscn_sP11kaspecial_si");
int count_object(int, float, float, float, float, float, float, int16_t, int16_t, int16_t, kagscn_s *,
                 kaspecial_s *, int)
{
    g_objects++;
    return 1;
}
om_drawrec_s *count_strip(const om_evtx_s *, int, const kamtx_s *, rndrstream_s *)
    __asm__("__wrap__Z13om_rndr_stripPK9om_evtx_siPK7kamtx_sP12rndrstream_s");
om_drawrec_s *count_strip(const om_evtx_s *, int, const kamtx_s *, rndrstream_s *)
{
    g_strips++;
    return nullptr;
}

namespace {

struct font_s {
    std::vector<std::string> names;
    std::vector<kaspecial_s> sp;
    kainstance_s inst = {};
    kagobj_s obj = {};
    kagobj_s *gobjs[1] = {&obj};
    kagscn_s scene = {};
    font_s()
    {
        om_test_services_doubles();
        KaTexInit();
        KaMtlInit();
        for (int i = 0; Font3DTab[i].code; i++)
            names.push_back(Font3DTab[i].name);
        for (const font3djchar_s &a : Font3DAccentTab)
            names.push_back(a.name);
        sp.resize(names.size());
        for (size_t i = 0; i < names.size(); i++) {
            sp[i].name = (char *)names[i].c_str();
            sp[i].instance = &inst;
        }
        obj.bbox_min = {-0.5f, -0.5f, 0.0f};
        obj.bbox_max = {0.5f, 0.5f, 0.0f};
        scene.specials = sp.data();
        scene.numspecials = (int32_t)sp.size();
        scene.gobjs = gobjs;
        scene.numgobjs = 1;
        InitFont3D(&scene);
        font3d_scene = &scene;
        om_prompt_s t[OM_PROMPTS] = {{"xbox_button_color_a", "", 0}, {"", "", 'o'}, {"", "", 's'},
                                     {"", "", 't'}, {"", "L1", 0}, {"", "R1", 0}, {"", "L2", 0}, {"", "R2", 0}};
        om_font3d_prompts(t);
    }
};

void run(benchmark::State &state, const char *text)
{
    static font_s font;
    int n = 0;
    for (auto _ : state) {
        // Fifty texts a frame, as a busy menu draws.
        if (++n % 50 == 0)
            om_ik.frames++;
        Text3D(text, -0.5f, 0.2f, 1.0f, 0.6f, 0.6f, 0.6f, 0, 0);
    }
    benchmark::DoNotOptimize(g_objects);
    state.counters["draws"] = benchmark::Counter((double)(g_objects + g_strips), benchmark::Counter::kAvgIterations);
    g_objects = g_strips = 0;
}

// 40 characters: "PRESS", the cross as an icon, "TO FIRE", the L1 letters.
const char kText[] = "PRESS x TO FIRE, HOLD q TO AIM: 12 GEMS.";
static_assert(sizeof kText - 1 == 40, "a text of 40 characters");

void BM_Text3DFortyCharactersTwoPrompts(benchmark::State &state) { run(state, kText); }
void BM_Text3DNothing(benchmark::State &state) { run(state, ""); }

// A level with crystals and its panel, a player, and every counter shown.
void panel_level(bool paused)
{
    static ldata_s row;
    static creature_s hero;
    static kacamera_s camera;
    om_stub_set_continue(true);
    row.flags = 0x0001;
    row.hub = 1;
    LDATA = &row;
    Level = 7;
    player = &hero;
    PLAYERCOUNT = 1;
    camera.fov = 0.75f;
    camera.aspect = 0.75f;
    camera.nearclip = 0.1f;
    camera.farclip = 1000.0f;
    camera.scale = {1.0f, 1.0f, 1.0f};
    KaMtxSetIdentity(&camera.mtx);
    pKaCam = &camera;
    pCam = &GameCam;
    SWIDTH = MAXVPSIZEX = 640;
    SHEIGHT = MAXVPSIZEY = 512;
    cutmovie = -1;
    panelcount_s *counters[] = {&plr_grobos, &plr_crates, &plr_lives, &plr_crystal, &plr_crategem, &plr_bonusgem};
    for (panelcount_s *c : counters) {
        c->value = c->shown = 42;
        c->slide = 25;
    }
    Paused = paused ? 25 : 0;
    Cursor.menu = paused ? 3 : -1;
    pausestats_frame = 2 * 150; // the gems page
    PANELOFF = 0;
}

void BM_DrawPanelEveryCounterAndAPausePage(benchmark::State &state)
{
    static font_s font;
    KaTrigInit();
    for (auto _ : state) {
        panel_level(true);
        DrawPanel();
        panel_level(false);
        DrawPanel();
        om_ik.frames++;
    }
    state.counters["draws"] = benchmark::Counter((double)(g_objects + g_strips), benchmark::Counter::kAvgIterations);
    g_objects = g_strips = 0;
}

void BM_DrawPanelSwitchedOff(benchmark::State &state)
{
    static font_s font;
    KaTrigInit();
    panel_level(false);
    PANELOFF = 1;
    for (auto _ : state) {
        DrawPanel();
        om_ik.frames++;
    }
    PANELOFF = 0;
}

} // namespace

BENCHMARK(BM_DrawPanelEveryCounterAndAPausePage);
BENCHMARK(BM_DrawPanelSwitchedOff);
BENCHMARK(BM_Text3DFortyCharactersTwoPrompts);
BENCHMARK(BM_Text3DNothing);
BENCHMARK_MAIN();
