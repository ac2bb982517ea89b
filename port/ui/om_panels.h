// The overlay panels the windowed run registers, help, cheats, controls and
// the movement-profile panel.
#pragma once

#include "port/host/om_settings.h"
#include "port/host/sdl3/om_sdl3.h"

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
void om_control_panel_start(om_controls_s *controls);
void om_profiles_start(SDL_Window *window, const char *data_folder, om_movement_s *movement);
void om_profiles_event(const SDL_Event *event);
void om_profiles_stop(void);
