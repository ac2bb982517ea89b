// The 3D font: the font scene's glyphs bound to the tables, one string laid
// out and drawn per Text3D call with its button prompts, accents, object
// letters and colour, the prompts handed over from the input layer, the
// prompt icons' materials and the identities that let the frame
// interpolation follow each text.
#include "game/font3d.h"

#include <string.h>

#include "game/creature.h"
#include "game/game.h"
#include "game/game_obj.h"
#include "game/main.h"
#include "game/panel.h"
#include "ka3d/kaanim.h"
#include "ka3d/kagobj.h"
#include "ka3d/kamtl.h"
#include "ka3d/karndr.h"
#include "ka3d/kastream.h"
#include "ka3d/katex.h"
#include "port/host/om_controls.h"
#include "port/host/om_hz.h"
#include "port/host/om_log.h"
#include "port/host/sdl3/om_sdl3.h"
#include "port/render/front/om_rndr.h"
#include "port/render/om_key.h"

static_assert(sizeof(om_prompt_s) * OM_PROMPTS == 392, "the prompt table is 392 bytes");

// Guards om_font3d_next and om_font3d_handed together, so a reader cannot see the flag set beside
// a half-written table. om_font3d_glyphs needs no lock: it is the drawing side's private copy,
// refreshed at the start of each text.
static SDL_SpinLock om_font3d_lock;
static om_prompt_s om_font3d_next[OM_PROMPTS];
static uint8_t om_font3d_handed;
// The table one text is drawn with.
static om_prompt_s om_font3d_glyphs[OM_PROMPTS];

void om_font3d_prompts(const om_prompt_s *prompts)
{
    SDL_LockSpinlock(&om_font3d_lock);
    memcpy(om_font3d_next, prompts, sizeof om_font3d_next);
    om_font3d_handed = 1;
    SDL_UnlockSpinlock(&om_font3d_lock);
}

// The flag is not cleared by a take, so every later text gets the newest table again until another
// one replaces it. Copying out under the lock keeps one text on one consistent table even if a new
// one arrives while it is being laid out.
bool om_font3d_prompts_take(om_prompt_s *out)
{
    SDL_LockSpinlock(&om_font3d_lock);
    bool handed = om_font3d_handed != 0;
    if (handed)
        memcpy(out, om_font3d_next, sizeof om_font3d_next);
    SDL_UnlockSpinlock(&om_font3d_lock);
    return handed;
}

// Until the input side has handed a table over: the font's own symbols for
// the face buttons, the shoulder and trigger buttons spelt out.
static const om_prompt_s om_font3d_default[OM_PROMPTS] = {
    {"", "", 'x'}, {"", "", 'o'}, {"", "", 's'}, {"", "", 't'},
    {"", "L1", 0}, {"", "R1", 0}, {"", "L2", 0}, {"", "R2", 0},
};

// The letters of a text that name a prompt slot, in slot order.
static const char om_font3d_slot_letters[OM_PROMPTS + 1] = "xostqruv";

static int slot_of(uint8_t c)
{
    // strchr also finds the terminator, so a zero byte would come back as an index past the last
    // letter. For other bytes the index is the slot: 'x' gives 0 and 'q' gives 4, the row labelled
    // L1 in the default table.
    if (!c)
        return -1;
    const char *p = strchr(om_font3d_slot_letters, (char)c);
    return p ? (int)(p - om_font3d_slot_letters) : -1;
}

// ---------------------------------------------------------------- tables

// id, flags, animation, time, scale: the item models, the relics and the
// power icons; the other letters name nothing.
#define NONE {-1, 0, FONT3D_NO_ANIM, 1.0f, 0.125f}
// Indexed by letter minus 'a', so the order of the rows is the mapping: 'b' is row 1 and draws row
// 3 of the object table. The time field is live state, moved on by Update3DFontObjects, so the
// table cannot be const.
font3dobj_s Font3DObjTab[FONT3D_LETTERS] = {
    {117, FONT3D_CHARACTER, FONT3D_NO_ANIM, 1.0f, 0.09f},
    {3, FONT3D_OBJROW, FONT3D_NO_ANIM, 1.0f, 0.1f},
    {2, FONT3D_OBJROW, FONT3D_NO_ANIM, 1.0f, 0.1f},
    {1, FONT3D_OBJROW, FONT3D_NO_ANIM, 1.0f, 0.1f},
    {119, FONT3D_CHARACTER, FONT3D_NO_ANIM, 1.0f, 0.125f},
    {118, FONT3D_CHARACTER, FONT3D_NO_ANIM, 1.0f, 0.125f},
    {167, FONT3D_CHARACTER | FONT3D_POWER, 34, 1.0f, 0.0625f},
    {165, FONT3D_CHARACTER | FONT3D_POWER, 34, 1.0f, 0.0625f},
    {166, FONT3D_CHARACTER | FONT3D_POWER, 34, 1.0f, 0.0625f},
    {162, FONT3D_CHARACTER | FONT3D_POWER, 34, 1.0f, 0.0625f},
    {164, FONT3D_CHARACTER | FONT3D_POWER, 34, 1.0f, 0.0625f},
    {163, FONT3D_CHARACTER | FONT3D_POWER, 34, 1.0f, 0.0625f},
    NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE};
#undef NONE

// The cast through int8_t stores codes above 0x7F as negative numbers, so 0xFE becomes -2. Readers
// must cast back to uint8_t before indexing Font3DRemap.
#define G(code, name) {(int32_t)(int8_t)(uint8_t)(code), {}, (char *)(name)}
// The empty last row has code 0 and ends the loops in InitFont3D, so new glyphs go before it. A
// row's position is stored in one byte of Font3DRemap, where 0xFF means no glyph.
font3dtab_s Font3DTab[FONT3D_GLYPHS] = {
    G('0', "no0"), G('1', "no1"), G('2', "no2"), G('3', "no3"), G('4', "no4"), G('5', "no5"), G('6', "no6"),
    G('7', "no7"), G('8', "no8"), G('9', "no9"), G('A', "a"), G('B', "b"), G('C', "c"), G('D', "d"),
    G('E', "e"), G('F', "f"), G('G', "g"), G('H', "h"), G('I', "i"), G('J', "j"), G('K', "k"), G('L', "l"),
    G('M', "m"), G('N', "n"), G('O', "o"), G('P', "p"), G('Q', "q"), G('R', "r"), G('S', "s"), G('T', "t"),
    G('U', "u"), G('V', "v"), G('W', "w"), G('X', "x"), G('Y', "y"), G('Z', "z"), G('%', "percent"),
    G('/', "forward_slash"), G('?', "question_mark"), G('!', "exclamation"), G(':', "colon"),
    G('.', "fullstop"), G(0xFE, "fullstop"), G(0xF8, "third"), G('-', "minus"), G('+', "plus"),
    G('_', "under_score"), G('<', "left_arrow"), G('>', "right_arrow"), G('(', "bracket_l"),
    G(')', "bracket_r"), G('t', "triangle"), G('o', "circle"), G('s', "square"), G('x', "cross"),
    G(',', "comma"), G('=', "equals"), G('\'', "apostrophe"), G('p', "playstation"), {}};
#undef G

// No character has a glyph until the font scene is bound.
#define X16 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF
uint8_t Font3DRemap[256] = {X16, X16, X16, X16, X16, X16, X16, X16, X16, X16, X16, X16, X16, X16, X16, X16};
#undef X16

// Cedilla, diaeresis, tilde, circumflex, acute, grave, sharp s.
font3djchar_s Font3DAccentTab[FONT3D_ACCENTS] = {
    {{}, (char *)"ampersand"}, {{}, (char *)"accent2"}, {{}, (char *)"accent1"}, {{}, (char *)"accent"},
    {{}, (char *)"accent4"},   {{}, (char *)"accent5"}, {{}, (char *)"bthing"}};

font3dmtl_s Font3DMtlTab[FONT3D_COLOURS];
font3dmtl_s om_font3d_grey;

float font3d_dx, font3d_dy;
float font3d_xleft, font3d_xmid, font3d_xright;
float font3d_ytop, font3d_ymid, font3d_ybottom;

om_font3d_texts_s om_font3d_texts;

// ---------------------------------------------------------------- binding

void InitFont3D(kagscn_s *scene)
{
    // The old handles and the whole remap are wiped before the scene is looked at, so a null scene
    // leaves the font with no glyphs rather than with handles into the scene bound before.
    for (int i = 0; Font3DTab[i].code; i++)
        Font3DTab[i].obj = {};
    for (font3djchar_s &a : Font3DAccentTab)
        a.obj = {};
    memset(Font3DRemap, FONT3D_NO_GLYPH, sizeof Font3DRemap);
    if (scene) {
        // Only a name found in the scene gets a remap entry. A missing model therefore reads as no
        // glyph, and the drawing code skips it while still advancing by its width.
        for (int i = 0; Font3DTab[i].code; i++)
            if (KaSpecialFind(scene, &Font3DTab[i].obj, Font3DTab[i].name))
                Font3DRemap[(uint8_t)Font3DTab[i].code] = (uint8_t)i;
        for (font3djchar_s &a : Font3DAccentTab)
            KaSpecialFind(scene, &a.obj, a.name);
        // A material's third cbbytes value picks its colour: 1 to 5 fill rows 0 to 4, and other
        // values are not font colours. If two materials carry the same value, the later one in the
        // scene wins.
        for (int32_t i = 0; scene->mtls && i < scene->nummtls; i++) {
            kamtl_s *m = scene->mtls[i];
            uint8_t slot = m ? m->cbbytes[2] : 0;
            if (slot >= 1 && slot <= FONT3D_COLOURS)
                Font3DMtlTab[slot - 1].mtl = m;
        }
    }
    font3d_initialised = 1;
}

// ---------------------------------------------------------------- object letters

// The animation an object letter row plays, when its character's model is
// loaded and has it.
static bool letter_anim(const font3dobj_s &row, float *frames, bool *loops, float *speed)
{
    // The character and range tests come before any array is indexed, because rows with no model
    // or no animation carry -1 or 255 in these fields. The outputs are written only on success, so
    // callers must not read them after false.
    if (!(row.flags & FONT3D_CHARACTER) || row.anim >= ANIM_ACTIONS || row.id < 0 || row.id >= CHARACTER_IDS)
        return false;
    int slot = CRemap[row.id];
    if (slot < 0 || slot >= CMODEL_SLOTS)
        return false;
    const CharacterModel &m = CModel[slot];
    if (!m.anmdata[row.anim] || !m.animlist[row.anim])
        return false;
    *frames = m.anmdata[row.anim]->length;
    *loops = (m.animlist[row.anim]->flags & ANIM_LOOP) != 0;
    *speed = m.animlist[row.anim]->speed;
    return true;
}

void Update3DFontObjects(void)
{
    for (font3dobj_s &row : Font3DObjTab) {
        float frames, speed;
        bool loops;
        if (!letter_anim(row, &frames, &loops, &speed))
            continue;
        // The two factors give the same playing rate at 60 and 50 calls a second: 60 times 0.5 and
        // 50 times 0.6 both make 30 animation frames a second at speed 1.
        row.time += speed * (om_hz == 60 ? 0.5f : 0.6f);
        // Frames count from 1, so a loop goes back by the length less one and keeps the overshoot:
        // with 20 frames, 20.5 becomes 1.5. An animation that does not loop stays on its last
        // frame.
        if (row.time > frames)
            row.time = loops ? row.time - (frames - 1.0f) : frames;
    }
}

void Reset3DFontObjects(void)
{
    // Each animated row starts at its own random point, so the letters do not all move in step.
    // With 20 frames and a draw of 32768 the time is 1 + 19 * 0.5 = 10.5. Rows without a loaded
    // animation stay at 1.
    for (font3dobj_s &row : Font3DObjTab) {
        row.time = 1.0f;
        float frames, speed;
        bool loops;
        if (letter_anim(row, &frames, &loops, &speed))
            row.time = 1.0f + (frames - 1.0f) * (float)qrand() / 65536.0f;
    }
}

// ---------------------------------------------------------------- accents and two-byte codes

int RemapAccentedCharacter(char *c)
{
    // code, base letter, accent
    static const uint8_t rows[][3] = {
        {0x80, 'C', 0}, {0x87, 'C', 0}, {0x81, 'U', 1}, {0x9A, 'U', 1}, {0x84, 'A', 1}, {0x8E, 'A', 1},
        {0x89, 'E', 1}, {0xD3, 'E', 1}, {0x8B, 'I', 1}, {0xD8, 'I', 1}, {0x94, 'O', 1}, {0x99, 'O', 1},
        {0xA4, 'N', 2}, {0xA5, 'N', 2}, {0xC6, 'A', 2}, {0xC7, 'A', 2}, {0xE4, 'O', 2}, {0xE5, 'O', 2},
        {0x83, 'A', 3}, {0xB6, 'A', 3}, {0x88, 'E', 3}, {0xD2, 'E', 3}, {0x8C, 'I', 3}, {0xD7, 'I', 3},
        {0x93, 'O', 3}, {0xE2, 'O', 3}, {0x96, 'U', 3}, {0xEA, 'U', 3}, {0x82, 'E', 4}, {0x90, 'E', 4},
        {0xA0, 'A', 4}, {0xB5, 'A', 4}, {0xA1, 'I', 4}, {0xD6, 'I', 4}, {0xA2, 'O', 4}, {0xE0, 'O', 4},
        {0xA3, 'U', 4}, {0xE9, 'U', 4}, {0xEC, 'Y', 4}, {0xED, 'Y', 4}, {0x85, 'A', 5}, {0xB7, 'A', 5},
        {0x8A, 'E', 5}, {0xD4, 'E', 5}, {0x8D, 'I', 5}, {0xDE, 'I', 5}, {0x95, 'O', 5}, {0xE3, 'O', 5},
        {0x97, 'U', 5}, {0xEB, 'U', 5}, {0xE1, 0, 6},
    };
    // The index returned is the row of Font3DAccentTab: 0x82 turns into 'E' with accent 4. For
    // 0xE1 the letter becomes 0, so a caller must test it before drawing a base letter. The
    // unsigned cast is needed where char is signed.
    for (const auto &r : rows)
        if ((uint8_t)*c == r[0]) {
            *c = (char)r[1];
            return r[2];
        }
    return -1;
}

// A string of two-character hex codes, read pairwise up to its end.
static int in_pairs(const char *codes, int c1, int c2)
{
    // Stepping by two keeps the match on code boundaries. In "8586" the characters '5' and '8' are
    // neighbours but belong to different codes, so they do not match.
    for (const char *p = codes; p[0] && p[1]; p += 2)
        if (p[0] == c1 && p[1] == c2)
            return 1;
    return 0;
}

static const char j_bd[] = "85868788898A8B8C8D8E8F9091929399" "9A9B9C9DC5C6C7C8C9CACBCCCDCECFD0D1D2D3D9DADBDCDD";
static const char j_bc[] = "999A9B9C9DD9DADBDCDD";

int CombinationCharacterBD(int c1, int c2) { return in_pairs(j_bd, c1, c2); }
int CombinationCharacterBC(int c1, int c2) { return in_pairs(j_bc, c1, c2); }

// The pointer c is not advanced, and the result is 1 even when the character has no glyph. In that
// case the handle is all zero, so a caller has to look at the handle and not at the return value.
int NextLetter(char *c, kahspecial_s *out)
{
    // The handle's first word names the glyph's object; the rest is zero.
    uint8_t row = Font3DRemap[(uint8_t)*c];
    void *glyph = row != FONT3D_NO_GLYPH ? (void *)Font3DTab[row].obj.special : nullptr;
    memset(out, 0, sizeof *out);
    memcpy(out, &glyph, sizeof glyph);
    return 1;
}

// ---------------------------------------------------------------- prompt icons

enum { OM_FONT3D_ICONS = 64, OM_FONT3D_ICON_NAME = 32 };
struct om_font3d_icon_s {
    char name[OM_FONT3D_ICON_NAME]; // at most 31 characters kept
    kamtl_s *mtl;                   // null: the name failed to load
};
static om_font3d_icon_s om_font3d_icons[OM_FONT3D_ICONS];
static int om_font3d_nicons;

static const om_prompt_icon_s *icon_find(const char *name)
{
    // A binary search, so om_prompt_icons must be sorted in strcmp order; an icon out of place may
    // not be found. An empty table starts with hi at -1 and gives null.
    int lo = 0, hi = om_prompt_icons_count - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2, d = strcmp(om_prompt_icons[mid].name, name);
        if (d == 0)
            return &om_prompt_icons[mid];
        if (d < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

static kamtl_s *icon_load(const om_prompt_icon_s *icon)
{
    // Passing true hands the stream to SDL, which closes it whether or not the decoding succeeds,
    // so no path here closes it.
    SDL_Surface *png = SDL_LoadPNG_IO(SDL_IOFromConstMem(icon->png, icon->size), true);
    if (!png)
        return nullptr;
    SDL_Surface *rgba = SDL_ConvertSurface(png, SDL_PIXELFORMAT_RGBA8888);
    SDL_DestroySurface(png);
    if (!rgba)
        return nullptr;
    // The texture description carries a width and height but no row length, so padded rows would
    // shear the picture. A 64 pixel row must be exactly 256 bytes. The error is set by hand
    // because om_font3d_icon logs SDL_GetError for any failure.
    if (rgba->pitch != rgba->w * 4) {
        SDL_SetError("rows of %d bytes for %d pixels", rgba->pitch, rgba->w);
        SDL_DestroySurface(rgba);
        return nullptr;
    }
    katex_s desc = {3, rgba->w, rgba->h, 1, rgba->pixels, nullptr};
    int tid = KaTexCreate(&desc);
    kamtl_s *m = KaMtlCreate(1);
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = 1.0f;
    const uint32_t alpha_bits = 0x3F7FBE77; // 0.999
    memcpy(&m->alpha, &alpha_bits, sizeof m->alpha);
    // Blended, unlit, without the colour variation: the icon's own pixels.
    uint64_t a = kamtl_attrib(m) & ~(0xFull | 0x7F000ull);
    // The mask clears bits 0 to 3 and 12 to 18 before the new values are set, so nothing
    // KaMtlCreate left in those fields mixes in. The remaining attribute bits are kept.
    kamtl_set_attrib(m, a | 0x6E001ull);
    m->tid = tid;
    KaMtlUpdate(m);
    SDL_DestroySurface(rgba);
    return m;
}

kamtl_s *om_font3d_icon(const char *name)
{
    // Names are kept cut to 31 characters, so a hit compares the cut form:
    // a longer name compared whole would never hit and would take a new
    // entry on every call until the cache is full.
    char cut[OM_FONT3D_ICON_NAME];
    SDL_strlcpy(cut, name, sizeof cut);
    for (int i = 0; i < om_font3d_nicons; i++)
        if (strcmp(om_font3d_icons[i].name, cut) == 0)
            return om_font3d_icons[i].mtl;
    if (om_font3d_nicons == OM_FONT3D_ICONS)
        return nullptr;
    // The entry is taken before the load is tried and keeps a null material on failure. A bad name
    // is thus searched for and logged once, and later calls return null from the cache at once.
    om_font3d_icon_s *e = &om_font3d_icons[om_font3d_nicons++];
    memcpy(e->name, cut, sizeof e->name);
    e->mtl = nullptr;
    const om_prompt_icon_s *icon = icon_find(name);
    if (!icon) {
        SDL_LogWarn(OM_LOG_LOAD, "prompts: icon %s: %s", name, "not in assets/prompts");
        return nullptr;
    }
    e->mtl = icon_load(icon);
    if (!e->mtl)
        SDL_LogWarn(OM_LOG_LOAD, "prompts: icon %s: %s", name, SDL_GetError());
    return e->mtl;
}

// The pointers are only dropped, not freed, so this must follow the engine's own freeing of the
// materials and come before the next text is drawn. Otherwise Text3D would draw with materials
// that no longer exist.
void om_font3d_release(void)
{
    om_font3d_grey.mtl = nullptr;
    memset(om_font3d_icons, 0, sizeof om_font3d_icons);
    om_font3d_nicons = 0;
}

// ---------------------------------------------------------------- Text3D

// The material of a slot's icon, or null when it has none that loads.
static kamtl_s *slot_icon(const om_prompt_s &slot)
{
    return slot.icon[0] ? om_font3d_icon(slot.icon) : nullptr;
}

// These widths belong with the shifts in draw_glyph. A half-cell character is drawn a quarter cell
// to the left and the 12-cell 'p' 5.5 cells to the right, which puts each in the middle of the
// space it takes. Change both together.
static float char_cells(uint8_t c)
{
    if (c == '.' || c == ':')
        return 0.5f;
    if (c == 'p')
        return 12.0f;
    return 1.0f;
}

// A slot's width in cells: two for an icon, its text's, else one.
static float slot_cells(const om_prompt_s &slot)
{
    if (slot_icon(slot))
        return 2.0f;
    if (!slot.label[0])
        return 1.0f;
    float w = 0.0f;
    for (const char *p = slot.label; *p && p < slot.label + sizeof slot.label; p++)
        w += (*p == '.' || *p == ':') ? 0.5f : 1.0f;
    return w;
}

static bool is_hex(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
static bool is_jfirst(uint8_t c) { return c == '8' || c == '9' || (c >= 'A' && c <= 'F'); }

// The width of a text in cells.
static float measure(const uint8_t *t, bool two_byte)
{
    float w = 0.0f;
    size_t i = 0;
    while (t[i]) {
        uint8_t c = t[i];
        // A colour mark and its letter take no width. A lone '#' at the end steps by one only, so
        // the index does not jump over the terminator.
        if (c == '#') {
            i += t[i + 1] ? 2 : 1;
            continue;
        }
        if (!two_byte) {
            int s = slot_of(c);
            w += s >= 0 ? slot_cells(om_font3d_glyphs[s]) : char_cells(c);
            i++;
            continue;
        }
        uint8_t n = t[i + 1];
        // Two-byte text is read in pairs, so a single byte left at the end is neither measured nor
        // drawn.
        if (!n)
            break;
        if (n == ' ') {
            w += char_cells(c);
            i += 2;
        } else if (is_jfirst(c) && is_hex(n)) {
            w += FONT3D_JSCALEDX;
            // A following BD or BC mark belongs to the code before it, so "85BD" is four bytes but
            // one cell of 1.25. Testing 'B' before reading the next byte keeps the reads within
            // the string, since a terminator stops the test.
            if ((t[i + 2] == 'B' && t[i + 3] == 'D' && CombinationCharacterBD(c, n)) ||
                (t[i + 2] == 'B' && t[i + 3] == 'C' && CombinationCharacterBC(c, n)))
                i += 4;
            else
                i += 2;
        } else {
            w += 1.0f;
            i += 2;
        }
    }
    return w;
}

static uint32_t fnv1a(const uint8_t *t)
{
    uint32_t h = 0x811C9DC5u;
    for (; *t; t++)
        h = (h ^ *t) * 0x01000193u;
    return h;
}

// The identity of a text: the last frame's text from the same call site
// with the same string, else the nearest one within half a cell height,
// else a new one.
static uint32_t text_identity(uint64_t site, uint32_t hash, float x, float y, float half)
{
    om_font3d_texts_s &T = om_font3d_texts;
    int32_t frame = (int32_t)om_interp_frame();
    // The first text of a new frame swaps the halves, so the list just filled becomes the one
    // searched. If one or more frames were skipped, that list is emptied as well, and no text is
    // joined to a position that is no longer recent.
    if (frame != T.frame) {
        bool next = frame == T.frame + 1;
        T.half ^= 1;
        T.count[T.half] = 0;
        if (!next)
            T.count[T.half ^ 1] = 0;
        T.frame = frame;
    }
    const int prev = T.half ^ 1;
    om_font3d_text_s *best = nullptr;
    bool best_same = false;
    float best_d2 = 0.0f;
    for (int i = 0; i < T.count[prev]; i++) {
        om_font3d_text_s &e = T.e[prev][i];
        // A taken entry has already given its identity to a text of this frame. Without this test,
        // two equal strings from one call site would share an identity.
        if (e.taken || e.site != site)
            continue;
        // An equal string may match at any distance, so a fast-moving text is still followed. A
        // changed string must lie within half a cell height: at sy 1 that is 0.1, so a counter
        // going from 9 to 10 in place keeps its identity.
        float ex = e.x - x, ey = e.y - y, d2 = ex * ex + ey * ey;
        bool same = e.hash == hash;
        if (!same && d2 > half * half)
            continue;
        // An equal string beats a different one however near that is; among candidates of the same
        // kind the nearest wins.
        if (!best || (same && !best_same) || (same == best_same && d2 < best_d2)) {
            best = &e;
            best_same = same;
            best_d2 = d2;
        }
    }
    uint32_t id;
    if (best) {
        best->taken = 1;
        id = best->id;
    } else {
        id = ++T.last_id;
    }
    // When the half is full the text still gets its identity for this frame but is not recorded,
    // so next frame it cannot be matched through this entry.
    if (T.count[T.half] < OM_FONT3D_TEXTS)
        T.e[T.half][T.count[T.half]++] = {site, hash, id, x, y, 0};
    return id;
}

// The grey colour: row 2's material with its diffuse colour turned to half
// its luminance.
static void make_grey(void)
{
    const kamtl_s *src = Font3DMtlTab[2].mtl;
    kamtl_s *m = KaMtlCreate(1);
    memcpy(&m->state, &src->state, sizeof m->state);
    memcpy(m->area16, src->area16, sizeof m->area16);
    m->mode = src->mode;
    m->attrib = src->attrib;
    memcpy(m->attribx, src->attribx, sizeof m->attribx);
    m->fx1 = src->fx1;
    m->fx2 = src->fx2;
    m->fx3 = src->fx3;
    m->fx4 = src->fx4;
    m->prealpha = src->prealpha;
    m->alpha = src->alpha;
    m->tid = src->tid;
    m->priority = src->priority;
    m->mm_k = src->mm_k;
    m->mm_l = src->mm_l;
    m->uvmode = src->uvmode;
    m->uval = src->uval;
    m->vval = src->vval;
    m->ufreq = src->ufreq;
    m->vfreq = src->vfreq;
    const float *d = src->diffuse;
    float g = 0.5f * (0.3f * d[0] + 0.59f * d[1] + 0.11f * d[2]);
    m->diffuse[0] = m->diffuse[1] = m->diffuse[2] = g;
    KaMtlUpdate(m);
    om_font3d_grey.mtl = m;
}

// What one text is drawn with.
struct font3d_pen_s {
    float z, sx, sy, sz, dx, dy;
};

static void draw_glyph(const font3d_pen_s &p, uint8_t c, float cx, float cy)
{
    uint8_t row = Font3DRemap[c];
    if (row == FONT3D_NO_GLYPH)
        return;
    float x = cx, y = cy;
    if (c == '.' || c == ':')
        x = cx - 0.25f * p.dx;
    else if (c == 'p')
        x = cx + 5.5f * p.dx;
    else if (c == 0xFE) {
        x = cx - 0.2f * p.dx;
        y = cy + 0.3f * p.dy;
    }
    // The four button symbols keep their plain depth, while every other glyph is stretched to four
    // times its depth.
    float depth = (c == 'o' || c == 's' || c == 't' || c == 'x') ? 1.0f : 4.0f;
    const kahspecial_s &h = Font3DTab[row].obj;
    DrawPanel3DObject(-1, x, y, p.z, FONT3DSIZE * p.sx, FONT3DSIZE * p.sy, FONT3DSIZE * p.sz * depth, 0, 0, 0,
                      h.scene, h.special, 1);
}

// A slot's text drawn from cx on; only "." and ":" shift and take half a cell.
static void draw_label(const font3d_pen_s &p, const char *label, size_t size, float cx, float cy)
{
    for (size_t k = 0; k < size && label[k]; k++) {
        uint8_t c = (uint8_t)label[k];
        uint8_t row = Font3DRemap[c];
        if (row != FONT3D_NO_GLYPH) {
            float x = (c == '.' || c == ':') ? cx - 0.25f * p.dx : cx;
            const kahspecial_s &h = Font3DTab[row].obj;
            DrawPanel3DObject(-1, x, cy, p.z, FONT3DSIZE * p.sx, FONT3DSIZE * p.sy, FONT3DSIZE * p.sz * 4.0f, 0, 0,
                              0, h.scene, h.special, 1);
        }
        cx += (c == '.' || c == ':') ? 0.5f * p.dx : p.dx;
    }
}

// The icon: a quad two cells wide, centred half a cell right of the cell,
// sized by the cross glyph's model; the widescreen adjustment of panel
// objects does not apply to it.
static void draw_icon(const font3d_pen_s &p, kamtl_s *mtl, float cx, float cy)
{
    // The box from -1 to 1 stands in when the cross glyph is not bound or its object index is out
    // of range, so an icon can be drawn without it.
    float minx = -1.0f, miny = -1.0f, maxx = 1.0f, maxy = 1.0f;
    uint8_t row = Font3DRemap['x'];
    if (row != FONT3D_NO_GLYPH) {
        const kahspecial_s &h = Font3DTab[row].obj;
        const kainstance_s *inst = h.special ? h.special->instance : nullptr;
        const kagobj_s *g = (inst && h.scene && inst->gobj >= 0 && inst->gobj < h.scene->numgobjs)
                                ? h.scene->gobjs[inst->gobj]
                                : nullptr;
        if (g) {
            minx = g->bbox_min.x;
            miny = g->bbox_min.y;
            maxx = g->bbox_max.x;
            maxy = g->bbox_max.y;
        }
    }
    float bx = 0.5f * (minx + maxx), by = 0.5f * (miny + maxy);
    float w = maxx - minx, hh = maxy - miny;
    // Half the longer side, enlarged by half, gives a square that does not distort the icon: a box
    // 2 wide and 1 high gives 1.5, a quad of 3 by 3 model units.
    float h = 0.5f * (w > hh ? w : hh) * 1.5f;
    const uint32_t grey = 0x80808080u;
    om_evtx_s v[4] = {
        {{bx - h, by + h, 0.0f}, 0.0f, 0.0f, 0.0f, grey, 0.0f, 0.0f},
        {{bx + h, by + h, 0.0f}, 0.0f, 0.0f, 0.0f, grey, 1.0f, 0.0f},
        {{bx - h, by - h, 0.0f}, 0.0f, 0.0f, 0.0f, grey, 0.0f, 1.0f},
        {{bx + h, by - h, 0.0f}, 0.0f, 0.0f, 0.0f, grey, 1.0f, 1.0f},
    };
    // The vertices are in model units and the matrix scales them by the text size. The position is
    // in panel units, so it is multiplied by PANEL3DMULX and PANEL3DMULY here.
    kamtx_s m = {{FONT3DSIZE * p.sx, 0, 0, 0, 0, FONT3DSIZE * p.sy, 0, 0, 0, 0, 1, 0,
                  (cx + 0.5f * p.dx) * PANEL3DMULX, cy * PANEL3DMULY, p.z, 1}};
    KaRndrStreamAddMtl(&mtl->rs, mtl);
    om_rndr_strip(v, 4, &m, &mtl->rs);
}

static void draw_letter(const font3d_pen_s &p, uint8_t c, float cx, float cy)
{
    // The character must be 'a' to 'z', which text3d_at checks, or the index leaves the table.
    // Sizes come from the row's own scale and not from FONT3DSIZE, since these are ordinary game
    // models.
    const font3dobj_s &row = Font3DObjTab[c - 'a'];
    if (row.id == -1)
        return;
    float sx = row.scale * p.sx, sy = row.scale * p.sy, sz = row.scale * p.sz;
    if (row.flags & FONT3D_OBJROW) {
        if (row.id >= 0 && row.id < OBJTAB_ROWS && ObjTab[row.id].obj.special)
            DrawPanel3DObject(row.id, cx, cy, p.z, sx, sy, sz, 0, 0, 0, ObjTab[row.id].obj.scene,
                              ObjTab[row.id].obj.special, 1);
    } else if (row.flags & FONT3D_CHARACTER) {
        DrawPanel3DCharacter(row.id, cx, cy, p.z, sx, sy, sz, 0, 0, 0, row.anim, row.time, 1);
    }
}

// The body of Text3D with the call site given; Text3D takes its caller's.
static void text3d_at(uint64_t site, const char *text, float x, float y, float z, float sx, float sy, float sz,
                      int just, int colour)
{
    // The table is fetched before anything is measured, because the prompts decide the width, and
    // is then used for both measuring and drawing this text.
    if (!om_font3d_prompts_take(om_font3d_glyphs))
        memcpy(om_font3d_glyphs, om_font3d_default, sizeof om_font3d_glyphs);
    if (!font3d_initialised || !font3d_scene)
        return;
    // An empty or null text leaves zero cell sizes and all extents at the given point. When the
    // font is not ready, the function has already returned and the extents of the previous text
    // remain.
    font3d_dx = font3d_dy = 0.0f;
    font3d_xleft = font3d_xmid = font3d_xright = x;
    font3d_ytop = font3d_ymid = font3d_ybottom = y;
    if (!text || !text[0])
        return;
    const uint8_t *t = (const uint8_t *)text;
    const bool two_byte = Game.language == 99;
    const float W = measure(t, two_byte);

    // A cell is 0.1 wide and 0.2 high per unit of scale.
    font3d_pen_s p = {z, sx, sy, sz, sx * 0.1f, sy * 0.1f * FONT3DYMUL};
    font3d_dx = p.dx;
    font3d_dy = p.dy;
    const float half = 0.5f * p.dy;
    // Taken before the justification moves y, so the identity is matched on the position the
    // caller passed.
    const uint32_t id = text_identity(site, fnv1a(t), x, y, half);

    switch (just & (FONT3D_TOP | FONT3D_BOTTOM)) {
    case FONT3D_TOP: y -= half; break;
    case FONT3D_BOTTOM: y += half; break;
    default: break;
    }
    // x0 is the centre of the first cell, not the text's edge. For three cells of 0.1 at x 0, left
    // gives 0.05, right gives -0.25 and centred gives -0.1.
    float x0;
    switch (just & (FONT3D_LEFT | FONT3D_RIGHT)) {
    case FONT3D_LEFT: x0 = x + 0.5f * p.dx; break;
    case FONT3D_RIGHT: x0 = x - (W * p.dx - 0.5f * p.dx); break;
    default: x0 = x - (W * p.dx * 0.5f - 0.5f * p.dx); break;
    }

    // The grey material is made on first use and again after om_font3d_release. If row 2 has no
    // material, colour 5 falls through to row 0, as does any other number outside the table.
    if (colour == 5 && !om_font3d_grey.mtl && Font3DMtlTab[2].mtl)
        make_grey();
    font3dmtl_s *row;
    if (colour == 5 && om_font3d_grey.mtl)
        row = &om_font3d_grey;
    else
        row = &Font3DMtlTab[colour >= 0 && colour < FONT3D_COLOURS ? colour : 0];
    karndr_forced_mtl_table = (kamtl_s **)row;
    font3d_xleft = x0 - 0.5f * p.dx;

    float cx = x0, cy = y;
    const size_t n = strlen(text);
    for (size_t i = 0; i < n; i++) {
        // Each byte position gets its own key, the text's identity above and the index below:
        // identity 5 at byte 2 is 0x500000002. It must be set before the draw calls so that each
        // model is followed on its own.
        om_interp_slot(&om_font3d_texts, (uint64_t)id << 32 | (uint64_t)i);
        uint8_t c = t[i];
        float cells;
        if (two_byte) {
            uint8_t next = t[i + 1];
            if (!next)
                break;
            if (c != '#' && next != ' ') {
                // A two-byte code draws nothing; its cell is that of its
                // first byte, as for every pair of this form.
                cx += p.dx * char_cells(c);
                i++;
                continue;
            }
        }
        if (c == '#') {
            static const char colours[] = "owcbg";
            // The letter's place in the list is the colour row, so "#c" switches to row 2 for the
            // rest of the text. The end of the string is tested first because strchr would match
            // the terminator and give a row past the table. An unknown letter is skipped and
            // changes nothing.
            const char *k = t[i + 1] ? strchr(colours, (char)t[i + 1]) : nullptr;
            if (k)
                karndr_forced_mtl_table = (kamtl_s **)&Font3DMtlTab[k - colours];
            if (t[i + 1])
                i++;
            continue;
        }
        int slot = two_byte ? -1 : slot_of(c);
        // 0xF8 and 0xFE have glyphs of their own and are left to the ordinary path. Any other high
        // code takes one cell even when it has no accent row and draws nothing.
        if (c >= 0x80 && c != 0xF8 && c != 0xFE) {
            char base = (char)c;
            int accent = RemapAccentedCharacter(&base);
            if (accent >= 0) {
                uint8_t b = Font3DRemap[(uint8_t)base];
                // The sharp s has base 0, so only its entry in the accent table is drawn. For the
                // others, letter and accent share one centre, and the accent is given more depth,
                // 6 against 4.
                if (base && b != FONT3D_NO_GLYPH) {
                    const kahspecial_s &h = Font3DTab[b].obj;
                    DrawPanel3DObject(-1, cx, cy, z, FONT3DSIZE * sx, FONT3DSIZE * sy, FONT3DSIZE * sz * 4.0f, 0, 0,
                                      0, h.scene, h.special, 1);
                }
                const kahspecial_s &a = Font3DAccentTab[accent].obj;
                if (a.special)
                    DrawPanel3DObject(-1, cx, cy, z, FONT3DSIZE * sx, FONT3DSIZE * sy, FONT3DSIZE * sz * 6.0f, 0, 0,
                                      0, a.scene, a.special, 1);
            }
            cells = 1.0f;
        } else if (slot >= 0) {
            const om_prompt_s &s = om_font3d_glyphs[slot];
            kamtl_s *icon = slot_icon(s);
            if (icon)
                draw_icon(p, icon, cx, cy);
            else if (s.label[0])
                draw_label(p, s.label, sizeof s.label, cx, cy);
            else
                draw_glyph(p, s.glyph ? (uint8_t)s.glyph : c, cx, cy);
            cells = slot_cells(s);
        } else {
            // A bound glyph takes precedence over an object letter, so which lower-case letters
            // show game models depends on the scene bound by InitFont3D. Letters that name a
            // prompt slot do not get here in one-byte text.
            if (c >= 'a' && c <= 'z' && Font3DRemap[c] == FONT3D_NO_GLYPH)
                draw_letter(p, c, cx, cy);
            else
                draw_glyph(p, c, cx, cy);
            cells = char_cells(c);
        }
        cx += p.dx * cells;
        // Steps over the space that pads a single character to two bytes.
        if (two_byte)
            i++;
    }
    // Ends the keying, so that whatever is drawn after the text is not taken for one of its
    // letters.
    om_interp_slot(nullptr, 0);
    // cx is now the centre of the cell after the last, so half a cell less is the right edge.
    // Three cells from x 0 leave cx at 0.35 and the edge at 0.3.
    font3d_xright = cx - 0.5f * p.dx;
    font3d_xmid = (font3d_xright + font3d_xleft) * 0.5f;
    font3d_ytop = cy + half;
    font3d_ybottom = cy - half;
    font3d_ymid = (font3d_ytop + font3d_ybottom) * 0.5f;
    // The forced table affects more than text, so it must be cleared or later models would be
    // drawn in the font's colour.
    karndr_forced_mtl_table = nullptr;
}

// The address has to be read here: inside text3d_at it would lead back to this function for all
// texts. Texts drawn through one shared helper have the same site, and only string and position
// separate them.
void Text3D(const char *text, float x, float y, float z, float sx, float sy, float sz, int just, int colour)
{
    // The caller's return address tells the texts of one frame apart from
    // one another; a text drawn from the same place keeps its identity.
    uint64_t site = (uint64_t)(uintptr_t)__builtin_return_address(0);
    text3d_at(site, text, x, y, z, sx, sy, sz, just, colour);
}
