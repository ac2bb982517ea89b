// Visibility data.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"

struct kagscn_s;
struct kagspline_s;
struct kainstance_s;
struct kavec_s;

struct visidata_s {
    struct kagscn_s *sc; // 0
    uint64_t ***vspline; // 4 (host 8)
    uint8_t raw8[12];    // 8 (host 16)
};
OM_LAYOUT(struct visidata_s, 20, 4, 32, 8);

// The zones of a level that came without a visibility file: the scene's
// splines named with "vis", closed polygons on the ground plane, each with
// the instances that stand inside it.
enum { VISI_ZONES = 50 };

// A zone's record; its instance pointers follow it in the table's block.
struct vszone_s {
    struct kagspline_s *spl; // 0
    int32_t count;           // 4 (host 8)
};
OM_LAYOUT(struct vszone_s, 8, 4, 16, 8);

extern int32_t vscnt;
extern struct vszone_s *visidat[VISI_ZONES];
extern void *vsdata;

// Called by the game's main loop.
void ApplyVisiTable(struct kagscn_s *scene, struct kavec_s *point);
void ReleaseVisiTable(void);

// Called by the level load and the loading screens.
void BuildVisiTable(struct kagscn_s *scene);
// The instances inside one zone, in instance order, written to list when
// one is given; answers how many there are.
int VSAddObjs(struct kainstance_s **list, struct kagscn_s *scene, struct kagspline_s *spline);
