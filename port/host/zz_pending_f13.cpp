// Stand-ins until the console file calls, the 50/60 Hz patches and the pad
// scripts land from their own branches.
#include "port/host/zz_pending_f13.h"

#include <string.h>

static om_vfs_s *om_pending_vfs;

void om_shim_file_init(om_vfs_s *vfs)
{
    om_pending_vfs = vfs;
}

om_vfs_s *om_shim_file_vfs(void)
{
    return om_pending_vfs;
}

void om_newlib_init(void) {}

int om_hz = 50;

int om_hz_set(int rate)
{
    om_hz = rate == 60 ? 60 : 50;
    return om_hz;
}

int om_hz_patch(void)
{
    return 0;
}

bool om_pad_script_start(om_vfs_s *vfs, const char *script, int final_level)
{
    (void)vfs;
    (void)final_level;
    return SDL_SetError("%s: pad scripts are not in this build yet", script);
}

bool om_pad_script_is_recording(const char *script)
{
    size_t n = strlen(script);
    return strcmp(script, "auto") == 0 || (n >= 4 && SDL_strcasecmp(script + n - 4, ".ppd") == 0);
}
