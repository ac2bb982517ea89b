// Game objects, splines, effects and file headers.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "ka3d/kagscn.h"

struct objtab_s {
    struct kahspecial_s obj; // 0
    struct kagscn_s **scene; // 8 (host 16)
    uint8_t raw12[4];        // 12 (host 24)
    char *name;              // 16 (host 32)
    int64_t raw24;           // 24 (host 40)
};
OM_LAYOUT(struct objtab_s, 32, 8, 48, 8);

struct spltab_s {
    struct kagspline_s *spl; // 0
    char *name;              // 4 (host 8)
    uint8_t raw8[4];         // 8 (host 16)
    int64_t raw16;           // 16 (host 24)
};
OM_LAYOUT(struct spltab_s, 24, 8, 32, 8);

struct splinepath_s {
    struct kagspline_s *spl; // 0
    uint8_t raw4[44];        // 4 (host 8)
};
OM_LAYOUT(struct splinepath_s, 48, 4, 56, 8);

struct texanimref_s {
    void *script;    // 0
    uint8_t raw4[4]; // 4 (host 8)
    int64_t raw8;    // 8 (host 16)
};
OM_LAYOUT(struct texanimref_s, 16, 8, 24, 8);

struct gdeb_s {
    uint8_t raw0[4]; // 0
    char *name;      // 4 (host 8)
    int64_t raw8;    // 8 (host 16)
};
OM_LAYOUT(struct gdeb_s, 16, 8, 24, 8);

struct grobo_s {
    int32_t raw[19]; // 0
};
OM_LAYOUT(struct grobo_s, 76, 4, 76, 4);

struct newgrobo_s {
    int32_t raw[9]; // 0
};
OM_LAYOUT(struct newgrobo_s, 36, 4, 36, 4);

struct jointctrl_s {
    int32_t raw[13]; // 0
};
OM_LAYOUT(struct jointctrl_s, 52, 4, 52, 4);

struct faceon_s {
    int32_t raw[16]; // 0
};
OM_LAYOUT(struct faceon_s, 64, 4, 64, 4);

struct cloud_s {
    int16_t raw[3]; // 0
};
OM_LAYOUT(struct cloud_s, 6, 2, 6, 2);

struct winfo_s {
    int32_t raw[20]; // 0
};
OM_LAYOUT(struct winfo_s, 80, 4, 80, 4);

struct wscr_s {
    int32_t raw[8]; // 0
};
OM_LAYOUT(struct wscr_s, 32, 4, 32, 4);

typedef struct {
    int32_t raw[13]; // 0
} OffType;
OM_LAYOUT(OffType, 52, 4, 52, 4);

typedef struct {
    int32_t raw[6657]; // 0
} OffFileType;
OM_LAYOUT(OffFileType, 26628, 4, 26628, 4);

struct BmpFileHeader {
    int32_t raw[4]; // 0
};
OM_LAYOUT(struct BmpFileHeader, 16, 4, 16, 4);

struct BmpInfoHeader {
    int32_t raw[10]; // 0
};
OM_LAYOUT(struct BmpInfoHeader, 40, 4, 40, 4);

struct FxSpriteSet {
    int32_t raw[231]; // 0
};
OM_LAYOUT(struct FxSpriteSet, 924, 4, 924, 4);

struct FxSprite2Set {
    int32_t raw[215]; // 0
};
OM_LAYOUT(struct FxSprite2Set, 860, 4, 860, 4);

// Called by the game's main loop.
void InitPlayerEvents(void);
void ResetPlayerEvents(void);
void ResetGates(void);
void ResetRings(void);
void DrawRings(void);
void ResetProjectiles(void);
void UpdateProjectiles(void);
void DrawProjectiles(void);
void DrawCarpet(void);
