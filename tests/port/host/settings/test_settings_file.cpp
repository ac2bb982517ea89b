// settings.toml in a temporary folder: load with clamping and migrations,
// save into the existing document, the corrupt file moved aside; every file
// written is read by python's tomllib to the same values.
#include "port/host/om_settings.h"
#include "port/host/om_log.h"
#include "tests/port/host/toml/om_toml_ref.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the settings load and save on real files in a temporary folder. The usual path is to set up
// a clean folder, put a settings.toml in it, fill a record with defaults, load over it, and
// compare the record, the error text or the files left behind. Several save tests also have the
// written text read by tomllib and compare the values. The log and the push to the disk are
// watched through global hooks, so a test that replaces one must put a working function back
// before it ends.
std::string folder(const std::string &name)
{
    std::string dir = om_test_tmp("test_settings") + "/" + name + "/";
    // Removes what an earlier run may have left, since a leftover .corrupt file would change the
    // name that the next moved-aside file gets. The returned path ends in a slash, so callers
    // append the file name directly.
    SDL_RemovePath((dir + "settings.toml").c_str());
    SDL_RemovePath((dir + "settings.toml.corrupt").c_str());
    for (int n = 1; n < 4; n++)
        SDL_RemovePath((dir + "settings.toml.corrupt." + std::to_string(n)).c_str());
    SDL_RemovePath((dir + "settings.toml.tmp").c_str());
    SDL_CreateDirectory(dir.c_str());
    return dir;
}

void put(const std::string &path, const std::string &text)
{
    // A failed ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(SDL_SaveFile(path.c_str(), text.data(), text.size()));
}

std::string get(const std::string &path)
{
    size_t n = 0;
    char *p = (char *)SDL_LoadFile(path.c_str(), &n);
    // A missing file gives a text of its own, so it cannot be mistaken for an empty file in a
    // comparison.
    if (!p)
        return "<missing>";
    // Built from pointer and length, so a zero byte in the file does not cut the text short.
    std::string s(p, n);
    SDL_free(p);
    return s;
}

// With a null info pointer the call only tells whether the path exists, be it a file or a folder.
bool exists(const std::string &path) { return SDL_GetPathInfo(path.c_str(), nullptr); }

// The file's values as this reader and tomllib see them must agree.
void expect_tomllib_agrees(const std::string &text)
{
    om_doc_s doc;
    ASSERT_TRUE(om_doc_init(&doc));
    ASSERT_TRUE(om_doc_parse(&doc, text.data(), text.size())) << SDL_GetError();
    // The helper takes a list of texts and returns one result for each, so the size is checked
    // before ref[0] is read.
    std::vector<std::string> ref = om_test_tomllib({text}, om_test_tmp("test_settings_ref"));
    ASSERT_EQ(ref.size(), 1u);
    EXPECT_EQ(ref[0], om_test_canon(&doc));
    om_doc_free(&doc);
}

TEST(SettingsFile, NoFileGivesDefaultsAndTheFirstSaveWritesEveryKey)
{
    std::string dir = folder("fresh");
    om_settings_s s, d;
    om_settings_defaults(&s);
    d = s;
    // Load works on the record it is given and, with no file, leaves it as it was. That is why
    // callers fill in the defaults first.
    EXPECT_TRUE(om_settings_load(&s, dir.c_str()));
    EXPECT_EQ(memcmp(&s, &d, sizeof s), 0);
    ASSERT_TRUE(om_settings_save(&s, dir.c_str())) << SDL_GetError();
    EXPECT_FALSE(exists(dir + "settings.toml.tmp"));
    std::string text = get(dir + "settings.toml");
    const char head[] = "# Varlodex: Olmrake settings. Keys this version does not know are kept.\n"
                        "#\n"
                        "# version: the defaults this file has taken, set by Varlodex: Olmrake\n"
                        "# video.window: windowed, borderless (desktop resolution) or fullscreen (exclusive)\n"
                        "# video.resolution: auto or WxH: window size, or display mode in fullscreen; auto: desktop\n";
    // The header must start at the first byte of the file; the - 1 leaves out the terminating zero
    // of the array.
    EXPECT_EQ(text.compare(0, sizeof head - 1, head), 0) << text.substr(0, 400);
    // Fragments that span several lines also pin the order of the keys and the blank lines between
    // tables.
    const char *lines[] = {
        "# game.movement.monkey_bar_speed: 100-500, Tarko's monkey bar speed, % of PS2; Swiftkin: 335\n",
        "# game.movement.mech.shot_tap: true: short press fires; PS2 drops it\n",
        "# pad.<button>: gamepad buttons by position: south (cross), east, west, north, leftshoulder, lefttrigger, "
        "leftstick, back, start, dpup, ...; [] none\n",
        "# input.prompts: button prompts: auto (last device used), xbox, playstation, nintendo, deck or keyboard\n",
        "# keyboard.<button>: keys (\"Space\", \"Left Shift\", \"E\", ...), also left_stick_up, left_stick_down, "
        "left_stick_left, left_stick_right and right_stick_*; [] none\n"
        "\n"
        "version = 2\n"
        "\n"
        "[video]\n"
        "window = \"windowed\"\n"
        "resolution = \"auto\"\n"
        "vsync = \"on\"\n"
        "fps = \"refresh\"\n",
        "aspect = \"auto\"\nhud = \"16:9\"\ngpu = \"auto\"\n\n[game]\nhardware_speed = false\n",
        "camera_stability = 50\n\n[game.movement]\nmonkey_bar_speed = 335\n\n[game.movement.tarko]\njump_fall = true\n",
        "[game.movement.spacefighter]\n",
        "\n[audio]\nmaster_volume = 100\n",
        "[log]\nlevel = \"info\"\n",
        "[pad]\ncross = [\"south\"]\n",
        "l2 = [\"lefttrigger\"]\n",
        "l3 = [\"leftstick\"]\n",
        "[keyboard]\ncross = [\"Space\"]\ncircle = [\"C\", \"K\"]\n",
        "r1 = [\"Left Shift\"]\nl2 = [\"1\"]\nr2 = [\"3\"]\nl3 = []\n",
        "right_stick_right = []\n",
    };
    for (const char *l : lines)
        EXPECT_NE(text.find(l), std::string::npos) << l;
    // The hidden key is at its default, so neither its value nor a description of it is written.
    EXPECT_EQ(text.find("hub_gem"), std::string::npos);
    // 24 is the length of the last line with a newline on both sides, so the file ends right after
    // the last keyboard target.
    EXPECT_EQ(text.substr(text.size() - 24), "\nright_stick_right = []\n");
    expect_tomllib_agrees(text);

    // Every key of the table is in the file: 172 keys plus 16 + 24 targets.
    om_doc_s doc;
    ASSERT_TRUE(om_doc_init(&doc));
    ASSERT_TRUE(om_doc_parse(&doc, text.data(), text.size()));
    size_t keys = 0;
    for (size_t i = 0; i < doc.count; i++)
        keys += doc.tables[i]->count;
    // One version key, then 170 rows: the 173 of the key table less the pad and keyboard rows,
    // which count by target as 16 and 24, and less hub_gem, which is left out at its default.
    EXPECT_EQ(keys, 1u + 170u + 16u + 24u);
    // The root, then game and game.movement, the nine movement parts, and the eight other
    // top-level tables.
    EXPECT_EQ(doc.count, 1u + 2u + 9u + 8u);
    om_doc_free(&doc);
}

TEST(SettingsFile, EveryValueReadsBack)
{
    std::string dir = folder("roundtrip");
    om_settings_s s;
    om_settings_defaults(&s);
    // Change every row's field to another valid value.
    s.window = 2;
    s.resolution[0] = 2560;
    s.resolution[1] = 1440;
    s.vsync = 2;
    s.fps = 144;
    s.interpolation = false;
    s.scale = 3;
    s.msaa = 4;
    s.filter = 1;
    s.gems = false;
    s.draw_distance = 250;
    s.fog = 0;
    s.blur = s.haze = true;
    s.aspect = 21.0f / 9.0f;
    // Written as edges, which has to come back as 0.
    s.hud = 0.0f;
    // The quotes must be escaped, and the byte E9 is written as a Unicode escape that has to turn
    // back into the same single byte on loading.
    SDL_strlcpy(s.gpu, "Some \"GPU\" \xE9 card", sizeof s.gpu);
    SDL_strlcpy(s.log_level, "debug,gfx=trace", sizeof s.log_level);
    s.game.hardware_speed = s.game.pal_60hz = s.game.retail_menu = true;
    s.game.air_indicator = s.game.boss_health = s.game.plinth = s.game.hub_minigame = false;
    s.game.long_time_names = true;
    s.game.camera_stability = 0;
    s.game.hub_gem = false;
    s.master_volume = 7;
    s.voice_volume = 0;
    s.discord_enabled = s.updates_check = false;
    s.gl_debug = true;
    s.minidump = false;
    for (const om_settings_key_s &row : om_settings_keys) {
        // Only the movement rows are changed by this loop; the other fields are set by name around
        // it.
        if (om_settings_part(&row) < 0)
            continue;
        unsigned char *f = (unsigned char *)&s + row.offset;
        if (row.type == OM_KEY_BOOL) {
            *f = !*f;
        } else {
            // A third of the way up the range is valid whatever the bounds are: jump_height, 100
            // to 130, becomes 100 + 30 / 3 = 110.
            int32_t v = row.min + (row.max - row.min) / 3;
            memcpy(f, &v, 4);
        }
    }
    s.game.movement.monkey_bar_speed = 150;
    om_controls_bind(s.controls.pad, OM_CONTROL_PAD_TARGETS, OM_TARGET_CROSS, 26);
    // Fills the second slot, so the list in the file has to carry two names in the right order.
    s.controls.pad[OM_TARGET_START][1] = 17;
    s.controls.keys[OM_TARGET_L3][0] = SDL_SCANCODE_KP_ENTER;
    // A slot of 0 means no binding. The emptied target has to be written as an empty list, because
    // a target missing from the file would keep its default keys on loading.
    s.controls.keys[OM_TARGET_START][0] = 0;
    s.controls.keys[OM_TARGET_START][1] = 0;
    s.controls.left_deadzone = 90;
    s.controls.right_deadzone = 12;
    s.controls.trigger_press = 1;
    s.controls.rumble = 0;
    s.controls.prompts = 5;

    ASSERT_TRUE(om_settings_save(&s, dir.c_str())) << SDL_GetError();
    std::string text = get(dir + "settings.toml");
    EXPECT_NE(text.find("gpu = \"Some \\\"GPU\\\" \\u00E9 card\"\n"), std::string::npos);
    // The hidden key is written now, because it is no longer at its default.
    EXPECT_NE(text.find("hub_gem = false\n"), std::string::npos);
    expect_tomllib_agrees(text);
    om_settings_s back;
    // Starting from the defaults, a setting that was not written or not read back keeps its
    // default and shows up as a difference.
    om_settings_defaults(&back);
    ASSERT_TRUE(om_settings_load(&back, dir.c_str())) << SDL_GetError();
    EXPECT_TRUE(om_settings_equal(&s, &back));
    // Goes through the rows again so that a failure names the key.
    for (const om_settings_key_s &row : om_settings_keys)
        EXPECT_EQ(memcmp((char *)&s + row.offset, (char *)&back + row.offset, row.size), 0) << row.key;
}

// One file to load. text becomes the settings.toml, and an empty edit means that the record must
// come out equal to the defaults.
struct LoadCase {
    const char *what;
    std::string text;
    std::function<void(om_settings_s *)> edit; // what the defaults turn into
};

TEST(SettingsFile, LoadEdgeTable)
{
    // Headers without keys are enough here: a part whose table is present does not get the retail
    // values.
    const std::string movement_tables = "[game.movement.tarko]\n[game.movement.pemi]\n[game.movement.mech]\n"
                                        "[game.movement.submarine]\n[game.movement.jeep]\n[game.movement.kwyllsphere]\n"
                                        "[game.movement.firefly]\n[game.movement.plane]\n[game.movement.spacefighter]\n";
    // Cases without version = 2 also go through the migration, which puts fog, blur, haze and
    // camera_stability back to their defaults where a version 2 file keeps the same values. A
    // version written as text counts as old too.
    const LoadCase cases[] = {
        {"refresh is 0", "[video]\nfps = 60\n[video.x]\n", [](om_settings_s *s) { s->fps = 60; }},
        {"refresh word", "version = 2\n[video]\nfps = \"refresh\"\n", [](om_settings_s *s) { s->fps = 0; }},
        {"clamped", "version = 2\n[video]\nfps = 5000\nfog = -3\n", [](om_settings_s *s) { s->fps = 1000; s->fog = 0; }},
        {"an unknown word leaves the field", "version = 2\n[video]\nfps = \"fast\"\nscale = \"refresh\"\n", nullptr},
        {"auto word", "version = 2\n[video]\nscale = \"auto\"\nmsaa = \"auto\"\n", [](om_settings_s *s) { s->scale = 0; }},
        {"wrong kinds", "version = 2\n[video]\ninterpolation = 1\ngems = \"false\"\nwindow = 2\n", nullptr},
        {"choice names are exact", "version = 2\n[video]\nwindow = \"Fullscreen\"\nvsync = \"adaptive\"\n",
         [](om_settings_s *s) { s->vsync = 2; }},
        {"choice name", "version = 2\n[video]\nwindow = \"fullscreen\"\n", [](om_settings_s *s) { s->window = 2; }},
        {"text forms", "version = 2\n[video]\naspect = \"16:10\"\nhud = \"auto\"\nresolution = \"800x600\"\n",
         [](om_settings_s *s) { s->aspect = 1.6f; s->resolution[0] = 800; s->resolution[1] = 600; }},
        {"text too long", "version = 2\n[video]\ngpu = \"" + std::string(128, 'g') + "\"\n", nullptr},
        {"keyboard list", "version = 2\n[keyboard]\ncross = [\"Space\", \"Space\", \"Return\", \"Nope\", \"A\", \"B\", \"C\"]\n",
         [](om_settings_s *s) {
             // The second Space and the unknown Nope are skipped and four slots are filled, so
             // Space, Return, A and B remain and C is dropped.
             const uint16_t want[4] = {SDL_SCANCODE_SPACE, SDL_SCANCODE_RETURN, SDL_SCANCODE_A, SDL_SCANCODE_B};
             memcpy(s->controls.keys[OM_TARGET_CROSS], want, sizeof want);
         }},
        {"one name", "version = 2\n[pad]\ncross = \"east\"\n[keyboard]\nl3 = [1, \"Tab\"]\n",
         [](om_settings_s *s) {
             // A single name works like a list of one. East is stored as 2, one above SDL's button
             // number 1, because 0 marks an empty slot.
             s->controls.pad[OM_TARGET_CROSS][0] = 2;
             // The number in the list is skipped without leaving a gap, so Tab lands in the first
             // slot.
             s->controls.keys[OM_TARGET_L3][0] = SDL_SCANCODE_TAB;
         }},
        {"empty list clears", "version = 2\n[pad]\nstart = []\n", [](om_settings_s *s) { s->controls.pad[OM_TARGET_START][0] = 0; }},
        {"only unknown names clear", "version = 2\n[pad]\nstart = [\"Start\"]\n",
         [](om_settings_s *s) { s->controls.pad[OM_TARGET_START][0] = 0; }},
        {"another kind keeps", "version = 2\n[pad]\nstart = 7\n", nullptr},
        {"version 1", "version = 1\n[video]\nfog = 100\nblur = true\nhaze = true\n[game]\ncamera_stability = 100\n",
         [](om_settings_s *s) { s->game.camera_stability = 50; }},
        {"no version", "[video]\nfog = 100\nblur = true\n", nullptr},
        {"version 2 unchanged", "version = 2\n[video]\nfog = 100\nblur = true\n[game]\ncamera_stability = 100\n",
         [](om_settings_s *s) { s->fog = 100; s->blur = true; s->game.camera_stability = 100; }},
        {"version as text", "version = \"2\"\n[video]\nblur = true\n", nullptr},
        {"only a root", "blur = true\n", nullptr},
        {"old file: retail movement", "version = 2\n[game.movement]\nmonkey_bar_speed = 100\n",
         [](om_settings_s *s) {
             // A monkey_bar_speed of 100 with no part tables marks an old file, and the parts then
             // get their retail values. The exact number matters: with 101, in a later case,
             // nothing is filled.
             s->game.movement.monkey_bar_speed = 100;
             for (int p = 0; p < OM_MOVE_PARTS; p++)
                 om_settings_part_retail(&s->game.movement, p);
         }},
        {"old file, some parts present", "version = 2\n[game.movement]\nmonkey_bar_speed = 50\n[game.movement.jeep]\n",
         [](om_settings_s *s) {
             // The 50 is clamped to 100 first, and the clamped value is what sets off the fill.
             s->game.movement.monkey_bar_speed = 100;
             for (int p = 0; p < OM_MOVE_PARTS; p++)
                 if (p != OM_MOVE_PART_JEEP)
                     om_settings_part_retail(&s->game.movement, p);
         }},
        {"hero part present and switched", "version = 2\n[game.movement]\nmonkey_bar_speed = 100\n[game.movement.tarko]\n",
         [](om_settings_s *s) { s->game.movement.monkey_bar_speed = 100; }},
        {"hero part present, all off",
         "version = 2\n[game.movement]\nmonkey_bar_speed = 100\n[game.movement.tarko]\njump_fall = false\ngrip = false\n"
         "long_spin = false\nslide = false\nslide_spin = false\nedge_grip = false\nair_jump = false\n",
         [](om_settings_s *s) {
             om_movement_s *m = &s->game.movement;
             m->monkey_bar_speed = 100;
             // Tarko's table is present, so his values come from the file. With these seven
             // switches off the absent parts are filled; in the case before, where the table is
             // empty and his defaults stay on, they are not.
             m->tarko.jump_fall = m->tarko.grip = m->tarko.long_spin = m->tarko.slide = false;
             m->tarko.slide_spin = m->tarko.edge_grip = m->tarko.air_jump = false;
             // Starts at 1 because part 0 is Tarko, whose table is in the file.
             for (int p = 1; p < OM_MOVE_PARTS; p++)
                 om_settings_part_retail(m, p);
         }},
        {"101 fills nothing", "version = 2\n[game.movement]\nmonkey_bar_speed = 101\n",
         [](om_settings_s *s) { s->game.movement.monkey_bar_speed = 101; }},
        {"every table present", "version = 2\n[game.movement]\nmonkey_bar_speed = 100\n" + movement_tables,
         [](om_settings_s *s) { s->game.movement.monkey_bar_speed = 100; }},
        {"movement clamps", "version = 2\n[game.movement.tarko]\njump_height = 999\n[game.movement.jeep]\ngrip_speed = -1\n",
         [](om_settings_s *s) { s->game.movement.tarko.jump_height = 130; s->game.movement.jeep.grip_speed = 100; }},
        {"hub gem", "version = 2\n[game]\nhub_gem = false\n", [](om_settings_s *s) { s->game.hub_gem = false; }},
    };
    int n = 0;
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = folder("load" + std::to_string(n++));
        put(dir + "settings.toml", c.text);
        om_settings_s s, want;
        om_settings_defaults(&s);
        want = s;
        if (c.edit)
            c.edit(&want);
        // A wrong kind, an unknown name or a number out of range does not fail the load. It
        // affects only its own key, which is clamped, cleared or left alone.
        EXPECT_TRUE(om_settings_load(&s, dir.c_str())) << SDL_GetError();
        for (const om_settings_key_s &row : om_settings_keys)
            EXPECT_EQ(memcmp((char *)&s + row.offset, (char *)&want + row.offset, row.size), 0) << row.table << "." << row.key;
    }
}

TEST(SettingsFile, NoVersionMigrates)
{
    std::string dir = folder("noversion");
    put(dir + "settings.toml", "[video]\nfog = 100\nblur = true\nhaze = true\n[game]\ncamera_stability = 100\n");
    om_settings_s s;
    om_settings_defaults(&s);
    ASSERT_TRUE(om_settings_load(&s, dir.c_str()));
    // The expected numbers are written out here instead of taken from the defaults: fog goes from
    // 100 to 40 and camera_stability from 100 to 50.
    EXPECT_EQ(s.fog, 40);
    EXPECT_FALSE(s.blur);
    EXPECT_FALSE(s.haze);
    EXPECT_EQ(s.game.camera_stability, 50);
}

TEST(SettingsFile, UnknownKeysAndTablesSurviveASave)
{
    std::string dir = folder("merge");
    put(dir + "settings.toml", "# my own notes\n"
                               "version = 1\n"
                               "[video]\n"
                               "future_key = [1, \"two\"]   # keep me\n"
                               "fps = 30\n"
                               "[mods]\n"
                               "enabled = true\n"
                               "[game]\n"
                               "hub_gem = true\n"
                               "[pad]\n"
                               "turbo = \"east\"\n");
    om_settings_s s;
    om_settings_defaults(&s);
    ASSERT_TRUE(om_settings_load(&s, dir.c_str()));
    EXPECT_EQ(s.fps, 30);
    // The record has no place for unknown keys, so save has to read the file on the disk again and
    // merge the record's values into it.
    ASSERT_TRUE(om_settings_save(&s, dir.c_str())) << SDL_GetError();
    std::string text = get(dir + "settings.toml");
    // Keys already in the file keep their place and missing ones are added behind them, so fps
    // stays ahead of window. The version is raised to 2, and the comment after future_key is gone.
    EXPECT_NE(text.find("\nversion = 2\n\n[video]\nfuture_key = [1, \"two\"]\nfps = 30\nwindow = \"windowed\"\n"),
              std::string::npos)
        << text;
    // The unknown table stays where it was, between video and game.
    EXPECT_NE(text.find("\n[mods]\nenabled = true\n\n[game]\n"), std::string::npos);
    EXPECT_NE(text.find("[pad]\nturbo = \"east\"\ncross = [\"south\"]\n"), std::string::npos);
    EXPECT_EQ(text.find("hub_gem"), std::string::npos); // at its default: removed
    EXPECT_EQ(text.find("my own notes"), std::string::npos);
    size_t game = text.find("\n[game]\n"), movement = text.find("\n[game.movement]\n");
    size_t tarko = text.find("\n[game.movement.tarko]\n"), audio = text.find("\n[audio]\n");
    // The new movement tables go behind their parent game and ahead of the new audio table.
    EXPECT_TRUE(game < movement && movement < tarko && tarko < audio);
    expect_tomllib_agrees(text);
}

TEST(SettingsFile, AParseErrorMovesTheFileAside)
{
    std::string dir = folder("corrupt");
    const std::string bad = "version = 2\n[video]\nfps = 30\n\n[game]\nplinth = false\nfog = 1.5\n";
    put(dir + "settings.toml", bad);
    om_settings_s s, d;
    om_settings_defaults(&s);
    d = s;
    EXPECT_FALSE(om_settings_load(&s, dir.c_str()));
    EXPECT_STREQ(SDL_GetError(), "line 7: floats and dates are not supported; moved to settings.toml.corrupt");
    // fps = 30 and plinth = false come before the error, yet neither reaches the record.
    EXPECT_EQ(memcmp(&s, &d, sizeof s), 0);
    EXPECT_FALSE(exists(dir + "settings.toml"));
    EXPECT_EQ(get(dir + "settings.toml.corrupt"), bad);
    ASSERT_TRUE(om_settings_save(&s, dir.c_str()));
    // The save starts from a fresh document, so fps has its default and not the 30 of the file
    // moved aside.
    EXPECT_NE(get(dir + "settings.toml").find("fps = \"refresh\""), std::string::npos);

    // A save over a file that does not parse moves it aside as well, next
    // to the first one and never over it; so does a third.
    put(dir + "settings.toml", "[[x]]\n");
    ASSERT_TRUE(om_settings_save(&s, dir.c_str()));
    EXPECT_EQ(get(dir + "settings.toml.corrupt"), bad);
    EXPECT_EQ(get(dir + "settings.toml.corrupt.1"), "[[x]]\n");
    EXPECT_NE(get(dir + "settings.toml").find("version = 2"), std::string::npos);
    put(dir + "settings.toml", "= 3\n");
    EXPECT_FALSE(om_settings_load(&s, dir.c_str()));
    // The first free name is taken: the plain one, then .1, then .2.
    EXPECT_NE(std::string(SDL_GetError()).find("; moved to settings.toml.corrupt.2"), std::string::npos) << SDL_GetError();
    EXPECT_EQ(get(dir + "settings.toml.corrupt"), bad);
    EXPECT_EQ(get(dir + "settings.toml.corrupt.1"), "[[x]]\n");
    EXPECT_EQ(get(dir + "settings.toml.corrupt.2"), "= 3\n");
}

// With every moved-aside name taken the file stays where it is: the load
// and the save fail, and nothing is replaced.
TEST(SettingsFile, WhenEveryAsideNameIsTakenTheFileStays)
{
    // Does not use folder(), which clears only the first four names; this test needs up to 1000
    // gone.
    std::string dir = om_test_tmp("test_settings") + "/taken/";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    put(dir + "settings.toml.corrupt", "first");
    // With the plain name this makes 1000 names taken, and .999 is the last one tried.
    for (int n = 1; n <= 999; n++)
        put(dir + "settings.toml.corrupt." + std::to_string(n), "kept");
    put(dir + "settings.toml", "[[x]]\n");
    om_settings_s s;
    om_settings_defaults(&s);
    EXPECT_FALSE(om_settings_load(&s, dir.c_str()));
    EXPECT_NE(std::string(SDL_GetError()).find("settings.toml.corrupt.999 all exist"), std::string::npos) << SDL_GetError();
    // Replacing the file now would destroy the only copy of a text that could not be read.
    EXPECT_FALSE(om_settings_save(&s, dir.c_str()));
    EXPECT_EQ(get(dir + "settings.toml"), "[[x]]\n");
    EXPECT_EQ(get(dir + "settings.toml.corrupt"), "first");
    EXPECT_EQ(get(dir + "settings.toml.corrupt.999"), "kept");
    EXPECT_FALSE(exists(dir + "settings.toml.corrupt.1000"));
    std::filesystem::remove_all(dir);
}

// The warnings of a load, as the log receives them.
std::vector<std::string> warnings;
void keep_warning(void *, int category, int priority, const char *message)
{
    // Messages of other categories or levels are dropped, because the test compares the complete
    // list of warnings.
    if (category == OM_LOG_APP && priority == SDL_LOG_PRIORITY_WARN)
        warnings.push_back(message);
}

TEST(SettingsFile, AValueNotTakenAsGivenIsLoggedOnce)
{
    // text is put behind a version line, and want lists the exact warnings, in no particular
    // order.
    struct row_s {
        const char *what, *text;
        std::vector<std::string> want;
    };
    // A warning gives the full key, the value as it stands in the file and the value kept, spelled
    // as the file would spell it: an fps of 0 appears as "refresh". In a list of bindings each
    // unknown entry gets its own warning, while a repeated name gets none.
    const row_s rows[] = {
        {"clamped high and low", "[video]\nfps = 5000\nfog = -3\n",
         {"settings: video.fps = 5000 is outside 0 to 1000; 1000 kept", "settings: video.fog = -3 is outside 0 to 100; 0 kept"}},
        {"another kind", "[video]\ninterpolation = 1\nfps = true\n",
         {"settings: video.interpolation = 1 is not a value it takes; true kept",
          "settings: video.fps = true is not a value it takes; \"refresh\" kept"}},
        {"an unknown choice name", "[video]\nwindow = \"Fullscreen\"\n",
         {"settings: video.window = \"Fullscreen\" is not a value it takes; \"windowed\" kept"}},
        {"an invalid text", "[video]\nresolution = \"800y600\"\n",
         {"settings: video.resolution = \"800y600\" is not a value it takes; \"auto\" kept"}},
        {"a movement key", "[game.movement.tarko]\njump_height = 999\n",
         {"settings: game.movement.tarko.jump_height = 999 is outside 100 to 130; 130 kept"}},
        {"binding names", "[pad]\nstart = [\"Start\", 4, \"start\"]\ncross = 7\n",
         {"settings: pad.cross = 7 is not a value it takes; its bindings kept",
          "settings: pad.start: \"Start\" is not a name it takes; skipped", "settings: pad.start: 4 is not a name it takes; skipped"}},
        {"values taken as given say nothing", "[video]\nfps = \"refresh\"\nwindow = \"fullscreen\"\nfog = 100\n"
         "[keyboard]\ncross = [\"Space\", \"Space\"]\n", {}},
    };
    SDL_LogOutputFunction old;
    void *old_data;
    // The log output belongs to the whole process, so the old function is kept here and put back
    // after the loop. An ASSERT inside the loop would return early and leave the hook in place.
    SDL_GetLogOutputFunction(&old, &old_data);
    SDL_SetLogOutputFunction(keep_warning, nullptr);
    // Lets warnings of this category through to the hook even if a higher level was set before.
    SDL_SetLogPriority(OM_LOG_APP, SDL_LOG_PRIORITY_WARN);
    int n = 0;
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        std::string dir = folder("warn" + std::to_string(n++));
        // Version 2 keeps the migration out of the way, which would otherwise reset values such as
        // fog = 100.
        put(dir + "settings.toml", std::string("version = 2\n") + r.text);
        om_settings_s s;
        om_settings_defaults(&s);
        // Cleared right before the load, so that messages from earlier steps do not count.
        warnings.clear();
        EXPECT_TRUE(om_settings_load(&s, dir.c_str()));
        std::vector<std::string> got = warnings;
        std::vector<std::string> want = r.want;
        // Sorting makes the order of the warnings irrelevant, but one that is logged twice still
        // makes the lists differ.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
    SDL_SetLogOutputFunction(old, old_data);
}

TEST(SettingsFile, ATableNamedLikeAKeyCannotBeSaved)
{
    // Each text has a table where save needs a key: version at the root, window in video. Loading
    // passes over it, but TOML cannot hold a key and a table of the same name, so save refuses.
    for (const char *text : {"[version]\n", "[video.window]\nx = 1\n"}) {
        SCOPED_TRACE(text);
        std::string dir = folder("clash");
        put(dir + "settings.toml", text);
        om_settings_s s;
        om_settings_defaults(&s);
        EXPECT_TRUE(om_settings_load(&s, dir.c_str()));
        EXPECT_FALSE(om_settings_save(&s, dir.c_str()));
        // The words are 15 characters long, so this position means that the message ends with
        // them.
        EXPECT_EQ(std::string(SDL_GetError()).find("is also a table"), std::string(SDL_GetError()).size() - 15);
        EXPECT_EQ(get(dir + "settings.toml"), text); // untouched
        EXPECT_FALSE(exists(dir + "settings.toml.tmp"));
    }
}

// What the file and its .tmp sibling held at each push to the disk.
struct synced_s {
    // path is the file being pushed, bytes its content, and main the content of settings.toml at
    // the same moment.
    std::string path, bytes, main;
};
std::vector<synced_s> synced;
// Has to be set to the path of settings.toml before record_sync runs.
std::string synced_main;
// Any value but 0 is returned by record_sync as the errno of a failed push.
int sync_error;
// Takes the place of the function that pushes a file to the disk. It notes the state of the files
// first, then returns the set error without calling fsync, or else the result of a real push: 0 or
// errno.
int record_sync(int fd, const char *path)
{
    // The file is read through its path during the push, so text still waiting in a buffer of the
    // program would be missing from bytes.
    synced.push_back({path, get(path), get(synced_main)});
    return sync_error ? sync_error : fsync(fd) ? errno : 0;
}

TEST(SettingsFile, TheNewTextIsOnTheDiskBeforeItReplacesTheOld)
{
    std::string dir = folder("sync");
    synced_main = dir + "settings.toml";
    om_settings_s s;
    om_settings_defaults(&s);
    // Saved before the hook is in place, so the list will hold only the push of the second save.
    ASSERT_TRUE(om_settings_save(&s, dir.c_str()));
    std::string old = get(synced_main);
    om_settings_sync_fn = record_sync;
    synced.clear();
    s.fog = 55;
    ASSERT_TRUE(om_settings_save(&s, dir.c_str())) << SDL_GetError();
    ASSERT_EQ(synced.size(), 1u);
    EXPECT_EQ(synced[0].path, synced_main + ".tmp");
    // The pushed .tmp file already held the complete new text, equal to settings.toml after the
    // save.
    EXPECT_EQ(synced[0].bytes, get(synced_main));
    // At that moment settings.toml still had the old text, so the replacement comes after the
    // push. In the other order a power loss could leave a new file whose content never reached the
    // disk.
    EXPECT_EQ(synced[0].main, old);
    // If both saves gave the same text, the two checks above would prove nothing.
    EXPECT_NE(old, get(synced_main));

    // A push that fails leaves the old file.
    old = get(synced_main);
    // Another new value, so a replacement in spite of the failed push would show in the file.
    s.fog = 56;
    sync_error = EIO;
    EXPECT_FALSE(om_settings_save(&s, dir.c_str()));
    EXPECT_EQ(std::string(SDL_GetError()), synced_main + ".tmp: cannot write to the disk: " + strerror(EIO));
    EXPECT_EQ(get(synced_main), old);
    EXPECT_FALSE(exists(synced_main + ".tmp"));
    // Both variables are global, so a later save in this process needs the error cleared and a
    // plain fsync in place of the recorder.
    sync_error = 0;
    om_settings_sync_fn = [](int fd, const char *) { return fsync(fd) ? errno : 0; };
}

TEST(SettingsFile, FailuresLeaveTheOldFile)
{
    std::string dir = folder("fail");
    om_settings_s s;
    om_settings_defaults(&s);
    // An unreadable file: a folder where the file should be.
    SDL_CreateDirectory((dir + "settings.toml").c_str());
    // A path that exists but cannot be read is an error, unlike a missing file, which leaves the
    // defaults and succeeds.
    EXPECT_FALSE(om_settings_load(&s, dir.c_str()));
    EXPECT_FALSE(om_settings_save(&s, dir.c_str()));
    SDL_RemovePath((dir + "settings.toml").c_str());
    // A data folder that does not exist: the .tmp file cannot be made.
    EXPECT_FALSE(om_settings_save(&s, (dir + "missing/").c_str()));
    // A missing folder is the same as a missing file to load, so it succeeds where save, which has
    // to create a file, fails.
    EXPECT_TRUE(om_settings_load(&s, (dir + "missing/").c_str()));
}

} // namespace
