// The 3D font: the button prompts handed over from the input layer.
#include "game/font3d.h"

#include "port/host/om_controls.h"

#include <string.h>

static_assert(sizeof(om_prompt_s) * OM_PROMPTS == 392, "the prompt table is 392 bytes");

static SDL_SpinLock om_font3d_lock;
static om_prompt_s om_font3d_next[OM_PROMPTS];
static uint8_t om_font3d_handed;

void om_font3d_prompts(const om_prompt_s *prompts)
{
    SDL_LockSpinlock(&om_font3d_lock);
    memcpy(om_font3d_next, prompts, sizeof om_font3d_next);
    om_font3d_handed = 1;
    SDL_UnlockSpinlock(&om_font3d_lock);
}

bool om_font3d_prompts_take(om_prompt_s *out)
{
    SDL_LockSpinlock(&om_font3d_lock);
    bool handed = om_font3d_handed != 0;
    if (handed)
        memcpy(out, om_font3d_next, sizeof om_font3d_next);
    SDL_UnlockSpinlock(&om_font3d_lock);
    return handed;
}

font3dobj_s Font3DObjTab[FONT3D_LETTERS];

// The glyphs: a character code (its low byte; the two codes above 0x7F are
// held as negative numbers), the font scene's object, bound by InitFont3D,
// and its name; a terminator with code 0 ends the table.
#define G_HI(code) (uint8_t)((code) > 0x7F ? 0xFF : 0)
#define G(code, name) {{(uint8_t)(code), G_HI(code), G_HI(code), G_HI(code)}, {}, (char *)(name)}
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
#undef G_HI

// No character has a glyph until the font scene is bound.
#define X16 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF
uint8_t Font3DRemap[256] = {X16, X16, X16, X16, X16, X16, X16, X16, X16, X16, X16, X16, X16, X16, X16, X16};
#undef X16
