// The live profile: naming a movement block Retail, Swiftkin or Custom, and
// the hand-over of a request at the screen swap.
#include "port/gameplay/om_profile.h"

#include <gtest/gtest.h>

#include <string.h>
#include <set>
#include <string>
#include <vector>

#include "game/creature.h"
#include "port/gameplay/game/om_air.h"
#include "port/gameplay/game/om_ground.h"
#include "port/host/om_hz.h"
#include "port/host/om_services.h"

namespace {

// What the swap ran, in order.
std::vector<std::string> g_ran;
// Only notes that it ran. The notes share one list with the applies further down, so a single
// comparison checks the order across both kinds.
void autosave_poll(void) { g_ran.push_back("autosave"); }
void import_poll(void) { g_ran.push_back("import"); }
// The swap's polls reach the saves through their table.
const bool g_polls = [] {
    // Runs while the file's statics are initialised, before any test starts, so a test run alone
    // also finds both polls in place when it swaps.
    om_saves_services.autosave_poll = autosave_poll;
    om_saves_services.import_poll = import_poll;
    return true;
}();

// The switches that must all be off for a block to be the console game.
const char *const k_console_switches[] = {
    "tarko.jump_fall", "tarko.jump_distance", "tarko.air_momentum", "tarko.dash_jump", "tarko.run_speed",
    "tarko.grip", "tarko.long_spin", "tarko.slide", "tarko.slide_spin", "tarko.edge_grip", "tarko.line_2d",
    "tarko.hazard_hitboxes", "tarko.air_jump", "pemi.jump_fall", "pemi.jump_distance", "pemi.air_momentum",
    "pemi.dash_jump", "pemi.run_speed", "pemi.grip", "mech.stand_jump", "mech.shot_stop", "mech.aim_walk",
    "mech.aim_fast", "mech.aim_assist", "mech.hitbox", "submarine.turning", "submarine.speed",
    "submarine.hitbox", "submarine.weapons", "submarine.pass_fruit", "jeep.steering", "jeep.grip", "jeep.speed",
    "kwyllsphere.steer", "kwyllsphere.brake", "kwyllsphere.edge_guard", "firefly.lock_on", "firefly.steering",
    "plane.steering", "plane.aim", "spacefighter.steering", "spacefighter.roll", "spacefighter.aim",
    "spacefighter.aim_assist",
};

// A row without a part is named as if it belonged to tarko, so a key "monkey_bar_speed" with a
// null part becomes "tarko.monkey_bar_speed". The names in the switch table and those given to
// row_of use this same form.
std::string key_name(const om_settings_key_s &row)
{
    return std::string(row.part ? row.part : "tarko") + "." + row.key;
}

// Matches by full name only, so a key renamed in the settings table would quietly stop counting as
// a console switch here. The size check at the end of OnlyTheConsoleSwitchesTellRetailApart
// catches that.
bool console_switch(const om_settings_key_s &row)
{
    std::string name = key_name(row);
    for (const char *s : k_console_switches)
        if (name == s)
            return true;
    return false;
}

uint8_t *field(om_movement_s &m, const om_settings_key_s &row)
{
    // Row offsets count from the start of om_settings_s, while m is only the movement block inside
    // it. Subtracting the block's own offset makes a row 8 bytes into the block land on byte 8 of
    // m. This holds only for movement rows, which is why the loops test om_settings_part first.
    return (uint8_t *)&m + row.offset - offsetof(om_settings_s, game.movement);
}

om_movement_s swiftkin()
{
    om_settings_s s;
    // Zeroed first so that bytes the defaults may not write, such as padding, have a known value
    // when the block is copied or compared.
    memset(&s, 0, sizeof s);
    om_settings_defaults(&s);
    return s.game.movement;
}

// The built-in set with the bars at console speed and every console switch
// off: the other switches and the numbers keep their built-in values.
om_movement_s console_block()
{
    om_movement_s m = swiftkin();
    m.monkey_bar_speed = 100;
    // Clears one byte per listed switch. Numbers and unlisted switches such as tarko.slide_keep
    // pass through untouched, so the result is neither all zero nor the built-in set.
    for (const om_settings_key_s &row : om_settings_keys)
        if (om_settings_part(&row) >= 0 && console_switch(row))
            *field(m, row) = 0;
    return m;
}

const om_settings_key_s &row_of(const char *name)
{
    for (const om_settings_key_s &row : om_settings_keys)
        if (om_settings_part(&row) >= 0 && key_name(row) == name)
            return row;
    // ADD_FAILURE marks the test as failed but does not leave the function, so a row must still be
    // returned for the reference.
    ADD_FAILURE() << "no movement key " << name;
    return om_settings_keys[0];
}

void set_int(om_movement_s &m, const char *name, int32_t v)
{
    // Always writes four bytes and does not look at the row's type: name only 32-bit number keys
    // here, since on a one-byte switch it would also overwrite the three bytes after it.
    memcpy(field(m, row_of(name)), &v, 4);
}

TEST(LiveProfile, BlocksAreNamedByTheirConsoleSwitchesAndBarSpeed)
{
    struct Case {
        const char *what;
        // Gets the console block and either changes it in place or, for the rows about the
        // built-in set, replaces it whole first.
        void (*edit)(om_movement_s &m);
        // 0 is Retail, 1 is Swiftkin and 2 is Custom.
        int want;
    };
    // The bar speed rows fix the limit: with the console switches off, 50 and 100 still give 0,
    // while 101 and 335 give 2.
    const Case cases[] = {
        {"the built-in set", [](om_movement_s &m) { m = swiftkin(); }, 1},
        {"all zero, as before boot", [](om_movement_s &m) { memset(&m, 0, sizeof m); }, 0},
        {"console switches off, bars at 100", [](om_movement_s &) {}, 0},
        {"console switches off, bars slower than the console", [](om_movement_s &m) { m.monkey_bar_speed = 50; },
         0},
        {"console switches off but bars at 335", [](om_movement_s &m) { m.monkey_bar_speed = 335; }, 2},
        {"console switches off but bars at 101", [](om_movement_s &m) { m.monkey_bar_speed = 101; }, 2},
        {"slide_keep on at console bar speed", [](om_movement_s &m) { m.tarko.slide_keep = true; }, 0},
        {"a number changed at console bar speed", [](om_movement_s &m) { set_int(m, "tarko.jump_float", 0); }, 0},
        {"one console switch on at console bar speed",
         [](om_movement_s &m) { *field(m, row_of("spacefighter.aim_assist")) = 1; }, 2},
        {"the built-in set but one number one step off",
         [](om_movement_s &m) {
             m = swiftkin();
             // The same key changed on the console block leaves it at 0. Here the start is the
             // built-in set, where one differing number is enough to lose the match.
             set_int(m, "tarko.jump_float", 66);
         },
         2},
        {"the built-in set but the bars one step faster",
         [](om_movement_s &m) {
             m = swiftkin();
             m.monkey_bar_speed = 336;
         },
         2},
        {"the built-in set but one switch flipped",
         [](om_movement_s &m) {
             m = swiftkin();
             // guard_push is not among the console switches, yet flipping it gives 2: the match
             // with the built-in set covers the other switches too.
             m.kwyllsphere.guard_push = false;
         },
         2},
        {"the built-in set with stray bytes between its keys",
         [](om_movement_s &m) {
             m = swiftkin();
             // Starts one byte past jump_fall, so the switch keeps its value and only the three
             // bytes behind it become 0xEE. The answer must stay 1, which a plain memcmp of the
             // two blocks would not give.
             memset((uint8_t *)&m.tarko + offsetof(om_move_tarko_s, jump_fall) + 1, 0xEE, 3);
         },
         1},
    };
    for (const Case &c : cases) {
        om_movement_s m = console_block();
        c.edit(m);
        EXPECT_EQ(om_movement_profile(&m), c.want) << c.what;
    }
}

// Each key on its own at console bar speed: a console switch turned on makes
// the block Custom; any other switch or number, changed, leaves it Retail.
TEST(LiveProfile, OnlyTheConsoleSwitchesTellRetailApart)
{
    std::set<std::string> seen;
    int keys = 0;
    for (const om_settings_key_s &row : om_settings_keys) {
        // The bar speed is left out because raising it above 100 makes the block Custom by itself,
        // though it is no switch. The test above covers it.
        if (om_settings_part(&row) < 0 || (row.part == nullptr && strcmp(row.key, "monkey_bar_speed") == 0))
            continue;
        keys++;
        om_movement_s m = console_block();
        bool console = console_switch(row);
        if (row.type == OM_KEY_BOOL) {
            *field(m, row) = !*field(m, row);
        } else {
            int32_t v;
            memcpy(&v, field(m, row), 4);
            // Picks a limit that differs from the present value: a number already at its maximum
            // goes to its minimum, any other to its maximum.
            v = v == row.max ? row.min : row.max;
            memcpy(field(m, row), &v, 4);
        }
        if (console)
            seen.insert(key_name(row));
        EXPECT_EQ(om_movement_profile(&m), console ? 2 : 0) << key_name(row);
    }
    EXPECT_EQ(keys, OM_MOVE_KEYS - 1) << "every key but the bar speed";
    // Falls short if a name in k_console_switches matches no movement key, for example after a
    // misspelling, since such a name never enters the set.
    EXPECT_EQ(seen.size(), sizeof k_console_switches / sizeof k_console_switches[0]) << "each is a switch of the table";
}

om_profile_request_s filled(uint8_t byte)
{
    om_profile_request_s q;
    memset(&q, byte, sizeof q);
    return q;
}

TEST(LiveProfile, TheSwapKeepsTheTitleByteAndReadsSwitchesAsBits)
{
    om_profile_request_s boot;
    memset(&boot, 0, sizeof boot);
    // Set through the boot's path, so the swaps below, whose requests carry other bytes here, can
    // show that they leave it alone.
    boot.head[0] = 1;
    om_profile_apply(&boot);

    struct Case {
        uint8_t byte;  // every byte of the request
        uint8_t live;  // what each switch byte becomes
    };
    // Only the lowest bit counts: 0x02 is not zero but still reads as off, and 0x03 reads as on.
    const Case cases[] = {{0xFF, 1}, {0x02, 0}, {0x03, 1}, {0x00, 0}};
    for (const Case &c : cases) {
        om_profile_request_s q = filled(c.byte);
        q.air_indicator = c.byte;
        // Gives this byte the opposite lowest bit to air_indicator: for 0x03 the two are 3 and 2,
        // read as 1 and 0. Swapping the two neighbours would therefore show.
        q.boss_health = (uint8_t)(c.byte ^ 1);
        om_profile_request(&q);
        uint32_t taken = om_profile_taken;
        om_gameplay_swap();
        EXPECT_EQ(om_profile_taken, taken + 1);
        const om_profile_request_s &live = om_profile_live;
        EXPECT_EQ(live.head[0], 1) << "the title choice is made at boot only";
        EXPECT_EQ(live.head[1] | live.head[2] | live.head[3], 0);
        // Unlike the switch bytes after it, the block is not reduced to bits: a request of 0xFF
        // bytes arrives as 0xFF throughout.
        EXPECT_EQ(memcmp(&live.movement, &q.movement, sizeof q.movement), 0) << "the movement block whole";
        const uint8_t *switches[] = {&live.plinth, &live.hub_minigame, &live.long_time_names, &live.hub_gem,
                                     &live.hitboxes};
        for (const uint8_t *s : switches)
            EXPECT_EQ(*s, c.live) << "request bytes 0x" << std::hex << (int)c.byte;
        EXPECT_EQ(live.air_indicator, c.byte & 1) << "byte 504 on its own";
        EXPECT_EQ(live.boss_health, (c.byte ^ 1) & 1) << "byte 505 on its own";
        // The fill makes a large number of it, 0x02020202 or 33686018 for the byte 0x02, so
        // masking to one bit would be noticed.
        int32_t want;
        memcpy(&want, &q.camera_stability, 4);
        EXPECT_EQ(live.camera_stability, want) << "the camera number unmasked";
        EXPECT_EQ(live.pad0[0] | live.pad0[1] | live.pad0[2] | live.pad1[0] | live.pad1[1], 0);
    }
}

TEST(LiveProfile, OnlyTheNewestRequestReachesTheGame)
{
    om_profile_request_s first = filled(0), second = filled(0);
    first.movement.monkey_bar_speed = 200;
    second.movement.monkey_bar_speed = 300;
    om_profile_request(&first);
    om_profile_request(&second);
    uint32_t taken = om_profile_taken;
    om_gameplay_swap();
    EXPECT_EQ(om_profile_live.movement.monkey_bar_speed, 300);
    // A marker written straight into the live block. If the second swap copied the old request
    // again, 300 would come back in its place.
    om_profile_live.movement.monkey_bar_speed = 7;
    om_gameplay_swap();
    // Two requests and two swaps raise the count by one only: the second request replaced the
    // first before either was taken.
    EXPECT_EQ(om_profile_taken, taken + 1) << "a swap without a request takes nothing";
    EXPECT_EQ(om_profile_live.movement.monkey_bar_speed, 7);
}

// The applies run in their fixed order after a swap that took a request
// and after the boot's profile, never after a swap that took none; the
// polls run at every swap, after the applies, cheats (empty here), then the
// autosave, then the card import.
template <int K> void apply(void)
{
    // The applies take no argument, so the template parameter gives each table entry a function of
    // its own with a number to report.
    g_ran.push_back("apply " + std::to_string(K));
}

TEST(LiveProfile, TheSwapRunsTheAppliesThenThePollsInOrder)
{
    om_gameplay_step_fn saved[OM_PROFILE_APPLIES];
    memcpy(saved, om_profile_applies, sizeof saved);
    const om_gameplay_step_fn applies[OM_PROFILE_APPLIES] = {apply<0>, apply<1>, apply<2>, apply<3>, apply<4>};
    memcpy(om_profile_applies, applies, sizeof applies);
    const std::vector<std::string> all = {"apply 0", "apply 1", "apply 2", "apply 3", "apply 4"};
    const std::vector<std::string> polls = {"autosave", "import"};
    std::vector<std::string> swap_with = all;
    swap_with.insert(swap_with.end(), polls.begin(), polls.end());

    om_profile_request_s q = filled(0);
    // The list is shared by the whole file and earlier swaps have added to it, so it is emptied
    // before each step that is compared.
    g_ran.clear();
    om_profile_apply(&q);
    // The boot's path runs the applies alone; the polls belong to the swap.
    EXPECT_EQ(g_ran, all) << "the boot's profile";
    g_ran.clear();
    om_profile_request(&q);
    om_gameplay_swap();
    EXPECT_EQ(g_ran, swap_with) << "a swap that took a request";
    g_ran.clear();
    om_gameplay_swap();
    EXPECT_EQ(g_ran, polls) << "a swap without one";
    // An empty entry is passed over.
    om_profile_applies[1] = nullptr;
    g_ran.clear();
    om_profile_request(&q);
    om_gameplay_swap();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"apply 0", "apply 2", "apply 3", "apply 4", "autosave", "import"}));
    memcpy(om_profile_applies, saved, sizeof saved);
}

// The overlay's "Hitboxes" toggle posts a whole new block; taken alone it
// must rewrite no movement constant and no jump shape, at either rate.
TEST(LiveProfile, TheHitboxesByteAloneChangesNoConstant)
{
    om_gameplay_step_fn saved[OM_PROFILE_APPLIES];
    memcpy(saved, om_profile_applies, sizeof saved);
    om_profile_applies[0] = om_monkey_bars_apply;
    om_profile_applies[1] = om_air_apply;
    om_profile_applies[2] = om_ground_apply;
    // Kept for two uses: each rate starts from this state, and it is put back at the end.
    const om_ground_state_s ground = om_ground;
    const MoveInfo loaded = TarkoMoveInfo;
    for (int rate : {50, 60}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz");
        // Each rate is a run of its own: the spin length as the rate's
        // patch leaves it.
        om_hz = rate;
        om_ground = ground;
        TarkoMoveInfo.spinticks = (int16_t)(rate == 60 ? 20 : 16);
        // Taken after the spin length is set and before the first swap, so these are the values
        // the return to the console block must reproduce at this rate.
        const MoveInfo hero = TarkoMoveInfo, hers = PemiMoveInfo;
        om_settings_s s;
        memset(&s, 0, sizeof s);
        om_settings_defaults(&s);
        om_profile_request_s q;
        memset(&q, 0, sizeof q);
        q.movement = s.game.movement;
        om_profile_request(&q);
        om_gameplay_swap();
        const MoveInfo hero_set = TarkoMoveInfo, hers_set = PemiMoveInfo;
        om_air_shape_s shapes[2];
        memcpy(shapes, om_air_shapes, sizeof shapes);
        // A level's own change in between stays too.
        TarkoMoveInfo.runspeed = 0.5f;
        // Includes the 0.5 just written, so an apply that ran again and rewrote the run speed
        // would fail the comparison below.
        const MoveInfo hero_level = TarkoMoveInfo;
        q.hitboxes = 1;
        om_profile_request(&q);
        om_gameplay_swap();
        EXPECT_EQ(om_profile_live.hitboxes, 1);
        EXPECT_EQ(memcmp(&hero_level, &TarkoMoveInfo, sizeof hero_level), 0);
        EXPECT_EQ(memcmp(&hers_set, &PemiMoveInfo, sizeof hers_set), 0);
        EXPECT_EQ(memcmp(shapes, om_air_shapes, sizeof shapes), 0);
        (void)hero_set;
        // Back to the console block: the constants are the console's again.
        memset(&q, 0, sizeof q);
        om_profile_request(&q);
        om_gameplay_swap();
        EXPECT_EQ(TarkoMoveInfo.runspeed, 0.5f) << "the level's speed stays";
        // The level's 0.5 is meant to survive, so it is replaced by hand before the comparison;
        // every other byte must already match.
        TarkoMoveInfo.runspeed = hero.runspeed;
        EXPECT_EQ(memcmp(&hero, &TarkoMoveInfo, sizeof hero), 0);
        EXPECT_EQ(memcmp(&hers, &PemiMoveInfo, sizeof hers), 0);
    }
    om_hz = 50;
    om_ground = ground;
    // Needed because the test writes the hero's spin length and run speed directly. The other
    // character's constants are changed only through the applies, and the loop expects them back
    // each time.
    TarkoMoveInfo = loaded;
    memcpy(om_profile_applies, saved, sizeof saved);
}

} // namespace
