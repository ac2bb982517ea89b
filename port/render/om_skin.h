// Load-time decoding of a hierarchical model's skinned geometry. On the
// console a vector-unit-1 program blended up to eight joint matrices per
// vertex, after adding blend-shape ("skinmod") offsets, for batches that a
// DMA list uploaded. The host skins in its own vertex program, so the list
// is run once here against a small model of the vector unit's memory and
// each batch becomes host vertices, triangles and deltas.
//
// Failures return false with a "vif: " reason left by SDL_SetError; offsets
// in the reasons are hexadecimal offsets into the geom.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The vertex-buffer layout the backend uploads as it is (stride 64).
typedef struct om_skin_vertex {
    float pos[3];          // 0
    float nrm[3];          // 12
    float st[2];           // 24
    uint16_t weight[8];    // 32: weight x 32768, truncated; 0 past the vertex's weights
    uint8_t joint[8];      // 48: joint numbers, 0 past the vertex's weights
    uint8_t normal_joint;  // 56
    uint8_t delta_count;   // 57
    uint8_t zero[2];       // 58
    uint32_t first_delta;  // 60: index of the vertex's first delta
} om_skin_vertex;
static_assert(sizeof(om_skin_vertex) == 64, "om_skin_vertex is the backend's 64-byte skin vertex");

// One skinned geom. Allocated zeroed by its loader; the GL names belong to
// the backend's upload job.
typedef struct om_skin_mesh {
    om_skin_vertex *vertices;
    uint32_t *triangles;   // three vertex indexes per triangle
    float (*deltas)[4];    // x, y, z and the blend-shape number; a vertex's are contiguous
    uint32_t vertex_count;
    uint32_t triangle_count;
    uint32_t delta_count;
    uint32_t batch_count;
    uint32_t duplicate_count; // batch vertices that reused an earlier vertex
    uint32_t vertex_capacity;
    uint32_t triangle_capacity; // in triangles
    uint32_t delta_capacity;
    uint8_t highest_joint;   // largest joint of any vertex's weights or normal
    uint32_t vertex_array, vertex_buffer, index_buffer, delta_buffer, delta_texture;
} om_skin_mesh;

// The vector unit's memory as the skin programs saw it, in quadwords.
enum {
    OM_SKIN_HEADER = 2,      // first word: 4 x the batch's vertex count
    OM_SKIN_VERTEX = 3,      // vertex i at 3 + 4i to 6 + 4i
    OM_SKIN_GIFTAG = 210,
    OM_SKIN_BUFFER = 211,    // quadwords of the batch buffer
    OM_SKIN_MATRIX = 24,     // slot k's rows at 24 + k, 32 + k, 40 + k, 48 + k
    OM_SKIN_MATRICES = 8,
    OM_SKIN_MOD_HEADER = 56, // blend-shape number, 58 + the number of deltas
    OM_SKIN_MOD_LAST = 98,
    OM_SKIN_MAX_VERTICES = 42,
    OM_SKIN_BATCH_PROGRAM = 0x302,
    OM_SKIN_MOD_PROGRAM = 0x0C,
};

// A skinmod delta waiting for the batch it changes.
typedef struct om_skin_pending {
    float x, y, z;
    int32_t shape;
    uint32_t vertex; // batch vertex
} om_skin_pending;

typedef struct om_skin_vu {
    uint32_t qw[OM_SKIN_BUFFER][4];
    bool written[OM_SKIN_BUFFER];
    uint32_t mod[OM_SKIN_MOD_LAST + 1][4]; // only 56 to 98 are used
    bool mod_written[OM_SKIN_MOD_LAST + 1];
    uint8_t joint[OM_SKIN_MATRICES]; // the group's matrix slots, as joint numbers
    uint32_t matrices;               // slots filled by the group so far
    uint32_t cl, wl;
    om_skin_pending *pending;
    uint32_t pending_count, pending_capacity;
    bool built;   // a batch has been built in this geom
    bool mod_open;
    bool blended; // the next batch takes the pending deltas
} om_skin_vu;

// Fills the mesh from the geom's DMA list. Arrays the mesh still holds are
// given back first; on failure the mesh's data fields are freed and zeroed.
bool om_vif_skin(om_skin_mesh *mesh, const void *geom, size_t size);
// Appends the batch in the memory model to the mesh.
bool om_skin_batch(om_skin_mesh *mesh, om_skin_vu *vu);
// Frees the arrays and zeroes the pointers, counts, capacities and highest
// joint; the GL names are the backend's.
void om_vif_skin_free(om_skin_mesh *mesh);
