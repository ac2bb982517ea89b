// The whole-disc checks: every file and DAT member of the imported disc with
// its size and SHA-256, and every scene through the scene checker's reader.
#pragma once

#include "port/data/om_manifest.h"

#define OM_CHECK_NO_DISC "Varlodex: Olmrake: no imported disc (run --import)\n"

int om_check_disc(const char *data_folder);
int om_check_scenes(const char *data_folder);
// The same against a null-terminated list of known releases (null: the
// built-in ones).
int om_check_disc_with(const char *data_folder, const om_manifest_s *const *known);
int om_check_scenes_with(const char *data_folder, const om_manifest_s *const *known);

// True when the path ends in the suffix, ignoring ASCII case.
bool om_check_suffix(const char *path, const char *suffix);

struct om_vfs_s;
// The "no disc" rule: true with the imported disc mounted into *vfs, else
// false after printing the no-disc line.
bool om_check_mount(const char *data_folder, const om_manifest_s *const *known, om_vfs_s *vfs);
