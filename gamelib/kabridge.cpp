// gamelib/kabridge: see kabridge.h.
//
// Each tick the inner rope points are damped, pulled down by gravity and
// by the player's weight on the section under them, and pulled toward
// their neighbours by a spring that stiffens with the stretch; the end
// points never move. A plank sits at the middle of its section, turned to
// the bridge's heading and tilted across and along by its ropes.
#include "gamelib/kabridge.h"

#include <math.h>

#include <initializer_list>

#include "gamelib/terrain.h"
#include "ka3d/kacamera.h"
#include "ka3d/kagscn.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/host/om_decomp.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_log.h"
#include "port/host/om_sd.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/front/om_draw.h"
#include "port/render/om_drawcmd.h"
#include "port/render/om_packet.h"

bridge_s Bridges[KABRIDGE_BRIDGES];
int32_t BridgeFree;
int32_t KaBridgeProc;
kagscn_s *KaBridge_base_scene;

namespace {

// The rope tube's texture corners and its half thickness.
constexpr float kRopeU0 = 1024.0f, kRopeU1 = 1520.0f, kRopeT0 = 3072.0f, kRopeT1 = 4080.0f;
constexpr float kRopeRadius = 0.05f;

kavec_s mid(const kabridgepair_s &p)
{
    return {(p.left.x + p.right.x) * 0.5f, (p.left.y + p.right.y) * 0.5f, (p.left.z + p.right.z) * 0.5f};
}

float hdist(float dx, float dz)
{
    return KaFsqrt(dx * dx + dz * dz);
}

int instance_index(const kainstance_s *inst)
{
    const kagscn_s *s = KaBridge_base_scene;
    if (!s || !s->instances || inst < s->instances || inst >= s->instances + s->numinstances)
        return -1;
    return (int)(inst - s->instances);
}

kagobj_s *object_of(const kagscn_s *scene, const kainstance_s *inst)
{
    if (!scene || !inst || inst->gobj < 0 || inst->gobj >= scene->numgobjs)
        return nullptr;
    return scene->gobjs[inst->gobj];
}

// The plank's heading, then its tilt across (the slope between its two
// rope points) and along the bridge (a rise dy over a run d).
void plank(const bridge_s *br, kamtx_s *m, const kabridgepair_s &cross, float dy, float d, float x, float y,
           float z)
{
    KaMtxSetRotationY(m, br->angle);
    float across = hdist(cross.right.x - cross.left.x, cross.right.z - cross.left.z);
    KaMtxPreRotateX(m, KaAtan2D(cross.right.y - cross.left.y, across));
    KaMtxPreRotateZ(m, KaAtan2D(dy, d));
    m->m[12] = x;
    m->m[13] = y;
    m->m[14] = z;
}

// The weight of a player at p, shared between the two sections it stands
// between and leaning toward one rope by its place across the bridge.
void weigh(bridge_s *br, const kavec_s *p)
{
    int n = br->sections;
    kavec_s m0 = mid(br->rope[0]), mn = mid(br->rope[n - 1]);
    float sx = mn.x - m0.x, sz = mn.z - m0.z;
    float len2 = sx * sx + sz * sz;
    float t = (float)(n - 1) * om_ee_fdiv((p->x - m0.x) * sx + (p->z - m0.z) * sz, len2);
    t = t < 0.0f ? 0.0f : t > (float)(n - 1) ? (float)(n - 1) : t;
    int i = (int)t;
    float f = t - (float)i;
    float side = om_ee_fdiv(((p->x - m0.x) * sz + (m0.z - p->z) * sx) * 2.0f, KaFsqrt(len2) * br->width);
    side = side < -1.0f ? -1.0f : side > 1.0f ? 1.0f : side;
    float wl = (3.0f - side) * br->gravity * 0.25f * br->weight;
    float wr = (3.0f + side) * br->gravity * 0.25f * br->weight;
    auto load = [&](int s, float share) {
        if (s > 0 && s < n - 1) {
            br->vel[s].left.y += wl * share;
            br->vel[s].right.y += wr * share;
        }
    };
    if (f == 0.0f) {
        load(i, 1.0f);
    } else {
        load(i, 1.0f - f);
        if (i + 1 < n - 1)
            load(i + 1, f);
    }
    br->sway = (int16_t)(br->sway - 1);
}

// The pull of a neighbour d away on one axis: linear, plus a part growing
// with the square of the stretch (the console's double-precision sum).
float spring(float v, float d, float tension)
{
    double stiff = om_sd_mul(fabsf(d) * d * tension, 0.5);
    return om_sd_to_f32(om_sd_add((double)v, om_sd_add((double)(d * tension), stiff)));
}

void pull(kavec_s *v, const kavec_s &me, const kavec_s &to, float tension)
{
    v->x = spring(v->x, to.x - me.x, tension);
    v->y = spring(v->y, to.y - me.y, tension);
    v->z = spring(v->z, to.z - me.z, tension);
}

void damp(kavec_s *v, const bridge_s *br)
{
    v->x -= v->x * br->damping;
    v->y += br->gravity - v->y * br->damping;
    v->z -= v->z * br->damping;
}

void simulate(bridge_s *br)
{
    int n = br->sections;
    for (int i = 1; i < n - 1; i++) {
        kabridgepair_s &v = br->vel[i];
        const kabridgepair_s &r = br->rope[i];
        damp(&v.left, br);
        damp(&v.right, br);
        if (PlatInstGetHit((unsigned)br->plat[i]))
            br->sway = KABRIDGE_SWAY;
        for (int nb : {i - 1, i + 1}) {
            pull(&v.left, r.left, br->rope[nb].left, br->tension);
            pull(&v.right, r.right, br->rope[nb].right, br->tension);
        }
    }
    for (int i = 1; i < n - 1; i++) {
        kabridgepair_s &r = br->rope[i];
        const kabridgepair_s &v = br->vel[i];
        r.left = {r.left.x + v.left.x, r.left.y + v.left.y, r.left.z + v.left.z};
        r.right = {r.right.x + v.right.x, r.right.y + v.right.y, r.right.z + v.right.z};
        // The rise along the bridge from the sums of the neighbours' points
        // (twice their middles: the angle is the same).
        const kabridgepair_s &a = br->rope[i - 1], &b = br->rope[i + 1];
        float dx = (b.left.x + b.right.x) - (a.left.x + a.right.x);
        float dy = (b.left.y + b.right.y) - (a.left.y + a.right.y);
        float dz = (b.left.z + b.right.z) - (a.left.z + a.right.z);
        kavec_s c = mid(r);
        plank(br, &br->mtx[i], r, dy, hdist(dx, dz), c.x, c.y, c.z);
    }
}

// The end planks sit halfway between their fixed end and the next section
// in height, tilted by half the slope between them.
void end_planks(bridge_s *br)
{
    int n = br->sections;
    for (int e = 0; e < 2; e++) {
        int from = e ? n - 2 : 0, own = e ? n - 1 : 0;
        const kabridgepair_s &a = br->rope[from], &b = br->rope[from + 1];
        float avg = (a.left.y + a.right.y + b.left.y + b.right.y) * 0.25f;
        kavec_s ma = mid(a), mb = mid(b), mo = mid(br->rope[own]);
        plank(br, &br->mtx[own], a, mb.y - avg, hdist(mb.x - ma.x, mb.z - ma.z), mo.x, avg, mo.z);
    }
}

kavec_s at(const kamtx_s &m, float z)
{
    return {m.m[8] * z + m.m[12], m.m[9] * z + m.m[13], m.m[10] * z + m.m[14]};
}

} // namespace

void KaBridgeInit(void)
{
    BridgeFree = 0;
}

void KaBridgeRegisterBaseScene(kagscn_s *scene)
{
    KaBridge_base_scene = scene;
}

void KaBridgeOn(int on)
{
    KaBridgeProc = on;
}

bridge_s *KaBridgeCreate(kainstance_s **planks, kainstance_s *post, const kavec_s *a, const kavec_s *b, float width,
                         int16_t angle, float tension, float damping, float gravity, float weight, int sections,
                         float post_offset, float post_height, uint8_t post_step, int32_t colour)
{
    if (sections > KABRIDGE_SECTIONS)
        om_decomp_printf("to many sections/n");
    KaBridgeProc = 1;
    if (BridgeFree >= KABRIDGE_BRIDGES)
        return nullptr;
    // A bridge of one section has no span to share its plank along (the
    // console divided by zero and read the section before the first).
    if (sections < 2) {
        SDL_LogWarn(OM_LOG_GAME, "bridge: %d sections; a bridge needs 2 or more, it is not made", sections);
        return nullptr;
    }
    int n = sections < KABRIDGE_SECTIONS ? sections : KABRIDGE_SECTIONS;
    bridge_s *br = &Bridges[BridgeFree++];
    br->post = post;
    br->width = width;
    br->angle = angle;
    br->tension = tension;
    br->damping = damping;
    br->gravity = gravity;
    br->weight = weight;
    br->sections = (int8_t)n;
    br->post_offset = post_offset;
    br->post_height = post_height;
    br->post_step = (int8_t)post_step;
    br->colour = colour;
    br->sway = 0;
    br->visible = 0;
    kavec_s d = {b->x - a->x, b->y - a->y, b->z - a->z};
    br->centre = {(a->x + b->x) * 0.5f, (a->y + b->y) * 0.5f, (a->z + b->z) * 0.5f};
    br->reach = d.x * 0.5f * (d.x * 0.5f) + d.y * 0.5f * (d.y * 0.5f) + d.z * 0.5f * (d.z * 0.5f) + 1.0f;
    float half = om_ee_fdiv(width, 2.0f * hdist(d.x, d.z));
    kavec_s side = {-d.z * half, 0.0f, d.x * half};
    for (int i = 0; i < KABRIDGE_SECTIONS; i++) {
        br->inst[i] = nullptr;
        br->plat[i] = -1;
        br->vel[i] = {};
    }
    for (int i = 0; i < n; i++) {
        float k = (float)i / (float)(n - 1);
        kavec_s p = {a->x + d.x * k, a->y + d.y * k, a->z + d.z * k};
        KaMtxSetRotationY(&br->mtx[i], angle);
        br->mtx[i].m[12] = p.x;
        br->mtx[i].m[13] = p.y;
        br->mtx[i].m[14] = p.z;
        br->rope[i].left = {p.x - side.x, p.y, p.z - side.z};
        br->rope[i].right = {p.x + side.x, p.y, p.z + side.z};
        br->inst[i] = planks ? planks[i] : nullptr;
        if (br->inst[i]) {
            br->plat[i] = (int16_t)NewPlatInst(&br->mtx[i], instance_index(br->inst[i]));
            PlatInstRotate(br->plat[i], 1);
        }
    }
    return br;
}

void KaBridgeUpdate(kavec_s *position)
{
    if (!KaBridgeProc)
        return;
    const float *cam = &global_camera.mtx.m[12];
    float far2 = global_camera.farclip * global_camera.farclip;
    for (int b = 0; b < BridgeFree; b++) {
        bridge_s *br = &Bridges[b];
        float cx = br->centre.x - cam[0], cy = br->centre.y - cam[1], cz = br->centre.z - cam[2];
        br->visible = cx * cx + cy * cy + cz * cz < far2 + br->reach;
        if (!br->visible || !br->drawn)
            continue;
        int n = br->sections;
        if (br->sway != 0 && position)
            weigh(br, position);
        if (PlatInstGetHit((unsigned)br->plat[0]) || PlatInstGetHit((unsigned)br->plat[n - 1]))
            br->sway = KABRIDGE_SWAY;
        if (n > 2)
            simulate(br);
        end_planks(br);
    }
}

void KaBridgeDraw(kagscn_s *scene, kamtl_s *mtl)
{
    if (!KaBridgeProc || BridgeFree <= 0)
        return;
    static kavec_s left[KABRIDGE_ROPE_POINTS], right[KABRIDGE_ROPE_POINTS];
    int runs[KABRIDGE_BRIDGES + 2];
    int nruns = 0, count = 0;
    runs[nruns++] = 0;
    for (int b = 0; b < BridgeFree; b++) {
        bridge_s *br = &Bridges[b];
        if (!br->visible)
            continue;
        br->drawn = 0;
        for (int i = 0; i < br->sections; i++)
            if (kagobj_s *obj = object_of(scene, br->inst[i]))
                if (KaRndrGScnObj(obj, &br->mtx[i]))
                    br->drawn = 1;
        if (!br->post)
            continue;
        kagobj_s *post = object_of(scene, br->post);
        // A step of 0 would divide by zero: posts then stand at every plank.
        int step = br->post_step < 0 ? -br->post_step : br->post_step > 0 ? br->post_step : 1;
        int before = count;
        kamtx_s pm;
        KaMtxSetRotationY(&pm, br->angle);
        for (int i = 0; i < br->sections; i += step) {
            kavec_s pl = at(br->mtx[i], -br->post_offset), pr = at(br->mtx[i], br->post_offset);
            for (const kavec_s &p : {pl, pr}) {
                pm.m[12] = p.x;
                pm.m[13] = p.y;
                pm.m[14] = p.z;
                if (post)
                    KaRndrGScnObj(post, &pm);
            }
            if (count < KABRIDGE_ROPE_POINTS) {
                left[count] = {pl.x, pl.y + br->post_height, pl.z};
                right[count] = {pr.x, pr.y + br->post_height, pr.z};
                count++;
            }
        }
        if (count > before)
            runs[nruns++] = count;
    }
    runs[nruns++] = count;
    if (count > 1)
        KaBrdigeDrawRope(mtl, left, right, 0, runs, Bridges[0].colour);
}

void KaBrdigeDrawRope(kamtl_s *mtl, const kavec_s *left, const kavec_s *right, int unused, const int *runs,
                      int32_t colour)
{
    (void)unused;
    KaRndrStreamLink(rndrstream_fx);
    KaRndrStreamAddMtl(rndrstream_fx, mtl);
    KaRndrSetLocalMtx(&kamtx_identity);
    KaRndrStreamFxMPG(1);
    for (int k = 0; runs[k] < runs[k + 1]; k++) {
        KaBridgeStreamRope(rndrstream_fx, left + runs[k], runs[k + 1] - runs[k], colour);
        KaBridgeStreamRope(rndrstream_fx, right + runs[k], runs[k + 1] - runs[k], colour);
    }
}

int KaBridgeStreamRope(rndrstream_s *stream, const kavec_s *points, int count, int32_t colour)
{
    if (count <= 1)
        return 1;
    float dx = points[1].x - points[0].x, dz = points[1].z - points[0].z;
    float l = hdist(dx, dz);
    // A first segment straight up has no horizontal perpendicular.
    kavec_s side = l > 0.0f ? kavec_s{-dz * om_ee_fdiv(kRopeRadius, l), 0.0f, dx * om_ee_fdiv(kRopeRadius, l)}
                            : kavec_s{kRopeRadius, 0.0f, 0.0f};
    const kavec_s up = {0.0f, kRopeRadius, 0.0f};
    const kavec_s nside = {-side.x, 0.0f, -side.z}, down = {0.0f, -kRopeRadius, 0.0f};
    // The four faces of the diamond, each joining two adjacent corners.
    const kavec_s faces[4][2] = {{side, up}, {down, side}, {nside, down}, {up, nside}};
    for (int s = 0; s + 1 < count; s++) {
        om_vert_s *out;
        om_rndr_verts(stream, OM_VERTS_WORLD, 24, &out);
        const kavec_s &p0 = points[s], &p1 = points[s + 1];
        for (const auto &f : faces) {
            om_vert_s q[4];
            om_rndr_vertex(&q[0], p0.x + f[0].x, p0.y + f[0].y, p0.z + f[0].z, kRopeU0, kRopeT0, (uint32_t)colour);
            om_rndr_vertex(&q[1], p0.x + f[1].x, p0.y + f[1].y, p0.z + f[1].z, kRopeU1, kRopeT0, (uint32_t)colour);
            om_rndr_vertex(&q[2], p1.x + f[0].x, p1.y + f[0].y, p1.z + f[0].z, kRopeU0, kRopeT1, (uint32_t)colour);
            om_rndr_vertex(&q[3], p1.x + f[1].x, p1.y + f[1].y, p1.z + f[1].z, kRopeU1, kRopeT1, (uint32_t)colour);
            out = om_rndr_quad(out, q);
        }
    }
    return 1;
}
