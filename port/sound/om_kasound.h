// The sound driver's side that the rest of the program starts and informs:
// which file system its disc streams read, its clock, whether disc
// transfers keep the console drive's timing, and when the disc was read
// elsewhere.
#pragma once

#include <stdint.h>

#include "port/data/om_vfs.h"

typedef uint64_t (*om_kasound_time_fn)(void);

typedef struct om_kasound_s {
    const om_vfs_s *vfs;
    om_kasound_time_fn time;
    bool hardware_speed;
    bool head_lost;    // the drive head is no longer where the stream left it
} om_kasound_s;
extern om_kasound_s om_kasound;

void om_kasound_init(const om_vfs_s *vfs, om_kasound_time_fn time);
void om_kasound_cd_moved(void);
void om_kasound_set_hardware_speed(bool flag);
// The sound driver's server: runs one remote call of the sound client (its
// function number, the packet and the room for the 512-byte reply, sizes in
// bytes) on the game thread.
void om_kasound_rpc(int function, const void *send, int send_size, void *receive, int receive_size);

// True when the console file calls' file system holds an imported disc of an
// "NTSC" release.
bool om_disc_ntsc(void);
