// Controls: bindings, their names in settings.toml, and button prompts.
#include "port/host/om_controls.h"

#include <string.h>

// Ties three numberings together: console targets, gamepad codes and keyboard scancodes. Names are
// turned into codes and back by table lookups, om_controls_bind keeps a code on a single target,
// and om_prompts_build turns the first binding of the eight leading targets into an icon, a label
// or a glyph for a style that om_prompts_style picks beforehand. The tables are indexed directly
// by target, style or code, so their row order has to match the header's enums and SDL's button
// order. Nothing here keeps state between calls, and 0 stands for no binding.
const om_control_target_s om_control_targets[OM_CONTROL_KEY_TARGETS] = {
    {"cross", "Cross"},
    {"circle", "Circle"},
    {"square", "Square"},
    {"triangle", "Triangle"},
    {"l1", "L1"},
    {"r1", "R1"},
    {"l2", "L2"},
    {"r2", "R2"},
    {"l3", "L3"},
    {"r3", "R3"},
    {"select", "Select"},
    {"start", "Start"},
    {"up", "D-pad up"},
    {"down", "D-pad down"},
    {"left", "D-pad left"},
    {"right", "D-pad right"},
    {"left_stick_up", "Left stick up"},
    {"left_stick_down", "Left stick down"},
    {"left_stick_left", "Left stick left"},
    {"left_stick_right", "Left stick right"},
    {"right_stick_up", "Right stick up"},
    {"right_stick_down", "Right stick down"},
    {"right_stick_left", "Right stick left"},
    {"right_stick_right", "Right stick right"},
};

// Indexed by the OM_PROMPTS_* values, so "auto" has to stay at 0 and "keyboard" at 5; reordering
// one side alone would change which style a name stands for.
const char *const om_control_prompt_keys[OM_PROMPT_STYLES] = {
    "auto", "xbox", "playstation", "nintendo", "deck", "keyboard",
};

// Code = SDL3 button number + 1.
const om_control_button_s om_controls_buttons[SDL_GAMEPAD_BUTTON_COUNT] = {
    {1 + SDL_GAMEPAD_BUTTON_SOUTH, "south", "South"},
    {1 + SDL_GAMEPAD_BUTTON_EAST, "east", "East"},
    {1 + SDL_GAMEPAD_BUTTON_WEST, "west", "West"},
    {1 + SDL_GAMEPAD_BUTTON_NORTH, "north", "North"},
    {1 + SDL_GAMEPAD_BUTTON_BACK, "back", "Back"},
    {1 + SDL_GAMEPAD_BUTTON_GUIDE, "guide", "Guide"},
    {1 + SDL_GAMEPAD_BUTTON_START, "start", "Start"},
    {1 + SDL_GAMEPAD_BUTTON_LEFT_STICK, "leftstick", "Left stick"},
    {1 + SDL_GAMEPAD_BUTTON_RIGHT_STICK, "rightstick", "Right stick"},
    {1 + SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, "leftshoulder", "Left shoulder"},
    {1 + SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, "rightshoulder", "Right shoulder"},
    {1 + SDL_GAMEPAD_BUTTON_DPAD_UP, "dpup", "D-pad up"},
    {1 + SDL_GAMEPAD_BUTTON_DPAD_DOWN, "dpdown", "D-pad down"},
    {1 + SDL_GAMEPAD_BUTTON_DPAD_LEFT, "dpleft", "D-pad left"},
    {1 + SDL_GAMEPAD_BUTTON_DPAD_RIGHT, "dpright", "D-pad right"},
    {1 + SDL_GAMEPAD_BUTTON_MISC1, "misc1", "Misc 1"},
    {1 + SDL_GAMEPAD_BUTTON_RIGHT_PADDLE1, "rightpaddle1", "Right paddle 1"},
    {1 + SDL_GAMEPAD_BUTTON_LEFT_PADDLE1, "leftpaddle1", "Left paddle 1"},
    {1 + SDL_GAMEPAD_BUTTON_RIGHT_PADDLE2, "rightpaddle2", "Right paddle 2"},
    {1 + SDL_GAMEPAD_BUTTON_LEFT_PADDLE2, "leftpaddle2", "Left paddle 2"},
    {1 + SDL_GAMEPAD_BUTTON_TOUCHPAD, "touchpad", "Touchpad"},
    {1 + SDL_GAMEPAD_BUTTON_MISC2, "misc2", "Misc 2"},
    {1 + SDL_GAMEPAD_BUTTON_MISC3, "misc3", "Misc 3"},
    {1 + SDL_GAMEPAD_BUTTON_MISC4, "misc4", "Misc 4"},
    {1 + SDL_GAMEPAD_BUTTON_MISC5, "misc5", "Misc 5"},
    {1 + SDL_GAMEPAD_BUTTON_MISC6, "misc6", "Misc 6"},
};

// Row 0 is the left trigger and row 1 the right, because om_controls_button finds the row by
// subtracting the left trigger's code: 261 - 260 = 1.
const om_control_button_s om_controls_triggers[2] = {
    {OM_CONTROL_TRIGGER_BASE + SDL_GAMEPAD_AXIS_LEFT_TRIGGER, "lefttrigger", "Left trigger"},
    {OM_CONTROL_TRIGGER_BASE + SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, "righttrigger", "Right trigger"},
};

// Button codes run from 1 so that 0 can mean an empty slot. That is why the last button code
// equals SDL's button count: button 25 has code 26. Trigger codes start above 256 and cannot
// collide with them.
enum {
    OM_PAD_SOUTH = 1 + SDL_GAMEPAD_BUTTON_SOUTH,
    OM_PAD_NORTH = 1 + SDL_GAMEPAD_BUTTON_NORTH,
    OM_PAD_LAST = SDL_GAMEPAD_BUTTON_COUNT,
    OM_PAD_LT = OM_CONTROL_TRIGGER_BASE + SDL_GAMEPAD_AXIS_LEFT_TRIGGER,
    OM_PAD_RT = OM_CONTROL_TRIGGER_BASE + SDL_GAMEPAD_AXIS_RIGHT_TRIGGER,
};

// Defaults, by target: up to two gamepad codes and two scancodes.
struct om_control_default_s {
    // Goes into slot 0 of the target; slots 1 to 3 start empty. It is 0 for the stick directions,
    // which have no row in the pad bindings.
    uint16_t pad;
    uint16_t keys[2];
};
static const om_control_default_s om_controls_default_rows[OM_CONTROL_KEY_TARGETS] = {
    {1 + SDL_GAMEPAD_BUTTON_SOUTH, {SDL_SCANCODE_SPACE, 0}},
    {1 + SDL_GAMEPAD_BUTTON_EAST, {SDL_SCANCODE_C, SDL_SCANCODE_K}},
    {1 + SDL_GAMEPAD_BUTTON_WEST, {SDL_SCANCODE_E, SDL_SCANCODE_J}},
    {1 + SDL_GAMEPAD_BUTTON_NORTH, {SDL_SCANCODE_F, SDL_SCANCODE_I}},
    {1 + SDL_GAMEPAD_BUTTON_LEFT_SHOULDER, {SDL_SCANCODE_Q, 0}},
    {1 + SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, {SDL_SCANCODE_LSHIFT, 0}},
    {OM_PAD_LT, {SDL_SCANCODE_1, 0}},
    {OM_PAD_RT, {SDL_SCANCODE_3, 0}},
    {1 + SDL_GAMEPAD_BUTTON_LEFT_STICK, {0, 0}},
    {1 + SDL_GAMEPAD_BUTTON_RIGHT_STICK, {0, 0}},
    {1 + SDL_GAMEPAD_BUTTON_BACK, {SDL_SCANCODE_TAB, 0}},
    {1 + SDL_GAMEPAD_BUTTON_START, {SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE}},
    {1 + SDL_GAMEPAD_BUTTON_DPAD_UP, {SDL_SCANCODE_UP, 0}},
    {1 + SDL_GAMEPAD_BUTTON_DPAD_DOWN, {SDL_SCANCODE_DOWN, 0}},
    {1 + SDL_GAMEPAD_BUTTON_DPAD_LEFT, {SDL_SCANCODE_LEFT, 0}},
    {1 + SDL_GAMEPAD_BUTTON_DPAD_RIGHT, {SDL_SCANCODE_RIGHT, 0}},
    {0, {SDL_SCANCODE_W, 0}},
    {0, {SDL_SCANCODE_S, 0}},
    {0, {SDL_SCANCODE_A, 0}},
    {0, {SDL_SCANCODE_D, 0}},
    {0, {0, 0}},
    {0, {0, 0}},
    {0, {0, 0}},
    {0, {0, 0}},
};

void om_controls_defaults(om_controls_s *controls)
{
    SDL_zerop(controls);
    for (int t = 0; t < OM_CONTROL_KEY_TARGETS; t++) {
        const om_control_default_s *d = &om_controls_default_rows[t];
        // The pad table has 16 rows against 24 for the keys: without this check, target 16 would
        // be written past its end, into the first key row.
        if (t < OM_CONTROL_PAD_TARGETS)
            controls->pad[t][0] = d->pad;
        controls->keys[t][0] = d->keys[0];
        controls->keys[t][1] = d->keys[1];
    }
    controls->left_deadzone = 0;
    controls->right_deadzone = 0;
    controls->trigger_press = 25;
    controls->rumble = 100;
    controls->prompts = OM_PROMPTS_AUTO;
}

// Gives the table row of a code, or null for 0, for the gap between buttons and triggers and for
// anything else outside both ranges. Code 5 gives row 4, Back.
static const om_control_button_s *om_controls_button(int code)
{
    if (code >= 1 && code <= OM_PAD_LAST)
        return &om_controls_buttons[code - 1];
    if (code == OM_PAD_LT || code == OM_PAD_RT)
        return &om_controls_triggers[code - OM_PAD_LT];
    return nullptr;
}

const char *om_controls_pad_name(int code)
{
    const om_control_button_s *b = om_controls_button(code);
    return b ? b->name : nullptr;
}

const char *om_controls_pad_label(int code)
{
    const om_control_button_s *b = om_controls_button(code);
    return b ? b->label : nullptr;
}

// Compares names exactly, case included, so name must not be null. An unknown name gives 0, the
// same value as an empty slot, and a caller that wants to report a misspelt binding has to test
// for it.
int om_controls_pad_source(const char *name)
{
    for (const om_control_button_s &b : om_controls_buttons)
        if (strcmp(b.name, name) == 0)
            return b.code;
    for (const om_control_button_s &b : om_controls_triggers)
        if (strcmp(b.name, name) == 0)
            return b.code;
    return 0;
}

const char *om_controls_key_name(int scancode)
{
    if (scancode <= 0 || scancode >= SDL_NUM_SCANCODES)
        return nullptr;
    const char *name = SDL_GetScancodeName((SDL_Scancode)scancode);
    // SDL answers with an empty string for a scancode that has no name; turning it into null gives
    // callers one test for both cases.
    return name && *name ? name : nullptr;
}

// SDL's lookup ignores letter case, unlike om_controls_pad_source. An unrecognised name comes back
// as 0, an empty slot.
int om_controls_key_source(const char *name)
{
    SDL_Scancode s = SDL_GetScancodeFromName(name);
    return s == SDL_SCANCODE_UNKNOWN ? 0 : (int)s;
}

void om_controls_bind(uint16_t (*bindings)[OM_CONTROL_SLOTS], int targets, int target, uint16_t code)
{
    // Code 0 skips the sweep: it marks empty slots, so there is no owner to take it from, and the
    // call then just clears the target.
    if (code != 0) {
        for (int t = 0; t < targets; t++) {
            // Rebuilds each row without the code and closes the gap: a row of 5, 7, 9, 0 that
            // loses 7 becomes 5, 9, 0, 0. At most one value is stored per slot read, so kept
            // cannot overflow.
            uint16_t kept[OM_CONTROL_SLOTS] = {};
            int n = 0;
            for (int s = 0; s < OM_CONTROL_SLOTS; s++)
                if (bindings[t][s] != code)
                    kept[n++] = bindings[t][s];
            memcpy(bindings[t], kept, sizeof kept);
        }
    }
    // The target's other bindings go too, whatever they were. target has to lie in 0 .. targets -
    // 1.
    bindings[target][0] = code;
    for (int s = 1; s < OM_CONTROL_SLOTS; s++)
        bindings[target][s] = 0;
}

// ---------------------------------------------------------------- prompts

bool om_prompts_on_deck(void)
{
    const char *v = SDL_getenv("SteamDeck");
    return v && strcmp(v, "1") == 0;
}

enum {
    OM_DECK_VENDOR = 0x28DE, // the handheld PC's built-in controller
    OM_DECK_PRODUCT = 0x1205,
};

// Goes from the most certain evidence to the least: an explicit setting, the keyboard, the
// controller's USB ids, its SDL type, and last whether the machine is the handheld. input is not
// read when the setting is explicit.
int om_prompts_style(int setting, const om_prompt_input_s *input)
{
    if (setting != OM_PROMPTS_AUTO)
        return setting;
    if (input->keyboard)
        return OM_PROMPTS_KEYBOARD;
    // Tested before the type, so that these ids decide the style whatever type SDL reports for the
    // controller.
    if (input->vendor == OM_DECK_VENDOR && input->product == OM_DECK_PRODUCT)
        return OM_PROMPTS_DECK;
    if (input->type >= SDL_GAMEPAD_TYPE_PS3 && input->type <= SDL_GAMEPAD_TYPE_PS5)
        return OM_PROMPTS_PLAYSTATION;
    if (input->type >= SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_PRO && input->type <= SDL_GAMEPAD_TYPE_NINTENDO_SWITCH_JOYCON_PAIR)
        return OM_PROMPTS_NINTENDO;
    // Other pads, such as an Xbox or an unrecognised one, get the Xbox names, except on the
    // handheld, where its own controls' names are shown.
    return input->handheld ? OM_PROMPTS_DECK : OM_PROMPTS_XBOX;
}

// Names per gamepad style (xbox, playstation label text, nintendo, deck) by
// code 1..20; codes 21..26 have none in any style. The playstation face
// buttons are drawn as the console's glyphs instead.
static const char *const om_prompts_pad_names[20][4] = {
    {"xbox_button_color_a", nullptr, "switch_button_b", "steamdeck_button_a"},
    {"xbox_button_color_b", nullptr, "switch_button_a", "steamdeck_button_b"},
    {"xbox_button_color_x", nullptr, "switch_button_y", "steamdeck_button_x"},
    {"xbox_button_color_y", nullptr, "switch_button_x", "steamdeck_button_y"},
    {"xbox_button_view", "SELECT", "switch_button_minus", "steamdeck_button_view"},
    {nullptr, "PS", "switch_button_home", nullptr},
    {"xbox_button_menu", "START", "switch_button_plus", "steamdeck_button_options"},
    {"xbox_ls", "L3", "switch_stick_l_press", "steamdeck_stick_l_press"},
    {"xbox_rs", "R3", "switch_stick_r_press", "steamdeck_stick_r_press"},
    {"xbox_lb", "L1", "switch_button_l", "steamdeck_button_l1"},
    {"xbox_rb", "R1", "switch_button_r", "steamdeck_button_r1"},
    {"xbox_dpad_up", "UP", "switch_dpad_up", "steamdeck_dpad_up"},
    {"xbox_dpad_down", "DOWN", "switch_dpad_down", "steamdeck_dpad_down"},
    {"xbox_dpad_left", "LEFT", "switch_dpad_left", "steamdeck_dpad_left"},
    {"xbox_dpad_right", "RIGHT", "switch_dpad_right", "steamdeck_dpad_right"},
    {"xbox_button_share", nullptr, nullptr, "steamdeck_button_quickaccess"},
    {"xbox_elite_paddle_top_right", nullptr, nullptr, "steamdeck_button_r4"},
    {"xbox_elite_paddle_top_left", nullptr, nullptr, "steamdeck_button_l4"},
    {"xbox_elite_paddle_bottom_right", nullptr, nullptr, "steamdeck_button_r5"},
    {"xbox_elite_paddle_bottom_left", nullptr, nullptr, "steamdeck_button_l5"},
};
static const char *const om_prompts_trigger_names[2][4] = {
    {"xbox_lt", "L2", "switch_button_zl", "steamdeck_button_l2"},
    {"xbox_rt", "R2", "switch_button_zr", "steamdeck_button_r2"},
};
static const char om_prompts_glyphs[4] = {'x', 'o', 's', 't'}; // south, east, west, north

struct om_prompt_key_s {
    uint16_t scancode;
    const char *icon;
};
// Searched from the top by SDL scancode number. Letters, digits and F1 to F12 are absent because
// om_prompts_key builds their icon names; left and right modifiers share an icon, as 224 and 228
// do.
static const om_prompt_key_s om_prompts_keys[] = {
    {40, "keyboard_enter"},        {41, "keyboard_escape"},       {42, "keyboard_backspace"},
    {43, "keyboard_tab"},          {44, "keyboard_space"},        {45, "keyboard_minus"},
    {46, "keyboard_equals"},       {47, "keyboard_bracket_open"}, {48, "keyboard_bracket_close"},
    {49, "keyboard_slash_back"},   {51, "keyboard_semicolon"},    {52, "keyboard_apostrophe"},
    {53, "keyboard_tilde"},        {54, "keyboard_comma"},        {55, "keyboard_period"},
    {56, "keyboard_slash_forward"}, {57, "keyboard_capslock"},    {70, "keyboard_printscreen"},
    {71, "keyboard_scroll_lock"},  {72, "keyboard_pause"},        {73, "keyboard_insert"},
    {74, "keyboard_home"},         {75, "keyboard_page_up"},      {76, "keyboard_delete"},
    {77, "keyboard_end"},          {78, "keyboard_page_down"},    {79, "keyboard_arrow_right"},
    {80, "keyboard_arrow_left"},   {81, "keyboard_arrow_down"},   {82, "keyboard_arrow_up"},
    {83, "keyboard_numlock"},      {87, "keyboard_numpad_plus"},  {88, "keyboard_numpad_enter"},
    {224, "keyboard_ctrl"},        {228, "keyboard_ctrl"},        {225, "keyboard_shift"},
    {229, "keyboard_shift"},       {226, "keyboard_alt"},         {230, "keyboard_alt"},
    {227, "keyboard_win"},         {231, "keyboard_win"},
};

// The fallback entries: the console's glyphs for the face buttons, labels
// for the shoulder buttons.
static const om_prompt_s om_prompts_fallback[OM_PROMPTS] = {
    {"", "", 'x'}, {"", "", 'o'}, {"", "", 's'}, {"", "", 't'},
    {"", "L1", 0}, {"", "R1", 0}, {"", "L2", 0}, {"", "R2", 0},
};

// Upper case, at most 15 of the characters a prompt label can draw.
static void om_prompts_label(char *out, const char *text)
{
    // strchr would also match the string's terminator, but the loop ends before c can be 0, so
    // just the listed characters pass.
    static const char keep[] = " %/?!:.-+_<>(),='";
    // Counts characters kept, not read, so dropped ones use no room. Fifteen and the terminator
    // fill the 16-byte label.
    int n = 0;
    for (const char *s = text; *s && n < 15; s++) {
        char c = *s;
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr(keep, c))
            out[n++] = c;
    }
    out[n] = 0;
}

static void om_prompts_icon(om_prompt_s *e, const char *icon)
{
    SDL_strlcpy(e->icon, icon, sizeof e->icon);
}

// Sets one of glyph, icon or label, and leaves the entry empty for a code in neither table, which
// lets om_prompts_build put in its fallback. style has to be one of the four gamepad styles, since
// it selects the table column.
static void om_prompts_pad(int style, int code, om_prompt_s *e)
{
    int column = style - OM_PROMPTS_XBOX; // 0 xbox, 1 playstation, 2 nintendo, 3 deck
    // The PlayStation column is null for these four codes, so they are settled here; otherwise
    // they would end up as words such as WEST. Code 3, west, gives index 2, the 's' glyph.
    if (style == OM_PROMPTS_PLAYSTATION && code >= OM_PAD_SOUTH && code <= OM_PAD_NORTH) {
        e->glyph = om_prompts_glyphs[code - OM_PAD_SOUTH];
        return;
    }
    const char *name = nullptr;
    bool known = false;
    if (code >= 1 && code <= OM_PAD_LAST) {
        known = true;
        // Codes 21 to 26 are valid but have no row; name stays null and the button's general label
        // is used.
        if (code <= 20)
            name = om_prompts_pad_names[code - 1][column];
    } else if (code == OM_PAD_LT || code == OM_PAD_RT) {
        known = true;
        name = om_prompts_trigger_names[code - OM_PAD_LT][column];
    }
    // In the PlayStation column the strings are text to draw, not icon names, so they go on to the
    // label.
    if (known && name && style != OM_PROMPTS_PLAYSTATION) {
        om_prompts_icon(e, name);
        return;
    }
    // A missing name falls back on the general label: the guide button in Xbox style becomes
    // GUIDE.
    const char *text = known && name ? name : om_controls_pad_label(code);
    if (text)
        om_prompts_label(e->label, text);
}

static void om_prompts_key(int code, om_prompt_s *e)
{
    char icon[32];
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        SDL_snprintf(icon, sizeof icon, "keyboard_%c", 'a' + (code - SDL_SCANCODE_A));
        om_prompts_icon(e, icon);
        return;
    }
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) {
        // SDL numbers the key 0 after 9, nine places from 1, and (9 + 1) % 10 gives 0.
        SDL_snprintf(icon, sizeof icon, "keyboard_%d", (code - SDL_SCANCODE_1 + 1) % 10);
        om_prompts_icon(e, icon);
        return;
    }
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
        SDL_snprintf(icon, sizeof icon, "keyboard_f%d", code - SDL_SCANCODE_F1 + 1);
        om_prompts_icon(e, icon);
        return;
    }
    for (const om_prompt_key_s &k : om_prompts_keys) {
        if (k.scancode == code) {
            om_prompts_icon(e, k.icon);
            return;
        }
    }
    const char *name = om_controls_key_name(code);
    if (name)
        om_prompts_label(e->label, name);
}

// The prompts are the first eight targets in the same order, so t indexes both. A target's
// bindings beyond slot 0 have no influence on its prompt.
void om_prompts_build(int style, const om_controls_s *controls, om_prompt_s out[OM_PROMPTS])
{
    for (int t = 0; t < OM_PROMPTS; t++) {
        om_prompt_s *e = &out[t];
        SDL_zerop(e);
        int code = 0;
        // A style outside both branches, OM_PROMPTS_AUTO included, sets nothing, so its prompts
        // come from the fallback.
        if (style >= OM_PROMPTS_XBOX && style <= OM_PROMPTS_DECK) {
            code = controls->pad[t][0];
            if (code)
                om_prompts_pad(style, code, e);
        } else if (style == OM_PROMPTS_KEYBOARD) {
            code = controls->keys[t][0];
            if (code)
                om_prompts_key(code, e);
        }
        if (!e->icon[0] && !e->label[0] && !e->glyph)
            *e = om_prompts_fallback[t];
    }
}
