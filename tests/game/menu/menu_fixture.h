// The menus' test set-up: a clean cursor and game state at 60 Hz on a
// level, a pad the cases press, and one menu tick per press.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include "game/cut.h"
#include "game/main.h"
#include "game/menu.h"
#include "game/text.h"
#include "game/timer.h"
#include "kaps2/ps2ctl.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#include "port/saves/om_savegame.h"
#include "tests/game/main/world_fakes.h"
#include "tests/support/om_test_services.h"

struct menu_fixture_s {
    kapad_s pad = {};
    int saved_hz = om_hz;
    menu_fixture_s()
    {
        om_stub_set_continue(true);
        om_test_services_doubles();
        om_hz = 60;
        Cursor = cursor_s{};
        Cursor.menu = Cursor.next_menu = MENU_NONE;
        new_level = new_mode = -1;
        cutmovie = -1;
        fadeval = 0;
        Paused = pause_dir = 0;
        editor_active = 0;
        GameMode = 0;
        cut_on = 0;
        TimeTrial = 0;
        LANGUAGEOPTION = 1;
        Level = 5;
        Game = game_s{};
        stick_bits = stick_bits_db = 0;
        pausebuzz = 0;
        GlobalTimer.frame = 0;
        force_menu = -1;
        game = nullptr;
        world_calls.clear();
        world_texts.clear();
    }
    ~menu_fixture_s() { om_hz = saved_hz; }

    // Opens a menu and serves its first tick (which ignores select and
    // back), so that the next press counts.
    void open(int menu, int row = -1)
    {
        NewMenu(&Cursor, menu, row, -1);
        tick(0);
        world_calls.clear();
    }
    // One menu tick with these buttons pressed on it (and held).
    void tick(int pressed, int held = -1)
    {
        pad.buttons_new = pressed;
        pad.buttons = held < 0 ? pressed : held;
        ProcMenu(&Cursor, &pad);
    }
    // A press as a player makes it: when it opens another menu, that
    // menu's first tick (which ignores select and back) is served too.
    void go(int pressed, int held = -1)
    {
        int before = Cursor.menu;
        tick(pressed, held);
        if (Cursor.menu != before && Cursor.menu != MENU_NONE)
            tick(0);
    }
    // The sounds played since the last clear.
    std::vector<int> sounds(void) const
    {
        std::vector<int> out;
        for (const std::string &c : world_calls)
            if (c.rfind("GameSfx ", 0) == 0)
                out.push_back(atoi(c.c_str() + 8));
        return out;
    }
};
