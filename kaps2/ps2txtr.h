// Textures in the console's texture memory: the record of a texture's GS
// upload packets and registers, the render targets, and beside each texture
// slot the host texture that the GL backend draws.
// Console-memory layouts: each field's console offset, then the host offset where it differs.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "port/data/om_xrec.h"

enum { KAPS2TEX_LEVELS = 7 };

struct kaps2tex_s {
    int64_t raw0;                        // 0
    uint8_t raw8[4];                     // 8
    uint16_t nativeword;                 // 12: the halfword at offset 8 of a native record
    uint8_t raw14[2];                    // 14
    uint16_t log2w;                      // 16: log2 of the width
    uint16_t log2h;                      // 18: log2 of the height
    void *mipdata[KAPS2TEX_LEVELS];      // 20 (host 24): per level the console upload packet
    uint32_t pktsize[KAPS2TEX_LEVELS];   // 48 (host 80): per level its bytes; render targets: [0] GS blocks
    uint32_t levelword[KAPS2TEX_LEVELS]; // 76 (host 108): the word at offset 4 of each native level header
    uint32_t gsaddr;                     // 104 (host 136): render targets 11 to 13: the reserved GS page
    uint8_t raw108[10];                  // 108 (host 140)
    uint16_t tbw[KAPS2TEX_LEVELS];       // 118 (host 150): TBW per level; render targets: [0] buffer width
    uint16_t ubw[KAPS2TEX_LEVELS];       // 132 (host 164): upload buffer width per level
    uint8_t levels;                      // 146 (host 178): levels decoded for the host
    uint8_t datamode;                    // 147 (host 179): pixel storage mode of the data
    uint8_t uploadmode;                  // 148 (host 180): pixel storage mode uploaded in
    uint8_t alpha;                       // 149 (host 181): texture alpha takes part (TCC)
    uint8_t raw150[2];                   // 150 (host 182)
    uint8_t *paldata;                    // 152 (host 184): the CLUT upload chain or palette packet
    uint8_t *palstream;                  // 156 (host 192)
    uint8_t raw160[2];                   // 160 (host 200)
    uint16_t clutword2;                  // 162 (host 202): native record offset 24
    uint16_t clutmode;                   // 164 (host 204): native record offset 28
    uint16_t clutword1;                  // 166 (host 206): native record offset 20
    uint16_t palsize;                    // 168 (host 208): palette packet bytes
    uint8_t raw170[2];                   // 170 (host 210)
    uint32_t surfaddr;                   // 172 (host 212): a render target's second choice of surface id
};
OM_LAYOUT(struct kaps2tex_s, 176, 8, 216, 8);

struct katex_s;

// Texture types beyond the engine's own: 6 and 7 are sized at 4 bytes a
// pixel and come only from native records; 8 to 19 are render targets.
enum {
    KAPS2_TYPE_RT_FIRST = 8,
    KAPS2_TYPE_RT_LAST = 19,
    KAPS2_TYPES = 20,
    KAPS2_PALPKT4 = 192,   // palette packet of a 16-colour texture
    KAPS2_PALPKT8 = 1152,  // palette packet of a 256-colour texture
    KAPS2_NATIVE_VERSION_MAX = 1,
};

// Pixel storage modes of types 2 to 5 (index type - 2).
extern const uint8_t om_ps2tx_psm[4];

int KaTexCreateNative(const void *record);
// KaTexCreateNative for a record whose size is known (a file loaded whole):
// no level may run past it. SIZE_MAX when the caller cannot tell.
int om_ps2tx_native(const void *record, size_t size);
// Whether a native record's header, palette block and levels all lie within
// size bytes, so that om_ps2tx_native of that size cannot stop on its extent:
// a loader that keeps going without a record that runs past its file asks
// this first.
bool om_ps2tx_native_fits(const void *record, size_t size);
int KaPs2TxCreate(struct katex_s *tex, struct kaps2tex_s *ps2tex);
int KaPs2CreateRenderTarget(struct katex_s *tex, struct kaps2tex_s *ps2tex);
int KaPs2TxDestroy(struct kaps2tex_s *ps2tex);
void KaPs2ChangeTexPal(struct kaps2tex_s *ps2tex);
// The console's GS packet writers of a texture: no host body (stubs that
// report their first call). They write nothing: the state writers answer no
// packet end, the TEX0 register is 0 and the uploads queue nothing.
uint64_t Ps2TxGetTex0(struct kaps2tex_s *ps2tex);
void *Ps2TxSetStateData(void *packet, struct kaps2tex_s *ps2tex, struct kaps2tex_s *palette);
void *Ps2TxSetSurfaceStateData(void *packet, int surface);
void KaPs2TxUploadPal(struct kaps2tex_s *ps2tex);
void KaPs2TxGenUpload(struct kaps2tex_s *ps2tex);
void KaPs2ChangeTexPalStreamTemp(struct kaps2tex_s *ps2tex);
int Ps2TxValToPowerOfTwo(int value);
// A render target's shape from its type, width and height: log2 width and
// height, the buffer width and the size in GS blocks; returns the bytes.
int om_ps2tx_rt_shape(const struct katex_s *tex, struct kaps2tex_s *ps2tex);
