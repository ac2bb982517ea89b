// ka3d/kahgobj: questions about a hierarchical model (where a joint or a
// point of interest is, what its bounds and collision spheres touch), the
// older reader of models stored as IFF block files (top block "HGOF") and
// the destroy of the models that reader builds. The GHG loader is
// port/assets/om_ghg.
#include "ka3d/kahgobj.h"

#include <math.h>
#include <string.h>

#include "ka3d/kagobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/kascene.h"
#include "ka3d/katex.h"
#include "ka3d/katexanm.h"
#include "kacore/kaerror.h"
#include "kacore/kafile.h"
#include "kacore/kamem.h"
#include "kamath/kamtx.h"
#include "kamath/kamtxvu0.h"
#include "kamath/kaplane.h"
#include "kamath/kavec.h"
#include "port/host/sdl3/om_sdl3.h"
#include "sdk/om_crt.h"

// Ids pass through a byte table to a joint or point entry, whose matrix is then chained outward to
// the world; most bound tests go the other way and bring the query into model space. When a file
// is read, hg_blocks fills one model block by block, and ReadKaIFFHGobjSet relies on the name and
// material tables that earlier blocks left in it. Each piece is a separate zeroed allocation, so a
// null pointer or zero count marks what the file did not hold, and KaHGobjDestroyDynamic walks
// those same counts to release it.
static const char KAHGOBJ_SRC[] = "ka3d\\kahgobj";

// Packs four characters with the first in the low byte, so "TST0" gives 0x30545354. The casts
// through uint8_t and uint32_t keep a character above 127 from spreading its sign into the other
// bytes.
#define HG_ID(s) ((int)((uint32_t)(uint8_t)(s)[0] | (uint32_t)(uint8_t)(s)[1] << 8 | \
                        (uint32_t)(uint8_t)(s)[2] << 16 | (uint32_t)(uint8_t)(s)[3] << 24))

// The byte sizes are those of the records in the file and also of the matching structs in memory,
// which is why whole arrays can be read straight into place. A struct that changes size breaks
// that.
enum {
    HG_NONE = 255,
    HG_MATRIX = 64,
    HG_VECTOR = 12,
    HG_ELLIPSOID = 48,
    HG_CYLINDER = 64,
    HG_SHADOWVTX = 16,
    HG_SHADOW_END = 0xFF,
    HG_BOUNDS = 11,
    HG_PATH = 256,
};

// The texture-animation set's reader: a stub of the GSC unit. The other
// IFF readers are the node-scene unit's (ka3d/kascene.h).
int ReadKaIFFTexAnimSet(void);

// ------------------------------------------------------------ joints and points

static const kamtx_s *hg_joint(const KAHGOBJ_s *model, uint8_t id, const kamtx_s *joints)
{
    // Two steps: the id picks an entry of joint_ixs, and that entry picks the matrix. With
    // joint_ixs {4, 7}, id 1 gives joints[7]. Neither step is checked here.
    return &joints[model->joint_ixs[id]];
}

kamtx_s *KaHGobjJointMtx(KAHGOBJ_s *model, uint8_t id, const kamtx_s *m, const kamtx_s *joints, kamtx_s *out)
{
    // The joint matrix comes first and the model matrix second, so a point goes from joint space
    // to model space and then to the world. Swapping them would apply the model's placement before
    // the joint's.
    KaMtxMulVU0(out, hg_joint(model, id, joints), m);
    return out;
}

// An id names a joint when its entry is a joint of the model: the joint
// matrices hold one matrix per joint and no more.
int KaHGobjJointMtxWithCheck(KAHGOBJ_s *model, uint8_t id, const kamtx_s *m, const kamtx_s *joints, kamtx_s *out)
{
    // The order matters: the id is held against the table's length before the table is read. A
    // model with no table has a length of 0, so the null pointer is never followed.
    if (id >= model->numjointixs || model->joint_ixs[id] == HG_NONE || model->joint_ixs[id] >= model->numjoints)
        return 0;
    KaHGobjJointMtx(model, id, m, joints, out);
    return 1;
}

kamtx_s *KaHGobjPOIMtx(KAHGOBJ_s *model, uint8_t id, const kamtx_s *m, const kamtx_s *joints, kamtx_s *out)
{
    // Follows poi_ixs to the point and the point to its joint with no checks; callers that can't
    // vouch for the id use KaHGobjPOIMtxWithCheck. The chain is the point's offset, then its
    // joint, then the model.
    const KAPOINTOFINTEREST_s *p = &model->pois[model->poi_ixs[id]];
    kamtx_s local;
    KaMtxMulVU0(&local, &p->offset, &joints[p->joint]);
    KaMtxMulVU0(out, &local, m);
    return out;
}

KAPOINTOFINTEREST_s *KaHGobjGetPOI(KAHGOBJ_s *model, uint8_t id)
{
    // As with joints, the length test comes first and covers a null poi_ixs. The pointer returned
    // is into the model's own array and lasts as long as the model.
    if (id >= model->numpoiixs || model->poi_ixs[id] == HG_NONE || model->poi_ixs[id] >= model->numpois)
        return nullptr;
    return &model->pois[model->poi_ixs[id]];
}

int KaHGobjPOIMtxWithCheck(KAHGOBJ_s *model, uint8_t id, const kamtx_s *m, const kamtx_s *joints, kamtx_s *out)
{
    const KAPOINTOFINTEREST_s *p = KaHGobjGetPOI(model, id);
    // A valid id is not enough, because the point names a joint of its own, and that number
    // indexes the joints array in KaHGobjPOIMtx.
    if (!p || p->joint >= model->numjoints)
        return 0;
    KaHGobjPOIMtx(model, id, m, joints, out);
    return 1;
}

// ------------------------------------------------------------ bounds

static void hg_translation(const kamtx_s *m, kavec_s *out)
{
    // Elements 12 to 14 hold the translation, so this is where the matrix puts the model's origin.
    out->x = m->m[12];
    out->y = m->m[13];
    out->z = m->m[14];
}

// The bounding sphere's centre in the world.
static void hg_centre(const KAHGOBJ_s *model, const kamtx_s *m, kavec_s *out)
{
    // The centre lies sphere_y up the model's own y axis, so it swings with the model's rotation.
    // At height 0 it is the origin, and the translation gives the same answer without a transform.
    if (model->sphere_y == 0.0f) {
        hg_translation(m, out);
        return;
    }
    const kavec_s up = {0.0f, model->sphere_y, 0.0f};
    KaVecMtxTransform(out, &up, m);
}

static float hg_sqr(float v)
{
    return v * v;
}

int KaHGobjBoundingSphereToSphere(KAHGOBJ_s *model, const kamtx_s *m, const kavec_s *p, float r)
{
    kavec_s c;
    hg_centre(model, m, &c);
    // Touching counts as a hit: radii 2 and 1 at distance 3 answer 1. The radius is used as
    // stored, whatever scale m may carry.
    return KaVecDist(&c, p, nullptr) <= model->sphere_radius + r ? 1 : 0;
}

int KaHGobjBoundingBoxToSphere(KAHGOBJ_s *model, const kamtx_s *m, const kavec_s *p, float r)
{
    kavec_s q;
    // Moving the point into model space keeps the box aligned to the axes. Each side is then
    // pushed out by r, so the corners stay square: with a box corner at (1, 1, 1) and r 1, the
    // point (1.9, 1.9, 1.9) is a hit although the corner is about 1.56 away.
    KaVecInvMtxTransform(&q, p, m);
    const kavec_s &lo = model->box_min, &hi = model->box_max;
    return q.x >= lo.x - r && q.x <= hi.x + r && q.y >= lo.y - r && q.y <= hi.y + r && q.z >= lo.z - r &&
                   q.z <= hi.z + r
               ? 1
               : 0;
}

int KaHGobjBoundingCylinderToSphere(KAHGOBJ_s *model, const kamtx_s *m, const kavec_s *p, float r)
{
    kavec_s q;
    KaVecInvMtxTransform(&q, p, m);
    // The cylinder stands along the model's y axis, so x and z give the distance from the axis.
    // Comparing squares avoids a root: radius 1 and r 0.5 reach 1.5, and (1, 1) passes as 2
    // against 2.25.
    float reach = model->cyl_radius + r;
    if (hg_sqr(q.x) + hg_sqr(q.z) > hg_sqr(reach))
        return 0;
    // cyl_base is the low end and the height is measured up from it; both ends are extended by r.
    return q.y >= model->cyl_base - r && q.y <= model->cyl_base + model->cyl_height + r ? 1 : 0;
}

int KaHGobjBoundingSphereToLine(KAHGOBJ_s *model, const kamtx_s *m, const kavec_s *a, const kavec_s *b, float r)
{
    kavec_s c;
    hg_centre(model, m, &c);
    // The comparison is strict, so a segment that just grazes the sphere is a miss, unlike the
    // sphere test above, where equality is a hit.
    return hg_sqr(model->sphere_radius + r) > KaLineToPointDistSqr(a, b, &c) ? 1 : 0;
}

// The faces of the box in outcode order, with the two axes tested on each.
struct hg_face_s {
    // bit_max and bit_min are the outcode bits for lying beyond the high and the low face on axis;
    // u and v are the other two axes. The row {1, 2, 16, 0, 2} covers the y faces and checks x and
    // z. The bits must agree with KaPointRelToBoundingBox.
    int axis, bit_max, bit_min, u, v;
};
static const hg_face_s hg_faces[3] = {
    {0, 1, 8, 1, 2},
    {1, 2, 16, 0, 2},
    {2, 4, 32, 0, 1},
};

static float hg_axis(const kavec_s *v, int axis)
{
    return axis == 0 ? v->x : axis == 1 ? v->y : v->z;
}

int KaHGobjBoundingBoxToLine(KAHGOBJ_s *model, const kamtx_s *m, const kavec_s *a, const kavec_s *b, float r)
{
    // Growing the box by r lets the rest treat the segment as a thin line.
    const kavec_s lo = {model->box_min.x - r, model->box_min.y - r, model->box_min.z - r};
    const kavec_s hi = {model->box_max.x + r, model->box_max.y + r, model->box_max.z + r};
    kavec_s la, lb;
    KaVecInvMtxTransform(&la, a, m);
    KaVecInvMtxTransform(&lb, b, m);
    int ca = KaPointRelToBoundingBox(&la, &hi, &lo);
    int cb = KaPointRelToBoundingBox(&lb, &hi, &lo);
    // An outcode of 0 means that end is inside the box, which settles it without looking at any
    // face.
    if (ca == 0 || cb == 0)
        return 1;
    // A shared bit puts both ends beyond the same face, so nothing between them can reach the box.
    if (ca & cb)
        return 0;
    kavec_s d;
    KaVecSub(&d, &lb, &la);
    KaVecNorm(&d, &d);
    for (const hg_face_s &f : hg_faces) {
        const int bits[2] = {f.bit_max, f.bit_min};
        for (int bit : bits) {
            // A line coming from outside can only enter through a face its start lies beyond, so
            // the other faces are passed over.
            if (!(ca & bit))
                continue;
            float plane = hg_axis(bit == f.bit_max ? &hi : &lo, f.axis);
            float dir = hg_axis(&d, f.axis);
            if (dir == 0.0f)
                continue; // parallel to the face: it cannot cross it
            // No upper limit on t is needed: the ends share no outcode bit, so the far end is not
            // beyond this plane and the crossing lies on the segment. With a box from -1 to 1, a =
            // (3, 0, 0) and b = (-3, 0, 0), t is (1 - 3) / -1 = 2 and the crossing is (1, 0, 0), a
            // hit.
            float t = (plane - hg_axis(&la, f.axis)) / dir;
            kavec_s at = {la.x + d.x * t, la.y + d.y * t, la.z + d.z * t};
            float u = hg_axis(&at, f.u), v = hg_axis(&at, f.v);
            // The crossing must fall strictly within the face on its other two axes; a line
            // through the very edge is not counted for this face.
            if (u > hg_axis(&lo, f.u) && u < hg_axis(&hi, f.u) && v > hg_axis(&lo, f.v) && v < hg_axis(&hi, f.v))
                return 1;
        }
    }
    return 0;
}

int KaHGobjCollideSphere(KAHGOBJ_s *model, const kamtx_s *m, const kamtx_s *joints, const kavec_s *p, float r,
                         kavec_s *out)
{
    // The rough centre: the sphere's height added unrotated.
    kavec_s c;
    hg_translation(m, &c);
    c.y += model->sphere_y;
    // A cheap rejection before any joint matrix is built. Equality is a miss here, so two spheres
    // that only touch do not collide.
    if (KaVecDistSqr(p, &c, nullptr) >= hg_sqr(model->sphere_radius + r))
        return 0;
    // With no list, passing the rough test is enough. A list that exists but yields no hit, even
    // one with a count of 0, turns the answer to 0.
    if (const kahcollide_s *col = model->collide) {
        int hit = 0;
        for (uint32_t i = 0; i < col->count && !hit; i++) {
            const KACOLLISIONHDR_s *e = &col->entries[i];
            // The cast is made before the kind is known, so s must not be read until the test
            // below has confirmed a sphere entry.
            const KACOLLISIONSPHERE_s *s = (const KACOLLISIONSPHERE_s *)e->data;
            // Only joints the model has have matrices.
            if (e->kind != KACOLLISION_SPHERE || !s || s->joint >= model->numjoints)
                continue;
            kamtx_s frame;
            KaMtxMulVU0(&frame, &joints[s->joint], m);
            kavec_s q;
            // The sphere's centre is stored in its joint's frame, so the point is taken there too.
            // After the subtraction, q is the offset between the two centres.
            KaVecInvMtxTransform(&q, p, &frame);
            q.x -= s->centre.x;
            q.y -= s->centre.y;
            q.z -= s->centre.z;
            hit = hg_sqr(q.x) + hg_sqr(q.y) + hg_sqr(q.z) < hg_sqr(s->radius + r);
        }
        if (!hit)
            return 0;
    }
    // The caller gets the rough centre of the whole model, not that of the collision sphere that
    // was hit. On a miss, out keeps its old contents.
    if (out)
        *out = c;
    return 1;
}

// ------------------------------------------------------------ the old reader

static void *hg_alloc(int64_t size, const char *what)
{
    // An empty array is a null pointer, not an error, so callers test the pointer before reading
    // into it.
    if (size <= 0)
        return nullptr;
    // Sizes arrive as 64-bit products so that count times size can't wrap before this test; the
    // allocator itself takes an int.
    if (size > INT32_MAX)
        KaErrorProlog(KAHGOBJ_SRC, __LINE__)("%s", what);
    void *p = KaMemAllocFn((int)size, KAHGOBJ_SRC, __LINE__);
    if (!p)
        KaErrorProlog(KAHGOBJ_SRC, __LINE__)("%s", what);
    // Zero fill makes pointers null and counts 0 until they are read. The error call above must
    // not return, as this line would then write through null.
    memset(p, 0, (size_t)size);
    return p;
}

static void hg_free(void *p)
{
    if (p)
        KaMemFreeFn(p, KAHGOBJ_SRC, __LINE__);
}

// Bytes left in the block being read: counts from the file never ask for more.
static int64_t hg_left(int h)
{
    return (int64_t)KaFileOpenSize(h) - KaFilePos(h);
}

static int hg_entries(int h, int32_t count, int size, const char *what)
{
    // Tested before any allocation, so a bad count can't ask for a huge block. With 100 bytes left
    // and 16-byte entries, 6 passes (96 bytes) and 7 is an error (112).
    if (count < 0 || (int64_t)count * size > hg_left(h))
        KaErrorProlog(KAHGOBJ_SRC, __LINE__)("%s", what);
    return count;
}

// A name: 1 + an offset into the name table, 0 for none.
static char *hg_name(const KAHGOBJ_s *model, int32_t v)
{
    // Value 1 is the first byte of the table and string_table_size the last. The result points
    // into the table, so names live no longer than string_table, and a model read before its name
    // table gets null names.
    if (v <= 0 || !model->string_table || v > model->string_table_size)
        return nullptr;
    return model->string_table + (v - 1);
}

static KAHGOBJ_s *hg_model(void)
{
    KAHGOBJ_s *model = (KAHGOBJ_s *)hg_alloc(sizeof(KAHGOBJ_s), "failed to alloc HGO model");
    model->scale = 1.0f;
    model->loadtype = KAHGOBJ_LOAD_DYNAMIC;
    return model;
}

static struct kagobj_s *hg_object(int h, const KAHGOBJ_s *model)
{
    // The presence byte is consumed either way; when it is 0 no object data follows. Objects
    // resolve their materials against the model's table as it stands now.
    return KaFileReadChar(h) ? ReadKaIFFGeom(h, model->mtls, model->nummtls) : nullptr;
}

// A per-joint object table: a presence byte, then per joint a presence byte
// and an object.
static struct kagobj_s **hg_joint_objects(int h, const KAHGOBJ_s *model)
{
    // A zero byte here stands for the whole table, with no per-joint bytes after it. numjoints
    // must already be set, since it gives the number of entries to read.
    if (!KaFileReadChar(h))
        return nullptr;
    kagobj_s **table = (kagobj_s **)hg_alloc((int64_t)sizeof(kagobj_s *) * model->numjoints, "failed to alloc gobjs");
    for (int j = 0; j < model->numjoints; j++)
        table[j] = hg_object(h, model);
    return table;
}

static void hg_shadows(int h, KAHGOBJ_s *model)
{
    int n = KaFileReadChar(h) & 0xFF;
    // One entry more than the count, so the list can end in a marker and needs no stored length.
    // With n = 0 the list is just that end entry.
    KASHADOWDATA_s *s =
        (KASHADOWDATA_s *)hg_alloc((int64_t)sizeof(KASHADOWDATA_s) * (n + 1), "failed to alloc shadow data");
    s[n].marker = HG_SHADOW_END;
    model->shadow = s;
    for (int k = 0; k < n; k++) {
        KASHADOWDATA_s *d = &s[k];
        d->nellipsoids = (uint8_t)KaFileReadChar(h);
        d->ellipsoids =
            (KAELLIPSOID_s *)hg_alloc((int64_t)HG_ELLIPSOID * d->nellipsoids, "failed to alloc shadow ellipsoids");
        if (d->ellipsoids)
            KaFileRead(h, d->ellipsoids, HG_ELLIPSOID * d->nellipsoids);
        d->ncylinders = (uint8_t)KaFileReadChar(h);
        d->cylinders =
            (KACYLINDER_s *)hg_alloc((int64_t)HG_CYLINDER * d->ncylinders, "failed to alloc shadow cylinders");
        if (d->cylinders)
            KaFileRead(h, d->cylinders, HG_CYLINDER * d->ncylinders);
        d->nshadow_meshes = (uint8_t)KaFileReadChar(h);
        d->shadow_meshes = (KASHADOWMESH_s *)hg_alloc((int64_t)sizeof(KASHADOWMESH_s) * d->nshadow_meshes,
                                                      "failed to alloc shadow_meshes");
        for (int i = 0; i < d->nshadow_meshes; i++) {
            void **parts[2] = {&d->shadow_meshes[i].normals, &d->shadow_meshes[i].verts};
            for (void **part : parts) {
                // Normals come first and vertices second, each with its own count. The counts are
                // not stored in the mesh.
                int count = hg_entries(h, KaFileReadInt(h), HG_SHADOWVTX, "failed to alloc shadow_meshes");
                *part = hg_alloc((int64_t)HG_SHADOWVTX * count, "failed to alloc shadow_meshes");
                if (*part)
                    KaFileRead(h, *part, HG_SHADOWVTX * count);
            }
        }
        d->marker = (uint8_t)KaFileReadChar(h);
    }
}

// The model body ("HGO0").
static void ReadKaIFFHGobjSet(int h, KAHGOBJ_s *model)
{
    // Fields are read strictly in file order, so an added or dropped read shifts everything after
    // it. The mask turns a character that may come back negative into 0 to 255.
    int nj = KaFileReadChar(h) & 0xFF;
    model->numjoints = (uint8_t)nj;
    model->joints = (KAJOINTDATA_s *)hg_alloc((int64_t)sizeof(KAJOINTDATA_s) * nj, "failed to alloc joints");
    // T and INV_WT run parallel to joints: entry i of all three belongs to joint i.
    model->T = (kamtx_s *)hg_alloc((int64_t)HG_MATRIX * nj, "failed to alloc joints");
    model->INV_WT = (kamtx_s *)hg_alloc((int64_t)HG_MATRIX * nj, "failed to alloc joints");
    for (int i = 0; i < nj; i++) {
        KAJOINTDATA_s *j = &model->joints[i];
        j->flag = (uint8_t)KaFileReadChar(h);
        KaFileRead(h, &model->T[i], HG_MATRIX);
        KaFileRead(h, &model->INV_WT[i], HG_MATRIX);
        KaFileRead(h, &j->orient, HG_MATRIX);
        KaFileRead(h, &j->pivot, HG_VECTOR);
        j->parent = (uint8_t)KaFileReadChar(h);
        j->name = hg_name(model, KaFileReadInt(h));
    }
    model->numjointixs = (uint8_t)KaFileReadChar(h);
    model->joint_ixs = (uint8_t *)hg_alloc(model->numjointixs, "failed to alloc joint ixs");
    if (model->joint_ixs)
        KaFileRead(h, model->joint_ixs, model->numjointixs);
    model->numpoiixs = (uint8_t)KaFileReadChar(h);
    model->poi_ixs = (uint8_t *)hg_alloc(model->numpoiixs, "failed to alloc poi ixs");
    if (model->poi_ixs)
        KaFileRead(h, model->poi_ixs, model->numpoiixs);

    int nl = KaFileReadChar(h) & 0xFF;
    model->layers = (KALAYERDATA_s *)hg_alloc((int64_t)sizeof(KALAYERDATA_s) * nl, "failed to alloc layers");
    for (int i = 0; i < nl; i++) {
        KALAYERDATA_s *l = &model->layers[i];
        l->name = hg_name(model, KaFileReadInt(h));
        l->gobjs = hg_joint_objects(h, model);
        l->skin_gobj = hg_object(h, model);
        l->blend_gobjs = hg_joint_objects(h, model);
        l->blend_skin_gobj = hg_object(h, model);
        // Raised after a layer is complete, so the count covers finished layers and nothing beyond
        // them.
        model->numlayers = (uint8_t)(i + 1);
    }

    int np = KaFileReadChar(h) & 0xFF;
    model->numpois = (uint8_t)np;
    model->pois = (KAPOINTOFINTEREST_s *)hg_alloc((int64_t)sizeof(KAPOINTOFINTEREST_s) * np, "failed to alloc pois");
    for (int i = 0; i < np; i++) {
        KAPOINTOFINTEREST_s *p = &model->pois[i];
        p->joint = (uint8_t)KaFileReadChar(h);
        KaFileRead(h, &p->offset, HG_MATRIX);
        p->name = hg_name(model, KaFileReadInt(h));
    }

    hg_shadows(h, model);

    // The eleven floats are the sphere's radius and height, the box's low and high corners, then
    // the cylinder's base, height and radius.
    float b[HG_BOUNDS];
    for (float &f : b)
        f = KaFileReadFloat(h);
    model->sphere_radius = b[0];
    model->sphere_y = b[1];
    model->box_min = {b[2], b[3], b[4]};
    model->box_max = {b[5], b[6], b[7]};
    model->cyl_base = b[8];
    model->cyl_height = b[9];
    model->cyl_radius = b[10];
    // An exporter that wrote no box meant the unit box.
    if (model->box_min.x == 0.0f && model->box_min.y == 0.0f && model->box_min.z == 0.0f)
        model->box_min = {-1.0f, -1.0f, -1.0f};
    // The corners are replaced separately, so a box from (0, 0, 0) to (2, 3, 2) becomes (-1, -1,
    // -1) to (2, 3, 2).
    if (model->box_max.x == 0.0f && model->box_max.y == 0.0f && model->box_max.z == 0.0f)
        model->box_max = {1.0f, 1.0f, 1.0f};
}

// The top block's contents until it ends. A block whose id bytes are zero is
// entered like any other (the block reader answers 0 for it too) and skipped.
static void hg_blocks(int h, KAHGOBJ_s *model)
{
    for (;;) {
        // The position tells a block with a zero id, which moves the file on, from the end of the
        // contents, which does not.
        int at = KaFilePos(h);
        int id = KaFileBeginBlkRead(h, 0);
        if (id == 0 && KaFilePos(h) == at)
            break;
        if (id == HG_ID("TST0")) {
            ReadKaIFFTextureSet(h);
            hg_free(model->tids);
            model->tids = nullptr;
            model->numtids = 0;
        } else if (id == HG_ID("MS00")) {
            // The node-scene reader's set: texture numbers map through the
            // model's handles, the table and its count come back.
            struct kascene_s set;
            memset(&set, 0, sizeof set);
            set.tids = model->tids;
            set.ntids = model->numtids;
            set.mtls = model->mtls;
            set.nmtls = model->nummtls;
            ReadKaIFFMaterialSet(h, &set);
            // The set is a local that lends the model's tables to the reader, so whatever it built
            // must be copied back before the set goes out of scope.
            model->mtls = set.mtls;
            model->nummtls = set.nmtls;
        } else if (id == HG_ID("TAS0")) {
            ReadKaIFFTexAnimSet();
            model->texanims = nullptr;
            model->texanim_tids = nullptr;
            model->numtexanims = 0;
        } else if (id == HG_ID("NTBL")) {
            hg_free(model->string_table);
            model->string_table_size = 0;
            model->string_table = ReadKaIFFNameTable(h, &model->string_table_size);
        } else if (id == HG_ID("HGO0")) {
            // Objects and names are resolved during this call, so the NTBL and MS00 blocks have to
            // come earlier in the file.
            ReadKaIFFHGobjSet(h, model);
        } else if (id == HG_ID("COLL")) {
            ReadKaIFFCollideData();
        } else {
            KaDebugMsgProlog(KAHGOBJ_SRC, __LINE__)("Unknown block type %c%c%c%c", id & 0xFF, (id >> 8) & 0xFF,
                                                    (id >> 16) & 0xFF, (id >> 24) & 0xFF);
        }
        // Runs for every block entered, also for unknown ones, to pair with the begin call.
        KaFileEndBlkRead(h);
    }
}

KAHGOBJ_s *KaHGobjLoad(const char *path)
{
    int size = KaFileSize(path);
    uint8_t *buffer = nullptr;
    int h = 0;
    if (size > 0) {
        buffer = (uint8_t *)KaMemAllocFn(size, KAHGOBJ_SRC, __LINE__);
        if (!buffer)
            KaErrorProlog(KAHGOBJ_SRC, __LINE__)("Unable to allocate %d bytes", size);
        int loaded = KaFileLoadBuffer(path, buffer, size);
        // The file is parsed from memory. If fewer bytes arrived than the size promised, the
        // handle covers just those that were loaded.
        h = KaMemFileOpen(buffer, loaded < size ? loaded : size, 0);
    }
    if (!h) {
        KaDebugMsgProlog(KAHGOBJ_SRC, __LINE__)("Failed to open HGO file %s!", path);
        hg_free(buffer);
        return nullptr;
    }
    char lower[HG_PATH];
    // om_strlwr changes its argument, so the log line works on a copy; paths of 256 characters or
    // more are cut short there and nowhere else.
    SDL_strlcpy(lower, path, sizeof lower);
    KaDebugMsgProlog(KAHGOBJ_SRC, __LINE__)("Reading scene file %s...", om_strlwr(lower));
    KaFileBeginBlkRead(h, HG_ID("HGOF"));
    KAHGOBJ_s *model = hg_model();
    hg_blocks(h, model);
    KaFileEndBlkRead(h);
    // The handle reads from buffer, so it is closed before the buffer is freed.
    KaMemFileClose(h);
    hg_free(buffer);
    return model;
}

KAHGOBJ_s *KaHGobjReadForCutScene(int file, KAHGOBJ_s *tables)
{
    KAHGOBJ_s *model = hg_model();
    // Borrowed pointers: the model in tables must outlive this one. The name table is not
    // borrowed, so names in a cut-scene model come out null.
    model->tids = tables->tids;
    model->numtids = tables->numtids;
    model->mtls = tables->mtls;
    model->nummtls = tables->nummtls;
    // The tables stay the other model's: this one never frees them.
    model->shared = 1;
    KaFileBeginBlkRead(file, HG_ID("HGO0"));
    ReadKaIFFHGobjSet(file, model);
    KaFileEndBlkRead(file);
    return model;
}

// Every object of a chain: the reader's objects are engine allocations each.
static void hg_destroy_chain(kagobj_s *o)
{
    while (o) {
        // The link is taken first because the object is gone after the destroy call.
        kagobj_s *next = o->next_gobj;
        KaGobjDestroy(o);
        o = next;
    }
}

// For models built by the reader here, where every piece was allocated by itself; memory carved
// out of a loader's arena can't be released this way.
void KaHGobjDestroyDynamic(KAHGOBJ_s *model)
{
    if (!model)
        return;
    // The animations leave the running list before their memory and textures are released further
    // down.
    KaTexAnimRemoveList(model->texanims);
    if (KASHADOWDATA_s *s = model->shadow) {
        for (; s->marker != HG_SHADOW_END; s++) {
            hg_free(s->ellipsoids);
            hg_free(s->cylinders);
            for (int i = 0; s->shadow_meshes && i < s->nshadow_meshes; i++) {
                hg_free(s->shadow_meshes[i].normals);
                hg_free(s->shadow_meshes[i].verts);
            }
            hg_free(s->shadow_meshes);
        }
        hg_free(model->shadow);
    }
    // Joint, layer and point names point into this table, so none of them may be read from here
    // on.
    hg_free(model->string_table);
    hg_free(model->joints);
    hg_free(model->T);
    hg_free(model->INV_WT);
    for (int i = 0; model->layers && i < model->numlayers; i++) {
        KALAYERDATA_s *l = &model->layers[i];
        // Both tables hold numjoints entries, and a null table stands for a layer without that
        // kind of object.
        kagobj_s **tables[2] = {l->gobjs, l->blend_gobjs};
        for (kagobj_s **t : tables) {
            for (int j = 0; t && j < model->numjoints; j++)
                hg_destroy_chain(t[j]);
            hg_free(t);
        }
        hg_destroy_chain(l->skin_gobj);
        hg_destroy_chain(l->blend_skin_gobj);
    }
    hg_free(model->layers);
    // A cut-scene model has shared set and skips this, leaving the textures and materials to the
    // model that lent them.
    if (!model->shared) {
        for (int i = 0; model->mtls && i < model->nummtls; i++)
            if (model->mtls[i])
                KaMtlDestroy(model->mtls[i]);
        hg_free(model->mtls);
        for (int i = 0; model->tids && i < model->numtids; i++)
            KaTexDestroy(model->tids[i]);
        hg_free(model->tids);
    }
    for (int i = 0; model->texanims && i < model->numtexanims; i++)
        KaTexAnimDestroy(&model->texanims[i]);
    hg_free(model->texanims);
    hg_free(model->texanim_tids);
    hg_free(model->poi_ixs);
    hg_free(model->joint_ixs);
    hg_free(model->pois);
    hg_free(model->collide);
    hg_free(model);
}
