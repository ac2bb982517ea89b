// The scene checker's reader: a KA20 scene file image checked with bounded
// reads and indexed (blocks, textures, materials, instances and the geometry
// batches of every object) without building engine records, and its report
// lines and totals.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#define OM_GSC_MAGIC "KA20"
enum {
    OM_GSC_VERSION = 6,
    OM_GSC_HEADER = 16,         // magic, 4 bytes, version (offset 8), 4 bytes
    OM_GSC_BLOCK_HEADER = 8,    // id, signed size (offset 4) including the header
    OM_GSC_MATERIAL_SIZE = 464, // console material record
    OM_GSC_INSTANCE_SIZE = 80,  // console instance record
    OM_GSC_MATERIAL_ATTR_HI = 368, // 32-bit word holding attribute bit 35 (depth-sorted) as bit 3
};

struct om_gsc_block_s {
    uint32_t id; // the block's 4 id bytes, little-endian
    uint32_t offset;
    uint32_t size;
};
struct om_gsc_object_s {
    uint32_t first;
    uint32_t count;
};
struct om_gsc_batch_s {
    uint32_t offset;
    uint32_t size;
    uint32_t material;
    uint8_t face_on;
    uint8_t depth_sorted;
    uint16_t zero;
};
struct om_gsc_texture_s {
    uint32_t offset;
    uint32_t size;
};

struct om_gsc_reader {
    const uint8_t *image;
    uint64_t size;
    om_gsc_block_s *blocks;
    uint32_t block_count;
    uint32_t unknown;
    bool truncated;
    uint32_t materials, material_count;
    uint32_t instances, instance_count;
    om_gsc_object_s *objects;
    uint32_t object_count;
    om_gsc_batch_s *batches;
    uint32_t batch_count;
    om_gsc_texture_s *textures;
    uint32_t texture_count;
    uint32_t block_room, batch_room; // table capacities
};

struct om_gsc_totals {
    uint32_t files, failed, unknown, truncated;
    uint64_t objects, batches, verts, tris, textures;
};

// What tools read of one console material record.
struct om_gsc_mtl_s {
    uint64_t attrib;       // the attribute word
    uint32_t texture;      // the record's texture index
    float r, g, b, alpha;  // 1.0 = full
    int16_t mm_k;
    uint8_t mm_l;
    uint8_t u_mode, v_mode; // the texture-coordinate animation's nibbles
    uint8_t uv[16];         // the animation's values as stored
};

struct om_tex;

bool om_gsc_open(om_gsc_reader *r, const void *image, size_t size);
void om_gsc_close(om_gsc_reader *r);
bool om_gsc_report(om_gsc_reader *r, const char *name, FILE *stream, om_gsc_totals *totals);
void om_gsc_report_total(const om_gsc_totals *totals, FILE *stream);

// Accessors for tools; the check modes do not use them.
bool om_gsc_texture(const om_gsc_reader *r, uint32_t index, om_tex *out);
bool om_gsc_mtl(om_gsc_mtl_s *out, const om_gsc_reader *r, uint32_t index);
bool om_gsc_inst(uint8_t out[72], const om_gsc_reader *r, uint32_t index);
// The vector-unit program that draws a material of this attribute word.
const char *om_gsc_mtl_package(uint64_t attrib);
// The record-count check of a table block (none: nothing to check).
bool om_gsc_table(const om_gsc_reader *r, const om_gsc_block_s *b, uint32_t record, uint32_t *offset,
                  uint32_t *count);
