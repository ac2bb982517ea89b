// What the entry calls in Parts of the program that later work fills in: the
// tool modes, the windowed run, and the few services the dispatch reads.
// Each of these moves to its own family's header when its body lands.
#pragma once

#include <stddef.h>

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_platform.h"

// The modes. Each returns the process exit code; data_folder is the
// --data-dir text or null (each mode resolves it with om_data_root).
int om_import_save(const char *card, const char *data_folder);
int om_export_save(const char *card, const char *slots, const char *data_folder);
int om_verify(const char *data_folder);
// Negative: the setup finished and left its window open in *window.
int om_setup(const char *data_folder, Sint32 frames, om_window_s *window);
int om_boot(const char *data_folder, int hardware_speed, float aspect, om_window_s *window);

// Pokes and the dump trigger; false after printing why the text is refused.
bool om_poke_start(const char *text);
bool om_dump_after(const char *text);



