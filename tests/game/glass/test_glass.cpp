// Glass and the material passes: the effect byte of a material read from a
// scene, the glass program's parameter words, the fade of the glass amount,
// and the order of the glass pass for the water boss, the invisible player
// and nobody.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "game/crate.h"
#include "game/creature.h"
#include "game/game.h"
#include "game/glass.h"
#include "game/lights.h"
#include "game/main.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/katex.h"
#include "kaps2/ps2video.h"
#include "port/data/om_image.h"
#include "port/host/om_hz.h"
#include "port/host/om_stubs.h"
#include "port/render/om_mtlstate.h"
#include "tests/game/main/world_fakes.h"
#include "tests/support/om_test_services.h"

namespace {
// The trace that the recorders below append to. A test clears it before the call it watches and
// compares the whole vector, so a missing, extra or swapped step fails alike.
std::vector<std::string> g_pass;
// What beginning the screen scene answers. Set to false, it fails the screen alone: the begin of
// the copy target still succeeds.
bool g_screen_begins = true;
} // namespace

// The recorders of the pass: each draw names its characters, its glass_draw
// value and whether the glass material is forced.
void glass_DrawCreatures(struct creature_s *list, int count, int draw, int shadows)
    __asm__("__wrap__Z13DrawCreaturesP10creature_siii");
// The asm label gives this function the name the linker's --wrap option looks for, "__wrap_"
// before the mangled name, so calls to DrawCreatures land here. A change to the signature of the
// wrapped function changes its mangled name and needs a new label.
void glass_DrawCreatures(struct creature_s *list, int count, int draw, int shadows)
{
    // The list is written as its offset in Character, and draw and shadows run together:
    // "creatures 1 8 11 normal" is eight entries from Character[1] with both flags 1. A zero
    // glass_phase adds " no phase", which no expected string has, so the phase must be set during
    // each draw.
    g_pass.push_back("creatures " + std::to_string(list - Character) + " " + std::to_string(count) + " " +
                     std::to_string(draw) + std::to_string(shadows) + (glass_draw ? " normal" : " glass") +
                     (karndr_forced_mtl == glass_mtl ? " forced" : "") + (glass_phase ? "" : " no phase"));
}
int glass_BeginScene(int target) __asm__("__wrap__Z16KaRndrBeginScenei");
int glass_BeginScene(int target)
{
    // A target other than glass_rt counts as the screen.
    g_pass.push_back(target == glass_rt ? "begin copy" : "begin screen");
    return target == glass_rt || g_screen_begins;
}
void glass_Rect(int x, int y, int w, int h, float, float, float ru, float bv, uint32_t colour, struct kamtl_s *mtl)
    __asm__("__wrap__Z15KaRndrRectUV2diiiiiffffjP7kamtl_s");
void glass_Rect(int x, int y, int w, int h, float, float, float ru, float bv, uint32_t colour, struct kamtl_s *mtl)
{
    // The rectangle must cover the picture at 16 units a pixel, 10240 by 7168 for 640 x 448, and
    // end at the glass texture limits. The three unnamed floats are not checked.
    bool whole = x == 0 && y == 0 && w == PS2_REZ_W * 16 && h == PS2_REZ_H * 16 && ru == glassu1 && bv == glassv1;
    g_pass.push_back(std::string("rect") + (whole && colour == 0x80808080u && mtl == glass_copy_mtl ? "" : " wrong"));
}
void glass_EndSceneEx(int flags) __asm__("__wrap__Z16KaRndrEndSceneExi");
// The flags are kept in the entry, so "end 0" of the copy can't be mistaken for the plain "end" of
// the screen.
void glass_EndSceneEx(int flags) { g_pass.push_back("end " + std::to_string(flags)); }
void glass_EndScene(void) __asm__("__wrap__Z14KaRndrEndScenev");
void glass_EndScene(void) { g_pass.push_back("end"); }
int glass_SetFxMtx(const struct kamtx_s *) __asm__("__wrap__Z14KaRndrSetFxMtxPK7kamtx_s");
int glass_SetFxMtx(const struct kamtx_s *)
{
    g_pass.push_back("fx");
    return 1;
}
int glass_Reserve(int) __asm__("__wrap__Z12KaTexReservei");
int glass_Reserve(int)
{
    g_pass.push_back("reserve");
    return 0;
}
int glass_UnReserve(void) __asm__("__wrap__Z14KaTexUnReservev");
int glass_UnReserve(void)
{
    g_pass.push_back("unreserve");
    return 0;
}

namespace {

// The bit pattern of a float, so that a comparison is exact to the last bit and tells 0 from -0.
// Copying with memcpy avoids reading a float through an integer pointer.
uint32_t bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

class Glass : public ::testing::Test {
protected:
    // These initialisers run when the fixture is constructed, before SetUp overwrites the size, so
    // TearDown can put back the size found.
    int saved_w = PS2_REZ_W, saved_h = PS2_REZ_H;
    void SetUp() override
    {
        om_test_services_doubles();
        om_stub_set_continue(true);
        KaTexInit();
        KaMtlInit();
        // The size must stand before InitGlass, which works the glass parameters out from it.
        PS2_REZ_W = 640;
        PS2_REZ_H = 448;
        Level = 1;
        memset(Character, 0, sizeof Character);
        player = &Character[0];
        // At 5.0 nobody is invisible, the same value the time holds once a power has run out.
        // Tests that want the player as glass lower it.
        plr_invisibility_time = 5.0f;
        GLASSPLAYER = 1;
        // Two different handles, so that a pass in a material's chain can be told by its texture:
        // 3 is the specular pass and 4 the environment pass.
        spectid = 3;
        envtid = 4;
        InitGlass();
        // Cleared after InitGlass, so that a test starts with an empty trace whatever the setup
        // drew.
        g_pass.clear();
        g_screen_begins = true;
    }
    void TearDown() override
    {
        PS2_REZ_W = saved_w;
        PS2_REZ_H = saved_h;
        KaMtlClose();
    }
};

TEST_F(Glass, TheEffectByteGivesEachMaterialItsPassesInOrder)
{
    struct row_s {
        // Signed as the handler sees it: 0x93 has the glass and pass bits of 0x13 but is -109 as
        // an int8_t, and must then give nothing.
        int8_t fx;
        bool glass;
        std::vector<int> passes; // texture handles of the passes appended, in order
    } rows[] = {
        {0x13, true, {4, 3}}, // glass, then the environment pass, then the specular pass
        {0x01, true, {}},
        {0x02, false, {3}},
        {0x10, false, {4}},
        {0x08, false, {}}, // the flicker palette changes nothing
        {0x00, false, {}},
        {(int8_t)0x93, false, {}}, // a negative byte is no effect at all
        {(int8_t)0x80, false, {}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(testing::Message() << "fx 0x" << std::hex << (int)(uint8_t)r.fx);
        kamtl_s *m = KaMtlCreate(1);
        m->tid = 9;
        m->diffuse[0] = 0.25f;
        // Seeded with a nonzero value, so that the 0 expected below has to be written by the
        // handler.
        m->uvmode = 0x21;
        m->cbbytes[MAIN_MTL_FX_BYTE] = (uint8_t)r.fx;
        EXPECT_EQ(MtlReadEventHandler(m, 9), r.glass ? 1 : 0);
        EXPECT_EQ(m->tid, r.glass ? -1 : 9);
        if (r.glass) {
            EXPECT_EQ(m->alpha, 0.5f);
            // One below the 0x7FF0 of the environment pass, which is below the 0x7FFF of the
            // specular pass, so the priorities rise in the order of the chain.
            EXPECT_EQ(m->priority, 0x7FEF);
            EXPECT_EQ(m->uvmode, 0) << "the scroll animation keeps off the glass parameters";
            float second[3];
            // The colour lies as raw floats in attribx, so it is copied out before it is compared.
            memcpy(second, m->attribx, sizeof second);
            EXPECT_EQ(second[0], 0.25f) << "the second colour is the diffuse one";
            // The mask picks the fields the glass sets; the other bits of the attribute word are
            // left out of the check.
            EXPECT_EQ(kamtl_attrib(m) & 0x77CFCFull, 0x100540ull);
        }
        std::vector<int> got;
        // The walk starts after the material itself, so an empty list means nothing was appended.
        // For 0x13 it must find 4 and then 3.
        for (kamtl_s *p = m->next; p; p = p->next)
            got.push_back(p->tid);
        EXPECT_EQ(got, r.passes);
        if (!r.passes.empty()) {
            const kamtl_s *last = m;
            // Priority and alpha are checked on the tail of the chain. For 0x13 that is the
            // specular pass; the environment pass values are covered by the row 0x10.
            while (last->next)
                last = last->next;
            EXPECT_EQ(last->priority, r.passes.back() == 3 ? 0x7FFF : 0x7FF0);
            EXPECT_EQ(last->alpha, r.passes.back() == 3 ? 1.0f : 0.3f);
        }
    }
}

// The forced glass material and a scene's glass material draw with the glass
// program, also in a run whose data image holds no package records (the
// fixture's): without it the renderer falls back to the plain triangle
// program, which samples the screen copy through the model's own texture
// coordinates and shows scraps of the screen instead of what lies behind.
TEST_F(Glass, TheGlassMaterialsDrawWithTheGlassProgram)
{
    // An ordinary material made into glass by GlassGivenMaterial, to stand beside the global one
    // that is forced over the characters.
    kamtl_s *scene = KaMtlCreate(1);
    GlassGivenMaterial(scene);
    ProcessGlass(0);
    const struct {
        const char *what;
        const kamtl_s *mtl;
    } rows[] = {{"the forced material", glass_mtl}, {"a scene's glass material", scene}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        const om_vu_prog_s *p = (const om_vu_prog_s *)r.mtl->rs.mpg;
        // An assertion and not an expectation, as the name is read through this pointer next.
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(p->name, "vu_load_glass_mpg");
    }
}

TEST_F(Glass, TheParameterWordsMatchTheDoubleSums)
{
    // Expected words from python3: struct.pack("<f", x) of the double sums.
    struct row_s {
        int w, h;
        // Words 0, 1, 6 and 7 change with the picture size; the other four are the same in both
        // rows.
        uint32_t want[GLASS_PARAMS];
    } rows[] = {
        {640, 448, {0xBFD80000, 0xC0640000, 0x3D800000, 0x00000000, 0x38800000, 0x39000000, 0x3F1FC000, 0x3F5F8000}},
        {637, 453, {0xBFD83000, 0xC063B000, 0x3D800000, 0x00000000, 0x38800000, 0x39000000, 0x3F1F0000, 0x3F620000}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(testing::Message() << r.w << " x " << r.h);
        PS2_REZ_W = r.w;
        PS2_REZ_H = r.h;
        float got[GLASS_PARAMS];
        glass_params(got);
        for (int i = 0; i < GLASS_PARAMS; i++)
            EXPECT_EQ(bits(got[i]), r.want[i]) << "word " << i;
    }
    // The loop leaves 637 x 453 behind. The size has to go back before InitGlass, so that the
    // material's block is compared with word 6 of the 640 x 448 row.
    PS2_REZ_W = 640;
    PS2_REZ_H = 448;
    InitGlass();
    const float *block = (const float *)glass_mtl->vuattr.voidptr;
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bits(block[6]), 0x3F1FC000u) << "the glass material carries the words";
    EXPECT_EQ(glass_mtl->next, glass_spec_mtl);
    EXPECT_EQ(glass_mtl->tid, glass_rt);
}

TEST_F(Glass, TheMixFadesByAFiftiethAFrameAndHoldsWhilePaused)
{
    struct row_s {
        const char *what;
        int level, dead, enabled, paused;
        // The step is 0.02 and stops at a limit: 0.01 falls to 0 and not to -0.01, and the water
        // boss's 0.59 stops at 0.6 instead of 0.61. The boss level rises with the glass disabled,
        // and dead at 3 makes the mix fall with it enabled.
        float from, want;
    } rows[] = {
        {"rising to full", 1, 0, 1, 0, 0.0f, 0.02f},
        {"nearly full", 1, 0, 1, 0, 0.97f, 0.99f},
        {"falling to none", 1, 0, 0, 0, 0.5f, 0.48f},
        {"stopping at none", 1, 0, 0, 0, 0.01f, 0.0f},
        {"the water boss", 23, 0, 0, 0, 0.59f, 0.6f},
        {"the angel look", 1, 3, 1, 0, 0.6f, 0.58f},
        {"paused", 1, 0, 1, 1, 0.3f, 0.3f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        Level = r.level;
        Character[0].used = 1;
        Character[0].obj.dead = (uint8_t)r.dead;
        glass_enabled = r.enabled;
        glass_mix = r.from;
        ProcessGlass(r.paused);
        EXPECT_FLOAT_EQ(glass_mix, r.want);
        EXPECT_EQ(glass_spec_mtl->alpha, glass_mix) << "the materials take the mix, paused or not";
        EXPECT_EQ(glass_mtl->alpha, glass_mix);
        // All the rows end below full glass, so blending has to be on in each.
        EXPECT_EQ(kamtl_attrib(glass_mtl) & KAMTL_A_ALPHAMODE, 1u);
    }
    // A marker the mix can't produce here. 0.99 + 0.02 is held at 1, and then the blend is
    // switched off and this alpha left alone, while the specular material still takes the 1.
    glass_mtl->alpha = 0.25f;
    glass_mix = 0.99f; // reaches full glass this frame
    glass_enabled = 1;
    Level = 1;
    Character[0].obj.dead = 0;
    ProcessGlass(0);
    EXPECT_EQ(glass_mtl->alpha, 0.25f) << "full glass leaves the alpha as it was";
    EXPECT_EQ(kamtl_attrib(glass_mtl) & KAMTL_A_ALPHAMODE, 0u);
    EXPECT_EQ(glass_spec_mtl->alpha, 1.0f);
}

TEST_F(Glass, ThePassCopiesTheScreenThenDrawsTheGlassCharacters)
{
    // The steps that come before any character is drawn; they are the same for each row, even with
    // nobody to draw.
    const std::vector<std::string> head = {"reserve", "begin copy", "rect", "end 0", "fx", "begin screen"};
    auto with = [&](std::vector<std::string> middle) {
        std::vector<std::string> v = head;
        v.insert(v.end(), middle.begin(), middle.end());
        v.push_back("end");
        v.push_back("unreserve");
        return v;
    };
    struct row_s {
        const char *what;
        int level;
        float invisible, mix;
        std::vector<std::string> want;
    } rows[] = {
        {"the water boss", 23, 5.0f, 0.6f, with({"creatures 1 8 11 normal", "creatures 1 8 11 glass forced"})},
        {"the invisible player", 1, 2.0f, 0.98f, with({"creatures 0 1 10 normal", "creatures 0 1 10 glass forced"})},
        {"full glass skips the normal pass", 1, 2.0f, 1.0f, with({"creatures 0 1 10 glass forced"})},
        {"nobody", 1, 5.0f, 0.0f, with({})},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.what);
        Level = r.level;
        plr_invisibility_time = r.invisible;
        glass_mix = r.mix;
        g_pass.clear();
        DoGlass(0);
        EXPECT_EQ(g_pass, r.want);
        // A forced material left set would turn later draws into glass as well.
        EXPECT_EQ(karndr_forced_mtl, nullptr);
    }
    g_screen_begins = false;
    Level = 23;
    g_pass.clear();
    DoGlass(0);
    // No "end" is expected here: a scene that did not begin must not be ended, but the reserved
    // memory still has to be given back.
    std::vector<std::string> want = head;
    want.push_back("unreserve");
    EXPECT_EQ(g_pass, want) << "a screen that does not begin draws nothing but frees the memory";
}

TEST_F(Glass, AnInvisibilityDrawsThePlayerAsGlassUntilItHasFadedOut)
{
    // At 50 frames a second the five seconds are 250 frames, so the 300 run below pass the end of
    // the power.
    om_hz = 50;
    Level = 1;
    CRATEGROUPCOUNT = 0;
    const bool saved_real = world_real_crates;
    world_real_crates = true;
    Character[0].used = 1;
    ResetInvisibility();
    plr_invisibility_time = 0.0f; // what an invisibility crate gives
    // The frames of five seconds and a little more: the crates count the
    // power down, the mix fades toward it, the pass draws the player.
    std::vector<std::vector<std::string>> drawn;
    std::vector<float> mix;
    std::vector<int> enabled;
    for (int frame = 0; frame < 300; frame++) {
        // The order matters: the crates advance the power, the mix follows it and the pass draws
        // with the new mix. That is why frame 0 already shows 0.02.
        UpdateCrates();
        ProcessGlass(0);
        g_pass.clear();
        DoGlass(0);
        std::vector<std::string> draws;
        // Keeps the character draws and drops the copy and scene steps, which the pass makes in
        // frames without glass too.
        for (const std::string &p : g_pass)
            if (p.rfind("creatures", 0) == 0)
                draws.push_back(p);
        drawn.push_back(draws);
        mix.push_back(glass_mix);
        enabled.push_back(glass_enabled);
    }
    const std::vector<std::string> both = {"creatures 0 1 10 normal", "creatures 0 1 10 glass forced"};
    const std::vector<std::string> glass = {"creatures 0 1 10 glass forced"};
    EXPECT_EQ(drawn[0], both) << "the first frame already draws the glass";
    EXPECT_FLOAT_EQ(mix[0], 0.02f);
    EXPECT_EQ(enabled[0], 1);
    EXPECT_EQ(mix[60], 1.0f) << "full glass after fifty frames";
    EXPECT_EQ(drawn[60], glass) << "full glass draws no normal pass";
    EXPECT_EQ(drawn[195], glass);
    // Frame 205 is just past four seconds. From there the mix needs 50 frames to fall from 1 to 0,
    // so frame 245 still draws both passes and frame 255 none.
    EXPECT_EQ(enabled[205], 0) << "the power's last second";
    EXPECT_LT(mix[205], 1.0f);
    EXPECT_EQ(drawn[205], both) << "the player fades back in while the power lasts";
    EXPECT_EQ(drawn[245], both);
    EXPECT_TRUE(drawn[255].empty()) << "the power is over";
    EXPECT_EQ(plr_invisibility_time, 5.0f);
    EXPECT_EQ(mix[255], 0.0f) << "the glass has faded out with the power";
    world_real_crates = saved_real;
}

} // namespace
