// What the entry calls in Parts of the program that later work fills in: the
// tool modes, the windowed run, and the few services the dispatch reads.
// Each of these moves to its own family's header when its body lands.
#pragma once

#include <stddef.h>

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_platform.h"

// The modes. Each returns the process exit code; data_folder is the
// --data-dir text or null (each mode resolves it with om_data_root).
int om_check_scenes(const char *data_folder);
int om_check_disc(const char *data_folder);
int om_scene_check(const char *program, const char *data_folder, const char *scene);
int om_scene(const char *data_folder, const char *scene, Sint32 frames);
int om_capture(const char *data_folder, const char *list, const char *folder, bool hardware_speed);
int om_dump_run(const char *data_folder, const char *list, const char *folder, bool heap, bool hardware_speed);
int om_check_data(const char *data_folder);
int om_boot_check(const char *data_folder, Sint32 vblanks, Sint32 loads, bool stepped, bool hardware_speed);
