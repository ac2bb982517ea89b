// kasound: the engine's sound unit.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

enum { KASOUND_FILENAME = 32 };

// One sample of the sound driver's sample list, as the client sends it.
// The same layout on the console and on the host; each field's offset.
struct kasound_filename_info_s {
    char name[KASOUND_FILENAME]; // 0 NUL-terminated, below the archive root
    int32_t rate;                // 32 sample rate
    int32_t loop;                // 36 0 loops, 1 plays once
    int32_t id;                  // 40 0x1000 and above resident, below streamed; -1 ends a list
};
OM_LAYOUT(struct kasound_filename_info_s, 44, 4, 44, 4);

// Set by KaPs2InitIOP; every sound call of the engine does nothing until then.
extern int32_t kasound_irx_loaded;

// Called by the game's main loop.
void KaSoundUpdate(void);
void KaSoundFlushLoops(void);
void KaSoundKillAllAudio(void);
void KaSoundStopStream(int stream);
int KaSoundKeyStatus(int voice);

// Called by the level objects' sound call.
struct kavec_s;
void KaSoundPlay3d(struct kavec_s *position, int id, int left, int right, int pitch);
