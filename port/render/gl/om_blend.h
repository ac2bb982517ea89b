// Frame blending: the game runs at 50 or 60 Hz, the window at any rate. The
// main thread draws a frame between the packet it drew last and the newest
// one: commands that draw the same thing in both (same identity key and kind)
// get interpolated matrices, views are re-aimed with the interpolated camera,
// and material scrolls, skin joints and weights and particle times move
// between the two. The display lags the game by one frame: factor 0 shows
// the previous packet, 1 the newest. Main thread only.
//
// The backend's frame calls, once per displayed frame:
//   newest = om_packet_take_pair(&previous);
//   if (time >= 0 && newest && om_interp_redraws(newest)) {
//       x = om_interp_t(previous, newest, time);
//       frame = om_interp_blend(previous, newest, x);
//   } else { x = 1.0f; frame = newest; }
// The frame returned is either the newest packet itself or the blend state's
// copy of it, valid until the next om_interp_blend.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/render/om_packet.h"

// A matrix taken apart: rotation quaternion x, y, z, w; the axis rows'
// lengths (the first negated for a mirrored matrix); the translation row.
typedef struct om_pose_s {
    float q[4];
    float scale[3];
    float t[3];
} om_pose_s;

// What the last matching found; the video panel shows it as
// "blended %u draws, %u new, %u views, %u snapped".
typedef struct om_ir_stats_s {
    uint32_t blended; // commands matched and interpolated
    uint32_t fresh;   // keyed commands with no counterpart of the same kind
    uint32_t views;   // views re-aimed
    uint32_t snapped; // counterparts too far apart to blend (commands and views)
} om_ir_stats_s;

// The blend state.
typedef struct om_ir_s {
    // The pair matched last; matching is redone only when it changes.
    uint64_t prev_seq, new_seq;
    const om_packet_s *prev_pk, *new_pk;
    uint8_t matched;
    // Per newest command, view and material: its match in the previous packet, -1 none.
    int32_t *cmd_match;
    uint32_t cmd_match_cap;
    int32_t *view_match;
    uint32_t view_match_cap;
    int32_t *mtl_match;
    uint32_t mtl_match_cap;
    // Open addressing over the previous packet's keys; an index of UINT32_MAX is empty.
    uint64_t *keys;
    uint32_t *key_index;
    uint32_t key_cap;
    uint32_t key_index_cap;
    om_ir_stats_s stats;
    // The blended frame: the newest header, its blended arrays owned here.
    om_packet_s frame;
    om_cmd_s *cmds;
    uint32_t cmds_cap;
    om_view_s *views;
    uint32_t views_cap;
    om_packet_mtl_s *mtls;
    uint32_t mtls_cap;
    om_ptllist_s *ptllists;
    uint32_t ptllists_cap;
    kamtx_s *joints;
    uint32_t joints_cap;
    float *weights;
    uint32_t weights_cap;
} om_ir_s;

extern om_ir_s om_ir;

enum { OM_IR_TABLE_MIN = 16 };

// Whether the packet can be blended: its first command drawn to the screen
// (wave tables aside) clears the colour.
bool om_interp_redraws(const om_packet_s *packet);
// The blend factor at clock time t (vblank edges with their fraction).
float om_interp_t(const om_packet_s *previous, const om_packet_s *newest, double t);
// The frame to draw at factor x: the newest packet, or the blended copy.
const om_packet_s *om_interp_blend(const om_packet_s *previous, const om_packet_s *newest, float x);
// The statistics of the last matching.
om_ir_stats_s om_interp_stats(void);

// Takes a matrix apart; false when it is not a scaled rotation with a translation.
bool om_pose(om_pose_s *out, const float m[16]);
// out = the matrix between a (x = 0) and b (x = 1); out may be a or b.
void om_interp_mtx(float out[16], const float a[16], const float b[16], float x);
// True when the two are more than 16 units or more than 90 degrees apart.
bool om_interp_jump(const float a[16], const float b[16]);

// Room for at least needed elements of size bytes; the capacity starts at
// 256 and doubles. False when the memory cannot grow; nothing changes then.
bool om_grow(void **array, uint32_t *capacity, uint32_t needed, size_t size);
