// The wrappers around the console game's functions: with every hook entry
// empty each one does what its console body does; the horizontal mover's
// parameters come back on every path; take-over chains stop at the first
// answer; the hub gem's camera keeps the steady camera out of its frame.
#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

#include "game/camera.h"
#include "game/creature.h"
#include "game/cut.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/level.h"
#include "game/main.h"
#include "game/move.h"
#include "game/panel.h"
#include "game/text.h"
#include "gamelib/debris.h"
#include "gamelib/gcutscn.h"
#include "gamelib/terrain.h"
#include "kaps2/ps2ctl.h"
#include "kamath/katrig.h"
#include "port/gameplay/game/om_hook_table.h"
#include "port/gameplay/game/om_hooks.h"
#include "port/gameplay/game/om_live.h"
#include "port/gameplay/game/om_steadycam.h"
#include "port/host/om_hz.h"
#include "tests/game/main/world_fakes.h"

namespace {

std::vector<std::string> g_calls;

// Every entry empty, as in a build without any hook family; the test puts
// back the table it found.
struct HooksTest : ::testing::Test {
    om_hooks_s saved = om_hooks;
    om_profile_request_s saved_profile = om_profile_live;
    creature_s *saved_player = player;
    int saved_hz = om_hz;

    void SetUp() override
    {
        KaTrigInit();
        om_hooks = om_hooks_s{};
        memset(&om_profile_live, 0, sizeof om_profile_live);
        g_calls.clear();
        VEHICLECONTROL = 0;
        memset(&Character[0], 0, sizeof Character[0]);
        Character[0].obj.vehicle = -1;
        player = &Character[0];
        in_speed = 0.25f, in_f_friction = 0.01f, in_s_friction = 0.02f;
    }
    void TearDown() override
    {
        om_hooks = saved;
        om_profile_live = saved_profile;
        player = saved_player;
        om_hz = saved_hz;
    }
};

void moving(obj_s &b, float x, float z, uint16_t yrot)
{
    b.mom = {x, 0.0f, z};
    b.yrot = yrot;
}

// With every entry empty the mover's step equals its console body's, for
// the player and for any other body, at both rates and with or without a
// heading of its own.
TEST_F(HooksTest, TheMoverWithEmptyEntriesIsTheConsoleStep)
{
    struct Case {
        int hz;
        bool is_player;
        float mx, mz;
        uint16_t yrot;
        int heading; // -1 none
    };
    const Case cases[] = {
        {50, true, 0.1f, 0.3f, 0x1000, -1},  {60, true, -0.2f, 0.05f, 0xC000, 0x2000},
        {50, false, 0.4f, -0.1f, 0x8000, -1}, {60, false, 0.0f, 0.0f, 0, 0x4000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hz);
        om_hz = c.hz;
        obj_s other{};
        obj_s &body = c.is_player ? Character[0].obj : other;
        moving(body, c.mx, c.mz, c.yrot);
        obj_s before = body;
        uint16_t h = (uint16_t)c.heading;
        MoveLoopXZ(&body, c.heading < 0 ? nullptr : &h);
        obj_s wrapped = body;
        body = before;
        MoveLoopXZ__retail(&body, c.heading < 0 ? nullptr : &h);
        EXPECT_EQ(memcmp(&wrapped, &body, sizeof body), 0);
    }
}

// Each hook may change the mover's parameters for its one step; whichever
// path the step takes, the caller's values are back after it.
void bend_mover(void)
{
    in_speed = 9.0f, in_f_friction = 8.0f, in_s_friction = 7.0f;
}
uint8_t mech_takes(obj_s *, uint16_t *, uint16_t *out)
{
    g_calls.push_back("mech_loop");
    bend_mover();
    *out = 0x4000;
    return 1;
}
uint8_t mech_declines(obj_s *, uint16_t *, uint16_t *)
{
    g_calls.push_back("mech_loop");
    return 0;
}
void spin_loop(creature_s *, uint16_t *)
{
    g_calls.push_back("slide_spin_loop");
    bend_mover();
}
void ground_loop(creature_s *, float forward)
{
    g_calls.push_back("ground_loop " + std::to_string((int)(forward * 100.0f + 0.5f)));
    bend_mover();
}
void air_loop(creature_s *, float)
{
    g_calls.push_back("air_loop");
}
void line2d(creature_s *)
{
    g_calls.push_back("line2d_hold");
    // Runs after the parameters came back.
    EXPECT_EQ(in_speed, 0.25f);
}

TEST_F(HooksTest, TheMoverPutsItsThreeParametersBackOnEveryPath)
{
    struct Case {
        const char *path;
        bool mech;        // the mech takes the step over
        int character;    // of the player's record
        int control;      // VEHICLECONTROL
        bool is_player;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"the mech's heading", true, 0, 0, true, {"mech_loop"}},
        {"another body", false, 0, 0, false, {"mech_loop"}},
        {"the player in a vehicle", false, 0, 2, true, {"mech_loop"}},
        {"the hero on foot", false, 0, 0, true,
         {"mech_loop", "slide_spin_loop", "ground_loop 30", "air_loop", "line2d_hold"}},
        {"the second character on foot", false, 1, 0, true, {"mech_loop", "ground_loop 30", "air_loop"}},
        {"another character", false, 5, 0, true, {"mech_loop"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        g_calls.clear();
        om_hooks.mech_loop = c.mech ? mech_takes : mech_declines;
        om_hooks.slide_spin_loop = spin_loop;
        om_hooks.ground_loop = ground_loop;
        om_hooks.air_loop = air_loop;
        om_hooks.line2d_hold = line2d;
        VEHICLECONTROL = c.control;
        Character[0].obj.character = (int16_t)c.character;
        obj_s other{};
        obj_s &body = c.is_player ? Character[0].obj : other;
        // Straight ahead at 0.3 on heading 0.
        moving(body, 0.0f, 0.3f, 0);
        in_speed = 0.25f, in_f_friction = 0.01f, in_s_friction = 0.02f;
        MoveLoopXZ(&body, nullptr);
        EXPECT_EQ(in_speed, 0.25f);
        EXPECT_EQ(in_f_friction, 0.01f);
        EXPECT_EQ(in_s_friction, 0.02f);
        EXPECT_EQ(g_calls, c.calls);
    }
    VEHICLECONTROL = 0;
}

// The bent parameters are the ones the console step used: the mech's
// heading turned the momentum sideways, the ground's speed drew it on.
TEST_F(HooksTest, TheMoverRunsTheConsoleStepOnTheHooksValues)
{
    om_hooks.mech_loop = mech_takes;
    obj_s other{};
    moving(other, 0.0f, 0.3f, 0);
    MoveLoopXZ(&other, nullptr);
    EXPECT_EQ(other.fmom, 8.0f) << "forward 0 in the heading 0x4000 frame, toward 9 by 8";
    EXPECT_EQ(other.smom, 0.0f) << "sideways -0.3, stopped by a friction of 7";
}

// Take-over chains: the first hook that answers wins, the later ones are
// not asked; empty entries are passed over; nobody answering gives 0.
uint8_t g_answers[OM_GLIDER_CHAIN];
template <int K> uint8_t asked(void *, kapad_s *)
{
    g_calls.push_back("hook " + std::to_string(K));
    return g_answers[K];
}

TEST_F(HooksTest, AChainStopsAtTheFirstAnswer)
{
    struct Case {
        bool present[OM_GLIDER_CHAIN];
        uint8_t answers[OM_GLIDER_CHAIN];
        uint8_t result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {{true, true, true}, {1, 1, 1}, 1, {"hook 0"}},
        {{true, true, true}, {0, 2, 1}, 2, {"hook 0", "hook 1"}},
        {{true, true, true}, {0, 0, 3}, 3, {"hook 0", "hook 1", "hook 2"}},
        {{true, true, true}, {0, 0, 0}, 0, {"hook 0", "hook 1", "hook 2"}},
        {{false, true, false}, {5, 0, 5}, 0, {"hook 1"}},
        {{false, false, true}, {0, 0, 4}, 4, {"hook 2"}},
        {{false, false, false}, {1, 1, 1}, 0, {}},
    };
    const om_glider_hook_fn hooks[OM_GLIDER_CHAIN] = {asked<0>, asked<1>, asked<2>};
    for (const Case &c : cases) {
        g_calls.clear();
        om_glider_hook_fn chain[OM_GLIDER_CHAIN];
        for (int k = 0; k < OM_GLIDER_CHAIN; k++) {
            chain[k] = c.present[k] ? hooks[k] : nullptr;
            g_answers[k] = c.answers[k];
        }
        EXPECT_EQ(om_hooks_chain(chain, OM_GLIDER_CHAIN, nullptr, nullptr), c.result);
        EXPECT_EQ(g_calls, c.calls);
    }
}

// The hub gem's camera answering takes the whole frame: neither steady
// camera hook nor the console step runs (the camera stays as the gem set it).
uint8_t g_gem_answer;
uint8_t gem_camera(cammtx_s *camera)
{
    g_calls.push_back("hubgem_camera");
    camera->pos.x = 42.0f;
    return g_gem_answer;
}
void steady_before(cammtx_s *, obj_s *) { g_calls.push_back("steadycam_before"); }
void steady_after(obj_s *) { g_calls.push_back("steadycam_after"); }

TEST_F(HooksTest, TheHubGemCameraKeepsTheSteadyCameraOut)
{
    om_hooks.hubgem_camera = gem_camera;
    om_hooks.steadycam_before = steady_before;
    om_hooks.steadycam_after = steady_after;
    g_gem_answer = 1;
    cammtx_s camera{};
    obj_s body{};
    cammtx_s before = camera;
    MoveGameCamera(&camera, &body);
    EXPECT_EQ(g_calls, std::vector<std::string>{"hubgem_camera"});
    before.pos.x = 42.0f;
    EXPECT_EQ(memcmp(&before, &camera, sizeof camera), 0) << "the console step did not run";
}

// The turn toward a target: the jeep's answer replaces the console turn
// (as a 16-bit angle); declined or empty, the console's turn is returned.
int g_steer_out;
uint8_t g_steer_answer;
uint8_t steer(int, int, int, int *out)
{
    *out = g_steer_out;
    return g_steer_answer;
}

TEST_F(HooksTest, TheTurnIsTheConsolesUnlessTheSteeringAnswers)
{
    struct Case {
        bool hooked;
        uint8_t answer;
        int out;
        int angle, target, shift;
    };
    const Case cases[] = {
        {false, 0, 0, 0x1000, 0x3000, 2}, {true, 0, 77, 0xF000, 0x1000, 3},
        {true, 1, 0x12345, 0, 0x8000, 1}, {true, 1, 5, 100, 200, 0},
    };
    for (const Case &c : cases) {
        om_hooks.jeep_steer = c.hooked ? steer : nullptr;
        g_steer_answer = c.answer;
        g_steer_out = c.out;
        int want = c.answer ? (uint16_t)c.out : SeekRot__retail(c.angle, c.target, c.shift);
        EXPECT_EQ(SeekRot(c.angle, c.target, c.shift), want) << c.angle << " " << c.target;
    }
}

// The tilt to the ground with empty entries is the console's.
TEST_F(HooksTest, TheTiltWithEmptyEntriesIsTheConsoles)
{
    struct Case {
        int mode, blend;
        float mx;
        uint16_t xrot, zrot, sx, sz;
    };
    const Case cases[] = {{1, 0, 0.0f, 0, 0, 0x0800, 0xF800}, {2, 1, 0.2f, 0x0100, 0xFF00, 0x0400, 0},
                          {2, 0, 0.0f, 0x0200, 0, 0, 0x0300}};
    for (const Case &c : cases) {
        obj_s body{};
        body.mom.x = c.mx;
        body.xrot = c.xrot, body.zrot = c.zrot;
        body.surface_xrot = c.sx, body.surface_zrot = c.sz;
        body.shadnorm = {0.0f, 1.0f, 0.0f};
        obj_s copy = body;
        ObjectRotation(&body, c.mode, c.blend);
        ObjectRotation__retail(&copy, c.mode, c.blend);
        EXPECT_EQ(memcmp(&body, &copy, sizeof body), 0) << c.mode << " " << c.blend;
    }
}

// A particle's radius passes the hazards' size first, then the
// submarine's; the hitboxes are shown the radius the console test gets.
float halve(float r) { return r * 0.5f; }
float plus_one(float r) { return r + 1.0f; }
float g_seen_radius;
void seen(kavec_s *, float r) { g_seen_radius = r; }

TEST_F(HooksTest, AParticlesRadiusPassesTheHazardsThenTheSubmarine)
{
    kavec_s at = {1.0f, 2.0f, 3.0f};
    const int console = DebrisCollisionCheck__retail(&at, 2.0f);
    EXPECT_EQ(DebrisCollisionCheck(&at, 2.0f), console) << "with empty entries";
    om_hooks.hazards_particle = halve;
    om_hooks.sub_particle = plus_one;
    om_hooks.hitboxes_particle = seen;
    EXPECT_EQ(DebrisCollisionCheck(&at, 2.0f), console);
    EXPECT_EQ(g_seen_radius, 2.0f) << "2 halved, then one more";
    om_hooks.hazards_particle = nullptr;
    DebrisCollisionCheck(&at, 2.0f);
    EXPECT_EQ(g_seen_radius, 3.0f);
}

// Each wrapper asks its entries in its own order and hands each the
// argument it names (the console bodies here return at once: no terrain,
// no cut movie, the second half of a level, no pad, a time trial).
obj_s g_body;
kavec_s g_position, g_momentum;
uint8_t g_owner[2];
uint8_t g_takes;
#define OM_REC(text) g_calls.push_back(text)
const char *which(const void *p)
{
    if (p == &g_body)
        return " body";
    if (p == &g_position)
        return " position";
    if (p == &g_momentum)
        return " momentum";
    if (p == g_owner)
        return " owner";
    return " ?";
}

void release_order(void)
{
    om_hooks.air_indicator_release = [] { OM_REC("air_indicator"); };
    om_hooks.boss_health_release = [] { OM_REC("boss_health"); };
    om_hooks.firefly_release = [] { OM_REC("firefly"); };
    om_hooks.hitboxes_release = [] { OM_REC("hitboxes"); };
    om_hooks.font3d_release = [] { OM_REC("font3d"); };
    KaMtlRelease();
}
void collisions_order(void)
{
    om_hooks.hazards_shrink = [](obj_s *b) { OM_REC(std::string("hazards_shrink") + which(b)); };
    om_hooks.sub_shrink = [] { OM_REC("sub_shrink"); };
    om_hooks.sub_restore = [] { OM_REC("sub_restore"); };
    om_hooks.hazards_restore = [](obj_s *b) { OM_REC(std::string("hazards_restore") + which(b)); };
    om_hooks.hubgem_collide = [](obj_s *b) { OM_REC(std::string("hubgem_collide") + which(b)); };
    PlayerCreatureCollisions(&g_body);
}
void projectiles_order(void)
{
    om_hooks.sub_shrink = [] { OM_REC("sub_shrink"); };
    om_hooks.sub_shots = [](int on) { OM_REC("sub_shots " + std::to_string(on)); };
    om_hooks.sub_restore = [] { OM_REC("sub_restore"); };
    UpdateProjectiles();
}
void close_order(void)
{
    om_hooks.vostig_close = [] { OM_REC("vostig_close"); };
    om_hooks.hubgem_close = [] { OM_REC("hubgem_close"); };
    CloseCreatures();
}
void terrain_order(void)
{
    om_hooks.sub_accel = [](kavec_s *v) { OM_REC(std::string("sub_accel") + which(v)); };
    om_hooks.edges_scan = [](uint8_t *probe) { OM_REC(std::string("edges_scan") + which(probe)); };
    om_hooks.edges_scanned = [](uint8_t *probe) { OM_REC(std::string("edges_scanned") + which(probe)); };
    NewTerrainScaleY(&g_position, &g_momentum, g_owner, 0, 0.0f, 0.5f, 1.0f);
}
void cut_movie_order(void)
{
    om_hooks.title_menu_starting = [] {
        OM_REC("title_menu_starting");
        return g_takes;
    };
    om_hooks.title_menu_started = [] { OM_REC("title_menu_started"); };
    om_hooks.title_menu_rate = [] { OM_REC("title_menu_rate"); };
    StartCutMovie();
    SetCutMovieRate();
}
void cut_movie_armed(void)
{
    g_takes = 1;
    cut_movie_order();
}
void minigame_order(void)
{
    om_hooks.minigame_reset = [] { OM_REC("minigame_reset"); };
    om_hooks.minigame_step = [](kavec_s *v) { OM_REC(std::string("minigame_step") + which(v)); };
    om_hooks.minigame_render = [] { OM_REC("minigame_render"); };
    om_hooks.minigame_score = [] { OM_REC("minigame_score"); };
    MiniGameReset();
    MiniGame(&g_position);
    MiniGameRender();
    MiniGameRenderScore();
}
void fruit_order(void)
{
    om_hooks.sub_fruit = [](obj_s *b, int destroy) {
        OM_REC(std::string("sub_fruit") + which(b) + " " + std::to_string(destroy));
        return g_takes;
    };
    OM_REC("HitGrobo " + std::to_string(HitGrobo(&g_body, 1)));
    g_takes = 1;
    OM_REC("HitGrobo " + std::to_string(HitGrobo(&g_body, 0)));
}
void panel_debris_order(void)
{
    om_hooks.boss_health_kobbelin = [] { OM_REC("boss_health_kobbelin"); };
    om_hooks.vostig_prompt = [] { OM_REC("vostig_prompt"); };
    om_hooks.hubgem_message = [] { OM_REC("hubgem_message"); };
    DrawPanelDebris();
}
// The moved x reaches the phased bar as it reached the console bar.
void boss_bar_order(void)
{
    om_hooks.boss_health_bar_x = [](float x) {
        OM_REC("boss_health_bar_x");
        return x - 0.12f;
    };
    om_hooks.boss_health_bar = [](float x, float, float, float, float, int value, int max) {
        OM_REC("boss_health_bar " + std::to_string(x == 0.5f - 0.12f) + " " + std::to_string(value) + "/" +
               std::to_string(max));
    };
    BossBar(0.5f, 0.7f, 1.0f, 0.6f, 0.08f, 3, 4);
}
void input_order(void)
{
    om_hooks.hubgem_tick = [] {
        OM_REC("hubgem_tick");
        return g_takes;
    };
    DoInput();
}

// The test links the loop's doubles, whose record-only spy stands in front
// of the message's wrapper for the game's callers; this is the wrapper.
void real_DrawGameMessage(const char *text, int frame, float y) __asm__("__real__Z15DrawGameMessagePKcif");
void message_order(void)
{
    om_hooks.minigame_playing = [] {
        OM_REC("minigame_playing");
        return g_takes != 0;
    };
    real_DrawGameMessage(tLOADING[0], 0, 0.5f);
}
// The hook gets the cutscene (the bind-up's first argument), whose
// characters it changes, not the scene it was bound to, and only once the
// console body has found the cutscene's characters.
KAGCUTSCENE_s g_cutscene;
kagscn_s *g_scene = (kagscn_s *)&g_body;
void fixup_order(void)
{
    om_hooks.title_menu_fixup = [](KAGCUTSCENE_s *cutscene) {
        OM_REC(std::string("title_menu_fixup") + (cutscene == &g_cutscene ? " cutscene" : which(cutscene)));
    };
    const KaGCutFindCharsFn saved = KaCutSceneFindCharacters;
    KaSetCutSceneFindCharactersFn([](KAGCUTSCENE_s *) { OM_REC("find characters"); });
    g_cutscene.chardef = (KAGCUTCHARSYS_s *)&g_body;
    KaGCutSceneFixUp(&g_cutscene, g_scene, nullptr);
    g_cutscene.chardef = nullptr;
    KaSetCutSceneFindCharactersFn(saved);
}

// A wrapper's run over entries that record themselves, and what they
// recorded; each row starts with every entry empty.
struct OrderCase {
    const char *wrapper;
    void (*run)(void);
    std::vector<std::string> calls;
};
template <size_t N> void expect_orders(const OrderCase (&cases)[N])
{
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(c.wrapper);
        om_hooks = om_hooks_s{};
        g_calls.clear();
        g_takes = 0;
        c.run();
        EXPECT_EQ(g_calls, c.calls);
    }
}

TEST_F(HooksTest, EachWrapperAsksItsEntriesInItsOrder)
{
    const OrderCase cases[] = {
        {"KaMtlRelease", release_order, {"air_indicator", "boss_health", "firefly", "hitboxes", "font3d"}},
        {"PlayerCreatureCollisions",
         collisions_order,
         {"hazards_shrink body", "sub_shrink", "sub_restore", "hazards_restore body", "hubgem_collide body"}},
        {"UpdateProjectiles", projectiles_order, {"sub_shrink", "sub_shots 1", "sub_shots 0", "sub_restore"}},
        {"CloseCreatures", close_order, {"vostig_close", "hubgem_close"}},
        {"NewTerrainScaleY", terrain_order, {"sub_accel momentum", "edges_scan owner", "edges_scanned owner"}},
        {"StartCutMovie declined", cut_movie_order, {"title_menu_starting", "title_menu_rate"}},
        {"StartCutMovie armed",
         cut_movie_armed,
         {"title_menu_starting", "title_menu_started", "title_menu_rate"}},
        {"MiniGame", minigame_order, {"minigame_reset", "minigame_step position", "minigame_render", "minigame_score"}},
        {"HitGrobo", fruit_order, {"sub_fruit body 1", "HitGrobo 0", "sub_fruit body 0", "HitGrobo 0"}},
        {"DoInput", input_order, {"hubgem_tick"}},
        {"DrawPanelDebris", panel_debris_order, {"boss_health_kobbelin", "vostig_prompt", "hubgem_message"}},
        {"BossBar", boss_bar_order, {"boss_health_bar_x", "boss_health_bar 1 3/4"}},
        {"DrawGameMessage", message_order, {"minigame_playing"}},
        {"KaGCutSceneFixUp", fixup_order, {"find characters", "title_menu_fixup cutscene"}},
    };
    const int32_t saved_part = level_part_2, saved_trial = TimeTrial;
    TerrainSetType *saved_terrain = CurTerr;
    kapad_s *saved_pad = Pad[0];
    Pad[0] = nullptr;
    level_part_2 = 1;
    TimeTrial = 1;
    CurTerr = nullptr;
    expect_orders(cases);
    level_part_2 = saved_part;
    TimeTrial = saved_trial;
    CurTerr = saved_terrain;
    Pad[0] = saved_pad;
}
// The player's move: the mech aims and the submarine moves first; the pad
// passes the hub character's filter, then the mech's, and the console step
// reads what the mech handed over; the hub character pushes after. The
// hero's move: the ground, the air and the slide spin before, the air's
// move, the ground and the slide spin after.
kapad_s g_pads[3];
const char *which_pad(const kapad_s *p)
{
    return p == &g_pads[0] ? " pad" : p == &g_pads[1] ? " filtered" : p == &g_pads[2] ? " aimed" : " copy";
}
void player_order(void)
{
    om_hooks.mech_aim = [](creature_s *) { OM_REC("mech_aim"); };
    om_hooks.sub_move = [](creature_s *) { OM_REC("sub_move"); };
    om_hooks.vostig_pad = [](creature_s *, kapad_s *pad) {
        OM_REC(std::string("vostig_pad") + which_pad(pad));
        return &g_pads[1];
    };
    om_hooks.mech_pad = [](creature_s *, kapad_s *pad, kapad_s *out) {
        OM_REC(std::string("mech_pad") + which_pad(pad));
        *out = g_pads[2];
        return out;
    };
    om_hooks.vostig_push = [](creature_s *) { OM_REC("vostig_push"); };
    MovePlayer(player, &g_pads[0]);
}
void hero_order(void)
{
    om_hooks.ground_before = [](creature_s *, kapad_s *) { OM_REC("ground_before"); };
    om_hooks.air_before = [](creature_s *, kapad_s *) { OM_REC("air_before"); };
    om_hooks.slide_spin_before = [](creature_s *, kapad_s *) { OM_REC("slide_spin_before"); };
    om_hooks.air_move = [](creature_s *, kapad_s *) { OM_REC("air_move"); };
    om_hooks.ground_after = [](creature_s *) { OM_REC("ground_after"); };
    om_hooks.slide_spin_after = [](creature_s *) { OM_REC("slide_spin_after"); };
    MoveTARKO(player, &g_pads[0]);
    MovePEMI(player, &g_pads[0]);
}

TEST_F(HooksTest, ThePlayersMovesAskTheirEntriesInOrder)
{
    const OrderCase cases[] = {
        {"MovePlayer",
         player_order,
         {"mech_aim", "sub_move", "vostig_pad pad", "mech_pad filtered", "vostig_push"}},
        {"MoveTARKO, MovePEMI",
         hero_order,
         {"ground_before", "air_before", "slide_spin_before", "air_move", "ground_after", "slide_spin_after",
          "air_before", "air_move"}},
    };
    expect_orders(cases);
}

#undef OM_REC

} // namespace

// The loading message gives way to the loading minigame while it plays, in
// the current language's words (a copy of them too); every other message,
// and the loading message with no minigame or no minigame entry, draws its
// letters as the console body draws them.
TEST_F(HooksTest, TheLoadingMessageGivesWayToTheMinigame)
{
    static char copy[] = "LOADING";
    static const char french[] = "CHARGEMENT";
    const char *saved_french = tLOADING[1];
    const uint8_t saved_language = Game.language;
    tLOADING[1] = french;
    static const struct {
        const char *what, *text;
        uint8_t language;
        int entry; // -1 empty, else the minigame's answer
        bool drawn;
    } cases[] = {
        {"loading, the minigame playing", "LOADING", 0, 1, false},
        {"a copy of the loading text, the minigame playing", copy, 0, 1, false},
        {"loading, no minigame", "LOADING", 0, 0, true},
        {"loading, no minigame entry", "LOADING", 0, -1, true},
        {"another message, the minigame playing", "BONUS", 0, 1, true},
        {"another language's loading text, the minigame playing", "LOADING", 1, 1, true},
        {"the French loading text in French, the minigame playing", french, 1, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        om_hooks = om_hooks_s{};
        if (c.entry >= 0) {
            g_takes = (uint8_t)c.entry;
            om_hooks.minigame_playing = [] { return g_takes != 0; };
        }
        Game.language = c.language;
        world_texts.clear();
        real_DrawGameMessage(c.text, 0, 0.5f);
        // At timer 0 the message starts whole.
        const size_t letters = strlen(c.text);
        EXPECT_EQ(world_texts.size(), c.drawn ? letters : 0u);
    }
    tLOADING[1] = saved_french;
    Game.language = saved_language;
}
