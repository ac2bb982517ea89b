// Frame packets: the game thread describes each displayed frame in one, the
// main thread draws the newest. Four slots and om_lock make the hand-over,
// so neither side ever waits for the other while it fills or draws.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "kamath/kamath.h"
#include "port/host/om_gem.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_drawcmd.h"

struct kamtl_s;
struct om_tex;

// Elements that the backend hands to the GPU unchanged keep these sizes.
enum {
    OM_VERT_SIZE = 36,
    OM_JOINT_SIZE = 64,
    OM_PTLLIST_SIZE = 2112,
    OM_PTL_SIZE = 32,
    OM_ZCLUT_SIZE = 1056,
    OM_WAVES_FLOATS = 128,
    OM_WAVES_SIZE = 512,
    OM_PACKET_START = 256, // elements of an array's first growth
    OM_PACKET_SLOTS = 4
};

// An immediate vertex. Texture values are coordinates x4096 (whole numbers
// for world-space vertices); the command's vertex mode says what x, y, z are.
typedef struct om_vert_s {
    float x, y, z, w;
    float u, v, s, t;
    uint8_t r, g, b, a;
} om_vert_s;
static_assert(sizeof(om_vert_s) == OM_VERT_SIZE, "an immediate vertex is 36 bytes");

// The view state of a draw, copied whole from the view setters' block.
typedef struct om_view_s {
    kamtx_s view;          // the matrix given to KaRndrSetViewMtx
    int32_t offset[2];     // screen XY offset
    int32_t scissor[4];    // x0, y0, x1, y1
    float face_y[4];       // cos, width / wide factor / 10240, -sin, height / 3584
    kamtx_s camera;        // the current camera's matrix
    float camera_scale[3]; // and its three scale values
    uint32_t id;           // 1 for the first view set after a publish, counting up
} om_view_s;

// Lights, the specular matrix or the effects matrix: one of three per draw.
typedef struct om_light_s {
    kavec_s dir[3];
    kavec_s colour[3];
    kavec_s ambient;
    kamtx_s mtx; // specular or effects matrix; zero in the lights block
} om_light_s;
static_assert(sizeof(om_light_s) == 148, "a light block is 148 bytes");

// One distinct material of the frame.
typedef struct om_packet_mtl_s {
    uint8_t head[64];      // the material record's first 64 bytes: state block, colours, animation block
    int32_t scroll[2];     // U and V scroll x4096
    struct om_tex *tex;  // the material's host texture, or none
    uint64_t surface;      // the texture's surface value
    uint32_t surface_word; // and its word
    struct kamtl_s *mtl;   // the engine material (its identity)
    uint8_t scroll_flags;  // bit 0 U scroll wraps, bit 1 V scroll wraps
    om_gem_look_s gem;     // zero when the material has none
} om_packet_mtl_s;

// A particle effect list as the backend loads it: 132 rows of 16 bytes.
typedef struct om_ptllist_s {
    uint32_t zero0;            // 0
    uint32_t word5;            // 4: the effect list's word 5
    uint32_t zero8;            // 8
    uint32_t time;             // 12: the particle group's time value, its 32 bits
    uint32_t rows[2][4];       // 16: two rows of the effect list
    uint8_t zero48[16];        // 48
    uint8_t entries[64][32];   // 64: the effect list's entries
} om_ptllist_s;
static_assert(sizeof(om_ptllist_s) == OM_PTLLIST_SIZE, "a particle list is 2112 bytes");

// One particle: two rows of four words as the console particle set holds them.
typedef struct om_ptl_s {
    uint32_t w[8];
} om_ptl_s;
static_assert(sizeof(om_ptl_s) == OM_PTL_SIZE, "a particle is 32 bytes");

typedef struct om_zclut_s {
    uint8_t bytes[OM_ZCLUT_SIZE];
} om_zclut_s;

typedef struct om_waves_s {
    float w[OM_WAVES_FLOATS];
} om_waves_s;
static_assert(sizeof(om_waves_s) == OM_WAVES_SIZE, "a wave table is 512 bytes");
static_assert(sizeof(kamtx_s) == OM_JOINT_SIZE, "a joint matrix is 64 bytes");

typedef struct om_packet_array_s {
    void *data;
    uint32_t count;
    uint32_t capacity;
} om_packet_array_s;

typedef struct om_packet_s {
    uint64_t sequence;     // 1 for the first packet published; 0 in a slot never published
    uint32_t vblank_count; // the console vblank counter at publish
    uint64_t edges;        // the vblank clock's edge count when the frame was finished
    uint8_t snap;          // 1: the frame follows a camera cut; nothing blends into it
    om_packet_array_s commands;  // om_cmd_s
    om_packet_array_s views;     // om_view_s
    om_packet_array_s materials; // om_packet_mtl_s
    om_packet_array_s lights;    // om_light_s
    om_packet_array_s indices;   // uint32_t
    om_packet_array_s joints;    // kamtx_s
    om_packet_array_s weights;   // float
    om_packet_array_s verts;     // om_vert_s
    om_packet_array_s ptllists;  // om_ptllist_s
    om_packet_array_s ptls;      // om_ptl_s
    om_packet_array_s zcluts;    // om_zclut_s
    om_packet_array_s waves;     // om_waves_s
} om_packet_s;

// The arrays' elements, typed.
static inline om_cmd_s *om_packet_cmds(const om_packet_s *p) { return (om_cmd_s *)p->commands.data; }
static inline om_view_s *om_packet_views(const om_packet_s *p) { return (om_view_s *)p->views.data; }
static inline om_packet_mtl_s *om_packet_mtls(const om_packet_s *p) { return (om_packet_mtl_s *)p->materials.data; }
static inline om_light_s *om_packet_lights(const om_packet_s *p) { return (om_light_s *)p->lights.data; }
static inline uint32_t *om_packet_indices(const om_packet_s *p) { return (uint32_t *)p->indices.data; }
static inline kamtx_s *om_packet_jointv(const om_packet_s *p) { return (kamtx_s *)p->joints.data; }
static inline float *om_packet_weightv(const om_packet_s *p) { return (float *)p->weights.data; }
static inline om_vert_s *om_packet_vertv(const om_packet_s *p) { return (om_vert_s *)p->verts.data; }
static inline om_ptllist_s *om_packet_ptllists(const om_packet_s *p) { return (om_ptllist_s *)p->ptllists.data; }
static inline om_ptl_s *om_packet_ptlv(const om_packet_s *p) { return (om_ptl_s *)p->ptls.data; }
static inline om_zclut_s *om_packet_zcluts(const om_packet_s *p) { return (om_zclut_s *)p->zcluts.data; }
static inline om_waves_s *om_packet_wavev(const om_packet_s *p) { return (om_waves_s *)p->waves.data; }

// The four slots and their roles; the indices are always a permutation of
// 0..3 and change only under om_lock.
extern om_packet_s om_slots[OM_PACKET_SLOTS];
extern uint32_t om_building, om_ready, om_drawing, om_drew;
extern uint64_t om_seq;  // last sequence given out
extern uint8_t om_fresh; // a packet was published and not yet taken
// The one lock between the renderer's two sides, made on first use.
extern SDL_Mutex *om_lock;
extern SDL_InitState om_lock_init;

// Locks om_lock, making it first when no one has.
void om_lock_take(void);
void om_lock_give(void);

// Game thread: the packet being built.
om_packet_s *om_packet_building(void);
// Appends one command, zero-filled; none when the array cannot grow.
om_cmd_s *om_packet_cmd(om_packet_s *p);
// Append one element, not cleared, and store its index; none when the array
// cannot grow.
om_view_s *om_packet_view(om_packet_s *p, uint32_t *index);
om_packet_mtl_s *om_packet_mtl(om_packet_s *p, uint32_t *index);
om_light_s *om_packet_light(om_packet_s *p, uint32_t *index);
om_ptllist_s *om_packet_ptllist(om_packet_s *p, uint32_t *index);
om_zclut_s *om_packet_zclut(om_packet_s *p, uint32_t *index);
om_waves_s *om_packet_waves(om_packet_s *p, uint32_t *index);
// Append n consecutive elements, not cleared, and store the first index;
// none when the array cannot grow. n = 0 changes nothing and gives the
// current count as the first index (and none, there being no element).
uint32_t *om_packet_idx(om_packet_s *p, uint32_t n, uint32_t *first);
kamtx_s *om_packet_joints(om_packet_s *p, uint32_t n, uint32_t *first);
float *om_packet_weights(om_packet_s *p, uint32_t n, uint32_t *first);
om_vert_s *om_packet_verts(om_packet_s *p, uint32_t n, uint32_t *first);
om_ptl_s *om_packet_ptls(om_packet_s *p, uint32_t n, uint32_t *first);
// The header and every count to 0; the memory and capacities stay.
void om_packet_reset(om_packet_s *p);
// Hands the building packet over; its sequence.
uint64_t om_packet_publish(uint32_t vblank_count);

// Main thread: the newest published packet (or none), and in *previous the
// one drawn before it (or none).
const om_packet_s *om_packet_take_pair(const om_packet_s **previous);
// The newest packet alone.
const om_packet_s *om_packet_take(void);

// The growth rule of every packet and job array: room for n more elements
// of size bytes after count, the capacity doubling from OM_PACKET_START.
// False when the memory cannot grow; nothing changes then.
bool om_packet_grow(void **data, uint32_t *capacity, uint32_t count, uint32_t n, size_t size);

// The kind of the packet's command i.
uint8_t om_packet_cmd_kind(const om_packet_s *packet, uint32_t i);
