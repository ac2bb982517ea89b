// Visibility data.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct visidata_s {
    struct kagscn_s *sc; // 0
    uint64_t ***vspline; // 4 (host 8)
    uint8_t raw8[12];    // 8 (host 16)
};
OM_LAYOUT(struct visidata_s, 20, 4, 32, 8);

// Called by the game's main loop.
void ApplyVisiTable(struct kagscn_s *scene, struct kavec_s *point);
void ReleaseVisiTable(void);

// Called by the level load and the loading screens.
void BuildVisiTable(void);
