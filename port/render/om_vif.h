// Load-time decoding of the console's vector-unit-1 geometry chains: a geom
// is a chain of DMA tags whose payload is VIF codes that unpacked vertex data
// into VU memory and started a microprogram per batch. The host has no vector
// unit, so each chain is run once here into host vertex and index arrays that
// the GL backend uploads unchanged.
//
// Three kinds of geom: vertex strips (om_vif_decode), the depth-sorted
// triangle blocks of the ordering table (om_vif_otbatch) and camera-facing
// sprite sets (om_vif_sprites). Every decoder returns false with a "vif: "
// reason left by SDL_SetError; offsets in the reasons are hexadecimal, in the
// geom for DMA tags and in the flattened code stream for VIF codes.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The vertex-buffer layout the backend uploads as it is (stride 28).
typedef struct om_mesh_vertex {
    float x, y, z; // 0
    float w;       // 12: fourth word of a 32-bit position; the lit programs' normal x
    int16_t s, t;  // 16: texcoords, 4.12 fixed point
    int16_t p, q;  // 20: normal y and z for the lit programs
    uint8_t r, g, b, a; // 24: colour as unpacked, 0 to 255
} om_mesh_vertex;
static_assert(sizeof(om_mesh_vertex) == 28, "om_mesh_vertex is the backend's 28-byte vertex");

// One geom's triangles. Allocated zeroed by its loader and filled by one
// decoder; the GL names belong to the backend's upload job.
typedef struct om_mesh {
    om_mesh_vertex *vertices; // all vertices of all batches, in stream order
    uint32_t *indices;        // three per triangle
    uint32_t vertex_count;
    uint32_t triangle_count;
    uint32_t batch_count;     // strip batches kicked, or ordering-table blocks decoded
    uint32_t vertex_capacity;
    uint32_t index_capacity;  // in triangles for strips, in single indices for OT blocks
    bool texcoord_offset;     // texcoords came under STMOD 1: the console added the row to them
    uint8_t inline_arrays;    // OM_MESH_INLINE_*: arrays inside the mesh's own block, freed with it
    uint32_t vertex_array, vertex_buffer, index_buffer;
} om_mesh;
enum { OM_MESH_INLINE_VERTICES = 1, OM_MESH_INLINE_INDICES = 2 };

// A face-on or face-Y sprite: the quad reaches size_x and size_y from the
// point on each side.
typedef struct om_sprite {
    float x, y, z;       // 0
    float size_x, size_y; // 12
    uint8_t r, g, b, a;  // 20
} om_sprite;
static_assert(sizeof(om_sprite) == 24, "om_sprite is the backend's 24-byte sprite");

typedef struct om_sprite_set {
    om_sprite *sprites;
    uint32_t count;
    uint32_t capacity;
    bool face_y; // the batches ran the face-Y program rather than face-on
    uint32_t vertex_array, buffers[2];
} om_sprite_set;

// ---------------------------------------------------------------- console formats
enum {
    OM_VIF_DMA_TAG_SIZE = 16,
    OM_VIF_DMA_ID_CNT = 1,
    OM_VIF_DMA_ID_NEXT = 2,
    OM_VIF_DMA_ID_REF = 3,
    OM_VIF_DMA_ID_CALL = 5,
    OM_VIF_DMA_ID_RET = 6,
    OM_VIF_DMA_ID_END = 7,

    OM_VIF_NOP = 0x00,
    OM_VIF_STCYCL = 0x01,
    OM_VIF_OFFSET = 0x02,
    OM_VIF_BASE = 0x03,
    OM_VIF_ITOP = 0x04,
    OM_VIF_STMOD = 0x05,
    OM_VIF_MSKPATH3 = 0x06,
    OM_VIF_MARK = 0x07,
    OM_VIF_FLUSHE = 0x10,
    OM_VIF_FLUSH = 0x11,
    OM_VIF_FLUSHA = 0x13,
    OM_VIF_MSCAL = 0x14,
    OM_VIF_MSCALF = 0x15,
    OM_VIF_MSCNT = 0x17,
    OM_VIF_STMASK = 0x20,
    OM_VIF_STROW = 0x30,
    OM_VIF_STCOL = 0x31,
    OM_VIF_MPG = 0x4A,
    OM_VIF_DIRECT = 0x50,
    OM_VIF_DIRECTHL = 0x51,
    OM_VIF_UNPACK = 0x60, // 0x60 to 0x7F: vl bits 0-1, vn bits 2-3, mask bit 4

    OM_VIF_UNPACK_USN = 0x4000, // IMMEDIATE bit 14
    OM_VIF_UNPACK_FLG = 0x8000, // IMMEDIATE bit 15

    // The strip microprogram's VU memory, in quadwords.
    OM_VIF_STRIP_HEADER = 2,
    OM_VIF_STRIP_POSITION = 3,
    OM_VIF_STRIP_TEXCOORD = 4,
    OM_VIF_STRIP_COLOUR = 5,
    OM_VIF_STRIP_GIFTAG = 210,
    OM_VIF_STRIP_PROGRAM = 0x300,

    // The sprite microprograms' VU memory, in quadwords.
    OM_VIF_SPRITE_HEADER = 1,
    OM_VIF_SPRITE_POINT = 4,
    OM_VIF_SPRITE_SIZE = 5,
    OM_VIF_SPRITE_COLOUR = 6,
    OM_VIF_SPRITE_FACEON = 0x304,
    OM_VIF_SPRITE_FACEY = 0x306,

    OM_VIF_OT_HEADER = 16,   // triangle count, 12 bytes unused
    OM_VIF_OT_TRIANGLE = 160, // 16 bytes unused, three 48-byte vertices
    OM_VIF_OT_VERTEX = 48,    // position 4 floats, texcoord 4 s32, colour 4 s32
};

// One VIF code and one UNPACK as the decoders read them; shared with the
// skinned-batch decoder, whose DMA list is walked differently.
typedef struct om_vif_code {
    uint32_t cmd;       // bits 24-30; the interrupt bit is ignored
    uint32_t num;       // bits 16-23
    uint32_t immediate; // bits 0-15
} om_vif_code;

typedef struct om_vif_unpack {
    uint32_t cmd;
    uint32_t vl, vn;    // component width 32 >> vl (vl 3: 5 bits), vn + 1 components
    bool masked;
    bool usn;
    uint32_t address;   // quadwords; FLG (double-buffer relative) is not needed here
    uint32_t num;       // elements, 1 to 256
    size_t bytes;       // data behind the code, a multiple of 4
    const uint8_t *data;
} om_vif_unpack;

// A little-endian word.
uint32_t om_vif_rd32(const uint8_t *p);
// The code in the four bytes at p.
om_vif_code om_vif_code_at(const uint8_t *p);
// An UNPACK code and the data that follows it; the caller checks that
// bytes fit behind the code.
om_vif_unpack om_vif_unpack_of(om_vif_code c, const uint8_t *data);
// Bits of one component: 32, 16, 8, or 5 for vl 3.
uint32_t om_vif_width(uint32_t vl);

// Flattens a geom's DMA chain (CNT, NEXT, ending at RET or END) into one VIF
// code stream: each tag's two VIF codes, then its data. Owned by the caller
// (SDL_free); null on failure.
uint8_t *om_vif_chain(const void *geom, size_t size, size_t *stream_size);

// Appends the geom's strips to the mesh. A mesh without arrays gets them at
// the size its strips need (none when they have no vertices or triangles),
// or doubled from 256 when they are large; a mesh with arrays grows them by
// doubling. On failure the counts are put back; heap arrays that grew keep
// their size.
bool om_vif_decode(om_mesh *mesh, const void *geom, size_t size);
// A new mesh of the geom's strips, as om_vif_decode gives a fresh one, in
// one heap block with the arrays that fit it: freed by om_vif_free and
// SDL_free like any mesh. Null on failure, the reason left.
om_mesh *om_vif_decode_new(const void *geom, size_t size);

// Appends one ordering-table block's triangles; the counts are unchanged on
// failure.
bool om_vif_otbatch(om_mesh *mesh, const void *block, size_t size);

// Fills the sprite set from a face-on geom; on failure the set is left empty.
bool om_vif_sprites(om_sprite_set *set, const void *geom, size_t size);

// Grows *array (element_size bytes each) to hold at least needed elements,
// doubling from 256; false for 2^31 or more ("vif: mesh too large") or when
// the allocation fails.
bool om_vif_reserve(void **array, uint32_t *capacity, uint64_t needed, size_t element_size);

// Frees the arrays (those of a one-block mesh go with its block) and zeroes
// the pointers, counts and capacities; the GL names are the backend's.
void om_vif_free(om_mesh *mesh);
void om_vif_sprites_free(om_sprite_set *set);
