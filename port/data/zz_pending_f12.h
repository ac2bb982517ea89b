// Stand-in declarations of the virtual file system's calls (port/data/om_vfs),
// until that family lands; the pad scripts use them to read demo recordings.
#pragma once

#include "port/host/sdl3/om_sdl3.h"

typedef struct om_vfs_s om_vfs_s;
typedef struct om_vfs_file_s om_vfs_file_s;

om_vfs_file_s *om_vfs_open(om_vfs_s *vfs, const char *path, int mode);
Sint64 om_vfs_read(om_vfs_file_s *file, void *buffer, Sint64 count);
Sint64 om_vfs_size(om_vfs_file_s *file);
void om_vfs_close(om_vfs_file_s *file);
