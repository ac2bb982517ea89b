// Controls: which gamepad buttons and keys stand for each console button and
// stick direction, the names bindings are written by, the unique-binding
// rule, and the button prompts the game's texts show.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

#include <stdint.h>

enum {
    OM_CONTROL_PAD_TARGETS = 16, // cross .. right
    OM_CONTROL_KEY_TARGETS = 24, // also the two sticks' directions
    OM_CONTROL_SLOTS = 4,
    OM_CONTROL_TRIGGER_BASE = 256, // a gamepad code of 256 + SDL3 axis: a trigger
    OM_PROMPTS = 8,                // cross, circle, square, triangle, l1, r1, l2, r2
};

// Console targets in binding order: the first 16 are the pad's buttons.
enum {
    OM_TARGET_CROSS, OM_TARGET_CIRCLE, OM_TARGET_SQUARE, OM_TARGET_TRIANGLE,
    OM_TARGET_L1, OM_TARGET_R1, OM_TARGET_L2, OM_TARGET_R2,
    OM_TARGET_L3, OM_TARGET_R3, OM_TARGET_SELECT, OM_TARGET_START,
    OM_TARGET_UP, OM_TARGET_DOWN, OM_TARGET_LEFT, OM_TARGET_RIGHT,
    OM_TARGET_LEFT_STICK_UP, OM_TARGET_LEFT_STICK_DOWN, OM_TARGET_LEFT_STICK_LEFT, OM_TARGET_LEFT_STICK_RIGHT,
    OM_TARGET_RIGHT_STICK_UP, OM_TARGET_RIGHT_STICK_DOWN, OM_TARGET_RIGHT_STICK_LEFT, OM_TARGET_RIGHT_STICK_RIGHT,
};

// Prompt styles (the setting input.prompts and the style chosen from it).
enum {
    OM_PROMPTS_AUTO, OM_PROMPTS_XBOX, OM_PROMPTS_PLAYSTATION, OM_PROMPTS_NINTENDO, OM_PROMPTS_DECK,
    OM_PROMPTS_KEYBOARD, OM_PROMPT_STYLES
};

// The controls block of the settings record, handed whole to the input code.
struct om_controls_s {
    uint16_t pad[OM_CONTROL_PAD_TARGETS][OM_CONTROL_SLOTS]; // 0: gamepad codes, 0 = empty
    uint16_t keys[OM_CONTROL_KEY_TARGETS][OM_CONTROL_SLOTS]; // 128: SDL scancodes, 0 = empty
    int32_t left_deadzone;  // 320: percent 0..90
    int32_t right_deadzone; // 324: percent 0..90
    int32_t trigger_press;  // 328: percent 1..100
    int32_t rumble;         // 332: percent 0..100
    int32_t prompts;        // 336: OM_PROMPTS_*
};
static_assert(sizeof(om_controls_s) == 340, "the controls block is 340 bytes");

struct om_control_target_s {
    const char *key;   // the key in [pad] and [keyboard]
    const char *label; // for the controls panel
};
extern const om_control_target_s om_control_targets[OM_CONTROL_KEY_TARGETS];
extern const char *const om_control_prompt_keys[OM_PROMPT_STYLES];

struct om_control_button_s {
    uint16_t code;
    const char *name;  // as written in settings.toml
    const char *label;
};
extern const om_control_button_s om_controls_buttons[SDL_GAMEPAD_BUTTON_COUNT]; // codes 1..26
extern const om_control_button_s om_controls_triggers[2];                      // codes 260, 261

// One button prompt: the first of icon, label and glyph that is set is used.
struct om_prompt_s {
    char icon[32];  // an icon of the 3D font's prompt icon set
    char label[16]; // drawn as text
    char glyph;     // 'x', 'o', 's', 't': the console's own symbols; 0 = none
};

// What the input code knows each frame about the device in use.
struct om_prompt_input_s {
    bool keyboard;    // the keyboard was used last
    int32_t type;     // the open gamepad's SDL_GamepadType
    uint16_t vendor;  // its USB ids
    uint16_t product;
    bool handheld;    // om_prompts_on_deck
};

void om_controls_defaults(om_controls_s *controls);
const char *om_controls_pad_name(int code);
const char *om_controls_pad_label(int code);
int om_controls_pad_source(const char *name);
const char *om_controls_key_name(int scancode);
int om_controls_key_source(const char *name);
// Makes code the target's only binding and takes it from every other target.
void om_controls_bind(uint16_t (*bindings)[OM_CONTROL_SLOTS], int targets, int target, uint16_t code);

bool om_prompts_on_deck(void);
int om_prompts_style(int setting, const om_prompt_input_s *input);
void om_prompts_build(int style, const om_controls_s *controls, om_prompt_s out[OM_PROMPTS]);
