// The game's main loop on the game thread and the stepped vblank clock,
// with doubles of the level world: the way through the titles, a level, a
// restart and a level change; the fixed reset and draw orders; the fade's
// length at both rates; the catch-up of late frames; Start pausing and
// resuming; which creatures the tick sees drawn. Each case runs the game in
// a child process of its own (the game thread never returns) and reads back
// what the doubles recorded.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <stdio.h>
#include <string.h>
#include <algorithm>
#include <string>
#include <vector>

#define OM_TEST_SERVICES_VIDEO
#include "tests/support/om_test_services.h"
#include "game/camera.h"
#include "game/creature.h"
#include "game/main.h"
#include "gamelib/gcutscn.h"
#include "gamelib/kawind.h"
#include "ka3d/kafont.h"
#include "kaps2/ps2ctl.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_game.h"
#include "port/host/om_hz.h"
#include "port/host/om_pad.h"
#include "port/host/om_stubs.h"
#include "tests/game/main/world_fakes.h"
#include "tests/port/host/boot/check/om_run_fork.h"

namespace {

using lines = std::vector<std::string>;

// The level rows' flags: creatures, the world scene and particle effects.
const uint16_t FULL_LEVEL = 0x1 | 0x4 | 0x10;

int hz;
int swaps;
// Mode starts so far.
int inits;
std::atomic<bool> done;
// The case's steering, run at every screen swap as the port's would be.
std::function<void(void)> steer;
// Vblanks the next frame's 2D pass spends, making the frame late.
std::vector<int> late;

void set_row_flags(int row, uint16_t flags) { LData[row].flags = flags; }
int menu(void) { return ((int8_t *)&Cursor)[110]; }

// The world's drawing calls no double; it leaves its mark on a wind group
// of no units kept in view, whose drawn byte the wind's draw clears. The
// mark is noted just before the first call recorded after it.
windgroup_s *world_mark;
const char *const WORLD_DRAWN = "KaWindDraw";

// What the units would do that the loop relies on.
bool camera_marked;
// Set while a case watches what the ticks see of a creature's drawn count.
bool watch_drawn;

void unit_acts(const char *name, int a, int)
{
    if (world_mark && !world_mark->drawn)
        world_calls.insert(world_calls.end() - 1, WORLD_DRAWN);
    if (world_mark) {
        world_mark->drawn = 1;
        world_mark->visible = 1;
    }
    std::string n = name;
    if (n == "ProcDeb3" && watch_drawn) {
        // A unit of the tick after the creatures' own: what the tick's
        // contacts saw of slot 1's drawn count.
        char t[32];
        snprintf(t, sizeof t, "drawn %d", (int)Character[1].obj.drawn);
        world_calls.push_back(t);
    }
    if (n == "InitBugAreas") {
        // The level set-up's last call into a unit, the end of the level
        // load (on the loader thread); the world
        // gets a scene of its own so that it is drawn.
        char t[32];
        snprintf(t, sizeof t, "loaded %d", Level);
        world_calls.push_back(t);
        static kagscn_s scene;
        world_scene[0] = &scene;
        world_mark = KaWindCreate(nullptr, nullptr, 0, 1.0f, 1.0f, 0);
    } else if (n == "ResetGameSfx") {
        // The camera's reset comes next and is the camera unit's own: a
        // shake planted here is gone by the next frame only when it ran.
        GameCam.judder = 100.0f;
        camera_marked = true;
    } else if (n == "ResetBug") {
        // The per-life resets' first call into a unit not built yet after
        // the game-mode set-up: one a mode start.
        inits++;
    } else if (n == "InitSpecular" && cutmovie == 0) {
        // The title movie's load (its parts' lights come first).
        world_calls.push_back("title movie loads");
    } else if (n == "DrawPanel" && !late.empty()) {
        int k = late.front();
        late.erase(late.begin());
        om_game_spend_us((uint64_t)k * 1000000 / (uint64_t)hz);
    }
}

// Leaves the hub for level 5 once the hub has faded in.
bool to_level_5(void)
{
    if (Level == LEVEL_HUB && fadeval == 0 && new_level == -1)
        new_level = 5;
    return Level == 5;
}

void level_poll(void)
{
    char t[96];
    // The loading screens' frames are told apart from the game's.
    snprintf(t, sizeof t, "%s L%d F%d fade%d P%d R%d", loadthread_id ? "loading" : "swap", Level, FRAMES, fadeval,
             Paused, pause_rndr_on);
    if (camera_marked) {
        camera_marked = false;
        world_calls.insert(world_calls.end(), GameCam.judder == 0.0f ? "ResetGameCameras" : "camera not reset");
    }
    world_calls.push_back(t);
    if (++swaps > 20000)
        done = true;
    // The case steers the game's own frames, not the loading screens'.
    if (!done && !loadthread_id)
        steer();
}

// Runs the game in this (child) process until the steering is done; prints
// the recorded calls, one a line.
int run_game(void)
{
    om_stub_set_continue(true);
    om_test_services_doubles();
    om_test_services_real_video();
    om_flow_services.level_poll = level_poll;
    om_hz = hz;
    om_wide_set(4.0f / 3.0f, 0.0f);
    for (int row : {5, 7})
        set_row_flags(row, FULL_LEVEL);
    set_row_flags(LEVEL_HUB, 0x1);
    world_hook = unit_acts;
    world_system_font();
    // The player is not hidden by the glass effect.
    plr_invisibility_time = 10.0f;
    if (!om_game_init(true, hz) || !om_game_start(om_game_main, 0, nullptr))
        return 90;
    while (!done && om_game_state() == OM_GAME_RUNNING)
        SDL_Delay(1);
    int state = om_game_stop(5000);
    for (const std::string &l : world_calls)
        printf("%s\n", l.c_str());
    fprintf(stderr, "%s\n", om_game_error());
    return state == OM_GAME_PARKED ? 0 : 10 + state;
}

lines run(const std::string &name, int rate, std::function<void(void)> steering, std::vector<int> lateness = {})
{
    std::string dir = std::string(getenv("OM_TEST_TMP") ? getenv("OM_TEST_TMP") : "/tmp") + "/test_main/" + name + "/";
    EXPECT_EQ(system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    om_fork_result_s r = om_fork_run(dir, [&] {
        hz = rate;
        steer = steering;
        late = lateness;
        return run_game();
    });
    EXPECT_EQ(r.code, 0) << r.err;
    lines out;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

std::string word(const std::string &l) { return l.substr(0, l.find(' ')); }
bool is_swap(const std::string &l) { return l.rfind("swap ", 0) == 0; }
int field(const std::string &l, const char *key)
{
    size_t k = l.find(std::string(" ") + key);
    return k == std::string::npos ? -1 : atoi(l.c_str() + k + 1 + strlen(key));
}

// The way through the game: titles, the hub, level 5, a restart of it,
// level 7. Requests are made once the screen has faded in.
struct journey_s {
    int stage = 0, restart_at = 0;
    std::function<void(void)> steering()
    {
        return [this] {
            if (fadeval != 0)
                return;
            if (stage == 0 && Level == LEVEL_HUB) {
                new_level = 5;
                stage = 1;
            } else if (stage == 1 && Level == 5) {
                new_mode = 0;
                restart_at = inits;
                stage = 2;
            } else if (stage == 2 && Level == 5 && inits > restart_at) {
                new_level = 7;
                stage = 3;
            } else if (stage == 3 && Level == 7) {
                done = true;
            }
        };
    }
};

std::vector<size_t> find_all(const lines &l, const std::string &w)
{
    std::vector<size_t> at;
    for (size_t i = 0; i < l.size(); i++)
        if (l[i] == w || word(l[i]) == w)
            at.push_back(i);
    return at;
}

TEST(MainLoop, TitlesThenTheHubALevelARestartAndALevelChange)
{
    journey_s j;
    lines l = run("journey", 60, j.steering());
    // The opening movie plays before the hub's front end; each level loads
    // once, a restart reloads nothing.
    std::vector<std::string> path;
    for (const std::string &x : l)
        if (x == "title movie loads" || word(x) == "loaded")
            path.push_back(x);
    EXPECT_EQ(path, (std::vector<std::string>{"title movie loads", "loaded 37", "loaded 5", "loaded 7"}));
    // The hub restarts once after its opening cut (its characters have no
    // models, so the cut ends at once); level 5 runs twice through the mode
    // loop: five mode starts in all.
    EXPECT_EQ(find_all(l, "ResetBug").size(), 5u);
    // Every frame ran one tick: the stepped clock never falls behind.
    for (const std::string &x : l)
        if (is_swap(x))
            ASSERT_LE(field(x, "F"), 1) << x;
}

TEST(MainLoop, EveryLifeResetsTheUnitsInTheirFixedOrder)
{
    journey_s j;
    lines l = run("resets", 60, j.steering());
    const std::vector<std::string> order = {
        // The game record's resets of the bonus round, the death route and
        // the gem path run between these; the vehicle levels' reset records
        // nothing on an on-foot level.
        "ResetCrates",
        "ResetChases", "ResetPlayerEvents", "ResetGates", "ResetRings", "ResetAI",
        "ResetBug", "InitDeb3", "ResetProjectiles",
        "ResetPanelDebris", "ResetGameSfx", "ResetGameCameras"};
    std::vector<size_t> starts = find_all(l, "ResetCrates");
    ASSERT_EQ(starts.size(), 5u);
    for (size_t s : starts) {
        std::vector<std::string> got;
        for (size_t i = s; i < l.size() && got.size() < order.size(); i++)
            if (std::find(order.begin(), order.end(), word(l[i])) != order.end())
                got.push_back(word(l[i]));
        EXPECT_EQ(got, order) << "mode start at line " << s;
    }
}

TEST(MainLoop, AFrameIsDrawnInItsFixedOrder)
{
    journey_s j;
    lines l = run("draws", 60, j.steering());
    // A frame of level 5 (creatures, world scene, effects, clouds) once it
    // has faded in: what its one tick and its passes drew, in order.
    size_t at = 0;
    for (size_t i = 0; i < l.size(); i++)
        if (is_swap(l[i]) && field(l[i], "L") == 5 && field(l[i], "fade") == 0) {
            at = i;
            break;
        }
    ASSERT_NE(at, 0u);
    std::vector<std::string> got;
    for (size_t i = at + 1; i < l.size() && !is_swap(l[i]); i++) {
        std::string w = word(l[i]);
        if (w.rfind("Draw", 0) == 0 || w.rfind("Do", 0) == 0 || w == WORLD_DRAWN || w == "SetLevelLights")
            got.push_back(w);
    }
    // The tick sets the level's lights; each of the two creature passes
    // (the player, then the other slots) ends by restoring them, and so do
    // the chasers (with none running).
    const std::vector<std::string> order = {
        "SetLevelLights", "SetLevelLights", "SetLevelLights", "DrawChases", "SetLevelLights",
        WORLD_DRAWN, "DrawJeepTrails",
        "DrawDeb3", "DrawProjectiles", "DrawCrates",
        "DrawCrateExplosions",
        // (the transporters draw nothing on a level without their rails; the
        // aiming sight, drawn after the rings, shows nothing while the player
        // does not aim; the story cut's drawing, before the glass, draws
        // nothing outside a cut)
        "DrawBug", "DrawRings", "DoGlass", "DoClouds", "DrawPanel"};
    EXPECT_EQ(got, order);
}

// From the request to the level's close: the fading frames, one more black
// frame, then two blank frames (no panel drawn) as the level closes and one
// as the loading screen starts, before the next load.
TEST(MainLoop, TheFadeToALevelChangeTakes32TicksAt60HzAnd26At50Hz)
{
    for (int rate : {60, 50}) {
        journey_s j;
        lines l = run(rate == 60 ? "fade60" : "fade50", rate, j.steering());
        size_t from = 0;
        for (size_t i = 0; i < l.size(); i++)
            if (is_swap(l[i]) && field(l[i], "L") == LEVEL_HUB && field(l[i], "fade") == 0)
                from = i;
        size_t to = find_all(l, "loaded")[1];
        ASSERT_LT(from, to);
        int rising = 0, last = 0, black_after = 0, blank = 0;
        bool panel = false;
        for (size_t i = from + 1; i < to; i++) {
            if (word(l[i]) == "DrawPanel")
                panel = true;
            if (!is_swap(l[i]))
                continue;
            int f = field(l[i], "fade");
            if (!panel)
                blank++;
            else if (f > last)
                rising++;
            else if (f == 255)
                black_after++;
            if (panel)
                EXPECT_EQ(blank, 0) << "a frame of the loop after a blank frame";
            last = f;
            panel = false;
        }
        EXPECT_EQ(rising, rate == 60 ? 32 : 26) << rate;
        EXPECT_EQ(last, 255);
        EXPECT_EQ(black_after, 1) << rate;
        EXPECT_EQ(blank, 3) << rate;
    }
}

// Ticks that the frames after late ones run: one per vblank the frame before
// ran late, at most three, and from the sixth late frame in a row one (the
// main timing set tells nothing of the game's own work here) until a frame
// ends on time.
TEST(MainLoop, LateFramesCatchUpWithExtraTicks)
{
    struct case_s {
        const char *name;
        std::vector<int> late;   // vblanks each frame ran late
        std::vector<int> ticks;  // ticks of the frame after each
    };
    const case_s cases[] = {
        {"one vblank late", {1}, {2}},
        {"two late", {2}, {3}},
        {"four late is still three ticks", {4}, {3}},
        {"on time after late", {1, 0}, {2, 1}},
        {"the sixth late frame in a row", {1, 1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 1, 1}},
        {"an on-time frame resets the run", {1, 1, 1, 1, 1, 1, 0, 1}, {2, 2, 2, 2, 2, 1, 1, 2}},
    };
    for (const case_s &c : cases) {
        bool armed = false;
        size_t frames = 0;
        std::vector<int> lateness;
        lines l = run(std::string("late_") + std::to_string(&c - cases), 60, [&, n = c.late.size()] {
            // Once level 5 shows, the next frames run late as the case says.
            if (!to_level_5())
                return;
            if (!armed && fadeval == 0) {
                armed = true;
                late = c.late;
                return;
            }
            if (armed && ++frames > n + 2)
                done = true;
        });
        std::vector<int> got;
        bool seen = false;
        for (const std::string &x : l) {
            if (!is_swap(x))
                continue;
            if (seen && got.size() < c.ticks.size() + 1)
                got.push_back(field(x, "F"));
            if (field(x, "L") == 5 && field(x, "fade") == 0)
                seen = true;
        }
        // The first frame after arming is the first late one; its own tick
        // count is 1.
        ASSERT_GE(got.size(), c.ticks.size() + 1) << c.name;
        EXPECT_EQ(got[0], 1) << c.name;
        EXPECT_EQ(std::vector<int>(got.begin() + 1, got.begin() + 1 + (long)c.ticks.size()), c.ticks) << c.name;
    }
}

// Start on a running level pauses: the pause ramps in, the last game frame
// is shown in place of the world; Start when fully paused resumes.
TEST(MainLoop, StartPausesAndResumes)
{
    int stage = 0, wait = 0;
    lines l = run("pause", 60, [&] {
        om_pad_state_s s = om_pad_idle;
        if (!to_level_5())
            return;
        switch (stage) {
        case 0: // level 5 faded in and the pad answering
            if (Level == 5 && fadeval == 0 && Pad[0] && (Pad[0]->flags & KAPAD_VALID)) {
                s.buttons = OM_PAD_START;
                stage = 1;
            }
            break;
        case 1:
            stage = 2;
            break;
        case 2:
            // The pause menu is open once the pause has ramped in.
            if (Paused == 30 && wait == 0 && menu() == MENU_PAUSE)
                world_calls.push_back("menu 3");
            if (Paused == 30 && ++wait > 3) {
                s.buttons = OM_PAD_START;
                stage = 3;
            }
            break;
        case 3:
            stage = 4;
            break;
        case 4:
            if (Paused == 0 && pause_dir == 0 && ++wait > 8)
                done = true;
            break;
        }
        om_pad_set(&s);
    });
    std::vector<std::string> sounds;
    for (const std::string &x : l)
        if (word(x) == "GameSfx" || word(x) == "menu")
            sounds.push_back(x);
    // The pause menu opens with its sound; the resume plays the back sound.
    auto has = [&](const std::string &w) { return std::find(sounds.begin(), sounds.end(), w) != sounds.end(); };
    EXPECT_TRUE(has("menu 3"));
    EXPECT_TRUE(has("GameSfx 54"));
    EXPECT_TRUE(has("GameSfx 60"));
    // While the captured frame shows, the world is not drawn; it is drawn
    // again once the pause has ended.
    int max_paused = 0, shown = 0, world_while_shown = 0, world_after = 0;
    bool showing = false, ended = false;
    for (const std::string &x : l) {
        if (is_swap(x)) {
            max_paused = std::max(max_paused, field(x, "P"));
            showing = field(x, "R") == 1;
            shown += showing;
            if (shown && !showing)
                ended = true;
        } else if (word(x) == WORLD_DRAWN) {
            if (showing)
                world_while_shown++;
            if (ended)
                world_after++;
        }
    }
    EXPECT_EQ(max_paused, 30);
    EXPECT_GT(shown, 30);
    EXPECT_EQ(world_while_shown, 0);
    EXPECT_GT(world_after, 0);
}

// The creatures' tick reads which bodies were drawn in the last frame (the
// player's contacts skip the others); the loop clears the counts between
// the tick's logic and the creatures' drawing. A count planted at a screen
// swap stands for the last drawing's: the next tick sees it, whatever then
// keeps the creature from being drawn; a tick after a frame that did not
// draw it sees it cleared. Slot 1 is empty, so a drawing that visits it
// clears it too.
TEST(MainLoop, TheCreaturesTickSeesTheBodiesDrawnInTheLastFrame)
{
    static const struct {
        const char *name, *what;
    } cases[] = {
        {"drawn", "the loop draws the creatures"},
        {"cut", "a cut's camera keeps the creatures from being drawn"},
        {"part2", "the level's second part draws no creature but the player"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string name = c.name;
        int stage = 0;
        lines l = run(std::string("drawn_") + c.name, 60, [&] {
            if (!to_level_5() || fadeval != 0)
                return;
            if (stage == 0) {
                Character[1].obj.drawn = 7;
                if (name == "cut") {
                    cutscenecammtx = GameCam.mtx;
                    set_cutscenecammtx = 1;
                } else if (name == "part2") {
                    level_part_2 = 1;
                }
                watch_drawn = true;
                world_calls.push_back("planted");
                stage = 1;
            } else if (stage == 1) {
                level_part_2 = 0;
                stage = 2;
            } else {
                done = true;
            }
        });
        std::vector<size_t> at = find_all(l, "planted");
        ASSERT_EQ(at.size(), 1u);
        // The first two ticks after the plant, each up to its screen swap.
        std::vector<int> seen;
        for (size_t i = at[0] + 1, tick = 0; i < l.size() && tick < 2; i++) {
            if (word(l[i]) == "drawn" && seen.size() == tick)
                seen.push_back(atoi(l[i].c_str() + strlen("drawn ")));
            if (is_swap(l[i])) {
                if (seen.size() == tick)
                    seen.push_back(-1); // the tick ran no creature logic after them
                tick++;
            }
        }
        EXPECT_EQ(seen, (std::vector<int>{7, 0}));
    }
}

} // namespace
