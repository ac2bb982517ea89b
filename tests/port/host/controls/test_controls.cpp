// Controls: binding names, the unique-binding rule and button prompts.
#include "port/host/om_controls.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

// Slots hold small codes, with 0 for an empty slot. A pad button's code is 1 plus its SDL3 number,
// so 5 is button 4, and an axis's code is 256 plus its number, so 260 is axis 4, the left trigger.
// Key codes are SDL scancodes.
TEST(Controls, DefaultsByTarget)
{
    om_controls_s c;
    // The junk fill lets the zeros checked below prove that the defaults clear those slots, not
    // that the memory happened to be zero.
    memset(&c, 0xAB, sizeof c);
    om_controls_defaults(&c);
    EXPECT_EQ(c.pad[OM_TARGET_CROSS][0], 1);
    EXPECT_EQ(c.pad[OM_TARGET_L2][0], 260);
    EXPECT_EQ(c.pad[OM_TARGET_R2][0], 261);
    EXPECT_EQ(c.pad[OM_TARGET_SELECT][0], 5);
    EXPECT_EQ(c.pad[OM_TARGET_RIGHT][0], 15);
    EXPECT_EQ(c.pad[OM_TARGET_CROSS][1], 0);
    const uint16_t start[4] = {40, 41, 0, 0};
    EXPECT_EQ(memcmp(c.keys[OM_TARGET_START], start, sizeof start), 0);
    EXPECT_EQ(c.keys[OM_TARGET_R1][0], 225);
    EXPECT_EQ(c.keys[OM_TARGET_LEFT_STICK_LEFT][0], 4);
    EXPECT_EQ(c.keys[OM_TARGET_L3][0], 0);
    EXPECT_EQ(c.keys[OM_TARGET_RIGHT_STICK_RIGHT][0], 0);
    EXPECT_EQ(c.trigger_press, 25);
    EXPECT_EQ(c.rumble, 100);
    EXPECT_EQ(c.prompts, OM_PROMPTS_AUTO);
}

TEST(Controls, PadNamesRoundTrip)
{
    int known = 0;
    // The range runs past both groups of codes, buttons from 1 and axes from 256, so the gap
    // between them and the numbers after 261 are tried too.
    for (int code = 0; code < 300; code++) {
        const char *name = om_controls_pad_name(code);
        if (!name) {
            // A code without a name must have no label either, so the two lookups agree on which
            // codes exist.
            EXPECT_EQ(om_controls_pad_label(code), nullptr);
            continue;
        }
        known++;
        EXPECT_EQ(om_controls_pad_source(name), code) << name;
    }
    // The count catches a lost name, which the loop would just skip. SDL3's 26 buttons, codes 1 to
    // 26, and the two triggers, 260 and 261, make 28.
    EXPECT_EQ(known, 28);
    EXPECT_EQ(om_controls_pad_source("South"), 0); // names are exact
    EXPECT_EQ(om_controls_pad_source(""), 0);
    EXPECT_STREQ(om_controls_pad_name(17), "rightpaddle1");
    EXPECT_STREQ(om_controls_pad_label(261), "Right trigger");
}

// SDL2 reports its own button and type numbers; the compat layer maps them
// onto SDL3's, which the file's codes are made of.
TEST(Controls, Sdl2NumbersMapOntoTheCodes)
{
    EXPECT_STREQ(om_controls_pad_name(1 + om_sdl3_gamepad_button(SDL_CONTROLLER_BUTTON_A)), "south");
    EXPECT_STREQ(om_controls_pad_name(1 + om_sdl3_gamepad_button(SDL_CONTROLLER_BUTTON_PADDLE2)), "leftpaddle1");
    EXPECT_STREQ(om_controls_pad_name(1 + om_sdl3_gamepad_button(SDL_CONTROLLER_BUTTON_TOUCHPAD)), "touchpad");
    EXPECT_EQ(om_sdl3_gamepad_button(SDL_CONTROLLER_BUTTON_MAX), SDL_GAMEPAD_BUTTON_INVALID);
    // SDL2 has no second misc button, so the way back from SDL3 must be able to answer "invalid".
    EXPECT_EQ(om_sdl3_controller_button(SDL_GAMEPAD_BUTTON_MISC2), SDL_CONTROLLER_BUTTON_INVALID);
    // Surviving the trip to SDL3 and back means that no two SDL2 buttons share an SDL3 button.
    for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; b++)
        EXPECT_EQ(om_sdl3_controller_button(om_sdl3_gamepad_button((SDL_GameControllerButton)b)), b);
    EXPECT_STREQ(om_controls_pad_name(256 + om_sdl3_gamepad_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT)), "lefttrigger");
    // The last two rows are types that SDL3 has no match for; they become the standard gamepad.
    struct { SDL_GameControllerType sdl2; SDL_GamepadType sdl3; } types[] = {
        {SDL_CONTROLLER_TYPE_UNKNOWN, SDL_GAMEPAD_TYPE_UNKNOWN},
        {SDL_CONTROLLER_TYPE_XBOX360, SDL_GAMEPAD_TYPE_XBOX360},
        {SDL_CONTROLLER_TYPE_PS3, SDL_GAMEPAD_TYPE_PS3},
        {SDL_CONTROLLER_TYPE_PS4, SDL_GAMEPAD_TYPE_PS4},
        {SDL_CONTROLLER_TYPE_PS5, SDL_GAMEPAD_TYPE_PS5},
        {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO, SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO},
        {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR, SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR},
        {SDL_CONTROLLER_TYPE_VIRTUAL, SDL_GAMEPAD_TYPE_STANDARD},
        {SDL_CONTROLLER_TYPE_GOOGLE_STADIA, SDL_GAMEPAD_TYPE_STANDARD},
    };
    for (const auto &t : types)
        EXPECT_EQ(om_sdl3_gamepad_type(t.sdl2), t.sdl3) << t.sdl2;
}

TEST(Controls, KeyNamesAreSdlScancodeNames)
{
    EXPECT_STREQ(om_controls_key_name(SDL_SCANCODE_SPACE), "Space");
    EXPECT_STREQ(om_controls_key_name(SDL_SCANCODE_LSHIFT), "Left Shift");
    EXPECT_EQ(om_controls_key_name(0), nullptr);
    // SDL_NUM_SCANCODES is one past the last valid scancode, so this checks the upper bound as the
    // line before checks 0.
    EXPECT_EQ(om_controls_key_name(SDL_NUM_SCANCODES), nullptr);
    EXPECT_EQ(om_controls_key_source("Return"), SDL_SCANCODE_RETURN);
    EXPECT_EQ(om_controls_key_source("no such key"), 0);
}

// Binding replaces all the target's slots with the one code and removes that code from the other
// targets. Their remaining codes move to the front in their old order, with zeros behind them.
TEST(Controls, BindingIsUnique)
{
    struct Case {
        const char *what;
        uint16_t before[3][4];
        int target;
        uint16_t code;
        uint16_t after[3][4];
    };
    // In the second case 7 goes to target 1: {7, 1, 7, 2} loses both copies and becomes {1, 2, 0,
    // 0}, and {5, 6, 7, 8} becomes {5, 6, 8, 0}. In the last case the target already holds 2 in
    // its second slot; it ends with 2 alone in the first, and its 1 is dropped.
    const Case cases[] = {
        {"south moves from cross to circle", {{1, 3, 0, 0}, {2, 0, 0, 0}, {4, 0, 0, 0}}, 1, 1,
         {{3, 0, 0, 0}, {1, 0, 0, 0}, {4, 0, 0, 0}}},
        {"every copy elsewhere goes, the rest closes up", {{7, 1, 7, 2}, {0, 0, 0, 0}, {5, 6, 7, 8}}, 1, 7,
         {{1, 2, 0, 0}, {7, 0, 0, 0}, {5, 6, 8, 0}}},
        {"code 0 empties only the target", {{1, 0, 0, 0}, {2, 3, 0, 0}, {4, 0, 0, 0}}, 1, 0,
         {{1, 0, 0, 0}, {0, 0, 0, 0}, {4, 0, 0, 0}}},
        {"binding what the target holds leaves it alone", {{1, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, 0, 2,
         {{2, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    };
    for (const Case &c : cases) {
        // om_controls_bind edits the table in place, so it works on a copy of the constant case.
        uint16_t b[3][4];
        memcpy(b, c.before, sizeof b);
        om_controls_bind(b, 3, c.target, c.code);
        EXPECT_EQ(memcmp(b, c.after, sizeof b), 0) << c.what;
    }
}

TEST(Prompts, StyleChoice)
{
    struct Case {
        int setting;
        om_prompt_input_s in;
        int style;
    };
    // A setting other than 0 wins over the input, as the first row shows. With 0, a true first
    // flag gives the keyboard whatever else is set, and PlayStation and Nintendo types give their
    // own style. The PS3 row keeps its style although the last flag is true, while the standard
    // type with that flag becomes Deck. The XBOX360 type becomes Deck through its pair of ids
    // alone.
    const Case cases[] = {
        {OM_PROMPTS_NINTENDO, {true, SDL_GAMEPAD_TYPE_PS5, 0, 0, false}, OM_PROMPTS_NINTENDO},
        {0, {false, SDL_GAMEPAD_TYPE_PS5, 0x054C, 0x0CE6, false}, OM_PROMPTS_PLAYSTATION},
        {0, {false, SDL_GAMEPAD_TYPE_PS3, 0, 0, true}, OM_PROMPTS_PLAYSTATION},
        {0, {false, SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO, 0, 0, false}, OM_PROMPTS_NINTENDO},
        {0, {false, SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR, 0, 0, false}, OM_PROMPTS_NINTENDO},
        {0, {false, SDL_GAMEPAD_TYPE_XBOX360, 0x28DE, 0x1205, false}, OM_PROMPTS_DECK},
        {0, {false, SDL_GAMEPAD_TYPE_XBOXONE, 0, 0, false}, OM_PROMPTS_XBOX},
        {0, {false, SDL_GAMEPAD_TYPE_STANDARD, 0, 0, true}, OM_PROMPTS_DECK},
        {0, {true, SDL_GAMEPAD_TYPE_PS4, 0x28DE, 0x1205, true}, OM_PROMPTS_KEYBOARD},
    };
    for (const Case &c : cases)
        EXPECT_EQ(om_prompts_style(c.setting, &c.in), c.style) << "type " << c.in.type;
}

TEST(Prompts, OnDeckOnlyForOne)
{
    // The variable may be inherited from the shell that runs the tests, so the unset case has to
    // be made first.
    unsetenv("SteamDeck");
    EXPECT_FALSE(om_prompts_on_deck());
    setenv("SteamDeck", "1", 1);
    EXPECT_TRUE(om_prompts_on_deck());
    // "10" would pass a check of the first character alone; the whole value must be "1".
    setenv("SteamDeck", "10", 1);
    EXPECT_FALSE(om_prompts_on_deck());
    // The environment belongs to the whole process, so the variable must not stay behind for later
    // tests.
    unsetenv("SteamDeck");
}

// Turns an entry into one string so that a table row can state both the kind and the value. The
// order matters if more than one field is set: icon, then label, then glyph.
std::string show(const om_prompt_s &e)
{
    if (e.icon[0])
        return std::string("icon ") + e.icon;
    if (e.label[0])
        return std::string("label ") + e.label;
    if (e.glyph)
        return std::string("glyph ") + e.glyph;
    return "empty";
}

TEST(Prompts, Entries)
{
    struct Case {
        int style;
        int target;
        uint16_t code; // the target's first binding (pad or keyboard by style)
        const char *shown;
    };
    // The prompt follows the bound code, not the target: L2 bound to 261 shows R2, and circle
    // bound to 4 shows the triangle glyph. Only an empty or unknown code falls back to the
    // target's own label or glyph. Keys 0 and 1 are both here because SDL numbers 0 after 9.
    const Case cases[] = {
        {OM_PROMPTS_XBOX, OM_TARGET_CROSS, 1, "icon xbox_button_color_a"},
        {OM_PROMPTS_PLAYSTATION, OM_TARGET_CROSS, 1, "glyph x"},
        {OM_PROMPTS_PLAYSTATION, OM_TARGET_CIRCLE, 4, "glyph t"},
        {OM_PROMPTS_NINTENDO, OM_TARGET_CROSS, 1, "icon switch_button_b"},
        {OM_PROMPTS_DECK, OM_TARGET_L2, 260, "icon steamdeck_button_l2"},
        {OM_PROMPTS_PLAYSTATION, OM_TARGET_L2, 261, "label R2"},
        {OM_PROMPTS_PLAYSTATION, OM_TARGET_L1, 6, "label PS"},
        {OM_PROMPTS_XBOX, OM_TARGET_L1, 6, "label GUIDE"},
        {OM_PROMPTS_NINTENDO, OM_TARGET_R1, 19, "label RIGHT PADDLE 2"},
        {OM_PROMPTS_XBOX, OM_TARGET_L1, 22, "label MISC 2"},
        {OM_PROMPTS_PLAYSTATION, OM_TARGET_L1, 22, "label MISC 2"},
        {OM_PROMPTS_NINTENDO, OM_TARGET_L1, 22, "label MISC 2"},
        {OM_PROMPTS_DECK, OM_TARGET_L1, 22, "label MISC 2"},
        {OM_PROMPTS_XBOX, OM_TARGET_L1, 999, "label L1"}, // unknown code: the fallback
        {OM_PROMPTS_XBOX, OM_TARGET_L2, 0, "label L2"},
        {OM_PROMPTS_AUTO, OM_TARGET_CROSS, 1, "glyph x"},
        {OM_PROMPTS_KEYBOARD, OM_TARGET_CROSS, SDL_SCANCODE_SPACE, "icon keyboard_space"},
        {OM_PROMPTS_KEYBOARD, OM_TARGET_CIRCLE, SDL_SCANCODE_K, "icon keyboard_k"},
        {OM_PROMPTS_KEYBOARD, OM_TARGET_L2, SDL_SCANCODE_0, "icon keyboard_0"},
        {OM_PROMPTS_KEYBOARD, OM_TARGET_L2, SDL_SCANCODE_1, "icon keyboard_1"},
        {OM_PROMPTS_KEYBOARD, OM_TARGET_R2, SDL_SCANCODE_F12, "icon keyboard_f12"},
        {OM_PROMPTS_KEYBOARD, OM_TARGET_R1, SDL_SCANCODE_RALT, "icon keyboard_alt"},
        {OM_PROMPTS_KEYBOARD, OM_TARGET_R1, SDL_SCANCODE_KP_MULTIPLY, "label KEYPAD "},
        {OM_PROMPTS_KEYBOARD, OM_TARGET_R1, SDL_SCANCODE_F13, "label F13"},
        {OM_PROMPTS_KEYBOARD, OM_TARGET_TRIANGLE, 0, "glyph t"},
    };
    for (const Case &c : cases) {
        om_controls_s controls;
        om_controls_defaults(&controls);
        // The style decides which table is read, so the code must go into that one; the automatic
        // style reads the pad table.
        if (c.style == OM_PROMPTS_KEYBOARD)
            controls.keys[c.target][0] = c.code;
        else
            controls.pad[c.target][0] = c.code;
        // The build fills one entry per target, so the result is indexed by target below.
        om_prompt_s out[OM_PROMPTS];
        om_prompts_build(c.style, &controls, out);
        EXPECT_EQ(show(out[c.target]), c.shown) << "style " << c.style << " target " << c.target << " code " << c.code;
    }
}

} // namespace
