// ka3d/kawater: see kawater.h.
#include "ka3d/kawater.h"

#include <string.h>

#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/katex.h"
#include "kacore/kaerror.h"
#include "kamath/kafloat.h"
#include "kaps2/ps2video.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_ee_fpu.h"
#include "port/host/om_sd.h"
#include "port/render/om_mtlstate.h"

static const char KAWATER_SRC[] = "ka3d\\kawater";

// The console source lines that its asserts named.
enum {
    kLineInstances = 152,
    kLineRefract = 224, // a ninth water material of type 133 or 134
    kLineScreen = 246,  // of type 132
    kLineSurface = 272, // too many surface materials
};

enum {
    kTypeByte = 1,                 // the water type: the second callback byte
    kScreenTarget = 15,            // the copy: a colour render target
    kCopyAlpha = 0x3F7FBE77,       // 0.999
    kAttrCopyMask = 0x3F | 0x7F000, // bits 0 to 5 and 12 to 18
    kAttrCopyBits = 0x6E000,
    kAttrScreenMask = 0xF | 0xFC0 | 0x7C000, // bits 0 to 3, 6 to 11 and 14 to 18
    kAttrScreenBits = 0x40540,
};

// Of a surface material, what its surface pass keeps: the alpha mode, the
// alpha-test method and the alpha-fail bits.
static const uint64_t kAttrSurfaceKeep = 0xFull | 7ull << 20 | 3ull << 32;
// The surface pass: the texture-coordinate microprogram, u and v clamped,
// bits 14 to 17 cleared and bit 18 set.
static const uint64_t kAttrSurfaceClear = 0xFC0ull | 0xFull << 14;
static const uint64_t kAttrSurfaceSet = 0x540ull | 1ull << 18;

static const float kNoChange = 4294967296.0f; // KaWaterOverride leaves that one

kainstance_s *winst[KAWATER_INSTANCES];
int nwinst;
kamtl_s *water_mtls[KAWATER_MTLS];
int nwater_mtl;
int water_mtl_tables[KAWATER_MTLS];
kawatertable_s water_table[KAWATER_TABLES];
int nwater_tables;
int water_rt;
float wateru1, waterv1;
kamtl_s *water_copy_mtl;
int get_screen;
int skip_grab;
int water_tables_active;
float theta_step = 0.1f;

[[noreturn]] static void fatal_assert(int line)
{
    KaErrorProlog(KAWATER_SRC, line)("assert");
}

static int water_type(const kamtl_s *m)
{
    return m->cbbytes[kTypeByte];
}

static bool is_water(const kamtl_s *m)
{
    int t = water_type(m);
    return t == KAWATER_SURFACE || (t >= KAWATER_SCREEN && t <= KAWATER_REFRACT_UV);
}

// The refraction scale: a numerator over the wave amplitude. An amplitude of
// 0 leaves the surface flat, and so its refraction: the scale is 0 rather
// than the quotient of a division by zero, which the water shaders would
// turn into not-a-numbers.
static float refraction(float numerator, float fx4)
{
    if (fx4 == 0.0f)
        return 0.0f;
    return om_ee_fdiv(numerator, fx4);
}

static float *vu_block(kamtl_s *m)
{
    return (float *)m->vuattr.voidptr;
}

static void set_refraction(kamtl_s *m, float scale)
{
    float *vu = vu_block(m);
    vu[2] = scale;
    vu[3] = 0.0f;
}

// Row 1 of the VU block: one screen unit (1/16 pixel) in the copy's texture
// coordinates, and the screen size.
static void set_screen_row(kamtl_s *m)
{
    float *vu = vu_block(m);
    double p2w = (double)KaPower2(PS2_REZ_W), p2h = (double)KaPower2(PS2_REZ_H);
    vu[4] = om_sd_to_f32(om_sd_div(1.0, om_sd_mul(16.0, p2w)));
    vu[5] = om_sd_to_f32(om_sd_div(1.0, om_sd_mul(16.0, p2h)));
    vu[6] = (float)PS2_REZ_W;
    vu[7] = (float)PS2_REZ_H;
}

static void set_mpg(kamtl_s *m, const char *package)
{
    m->rs.mpg = (uint8_t *)om_mtl_package(package);
}

// The shared table of an (fx1, fx4) pair, added when the pair is new. The
// tables start again with each rewiring, which never asks for more pairs
// than it has water materials.
static int table_for(const kamtl_s *m)
{
    float fx1 = kawater_fx(m->fx1.value), fx4 = kawater_fx(m->fx4.value);
    for (int i = 0; i < nwater_tables; i++)
        if (water_table[i].fx1 == fx1 && water_table[i].fx4 == fx4)
            return i;
    if (nwater_tables >= KAWATER_TABLES)
        fatal_assert(kLineSurface);
    water_table[nwater_tables].fx1 = fx1;
    water_table[nwater_tables].fx4 = fx4;
    return nwater_tables++;
}

static kagobj_s *instance_gobj(const kagscn_s *scene, const kainstance_s *inst)
{
    if (!scene->gobjs || inst->gobj < 0 || inst->gobj >= scene->numgobjs)
        return nullptr;
    return scene->gobjs[inst->gobj];
}

static bool has_water(const kagobj_s *gobj)
{
    for (const kageom_s *g = gobj ? gobj->geom : nullptr; g; g = g->next)
        if (g->mtl && is_water(g->mtl))
            return true;
    return false;
}

// ---------------------------------------------------------------- set-up

void KaWaterInit(kagscn_s *scene)
{
    get_screen = 0;
    katex_s d;
    memset(&d, 0, sizeof d);
    d.type = kScreenTarget;
    d.width = PS2_REZ_W;
    d.height = PS2_REZ_H;
    water_rt = KaTexCreate(&d);
    wateru1 = (float)(PS2_REZ_W - 1) / (float)KaPower2(PS2_REZ_W);
    waterv1 = (float)(PS2_REZ_H - 1) / (float)KaPower2(PS2_REZ_H);

    kamtl_s *m = KaMtlCreate(1);
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 1.0f;
    uint32_t alpha = kCopyAlpha;
    memcpy(&m->alpha, &alpha, sizeof m->alpha);
    m->tid = -1;
    kamtl_set_attrib(m, (kamtl_attrib(m) & ~(uint64_t)kAttrCopyMask) | kAttrCopyBits);
    KaMtlUpdate(m);
    water_copy_mtl = m;

    nwinst = 0;
    if (scene) {
        initWater(scene);
        fixMaterials();
    }
}

void KaWaterLoad(kagscn_s *scene)
{
    if (scene) {
        initWater(scene);
        fixMaterials();
    }
}

void initWater(kagscn_s *scene)
{
    int n = 0;
    for (int i = 0; i < scene->numinstances; i++)
        if (has_water(instance_gobj(scene, &scene->instances[i])))
            n++;
    if (n >= KAWATER_INSTANCES)
        fatal_assert(kLineInstances);
    nwinst = n;
    int k = 0;
    for (int i = 0; i < scene->numinstances; i++) {
        kainstance_s *inst = &scene->instances[i];
        if (!has_water(instance_gobj(scene, inst)))
            continue;
        winst[k++] = inst;
        inst->flags.bits &= ~(uint32_t)KAINST_ENABLED;
    }
}

void fixMaterials(void)
{
    // The table holds two entries for each surface material: its screen
    // pass at i and its surface pass at n + i.
    kamtl_s *surface[KAWATER_MTLS / 2];
    int n = 0;
    for (kamtl_s *m = KaMtlIterate(1); m; m = KaMtlIterate(0)) {
        if (water_type(m) != KAWATER_SURFACE)
            continue;
        if (n >= KAWATER_MTLS / 2)
            fatal_assert(kLineSurface);
        surface[n++] = m;
    }
    nwater_tables = 0;
    for (int i = 0; i < n; i++) {
        kamtl_s *s = surface[i];
        get_screen = 1;

        kamtl_s *m2 = KaMtlCreate(1);
        m2->cbbytes[kTypeByte] = KAWATER_SURFACE;
        m2->tid = s->tid;
        m2->diffuse[0] = m2->diffuse[1] = m2->diffuse[2] = 1.0f;
        m2->fx1 = s->fx1;
        m2->fx2 = s->fx2;
        m2->fx3 = s->fx3;
        m2->fx4 = s->fx4;
        m2->alpha = s->alpha;
        uint64_t a = (kamtl_attrib(m2) & ~kAttrSurfaceKeep) | (kamtl_attrib(s) & kAttrSurfaceKeep);
        kamtl_set_attrib(m2, (a & ~kAttrSurfaceClear) | kAttrSurfaceSet);
        m2->priority = KAWATER_PRI_SURFACE;
        KaMtlUpdate(m2);
        set_mpg(m2, "vu_load_water_mpg");
        set_refraction(m2, refraction(kawater_fx(m2->fx3.value), kawater_fx(m2->fx4.value)));
        set_screen_row(m2);
        m2->next = nullptr;
        water_mtls[n + i] = m2;
        water_mtl_tables[n + i] = table_for(m2);

        kamtl_set_attrib(s, (kamtl_attrib(s) & ~(uint64_t)kAttrScreenMask) | kAttrScreenBits);
        s->alpha = 1.0f;
        s->tid = water_rt;
        s->priority = KAWATER_PRI_SCREEN;
        KaMtlUpdate(s);
        set_mpg(s, "vu_load_water_mpg");
        set_refraction(s, refraction(kawater_fx(s->fx2.value) / 48.0f, kawater_fx(s->fx4.value)));
        set_screen_row(s);
        water_mtls[i] = s;
        water_mtl_tables[i] = table_for(s);
        s->next = m2;
    }
    nwater_mtl = 2 * n;
    fixNewMaterials();
}

void fixNewMaterials(void)
{
    // Collected before they change: committing a material sorts it again,
    // which could move it past the walk and have it rewired twice.
    kamtl_s *found[KAWATER_MTLS];
    int n = 0;
    for (kamtl_s *m = KaMtlIterate(1); m; m = KaMtlIterate(0)) {
        int t = water_type(m);
        if (t < KAWATER_SCREEN || t > KAWATER_REFRACT_UV)
            continue;
        if (nwater_mtl + n >= KAWATER_MTLS)
            fatal_assert(t == KAWATER_SCREEN ? kLineScreen : kLineRefract);
        found[n++] = m;
    }
    for (int i = 0; i < n; i++) {
        kamtl_s *m = found[i];
        float fx4 = kawater_fx(m->fx4.value);
        switch (water_type(m)) {
        case KAWATER_SCREEN:
            get_screen = 1;
            m->tid = water_rt;
            KaMtlUpdate(m);
            set_mpg(m, "vu_load_water_mpg");
            set_refraction(m, refraction(kawater_fx(m->fx2.value) / 48.0f, fx4));
            break;
        case KAWATER_REFRACT:
            set_mpg(m, "vu_load_water_mpg");
            set_refraction(m, refraction(kawater_fx(m->fx3.value), fx4));
            break;
        default:
            set_mpg(m, "vu_load_wateruv_mpg");
            set_refraction(m, refraction(kawater_fx(m->fx3.value), fx4));
            break;
        }
        set_screen_row(m);
        water_mtl_tables[nwater_mtl] = table_for(m);
        water_mtls[nwater_mtl++] = m;
    }
}

// ---------------------------------------------------------------- the frame

void KaWaterSpeed(float speed)
{
    theta_step = speed * 0.1f;
}

static void end_scene(void)
{
    KaRndrEndSceneEx(3);
}

void KaWaterRender(kagscn_s *scene)
{
    static float theta = 7.0f;
    if (!scene || nwinst == 0)
        return;
    if (get_screen) {
        KaTexAssignAddr(water_rt, KaTexReserve(KaTexGetReqSize(water_rt, 0)));
        if (!skip_grab) {
            KaRndrBeginScene(water_rt);
            KaRndrRectUV2di(0, 0, PS2_REZ_W * 16, PS2_REZ_H * 16, 0.0f, 0.0f,
                            (float)(PS2_REZ_W - 1) / (float)KaPower2(PS2_REZ_W), waterv1, 0x80808080u,
                            water_copy_mtl);
            end_scene();
        }
    }
    if (KaRndrBeginScene(-1)) {
        if (water_tables_active)
            animateWaterTables(0.1f, theta);
        else
            animateWater(0.1f, theta);
        for (int i = 0; i < nwinst; i++) {
            kainstance_s *inst = winst[i];
            kagobj_s *gobj = instance_gobj(scene, inst);
            if (gobj && ((inst->flags.bits & KAINST_VISIBLE) || om_wide.on))
                KaRndrGobj(gobj, &inst->mtx);
        }
        theta += theta_step;
        end_scene();
    }
    if (get_screen)
        KaTexUnReserve();
}

void KaWaterOverride(float fx1, float fx2, float fx3, float fx4)
{
    const float given[4] = {fx1, fx2, fx3, fx4};
    for (int i = 0; i < nwater_mtl; i++) {
        kamtl_s *m = water_mtls[i];
        union kafx_u *fx[4] = {&m->fx1, &m->fx2, &m->fx3, &m->fx4};
        for (int k = 0; k < 4; k++)
            if (given[k] != kNoChange)
                memcpy(&fx[k]->value, &given[k], sizeof given[k]);
        float num = m->priority == KAWATER_PRI_SCREEN ? kawater_fx(m->fx2.value) / 48.0f : kawater_fx(m->fx3.value);
        set_refraction(m, refraction(num, kawater_fx(m->fx4.value)));
    }
}
