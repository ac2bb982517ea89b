// Stand-ins until the virtual file system lands: nothing opens, so a pad
// script "auto" falls back to the built-in sweep.
#include "port/data/zz_pending_f12.h"

om_vfs_file_s *om_vfs_open(om_vfs_s *, const char *path, int)
{
    SDL_SetError("%s: the virtual file system is not in this build yet", path);
    return nullptr;
}

Sint64 om_vfs_read(om_vfs_file_s *, void *, Sint64)
{
    return -1;
}

Sint64 om_vfs_size(om_vfs_file_s *)
{
    return -1;
}

void om_vfs_close(om_vfs_file_s *) {}
