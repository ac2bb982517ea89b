// The settings record, its key table, the text forms and the movement keys.
#include "tests/support/om_test_services.h"
#include "port/host/om_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <math.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Checks the settings record in memory, without a settings file. The key table is at the centre:
// its rows give a setting's table, key, type, byte offset and size, and several tests walk them to
// check the record's layout, the movement part numbers and the comparison of two records. Other
// tests fill a record with defaults or a movement part's retail values, and parse and print text
// forms such as aspect and resolution. The last test sets volumes through service doubles, which
// it installs first.
TEST(SettingsKeys, TableShape)
{
    struct Run {
        const char *table;
        const char *sub;
        int rows;
    };
    // The runs follow the order of the rows: 16 video rows and 10 game rows come first, so the
    // movement rows start at index 26. The counts add up to 173.
    const Run runs[] = {{"video", nullptr, 16}, {"game", nullptr, 10}, {"game", "movement", 133}, {"audio", nullptr, 2},
                        {"discord", nullptr, 1}, {"updates", nullptr, 1}, {"log", nullptr, 3}, {"input", nullptr, 5},
                        {"pad", nullptr, 1}, {"keyboard", nullptr, 1}};
    size_t i = 0;
    for (const Run &r : runs) {
        for (int k = 0; k < r.rows; k++, i++) {
            // Stops the test before a table shorter than the runs is read past its end.
            ASSERT_LT(i, (size_t)OM_SETTINGS_KEYS);
            const om_settings_key_s &row = om_settings_keys[i];
            EXPECT_STREQ(row.table, r.table) << row.key;
            EXPECT_EQ(row.sub != nullptr, r.sub != nullptr) << row.key;
            EXPECT_EQ(row.step, 0);
            // A hidden row has no comment and a visible row must have one.
            EXPECT_EQ(row.comment == nullptr, row.hidden) << row.key;
        }
    }
    // Catches rows added after the last run, which the loop does not reach.
    EXPECT_EQ(i, (size_t)OM_SETTINGS_KEYS);

    // Fields lie inside the record and never overlap.
    std::vector<std::pair<uint32_t, uint32_t>> spans;
    for (const om_settings_key_s &row : om_settings_keys) {
        EXPECT_LE(row.offset + row.size, sizeof(om_settings_s)) << row.key;
        if (row.type == OM_KEY_BOOL) {
            EXPECT_EQ(row.size, 1u) << row.key;
        } else if (row.type != OM_KEY_TEXT && row.type != OM_KEY_BINDINGS) {
            EXPECT_EQ(row.size, 4u) << row.key;
        }
        spans.push_back({row.offset, row.offset + row.size});
    }
    // After sorting by start, comparing neighbours is enough: if each field ends at or before the
    // next start, no two overlap. Gaps are allowed, since padding lies between some fields.
    std::sort(spans.begin(), spans.end());
    for (size_t k = 1; k < spans.size(); k++)
        EXPECT_LE(spans[k - 1].second, spans[k].first) << "field at " << spans[k].first;
}

// Adding, removing or resizing a field ahead of one of these shifts its offset, so a change of
// layout shows up here.
TEST(SettingsKeys, MovementOffsetsOfTheLiveProfile)
{
    // A few of the offsets the game thread's copy of the game part reads.
    EXPECT_EQ(offsetof(om_settings_s, game.movement.monkey_bar_speed), 4u);
    EXPECT_EQ(offsetof(om_settings_s, game.movement.tarko.slide_cancel), 93u);
    EXPECT_EQ(offsetof(om_settings_s, game.movement.tarko.air_jump_fall), 164u);
    EXPECT_EQ(offsetof(om_settings_s, game.movement.mech.aim_walk), 241u);
    EXPECT_EQ(offsetof(om_settings_s, game.movement.kwyllsphere.guard_push), 404u);
    EXPECT_EQ(offsetof(om_settings_s, game.movement.spacefighter.assist_pull), 500u);
    // camera_stability takes bytes 512 to 515, so hub_gem follows directly at 516.
    EXPECT_EQ(offsetof(om_settings_s, game.camera_stability), 512u);
    EXPECT_EQ(offsetof(om_settings_s, game.hub_gem), 516u);
}

TEST(SettingsKeys, PartNumbers)
{
    int count[OM_MOVE_PARTS] = {};
    for (const om_settings_key_s &row : om_settings_keys) {
        int part = om_settings_part(&row);
        // This key belongs to part 0, the same part as Tarko's settings.
        if (!strcmp(row.key, "monkey_bar_speed")) {
            EXPECT_EQ(part, 0);
        }
        if (row.part && !strcmp(row.part, "kwyllsphere")) {
            EXPECT_EQ(part, 5);
        }
        if (!strcmp(row.table, "video")) {
            EXPECT_EQ(part, -1);
        }
        // Rows outside the movement settings give -1, which must not be used as an index.
        if (part >= 0)
            count[part]++;
    }
    // The nine counts add up to the 133 movement rows of the table.
    const int want[OM_MOVE_PARTS] = {44, 16, 13, 15, 8, 10, 7, 7, 13};
    for (int p = 0; p < OM_MOVE_PARTS; p++)
        EXPECT_EQ(count[p], want[p]) << om_settings_parts[p];
    // Index 30 lies among the movement rows, 26 to 158. The change is made on a copy, so the
    // shared table keeps its part name.
    om_settings_key_s odd = om_settings_keys[30];
    odd.part = "hovercraft";
    EXPECT_EQ(om_settings_part(&odd), -1);
}

TEST(SettingsKeys, RetailFillAndDefaults)
{
    om_settings_s s;
    om_settings_defaults(&s);
    om_movement_s m = s.game.movement;
    EXPECT_EQ(m.monkey_bar_speed, 335);
    EXPECT_TRUE(m.tarko.jump_fall);
    EXPECT_EQ(m.tarko.jump_float, 65);
    EXPECT_EQ(m.jeep.grip_speed, 200);
    EXPECT_EQ(m.spacefighter.assist_pull, 75);

    // Both values are moved off their defaults, to show which one the fill restores and which it
    // leaves alone.
    m.monkey_bar_speed = 100;
    m.tarko.jump_float = 3;
    om_settings_part_retail(&m, OM_MOVE_PART_TARKO);
    EXPECT_EQ(m.monkey_bar_speed, 100); // not part of the fill
    EXPECT_EQ(m.tarko.jump_float, 65);
    // Retail does not mean that each switch is off: this one stays on, while those in the list
    // below go off.
    EXPECT_TRUE(m.tarko.air_jump_ledge);
    const bool others[] = {m.tarko.jump_fall, m.tarko.jump_distance, m.tarko.air_momentum, m.tarko.dash_jump,
                           m.tarko.run_speed, m.tarko.grip, m.tarko.long_spin, m.tarko.slide, m.tarko.slide_keep,
                           m.tarko.slide_cancel, m.tarko.slide_spin, m.tarko.edge_grip, m.tarko.line_2d,
                           m.tarko.hazard_hitboxes, m.tarko.air_jump, m.tarko.air_jump_free};
    for (bool b : others)
        EXPECT_FALSE(b);
    for (int p = 1; p < OM_MOVE_PARTS; p++)
        om_settings_part_retail(&m, p);
    EXPECT_TRUE(m.mech.shot_tap && m.kwyllsphere.guard_push && m.firefly.lock_tap && m.plane.push_dive &&
                m.spacefighter.aim_sweep);
    EXPECT_FALSE(m.mech.stand_jump || m.firefly.lock_on || m.spacefighter.aim_assist || m.pemi.jump_distance);
    EXPECT_EQ(m.firefly.lock_ms, 1000);

    // Unlike the retail fill, restoring the defaults of this part does reach monkey_bar_speed, and
    // 100 goes back to 335.
    om_settings_part_defaults(&m, OM_MOVE_PART_TARKO);
    EXPECT_EQ(m.monkey_bar_speed, 335);
    EXPECT_TRUE(m.tarko.jump_fall);
}

TEST(Settings, EqualComparesEveryRowField)
{
    om_settings_s a, b;
    om_settings_defaults(&a);
    for (const om_settings_key_s &row : om_settings_keys) {
        // Flips a bit in the first and then the last byte, so a comparison that covers only part
        // of a field is caught. In the gpu text the last byte lies well behind the end of "auto",
        // and a difference there counts too. For a bool both are the same byte.
        for (uint32_t at : {row.offset, row.offset + row.size - 1}) {
            b = a;
            ((unsigned char *)&b)[at] ^= 0x01;
            EXPECT_FALSE(om_settings_equal(&a, &b)) << row.table << "." << row.key << " byte " << at;
        }
    }
    b = a;
    ((unsigned char *)&b)[3] = 0x55;   // padding after retail_menu
    ((unsigned char *)&b)[509] = 0x55; // padding after long_time_names
    ((unsigned char *)&b)[518] = 0x55; // after hub_gem
    EXPECT_TRUE(om_settings_equal(&a, &b));
}

TEST(Settings, Defaults)
{
    om_settings_s s;
    // The pattern keeps a field that the defaults do not set from passing because it happened to
    // be zero.
    memset(&s, 0x5A, sizeof s);
    om_settings_defaults(&s);
    EXPECT_EQ(s.vsync, 1);
    EXPECT_EQ(s.draw_distance, 400);
    EXPECT_EQ(s.fog, 40);
    EXPECT_FLOAT_EQ(s.hud, 16.0f / 9.0f);
    EXPECT_STREQ(s.gpu, "auto");
    EXPECT_STREQ(s.log_level, "info");
    EXPECT_TRUE(s.game.hub_gem && s.game.plinth && s.minidump && s.updates_check);
    EXPECT_FALSE(s.game.long_time_names || s.gl_debug);
    EXPECT_EQ(s.game.camera_stability, 50);
    EXPECT_EQ(s.controls.trigger_press, 25);
}

TEST(SettingsText, Aspect)
{
    struct Case {
        const char *text;
        bool ok;
        double value;
    };
    // A ratio or a plain number is taken if it is above 0 and at most 100, with or without a pair
    // of quotes; auto gives 0.
    const Case cases[] = {
        {"16:9", true, 16.0 / 9.0}, {"\"16:9\"", true, 16.0 / 9.0}, {"1.7777", true, 1.7777},
        {"auto", true, 0},          {"\"auto\"", true, 0},         {"100", true, 100},
        {"21:9", true, 21.0 / 9.0}, {"0:9", false, 0},             {"4:0", false, 0},
        {"-4:3", false, 0},         {"101", false, 0},             {"16:9x", false, 0},
        {"16:", false, 0},          {"", false, 0},                {"\"", false, 0},
        {"nan", false, 0},          {"1e999", false, 0},           {"1.000000000000000000000000000000001", false, 0},
        // At most 31 characters once the quotes are gone: the limit and one past it.
        {"1.77777777777777777777777777777", true, 16.0 / 9.0},
        {"1.777777777777777777777777777777", false, 0},
        {"1.7777777777777777777777777777777", false, 0},
        {"\"1.77777777777777777777777777777\"", true, 16.0 / 9.0},
        {"\"1.777777777777777777777777777777\"", false, 0},
        {"16.000000000000000000000000000:9", false, 0},
        {"16.00000000000000000000000000:9", true, 16.0 / 9.0},
    };
    for (const Case &c : cases) {
        // No valid text gives -1, so finding it afterwards shows that a refused text left the
        // output alone.
        float v = -1.0f;
        EXPECT_EQ(om_settings_aspect(c.text, &v), c.ok) << c.text;
        if (c.ok)
            EXPECT_FLOAT_EQ(v, (float)c.value) << c.text;
        else
            EXPECT_EQ(v, -1.0f) << c.text;
    }
    struct Name {
        float value;
        const char *name;
    };
    // A value close to a known ratio gets its name: 1.3334 is less than 0.0001 from 4:3, while
    // 1.335 is about 0.0017 away and prints as a number.
    const Name names[] = {{2.0f, "2"}, {1.3334f, "4:3"}, {1.335f, "1.335"}, {0.0f, "auto"}, {-1.0f, "auto"},
                          {16.0f / 9.0f, "16:9"}, {3.5556f, "32:9"}};
    for (const Name &n : names) {
        char buf[32];
        EXPECT_STREQ(om_settings_aspect_name(n.value, buf, sizeof buf), n.name) << n.value;
    }
}

TEST(SettingsText, HudAndResolution)
{
    float v = 5.0f;
    // The HUD form has no auto. It has edges, stored as 0, the number that stands for auto in the
    // aspect.
    EXPECT_FALSE(om_settings_hud("auto", &v));
    EXPECT_TRUE(om_settings_hud("edges", &v));
    EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(om_settings_hud("\"edges\"", &v));
    EXPECT_TRUE(om_settings_hud("4:3", &v));
    EXPECT_FLOAT_EQ(v, 4.0f / 3.0f);
    char buf[32];
    EXPECT_STREQ(om_settings_hud_name(0.0f, buf, sizeof buf), "edges");
    EXPECT_STREQ(om_settings_hud_name(16.0f / 10.0f, buf, sizeof buf), "16:10");

    struct Case {
        const char *text;
        bool ok;
        int w, h;
    };
    // Both sides must be at least 1; 16384 is taken and 20000 refused. The x is lower case, and
    // nothing may stand before or after the numbers.
    const Case cases[] = {
        {"1920x1080", true, 1920, 1080}, {"auto", true, 0, 0}, {"1x16384", true, 1, 16384},
        {"0x1080", false, 0, 0},         {"1920x", false, 0, 0}, {"1920x1080p", false, 0, 0},
        {"20000x100", false, 0, 0},      {"1920X1080", false, 0, 0}, {"x1080", false, 0, 0},
        {"-1x5", false, 0, 0},           {"1920x-5", false, 0, 0},   {" 1920x1080", false, 0, 0},
    };
    for (const Case &c : cases) {
        int32_t w = -7, h = -7;
        EXPECT_EQ(om_settings_resolution(c.text, &w, &h), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
    }
    // A zero on one side is enough to print auto.
    EXPECT_STREQ(om_settings_resolution_name(1920, 0, buf, sizeof buf), "auto");
    EXPECT_STREQ(om_settings_resolution_name(1920, 1080, buf, sizeof buf), "1920x1080");
}

TEST(SettingsText, GpuAndLogLengths)
{
    char field[OM_SETTINGS_GPU_SIZE] = "auto";
    std::string s127(127, 'g'), s128(128, 'g');
    EXPECT_FALSE(om_settings_gpu_parse("", field));
    EXPECT_TRUE(om_settings_gpu_parse(s127.c_str(), field));
    EXPECT_EQ(strlen(field), 127u);
    EXPECT_FALSE(om_settings_gpu_parse(s128.c_str(), field));
    char log[OM_SETTINGS_LOG_SIZE] = "info";
    EXPECT_TRUE(om_settings_log_parse(std::string(63, 'l').c_str(), log));
    EXPECT_FALSE(om_settings_log_parse(std::string(64, 'l').c_str(), log));
    // Still 63: the refused text of 64 characters did not replace the stored one, not even in
    // part.
    EXPECT_EQ(strlen(log), 63u);
}

TEST(Settings, GameVolumeOptions)
{
    om_test_services_doubles();
    // The setter clamps to 0 to 100 and returns what it stored, so 150 gives 100 and -5 gives 0.
    EXPECT_EQ(om_options_set_volume(1, 150), 100);
    EXPECT_EQ(om_options_volume(1), 100);
    EXPECT_EQ(om_options_set_volume(0, -5), 0);
    EXPECT_EQ(om_options_volume(0), 0);
    EXPECT_EQ(om_options_set_volume(0, 42), 42);
    EXPECT_EQ(om_options_volume(0), 42);
    EXPECT_EQ(om_options_volume(1), 100);
    // They are the game record's bytes 11 (effects) and 12 (music).
    EXPECT_EQ(om_test_services.game[11], 42);
    EXPECT_EQ(om_test_services.game[12], 100);
}

} // namespace
