// The movement panels: their tables against the settings key table and the
// live profile's classification, and what each panel shows.
#include <gtest/gtest.h>

#include <string.h>

#include <set>
#include <string>

#include "port/gameplay/om_profile.h"
#include "port/host/om_clock.h"
#include "port/host/om_services.h"
#include "port/ui/om_movement.h"
#include "port/ui/om_panels.h"
#include "tests/port/ui/settings/om_panel_capture.h"
#include "tests/support/om_test_services.h"

namespace {

// Put in as the classify service, so the panels' label comes from the real classification. In
// these tests index 1 is the enhanced set and index 0 the retail one.
const char *kind(const om_movement_s *m)
{
    return om_movement_profiles[om_movement_profile(m)];
}

// Time stands still unless a test adds to it, which lets the "Copied" test stop exactly at the
// edge of its limit.
uint64_t fake_ns;
uint64_t fake_now(void) { return fake_ns; }

struct MovementPanels : ::testing::Test {
    om_panel_capture_s capture = {};
    om_settings_s settings;
    // Copied when the fixture is built, before SetUp swaps now_ns, so TearDown can put the real
    // clock back.
    om_time_source_s saved_time = om_time_source;
    void SetUp() override
    {
        om_test_services_doubles();
        // Set after the doubles, so that this classify is the one that stays.
        om_profile_services.classify = kind;
        om_settings_defaults(&settings);
        om_panels_run = {};
        // This is 1,000 seconds, or 1,000,000 ms, so a copy time of 0 lies far in the past.
        fake_ns = 1000000000000ull;
        om_time_source.now_ns = fake_now;
        ASSERT_TRUE(om_panel_capture_start(&capture, "test_movement_panels")) << SDL_GetError();
    }
    void TearDown() override
    {
        om_panel_capture_stop();
        om_time_source = saved_time;
        // The bit is global; left set, it could show "Copied" in the next test's panel.
        om_move_copied_bit = 0;
    }
    std::string draw(int part)
    {
        // Only the position ties a body to its part, so this list has to keep the order of the
        // part numbers.
        static const om_debug_fn bodies[OM_MOVE_PARTS] = {
            om_boot_movement, om_boot_pemi,    om_boot_mech,  om_boot_submarine,   om_boot_jeep,
            om_boot_kwyll,    om_boot_firefly, om_boot_plane, om_boot_spacefighter,
        };
        capture.body = bodies[part];
        capture.context = &settings;
        om_panel_capture_frames(&capture, 3);
        return capture.text;
    }
};

// Every row names a movement key of its panel's table with the key's own
// type and range, and the nine tables hold each of the 133 keys once.
TEST(MovementTables, EveryRowIsAKeyOfTheKeyTableAndEveryKeyHasARow)
{
    std::set<const om_settings_key_s *> seen;
    for (int p = 0; p < OM_MOVE_PARTS; p++) {
        const om_move_panel_s &panel = om_move_panels[p];
        // Part numbers and bits go together: part 2, the Mech, is 1 << 2 = 4, and the nine bits
        // make 511.
        EXPECT_EQ(panel.bit, 1 << p) << panel.name;
        for (int r = 0; r < panel.count; r++) {
            const om_move_row_s &row = panel.rows[r];
            SCOPED_TRACE(std::string(panel.name) + ": " + row.label);
            const om_settings_key_s *k = om_move_row_key(&row);
            ASSERT_NE(k, nullptr) << row.key;
            EXPECT_EQ(om_settings_part(k), p) << "the key belongs to another part";
            // insert() reports false for a key already in the set. With no key twice, the count
            // after the loops is enough to show that none is left out.
            EXPECT_TRUE(seen.insert(k).second) << "a second row for " << row.key;
            if (row.kind == OM_ROW_SWITCH) {
                EXPECT_EQ(k->type, OM_KEY_BOOL);
                EXPECT_TRUE(row.retail == 0 || row.retail == 1);
                EXPECT_TRUE(row.enhanced == 0 || row.enhanced == 1);
            } else {
                // A number row must have the limits of its key, so the panel offers neither more
                // nor less than the settings accept. Both preset values have to lie inside them
                // too.
                EXPECT_EQ(k->type, OM_KEY_INT);
                EXPECT_EQ(row.min, k->min);
                EXPECT_EQ(row.max, k->max);
                EXPECT_TRUE(row.retail >= row.min && row.retail <= row.max);
                EXPECT_TRUE(row.enhanced >= row.min && row.enhanced <= row.max);
            }
            if (r == 0) {
                EXPECT_FALSE(row.nested) << "a nested row needs a switch above it";
            }
        }
    }
    EXPECT_EQ(seen.size(), (size_t)OM_MOVE_KEYS);
}

// "Swiftkin" writes the settings' defaults, which are the enhanced set;
// "Retail" writes the retail fill with the bars at console speed, and both
// are what the live profile's classification calls them.
TEST(MovementTables, TheTwoSetsAreTheEnhancedDefaultsAndTheRetailFill)
{
    om_settings_s defaults, s;
    om_settings_defaults(&defaults);
    // Far from both sets: every switch flipped, every number at an end.
    auto scrambled = [&] {
        // Starting again from the defaults makes the second scramble independent of what the first
        // set wrote.
        om_settings_defaults(&s);
        for (const om_settings_key_s &k : om_settings_keys) {
            // Keys with a negative part lie outside the movement block. They keep their defaults,
            // which the camera_stability check at the end relies on.
            if (om_settings_part(&k) < 0)
                continue;
            unsigned char *f = (unsigned char *)&s + k.offset;
            if (k.type == OM_KEY_BOOL) {
                *f = !*f;
            } else {
                int32_t v;
                memcpy(&v, f, 4);
                // A value at its maximum goes to the minimum and any other goes to the maximum, so
                // each number leaves its default as long as its range holds more than one value.
                v = v == k.max ? k.min : k.max;
                memcpy(f, &v, 4);
            }
        }
    };
    scrambled();
    om_move_write_set(&s, true);
    // The comparison covers the whole block, so one field that om_move_write_set leaves scrambled
    // is enough to fail it.
    EXPECT_EQ(memcmp(&s.game.movement, &defaults.game.movement, sizeof s.game.movement), 0);
    EXPECT_EQ(om_movement_profile(&s.game.movement), 1);

    scrambled();
    om_move_write_set(&s, false);
    // The expected block is built without om_move_write_set: the defaults, then the retail fill of
    // each part, then the bar speed by hand.
    om_movement_s retail = defaults.game.movement;
    for (int p = 0; p < OM_MOVE_PARTS; p++)
        om_settings_part_retail(&retail, p);
    retail.monkey_bar_speed = 100;
    EXPECT_EQ(memcmp(&s.game.movement, &retail, sizeof retail), 0);
    EXPECT_EQ(om_movement_profile(&s.game.movement), 0);
    EXPECT_EQ(s.game.movement.monkey_bar_speed, 100);
    EXPECT_EQ(s.game.camera_stability, defaults.game.camera_stability) << "outside the movement block";
}

TEST_F(MovementPanels, TheLabelReadsTheBlocksKindInEveryPanel)
{
    // The rows run in order on the same settings and build on each other. "Swiftkin again" has to
    // undo "Retail", and the last row moves one value away from the enhanced set to get "Custom".
    static const struct {
        const char *what;
        void (*change)(om_settings_s *);
        const char *label;
    } rows[] = {
        {"the defaults", [](om_settings_s *) {}, "Swiftkin"},
        {"Retail", [](om_settings_s *s) { om_move_write_set(s, false); }, "Retail"},
        {"Swiftkin again", [](om_settings_s *s) { om_move_write_set(s, true); }, "Swiftkin"},
        {"one slider moved", [](om_settings_s *s) { s->game.movement.plane.deadzone = 6; }, "Custom"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        r.change(&settings);
        for (int p = 0; p < OM_MOVE_PARTS; p++) {
            std::string text = draw(p);
            // rfind() with position 0 matches only at the start of the text. The label speaks for
            // the whole block, so a change to the plane's deadzone must also turn the other eight
            // panels to "Custom".
            EXPECT_EQ(text.rfind(r.label, 0), 0u) << om_move_panels[p].name << ":\n" << text;
        }
    }
}

// A switch off hides its nested rows and keeps their values.
TEST_F(MovementPanels, ASwitchOffHidesItsNestedRowsAndKeepsTheirValues)
{
    om_move_tarko_s *t = &settings.game.movement.tarko;
    // A number that can be looked for in the panel's text, to tell whether the nested row is
    // drawn.
    t->jump_float = 123;
    t->slide = true;
    t->slide_keep = false; // a nested switch off hides nothing
    std::string text = draw(OM_MOVE_PART_TARKO);
    for (const char *s : {"Apex float %", "123", "Keep speed after it", "Let go to stand up", "Shortest slide ms",
                          "Monkey Bar Speed %"})
        EXPECT_TRUE(om_panel_has(text, s)) << s << " in\n" << text;
    // jump_fall hides the float and fall weight rows, and slide hides the keep speed and shortest
    // slide rows. The two switches themselves and the spin rows have to stay, or the player could
    // not turn them on again.
    t->jump_fall = false;
    t->slide = false;
    text = draw(OM_MOVE_PART_TARKO);
    for (const char *s : {"Apex float %", "123", "Fall weight %", "Keep speed after it", "Shortest slide ms"})
        EXPECT_FALSE(om_panel_has(text, s)) << s << " in\n" << text;
    for (const char *s : {"Tarko 4 jump arc", "Tarko slide", "Tarko slide spin", "Spin speed %", "Monkey Bar Speed %"})
        EXPECT_TRUE(om_panel_has(text, s)) << s << " in\n" << text;
    EXPECT_EQ(t->jump_float, 123);
    // Turning the switch on again must bring back 123, not a default.
    t->jump_fall = true;
    EXPECT_TRUE(om_panel_has(draw(OM_MOVE_PART_TARKO), "123"));
}

TEST_F(MovementPanels, CopiedShowsInTheCopiedPanelOnlyAndFor1500Ms)
{
    om_move_copied_bit = 4; // the Mech's
    // The copy time is in milliseconds while the clock counts nanoseconds, hence the division by
    // 1,000,000.
    om_move_copied_ms = fake_ns / 1000000u;
    EXPECT_TRUE(om_panel_has(draw(OM_MOVE_PART_MECH), "Copied"));
    EXPECT_FALSE(om_panel_has(draw(OM_MOVE_PART_JEEP), "Copied"));
    fake_ns += 1499000000ull;
    EXPECT_TRUE(om_panel_has(draw(OM_MOVE_PART_MECH), "Copied"));
    // 1499 ms after the copy the word still stands; this one more millisecond makes 1500 and it is
    // gone. "Copied" does not contain "Copy", so the last check really sees the button's usual
    // text.
    fake_ns += 1000000ull;
    std::string text = draw(OM_MOVE_PART_MECH);
    EXPECT_FALSE(om_panel_has(text, "Copied"));
    EXPECT_TRUE(om_panel_has(text, "Copy"));
}

TEST_F(MovementPanels, ThePadScriptNoteStandsOnEveryPanelButPemis)
{
    static const char note[] = "--pad-script plays retail: changes take effect at the next start";
    // Both values are drawn, so the note is also shown to be absent from all the panels without a
    // pad script.
    for (bool script : {false, true}) {
        om_panels_run.pad_script = script;
        for (int p = 0; p < OM_MOVE_PARTS; p++)
            EXPECT_EQ(om_panel_has(draw(p), note), script && p != OM_MOVE_PART_PEMI) << om_move_panels[p].name;
    }
}

} // namespace
