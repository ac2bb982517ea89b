// Stand-in declarations of the console file calls, the 50/60 Hz patches and
// the pad scripts, which are being written on other branches: boot
// preparation calls them through these names. The lead replaces this header
// by the real ones.
#pragma once

#include "port/data/zz_pending_f13.h"

void om_shim_file_init(om_vfs_s *vfs);
om_vfs_s *om_shim_file_vfs(void);
void om_newlib_init(void);

extern int om_hz;
int om_hz_set(int rate);
int om_hz_patch(void);

bool om_pad_script_start(om_vfs_s *vfs, const char *script, int final_level);
bool om_pad_script_is_recording(const char *script);
