// What the scene loader leaves behind for a large generated scene, against
// a digest recorded from a loader known to be right: every object record
// (origin, box, centre, radii, triangle and blend fields), every geom's
// material, ordering-table block and decoded mesh or sprite set (counts,
// capacities, arrays), the jobs queued for the main thread in their order,
// the side heap's records, GPU objects and holes, and the free pointer. A
// faster loader must leave the same, byte for byte, and must stop on a
// damaged geom with the same text after queueing the same jobs.
#include "ka3d/kagscn.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "ka3d/kagobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/katexanm.h"
#include "port/assets/om_gscn.h"
#include "port/host/om_stubs.h"
#include "port/render/om_gpu.h"
#include "port/render/om_vif.h"
#include "tests/ka3d/kagscn/gsc_builder.h"
#include "tests/port/assets/console_image.h"
#include "tests/port/render/vif/vif_gen.h"
#include "tests/support/om_test_sha.h"

namespace {

using namespace gsc_builder;
using console_image::fatal_of;

struct Digest : om_test_sha {
    // Every not-a-number as one: which operand's payload a sum of two of
    // them keeps is the compiler's choice, not the loader's.
    void f32(float v) { v != v ? u32(0x7FC00000u) : add(&v, 4); }
    void vec(const kavec_s &v) { f32(v.x), f32(v.y), f32(v.z); }
};

// A float of the boxes: mostly plain, sometimes negative zero, infinite,
// not a number or huge, where the centres and radii round or overflow.
float box_value(vif::Rng &r)
{
    switch (r.below(24)) {
    case 0:
        return -0.0f;
    case 1:
        return INFINITY;
    case 2:
        return vif::from_bits(0x7FC00000u | r.below(1000));
    case 3:
        return 3.0e38f;
    default:
        return (float)(int)r.below(40000) / 7.0f - 3000.0f;
    }
}

// Materials: every third depth-sorted, so its geoms are ordering-table blocks.
enum { MATERIALS = 7 };

bool sorted_material(uint32_t m)
{
    return m % 3 == 2;
}

std::string scene_materials(void)
{
    std::string s = ints({MATERIALS, 0});
    for (uint32_t m = 0; m < MATERIALS; m++)
        s += material(-1, 0, nullptr, 0.0f, sorted_material(m));
    return block("MS00", s);
}

std::string bytes_of(const std::vector<uint8_t> &v)
{
    return std::string(v.begin(), v.end());
}

// A geometry record of 1 to 4 geoms: strips, split chains and, under a
// depth-sorted material, ordering-table blocks; damage_at counts geoms down
// to the one that gets a damaged copy.
std::string geom_record(vif::Rng &r, int *damage_at)
{
    uint32_t n = 1 + r.below(4);
    std::string s = ints({0, n});
    for (float f : {box_value(r), box_value(r), box_value(r)})
        putf(s, f);
    s += ints({r.below(500), 0, 0});
    for (uint32_t k = 0; k < n; k++) {
        uint32_t m = r.below(MATERIALS);
        std::vector<uint8_t> g;
        if (sorted_material(m)) {
            // Some generated blocks hold values out of range; the scene
            // that loads takes the first that does not.
            for (;;) {
                g = vif::ot_block(r);
                om_mesh t{};
                bool ok = om_vif_otbatch(&t, g.data(), g.size());
                om_vif_free(&t);
                if (ok)
                    break;
            }
            while (g.size() % 16)
                g.push_back(0);
        } else {
            std::vector<uint32_t> cuts;
            vif::Stream st = vif::strip_stream(r, &cuts);
            g = r.below(2) ? st.geom() : vif::split_geom(st, cuts, r);
        }
        if (--*damage_at == 0) {
            g = vif::damaged(g, r);
            // A strip's code byte changed as well: its data mostly decodes
            // whatever its bits are.
            if (!sorted_material(m))
                g[16 + 3 + 4 * r.below(8)] ^= (uint8_t)(1u << r.below(7));
        }
        uint32_t skip = 4 * r.below(3);
        s += ints({0, skip, m});
        s += std::string(skip, '\x5A');
        s += ints({(uint32_t)g.size()}) + bytes_of(g);
    }
    return s;
}

std::string faceon_record(vif::Rng &r, int *damage_at)
{
    uint32_t n = 1 + r.below(3);
    std::string s = ints({1, n, 0, 0});
    for (uint32_t k = 0; k < n; k++) {
        std::vector<uint8_t> g = vif::sprite_stream(r).geom();
        if (--*damage_at == 0)
            g = vif::damaged(g, r);
        s += ints({r.below(MATERIALS), r.next()});
        putf(s, box_value(r));
        s += ints({(uint32_t)g.size()}) + bytes_of(g);
    }
    return s;
}

// groups object groups of 0 to 3 records each, with blend data; the
// damage_at-th geom (counted from 1) damaged, or none for 0.
std::string scene(uint32_t seed, uint32_t groups, int damage_at)
{
    vif::Rng r{seed};
    std::string s = ints({groups, 1});
    for (uint32_t i = 0; i < groups; i++) {
        uint32_t records = r.below(4);
        s += ints({records, 0, 0, 0});
        for (uint32_t k = 0; k < records; k++) {
            s += r.below(4) == 0 ? faceon_record(r, &damage_at) : geom_record(r, &damage_at);
            s += box(box_value(r), box_value(r), box_value(r), box_value(r), box_value(r), box_value(r));
        }
        uint32_t blend = r.below(3) == 0 ? 0 : 4 * (1 + r.below(8));
        s += ints({blend, 0, 0, 0}) + std::string(blend, '\x33');
    }
    return gsc(scene_materials() + block("OBJ0", s));
}

class GScnDigest : public console_image::LoaderTest {
protected:
    std::map<const void *, uint32_t> ordinal; // decoded objects, in the order their jobs were queued

    // The scenes load into a buffer of their own: a load frees every live
    // side heap whose buffer it overlaps, and the jobs that frees queue
    // would depend on where other tests' buffers were.
    static uint8_t buffer[1 << 23];
    uint8_t *start() { return buffer + 5; }
    uint8_t *end() { return buffer + sizeof buffer; }

    void SetUp() override
    {
        LoaderTest::SetUp();
        om_heap_services.side_free = om_gscn_side_free;
        om_stub_set_continue(true);
        KaMtlInit();
        KaTexAnimProgSysInit();
        blkcnt = 1;
        om_njobs = 0;
    }
    void TearDown() override { take_down(); }
    // The scene goes as the level loop would take it down: its objects are
    // freed by the jobs its removal queues.
    void take_down()
    {
        om_njobs = 0;
        om_gscn_remove(gscene);
        for (uint32_t i = 0; i < om_njobs; i++) {
            void *o = om_jobs[i].object;
            if (om_jobs[i].kind == OM_JOB_FREE_MESH) {
                om_vif_free((om_mesh *)o);
                SDL_free(o);
            } else if (om_jobs[i].kind == OM_JOB_FREE_SPRITES) {
                om_vif_sprites_free((om_sprite_set *)o);
                SDL_free(o);
            }
        }
        om_njobs = 0;
    }
    // Where the loader puts the image: offsets are taken from here.
    uint8_t *image() { return (uint8_t *)(((uintptr_t)start() + 127) & ~(uintptr_t)127); }
    uint32_t of(const void *object)
    {
        auto it = ordinal.find(object);
        return it == ordinal.end() ? 0xFFFFFFFFu : it->second;
    }
    // The queued jobs: kind, which decoded object, stamp.
    void jobs(Digest &d)
    {
        ordinal.clear();
        for (uint32_t i = 0; i < om_njobs; i++)
            ordinal.emplace(om_jobs[i].object, (uint32_t)ordinal.size());
        d.u32(om_njobs);
        for (uint32_t i = 0; i < om_njobs; i++) {
            d.u32(om_jobs[i].kind), d.u32(of(om_jobs[i].object));
            d.add(&om_jobs[i].stamp, sizeof om_jobs[i].stamp);
        }
    }
    void side(Digest &d, const uint8_t *image)
    {
        const om_heap_side_s *side = gscene_side;
        d.u32(side->nrecs);
        for (uint32_t i = 0; i < side->nrecs; i++) {
            d.u32((uint32_t)side->recs[i].size);
            uintptr_t key = side->recs[i].retail;
            d.u32(key ? (uint32_t)(key - (uintptr_t)image) : 0xFFFFFFFFu);
        }
        d.u32(side->ngpu);
        for (uint32_t i = 0; i < side->ngpu; i++)
            d.u32(side->gpu[i].kind), d.u32(of(side->gpu[i].object));
        d.u32(side->nholes);
        for (uint32_t i = 0; i < side->nholes; i++) {
            const om_heap_hole_s &h = side->holes[i];
            d.u32((uint32_t)((const uint8_t *)h.addr - image)), d.u32((uint32_t)h.size);
            d.add(h.name, strlen(h.name) + 1);
        }
    }
    static void mesh(Digest &d, const om_mesh *m)
    {
        d.u32(m->vertex_count), d.u32(m->triangle_count), d.u32(m->batch_count);
        d.u32(m->vertex_capacity), d.u32(m->index_capacity), d.u32(m->texcoord_offset);
        d.u32(m->vertices != nullptr), d.u32(m->indices != nullptr);
        d.add(m->vertices, sizeof *m->vertices * m->vertex_count);
        d.add(m->indices, 3 * sizeof *m->indices * m->triangle_count);
    }
    static void sprites(Digest &d, const om_sprite_set *s)
    {
        d.u32(s->count), d.u32(s->capacity), d.u32(s->face_y);
        d.add(s->sprites, sizeof *s->sprites * s->count);
    }
    uint32_t mtl(const kagscn_s *s, const kamtl_s *m)
    {
        for (int32_t i = 0; i < s->nummtls; i++)
            if (s->mtls[i] == m)
                return (uint32_t)i;
        return 0xFFFFFFFFu;
    }
    void records(Digest &d, const kagscn_s *s, const uint8_t *image)
    {
        d.u32((uint32_t)s->numgobjs);
        for (int32_t i = 0; i < s->numgobjs; i++) {
            const kagobj_s *recs = s->gobjs[i];
            d.u32((uint32_t)recs[0].count);
            d.u32(recs[0].blend ? (uint32_t)((const uint8_t *)recs[0].blend - image) : 0xFFFFFFFFu);
            for (int32_t k = 0; k < (recs[0].count > 0 ? recs[0].count : 1); k++) {
                const kagobj_s *o = &recs[k];
                d.u32((uint32_t)o->type), d.u32((uint32_t)o->tricount);
                d.vec(o->origin), d.vec(o->bbox_min), d.vec(o->bbox_max), d.vec(o->bbox_centre);
                d.f32(o->rsq), d.f32(o->radius), d.f32(o->centre_rsq), d.f32(o->centre_radius);
                for (const kageom_s *g = o->geom; g; g = g->next) {
                    d.u32(mtl(s, g->mtl));
                    d.u32(g->tristream ? (uint32_t)((const uint8_t *)g->tristream - image) : 0xFFFFFFFFu);
                    d.u32(of(g->dmastream));
                    mesh(d, (const om_mesh *)g->dmastream);
                }
                for (const kafaceongeom_s *f = o->faceon_geom; f; f = f->next) {
                    d.u32(mtl(s, f->mtl)), d.u32((uint32_t)f->value12), d.f32(f->value24);
                    d.u32(of(f->dmastream));
                    sprites(d, (const om_sprite_set *)f->dmastream);
                }
            }
        }
    }
};

TEST_F(GScnDigest, AGeneratedSceneLoadsToTheRecordedRecordsAndJobs)
{
    kafile_host0::file("big.gsc", scene(20260501u, 120, 0));
    void *cursor = start();
    kagscn_s *s = KaGScnRead(&cursor, end(), "big.gsc");
    ASSERT_TRUE(s);
    Digest d;
    jobs(d);
    records(d, s, image());
    side(d, image());
    d.u32((uint32_t)((uint8_t *)cursor - image()));
    EXPECT_EQ(d.hex(), "227b8deddad82624543cdebee205c746c32d498e1c4454d138de53a2245b6dd3");
}

// A damaged geom stops the load with the decoder's reason; the geoms before
// it were queued for the main thread as they were decoded.
TEST_F(GScnDigest, ADamagedGeomStopsTheLoadAfterTheJobsBeforeIt)
{
    Digest d;
    // Many damaged bytes still decode; enough of them stop the load.
    for (int damage_at = 1; damage_at < 90; damage_at += 2) {
        kafile_host0::file("bad.gsc", scene(777u + (uint32_t)damage_at, 30, damage_at));
        std::string text = fatal_of([&] {
            void *cursor = start();
            KaGScnRead(&cursor, end(), "bad.gsc");
        });
        d.add(text.data(), text.size() + 1);
        jobs(d);
        for (uint32_t i = 0; i < om_njobs; i++) {
            if (om_jobs[i].kind == OM_JOB_UPLOAD_MESH)
                mesh(d, (const om_mesh *)om_jobs[i].object);
            else if (om_jobs[i].kind == OM_JOB_UPLOAD_SPRITES)
                sprites(d, (const om_sprite_set *)om_jobs[i].object);
        }
        take_down();
    }
    EXPECT_EQ(d.hex(), "7d0f1e88bc22e7df1c4a62357f53d2272c26c6cf10d4181e1035da4da0028ca6");
}

uint8_t GScnDigest::buffer[1 << 23];

} // namespace
