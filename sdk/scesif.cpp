// The I/O processor's calls that the engine's disc start-up, module loader
// and sound client make.
#include "sdk/scesif.h"

#include "port/host/om_ee.h"
#include "port/host/om_game.h"
#include "port/host/om_services.h"
#include "port/host/om_stubs.h"

// The handle a bound sound client holds.
enum { OM_SIF_SOUND_HANDLE = 1 };
// The game time one call costs: what the console's transfer to the I/O
// processor and back took.
enum { OM_SIF_CALL_US = 100 };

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

int sceSifBindRpc(sceSifClientData *client, unsigned int server_id, unsigned int mode)
{
    (void)mode;
    client->server = 0;
    if (server_id == SCE_SIF_SOUND_SERVER)
        client->server = OM_SIF_SOUND_HANDLE;
    return 0;
}

// The sound server runs inside the call, on the game thread: the whole sound
// road of a frame happens here. Mode 0 waits for the console's transfer,
// which is a wait point; mode 1 (the once-a-frame update) returns at once.
int sceSifCallRpc(sceSifClientData *client, unsigned int function, unsigned int mode, void *send, int send_size,
                  void *receive, int receive_size, sceSifEndFunc end, void *end_arg)
{
    (void)end;
    (void)end_arg;
    if (!client || client->server != OM_SIF_SOUND_HANDLE)
        return -1;
    om_game_spend_us(OM_SIF_CALL_US);
    om_sound_services.rpc((int)function, send, send_size > 0 ? send_size : 0, receive,
                          receive_size > 0 ? receive_size : 0);
    if (mode == 0)
        om_ee_yield();
    return 0;
}

int sceSifCheckStatRpc(sceSifClientData *client)
{
    (void)client;
    return 0;
}
