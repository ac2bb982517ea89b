#include "golden_scene.h"

#include <math.h>
#include <string.h>
#include <xmmintrin.h>

#include "ka3d/kaanim.h"
#include "ka3d/kafont.h"
#include "ka3d/kagobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "ka3d/katexanm.h"
#include "ka3d/kavport.h"
#include "ka3d/kawater.h"
#include "kamath/kamtx.h"
#include "kamath/katrig.h"
#include "kaps2/ps2dma.h"
#include "kaps2/ps2video.h"
#include "port/assets/om_gscn.h"
#include "port/data/om_heap.h"
#include "port/host/om_gem.h"
#include "port/render/om_key.h"
#include "port/render/om_tex.h"
#include "tests/ka3d/kagscn/gsc_builder.h"
#include "tests/port/assets/ghg/ghg_builder.h"
#include "tests/port/render/skin/skin_builder.h"
#include "tests/port/render/tex/tex_record.h"
#include "tests/port/render/vif/vif_fixture.h"

namespace golden {

namespace {

enum : size_t { BUFFER = 1 << 22 };
enum { BATCH = 64 }; // vertices of one strip batch, at most

const float PI = 3.14159265f;

// One vertex of a surface: position, normal, texcoords (texture repeats)
// and colour.
struct vtx_s {
    float p[3], n[3], u, v;
    uint8_t c[4];
};

// The strip batches of a grid of (cols + 1) x (rows + 1) vertices, one strip
// a row, cut into batches that share their edge column.
std::vector<uint8_t> grid_chain(const std::vector<vtx_s> &g, int cols, int rows)
{
    vif::Stream st;
    const int per = BATCH / 2 - 1; // quads a batch
    for (int r = 0; r < rows; r++)
        for (int c0 = 0; c0 < cols; c0 += per) {
            int c1 = c0 + per < cols ? c0 + per : cols;
            std::vector<const vtx_s *> s;
            for (int c = c0; c <= c1; c++) {
                s.push_back(&g[(size_t)r * (cols + 1) + c]);
                s.push_back(&g[(size_t)(r + 1) * (cols + 1) + c]);
            }
            uint32_t n = (uint32_t)s.size();
            st.stcycl(3, 1);
            st.unpack(vif::V4_32, n, 3);
            for (const vtx_s *v : s) {
                st.word(vif::bits(v->p[0])), st.word(vif::bits(v->p[1])), st.word(vif::bits(v->p[2]));
                // The fourth word is the lit programs' normal x; its bit 15
                // would mark the vertex as ending no triangle.
                st.word(vif::bits(v->n[0]) & ~0x8000u);
            }
            st.stcycl(1, 1);
            st.unpack(vif::V4_16, n, 4);
            for (const vtx_s *v : s) {
                st.half((uint16_t)(int16_t)lrintf(v->u * 4096.0f));
                st.half((uint16_t)(int16_t)lrintf(v->v * 4096.0f));
                st.half((uint16_t)(int16_t)lrintf(v->n[1] * 4096.0f));
                st.half((uint16_t)(int16_t)lrintf(v->n[2] * 4096.0f));
            }
            st.unpack(vif::V4_8, n, 5);
            for (const vtx_s *v : s)
                st.word((uint32_t)v->c[0] | (uint32_t)v->c[1] << 8 | (uint32_t)v->c[2] << 16 | (uint32_t)v->c[3] << 24);
            st.giftag(n);
            st.mscal(0x300);
        }
    return st.geom();
}

void normalise(float n[3])
{
    float l = sqrtf(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int k = 0; k < 3; k++)
        n[k] = l > 0 ? n[k] / l : 0;
}

// The ground: a flat square of side 24 at y = 0, its texture repeated.
std::vector<vtx_s> ground(int q)
{
    std::vector<vtx_s> g;
    for (int j = 0; j <= q; j++)
        for (int i = 0; i <= q; i++) {
            vtx_s v = {};
            v.p[0] = -12 + 24.0f * i / q, v.p[2] = -4 + 24.0f * j / q;
            v.n[1] = 1;
            v.u = 3.0f * i / q, v.v = 3.0f * j / q;
            v.c[0] = 24, v.c[1] = 24, v.c[2] = 24, v.c[3] = 128;
            g.push_back(v);
        }
    return g;
}

// A pillar: a prism of `seg` sides, radius 0.6, from y = 0 to 2.4 with a
// narrower top.
std::vector<vtx_s> pillar(int seg, int rows)
{
    std::vector<vtx_s> g;
    for (int j = 0; j <= rows; j++)
        for (int i = 0; i <= seg; i++) {
            float a = 2 * PI * i / seg, h = (float)j / rows, r = 0.6f - 0.25f * h;
            vtx_s v = {};
            v.p[0] = r * cosf(a), v.p[1] = 2.4f * h, v.p[2] = r * sinf(a);
            v.n[0] = cosf(a), v.n[1] = 0.1f, v.n[2] = sinf(a);
            normalise(v.n);
            v.u = 2.0f * i / seg, v.v = h;
            v.c[0] = 16, v.c[1] = 16, v.c[2] = 16, v.c[3] = 128;
            g.push_back(v);
        }
    return g;
}

// The gem: an eight-sided double cone, 1.6 high and 1.2 wide.
std::vector<vtx_s> gem()
{
    std::vector<vtx_s> g;
    const float ys[3] = {-0.8f, 0.0f, 0.8f}, rs[3] = {0.0f, 0.6f, 0.0f};
    for (int j = 0; j < 3; j++)
        for (int i = 0; i <= 8; i++) {
            float a = 2 * PI * i / 8;
            vtx_s v = {};
            v.p[0] = rs[j] * cosf(a), v.p[1] = ys[j], v.p[2] = rs[j] * sinf(a);
            v.n[0] = cosf(a), v.n[1] = j == 0 ? -0.7f : (j == 2 ? 0.7f : 0.0f), v.n[2] = sinf(a);
            normalise(v.n);
            v.c[0] = 40, v.c[1] = 120, v.c[2] = 60, v.c[3] = 128;
            g.push_back(v);
        }
    return g;
}

// The pane: an upright square of side 2 facing the camera, at the origin.
std::vector<vtx_s> pane()
{
    std::vector<vtx_s> g;
    for (int j = 0; j <= 1; j++)
        for (int i = 0; i <= 2; i++) {
            vtx_s v = {};
            v.p[0] = -1.0f + (float)i, v.p[1] = 2.0f * (float)j;
            v.n[2] = -1;
            v.c[0] = 60, v.c[1] = 90, v.c[2] = 128, v.c[3] = 128;
            g.push_back(v);
        }
    return g;
}

// The water: a flat square of side 8 at y = 0.3 in front of the camera.
std::vector<vtx_s> water(int q)
{
    std::vector<vtx_s> g;
    for (int j = 0; j <= q; j++)
        for (int i = 0; i <= q; i++) {
            vtx_s v = {};
            v.p[0] = -5 + 8.0f * i / q, v.p[1] = 0.3f, v.p[2] = -3 + 8.0f * j / q;
            // The water programs read the third texture word (here the
            // normal's y, x4096) as the vertex's wave row.
            v.n[1] = (float)((i * 5 + j * 3) & 31) / 4096.0f;
            v.u = 2.0f * i / q, v.v = 2.0f * j / q;
            v.c[0] = 40, v.c[1] = 60, v.c[2] = 90, v.c[3] = 128;
            g.push_back(v);
        }
    return g;
}

// Render-state bits of a material record: the 64-bit attribute word at
// byte 364 (bits 0-3 the alpha mode, 14 no depth writes, 15 no depth
// test, 16-17 the lighting mode, 20-22 the alpha test, 23-30 its
// reference, 32-33 what a failed alpha test still writes).
void attrib(std::string *mtl, uint64_t bits)
{
    uint64_t a;
    memcpy(&a, &(*mtl)[364], 8);
    a |= bits;
    memcpy(&(*mtl)[364], &a, 8);
}

// A direct-colour 8 x 8 texture of two colours in 2 x 2 checks.
std::vector<uint8_t> texture(const uint8_t a[3], const uint8_t b[3])
{
    texrec::header h;
    h.version = 1;
    h.width = 8;
    h.height = 8;
    h.type = 3;
    h.psm = om_tex_psm[3][0];
    h.upload_psm = om_tex_psm[3][1];
    h.levels = 1;
    texrec::bytes r = texrec::head(h);
    texrec::bytes px;
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            const uint8_t *c = ((x / 2 + y / 2) & 1) ? b : a;
            px.insert(px.end(), {c[0], c[1], c[2], 0x80});
        }
    texrec::append(r, texrec::level(1, 1, 2, texrec::upload(8, 8, px)));
    return r;
}

void translation(float m[16], float x, float y, float z, float turn = 0.0f)
{
    for (int i = 0; i < 16; i++)
        m[i] = i % 5 == 0 ? 1.0f : 0.0f;
    m[0] = cosf(turn), m[2] = -sinf(turn), m[8] = sinf(turn), m[10] = cosf(turn);
    m[12] = x, m[13] = y, m[14] = z;
}

// The instance animation: the pillar turns once about y and rises by 1 over
// frames 1 to 32, its keys' tangents the slopes, so that it moves evenly.
// The tree's pointers are offsets from the field that holds them.
std::string animation_library()
{
    std::string t;
    auto at = [&](size_t n) {
        size_t o = t.size();
        t.append(n, '\0');
        return o;
    };
    auto w32 = [&](size_t o, uint32_t v) { memcpy(&t[o], &v, 4); };
    auto wf = [&](size_t o, float v) { memcpy(&t[o], &v, 4); };
    auto ptr = [&](size_t field, size_t target) { w32(field, (uint32_t)(target - field)); };
    // The library: count, a word, one entry relative to itself.
    size_t lib = at(12);
    w32(lib, 1);
    size_t data = at(16), chunks = at(4), chunk = at(20), sets = at(4), set = at(16);
    size_t consts = at(4 * KAANIM_CHANNELS), curves = at(4 * KAANIM_CHANNELS);
    ptr(lib + 8, data);
    wf(data, 32.0f);
    w32(data + 8, 1);
    ptr(data + 12, chunks);
    ptr(chunks, chunk);
    w32(chunk, 1);
    w32(chunk + 4, 2);
    ptr(chunk + 8, sets);
    ptr(sets, set);
    w32(set, KAANIMSET_ROTATE | KAANIMSET_TRANSLATE);
    ptr(set + 4, consts);
    ptr(set + 8, curves);
    t[set + 12] = (char)KAANIM_CHANNELS;
    const struct {
        int ch;
        float from, to;
    } keyed[] = {{KAANIM_CH_RY, 0.0f, 2 * PI * 31.0f / 32.0f}, {KAANIM_CH_TY, 0.0f, 1.0f}};
    for (const auto &k : keyed) {
        wf(consts + 4 * k.ch, KAANIM_CURVE_MARKER);
        size_t curve = at(16), keys = at(32);
        ptr(curves + 4 * k.ch, curve);
        w32(curve, 0x80000001u); // keys on frames 1 and 32
        ptr(curve + 4, keys);
        w32(curve + 8, 2);
        float slope = (k.to - k.from) / 31.0f;
        const float kv[8] = {1.0f, 1.0f / 31.0f, slope, k.from, 32.0f, 1.0f, slope, k.to};
        memcpy(&t[keys], kv, sizeof kv);
    }
    return gsc_builder::block("ALIB", t);
}

// The skinned model: a square tube 2 high on two joints, the upper joint 1
// above the lower; its lower half follows joint 0, its upper half joint 1
// and its middle ring both.
std::vector<uint8_t> tube_skin()
{
    skinb::Block b;
    const int rows = 4;
    for (int side = 0; side < 4; side++) {
        std::vector<skinb::Vtx> vs;
        for (int j = 0; j <= rows; j++)
            for (int e = 0; e < 2; e++) {
                float a = PI / 4 + PI / 2 * (side + e), y = 2.0f * j / rows;
                skinb::Vtx v;
                v.x = 0.5f * cosf(a), v.y = y, v.z = 0.5f * sinf(a);
                float na = PI / 2 * side + PI / 2;
                v.nx = cosf(na), v.ny = 0.0f, v.nz = sinf(na);
                v.s = (float)e, v.t = y / 2;
                if (j == rows / 2) {
                    v.first = 2;
                    v.weight[0] = 0.5f, v.slot[0] = 0;
                    v.weight[1] = 0.5f, v.slot[1] = 1;
                } else {
                    v.weight[0] = 1.0f, v.slot[0] = j < rows / 2 ? 0 : 1;
                }
                v.normal_slot = j < rows / 2 ? 0 : 1;
                vs.push_back(v);
            }
        skinb::upload(b, vs).mscal(0x302);
    }
    return skinb::build({skinb::group(), skinb::matrix(0), skinb::matrix(1), skinb::call(b), skinb::ret()}).b;
}

void game_mode(unsigned *saved)
{
    *saved = _mm_getcsr();
    _mm_setcsr(*saved | 0xE040); // the game thread's float mode
}

} // namespace

uint32_t triangles(const spec_s &spec)
{
    uint32_t pillar = 2u * (uint32_t)(spec.segments * spec.rows);
    // The ground, the pillars with the animated one, the gem's 16 quads and
    // the tube's 4 sides of 4 quads.
    return 2u * (uint32_t)(spec.ground * spec.ground) + pillar * (uint32_t)(spec.pillars + 1) + 32u + 32u;
}

std::string scene_file(const spec_s &spec)
{
    using namespace gsc_builder;
    std::string tex = ints({2, 0});
    const uint8_t sand[3] = {200, 170, 110}, earth[3] = {120, 90, 60}, brick[3] = {190, 70, 50},
                  mortar[3] = {230, 220, 200};
    for (const auto &t : {texture(sand, earth), texture(brick, mortar)}) {
        tex += ints({(uint32_t)t.size(), 0, 0, 0});
        tex += std::string(t.begin(), t.end());
    }
    const float white[3] = {0.55f, 0.55f, 0.55f}, clear[3] = {0.6f, 0.9f, 0.7f}, glass[3] = {0.5f, 0.7f, 1.0f};
    std::string pillars = material(1, 0, white, 1.0f), stone = material(-1, 0, clear, 1.0f);
    if (spec.effects) {
        // The pillars take their texture from the specular light (the
        // environment-mapping program); the gem's material asks for no
        // depth test, which the gem's own draw does not follow.
        attrib(&pillars, 1ull << 16);
        attrib(&stone, 1ull << 15);
    }
    std::string mtls = ints({spec.effects ? 5u : 3u, 0}) + material(0, 0, white, 1.0f) + pillars + stone;
    if (spec.effects) {
        // The pane: blended, no depth writes, alpha-tested at 0x20 (GEQUAL)
        // with failing pixels writing depth only, so its last pass leaves
        // colour and depth writes off.
        std::string pane_mtl = material(-1, 0, glass, 0.5f);
        attrib(&pane_mtl, 1ull | 1ull << 14 | 5ull << 20 | 0x20ull << 23 | 2ull << 32);
        mtls += pane_mtl;
        // The water's surface material: blended, waves of amplitude 0.3
        // (a tenth of its fourth word) at the time scale 1, its passes
        // refracting by 0.05.
        std::string water_mtl = material(0, 0, white, 0.5f);
        attrib(&water_mtl, 1ull);
        const float fx[4] = {1.0f, 0.05f * 48.0f, 0.05f, 3.0f};
        memcpy(&water_mtl[396], fx, sizeof fx);
        water_mtl[453] = (char)KAWATER_SURFACE;
        mtls += water_mtl;
    }

    const float zero[3] = {0, 0, 0};
    const float glo[3] = {-12, -0.1f, -4}, ghi[3] = {12, 0.1f, 20};
    const float plo[3] = {-0.6f, 0, -0.6f}, phi[3] = {0.6f, 2.4f, 0.6f};
    const float elo[3] = {-0.6f, -0.8f, -0.6f}, ehi[3] = {0.6f, 0.8f, 0.6f};
    std::vector<std::string> groups = {
        objgroup(grid_chain(ground(spec.ground), spec.ground, spec.ground), 0, zero,
                 2u * (uint32_t)(spec.ground * spec.ground), glo, ghi),
        objgroup(grid_chain(pillar(spec.segments, spec.rows), spec.segments, spec.rows), 1, zero,
                 2u * (uint32_t)(spec.segments * spec.rows), plo, phi),
        objgroup(grid_chain(gem(), 8, 2), 2, zero, 32, elo, ehi),
    };
    const float nlo[3] = {-1, 0, -0.1f}, nhi[3] = {1, 2, 0.1f};
    const float wlo[3] = {-5, 0.2f, -3}, whi[3] = {3, 0.4f, 5};
    if (spec.effects) {
        groups.push_back(objgroup(grid_chain(pane(), 2, 1), 3, zero, 4, nlo, nhi));
        groups.push_back(objgroup(grid_chain(water(4), 4, 4), 4, zero, 32, wlo, whi));
    }
    std::string objs = objset(groups);

    // The ground, the gem, the animated pillar, then the pillars in rows
    // of five receding from the camera.
    std::string inst = ints({(uint32_t)(3 + spec.pillars + (spec.effects ? 2 : 0)), 0});
    float m[16];
    translation(m, 0, 0, 0);
    inst += instance(m, 0, KAINST_ENABLED, 0);
    translation(m, 1.2f, 1.4f, 3.0f, 0.3f);
    inst += instance(m, 2, KAINST_ENABLED, 0);
    translation(m, -1.8f, 0, 2.5f);
    inst += instance(m, 1, KAINST_ENABLED, 1);
    if (spec.effects) {
        // In front of the gem's lower right.
        translation(m, 1.35f, 0, 1.4f);
        inst += instance(m, 1, KAINST_ENABLED, 0);
        // The water, which the water unit takes over and draws itself.
        translation(m, 0, 0, 0);
        inst += instance(m, GOBJ_WATER, KAINST_ENABLED, 0);
    }
    // More pillars than a few rows hold are packed into the same square.
    int cols = 5;
    while (spec.pillars > 20 && cols * cols < spec.pillars)
        cols++;
    float step = spec.pillars > 20 ? 16.0f / (float)cols : 3.0f;
    for (int i = 0; i < spec.pillars; i++) {
        int row = i / cols, col = i % cols;
        if (spec.pillars > 20)
            translation(m, -8.0f + step * ((float)col + 0.5f), 0, 5.0f + step * (float)row, 0.4f * (float)i);
        else
            translation(m, -6.0f + 3.0f * (float)col + 1.5f * (float)(row & 1), 0, 6.0f + 3.5f * (float)row, 0.4f * (float)i);
        inst += instance(m, 1, KAINST_ENABLED, 0);
    }

    // The animated pillar's record: playing and looping at one frame a tick.
    std::string iabl = ints({0, 0});
    translation(m, 0, 0, 0);
    for (int i = 0; i < 16; i++)
        putf(iabl, m[i]);
    putf(iabl, 1.0f);                         // rate
    iabl += ints({0, 0});                     // delay, hold
    putf(iabl, 1.0f);                         // time
    iabl += ints({KAINSTANIM_PLAY | KAINSTANIM_LOOP, 0, 0, 0}); // flags, then animation 0 at 92

    return gsc(block("TST0", tex) + block("MS00", mtls) + objs + animation_library() + block("INST", inst) +
               block("IABL", iabl));
}

std::string model_file()
{
    using namespace ghg;
    File f;
    uint32_t name = f.put_str("tube");
    f.w32(H_STRINGS, name).w32(H_NSTRINGS, 5);
    uint32_t table = materials(f, {0});
    uint32_t mtl;
    memcpy(&mtl, &f.b[table], 4);
    const float colour[3] = {0.9f, 0.55f, 0.2f};
    for (int k = 0; k < 3; k++)
        f.wf(mtl + 384 + 4 * k, colour[k]);
    f.wf(mtl + 416, 1.0f);
    float root[16], upper[16];
    identity(root);
    identity(upper, 0, 1, 0);
    joints(f, {std::vector<float>(root, root + 16), std::vector<float>(upper, upper + 16)}, {255, 0}, name);
    // The inverse bind pose: joint 1 sits 1 above the model's origin.
    uint32_t inv;
    memcpy(&inv, &f.b[H_INVWT], 4);
    float down[16];
    identity(down, 0, -1, 0);
    f.mtx(inv + 64, down);
    uint32_t skin = f.put_bytes(tube_skin());
    uint32_t g = geom(f, 0, 0, skin);
    uint32_t o = gobj(f, g);
    uint32_t l = layer(f, name, {0, 0}, o);
    f.w8(H_NLAYER, 1).w32(H_LAYERS, l);
    const float b[11] = {2, 1, -1, -0.5f, -1, 1, 3, 1, 0, 3, 1};
    bounds(f, b);
    f.wf(H_SCALE, 1.0f);
    return f.done();
}

bool world_load(world_s *w, const spec_s &spec, std::string *why)
{
    w->spec = spec;
    unsigned csr;
    game_mode(&csr);
    static bool started = false;
    if (!started) {
        started = true;
        KaPs2Init();
        KaPs2InitVideo(GAME_W, GAME_H, 0, 49, 3);
        KaPs2VideoSetPos(0, 0);
        KaPs2InitVU();
        KaTrigInit();
        KaVpInit();
        KaTexInit();
        KaGobjInit();
        KaMtlInit();
        KaTexAnimProgSysInit();
        // The system font is the release's data, which the tests do not have.
        no_default_font = 1;
        KaRndrInitEx(0x200000);
        KaFntClose();
        KaLightInit();
        KaLightMatInit();
        buildBitCountTable();
    }
    if (!w->buffer)
        w->buffer = new uint8_t[BUFFER];
    om_load_buffer(w->buffer, BUFFER);
    void *cursor = w->buffer;
    w->scene = KaGScnRead(&cursor, w->buffer + BUFFER / 2, "golden.gsc");
    cursor = w->buffer + BUFFER / 2;
    w->model = w->scene ? KaGHGRead(&cursor, "golden.ghg") : nullptr;
    _mm_setcsr(csr);
    if (!w->scene || !w->model) {
        *why = w->scene ? "the model did not load" : "the scene did not load";
        return false;
    }
    const float tint[3] = {0.3f, 1.0f, 0.5f};
    om_gem_reset();
    om_gem_add(w->scene->mtls[2], 1, 1, tint); // a green crystal
    if (spec.effects)
        KaWaterInit(w->scene);
    if (spec.effects && w->model->nummtls > 0) {
        const float gold[3] = {1.0f, 0.7f, 0.2f};
        om_gem_add(w->model->mtls[0], 4, 2, gold); // the tube in gold metal, a skinned gem
    }
    if (!w->camera)
        w->camera = KaCameraCreate();
    if (!w->light)
        w->light = KaLightCreate();
    w->tick = 0;
    w->cut = false;
    KaMtxSetIdentity(&w->model_at);
    w->model_at.m[12] = 2.8f, w->model_at.m[14] = 1.5f;
    return true;
}

void world_tick(world_s *w)
{
    unsigned csr;
    game_mode(&csr);
    // The camera above the ground behind the scene, looking down at it; a
    // cut swings it round to the right.
    kamtx_s *c = &w->camera->mtx;
    float pitch = 0.45f, yaw = w->cut ? -0.7f : 0.0f;
    KaMtxSetIdentity(c);
    float sp = sinf(pitch), cp = cosf(pitch), sy = sinf(yaw), cy = cosf(yaw);
    // Rows: right, up, forward (row vectors).
    c->m[0] = cy, c->m[1] = 0, c->m[2] = -sy;
    c->m[4] = sy * sp, c->m[5] = cp, c->m[6] = cy * sp;
    c->m[8] = sy * cp, c->m[9] = -sp, c->m[10] = cy * cp;
    c->m[12] = w->cut ? 8.0f : 0.0f, c->m[13] = 5.5f, c->m[14] = w->cut ? -4.0f : -7.0f;
    if (w->cut)
        om_interp_snap();
    KaCameraSet(w->camera);

    // One warm light from above, to the left of and behind the camera, and
    // some ambient light. The light's direction is (0, 0, -1) turned by its
    // matrix: the way towards the light, as the lit programs take it.
    KaMtxSetIdentity(&w->light->mtx);
    float d[3] = {0.45f, -0.8f, 0.4f}; // the way the light goes
    normalise(d);
    for (int k = 0; k < 3; k++)
        w->light->mtx.m[8 + k] = d[k];
    w->light->colour[0] = 0.9f, w->light->colour[1] = 0.85f, w->light->colour[2] = 0.75f;
    KaLightUpdate(w->light);
    lamb = kavec_s{0.35f, 0.35f, 0.4f};
    KaRndrSetAmbientLight(&lamb);
    // Bluish grey fog from 8 to 30 ahead of the camera, half strong at most.
    KaLightFog(8.0f, 30.0f, (int)0x80807060, 0, 0);

    KaGScnUpdate(w->scene, 1.0f);
    // The tube's upper joint bends to and fro about z.
    KAJOINTANIM_s item;
    memset(&item, 0, sizeof item);
    float bend = 0.5f * sinf(0.25f * (float)w->tick);
    memcpy((uint8_t *)&item + KAJOINTANIM_ROT + 8, &bend, 4);
    ((uint8_t *)&item)[KAJOINTANIM_JOINTIX] = 1;
    KaHGobjEval(w->model, 1, &item, w->joints);

    KaRndrBeginScene(-1);
    KaRndrClear(7, 0x00302820, 1.0f);
    KaGScnRndr3(w->scene);
    const int layers[1] = {0};
    KaHGobjRndrMtxDwa(w->model, &w->model_at, 1, layers, w->joints, nullptr);
    if (w->draw_more)
        w->draw_more(w);
    KaRndrEndSceneEx(3);
    if (w->spec.effects) {
        // The pane as a scene of its own: its commands follow the first
        // scene's, so the gems, which wait for the next break, are drawn
        // right after it.
        kamtx_s at;
        translation(at.m, -2.6f, 0.2f, 2.0f);
        KaRndrGobj(w->scene->gobjs[GOBJ_PANE], &at);
        KaRndrEndSceneEx(3);
        // The water's surface, its waves and its refraction of the screen.
        KaWaterRender(w->scene);
        // The camera is less than half a unit above the water: the
        // effect pass draws the underwater picture.
        KaRndrWaterLevel = 5.41f;
        KaRndrWaterTint = (int)0x80b09070;
        // The effect passes start under a letterboxed scissor; the water's
        // picture covers the whole screen all the same.
        KaRndrSetScissor(0, 12, GAME_W - 1, GAME_H - 13);
    }
    // The effect pass after the scenes: the fog over what they drew.
    kavec_s at = {w->model_at.m[12], w->model_at.m[13], w->model_at.m[14]};
    KaRndrFx(0, &at);
    if (w->spec.effects) {
        // Drawn after the frame's last flush, so never shown: the next
        // frame starts with empty streams, and still opens with its clear.
        KaRndrRect2di(0, 0, 64 * 16, 64 * 16, 0x80ffffff, nullptr);
    }
    KaRndrSwapScreen(-1);
    w->tick++;
    w->cut = false;
    _mm_setcsr(csr);
}

void world_unload(world_s *w)
{
    unsigned csr;
    game_mode(&csr);
    om_gem_reset();
    if (w->model)
        KaHGobjDestroy(w->model);
    if (w->scene)
        om_gscn_remove(w->scene);
    w->model = nullptr;
    w->scene = nullptr;
    _mm_setcsr(csr);
}

const kamtx_s *animated_mtx(const world_s *w)
{
    return &w->scene->instances[INST_ANIMATED].anim->mtx;
}

} // namespace golden
