// Debris: chunks, keys, DMA buffers and render records.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

union debchannel_u {
    int32_t raw; // 0
};
OM_LAYOUT(union debchannel_u, 4, 4, 4, 4);

struct debchunk_s {
    int32_t raw[264]; // 0
};
OM_LAYOUT(struct debchunk_s, 1056, 4, 1056, 4);

struct debcolkey_s {
    int32_t raw[4]; // 0
};
OM_LAYOUT(struct debcolkey_s, 16, 4, 16, 4);

struct debdma_s {
    int32_t raw[536]; // 0
};
OM_LAYOUT(struct debdma_s, 2144, 4, 2144, 4);

struct debinfo_s {
    uint8_t raw0[17];                   // 0
    int16_t raw18;                      // 18
    uint8_t raw20[708];                 // 20
    struct debdma_s *DmaDebTypePointer; // 728
    uint8_t raw732[65];                 // 732 (host 736)
    int32_t raw800;                     // 800 (host 804)
    uint8_t raw804[48];                 // 804 (host 808)
};
OM_LAYOUT(struct debinfo_s, 852, 4, 856, 8);

struct debkey_s {
    int32_t raw[2]; // 0
};
OM_LAYOUT(struct debkey_s, 8, 4, 8, 4);

struct debkeydatatype_s {
    struct debchunk_s *chunks[256]; // 0
    uint8_t raw1024[168];           // 1024 (host 2048)
    void (*genptr)(void);           // 1192 (host 2216)
    void (*gencode)(void);          // 1196 (host 2224)
    struct debkeydatatype_s *next;  // 1200 (host 2232)
    struct debkeydatatype_s *prev;  // 1204 (host 2240)
    uint8_t raw1208[178];           // 1208 (host 2248)
};
OM_LAYOUT(struct debkeydatatype_s, 1388, 4, 2432, 8);

struct debpart_s {
    int32_t raw[8]; // 0
};
OM_LAYOUT(struct debpart_s, 32, 4, 32, 4);

struct debrender_s {
    struct debchunk_s *chunk;         // 0
    struct debinfo_s *debinfo;        // 4 (host 8)
    struct debkeydatatype_s *debdata; // 8 (host 16)
    uint8_t raw12[76];                // 12 (host 24)
};
OM_LAYOUT(struct debrender_s, 88, 4, 104, 8);

struct debrissphere_s {
    int32_t raw[4]; // 0
};
OM_LAYOUT(struct debrissphere_s, 16, 4, 16, 4);

struct debsound_s {
    int32_t raw[3]; // 0
};
OM_LAYOUT(struct debsound_s, 12, 4, 12, 4);

struct debtri_s {
    int32_t raw[8]; // 0
};
OM_LAYOUT(struct debtri_s, 32, 4, 32, 4);

// Called by the game's main loop.
void DebrisSetup(void);
void DebrisRegisterCutoffCameraVec(struct kavec_s *vec);
int LookupDebrisEffect(const char *name);
int DebrisFindAllOfType(int type, struct kavec_s **out, int count, int first, int with_chunks);
void Debris(int flag);
void DebrisDraw(int paused);
int DebrisCollisionCheck(struct kavec_s *position, float radius);
