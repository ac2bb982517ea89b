// The console pad calls on host input (see libpad.h). Every call is answered
// at once: there is no I/O processor to wait for, so every request is
// complete when it returns.
#include "sdk/libpad.h"

#include "port/host/om_pad.h"
#include "port/host/om_padscript.h"

// Answers the pad calls from state shared with the host: om_pad_open marks the open ports,
// om_pad_input holds the current input and om_pad_act the two rumble values. Ports 0 and 1 can
// both be opened, but calls that read or drive a controller return 0 unless port 0 is open. Input
// and rumble are accessed here under the om_pad lock.
enum {
    PAD_ID_DIGITAL = 4,
    PAD_ID_DUALSHOCK = 7,
    PAD_ACTUATORS = 2,
    PAD_REPORT_BYTES = OM_PAD_REPORT_SIZE,
};

// Must pass before om_pad_open[port] is indexed, since it limits port to 0 or 1.
static bool pad_known(int port, int slot)
{
    return (port == 0 || port == 1) && slot == 0;
}

// The controller of port 0, slot 0, once the port is open.
static bool pad_ready(int port, int slot)
{
    return port == 0 && slot == 0 && om_pad_open[0];
}

int scePadPortOpen(int port, int slot, void *buffer)
{
    (void)buffer;
    if (!pad_known(port, slot) || om_pad_open[port])
        return 0;
    om_pad_open[port] = 1;
    return 1;
}

int scePadPortClose(int port, int slot)
{
    if (!pad_known(port, slot) || !om_pad_open[port])
        return 0;
    om_pad_open[port] = 0;
    if (port == 0) { // the rumble stops with the port
        om_pad_lock();
        om_pad_act[0] = 0;
        om_pad_act[1] = 0;
        om_pad_unlock();
    }
    return 1;
}

int scePadRead(int port, int slot, unsigned char *report)
{
    if (!pad_ready(port, slot))
        return 0;
    // A script that supplies a report takes the place of the host input for this read.
    if (om_pad_script_read(report))
        return PAD_REPORT_BYTES;
    om_pad_lock();
    // Copied whole under the lock, so the report is built from one state after the lock is
    // released.
    om_pad_state_s state = om_pad_input;
    om_pad_unlock();
    om_pad_frame(&state, report);
    return PAD_REPORT_BYTES;
}

int scePadGetState(int port, int slot)
{
    if (!pad_known(port, slot) || !om_pad_open[port])
        return scePadStateError;
    return port == 0 ? scePadStateStable : scePadStateDiscon;
}

int scePadGetReqState(int port, int slot)
{
    (void)port;
    (void)slot;
    return scePadReqStateComplete;
}

int scePadInfoMode(int port, int slot, int term, int offset)
{
    if (!pad_ready(port, slot))
        return 0;
    switch (term) {
    case InfoModeCurID:
    case InfoModeCurExID:
        return PAD_ID_DUALSHOCK;
    case InfoModeCurExOffs:
        return 1;
    case InfoModeIdTbl: {
        static const int ids[2] = {PAD_ID_DIGITAL, PAD_ID_DUALSHOCK};
        // Offset -1 asks for the table's length; offsets 0 and 1 give 4 and 7.
        if (offset == -1)
            return 2;
        return offset == 0 || offset == 1 ? ids[offset] : 0;
    }
    default:
        return 0;
    }
}

int scePadInfoAct(int port, int slot, int actuator, int term)
{
    (void)term;
    return pad_ready(port, slot) && actuator == InfoActCount ? PAD_ACTUATORS : 0;
}

int scePadSetActDirect(int port, int slot, const unsigned char *data)
{
    if (!pad_ready(port, slot))
        return 0;
    om_pad_lock();
    // Needs at least two bytes in data; both change under one lock.
    om_pad_act[0] = data[0];
    om_pad_act[1] = data[1];
    om_pad_unlock();
    return 1;
}

int scePadSetActAlign(int port, int slot, const unsigned char *data)
{
    (void)data;
    // The alignment is not stored: scePadSetActDirect takes bytes 0 and 1 in fixed order.
    return pad_ready(port, slot) ? 1 : 0;
}

int scePadSetMainMode(int port, int slot, int offset, int lock)
{
    (void)offset;
    (void)lock;
    // Nothing changes here, so scePadInfoMode goes on reporting 7.
    return pad_ready(port, slot) ? 1 : 0;
}

int scePadInfoPressMode(int port, int slot)
{
    return pad_ready(port, slot) ? 1 : 0;
}

int scePadEnterPressMode(int port, int slot)
{
    return pad_ready(port, slot) ? 1 : 0;
}
