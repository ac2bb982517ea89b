// Crates and crate groups.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "ka3d/kagscn.h"

struct crate_s {
    uint8_t raw0[20];        // 0
    struct crate_s *linked;  // 20 (host 24)
    struct crate_s *trigger; // 24 (host 32)
    uint8_t raw28[12];       // 28 (host 40)
};
OM_LAYOUT(struct crate_s, 40, 4, 56, 8);

struct cratecube_s {
    struct crate_s *model; // 0
    uint8_t raw4[140];     // 4 (host 8)
};
OM_LAYOUT(struct cratecube_s, 144, 4, 152, 8);

struct crateeditor_s {
    struct kahspecial_s obj; // 0
    uint8_t raw8[4];         // 8 (host 16)
    char *name;              // 12 (host 24)
    uint8_t raw16[4];        // 16 (host 32)
};
OM_LAYOUT(struct crateeditor_s, 20, 4, 40, 8);

struct crategroup_s {
    int32_t raw[12]; // 0
};
OM_LAYOUT(struct crategroup_s, 48, 4, 48, 4);

// Called by the game's main loop.
void InitCrateExplosions(void);
void ResetCrates(void);
void UpdateCrates(void);
void DrawCrates(void);
void UpdateCrateExplosions(void);
void DrawCrateExplosions(void);
void CloseCrates(void);
// 1 when the body touches a crate; mode 1 breaks it, 2 breaks it unless it
// is a checkpoint, exclamation or nitro-switch crate, 0 only tests.
int HitCrates(struct obj_s *body, int mode);

// Called by the level load and the loading screens.
int ReadCrateData(void);

// The highest crate top at or below a point, 2000000 none.
float CrateTopBelow(struct kavec_s *point);
// 1 when the segment meets a crate drawn last frame; the nearest hit's
// fraction in temp_ratio (1 when none).
int CrateRayCast(struct kavec_s *from, struct kavec_s *to);
void ReadInCrateData(void);
void InitCrates(void);

// Marks the checkpoint crates behind a rail position as opened.
void OpenPreviousCheckpoints(int rail, int along, float fraction);
