// The console's remote-call service to its I/O processor. The port has no
// I/O processor: a reboot is done at once, no module can be loaded, and the
// one server a client can bind, the sound driver's, is a function call on
// the game thread.
#pragma once

#include <stdint.h>

// The id the sound client binds to.
enum { SCE_SIF_SOUND_SERVER = 0x12345 };

typedef void (*sceSifEndFunc)(void *arg);

// A client's binding; only its server handle is kept (0 while unbound).
typedef struct sceSifClientData {
    uint32_t server;
} sceSifClientData;

void sceSifInitRpc(unsigned int mode);
int sceSifRebootIop(const char *image);
int sceSifSyncIop(void);
int sceSifLoadModule(const char *path, int arg_length, const char *args);

// Binds the client to the server of that id: the sound server's handle, or
// none for any other id. Returns 0.
int sceSifBindRpc(sceSifClientData *client, unsigned int server_id, unsigned int mode);
// Sends size bytes and receives up to receive_size bytes in one call of the
// bound server: -1 for an unbound client, else 0. Each call costs 100 us of
// game time; mode 0 also lets the game thread's due vblanks through. The end
// function is never called.
int sceSifCallRpc(sceSifClientData *client, unsigned int function, unsigned int mode, void *send, int send_size,
                  void *receive, int receive_size, sceSifEndFunc end, void *end_arg);
// Never busy.
int sceSifCheckStatRpc(sceSifClientData *client);
