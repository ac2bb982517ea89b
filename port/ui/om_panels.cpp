// The overlay's panels. Those whose subjects are not in this build (levels,
// cutscenes, cheats) say so; the settings
// panels (audio, game speed, camera, controls) edit the settings record in
// place, and the main loop applies and saves what changed.
#include "port/ui/om_panels.h"

#include <imgui.h>

#include "port/host/om_hz.h"
#include "port/host/om_log.h"
#include "port/render/gl/om_input.h"
#include "port/ui/om_debug.h"

// Draws the overlay's settings, help and controls panels and registers some of them with
// om_debug_panel. A settings body gets its record through the context pointer, so that record has
// to outlive the panel. Binding a control spans several draws: a click on a cell notes its row and
// column and starts listening, and a later draw fetches the code heard, binds it to that row and
// ends the listening. The listening row and column are globals shared by the cells, the prompt
// line and the Clear button.
#define OM_PANELS_NOT_YET "not in this build yet"

om_panels_run_s om_panels_run;

void om_boot_audio(void *settings)
{
    om_settings_s *s = (om_settings_s *)settings;
    om_debug_slider_int("Master", &s->master_volume, 0, 100);
    // The game's own two volumes live in its options record, saved with the
    // game: the game thread picks a change up from there.
    static const struct {
        const char *label;
        // Stored beside the label because the panel shows Music first while the options record has
        // it second.
        int index;
    } game[] = {{"Music", 1}, {"SFX", 0}};
    for (const auto &g : game) {
        // The slider works on a copy read anew in each draw, and the setter runs only after a
        // change, so an untouched slider does not write over a volume set elsewhere.
        int32_t v = om_options_volume(g.index);
        if (om_debug_slider_int(g.label, &v, 0, 100))
            om_options_set_volume(g.index, v);
    }
    om_debug_slider_int("Voice", &s->voice_volume, 0, 100);
}

void om_boot_speed(void *settings)
{
    om_settings_s *s = (om_settings_s *)settings;
    om_debug_checkbox("Console disc and load times", &s->game.hardware_speed);
    om_debug_checkbox("PAL disc at 60 Hz", &s->game.pal_60hz);
    om_debug_tooltip("plays like the US release, within a few percent of PAL; off: the PAL disc at its own 50 Hz, "
                     "1:1 with the PS2. The US disc always runs at 60 Hz.");
    // Shows the rate in force now, which can differ from the checkbox above until the next start.
    if (om_panels_run.pal)
        om_debug_text("running at %d Hz; a change takes effect at the next start", (int)om_hz);
    else
        om_debug_text("running at %d Hz, the US disc's own rate", (int)om_hz);
}

void om_boot_camera(void *settings)
{
    om_settings_s *s = (om_settings_s *)settings;
    om_debug_slider_int("Jump stability %", &s->game.camera_stability, 0, 100);
    om_debug_tooltip("0 follows the jump as the PS2, 100 holds the height until he lands");
    if (om_panels_run.pad_script)
        om_debug_text("--pad-script plays retail: changes take effect at the next start");
}

static void om_panels_pending(void *unused)
{
    (void)unused;
    om_debug_text(OM_PANELS_NOT_YET);
}

void om_boot_levels(void *unused) { om_panels_pending(unused); }
void om_boot_cutscenes(void *unused) { om_panels_pending(unused); }
void om_boot_minigame(void *unused) { (void)unused; }

static char om_help_folder[1024];

static void om_help_open_folder(void *context)
{
    (void)context;
    char url[1100];
    SDL_snprintf(url, sizeof url, "file://%s", om_help_folder);
    SDL_OpenURL(url);
}

static void om_help_panel(void *context)
{
    (void)context;
    om_debug_text("F1 shows and hides this overlay.");
    ImGui::Text("Data folder: %s", om_help_folder);
}

void om_help_start(SDL_Window *window, const char *data_folder)
{
    (void)window;
    // Copied, so the caller's string may go away afterwards; null becomes an empty text and a path
    // over 1023 characters is cut.
    SDL_strlcpy(om_help_folder, data_folder ? data_folder : "", sizeof om_help_folder);
    om_debug_action("Help", "Open data folder", 0, om_help_open_folder, nullptr);
    om_debug_panel("Help", "Help", om_help_panel, nullptr, false);
}

void om_help_stop(void)
{
    om_help_folder[0] = '\0';
}

void om_cheat_panel_start(void)
{
    om_debug_panel("Gameplay", "Cheats", om_panels_pending, nullptr, false);
}

// ---------------------------------------------------------------- controls

int om_control_listen_row = -1;
int om_control_listen_column = OM_CONTROL_COLUMN_PAD;

static const char *const om_control_prompt_names[OM_PROMPT_STYLES] = {
    "Auto", "Xbox", "PlayStation", "Nintendo", "Steam Deck", "Keyboard",
};

void om_control_panel_text(const uint16_t codes[OM_CONTROL_SLOTS], int column, char *out, size_t size)
{
    enum { OM_CONTROL_TEXT = 96 };
    // Limits the text to 95 characters and the zero even in a larger buffer. The size must be at
    // least 1, since the first byte is written in any case.
    size = size < OM_CONTROL_TEXT ? size : OM_CONTROL_TEXT;
    out[0] = '\0';
    // A zero code ends the list, so a code stored after a zero would not be shown; the slots have
    // to be filled from the front.
    for (int i = 0; i < OM_CONTROL_SLOTS && codes[i]; i++) {
        const char *name = column == OM_CONTROL_COLUMN_KEYS ? om_controls_key_name(codes[i]) : om_input_pad_label(codes[i]);
        if (i > 0)
            SDL_strlcat(out, " / ", size);
        SDL_strlcat(out, name ? name : "?", size);
    }
    if (!out[0])
        SDL_strlcpy(out, "-", size);
}

void om_control_panel_cell(om_controls_s *controls, int row, int column)
{
    char text[96], label[128];
    // The pad column is valid only for rows below OM_CONTROL_PAD_TARGETS; om_control_panel_draw
    // keeps to this.
    const uint16_t *codes = column == OM_CONTROL_COLUMN_KEYS ? controls->keys[row] : controls->pad[row];
    if (om_control_listen_row == row && om_control_listen_column == column)
        SDL_strlcpy(text, "...", sizeof text);
    else
        om_control_panel_text(codes, column, text, sizeof text);
    // The column and row keep cells of equal text apart.
    SDL_snprintf(label, sizeof label, "%s##%c%d", text, column == OM_CONTROL_COLUMN_KEYS ? 'k' : 'p', row);
    if (om_debug_button(label)) {
        // A click while another cell listens moves the listening here, and the other cell keeps
        // its codes.
        om_control_listen_row = row;
        om_control_listen_column = column;
        om_input_listen(column == OM_CONTROL_COLUMN_KEYS ? OM_INPUT_LISTEN_KEYBOARD : OM_INPUT_LISTEN_GAMEPAD);
    }
}

// What listening heard: a code goes alone into the row and leaves every
// other row of its column; Escape ends listening with nothing changed.
static void om_control_panel_heard(om_controls_s *c)
{
    if (om_control_listen_row < 0)
        return;
    int heard = om_input_heard();
    // Negative means nothing heard yet, so the row goes on listening into the next draw. Zero
    // binds nothing but still reaches the reset at the end.
    if (heard < 0)
        return;
    if (heard > 0) {
        if (om_control_listen_column == OM_CONTROL_COLUMN_KEYS)
            om_controls_bind(c->keys, OM_CONTROL_KEY_TARGETS, om_control_listen_row, (uint16_t)heard);
        else
            om_controls_bind(c->pad, OM_CONTROL_PAD_TARGETS, om_control_listen_row, (uint16_t)heard);
    }
    om_control_listen_row = -1;
}

void om_control_panel_draw(void *context)
{
    om_controls_s *c = (om_controls_s *)context;
    // Comes before the cells so that a code just heard already shows in this draw.
    om_control_panel_heard(c);
    om_debug_slider_int("Left stick deadzone %", &c->left_deadzone, 0, OM_INPUT_DEADZONE_MAX);
    om_debug_slider_int("Right stick deadzone %", &c->right_deadzone, 0, OM_INPUT_DEADZONE_MAX);
    om_debug_slider_int("Trigger press point %", &c->trigger_press, 1, 100);
    om_debug_slider_int("Rumble %", &c->rumble, 0, 100);
    // A stored value out of range is shown as Auto, but the record is changed only when the user
    // picks an entry.
    int32_t prompts = c->prompts >= 0 && c->prompts < OM_PROMPT_STYLES ? c->prompts : OM_PROMPTS_AUTO;
    if (om_debug_combo("Button prompts", &prompts, om_control_prompt_names, OM_PROMPT_STYLES))
        c->prompts = prompts;
    if (c->prompts == OM_PROMPTS_AUTO) {
        int style = om_input_prompt_style();
        // A style out of range falls back to the first name, which keeps the index inside the
        // table.
        om_debug_text("prompts now %s", om_control_prompt_names[style >= 0 && style < OM_PROMPT_STYLES ? style : 0]);
    }
    om_pad_state_s last = om_input_last();
    // Sticks are shown as offsets from 128, so a raw 200 reads +72 and a raw 128 reads +0.
    om_debug_text("sticks now %+4d %+4d, %+4d %+4d; triggers %3d %3d", last.lx - 128, last.ly - 128, last.rx - 128,
                  last.ry - 128, last.l2, last.r2);
    const char *pad = om_input_pad_name();
    // The empty label holds the place of the target names. The offsets 8 and 20 are those of the
    // rows below and must change together with them, or the headings no longer stand over their
    // cells.
    om_debug_label("");
    om_debug_same_line(8.0f);
    om_debug_label(pad ? pad : "no gamepad");
    om_debug_same_line(20.0f);
    om_debug_label("Keyboard");
    // The first OM_CONTROL_PAD_TARGETS rows have a pad and a keyboard cell, the others a keyboard
    // cell alone, still at offset 20.
    for (int row = 0; row < OM_CONTROL_KEY_TARGETS; row++) {
        om_debug_label(om_control_targets[row].label);
        if (row < OM_CONTROL_PAD_TARGETS) {
            om_debug_same_line(8.0f);
            om_control_panel_cell(c, row, OM_CONTROL_COLUMN_PAD);
        }
        om_debug_same_line(20.0f);
        om_control_panel_cell(c, row, OM_CONTROL_COLUMN_KEYS);
    }
    if (om_control_listen_row >= 0) {
        bool keys = om_control_listen_column == OM_CONTROL_COLUMN_KEYS;
        om_debug_text("Press a %s for %s; Esc cancels", keys ? "key" : "button or trigger",
                      om_control_targets[om_control_listen_row].label);
        if (om_debug_button("Clear")) {
            // Clear binds code 0, the value that ends a row's list in om_control_panel_text.
            if (keys)
                om_controls_bind(c->keys, OM_CONTROL_KEY_TARGETS, om_control_listen_row, 0);
            else
                om_controls_bind(c->pad, OM_CONTROL_PAD_TARGETS, om_control_listen_row, 0);
            om_control_listen_row = -1;
            // Nothing was heard on this path, so the input side is still listening and has to be
            // switched off along with the row.
            om_input_listen(OM_INPUT_LISTEN_OFF);
        }
    }
    if (om_debug_button("Defaults"))
        om_controls_defaults(c);
}

void om_control_panel_start(om_controls_s *controls)
{
    om_control_listen_row = -1;
    om_debug_panel("Settings", "Controls", om_control_panel_draw, controls, false);
}
