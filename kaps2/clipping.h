// kaps2/clipping: polygons clipped in homogeneous clip space against the
// view volume, one Sutherland-Hodgman pass per plane (near, left, right,
// top, bottom). The far plane takes part in the outcodes but is never
// clipped. All state lives in the four globals below; game thread only.
#pragma once

#include <stdint.h>

enum {
    CLIP_ATTRS = 12,      // floats the caller carries with each vertex
    CLIP_FLOATS = 16,     // attributes, then x, y, z, w
    CLIP_MAX_PNTS = 8,    // per buffer: a triangle through five planes
    CLIP_CODE_SHIFT = 6,  // bits per vertex in clipflags
};

// Outcode bits of one vertex (strict: a vertex on a plane is inside).
enum {
    CLIP_XPOS = 0x01, // x > w
    CLIP_XNEG = 0x02, // x < -w
    CLIP_YPOS = 0x04, // y > w
    CLIP_YNEG = 0x08, // y < -w
    CLIP_ZPOS = 0x10, // z > w (far)
    CLIP_ZNEG = 0x20, // z < -w (near)
};

// Three codes in a row beyond one plane (bits 12-17, 6-11, 0-5).
enum {
    CLIP_REJECT_NEAR = 0x20820,
    CLIP_REJECT_BOTTOM = 0x8208,
    CLIP_REJECT_TOP = 0x4104,
    CLIP_REJECT_LEFT = 0x2082,
    CLIP_REJECT_RIGHT = 0x1041,
};

// One clip vertex, 64 bytes.
struct clippnt_s {
    float attr[CLIP_ATTRS]; // 0x00: interpolated like the position
    float x;                // 0x30
    float y;                // 0x34
    float z;                // 0x38
    float w;                // 0x3C
};
static_assert(sizeof(clippnt_s) == 64, "clip vertex");

// Two vertex buffers; inbuffer holds the current polygon, a pass writes
// the other one.
extern clippnt_s pnts[2][CLIP_MAX_PNTS];
extern int32_t npnts[2];
extern int32_t inbuffer;
// Outcodes: the current vertex in bits 0-5, the previous one in 6-11.
extern uint32_t clipflags;

typedef int (*cliptest_fn)(void);
// The t of the point q + t (p - q) on the plane.
typedef float (*clipintersect_fn)(const clippnt_s *p, const clippnt_s *q);

int TestCurrZN(void);
int TestPrevZN(void);
float IntersectZN(const clippnt_s *p, const clippnt_s *q);
int TestCurrLeft(void);
int TestPrevLeft(void);
float IntersectLeft(const clippnt_s *p, const clippnt_s *q);
int TestCurrRight(void);
int TestPrevRight(void);
float IntersectRight(const clippnt_s *p, const clippnt_s *q);
int TestCurrTop(void);
int TestPrevTop(void);
float IntersectTop(const clippnt_s *p, const clippnt_s *q);
int TestCurrBottom(void);
int TestPrevBottom(void);
float IntersectBottom(const clippnt_s *p, const clippnt_s *q);

// Appends the crossing of the edge from vertex prev to vertex curr of the
// current buffer to the other buffer.
void AddClipPoint(int curr, int prev, clipintersect_fn intersect);
// One pass of the current polygon against one plane; the buffers swap.
void ClipPolygon(cliptest_fn curr, cliptest_fn prev, clipintersect_fn intersect);
// Clips a triangle through the five planes (the vertices are copied).
void ClipDrawTriangle(const clippnt_s *a, const clippnt_s *b, const clippnt_s *c);
