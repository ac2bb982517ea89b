// Shadow drawing: see om_shadow.h. Game thread only.
//
// The console counted the volumes by adding 1 or 255 into a frame buffer;
// here the stencil of the shadow surface counts them: the volumes command
// copies the screen's depth into the surface and sets the stencil to 127,
// the volume triangles increment or decrement it where they pass the depth
// test, and the pixels left at 128 or more are the shadowed ones.
#include "port/render/front/om_shadow.h"

#include <string.h>

#include "ka3d/kacamera.h"
#include "ka3d/kahgobj.h"
#include "ka3d/kalight.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "ka3d/kavport.h"
#include "kamath/kafloat.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kamath/kavec.h"
#include "kaps2/ps2dma.h"
#include "kaps2/ps2video.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/front/om_draw.h"
#include "port/render/front/om_rndr.h"

// Builds and composites stencil shadows, and draws blob-shadow quads and footprints. KaRndrShadow
// runs the shadow pass: KaRndrShadowStack walks shadstore, the shape functions turn cylinders,
// ellipsoids and meshes into closed world-space outlines, and om_fx2_volume extrudes these into
// the two lists of om_fx2_tris. fx2_flush empties the lists into rndrstream_fx after each shape
// function, and KaRndrShadow then lays the marked area over the screen. The ellipsoid outlines
// read lightfan, so KaRndrShadowLightFan has to run for the current light first. Blob quads and
// footprints share none of the volume state.
enum {
    kDepthFar = 0x7FFFFF,
    kColumn = 1024,          // a 64-pixel column in screen units
    kFootAlphaOverride = 0x144,
    // Bits 4 to 11 of life times opacity; shifted left by 20 they land in the colour's top byte.
    kFootAlphaBits = 0xFF0,
    // Screen coordinates have 16 units to the pixel.
    kHalfPixel = 8,
};

static const uint32_t kMarkGrey = 0x80808080u;

// Indexed by OM_FX2_INCR and OM_FX2_DECR. Both start zeroed, so the first triangle of a list makes
// its first allocation.
om_fx2_tris_s om_fx2_tris[2];

// Shape records are read by byte offset; the copy makes no demand on the record's alignment.
static kavec_s load_vec(const void *record, int offset)
{
    kavec_s v;
    memcpy(&v, (const uint8_t *)record + offset, sizeof v);
    return v;
}

static void add_scaled(kavec_s *d, const kavec_s *v, float s)
{
    d->x += v->x * s;
    d->y += v->y * s;
    d->z += v->z * s;
}

// ---------------------------------------------------------------- volumes

void om_fx2_frame(const kamtx_s *m, const kavec_s *centre, const kavec_s axes[3], kavec_s *world_centre,
                  kavec_s world_axes[3])
{
    KaVecMtxTransform(world_centre, centre, m);
    for (int i = 0; i < 3; i++) {
        kavec_s tip, t;
        // Moving the axis tip as a point and subtracting the moved centre cancels the translation
        // but keeps rotation and scale. With a shift of 5 along x, centre (1,0,0) and axis (0,2,0)
        // give tip (6,2,0) less (6,0,0), again (0,2,0). The centre is read here after world_centre
        // was written, so the two must not be the same vector.
        KaVecAdd(&tip, centre, &axes[i]);
        KaVecMtxTransform(&t, &tip, m);
        KaVecSub(&world_axes[i], &t, world_centre);
    }
}

// Makes room for one triangle. A single growth step is enough, as the smallest capacity is 768: at
// count 768 the list goes to 1536.
static bool fx2_room(om_fx2_tris_s *t)
{
    if (t->count + 3 <= t->capacity)
        return true;
    uint32_t cap = t->capacity ? t->capacity * 2 : (uint32_t)OM_FX2_FIRST;
    void *grown = SDL_realloc(t->vertices, (size_t)cap * sizeof *t->vertices);
    // A failed realloc leaves the old block valid, so the list keeps its vertices, count and
    // capacity.
    if (!grown)
        return false;
    t->vertices = (om_vert_s *)grown;
    t->capacity = cap;
    return true;
}

static void fx2_tri(int list, const kavec_s *a, const kavec_s *b, const kavec_s *c)
{
    om_fx2_tris_s *t = &om_fx2_tris[list];
    if (!fx2_room(t))
        return; // a list that cannot grow drops the triangle
    // 255 is -1 in eight bits. The shade does not drive the stencil; the mode that fx2_flush puts
    // on the list's command does.
    uint8_t shade = list == OM_FX2_INCR ? 1 : 255;
    const kavec_s *p[3] = {a, b, c};
    for (const kavec_s *q : p) {
        om_vert_s *v = &t->vertices[t->count++];
        memset(v, 0, sizeof *v);
        v->x = q->x;
        v->y = q->y;
        v->z = q->z;
        v->r = v->g = v->b = shade;
        v->a = 128;
    }
}

// Scalar triple product: its sign tells on which side of the plane spanned by a and b the vector d
// points, and it is 0 when d lies in that plane.
static float dot_cross(const kavec_s *d, const kavec_s *a, const kavec_s *b)
{
    kavec_s c;
    KaVecCross(&c, a, b);
    return KaVecDot(d, &c);
}

// The light vector is the whole extrusion, length included, and not a unit direction. The far end
// of the volume gets no triangles.
void om_fx2_volume(const kavec_s *p, int n, const kavec_s *light, int cap)
{
    if (n < 2)
        return;
    // The camera's world position is the translation part of its matrix.
    kavec_s eye = {global_camera.mtx.m[12], global_camera.mtx.m[13], global_camera.mtx.m[14]};
    for (int i = 0; i + 1 < n; i++) {
        kavec_s a = p[i], b = p[i + 1], al, bl, toward, edge, side;
        KaVecAdd(&al, &a, light);
        KaVecAdd(&bl, &b, light);
        KaVecSub(&toward, &a, &eye);
        KaVecSub(&edge, &b, &a);
        // The quad's diagonal serves as well as the light vector here: it is edge plus light, and
        // edge crossed with itself adds nothing.
        KaVecSub(&side, &bl, &a);
        // The small bias settles edge-on quads: a product of 0 becomes -0.01 and goes to the
        // decrementing list. Both triangles of a quad must share one list, or the count would
        // differ across its diagonal.
        int list = dot_cross(&toward, &edge, &side) - 0.01f < 0.0f ? OM_FX2_DECR : OM_FX2_INCR;
        fx2_tri(list, &a, &al, &b);
        fx2_tri(list, &al, &b, &bl);
    }
    // n counts the repeated point, so 3 means two distinct points and no face to fill.
    if (!cap || n <= 3)
        return;
    kavec_s toward, e1, e2;
    KaVecSub(&toward, &p[0], &eye);
    KaVecSub(&e1, &p[1], &p[0]);
    KaVecSub(&e2, &p[2], &p[0]);
    // The sense is the reverse of the sides' test, and without the bias. Only the first three
    // points decide, so the outline is taken to be flat.
    int list = dot_cross(&toward, &e1, &e2) < 0.0f ? OM_FX2_INCR : OM_FX2_DECR;
    // The face without its repeated last point, as a strip taken from both
    // ends in turn: 0, m-1, 1, m-2, ...
    int m = n - 1;
    // With m = 8 the order is 0, 7, 1, 6, 2, 5, 3, 4, which makes six triangles: (0,7,1), (7,1,6)
    // and so on.
    auto at = [m](int j) { return j & 1 ? m - 1 - j / 2 : j / 2; };
    for (int j = 0; j + 2 < m; j++)
        fx2_tri(list, &p[at(j)], &p[at(j + 1)], &p[at(j + 2)]);
}

// The lists become an incrementing and a decrementing command on the
// effects stream; their memory stays for the next shapes.
static void fx2_flush(void)
{
    // Same order as the list indices: OM_FX2_INCR is 0 and OM_FX2_DECR is 1.
    static const int8_t modes[2] = {OM_STENCIL_INCR, OM_STENCIL_DECR};
    for (int i = 0; i < 2; i++) {
        om_fx2_tris_s *t = &om_fx2_tris[i];
        if (!t->count)
            continue;
        om_vert_s *out;
        om_drawrec_s *rec = om_rndr_verts(rndrstream_fx, OM_VERTS_WORLD, t->count, &out);
        memcpy(out, t->vertices, (size_t)t->count * sizeof *out);
        rec->cmd.stencil = modes[i];
        t->count = 0;
    }
}

// ---------------------------------------------------------------- shapes

enum {
    // An outline has to end on its first point. Since the fan index wraps, nine points close when
    // KARNDR_LIGHTFAN is 8.
    kEllipsoidOutline = 9,
    kCylPlain = 5,
    kCylRound = 11,
    // Strides in bytes. An ellipsoid is a centre and three axes, four vectors of 12 bytes.
    kEllipsoidSize = 48,
    kCylinderSize = 64,
    kCylA0 = 12,
    kCylA1 = 24,
    kCylA2 = 40, // bytes 36 to 39 are not read
};

void KaRndrShadowEllipse(karndrshadstore_s *entry, const KAELLIPSOID_s *ellipsoids, int count, const kavec_s *light)
{
    for (int i = 0; i < count; i++) {
        const uint8_t *rec = (const uint8_t *)ellipsoids + (size_t)i * kEllipsoidSize;
        kavec_s centre = load_vec(rec, 0), axes[3] = {load_vec(rec, 12), load_vec(rec, 24), load_vec(rec, 36)};
        kavec_s p, a[3], e[3];
        om_fx2_frame(&entry->mtx, &centre, axes, &p, a);
        // The unit directions only measure the fan vector; the unnormalised axes carry the radii.
        for (int k = 0; k < 3; k++)
            KaVecNorm(&e[k], &a[k]);
        kavec_s outline[kEllipsoidOutline];
        // Each fan direction is split along the axes and every part stretched by that axis's
        // length, which puts the point on the surface when the axes are perpendicular. For a
        // sphere of radius 2 the point is simply p + 2f.
        for (int k = 0; k < kEllipsoidOutline; k++) {
            const kavec_s *f = &lightfan[k % KARNDR_LIGHTFAN];
            outline[k] = p;
            for (int j = 0; j < 3; j++)
                add_scaled(&outline[k], &a[j], KaVecDot(f, &e[j]));
        }
        om_fx2_volume(outline, kEllipsoidOutline, light, 1);
    }
    fx2_flush();
}

void KaRndrShadowCylinderCap(karndrshadstore_s *entry, const KACYLINDER_s *cylinders, int count,
                             const kavec_s *light)
{
    static const float h = 0.70710677f; // sin 45 degrees
    // Each row weighs the axis a[0], then r along the axis direction, then r along n. The plain
    // outline is a rectangle; the round one adds half a circle at either end in 45 degree steps.
    // Both repeat their first row to close.
    static const float plain[kCylPlain][3] = {{1, 0, 1}, {-1, 0, 1}, {-1, 0, -1}, {1, 0, -1}, {1, 0, 1}};
    static const float round[kCylRound][3] = {{1, 0, 1},  {-1, 0, 1},  {-1, -h, h}, {-1, -1, 0},
                                              {-1, -h, -h}, {-1, 0, -1}, {1, 0, -1},  {1, h, -h},
                                              {1, 1, 0},  {1, h, h},   {1, 0, 1}};
    for (int i = 0; i < count; i++) {
        const uint8_t *rec = (const uint8_t *)cylinders + (size_t)i * kCylinderSize;
        // The lowest bit of the centre's x marks a cylinder with rounded ends.
        bool rounded = (rec[0] & 1) != 0;
        kavec_s centre = load_vec(rec, 0),
                axes[3] = {load_vec(rec, kCylA0), load_vec(rec, kCylA1), load_vec(rec, kCylA2)};
        kavec_s p, a[3], n, a0n;
        om_fx2_frame(&entry->mtx, &centre, axes, &p, a);
        // Perpendicular to both the cylinder's axis and the light, n points to the sides of the
        // silhouette as the light sees it.
        KaVecCross(&n, &a[0], light);
        KaVecNorm(&n, &n);
        KaVecNorm(&a0n, &a[0]);
        float u = KaVecDot(&a[1], &n), w = KaVecDot(&a[2], &n);
        // Half the width of the cross-section along n. A circular section gives its radius however
        // it is turned: with radius 2, parts of 1.2 and 1.6 give 2.
        float r = KaFsqrt(u * u + w * w);
        const float(*tmpl)[3] = rounded ? round : plain;
        int npts = rounded ? kCylRound : kCylPlain;
        kavec_s outline[kCylRound];
        for (int k = 0; k < npts; k++) {
            outline[k] = p;
            add_scaled(&outline[k], &a[0], tmpl[k][0]);
            add_scaled(&outline[k], &a0n, r * tmpl[k][1]);
            add_scaled(&outline[k], &n, r * tmpl[k][2]);
        }
        om_fx2_volume(outline, npts, light, 1);
    }
    fx2_flush();
}

// The fourth word of a shadow vertex holds an integer count, so its bits are copied and not
// converted from a float.
static int vtx_w(const kashadowvtx_s *v)
{
    int32_t w;
    memcpy(&w, (const uint8_t *)v + 12, sizeof w);
    return w;
}

void KaRndrShadowPols(karndrshadstore_s *entry, const kashadowvtx_s *normals, const kashadowvtx_s *verts,
                      const kavec_s *light)
{
    // The first vertex's count word is the number of faces, and each normal's is the number of
    // vertices in its face. Without vertices or normals no face is visited.
    int faces = verts ? vtx_w(&verts[0]) : 0;
    int at = 0;
    for (int f = 0; f < faces && normals; f++) {
        int nv = vtx_w(&normals[f]);
        if (nv <= 0)
            continue;
        kavec_s normal = load_vec(&normals[f], 0), nw;
        // Normals are rotated without the translation. The test that follows needs a product below
        // -2, and as light carries the extrusion length, that margin is not a fixed angle.
        KaVecMtxRotate(&nw, &normal, &entry->mtx);
        // Only faces looking away from the light cast.
        if (KaVecDot(&nw, light) + 2.0f < 0.0f) {
            int kept = nv < OM_FX2_OUTLINE ? nv : OM_FX2_OUTLINE;
            kavec_s outline[OM_FX2_OUTLINE + 1];
            for (int k = 0; k < kept; k++) {
                kavec_s v = load_vec(&verts[at + k], 0);
                KaVecMtxTransform(&outline[k], &v, &entry->mtx);
            }
            // The array has one slot beyond OM_FX2_OUTLINE for this closing point.
            outline[kept] = outline[0];
            om_fx2_volume(outline, kept + 1, light, 0);
        }
        // Advances by the full count even when the outline was cut: a face of 20 vertices uses 16,
        // yet the next face starts 20 further on.
        at += nv;
    }
    fx2_flush();
}

void KaRndrShadowLightFan(void)
{
    float pitch, yaw;
    DeRotateVectorAngles(&curlight, &pitch, &yaw);
    for (int i = 0; i < KARNDR_LIGHTFAN; i++) {
        // A full turn is 0x10000; with eight directions, i = 2 gives 0x4000, a quarter turn.
        int a = i * 0x10000 / KARNDR_LIGHTFAN;
        kavec_s v = {KaCos(a), -KaSin(a), 0.0f};
        RotateCyl(&v, pitch, yaw);
        lightfan[i] = v;
    }
}

void KaRndrShadowStack(kavec_s *light)
{
    // The view is squeezed to 40% of the width, so that the volumes fall on the part of the shadow
    // surface that KaRndrShadow fills and later samples. The full size and the camera are set
    // again at the end.
    KaVpSetSize(0.4f * (float)PS2_REZ_W * 16.0f, (float)PS2_REZ_H * 16.0f);
    KaCameraSet(&global_camera);
    KaRndrStreamLink(rndrstream_fx);
    KaRndrStreamAddMtl(rndrstream_fx, KaLightAddMat2);
    // The volume vertices are in world space already.
    KaRndrSetLocalMtx(&kamtx_identity);
    KaRndrStreamFxMPG(1);
    for (int i = 0; i < shadstorecnt; i++) {
        karndrshadstore_s *e = &shadstore[i];
        if (e->shadow.ncylinders && e->shadow.cylinders)
            KaRndrShadowCylinderCap(e, e->shadow.cylinders, e->shadow.ncylinders, light);
        if (e->shadow.nellipsoids && e->shadow.ellipsoids)
            KaRndrShadowEllipse(e, e->shadow.ellipsoids, e->shadow.nellipsoids, light);
        if (e->shadow.shadow_meshes)
            KaRndrShadowPols(e, (const kashadowvtx_s *)e->shadow.shadow_meshes->normals,
                             (const kashadowvtx_s *)e->shadow.shadow_meshes->verts, light);
    }
    KaRndrStreamFxMPG(0);
    rndrstream_free = (uint8_t *)vpDmaTag_Next(rndrstream_free, rndrstream_free + DMATAG_BYTES);
    KaVpSetSize((float)PS2_REZ_W * 16.0f, (float)PS2_REZ_H * 16.0f);
    KaCameraSet(&global_camera);
    // The shapes are used up; until new ones are stored, KaRndrShadow returns at once.
    shadstorecnt = 0;
}

// ---------------------------------------------------------------- the pass

static om_vert_s *rect(om_vert_s *out, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                       uint32_t colour, float depth)
{
    om_vert_s c[4];
    om_rndr_vertex(&c[0], x0, y0, depth, u0, v0, colour);
    om_rndr_vertex(&c[1], x1, y0, depth, u1, v0, colour);
    om_rndr_vertex(&c[2], x0, y1, depth, u0, v1, colour);
    om_rndr_vertex(&c[3], x1, y1, depth, u1, v1, colour);
    // The result is the place for the next quad, which lets callers chain calls through one
    // reservation.
    return om_rndr_quad(out, c);
}

// The render area's offset and scissor for the target just set.
static void area_view(void)
{
    // 8 times the width is half of it in sixteenths of a pixel, and the mask drops a leftover half
    // pixel: 640 and 641 both give 5120, so an offset of 27648.
    KaRndrSetXYOffset(32768 - ((8 * karndr_pixel_width) & ~15), 32768 - ((8 * karndr_pixel_height) & ~15));
    KaRndrSetScissor(0, 0, karndr_pixel_width - 1, karndr_pixel_height - 1);
}

static int area_left(void)
{
    // The integer halving drops an odd pixel just as the mask in area_view does, which keeps quads
    // and offset in step.
    return (PS2_VCNTR_X - karndr_pixel_width / 2) * 16;
}

static int area_top(void)
{
    return (PS2_VCNTR_Y - karndr_pixel_height / 2) * 16;
}

// The shadow area's columns, full height, in one colour and stencil mode.
static void columns(int n, uint32_t colour, int8_t stencil)
{
    om_vert_s *out;
    om_drawrec_s *rec = om_rndr_verts(rndrstream_fx, OM_VERTS_SCREEN, (uint32_t)(6 * n), &out);
    rec->cmd.stencil = stencil;
    float left = (float)area_left(), top = (float)area_top();
    // Neighbours share an edge: column 0 ends at left + 1016, where column 1 begins.
    for (int c = 0; c < n; c++)
        out = rect(out, left + (float)(c * kColumn - kHalfPixel), top - kHalfPixel,
                   left + (float)(c * kColumn + kColumn - kHalfPixel), top + (float)(PS2_REZ_H * 16 - kHalfPixel), 0,
                   0, 0, 0, colour, (float)kDepthFar);
}

void KaRndrShadow(void)
{
    kavec_s light = curlight;
    if ((testflipold & 4) || shadstorecnt == 0)
        return;

    // The shadow surface, with the effect depth buffer.
    KaRndrSetRTarget(rndrstream_system, KaLgtHSurf[2]);
    KaRndrSetZBuffer(0, KaLgtHSurf[1]);
    // Must follow the change of target, as it reads the current target's pixel size.
    area_view();
    txupload_on = 0;

    // The screen's depth over the shadow area, the stencil at 127.
    int w40 = (2 * PS2_REZ_W + 4) / 5; // 0.4 of the width, rounded up
    KaRndrStreamLink(rndrstream_fx);
    KaRndrStreamAddMtl(rndrstream_fx, KaLgtGreyNZMat);
    // Has to precede the volume triangles, which count from the 127 it leaves. One net increment
    // gives 128 and marks the pixel; an increment and a decrement cancel to 127.
    om_drawrec_s *vol = om_rndr_cmd(rndrstream_fx, OM_CMD_VOLUMES);
    vol->cmd.m.payload.width = (uint32_t)w40;

    // Scales the local copy to the extrusion length, leaving curlight as it was.
    KaVecScale(&light, &light, testmultl);
    KaRndrShadowStack(&light);

    // Black over the area, grey where the volumes left the stencil at 128 or more.
    KaRndrStreamAddMtl(rndrstream_fx, KaLgtGreyNZMat);
    // Rounded up to whole columns: a width of 512 gives w40 = 205 and n = 4, or 256 pixels.
    int n = (w40 + 63) / 64;
    columns(n, 0, OM_STENCIL_NONE);
    // Comes after the black columns, which would otherwise wipe out the marks.
    columns(n, kMarkGrey, OM_STENCIL_MARKED);
    KaRndrStreamFlush();

    // Back to the screen.
    KaRndrSetRTarget(rndrstream_system, -1);
    KaRndrSetZBuffer(0, KARNDR_ZBUF_DEFAULT);
    area_view();

    // The grey marks, squeezed into the left 40% of the shadow surface,
    // darken the screen by the shadow colour within the stencil's box.
    rndrstream_3d = rndrstream_3d_u;
    rndrstream_3d->mtl = nullptr;
    KaRndrStreamLink(rndrstream_3d);
    KaRndrStreamAddMtl(rndrstream_3d, KaLgtSurf[2]);
    float pw = (float)KaPower2(PS2_REZ_W), ph = (float)KaPower2(PS2_REZ_H);
    float minx = KaRndrShadBox[0], miny = KaRndrShadBox[1], maxx = KaRndrShadBox[2], maxy = KaRndrShadBox[3];
    float left = (float)(area_left() - kHalfPixel), top = (float)(area_top() - kHalfPixel);
    // Splits the box at 64-pixel column borders. A box from x 1500 to 3000 runs i = 1 and 2, drawn
    // as 1500 to 2048 and 2048 to 3000.
    for (int i = om_ee_s32(minx) >> 10; i < (om_ee_s32(maxx) + 1023) >> 10; i++) {
        float x0 = minx > (float)(i * kColumn) ? minx : (float)(i * kColumn);
        float x1 = maxx < (float)((i + 1) * kColumn) ? maxx : (float)((i + 1) * kColumn);
        om_vert_s *out;
        om_rndr_verts(rndrstream_3d, OM_VERTS_SCREEN, 6, &out);
        // Screen units become pixels, then pixels of the squeezed surface, then texture units with
        // 4096 for the full width. For x = 5120 and pw = 1024: 320 pixels, 128 squeezed, u = 512.
        // Height is not squeezed, so v has no 0.4.
        float u0 = om_ee_fdiv(x0 / 16.0f * 0.4f, pw) * 4096.0f, u1 = om_ee_fdiv(x1 / 16.0f * 0.4f, pw) * 4096.0f;
        float v0 = om_ee_fdiv(miny, 16.0f * ph) * 4096.0f, v1 = om_ee_fdiv(maxy, 16.0f * ph) * 4096.0f;
        rect(out, left + x0, top + miny, left + x1, top + maxy, u0, v0, u1, v1, curlightcol, 0.0f);
    }
    rndrstream_free = (uint8_t *)vpDmaTag_Next(rndrstream_free, rndrstream_free + DMATAG_BYTES);
    KaRndrStreamFlush();
}

// ---------------------------------------------------------------- blob shadows and footprints

void KaRndrStreamQuadShad(rndrstream_s *stream)
{
    if (KaRndrShadowCnt <= 0)
        return;
    om_vert_s *out;
    om_rndr_verts(stream, OM_VERTS_WORLD, (uint32_t)KaRndrShadowCnt * 6, &out);
    static const float cu[4] = {0, 4096, 0, 4096}, cv[4] = {0, 0, 4096, 4096};
    for (int i = 0; i < KaRndrShadowCnt; i++) {
        const KaRndrShadType *s = &KaRndrShadPolDat[i];
        kamtx_s r;
        KaMtxSetRotationY(&r, s->angle_y);
        KaMtxRotateZ(&r, s->angle_z);
        KaMtxRotateX(&r, s->angle_x);
        // Black with only the alpha varying; an alpha above 255 wraps to its low byte.
        uint32_t colour = (uint32_t)(s->alpha & 0xFF) << 24;
        om_vert_s c[4];
        // Bit 0 of k picks the x side and bit 1 the z side, matching cu and cv. size is half the
        // quad's side, and the quad lies flat in xz until rotated.
        for (int k = 0; k < 4; k++) {
            kavec_s corner = {k & 1 ? s->size : -s->size, 0.0f, k & 2 ? s->size : -s->size}, t;
            KaVecMtxRotate(&t, &corner, &r);
            om_rndr_vertex(&c[k], t.x + s->pos.x, t.y + s->pos.y, t.z + s->pos.z, cu[k], cv[k], colour);
            c[k].w = 0.0f;
        }
        out = om_rndr_quad(out, c);
    }
}

void KaRndrFootPrints(kamtl_s *mtl, const float *u, const float *v)
{
    om_evtx_s vtx[KARNDR_FOOTPRINTS * 4];
    int n = 0;
    for (karndrfoot_s &f : KaRndrFootData) {
        if (f.life <= 0)
            continue;
        // A nonzero testfootcol is written into the entry, so the colour stays after the override
        // is cleared.
        if (testfootcol)
            f.colour = testfootcol;
        // A fading footprint is drawn 15 more times, the last with alpha 0.
        if (f.life < KARNDR_FOOT_FRESH)
            f.life--;
        // Alpha is life times opacity over 16: life 8 with opacity 128 gives 0x400, which becomes
        // alpha 64. It is added, not merged, so f.colour needs a zero top byte.
        uint32_t colour = f.colour + ((((uint32_t)f.life * f.opacity) & kFootAlphaBits) << 20);
        for (int k = 0; k < 4; k++) {
            om_evtx_s *e = &vtx[n++];
            memset(e, 0, sizeof *e);
            e->pos = f.corner[k];
            e->colour = colour;
            // f.tex is the index of the first of four consecutive corner coordinates; a null table
            // gives 0.
            e->u = u ? u[f.tex + k] : 0.0f;
            e->v = v ? v[f.tex + k] : 0.0f;
        }
    }
    if (n == 0)
        return;
    KaRndrStreamLink(rndrstream_fx);
    KaRndrStreamAddMtl(rndrstream_fx, mtl);
    KaRndrSetLocalMtx(&kamtx_identity);
    KaRndrStreamFxMPG(1);
    om_drawrec_s *rec = om_rndr_quads(rndrstream_fx, vtx, n);
    rec->cmd.alpha_override = kFootAlphaOverride;
}
