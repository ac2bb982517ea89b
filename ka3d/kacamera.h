// The engine camera.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "kamath/kamath.h"
#include "port/data/om_xrec.h"

// A camera placed in the world: mtx rows 0 to 2 its right, up and forward
// axes, row 3 its position; view space looks along +Z.
struct kacamera_s {
    kamtx_s mtx;     // 0
    float fov;       // 64 vertical field of view, radians
    float aspect;    // 68 multiplier of x in the projection (height / width)
    float nearclip;  // 72
    float farclip;   // 76
    int32_t word;    // 80 carried, not read
    kavec_s scale;   // 84 per-axis scale of the view matrix
};
OM_LAYOUT(struct kacamera_s, 96, 4, 96, 4);

// The reflection frame of a mirrored view, and the clip matrix of the last
// camera installed, for the reflection pass.
struct kacamreflect_s {
    int32_t word;        // 0
    kamtx_s plane;       // 4 the reflection plane's frame
    kamtx_s vpc_vport;   // 68 copy of the view x viewport clip matrix
};
OM_LAYOUT(struct kacamreflect_s, 132, 4, 132, 4);

enum {
    KACAM_STATES = 16,
    // Camera effects.
    KACAM_FX_VIEW = 0,
    KACAM_FX_MIRROR = 1,
    KACAM_FX_REFLECT_FRAME = 2,
    // Point outcodes of KaCameraClipTestPoints.
    KACAM_CLIP_LEFT = 1,
    KACAM_CLIP_RIGHT = 2,
    KACAM_CLIP_TOP = 4,
    KACAM_CLIP_BOTTOM = 8,
    KACAM_CLIP_FAR = 16,
    KACAM_CLIP_NEAR = 32,
    // Answers of KaCameraClipTestExtents.
    KACAM_BOX_OUT = 0,
    KACAM_BOX_IN = 1,
    KACAM_BOX_SCISSOR = 2,
};

// Where an installed camera's view goes: the render front end's face-on
// direction (FaceYDirStream) and view setters (KaRndrSetViewMtx,
// KaRndrSetSpecularLight). An empty hook is skipped (a run without the
// render front end); the render front end sets them when it starts.
extern void (*om_camera_face_y_dir)(int angle);
extern int (*om_camera_set_view_mtx)(kamtx_s *vpsmtx, kamtx_s *vpc_vport_mtx, kamtx_s *vpc_sci_mtx);
extern int (*om_camera_set_specular_light)(kavec_s *direction, int flag);

extern kacamera_s global_camera;
extern kamtx_s vmtx, pmtx, smtx, vpmtx, vpsmtx, psmtx;
extern kamtx_s pc_vport_mtx, vpc_vport_mtx, vpc_sci_mtx;
extern float zx, zy, zxs, zys;
extern float kacamera_farclip_hack;
extern int camfx;
extern kavec_s cam_axes;
extern int cam_state_count;

kacamera_s *KaCameraCreate(void);
void KaCameraDestroy(kacamera_s *camera);
void KaCameraSet(kacamera_s *camera);
void KaCameraSetEx(kacamera_s *camera, int32_t view_only);
void KaCameraSetReflect(kacamera_s *camera, kacamreflect_s *reflect);
void KaCameraSetProjectionMtx(kamtx_s *out, float fov, float aspect, float nearclip, float farclip);
void KaCameraSetVPortClipMtx(kamtx_s *out, const kamtx_s *view, const kacamera_s *camera, int32_t keep);
void KaCameraSetScissorClipMtx(kamtx_s *out, const kamtx_s *view, const kacamera_s *camera, int32_t keep);

kacamera_s *KaCameraGetCam(void);
kacamera_s *KaCameraGetMtx(void);
void KaCameraGet(kacamera_s *out);
kamtx_s *KaCameraGetViewMtx(void);
kamtx_s *KaCameraGetProjectionMtx(void);
kamtx_s *KaCameraGetScalingMtx(void);
kamtx_s *KaCameraGetVPCSMtx(void);
kamtx_s *KaCameraGetPCMtx(void);
kamtx_s *KaCameraGetPCSMtx(void);
kamtx_s *KaCameraGetVPCMtx(void);
void KaCameraGetClipMtx(kamtx_s *vport, kamtx_s *scissor);
void KaCameraGetTrans(kavec_s *out);
float KaCameraDistSqr(const kavec_s *point);
float KaCameraDist(const kavec_s *point);
void KaCameraGetClippingRatios(float *x, float *y);
void KaCameraSetAxes(const kavec_s *axes);
void KaCameraGetAxes(kavec_s *out);

void KaCameraTransformView(kavec_s *out, const kavec_s *in, int count, const kamtx_s *local);
void KaCameraTransformPerspective(kavec_s *out, const kavec_s *in, int count, const kamtx_s *local);
void KaCameraTransformScreenClip(kavec_s *out, const kavec_s *in, int count, const kamtx_s *local);
void KaCameraTransformScreen(kavec_s *out, const kavec_s *in, int count, const kamtx_s *local);
void KaCameraTransformScissorClip(kavec_s *out, const kavec_s *in, int count, const kamtx_s *local);
void KaCameraTransformScreenVU0(kavec4_s *out, const kavec4_s *in, int count, const kamtx_s *local);

int KaCameraClipTestPoints(const kavec_s *points, int count, const kamtx_s *local);
int KaCameraClipTestExtents(const kavec_s *min, const kavec_s *max, const kamtx_s *local);
int KaCameraClipTestPointVport(const kavec_s *point);
int KaCameraClipTestPointScissor(const kavec_s *point);

int KaCameraSaveState(void);
int KaCameraRestoreState(int handle);
void KaCameraClearStateBuffer(void);
