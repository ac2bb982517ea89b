// The Audio, Game Speed, Camera and Controls panels drawn through the
// overlay without back ends: what they show, and what the Controls panel's
// listening does to the bindings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "port/host/om_hz.h"
#include "port/render/gl/om_input.h"
#include "port/ui/om_panels.h"
#include "tests/port/ui/settings/om_panel_capture.h"
#include "tests/support/om_test_services.h"

namespace {

// Gives each test default settings, no listened row and a running overlay. The bindings' listening
// state and om_hz are globals, so they are set back here rather than left to the next test.
struct Panels : ::testing::Test {
    om_panel_capture_s capture = {};
    om_settings_s settings;
    void SetUp() override
    {
        om_test_services_doubles();
        om_settings_defaults(&settings);
        om_panels_run = {};
        om_control_listen_row = -1;
        om_input_listen(OM_INPUT_LISTEN_OFF);
        ASSERT_TRUE(om_panel_capture_start(&capture, "test_settings_panels")) << SDL_GetError();
    }
    void TearDown() override
    {
        // The overlay holds a pointer to capture, so it is stopped while the fixture still exists.
        om_panel_capture_stop();
        om_input_listen(OM_INPUT_LISTEN_OFF);
        // Tests here also set 50, which would otherwise stay for whatever runs next in the
        // process.
        om_hz = 60;
    }
    // Body and context are set first because the wrapper reads them from the capture on each draw.
    // The text returned is that of the last frame, so a body that changes state while drawing
    // needs frames = 1 to be seen after a single pass.
    std::string draw(om_debug_fn body, void *context, int frames = 3)
    {
        capture.body = body;
        capture.context = context;
        om_panel_capture_frames(&capture, frames);
        return capture.text;
    }
};

// What each panel shows in each state of the run.
TEST_F(Panels, EachPanelShowsItsControlsAndTheTextsOfTheRun)
{
    static const struct {
        const char *what;
        om_debug_fn body;
        bool pal, pad_script;
        int hz;
        std::vector<const char *> shown, hidden;
    } rows[] = {
        {"audio: the game's volumes between master and voice", om_boot_audio, false, false, 60,
         {"Master", "Music", "SFX", "Voice"}, {}},
        {"PAL disc", om_boot_speed, true, false, 50,
         {"PAL disc at 60 Hz", "running at 50 Hz; a change takes effect at the next start"}, {"the US disc's own rate"}},
        {"PAL disc at 60", om_boot_speed, true, false, 60, {"running at 60 Hz; a change"}, {}},
        {"US disc", om_boot_speed, false, false, 60, {"running at 60 Hz, the US disc's own rate"}, {"next start"}},
        {"camera, played by hand", om_boot_camera, false, false, 60, {"Jump stability %"}, {"--pad-script"}},
        {"camera under a pad script", om_boot_camera, false, true, 60,
         {"Jump stability %", "--pad-script plays retail: changes take effect at the next start"}, {}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // Filled in member order, pal and then pad_script; a swap would compile, as both are bool.
        om_panels_run = {r.pal, r.pad_script};
        om_hz = r.hz;
        std::string text = draw(r.body, &settings);
        for (const char *s : r.shown)
            EXPECT_TRUE(om_panel_has(text, s)) << s << " in\n" << text;
        for (const char *s : r.hidden)
            EXPECT_FALSE(om_panel_has(text, s)) << s << " in\n" << text;
    }
}

// The Music and SFX sliders show the game's options record, not a settings
// field.
TEST_F(Panels, TheGameVolumesAreReadFromTheGamesOptions)
{
    // Index 1 is the music volume and index 0 the SFX volume, the reverse of the order in which
    // the panel shows them.
    om_options_set_volume(1, 37);
    om_options_set_volume(0, 81);
    settings.master_volume = 12;
    settings.voice_volume = 64;
    std::string text = draw(om_boot_audio, &settings);
    // Four different two-digit values tell the sliders apart, and their positions in the text give
    // the order on the panel: Master 12, Music 37, SFX 81, Voice 64.
    size_t master = text.find("12"), music = text.find("37"), sfx = text.find("81"), voice = text.find("64");
    ASSERT_NE(music, std::string::npos) << text;
    ASSERT_NE(sfx, std::string::npos) << text;
    EXPECT_LT(master, music);
    EXPECT_LT(music, sfx);
    EXPECT_LT(sfx, voice);
}

TEST_F(Panels, TheControlsPanelNamesNoGamepadAndThePromptsInForce)
{
    om_controls_s *c = &settings.controls;
    c->prompts = OM_PROMPTS_AUTO;
    // With the prompts on auto the panel names the style in force, here "prompts now Keyboard". A
    // fixed choice such as Nintendo below leaves that text out.
    om_input_style = OM_PROMPTS_KEYBOARD;
    // The Controls panel takes the controls block as its context, where the other panels take the
    // whole settings.
    std::string text = draw(om_control_panel_draw, c);
    for (const char *s : {"Left stick deadzone %", "Right stick deadzone %", "Trigger press point %", "Rumble %",
                          "Button prompts", "prompts now Keyboard", "no gamepad", "Keyboard", "Cross",
                          "Right stick right", "Defaults", "sticks now"})
        EXPECT_TRUE(om_panel_has(text, s)) << s << " in\n" << text;
    // SetUp left no row listened for, so the listening prompt must be absent.
    EXPECT_FALSE(om_panel_has(text, "Esc cancels"));
    c->prompts = OM_PROMPTS_NINTENDO;
    text = draw(om_control_panel_draw, c);
    EXPECT_TRUE(om_panel_has(text, "Nintendo"));
    EXPECT_FALSE(om_panel_has(text, "prompts now"));
    // SetUp does not reset this global, so the test does it.
    om_input_style = 0;
}

// What listening hears, from the bindings before: a code moves to the row
// alone, Escape and nothing yet change nothing.
TEST_F(Panels, AHeardCodeMovesToTheListenedRowAlone)
{
    enum { K = SDL_SCANCODE_K, J = SDL_SCANCODE_J, SPACE = SDL_SCANCODE_SPACE, Q = SDL_SCANCODE_Q };
    // In the first case K is heard for Cross. Cross loses Space and holds K alone, L1 goes from J
    // and K to J, and Triangle keeps Q. A binding thus replaces the whole listened row and takes
    // the code away from the row that had it.
    static const struct {
        const char *what;
        int row, column, heard;
        // -1 stands for no row.
        int listening_after; // the row still listened for
        // row: codes before -> after (keyboard column unless pad)
        struct {
            // Every case fills all three entries. A left-out entry would be zeroed to row 0 with
            // no codes, and the check below would then demand that row 0 be empty.
            int row;
            std::vector<uint16_t> before, after;
        } keys[3];
    } rows[] = {
        {"a key another row uses moves", OM_TARGET_CROSS, OM_CONTROL_COLUMN_KEYS, K, -1,
         {{OM_TARGET_CROSS, {SPACE}, {K}}, {OM_TARGET_L1, {J, K}, {J}}, {OM_TARGET_TRIANGLE, {Q}, {Q}}}},
        {"a row edited by hand keeps its four codes while another row is bound", OM_TARGET_CROSS,
         OM_CONTROL_COLUMN_KEYS, K, -1,
         {{OM_TARGET_CROSS, {}, {K}}, {OM_TARGET_TRIANGLE, {Q, J, SPACE, SDL_SCANCODE_A},
                                       {Q, J, SPACE, SDL_SCANCODE_A}}, {OM_TARGET_L1, {}, {}}}},
        {"...until it is rebound", OM_TARGET_TRIANGLE, OM_CONTROL_COLUMN_KEYS, K, -1,
         {{OM_TARGET_TRIANGLE, {Q, J, SPACE, SDL_SCANCODE_A}, {K}}, {OM_TARGET_CROSS, {K}, {}}, {OM_TARGET_L1, {}, {}}}},
        {"a stick direction of the keyboard column", OM_TARGET_RIGHT_STICK_RIGHT, OM_CONTROL_COLUMN_KEYS, J, -1,
         {{OM_TARGET_RIGHT_STICK_RIGHT, {}, {J}}, {OM_TARGET_LEFT_STICK_UP, {J}, {}}, {OM_TARGET_L1, {}, {}}}},
        {"Escape changes nothing", OM_TARGET_CROSS, OM_CONTROL_COLUMN_KEYS, OM_INPUT_HEARD_CANCEL, -1,
         {{OM_TARGET_CROSS, {SPACE}, {SPACE}}, {OM_TARGET_L1, {K}, {K}}, {OM_TARGET_TRIANGLE, {}, {}}}},
        {"nothing heard yet keeps listening", OM_TARGET_CROSS, OM_CONTROL_COLUMN_KEYS, OM_INPUT_HEARD_NOTHING,
         OM_TARGET_CROSS, {{OM_TARGET_CROSS, {SPACE}, {SPACE}}, {OM_TARGET_L1, {K}, {K}}, {OM_TARGET_TRIANGLE, {}, {}}}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // Starts from empty bindings, so that no default key can collide with the codes of the
        // case.
        om_controls_s c = {};
        for (const auto &k : r.keys)
            for (size_t i = 0; i < k.before.size(); i++)
                c.keys[k.row][i] = k.before[i];
        om_control_listen_row = r.row;
        om_control_listen_column = r.column;
        // Stands in for a real key press: the panel reads the heard source from here when it
        // draws.
        om_input_heard_source = r.heard;
        // One frame has to be enough to take the code and, except when nothing was heard, to end
        // the listening.
        draw(om_control_panel_draw, &c, 1);
        EXPECT_EQ(om_control_listen_row, r.listening_after);
        for (const auto &k : r.keys) {
            std::vector<uint16_t> after(c.keys[k.row], c.keys[k.row] + OM_CONTROL_SLOTS);
            std::vector<uint16_t> want = k.after;
            // Compares the whole row and not just its first codes, so a code left behind in a
            // later slot fails: {K} becomes K followed by zeros.
            want.resize(OM_CONTROL_SLOTS, 0);
            EXPECT_EQ(after, want) << "row " << k.row;
        }
        // The last case leaves its row listened for, so the listening is ended by hand.
        om_control_listen_row = -1;
    }
}

// The gamepad column binds within its 16 rows: a trigger moves from R2 to
// Cross and the keyboard's rows keep their codes.
TEST_F(Panels, AGamepadCodeMovesWithinTheGamepadColumn)
{
    om_controls_s c = {};
    c.pad[OM_TARGET_R2][0] = 261;
    c.pad[OM_TARGET_CROSS][0] = 1;
    // Shows that the search for the old owner of a code stays in its own column: 261 leaves R2 in
    // the pad table but must remain here in the keyboard table.
    c.keys[OM_TARGET_CROSS][0] = 261; // a scancode of the same number
    om_control_listen_row = OM_TARGET_CROSS;
    om_control_listen_column = OM_CONTROL_COLUMN_PAD;
    om_input_heard_source = 261;
    draw(om_control_panel_draw, &c, 1);
    EXPECT_EQ(c.pad[OM_TARGET_CROSS][0], 261);
    // The old code 1 was replaced by 261 in the first slot, not pushed along to the second.
    EXPECT_EQ(c.pad[OM_TARGET_CROSS][1], 0);
    EXPECT_EQ(c.pad[OM_TARGET_R2][0], 0);
    EXPECT_EQ(c.keys[OM_TARGET_CROSS][0], 261);
    EXPECT_EQ(om_control_listen_row, -1);
}

// A click on a cell listens for its row and column and tells the input
// layer which; the cell then shows "..." and the panel the prompt and Clear.
TEST_F(Panels, AClickedCellListensAndShowsThePrompt)
{
    // Static, as is column below, because the lambda has to convert to a plain function pointer
    // and so can capture nothing.
    static om_controls_s c;
    om_controls_defaults(&c);
    static int column;
    // Draws the cell and nothing after it, which makes it the last item and therefore the target
    // of the click.
    auto one_cell = [](void *) { om_control_panel_cell(&c, OM_TARGET_SQUARE, column); };
    for (int col : {OM_CONTROL_COLUMN_KEYS, OM_CONTROL_COLUMN_PAD}) {
        SCOPED_TRACE(col);
        column = col;
        // The first pass ends with its cell still listened for; the second has to start from a
        // cell with its plain text.
        om_control_listen_row = -1;
        std::string text = draw(one_cell, nullptr);
        EXPECT_FALSE(om_panel_has(text, "..."));
        // Uses the box recorded by the draw just above, so nothing else may be drawn in between.
        om_panel_capture_click(&capture);
        EXPECT_EQ(om_control_listen_row, OM_TARGET_SQUARE);
        EXPECT_EQ(om_control_listen_column, col);
        // The input layer is told only which device to listen to; the row and column stay with the
        // panel.
        EXPECT_EQ(om_input_listening, col == OM_CONTROL_COLUMN_KEYS ? OM_INPUT_LISTEN_KEYBOARD : OM_INPUT_LISTEN_GAMEPAD);
        EXPECT_TRUE(om_panel_has(draw(one_cell, nullptr), "..."));
        text = draw(om_control_panel_draw, &c);
        EXPECT_TRUE(om_panel_has(text, col == OM_CONTROL_COLUMN_KEYS ? "Press a key for Square; Esc cancels"
                                                            : "Press a button or trigger for Square; Esc cancels"))
            << text;
        EXPECT_TRUE(om_panel_has(text, "Clear"));
    }
    om_control_listen_row = -1;
}

// Clear empties the listened row and stops listening in the input layer.
TEST_F(Panels, ClearEmptiesTheRowAndStopsListening)
{
    static om_controls_s c;
    om_controls_defaults(&c);
    // Without a code to begin with, the check after the click would pass even if Clear did
    // nothing.
    ASSERT_NE(c.keys[OM_TARGET_CIRCLE][0], 0);
    // Sets by hand the state that a click on the Circle cell would leave, since the panel offers
    // Clear while a row is listened for.
    om_control_listen_row = OM_TARGET_CIRCLE;
    om_control_listen_column = OM_CONTROL_COLUMN_KEYS;
    om_input_listen(OM_INPUT_LISTEN_KEYBOARD);
    // The Clear button is the item before Defaults: draw the panel up to it.
    auto up_to_clear = [](void *) {
        om_control_panel_draw(&c);
    };
    draw(up_to_clear, nullptr);
    // The last item is Defaults; Clear stands on the line above it.
    float line = capture.max.y - capture.min.y + ImGui::GetStyle().ItemSpacing.y;
    // Moves the box up by one item height plus the spacing. The shift lasts only until the next
    // frame records the box again, which is enough because the click works out its position before
    // it runs a frame.
    capture.min.y -= line;
    capture.max.y -= line;
    om_panel_capture_click(&capture);
    EXPECT_EQ(c.keys[OM_TARGET_CIRCLE][0], 0);
    EXPECT_EQ(om_control_listen_row, -1);
    EXPECT_EQ(om_input_listening, OM_INPUT_LISTEN_OFF);
    EXPECT_NE(c.keys[OM_TARGET_CROSS][0], 0) << "the other rows keep theirs";
}

// Cell texts without a gamepad: generic names, scancode names, "?" for a
// code without a name, "-" for an empty row.
TEST(ControlCells, TextsWithoutAGamepad)
{
    // A gamepad still held from an earlier test would change the names expected below.
    om_input_shutdown();
    // Gamepad button codes are SDL's button number plus one, which leaves 0 for an empty slot: 1
    // is South (SDL's 0) and 4 is North (SDL's 3). The trigger's 261 lies beyond the buttons.
    static const struct {
        const char *what;
        int column;
        std::vector<uint16_t> codes;
        const char *text;
    } rows[] = {
        {"empty", OM_CONTROL_COLUMN_KEYS, {}, "-"},
        {"empty gamepad row", OM_CONTROL_COLUMN_PAD, {}, "-"},
        {"two keys", OM_CONTROL_COLUMN_KEYS, {SDL_SCANCODE_K, SDL_SCANCODE_SPACE}, "K / Space"},
        {"a scancode without a name", OM_CONTROL_COLUMN_KEYS, {SDL_SCANCODE_K, 500}, "K / ?"},
        {"generic face names and a trigger", OM_CONTROL_COLUMN_PAD, {1, 4, 261}, "South / North / Right trigger"},
        {"a gamepad code without a name", OM_CONTROL_COLUMN_PAD, {300}, "?"},
        {"four codes", OM_CONTROL_COLUMN_KEYS,
         {SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C, SDL_SCANCODE_D}, "A / B / C / D"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // Slots the case does not fill stay 0 and add no part to the text: K, Space, 0, 0 reads "K
        // / Space", and a row of zeros reads "-".
        uint16_t codes[OM_CONTROL_SLOTS] = {};
        for (size_t i = 0; i < r.codes.size(); i++)
            codes[i] = r.codes[i];
        char text[96];
        om_control_panel_text(codes, r.column, text, sizeof text);
        EXPECT_STREQ(text, r.text);
    }
}

// With a gamepad attached its face labels name the codes, and its name heads
// the column.
TEST(ControlCells, TextsWithAVirtualGamepad)
{
    // SDL can drop joystick input while none of the program's windows has the focus, and this test
    // has none of its own.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMEPAD), 0) << SDL_GetError();
    om_input_shutdown();
    SDL_VirtualJoystickDesc desc;
    // Zeroes the description and sets its version, so the members not assigned below are 0.
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    // Six axes are two for each stick and one for each trigger; fifteen buttons reach from South
    // to the right of the directional pad in SDL's numbering.
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.name = "test pad";
    SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(id, 0) << SDL_GetError();
    SDL_Event e;
    // Attaching only queues SDL's events. The input layer takes up the pad when it is handed them,
    // so the queue is emptied before om_input_pad is checked.
    while (SDL_PollEvent(&e))
        om_input_event(&e);
    ASSERT_NE(om_input_pad, nullptr);
    EXPECT_STREQ(om_input_pad_name(), "test pad");
    // Code 1 read "South" without a gamepad and reads "A" now, while the trigger keeps its generic
    // name.
    uint16_t codes[OM_CONTROL_SLOTS] = {1, 2, 260, 0};
    char text[96];
    om_control_panel_text(codes, OM_CONTROL_COLUMN_PAD, text, sizeof text);
    EXPECT_STREQ(text, "A / B / Left trigger");
    // Lets go of the pad before its device is detached.
    om_input_shutdown();
    SDL_DetachVirtualJoystick(id);
    // Empties the queue of the removal events, so that no later test receives them.
    while (SDL_PollEvent(&e))
        om_input_event(&e);
    SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
}

} // namespace
