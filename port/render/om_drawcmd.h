// A draw command: the element of a frame packet's command array. The game
// thread writes it inside a draw record; the backend reads it from the packet.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct kamtl_s;
struct om_tex;

// Command kinds; their names are om_be_cmd_names[kind].
enum {
    OM_CMD_DRAW = 0,    // a decoded mesh
    OM_CMD_OT = 1,      // a decoded mesh drawn with the command's sorted indices
    OM_CMD_CLEAR = 2,   // payload om_cmd_clear_s
    OM_CMD_RECT = 3,    // payload om_cmd_rect_s
    OM_CMD_SPRITES = 4, // a decoded sprite set
    OM_CMD_TARGET = 5,  // payload om_cmd_target_s
    OM_CMD_SKIN = 6,    // a decoded skinned mesh with the command's joints and weights
    OM_CMD_VERTS = 7,   // immediate vertices
    OM_CMD_PTLS = 8,    // particles with their particle list
    OM_CMD_VOLUMES = 9, // shadow volumes; payload the shadow area's width
    OM_CMD_WAVES = 10,  // a wave table
    OM_CMD_KINDS = 11
};
extern const char *const om_be_cmd_names[OM_CMD_KINDS];

// Vertex modes of OM_CMD_VERTS.
enum { OM_VERTS_SCREEN = 0, OM_VERTS_WORLD = 1, OM_VERTS_CLOUDS = 2 };

// Stencil modes.
enum { OM_STENCIL_NONE = 0, OM_STENCIL_INCR = 1, OM_STENCIL_DECR = -1, OM_STENCIL_MARKED = 2 };

// Clear modes (bits).
enum { OM_CLEAR_COLOUR = 1, OM_CLEAR_DEPTH = 2 };

// The payloads too long for eight bytes run on over the local matrix, which
// such commands do not use.
typedef struct om_cmd_clear_s {
    uint32_t colour;
    int32_t depth;
    uint8_t mode; // OM_CLEAR_*
} om_cmd_clear_s;

typedef struct om_cmd_rect_s {
    int32_t left, top, right, bottom; // 1/16 pixels
    float u0, v0, u1, v1;             // left u, top v, right u, bottom v
    uint32_t colour;
} om_cmd_rect_s;

typedef struct om_cmd_target_s {
    uint64_t surface;      // the surface value of the target's texture
    uint32_t surface_word; // and its word
    uint32_t width;
    uint32_t height;
    uint8_t default_depth; // 1: draw with the default depth buffer
} om_cmd_target_s;

typedef struct om_cmd_s {
    uint8_t kind;        // OM_CMD_*
    uint64_t key;        // identity key for blending; 0 = never blended
    uint32_t view;       // its view block in the packet
    int32_t mtl_index;   // its packet material, -1 when none
    int32_t light_index; // its light block, -1 when none
    const void *package; // the stream's microprogram package
    struct kamtl_s *mtl; // the engine material, or none
    union {
        struct {
            union {
                void *object;   // kinds 0, 1, 4, 6: the decoded geometry
                uint32_t width; // kind 9: shadow area width in console pixels
                uint8_t bytes[8];
            } payload;
            float local[16]; // om_local when the record was made
        } m;
        om_cmd_clear_s clear;   // kind 2
        om_cmd_rect_s rect;     // kind 3
        om_cmd_target_s target; // kind 5
    };
    uint32_t first;        // first index (1), vertex (7), particle (8), joint (6); wave table (10, -1 when lost)
    uint32_t count;        // element count, 0 when the copy failed
    uint32_t first_weight; // kind 6
    uint32_t weight_count; // kind 6; 0 when none or the copy failed
    uint8_t vertex_mode;   // kind 7: OM_VERTS_*
    uint16_t alpha_override;          // 0 none, else its low byte replaces the state block's alpha byte
    struct om_tex *tex_override;    // replaces the material's texture, or none
    uint32_t zclut;        // depth colour table index + 1; 0 when none
    uint8_t frame_grab;    // 1: samples a copy of the frame drawn so far
    int8_t stencil;        // OM_STENCIL_*
    uint32_t ptllist;      // kind 8: its particle list
} om_cmd_s;

static_assert(offsetof(om_cmd_s, m.local) == offsetof(om_cmd_s, m.payload) + 8,
              "the long payloads run on from the payload into the local matrix");
static_assert(sizeof(om_cmd_rect_s) <= 72 && sizeof(om_cmd_target_s) <= 72, "long payloads fit payload and matrix");
