// Shared fixtures of the saves tests: the level folders of the level table,
// a registry built from them, temp folders and small file helpers.
#pragma once

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>

#include "game/game.h"
#include "port/host/om_services.h"
#include "port/saves/om_savefile.h"
#include "port/saves/om_saveworker.h"

static const char *const om_test_level_paths[OM_SAVE_LEVELS] = {
    "a\\cold_a\\cold_a",     "a\\volcano\\volcano",   "a\\water_r\\water",     "a\\west_a\\west_a",
    "a\\earth_r\\earth",     "a\\avalanch\\avalanch", "a\\coral_c\\coral",     "a\\snow_m\\snow",
    "a\\jungle_r\\jungle",   "c\\snow_b\\snow_b",     "a\\castle\\castle",     "a\\jungle_a\\jungle_a",
    "a\\garden\\garden",     "a\\farm\\farm",         "a\\marlisk\\toonarmy",  "a\\fire_r\\fire_r",
    "a\\castle_a\\castle_a", "a\\castle_c\\castle_c", "a\\fire_fly\\fire_fly", "a\\western\\western",
    "a\\droid\\droid",       "c\\earth_b\\earth_b",   "c\\fire_b\\fire_b",     "c\\water_b\\water_b",
    "c\\weath_b\\weath_b",   "c\\space_b\\space_b",   "a\\space_a\\space_a",   "c\\cast_bug\\cast_bug",
    "c\\west_b\\west_b",     "c\\cold_b\\cold_b",     "a\\weath_r\\weather",   "a\\fireball\\ballsof",
    "c\\s_balls\\s_balls",   "a\\space_r\\space_r",   "a\\seashell\\seashell",
};

// Every saves test builds a registry first: it also points the loads'
// repair at the game's real check of a record, as the program does.
struct om_test_registry_s {
    om_save_registry_s r = {};
    om_test_registry_s()
    {
        om_flow_services.record_check = [](unsigned char *record, const char *origin) {
            return CheckGameRecord((game_s *)(void *)record, origin);
        };
        EXPECT_TRUE(om_save_registry_init(&r, om_test_level_paths, OM_SAVE_LEVELS, OM_SAVE_HUBS));
    }
    ~om_test_registry_s() { om_save_registry_free(&r); }
};

// A fresh, empty folder below $OM_TEST_TMP, ending with a separator.
static inline std::string om_test_folder(const char *test, const char *name)
{
    const char *base = getenv("OM_TEST_TMP");
    std::string dir = std::string(base && *base ? base : "/tmp") + "/" + test + "/" + name + "/";
    std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
    return dir;
}

static inline std::string om_test_read(const std::string &path)
{
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

static inline void om_test_write(const std::string &path, const std::string &bytes)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

static inline bool om_test_exists(const std::string &path)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (f)
        fclose(f);
    return f != nullptr;
}

// A plausible stored game whose bytes all have keys: name, options, a hub,
// two levels with times, the counters.
static inline void om_test_game(uint8_t *rec, const char *name, uint8_t lives)
{
    memset(rec, 0, OM_GAME_SIZE);
    memcpy(rec, name, strlen(name) < 8 ? strlen(name) : 8);
    rec[9] = 1;
    rec[11] = 80;
    rec[12] = 70;
    rec[13] = 0xFE; // screen_x -2
    rec[15] = 2;
    rec[OM_GAME_HUBS + 4] = 0x81;
    rec[OM_GAME_MINIGAME] = 0x34;
    rec[OM_GAME_MINIGAME + 1] = 0x12;
    uint8_t *level = rec + OM_GAME_LEVELS + OM_GAME_LEVEL_SIZE * 7;
    level[0] = 0x05;
    level[1] = 0x01;
    memcpy(level + 4, "ABC", 3);
    level[8] = 0x10;
    level[9] = 0x27;
    memcpy(rec + OM_GAME_LEVELS + OM_GAME_LEVEL_SIZE * 34 + 12, "Z", 1);
    rec[OM_GAME_LIVES] = lives;
    // The totals agree with the level flags, as in every record the game
    // writes (a load recounts them): level 7's relic and blue gem.
    rec[1023] = 2;    // percent
    rec[1025] = 1;    // relics
    rec[1028] = 1;    // gems
    rec[1029] = 0x04; // gembits: blue
    rec[OM_GAME_CUTBITS + 3] = 0x80;
}

// Holds the worker until released: a job posted behind the hold stays in
// flight however fast the worker would have run it.
struct worker_hold_s {
    om_save_job_s job = {};
    std::atomic<bool> go{false};
    void hold()
    {
        ASSERT_TRUE(om_save_worker_submit(
            &job,
            [](void *p) {
                while (!((worker_hold_s *)p)->go.load())
                    SDL_Delay(1);
            },
            this));
    }
    void release()
    {
        go = true;
        om_save_worker_wait(&job);
    }
};
