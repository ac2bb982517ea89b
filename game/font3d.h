// The 3D font.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stdint.h>

#include "port/data/om_xrec.h"
#include "ka3d/kagscn.h"

struct font3djchar_s {
    struct kahspecial_s obj; // 0
    char *name;              // 8 (host 16)
};
OM_LAYOUT(struct font3djchar_s, 12, 4, 24, 8);

struct font3dobj_s {
    int32_t raw[3]; // 0
};
OM_LAYOUT(struct font3dobj_s, 12, 4, 12, 4);

struct font3dtab_s {
    uint8_t raw0[4];         // 0
    struct kahspecial_s obj; // 4 (host 8)
    char *name;              // 12 (host 24)
};
OM_LAYOUT(struct font3dtab_s, 16, 4, 32, 8);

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

// Called by the game's main loop.
void Reset3DFontObjects(void);

// Called by the level load and the loading screens.
void InitFont3D(struct kagscn_s *scene);
void DrawGameMessage(const char *text, int frame, float y);

// The 3D font's letters: per letter a 16-bit id and a flags byte after it
// (FONT3D_CHARACTER: the id is a character type; FONT3D_OBJROW: the id is a
// row of the object table).
enum { FONT3D_LETTERS = 26, FONT3D_FLAGS_AT = 2, FONT3D_CHARACTER = 0x01, FONT3D_OBJROW = 0x02 };
extern struct font3dobj_s Font3DObjTab[FONT3D_LETTERS];
// The glyph table (its last row a terminator) and, by a character's unsigned
// code, its row there (FONT3D_NO_GLYPH none).
enum { FONT3D_GLYPHS = 60, FONT3D_NO_GLYPH = 0xFF };
extern struct font3dtab_s Font3DTab[FONT3D_GLYPHS];
extern uint8_t Font3DRemap[256];
void Update3DFontObjects(void);
// One string in the 3D font on the panel layer; alignment 0 centres.
void Text3D(const char *text, float x, float y, float z, float sx, float sy, float sz, int align, int colour);
