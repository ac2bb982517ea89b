// The 3D font: every on-screen word, one small model of the font scene per
// character, laid out on the panel layer with inline button prompts,
// accented capitals and object letters.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/data/om_xrec.h"
#include "ka3d/kagscn.h"

// An accent's model: the accent index is the row.
struct font3djchar_s {
    struct kahspecial_s obj; // 0
    char *name;              // 8 (host 16)
};
OM_LAYOUT(struct font3djchar_s, 12, 4, 24, 8);

// An object letter: a lower-case letter without a glyph draws a character
// model or a row of the object table.
struct font3dobj_s {
    int16_t id;    // 0: -1 none
    uint8_t flags; // 2: FONT3D_CHARACTER, FONT3D_OBJROW (FONT3D_POWER read by no one here)
    uint8_t anim;  // 3: animation index, 255 none
    float time;    // 4: animation time in frames
    float scale;   // 8
};
OM_LAYOUT(struct font3dobj_s, 12, 4, 12, 4);

// A glyph: a character code (codes above 0x7F held as negative numbers;
// every lookup takes the unsigned byte), the font scene's object bound by
// InitFont3D, and its name in the scene.
struct font3dtab_s {
    int32_t code;            // 0
    struct kahspecial_s obj; // 4 (host 8)
    char *name;              // 12 (host 24)
};
OM_LAYOUT(struct font3dtab_s, 16, 4, 32, 8);

// A colour: the forced-material entry the renderer reads as a table of
// materials by colour-slot byte; the reserved bytes are slot 0 (the parts
// that keep their own material), the material slot 1.
struct font3dmtl_s {
    uint8_t reserved[8]; // 0: zero
    struct kamtl_s *mtl; // 8
};
OM_LAYOUT(struct font3dmtl_s, 12, 4, 16, 8);

#define FONT3DSIZE 0.07f      // glyph model scale per unit of text scale
#define FONT3DYMUL 2.0f       // cell height over cell width
#define FONT3D_JSCALEDX 1.25f // cell width of a two-byte character
#define FONT3D_JSCALEX 0.8f

// The button prompts: the input layer on the main thread hands over the
// newest prompt table (OM_PROMPTS records, 392 bytes), the game thread's text
// drawing copies it out; the two meet only under the font's spinlock, one copy
// each.
struct om_prompt_s;
// Main thread: copies the table and marks it handed over.
void om_font3d_prompts(const struct om_prompt_s *prompts);
// Game thread: copies the newest table out; false (out untouched) while
// nothing was handed over yet.
bool om_font3d_prompts_take(struct om_prompt_s *out);
// The material of an embedded prompt icon, loaded on first use; null for a
// name no icon has, one that failed to load, or a full cache.
struct kamtl_s *om_font3d_icon(const char *name);
// Forgets the icon materials and the grey colour after the engine freed
// every material; the next text that needs them makes them again.
void om_font3d_release(void);

// The embedded prompt icons, sorted by name (generated at build time).
struct om_prompt_icon_s {
    const char *name;
    const unsigned char *png;
    size_t size;
};
extern const struct om_prompt_icon_s om_prompt_icons[];
extern const int om_prompt_icons_count;

// Called by the game's main loop.
void Reset3DFontObjects(void);

// Called by the level load and the loading screens.
void InitFont3D(struct kagscn_s *scene);
void DrawGameMessage(const char *text, int frame, float y);

enum {
    FONT3D_LETTERS = 26,
    FONT3D_FLAGS_AT = 2,
    FONT3D_CHARACTER = 0x01, // the id is a character type
    FONT3D_OBJROW = 0x02,    // the id is a row of the object table
    FONT3D_POWER = 0x04,
    FONT3D_NO_ANIM = 255,
};
extern struct font3dobj_s Font3DObjTab[FONT3D_LETTERS];
// The glyph table (its last row a terminator) and, by a character's unsigned
// code, its row there (FONT3D_NO_GLYPH none).
enum { FONT3D_GLYPHS = 60, FONT3D_NO_GLYPH = 0xFF, FONT3D_ACCENTS = 7, FONT3D_COLOURS = 5 };
extern struct font3dtab_s Font3DTab[FONT3D_GLYPHS];
extern uint8_t Font3DRemap[256];
extern struct font3djchar_s Font3DAccentTab[FONT3D_ACCENTS];
extern struct font3dmtl_s Font3DMtlTab[FONT3D_COLOURS];
extern struct font3dmtl_s om_font3d_grey;
// The extents of the last text, in panel units.
extern float font3d_dx, font3d_dy;
extern float font3d_xleft, font3d_xmid, font3d_xright;
extern float font3d_ytop, font3d_ymid, font3d_ybottom;
void Update3DFontObjects(void);
// Text3D's justification bits; neither of a pair centres.
enum {
    FONT3D_TOP = 1,    // y is the top edge
    FONT3D_LEFT = 2,   // x is the left edge
    FONT3D_BOTTOM = 4, // y is the bottom edge
    FONT3D_RIGHT = 8,  // x is the right edge
};
// One string in the 3D font on the panel layer; colour 0 to 4 a colour row,
// 5 grey, any other row 0.
void Text3D(const char *text, float x, float y, float z, float sx, float sy, float sz, int align, int colour);
// Code page 850 accented letters: the accent index 0 to 6, the letter
// replaced by its upper-case base letter (0 for the sharp s); -1 and the
// letter kept for any other code.
int RemapAccentedCharacter(char *c);
// 1 when the two hex-digit characters name a two-byte code that takes the
// "BD" (BC) mark.
int CombinationCharacterBD(int c1, int c2);
int CombinationCharacterBC(int c1, int c2);
int NextLetter(char *c, struct kahspecial_s *out);

// The identities that let the frame interpolation follow each text from one
// frame to the next: this frame's texts in one half, the last frame's in the
// other.
enum { OM_FONT3D_TEXTS = 256 };
struct om_font3d_text_s {
    uint64_t site; // the code that called Text3D
    uint32_t hash; // FNV-1a of the string
    uint32_t id;
    float x, y;    // as passed
    uint8_t taken;
};
struct om_font3d_texts_s {
    int32_t frame;
    uint32_t last_id;
    int32_t half;
    int32_t count[2];
    struct om_font3d_text_s e[2][OM_FONT3D_TEXTS];
};
extern struct om_font3d_texts_s om_font3d_texts;
