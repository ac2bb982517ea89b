// port/assets/om_ghg: the GHG model loader. A model file is read whole into
// a load buffer and stays there (matrices, index tables, names and shadow
// shapes are used in place); the model record and its texture-animation
// environments are side records filed under the console range behind the
// file, and everything else (materials, joints, layers, objects, geometries,
// collision and shadow records) lives in the model's arena of zero-filled
// blocks. Geometry and skin packets are decoded once into host meshes and
// queued for upload.
//
// The arena dies with the model (KaHGobjDestroy) or with the side heap, when
// the game reuses the console range the model claimed: then the model's
// materials leave the material list, its textures and animations go, and its
// meshes, skins and blocks are handed to the GPU job queue to be freed.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ka3d/kahgobj.h"
#include "port/data/om_heap.h"

enum {
    OM_GHG_HEADER = 144,
    OM_GHG_VERSION = 0,
    OM_GHG_MODEL = 132,   // console bytes of the model record
    OM_GHG_TEXANIMENV = 236,
    OM_GHG_ALIGN = 16,
    OM_GHG_TEXTURE = 16,  // least bytes of a console texture record
    OM_GHG_MTL = 464,
    OM_GHG_JOINT = 96,
    OM_GHG_MATRIX = 64,
    OM_GHG_POI = 80,
    OM_GHG_LAYER = 20,
    OM_GHG_GOBJ = 92,     // the file's part of a console kagobj_s
    OM_GHG_GOBJ_FULL = 108,
    OM_GHG_GEOM = 16,
    OM_GHG_SHADOW = 16,
    OM_GHG_ELLIPSOID = 48,
    OM_GHG_CYLINDER = 64,
    OM_GHG_SHADOWMESH = 8,
    OM_GHG_SHADOWVTX = 16,
    OM_GHG_COLLIDE = 8,
    OM_GHG_COLLISION = 8,
    OM_GHG_SPHERE = 20,
    OM_GHG_TEXANIM = 32,
    OM_GHG_BLOCK = 65536,
    OM_GHG_FIRST_ITEMS = 64,
    OM_GHG_FIRST_MODELS = 64,
    OM_GHG_SHADOW_END = 0xFF,
};

// A GPU object of the model and the job kind that frees it.
typedef struct om_ghg_item_s {
    void *object;
    uint32_t kind;
} om_ghg_item_s;

typedef struct alignas(16) om_ghg_block_s {
    struct om_ghg_block_s *next;
    size_t used, cap;
    // the data follows, 16-aligned
} om_ghg_block_s;

typedef struct om_ghg_arena_s {
    om_ghg_block_s *blocks; // the newest first
    om_ghg_item_s *items;
    uint32_t nitems, capitems;
    struct KAHGOBJ_s *model;
    om_heap_side_s *side;
} om_ghg_arena_s;

// The arenas of the live models.
extern om_ghg_arena_s **om_ghgs;
extern uint32_t om_nghgs, om_ghgcap;

uint32_t om_ghg_count(void);

// The game reused a model's console range: the side heap with the model
// record goes, and the model's arena with it (om_heap_services.side_free,
// next to the scene loader's). A side that holds no model is left alone.
void om_ghg_side_free(om_heap_side_s *side);

// A model already in memory: the bytes are copied to *cursor rounded up to
// 16 (inside a load buffer) and parsed; null for a length below 1 or above
// 2147483647.
struct KAHGOBJ_s *om_ghg_read_image(void **cursor, const void *bytes, int64_t length, const char *name);
// Parses the file bytes at file (16-aligned, inside a load buffer with room
// bytes from file on); *cursor moves past the model's console records.
struct KAHGOBJ_s *om_ghg_parse(uint8_t *file, uint32_t length, uint64_t room, const char *name, void **cursor);
