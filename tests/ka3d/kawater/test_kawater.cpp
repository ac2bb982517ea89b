// The water unit over a small hand-built scene: which instances leave the
// scene's drawing, how the water materials are rewired, the bounds of its
// tables, and what the frame pass leaves in the packet.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "ka3d/kacamera.h"
#include "ka3d/kafont.h"
#include "ka3d/kagobj.h"
#include "ka3d/kagscn.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/kawater.h"
#include "kacore/kamem.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "port/data/om_image.h"
#include "port/gameplay/wide/om_wide.h"
#include "port/host/om_stubs.h"
#include "port/render/front/om_draw.h"
#include "port/render/om_mtlstate.h"
#include "port/render/om_packet.h"
#include "port/render/front/om_rndr.h"
#include "port/render/front/om_water.h"
#include "tests/kaps2/ps2txtr/slots_fixture.h"
#include "tests/ka3d/kawater/water_scene.h"
#include "tests/port/render/support/front_fixture.h"

namespace {

using omtest::bits;
using omtest::scene_mtl;
using Scene = omtest::WaterScene;

int all_inside(const kavec_s *, const kavec_s *, const kamtx_s *)
{
    return KARNDR_CLIP_IN;
}

float f32(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

const char *package(const kamtl_s *m)
{
    return m->rs.mpg ? ((const om_vu_prog_s *)m->rs.mpg)->name : "";
}

const float *vu(const kamtl_s *m)
{
    return (const float *)m->vuattr.voidptr;
}

class Water : public slots::Slots {
protected:
    static constexpr int kOutbuf = 4096;
    void SetUp() override
    {
        Slots::SetUp();
        KaTrigInit();
        KaMtlInit();
        for (om_packet_s &p : om_slots)
            om_packet_reset(&p);
        KaMtxSetIdentity(&global_camera.mtx);
        // The system font is the release's data, which tests do not have.
        no_default_font = 1;
        // The shadow light has no body yet: initialising reaches its stub.
        om_stub_set_continue(true);
        KaRndrInitEx(kOutbuf);
        om_rndr_clip = all_inside;
        om_wide.on = 0;
        nwinst = nwater_mtl = nwater_tables = 0;
        get_screen = skip_grab = water_tables_active = 0;
        theta_step = 0.1f;
    }
    void TearDown() override
    {
        om_rndr_clip = KaCameraClipTestExtents;
        omtest::front_teardown();
        KaMtlClose();
        Slots::TearDown();
    }
    // The full text of the fatal error fn stops with, "" when it returns.
    template <class F> static std::string stop_of(F fn) { return fatal_catch::of(fn); }
};

TEST_F(Water, InitTakesTheWaterInstancesOutAndRewiresTheirMaterials)
{
    kamtl_s *plain = scene_mtl(0, 3);
    kamtl_s *surface = scene_mtl(KAWATER_SURFACE, 4, 1.5f, 96.0f, 3.0f, 2.0f);
    kamtl_s *refract = scene_mtl(KAWATER_REFRACT, 5, 1.5f, 96.0f, 6.0f, 2.0f);
    const int plain_pri = plain->priority;
    const uint64_t surface_attr = kamtl_attrib(surface);

    Scene sc;
    // A plain object, one whose second geometry is water, one of refracting water.
    sc.objects({{plain}, {plain, surface}, {refract}});
    sc.instances({0, 1, 2, 0, 1});
    KaWaterInit(sc.scene());

    ASSERT_NE(water_rt, 0);
    EXPECT_EQ(KaTexType(water_rt), 15u);
    EXPECT_EQ(KaTexWidth(water_rt), 640);
    EXPECT_FLOAT_EQ(waterv1, 447.0f / 512.0f);
    ASSERT_NE(water_copy_mtl, nullptr);
    EXPECT_EQ(water_copy_mtl->tid, -1);
    EXPECT_EQ(kamtl_attrib(water_copy_mtl) & 0x7F03Full, 0x6E000ull);

    // The water instances in scene order, no longer drawn by the scene.
    ASSERT_EQ(nwinst, 3);
    EXPECT_EQ(winst[0], &sc.inst[1]);
    EXPECT_EQ(winst[1], &sc.inst[2]);
    EXPECT_EQ(winst[2], &sc.inst[4]);
    for (int i : {0, 3})
        EXPECT_EQ(sc.inst[i].flags.bits, KAINST_ENABLED | KAINST_VISIBLE) << i;
    for (int i : {1, 2, 4})
        EXPECT_EQ(sc.inst[i].flags.bits, KAINST_VISIBLE) << i;

    // The surface material became two: its screen pass at 0, its surface
    // pass at 1; then the single-pass one.
    ASSERT_EQ(nwater_mtl, 3);
    EXPECT_EQ(get_screen, 1);
    kamtl_s *screen = water_mtls[0], *m2 = water_mtls[1];
    EXPECT_EQ(screen, surface);
    EXPECT_EQ(water_mtls[2], refract);
    ASSERT_NE(m2, nullptr);
    EXPECT_EQ(screen->next, m2);
    EXPECT_EQ(m2->next, nullptr);

    EXPECT_EQ(screen->priority, KAWATER_PRI_SCREEN);
    EXPECT_EQ(screen->tid, water_rt);
    EXPECT_EQ(screen->alpha, 1.0f);
    EXPECT_EQ(screen->diffuse[0], 0.25f);
    EXPECT_EQ(kamtl_attrib(screen) & 0x7CFCFull, 0x40540ull);
    EXPECT_STREQ(package(screen), "vu_load_water_mpg");
    EXPECT_FLOAT_EQ(vu(screen)[2], 96.0f / 48.0f / 2.0f);

    EXPECT_EQ(m2->cbbytes[1], KAWATER_SURFACE);
    EXPECT_EQ(m2->priority, KAWATER_PRI_SURFACE);
    EXPECT_EQ(m2->tid, 4); // the scene material's own texture
    EXPECT_EQ(m2->alpha, 0.5f);
    EXPECT_EQ(m2->diffuse[0], 1.0f);
    EXPECT_EQ(m2->fx3.value, bits(3.0f));
    const uint64_t keep = 0xFull | 7ull << 20 | 3ull << 32;
    EXPECT_EQ(kamtl_attrib(m2) & keep, surface_attr & keep);
    EXPECT_EQ(kamtl_attrib(m2) & 0x7FFC0ull, 0x40540ull);
    EXPECT_STREQ(package(m2), "vu_load_water_mpg");
    EXPECT_FLOAT_EQ(vu(m2)[2], 3.0f / 2.0f);

    // Not committed again: its texture and priority stay.
    EXPECT_EQ(refract->tid, 5);
    EXPECT_EQ(refract->priority, KAMTL_PRIORITY_NEW);
    EXPECT_STREQ(package(refract), "vu_load_water_mpg");
    EXPECT_FLOAT_EQ(vu(refract)[2], 6.0f / 2.0f);

    // Every water material's screen row; equal (fx1, fx4) share a table.
    for (int i = 0; i < nwater_mtl; i++) {
        const float *v = vu(water_mtls[i]);
        EXPECT_EQ(v[3], 0.0f);
        EXPECT_EQ(v[4], 1.0f / (16.0f * 1024.0f)) << i;
        EXPECT_EQ(v[5], 1.0f / (16.0f * 512.0f)) << i;
        EXPECT_EQ(v[6], 640.0f);
        EXPECT_EQ(v[7], 448.0f);
        EXPECT_EQ(water_mtl_tables[i], 0) << i;
    }
    EXPECT_EQ(nwater_tables, 1);
    EXPECT_EQ(water_table[0].fx1, 1.5f);
    EXPECT_EQ(water_table[0].fx4, 2.0f);

    // The plain material is left alone.
    EXPECT_EQ(plain->priority, plain_pri);
    EXPECT_STRNE(package(plain), "vu_load_water_mpg");
}

TEST_F(Water, TheTablesHoldNoMoreThanTheirSlots)
{
    struct Case {
        const char *what;
        std::vector<int> types; // water types in list order
        const char *stop;       // "" or the line of the fatal "assert"
        int materials;          // water materials after a clean init
    } cases[] = {
        {"four surface materials fill the eight entries", {4, 4, 4, 4}, "", 8},
        {"a fifth would need ten", {4, 4, 4, 4, 4}, "(272) : assert", 0},
        {"nine surface materials", {4, 4, 4, 4, 4, 4, 4, 4, 4}, "(272) : assert", 0},
        {"three surfaces and two single-pass", {4, 133, 4, 134, 4}, "", 8},
        {"a ninth of type 133", {4, 4, 4, 133, 133, 133}, "(224) : assert", 0},
        {"a ninth of type 132", {4, 4, 4, 134, 134, 132}, "(246) : assert", 0},
        {"eight single-pass", {132, 132, 133, 133, 134, 134, 132, 133}, "", 8},
    };
    for (const Case &c : cases) {
        KaMtlClose();
        KaMtlInit();
        std::vector<kamtl_s *> mtls;
        for (size_t i = 0; i < c.types.size(); i++)
            // Textures in list order (the list sorts by texture within a
            // priority), and every pair distinct.
            mtls.push_back(scene_mtl(c.types[i], (int)i + 1, (float)i));
        Scene sc;
        std::vector<std::vector<kamtl_s *>> objs;
        for (kamtl_s *m : mtls)
            objs.push_back({m});
        sc.objects(objs);
        sc.instances({0});
        std::string stop = stop_of([&] { KaWaterInit(sc.scene()); });
        if (*c.stop) {
            EXPECT_NE(stop.find(c.stop), std::string::npos) << c.what << ": " << stop;
            EXPECT_EQ(stop.rfind("KaError - kawater(", 0), 0u) << c.what << ": " << stop;
            continue;
        }
        EXPECT_EQ(stop, "") << c.what;
        EXPECT_EQ(nwater_mtl, c.materials) << c.what;
        EXPECT_LE(nwater_tables, KAWATER_TABLES) << c.what;
        for (int i = 0; i < nwater_mtl; i++)
            EXPECT_LT(water_mtl_tables[i], nwater_tables) << c.what;
    }
}

TEST_F(Water, EveryLevelStartsItsWaveTablesAgain)
{
    // Two levels of eight distinct pairs each: sixteen pairs in all, never
    // more than the eight tables at once.
    for (int level = 0; level < 2; level++) {
        KaMtlClose();
        KaMtlInit();
        std::vector<std::vector<kamtl_s *>> objs;
        for (int i = 0; i < 8; i++)
            objs.push_back({scene_mtl(133, i + 1, (float)(level * 8 + i))});
        Scene sc;
        sc.objects(objs);
        sc.instances({0});
        EXPECT_EQ(stop_of([&] { KaWaterInit(sc.scene()); }), "") << level;
        EXPECT_EQ(nwater_tables, 8) << level;
        EXPECT_EQ(water_table[7].fx1, (float)(level * 8 + 7)) << level;
    }
}

TEST_F(Water, AnAmplitudeOfZeroGivesNoRefraction)
{
    kamtl_s *surface = scene_mtl(KAWATER_SURFACE, 4, 1.0f, 96.0f, 3.0f, 0.0f);
    kamtl_s *screen = scene_mtl(KAWATER_SCREEN, 4, 1.0f, 96.0f, 3.0f, 0.0f);
    kamtl_s *uv = scene_mtl(KAWATER_REFRACT_UV, 4, 1.0f, 96.0f, 3.0f, 0.0f);
    Scene sc;
    sc.objects({{surface, screen, uv}});
    sc.instances({0});
    KaWaterInit(sc.scene());
    ASSERT_EQ(nwater_mtl, 4);
    for (int i = 0; i < nwater_mtl; i++)
        EXPECT_EQ(vu(water_mtls[i])[2], 0.0f) << i;
    EXPECT_STREQ(package(uv), "vu_load_wateruv_mpg");
    EXPECT_EQ(screen->tid, water_rt);
    // Overriding the amplitude to a real one brings the refraction back;
    // 2^32 leaves a word as it is.
    const float keep = 4294967296.0f;
    KaWaterOverride(keep, keep, keep, 4.0f);
    EXPECT_FLOAT_EQ(vu(water_mtls[0])[2], 96.0f / 48.0f / 4.0f); // the screen pass
    EXPECT_FLOAT_EQ(vu(water_mtls[1])[2], 3.0f / 4.0f);
    EXPECT_EQ(f32(water_mtls[1]->fx1.value), 1.0f);
    EXPECT_EQ(f32(water_mtls[1]->fx4.value), 4.0f);
}

TEST_F(Water, TooManyWaterInstancesStop)
{
    kamtl_s *w = scene_mtl(133, 1);
    for (int n : {255, 256}) {
        Scene sc;
        sc.objects({{w}});
        sc.instances(std::vector<int>((size_t)n, 0));
        std::string stop = stop_of([&] { KaWaterInit(sc.scene()); });
        if (n == 255) {
            EXPECT_EQ(stop, "");
            EXPECT_EQ(nwinst, 255);
        } else {
            EXPECT_NE(stop.find("(152) : assert"), std::string::npos) << stop;
        }
    }
}

// ------------------------------------------------------------ the frame

struct Counts {
    int waves = 0, draws = 0, rects = 0, targets = 0;
    std::vector<const om_cmd_s *> wave_cmds;
};

Counts count(const om_packet_s *p)
{
    Counts c;
    for (uint32_t i = 0; i < p->commands.count; i++) {
        const om_cmd_s *cmd = &om_packet_cmds(p)[i];
        switch (cmd->kind) {
        case OM_CMD_WAVES: c.waves++, c.wave_cmds.push_back(cmd); break;
        case OM_CMD_DRAW: c.draws++; break;
        case OM_CMD_RECT: c.rects++; break;
        case OM_CMD_TARGET: c.targets++; break;
        default: break;
        }
    }
    return c;
}

TEST_F(Water, TheFramePassGivesEachWaterMaterialItsWavesAndDrawsTheVisibleInstances)
{
    kamtl_s *surface = scene_mtl(KAWATER_SURFACE, 4, 2.0f, 96.0f, 3.0f, 2.0f);
    kamtl_s *refract = scene_mtl(KAWATER_REFRACT, 5, 1.0f, 96.0f, 3.0f, 1.0f);
    Scene sc;
    sc.objects({{surface}, {refract}});
    sc.instances({0, 1, 1});
    sc.inst[2].flags.bits &= ~(uint32_t)KAINST_VISIBLE;
    KaWaterInit(sc.scene());
    ASSERT_EQ(nwater_mtl, 3);

    KaWaterRender(sc.scene());
    const om_packet_s *p = om_packet_building();
    Counts c = count(p);
    EXPECT_EQ(c.rects, 1);   // the screen copy
    EXPECT_EQ(c.waves, 3);   // one a water material
    EXPECT_EQ(c.draws, 3);   // both passes of the surface, one refracting: the hidden one is left out
    EXPECT_EQ(p->waves.count, 3u);

    // Each material's table is that of its own rate and amplitude at the
    // first frame's time, 7.0.
    kamtx_s frame;
    om_water_frame(&frame);
    for (const om_cmd_s *w : c.wave_cmds) {
        ASSERT_LT(w->first, p->waves.count);
        const float *got = om_packet_wavev(p)[w->first].w;
        const kamtl_s *m = w->mtl;
        ASSERT_NE(m, nullptr);
        float want[128];
        om_water_table(want, f32(m->fx1.value) * 7.0f, f32(m->fx4.value) * 0.1f, &frame);
        EXPECT_EQ(memcmp(got, want, sizeof want), 0) << "material " << m;
    }
    // Materials of equal rate and amplitude wave alike in one frame (the
    // surface's two passes here), however many tables came before theirs.
    int alike = 0;
    for (size_t i = 0; i < c.wave_cmds.size(); i++)
        for (size_t j = i + 1; j < c.wave_cmds.size(); j++) {
            const kamtl_s *a = c.wave_cmds[i]->mtl, *b = c.wave_cmds[j]->mtl;
            if (a->fx1.value != b->fx1.value || a->fx4.value != b->fx4.value)
                continue;
            alike++;
            EXPECT_EQ(memcmp(om_packet_wavev(p)[c.wave_cmds[i]->first].w, om_packet_wavev(p)[c.wave_cmds[j]->first].w,
                             512),
                      0);
        }
    EXPECT_EQ(alike, 1);

    // The next frame runs a step later; with a faster speed a bigger step.
    KaWaterSpeed(3.0f);
    KaWaterRender(sc.scene());
    KaWaterRender(sc.scene());
    p = om_packet_building();
    c = count(p);
    ASSERT_EQ(c.waves, 9);
    float want[128];
    const om_cmd_s *last = c.wave_cmds.back();
    om_water_table(want, f32(last->mtl->fx1.value) * (7.0f + 0.1f + 0.3f), f32(last->mtl->fx4.value) * 0.1f,
                   &frame);
    EXPECT_EQ(memcmp(om_packet_wavev(p)[last->first].w, want, sizeof want), 0);

    // The wide screen draws enabled instances whose visible bit is clear.
    om_wide.on = 1;
    uint32_t before = p->commands.count;
    KaWaterRender(sc.scene());
    Counts wide = count(p);
    EXPECT_EQ(wide.draws - c.draws, 4) << p->commands.count - before;
}

TEST_F(Water, SharedTablesRunWithThePairTheyStandFor)
{
    // Water materials 0 and 1 are the two passes of one surface and share
    // table 0; table 1 belongs to the refracting material 2 alone, so it
    // must not run with the rate and amplitude of material 1.
    kamtl_s *surface = scene_mtl(KAWATER_SURFACE, 4, 2.0f, 96.0f, 3.0f, 2.0f);
    kamtl_s *refract = scene_mtl(KAWATER_REFRACT, 5, 1.0f, 96.0f, 3.0f, 1.0f);
    Scene sc;
    sc.objects({{surface}, {refract}});
    sc.instances({0, 1});
    KaWaterInit(sc.scene());
    ASSERT_EQ(nwater_mtl, 3);
    ASSERT_EQ(nwater_tables, 2);

    // A still clock, so that one frame of each mode runs at the same time;
    // each material's shared table must be the one of its own pair.
    KaWaterSpeed(0.0f);
    KaWaterRender(sc.scene());
    water_tables_active = 1;
    KaWaterRender(sc.scene());
    const om_packet_s *p = om_packet_building();
    Counts c = count(p);
    ASSERT_EQ(c.waves, 6);
    for (int i = 0; i < 3; i++) {
        const om_cmd_s *own = c.wave_cmds[i], *shared = c.wave_cmds[i + 3];
        ASSERT_EQ(own->mtl, shared->mtl) << i;
        EXPECT_EQ(memcmp(om_packet_wavev(p)[own->first].w, om_packet_wavev(p)[shared->first].w, 512), 0)
            << "material " << i;
    }
}

TEST_F(Water, WithoutScreenWaterTheCopyIsNotMadeAndNothingRunsWithoutInstances)
{
    kamtl_s *refract = scene_mtl(KAWATER_REFRACT, 5);
    Scene sc;
    sc.objects({{refract}});
    sc.instances({0});
    KaWaterInit(sc.scene());
    EXPECT_EQ(get_screen, 0);
    int reserved = katex_reserve_sp;
    KaWaterRender(sc.scene());
    EXPECT_EQ(katex_reserve_sp, reserved);
    Counts c = count(om_packet_building());
    EXPECT_EQ(c.rects, 0);
    EXPECT_EQ(c.waves, 1);
    EXPECT_EQ(c.draws, 1);

    // A scene without water instances, and no scene, draw nothing.
    kamtl_s *plain = scene_mtl(0, 3);
    Scene dry;
    dry.objects({{plain}});
    dry.instances({0});
    KaWaterInit(dry.scene());
    EXPECT_EQ(nwinst, 0);
    uint32_t n = om_packet_building()->commands.count;
    KaWaterRender(dry.scene());
    KaWaterRender(nullptr);
    EXPECT_EQ(om_packet_building()->commands.count, n);
}

} // namespace
