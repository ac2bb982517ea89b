// The console file calls over a table of 16 descriptors.
#include "sdk/sceio.h"

#include "port/host/om_ee.h"

#include "port/host/om_log.h"
#include "port/host/om_services.h"

// The console kernel's wait point for console threads (the kernel threads).

om_vfs_file_s *om_shim_fds[OM_SHIM_FDS];
const om_vfs_s *om_shim_vfs;

// Bad-descriptor reports of sceClose and sceLseek: only the run's first one
// is logged, since the engine's loader closes some files twice on purpose.
static unsigned om_shim_bad_fds;

static void om_shim_bad_fd(const char *call, int fd)
{
    if (om_shim_bad_fds++ == 0)
        SDL_LogWarn(OM_LOG_PORT, "%s: no open file %d", call, fd);
}

static om_vfs_file_s *om_shim_fd(int fd)
{
    return fd >= 0 && fd < OM_SHIM_FDS ? om_shim_fds[fd] : nullptr;
}

void om_shim_file_init(const om_vfs_s *vfs)
{
    for (om_vfs_file_s *&f : om_shim_fds) {
        if (f)
            om_data_services.vfs_close(f);
        f = nullptr;
    }
    om_shim_vfs = vfs;
}

const om_vfs_s *om_shim_file_vfs(void)
{
    return om_shim_vfs;
}

int sceOpen(const char *path, int flags)
{
    int fd = 0;
    while (fd < OM_SHIM_FDS && om_shim_fds[fd])
        fd++;
    if (fd == OM_SHIM_FDS)
        return SCE_EMFILE;
    // Read-and-write opens for writing: the game never reads back what it writes.
    int mode = (flags & SCE_ACCESS) == SCE_RDONLY ? OM_VFS_READ : (flags & SCE_APPEND) ? OM_VFS_APPEND : OM_VFS_WRITE;
    om_vfs_file_s *f = om_shim_vfs ? om_data_services.vfs_open(om_shim_vfs, path, mode) : nullptr;
    if (!f)
        return SCE_ENOENT;
    om_shim_fds[fd] = f;
    return fd;
}

int sceClose(int fd)
{
    om_vfs_file_s *f = om_shim_fd(fd);
    if (!f) {
        om_shim_bad_fd("sceClose", fd);
        return 0;
    }
    om_data_services.vfs_close(f);
    om_shim_fds[fd] = nullptr;
    return 0;
}

int sceRead(int fd, void *buffer, int length)
{
    om_vfs_file_s *f = om_shim_fd(fd);
    if (!f)
        return SCE_EBADF;
    om_ee_yield();
    om_sound_services.cd_moved();
    if (length <= 0)
        return 0;
    int64_t n = om_data_services.vfs_read(f, buffer, length);
    return n < 0 ? SCE_EIO : (int)n;
}

int sceWrite(int fd, const void *buffer, int length)
{
    om_vfs_file_s *f = om_shim_fd(fd);
    if (!f)
        return SCE_EBADF;
    if (length <= 0)
        return 0;
    int64_t n = om_data_services.vfs_write(f, buffer, length);
    return n < 0 ? SCE_EIO : (int)n;
}

int sceLseek(int fd, int offset, int origin)
{
    om_vfs_file_s *f = om_shim_fd(fd);
    if (!f) {
        om_shim_bad_fd("sceLseek", fd);
        return 0;
    }
    int64_t at = om_data_services.vfs_seek(f, offset, origin);
    return at < 0 ? SCE_EIO : (int)at;
}

int sceIoctl(int fd, int request, void *out)
{
    (void)fd;
    if (request == SCE_CD_BUSY_STATUS && out)
        *(int *)out = 0; // idle
    return 0;
}
