// The console's remote-call service to its I/O processor. The port has no
// I/O processor: a reboot is done at once, and no module can be loaded.
#pragma once

void sceSifInitRpc(unsigned int mode);
int sceSifRebootIop(const char *image);
int sceSifSyncIop(void);
int sceSifLoadModule(const char *path, int arg_length, const char *args);
