// The overlay panels the windowed run registers, help, cheats, controls and
// the movement panels (their tables: om_movement.h; the profile manager:
// om_profiles.h).
#pragma once

#include "port/host/om_settings.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/ui/om_profiles.h"

// Panel bodies; the context is the settings record (none for the last three).
void om_boot_audio(void *settings);
void om_boot_speed(void *settings);
void om_boot_camera(void *settings);
void om_boot_movement(void *settings);
void om_boot_pemi(void *settings);
void om_boot_mech(void *settings);
void om_boot_submarine(void *settings);
void om_boot_jeep(void *settings);
void om_boot_kwyll(void *settings);
void om_boot_firefly(void *settings);
void om_boot_plane(void *settings);
void om_boot_spacefighter(void *settings);
void om_boot_levels(void *unused);
void om_boot_cutscenes(void *unused);
void om_boot_minigame(void *unused);

void om_help_start(SDL_Window *window, const char *data_folder);
void om_help_stop(void);
void om_cheat_panel_start(void);

// The Controls panel: its body (the context is the settings' controls), one
// binding cell, and a cell's text: the codes by name joined by " / ", "?"
// for a code without a name, "-" for an empty row.
enum { OM_CONTROL_COLUMN_PAD = 0, OM_CONTROL_COLUMN_KEYS = 1 };
void om_control_panel_start(om_controls_s *controls);
void om_control_panel_draw(void *controls);
void om_control_panel_cell(om_controls_s *controls, int row, int column);
void om_control_panel_text(const uint16_t codes[OM_CONTROL_SLOTS], int column, char *out, size_t size);
// The row listened for (-1: none) and its column.
extern int om_control_listen_row;
extern int om_control_listen_column;

// What the boot tells the panels of the run.
struct om_panels_run_s {
    bool pal;        // the disc is the PAL release
    bool pad_script; // a pad script plays
};
extern om_panels_run_s om_panels_run;
