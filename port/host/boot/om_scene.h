// The scene modes: the headless check of one scene or model (or of every
// one, each in a child process), and the scene viewer window.
#pragma once

#include "port/data/om_manifest.h"
#include "port/host/sdl3/om_sdl3.h"

enum {
    OM_SCENE_CHECK_FRAMES = 2,      // more swaps than this end the watch
    OM_SCENE_CHECK_WATCH_MS = 29999,
};

int om_scene_check(const char *program, const char *data_folder, const char *scene);
int om_scene(const char *data_folder, const char *scene, Sint32 frames);
// "all": every scene and model of the disc, each checked by a child run of
// this program; known as for om_check_disc_with.
int om_scene_check_all(const char *data_folder, const om_manifest_s *const *known);
// The manifest entry of a path as the command line gives it ("\" read as
// "/"), or null.
const om_manifest_entry_s *om_scene_find(const om_manifest_s *manifest, const char *path);
