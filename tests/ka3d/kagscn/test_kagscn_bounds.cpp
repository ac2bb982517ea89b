// Every bound the GSC scene loader checks, held at its limit: the largest
// run, count or index the file may give is read, and one past it (a run one
// byte short of the file, a count one larger, an index equal to its table's
// count) stops with the loader's message. The file is loaded into a buffer
// with room behind it, so a loosened check reads bytes that are there and
// only the message tells.
#include "ka3d/kagscn.h"

#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <string>

#include "ka3d/kagobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/katex.h"
#include "ka3d/katexanm.h"
#include "port/assets/om_gscn.h"
#include "port/host/om_stubs.h"
#include "port/render/om_gpu.h"
#include "port/render/om_tex.h"
#include "port/render/om_vif.h"
#include "tests/ka3d/kagscn/gsc_builder.h"
#include "tests/port/assets/console_image.h"
#include "tests/port/render/tex/tex_record.h"

using console_image::fatal_of;

// The texture-animation unit's list head; its record is the unit's own.
struct katexanimlist_s;
extern katexanimlist_s *ntal_first;

namespace {

using namespace gsc_builder;

std::string say(const char *fmt, ...)
{
    char s[200];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(s, sizeof s, fmt, ap);
    va_end(ap);
    return std::string("kagscn| \"bad.gsc\": ") + s;
}

std::string past(long long n)
{
    return say("%lld records past the file's end", n);
}

std::string index(long long i, int n)
{
    return say("index %lld of %d", i, n);
}

// The whole file of the given blocks, or (cut) one byte short of it, the
// header saying so: a run that ends with the file is then one byte short.
std::string scene(const std::string &blocks, int cut = 0)
{
    std::string f = gsc(blocks);
    f.resize(f.size() - (size_t)cut);
    uint32_t size = (uint32_t)f.size();
    memcpy(&f[4], &size, 4);
    return f;
}

// A name table holding "a": offset 0 names it.
std::string names()
{
    return block("NTBL", ints({2}) + std::string("a\0", 2));
}

// A direct-colour 8 x 4 texture record, which gets a host texture.
std::string host_texture()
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
    texrec::append(r, texrec::level(1, 1, 2, texrec::upload(8, 4, texrec::bytes(8 * 4 * 4, 0x40))));
    return std::string(r.begin(), r.end());
}

// Texture records behind entries that skip nothing.
std::string textures(uint32_t n = 1)
{
    const std::string rec = host_texture();
    std::string s = ints({n, 0});
    for (uint32_t i = 0; i < n; i++)
        s += ints({(uint32_t)rec.size(), 0, 0, 0}) + rec;
    return block("TST0", s);
}

// One object group of one record of one geom: the geom entry's words and
// whatever follows them.
std::string one_geom(const std::string &entry_and_rest)
{
    return block("OBJ0", ints({1, 0}) + ints({1, 0, 0, 0}) + ints({KAGOBJ_GEOM, 1, 0, 0, 0}) + ints({7, 0, 0}) +
                             entry_and_rest);
}

// One object group of one face-on record of one sprite set.
std::string one_faceon(const std::string &entry_and_rest)
{
    return block("OBJ0", ints({1, 0}) + ints({1, 0, 0, 0}) + ints({KAGOBJ_FACEON, 1, 0, 0}) + entry_and_rest);
}

std::string chain_bytes()
{
    std::vector<uint8_t> c = strip();
    return std::string(c.begin(), c.end());
}

// A texture-animation block of one record: its texture list's index into
// the table, its count, its material and its two names; the table's bytes.
std::string texanim(uint32_t list, uint16_t count, uint32_t mtl, uint32_t ntaname, uint32_t script,
                    const std::string &table)
{
    std::string rec = ints({0, 0, list, (uint32_t)count, mtl, 0, ntaname, script});
    return block("TAS0", ints({1, 0}) + rec + ints({0}) + table);
}

struct case_s {
    std::string file;
    std::string want; // "" : the scene loads; "~" : anything but the stop one past gives
};

// Each row builds its file with the bound at its limit (p 0) or one past it
// (p 1), with the stop that must follow.
struct bound_s {
    const char *what;
    case_s (*make)(int p);
};

const bound_s kBounds[] = {
    {"the name table's length", [](int p) {
         return case_s{scene(block("NTBL", ints({8}) + "abcdefgh"), p), p ? past(8) : ""};
     }},
    {"the texture count", [](int p) {
         return case_s{scene(block("TST0", ints({2u + p, 0}) + std::string(32, '\0'))), p ? past(3) : "~"};
     }},
    {"a texture entry's bytes", [](int p) {
         return case_s{scene(textures(), p), p ? past((long long)host_texture().size()) : ""};
     }},
    {"a texture entry's skip", [](int p) {
         return case_s{scene(block("TST0", ints({1, 0}) + ints({0, 12}) + std::string(12, '\0')), p), p ? past(12) : "~"};
     }},
    {"the material count", [](int p) {
         return case_s{scene(block("MS00", ints({1, 0}) + material(-1, 0)), p), p ? past(1) : ""};
     }},
    {"a material's texture, last of the scene's", [](int p) {
         return case_s{scene(textures() + block("MS00", ints({1, 0}) + material(p, 0))), p ? index(1, 1) : ""};
     }},
    {"a material's texture below none", [](int p) {
         return case_s{scene(textures() + block("MS00", ints({1, 0}) + material(-1 - p, 0))), p ? index(-2, 1) : ""};
     }},
    {"a material's next, last of the block's", [](int p) {
         return case_s{scene(materials({{-1, 2 + p}, {-1, 0}})), p ? index(2, 2) : ""};
     }},
    {"a material's next at the 16-bit end", [](int p) {
         return case_s{scene(materials({{-1, 65535 + p}})), p ? "" : index(65534, 1)};
     }},
    {"the object group count", [](int p) {
         return case_s{scene(block("OBJ0", ints({2u + p, 0}) + std::string(32, '\0'))), p ? past(3) : ""};
     }},
    {"a group's record count", [](int p) {
         return case_s{scene(block("OBJ0", ints({1, 0}) + ints({1u + p, 0, 0, 0}) + std::string(48, '\0'))),
                       p ? past(2) : ""};
     }},
    {"a record's geom count", [](int p) {
         std::string geoms = ints({KAGOBJ_GEOM, 2u + p, 0, 0, 0}) + std::string(12 + 32, '\0');
         return case_s{scene(materials({{-1, 0}}) + block("OBJ0", ints({1, 0}) + ints({1, 0, 0, 0}) + geoms)),
                       p ? past(3) : "~"};
     }},
    {"a geom's material, last of the scene's", [](int p) {
         return case_s{scene(materials({{-1, 0}}) + geomobj(strip(), (uint32_t)p)), p ? index(1, 1) : ""};
     }},
    {"a geom's material below zero", [](int p) {
         return case_s{scene(materials({{-1, 0}}) + geomobj(strip(), (uint32_t)-p)), p ? index(-1, 1) : ""};
     }},
    {"a geom's skip", [](int p) {
         return case_s{scene(materials({{-1, 0}}) + one_geom(ints({0, 8, 0}) + std::string(8, '\0')), p),
                       p ? past(8) : "~"};
     }},
    {"a geom's chain", [](int p) {
         std::string c = chain_bytes();
         return case_s{scene(materials({{-1, 0}}) + one_geom(ints({0, 0, 0, (uint32_t)c.size()}) + c), p),
                       p ? past((long long)c.size()) : ""};
     }},
    {"a record's face-on count", [](int p) {
         std::string faces = ints({2u + p, 0, 0}) + std::string(32, '\0');
         return case_s{scene(materials({{-1, 0}}) + block("OBJ0", ints({1, 0}) + ints({1, 0, 0, 0}) +
                                                                   ints({KAGOBJ_FACEON}) + faces)),
                       p ? past(3) : "~"};
     }},
    {"a face-on's material, last of the scene's", [](int p) {
         return case_s{scene(materials({{-1, 0}}) + one_faceon(ints({(uint32_t)p, 0, 0, 0}) + std::string(16, '\0'))),
                       p ? index(1, 1) : "~"};
     }},
    {"a face-on's chain", [](int p) {
         return case_s{scene(materials({{-1, 0}}) + one_faceon(ints({0, 0, 0, 32}) + std::string(32, '\0')), p),
                       p ? past(32) : "~"};
     }},
    {"a group's blend data", [](int p) {
         return case_s{scene(block("OBJ0", ints({1, 1}) + ints({0, 0, 0, 0}) + ints({8, 0, 0, 0}) +
                                                  std::string(8, '\0')),
                             p),
                       p ? past(8) : ""};
     }},
    {"the texture animation count", [](int p) {
         std::string recs = ints({2u + p, 0}) + std::string(64, '\0') + ints({0});
         return case_s{scene(names() + materials({{-1, 0}}) + block("TAS0", recs)), p ? past(3) : ""};
     }},
    {"an animation's texture list at the file's end", [](int p) {
         return case_s{scene(names() + textures() + materials({{-1, 0}}) +
                             texanim(2 + (uint32_t)p, 0, 0, 0, 0, std::string(4, '\0'))),
                       p ? past(0) : ""};
     }},
    {"an animation's texture list's entries", [](int p) {
         return case_s{scene(names() + textures() + materials({{-1, 0}}) +
                             texanim(0, 2, 0, 0, 0, std::string(4, '\0')), p),
                       p ? past(2) : ""};
     }},
    {"an animation's texture, last of the scene's", [](int p) {
         std::string table = std::string(1, (char)p) + std::string(3, '\0');
         return case_s{scene(names() + textures() + materials({{-1, 0}}) + texanim(0, 1, 0, 0, 0, table)),
                       p ? index(1, 1) : ""};
     }},
    {"an animation's material, last of the scene's", [](int p) {
         return case_s{scene(names() + materials({{-1, 0}}) + texanim(0, 0, (uint32_t)p, 0, 0, "")),
                       p ? index(1, 1) : ""};
     }},
    {"an animation's name ending with the file", [](int p) {
         // The name is the file's last byte: its end, or (past) a letter.
         std::string head = names() + materials({{-1, 0}});
         std::string table = std::string("ab\0", 3) + (p ? "c" : std::string(1, '\0'));
         std::string f = scene(head + texanim(0, 0, 0, 0, 0, table));
         uint32_t name = (uint32_t)(f.size() - 1 - (16 + 8 + 4));
         return case_s{scene(head + texanim(0, 0, 0, name, 0, table)), p ? past(1) : ""};
     }},
    {"an animation's name at the file's end", [](int p) {
         std::string head = names() + materials({{-1, 0}});
         std::string table(4, '\0');
         std::string f = scene(head + texanim(0, 0, 0, 0, 0, table));
         uint32_t name = (uint32_t)(f.size() - 1 - (16 + 8 + 4)) + (uint32_t)p;
         return case_s{scene(head + texanim(0, 0, 0, 0, name, table)), p ? past(1) : ""};
     }},
    {"the spline data's size", [](int p) {
         return case_s{scene(names() + block("SST0", ints({1, 8}) + ints({0, 0})), p), p ? past(8) : ""};
     }},
    {"the spline count", [](int p) {
         return case_s{scene(names() + block("SST0", ints({2u + p, 16}) + ints({0, 0, 0, 0}))), p ? past(3) : ""};
     }},
    {"a spline's header inside the block's data", [](int p) {
         return case_s{scene(names() + block("SST0", ints({2, 16u - p}) + ints({0, 0, 0, 0}))), p ? past(1) : ""};
     }},
    {"a spline's points", [](int p) {
         return case_s{scene(names() + block("SST0", ints({1, 32}) + ints({2u + p, 0}) + std::string(24, '\0'))),
                       p ? past(3) : ""};
     }},
    {"a spline's point count below zero", [](int p) {
         return case_s{scene(names() + block("SST0", ints({1, 8}) + ints({p ? 0xFFFFu : 0u, 0}))),
                       p ? past(-1) : ""};
     }},
    {"the animation library's table", [](int p) {
         return case_s{scene(block("ALIB", ints({2, 0, 0, 0})), p), p ? past(2) : ""};
     }},
    {"an animation at the file's end", [](int p) {
         // The entry at 0x20 leads to the last 16 bytes: an animation of no
         // chunks.
         return case_s{scene(block("ALIB", ints({1, 0, 4u + p}) + std::string(16, '\0'))),
                       p ? say("animation offset at 0x20 leads outside the file") : ""};
     }},
    {"the instance count", [](int p) {
         return case_s{scene(block("INST", ints({1, 0}) + std::string(80, '\0')), p), p ? past(1) : ""};
     }},
    {"the special count", [](int p) {
         return case_s{scene(names() + instances({{0, 0}}) + block("SPEC", ints({1, 0}) + std::string(80, '\0')), p),
                       p ? past(1) : ""};
     }},
    {"a special's instance, last of the scene's", [](int p) {
         std::string spec = std::string(64, '\0') + ints({(uint32_t)p, 0, 0, 0});
         return case_s{scene(names() + instances({{0, 0}}) + block("SPEC", ints({1, 0}) + spec)),
                       p ? index(1, 1) : ""};
     }},
    {"the instance ids", [](int p) {
         return case_s{scene(block("INID", ints({2, 0, 0})), p), p ? past(2) : ""};
     }},
    {"the instance animation records", [](int p) {
         return case_s{scene(instances({{0, 1}}) + block("IABL", ints({0, 0}) + std::string(96, '\0')), p),
                       p ? past(1) : ""};
     }},
};

class GScnBounds : public console_image::LoaderTest {
protected:
    void SetUp() override
    {
        LoaderTest::SetUp();
        om_heap_services.side_free = om_gscn_side_free;
        om_stub_set_continue(true);
        KaTexInit();
        KaMtlInit();
        KaTexAnimProgSysInit();
        blkcnt = 1;
        om_njobs = 0;
    }
    void TearDown() override { drain(); }
    void drain()
    {
        for (uint32_t i = 0; i < om_njobs; i++) {
            void *o = om_jobs[i].object;
            if (om_jobs[i].kind == OM_JOB_FREE_MESH)
                om_vif_free((om_mesh *)o), SDL_free(o);
            else if (om_jobs[i].kind == OM_JOB_FREE_SPRITES)
                om_vif_sprites_free((om_sprite_set *)o), SDL_free(o);
            else if (om_jobs[i].kind == OM_JOB_FREE_TEX)
                om_tex_free((om_tex *)o), SDL_free(o);
            else if (om_jobs[i].kind == OM_JOB_FREE_HOST)
                SDL_free(o);
        }
        om_njobs = 0;
    }
    uint8_t *image() { return (uint8_t *)(((uintptr_t)start() + 127) & ~(uintptr_t)127); }
    // The stop a load gives ("" for none); the scene, if any, goes again.
    std::string stop(const std::string &bytes, size_t room = 1 << 15)
    {
        kafile_host0::file("bad.gsc", bytes);
        blkcnt = 1;
        // Zeros behind the file: a name check loosened by a byte would find
        // its end there.
        memset(mem.data(), 0, mem.size());
        std::string got = fatal_of([&] {
            void *cursor = start();
            om_gscn_remove(KaGScnRead(&cursor, image() + room, "bad.gsc"));
        });
        // A stopped load's scene goes with the next load over its range.
        drain();
        return got;
    }
};

TEST_F(GScnBounds, EveryBoundHoldsAtItsLimitAndRefusesOnePast)
{
    for (const bound_s &r : kBounds) {
        const std::string beyond = r.make(1).want;
        for (int p = 0; p <= 1; p++) {
            case_s c = r.make(p);
            std::string got = stop(c.file);
            const char *side = p ? "one past" : "at the limit";
            if (c.want == "~")
                EXPECT_NE(got, beyond) << r.what << ", " << side;
            else
                EXPECT_EQ(got, c.want) << r.what << ", " << side;
        }
    }
}

// The image and every reservation behind it must fit strictly below the
// buffer's end: an empty scene needs its image, the scene record's 108
// bytes behind it, and one byte more.
TEST_F(GScnBounds, TheBufferHoldsTheSceneToTheByte)
{
    std::string f = scene(block("ZZZZ", "skip"));
    ASSERT_EQ(f.size() % 4, 0u);
    size_t need = f.size() + 108 + 1;
    EXPECT_EQ(stop(f, need), "");
    EXPECT_EQ(stop(f, need - 1), "kagscn| KaGScnBufferAllocAligned failed, scene buffer overrun. ");
}

// A scene of every block, removed: its side heap and every GPU object it
// queued go, and once the main thread's frees have run nothing of it is
// left (the sanitizer build's leak check sees any missed free).
TEST_F(GScnBounds, ARemovedSceneGivesBackEverythingItHeld)
{
    std::string iabl = ints({0, 0}) + std::string(96, '\0');
    std::string f = scene(names() + textures() + materials({{0, 0}, {-1, 1}}) + geomobj(strip()) +
                          texanim(0, 1, 0, 0, 0, std::string(4, '\0')) + splineset({{"path", {1, 2, 3, 4, 5, 6}}}) +
                          block("ALIB", ints({1, 0, 4}) + std::string(16, '\0')) + instances({{1, 1}, {2, 0}}) +
                          block("INID", ints({2, 0, 0x00010000})) + block("IABL", iabl));
    // A scene another test's stopped load left in this buffer goes with the
    // next load over it: load and remove an empty one first, so that only
    // scenes in other buffers are left, then count from here.
    ASSERT_EQ(stop(scene(block("ZZZZ", "skip"))), "");
    const uint32_t sides = om_heap_sides(nullptr), gpu = om_heap_gpu();
    kafile_host0::file("all.gsc", f);
    kagscn_s *s = nullptr;
    ASSERT_EQ(fatal_of([&] {
                  void *cursor = start();
                  s = KaGScnRead(&cursor, image() + (1 << 15), "all.gsc");
              }),
              "");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->numtids, 1);
    ASSERT_EQ(s->numtexanims, 1);
    EXPECT_EQ(om_heap_sides(nullptr), sides + 1);
    EXPECT_EQ(om_heap_gpu(), gpu + 1) << "the geometry's mesh";
    void *mesh = s->gobjs[0]->geom->dmastream;
    om_gscn_remove(s);
    // The loader's pointers to the last scene it read are stale now; cleared,
    // so that the leak check sees whatever the removal left behind.
    gscene = nullptr;
    gscene_side = nullptr;
    EXPECT_EQ(om_heap_sides(nullptr), sides);
    EXPECT_EQ(om_heap_gpu(), gpu);
    uint32_t frees = 0, textures = 0;
    for (uint32_t i = 0; i < om_njobs; i++) {
        frees += om_jobs[i].kind == OM_JOB_FREE_MESH && om_jobs[i].object == mesh;
        textures += om_jobs[i].kind == OM_JOB_FREE_TEX;
    }
    EXPECT_EQ(frees, 1u);
    EXPECT_EQ(textures, 1u) << "the scene's one host texture";
    EXPECT_EQ(ntal_first, nullptr) << "off the animated list";
    drain();
}

} // namespace
