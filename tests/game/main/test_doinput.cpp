// The per-tick input step on a real controller record: the stick's
// direction bits and their first-tick edges, Start pausing and resuming
// only when nothing else is under way, the pause of a controller that stops
// answering, and the loading minigame's hit test.
#include <gtest/gtest.h>

#include <string.h>

#include "game/main.h"
#include "game/menu.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_hz.h"
#include "port/host/om_pad.h"
#include "port/host/om_stubs.h"
#include "tests/game/main/world_fakes.h"
#include "tests/support/om_test_services.h"

namespace {

void post(uint16_t buttons, uint8_t lx = 128, uint8_t ly = 128)
{
    om_pad_state_s s = {buttons, lx, ly, 128, 128, 0, 0};
    om_pad_set(&s);
}

// A running level with a player, nothing pending, and controller 0 settled
// (its first reads set it up and answer nothing).
struct input_fixture_s {
    creature_s body{};
    creature_s *was_player = player;
    ldata_s *was_row = LDATA;
    int was_level = Level, was_hz = om_hz;
    input_fixture_s()
    {
        om_stub_set_continue(true);
        om_test_services_doubles();
        om_hz = 60;
        post(0);
        Pad[0] = KaPs2OpenPad(0, 0);
        for (int i = 0; i < 6; i++)
            KaPs2ReadPad(Pad[0]);
        Level = 5;
        LData[5].flags = 0x1; // a level with creatures
        LDATA = &LData[5];
        player = &body;
        PLAYERCOUNT = 1;
        PlrState = plr_state_s{};
        Cursor = cursor_s{};
        Cursor.menu = Cursor.next_menu = MENU_NONE;
        new_level = new_mode = cutmovie = -1;
        fadeval = editor_active = GameMode = Demo = 0;
        Paused = pause_dir = 0;
        pad_record = 0;
        tumble_time = tumble_duration = 0.0f;
        last_hub = -1;
        stick_bits = stick_oldbits = stick_bits_db = 0;
        world_calls.clear();
    }
    ~input_fixture_s()
    {
        KaPs2ClosePad(Pad[0]);
        Pad[0] = nullptr;
        post(0);
        player = was_player;
        PLAYERCOUNT = 0;
        LDATA = was_row;
        Level = was_level;
        om_hz = was_hz;
        PlrState = plr_state_s{};
        Paused = pause_dir = 0;
        Cursor = cursor_s{};
    }
    bool paused(void) const { return pause_dir == 1 && Cursor.menu == MENU_PAUSE; }
};

// Each axis sets its direction only beyond 85 of the centre (127.5): 42 and
// 213 are past it, 43 and 212 within.
TEST(Input, TheStickSetsADirectionOnlyBeyond85OfTheCentre)
{
    struct row_s {
        uint8_t lx, ly;
        int bits;
    } rows[] = {
        {42, 128, KAPAD_LEFT}, {43, 128, 0},  {213, 128, KAPAD_RIGHT}, {212, 128, 0},
        {128, 42, KAPAD_UP},   {128, 43, 0},  {128, 213, KAPAD_DOWN},  {128, 212, 0},
        {0, 255, KAPAD_LEFT | KAPAD_DOWN},    {255, 0, KAPAD_RIGHT | KAPAD_UP}, {128, 128, 0},
    };
    for (const row_s &r : rows) {
        input_fixture_s f;
        SCOPED_TRACE(std::to_string(r.lx) + "," + std::to_string(r.ly));
        post(0, r.lx, r.ly);
        DoInput__retail();
        EXPECT_EQ(stick_bits, r.bits);
        EXPECT_EQ(stick_bits_db, r.bits);
        // Held: the edge is gone on the next tick, the direction stays.
        DoInput__retail();
        EXPECT_EQ(stick_bits, r.bits);
        EXPECT_EQ(stick_bits_db, 0);
    }
}

// Start pauses a running level only when nothing else is under way; once
// the pause has ramped in, Start resumes; while it ramps, Start does nothing.
TEST(Input, StartPausesOnlyARunningLevelAndResumesAFullPause)
{
    struct row_s {
        const char *what;
        void (*set)(input_fixture_s &);
        bool pauses;
    } rows[] = {
        {"a running level", [](input_fixture_s &) {}, true},
        {"no player", [](input_fixture_s &) { PLAYERCOUNT = 0; }, true},
        {"the player finishing the level", [](input_fixture_s &) { PlrState.finished = 1; }, false},
        {"the player finished a race", [](input_fixture_s &) { PlrState.finished = 2; }, false},
        {"a level without creatures", [](input_fixture_s &) { LData[5].flags = 0; }, false},
        {"a fade", [](input_fixture_s &) { fadeval = 8; }, false},
        {"a level change asked", [](input_fixture_s &) { new_level = 7; }, false},
        {"a restart asked", [](input_fixture_s &) { new_mode = 0; }, false},
        {"a cut movie pending", [](input_fixture_s &) { cutmovie = 2; }, false},
        {"a story cut", [](input_fixture_s &) { GameMode = 1; }, false},
        {"the editor", [](input_fixture_s &) { editor_active = 1; }, false},
        {"a menu open", [](input_fixture_s &) { Cursor.menu = MENU_SAVE_POINT; }, false},
        {"tumbling into the hub",
         [](input_fixture_s &) {
             Level = LID_HUB, LDATA = &LData[LID_HUB], LData[LID_HUB].flags = 1;
             tumble_duration = 2.0f, last_hub = 1;
         },
         false},
        {"the pause ramping in", [](input_fixture_s &) { Paused = 12; }, false},
    };
    for (const row_s &r : rows) {
        input_fixture_s f;
        SCOPED_TRACE(r.what);
        uint16_t hub_flags = LData[LID_HUB].flags;
        r.set(f);
        post(KAPAD_START);
        DoInput__retail();
        EXPECT_EQ(f.paused(), r.pauses);
        EXPECT_EQ(world_calls, r.pauses ? (std::vector<std::string>{"PauseGameAudio 1", "GameSfx 54"})
                                        : std::vector<std::string>{});
        LData[LID_HUB].flags = hub_flags;
    }
    // Fully paused (30 at 60 Hz), Start resumes with the back sound.
    input_fixture_s f;
    Paused = 30;
    Cursor.menu = MENU_PAUSE;
    post(KAPAD_START);
    DoInput__retail();
    EXPECT_EQ(pause_dir, 2);
    EXPECT_EQ(world_calls, (std::vector<std::string>{"GameSfx 60"}));
}

// A controller that stops answering pauses a running (or resuming) game by
// itself, once; never a demo, a finishing player, or a game already paused.
TEST(Input, AControllerThatStopsAnsweringPausesARunningGame)
{
    struct row_s {
        const char *what;
        void (*set)(void);
        bool pauses;
    } rows[] = {
        {"running", [] {}, true},
        {"resuming", [] { Paused = 20, pause_dir = 2; }, true},
        {"a demo", [] { Demo = 1; }, false},
        {"the player finishing", [] { PlrState.finished = 1; }, false},
        {"paused already", [] { Paused = 30, Cursor.menu = MENU_PAUSE; }, false},
        {"a fade", [] { fadeval = 10; }, false},
        {"a menu open", [] { Cursor.menu = MENU_ITEM; }, false},
    };
    for (const row_s &r : rows) {
        input_fixture_s f;
        SCOPED_TRACE(r.what);
        // A controller record just opened answers nothing while it sets up.
        KaPs2ClosePad(Pad[0]);
        Pad[0] = KaPs2OpenPad(0, 0);
        r.set();
        DoInput__retail();
        EXPECT_EQ(pause_dir == 1, r.pauses);
        EXPECT_EQ(world_calls, r.pauses ? (std::vector<std::string>{"PauseGameAudio 1", "GameSfx 54"})
                                        : std::vector<std::string>{});
    }
}

// The minigame's hit test compares the squared distance with the hit
// distance itself, and a distance exactly at it is no hit.
TEST(Input, TheMinigameHitTestIsStrictlyWithinItsDistance)
{
    EXPECT_EQ(mg_colldist, 0.2f);
    kavec_s was = mg_player_actpos;
    mg_player_actpos = {1.0f, 2.0f, 0.0f};
    struct row_s {
        float x, y, dist;
        int hit;
    } rows[] = {
        {1.0f, 2.0f, 0.2f, 1},   {1.44f, 2.0f, 0.2f, 1}, {1.45f, 2.0f, 0.2f, 0}, {1.0f, 1.56f, 0.2f, 1},
        {1.0f, 2.5f, 0.25f, 0},  {0.5f, 2.0f, 0.25f, 0}, {1.0f, 2.49f, 0.25f, 1}, {1.25f, 2.25f, 0.125f, 0},
        {1.25f, 2.25f, 0.126f, 1},
    };
    for (const row_s &r : rows) {
        mg_colldist = r.dist;
        const float p[2] = {r.x, r.y};
        EXPECT_EQ(MGCheckRng(p), r.hit) << r.x << "," << r.y << " within " << r.dist;
    }
    mg_colldist = 0.2f;
    mg_player_actpos = was;
}

} // namespace
