// Movement profile text: part masks, reading with resets and clamping, and
// profile names cleaned for use as file names.
#include "port/host/om_settings.h"
#include "tests/port/host/toml/om_toml_ref.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>

namespace {

// Movement values have no defaults call of their own here, so a whole settings record is filled
// and its movement area returned by value.
om_movement_s defaults()
{
    om_settings_s s;
    om_settings_defaults(&s);
    return s.game.movement;
}

// A movement area unlike the defaults in every field.
om_movement_s scrambled()
{
    // The key table's offsets count from the start of om_settings_s, so the changes are made in a
    // full settings record and only the movement area is handed back.
    om_settings_s s;
    om_settings_defaults(&s);
    for (const om_settings_key_s &row : om_settings_keys) {
        // A negative part marks a key that belongs to no movement part. Such keys keep their
        // defaults.
        if (om_settings_part(&row) < 0)
            continue;
        unsigned char *f = (unsigned char *)&s + row.offset;
        if (row.type == OM_KEY_BOOL) {
            *f = !*f;
        } else {
            int32_t v;
            memcpy(&v, f, 4);
            // Each number moves to a limit of its own range, the minimum if it already stood at
            // the maximum. The result differs from the default yet stays in range, so clamping on
            // a later read leaves it alone.
            v = v == row.max ? row.min : row.max;
            memcpy(f, &v, 4);
        }
    }
    return s.game.movement;
}

bool same_part(const om_movement_s &a, const om_movement_s &b, int part)
{
    for (const om_settings_key_s &row : om_settings_keys) {
        if (om_settings_part(&row) != part)
            continue;
        // The row's offset is relative to the whole settings record, but a and b are bare movement
        // areas, so the area's own offset is taken off first.
        size_t at = row.offset - offsetof(om_settings_s, game.movement);
        if (memcmp((const char *)&a + at, (const char *)&b + at, row.size) != 0)
            return false;
    }
    return true;
}

TEST(Profile, OnlyTheChosenPartsAreWritten)
{
    // The mask has one bit per part: 0x004 is 1 << 2, the mech. Writing from a scrambled area
    // makes the text differ from the defaults it is later read over.
    om_movement_s m = scrambled();
    size_t n = 0;
    char *text = om_settings_profile_text(&m, 0x004, "Mech \"fast\"", &n);
    ASSERT_NE(text, nullptr);
    std::string t(text, n);
    SDL_free(text);
    // rfind with position 0 matches only at the start, so this pins the header, the escaped quotes
    // in the name and the first mech key.
    EXPECT_EQ(t.rfind("# Varlodex: Olmrake movement profile\n\n[profile]\nname = \"Mech \\\"fast\\\"\"\n\n"
                      "[game.movement.mech]\nstand_jump = false\n",
                      0),
              0u)
        << t;
    // The bar speed and the tarko go with bit 0, which is not in the mask, so neither may appear.
    EXPECT_EQ(t.find("[game.movement]"), std::string::npos);
    EXPECT_EQ(t.find("tarko"), std::string::npos);
    // The text goes through a reference reader and the port's own parser, and both must give the
    // same canonical form.
    std::vector<std::string> ref = om_test_tomllib({t}, om_test_tmp("test_profile"));
    om_doc_s doc;
    ASSERT_TRUE(om_doc_init(&doc));
    ASSERT_TRUE(om_doc_parse(&doc, t.data(), t.size()));
    ASSERT_EQ(ref.size(), 1u);
    EXPECT_EQ(ref[0], om_test_canon(&doc));
    om_doc_free(&doc);

    // Read into another area: only the mech changes.
    om_movement_s area = defaults(), before = area;
    char name[64];
    EXPECT_EQ(om_settings_profile_read(t.data(), t.size(), &area, name, sizeof name), 0x004);
    // The file keeps the quotes, escaped. They are dropped when the name is read, because it is
    // cleaned for use as a file name.
    EXPECT_STREQ(name, "Mech fast");
    for (int p = 0; p < OM_MOVE_PARTS; p++)
        EXPECT_TRUE(same_part(area, p == OM_MOVE_PART_MECH ? m : before, p)) << p;
    EXPECT_EQ(area.monkey_bar_speed, before.monkey_bar_speed);
}

TEST(Profile, EveryPartRoundTrips)
{
    om_movement_s m = scrambled();
    size_t n = 0;
    char *text = om_settings_profile_text(&m, OM_MOVE_PARTS_ALL, "all", &n);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(strstr(text, "\n[game.movement]\nmonkey_bar_speed = "), nullptr);
    om_movement_s area = defaults();
    // A caller that does not want the name may pass null with size 0.
    EXPECT_EQ(om_settings_profile_read(text, n, &area, nullptr, 0), OM_MOVE_PARTS_ALL);
    EXPECT_EQ(memcmp(&area, &m, sizeof m), 0);
    SDL_free(text);
}

TEST(Profile, ReadingRules)
{
    struct Case {
        const char *what;
        const char *text;
        int mask;
        const char *name;
    };
    // A mask of 0 means nothing was taken: the area stays as it was and the name comes back empty,
    // even where the profile table holds a valid one.
    const Case cases[] = {
        {"bar speed only", "[game.movement]\nmonkey_bar_speed = 200\n", 1, ""},
        {"a profile table alone", "[profile]\nname = \"x\"\n", 0, ""},
        {"parse error", "[game.movement.tarko]\njump_height = 1.5\n", 0, ""},
        {"clamped", "[profile]\nname = \"  My:Run?.. \"\n[game.movement.tarko]\njump_height = 999\n", 1, "MyRun"},
        {"an empty part table", "[game.movement.plane]\n", 1 << OM_MOVE_PART_PLANE, ""},
        {"other movement key", "[game.movement]\nspeed = 3\n", 0, ""},
        {"name of the wrong kind", "[profile]\nname = 5\n[game.movement.jeep]\n", 1 << OM_MOVE_PART_JEEP, ""},
        {"a reserved name", "[profile]\nname = \"con.backup\"\n[game.movement.jeep]\n", 1 << OM_MOVE_PART_JEEP, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from scrambled values makes the reset visible: a part found in the text first
        // goes back to its defaults, then takes the keys given. An empty part table is therefore a
        // plain reset.
        om_movement_s area = scrambled(), before = area;
        // The junk must be overwritten in each case, also when reading fails.
        char name[16] = "junk";
        EXPECT_EQ(om_settings_profile_read(c.text, strlen(c.text), &area, name, sizeof name), c.mask);
        EXPECT_STREQ(name, c.name);
        om_movement_s want = before;
        for (int p = 0; p < OM_MOVE_PARTS; p++)
            if (c.mask >> p & 1)
                om_settings_part_defaults(&want, p);
        if (!strcmp(c.what, "bar speed only"))
            want.monkey_bar_speed = 200;
        // 999 is above the key's range and is brought down to its maximum, 130, rather than
        // refused.
        if (!strcmp(c.what, "clamped"))
            want.tarko.jump_height = 130;
        EXPECT_EQ(memcmp(&area, &want, sizeof area), 0);
    }
}

TEST(Profile, LongNamesAreCutToTheBuffer)
{
    const char text[] = "[profile]\nname = \"abcdefghij\"\n[game.movement.mech]\n";
    om_movement_s area = defaults();
    char name[5];
    // The length leaves out the literal's closing zero. Five bytes of buffer hold four letters and
    // the terminator.
    EXPECT_EQ(om_settings_profile_read(text, sizeof text - 1, &area, name, sizeof name), 4);
    EXPECT_STREQ(name, "abcd");
}

TEST(Profile, ApplyCopiesChosenParts)
{
    om_movement_s src = scrambled();
    om_movement_s dst = defaults(), before = dst;
    // The shift binds before the or, so the mask is the firefly's bit plus bit 0, which also
    // carries monkey_bar_speed.
    om_settings_profile_apply(&dst, &src, 1 << OM_MOVE_PART_FIREFLY | 1);
    EXPECT_EQ(dst.monkey_bar_speed, src.monkey_bar_speed);
    for (int p = 0; p < OM_MOVE_PARTS; p++)
        EXPECT_TRUE(same_part(dst, p == 0 || p == OM_MOVE_PART_FIREFLY ? src : before, p)) << p;
    om_settings_profile_apply(&dst, &src, OM_MOVE_PARTS_ALL);
    EXPECT_EQ(memcmp(&dst, &src, sizeof dst), 0);
}

TEST(Profile, NameCleaning)
{
    struct Case {
        const char *in, *out;
    };
    // Spaces go from both ends and dots only from the back, while reserved characters, control
    // characters and non-ASCII bytes are dropped anywhere. A device name empties the result in
    // either case of letters, also with an extension: "LPT9 .x" is still LPT9, but COM10 and "my
    // con" are ordinary names.
    const Case cases[] = {
        {"  My:Run?.. ", "MyRun"},
        {". . ..", ""},
        {"a<b>c:d\"e/f\\g|h?i*j", "abcdefghij"},
        {"Tab\there\xC3\xA9!", "Tabhere!"},
        {"  .hidden", ".hidden"},
        {"~ok~", "~ok~"},
        {"CON", ""},
        {"nul", ""},
        {"Com1.toml", ""},
        {"LPT9 .x", ""},
        {"CONSOLE", "CONSOLE"},
        {"COM10", "COM10"},
        {"my con", "my con"},
        {"", ""},
    };
    for (const Case &c : cases) {
        char buf[64];
        // Cleaning works in place, so the constant input is copied to a writable buffer.
        SDL_strlcpy(buf, c.in, sizeof buf);
        om_settings_profile_name(buf);
        EXPECT_STREQ(buf, c.out) << c.in;
    }
}

} // namespace
