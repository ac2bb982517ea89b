// Material state blocks: the 16 bytes at the start of every material and of
// every packet material that tell the backend how the material's draws blend,
// test depth and alpha, filter and wrap. They are built from the attribute
// word on the game thread; the backend gives them their GL meaning.
#pragma once

#include <stdint.h>

struct kamtl_s;
struct rndrstream_s;
struct om_vu_prog_s;

// The block's bytes.
typedef struct om_mtl_state_s {
    uint8_t blend;       // 0: 1 when the alpha mode is not 0
    uint8_t alpha;       // 1: the GS ALPHA selector byte
    uint8_t ztest;       // 2: 1 always pass, 2 less or equal
    uint8_t zmask;       // 3: 1 = no depth writes
    uint8_t atest;       // 4: as blend
    uint8_t atest_mode;  // 5: alpha-test method
    uint8_t atest_ref;   // 6: alpha reference
    uint8_t afail;       // 7: alpha-fail mode
    uint8_t mmag;        // 8: magnification filter (console code)
    uint8_t mmin;        // 9: minification filter (console code)
    uint8_t max_level;   // 10: highest mip level
    uint8_t mm_l;        // 11: L AND 3
    uint16_t mm_k;       // 12
    uint8_t clamp_s;     // 14: 1 clamp, 0 repeat
    uint8_t clamp_t;     // 15
} om_mtl_state_s;
static_assert(sizeof(om_mtl_state_s) == 16, "a state block is 16 bytes");

// Console codes.
enum {
    OM_MTL_ZTEST_ALWAYS = 1,
    OM_MTL_ZTEST_LEQUAL = 2,
    OM_MTL_FILTER_NEAREST = 0,
    OM_MTL_FILTER_LINEAR = 1,
    OM_MTL_FILTER_LINEAR_MIP_LINEAR = 5,
    OM_MTL_WRAP_REPEAT = 0,
    OM_MTL_WRAP_CLAMP = 1,
};

extern const uint8_t om_mtl_alpha[16];
extern const uint8_t om_mtl_mmag[4];
extern const uint8_t om_mtl_mmin[4];
extern const uint8_t om_mtl_wrap[4];

// The block of attribute words a (bits 0-31) and b (bits 32-63), mip-map K
// and L and the texture's level count m.
void om_mtl_state(om_mtl_state_s *out, uint32_t a, uint32_t b, uint16_t k, uint8_t l, uint8_t m);

// The state record that the frame publish copies for a material: the
// material itself, whose first bytes are its state.
struct kamtl_s *om_rndr_state(struct kamtl_s *mtl);

// The record that stands for a named microcode package: the data image's
// own when its tables list the name, else one of the port's (so that the
// backend, which goes by the name, still finds its program).
const struct om_vu_prog_s *om_mtl_package(const char *name);

// ---- neighbours' services that the material code calls ---------------------
// The stream unit's reset and material-sorted stream (ka3d/kastream), the
// texture unit's reference count and global mipmap values (ka3d/katex), and
// the slot level count.
void KaRndrStreamResetStream(struct rndrstream_s *stream, int full);
extern struct rndrstream_s *rndrstream_mtl_sort;
uint32_t KaTexUnRef(int handle);
extern uint16_t sys_mm_k;
extern uint8_t sys_mm_l;
// The level count byte of texture handle tid's slot (0 below 1 or without a
// texture unit).
uint8_t om_mtl_tex_levels(int tid);

// The debug display's screen rectangle of a material (ka3d/karndr).
int KaRndrRect(struct kamtl_s *mtl, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1);
