// Terrain: situations, platforms, polls, tracks and wall splines.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

typedef struct {
    int32_t raw[25]; // 0
} tertype;
OM_LAYOUT(tertype, 100, 4, 100, 4);

struct tersurface_s {
    int32_t raw[2]; // 0
};
OM_LAYOUT(struct tersurface_s, 8, 4, 8, 4);

typedef struct {
    int32_t raw[5]; // 0
} TerrainGroupType;
OM_LAYOUT(TerrainGroupType, 20, 4, 20, 4);

typedef struct {
    int32_t raw; // 0
} PlatStatusType;
OM_LAYOUT(PlatStatusType, 4, 4, 4, 4);

typedef struct {
    uint8_t raw0[64];       // 0
    struct kamtx_s *curmtx; // 64
    uint8_t raw68[32];      // 68 (host 72)
} TerrainPlatformType;
OM_LAYOUT(TerrainPlatformType, 100, 4, 104, 8);

typedef struct {
    uint8_t raw0[28];      // 0
    tertype *hitdata[512]; // 28 (host 32)
} TerrainPollType;
OM_LAYOUT(TerrainPollType, 2076, 4, 4128, 8);

typedef struct {
    uint8_t raw0[12];  // 0
    int16_t *model;    // 12 (host 16)
    uint8_t raw16[40]; // 16 (host 24)
} TerrainSituType;
OM_LAYOUT(TerrainSituType, 56, 4, 64, 8);

typedef struct {
    void *ptrid;     // 0
    uint8_t raw4[8]; // 4 (host 8)
} TerrainTrackInfoType;
OM_LAYOUT(TerrainTrackInfoType, 12, 4, 16, 8);

typedef struct {
    TerrainSituType *terr;             // 0
    TerrainPlatformType platdata[128]; // 4 (host 8)
    void *wallinfo;                    // 12804 (host 13320)
    TerrainTrackInfoType TrackInfo[4]; // 12808 (host 13328)
    uint8_t raw12856[13340];           // 12856 (host 13392)
    TerrainPollType pollist[9];        // 26196 (host 26736)
} TerrainSetType;
OM_LAYOUT(TerrainSetType, 44880, 4, 63888, 8);

typedef struct {
    int32_t raw[12289]; // 0
} WallSplineType;
OM_LAYOUT(WallSplineType, 49156, 4, 49156, 4);

// Called by the game's main loop.
void TerrainPlatformOldUpdate(void);
void TerrainPlatformNewUpdate(void);
