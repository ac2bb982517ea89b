// Test doubles of the level world and the game units the main loop calls
// that are not built yet: each records its call (with its integer
// arguments) and hands it to the running case's hook.
#include "tests/game/main/world_fakes.h"

#include <stdio.h>
#include <string.h>

#include "ka3d/kafont.h"

#include "edtools/edmain.h"
#include "game/ai.h"
#include "game/bgload.h"
#include "game/bug.h"
#include "game/camera.h"
#include "game/chase.h"
#include "game/cloudfx.h"
#include "game/crate.h"
#include "game/credits.h"
#include "game/creature.h"
#include "game/cut.h"
#include "game/deb3.h"
#include "game/font3d.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/glass.h"
#include "game/inst.h"
#include "game/level.h"
#include "game/lights.h"
#include "game/main.h"
#include "game/panel.h"
#include "game/particle.h"
#include "game/sfx.h"
#include "game/text.h"
#include "game/shadcom.h"
#include "game/target.h"
#include "game/vehicle.h"
#include "game/visi.h"
#include "game/visidat.h"
#include "gamelib/debris.h"
#include "gamelib/kabridge.h"
#include "gamelib/kawind.h"
#include "gamelib/terrain.h"
#include "game/game_deb.h"
#include "gamelib/edbits.h"
#include "ka3d/kamtl.h"
#include "gamelib/edgra.h"
#include "gamelib/edptl.h"
#include "gamelib/glutils.h"
#include "tests/ka3d/kafont/system_font.h"
#include "ka3d/kacamera.h"
#include "ka3d/kagobj.h"
#include "ka3d/kalight.h"
#include "ka3d/karndr.h"
#include "ka3d/katex.h"
#include "ka3d/kavport.h"
#include "kamath/katrig.h"

void world_system_font(void)
{
    om_test_system_font();
}

void world_engine(void)
{
    static bool done;
    if (done)
        return;
    done = true;
    world_system_font();
    KaTrigInit();
    KaVpInit();
    KaTexInit();
    KaGobjInit();
    KaMtlInit();
    KaRndrInitEx(0x200000);
    KaLightInit();
    pKaCam = KaCameraCreate();
}

std::vector<std::string> world_calls;
static void no_hook(const char *, int, int) {}
void (*world_hook)(const char *name, int a, int b) = no_hook;
int world_answer;

static int world_answered(void)
{
    int r = world_answer;
    world_answer = 0;
    return r;
}

void world_call(const char *name, int a, int b)
{
    std::string s = name;
    char n[32];
    if (a != WORLD_NO_ARG) {
        snprintf(n, sizeof n, " %d", a);
        s += n;
    }
    if (b != WORLD_NO_ARG) {
        snprintf(n, sizeof n, " %d", b);
        s += n;
    }
    world_calls.push_back(s);
    world_hook(name, a, b);
}

void visiSetSplineKnot(struct visidata_s *vd, int knot, int index)
{
    (void)vd;
    world_call("visiSetSplineKnot", (int)knot, (int)index);
}
int HitCrates(struct obj_s *body, int mode)
{
    (void)body;
    world_call("HitCrates", mode);
    return world_answered();
}
void ResetChases(void)
{
    world_call("ResetChases");
}
void UpdateChases(void)
{
    world_call("UpdateChases");
}
void DrawChases(int pass)
{
    world_call("DrawChases", (int)pass);
}
// The AI unit is real: the loop tests spy on its reset and set-up.
void __real_ResetAI(void) __asm__("__real__Z7ResetAIv");
void world_spy_ResetAI(void) __asm__("__wrap__Z7ResetAIv");
void world_spy_ResetAI(void)
{
    world_call("ResetAI");
    __real_ResetAI();
}
// The deaths are real: the callers' tests see each kill asked for, with the
// body's slot and the type before the death tables map it.
int __real_KillGameObject(struct obj_s *body, int type) __asm__("__real__Z14KillGameObjectP5obj_si");
int world_spy_KillGameObject(struct obj_s *body, int type) __asm__("__wrap__Z14KillGameObjectP5obj_si");
int world_spy_KillGameObject(struct obj_s *body, int type)
{
    world_call("KillGameObject", body->slot, type);
    return __real_KillGameObject(body, type);
}
// The creatures' script runs are real too: the tick's tests see each slot run.
void __real_MoveCreature(struct creature_s *creature) __asm__("__real__Z12MoveCreatureP10creature_s");
void world_spy_MoveCreature(struct creature_s *creature) __asm__("__wrap__Z12MoveCreatureP10creature_s");
void world_spy_MoveCreature(struct creature_s *creature)
{
    world_call("MoveCreature");
    __real_MoveCreature(creature);
}
void ResetCrates(void)
{
    world_call("ResetCrates");
}
void UpdateCrates(void)
{
    world_call("UpdateCrates");
}
void DrawCrates(void)
{
    world_call("DrawCrates");
}
void DrawCrateExplosions(void)
{
    world_call("DrawCrateExplosions");
}
void InitPlayerEvents(void)
{
    world_call("InitPlayerEvents");
}
void ResetPlayerEvents(void)
{
    world_call("ResetPlayerEvents");
}
void ResetGates(void)
{
    world_call("ResetGates");
}
void ResetRings(void)
{
    world_call("ResetRings");
}
void DrawRings(void)
{
    world_call("DrawRings");
}
void ResetProjectiles(void)
{
    world_call("ResetProjectiles");
}
void UpdateProjectiles(void)
{
    world_call("UpdateProjectiles");
}
void DrawProjectiles(void)
{
    world_call("DrawProjectiles");
}
void DrawCarpet(void)
{
    world_call("DrawCarpet");
}
void CloudFxInit(void)
{
    world_call("CloudFxInit");
}
void DoClouds(int paused)
{
    world_call("DoClouds", (int)paused);
}
void ProcessGlass(int paused)
{
    world_call("ProcessGlass", (int)paused);
}
void DoGlass(int editor)
{
    world_call("DoGlass", (int)editor);
}
std::vector<world_text_s> world_texts;
// The 3D font, the language switch and the double-byte spacing are the real
// units; the tests see their calls through these spies, which the link puts
// in front of them (-Wl,--wrap, see om_test in cmake/om.cmake) and which then
// call the real function.
void __real_Text3D(const char *text, float x, float y, float z, float sx, float sy, float sz, int align, int colour)
    __asm__("__real__Z6Text3DPKcffffffii");
void world_spy_Text3D(const char *text, float x, float y, float z, float sx, float sy, float sz, int align,
                      int colour) __asm__("__wrap__Z6Text3DPKcffffffii");
void world_spy_Text3D(const char *text, float x, float y, float z, float sx, float sy, float sz, int align,
                      int colour)
{
    world_texts.push_back({text ? text : "(null)", x, y, z, sx, sy, sz, align, colour});
    __real_Text3D(text, x, y, z, sx, sy, sz, align, colour);
}
void DrawPanel(void)
{
    world_call("DrawPanel");
}
void UpdatePlayerStats(struct creature_s *player)
{
    (void)player;
    world_call("UpdatePlayerStats");
}
void UpdatePanelDebris(void)
{
    world_call("UpdatePanelDebris");
}
void ResetPanelDebris(void)
{
    world_call("ResetPanelDebris");
}
void InitDeb3(void)
{
    world_call("InitDeb3");
}
void ProcDeb3(void)
{
    world_call("ProcDeb3");
}
void DrawDeb3(void)
{
    world_call("DrawDeb3");
}
std::vector<world_deb3_s> world_deb3;
void AddDeb3(struct kavec_s *at, int type, int emitter, int *angles)
{
    world_deb3.push_back({type, emitter, *at, angles ? angles[1] : WORLD_NO_ARG});
    at->x += 0.01f;
    world_call("AddDeb3", type, emitter);
}
void ShadComInit(void)
{
    world_call("ShadComInit");
}
void SetLevelLights(void)
{
    world_call("SetLevelLights");
}
void LightEverythingInEditor(void)
{
    world_call("LightEverythingInEditor");
}
void ResetBug(void)
{
    world_call("ResetBug");
}
void UpdateBugLight(struct creature_s *player)
{
    (void)player;
    world_call("UpdateBugLight");
}
void AddBugLight(struct creature_s *player)
{
    (void)player;
    world_call("AddBugLight");
}
void DrawBug(void)
{
    world_call("DrawBug");
}
// The sound unit's calls, unless the test links the unit itself
// (WORLD_FAKES_REAL_SFX: a test whose data image fills its tables).
#ifndef WORLD_FAKES_REAL_SFX
void InitLocalSfx(GameSound *table, int count)
{
    (void)table;
    world_call("InitLocalSfx", (int)count);
}
#endif
void __real_NewLanguage(int language) __asm__("__real__Z11NewLanguagei");
void world_spy_NewLanguage(int language) __asm__("__wrap__Z11NewLanguagei");
void world_spy_NewLanguage(int language)
{
    world_call("NewLanguage", language);
    __real_NewLanguage(language);
}
#ifndef WORLD_FAKES_REAL_SFX
kavec_s world_sfx_at;
bool world_sfx_placed;
void GameSfx(int id, struct kavec_s *position)
{
    world_sfx_placed = position != nullptr;
    if (position)
        world_sfx_at = *position;
    world_call("GameSfx", (int)id);
}
void GameMusic(int track, int alt)
{
    world_call("GameMusic", (int)track, (int)alt);
}
void UpdateGameSfx(void)
{
    world_call("UpdateGameSfx");
}
void ResetGameSfx(void)
{
    world_call("ResetGameSfx");
}
void PauseGameAudio(int flag)
{
    world_call("PauseGameAudio", (int)flag);
}
void ResumeGameAudio(void)
{
    world_call("ResumeGameAudio");
}
#endif
int edmainProcess(struct kapad_s *pad, float dt)
{
    (void)pad;
    world_call("edmainProcess", (int)dt);
    return 0;
}
void edmainRender(void)
{
    world_call("edmainRender");
}
// The image materials' callers read the material they get (the particle
// system copies its texture and priority): they get one.
static kamtl_s fake_image_material;
struct kamtl_s * CreateAlphaBlendTexture256_32(const char *path, int a, int b, int size, int c)
{
    (void)path;
    (void)size;
    (void)c;
    world_call("CreateAlphaBlendTexture256_32", (int)a, (int)b);
    return &fake_image_material;
}
struct kamtl_s * CreateAlphaBlendTexture64(const char *path, int a, int b, int size)
{
    (void)path;
    (void)size;
    world_call("CreateAlphaBlendTexture64", (int)a, (int)b);
    return &fake_image_material;
}
void ParticleReset(void)
{
    world_call("ParticleReset");
}
void edppDestroyAllParticles(void)
{
    world_call("edppDestroyAllParticles");
}
void edppDestroyAllEffects(void)
{
    world_call("edppDestroyAllEffects");
}
int edppLoadEffects(const char *path, int flag)
{
    (void)path;
    world_call("edppLoadEffects", (int)flag);
    return 0;
}
int edppMergeEffects(const char *path, int flag)
{
    (void)path;
    world_call("edppMergeEffects", (int)flag);
    return 0;
}
void edppRestartAllEffectsInLevel(void)
{
    world_call("edppRestartAllEffectsInLevel");
}
void InitSpecular(void)
{
    world_call("InitSpecular");
}
void InitEnviro(void)
{
    world_call("InitEnviro");
}
void LoadLights(void)
{
    world_call("LoadLights");
}
kamtx_s world_last_mtx;
// The crate doubles name a crate and a group by their index in Crate and
// CrateGroup; the hop speed is given in thousandths.
static int crate_index(const cratecube_s *c) { return (int)(c - Crate); }
static int group_index(const crategroup_s *g) { return (int)(g - CrateGroup); }
int NewCrateAnimation(struct cratecube_s *crate, int, int animation, int)
{
    world_call("NewCrateAnimation", crate_index(crate), animation);
    return world_answered();
}
int CrateOff(struct crategroup_s *group, struct cratecube_s *crate, int how, int)
{
    (void)group;
    world_call("CrateOff", crate_index(crate), how);
    return world_answered();
}
void HopCratesAbove(float speed, struct crategroup_s *, struct cratecube_s *crate)
{
    world_call("HopCratesAbove", crate_index(crate), (int)(speed * 1000.0f + 0.5f));
}
void DestroyAllNitroCrates(struct crategroup_s *group, struct cratecube_s *crate)
{
    world_call("DestroyAllNitroCrates", group_index(group), crate_index(crate));
}
void StartExclamationCrateSequence(struct crategroup_s *group, struct cratecube_s *crate)
{
    world_call("StartExclamationCrateSequence", group_index(group), crate_index(crate));
}
void world_put_crates(float x, float bottom, float z, int n)
{
    world_clear_crates();
    const float half = n * 0.25f;
    crategroup_s *g = &CrateGroup[0];
    g->pos = {x - half, bottom, z - half};
    g->first = 0;
    g->count = (int16_t)(n * n);
    g->min = {x - half - 0.25f, bottom - 0.25f, z - half - 0.25f};
    g->max = {x + half + 0.25f, bottom + 0.75f, z + half + 0.25f};
    for (int i = 0; i < n * n; i++) {
        cratecube_s *c = &Crate[i];
        c->ix = (int16_t)(i % n);
        c->iz = (int16_t)(i / n);
        c->origin = {g->pos.x + c->ix * 0.5f, bottom, g->pos.z + c->iz * 0.5f};
        c->pos = {c->origin.x + 0.25f, bottom, c->origin.z + 0.25f};
        c->type[0] = c->type[1] = 1;
        c->type[2] = c->type[3] = CRATE_NOTYPE;
        c->newtype = c->showtype = -1;
        c->itrigger = -1;
        c->on = c->drawn = 1;
    }
    CRATEGROUPCOUNT = 1;
    CRATECOUNT = n * n;
}
void world_clear_crates(void)
{
    memset(CrateGroup, 0, sizeof CrateGroup);
    memset(Crate, 0, sizeof Crate);
    CRATEGROUPCOUNT = CRATECOUNT = 0;
}
world_shadow_s world_last_shadow;
void ShadRndr(struct kamtx_s *m, struct shadentry_s *data, float time, float size)
{
    world_call("ShadRndr");
    world_last_mtx = *m;
    world_last_shadow = {data, time, size};
}
void GetLights(struct kavec_s *, struct Nearest_Light_s *, int limited)
{
    world_call("GetLights", limited);
}
void SetCreatureLights(struct creature_s *)
{
    world_call("SetCreatureLights");
}
void AddAnimDebris(struct CharacterModel *, struct kamtx_s *, int action, float)
{
    world_call("AddAnimDebris", action);
}
void SetNearestLights(struct Nearest_Light_s *)
{
    world_call("SetNearestLights");
}
std::vector<world_effect_s> world_effects;
void AddGameDebris(int row, struct kavec_s *at)
{
    world_effects.push_back({row, at ? *at : kavec_s{}});
    world_call("AddGameDebris", row);
}
void AddGameDebrisRot(int row, struct kavec_s *at, int count, int, int)
{
    world_effects.push_back({row, at ? *at : kavec_s{}});
    world_call("AddGameDebrisRot", row, count);
}
void AddProjectile(struct kavec_s *pos, struct kavec_s *target, struct kavec_s *launch, int kind, int heading,
                   struct obj_s *owner)
{
    (void)pos;
    (void)target;
    (void)launch;
    (void)owner;
    world_call("AddProjectile", kind, heading);
}
void ResetLights(struct lights_s *lights)
{
    (void)lights;
    world_call("ResetLights");
}
void EnviroGivenMaterial(struct kamtl_s *mtl)
{
    (void)mtl;
    world_call("EnviroGivenMaterial");
}
void SpecularGivenMaterial(struct kamtl_s *mtl)
{
    (void)mtl;
    world_call("SpecularGivenMaterial");
}
void FlickerPalGivenMaterial(struct kamtl_s *mtl)
{
    (void)mtl;
    world_call("FlickerPalGivenMaterial");
}
void InitGlass(void)
{
    world_call("InitGlass");
}
void GlassGivenMaterial(struct kamtl_s *mtl)
{
    (void)mtl;
    world_call("GlassGivenMaterial");
}
void InitClouds(void)
{
    world_call("InitClouds");
}
void TimeTunnelInit(void **cursor, void *end)
{
    (void)cursor;
    (void)end;
    world_call("TimeTunnelInit");
}
void TimeTunnelRender(void)
{
    world_call("TimeTunnelRender");
}
void TimeTunnelClose(void)
{
    world_call("TimeTunnelClose");
}
void DrawGameMessage(const char *text, int frame, float y)
{
    (void)text;
    world_call("DrawGameMessage", (int)frame, (int)y);
}
void __real_InitAI(void) __asm__("__real__Z6InitAIv");
void world_spy_InitAI(void) __asm__("__wrap__Z6InitAIv");
void world_spy_InitAI(void)
{
    world_call("InitAI");
    __real_InitAI();
}
void InitChases(void)
{
    world_call("InitChases");
}
struct visidata_s * visiLoadData(const char *name, struct kagscn_s *scene, void **cursor)
{
    (void)name;
    (void)scene;
    (void)cursor;
    world_call("visiLoadData");
    return nullptr;
}
#ifndef WORLD_FAKES_REAL_SFX
void InitLevelSfxTables(void)
{
    world_call("InitLevelSfxTables");
}
void InitGlobalSfx(void)
{
    world_call("InitGlobalSfx");
}
void GameSfxLoop(int id, struct kavec_s *position)
{
    (void)position;
    world_call("GameSfxLoop", (int)id);
}
#endif
void InitGameDebris(void)
{
    world_call("InitGameDebris");
}
void ResetTubs(void)
{
    world_call("ResetTubs");
}
void UpdatePanelItem(struct panelcount_s *item, int force, int flag)
{
    (void)item;
    world_call("UpdatePanelItem", force, flag);
}
#ifndef WORLD_FAKES_REAL_SFX
void GameAudioUpdate(void)
{
    world_call("GameAudioUpdate");
}
#endif

// What the game record's resets and the level set-up call of units not built.
void InitBugAreas(void)
{
    world_call("InitBugAreas");
}
void InitCredits(void)
{
    world_call("InitCredits");
}
void DrawCredits(void)
{
    world_call("DrawCredits");
}
void __real_AddSpacesIntoText(char *text, size_t size, int flags) __asm__("__real__Z17AddSpacesIntoTextPcmi");
void world_spy_AddSpacesIntoText(char *text, size_t size, int flags) __asm__("__wrap__Z17AddSpacesIntoTextPcmi");
void world_spy_AddSpacesIntoText(char *text, size_t size, int flags)
{
    world_call("AddSpacesIntoText", flags);
    __real_AddSpacesIntoText(text, size, flags);
}
void OpenPreviousCheckpoints(int rail, int along, float fraction)
{
    (void)fraction;
    world_call("OpenPreviousCheckpoints", rail, along);
}
int world_checkpoint_moves;
int GotoCheckpoint(struct kavec_s *, int direction)
{
    world_call("GotoCheckpoint", direction);
    return world_checkpoint_moves;
}

int world_chase = -1;
struct obj_s *world_obstacle;
float world_nearest_d2 = 1.0e12f;
struct kavec_s world_nearest_at;

int ChaseActive(void)
{
    world_call("ChaseActive");
    return world_chase;
}
// The vehicle cameras the game camera hands the flying levels and the
// arena to.
void GliderCam(struct cammtx_s *)
{
    world_call("GliderCam");
}
void RumbleCam(struct cammtx_s *)
{
    world_call("RumbleCam");
}
// The camera's and the level finish's cases choose what the nearest
// creature is; the real search is the AI unit's and its own tests cover it.
float world_spy_FindNearestCreature(struct kavec_s *point, int type, struct kavec_s *out) __asm__(
    "__wrap__Z19FindNearestCreatureP7kavec_siS0_");
float world_spy_FindNearestCreature(struct kavec_s *point, int type, struct kavec_s *out)
{
    (void)point;
    world_call("FindNearestCreature", type);
    *out = world_nearest_at;
    return world_nearest_d2;
}
void AddWarpDebris(struct obj_s *body, void *unused)
{
    (void)body;
    (void)unused;
    world_call("AddWarpDebris");
}
world_debris_s world_last_debris;
void AddPanelDebris(float x, float y, int kind, float scale, int count)
{
    world_last_debris = {x, y, scale};
    world_call("AddPanelDebris", kind, count);
}
void AddMechanicalDebris(struct kavec_s *, int vehicle)
{
    world_call("AddMechanicalDebris", vehicle);
}

// What the creature table and the character models call of units not built.
void SetWeatherStartPos(struct creature_s *)
{
    world_call("SetWeatherStartPos");
}
void ResetJeep(struct creature_s *)
{
    world_call("ResetJeep");
}
void DrawKwyll(struct creature_s *)
{
    world_call("DrawKwyll");
}
int DrawPlayerJeep(struct creature_s *)
{
    world_call("DrawPlayerJeep");
    return world_answered();
}
void DrawGlider(struct creature_s *)
{
    world_call("DrawGlider");
}
void ResetKwyll(struct creature_s *)
{
    world_call("ResetKwyll");
}
struct shaddata_s *world_shad_data;
struct shaddata_s *ShadDataLoad(const char *, void **, void *)
{
    world_call("ShadDataLoad");
    return world_shad_data;
}
void ShadDataDestroy(struct shaddata_s *data)
{
    world_call("ShadDataDestroy", data == world_shad_data ? 1 : 0);
}
struct shadentry_s *ShadFindData(struct shaddata_s *, const char *)
{
    world_call("ShadFindData");
    return nullptr;
}

// The extra life and the rolling sphere's copy-back are recorded.
void AddExtraLife(struct kavec_s *, int kind)
{
    world_call("AddExtraLife", kind);
}
void ObjectToKwyll(struct obj_s *, struct creature_s *)
{
    world_call("ObjectToKwyll");
}

// The vehicle levels' code, not built yet, as the framework calls it.
void MoveGlider(struct creature_s *, struct kapad_s *)
{
    world_call("MoveGlider");
}
void MoveKwyll(struct creature_s *, struct kapad_s *)
{
    world_call("MoveKwyll");
}
void ProcessFarmLevel(void)
{
    world_call("ProcessFarmLevel");
}
void FarmReset(void)
{
    world_call("FarmReset");
}
void DrawQubboUFOs(void)
{
    world_call("DrawQubboUFOs");
}
void DrawPlane(void)
{
    world_call("DrawPlane");
}
void DrawAllDrezBlimps(void)
{
    world_call("DrawAllDrezBlimps");
}
void DrawGliderBullets(void)
{
    world_call("DrawGliderBullets");
}
void DrawGliderTarget(void)
{
    world_call("DrawGliderTarget");
}
void DrawGliderBombs(void)
{
    world_call("DrawGliderBombs");
}
void ProcessGliderBullets(void)
{
    world_call("ProcessGliderBullets");
}
void ProcessGliderBombs(void)
{
    world_call("ProcessGliderBombs");
}
void ProcessBigGuns(void)
{
    world_call("ProcessBigGuns");
}
void DrawBigGuns(void)
{
    world_call("DrawBigGuns");
}
void WeatherResearchReset(void)
{
    world_call("WeatherResearchReset");
}
void DrawTorpedoTarget(void)
{
    world_call("DrawTorpedoTarget");
}
void ProcessFireFlyLevel(void)
{
    world_call("ProcessFireFlyLevel");
}
void FireFlyReset(void)
{
    world_call("FireFlyReset");
}
void ProcessFireFlyIntro(void)
{
    world_call("ProcessFireFlyIntro");
}
void DrawFireFlyLevelExtra(void)
{
    world_call("DrawFireFlyLevelExtra");
}
void ProcessEarthBossLevel(void)
{
    world_call("ProcessEarthBossLevel");
}
void InitEarthBoss(void)
{
    world_call("InitEarthBoss");
}
void DrawEarthBoss(void)
{
    world_call("DrawEarthBoss");
}
void ProcessWeatherBossLevel(void)
{
    world_call("ProcessWeatherBossLevel");
}
void WeatherBossReset(void)
{
    world_call("WeatherBossReset");
}
void DrawWeatherBossLevelExtra(void)
{
    world_call("DrawWeatherBossLevelExtra");
}
void ProcessSpaceArenaLevel(void)
{
    world_call("ProcessSpaceArenaLevel");
}
void SpaceArenaReset(void)
{
    world_call("SpaceArenaReset");
}
void DrawSpaceArenaLevelExtra(void)
{
    world_call("DrawSpaceArenaLevelExtra");
}
void MovePlayerJeep(struct creature_s *, struct kapad_s *)
{
    world_call("MovePlayerJeep");
}
void ProcessWesternArenaLevel(void)
{
    world_call("ProcessWesternArenaLevel");
}
void WesternArenaReset(void)
{
    world_call("WesternArenaReset");
}
void DrawWesternArenaLevelExtra(void)
{
    world_call("DrawWesternArenaLevelExtra");
}
void LoadWesternArenaData(void)
{
    world_call("LoadWesternArenaData");
}
void ProcessFireBossLevel(void)
{
    world_call("ProcessFireBossLevel");
}
void FireBossReset(void)
{
    world_call("FireBossReset");
}
void DrawFireBossLevelExtra(void)
{
    world_call("DrawFireBossLevelExtra");
}
int GetCurrentFireBossObjectives(void)
{
    world_call("GetCurrentFireBossObjectives");
    return world_answered();
}
int GetTotalFireBossObjectives(void)
{
    world_call("GetTotalFireBossObjectives");
    return world_answered();
}
void InitJeepRocks(void)
{
    world_call("InitJeepRocks");
}
void DrawJeepRocks(void)
{
    world_call("DrawJeepRocks");
}
void DrawJeepTrails(void)
{
    world_call("DrawJeepTrails");
}

// The player tick's movers, animations and collision passes of the units not
// built yet: each is recorded; the answering ones give world_answer.
void CrateCollisions(struct obj_s *)
{
    world_call("CrateCollisions");
}
int GroboCollisions(struct obj_s *)
{
    world_call("GroboCollisions");
    return world_answered();
}
void CheckPlayerEvents(struct obj_s *)
{
    world_call("CheckPlayerEvents");
}
void CheckGates(struct obj_s *)
{
    world_call("CheckGates");
}
void CheckRings(struct obj_s *, int32_t *)
{
    world_call("CheckRings");
}
void MoveSUBMARINE(struct creature_s *, struct kapad_s *)
{
    world_call("MoveSUBMARINE");
}
void MoveSCOOTER(struct creature_s *, struct kapad_s *)
{
    world_call("MoveSCOOTER");
}
void MoveMINECART(struct creature_s *, struct kapad_s *)
{
    world_call("MoveMINECART");
}
void MoveOFFROADER(struct creature_s *, struct kapad_s *)
{
    world_call("MoveOFFROADER");
}
void MoveSNOWBOARD(struct creature_s *, struct kapad_s *)
{
    world_call("MoveSNOWBOARD");
}
void MoveMINETUB(struct creature_s *, struct kapad_s *)
{
    world_call("MoveMINETUB");
}
void MoveFIREENGINE(struct creature_s *, struct kapad_s *)
{
    world_call("MoveFIREENGINE");
}
void MoveGYRO(struct creature_s *, struct kapad_s *)
{
    world_call("MoveGYRO");
}
void MoveMECH(struct creature_s *, struct kapad_s *)
{
    world_call("MoveMECH");
}
void AnimateGLIDER(struct creature_s *)
{
    world_call("AnimateGLIDER");
}
void AnimateMECH(struct creature_s *)
{
    world_call("AnimateMECH");
}
void AnimateKWYLLSPHERE(struct creature_s *)
{
    world_call("AnimateKWYLLSPHERE");
}
void AnimateJEEP(struct creature_s *)
{
    world_call("AnimateJEEP");
}
void AnimateSCOOTER(struct creature_s *)
{
    world_call("AnimateSCOOTER");
}
void AnimateDROPSHIP(struct creature_s *)
{
    world_call("AnimateDROPSHIP");
}
void AnimateMINECART(struct creature_s *)
{
    world_call("AnimateMINECART");
}
void AnimateMOSQUITO(struct creature_s *)
{
    world_call("AnimateMOSQUITO");
}
void AnimateOFFROADER(struct creature_s *)
{
    world_call("AnimateOFFROADER");
}
void AnimateSNOWBOARD(struct creature_s *)
{
    world_call("AnimateSNOWBOARD");
}
void AnimateMINETUB(struct creature_s *)
{
    world_call("AnimateMINETUB");
}
void AnimateFIREENGINE(struct creature_s *)
{
    world_call("AnimateFIREENGINE");
}
void AnimateSUBMARINE(struct creature_s *)
{
    world_call("AnimateSUBMARINE");
}
void AnimateGYRO(struct creature_s *, struct kapad_s *)
{
    world_call("AnimateGYRO");
}
