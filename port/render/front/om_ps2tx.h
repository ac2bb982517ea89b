// The host textures beside the engine's texture slots, and the surface
// descriptors of render targets. Each slot (texture id - 1) may hold one
// decoded texture; the game thread never touches the GPU: replacing a slot's
// texture queues a free job for the old one and an upload job for the new.
// Textures put here are SDL_calloc'ed records with SDL_malloc'ed levels; the
// free job releases them with om_tex_free and SDL_free.
#pragma once

#include <stdint.h>

#include "port/render/om_tex.h"

struct kaps2tex_s;

enum { OM_PS2TX_SLOTS = 1024 };

extern om_tex *om_ps2tx[OM_PS2TX_SLOTS];

// The warnings logged once per run on the gfx channel, "%s is not drawn".
enum {
    OM_PS2TX_WARN_ZBUF = 0,     // "the Z buffer as a texture"
    OM_PS2TX_WARN_PALRT = 1,    // "a palette render target (types 8-10)"
    OM_PS2TX_WARN_ZRT = 2,      // "a Z render target (types 17-19)"
    OM_PS2TX_WARN_NEWCLUT = 3,  // "a decoded texture's new CLUT"
};
struct om_ps2tx_unsupported_s {
    uint32_t reported; // bit n: warning n was logged
};
extern om_ps2tx_unsupported_s om_ps2tx_unsupported;
void om_ps2tx_warn(int bit);

// A render surface as the renderer names it: the two frame buffers (-1 and
// -3) or a render target's GS address, its power-of-two size and whether its
// alpha takes part. The first 8 bytes are the packet's surface value, alpha
// its word. All zero: no surface.
typedef struct om_ps2tx_surf_s {
    int32_t id;
    uint16_t width;
    uint16_t height;
    uint8_t alpha;
} om_ps2tx_surf_s;

enum { OM_PS2TX_SCREEN = -1, OM_PS2TX_ZBUF = -2, OM_PS2TX_BACK = -3 };

// The texture slot of a record (its distance from slot 0's record in tinfo),
// -1 when the record is not a slot's.
int om_ps2tx_slot(const struct kaps2tex_s *ps2tex);
// Puts tex (or nothing) into the record's slot: job 5 for the texture it held,
// job 1 for a new one. A record outside the table cannot hold one: the
// texture, never queued, is freed at once.
void om_ps2tx_set(struct kaps2tex_s *ps2tex, om_tex *tex);
// The slot's texture, null for ids outside 1 to 1024 or an empty slot.
om_tex *om_rndr_texture(int id);
// Queues the free of the slot's texture and empties the entry.
void om_rndr_texture_free(int id);
// The descriptor of a frame buffer code or a render target's texture id.
om_ps2tx_surf_s *om_ps2tx_surf(om_ps2tx_surf_s *out, int code);
// Resizes the frame-sized render targets when the frame widens; returns old.
int om_ps2tx_frame_width(int old_width, int new_width);
// 2^(log2 of v rounded up), 1 for values up to 1.
uint32_t om_ps2tx_pow2(int v);

// The GL side of surfaces belongs to the backend's surface table, which sets
// this to make or resize the framebuffer of a descriptor on the main thread.
// Null until the backend has surfaces; om_ps2tx_surface_make then makes none.
typedef bool (*om_ps2tx_surf_make_fn)(const om_ps2tx_surf_s *surf);
extern om_ps2tx_surf_make_fn om_ps2tx_surf_maker;
bool om_ps2tx_surface_make(const om_ps2tx_surf_s *surf);
