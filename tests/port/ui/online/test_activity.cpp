// The activity built from the game's state snapshot.
#include <string.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "port/ui/om_online.h"

namespace {

// Checks the text an activity gets from a game-state snapshot, by exact string comparison. The
// main test is a table: each row starts from the same base snapshot, changes a few fields through
// a function, and lists the expected details, state and image keys. The remaining tests cover the
// title-casing helper with its size limit, and a level name that has no terminator. level_snapshot
// supplies that base; its movie and menu fields start at -1 because zero can be a real value, as
// in the row that sets cutmovie to 0.
om_presence_s level_snapshot(int level)
{
    om_presence_s s = {};
    s.valid = 1;
    s.level = level;
    s.cutmovie = -1;
    s.menu = -1;
    return s;
}

TEST(PresenceTitle, TitleCase)
{
    // The size column is the room given to the function, terminator included, so "FIRE" with 3
    // yields "Fi". The other rows pin down that small words stay lower case except as the first
    // word, that repeated and leading spaces are kept, and that a letter after a hyphen is not
    // raised.
    struct {
        const char *in;
        size_t size;
        const char *out;
    } const rows[] = {
        {"THE TOWER OF ICE AND FIRE", 64, "The Tower of Ice and Fire"},
        {"AND THEN  TO", 64, "And Then  to"},
        {"  X-RAY CAVES", 64, "  X-ray Caves"},
        {"FIRE", 3, "Fi"},
        {"", 8, ""},
    };
    for (const auto &r : rows) {
        char out[64];
        om_presence_title(r.in, out, r.size);
        EXPECT_STREQ(out, r.out) << r.in;
    }
}

// An empty expected string is still compared, so it demands an empty field and does not mean
// "don't care".
struct row_s {
    const char *what;
    std::function<void(om_presence_s &)> set;
    const char *details;
    const char *state;
    const char *large_image;
    const char *small_image;
};

TEST(PresenceActivity, DetailsStateAndImages)
{
    // Rows that set two conditions fix which one wins: saving and a game cutscene beat paused,
    // loading beats an open menu, and a minigame beats loading. In the first two rows two relic
    // bits are set together, yet one relic is expected: 0x1 with 0x2 gives Gold, 0x2 with 0x4
    // gives Platinum.
    const row_s rows[] = {
        {"level items", [](om_presence_s &s) { s.level_progress = 0x8 | 0x10 | 0x40 | 0x400 | 0x2 | 0x1; },
         "Hot Rocks", "Crystal \xC2\xB7 3 Gems \xC2\xB7 Gold Relic", "level_04", "olmrake"},
        {"one gem, platinum", [](om_presence_s &s) { s.level_progress = 0x20 | 0x4 | 0x2; }, "Hot Rocks",
         "1 Gem \xC2\xB7 Platinum Relic", "level_04", "olmrake"},
        {"paused", [](om_presence_s &s) { s.paused = 1; }, "Hot Rocks", "Paused", "level_04", "olmrake"},
        {"boss", [](om_presence_s &s) { s.level_kind = 0x2; }, "Hot Rocks", "Boss Fight", "olmrake", ""},
        {"nameless", [](om_presence_s &s) { s.level_name[0] = 0; }, "Level 4", "", "level_04", "olmrake"},
        {"hub", [](om_presence_s &s) { s.level = 37, s.hub = 2; }, "Nexarium: Fire", "", "olmrake", ""},
        {"hub totals",
         [](om_presence_s &s) { s.level = 37, s.hub = 7, s.percent = 42, s.crystals = 1, s.gems = 12; },
         "Nexarium", "42% \xC2\xB7 1 Crystal \xC2\xB7 12 Gems", "olmrake", ""},
        {"hub room word", [](om_presence_s &s) { s.level = 37, strcpy(s.room_word, "THE CORE"); },
         "The Core: Fire", "", "olmrake", ""},
        {"title", [](om_presence_s &s) { s.level = 35, s.menu = 2; }, "Main Menu", "New Game", "olmrake", ""},
        {"title movie", [](om_presence_s &s) { s.cutmovie = 0, s.menu = 27; }, "Main Menu", "Deleting a Save",
         "olmrake", ""},
        {"intro", [](om_presence_s &s) { s.level = 39; }, "Cutscene", "Intro", "olmrake", ""},
        {"ending movie", [](om_presence_s &s) { s.cutmovie = 3; }, "Cutscene", "Ending", "olmrake", ""},
        {"cut 40", [](om_presence_s &s) { s.level = 40; }, "Cutscene", "", "olmrake", ""},
        {"game cutscene", [](om_presence_s &s) { s.mode = 1, s.paused = 1; }, "Hot Rocks", "Cutscene",
         "level_04", "olmrake"},
        {"saving", [](om_presence_s &s) { s.menu = 29, s.paused = 1; }, "Hot Rocks", "Saving", "level_04",
         "olmrake"},
        {"loading", [](om_presence_s &s) { s.loading = 1, s.menu = 2; }, "Hot Rocks", "Loading", "level_04",
         "olmrake"},
        {"minigame",
         [](om_presence_s &s) { s.minigame = 1, s.loading = 1, s.minigame_fruit = 17, s.minigame_best = 30; },
         "Hot Rocks", "Minigame \xC2\xB7 17 Grobo \xC2\xB7 Best 30", "level_04", "olmrake"},
        {"time trial", [](om_presence_s &s) { s.time_trial = 1; }, "Hot Rocks", "Time Trial", "level_04",
         "olmrake"},
        {"bonus", [](om_presence_s &s) { s.bonus = 3; }, "Hot Rocks", "Bonus Round", "level_04", "olmrake"},
        {"unused", [](om_presence_s &s) { s.level = 42, s.level_name[0] = 0; }, "Level 42", "Unused Level",
         "olmrake", ""},
        {"demo", [](om_presence_s &s) { s.demo = 1; }, "Main Menu", "Demo: Hot Rocks", "level_04", "olmrake"},
        {"not yet", [](om_presence_s &s) { s.valid = 0; }, "Starting Up", "", "olmrake", ""},
    };
    for (const row_s &r : rows) {
        // A fresh snapshot for each row keeps one row's changes out of the next.
        om_presence_s s = level_snapshot(4);
        strcpy(s.level_name, "HOT ROCKS");
        strcpy(s.hub_name, "FIRE");
        // Must come after the two copies above: the nameless rows clear the first byte of
        // level_name, and a later strcpy would bring the name back.
        r.set(s);
        om_activity_s a;
        // The filler makes a field that the function forgets to write show up as wrong text
        // instead of passing as empty.
        memset(&a, 0x55, sizeof a);
        om_presence_activity(&s, "0.9.0 (abc)", 1700000000000, &a);
        EXPECT_STREQ(a.details, r.details) << r.what;
        EXPECT_STREQ(a.state, r.state) << r.what;
        EXPECT_STREQ(a.large_image, r.large_image) << r.what;
        EXPECT_STREQ(a.small_image, r.small_image) << r.what;
        // From here on the values are the same for every row, even for the snapshot that is not
        // valid yet.
        EXPECT_STREQ(a.name, "Varlodex: Olmrake") << r.what;
        EXPECT_STREQ(a.large_text, "Olmrake 0.9.0 (abc)") << r.what;
        EXPECT_EQ(a.start_ms, 1700000000000) << r.what;
        EXPECT_EQ(a.button_count, 2) << r.what;
        EXPECT_STREQ(a.buttons[0].label, "Get Varlodex: Olmrake") << r.what;
        EXPECT_STREQ(a.buttons[1].label, "Join the Discord") << r.what;
    }
}

TEST(PresenceActivity, NamesFillingTheirWholeFieldStayInside)
{
    om_presence_s s = level_snapshot(4);
    memset(s.level_name, 'A', sizeof s.level_name); // no terminator in the field
    om_activity_s a;
    om_presence_activity(&s, "x", 0, &a);
    // Reading on past the field in search of a zero byte would add whatever follows it in the
    // struct and make the text longer than 40.
    EXPECT_EQ(strlen(a.details), 40u);
}

} // namespace
