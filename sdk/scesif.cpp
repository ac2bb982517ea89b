// The I/O processor's calls that the engine's disc start-up and module
// loader make.
#include "sdk/scesif.h"

#include "port/host/om_stubs.h"

void sceSifInitRpc(unsigned int mode)
{
    (void)mode;
}

// The engine repeats the reboot and its sync until they return nonzero.
int sceSifRebootIop(const char *image)
{
    (void)image;
    return 1;
}

int sceSifSyncIop(void)
{
    return 1;
}

static om_stub_site om_sif_load_site = {"sdk/scesif", "sceSifLoadModule", OM_STUB_SDK, 0, 0, {0}, 0, nullptr};

// There are no I/O-processor modules: the hit is recorded and the engine's
// loader reports the -1 as an unknown error code.
int sceSifLoadModule(const char *path, int arg_length, const char *args)
{
    (void)path;
    (void)arg_length;
    (void)args;
    om_stub_hit(&om_sif_load_site);
    return -1;
}
