// What the three geometry decoders make of a large, varied set of generated
// geoms, against a digest recorded from a decoder known to be right: a faster
// decoder must give the same vertices, indices, counts, sprites and failure
// texts byte for byte. The geoms mix V4-32 and offset-mode V4-16 positions,
// two- and four-component texcoords, strips cut by no-kick flags and by
// non-finite positions, 256-vertex batches, chains split over CNT and NEXT
// tags, ordering-table blocks, sprite sets, and copies with a damaged byte.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "port/host/sdl3/om_sdl3.h"
#include "port/render/om_vif.h"
#include "tests/support/om_test_sha.h"
#include "vif_fixture.h"
#include "vif_gen.h"

using namespace vif;

namespace {

struct Digest : om_test_sha {
    void result(bool ok)
    {
        u32(ok);
        if (!ok) {
            const char *e = SDL_GetError();
            add(e, strlen(e) + 1);
        }
    }
    void mesh(const om_mesh &m)
    {
        u32(m.vertex_count), u32(m.triangle_count), u32(m.batch_count), u32(m.texcoord_offset);
        add(m.vertices, sizeof *m.vertices * m.vertex_count);
        add(m.indices, 3 * sizeof *m.indices * m.triangle_count);
    }
};

} // namespace

TEST(VifDigest, VariedGeomsDecodeToTheRecordedBytes)
{
    Rng r{20260427u};
    Digest strips, ots, sprites;
    for (int i = 0; i < 400; i++) {
        std::vector<uint32_t> cuts;
        Stream s = strip_stream(r, &cuts);
        std::vector<uint8_t> g = r.below(2) ? s.geom() : split_geom(s, cuts, r);
        if (r.below(5) == 0)
            g = damaged(g, r);
        // Some geoms append to a mesh that already holds another's strips.
        om_mesh m{};
        bool ok = true;
        if (r.below(3) == 0) {
            std::vector<uint8_t> first = strip_stream(r).geom();
            ok = om_vif_decode(&m, first.data(), first.size());
            strips.result(ok);
        }
        ok = om_vif_decode(&m, g.data(), g.size());
        strips.result(ok);
        strips.mesh(m);
        om_vif_free(&m);
    }
    for (int i = 0; i < 100; i++) {
        std::vector<uint8_t> b = ot_block(r);
        om_mesh m{};
        ots.result(om_vif_otbatch(&m, b.data(), b.size()));
        ots.mesh(m);
        om_vif_free(&m);
    }
    for (int i = 0; i < 100; i++) {
        std::vector<uint8_t> g = sprite_stream(r).geom();
        if (r.below(5) == 0)
            g = damaged(g, r);
        om_sprite_set set{};
        bool ok = om_vif_sprites(&set, g.data(), g.size());
        sprites.result(ok);
        sprites.u32(set.count), sprites.u32(set.face_y);
        sprites.add(set.sprites, sizeof *set.sprites * set.count);
        om_vif_sprites_free(&set);
    }
    EXPECT_EQ(strips.hex(), "b049f061029508d22b5a7473086bd7e2807a90f605bbe3107eb89b0447a705b3");
    EXPECT_EQ(ots.hex(), "9b0eea1fd46b1ad3d5cf61102d7293768c7f478f9c89c5e54d035a65d7b1cc05");
    EXPECT_EQ(sprites.hex(), "85f7209c91f494f0a8ae4a4cd1f03fdecae423ee6e731f934bbd7be7bdd4dc49");
}
