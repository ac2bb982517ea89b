// Special terrain: spheres, boxes and upright cylinders that scene instances
// carry as collision shapes beside the polygon terrain, read in place from
// the terrain file's special block (TarkoDataPtr).
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"

struct kagscn_s;

// The block: int32 object count, then the objects one after another.
enum {
    SPT_OBJECT_HEADER = 16, // int32 instance, int16 shapes, uint8 flags, 1 byte, float radius, int32 size
    SPT_SHAPE_HEADER = 8,   // int32 type, int32 id
    SPT_SPHERE = 1,         // centre, radius: 24 bytes
    SPT_BOX = 2,            // box matrix, min, max: 96 bytes
    SPT_CYLINDER = 3,       // base centre, height, radius: 28 bytes
    SPT_SPHERE_SIZE = 24,
    SPT_BOX_SIZE = 96,
    SPT_CYLINDER_SIZE = 28,
    SPT_LOCAL_FRAME = 1,    // object flags: it has box shapes and needs its local frame
};

// What CreateSpecialTerrainData builds in the caller's arena; the table of
// one object pointer per scene instance follows it. A host-only record.
typedef struct {
    const uint8_t *block;
    struct kagscn_s *scene;
    const uint8_t **table;
} SpecialTerrainType;

SpecialTerrainType *CreateSpecialTerrainData(void *unused, struct kagscn_s *scene, void **cursor);
int SpecialTerrainCollideCheck(const struct kavec_s *p, const SpecialTerrainType *st, struct kavec_s *normal,
                               int *id, float radius);
int SpecialTerrainInstanceCollideCheck(const struct kavec_s *p, float radius, const uint8_t *object,
                                       const struct kamtx_s *m, struct kavec_s *normal, int *id);
