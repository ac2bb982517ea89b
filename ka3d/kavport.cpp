// ka3d/kavport: the device viewport and the current one, the scaling matrix
// from projected to screen coordinates, and the clip frustums' scales.
#include "ka3d/kavport.h"

#include "kaps2/ps2video.h"
#include "port/host/om_ee_fpu.h"

#include <string.h>

kaviewport_s vpDevice;
kaviewport_s vpCurrent;
int vport_inval;

// The camera unit keeps its own copy under the same name; this one is the
// unit's own, read through KaVpGetScalingMtx.
static kamtx_s smtx;

void KaVpSetScalingMtx(void)
{
    const kaviewport_s *v = &vpCurrent;
    float w = (float)v->width, h = (float)v->height;
    memset(&smtx, 0, sizeof smtx);
    smtx.m[0] = w * 0.5f;
    smtx.m[5] = h * -0.5f;
    smtx.m[10] = v->zmax - v->zmin;
    smtx.m[12] = v->centre_x * w + (float)v->x;
    smtx.m[13] = v->centre_y * h + (float)v->y;
    smtx.m[14] = v->zmin;
    smtx.m[15] = 1.0f;
}

// A clipping rectangle narrower than the viewport scales both frustums to
// it; the whole viewport leaves the viewport frustum as it is and widens the
// scissor frustum to the scissor's fixed size.
static void clip_scales(float lo, float hi, float size, float *clip, float *sci)
{
    if (lo != 0.0f || hi != 1.0f) {
        *clip = om_ee_fdiv(1.0f, hi - lo);
        *sci = *clip;
    } else {
        *clip = 1.0f;
        *sci = om_ee_fdiv(size, KAVP_SCISSOR_UNITS);
    }
}

void KaVpUpdate(void)
{
    if (!vport_inval)
        return;
    vport_inval = 0;
    KaVpSetScalingMtx();
    kaviewport_s *v = &vpCurrent;
    clip_scales(v->clip_x0, v->clip_x1, (float)v->width, &v->clip_xscale, &v->sci_xscale);
    clip_scales(v->clip_y0, v->clip_y1, (float)v->height, &v->clip_yscale, &v->sci_yscale);
}

void KaVpInit(void)
{
    KaPs2GetViewport(&vpDevice);
    vpDevice.centre_x = 0.5f;
    vpDevice.centre_y = 0.5f;
    vpDevice.clip_x0 = 0.0f;
    vpDevice.clip_y0 = 0.0f;
    vpDevice.clip_x1 = 1.0f;
    vpDevice.clip_y1 = 1.0f;
    vpDevice.clip_xscale = 0.0f;
    vpDevice.clip_yscale = 0.0f;
    vpDevice.sci_xscale = 0.0f;
    vpDevice.sci_yscale = 0.0f;

    memset(&vpCurrent, 0, sizeof vpCurrent);
    vpCurrent.x = vpDevice.x;
    vpCurrent.y = vpDevice.y;
    vpCurrent.width = vpDevice.width;
    vpCurrent.height = vpDevice.height;
    vpCurrent.zmin = vpDevice.zmin;
    vpCurrent.zmax = vpDevice.zmax;
    vpCurrent.centre_x = vpDevice.centre_x;
    vpCurrent.centre_y = vpDevice.centre_y;
    vpCurrent.clip_x0 = 0.0f;
    vpCurrent.clip_y0 = 0.0f;
    vpCurrent.clip_x1 = 1.0f;
    vpCurrent.clip_y1 = 1.0f;
    vport_inval = 1;
    KaVpUpdate();
}

void KaVpRestore(void)
{
    vpCurrent = vpDevice;
    vport_inval = 1;
}

// The console's conversion saturates, so a wild float cannot wrap the
// position or size around.
void KaVpSetPosition(float x, float y)
{
    vpCurrent.x = om_ee_s32(x);
    vpCurrent.y = om_ee_s32(y);
    vport_inval = 1;
}

void KaVpSetSize(float width, float height)
{
    vpCurrent.width = om_ee_s32(width);
    vpCurrent.height = om_ee_s32(height);
    vport_inval = 1;
}

void KaVpSetZRange(float zmin, float zmax)
{
    vpCurrent.zmin = zmin;
    vpCurrent.zmax = zmax;
    vport_inval = 1;
}

void KaVpSetCentre(float x, float y)
{
    vpCurrent.centre_x = x;
    vpCurrent.centre_y = y;
    vport_inval = 1;
}

void KaVpSetClipping(float x0, float y0, float x1, float y1)
{
    vpCurrent.clip_x0 = x0 < 0.0f ? 0.0f : x0;
    vpCurrent.clip_y0 = y0 < 0.0f ? 0.0f : y0;
    vpCurrent.clip_x1 = x1 > 1.0f ? 1.0f : x1;
    vpCurrent.clip_y1 = y1 > 1.0f ? 1.0f : y1;
    vport_inval = 1;
}

void KaVpGetScalingMtx(kamtx_s *out)
{
    if (out)
        *out = smtx;
}

kaviewport_s *KaVpGetCurrentViewport(void) { return &vpCurrent; }

float KaVpVirtualWidth(float v) { return om_ee_fdiv(v, (float)vpCurrent.width); }
float KaVpVirtualHeight(float v) { return om_ee_fdiv(v, (float)vpCurrent.height); }
float KaVpPixelWidth(float f) { return f * (float)vpCurrent.width + (float)vpCurrent.x; }
float KaVpPixelHeight(float f) { return f * (float)vpCurrent.height + (float)vpCurrent.y; }
