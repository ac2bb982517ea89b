// gamelib/kawind: see kawind.h.
//
// Groups and matrices are handed out in order and emptied only as a whole
// by KaWindInit. A group sways only while it is near the camera and was
// drawn in the last frame.
#include "gamelib/kawind.h"

#include "ka3d/kacamera.h"
#include "ka3d/kagscn.h"
#include "ka3d/karndr.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/host/om_ee_fpu.h"

windgroup_s KaWindGroup[KAWIND_GROUPS];
kamtx_s KaWindMtxs[KAWIND_MTXS];
int32_t KaWindGCount;
int32_t KaWindMtxIndex;
int32_t KaWindWave;
int32_t KaWindDir;
int32_t KaWindDir2;
int32_t KaWindQS = KAWIND_QSEED;

namespace {

// The phases wrap as the console's did (only their low 16 bits are angles).
int32_t phase_add(int32_t v, int32_t step)
{
    return (int32_t)((uint32_t)v + (uint32_t)step);
}

int wind_rand(void)
{
    KaWindQS = (int32_t)(((uint32_t)KaWindQS * 9421u + 1u) & 0xFFFFu);
    return KaWindQS;
}

float dist2(const kavec_s &a, const float *b)
{
    float dx = a.x - b[0], dy = a.y - b[1], dz = a.z - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The unit's own scale: its sway height over the group's wind. A group of
// no wind has no sway height to recover it from (the console divided 0 by
// 0 and drew every unit at its largest vertical scale); its units keep the
// scale their turned X axis carries.
float unit_scale(const windgroup_s *g, const float *m)
{
    if (g->wind != 0.0f)
        return om_ee_fdiv(m[KAWIND_HEIGHT], g->wind);
    return KaFsqrt(m[0] * m[0] + m[2] * m[2]);
}

struct wind_s {
    float wx, wz;
    int32_t wave;
};

// The lean the wind pushes a unit toward at its place in the wave.
void wind_target(const wind_s &w, const float *m, float *tx, float *tz)
{
    int phase = (int)((uint32_t)om_ee_s32((m[12] + m[14]) * 8192.0f) + (uint32_t)w.wave);
    float h = m[KAWIND_HEIGHT];
    *tx = (0.5f * KaSin(phase) + 1.0f) * h * w.wx;
    *tz = (0.5f * KaCos(phase) + 1.0f) * h * w.wz;
}

void ease(float *lx, float *lz, float tx, float tz, float rate)
{
    *lx += (tx - *lx) * rate;
    *lz += (tz - *lz) * rate;
}

// A long lean shortens the unit: the lean scaled down, the factor's inverse
// kept to undo it, the vertical scale lowered with it.
void shorten(const windgroup_s *g, float *m, float lx, float lz)
{
    float k = 1.0f - 0.35f * KaFsqrt(lx * lx + lz * lz);
    if (k < 0.05f)
        k = 0.05f;
    m[KAWIND_LEAN_X] = lx * k;
    m[KAWIND_LEAN_Z] = lz * k;
    m[KAWIND_UNSHORTEN] = om_ee_fdiv(1.0f, k);
    m[KAWIND_VSCALE] = unit_scale(g, m) * (k > 0.19f ? k : 0.19f);
}

void sway(const windgroup_s *g, float *m, const wind_s &w)
{
    float lx = m[KAWIND_LEAN_X], lz = m[KAWIND_LEAN_Z], tx, tz;
    wind_target(w, m, &tx, &tz);
    ease(&lx, &lz, tx, tz, 0.2f);
    shorten(g, m, lx, lz);
}

// The player at p bends the units under the push radius away from it; the
// others ease back toward the wind.
void push(const windgroup_s *g, float *m, const wind_s &w, const kavec_s *p)
{
    float scale = unit_scale(g, m);
    float dy = p->y - m[13], f = 0.2f, radius = 0.0f;
    if (dy <= g->height * scale) {
        f = dy >= 0.0f ? 0.5f * dy + 0.2f : 0.2f;
        radius = 0.45f;
    }
    float a = scale * f, t = scale * 0.2f;
    if (m[KAWIND_VSCALE] <= t) {
        m[KAWIND_VSCALE] = t;
        return;
    }
    float lx = m[KAWIND_LEAN_X] * m[KAWIND_UNSHORTEN], lz = m[KAWIND_LEAN_Z] * m[KAWIND_UNSHORTEN];
    float tx = m[12], tz = m[14];
    float qx = tx + lx * a - p->x, qz = tz + lz * a - p->z;
    float q = qx * qx + qz * qz;
    float wx, wz;
    wind_target(w, m, &wx, &wz);
    if (q > radius * radius) {
        ease(&lx, &lz, wx, wz, 0.2f);
    } else {
        float ox = radius, oz = 0.0f;
        if (q != 0.0f) {
            float s = om_ee_fdiv(radius, KaFsqrt(q));
            ox = qx * s;
            oz = qz * s;
        }
        lx += (om_ee_fdiv(p->x + ox - tx, a) - lx) * 0.2f;
        lz += (om_ee_fdiv(p->z + oz - tz, a) - lz) * 0.2f;
        ease(&lx, &lz, wx, wz, 0.05f);
        int turn = om_ee_s32(-2048.0f * ((wz * a + tz - p->z) * ox - (wx * a + tx - p->x) * oz));
        float c = KaCos(turn), s = KaSin(turn);
        lx = lx * c - s * lz;
        lz = lz * c + s * lx;
    }
    shorten(g, m, lx, lz);
}

} // namespace

void KaWindInit(void)
{
    KaWindWave = 0;
    KaWindDir = 0;
    KaWindDir2 = 0;
    KaWindGCount = 0;
    KaWindMtxIndex = 0;
}

windgroup_s *KaWindCreate(kainstance_s *instance, const kavec4_s *units, int count, float wind, float height,
                          int reactive)
{
    if (count < 0 || KaWindGCount >= KAWIND_GROUPS || KaWindMtxIndex + count > KAWIND_MTXS_USABLE)
        return nullptr;
    windgroup_s *g = &KaWindGroup[KaWindGCount++];
    g->mtxs = &KaWindMtxs[KaWindMtxIndex];
    KaWindMtxIndex += count;
    g->instance = instance;
    g->count = (int16_t)count;
    g->reactive = reactive;
    g->wind = wind;
    g->height = height;
    kavec_s lo = {10000000.0f, 10000000.0f, 10000000.0f}, hi = {-10000000.0f, -10000000.0f, -10000000.0f};
    for (int i = 0; i < count; i++) {
        float *m = g->mtxs[i].m;
        const kavec4_s &u = units[i];
        KaMtxSetRotationY(&g->mtxs[i], wind_rand());
        m[0] *= u.w;
        m[2] *= u.w;
        m[8] *= u.w;
        m[10] *= u.w;
        m[KAWIND_VSCALE] = u.w;
        m[12] = u.x;
        m[13] = u.y;
        m[14] = u.z;
        m[KAWIND_HEIGHT] = u.w * wind;
        lo = {lo.x < u.x ? lo.x : u.x, lo.y < u.y ? lo.y : u.y, lo.z < u.z ? lo.z : u.z};
        hi = {hi.x > u.x ? hi.x : u.x, hi.y > u.y ? hi.y : u.y, hi.z > u.z ? hi.z : u.z};
    }
    g->centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f};
    // The console's reach: the centre's own squared length, not the group's
    // size. It only widens the tests, so it is kept.
    g->reach = g->centre.x * g->centre.x + g->centre.y * g->centre.y + g->centre.z * g->centre.z + 1.0f;
    return g;
}

void KaWindUpdate(kavec_s *position)
{
    KaWindDir = phase_add(KaWindDir, KAWIND_DIR_STEP);
    KaWindDir2 = phase_add(KaWindDir2, KAWIND_DIR2_STEP);
    KaWindWave = phase_add(KaWindWave, KAWIND_WAVE_STEP);
    int a = om_ee_s32(8192.0f * KaSin(KaWindDir));
    wind_s w;
    w.wx = 0.75f * KaCos(a) + 0.15f * KaCos(KaWindDir2);
    w.wz = 0.75f * KaSin(a) - 0.15f * KaSin(KaWindDir2);
    w.wave = KaWindWave;
    const float *cam = &global_camera.mtx.m[12];
    float far2 = global_camera.farclip * global_camera.farclip;
    for (int i = 0; i < KaWindGCount; i++) {
        windgroup_s *g = &KaWindGroup[i];
        g->visible = dist2(g->centre, cam) < far2 + g->reach;
        if (!g->visible || !g->drawn)
            continue;
        bool near = g->reactive && position && dist2(g->centre, &position->x) < g->reach;
        for (int u = 0; u < g->count; u++) {
            if (near)
                push(g, g->mtxs[u].m, w, position);
            else
                sway(g, g->mtxs[u].m, w);
        }
    }
}

void KaWindDraw(kagscn_s *scene)
{
    for (int i = 0; i < KaWindGCount; i++) {
        windgroup_s *g = &KaWindGroup[i];
        if (!g->visible)
            continue;
        g->drawn = 0;
        const kainstance_s *inst = g->instance;
        if (!scene || !inst || inst->gobj < 0 || inst->gobj >= scene->numgobjs)
            continue;
        kagobj_s *obj = scene->gobjs[inst->gobj];
        for (int u = 0; u < g->count; u++) {
            float *m = g->mtxs[u].m;
            float unshorten = m[KAWIND_UNSHORTEN], height = m[KAWIND_HEIGHT];
            m[KAWIND_UNSHORTEN] = 0.0f;
            m[KAWIND_HEIGHT] = 1.0f;
            if (KaRndrGScnObj(obj, &g->mtxs[u]))
                g->drawn = 1;
            m[KAWIND_UNSHORTEN] = unshorten;
            m[KAWIND_HEIGHT] = height;
        }
    }
}
