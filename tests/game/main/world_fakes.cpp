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
#include "game/vehterr.h"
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

// Stands between the code under test and the game units it calls: a call is noted as text in
// world_calls and passed to world_hook, then answered here or sent on to the real function. Some
// doubles define a game function under its own name, while the spies are bound to the linker's
// __wrap_ symbols and reach the real code through __real_. Globals set by the test, such as
// world_answer and world_real_crates, decide the answers and whether gated real code runs. Details
// that do not fit the text go to side records such as world_texts, world_deb3 and world_effects.
// Nothing here empties those records or resets the switches, so a case must set up what it relies
// on.
void world_system_font(void)
{
    om_test_system_font();
}

// Brings up the real engine units for tests that need them. The static flag lasts for the whole
// process, so a second call does nothing and engine state left behind by one case is still there
// in the next.
void world_engine(void)
{
    static bool done;
    if (done)
        return;
    // Set before the initialisers run, so a nested call made during set-up returns at once instead
    // of starting the sequence again.
    done = true;
    world_system_font();
    KaTrigInit();
    KaVpInit();
    KaTexInit();
    KaGobjInit();
    KaMtlInit();
    KaRndrInitEx(0x200000);
    KaLightInit();
    // The camera goes into the global pKaCam. Because of the flag above, this function creates it
    // once and later cases share it, along with any changes made to it.
    pKaCam = KaCameraCreate();
}

// The log of calls in the order they were recorded. It grows until the test clears it, so a case
// that compares the whole list has to clear it first.
std::vector<std::string> world_calls;
// The default hook. It does nothing, but it gives world_hook a target, since world_call calls
// through the pointer without testing it. A test that takes its hook away must put a callable
// function back, not null.
static void no_hook(const char *, int, int) {}
void (*world_hook)(const char *name, int a, int b) = no_hook;
// The next answer for a double that returns world_answered(). It is used up by the first one that
// reads it, after which it is 0 again.
int world_answer;

// Takes the pending answer and clears it, so one setting serves one call. With world_answer at 5,
// the first double to ask returns 5 and the next returns 0 unless the answer is set again in
// between.
static int world_answered(void)
{
    int r = world_answer;
    world_answer = 0;
    return r;
}

// Builds the log entry from the name and the arguments that are present, then runs the hook. For
// example, name "AddProjectile" with 3 and 90 gives "AddProjectile 3 90". Doubles that use
// world_answered() call this first, so a hook can set world_answer for the very call it is being
// told about.
void world_call(const char *name, int a, int b)
{
    std::string s = name;
    // Room for the space, a sign, ten digits and the terminator, 13 characters for a 32-bit int,
    // with some to spare.
    char n[32];
    // WORLD_NO_ARG marks an argument that is left out, so it adds nothing to the text. A real
    // argument that happened to equal it would vanish from the entry in the same way, though the
    // hook still receives the raw value.
    if (a != WORLD_NO_ARG) {
        snprintf(n, sizeof n, " %d", a);
        s += n;
    }
    if (b != WORLD_NO_ARG) {
        snprintf(n, sizeof n, " %d", b);
        s += n;
    }
    // The entry is stored before the hook runs, so a hook finds the current call at the end of
    // world_calls. A hook that itself calls a recorded function comes back through here and is run
    // again for that inner call.
    world_calls.push_back(s);
    world_hook(name, a, b);
}

// Defined under the game's own name rather than as a spy, so callers reach it with no linker
// option. Linking another unit that defines the same function would clash with it.
void visiSetSplineKnot(struct visidata_s *vd, int knot, int index)
{
    (void)vd;
    world_call("visiSetSplineKnot", (int)knot, (int)index);
}
// The crate unit is real: the callers' tests see its calls and answer them
// as the crate tests' own cases do when world_real_crates is set.
bool world_real_crates;
// With the linker's --wrap option, outside references to a symbol go to __wrap_ plus its name, and
// __real_ plus its name reaches the original. The option works on linker symbols, so the labels
// carry the mangled C++ name, whose own leading underscore makes the double one. The real unit has
// to be linked even while world_real_crates is off, because this reference must still resolve.
int __real_HitCrates(struct obj_s *body, int mode) __asm__("__real__Z9HitCratesP5obj_si");
// The label gives the spy the exact symbol the linker looks for. If the parameters of HitCrates
// change, its mangled name changes too, and both labels and the wrap option must follow. Here
// P5obj_s is the pointer to obj_s and the last i is the int.
int world_spy_HitCrates(struct obj_s *body, int mode) __asm__("__wrap__Z9HitCratesP5obj_si");
// Records the mode, then gives the real result or the one-shot answer. When the real function
// runs, world_answer is not read, so a value set earlier stays pending for the next double that
// asks.
int world_spy_HitCrates(struct obj_s *body, int mode)
{
    world_call("HitCrates", mode);
    return world_real_crates ? __real_HitCrates(body, mode) : world_answered();
}
// The chases are real: the loop tests spy on their reset, tick and drawing.
void __real_ResetChases(void) __asm__("__real__Z11ResetChasesv");
void world_spy_ResetChases(void) __asm__("__wrap__Z11ResetChasesv");
// Records first and runs the real reset second. The hook therefore sees the chases as they were
// before the reset, and any spied calls made inside it come later in the log.
void world_spy_ResetChases(void)
{
    world_call("ResetChases");
    __real_ResetChases();
}
void __real_UpdateChases(void) __asm__("__real__Z12UpdateChasesv");
void world_spy_UpdateChases(void) __asm__("__wrap__Z12UpdateChasesv");
void world_spy_UpdateChases(void)
{
    world_call("UpdateChases");
    __real_UpdateChases();
}
void __real_DrawChases(int pass) __asm__("__real__Z10DrawChasesi");
void world_spy_DrawChases(int pass) __asm__("__wrap__Z10DrawChasesi");
// The pass number is part of the entry, so "DrawChases 0" and "DrawChases 1" can be told apart and
// placed in the frame.
void world_spy_DrawChases(int pass)
{
    world_call("DrawChases", (int)pass);
    __real_DrawChases(pass);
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
// Reads body->slot before the real function is entered, so body must not be null here. Slot 2 with
// type 7 is logged as "KillGameObject 2 7", and that same type is passed on unchanged.
int world_spy_KillGameObject(struct obj_s *body, int type)
{
    world_call("KillGameObject", body->slot, type);
    return __real_KillGameObject(body, type);
}
// The creatures' script runs are real too: the tick's tests see each slot run.
void __real_MoveCreature(struct creature_s *creature) __asm__("__real__Z12MoveCreatureP10creature_s");
void world_spy_MoveCreature(struct creature_s *creature) __asm__("__wrap__Z12MoveCreatureP10creature_s");
// Logs the name without saying which creature it was. A test tells the slots apart by the number
// and order of the entries, or by what its hook finds in the game state.
void world_spy_MoveCreature(struct creature_s *creature)
{
    world_call("MoveCreature");
    __real_MoveCreature(creature);
}
// The projectiles, gates, rings and trigger lines are real: the loop and
// tick tests spy on their calls, which then run.
#define WORLD_SPY_VOID(name, sym)                                                                                      \
    void __real_##name(void) __asm__("__real_" sym);                                                                  \
    void world_spy_##name(void) __asm__("__wrap_" sym);                                                               \
    void world_spy_##name(void)                                                                                        \
    {                                                                                                                  \
        world_call(#name);                                                                                             \
        __real_##name();                                                                                               \
    }
// Each use declares the real function, labels the spy and defines it. The string literals join, so
// "__wrap_" and "_Z10ResetGatesv" become "__wrap__Z10ResetGatesv". The name is recorded before the
// real function runs. A new entry also needs its symbol in the link's list of wraps, or callers go
// straight to the real function.
WORLD_SPY_VOID(InitPlayerEvents, "_Z16InitPlayerEventsv")
WORLD_SPY_VOID(ResetPlayerEvents, "_Z17ResetPlayerEventsv")
WORLD_SPY_VOID(ResetGates, "_Z10ResetGatesv")
WORLD_SPY_VOID(ResetRings, "_Z10ResetRingsv")
WORLD_SPY_VOID(DrawRings, "_Z9DrawRingsv")
WORLD_SPY_VOID(ResetProjectiles, "_Z16ResetProjectilesv")
WORLD_SPY_VOID(UpdateProjectiles, "_Z17UpdateProjectilesv")
WORLD_SPY_VOID(DrawProjectiles, "_Z15DrawProjectilesv")
// The panel's counters, pickups and the credits are real: the loop, timing
// and level tests spy on their calls, which then run.
WORLD_SPY_VOID(UpdatePanelDebris, "_Z17UpdatePanelDebrisv")
WORLD_SPY_VOID(ResetPanelDebris, "_Z16ResetPanelDebrisv")
WORLD_SPY_VOID(InitCredits, "_Z11InitCreditsv")
WORLD_SPY_VOID(DrawCredits, "_Z11DrawCreditsv")
#undef WORLD_SPY_VOID
// The panel itself is drawn by its own tests; the loop's tests only see
// where the frame draws it.
void world_spy_DrawPanel(void) __asm__("__wrap__Z9DrawPanelv");
// Has no __real_ counterpart, so nothing is drawn and no panel state changes when the code under
// test calls it.
void world_spy_DrawPanel(void)
{
    world_call("DrawPanel");
}
void __real_UpdatePlayerStats(struct creature_s *player) __asm__("__real__Z17UpdatePlayerStatsP10creature_s");
void world_spy_UpdatePlayerStats(struct creature_s *player) __asm__("__wrap__Z17UpdatePlayerStatsP10creature_s");
// The player is passed on untouched and is not part of the entry. The hook runs before the stats
// change, so it can still read their old values.
void world_spy_UpdatePlayerStats(struct creature_s *player)
{
    world_call("UpdatePlayerStats");
    __real_UpdatePlayerStats(player);
}
void __real_UpdatePanelItem(struct panelcount_s *item, int force, int flag) __asm__(
    "__real__Z15UpdatePanelItemP12panelcount_sii");
void world_spy_UpdatePanelItem(struct panelcount_s *item, int force, int flag) __asm__(
    "__wrap__Z15UpdatePanelItemP12panelcount_sii");
// Both ints are logged, but not which item was meant. Calls for different counters with the same
// force and flag give identical entries.
void world_spy_UpdatePanelItem(struct panelcount_s *item, int force, int flag)
{
    world_call("UpdatePanelItem", force, flag);
    __real_UpdatePanelItem(item, force, flag);
}
void __real_AddPanelDebris(float x, float y, int kind, float scale, int count) __asm__(
    "__real__Z14AddPanelDebrisffifi");
void world_spy_AddPanelDebris(float x, float y, int kind, float scale, int count) __asm__(
    "__wrap__Z14AddPanelDebrisffifi");
// The log carries ints, so kind and count go into the entry while the three floats go into
// world_last_debris. That record holds the latest call alone, and a test that needs the values
// from an earlier one must copy them in its hook.
void world_spy_AddPanelDebris(float x, float y, int kind, float scale, int count)
{
    // Stored before world_call so that the hook can already read the position and scale of this
    // call.
    world_last_debris = {x, y, scale};
    world_call("AddPanelDebris", kind, count);
    __real_AddPanelDebris(x, y, kind, scale, count);
}
// The same pattern for functions that take one body. The body is passed to the real function but
// is not logged, so the entry is the bare name.
#define WORLD_SPY_BODY(name, sym)                                                                                      \
    void __real_##name(struct obj_s *body) __asm__("__real_" sym);                                                    \
    void world_spy_##name(struct obj_s *body) __asm__("__wrap_" sym);                                                 \
    void world_spy_##name(struct obj_s *body)                                                                          \
    {                                                                                                                  \
        world_call(#name);                                                                                             \
        __real_##name(body);                                                                                           \
    }
// The mangled text must match the signature, here one obj_s pointer. A wrong string still
// compiles, because the label is plain text to the compiler, but the spy would then not be the
// symbol the linker redirects to.
WORLD_SPY_BODY(CheckPlayerEvents, "_Z17CheckPlayerEventsP5obj_s")
WORLD_SPY_BODY(CheckGates, "_Z10CheckGatesP5obj_s")
#undef WORLD_SPY_BODY
void __real_CheckRings(struct obj_s *body, int32_t *next) __asm__("__real__Z10CheckRingsP5obj_sPi");
void world_spy_CheckRings(struct obj_s *body, int32_t *next) __asm__("__wrap__Z10CheckRingsP5obj_sPi");
// The next pointer goes to the real function as it came, so whatever the real check writes through
// it reaches the caller just as without the spy.
void world_spy_CheckRings(struct obj_s *body, int32_t *next)
{
    world_call("CheckRings");
    __real_CheckRings(body, next);
}
void __real_AddProjectile(struct kavec_s *pos, struct kavec_s *target, struct kavec_s *launch, int kind, int heading,
                          struct obj_s *owner) __asm__("__real__Z13AddProjectileP7kavec_sS0_S0_iiP5obj_s");
void world_spy_AddProjectile(struct kavec_s *pos, struct kavec_s *target, struct kavec_s *launch, int kind,
                             int heading, struct obj_s *owner)
    __asm__("__wrap__Z13AddProjectileP7kavec_sS0_S0_iiP5obj_s");
// Logs kind and heading; the positions and the owner are left out of the entry but passed on. The
// hook runs before the projectile is added, so it sees the projectiles without the new one.
void world_spy_AddProjectile(struct kavec_s *pos, struct kavec_s *target, struct kavec_s *launch, int kind,
                             int heading, struct obj_s *owner)
{
    world_call("AddProjectile", kind, heading);
    __real_AddProjectile(pos, target, launch, kind, heading, owner);
}
void __real_ResetCrates(void) __asm__("__real__Z11ResetCratesv");
void world_spy_ResetCrates(void) __asm__("__wrap__Z11ResetCratesv");
// With world_real_crates off, the call is logged and the crates stay as they are. This keeps a
// layout made by world_put_crates alive through a reset in the code under test.
void world_spy_ResetCrates(void)
{
    world_call("ResetCrates");
    if (world_real_crates)
        __real_ResetCrates();
}
void __real_UpdateCrates(void) __asm__("__real__Z12UpdateCratesv");
void world_spy_UpdateCrates(void) __asm__("__wrap__Z12UpdateCratesv");
// Follows the same switch as ResetCrates, so a test sees either both run for real or both as
// records.
void world_spy_UpdateCrates(void)
{
    world_call("UpdateCrates");
    if (world_real_crates)
        __real_UpdateCrates();
}
// The crate drawing is real: the loop tests see its place in the frame.
void __real_DrawCrates(void) __asm__("__real__Z10DrawCratesv");
void world_spy_DrawCrates(void) __asm__("__wrap__Z10DrawCratesv");
// Unlike the reset and the update, the drawing does not look at world_real_crates. It runs for
// real even when the crates' logic is doubled, so Crate and CrateGroup must hold data that can be
// drawn.
void world_spy_DrawCrates(void)
{
    world_call("DrawCrates");
    __real_DrawCrates();
}
void __real_DrawCrateExplosions(void) __asm__("__real__Z19DrawCrateExplosionsv");
void world_spy_DrawCrateExplosions(void) __asm__("__wrap__Z19DrawCrateExplosionsv");
// Also runs whatever world_real_crates says, like DrawCrates.
void world_spy_DrawCrateExplosions(void)
{
    world_call("DrawCrateExplosions");
    __real_DrawCrateExplosions();
}
// The clouds and the tunnel are real: the loop and loading-screen tests see
// where and on which thread they run.
void __real_CloudFxInit(void) __asm__("__real__Z11CloudFxInitv");
void world_spy_CloudFxInit(void) __asm__("__wrap__Z11CloudFxInitv");
// The hook is called on the thread that made the call and before the real set-up, so a hook can
// note which thread that is.
void world_spy_CloudFxInit(void)
{
    world_call("CloudFxInit");
    __real_CloudFxInit();
}
void __real_DoClouds(int paused) __asm__("__real__Z8DoCloudsi");
void world_spy_DoClouds(int paused) __asm__("__wrap__Z8DoCloudsi");
// The paused flag is logged and passed on, so a test can check that the loop keeps drawing clouds
// in a pause and with which value.
void world_spy_DoClouds(int paused)
{
    world_call("DoClouds", paused);
    __real_DoClouds(paused);
}
// One record for each Text3D call, in order. These calls do not go through world_call, so they are
// absent from world_calls and do not run the hook.
std::vector<world_text_s> world_texts;
// The 3D font, the language switch and the double-byte spacing are the real
// units; the tests see their calls through these spies, which the link puts
// in front of them (-Wl,--wrap, see om_test in cmake/om.cmake) and which then
// call the real function.
void __real_Text3D(const char *text, float x, float y, float z, float sx, float sy, float sz, int align, int colour)
    __asm__("__real__Z6Text3DPKcffffffii");
void world_spy_Text3D(const char *text, float x, float y, float z, float sx, float sy, float sz, int align,
                      int colour) __asm__("__wrap__Z6Text3DPKcffffffii");
// Keeps the text with its position, scale, alignment and colour, then draws it for real. The
// floats are kept whole here, which the int arguments of world_call could not do.
void world_spy_Text3D(const char *text, float x, float y, float z, float sx, float sy, float sz, int align,
                      int colour)
{
    // A null text is recorded as "(null)" so that the record has something to hold. The real
    // function below still receives the null itself.
    world_texts.push_back({text ? text : "(null)", x, y, z, sx, sy, sz, align, colour});
    __real_Text3D(text, x, y, z, sx, sy, sz, align, colour);
}
void world_spy_InitDeb3(void) __asm__("__wrap__Z8InitDeb3v");
// The Deb3 spies for set-up, tick and drawing record and return without running the real unit, so
// a test sees their place in the loop but no effect on the game state.
void world_spy_InitDeb3(void)
{
    world_call("InitDeb3");
}
void world_spy_ProcDeb3(void) __asm__("__wrap__Z8ProcDeb3v");
void world_spy_ProcDeb3(void)
{
    world_call("ProcDeb3");
}
void world_spy_DrawDeb3(void) __asm__("__wrap__Z8DrawDeb3v");
void world_spy_DrawDeb3(void)
{
    world_call("DrawDeb3");
}
// Holds what the AddDeb3 entry in world_calls cannot: the position as a copy and one of the
// angles. The entries keep the order of the calls.
std::vector<world_deb3_s> world_deb3;
void world_spy_AddDeb3(struct kavec_s *at, int type, int emitter, int *angles) __asm__("__wrap__Z7AddDeb3P7kavec_siiPi");
// Records the debris and then changes the caller's position. Both at and its contents are used
// directly, so at must point to a real vector, while angles may be null.
void world_spy_AddDeb3(struct kavec_s *at, int type, int emitter, int *angles)
{
    // The position is copied before it is moved below. From angles just the element at index 1 is
    // kept, and WORLD_NO_ARG stands in when the caller passes no angles.
    world_deb3.push_back({type, emitter, *at, angles ? angles[1] : WORLD_NO_ARG});
    // Writes through the caller's pointer. A caller that passes the same vector twice, starting at
    // x = 1.0, is recorded at about 1.0 and then 1.01, so a test can tell whether a vector was
    // reused or filled anew.
    at->x += 0.01f;
    world_call("AddDeb3", type, emitter);
}
void ShadComInit(void)
{
    world_call("ShadComInit");
}
void world_spy_ResetBug(void) __asm__("__wrap__Z8ResetBugv");
void world_spy_ResetBug(void)
{
    world_call("ResetBug");
}
void world_spy_UpdateBugLight(struct creature_s *player) __asm__("__wrap__Z14UpdateBugLightP10creature_s");
// The bug's light, reset and drawing are records alone. The player is ignored, so a test may pass
// any pointer, null included.
void world_spy_UpdateBugLight(struct creature_s *player)
{
    (void)player;
    world_call("UpdateBugLight");
}
void world_spy_AddBugLight(struct creature_s *player) __asm__("__wrap__Z11AddBugLightP10creature_s");
void world_spy_AddBugLight(struct creature_s *player)
{
    (void)player;
    world_call("AddBugLight");
}
void world_spy_DrawBug(void) __asm__("__wrap__Z7DrawBugv");
void world_spy_DrawBug(void)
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
// The entry is made before the switch, so the hook still sees the old language in force.
void world_spy_NewLanguage(int language)
{
    world_call("NewLanguage", language);
    __real_NewLanguage(language);
}
#ifndef WORLD_FAKES_REAL_SFX
// The position of the latest GameSfx call that had one. It is defined inside the guard, so it does
// not exist here when WORLD_FAKES_REAL_SFX is defined.
kavec_s world_sfx_at;
bool world_sfx_placed;
// Records the id in the log and the position in the two variables above. Both are filled before
// world_call, so the hook can read them for the current sound.
void GameSfx(int id, struct kavec_s *position)
{
    world_sfx_placed = position != nullptr;
    // A call without a position leaves world_sfx_at at its earlier value. Check world_sfx_placed
    // first: after a placed sound and then an unplaced one, world_sfx_at still holds the first
    // sound's position.
    if (position)
        world_sfx_at = *position;
    world_call("GameSfx", (int)id);
}
// Both arguments are logged, so track 4 with alt 1 reads "GameMusic 4 1".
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
// Answers 0 whatever the pad holds, and does not use world_answer, so a pending answer passes it
// by.
int edmainProcess(struct kapad_s *pad, float dt)
{
    (void)pad;
    // The cast drops the fraction of dt. A step of 0.5 is logged as 0 and one of 1.9 as 1.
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
// Logs the two numbers a and b; the path and sizes are not recorded, so no texture file is needed
// for the call to succeed.
struct kamtl_s * CreateAlphaBlendTexture256_32(const char *path, int a, int b, int size, int c)
{
    (void)path;
    (void)size;
    (void)c;
    world_call("CreateAlphaBlendTexture256_32", (int)a, (int)b);
    // The same static material is returned by both texture doubles and on every call. Something
    // one caller writes into it is seen by the next, and callers must not free it.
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
// Reads no file and returns 0 whatever the path. The merge below does the same, so a test tells
// them apart by the name in the log.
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
// A copy of the matrix from the latest ShadRndr call.
kamtx_s world_last_mtx;
// The crate doubles name a crate and a group by their index in Crate and
// CrateGroup; the hop speed is given in thousandths.
static int crate_index(const cratecube_s *c) { return (int)(c - Crate); }
static int group_index(const crategroup_s *g) { return (int)(g - CrateGroup); }
int __real_NewCrateAnimation(struct cratecube_s *crate, int kind, int animation, int random_start)
    __asm__("__real__Z17NewCrateAnimationP11cratecube_siii");
int world_spy_NewCrateAnimation(struct cratecube_s *crate, int kind, int animation, int random_start)
    __asm__("__wrap__Z17NewCrateAnimationP11cratecube_siii");
// The entry holds the crate's index and the animation. The kind and the random start are not
// logged but do reach the real function.
int world_spy_NewCrateAnimation(struct cratecube_s *crate, int kind, int animation, int random_start)
{
    world_call("NewCrateAnimation", crate_index(crate), animation);
    return world_real_crates ? __real_NewCrateAnimation(crate, kind, animation, random_start) : world_answered();
}
int __real_CrateOff(struct crategroup_s *group, struct cratecube_s *crate, int how, int quiet)
    __asm__("__real__Z8CrateOffP12crategroup_sP11cratecube_sii");
int world_spy_CrateOff(struct crategroup_s *group, struct cratecube_s *crate, int how, int quiet)
    __asm__("__wrap__Z8CrateOffP12crategroup_sP11cratecube_sii");
// Logs the crate's index and how it went. When doubled, the crate stays in place, so a test that
// needs it gone must change Crate from its hook.
int world_spy_CrateOff(struct crategroup_s *group, struct cratecube_s *crate, int how, int quiet)
{
    world_call("CrateOff", crate_index(crate), how);
    return world_real_crates ? __real_CrateOff(group, crate, how, quiet) : world_answered();
}
void __real_HopCratesAbove(float speed, struct crategroup_s *group, struct cratecube_s *crate)
    __asm__("__real__Z14HopCratesAbovefP12crategroup_sP11cratecube_s");
void world_spy_HopCratesAbove(float speed, struct crategroup_s *group, struct cratecube_s *crate)
    __asm__("__wrap__Z14HopCratesAbovefP12crategroup_sP11cratecube_s");
// The speed is logged as an int after the crate's index, and the real function gets the float
// unrounded.
void world_spy_HopCratesAbove(float speed, struct crategroup_s *group, struct cratecube_s *crate)
{
    // Adding a half before the cast rounds a positive speed to the nearest thousandth: 0.0626
    // becomes 62.6, then 63.1, and is logged as 63. Without it the cast would cut it to 62.
    world_call("HopCratesAbove", crate_index(crate), (int)(speed * 1000.0f + 0.5f));
    if (world_real_crates)
        __real_HopCratesAbove(speed, group, crate);
}
void __real_DestroyAllNitroCrates(struct crategroup_s *group, struct cratecube_s *crate)
    __asm__("__real__Z21DestroyAllNitroCratesP12crategroup_sP11cratecube_s");
void world_spy_DestroyAllNitroCrates(struct crategroup_s *group, struct cratecube_s *crate)
    __asm__("__wrap__Z21DestroyAllNitroCratesP12crategroup_sP11cratecube_s");
// The group's index comes first and the crate's second, so "DestroyAllNitroCrates 0 4" means group
// 0 and crate 4. The other crate spies here that take a group log no group index.
void world_spy_DestroyAllNitroCrates(struct crategroup_s *group, struct cratecube_s *crate)
{
    world_call("DestroyAllNitroCrates", group_index(group), crate_index(crate));
    if (world_real_crates)
        __real_DestroyAllNitroCrates(group, crate);
}
void __real_StartExclamationCrateSequence(struct crategroup_s *group, struct cratecube_s *crate)
    __asm__("__real__Z29StartExclamationCrateSequenceP12crategroup_sP11cratecube_s");
void world_spy_StartExclamationCrateSequence(struct crategroup_s *group, struct cratecube_s *crate)
    __asm__("__wrap__Z29StartExclamationCrateSequenceP12crategroup_sP11cratecube_s");
void world_spy_StartExclamationCrateSequence(struct crategroup_s *group, struct cratecube_s *crate)
{
    world_call("StartExclamationCrateSequence", group_index(group), crate_index(crate));
    if (world_real_crates)
        __real_StartExclamationCrateSequence(group, crate);
}
// Lays n by n crates on one level, centred on x and z, as the sole group. The caller keeps n * n
// within the size of Crate and of the 16-bit group count. With n = 0 there is still one group, but
// it holds no crates.
void world_put_crates(float x, float bottom, float z, int n)
{
    // Clearing first matters because just some of the fields are filled below. The others are then
    // known to be zero rather than left over from an earlier layout.
    world_clear_crates();
    // Crates stand 0.5 apart, so n of them span n * 0.5 and half of that is n * 0.25. With n = 2
    // this is 0.5.
    const float half = n * 0.25f;
    crategroup_s *g = &CrateGroup[0];
    // The group's origin is the low corner of the grid, not its centre. For x = 10 and n = 2 it
    // lies at x = 9.5.
    g->pos = {x - half, bottom, z - half};
    g->first = 0;
    g->count = (int16_t)(n * n);
    // The box reaches 0.25 beyond the grid on each side. For x = 10 and n = 2 the crates cover 9.5
    // to 10.5 and the box 9.25 to 10.75. A new spacing would need this box changed as well.
    g->min = {x - half - 0.25f, bottom - 0.25f, z - half - 0.25f};
    g->max = {x + half + 0.25f, bottom + 0.75f, z + half + 0.25f};
    for (int i = 0; i < n * n; i++) {
        cratecube_s *c = &Crate[i];
        // The x index runs fastest. With n = 2, crates 0 to 3 get the (ix, iz) pairs (0,0), (1,0),
        // (0,1) and (1,1).
        c->ix = (int16_t)(i % n);
        c->iz = (int16_t)(i / n);
        c->origin = {g->pos.x + c->ix * 0.5f, bottom, g->pos.z + c->iz * 0.5f};
        // The origin is the crate's low corner, while pos is the middle of its base, half a
        // spacing further in x and z. With x = 10 and n = 2 the first crate has origin 9.5 and pos
        // 9.75.
        c->pos = {c->origin.x + 0.25f, bottom, c->origin.z + 0.25f};
        // The first two type entries are 1 and the last two are marked as having no type. The
        // cleared value 0 would not say that unless it equalled CRATE_NOTYPE, so they are written
        // out.
        c->type[0] = c->type[1] = 1;
        c->type[2] = c->type[3] = CRATE_NOTYPE;
        // These fields must be written out, since the clearing above left them at 0 and not at -1.
        c->newtype = c->showtype = -1;
        c->itrigger = -1;
        c->on = c->drawn = 1;
    }
    // The counts match what was filled: one group from index 0, and n * n crates from index 0.
    CRATEGROUPCOUNT = 1;
    CRATECOUNT = n * n;
}
// The blows and landings: recorded with the crate; as doubles they answer
// world_answer, and a landing's bounce is world_answer too.
int __real_AttackCrate(struct obj_s *body, struct crategroup_s *group, struct cratecube_s *crate)
    __asm__("__real__Z11AttackCrateP5obj_sP12crategroup_sP11cratecube_s");
int world_spy_AttackCrate(struct obj_s *body, struct crategroup_s *group, struct cratecube_s *crate)
    __asm__("__wrap__Z11AttackCrateP5obj_sP12crategroup_sP11cratecube_s");
// The body and the group are passed on but not logged. When doubled, the blow has no effect on the
// crate beyond the answer the caller gets.
int world_spy_AttackCrate(struct obj_s *body, struct crategroup_s *group, struct cratecube_s *crate)
{
    world_call("AttackCrate", crate_index(crate));
    return world_real_crates ? __real_AttackCrate(body, group, crate) : world_answered();
}
int __real_CrateBounceReaction(struct crategroup_s *group, struct cratecube_s *crate, int type, int mode)
    __asm__("__real__Z19CrateBounceReactionP12crategroup_sP11cratecube_sii");
int world_spy_CrateBounceReaction(struct crategroup_s *group, struct cratecube_s *crate, int type, int mode)
    __asm__("__wrap__Z19CrateBounceReactionP12crategroup_sP11cratecube_sii");
// The two modes hand the result over differently. The real function returns its own value, while
// the double leaves the bounce in temp_crate_bounce and returns 0.
int world_spy_CrateBounceReaction(struct crategroup_s *group, struct cratecube_s *crate, int type, int mode)
{
    // Type and mode share one number because the crate's index takes the other argument. Type 2
    // with mode 3 is logged as 35, and 35 / 16 and 35 % 16 give them back as long as mode stays
    // within 0 to 15.
    world_call("CrateBounceReaction", crate_index(crate), type * 16 + mode);
    if (world_real_crates)
        return __real_CrateBounceReaction(group, crate, type, mode);
    // Read after world_call, so the hook may set the bounce for this landing. With no answer set,
    // it writes 0 over any earlier bounce.
    temp_crate_bounce = world_answered();
    return 0;
}
// Zeroes both arrays in full, not just the entries in use, so nothing of a larger earlier layout
// remains. The sizeof expressions cover the arrays themselves and would shrink to a pointer's size
// if Crate or CrateGroup became pointers.
void world_clear_crates(void)
{
    memset(CrateGroup, 0, sizeof CrateGroup);
    memset(Crate, 0, sizeof Crate);
    CRATEGROUPCOUNT = CRATECOUNT = 0;
}
// The data, time and size from the latest ShadRndr call; the matrix is kept apart in
// world_last_mtx.
world_shadow_s world_last_shadow;
// Draws nothing and keeps the arguments of the latest call. The data pointer is stored, not what
// it points to, so a test should look through it only while the entry is alive.
void ShadRndr(struct kamtx_s *m, struct shadentry_s *data, float time, float size)
{
    world_call("ShadRndr");
    // Stored after world_call, so a hook running for this call still sees the previous shadow and
    // matrix. The matrix is copied, which means m must not be null.
    world_last_mtx = *m;
    world_last_shadow = {data, time, size};
}
void world_spy_AddAnimDebris(struct CharacterModel *, struct kamtx_s *, int action, float) __asm__("__wrap__Z13AddAnimDebrisP14CharacterModelP7kamtx_sif");
// Logs the action alone. The model, the matrix and the float have no names because nothing here
// reads them.
void world_spy_AddAnimDebris(struct CharacterModel *, struct kamtx_s *, int action, float)
{
    world_call("AddAnimDebris", action);
}
// Shared by the three AddGameDebris spies, in call order. The record does not say which of them
// made it; the matching entry in world_calls does.
std::vector<world_effect_s> world_effects;
void world_spy_AddGameDebris(int row, struct kavec_s *at) __asm__("__wrap__Z13AddGameDebrisiP7kavec_s");
void world_spy_AddGameDebris(int row, struct kavec_s *at)
{
    // A null position is recorded as a zero vector, so it looks the same as an effect placed at
    // the origin. The record is added before world_call, so the hook finds it at the end of the
    // list.
    world_effects.push_back({row, at ? *at : kavec_s{}});
    world_call("AddGameDebris", row);
}
void world_spy_AddGameDebrisRot(int row, struct kavec_s *at, int count, int, int) __asm__("__wrap__Z16AddGameDebrisRotiP7kavec_siii");
// The count is added to the log entry but not to world_effects. Row 12 with a count of 3 reads
// "AddGameDebrisRot 12 3".
void world_spy_AddGameDebrisRot(int row, struct kavec_s *at, int count, int, int)
{
    world_effects.push_back({row, at ? *at : kavec_s{}});
    world_call("AddGameDebrisRot", row, count);
}
void world_spy_AddGameDebrisMtx(int row, struct kavec_s *at, int, struct kamtx_s *) __asm__("__wrap__Z16AddGameDebrisMtxiP7kavec_siP7kamtx_s");
void world_spy_AddGameDebrisMtx(int row, struct kavec_s *at, int, struct kamtx_s *)
{
    world_effects.push_back({row, at ? *at : kavec_s{}});
    world_call("AddGameDebrisMtx", row);
}
void __real_InitClouds(void) __asm__("__real__Z10InitCloudsv");
void world_spy_InitClouds(void) __asm__("__wrap__Z10InitCloudsv");
void world_spy_InitClouds(void)
{
    world_call("InitClouds");
    __real_InitClouds();
}
void __real_TimeTunnelInit(void **cursor, void *end) __asm__("__real__Z14TimeTunnelInitPPvS_");
void world_spy_TimeTunnelInit(void **cursor, void *end) __asm__("__wrap__Z14TimeTunnelInitPPvS_");
// The cursor and end go straight to the real function, so memory it takes through the cursor is
// taken as it would be without the spy.
void world_spy_TimeTunnelInit(void **cursor, void *end)
{
    world_call("TimeTunnelInit");
    __real_TimeTunnelInit(cursor, end);
}
void __real_TimeTunnelRender(void) __asm__("__real__Z16TimeTunnelRenderv");
void world_spy_TimeTunnelRender(void) __asm__("__wrap__Z16TimeTunnelRenderv");
void world_spy_TimeTunnelRender(void)
{
    world_call("TimeTunnelRender");
    __real_TimeTunnelRender();
}
void __real_TimeTunnelClose(void) __asm__("__real__Z15TimeTunnelClosev");
void world_spy_TimeTunnelClose(void) __asm__("__wrap__Z15TimeTunnelClosev");
void world_spy_TimeTunnelClose(void)
{
    world_call("TimeTunnelClose");
    __real_TimeTunnelClose();
}
// Records only: the loop's tests see where the loading message is drawn;
// the wrapper and the message have tests of their own.
void world_spy_DrawGameMessage(const char *text, int frame, float y) __asm__("__wrap__Z15DrawGameMessagePKcif");
void world_spy_DrawGameMessage(const char *text, int frame, float y)
{
    (void)text;
    // The height loses its fraction in the cast, so 100.75 is logged as 100.
    world_call("DrawGameMessage", (int)frame, (int)y);
}
void __real_InitAI(void) __asm__("__real__Z6InitAIv");
void world_spy_InitAI(void) __asm__("__wrap__Z6InitAIv");
void world_spy_InitAI(void)
{
    world_call("InitAI");
    __real_InitAI();
}
void __real_InitChases(void) __asm__("__real__Z10InitChasesv");
void world_spy_InitChases(void) __asm__("__wrap__Z10InitChasesv");
void world_spy_InitChases(void)
{
    world_call("InitChases");
    __real_InitChases();
}
// Returns null, so the code under test carries on without visibility data. The cursor is left
// where it was, and no memory is used up.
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
// The position is dropped here, unlike in GameSfx: world_sfx_at and world_sfx_placed still
// describe the latest GameSfx call.
void GameSfxLoop(int id, struct kavec_s *position)
{
    (void)position;
    world_call("GameSfxLoop", (int)id);
}
#endif
void world_spy_InitGameDebris(void) __asm__("__wrap__Z14InitGameDebrisv");
void world_spy_InitGameDebris(void)
{
    world_call("InitGameDebris");
}
#ifndef WORLD_FAKES_REAL_SFX
void GameAudioUpdate(void)
{
    world_call("GameAudioUpdate");
}
#endif

// What the game record's resets and the level set-up call of units not built.
void world_spy_InitBugAreas(void) __asm__("__wrap__Z12InitBugAreasv");
void world_spy_InitBugAreas(void)
{
    world_call("InitBugAreas");
}
void __real_AddSpacesIntoText(char *text, size_t size, int flags) __asm__("__real__Z17AddSpacesIntoTextPcmi");
void world_spy_AddSpacesIntoText(char *text, size_t size, int flags) __asm__("__wrap__Z17AddSpacesIntoTextPcmi");
// The entry is made before the text is changed in place, so the hook runs while the buffer still
// has its old contents. The size is passed on but not logged.
void world_spy_AddSpacesIntoText(char *text, size_t size, int flags)
{
    world_call("AddSpacesIntoText", flags);
    __real_AddSpacesIntoText(text, size, flags);
}
void __real_OpenPreviousCheckpoints(int rail, int along, float fraction)
    __asm__("__real__Z23OpenPreviousCheckpointsiif");
void world_spy_OpenPreviousCheckpoints(int rail, int along, float fraction)
    __asm__("__wrap__Z23OpenPreviousCheckpointsiif");
// The fraction is not in the entry. With world_real_crates off, no crate is opened and just the
// rail and the step along it can be checked.
void world_spy_OpenPreviousCheckpoints(int rail, int along, float fraction)
{
    world_call("OpenPreviousCheckpoints", rail, along);
    if (world_real_crates)
        __real_OpenPreviousCheckpoints(rail, along, fraction);
}
// The answer of the doubled GotoCheckpoint. Unlike world_answer it is not cleared when read, so it
// holds for repeated calls until the test changes it.
int world_checkpoint_moves;
int __real_GotoCheckpoint(struct kavec_s *position, int direction) __asm__("__real__Z14GotoCheckpointP7kavec_si");
int world_spy_GotoCheckpoint(struct kavec_s *position, int direction) __asm__("__wrap__Z14GotoCheckpointP7kavec_si");
// When doubled, the position is not written, so the caller keeps the one it had even if the answer
// says that it moved. A hook receives just the direction and cannot reach the position either.
int world_spy_GotoCheckpoint(struct kavec_s *position, int direction)
{
    world_call("GotoCheckpoint", direction);
    return world_real_crates ? __real_GotoCheckpoint(position, direction) : world_checkpoint_moves;
}

struct obj_s *world_obstacle;
// What FindNearestCreature returns until a case sets another value. It is kept between calls, as
// is world_nearest_at.
float world_nearest_d2 = 1.0e12f;
struct kavec_s world_nearest_at;

// Marks chase n as running and the others as not, so at most one runs. An index outside the table,
// such as -1, matches none and stops them all. Only the status is written; the other fields of
// Chase keep their values.
void world_set_chase(int n)
{
    for (int i = 0; i < MAIN_CHASES; i++)
        Chase[i].status = i == n ? CHASE_RUNNING : CHASE_NONE;
}
// The vehicle cameras the game camera hands the flying levels and the
// arena to.
void RumbleCam(struct cammtx_s *)
{
    world_call("RumbleCam");
}
// The flying levels' parts the flying vehicle calls that are not built:
// level 24's flight, control and camera and the saucers' lock-on step
// (which finds nothing better); level 18's saucers and mid-air tests.
void ProcessGliderMovementWB(struct GLIDERSTRUCT *, float)
{
    world_call("ProcessGliderMovementWB");
}
void ControlGliderWeatherBoss(struct GLIDERSTRUCT *, struct kapad_s *)
{
    world_call("ControlGliderWeatherBoss");
}
void GliderCamWeatherBoss(struct cammtx_s *)
{
    world_call("GliderCamWeatherBoss");
}
// The camera's and the level finish's cases choose what the nearest
// creature is; the real search is the AI unit's and its own tests cover it.
float world_spy_FindNearestCreature(struct kavec_s *point, int type, struct kavec_s *out) __asm__(
    "__wrap__Z19FindNearestCreatureP7kavec_siS0_");
// Ignores the point and gives back the case's own position and value, whatever the type. The
// position is written on each call, even when the returned value means nothing is near, so out
// must not be null.
float world_spy_FindNearestCreature(struct kavec_s *point, int type, struct kavec_s *out)
{
    (void)point;
    world_call("FindNearestCreature", type);
    *out = world_nearest_at;
    // Position and value are both read after the hook has run. A hook can therefore choose a
    // different creature for each type it is told about.
    return world_nearest_d2;
}
void world_spy_AddWarpDebris(struct obj_s *body, void *unused) __asm__("__wrap__Z13AddWarpDebrisP5obj_sPv");
void world_spy_AddWarpDebris(struct obj_s *body, void *unused)
{
    (void)body;
    (void)unused;
    world_call("AddWarpDebris");
}
// Filled by the AddPanelDebris spy above; the warp and mechanical debris do not touch it.
world_debris_s world_last_debris;
void world_spy_AddMechanicalDebris(struct kavec_s *, int vehicle) __asm__("__wrap__Z19AddMechanicalDebrisP7kavec_si");
void world_spy_AddMechanicalDebris(struct kavec_s *, int vehicle)
{
    world_call("AddMechanicalDebris", vehicle);
}

// What the creature table and the character models call of units not built.
void SetWeatherStartPos(struct creature_s *)
{
    world_call("SetWeatherStartPos");
}
// The shadow data a test wants loaded. The test owns it: the double for loading hands out the
// pointer and the one for destroying frees nothing.
struct shaddata_s *world_shad_data;
struct shaddata_s *ShadDataLoad(const char *, void **, void *)
{
    world_call("ShadDataLoad");
    return world_shad_data;
}
// Logs 1 when it is given the pointer that ShadDataLoad hands out and 0 for another, so a test can
// check that the right data was let go. If world_shad_data is null, a null argument also counts as
// a match.
void ShadDataDestroy(struct shaddata_s *data)
{
    world_call("ShadDataDestroy", data == world_shad_data ? 1 : 0);
}
// Finds nothing, whatever the name, so callers take their path for a model without shadow data
// even when world_shad_data is set.
struct shadentry_s *ShadFindData(struct shaddata_s *, const char *)
{
    world_call("ShadFindData");
    return nullptr;
}

// The extra life and the rolling sphere's copy-back are recorded.
void __real_AddExtraLife(struct kavec_s *position, int kind) __asm__("__real__Z12AddExtraLifeP7kavec_si");
void world_spy_AddExtraLife(struct kavec_s *position, int kind) __asm__("__wrap__Z12AddExtraLifeP7kavec_si");
// Runs for real under world_real_crates, though it is not a crate function. With the switch off, a
// test that breaks a crate sees the life asked for but none added.
void world_spy_AddExtraLife(struct kavec_s *position, int kind)
{
    world_call("AddExtraLife", kind);
    if (world_real_crates)
        __real_AddExtraLife(position, kind);
}

// The vehicle levels' code, not built yet, as the framework calls it.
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
// Takes the one-shot answer, as the total below does. If both are asked in turn with world_answer
// at 3, the first gets 3 and the second 0. A hook that sets the answer by name can give each its
// own.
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
// Both points are ignored. It answers 0 unless a test sets world_answer, and the answer serves one
// check, so a hit does not repeat on the next tick.
int CheckAgainstRocks(struct kavec_s *, struct kavec_s *)
{
    world_call("CheckAgainstRocks");
    return world_answered();
}

// The crate and fruit passes are real: the tick's tests see each run, after
// it, so that a test's hook may stand for what a crate would have done.
void __real_CrateCollisions(struct obj_s *body) __asm__("__real__Z15CrateCollisionsP5obj_s");
void world_spy_CrateCollisions(struct obj_s *body) __asm__("__wrap__Z15CrateCollisionsP5obj_s");
// Here the real pass runs before the entry is made. Spied calls made inside it, such as a kill,
// therefore stand in world_calls before "CrateCollisions", the reverse of the other spies that run
// real code first-hand.
void world_spy_CrateCollisions(struct obj_s *body)
{
    __real_CrateCollisions(body);
    world_call("CrateCollisions");
}
int __real_GroboCollisions(struct obj_s *body) __asm__("__real__Z15GroboCollisionsP5obj_s");
int world_spy_GroboCollisions(struct obj_s *body) __asm__("__wrap__Z15GroboCollisionsP5obj_s");
// The result is taken before the hook runs, so a hook may change the game state after the pass but
// not the value the caller gets.
int world_spy_GroboCollisions(struct obj_s *body)
{
    int r = __real_GroboCollisions(body);
    world_call("GroboCollisions");
    return r;
}

// The lights and the glass are the real units; these spies record their
// calls (see om_world_fakes_wraps in cmake/om.cmake) and then run them.
#define WORLD_SPY0(name, mangled)                                                                          \
    void __real_##name(void) __asm__("__real_" mangled);                                                   \
    void world_spy_##name(void) __asm__("__wrap_" mangled);                                                \
    void world_spy_##name(void)                                                                            \
    {                                                                                                      \
        world_call(#name);                                                                                 \
        __real_##name();                                                                                   \
    }
// For functions with one parameter. The spy's parameter is called a, and the arguments after the
// type go to world_call as written. Passing "ProcessGlass", a logs the number, while passing a
// name alone leaves a pointer out of the log.
#define WORLD_SPY1(name, mangled, type, ...)                                                               \
    void __real_##name(type) __asm__("__real_" mangled);                                                   \
    void world_spy_##name(type a) __asm__("__wrap_" mangled);                                              \
    void world_spy_##name(type a)                                                                          \
    {                                                                                                      \
        world_call(__VA_ARGS__);                                                                           \
        __real_##name(a);                                                                                  \
    }
// The label, the type and the logged name are separate arguments and must agree with one another;
// nothing checks that the text matches the function. The real function runs after the entry is
// made.
WORLD_SPY0(SetLevelLights, "_Z14SetLevelLightsv")
WORLD_SPY0(LightEverythingInEditor, "_Z23LightEverythingInEditorv")
WORLD_SPY0(InitSpecular, "_Z12InitSpecularv")
WORLD_SPY0(InitEnviro, "_Z10InitEnvirov")
WORLD_SPY0(LoadLights, "_Z10LoadLightsv")
WORLD_SPY0(InitGlass, "_Z9InitGlassv")
WORLD_SPY1(ProcessGlass, "_Z12ProcessGlassi", int, "ProcessGlass", a)
WORLD_SPY1(DoGlass, "_Z7DoGlassi", int, "DoGlass", a)
WORLD_SPY1(SetCreatureLights, "_Z17SetCreatureLightsP10creature_s", struct creature_s *, "SetCreatureLights")
WORLD_SPY1(SetNearestLights, "_Z16SetNearestLightsP15Nearest_Light_s", struct Nearest_Light_s *, "SetNearestLights")
WORLD_SPY1(ResetLights, "_Z11ResetLightsP15Nearest_Light_s", struct Nearest_Light_s *, "ResetLights")
WORLD_SPY1(EnviroGivenMaterial, "_Z19EnviroGivenMaterialP7kamtl_s", struct kamtl_s *, "EnviroGivenMaterial")
WORLD_SPY1(SpecularGivenMaterial, "_Z21SpecularGivenMaterialP7kamtl_s", struct kamtl_s *, "SpecularGivenMaterial")
WORLD_SPY1(FlickerPalGivenMaterial, "_Z23FlickerPalGivenMaterialP7kamtl_s", struct kamtl_s *, "FlickerPalGivenMaterial")
WORLD_SPY1(GlassGivenMaterial, "_Z18GlassGivenMaterialP7kamtl_s", struct kamtl_s *, "GlassGivenMaterial")
void __real_GetLights(struct kavec_s *pos, struct Nearest_Light_s *nl, int limited)
    __asm__("__real__Z9GetLightsP7kavec_sP15Nearest_Light_si");
void world_spy_GetLights(struct kavec_s *pos, struct Nearest_Light_s *nl, int limited)
    __asm__("__wrap__Z9GetLightsP7kavec_sP15Nearest_Light_si");
// Written out by hand because the macros above take at most one parameter. The entry shows the
// limited flag but not the position asked about.
void world_spy_GetLights(struct kavec_s *pos, struct Nearest_Light_s *nl, int limited)
{
    world_call("GetLights", limited);
    __real_GetLights(pos, nl, limited);
}

// The rolling sphere's entries that other units call are recorded; they run
// for real when world_real_kwyll is set.
bool world_real_kwyll;
void __real_DrawKwyll(struct creature_s *c) __asm__("__real__Z9DrawKwyllP10creature_s");
void world_spy_DrawKwyll(struct creature_s *c) __asm__("__wrap__Z9DrawKwyllP10creature_s");
// With world_real_kwyll off, as it is until a test sets it, the sphere is not drawn and the
// creature is not read, so any pointer will do.
void world_spy_DrawKwyll(struct creature_s *c)
{
    world_call("DrawKwyll");
    if (world_real_kwyll)
        __real_DrawKwyll(c);
}
void __real_ResetKwyll(struct creature_s *c) __asm__("__real__Z10ResetKwyllP10creature_s");
void world_spy_ResetKwyll(struct creature_s *c) __asm__("__wrap__Z10ResetKwyllP10creature_s");
void world_spy_ResetKwyll(struct creature_s *c)
{
    world_call("ResetKwyll");
    if (world_real_kwyll)
        __real_ResetKwyll(c);
}
void __real_ObjectToKwyll(struct obj_s *b, struct creature_s *c) __asm__("__real__Z13ObjectToKwyllP5obj_sP10creature_s");
void world_spy_ObjectToKwyll(struct obj_s *b, struct creature_s *c)
    __asm__("__wrap__Z13ObjectToKwyllP5obj_sP10creature_s");
// With the switch off, nothing is copied from the body to the creature. A test that follows the
// creature's position across this call needs the switch on.
void world_spy_ObjectToKwyll(struct obj_s *b, struct creature_s *c)
{
    world_call("ObjectToKwyll");
    if (world_real_kwyll)
        __real_ObjectToKwyll(b, c);
}

// The jeep's and the level-3 race's entries that other units call are
// recorded; they run for real when world_real_jeep is set (else the jeep's
// drawing answers world_answer).
bool world_real_jeep;
void __real_DrawJeepTrails(void) __asm__("__real__Z14DrawJeepTrailsv");
void world_spy_DrawJeepTrails(void) __asm__("__wrap__Z14DrawJeepTrailsv");
// Follows world_real_jeep like the other jeep and arena spies below. They share one switch so that
// the trails, the jeep and the race run for real together or not at all.
void world_spy_DrawJeepTrails(void)
{
    world_call("DrawJeepTrails");
    if (world_real_jeep)
        __real_DrawJeepTrails();
}
void __real_ResetJeep(struct creature_s *c) __asm__("__real__Z9ResetJeepP10creature_s");
void world_spy_ResetJeep(struct creature_s *c) __asm__("__wrap__Z9ResetJeepP10creature_s");
void world_spy_ResetJeep(struct creature_s *c)
{
    world_call("ResetJeep");
    if (world_real_jeep)
        __real_ResetJeep(c);
}
int __real_DrawPlayerJeep(struct creature_s *c) __asm__("__real__Z14DrawPlayerJeepP10creature_s");
int world_spy_DrawPlayerJeep(struct creature_s *c) __asm__("__wrap__Z14DrawPlayerJeepP10creature_s");
// The one jeep spy here with a result. With the switch on, the real result is returned and
// world_answer is left pending; with it off, the one-shot answer is used, which is 0 if none was
// set.
int world_spy_DrawPlayerJeep(struct creature_s *c)
{
    world_call("DrawPlayerJeep");
    if (world_real_jeep)
        return __real_DrawPlayerJeep(c);
    return world_answered();
}
void __real_MovePlayerJeep(struct creature_s *c, struct kapad_s *pad) __asm__("__real__Z14MovePlayerJeepP10creature_sP7kapad_s");
void world_spy_MovePlayerJeep(struct creature_s *c, struct kapad_s *pad) __asm__("__wrap__Z14MovePlayerJeepP10creature_sP7kapad_s");
// With the switch off, the pad is not read and the jeep does not move. The entry has no arguments,
// so a test that cares about the input must inspect the pad itself.
void world_spy_MovePlayerJeep(struct creature_s *c, struct kapad_s *pad)
{
    world_call("MovePlayerJeep");
    if (world_real_jeep)
        __real_MovePlayerJeep(c, pad);
}
void __real_ProcessWesternArenaLevel(void) __asm__("__real__Z24ProcessWesternArenaLevelv");
void world_spy_ProcessWesternArenaLevel(void) __asm__("__wrap__Z24ProcessWesternArenaLevelv");
void world_spy_ProcessWesternArenaLevel(void)
{
    world_call("ProcessWesternArenaLevel");
    if (world_real_jeep)
        __real_ProcessWesternArenaLevel();
}
void __real_WesternArenaReset(void) __asm__("__real__Z17WesternArenaResetv");
void world_spy_WesternArenaReset(void) __asm__("__wrap__Z17WesternArenaResetv");
void world_spy_WesternArenaReset(void)
{
    world_call("WesternArenaReset");
    if (world_real_jeep)
        __real_WesternArenaReset();
}
void __real_DrawWesternArenaLevelExtra(void) __asm__("__real__Z26DrawWesternArenaLevelExtrav");
void world_spy_DrawWesternArenaLevelExtra(void) __asm__("__wrap__Z26DrawWesternArenaLevelExtrav");
void world_spy_DrawWesternArenaLevelExtra(void)
{
    world_call("DrawWesternArenaLevelExtra");
    if (world_real_jeep)
        __real_DrawWesternArenaLevelExtra();
}
void __real_LoadWesternArenaData(void) __asm__("__real__Z20LoadWesternArenaDatav");
void world_spy_LoadWesternArenaData(void) __asm__("__wrap__Z20LoadWesternArenaDatav");
// With the switch off, nothing is loaded. Turning it on later in a case means the race code would
// run without its data unless this is called again.
void world_spy_LoadWesternArenaData(void)
{
    world_call("LoadWesternArenaData");
    if (world_real_jeep)
        __real_LoadWesternArenaData();
}
void __real_PlayerHitBuggies(struct creature_s *c) __asm__("__real__Z16PlayerHitBuggiesP10creature_s");
void world_spy_PlayerHitBuggies(struct creature_s *c) __asm__("__wrap__Z16PlayerHitBuggiesP10creature_s");
void world_spy_PlayerHitBuggies(struct creature_s *c)
{
    world_call("PlayerHitBuggies");
    if (world_real_jeep)
        __real_PlayerHitBuggies(c);
}
void __real_ProcessGenericTrail(int trail, struct kavec_s *point, float radius, float halfwidth) __asm__("__real__Z19ProcessGenericTrailiP7kavec_sff");
void world_spy_ProcessGenericTrail(int trail, struct kavec_s *point, float radius, float halfwidth) __asm__("__wrap__Z19ProcessGenericTrailiP7kavec_sff");
// Logs the bare name, so calls for different trails look alike in world_calls. The trail number,
// point and sizes reach just the real function.
void world_spy_ProcessGenericTrail(int trail, struct kavec_s *point, float radius, float halfwidth)
{
    world_call("ProcessGenericTrail");
    if (world_real_jeep)
        __real_ProcessGenericTrail(trail, point, radius, halfwidth);
}

