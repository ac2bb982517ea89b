// The GHG model loader on hand-made files: an empty model and where its
// records go, a model with a joint, a material, a point of interest, a layer
// with a decoded strip, collision and shadow data; version, texture, material
// and index refusals; chains that loop; files larger than their buffer; the
// destroy and the reuse of a model's buffer range, which both give back the
// model's materials, meshes and arena.
#include "port/assets/om_ghg.h"

#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <string>
#include <vector>

#include "ka3d/kagobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "ka3d/katexanm.h"
#include "port/render/om_gpu.h"
#include "port/render/om_tex.h"
#include "port/render/om_vif.h"
#include "port/render/om_skin.h"
#include "tests/port/assets/console_image.h"
#include "tests/port/assets/ghg/ghg_builder.h"
#include "tests/support/om_seeds.h"
#include "tests/port/render/tex/tex_record.h"
#include "tests/port/render/vif/vif_fixture.h"

using console_image::fatal_of;
using namespace ghg;

namespace {

// One load buffer for the whole run (the program has only a few), with a
// guard behind its room that no load may touch.
enum : size_t { kRoom = 1 << 18, kGuard = 64 };
alignas(16) uint8_t g_buffer[kRoom + kGuard];

std::vector<uint8_t> strip()
{
    vif::Stream st;
    st.batch({{0, 0, 0, 1}, {1, 1, 0.5f, 1}, {2, 0, 1, 1}});
    return st.geom();
}

// A direct-colour 8 x 4 texture record.
std::vector<uint8_t> texture()
{
    texrec::header h;
    h.version = 1;
    h.width = 8;
    h.height = 4;
    h.type = 3;
    h.psm = om_tex_psm[3][0];
    h.upload_psm = om_tex_psm[3][1];
    h.levels = 1;
    texrec::bytes r = texrec::head(h);
    texrec::bytes px(8 * 4 * 4, 0x40);
    texrec::append(r, texrec::level(1, 1, 2, texrec::upload(8, 4, px)));
    return r;
}

// Offsets of the parts of the model below, for the checks and the damage.
struct Parts {
    uint32_t name, strings, joints, t, poi, layer, gobj, geom, packet, collide, sphere, shadow, ell, mesh, normals;
};

// One joint, one material, one point of interest, one layer whose joint has
// one object with one geometry (a three-vertex strip), a collision sphere and
// one shadow record before the marker.
std::string model(Parts *p = nullptr, File *out = nullptr)
{
    File f;
    Parts q = {};
    q.strings = f.put_str("root");
    q.name = q.strings;
    uint32_t layername = f.put_str("body");
    f.w32(H_STRINGS, q.strings).w32(H_NSTRINGS, 10);
    materials(f, {0});
    float local[16];
    identity(local, 1, 2, 3);
    joints(f, {std::vector<float>(local, local + 16)}, {255}, q.name);
    q.joints = 0;
    memcpy(&q.t, &f.b[H_T], 4);
    memcpy(&q.joints, &f.b[H_JOINTS], 4);
    uint32_t ixs = f.put(2);
    f.w8(ixs, 0).w8(ixs + 1, 255);
    q.poi = f.put(80);
    float off[16];
    identity(off, 0, 5, 0);
    f.mtx(q.poi, off).w32(q.poi + 64, q.name).w8(q.poi + 68, 0);
    f.w32(H_NPOIIX, 2).w32(H_POIIX, ixs).w32(H_NPOI, 1).w32(H_POIS, q.poi);
    q.packet = f.put_bytes(strip());
    q.geom = geom(f, 0, q.packet);
    q.gobj = gobj(f, q.geom);
    f.w32(q.gobj + 16, 0x44); // a face-on offset: models have none
    q.layer = layer(f, layername, {q.gobj});
    f.w8(H_NLAYER, 1).w32(H_LAYERS, q.layer);
    const float b[11] = {2, 1, -1, -2, -3, 1, 2, 3, 0, 4, 1.5f};
    bounds(f, b);
    f.wf(H_SCALE, 1.0f);
    q.sphere = f.put(20);
    f.wf(q.sphere, 0).wf(q.sphere + 4, 1).wf(q.sphere + 8, 0).wf(q.sphere + 12, 0.5f).w8(q.sphere + 16, 0);
    uint32_t entries = f.put(8);
    f.w32(entries, 1).w32(entries + 4, q.sphere);
    q.collide = f.put(8);
    f.w32(q.collide, 1).w32(q.collide + 4, entries);
    f.w32(H_COLLIDE, q.collide);
    q.ell = f.put(48);
    q.normals = f.put(16);
    uint32_t verts = f.put(16);
    q.mesh = f.put(8);
    f.w32(q.mesh, q.normals).w32(q.mesh + 4, verts);
    q.shadow = f.put(32);
    f.w32(q.shadow, q.ell).w32(q.shadow + 8, q.mesh).w8(q.shadow + 12, 1).w8(q.shadow + 14, 1).w8(q.shadow + 15, 0);
    f.w32(q.shadow + 16, 0x10).w8(q.shadow + 16 + 12, 3).w8(q.shadow + 31, 0xFF);
    f.w32(H_SHADOW, q.shadow);
    if (p)
        *p = q;
    if (out)
        *out = f;
    return f.done();
}

bool listed(const kamtl_s *m)
{
    for (kamtl_s *x = KaMtlIterate(1); x; x = x->snext)
        if (x == m)
            return true;
    return false;
}

uint32_t jobs(uint32_t kind, const void *object = nullptr)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < om_njobs; i++)
        if (om_jobs[i].kind == kind && (!object || om_jobs[i].object == object))
            n++;
    return n;
}

// What the main thread would free, done here.
void drain()
{
    for (uint32_t i = 0; i < om_njobs; i++) {
        void *o = om_jobs[i].object;
        if (om_jobs[i].kind == OM_JOB_FREE_MESH)
            om_vif_free((om_mesh *)o), SDL_free(o);
        else if (om_jobs[i].kind == OM_JOB_FREE_SKIN)
            om_vif_skin_free((om_skin_mesh *)o), SDL_free(o);
        else if (om_jobs[i].kind == OM_JOB_FREE_TEX)
            om_tex_free((om_tex *)o), SDL_free(o);
        else if (om_jobs[i].kind == OM_JOB_FREE_HOST)
            SDL_free(o);
    }
    om_njobs = 0;
}

class Ghg : public console_image::LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        om_heap_services.side_free = om_ghg_side_free;
        om_load_buffer(g_buffer, kRoom);
        memset(g_buffer + kRoom, 0xA5, kGuard);
        KaTexInit();
        KaMtlInit();
        drain();
    }
    void TearDown() override
    {
        while (om_nghgs)
            KaHGobjDestroy(om_ghgs[0]->model);
        // A model a stopped load left behind goes with the next load over it.
        File f;
        std::string b = f.done();
        void *c = g_buffer;
        KaHGobjDestroy(om_ghg_read_image(&c, b.data(), (int64_t)b.size(), "x"));
        drain();
        for (size_t i = 0; i < kGuard; i++)
            ASSERT_EQ(g_buffer[kRoom + i], 0xA5) << "a load wrote past its buffer's room";
    }
    // The file read from the buffer's start.
    KAHGOBJ_s *read(const std::string &bytes, void **cursor = nullptr)
    {
        static void *c;
        c = g_buffer;
        return om_ghg_read_image(cursor ? cursor : &c, bytes.data(), (int64_t)bytes.size(), "m.ghg");
    }
};

TEST_F(Ghg, AHeaderAloneGivesAnEmptyModelBehindTheFile)
{
    File f;
    std::string b = f.done();
    void *cursor = g_buffer + 3; // the loader rounds up to 16
    KAHGOBJ_s *m = read(b, &cursor);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->loadtype, KAHGOBJ_LOAD_ARENA);
    EXPECT_EQ(m->numtids + m->nummtls + m->numjoints + m->numlayers + m->numtexanims + m->numpois, 0);
    EXPECT_EQ(m->layers, nullptr);
    const om_heap_rec_s *rec = om_heap_find(m);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->retail, (uintptr_t)g_buffer + 16 + 144);
    EXPECT_EQ(cursor, g_buffer + 16 + 288);
    EXPECT_EQ(om_ghg_count(), 1u);
}

TEST_F(Ghg, AModelIsReadWholeWithItsGeometryDecodedOnce)
{
    Parts p;
    std::string b = model(&p);
    void *cursor = g_buffer;
    KAHGOBJ_s *m = read(b, &cursor);
    ASSERT_NE(m, nullptr);
    const uint8_t *file = g_buffer;
    EXPECT_EQ(m->scale, 1.0f);
    EXPECT_EQ((const uint8_t *)m->string_table, file + p.strings);
    EXPECT_EQ(m->string_table_size, 10);
    ASSERT_EQ(m->numjoints, 1);
    EXPECT_EQ((const uint8_t *)m->T, file + p.t);
    EXPECT_STREQ(m->joints[0].name, "root");
    EXPECT_EQ(m->joints[0].parent, 255);
    EXPECT_EQ(m->numpoiixs, 2);
    ASSERT_EQ(m->numpois, 1);
    EXPECT_EQ(m->pois[0].offset.m[13], 5.0f);
    ASSERT_EQ(m->nummtls, 1);
    EXPECT_TRUE(listed(m->mtls[0]));
    ASSERT_EQ(m->numlayers, 1);
    EXPECT_STREQ(m->layers[0].name, "body");
    kagobj_s *o = m->layers[0].gobjs[0];
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->faceon_geom, nullptr);
    EXPECT_EQ(o->next_gobj, nullptr);
    ASSERT_NE(o->geom, nullptr);
    EXPECT_EQ(o->geom->mtl, m->mtls[0]);
    om_mesh *mesh = (om_mesh *)o->geom->dmastream;
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertex_count, 3u);
    EXPECT_EQ(jobs(OM_JOB_UPLOAD_MESH, mesh), 1u);
    EXPECT_EQ(m->layers[0].skin_gobj, nullptr);
    EXPECT_EQ(m->sphere_radius, 2.0f);
    EXPECT_EQ(m->box_min.z, -3.0f);
    EXPECT_EQ(m->cyl_radius, 1.5f);
    ASSERT_NE(m->collide, nullptr);
    ASSERT_EQ(m->collide->count, 1u);
    EXPECT_EQ((const uint8_t *)m->collide->entries[0].data, file + p.sphere);
    ASSERT_NE(m->shadow, nullptr);
    EXPECT_EQ((const uint8_t *)m->shadow[0].ellipsoids, file + p.ell);
    EXPECT_EQ(m->shadow[0].cylinders, nullptr);
    ASSERT_NE(m->shadow[0].shadow_meshes, nullptr);
    EXPECT_EQ((const uint8_t *)m->shadow[0].shadow_meshes[0].normals, file + p.normals);
    // The marker record's stored offsets are never taken as pointers.
    EXPECT_EQ(m->shadow[1].marker, 0xFF);
    EXPECT_EQ(m->shadow[1].ellipsoids, nullptr);
    EXPECT_EQ(m->shadow[1].nellipsoids, 3);
    EXPECT_EQ(cursor, (void *)(((uintptr_t)file + b.size() + 15) / 16 * 16 + 144));
}

// A collision sphere or a shadow's ellipsoids at an offset that is not a
// multiple of 4: the model holds aligned copies, the same bytes, which the
// collision test reads field by field.
TEST_F(Ghg, RecordsAtUnalignedOffsetsAreCopiedAligned)
{
    for (uint32_t skew : {1u, 2u, 3u}) {
        SCOPED_TRACE(skew);
        Parts p;
        File f;
        model(&p, &f);
        uint32_t sphere = f.put(20 + 4) + skew, ell = f.put(48 + 4) + skew;
        memcpy(&f.b[sphere], &f.b[p.sphere], 20);
        memcpy(&f.b[ell], &f.b[p.ell], 48);
        f.w32(ell, 0x11223344).w32(ell + 44, 0x55667788);
        uint32_t entries;
        memcpy(&entries, &f.b[p.collide + 4], 4);
        f.w32(entries + 4, sphere).w32(p.shadow, ell);
        std::string b = f.done();
        KAHGOBJ_s *m = read(b);
        ASSERT_NE(m, nullptr);
        const void *s = m->collide->entries[0].data;
        EXPECT_EQ((uintptr_t)s % alignof(KACOLLISIONSPHERE_s), 0u);
        EXPECT_EQ(memcmp(s, b.data() + sphere, 20), 0);
        EXPECT_EQ(((const KACOLLISIONSPHERE_s *)s)->radius, 0.5f);
        const void *e = m->shadow[0].ellipsoids;
        EXPECT_EQ((uintptr_t)e % alignof(KAELLIPSOID_s), 0u);
        EXPECT_EQ(memcmp(e, b.data() + ell, 48), 0);
        KaHGobjDestroy(m);
    }
}

TEST_F(Ghg, VersionsOtherThanZeroStopWithTheirMessages)
{
    struct row_s {
        int32_t version;
        const char *fatal;
    };
    const row_s rows[] = {
        {1, "kahgobj| GHG loader is out of date - need newer 3d system (FILE VER:1 SYS VER:0)"},
        {-1, "kahgobj| GHG file is out of date - needs to be reconverted (FILE VER:-1 SYS VER:0)"},
    };
    for (const row_s &r : rows) {
        File f;
        f.w32(H_VERSION, (uint32_t)r.version);
        std::string b = f.done();
        EXPECT_EQ(fatal_of([&] { read(b); }), r.fatal) << r.version;
    }
}

TEST_F(Ghg, TextureNumbersOfMaterialsCountFromOneAndOfAnimationsFromZero)
{
    // One texture; the material's number 1 names it, an animation's 1 does not.
    auto make = [](int32_t material_tex, int16_t anim_tex) {
        File f;
        uint32_t tex = f.put_bytes(texture());
        uint32_t table = f.put(4);
        f.w32(table, tex).w32(H_NTEX, 1).w32(H_TEX, table);
        materials(f, {material_tex});
        uint32_t script = f.put_str("none");
        uint32_t tids = f.put(2);
        f.w16(tids, (uint16_t)anim_tex);
        uint32_t anim = f.put(32);
        f.w32(anim + 8, tids).w16(anim + 12, 1).w32(anim + 16, 0).w32(anim + 28, script);
        f.w32(H_NTEXANIM, 1).w32(H_TEXANIMS, anim);
        return f.done();
    };
    KAHGOBJ_s *m = read(make(1, 0));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->numtids, 1);
    EXPECT_NE(m->tids[0], 0);
    EXPECT_EQ(m->mtls[0]->tid, m->tids[0]);
    ASSERT_EQ(m->numtexanims, 1);
    EXPECT_EQ(m->texanims[0].tids[0], m->tids[0]); // the entry now holds the handle
    EXPECT_EQ(m->texanims[0].mtl, m->mtls[0]);
    ASSERT_NE(m->texanims[0].env, nullptr);
    EXPECT_EQ(m->texanims[0].env->mtl, m->mtls[0]);
    KaHGobjDestroy(m);

    EXPECT_EQ(fatal_of([&] { read(make(2, 0)); }), "kahgobj| \"m.ghg\": material 0 of texture 2");
    EXPECT_EQ(fatal_of([&] { read(make(1, 1)); }), "kahgobj| \"m.ghg\": texanim 0 of texture 1");
}

// Damage done to the good model, and the stop it must give.
TEST_F(Ghg, DamagedFilesStopWithTheFileNamed)
{
    Parts p;
    File good;
    model(&p, &good);
    struct row_s {
        const char *what;
        void (*damage)(File &, const Parts &);
        std::string fatal;
    };
    auto at = [](uint32_t v) {
        char s[16];
        snprintf(s, sizeof s, "0x%x", v);
        return std::string(s);
    };
    const std::string file = "kahgobj| \"m.ghg\": ";
    const row_s rows[] = {
        {"an object chain back to its first object", [](File &f, const Parts &q) { f.w32(q.gobj + 76, q.gobj); },
         file + "gobj chain loops at " + at(p.gobj)},
        {"a geometry chain back to its first record", [](File &f, const Parts &q) { f.w32(q.geom, q.geom); },
         file + "geom at " + at(p.geom) + " of material 0"},
        {"a geometry of a material the model lacks", [](File &f, const Parts &q) { f.w32(q.geom + 4, 1); },
         file + "geom at " + at(p.geom) + " of material 1"},
        {"a material's texture with no textures", [](File &f, const Parts &) {
             uint32_t table;
             memcpy(&table, &f.b[H_MTL], 4);
             uint32_t rec;
             memcpy(&rec, &f.b[table], 4);
             f.w32(rec + 420, 1);
         },
         file + "material 0 of texture 1"},
        {"a joint name past the file", [](File &f, const Parts &q) { f.w32(q.joints + 76, 0x100000); },
         file + "0x1 bytes at 0x100000 outside the file"},
        {"a material count larger than the file", [](File &f, const Parts &) { f.w32(H_NMTL, 0x7FFFFFFF); },
         file + "a count of 2147483647 in a " + std::to_string(good.b.size()) + " byte file"},
        {"a collision sphere cut by the file's end", [](File &f, const Parts &q) {
             uint32_t entries;
             memcpy(&entries, &f.b[q.collide + 4], 4);
             f.w32(entries + 4, (uint32_t)f.b.size() - 8);
         },
         file + "0x14 bytes at " + at((uint32_t)good.b.size() - 8) + " outside the file"},
        {"a shadow list without its marker", [](File &f, const Parts &q) { f.w8(q.shadow + 31, 0); },
         ""},
    };
    for (const row_s &r : rows) {
        File f = good;
        r.damage(f, p);
        std::string b = f.done();
        std::string got = fatal_of([&] { read(b); });
        if (r.fatal.empty())
            EXPECT_NE(got.find("outside the file"), std::string::npos) << r.what << ": " << got;
        else
            EXPECT_EQ(got, r.fatal) << r.what;
    }
    File f;
    std::string shorter = f.done().substr(0, 100);
    EXPECT_EQ(fatal_of([&] { read(shorter); }), file + "0x90 bytes at 0x0 outside the file");
    File big;
    big.w32(H_SIZE, 4096);
    std::string b = big.b;
    EXPECT_EQ(fatal_of([&] { read(b); }), file + "0x1000 bytes at 0x0 outside the file");
}

// The buffer's room bounds the read: the file layer is never let past it, and
// a model whose records do not fit behind it is refused too.
TEST_F(Ghg, AFileLargerThanItsBufferIsRefusedUnread)
{
    std::string b = model();
    kafile_host0::file("M.GHG", b);
    alignas(16) static uint8_t small[1024 + kGuard];
    memset(small, 0x5A, sizeof small);
    om_load_buffer(small, 1024);
    void *cursor = small;
    char want[160];
    snprintf(want, sizeof want, "kahgobj| \"M.GHG\": 0x%zx bytes do not fit the 0x400 bytes left in its buffer",
             b.size());
    EXPECT_EQ(fatal_of([&] { KaGHGRead(&cursor, "M.GHG"); }), want);
    for (uint8_t c : small)
        ASSERT_EQ(c, 0x5A);
    EXPECT_EQ(cursor, (void *)small);

    // The file fits; the model record behind it does not.
    File f;
    std::string header = f.done();
    kafile_host0::file("H.GHG", header);
    void *end = small + 1024 - 144;
    EXPECT_EQ(fatal_of([&] { KaGHGRead(&end, "H.GHG"); }),
              "kahgobj| \"H.GHG\": 0x120 bytes do not fit the 0x90 bytes left in its buffer");

    static uint8_t elsewhere[256];
    void *outside = elsewhere;
    EXPECT_NE(fatal_of([&] { KaGHGRead(&outside, "H.GHG"); }).find("not inside a load buffer"), std::string::npos);
    void *none = g_buffer;
    EXPECT_EQ(KaGHGRead(&none, "NONE.GHG"), nullptr);
}

TEST_F(Ghg, DestroyingGivesBackMaterialsMeshesAndArenaOnce)
{
    KAHGOBJ_s *m = read(model());
    ASSERT_NE(m, nullptr);
    kamtl_s *mtl = m->mtls[0];
    void *mesh = m->layers[0].gobjs[0]->geom->dmastream;
    om_ghg_block_s *blocks = om_ghgs[0]->blocks;
    KaHGobjDestroy(m);
    EXPECT_FALSE(listed(mtl));
    EXPECT_EQ(jobs(OM_JOB_FREE_MESH, mesh), 1u);
    EXPECT_EQ(jobs(OM_JOB_FREE_HOST, blocks), 1u);
    EXPECT_EQ(om_ghg_count(), 0u);
    EXPECT_EQ(m->nummtls, 0);
    EXPECT_EQ(m->numlayers, 0);
    uint32_t n = om_njobs;
    KaHGobjDestroy(m);
    KaHGobjDestroy(nullptr);
    EXPECT_EQ(om_njobs, n);
    // The range's reuse finds nothing more to give back.
    void *c = g_buffer;
    File f;
    std::string b = f.done();
    ASSERT_NE(om_ghg_read_image(&c, b.data(), (int64_t)b.size(), "x"), nullptr);
    EXPECT_EQ(om_njobs, n);
}

// A load over the range of a model that was never destroyed frees that
// model: its materials leave the list and its GPU objects and blocks are
// queued to be freed. A load elsewhere leaves it alone.
TEST_F(Ghg, ReusingAModelsRangeFreesTheModel)
{
    struct row_s {
        const char *what;
        size_t second_at; // where the second model goes, from the first's start
        bool first_freed;
    };
    const row_s rows[] = {
        {"the same place", 0, true},
        {"inside the first file", 64, true},
        {"behind the first model's records", kRoom / 2, false},
    };
    for (const row_s &r : rows) {
        drain();
        void *c = g_buffer;
        std::string b = model();
        KAHGOBJ_s *first = om_ghg_read_image(&c, b.data(), (int64_t)b.size(), "a.ghg");
        kamtl_s *mtl = first->mtls[0];
        void *mesh = first->layers[0].gobjs[0]->geom->dmastream;
        void *c2 = g_buffer + r.second_at;
        KAHGOBJ_s *second = om_ghg_read_image(&c2, b.data(), (int64_t)b.size(), "b.ghg");
        ASSERT_NE(second, nullptr) << r.what;
        EXPECT_EQ(listed(mtl), !r.first_freed) << r.what;
        EXPECT_EQ(jobs(OM_JOB_FREE_MESH, mesh), r.first_freed ? 1u : 0u) << r.what;
        EXPECT_EQ(om_ghg_count(), r.first_freed ? 1u : 2u) << r.what;
        EXPECT_TRUE(listed(second->mtls[0])) << r.what;
        KaHGobjDestroy(second);
        if (!r.first_freed)
            KaHGobjDestroy(first);
        EXPECT_EQ(om_ghg_count(), 0u) << r.what;
    }
}

TEST_F(Ghg, ImagesOfNoBytesOrMoreThan2GiBAreNotModels)
{
    void *c = g_buffer;
    EXPECT_EQ(om_ghg_read_image(&c, "", 0, "x"), nullptr);
    EXPECT_EQ(om_ghg_read_image(&c, "", (int64_t)INT32_MAX + 1, "x"), nullptr);
    EXPECT_EQ(c, (void *)g_buffer);
}

} // namespace

namespace {

// ------------------------------------------------------------ every bound at its limit

std::string refusal(const char *fmt, ...)
{
    char s[200];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(s, sizeof s, fmt, ap);
    va_end(ap);
    return std::string("kahgobj| \"m.ghg\": ") + s;
}

std::string outside(uint32_t bytes, uint32_t at)
{
    return refusal("0x%x bytes at 0x%x outside the file", bytes, at);
}

// The file's data size once it is whole.
uint32_t whole(File &f)
{
    f.done();
    return (uint32_t)f.b.size();
}

// Moves the n bytes that the offset at field names to the file's end and
// ends the file's data right behind them, or one byte short (past): the
// bytes stay in the image, so only the check can refuse them.
std::string to_end(File &f, uint32_t field, uint32_t n, int past)
{
    uint32_t from = f.r32(field);
    uint32_t at = f.put(n);
    memmove(&f.b[at], &f.b[from], n);
    f.w32(field, at);
    f.data = at + n - (uint32_t)past;
    return past ? outside(n, at) : "";
}

// One texture, on which materials and animations may draw.
void add_texture(File &f)
{
    uint32_t tex = f.put_bytes(texture());
    uint32_t table = f.put(4);
    f.w32(table, tex).w32(H_NTEX, 1).w32(H_TEX, table);
}

// An animation of material 0 through texture 0; its record's offset.
uint32_t add_texanim(File &f)
{
    add_texture(f);
    uint32_t script = f.put_str("none");
    uint32_t tids = f.put(2);
    uint32_t anim = f.put(32);
    f.w32(anim + 8, tids).w16(anim + 12, 1).w32(anim + 16, 0).w32(anim + 28, script);
    f.w32(H_NTEXANIM, 1).w32(H_TEXANIMS, anim);
    return anim;
}

// Each row puts one bound of the loader at its limit (past 0) or one beyond
// it (past 1) and gives the stop that must follow ("" : the model loads;
// "~": the bound lets it through to a decoder, which stops it its own way).
struct bound_s {
    const char *what;
    std::string (*set)(File &f, const Parts &q, int past);
};

const bound_s kBounds[] = {
    {"the size field against the bytes read", [](File &f, const Parts &, int past) {
         uint32_t n = whole(f);
         f.data = n + (uint32_t)past;
         return past ? outside(n + 1, 0) : std::string();
     }},
    {"the texture table", [](File &f, const Parts &, int past) {
         add_texture(f);
         return to_end(f, H_TEX, 4, past);
     }},
    {"a texture record's least bytes", [](File &f, const Parts &, int past) {
         add_texture(f);
         std::string r = to_end(f, f.r32(H_TEX), 16, past);
         return past ? r : std::string("~");
     }},
    {"a texture record's levels", [](File &f, const Parts &, int past) {
         add_texture(f);
         to_end(f, f.r32(H_TEX), (uint32_t)texture().size(), past);
         return past ? std::string("~") : std::string();
     }},
    {"the material table", [](File &f, const Parts &, int past) { return to_end(f, H_MTL, 4, past); }},
    {"a material record", [](File &f, const Parts &, int past) { return to_end(f, f.r32(H_MTL), 464, past); }},
    {"a material's texture number", [](File &f, const Parts &, int past) {
         add_texture(f);
         f.w32(f.r32(f.r32(H_MTL)) + 420, 1 + (uint32_t)past);
         return past ? refusal("material 0 of texture 2") : std::string();
     }},
    {"a count against the file's size", [](File &f, const Parts &, int past) {
         uint32_t n = whole(f);
         f.w32(H_STRINGS, 0).w32(H_NSTRINGS, n + (uint32_t)past);
         return past ? refusal("a count of %u in a %u byte file", n + 1, n) : std::string();
     }},
    {"a count below zero", [](File &f, const Parts &, int past) {
         uint32_t n = whole(f);
         f.w32(H_NSTRINGS, past ? 0xFFFFFFFFu : 0u);
         return past ? refusal("a count of -1 in a %u byte file", n) : std::string();
     }},
    {"the string table", [](File &f, const Parts &, int past) { return to_end(f, H_STRINGS, 10, past); }},
    {"the joints' local matrices", [](File &f, const Parts &, int past) { return to_end(f, H_T, 64, past); }},
    {"the joints' inverse matrices", [](File &f, const Parts &, int past) { return to_end(f, H_INVWT, 64, past); }},
    {"the joint index table", [](File &f, const Parts &, int past) { return to_end(f, H_JOINTIX, 1, past); }},
    {"the joint records", [](File &f, const Parts &, int past) { return to_end(f, H_JOINTS, 96, past); }},
    {"a joint's name ending with the data", [](File &f, const Parts &q, int past) {
         return to_end(f, q.joints + 76, 5, past);
     }},
    {"the point-of-interest index table", [](File &f, const Parts &, int past) {
         return to_end(f, H_POIIX, 2, past);
     }},
    {"the points of interest", [](File &f, const Parts &, int past) { return to_end(f, H_POIS, 80, past); }},
    {"the layer records", [](File &f, const Parts &, int past) { return to_end(f, H_LAYERS, 20, past); }},
    {"a layer's joint table", [](File &f, const Parts &q, int past) { return to_end(f, q.layer + 4, 4, past); }},
    {"a geometry object", [](File &f, const Parts &q, int past) {
         return to_end(f, f.r32(q.layer + 4), 92, past);
     }},
    {"a geometry record", [](File &f, const Parts &q, int past) { return to_end(f, q.gobj + 12, 16, past); }},
    {"a geometry's material, last of the model's", [](File &f, const Parts &q, int past) {
         f.w32(q.geom + 4, (uint32_t)past);
         return past ? refusal("geom at 0x%x of material 1", q.geom) : std::string();
     }},
    {"a geometry's material below zero", [](File &f, const Parts &q, int past) {
         f.w32(q.geom + 4, (uint32_t)-past);
         return past ? refusal("geom at 0x%x of material -1", q.geom) : std::string();
     }},
    {"a geometry's packet at the data's end", [](File &f, const Parts &q, int past) {
         uint32_t n = whole(f);
         f.w32(q.geom + 8, n + (uint32_t)past);
         return past ? outside(0, n + 1) : std::string("~");
     }},
    {"a geometry's skin at the data's end", [](File &f, const Parts &q, int past) {
         uint32_t n = whole(f);
         f.w32(q.geom + 12, n + (uint32_t)past);
         return past ? outside(0, n + 1) : std::string("~");
     }},
    {"the collision record", [](File &f, const Parts &, int past) { return to_end(f, H_COLLIDE, 8, past); }},
    {"the collision entries", [](File &f, const Parts &q, int past) { return to_end(f, q.collide + 4, 8, past); }},
    {"a collision sphere", [](File &f, const Parts &q, int past) {
         return to_end(f, f.r32(q.collide + 4) + 4, 20, past);
     }},
    {"the collision count", [](File &f, const Parts &q, int past) {
         uint32_t n = whole(f);
         f.w32(q.collide, n + (uint32_t)past);
         return past ? refusal("a count of %u in a %u byte file", n + 1, n)
                     : outside(8 * n, f.r32(q.collide + 4));
     }},
    {"the shadow list's end marker", [](File &f, const Parts &, int past) {
         uint32_t at = f.r32(H_SHADOW);
         to_end(f, H_SHADOW, 32, past);
         at = f.r32(H_SHADOW);
         return past ? outside(1, at + 31) : std::string();
     }},
    {"a shadow's ellipsoids", [](File &f, const Parts &q, int past) { return to_end(f, q.shadow, 48, past); }},
    {"a shadow's cylinders", [](File &f, const Parts &q, int past) {
         f.w8(q.shadow + 13, 1).w32(q.shadow + 4, 0);
         return to_end(f, q.shadow + 4, 64, past);
     }},
    {"a shadow's meshes", [](File &f, const Parts &q, int past) { return to_end(f, q.shadow + 8, 8, past); }},
    {"a shadow mesh's normals", [](File &f, const Parts &q, int past) { return to_end(f, q.mesh, 16, past); }},
    {"a shadow mesh's vertices", [](File &f, const Parts &q, int past) { return to_end(f, q.mesh + 4, 16, past); }},
    {"the texture animations", [](File &f, const Parts &, int past) {
         add_texanim(f);
         return to_end(f, H_TEXANIMS, 32, past);
     }},
    {"an animation's texture list", [](File &f, const Parts &, int past) {
         return to_end(f, add_texanim(f) + 8, 2, past);
     }},
    {"an animation's texture count below zero", [](File &f, const Parts &, int past) {
         uint32_t anim = add_texanim(f);
         uint32_t n = whole(f);
         f.w16(anim + 12, past ? 0xFFFF : 0);
         return past ? refusal("a count of -1 in a %u byte file", n) : std::string();
     }},
    {"an animation's material, last of the model's", [](File &f, const Parts &, int past) {
         f.w32(add_texanim(f) + 16, (uint32_t)past);
         return past ? refusal("texanim 0 of material 1") : std::string();
     }},
    {"an animation's material below zero", [](File &f, const Parts &, int past) {
         f.w32(add_texanim(f) + 16, (uint32_t)-past);
         return past ? refusal("texanim 0 of material -1") : std::string();
     }},
    {"an animation's texture, last of the model's", [](File &f, const Parts &, int past) {
         f.w16(f.r32(add_texanim(f) + 8), (uint16_t)past);
         return past ? refusal("texanim 0 of texture 1") : std::string();
     }},
    {"an animation's texture below zero", [](File &f, const Parts &, int past) {
         f.w16(f.r32(add_texanim(f) + 8), (uint16_t)-past);
         return past ? refusal("texanim 0 of texture -1") : std::string();
     }},
    {"an animation's script name", [](File &f, const Parts &, int past) {
         return to_end(f, add_texanim(f) + 28, 5, past);
     }},
};

} // namespace

TEST_F(Ghg, EveryBoundHoldsAtItsLimitAndRefusesOnePast)
{
    Parts p;
    File good;
    model(&p, &good);
    for (const bound_s &r : kBounds)
        for (int past = 0; past <= 1; past++) {
            File f = good;
            std::string want = r.set(f, p, past);
            std::string b = f.done();
            // The fuzzer's first byte, even: this loader.
            om_seed("ghg", r.what, past, std::string(1, '\0') + b);
            std::string got = fatal_of([&] {
                KAHGOBJ_s *m = read(b);
                KaHGobjDestroy(m);
            });
            drain();
            const char *side = past ? "one past" : "at the limit";
            if (want == "~") {
                EXPECT_NE(got, "") << r.what << ", " << side;
                EXPECT_EQ(got.find("outside the file"), std::string::npos) << r.what << ", " << side << ": " << got;
            } else {
                EXPECT_EQ(got, want) << r.what << ", " << side;
            }
        }
}

// The header must be read whole; the records behind it must fit the room
// left in the load buffer, to the byte.
TEST_F(Ghg, TheHeaderAndTheBuffersRoomHoldToTheByte)
{
    File f;
    std::string header = f.done();
    EXPECT_EQ(fatal_of([&] { KaHGobjDestroy(read(header)); }), "");
    std::string shorter = header.substr(0, 143);
    EXPECT_EQ(fatal_of([&] { read(shorter); }), outside(0x90, 0));

    // The header alone needs 0x120 bytes: the file and the model record.
    kafile_host0::file("H.GHG", header);
    alignas(16) static uint8_t small[1024];
    for (size_t room = 0x120; room >= 0x11F; room--) {
        om_load_buffer(small, room + (1024 - 0x120));
        void *cursor = small + 1024 - 0x120;
        std::string got = fatal_of([&] { KaHGobjDestroy(KaGHGRead(&cursor, "H.GHG")); });
        if (room == 0x120)
            EXPECT_EQ(got, "");
        else
            EXPECT_EQ(got, "kahgobj| \"H.GHG\": 0x120 bytes do not fit the 0x11f bytes left in its buffer");
    }

    // A file longer than its data: the bytes read must fit the room too,
    // whether the file layer or an image gives them.
    for (uint32_t length = 0x120; length <= 0x121; length++) {
        std::string padded = header + std::string(length - 144, '\0');
        kafile_host0::file("P.GHG", padded);
        om_load_buffer(small, 1024);
        void *cursor = small + 1024 - 0x120;
        std::string got = fatal_of([&] { KaHGobjDestroy(KaGHGRead(&cursor, "P.GHG")); });
        void *image = small + 1024 - 0x120;
        std::string from_image = fatal_of(
            [&] { KaHGobjDestroy(om_ghg_read_image(&image, padded.data(), (int64_t)padded.size(), "P.GHG")); });
        std::string want =
            length == 0x120 ? "" : "kahgobj| \"P.GHG\": 0x121 bytes do not fit the 0x120 bytes left in its buffer";
        EXPECT_EQ(got, want) << length;
        EXPECT_EQ(from_image, want) << length;
    }
    om_load_buffer(g_buffer, kRoom);
}
