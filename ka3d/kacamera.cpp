// ka3d/kacamera: the one current camera and every matrix derived from it,
// point transforms and clip tests against it, and a stack of saved states.
#include "ka3d/kacamera.h"

#include "ka3d/kacamvu0.h"
#include "ka3d/kavport.h"
#include "kacore/kaerror.h"
#include "kacore/kamem.h"
#include "kamath/kafloat.h"
#include "kamath/kamtx.h"
#include "kamath/kamtxvu0.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "kamath/kavecvu0.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_ee_fpu.h"

#include <string.h>

void (*om_camera_face_y_dir)(int angle);
int (*om_camera_set_view_mtx)(kamtx_s *vpsmtx, kamtx_s *vpc_vport_mtx, kamtx_s *vpc_sci_mtx);
int (*om_camera_set_specular_light)(kavec_s *direction, int flag);

// One saved camera: the installed camera and what was derived from it.
struct kacamstate_s {
    struct kacamera_s camera; // 0
    kamtx_s vmtx;             // 96
    kamtx_s pmtx;             // 160
    kamtx_s smtx;             // 224
    kamtx_s vpmtx;            // 288
    kamtx_s vpc_sci_mtx;      // 352
    kamtx_s vpc_vport_mtx;    // 416
    kamtx_s pc_vport_mtx;     // 480
    kamtx_s vpsmtx;           // 544
    kamtx_s psmtx;            // 608
    int32_t camfx;            // 672
    float zx;                 // 676
    float zy;                 // 680
    float zxs;                // 684
    float zys;                // 688
};
OM_LAYOUT(struct kacamstate_s, 692, 4, 692, 4);

kacamera_s global_camera;
kamtx_s vmtx, pmtx, smtx, vpmtx, vpsmtx, psmtx;
kamtx_s pc_vport_mtx, vpc_vport_mtx, vpc_sci_mtx;
float zx, zy, zxs, zys;
float kacamera_farclip_hack = 0.1f;
int camfx;
// The reflection frame and the last clip matrix; callers reach it through
// KaCameraSetReflect only.
static kacamreflect_s global_reflect;
kavec_s cam_axes = {1.0f, 1.0f, 1.0f};
kacamstate_s cam_state[KACAM_STATES];
int cam_state_count;

// The unit's source path as the engine reports it (the name after the last
// backslash).
static const char kUnitFile[] = "ka3d\\kacamera.c";
// 65536 / 2 pi: radians to the sine table's 16-bit angles.
static const float kRadToAng = 10430.378f;
// The screen's half-size in the face-on ratios: 320 and 112 pixels.
static const float kZxScreen = 5120.0f;
static const float kZyScreen = 1792.0f;

static int half_angle(float fov) { return om_ee_s32((fov * 0.5f) * kRadToAng) & 0xFFFF; }

kacamera_s *KaCameraCreate(void)
{
    kacamera_s *c = (kacamera_s *)KaMemAllocFn((int)sizeof(kacamera_s), kUnitFile, __LINE__);
    memset(c, 0, sizeof *c);
    KaMtxSetIdentity(&c->mtx);
    c->fov = 0.75f;
    c->aspect = om_wide.aspect;
    c->nearclip = 0.15f;
    c->farclip = 10000.0f;
    c->word = 0;
    c->scale.x = 1.0f;
    c->scale.y = 1.0f;
    c->scale.z = 1.0f;
    return c;
}

void KaCameraDestroy(kacamera_s *camera)
{
    if (camera)
        KaMemFreeFn(camera, kUnitFile, __LINE__);
}

void KaCameraSetProjectionMtx(kamtx_s *out, float fov, float aspect, float nearclip, float farclip)
{
    int a = half_angle(fov);
    float s = KaSin(a);
    if (!(KaFabs(farclip - nearclip) > 0.01f) || !(KaFabs(s) > 0.01f))
        KaErrorProlog(kUnitFile, __LINE__)("assert");
    float c = om_ee_fdiv(KaCos(a), s);
    float q = om_ee_fdiv(farclip, farclip - nearclip);
    memset(out, 0, sizeof *out);
    out->m[0] = aspect * c;
    out->m[5] = c;
    out->m[10] = q;
    out->m[11] = 1.0f;
    out->m[14] = -q * nearclip;
}

// The projection-clip matrix of a frustum scaled by (sx, sy): z / w runs
// from -1 at the near plane to +1 just short of the far plane.
static void clip_mtx(kamtx_s *out, const kacamera_s *camera, float sx, float sy)
{
    int a = half_angle(camera->fov);
    float c = om_ee_fdiv(KaCos(a), KaSin(a));
    float n = camera->nearclip;
    float r = camera->farclip - kacamera_farclip_hack;
    memset(out, 0, sizeof *out);
    out->m[0] = (camera->aspect * c) * sx;
    out->m[5] = c * sy;
    out->m[10] = om_ee_fdiv(r + n, r - n);
    out->m[11] = 1.0f;
    out->m[14] = om_ee_fdiv((r * -2.0f) * n, r - n);
}

void KaCameraSetVPortClipMtx(kamtx_s *out, const kamtx_s *view, const kacamera_s *camera, int32_t keep)
{
    if (keep == 0) {
        const kaviewport_s *v = KaVpGetCurrentViewport();
        clip_mtx(&pc_vport_mtx, camera, v->clip_xscale, v->clip_yscale);
    }
    KaMtxMulVU0(out, view, &pc_vport_mtx);
}

void KaCameraSetScissorClipMtx(kamtx_s *out, const kamtx_s *view, const kacamera_s *camera, int32_t keep)
{
    static kamtx_s sci_mtx;
    if (keep == 0) {
        const kaviewport_s *v = KaVpGetCurrentViewport();
        clip_mtx(&sci_mtx, camera, v->sci_xscale, v->sci_yscale);
    }
    KaMtxMulVU0(out, view, &sci_mtx);
}

// Sprites that face the camera turn about Y with its heading.
static void face_y_dir(void)
{
    const float *m = global_camera.mtx.m;
    if (om_camera_face_y_dir)
        om_camera_face_y_dir(KaAtan2D(-m[8], -m[10]));
}

static void publish_view(void)
{
    if (om_camera_set_view_mtx)
        om_camera_set_view_mtx(&vpsmtx, &vpc_vport_mtx, &vpc_sci_mtx);
}

void KaCameraSetEx(kacamera_s *camera, int32_t view_only)
{
    global_camera = *camera;
    face_y_dir();
    if (view_only == 0)
        KaVpUpdate();

    kamtx_s inv;
    KaMtxInv(&inv, &global_camera.mtx);
    if (camfx == KACAM_FX_VIEW) {
        vmtx = inv;
        KaMtxScale(&vmtx, &global_camera.scale);
    } else {
        // Into the reflection plane's frame, mirrored there for the mirrored
        // view, back into the world and into the camera's view.
        kamtx_s m;
        KaMtxInv(&m, &global_reflect.plane);
        if (camfx == KACAM_FX_MIRROR) {
            kamtx_s mirror = kamtx_identity;
            mirror.m[5] = -1.0f;
            KaMtxMulVU0(&m, &m, &mirror);
        }
        KaMtxMulVU0(&m, &m, &global_reflect.plane);
        KaMtxMulVU0(&vmtx, &m, &inv);
    }

    if (view_only == 0)
        KaCameraSetProjectionMtx(&pmtx, global_camera.fov, global_camera.aspect, global_camera.nearclip,
                                 global_camera.farclip);
    KaCameraSetVPortClipMtx(&vpc_vport_mtx, &vmtx, &global_camera, view_only);
    KaCameraSetScissorClipMtx(&vpc_sci_mtx, &vmtx, &global_camera, view_only);
    KaVpGetScalingMtx(&smtx);
    KaMtxMulVU0(&vpmtx, &vmtx, &pmtx);
    KaMtxMulVU0(&vpsmtx, &vpmtx, &smtx);
    KaMtxMulVU0(&psmtx, &pmtx, &smtx);
    global_reflect.vpc_vport = vpc_vport_mtx;

    if (view_only == 0) {
        int a = half_angle(global_camera.fov);
        zy = om_ee_fdiv(KaSin(a), KaCos(a));
        zx = om_ee_fdiv(zy, global_camera.aspect);
        zxs = zx * kZxScreen;
        zys = zy * kZyScreen;
    }

    publish_view();
    if (om_camera_set_specular_light)
        om_camera_set_specular_light(nullptr, 0);
}

void KaCameraSet(kacamera_s *camera) { KaCameraSetEx(camera, 0); }

void KaCameraSetReflect(kacamera_s *camera, kacamreflect_s *reflect)
{
    global_reflect = *reflect;
    KaCameraSetEx(camera, 0);
    *reflect = global_reflect;
}

kacamera_s *KaCameraGetCam(void) { return &global_camera; }
kacamera_s *KaCameraGetMtx(void) { return &global_camera; }
void KaCameraGet(kacamera_s *out) { *out = global_camera; }
kamtx_s *KaCameraGetViewMtx(void) { return &vmtx; }
kamtx_s *KaCameraGetProjectionMtx(void) { return &pmtx; }
kamtx_s *KaCameraGetScalingMtx(void) { return &smtx; }
kamtx_s *KaCameraGetVPCSMtx(void) { return &vpsmtx; }
kamtx_s *KaCameraGetPCMtx(void) { return &pc_vport_mtx; }
kamtx_s *KaCameraGetPCSMtx(void) { return &psmtx; }
kamtx_s *KaCameraGetVPCMtx(void) { return &vpc_vport_mtx; }

void KaCameraGetClipMtx(kamtx_s *vport, kamtx_s *scissor)
{
    if (vport)
        *vport = vpc_vport_mtx;
    if (scissor)
        *scissor = vpc_sci_mtx;
}

void KaCameraGetTrans(kavec_s *out)
{
    out->x = global_camera.mtx.m[12];
    out->y = global_camera.mtx.m[13];
    out->z = global_camera.mtx.m[14];
}

float KaCameraDistSqr(const kavec_s *point)
{
    kavec_s t;
    KaCameraGetTrans(&t);
    return KaVecDistSqr(point, &t, nullptr);
}

float KaCameraDist(const kavec_s *point)
{
    kavec_s t;
    KaCameraGetTrans(&t);
    return KaVecDist(point, &t, nullptr);
}

void KaCameraGetClippingRatios(float *x, float *y)
{
    *x = zx;
    *y = zy;
}

void KaCameraSetAxes(const kavec_s *axes) { cam_axes = *axes; }
void KaCameraGetAxes(kavec_s *out) { *out = cam_axes; }

void KaCameraTransformView(kavec_s *out, const kavec_s *in, int count, const kamtx_s *local)
{
    kamtx_s m = vmtx;
    if (local)
        KaMtxMul(&m, local, &vmtx);
    for (int i = 0; i < count; i++)
        KaVecMtxTransform(&out[i], &in[i], &m);
}

static void transform_h(kavec_s *out, const kavec_s *in, int count, const kamtx_s *local, const kamtx_s *to)
{
    kamtx_s m = *to;
    if (local)
        KaMtxMulVU0(&m, local, to);
    for (int i = 0; i < count; i++)
        KaVecMtxTransformH(&out[i], &in[i], &m);
}

void KaCameraTransformPerspective(kavec_s *out, const kavec_s *in, int count, const kamtx_s *local)
{
    transform_h(out, in, count, local, &vpmtx);
}

void KaCameraTransformScreenClip(kavec_s *out, const kavec_s *in, int count, const kamtx_s *local)
{
    transform_h(out, in, count, local, &vpc_vport_mtx);
}

void KaCameraTransformScreen(kavec_s *out, const kavec_s *in, int count, const kamtx_s *local)
{
    transform_h(out, in, count, local, &vpsmtx);
}

void KaCameraTransformScissorClip(kavec_s *out, const kavec_s *in, int count, const kamtx_s *local)
{
    transform_h(out, in, count, local, &vpc_sci_mtx);
}

// The per-point homogeneous transform is a vector-unit routine without a
// host body: each point reports a stub hit and the outputs stay as they are.
void KaCameraTransformScreenVU0(kavec4_s *out, const kavec4_s *in, int count, const kamtx_s *local)
{
    kamtx_s m = vpsmtx;
    if (local)
        KaMtxMulVU0(&m, local, &vpsmtx);
    for (int i = 0; i < count; i++)
        KaVec4MtxTransformHVU0(&out[i], &in[i], &m);
}

int KaCameraClipTestPoints(const kavec_s *points, int count, const kamtx_s *local)
{
    kamtx_s m = vmtx;
    if (local)
        KaMtxMul(&m, local, &vmtx);
    int all = -1;
    for (int i = 0; i < count; i++) {
        kavec_s v;
        KaVecMtxTransform(&v, &points[i], &m);
        float ex = v.z * zx, ey = v.z * zy;
        int code = 0;
        if (v.x < -ex)
            code |= KACAM_CLIP_LEFT;
        if (v.x > ex)
            code |= KACAM_CLIP_RIGHT;
        if (v.y < -ey)
            code |= KACAM_CLIP_BOTTOM;
        if (v.y > ey)
            code |= KACAM_CLIP_TOP;
        if (v.z > global_camera.farclip)
            code |= KACAM_CLIP_FAR;
        if (v.z < global_camera.nearclip)
            code |= KACAM_CLIP_NEAR;
        all &= code;
    }
    return all;
}

int KaCameraClipTestExtents(const kavec_s *min, const kavec_s *max, const kamtx_s *local)
{
    KaCameraInitClipTestVU0(&vpc_vport_mtx, &vpc_sci_mtx, local);
    int r = KaCameraClipTestExtentsVU0(min, max);
    if (r & KA_CLIP_ALL)
        return KACAM_BOX_OUT;
    if (r & (KA_CLIP_ALL << 8))
        return KACAM_BOX_SCISSOR;
    return KACAM_BOX_IN;
}

// The vector-unit point test has no host body; its stub answers 0 (inside).
static int clip_test_point(const kavec_s *point, const kamtx_s *m)
{
    return KaVecClipTestPointVU0(point, m);
}

int KaCameraClipTestPointVport(const kavec_s *point) { return clip_test_point(point, &vpc_vport_mtx) == 0; }
int KaCameraClipTestPointScissor(const kavec_s *point) { return clip_test_point(point, &vpc_sci_mtx) == 0; }

int KaCameraSaveState(void)
{
    if (cam_state_count >= KACAM_STATES)
        return 0;
    kacamstate_s *s = &cam_state[cam_state_count];
    s->camera = global_camera;
    s->vmtx = vmtx;
    s->pmtx = pmtx;
    s->smtx = smtx;
    s->vpmtx = vpmtx;
    s->vpc_sci_mtx = vpc_sci_mtx;
    s->vpc_vport_mtx = vpc_vport_mtx;
    s->pc_vport_mtx = pc_vport_mtx;
    s->vpsmtx = vpsmtx;
    s->psmtx = psmtx;
    s->camfx = camfx;
    s->zx = zx;
    s->zy = zy;
    s->zxs = zxs;
    s->zys = zys;
    return ++cam_state_count;
}

int KaCameraRestoreState(int handle)
{
    if (handle < 1 || handle > cam_state_count)
        return 0;
    const kacamstate_s *s = &cam_state[handle - 1];
    global_camera = s->camera;
    vmtx = s->vmtx;
    pmtx = s->pmtx;
    smtx = s->smtx;
    vpmtx = s->vpmtx;
    vpc_sci_mtx = s->vpc_sci_mtx;
    vpc_vport_mtx = s->vpc_vport_mtx;
    pc_vport_mtx = s->pc_vport_mtx;
    vpsmtx = s->vpsmtx;
    psmtx = s->psmtx;
    camfx = s->camfx;
    zx = s->zx;
    zy = s->zy;
    zxs = s->zxs;
    zys = s->zys;
    face_y_dir();
    publish_view();
    return 1;
}

void KaCameraClearStateBuffer(void) { cam_state_count = 0; }
