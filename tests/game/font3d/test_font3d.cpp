// The 3D font: a font scene of the test's own, every character the text draws
// as the panel's draw calls receive it.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "game/creature.h"
#include "game/font3d.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/text.h"
#include "ka3d/kaanim.h"
#include "ka3d/kagobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/katex.h"
#include "port/host/om_controls.h"
#include "port/host/om_hz.h"
#include "port/render/front/om_rndr.h"
#include "port/render/om_key.h"
#include "tests/game/font3d/font_scene.h"
#include "tests/support/om_test_services.h"

namespace {

// One draw the font made.
struct draw_s {
    char kind; // 'o' panel object, 'c' character, 'q' icon quad
    int id;
    float x, y, z, sx, sy, sz;
    std::string what; // the special's name, the character's id, the icon's material
    int anim;
    float time;
    kamtl_s **forced;
    uint64_t slot;
    kamtx_s m;
    om_evtx_s v[4];
    const kamtl_s *mtl;
};
std::vector<draw_s> g_draws;

} // namespace

int spy_object(int object, float x, float y, float z, float sx, float sy, float sz, int16_t, int16_t, int16_t,
               kagscn_s *, kaspecial_s *special, int)
    __asm__("__wrap__Z17DrawPanel3DObjectiffffffsssP8kagscn_sP11kaspecial_si");
int spy_object(int object, float x, float y, float z, float sx, float sy, float sz, int16_t, int16_t, int16_t,
               kagscn_s *, kaspecial_s *special, int)
{
    draw_s d = {};
    d.kind = 'o';
    d.id = object;
    d.x = x, d.y = y, d.z = z, d.sx = sx, d.sy = sy, d.sz = sz;
    d.what = special && special->name ? special->name : "?";
    d.forced = karndr_forced_mtl_table;
    d.slot = om_ik.slot_value;
    g_draws.push_back(d);
    return 1;
}
int spy_character(int type, float x, float y, float z, float sx, float sy, float sz, int16_t, int16_t, int16_t,
                  int anim, float time, int) __asm__("__wrap__Z20DrawPanel3DCharacteriffffffsssifi");
int spy_character(int type, float x, float y, float z, float sx, float sy, float sz, int16_t, int16_t, int16_t,
                  int anim, float time, int)
{
    draw_s d = {};
    d.kind = 'c';
    d.id = type;
    d.x = x, d.y = y, d.z = z, d.sx = sx, d.sy = sy, d.sz = sz;
    d.what = std::to_string(type);
    d.anim = anim;
    d.time = time;
    d.forced = karndr_forced_mtl_table;
    g_draws.push_back(d);
    return 1;
}
om_drawrec_s *spy_strip(const om_evtx_s *vtx, int count, const kamtx_s *m, rndrstream_s *stream)
    __asm__("__wrap__Z13om_rndr_stripPK9om_evtx_siPK7kamtx_sP12rndrstream_s");
om_drawrec_s *spy_strip(const om_evtx_s *vtx, int count, const kamtx_s *m, rndrstream_s *stream)
{
    draw_s d = {};
    d.kind = 'q';
    d.id = count;
    d.m = *m;
    memcpy(d.v, vtx, sizeof d.v);
    d.mtl = stream ? stream->mtl : nullptr;
    d.what = "icon";
    g_draws.push_back(d);
    return nullptr;
}

namespace {

// Each test starts with a bound font and the default prompts, and leaves the
// font unbound.
struct Font3D : ::testing::Test {
    font_scene_s *fs = nullptr;
    font3dmtl_s saved_colours[FONT3D_COLOURS];
    void SetUp() override
    {
        om_test_services_doubles();
        KaTexInit();
        KaMtlInit();
        om_font3d_release();
        memcpy(saved_colours, Font3DMtlTab, sizeof saved_colours);
        bind(new font_scene_s());
        Game.language = 0;
        PANEL3DMULX = 1.0f;
        PANEL3DMULY = 1.0f;
        g_draws.clear();
    }
    void TearDown() override
    {
        InitFont3D(nullptr);
        font3d_scene = nullptr;
        font3d_initialised = 0;
        memcpy(Font3DMtlTab, saved_colours, sizeof saved_colours);
        om_font3d_release();
        delete fs;
        g_draws.clear();
    }
    void bind(font_scene_s *s)
    {
        delete fs;
        fs = s;
        InitFont3D(&fs->scene);
        font3d_scene = &fs->scene;
    }
};

// The table the input side hands over: every slot as the default has it,
// then the one given.
void hand_over(int slot, const char *icon, const char *label, char glyph)
{
    om_prompt_s t[OM_PROMPTS] = {{"", "", 'x'}, {"", "", 'o'}, {"", "", 's'}, {"", "", 't'},
                                 {"", "L1", 0}, {"", "R1", 0}, {"", "L2", 0}, {"", "R2", 0}};
    t[slot] = {};
    SDL_strlcpy(t[slot].icon, icon, sizeof t[slot].icon);
    SDL_strlcpy(t[slot].label, label, sizeof t[slot].label);
    t[slot].glyph = glyph;
    om_font3d_prompts(t);
}

std::string drawn(void)
{
    std::string s;
    for (const draw_s &d : g_draws)
        s += (s.empty() ? "" : " ") + d.what;
    return s;
}

// Two call sites of Text3D: one in each of these (the empty statement after
// the call keeps it from becoming a jump, which would make the caller's
// line the site).
__attribute__((noinline)) void text_a(const char *t, float x, float y)
{
    Text3D(t, x, y, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0);
    __asm__ volatile("" ::: "memory");
}
__attribute__((noinline)) void text_b(const char *t, float x, float y)
{
    Text3D(t, x, y, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0);
    __asm__ volatile("" ::: "memory");
}
// The identity the last text's first character was drawn under.
uint32_t last_id(void)
{
    return (uint32_t)(g_draws.back().slot >> 32);
}

} // namespace

TEST_F(Font3D, MeasureAndJustification)
{
    struct row_s {
        const char *text;
        int just;
        float sx, sy;
        float left, right, top, bottom;
    } rows[] = {
        // Eight characters and a colon: 8.5 cells of 0.1, centred on x.
        {"ABCDEFGH:", 0, 1.0f, 1.0f, -0.425f, 0.425f, 0.1f, -0.1f},
        {"ABCDEFGH:", FONT3D_LEFT, 1.0f, 1.0f, 0.0f, 0.85f, 0.1f, -0.1f},
        {"ABCDEFGH:", FONT3D_RIGHT, 1.0f, 1.0f, -0.85f, 0.0f, 0.1f, -0.1f},
        {"AB", FONT3D_TOP, 1.0f, 1.0f, -0.1f, 0.1f, 0.0f, -0.2f},
        {"AB", FONT3D_BOTTOM | FONT3D_LEFT, 2.0f, 0.5f, 0.0f, 0.4f, 0.1f, 0.0f},
        // Both bits of a pair: neither edge, so centred.
        {"AB", FONT3D_LEFT | FONT3D_RIGHT | FONT3D_TOP | FONT3D_BOTTOM, 1.0f, 1.0f, -0.1f, 0.1f, 0.1f, -0.1f},
        // The console's logo is twelve cells; a colour code takes none.
        {"p", FONT3D_LEFT, 1.0f, 1.0f, 0.0f, 1.2f, 0.1f, -0.1f},
        {"#wA.", FONT3D_LEFT, 1.0f, 1.0f, 0.0f, 0.15f, 0.1f, -0.1f},
        // A "#" at the end is taken alone: nothing past the end is measured.
        {"AB#\0C", FONT3D_RIGHT, 1.0f, 1.0f, -0.2f, 0.0f, 0.1f, -0.1f},
        // The default prompts: a symbol one cell, a shoulder button its two letters.
        {"x", FONT3D_LEFT, 1.0f, 1.0f, 0.0f, 0.1f, 0.1f, -0.1f},
        {"q", FONT3D_LEFT, 1.0f, 1.0f, 0.0f, 0.2f, 0.1f, -0.1f},
        // Characters without a glyph and object letters still take their cell.
        {"A~m", FONT3D_LEFT, 1.0f, 1.0f, 0.0f, 0.3f, 0.1f, -0.1f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.text);
        Text3D(r.text, 0.0f, 0.0f, 1.0f, r.sx, r.sy, 1.0f, r.just, 0);
        EXPECT_NEAR(font3d_xleft, r.left, 1e-6);
        EXPECT_NEAR(font3d_xright, r.right, 1e-6);
        EXPECT_NEAR(font3d_xmid, 0.5f * (r.left + r.right), 1e-6);
        EXPECT_NEAR(font3d_ytop, r.top, 1e-6);
        EXPECT_NEAR(font3d_ybottom, r.bottom, 1e-6);
        EXPECT_FLOAT_EQ(font3d_dx, 0.1f * r.sx);
        EXPECT_FLOAT_EQ(font3d_dy, 0.2f * r.sy);
    }
}

// The two-byte form: pairs of bytes, a byte and a space or two hex digits.
// Right-justified at 0, the left edge is minus the measured width; the right
// edge shows how far the drawing advanced.
TEST_F(Font3D, TheTwoByteFormMeasuresAndDrawsPairs)
{
    struct row_s {
        const char *text;
        std::string drawn;
        float width, advance; // in cells
    } rows[] = {
        {"A B ", "a b", 2.0f, 2.0f},
        {"A", "", 0.0f, 0.0f},           // a lone last byte
        {"8A", "", 1.25f, 1.0f},         // a two-byte code draws nothing
        {"85BD", "", 1.25f, 2.0f},       // 85 takes the mark: one character
        {"85BC", "", 2.5f, 2.0f},        // but not BC: two
        {"99BC", "", 1.25f, 2.0f},
        {"GZ", "", 1.0f, 1.0f},          // no code: one cell
        {". : ", "fullstop colon", 1.0f, 1.0f},
        {".X", "", 1.0f, 0.5f},          // the advance goes by the first byte
        {"pX", "", 1.0f, 12.0f},
        {"#wA ", "a", 1.0f, 1.0f},
        {"q ", "", 1.0f, 1.0f},          // no prompt slots in this form
        {"x ", "cross", 1.0f, 1.0f},
        {"\x90 ", "e accent4", 1.0f, 1.0f},
    };
    Game.language = 99;
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.text);
        g_draws.clear();
        Text3D(r.text, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, FONT3D_RIGHT, 0);
        EXPECT_EQ(drawn(), r.drawn);
        EXPECT_NEAR(font3d_xleft, -0.1f * r.width, 1e-6);
        EXPECT_NEAR(font3d_xright - font3d_xleft, 0.1f * r.advance, 1e-5);
    }
    Game.language = 0;
}

TEST_F(Font3D, CharactersSitInTheirCells)
{
    // "A.B" left at 0: cells at 0.05, then "." half a cell shifted a quarter
    // cell left, then B.
    Text3D("A.B", 0.0f, 0.5f, 2.0f, 1.0f, 1.0f, 1.0f, FONT3D_LEFT, 0);
    ASSERT_EQ(drawn(), "a fullstop b");
    EXPECT_NEAR(g_draws[0].x, 0.05f, 1e-6);
    EXPECT_NEAR(g_draws[1].x, 0.15f - 0.025f, 1e-6);
    EXPECT_NEAR(g_draws[2].x, 0.2f, 1e-6);
    for (const draw_s &d : g_draws) {
        EXPECT_EQ(d.id, -1);
        EXPECT_FLOAT_EQ(d.y, 0.5f);
        EXPECT_FLOAT_EQ(d.z, 2.0f);
        EXPECT_FLOAT_EQ(d.sx, FONT3DSIZE);
        EXPECT_FLOAT_EQ(d.sz, FONT3DSIZE * 4.0f);
    }
    // The logo's model is drawn in the middle of its twelve cells.
    g_draws.clear();
    Text3D("p", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, FONT3D_LEFT, 0);
    ASSERT_EQ(drawn(), "playstation");
    EXPECT_NEAR(g_draws[0].x, 0.05f + 0.55f, 1e-6);
}

TEST_F(Font3D, NothingWithoutAFontOrAText)
{
    font3d_xleft = font3d_dx = 7.0f;
    font3d_scene = nullptr;
    Text3D("AB", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0);
    EXPECT_FLOAT_EQ(font3d_xleft, 7.0f) << "no font scene: the extents stay";
    font3d_scene = &fs->scene;
    for (const char *t : {(const char *)nullptr, ""}) {
        Text3D(t, 0.3f, 0.4f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0);
        EXPECT_FLOAT_EQ(font3d_dx, 0.0f);
        EXPECT_FLOAT_EQ(font3d_dy, 0.0f);
        EXPECT_FLOAT_EQ(font3d_xleft, 0.3f);
        EXPECT_FLOAT_EQ(font3d_xright, 0.3f);
        EXPECT_FLOAT_EQ(font3d_ytop, 0.4f);
        EXPECT_FLOAT_EQ(font3d_ybottom, 0.4f);
    }
    EXPECT_TRUE(g_draws.empty());
    EXPECT_EQ(karndr_forced_mtl_table, nullptr);
}

TEST_F(Font3D, BindingLeavesMissingGlyphsOut)
{
    bind(new font_scene_s({"q", "third", "accent4"}));
    EXPECT_EQ(Font3DRemap['Q'], FONT3D_NO_GLYPH);
    EXPECT_EQ(Font3DRemap[0xF8], FONT3D_NO_GLYPH);
    EXPECT_NE(Font3DRemap[0xFE], FONT3D_NO_GLYPH) << "the second binding of the full stop";
    EXPECT_EQ(Font3DTab[Font3DRemap[0xFE]].obj.special, Font3DTab[Font3DRemap['.']].obj.special);
    EXPECT_EQ(Font3DAccentTab[4].obj.special, nullptr);
    EXPECT_NE(Font3DAccentTab[5].obj.special, nullptr);
    for (int c = 0; c < FONT3D_COLOURS; c++)
        EXPECT_EQ(Font3DMtlTab[c].mtl, &fs->mtl[c]);
    // Missing glyphs draw nothing but keep their cells.
    Text3D("QA\xF8", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, FONT3D_LEFT, 0);
    EXPECT_EQ(drawn(), "a");
    EXPECT_NEAR(g_draws[0].x, 0.15f, 1e-6);
    EXPECT_NEAR(font3d_xright, 0.3f, 1e-6);
    // NextLetter hands out a character's glyph object in the handle's first
    // word, the rest zero.
    for (char c : {'A', 'Q'}) {
        kahspecial_s h;
        memset(&h, 0x5A, sizeof h);
        EXPECT_EQ(NextLetter(&c, &h), 1);
        void *first;
        memcpy(&first, &h, sizeof first);
        EXPECT_EQ(first, c == 'A' ? (void *)Font3DTab[Font3DRemap['A']].obj.special : nullptr) << c;
        EXPECT_NE(first == nullptr, c == 'A') << c;
        const unsigned char *rest = (const unsigned char *)&h + sizeof first;
        for (size_t k = 0; k < sizeof h - sizeof first; k++)
            EXPECT_EQ(rest[k], 0) << c << " " << k;
    }
    // Without a scene nothing is bound, and the font still counts as set up.
    font3d_initialised = 0;
    InitFont3D(nullptr);
    EXPECT_EQ(font3d_initialised, 1);
    for (int c = 0; c < 256; c++)
        EXPECT_EQ(Font3DRemap[c], FONT3D_NO_GLYPH);
}

TEST_F(Font3D, ColourCodesAndRows)
{
    struct row_s {
        const char *text;
        int colour;
        std::vector<int> rows; // the colour row each drawn character had
        float right;
    } rows[] = {
        {"AB", 3, {3, 3}, 0.2f},
        {"AB", 9, {0, 0}, 0.2f},
        {"AB", -1, {0, 0}, 0.2f},
        {"#wAB", 0, {1, 1}, 0.2f},
        {"A#gB#oC", 2, {2, 4, 0}, 0.3f},
        {"AB#", 3, {3, 3}, 0.2f},
        {"#zAB", 4, {4, 4}, 0.2f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.text);
        g_draws.clear();
        Text3D(r.text, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, FONT3D_LEFT, r.colour);
        ASSERT_EQ(g_draws.size(), r.rows.size());
        for (size_t i = 0; i < r.rows.size(); i++)
            EXPECT_EQ(g_draws[i].forced, (kamtl_s **)&Font3DMtlTab[r.rows[i]]) << i;
        EXPECT_NEAR(font3d_xright, r.right, 1e-6);
        EXPECT_EQ(karndr_forced_mtl_table, nullptr) << "cleared after the text";
    }
    // The forced entry's slot 1 is the row's material; slot 0 is empty.
    g_draws.clear();
    Text3D("A", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 1);
    EXPECT_EQ(g_draws[0].forced[0], nullptr);
    EXPECT_EQ(g_draws[0].forced[1], &fs->mtl[1]);
}

TEST_F(Font3D, GreyIsRowTwoAtHalfItsLuminance)
{
    fs->mtl[2].tid = 7;
    fs->mtl[2].alpha = 0.25f;
    Text3D("A", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 5);
    ASSERT_NE(om_font3d_grey.mtl, nullptr);
    const kamtl_s *g = om_font3d_grey.mtl;
    EXPECT_EQ(g_draws[0].forced, (kamtl_s **)&om_font3d_grey);
    const float *d = fs->mtl[2].diffuse;
    float want = 0.5f * (0.3f * d[0] + 0.59f * d[1] + 0.11f * d[2]);
    for (int k = 0; k < 3; k++)
        EXPECT_FLOAT_EQ(g->diffuse[k], want);
    EXPECT_EQ(g->tid, 7) << "row 2's texture";
    EXPECT_FLOAT_EQ(g->alpha, 0.25f);
    kamtl_s *made = om_font3d_grey.mtl;
    Text3D("A", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 5);
    EXPECT_EQ(om_font3d_grey.mtl, made) << "made once";
    // A colour code replaces the grey too.
    g_draws.clear();
    Text3D("A#bB", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 5);
    EXPECT_EQ(g_draws[1].forced, (kamtl_s **)&Font3DMtlTab[3]);
    // Released with the engine's materials; without row 2 there is no grey.
    om_font3d_release();
    EXPECT_EQ(om_font3d_grey.mtl, nullptr);
    Font3DMtlTab[2].mtl = nullptr;
    g_draws.clear();
    Text3D("A", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 5);
    EXPECT_EQ(om_font3d_grey.mtl, nullptr);
    EXPECT_EQ(g_draws[0].forced, (kamtl_s **)&Font3DMtlTab[0]);
}

TEST_F(Font3D, AccentedLettersAndTheTwoSpecialBytes)
{
    struct row_s {
        const char *text;
        std::string drawn;
        float zscale[2]; // of each draw, in FONT3DSIZE
    } rows[] = {
        {"\x90", "e accent4", {4, 6}},     // É
        {"\xE1", "bthing", {6, 0}},        // ß: only the sharp s
        {"\x80", "c ampersand", {4, 6}},   // Ç
        {"\xA5", "n accent1", {4, 6}},     // Ñ
        {"\x98", "", {0, 0}},              // ÿ has no remap: nothing
        {"\xF8", "third", {4, 0}},         // the ordinals' degree sign is a glyph
        {"\xFE", "fullstop", {4, 0}},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.drawn);
        g_draws.clear();
        Text3D(r.text, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, FONT3D_LEFT, 0);
        EXPECT_EQ(drawn(), r.drawn);
        for (size_t i = 0; i < g_draws.size() && i < 2; i++)
            EXPECT_FLOAT_EQ(g_draws[i].sz, FONT3DSIZE * r.zscale[i]);
        EXPECT_NEAR(font3d_xright, 0.1f, 1e-6) << "one cell";
    }
    // 0xFE sits a fifth of a cell left and three tenths of a cell height up.
    g_draws.clear();
    Text3D("\xFE", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, FONT3D_LEFT, 0);
    EXPECT_NEAR(g_draws[0].x, 0.05f - 0.02f, 1e-6);
    EXPECT_NEAR(g_draws[0].y, 1.0f + 0.06f, 1e-6);
}

// The accent table against glibc's own reading of code page 850: each code's
// letter decomposed into its base letter and its combining mark.
TEST(Font3DAccents, AgreeWithGlibcCodePage850)
{
    std::string codes;
    for (int c = 0x80; c < 0x100; c++)
        codes += (char)c;
    const char *script =
        "import sys, unicodedata\n"
        "marks = {0x327: 0, 0x308: 1, 0x303: 2, 0x302: 3, 0x301: 4, 0x300: 5}\n"
        "for i, ch in enumerate(sys.stdin.read()):\n"
        "    if ch == '\\u00df':\n"
        "        print(0x80 + i, 0, 6); continue\n"
        "    d = unicodedata.normalize('NFD', ch)\n"
        "    if len(d) == 2 and d[0].isalpha() and ord(d[1]) in marks:\n"
        "        print(0x80 + i, ord(d[0].upper()), marks[ord(d[1])])\n";
    std::string tmp = std::string(getenv("OM_TEST_TMP") ? getenv("OM_TEST_TMP") : "/tmp") + "/cp850";
    mkdir(tmp.c_str(), 0755);
    FILE *f = fopen((tmp + "/codes.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(codes.data(), 1, codes.size(), f);
    fclose(f);
    f = fopen((tmp + "/decomp.py").c_str(), "w");
    fputs(script, f);
    fclose(f);
    std::string cmd = "iconv -f CP850 -t UTF-8 " + tmp + "/codes.bin | /usr/bin/python3 " + tmp + "/decomp.py";
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::map<int, std::pair<int, int>> glibc;
    int code, base, accent;
    while (fscanf(p, "%d %d %d", &code, &base, &accent) == 3)
        glibc[code] = {base, accent};
    ASSERT_EQ(pclose(p), 0);
    ASSERT_GT(glibc.size(), 40u);
    int mapped = 0;
    for (int c = 0; c < 256; c++) {
        char ch = (char)c;
        int a = RemapAccentedCharacter(&ch);
        if (a < 0) {
            EXPECT_EQ((uint8_t)ch, c) << "a code without an accent is left";
            // The one accented letter the font has no row for: the small y with diaeresis.
            if (glibc.count(c))
                EXPECT_EQ(c, 0x98) << std::hex << c;
            continue;
        }
        mapped++;
        ASSERT_TRUE(glibc.count(c)) << std::hex << c;
        EXPECT_EQ((uint8_t)ch, glibc[c].first) << std::hex << c;
        EXPECT_EQ(a, glibc[c].second) << std::hex << c;
    }
    EXPECT_EQ(mapped, 51);
}

TEST_F(Font3D, PromptSlotsFollowTheHandedTable)
{
    // The default table: the cross symbol at depth 1.
    Text3D("PRESS x TO CONTINUE", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, FONT3D_LEFT, 0);
    float plain_width = font3d_xright - font3d_xleft;
    EXPECT_NEAR(plain_width, 1.9f, 1e-5);
    bool cross = false;
    for (const draw_s &d : g_draws)
        if (d.what == "cross") {
            cross = true;
            EXPECT_FLOAT_EQ(d.sz, FONT3DSIZE);
            EXPECT_NEAR(d.x, 0.65f, 1e-6);
        }
    EXPECT_TRUE(cross);
    // The default L1 prompt is its two letters in two cells.
    g_draws.clear();
    Text3D("HOLD q TO RAISE THE GUN, AIM", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, FONT3D_LEFT, 0);
    EXPECT_EQ(drawn().substr(0, 18), "h o l d l no1 t o ");
    EXPECT_NEAR(g_draws[4].x, 0.55f, 1e-6);
    EXPECT_NEAR(g_draws[5].x, 0.65f, 1e-6);

    struct row_s {
        int slot;
        const char *icon, *label;
        char glyph;
        const char *text;
        std::string drawn;
        float width;
    } rows[] = {
        {0, "keyboard_space", "", 0, "AxB", "a icon b", 0.4f},
        {1, "", "A:B", 0, "o", "a colon b", 0.25f},
        {2, "", "", 'o', "s", "circle", 0.1f},
        {3, "", "", 0, "t", "triangle", 0.1f},
        // A slot without a character whose letter has no glyph draws nothing.
        {7, "", "", 0, "v", "", 0.1f},
        // An icon that is not embedded falls back to the text.
        {4, "no_such_icon", "LB", 0, "q", "l b", 0.2f},
    };
    for (const row_s &r : rows) {
        SCOPED_TRACE(r.text);
        hand_over(r.slot, r.icon, r.label, r.glyph);
        g_draws.clear();
        Text3D(r.text, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, FONT3D_LEFT, 0);
        EXPECT_EQ(drawn(), r.drawn);
        EXPECT_NEAR(font3d_xright - font3d_xleft, r.width, 1e-6);
    }
    // A slot's text sits in its own cells like the glyphs of a text: the
    // colon half a cell wide and shifted a quarter cell left.
    hand_over(1, "", "A:B", 0);
    g_draws.clear();
    Text3D("o", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, FONT3D_LEFT, 0);
    ASSERT_EQ(drawn(), "a colon b");
    const float xs[3] = {0.05f, 0.125f, 0.2f};
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(g_draws[k].x, xs[k], 1e-6) << k;
        EXPECT_FLOAT_EQ(g_draws[k].sz, FONT3DSIZE * 4.0f) << k;
    }
}

TEST_F(Font3D, TheFruitFiringHelpShowsTheBoundL1Button)
{
    // The port's English help line, with slot 4 (L1) bound to an icon.
    hand_over(4, "xbox_lb", "", 0);
    Text3D(om_drupekast_text[1], 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, FONT3D_LEFT, 0);
    EXPECT_EQ(drawn().substr(0, 17), "h o l d icon t o ");
    ASSERT_EQ(g_draws[4].kind, 'q');
    EXPECT_EQ(g_draws[4].mtl, om_font3d_icon("xbox_lb"));
}

TEST_F(Font3D, AnIconQuadIsTwoCellsCentredHalfACellRight)
{
    hand_over(0, "xbox_button_color_a", "", 0);
    PANEL3DMULX = 2.0f;
    PANEL3DMULY = 3.0f;
    Text3D("x", 0.0f, 0.5f, 1.5f, 2.0f, 1.0f, 1.0f, FONT3D_LEFT, 0);
    ASSERT_EQ(drawn(), "icon");
    const draw_s &q = g_draws[0];
    // The cross model's box is (-0.5, -1) to (0.5, 2): centre (0, 0.5), half size 2.25.
    const float h = 0.5f * 3.0f * 1.5f;
    const float want[4][4] = {{-h, 0.5f + h, 0, 0}, {h, 0.5f + h, 1, 0}, {-h, 0.5f - h, 0, 1}, {h, 0.5f - h, 1, 1}};
    for (int k = 0; k < 4; k++) {
        EXPECT_FLOAT_EQ(q.v[k].pos.x, want[k][0]);
        EXPECT_FLOAT_EQ(q.v[k].pos.y, want[k][1]);
        EXPECT_FLOAT_EQ(q.v[k].u, want[k][2]);
        EXPECT_FLOAT_EQ(q.v[k].v, want[k][3]);
        EXPECT_EQ(q.v[k].colour, 0x80808080u);
    }
    EXPECT_FLOAT_EQ(q.m.m[0], FONT3DSIZE * 2.0f);
    EXPECT_FLOAT_EQ(q.m.m[5], FONT3DSIZE);
    EXPECT_FLOAT_EQ(q.m.m[10], 1.0f);
    EXPECT_NEAR(q.m.m[12], (0.1f + 0.1f) * 2.0f, 1e-6); // cell centre 0.1, half a cell right
    EXPECT_FLOAT_EQ(q.m.m[13], 0.5f * 3.0f);
    EXPECT_FLOAT_EQ(q.m.m[14], 1.5f);
    EXPECT_EQ(q.mtl, om_font3d_icon("xbox_button_color_a"));
    EXPECT_NEAR(font3d_xright - font3d_xleft, 0.4f, 1e-6);
}

TEST_F(Font3D, IconCache)
{
    kamtl_s *a = om_font3d_icon("xbox_button_color_a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(om_font3d_icon("xbox_button_color_a"), a) << "loaded once";
    EXPECT_FLOAT_EQ(a->diffuse[0], 1.0f);
    uint32_t alpha;
    memcpy(&alpha, &a->alpha, sizeof alpha);
    EXPECT_EQ(alpha, 0x3F7FBE77u);
    EXPECT_EQ(kamtl_attrib(a) & 0x7F00Full, 0x6E001ull & 0x7F00Full);
    ASSERT_GT(a->tid, 0);
    EXPECT_EQ(tinfo[a->tid - 1].spec.width, 128);
    EXPECT_EQ(tinfo[a->tid - 1].spec.height, 128);

    // A name of 40 characters is kept under its first 31: asked again and
    // again, it takes one entry and does not fill the cache.
    const char *long_name = "keyboard_arrow_left_and_then_some_more_x";
    ASSERT_EQ(strlen(long_name), 40u);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(om_font3d_icon(long_name), nullptr);
    EXPECT_NE(om_font3d_icon("keyboard_k"), nullptr) << "the cache still has room";

    // Full: 64 names, then no more icons (and no loading).
    om_font3d_release();
    char name[32];
    for (int i = 0; i < 63; i++) {
        snprintf(name, sizeof name, "missing_%d", i);
        EXPECT_EQ(om_font3d_icon(name), nullptr);
    }
    EXPECT_NE(om_font3d_icon("keyboard_j"), nullptr) << "the 64th entry";
    EXPECT_EQ(om_font3d_icon("keyboard_k"), nullptr) << "full";
    om_font3d_release();
    EXPECT_NE(om_font3d_icon("keyboard_k"), nullptr) << "emptied by the release";
}

TEST_F(Font3D, EveryEmbeddedIconLoads)
{
    EXPECT_EQ(om_prompt_icons_count, 144);
    for (int i = 1; i < om_prompt_icons_count; i++)
        EXPECT_LT(strcmp(om_prompt_icons[i - 1].name, om_prompt_icons[i].name), 0) << "sorted";
    for (int i = 0; i < om_prompt_icons_count; i++) {
        if (i % 60 == 0)
            om_font3d_release(); // the cache holds 64
        SCOPED_TRACE(om_prompt_icons[i].name);
        kamtl_s *m = om_font3d_icon(om_prompt_icons[i].name);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(tinfo[m->tid - 1].spec.width, 128);
    }
}

TEST_F(Font3D, ObjectLetters)
{
    for (int r : {1, 2, 3})
        ObjTab[r].obj = {&fs->scene, &fs->sp[0]};
    Font3DObjTab['g' - 'a'].time = 7.5f;
    Text3D("ABmg", 0.0f, 0.0f, 1.0f, 2.0f, 1.0f, 1.0f, FONT3D_LEFT, 0);
    Text3D("cd", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, FONT3D_LEFT, 0);
    ASSERT_EQ(drawn(), "a b 167 no0 no0");
    const draw_s &g = g_draws[2];
    EXPECT_EQ(g.kind, 'c');
    EXPECT_EQ(g.anim, 34);
    EXPECT_FLOAT_EQ(g.time, 7.5f);
    EXPECT_FLOAT_EQ(g.sx, 0.0625f * 2.0f);
    EXPECT_NEAR(g.x, 0.7f, 1e-6) << "after the object letter m's empty cell";
    EXPECT_EQ(g_draws[3].id, 2);
    EXPECT_EQ(g_draws[4].id, 1);
    EXPECT_FLOAT_EQ(g_draws[3].sx, 0.1f);
    // An object row without its object draws nothing.
    ObjTab[2].obj = {};
    g_draws.clear();
    Text3D("c", 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, FONT3D_LEFT, 0);
    EXPECT_TRUE(g_draws.empty());
    for (int r : {1, 2, 3})
        ObjTab[r].obj = {};
    Font3DObjTab['g' - 'a'].time = 1.0f;
}

TEST_F(Font3D, ObjectLetterAnimations)
{
    // Letter g is character 167 with animation 34.
    static kaanimdata_s anim = {};
    static animlist row = {};
    anim.length = 10.0f;
    row.speed = 2.0f;
    int8_t saved_remap = CRemap[167];
    CRemap[167] = 3;
    CModel[3].anmdata[34] = &anim;
    CModel[3].animlist[34] = &row;
    struct case_s {
        int hz;
        uint16_t flags;
        float from, to;
    } cases[] = {
        {50, ANIM_LOOP, 1.0f, 2.2f},
        {60, ANIM_LOOP, 1.0f, 2.0f},
        {50, ANIM_LOOP, 9.5f, 10.7f - 9.0f},
        {60, ANIM_LOOP, 9.0f, 10.0f}, // reaching the last frame is not passing it
        {50, 0, 9.5f, 10.0f},
        {60, 0, 10.0f, 10.0f},
    };
    int saved_hz = om_hz;
    for (const case_s &c : cases) {
        om_hz = c.hz;
        row.flags = c.flags;
        Font3DObjTab['g' - 'a'].time = c.from;
        Update3DFontObjects();
        EXPECT_NEAR(Font3DObjTab['g' - 'a'].time, c.to, 1e-5) << c.hz << " " << c.from;
    }
    // The reset starts the animated letters at a random frame, the others at 1.
    // With the seed 6 the next qrand is 56527: 1 + 9 x 56527 / 65536.
    int32_t saved_seed = qseed;
    qseed = 6;
    Reset3DFontObjects();
    float t = Font3DObjTab['g' - 'a'].time;
    EXPECT_NEAR(t, 8.762802f, 1e-5);
    qseed = saved_seed;
    EXPECT_FLOAT_EQ(Font3DObjTab['h' - 'a'].time, 1.0f) << "its model is not loaded";
    EXPECT_FLOAT_EQ(Font3DObjTab['a' - 'a'].time, 1.0f);
    om_hz = saved_hz;
    CModel[3].anmdata[34] = nullptr;
    CModel[3].animlist[34] = nullptr;
    CRemap[167] = saved_remap;
    Reset3DFontObjects();
}

TEST_F(Font3D, TextIdentities)
{
    om_ik.frames = 100;
    text_a("SCORE", 0.0f, 0.0f);
    uint32_t score = last_id();
    text_a("LIVES", 0.0f, 0.5f);
    uint32_t lives = last_id();
    text_b("SCORE", 0.0f, 0.0f);
    uint32_t other_site = last_id();
    EXPECT_NE(score, lives);
    EXPECT_NE(score, other_site);
    // The characters of one text carry its id and their index.
    EXPECT_EQ(g_draws.back().slot & 0xFFFFFFFFu, 4u);
    // A text is remembered by its string's 32-bit FNV-1a.
    EXPECT_EQ(om_font3d_texts.e[om_font3d_texts.half][om_font3d_texts.count[om_font3d_texts.half] - 1].hash,
              0x75839DF5u);

    // Next frame: moved texts keep their ids; a changed string keeps its id
    // by nearest position (within half a cell height).
    om_ik.frames = 101;
    text_a("LIVES", 0.3f, 0.9f);
    EXPECT_EQ(last_id(), lives) << "same string, same site";
    text_a("SCORF", 0.0f, 0.05f);
    EXPECT_EQ(last_id(), score) << "nearest within half of 0.2";
    text_b("SCORE", 5.0f, 5.0f);
    EXPECT_EQ(last_id(), other_site);

    // Two equal texts from one site keep their own ids by the nearer place.
    om_ik.frames = 102;
    text_a("X", 0.0f, 0.0f);
    uint32_t first = last_id();
    text_a("X", 1.0f, 0.0f);
    uint32_t second = last_id();
    om_ik.frames = 103;
    text_a("X", 1.01f, 0.0f);
    EXPECT_EQ(last_id(), second);
    text_a("X", 0.01f, 0.0f);
    EXPECT_EQ(last_id(), first);

    // After a skipped frame every id is new.
    om_ik.frames = 105;
    text_a("X", 1.01f, 0.0f);
    EXPECT_NE(last_id(), second);
    EXPECT_NE(last_id(), first);

    // The same string beats a nearer changed one.
    om_ik.frames = 106;
    text_a("A", 0.0f, 0.0f);
    uint32_t a = last_id();
    text_a("B", 0.0f, 5.0f);
    uint32_t b = last_id();
    om_ik.frames = 107;
    text_a("B", 0.0f, 0.01f);
    EXPECT_EQ(last_id(), b);
    EXPECT_NE(last_id(), a);
    // A changed string further than half a cell height away is a new text.
    om_ik.frames = 108;
    text_a("Y", 0.0f, 0.0f);
    uint32_t y = last_id();
    om_ik.frames = 109;
    text_a("Z", 0.0f, 0.15f);
    EXPECT_NE(last_id(), y);
}

TEST_F(Font3D, The257thTextGetsANewIdEveryFrame)
{
    std::vector<uint32_t> ids[2];
    for (int f = 0; f < 2; f++) {
        om_ik.frames = 200 + (uint32_t)f;
        for (int i = 0; i < 257; i++) {
            char t[8];
            snprintf(t, sizeof t, "T%d", i);
            text_a(t, 0.0f, (float)i);
            ids[f].push_back(last_id());
        }
    }
    for (int i = 0; i < 256; i++)
        EXPECT_EQ(ids[0][i], ids[1][i]) << i;
    EXPECT_NE(ids[0][256], ids[1][256]);
    EXPECT_EQ(om_font3d_texts.count[om_font3d_texts.half], 256);
}
