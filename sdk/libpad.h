// The console SDK's pad library on the host: one DualShock 2 in analog mode
// with pressure-sensitive buttons on port 0, slot 0, answered at once from
// the posted host pad state (port/host/om_pad) or a running pad script;
// port 1 reports no controller.
#pragma once

enum {
    // scePadGetState
    scePadStateDiscon = 0,
    scePadStateFindCTP1 = 2,
    scePadStateStable = 6,
    scePadStateError = 99, // not open, or a bad port or slot
    // scePadGetReqState
    scePadReqStateComplete = 0,
    scePadReqStateFaild = 1,
    // scePadInfoMode terms
    InfoModeCurID = 1,
    InfoModeCurExID = 2,
    InfoModeCurExOffs = 3,
    InfoModeIdTbl = 4,
    // scePadInfoAct: the actuator count
    InfoActCount = -1,
};

int scePadPortOpen(int port, int slot, void *buffer);
int scePadPortClose(int port, int slot);
int scePadRead(int port, int slot, unsigned char *report);
int scePadGetState(int port, int slot);
int scePadGetReqState(int port, int slot);
int scePadInfoMode(int port, int slot, int term, int offset);
int scePadInfoAct(int port, int slot, int actuator, int term);
int scePadSetActDirect(int port, int slot, const unsigned char *data);
int scePadSetActAlign(int port, int slot, const unsigned char *data);
int scePadSetMainMode(int port, int slot, int offset, int lock);
int scePadInfoPressMode(int port, int slot);
int scePadEnterPressMode(int port, int slot);
