// The console SDK's file calls on the virtual file system: console paths on
// the "cdrom0:" and "host0:" devices, small integer descriptors, the SDK's
// negative error codes. Also the disc-drive calls, which have nothing to do
// on the host, and the vsync wait.
#pragma once

#include "port/data/om_vfs.h"

enum { OM_SHIM_FDS = 16 };

// Console open flags: the low two bits are the access.
enum {
    SCE_RDONLY = 0x0001,
    SCE_WRONLY = 0x0002,
    SCE_RDWR = 0x0003,
    SCE_ACCESS = 0x0003,
    SCE_APPEND = 0x0100,
};

// Console error results.
enum {
    SCE_ENOENT = -2,   // the open failed
    SCE_EIO = -5,      // input/output error
    SCE_EBADF = -9,    // bad descriptor
    SCE_EMFILE = -24,  // no free descriptor
};

enum { SCE_CD_BUSY_STATUS = 1 };  // sceIoctl request: the drive's busy status
enum { SCE_CD_READY = 2 };        // sceCdDiskReady: the disc is ready

// The descriptor table: slot i is descriptor i.
extern om_vfs_file_s *om_shim_fds[OM_SHIM_FDS];
extern const om_vfs_s *om_shim_vfs;

// Closes every open descriptor and makes vfs (or none) the calls' file system.
void om_shim_file_init(const om_vfs_s *vfs);
const om_vfs_s *om_shim_file_vfs(void);

int sceOpen(const char *path, int flags);
int sceClose(int fd);
int sceRead(int fd, void *buffer, int length);
int sceWrite(int fd, const void *buffer, int length);
int sceLseek(int fd, int offset, int origin);
int sceIoctl(int fd, int request, void *out);

int sceCdInit(int mode);
int sceCdMmode(int media);
int sceCdDiskReady(int mode);
int sceFsReset(void);

// Waits for the next vblank; the field parity (the edge count's low bit).
int sceGsSyncV(int mode);
