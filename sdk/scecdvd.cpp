// The disc-drive calls: the host's files are always there, so each reports
// success at once and does nothing else.
#include "sdk/sceio.h"

int sceCdInit(int mode)
{
    (void)mode;
    return 1;
}

int sceCdMmode(int media)
{
    (void)media;
    return 1;
}

int sceCdDiskReady(int mode)
{
    (void)mode;
    return SCE_CD_READY;
}

int sceFsReset(void)
{
    return 0;
}
