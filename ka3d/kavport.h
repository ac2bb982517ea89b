// Viewports.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

// Positions and sizes in screen units (12.4 fixed point, 16 to a pixel);
// the centre and the clipping rectangle as fractions of the size.
struct kaviewport_s {
    int32_t x;         // 0
    int32_t y;         // 4
    int32_t width;     // 8
    int32_t height;    // 12
    float zmin;        // 16 screen depth at the near plane
    float zmax;        // 20 and at the far plane
    float centre_x;    // 24
    float centre_y;    // 28
    float clip_x0;     // 32
    float clip_y0;     // 36
    float clip_x1;     // 40
    float clip_y1;     // 44
    float clip_xscale; // 48 viewport clip frustum (derived)
    float clip_yscale; // 52
    float sci_xscale;  // 56 scissor clip frustum (derived)
    float sci_yscale;  // 60
};
OM_LAYOUT(struct kaviewport_s, 64, 4, 64, 4);

// The scissor frustum's half-width without a clipping rectangle: 3600 pixels.
#define KAVP_SCISSOR_UNITS 57600.0f

extern kaviewport_s vpDevice;  // the console video mode's whole screen
extern kaviewport_s vpCurrent; // the viewport the next camera install uses
extern int vport_inval;        // vpCurrent changed since the last rebuild

void KaVpInit(void);
void KaVpRestore(void);
void KaVpSetPosition(float x, float y);
void KaVpSetSize(float width, float height);
void KaVpSetZRange(float zmin, float zmax);
void KaVpSetCentre(float x, float y);
void KaVpSetClipping(float x0, float y0, float x1, float y1);
void KaVpUpdate(void);
void KaVpSetScalingMtx(void);
void KaVpGetScalingMtx(kamtx_s *out);
kaviewport_s *KaVpGetCurrentViewport(void);
float KaVpVirtualWidth(float v);
float KaVpVirtualHeight(float v);
float KaVpPixelWidth(float f);
float KaVpPixelHeight(float f);
